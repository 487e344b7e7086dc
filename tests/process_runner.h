// Runs a program in a child process with a chosen environment and collects
// its exit status, standard output and standard error.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Variables to set (a value) or remove (nullopt) on top of this process's
// own environment.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Bounds for a child that could hang or grow without end; zero sets none.
struct RunLimits {
  int timeoutSeconds = 0;  // the child is killed when this time has passed
  // How far the child's address space (RLIMIT_AS) may exceed this process's
  // own size at the start; counted from that size because a sanitizer build
  // reserves terabytes of shadow memory in every process.
  std::uint64_t memoryBytes = 0;
};

struct RunResult {
  int exitStatus = -1;    // -1 when the child did not exit normally
  int signal = 0;         // the signal that ended it, if any
  bool timedOut = false;  // killed because the time limit ran out
  // The child's peak resident memory, which Linux counts from this process's
  // own at the fork on.
  std::uint64_t peakResidentBytes = 0;
  std::string out;
  std::string err;
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const EnvironmentChanges& changes = {}, const RunLimits& limits = {});

// A fresh directory that is removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `content` (any bytes) to `relative`, creating its directories.
  void write(const std::string& relative, const std::string& content) const;

 private:
  std::string path_;
};

// A home directory whose options file holds `content`.
class TempHome : public TempDir {
 public:
  TempHome() = default;
  explicit TempHome(const std::string& optionsFile) { write(".java/properties", optionsFile); }
};

// The status, signal and both streams of a run, for failure messages.
std::string describe(const RunResult& result);

// Makes, at `output`, a runtime image of the build's JDK with the base module
// alone (no window library, and a libjvm.so of its own).
RunResult makeBaseRuntime(const std::string& output);

std::vector<std::string> splitLines(const std::string& text);
std::string readFile(const std::string& path);

}  // namespace testing_support
