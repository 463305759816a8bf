// The collection run's archives in a small form, and their entries rebuilt from it.

#include "collection/archive_list.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "collection/image_names.h"
#include "collection/report_lines.h"

namespace {

// Keeps each archive either as a small item, whose path and folder are offsets into the shared
// `names`, or as a full entry in `wholes`; an item's `whole` tells which. add_archive tries the
// small form by building the entry again with plain_archive_entry, and archive_at later rebuilds
// it through the same function, so a change there affects both. Offsets are used because `names`
// may move as it grows.
std::string_view text_at(const archive_list &list, uint32_t at, uint32_t bytes) {
  return std::string_view(list.names).substr(at, bytes);
}

bool same_facts(const path_facts &one, const path_facts &other) {
  return one.kind == other.kind && one.error == other.error && one.device == other.device &&
         one.inode == other.inode && one.size_bytes == other.size_bytes &&
         one.writable == other.writable && one.broken_link == other.broken_link &&
         one.link_target == other.link_target;
}

// The outcome and the first face's facts are not compared here: add_archive sends decided and
// joined entries to `wholes` before it gets this far.
bool same_entry(const archive_entry &one, const archive_entry &other) {
  return one.shown == other.shown && one.path == other.path &&
         one.output_folder == other.output_folder && one.image_name == other.image_name &&
         one.image_shown == other.image_shown && one.given == other.given &&
         one.image_given == other.image_given &&
         one.make_output_folder == other.make_output_folder && same_facts(one.facts, other.facts) &&
         one.joined == other.joined && one.decided == other.decided;
}

// The place of a text in `names`: the folder is most often the one added last.
uint32_t place_text(archive_list &list, const std::string &text, uint32_t last_at,
                    uint32_t last_bytes) {
  // Only the place given is compared, not all of `names`. Three archives in a row with the folder
  // "out" store its three bytes once.
  if (text_at(list, last_at, last_bytes) == text) return last_at;
  const auto at = static_cast<uint32_t>(list.names.size());
  list.names += text;
  return at;
}

} // namespace

archive_entry plain_archive_entry(const std::string &path, const std::string &image_folder,
                                  const path_facts &facts) {
  archive_entry entry;
  entry.path = path;
  entry.given = path;
  entry.shown = shown_name(path);
  entry.image_name = image_name_of(name_in_path(path));
  const std::string folder =
      image_folder.empty() ? std::string(folder_of_path(path)) : image_folder;
  // The entry's folder is "." when there is none, while the image's path below is still built from
  // the empty `folder`.
  entry.output_folder = folder.empty() ? "." : folder;
  entry.image_given = path_in_folder(folder, entry.image_name);
  entry.image_shown = shown_name(entry.image_given);
  entry.facts = facts;
  return entry;
}

void reserve_archives(archive_list &list, size_t count, size_t name_bytes) {
  // Growing by at least half keeps many small folders from each forcing a reallocation: a full
  // list of capacity 1,000 asked for 10 more goes to 1,500, not 1,010.
  if (list.items.size() + count > list.items.capacity())
    list.items.reserve(std::max(list.items.size() + count, list.items.capacity() * 3 / 2));
  if (list.names.size() + name_bytes > list.names.capacity())
    list.names.reserve(std::max(list.names.size() + name_bytes, list.names.capacity() * 3 / 2));
}

