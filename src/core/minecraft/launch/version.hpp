// The launch phases that make sure of Mojang's and Forge's files: the authentication agent, the version record,
// the client jar, the libraries and natives, the class path, and the assets.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "json/strict.hpp"
#include "minecraft/launch/run.hpp"

namespace minecraft {

// The agent jar at the manifest's path: kept when its SHA-256 matches (or, without a digest, when it exists);
// else fetched and checked. Without a digest it is fetched only over https.
std::expected<void, std::string> ensure_agent(LaunchRun& run);

// The version record, client jar, Forge and Mojang libraries, natives, splash jar and (on macOS) the LWJGL swap.
std::expected<void, std::string> prepare_client(LaunchRun& run);

// The asset index and the missing objects. Only the index download can end the launch.
std::expected<void, std::string> sync_assets(LaunchRun& run);

// Unpacks a native jar flat into `folder`: META-INF/ and folders skipped, existing files never overwritten.
std::expected<void, std::string> extract_natives(const std::filesystem::path& jar, const std::filesystem::path& folder);

// The version record read from disk, or none when it is missing or damaged (a damaged one is removed so the
// next read fetches it again).
std::optional<json::Doc> read_stored_json(const std::filesystem::path& file);

// The URL of a Forge-table row's jar.
std::string forge_library_url(const app::Endpoints& e, Repository repo, const std::string& maven_path);

}  // namespace minecraft
