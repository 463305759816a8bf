// The two drives, each a host folder held open by its descriptor, and the current drive and
// directory. The descriptor is the drive: every name on it is resolved beneath it. The folder's
// path is kept beside it only to compare symlink targets with, and is checked to name the same
// folder when it is taken.

#include "platform/dos/dos_drives.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/ascii_case.h"
#include "platform/dos/planned_faults.h"

namespace {

struct drive_folder {
  std::string folder; // "" when no path is known to name it
  int descriptor = -1;
};

drive_folder drive_c;
drive_folder drive_z;

// A path read back once more if a rename came between the look and the check.
constexpr int path_tries = 3;

bool same_file(const struct stat &one, const struct stat &other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The path the kernel knows for a held folder, when it still names that folder.
std::string path_of_folder(int descriptor) {
  struct stat held;
  if (fstat(descriptor, &held) != 0) return "";
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  for (int attempt = 0; attempt < path_tries; ++attempt) {
    char path[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    if (length <= 0 || path[0] != '/') return "";
    const std::string text(path, static_cast<size_t>(length));
    struct stat named;
    if (stat(text.c_str(), &named) == 0 && same_file(named, held)) return text;
  }
  return "";
}

void hold(drive_folder &drive, int descriptor) {
  if (drive.descriptor >= 0) close(drive.descriptor);
  drive.descriptor = descriptor;
  drive.folder = descriptor >= 0 ? path_of_folder(descriptor) : "";
}

const drive_folder *drive_of_letter(char letter) {
  if (upper_ascii(letter) == 'C') return &drive_c;
  if (upper_ascii(letter) == 'Z') return &drive_z;
  return nullptr;
}

} // namespace

void hold_start_folder_as_drive_c() { hold(drive_c, open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)); }

void set_drive_c(const std::string &host_folder) {
  hold(drive_c, open(host_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The folder is opened by the path the kernel gives for the running program, then the program's
// own file is looked for in it: a folder exchanged for another between the two is not taken.
// Without /proc the program's folder cannot be known: there is no drive Z:, and no mismatch.
bool hold_program_folder_as_drive_z() {
  hold(drive_z, -1);
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return errno == ENOENT;
  const std::string executable(path, static_cast<size_t>(length));
  const size_t slash = executable.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string folder = slash == 0 ? "/" : executable.substr(0, slash);
  const int descriptor = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat running;
  struct stat found;
  if (stat("/proc/self/exe", &running) != 0 ||
      fstatat(descriptor, executable.c_str() + slash + 1, &found, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(running, found)) {
    close(descriptor);
    return false;
  }
  hold(drive_z, descriptor);
  return true;
}

int drive_descriptor(char letter) {
  const drive_folder *drive = drive_of_letter(letter);
  return drive == nullptr ? -1 : drive->descriptor;
}

std::string host_folder_of_drive(char letter) {
  const drive_folder *drive = drive_of_letter(letter);
  return drive == nullptr ? "" : drive->folder;
}

uint8_t drive_number_of(char letter) {
  if (drive_descriptor(letter) < 0) return 0;
  return static_cast<uint8_t>(upper_ascii(letter) - 'A' + 1);
}

uint8_t dos_current_drive() { return 2; }

// There is no change-directory service, so every drive's current directory stays its root.
dos_result dos_current_directory(uint8_t drive, std::string &directory) {
  if (auto planned = planned_failure(dos_service::current_directory)) return *planned;
  char letter = drive == 0 ? 'C' : static_cast<char>('A' + drive - 1);
  if (drive > 26 || drive_number_of(letter) == 0) return dos_failure(dos_error::invalid_drive);
  directory.clear();
  return {};
}
