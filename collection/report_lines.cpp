// The report's lines.

#include "collection/report_lines.h"

#include <cstdio>

namespace {

// Words the text report and gives no output itself: each function returns its text. outcome_detail
// joins the remarks on one archive, and report_line sets the status and the names before them. The
// JSON report shares outcome_detail, status_word and utf8_length, so a change to one of these
// shows in both forms. The line functions put names in unchanged: a name that holds a line feed
// must have gone through shown_name first to stay on one line.
constexpr size_t status_field = 9;
constexpr size_t crc_sectors_listed = 8;
constexpr size_t misplaced_sectors_listed = 4;

std::string hex_escape(unsigned char byte) {
  // Four characters and the ending NUL: the byte 1B gives \x1B.
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

} // namespace

const char *status_word(archive_status status) {
  switch (status) {
  case archive_status::ok:
    return "ok";
  case archive_status::damaged:
    return "damaged";
  case archive_status::failed:
    return "failed";
  case archive_status::skipped:
    return "skipped";
  }
  return "";
}

// The length of the UTF-8 character that starts `text`, or 0 when there is no valid one of two to
// four bytes. ASCII gives 0 as well, so callers handle it before. `text` must not be empty, since
// its first byte is read unchecked.
size_t utf8_length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t least = 0;
  // C0 and C1 are no lead bytes: they could only start a two-byte form of an ASCII character.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    least = 0x10000;
  } else {
    return 0;
  }
  // A character cut off by the end of the text counts as invalid.
  if (text.size() < length) return 0;
  // The mask keeps the lead's own bits: 1F, 0F or 07 for a length of 2, 3 or 4. C3 A9 gives 3,
  // then 3 << 6 | 29 (hex), which is E9.
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Refuses what the byte patterns alone let through: a form longer than needed (E0 80 80 gives 0,
  // below 800), a code past 10FFFF, and the surrogates (ED A0 80 gives D800).
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

namespace {

std::string place_words(const sector_place &place) {
  return "track " + std::to_string(place.track) + " sector " + std::to_string(place.sector);
}

std::string count_words(size_t count, std::string_view one, std::string_view many) {
  return with_thousands(static_cast<long long>(count)) + " " + std::string(count == 1 ? one : many);
}

// "(first, second, ...)": the first `listed` of `items`.
template <typename item, typename words_of>
std::string first_few(const std::vector<item> &items, size_t listed, words_of words) {
  // An empty list would give " ()", so the callers ask for it only when there are items. With ten
  // bad sectors and eight listed, ", ..." follows the eighth.
  std::string text = " (";
  for (size_t i = 0; i < items.size() && i < listed; ++i)
    text += (i == 0 ? "" : ", ") + words(items[i]);
  if (items.size() > listed) text += ", ...";
  return text + ")";
}

std::string misplaced_words(const misplaced_sector &misplaced) {
  // The held track is named only when it differs: "track 3 sector 5 holds sector 7", but "track 3
  // sector 5 holds track 4 sector 5".
  const std::string held = misplaced.held.track == misplaced.place.track
                               ? "sector " + std::to_string(misplaced.held.sector)
                               : place_words(misplaced.held);
  return place_words(misplaced.place) + " holds " + held;
}

// The separator is set only between parts, so a detail without a reason does not start with "; ".
void add_part(std::string &detail, const std::string &part) {
  if (part.empty()) return;
  if (!detail.empty()) detail += "; ";
  detail += part;
}

} // namespace

std::string outcome_detail(const archive_outcome &outcome, bool verbose) {
  // The reason comes first, then padding, misplaced ids and bad CRCs, each only when there is
  // something to tell. An outcome with none of these that did not fail keeps an empty detail, and
  // report_line then leaves out the colon.
  std::string detail = outcome.reason;
  if (outcome.padding_bytes > 0)
    add_part(detail, count_words(static_cast<size_t>(outcome.padding_bytes), "byte", "bytes") +
                         " after the last side ignored");
  if (!outcome.misplaced.empty())
    add_part(detail, count_words(outcome.misplaced.size(), "sector id differs from its place",
                                 "sector ids differ from their places") +
                         first_few(outcome.misplaced, misplaced_sectors_listed, misplaced_words));
  if (!outcome.bad_crcs.empty())
    add_part(detail, "bad CRC in " + count_words(outcome.bad_crcs.size(), "sector", "sectors") +
                         first_few(outcome.bad_crcs, crc_sectors_listed, place_words));
  if (outcome.status == archive_status::failed) add_part(detail, "no image written");
  // Joined by a space rather than "; ", as a remark in brackets on what stands before it. The line
  // is the dialogue's own text, so its control bytes are escaped.
  if (verbose && !outcome.closing_line.empty())
    detail += (detail.empty() ? "" : " ") + std::string("(the dialogue said: ") +
              shown_name(outcome.closing_line) + ")";
  return detail;
}

std::string shown_name(std::string_view raw) {
  std::string shown;
  while (!raw.empty()) {
    const unsigned char byte = static_cast<unsigned char>(raw.front());
    size_t taken = 1;
    // A backslash is doubled so that an escape cannot be mistaken for the same characters in a
    // name: the byte 1B shows as \x1B, a name that spells those four characters as \\x1B.
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      shown += hex_escape(byte);
    } else if (byte < 0x80) {
      shown += static_cast<char>(byte);
    } else if (const size_t length = utf8_length(raw); length > 0) {
      shown += raw.substr(0, length);
      taken = length;
    } else {
      // Only this byte is escaped; the next is tried as the start of a new character.
      shown += hex_escape(byte);
    }
    raw.remove_prefix(taken);
  }
  return shown;
}

