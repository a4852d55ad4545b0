// install_update against a loopback release host: the launcher "executable" is a file of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "app/command_bodies.hpp"
#include "json/strict.hpp"
#include "platform/digest.hpp"
#include "platform/process.hpp"
#include "release_host.hpp"
#include "support/runner.hpp"
#include "updater/install.hpp"

namespace fs = std::filesystem;
using testing_support::CommandHarness;
using testing_support::FakeRequest;
using testing_support::read_text;
using updater_test::kManifestPath;
using updater_test::kNewLauncher;
using updater_test::kOldLauncher;

namespace {

// A launcher of `version` padded to `n` bytes, so that its download comes in several pieces.
std::string random_text(std::size_t n, const std::string& version = "1.0.17") {
  // The fixed seed makes repeated calls return identical bytes, and random bytes hardly compress,
  // so the packed bundle stays about as large as `n`.
  std::mt19937 rng(11);
  // `exit 0` stands before the padding so that a shell running this file stops there and never
  // reads the random bytes as commands.
  std::string out = updater_test::launcher_of(version) + "exit 0\n";
  while (out.size() < n) out.push_back(static_cast<char>(rng()));
  return out;
}

// Sorted, because directory iteration has no defined order and the callers compare whole lists.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Fixture for in-process installs. The host owns the folder with the old launcher and serves
// manifest and bundle; the harness records events and restarts in its shell instead of performing
// them. Tests publish a release, call `install()`, then inspect the file, the folder and the
// recorded calls.
class InstallUpdate : public ::testing::Test {
 protected:
  InstallUpdate() : key_(updater_test::make_key(host_.dir_.path())) { host_.configure(h_, key_); }

  // Each call makes its own context over the shared harness, which is what lets two threads
  // install at once in the test of concurrent installations.
  commands::Result install() {
    auto ctx = h_.context();
    return commands::install_update(ctx);
  }
  // Parses the recorded event payloads in the order they were sent; an event with another name
  // fails the test on the way.
  std::vector<json::Doc> progress_events() const {
    std::vector<json::Doc> out;
    for (const auto& c : h_.shell.calls_of("event")) {
      EXPECT_EQ(c.name, "update-progress");
      out.push_back(*json::parse_document(c.data));
    }
    return out;
  }
  // The running launcher as it was: same bytes, nothing left beside it, no restart.
  void expect_unchanged(const std::string& why) {
    EXPECT_EQ(read_text(host_.launcher()), kOldLauncher) << why;
    // Comparing the full listing, not just the launcher, also catches a staging folder left behind
    // by a refused update.
    EXPECT_EQ(names_in(host_.bin()), std::vector<std::string>{"varnholt-launcher"}) << why;
    EXPECT_TRUE(h_.shell.calls_of("restart").empty()) << why;
  }

  // Declaration order matters: the key is made inside the host's folder, so the host must exist
  // first, and it is destroyed last.
  updater_test::ReleaseHost host_;
  updater_test::SigningKey key_;
  CommandHarness h_;
};

}  // namespace

