// The two drives, each a host folder held open by its descriptor, and the current drive and
// directory.

#include "platform/dos/dos_drives.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "platform/dos/ascii_case.h"
#include "platform/dos/planned_faults.h"

namespace {

struct drive_folder {
  std::string folder;
  int descriptor = -1; // every name on a drive is resolved beneath its descriptor
};

drive_folder drive_c;
drive_folder drive_z;

// The folder as the host resolves it, so that symlink checks compare like with like.
std::string real_folder(const std::string &folder) {
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return folder;
  return resolved;
}

// The folder is opened once: whatever later happens to its path, the drive stays this folder.
void hold_folder(drive_folder &drive, const std::string &host_folder) {
  if (drive.descriptor >= 0) close(drive.descriptor);
  drive.folder = real_folder(host_folder);
  drive.descriptor =
      drive.folder.empty() ? -1 : open(drive.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (drive.descriptor < 0) drive.folder.clear();
}

const drive_folder *drive_of_letter(char letter) {
  if (upper_ascii(letter) == 'C') return &drive_c;
  if (upper_ascii(letter) == 'Z') return &drive_z;
  return nullptr;
}

} // namespace

void set_drive_c(const std::string &host_folder) { hold_folder(drive_c, host_folder); }

void set_drive_z(const std::string &host_folder) { hold_folder(drive_z, host_folder); }

std::string folder_of_executable() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string executable(path, static_cast<size_t>(length));
  size_t slash = executable.rfind('/');
  return slash == 0 ? "/" : executable.substr(0, slash);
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
  if (host_folder_of_drive(letter).empty()) return 0;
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
