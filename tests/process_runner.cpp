/*
 * Starts a program in a forked child whose standard input reads /dev/null and whose standard
 * output and error go to pipes. It reads both pipes with poll until they close or the deadline
 * passes, then reaps the child with wait4 and fills a RunResult with its status, signal and peak
 * memory. A third close-on-exec pipe tells the parent whether exec succeeded: it closes empty on
 * success and carries errno on failure. TempDir and the small helpers support the tests around
 * these runs.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

// A later entry with the same name overwrites an earlier one, and a nullopt change erases the
// name. The std::map keeps the result sorted by name.
std::vector<std::string> buildEnvironment(const EnvironmentChanges& changes) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      merged[name] = *value;
    } else {
      merged.erase(name);
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

// This process's address space in bytes.
std::uint64_t ownAddressSpace() {
  // VmSize is given in kB, so "VmSize:   2048 kB" gives 2048 * 1024; stoull skips the leading
  // spaces and stops at " kB".
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  }
  throw std::runtime_error("no VmSize in /proc/self/status");
}

// The pointers borrow each string's buffer, so `strings` must outlive them and must not change
// size. The trailing null ends the array as execve expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const EnvironmentChanges& changes, const RunLimits& limits) {
  std::array<int, 2> outPipe{};
  std::array<int, 2> errPipe{};
  std::array<int, 2> execPipe{};  // carries errno when the child cannot start
  if (pipe2(outPipe.data(), O_CLOEXEC) != 0 || pipe2(errPipe.data(), O_CLOEXEC) != 0 ||
      pipe2(execPipe.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = buildEnvironment(changes);
  auto argvPointers = pointers(argv);
  auto envPointers = pointers(envp);
  const bool capped = limits.memoryBytes > 0;
  // Example: with this process at 100 MB and memoryBytes at 50 MB, both the soft and the hard
  // RLIMIT_AS become 150 MB.
  const rlim_t addressSpace = capped ? ownAddressSpace() + limits.memoryBytes : 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(limits.timeoutSeconds);

  // fork rather than posix_spawn: the resource limit must be set in the child.
  const pid_t pid = fork();
  // Saved at once, because the calls before the error is reported could overwrite errno.
  const int forkError = errno;
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const rlimit limit{addressSpace, addressSpace};
    if (in >= 0 && dup2(in, 0) == 0 && dup2(outPipe[1], 1) == 1 && dup2(errPipe[1], 2) == 2 &&
        (!capped || setrlimit(RLIMIT_AS, &limit) == 0)) {
      execve(program.c_str(), argvPointers.data(), envPointers.data());
    }
    const int error = errno;
    (void)!write(execPipe[1], &error, sizeof error);
    // Leaves with _exit, so the child neither runs atexit handlers nor flushes stdio buffers
    // copied from the parent.
    _exit(127);
  }
  // The parent's copies of the write ends must be closed; otherwise the reads below would never
  // see end of file.
  for (int fd : {outPipe[1], errPipe[1], execPipe[1]}) close(fd);
  int startError = pid < 0 ? forkError : 0;
  // A read of 0 bytes means close-on-exec closed the pipe in a successful execve.
  if (pid > 0 && read(execPipe[0], &startError, sizeof startError) <= 0) startError = 0;
  close(execPipe[0]);
  if (startError != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    // Reaps the child that wrote its errno and left with status 127.
    if (pid > 0) waitpid(pid, nullptr, 0);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(startError));
  }

  RunResult result;
  std::array<pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  // Counts the pipes still open; each end of file or read error lowers it by one.
  int open = 2;
  while (open > 0) {
    int wait = -1;
    if (limits.timeoutSeconds > 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        // The pipes may stay open after the kill (a grandchild holding
        // them): stop reading instead of waiting for their end.
        kill(pid, SIGKILL);
        result.timedOut = true;
        break;
      }
      // Rounding up keeps a remainder under 1 ms from becoming a zero timeout. The clamp is needed
      // because poll takes an int.
      wait = static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX));
    }
    if (poll(fds.data(), fds.size(), wait) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // POLLHUP also lands here, and the read then returns 0, which closes that pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      std::array<char, 65536> buffer{};
      const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  rusage usage{};
  bool reaped = false;
  // The child may close its output and go on running: the bound holds for
  // its end too.
  while (limits.timeoutSeconds > 0 && !result.timedOut) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      reaped = true;
      break;
    }
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Without a time limit, or after a kill, this blocks until the child is reaped, retrying when a
  // signal interrupts it.
  while (!reaped && wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  // ru_maxrss is reported in kilobytes on Linux.
  result.peakResidentBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  return result;
}

TempDir::TempDir() {
  // No dash in the name, so that an options line can carry the path.
  std::string pattern = (std::filesystem::temp_directory_path() / "zumbrelkintestXXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and creates the directory with access for its owner only.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& relative, const std::string& content) const {
  const std::filesystem::path file = std::filesystem::path(path_) / relative;
  // Intermediate directories in `relative`, such as ".java" for ".java/properties", are created
  // first.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream stream(file, std::ios::binary);
  stream.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string describe(const RunResult& result) {
  return "exit status " + std::to_string(result.exitStatus) + ", signal " +
         std::to_string(result.signal) + (result.timedOut ? ", timed out" : "") +
         "\n--- stdout:\n" + result.out + "--- stderr:\n" + result.err;
}

RunResult makeBaseRuntime(const std::string& output) {
  // Uses the JDK named at build time, with no environment changes and no limits.
  return runProgram(std::string(ZUMBRELKIN_JAVA_HOME) + "/bin/jlink",
                    {"--add-modules", "java.base", "--output", output});
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // getline drops each newline, and a final newline adds no empty line: "a\nb\n" gives {"a", "b"}.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::string readFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream content;
  // Binary mode keeps every byte unchanged, including carriage returns.
  content << stream.rdbuf();
  return content.str();
}

}  // namespace testing_support
