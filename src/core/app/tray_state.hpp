// TrayState: one lock around the handles of the two tray items that change at run time.
#pragma once

#include <optional>
#include <string>

#include "state/poisonable.hpp"

namespace app {

inline constexpr const char* kTrayLockPoisoned = "Tray lock poisoned";

struct TrayMenuHandles {
  std::string status_item = "tray_status";
  std::string play_item = "tray_play";
};

class TrayState {
 public:
  TrayState() : handles_(std::nullopt) {}
  state::Poisonable<std::optional<TrayMenuHandles>>& handles() { return handles_; }

 private:
  state::Poisonable<std::optional<TrayMenuHandles>> handles_;
};

}  // namespace app
