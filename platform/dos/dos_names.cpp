// DOS names on the host. The typed name is made a full name first (60h, by the text alone);
// then each component is looked for in the folder reached so far, through descriptors opened
// beneath the drive's folder: the host name that is exactly the component, else the one host
// name equal to it but for the case of A-Z. Two such names and none exact are one DOS name
// for two files: the name is refused with 5 rather than guessed. A missing last component
// becomes its lower-case name, so that created files are lower case (GAME.FD -> game.fd).
// Bytes 80h-FFh are code page 437 and stand for their UTF-8 characters in host names.
//
// A link met on the way is followed here, by its text: its target, made absolute and with "."
// and ".." applied, must lie in the folder of drive C: or of drive Z: (which it then reaches
// read only, so that sapfs.exe can be linked into a working folder); the walk goes on there
// with the target's components as exact host names. The path that comes out holds no link,
// and the kernel confines every call made with it (open_beneath), so a link swapped in after
// the walk cannot lead out either.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dos/dos_names.h"

#include "platform/bios/cp437.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_host_errors.h"
#include "platform/dos/dos_true_name.h"
#include "platform/dos/host_beneath.h"
#include "platform/dos/host_descriptors.h"

namespace {

// As the kernel's own limit on links in one path resolution.
constexpr int most_links_followed = 40;

struct walk_component {
  std::string name;
  bool dos = true; // matched by the DOS rules; else an exact host name out of a link's target
};

struct walk_state {
  char drive = 'C';
  std::vector<std::string> folders; // host names beneath the drive's folder, no link among them
  bool read_only = false;
  int links_followed = 0;
  std::vector<walk_component> pending; // the next component last
  bool folder_only = false;            // the last component too must be an existing folder
};

std::string path_of(const std::vector<std::string> &folders) {
  if (folders.empty()) return ".";
  std::string path = folders.front();
  for (size_t i = 1; i < folders.size(); ++i)
    path += "/" + folders[i];
  return path;
}

std::vector<std::string> split(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// An absolute host path as components, "." and ".." applied to the text ("/.." is "/").
std::vector<std::string> normal_components(std::string_view path) {
  std::vector<std::string> components;
  for (std::string &part : split(path, "/")) {
    if (part == ".") continue;
    if (part == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(std::move(part));
  }
  return components;
}

host_place refused(uint16_t error) {
  host_place place;
  place.error = error;
  return place;
}

enum class lookup { found, missing, ambiguous, failed };

struct entry_lookup {
  lookup outcome = lookup::missing;
  std::string host;
  int error = 0;
  std::optional<struct stat> info; // the entry itself, not what a link names, when known
};

entry_lookup failed_lookup(int error) { return {lookup::failed, "", error, std::nullopt}; }

entry_lookup find_exact_entry(int folder, const std::string &name) {
  struct stat info;
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    return {lookup::found, name, 0, info};
  if (errno != ENOENT) return failed_lookup(errno);
  return {lookup::missing, name, 0, std::nullopt};
}

// The host names of a folder equal to `name` but for the case of A-Z.
entry_lookup entry_ignoring_case(int folder, const std::string &name) {
  const std::optional<std::vector<std::string>> entries = host_folder_entries(folder);
  if (!entries) return failed_lookup(errno);
  entry_lookup found;
  for (const std::string &candidate : *entries) {
    if (!equal_ignoring_ascii_case(candidate, name)) continue;
    found.outcome = found.outcome == lookup::missing ? lookup::found : lookup::ambiguous;
    found.host = candidate;
  }
  return found;
}

// A DOS component's host name in a folder: the exact name first, else the one that differs in
// case alone.
entry_lookup find_dos_entry(int folder, const std::string &name) {
  entry_lookup exact = find_exact_entry(folder, name);
  if (exact.outcome != lookup::missing) return exact;
  return entry_ignoring_case(folder, name);
}

std::optional<std::string> link_text(int folder, const std::string &name) {
  char target[PATH_MAX];
  const ssize_t length = readlinkat(folder, name.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return std::nullopt;
  return std::string(target, static_cast<size_t>(length));
}

// Whether ".." in a link's target means what its text says: the host steps back from what the
// component before it leads to, which is the text's own folder only when that component is a
// folder and no link. A ".." after a link, or after a name that is no folder, is where text and
// host part ways.
bool dot_dots_mean_their_text(const std::string &absolute) {
  std::string written;
  for (const std::string &part : split(absolute, "/")) {
    if (part == ".." && !written.empty()) {
      struct stat info;
      if (lstat(written.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    }
    written += "/" + part;
  }
  return true;
}

// Go on at a link's target, which must lie in a drive's folder; false when it lies elsewhere,
// or when its ".." would take the host elsewhere than its text. Where C: and Z: nest, the
// folder nearer the target holds it.
bool follow_link(walk_state &state, const std::string &target) {
  const std::string absolute = target.starts_with('/') ? target
                                                       : host_folder_of_drive(state.drive) + "/" +
                                                             path_of(state.folders) + "/" + target;
  if (host_folder_of_drive(state.drive).empty() && !target.starts_with('/')) return false;
  if (!dot_dots_mean_their_text(absolute)) return false;
  const std::vector<std::string> components = normal_components(absolute);
  std::optional<char> holder;
  size_t holder_depth = 0;
  for (const char drive : {'C', 'Z'}) {
    const std::string folder = host_folder_of_drive(drive);
    if (folder.empty()) continue;
    const std::vector<std::string> prefix = normal_components(folder);
    if (prefix.size() > components.size() || (holder && prefix.size() <= holder_depth)) continue;
    if (!std::equal(prefix.begin(), prefix.end(), components.begin())) continue;
    holder = drive;
    holder_depth = prefix.size();
  }
  if (!holder) return false;
  state.drive = *holder;
  state.read_only = state.read_only || *holder == 'Z';
  state.folders.clear();
  for (size_t i = components.size(); i > holder_depth; --i)
    state.pending.push_back({components[i - 1], false});
  return true;
}

using shared_folder = std::shared_ptr<const held_descriptor>;

shared_folder hold(int descriptor) {
  if (descriptor < 0) return nullptr;
  return std::make_shared<const held_descriptor>(descriptor);
}

host_place place_at(const walk_state &state, bool exists, shared_folder folder, std::string leaf) {
  host_place place;
  place.drive = state.drive;
  place.root = drive_descriptor(state.drive);
  place.path = path_of(state.folders);
  place.exists = exists;
  place.read_only_drive = state.read_only;
  place.folder = std::move(folder);
  place.leaf = std::move(leaf);
  return place;
}

void take_entry(host_place &place, const std::optional<host_place> &entry) {
  const host_place &named = entry ? *entry : place;
  place.entry_root = named.root;
  place.entry_path = named.path;
  place.entry_folder = named.folder;
  place.entry_leaf = named.leaf;
}

// Each folder is opened in the one before it, by the name just found there and with no link
// followed, and held: the walk never goes back to a path, which a rename meanwhile could make
// another folder. Only a link's target starts again from a drive's folder.
host_place walk(walk_state state) {
  std::optional<host_place> entry; // the last component as named
  shared_folder current;
  while (!state.pending.empty()) {
    const walk_component next = std::move(state.pending.back());
    state.pending.pop_back();
    const bool last = state.pending.empty();
    const bool may_be_missing = last && !state.folder_only;
    if (!current) {
      current = hold(open_beneath(drive_descriptor(state.drive), path_of(state.folders),
                                  O_PATH | O_DIRECTORY));
      if (!current) return refused(dos_error_of_errno(errno, host_step::walk));
    }
    const held_descriptor &folder = *current;

    const std::string name = next.dos ? cp437_to_utf8_text(next.name) : next.name;
    const entry_lookup found = next.dos ? find_dos_entry(folder.descriptor, name)
                                        : find_exact_entry(folder.descriptor, name);
    if (found.outcome == lookup::failed)
      return refused(dos_error_of_errno(found.error, host_step::walk));
    if (found.outcome == lookup::ambiguous) return refused(dos_error::access_denied);
    if (found.outcome == lookup::missing) {
      if (!may_be_missing) return refused(dos_error::path_not_found);
      const std::string made = next.dos ? lower_ascii(name) : name;
      state.folders.push_back(made);
      host_place place = place_at(state, false, current, made);
      take_entry(place, entry);
      return place;
    }

    state.folders.push_back(found.host);
    if (last && !entry) entry = place_at(state, true, current, found.host);
    state.folders.pop_back();
    struct stat info;
    if (found.info) {
      info = *found.info;
    } else if (fstatat(folder.descriptor, found.host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return refused(dos_error_of_errno(errno, host_step::walk));
    }
    if (S_ISLNK(info.st_mode)) {
      if (++state.links_followed > most_links_followed) return refused(dos_error::path_not_found);
      const std::optional<std::string> target = link_text(folder.descriptor, found.host);
      if (!target || !follow_link(state, *target)) return refused(dos_error::access_denied);
      current = nullptr; // the target's components start from its drive's folder
      continue;
    }
    if (!may_be_missing && !S_ISDIR(info.st_mode)) return refused(dos_error::path_not_found);
    state.folders.push_back(found.host);
    if (last) {
      host_place place = place_at(state, true, current, found.host);
      take_entry(place, entry);
      return place;
    }
    const shared_folder inner = hold(openat(folder.descriptor, found.host.c_str(),
                                            O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner) {
      // Replaced since it was looked at: a link now, or no folder.
      if (errno == ELOOP || errno == ENOTDIR) return refused(dos_error::path_not_found);
      return refused(dos_error_of_errno(errno, host_step::walk));
    }
    current = inner;
  }
  // No component: the drive's folder itself (or the folder a link led to).
  shared_folder itself = hold(
      open_beneath(drive_descriptor(state.drive), path_of(state.folders), O_PATH | O_DIRECTORY));
  if (!itself) return refused(dos_error_of_errno(errno, host_step::walk));
  host_place place = place_at(state, true, itself, ".");
  take_entry(place, entry);
  return place;
}

} // namespace

int open_in_place(const host_place &place, int flags, unsigned mode) {
  if (!place.folder || !place.folder->open()) {
    errno = ENOENT;
    return -1;
  }
  const int descriptor =
      openat(place.folder->descriptor, place.leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (descriptor < 0 || (flags & O_PATH) == 0) return descriptor;
  // O_PATH with O_NOFOLLOW opens a link itself: no file of the place.
  struct stat info;
  if (fstat(descriptor, &info) == 0 && S_ISLNK(info.st_mode)) {
    close(descriptor);
    errno = ELOOP;
    return -1;
  }
  return descriptor;
}

host_place host_place_of(std::string_view dos_name) {
  const dos_full_name full = dos_true_name(dos_name);
  if (full.error != dos_error::none) return refused(full.error);
  // DOS reads a name up to its zero byte: a zero drive leaves it empty, on the current drive.
  const std::string_view name = std::string_view(full.name).substr(0, full.name.find('\0'));
  const char letter = name.size() >= 2 && name[1] == ':' ? name[0] : 'C';
  if (drive_descriptor(letter) < 0) return refused(dos_error::invalid_drive);

  walk_state state;
  state.drive = letter;
  state.read_only = state.drive == 'Z';
  std::vector<std::string> components = split(name.substr(name.size() >= 2 ? 2 : 0), "\\/");
  // A device is in every folder that exists, whatever files the folder holds.
  const device_kind device = device_of_name(name);
  if (device != device_kind::none && !components.empty()) components.pop_back();
  state.folder_only = device != device_kind::none;
  for (size_t i = components.size(); i > 0; --i)
    state.pending.push_back({components[i - 1], true});
  host_place place = walk(std::move(state));
  place.full_name = full.name;
  place.device = device;
  return place;
}

host_place host_place_of_entry(const host_place &folder, const std::string &host_entry) {
  walk_state state;
  state.drive = folder.drive;
  state.read_only = folder.read_only_drive;
  if (folder.path != ".") state.folders = split(folder.path, "/");
  state.pending.push_back({host_entry, false});
  host_place place = walk(std::move(state));
  place.full_name = folder.full_name;
  return place;
}
