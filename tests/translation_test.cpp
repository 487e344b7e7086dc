// The translation of a version 1.1 initialization-arguments record into the
// options of a current virtual machine's creation call.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "init_args_translation.h"

namespace vmlayer {

// Google Test calls this to print a VmOption in failure messages. It shows the string in quotes
// and, when extraInfo is set, the pointer after an at sign.
void PrintTo(const VmOption& option, std::ostream* os) {
  *os << '"' << option.optionString << '"';
  if (option.extraInfo != nullptr) *os << " @" << option.extraInfo;
}

namespace {

// These hooks do nothing. Only their addresses matter, which must come back as the extraInfo of
// the "vfprintf", "exit" and "abort" options.
jint JNICALL hookVfprintf(FILE*, const char*, va_list) { return 0; }
void JNICALL hookExit(jint) {}
void JNICALL hookAbort() {}

// This converts with reinterpret_cast, as translateInitArgs does, so the expected and actual
// extraInfo compare equal.
void* address(auto function) { return reinterpret_cast<void*>(function); }

// Each entry must come out as "-D" plus the entry unchanged. That covers one with no equals sign,
// one with an empty name and an empty string. The arrays end with the null pointer at which
// translation stops, and noEntries holds only that terminator.
char entryPlain[] = "a=1";
char entryNoEquals[] = "b";
char entryEmptyName[] = "=x";
char entryEmpty[] = "";
char* fourEntries[] = {entryPlain, entryNoEquals, entryEmptyName, entryEmpty, nullptr};
char* noEntries[] = {nullptr};

// The blank must survive into the option unquoted and unsplit.
char classPath[] = "/a:/b c";
char emptyClassPath[] = "";

// A record that translates to no option at all: every field at its
// defaults, with a verification mode the machine has no switch for.
VmInitArgs quietRecord() {
  VmInitArgs args{};
  args.version = kVmInitArgsVersion;
  args.enableClassGC = 1;
  // Mode 3 falls into the switch's default case and adds nothing. Mode 0 would add the three
  // options that turn verification off.
  args.verifyMode = 3;
  return args;
}

// Each case starts from quietRecord. `set` changes only the fields under test, and `expected` is
// the complete option list in order.
struct TranslationCase {
  const char* name;
  std::function<void(VmInitArgs&)> set;
  std::vector<VmOption> expected;
};

// These are the options for verification mode 0, shared by the table and the archive test.
const std::vector<VmOption> kNoVerification = {
    {"-XX:+UnlockDiagnosticVMOptions"},
    {"-XX:-BytecodeVerificationRemote"},
    {"-XX:-BytecodeVerificationLocal"},
};

std::vector<TranslationCase> translationCases() {
  return {
      {"defaults_give_nothing", [](VmInitArgs&) {}, {}},
      {"classpath",
       [](VmInitArgs& a) { a.classpath = classPath; },
       {{"-Djava.class.path=/a:/b c"}}},
      {"empty_classpath_is_kept",
       [](VmInitArgs& a) { a.classpath = emptyClassPath; },
       {{"-Djava.class.path="}}},
      {"properties_in_order",
       [](VmInitArgs& a) { a.properties = fourEntries; },
       {{"-Da=1"}, {"-Db"}, {"-D=x"}, {"-D"}}},
      {"empty_property_list", [](VmInitArgs& a) { a.properties = noEntries; }, {}},
      {"native_stack", [](VmInitArgs& a) { a.nativeStackSize = 1048576; }, {{"-Xss1048576"}}},
      {"java_stack", [](VmInitArgs& a) { a.javaStackSize = 2097152; }, {{"-Xss2097152"}}},
      {"larger_stack_wins_native",
       [](VmInitArgs& a) {
         // max(4194304, 1048576) picks the native size, and only one -Xss appears.
         a.nativeStackSize = 4194304;
         a.javaStackSize = 1048576;
       },
       {{"-Xss4194304"}}},
      {"larger_stack_wins_java",
       [](VmInitArgs& a) {
         a.nativeStackSize = 1048576;
         a.javaStackSize = 4194304;
       },
       {{"-Xss4194304"}}},
      {"negative_stack_ignored",
       [](VmInitArgs& a) {
         // Negative sizes lose to any positive one in std::max, so -1 leaves 1048576.
         a.nativeStackSize = -1;
         a.javaStackSize = 1048576;
       },
       {{"-Xss1048576"}}},
      {"no_positive_stack",
       [](VmInitArgs& a) {
         // max(-5, 0) is 0, which fails the positive check, so no -Xss is added.
         a.nativeStackSize = -5;
         a.javaStackSize = 0;
       },
       {}},
      {"min_heap", [](VmInitArgs& a) { a.minHeapSize = 33554432; }, {{"-Xms33554432"}}},
      {"max_heap", [](VmInitArgs& a) { a.maxHeapSize = 2147483647; }, {{"-Xmx2147483647"}}},
      {"heaps_zero_or_negative",
       [](VmInitArgs& a) {
         // Both heap options need a size above zero, so zero and negative sizes add nothing.
         a.minHeapSize = 0;
         a.maxHeapSize = -1048576;
       },
       {}},
      {"verify_none", [](VmInitArgs& a) { a.verifyMode = 0; }, kNoVerification},
      {"verify_remote", [](VmInitArgs& a) { a.verifyMode = 1; }, {{"-Xverify:remote"}}},
      {"verify_all", [](VmInitArgs& a) { a.verifyMode = 2; }, {{"-Xverify:all"}}},
      {"verify_unknown_negative", [](VmInitArgs& a) { a.verifyMode = -1; }, {}},
      {"no_class_gc", [](VmInitArgs& a) { a.enableClassGC = 0; }, {{"-Xnoclassgc"}}},
      {"verbose_gc", [](VmInitArgs& a) { a.enableVerboseGC = 1; }, {{"-verbose:gc"}}},
      {"verbose_class", [](VmInitArgs& a) { a.verbose = 1; }, {{"-verbose:class"}}},
      {"vfprintf_hook",
       [](VmInitArgs& a) { a.vfprintf = hookVfprintf; },
       {{"vfprintf", address(hookVfprintf)}}},
      {"exit_hook", [](VmInitArgs& a) { a.exit = hookExit; }, {{"exit", address(hookExit)}}},
      {"abort_hook", [](VmInitArgs& a) { a.abort = hookAbort; }, {{"abort", address(hookAbort)}}},
      {"fields_without_counterpart",
       [](VmInitArgs& a) {
         // None of these fields has an option, so setting them must leave the list empty.
         a.checkSource = 1;
         a.disableAsyncGC = 1;
         a.debugging = JNI_TRUE;
         a.debugPort = 8000;
       },
       {}},
      {"everything_in_order",
       [](VmInitArgs& a) {
         a.classpath = classPath;
         a.properties = fourEntries;
         // Only the larger stack, 524288, appears. The expected list fixes the emission order:
         // class path, properties, stack, heaps, verification, class collection, verbosity, hooks.
         a.nativeStackSize = 524288;
         a.javaStackSize = 262144;
         a.minHeapSize = 16777216;
         a.maxHeapSize = 67108864;
         a.verifyMode = 0;
         a.enableClassGC = 0;
         a.enableVerboseGC = 1;
         a.verbose = 1;
         a.vfprintf = hookVfprintf;
         a.exit = hookExit;
         a.abort = hookAbort;
         a.checkSource = 1;
         a.disableAsyncGC = 1;
         a.debugging = JNI_TRUE;
         a.debugPort = 5005;
       },
       {
           {"-Djava.class.path=/a:/b c"},
           {"-Da=1"},
           {"-Db"},
           {"-D=x"},
           {"-D"},
           {"-Xss524288"},
           {"-Xms16777216"},
           {"-Xmx67108864"},
           {"-XX:+UnlockDiagnosticVMOptions"},
           {"-XX:-BytecodeVerificationRemote"},
           {"-XX:-BytecodeVerificationLocal"},
           {"-Xnoclassgc"},
           {"-verbose:gc"},
           {"-verbose:class"},
           {"vfprintf", address(hookVfprintf)},
           {"exit", address(hookExit)},
           {"abort", address(hookAbort)},
       }},
  };
}

// Every case gets a fresh quiet record, so no setting leaks into the next case. SCOPED_TRACE names
// the failing case.
TEST(TranslateInitArgs, RecordToOptions) {
  for (const TranslationCase& c : translationCases()) {
    SCOPED_TRACE(c.name);
    VmInitArgs args = quietRecord();
    c.set(args);
    EXPECT_EQ(translateInitArgs(args), c.expected);
  }
}

struct ArchiveCase {
  const char* name;
  jint verifyMode;
  std::vector<VmOption> expected;
};

// The archive dumped under full verification goes with that verification
// alone: the other modes keep the JDK's own archive.
TEST(TranslateInitArgs, VerificationArchiveOnlyWhenAllClassesAreVerified) {
  // The archive path holds a blank and must pass through unquoted. Only mode 2 appends
  // SharedArchiveFile, directly after -Xverify:all.
  const std::vector<ArchiveCase> cases = {
      {"verify_all", 2, {{"-Xverify:all"}, {"-XX:SharedArchiveFile=/lib/a b.jsa"}}},
      {"verify_remote", 1, {{"-Xverify:remote"}}},
      {"verify_none", 0, kNoVerification},
      {"verify_unknown", 3, {}},
  };
  for (const ArchiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    VmInitArgs args = quietRecord();
    args.verifyMode = c.verifyMode;
    // Verbose output is switched on so that each expected list ends with -verbose:class. This
    // shows the archive option sits before the options that follow verification.
    args.verbose = 1;
    std::vector<VmOption> expected = c.expected;
    expected.push_back({"-verbose:class"});
    EXPECT_EQ(translateInitArgs(args, "/lib/a b.jsa"), expected);
  }
}

}  // namespace
}  // namespace vmlayer
