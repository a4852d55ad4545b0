/*
 * Serves the page files built into the program. A request path is decoded and matched to a table
 * entry, whose Brotli data is unpacked and given a media type; HTML pages also get the caller's
 * nonce written into them and a content security policy to match. File tables end with an entry
 * whose key is null, and hash lists with a null pointer. Named resources take a shorter way and
 * are returned as stored, without unpacking.
 */
#include "assets.hpp"

#include <brotli/decode.h>
#include <sys/random.h>

#include <vector>

namespace shell {

// extend_policy splits this text at "; ", so the directives must be joined by exactly those two
// characters.
std::string base_content_security_policy() {
  // ipc: and its plain-HTTP form name the command channel; http: covers the latter anyway.
  return "default-src 'self'; connect-src ipc: http://ipc.localhost https: http:; "
         "img-src 'self' data: https: http:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
         "object-src 'none'";
}

// Decodes once only, so "%2541" becomes "%41" and not "A". One bad escape or an encoded zero byte
// rejects the whole path.
std::optional<std::string> percent_decode(std::string_view path) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out.push_back(path[i]);
      continue;
    }
    // Both hex digits must lie inside the text: "%41" has size 3 and passes, while "%4" has size 2
    // and is refused.
    if (i + 2 >= path.size()) return std::nullopt;
    int hi = hex(path[i + 1]), lo = hex(path[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;
    out.push_back(c);
    i += 2;
  }
  return out;
}

namespace {

const EmbeddedFile* find_exact(std::string_view key, const EmbeddedFile* table) {
  for (const EmbeddedFile* f = table; f->key; ++f)
    if (key == f->key) return f;
  return nullptr;
}

}  // namespace

const EmbeddedFile* find_page_file(std::string_view request_path, const EmbeddedFile* table) {
  // A path that cannot be decoded becomes empty and so leads to the start page.
  std::string path = percent_decode(request_path).value_or("");
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "index.html";
  std::string key = "/" + path;
  // "/docs/" is tried as "/docs", then "/docs/index.html", and then falls back to "/index.html".
  // An unknown path therefore gets the start page, and null comes back only when the table lacks
  // that too.
  if (auto f = find_exact(key, table)) return f;
  if (auto f = find_exact(key + "/index.html", table)) return f;
  return find_exact("/index.html", table);
}

// The suffix match is case-sensitive, and an unlisted extension is served as plain bytes.
std::string media_type_for(std::string_view key) {
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type types[] = {
      {".html", "text/html"},          {".css", "text/css"},          {".js", "text/javascript"},
      {".mjs", "text/javascript"},     {".png", "image/png"},         {".svg", "image/svg+xml"},
      {".json", "application/json"},   {".woff2", "font/woff2"},      {".woff", "font/woff"},
      {".ico", "image/x-icon"},        {".webp", "image/webp"},       {".jpg", "image/jpeg"},
  };
  for (const auto& t : types)
    if (key.ends_with(t.ext)) return std::string(t.type);
  return "application/octet-stream";
}

std::string extend_policy(std::string_view policy, std::optional<std::string_view> nonce, const char* const* hashes) {
  std::vector<std::string> directives;
  for (std::size_t start = 0; start <= policy.size();) {
    auto end = policy.find("; ", start);
    // The last directive has no separator after it. Setting the end to the text's size makes the
    // next start lie past it, which ends the loop.
    if (end == std::string_view::npos) end = policy.size();
    if (end > start) directives.emplace_back(policy.substr(start, end - start));
    start = end + 2;
  }
  auto name_of = [](const std::string& d) { return d.substr(0, d.find(' ')); };
  bool has_script = false;
  for (auto& d : directives) {
    // The nonce goes only into an existing style-src; none is added when the policy lacks one.
    if (nonce && name_of(d) == "style-src") d += " 'nonce-" + std::string(*nonce) + "'";
    if (name_of(d) == "script-src") {
      has_script = true;
      // The added spaces make 'self' match as a whole word even at the end of the directive, so it
      // is not listed twice.
      if ((d + " ").find(" 'self' ") == std::string::npos) d += " 'self'";
      for (auto h = hashes; *h; ++h) d += std::string(" ") + *h;
    }
  }
  // Without a script-src the browser falls back to default-src, which would not carry the script
  // hashes, so a directive is made for them.
  if (!has_script) {
    std::string d = "script-src 'self'";
    for (auto h = hashes; *h; ++h) d += std::string(" ") + *h;
    directives.push_back(std::move(d));
  }
  std::string out;
  for (const auto& d : directives) out += (out.empty() ? "" : "; ") + d;
  return out;
}

std::optional<ServedFile> serve_page_file(std::string_view request_path, std::string_view nonce,
                                          const EmbeddedFile* table, const char* const* hashes) {
  const EmbeddedFile* f = find_page_file(request_path, table);
  if (!f) return std::nullopt;
  ServedFile out{f->key, media_type_for(f->key), std::string(f->served_size, '\0'), std::nullopt};
  // `n` goes in as the room in the body and comes out as the bytes written. The table's size must
  // be exact: longer data fails to unpack, and shorter data is refused by the comparison.
  std::size_t n = out.body.size();
  if (BrotliDecoderDecompress(f->stored_size, f->bytes, &n, reinterpret_cast<uint8_t*>(out.body.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      n != f->served_size)
    return std::nullopt;
  if (out.key.ends_with(".html")) {
    bool placeholder = false;
    // The search resumes behind the inserted nonce, so the new text is not scanned again.
    for (auto at = out.body.find(kNoncePlaceholder); at != std::string::npos;
         at = out.body.find(kNoncePlaceholder, at + nonce.size())) {
      out.body.replace(at, kNoncePlaceholder.size(), nonce);
      placeholder = true;
    }
    // The nonce is announced only when the page uses it, because browsers ignore 'unsafe-inline'
    // in a style-src that has a nonce. A page without the placeholder thus keeps its inline
    // styles.
    out.content_security_policy = extend_policy(base_content_security_policy(),
                                                placeholder ? std::optional(nonce) : std::nullopt, hashes);
  }
  return out;
}

// The view refers to the table's own bytes; nothing is copied.
std::optional<std::string_view> find_resource(std::string_view key) {
  for (const EmbeddedFile* f = resource_files(); f->key; ++f)
    if (key == f->key) return std::string_view(reinterpret_cast<const char*>(f->bytes), f->stored_size);
  return std::nullopt;
}

std::string fresh_nonce() {
  unsigned char raw[16];
  std::size_t got = 0;
  while (got < sizeof raw) {
    // getrandom may deliver fewer bytes than asked or be interrupted, so the loop asks for the
    // rest until all 16 are there.
    ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < sizeof raw; i += 3) {
    // Three bytes form 24 bits, read as four 6-bit indexes, with zeros in place of bytes past the
    // end. Sixteen bytes give five full groups and one leftover byte: 20 characters, then two more
    // and "==", 24 in all.
    unsigned v = raw[i] << 16 | (i + 1 < sizeof raw ? raw[i + 1] << 8 : 0) | (i + 2 < sizeof raw ? raw[i + 2] : 0);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < sizeof raw ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < sizeof raw ? alphabet[v & 63] : '=';
  }
  return out;
}

}  // namespace shell
