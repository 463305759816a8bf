#pragma once
// What a converter run shows, as tests expect it, and small host file helpers for its folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

/// The fatal error report for a message at a place of the main flow: CR LF, the message, the
/// location part, CR LF.
std::string fatal_report_text(const std::string &message, uint16_t offset);
/// A progress line in redirected output: "track 0  sector 1 " and CR LF.
std::string progress_line_text(int track, int sector);
/// A format-1 archive of a disk's first sectors, and the image they make.
struct test_archive {
  std::string bytes;
  std::string image;
};
/// The first `count` sectors of a whole format-1 disk, each byte given by `fill`.
test_archive first_sectors_archive(size_t count,
                                   uint8_t (*fill)(int track, int sector, size_t index));
/// The whole of a host file ("" when it cannot be read).
std::string read_host_file(const std::filesystem::path &path);
/// Make or replace a host file with these bytes.
void write_host_file(const std::filesystem::path &path, const std::string &bytes);
