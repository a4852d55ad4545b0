/*
 * Works out why the game crashed from the files it left behind. diagnose_crash picks one main
 * file, reads it with session tokens masked, and adds the end of the launcher's own log for
 * classification. The joined text is matched against an ordered table of patterns that gives the
 * title, the hint and the suggested action. The culprit and the tail are taken from the texts
 * separately. Missing or unreadable files lead to the general outcome and not to an error.
 */
#include "minecraft/crash/diagnosis.hpp"

#include <sys/stat.h>

#include <array>
#include <system_error>

#include <fmt/format.h>

#include "minecraft/crash/text.hpp"
#include "platform/fs.hpp"

namespace minecraft {

namespace fs = std::filesystem;

// Absent optionals are written as null, so the reader finds the same six keys in each answer.
json::Doc crash_report_info_doc(const CrashReportInfo& info) {
  json::Doc d = json::Doc::object();
  d["source"] = info.source;
  d["title"] = info.title;
  d["hint"] = json::or_null(info.hint);
  d["culprit"] = json::or_null(info.culprit);
  d["actionKind"] = json::or_null(info.action_kind);
  d["tail"] = info.tail;
  return d;
}

// --- Finding the evidence ----------------------------------------------------------------------------

namespace {

// Strict: equal times are not newer, so the first of two files with the same time stays the best
// one.
bool newer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool recent(const timespec& mtime, const timespec& now) {
  // A file dated in the future is refused, which also keeps the age below from going negative.
  if (newer(mtime, now)) return false;
  // Whole seconds of age: 240.9 s still counts.
  std::int64_t age = static_cast<std::int64_t>(now.tv_sec) - static_cast<std::int64_t>(mtime.tv_sec);
  // Borrows a second when the nanoseconds run backwards: 90.5 to 100.2 gives 10, then 9, the whole
  // part of 9.7.
  if (now.tv_nsec < mtime.tv_nsec) --age;
  return age <= kCrashRecencySeconds;
}

}  // namespace

std::optional<fs::path> find_newest_recent_file(const fs::path& folder, std::string_view prefix, std::string_view ext,
                                                const timespec& now) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that is missing or cannot be read counts as having no file.
  if (ec) return std::nullopt;
  std::optional<fs::path> best;
  timespec best_time{};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().native();
    // The name becomes part of the report's `source`, which goes out as JSON text, so names that
    // are not UTF-8 are passed over.
    if (!platform::is_valid_utf8(name) || !name.starts_with(prefix)) continue;
    auto dot = name.rfind('.');
    // `ext` comes without its dot and must equal all that follows the last one: "crash-1.txt.bak"
    // has "bak" and does not match "txt".
    if (dot == std::string::npos || std::string_view(name).substr(dot + 1) != ext) continue;
    struct stat st{};
    // lstat reads a symbolic link's own time, not that of the file it points at.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (!recent(st.st_mtim, now)) continue;
    if (!best || newer(st.st_mtim, best_time)) {
      best = it->path();
      best_time = st.st_mtim;
    }
  }
  return best;
}

std::optional<fs::path> find_newest_recent_file(const fs::path& folder, std::string_view prefix, std::string_view ext) {
  // File times are wall-clock times, so the comparison needs the realtime clock and not a
  // monotonic one.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return find_newest_recent_file(folder, prefix, ext, now);
}

// --- The culprit -------------------------------------------------------------------------------------

