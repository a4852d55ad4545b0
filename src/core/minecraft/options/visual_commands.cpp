#include <optional>

#include "app/command_bodies.hpp"
#include "commands/runtime.hpp"
#include "minecraft/files/manifest.hpp"
#include "minecraft/options/option_files.hpp"
#include "minecraft/files/optional_mods.hpp"
#include "minecraft/options/packs.hpp"
#include "minecraft/options/presets.hpp"
#include "net/http.hpp"
#include "platform/memory.hpp"

namespace commands {

namespace fs = std::filesystem;
using ModList = std::optional<std::vector<std::string>>;

namespace {

// The modpack manifest, fetched at most once per command and only when something needs it.
class ManifestOnce {
 public:
  explicit ManifestOnce(std::string mc_auth_url) : url_(std::move(mc_auth_url)) {}

  const minecraft::ModpackManifest* get(net::HttpClient* client = nullptr) {
    if (tried_) return manifest_ ? &*manifest_ : nullptr;
    tried_ = true;
    std::optional<net::HttpClient> own;
    if (!client) {
      auto made = net::HttpClient::create();
      if (!made) return nullptr;
      own.emplace(std::move(*made));
      client = &*own;
    }
    auto m = minecraft::fetch_manifest(*client, url_, minecraft::ManifestCaller::OptionalMods);
    if (m) manifest_ = std::move(*m);
    return manifest_ ? &*manifest_ : nullptr;
  }

