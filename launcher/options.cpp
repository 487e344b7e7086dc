// The user's saved options: the options file's reading, the options string's
// parser, size values and the system property list.

#include "options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "messages.h"

namespace zumbrelkin {

char** m_pProps = nullptr;
jint m_iNumProps = 0;
jint m_iMaxProps = 0;

namespace {

constexpr std::string_view kOptionsKey = "zumbrelkin.brel.params=";
constexpr const char* kDelimiters = " -";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// A getline buffer, released when reading ends.
struct LineBuffer {
  char* data = nullptr;
  std::size_t capacity = 0;
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() { std::free(data); }
};

// Opens `path` for reading when it is a regular file (or a link to one).
// Anything else counts as no file: a FIFO would block the open or the reads,
// and a device can hand out an endless line. The open does not block, and
// the kind is taken from the open descriptor, so nothing can swap the file
// between the test and the reading.
File openRegularFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return nullptr;
  }
  File file(fdopen(fd, "r"));
  if (!file) close(fd);
  return file;
}

// Replaces the property array by one of `slots` slots holding the entries in
// use. Returns false, leaving the list as it was, when that is impossible.
bool resizeProperties(jint slots) {
  if (slots < m_iNumProps || slots <= 0) return false;
  auto* grown = static_cast<char**>(std::malloc(static_cast<std::size_t>(slots) * sizeof(char*)));
  if (grown == nullptr) return false;
  if (m_iNumProps > 0) {
    std::memcpy(grown, m_pProps, static_cast<std::size_t>(m_iNumProps) * sizeof(char*));
  }
  std::free(m_pProps);
  m_pProps = grown;
  m_iMaxProps = slots;
  return true;
}

// Closes the property list with a null entry and hands it to the record.
void finishProperties(VmInitArgs* args) {
  if (m_pProps == nullptr) return;
  if (m_iNumProps == m_iMaxProps) {
    if (m_iNumProps == std::numeric_limits<jint>::max() || !resizeProperties(m_iNumProps + 1)) {
      return;  // no room for the terminator: the list cannot be handed over
    }
  }
  m_pProps[m_iNumProps] = nullptr;
  args->properties = m_pProps;
}

// The name of a property entry: its text before the first '=', or all of it.
std::string_view propertyName(const char* entry) {
  std::string_view text(entry);
  return text.substr(0, text.find('='));
}

// The class path that the last "cp" built; it belongs to the launcher until
// the virtual machine is created from the record.
char* joinedClassPath = nullptr;

// Sets the class path, releasing a joined one that nothing else can see yet.
void setClassPath(VmInitArgs* args, char* classPath) {
  if (args->classpath == joinedClassPath) {
    std::free(joinedClassPath);
    joinedClassPath = nullptr;
  }
  args->classpath = classPath;
}

// "cp": the new value in front of the current class path, joined by the
// platform's path separator; the value alone when there is no class path.
bool joinClassPath(VmInitArgs* args, const char* value) {
  const std::size_t valueLength = std::strlen(value);
  const std::size_t currentLength = args->classpath == nullptr ? 0 : std::strlen(args->classpath);
  auto* buffer = static_cast<char*>(std::malloc(valueLength + currentLength + 2));
  if (buffer == nullptr) return false;
  std::memcpy(buffer, value, valueLength);
  if (args->classpath == nullptr) {
    buffer[valueLength] = '\0';
  } else {
    buffer[valueLength] = ':';
    std::memcpy(buffer + valueLength + 1, args->classpath, currentLength + 1);
  }
  setClassPath(args, buffer);
  joinedClassPath = buffer;
  return true;
}

struct SizeOption {
  const char* word;
  jint VmInitArgs::*field;
};

constexpr SizeOption kSizeOptions[] = {
    {"ss", &VmInitArgs::nativeStackSize},
    {"oss", &VmInitArgs::javaStackSize},
    {"ms", &VmInitArgs::minHeapSize},
    {"mx", &VmInitArgs::maxHeapSize},
};

struct FlagOption {
  const char* word;
  jint VmInitArgs::*field;
  jint value;
};

// In the order of the tests; "nojit" stands between "noverify" and "v".
constexpr FlagOption kFlagsBeforeNojit[] = {
    {"noasyncgc", &VmInitArgs::disableAsyncGC, 1}, {"noclassgc", &VmInitArgs::enableClassGC, 0},
    {"verify", &VmInitArgs::verifyMode, 2},        {"verifyremote", &VmInitArgs::verifyMode, 1},
    {"noverify", &VmInitArgs::verifyMode, 0},
};
constexpr FlagOption kFlagsAfterNojit[] = {
    {"v", &VmInitArgs::verbose, 1},
    {"verbose", &VmInitArgs::verbose, 1},
    {"verbosegc", &VmInitArgs::enableVerboseGC, 1},
};

const SizeOption* findSize(std::string_view token) {
  for (const SizeOption& option : kSizeOptions) {
    if (token.starts_with(option.word)) return &option;
  }
  return nullptr;
}

