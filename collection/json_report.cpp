// The JSON lines of the report.

#include "collection/json_report.h"

#include <cstdio>

#include "collection/dialogue_outcome.h"
#include "collection/report_lines.h"

namespace {

// Builds the report's JSON objects as plain strings. An object starts as "{", add() appends its
// fields in the order of the calls, and the line's function closes it with "}" and LF. Values
// reach add() already in JSON form, so texts pass through json_string first. utf8_length of the
// text report decides what counts as a character, both for the escaping and for the extra base64
// field of a name. The sectors with warnings come from parsing each run's error text again, which
// is how each one gets its face number.
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The planned flag comes first: when it is set, the outcome's status is not looked at.
const char *json_status_word(const job_result &result) {
  if (result.planned) return "planned";
  return status_word(result.outcome.status);
}

const char *mode_word(run_mode mode) {
  switch (mode) {
  case run_mode::convert:
    return "convert";
  case run_mode::check:
    return "check";
  case run_mode::dry_run:
    return "dry_run";
  }
  return "";
}

// Milliseconds as seconds with three decimals: 1234 gives "1.234", a bare JSON number.
std::string seconds_of(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
  return text;
}

// `"key":value` after the fields before it.
void add(std::string &object, std::string_view key, std::string_view value) {
  // The opening "{" counts as one character, so a size above 1 means that a field is already there
  // and a comma is due. Neither key nor value is escaped here.
  object += object.size() > 1 ? "," : "";
  object += '"';
  object += key;
  object += "\":";
  object += value;
}

// A name as text, and its exact bytes beside it when they are not UTF-8; null when empty.
void add_name(std::string &object, std::string_view key, std::string_view raw) {
  if (raw.empty()) {
    add(object, key, "null");
    return;
  }
  add(object, key, json_string(raw));
  // The base64 field appears only when the text form had to replace bytes, so a reader can take
  // its absence to mean that the text is exact.
  if (!is_utf8(raw)) add(object, std::string(key) + "_base64", '"' + base64_of(raw) + '"');
}

// For the geometry fields, where 0 becomes null. The counts of faces, sectors and padding bytes go
// through std::to_string instead and stay 0.
std::string number_or_null(long long value) {
  return value == 0 ? std::string("null") : std::to_string(value);
}

// The last line of what a dialogue wrote to its outcome channel.
std::string_view closing_line_of(std::string_view lines) {
  // The line ends at the tail go first, or the search below would stop at the last LF and give an
  // empty line: "a\r\nb\r\n" gives "b". An empty text gives an empty line.
  while (lines.ends_with('\n') || lines.ends_with('\r'))
    lines.remove_suffix(1);
  const size_t last = lines.rfind('\n');
  return last == std::string_view::npos ? lines : lines.substr(last + 1);
}

} // namespace

bool is_utf8(std::string_view raw) {
  while (!raw.empty()) {
    const auto byte = static_cast<unsigned char>(raw.front());
    // utf8_length gives 0 for ASCII too, so bytes below 0x80 must be counted as length 1 before it
    // is asked.
    const size_t length = byte < 0x80 ? 1 : utf8_length(raw);
    if (length == 0) return false;
    raw.remove_prefix(length);
  }
  return true;
}

std::string json_string(std::string_view raw) {
  std::string text = "\"";
  while (!raw.empty()) {
    const auto byte = static_cast<unsigned char>(raw.front());
    // One byte is taken unless a whole UTF-8 character is found. After a bad byte the next one is
    // thus tried afresh: the bytes E9 74 give U+FFFD and then "t".
    size_t taken = 1;
    if (byte == '"' || byte == '\\') {
      text += '\\';
      text += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      text += escaped;
    } else if (byte < 0x80) {
      text += static_cast<char>(byte);
    } else if (const size_t length = utf8_length(raw); length > 0) {
      text += raw.substr(0, length);
      taken = length;
    } else {
      text += replacement_character;
    }
    raw.remove_prefix(taken);
  }
  return text + "\"";
}

