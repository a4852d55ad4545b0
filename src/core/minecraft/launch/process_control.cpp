#include "minecraft/launch/process_control.hpp"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/fs.hpp"
#include "platform/process.hpp"

namespace minecraft {

namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Unicode white space as UTF-8 at the front of `s`: its length, or 0.
std::size_t space_at(std::string_view s) {
  if (s.empty()) return 0;
  if (is_ascii_space(s[0])) return 1;
  static constexpr std::string_view kWide[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  for (auto w : kWide)
    if (s.starts_with(w)) return w.size();
  return 0;
}

// The longest space in the table takes three bytes, so longer tails need no test. The match must
// fill the whole tail: for " ab" the three-byte tail starts with a space of length 1, which is not
// 3.
std::size_t space_before_end(std::string_view s) {
  for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len)
    if (space_at(s.substr(s.size() - len)) == len) return len;
  return 0;
}

std::string_view trim(std::string_view s) {
  while (std::size_t n = space_at(s)) s.remove_prefix(n);
  while (std::size_t n = space_before_end(s)) s.remove_suffix(n);
  return s;
}

// The folder as the launch passes it to the game: absolute and lexically normal ("/a//b/./c/" is "/a/b/c").
std::string folder_text(const std::filesystem::path& game_dir) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(game_dir, ec);
  // When the path cannot be made absolute, the text is used as given, without normalising.
  std::string t = platform::path_text(ec ? game_dir : absolute.lexically_normal());
  while (t.size() > 1 && t.back() == '/') t.pop_back();
  return t;
}

std::optional<std::string> capture_stdout(const std::vector<std::string>& argv) {
  auto out = platform::run_capture(argv);
  // `ps -p` exits with a failure status when no such process exists, so an ended game comes out
  // here as no output.
  if (!out || out->exit_code != 0 || out->signal) return std::nullopt;
  return platform::utf8_lossy(out->out);
}

}  // namespace

void write_game_pid(const std::filesystem::path& game_dir, std::uint32_t pid) {
  // Not synced: a power cut ends the game too, and a pid file that outlived it is recognised as stale.
  (void)platform::write_file_atomic(game_dir / "game.pid", fmt::format("{}", pid), 0644, platform::Durability::None);
}

void clear_game_pid(const std::filesystem::path& game_dir) {
  std::error_code ec;
  std::filesystem::remove(game_dir / "game.pid", ec);
}

std::optional<std::uint32_t> parse_pid(std::string_view text) {
  text = trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is;
    // "4294967296" is refused at its last digit.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

bool is_game_line_of(std::string_view line, const std::filesystem::path& game_dir) {
  if (line.find(kGameMainClass) == std::string_view::npos) return false;
  const std::string dir = folder_text(game_dir);
  // Matched as text, not as split arguments, because `ps` joins arguments with spaces and a folder
  // name may hold spaces itself.
  const std::string key = "--gameDir " + dir;
  // A failed match does not settle the line: the search goes on one byte further, in case the
  // option appears again.
  for (std::size_t at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1)) {
    std::string_view rest = line.substr(at + key.size());
    // For the root folder the key already ends in "/", so no further slash is dropped.
    if (rest.starts_with('/') && dir != "/") rest.remove_prefix(1);  // written with a trailing "/"
    // The folder argument ends where the next option begins (or the line ends).
    if (rest.empty() || rest.starts_with(" --")) return true;
  }
  return false;
}

ProcessTable ps_process_table() {
  return {
      [](std::uint32_t pid) { return capture_stdout({"ps", "-p", fmt::format("{}", pid), "-o", "command="}); },
      []() -> std::optional<std::vector<std::string>> {
        auto listing = capture_stdout({"ps", "-eo", "pid=,command="});
        if (!listing) return std::nullopt;
        std::vector<std::string> lines;
        std::string_view rest = *listing;
        while (!rest.empty()) {
          auto nl = rest.find('\n');
          lines.emplace_back(rest.substr(0, nl));
          rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        }
        return lines;
      }};
}

