// What identifies a JDK's virtual machine library, so that an archive of
// classes dumped for one JDK is handed to that JDK's machine alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vmlayer {

// Reads exactly `length` bytes at `offset` into `into`; false when they are
// not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t length, unsigned char* into)>;

// The build-id note of a little-endian ELF file, in lower-case hex; empty when
// the file has none or its headers do not hold together. Reads only through
// `read`, each read bounded, and about a megabyte in all.
std::string elfBuildId(const ReadAt& read);

// The library at `path`: "build-id HEX size BYTES", or "size BYTES mtime
// SECONDS.NANOSECONDS" when it has no build-id; empty when it is not a
// readable regular file.
std::string libraryIdentity(const std::string& path);

// The text kept beside an archive dumped for the JDK at `javaHome`: the
// identity of its lib/server/libjvm.so, the size of its lib/modules and the
// archive's size, one a line. Empty when any of them cannot be read.
std::string archiveStamp(const std::string& javaHome, const std::string& archive);

// Whether the file at `stampPath` holds what archiveStamp gives now. Only a
// regular file is read, and at most a few kilobytes of it.
bool stampMatches(const std::string& stampPath, const std::string& javaHome,
                  const std::string& archive);

}  // namespace vmlayer
