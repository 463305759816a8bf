// From the command line's arguments to the batch's archives.

#include "collection/archive_entries.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <set>
#include <tuple>

#include "collection/archive_limits.h"
#include "collection/face_pairs.h"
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

void decide(archive_entry &entry, archive_status status, std::string reason) {
  entry.decided = true;
  entry.outcome = plain_outcome(status, std::move(reason));
}

// Why a path that the user named cannot be an archive, "" when it is a readable file.
std::string refusal_of(const path_facts &facts) {
  switch (facts.kind) {
  case path_kind::file:
    return facts.size_bytes > largest_archive_bytes ? too_large_detail(facts.size_bytes) : "";
  case path_kind::missing:
    if (facts.broken_link) return "a broken symbolic link to " + shown_name(facts.link_target);
    return "no such file";
  case path_kind::folder:
    return "a folder, not a SAP archive";
  case path_kind::other:
    return "not a regular file, not a SAP archive";
  case path_kind::unreadable:
    return "cannot be read: " + plain_error(facts.error);
  }
  return "";
}

// `image_folder` is the host folder of the image, "" for beside the archive.
archive_entry entry_of(const std::string &path, const std::string &shown_path,
                       const std::string &image_folder, const path_facts &facts) {
  archive_entry entry;
  entry.path = path;
  entry.given = shown_path;
  entry.shown = shown_name(shown_path);
  entry.image_name = image_name_of(name_in_path(path));
  const std::string folder =
      image_folder.empty() ? std::string(folder_of_path(path)) : image_folder;
  entry.output_folder = folder.empty() ? "." : folder;
  entry.image_given =
      path_in_folder(image_folder.empty() ? std::string(folder_of_path(shown_path)) : image_folder,
                     entry.image_name);
  entry.image_shown = shown_name(entry.image_given);
  entry.facts = facts;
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
  if (!refused.empty()) decide(entry, archive_status::failed, refused);
  return entry;
}

using identity = std::pair<dev_t, ino_t>;

// The folders from a folder argument down to the one being walked, so that a link back to one
// of them is not followed round.
struct tree_walk {
  const std::string &output_folder;
  bool recursive;
  std::vector<identity> ancestors;
  archive_listing &listing;
};

bool is_work_folder_name(std::string_view name) { return name.starts_with(".koveltra-"); }

bool on_the_walk(const tree_walk &walk, const path_facts &facts) {
  return std::find(walk.ancestors.begin(), walk.ancestors.end(),
                   identity{facts.device, facts.inode}) != walk.ancestors.end();
}

void add_cannot_list(const std::string &folder, int error, archive_listing &listing) {
  archive_entry entry;
  entry.given = folder;
  entry.shown = shown_name(folder);
  decide(entry, archive_status::failed, "cannot list the folder: " + plain_error(error));
  listing.entries.push_back(entry);
}

// The .sap files of a folder and of its subfolders, in name order; `relative` is the folder's
// path below the folder argument, which the images mirror under -o.
void walk_folder(tree_walk &walk, const std::string &folder, const std::string &relative,
                 bool counting_only) {
  int error = 0;
  auto names = list_folder(folder, error);
  if (!names) {
    if (!counting_only) add_cannot_list(folder, error, walk.listing);
    return;
  }
  std::sort(names->begin(), names->end());
  for (const std::string &name : *names) {
    const std::string path = path_in_folder(folder, name);
    const bool sap = has_sap_extension(name);
    if (!sap && is_work_folder_name(name)) continue;
    if (is_bare_extension(name)) {
      if (counting_only) continue;
      archive_entry entry;
      entry.given = path;
      entry.shown = shown_name(path);
      decide(entry, archive_status::skipped,
             "a hidden file with no name before .sap, not taken from the folder (name it to "
             "convert it)");
      walk.listing.entries.push_back(std::move(entry));
      continue;
    }
    const path_facts facts = look_at_path(path);
    if (facts.kind == path_kind::folder) {
      if (on_the_walk(walk, facts)) continue;
      walk.ancestors.push_back({facts.device, facts.inode});
      walk_folder(walk, path, path_in_folder(relative, name), counting_only || !walk.recursive);
      walk.ancestors.pop_back();
    } else if (sap && counting_only) {
      ++walk.listing.archives_below;
    } else if (sap) {
      const std::string image_folder =
          walk.output_folder.empty()
              ? std::string()
              : (relative.empty() ? walk.output_folder
                                  : path_in_folder(walk.output_folder, relative));
      archive_entry entry = entry_of(path, path, image_folder, facts);
      entry.make_output_folder = !walk.output_folder.empty() && !relative.empty();
      walk.listing.entries.push_back(std::move(entry));
    }
  }
}