 private:
  std::string url_;
  bool tried_ = false;
  std::optional<minecraft::ModpackManifest> manifest_;
};

// The manifest's default optional mods; an empty list when it cannot be had (the error is dropped).
std::vector<std::string> default_mods(ManifestOnce& manifest) {
  auto m = manifest.get();
  return m ? minecraft::selected_optional_mods(*m, std::nullopt) : std::vector<std::string>{};
}

// A preset's change of the mod list. Without shaders a list only gets the OptiFine adjustment (none stays none);
// the shader preset starts from the defaults when there is no list, and picks its shader pack.
ModList preset_mods(const ModList& list, bool shaders, const std::vector<std::string>& defaults,
                    std::optional<std::string>* pack = nullptr) {
  if (!shaders) return list ? ModList(minecraft::optifine_adjustment(*list)) : std::nullopt;
  auto ids = minecraft::optifine_adjustment(list ? *list : defaults);
  auto chosen = minecraft::choose_shader_pack(ids);
  if (pack) *pack = chosen;
  return ids;
}

// The mod list to store: the command worked from `start` and computed `computed`. When the player changed the
// list meanwhile, the same change is made to the player's list instead, so neither change is lost.
template <class F>
ModList merge_mods(const ModList& live, const ModList& start, const ModList& computed, bool defaults_fetched,
                   const std::vector<std::string>& defaults, F&& change) {
  if (live == start) return computed;
  if (live) return change(*live);
  if (defaults_fetched) return change(defaults);
  return computed;
}

}  // namespace

Result get_visual_packs_state(Context& ctx) {
  auto s = app::settings_copy(ctx);
  if (!s) return fail(s.error());
  auto game_dir = state::game_folder(*s);
  if (!game_dir) return fail(game_dir.error());
  return ok_json(minecraft::visual_packs_state_doc(minecraft::read_visual_packs_state(*game_dir, ctx.config.os)));
}

Result apply_graphics_preset(Context& ctx, const std::string& preset) {
  const std::string stored = minecraft::normalise_preset_name(preset);
  const bool shaders = stored == "shaders";
  auto start = app::settings_copy(ctx);
  if (!start) return fail(start.error());
  // The folder in the launch's own spelling, so both take one option-file lock.
  auto folder = state::game_folder(*start);
  if (!folder) return fail(folder.error());
  const fs::path game_dir = std::move(*folder);
  const std::uint32_t ram = minecraft::preset_ram_mb(stored, platform::detect_total_memory_mb(ctx.config.os));

  ManifestOnce manifest(start->mc_auth_url);
  std::vector<std::string> defaults;
  bool defaults_fetched = false;
  auto work = run_blocking([&]() -> std::expected<ModList, std::string> {
    if (shaders && !start->enabled_optional_mods) {
      defaults = default_mods(manifest);
      defaults_fetched = true;
    }
    std::optional<std::string> pack;
    ModList mods = preset_mods(start->enabled_optional_mods, shaders, defaults, &pack);
    auto lock = minecraft::lock_option_files(game_dir);
    if (auto r = minecraft::apply_graphics_preset_files(game_dir, stored, pack); !r) return std::unexpected(r.error());
    return mods;
  });
  if (!work) return fail(work.error());
  if (!*work) return fail(work->error());

  auto g = ctx.state.lock();
  if (!g) return fail(g.error());
  // Only this command's keys go into the live settings: whatever the player changed meanwhile stays.
  auto& live = (*g)->settings;
  live.graphics_preset = stored;
  live.ram_mb = ram;
  if (!shaders && !live.enabled_optional_mods) {
    // None stays none: the defaults are the player's choice.
  } else {
    live.enabled_optional_mods =
        merge_mods(live.enabled_optional_mods, start->enabled_optional_mods, **work, defaults_fetched, defaults,
                   [&](const std::vector<std::string>& l) { return preset_mods(l, shaders, {}); });
  }
  if (auto saved = state::save_state(ctx.state.folders(), **g); !saved) return fail(saved.error());
  return state::settings_compact(live);
}

Result apply_visual_pack(Context& ctx, const std::string& kind, const std::string& pack_id) {
  auto start = app::settings_copy(ctx);
  if (!start) return fail(start.error());
  auto folder = state::game_folder(*start);
  if (!folder) return fail(folder.error());
  const fs::path game_dir = std::move(*folder);
  const bool shader_on = kind == "shaderpack" && pack_id != "off";

  ManifestOnce manifest(start->mc_auth_url);
  std::vector<std::string> defaults;
  bool defaults_fetched = false;
  struct Done {
    ModList mods;
    minecraft::VisualPacksState packs;
  };
  auto work = run_blocking([&]() -> std::expected<Done, std::string> {
    if (auto file = minecraft::pack_file(kind, pack_id)) {
      // The manifest's digest is checked when it lists the pack.
      auto digest = [&](net::HttpClient& client, std::string_view f) -> std::optional<std::string> {
        auto m = manifest.get(&client);
        if (!m) return std::nullopt;
        for (const auto& entry : m->files)
          if (entry.path == f) return entry.sha256;
        return std::nullopt;
      };
      if (auto r = minecraft::ensure_visual_pack_file(start->mc_auth_url, game_dir, *file, digest); !r)
        return std::unexpected(r.error());
    }
    Done done{start->enabled_optional_mods, {}};
    if (shader_on) {
      if (!start->enabled_optional_mods) {
        defaults = default_mods(manifest);
        defaults_fetched = true;
      }
      done.mods = minecraft::optifine_adjustment(start->enabled_optional_mods ? *start->enabled_optional_mods : defaults);
    }
    {
      auto lock = minecraft::lock_option_files(game_dir);
      if (auto r = minecraft::apply_visual_pack_files(game_dir, kind, pack_id); !r) return std::unexpected(r.error());
    }
    done.packs = minecraft::read_visual_packs_state(game_dir, ctx.config.os);
    return done;
  });
  if (!work) return fail(work.error());
  if (!*work) return fail(work->error());

  auto g = ctx.state.lock();
  if (!g) return fail(g.error());
  auto& live = (*g)->settings;
  if (shader_on) {
    live.enabled_optional_mods =
        merge_mods(live.enabled_optional_mods, start->enabled_optional_mods, (*work)->mods, defaults_fetched, defaults,
                   [](const std::vector<std::string>& l) { return ModList(minecraft::optifine_adjustment(l)); });
  }
  if (auto saved = state::save_state(ctx.state.folders(), **g); !saved) return fail(saved.error());
  json::Doc answer = json::Doc::object();
  answer["packs"] = minecraft::visual_packs_state_doc((*work)->packs);
  answer["settings"] = state::settings_doc(live);
  return ok_json(answer);
}

}  // namespace commands
