/*
 * Fetches the public status document and puts the launcher's own latency into it.
 * fetch_server_status parses the answer and passes it to apply_latency_rule, which asks
 * ping_target whether and where to ping and then sets or removes one field. The ping is a
 * parameter, and the shorter overload supplies the real one. It runs synchronously, so its
 * duration adds to that of the request.
 */
#include "online/server_status.hpp"

#include <chrono>

#include <fmt/format.h>

#include "auth/api.hpp"
#include "net/http.hpp"
#include "online/server_ping.hpp"
#include "platform/fs.hpp"

namespace online {

std::optional<PingTarget> ping_target(const json::Value& doc, std::string_view default_host) {
  if (!doc.is_object()) return std::nullopt;
  auto online = doc.find("online");
  // A missing "online", or a value such as 1 or "true", counts as down, and no ping is made.
  if (online == doc.end() || !online->is_boolean() || !online->get<bool>()) return std::nullopt;
  PingTarget target{std::string(default_host), kDefaultGamePort};
  if (auto host = doc.find("host"); host != doc.end() && host->is_string()) target.host = host->get<std::string>();
  if (auto port = doc.find("port"); port != doc.end()) {
    // A non-negative number may be held as unsigned or as signed, so both forms are handled. Only
    // the low 16 bits are kept: 70000 becomes 4464. A negative, fractional or text port leaves the
    // default.
    if (port->is_number_unsigned()) {
      target.port = static_cast<std::uint16_t>(port->get<std::uint64_t>() & 0xFFFF);
    } else if (port->is_number_integer() && port->get<std::int64_t>() >= 0) {
      target.port = static_cast<std::uint16_t>(port->get<std::int64_t>() & 0xFFFF);
    }
  }
  return target;
}

void apply_latency_rule(json::Value& doc, std::string_view default_host, const Ping& ping) {
  if (!doc.is_object()) return;
  // Stays empty both when there is nowhere to ping and when the ping fails, so the two cases end
  // alike.
  std::optional<std::uint64_t> latency;
  if (auto target = ping_target(doc, default_host)) latency = ping(target->host, target->port);
  // A value the service sent itself never reaches the page.
  if (latency) {
    doc["latencyMs"] = *latency;
  } else {
    doc.erase("latencyMs");
  }
}

std::expected<json::Value, std::string> fetch_server_status(std::string_view base, std::string_view default_host,
                                                            const Ping& ping) {
  auto client = net::HttpClient::create({.timeout = std::chrono::seconds(6)});
  if (!client) return std::unexpected(fmt::format("HTTP client error: {}", client.error()));
  // The document names the server and its players: a few KiB.
  auto res = client->send(
      {.method = "GET", .url = auth::trim_base(base) + "/api/launcher/status", .max_body = 1 * net::kMiB});
  if (!res) return std::unexpected(fmt::format("Сервер статуса недоступен: {}", res.error()));
  auto doc = json::parse_value(platform::utf8_lossy(res->body));
  if (!doc) return std::unexpected(fmt::format("Ошибка разбора статуса: {}", doc.error()));
  // A failed ping is not an error here: the document is still returned, just without the latency.
  apply_latency_rule(*doc, default_host, ping);
  return std::move(*doc);
}

std::expected<json::Value, std::string> fetch_server_status(std::string_view base, std::string_view default_host) {
  return fetch_server_status(base, default_host, [](const std::string& host, std::uint16_t port) {
    return measure_mc_slp_ping_ms(host, port);
  });
}

}  // namespace online
