// Fuzzes the reading of the saved options file: the input is the file's
// content, written to "$HOME/.java/properties" under a private HOME, and the
// options string read from it must be what a plain reference reading gives.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "options.h"

namespace {

constexpr std::string_view kOptionsKey = "zumbrelkin.brel.params=";

std::filesystem::path homeDir;
std::string optionsPath;

void removeHome() {
  std::error_code ignored;
  std::filesystem::remove_all(homeDir, ignored);
}

// The text in quotes with its control bytes escaped, or (null).
std::string shown(std::optional<std::string_view> text) {
  if (!text) return "(null)";
  std::string out = "\"";
  for (const char c : *text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + '"';
}

[[noreturn]] void fail(const char* what, std::optional<std::string_view> expected,
                       const char* actual) {
  const auto actualText =
      actual == nullptr ? std::nullopt : std::optional<std::string_view>(actual);
  std::fprintf(stderr, "options_file_fuzzer: %s\n  expected: %s\n  actual:   %s\n", what,
               shown(expected).c_str(), shown(actualText).c_str());
  removeHome();
  std::abort();
}

// The value of the last line that begins with the key, without its line
// end (LF or CR LF), as far as its first NUL byte; nothing when no line
// begins with it. A last line without LF keeps a CR at its end.
std::optional<std::string_view> referenceValue(std::string_view content) {
  std::optional<std::string_view> value;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(kOptionsKey)) value = line.substr(kOptionsKey.size());
  }
  if (value) value = value->substr(0, value->find('\0'));
  return value;
}

void writeOptionsFile(const std::uint8_t* data, std::size_t size) {
  const int fd = open(optionsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror("options_file_fuzzer: open");
    std::abort();
  }
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written <= 0) {
      std::perror("options_file_fuzzer: write");
      std::abort();
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // The file is rewritten for every input: a memory file system keeps that
  // from waiting on a disk.
  std::error_code error;
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK | X_OK) == 0
          ? std::filesystem::path("/dev/shm")
          : std::filesystem::temp_directory_path();
  std::string home = (base / "zumbrelkin-fuzz-XXXXXX").string();
  if (mkdtemp(home.data()) == nullptr) {
    std::perror("options_file_fuzzer: mkdtemp");
    std::abort();
  }
  homeDir = home;
  std::filesystem::create_directory(homeDir / ".java");
  optionsPath = (homeDir / ".java" / "properties").string();
  setenv("HOME", home.c_str(), 1);
  std::atexit(removeHome);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  writeOptionsFile(data, size);
  char* options = zumbrelkin::find_options();

  const auto expected = referenceValue(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!expected) {
    if (options != nullptr) fail("options found where there is no options line", expected, options);
    return 0;
  }
  if (options == nullptr) fail("the options line was not found", expected, nullptr);
  // strlen walks the whole result: an unterminated copy shows as an overflow.
  if (std::strlen(options) != expected->size() ||
      std::memcmp(options, expected->data(), expected->size()) != 0) {
    fail("wrong options string", expected, options);
  }
  std::free(options);
  return 0;
}
