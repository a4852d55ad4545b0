/*
 * Runs ensure_java8 against a local HTTP fake and a temporary game folder, from the override path
 * through checksum, download and unpacking to the search for bin/java. A typical test builds an
 * archive with make_tar, registers it with publish() and then calls run(), which records retry
 * pauses and progress instead of waiting or displaying. Publishing must come before running, since
 * the fake answers from the handlers set at that time. A runtime left in the game folder ends the
 * next run early without network use, so tests that run repeatedly depend on failures leaving none
 * behind. The last test exercises the search alone.
 */
#include "java/runtime.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include <fmt/format.h>

#include "fakes/http_fake.hpp"
#include "json/strict.hpp"
#include "platform/digest.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using testing_support::HttpFake;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;
using platform::TargetOs;

namespace {

const std::string kBinary = "/v3/binary/latest/8/ga/linux/x64/jre/hotspot/normal/eclipse";
// Registered without a query string: the fake matches on the path, while the recorded request
// target keeps the query and is checked separately.
const std::string kAssets = "/v3/assets/latest/8/hotspot";

// A gzip tar made by the independent maker next to this test.
std::string make_tar(const TempDir& dir, const json::Value& layout) {
  // Found relative to this source file, so the source tree and python3 must be present when the
  // tests run.
  auto script = fs::path(__FILE__).parent_path() / "make_tar.py";
  auto out = dir / "made.tar.gz";
  write_text(dir / "entries.json", layout.dump());
  auto r = platform::run_capture({"python3", script.string(), out.string(), (dir / "entries.json").string()});
  EXPECT_TRUE(r && r->exit_code == 0) << (r ? r->err : r.error());
  auto bytes = read_text(out);
  // The archive is handed back as bytes, so both working files can go and the same folder can
  // serve another call.
  fs::remove(out);
  fs::remove(dir / "entries.json");
  return bytes;
}

json::Value good_jre() {
  // Entries without a type are regular files. The java entry is a real shell script so that the
  // unpacked result can be executed, and lib/jli points to ../bin, which stays inside the tree: a
  // legitimate link that unpacking must keep.
  return json::Value::array({
      {{"name", "jdk8u999-b01-jre/"}, {"type", "dir"}, {"mode", "755"}},
      {{"name", "jdk8u999-b01-jre/bin/"}, {"type", "dir"}, {"mode", "755"}},
      // A set-id bit in the archive must not survive.
      {{"name", "jdk8u999-b01-jre/bin/java"}, {"mode", "4755"}, {"data", "#!/bin/sh\necho fake java 1.8.0\n"}},
      {{"name", "jdk8u999-b01-jre/lib/rt.jar"}, {"data", "placeholder"}},
      {{"name", "jdk8u999-b01-jre/lib/jli"}, {"type", "symlink"}, {"link", "../bin"}},
  });
}

std::string assets_json(const std::string& sha) {
  // Doubled braces are literal ones to fmt; the single pair takes the checksum. The link and size
  // do not describe the archive, so a successful run shows that the download goes through the
  // binary address instead.
  return fmt::format(R"([{{"binary":{{"os":"linux","image_type":"jre","package":{{"checksum":"{}",)"
                     R"("link":"https://example.invalid/x.tar.gz","name":"x.tar.gz","size":1}}}},"release_name":"jdk8u999-b01"}}])",
                     sha);
}

class Java8 : public ::testing::Test {
 protected:
  // Serves `archive` at the binary address (through a redirect, as Adoptium does) with `sha` as its checksum.
  void publish(const std::string& archive, std::optional<std::string> sha = std::nullopt) {
    // Without an explicit checksum the archive's real digest is published, so verification passes
    // and a failure must come from another step. The text is captured by value because the handler
    // outlives this call.
    fake_.on(kAssets, [s = sha.value_or(platform::sha256_hex(archive))](const auto&) {
      return testing_support::json_reply(assets_json(s));
    });
    fake_.on(kBinary, [this](const auto&) { return testing_support::redirect_reply(fake_.url("/blob/jre.tar.gz")); });
    fake_.serve_bytes("/blob/jre.tar.gz", archive);
  }

