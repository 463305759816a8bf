// The tool's warning lines read back.

#include "collection/tool_warnings.h"

#include <charconv>

namespace {

constexpr std::string_view warning_start = "Warning: track ";
constexpr std::string_view sector_word = " sector ";
constexpr std::string_view bad_crc_end = ": bad CRC.";

// The number at the start of `text`, and the text after it.
bool take_number(std::string_view &text, int &value) {
  // from_chars skips no blanks and takes no plus sign, and a number too large for int is an error;
  // then `text` stays whole.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

} // namespace

std::vector<sector_place> bad_crc_sectors(std::string_view errors) {
  std::vector<sector_place> places;
  while (!errors.empty()) {
    const size_t end = errors.find('\n');
    std::string_view line = errors.substr(0, end);
    // The line leaves `errors` before it is tested, so each `continue` below still moves on; a
    // last line without LF takes all that remains.
    errors.remove_prefix(end == std::string_view::npos ? errors.size() : end + 1);
    while (line.ends_with('\r'))
      line.remove_suffix(1);
    if (!line.starts_with(warning_start) || !line.ends_with(bad_crc_end)) continue;
    line.remove_prefix(warning_start.size());
    sector_place place;
    if (!take_number(line, place.track) || !line.starts_with(sector_word)) continue;
    line.remove_prefix(sector_word.size());
    // Only the exact ending may follow the number: "2 sector 6: bad CRC." gives track 2, sector 6,
    // but "2 sector 6x: bad CRC." is passed over.
    if (!take_number(line, place.sector) || line != bad_crc_end) continue;
    places.push_back(place);
  }
  return places;
}
