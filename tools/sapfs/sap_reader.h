#pragma once
// Reading a SAP archive from its bytes: no I/O, bytes in, records out.

#include <cstdint>
#include <span>
#include <vector>

#include "tools/sapfs/sap_archive.h"

/// One record as read: the sector in the clear and whether its stored CRC matched.
struct sap_record {
  sap_sector sector;
  uint16_t stored_crc = 0;
  bool crc_matches = true;
};

/// An archive read from its bytes. `valid` is false, with no records, unless the format byte is
/// 1 or 2 and the signature is there; then `records` holds every whole record, and
/// `partial_record_bytes` what follows the last of them.
struct sap_contents {
  bool valid = false;
  int format = 0;
  std::vector<sap_record> records;
  size_t partial_record_bytes = 0;
};

/// An archive's header checked and its records counted, none of them read: what a reader that
/// takes one record at a time needs first.
struct sap_layout {
  bool valid = false;
  int format = 0;
  size_t records = 0; // whole records
  size_t partial_record_bytes = 0;
};

/// Read and check an archive's bytes.
sap_contents read_sap_archive(std::span<const uint8_t> bytes);
/// Check an archive's header and count its records.
sap_layout read_sap_layout(std::span<const uint8_t> bytes);
/// Read and check record `index` (below `layout.records`) into `record`, whose sector's buffer is
/// reused: a whole disk read this way allocates once.
void read_sap_record(std::span<const uint8_t> bytes, const sap_layout &layout, size_t index,
                     sap_record &record);
/// The counts of an archive read whole.
sap_layout layout_of(const sap_contents &contents);
/// The records of one whole disk side of `format` as the format names it (80 tracks of format 1,
/// 40 of format 2): 1,280 or 640, else 0.
size_t sap_side_records(int format);
/// The records of the smallest side of either format, a 40-track side: 640.
inline constexpr size_t sap_short_side_records = 640;
/// Whether a valid archive holds whole disk sides: one side or more of 40 or 80 tracks of whole
/// records. What follows the last of them is fewer bytes than a record: padding, which holds no
/// sector.
bool holds_whole_sides(const sap_layout &layout);
bool holds_whole_sides(const sap_contents &contents);
/// The records of each side of an archive: 1,280 (80 tracks) when its records are a multiple of
/// that, else 640 (40 tracks) when they are a multiple of that, else 0: the sides of a cut
/// archive, and so its records' places, are not known.
size_t archive_side_records(const sap_layout &layout);
size_t archive_side_records(const sap_contents &contents);
/// The padding after the last whole side (a line end, Ctrl-Z fill of a serial transfer): the
/// bytes of the partial record when the records are whole sides, else 0.
size_t padding_bytes(const sap_layout &layout);
size_t padding_bytes(const sap_contents &contents);

/// Where a record stands on its side: the track and sector its ids should hold.
struct sap_place {
  int track = 0;
  int sector = 0;
};
/// The place of the record at `index` of an archive whose sides are `side_records` long: each
/// side starts again at track 0, sixteen sectors a track from sector 1.
sap_place place_of_record(size_t side_records, size_t index);
/// Whether a record's ids are those of its place.
bool record_in_place(const sap_record &record, const sap_place &place);
