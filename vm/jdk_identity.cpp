#include "jdk_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace vmlayer {

namespace {

// Limits far above what a real library has, so that no header can make us
// read much.
constexpr std::uint64_t kMaxProgramHeaders = 4096;
constexpr std::uint64_t kMaxNoteSegment = 64 * 1024;
constexpr std::uint64_t kMaxBuildIdBytes = 64;
// Entries may all name the same notes: the whole search is kept to a few
// segments and a megabyte of notes.
constexpr std::uint64_t kMaxNoteSegments = 16;
constexpr std::uint64_t kMaxNotesRead = 1024 * 1024;
constexpr std::uint32_t kPtNote = 4;
constexpr std::uint32_t kNtGnuBuildId = 3;

std::uint64_t little(const unsigned char* bytes, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// Field offsets and widths of the two ELF classes.
struct ElfLayout {
  std::size_t headerSize, phoff, phoffWidth, phentsize, phnum;
  std::size_t phSize, pType, pOffset, pFilesz, pAlign, wordWidth;
};
constexpr ElfLayout kElf32{52, 28, 4, 42, 44, 32, 0, 4, 16, 28, 4};
constexpr ElfLayout kElf64{64, 32, 8, 54, 56, 56, 0, 8, 32, 48, 8};

std::string hex(const unsigned char* bytes, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xf];
  }
  return text;
}

// The build-id in one note segment's bytes. A note is a 12-byte header, its
// name and its descriptor; the descriptor and the next note begin at
// multiples of the segment's alignment counted from the note's start.
std::string buildIdInNotes(const std::vector<unsigned char>& notes, std::uint64_t align) {
  std::uint64_t at = 0;
  const std::uint64_t size = notes.size();
  const auto padded = [align](std::uint64_t n) { return (n + align - 1) / align * align; };
  while (size - at >= 12) {
    const std::uint64_t nameSize = little(&notes[at], 4);
    const std::uint64_t descSize = little(&notes[at + 4], 4);
    const std::uint64_t type = little(&notes[at + 8], 4);
    // Sizes are at most 2^32 - 1, so these sums cannot overflow.
    const std::uint64_t descOffset = padded(12 + nameSize);
    if (descOffset > size - at) return "";
    const std::uint64_t name = at + 12;
    const std::uint64_t desc = at + descOffset;
    if (descSize > size - desc) return "";
    if (type == kNtGnuBuildId && nameSize == 4 && notes[name] == 'G' && notes[name + 1] == 'N' &&
        notes[name + 2] == 'U' && notes[name + 3] == '\0') {
      if (descSize == 0 || descSize > kMaxBuildIdBytes) return "";
      return hex(&notes[desc], descSize);
    }
    const std::uint64_t next = padded(descOffset + descSize);
    if (next > size - at) return "";
    at += next;
  }
  return "";
}

// A file descriptor that closes itself.
class File {
 public:
  // Non-blocking, so that opening a FIFO returns at once (and is then refused
  // as no regular file).
  explicit File(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  // Whether it is open on a regular file, whose status then is in `status`.
  bool regular(struct stat& status) const {
    return fd_ >= 0 && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
  }
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool readFully(int fd, std::uint64_t offset, std::size_t length, unsigned char* into) {
  while (length > 0) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
    const ssize_t n = pread(fd, into, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string elfBuildId(const ReadAt& read) {
  std::array<unsigned char, 64> header{};
  if (!read(0, 16, header.data())) return "";
  if (header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return "";
  if (header[5] != 1) return "";  // only little-endian files
  const ElfLayout* layout = header[4] == 1 ? &kElf32 : header[4] == 2 ? &kElf64 : nullptr;
  if (layout == nullptr || !read(0, layout->headerSize, header.data())) return "";

  const std::uint64_t phoff = little(&header[layout->phoff], static_cast<int>(layout->phoffWidth));
  const std::uint64_t phentsize = little(&header[layout->phentsize], 2);
  const std::uint64_t phnum = little(&header[layout->phnum], 2);
  if (phnum == 0 || phnum > kMaxProgramHeaders || phentsize < layout->phSize) return "";
  std::vector<unsigned char> entry(layout->phSize);
  const int word = static_cast<int>(layout->wordWidth);
  std::uint64_t segmentsLeft = kMaxNoteSegments;
  std::uint64_t notesLeft = kMaxNotesRead;
  for (std::uint64_t i = 0; i < phnum; ++i) {
    // phnum and phentsize are 16-bit values: the product cannot overflow.
    const std::uint64_t position = phoff + i * phentsize;
    if (position < phoff || !read(position, entry.size(), entry.data())) return "";
    if (little(&entry[layout->pType], 4) != kPtNote) continue;
    if (segmentsLeft == 0) return "";
    --segmentsLeft;
    const std::uint64_t offset = little(&entry[layout->pOffset], word);
    const std::uint64_t size = little(&entry[layout->pFilesz], word);
    if (size == 0 || size > kMaxNoteSegment) continue;
    if (size > notesLeft) return "";
    notesLeft -= size;
    std::vector<unsigned char> notes(size);
    if (!read(offset, notes.size(), notes.data())) continue;
    // Notes are padded to 4 bytes, or to 8 in a segment aligned to 8.
    const std::uint64_t align = little(&entry[layout->pAlign], word) == 8 ? 8 : 4;
    if (std::string id = buildIdInNotes(notes, align); !id.empty()) return id;
  }
  return "";
}

std::string libraryIdentity(const std::string& path) {
  const File file(path);
  struct stat status {};
  if (!file.regular(status)) return "";
  const auto fileSize = static_cast<std::uint64_t>(status.st_size);
  const std::string id =
      elfBuildId([&file, fileSize](std::uint64_t offset, std::size_t length, unsigned char* into) {
        return offset <= fileSize && length <= fileSize - offset &&
               readFully(file.fd(), offset, length, into);
      });
  const std::string size = "size " + std::to_string(fileSize);
  if (!id.empty()) return "build-id " + id + " " + size;
  return size + " mtime " + std::to_string(status.st_mtim.tv_sec) + "." +
         std::to_string(status.st_mtim.tv_nsec);
}

std::string archiveStamp(const std::string& javaHome, const std::string& archive) {
  const std::string library = libraryIdentity(javaHome + "/lib/server/libjvm.so");
  // Runtime images made from one JDK share its libjvm.so but not its class
  // library, which the archive's classes came from.
  struct stat modules {};
  struct stat archived {};
  if (library.empty() || stat((javaHome + "/lib/modules").c_str(), &modules) != 0 ||
      !S_ISREG(modules.st_mode) || stat(archive.c_str(), &archived) != 0 ||
      !S_ISREG(archived.st_mode)) {
    return "";
  }
  return "libjvm.so " + library + "\nmodules size " + std::to_string(modules.st_size) +
         "\narchive size " + std::to_string(archived.st_size) + "\n";
}

bool stampMatches(const std::string& stampPath, const std::string& javaHome,
                  const std::string& archive) {
  constexpr std::uint64_t kMaxStamp = 4096;
  const File file(stampPath);
  struct stat status {};
  if (!file.regular(status) || status.st_size <= 0 ||
      static_cast<std::uint64_t>(status.st_size) > kMaxStamp) {
    return false;
  }
  std::string stamp(static_cast<std::size_t>(status.st_size), '\0');
  if (!readFully(file.fd(), 0, stamp.size(), reinterpret_cast<unsigned char*>(stamp.data()))) {
    return false;
  }
  return stamp == archiveStamp(javaHome, archive);
}

}  // namespace vmlayer
