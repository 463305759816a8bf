// Code page 437 glyphs, and the terminal's character set made from a locale's.

#include <gtest/gtest.h>

#include <iconv.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/console/cp437.h"
#include "platform/console/terminal_charset.h"

namespace {

// One character of `text` converted by the C library's iconv, nothing when it fails.
std::optional<std::string> iconv_convert(const char *to, const char *from, std::string text) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char out[16];
  char *in_at = text.data();
  char *out_at = out;
  size_t in_left = text.size();
  size_t out_left = sizeof out;
  const bool done =
      iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1) &&
      in_left == 0;
  iconv_close(converter);
  if (!done) return std::nullopt;
  return std::string(out, static_cast<size_t>(out_at - out));
}

// A set of one byte per character as a locale would describe it, its characters from iconv.
locale_charset iconv_locale_charset(const char *codeset) {
  locale_charset set{codeset};
  for (int byte = 0x80; byte < 0x100; ++byte) {
    std::optional<std::string> utf8 =
        iconv_convert("UTF-8", codeset, std::string(1, static_cast<char>(byte)));
    std::optional<char32_t> code_point = utf8 ? utf8_code_point(*utf8) : std::nullopt;
    set.high_half[static_cast<size_t>(byte - 0x80)] = code_point.value_or(0);
  }
  return set;
}

// The tables kept in the code must be the ones the C library's converter knows, wherever
// code page 437 has a printable character; the pictures of 01h-1Fh and 7Fh are the screen's.
TEST(cp437, tables_agree_with_iconv) {
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (byte == 0x7F) continue;
    std::optional<std::string> expected =
        iconv_convert("UTF-8", "CP437", std::string(1, static_cast<char>(byte)));
    ASSERT_TRUE(expected) << byte;
    EXPECT_EQ(*expected, cp437_glyph(static_cast<uint8_t>(byte))) << byte;
    EXPECT_EQ(cp437_byte_of(*expected), byte);
  }
  EXPECT_EQ("☺", cp437_glyph(0x01));
  EXPECT_EQ("▼", cp437_glyph(0x1F));
  EXPECT_EQ("⌂", cp437_glyph(0x7F));
  EXPECT_EQ(" ", cp437_glyph(0x00));
}

// Every byte comes back from its glyph, but 00h, whose blank types as 20h.
TEST(cp437, the_way_back_holds_every_byte) {
  for (int byte = 1; byte < 0x100; ++byte)
    EXPECT_EQ(cp437_byte_of(cp437_glyph(static_cast<uint8_t>(byte))), byte) << byte;
  EXPECT_EQ(cp437_byte_of(" "), 0x20);
  EXPECT_EQ(cp437_byte_of("\xC3\xA9x"), std::nullopt);    // é and more
  EXPECT_EQ(cp437_byte_of("\xC0\xA0"), std::nullopt);     // an overlong blank
  EXPECT_EQ(cp437_byte_of("\xE2\x82\xAC"), std::nullopt); // €, not in code page 437
  EXPECT_EQ(utf8_text_to_cp437("caf\xC3\xA9"), "caf\x82");
  EXPECT_EQ(utf8_text_to_cp437("\xE2\x98\xBA"), std::nullopt); // ☺ is 01h: not in a name
  EXPECT_EQ(cp437_to_utf8_text("caf\x82\x01"), "caf\xC3\xA9\x01");
}

TEST(terminal_charset, latin1_gets_its_own_bytes_and_question_marks) {
  const terminal_charset latin1 = make_terminal_charset(iconv_locale_charset("ISO-8859-1"));
  ASSERT_FALSE(latin1.utf8);
  EXPECT_EQ("\xE9", terminal_glyph(latin1, 0x82)); // é
  EXPECT_EQ("\xA7", terminal_glyph(latin1, 0x15)); // §, a glyph of the low bytes
  EXPECT_EQ("?", terminal_glyph(latin1, 0x01));    // ☺ is not in Latin-1
  EXPECT_EQ("?", terminal_glyph(latin1, 0xDB));    // nor █
  EXPECT_EQ("A", terminal_glyph(latin1, 'A'));
  EXPECT_EQ(" ", terminal_glyph(latin1, 0x00));
  // Keys typed in Latin-1 read back as code page 437; a character it lacks gives 0.
  EXPECT_EQ(0x82, latin1.byte_of_high[0xE9 - 0x80]);
  EXPECT_EQ(0x15, latin1.byte_of_high[0xA7 - 0x80]);
  EXPECT_EQ(0, latin1.byte_of_high[0xC3 - 0x80]); // Ã
}

TEST(terminal_charset, utf8_for_utf8_ascii_and_sets_it_cannot_use) {
  locale_charset utf16{"UTF-16"};
  utf16.one_byte_per_character = false;
  for (const locale_charset &set :
       {locale_charset{"UTF-8"}, locale_charset{"ANSI_X3.4-1968"}, locale_charset{""}, utf16}) {
    const terminal_charset charset = make_terminal_charset(set);
    EXPECT_TRUE(charset.utf8) << set.codeset;
    EXPECT_EQ("é", terminal_glyph(charset, 0x82)) << set.codeset;
  }
}

// A locale the machine does not have is no locale: UTF-8 (the Latin-1 locale of a user is run
// end to end on a pseudo-terminal).
TEST(terminal_charset, a_missing_locale_gives_utf8) {
  setenv("LC_ALL", "xx_NO.SUCH-SET", 1);
  const locale_charset set = environment_charset();
  unsetenv("LC_ALL");
  EXPECT_EQ(set.codeset, "");
  EXPECT_TRUE(make_terminal_charset(set).utf8);
}

} // namespace
