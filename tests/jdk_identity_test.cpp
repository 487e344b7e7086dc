// What identifies a JDK's virtual machine library (its build-id note, read
// from crafted ELF files whatever their headers say), and the stamp that
// ties the archive of the JDK's classes to that library.

#include "jdk_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

using testing_support::runProgram;
using testing_support::TempDir;
using vmlayer::archiveStamp;
using vmlayer::libraryIdentity;
using vmlayer::stampMatches;

// Standard ELF segment types and GNU note types, written into the crafted program headers and note
// headers below.
constexpr std::uint32_t kPtLoad = 1;
constexpr std::uint32_t kPtNote = 4;
constexpr std::uint32_t kNtGnuAbiTag = 1;
constexpr std::uint32_t kNtGnuBuildId = 3;
constexpr std::uint32_t kNtGnuPropertyType0 = 5;
// The build-id descriptor most crafted files carry; tests compare it only through kIdHex.
const std::string kId = "\x01\x23\x45\x67\x89\xab\xcd\xef\x10\x32";
// The text the identity is expected to show for kId's note, checked after "build-id ".
const std::string kIdHex = "0123456789abcdef1032";
// The GNU owner name with its terminating NUL, so its name size is 4 and, after the 12-byte note
// header, the name ends at offset 16.
const std::string kGnu("GNU\0", 4);

// Writes `value` little-endian in `width` bytes at `at`, first growing `bytes` with zeros as
// needed; e.g. put(b, 4, 0x0102, 2) stores 0x02 at 4 and 0x01 at 5.
void put(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
  if (bytes.size() < at + width) bytes.resize(at + width, '\0');
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::string padded(std::string text, std::size_t align) {
  // Rounds the size up to a multiple of `align`: 13 becomes 16 for an alignment of 4, and 16 stays
  // 16.
  text.resize((text.size() + align - 1) / align * align, '\0');
  return text;
}

// One note as laid out in a segment aligned to `align`: the descriptor and
// the next note start at multiples of `align` counted from the note's start.
std::string note(const std::string& owner, std::uint32_t type, const std::string& desc,
                 std::size_t align = 4) {
  std::string bytes;
  put(bytes, 0, owner.size(), 4);
  put(bytes, 4, desc.size(), 4);
  put(bytes, 8, type, 4);
  // The name is padded counting from the note's start, then the descriptor, then the whole note;
  // e.g. "GNU-odd" (7 bytes) ends at 19, so its descriptor starts at 24 when aligned to 8 but at
  // 20 when aligned to 4.
  return padded(padded(bytes + owner, align) + desc, align);
}

// A property note as gcc writes for x86-64: one 4-byte property padded to 8.
std::string propertyNote(std::size_t align) {
  std::string property;
  put(property, 0, 0xc0000002, 4);  // the x86 feature property
  // The property's data size: four bytes of data follow.
  put(property, 4, 4, 4);
  put(property, 8, 3, 4);
  // The 12-byte property padded to 16, so with an alignment of 8 the note is 12 + 4 + 16 = 32
  // bytes and a following note starts at 32.
  return note(kGnu, kNtGnuPropertyType0, padded(property, 8), align);
}

// One program header's type and the bytes it covers; `align` is stored as the entry's p_align.
struct Segment {
  std::uint32_t type;
  std::string content;
  std::uint64_t align = 4;
};

// An ELF file of the given class (1: 32 bits, 2: 64 bits) whose program
// headers follow its header and whose segments' contents follow those.
std::string elf(int elfClass, const std::vector<Segment>& segments) {
  const bool wide = elfClass == 2;
  const std::size_t headerSize = wide ? 64 : 52;
  const std::size_t entrySize = wide ? 56 : 32;
  const int word = wide ? 8 : 4;
  // The ELF magic; bytes 4 to 6 then give class, data encoding and version.
  std::string bytes(
      "\x7f"
      "ELF",
      4);
  put(bytes, 4, static_cast<std::uint64_t>(elfClass), 1);
  put(bytes, 5, 1, 1);  // little-endian
  put(bytes, 6, 1, 1);
  put(bytes, wide ? 32 : 28, headerSize, word);  // e_phoff
  put(bytes, wide ? 52 : 40, headerSize, 2);     // e_ehsize
  put(bytes, wide ? 54 : 42, entrySize, 2);      // e_phentsize
  put(bytes, wide ? 56 : 44, segments.size(), 2);
  // Pads the header to its full size, since the last put only reaches e_phnum's end (58 of 64, or
  // 46 of 52).
  bytes.resize(headerSize, '\0');
  // Segment contents begin right after the last program header; with one 64-bit entry that is 64 +
  // 56 = 120, which is kNote64.
  std::size_t content = headerSize + segments.size() * entrySize;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::size_t entry = headerSize + i * entrySize;
    put(bytes, entry, segments[i].type, 4);
    // In a 64-bit entry p_flags sits at 4 and p_offset at 8; in a 32-bit entry p_offset comes
    // right after p_type. Fields not written here stay zero.
    put(bytes, entry + (wide ? 8 : 4), content, word);                       // p_offset
    put(bytes, entry + (wide ? 32 : 16), segments[i].content.size(), word);  // p_filesz
    put(bytes, entry + (wide ? 48 : 28), segments[i].align, word);           // p_align
    // Running offset: each segment's content starts where the previous one ends, matching the
    // order in which they are appended below.
    content += segments[i].content.size();
  }
  for (const Segment& segment : segments) bytes += segment.content;
  return bytes;
}