  std::expected<fs::path, std::string> run(std::optional<std::string> override_text = std::nullopt,
                                           TargetOs os = TargetOs::Linux) {
    // The pause function stores the requested milliseconds and returns at once, so retry tests can
    // check the delays without spending them.
    java::JavaSource src{fake_.base_url(), os, [this](std::chrono::milliseconds d) {
                           std::lock_guard l(m_);
                           pauses_.push_back(d.count());
                         }};
    return java::ensure_java8(game_.path(), override_text, src, [this](std::string_view phase, std::uint8_t pct) {
      std::lock_guard l(m_);
      progress_.push_back(fmt::format("{}@{}", phase, pct));
    });
  }

  // Nothing usable and nothing temporary is left in runtime/.
  void expect_no_runtime() {
    // Looks for a usable binary, not for the folder: a jre8 folder without bin/java would be
    // accepted here, as it does not count as provisioned.
    EXPECT_FALSE(java::find_java_binary(game_ / "runtime/jre8"));
    EXPECT_FALSE(fs::exists(game_ / "runtime/jre8-download.part"));
    EXPECT_FALSE(fs::exists(game_ / "runtime/jre8.unpacking"));
  }

  HttpFake fake_;
  TempDir game_;
  TempDir scratch_;
  // Guards the two lists below while the callbacks append; the tests read them after run() has
  // returned.
  std::mutex m_;
  std::vector<long> pauses_;
  std::vector<std::string> progress_;
};

}  // namespace

TEST(Java8Paths, BothSystems) {
  // The system is called mac, not macos, in both addresses: a path segment in the first, the os
  // query parameter in the second.
  EXPECT_EQ(java::java_binary_path(TargetOs::MacOs), "/v3/binary/latest/8/ga/mac/x64/jre/hotspot/normal/eclipse");
  EXPECT_EQ(java::java_binary_path(TargetOs::Linux), kBinary);
  EXPECT_EQ(java::java_assets_path(TargetOs::MacOs),
            "/v3/assets/latest/8/hotspot?architecture=x64&image_type=jre&os=mac&vendor=eclipse");
  EXPECT_EQ(java::java_assets_path(TargetOs::Linux),
            "/v3/assets/latest/8/hotspot?architecture=x64&image_type=jre&os=linux&vendor=eclipse");
}

TEST_F(Java8, OverrideIsUsedWithoutNetwork) {
  write_text(scratch_ / "my java", "x");
  // Whitespace around the override is trimmed, but the space inside the file name must survive.
  auto r = run("  " + (scratch_ / "my java").string() + " \n");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, scratch_ / "my java");
  // A folder is accepted as it is.
  r = run(scratch_.path().string());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, scratch_.path());

  r = run((scratch_ / "nothing").string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Указанный путь к Java не найден: " + (scratch_ / "nothing").string());
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_TRUE(progress_.empty());
}

TEST_F(Java8, ProvisionedRuntimeIsUsedAtOnce) {
  // The folder name under jre8 is arbitrary: the runtime is recognised by finding bin/java, not by
  // a release name.
  write_text(game_ / "runtime/jre8/some-jre/bin/java", "x");
  // A missing override and one of blanks mean the same: use the provisioned runtime.
  for (std::optional<std::string> blank : {std::optional<std::string>{}, std::optional<std::string>{"   "}}) {
    auto r = run(blank);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, game_ / "runtime/jre8/some-jre/bin/java");
  }
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_TRUE(progress_.empty());
}

