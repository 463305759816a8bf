#include "platform/bios/key_decoding.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/bios/cp437.h"

namespace {

constexpr uint8_t escape = 0x1B;

constexpr bios_key make_key(uint8_t scan, uint8_t character) {
  return static_cast<bios_key>(scan << 8 | character);
}

// Scan codes of the US keyboard for ASCII 20h-7Eh (set 1, as the BIOS reports them).
constexpr std::array<uint8_t, 95> printable_scan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};

// Ctrl with a letter gives the letter's scan code; Ctrl-2 gives 0300h, Ctrl-6 071Eh, Ctrl--
// 0C1Fh, Ctrl-[ \ ] their own keys.
bios_key control_key(uint8_t byte, const key_decoding_options &options) {
  if (byte == options.erase_byte) return make_key(0x0E, 0x08);
  // The one that is not the erase character: 08h is Ctrl-H, which edits as Backspace does;
  // 7Fh is Ctrl-Backspace.
  if (byte == 0x08) return make_key(0x23, 0x08);
  if (byte == 0x7F) return make_key(0x0E, 0x7F);
  switch (byte) {
  case 0x00:
    return make_key(0x03, 0x00);
  case 0x09:
    return make_key(0x0F, 0x09);
  case 0x0D:
    return make_key(0x1C, 0x0D);
  case 0x0A:
    return make_key(0x24, 0x0A);
  case 0x1B:
    return make_key(0x01, 0x1B);
  case 0x1C:
    return make_key(0x2B, 0x1C);
  case 0x1D:
    return make_key(0x1B, 0x1D);
  case 0x1E:
    return make_key(0x07, 0x1E);
  case 0x1F:
    return make_key(0x0C, 0x1F);
  default:
    return make_key(printable_scan[byte + 0x40 - 0x20], byte);
  }
}

enum modifier { plain, shift, alt, ctrl, unsupported };

// xterm's modifier parameter: 1 + shift(1) + alt(2) + ctrl(4). Shift with a cursor key gives
// the key itself, as on the PC; Ctrl-Shift counts as Ctrl.
modifier modifier_of(int parameter) {
  switch (parameter) {
  case 0:
  case 1:
    return plain;
  case 2:
    return shift;
  case 3:
  case 4:
    return alt;
  case 5:
  case 6:
    return ctrl;
  default:
    return unsupported;
  }
}

// The editing keys: their scan code plain, with Ctrl and with Alt (0 = no such key).
struct editing_key {
  uint8_t plain, ctrl, alt;
};
constexpr editing_key up_key{0x48, 0x8D, 0x98};
constexpr editing_key down_key{0x50, 0x91, 0xA0};
constexpr editing_key right_key{0x4D, 0x74, 0x9D};
constexpr editing_key left_key{0x4B, 0x73, 0x9B};
constexpr editing_key home_key{0x47, 0x77, 0x97};
constexpr editing_key end_key{0x4F, 0x75, 0x9F};
constexpr editing_key insert_key{0x52, 0x92, 0xA2};
constexpr editing_key delete_key{0x53, 0x93, 0xA3};
constexpr editing_key page_up_key{0x49, 0x84, 0x99};
constexpr editing_key page_down_key{0x51, 0x76, 0xA1};

std::optional<bios_key> editing(const editing_key &key, modifier mod) {
  switch (mod) {
  case plain:
  case shift:
    return make_key(key.plain, 0);
  case ctrl:
    return make_key(key.ctrl, 0);
  case alt:
    return make_key(key.alt, 0);
  default:
    return std::nullopt;
  }
}

// F1-F10 are 3Bh-44h, shifted 54h-5Dh, Ctrl 5Eh-67h, Alt 68h-71h; F11 and F12 85h/86h,
// shifted 87h/88h, Ctrl 89h/8Ah, Alt 8Bh/8Ch.
std::optional<bios_key> function_key(int number, modifier mod) {
  if (number < 1 || number > 12 || mod == unsupported) return std::nullopt;
  if (number <= 10) {
    constexpr std::array<int, 4> base = {0x3B, 0x54, 0x68, 0x5E}; // plain, shift, alt, ctrl
    return make_key(static_cast<uint8_t>(base[mod] + number - 1), 0);
  }
  constexpr std::array<int, 4> base = {0x85, 0x87, 0x8B, 0x89};
  return make_key(static_cast<uint8_t>(base[mod] + number - 11), 0);
}