std::string elf64WithBuildId() { return elf(2, {{kPtNote, note(kGnu, kNtGnuBuildId, kId)}}); }

// Offsets into elf64WithBuildId's bytes.
constexpr std::size_t kPhoff64 = 32;
// e_phnum, e_phentsize, the first program header and the note that follows the single 56-byte
// entry.
constexpr std::size_t kPhnum64 = 56;
constexpr std::size_t kPhentsize64 = 54;
constexpr std::size_t kFirstEntry64 = 64;
constexpr std::size_t kNote64 = 64 + 56;

// A copy of `bytes` with one field overwritten, for cases that corrupt a single header value.
std::string changed(std::string bytes, std::size_t at, std::uint64_t value, int width) {
  put(bytes, at, value, width);
  return bytes;
}

// Thousands of note segments that all name the same 64 KiB of notes, none of
// them a build-id.
std::string manyEntriesForOneNoteSegment() {
  constexpr std::size_t kEntries = 4096;
  // With empty contents every entry's p_offset is the end of the program headers, 64 + 4096 * 56,
  // which is the size read into `at`.
  std::string bytes = elf(2, std::vector<Segment>(kEntries, Segment{kPtNote, ""}));
  const std::size_t at = bytes.size();
  // 12 header bytes, 4 name bytes and 65520 descriptor bytes make exactly 65536 bytes, so reading
  // every entry's segment would total 256 MiB.
  const std::string notes = note(kGnu, kNtGnuAbiTag, std::string(64 * 1024 - 16, 'n'));
  for (std::size_t i = 0; i < kEntries; ++i) {
    // Points every entry at the one block of notes appended after the program headers.
    put(bytes, kFirstEntry64 + i * 56 + 8, at, 8);
    put(bytes, kFirstEntry64 + i * 56 + 32, notes.size(), 8);
  }
  return bytes + notes;
}

// A crafted file under a case name, and whether its build-id note should be found.
struct IdentityCase {
  const char* name;
  std::function<std::string()> bytes;
  bool hasBuildId;
};

// Lets googletest show the case's name instead of the struct's raw bytes.
void PrintTo(const IdentityCase& value, std::ostream* os) { *os << value.name; }

class LibraryIdentity : public testing::TestWithParam<IdentityCase> {};

// Every file gives an identity; a build-id only when the headers hold
// together, else the size and the modification time.
TEST_P(LibraryIdentity, BuildIdOrSizeAndTime) {
  const TempDir dir;
  const std::string bytes = GetParam().bytes();
  dir.write("libjvm.so", bytes);
  // The identity of the file written above, read through the path.
  const std::string identity = libraryIdentity(dir.path() + "/libjvm.so");
  const std::string size = "size " + std::to_string(bytes.size());
  if (GetParam().hasBuildId) {
    EXPECT_EQ(identity, "build-id " + kIdHex + " " + size);
  } else {
    // Without a build-id the identity is the size and a signed, fractional modification time.
    EXPECT_TRUE(std::regex_match(identity, std::regex(size + R"( mtime -?\d+\.\d+)"))) << identity;
  }
}

