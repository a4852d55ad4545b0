#include "scheme.hpp"

#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

#include "assets.hpp"

namespace shell {

bool is_app_uri(const char* uri) {
  // The closing slash is part of the match: without it a longer host that merely begins with
  // "localhost" would pass too. `sizeof prefix - 1` leaves out the terminating NUL.
  static constexpr char prefix[] = "app://localhost/";
  return uri && std::strncmp(uri, prefix, sizeof prefix - 1) == 0;
}

namespace {

void fail(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // The ENCODED flags keep percent escapes as sent, so "%61" reaches the file lookup undecoded and
  // is not decoded twice.
  GUri* parsed = g_uri_parse(uri, static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
                                                         G_URI_FLAGS_ENCODED_FRAGMENT),
                             nullptr);
  if (!parsed) return fail(request, "malformed address");
  std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  std::string path = g_uri_get_path(parsed);
  g_uri_unref(parsed);
  if (host != "localhost") return fail(request, "unknown host");

  // A new nonce for each request, so no two page loads share one.
  auto file = serve_page_file(path, fresh_nonce());
  if (!file) return fail(request, "not found");

  // g_bytes_new copies the body: WebKit may still read the stream after `file` is gone.
  GBytes* bytes = g_bytes_new(file->body.data(), file->body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->body.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // With our own headers WebKit ignores set_content_type, so the media type goes in the headers too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", file->media_type.c_str());
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  if (file->content_security_policy)
    soup_message_headers_replace(headers, "Content-Security-Policy", file->content_security_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop only our own references; the request holds what it still needs.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, "app", on_app_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace shell
