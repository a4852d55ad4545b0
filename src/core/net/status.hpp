// Reason phrases of HTTP statuses, for error texts that name a status as clients usually word it.
#pragma once

#include <string>
#include <string_view>

namespace net {

// "Not Found" for 404; empty for a status without a standard phrase.
std::string_view reason_phrase(int status);

// "404 Not Found"; only the number for a status without a standard phrase.
std::string status_with_phrase(int status);

}  // namespace net
