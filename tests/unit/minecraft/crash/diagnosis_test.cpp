/*
 * Checks how the folder of a crashed game becomes a diagnosis: which evidence file is chosen,
 * which of seven outcome rows its text falls into, and which culprit and tail are returned. The
 * table-driven test copies fixture folders to a temporary place, stamps the files with chosen ages
 * and compares what diagnose_crash answers; other tests call the steps behind it on short strings
 * or small files. Ages are part of the input, because a crash report counts only while it is
 * recent.
 */
#include "minecraft/crash/diagnosis.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include "platform/fs.hpp"

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using minecraft::CrashReportInfo;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

const fs::path kFixtures = fs::path(LAUNCHER_TEST_FIXTURES) / "crash";

// Expected titles in the order of outcome rows 1 to 7. They are literals here, so a changed title
// in the classifier fails these tests instead of passing unnoticed.
constexpr const char* kOom = "Не хватило оперативной памяти (ОЗУ)";
constexpr const char* kAppKit = "Редкий сбой инициализации окна macOS AppKit";
constexpr const char* kGraphics = "Конфликт графики, шейдеров или OpenGL";
constexpr const char* kJava = "Проблема запуска Java";
constexpr const char* kMods = "Конфликт или повреждённый файл мода";
constexpr const char* kNetwork = "Сетевая ошибка при запуске";
constexpr const char* kOther = "Игра завершилась с ошибкой";

timespec now_ts() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

