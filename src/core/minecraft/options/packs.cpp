/*
 * Reads, switches and downloads the resource and shader packs of one game folder. The catalogue's
 * relative paths tie the parts together: a choice is looked up there, the state read tests each
 * path on disk, and the download appends the same path to the game folder and to the base address.
 * Switching only edits option files through merge_kv_file and does not look at whether the pack
 * itself is present, so a caller that wants both runs ensure_visual_pack_file first. A download
 * goes into a ".part" file and takes the real name only after its checks and flush succeed.
 */
#include "minecraft/options/packs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "minecraft/crash/diagnosis.hpp"
#include "minecraft/options/option_files.hpp"
#include "minecraft/options/presets.hpp"
#include "net/http.hpp"
#include "net/status.hpp"
#include "platform/digest.hpp"
#include "platform/fs.hpp"

namespace minecraft {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFaithfulFile = "resourcepacks/ZurOvider-Faithful-x32-1.7.10.zip";
constexpr std::string_view kEnhancedFile = "shaderpacks/Sildurs-Enhanced-Default-v1.20.zip";
constexpr std::string_view kVibrantFile = "shaderpacks/Sildurs-Vibrant-Shaders-v2.02-Lite.zip";
// The resourcePacks line holds bare file names, so this must stay equal to the last component of
// kFaithfulFile: the switch writes it and the state read searches for it.
constexpr std::string_view kFaithfulName = "ZurOvider-Faithful-x32-1.7.10.zip";

std::optional<std::string> read_text_lossy(const fs::path& p) {
  auto bytes = platform::read_file(p);
  if (!bytes) return std::nullopt;
  return platform::utf8_lossy(*bytes);
}

}  // namespace

const std::vector<PackEntry>& pack_catalogue() {
  static const std::vector<PackEntry> catalogue = {
      {"resourcepack", "faithful-32x", kFaithfulFile},
      {"shaderpack", "sildurs-enhanced", kEnhancedFile},
      {"shaderpack", "sildurs-vibrant-lite", kVibrantFile},
  };
  return catalogue;
}

std::optional<std::string_view> pack_file(std::string_view kind, std::string_view id) {
  // Choices that mean "no pack", such as "off" or "vanilla", are not in the catalogue and so give
  // nullopt, which apply_visual_pack_files takes as switching shaders off.
  for (const auto& e : pack_catalogue())
    if (e.kind == kind && e.id == id) return e.file;
  return std::nullopt;
}

json::Doc visual_packs_state_doc(const VisualPacksState& s) {
  json::Doc d = json::Doc::object();
  d["activeResourcePack"] = s.active_resource_pack;
  d["activeShaderPack"] = s.active_shader_pack;
  d["installedFiles"] = s.installed_files;
  d["isMacOs"] = s.is_mac_os;
  return d;
}

VisualPacksState read_visual_packs_state(const fs::path& game_dir, platform::TargetOs os) {
  // These defaults stand when an option file is missing, lacks the line or names a pack outside
  // the catalogue.
  VisualPacksState s{"vanilla", "off", {}, os == platform::TargetOs::MacOs};
  if (auto text = read_text_lossy(game_dir / "options.txt")) {
    for (auto line : split_report_lines(*text)) {
      if (!line.starts_with("resourcePacks:")) continue;
      // 14 is the length of "resourcePacks:". The name is searched for inside the rest, so
      // Faithful counts as active even when the list holds other packs too. Only the first such
      // line is looked at.
      if (line.substr(14).find(kFaithfulName) != std::string_view::npos) s.active_resource_pack = "faithful-32x";
      break;
    }
  }
  if (auto value = read_shader_pack_value(game_dir)) {
    if (*value == kVibrantShaderPack) s.active_shader_pack = "sildurs-vibrant-lite";
    if (*value == kEnhancedShaderPack) s.active_shader_pack = "sildurs-enhanced";
  }
  for (const auto& e : pack_catalogue()) {
    std::error_code ec;
    // The error_code overload keeps a path that cannot be examined from throwing; it simply counts
    // as not installed.
    if (fs::is_regular_file(game_dir / e.file, ec)) s.installed_files.emplace_back(e.file);
  }
  return s;
}

std::expected<void, std::string> apply_visual_pack_files(const fs::path& game_dir, std::string_view kind,
                                                         std::string_view id) {
  std::error_code ec;
  fs::create_directories(game_dir, ec);
  if (ec) return std::unexpected(fmt::format("Failed to create game dir: {}", platform::errno_text(ec.value())));
  if (kind == "shaderpack") {
    auto file = pack_file(kind, id);
    // A shader choice without a file writes only this key; options.txt and optionsof.txt keep
    // their values.
    if (!file) return merge_kv_file(game_dir / "optionsshaders.txt", '=', {{"shaderPack", "OFF"}});
    // Cuts "shaderpacks/Sildurs-Enhanced-Default-v1.20.zip" down to
    // "Sildurs-Enhanced-Default-v1.20.zip", the form read_visual_packs_state compares against.
    KvPairs shaders = {{"shaderPack", std::string(file->substr(file->rfind('/') + 1))}};
    shaders.insert(shaders.end(), shader_extras().begin(), shader_extras().end());
    // The three files are merged one after another and the first failure ends the work; files
    // already written are not rolled back.
    if (auto r = merge_kv_file(game_dir / "optionsshaders.txt", '=', shaders); !r) return r;
    if (auto r = merge_kv_file(game_dir / "optionsof.txt", ':',
                               {{"ofFastRender", "false"},
                                {"ofFastMath", "false"},
                                {"ofChunkLoading", "0"},
                                {"ofAaLevel", "0"},
                                {"ofAfLevel", "1"},
                                {"ofAnimatedTerrain", "false"}});
        !r)
      return r;
    return merge_kv_file(game_dir / "options.txt", ':', {{"clouds", "false"}});
  }
  if (kind == "resourcepack") {
    // The whole list is replaced, so other resource packs in it are switched off as well; an id
    // other than "faithful-32x" gives the empty list.
    std::string value = id == "faithful-32x" ? fmt::format("[\"{}\"]", kFaithfulName) : "[]";
    return merge_kv_file(game_dir / "options.txt", ':', {{"resourcePacks", value}});
  }
  return {};
}

