// Drives, the start of a program, and the small system services: version (30h), environment,
// command tail, Ctrl-Break checking (33h), current drive (19h) and directory (47h), and the
// extended error (59h).

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "platform/console/console_sharing.h"
#include "platform/dos/dos_files_internal.h"
#include "platform/dos/host_names.h"

extern char **environ;

namespace {

struct system_state {
  std::string drive_c;
  std::string drive_z;
  int drive_c_descriptor = -1; // every name on a drive is resolved beneath its descriptor
  int drive_z_descriptor = -1;
  std::vector<std::string> environment;
  bool path_is_default = false;               // PATH=Z:\ was put in by the layer
  std::optional<std::string> host_path_entry; // the host's PATH that it took the place of
  std::string command_tail;
  bool break_checking = false;
  uint16_t extended_error = dos_error::none;
};

system_state &state() {
  static system_state the_state;
  return the_state;
}

// The folder as the host resolves it, so that symlink checks compare like with like.
std::string real_folder(const std::string &folder) {
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return folder;
  return resolved;
}

std::string folder_of_executable() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string executable(path, static_cast<size_t>(length));
  size_t slash = executable.rfind('/');
  return slash == 0 ? "/" : executable.substr(0, slash);
}

constexpr std::string_view default_path_entry = "PATH=Z:\\";

bool is_comspec_entry(std::string_view entry) { return entry.starts_with("COMSPEC="); }
bool is_path_entry(std::string_view entry) { return entry.starts_with("PATH="); }
// A host PATH (/usr/bin:/bin) means nothing to DOS; a DOS one names no folder with a "/".
bool is_dos_path_entry(std::string_view entry) {
  return is_path_entry(entry) && entry.find('/') == std::string_view::npos;
}

// A DOS system always has a COMSPEC. The PATH to Z: lets an installed converter find the SAP
// tool in its own folder; it takes the place of a host PATH, which DOS cannot read.
std::vector<std::string> environment_of_host(bool &path_is_default,
                                             std::optional<std::string> &host_path_entry) {
  std::vector<std::string> entries;
  for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    entries.emplace_back(*entry);
  if (std::none_of(entries.begin(), entries.end(), is_comspec_entry))
    entries.emplace_back("COMSPEC=Z:\\COMMAND.COM");
  path_is_default = std::none_of(entries.begin(), entries.end(), is_dos_path_entry);
  host_path_entry.reset();
  if (!path_is_default) return entries;
  const auto host_path = std::find_if(entries.begin(), entries.end(), is_path_entry);
  if (host_path == entries.end()) {
    entries.emplace_back(default_path_entry);
  } else {
    host_path_entry = *host_path;
    *host_path = default_path_entry;
  }
  return entries;
}

void make_environment() {
  state().environment = environment_of_host(state().path_is_default, state().host_path_entry);
}

// The folder is opened once: whatever later happens to its path, the drive stays this folder.
void hold_folder(std::string &folder, int &descriptor, const std::string &host_folder) {
  if (descriptor >= 0) close(descriptor);
  folder = real_folder(host_folder);
  descriptor = folder.empty() ? -1 : open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) folder.clear();
}

} // namespace

void set_drive_c(const std::string &host_folder) {
  hold_folder(state().drive_c, state().drive_c_descriptor, host_folder);
}

void set_drive_z(const std::string &host_folder) {
  hold_folder(state().drive_z, state().drive_z_descriptor, host_folder);
}

int drive_descriptor(char letter) {
  if (letter == 'C' || letter == 'c') return state().drive_c_descriptor;
  if (letter == 'Z' || letter == 'z') return state().drive_z_descriptor;
  return -1;
}

std::string host_folder_of_drive(char letter) {
  if (letter == 'C' || letter == 'c') return state().drive_c;
  if ((letter == 'Z' || letter == 'z') && !state().drive_z.empty()) return state().drive_z;
  return "";
}

uint8_t drive_number_of(char letter) {
  if (host_folder_of_drive(letter).empty()) return 0;
  return static_cast<uint8_t>((letter | 0x20) - 'a' + 1);
}

