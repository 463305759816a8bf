/*
 * Gives a test a folder of its own and resets the platform and the converter around it. The folder
 * is made first because reset_dos_world needs its path. The file methods work on host paths below
 * it.
 */
#include "tests/support/temp_drive.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/dos/test_switch.h"
#include "tests/support/program_state.h"
#include "tests/support/run_texts.h"

namespace fs = std::filesystem;

temp_drive::temp_drive() {
  std::string pattern = (fs::temp_directory_path() / "koveltra-drive-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  folder = pattern;
  reset_dos_world(folder);
  reset_program_state();
}

temp_drive::~temp_drive() {
  std::error_code ignored;
  // A folder without its write bit would refuse to have its entries removed. Each folder's bits
  // are restored before the iterator steps into it.
  for (const auto &entry : fs::recursive_directory_iterator(folder, ignored))
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(folder, ignored);
}

std::string temp_drive::host_path(std::string_view relative) const {
  return folder + "/" + std::string(relative);
}

void temp_drive::write_file(std::string_view relative, std::string_view contents) const {
  write_host_file(host_path(relative), std::string(contents));
}

std::string temp_drive::read_file(std::string_view relative) const {
  return read_host_file(host_path(relative));
}

bool temp_drive::exists(std::string_view relative) const {
  std::error_code ignored;
  // The link itself is examined, so a dangling symbolic link counts as existing.
  return fs::exists(fs::symlink_status(host_path(relative), ignored));
}

void temp_drive::make_folder(std::string_view relative) const {
  fs::create_directory(host_path(relative));
}