TEST_F(Java8, DownloadsVerifiesAndUnpacks) {
  // A jre8 folder without java must not pass for a runtime. The file also shows later that the old
  // folder is replaced, not merged with the new files.
  write_text(game_ / "runtime/jre8/old-leftover.txt", "no java here");
  publish(make_tar(scratch_, good_jre()));
  auto r = run();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, game_ / "runtime/jre8/jdk8u999-b01-jre/bin/java");
  struct stat st {};
  ASSERT_EQ(::stat(r->c_str(), &st), 0);
  // The mask includes the set-id and sticky bits, so 4755 from the archive has to arrive as
  // exactly 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "set-id bit kept or execute bit lost";
  EXPECT_FALSE(fs::exists(game_ / "runtime/jre8/old-leftover.txt"));
  EXPECT_TRUE(fs::is_symlink(game_ / "runtime/jre8/jdk8u999-b01-jre/lib/jli"));
  auto out = platform::run_capture({r->string()});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, "fake java 1.8.0\n");
  EXPECT_EQ(progress_, (std::vector<std::string>{"Скачивание портативной Java 8 (Temurin)...@10", "Распаковка Java 8...@22"}));
  EXPECT_FALSE(fs::exists(game_ / "runtime/jre8-download.part"));
  EXPECT_FALSE(fs::exists(game_ / "runtime/jre8.unpacking"));
  ASSERT_EQ(fake_.requests_to(kAssets).size(), 1u);
  EXPECT_EQ(fake_.requests_to(kAssets)[0].target,
            kAssets + "?architecture=x64&image_type=jre&os=linux&vendor=eclipse");

  // Provisioned now: the next call asks nothing.
  fake_.clear_log();
  EXPECT_EQ(run(), r);
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(Java8, MacOsAsksForTheMacPackage) {
  const std::string mac = "/v3/binary/latest/8/ga/mac/x64/jre/hotspot/normal/eclipse";
  auto archive = make_tar(scratch_, json::Value::array({{{"name", "jdk8u999-b01-jre/Contents/Home/bin/java"},
                                                         {"mode", "755"}, {"data", "x"}}}));
  // Captures the archive by reference, which is fine because it lives until the end of this test.
  // The package is served directly at the mac address, without the redirect that publish() sets
  // up.
  fake_.on(kAssets, [&](const auto&) { return testing_support::json_reply(assets_json(platform::sha256_hex(archive))); });
  fake_.serve_bytes(mac, archive);
  auto r = run(std::nullopt, TargetOs::MacOs);
  ASSERT_TRUE(r) << r.error();
  // The mac layout puts bin two folders deeper, under Contents/Home, and the search must still
  // reach it.
  EXPECT_EQ(*r, game_ / "runtime/jre8/jdk8u999-b01-jre/Contents/Home/bin/java");
  EXPECT_NE(fake_.requests_to(kAssets)[0].target.find("os=mac"), std::string::npos);
}

TEST_F(Java8, WrongChecksumLeavesNoRuntime) {
  auto archive = make_tar(scratch_, good_jre());
  // Well formed, 64 hexadecimal digits, so it gets past the format check and fails at the
  // comparison with the downloaded bytes.
  publish(archive, std::string(64, 'a'));
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fmt::format("Контрольная сумма Java 8 не совпадает: ожидалась {}, получена {}",
                                   std::string(64, 'a'), platform::sha256_hex(archive)));
  expect_no_runtime();
  EXPECT_EQ(progress_.size(), 1u) << "unpacking was reported";
}

TEST_F(Java8, ChecksumThatCannotBeHadStopsBeforeDownload) {
  // An empty list, a checksum of the wrong length and a body that does not parse: each must end in
  // the same message prefix.
  for (const auto& body : {std::string("[]"), std::string(R"([{"binary":{"package":{"checksum":"ABC"}}}])"),
                           std::string("not json")}) {
    fake_.on(kAssets, [&](const auto&) { return testing_support::json_reply(body); });
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Не удалось получить контрольную сумму Java 8: ")) << r.error();
  }
  fake_.on(kAssets, [](const auto&) { return testing_support::status_reply(500); });
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не удалось получить контрольную сумму Java 8: HTTP 500");
  // The checksum is fetched first, so none of the four failures may lead to a request for the
  // archive.
  EXPECT_EQ(fake_.count(kBinary), 0u);
  expect_no_runtime();
}

