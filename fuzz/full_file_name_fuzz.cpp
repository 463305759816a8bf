// Any bytes as a typed file name: the rules fail only with "Bad file name" or "Device
// unavailable"; a full name has at most 128 characters, a drive, no "." or ".." component
// left, reads the same when given to the rules again, and never lies on the host outside the
// folder of its drive.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_names.h"
#include "services/base/error_codes.h"
#include "services/base/program_stop.h"
#include "services/files/full_file_name.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The component after the last separator.
std::string_view last_component(std::string_view name) {
  const size_t separator = name.find_last_of("\\/");
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

bool has_dot_component(std::string_view name) {
  size_t start = 0;
  for (size_t at = 0; at <= name.size(); ++at) {
    if (at < name.size() && !is_separator(name[at])) continue;
    const std::string_view component = name.substr(start, at - start);
    if (component == "." || component == "..") return true;
    start = at + 1;
  }
  return false;
}

// Lexically inside: the folder itself or below it, with no ".." component on the way.
bool lies_in_folder(const std::string &path, const std::string &folder) {
  if (path != folder && !path.starts_with(folder + "/")) return false;
  const std::string rest = path.substr(folder.size()) + "/";
  return rest.find("/../") == std::string::npos;
}

struct rule_outcome {
  full_name_result result;
  int failure = -1;
};

rule_outcome apply_rules(std::string_view text) {
  try {
    return {full_file_name(text), -1};
  } catch (const program_stop &stop) {
    fuzz_check(stop.why == program_stop::kind::failure, "the rules stopped other than by fail");
    return {{}, stop.code};
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_drive_c(argc, argv);
  // Something for the names to meet on the host, in both cases, and a name of two files.
  fuzz_write_file("game.sap", "");
  std::string sub = fuzz_host_path("SUB");
  std::filesystem::create_directory(sub);
  fuzz_write_file("SUB/game.fd", "");
  fuzz_write_file("Game.sap", "");
  // Links for the walk to follow, or to refuse.
  std::filesystem::create_directory_symlink("SUB", fuzz_host_path("IN"));
  std::filesystem::create_directory_symlink("/", fuzz_host_path("OUT"));
  std::filesystem::create_symlink("../game.sap", fuzz_host_path("SUB/UP.SAP"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const rule_outcome first = apply_rules(text);
  if (first.failure >= 0) {
    fuzz_check(first.failure == error::bad_file_name || first.failure == error::device_unavailable,
               "the rules failed with a code other than Bad file name or Device unavailable");
    return 0;
  }
  const std::string &name = first.result.name;
  fuzz_check(name.size() <= 128, "a full name of more than 128 characters");
  // Any byte may stand as the drive of an absolute name; only its lower-case letters change.
  fuzz_check(name.size() >= 3 && !(name[0] >= 'a' && name[0] <= 'z') && name[1] == ':' &&
                 is_separator(name[2]),
             "a full name without its drive and root");
  // A zero byte ends a typed name; only a zero typed as the drive itself stays.
  fuzz_check(name.find('\0', 1) == std::string::npos, "a zero byte inside a full name");
  fuzz_check(!has_dot_component(std::string_view(name).substr(2)),
             "a \".\" or \"..\" component left in a full name");
  const std::string_view last = last_component(name);
  if (last.find_first_of("*?") != std::string_view::npos)
    fuzz_check(first.result.wildcard, "a wildcard in the last component without the mark");

  const rule_outcome again = apply_rules(name);
  fuzz_check(again.failure < 0 && again.result.name == name,
             "a full name that the rules do not read the same way again");

  const host_place host = host_place_of(name);
  if (host.error != 0) {
    fuzz_check(host.path.empty(), "a host path beside a DOS error");
    return 0;
  }
  fuzz_check(host.full_name == name, "the platform resolved a full name to another");
  fuzz_check(host.root == drive_descriptor(host.drive), "a host path beneath no drive folder");
  const std::string folder = host_folder_of_drive(host.drive);
  fuzz_check(!folder.empty(), "a host path on a drive that does not exist");
  const std::string path = host.path == "." ? folder : folder + "/" + host.path;
  fuzz_check(lies_in_folder(path, folder), "a host path outside its drive's folder");
  return 0;
}
