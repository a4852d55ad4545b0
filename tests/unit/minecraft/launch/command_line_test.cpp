/*
 * Pins the full argument list for starting the game, in exact order. One set of inputs feeds every
 * test, and one expected list holds the matching values, so the two helpers must be changed
 * together. The remaining tests vary a single input and look at the front or the end of the list.
 */
#include <gtest/gtest.h>

#include "minecraft/launch/command_line.hpp"

using namespace minecraft;

namespace {
// auto_connect is not set here; the expected list has no --server and so relies on it being off by
// default.
GameCommandInputs inputs(platform::TargetOs os) {
  GameCommandInputs in;
  in.os = os;
  in.game_dir = "/g";
  in.ram_mb = 4096;
  in.nickname = "Tester";
  in.uuid = "u-1";
  in.access_token = "tok";
  in.auth_url = "https://auth/x";
  in.version = "1.7.10";
  in.natives_dir = "/g/versions/1.7.10/natives";
  in.assets_dir = "/g/assets";
  in.asset_index = "1.7.10";
  in.agent_jar = "/g/authlib-injector.jar";
  in.class_path = "/a.jar:/b.jar";
  in.server_host = "mc.example";
  in.server_port = 25566;
  return in;
}

// JVM options must come before the main class and game options after it, or Java hands them to the
// wrong side. The version gains a "-Forge" suffix, while the asset index stays "1.7.10".
std::vector<std::string> tail_of_jvm_args() {
  return {"-Dsun.java2d.metal=false", "-Dsun.java2d.opengl=false", "-Xms1024M", "-Xmx4096M", "-XX:+UseG1GC",
          "-Dfile.encoding=UTF-8", "-Djava.library.path=/g/versions/1.7.10/natives",
          "-javaagent:/g/authlib-injector.jar=https://auth/x", "-cp", "/a.jar:/b.jar",
          "net.minecraft.launchwrapper.Launch", "--username", "Tester", "--version", "1.7.10-Forge", "--gameDir", "/g",
          "--assetsDir", "/g/assets", "--assetIndex", "1.7.10", "--uuid", "u-1", "--accessToken", "tok",
          "--userType", "mojang", "--userProperties", "{}", "--tweakClass",
          "cpw.mods.fml.common.launcher.FMLTweaker"};
}
}  // namespace

TEST(GameArguments, LinuxHasNoDockArguments) {
  EXPECT_EQ(game_arguments(inputs(platform::TargetOs::Linux)), tail_of_jvm_args());
}

TEST(GameArguments, MacOsStartsWithTheDockArguments) {
  auto expected = tail_of_jvm_args();
  expected.insert(expected.begin(), {"-Xdock:name=Varnholt Brightmoor #1", "-Xdock:icon=/g/tools/game-dock-icon.icns"});
  EXPECT_EQ(game_arguments(inputs(platform::TargetOs::MacOs)), expected);
}

TEST(GameArguments, AutoConnectAddsHostAloneAndPort) {
  auto in = inputs(platform::TargetOs::Linux);
  in.auto_connect = true;
  in.server_port = 25565;
  auto args = game_arguments(in);
  // The port is passed separately even when it is the default 25565.
  std::vector<std::string> tail(args.end() - 4, args.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"--server", "mc.example", "--port", "25565"}));
}

TEST(GameArguments, MemoryLimitIsClamped) {
  struct {
    std::uint32_t ram, limit;
  } cases[] = {{0, 2048}, {1024, 2048}, {2048, 2048}, {4096, 4096}, {16384, 16384}, {20000, 16384}};
  for (auto c : cases) {
    auto in = inputs(platform::TargetOs::Linux);
    in.ram_mb = c.ram;
    auto args = game_arguments(in);
    // Index 3 holds for Linux only, as macOS puts two dock arguments in front. The limit is held
    // between 2048 and 16384, so 1024 becomes 2048 and 20000 becomes 16384.
    EXPECT_EQ(args[3], "-Xmx" + std::to_string(c.limit) + "M") << c.ram;
    EXPECT_EQ(args[2], "-Xms1024M");
  }
}
