// Why did the game end? The freshest evidence in the game folder, classified into one of seven outcomes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <time.h>

#include "json/strict.hpp"
#include "platform/target_os.hpp"

namespace minecraft {

inline constexpr std::int64_t kCrashRecencySeconds = 240;
inline constexpr std::size_t kLauncherLogExcerptBytes = 6000;
inline constexpr std::size_t kReportTailLines = 48;
inline constexpr std::size_t kLogTailLines = 40;
inline constexpr std::size_t kTailMaxBytes = 4200;

// The answer of get_crash_tail; keys in this order: source, title, hint, culprit, actionKind, tail.
struct CrashReportInfo {
  std::string source;
  std::string title;
  std::optional<std::string> hint;
  std::optional<std::string> culprit;
  std::optional<std::string> action_kind;  // "increase_ram", "disable_shaders", "repair_client"
  std::string tail;

  bool operator==(const CrashReportInfo&) const = default;
};
json::Doc crash_report_info_doc(const CrashReportInfo& info);

// One row of the outcome table, as classified.
struct CrashOutcome {
  int row;  // 1..7
  std::string title;
  std::string hint;
  std::optional<std::string> action_kind;
};

// The newest entry of `folder` whose name begins with `prefix` and whose extension is `ext`, modified no later
// than `now` and at most 240 whole seconds before it. Links are not followed; on equal times the first listed stays.
std::optional<std::filesystem::path> find_newest_recent_file(const std::filesystem::path& folder, std::string_view prefix,
                                                             std::string_view ext, const timespec& now);
std::optional<std::filesystem::path> find_newest_recent_file(const std::filesystem::path& folder, std::string_view prefix,
                                                             std::string_view ext);

// The likely cause: an errored mod (by its id in Forge's mod state table), the report's description, or an
// exception's simple class name.
std::optional<std::string> extract_crash_culprit(std::string_view text);

// The outcome table over the classification text (any case); `source` is the evidence's name.
CrashOutcome classify_crash(std::string_view classification_text, std::string_view source, std::uint32_t ram_mb,
                            platform::TargetOs os);

// Lines split at line feeds, one carriage return before each dropped; no empty piece after a final line feed.
std::vector<std::string_view> split_report_lines(std::string_view text);

// The excerpt shown: the first 48 lines of a crash report or fatal-error log, else the last 40, cut at 4200 bytes.
std::string crash_tail(std::string_view primary_text, std::string_view source);

// Replaces what looks like the game's session token: the value after "--accessToken" (a fatal-error log repeats the
// whole command line) and the token part of "Session ID is token:<token>:<uuid>" (the game prints it at start).
std::string mask_session_tokens(std::string_view text);

// The whole diagnosis of one game folder. Unreadable or missing files count as empty; never fails.
CrashReportInfo diagnose_crash(const std::filesystem::path& game_dir, std::uint32_t ram_mb, platform::TargetOs os);

}  // namespace minecraft
