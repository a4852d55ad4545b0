// Poisons the shared state's lock the way a holder that unwinds by an exception does.
#pragma once

#include "state/store.hpp"

namespace testing_support {

inline void poison(state::AppState& state) {
  try {
    auto g = state.lock();
    throw 1;
  } catch (int) {
  }
}

}  // namespace testing_support
