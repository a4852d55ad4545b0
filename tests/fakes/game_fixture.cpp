/*
 * Puts a small fake 1.7.10 game behind one HttpFake: a modpack manifest and its files, version
 * metadata, libraries, assets and Forge jars, generated in memory so that digests come from the
 * very bytes being served. The constructor works from the inside out, because later JSON embeds
 * the hashes and addresses of earlier pieces, and it notes install-side paths in modpack_files and
 * mojang_files along the way. apply and endpoint_flags point the program at the same path
 * prefixes. install_fake_java stands apart: it writes a script that plays the Java process and
 * reports how it was started.
 */
#include "fakes/game_fixture.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <fmt/format.h>

#include <memory>
#include <stdexcept>

#include "json/strict.hpp"
#include "minecraft/files/libraries.hpp"
#include "platform/digest.hpp"
#include "platform/fs.hpp"

namespace testing_support {

namespace {

// Only describes a download; it adds no route. A caller that wants the file to be fetchable must
// serve the same bytes under "/mojang-libs/" plus path, or the sha1 and size will not match.
json::Doc artifact(const std::string& base, const std::string& path, const std::string& bytes) {
  json::Doc a = json::Doc::object();
  a["path"] = path;
  a["sha1"] = platform::sha1_hex(bytes);
  a["size"] = bytes.size();
  a["url"] = base + "/mojang-libs/" + path;
  return a;
}

}  // namespace

// Builds the archive entirely in memory. A name ending in "/" becomes a directory entry and its
// data is ignored; other names become files, in the given order.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip open");
  // zip_close drops the archive's own reference to the source. This extra one keeps the finished
  // buffer alive for reading back, and zip_source_free at the end releases it.
  zip_source_keep(out);
  // Each string sits behind its own pointer because a growing vector moves its elements, and a
  // short string's characters move with it.
  std::vector<std::unique_ptr<std::string>> keep;  // libzip reads the buffers at close time
  for (const auto& [name, data] : entries) {
    if (!name.empty() && name.back() == '/') {
      zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    keep.push_back(std::make_unique<std::string>(data));
    zip_source_t* s = zip_source_buffer(z, keep.back()->data(), keep.back()->size(), 0);
    zip_int64_t idx = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    // A fixed time in place of the current clock, so a file entry's bytes do not depend on when
    // the test runs.
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(idx), 315532800, 0);
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip close");
  // Reads the result back by seeking to the end for the size, rewinding, and copying that many
  // bytes.
  zip_source_open(out);
  zip_source_seek(out, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(out);
  zip_source_seek(out, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(out);
  zip_source_free(out);
  return bytes;
}

GameFixture::GameFixture(HttpFake& f, std::size_t object_count) : asset_objects(object_count), fake(f) {
  const std::string base = fake.base_url();

  // --- Modpack -----------------------------------------------------------------------------------
  agent_jar = make_zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nPremain-Class: fake.Agent\r\n\r\n"}});
  // This route keeps a double slash before "authlib", matching the leading slash of the injector's
  // urlPath. The modpack files below are served with their leading slashes removed.
  fake.serve_bytes("/files//authlib/authlib-injector-1.2.5.jar", agent_jar);
  struct File {
    std::string path, url_path, category, optional_id, bytes;
  };
  // The rows cover a required mod, optional mods, a config file and a shader pack tied to the
  // optifine id. The last three have install paths that leave the game directory: one climbs out,
  // one is absolute, and "mods/../../escape.jar" goes up one level more than it went down.
  std::vector<File> files = {
      {"mods/Baubles-1.7.10-1.0.1.10.jar", "/mods/Baubles-1.7.10-1.0.1.10.jar", "mod", "",
       make_zip({{"baubles.info", "baubles"}})},
      {"mods/OptiFine_1.7.10_HD_U_E7.jar", "mods/OptiFine_1.7.10_HD_U_E7.jar", "optional_mod", "optifine",
       make_zip({{"optifine.txt", "of"}})},
      {"mods/ShadersMod-v2.3.31.jar", "mods/ShadersMod-v2.3.31.jar", "optional_mod", "shaders-mod",
       make_zip({{"shaders.txt", "sm"}})},
      {"mods/journeymap-1.7.10-5.1.4.jar", "mods/journeymap-1.7.10-5.1.4.jar", "optional_mod", "journeymap",
       make_zip({{"jm.txt", "jm"}})},
      // Shipped with the update check already off, so the launch's own switch leaves it byte-identical.
      {"config/forge.cfg", "config/forge.cfg", "config", "", "general {\n    B:disableVersionCheck=true\n}\n"},
      {"shaderpacks/Sildurs Vibrant Shaders Lite.zip", "shaderpacks/Sildurs Vibrant Shaders Lite.zip", "shaderpack",
       "optifine", make_zip({{"shaders/composite.fsh", "void main(){}"}})},
      {"../outside.txt", "bad/outside.txt", "config", "", "outside"},
      {"/tmp/varnholt-abs.txt", "bad/abs.txt", "config", "", "abs"},
      {"mods/../../escape.jar", "bad/escape.jar", "mod", "", "escape"},
  };
  json::Doc jfiles = json::Doc::array();
  for (const auto& file : files) {
    json::Doc e = json::Doc::object();
    e["path"] = file.path;
    e["urlPath"] = file.url_path;
    e["sha256"] = platform::sha256_hex(file.bytes);
    e["category"] = file.category;
    // The key is left out altogether for files that belong to no optional mod, instead of being
    // sent empty.
    if (!file.optional_id.empty()) e["optionalModId"] = file.optional_id;
    jfiles.push_back(e);
    // The manifest keeps the urlPath as written while the route is normalised:
    // "/mods/Baubles-1.7.10-1.0.1.10.jar" is served under "/files/mods/", as is a path without the
    // slash.
    std::string served = file.url_path;
    while (!served.empty() && served.front() == '/') served.erase(0, 1);
    fake.serve_bytes("/files/" + served, file.bytes);
    // The escaping rows are listed and served like the others but stay out of modpack_files. The
    // test is for ".." anywhere in the path or a leading "/"; path must not be empty, since
    // front() is read.
    if (file.path.find("..") == std::string::npos && file.path.front() != '/') modpack_files[file.path] = file.bytes;
  }
  json::Doc m = json::Doc::object();
  m["minecraftVersion"] = "1.7.10";
  m["forgeVersion"] = "10.13.4.1614";
  m["yggdrasilUrl"] = base + "/authserver";
  // The surplus trailing slashes make a client trim the base before joining it with a urlPath.
  m["filesBaseUrl"] = base + "/files///";
  m["serverHost"] = "127.0.0.1";
  m["serverPort"] = 25566;
  // The fallback address has no route in this constructor, so a test that wants the fallback to
  // succeed must add one.
  m["authlibInjector"] = {{"path", "authlib-injector.jar"},
                          {"urlPath", "/authlib/authlib-injector-1.2.5.jar"},
                          {"sha256", platform::sha256_hex(agent_jar)},
                          {"fallbackUrl", base + "/fallback/authlib-injector.jar"}};
  m["optionalMods"] = json::Doc::array();
  m["optionalMods"].push_back({{"id", "optifine"},
                               {"name", "OptiFine"},
                               {"version", "HD_U_E7"},
                               {"category", "graphics"},
                               {"description", "Оптимизация"},
                               {"defaultEnabled", true},
                               {"conflictsWith", json::Doc::array()},
                               {"files", {"mods/OptiFine_1.7.10_HD_U_E7.jar"}}});
  // The conflict is declared on one side only: shaders-mod names optifine, while optifine's own
  // list is empty. The journeymap entry below has just an id and a name, so a reader needs
  // defaults for the rest.
  m["optionalMods"].push_back(
      {{"id", "shaders-mod"}, {"name", "ShadersMod"}, {"defaultEnabled", false}, {"conflictsWith", {"optifine"}}});
  m["optionalMods"].push_back({{"id", "journeymap"}, {"name", "JourneyMap"}});
  m["files"] = jfiles;
  // An unfamiliar key holding an array, an object and a null, which a reader of the manifest has
  // to tolerate.
  m["unknownTopLevel"] = {{"nested", {1, {{"x", nullptr}}}}};
  // Dumped only once the document is complete, because serve_manifest sends this string and not
  // the document.
  manifest = json::dump_compact(m);
  serve_manifest();

  // --- Mojang --------------------------------------------------------------------------------------
  lwjgl_jar = make_zip({{"org/", ""}, {"org/lwjgl/opengl/MacOSXDisplay.class", "CAFEBABE-original"},
                        {"org/lwjgl/Sys.class", "sys"}});
  std::string client_jar = make_zip({{"net/minecraft/client/Minecraft.class", "client"}});
  json::Doc libs = json::Doc::array();
  // Keeps three things in step for one library: the served bytes, the expected install path and
  // the entry in the version record.
  auto add_lib = [&](const std::string& name, const std::string& path, const std::string& bytes) {
    fake.serve_bytes("/mojang-libs/" + path, bytes);
    mojang_files.push_back("libraries/" + path);
    json::Doc lib = json::Doc::object();
    lib["name"] = name;
    lib["downloads"] = {{"artifact", artifact(base, path, bytes)}};
    libs.push_back(lib);
  };
  add_lib("com.mojang:netty:1.6", "com/mojang/netty/1.6/netty-1.6.jar", make_zip({{"netty", "n"}}));
  // Same path as the Forge table's row: on the class path once, at the Forge position.
  add_lib("net.sf.jopt-simple:jopt-simple:4.5", "net/sf/jopt-simple/jopt-simple/4.5/jopt-simple-4.5.jar",
          make_zip({{"jopt", "j"}}));
  // This library and the next have full artifact entries, but no bytes are served for them here
  // and no path is noted. Requesting them by these entries would need routes that this block does
  // not add.
  libs.push_back({{"name", "com.google.guava:guava:15.0"},
                  {"downloads",
                   {{"artifact", artifact(base, "com/google/guava/guava/15.0/guava-15.0.jar", "never fetched")}}}});
  libs.push_back({{"name", "org.apache.commons:commons-lang3:3.1"},
                  {"downloads",
                   {{"artifact",
                     artifact(base, "org/apache/commons/commons-lang3/3.1/commons-lang3-3.1.jar", "never")}}}});
  add_lib("org.lwjgl.lwjgl:lwjgl:2.9.1", "org/lwjgl/lwjgl/lwjgl/2.9.1/lwjgl-2.9.1.jar", lwjgl_jar);
  add_lib("org.lwjgl.lwjgl:lwjgl_util:2.9.1", "org/lwjgl/lwjgl/lwjgl_util/2.9.1/lwjgl_util-2.9.1.jar",
          make_zip({{"util", "u"}}));
  {
    // Mixes native libraries at the top level with META-INF entries, a directory entry and a
    // library two folders down, so unpacking has to deal with each kind.
    std::string linux_jar = make_zip({{"META-INF/MANIFEST.MF", "x"}, {"META-INF/", ""}, {"liblwjgl64.so", "lwjgl"},
                                      {"libopenal64.so", "openal"}, {"sub/", ""}, {"sub/dir/libextra.so", "extra"}});
    std::string osx_jar = make_zip({{"liblwjgl.dylib", "lwjgl-osx"}});
    std::string lp = "org/lwjgl/lwjgl/lwjgl-platform/2.9.1/lwjgl-platform-2.9.1-natives-linux.jar";
    std::string op = "org/lwjgl/lwjgl/lwjgl-platform/2.9.1/lwjgl-platform-2.9.1-natives-osx.jar";
    fake.serve_bytes("/mojang-libs/" + lp, linux_jar);
    fake.serve_bytes("/mojang-libs/" + op, osx_jar);
    // Only the Linux jar is noted as expected. The osx jar is served without being listed, and the
    // windows classifier is named in natives but has no download.
    mojang_files.push_back("libraries/" + lp);
    libs.push_back({{"name", "org.lwjgl.lwjgl:lwjgl-platform:2.9.1"},
                    {"natives", {{"linux", "natives-linux"}, {"osx", "natives-osx"}, {"windows", "natives-windows"}}},
                    {"downloads",
                     {{"classifiers",
                       {{"natives-linux", artifact(base, lp, linux_jar)}, {"natives-osx", artifact(base, op, osx_jar)}}}}}});
    std::string arch = "com/example/archlib/1.0/archlib-1.0-natives-linux-64.jar";
    std::string arch_jar = make_zip({{"libarch64.so", "arch"}});
    fake.serve_bytes("/mojang-libs/" + arch, arch_jar);
    mojang_files.push_back("libraries/" + arch);
    // The classifier is a template: "natives-linux-${arch}" must become "natives-linux-64" to find
    // the one download offered. The osx template has no download at all.
    libs.push_back({{"name", "com.example:archlib:1.0"},
                    {"natives", {{"linux", "natives-linux-${arch}"}, {"osx", "natives-osx-${arch}"}}},
                    {"downloads", {{"classifiers", {{"natives-linux-64", artifact(base, arch, arch_jar)}}}}}});
  }
  fake.serve_bytes("/mojang-libs/tv/twitch/twitch-platform/5.16/t.jar", "mac only");
  // Rules apply in order and the last match decides: the first allows any system, the second takes
  // Linux back out. The jar is served but not noted in mojang_files, as it is not expected on
  // Linux.
  libs.push_back({{"name", "tv.twitch:twitch-platform:5.16"},
                  {"rules", {{{"action", "allow"}}, {{"action", "disallow"}, {"os", {{"name", "linux"}}}}}},
                  {"downloads", {{"artifact", artifact(base, "tv/twitch/twitch-platform/5.16/t.jar", "mac only")}}}});
  // An entry with no downloads member. The one after it has an artifact but an empty rules list,
  // and its bytes are not served.
  libs.push_back({{"name", "com.example:nodownloads:1.0"}});
  libs.push_back({{"name", "com.example:excluded:1.0"},
                  {"rules", json::Doc::array()},
                  {"downloads", {{"artifact", artifact(base, "com/example/excluded.jar", "never")}}}});

  // Assets: SHA-1 named objects, one numeric hash (skipped), one name sharing a hash (fetched once).
  json::Doc objects = json::Doc::object();
  // Objects are addressed by hash, under a folder named after its first two characters: a hash
  // starting "3f" is served from "/assets/3f/" and noted under "assets/objects/3f/". The index in
  // the text makes each object's bytes, and so its hash, different.
  for (std::size_t i = 0; i < asset_objects; ++i) {
    std::string bytes = fmt::format("asset object {}", i);
    std::string hash = platform::sha1_hex(bytes);
    objects[fmt::format("minecraft/sounds/s{:03}.ogg", i)] = {{"hash", hash}, {"size", bytes.size()}};
    fake.serve_bytes("/assets/" + hash.substr(0, 2) + "/" + hash, bytes);
    mojang_files.push_back("assets/objects/" + hash.substr(0, 2) + "/" + hash);
  }
  // Guarded because with no objects there is no s000 entry to copy. The duplicate adds no path to
  // mojang_files, since both names lead to the same stored object.
  if (asset_objects > 0) objects["minecraft/sounds/zz-duplicate.ogg"] = objects["minecraft/sounds/s000.ogg"];
  objects["minecraft/bad.ogg"] = {{"hash", 5}};
  // Dumped after the duplicate and the bad entry are in, and kept as a string so that the sha1 and
  // size in assetIndex describe exactly what is served.
  std::string index = json::dump_compact(json::Doc{{"objects", objects}});
  fake.serve_bytes("/meta/indexes/1.7.10.json", index);
  mojang_files.push_back("assets/indexes/1.7.10.json");

  json::Doc record = json::Doc::object();
  record["id"] = "1.7.10";
  record["type"] = "release";
  record["mainClass"] = "net.minecraft.client.main.Main";
  record["assets"] = "1.7.10";
  record["assetIndex"] = {{"id", "1.7.10"},
                          {"sha1", platform::sha1_hex(index)},
                          {"size", index.size()},
                          {"url", base + "/meta/indexes/1.7.10.json"}};
  record["downloads"] = {{"client",
                          {{"sha1", platform::sha1_hex(client_jar)},
                           {"size", client_jar.size()},
                           {"url", base + "/meta/client/1.7.10/client.jar"}}}};
  record["libraries"] = libs;
  fake.serve_bytes("/meta/client/1.7.10/client.jar", client_jar);
  mojang_files.push_back("versions/1.7.10/1.7.10.jar");
  // The version record is itself an expected file, next to the client jar.
  mojang_files.push_back("versions/1.7.10/1.7.10.json");
  fake.serve_bytes("/meta/v1/packages/x/1.7.10.json", json::dump_compact(record));
  // The lookup has traps ahead of the right entry: a first 1.7.10 whose url is a number, then
  // 1.7.1, which is a prefix of the wanted id. Only an exact id together with a string url leads
  // to the record served above.
  json::Doc versions = {{"latest", {{"release", "1.20.4"}}},
                        {"versions",
                         {{{"id", "1.7.10"}, {"url", 5}},
                          {{"id", "1.7.1"}, {"url", base + "/meta/v1/packages/y/1.7.1.json"}},
                          {{"id", "1.7.10"}, {"type", "release"}, {"url", base + "/meta/v1/packages/x/1.7.10.json"}}}}};
  fake.serve_bytes("/meta/mc/game/version_manifest_v2.json", json::dump_compact(versions));

  // --- Forge table -------------------------------------------------------------------------------
  for (const auto& row : minecraft::forge_libraries()) {
    // Dereferenced without a check, so each row's coordinates must convert to a path.
    std::string path = *minecraft::maven_coords_to_path(row.coords);
    std::string prefix = row.repository == minecraft::Repository::ForgeMaven        ? "/forge/"
                         : row.repository == minecraft::Repository::MojangLibraries ? "/mojang-libs/"
                                                                                    : "/central/maven2/";
    // Serving this jar again would put different bytes behind a path whose sha1 is already in the
    // version record. Only the path is noted, a second time after add_lib, so mojang_files can
    // hold duplicates.
    if (prefix == "/mojang-libs/" && path.find("jopt-simple") != std::string::npos) {
      mojang_files.push_back("libraries/" + path);
      continue;  // served above, same bytes for both
    }
    // The coordinates go into the jar's manifest entry, which gives jars with different
    // coordinates different contents.
    fake.serve_bytes(prefix + path, make_zip({{"META-INF/MANIFEST.MF", std::string(row.coords)}}));
    mojang_files.push_back("libraries/" + path);
  }
}

// Ends in two slashes, so a caller must trim them before appending "/api/launcher/manifest" to
// arrive at the path used by serve_manifest.
std::string GameFixture::mc_auth_url() const { return fake.base_url() + "//"; }

// These prefixes must match the routes added in the constructor. It adds none under "/adoptium",
// so a test that downloads Java has to provide its own.
void GameFixture::apply(app::Endpoints& e) const {
  const std::string base = fake.base_url();
  e.mojang_meta_url = base + "/meta";
  e.mojang_libraries_url = base + "/mojang-libs";
  e.mojang_resources_url = base + "/assets";
  e.forge_maven_url = base + "/forge";
  e.maven_central_url = base + "/central/maven2";
  e.java_api_url = base + "/adoptium";
}

// Goes through apply so that a separate process gets the same addresses as in-process code. Each
// endpoint takes two arguments, the flag and then name=value, which makes twelve strings for six
// endpoints.
std::vector<std::string> GameFixture::endpoint_flags() const {
  app::Endpoints e;
  apply(e);
  return {"--endpoint", "mojang_meta_url=" + e.mojang_meta_url,
          "--endpoint", "mojang_libraries_url=" + e.mojang_libraries_url,
          "--endpoint", "mojang_resources_url=" + e.mojang_resources_url,
          "--endpoint", "forge_maven_url=" + e.forge_maven_url,
          "--endpoint", "maven_central_url=" + e.maven_central_url,
          "--endpoint", "java_api_url=" + e.java_api_url};
}

void GameFixture::serve_manifest() { fake.serve_bytes("/api/launcher/manifest", manifest); }

// Uses the same path as serve_manifest. Status and body are captured by value because the handler
// runs after this call has returned.
void GameFixture::serve_manifest_status(int status, std::string body) {
  fake.on("/api/launcher/manifest", [status, body](const FakeRequest&) { return status_reply(status, body); });
}

// The server fields are present but null, which is a different case from missing keys. The uuid
// and token come from the fixture, so a test can look for the same values in the game's arguments.
std::string GameFixture::session_json() const {
  json::Doc s = {{"allowed", true},     {"nickname", "Tester"},   {"uuid", uuid},       {"yggdrasilAccessToken", token},
                 {"yggdrasilUrl", nullptr}, {"serverHost", nullptr}, {"serverPort", nullptr}, {"serverName", nullptr}};
  return json::dump_compact(s);
}

// Returns the path of an executable Python script placed where a runtime's java would be. It needs
// /usr/bin/python3 and, for counting inherited sockets, Linux's /proc.
std::filesystem::path install_fake_java(const std::filesystem::path& game_dir) {
  auto bin = game_dir / "runtime" / "jre8" / "fake-jre" / "bin";
  std::filesystem::create_directories(bin);
  auto java = bin / "java";
  // Reading stdin to its end blocks until the parent closes it or supplies an empty one. The
  // output then mixes CRLF, UTF-8, invalid bytes, a line with token and uuid, and a last piece
  // without a newline. The sleep, 0.3 seconds by default, gives the parent time to write game.pid
  // before the script reads it. FAKE_JAVA_EXIT sets the exit code, or "TERM" makes the script die
  // by signal. The reports land in the working directory, so that must be writable.
  const char* script = R"PY(#!/usr/bin/python3
import json, os, signal, sys, time
args = sys.argv[1:]
token = args[args.index("--accessToken") + 1] if "--accessToken" in args else ""
uuid = args[args.index("--uuid") + 1] if "--uuid" in args else ""
sockets = 0
for fd in os.listdir("/proc/self/fd"):
    try:
        sockets += os.readlink("/proc/self/fd/" + fd).startswith("socket:")
    except OSError:
        pass
with open("fake-java-argv.json", "w") as f:
    json.dump({"argv0": sys.argv[0], "args": args, "cwd": os.getcwd(), "stdin_eof": sys.stdin.read() == "",
               "inherited_sockets": sockets}, f)
out, err = sys.stdout.buffer, sys.stderr.buffer
out.write(b"line one\r\n"); out.flush()
err.write(b"err one\n"); err.flush()
out.write("Привет\n".encode()); out.flush()
out.write(("(Session ID is token:%s:%s)\n" % (token, uuid)).encode()); out.flush()
err.write(b"bad \xff\xfe\n"); err.write(b"after\n"); err.flush()
out.write(b"tail"); out.flush()
time.sleep(float(os.environ.get("FAKE_JAVA_SLEEP", "0.3")))
try:
    with open("game.pid") as f:
        seen = f.read()
except OSError:
    seen = ""
with open("fake-java-pid-seen.json", "w") as f:
    json.dump({"pid": os.getpid(), "game_pid_file": seen}, f)
code = os.environ.get("FAKE_JAVA_EXIT", "0")
if code == "TERM":
    os.kill(os.getpid(), signal.SIGTERM)
sys.exit(int(code))
)PY";
  // The chmod that follows is not subject to the umask, so the execute bits are set whatever mode
  // the write left behind.
  if (!platform::write_file_atomic(java, script, 0755)) throw std::runtime_error("fake java");
  ::chmod(java.c_str(), 0755);
  return java;
}

}  // namespace testing_support
