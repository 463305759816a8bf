// Texts of a converter run and host file helpers for the end-to-end tests.

#include "tests/support/run_texts.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <gtest/gtest.h>

#include "conversion/flow_places.h"
#include "tests/support/sap_archive_maker.h"
#include "tools/sapfs/sap_dump_text.h"

// Builds the texts a converter run is expected to show and the host files it works on, so that
// end-to-end tests can compare whole outputs. The dialogue and progress texts are put together
// from smaller ones. first_sectors_archive derives archive, image and dump from the same sectors,
// which keeps the three in agreement, and install_dump_tool can then serve that dump from a
// script.
std::string fatal_report_text(const std::string &message, uint16_t offset) {
  char place_text[16];
  std::snprintf(place_text, sizeof place_text, "%04X:%04X", main_flow_segment, offset);
  return "\r\n" + message + " in module KOVELTRA at address " + place_text + "\r\n";
}

std::string progress_line_text(int track, int sector) {
  return "track " + std::to_string(track) + "  sector " + std::to_string(sector) + " \r\n";
}

std::string progress_lines_text(size_t count) {
  std::string lines;
  // Sixteen sectors to a track, numbered from 1: n = 15 is track 0 sector 16, and n = 16 is track
  // 1 sector 1.
  for (size_t n = 0; n < count; ++n)
    lines += progress_line_text(static_cast<int>(n / 16), static_cast<int>(n % 16 + 1));
  return lines;
}

// Code page 437: "é" is 82h.
std::string banner_text() {
  // The literal is broken after \x82 because the "a" that follows is a hex digit and would be
  // taken into the escape.
  return "\r\n"
         "KOVELTRA - Cr\x82"
         "ation d'une image de disquette .fd\r\n"
         "           a partir d'une archive au format SAP\r\n"
         "           v1.1 - Quelmarin - 29 mai 2004\r\n"
         "\r\n"
         "Le programme sapfs.exe doit etre dans le r\x82pertoire courant\r\n";
}

std::string dialogue_to_name(const std::string &typed) {
  return banner_text() + "\r\nNom de l'archive SAP sans l'extension : " + typed + "\r\n";
}

std::string read_host_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_host_file(const std::filesystem::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// `count` must not exceed the number of sectors on a format-1 disk, since the range is copied
// without a check.
test_archive first_sectors_archive(size_t count, uint8_t (*fill)(int, int, size_t)) {
  const std::vector<sap_sector> disk = make_disk_sectors(1, fill);
  const std::vector<sap_sector> sectors(disk.begin(),
                                        disk.begin() + static_cast<std::ptrdiff_t>(count));
  const std::vector<uint8_t> archive = make_sap_archive(1, sectors);
  test_archive made{std::string(archive.begin(), archive.end()), {}, {}};
  for (const sap_sector &sector : sectors) {
    made.image.append(sector.data.begin(), sector.data.end());
    append_sector_dump(made.dump, sector);
  }
  return made;
}

void install_dump_tool(const std::filesystem::path &folder, const std::string &dump,
                       int exit_code) {
  write_host_file(folder / "dump.txt", dump);
  // The script names dump.txt without a folder, so it must be run with `folder` as the current
  // directory. The full path of cat makes it independent of PATH.
  write_host_file(folder / "sapfs.exe",
                  "#!/bin/sh\n/bin/cat dump.txt\nexit " + std::to_string(exit_code) + "\n");
  // A newly written file has no execute bit, and the script could not be started without it.
  std::filesystem::permissions(folder / "sapfs.exe", std::filesystem::perms::owner_all);
}

// Must be called while a test is running, as current_test_info() is null otherwise. The process
// number keeps parallel runs apart, and the removal clears leftovers of an earlier process with
// the same number.
std::filesystem::path fresh_test_folder(const std::string &kind) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("koveltra-" + kind + "-" + std::to_string(::getpid()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}
