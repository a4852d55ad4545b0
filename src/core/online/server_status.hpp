// The game server's status: the account service's public status document, with the latency that the launcher
// measures itself as "latencyMs".
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/strict.hpp"

namespace online {

inline constexpr std::uint16_t kDefaultGamePort = 25565;

struct PingTarget {
  std::string host;
  std::uint16_t port = kDefaultGamePort;
};

// Where to ping for a document that says the server is up ("online" exactly true), or nothing: "host" when it
// is a string, else `default_host`; "port" when it is a non-negative integer (its low 16 bits), else 25565.
std::optional<PingTarget> ping_target(const json::Value& document, std::string_view default_host);

using Ping = std::function<std::optional<std::uint64_t>(const std::string& host, std::uint16_t port)>;

// Sets "latencyMs" to the ping's time when the document is an object that says the server is up and the ping
// answers; removes it otherwise. Any other value stays as it is.
void apply_latency_rule(json::Value& document, std::string_view default_host, const Ping& ping);

// GET {base}/api/launcher/status without a token, 6 s; the body is read as JSON whatever the HTTP status, then
// the latency rule with the Server List Ping. Errors: "HTTP client error: {}", "Сервер статуса недоступен: {}",
// "Ошибка разбора статуса: {}".
std::expected<json::Value, std::string> fetch_server_status(std::string_view base, std::string_view default_host,
                                                            const Ping& ping);
std::expected<json::Value, std::string> fetch_server_status(std::string_view base, std::string_view default_host);

}  // namespace online