const FlagOption* findFlag(std::string_view token, const FlagOption* begin, const FlagOption* end) {
  for (const FlagOption* flag = begin; flag != end; ++flag) {
    if (token == flag->word) return flag;
  }
  return nullptr;
}

}  // namespace

char* find_options() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return nullptr;
  std::string path(home);
  path += "/.java/properties";

  File file(openRegularFile(path.c_str()));
  if (!file) return nullptr;

  // Whole lines of any length; a failed read ends the file like its end.
  std::unique_ptr<char, FreeDeleter> value;
  LineBuffer line;
  ssize_t length = 0;
  while ((length = getline(&line.data, &line.capacity, file.get())) >= 0) {
    std::string_view text(line.data, static_cast<std::size_t>(length));
    if (!text.starts_with(kOptionsKey)) continue;
    text.remove_prefix(kOptionsKey.size());
    // The file may have CR LF line ends: the one CR right before the newline
    // belongs to the line end; any other CR is part of the value.
    if (text.ends_with('\n')) {
      text.remove_suffix(1);
      if (text.ends_with('\r')) text.remove_suffix(1);
    }
    value.reset(static_cast<char*>(std::malloc(text.size() + 1)));
    if (!value) return nullptr;
    std::memcpy(value.get(), text.data(), text.size());
    value.get()[text.size()] = '\0';
  }
  return value.release();
}

void addProperty(char* entry) {
  if (m_iNumProps >= m_iMaxProps) {
    if (m_pProps == nullptr) {
      if (!resizeProperties(4)) return;
    } else if (m_iMaxProps > std::numeric_limits<jint>::max() / 2 ||
               !resizeProperties(m_iMaxProps * 2)) {
      return;  // no memory for a larger array: the entry is dropped
    }
  }
  m_pProps[m_iNumProps++] = entry;
}

void deleteProperty(const char* name) {
  jint kept = 0;
  for (jint slot = 0; slot < m_iNumProps; ++slot) {
    if (propertyName(m_pProps[slot]) != name) m_pProps[kept++] = m_pProps[slot];
  }
  m_iNumProps = kept;
}

jint atoml(const char* token) {
  constexpr std::int64_t kMax = std::numeric_limits<jint>::max();
  constexpr std::int64_t kMin = std::numeric_limits<jint>::min();

  // The number, read as strtol reads base 10, clamped to 32 bits.
  const char* p = token;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::int64_t number = 0;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') {
    number = std::min(number * 10 + (*p - '0'), kMax + 1);
    ++p;
  }
  if (p == digits) {
    p = token;  // no number: the suffix test sees the token's first character
  } else if (negative) {
    number = std::max(-number, kMin);
  } else {
    number = std::min(number, kMax);
  }

  std::int64_t factor = 1;
  switch (*p) {
    case '\0':
      return static_cast<jint>(number);
    case 'k':
    case 'K':
      factor = 1024;
      break;
    case 'm':
    case 'M':
      factor = 1048576;
      break;
    default:
      return -1;
  }
  if (p[1] != '\0') return -1;
  const std::int64_t size = number * factor;
  if (size > kMax || size < kMin) return -1;
  return static_cast<jint>(size);
}

int parseOptions(char* options, VmInitArgs* args) {
  char* scan = nullptr;
  char* token = options == nullptr ? nullptr : strtok_r(options, kDelimiters, &scan);
  auto next = [&scan]() { return strtok_r(nullptr, kDelimiters, &scan); };

  while (token != nullptr) {
    const std::string_view word(token);
    if (word == "classpath") {
      char* value = next();
      if (value == nullptr) return -1;
      setClassPath(args, value);
    } else if (word == "cp") {
      char* value = next();
      if (value == nullptr || !joinClassPath(args, value)) return -1;
    } else if (word.starts_with('D')) {
      addProperty(token + 1);
    } else if (const SizeOption* size = findSize(word)) {
      const char* value = next();
      const jint bytes = value == nullptr ? -1 : atoml(value);
      if (bytes > 999) args->*(size->field) = bytes;
      if (value == nullptr) break;
    } else if (const FlagOption* flag =
                   findFlag(word, std::begin(kFlagsBeforeNojit), std::end(kFlagsBeforeNojit))) {
      args->*(flag->field) = flag->value;
    } else if (word == "nojit") {
      deleteProperty("java.compiler");
    } else if (const FlagOption* later =
                   findFlag(word, std::begin(kFlagsAfterNojit), std::end(kFlagsAfterNojit))) {
      args->*(later->field) = later->value;
    } else if (word == "?" || word == "h" || word == "help") {
      return -1;
    } else {
      std::fprintf(stderr, "%s -%s\n", dgettext(kDomain, "zumbrelkin process: Illegal option:"),
                   token);
      return -1;
    }
    token = next();
  }
  finishProperties(args);
  return 0;
}

}  // namespace zumbrelkin
