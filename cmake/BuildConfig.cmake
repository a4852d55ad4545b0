# Values compiled into the program. Hosts we do not know live under the reserved .example domain;
# a packager sets the real ones at configure time.
set(LAUNCHER_PRODUCT_NAME "Varnholt Launcher" CACHE STRING "Product name")
set(LAUNCHER_APP_VERSION "${PROJECT_VERSION}" CACHE STRING "Package version")
set(LAUNCHER_GAME_SERVER_HOST "brightmoor.varnholt.example" CACHE STRING "Current host of the game server")
set(LAUNCHER_FORMER_GAME_SERVER_HOST "mc.varnholt.example" CACHE STRING "Former host of the game server, migrated at start-up")
set(LAUNCHER_AUTH_CONSOLE_URL "https://console.varnholt.example" CACHE STRING "Web cabinet serving the sign-in page")
set(LAUNCHER_AUTH_API_URL "https://api.varnholt.example" CACHE STRING "Sign-in API serving the token endpoint")
set(LAUNCHER_MOJANG_META_URL "https://piston-meta.mojang.com" CACHE STRING "Mojang version metadata")
set(LAUNCHER_MOJANG_LIBRARIES_URL "https://libraries.minecraft.net" CACHE STRING "Mojang library repository")
set(LAUNCHER_MOJANG_RESOURCES_URL "https://resources.download.minecraft.net" CACHE STRING "Mojang asset object store")
set(LAUNCHER_FORGE_MAVEN_URL "https://maven.minecraftforge.net" CACHE STRING "Forge Maven repository")
set(LAUNCHER_MAVEN_CENTRAL_URL "https://repo1.maven.org/maven2" CACHE STRING "Maven Central")
set(LAUNCHER_JAVA_API_URL "https://api.adoptium.net" CACHE STRING "Java 8 runtime download service")
set(LAUNCHER_UPDATE_ENDPOINT "https://brightmoor.varnholt.example/app/minecraft/latest.json" CACHE STRING "Self-update release manifest")
set(LAUNCHER_UPDATE_PUBKEY "" CACHE STRING "Self-update public key: base64 -w0 of the minisign .pub file; empty: no updates")
set(LAUNCHER_DISCORD_CLIENT_ID "0" CACHE STRING "Discord application id")

# Build folders configured before the manifest moved keep the old default in their cache.
if(LAUNCHER_UPDATE_ENDPOINT STREQUAL "https://brightmoor.varnholt.example/launcher/latest.json")
  set_property(CACHE LAUNCHER_UPDATE_ENDPOINT PROPERTY VALUE "https://brightmoor.varnholt.example/app/minecraft/latest.json")
  set(LAUNCHER_UPDATE_ENDPOINT "https://brightmoor.varnholt.example/app/minecraft/latest.json")
endif()
if(NOT LAUNCHER_UPDATE_ENDPOINT MATCHES "^https://")
  message(FATAL_ERROR "LAUNCHER_UPDATE_ENDPOINT must be an https address")
endif()
if(NOT LAUNCHER_UPDATE_PUBKEY STREQUAL "" AND NOT LAUNCHER_UPDATE_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "LAUNCHER_UPDATE_PUBKEY must be the Base64 of a minisign public-key file (base64 -w0 key.pub)")
endif()

if(LAUNCHER_GAME_SERVER_HOST MATCHES "${LAUNCHER_FORMER_GAME_SERVER_HOST}")
  # Migration compares hosts exactly, but keep the names apart so nobody reintroduces substring matching.
  message(WARNING "The current game-server host contains the former one")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.hpp.in ${CMAKE_BINARY_DIR}/generated/build_config.hpp @ONLY)