namespace {

// Whether the process is there and has not ended: /proc/PID/stat's state, after the name in parentheses, is
// not Z (zombie), X (dead) or x.
bool still_running(const std::string& pid) {
  auto stat = platform::read_file("/proc/" + pid + "/stat");
  if (!stat) return false;
  const auto paren = stat->rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat->size()) return false;
  const char state = (*stat)[paren + 2];
  return state != 'Z' && state != 'X' && state != 'x';
}

}  // namespace

ProcessTable proc_process_table() {
  // The arguments as the process holds them, NUL-separated; a process without any (a kernel thread) is none.
  auto command = [](const std::string& pid) -> std::optional<std::string> {
    auto raw = platform::read_file("/proc/" + pid + "/cmdline");
    if (!raw || raw->empty()) return std::nullopt;
    if (raw->back() == '\0') raw->pop_back();
    std::replace(raw->begin(), raw->end(), '\0', ' ');
    return platform::utf8_lossy(*raw);
  };
  // A process whose start is still under way shows no arguments for a moment: the spawner goes on before the new
  // program's arguments are in place. The one asked for by its pid is given a short while to show them; one that
  // has ended (gone, or a zombie not yet reaped) never will.
  auto command_of = [command](std::uint32_t pid) -> std::optional<std::string> {
    const std::string id = fmt::format("{}", pid);
    for (int tries = 0;; ++tries) {
      if (auto cmd = command(id)) return cmd;
      if (tries == 40 || !still_running(id)) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  return {command_of,
          [command]() -> std::optional<std::vector<std::string>> {
            DIR* proc = ::opendir("/proc");
            if (proc == nullptr) return std::nullopt;
            std::vector<std::string> lines;
            while (const dirent* e = ::readdir(proc)) {
              const std::string_view name = e->d_name;
              if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
              // A process that ended meanwhile is simply not listed.
              if (auto cmd = command(std::string(name))) lines.push_back(fmt::format("{} {}", name, *cmd));
            }
            ::closedir(proc);
            return lines;
          }};
}

ProcessTable system_process_table() {
  static const bool has_proc = platform::read_file("/proc/self/cmdline").has_value();
  return has_proc ? proc_process_table() : ps_process_table();
}

std::optional<std::uint32_t> find_running_game_pid(const std::filesystem::path& game_dir, const ProcessTable& table) {
  if (auto text = platform::read_file(game_dir / "game.pid"); text && platform::is_valid_utf8(*text)) {
    auto pid = parse_pid(*text);
    if (pid) {
      auto cmd = table.command_of(*pid);
      if (cmd && (cmd->find(kGameMainClass) != std::string::npos || cmd->find(kGameProcessName) != std::string::npos))
        return pid;
    }
    clear_game_pid(game_dir);
  }

  auto listing = table.listing();
  if (!listing) return std::nullopt;
  for (std::string_view line : *listing) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_game_line_of(line, game_dir)) continue;
    while (std::size_t n = space_at(line)) line.remove_prefix(n);
    std::size_t end = 0;
    while (end < line.size() && space_at(line.substr(end)) == 0) ++end;
    if (auto pid = parse_pid(line.substr(0, end))) {
      write_game_pid(game_dir, *pid);
      return pid;
    }
  }
  return std::nullopt;
}

std::expected<bool, std::string> stop_running_game(const std::filesystem::path& game_dir, const ProcessTable& table) {
  auto pid = find_running_game_pid(game_dir, table);
  if (!pid) {
    clear_game_pid(game_dir);
    return false;
  }
  const std::string id = fmt::format("{}", *pid);
  auto polite = platform::run_capture({"kill", "-TERM", id});
  if (!polite) return std::unexpected(fmt::format("Не удалось завершить процесс игры: {}", polite.error()));
  if (polite->exit_code != 0 || polite->signal) (void)platform::run_capture({"kill", "-KILL", id});
  clear_game_pid(game_dir);
  return true;
}

json::Doc game_running_status_doc(std::optional<std::uint32_t> pid) {
  json::Doc d = json::Doc::object();
  d["running"] = pid.has_value();
  d["pid"] = json::or_null(pid);
  return d;
}

}  // namespace minecraft
