#pragma once
// The tool's messages, one table: its error lines and its warning, as written on standard
// error.

#include <optional>
#include <string_view>

#include "tools/common/message_form.h"

enum class sapfs_message {
  usage,
  archive_not_found,  // {} the archive's name
  archive_unreadable, // {} the archive's name
  not_a_sap_archive,  // {} the archive's name
  no_such_sector,
  dump_not_written,
  dump_disk_full,            // the disk that holds the dump has no room left
  dump_at_size_limit,        // the dump reached the file size limit
  not_whole_sides,           // {} name, {} whole records, {} the cut record's part, {} expected
  not_whole_sides_cut_bytes, // {} the bytes of a cut record, the third field above
  bad_crc,                   // {} track, {} sector
  out_of_place,              // {} place's track, {} sector, {} the record's track, {} sector
  padding_ignored,           // {} bytes after the last whole side
};

/// The form of a message, without its CR LF; "{}" where a field goes.
std::string_view sapfs_message_form(sapfs_message message);
/// Which message of the table `line` (without its CR LF) is, with its fields; nothing for a line
/// that the tool does not write.
std::optional<matched_message<sapfs_message>> matched_sapfs_message(std::string_view line);
