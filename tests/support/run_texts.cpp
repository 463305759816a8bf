// Texts of a converter run and host file helpers for the end-to-end tests.

#include "tests/support/run_texts.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "services/program_end.h"
#include "tools/sapfs/sap_archive.h"

std::string fatal_report_text(const std::string &message, uint16_t offset) {
  char place_text[16];
  std::snprintf(place_text, sizeof place_text, "%04X:%04X", main_flow_segment, offset);
  return "\r\n" + message + " in module KOVELTRA at address " + place_text + "\r\n";
}

std::string progress_line_text(int track, int sector) {
  return "track " + std::to_string(track) + "  sector " + std::to_string(sector) + " \r\n";
}

std::string read_host_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_host_file(const std::filesystem::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

test_archive first_sectors_archive(size_t count, uint8_t (*fill)(int, int, size_t)) {
  const std::vector<sap_sector> disk = make_disk_sectors(1, fill);
  const std::vector<sap_sector> sectors(disk.begin(),
                                        disk.begin() + static_cast<std::ptrdiff_t>(count));
  const std::vector<uint8_t> archive = make_sap_archive(1, sectors);
  test_archive made{std::string(archive.begin(), archive.end()), {}};
  for (const sap_sector &sector : sectors)
    made.image.append(sector.data.begin(), sector.data.end());
  return made;
}