// Stamps a file as `seconds_ago` old; a negative age puts it in the future. Tests that compare
// several files pass one shared `now`, so the ages differ by exactly the given amounts. A failed
// ASSERT leaves only this function, and the calling test goes on.
void set_age(const fs::path& p, double seconds_ago, const timespec& now = now_ts()) {
  long long whole = static_cast<long long>(seconds_ago);
  long long nanos = static_cast<long long>((seconds_ago - whole) * 1e9);
  timespec t{now.tv_sec - whole, now.tv_nsec - nanos};
  // Borrow a second, since a valid timespec keeps the nanoseconds within 0 to 999999999. With now
  // at 1000 s and 200000000 ns, an age of 240.9 gives 760 s and -700000000 ns, which becomes 759 s
  // and 300000000 ns.
  if (t.tv_nsec < 0) {
    t.tv_nsec += 1000000000;
    t.tv_sec -= 1;
  }
  timespec times[2] = {t, t};
  // AT_SYMLINK_NOFOLLOW stamps a link itself and not its target; NewestRecentFileRules needs this
  // to have a fresh link to an old file.
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Copies a fixture game folder; every file gets an age of 10 s unless `ages` says otherwise.
void install_case(const std::string& name, const fs::path& game, const std::map<std::string, double>& ages = {}) {
  // Ages are set only after the copy, because copying gives the new files times of its own.
  fs::copy(kFixtures / name, game, fs::copy_options::recursive);
  auto now = now_ts();
  for (auto& e : fs::recursive_directory_iterator(game)) {
    if (!e.is_regular_file()) continue;
    // Keys in `ages` are paths relative to the game folder. A key that matches no file is silently
    // unused, and the file it was meant for keeps the 10 s default.
    auto rel = fs::relative(e.path(), game).string();
    auto it = ages.find(rel);
    set_age(e.path(), it == ages.end() ? 10 : it->second, now);
  }
}

// The expected answer for one fixture folder. Where action or culprit is nullopt, the result must
// have none either; an empty string would not compare equal.
struct Case {
  std::string fixture;
  std::map<std::string, double> ages;
  std::string source;
  std::string title;
  std::optional<std::string> action;
  std::optional<std::string> culprit;
  std::string tail_first_line;
};

// One case per outcome row and per culprit rule, in the forms the game, Forge and the JVM write.
const std::vector<Case> kCases = {
    {"oom-report", {}, "crash-reports/crash-2026-12-21_14.02.17-client.txt", kOom, "increase_ram", "OutOfMemoryError",
     "---- Minecraft Crash Report ----"},
    {"appkit-race", {}, "launcher-game.log", kAppKit, std::nullopt, std::nullopt,
     "[14:05:40] [main/INFO] [LaunchWrapper]: Loading tweak class name cpw.mods.fml.common.launcher.FMLTweaker"},
    {"pixel-format", {}, "logs/latest.log", kGraphics, "disable_shaders", "LWJGLException",
     "[14:10:01] [main/INFO] [LaunchWrapper]: Loading tweak class name cpw.mods.fml.common.launcher.FMLTweaker"},
    // The class-name rule reads the VM's own frame "VMError::report_and_die()" as a class; kept as the rule says.
    {"fatal-error-log", {}, "hs_err_pid48213.log", kGraphics, "disable_shaders", "dylib+0x5a1b2e]  VMError", "#"},
    // A fatal-error log from yesterday is not this crash: the logs decide, and the JVM's banner in the launcher's
    // copy gives the graphics row through "sigsegv".
    {"segfault-banner", {{"hs_err_pid1711.log", 86400}}, "logs/latest.log", kGraphics, "disable_shaders", std::nullopt,
     "[09:20:11] [main/INFO] [LaunchWrapper]: Loading tweak class name cpw.mods.fml.common.launcher.FMLTweaker"},
    {"heap-size", {}, "launcher-game.log", kJava, "repair_client", std::nullopt,
     "Invalid maximum heap size: -Xmx16384M"},
    {"class-version", {}, "launcher-game.log", kJava, "repair_client", "UnsupportedClassVersionError",
     "Exception in thread \"main\" java.lang.UnsupportedClassVersionError: net/minecraft/launchwrapper/Launch : "
     "Unsupported major.minor version 52.0"},
    // The errored mod's line, "UCHIE\tNotEnoughItems{1.0.5.120} ...": named by its id, not the version in braces.
    {"errored-mod", {}, "crash-reports/crash-2026-12-21_15.31.02-client.txt", kMods, "repair_client",
     "Мод: NotEnoughItems", "---- Minecraft Crash Report ----"},
    // A mod that failed earlier ("UCHE", in initialisation) is named as well, before the report's description.
    {"missing-mods", {}, "crash-reports/crash-2026-12-21_15.40.44-client.txt", kMods, "repair_client",
     "Мод: thaumicenergistics", "---- Minecraft Crash Report ----"},
    {"fml-client-log", {}, "logs/fml-client-latest.log", kMods, "repair_client", "NoSuchMethodError",
     "[15:52:08] [main/INFO] [FML]: Forge Mod Loader version 7.10.99.99 for Minecraft 1.7.10 loading"},
    {"unknown-host", {}, "logs/latest.log", kNetwork, std::nullopt, "UnknownHostException",
     "[16:03:40] [main/INFO] [LaunchWrapper]: Loading tweak class name cpw.mods.fml.common.launcher.FMLTweaker"},
    {"ticking-entity", {}, "crash-reports/crash-2026-12-21_16.20.05-client.txt", kOther, std::nullopt,
     "Ticking entity", "---- Minecraft Crash Report ----"},
    // A stale crash report is ignored like a missing one.
    {"ticking-entity", {{"crash-reports/crash-2026-12-21_16.20.05-client.txt", 300}}, "logs/latest.log", kOther,
     std::nullopt, std::nullopt, ""},
};

// Each case gets a temporary folder of its own, so files of one fixture cannot become evidence for
// the next.
TEST(CrashDiagnosis, EveryFixtureCase) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fixture);
    TempDir dir;
    install_case(c.fixture, dir / "game", c.ages);
    CrashReportInfo info = minecraft::diagnose_crash(dir / "game", 4096, platform::TargetOs::MacOs);
    EXPECT_EQ(info.source, c.source);
    EXPECT_EQ(info.title, c.title);
    EXPECT_EQ(info.action_kind, c.action);
    EXPECT_EQ(info.culprit, c.culprit);
    ASSERT_TRUE(info.hint.has_value());
    // Without a newline find gives npos and substr takes the whole tail, so one-line and empty
    // tails work too.
    EXPECT_EQ(info.tail.substr(0, info.tail.find('\n')), c.tail_first_line);
  }
}

