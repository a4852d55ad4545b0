/*
 * Cuts an address into text pieces and glues them back, without decoding, lowercasing or checking
 * the scheme, host or port. split_url fills a UrlParts that join reads, so a caller can change one
 * piece in between. The comparison and encoding helpers work on bytes, hold no state and ignore
 * the locale.
 */
#include "net/url.hpp"

namespace net {

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool iends_with_ascii(std::string_view s, std::string_view suffix) {
  // The size test must come first: with a longer suffix the subtraction would wrap around.
  return s.size() >= suffix.size() && iequals_ascii(s.substr(s.size() - suffix.size()), suffix);
}

std::string encode_path_segment(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so a byte from 0x80 up shifts to an index of 8 to 15 and not a negative one.
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::optional<UrlParts> split_url(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  UrlParts p;
  p.scheme = std::string(url.substr(0, sep));
  std::string_view after = url.substr(sep + 3);
  // Cutting here first keeps an "@" or ":" in the path or query from being read as userinfo or
  // port.
  auto auth_end = after.find_first_of("/?#");
  std::string_view authority = after.substr(0, auth_end);
  p.rest = auth_end == std::string_view::npos ? "" : std::string(after.substr(auth_end));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    p.userinfo = std::string(authority.substr(0, at));
    p.has_userinfo = true;
    authority.remove_prefix(at + 1);
  }
  // Brackets go before the colon search, which would cut inside the literal: "[::1]:80" gives host
  // "[::1]" and port "80".
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    p.host = std::string(authority.substr(0, close + 1));
    authority.remove_prefix(close + 1);
    if (authority.starts_with(':')) p.port = std::string(authority.substr(1));
    else if (!authority.empty()) return std::nullopt;
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    p.host = std::string(authority.substr(0, colon));
    p.port = std::string(authority.substr(colon + 1));
  } else {
    p.host = std::string(authority);
  }
  return p;
}

std::string UrlParts::join() const {
  std::string out = scheme + "://";
  if (has_userinfo) out += userinfo + "@";
  out += host;
  if (!port.empty()) out += ":" + port;
  return out + rest;
}

}  // namespace net
