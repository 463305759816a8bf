// 4Bh subfunction 0 on the host: the program file found through the drive mapping is opened
// beneath the drive's folder and started from that descriptor (execveat), never through a
// shell and never by its path, and waited for. The child is made as posix_spawn makes one
// (clone with CLONE_VM | CLONE_VFORK), which cannot start a program from a descriptor.
//
// The child gets argv[0] = its host path (a "#!" script sees /dev/fd/3 as its name) and the command
// tail split at blanks and tabs as argv[1..] (a child of this little world joins them again with
// one blank), the environment block (with the host's PATH in place of the default DOS one), DOS
// handles 0-2 as its descriptors 0-2 and drive C:'s folder as its working directory, so that it
// sees the same C:. Nothing else is inherited, but a script's own file on descriptor 3, which its
// interpreter reads it from. The file control blocks mean nothing to a host program and are not
// passed on. The child's exit code is kept for 4Dh.

#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/bios/console_sharing.h"
#include "platform/bios/ending_signal.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_environment.h"
#include "platform/dos/dos_host_errors.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_system.h"
#include "platform/dos/handle_table.h"
#include "platform/dos/host_beneath.h"
#include "platform/dos/host_descriptors.h"
#include "platform/dos/planned_faults.h"
#include "platform/ground/interrupt_retry.h"

namespace {

constexpr int first_spare_descriptor = 10;
constexpr int standard_descriptor_count = 3;

// What 4Dh hands out: the last child's exit code, until it has been asked for.
uint16_t last_return_code = 0;

std::vector<char *> pointers_to(std::vector<std::string> &texts) {
  std::vector<char *> pointers;
  for (std::string &text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Copies of the descriptors behind DOS handles 0-2, above 2 so that moving them into
// place in the child cannot overwrite one another; -1 where the handle is not open.
struct standard_copies {
  int descriptors[standard_descriptor_count] = {-1, -1, -1};
  ~standard_copies() {
    for (int descriptor : descriptors) {
      if (descriptor >= 0) ::close(descriptor);
    }
  }
};

// False when an open handle cannot be copied: the child would get the null device in its place.
bool copy_standard_descriptors(standard_copies &copies) {
  give_back_all_read_ahead();
  for (int handle = 0; handle < standard_descriptor_count; ++handle) {
    const int host = host_descriptor_of(static_cast<uint16_t>(handle));
    if (host < 0) continue;
    copies.descriptors[handle] = ::fcntl(host, F_DUPFD_CLOEXEC, first_spare_descriptor);
    if (copies.descriptors[handle] < 0) return false;
  }
  return true;
}

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 0xFF; }

// A child asked to end has this long before it is killed.
constexpr std::chrono::milliseconds child_end_grace{3000};
// Where the kernel cannot watch the child through a descriptor, how often it is looked at.
constexpr int child_look_ms = 10;

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<long long>(left.count(), 0));
}

// The pids listed in a /proc "children" file: decimal numbers separated by blanks.
void add_listed_pids(int file, std::vector<pid_t> &tree) {
  char text[4096];
  pid_t number = 0;
  bool in_number = false;
  for (ssize_t got;
       (got = retry_on_interrupt([&] { return ::read(file, text, sizeof text); })) > 0;) {
    for (ssize_t at = 0; at < got; ++at) {
      const char c = text[at];
      if (c >= '0' && c <= '9') {
        number = number * 10 + (c - '0');
        in_number = true;
      } else if (in_number) {
        tree.push_back(number);
        number = 0;
        in_number = false;
      }
    }
  }
  if (in_number) tree.push_back(number);
}

