// Runs the launcher with the real JDK underneath and checks what a user sees:
// exit status, the launcher's lines on standard error, and what the Java entry
// class received (the test entry classes print it on standard output).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

using testing_support::describe;
using testing_support::EnvironmentChanges;
using testing_support::runProgram;
using testing_support::RunResult;
using testing_support::splitLines;
using testing_support::TempDir;
using testing_support::TempHome;

constexpr const char* kEnteredMain = "Quellorin: entered main";
constexpr const char* kStartedOk = "Quellorin: started Java VM OK";
constexpr const char* kCouldNotStart = "Quellorin: could not start Java VM";
constexpr const char* kCaughtException =
    "Quellorin: caught exception from kvel.plugin.Quellorin.start";
constexpr const char* kNoClass = "Quellorin: Couldn't find class kvel/plugin/vemb/motif/Quellorin";
constexpr const char* kNoMethod = "Quellorin: Couldn't find method kvel.plugin.Quellorin.start";
constexpr const char* kVersion = "1.1 EA3e  Apr-09-1998";
constexpr std::int64_t kMiB = 1024 * 1024;

std::string optionsLine(const std::string& params) {
  return "zumbrelkin.brel.params=" + params + "\n";
}

// The child's environment: the given home and class path (nullopt: unset), and
// nothing inherited that would choose another JDK, hand the JDK options of its
// own or give it a display.
EnvironmentChanges environmentFor(const TempDir& home, const std::optional<std::string>& classPath,
                                  const EnvironmentChanges& extra) {
  EnvironmentChanges env{{"HOME", home.path()},           {"CLASSPATH", classPath},
                         {"JAVA_HOME", std::nullopt},     {"JAVA_TOOL_OPTIONS", std::nullopt},
                         {"_JAVA_OPTIONS", std::nullopt}, {"DISPLAY", std::nullopt}};
  for (const auto& [name, value] : extra) env[name] = value;
  return env;
}

RunResult launch(const TempDir& home, const std::optional<std::string>& classPath,
                 const std::vector<std::string>& args = {}, const EnvironmentChanges& extra = {}) {
  return runProgram(ZUMBRELKIN_EXE, args, environmentFor(home, classPath, extra));
}

// The same with standard error sent into standard output's pipe. The virtual
// machine writes its start-up errors to standard output, the launcher to
// standard error: only one stream shows which came first.
RunResult launchMerged(const TempDir& home, const std::optional<std::string>& classPath) {
  return runProgram("/bin/sh", {"-c", "exec \"$0\" 2>&1", ZUMBRELKIN_EXE},
                    environmentFor(home, classPath, {}));
}

// The position of the first line equal to `line`, or of the first line that
// begins with it when `prefix`; -1 when there is none.
long indexOf(const std::vector<std::string>& lines, const std::string& line, bool prefix = false) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (prefix ? lines[i].starts_with(line) : lines[i] == line) return static_cast<long>(i);
  }
  return -1;
}

long countOf(const std::vector<std::string>& lines, const std::string& line) {
  return std::count(lines.begin(), lines.end(), line);
}

