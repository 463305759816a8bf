// Running a built program with pipes for its standard handles.

#include "tests/support/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

extern char **environ;

namespace {

// Entries are keyed by name, so the last one stored wins: the test's own environment comes first,
// then the removals, then the additions. A name in both `unset` and `environment` therefore ends
// up set.
std::vector<std::string> merged_environment(const process_request &request) {
  std::map<std::string, std::string> entries;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    entries[text.substr(0, text.find('='))] = text;
  }
  for (const std::string &name : request.unset)
    entries.erase(name);
  for (const std::string &text : request.environment)
    entries[text.substr(0, text.find('='))] = text;
  std::vector<std::string> result;
  for (auto &[name, text] : entries)
    result.push_back(text);
  return result;
}

// Takes one chunk. `open` turns false at end of file or on a lasting error, while an interrupted
// or not-ready read leaves it set so that the caller polls again.
void drain(int descriptor, std::string &into, bool &open) {
  char chunk[65536];
  const ssize_t count = read(descriptor, chunk, sizeof chunk);
  if (count > 0) {
    into.append(chunk, static_cast<size_t>(count));
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    open = false;
  }
}

} // namespace

process_outcome run_process(const process_request &request) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  std::vector<std::string> environment = merged_environment(request);
  // These pointers lead into the strings of `environment`, so that vector must stay unchanged
  // until `execve`. Both lists are built before the fork, which leaves the child nothing to
  // allocate.
  std::vector<char *> envp;
  for (std::string &text : environment)
    envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments{request.program};
  arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char *> argv;
  for (std::string &text : arguments)
    argv.push_back(text.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Were the child to keep its copy of `in_pipe[1]`, it would never see the end of its own
    // standard input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    setsid();                 // no controlling terminal: the program must not find one
    signal(SIGPIPE, SIG_DFL); // the test ignores it, for its own writes to the pipes
    if (!request.folder.empty() && chdir(request.folder.c_str()) != 0) _exit(126);
    execve(request.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // With these write ends still open here, the reads below would never reach end of file, even
  // after the child has ended.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A program that stops reading its input must give a write error here, not end the test with a
  // signal.
  signal(SIGPIPE, SIG_IGN);
  // A blocking write of a large input could wait for a program that is itself waiting for its
  // output to be read.
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

  process_outcome outcome;
  size_t written = 0;
  bool input_open = true, out_open = true, err_open = true;
  if (request.input.empty()) {
    close(in_pipe[1]);
    input_open = false;
  }
  bool output_closed = false;
  // With a limit of 10 and a first read of 4096 bytes, 10 are kept and the pipe is closed.
  // `output_closed` records that the descriptor is gone; `out_open` alone also turns false at end
  // of file, when it still has to be closed.
  auto close_output_at_limit = [&] {
    if (!out_open || outcome.output.size() < request.output_limit_bytes) return;
    outcome.output.resize(request.output_limit_bytes);
    close(out_pipe[0]);
    output_closed = true;
    out_open = false;
  };
  // A limit of 0 closes the output before anything is read.
  close_output_at_limit();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(request.timeout_seconds);
  while (out_open || err_open) {
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    // `poll` skips a negative descriptor and gives it no events.
    fds[0].fd = out_open ? out_pipe[0] : -1;
    fds[1].fd = err_open ? err_pipe[0] : -1;
    fds[2].fd = input_open ? in_pipe[1] : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      break;
    }
    // The 200 ms limit brings the loop back to the deadline check when the program is silent.
    if (poll(fds, 3, 200) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) {
      drain(out_pipe[0], outcome.output, out_open);
      close_output_at_limit();
    }
    if (fds[1].revents != 0) drain(err_pipe[0], outcome.errors, err_open);
    if (input_open && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t count =
          write(in_pipe[1], request.input.data() + written, request.input.size() - written);
      if (count > 0) written += static_cast<size_t>(count);
      // After a lasting write error the rest of the input counts as written, so the pipe is closed
      // just below.
      if (count < 0 && errno != EAGAIN && errno != EINTR) written = request.input.size();
      if (written == request.input.size()) {
        close(in_pipe[1]);
        input_open = false;
      }
    }
  }
  if (input_open) close(in_pipe[1]);
  if (!output_closed) close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A program killed at the deadline keeps exit code -1 and has SIGKILL as its signal.
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

std::string built_program(const std::string &name) {
  return std::string(KOVELTRA_BIN_DIR) + "/" + name;
}

std::string real_disks_folder() {
  // A variable that is set but empty counts as not set.
  if (const char *given = std::getenv("KOVELTRA_DISKS"); given != nullptr && *given != '\0')
    return given;
  struct stat info = {};
  const std::string folder = KOVELTRA_DISKS_DIR;
  return stat(folder.c_str(), &info) == 0 ? folder : std::string();
}
