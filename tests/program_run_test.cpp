// The fatal error report byte for byte, the key prompt, failures inside the end sequence, the
// start-up checks, and the exit code of each way out.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "conversion/flow_places.h"
#include "platform/dos.h"
#include "platform/dos/test_switch.h"
#include "services/base/error_messages.h"
#include "services/base/program_stop.h"
#include "services/files/channels.h"
#include "services/run/program_run.h"
#include "tests/support/console_fixture.h"
#include "tests/support/temp_drive.h"

namespace {
// Runs small program bodies through run_program and checks what is left behind: text in the file
// behind standard output or on the screen, files on the temporary drive, and the exit code. A test
// sets the consoles, then hands a body to run, which parks it in current_body for run_current_body
// to call. The body ends by returning or through fail, break_program, end_program or
// fail_at_startup. Tests that run several bodies share the screen, the output file and body_ran
// between them.
std::function<void()> current_body;
bool body_ran = false;

void run_current_body() {
  // Set before the call, since a body that fails or ends the program need not come back here.
  body_ran = true;
  current_body();
}

const std::string key_prompt = "Hit any key to return to system";

// The form for redirected output: place is the four hex digits after the fixed segment, so
// ("Overflow", "0000") gives "Overflow in module KOVELTRA at address 1F3A:0000" between two line
// ends. Two reports in a row therefore have an empty line between them.
std::string report_of(const std::string &message, const std::string &place) {
  return "\r\n" + message + " in module KOVELTRA at address 1F3A:" + place + "\r\n";
}

// Sends one byte per call. The channel must be open, because the result of find_channel is
// dereferenced and is null for a closed one.
void put_text(int channel, const std::string &text) {
  for (char c : text)
    put_bytes(*find_channel(channel), std::span(reinterpret_cast<const uint8_t *>(&c), 1));
}

class program_end : public testing::Test {
protected:
  temp_drive drive; // first: it gives handles 0-2 back to the host
  // Members are destroyed in reverse order, so both files are gone before drive is.
  handle_file input{stdin_handle};
  handle_file output{stdout_handle};

  void SetUp() override {
    pretend_console(false, false);
    set_screen_size(25, 80);
    body_ran = false;
  }

  /// Runs `body` as the program and checks the exit code: 2 unless the run ended normally.
  void run(std::function<void()> body, int expected_exit_code = exit_code::stopped) {
    current_body = std::move(body);
    EXPECT_EQ(expected_exit_code, run_program({module_name, main_flow_segment}, run_current_body));
  }

