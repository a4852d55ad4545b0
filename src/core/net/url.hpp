// Splitting an address into its parts without normalising it, so it can be put back together unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace net {

struct UrlParts {
  std::string scheme;    // as written, without "://"
  std::string userinfo;  // without "@"; empty when none
  std::string host;      // as written; an IPv6 literal keeps its brackets
  std::string port;      // without ":"; empty when none
  std::string rest;      // path, query and fragment, as written
  bool has_userinfo = false;

  std::string join() const;
};

// "scheme://[userinfo@]host[:port][/path][?query][#fragment]"; nothing when there is no "://" authority.
std::optional<UrlParts> split_url(std::string_view url);

// One path segment: every byte but the unreserved characters of RFC 3986 (letters, digits, "-", ".", "_", "~")
// written as %XX, so "/", "?", "#" and "%" stay inside the segment.
std::string encode_path_segment(std::string_view text);

bool iequals_ascii(std::string_view a, std::string_view b);
bool iends_with_ascii(std::string_view s, std::string_view suffix);

}  // namespace net