// The processes started under `root`, the whole tree as /proc shows it, `root` first. Read
// with plain descriptors: the stream library's start-up would cost every run its pages.
std::vector<pid_t> process_tree(pid_t root) {
  std::vector<pid_t> tree{root};
  for (size_t next = 0; next < tree.size(); ++next) {
    const std::string tasks = "/proc/" + std::to_string(tree[next]) + "/task";
    const held_descriptor folder(::open(tasks.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.open()) continue;
    const std::optional<std::vector<std::string>> entries = host_folder_entries(folder.descriptor);
    if (!entries) continue;
    for (const std::string &task : *entries) {
      const held_descriptor children(
          ::openat(folder.descriptor, (task + "/children").c_str(), O_RDONLY | O_CLOEXEC));
      if (children.open()) add_listed_pids(children.descriptor, tree);
    }
  }
  return tree;
}

// After a stop: whatever the child started and left behind (a tool script's own child, which
// this program took over as the subreaper when its parent died) is killed and reaped, parents
// before their children, so that each is this program's child when it is waited for.
void end_leftover_processes() {
  std::vector<pid_t> tree = process_tree(::getpid());
  tree.erase(tree.begin());
  for (const pid_t process : tree)
    ::kill(process, SIGKILL);
  for (const pid_t process : tree) {
    int status = 0;
    retry_on_interrupt([&] { return ::waitpid(process, &status, 0); });
  }
}

// The child is waited for until it ends. A signal that asks this program to end is passed on
// to it (an interpreter of this world passes it on to its own child in turn), and a child that
// has not ended in time is killed: the program ends only once its child and everything the
// child started have.
int wait_for(pid_t child) {
  const held_descriptor watched(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  bool passed_on = false;
  std::chrono::steady_clock::time_point deadline{};
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) {
      if (passed_on) end_leftover_processes();
      return exit_code_of(status);
    }
    if (ended < 0 && errno != EINTR) return 0xFF;
    if (const int noted = ending_signal(); noted != 0 && !passed_on) {
      ::kill(child, noted);
      passed_on = true;
      deadline = std::chrono::steady_clock::now() + child_end_grace;
    }
    if (passed_on && milliseconds_until(deadline) == 0) {
      // The whole tree, gathered before any of it dies: a child of its own that the child
      // could no longer end would otherwise be left running.
      for (const pid_t process : process_tree(child))
        ::kill(process, SIGKILL);
      if (retry_on_interrupt([&] { return ::waitpid(child, &status, 0); }) < 0) return 0xFF;
      end_leftover_processes();
      return exit_code_of(status);
    }
    pollfd watch{watched.descriptor, POLLIN, 0};
    const unsigned long count = watched.open() ? 1 : 0;
    const int wait_ms = watched.open() ? -1 : child_look_ms;
    if (passed_on)
      ::poll(&watch, count,
             std::min(milliseconds_until(deadline), watched.open() ? INT_MAX : wait_ms));
    else
      poll_until_ending(&watch, count, wait_ms);
  }
}

// Descriptors in the child while it sets itself up: the program file and the pipe that takes
// back the errno of a failed start. Both close at exec.
constexpr int child_program_descriptor = 3;
constexpr int child_report_descriptor = 4;

// Never leave 0-2 closed, or the child's first open would land there.
int open_null_as(int descriptor) {
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0 || null == descriptor) return null;
  const int moved = ::dup2(null, descriptor);
  ::close(null);
  return moved;
}

// What the child needs to set itself up; all of it made before it starts.
struct child_start {
  const standard_copies *copies;
  int program;
  int report;
  int folder;
  char *const *argv;
  char *const *envp;
  sigset_t mask;
};

// The child, until exec: it shares the caller's memory (the caller waits meanwhile, as after
// vfork), so it makes plain system calls only, and ends in exec or _exit.
int start_child(void *start_record) {
  const child_start &start = *static_cast<const child_start *>(start_record);
  // Handlers are the caller's code; until exec the signals mean what they will mean after it.
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction action = {};
    if (::sigaction(number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN ||
        action.sa_handler == SIG_DFL)
      continue;
    action = {};
    action.sa_handler = SIG_DFL;
    ::sigaction(number, &action, nullptr);
  }
  // This process ignores SIGPIPE; a host program gets the default it expects.
  struct sigaction pipe_default = {};
  pipe_default.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &pipe_default, nullptr);
  int report = start.report;
  bool ready = ::fchdir(start.folder) == 0;
  for (int handle = 0; handle < standard_descriptor_count && ready; ++handle) {
    const int source = start.copies->descriptors[handle];
    ready = (source >= 0 ? ::dup2(source, handle) : open_null_as(handle)) == handle;
  }
  ready = ready && ::dup3(start.program, child_program_descriptor, O_CLOEXEC) >= 0 &&
          ::dup3(report, child_report_descriptor, O_CLOEXEC) >= 0;
  if (ready) {
    report = child_report_descriptor;
    ::close_range(child_report_descriptor + 1, ~0U, 0);
    ::sigprocmask(SIG_SETMASK, &start.mask, nullptr);
    ::execveat(child_program_descriptor, "", start.argv, start.envp, AT_EMPTY_PATH);
    // A "#!" script is read by its interpreter through /dev/fd/3, which must then stay open.
    if (errno == ENOENT) {
      ::fcntl(child_program_descriptor, F_SETFD, 0);
      ::execveat(child_program_descriptor, "", start.argv, start.envp, AT_EMPTY_PATH);
    }
  }
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// The child's own stack, as the caller's is in use beneath it.
constexpr size_t child_stack_bytes = 64 * 1024;

