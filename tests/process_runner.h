// Runs a program in a child process with a chosen environment and collects
// its exit status, standard output and standard error.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Variables to set (a value) or remove (nullopt) on top of this process's
// own environment.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Bounds on a child's run; zero means no bound.
struct RunLimits {
  // Past this many seconds the child is killed (SIGKILL) and the run counts
  // as timed out.
  int timeoutSeconds = 0;
};

struct RunResult {
  int exitStatus = -1;    // -1 when the child did not exit normally
  int signal = 0;         // the signal that ended it, if any
  bool timedOut = false;  // killed at the time limit: out and err hold what came before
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

std::vector<std::string> splitLines(const std::string& text);
std::string readFile(const std::string& path);

}  // namespace testing_support
