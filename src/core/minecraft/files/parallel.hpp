// Work of one launch or repair step spread over a few threads of its own, all joined before the call returns:
// hashing the files on disk, and fetching many files at once.
#pragma once

#include <cstddef>
#include <functional>

namespace minecraft {

// Threads for hashing the files on disk: one per core, at most 16.
std::size_t hash_workers();

// Calls `work(i)` for every i of [0, count), in order of i, from up to `workers` threads (the calling one among
// them). Once a call has answered false no further index is handed out; the function returns when every call
// begun has ended. An exception thrown by `work` stops the rest the same way and is thrown again here.
void for_each_parallel(std::size_t count, std::size_t workers, const std::function<bool(std::size_t)>& work);

}  // namespace minecraft