// The value of the probe's "key=value" line.
std::optional<std::string> probeValue(const RunResult& result, const std::string& key) {
  for (const std::string& line : splitLines(result.out)) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

std::int64_t maxMemory(const RunResult& result) {
  const std::optional<std::string> value = probeValue(result, "maxMemory");
  return value ? std::stoll(*value) : -1;
}

// A copy of the probe's classes in a directory whose path an options line can
// carry: the options tokenizer splits at blanks and dashes.
class DashFreeCopy {
 public:
  DashFreeCopy() {
    if (dir_.path().find_first_of(" -") != std::string::npos) return;
    path_ = dir_.path() + "/classes";
    std::filesystem::copy(JDK_PROBE_CLASSES, path_, std::filesystem::copy_options::recursive);
  }
  // Empty when the temporary directory's own path has a blank or a dash.
  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

// ---------------------------------------------------------------------------
// Start-up and hand-off

TEST(JdkRun, SampleClassRunsWithStatusZero) {
  const TempHome home;
  const RunResult result = launch(home, ZUMBRELKIN_SAMPLE_CLASSES);
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(
      splitLines(result.out),
      std::vector<std::string>{std::string("Quellorin sample started, trace off, ") + kVersion})
      << describe(result);
  EXPECT_EQ(result.err, "") << describe(result);
}

TEST(JdkRun, ExceptionFromStartIsReportedThenStatusOne) {
  const TempHome home;
  const RunResult result = launch(home, JDK_THROWER_CLASSES);
  EXPECT_EQ(result.exitStatus, 1) << describe(result);
  EXPECT_EQ(splitLines(result.out), std::vector<std::string>{"thrower: start(false)"})
      << describe(result);

  const std::vector<std::string> err = splitLines(result.err);
  const long caught = indexOf(err, kCaughtException);
  ASSERT_GE(caught, 0) << describe(result);
  EXPECT_EQ(countOf(err, kCaughtException), 1) << describe(result);
  // The virtual machine's description of the exception comes after the line.
  long description = -1;
  for (std::size_t i = 0; i < err.size(); ++i) {
    if (err[i].find("java.lang.IllegalStateException: thrown by the probe") != std::string::npos) {
      description = static_cast<long>(i);
      break;
    }
  }
  EXPECT_GT(description, caught) << describe(result);
  EXPECT_GT(indexOf(err, "\tat kvel.plugin.vemb.motif.Quellorin.start", true), description)
      << describe(result);
}

// A library of the JDK's that cannot be loaded: one line naming it with the
// loader's reason, then the failed creation's line and status 3.
void expectUnloadable(const RunResult& result, const std::string& library) {
  EXPECT_EQ(result.exitStatus, 3) << describe(result);
  EXPECT_EQ(result.out, "") << describe(result);
  const std::vector<std::string> err = splitLines(result.err);
  ASSERT_EQ(err.size(), 2U) << describe(result);
  EXPECT_TRUE(
      err[0].starts_with("zumbrelkin: cannot load the Java virtual machine from " + library + ": "))
      << describe(result);
  EXPECT_EQ(err[1], kCouldNotStart) << describe(result);
}

TEST(JdkRun, UnloadableVirtualMachineGivesOneLineThenStatusThree) {
  const TempHome home;
  const TempDir emptyJdk;
  expectUnloadable(launch(home, JDK_PROBE_CLASSES, {}, {{"JAVA_HOME", emptyJdk.path()}}),
                   emptyJdk.path() + "/lib/server/libjvm.so");
}

struct NotAFileCase {
  const char* name;
  const char* library;  // in the JDK
  bool fifo;            // else a directory
};

void PrintTo(const NotAFileCase& value, std::ostream* os) { *os << value.name; }

class JdkLibraryNotAFile : public testing::TestWithParam<NotAFileCase> {};

// A JDK library that is no regular file is refused at once: the loader would
// wait for ever to read a FIFO that has no writer.
TEST_P(JdkLibraryNotAFile, OneLineThenStatusThree) {
  const TempDir jdk;
  std::filesystem::create_directories(jdk.path() + "/lib/server");
  for (const std::string library : {"lib/server/libjvm.so", "lib/libjava.so"}) {
    if (library == GetParam().library) continue;
    std::filesystem::create_symlink(std::string(ZUMBRELKIN_JAVA_HOME) + "/" + library,
                                    jdk.path() + "/" + library);
  }
  const std::string library = jdk.path() + "/" + GetParam().library;
  if (GetParam().fifo) {
    ASSERT_EQ(mkfifo(library.c_str(), 0600), 0);
  } else {
    std::filesystem::create_directory(library);
  }

  const TempHome home;
  const RunResult result = runProgram(
      ZUMBRELKIN_EXE, {}, environmentFor(home, JDK_PROBE_CLASSES, {{"JAVA_HOME", jdk.path()}}),
      {.timeoutSeconds = 30});
  ASSERT_FALSE(result.timedOut) << describe(result);
  expectUnloadable(result, library);
  const std::vector<std::string> err = splitLines(result.err);
  ASSERT_FALSE(err.empty()) << describe(result);
  EXPECT_TRUE(err[0].ends_with(": not a regular file")) << describe(result);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, JdkLibraryNotAFile,
    testing::Values(NotAFileCase{"FifoAtTheVirtualMachine", "lib/server/libjvm.so", true},
                    NotAFileCase{"FifoAtTheCoreLibrary", "lib/libjava.so", true},
                    NotAFileCase{"FifoAtTheWindowLibrary", "lib/libawt.so", true},
                    NotAFileCase{"DirectoryAtTheVirtualMachine", "lib/server/libjvm.so", false}));

struct RefusedOptions {
  const char* name;
  const char* params;
  const char* vmMessage;  // how the virtual machine's own message begins
};

// Names the case in test listings (and in the names CTest gives the cases).
void PrintTo(const RefusedOptions& value, std::ostream* os) { *os << value.name; }

class JdkRefusal : public testing::TestWithParam<RefusedOptions> {};

// The virtual machine refuses the record: by returning an error, or through
// its abort path, which must still come back as a failed creation.
TEST_P(JdkRefusal, VirtualMachineMessageThenStatusThree) {
  const TempHome home(optionsLine(GetParam().params));
  const RunResult result = launchMerged(home, JDK_PROBE_CLASSES);
  EXPECT_EQ(result.exitStatus, 3) << describe(result);
  const std::vector<std::string> lines = splitLines(result.out);
  ASSERT_FALSE(lines.empty()) << describe(result);
  EXPECT_EQ(lines.back(), kCouldNotStart) << describe(result);
  EXPECT_EQ(countOf(lines, kCouldNotStart), 1) << describe(result);
  const long vmMessage = indexOf(lines, GetParam().vmMessage, true);
  EXPECT_GE(vmMessage, 0) << describe(result);
  EXPECT_LT(vmMessage, static_cast<long>(lines.size()) - 1) << describe(result);
  EXPECT_FALSE(probeValue(result, "trace").has_value()) << "the entry class ran\n"
                                                        << describe(result);
}

INSTANTIATE_TEST_SUITE_P(
    Options, JdkRefusal,
    testing::Values(RefusedOptions{"StackTooSmall", "ss 1000",
                                   "The Java thread stack size specified is too small"},
                    RefusedOptions{"HeapTooSmall", "mx 1000", "Too small maximum heap"}));

// ---------------------------------------------------------------------------
// An entry class that is not there, or is there but cannot be used

const std::string kEntryClassFile = "kvel/plugin/vemb/motif/Quellorin.class";

// The bytes of a compiled class in one of the test class directories.
std::string compiled(const char* classes, const std::string& file = kEntryClassFile) {
  return testing_support::readFile(std::string(classes) + "/" + file);
}

// Writes `bytes` where a class path of `dir` finds the entry class, and
// returns that class path.
std::string entryClassPath(const TempDir& dir, const std::string& bytes) {
  dir.write(kEntryClassFile, bytes);
  return dir.path();
}

struct NoClassCase {
  const char* name;
  std::string (*classPath)(const TempDir& dir);  // lays out the class path in `dir`
  const char* exception;  // what the exception's line holds; null: the line comes alone
  const char* cause;      // its "Caused by: " line without that; null: none
};

void PrintTo(const NoClassCase& value, std::ostream* os) { *os << value.name; }

class JdkNoClass : public testing::TestWithParam<NoClassCase> {};

// The line, then, unless the class is simply not on the class path, what the
// virtual machine says of the exception it left: its class and message, its
// cause. The entry class never runs.
TEST_P(JdkNoClass, LineThenWhyWithStatusFive) {
  const NoClassCase& c = GetParam();
  const TempHome home;
  const TempDir dir;
  const RunResult result = runProgram(
      ZUMBRELKIN_EXE, {}, environmentFor(home, c.classPath(dir), {}), {.timeoutSeconds = 60});
  ASSERT_FALSE(result.timedOut) << describe(result);
  EXPECT_EQ(result.exitStatus, 5) << describe(result);
  EXPECT_EQ(result.out, "") << describe(result);
  const std::vector<std::string> err = splitLines(result.err);
  if (c.exception == nullptr) {
    EXPECT_EQ(err, std::vector<std::string>{kNoClass}) << describe(result);
    return;
  }
  ASSERT_GE(err.size(), 2U) << describe(result);
  EXPECT_EQ(err[0], kNoClass) << describe(result);
  EXPECT_EQ(countOf(err, kNoClass), 1) << describe(result);
  EXPECT_NE(err[1].find(c.exception), std::string::npos) << describe(result);
  std::vector<std::string> causes;
  for (const std::string& line : err) {
    if (line.starts_with("Caused by: ")) causes.push_back(line.substr(11));
  }
  EXPECT_EQ(causes,
            c.cause == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.cause})
      << describe(result);
}

INSTANTIATE_TEST_SUITE_P(
    EntryClass, JdkNoClass,
    testing::Values(
        NoClassCase{"EmptyClassPath", [](const TempDir&) { return std::string(); }, nullptr,
                    nullptr},
        NoClassCase{"OnlyAnotherClassOfItsPackage",
                    [](const TempDir& dir) {
                      dir.write("kvel/plugin/vemb/motif/Base.class",
                                compiled(JDK_EXTENDS_CLASSES, "kvel/plugin/vemb/motif/Base.class"));
                      return dir.path();
                    },
                    nullptr, nullptr},
        NoClassCase{"InitializerThrows",
                    [](const TempDir&) { return std::string(JDK_INITIALIZER_CLASSES); },
                    "java.lang.ExceptionInInitializerError",
                    "java.lang.IllegalStateException: thrown by the initializer"},
        // Major version 255 in bytes 6 and 7 of the class file.
        NoClassCase{"CompiledForANewerJdk",
                    [](const TempDir& dir) {
                      std::string bytes = compiled(JDK_PROBE_CLASSES);
                      bytes.at(6) = '\x00';
                      bytes.at(7) = '\xff';
                      return entryClassPath(dir, bytes);
                    },
                    "java.lang.UnsupportedClassVersionError: kvel/plugin/vemb/motif/Quellorin has "
                    "been compiled by a more recent version of the Java Runtime (class file "
                    "version 255.0)",
                    nullptr},
        NoClassCase{
            "SuperclassMissing",
            [](const TempDir& dir) { return entryClassPath(dir, compiled(JDK_EXTENDS_CLASSES)); },
            "java.lang.NoClassDefFoundError: kvel/plugin/vemb/motif/Base",
            "java.lang.ClassNotFoundException: kvel.plugin.vemb.motif.Base"},
        NoClassCase{"TruncatedClassFile",
                    [](const TempDir& dir) {
                      const std::string bytes = compiled(JDK_PROBE_CLASSES);
                      return entryClassPath(dir, bytes.substr(0, bytes.size() / 2));
                    },
                    "java.lang.ClassFormatError: Truncated class file", nullptr},
        NoClassCase{"NotAClassFile",
                    [](const TempDir& dir) { return entryClassPath(dir, "not a class file\n"); },
                    "java.lang.ClassFormatError: Incompatible magic value", nullptr},
        // number's ireturn (0xac) after sipush 12345 becomes an areturn (0xb0).
        NoClassCase{"FailsVerification",
                    [](const TempDir& dir) {
                      std::string bytes = compiled(JDK_UNVERIFIABLE_CLASSES);
                      const std::string code("\x11\x30\x39\xac", 4);
                      const auto at = bytes.find(code);
                      if (at == std::string::npos ||
                          bytes.find(code, at + 1) != std::string::npos) {
                        throw std::runtime_error("number's code is not in the class file once");
                      }
                      bytes[at + 3] = '\xb0';
                      return entryClassPath(dir, bytes);
                    },
                    "java.lang.VerifyError: Bad type on operand stack", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JdkRun, StartWithAnotherDescriptorIsNotFoundWithStatusSix) {
  const TempHome home;
  const RunResult result = launch(home, JDK_WRONGSIG_CLASSES);
  EXPECT_EQ(result.exitStatus, 6) << describe(result);
  EXPECT_EQ(result.out, "") << "a start that is not static start(boolean) ran\n"
                            << describe(result);
  EXPECT_EQ(splitLines(result.err), std::vector<std::string>{kNoMethod}) << describe(result);
}

struct TraceCase {
  const char* name;
  std::vector<std::string> args;
  bool traced;
};

void PrintTo(const TraceCase& value, std::ostream* os) { *os << value.name; }

class JdkTrace : public testing::TestWithParam<TraceCase> {};

TEST_P(JdkTrace, FlagAndTraceLines) {
  const TempHome home;
  const RunResult result = launch(home, JDK_PROBE_CLASSES, GetParam().args);
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  const bool traced = GetParam().traced;
  EXPECT_EQ(probeValue(result, "trace"), traced ? "true" : "false") << describe(result);

  const std::vector<std::string> err = splitLines(result.err);
  const long probe = indexOf(err, traced ? "probe: start(true)" : "probe: start(false)");
  ASSERT_GE(probe, 0) << describe(result);
  if (traced) {
    EXPECT_EQ(indexOf(err, kEnteredMain), 0) << describe(result);
    const long started = indexOf(err, kStartedOk);
    EXPECT_GT(started, 0) << describe(result);
    EXPECT_LT(started, probe) << describe(result);
    EXPECT_EQ(countOf(err, kEnteredMain), 1) << describe(result);
    EXPECT_EQ(countOf(err, kStartedOk), 1) << describe(result);
  } else {
    EXPECT_EQ(indexOf(err, kEnteredMain), -1) << describe(result);
    EXPECT_EQ(indexOf(err, kStartedOk), -1) << describe(result);
  }
}

INSTANTIATE_TEST_SUITE_P(Arguments, JdkTrace,
                         testing::Values(TraceCase{"DashT", {"-t"}, true},
                                         TraceCase{"DashTThenMore", {"-t", "more"}, true},
                                         TraceCase{"NoArguments", {}, false},
                                         TraceCase{"DashTX", {"-tx"}, false},
                                         TraceCase{"Empty", {""}, false},
                                         TraceCase{"DashTSecond", {"first", "-t"}, false}));

struct VersionCase {
  const char* name;
  std::optional<std::string> inherited;
};

void PrintTo(const VersionCase& value, std::ostream* os) { *os << value.name; }

class JdkVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(JdkVersion, JavaSeesTheLaunchersVersion) {
  const TempHome home;
  const RunResult result =
      launch(home, JDK_PROBE_CLASSES, {}, {{"QUELLORIN_VERSION", GetParam().inherited}});
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(probeValue(result, "version"), std::string("[") + kVersion + "]") << describe(result);
}

INSTANTIATE_TEST_SUITE_P(Environment, JdkVersion,
                         testing::Values(VersionCase{"Unset", std::nullopt},
                                         VersionCase{"Inherited", "0.9 inherited  Jan-01-1997"},
                                         VersionCase{"InheritedEmpty", ""}));

struct ImageCase {
  const char* name;
  const char* optionsFile;
};

void PrintTo(const ImageCase& value, std::ostream* os) { *os << value.name; }

class JdkImage : public testing::TestWithParam<ImageCase> {};

// The JDK's imaging and its native libraries load inside the launcher's
// process, next to the launcher's own libraries of the same names.
TEST_P(JdkImage, DrawsIntoABufferedImage) {
  const TempHome home(GetParam().optionsFile);
  const RunResult result = launch(home, JDK_IMAGE_CLASSES);
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(splitLines(result.out),
            (std::vector<std::string>{"headless=true", "fill=336699", "line=ff0000"}))
      << describe(result);
  EXPECT_EQ(result.err, "") << describe(result);
}

INSTANTIATE_TEST_SUITE_P(
    Headless, JdkImage,
    testing::Values(ImageCase{"ByProperty", "zumbrelkin.brel.params=-Djava.awt.headless=true\n"},
                    ImageCase{"NoDisplay", ""}));

// ---------------------------------------------------------------------------
// The options file reaching the virtual machine

TEST(JdkOptions, PropertyIsWhatGetPropertyReturns) {
  const TempHome home(optionsLine("-Dprobe.value=hello"));
  const RunResult result = launch(home, JDK_PROBE_CLASSES);
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(probeValue(result, "property"), "hello") << describe(result);
}

TEST(JdkOptions, MaxHeapSizeChangesMaxMemory) {
  const TempHome plainHome;
  const RunResult plain = launch(plainHome, JDK_PROBE_CLASSES);
  ASSERT_EQ(plain.exitStatus, 0) << describe(plain);
  const TempHome home(optionsLine("mx 48m"));
  const RunResult sized = launch(home, JDK_PROBE_CLASSES);
  ASSERT_EQ(sized.exitStatus, 0) << describe(sized);

  // The machine may keep a little of the maximum heap for itself.
  const auto inRange = [](std::int64_t bytes) { return bytes > 32 * kMiB && bytes <= 48 * kMiB; };
  EXPECT_TRUE(inRange(maxMemory(sized))) << describe(sized);
  EXPECT_FALSE(inRange(maxMemory(plain))) << "the default maximum already lies in the range\n"
                                          << describe(plain);
}

TEST(JdkOptions, VerboseGcShowsTheGcLog) {
  const TempHome home(optionsLine("verbosegc"));
  const RunResult result = launch(home, JDK_PROBE_CLASSES);
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  const std::vector<std::string> out = splitLines(result.out);
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string& line) {
    return line.find("][gc]") != std::string::npos;
  })) << describe(result);
  EXPECT_TRUE(probeValue(result, "trace").has_value()) << describe(result);
}