TEST_F(InstallUpdate, ReplacesTheExecutableReportsProgressAndRestarts) {
  const std::string next = random_text(300'000);  // several pieces
  auto release = host_.publish_launcher(key_, "1.0.17", next);

  auto r = install();
  ASSERT_TRUE(r) << r.error();
  // Success is a special result that the page never receives, because the launcher restarts
  // instead of answering.
  EXPECT_TRUE(commands::is_no_answer(r)) << "no answer reaches the page: " << *r;

  EXPECT_EQ(read_text(host_.launcher()), next);
  struct stat st {};
  ASSERT_EQ(::stat(host_.launcher().c_str(), &st), 0);
  // The mode is checked as well as the bytes, since a launcher replaced without its execute bits
  // could not be restarted.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(names_in(host_.bin()), std::vector<std::string>{"varnholt-launcher"}) << "the private folder is gone";

  // One event per piece, rising, the last at 100; then the restart and nothing after it.
  auto events = progress_events();
  ASSERT_GT(events.size(), 2u);
  // Starting from 0 with a strict comparison also rules out a first event that reports no bytes.
  std::uint64_t last = 0;
  for (const auto& e : events) {
    EXPECT_GT(e["downloaded"].get<std::uint64_t>(), last);
    last = e["downloaded"].get<std::uint64_t>();
    EXPECT_EQ(e["total"].get<std::uint64_t>(), release.bundle.size());
  }
  EXPECT_EQ(h_.shell.calls_of("event").back().data,
            fmt::format(R"({{"downloaded":{0},"total":{0},"percent":100}})", release.bundle.size()));
  auto calls = h_.shell.calls();
  ASSERT_FALSE(calls.empty());
  // The restart must be the last call of any kind: an event sent after it would go to a page that
  // is being replaced.
  EXPECT_EQ(calls.back().kind, "restart");
  EXPECT_EQ(h_.shell.calls_of("restart").size(), 1u);
  EXPECT_EQ(host_.bundle_requests(release), 1u);
}

// Without a length there is nothing to divide by, so `total` is null and `percent` stays 0 to the
// end, while `downloaded` still counts up to the real size.
TEST_F(InstallUpdate, WithoutAnAnnouncedLengthThePercentStaysZero) {
  auto release = host_.publish_launcher(key_, "1.0.17", kNewLauncher, {.no_length = true});
  auto r = install();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_text(host_.launcher()), kNewLauncher);
  for (const auto& e : progress_events()) {
    EXPECT_TRUE(e["total"].is_null());
    EXPECT_EQ(e["percent"], 0);
  }
  EXPECT_EQ(progress_events().back()["downloaded"].get<std::uint64_t>(), release.bundle.size());
}

