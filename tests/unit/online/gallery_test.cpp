// Publishing screenshots, the gallery and its deletions against the online fake.
#include <gtest/gtest.h>

#include "online/upload.hpp"
#include "online_env.hpp"

namespace {

using online_test::Env;
using online_test::tokens;
using testing_support::json_reply;
using testing_support::status_reply;

TEST(ScreenshotUpload, ALinkOnlyOrAGalleryItemThatCanBeDeletedAgain) {
  Env env;
  // The third argument is the caption and the fourth asks for publication. Without publication the
  // reply still carries an imageUrl, but the gallery stays empty.
  auto link = commands::upload_screenshot(env.ctx, "aGk=", "", false);
  ASSERT_TRUE(link) << link.error();
  EXPECT_TRUE(env.value(link)["item"]["imageUrl"].get<std::string>().starts_with(env.fake.launcher_url()));
  EXPECT_EQ(env.fake.gallery()["items"].size(), 0u);

  auto published = commands::upload_screenshot(env.ctx, "aGk=", "Моя база", true);
  ASSERT_TRUE(published) << published.error();
  // Both fields go out even at their empty or false value; the keys are in sorted order, which
  // makes the exact text comparable.
  EXPECT_EQ(env.fake.bodies("/api/launcher/screenshots"),
            (std::vector<std::string>{R"({"caption":"","imageBase64":"aGk=","publishToGallery":false})",
                                      R"({"caption":"Моя база","imageBase64":"aGk=","publishToGallery":true})"}));

  auto gallery = commands::get_gallery(env.ctx);
  ASSERT_TRUE(gallery) << gallery.error();
  auto items = env.value(gallery)["items"];
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["caption"], "Моя база");
  // The gallery is read without a bearer although this player is signed in.
  EXPECT_FALSE(env.fake.launcher().requests_to("/api/gallery").at(0).header("authorization"));

  // The service answers the deletion with an empty 204.
  auto removed = commands::delete_gallery_screenshot(env.ctx, items[0]["id"].get<std::string>());
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, "null");
  EXPECT_EQ(env.fake.gallery()["items"].size(), 0u);

  // items is a parsed copy, so the id outlives the deletion.
  auto again = commands::delete_gallery_screenshot(env.ctx, items[0]["id"].get<std::string>());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Некорректный ответ сервера");  // 404 without a body
}

TEST(ScreenshotUpload, ALargeImageGoesOutWholeWithoutWaitingAndAHugeOneNotAtAll) {
  Env env;
  std::string image(2u << 20, 'A');  // past the size at which libcurl would wait for "100 Continue"
  image.back() = '=';
  ASSERT_TRUE(commands::upload_screenshot(env.ctx, image, "x", false));
  auto sent = env.fake.launcher().requests_to("/api/launcher/screenshots").at(0);
  EXPECT_FALSE(sent.header("expect").has_value());
  EXPECT_EQ(json::Value::parse(sent.body)["imageBase64"], image);

  Env huge_env;
  // One character over the limit, which is measured on the base64 text as passed in and not on the
  // decoded image. The fresh Env keeps the large upload above out of the request list checked at
  // the end.
  std::string huge(online::kMaxUploadImageText + 1, 'A');
  auto r = commands::upload_screenshot(huge_env.ctx, std::move(huge), "", false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Ошибка загрузки скриншота: изображение больше 32 МиБ");
  // The skin upload keeps the same limit with its own wording.
  auto skin = commands::upload_skin(huge_env.ctx, std::string(online::kMaxUploadImageText + 1, 'A'), "slim");
  ASSERT_FALSE(skin);
  EXPECT_EQ(skin.error(), "Ошибка загрузки скина: изображение больше 32 МиБ");
  EXPECT_TRUE(huge_env.fake.launcher().requests().empty());
}

TEST(GalleryIds, EachIsOneSegmentAndDotsAloneAreRefusedUnsent) {
  struct Case {
    const char* id;
    const char* target;  // the request line's path
  };
  // Bytes outside letters, digits and "-._~" are percent-encoded, so an id stays one path segment:
  // unescaped, "a/b?c d" would turn into two segments and a query. Cyrillic is encoded per UTF-8
  // byte, Ё giving %D0%81. Three dots have no special meaning in a path and pass.
  const Case sendable[] = {
      {"a/b?c d", "/api/launcher/screenshots/a%2Fb%3Fc%20d"},
      {"100%#top", "/api/launcher/screenshots/100%25%23top"},
      {"...", "/api/launcher/screenshots/..."},
      {".hidden", "/api/launcher/screenshots/.hidden"},
      {"Ёж-1_~", "/api/launcher/screenshots/%D0%81%D0%B6-1_~"},
  };
  for (const auto& c : sendable) {
    SCOPED_TRACE(c.id);
    Env env;
    // The fake must hold the item, since deleting an unknown id fails.
    env.fake.add_gallery_item({{"id", c.id}});
    auto r = commands::delete_gallery_screenshot(env.ctx, c.id);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(env.fake.launcher().requests().at(0).target, c.target);
  }
  // Percent-encoding does not help here, as dots are not escaped: URL handling removes "." and
  // ".." segments, and an empty id leaves the address of the collection itself.
  for (const char* id : {"", ".", ".."}) {
    SCOPED_TRACE(id);
    // Even an expiring token is not refreshed for it: nothing goes out at all.
    Env env(tokens("a1", "r1", 1));
    auto r = commands::delete_gallery_screenshot(env.ctx, id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Некорректный идентификатор скриншота");
    EXPECT_TRUE(env.fake.launcher().requests().empty());
    EXPECT_TRUE(env.fake.auth().token_requests().empty());
  }
}

TEST(Gallery, AnsweredWhateverTheStatusUnlessItIsNoJson) {
  {
    Env env;
    env.set_base(env.fake.launcher_url() + "///");
    env.fake.script_next("/api/gallery", {json_reply(R"({"items":[],"note":"maintenance"})", 500)});
    auto r = commands::get_gallery(env.ctx);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(env.value(r)["note"], "maintenance");
    EXPECT_EQ(env.fake.launcher().requests().at(0).target, "/api/gallery");
  }
  {
    // The gallery is public: a signed-out player sees it, and a 401 means nothing special.
    Env env(state::StoredTokens{});
    env.fake.script_next("/api/gallery", {json_reply(R"({"error":"x"})", 401)});
    auto r = commands::get_gallery(env.ctx);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(env.value(r)["error"], "x");
  }
  {
    Env env;
    env.fake.script_next("/api/gallery", {status_reply(200, "<html>")});
    auto r = commands::get_gallery(env.ctx);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Ошибка разбора галереи: ")) << r.error();
  }
  {
    Env env;
    env.set_base(testing_support::unreachable_base());
    auto r = commands::get_gallery(env.ctx);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Галерея недоступна: ")) << r.error();
  }
  for (const auto& huge : {testing_support::gzip_bomb(), testing_support::endless_reply()}) {
    Env env;
    env.fake.script_next("/api/gallery", {huge});
    auto r = commands::get_gallery(env.ctx);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Галерея недоступна: the answer is larger than 4 MiB");
  }
}

}  // namespace