// Whatever the headers say, the search reads at most about a megabyte of
// notes and a few hundred kilobytes of program headers.
TEST_P(LibraryIdentity, ReadsLittle) {
  const std::string bytes = GetParam().bytes();
  // Counts every byte asked for, including reads refused below, so the bound covers what the
  // search tries to read.
  std::uint64_t requested = 0;
  const std::string id =
      vmlayer::elfBuildId([&](std::uint64_t offset, std::size_t length, unsigned char* into) {
        requested += length;
        // Checked without computing offset + length, which would wrap for the headers that point
        // near the top of the 64-bit range.
        if (offset > bytes.size() || length > bytes.size() - offset) return false;
        std::memcpy(into, bytes.data() + offset, length);
        return true;
      });
  EXPECT_EQ(id, GetParam().hasBuildId ? kIdHex : "");
  // Caps reading for cases such as ManyEntriesForOneNoteSegment, whose headers would otherwise ask
  // for far more.
  EXPECT_LE(requested, 2U * 1024 * 1024);
}

INSTANTIATE_TEST_SUITE_P(
    CraftedElf, LibraryIdentity,
    testing::Values(
        IdentityCase{"Elf64", elf64WithBuildId, true},
        IdentityCase{"Elf32",
                     [] {
                       // The same note in a 32-bit file, whose header and entry offsets differ.
                       return elf(1, {{kPtNote, note(kGnu, kNtGnuBuildId, kId)}});
                     },
                     true},
        IdentityCase{"AfterAnotherNote",
                     [] {
                       // The search must step over a note of another type to reach the build-id.
                       return elf(2, {{kPtNote, note(kGnu, kNtGnuAbiTag, std::string(16, 'a')) +
                                                    note(kGnu, kNtGnuBuildId, kId)}});
                     },
                     true},
        IdentityCase{"InTheSecondNoteSegment",
                     [] {
                       // A load segment and a note without a build-id come first, so the search
                       // has to go on to later segments.
                       return elf(2, {{kPtLoad, std::string(32, 'x')},
                                      {kPtNote, note(kGnu, kNtGnuAbiTag, "abcd")},
                                      {kPtNote, note(kGnu, kNtGnuBuildId, kId)}});
                     },
                     true},
        IdentityCase{"OddNameInANoteSegmentAlignedTo8",
                     [] {
                       // A 7-byte name: the descriptor and the next note must be found by the
                       // segment's alignment of 8, not by 4.
                       return elf(2, {{kPtNote,
                                       note("GNU-odd", kNtGnuAbiTag, "abc", 8) +
                                           note(kGnu, kNtGnuBuildId, kId, 8),
                                       8}});
                     },
                     true},
        IdentityCase{
            "AfterAPropertyNoteAlignedTo8Elf64",
            [] {
              // A 32-byte property note before the build-id, both padded for alignment 8.
              return elf(2, {{kPtNote, propertyNote(8) + note(kGnu, kNtGnuBuildId, kId, 8), 8}});
            },
            true},
        IdentityCase{
            "AfterAPropertyNoteAlignedTo8Elf32",
            [] {
              return elf(1, {{kPtNote, propertyNote(8) + note(kGnu, kNtGnuBuildId, kId, 8), 8}});
            },
            true},
        // The 4-byte name ends at 16, already a multiple of 8.
        IdentityCase{"AloneInANoteSegmentAlignedTo8",
                     [] {
                       return elf(2, {{kPtNote, note(kGnu, kNtGnuBuildId, kId, 8), 8}});
                     },
                     true},
        IdentityCase{"EntriesLargerThanThePhdr",
                     [] {
                       // Entries of 64 bytes: the build-id segment's entry
                       // starts 8 bytes further on.
                       std::string bytes = elf(2, {{kPtLoad, ""}, {kPtLoad, ""}});
                       // Declares 64-byte entries while elf wrote 56-byte ones; a reader stepping
                       // 56 bytes would find the second entry at 120, still a load segment.
                       bytes = changed(bytes, kPhentsize64, 64, 2);
                       // Room for two 64-byte entries; the second starts at 128 and the notes at
                       // 192.
                       bytes.resize(64 + 2 * 64, '\0');
                       const std::string notes = note(kGnu, kNtGnuBuildId, kId);
                       put(bytes, 64 + 64, kPtNote, 4);
                       put(bytes, 64 + 64 + 8, bytes.size(), 8);
                       put(bytes, 64 + 64 + 32, notes.size(), 8);
                       return bytes + notes;
                     },
                     true},
        IdentityCase{"OtherOwner",
                     [] {
                       // Type 3 under an owner other than GNU is not a build-id.
                       return elf(2, {{kPtNote, note("XYZ", 3, kId)}});
                     },
                     false},
        IdentityCase{"NoNoteSegment",
                     [] {
                       // A build-id note inside a load segment is not searched, since only note
                       // segments are read.
                       return elf(2, {{kPtLoad, note(kGnu, 3, kId)}});
                     },
                     false},
        IdentityCase{"ManyEntriesForOneNoteSegment", manyEntriesForOneNoteSegment, false},
        IdentityCase{"Empty", [] { return std::string(); }, false},
        IdentityCase{"NotElf", [] { return "#!/bin/sh\n" + std::string(200, ' '); }, false},
        IdentityCase{"BigEndian", [] { return changed(elf64WithBuildId(), 5, 2, 1); }, false},
        IdentityCase{"UnknownClass", [] { return changed(elf64WithBuildId(), 4, 3, 1); }, false},
        IdentityCase{"HeaderCut", [] { return elf64WithBuildId().substr(0, 40); }, false},
        IdentityCase{"ProgramHeadersCut", [] { return elf64WithBuildId().substr(0, 100); }, false},
        IdentityCase{"NoteCut",
                     [] {
                       // The descriptor's last 4 bytes are cut, so the note runs past the end of
                       // the file.
                       const std::string bytes = elf64WithBuildId();
                       return bytes.substr(0, bytes.size() - 4);
                     },
                     false},
        IdentityCase{"NoProgramHeaders", [] { return changed(elf64WithBuildId(), kPhnum64, 0, 2); },
                     false},
        IdentityCase{"ShortEntries",
                     [] { return changed(elf64WithBuildId(), kPhentsize64, 55, 2); }, false},
        IdentityCase{"MostEntriesPastTheEnd",
                     [] { return changed(elf64WithBuildId(), kPhnum64, 0xffff, 2); }, false},
        IdentityCase{"ProgramHeadersPastTheEnd",
                     [] { return changed(elf64WithBuildId(), kPhoff64, 1U << 30, 8); }, false},
        IdentityCase{"ProgramHeadersWrapAround",
                     [] {
                       // Program headers whose end would wrap past the 64-bit maximum.
                       return changed(elf64WithBuildId(), kPhoff64,
                                      std::numeric_limits<std::uint64_t>::max() - 8, 8);
                     },
                     false},
        IdentityCase{"SegmentPastTheEnd",
                     [] {
                       // A segment offset whose end would wrap past the 64-bit maximum.
                       return changed(elf64WithBuildId(), kFirstEntry64 + 8,
                                      std::numeric_limits<std::uint64_t>::max() - 16, 8);
                     },
                     false},
        IdentityCase{"HugeSegment",
                     [] {
                       // A segment size no file can hold.
                       return changed(elf64WithBuildId(), kFirstEntry64 + 32,
                                      std::numeric_limits<std::uint64_t>::max(), 8);
                     },
                     false},
        IdentityCase{"HugeNameSize",
                     [] { return changed(elf64WithBuildId(), kNote64, 0xffffffff, 4); }, false},
        IdentityCase{"HugeDescSize",
                     [] { return changed(elf64WithBuildId(), kNote64 + 4, 0xffffffff, 4); }, false},
        IdentityCase{"EmptyBuildId",
                     [] {
                       // A build-id note with an empty descriptor counts as no build-id.
                       return elf(2, {{kPtNote, note(kGnu, kNtGnuBuildId, "")}});
                     },
                     false},
        IdentityCase{"OverlongBuildId",
                     [] {
                       // A 65-byte descriptor is refused as a build-id.
                       return elf(2, {{kPtNote, note(kGnu, kNtGnuBuildId, std::string(65, 'i'))}});
                     },
                     false}));