// An archive or a folder named twice is one: a later entry for the archive that an earlier one
// already converts to the same image, or a later failure of the same name, is dropped.
void drop_repeats(std::vector<archive_entry> &entries) {
  std::set<std::tuple<dev_t, ino_t, std::string, std::string>> converted;
  std::set<std::string> refused;
  std::vector<archive_entry> kept;
  for (archive_entry &entry : entries) {
    const bool repeated = entry.decided ? !refused.insert(entry.shown).second
                                        : !converted
                                               .insert({entry.facts.device, entry.facts.inode,
                                                        entry.output_folder, entry.image_name})
                                               .second;
    if (!repeated) kept.push_back(std::move(entry));
  }
  entries = std::move(kept);
}

// Two archives that would make one image both fail, and so does an archive whose image would
// be an archive of the batch: neither replaces the other.
// The entries are sorted by index, not copied: a batch of thousands of archives holds them once.
void refuse_shared_images(std::vector<archive_entry> &entries) {
  // An image's folder by its identity, or by its path while it is still to be made.
  struct image_place {
    dev_t device;
    ino_t inode;
    bool to_be_made;
    size_t entry;
  };
  std::vector<image_place> by_image;
  std::vector<std::pair<dev_t, ino_t>> archives;
  // An archive whose image would be the archive itself ("g.fd" named as an archive).
  for (archive_entry &entry : entries) {
    if (entry.decided) continue;
    const path_facts image = look_at_path(path_in_folder(entry.output_folder, entry.image_name));
    if (image.kind == path_kind::file && image.device == entry.facts.device &&
        image.inode == entry.facts.inode) {
      // Still an archive of the batch: another archive's image must not replace it either.
      archives.emplace_back(entry.facts.device, entry.facts.inode);
      decide(entry, archive_status::failed,
             "its image " + entry.image_shown + " would be the file itself: no SAP archive's name");
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].decided) continue;
    archives.emplace_back(entries[i].facts.device, entries[i].facts.inode);
    if (entries[i].joined)
      archives.emplace_back(entries[i].face_1_facts.device, entries[i].face_1_facts.inode);
    const path_facts folder = look_at_path(entries[i].output_folder);
    if (folder.kind == path_kind::folder)
      by_image.push_back({folder.device, folder.inode, false, i});
    else if (folder.kind == path_kind::missing && entries[i].make_output_folder)
      by_image.push_back({0, 0, true, i});
    // else its job says why
  }
  std::sort(archives.begin(), archives.end());
  const std::string made_folder;
  const auto key = [&](const image_place &place) {
    const archive_entry &entry = entries[place.entry];
    const std::string &folder = place.to_be_made ? entry.output_folder : made_folder;
    return std::tie(place.device, place.inode, folder, entry.image_name);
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
                 entries[user].image_shown);
    }
  }
  for (archive_entry &entry : entries) {
    if (entry.decided) continue;
    const path_facts image = look_at_path(path_in_folder(entry.output_folder, entry.image_name));
    if (image.kind != path_kind::file) continue;
    if (std::binary_search(archives.begin(), archives.end(),
                           std::pair<dev_t, ino_t>{image.device, image.inode}))
      decide(entry, archive_status::failed,
             "its image " + entry.image_shown + " is an archive of this batch");
  }
}

} // namespace

archive_listing list_archive_entries(const std::vector<std::string> &arguments,
                                     const std::string &output_folder, bool recursive,
                                     bool join_faces) {
  archive_listing listing;
  std::set<std::string> named;
  for (const std::string &argument : arguments) {
    if (!named.insert(argument).second) continue;
    const path_facts facts = look_at_path(argument);
    if (facts.kind == path_kind::folder) {
      tree_walk walk{output_folder, recursive, {{facts.device, facts.inode}}, listing};
      walk_folder(walk, argument, "", false);
    } else {
      listing.entries.push_back(entry_of(argument, argument, output_folder, facts));
    }
  }
  drop_repeats(listing.entries);
  if (join_faces) join_face_pairs(listing.entries);
  refuse_shared_images(listing.entries);
  return listing;
}
