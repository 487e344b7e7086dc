// The archive of the JDK's classes dumped under full verification, on the
// real JDK: the launcher hands it to the machine when it verifies all classes
// and the archive belongs to the JDK it loads, and starts exactly as without
// it, printing nothing about it, in every other case.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "process_runner.h"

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

// A dump that fails says so, and leaves no archive in use.
TEST(ArchiveRedump, FailureIsReportedAndTheLauncherStillStarts) {
  const InstalledTree tree;
  const TempDir dir;
  const std::string jdk = dir.path() + "/jdk";
  mirror(ZUMBRELKIN_JAVA_HOME, jdk, {"bin/java"});
  {
    std::ofstream java(jdk + "/bin/java", std::ios::trunc);
    java << "#!/bin/sh\necho java broken >&2\nexit 1\n";
  }
  const RunResult dump = runProgram(tree.root() + "/bin/zumbrelkin-dump-archive", {},
                                    {{"JAVA_HOME", jdk}, {"JAVA_TOOL_OPTIONS", std::nullopt}});
  EXPECT_EQ(dump.exitStatus, 1) << describe(dump);
  EXPECT_EQ(splitLines(dump.err),
            (std::vector<std::string>{"zumbrelkin-dump-archive: dumping the archive failed:",
                                      "java broken"}))
      << describe(dump);
  expectStartWithoutTheArchive(tree.root(), std::nullopt);
  expectStartWithoutTheArchive(tree.root(), jdk);
}

}  // namespace