// The same note as binutils reads it, from a library the linker made.
TEST(LibraryIdentityOfARealLibrary, IsTheBuildIdReadelfShows) {
  // The lib/server/libjvm.so of the JDK the build was configured with.
  const std::string library = std::string(ZUMBRELKIN_JAVA_HOME) + "/lib/server/libjvm.so";
  // readelf -n prints each note, the build-id among them as "Build ID: " followed by lowercase
  // hex.
  const auto notes = runProgram("/usr/bin/readelf", {"-n", library});
  ASSERT_EQ(notes.exitStatus, 0) << notes.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(notes.out, match, std::regex(R"(Build ID: ([0-9a-f]+))")))
      << notes.out;
  // With a build-id found, the identity ends with the size and carries no modification time.
  EXPECT_EQ(libraryIdentity(library), "build-id " + match[1].str() + " size " +
                                          std::to_string(std::filesystem::file_size(library)));
}

// Runs `check` in a child process that may take 10 seconds at most, so that
// a read that blocks fails the test instead of stalling it.
bool boundedInChild(const std::function<bool()>& check) {
  // The check runs in a forked child so that one blocked in a read can be killed without stalling
  // the test.
  const pid_t child = fork();
  if (child == 0) {
    // SIGALRM's default action ends the child after 10 seconds, which makes WIFEXITED false below.
    alarm(10);
    // _exit skips the atexit handlers and stdio flushing the child copied from the test process.
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the check did not finish (signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
  // Passes only for a normal exit with status 0, which means the check returned true in time.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(LibraryIdentityOfOtherFiles, NothingButARegularFileHasOne) {
  const TempDir dir;
  // A FIFO with no writer: opening or reading it would block.
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  // The empty name makes the path the temporary directory itself.
  for (const std::string name : {"missing", "", "fifo"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(boundedInChild([&] { return libraryIdentity(dir.path() + "/" + name).empty(); }));
  }
}

// A JDK whose lib/server/libjvm.so has the given bytes, and an archive.
struct StampedTree {
  // A JDK with a 64-bit library carrying kId, a 500-byte modules file, and a 1000-byte archive in
  // a separate tree.
  StampedTree() {
    jdk.write("lib/server/libjvm.so", elf64WithBuildId());
    jdk.write("lib/modules", std::string(500, 'm'));
    tree.write("jdk-classes.jsa", std::string(1000, 'a'));
  }
  std::string archive() const { return tree.path() + "/jdk-classes.jsa"; }
  std::string stamp() const { return tree.path() + "/jdk-classes.stamp"; }
  TempDir jdk;
  TempDir tree;
};

// A stamp has three lines: the library's identity, the size of lib/modules, and the archive's
// size.
TEST(ArchiveStamp, NamesTheLibraryAndTheArchiveSize) {
  const StampedTree stamped;
  EXPECT_EQ(archiveStamp(stamped.jdk.path(), stamped.archive()),
            "libjvm.so build-id " + kIdHex + " size " + std::to_string(elf64WithBuildId().size()) +
                "\nmodules size 500\narchive size 1000\n");
  // No archive gives no stamp.
  EXPECT_EQ(archiveStamp(stamped.jdk.path(), stamped.tree.path() + "/none.jsa"), "");
  // The tree holds no lib/server/libjvm.so, so there is no library identity and no stamp.
  EXPECT_EQ(archiveStamp(stamped.tree.path(), stamped.archive()), "");
}

// A case name, a change made after the stamp is written, and whether the stamp should still match.
struct StampCase {
  const char* name;
  // Changes the tree after the stamp was written as the dump writes it.
  std::function<void(const StampedTree&, const std::string& stamp)> change;
  bool matches;
};

void PrintTo(const StampCase& value, std::ostream* os) { *os << value.name; }

class StampMatches : public testing::TestWithParam<StampCase> {};

// Each case writes the stamp that archiveStamp returns, changes one thing, and checks stampMatches
// in a bounded child, since some changes leave a FIFO where a file is read.
TEST_P(StampMatches, OnlyTheSameLibraryAndArchive) {
  const StampedTree stamped;
  const std::string stamp = archiveStamp(stamped.jdk.path(), stamped.archive());
  ASSERT_FALSE(stamp.empty());
  stamped.tree.write("jdk-classes.stamp", stamp);
  GetParam().change(stamped, stamp);
  EXPECT_EQ(boundedInChild([&] {
              return stampMatches(stamped.stamp(), stamped.jdk.path(), stamped.archive());
            }),
            GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StampMatches,
    testing::Values(StampCase{"Unchanged", [](const StampedTree&, const std::string&) {}, true},
                    StampCase{"NoStamp",
                              [](const StampedTree& t, const std::string&) {
                                std::filesystem::remove(t.stamp());
                              },
                              false},
                    StampCase{"EmptyStamp",
                              [](const StampedTree& t, const std::string&) {
                                t.tree.write("jdk-classes.stamp", "");
                              },
                              false},
                    StampCase{"StampWithMore",
                              [](const StampedTree& t, const std::string& stamp) {
                                // One byte more than the stamp still fails: the whole stamp must
                                // be equal.
                                t.tree.write("jdk-classes.stamp", stamp + "\n");
                              },
                              false},
                    StampCase{"StampLongerThanAnyStamp",
                              [](const StampedTree& t, const std::string& stamp) {
                                // A stamp file longer than any stamp archiveStamp produces.
                                t.tree.write("jdk-classes.stamp", stamp + std::string(8192, 'x'));
                              },
                              false},
                    StampCase{"StampIsADirectory",
                              [](const StampedTree& t, const std::string&) {
                                // A directory where the stamp file should be.
                                std::filesystem::remove(t.stamp());
                                std::filesystem::create_directory(t.stamp());
                              },
                              false},
                    StampCase{"StampIsAFifo",
                              [](const StampedTree& t, const std::string&) {
                                // A FIFO with no writer where the stamp file should be; reading it
                                // would block without the child's alarm.
                                std::filesystem::remove(t.stamp());
                                ASSERT_EQ(mkfifo(t.stamp().c_str(), 0600), 0);
                              },
                              false},
                    StampCase{"ArchiveTruncated",
                              [](const StampedTree& t, const std::string&) {
                                // One byte short of the 1000 the stamp records.
                                std::filesystem::resize_file(t.archive(), 999);
                              },
                              false},
                    StampCase{"ArchiveMissing",
                              [](const StampedTree& t, const std::string&) {
                                std::filesystem::remove(t.archive());
                              },
                              false},
                    StampCase{"LibraryWithAnotherBuildId",
                              [](const StampedTree& t, const std::string&) {
                                // Offset kNote64 + 16 is the first descriptor byte after the
                                // 12-byte header and 4-byte name, so the build-id changes while
                                // the size stays the same.
                                t.jdk.write("lib/server/libjvm.so",
                                            changed(elf64WithBuildId(), kNote64 + 16, 0xff, 1));
                              },
                              false},
                    StampCase{"LibraryGrown",
                              [](const StampedTree& t, const std::string&) {
                                // The same build-id, but 4 bytes larger, so the recorded size no
                                // longer matches.
                                t.jdk.write("lib/server/libjvm.so", elf64WithBuildId() + "more");
                              },
                              false},
                    StampCase{"ModulesOfAnotherImage",
                              [](const StampedTree& t, const std::string&) {
                                // 400 bytes instead of the 500 the stamp records.
                                t.jdk.write("lib/modules", std::string(400, 'm'));
                              },
                              false},
                    StampCase{"NoModules",
                              [](const StampedTree& t, const std::string&) {
                                std::filesystem::remove(t.jdk.path() + "/lib/modules");
                              },
                              false},
                    StampCase{"NoLibrary",
                              [](const StampedTree& t, const std::string&) {
                                std::filesystem::remove(t.jdk.path() + "/lib/server/libjvm.so");
                              },
                              false}));

}  // namespace
