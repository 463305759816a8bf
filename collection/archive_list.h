#pragma once
// The collection run's archives, kept small: an archive that its path, its image's folder and a few
// facts describe whole is held as those, its path and folder in one string shared by all; any
// other (decided, joined, a link to nothing) is held as its entry. A collection run of thousands of
// archives then takes a few tens of bytes an archive, not the whole entry's strings.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "collection/conversion_job.h"

struct archive_list {
  struct item {
    uint32_t path_at = 0, path_bytes = 0;     // in `names`
    uint32_t folder_at = 0, folder_bytes = 0; // the image's folder given, "" for beside it
    dev_t device = 0;
    ino_t inode = 0;
    off_t size_bytes = 0;
    int32_t whole = -1; // its place in `wholes`, or -1 when the fields above describe it
    bool writable = false;
    bool make_output_folder = false;
  };
  std::string names;
  std::vector<item> items;
  std::vector<archive_entry> wholes;
};

/// The entry of a readable archive file at `path` (as given), its image in `image_folder` ("" for
/// beside the archive), nothing decided yet.
archive_entry plain_archive_entry(const std::string &path, const std::string &image_folder,
                                  const path_facts &facts);
/// Room for `count` more archives and `name_bytes` more bytes of names, so that a folder's
/// archives are added without the list growing step by step.
void reserve_archives(archive_list &list, size_t count, size_t name_bytes);
/// Add an entry at the end, held small when a plain entry gives it back the same.
void add_archive(archive_list &list, archive_entry entry);
/// The entry at `index`, rebuilt when held small.
archive_entry archive_at(const archive_list &list, size_t index);
/// Replace the entry at `index`.
void put_archive(archive_list &list, size_t index, archive_entry entry);
/// Whether the entry at `index` has its outcome known without a conversion.
bool archive_decided(const archive_list &list, size_t index);
/// The archive bytes of the entry at `index`, both faces when joined.
off_t archive_bytes(const archive_list &list, size_t index);
/// Let go of an entry's names once its line is printed.
void forget_archive(archive_list &list, size_t index);
/// Keep only the entries whose `gone` is 0, in order.
void keep_archives(archive_list &list, const std::vector<char> &gone);