TEST(JdkOptions, ClassPathFromOptionsLoadsTheEntryClass) {
  const DashFreeCopy classes;
  if (classes.path().empty()) {
    GTEST_SKIP() << "the temporary directory's path has a blank or a dash, which an options "
                    "line cannot carry";
  }

  // "classpath" alone, with no CLASSPATH in the environment.
  const TempHome setHome(optionsLine("classpath " + classes.path()));
  const RunResult set = launch(setHome, std::nullopt);
  EXPECT_EQ(set.exitStatus, 0) << describe(set);
  EXPECT_EQ(probeValue(set, "classpath"), classes.path()) << describe(set);

  // "cp" in front of a CLASSPATH that holds no entry class.
  const TempDir other;
  const TempHome joinHome(optionsLine("cp " + classes.path()));
  const RunResult joined = launch(joinHome, other.path());
  EXPECT_EQ(joined.exitStatus, 0) << describe(joined);
  EXPECT_EQ(probeValue(joined, "classpath"), classes.path() + ":" + other.path())
      << describe(joined);
}

// The parse stops at the illegal option: the size before it still counts, the
// property list is not handed over, and the machine starts all the same.
TEST(JdkOptions, IllegalOptionIsReportedAndTheMachineStarts) {
  const TempHome home(optionsLine("mx 48m -Dprobe.value=hello -bogus -Dlater=x"));
  const RunResult result = launch(home, JDK_PROBE_CLASSES);
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  const std::vector<std::string> err = splitLines(result.err);
  EXPECT_EQ(countOf(err, "zumbrelkin process: Illegal option: -bogus"), 1) << describe(result);
  EXPECT_LT(indexOf(err, "zumbrelkin process: Illegal option: -bogus"),
            indexOf(err, "probe: start(false)"))
      << describe(result);
  EXPECT_EQ(probeValue(result, "trace"), "false") << describe(result);
  EXPECT_EQ(probeValue(result, "property"), "null") << describe(result);
  EXPECT_LE(maxMemory(result), 48 * kMiB) << describe(result);
}