TEST_F(Java8, BadArchivesLeaveNoRuntime) {
  // Adds one bad entry to a complete runtime, so that entry, not a missing java, is what makes the
  // run fail.
  auto jre = [](json::Value extra) {
    auto layout = good_jre();
    layout.push_back(std::move(extra));
    return layout;
  };
  const std::string outside = (scratch_ / "outside.txt").string();
  struct Case {
    std::string name;
    json::Value layout;
  };
  const std::vector<Case> cases = {
      {"parent entry", jre({{"name", "../../evil.txt"}, {"data", "evil"}})},
      {"parent inside the path", jre({{"name", "jdk/../../evil.txt"}, {"data", "evil"}})},
      {"absolute entry", jre({{"name", outside}, {"data", "evil"}})},
      {"absolute link", jre({{"name", "jdk/out"}, {"type", "symlink"}, {"link", scratch_.path().string()}})},
      {"relative link out", jre({{"name", "jdk/out"}, {"type", "symlink"}, {"link", "../../.."}})},
      {"write through a link", json::Value::array({{{"name", "l"}, {"type", "symlink"}, {"link", "."}},
                                                  {{"name", "l/bin/java"}, {"data", "x"}}})},
      {"links that chain out", [&] {
         // Read as text, each target stays inside: s/.. from jdk is just jdk. On disk s is jdk
         // itself, so a1 is the parent of jdk, a2 the parent of that, and a12 lies twelve levels
         // up, or at the root. Checking the target text alone would accept this chain; the links
         // have to be resolved.
         auto layout = good_jre();
         layout.push_back({{"name", "jdk/s"}, {"type", "symlink"}, {"link", "."}});
         std::string prev = "s";
         for (int i = 1; i <= 12; ++i) {
           std::string name = "a" + std::to_string(i);
           layout.push_back({{"name", "jdk/" + name}, {"type", "symlink"}, {"link", prev + "/.."}});
           prev = name;
         }
         layout.push_back({{"name", "jdk/etc"}, {"type", "symlink"}, {"link", prev + "/etc"}});
         return layout;
       }()},
      {"hard link out", jre({{"name", "jdk/h"}, {"type", "hardlink"}, {"link", "../outside.txt"}})},
      {"fifo", jre({{"name", "jdk/pipe"}, {"type", "fifo"}})},
      {"device", jre({{"name", "jdk/dev"}, {"type", "chr"}})},
  };
  // The game folder is shared by the cases, so one that left a usable runtime would make the next
  // run succeed without unpacking anything.
  for (const auto& c : cases) {
    TempDir tars;
    auto archive = make_tar(tars, c.layout);
    publish(archive);
    auto r = run();
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().starts_with("Ошибка извлечения tar.gz Java 8: ")) << c.name << ": " << r.error();
    expect_no_runtime();
    // From runtime/jre8.unpacking, the name ../../evil.txt resolves to this path; the next check
    // looks one level higher.
    EXPECT_FALSE(fs::exists(game_ / "evil.txt")) << c.name;
    EXPECT_FALSE(fs::exists(game_.path().parent_path() / "evil.txt")) << c.name;
    EXPECT_FALSE(fs::exists(outside)) << c.name;
  }
}

TEST_F(Java8, TruncatedArchiveLeavesNoRuntime) {
  // Bigger than one buffer, so the cut falls inside the file's data.
  std::string big(300000, ' ');
  std::uint32_t x = 12345;
  // A fixed-seed generator yielding characters from '!' to 'z' (33 to 33 + 89). Such data
  // compresses little, whereas 300000 spaces would shrink to almost nothing and half the archive
  // would no longer end inside this file. Unsigned overflow wraps, so the bytes are the same on
  // each run.
  for (auto& c : big) c = static_cast<char>('!' + ((x = x * 1103515245u + 12345u) >> 16) % 90);
  auto layout = good_jre();
  layout.push_back({{"name", "jdk8u999-b01-jre/lib/big.bin"}, {"data", big}});
  auto archive = make_tar(scratch_, layout);
  archive.resize(archive.size() / 2);
  publish(archive);  // the published digest is the cut archive's: only the unpack can notice
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка извлечения tar.gz Java 8: ")) << r.error();
  expect_no_runtime();

  // Not an archive at all.
  publish("plain text, not gzip");
  r = run();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка извлечения tar.gz Java 8: ")) << r.error();
  expect_no_runtime();
}

TEST_F(Java8, ArchiveWithoutJava) {
  // Checksum and unpacking both succeed here; the run fails at the final search, because a file
  // named java outside a bin folder does not count.
  publish(make_tar(scratch_, json::Value::array({{{"name", "jre/lib/rt.jar"}, {"data", "x"}},
                                                 {{"name", "jre/java"}, {"data", "not in bin"}}})));
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не найден исполняемый файл Java 8 после распаковки");
  EXPECT_FALSE(fs::exists(game_ / "runtime/jre8-download.part"));
}