std::optional<bios_key> letter_final_key(uint8_t final, modifier mod) {
  switch (final) {
  case 'A':
    return editing(up_key, mod);
  case 'B':
    return editing(down_key, mod);
  case 'C':
    return editing(right_key, mod);
  case 'D':
    return editing(left_key, mod);
  case 'E': // the keypad's 5 without Num Lock
    return mod == plain ? std::optional<bios_key>(make_key(0x4C, 0)) : std::nullopt;
  case 'H':
    return editing(home_key, mod);
  case 'F':
    return editing(end_key, mod);
  case 'P':
    return function_key(1, mod);
  case 'Q':
    return function_key(2, mod);
  case 'R':
    return function_key(3, mod);
  case 'S':
    return function_key(4, mod);
  case 'Z':
    return mod == plain ? std::optional<bios_key>(make_key(0x0F, 0)) : std::nullopt;
  default:
    return std::nullopt;
  }
}

// "ESC [ n ~" and "ESC [ n ; m ~": the keys of the vt220 editing pad and the function keys.
std::optional<bios_key> tilde_key(int number, modifier mod) {
  switch (number) {
  case 1:
  case 7:
    return editing(home_key, mod);
  case 2:
    return editing(insert_key, mod);
  case 3:
    return editing(delete_key, mod);
  case 4:
  case 8:
    return editing(end_key, mod);
  case 5:
    return editing(page_up_key, mod);
  case 6:
    return editing(page_down_key, mod);
  case 11:
  case 12:
  case 13:
  case 14:
  case 15:
    return function_key(number - 10, mod);
  case 17:
  case 18:
  case 19:
  case 20:
  case 21:
    return function_key(number - 11, mod);
  case 23:
  case 24:
    return function_key(number - 12, mod);
  default:
    return std::nullopt;
  }
}

struct parameters {
  std::array<int, 2> values{};
  int count = 0;
  bool odd = false; // private markers, too many values, intermediates
};

parameters parse_parameters(std::string_view text) {
  parameters result;
  int value = 0;
  bool digits = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (value < 1000) value = value * 10 + (c - '0');
      digits = true;
    } else if (c == ';') {
      if (result.count < 2) result.values[static_cast<size_t>(result.count)] = value;
      ++result.count;
      value = 0;
      digits = false;
    } else {
      result.odd = true;
    }
  }
  if (digits || result.count > 0) {
    if (result.count < 2) result.values[static_cast<size_t>(result.count)] = value;
    ++result.count;
  }
  if (result.count > 2) result.odd = true;
  return result;
}

std::optional<bios_key> control_sequence_key(std::string_view body, uint8_t final) {
  parameters p = parse_parameters(body);
  if (p.odd) return std::nullopt;
  modifier mod = modifier_of(p.count == 2 ? p.values[1] : 1);
  if (final == '~') return p.count >= 1 ? tilde_key(p.values[0], mod) : std::nullopt;
  if (p.count >= 1 && p.values[0] != 1) return std::nullopt;
  return letter_final_key(final, mod);
}

constexpr size_t longest_sequence = 32;

// What the bytes after ESC are: a key of the table, a complete sequence the table does not
// hold (a key the PC has no code for, a terminal's answer), or no sequence at all.
enum class sequence_kind { key, unknown, none, incomplete };

struct sequence_step {
  sequence_kind kind;
  size_t length = 0;
  std::optional<bios_key> key;
};

// "ESC [" or "ESC O", parameters 30h-3Fh, intermediates 20h-2Fh, a final byte 40h-7Eh. The
// Linux console's F1-F5 are "ESC [ [ A" to "ESC [ [ E".
sequence_step read_sequence(std::span<const uint8_t> bytes) {
  bool application = bytes[1] == 'O';
  if (!application && bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() < 4) return {sequence_kind::incomplete, 0, std::nullopt};
    uint8_t final = bytes[3];
    if (final >= 'A' && final <= 'E')
      return {sequence_kind::key, 4, function_key(final - 'A' + 1, plain)};
    return {sequence_kind::none, 0, std::nullopt};
  }
  size_t at = 2;
  while (at < bytes.size() && at < longest_sequence) {
    uint8_t b = bytes[at];
    if (b >= 0x40 && b <= 0x7E) {
      std::string_view body(reinterpret_cast<const char *>(bytes.data()) + 2, at - 2);
      std::optional<bios_key> key;
      if (application) {
        if (body.empty() || body == "1") key = letter_final_key(b, plain);
        if (body.size() == 1 && body[0] >= '2' && body[0] <= '8')
          key = letter_final_key(b, modifier_of(body[0] - '0'));
      } else {
        key = control_sequence_key(body, b);
      }
      if (key) return {sequence_kind::key, at + 1, key};
      // Only a terminal sends parameters: a sequence with them is swallowed whole. Without,
      // the bytes may as well be Esc typed before a key.
      return {body.empty() ? sequence_kind::none : sequence_kind::unknown, at + 1, std::nullopt};
    }
    if (b < 0x20 || b > 0x3F)
      return {sequence_kind::none, 0, std::nullopt}; // broken off: no sequence
    ++at;
  }
  if (at >= longest_sequence) return {sequence_kind::none, 0, std::nullopt};
  return {sequence_kind::incomplete, 0, std::nullopt};
}

