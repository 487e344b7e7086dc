// The archive of the JDK's classes dumped under full verification, on the
// real JDK: the launcher hands it to the machine when it verifies all classes
// and the archive belongs to the JDK it loads, and starts exactly as without
// it, printing nothing about it, in every other case.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::describe;
using testing_support::EnvironmentChanges;
using testing_support::runProgram;
using testing_support::RunResult;
using testing_support::splitLines;
using testing_support::TempDir;
using testing_support::TempHome;

constexpr const char* kSampleLine = "Quellorin sample started, trace off, 1.1 EA3e  Apr-09-1998";
constexpr const char* kArchiveName = "jdk-classes.jsa";
constexpr const char* kStampName = "jdk-classes.stamp";
const std::string kLibDir = "/lib/zumbrelkin/";

// Runs the launcher of the tree at `root` on the sample, with an empty home,
// nothing inherited that hands the JDK options of its own, and `extra`.
RunResult launch(const std::string& root, const EnvironmentChanges& extra = {},
                 const std::string& optionsFile = "") {
  const TempHome home(optionsFile);
  EnvironmentChanges env{{"HOME", home.path()},
                         {"CLASSPATH", ZUMBRELKIN_SAMPLE_CLASSES},
                         {"JAVA_HOME", std::nullopt},
                         {"JAVA_TOOL_OPTIONS", std::nullopt},
                         {"_JAVA_OPTIONS", std::nullopt},
                         {"DISPLAY", std::nullopt},
                         {"LD_LIBRARY_PATH", std::nullopt}};
  for (const auto& [name, value] : extra) env[name] = value;
  return runProgram(root + "/bin/zumbrelkin", {}, env);
}

// The archive files that the machine opened, as its class data log names them.
std::vector<std::string> openedArchives(const RunResult& result) {
  static const std::regex opened(R"(\[cds\] Opened archive (.*)\.$)");
  std::vector<std::string> archives;
  for (const std::string& line : splitLines(result.out)) {
    std::smatch match;
    if (std::regex_search(line, match, opened)) archives.push_back(match[1]);
  }
  return archives;
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// Expects the run to have gone exactly as without any archive of ours.
void expectPlainStart(const RunResult& result) {
  EXPECT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(splitLines(result.out), std::vector<std::string>{kSampleLine}) << describe(result);
  EXPECT_EQ(result.err, "") << describe(result);
}

// Expects the launcher of the tree at `root` to start silently, on `javaHome`
// (nullopt: the build's JDK), without handing the machine the tree's archive.
void expectStartWithoutTheArchive(const std::string& root,
                                  const std::optional<std::string>& javaHome) {
  expectPlainStart(launch(root, {{"JAVA_HOME", javaHome}}));
  const RunResult logged =
      launch(root, {{"JAVA_HOME", javaHome}, {"JAVA_TOOL_OPTIONS", "-Xlog:cds=info"}});
  EXPECT_EQ(logged.exitStatus, 0) << describe(logged);
  EXPECT_EQ(logged.out.find(kArchiveName), std::string::npos) << describe(logged);
}

// Expects the launcher of the tree at `root` to start on `javaHome` with the
// tree's archive, which the machine must accept under full verification.
void expectStartWithTheArchive(const std::string& root,
                               const std::optional<std::string>& javaHome) {
  const RunResult result =
      launch(root, {{"JAVA_HOME", javaHome},
                    {"JAVA_TOOL_OPTIONS", "-Xshare:on -Xlog:cds=info -Xlog:class+load=info"}});
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_NE(result.out.find(kSampleLine), std::string::npos) << describe(result);
  const std::vector<std::string> opened = openedArchives(result);
  ASSERT_EQ(opened.size(), 1U) << describe(result);
  EXPECT_TRUE(sameFile(opened[0], root + kLibDir + kArchiveName)) << opened[0];
  // The JDK's classes come from the archive, the plug-in's from its class path.
  EXPECT_NE(result.out.find("[class,load] java.lang.Object source: shared objects file\n"),
            std::string::npos)
      << describe(result);
  EXPECT_NE(result.out.find("[class,load] kvel.plugin.vemb.motif.Quellorin source: file:"),
            std::string::npos)
      << describe(result);
}

// An installed tree of this build.
struct InstalledTree {
  InstalledTree() {
    const RunResult install = runProgram(
        CMAKE_COMMAND_PATH, {"--install", ZUMBRELKIN_BUILD_DIR, "--prefix", prefix.path()});
    EXPECT_EQ(install.exitStatus, 0) << describe(install);
  }
  const std::string& root() const { return prefix.path(); }
  TempDir prefix;
};

// A runtime image with the base module alone, made with the build's JDK's
// jlink: a JDK whose libjvm.so differs from the build's. Made once per
// process.
const std::string& baseRuntime() {
  static const std::string runtime = [] {
    static const TempDir* dir = new TempDir;
    const std::string path = dir->path() + "/runtime";
    const RunResult jlink = testing_support::makeBaseRuntime(path);
    EXPECT_EQ(jlink.exitStatus, 0) << describe(jlink);
    return path;
  }();
  return runtime;
}

// Mirrors the directory `from` into `to` with symbolic links, but for the
// paths in `copied` (relative to `from`), which are real copies.
void mirror(const fs::path& from, const fs::path& to, const std::vector<fs::path>& copied) {
  fs::create_directories(to);
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    const fs::path name = entry.path().filename();
    std::vector<fs::path> inside;
    bool copy = false;
    for (const fs::path& path : copied) {
      if (path == name) copy = true;
      if (*path.begin() == name && path != name) inside.push_back(path.lexically_relative(name));
    }
    if (copy) {
      fs::copy_file(entry.path(), to / name);
    } else if (!inside.empty()) {
      mirror(entry.path(), to / name, inside);
    } else {
      fs::create_symlink(entry.path(), to / name);
    }
  }
}

