// 29h: parse a file name into a file control block, as DOS does it.
//
// Control bits (AL on entry):
//   bit 0  skip leading separators: blanks and tabs, then at most one of : . ; , = +
//          (blanks and tabs are skipped in any case)
//   bit 1  keep the drive byte when the text names no drive (else 0, the default drive)
//   bit 2  keep the name when the text has none (else eight blanks)
//   bit 3  keep the extension when the text has none (else three blanks)
// A name or extension that is given is always blank-padded. Letters a-z become upper case,
// "*" fills the rest of its field with "?", characters beyond the field are skipped up to the
// next terminator. Terminators: control characters, blank, and . " / \ [ ] : | < > + = ; ,
// The end of the text counts as the CR that ends a DOS string.
// Result (AL): 00h no wildcard, 01h a "?" or "*" in name or extension, FFh a drive that does
// not exist (the drive byte is stored all the same).

#include "platform/dos/dos_parse_name.h"

#include <cstring>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_drives.h"
#include "platform/dos/dos_name_chars.h"

namespace {

constexpr uint8_t keep_drive = 0x02;
constexpr uint8_t keep_name = 0x04;
constexpr uint8_t keep_extension = 0x08;
constexpr uint8_t skip_separators = 0x01;

constexpr uint8_t no_wildcard = 0x00;
constexpr uint8_t wildcard = 0x01;
constexpr uint8_t bad_drive = 0xFF;

constexpr char end_of_text = '\r';

bool is_separator(char c) { return fcb_field_separators.find(c) != std::string_view::npos; }

struct scanner {
  std::string_view text;
  size_t &at;
  char peek(size_t ahead = 0) const {
    return at + ahead < text.size() ? text[at + ahead] : end_of_text;
  }
  void skip_blanks() {
    while (is_dos_blank(peek()))
      ++at;
  }
};

// Fills one field from the text up to a terminator; returns whether it held a wildcard.
bool read_field(scanner &in, char *field, size_t width) {
  bool ambiguous = false;
  size_t filled = 0;
  while (!ends_fcb_field(in.peek())) {
    const char c = upper_ascii(in.peek());
    ++in.at;
    if (filled == width) continue;
    if (c == '*') {
      std::memset(field + filled, '?', width - filled);
      filled = width;
      ambiguous = true;
      continue;
    }
    field[filled++] = c;
    if (c == '?') ambiguous = true;
  }
  std::memset(field + filled, ' ', width - filled);
  return ambiguous;
}

bool drive_exists(char letter) { return drive_descriptor(letter) >= 0; }

} // namespace

uint8_t dos_parse_file_name(std::string_view text, size_t &position, uint8_t control,
                            dos_fcb &fcb) {
  if (!(control & keep_drive)) fcb.drive = 0;
  if (!(control & keep_name)) std::memset(fcb.name, ' ', sizeof fcb.name);
  if (!(control & keep_extension)) std::memset(fcb.extension, ' ', sizeof fcb.extension);

  scanner in{text, position};
  if (control & skip_separators) {
    in.skip_blanks();
    if (is_separator(in.peek())) ++in.at;
  }
  in.skip_blanks();

  uint8_t result = no_wildcard;
  if (!ends_fcb_field(in.peek()) && in.peek(1) == ':') {
    const char letter = upper_ascii(in.peek());
    fcb.drive = static_cast<uint8_t>(letter - '@');
    if (letter < 'A' || letter > 'Z' || !drive_exists(letter)) result = bad_drive;
    in.at += 2;
  }

  bool ambiguous = false;
  if (!ends_fcb_field(in.peek())) ambiguous = read_field(in, fcb.name, sizeof fcb.name);
  if (in.peek() == '.') {
    ++in.at;
    ambiguous = read_field(in, fcb.extension, sizeof fcb.extension) || ambiguous;
  }
  if (ambiguous) result |= wildcard;
  return result;
}