// ---------------------------------------------------------------------------
// A runtime image with the base module alone: no window library

// Made once for the suite with the build's JDK's jlink.
class JdkBaseRuntime : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    runtime_ = dir_->path() + "/runtime";
    jlinkResult_ = new RunResult(testing_support::makeBaseRuntime(runtime_));
  }
  static void TearDownTestSuite() {
    delete jlinkResult_;
    delete dir_;
  }
  void SetUp() override {
    ASSERT_EQ(jlinkResult_->exitStatus, 0) << describe(*jlinkResult_);
    ASSERT_FALSE(std::filesystem::exists(runtime_ + "/lib/libawt.so"));
  }

  static inline TempDir* dir_ = nullptr;
  static inline std::string runtime_;
  static inline RunResult* jlinkResult_ = nullptr;
};

TEST_F(JdkBaseRuntime, SampleRunsWithoutTheWindowLibrary) {
  const TempHome home(optionsLine("-Dprobe.value=base"));
  const RunResult result = launch(home, JDK_PROBE_CLASSES, {"-t"}, {{"JAVA_HOME", runtime_}});
  ASSERT_EQ(result.exitStatus, 0) << describe(result);
  EXPECT_EQ(probeValue(result, "property"), "base") << describe(result);
  EXPECT_EQ(splitLines(result.err),
            (std::vector<std::string>{kEnteredMain, kStartedOk, "probe: start(true)"}))
      << describe(result);
}

