// Number texts: the decimal and based forms, their type marks, the 255-byte window, exact
// rounding to a double, and the integer and one-byte conversions after them.

#include "services/numbers/number_text.h"

#include <cfloat>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "services/base/error_codes.h"
#include "tests/support/expect_fail.h"

namespace {

struct real_case {
  std::string text;
  double value;
};

std::string blanks(size_t count) { return std::string(count, ' '); }

TEST(text_to_real, gives_the_value_of_each_form) {
  const real_case cases[] = {
      // No number at the start.
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"x12", 0},
      {".", 0},
      {"-", 0},
      {"E5", 0},
      // Blanks, signs, points.
      {" 12", 12},
      {"12 ", 12},
      {"1 2", 12},
      {" 1 2 3", 123},
      {"1\t2\n3\r4", 1234},
      {"-7", -7},
      {"+7", 7},
      {"--7", 0},
      {"- 7", -7},
      {"+-7", 0},
      {".5", 0.5},
      {"5.", 5},
      {"1.2.3", 1.2},
      {"12abc", 12},
      {"-0", 0},
      // Exponents.
      {"1E3", 1000},
      {"1e3", 1000},
      {"1D2", 100},
      {"1d2", 100},
      {"1E", 1},
      {"1E+", 1},
      {"1E+2", 100},
      {"1 E - 2", 0.01},
      {"15E-1", 1.5},
      {"1E-99999", 0},
      {"1E-65536", 0}, // the exponent clamps, it does not wrap to 0
      {"0E99999", 0},
      {"40000", 40000},
      // Type marks that pass.
      {"5%", 5},
      {"5 %", 5},
      {"-32768%", -32768},
      {"70000&", 70000},
      {"-2147483648&", -2147483648.0},
      {"5#", 5},
      {"5!", 5},
      {"1.5!", 1.5},
      // Hexadecimal.
      {"&HFF", 255},
      {"&hff", 255},
      {"&HfF", 255},
      {"&H0A", 10},
      {"&H", 0},
      {"&H 12", 0},
      {"&HZ9", 0},
      {"&HA", 10},
      {"&HA ", 10},
      {"&H5G", 5},
      {"&H-1", -1},
      {"&H-F", -15},
      {"&H+F", 15},
      {"&H-0", 0},
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&HFFFF", -1},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0},
      {"&HFFFF&", 65535},
      {"&H-1&", -1},
      {"&H5%", 5},
      {"&HFFFF%", -1},
      {"&H-8000%", -32768},
      {"&H5 %", 5},
      {"&H123456789", 0x12345678}, // too wide: the value stops before the ninth digit
      // Octal.
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&18", 1},
      {"&", 0},
      {"&-7", -7},
      {"&O177777", -1},
      // What may stand before a prefix: a CR starts a decimal number instead.
      {" &H10", 16},
      {"\n&H10", 16},
      {"\t&H10", 16},
      {"\r&H10", 0},
      {"\r12", 12},
      {"-&", 0},
  };
  for (const real_case &c : cases) {
    const double value = text_to_real(c.text);
    EXPECT_EQ(c.value, value) << '"' << c.text << '"';
    EXPECT_FALSE(value == 0 && std::signbit(value)) << '"' << c.text << '"' << " gave -0";
  }
}

TEST(text_to_real, reads_only_255_bytes_from_where_the_number_begins) {
  const std::string decimal_in = "1" + blanks(253) + "2";  // "2" is the 255th byte
  const std::string decimal_out = "1" + blanks(254) + "2"; // "2" is the 256th byte
  EXPECT_EQ(12, text_to_real(decimal_in));
  EXPECT_EQ(1, text_to_real(decimal_out));
  EXPECT_EQ(12, text_to_real(blanks(300) + decimal_in)) << "leading blanks are not counted";
  EXPECT_EQ(5, text_to_real("5" + blanks(254) + "%")) << "a mark beyond the window is not read";

  // The window of a based number starts after its prefix.
  EXPECT_EQ(1, text_to_real("&H" + std::string(254, '0') + "1"));
  EXPECT_EQ(0, text_to_real("&H" + std::string(255, '0') + "1"));
  EXPECT_EQ(1, text_to_real("&" + std::string(254, '0') + "1"));

  // 300 digits: only those in the window place the point.
  EXPECT_EQ(1e254, text_to_real("1" + std::string(299, '0')));
}

