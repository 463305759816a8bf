#pragma once
// A fresh temporary host folder as drive C: for the length of a test.
//
//   temp_drive drive;                       // C:\ is now an empty folder
//   drive.write_file("game.tmp", "...");    // host names, relative to the folder
//   dos_open("C:\\GAME.TMP", access_read);  // DOS names reach it
//
// Making one calls `reset_dos_world` and `reset_program_state`, so every handle, search, memory
// change and planned fault of an earlier test is forgotten, with every channel, string claim and
// other state of the converter, and handles 0-2 are the host's standard descriptors again. The
// folder and all in it are removed with the object (write bits are given back first, so
// read-only files and folders go too).

#include <string>
#include <string_view>

struct temp_drive {
  std::string folder; // host path, no trailing slash

  temp_drive();
  ~temp_drive();
  temp_drive(const temp_drive &) = delete;
  temp_drive &operator=(const temp_drive &) = delete;

  /// The host path of a name relative to the folder.
  std::string host_path(std::string_view relative) const;
  /// Create or replace a host file with these bytes.
  void write_file(std::string_view relative, std::string_view contents) const;
  /// A host file's bytes, "" when it does not exist.
  std::string read_file(std::string_view relative) const;
  /// Whether a host file or folder exists.
  bool exists(std::string_view relative) const;
  /// Make a host folder (its parents must exist).
  void make_folder(std::string_view relative) const;
};
