#include "tools/sapfs/sapfs_run.h"

#include <optional>
#include <vector>

#include "platform/dos.h"
#include "tools/common/handle_output.h"
#include "tools/common/message_form.h"
#include "tools/sapfs/sap_dump_text.h"
#include "tools/sapfs/sap_reader.h"
#include "tools/sapfs/sapfs_arguments.h"
#include "tools/sapfs/sapfs_messages.h"

namespace {

constexpr size_t read_block_bytes = 64 * 1024;
// Far beyond any disk (a side is 335,426 bytes): a bigger file is not read whole into memory.
constexpr size_t largest_archive_bytes = 16 * 1024 * 1024;
// Room for two sides before the buffer must grow: each growth would copy the bytes read so far
// into fresh pages, and the kernel's zeroing of those pages was most of the tool's page faults.
constexpr size_t usual_archive_room = 1024 * 1024;
// Standard output is normally a file: hand it over in blocks of about this size.
constexpr size_t write_block_bytes = 64 * 1024;

struct file_bytes {
  std::vector<uint8_t> bytes;
  dos_result failure; // ok() when the file was read
  bool too_big = false;
};

file_bytes read_whole_file(const std::string &name) {
  file_bytes file;
  const dos_result opened = dos_open(name, access_read);
  if (!opened.ok()) {
    file.failure = opened;
    return file;
  }
  const auto handle = static_cast<dos_handle>(opened.value);
  file.bytes.reserve(usual_archive_room);
  for (;;) {
    const size_t had = file.bytes.size();
    file.bytes.resize(had + read_block_bytes);
    const dos_result got =
        dos_read(handle, std::span<uint8_t>(file.bytes).subspan(had, read_block_bytes));
    file.bytes.resize(had + (got.ok() ? got.value : 0));
    if (!got.ok()) file.failure = got;
    if (!got.ok() || got.value == 0) break;
    if (file.bytes.size() > largest_archive_bytes) {
      file.too_big = true;
      break;
    }
  }
  drop_result(dos_close(handle)); // a file only read: what was read is all that matters
  return file;
}

// A critical failure is not taken as a missing file, whatever its code; it is reported as
// unreadable.
bool is_missing(const dos_result &result) {
  return !result.critical &&
         (result.error == dos_error::file_not_found || result.error == dos_error::path_not_found ||
          result.error == dos_error::invalid_drive);
}

std::string message_text(sapfs_message message,
                         std::initializer_list<std::string_view> fields = {}) {
  return filled_message(sapfs_message_form(message), fields);
}

std::string bad_crc_warning(const sap_sector &sector) {
  return message_text(sapfs_message::bad_crc,
                      {std::to_string(sector.track), std::to_string(sector.sector)});
}

std::string out_of_place_warning(const sap_place &place, const sap_sector &sector) {
  return message_text(sapfs_message::out_of_place,
                      {std::to_string(place.track), std::to_string(place.sector),
                       std::to_string(sector.track), std::to_string(sector.sector)});
}

// A short archive: the whole records found (and the bytes of a cut one) against whole sides.
std::string not_whole_sides_error(const std::string &archive, const sap_layout &contents) {
  const size_t side = sap_side_records(contents.format);
  const size_t found = contents.records;
  // A cut record counts as begun: whole sides and 10 bytes more expect a second side.
  const size_t begun = found + (contents.partial_record_bytes != 0 ? 1 : 0);
  const size_t expected = begun == 0 ? side : (begun + side - 1) / side * side;
  const std::string cut_bytes = contents.partial_record_bytes == 0
                                    ? std::string()
                                    : message_text(sapfs_message::not_whole_sides_cut_bytes,
                                                   {std::to_string(contents.partial_record_bytes)});
  return message_text(sapfs_message::not_whole_sides,
                      {archive, std::to_string(found), cut_bytes, std::to_string(expected)});
}

int report(const std::string &line) {
  write_error_line(line);
  return 1;
}

int report(sapfs_message message, std::initializer_list<std::string_view> fields = {}) {
  return report(message_text(message, fields));
}

// A write that stopped short says why, as far as the host told.
int report_dump_not_written() {
  switch (dos_last_short_write_cause()) {
  case short_write_cause::disk_full:
    return report(sapfs_message::dump_disk_full);
  case short_write_cause::file_size_limit:
    return report(sapfs_message::dump_at_size_limit);
  case short_write_cause::none:
    break;
  }
  return report(sapfs_message::dump_not_written);
}

} // namespace

int run_sapfs(std::span<const std::string> words) {
  const sapfs_arguments arguments = parse_sapfs_arguments(words);
  if (!arguments.ok) return report(sapfs_message::usage);

  const file_bytes file = read_whole_file(arguments.archive);
  if (is_missing(file.failure))
    return report(sapfs_message::archive_not_found, {arguments.archive});
  if (!file.failure.ok()) return report(sapfs_message::archive_unreadable, {arguments.archive});

  const sap_layout contents = file.too_big ? sap_layout{} : read_sap_layout(file.bytes);
  if (!contents.valid) {
    return report(sapfs_message::not_a_sap_archive, {arguments.archive});
  }

  std::vector<size_t> asked;
  for (size_t i = 0; i < contents.records; ++i) {
    if (record_is_asked_for(arguments, i)) asked.push_back(i);
  }
  if (asked.empty() && arguments.track) return report(sapfs_message::no_such_sector);

  std::string block;
  const size_t data_bytes = sap_sector_bytes(contents.format);
  block.reserve(write_block_bytes + sector_dump_bytes(data_bytes));
  const size_t side_records = archive_side_records(contents);
  // Each record is read as it is dumped, into one record's room.
  sap_record record;
  for (size_t i : asked) {
    read_sap_record(file.bytes, contents, i, record);
    if (!record.crc_matches) write_error_line(bad_crc_warning(record.sector));
    // The dump keeps the archive's order; a record stored out of its place is only told, in an
    // archive of whole sides, whose places are known.
    if (side_records != 0)
      if (const sap_place place = place_of_record(side_records, i); !record_in_place(record, place))
        write_error_line(out_of_place_warning(place, record.sector));
    append_sector_dump(block, record.sector);
    if (block.size() >= write_block_bytes) {
      if (!write_text(stdout_handle, block)) return report_dump_not_written();
      block.clear();
    }
  }
  if (!write_text(stdout_handle, block)) return report_dump_not_written();
  // The records there are have been dumped; a caller must still learn that some are missing.
  if (!holds_whole_sides(contents))
    return report(not_whole_sides_error(arguments.archive, contents));
  if (const size_t padding = padding_bytes(contents); padding != 0)
    write_error_line(message_text(sapfs_message::padding_ignored, {std::to_string(padding)}));
  return 0;
}