std::string report_line(const archive_outcome &outcome, std::string_view archive,
                        std::string_view image, bool verbose) {
  const archive_status status = outcome.status;
  const std::string detail = outcome_detail(outcome, verbose);
  std::string line = status_word(status);
  // Pads the word to nine columns. The longest status words have seven letters, so at least two
  // spaces follow, and the archives line up under each other and with the text after "summary  ".
  line.resize(status_field, ' ');
  line += archive;
  // A failed or skipped archive has no image to point to, so its line goes from the name straight
  // to the detail.
  if (status == archive_status::ok || status == archive_status::damaged) {
    line += " -> ";
    line += image;
  }
  if (!detail.empty()) {
    line += ": ";
    line += detail;
  }
  return line + "\n";
}

// One line stands for all the archives not started, with their count in the column where a name
// would be.
std::string not_started_line(long long count, std::string_view reason) {
  std::string line = status_word(archive_status::skipped);
  line.resize(status_field, ' ');
  return line + with_thousands(count) + (count == 1 ? " archive" : " archives") +
         " not started: " + std::string(reason) + "\n";
}

std::string planned_line(std::string_view archive, std::string_view image,
                         std::string_view geometry) {
  std::string line = "convert";
  line.resize(status_field, ' ');
  return line + std::string(archive) + " -> " + std::string(image) + ": " + std::string(geometry) +
         "\n";
}

namespace {

// "; 3 archives wait in subfolders (-r converts them)", or "".
std::string below_words(long long archives_below) {
  if (archives_below <= 0) return "";
  return "; " + with_thousands(archives_below) +
         (archives_below == 1 ? " archive waits in a subfolder (-r converts it)"
                              : " archives wait in subfolders (-r converts them)");
}

std::string archives_words(long long total) {
  return "summary  " + with_thousands(total) + (total == 1 ? " archive: " : " archives: ");
}

} // namespace

std::string summary_line(const report_counts &counts, int64_t elapsed_ms,
                         std::string_view stop_signal, long long archives_below, bool check) {
  // Damaged archives are already among the converted ones and are not added again.
  const long long total = counts.converted + counts.failed + counts.skipped;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(elapsed_ms) / 1000.0);
  std::string line = archives_words(total) + with_thousands(counts.converted) + " converted (" +
                     with_thousands(counts.damaged) + " damaged), " +
                     with_thousands(counts.failed) + " failed, " + with_thousands(counts.skipped) +
                     " skipped in " + seconds + " s";
  // The remarks come in a fixed order: the check, the archives below, the signal. Each brings its
  // own "; ".
  if (check) line += "; check, no image kept";
  line += below_words(archives_below);
  if (!stop_signal.empty()) line += "; stopped by " + std::string(stop_signal);
  return line + "\n";
}

std::string dry_run_summary_line(const report_counts &counts, long long planned,
                                 long long archives_below) {
  // Planned archives take the place of the converted ones, whose count is not used here.
  const long long total = planned + counts.failed + counts.skipped;
  return archives_words(total) + with_thousands(planned) + " to convert, " +
         with_thousands(counts.failed) + " failed, " + with_thousands(counts.skipped) +
         " skipped; dry run, nothing converted" + below_words(archives_below) + "\n";
}