// A window library that is there but cannot be loaded is still an error.
TEST_F(JdkBaseRuntime, BrokenWindowLibraryStopsTheStart) {
  const TempDir jdk;
  std::filesystem::create_directories(jdk.path() + "/lib/server");
  std::filesystem::create_symlink(runtime_ + "/lib/server/libjvm.so",
                                  jdk.path() + "/lib/server/libjvm.so");
  std::filesystem::create_symlink(runtime_ + "/lib/libjava.so", jdk.path() + "/lib/libjava.so");
  jdk.write("lib/libawt.so", "not a shared library\n");

  const TempHome home;
  expectUnloadable(launch(home, JDK_PROBE_CLASSES, {}, {{"JAVA_HOME", jdk.path()}}),
                   jdk.path() + "/lib/libawt.so");
}

// ---------------------------------------------------------------------------
// The end of the run: through the Java runtime's shutdown sequence

struct ShutdownCase {
  const char* name;
  bool throws;      // start ends with an exception
  bool refuseExit;  // a security manager refuses System.exit
  int status;
};

void PrintTo(const ShutdownCase& value, std::ostream* os) { *os << value.name; }

class JdkShutdown : public testing::TestWithParam<ShutdownCase> {};

// start leaves a shutdown hook, a file to delete on exit and a thread, not a
// daemon, that sleeps for a minute. System.exit runs the first two and does
// not wait for the third. Refused, it leaves the C library's exit to end the
// run, as soon, without either and without a word about the refusal.
TEST_P(JdkShutdown, HooksAndDeleteOnExitRunAndNoThreadIsWaitedFor) {
  const ShutdownCase& c = GetParam();
  const TempHome home;
  const TempDir files;
  const auto set = [](bool on) { return on ? std::optional<std::string>("1") : std::nullopt; };
  const EnvironmentChanges extra{{"SHUTDOWN_PROBE_DIR", files.path()},
                                 {"SHUTDOWN_PROBE_THROW", set(c.throws)},
                                 {"SHUTDOWN_PROBE_REFUSE_EXIT", set(c.refuseExit)}};
  // Far below the sleeping thread's minute, far above any start-up.
  const RunResult result =
      runProgram(ZUMBRELKIN_EXE, {}, environmentFor(home, JDK_SHUTDOWN_CLASSES, extra),
                 {.timeoutSeconds = 30});
  ASSERT_FALSE(result.timedOut) << "the end of the run waited for the sleeping thread\n"
                                << describe(result);
  EXPECT_EQ(result.signal, 0) << describe(result);
  EXPECT_EQ(result.exitStatus, c.status) << describe(result);
  EXPECT_EQ(result.out, "") << describe(result);

  const bool shutdownRan = !c.refuseExit;
  EXPECT_EQ(std::filesystem::exists(files.path() + "/hook-ran"), shutdownRan) << describe(result);
  EXPECT_EQ(std::filesystem::exists(files.path() + "/delete-on-exit"), !shutdownRan)
      << describe(result);

  // The launcher's lines as before; the hook's line, when it runs, last. The
  // virtual machine warns about the security manager; those lines are left
  // out.
  std::vector<std::string> err;
  for (const std::string& line : splitLines(result.err)) {
    if (!line.starts_with("WARNING: ")) err.push_back(line);
  }
  ASSERT_GE(err.size(), 1U) << describe(result);
  EXPECT_EQ(err.front(), "shutdown: start returns, sleeper alive") << describe(result);
  std::size_t described = 1;
  if (c.throws) {
    ASSERT_GE(err.size(), 3U) << describe(result);
    EXPECT_EQ(err[1], kCaughtException) << describe(result);
    EXPECT_NE(err[2].find("java.lang.IllegalStateException: thrown by the shutdown probe"),
              std::string::npos)
        << describe(result);
    described = 3;
    while (described < err.size() && err[described].starts_with("\tat ")) ++described;
  }
  std::vector<std::string> rest(err.begin() + static_cast<long>(described), err.end());
  EXPECT_EQ(rest, shutdownRan ? std::vector<std::string>{"shutdown: hook ran"}
                              : std::vector<std::string>{})
      << describe(result);
}

