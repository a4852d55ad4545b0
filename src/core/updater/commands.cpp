/*
 * Answers the two update commands of the interface. Each builds a fresh updater from the
 * configuration and runs the same check; one reports the result as JSON, the other goes on to
 * download, install and restart. No updater or release is kept between the commands, so an
 * installation does not depend on an earlier check.
 */
#include <fmt/format.h>

#include "app/command_bodies.hpp"
#include "updater/check.hpp"
#include "updater/install.hpp"
#include "updater/progress.hpp"

namespace commands {

namespace {

updater::UpdaterConfig updater_config(const app::Config& c) {
  return {c.endpoints.update_endpoint, c.endpoints.update_pubkey, c.app_version, c.os, c.executable};
}

}  // namespace

Result check_update(Context& ctx) {
  auto u = updater::create_updater(updater_config(ctx.config));
  if (!u) return fail(fmt::format("Не удалось инициализировать проверку обновлений: {}", u.error()));
  auto found = updater::check(*u);
  // A host without a manifest is answered as "nothing available" and not as an error.
  if (!found && found.error().kind != updater::CheckFailure::ReleaseNotFound)
    return fail(fmt::format("Ошибка проверки обновлений: {}", found.error().text));

  // Two layers are tested: the check succeeded, and it found a release. The pointer refers into
  // `found`, which must therefore outlive its uses below.
  const updater::Release* release = found && *found ? &**found : nullptr;
  json::Doc answer = json::Doc::object();
  // All five keys are present in either case. A null in notes or pubDate can also mean that the
  // release has none, so `available` is the one to test.
  answer["available"] = release != nullptr;
  answer["currentVersion"] = updater::to_string(u->current);
  answer["version"] = release ? json::Doc(updater::to_string(release->version)) : json::Doc(nullptr);
  answer["notes"] = release ? json::or_null(release->notes) : json::Doc(nullptr);
  answer["pubDate"] = release && release->pub_date ? json::Doc(updater::format_pub_date(*release->pub_date))
                                                   : json::Doc(nullptr);
  return ok_json(answer);
}

Result install_update(Context& ctx) {
  auto u = updater::create_updater(updater_config(ctx.config));
  if (!u) return fail(fmt::format("Не удалось инициализировать обновление: {}", u.error()));
  // The release is looked up again: an earlier check's answer may be stale.
  auto found = updater::check(*u);
  // Here a missing manifest is a failure too, since there is nothing to install.
  if (!found) return fail(fmt::format("Не удалось проверить обновление: {}", found.error().text));
  if (!*found) return fail("У вас уже установлена актуальная версия");

  updater::ProgressCounter counter;
  updater::InstallOptions options;
  // Called during the download, with references to the local counter and to ctx; both live until
  // download_and_install returns.
  options.on_piece = [&](std::uint64_t piece, std::optional<std::uint64_t> total) {
    ctx.shell.emit("update-progress", updater::progress_json(counter.add(piece, total)));
  };
  auto installed = updater::download_and_install(*u, **found, options);
  if (!installed) return fail(fmt::format("Не удалось установить обновление: {}", installed.error()));
  // Reached only after the new launcher is in place, so the restart picks it up.
  ctx.shell.restart();
  return no_answer();
}

}  // namespace commands
