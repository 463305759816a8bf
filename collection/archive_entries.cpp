// From the command line's arguments to the batch's archives.

#include "collection/archive_entries.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <tuple>

#include "collection/archive_limits.h"
#include "collection/image_names.h"
#include "collection/plain_errors.h"
#include "collection/report_lines.h"
#include "platform/host/host_paths.h"

namespace {

constexpr size_t longest_file_name = 255;

// Only the extension: hidden, and no archive's usual name; told, not converted.
bool is_bare_extension(const std::string &name) {
  return name.size() == 4 && name[0] == '.' && (name[1] | 0x20) == 's' && (name[2] | 0x20) == 'a' &&
         (name[3] | 0x20) == 'p';
}

void decide(archive_entry &entry, archive_status status, std::string detail) {
  entry.decided = true;
  entry.status = status;
  entry.detail = std::move(detail);
}

// Why a path that the user named cannot be an archive, "" when it is a readable file.
std::string refusal_of(const path_facts &facts) {
  switch (facts.kind) {
  case path_kind::file:
    return facts.size_bytes > largest_archive_bytes ? too_large_detail(facts.size_bytes) : "";
  case path_kind::missing:
    return "no such file";
  case path_kind::folder:
    return "a folder, not a SAP archive";
  case path_kind::other:
    return "not a regular file, not a SAP archive";
  case path_kind::unreadable:
    return std::string("cannot be read: ") + std::strerror(facts.error);
  }
  return "";
}

archive_entry entry_of(const std::string &path, const std::string &shown_path,
                       const std::string &output_folder) {
  archive_entry entry;
  entry.path = path;
  entry.shown = shown_name(shown_path);
  entry.image_name = image_name_of(name_in_path(path));
  const std::string folder =
      output_folder.empty() ? std::string(folder_of_path(path)) : output_folder;
  entry.output_folder = folder.empty() ? "." : folder;
  entry.image_shown = shown_name(path_in_folder(
      output_folder.empty() ? std::string(folder_of_path(shown_path)) : output_folder,
      entry.image_name));
  entry.facts = look_at_path(path);
  std::string refused = refusal_of(entry.facts);
  // The dialogue's habit: the name typed without its extension.
  if (entry.facts.kind == path_kind::missing)
    for (const char *extension : {".sap", ".SAP"})
      if (look_at_path(path + extension).kind == path_kind::file) {
        refused += " (did you mean " + shown_name(shown_path + extension) + "?)";
        break;
      }
  // A host file name holds at most 255 bytes: a longer image name is no permission problem.
  if (refused.empty() && entry.image_name.size() > longest_file_name)
    refused = "its image's name would be " + std::to_string(entry.image_name.size()) +
              " bytes long, more than the " + std::to_string(longest_file_name) +
              " a file name may have";
  if (!refused.empty()) decide(entry, archive_status::failed, refused + "; no image written");
  return entry;
}

void add_folder_entries(const std::string &folder, const std::string &output_folder,
                        std::vector<archive_entry> &entries) {
  int error = 0;
  const auto names = list_folder(folder, error);
  if (!names) {
    archive_entry entry;
    entry.shown = shown_name(folder);
    decide(entry, archive_status::failed, "cannot list the folder: " + plain_error(error));
    entries.push_back(entry);
    return;
  }
  std::vector<std::string> archives, bare;
  for (const std::string &name : *names) {
    if (has_sap_extension(name)) archives.push_back(name);
    if (is_bare_extension(name)) bare.push_back(name);
  }
  std::sort(archives.begin(), archives.end());
  std::sort(bare.begin(), bare.end());
  for (const std::string &name : bare) {
    archive_entry entry;
    entry.shown = shown_name(path_in_folder(folder, name));
    decide(entry, archive_status::skipped,
           "a hidden file with no name before .sap, not taken from the folder (name it to "
           "convert it)");
    entries.push_back(entry);
  }
  if (archives.empty() && bare.empty()) {
    archive_entry entry;
    entry.shown = shown_name(folder);
    decide(entry, archive_status::failed, "no SAP archive (.sap) in this folder");
    entries.push_back(entry);
  }
  for (const std::string &name : archives) {
    const std::string path = path_in_folder(folder, name);
    entries.push_back(entry_of(path, path, output_folder));
  }
}

// Two archives that would make one image both fail, and so does an archive whose image would
// be an archive of the batch: neither replaces the other.
void refuse_shared_images(std::vector<archive_entry> &entries) {
  using place = std::tuple<dev_t, ino_t, std::string>;
  std::map<place, std::vector<size_t>> by_image;
  std::map<std::pair<dev_t, ino_t>, size_t> archives;
  // An archive whose image would be the archive itself ("g.fd" named as an archive).
  for (archive_entry &entry : entries) {
    if (entry.decided) continue;
    const path_facts image = look_at_path(path_in_folder(entry.output_folder, entry.image_name));
    if (image.kind == path_kind::file && image.device == entry.facts.device &&
        image.inode == entry.facts.inode) {
      // Still an archive of the batch: another archive's image must not replace it either.
      archives.emplace(std::pair{entry.facts.device, entry.facts.inode}, 0);
      decide(entry, archive_status::failed,
             "its image " + entry.image_shown +
                 " would be the file itself: no SAP archive's name; no image written");
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].decided) continue;
    archives.emplace(std::pair{entries[i].facts.device, entries[i].facts.inode}, i);
    const path_facts folder = look_at_path(entries[i].output_folder);
    if (folder.kind != path_kind::folder) continue; // its job says why
    by_image[{folder.device, folder.inode, entries[i].image_name}].push_back(i);
  }
  for (const auto &shared : by_image) {
    const std::vector<size_t> &users = shared.second;
    if (users.size() < 2) continue;
    const auto same_archive = [&](size_t i) {
      return entries[i].facts.device == entries[users.front()].facts.device &&
             entries[i].facts.inode == entries[users.front()].facts.inode;
    };
    // One archive named twice (a folder and a file of it, a path and a link): converted once.
    if (std::all_of(users.begin(), users.end(), same_archive)) {
      for (size_t i = 1; i < users.size(); ++i)
        decide(entries[users[i]], archive_status::skipped,
               "the same archive as " + entries[users.front()].shown + ", named before");
      continue;
    }
    for (const size_t user : users) {
      const size_t other = user == users.front() ? users[1] : users.front();
      decide(entries[user], archive_status::failed,
             "it and " + entries[other].shown + " would make the same image " +
                 entries[user].image_shown + "; no image written");
    }
  }
  for (archive_entry &entry : entries) {
    if (entry.decided) continue;
    const path_facts image = look_at_path(path_in_folder(entry.output_folder, entry.image_name));
    if (image.kind != path_kind::file) continue;
    if (archives.contains({image.device, image.inode}))
      decide(entry, archive_status::failed,
             "its image " + entry.image_shown + " is an archive of this batch; no image written");
  }
}

} // namespace

std::vector<archive_entry> list_archive_entries(const std::vector<std::string> &arguments,
                                                const std::string &output_folder) {
  std::vector<archive_entry> entries;
  for (const std::string &argument : arguments) {
    if (look_at_path(argument).kind == path_kind::folder) {
      add_folder_entries(argument, output_folder, entries);
    } else {
      entries.push_back(entry_of(argument, argument, output_folder));
    }
  }
  refuse_shared_images(entries);
  return entries;
}
