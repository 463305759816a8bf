// Find first and next (4Eh, 4Fh) and the transfer area (1Ah).
//
// Names match the DOS 8.3 way: the pattern's last component and each host name are laid out
// as an 11-byte name and extension padded with blanks, where "*" fills the rest of its field
// with "?" and "?" matches any byte, blank included. So "*" finds only names without an
// extension and "*.*" finds all. Host names without an 8.3 form in code page 437 are not
// seen. Dot files are the hidden ones. The matches of a search are gathered at find first,
// sorted by host name, and the search is known again by a number in the area's reserved bytes.

#include "platform/dos/dos_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/bios/cp437.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_name_chars.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_true_name.h"
#include "platform/dos/host_beneath.h"
#include "platform/dos/host_descriptors.h"
#include "platform/dos/planned_faults.h"

namespace {

using fcb_name = std::array<char, 11>;

struct found_file {
  std::string name;
  uint8_t attribute;
  uint16_t time;
  uint16_t date;
  uint32_t size;
};

struct search {
  std::vector<found_file> matches;
  size_t next = 0;
};

struct search_state {
  std::vector<search> searches;
  dos_transfer_area default_area{};
  dos_transfer_area *area = nullptr;
};

search_state &state() {
  static search_state the_state;
  return the_state;
}

dos_transfer_area &current_area() {
  return state().area != nullptr ? *state().area : state().default_area;
}

// Each field takes bytes until its end; "*" fills what is left of it with "?".
fcb_name fcb_of(std::string_view name) {
  fcb_name fcb;
  fcb.fill(' ');
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  auto lay_out = [&fcb](std::string_view field, size_t start, size_t width) {
    for (size_t i = 0; i < field.size() && i < width; ++i) {
      if (field[i] == '*') {
        std::fill(fcb.begin() + static_cast<long>(start + i),
                  fcb.begin() + static_cast<long>(start + width), '?');
        return;
      }
      fcb[start + i] = upper_ascii(field[i]);
    }
  };
  lay_out(base, 0, 8);
  lay_out(extension, 8, 3);
  return fcb;
}

bool fcb_matches(const fcb_name &pattern, const fcb_name &name) {
  for (size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

// The upper-case 8.3 name that DOS would show for a host name, if it has one.
std::optional<std::string> dos_name_of(const std::string &host) {
  std::optional<std::string> name = utf8_text_to_cp437(host);
  if (!name || name->empty() || (*name)[0] == '.') return std::nullopt;
  size_t dot = name->find('.');
  size_t base_length = std::min(dot, name->size());
  size_t extension_length = dot == std::string::npos ? 0 : name->size() - dot - 1;
  if (base_length > 8 || extension_length > 3) return std::nullopt;
  if (dot != std::string::npos && name->find('.', dot + 1) != std::string::npos)
    return std::nullopt;
  for (char &c : *name) {
    if (c != '.' && !is_dos_name_byte(c)) return std::nullopt;
    c = upper_ascii(c);
  }
  if (dot != std::string::npos && extension_length == 0) name->pop_back();
  return name;
}

uint16_t dos_time_of(time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

uint16_t dos_date_of(time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  int year = std::clamp(local.tm_year + 1900 - 1980, 0, 127);
  return static_cast<uint16_t>((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

uint8_t attribute_of(const std::string &host, const struct stat &info) {
  uint8_t attribute = S_ISDIR(info.st_mode) ? attribute_directory : attribute_archive;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attribute |= attribute_read_only;
  if (host[0] == '.') attribute |= attribute_hidden;
  return attribute;
}

std::vector<std::string> sorted_entries(int folder) {
  std::vector<std::string> entries =
      host_folder_entries(folder).value_or(std::vector<std::string>{});
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The DOS name of a host entry when the pattern takes it. Only the names are compared, so
// that a search asks the host about its matches alone, not about every file of the folder.
std::optional<std::string> matching_name(const std::string &host, const fcb_name &pattern) {
  std::optional<std::string> name = dos_name_of(host[0] == '.' ? host.substr(1) : host);
  if (!name || !fcb_matches(pattern, fcb_of(*name))) return std::nullopt;
  return name;
}

// What the entry is, a link followed the way names are resolved; nothing for a link that
// leads out of the drives or nowhere.
std::optional<struct stat> status_of_entry(const host_place &folder_place, int folder,
                                           const std::string &host) {
  struct stat info;
  if (fstatat(folder, host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (!S_ISLNK(info.st_mode)) return info;
  const host_place target = host_place_of_entry(folder_place, host);
  if (target.error != 0 || !target.exists) return std::nullopt;
  const held_descriptor file(open_in_place(target, O_PATH));
  if (!file.open() || fstat(file.descriptor, &info) != 0) return std::nullopt;
  return info;
}

std::optional<found_file> match_of(const std::string &host, const std::string &name,
                                   const struct stat &info, uint16_t attributes) {
  uint8_t attribute = attribute_of(host, info);
  uint8_t extra = attribute & (attribute_hidden | attribute_directory);
  if ((extra & ~attributes) != 0) return std::nullopt;
  auto size = static_cast<uint32_t>(std::min<off_t>(info.st_size, UINT32_MAX));
  return found_file{name, attribute, dos_time_of(info.st_mtime), dos_date_of(info.st_mtime), size};
}

void fill_area(dos_transfer_area &area, uint32_t search_number, const found_file &found) {
  std::memset(&area, 0, sizeof area);
  area.reserved[0] = 'K';
  std::memcpy(&area.reserved[1], &search_number, sizeof search_number);
  area.attribute = found.attribute;
  area.time = found.time;
  area.date = found.date;
  area.size = found.size;
  std::memcpy(area.name, found.name.data(), std::min(found.name.size(), sizeof area.name - 1));
}

dos_result next_match(uint32_t search_number) {
  if (search_number >= state().searches.size()) return dos_failure(dos_error::no_more_files);
  search &running = state().searches[search_number];
  if (running.next >= running.matches.size()) return dos_failure(dos_error::no_more_files);
  fill_area(current_area(), search_number, running.matches[running.next++]);
  return {};
}

} // namespace

void dos_set_transfer_area(dos_transfer_area *area) { state().area = area; }

void reset_searches() {
  state().searches.clear();
  state().area = nullptr;
}

// Host names that differ only in the case of A-Z are one DOS name: it is listed once, for the
// first of them in byte order that the attributes take (the exact name, when there is one, as
// upper case sorts first).
dos_result dos_find_first(std::string_view pattern, uint16_t attributes) {
  if (auto planned = planned_failure(dos_service::find_first)) return *planned;
  const dos_full_name full = dos_true_name(pattern);
  if (full.error != dos_error::none) return dos_failure(full.error);
  const std::string_view name = std::string_view(full.name).substr(0, full.name.find('\0'));
  const size_t split = name.find_last_of("\\/:");
  const std::string_view folder_name = name.substr(0, split + 1);
  const host_place folder_place = host_place_of(folder_name);
  if (folder_place.error != 0) return dos_failure(folder_place.error);
  const held_descriptor folder(open_in_place(folder_place, O_PATH | O_DIRECTORY));
  if (!folder_place.exists || !folder.open()) return dos_failure(dos_error::path_not_found);
  search found;
  const fcb_name wanted = fcb_of(name.substr(folder_name.size()));
  std::set<std::string> listed;
  for (const std::string &host : sorted_entries(folder.descriptor)) {
    const std::optional<std::string> dos_name = matching_name(host, wanted);
    if (!dos_name) continue;
    const std::optional<struct stat> info = status_of_entry(folder_place, folder.descriptor, host);
    if (!info) continue;
    std::optional<found_file> match = match_of(host, *dos_name, *info, attributes);
    if (match && listed.insert(*dos_name).second) found.matches.push_back(*match);
  }
  if (found.matches.empty()) return dos_failure(dos_error::no_more_files);
  state().searches.push_back(found);
  return next_match(static_cast<uint32_t>(state().searches.size() - 1));
}

dos_result dos_find_next() {
  if (auto planned = planned_failure(dos_service::find_next)) return *planned;
  const dos_transfer_area &area = current_area();
  if (area.reserved[0] != 'K') return dos_failure(dos_error::no_more_files);
  uint32_t search_number = 0;
  std::memcpy(&search_number, &area.reserved[1], sizeof search_number);
  return next_match(search_number);
}

std::string dos_name_in_folder(std::string folder, std::string_view file_name) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != ':') folder.push_back('\\');
  return folder.append(file_name);
}

std::optional<std::string> dos_listed_name(std::string_view name) {
  static dos_transfer_area area{}; // DOS keeps the area's address for later searches
  dos_set_transfer_area(&area);
  if (!dos_find_first(name, 0).ok()) return std::nullopt;
  const size_t folder_end = name.find_last_of("\\:");
  const std::string_view folder =
      folder_end == std::string_view::npos ? std::string_view() : name.substr(0, folder_end + 1);
  return std::string(folder) + area.name;
}
