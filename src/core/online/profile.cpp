/*
 * Builds the profile requests for nickname, skin and cabinet link, and maps their answers to three
 * outcomes: answered, refused with a status, or failed. Most leave that mapping to the shared JSON
 * sender. The nickname request does it by hand because its answer is a session record, and the
 * cabinet link narrows a JSON outcome to a string that cabinet_target later checks.
 */
#include "online/profile.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "online/upload.hpp"

namespace online {

using namespace std::chrono_literals;

namespace {

constexpr const char* kSkinUploadSendError = "Ошибка загрузки скина";

}  // namespace

auth::ApiOutcome<auth::McSessionResponse> bind_mc_nickname(std::string_view base, std::string_view token,
                                                           const std::string& nickname) {
  using Outcome = auth::ApiOutcome<auth::McSessionResponse>;
  auto answer = auth::send_with_token(base, token,
                                      {.method = "POST",
                                       .path = "/api/launcher/nickname",
                                       .body = json::Value{{"nickname", nickname}},
                                       .timeout = 12s,
                                       .send_error = "Ошибка сохранения ника"});
  if (!answer) return Outcome::failure(answer.error());
  // Must come before the parse: a 401 then counts as an expired session even when its body is
  // empty or not JSON.
  if (answer->status == 401) return Outcome::refused(401, auth::kSessionExpired);
  auto record = auth::parse_session(answer->body);
  // Parsing precedes the status check because a refusal's text is inside the record. A 409 with
  // the error "taken" becomes a refusal with that text, but a 502 whose body does not parse
  // becomes a failure without a status.
  if (!record) return Outcome::failure(fmt::format("Ошибка ответа сервера: {}", auth::redact_parse_error(record.error())));
  if (answer->status >= 200 && answer->status <= 299) return Outcome::answered(answer->status, std::move(*record));
  return Outcome::refused(answer->status, record->error.value_or("Не удалось установить никнейм"));
}

std::expected<std::string, std::string> skin_upload_body(std::string png_base64, std::string model) {
  // Read before the string is moved into the body; it is 0 when no image is given, and then only
  // the model is sent.
  const std::size_t size = png_base64.size();
  json::Value body = json::Value::object();
  body["model"] = std::move(model);
  if (!png_base64.empty()) body["pngBase64"] = std::move(png_base64);
  return encode_upload(body, size, kSkinUploadSendError);
}

JsonOutcome upload_mc_skin(std::string_view base, std::string_view token, std::string_view body) {
  return auth::send_for_json(
      base, token,
      {.method = "POST", .path = "/api/launcher/skin", .encoded_body = body, .timeout = 15s, .send_error = kSkinUploadSendError},
      "Не удалось загрузить скин", "Ошибка ответа");
}

JsonOutcome delete_mc_skin(std::string_view base, std::string_view token) {
  return auth::send_for_json(
      base, token, {.method = "DELETE", .path = "/api/launcher/skin", .timeout = 12s, .send_error = "Ошибка сброса скина"},
      "Не удалось сбросить скин", "Ошибка ответа", auth::EmptyAnswer::Null);
}

JsonOutcome import_mc_skin_by_username(std::string_view base, std::string_view token, const std::string& username) {
  return auth::send_for_json(base, token,
                             {.method = "POST",
                              .path = "/api/launcher/skin/import",
                              .body = json::Value{{"username", username}},
                              .timeout = 18s,
                              .send_error = "Ошибка импорта скина"},
                             "Не удалось импортировать скин");
}

auth::ApiOutcome<std::string> request_cabinet_login_link(std::string_view base, std::string_view token) {
  using Outcome = auth::ApiOutcome<std::string>;
  auto outcome = auth::send_for_json(base, token,
                                     {.method = "POST",
                                      .path = "/api/launcher/cabinet-link",
                                      .body = json::Value::object(),
                                      .timeout = 10s,
                                      .send_error = "Ошибка открытия кабинета"},
                                     "Не удалось открыть кабинет", "Ошибка ответа");
  // The outcome types differ, so failure and refusal are rebuilt by hand. The refusal keeps its
  // status, which lets the caller still recognise a 401.
  if (outcome.form == JsonOutcome::Form::Failure) return Outcome::failure(std::move(outcome.message));
  if (outcome.form == JsonOutcome::Form::Refused) return Outcome::refused(outcome.status, std::move(outcome.message));
  // Relies on the two returns above: only an answered outcome gets here, and its value is
  // dereferenced without a further check.
  const json::Value& v = *outcome.value;
  // An answer that is not an object, such as null or an array, skips the lookup. Together with a
  // missing or non-string "url" it ends as an empty string, which is still an answered outcome and
  // not an error.
  if (auto it = v.is_object() ? v.find("url") : v.end(); v.is_object() && it != v.end() && it->is_string())
    return Outcome::answered(outcome.status, it->get<std::string>());
  return Outcome::answered(outcome.status, std::string());  // cabinet_target falls back
}

std::string cabinet_target(const std::expected<std::string, std::string>& link, std::string_view base) {
  if (link && (link->starts_with("https://") || link->starts_with("http://"))) return *link;
  return auth::trim_base(base) + "/cabinet";
}

}  // namespace online