TEST(CrashDiagnosis, OutOfMemoryAnswerInFull) {
  TempDir dir;
  install_case("oom-report", dir / "game");
  auto info = minecraft::diagnose_crash(dir / "game", 2048, platform::TargetOs::Linux);
  EXPECT_EQ(*info.hint,
            "Сборка Brightmoor упёрлась в лимит 2048 МБ. Увеличьте ОЗУ до 4 ГБ (можно одной кнопкой ниже) — это сразу "
            "решает вылеты при загрузке и в больших базах.");
  // A crash report shows its first 48 lines.
  auto report = read_text(dir / "game/crash-reports/crash-2026-12-21_14.02.17-client.txt");
  auto lines = minecraft::split_report_lines(report);
  // A shorter fixture would not exercise the cut, and the loop below would read past the last
  // line.
  ASSERT_GT(lines.size(), 48u);
  std::string first48;
  for (std::size_t i = 0; i < 48; ++i) first48 += std::string(lines[i]) + (i < 47 ? "\n" : "");
  EXPECT_EQ(info.tail, first48);
  std::vector<std::string> keys;
  json::Doc doc = minecraft::crash_report_info_doc(info);
  for (auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"source", "title", "hint", "culprit", "actionKind", "tail"}));
}

// The suggestion stays within 4 to 8 GB for these rows: 1024 and 2048 MB give 4, 6144 MB (6 GB)
// gives 7, 7168 MB (7 GB) gives 8, and 12288 MB still gives 8. The second half checks that the
// hints of rows 2 and 3 differ by system.
TEST(CrashDiagnosis, SuggestedMemoryAndOsWording) {
  struct Row { std::uint32_t ram; const char* gb; };
  for (Row r : {Row{1024, "4"}, Row{2048, "4"}, Row{6144, "7"}, Row{7168, "8"}, Row{12288, "8"}}) {
    auto o = minecraft::classify_crash("java.lang.OutOfMemoryError", "logs/latest.log", r.ram, platform::TargetOs::MacOs);
    EXPECT_NE(o.hint.find(fmt::format("лимит {} МБ. Увеличьте ОЗУ до {} ГБ", r.ram, r.gb)), std::string::npos) << r.ram;
  }
  auto mac3 = minecraft::classify_crash("SIGSEGV", "logs/latest.log", 4096, platform::TargetOs::MacOs);
  auto lin3 = minecraft::classify_crash("SIGSEGV", "logs/latest.log", 4096, platform::TargetOs::Linux);
  EXPECT_EQ(mac3.hint,
            "На macOS OpenGL 2.1 не поддерживает часть тяжёлых шейдеров в Minecraft 1.7.10. Переключите пресет графики "
            "на «Баланс» (без шейдеров) кнопкой ниже.");
  EXPECT_EQ(lin3.hint.find("macOS"), std::string::npos);
  EXPECT_NE(lin3.hint.find("«Баланс»"), std::string::npos);
  auto mac2 = minecraft::classify_crash("_crashOnException", "x", 4096, platform::TargetOs::MacOs);
  auto lin2 = minecraft::classify_crash("_crashOnException", "x", 4096, platform::TargetOs::Linux);
  EXPECT_EQ(mac2.hint,
            "Разовая гонка потоков AppKit при создании окна LWJGL 2.9.1 на новых версиях macOS. Ничего не сломалось — "
            "просто нажмите «Играть» ещё раз.");
  EXPECT_EQ(lin2.hint.find("macOS"), std::string::npos);
  // The system changes the wording, not the row: an AppKit pattern gives row 2 on Linux as well.
  EXPECT_EQ(lin2.row, 2);
}

