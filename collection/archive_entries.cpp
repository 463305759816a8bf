// From the command line's arguments to the batch's archives.

#include "collection/archive_entries.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <tuple>

#include "collection/image_names.h"
#include "collection/report_lines.h"
#include "platform/host/host_paths.h"

namespace {

void decide(archive_entry &entry, archive_status status, std::string detail) {
  entry.decided = true;
  entry.status = status;
  entry.detail = std::move(detail);
}

// Why a path that the user named cannot be an archive, "" when it is a readable file.
std::string refusal_of(const path_facts &facts) {
  switch (facts.kind) {
  case path_kind::file:
    return "";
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
    decide(entry, archive_status::failed,
           std::string("cannot list the folder: ") + std::strerror(error));
    entries.push_back(entry);
    return;
  }
  // The names are moved, not copied, and the entries' room taken once: a folder of thousands
  // of archives is held once at a time.
  std::vector<std::string> archives = std::move(*names);
  std::erase_if(archives, [](const std::string &name) { return !has_sap_extension(name); });
  std::sort(archives.begin(), archives.end());
  entries.reserve(entries.size() + archives.size());
  if (archives.empty()) {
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
// The entries are sorted by index, not copied: a batch of thousands of archives holds them once.
void refuse_shared_images(std::vector<archive_entry> &entries) {
  struct image_place {
    dev_t device;
    ino_t inode;
    size_t entry;
  };
  std::vector<image_place> by_image;
  std::vector<std::pair<dev_t, ino_t>> archives;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].decided) continue;
    archives.emplace_back(entries[i].facts.device, entries[i].facts.inode);
    const path_facts folder = look_at_path(entries[i].output_folder);
    if (folder.kind != path_kind::folder) continue; // its job says why
    by_image.push_back({folder.device, folder.inode, i});
  }
  std::sort(archives.begin(), archives.end());
  const auto key = [&](const image_place &place) {
    return std::tie(place.device, place.inode, entries[place.entry].image_name);
  };
  std::stable_sort(
      by_image.begin(), by_image.end(),
      [&](const image_place &one, const image_place &other) { return key(one) < key(other); });
  std::vector<size_t> users;
  for (size_t first = 0; first < by_image.size();) {
    size_t end = first + 1;
    while (end < by_image.size() && key(by_image[end]) == key(by_image[first]))
      ++end;
    users.clear();
    for (size_t i = first; i < end; ++i)
      users.push_back(by_image[i].entry);
    first = end;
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
    if (std::binary_search(archives.begin(), archives.end(),
                           std::pair<dev_t, ino_t>{image.device, image.inode}))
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