constexpr bios_key escape_key = make_key(0x01, escape);

// ESC is the Esc key unless a sequence of the table, or a complete one with parameters, starts
// with it: however closely the next bytes follow it (a multiplexer passes on an Esc and the key
// typed after it in one read), they are keys of their own.
decoded_key decode_escape(std::span<const uint8_t> bytes, bool more_may_follow) {
  if (bytes.size() == 1) {
    if (more_may_follow) return {0, std::nullopt};
    return {1, escape_key};
  }
  if (bytes[1] != '[' && bytes[1] != 'O') return {1, escape_key};
  sequence_step step = read_sequence(bytes);
  switch (step.kind) {
  case sequence_kind::key:
  case sequence_kind::unknown:
    return {step.length, step.key};
  case sequence_kind::incomplete:
    if (more_may_follow) return {0, std::nullopt};
    return {1, escape_key};
  default:
    return {1, escape_key};
  }
}

// A character that code page 437 holds comes as its byte with scan code 0, as Alt with a keypad
// code gives it; any other character is swallowed.
decoded_key decode_utf8(std::span<const uint8_t> bytes, bool more_may_follow) {
  size_t length = utf8_sequence_length(bytes[0]);
  if (length == 0) return {1, std::nullopt};
  for (size_t i = 1; i < length && i < bytes.size(); ++i)
    if ((bytes[i] & 0xC0) != 0x80) return {i, std::nullopt};
  if (bytes.size() < length) return {more_may_follow ? 0 : bytes.size(), std::nullopt};
  std::string_view character(reinterpret_cast<const char *>(bytes.data()), length);
  auto byte = cp437_byte_of(character);
  if (!byte) return {length, std::nullopt};
  return {length, make_key(0, *byte)};
}

} // namespace

decoded_key decode_key(std::span<const uint8_t> bytes, bool more_may_follow,
                       const key_decoding_options &options) {
  if (bytes.empty()) return {};
  uint8_t first = bytes[0];
  if (first == escape) return decode_escape(bytes, more_may_follow);
  if (first >= 0x80 && options.high_bytes != nullptr) {
    const uint8_t byte = (*options.high_bytes)[first - 0x80];
    return {1, byte != 0 ? std::optional<bios_key>(make_key(0, byte)) : std::nullopt};
  }
  if (first >= 0x80) return decode_utf8(bytes, more_may_follow);
  if (first < 0x20 || first == 0x7F) return {1, control_key(first, options)};
  return {1, make_key(printable_scan[first - 0x20], first)};
}

namespace {

// The final bytes and the "ESC [ n ~" numbers that the decoder knows.
constexpr std::string_view letter_finals = "ABCDEFHPQRSZ";
constexpr std::array<int, 20> tilde_numbers = {1,  2,  3,  4,  5,  6,  7,  8,  11, 12,
                                               13, 14, 15, 17, 18, 19, 20, 21, 23, 24};

void add_if_key(std::vector<key_sequence> &table, std::string bytes) {
  std::span<const uint8_t> span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  decoded_key step = decode_key(span, false);
  if (step.length == bytes.size() && step.key) table.push_back({std::move(bytes), *step.key});
}

} // namespace

std::vector<key_sequence> known_key_sequences() {
  std::vector<key_sequence> table;
  const std::string csi = "\x1b[", ss3 = "\x1bO";
  for (char final : letter_finals) {
    add_if_key(table, csi + final);
    add_if_key(table, ss3 + final);
    add_if_key(table, csi + "1" + final);
    add_if_key(table, ss3 + "1" + final);
    for (char m = '1'; m <= '8'; ++m) {
      add_if_key(table, csi + "1;" + m + final);
      add_if_key(table, ss3 + m + final);
    }
  }
  for (int number : tilde_numbers) {
    add_if_key(table, csi + std::to_string(number) + "~");
    for (char m = '1'; m <= '8'; ++m)
      add_if_key(table, csi + std::to_string(number) + ";" + m + "~");
  }
  for (char final = 'A'; final <= 'E'; ++final)
    add_if_key(table, csi + "[" + final);
  return table;
}
