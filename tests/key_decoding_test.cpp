#include "platform/bios/key_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> bytes_of(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Every key that a settled byte string decodes into; 0 stands for a swallowed sequence.
std::vector<bios_key> decode_all(std::string_view text, key_decoding_options options = {}) {
  std::vector<uint8_t> bytes = bytes_of(text);
  std::vector<bios_key> keys;
  std::span<const uint8_t> rest(bytes);
  while (!rest.empty()) {
    decoded_key step = decode_key(rest, false, options);
    if (step.length == 0) {
      ADD_FAILURE() << "no progress on a settled input";
      break;
    }
    keys.push_back(step.key.value_or(0));
    rest = rest.subspan(step.length);
  }
  return keys;
}

using namespace std::string_literals;

struct key_case {
  std::string bytes;
  std::vector<bios_key> keys;
};

// Expected codes are INT 16h function 10h's on a US keyboard.
const key_case key_cases[] = {
    {"a", {0x1E61}},
    {"A", {0x1E41}},
    {"1!@", {0x0231, 0x0221, 0x0340}},
    {" ~`", {0x3920, 0x297E, 0x2960}},
    {"\r", {0x1C0D}},
    {"\x7f", {0x0E08}}, // Backspace sends the erase character
    {"\x08", {0x2308}}, // Ctrl-H, then, edits as Backspace does
    {"\t", {0x0F09}},
    {"\x1b", {0x011B}}, // ESC with nothing after it
    {"\x03", {0x2E03}},
    {"\x01\x12\x1a", {0x1E01, 0x1312, 0x2C1A}},
    {"\x0a", {0x240A}},
    {"\0"s, {0x0300}}, // Ctrl-2 sends NUL
    {"\x1c\x1d\x1e\x1f", {0x2B1C, 0x1B1D, 0x071E, 0x0C1F}},
    {"\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"\x1bOA\x1bOD", {0x4800, 0x4B00}},
    {"\x1b[H\x1b[1~\x1bOH\x1b[7~", {0x4700, 0x4700, 0x4700, 0x4700}},
    {"\x1b[F\x1b[4~\x1bOF\x1b[8~", {0x4F00, 0x4F00, 0x4F00, 0x4F00}},
    {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
    {"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F", {0x7300, 0x7400, 0x7700, 0x7500}},
    {"\x1b[6;5~\x1b[5;5~", {0x7600, 0x8400}},
    {"\x1b[1;2D", {0x4B00}}, // Shift with a cursor key is the key
    {"\x1b[1;3A", {0x9800}}, // Alt-Up
    {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
    {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~", {0x3B00, 0x3F00, 0x4000, 0x4400}},
    {"\x1b[23~\x1b[24~", {0x8500, 0x8600}},
    {"\x1b[1;2P\x1b[15;2~\x1b[24;5~", {0x5400, 0x5800, 0x8A00}},
    {"\x1b[[A\x1b[[E", {0x3B00, 0x3F00}}, // Linux console F1, F5
    {"\x1b[Z", {0x0F00}},
    // Esc with any byte that starts no sequence is Esc, then that byte's key, whatever the
    // terminal sends for Alt: Alt has no meaning to the line editor.
    {"\x1bgold", {0x011B, 0x2267, 0x186F, 0x266C, 0x2064}},
    {"\x1bQ\x1b"
     "1\x1b-",
     {0x011B, 0x1051, 0x011B, 0x0231, 0x011B, 0x0C2D}},
    {"\x1b\x7f\x1b\r", {0x011B, 0x0E08, 0x011B, 0x1C0D}},
    {"\x1b\x1b[A", {0x011B, 0x4800}},
    {"\x1b[", {0x011B, 0x1A5B}}, // Esc, then "[" typed before the wait ran out
    {"\x1bO", {0x011B, 0x184F}},
    {"\x1b[g\x1bOx", {0x011B, 0x1A5B, 0x2267, 0x011B, 0x184F, 0x2D78}},
    {"\x1b[[x", {0x011B, 0x1A5B, 0x1A5B, 0x2D78}},
    {"\x1b[E\x1bOE", {0x4C00, 0x4C00}}, // the keypad's 5
    {"\x1b\xc3\xa9", {0x011B, 0x0082}},
    {"é", {0x0082}}, // taken as the code page 437 byte, scan code 0
    {"☺⌂ÿ", {0x0001, 0x007F, 0x0098}},
    {"\xc2\xa0", {0x00FF}},       // no-break space is FFh
    {"€x", {0, 0x2D78}},          // not in code page 437: swallowed
    {"\x1b[99~q", {0, 0x1071}},   // unknown sequence swallowed whole
    {"\x1b[?1;2cq", {0, 0x1071}}, // a terminal's answer is no key either
    {"\x1b[1;9A", {0}},           // modifiers the PC has no code for
    {"\x1b[12\x03", {0x011B, 0x1A5B, 0x0231, 0x0332, 0x2E03}}, // broken off: no sequence
    {"\xff\x80", {0, 0}},                                      // bytes that start no character
};

TEST(key_decoding, gives_bios_keys) {
  for (const auto &c : key_cases) {
    EXPECT_EQ(decode_all(c.bytes), c.keys)
        << "bytes: " << testing::PrintToString(bytes_of(c.bytes));
  }
}

TEST(key_decoding, erase_byte_decides_backspace) {
  key_decoding_options erase_is_ctrl_h{0x08};
  EXPECT_EQ(decode_all("\x08\x7f", erase_is_ctrl_h), (std::vector<bios_key>{0x0E08, 0x0E7F}));
}

TEST(key_decoding, incomplete_sequences_wait_for_more) {
  for (std::string_view prefix :
       {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b[[", "\xc3", "\xe2\x98"}) {
    std::vector<uint8_t> bytes = bytes_of(prefix);
    EXPECT_EQ(decode_key(bytes, true).length, 0u) << testing::PrintToString(bytes);
  }
  // Settled, a prefix that is not a key is Esc, then its bytes as keys.
  EXPECT_EQ(decode_all("\x1b[1;5"),
            (std::vector<bios_key>{0x011B, 0x1A5B, 0x0231, 0x273B, 0x0635}));
  // A complete key needs nothing after it, and the bytes after it are left.
  std::vector<uint8_t> two = bytes_of("\x1b[Ax");
  decoded_key first = decode_key(two, true);
  EXPECT_EQ(first.length, 3u);
  EXPECT_EQ(first.key, bios_key{0x4800});
}

// A sequence that never ends is none: Esc, then its bytes as the keys they are.
TEST(key_decoding, endless_sequence_is_esc_and_keys) {
  std::string endless = "\x1b[" + std::string(100, '1');
  std::vector<uint8_t> bytes = bytes_of(endless);
  decoded_key step = decode_key(bytes, true);
  EXPECT_EQ(step.length, 1u);
  EXPECT_EQ(step.key, bios_key{0x011B});
}

// However closely the bytes come, ESC starts a key's sequence only when one of the table
// follows; every other byte after it is Esc and then a key of its own.
TEST(key_decoding, esc_before_a_byte_that_starts_no_sequence_is_esc) {
  for (int byte = 0; byte < 0x100; ++byte) {
    if (byte == '[' || byte == 'O') continue;
    std::vector<uint8_t> bytes = {0x1B, static_cast<uint8_t>(byte)};
    decoded_key step = decode_key(bytes, true);
    EXPECT_EQ(step.length, 1u) << byte;
    EXPECT_EQ(step.key, bios_key{0x011B}) << byte;
  }
}

// Every sequence of the decoder's table: one key when more bytes come in the same read, also
// right after an Esc; each beginning of it waits for the rest, and settled it is Esc first.
TEST(key_decoding, every_sequence_of_the_table_is_one_key) {
  const std::vector<key_sequence> table = known_key_sequences();
  ASSERT_GT(table.size(), 100u);
  for (const key_sequence &entry : table) {
    const std::string where = testing::PrintToString(bytes_of(entry.bytes));
    std::vector<uint8_t> followed = bytes_of(entry.bytes + "gold");
    decoded_key step = decode_key(followed, true);
    EXPECT_EQ(step.length, entry.bytes.size()) << where;
    EXPECT_EQ(step.key, entry.key) << where;
    EXPECT_EQ(decode_all("\x1b" + entry.bytes + "g"),
              (std::vector<bios_key>{0x011B, entry.key, 0x2267}))
        << where;
    for (size_t cut = 1; cut < entry.bytes.size(); ++cut) {
      std::vector<uint8_t> prefix = bytes_of(entry.bytes.substr(0, cut));
      EXPECT_EQ(decode_key(prefix, true).length, 0u) << where << " cut at " << cut;
      decoded_key settled = decode_key(prefix, false);
      EXPECT_EQ(settled.length, 1u) << where << " cut at " << cut;
      EXPECT_EQ(settled.key, bios_key{0x011B}) << where << " cut at " << cut;
    }
  }
  // The table holds the forms the keys come in, each once.
  for (std::string_view bytes :
       {"\x1b[A", "\x1bOA", "\x1b[1;5D", "\x1b[3~", "\x1b[24;5~", "\x1b[[E", "\x1bO5P", "\x1b[Z"}) {
    EXPECT_EQ(1, std::count_if(table.begin(), table.end(),
                               [&](const key_sequence &entry) { return entry.bytes == bytes; }))
        << testing::PrintToString(bytes_of(bytes));
  }
}

} // namespace