void add_archive(archive_list &list, archive_entry entry) {
  archive_list::item item;
  // An item has room for one path only, so `path` and `given` must agree, and its offsets are
  // 32-bit, so `names` must stay below that range.
  const bool plain = !entry.decided && !entry.joined && entry.facts.kind == path_kind::file &&
                     entry.path == entry.given &&
                     list.names.size() + entry.path.size() + entry.output_folder.size() <
                         std::numeric_limits<uint32_t>::max();
  if (plain)
    // Beside the archive, or in a folder of its own (-o, a mirrored tree).
    for (const std::string &folder : {std::string(), entry.output_folder}) {
      archive_entry rebuilt = plain_archive_entry(entry.path, folder, entry.facts);
      // plain_archive_entry does not set this flag and the item has its own field for it, so it is
      // copied before the comparison.
      rebuilt.make_output_folder = entry.make_output_folder;
      if (!same_entry(rebuilt, entry)) continue;
      // Used only before the push_back below, which may move the items. An item added whole has an
      // empty folder place, so the next folder is stored anew.
      const archive_list::item *last = list.items.empty() ? nullptr : &list.items.back();
      item.folder_at =
          place_text(list, folder, last ? last->folder_at : 0, last ? last->folder_bytes : 0);
      item.folder_bytes = static_cast<uint32_t>(folder.size());
      // The place 0, 0 is an empty text, so a path that is not empty is always appended.
      item.path_at = place_text(list, entry.path, 0, 0);
      item.path_bytes = static_cast<uint32_t>(entry.path.size());
      item.device = entry.facts.device;
      item.inode = entry.facts.inode;
      item.size_bytes = entry.facts.size_bytes;
      item.writable = entry.facts.writable;
      item.make_output_folder = entry.make_output_folder;
      list.items.push_back(item);
      return;
    }
  item.whole = static_cast<int32_t>(list.wholes.size());
  list.wholes.push_back(std::move(entry));
  list.items.push_back(item);
}

archive_entry archive_at(const archive_list &list, size_t index) {
  const archive_list::item &item = list.items[index];
  if (item.whole >= 0) return list.wholes[static_cast<size_t>(item.whole)];
  path_facts facts;
  facts.kind = path_kind::file;
  facts.device = item.device;
  facts.inode = item.inode;
  facts.size_bytes = item.size_bytes;
  facts.writable = item.writable;
  archive_entry entry =
      plain_archive_entry(std::string(text_at(list, item.path_at, item.path_bytes)),
                          std::string(text_at(list, item.folder_at, item.folder_bytes)), facts);
  entry.make_output_folder = item.make_output_folder;
  return entry;
}

void put_archive(archive_list &list, size_t index, archive_entry entry) {
  archive_list::item &item = list.items[index];
  if (item.whole >= 0) {
    list.wholes[static_cast<size_t>(item.whole)] = std::move(entry);
    return;
  }
  // The item keeps its index and only changes form. Its old bytes stay in `names`, where other
  // items may share the folder.
  item.whole = static_cast<int32_t>(list.wholes.size());
  list.wholes.push_back(std::move(entry));
}

bool archive_decided(const archive_list &list, size_t index) {
  const archive_list::item &item = list.items[index];
  // A small item is never decided, so the answer needs no rebuilding.
  return item.whole >= 0 && list.wholes[static_cast<size_t>(item.whole)].decided;
}

off_t archive_bytes(const archive_list &list, size_t index) {
  const archive_list::item &item = list.items[index];
  if (item.whole < 0) return item.size_bytes;
  const archive_entry &entry = list.wholes[static_cast<size_t>(item.whole)];
  // Two joined faces of 335,426 bytes each count as 670,852.
  return entry.facts.size_bytes + (entry.joined ? entry.face_1_facts.size_bytes : 0);
}

void forget_archive(archive_list &list, size_t index) {
  const archive_list::item &item = list.items[index];
  // Emptied in place, since erasing it would shift the places other items hold in `wholes`.
  if (item.whole >= 0) list.wholes[static_cast<size_t>(item.whole)] = archive_entry{};
}

void keep_archives(archive_list &list, const std::vector<char> &gone) {
  size_t kept = 0;
  // `gone` needs a value for each item. `kept` never passes `i`, so no unread item is overwritten:
  // with 0, 1, 0 the third item moves to the second slot and two remain.
  for (size_t i = 0; i < list.items.size(); ++i)
    if (gone[i] == 0) list.items[kept++] = list.items[i];
  list.items.resize(kept);
}