  // Rows without text are dropped, so the line ends around a report do not matter here, and
  // neither does the row a text stands on.
  static std::vector<std::string> screen_lines() {
    std::vector<std::string> lines;
    for (int row = 0; row < screen_rows(); ++row) {
      if (std::string text = screen_row_text(row); !text.empty()) lines.push_back(text);
    }
    return lines;
  }
};

TEST_F(program_end, the_report_is_message_module_and_place_through_redirected_output) {
  run([] {
    // The report takes its address from the last at_place, padded to four digits: 0x0048 becomes
    // "0048".
    at_place(0x0048);
    fail(error::file_not_found);
  });
  EXPECT_EQ(report_of("File not found", "0048"), output.contents());
}

TEST_F(program_end, a_code_without_a_message_is_unprintable_and_places_are_upper_case_hex) {
  run([] {
    at_place(0x01CF);
    fail(99);
  });
  EXPECT_EQ(report_of("Unprintable error", "01CF"), output.contents());
}

TEST_F(program_end, at_the_console_the_report_is_followed_by_the_key_prompt) {
  pretend_console(true, true);
  run([] {
    at_place(0x0048);
    fail(error::file_not_found);
  });
  EXPECT_EQ("", output.contents());
  EXPECT_EQ((std::vector<std::string>{"File not found in module KOVELTRA at address 1F3A:0048",
                                      key_prompt}),
            screen_lines());
}

TEST_F(program_end, the_key_prompt_needs_both_standard_handles_at_the_console) {
  // The second argument is standard output: here the report goes to the screen, but input is
  // elsewhere and no prompt follows. No at_place is called, so the address is 0000.
  pretend_console(false, true);
  run([] { fail(error::overflow); });
  EXPECT_EQ((std::vector<std::string>{"Overflow in module KOVELTRA at address 1F3A:0000"}),
            screen_lines());

  // The first run left its report on the screen; the empty screen expected below is about the
  // second run alone.
  set_screen_size(25, 80);
  pretend_console(true, false);
  run([] { fail(error::overflow); });
  EXPECT_EQ(report_of("Overflow", "0000"), output.contents());
  EXPECT_TRUE(screen_lines().empty());
}

TEST_F(program_end, the_consoles_are_noted_when_the_machine_is_taken_over) {
  pretend_console(true, true);
  run([] {
    // Changed while the body runs: this moves the report to the file but comes too late to cancel
    // the prompt.
    pretend_console(false, false);
    fail(error::overflow);
  });
  // The report goes where standard output now leads; the key prompt follows it all the same.
  EXPECT_EQ(report_of("Overflow", "0000") + "\r\n" + key_prompt + "\r\n", output.contents());
}

TEST_F(program_end, a_break_shows_break_and_the_key_prompt) {
  pretend_console(true, true);
  run([] { break_program(); });
  EXPECT_EQ((std::vector<std::string>{"*Break*", key_prompt}), screen_lines());

  pretend_console(false, false);
  run([] { break_program(); });
  // Unlike a report, the redirected text has no line ends around it.
  EXPECT_EQ("*Break*", output.contents());
}

TEST_F(program_end, the_normal_end_writes_pending_output_and_shows_nothing) {
  pretend_console(true, true);
  dos_set_break_checking(true);
  // Starts as true, so a body that never ran would fail the check below.
  bool checking_in_run = true;
  run(
      [&] {
        checking_in_run = dos_break_checking();
        open_channel("game.fd", 2, channel_mode::writing);
        put_text(2, "sector");
        end_program();
      },
      exit_code::success);
  EXPECT_FALSE(checking_in_run);
  EXPECT_TRUE(dos_break_checking()) << "the user's setting is given back";
  EXPECT_TRUE(screen_lines().empty());
  // put_text left the bytes pending; the end of the program writes them and closes the channel.
  EXPECT_EQ("sector", drive.read_file("game.fd"));
  EXPECT_EQ(nullptr, find_channel(2));
}

// The image file's pending output fails to go at the close: a second report, the closing goes
// on with the next channel, and the key prompt comes once.
void fail_with_two_channels_pending() {
  open_channel("game.fd", 2, channel_mode::writing);
  open_channel("other.fd", 3, channel_mode::writing);
  put_text(2, "0123456789");
  put_text(3, "kept");
  // The second write stores just 3 bytes. It falls on channel 2, so "012" is all that game.fd
  // keeps of "0123456789", while channel 3 is still written in full.
  plan_fault({.service = dos_service::write, .nth = 2, .short_write_bytes = 3});
  at_place(0x0134);
  fail(error::input_past_end);
}

TEST_F(program_end, a_failure_inside_the_end_sequence_is_reported_and_the_end_goes_on) {
  run(fail_with_two_channels_pending);
  // Both reports name 0134, as the place does not change once the end sequence has begun.
  EXPECT_EQ(report_of("Input past end of file", "0134") + report_of("Disk full", "0134"),
            output.contents());
  EXPECT_EQ("012", drive.read_file("game.fd"));
  EXPECT_EQ("kept", drive.read_file("other.fd"));
  EXPECT_EQ(nullptr, find_channel(2));
  EXPECT_EQ(nullptr, find_channel(3));
}

TEST_F(program_end, a_failure_inside_the_end_sequence_at_the_console_prompts_once) {
  pretend_console(true, true);
  run(fail_with_two_channels_pending);
  EXPECT_EQ(
      (std::vector<std::string>{"Input past end of file in module KOVELTRA at address "
                                "1F3A:0134",
                                "Disk full in module KOVELTRA at address 1F3A:0134", key_prompt}),
      screen_lines());
}

TEST_F(program_end, dos_1_ends_at_once_and_dos_2_0_is_refused) {
  pretend_console(true, true);
  set_reported_dos_version(1, 10);
  run([] {}, exit_code::success); // INT 20h carries no exit code
  EXPECT_FALSE(body_ran);
  EXPECT_TRUE(screen_lines().empty());

  set_reported_dos_version(2, 0);
  run([] {});
  // run does not reset body_ran, so false here covers both refused runs.
  EXPECT_FALSE(body_ran);
  EXPECT_EQ((std::vector<std::string>{"Requires DOS 2.10 or later"}), screen_lines())
      << "a start-up message has no location and no key prompt";

  pretend_console(false, false);
  run([] {});
  EXPECT_EQ("\r\nRequires DOS 2.10 or later\r\n", output.contents());

  // 2.10 is the lowest version accepted, and a body that merely returns counts as a normal end.
  set_reported_dos_version(2, 10);
  run([] {}, exit_code::success);
  EXPECT_TRUE(body_ran);
}

// The closing line's error form makes the normal end exit with 1; a failure after it still 2.
TEST_F(program_end, the_error_line_gives_exit_code_1_and_a_later_failure_2) {
  run([] {}, exit_code::success);
  run(
      [] {
        note_error_line();
        end_program();
      },
      exit_code::error_line);
  run([] {
    note_error_line();
    // The failure wins over the noted error line: the exit code is 2, not 1.
    fail(error::file_not_found);
  });
  // The error line noted in the earlier runs does not carry over into a new one.
  run([] { end_program(); }, exit_code::success);
}

TEST_F(program_end, a_start_up_message_after_the_start_has_no_location_or_prompt) {
  pretend_console(true, true);
  run([] { fail_at_startup(startup_message::memory_arena_error); });
  EXPECT_EQ((std::vector<std::string>{"DOS memory-arena error"}), screen_lines());
}

// NO87 is read from the environment block that DOS builds when a program starts.
class program_end_no87 : public testing::Test {
protected:
  // The variable has to be set before dos_start_program, which copies it into the DOS environment;
  // setting it later would have no effect on the run.
  void start_with_no87(const char *value) {
    setenv("NO87", value, 1);
    char name[] = "koveltra";
    char *argv[] = {name, nullptr};
    dos_start_program(1, argv);
  }
  // Unsetting the variable is not enough: DOS is started again so that later tests do not find the
  // old text in its environment block.
  void TearDown() override {
    unsetenv("NO87");
    char name[] = "koveltra";
    char *argv[] = {name, nullptr};
    dos_start_program(1, argv);
  }
};

TEST_F(program_end_no87, its_text_is_shown_without_leading_blanks) {
  start_with_no87("  No coprocessor");
  // As locals, the drive and the files are set up after the DOS start and are gone before TearDown
  // starts it again.
  temp_drive drive;
  handle_file input{stdin_handle};
  handle_file output{stdout_handle};
  pretend_console(false, false);
  EXPECT_EQ(0, run_program({module_name, main_flow_segment}, [] { end_program(); }));
  EXPECT_EQ("No coprocessor\r\n", output.contents());
}

TEST_F(program_end_no87, blanks_alone_show_nothing) {
  start_with_no87("   ");
  temp_drive drive;
  handle_file input{stdin_handle};
  handle_file output{stdout_handle};
  pretend_console(false, false);
  EXPECT_EQ(0, run_program({module_name, main_flow_segment}, [] { end_program(); }));
  // With the blanks removed nothing is left, and then the line end is left out too.
  EXPECT_EQ("", output.contents());
}

// Codes 0 and 255 stand for those without a message of their own; they get the fallback text, not
// a null pointer.
TEST(error_messages, every_code_has_its_text) {
  const std::pair<error_code, const char *> table[] = {
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {0, "Unprintable error"},
      {255, "Unprintable error"},
  };
  // int{code} makes a failed check print the code as a number, even if error_code is a
  // character-sized type.
  for (const auto &[code, text] : table)
    EXPECT_STREQ(text, error_message(code)) << int{code};
}
} // namespace
