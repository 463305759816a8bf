// Code page 437 glyphs, the tables of the 8-bit sets, and the terminal's character set made
// from a locale's name.

#include <gtest/gtest.h>

#include <iconv.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/bios/cp437.h"
#include "platform/bios/eight_bit_sets.h"
#include "platform/bios/locale_codeset.h"
#include "platform/bios/terminal_charset.h"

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
      in_left == 0 &&
      // A set that combines characters (CP1255, CP1258) holds a base character until the end.
      iconv(converter, nullptr, nullptr, &out_at, &out_left) != static_cast<size_t>(-1);
  iconv_close(converter);
  if (!done) return std::nullopt;
  return std::string(out, static_cast<size_t>(out_at - out));
}

// The character of a byte of a set as iconv has it, 0 where iconv has none.
char32_t iconv_code_point(const char *codeset, int byte) {
  std::optional<std::string> utf8 =
      iconv_convert("UTF-8", codeset, std::string(1, static_cast<char>(byte)));
  return (utf8 ? utf8_code_point(*utf8) : std::nullopt).value_or(0);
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

// Every table is the C library's own set, byte for byte, and is found by its names.
TEST(eight_bit_sets, tables_agree_with_iconv) {
  for (const eight_bit_set &set : list_eight_bit_sets()) {
    const std::string name(set.name);
    for (size_t at = 0; at < set.high_half.size(); ++at)
      ASSERT_EQ(iconv_code_point(name.c_str(), static_cast<int>(0x80 + at)),
                static_cast<char32_t>(set.high_half[at]))
          << name << " byte " << 0x80 + at;
    EXPECT_EQ(&set, find_eight_bit_set(normalise_codeset(set.name))) << name;
    for (const char *alias : set.aliases)
      EXPECT_TRUE(*alias == '\0' || find_eight_bit_set(alias) == &set) << alias;
  }
  EXPECT_EQ(nullptr, find_eight_bit_set("eucjp"));
  EXPECT_EQ(nullptr, find_eight_bit_set(""));
}

TEST(locale_codeset, names_give_their_sets) {
  const struct {
    const char *name;
    const char *codeset;
  } cases[] = {
      {"", ""},
      {"C", ""},
      {"POSIX", ""},
      {"C.UTF-8", "utf8"},
      {"en_US.UTF-8", "utf8"},
      {"fr_FR.utf8", "utf8"},
      {"fr_FR.ISO-8859-1", "iso88591"},
      {"fr_FR.iso88591", "iso88591"},
      {"de_DE.ISO8859-15@euro", "iso885915"},
      {"ru_RU.KOI8-R", "koi8r"},
      {"ja_JP.eucJP", "eucjp"},
      {"/home/user/locales/fr_FR.ISO-8859-1", "iso88591"},
      // Without a codeset: the set the C library's locale of that name has.
      {"fr_FR", "iso88591"},
      {"fr_FR@euro", "iso885915"},
      {"ru_RU", "iso88595"},
      {"uk_UA", "koi8u"},
      {"zh_CN", "gb2312"},
      {"sr_RS@latin", "utf8"},
      {"xx_YY", "utf8"},
  };
  for (const auto &entry : cases)
    EXPECT_EQ(entry.codeset, codeset_of_locale(entry.name)) << entry.name;
  EXPECT_EQ("iso88591", normalise_codeset("8859-1"));
  EXPECT_EQ("cp1252", normalise_codeset("CP-1252"));
}

// The names without a codeset agree with the C library's list of supported locales, where the
// machine has it.
TEST(locale_codeset, legacy_names_agree_with_the_supported_list) {
  std::ifstream list("/usr/share/i18n/SUPPORTED");
  if (!list) GTEST_SKIP() << "no /usr/share/i18n/SUPPORTED (Debian's locales package)";
  std::string name;
  std::string codeset;
  int checked = 0;
  while (list >> name >> codeset) {
    if (name.find('.') != std::string::npos) continue;
    EXPECT_EQ(normalise_codeset(codeset), codeset_of_locale(name)) << name;
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

// LC_ALL, then LC_CTYPE, then LANG: the first that is set and not empty.
TEST(locale_codeset, environment_follows_the_c_library_order) {
  const struct {
    const char *all, *ctype, *lang, *name;
  } cases[] = {
      {nullptr, nullptr, nullptr, ""},
      {nullptr, nullptr, "fr_FR.UTF-8", "fr_FR.UTF-8"},
      {nullptr, "fr_FR.ISO-8859-1", "fr_FR.UTF-8", "fr_FR.ISO-8859-1"},
      {"C", "fr_FR.ISO-8859-1", "fr_FR.UTF-8", "C"},
      {"", "", "ru_RU.KOI8-R", "ru_RU.KOI8-R"},
  };
  for (const auto &entry : cases) {
    const char *variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char *values[] = {entry.all, entry.ctype, entry.lang};
    for (int at = 0; at < 3; ++at)
      values[at] ? setenv(variables[at], values[at], 1) : unsetenv(variables[at]);
    EXPECT_EQ(entry.name, environment_locale_name());
  }
  for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"})
    unsetenv(variable);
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

TEST(terminal_charset, other_tables_give_their_own_bytes) {
  const terminal_charset koi8r = make_terminal_charset("koi8r");
  ASSERT_FALSE(koi8r.utf8);
  EXPECT_EQ("\x80", terminal_glyph(koi8r, 0xC4)); // ─
  EXPECT_EQ("?", terminal_glyph(koi8r, 0x82));    // é is not in KOI8-R
  EXPECT_EQ(0xC4, koi8r.byte_of_high[0]);
  const terminal_charset cp850 = make_terminal_charset("IBM850");
  EXPECT_EQ("\x82", terminal_glyph(cp850, 0x82)); // é where code page 437 has it
  EXPECT_EQ("\xBD", terminal_glyph(cp850, 0x9B)); // ¢ where code page 850 has it
  EXPECT_EQ("?", terminal_glyph(cp850, 0xE0));    // α, which it lacks
}

TEST(terminal_charset, utf8_for_utf8_ascii_and_no_set) {
  for (const char *codeset : {"UTF-8", "utf8", "ANSI_X3.4-1968", "ASCII", ""}) {
    const terminal_charset charset = make_terminal_charset(codeset);
    EXPECT_TRUE(charset.utf8) << codeset;
    EXPECT_EQ("é", terminal_glyph(charset, 0x82)) << codeset;
  }
}

// A set without a table (EUC-JP, GB18030, a misspelt name) keeps ASCII, which they all share,
// and nothing else: "?" for the other glyphs, no key from a byte 80h-FFh.
TEST(terminal_charset, a_set_without_a_table_keeps_ascii_alone) {
  for (const char *codeset : {"EUC-JP", "GB18030", "SUCH-SET"}) {
    const terminal_charset charset = make_terminal_charset(codeset);
    ASSERT_FALSE(charset.utf8) << codeset;
    EXPECT_EQ("A", terminal_glyph(charset, 'A'));
    EXPECT_EQ("?", terminal_glyph(charset, 0x82));
    EXPECT_EQ("?", terminal_glyph(charset, 0x01));
    EXPECT_EQ(" ", terminal_glyph(charset, 0x00));
    for (uint8_t byte : charset.byte_of_high)
      EXPECT_EQ(0, byte);
  }
}

} // namespace