std::optional<std::string> extract_crash_culprit(std::string_view text) {
  // Three passes over the same lines, from the most telling evidence to the least; the first find
  // is returned. The views point into `text`, so a result is copied into a string on the way out.
  auto lines = split_report_lines(text);

  // An errored mod in Forge's mod state table: "UCHIE\tNotEnoughItems{1.0.5.120} [Not Enough Items] (file.jar)".
  // The first field holds one letter per state the mod went through, "E" for an error; the mod's id stands before
  // the "{", whose braces hold its version. Forge's own entries and Minecraft are never the culprit.
  for (auto raw : lines) {
    auto line = trim_unicode(raw);
    auto states = first_field(line);
    // "UCHIE" passes; "UCHIJA" has no "E", so that mod loaded without an error and is skipped.
    if (states.empty() || states.find_first_not_of("ULCHIJADE") != std::string_view::npos ||
        states.find('E') == std::string_view::npos)
      continue;
    auto rest = line.substr(states.size());
    auto open = rest.find('{');
    // An upper-case word such as "DEAD" also passes the letter test; without a brace its line is
    // not a table row.
    if (open == std::string_view::npos) continue;
    auto id = trim_unicode(rest.substr(0, open));
    if (id.empty() || id == "FML" || id == "mcp" || id == "Forge" || id == "Minecraft") continue;
    return fmt::format("Мод: {}", id);
  }

  // The report's own description, unless it is the generic one.
  for (std::size_t i = 0; i < lines.size() && i < 60; ++i) {
    auto line = trim_unicode(lines[i]);
    if (!line.starts_with("Description:")) continue;
    auto rest = trim_unicode(line.substr(std::string_view("Description:").size()));
    // The generic description names no cause, so the search goes on to the exception class.
    if (rest.empty() || rest == "Unexpected error") continue;
    return std::string(rest);
  }

  // The first dotted exception class near the top.
  for (std::size_t i = 0; i < lines.size() && i < 90; ++i) {
    auto line = trim_unicode(lines[i]);
    if (line.find("Exception:") == std::string_view::npos && line.find("Error:") == std::string_view::npos) continue;
    // Cuts at the first colon: "java.lang.NullPointerException: x" leaves the class name, of which
    // "NullPointerException" is returned. "Caused by: a.b.SomeException: x" leaves "Caused by",
    // which has no dot and is skipped.
    auto cls = trim_unicode(line.substr(0, line.find(':')));
    // The dot and the length limit keep ordinary sentences from being taken for a class name.
    if (cls.find('.') == std::string_view::npos || cls.size() >= 90) continue;
    return std::string(cls.substr(cls.rfind('.') + 1));
  }
  return std::nullopt;
}

// --- The outcome table -------------------------------------------------------------------------------

