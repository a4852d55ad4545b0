// state.json: where it lives, how it is saved, and the shared object that holds the live copy.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/folders.hpp"
#include "state/poisonable.hpp"
#include "state/settings.hpp"

namespace state {

inline constexpr const char* kStateLockPoisoned = "State lock poisoned";

// The shared application state: one mutex around the one PersistedState. Hold it only to copy values out,
// to put changed values in and to save; never across a request, a child process or a wait.
class AppState {
 public:
  AppState(PersistedState initial, platform::Folders folders) : persisted_(std::move(initial)), folders_(std::move(folders)) {}

  using Guard = Poisonable<PersistedState>::Guard;
  // The guard, or "State lock poisoned".
  std::expected<Guard, std::string> lock();
  const platform::Folders& folders() const { return folders_; }

 private:
  Poisonable<PersistedState> persisted_;
  platform::Folders folders_;
};

// Creates the configuration folder (0700: the file holds the account tokens) and replaces state.json atomically
// with mode 0600. Errors: "Failed to create config dir: {}", "Failed to serialize state: {}",
// "Failed to save state: {}". Callers hold the AppState lock and pass the shared state.
std::expected<void, std::string> save_state(const platform::Folders& folders, const PersistedState& state);

// Reads state.json by the strict rules; any failure is an error text and the file is left as it is.
std::expected<PersistedState, std::string> load_state_file(const platform::Folders& folders);

// Start-up's read of state.json, after removing the temporaries of saves that were killed before their rename.
// Nothing when there is no usable state (the caller starts with the defaults); state.json itself is left as it
// is. A file that is there but rejected is first copied to state.json.invalid (mode 0600, a newer rejected file
// replacing an older copy), so the first save cannot take it with it; one line on `err` says so. The line never
// quotes the file: it may hold tokens.
std::optional<PersistedState> load_state_at_startup(const platform::Folders& folders, std::ostream& err);

// state.json.invalid beside state.json.
std::filesystem::path rejected_state_file_path(const platform::Folders& folders);

}  // namespace state
