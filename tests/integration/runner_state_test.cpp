// The saved state through the real command table, as a new user would check it with the headless runner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process.hpp"
#include "support/runner.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

// Config and data homes of one test's own, so its runs share no saved state with other tests. dir
// is declared first because the initialiser of options reads it.
struct Folders {
  TempDir dir;
  testing_support::RunnerOptions options{dir / "config", dir / "data", {}, {}};
  std::filesystem::path state_file() const { return dir / "config" / "varnholt-minecraft" / "state.json"; }
};

// A script line whose number does not read ends the script with a word and status 2, not an abort.
TEST(RunnerState, AScriptLineWithABadNumberEndsTheScriptWithAReason) {
  struct Case {
    std::string line, said;
  };
  // The number must be the whole word and in range: "10ms" begins with digits and -1 is a number,
  // yet both are refused. The valid command after the bad line would give an answer if the script
  // went on.
  for (const Case& c : {Case{":sleep soon", "not a number of milliseconds: :sleep soon"},
                        Case{":sleep 10ms", "not a number of milliseconds"},
                        Case{":wait game-exit x", "not a number of seconds: :wait game-exit x"},
                        Case{":wait game-exit -1", "not a number of seconds"}}) {
    Folders f;
    auto r = testing_support::run_runner(f.options, c.line + "\nget_launcher_state\n");
    EXPECT_EQ(r.signal, std::nullopt) << c.line;
    EXPECT_EQ(r.exit_code, 2) << c.line << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_TRUE(r.answers().empty()) << "the script ends at the bad line";
  }
  Folders f;
  EXPECT_EQ(testing_support::run_runner(f.options, ":sleep 1\n:sleep 0.5\nget_launcher_state\n").exit_code, 0);
}

TEST(RunnerState, EmptyConfigAnswersDefaultsAndWritesNothing) {
  Folders f;
  auto r = testing_support::run_runner(f.options, "get_launcher_state\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto answers = r.answers();
  ASSERT_EQ(answers.size(), 1u);
  const auto& v = answers[0]["value"];
  EXPECT_EQ(v["hasTokens"], false);
  EXPECT_EQ(v["appVersion"], "1.0.16");
  EXPECT_EQ(v["settings"]["gameDir"], (f.dir / "data" / "VarnholtMinecraft").string());
  EXPECT_EQ(v["settings"]["ramMb"], 4096);
  EXPECT_EQ(v["settings"]["enabledOptionalMods"], nullptr);
  EXPECT_GT(v["systemRamMb"].get<std::uint64_t>(), 0u);
  EXPECT_TRUE(v.contains("recommendedRamMb"));
  // Collected in order, because lookups by name would miss an extra key or a changed order.
  std::vector<std::string> keys;
  for (const auto& [k, _] : v.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"settings", "hasTokens", "appVersion", "systemRamMb", "recommendedRamMb"}));
  EXPECT_FALSE(std::filesystem::exists(f.dir / "config"));
}

TEST(RunnerState, SavedSettingsMatchAnIndependentPrettyPrinterAndSurviveARestart) {
  Folders f;
  // The odd pieces each have a check below: escaped quotes and non-ASCII letters for the printer,
  // an empty list that must not become null, and an unknown key that must be dropped.
  const std::string settings =
      R"({"gameDir":"/игры/mc \"x\"","ramMb":6144,"mcAuthUrl":"https://h.example","theme":"dark",)"
      R"("autoConnect":true,"enabledOptionalMods":[],"unknown":{"a":1}})";
  auto r = testing_support::run_runner(f.options, "save_settings {\"settings\":" + settings + "}\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(r.answers().size(), 1u);
  EXPECT_EQ(r.answers()[0]["value"]["enabledOptionalMods"], json::Doc::array());
  EXPECT_FALSE(r.answers()[0]["value"].contains("unknown"));

  const std::string text = read_text(f.state_file());
  struct stat st{};
  ASSERT_EQ(::stat(f.state_file().c_str(), &st), 0);
  // The mask leaves the permission bits alone. The file also holds the tokens, so only its owner
  // may read it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Python's json module, told to keep key order and non-ASCII text, prints the same bytes.
  auto py = platform::run_capture(
      {"python3", "-c",
       "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8')); "
       "sys.stdout.write(json.dumps(d, indent=2, ensure_ascii=False))",
       f.state_file().string()});
  ASSERT_TRUE(py) << py.error();
  ASSERT_EQ(py->exit_code, 0) << py->err;
  // Compared as bytes, so indentation, escapes and the absence of a final newline all count; a
  // comparison of parsed values would miss them.
  EXPECT_EQ(text, py->out);

  // The next start reads it back; the empty list and null stay distinct.
  r = testing_support::run_runner(f.options, "get_launcher_state\n");
  const auto answers = r.answers();
  ASSERT_EQ(answers.size(), 1u);
  const auto& s = answers[0]["value"]["settings"];
  EXPECT_EQ(s["gameDir"], "/игры/mc \"x\"");
  EXPECT_EQ(s["enabledOptionalMods"], json::Doc::array());
  EXPECT_EQ(s["javaOverride"], nullptr);
}