std::string pack_url(std::string_view base, std::string_view file) {
  while (base.ends_with('/')) base.remove_suffix(1);
  while (file.starts_with('/')) file.remove_prefix(1);
  return fmt::format("{}/files/{}", base, file);
}


namespace {

// The temporary download file, closed on every way out.
struct PartFile {
  // -1 means nothing is open. Code that closes the descriptor itself must put -1 back, or the
  // destructor would close it a second time.
  int fd = -1;
  ~PartFile() {
    if (fd >= 0) ::close(fd);
  }
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take only part of the buffer: if it takes 4 of 10 bytes, the loop goes round with
    // the remaining 6. On failure errno is left as it was for the caller's message.
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<void, std::string> ensure_visual_pack_file(std::string_view base, const fs::path& game_dir,
                                                         std::string_view file, const PackDigestLookup& digest) {
  const fs::path target = game_dir / fs::path(std::string(file));
  {
    std::error_code ec;
    if (fs::is_regular_file(target, ec)) {
      auto size = fs::file_size(target, ec);
      // Leaves before a client is made, so a pack already in place costs no network access and no
      // digest lookup.
      if (!ec && size > 1024) return {};
    }
  }
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected(fmt::format("Failed to create pack dir: {}", platform::errno_text(ec.value())));

  const std::string url = pack_url(base, file);
  net::ClientOptions options;
  options.timeout = std::chrono::seconds(120);
  auto client = net::HttpClient::create(options);
  if (!client) return std::unexpected(fmt::format("HTTP client error: {}", client.error()));
  // Without a lookup, or when it finds no digest, the comparison after the download is skipped.
  std::optional<std::string> expected_sha256 = digest ? digest(*client, file) : std::nullopt;

  fs::path part = target;
  part += ".part";
  PartFile out;
  platform::Sha256 hash;
  std::uint64_t written = 0;
  std::optional<int> status;
  // The callbacks can only answer false to stop the transfer, so they leave the real reason here.
  std::optional<std::string> local_error;

  net::Request req;
  req.url = url;
  req.decode_content = false;  // the declared length counts the bytes we store
  // Sees the response head before the body is stored. Opening the file only after a 2xx status
  // means a refused request neither creates a ".part" file nor truncates an old one.
  auto check = [&](const net::Response& head) {
    status = head.status;
    if (head.status < 200 || head.status > 299) return false;
    // Opening again here would truncate the body already stored and lose the first descriptor.
    if (out.fd >= 0) return true;  // the client may ask again once the body is in
    out.fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.fd < 0) {
      local_error = fmt::format("Failed to write temp pack file: {}", platform::errno_text(errno));
      return false;
    }
    return true;
  };
  auto sink = [&](std::string_view chunk) {
    if (!write_all(out.fd, chunk)) {
      local_error = fmt::format("Ошибка сохранения пака ({}): {}", file, platform::errno_text(errno));
      return false;
    }
    // Hash and count take just the bytes written, so both describe the file's content without
    // reading it back.
    hash.update(chunk);
    written += chunk.size();
    return true;
  };
  auto resp = client->send_to(req, sink, check);

  // Checked from the most specific cause to the least: our own file error, then the HTTP status,
  // then the client's error, which may be no more than the result of a callback stopping the
  // transfer.
  if (local_error) return std::unexpected(*local_error);
  if (status && (*status < 200 || *status > 299))
    return std::unexpected(
        fmt::format("Сервер вернул HTTP {} при загрузке {}", net::status_with_phrase(*status), file));
  if (!resp) {
    // An open descriptor means the head was accepted and the failure came while the body was being
    // stored; otherwise the download never got that far.
    if (out.fd >= 0) return std::unexpected(fmt::format("Ошибка сохранения пака ({}): {}", file, resp.error()));
    return std::unexpected(fmt::format("Не удалось скачать пак ({}): {}", file, resp.error()));
  }
  // A body cut short is never taken as the pack: it would be kept for good (over 1024 bytes).
  if (resp->content_length && written != *resp->content_length)
    return std::unexpected(fmt::format("Ошибка сохранения пака ({}): неполная загрузка ({} из {} байт)", file, written,
                                       *resp->content_length));
  if (expected_sha256 && hash.hex() != *expected_sha256)
    return std::unexpected(fmt::format("Ошибка сохранения пака ({}): SHA-256 не совпадает с манифестом", file));
  // Close whatever fsync said, so a failed flush never leaks the descriptor.
  const int synced = ::fsync(out.fd) == 0 ? 0 : errno;
  const int closed = ::close(out.fd) == 0 ? 0 : errno;
  out.fd = -1;
  // When both calls fail, the fsync error is the one reported.
  if (synced || closed) {
    return std::unexpected(
        fmt::format("Ошибка сохранения пака ({}): {}", file, platform::errno_text(synced ? synced : closed)));
  }
  // The part file lies in the target's folder, so the rename stays on one file system and replaces
  // an old file in one step.
  if (::rename(part.c_str(), target.c_str()) != 0)
    return std::unexpected(fmt::format("Failed to finalize pack file: {}", platform::errno_text(errno)));
  return {};
}

}  // namespace minecraft
