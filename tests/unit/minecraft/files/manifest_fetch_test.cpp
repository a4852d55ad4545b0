/*
 * Runs mc::fetch_manifest against a loopback HTTP fake and checks both the manifest it returns and
 * the exact error texts. Each test registers a reply for the manifest address, then calls the
 * fetch helper with a base address and a ManifestCaller. The caller picks the wording of a failure
 * and which statuses count as an answer worth reading. kGood is the smallest body used here that
 * parses; the tests that need a bad or a big body edit a copy of it.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fakes/http_fake.hpp"
#include "minecraft/files/manifest.hpp"
#include "net/http.hpp"

namespace mc = minecraft;
using testing_support::HttpFake;
using testing_support::json_reply;
using testing_support::status_reply;

namespace {

const std::string kGood = R"({"minecraftVersion":"1.7.10","yggdrasilUrl":"y","filesBaseUrl":"f","serverHost":"h",
  "serverPort":25565,"authlibInjector":{"path":"a.jar","fallbackUrl":"u"},"files":[]})";

// Makes a new client for every call, so no connection is carried from one reply to the next. The
// check is an EXPECT because an ASSERT returns without a value, which does not compile in a
// function that returns one.
std::expected<mc::ModpackManifest, std::string> fetch(const std::string& base, mc::ManifestCaller caller) {
  auto client = net::HttpClient::create();
  EXPECT_TRUE(client);
  return mc::fetch_manifest(*client, base, caller);
}

}  // namespace

TEST(FetchManifest, ReadsFromTheTrimmedAddress) {
  HttpFake fake;
  fake.on("/api/launcher/manifest", [](const auto&) { return json_reply(kGood); });
  for (auto caller : {mc::ManifestCaller::Launch, mc::ManifestCaller::OptionalMods, mc::ManifestCaller::Repair}) {
    // Three slashes are added so that trimming just one of them would still show up in the request
    // target checked below.
    auto m = fetch(fake.base_url() + "///", caller);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->minecraft_version, "1.7.10");
  }
  for (const auto& r : fake.requests()) EXPECT_EQ(r.target, "/api/launcher/manifest");
}

TEST(FetchManifest, EachCallerHasItsOwnTexts) {
  HttpFake fake;
  const std::string url = fake.url("/api/launcher/manifest");
  // Registers the reply anew for the same address, so the test can go from one status to the next
  // on one fake. The handler holds its own copy, since the parameter is gone once this lambda
  // returns.
  auto answer = [&](testing_support::FakeReply reply) {
    fake.on("/api/launcher/manifest", [reply](const auto&) { return reply; });
  };
  using C = mc::ManifestCaller;

  answer(status_reply(404));
  EXPECT_EQ(fetch(fake.base_url(), C::Launch).error(), "Манифест сборки ещё не опубликован на сервере (HTTP 404)");
  EXPECT_EQ(fetch(fake.base_url(), C::OptionalMods).error(), "Ошибка получения списка модов (HTTP 404)");
  EXPECT_EQ(fetch(fake.base_url(), C::Repair).error(),
            "Ошибка манифеста сборки: HTTP status client error (404 Not Found) for url (" + url + ")");

  answer(status_reply(503));
  EXPECT_EQ(fetch(fake.base_url(), C::Repair).error(),
            "Ошибка манифеста сборки: HTTP status server error (503 Service Unavailable) for url (" + url + ")");

  // A body that breaks a rule (a port written with a fraction).
  std::string bad = kGood;
  bad.replace(bad.find("25565"), 5, "25565.0");
  answer(json_reply(bad));
  EXPECT_EQ(fetch(fake.base_url(), C::Launch).error(), "Ошибка разбора манифеста сборки: error decoding response body");
  EXPECT_EQ(fetch(fake.base_url(), C::OptionalMods).error(), "Ошибка разбора манифеста: error decoding response body");
  EXPECT_EQ(fetch(fake.base_url(), C::Repair).error(), "Некорректный JSON манифеста: error decoding response body");

  // The repair reads any answer outside 400-599; the others refuse every status outside 200-299.
  answer(status_reply(304));
  EXPECT_EQ(fetch(fake.base_url(), C::Repair).error(), "Некорректный JSON манифеста: error decoding response body");
  EXPECT_EQ(fetch(fake.base_url(), C::Launch).error(), "Манифест сборки ещё не опубликован на сервере (HTTP 304)");
}

TEST(FetchManifest, UnreachableService) {
  using C = mc::ManifestCaller;
  // Only the start of each text is compared, because what follows describes the connection failure
  // and is not fixed here.
  const std::string dead = "http://127.0.0.1:9";
  EXPECT_TRUE(fetch(dead, C::Launch).error().starts_with("Не удалось получить манифест сборки: "));
  EXPECT_TRUE(fetch(dead, C::OptionalMods).error().starts_with("Не удалось получить список модов: "));
  EXPECT_TRUE(fetch(dead, C::Repair).error().starts_with("Не удалось загрузить манифест сборки: "));
}

TEST(FetchManifest, TheFullPackFitsAndAHugeOrEndlessAnswerIsRefused) {
  // The pack's 1,333 files, each entry written long and pretty-printed: about 0.45 MiB, far inside the cap.
  std::string files;
  for (int i = 0; i < 1333; ++i) {
    const std::string path = fmt::format("config/some-mod-with-a-long-name/sub-folder/settings-file-{:04}.cfg", i);
    // Doubled braces come out of fmt as single ones. The first placeholder is the separator: empty
    // for entry 0, a comma for the rest, so the list has no trailing comma.
    files += fmt::format(R"({}
    {{
      "path": "{}",
      "urlPath": "files/modpack/brightmoor-1/{}",
      "sha256": "{}",
      "category": "config",
      "optionalModId": null
    }})",
                         i == 0 ? "" : ",", path, path, std::string(64, 'a'));
  }
  std::string big = kGood;
  // The 10 characters replaced are the whole of "files":[] with its closing bracket, which is why
  // the new text has to bring its own.
  big.replace(big.find(R"("files":[])"), 10, R"("files":[)" + files + "\n  ]");
  HttpFake fake;
  // The handler refers to big instead of copying it. That works because big is declared before
  // fake and so outlives it.
  fake.on("/api/launcher/manifest", [&](const auto&) { return json_reply(big); });
  auto m = fetch(fake.base_url(), mc::ManifestCaller::Launch);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->files.size(), 1333u);

  using C = mc::ManifestCaller;
  // Both replies have to end at the same size limit, with only the caller's prefix differing.
  // Without a limit the endless one would give fetch no end to reach.
  for (const auto& huge : {testing_support::gzip_bomb(), testing_support::endless_reply()}) {
    fake.on("/api/launcher/manifest", [huge](const auto&) { return huge; });
    EXPECT_EQ(fetch(fake.base_url(), C::Launch).error(),
              "Не удалось получить манифест сборки: the answer is larger than 8 MiB");
    EXPECT_EQ(fetch(fake.base_url(), C::OptionalMods).error(),
              "Не удалось получить список модов: the answer is larger than 8 MiB");
    EXPECT_EQ(fetch(fake.base_url(), C::Repair).error(),
              "Не удалось загрузить манифест сборки: the answer is larger than 8 MiB");
  }
}
