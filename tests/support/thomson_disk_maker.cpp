/*
 * Builds the image of a disk face with files on it, reads files back out of such an image, and
 * packs a face into an archive. Images are laid out sector after sector in track order, and one
 * offset helper serves all three jobs. Writing and reading files both rest on the allocation table
 * and directory of track 20, so a change to the link values or entry layout on one side must be
 * matched on the other.
 */
#include "tests/support/thomson_disk_maker.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/sap_archive_maker.h"

namespace {

constexpr int sectors_per_track = 16;
constexpr int directory_track = 20;
constexpr int sectors_per_block = 8;
constexpr size_t entry_bytes = 32;
constexpr uint8_t free_block = 0xFF;
constexpr uint8_t reserved_block = 0xFE;
constexpr uint8_t last_block_base = 0xC0;

// Tracks count from 0 and sectors from 1. With 256-byte sectors, track 20 sector 2 starts at (320
// + 1) * 256 = 82176.
size_t sector_offset(const thomson_geometry &geometry, int track, int sector) {
  return static_cast<size_t>((track * sectors_per_track + sector - 1) * geometry.sector_bytes);
}

// A track holds two blocks: block 41 is track 20 from sector 9 on.
size_t block_offset(const thomson_geometry &geometry, int block) {
  return sector_offset(geometry, block / 2, 1 + (block % 2) * sectors_per_block);
}

// The blocks the allocation table can list: all of them but on an 80-track single-density face,
// whose 128-byte table holds 127.
int block_count(const thomson_geometry &geometry) {
  // Byte 0 of the table is not an entry, hence the minus 1. With 80 tracks of 256-byte sectors the
  // result is min(160, 255) = 160.
  return std::min(geometry.tracks * 2, geometry.sector_bytes - 1);
}

// Longer text is cut, so a file name keeps its first 8 characters at most.
std::string padded(const std::string &text, size_t size) {
  std::string field = text.substr(0, size);
  field.resize(size, ' ');
  return field;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

} // namespace

std::string make_thomson_face(const thomson_geometry &geometry,
                              const std::vector<thomson_file> &files) {
  const auto bytes = static_cast<size_t>(geometry.sector_bytes);
  std::string image(static_cast<size_t>(geometry.tracks * sectors_per_track) * bytes, '\xE5');
  const size_t fat = sector_offset(geometry, directory_track, 2);
  const size_t directory = sector_offset(geometry, directory_track, 3);
  // Byte 0 and whatever follows the last entry stay zero.
  std::fill_n(image.begin() + static_cast<long>(fat), bytes, static_cast<char>(0));
  // The directory takes sectors 3 to 16. A first byte of FF marks an unused entry, where
  // `read_thomson_files` stops.
  std::fill_n(image.begin() + static_cast<long>(directory), 14 * bytes, static_cast<char>(0xFF));
  for (int block = 0; block < block_count(geometry); ++block)
    image[fat + 1 + static_cast<size_t>(block)] =
        static_cast<char>(block / 2 == directory_track ? reserved_block : free_block);
  // This carries on from file to file, so no block is given out twice.
  int next_block = 0;
  const size_t block_bytes = sectors_per_block * bytes;
  for (size_t n = 0; n < files.size(); ++n) {
    const thomson_file &file = files[n];
    // Rounds up: with blocks of 2048 bytes, 5000 bytes need 3. An empty file still gets one block,
    // as its entry must name a first one.
    const size_t blocks =
        file.bytes.empty() ? 1 : (file.bytes.size() + block_bytes - 1) / block_bytes;
    std::vector<int> chain;
    while (chain.size() < blocks) {
      if (next_block >= block_count(geometry)) throw std::runtime_error("the files do not fit");
      // Blocks 40 and 41 hold the table and directory, so a chain goes from 39 to 42.
      if (next_block / 2 != directory_track) chain.push_back(next_block);
      ++next_block;
    }
    for (size_t k = 0; k < blocks; ++k) {
      const size_t from = k * block_bytes;
      const std::string part = file.bytes.substr(std::min(from, file.bytes.size()), block_bytes);
      // Only the bytes of the part are replaced; the rest of the block keeps its E5 filling.
      image.replace(block_offset(geometry, chain[k]), part.size(), part);
      uint8_t link = 0;
      if (k + 1 < blocks) {
        link = static_cast<uint8_t>(chain[k + 1]);
      } else {
        // The last link counts sectors in place of naming a block. For 5000 bytes the last part is
        // 904 bytes, or 4 sectors, which gives C4.
        const size_t sectors_used = part.empty() ? 1 : (part.size() + bytes - 1) / bytes;
        link = static_cast<uint8_t>(last_block_base + sectors_used);
      }
      image[fat + 1 + static_cast<size_t>(chain[k])] = static_cast<char>(link);
    }
    // The bytes used in the last sector run from 1 to 256, or 0 for an empty file: 5000 gives 136
    // and 2048 gives 256. The value 256 is why the entry needs two bytes, high one first.
    const size_t last_bytes = file.bytes.empty() ? 0 : (file.bytes.size() - 1) % bytes + 1;
    std::string entry = padded(file.name, 8) + padded(file.extension, 3);
    entry += '\x02'; // machine code
    entry += '\x00'; // binary data
    // This is byte 13 of the entry, where the reader looks for the first block.
    entry += static_cast<char>(chain.front());
    entry += static_cast<char>(last_bytes >> 8);
    entry += static_cast<char>(last_bytes & 0xFF);
    entry += padded("TEST", 8);
    entry.resize(entry_bytes, '\0');
    // With 256-byte sectors there is room for 14 * 256 / 32 = 112 entries.
    if ((n + 1) * entry_bytes > 14 * bytes) throw std::runtime_error("the directory is full");
    image.replace(directory + n * entry_bytes, entry_bytes, entry);
  }
  return image;
}

std::vector<thomson_file> read_thomson_files(const thomson_geometry &geometry,
                                             const std::string &image) {
  const auto bytes = static_cast<size_t>(geometry.sector_bytes);
  const size_t fat = sector_offset(geometry, directory_track, 2);
  const size_t directory = sector_offset(geometry, directory_track, 3);
  std::vector<thomson_file> files;
  for (size_t at = directory; at + entry_bytes <= directory + 14 * bytes; at += entry_bytes) {
    const auto first = static_cast<uint8_t>(image[at]);
    if (first == 0xFF) break;
    // An entry starting with zero is passed over, but the search goes on behind it.
    if (first == 0x00) continue;
    thomson_file file;
    file.name = trimmed(image.substr(at, 8));
    file.extension = trimmed(image.substr(at + 8, 3));
    int block = static_cast<uint8_t>(image[at + 13]);
    const size_t last_bytes = static_cast<size_t>(static_cast<uint8_t>(image[at + 14]) << 8 |
                                                  static_cast<uint8_t>(image[at + 15]));
    // The step limit ends the walk when a chain loops back on itself.
    for (int steps = 0; steps <= block_count(geometry); ++steps) {
      const auto link = static_cast<uint8_t>(image[fat + 1 + static_cast<size_t>(block)]);
      const size_t from = block_offset(geometry, block);
      if (link > last_block_base && link <= last_block_base + sectors_per_block) {
        const size_t sectors = link - last_block_base;
        // All sectors but the last are taken whole: link C4 with 136 last bytes gives 3 * 256 +
        // 136 = 904. An empty file has C1 and 0, which gives nothing.
        file.bytes += image.substr(from, (sectors - 1) * bytes + last_bytes);
        break;
      }
      // With 160 blocks, the free and reserved marks FF and FE are also refused here.
      if (link >= block_count(geometry)) throw std::runtime_error("a broken allocation chain");
      file.bytes += image.substr(from, sectors_per_block * bytes);
      block = link;
    }
    files.push_back(std::move(file));
  }
  return files;
}

std::string sap_archive_of_face(const thomson_geometry &geometry, const std::string &image) {
  const int format = geometry.sector_bytes == 256 ? 1 : 2;
  const auto bytes = static_cast<size_t>(geometry.sector_bytes);
  std::vector<sap_sector> sectors;
  // Takes the sectors in the order in which the image holds them; `make_sap_archive` keeps that
  // order and adds the CRCs.
  for (int track = 0; track < geometry.tracks; ++track)
    for (int sector = 1; sector <= sectors_per_track; ++sector) {
      sap_sector made;
      made.track = static_cast<uint8_t>(track);
      made.sector = static_cast<uint8_t>(sector);
      const size_t from = sector_offset(geometry, track, sector);
      made.data.assign(image.begin() + static_cast<long>(from),
                       image.begin() + static_cast<long>(from + bytes));
      sectors.push_back(std::move(made));
    }
  const std::vector<uint8_t> archive = make_sap_archive(format, sectors);
  return {archive.begin(), archive.end()};
}