// ---------------------------------------------------------------------------
// The archive in use

class ArchiveInTree : public testing::TestWithParam<const char*> {};

TEST_P(ArchiveInTree, UsedUnderFullVerification) {
  std::optional<InstalledTree> installed;
  std::string root = ZUMBRELKIN_BUILD_DIR;
  if (std::string(GetParam()) == "Installed") {
    installed.emplace();
    root = installed->root();
    // Installed read-only.
    for (const char* name : {kArchiveName, kStampName}) {
      const fs::perms perms = fs::status(root + kLibDir + name).permissions();
      EXPECT_EQ(perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
                fs::perms::none)
          << name;
    }
  }
  expectStartWithTheArchive(root, std::nullopt);
  // Nothing is printed about it either.
  expectPlainStart(launch(root));
}

INSTANTIATE_TEST_SUITE_P(Trees, ArchiveInTree, testing::Values("Build", "Installed"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// Under the usual locales, no locale and a UTF-8 one, a start of the sample
// takes every JDK class from the archive (they differ in charset classes).
TEST(ArchiveInTree, CoversTheSampleUnderTheUsualLocales) {
  for (const std::optional<std::string>& locale :
       {std::optional<std::string>{}, std::optional<std::string>{"C.UTF-8"}}) {
    SCOPED_TRACE(locale.value_or("no locale"));
    const RunResult result =
        launch(ZUMBRELKIN_BUILD_DIR, {{"LANG", locale},
                                      {"LC_ALL", std::nullopt},
                                      {"LC_CTYPE", std::nullopt},
                                      {"JAVA_TOOL_OPTIONS", "-Xshare:on -Xlog:class+load=info"}});
    ASSERT_EQ(result.exitStatus, 0) << describe(result);
    std::vector<std::string> fromTheImage;
    for (const std::string& line : splitLines(result.out)) {
      if (line.find(" source: jrt:/") != std::string::npos) fromTheImage.push_back(line);
    }
    EXPECT_EQ(fromTheImage, std::vector<std::string>{}) << describe(result);
  }
}

struct ModeCase {
  const char* name;
  const char* optionsFile;
};

void PrintTo(const ModeCase& value, std::ostream* os) { *os << value.name; }

class ArchiveVerificationMode : public testing::TestWithParam<ModeCase> {};

// Without full verification the machine keeps the JDK's own archive.
TEST_P(ArchiveVerificationMode, OtherModesKeepTheJdksArchive) {
  const RunResult result =
      launch(ZUMBRELKIN_BUILD_DIR, {{"JAVA_TOOL_OPTIONS", "-Xshare:on -Xlog:cds=info"}},
             GetParam().optionsFile);
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_NE(result.out.find(kSampleLine), std::string::npos) << describe(result);
  const std::vector<std::string> opened = openedArchives(result);
  ASSERT_EQ(opened.size(), 1U) << describe(result);
  // The JDK has one archive for compressed object pointers and one without,
  // which a machine with a very large default heap takes.
  const std::string jdkArchives = std::string(ZUMBRELKIN_JAVA_HOME) + "/lib/server/classes";
  EXPECT_TRUE(sameFile(opened[0], jdkArchives + ".jsa") ||
              sameFile(opened[0], jdkArchives + "_nocoops.jsa"))
      << opened[0];
}

INSTANTIATE_TEST_SUITE_P(
    Options, ArchiveVerificationMode,
    testing::Values(ModeCase{"VerifyRemote", "zumbrelkin.brel.params=verifyremote\n"},
                    ModeCase{"NoVerify", "zumbrelkin.brel.params=noverify\n"}));

// ---------------------------------------------------------------------------
// Another JDK than the archive's

TEST(ArchiveOtherJdk, RuntimeImageOfItsOwnStartsWithoutTheArchive) {
  expectStartWithoutTheArchive(ZUMBRELKIN_BUILD_DIR, baseRuntime());
}

// The same JDK but for its libjvm.so, which the machine's own checks of the
// archive would not notice.
TEST(ArchiveOtherJdk, ChangedVirtualMachineLibraryStartsWithoutTheArchive) {
  const TempDir dir;
  const std::string jdk = dir.path() + "/jdk";
  mirror(ZUMBRELKIN_JAVA_HOME, jdk, {"lib/server/libjvm.so"});
  fs::permissions(jdk + "/lib/server/libjvm.so", fs::perms::owner_write, fs::perm_options::add);
  {
    std::ofstream library(jdk + "/lib/server/libjvm.so", std::ios::app | std::ios::binary);
    library << '\0';
  }
  expectStartWithoutTheArchive(ZUMBRELKIN_BUILD_DIR, jdk);
}

// ---------------------------------------------------------------------------
// A tree whose archive is missing or unusable

struct DamageCase {
  const char* name;
  std::function<void(const std::string& libDir)> damage;
  // Whether the stamp still matches, so that the machine gets the archive and
  // must refuse it by itself.
  bool handedOver = false;
};

void PrintTo(const DamageCase& value, std::ostream* os) { *os << value.name; }

class ArchiveDamaged : public testing::TestWithParam<DamageCase> {};

TEST_P(ArchiveDamaged, StartsAsWithoutAnArchive) {
  // A copy of the build tree's launcher and layers with the archive.
  const TempDir tree;
  fs::create_directories(tree.path() + "/bin");
  fs::create_directories(tree.path() + "/lib");
  fs::copy_file(ZUMBRELKIN_EXE, tree.path() + "/bin/zumbrelkin");
  fs::copy(std::string(ZUMBRELKIN_BUILD_DIR) + "/lib/zumbrelkin", tree.path() + "/lib/zumbrelkin");
  const std::string libDir = tree.path() + kLibDir;
  for (const char* name : {kArchiveName, kStampName}) {
    fs::permissions(libDir + name, fs::perms::owner_write, fs::perm_options::add);
  }
  GetParam().damage(libDir);
  if (GetParam().handedOver) {
    expectPlainStart(launch(tree.path()));
  } else {
    expectStartWithoutTheArchive(tree.path(), std::nullopt);
  }
}

void truncate(const std::string& file, std::uintmax_t size) { fs::resize_file(file, size); }

// Writes the stamp of the archive as it now is, as the dump would.
void restamp(const std::string& lib) {
  const RunResult stamp =
      runProgram(lib + "zumbrelkin-archive-stamp", {ZUMBRELKIN_JAVA_HOME, lib + kArchiveName});
  ASSERT_EQ(stamp.exitStatus, 0) << describe(stamp);
  std::ofstream(lib + kStampName, std::ios::binary | std::ios::trunc) << stamp.out;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, ArchiveDamaged,
    testing::Values(
        DamageCase{"NeitherArchiveNorStamp",
                   [](const std::string& lib) {
                     fs::remove(lib + kArchiveName);
                     fs::remove(lib + kStampName);
                   }},
        DamageCase{"NoArchive", [](const std::string& lib) { fs::remove(lib + kArchiveName); }},
        DamageCase{"NoStamp", [](const std::string& lib) { fs::remove(lib + kStampName); }},
        DamageCase{"Truncated",
                   [](const std::string& lib) {
                     truncate(lib + kArchiveName, fs::file_size(lib + kArchiveName) / 2);
                   }},
        DamageCase{"TruncatedWithAFreshStamp",
                   [](const std::string& lib) {
                     truncate(lib + kArchiveName, fs::file_size(lib + kArchiveName) / 2);
                     restamp(lib);
                   },
                   true},
        DamageCase{"GarbageWithAFreshStamp",
                   [](const std::string& lib) {
                     const std::uintmax_t size = fs::file_size(lib + kArchiveName);
                     std::ofstream(lib + kArchiveName, std::ios::binary | std::ios::trunc)
                         << std::string(size, 'Z');
                     restamp(lib);
                   },
                   true}));

// ---------------------------------------------------------------------------
// The re-dump command of an installed tree

TEST(ArchiveRedump, FollowsTheJdkThatJavaHomeNames) {
  const InstalledTree tree;
  const std::string dump = tree.root() + "/bin/zumbrelkin-dump-archive";
  const EnvironmentChanges quiet{{"JAVA_TOOL_OPTIONS", std::nullopt},
                                 {"LD_LIBRARY_PATH", std::nullopt}};

  // After an "upgrade" to the base runtime: dumped for it, and no longer
  // used on the build's JDK.
  EnvironmentChanges onRuntime = quiet;
  onRuntime["JAVA_HOME"] = baseRuntime();
  const RunResult toRuntime = runProgram(dump, {}, onRuntime);
  ASSERT_EQ(toRuntime.exitStatus, 0) << describe(toRuntime);
  expectStartWithTheArchive(tree.root(), baseRuntime());
  expectStartWithoutTheArchive(tree.root(), std::nullopt);
  for (const char* name : {kArchiveName, kStampName}) {
    const fs::perms perms = fs::status(tree.root() + kLibDir + name).permissions();
    EXPECT_EQ(perms & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read)
        << name;
  }

  // And back, with JAVA_HOME unset: the build's JDK.
  EnvironmentChanges onBuildJdk = quiet;
  onBuildJdk["JAVA_HOME"] = std::nullopt;
  const RunResult back = runProgram(dump, {}, onBuildJdk);
  ASSERT_EQ(back.exitStatus, 0) << describe(back);
  expectStartWithTheArchive(tree.root(), std::nullopt);
  expectStartWithoutTheArchive(tree.root(), baseRuntime());
}

// ---------------------------------------------------------------------------
// Training the archive on a plug-in

// Long enough for a JDK on a busy machine; a hang (a training that runs the
// plug-in again, say) fails the test.
const testing_support::RunLimits kTrainingLimits{.timeoutSeconds = 180};

// The environment of a plug-in's user: an empty home, nothing that hands the
// JDK options of its own, no display unless `display` is given.
EnvironmentChanges userEnvironment(const TempDir& home, const std::optional<std::string>& display) {
  return {{"HOME", home.path()},
          {"JAVA_HOME", std::nullopt},
          {"JAVA_TOOL_OPTIONS", std::nullopt},
          {"_JAVA_OPTIONS", std::nullopt},
          {"JDK_JAVA_OPTIONS", std::nullopt},
          {"LD_LIBRARY_PATH", std::nullopt},
          {"CLASSPATH", std::nullopt},
          {"DISPLAY", display}};
}

RunResult train(const InstalledTree& tree, const std::string& classPath,
                const std::optional<std::string>& display = std::nullopt) {
  const TempHome home;
  return runProgram(tree.root() + "/bin/zumbrelkin-dump-archive", {classPath},
                    userEnvironment(home, display), kTrainingLimits);
}

// Where each class of a run of the tree's launcher on `classPath` came from,
// by the machine's class loading log; sharing is required, so the run fails
// unless the machine accepts the tree's archive.
std::map<std::string, std::string> classSources(const InstalledTree& tree,
                                                const std::string& classPath,
                                                const std::optional<std::string>& display,
                                                const std::string& expectedLine) {
  const TempHome home;
  EnvironmentChanges env = userEnvironment(home, display);
  env["CLASSPATH"] = classPath;
  env["JAVA_TOOL_OPTIONS"] = "-Xshare:on -Xlog:class+load=info";
  const RunResult result = runProgram(tree.root() + "/bin/zumbrelkin", {}, env, kTrainingLimits);
  EXPECT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_NE(result.out.find(expectedLine), std::string::npos) << describe(result);
  static const std::regex loaded(R"(\[class,load\] (\S+) source: (.*)$)");
  std::map<std::string, std::string> sources;
  for (const std::string& line : splitLines(result.out)) {
    std::smatch match;
    if (std::regex_search(line, match, loaded)) sources[match[1]] = match[2];
  }
  return sources;
}

constexpr const char* kShared = "shared objects file";
constexpr const char* kEntryClassName = "kvel.plugin.vemb.motif.Quellorin";

// Expects the JDK classes `jdkClasses` to come from the tree's archive, and
// the plug-in's own class from its class path, never from the archive.
void expectTrained(const std::map<std::string, std::string>& sources,
                   const std::vector<std::string>& jdkClasses) {
  for (const std::string& name : jdkClasses) {
    ASSERT_TRUE(sources.contains(name)) << name << " was not loaded";
    EXPECT_EQ(sources.at(name), kShared) << name;
  }
  ASSERT_TRUE(sources.contains(kEntryClassName));
  EXPECT_TRUE(sources.at(kEntryClassName).starts_with("file:")) << sources.at(kEntryClassName);
}

// An X server of its own on a free display, for the time of a test.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    for (int number = 90; number < 190 && pid_ <= 0; ++number) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (fs::exists(socket) || fs::exists(lock)) continue;
      start(":" + std::to_string(number), socket);
    }
  }
  ~VirtualDisplay() { stop(); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  // Empty when no server could be started.
  const std::string& name() const { return name_; }

 private:
  void start(const std::string& display, const std::string& socket) {
    std::vector<std::string> args{"Xvfb",    display, "-nolisten", "tcp",
                                  "-screen", "0",     "800x600x24"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      pid_ = -1;
      return;
    }
    for (int tries = 0; tries < 300; ++tries) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {  // another server took the display
        pid_ = -1;
        return;
      }
      if (fs::exists(socket)) {
        name_ = display;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop();
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string name_;
};

TEST(ArchiveTraining, WindowPlugInUnderItsDisplay) {
  const VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "cannot start Xvfb (scripts/install-deps.sh installs it)";
  const InstalledTree tree;
  const std::vector<std::string> windowClasses{"javax.swing.JFrame", "javax.swing.JList",
                                               "sun.awt.X11.XToolkit"};
  const auto before = classSources(tree, PLUGIN_SWING_CLASSES, display.name(), "swing: painted");
  ASSERT_TRUE(before.contains("javax.swing.JFrame"));
  EXPECT_NE(before.at("javax.swing.JFrame"), kShared);

  const RunResult training = train(tree, PLUGIN_SWING_CLASSES, display.name());
  ASSERT_EQ(training.exitStatus, 0) << describe(training);
  EXPECT_NE(training.out.find("swing: painted"), std::string::npos) << describe(training);
  expectTrained(classSources(tree, PLUGIN_SWING_CLASSES, display.name(), "swing: painted"),
                windowClasses);
}

TEST(ArchiveTraining, PlugInInAJar) {
  const TempDir dir;
  const std::string jar = dir.path() + "/plugin.jar";
  const RunResult jarred = runProgram(std::string(ZUMBRELKIN_JAVA_HOME) + "/bin/jar",
                                      {"cf", jar, "-C", PLUGIN_IMAGE_CLASSES, "."});
  ASSERT_EQ(jarred.exitStatus, 0) << describe(jarred);
  const InstalledTree tree;
  // An empty directory too: the class path has more than one entry.
  const std::string classPath = dir.path() + ":" + jar;
  const RunResult training = train(tree, classPath);
  ASSERT_EQ(training.exitStatus, 0) << describe(training);
  const auto sources = classSources(tree, classPath, std::nullopt, "fill=336699");
  expectTrained(sources, {"java.awt.image.BufferedImage", "java.awt.Color"});
  EXPECT_EQ(sources.at(kEntryClassName), "file:" + jar);
  // The archive is used silently, as the one the build made.
  const TempHome home;
  EnvironmentChanges env = userEnvironment(home, std::nullopt);
  env["CLASSPATH"] = classPath;
  const RunResult plain = runProgram(tree.root() + "/bin/zumbrelkin", {}, env, kTrainingLimits);
  EXPECT_EQ(plain.exitStatus, 0) << describe(plain);
  EXPECT_EQ(plain.err, "") << describe(plain);
}

// A plug-in that never returns: the training is interrupted once it has
// started, as its user would with Ctrl-C (SIGTERM here: a background job of
// a script starts with SIGINT ignored, and the machine then ignores it too).
TEST(ArchiveTraining, InterruptedTrainingKeepsTheClassesLoadedUntilThen) {
  const InstalledTree tree;
  const auto before = classSources(tree, PLUGIN_SLEEPER_CLASSES, std::nullopt, "sleeper: started");
  ASSERT_TRUE(before.contains("java.util.regex.Pattern"));
  EXPECT_NE(before.at("java.util.regex.Pattern"), kShared);

  const TempDir dir;
  const std::string started = dir.path() + "/started";
  const TempHome home;
  EnvironmentChanges env = userEnvironment(home, std::nullopt);
  env["SLEEPER_STARTED"] = started;
  // The training runs as a job of its own (a process group), which gets the
  // signal once the plug-in has started.
  const RunResult training =
      runProgram("/bin/bash",
                 {"-c",
                  "set -m; \"$0\" \"$1\" & job=$!; "
                  "for i in $(seq 1200); do [ -e \"$2\" ] && break; sleep 0.1; done; "
                  "kill -TERM -- -$job; wait $job",
                  tree.root() + "/bin/zumbrelkin-dump-archive", PLUGIN_SLEEPER_CLASSES, started},
                 env, kTrainingLimits);
  // Had the check of the new archive run the sleeper again, the training
  // would not have ended.
  ASSERT_EQ(training.exitStatus, 0) << describe(training);
  EXPECT_TRUE(fs::exists(started));
  EXPECT_NE(training.err.find("zumbrelkin-dump-archive: interrupted"), std::string::npos)
      << describe(training);
  expectTrained(classSources(tree, PLUGIN_SLEEPER_CLASSES, std::nullopt, "sleeper: started"),
                {"java.util.regex.Pattern", "java.util.regex.Matcher"});
}

// The archive and stamp that are in use.
struct ArchivePair {
  explicit ArchivePair(const std::string& root)
      : archive(testing_support::readFile(root + kLibDir + kArchiveName)),
        stamp(testing_support::readFile(root + kLibDir + kStampName)) {}
  bool operator==(const ArchivePair&) const = default;
  std::string archive;
  std::string stamp;
};

struct FailureCase {
  const char* name;
  // Returns the class path to train on; may change the environment.
  std::function<std::string(const TempDir& scratch, EnvironmentChanges& env)> prepare;
  // Lines that must be on standard error; {scratch} stands for the scratch
  // directory's path.
  std::vector<std::string> expectedErr;
};

void PrintTo(const FailureCase& value, std::ostream* os) { *os << value.name; }

class ArchiveTrainingFailure : public testing::TestWithParam<FailureCase> {};

// A failed training says why, exits non-zero and changes nothing: the
// archive in use stays in use.
TEST_P(ArchiveTrainingFailure, SaysWhyAndChangesNothing) {
  const InstalledTree tree;
  const ArchivePair before(tree.root());
  const TempDir scratch;
  const TempHome home;
  EnvironmentChanges env = userEnvironment(home, std::nullopt);
  const std::string classPath = GetParam().prepare(scratch, env);
  const RunResult training =
      runProgram(tree.root() + "/bin/zumbrelkin-dump-archive", {classPath}, env, kTrainingLimits);
  EXPECT_EQ(training.exitStatus, 1) << describe(training);
  const std::vector<std::string> err = splitLines(training.err);
  for (std::string line : GetParam().expectedErr) {
    if (const auto at = line.find("{scratch}"); at != std::string::npos) {
      line.replace(at, 9, scratch.path());
    }
    EXPECT_NE(std::find(err.begin(), err.end(), line), err.end()) << line << "\n"
                                                                  << describe(training);
  }
  EXPECT_TRUE(ArchivePair(tree.root()) == before);
  std::vector<std::string> leftOver;
  for (const fs::directory_entry& entry : fs::directory_iterator(tree.root() + kLibDir)) {
    if (entry.path().filename().string().starts_with(".")) leftOver.push_back(entry.path());
  }
  EXPECT_EQ(leftOver, std::vector<std::string>{});
  expectStartWithTheArchive(tree.root(), std::nullopt);
}

// A copy of the build's JDK whose bin/java is the script `java`.
std::string jdkWithJava(const TempDir& scratch, const std::string& java) {
  const std::string jdk = scratch.path() + "/jdk";
  mirror(ZUMBRELKIN_JAVA_HOME, jdk, {"bin/java"});
  std::ofstream(jdk + "/bin/java", std::ios::trunc) << java;
  return jdk;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ArchiveTrainingFailure,
    testing::Values(
        FailureCase{"PlugInThrows",
                    [](const TempDir&, EnvironmentChanges&) { return PLUGIN_THROWER_CLASSES; },
                    {"zumbrelkin-dump-archive: the plug-in ended with status 1, so nothing was "
                     "changed (its output is above)"}},
        FailureCase{"NoEntryClass",
                    [](const TempDir& scratch, EnvironmentChanges&) { return scratch.path(); },
                    {"Quellorin: Couldn't find class kvel/plugin/vemb/motif/Quellorin",
                     "zumbrelkin-dump-archive: the plug-in ended with status 5, so nothing was "
                     "changed (its output is above)"}},
        FailureCase{"MissingClassPathEntry",
                    [](const TempDir& scratch, EnvironmentChanges&) {
                      return std::string(PLUGIN_IMAGE_CLASSES) + ":" + scratch.path() + "/x.jar";
                    },
                    {"zumbrelkin-dump-archive: {scratch}/x.jar: no such file or directory (in "
                     "the class path)"}},
        FailureCase{"DumpFails",
                    [](const TempDir& scratch, EnvironmentChanges& env) {
                      env["JAVA_HOME"] =
                          jdkWithJava(scratch, "#!/bin/sh\necho java broken >&2\nexit 1\n");
                      return PLUGIN_IMAGE_CLASSES;
                    },
                    {"zumbrelkin-dump-archive: dumping the archive failed:", "java broken"}},
        // The JDK's warnings about the class list are not thrown away.
        FailureCase{"DumpWarns",
                    [](const TempDir& scratch, EnvironmentChanges& env) {
                      env["JAVA_HOME"] = jdkWithJava(
                          scratch,
                          "#!/bin/sh\necho '[warning][cds] Your classlist may be out of "
                          "sync with the JDK or the application.'\nexec '" +
                              std::string(ZUMBRELKIN_JAVA_HOME) + "/bin/java' \"$@\"\n");
                      return PLUGIN_IMAGE_CLASSES;
                    },
                    {"[warning][cds] Your classlist may be out of sync with the JDK or the "
                     "application."}}),
    [](const auto& info) { return std::string(info.param.name); });

// A relative JAVA_HOME names the JDK from the caller's directory, though the
// dump runs in another.
TEST(ArchiveTraining, RelativeJavaHome) {
  const InstalledTree tree;
  const std::string home = ZUMBRELKIN_JAVA_HOME;
  ASSERT_TRUE(home.starts_with("/"));
  const TempHome user;
  EnvironmentChanges env = userEnvironment(user, std::nullopt);
  env["RELATIVE_JAVA_HOME"] = home.substr(1);
  const RunResult training =
      runProgram("/bin/sh",
                 {"-c", "cd / && JAVA_HOME=$RELATIVE_JAVA_HOME exec \"$0\" \"$1\"",
                  tree.root() + "/bin/zumbrelkin-dump-archive", PLUGIN_IMAGE_CLASSES},
                 env, kTrainingLimits);
  ASSERT_EQ(training.exitStatus, 0) << describe(training);
  expectTrained(classSources(tree, PLUGIN_IMAGE_CLASSES, std::nullopt, "fill=336699"),
                {"java.awt.image.BufferedImage"});
}

// ---------------------------------------------------------------------------
// The build's own archive

// A package upgrade of the JDK may keep its files' old dates: the build
// still dumps again, as the stamp no longer matches.
TEST(ArchiveBuild, DumpsAgainWhenTheJdkChangesButKeepsItsDate) {
  const TempDir dir;
  const std::string jdk = dir.path() + "/jdk";
  const std::string library = jdk + "/lib/server/libjvm.so";
  mirror(ZUMBRELKIN_JAVA_HOME, jdk, {"lib/server/libjvm.so"});
  const std::string build = dir.path() + "/build";
  const testing_support::RunLimits limits{.timeoutSeconds = 900};
  const RunResult configure = runProgram(
      CMAKE_COMMAND_PATH, {"-S", ZUMBRELKIN_SOURCE_DIR, "-B", build, "-DZUMBRELKIN_TESTS=OFF"},
      {{"JAVA_HOME", jdk}, {"CC", std::nullopt}, {"CXX", std::nullopt}}, limits);
  ASSERT_EQ(configure.exitStatus, 0) << describe(configure);
  const std::vector<std::string> buildArchive{"--build",     build, "--target",
                                              "jdk_archive", "-j",  "4"};
  const RunResult first = runProgram(CMAKE_COMMAND_PATH, buildArchive, {}, limits);
  ASSERT_EQ(first.exitStatus, 0) << describe(first);
  const std::string stampPath = build + kLibDir + kStampName;
  const std::string firstStamp = testing_support::readFile(stampPath);
  ASSERT_FALSE(firstStamp.empty());

  // The "upgrade": another library, dated long before the archive.
  const auto date = fs::last_write_time(library) - std::chrono::hours(24 * 365);
  fs::permissions(library, fs::perms::owner_write, fs::perm_options::add);
  std::ofstream(library, std::ios::app | std::ios::binary) << '\0';
  fs::last_write_time(library, date);

  const RunResult second = runProgram(CMAKE_COMMAND_PATH, buildArchive, {}, limits);
  ASSERT_EQ(second.exitStatus, 0) << describe(second);
  const std::string secondStamp = testing_support::readFile(stampPath);
  EXPECT_NE(secondStamp, firstStamp);
  const RunResult stamp = runProgram(build + kLibDir + "zumbrelkin-archive-stamp",
                                     {jdk, build + kLibDir + kArchiveName});
  EXPECT_EQ(stamp.out, secondStamp) << describe(stamp);
  expectStartWithTheArchive(build, jdk);

  // Nothing changed since: no dump.
  const RunResult third = runProgram(CMAKE_COMMAND_PATH, buildArchive, {}, limits);
  ASSERT_EQ(third.exitStatus, 0) << describe(third);
  EXPECT_EQ(third.out.find("zumbrelkin-dump-archive:"), std::string::npos) << describe(third);
}

}  // namespace
