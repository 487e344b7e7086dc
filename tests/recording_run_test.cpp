// Runs the launcher against the recording stand-in for libjvm.so and checks
// what reaches the virtual machine: the initialization record, the calls into
// the invocation interface and the JNI environment, the lines on standard
// error and the exit status.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "process_runner.h"

#ifndef RECORDING_JVM
#error "RECORDING_JVM must name the recording libjvm.so"
#endif

namespace {

using testing_support::EnvironmentChanges;
using testing_support::readFile;
using testing_support::runProgram;
using testing_support::RunResult;
using testing_support::splitLines;
using testing_support::TempDir;
using testing_support::TempHome;

using Record = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

// Only a line that starts with exactly this text, at its first byte and in this case, gives its
// remainder as the options string. The FileCase table shows that a blank or other text before it,
// another case, or a missing "=" each leave the line unused.
const std::string kKey = "zumbrelkin.brel.params=";
// The message ends with a single dash, and tests append the offending token to it. The launcher
// shows one dash whatever stood before the token: "--bogus" and a bare "bogus" after a blank both
// give "-bogus".
const std::string kIllegal = "zumbrelkin process: Illegal option: -";
// Written when JNI_CreateJavaVM returns anything other than zero, whether negative or positive.
// The run then exits with status 3, having made only the defaults and create calls.
const std::string kCouldNotStart = "Quellorin: could not start Java VM";
// Written only when tracing is on, before the options are parsed. IllegalOptionThenFailedCreation
// expects it ahead of an illegal-option line.
const std::string kEnteredMain = "Quellorin: entered main";
// Written with tracing on once the machine has been created, so after any option lines. It never
// appears when creation fails.
const std::string kStartedOk = "Quellorin: started Java VM OK";
// Written when the entry class cannot be found or used; the run exits with status 5.
const std::string kNoClass = "Quellorin: Couldn't find class kvel/plugin/vemb/motif/Quellorin";
// Written when the static start method cannot be looked up; the run exits with status 6.
const std::string kNoMethod = "Quellorin: Couldn't find method kvel.plugin.Quellorin.start";
// Written when start returns with an exception pending. The described line follows it and the run
// exits with status 1.
const std::string kCaught = "Quellorin: caught exception from kvel.plugin.Quellorin.start";
// How the stand-in describes an exception, and each of its causes.
std::string described(const std::string& exception) {
  // Tests compare whole lines of standard error, so this prefix must match the recording library's
  // output byte for byte.
  return "recording-jvm: exception described: " + exception;
}
std::string causedBy(const std::string& exception) {
  // The recording library writes one such line per cause, after the described line.
  // RecordingUnusable expects them in the order its causes table gives.
  return "recording-jvm: caused by: " + exception;
}
// The exception that start leaves pending when RECORDING_JVM_THROW is set, in the form in which
// ExceptionDescribe reports it.
const std::string kDescribed = described("java.lang.IllegalStateException: thrown by start");
// The value QUELLORIN_VERSION must carry in the machine's environment. It is compared after
// quoting with q, as the log writes it.
const std::string kVersion = "1.1 EA3e  Apr-09-1998";

// Text as the stand-in logs it (for printable text without quotes or
// backslashes, which is all the tables use).
std::string q(const std::string& text) { return "\"" + text + "\""; }

// A property list as the stand-in logs it: the entries, then the null entry.
std::string props(const Lines& entries) {
  // The separator is written after every entry, so the null entry always closes the list. For
  // example {"a=1"} gives ["a=1", null], and an empty list gives [null], as
  // NojitRemovesTheOnlyEntry expects.
  std::string out = "[";
  for (const std::string& entry : entries) out += q(entry) + ", ";
  return out + "null]";
}

// The record the machine receives when no option changes it: the stand-in's
// defaults, except the class path from CLASSPATH and verification of all
// classes. The stand-in's default `version` is not 0x00010001, so a launcher
// that wrote the version again after the defaults call would show here.
Record launchDefaults(const std::optional<std::string>& classpath) {
  // Every value is logged as text, so each is compared as a string. Only the classpath argument
  // varies. Nullopt gives the bare word null, while a value is quoted, so the empty string gives
  // "".
  return {
      {"version", "0x7e570001"},
      {"properties", "default"},
      {"checkSource", "11"},
      {"nativeStackSize", "12"},
      {"javaStackSize", "13"},
      {"minHeapSize", "14"},
      {"maxHeapSize", "15"},
      {"verifyMode", "2"},
      {"classpath", classpath ? q(*classpath) : "null"},
      {"vfprintf", "default"},
      {"exit", "default"},
      {"abort", "default"},
      {"enableClassGC", "21"},
      {"enableVerboseGC", "22"},
      {"disableAsyncGC", "23"},
      {"verbose", "24"},
      {"debugging", "1"},
      {"debugPort", "8000"},
  };
}

// The record is taken by value, so the defaults passed in stay untouched. Each change overwrites
// its field, or adds a field the defaults lack, which then makes an equality check fail. For
// example, {{"verbose","1"}} turns the default "24" into "1" and leaves the other seventeen fields
// as they were.
Record withChanges(Record record, const Record& changes) {
  for (const auto& [field, value] : changes) record[field] = value;
  return record;
}

// The launcher sets this version before asking for the defaults, and the log shows the version as
// passed in. The record then shows whatever the call left, which is how launchDefaults tells that
// the version was not written again.
const std::string kDefaultsCall = "call JNI_GetDefaultJavaVMInitArgs version=0x00010001";
const std::string kCreateCall = "call JNI_CreateJavaVM";

// The calls up to start's return and the check for an exception, with the
// trace flag as given.
Lines startCalls(int flag, const std::string& exception) {
  // ExceptionClear comes straight after creation, so anything the machine left pending is dropped
  // before FindClass; the ExceptionPendingAtCreation cases rely on this. The boolean passed to
  // start is the trace flag, logged as 0 or 1. The last entry is "null" when start returned
  // cleanly and "exception" when it left one pending.
  return {kDefaultsCall,
          kCreateCall,
          "call ExceptionClear",
          "call FindClass \"kvel/plugin/vemb/motif/Quellorin\"",
          "call GetStaticMethodID entry \"start\" \"(Z)V\"",
          "call CallStaticVoidMethod entry start " + std::to_string(flag),
          "call ExceptionOccurred " + exception};
}

// The calls that end the run through System.exit with `status`, as far as
// the machine lets them get (`count` of them).
Lines exitCalls(int status, std::size_t count = 3) {
  // The three steps of ending through System.exit: find the class, look up exit taking an int,
  // then call it with the run's status.
  Lines calls{"call FindClass \"java/lang/System\"",
              "call GetStaticMethodID system \"exit\" \"(I)V\"",
              "call CallStaticVoidMethod system exit " + std::to_string(status)};
  // resize cuts the list at the point where the machine stopped the launcher. A count of 1 keeps
  // only the FindClass (NoSystemClass), and 2 keeps the lookup as well (NoExitMethod). A count
  // above 3 would pad the list with empty lines.
  calls.resize(count);
  return calls;
}

// The first list is taken by value and extended, so callers can chain calls on temporaries.
Lines joined(Lines first, const Lines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The calls of a run whose start returns normally.
Lines normalCalls(int flag, std::size_t exitCount = 3) {
  // A clean start ends through System.exit with status 0.
  return joined(startCalls(flag, "null"), exitCalls(0, exitCount));
}

// The calls of a run whose start leaves an exception pending: it is
// described, then the run ends with status 1.
Lines throwingCalls(int flag, std::size_t exitCount = 3) {
  // ExceptionDescribe sits between the ExceptionOccurred that reported the exception and the
  // System lookup, and the exit status becomes 1.
  return joined(joined(startCalls(flag, "exception"), {"call ExceptionDescribe"}),
                exitCalls(1, exitCount));
}

// A prefix of a normal run, for runs that stop early. A count of 2 ends after creation, 4 after
// FindClass of the entry class, and 5 after the lookup of start.
Lines firstCalls(std::size_t count) {
  Lines calls = normalCalls(0);
  calls.resize(count);
  return calls;
}

// After FindClass of the entry class failed with the class simply not
// there: the launcher takes the exception and finds it is a
// NoClassDefFoundError naming the entry class, caused by a
// ClassNotFoundException for it.
Lines plainNoClassCalls() {
  // An exception object is logged as its class name in angle brackets. Each CallObjectMethod must
  // be followed by ExceptionOccurred, and each string read must be released. Only when the message
  // names the entry class in slash form, and the cause's message names it in dot form, does the
  // launcher treat this as plain absence and write kNoClass with nothing described.
  const std::string noClassDef = "<java/lang/NoClassDefFoundError>";
  const std::string notFound = "<java/lang/ClassNotFoundException>";
  return joined(firstCalls(4),
                {
                    "call ExceptionOccurred exception",
                    "call ExceptionClear",
                    "call FindClass \"java/lang/NoClassDefFoundError\"",
                    "call IsInstanceOf " + noClassDef + " java/lang/NoClassDefFoundError",
                    "call FindClass \"java/lang/Throwable\"",
                    "call GetMethodID java/lang/Throwable \"getMessage\" \"()Ljava/lang/String;\"",
                    "call GetMethodID java/lang/Throwable \"getCause\" \"()Ljava/lang/Throwable;\"",
                    "call CallObjectMethod " + noClassDef + " getMessage",
                    "call ExceptionOccurred null",
                    "call GetStringUTFChars \"kvel/plugin/vemb/motif/Quellorin\"",
                    "call ReleaseStringUTFChars \"kvel/plugin/vemb/motif/Quellorin\"",
                    "call CallObjectMethod " + noClassDef + " getCause",
                    "call ExceptionOccurred null",
                    "call FindClass \"java/lang/ClassNotFoundException\"",
                    "call IsInstanceOf " + notFound + " java/lang/ClassNotFoundException",
                    "call CallObjectMethod " + notFound + " getMessage",
                    "call ExceptionOccurred null",
                    "call GetStringUTFChars \"kvel.plugin.vemb.motif.Quellorin\"",
                    "call ReleaseStringUTFChars \"kvel.plugin.vemb.motif.Quellorin\"",
                });
}

// After GetStaticMethodID of start failed for want of such a method.
Lines plainNoMethodCalls() {
  // For the method, the launcher checks only that the pending exception is a NoSuchMethodError. It
  // reads no message or cause before writing kNoMethod.
  return joined(firstCalls(5), {
                                   "call ExceptionOccurred exception",
                                   "call ExceptionClear",
                                   "call FindClass \"java/lang/NoSuchMethodError\"",
                                   "call IsInstanceOf <java/lang/NoSuchMethodError> "
                                   "java/lang/NoSuchMethodError",
                               });
}

// After a lookup that gave null with nothing pending: nothing to inspect.
Lines nothingPendingCalls(std::size_t count) {
  // Here the lookup gave null and ExceptionOccurred also gave null, yet the launcher still calls
  // ExceptionClear. Use a count of 4 for the class lookup and 5 for the method lookup.
  return joined(firstCalls(count), {"call ExceptionOccurred null", "call ExceptionClear"});
}

// The fields of one launch, filled by designated initializers. C++20 requires these to name the
// fields in declaration order, which is why tests write .args before .optionsFile before .env.
struct Launch {
  Lines args{};
  std::optional<std::string> optionsFile{};  // the options file's bytes; none: no file
  std::optional<std::string> classpath{};    // CLASSPATH; none: unset
  EnvironmentChanges env{};                  // applied last: machine behaviour, HOME
  // Limits for the child process. Only the file-kind and empty-HOME tests set them.
  testing_support::RunLimits limits{};
};

// What one launch produced, with the recording library's log split by kind of line.
struct Outcome {
  RunResult result;
  Lines err;
  Lines calls;  // the "call", "trap" and "pending" lines of the log, in order
  // The slots through which start and System.exit were called, in order;
  // `calls` shows either as "CallStaticVoidMethod".
  Lines staticCallOperations;
  // Maps a field name to its logged value, taken from each "record" line; a later line for the
  // same field replaces an earlier one.
  Record record;
  // The text after "env QUELLORIN_VERSION ", quotes included. It stays empty when the log has no
  // such line.
  std::optional<std::string> versionVariable;
};

// Each call makes its own home directory and log directory, so no two runs share an options file
// or log lines.
Outcome run(const Launch& launch) {
  TempHome home;
  // Without a given file the fresh home has no .java/properties, so the launcher finds no options.
  if (launch.optionsFile) home.write(".java/properties", *launch.optionsFile);
  TempDir logDir;
  // Because the log sits in a directory made for this run, no earlier run's lines can appear in
  // it.
  const std::string logPath = logDir.path() + "/recording.log";

  // LD_PRELOAD loads the recording library ahead of the others, so its JNI symbols are the ones
  // the launcher gets. Every behaviour variable and QUELLORIN_VERSION is listed as unset, so the
  // surrounding environment cannot steer the machine, and a logged version can only come from the
  // launcher.
  EnvironmentChanges env{
      {"LD_PRELOAD", RECORDING_JVM},
      {"RECORDING_JVM_LOG", logPath},
      {"HOME", home.path()},
      {"CLASSPATH", launch.classpath},
      {"QUELLORIN_VERSION", std::nullopt},
      {"RECORDING_JVM_CREATE_RESULT", std::nullopt},
      {"RECORDING_JVM_NO_CLASS", std::nullopt},
      {"RECORDING_JVM_NO_METHOD", std::nullopt},
      {"RECORDING_JVM_THROW", std::nullopt},
      {"RECORDING_JVM_PENDING_AT_CREATE", std::nullopt},
      {"RECORDING_JVM_SYSTEM_EXIT", std::nullopt},
      {"RECORDING_JVM_FAIL", std::nullopt},
  };
  // The test's own changes are applied after the base ones, so a given HOME replaces the fresh
  // home and machine switches take effect.
  for (const auto& [name, value] : launch.env) env[name] = value;

  Outcome outcome;
  // The launcher binary is named by ZUMBRELKIN_EXE, and its standard error is kept whole for
  // failure messages.
  outcome.result = runProgram(ZUMBRELKIN_EXE, launch.args, env, launch.limits);
  outcome.err = splitLines(outcome.result.err);
  // A "record " line holds the field after seven characters and the value after the next space.
  // "record verbose 1" gives field verbose and value 1. With no further space, find returns npos,
  // substr takes the rest as the field and the value is empty.
  for (const std::string& line : splitLines(readFile(logPath))) {
    if (line.starts_with("record ")) {
      const auto space = line.find(' ', 7);
      outcome.record[line.substr(7, space - 7)] =
          space == std::string::npos ? "" : line.substr(space + 1);
    } else if (line.starts_with("env QUELLORIN_VERSION ")) {
      // 22 is the length of "env QUELLORIN_VERSION ", so what is kept is the logged value with its
      // quotes.
      outcome.versionVariable = line.substr(22);
    } else if (line.starts_with("call CallStaticVoidMethod")) {
      // The operation name runs from the fifth character to the next space. A hypothetical "call
      // CallStaticVoidMethodV system exit 0" would keep CallStaticVoidMethodV here but enter calls
      // as "call CallStaticVoidMethod system exit 0". The call tables therefore match whichever
      // form was used, and the real name is checked separately.
      const auto space = line.find(' ', 5);
      outcome.staticCallOperations.push_back(line.substr(5, space - 5));
      outcome.calls.push_back("call CallStaticVoidMethod" + line.substr(space));
    } else {
      // This covers "trap", "pending" and any other line. The expected lists hold only call lines,
      // so any such line makes the comparison fail.
      outcome.calls.push_back(line);
    }
  }
  return outcome;
}

// What every run shares: it ends by exit (no signal) and writes nothing to
// standard output.
void expectCleanEnd(const Outcome& outcome, int status) {
  // Checked first because an exit status means nothing for a run ended by a signal. Standard error
  // is attached to the failure to show why.
  EXPECT_EQ(outcome.result.signal, 0) << outcome.result.err;
  EXPECT_EQ(outcome.result.exitStatus, status) << outcome.result.err;
  // Nothing reaches standard output in any case, the error cases included.
  EXPECT_EQ(outcome.result.out, "");
}

// ---------------------------------------------------------------------------
// Start-up and hand-off

TEST(RecordingStartUp, NormalRunMakesTheCallsInOrderAndEndsSilently) {
  // The CLASSPATH value affects only the record, not the calls. Without -t, standard error stays
  // empty.
  const Outcome outcome = run({.classpath = "/env/classes"});
  expectCleanEnd(outcome, 0);
  EXPECT_EQ(outcome.err, Lines{});
  EXPECT_EQ(outcome.calls, normalCalls(0));
}

// The variadic operation itself, as the interface lists it, not its va_list
// form: for start and for System.exit.
TEST(RecordingStartUp, StaticMethodsAreCalledThroughCallStaticVoidMethod) {
  // Tracing is on so that both calls happen on a traced run too. Exactly two entries are expected:
  // start, then System.exit.
  const Outcome outcome = run({.args = {"-t"}});
  expectCleanEnd(outcome, 0);
  EXPECT_EQ(outcome.staticCallOperations, (Lines{"CallStaticVoidMethod", "CallStaticVoidMethod"}));
}

// CLASSPATH as given, and the classpath field the record should then show.
struct ClasspathCase {
  const char* name;
  std::optional<std::string> classpath;
  std::string expected;
};
// gtest uses this to print a parameter in failure messages, so a case appears by its name rather
// than as raw bytes.
void PrintTo(const ClasspathCase& c, std::ostream* os) { *os << c.name; }

class RecordingClasspathFromEnvironment : public testing::TestWithParam<ClasspathCase> {};

// With no options the machine gets the stand-in's defaults untouched, except
// `classpath` (from CLASSPATH, replacing the default even when unset) and
// `verifyMode` 2.
TEST_P(RecordingClasspathFromEnvironment, RecordHoldsDefaultsClasspathAndVerifyAll) {
  // The expected value is spelled out per case rather than built by launchDefaults, so the unset
  // and empty cases are pinned separately: null against "".
  const ClasspathCase& c = GetParam();
  const Outcome outcome = run({.classpath = c.classpath});
  expectCleanEnd(outcome, 0);
  EXPECT_EQ(outcome.record, withChanges(launchDefaults(std::nullopt), {{"classpath", c.expected}}));
}

// Test names come from each case's name, so names must be unique within the suite and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RecordingClasspathFromEnvironment,
                         testing::Values(ClasspathCase{"Unset", std::nullopt, "null"},
                                         ClasspathCase{"Empty", "", q("")},
                                         ClasspathCase{"Value", "/a/b.jar:/c", q("/a/b.jar:/c")}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three runs show the launcher sets the variable itself: with none inherited, over an inherited
// value, and with tracing on.
TEST(RecordingStartUp, VersionVariableIsSetForTheMachine) {
  EXPECT_EQ(run({}).versionVariable, q(kVersion));
  EXPECT_EQ(run({.env = {{"QUELLORIN_VERSION", "0.9 inherited"}}}).versionVariable, q(kVersion));
  EXPECT_EQ(run({.args = {"-t"}}).versionVariable, q(kVersion));
}

// trace is whether the arguments should switch tracing on.
struct TraceCase {
  const char* name;
  Lines args;
  bool trace;
};
void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class RecordingTraceFlag : public testing::TestWithParam<TraceCase> {};

// Only a first argument equal to "-t" turns tracing on, and the flag reaches the machine only as
// start's argument, 1 or 0. Later arguments are ignored without any illegal-option line.
TEST_P(RecordingTraceFlag, OnlyAnExactFirstArgumentTurnsTracingOn) {
  const TraceCase& c = GetParam();
  const Outcome outcome = run({.args = c.args});
  expectCleanEnd(outcome, 0);
  EXPECT_EQ(outcome.err, (c.trace ? Lines{kEnteredMain, kStartedOk} : Lines{}));
  EXPECT_EQ(outcome.calls, normalCalls(c.trace ? 1 : 0));
  // The flag is no field of the record.
  EXPECT_EQ(outcome.record, launchDefaults(std::nullopt));
}

// Near misses ("-tx", "-T", "--t", "t", an empty argument) and "-t" in second place all leave
// tracing off. "-t" followed by other arguments turns it on.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingTraceFlag,
    testing::Values(TraceCase{"NoArguments", {}, false}, TraceCase{"DashT", {"-t"}, true},
                    TraceCase{"DashTThenMore", {"-t", "-x", "more"}, true},
                    TraceCase{"DashTx", {"-tx"}, false}, TraceCase{"Empty", {""}, false},
                    TraceCase{"CapitalT", {"-T"}, false}, TraceCase{"TwoDashes", {"--t"}, false},
                    TraceCase{"NoDash", {"t"}, false},
                    TraceCase{"DashTSecond", {"x", "-t"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// machine holds the environment switches that steer the recording library; status is the expected
// exit status; calls is the full expected call list.
struct EndingCase {
  const char* name;
  Lines args;
  EnvironmentChanges machine;
  Lines err;
  int status;
  Lines calls;
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class RecordingEnding : public testing::TestWithParam<EndingCase> {};

// Both trace lines and failure lines come through err, so each case lists every line it expects in
// order.
TEST_P(RecordingEnding, MessageStatusAndCalls) {
  const EndingCase& c = GetParam();
  const Outcome outcome = run({.args = c.args, .env = c.machine});
  expectCleanEnd(outcome, c.status);
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_EQ(outcome.calls, c.calls);
}

// Statuses run 3 for failed creation, 5 for the entry class, 6 for start, 1 for an exception from
// start and 0 otherwise. Failed creation never writes kStartedOk, even with tracing. When
// System.exit is missing, returns or throws, the calls stop where the machine stopped them and the
// earlier status stands: 0 after a clean start, 1 after an exception.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingEnding,
    testing::Values(
        EndingCase{"CreateFailsNegative",
                   {},
                   {{"RECORDING_JVM_CREATE_RESULT", "-1"}},
                   {kCouldNotStart},
                   3,
                   firstCalls(2)},
        EndingCase{"CreateFailsPositiveWithTrace",
                   {"-t"},
                   {{"RECORDING_JVM_CREATE_RESULT", "1"}},
                   {kEnteredMain, kCouldNotStart},
                   3,
                   firstCalls(2)},
        // A class or method that is simply not there: the line alone.
        EndingCase{"MissingClass",
                   {},
                   {{"RECORDING_JVM_NO_CLASS", "1"}},
                   {kNoClass},
                   5,
                   plainNoClassCalls()},
        EndingCase{"MissingClassWithTrace",
                   {"-t"},
                   {{"RECORDING_JVM_NO_CLASS", "1"}},
                   {kEnteredMain, kStartedOk, kNoClass},
                   5,
                   plainNoClassCalls()},
        EndingCase{"MissingClassNothingPending",
                   {},
                   {{"RECORDING_JVM_NO_CLASS", "nothing"}},
                   {kNoClass},
                   5,
                   nothingPendingCalls(4)},
        EndingCase{"MissingMethod",
                   {},
                   {{"RECORDING_JVM_NO_METHOD", "1"}},
                   {kNoMethod},
                   6,
                   plainNoMethodCalls()},
        EndingCase{"MissingMethodNothingPending",
                   {},
                   {{"RECORDING_JVM_NO_METHOD", "nothing"}},
                   {kNoMethod},
                   6,
                   nothingPendingCalls(5)},
        EndingCase{"ExceptionAfterStart",
                   {},
                   {{"RECORDING_JVM_THROW", "1"}},
                   {kCaught, kDescribed},
                   1,
                   throwingCalls(0)},
        EndingCase{"ExceptionAfterStartWithTrace",
                   {"-t"},
                   {{"RECORDING_JVM_THROW", "1"}},
                   {kEnteredMain, kStartedOk, kCaught, kDescribed},
                   1,
                   throwingCalls(1)},
        // Cleared before the class is looked up, and never reported.
        EndingCase{"ExceptionPendingAtCreation",
                   {},
                   {{"RECORDING_JVM_PENDING_AT_CREATE", "1"}},
                   {},
                   0,
                   normalCalls(0)},
        EndingCase{"ExceptionPendingAtCreationWithTrace",
                   {"-t"},
                   {{"RECORDING_JVM_PENDING_AT_CREATE", "1"}},
                   {kEnteredMain, kStartedOk},
                   0,
                   normalCalls(1)},
        // When System.exit is not found or comes back, the C library's exit
        // ends the run with the same status, and nothing more is written.
        EndingCase{"SystemExitReturns",
                   {},
                   {{"RECORDING_JVM_SYSTEM_EXIT", "return"}},
                   {},
                   0,
                   normalCalls(0)},
        EndingCase{"SystemExitReturnsAfterException",
                   {"-t"},
                   {{"RECORDING_JVM_THROW", "1"}, {"RECORDING_JVM_SYSTEM_EXIT", "return"}},
                   {kEnteredMain, kStartedOk, kCaught, kDescribed},
                   1,
                   throwingCalls(1)},
        // The refusal's exception is left pending: not described, not cleared.
        EndingCase{"SystemExitThrows",
                   {},
                   {{"RECORDING_JVM_SYSTEM_EXIT", "throw"}},
                   {},
                   0,
                   normalCalls(0)},
        EndingCase{"SystemExitThrowsAfterException",
                   {},
                   {{"RECORDING_JVM_THROW", "1"}, {"RECORDING_JVM_SYSTEM_EXIT", "throw"}},
                   {kCaught, kDescribed},
                   1,
                   throwingCalls(0)},
        EndingCase{"NoSystemClass",
                   {},
                   {{"RECORDING_JVM_SYSTEM_EXIT", "no-class"}},
                   {},
                   0,
                   normalCalls(0, 1)},
        EndingCase{"NoSystemClassAfterException",
                   {},
                   {{"RECORDING_JVM_THROW", "1"}, {"RECORDING_JVM_SYSTEM_EXIT", "no-class"}},
                   {kCaught, kDescribed},
                   1,
                   throwingCalls(0, 1)},
        EndingCase{"NoExitMethod",
                   {},
                   {{"RECORDING_JVM_SYSTEM_EXIT", "no-method"}},
                   {},
                   0,
                   normalCalls(0, 2)},
        EndingCase{"NoExitMethodAfterException",
                   {"-t"},
                   {{"RECORDING_JVM_THROW", "1"}, {"RECORDING_JVM_SYSTEM_EXIT", "no-method"}},
                   {kEnteredMain, kStartedOk, kCaught, kDescribed},
                   1,
                   throwingCalls(1, 2)}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry class or its start is there but cannot be used, or looking at
// why fails: the line, then the exception the machine left, as at status 1,
// then the status, through the C library's exit.
struct UnusableCase {
  // Used as the test's name suffix.
  const char* name;
  // The switches that make the entry class or start unusable, or make one inspection call fail.
  EnvironmentChanges machine;
  // Also chooses the expected line: 5 means kNoClass, and any other value means kNoMethod.
  int status;
  std::string shown;  // the described exception's class and message; empty: none
  // Each becomes one caused-by line, in this order, after the described line.
  Lines causes{};
  // Any non-empty list is taken to mean tracing is on; the cases use only "-t".
  Lines args{};
};
// Prints the case by its name in failure messages.
void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

class RecordingUnusable : public testing::TestWithParam<UnusableCase> {};

// The expected standard error is built from the case rather than listed, so a case states only the
// exception and its causes.
TEST_P(RecordingUnusable, LineThenTheExceptionThenStatus) {
  const UnusableCase& c = GetParam();
  const Outcome outcome = run({.args = c.args, .env = c.machine});
  expectCleanEnd(outcome, c.status);

  // Both trace lines are expected, since these failures come after the machine was created.
  Lines err = c.args.empty() ? Lines{} : Lines{kEnteredMain, kStartedOk};
  // The status picks the line, as described at the status field.
  err.push_back(c.status == 5 ? kNoClass : kNoMethod);
  // With nothing to show, as in ThrowFails, no described line and no causes are expected.
  if (!c.shown.empty()) err.push_back(described(c.shown));
  for (const std::string& cause : c.causes) err.push_back(causedBy(cause));
  EXPECT_EQ(outcome.err, err);

  // No call while an exception was pending, none the machine refused, and
  // the run ends right after the line, not through System.exit.
  for (const std::string& call : outcome.calls) {
    // The launcher left no "trap" or "pending" line in the log, since every logged line is a call
    // line.
    EXPECT_TRUE(call.starts_with("call ")) << call;
    // Without this FindClass the run ended through the C library's exit after the line, as the
    // status check above also requires.
    EXPECT_NE(call, "call FindClass \"java/lang/System\"");
  }
  // At least the defaults and create calls, so taking the last two below stays in range.
  ASSERT_GE(outcome.calls.size(), 2U);
  if (!c.shown.empty()) {
    // The class is the text before the first colon. "java.lang.NoSuchMethodError: static ..."
    // gives java.lang.NoSuchMethodError; with no colon, find gives npos and the whole string is
    // kept. Dots become slashes, e.g. java/lang/ExceptionInInitializerError, to match the
    // angle-bracket form the log uses for an exception object.
    const std::string shownClass = c.shown.substr(0, c.shown.find(':'));
    std::string slashed = shownClass;
    std::replace(slashed.begin(), slashed.end(), '.', '/');
    // The run must end by throwing the kept exception again and having it described. That is how
    // the described and caused-by lines come about.
    EXPECT_EQ(Lines(outcome.calls.end() - 2, outcome.calls.end()),
              (Lines{"call Throw <" + slashed + ">", "call ExceptionDescribe"}));
  }
}

// The NoClassDefFoundError for the entry class carries its name in slash form.
const std::string kEntryNoClassDef =
    "java.lang.NoClassDefFoundError: kvel/plugin/vemb/motif/Quellorin";
// The ClassNotFoundException carries the same name in dot form. plainNoClassCalls requires both
// forms before the launcher stays silent.
const std::string kEntryNotFound =
    "java.lang.ClassNotFoundException: kvel.plugin.vemb.motif.Quellorin";

// Any departure from the plain-absence shape gets the exception shown: no message, no cause, a
// cause of another type, or a cause naming another class. So does an initializer that threw, or a
// method lookup failing for another reason. If an inspection call fails, the original exception is
// still shown. When throwing it again fails, nothing is described and only the line and status
// remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingUnusable,
    testing::Values(
        UnusableCase{"InitializerThrew",
                     {{"RECORDING_JVM_NO_CLASS", "initializer"}},
                     5,
                     "java.lang.ExceptionInInitializerError",
                     {"java.lang.IllegalStateException: thrown by the initializer"}},
        UnusableCase{"InitializerThrewWithTrace",
                     {{"RECORDING_JVM_NO_CLASS", "initializer"}},
                     5,
                     "java.lang.ExceptionInInitializerError",
                     {"java.lang.IllegalStateException: thrown by the initializer"},
                     {"-t"}},
        UnusableCase{"SuperclassNotThere",
                     {{"RECORDING_JVM_NO_CLASS", "superclass"}},
                     5,
                     "java.lang.NoClassDefFoundError: kvel/plugin/vemb/motif/Base",
                     {"java.lang.ClassNotFoundException: kvel.plugin.vemb.motif.Base"}},
        UnusableCase{"NoClassDefWithoutMessage",
                     {{"RECORDING_JVM_NO_CLASS", "no-message"}},
                     5,
                     "java.lang.NoClassDefFoundError",
                     {kEntryNotFound}},
        UnusableCase{"NoClassDefWithoutCause",
                     {{"RECORDING_JVM_NO_CLASS", "no-cause"}},
                     5,
                     kEntryNoClassDef},
        UnusableCase{"NoClassDefCausedByAnotherException",
                     {{"RECORDING_JVM_NO_CLASS", "other-cause"}},
                     5,
                     kEntryNoClassDef,
                     {"java.lang.IllegalStateException: kvel.plugin.vemb.motif.Quellorin"}},
        UnusableCase{"CauseNamesAnotherClass",
                     {{"RECORDING_JVM_NO_CLASS", "cause-names-other"}},
                     5,
                     kEntryNoClassDef,
                     {"java.lang.ClassNotFoundException: kvel.plugin.vemb.motif.Base"}},
        UnusableCase{"MethodLookupFailsOtherwise",
                     {{"RECORDING_JVM_NO_METHOD", "other"}},
                     6,
                     "java.lang.OutOfMemoryError: recording-jvm out of memory"},
        UnusableCase{"MethodLookupFailsOtherwiseWithTrace",
                     {{"RECORDING_JVM_NO_METHOD", "other"}},
                     6,
                     "java.lang.OutOfMemoryError: recording-jvm out of memory",
                     {},
                     {"-t"}},
        // Looking at a plain "not there" fails: it is shown rather than lost.
        UnusableCase{"FindClassFailsWhileLooking",
                     {{"RECORDING_JVM_NO_CLASS", "1"}, {"RECORDING_JVM_FAIL", "FindClass"}},
                     5,
                     kEntryNoClassDef,
                     {kEntryNotFound}},
        UnusableCase{"GetMethodIDFailsWhileLooking",
                     {{"RECORDING_JVM_NO_CLASS", "1"}, {"RECORDING_JVM_FAIL", "GetMethodID"}},
                     5,
                     kEntryNoClassDef,
                     {kEntryNotFound}},
        UnusableCase{"CallObjectMethodFailsWhileLooking",
                     {{"RECORDING_JVM_NO_CLASS", "1"}, {"RECORDING_JVM_FAIL", "CallObjectMethod"}},
                     5,
                     kEntryNoClassDef,
                     {kEntryNotFound}},
        UnusableCase{"GetStringUTFCharsFailsWhileLooking",
                     {{"RECORDING_JVM_NO_CLASS", "1"}, {"RECORDING_JVM_FAIL", "GetStringUTFChars"}},
                     5,
                     kEntryNoClassDef,
                     {kEntryNotFound}},
        UnusableCase{"FindClassFailsWhileLookingAtTheMethod",
                     {{"RECORDING_JVM_NO_METHOD", "1"}, {"RECORDING_JVM_FAIL", "FindClass"}},
                     6,
                     "java.lang.NoSuchMethodError: "
                     "static Lkvel/plugin/vemb/motif/Quellorin;.start(Z)V"},
        // An exception that cannot be thrown again is not shown; the status
        // stands.
        UnusableCase{"ThrowFails",
                     {{"RECORDING_JVM_NO_CLASS", "initializer"}, {"RECORDING_JVM_FAIL", "Throw"}},
                     5,
                     ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The options file sets verbose, then holds an illegal option, and creation is made to fail.
TEST(RecordingStartUp, IllegalOptionThenFailedCreation) {
  const Launch launch{.optionsFile = kKey + "verbose -bogus\n",
                      .env = {{"RECORDING_JVM_CREATE_RESULT", "-1"}}};
  // Not const, because the check below reads the record with operator[]. That inserts an empty
  // value if the field is missing, which then fails the comparison.
  Outcome outcome = run(launch);
  expectCleanEnd(outcome, 3);
  // The illegal-option line comes before the creation failure; the launcher still tries creation
  // after a parse error.
  EXPECT_EQ(outcome.err, (Lines{kIllegal + "bogus", kCouldNotStart}));
  // The machine was still asked for, with what the parse set before it failed.
  EXPECT_EQ(outcome.record["verbose"], "1");

  // Same file and machine, with tracing added to the copy.
  Launch traced = launch;
  traced.args = {"-t"};
  outcome = run(traced);
  expectCleanEnd(outcome, 3);
  // kEnteredMain comes first, and kStartedOk never appears because creation failed.
  EXPECT_EQ(outcome.err, (Lines{kEnteredMain, kIllegal + "bogus", kCouldNotStart}));
}

// Parsing happens after the entered-main line and before the machine is created, so the option
// line falls between the two trace lines.
TEST(RecordingStartUp, OptionLinesComeBetweenTheTraceLines) {
  const Outcome outcome = run({.args = {"-t"}, .optionsFile = kKey + "bogus\n"});
  expectCleanEnd(outcome, 0);
  EXPECT_EQ(outcome.err, (Lines{kEnteredMain, kIllegal + "bogus", kStartedOk}));
}

// ---------------------------------------------------------------------------
// The options string, from the options line to the record

struct OptionsCase {
  // Used as the test's name suffix.
  const char* name;
  std::string options;  // the options line's value
  Record changes{};     // fields that differ from launchDefaults
  Lines err{};
  // "env" is given rather than left unset so that cp's joining is visible: "-cp /x" gives
  // "/x:env".
  std::optional<std::string> classpath = "env";  // CLASSPATH
};

void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class RecordingOptions : public testing::TestWithParam<OptionsCase> {};

// Each case changes only the options string, so the record is compared with the defaults for its
// CLASSPATH plus the case's changes.
TEST_P(RecordingOptions, RecordAndMessages) {
  const OptionsCase& c = GetParam();
  // The options string is written as the options file's only line, after the key and ending in a
  // newline.
  const Outcome outcome = run({.optionsFile = kKey + c.options + "\n", .classpath = c.classpath});
  expectCleanEnd(outcome, 0);
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_EQ(outcome.record, withChanges(launchDefaults(c.classpath), c.changes));
  // Whatever the options, the hand-off follows.
  EXPECT_EQ(outcome.calls, normalCalls(0));
}

// Shared by several instantiations. gtest prefixes each name with its instantiation, so
// "HelpAsValueEndsNothing" can appear in both ClassPath and Sizes.
std::string instanceName(const testing::TestParamInfo<OptionsCase>& info) {
  return info.param.name;
}

// Entries p1=v1 ... pN=vN, as option tokens and as the list handed over.
Lines propertyEntries(int count) {
  Lines entries;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    entries.push_back(std::string("p").append(n).append("=v").append(n));
  }
  return entries;
}
// For 2 this gives " -Dp1=v1 -Dp2=v2". The leading blank is harmless because blanks separate
// tokens.
std::string propertyTokens(int count) {
  std::string tokens;
  for (const std::string& entry : propertyEntries(count)) tokens.append(" -D").append(entry);
  return tokens;
}

// classpath replaces the value, while cp puts its value first and joins it with a colon, so "cp A
// cp B" gives B:A:env. A later classpath discards earlier cp values. A trailing classpath or cp
// with no value changes nothing. The next token is taken as the value whatever it is, but a dash
// inside it ends the value there. Parsing then resumes, and an illegal token stops it.
INSTANTIATE_TEST_SUITE_P(
    ClassPath, RecordingOptions,
    testing::Values(
        OptionsCase{"Classpath", "-classpath /x/y.jar", {{"classpath", q("/x/y.jar")}}},
        OptionsCase{"CpPutsItsValueFirst", "-cp /x", {{"classpath", q("/x:env")}}},
        OptionsCase{"ClasspathThenCp", "classpath A cp B", {{"classpath", q("B:A")}}},
        OptionsCase{"CpTwice", "cp A cp B", {{"classpath", q("B:A:env")}}},
        OptionsCase{"CpWithoutClasspath", "cp B", {{"classpath", q("B")}}, {}, std::nullopt},
        OptionsCase{"ClasspathAfterCp", "cp A classpath B", {{"classpath", q("B")}}},
        OptionsCase{"ClasspathTwice", "classpath A classpath B", {{"classpath", q("B")}}},
        OptionsCase{"ClasspathLastKeepsEarlierFields", "verbose classpath", {{"verbose", "1"}}},
        OptionsCase{"CpLast", "cp", {}}, OptionsCase{"CpLastAfterProperty", "Da=1 cp", {}},
        OptionsCase{"ValueIsTakenWhateverItIs", "classpath verbose", {{"classpath", q("verbose")}}},
        OptionsCase{"HelpAsValueEndsNothing",
                    "classpath help Da=1",
                    {{"classpath", q("help")}, {"properties", props({"a=1"})}}},
        OptionsCase{"DashInsideValueSplitsIt",
                    "classpath /opt/my-dir/x.jar verbose",
                    {{"classpath", q("/opt/my")}},
                    {kIllegal + "dir/x.jar"}},
        OptionsCase{"DashInsideValueBeforeAnOption",
                    "classpath /opt/lib-verbose",
                    {{"classpath", q("/opt/lib")}, {"verbose", "1"}}}),
    instanceName);

// Entries keep their order and duplicates at every count tried, and a bare D gives an empty entry.
// The list reaches the record only if parsing runs to the end: help or an illegal token drops it,
// though earlier flags stay. nojit removes entries named exactly java.compiler, with or without a
// value, but only those already given. Removing the only entry leaves [null].
INSTANTIATE_TEST_SUITE_P(
    Properties, RecordingOptions,
    testing::Values(
        OptionsCase{"One", "-Dname=value", {{"properties", props({"name=value"})}}},
        OptionsCase{"Three", propertyTokens(3), {{"properties", props(propertyEntries(3))}}},
        OptionsCase{"Four", propertyTokens(4), {{"properties", props(propertyEntries(4))}}},
        OptionsCase{"Five", propertyTokens(5), {{"properties", props(propertyEntries(5))}}},
        OptionsCase{"Eight", propertyTokens(8), {{"properties", props(propertyEntries(8))}}},
        OptionsCase{"Seventeen", propertyTokens(17), {{"properties", props(propertyEntries(17))}}},
        OptionsCase{"SameNameTwice", "Da=1 Da=2", {{"properties", props({"a=1", "a=2"})}}},
        OptionsCase{"NoEquals", "Dflag", {{"properties", props({"flag"})}}},
        OptionsCase{"JustD", "D", {{"properties", props({""})}}},
        OptionsCase{"NoDKeepsDefault", "verbose", {{"verbose", "1"}}},
        OptionsCase{"ThenHelp", "Da=1 help", {}},
        OptionsCase{"ThenIllegal", "Da=1 -bogus", {}, {kIllegal + "bogus"}},
        OptionsCase{"NoverifyAndPropertyThenIllegal",
                    "noverify Da=1 bogus",
                    {{"verifyMode", "0"}},
                    {kIllegal + "bogus"}},
        OptionsCase{"LowerCaseD", "d=1", {}, {kIllegal + "d=1"}},
        OptionsCase{"BlankAfterD", "D name=x", {}, {kIllegal + "name=x"}},
        OptionsCase{"DashInValueThenIllegal", "Dname=a-b", {}, {kIllegal + "b"}},
        OptionsCase{"DashInValueThenOption",
                    "Dname=a-verbose",
                    {{"properties", props({"name=a"})}, {"verbose", "1"}}},
        OptionsCase{"AsValueOfSize", "ss -Dp=1", {}},
        OptionsCase{"NojitRemovesCompiler",
                    "Djava.compiler=NONE Da=1 nojit",
                    {{"properties", props({"a=1"})}}},
        OptionsCase{
            "NojitRemovesOnlyExactName",
            "Djava.compiler=x Djava=1 Dj=2 Djava.compilers=3 D=4 D Djava.compiler.x=5 "
            "Djava.Compiler=6 Djava.compiler Djava.compile=7 nojit",
            {{"properties", props({"java=1", "j=2", "java.compilers=3", "=4", "",
                                   "java.compiler.x=5", "java.Compiler=6", "java.compile=7"})}}},
        OptionsCase{
            "NojitRemovesTheOnlyEntry", "Djava.compiler=x nojit", {{"properties", "[null]"}}},
        OptionsCase{"NojitBeforeAnyEntry",
                    "nojit Djava.compiler=x",
                    {{"properties", props({"java.compiler=x"})}}},
        OptionsCase{"NojitAlone", "nojit", {}},
        OptionsCase{"NojitBetweenEntries",
                    "Djava.compiler=a Db=1 Djava.compiler=b Dc=2 nojit Djava.compiler=c",
                    {{"properties", props({"b=1", "c=2", "java.compiler=c"})}}}),
    instanceName);

// k multiplies by 1024 and m by 1048576, in either case, so 64m gives 67108864. The value is the
// next token, read like strtol in decimal. Trailing text, results below 1000 and suffixed results
// above 2147483647 are ignored. Bare digits are clamped to 2147483647. Options match by prefix,
// and text joined to them is ignored. A dash-led token can be eaten as a value, which can leave
// the next token stranded as illegal.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RecordingOptions,
    testing::Values(
        OptionsCase{"Megabytes", "-mx 64m", {{"maxHeapSize", "67108864"}}},
        OptionsCase{"AllFour",
                    "-ss 1000 -oss 512k -ms 64M -mx 2K",
                    {{"nativeStackSize", "1000"},
                     {"javaStackSize", "524288"},
                     {"minHeapSize", "67108864"},
                     {"maxHeapSize", "2048"}}},
        OptionsCase{"NineNineNineIgnored", "ms 999", {}},
        OptionsCase{"Largest",
                    "ss 2047m oss 2097151k",
                    {{"nativeStackSize", "2146435072"}, {"javaStackSize", "2147482624"}}},
        OptionsCase{"TooLargeWithSuffix", "ss 2048m oss 4096m ms 2097152k mx 2147483647k", {}},
        OptionsCase{"DigitsClamped", "mx 99999999999", {{"maxHeapSize", "2147483647"}}},
        OptionsCase{
            "ReadLikeStrtol",
            "ss +2k oss 010k ms \t64m",
            {{"nativeStackSize", "2048"}, {"javaStackSize", "10240"}, {"minHeapSize", "67108864"}}},
        OptionsCase{"InvalidValues", "ss 64x oss 64mb ms 1.5m mx 0x400", {}},
        OptionsCase{"SuffixAlone", "mx m ms 0k", {}},
        OptionsCase{"PrefixOnly",
                    "ssfoo 2m ossx 512k",
                    {{"nativeStackSize", "2097152"}, {"javaStackSize", "524288"}}},
        OptionsCase{
            "ValueInOptionTokenCountsForNothing", "mx64m 128m", {{"maxHeapSize", "134217728"}}},
        OptionsCase{"OptionConsumedAsValue", "-mx64m -ms32m", {}},
        OptionsCase{"SecondWins", "mx 64m mx 128m", {{"maxHeapSize", "134217728"}}},
        OptionsCase{"SmallSecondKeepsFirst", "mx 64m mx 500 mx bad", {{"maxHeapSize", "67108864"}}},
        OptionsCase{"HelpAsValueEndsNothing", "mx -help verbose", {{"verbose", "1"}}},
        OptionsCase{"OptionAsValue", "ms -verbose", {}},
        OptionsCase{"StrandedValueIsIllegal", "-mx -ms 32m", {}, {kIllegal + "32m"}},
        OptionsCase{
            "LastTokenStillAttachesProperties", "Da=1 mx", {{"properties", props({"a=1"})}}},
        OptionsCase{"KeptBeforeIllegal",
                    "mx 64m bogus",
                    {{"maxHeapSize", "67108864"}},
                    {kIllegal + "bogus"}},
        OptionsCase{"CapitalPrefixIsIllegal", "MX 64m", {}, {kIllegal + "MX"}},
        OptionsCase{"CarriageReturnInValue", "mx 64m\r verbose", {{"verbose", "1"}}}),
    instanceName);

// The last of verify, noverify and verifyremote sets verifyMode to 2, 0 or 1. v and verbose both
// set verbose.
INSTANTIATE_TEST_SUITE_P(
    Flags, RecordingOptions,
    testing::Values(OptionsCase{"NoverifyThenVerify", "noverify verify", {}},
                    OptionsCase{"VerifyThenNoverify", "verify noverify", {{"verifyMode", "0"}}},
                    OptionsCase{"Verifyremote", "verifyremote", {{"verifyMode", "1"}}},
                    OptionsCase{"Noclassgc", "noclassgc", {{"enableClassGC", "0"}}},
                    OptionsCase{"Verbosegc", "verbosegc", {{"enableVerboseGC", "1"}}},
                    OptionsCase{"Noasyncgc", "noasyncgc", {{"disableAsyncGC", "1"}}},
                    OptionsCase{"V", "v", {{"verbose", "1"}}},
                    OptionsCase{"Verbose", "verbose", {{"verbose", "1"}}},
                    OptionsCase{"AllTogether",
                                "-noclassgc -verbosegc -noasyncgc -v -verifyremote -verbose",
                                {{"enableClassGC", "0"},
                                 {"enableVerboseGC", "1"},
                                 {"disableAsyncGC", "1"},
                                 {"verbose", "1"},
                                 {"verifyMode", "1"}}}),
    instanceName);

// ?, h and help end parsing without a message, keeping what came before and ignoring the rest,
// illegal tokens included. Matching is exact and case-sensitive, and a tab is not a separator, so
// "verbose\t" is one illegal token. Only the first illegal token is reported, and nothing after it
// is applied.
INSTANTIATE_TEST_SUITE_P(
    HelpAndIllegal, RecordingOptions,
    testing::Values(
        OptionsCase{"QuestionMark", "verbose ? noclassgc bogus", {{"verbose", "1"}}},
        OptionsCase{"H", "-verbose -h -noclassgc", {{"verbose", "1"}}},
        OptionsCase{"Help", "Da=1 -verbose --help -bogus", {{"verbose", "1"}}},
        OptionsCase{"CapitalVerbose", "Verbose", {}, {kIllegal + "Verbose"}},
        OptionsCase{"CapitalCp", "CP /x", {}, {kIllegal + "CP"}},
        OptionsCase{"CapitalHelp", "Help", {}, {kIllegal + "Help"}},
        OptionsCase{"LongerFlag", "verbosegc2", {}, {kIllegal + "verbosegc2"}},
        OptionsCase{"LongerHelp", "helpme", {}, {kIllegal + "helpme"}},
        OptionsCase{"SingleLetters", "s", {}, {kIllegal + "s"}},
        OptionsCase{"TabAfterWord", "verbose\t noclassgc", {}, {kIllegal + "verbose\t"}},
        OptionsCase{"TabBetweenWords", "verbose\tnoclassgc", {}, {kIllegal + "verbose\tnoclassgc"}},
        OptionsCase{"OnlyFirstReported",
                    "noclassgc bogus1 verbose bogus2",
                    {{"enableClassGC", "0"}},
                    {kIllegal + "bogus1"}},
        OptionsCase{"ShownWithOneDash", "--bogus", {}, {kIllegal + "bogus"}},
        OptionsCase{"ShownWithOneDashAfterBlank",
                    "verbose bogus",
                    {{"verbose", "1"}},
                    {kIllegal + "bogus"}}),
    instanceName);

// Blanks and dashes both separate tokens, and any run of them counts as one separator, so an empty
// or all-separator string changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Separators, RecordingOptions,
    testing::Values(OptionsCase{"Empty", "", {}},
                    OptionsCase{"OnlyBlanksAndDashes", "  - -- -  ", {}},
                    OptionsCase{
                        "DashesJoinWords",
                        "verbose-noclassgc---noasyncgc",
                        {{"verbose", "1"}, {"enableClassGC", "0"}, {"disableAsyncGC", "1"}}},
                    OptionsCase{"LeadingAndTrailing", "  --verbose-  ", {{"verbose", "1"}}}),
    instanceName);

// ---------------------------------------------------------------------------
// The options file

struct FileCase {
  // Used as the test's name suffix.
  const char* name;
  std::optional<std::string> file;  // the options file's bytes; none: no file
  // Fields that should differ from the defaults for an unset CLASSPATH.
  Record changes{};
  Lines err{};
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class RecordingOptionsFile : public testing::TestWithParam<FileCase> {};

// No CLASSPATH is given, so the classpath field is the null default unless the file sets it.
TEST_P(RecordingOptionsFile, RecordAndMessages) {
  const FileCase& c = GetParam();
  const Outcome outcome = run({.optionsFile = c.file});
  expectCleanEnd(outcome, 0);
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_EQ(outcome.record, withChanges(launchDefaults(std::nullopt), c.changes));
}

// 100001 characters, so an options line far longer than the rest is still read whole.
const std::string kLongPath = "/" + std::string(100000, 'a');

// The last options line wins even when empty. One CR before the LF is dropped; a second one, or a
// CR at end of file, stays in the last token. A key after the start of a line is just text. Bytes
// pass to the machine unchanged, which is why the expected strings are raw literals with the log's
// backslash escapes. A NUL ends the options string, yet reading goes on to later lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingOptionsFile,
    testing::Values(
        FileCase{"NoFile", std::nullopt, {}}, FileCase{"EmptyFile", "", {}},
        FileCase{"NoOptionsLine", "other.key=1\n# zumbrelkin.brel.params=verbose\n\n", {}},
        FileCase{"AmongOtherLines", "a=1\n" + kKey + "verbose\nb=2\n", {{"verbose", "1"}}},
        FileCase{"LastOptionsLineWins",
                 kKey + "verbose\n" + kKey + "noclassgc\nother=1\n",
                 {{"enableClassGC", "0"}}},
        FileCase{"EmptyLastOptionsLineWins", kKey + "verbose\n" + kKey + "\n", {}},
        FileCase{"KeyAfterBlank", " " + kKey + "verbose\n", {}},
        FileCase{"KeyAfterText", "x" + kKey + "verbose\n", {}},
        FileCase{
            "KeyInOtherCase", "Zumbrelkin.brel.params=verbose\nZUMBRELKIN.BREL.PARAMS=v\n", {}},
        FileCase{"KeyWithoutEquals", "zumbrelkin.brel.params verbose\n", {}},
        FileCase{"NoFinalNewline",
                 "a=1\n" + kKey + "verbose noclassgc",
                 {{"verbose", "1"}, {"enableClassGC", "0"}}},
        FileCase{
            "CrLf",
            "a=1\r\n" + kKey + "Dp=1 noclassgc verbosegc\r\nb=2\r\n",
            {{"properties", props({"p=1"})}, {"enableClassGC", "0"}, {"enableVerboseGC", "1"}}},
        FileCase{"CrLfAfterSize", kKey + "mx 64m\r\n", {{"maxHeapSize", "67108864"}}},
        FileCase{
            "CrLfAfterClassPath", kKey + "classpath /x/y.jar\r\n", {{"classpath", q("/x/y.jar")}}},
        FileCase{"CrLfAfterTrailingBlank", kKey + "verbose \r\n", {{"verbose", "1"}}},
        FileCase{"TwoCrsKeepOne",
                 kKey + "noclassgc verbose\r\r\n",
                 {{"enableClassGC", "0"}},
                 {kIllegal + "verbose\r"}},
        FileCase{"CrAtEndOfFile", kKey + "verbose\r", {}, {kIllegal + "verbose\r"}},
        FileCase{"LongLine",
                 kKey + "classpath " + kLongPath + " verbose\n",
                 {{"classpath", q(kLongPath)}, {"verbose", "1"}}},
        // A key deep inside a long line is part of that line's text.
        FileCase{"KeyInsideLongLine",
                 kKey + "classpath " + kLongPath + kKey + "verbose\n",
                 {{"classpath", q(kLongPath + kKey + "verbose")}}},
        FileCase{"LongLineThenShort",
                 kKey + "Dx=" + kLongPath + "\n" + kKey + "verbose\n",
                 {{"verbose", "1"}}},
        FileCase{"NotUtf8",
                 kKey + "Dname=\xff\xfe\x80 classpath /\xc3\x28\n",
                 {{"properties", R"(["name=\xff\xfe\x80", null])"}, {"classpath", R"("/\xc3(")"}}},
        FileCase{"NulEndsTheOptionsString",
                 kKey + "verbose" + std::string(1, '\0') + " noclassgc\n",
                 {{"verbose", "1"}}},
        FileCase{"NulInOtherLine",
                 "junk" + std::string(1, '\0') + kKey + "noclassgc\n" + kKey + "verbose\n",
                 {{"verbose", "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// What stands at the options file's path. Only a regular file, or a link to
// one, is read; anything else is as if there were no options file. Reading a
// device or a FIFO could block for ever or take all memory, so each run is
// killed after a while and its address space is capped.
const testing_support::RunLimits kBounded{.timeoutSeconds = 20, .memoryBytes = 1ULL << 30};
// Far below what one endless line takes before the cap stops it.
constexpr std::uint64_t kSmallPeak = 256ULL << 20;

// make creates whatever should stand at the options file's path. changes are the fields expected
// to differ from the defaults.
struct KindCase {
  const char* name;
  void (*make)(const TempDir& home, const std::string& path);  // creates the path
  Record changes{};
};

// Prints the case by its name in failure messages.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class RecordingOptionsFileKind : public testing::TestWithParam<KindCase> {};

// Besides the record, the run must not hang and must stay far under the memory cap, since reading
// a device or FIFO as a file would do neither.
TEST_P(RecordingOptionsFileKind, OnlyARegularFileIsRead) {
  const KindCase& c = GetParam();
  // The test makes its own home, passed through HOME, because run's fresh home can only hold a
  // regular file.
  TempDir home;
  // Created here so each case's make needs only to create the last path entry.
  std::filesystem::create_directory(home.path() + "/.java");
  c.make(home, home.path() + "/.java/properties");
  const Outcome outcome = run({.env = {{"HOME", home.path()}}, .limits = kBounded});
  // Stops at once on a killed run, since the checks that follow would mean nothing.
  ASSERT_FALSE(outcome.result.timedOut);
  expectCleanEnd(outcome, 0);
  EXPECT_EQ(outcome.err, Lines{});
  EXPECT_EQ(outcome.record, withChanges(launchDefaults(std::nullopt), c.changes));
  EXPECT_EQ(outcome.calls, normalCalls(0));
  // The peak resident size shows the launcher did not read large amounts from a device before
  // stopping.
  EXPECT_LT(outcome.result.peakResidentBytes, kSmallPeak);
}

// Makes path a symbolic link whose target is target.
void linkTo(const std::string& target, const std::string& path) {
  std::filesystem::create_symlink(target, path);
}

// Only the link to a regular file changes the record. Links to devices, a FIFO, a directory and a
// socket all launch as if there were no options file.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RecordingOptionsFileKind,
    testing::Values(
        KindCase{"LinkToRegularFile",
                 [](const TempDir& home, const std::string& path) {
                   // The real file sits in the home under another name, so the options path can
                   // only reach it through the link.
                   home.write("saved", kKey + "verbose\n");
                   linkTo(home.path() + "/saved", path);
                 },
                 {{"verbose", "1"}}},
        KindCase{"LinkToDevZero",
                 [](const TempDir&, const std::string& path) { linkTo("/dev/zero", path); }},
        KindCase{"LinkToDevUrandom",
                 [](const TempDir&, const std::string& path) { linkTo("/dev/urandom", path); }},
        KindCase{"LinkToDevNull",
                 [](const TempDir&, const std::string& path) { linkTo("/dev/null", path); }},
        KindCase{"FifoWithoutWriter",
                 [](const TempDir&, const std::string& path) {
                   // With no writer, a plain open of this FIFO for reading would block, which is
                   // what the time limit guards against.
                   ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                 }},
        KindCase{"Directory",
                 [](const TempDir&, const std::string& path) {
                   // A directory at the options path, as opposed to the unusable HOME test's
                   // directory deeper in.
                   std::filesystem::create_directory(path);
                 }},
        KindCase{"UnixSocket",
                 [](const TempDir&, const std::string& path) {
                   // Zero-initialized, so the copied path stays NUL-terminated.
                   sockaddr_un address{};
                   address.sun_family = AF_UNIX;
                   // The path must fit with room for its terminating NUL.
                   ASSERT_LT(path.size(), sizeof address.sun_path);
                   // copy writes no NUL itself and relies on the zeroed bytes after the path.
                   path.copy(address.sun_path, path.size());
                   // A stream socket on the UNIX domain; only its bound name is needed.
                   const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                   ASSERT_GE(fd, 0);
                   // The bound name stays in the file system after the close.
                   EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address),
                             0);
                   // Closing leaves the socket file at the path for the launcher to find.
                   close(fd);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// HOME values that lead to no options file: the launch goes on without options.
TEST(RecordingOptionsFileHome, UnusableHomeMeansNoOptions) {
  // Holds a regular file and a home whose options path is a directory, each with an options line
  // that must be ignored.
  TempDir place;
  place.write("file", kKey + "verbose\n");
  // Writing a file inside makes properties a directory.
  place.write("dir/.java/properties/inside", kKey + "verbose\n");  // properties is a directory
  // HOME unset, HOME naming a regular file, a missing path, and a home whose options path is a
  // directory.
  const std::vector<std::optional<std::string>> homes{
      std::nullopt, place.path() + "/file", place.path() + "/missing", place.path() + "/dir"};
  for (const auto& home : homes) {
    // Labels any failure with the HOME value that caused it.
    SCOPED_TRACE(home.value_or("(unset)"));
    // A nullopt HOME removes the variable rather than leaving run's fresh home.
    const Outcome outcome = run({.env = {{"HOME", home}}});
    expectCleanEnd(outcome, 0);
    EXPECT_EQ(outcome.err, Lines{});
    // Compared with the bare defaults, since neither CLASSPATH nor options are given.
    EXPECT_EQ(outcome.record, launchDefaults(std::nullopt));
  }
}

TEST(RecordingOptionsFileHome, UnreadableFileMeansNoOptions) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  // The home is made with an options file that would set verbose if it were read.
  TempHome home(kKey + "verbose\n");
  const std::string file = home.path() + "/.java/properties";
  // Mode 0 removes read permission, so opening fails for a non-root user.
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  const Outcome outcome = run({.env = {{"HOME", home.path()}}});
  expectCleanEnd(outcome, 0);
  // The file exists but cannot be opened, so the record shows the defaults.
  EXPECT_EQ(outcome.record, launchDefaults(std::nullopt));
}

// The options file is then /.java/properties, which this test does not
// control: whatever it holds, the launch goes as with HOME "/", which names
// the same file. Bounded, since that path could be anything.
TEST(RecordingOptionsFileHome, EmptyHomeLaunchesAsRootHome) {
  // Both runs are bounded and the outcomes are compared, so the test holds whatever the root file
  // contains.
  const Outcome root = run({.env = {{"HOME", "/"}}, .limits = kBounded});
  const Outcome empty = run({.env = {{"HOME", ""}}, .limits = kBounded});
  // Both runs must finish within the time limit, or the comparisons below mean nothing.
  EXPECT_FALSE(root.result.timedOut);
  EXPECT_FALSE(empty.result.timedOut);
  // The empty-HOME run must end by exit, like the others.
  EXPECT_EQ(empty.result.signal, 0);
  // Exit status, output, standard error, record and calls must all match those of HOME "/".
  EXPECT_EQ(empty.result.exitStatus, root.result.exitStatus);
  EXPECT_EQ(empty.result.out, root.result.out);
  EXPECT_EQ(empty.err, root.err);
  EXPECT_EQ(empty.record, root.record);
  EXPECT_EQ(empty.calls, root.calls);
}

}  // namespace
