// 4Bh subfunction 0 on the host: the program file found through the drive mapping is started
// directly (never through a shell) and waited for.
//
// The child gets argv[0] = its host path and the command tail split at blanks and tabs as
// argv[1..] (a child of this little world joins them again with one blank), the environment
// block (with the host's PATH in place of the default DOS one), DOS handles 0-2 as its descriptors
// 0-2 and drive C:'s folder as its working directory, so that it sees the same C:. Nothing else is
// inherited. The file control blocks mean nothing to a host program and are not passed on. The
// child's exit code is kept for 4Dh.

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/console_sharing.h"
#include "platform/dos.h"
#include "platform/dos_files_internal.h"
#include "platform/dos_memory.h"
#include "platform/fault_hooks.h"
#include "platform/host_names.h"

namespace {

constexpr int first_spare_descriptor = 10;
constexpr int standard_descriptor_count = 3;

// What 4Dh hands out: the last child's exit code, until it has been asked for.
uint16_t last_return_code = 0;

uint16_t dos_error_of_spawn(int error) {
  switch (error) {
  case ENOENT:
  case ENOTDIR:
    return dos_error::file_not_found;
  case ENOMEM:
  case E2BIG:
    return dos_error::not_enough_memory;
  case ENOEXEC:
    return dos_error::bad_format;
  default:
    return dos_error::access_denied;
  }
}

// A DOS error when the host file cannot be started at all, else none.
uint16_t check_program_file(const std::string &path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? dos_error::file_not_found
                                               : dos_error::access_denied;
  }
  if (S_ISDIR(status.st_mode) || ::access(path.c_str(), X_OK) != 0) return dos_error::access_denied;
  return dos_error::none;
}

std::vector<std::string> split_tail(std::string_view tail) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < tail.size()) {
    while (at < tail.size() && (tail[at] == ' ' || tail[at] == '\t'))
      ++at;
    const size_t start = at;
    while (at < tail.size() && tail[at] != ' ' && tail[at] != '\t')
      ++at;
    if (at > start) words.emplace_back(tail.substr(start, at - start));
  }
  return words;
}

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

void copy_standard_descriptors(standard_copies &copies) {
  for (int handle = 0; handle < standard_descriptor_count; ++handle) {
    const int host = host_descriptor_of(static_cast<uint16_t>(handle));
    if (host >= 0)
      copies.descriptors[handle] = ::fcntl(host, F_DUPFD_CLOEXEC, first_spare_descriptor);
  }
}

int wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 0xFF;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 0xFF;
}

dos_result spawn_and_wait(std::string path, std::string_view tail) {
  std::vector<std::string> arguments = split_tail(tail);
  arguments.insert(arguments.begin(), path);
  std::vector<std::string> environment = environment_for_host_child();
  std::vector<char *> argv = pointers_to(arguments);
  std::vector<char *> envp = pointers_to(environment);

  standard_copies copies;
  copy_standard_descriptors(copies);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int handle = 0; handle < standard_descriptor_count; ++handle) {
    if (copies.descriptors[handle] >= 0) {
      posix_spawn_file_actions_adddup2(&actions, copies.descriptors[handle], handle);
    } else {
      // A closed handle, or one without a host descriptor: never leave 0-2 closed, or the child's
      // first open would land on it.
      posix_spawn_file_actions_addopen(&actions, handle, "/dev/null", O_RDWR, 0);
    }
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, standard_descriptor_count);
  const std::string drive_c = host_folder_of_drive('C');
  if (!drive_c.empty()) posix_spawn_file_actions_addchdir_np(&actions, drive_c.c_str());

  // This process ignores SIGPIPE; a host program gets the default it expects.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return dos_failure(dos_error_of_spawn(spawned));

  last_return_code = static_cast<uint16_t>(wait_for(child));
  return {};
}

} // namespace

dos_result dos_exec(std::string_view program, std::string_view command_tail, const dos_fcb &,
                    const dos_fcb &) {
  if (const std::optional<dos_result> planned = planned_failure(dos_service::exec)) {
    return *planned;
  }
  const host_name host = host_path_of(program);
  if (host.error != dos_error::none) return dos_failure(host.error);
  if (const uint16_t error = check_program_file(host.path); error != dos_error::none) {
    return dos_failure(error);
  }
  if (dos_free_paragraphs() < child_needs_paragraphs)
    return dos_failure(dos_error::not_enough_memory);
  const uint32_t attached = console_share_attached_count();
  const dos_result result = spawn_and_wait(host.path, command_tail);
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
