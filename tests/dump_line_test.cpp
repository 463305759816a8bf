// The line form of the dump file: line ends, LF inside lines, NUL bytes, Ctrl-Z, the 512-byte
// read-ahead buffer, the end test, the string store's limits on a line, and the scan for the
// bytes that stop a run.

#include <string>
#include <vector>

#include "services/base/error_codes.h"
#include "services/files/line_stop_scan.h"
#include "tests/support/dump_fixture.h"
#include "tests/support/expect_fail.h"

namespace {

using namespace std::string_literals;

struct line_case {
  const char *name;
  std::string dump;
  std::vector<std::string> lines;
};

const std::string x511(511, 'x');
const std::string y700(700, 'y');

const line_case line_cases[] = {
    {"empty file", "", {}},
    {"CR", "ab\rcd\r", {"ab", "cd"}},
    {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
    {"CR CR is an empty line", "ab\r\rcd", {"ab", "", "cd"}},
    {"CR LF LF: the second LF starts a line", "ab\r\n\ncd", {"ab", "\ncd"}},
    {"LF alone stays in the line", "ab\ncd\n", {"ab\ncd\n"}},
    {"CR after LF stays in the line", "ab\n\rcd\ref", {"ab\n\rcd", "ef"}},
    {"LF LF CR stays in the line", "a\n\n\rb\r", {"a\n\n\rb"}},
    {"NUL after LF returns to the normal state", "a\n\0\rb"s, {"a\n", "b"}},
    {"NUL inside and at the ends", "\0a\0b\0\r\n\0"s, {"ab", ""}},
    {"NUL before LF of CR LF", "a\r\0\nb"s, {"a", "\nb"}},
    {"empty line at the end", "ab\r\n\r\n", {"ab", ""}},
    {"last line without line end", "ab\r\ncd", {"ab", "cd"}},
    {"CR as the last byte", "ab\r", {"ab"}},
    {"leading and trailing blanks stay", " a, \"b\" \r\n", {" a, \"b\" "}},
    {"Ctrl-Z after a line end",
     "ab\r\n\x1A"
     "cd\r\n",
     {"ab"}},
    {"Ctrl-Z inside a line",
     "ab\x1A"
     "cd\r\n",
     {"ab"}},
    {"Ctrl-Z after CR", "ab\r\x1A\ncd", {"ab"}},
    {"CR at byte 512, LF at 513", x511 + "\r\nnext", {x511, "next"}},
    {"CR at byte 512, a byte given back across the refill", x511 + "\rnext", {x511, "next"}},
    {"LF at byte 512, CR at 513", x511 + "\n\rz", {x511 + "\n\rz"}},
    {"a line across the buffer boundary", "a\r\n" + y700 + "\r\nb", {"a", y700, "b"}},
};

struct dump_line_form : dump_test, ::testing::WithParamInterface<line_case> {};

TEST_P(dump_line_form, reads_lines_until_the_end_test_is_true) {
  const line_case &c = GetParam();
  open_dump(c.dump);
  std::vector<std::string> lines;
  for (;;) {
    const int16_t at_end = dump_at_end();
    ASSERT_TRUE(at_end == 0 || at_end == -1) << at_end;
    if (at_end != 0) break;
    ASSERT_LT(lines.size(), 10u);
    lines.push_back(read_dump_line());
  }
  EXPECT_EQ(c.lines, lines);
  EXPECT_EQ(-1, dump_at_end()) << "the ended state is never left";
  EXPECT_FAILS_WITH(error::input_past_end, read_dump_line());
}

void PrintTo(const line_case &c, std::ostream *out) { *out << c.name; }

std::string case_name(const ::testing::TestParamInfo<line_case> &param_info) {
  return test_name_from(param_info.param.name);
}

INSTANTIATE_TEST_SUITE_P(line_form, dump_line_form, ::testing::ValuesIn(line_cases), case_name);

TEST_F(dump_test, end_test_consumes_nothing_and_reads_nothing_after_ctrl_z) {
  open_dump("a\r\nb\x1A"
            "c\r\n");
  EXPECT_EQ(0, dump_at_end());
  EXPECT_EQ(0, dump_at_end());
  EXPECT_EQ("a", read_dump_line());
  EXPECT_EQ("b", read_dump_line());
  EXPECT_EQ(-1, dump_at_end());
  EXPECT_FAILS_WITH(error::input_past_end, read_dump_line());
}

TEST_F(dump_test, a_failing_read_of_the_dump_ends_the_run) {
  open_dump(std::string(1000, 'z'));
  // The first read gives bytes 1 to 512; the one for byte 513 fails.
  plan_fault({dos_service::read, 2, dos_error::access_denied});
  EXPECT_FAILS_WITH(error::path_file_access_error, read_dump_line());
}

TEST_F(dump_test, a_line_of_32767_bytes_is_an_illegal_function_call) {
  const std::string longest(longest_string_bytes, 'w');
  open_dump(longest + "\r\n" + longest + "w\r\n");
  EXPECT_EQ(longest, read_dump_line());
  forget_dump_line(); // so that the store has room for the next one
  EXPECT_FAILS_WITH(error::illegal_function_call, read_dump_line());
}

TEST_F(dump_test, a_line_the_store_cannot_hold_is_out_of_string_space) {
  // The current line is still alive while the next one is read. Nothing is claimed yet, so
  // the store's free bytes are all it holds.
  const size_t capacity = string_store_free_bytes();
  const size_t first = capacity / 2 + 100;
  const size_t second = capacity - first + 1;
  ASSERT_LT(second, longest_string_bytes);
  open_dump(std::string(first, 'a') + "\r" + std::string(second - 1, 'b') + "\r" +
            std::string(first, 'c') + "\r" + std::string(second, 'd') + "\r");
  EXPECT_EQ(first, read_dump_line().size());
  EXPECT_EQ(second - 1, read_dump_line().size()) << "exactly what the store has left";
  EXPECT_EQ(first, read_dump_line().size());
  EXPECT_FAILS_WITH(error::out_of_string_space, read_dump_line());
}

// Runs of up to three chunks of sixteen bytes, a stop byte at every position of each, over
// fillers just above and below the stops (1Bh, 01h, 0Bh, 19h) and with the high bit set: every
// way of the scan must find the first stop, and a Ctrl-Z only when it stops the run.
TEST(line_stop_scan, every_way_finds_the_first_stop_at_every_position) {
  const char stops[] = {'\r', '\n', '\0', '\x1A'};
  const char fillers[] = {'A', '\x1B', '\x01', '\x0B', '\x19', '\x80', '\xFF'};
  for (size_t length = 0; length <= 48; ++length) {
    for (const char filler : fillers) {
      const std::string plain(length, filler);
      for (const bool ctrl_z_stops : {false, true}) {
        EXPECT_EQ(length, find_line_stop_portable(plain, ctrl_z_stops));
#if defined(__SSE2__)
        EXPECT_EQ(length, find_line_stop_sse2(plain, ctrl_z_stops));
#endif
        for (size_t at = 0; at < length; ++at) {
          for (const char stop : stops) {
            std::string run = plain;
            run[at] = stop;
            if (at + 1 < length) run[length - 1] = '\r'; // a later stop must not win
            const bool stops_here = stop != '\x1A' || ctrl_z_stops;
            const size_t expected = stops_here ? at : (at + 1 < length ? length - 1 : length);
            ASSERT_EQ(expected, find_line_stop_portable(run, ctrl_z_stops))
                << length << " " << at << " " << int{stop};
#if defined(__SSE2__)
            ASSERT_EQ(expected, find_line_stop_sse2(run, ctrl_z_stops))
                << length << " " << at << " " << int{stop};
#endif
          }
        }
      }
    }
  }
}

} // namespace