TEST(RunnerState, BrokenFilesGiveDefaultsStayByteIdenticalAndAreKeptAside) {
  // ramMb is 1 here while the default is 4096, so the answer tells whether the value came from the
  // file.
  const std::string good_settings =
      R"({"gameDir":"/g","ramMb":1,"mcAuthUrl":"u","theme":"t","autoConnect":false})";
  // In order: a repeated key, a byte order mark, text after the document, a fractional ramMb,
  // settings as an array of 9 and then of 12 entries, a missing gameDir, a null graphicsPreset,
  // and a gameDir that is a number.
  const std::vector<std::string> files = {
      R"({"settings":{"gameDir":"/a","gameDir":"/b","ramMb":1,"mcAuthUrl":"u","theme":"t","autoConnect":false},"tokens":{}})",
      "\xEF\xBB\xBF{\"settings\":" + good_settings + ",\"tokens\":{}}",
      "{\"settings\":" + good_settings + ",\"tokens\":{}} trailing",
      R"({"settings":{"gameDir":"/g","ramMb":4096.5,"mcAuthUrl":"u","theme":"t","autoConnect":false},"tokens":{}})",
      R"({"settings":["/g",1,"u","t",false,true,true,true,"b"],"tokens":{}})",
      R"({"settings":["/g",1,"u","t",false,true,true,true,"b",null,null,1],"tokens":{}})",
      R"({"settings":{"ramMb":1,"mcAuthUrl":"u","theme":"t","autoConnect":false},"tokens":{}})",
      R"({"settings":{"gameDir":"/g","ramMb":1,"mcAuthUrl":"u","theme":"t","autoConnect":false,"graphicsPreset":null},"tokens":{}})",
      R"({"settings":{"gameDir":5,"ramMb":1,"mcAuthUrl":"u","theme":"t","autoConnect":false},"tokens":{"accessToken":"a"}})",
  };
  for (const auto& text : files) {
    Folders f;
    write_text(f.state_file(), text);
    auto r = testing_support::run_runner(f.options, "get_launcher_state\n");
    ASSERT_EQ(r.answers().size(), 1u) << text;
    // The last file carries an access token, which must be ignored together with the settings
    // beside it.
    EXPECT_EQ(r.answers()[0]["value"]["hasTokens"], false) << text;
    EXPECT_EQ(r.answers()[0]["value"]["settings"]["ramMb"], 4096) << text;
    EXPECT_EQ(read_text(f.state_file()), text);
    // Kept aside before the first save can replace it, and said once on standard error.
    const auto kept = f.state_file().string() + ".invalid";
    EXPECT_EQ(read_text(kept), text);
    EXPECT_EQ(r.err, "state.json is not valid; kept as " + kept + "; starting with the default settings\n");
    // This second run starts from the broken file again and then saves over it. The copy kept
    // aside must still hold the broken text afterwards.
    r = testing_support::run_runner(f.options, "save_settings {\"settings\":" + good_settings + "}\n");
    ASSERT_EQ(r.answers().size(), 1u) << text;
    EXPECT_EQ(r.answers()[0]["ok"], true) << text;
    EXPECT_NE(read_text(f.state_file()), text);
    EXPECT_EQ(read_text(kept), text);
  }
}

TEST(RunnerState, FailedSaveKeepsTheNewSettingsInMemory) {
  Folders f;
  // A plain file in the folder's place makes creating the folder fail even for root, whom
  // read-only permissions would not stop.
  write_text(f.dir / "config" / "varnholt-minecraft", "a file where the folder belongs");
  const std::string settings =
      R"({"gameDir":"/g","ramMb":100000,"mcAuthUrl":"https://h","theme":"t","autoConnect":false})";
  // All four commands go to one runner process, since settings that could not be written live only
  // in its memory.
  auto r = testing_support::run_runner(
      f.options, "save_settings {\"settings\":" + settings + "}\nget_launcher_state\n"
                 "save_settings {\"settings\":{\"ramMb\":1}}\nget_launcher_state\n");
  auto a = r.answers();
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0]["ok"], false);
  EXPECT_TRUE(a[0]["error"].get<std::string>().starts_with("Failed to create config dir: "));
  EXPECT_EQ(a[1]["value"]["settings"]["ramMb"], 100000);
  EXPECT_EQ(a[1]["value"]["settings"]["graphicsPreset"], "balanced");
  // A record lacking gameDir is refused and the settings stay as they were.
  EXPECT_EQ(a[2]["ok"], false);
  EXPECT_EQ(a[3]["value"]["settings"]["ramMb"], 100000);
}

