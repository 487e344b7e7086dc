// Fuzzes the options step: the input is an options string (after one byte
// that chooses the starting class path), applied to a record prepared as the
// launcher prepares it. Every result must be a record the virtual machine can
// read safely: pointers to NUL-terminated strings, a property array ended by a
// null entry, sizes that are unchanged or above 999, known switch values.

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "options.h"

namespace {

// The class path taken from the environment, when the first byte is odd.
constexpr char kSentinelText[] = "/sentinel/classes:/sentinel/lib.jar";
char sentinelClassPath[sizeof kSentinelText] = "/sentinel/classes:/sentinel/lib.jar";

// The fuzzer's own messages; stderr itself is sent to /dev/null.
std::FILE* report = nullptr;

#define CHECK(condition)                                                                         \
  do {                                                                                           \
    if (!(condition)) {                                                                          \
      std::fprintf(report, "options_step_fuzzer: %s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #condition);                                                                  \
      std::abort();                                                                              \
    }                                                                                            \
  } while (false)

struct Buffer {
  const char* begin;
  const char* end;  // one past the terminating NUL
  bool contains(const char* p) const {
    return std::less_equal<const char*>()(begin, p) && std::less<const char*>()(p, end);
  }
};

// A NUL-terminated string lying wholly in the options buffer.
void checkStringIn(const Buffer& buffer, const char* text) {
  CHECK(buffer.contains(text));
  CHECK(text + std::strlen(text) < buffer.end);
}

// One of the values a switch may hold: its start value or the one written.
bool isEither(jint value, jint start, jint written) { return value == start || value == written; }

void checkRecord(const VmInitArgs& before, const VmInitArgs& after, const Buffer& buffer,
                 int result) {
  CHECK(result == 0 || result == -1);

  // Fields the options never touch.
  CHECK(after.version == before.version);
  CHECK(after.checkSource == before.checkSource);
  CHECK(after.vfprintf == before.vfprintf);
  CHECK(after.exit == before.exit);
  CHECK(after.abort == before.abort);
  CHECK(after.debugging == before.debugging);
  CHECK(after.debugPort == before.debugPort);

  // The class path: unchanged, a token of the options, or a joined copy at
  // the start of a live heap block that holds it with its terminator.
  CHECK(std::strcmp(sentinelClassPath, kSentinelText) == 0);
  if (after.classpath != nullptr && after.classpath != before.classpath) {
    if (buffer.contains(after.classpath)) {
      checkStringIn(buffer, after.classpath);
    } else {
      CHECK(__sanitizer_get_ownership(after.classpath));
      CHECK(__sanitizer_get_allocated_size(after.classpath) > std::strlen(after.classpath));
    }
  }

  // The property list.
  CHECK(zumbrelkin::m_iNumProps >= 0);
  CHECK(zumbrelkin::m_iNumProps <= zumbrelkin::m_iMaxProps);
  CHECK((zumbrelkin::m_pProps == nullptr) == (zumbrelkin::m_iMaxProps == 0));
  for (jint i = 0; i < zumbrelkin::m_iNumProps; ++i) {
    checkStringIn(buffer, zumbrelkin::m_pProps[i]);
  }
  if (after.properties != before.properties) {
    CHECK(after.properties == zumbrelkin::m_pProps);
    CHECK(zumbrelkin::m_iNumProps < zumbrelkin::m_iMaxProps);
    CHECK(after.properties[zumbrelkin::m_iNumProps] == nullptr);
  }
  // A completed parse hands over every property it collected.
  if (result == 0 && zumbrelkin::m_pProps != nullptr) {
    CHECK(after.properties == zumbrelkin::m_pProps);
  }

  // Sizes: unchanged or above 999.
  CHECK(after.nativeStackSize == before.nativeStackSize || after.nativeStackSize > 999);
  CHECK(after.javaStackSize == before.javaStackSize || after.javaStackSize > 999);
  CHECK(after.minHeapSize == before.minHeapSize || after.minHeapSize > 999);
  CHECK(after.maxHeapSize == before.maxHeapSize || after.maxHeapSize > 999);

  // Switches.
  CHECK(after.verifyMode >= 0 && after.verifyMode <= 2);
  CHECK(isEither(after.enableClassGC, before.enableClassGC, 0));
  CHECK(isEither(after.disableAsyncGC, before.disableAsyncGC, 1));
  CHECK(isEither(after.verbose, before.verbose, 1));
  CHECK(isEither(after.enableVerboseGC, before.enableVerboseGC, 1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // The parse reports an illegal option on stderr. In the GNU C library the
  // standard streams are ordinary variables, so stderr can be pointed at
  // /dev/null for the launcher's output while the fuzzer's and the
  // sanitizers' reports still reach descriptor 2.
  report = stderr;
  if (std::FILE* sink = std::fopen("/dev/null", "w")) stderr = sink;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool startWithClassPath = (data[0] & 1) != 0;
  ++data;
  --size;

  // A writable copy of the exact length, so reading past its end is caught.
  // No bytes at all stand for a missing options line.
  char* options = nullptr;
  if (size > 0) {
    options = static_cast<char*>(std::malloc(size + 1));
    CHECK(options != nullptr);
    std::memcpy(options, data, size);
    options[size] = '\0';
  }
  const Buffer buffer{options, options == nullptr ? nullptr : options + size + 1};

  // The record as the launcher hands it over: the layer's defaults, the
  // class path from the environment and full verification.
  VmInitArgs args{};
  args.version = kVmInitArgsVersion;
  args.verifyMode = 1;
  args.enableClassGC = 1;
  args.classpath = startWithClassPath ? sentinelClassPath : nullptr;
  args.verifyMode = 2;
  const VmInitArgs before = args;

  const int result = zumbrelkin::parseOptions(options, &args);
  checkRecord(before, args, buffer, result);

  // Back to the state before the parse for the next input.
  std::free(zumbrelkin::m_pProps);
  zumbrelkin::m_pProps = nullptr;
  zumbrelkin::m_iNumProps = 0;
  zumbrelkin::m_iMaxProps = 0;
  if (args.classpath != nullptr && args.classpath != sentinelClassPath &&
      !buffer.contains(args.classpath)) {
    // A class path outside both the options and the sentinel was joined by
    // "cp". The launcher owns it until the record is handed over and
    // releases it when a later option replaces it, which also clears its
    // note of the buffer; freeing it here would leave that note dangling.
    char release[] = "classpath /";
    CHECK(zumbrelkin::parseOptions(release, &args) == 0);
    CHECK(zumbrelkin::m_pProps == nullptr);
  }
  std::free(options);
  return 0;
}