// The row number tells which group of patterns won: 1 memory, 2 AppKit, 3 graphics, 4 Java, 5
// mods, 6 network, 7 nothing matched. Order matters because one crash can leave several traces:
// "SIGSEGV; Invalid maximum heap size" is row 3, not 4. Matching ignores letter case.
TEST(CrashDiagnosis, RowOrderAndCase) {
  using platform::TargetOs;
  // The source name is evidence too: "nothing here" gives row 3 when it comes from
  // hs_err_pid1.log, while empty text from logs/latest.log gives 7. Patterns of rows 1 and 2 still
  // win over that name.
  struct Row { const char* text; const char* source; int row; };
  // Text that matches two neighbouring rows takes the earlier one.
  for (Row r : {Row{"java.lang.OutOfMemoryError in _crashOnException", "logs/latest.log", 1},
                Row{"_crashOnException then org.lwjgl.LWJGLException", "logs/latest.log", 2},
                Row{"NSFastEnumerationMutationHandler", "hs_err_pid1.log", 2},
                Row{"Pixel format not accelerated; UnsupportedClassVersionError", "logs/latest.log", 3},
                Row{"SIGSEGV; Invalid maximum heap size", "logs/latest.log", 3},
                Row{"nothing here but Could not reserve enough space for", "hs_err_pid1.log", 3},
                Row{"Could not reserve enough space for object heap; NoClassDefFoundError", "logs/latest.log", 4},
                Row{"MissingModsException; Connection refused", "logs/latest.log", 5},
                Row{"Connection refused", "logs/latest.log", 6},
                Row{"GC OVERHEAD LIMIT EXCEEDED and SIGSEGV", "logs/latest.log", 1},
                Row{"nothing here", "hs_err_pid1.log", 3},
                Row{"java.lang.OutOfMemoryError: Direct buffer memory", "hs_err_pid1.log", 1},
                Row{"EXCEPTION_ACCESS_VIOLATION then ZipException", "launcher-game.log", 3},
                Row{"java.util.zip.ZipException: invalid LOC header", "logs/latest.log", 5},
                Row{"Address already in use", "logs/latest.log", 6},
                Row{"UN\u212ANOWNHOSTEXCEPTION", "logs/latest.log", 6},  // KELVIN SIGN lowers to "k"
                Row{"", "logs/latest.log", 7}}) {
    EXPECT_EQ(minecraft::classify_crash(r.text, r.source, 4096, TargetOs::Linux).row, r.row) << r.text;
  }
}

// A missing game folder is ordinary input, not an error: the answer names logs/latest.log, falls
// to the last row and has an empty tail.
TEST(CrashDiagnosis, NoEvidenceAtAll) {
  TempDir dir;
  auto info = minecraft::diagnose_crash(dir / "missing-game", 4096, platform::TargetOs::Linux);
  EXPECT_EQ(info, (CrashReportInfo{"logs/latest.log", kOther,
                                   "Скопируйте отчёт кнопкой ниже и отправьте в поддержку — по логу сразу будет видна "
                                   "причина.",
                                   std::nullopt, std::nullopt, ""}));
  // Absent optionals are written as null and not left out, so the JSON has the same six keys with
  // or without a culprit and an action.
  EXPECT_EQ(json::dump_compact(minecraft::crash_report_info_doc(info)),
            "{\"source\":\"logs/latest.log\",\"title\":\"Игра завершилась с ошибкой\",\"hint\":\"Скопируйте отчёт "
            "кнопкой ниже и отправьте в поддержку — по логу сразу будет видна причина.\",\"culprit\":null,"
            "\"actionKind\":null,\"tail\":\"\"}");
}

// Starts with five pieces of evidence and removes the leading one at each step, by age or by
// deletion, so the source moves down the list from the crash report to launcher-game.log. The
// steps build on each other and cannot be reordered.
TEST(CrashDiagnosis, EvidenceOrderAndRecency) {
  TempDir dir;
  fs::path game = dir / "game";
  auto report = game / "crash-reports/crash-2026-12-21_16.20.05-client.txt";
  auto fatal = game / "hs_err_pid48213.log";
  fs::create_directories(game / "crash-reports");
  fs::copy_file(kFixtures / "ticking-entity/crash-reports/crash-2026-12-21_16.20.05-client.txt", report);
  fs::copy_file(kFixtures / "fatal-error-log/hs_err_pid48213.log", fatal);
  write_text(game / "logs/latest.log", "latest\n");
  write_text(game / "logs/fml-client-latest.log", "fml\n");
  write_text(game / "launcher-game.log", "launcher\n");

  // The crash report's step comes first, even when the fatal-error log is newer.
  set_age(report, 10);
  set_age(fatal, 5);
  EXPECT_EQ(minecraft::diagnose_crash(game, 4096, platform::TargetOs::Linux).source,
            "crash-reports/crash-2026-12-21_16.20.05-client.txt");
  // A report from the future (a clock step) is not this crash either.
  set_age(report, -30);
  EXPECT_EQ(minecraft::diagnose_crash(game, 4096, platform::TargetOs::Linux).source, "hs_err_pid48213.log");
  // Age counts in whole seconds, and 240 is the last that is recent. This call takes no `now`, so
  // time spent by the test only adds to the 241.5.
  set_age(fatal, 241.5);
  EXPECT_EQ(minecraft::diagnose_crash(game, 4096, platform::TargetOs::Linux).source, "logs/latest.log");
  fs::remove(game / "logs/latest.log");
  EXPECT_EQ(minecraft::diagnose_crash(game, 4096, platform::TargetOs::Linux).source, "logs/fml-client-latest.log");
  fs::remove(game / "logs/fml-client-latest.log");
  auto info = minecraft::diagnose_crash(game, 4096, platform::TargetOs::Linux);
  EXPECT_EQ(info.source, "launcher-game.log");
  EXPECT_EQ(info.tail, "launcher");
}

