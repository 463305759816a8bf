// The sector buffer and its way to the image file: 256 bytes through channel 2's transfer
// buffer, which goes to DOS 512 bytes (two sectors) at a time. Every byte value is written as
// it is: 0Dh, 0Ah, 1Ah and 00h get nothing added before or after them.

#include "conversion/floppy_image_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "conversion/dump_geometry.h"
#include "services/base/error_codes.h"
#include "services/base/program_stop.h"
#include "services/base/string_store.h"
#include "services/files/channels.h"

namespace {

struct image_writer {
  std::array<uint8_t, sector_bytes> buffer{};
  int16_t size = sector_bytes; // the bytes of a sector, from the dump geometry
  bool buffer_claimed = false;
  long sectors_appended = 0;
};

image_writer writer;

} // namespace

void init_sector_buffer() {
  if (!writer.buffer_claimed) {
    writer.size = current_dump_geometry().sector_bytes;
    claim_string_bytes(static_cast<size_t>(writer.size));
    writer.buffer_claimed = true;
  }
  writer.buffer.fill(' ');
  writer.sectors_appended = 0;
}

void put_sector_byte(int16_t position, int16_t value) {
  if (value < 0 || value > 255) fail(error::illegal_function_call);
  if (position < 1 || position > writer.size) fail(error::illegal_function_call);
  writer.buffer[static_cast<size_t>(position - 1)] = static_cast<uint8_t>(value);
}

void put_sector_run(int16_t first_position, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  if (first_position < 1 || first_position > writer.size) fail(error::illegal_function_call);
  const auto start = static_cast<size_t>(first_position - 1);
  const size_t fits = std::min(bytes.size(), static_cast<size_t>(writer.size) - start);
  std::memcpy(writer.buffer.data() + start, bytes.data(), fits);
  if (fits < bytes.size()) fail(error::illegal_function_call);
}

void append_sector() {
  channel_record *image = find_channel(image_channel);
  if (image == nullptr) fail(error::bad_file_name_or_number);
  put_bytes(*image,
            std::span<const uint8_t>(writer.buffer).first(static_cast<size_t>(writer.size)));
  ++writer.sectors_appended;
}

long appended_sector_count() { return writer.sectors_appended; }

void reset_image_writer() { writer = {}; }
