#include "updater/install.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "java/unpack.hpp"
#include "minecraft/files/download.hpp"
#include "net/status.hpp"
#include "platform/fd.hpp"
#include "platform/fs.hpp"

namespace updater {

namespace fs = std::filesystem;
using Step = std::expected<void, std::string>;

namespace {

// make_staging also deletes old folders by this prefix, so after a change of the name leftovers
// under the former one are no longer found.
constexpr std::string_view kStagingPrefix = ".varnholt-launcher-update-";

Step fail(std::string text) { return std::unexpected(std::move(text)); }

std::string sys_text(std::string_view what, const fs::path& p, int err) {
  return fmt::format("{} {}: {}", what, platform::path_text(p), platform::errno_text(err));
}

// The private folders of installations that ended before removing theirs: only while holding the folder lock,
// which every installation holds from before it makes its folder until after it has removed it.
void remove_staging_folders(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (it->path().filename().string().starts_with(kStagingPrefix) && ::lstat(it->path().c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
}

platform::Fd open_folder(const fs::path& folder) {
  return platform::Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

struct InstallRun {
  Updater& updater;
  const Release& release;
  const InstallOptions& options;
  InstallTarget target;
  platform::Fd folder;  // locked for the whole installation
  fs::path staging;     // private, removed at the end whatever happened
  fs::path bundle;
  platform::Fd bundle_fd;
  fs::path unpacked;
  fs::path new_item;

  // The body runs before the members are destroyed, so the folder's lock is still held while
  // staging is deleted, and another installation cannot start in between. The path is empty when a
  // step failed before make_staging, and then there is nothing to remove.
  ~InstallRun() {
    bundle_fd = platform::Fd();
    std::error_code ec;
    if (!staging.empty()) fs::remove_all(staging, ec);
  }
};

Step find_target(InstallRun& run) {
  auto target = install_target(run.updater.os, run.updater.executable);
  if (!target) return fail(target.error());
  run.target = std::move(*target);
  return {};
}

// A launcher installed for all users lives where its user cannot write: say so before fetching anything.
Step refuse_unwritable(InstallRun& run) {
  // Creating the staging folder and renaming entries both need write and search permission on the
  // parent folder.
  std::vector<fs::path> needed{run.target.folder};
  // Moving a folder to another parent rewrites its "..": the bundle itself must be writable too.
  if (run.target.is_bundle) needed.push_back(run.target.replaced);
  for (const auto& p : needed) {
    if (::access(p.c_str(), W_OK | X_OK) != 0)
      return fail(fmt::format("cannot write to {} ({}): a launcher installed for all users is updated the way it "
                              "was installed",
                              platform::path_text(p), platform::errno_text(errno)));
  }
  return {};
}

Step lock_folder(InstallRun& run) {
  run.folder = open_folder(run.target.folder);
  if (!run.folder) return fail(sys_text("cannot open", run.target.folder, errno));
  if (::flock(run.folder.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return fail(std::string("another update is being installed"));
    return fail(sys_text("cannot lock", run.target.folder, errno));
  }
  return {};
}

// Under the lock no other installation runs, so private folders left by an interrupted one can go.
Step make_staging(InstallRun& run) {
  remove_staging_folders(run.target.folder);
  std::string pattern = (run.target.folder / (std::string(kStagingPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return fail(sys_text("cannot create a folder in", run.target.folder, errno));
  run.staging = pattern;
  return {};
}

Step download_bundle(InstallRun& run) {
  run.bundle = run.staging / "bundle.tar.gz";
  minecraft::DownloadOptions options;
  options.attempts = 1;  // a failed download is dropped, not resumed
  options.on_piece = run.options.on_piece;
  options.status_text = [](int status) {
    return fmt::format("`Download request failed with status: {}`", net::status_with_phrase(status));
  };
  // The size limit comes from the caller's options, and the signature is checked only once the
  // whole file is there.
  return minecraft::download_to(run.updater.client, run.release.url, run.bundle,
                                {.max_size = run.options.max_bundle_bytes}, options);
}

// The file opened here is the one unpacked: what was verified is what gets installed.
Step verify_bundle(InstallRun& run) {
  run.bundle_fd = platform::Fd(::open(run.bundle.c_str(), O_RDONLY | O_CLOEXEC));
  if (!run.bundle_fd) return fail(sys_text("cannot open", run.bundle, errno));
  return verify_file(run.updater.key, run.release.signature, run.bundle_fd.get());
}

Step unpack_bundle(InstallRun& run) {
  run.unpacked = run.staging / "unpacked";
  std::error_code ec;
  fs::create_directory(run.unpacked, ec);
  if (ec) return fail(fmt::format("cannot unpack the update: {}", ec.message()));
  // Verification read through this same descriptor and moved its offset, so unpacking has to start
  // again from byte 0.
  if (::lseek(run.bundle_fd.get(), 0, SEEK_SET) != 0) return fail(sys_text("cannot read", run.bundle, errno));
  auto unpacked = java::unpack_tar_gz(run.bundle_fd.get(), run.unpacked);
  if (!unpacked) return fail(fmt::format("cannot unpack the update: {}", unpacked.error()));
  return {};
}

// Accepts exactly one top-level entry of the expected kind, so an archive with an extra file
// beside the launcher is refused before the installed one is touched.
Step check_layout(InstallRun& run) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(run.unpacked, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  // The loop also stops on a read error; without this test a partial listing could pass for a
  // complete one.
  if (ec) return fail(fmt::format("cannot unpack the update: {}", ec.message()));
  const std::string wanted = run.target.is_bundle ? "one application bundle (….app)" : fmt::format("one file `{}`", kExecutableName);
  if (entries.size() != 1) return fail(fmt::format("the update bundle must hold {}", wanted));
  const fs::path& item = entries.front();
  // The entry itself is examined, not what it points to, so a symbolic link to a fitting file or
  // folder is refused.
  const auto status = fs::symlink_status(item, ec);
  bool fits = false;
  if (run.target.is_bundle) {
    // The new bundle must contain the executable under the same relative path as the running one,
    // for example Contents/MacOS/launcher. A release that renames its executable does not fit.
    fits = fs::is_directory(status) && item.extension() == ".app" &&
           fs::is_regular_file(fs::symlink_status(item / run.target.relaunch, ec));
  } else {
    fits = fs::is_regular_file(status) && item.filename() == kExecutableName;
  }
  if (!fits) return fail(fmt::format("the update bundle must hold {}", wanted));
  run.new_item = item;
  return {};
}

Step sync_file(const fs::path& p) {
  platform::Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) return fail(sys_text("cannot write", p, errno));
  return {};
}

// The one step that changes the running launcher: a rename, so it is either the old one or the new one.
Step put_in_place(InstallRun& run) {
  if (!run.target.is_bundle) {
    // The mode is set and the contents are flushed before the rename. The other way round, a power
    // cut could leave the launcher's name on a file whose data never reached the disk.
    if (::chmod(run.new_item.c_str(), 0755) != 0) return fail(sys_text("cannot install", run.new_item, errno));
    if (auto synced = sync_file(run.new_item); !synced) return synced;
    if (::rename(run.new_item.c_str(), run.target.replaced.c_str()) != 0)
      return fail(sys_text("cannot replace", run.target.replaced, errno));
  } else {
    // rename cannot replace a folder that has contents, so the old bundle first moves into
    // staging. After a successful swap it is deleted together with staging.
    const fs::path previous = run.staging / "previous.app";
    if (::rename(run.target.replaced.c_str(), previous.c_str()) != 0)
      return fail(sys_text("cannot move aside", run.target.replaced, errno));
    if (::rename(run.new_item.c_str(), run.target.replaced.c_str()) != 0) {
      // Saved first, because the rename that puts the old bundle back may overwrite errno.
      const int err = errno;
      ::rename(previous.c_str(), run.target.replaced.c_str());
      return fail(sys_text("cannot replace", run.target.replaced, err));
    }
  }
  ::fsync(run.folder.get());
  return {};
}

// The order carries the rules: the lock comes before old staging folders are deleted, verification
// before unpacking, and the layout check before anything is replaced. Each step may rely on the
// fields set by those before it.
constexpr Step (*kSteps[])(InstallRun&) = {
    find_target, refuse_unwritable, lock_folder,  make_staging, download_bundle,
    verify_bundle, unpack_bundle,   check_layout, put_in_place,
};

}  // namespace

std::expected<InstallTarget, std::string> install_target(platform::TargetOs os, const fs::path& executable) {
  if (executable.empty() || !executable.is_absolute())
    return std::unexpected(std::string("the launcher's own executable is not known"));
  // On Linux the executable itself is replaced: /opt/app/launcher gives that file as the target
  // and /opt/app as the folder to lock.
  if (os == platform::TargetOs::Linux) return InstallTarget{executable, executable.parent_path(), false, {}};
  const fs::path macos = executable.parent_path();
  const fs::path contents = macos.parent_path();
  const fs::path app = contents.parent_path();
  // Three levels up from the executable must be the bundle. /Applications/A.app/Contents/MacOS/a
  // gives /Applications/A.app to replace, /Applications as the folder and Contents/MacOS/a as the
  // path inside.
  if (macos.filename() != "MacOS" || contents.filename() != "Contents" || app.extension() != ".app")
    return std::unexpected(fmt::format("the launcher does not run from an application bundle ({})",
                                       platform::path_text(executable)));
  return InstallTarget{app, app.parent_path(), true, fs::path("Contents") / "MacOS" / executable.filename()};
}

void remove_stale_staging(const InstallTarget& target) {
  // A folder its user cannot write holds no folder of an installation (they are refused before making one).
  if (::access(target.folder.c_str(), W_OK | X_OK) != 0) return;
  platform::Fd folder = open_folder(target.folder);
  // Taken: another launcher process is installing there now, and its folder is its own.
  if (!folder || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) return;
  remove_staging_folders(target.folder);
}

std::expected<void, std::string> download_and_install(Updater& updater, const Release& release,
                                                      const InstallOptions& options) {
  // The first three members are references, so the caller's objects must outlive this call. The
  // rest start empty and are filled by the steps.
  InstallRun run{updater, release, options, {}, {}, {}, {}, {}, {}, {}};
  for (auto step : kSteps) {
    if (auto done = step(run); !done) return done;
  }
  return {};
}

}  // namespace updater