TEST_F(InstallUpdate, EveryRefusalLeavesTheLauncherAsItWas) {
  // A second key pair under another name, so its signatures are well formed but do not belong to
  // the configured public key.
  auto other = updater_test::make_key(host_.dir_.path(), "other");
  const auto& dir = host_.dir_.path();
  // `publish` is a function because every case replaces what the host serves; it may only run when
  // its turn comes. `bundle_requests` tells where the refusal happens: 0 means the manifest was
  // enough to refuse, 1 means the bundle was requested first.
  struct Case {
    const char* what;
    std::function<updater_test::MadeRelease()> publish;
    std::string answer;     // the whole answer, or its start when `prefix`
    bool prefix = false;
    std::size_t bundle_requests = 1;
  };
  const Case cases[] = {
      {"nothing newer", [&] { return host_.publish_launcher(key_, "1.0.16", kOldLauncher); },
       "У вас уже установлена актуальная версия", false, 0},
      {"no manifest",
       [&] {
         host_.fake.on(kManifestPath, [](const FakeRequest&) { return testing_support::status_reply(404); });
         // An empty release has no bundle name, which makes the loop skip the request count for
         // this case.
         return updater_test::MadeRelease{};
       },
       "Не удалось проверить обновление: Could not fetch a valid release JSON from the remote", false, 0},
      {"no bundle for this system",
       [&] {
         // The release itself is valid and newer but built for macOS only, so the lookup of the
         // Linux platform is what fails.
         auto r = updater_test::make_release(dir, key_, "1.0.17", updater_test::make_app(dir / "mac", "1.0.17"),
                                             host_.fake.url("/files/"), "darwin-x86_64");
         host_.publish_manifest(r.manifest);
         return r;
       },
       "Не удалось проверить обновление: The release has no bundle for platform `linux-x86_64`", false, 0},
      {"a tampered bundle",
       [&] {
         auto r = host_.publish_launcher(key_, "1.0.17", kNewLauncher);
         std::string bad = r.bundle;
         // Flips one bit in the middle and keeps the length, so the download completes and only
         // the signature check can notice the change.
         bad[bad.size() / 2] ^= 0x20;
         host_.serve_bundle(r, bad);
         return r;
       },
       "Не удалось установить обновление: the update bundle does not match its signature"},
      {"signed by another key", [&] { return host_.publish_launcher(other, "1.0.17", kNewLauncher); },
       "Не удалось установить обновление: the update is signed by another key", true},
      {"a truncated download",
       [&] {
         auto r = host_.publish_launcher(key_, "1.0.17", random_text(200'000));
         // The connection drops after half of the bytes, so the refusal is a read error and comes
         // before any signature check.
         host_.serve_bundle(r, r.bundle, {.drop_after = r.bundle.size() / 2});
         return r;
       },
       "Не удалось установить обновление: Ошибка чтения ", true},
      {"a bundle that is not there",
       [&] {
         auto r = host_.publish_launcher(key_, "1.0.17", kNewLauncher);
         host_.fake.on("/files/" + r.bundle_name, [](const FakeRequest&) { return testing_support::status_reply(404); });
         return r;
       },
       "Не удалось установить обновление: `Download request failed with status: 404 Not Found`"},
      {"a signed bundle of two files",
       [&] {
         // From here on the bundles carry a valid signature by the right key. Their refusals
         // therefore come from the checks on the archive's content, which a good signature does
         // not replace.
         return host_.publish_bundle(key_, "1.0.17",
                                     updater_test::tar_of(dir, {{"varnholt-launcher", kNewLauncher}, {"extra", "x"}}));
       },
       "Не удалось установить обновление: the update bundle must hold one file `varnholt-launcher`"},
      {"a signed bundle of another file",
       [&] { return host_.publish_bundle(key_, "1.0.17", updater_test::tar_of(dir, {{"launcher", kNewLauncher}})); },
       "Не удалось установить обновление: the update bundle must hold one file `varnholt-launcher`"},
      {"a signed bundle whose executable is a link out",
       [&] {
         return host_.publish_bundle(key_, "1.0.17",
                                     updater_test::tar_of(dir, {{"varnholt-launcher", "symlink:/bin/sh"}}));
       },
       "Не удалось установить обновление: cannot unpack the update: link varnholt-launcher leads outside the folder"},
      {"a signed bundle that is no archive", [&] { return host_.publish_bundle(key_, "1.0.17", kNewLauncher); },
       "Не удалось установить обновление: cannot unpack the update: ", true},
  };
  for (const auto& c : cases) {
    // Clears the log so that the bundle count below belongs to this case alone.
    host_.fake.clear_log();
    auto release = c.publish();
    auto r = install();
    ASSERT_FALSE(r) << c.what;
    if (c.prefix) EXPECT_TRUE(r.error().starts_with(c.answer)) << c.what << ": " << r.error();
    else EXPECT_EQ(r.error(), c.answer) << c.what;
    if (!release.bundle_name.empty()) EXPECT_EQ(host_.bundle_requests(release), c.bundle_requests) << c.what;
    // Runs after every case, so each one also starts from the untouched old launcher.
    expect_unchanged(c.what);
  }
}

// Goes through the updater's own functions instead of the command, because the size limit is
// passed as an option of `download_and_install`.
TEST_F(InstallUpdate, BundleSizeIsCapped) {
  // 50,000 random bytes stay well above the limit of 10,000 even after packing.
  auto release = host_.publish_launcher(key_, "1.0.17", random_text(50'000));
  auto updater = updater::create_updater({h_.config.endpoints.update_endpoint, key_.configured, "1.0.16",
                                          platform::TargetOs::Linux, host_.launcher()});
  ASSERT_TRUE(updater) << updater.error();
  auto found = updater::check(*updater);
  // Two layers: the outer result says whether the check worked, the inner one whether it found an
  // update. Both must hold before `**found` below may be evaluated.
  ASSERT_TRUE(found && *found);
  std::uint64_t seen = 0;
  auto r = updater::download_and_install(*updater, **found,
                                         {.max_bundle_bytes = 10'000, .on_piece = [&](auto n, auto) { seen += n; }});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fmt::format("Файл {} больше допустимых 10000 байт", host_.fake.url("/files/" + release.bundle_name)));
  EXPECT_EQ(seen, 0u) << "refused by its announced length before any byte";
  expect_unchanged("over the cap");
}

TEST_F(InstallUpdate, OneInstallationAtATime) {
  // The delay between chunks stretches the first download so that it is still running when the
  // second call comes.
  auto release = host_.publish_launcher(key_, "1.0.17", random_text(300'000),
                                        {.chunk_delay = std::chrono::milliseconds(30)});
  auto first = std::async(std::launch::async, [this] { return install(); });
  // Waiting for a progress event proves that the first installation is already downloading.
  // Without it the second call could win the race and the two would swap roles.
  ASSERT_TRUE(h_.shell.wait_for_event("update-progress", std::chrono::seconds(20)));
  auto second = install();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Не удалось установить обновление: another update is being installed");
  auto r = first.get();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_text(host_.launcher()).size(), 300'000u);
  // One bundle request in total: the second call was turned away before it downloaded anything.
  EXPECT_EQ(host_.bundle_requests(release), 1u);
}

// The macOS branch is ordinary file work, so it runs here too, over a bundle of the test's own.
TEST_F(InstallUpdate, MacOsReplacesTheWholeApplicationBundle) {
  // A folder apart from the fixture's `bin`, so its listing shows just the application bundle and
  // what an update leaves beside it.
  const fs::path apps = host_.dir_ / "Applications";
  const fs::path running = updater_test::make_app(apps, "1.0.16");
  // Exists only in the old version. It would survive an update that copied new files over the old
  // bundle, and so tells merging from replacing.
  testing_support::write_text(running / "Contents/Resources/old-only.txt", "gone after the update");
  // The configured system, not the one the test runs on, selects the platform key, here
  // `darwin-x86_64`, and the way of replacing.
  h_.config.os = platform::TargetOs::MacOs;
  h_.config.executable = running / "Contents/MacOS/varnholt-launcher";

  // A bundle without the executable the restart runs is refused, and the running one stays.
  auto wrong = host_.dir_ / "wrong";
  // Holds an `Info.plist` but nothing under `Contents/MacOS`. Signature and folder name are right,
  // so the missing executable is the one reason to refuse.
  testing_support::write_text(wrong / "Varnholt Launcher.app/Contents/Info.plist", updater_test::info_plist("1.0.17"));
  auto bad = updater_test::make_release(host_.dir_.path(), key_, "1.0.17", wrong / "Varnholt Launcher.app",
                                        host_.fake.url("/files/"), "darwin-x86_64");
  host_.publish_manifest(bad.manifest);
  host_.serve_bundle(bad, bad.bundle);
  auto refused = install();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Не удалось установить обновление: the update bundle must hold one application bundle (….app)");
  EXPECT_EQ(read_text(running / "Contents/MacOS/varnholt-launcher"), kOldLauncher);
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"Varnholt Launcher.app"});

  auto release = updater_test::make_release(host_.dir_.path(), key_, "1.0.17", updater_test::make_app(host_.dir_ / "next", "1.0.17"),
                                            host_.fake.url("/files/"), "darwin-x86_64");
  host_.publish_manifest(release.manifest);
  host_.serve_bundle(release, release.bundle);
  auto r = install();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_text(running / "Contents/MacOS/varnholt-launcher"), kNewLauncher);
  EXPECT_FALSE(fs::exists(running / "Contents/Resources/old-only.txt")) << "the old bundle is replaced whole";
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"Varnholt Launcher.app"});
  // Counts over the whole test, so it also shows that the refused bundle caused no restart.
  EXPECT_EQ(h_.shell.calls_of("restart").size(), 1u);
  EXPECT_EQ(read_text(host_.launcher()), kOldLauncher) << "the Linux file of the fixture is not touched";
}

// An installation killed part-way, as a killed launcher leaves it: the next start removes its private folder, but
// never the folder of an installation that another launcher process runs meanwhile.
TEST(KilledInstall, TheNextStartRemovesItsFolderButNotALiveInstallations) {
  // Uses the real runner as a separate process, because a killed process and its leftovers cannot
  // be played inside the test's own. Version 99.0.0 is there to be newer than whatever version the
  // runner was built with.
  updater_test::ReleaseHost host;
  auto key = updater_test::make_key(host.dir_.path());
  const std::string next = random_text(300'000, "99.0.0");
  // The slow chunks keep the download going long enough for the kill to land in the middle of it.
  auto release = host.publish_launcher(key, "99.0.0", next, {.chunk_delay = std::chrono::milliseconds(20)});
  const testing_support::RunnerOptions options{
      host.dir_ / "config",
      host.dir_ / "data",
      {"--endpoint", "update_endpoint=" + host.fake.url(kManifestPath), "--endpoint", "update_pubkey=" + key.configured,
       "--executable", host.launcher().string()},
      {}};
  testing_support::write_text(host.dir_ / "install.txt", "install_update\n");
  const std::string start = "get_launcher_state\n";
  // Whatever lies beside the launcher counts as a staging folder, so the test does not depend on
  // how such folders are named.
  auto staging_folders = [&] {
    auto names = names_in(host.bin());
    std::erase(names, "varnholt-launcher");
    return names;
  };

  // The runner is killed as soon as its output shows the first progress event, with no extra
  // delay. By then the staging folder exists and the launcher has not been replaced.
  auto out = testing_support::kill_runner(options, host.dir_ / "install.txt", "\"update-progress\"",
                                          std::chrono::microseconds(0));
  ASSERT_NE(out.find("update-progress"), std::string::npos) << out;
  ASSERT_EQ(staging_folders().size(), 1u) << "the killed installation left its folder";
  // A harmless command is enough: the cleanup belongs to the start of the launcher, not to
  // installing.
  EXPECT_EQ(testing_support::run_runner(options, start).exit_code, 0);
  EXPECT_EQ(staging_folders(), std::vector<std::string>{});
  EXPECT_EQ(read_text(host.launcher()), kOldLauncher);

  // Another installation, whose bundle is held back until the start beside it is over.
  std::future<testing_support::RunnerResult> live;
  // Declared after `live` so that it is destroyed first. If an assertion below returns early, the
  // gate opens, the held request finishes and the wait in the destructor of `live` can end; in the
  // other order the test would hang.
  struct Gate {
    std::promise<void> promise;
    // Shared, so that the request handler can hold a copy and any number of requests can wait on
    // it. It is initialised from `promise` and must stay below it.
    std::shared_future<void> opened = promise.get_future().share();
    bool is_open = false;
    void open() {
      // Setting a promise twice throws. The exchange makes `open()` repeatable, which is needed
      // because the test opens the gate itself and the destructor calls it again.
      if (!std::exchange(is_open, true)) promise.set_value();
    }
    ~Gate() { open(); }  // before `live` waits for its runner
  } gate;
  // Replaces the handler set by `publish_launcher`. It blocks before the first byte, so the
  // installation stays between making its folder and receiving data for as long as the gate is
  // shut.
  host.fake.on("/files/" + release.bundle_name,
               [serve = testing_support::serve(release.bundle), opened = gate.opened](const FakeRequest& r) {
                 opened.wait();
                 return serve(r);
               });
  live = std::async(std::launch::async, [&] { return testing_support::run_runner(options, "install_update\n"); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls for the folder, since the other process gives no signal when it has made it. The
  // deadline turns an installation that never gets there into a failed size check below instead of
  // an endless loop.
  while (staging_folders().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto live_folder = staging_folders();
  ASSERT_EQ(live_folder.size(), 1u);
  EXPECT_EQ(testing_support::run_runner(options, start).exit_code, 0);
  // Compares the name and not just the count, so a folder that was removed and made anew would
  // fail too.
  EXPECT_EQ(staging_folders(), live_folder) << "a start took the folder of a running installation";

  gate.open();
  auto installed = live.get();
  EXPECT_EQ(installed.exit_code, 0) << installed.err;
  EXPECT_EQ(installed.answers().size(), 0u) << "a successful installation restarts instead of answering";
  // Compared inside EXPECT_TRUE, so a mismatch prints the message and not 300,000 bytes of
  // padding.
  EXPECT_TRUE(read_text(host.launcher()) == next) << "the new launcher is in place";
  EXPECT_EQ(staging_folders(), std::vector<std::string>{});
}

TEST(InstallTarget, WhatIsReplacedOnEachSystem) {
  using platform::TargetOs;
  // None of these paths is created by the test; the target is worked out from the path's text
  // alone.
  auto linux_target = updater::install_target(TargetOs::Linux, "/home/p/.local/bin/varnholt-launcher");
  ASSERT_TRUE(linux_target);
  EXPECT_EQ(linux_target->replaced, "/home/p/.local/bin/varnholt-launcher");
  EXPECT_EQ(linux_target->folder, "/home/p/.local/bin");
  EXPECT_FALSE(linux_target->is_bundle);

  // The bundle is three levels above the executable: dropping `varnholt-launcher`, `MacOS` and
  // `Contents` leaves the `.app` folder, and its parent is the folder the update works in.
  auto mac = updater::install_target(TargetOs::MacOs, "/Applications/Varnholt Launcher.app/Contents/MacOS/varnholt-launcher");
  ASSERT_TRUE(mac);
  EXPECT_EQ(mac->replaced, "/Applications/Varnholt Launcher.app");
  EXPECT_EQ(mac->folder, "/Applications");
  EXPECT_TRUE(mac->is_bundle);
  // Relative to the bundle, so the same value finds the executable in the bundle that takes the
  // old one's place.
  EXPECT_EQ(mac->relaunch, "Contents/MacOS/varnholt-launcher");

  EXPECT_EQ(updater::install_target(TargetOs::MacOs, "/usr/local/bin/varnholt-launcher").error(),
            "the launcher does not run from an application bundle (/usr/local/bin/varnholt-launcher)");
  EXPECT_EQ(updater::install_target(TargetOs::Linux, "").error(), "the launcher's own executable is not known");
  // A relative path is refused like an empty one, as it would depend on the current folder.
  EXPECT_EQ(updater::install_target(TargetOs::Linux, "varnholt-launcher").error(),
            "the launcher's own executable is not known");
}

// A launcher installed where its user cannot write (a system-wide install): the real runner, as a user without
// rights to the folder (as root, in a user namespace where root's files are out of reach).
TEST(SystemWideInstall, RefusedBeforeAnythingIsDownloaded) {
  updater_test::ReleaseHost host;
  auto key = updater_test::make_key(host.dir_.path());
  // The release is valid and newer, so the missing right to write is the only thing left to
  // refuse.
  auto release = host.publish_launcher(key, "99.0.0", updater_test::launcher_of("99.0.0"));
  ::chmod(host.dir_.path().c_str(), 0755);
  ::chmod(host.bin().c_str(), 0555);

  // `env` sets the two folders for the child alone and leaves the test process's own environment
  // as it is.
  std::vector<std::string> argv{"env",
                                "XDG_CONFIG_HOME=" + (host.dir_ / "config").string(),
                                "XDG_DATA_HOME=" + (host.dir_ / "data").string()};
  // Root ignores permission bits, so mode 0555 would not stop it. In a new user namespace without
  // a mapping the process has no such power over files owned outside. `env` starts `unshare`,
  // which in turn starts the launcher.
  if (::geteuid() == 0) argv.insert(argv.end(), {"unshare", "--user"});
  argv.insert(argv.end(), {LAUNCHER_CMD_BINARY, "--endpoint", "update_endpoint=" + host.fake.url(kManifestPath),
                           "--endpoint", "update_pubkey=" + key.configured, "--executable", host.launcher().string(),
                           "install_update"});
  // The result is kept and the folder made writable again before the first assertion, so that an
  // early return does not leave a read-only folder behind for the cleanup.
  auto r = platform::run_capture(argv, std::chrono::seconds(60));
  ::chmod(host.bin().c_str(), 0755);
  ASSERT_TRUE(r) << r.error();
  if (r->exit_code != 1 && r->err.find("unshare") != std::string::npos) GTEST_SKIP() << "no user namespaces: " << r->err;
  ASSERT_EQ(r->exit_code, 1) << r->out << r->err;

  // The runner answers with one JSON object per line; only the first is parsed.
  auto line = json::parse_document(r->out.substr(0, r->out.find('\n')));
  ASSERT_TRUE(line) << r->out;
  EXPECT_EQ((*line)["command"], "install_update");
  EXPECT_EQ((*line)["error"],
            fmt::format("Не удалось установить обновление: cannot write to {} (Permission denied (os error 13)): a "
                        "launcher installed for all users is updated the way it was installed",
                        host.bin().string()));
  // Together with the next check this fixes the order: the manifest is fetched, then the folder is
  // tried, and the bundle is not requested once that fails.
  EXPECT_EQ(host.fake.count(kManifestPath), 1u);
  EXPECT_EQ(host.bundle_requests(release), 0u) << "nothing is downloaded";
  EXPECT_EQ(read_text(host.launcher()), kOldLauncher);
  EXPECT_EQ(names_in(host.bin()), std::vector<std::string>{"varnholt-launcher"});
}
