#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/bios/terminal.h"
#include "platform/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/test_switch.h"

namespace fs = std::filesystem;

namespace {

std::string drive_folder;

void remove_drive_folder() {
  std::error_code ignored;
  fs::remove_all(drive_folder, ignored);
}

} // namespace

void fuzz_check(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!drive_folder.empty()) remove_drive_folder(); // the abort skips the exit handlers
  std::abort();
}

const std::string &fuzz_drive_c(int *argc, char ***argv) {
  if (!drive_folder.empty()) return drive_folder;
  dos_start_program(*argc, *argv);
  // The fuzzer sets its own handlers (its time limits, its interrupt) only where none is set.
  release_ending_signals();
  std::string pattern = (fs::temp_directory_path() / "koveltra-fuzz-XXXXXX").string();
  fuzz_check(mkdtemp(pattern.data()) != nullptr, "no temporary folder");
  reset_dos_world(pattern);
  // The DOS side sees the folder with its links resolved; keep that form.
  drive_folder = host_folder_of_drive('C');
  std::atexit(remove_drive_folder);
  return drive_folder;
}

std::string fuzz_host_path(std::string_view relative) {
  return drive_folder + "/" + std::string(relative);
}

void fuzz_write_file(std::string_view relative, std::string_view contents) {
  std::ofstream file(fuzz_host_path(relative), std::ios::binary | std::ios::trunc);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  fuzz_check(file.good(), "cannot write a file on the temporary drive");
}

std::string fuzz_read_file(std::string_view relative) {
  std::ifstream file(fuzz_host_path(relative), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