TEST(text_to_real, rounds_the_18_significant_digits_once_to_a_double) {
  const real_case cases[] = {
      {"123456789012345678", 123456789012345678.0},
      // The 19th and later digits stand as zeros, before the point and after it.
      {"1234567890123456789012", 1234567890123456780000.0},
      {"1.234567890123456789", 1.23456789012345678},
      {"00000000001234567890123456789", 1234567890123456780.0},
      {"0.0000000001234567890123456789", 1.23456789012345678e-10},
      // 2^60 + 128 lies halfway; ...109 lies above it but reads as ...100, below it: 2^60.
      {"1152921504606847109", 1152921504606846976.0},
      // Halfway cases go to the even neighbour.
      {"9007199254740993", 9007199254740992.0},     // 2^53 + 1
      {"9007199254740995", 9007199254740996.0},     // 2^53 + 3
      {"144115188075855888", 144115188075855872.0}, // 2^57 + 16
      {"144115188075855920", 144115188075855936.0}, // 2^57 + 48
      // Values a rounding through a 64-bit mantissa first would miss by one unit.
      {"871.783068738629197", 0x1.b3e43b98af775p+9},
      {"707412319766442259E10", 0x1.6db93daf78655p+92},
      {"979064448089762714E25", 0x1.c19079083e805p+142},
      // The edges of the range.
      {"1.7976931348623157E308", DBL_MAX},
      {"1.7976931348623158E308", DBL_MAX},
      {"-1.7976931348623158E308", -DBL_MAX},
      {"2.2250738585072014E-308", DBL_MIN},
      {"1E-320", 1e-320},
      {"4.9406564584124654E-324", 0x1p-1074},
      {"2.4703282292062328E-324", 0x1p-1074}, // just above half the smallest subnormal
      {"2.4703282292062327E-324", 0},         // just below it
      {"-2.4703282292062327E-324", 0},
  };
  for (const real_case &c : cases) {
    const double value = text_to_real(c.text);
    EXPECT_EQ(c.value, value) << '"' << c.text << '"';
    EXPECT_FALSE(value == 0 && std::signbit(value)) << '"' << c.text << '"';
  }
}

struct failing_case {
  std::string text;
  error_code code;
};

TEST(text_to_real, fails_on_overflow_and_marks_that_do_not_fit) {
  const failing_case cases[] = {
      {"1E400", error::overflow},
      {"1E99999", error::overflow},
      {"1E65536", error::overflow},
      {"1.7976931348623159E308", error::overflow},
      {"-1.7976931348623159E308", error::overflow},
      {"1E400#", error::overflow},
      {"1E400!", error::overflow},
      {"1.5%", error::type_mismatch},
      {"40000%", error::type_mismatch},
      {"-32769%", error::type_mismatch},
      {"1E2%", error::type_mismatch},
      {"%", error::type_mismatch},
      {"-%", error::type_mismatch},
      {"2147483648&", error::type_mismatch},
      {"1.0&", error::type_mismatch},
      {"1E400%", error::type_mismatch}, // the mark is reported before the overflow
      {"1E400&", error::type_mismatch},
      {"&H%", error::type_mismatch},
      {"&H&", error::type_mismatch},
      {"&H10000%", error::type_mismatch},
      {"&H-8001%", error::type_mismatch},
      {"&H80000000&", error::type_mismatch},
      {"&H-80000001&", error::type_mismatch},
      {"&H100000000&", error::type_mismatch}, // too wide for either mark
      {"&H100000000%", error::type_mismatch},
      {"&O40000000000&", error::type_mismatch},
  };
  for (const failing_case &c : cases)
    EXPECT_FAILS_WITH(c.code, text_to_real(c.text)) << '"' << c.text << '"';
  EXPECT_EQ(-2147483648.0, text_to_real("&H-80000000&"));
}

TEST(real_to_int16, rounds_to_nearest_with_ties_to_even) {
  const struct {
    double real;
    int16_t integer;
  } cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-2.5, -2},
      {-0.4, 0},
      {0.49999999999999994, 0},
      {2.5000000000000004, 3},
      {32767.4, 32767},
      {-32768.5, -32768},
      {-32767.5, -32768},
      {0x1p-1074, 0},
      {-0.0, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.integer, real_to_int16(c.real)) << c.real;

  const double out_of_range_values[] = {32767.5, 32768.0,  -32768.50000000001, -40000.0,
                                        1e300,   HUGE_VAL, -HUGE_VAL,          NAN};
  for (const double out_of_range : out_of_range_values)
    EXPECT_FAILS_WITH(error::overflow, real_to_int16(out_of_range)) << out_of_range;
}

TEST(text_to_int16, reads_the_number_then_rounds_it) {
  const struct {
    std::string text;
    int16_t value;
  } cases[] = {
      {"", 0},
      {"1.5", 2},
      {"2.5", 2},
      {"3.5", 4},
      {"-0.4", 0},
      {".5", 0},
      {"15E-1", 2},
      {" 0", 0},
      {"-1", -1},
      {"&H", 0},
      {"&H0", 0},
      {"&H00", 0},
      {"&H7", 7},
      {"&Hff", 255},
      {"&H0d", 13},
      {"&H1A", 26},
      {"&H 5", 0},
      {"&H5 ", 5},
      {"&H-1", -1},
      {"&H-F", -15},
      {"&HG1", 0},
      {"&H\x00"
       "1",
       0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.value, text_to_int16(c.text)) << '"' << c.text << '"';

  EXPECT_FAILS_WITH(error::overflow, text_to_int16("40000"));
  EXPECT_FAILS_WITH(error::overflow, text_to_int16("&H10000"));
  EXPECT_FAILS_WITH(error::overflow, text_to_int16("32767.5"));
  EXPECT_FAILS_WITH(error::overflow, text_to_int16("1E400"));
  EXPECT_FAILS_WITH(error::type_mismatch, text_to_int16("&H%"));
}

} // namespace