void dos_start_program(int argc, char **argv) {
  // A write to a pipe whose reader has gone fails like any refused write (access denied), as
  // DOS has no signal for it; the program goes on and ends its own way.
  std::signal(SIGPIPE, SIG_IGN);
  char folder[PATH_MAX];
  set_drive_c(getcwd(folder, sizeof folder) != nullptr ? folder : ".");
  set_drive_z(folder_of_executable());
  make_environment();
  state().command_tail.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) state().command_tail += ' ';
    state().command_tail += argv[i];
  }
  state().break_checking = false;
  state().extended_error = dos_error::none;
  reset_handles();
  reset_searches();
  console_share_attach();
#ifdef KOVELTRA_TEST_SWITCH
  reset_test_switch();
  if (const char *plan = std::getenv("KOVELTRA_FAULTS")) plan_faults_from_text(plan);
#endif
}

dos_version_number dos_version() { return reported_dos_version(); }

const std::vector<std::string> &dos_environment() {
  if (state().environment.empty()) make_environment();
  return state().environment;
}

std::optional<std::string_view> dos_environment_value(std::string_view prefix) {
  for (const std::string &entry : dos_environment()) {
    if (entry.starts_with(prefix)) return std::string_view(entry).substr(prefix.size());
  }
  return std::nullopt;
}

// A host program finds what it runs through the host's PATH, so the default DOS PATH goes back
// to what the host had, or away when it had none. A child of this little world makes the same
// block again from what it gets.
std::vector<std::string> environment_for_host_child() {
  std::vector<std::string> entries = dos_environment();
  if (!state().path_is_default) return entries;
  const auto path = std::find_if(entries.begin(), entries.end(), is_path_entry);
  if (path == entries.end()) return entries;
  if (state().host_path_entry) {
    *path = *state().host_path_entry;
  } else {
    entries.erase(path);
  }
  return entries;
}

std::vector<std::string> dos_path_folders(const std::vector<std::string> &environment) {
  std::vector<std::string> folders;
  for (const std::string &entry : environment) {
    if (!is_dos_path_entry(entry)) continue;
    const std::string_view value = std::string_view(entry).substr(5);
    size_t at = 0;
    while (at <= value.size()) {
      size_t end = std::min(value.find(';', at), value.size());
      if (end > at) folders.emplace_back(value.substr(at, end - at));
      at = end + 1;
    }
    break;
  }
  return folders;
}

std::string dos_command_tail() { return state().command_tail; }

bool dos_break_checking() { return state().break_checking; }

void dos_set_break_checking(bool on) { state().break_checking = on; }

uint8_t dos_current_drive() { return 2; }

// There is no change-directory service, so every drive's current directory stays its root.
dos_result dos_current_directory(uint8_t drive, std::string &directory) {
  if (auto planned = planned_failure(dos_service::current_directory)) return *planned;
  char letter = drive == 0 ? 'C' : static_cast<char>('A' + drive - 1);
  if (drive > 26 || drive_number_of(letter) == 0) return dos_failure(dos_error::invalid_drive);
  directory.clear();
  return {};
}

uint16_t dos_extended_error() { return state().extended_error; }

dos_result dos_failure(uint16_t error, uint16_t extended) {
  state().extended_error = extended != 0 ? extended : error;
  dos_result result;
  result.error = error;
  return result;
}

dos_result dos_critical(uint8_t code, bool on_device) {
  state().extended_error = static_cast<uint16_t>(dos_error::write_protect + code);
  dos_result result;
  result.critical = true;
  result.critical_code = code;
  result.critical_on_device = on_device;
  return result;
}

dos_result result_of_fault(const planned_fault &fault) {
  if (fault.critical_code < 0) return dos_failure(fault.dos_error, fault.extended_error);
  dos_result result =
      dos_critical(static_cast<uint8_t>(fault.critical_code), fault.critical_on_device);
  if (fault.extended_error != 0) state().extended_error = fault.extended_error;
  return result;
}

std::optional<dos_result> planned_failure(dos_service service) {
  std::optional<planned_fault> fault = take_planned_fault(service);
  if (!fault || fault->short_write_bytes >= 0) return std::nullopt;
  return result_of_fault(*fault);
}