namespace {

// One known kind of crash. Its place in the table sets both its priority and its number in
// hint_of.
struct Row {
  // Must be lower case, because classify_crash lowers the text before searching it.
  std::vector<std::string_view> patterns;
  std::vector<std::string_view> late_patterns;  // tried after the source-name test (row 3 only)
  // When set, a main file named "hs_err_pid..." is a hit even if no pattern occurs in it.
  bool fatal_error_log_source = false;
  const char* title;
  // nullptr means there is no action to offer, and the outcome then carries no action kind.
  const char* action;
};

// Order matters, since the first matching row wins. Moving or inserting a row also shifts the
// numbers that hint_of switches on.
const std::array<Row, 6>& rows() {
  static const std::array<Row, 6> table{{
      {{"outofmemoryerror", "java heap space", "gc overhead limit exceeded", "direct buffer memory"},
       {},
       false,
       "Не хватило оперативной памяти (ОЗУ)",
       "increase_ram"},
      {{"_crashonexception", "nsfastenumerationmutationhandler", "ns_setflusheswithdisplaylink"},
       {},
       false,
       "Редкий сбой инициализации окна macOS AppKit",
       nullptr},
      {{"pixel format not accelerated", "org.lwjgl.lwjglexception", "gl_invalid", "shadersmod", "shaders.client",
        "optifine.shaders", "libgl.so", "atioglxx", "nvoglv", "ig75icd", "applemetalopenglrenderer"},
       {"exception_access_violation", "sigsegv"},
       true,
       "Конфликт графики, шейдеров или OpenGL",
       "disable_shaders"},
      {{"unsupportedclassversionerror", "could not reserve enough space for", "invalid maximum heap size"},
       {},
       false,
       "Проблема запуска Java",
       "repair_client"},
      {{"duplicatemodsexception", "missingmodsexception", "noclassdeffounderror", "nosuchmethoderror",
        "mixinapplyerror", "invalidmixinexception", "zipexception"},
       {},
       false,
       "Конфликт или повреждённый файл мода",
       "repair_client"},
      {{"address already in use", "connection refused", "unknownhostexception"},
       {},
       false,
       "Сетевая ошибка при запуске",
       nullptr},
  }};
  return table;
}

// Rows are counted from 1 here; a number outside the table gets the general hint.
std::string hint_of(int row, std::uint32_t ram_mb, platform::TargetOs os) {
  bool mac = os == platform::TargetOs::MacOs;
  switch (row) {
    case 1: {
      std::uint32_t gb = ram_mb / 1024;
      // Whole gigabytes, held between 3 and 7, plus one, so the advice stays between 4 and 8. 2048
      // MB gives 2, raised to 3, so 4; 4096 MB gives 5.
      std::uint32_t suggested = std::min<std::uint32_t>(std::max<std::uint32_t>(gb, 3), 7) + 1;
      return fmt::format(
          "Сборка Brightmoor упёрлась в лимит {} МБ. Увеличьте ОЗУ до {} ГБ (можно одной кнопкой ниже) — это сразу "
          "решает вылеты при загрузке и в больших базах.",
          ram_mb, suggested);
    }
    case 2:
      return mac ? "Разовая гонка потоков AppKit при создании окна LWJGL 2.9.1 на новых версиях macOS. Ничего не "
                   "сломалось — просто нажмите «Играть» ещё раз."
                 : "Разовый сбой при создании окна LWJGL 2.9.1. Ничего не сломалось — просто нажмите «Играть» ещё раз.";
    case 3:
      return mac ? "На macOS OpenGL 2.1 не поддерживает часть тяжёлых шейдеров в Minecraft 1.7.10. Переключите пресет "
                   "графики на «Баланс» (без шейдеров) кнопкой ниже."
                 : "Драйвер видеокарты (OpenGL) не справился с частью тяжёлых шейдеров в Minecraft 1.7.10. Переключите "
                   "пресет графики на «Баланс» (без шейдеров) кнопкой ниже.";
    case 4:
      return "Несовместимая среда Java или повреждённый профиль. Нажмите «Починить клиент» — лаунчер перепроверит "
             "файлы и библиотеки.";
    case 5:
      return "Один из JAR-файлов сборки повредился или остался от старой версии. Нажмите «Починить клиент» — лишние "
             "файлы удалятся, а битые скачаются заново.";
    case 6:
      return "Проверьте подключение к интернету или VPN и попробуйте запустить игру снова.";
    default:
      return "Скопируйте отчёт кнопкой ниже и отправьте в поддержку — по логу сразу будет видна причина.";
  }
}

bool any_of(std::string_view text, const std::vector<std::string_view>& patterns) {
  for (auto p : patterns)
    if (text.find(p) != std::string_view::npos) return true;
  return false;
}

}  // namespace

CrashOutcome classify_crash(std::string_view classification_text, std::string_view source, std::uint32_t ram_mb,
                            platform::TargetOs os) {
  // Lowered once here, so the patterns can be compared as plain bytes.
  std::string lower = lower_case_for_match(classification_text);
  const auto& table = rows();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Row& r = table[i];
    // A fatal error log is claimed by row 3 unless row 1 or 2 matches first, so a pattern of rows
    // 4 to 6 inside such a log does not change the outcome.
    bool hit = any_of(lower, r.patterns) || (r.fatal_error_log_source && source.starts_with("hs_err_pid")) ||
               any_of(lower, r.late_patterns);
    if (!hit) continue;
    int row = static_cast<int>(i) + 1;
    return {row, r.title, hint_of(row, ram_mb, os),
            r.action ? std::optional<std::string>(r.action) : std::nullopt};
  }
  // Nothing matched: number 7 lies just past the six rows and selects the default hint.
  return {7, "Игра завершилась с ошибкой", hint_of(7, ram_mb, os), std::nullopt};
}

// --- Lines and the tail ------------------------------------------------------------------------------

std::vector<std::string_view> split_report_lines(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": the final
  // line break adds no empty line, and empty text gives no lines.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    auto line = text.substr(start, end - start);
    // A "\r" is dropped only as part of a line break; one at the very end of unfinished text is
    // kept.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return out;
}

