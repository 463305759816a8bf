// Working folders marked with their collection run, and those of killed collection runs removed.

#include "platform/host/work_marks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ground/folder_listing.h"
#include "platform/ground/held_descriptor.h"
#include "platform/ground/interrupt_retry.h"
#include "platform/ground/whole_write.h"

namespace {

constexpr char mark_head[] = "koveltra working folder\n";

// Field 22 of /proc/PID/stat: the process's start, in clock ticks since boot. Nothing when the
// process is gone or dead.
std::optional<std::string> start_time_of(const std::string &pid) {
  const int file = open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  char text[1024];
  const ssize_t got = retry_on_interrupt([&] { return read(file, text, sizeof text - 1); });
  close(file);
  if (got <= 0) return std::nullopt;
  const std::string_view stat(text, static_cast<size_t>(got));
  // The name in parentheses may hold blanks: the fields are counted after its closing one.
  size_t at = stat.rfind(')');
  if (at == std::string_view::npos || at + 2 >= stat.size()) return std::nullopt;
  // A process killed but not yet waited for is gone all the same.
  if (stat[at + 2] == 'Z' || stat[at + 2] == 'X') return std::nullopt;
  for (int field = 2; field < 22 && at != std::string_view::npos; ++field)
    at = stat.find(' ', at + 1);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t end = stat.find(' ', at + 1);
  return std::string(stat.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
}

// A batch's memory folder, "koveltra-PID-N", which holds its working folders.
bool is_memory_folder_name(std::string_view name) { return name.starts_with("koveltra-"); }

// ".koveltra-PID-N" (a working folder) or "koveltra-PID-N" (a memory folder): the pid, or ""
// for any other name.
std::string pid_in_name(std::string_view name) {
  if (name.starts_with('.')) name.remove_prefix(1);
  constexpr std::string_view prefix = "koveltra-";
  if (!name.starts_with(prefix)) return "";
  name.remove_prefix(prefix.size());
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return "";
  for (size_t i = 0; i < name.size(); ++i)
    if (i != dash && (name[i] < '0' || name[i] > '9')) return "";
  return std::string(name.substr(0, dash));
}

bool own_folder(const struct stat &info) {
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

// The mark's text in the folder, when it is this user's own regular file.
std::optional<std::string> read_mark(int folder) {
  const int file = openat(folder, work_mark_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  struct stat info = {};
  char text[256];
  ssize_t got = -1;
  if (fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid())
    got = retry_on_interrupt([&] { return read(file, text, sizeof text); });
  close(file);
  if (got <= 0) return std::nullopt;
  return std::string(text, static_cast<size_t>(got));
}

// The folder's entries removed, none followed; a subfolder only when it is empty (one made by
// a collection run killed before it marked it), counted in `subfolders`. The listing takes the
// folder's descriptor, closed with it.
bool empty_folder(int folder, int &subfolders) {
  const held_descriptor held(folder);
  std::vector<std::string> names;
  if (!list_folder_names(folder, ".", [&](std::string_view name) {
        names.emplace_back(name);
        return true;
      }))
    return false;
  bool emptied = true;
  for (const std::string &name : names) {
    if (unlinkat(folder, name.c_str(), 0) == 0) continue;
    if (errno == EISDIR && unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0)
      ++subfolders;
    else
      emptied = false;
  }
  return emptied;
}

int remove_left_in(int parent);

constexpr std::string_view copy_suffix = ".fd";

// ".koveltra-PID-N.fd", an image's copy beside its final name: the pid, or "".
std::string pid_in_copy_name(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(copy_suffix)) return "";
  name.remove_suffix(copy_suffix.size());
  return pid_in_name(name);
}

// An image's copy that a killed collection run left beside its name (it holds no mark: the
// collection run's process gone is the test), removed when it is this user's own file with no other
// name.
void remove_copy_if_left(int parent, const std::string &name) {
  const std::string pid = pid_in_copy_name(name);
  if (pid.empty() || start_time_of(pid)) return;
  struct stat info = {};
  if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != geteuid() || info.st_nlink != 1)
    return;
  unlinkat(parent, name.c_str(), 0);
}

// How many working folders went with the folder `name` of `parent` when it was left by a
// killed collection run: itself, or those a memory folder held; -1 when it is not removed.
int remove_if_left(int parent, const std::string &name) {
  const std::string pid = pid_in_name(name);
  if (pid.empty()) return -1;
  struct stat named = {};
  if (fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !own_folder(named))
    return -1;
  const int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return -1;
  struct stat opened = {};
  bool left = false;
  if (fstat(folder, &opened) == 0 && own_folder(opened) && opened.st_dev == named.st_dev &&
      opened.st_ino == named.st_ino) {
    const std::optional<std::string> mark = read_mark(folder);
    const std::optional<std::string> running = start_time_of(pid);
    const std::string expected_head = std::string(mark_head) + "pid " + pid + "\nstart ";
    if (mark && mark->starts_with(expected_head) && mark->ends_with("\n")) {
      const std::string started =
          mark->substr(expected_head.size(), mark->size() - expected_head.size() - 1);
      left = !running || *running != started;
    }
  }
  if (!left) {
    close(folder);
    return -1;
  }
  // A memory folder's working folders, marked by the same collection run, go first.
  const bool memory = is_memory_folder_name(name);
  int held = memory ? remove_left_in(folder) : 1;
  int unmarked = 0;
  if (!empty_folder(folder, unmarked) || unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0)
    return -1;
  return memory ? held + unmarked : held;
}

// The leftovers in the folder open as `parent`, which stays open; how many working folders
// were removed.
int remove_left_in(int parent) {
  std::vector<std::string> names;
  list_folder_names(parent, ".", [&](std::string_view name) {
    if (!pid_in_name(name).empty() || !pid_in_copy_name(name).empty()) names.emplace_back(name);
    return true;
  });
  int removed = 0;
  for (const std::string &name : names) {
    if (!pid_in_copy_name(name).empty()) {
      remove_copy_if_left(parent, name);
      continue;
    }
    if (const int held = remove_if_left(parent, name); held > 0) removed += held;
  }
  return removed;
}

// This process's start, read once (the first time, by the clean-up before the workers start,
// while descriptors are still to spare); with the errno of a failed read.
struct own_start {
  std::optional<std::string> time;
  int error = 0;
};

const own_start &own_start_time() {
  static const own_start read_once = [] {
    own_start made;
    made.time = start_time_of(std::to_string(getpid()));
    made.error = made.time ? 0 : (errno != 0 ? errno : ENOENT);
    return made;
  }();
  return read_once;
}

} // namespace

int write_work_mark(int folder) {
  const std::string pid = std::to_string(getpid());
  const own_start &own = own_start_time();
  if (!own.time) return own.error;
  const std::optional<std::string> &started = own.time;
  const std::string text = std::string(mark_head) + "pid " + pid + "\nstart " + *started + "\n";
  const int file =
      openat(folder, work_mark_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0400);
  if (file < 0) return errno;
  const int error = write_whole(file, text) ? 0 : errno;
  close(file);
  return error;
}

int remove_leftover_work_folders(const std::string &parent) {
  own_start_time();
  const int folder = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 0;
  const int removed = remove_left_in(folder);
  close(folder);
  return removed;
}
