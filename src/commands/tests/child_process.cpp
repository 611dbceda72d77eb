/*
 * A test helper that spawns the program named by MIREL_DRAFT_WRITER with the given arguments and
 * captures its standard output through a pipe, to be read line by line. The object owns the
 * child's pid and the pipe's read end. A child still running when the object is destroyed is
 * killed and reaped. The exit status is cached, so wait can be called more than once.
 */
#include "src/commands/tests/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace mirel::draft_testing {

ChildProcess ChildProcess::start(const std::vector<std::string>& args) {
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child; the dup2 onto stdout makes a copy without
  // that flag.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  std::vector<std::string> argv_text = {MIREL_DRAFT_WRITER};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // argv[0] is used as a path without a PATH search, and the child gets this process's
  // environment.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end is closed at once, so read sees end of file when the child's stdout
  // closes.
  close(pipe_fds[1]);
  if (rc != 0) std::abort();
  return ChildProcess(pid, pipe_fds[0]);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      fd_(other.fd_),
      buffer_(std::move(other.buffer_)),
      waited_(other.waited_),
      status_(other.status_) {
  // Marking the source empty keeps its destructor from killing, reaping or closing what this
  // object now owns.
  other.pid_ = -1;
  other.fd_ = -1;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    wait();
  }
  if (fd_ >= 0) close(fd_);
}

std::optional<std::string> ChildProcess::read_line() {
  for (;;) {
    if (auto lf = buffer_.find('\n'); lf != std::string::npos) {
      std::string line = buffer_.substr(0, lf);
      buffer_.erase(0, lf + 1);
      return line;
    }
    char chunk[4096];
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // End of file or an error stops reading; bytes without a trailing newline stay in buffer_.
    if (n <= 0) return std::nullopt;  // a partial last line is not an answer
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::vector<std::string> ChildProcess::read_all_lines() {
  std::vector<std::string> lines;
  while (auto line = read_line()) lines.push_back(std::move(*line));
  return lines;
}

void ChildProcess::kill_now() {
  if (pid_ > 0 && !waited_) kill(pid_, SIGKILL);
}

int ChildProcess::wait() {
  // Once a child is reaped its pid may be reused, so the cached status is returned instead of
  // waiting again.
  if (waited_ || pid_ <= 0) return status_;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  // A normal exit gives its exit code, a signal gives 128 plus its number, so SIGKILL (9) gives
  // 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

}  // namespace mirel::draft_testing