TEST_F(Java8, StatusErrorsAndRetries) {
  // Needed for the checksum answer; the archive itself is not reached, since the binary address is
  // overridden next.
  publish("unused");
  fake_.on(kBinary, [](const auto&) { return testing_support::status_reply(404); });
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Ошибка загрузки Java 8 (HTTP 404)");
  EXPECT_EQ(fake_.count(kBinary), 1u);
  // A 404 is final: one request and no pause.
  EXPECT_TRUE(pauses_.empty());
  expect_no_runtime();

  fake_.clear_log();
  fake_.on(kBinary, [](const auto&) { return testing_support::status_reply(503); });
  r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Ошибка загрузки Java 8 (HTTP 503)");
  EXPECT_EQ(fake_.count(kBinary), 3u);
  // Three attempts with two pauses between them, 1000 then 2000 ms, and none after the last
  // failure.
  EXPECT_EQ(pauses_, (std::vector<long>{1000, 2000}));
  expect_no_runtime();
}

TEST_F(Java8, ShortBodyIsRetriedFromTheStart) {
  auto archive = make_tar(scratch_, good_jre());
  publish(archive);
  // Scripted replies are used in order: the first breaks off after a third of the bytes, the
  // second is complete.
  fake_.script(kBinary, {testing_support::serve(archive, {.drop_after = archive.size() / 3}),
                         testing_support::serve(archive)});
  auto r = run();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(fake_.count(kBinary), 2u);
  // No range header: the retry asks for the whole file instead of resuming, so the partial bytes
  // must be discarded.
  EXPECT_EQ(fake_.requests_to(kBinary)[1].header("range"), std::nullopt);
  EXPECT_EQ(pauses_, (std::vector<long>{1000}));

  // Always short: the last attempt's text, with the bytes written and declared.
  fs::remove_all(game_ / "runtime");
  fake_.clear_log();
  // A single scripted reply is repeated for later requests, so all three attempts stop at 100
  // bytes.
  fake_.script(kBinary, {testing_support::serve(archive, {.drop_after = 100})});
  r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fmt::format("Неполная загрузка Java 8 (100/{} байт)", archive.size()));
  EXPECT_EQ(fake_.count(kBinary), 3u);
  expect_no_runtime();
}

TEST_F(Java8, UnreachableService) {
  // The pause function does nothing, so retries against this address would not slow the test down.
  java::JavaSource src{"http://127.0.0.1:9", TargetOs::Linux, [](auto) {}};
  auto r = java::ensure_java8(game_.path(), std::nullopt, src, {});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось получить контрольную сумму Java 8: ")) << r.error();
}

TEST(FindJavaBinary, SearchRules) {
  TempDir t;
  EXPECT_FALSE(java::find_java_binary(t / "missing"));
  write_text(t / "java", "x");  // not in a folder named bin
  // Here java is a folder and the bin inside it holds another file, so neither name alone is
  // enough for a match.
  write_text(t / "a/java/bin/other", "x");
  EXPECT_FALSE(java::find_java_binary(t.path()));
  // A link to a folder is followed, and a link back to a parent does not loop.
  fs::create_directories(t / "z");
  // Following this link leads back to the top, which contains a again, so a search that did not
  // remember visited folders could descend without end.
  fs::create_directory_symlink(t.path(), t / "a/loop");
  fs::create_directory_symlink(t / "z", t / "a/zlink");
  EXPECT_FALSE(java::find_java_binary(t.path()));
  write_text(t / "z/bin/java", "x");
  // Nothing under a itself matches; the file is reached through zlink, or through loop and then z.
  // Since either route is valid, the checks below look at the last two names and not at the whole
  // path.
  auto found = java::find_java_binary(t / "a");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->filename(), "java");
  EXPECT_EQ(found->parent_path().filename(), "bin");
  // The given folder itself named bin.
  EXPECT_EQ(java::find_java_binary(t / "z/bin"), t / "z/bin/java");
}
