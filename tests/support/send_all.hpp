// The test servers' writes: all of `bytes`, or a quiet stop once the peer is gone.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <string_view>

namespace testing_support {

inline void send_all(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace testing_support