INSTANTIATE_TEST_SUITE_P(Ends, JdkShutdown,
                         testing::Values(ShutdownCase{"Returns", false, false, 0},
                                         ShutdownCase{"Throws", true, false, 1},
                                         ShutdownCase{"ReturnsExitRefused", false, true, 0},
                                         ShutdownCase{"ThrowsExitRefused", true, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// LD_LIBRARY_PATH naming the JDK's directories, which hold libraries of the
// layers' names

struct LibraryPathCase {
  const char* name;
  std::vector<std::string> directories;  // in the JDK, in LD_LIBRARY_PATH's order
};

void PrintTo(const LibraryPathCase& value, std::ostream* os) { *os << value.name; }

class JdkLibraryPath : public testing::TestWithParam<LibraryPathCase> {};

// The executable still loads its own layers: the machine is created from the
// launcher's record, so the options line's property reaches it.
TEST_P(JdkLibraryPath, TheLaunchersOwnLayersCreateTheMachine) {
  std::string libraryPath;
  for (const std::string& directory : GetParam().directories) {
    if (!libraryPath.empty()) libraryPath += ':';
    libraryPath += std::string(ZUMBRELKIN_JAVA_HOME) + "/" + directory;
  }
  const TempHome home(optionsLine("-Dprobe.value=layers"));
  const RunResult result =
      launch(home, JDK_PROBE_CLASSES, {"-t"}, {{"LD_LIBRARY_PATH", libraryPath}});
  ASSERT_EQ(result.exitStatus, 0) << libraryPath << "\n" << describe(result);
  EXPECT_EQ(probeValue(result, "property"), "layers") << describe(result);
  EXPECT_EQ(splitLines(result.err),
            (std::vector<std::string>{kEnteredMain, kStartedOk, "probe: start(true)"}))
      << describe(result);
}

INSTANTIATE_TEST_SUITE_P(JdkDirectories, JdkLibraryPath,
                         testing::Values(LibraryPathCase{"Server", {"lib/server"}},
                                         LibraryPathCase{"Lib", {"lib"}},
                                         LibraryPathCase{"ServerThenLib", {"lib/server", "lib"}}));

}  // namespace
