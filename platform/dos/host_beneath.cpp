// Opening a host path beneath a drive folder's descriptor, confined by the kernel: whatever
// the path holds when the call is made (a symlink or a ".." swapped in by another process),
// the file opened lies inside the folder.
//
// openat2 with RESOLVE_BENEATH refuses any step out of the folder (EXDEV), absolute links
// included, and RESOLVE_NO_MAGICLINKS the /proc links that jump anywhere. It also keeps
// O_CREAT from following a dangling link out. On a kernel without openat2 (before 5.6) the path
// is walked with one openat per component, each with O_NOFOLLOW: no link is followed at all
// there, which is enough, as the paths handed in hold none (the name walk has followed them).

#include "platform/dos/host_beneath.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/dos/planned_faults.h"

namespace {

// A ".." racing with a rename makes openat2 give up with EAGAIN; it may be asked again.
constexpr int openat2_tries = 8;

bool kernel_lacks_openat2 = false;

long call_openat2(int root, const std::string &path, int flags, unsigned mode) {
  open_how how{};
  how.flags = static_cast<unsigned>(flags);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long descriptor = -1;
  for (int attempt = 0; attempt < openat2_tries; ++attempt) {
    descriptor = syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
    if (descriptor >= 0 || errno != EAGAIN) break;
  }
  return descriptor;
}

int open_by_walk(int root, const std::string &path, int flags, unsigned mode) {
  int folder = root;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string component = path.substr(start, slash - start);
    if (slash == std::string::npos) {
      const int descriptor = openat(folder, component.c_str(), flags | O_NOFOLLOW, mode);
      const int error = errno;
      if (folder != root) close(folder);
      errno = error;
      return descriptor;
    }
    const int next = component == ".." ? -1
                                       : openat(folder, component.c_str(),
                                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = component == ".." ? EXDEV : errno;
    if (folder != root) close(folder);
    if (next < 0) {
      errno = error;
      return -1;
    }
    folder = next;
    start = slash + 1;
  }
}

} // namespace

int open_beneath(int root, const std::string &path, int flags, unsigned mode) {
  flags |= O_CLOEXEC;
  if (!kernel_lacks_openat2 && !openat2_pretended_missing()) {
    const long descriptor = call_openat2(root, path, flags, mode);
    if (descriptor >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(descriptor);
    // Some container sandboxes refuse calls they do not know with EPERM rather than ENOSYS: the
    // call is taken as missing only when opening the folder itself is refused the same way.
    const int error = errno;
    const long folder = call_openat2(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (folder >= 0 || (errno != ENOSYS && errno != EPERM)) {
      if (folder >= 0) close(static_cast<int>(folder));
      errno = error;
      return -1;
    }
    kernel_lacks_openat2 = true;
  }
  if (path.empty() || path.front() == '/' || path == ".." || path.ends_with("/..")) {
    errno = EXDEV;
    return -1;
  }
  return open_by_walk(root, path, flags, mode);
}

std::string folder_of_path(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string last_of_path(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
