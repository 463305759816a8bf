// Deleting every ordinary file that matches a name, wildcards allowed; and a leftover, which may
// as well be missing.

#include "services/files/delete_files.h"

#include <cstring>
#include <string>

#include "services/base/program_stop.h"
#include "services/files/channels.h"
#include "services/files/dos_failures.h"
#include "services/files/full_file_name.h"

namespace {
dos_transfer_area search_area;

std::string with_found_name(const std::string &full_name, const dos_transfer_area &area) {
  const size_t last_separator = full_name.find_last_of("\\/");
  const size_t name_length = strnlen(area.name, sizeof area.name);
  return full_name.substr(0, last_separator + 1) + std::string(area.name, name_length);
}

void delete_match(const std::string &match) {
  if (full_name_is_open(match)) fail(error::file_already_open);
  const dos_result deleted = dos_delete(match);
  fail_if_critical(deleted);
  if (deleted.ok()) return;
  fail(deleted.error == dos_error::access_denied ? error::path_file_access_error
                                                 : error::file_not_found);
}

void delete_found(const std::string &full_name, dos_result found) {
  while (found.ok()) {
    delete_match(with_found_name(full_name, search_area));
    found = dos_find_next();
    fail_if_critical(found);
  }
}
} // namespace

void delete_files(std::string_view name) {
  const full_name_result full = full_file_name(name);
  dos_set_transfer_area(&search_area);
  const dos_result found = dos_find_first(full.name, 0);
  fail_if_critical(found);
  if (!found.ok()) fail(error::file_not_found);
  delete_found(full.name, found);
}

// Folders are searched too: a folder cannot be deleted as a file (access denied), and left in
// place it would stop whatever is to make a file of that name.
void delete_leftover_files(std::string_view name) {
  const full_name_result full = full_file_name(name);
  dos_set_transfer_area(&search_area);
  const dos_result found = dos_find_first(full.name, attribute_directory);
  fail_if_critical(found);
  delete_found(full.name, found);
}

void reset_delete_search() { search_area = {}; }
