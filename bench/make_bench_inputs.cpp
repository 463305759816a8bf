// Writes the benchmark's inputs into a folder: GAME.sap, a whole format-1 disk; game.fd.expected,
// its image; and the sector dumps dump-N.txt of N sectors for the scale runs, as the SAP tool
// writes them (the disk's sectors over and over).
//
//   make_bench_inputs FOLDER N...

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/sap_archive_maker.h"
#include "tools/sapfs/sap_dump_text.h"

namespace {

// Every byte value, in a different order on each sector, so that no sector looks like another.
uint8_t pattern_byte(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track * 31 + sector * 7 + static_cast<int>(index) * 13);
}

bool write_file(const std::string &path, const void *bytes, size_t size) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

bool write_dump(const std::string &path, const std::vector<sap_sector> &disk, size_t count) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::string block;
  bool written = true;
  for (size_t i = 0; i < count && written; ++i) {
    block.clear();
    append_sector_dump(block, disk[i % disk.size()]);
    written = std::fwrite(block.data(), 1, block.size(), file) == block.size();
  }
  return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fputs("usage: make_bench_inputs FOLDER [SECTORS...]\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  const std::vector<sap_sector> disk = make_disk_sectors(1, pattern_byte);
  const std::vector<uint8_t> archive = make_sap_archive(1, disk);
  std::vector<uint8_t> image;
  for (const sap_sector &sector : disk)
    image.insert(image.end(), sector.data.begin(), sector.data.end());
  bool ok = write_file(folder + "/GAME.sap", archive.data(), archive.size()) &&
            write_file(folder + "/game.fd.expected", image.data(), image.size());
  for (int i = 2; i < argc && ok; ++i) {
    const auto count = static_cast<size_t>(std::strtoul(argv[i], nullptr, 10));
    ok = write_dump(folder + "/dump-" + argv[i] + ".txt", disk, count);
  }
  if (!ok) std::perror(folder.c_str());
  return ok ? 0 : 1;
}