// One `now` serves both the stamping and the search, so the limit between 240.9 and 241 stays
// exact however slowly the test runs.
TEST(CrashDiagnosis, NewestRecentFileRules) {
  TempDir dir;
  auto now = now_ts();
  // Write first, stamp second: writing sets the modification time to the present and would undo
  // the age.
  auto f = [&](const std::string& name, double age) {
    write_text(dir / name, "x");
    set_age(dir / name, age, now);
  };
  // Of these six only a and b qualify, and a is the newer. The three with age 1 would win if
  // prefix or extension were matched loosely.
  f("crash-a.txt", 100);
  f("crash-b.txt", 240.9);    // 240 whole seconds: still recent
  f("crash-c.txt", 241);      // too old
  f("crash-d.txt.bak", 1);    // wrong extension
  f("Crash-e.txt", 1);        // prefix is byte-exact
  f("crash-f.TXT", 1);
  EXPECT_EQ(minecraft::find_newest_recent_file(dir.path(), "crash-", "txt", now), dir / "crash-a.txt");
  fs::remove(dir / "crash-a.txt");
  EXPECT_EQ(minecraft::find_newest_recent_file(dir.path(), "crash-", "txt", now), dir / "crash-b.txt");
  // Equal times: the first one listed stays.
  f("crash-g.txt", 50);
  f("crash-h.txt", 50);
  // The order of a directory listing is unspecified, so the test lists the folder itself and
  // expects whichever of the two comes first.
  std::optional<fs::path> first;
  for (auto& e : fs::directory_iterator(dir.path()))
    if (!first && (e.path().filename() == "crash-g.txt" || e.path().filename() == "crash-h.txt")) first = e.path();
  EXPECT_EQ(minecraft::find_newest_recent_file(dir.path(), "crash-", "txt", now), first);
  // A link is judged by its own time, not its target's.
  fs::create_symlink(dir / "crash-c.txt", dir / "crash-link.txt");
  // The target is 241 s old and would not count. The link at 1 s does, and the answer is the
  // link's own path.
  set_age(dir / "crash-link.txt", 1, now);
  EXPECT_EQ(minecraft::find_newest_recent_file(dir.path(), "crash-", "txt", now), dir / "crash-link.txt");
  EXPECT_EQ(minecraft::find_newest_recent_file(dir / "nope", "crash-", "txt", now), std::nullopt);
}

