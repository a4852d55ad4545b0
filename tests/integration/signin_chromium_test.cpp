// The whole browser sign-in with a real browser: the opener hands the authorization address to headless
// Chromium, which follows the fake console's redirect back to the launcher's loopback listener.
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "app/backend.hpp"
#include "auth/pkce.hpp"
#include "fakes/auth_fake.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"
#include "tools/recording_shell.hpp"

using namespace std::chrono_literals;

namespace {

// A sign-in is run from the login command to the saved tokens, with a backend inside the test
// process, a fake auth server and a real browser. The backend asks its shell to open the
// authorization address; the shell starts Chromium on it in the background, and the browser's
// visit lets the login finish. The test then compares three views of that one exchange: the page
// the browser printed, the requests the fake recorded and the state file. Where Chromium is not
// installed, the test is skipped.
constexpr const char* kChromium = "/usr/bin/chromium";

// Records each call as its base does, and also opens the address in Chromium.
class ChromiumShell : public tools::RecordingShell {
 public:
  explicit ChromiumShell(std::filesystem::path profile) : profile_(std::move(profile)) {}
  // Kept as a member because the destructor of a future from std::async waits for its task: a
  // local one would hold open() until the browser ended.
  std::future<std::expected<platform::ProcessOutput, std::string>> browser;

  std::expected<void, std::string> open(std::string_view url) override {
    auto r = RecordingShell::open(url);
    std::vector<std::string> argv = {kChromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile_.string()};
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    // Prints the final page to standard output, where the test later finds it in browser->out.
    argv.push_back("--dump-dom");
    argv.push_back(std::string(url));
    // The opener must not wait for the browser: the launcher answers it only after open() returns.
    browser = std::async(std::launch::async, [argv] { return platform::run_capture(argv, 90s); });
    return r;
  }

 private:
  std::filesystem::path profile_;
};

// Turns the callback interface into a blocking call: the callback fills the promise and this
// thread waits on its future. The 120 s wait outlasts the 90 s given to the browser, so a stuck
// browser gives up first.
app::Answer invoke(app::Backend& backend, std::string_view command) {
  std::promise<app::Answer> answered;
  auto done = answered.get_future();
  backend.invoke(command, "{}", [&](app::Answer a) { answered.set_value(std::move(a)); });
  if (done.wait_for(120s) != std::future_status::ready) return {false, "no answer"};
  return done.get();
}

TEST(SigninChromium, SignsInThroughARealBrowser) {
  if (!std::filesystem::exists(kChromium)) GTEST_SKIP() << "no " << kChromium;
  testing_support::TempDir dir;
  testing_support::AuthFake fake;
  // Set before the login, whose answer is this session; the nickname and port are checked below.
  fake.set_session_record(R"({"allowed":true,"nickname":"Steve","uuid":"u-1","serverHost":"127.0.0.1","serverPort":25565})");
  ChromiumShell shell(dir / "chromium-profile");

  app::Config config;
  config.folders = {dir / "config", dir / "data"};
  config.endpoints.auth_console_url = fake.console_url();
  config.endpoints.auth_api_url = fake.api_url();
  config.app_version = "test";
  state::PersistedState initial;
  initial.settings.mc_auth_url = fake.launcher_url();
  // Not a default left alone: the page shown in the browser must carry this theme.
  initial.settings.theme = "dark";
  // Declared after shell, which it uses, and so destroyed before it.
  app::Backend backend(shell, config, initial);

  auto answer = invoke(backend, "login_varnholt");
  ASSERT_TRUE(answer.ok) << answer.text;
  auto session = json::Value::parse(answer.text);
  EXPECT_EQ(session["allowed"], true);
  EXPECT_EQ(session["nickname"], "Steve");
  EXPECT_EQ(session["serverPort"], 25565);

  // The page the browser ended on.
  ASSERT_TRUE(shell.browser.valid());
  // Waits for Chromium to exit; the result can be taken only once.
  auto browser = shell.browser.get();
  ASSERT_TRUE(browser) << browser.error();
  const std::string& dom = browser->out;
  EXPECT_NE(dom.find("Успешный вход"), std::string::npos) << dom.substr(0, 400) << browser->err.substr(0, 400);
  EXPECT_NE(dom.find("Вы подключили учётную запись. Можно вернуться в лаунчер"), std::string::npos);
  EXPECT_NE(dom.find("data-theme=\"dark\""), std::string::npos);

  // PKCE: the verifier that reached the token endpoint hashes to the challenge the browser carried.
  std::string challenge;
  // If the parameter is missing, challenge stays empty and the hash comparison fails.
  for (const auto& [k, v] : fake.authorization_query())
    if (k == "code_challenge") challenge = v;
  auto requests = fake.token_requests();
  // Exactly one exchange, so requests[0] is the one that carried the verifier.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(auth::s256_challenge(requests[0]["code_verifier"].get<std::string>()), challenge);
  EXPECT_TRUE(fake.pkce_verified());

  // The three tokens, in state.json only, readable by the player alone.
  auto file = dir / "config" / "varnholt-minecraft" / "state.json";
  auto saved = json::Value::parse(testing_support::read_text(file))["tokens"];
  EXPECT_EQ(saved["accessToken"], fake.current_access());
  EXPECT_EQ(saved["refreshToken"], fake.current_refresh());
  EXPECT_TRUE(saved["accessExpiresAt"].is_number_integer());
  // An exact match on 0600: an extra bit for group or others fails, and so does a missing one.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The shell sees addresses and other outgoing data, none of which may contain the access token.
  for (const auto& call : shell.calls()) EXPECT_EQ(call.data.find(fake.current_access()), std::string::npos);

  auto state = invoke(backend, "get_launcher_state");
  ASSERT_TRUE(state.ok) << state.text;
  EXPECT_EQ(json::Value::parse(state.text)["hasTokens"], true);
  auto out = invoke(backend, "logout_varnholt");
  ASSERT_TRUE(out.ok) << out.text;
  // Asked again after the logout, on the same backend, to show that the tokens are gone from its
  // running state.
  EXPECT_EQ(json::Value::parse(invoke(backend, "get_launcher_state").text)["hasTokens"], false);
}

}  // namespace
