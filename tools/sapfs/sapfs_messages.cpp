/*
 * Holds the wording of the tool's errors and warnings in one constant table, used both ways: a
 * message gives its form by direct index, and a written line is compared with the rows in order
 * until one fits.
 */
#include "tools/sapfs/sapfs_messages.h"

#include <array>

#include "tools/common/message_form.h"

namespace {

// The " and {} bytes" row is a fragment that fills the third field of the row above, as in "639
// sector records and 10 bytes found"; without a cut record that field is empty.
constexpr std::array<message_row<sapfs_message>, 13> message_table = {{
    {sapfs_message::usage, "usage: sapfs --dump ARCHIVE [TRACK [SECTOR]]"},
    {sapfs_message::archive_not_found, "Error: file {} not found."},
    {sapfs_message::archive_unreadable, "Error: cannot read file {}."},
    {sapfs_message::not_a_sap_archive, "Error: the file {} is not a valid SAP archive."},
    {sapfs_message::no_such_sector, "Error: no such sector on the disk."},
    {sapfs_message::dump_not_written, "Error: cannot write the dump."},
    {sapfs_message::dump_disk_full, "Error: cannot write the dump: the disk is full."},
    {sapfs_message::dump_at_size_limit,
     "Error: cannot write the dump: it reached the file size limit."},
    {sapfs_message::not_whole_sides,
     "Error: the file {} is not whole disk sides: {} sector records{} found, {} records "
     "expected."},
    {sapfs_message::not_whole_sides_cut_bytes, " and {} bytes"},
    {sapfs_message::bad_crc, "Warning: track {} sector {}: bad CRC."},
    {sapfs_message::out_of_place, "Warning: track {} sector {} holds track {} sector {}."},
    {sapfs_message::padding_ignored, "Warning: {} byte(s) after the last side ignored."},
}};

static_assert(rows_in_message_order(message_table), "the table is indexed by the message");

} // namespace

std::string_view sapfs_message_form(sapfs_message message) {
  return message_table[static_cast<size_t>(message)].form;
}

std::optional<matched_message<sapfs_message>> matched_sapfs_message(std::string_view line) {
  // "Warning: track 3 sector 12: bad CRC." gives bad_crc with the fields "3" and "12", which are
  // views into the line.
  return matched_row(message_table, line);
}