std::string base64_of(std::string_view raw) {
  constexpr std::string_view digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t at = 0; at < raw.size(); at += 3) {
    const size_t left = raw.size() - at;
    // Three bytes make 24 bits, cut into four digits of 6 bits. Bytes missing at the end count as
    // zero bits and their digits become "=": the single byte 4D makes the group 4D0000, whose
    // first digits are 19 and 16, so the text is "TQ==".
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(raw[at])) << 16;
    if (left > 1) group |= static_cast<uint32_t>(static_cast<unsigned char>(raw[at + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(raw[at + 2]);
    text += digits[group >> 18 & 0x3F];
    text += digits[group >> 12 & 0x3F];
    text += left > 1 ? digits[group >> 6 & 0x3F] : '=';
    text += left > 2 ? digits[group & 0x3F] : '=';
  }
  return text;
}

// The fields come in a fixed order. face_1_archive is there only for a joined pair; other values
// that do not apply are written as null, so their keys stay.
std::string json_archive_line(const archive_entry &entry, const job_result &result) {
  std::string object = "{";
  add(object, "version", std::to_string(json_report_version));
  add(object, "type", "\"archive\"");
  add_name(object, "archive", entry.given);
  if (entry.joined) add_name(object, "face_1_archive", entry.face_1_given);
  add_name(object, "image", entry.image_given);
  add(object, "status", '"' + std::string(json_status_word(result)) + '"');
  const archive_geometry &geometry = result.geometry;
  add(object, "format", number_or_null(geometry.format));
  add(object, "tracks", number_or_null(geometry.tracks));
  add(object, "sectors_per_track", geometry.sap ? "16" : "null");
  add(object, "sector_bytes", number_or_null(geometry.sector_bytes));
  add(object, "faces", std::to_string(result.faces));
  add(object, "sectors", std::to_string(result.sectors));
  // Each run's warnings, read by the one reader of the tool's warnings, tell their face.
  std::string crc = "[", misplaced = "[";
  long long padding = 0;
  for (size_t face = 0; face < result.runs.size(); ++face) {
    // A fresh outcome for each run keeps the warnings of one face from being told again for the
    // next. The run's index is the face number.
    archive_outcome warned;
    read_tool_warnings(result.runs[face].errors, warned);
    const std::string face_field = "{\"face\":" + std::to_string(face);
    for (const sector_place &place : warned.bad_crcs) {
      // Same comma rule as in add(): the "[" alone has size 1.
      crc += crc.size() > 1 ? "," : "";
      crc += face_field + ",\"track\":" + std::to_string(place.track) +
             ",\"sector\":" + std::to_string(place.sector) + "}";
    }
    for (const misplaced_sector &sector : warned.misplaced) {
      misplaced += misplaced.size() > 1 ? "," : "";
      misplaced += face_field + ",\"track\":" + std::to_string(sector.place.track) +
                   ",\"sector\":" + std::to_string(sector.place.sector) +
                   ",\"held_track\":" + std::to_string(sector.held.track) +
                   ",\"held_sector\":" + std::to_string(sector.held.sector) + "}";
    }
    padding += warned.padding_bytes;
  }
  add(object, "bad_crc", crc + "]");
  add(object, "ids_out_of_place", misplaced + "]");
  add(object, "padding_bytes", std::to_string(padding));
  std::string closing = "[";
  // One entry a run, in the order of the faces, even when a run said nothing: its entry is then
  // "".
  for (const dialogue_said &run : result.runs) {
    closing += closing.size() > 1 ? "," : "";
    closing += json_string(closing_line_of(run.outcome_lines));
  }
  add(object, "closing_lines", closing + "]");
  // Not verbose, because the closing lines already have a field of their own.
  add(object, "reason", json_string(outcome_detail(result.outcome, false)));
  add(object, "seconds", seconds_of(result.elapsed_ms));
  return object + "}\n";
}

std::string json_summary_line(const json_summary &summary) {
  const report_counts &counts = summary.counts;
  std::string object = "{";
  add(object, "version", std::to_string(json_report_version));
  add(object, "type", "\"summary\"");
  add(object, "mode", '"' + std::string(mode_word(summary.mode)) + '"');
  // Damaged archives are left out of the sum because they are a part of the converted ones: 10
  // converted, 2 of them damaged, 1 failed and 1 skipped make 12.
  add(object, "archives",
      std::to_string(counts.converted + counts.failed + counts.skipped + summary.planned));
  add(object, "converted", std::to_string(counts.converted));
  add(object, "damaged", std::to_string(counts.damaged));
  add(object, "failed", std::to_string(counts.failed));
  add(object, "skipped", std::to_string(counts.skipped));
  add(object, "planned", std::to_string(summary.planned));
  add(object, "sectors", std::to_string(summary.sectors));
  add(object, "archives_below", std::to_string(summary.archives_below));
  add(object, "stopped_by",
      summary.stop_signal.empty() ? std::string("null") : json_string(summary.stop_signal));
  add(object, "exit_code", std::to_string(summary.exit_code));
  add(object, "seconds", seconds_of(summary.elapsed_ms));
  return object + "}\n";
}