// Like vfork: no copy of the caller's memory, which a fork would make for nothing.
pid_t start_process(child_start &start) {
  void *stack = ::mmap(nullptr, child_stack_bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    errno = ENOMEM;
    return -1;
  }
  sigset_t all;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &start.mask);
  const pid_t child = ::clone(start_child, static_cast<char *>(stack) + child_stack_bytes,
                              CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  const int error = errno;
  ::pthread_sigmask(SIG_SETMASK, &start.mask, nullptr);
  ::munmap(stack, child_stack_bytes);
  errno = error;
  return child;
}

// The errno that the child sent before it died, or 0 once its exec closed the pipe.
int read_start_error(int report) {
  int error = 0;
  const ssize_t got = retry_on_interrupt([&] { return ::read(report, &error, sizeof error); });
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// The program is started from its descriptor, never by its path again, and gets drive C:'s
// folder by descriptor as its working folder: a name swapped meanwhile changes neither.
dos_result spawn_and_wait(const host_place &place, int program, std::string_view tail) {
  std::vector<std::string> arguments = split_command_tail(tail);
  arguments.insert(arguments.begin(), host_folder_of_drive(place.drive) + "/" + place.path);
  std::vector<std::string> environment = environment_for_host_child();
  std::vector<char *> argv = pointers_to(arguments);
  std::vector<char *> envp = pointers_to(environment);

  standard_copies copies;
  if (!copy_standard_descriptors(copies)) return dos_failure(dos_error::too_many_open_files);
  // Above the descriptors that the child sets up, so that none overwrites another.
  const held_descriptor moved_program(::fcntl(program, F_DUPFD_CLOEXEC, first_spare_descriptor));
  int report[2];
  if (!moved_program.open() || ::pipe2(report, O_CLOEXEC) != 0)
    return dos_failure(dos_error::too_many_open_files);
  const held_descriptor report_read(report[0]);
  int report_write = ::fcntl(report[1], F_DUPFD_CLOEXEC, first_spare_descriptor);
  ::close(report[1]);
  if (report_write < 0) return dos_failure(dos_error::too_many_open_files);

  child_start start{&copies,
                    moved_program.descriptor,
                    report_write,
                    drive_descriptor('C'),
                    argv.data(),
                    envp.data(),
                    {}};
  // What the child's own children leave when their parent dies comes to this program, so that
  // a stop can end it too.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t child = start_process(start);
  const int start_failure = errno;
  ::close(report_write);
  if (child < 0) return dos_failure_of_errno(start_failure, host_step::start, false);

  const int start_error = read_start_error(report_read.descriptor);
  const int exit_code = wait_for(child);
  if (start_error != 0) return dos_failure_of_errno(start_error, host_step::start, false);
  last_return_code = static_cast<uint16_t>(exit_code);
  return {};
}

} // namespace

dos_result dos_exec(std::string_view program, std::string_view command_tail, const dos_fcb &,
                    const dos_fcb &) {
  if (const std::optional<dos_result> planned = planned_failure(dos_service::exec)) {
    return *planned;
  }
  const host_place place = host_place_of(program);
  if (place.error != dos_error::none) return dos_failure(place.error);
  if (place.device != device_kind::none || !place.exists)
    return dos_failure(dos_error::file_not_found);
  const held_descriptor file(open_in_place(place, O_PATH));
  if (!file.open()) return dos_failure_of_errno(errno, host_step::start, false);
  struct stat status = {};
  if (::fstat(file.descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    return dos_failure(dos_error::access_denied);
  if (dos_free_paragraphs() < child_needs_paragraphs)
    return dos_failure(dos_error::not_enough_memory);
  const uint32_t attached = console_share_attached_count();
  const dos_result result = spawn_and_wait(place, file.descriptor, command_tail);
  if (result.ok()) console_share_after_child(attached);
  return result;
}

uint16_t dos_return_code() {
  const std::optional<planned_fault> planned = take_planned_fault(dos_service::return_code);
  const uint16_t code = last_return_code;
  last_return_code = 0;
  if (planned && planned->reported_value >= 0)
    return static_cast<uint16_t>(planned->reported_value);
  return code;
}

void forget_return_code() { last_return_code = 0; }
