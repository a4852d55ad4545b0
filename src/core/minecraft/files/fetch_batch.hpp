// The files of one launch or repair step fetched over several connections at once. Each goes through the one
// download routine (its own ".part" file, attempts, pauses and checks) and is renamed into place only when it is
// complete and checked, so a file is always whole or absent.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "minecraft/files/fetch.hpp"

namespace minecraft {

// Transfers at once, which bounds the connections to any one host: enough to hide the round trips of small
// files, few enough that a CDN does not answer 429.
inline constexpr std::size_t kConnectionsPerHost = 8;

// How a launch or a repair fetches.
struct FetchOptions {
  DownloadPause pause;  // between attempts; empty: real pauses, cut short when the batch stops
  std::size_t connections = kConnectionsPerHost;
  // Once set, no more files are started (those under way go on to their end); the batch answers what it got.
  const std::atomic<bool>* stop = nullptr;
};

struct FetchJob {
  std::string url;  // as published; encoded before it is sent
  std::filesystem::path dest;
  FileCheck check;
};

struct FetchRules {
  // After each file, in the order they finish and one call at a time: the job's index, its outcome and how many
  // files have finished so far, this one included. Answering false stops the batch without an error.
  std::function<bool(std::size_t job, const std::expected<void, std::string>& outcome, std::size_t finished)> on_done;
  // true: a file that fails ends the batch with its text (`on_done` is not called for it): the transfers of the
  // files after it in the list are cut and no more are started, while those before it go on to their end. So
  // the answer is the failure of the first failing file in list order, and every file before it is fetched,
  // just as when the files came one by one. false: a failed file is only told to `on_done`.
  bool failure_ends = true;
};

// Fetches the jobs, taking them in list order. A cut transfer ends at once, its ".part" file removed and its
// destination untouched; nothing is told to `on_done` for it. A stop asked by `on_done` cuts every transfer under
// way. Jobs must name different destinations. Answers the number of files fetched, or the text of the failure
// that ended the batch.
std::expected<std::size_t, std::string> fetch_all(net::HttpClient& client, std::span<const FetchJob> jobs,
                                                  const FetchOptions& options, const FetchRules& rules = {});
// The same for `count` jobs made one at a time by `job_at(i)` as their turn comes, on the thread that fetches
// them: a batch of thousands of small files is never held, nor freed, all at once.
std::expected<std::size_t, std::string> fetch_all(net::HttpClient& client, std::size_t count,
                                                  const std::function<FetchJob(std::size_t)>& job_at,
                                                  const FetchOptions& options, const FetchRules& rules = {});

}  // namespace minecraft
