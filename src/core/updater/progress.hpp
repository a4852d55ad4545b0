// "update-progress": how much of the update bundle has arrived, one event per received piece.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace updater {

struct UpdateProgressEvent {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;  // the announced Content-Length; none when the answer gave none
  std::uint8_t percent = 0;            // 0 when the total is unknown or 0, else at most 100
};

// The byte count of one download. Its arithmetic saturates instead of wrapping.
class ProgressCounter {
 public:
  UpdateProgressEvent add(std::uint64_t piece, std::optional<std::uint64_t> total);

 private:
  std::uint64_t downloaded_ = 0;
};

// {"downloaded":…,"total":…|null,"percent":…}, in that order.
std::string progress_json(const UpdateProgressEvent& e);

}  // namespace updater
