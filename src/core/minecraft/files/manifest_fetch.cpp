// The manifest request of the launch, the optional-mods listing and the repair.
#include <chrono>

#include <fmt/format.h>

#include "minecraft/files/manifest.hpp"
#include "net/http.hpp"
#include "net/status.hpp"

namespace minecraft {

template <class T>
using Ex = std::expected<T, std::string>;

// --- Loading -----------------------------------------------------------------------------------------

namespace {

// The client's wording of an error status, naming the status and the address.
std::string status_error_text(int status, const std::string& url) {
  return fmt::format("HTTP status {} error ({}) for url ({})", status < 500 ? "client" : "server",
                     net::status_with_phrase(status), url);
}

// A manifest entry is a few hundred bytes: 1,333 files come to well under 1 MiB.
constexpr std::size_t kManifestAnswerCap = 8 * net::kMiB;

// A refused body is reported in the client's generic words; the broken rule is not shown to the player.
constexpr std::string_view kDecodeError = "error decoding response body";

}  // namespace

Ex<ModpackManifest> fetch_manifest(net::HttpClient& client, std::string_view mc_auth_url, ManifestCaller caller) {
  using namespace std::chrono_literals;
  net::Request req;
  req.url = manifest_url(mc_auth_url);
  req.max_body = kManifestAnswerCap;
  if (caller == ManifestCaller::OptionalMods) req.timeout = 15s;
  if (caller == ManifestCaller::Repair) req.timeout = 120s;

  auto resp = client.send(req);
  if (!resp) {
    switch (caller) {
      case ManifestCaller::Launch: return std::unexpected(fmt::format("Не удалось получить манифест сборки: {}", resp.error()));
      case ManifestCaller::OptionalMods: return std::unexpected(fmt::format("Не удалось получить список модов: {}", resp.error()));
      case ManifestCaller::Repair: return std::unexpected(fmt::format("Не удалось загрузить манифест сборки: {}", resp.error()));
    }
  }
  const int status = resp->status;
  const bool success = status >= 200 && status <= 299;
  switch (caller) {
    case ManifestCaller::Launch:
      if (!success) return std::unexpected(fmt::format("Манифест сборки ещё не опубликован на сервере (HTTP {})", status));
      break;
    case ManifestCaller::OptionalMods:
      if (!success) return std::unexpected(fmt::format("Ошибка получения списка модов (HTTP {})", status));
      break;
    case ManifestCaller::Repair:
      // The repair refuses only client and server errors; any other answer goes to the reader.
      if (status >= 400 && status <= 599)
        return std::unexpected(fmt::format("Ошибка манифеста сборки: {}", status_error_text(status, req.url)));
      break;
  }
  auto manifest = parse_manifest(resp->body);
  if (!manifest) {
    switch (caller) {
      case ManifestCaller::Launch: return std::unexpected(fmt::format("Ошибка разбора манифеста сборки: {}", kDecodeError));
      case ManifestCaller::OptionalMods: return std::unexpected(fmt::format("Ошибка разбора манифеста: {}", kDecodeError));
      case ManifestCaller::Repair: return std::unexpected(fmt::format("Некорректный JSON манифеста: {}", kDecodeError));
    }
  }
  return manifest;
}

}  // namespace minecraft