// The rules have an order: an errored mod, then the report's description, then the class name of
// an exception. The description "Unexpected error" says nothing useful and is passed over for the
// class. Only a mod gets a prefix, "Мод: ".
TEST(CrashDiagnosis, Culprits) {
  // An empty optional means no culprit. The last row expects an empty string instead: a dotted
  // name was found, but nothing follows its last dot.
  struct Row { const char* text; std::optional<std::string> culprit; };
  const std::vector<Row> rows = {
      // Forge 1.7.10's mod state table: states, the id, its version in braces, the name, the file.
      {"\tUCHIE\tNotEnoughItems{1.0.5.120} [Not Enough Items] (NotEnoughItems-1.7.10-1.0.5.120-universal.jar) \n",
       "Мод: NotEnoughItems"},
      {"\tUCHE\tthaumicenergistics{1.0.0.5} [Thaumic Energistics] (thaumicenergistics-1.0.0.5-RV2.jar) \n",
       "Мод: thaumicenergistics"},                                          // errored in initialisation
      {"UCE\tappliedenergistics2{rv2-stable-10} [Applied Energistics 2] (ae2.jar)\n", "Мод: appliedenergistics2"},
      {"\tUCHIJ\tFML{7.10.99.99} [Forge Mod Loader] (forge.jar) \n\tUCHIJE\tBotania{r1.8-249} [Botania] (b.jar)\n",
       "Мод: Botania"},                                                      // the first errored line counts
      {"UCHIE\tFML{7.10.99.99} [Forge Mod Loader]\nUCHIE\tmcp{9.05} [Minecraft Coder Pack]\n"
       "UCHIE\tForge{10.13.4.1614} [Minecraft Forge]\nUCHIE\tMinecraft{1.7.10} [Minecraft]\n",
       std::nullopt},                                                        // never Forge's own entries
      {"\tUCHIJAAAA\tBotania{r1.8-249} [Botania] (b.jar)\n", std::nullopt},  // no error among the states
      {"ERROR\tBotania{r1.8-249}\n", std::nullopt},                         // not made of state letters
      {"\tStates: 'U' = Unloaded 'E' = Errored\n", std::nullopt},          // the table's legend
      {"UCHIE\t{1.0} [No id]\n", std::nullopt},
      {"UCHIE\tBotania [Botania] (b.jar)\n", std::nullopt},                // no braces
      {"Description: Unexpected error\n\njava.lang.NullPointerException: boom\n", "NullPointerException"},
      {"Description:   \nDescription: Rendering screen\n", "Rendering screen"},
      {"Description:\u00A0Ticking block entity\u3000\n", "Ticking block entity"},
      {"Exception in server tick loop\nnet.minecraft.util.ReportedException: Ticking\n", "ReportedException"},
      {"SomeError: no dot here\n", std::nullopt},
      {"java.lang.: odd Error:\n", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(minecraft::extract_crash_culprit(r.text), r.culprit) << r.text;

  // The description is looked for in the first 60 lines, the class in the first 90.
  std::string filler(60, '\n');
  EXPECT_EQ(minecraft::extract_crash_culprit(filler + "Description: late\n"), std::nullopt);
  EXPECT_EQ(minecraft::extract_crash_culprit(filler + "Description: late\njava.io.IOException: x\n"), "IOException");
  EXPECT_EQ(minecraft::extract_crash_culprit(std::string(90, '\n') + "java.io.IOException: x\n"), std::nullopt);
}

// Crash reports and fatal-error logs keep their first 48 lines, other logs their last 40: of 100
// lines that leaves 1 to 48, or 61 to 100. The input has CR LF line ends, the tail plain newlines.
TEST(CrashDiagnosis, TailLimits) {
  std::string hundred;
  for (int i = 1; i <= 100; ++i) hundred += fmt::format("line {}\r\n", i);
  auto head = minecraft::crash_tail(hundred, "crash-reports/crash-x.txt");
  EXPECT_TRUE(head.starts_with("line 1\nline 2\n"));
  EXPECT_TRUE(head.ends_with("\nline 48"));
  EXPECT_EQ(minecraft::crash_tail(hundred, "hs_err_pid9.log"), head);
  auto end = minecraft::crash_tail(hundred, "logs/latest.log");
  EXPECT_TRUE(end.starts_with("line 61\n"));
  EXPECT_TRUE(end.ends_with("\nline 100"));
  EXPECT_EQ(minecraft::crash_tail("", "logs/latest.log"), "");

  // Cyrillic lines: the cut at 4200 bytes never splits a two-byte letter.
  std::string cyr;
  // Forty lines of 62 two-byte letters and a newline make 5000 bytes, so the byte limit cuts and
  // not the line limit. 33 lines take 4125 bytes; the 75 left hold 37 letters and half of the
  // next, which is dropped, leaving 4199.
  for (int i = 0; i < 40; ++i) {
    for (int k = 0; k < 62; ++k) cyr += "ж";
    cyr += "\n";
  }
  auto cut = minecraft::crash_tail(cyr, "logs/latest.log");
  ASSERT_TRUE(cut.ends_with("\n..."));
  std::string body = cut.substr(0, cut.size() - 4);
  EXPECT_LE(body.size(), 4200u);
  EXPECT_GE(body.size(), 4199u);
  EXPECT_TRUE(platform::is_valid_utf8(body));
}

// Bytes that are not UTF-8 must cost only themselves: they become U+FFFD, and the memory pattern
// after them is still found. A reader that gave up on the whole file would lose the crash report.
TEST(CrashDiagnosis, LossyReadKeepsTheReport) {
  TempDir dir;
  fs::path game = dir / "game";
  // A mod's cp1251 message: "Ошибка" in Windows-1251 bytes inside an otherwise UTF-8 report.
  write_text(game / "crash-reports/crash-2026-12-21_17.00.00-client.txt",
             "---- Minecraft Crash Report ----\nDescription: Loading \xCE\xF8\xE8\xE1\xEA\xE0 texture\n\n"
             "java.lang.OutOfMemoryError: Java heap space\n");
  set_age(game / "crash-reports/crash-2026-12-21_17.00.00-client.txt", 3);
  auto info = minecraft::diagnose_crash(game, 4096, platform::TargetOs::Linux);
  EXPECT_EQ(info.action_kind, "increase_ram");
  EXPECT_TRUE(platform::is_valid_utf8(info.tail));
  EXPECT_NE(info.tail.find("Loading \uFFFD"), std::string::npos);
  // The description wins over the OutOfMemoryError below it. The optional is tested first, because
  // reaching into an empty one is undefined.
  EXPECT_TRUE(info.culprit && info.culprit->starts_with("Loading \uFFFD"));
}

// The source stays logs/latest.log, but the launcher's copy is classified along with it. This
// latest.log matches no pattern, so a title other than the last row's has to come from
// launcher-game.log.
TEST(CrashDiagnosis, LauncherLogJoinsTheClassification) {
  TempDir dir;
  fs::path game = dir / "game";
  write_text(game / "logs/latest.log", "[10:00:00] [Client thread/INFO]: Stopping!\n");
  // Only the last 6000 bytes of the launcher's copy count: an early pattern falls out of the window.
  std::string early = "java.lang.OutOfMemoryError: Java heap space\n" + std::string(6000, '.') + "\nend\n";
  // The file ends in the five bytes "\nend\n", so the 6000-byte window holds those and 5995 dots,
  // and the first line lies outside.
  write_text(game / "launcher-game.log", early);
  auto info = minecraft::diagnose_crash(game, 4096, platform::TargetOs::Linux);
  EXPECT_EQ(info.title, kOther);
  // The culprit falls back to the whole launcher log.
  EXPECT_EQ(info.culprit, "OutOfMemoryError");
  EXPECT_EQ(info.tail, "[10:00:00] [Client thread/INFO]: Stopping!");
  write_text(game / "launcher-game.log", "zzz\njava.net.ConnectException: Connection refused\n");
  // This launcher log is short enough to fit the window whole, so its pattern now decides the
  // title.
  EXPECT_EQ(minecraft::diagnose_crash(game, 4096, platform::TargetOs::Linux).title, kNetwork);
}

// The value becomes ***, while the text around it stays. It ends at a space, at the closing quote
// or, in the session line, at the next colon. An option without a value and the longer word
// --accessTokens are left as they are.
TEST(CrashDiagnosis, SessionTokenIsMasked) {
  struct Row { const char* in; const char* out; };
  for (Row r : {Row{"java_command: Launch --username Steve --accessToken eyJ.a-b_c.d --userType mojang",
                    "java_command: Launch --username Steve --accessToken *** --userType mojang"},
                Row{"--accessToken=abc123 x", "--accessToken=*** x"},
                Row{"[Client thread/INFO]: (Session ID is token:eyJ.x.y:0f5e9b2c)", "[Client thread/INFO]: (Session ID is token:***:0f5e9b2c)"},
                Row{"--accessToken\n", "--accessToken\n"},
                Row{"--accessToken \"a b\" --userType", "--accessToken \"***\" --userType"},
                Row{"--accessToken 'abc'", "--accessToken '***'"},
                Row{"--accessTokens are fine", "--accessTokens are fine"}}) {
    EXPECT_EQ(minecraft::mask_session_tokens(r.in), r.out);
  }
  TempDir dir;
  install_case("unknown-host", dir / "game");
  auto info = minecraft::diagnose_crash(dir / "game", 4096, platform::TargetOs::Linux);
  EXPECT_NE(info.tail.find("(Session ID is token:***:0f5e9b2c4d7a4e1f9a3b6c8d2e4f6a1b)"), std::string::npos);
  // Finding the masked form is not enough, as the token could stand elsewhere in the tail too; its
  // beginning must not occur at all.
  EXPECT_EQ(info.tail.find("eyJhbGci"), std::string::npos);
}

}  // namespace
