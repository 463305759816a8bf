// From the command line's arguments to the collection run's archives.

#include "collection/archive_entries.h"

#include <algorithm>
#include <cstring>
#include <functional>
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
bool is_bare_extension(std::string_view name) {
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
archive_entry entry_of(const std::string &path, const std::string &image_folder,
                       const path_facts &facts) {
  archive_entry entry = plain_archive_entry(path, image_folder, facts);
  std::string refused = refusal_of(entry.facts);
  // The dialogue's habit: the name typed without its extension.
  if (entry.facts.kind == path_kind::missing)
    for (const char *extension : {".sap", ".SAP"})
      if (look_at_path(path + extension).kind == path_kind::file) {
        refused += " (did you mean " + shown_name(path + extension) + "?)";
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
  add_archive(listing.archives, std::move(entry));
}

// The .sap files of a folder and of its subfolders, in name order; `relative` is the folder's
// path below the folder argument, which the images mirror under -o.
void walk_folder(tree_walk &walk, const std::string &folder, const std::string &relative,
                 bool counting_only) {
  int error = 0;
  const auto listed = list_folder(folder, error);
  if (!listed) {
    if (!counting_only) add_cannot_list(folder, error, walk.listing);
    return;
  }
  std::vector<std::string_view> names;
  for (size_t at = 0; at < listed->size();) {
    const size_t end = listed->find('\0', at);
    names.push_back(std::string_view(*listed).substr(at, end - at));
    at = end + 1;
  }
  std::sort(names.begin(), names.end());
  if (!counting_only) {
    size_t archives = 0, name_bytes = 0;
    for (const std::string_view name : names)
      if (has_sap_extension(name)) {
        ++archives;
        name_bytes += folder.size() + 1 + name.size();
      }
    reserve_archives(walk.listing.archives, archives, name_bytes);
  }
  for (const std::string_view name : names) {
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
      add_archive(walk.listing.archives, std::move(entry));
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
      archive_entry entry = entry_of(path, image_folder, facts);
      entry.make_output_folder = !walk.output_folder.empty() && !relative.empty();
      add_archive(walk.listing.archives, std::move(entry));
    }
  }
}

// An archive or a folder named twice is one: a later entry for the archive that an earlier one
// already converts to the same image, or a later failure of the same name, is dropped.
// Each entry's key is known by its hash, the hashes sorted with the entries' places: entries of
// one key lie together, the first first, and only a collection run's few entries of one hash are
// compared.
std::string repeat_key(const archive_entry &entry) {
  if (entry.decided) return "refused " + entry.shown;
  return std::to_string(entry.facts.device) + ':' + std::to_string(entry.facts.inode) + ':' +
         entry.output_folder + '\0' + entry.image_name;
}

// The places of `places` (sorted by hash, then place) whose key equals an earlier one's of the
// same hash, marked in `gone`; `key_at` gives a place's key.
template <typename place, typename key_of>
void mark_later_of_each_key(const std::vector<place> &places, std::vector<char> &gone,
                            key_of key_at) {
  std::vector<std::pair<std::string, size_t>> keys;
  for (size_t first = 0; first < places.size();) {
    size_t end = first + 1;
    while (end < places.size() && places[end].hash == places[first].hash)
      ++end;
    if (end - first > 1) {
      keys.clear();
      for (size_t i = first; i < end; ++i) {
        std::string key = key_at(places[i].entry);
        const bool seen = std::any_of(keys.begin(), keys.end(),
                                      [&](const auto &earlier) { return earlier.first == key; });
        if (seen)
          gone[places[i].entry] = 1;
        else
          keys.emplace_back(std::move(key), places[i].entry);
      }
    }
    first = end;
  }
}

struct hashed_place {
  size_t hash;
  size_t entry;
  auto operator<=>(const hashed_place &) const = default;
};

void drop_repeats(archive_list &list) {
  std::vector<hashed_place> places(list.items.size());
  for (size_t i = 0; i < places.size(); ++i)
    places[i] = {std::hash<std::string>{}(repeat_key(archive_at(list, i))), i};
  std::sort(places.begin(), places.end());
  std::vector<char> gone(places.size(), 0);
  mark_later_of_each_key(places, gone, [&](size_t i) { return repeat_key(archive_at(list, i)); });
  keep_archives(list, gone);
}

void decide_at(archive_list &list, size_t index, archive_status status, std::string reason) {
  archive_entry entry = archive_at(list, index);
  decide(entry, status, std::move(reason));
  put_archive(list, index, std::move(entry));
}

// Two archives that would make one image both fail, and so does an archive whose image would
// be an archive of the collection run: neither replaces the other.
// The images are grouped by their keys' hashes, not by copies of the entries: a collection run of
// thousands of archives holds them once, small.
void refuse_shared_images(archive_list &list) {
  const size_t count = list.items.size();
  std::vector<std::pair<dev_t, ino_t>> archives;
  // An archive whose image would be the archive itself ("g.fd" named as an archive).
  for (size_t i = 0; i < count; ++i) {
    if (archive_decided(list, i)) continue;
    const archive_entry entry = archive_at(list, i);
    const path_facts image = look_at_path(path_in_folder(entry.output_folder, entry.image_name));
    if (image.kind == path_kind::file && image.device == entry.facts.device &&
        image.inode == entry.facts.inode) {
      // Still an archive of the collection run: another archive's image must not replace it either.
      archives.emplace_back(entry.facts.device, entry.facts.inode);
      decide_at(list, i, archive_status::failed,
                "its image " + entry.image_shown +
                    " would be the file itself: no SAP archive's name");
    }
  }
  // An image's folder by its identity, or by its path while it is still to be made.
  const auto image_key = [&](size_t i, bool to_be_made, dev_t device, ino_t inode) {
    const archive_entry entry = archive_at(list, i);
    return std::to_string(device) + ':' + std::to_string(inode) + ':' +
           (to_be_made ? entry.output_folder : std::string()) + '\0' + entry.image_name;
  };
  struct image_place {
    size_t hash;
    size_t entry;
    dev_t device;
    ino_t inode;
    bool to_be_made;
  };
  std::vector<image_place> by_image;
  for (size_t i = 0; i < count; ++i) {
    if (archive_decided(list, i)) continue;
    const archive_entry entry = archive_at(list, i);
    archives.emplace_back(entry.facts.device, entry.facts.inode);
    if (entry.joined) archives.emplace_back(entry.face_1_facts.device, entry.face_1_facts.inode);
    const path_facts folder = look_at_path(entry.output_folder);
    if (folder.kind == path_kind::folder)
      by_image.push_back({0, i, folder.device, folder.inode, false});
    else if (folder.kind == path_kind::missing && entry.make_output_folder)
      by_image.push_back({0, i, 0, 0, true});
    // else its job says why
  }
  for (image_place &place : by_image)
    place.hash = std::hash<std::string>{}(
        image_key(place.entry, place.to_be_made, place.device, place.inode));
  std::sort(by_image.begin(), by_image.end(), [](const image_place &one, const image_place &other) {
    return std::tie(one.hash, one.entry) < std::tie(other.hash, other.entry);
  });
  std::sort(archives.begin(), archives.end());
  // The users of each image, in the collection run's order.
  std::vector<std::pair<std::string, std::vector<size_t>>> images;
  for (size_t first = 0; first < by_image.size();) {
    size_t end = first + 1;
    while (end < by_image.size() && by_image[end].hash == by_image[first].hash)
      ++end;
    images.clear();
    for (size_t i = first; end - first > 1 && i < end; ++i) {
      const image_place &place = by_image[i];
      std::string key = image_key(place.entry, place.to_be_made, place.device, place.inode);
      const auto same = std::find_if(images.begin(), images.end(),
                                     [&](const auto &image) { return image.first == key; });
      if (same != images.end())
        same->second.push_back(place.entry);
      else
        images.push_back({std::move(key), {place.entry}});
    }
    first = end;
    for (const auto &[key, users] : images) {
      if (users.size() < 2) continue;
      const archive_entry front = archive_at(list, users.front());
      const auto same_archive = [&](size_t i) {
        const archive_list::item &item = list.items[i];
        if (item.whole < 0)
          return item.device == front.facts.device && item.inode == front.facts.inode;
        const path_facts &facts = list.wholes[static_cast<size_t>(item.whole)].facts;
        return facts.device == front.facts.device && facts.inode == front.facts.inode;
      };
      // One archive named twice (a folder and a file of it, a path and a link): converted once.
      if (std::all_of(users.begin(), users.end(), same_archive)) {
        for (size_t i = 1; i < users.size(); ++i)
          decide_at(list, users[i], archive_status::skipped,
                    "the same archive as " + front.shown + ", named before");
        continue;
      }
      for (const size_t user : users) {
        const size_t other = user == users.front() ? users[1] : users.front();
        decide_at(list, user, archive_status::failed,
                  "it and " + archive_at(list, other).shown + " would make the same image " +
                      archive_at(list, user).image_shown);
      }
    }
  }
  for (size_t i = 0; i < count; ++i) {
    if (archive_decided(list, i)) continue;
    const archive_entry entry = archive_at(list, i);
    const path_facts image = look_at_path(path_in_folder(entry.output_folder, entry.image_name));
    if (image.kind != path_kind::file) continue;
    if (std::binary_search(archives.begin(), archives.end(),
                           std::pair<dev_t, ino_t>{image.device, image.inode}))
      decide_at(list, i, archive_status::failed,
                "its image " + entry.image_shown + " is an archive of this batch");
  }
}

// The faces of one disk joined: over the entries whole, as a joined pair is not held small.
void join_listed_faces(archive_list &list) {
  std::vector<archive_entry> entries;
  entries.reserve(list.items.size());
  for (size_t i = 0; i < list.items.size(); ++i)
    entries.push_back(archive_at(list, i));
  join_face_pairs(entries);
  list = archive_list{};
  for (archive_entry &entry : entries)
    add_archive(list, std::move(entry));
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
      add_archive(listing.archives, entry_of(argument, output_folder, facts));
    }
  }
  drop_repeats(listing.archives);
  if (join_faces) join_listed_faces(listing.archives);
  refuse_shared_images(listing.archives);
  return listing;
}
