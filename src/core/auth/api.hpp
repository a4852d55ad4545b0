// The call convention of the launcher API under `mcAuthUrl` and the session request.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "auth/session_record.hpp"
#include "json/strict.hpp"
#include "net/http.hpp"

namespace auth {

// What one launcher API routine hands to the refresh wrapper.
template <class T>
struct ApiOutcome {
  enum class Form { Failure, Answered, Refused };
  Form form = Form::Failure;
  std::uint16_t status = 0;  // Answered and Refused only
  std::optional<T> value;    // Answered only
  std::string message;       // Failure and Refused

  static ApiOutcome failure(std::string message) { return {Form::Failure, 0, std::nullopt, std::move(message)}; }
  static ApiOutcome answered(std::uint16_t status, T value) { return {Form::Answered, status, std::move(value), {}}; }
  static ApiOutcome refused(std::uint16_t status, std::string message) {
    return {Form::Refused, status, std::nullopt, std::move(message)};
  }
};

// What a launcher API answer may hold when its routine says nothing else: a session record, a profile or
// screenshot reply is a few KiB.
inline constexpr std::size_t kApiAnswerCap = 1 * net::kMiB;

inline constexpr const char* kSessionExpired = "Сессия Varnholt истекла";
inline constexpr const char* kBadServerAnswer = "Некорректный ответ сервера";

// `mcAuthUrl` with every trailing "/" removed.
std::string trim_base(std::string_view base);

// Secrets (bearer tokens, refresh tokens, authorization codes) go only over https, or to a loopback host.
// Otherwise a Russian error naming the address, and nothing is sent.
std::expected<void, std::string> check_secret_target(std::string_view url);

// Scheme, host and port equal (ASCII case aside; an absent port is the scheme's own).
bool same_origin(std::string_view a, std::string_view b);
inline constexpr const char* kRedirectedElsewhere = "the answer came from another host after a redirect";

// "200 OK", "418 <unknown status code>"-style: the number, a space and the standard reason phrase.
std::string status_line_text(int status);

// The answer's string member "error" when the body is a JSON object that has one; otherwise nothing.
std::optional<std::string> error_member(std::string_view body);

// A JSON reader's message without the fragment of input it quotes (which could be a token).
std::string redact_parse_error(std::string message);

// One authenticated request of the launcher API by the common rules: base trimmed, secret check, a client of
// its own with the routine's whole-request timeout, the bearer token, a JSON body with sorted keys.
struct LauncherRequest {
  std::string method = "POST";
  std::string path;                 // begins with "/"
  std::optional<json::Value> body;  // sent as compact JSON
  // A JSON body encoded already (an upload): borrowed, sent without a copy, also on the retry after a refresh.
  std::optional<std::string_view> encoded_body;
  std::chrono::milliseconds timeout{12'000};
  std::size_t max_answer = kApiAnswerCap;  // decoded bytes kept of the answer
  std::string send_error;  // "Ошибка сохранения ника" and the like; the client's text follows after ": "
};
struct RawAnswer {
  std::uint16_t status = 0;
  std::string body;  // lossy UTF-8; empty when unreadable
};
std::expected<RawAnswer, std::string> send_with_token(std::string_view base, std::string_view access_token,
                                                      const LauncherRequest& request);

// What an empty 2xx body means to a routine: unreadable like any other non-JSON body, or a plain success (a 204
// to a DELETE), answered as null.
enum class EmptyAnswer { Unreadable, Null };

// The status rule for JSON answers: 401 is refused with "Сессия Varnholt истекла" whatever the body; a body that
// is not JSON fails with "{not_json_error}: {}" when that is given; otherwise a 2xx that is not JSON fails with
// "Некорректный ответ сервера" (a proxy's page is no answer of the service) and another status is refused with
// that text; another status outside 200-299 is refused with the body's string "error" or `default_text`;
// a 2xx answers the value.
ApiOutcome<json::Value> json_outcome(const RawAnswer& answer, std::string_view default_text,
                                     std::optional<std::string_view> not_json_error = std::nullopt,
                                     EmptyAnswer empty = EmptyAnswer::Unreadable);

// send_with_token, then json_outcome of its answer; a failure to send is a Failure with its text.
ApiOutcome<json::Value> send_for_json(std::string_view base, std::string_view access_token,
                                      const LauncherRequest& request, std::string_view default_text,
                                      std::optional<std::string_view> not_json_error = std::nullopt,
                                      EmptyAnswer empty = EmptyAnswer::Unreadable);

using SessionResult = std::expected<std::pair<std::uint16_t, McSessionResponse>, std::string>;

// POST {base}/api/launcher/session with the bearer token, 12 s. (status, record) whatever the status, except that
// a 5xx is a failure even when its body reads as a record: a broken server is not "no access".
SessionResult fetch_mc_session(std::string_view base, std::string_view access_token);

}  // namespace auth
