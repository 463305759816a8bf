// Code page 437 glyphs, and the terminal's character set made from a locale's codeset.

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "platform/console/cp437.h"
#include "platform/console/terminal_charset.h"

namespace {

// The table of 80h-FFh kept in the code must be the one the C library's converter knows.
TEST(cp437, high_half_agrees_with_iconv) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
  for (int byte = 0x80; byte < 0x100; ++byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char *in_at = in;
    char *out_at = out;
    size_t in_left = 1;
    size_t out_left = sizeof out;
    ASSERT_NE(iconv(converter, &in_at, &in_left, &out_at, &out_left), static_cast<size_t>(-1));
    const std::string expected(out, static_cast<size_t>(out_at - out));
    EXPECT_EQ(expected, cp437_glyph(static_cast<uint8_t>(byte))) << byte;
    EXPECT_EQ(cp437_byte_of(expected), byte);
  }
  iconv_close(converter);
  EXPECT_EQ("☺", cp437_glyph(0x01));
  EXPECT_EQ("⌂", cp437_glyph(0x7F));
}

TEST(terminal_charset, latin1_gets_its_own_bytes_and_question_marks) {
  const terminal_charset latin1 = make_terminal_charset("ISO-8859-1");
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
  for (const char *codeset : {"UTF-8", "ANSI_X3.4-1968", "", "NO-SUCH-SET", "UTF-16"}) {
    const terminal_charset charset = make_terminal_charset(codeset);
    EXPECT_TRUE(charset.utf8) << codeset;
    EXPECT_EQ("é", terminal_glyph(charset, 0x82)) << codeset;
  }
}

} // namespace
