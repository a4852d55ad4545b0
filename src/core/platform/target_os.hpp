// Every OS difference is a pure function of this value, so both branches are tested on any host.
#pragma once

namespace platform {

enum class TargetOs { Linux, MacOs };

constexpr TargetOs host_os() {
#if defined(__APPLE__)
  return TargetOs::MacOs;
#else
  return TargetOs::Linux;
#endif
}

}  // namespace platform