TEST(RunnerState, ASaveOverTheFileSizeLimitAnswersItsErrorAndLosesNothing) {
  Folders f;
  const std::string before =
      R"({"settings":{"gameDir":"/g","ramMb":1,"mcAuthUrl":"u","theme":"t","autoConnect":false},"tokens":{"accessToken":"a"}})";
  write_text(f.state_file(), before);
  // Over the limit of one 512-byte block that `ulimit -f 1` sets.
  const std::string settings = R"({"gameDir":"/)" + std::string(2000, 'g') +
                               R"(","ramMb":2048,"mcAuthUrl":"https://h","theme":"t","autoConnect":false})";
  // The shell that starts the runner sets the limit and the runner inherits it. The 2000 letters
  // of gameDir alone take the record past 512 bytes.
  f.options.shell_prefix = "ulimit -f 1 && ";
  auto r =
      testing_support::run_runner(f.options, "save_settings {\"settings\":" + settings + "}\nget_launcher_state\n");
  // Writing past the limit raises SIGXFSZ, which ends a process by default. No signal here,
  // together with error 27 below, shows that the write came back as an ordinary error.
  EXPECT_EQ(r.signal, std::nullopt);
  EXPECT_EQ(r.exit_code, 1) << r.err;  // a command failed; the runner lived to say so
  auto answers = r.answers();
  ASSERT_EQ(answers.size(), 2u) << r.err;
  EXPECT_EQ(answers[0]["error"], "Failed to save state: File too large (os error 27)");
  EXPECT_EQ(answers[1]["value"]["settings"]["ramMb"], 2048);
  EXPECT_EQ(read_text(f.state_file()), before);
  // state.json must be the only entry left in the folder, so a partly written temporary would be
  // noticed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.state_file().parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(RunnerState, ReadOnlyStateStillStartsOnTheCurrentHost) {
  // Changing to another user takes privilege, and root itself would not be held back by the
  // permission bits this test relies on.
  if (::geteuid() != 0 || !platform::find_on_path("setpriv")) GTEST_SKIP() << "needs root to act as another user";
  Folders f;
  const std::string text =
      R"({"settings":{"gameDir":"/g","ramMb":1,"mcAuthUrl":"https://mc.varnholt.example/x","theme":"t","autoConnect":false},"tokens":{}})";
  write_text(f.state_file(), text);
  // Readable by everybody, writable by nobody but root.
  for (auto p : {f.dir.path(), f.dir / "config", f.dir / "config" / "varnholt-minecraft"})
    std::filesystem::permissions(p, std::filesystem::perms(0755));
  // With the folders at 0755 and the file at 0444, user 65534 can read the state but can neither
  // write it nor put a new file in its place.
  std::filesystem::permissions(f.state_file(), std::filesystem::perms(0444));
  f.options.flags = {"--endpoint", "former_game_server_host=mc.varnholt.example", "--endpoint",
                     "game_server_host=brightmoor.varnholt.example"};
  auto opts = f.options;
  // Run the runner itself as an unprivileged user.
  testing_support::TempDir scratch;
  // The shell opens this file after the change of user, so the file and its folder must be
  // readable by others.
  write_text(scratch / "in", "get_launcher_state\n");
  std::filesystem::permissions(scratch.path(), std::filesystem::perms(0755));
  std::filesystem::permissions(scratch / "in", std::filesystem::perms(0644));
  // sh takes the first word after its script as $0, here the input file, and the rest as $@, here
  // the runner and the flags appended below. The runner is therefore executed with a final "-" and
  // the input file as its standard input.
  std::vector<std::string> argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   "env", "XDG_CONFIG_HOME=" + opts.config_home.string(),
                                   "XDG_DATA_HOME=" + opts.data_home.string(), "HOME=/nonexistent",
                                   "sh", "-c", "exec \"$@\" - < \"$0\"", (scratch / "in").string(), LAUNCHER_CMD_BINARY};
  argv.insert(argv.end(), opts.flags.begin(), opts.flags.end());
  auto out = platform::run_capture(argv);
  ASSERT_TRUE(out) << out.error();
  ASSERT_EQ(out->exit_code, 0) << out->err;
  auto line = json::parse_document(out->out.substr(0, out->out.find('\n')));
  ASSERT_TRUE(line);
  // The former host is exchanged for the current one in the answer, while the scheme and the path
  // /x stay.
  EXPECT_EQ((*line)["value"]["settings"]["mcAuthUrl"], "https://brightmoor.varnholt.example/x");
  EXPECT_EQ(read_text(f.state_file()), text);
}

}  // namespace