std::string crash_tail(std::string_view primary_text, std::string_view source) {
  auto lines = split_report_lines(primary_text);
  // Reports and fatal error logs are shown from the top, where they state the cause; running logs
  // from the end, where the crash is. The test depends on the exact `source` prefixes that
  // diagnose_crash sets.
  bool report = source.starts_with("crash-reports/") || source.starts_with("hs_err_pid");
  std::size_t from = 0, to = lines.size();
  if (report)
    to = std::min(lines.size(), kReportTailLines);
  else if (lines.size() > kLogTailLines)
    from = lines.size() - kLogTailLines;
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  if (out.size() > kTailMaxBytes) {
    // Backs the cut up so that it does not split a multi-byte character. The four bytes of the
    // "\n..." mark come on top of the limit.
    out.resize(utf8_floor(out, kTailMaxBytes));
    out += "\n...";
  }
  return out;
}

// --- The command's work ------------------------------------------------------------------------------

namespace {

// Read lossily and masked: one stray byte (a mod's cp1251 message) must not empty a diagnosis.
std::optional<std::string> read_evidence(const fs::path& p) {
  auto bytes = platform::read_file(p);
  if (!bytes) return std::nullopt;
  // Masking at the point of reading covers everything made from the text: the tail, the culprit
  // and the classification.
  return mask_session_tokens(platform::utf8_lossy(*bytes));
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

CrashReportInfo diagnose_crash(const fs::path& game_dir, std::uint32_t ram_mb, platform::TargetOs os) {
  const fs::path launcher_log = game_dir / "launcher-game.log";
  std::string source;
  std::optional<fs::path> file;
  // Crash reports and fatal error logs must be recent, so an old one does not explain a new crash.
  // The plain logs below are taken at any age when neither is found.
  if (auto report = find_newest_recent_file(game_dir / "crash-reports", "crash-", "txt")) {
    source = "crash-reports/" + report->filename().native();
    file = *report;
  } else if (auto fatal = find_newest_recent_file(game_dir, "hs_err_pid", "log")) {
    source = fatal->filename().native();
    file = *fatal;
  } else if (present(game_dir / "logs/latest.log")) {
    source = "logs/latest.log";
    file = game_dir / "logs/latest.log";
  } else if (present(game_dir / "logs/fml-client-latest.log")) {
    source = "logs/fml-client-latest.log";
    file = game_dir / "logs/fml-client-latest.log";
  } else if (present(launcher_log)) {
    source = "launcher-game.log";
    file = launcher_log;
  } else {
    // No evidence at all: `file` stays empty, the main text is empty, and the source still names
    // the log a player would expect.
    source = "logs/latest.log";
  }

  std::string primary = file ? read_evidence(*file).value_or("") : "";
  std::string launcher_text;
  std::string classification = primary;
  // The launcher's log is added only when it is not already the main text, which would otherwise
  // be searched twice.
  if (source != "launcher-game.log") {
    launcher_text = read_evidence(launcher_log).value_or("");
    if (!launcher_text.empty()) {
      // Only the end of a long log is used: one 10 bytes over the limit starts at byte 10, or a
      // little later if that falls inside a character.
      std::size_t start = launcher_text.size() > kLauncherLogExcerptBytes ? launcher_text.size() - kLauncherLogExcerptBytes : 0;
      start = utf8_ceil(launcher_text, start);
      // The line break keeps a pattern from matching across the seam between the two texts.
      classification += '\n';
      classification.append(launcher_text, start);
    }
  }

  CrashOutcome outcome = classify_crash(classification, source, ram_mb, os);
  auto culprit = extract_crash_culprit(primary);
  // Searches the whole launcher log and not just the excerpt, because the mod table may stand far
  // above its end.
  if (!culprit && !launcher_text.empty()) culprit = extract_crash_culprit(launcher_text);

  CrashReportInfo info;
  // `source` is moved from here on, so the classification has to come earlier and the tail below
  // reads info.source.
  info.source = std::move(source);
  info.title = std::move(outcome.title);
  info.hint = std::move(outcome.hint);
  info.culprit = std::move(culprit);
  info.action_kind = std::move(outcome.action_kind);
  info.tail = crash_tail(primary, info.source);
  return info;
}

}  // namespace minecraft
