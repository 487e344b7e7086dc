// The launcher's routines in process: size values, the options string parser,
// the property list and the reading of the user's options file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "process_runner.h"

#if defined(__SANITIZE_ADDRESS__)
// Under GCC, AddressSanitizer builds define __SANITIZE_ADDRESS__; the clang branch below checks
// the feature instead. Either way the sanitizer headers come in for leak control and
// allocation-size checks.
#define UNIT_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNIT_WITH_ASAN 1
#endif
#endif
#ifdef UNIT_WITH_ASAN
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace zumbrelkin {
namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------
// Size values

struct SizeCase {
  // The text handed to atoml. The expected result uses -1 for a rejected token, and 0 where the
  // token holds no digits but is still accepted.
  std::string token;
  jint expected;
};

// Each case pins one rule of the size reader: an optional k/K suffix (times 1024) or m/M suffix
// (times 1048576), leading whitespace and a single plus sign allowed, decimal only, and any
// trailing character, CR included, rejected. Worked number: "2047m" is 2047 * 1048576 =
// 2146435072, which fits, while "2048m" would be 2147483648, one past the 32-bit maximum, so it
// gives -1.
TEST(Atoml, SizeValues) {
  const SizeCase cases[] = {
      {"64m", 64 * 1048576},
      {"64M", 64 * 1048576},
      {"512k", 524288},
      {"512K", 524288},
      {"1k", 1024},
      {"1000", 1000},
      {"999", 999},
      {"+2k", 2048},
      {"010k", 10 * 1024},  // decimal despite the leading zero
      {"\t64m", 64 * 1048576},
      {"\n\v\f\r8k", 8192},
      {"m", 0},
      {"k", 0},
      {"K", 0},
      {"M", 0},
      {"0k", 0},
      {"0", 0},
      {"", 0},
      {"64x", -1},
      {"64mb", -1},
      {"64kk", -1},
      {"1.5m", -1},
      {"0x400", -1},
      {"+m", -1},
      {"++1", -1},
      {"x", -1},
      {"64m\r", -1},
      {"64\r", -1},
      {"2047m", 2047 * 1048576},
      {"2097151k", 2097151 * 1024},
      {"2147483647", 2147483647},
      // Products that do not fit 32 bits are invalid, not wrapped.
      {"2048m", -1},
      {"4095m", -1},
      {"4096m", -1},
      {"2097152k", -1},
      {"4194303k", -1},
      {"4194304k", -1},
      {"2147483646m", -1},
      {"2147483647k", -1},
      {"123456789012345678901234567890k", -1},
      // Digits alone are clamped to the largest 32-bit value.
      {"2147483648", 2147483647},
      {"123456789012345678901234567890", 2147483647},
  };
  // One loop covers every token, so the trace names the one that failed.
  for (const SizeCase& c : cases) {
    SCOPED_TRACE("token \"" + c.token + "\"");
    EXPECT_EQ(atoml(c.token.c_str()), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Shared fixture: the property list starts empty and is released after each
// case.

void resetProperties() {
  // free of a null pointer does nothing, so this also works before anything was added and when
  // called twice in a row.
  std::free(m_pProps);
  m_pProps = nullptr;
  // All three globals return to zero, so the next add starts a new array at the first capacity,
  // which the growth test expects to be 4.
  m_iNumProps = 0;
  m_iMaxProps = 0;
}

// Base fixture for tests that touch the global property list. Resetting before and after keeps one
// test's entries out of the next and frees the array at the end.
class PropertyListTest : public testing::Test {
 protected:
  void SetUp() override { resetProperties(); }
  void TearDown() override { resetProperties(); }
};

// Copies only the m_iNumProps entries in use, so comparisons ignore the unused slots beyond the
// count.
std::vector<std::string> entriesInUse() {
  std::vector<std::string> entries;
  for (jint i = 0; i < m_iNumProps; ++i) entries.emplace_back(m_pProps[i]);
  return entries;
}

// The virtual machine's defaults as main leaves them before the options step.
char envClassPath[] = "/env/classes";
// A default property array that is never m_pProps lets a test tell whether the parse attached its
// own list or left the record alone.
char defaultEntry[] = "default.entry=1";
char* defaultProperties[] = {defaultEntry, nullptr};

// Builds the record the parser receives. The class path defaults to envClassPath; passing nullptr
// gives a record with no class path, so "cp" has nothing to join. Non-zero fields (verifyMode 2,
// enableClassGC 1, debugPort 8000) let a comparison notice when an option clears or changes them.
VmInitArgs preparedRecord(char* classpath = envClassPath) {
  VmInitArgs args{};
  args.version = kVmInitArgsVersion;
  args.properties = defaultProperties;
  args.verifyMode = 2;
  args.classpath = classpath;
  args.enableClassGC = 1;
  args.debugPort = 8000;
  return args;
}

// Drops const only so literals fit the record's char* classpath for expectations; those strings
// are compared, never written.
char* text(const char* literal) { return const_cast<char*>(literal); }

// Every scalar and function-pointer field is compared by value. classpath is compared by content,
// because a parsed path points into the options buffer or a joined heap string while the
// expectation points at a literal.
void expectSameRecord(const VmInitArgs& actual, const VmInitArgs& expected) {
  EXPECT_EQ(actual.version, expected.version);
  EXPECT_EQ(actual.checkSource, expected.checkSource);
  EXPECT_EQ(actual.nativeStackSize, expected.nativeStackSize);
  EXPECT_EQ(actual.javaStackSize, expected.javaStackSize);
  EXPECT_EQ(actual.minHeapSize, expected.minHeapSize);
  EXPECT_EQ(actual.maxHeapSize, expected.maxHeapSize);
  EXPECT_EQ(actual.verifyMode, expected.verifyMode);
  // With no expected text there is nothing to compare, so the pointer itself must be null.
  if (expected.classpath == nullptr) {
    EXPECT_EQ(actual.classpath, nullptr);
  } else {
    EXPECT_STREQ(actual.classpath, expected.classpath);
  }
  EXPECT_EQ(actual.vfprintf, expected.vfprintf);
  EXPECT_EQ(actual.exit, expected.exit);
  EXPECT_EQ(actual.abort, expected.abort);
  EXPECT_EQ(actual.enableClassGC, expected.enableClassGC);
  EXPECT_EQ(actual.enableVerboseGC, expected.enableVerboseGC);
  EXPECT_EQ(actual.disableAsyncGC, expected.disableAsyncGC);
  EXPECT_EQ(actual.verbose, expected.verbose);
  EXPECT_EQ(actual.debugging, expected.debugging);
  EXPECT_EQ(actual.debugPort, expected.debugPort);
}

// ---------------------------------------------------------------------------
// Options string parser

std::string illegal(const std::string& token) {
  // The exact stderr line expected for an unknown token. The echoed token has its dashes already
  // stripped, as the "--bogus" case shows.
  return "zumbrelkin process: Illegal option: -" + token + "\n";
}

using Edit = std::function<void(VmInitArgs&)>;
// Expectation for rows where the parse leaves every compared field at its prepared value.
const Edit unchanged = [](VmInitArgs&) {};

// One table row: the options string, the expected return (0 or -1), an edit that turns a fresh
// prepared record into the expected one, the expected property entries and the expected stderr
// text.
struct ParseCase {
  const char* options;  // null: no options string at all
  int result;
  Edit expect;  // what the parse changes in the prepared record
  // nullopt means the record must still point at defaultProperties. An engaged empty vector means
  // a list was attached with no entries in use, as when "nojit" removes the only one.
  std::optional<std::vector<std::string>> properties = std::nullopt;  // none: default kept
  std::string err = "";
  // A "cp" buffer that a later class path option replaces; the launcher
  // releases it, and leak checks stay off around such a parse.
  bool dropsJoinedClassPath = false;
};

// The value parseOptions returned, plus everything written to stderr while it ran.
struct ParseOutcome {
  int result = 0;
  std::string err;
};

// Keeps the options text alive in buffer_ after the parse, since the tests expect the class path
// and property entries to point into it rather than into copies.
class ParseOptionsTest : public PropertyListTest {
 protected:
  // Parses a writable copy of `options` (null stays null) into `args`.
  ParseOutcome parse(const char* options, VmInitArgs& args, bool ignoreDroppedBuffers = false) {
    // The copy includes the terminating NUL, so the parser gets writable char memory that is still
    // a terminated string.
    buffer_.clear();
    if (options != nullptr) buffer_.assign(options, options + std::strlen(options) + 1);
    // stderr is captured around the call so the illegal-option line can be compared exactly,
    // including an empty capture for silent failures.
    testing::internal::CaptureStderr();
#ifdef UNIT_WITH_ASAN
    // Leak checks pause only for parses expected to drop a buffer joined by "cp", so that
    // allocation is not reported at exit.
    if (ignoreDroppedBuffers) __lsan_disable();
#else
    (void)ignoreDroppedBuffers;
#endif
    ParseOutcome outcome;
    // A null options string is passed on as null, not as an empty buffer, so the null and empty
    // rows each reach their own path.
    outcome.result = parseOptions(options == nullptr ? nullptr : buffer_.data(), &args);
#ifdef UNIT_WITH_ASAN
    if (ignoreDroppedBuffers) __lsan_enable();
#endif
    // Ends the capture opened above; every CaptureStderr needs this matching call.
    outcome.err = testing::internal::GetCapturedStderr();
    return outcome;
  }

  // Tells whether p lies inside the copied options, terminating NUL included. After a null options
  // string the buffer is empty and nothing counts as inside.
  bool insideOptions(const char* p) const {
    return !buffer_.empty() && p >= buffer_.data() && p < buffer_.data() + buffer_.size();
  }

  // Frees the class path that "cp" joined, if that is what the record holds.
  void releaseJoinedClassPath(VmInitArgs& args, const char* initial) {
    // Only a class path joined by "cp" is heap memory to free here. The initial path is a static
    // array and one set by "classpath" points into buffer_, so freeing either would be invalid.
    // Setting the field to null afterwards prevents a second release.
    if (args.classpath != nullptr && args.classpath != initial && !insideOptions(args.classpath)) {
      std::free(args.classpath);
    }
    args.classpath = nullptr;
  }

  // Checks the list attached by a successful parse: the record holds m_pProps itself rather than a
  // copy, with exactly the expected entries in order and a null slot after them.
  void expectHandedOver(const VmInitArgs& args, const std::vector<std::string>& entries) {
    // ASSERT stops the check here, because the indexing below would otherwise read the wrong
    // array.
    ASSERT_NE(args.properties, defaultProperties);
    ASSERT_EQ(args.properties, m_pProps);
    ASSERT_EQ(m_iNumProps, static_cast<jint>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(args.properties[i], entries[i]) << "entry " << i;
      // Entries are not copied: they point into the options string.
      EXPECT_TRUE(insideOptions(args.properties[i])) << "entry " << i;
    }
    EXPECT_EQ(args.properties[entries.size()], nullptr);
  }

  // Each row starts from an empty list and two identical prepared records. The row's edit changes
  // one of them into the expectation, so a row lists only the fields its options change.
  void run(const ParseCase& c) {
    resetProperties();
    VmInitArgs args = preparedRecord();
    VmInitArgs expected = preparedRecord();
    c.expect(expected);
    const ParseOutcome outcome = parse(c.options, args, c.dropsJoinedClassPath);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.err, c.err);
    expectSameRecord(args, expected);
    if (c.properties) {
      expectHandedOver(args, *c.properties);
    } else {
      EXPECT_EQ(args.properties, defaultProperties);
    }
    // Runs last, so a class path joined in this row is freed before the next row resets the list
    // and refills buffer_.
    releaseJoinedClassPath(args, envClassPath);
  }

  // Reused across rows; pointers taken in one row become invalid when the next row clears and
  // refills it, which is why run checks and releases everything before returning.
  std::vector<char> buffer_;
};

const Edit verbose = [](VmInitArgs& a) { a.verbose = 1; };
// Holds the literal by pointer; literals live for the whole program, so the edit may run later.
Edit classPath(const char* value) {
  return [value](VmInitArgs& a) { a.classpath = text(value); };
}
Edit maxHeap(jint value) {
  return [value](VmInitArgs& a) { a.maxHeapSize = value; };
}

using Entries = std::vector<std::string>;

// Tokens are separated by runs of spaces and dashes, so "-mx--64m" splits into "mx" and "64m", and
// "/opt/my-dir" into "/opt/my" and "dir"; tab, CR and LF stay inside a token. Trace of "-mx64m
// -ms32m": "mx64m" matches the mx prefix, the next token "ms32m" is taken as its value, atoml
// rejects it, and the token is used up anyway, so nothing changes and the parse returns 0.
TEST_F(ParseOptionsTest, OptionTable) {
  const ParseCase cases[] = {
      // No tokens: nothing changes, the parse succeeds.
      {nullptr, 0, unchanged},
      {"", 0, unchanged},
      {" - -- -   ---", 0, unchanged},

      // "classpath": exact word, value is the next token whatever it is.
      {"classpath /a/b", 0, classPath("/a/b")},
      {"-classpath /a --classpath /b", 0, classPath("/b")},
      {"classpath verbose", 0, classPath("verbose")},
      {"classpath -help", 0, classPath("help")},
      {"classpath Dname=x", 0, classPath("Dname=x")},
      {"classpath", -1, unchanged},
      {"verbose classpath", -1, verbose},
      {"classpath /opt/my-dir", -1, classPath("/opt/my"), std::nullopt, illegal("dir")},
      {"Classpath /a", -1, unchanged, std::nullopt, illegal("Classpath")},
      {"classpaths /a", -1, unchanged, std::nullopt, illegal("classpaths")},
      {"classpath\t/a", -1, unchanged, std::nullopt, illegal("classpath\t/a")},

      // "cp": the value in front of the current class path, joined by ':'.
      {"cp /b", 0, classPath("/b:/env/classes")},
      {"classpath /a cp /b", 0, classPath("/b:/a")},
      {"cp /b cp /c", 0, classPath("/c:/b:/env/classes"), std::nullopt, "", true},
      {"cp /b classpath /a", 0, classPath("/a"), std::nullopt, "", true},
      {"cp -verbose", 0, classPath("verbose:/env/classes")},
      {"cp", -1, unchanged},
      {"classpath /a cp", -1, classPath("/a")},
      {"CP /b", -1, unchanged, std::nullopt, illegal("CP")},
      {"cpx /b", -1, unchanged, std::nullopt, illegal("cpx")},

      // "D": one token, the text after the D, entries in token order.
      {"Dname=value", 0, unchanged, Entries{"name=value"}},
      {"-Da=1 -Db=2 --Da=3", 0, unchanged, Entries{"a=1", "b=2", "a=3"}},
      {"D", 0, unchanged, Entries{""}},
      {"Dflag", 0, unchanged, Entries{"flag"}},
      {"D=x", 0, unchanged, Entries{"=x"}},
      {"Da=1 verbose", 0, verbose, Entries{"a=1"}},
      {"Dpath=/opt/my-dir", -1, unchanged, std::nullopt, illegal("dir")},
      {"Dkey=a b", -1, unchanged, std::nullopt, illegal("b")},
      {"D name=x", -1, unchanged, std::nullopt, illegal("name=x")},
      {"Dhost=x -verbose", 0, verbose, Entries{"host=x"}},
      {"d=x", -1, unchanged, std::nullopt, illegal("d=x")},

      // Size options: prefix words, value from the next token, stored above 999.
      {"ss 2m", 0, [](VmInitArgs& a) { a.nativeStackSize = 2097152; }},
      {"ssfoo 2m", 0, [](VmInitArgs& a) { a.nativeStackSize = 2097152; }},
      {"oss 512k", 0, [](VmInitArgs& a) { a.javaStackSize = 524288; }},
      {"ossx 512k", 0, [](VmInitArgs& a) { a.javaStackSize = 524288; }},
      {"ms 32m", 0, [](VmInitArgs& a) { a.minHeapSize = 33554432; }},
      {"mx 64m", 0, maxHeap(67108864)},
      {"-mx -64m", 0, maxHeap(67108864)},
      {"-mx--64m", 0, maxHeap(67108864)},
      {"mx64m 128m", 0, maxHeap(134217728)},
      {"-mx64m -ms32m", 0, unchanged},
      {"ms 64m mx 32m", 0,
       [](VmInitArgs& a) {
         // Nothing relates the two heap sizes: a minimum above the maximum is stored just as
         // given.
         a.minHeapSize = 67108864;
         a.maxHeapSize = 33554432;
       }},
      {"ss 1m oss 2m", 0,
       [](VmInitArgs& a) {
         a.nativeStackSize = 1048576;
         a.javaStackSize = 2097152;
       }},
      {"mx 64m mx 128m", 0, maxHeap(134217728)},
      {"mx 64m mx 500", 0, maxHeap(67108864)},
      {"mx 64m mx 2048m", 0, maxHeap(67108864)},
      {"mx 64m mx x", 0, maxHeap(67108864)},
      {"ms 999", 0, unchanged},
      {"ms 1000", 0, [](VmInitArgs& a) { a.minHeapSize = 1000; }},
      {"ms 1k", 0, [](VmInitArgs& a) { a.minHeapSize = 1024; }},
      {"mx 2047m", 0, maxHeap(2047 * 1048576)},
      {"mx 2048m", 0, unchanged},
      {"oss 2097151k", 0, [](VmInitArgs& a) { a.javaStackSize = 2097151 * 1024; }},
      {"oss 2097152k", 0, unchanged},
      {"ss 99999999999999", 0, [](VmInitArgs& a) { a.nativeStackSize = 2147483647; }},
      {"ms -verbose", 0, unchanged},
      {"ss -Dname=value", 0, unchanged},
      {"mx -help", 0, unchanged},
      {"mx -ms 32m", -1, unchanged, std::nullopt, illegal("32m")},
      {"mx", 0, unchanged},
      {"Da=1 mx", 0, unchanged, Entries{"a=1"}},
      {"mx 64m bogus", -1, maxHeap(67108864), std::nullopt, illegal("bogus")},
      {"mx 64m\r", 0, unchanged},
      {"MX 64m", -1, unchanged, std::nullopt, illegal("MX")},
      {"Mx 64m", -1, unchanged, std::nullopt, illegal("Mx")},
      {"SS 1m", -1, unchanged, std::nullopt, illegal("SS")},
      {"s 1m", -1, unchanged, std::nullopt, illegal("s")},
      {"m 1m", -1, unchanged, std::nullopt, illegal("m")},
      {"o 1m", -1, unchanged, std::nullopt, illegal("o")},
      {"os 1m", -1, unchanged, std::nullopt, illegal("os")},

      // Flags: exact words, plain assignments.
      {"noasyncgc", 0, [](VmInitArgs& a) { a.disableAsyncGC = 1; }},
      {"noclassgc", 0, [](VmInitArgs& a) { a.enableClassGC = 0; }},
      {"noverify", 0, [](VmInitArgs& a) { a.verifyMode = 0; }},
      {"verifyremote", 0, [](VmInitArgs& a) { a.verifyMode = 1; }},
      {"noverify verify", 0, unchanged},
      {"verify noverify", 0, [](VmInitArgs& a) { a.verifyMode = 0; }},
      {"noverify verifyremote", 0, [](VmInitArgs& a) { a.verifyMode = 1; }},
      {"v", 0, verbose},
      {"verbose", 0, verbose},
      {"verbosegc", 0, [](VmInitArgs& a) { a.enableVerboseGC = 1; }},
      {"-noasyncgc --noclassgc verbosegc -v", 0,
       [](VmInitArgs& a) {
         // Any number of dashes in front of each flag is skipped, and the flags combine freely.
         a.disableAsyncGC = 1;
         a.enableClassGC = 0;
         a.enableVerboseGC = 1;
         a.verbose = 1;
       }},

      // "nojit": removes the entries named exactly java.compiler added so far.
      {"nojit", 0, unchanged},
      {"Djava.compiler=NONE nojit", 0, unchanged, Entries{}},
      {"nojit Djava.compiler=x", 0, unchanged, Entries{"java.compiler=x"}},
      {"Djava.compiler=a nojit Djava.compiler=b", 0, unchanged, Entries{"java.compiler=b"}},
      {"Djava.compiler=a Dx=1 Djava.compiler Dy=2 nojit", 0, unchanged, Entries{"x=1", "y=2"}},
      {"Dj=1 Djava=2 D=3 D Djava.compilers=4 Djava.Compiler=5 Djava.compiler.x=6 nojit", 0,
       unchanged,
       Entries{"j=1", "java=2", "=3", "", "java.compilers=4", "java.Compiler=5",
               "java.compiler.x=6"}},

      // Case, near misses, and tab / CR / LF belonging to the token.
      {"Verbose", -1, unchanged, std::nullopt, illegal("Verbose")},
      {"verbosegc2", -1, unchanged, std::nullopt, illegal("verbosegc2")},
      {"verifyRemote", -1, unchanged, std::nullopt, illegal("verifyRemote")},
      {"Nojit", -1, unchanged, std::nullopt, illegal("Nojit")},
      {"helpme", -1, unchanged, std::nullopt, illegal("helpme")},
      {"Help", -1, unchanged, std::nullopt, illegal("Help")},
      {"H", -1, unchanged, std::nullopt, illegal("H")},
      {"noverify\t", -1, unchanged, std::nullopt, illegal("noverify\t")},
      {"\tverbose", -1, unchanged, std::nullopt, illegal("\tverbose")},
      {"noclassgc verbose\r", -1, [](VmInitArgs& a) { a.enableClassGC = 0; }, std::nullopt,
       illegal("verbose\r")},
      {"verbose\nverbosegc", -1, unchanged, std::nullopt, illegal("verbose\nverbosegc")},

      // Help: ends the parse silently; what came before stays, properties
      // are not attached.
      {"?", -1, unchanged},
      {"h", -1, unchanged},
      {"help", -1, unchanged},
      {"--help", -1, unchanged},
      {"verbose help bogus", -1, verbose},
      {"Da=1 noverify h", -1, [](VmInitArgs& a) { a.verifyMode = 0; }},
      {"mx 64m ? Db=2", -1, maxHeap(67108864)},

      // Illegal options: one line, for the first unknown token only.
      {"bogus", -1, unchanged, std::nullopt, illegal("bogus")},
      {"--bogus", -1, unchanged, std::nullopt, illegal("bogus")},
      {"bogus other -x", -1, unchanged, std::nullopt, illegal("bogus")},
      {"verbose bogus verbosegc", -1, verbose, std::nullopt, illegal("bogus")},
      {"noverify Da=1 bogus", -1, [](VmInitArgs& a) { a.verifyMode = 0; }, std::nullopt,
       illegal("bogus")},
      {"classpath /a bogus help", -1, classPath("/a"), std::nullopt, illegal("bogus")},
  };
  // The trace tells a null options string apart from an empty one in the failure output.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.options == nullptr ? "null options string"
                                      : "options \"" + std::string(c.options) + "\"");
    run(c);
  }
}

TEST_F(ParseOptionsTest, ClassPathPointsIntoTheOptionsString) {
  // Offset 11 is where "/a/b" starts in "-classpath /a/b -verbose": one dash, nine letters, one
  // space. The expectation below therefore shows the class path is a pointer into the options
  // buffer, not a copy.
  VmInitArgs args = preparedRecord();
  ASSERT_EQ(parse("-classpath /a/b -verbose", args).result, 0);
  EXPECT_EQ(args.classpath, buffer_.data() + 11);
  EXPECT_STREQ(args.classpath, "/a/b");
}

TEST_F(ParseOptionsTest, JoinWithoutCurrentClassPath) {
  // With no current class path, "cp" stores its value alone, with no ':' added. A second "cp"
  // joins in front of that, giving "/c:/b", and drops the first joined buffer. A "cp" with no
  // value returns -1 and prints nothing.
  struct Case {
    const char* options;
    const char* classpath;
    bool drops;
  };
  const Case cases[] = {
      {"cp /b", "/b", false},
      {"cp /b cp /c", "/c:/b", true},
      {"cp", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    resetProperties();
    // A null class path stands for a record that had none before the options step.
    VmInitArgs args = preparedRecord(nullptr);
    const ParseOutcome outcome = parse(c.options, args, c.drops);
    EXPECT_EQ(outcome.err, "");
    if (c.classpath == nullptr) {
      EXPECT_EQ(outcome.result, -1);
      EXPECT_EQ(args.classpath, nullptr);
    } else {
      EXPECT_EQ(outcome.result, 0);
      EXPECT_STREQ(args.classpath, c.classpath);
    }
    // With a null initial path, any non-null class path outside the options buffer is a joined
    // heap string and gets freed.
    releaseJoinedClassPath(args, nullptr);
  }
}

// A failed parse leaves entries added before it in the list, unattached.
TEST_F(ParseOptionsTest, FailedParseKeepsTheListButAttachesNothing) {
  // The parse stops at "bogus" with -1 after a=1 and b=2 were added. The record keeps
  // defaultProperties, while the global list keeps both entries until TearDown frees it.
  VmInitArgs args = preparedRecord();
  EXPECT_EQ(parse("Da=1 Db=2 bogus", args).result, -1);
  EXPECT_EQ(args.properties, defaultProperties);
  EXPECT_EQ(entriesInUse(), (Entries{"a=1", "b=2"}));
}

// ---------------------------------------------------------------------------
// Property list

// Distinct entry texts; built by appending (GCC 12 warns falsely about
// "literal" + std::string under -O2).
std::string numbered(const char* head, int i, const char* tail = "") {
  std::string entry(head);
  entry.append(std::to_string(i)).append(tail);
  return entry;
}

// Capacity starts at 4 and doubles whenever the list is full: entry 5 makes 8, entry 9 makes 16
// and entry 17 makes 32. After every add the inner loop checks that all earlier slots still hold
// the caller's own pointers in order, so growth neither reorders nor copies the entries.
TEST_F(PropertyListTest, GrowsByDoublingAndKeepsOrder) {
  std::vector<std::string> texts;
  for (int i = 0; i < 17; ++i) texts.push_back(numbered("p", i, "=v"));
  // Capacity expected once entry i+1 is in the list.
  const jint capacity[] = {4, 4, 4, 4, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32};
  for (int i = 0; i < 17; ++i) {
    addProperty(texts[i].data());
    EXPECT_EQ(m_iNumProps, i + 1);
    EXPECT_EQ(m_iMaxProps, capacity[i]) << "after entry " << i + 1;
    for (int j = 0; j <= i; ++j) {
      ASSERT_EQ(m_pProps[j], texts[j].data()) << "slot " << j << " after entry " << i + 1;
    }
  }
}

// The finishing step in parseOptions, which runs even for null options, needs one free slot for
// the terminating null. Below capacity, the built array is handed over as it is. At exactly full
// capacity, as with 4 or 8 entries, the tests expect a new array of count plus one slots: 4
// entries give 5 slots and a different pointer.
TEST_F(PropertyListTest, FinishingStep) {
  struct Case {
    int entries;
    jint slots;      // size of the array handed over
    bool sameArray;  // whether the array is the one built while adding
  };
  const Case cases[] = {
      {1, 4, true}, {3, 4, true}, {4, 5, false}, {5, 8, true}, {7, 8, true}, {8, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries");
    resetProperties();
    std::vector<std::string> texts;
    for (int i = 0; i < c.entries; ++i) texts.push_back(numbered("k", i));
    for (std::string& t : texts) addProperty(t.data());
    // Kept to tell whether finishing replaced the array.
    char** built = m_pProps;

    VmInitArgs args = preparedRecord();
    EXPECT_EQ(parseOptions(nullptr, &args), 0);
    ASSERT_EQ(args.properties, m_pProps);
    EXPECT_EQ(m_pProps == built, c.sameArray);
    EXPECT_EQ(m_iNumProps, c.entries);
    EXPECT_EQ(m_iMaxProps, c.slots);
#ifdef UNIT_WITH_ASAN
    // Under ASan the real allocation size is checked too, so m_iMaxProps must match the memory: 5
    // slots means 5 * sizeof(char*) bytes.
    EXPECT_EQ(__sanitizer_get_allocated_size(m_pProps), c.slots * sizeof(char*));
#endif
    for (int i = 0; i < c.entries; ++i) EXPECT_EQ(args.properties[i], texts[i].data());
    // The slot after the last entry must be null, since the record gets no separate count.
    EXPECT_EQ(args.properties[c.entries], nullptr);
  }
}

// When no entry was ever added, m_pProps stays null and the record keeps its default array instead
// of receiving an empty list.
TEST_F(PropertyListTest, FinishingWithoutAnyEntryAttachesNothing) {
  VmInitArgs args = preparedRecord();
  EXPECT_EQ(parseOptions(nullptr, &args), 0);
  EXPECT_EQ(args.properties, defaultProperties);
  EXPECT_EQ(m_pProps, nullptr);
}

// An entry matches when its text equals the name or is the name followed by '='. Any other prefix,
// change of case, leading blank or tab before '=' keeps it. Matches are removed and the rest close
// up in order. "x=java.compiler" stays because only the text before '=' is compared.
TEST_F(PropertyListTest, DeleteRemovesOnlyTheExactName) {
  struct Case {
    Entries before;
    Entries after;
  };
  const Case cases[] = {
      {{"java.compiler=x"}, {}},
      {{"java.compiler"}, {}},
      {{"java.compiler="}, {}},
      {{"java"}, {"java"}},
      {{"j"}, {"j"}},
      {{"=x"}, {"=x"}},
      {{""}, {""}},
      {{"java.compile=x"}, {"java.compile=x"}},
      {{"java.compilers"}, {"java.compilers"}},
      {{"java.Compiler=x"}, {"java.Compiler=x"}},
      {{"java.compiler.x=1"}, {"java.compiler.x=1"}},
      {{" java.compiler=x"}, {" java.compiler=x"}},
      {{"java.compiler\t=x"}, {"java.compiler\t=x"}},
      {{"a=1", "java.compiler=x", "b=2", "java.compiler", "c=3", "java.compiler=y"},
       {"a=1", "b=2", "c=3"}},
      {{"java.compiler=1", "java.compiler=2", "java.compiler=3", "java.compiler=4",
        "java.compiler=5"},
       {}},
      {{"x=java.compiler", "java.compiler=java.compiler"}, {"x=java.compiler"}},
  };
  for (const Case& c : cases) {
    resetProperties();
    // Owned copies give addProperty writable char* text that outlives the checks, since the list
    // stores the pointers themselves.
    std::vector<std::string> texts = c.before;
    for (std::string& t : texts) addProperty(t.data());
    // Recorded to show that deleting neither reallocates the array nor shrinks its capacity.
    const jint slots = m_iMaxProps;
    char** array = m_pProps;
    deleteProperty("java.compiler");
    EXPECT_EQ(entriesInUse(), c.after) << "list starting with \"" << c.before.front() << '"';
    EXPECT_EQ(m_pProps, array);
    EXPECT_EQ(m_iMaxProps, slots);
  }
}

// Deleting from a list that was never allocated leaves all three globals at zero. Deleting again
// after the only entry is gone leaves the emptied four-slot array in place.
TEST_F(PropertyListTest, DeleteOnAnEmptyListDoesNothing) {
  deleteProperty("java.compiler");
  EXPECT_EQ(m_pProps, nullptr);
  EXPECT_EQ(m_iNumProps, 0);
  EXPECT_EQ(m_iMaxProps, 0);

  std::string entry = "java.compiler=x";
  addProperty(entry.data());
  deleteProperty("java.compiler");
  char** array = m_pProps;
  deleteProperty("java.compiler");
  EXPECT_EQ(m_pProps, array);
  EXPECT_EQ(m_iNumProps, 0);
  EXPECT_EQ(m_iMaxProps, 4);
}

// ---------------------------------------------------------------------------
// The user's options file

const std::string kKey = "zumbrelkin.brel.params=";

// Each test points HOME at a temporary directory. SetUp saves the original value and TearDown
// restores it, or unsets HOME if it was unset, so later tests see the original environment.
class FindOptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) savedHome_ = home;
  }
  void TearDown() override {
    if (savedHome_) {
      setenv("HOME", savedHome_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

  // find_options hands back memory to be released with free, so this deleter lets unique_ptr own
  // it.
  struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
  };

  // The options string as a C string, or nullopt for null.
  static std::optional<std::string> options() {
    std::unique_ptr<char, FreeDeleter> value(find_options());
    if (!value) return std::nullopt;
    // The C-string constructor stops at the first NUL, which the "NUL inside the value" case
    // depends on.
    return std::string(value.get());
  }

  static std::optional<std::string> optionsFor(const std::string& fileContent) {
    // The read happens while home is in scope. HOME keeps this path until TearDown restores it.
    testing_support::TempHome home(fileContent);
    setenv("HOME", home.path().c_str(), 1);
    return options();
  }

 private:
  std::optional<std::string> savedHome_;
};

// The key must start a line exactly, with the same case and its '='. The last matching line wins,
// even when its value is empty. Only the newline and a single CR right before it are removed;
// blanks and all other bytes stay. A line of any length is read whole.
TEST_F(FindOptionsTest, OptionsLine) {
  struct Case {
    const char* name;
    std::string file;
    std::optional<std::string> expected;
  };
  const std::string longValue(100000, 'v');
  // Text that looks like the key, standing at the line's 200th character.
  const std::string keyFurtherOn = std::string(176, 'x') + kKey + "second";
  const Case cases[] = {
      {"empty file", "", std::nullopt},
      {"no options line", "other.key=1\n# comment\n\n", std::nullopt},
      {"one line", kKey + "-mx 64m\n", "-mx 64m"},
      {"last of several", kKey + "first\nx=1\n" + kKey + "second\ny=2\n", "second"},
      {"key with nothing after", kKey + "\n", ""},
      {"empty value replaces earlier", kKey + "-v\n" + kKey + "\n", ""},
      {"empty value, no newline", "a=1\n" + kKey, ""},
      {"key not at line start", "# " + kKey + "-v\n", std::nullopt},
      {"key after blanks", "  " + kKey + "-v\n\t" + kKey + "-v\n", std::nullopt},
      {"key in other case", "Zumbrelkin.brel.params=-v\nZUMBRELKIN.BREL.PARAMS=-v\n", std::nullopt},
      {"key without equals sign", "zumbrelkin.brel.params -v\n", std::nullopt},
      {"last line without newline", "a=1\n" + kKey + "-verbose", "-verbose"},
      {"CR LF line end", "a=1\r\n" + kKey + "-v -mx 64m\r\nb=2\r\n", "-v -mx 64m"},
      {"CR LF after nothing", kKey + "\r\n", ""},
      {"CR LF after a blank", kKey + "-v \r\n", "-v "},
      {"one of two CRs kept", kKey + "-v\r\r\n", "-v\r"},
      {"CR inside the line kept", kKey + "-v\r -x\n", "-v\r -x"},
      {"CR at the end of the file kept", kKey + "-v\r", "-v\r"},
      {"CR after the newline is another line", kKey + "-v\n\r", "-v"},
      {"trailing blanks kept", kKey + "-v  \t\n", "-v  \t"},
      {"leading blanks of value kept", kKey + "  -v\n", "  -v"},
      {"line of 100000 characters", kKey + longValue + "\n", longValue},
      {"key inside a long options line", kKey + keyFurtherOn + "\n", keyFurtherOn},
      {"key inside a long other line", "#" + std::string(198, 'y') + kKey + "evil\n", std::nullopt},
      {"long line before the options line", std::string(5000, 'z') + "\n" + kKey + "-v\n", "-v"},
      {"bytes that are not UTF-8", kKey + "\xff\xfe\x80 \xc3\x28\n", "\xff\xfe\x80 \xc3\x28"},
      // The copy holds every byte, but as a C string it ends at the NUL.
      {"NUL inside the value", kKey + "ab\0cd\n"s, "ab"},
      {"NUL line before the options line", "\0\n"s + kKey + "-v\n", "-v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(optionsFor(c.file), c.expected);
  }
}

// A home with no options file gives null.
TEST_F(FindOptionsTest, NoOptionsFile) {
  testing_support::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  EXPECT_EQ(options(), std::nullopt);
}

TEST_F(FindOptionsTest, OptionsPathIsADirectory) {
  // Writing a file under the options path turns that path into a directory. Reading it fails, and
  // null is expected.
  testing_support::TempDir home;
  home.write(".java/properties/inner", kKey + "-v\n");
  setenv("HOME", home.path().c_str(), 1);
  EXPECT_EQ(options(), std::nullopt);
}

TEST_F(FindOptionsTest, HomeUnset) {
  // With HOME unset there is no path to build, and the result is null.
  unsetenv("HOME");
  EXPECT_EQ(options(), std::nullopt);
}

TEST_F(FindOptionsTest, VeryLongHome) {
  std::string home;
  while (home.size() < 5000) home += "/a-rather-long-directory-name";
  setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(options(), std::nullopt);
}

// The path becomes "/.java/properties", the file that HOME "/" names too:
// whatever it holds on this machine, both read the same.
TEST_F(FindOptionsTest, EmptyHomeReadsWhatRootHomeReads) {
  // The result for "/" is captured first and then compared, so the test holds on any machine,
  // whatever /.java/properties contains.
  setenv("HOME", "/", 1);
  const std::optional<std::string> fromRoot = options();
  setenv("HOME", "", 1);
  EXPECT_EQ(options(), fromRoot);
}

}  // namespace
}  // namespace zumbrelkin
