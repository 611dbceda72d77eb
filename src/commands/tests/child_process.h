// The draft writer program (commands_draft_writer) as a child process whose
// output lines the test reads through a pipe.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace mirel::draft_testing {

class ChildProcess {
 public:
  // Starts the writer with `args`; the child inherits the environment
  // (XDG_DATA_HOME included).
  static ChildProcess start(const std::vector<std::string>& args);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ~ChildProcess();

  // The next line of output without its LF; nullopt at the end of output.
  std::optional<std::string> read_line();
  std::vector<std::string> read_all_lines();
  void kill_now();  // SIGKILL
  int wait();       // exit status, or 128 + signal number

 private:
  ChildProcess(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string buffer_;
  bool waited_ = false;
  int status_ = -1;
};

}  // namespace mirel::draft_testing
