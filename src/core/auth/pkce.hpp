// The per-sign-in secrets of the PKCE authorization-code grant.
#pragma once

#include <string>
#include <string_view>

namespace auth {

// 64 characters, each drawn uniformly (no modulo bias) from the 66 unreserved characters of RFC 3986 by the
// operating system's secure random source.
std::string random_verifier();

// SHA-256 of the verifier in unpadded Base64url: 43 characters.
std::string s256_challenge(std::string_view verifier);

// 32 random bytes in unpadded Base64url: 43 characters.
std::string random_state();

// application/x-www-form-urlencoded, as browsers write it: letters, digits and "*-._" stay, space is "+".
std::string form_encode(std::string_view text);
// The reverse: "+" is a space, valid "%XX" escapes are decoded, everything else stays; lossy UTF-8.
std::string form_decode(std::string_view text);

}  // namespace auth
