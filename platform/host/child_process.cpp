// Starting, waiting for and stopping the dialogue children of the collection form.

#include "platform/host/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string_view>

#include "platform/ground/held_descriptor.h"
#include "platform/ground/interrupt_retry.h"
#include "platform/ground/whole_write.h"
#include "platform/host/outcome_channel.h"
#include "platform/host/stop_signals.h"

// Runs this same executable again as a child with prepared descriptors and environment, then waits
// for it, signals its group and lets it go. Descriptors and environment are gathered in a
// child_start first, and the pid from start_dialogue_child feeds the later calls. reap_child has
// to come last: until then the ended child keeps its pid, so signal_child_group cannot hit an
// unrelated group.
extern char **environ;

namespace {

// The user's DOS settings are for their own dialogues: a COMSPEC or a DOS-form PATH (one that
// names no host folder) would send every dialogue of the collection run to another interpreter or
// tool. Without them the dialogue uses its own, the interpreter and the tool installed beside it.
bool is_dos_setting(std::string_view entry) {
  if (entry.starts_with("COMSPEC=")) return true;
  return entry.starts_with("PATH=") && entry.find('/') == std::string_view::npos;
}

} // namespace

void make_child_environment(child_environment &made) {
  const std::string prefix = std::string(outcome_variable) + "=";
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with(prefix) && !is_dos_setting(text)) made.entries.emplace_back(text);
  }
  made.entries.push_back(prefix + std::to_string(child_outcome_descriptor));
  for (std::string &entry : made.entries)
    made.pointers.push_back(entry.data());
  made.pointers.push_back(nullptr);
}

namespace {

// A copy above the standard handles and descriptor 3, so that no dup2 of the child maps a
// descriptor onto itself (which would keep its close-at-exec flag) or onto one still to copy.
int lifted(int given) { return fcntl(given, F_DUPFD_CLOEXEC, 10); }

} // namespace

pid_t start_dialogue_child(const child_start &start) {
  const held_descriptor input(lifted(start.input)), errors(lifted(start.errors)),
      outcome(lifted(start.outcome));
  if (input.descriptor < 0 || errors.descriptor < 0 || outcome.descriptor < 0) return -EMFILE;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, input.descriptor, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors.descriptor, STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outcome.descriptor, child_outcome_descriptor);
  posix_spawn_file_actions_addfchdir_np(&actions, start.folder);
  // The stop signals and SIGPIPE at their defaults; one ignored at the collection run's start stays
  // ignored in the child too, as the dialogue keeps it.
  sigset_t none, defaults = taken_stop_signals();
  sigemptyset(&none);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  char name[] = "koveltra";
  char *arguments[] = {name, nullptr};
  pid_t child = -1;
  const int failed =
      posix_spawn(&child, "/proc/self/exe", &actions, &attributes, arguments, start.environment);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return failed == 0 ? child : -failed;
}

child_end wait_for_child(pid_t child) {
  siginfo_t info{};
  if (retry_on_interrupt(
          [&] { return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT); }) < 0)
    return {};
  child_end end;
  // si_status is an exit code or a signal number depending on si_code: a child ended by SIGKILL
  // gives exit_code -1 and signal 9.
  if (info.si_code == CLD_EXITED) end.exit_code = info.si_status;
  if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) end.signal = info.si_status;
  return end;
}

void reap_child(pid_t child) {
  int status = 0;
  retry_on_interrupt([&] { return waitpid(child, &status, 0); });
}

void signal_child_group(pid_t child, int signal) { kill(-child, signal); }

int make_typed_input(const std::string &typed) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  // A few bytes always fit a fresh pipe's buffer, so the write never waits for the reader.
  const bool put = write_whole(ends[1], typed);
  close(ends[1]);
  if (!put) {
    close(ends[0]);
    return -1;
  }
  return ends[0];
}
