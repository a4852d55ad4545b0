/*
 * Keeps the running byte count of one download, turns each received piece into an event with a
 * percentage, and writes such events as compact JSON.
 */
#include "updater/progress.hpp"

#include <algorithm>
#include <limits>

#include "json/strict.hpp"

namespace updater {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The limit is tested by subtraction, because a + b could already have wrapped.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
std::uint64_t saturating_times_100(std::uint64_t a) { return a > kMax / 100 ? kMax : a * 100; }

}  // namespace

UpdateProgressEvent ProgressCounter::add(std::uint64_t piece, std::optional<std::uint64_t> total) {
  downloaded_ = saturating_add(downloaded_, piece);
  std::uint8_t percent = 0;
  // Division rounds down, so 1 of 3 bytes is 33 percent, and receiving more than announced stays
  // at 100.
  if (total && *total > 0)
    percent = static_cast<std::uint8_t>(std::min<std::uint64_t>(saturating_times_100(downloaded_) / *total, 100));
  return {downloaded_, total, percent};
}

std::string progress_json(const UpdateProgressEvent& e) {
  json::Doc d = json::Doc::object();
  d["downloaded"] = e.downloaded;
  d["total"] = json::or_null(e.total);
  d["percent"] = e.percent;
  return json::dump_compact(d);
}

}  // namespace updater
