// The terminal mirror, checked through a terminal emulator: first its bytes alone, then the
// screen and terminal code of a child process on a pseudo-terminal.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/bios/terminal_mirror.h"
#include "platform/dos.h"
#include "tests/support/pty_run.h"
#include "tests/support/vterm_screen.h"

#include <vterm.h>

namespace {

constexpr int rows = 5;
constexpr int columns = 12;

struct mirrored_terminal {
  terminal_mirror mirror;
  std::unique_ptr<vterm_screen> screen = make_vterm_screen(rows, columns);
  mirrored_terminal() { mirror_start(mirror, rows, columns); }
  void flush() {
    mirror_settle(mirror);
    feed_vterm(*screen, mirror.output);
    mirror.output.clear();
  }
  void write_text(int row, int column, std::string_view bytes) {
    for (char c : bytes)
      mirror_cell(mirror, row, column++, static_cast<uint8_t>(c));
    flush();
  }
};

void expect_cursor(const vterm_screen &screen, int row, int column) {
  vterm_cursor at = vterm_cursor_position(screen);
  EXPECT_EQ(at.row, row);
  EXPECT_EQ(at.column, column);
}

TEST(terminal_mirror, shows_code_page_glyphs) {
  mirrored_terminal t;
  t.write_text(0, 0, "Termin\x82 OK");
  t.write_text(1, 2, "\x01\x02\x0d\x1b\x7f\xdb\xe1");
  t.write_text(2, 0, std::string_view("a\0b", 3)); // 00h shows as a blank
  EXPECT_EQ(vterm_row(*t.screen, 0), "Terminé OK");
  EXPECT_EQ(vterm_row(*t.screen, 1), "  ☺☻♪←⌂█ß");
  EXPECT_EQ(vterm_row(*t.screen, 2), "a b");
}

TEST(terminal_mirror, writes_only_what_changes) {
  mirrored_terminal t;
  t.write_text(0, 0, "ABC");
  mirror_cursor(t.mirror, {0, 3});
  t.flush();
  t.write_text(0, 0, "ABC");
  mirror_cursor(t.mirror, {0, 3});
  EXPECT_EQ(t.mirror.output, "");
  t.write_text(0, 1, "x");
  EXPECT_EQ(vterm_row(*t.screen, 0), "AxC");
}

TEST(terminal_mirror, first_write_covers_what_was_there) {
  mirrored_terminal t;
  feed_vterm(*t.screen, "old shell text");
  t.write_text(0, 0, "     ");                        // blanks over text not ours do go out
  EXPECT_EQ(vterm_row(*t.screen, 0), "     hell te"); // 12 columns: "old shell te"
}

TEST(terminal_mirror, places_cells_and_cursor_anywhere) {
  mirrored_terminal t;
  // The last column leaves the terminal waiting to wrap; the next cell must still land.
  t.write_text(1, columns - 1, "Z");
  t.write_text(3, 4, "q");
  t.write_text(3, 0, "p");
  t.write_text(3, 2, "r");
  EXPECT_EQ(vterm_row(*t.screen, 1), "           Z");
  EXPECT_EQ(vterm_row(*t.screen, 2), "");
  EXPECT_EQ(vterm_row(*t.screen, 3), "p r q");
  for (screen_position to : {screen_position{4, 11}, {4, 10}, {4, 0}, {0, 5}, {0, 6}, {2, 3}}) {
    mirror_cursor(t.mirror, to);
    t.flush();
    expect_cursor(*t.screen, to.row, to.column);
  }
}

// Bytes still on their way when the terminal changes size land where the terminal has moved
// the cursor's row (a rewrapping terminal that grows takes rows back from its history above):
// moves on the cursor's row, the one out of the wait to wrap after the last column included,
// and the timer's settling move are relative, never to a row by its number.
TEST(terminal_mirror, moves_on_the_cursor_row_land_wherever_the_row_went) {
  mirrored_terminal t;
  mirror_cursor(t.mirror, {4, 0});
  for (int column = 0; column < columns; ++column)
    mirror_cell(t.mirror, 4, column, static_cast<uint8_t>("Fin de trait"[column]));
  // These went out before the resize (all 12 columns: the terminal waits to wrap); the row is
  // two rows higher after it.
  t.mirror.output.clear();
  auto moved = make_vterm_screen(rows, columns);
  feed_vterm(*moved, "\x1b[3HFin de trait");
  mirror_cell(t.mirror, 4, 0, 'f');
  mirror_cell(t.mirror, 4, 11, 'T');
  mirror_cursor(t.mirror, {4, 4});
  const screen_position before = t.mirror.cursor;
  const std::string settle = mirror_settle_move(t.mirror);
  EXPECT_EQ(before.row, t.mirror.cursor.row); // the mirror is left as it was
  EXPECT_EQ(before.column, t.mirror.cursor.column);
  const std::string sent = t.mirror.output + settle;
  EXPECT_EQ(std::string::npos, sent.find('H')) << sent;
  feed_vterm(*moved, sent);
  EXPECT_EQ("fin de traiT", vterm_row(*moved, 2));
  expect_cursor(*moved, 2, 4);
  EXPECT_EQ("", vterm_row(*moved, 4));
}

TEST(terminal_mirror, scrolls_only_the_region) {
  mirrored_terminal t;
  for (int row = 0; row < rows; ++row)
    t.write_text(row, 0, std::string(3, static_cast<char>('a' + row)));
  mirror_scroll_up(t.mirror, 0, rows - 2);
  mirror_cursor(t.mirror, {1, 1});
  t.flush();
  EXPECT_EQ(vterm_row(*t.screen, 0), "bbb");
  EXPECT_EQ(vterm_row(*t.screen, 2), "ddd");
  EXPECT_EQ(vterm_row(*t.screen, 3), "");
  EXPECT_EQ(vterm_row(*t.screen, 4), "eee");
  expect_cursor(*t.screen, 1, 1);
  // The mirror knows the new content: rewriting it sends nothing.
  t.write_text(0, 0, "bbb");
  EXPECT_EQ(t.mirror.output, "");
  mirror_scroll_up(t.mirror, 2, 4);
  t.flush();
  EXPECT_EQ(vterm_row(*t.screen, 1), "ccc");
  EXPECT_EQ(vterm_row(*t.screen, 3), "eee");
  EXPECT_EQ(vterm_row(*t.screen, 4), "");
}

// Known blanks between two words are written as blanks, shorter than a cursor move; a cursor
// that is where it belongs is not moved; the region of the same rows is set once.
TEST(terminal_mirror, sends_the_fewest_bytes) {
  mirrored_terminal t;
  t.write_text(rows - 2, 0, "     "); // the cells are known blanks now
  mirror_cursor(t.mirror, {rows - 2, 5});
  for (int column : {0, 1, 4})
    mirror_cell(t.mirror, rows - 2, column, static_cast<uint8_t>("ab  c"[column]));
  mirror_settle(t.mirror); // the cursor is where it belongs already
  EXPECT_EQ(t.mirror.output, "\x1b[4Hab  c");
  t.flush();
  EXPECT_EQ(vterm_row(*t.screen, rows - 2), "ab  c");
  std::string sent;
  for (int i = 0; i < 3; ++i) {
    mirror_scroll_up(t.mirror, 0, rows - 2);
    mirror_cursor(t.mirror, {rows - 2, 0});
    sent += t.mirror.output;
    t.flush();
  }
  EXPECT_EQ(1u, std::count(sent.begin(), sent.end(), 'r')) << sent; // one DECSTBM
  EXPECT_EQ(vterm_row(*t.screen, rows - 5), "ab  c");
}

// A terminal smaller than display memory shows the cursor's row and the text around it: with
// a row below the cursor when it has three rows or more, the row above on two rows, the line
// just ended with the cursor after it on one row, and the part of the row around the cursor
// when it is narrower. A one-row scrolling area is drawn again instead of being a region.
TEST(terminal_mirror, a_smaller_terminal_shows_the_text_around_the_cursor) {
  struct view_case {
    int terminal_rows;
    int terminal_columns;
    screen_position cursor;
    std::vector<std::string> shown;
    screen_position cursor_on_terminal;
  };
  const std::vector<view_case> cases = {
      {3, columns, {3, 0}, {"c", "", "e"}, {1, 0}},  {2, columns, {3, 0}, {"c", ""}, {1, 0}},
      {1, columns, {3, 0}, {"c"}, {0, 1}}, // row 3 is empty: the line above, cursor after it
      {1, columns, {2, 1}, {"c"}, {0, 1}}, // the cursor's own row when it is not at its start
      {4, 5, {1, 10}, {"", "hijk", "", ""}, {1, 3}}, // narrower: the part around column 10
  };
  for (const view_case &c : cases) {
    SCOPED_TRACE(std::to_string(c.terminal_rows) + " x " + std::to_string(c.terminal_columns));
    mirrored_terminal t;
    t.write_text(1, 0, "abcdefghijk");
    for (int row : {2, 4})
      t.write_text(row, 0, std::string(1, static_cast<char>('a' + row)));
    vterm_set_size(t.screen->terminal.get(), c.terminal_rows, c.terminal_columns);
    mirror_resize(t.mirror, c.terminal_rows, c.terminal_columns);
    mirror_cursor(t.mirror, c.cursor);
    mirror_redraw(t.mirror, cursor_shape::underline, true);
    t.flush();
    std::vector<std::string> shown;
    for (int row = 0; row < c.terminal_rows; ++row)
      shown.push_back(vterm_row(*t.screen, row));
    EXPECT_EQ(c.shown, shown);
    expect_cursor(*t.screen, c.cursor_on_terminal.row, c.cursor_on_terminal.column);
  }
}

TEST(terminal_mirror, a_small_terminal_follows_scrolls_and_typing) {
  mirrored_terminal t;
  vterm_set_size(t.screen->terminal.get(), 1, columns);
  mirror_resize(t.mirror, 1, columns);
  mirror_redraw(t.mirror, cursor_shape::underline, true);
  for (const char *line : {"line one", "line two"}) {
    t.write_text(3, 0, line);
    mirror_scroll_up(t.mirror, 0, rows - 2);
    mirror_cursor(t.mirror, {3, 0});
    t.flush();
    EXPECT_EQ(vterm_row(*t.screen, 0), line); // the line ended stays in sight
    expect_cursor(*t.screen, 0, 8);
  }
  EXPECT_EQ(t.mirror.output.find('r'), std::string::npos); // never a one-row region
  // Typing on a narrower terminal: the cursor and the text before it stay in view.
  mirrored_terminal narrow;
  vterm_set_size(narrow.screen->terminal.get(), rows, 6);
  mirror_resize(narrow.mirror, rows, 6);
  mirror_redraw(narrow.mirror, cursor_shape::underline, true);
  const std::string typed = "0123456789A";
  for (int column = 0; column < static_cast<int>(typed.size()); ++column) {
    mirror_cell(narrow.mirror, 0, column, static_cast<uint8_t>(typed[static_cast<size_t>(column)]));
    mirror_cursor(narrow.mirror, {0, column + 1});
    narrow.flush();
    const vterm_cursor at = vterm_cursor_position(*narrow.screen);
    const std::string row = vterm_row(*narrow.screen, 0);
    ASSERT_GE(at.column, 1) << column;
    EXPECT_EQ(row[static_cast<size_t>(at.column - 1)], typed[static_cast<size_t>(column)]) << row;
  }
  EXPECT_EQ(vterm_row(*narrow.screen, 0), "6789A");
}

TEST(terminal_mirror, cursor_shape_and_visibility) {
  mirrored_terminal t;
  mirror_cursor_shape(t.mirror, cursor_shape::half_block);
  mirror_cursor_visible(t.mirror, false);
  t.flush();
  EXPECT_EQ(t.screen->cursor_shape, 1); // block
  EXPECT_FALSE(t.screen->cursor_visible);
  mirror_cursor_shape(t.mirror, cursor_shape::underline);
  mirror_cursor_visible(t.mirror, true);
  t.flush();
  EXPECT_EQ(t.screen->cursor_shape, 2);
  EXPECT_TRUE(t.screen->cursor_visible);
}

TEST(terminal_mirror, redraw_and_release) {
  mirrored_terminal t;
  t.write_text(0, 0, "A");
  t.write_text(4, columns - 1, "\x82");
  feed_vterm(*t.screen, "\x1b[2;3rjunk everywhere");
  mirror_cursor(t.mirror, {2, 5});
  mirror_redraw(t.mirror, cursor_shape::underline, true);
  t.flush();
  EXPECT_EQ(vterm_row(*t.screen, 0), "A");
  EXPECT_EQ(vterm_row(*t.screen, 1), "");
  EXPECT_EQ(vterm_row(*t.screen, 4), "           é");
  expect_cursor(*t.screen, 2, 5);
  mirror_scroll_up(t.mirror, 0, 3);
  mirror_cursor(t.mirror, {3, 7});
  mirror_release(t.mirror, 3);
  t.flush();
  expect_cursor(*t.screen, 3, 7);
  // No region is left behind: a line feed at the bottom scrolls the whole screen.
  feed_vterm(*t.screen, "\x1b[5;1H\n");
  EXPECT_EQ(vterm_row(*t.screen, 3), "           é");
}

// --- The screen and terminal code of a whole process on a pseudo-terminal ---------------------

void teletype(std::string_view bytes) {
  for (char c : bytes)
    screen_teletype(static_cast<uint8_t>(c));
}

bool same_modes(const termios &a, const termios &b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

pty_options sized(int rows_wanted, int columns_wanted, bool answering = true) {
  pty_options options;
  options.rows = rows_wanted;
  options.columns = columns_wanted;
  options.answer_requests = answering;
  return options;
}

bool raw_modes(const termios &t) {
  return (t.c_lflag & (ECHO | ICANON | ISIG)) == 0 && (t.c_iflag & (IXON | ICRNL)) == 0;
}

TEST(terminal_on_pty, takes_the_cursor_position_and_scrolls_above_the_last_row) {
  auto run = start_pty_function(
      [] {
        // Some text from before the program: the cursor stands at row 1, column 2.
        if (write(STDOUT_FILENO, "abc\r\nde", 7) != 7) return 1;
        machine_take_over();
        teletype("X");
        screen_put_cell(screen_rows() - 1, 0, 'L');
        screen_put_cell(0, 0, 0x82);
        screen_scroll_up(0, screen_rows() - 2);
        screen_set_cursor({3, 4});
        screen_flush(); // _exit skips the way out that sends what the screen batched
        return 0;
      },
      sized(6, 20));
  ASSERT_EQ(pty_wait_exit(*run), 0);
  EXPECT_EQ(pty_screen_text(*run), "deX\n\n\n\n\nL");
}

// Batched bytes are not held back where a person could see them: text shown before the program
// goes quiet reaches the terminal within a frame or so, while the program still sleeps.
TEST(terminal_on_pty, text_reaches_the_terminal_while_the_program_is_quiet) {
  auto run = start_pty_function([] {
    machine_take_over();
    teletype("sector 1");
    // Quiet for long, whatever signal the batch's timer brings; the test kills it.
    for (int slice = 0; slice < 3000; ++slice)
      usleep(10'000);
    return 0;
  });
  // Only the program's sleep can send the text here; the bound is generous for a loaded machine.
  EXPECT_TRUE(pty_wait_for_text(*run, "sector 1", 10'000)) << pty_screen_text(*run);
  EXPECT_EQ(pty_wait_exit(*run, 0), -1); // still asleep
}

TEST(terminal_on_pty, sizes_the_screen_from_the_terminal) {
  auto run = start_pty_function(
      [] {
        machine_take_over();
        return screen_rows() == 7 && screen_columns() == 33 ? 0 : 1;
      },
      sized(7, 33));
  EXPECT_EQ(pty_wait_exit(*run), 0);
}

TEST(terminal_on_pty, a_silent_terminal_puts_the_cursor_on_the_last_row) {
  auto run = start_pty_function(
      [] {
        machine_take_over();
        teletype("X");
        screen_flush();
        return 0;
      },
      sized(6, 20, false));
  ASSERT_EQ(pty_wait_exit(*run), 0);
  EXPECT_EQ(vterm_row(*run->screen, 5), "X");
}

// The child reports its terminal modes through a pipe at each step.
struct mode_steps {
  termios before, taken, handed_back, taken_back, given_back;
};

TEST(terminal_on_pty, raw_mode_is_set_and_given_back) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  auto run = start_pty_function([&] {
    mode_steps steps{};
    tcgetattr(STDIN_FILENO, &steps.before);
    machine_take_over();
    tcgetattr(STDIN_FILENO, &steps.taken);
    machine_hand_back();
    tcgetattr(STDIN_FILENO, &steps.handed_back);
    machine_take_back();
    tcgetattr(STDIN_FILENO, &steps.taken_back);
    terminal_give_back_for_good();
    tcgetattr(STDIN_FILENO, &steps.given_back);
    return write(channel[1], &steps, sizeof steps) == sizeof steps ? 0 : 1;
  });
  close(channel[1]);
  ASSERT_EQ(pty_wait_exit(*run), 0);
  mode_steps steps{};
  ASSERT_EQ(read(channel[0], &steps, sizeof steps), static_cast<ssize_t>(sizeof steps));
  close(channel[0]);
  EXPECT_FALSE(raw_modes(steps.before));
  EXPECT_TRUE(raw_modes(steps.taken));
  // Around a child program: the normal modes, less echo and line editing.
  termios quiet = steps.before;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON));
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  EXPECT_TRUE(same_modes(steps.handed_back, quiet));
  EXPECT_TRUE(same_modes(steps.taken_back, steps.taken));
  EXPECT_TRUE(same_modes(steps.given_back, steps.before));
}

// Exit paths that must give the terminal back: leaving main, dos_exit, a signal answered after
// the call in progress by the platform's own handler (death by the signal), and a fault.
TEST(terminal_on_pty, every_way_out_gives_the_terminal_back) {
  struct way_out {
    const char *name;
    int (*body)();
    int exit_code;
  };
  const way_out ways[] = {
      {"return from main",
       [] {
         machine_take_over();
         return 0;
       },
       0},
      {"dos_exit",
       []() -> int {
         machine_take_over();
         dos_exit(7);
       },
       7},
      {"SIGTERM",
       [] {
         machine_take_over();
         raise(SIGTERM);
         bios_read_key(); // no key comes: the signal is answered
         return 0;
       },
       128 + SIGTERM},
      {"SIGHUP",
       [] {
         machine_take_over();
         raise(SIGHUP);
         bios_read_key(); // no key comes: the signal is answered
         return 0;
       },
       128 + SIGHUP},
      {"uncaught exception",
       []() -> int {
         machine_take_over();
         std::terminate();
       },
       128 + SIGABRT},
  };
  for (const auto &way : ways) {
    // exit, not _exit: leaving main runs the atexit safety net.
    auto run = start_pty_function([&]() -> int { exit(way.body()); });
    termios before = run->modes_at_start; // read before the child could set raw mode
    EXPECT_EQ(pty_wait_exit(*run), way.exit_code) << way.name;
    EXPECT_TRUE(same_modes(pty_modes(*run), before)) << way.name;
    EXPECT_FALSE(raw_modes(pty_modes(*run))) << way.name;
  }
}

TEST(terminal_on_pty, keys_typed_are_read_as_bios_keys) {
  auto run = start_pty_function([] {
    machine_take_over();
    teletype("ready");
    std::vector<bios_key> keys;
    for (bios_key key = 0; key != 0x1C0D;) {
      key = bios_read_key();
      keys.push_back(key);
    }
    bool right = keys == std::vector<bios_key>{0x1E61, 0x4B00, 0x011B, 0x0082, 0x1C0D};
    return right ? 0 : 1;
  });
  ASSERT_TRUE(pty_wait_for_text(*run, "ready"));
  pty_send(*run, "a\x1b[D");
  pty_send(*run, "\x1b"); // a lone Esc: nothing follows it for a while
  pty_pump(*run, 300);
  pty_send(*run, "é\r");
  EXPECT_EQ(pty_wait_exit(*run), 0);
}

// Stopping needs a process group that is not orphaned, so the child plays the shell: it starts
// the program in a group of its own in the foreground, and waits for it.
bool is_stopped(pid_t pid) {
  for (int tries = 0; tries < 200; ++tries) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto after_name = line.rfind(')');
    if (after_name != std::string::npos && line.compare(after_name, 3, ") T") == 0) return true;
    usleep(10000);
  }
  return false;
}

TEST(terminal_on_pty, suspend_gives_back_and_resume_redraws) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  auto run = start_pty_function([&] {
    pid_t program = fork();
    if (program == 0) {
      signal(SIGTTOU, SIG_IGN);
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
      machine_take_over();
      screen_put_cell(2, 3, 'H');
      screen_put_cell(2, 4, 'I');
      _exit(bios_read_key() == 0x1071 ? 0 : 1);
    }
    setpgid(program, program);
    if (write(channel[1], &program, sizeof program) != sizeof program) return 2;
    int status = 0;
    waitpid(program, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
  });
  close(channel[1]);
  pid_t program = 0;
  ASSERT_EQ(read(channel[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
  close(channel[0]);
  ASSERT_TRUE(pty_wait_for_text(*run, "HI"));
  ASSERT_TRUE(raw_modes(pty_modes(*run)));
  kill(program, SIGTSTP);
  ASSERT_TRUE(is_stopped(program));
  EXPECT_FALSE(raw_modes(pty_modes(*run)));
  feed_vterm(*run->screen, "\x1b[2J"); // the shell cleared the screen meanwhile
  kill(program, SIGCONT);
  EXPECT_TRUE(pty_wait_for_text(*run, "HI"));
  EXPECT_TRUE(raw_modes(pty_modes(*run)));
  pty_send(*run, "q");
  EXPECT_EQ(pty_wait_exit(*run), 0);
}

} // namespace

namespace {

// After a resize the cursor's row is found from the terminal's answer; only it and the rows
// below are drawn again, every row above is left to the terminal.
TEST(terminal_mirror, resize_draws_from_the_cursor_row_found_again) {
  struct find_case {
    std::string name;
    int terminal_columns;
    int column_before; // of display memory's cursor, on the terminal before the resize
    vterm_cursor reported;
    int start; // the terminal row where the cursor's row is drawn
  };
  const std::vector<find_case> cases = {
      {"narrower, the row rewrapped", 6, 9, {3, 3}, 2},
      {"narrower, the cursor kept on the last column", 6, 9, {3, 5}, 3},
      {"narrower, the cursor still in the first part", 6, 4, {3, 4}, 3},
      {"wider", 20, 3, {2, 3}, 2},
  };
  for (const find_case &c : cases) {
    SCOPED_TRACE(c.name);
    terminal_mirror mirror;
    mirror_start(mirror, rows, columns);
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column)
        mirror_cell(mirror, row, column, static_cast<uint8_t>('a' + row));
    mirror.output.clear();
    mirror_cursor(mirror, {3, c.column_before});
    mirror_resize(mirror, rows, c.terminal_columns);
    mirror_find_cursor_row(mirror, screen_position{c.reported.row, c.reported.column},
                           mirror_view_cursor(mirror).row, c.column_before);
    auto screen = make_vterm_screen(rows, c.terminal_columns);
    feed_vterm(*screen, "OTHER\r\nOTHER\r\nOTHER\r\nOTHER\r\nOTHER");
    // The cursor where the terminal said it is.
    feed_vterm(*screen, "\x1b[" + std::to_string(c.reported.row + 1) + ";" +
                            std::to_string(c.reported.column + 1) + "H");
    mirror.output.clear();
    mirror_redraw(mirror, cursor_shape::underline, true, true);
    feed_vterm(*screen, mirror.output);
    for (int row = 0; row < c.start; ++row)
      EXPECT_EQ("OTHER", vterm_row(*screen, row)) << row;
    EXPECT_EQ('d', vterm_row(*screen, c.start).at(0));
    EXPECT_EQ(c.start, vterm_cursor_position(*screen).row);
    // Display memory's rows below it, then rows erased.
    for (int row = c.start + 1; row < rows; ++row) {
      const int display_row = 3 + row - c.start;
      const std::string shown = vterm_row(*screen, row);
      if (display_row < rows)
        EXPECT_EQ(static_cast<char>('a' + display_row), shown.empty() ? '?' : shown[0]) << row;
      else
        EXPECT_EQ("", shown) << row;
    }
  }
}

// A terminal with more rows above the cursor than display memory has is scrolled up first, its
// top rows into its history, and nothing is written over them.
TEST(terminal_mirror, resize_scrolls_rows_above_into_the_history) {
  terminal_mirror mirror;
  mirror_start(mirror, rows, columns);
  mirror_cell(mirror, 1, 0, 'x');
  mirror_cursor(mirror, {1, 1});
  mirror_resize(mirror, rows, columns);
  mirror.output.clear();
  auto screen = make_vterm_screen(rows, columns);
  feed_vterm(*screen, "ONE\r\nTWO\r\nTHREE\r\nx");
  mirror_find_cursor_row(mirror, screen_position{3, 1}, mirror_view_cursor(mirror).row, 1);
  mirror_redraw(mirror, cursor_shape::underline, true, true);
  feed_vterm(*screen, mirror.output);
  EXPECT_EQ(std::vector<std::string>({"ONE", "TWO"}), screen->scrollback);
  EXPECT_EQ("THREE", vterm_row(*screen, 0));
  EXPECT_EQ("x", vterm_row(*screen, 1));
  EXPECT_EQ(1, vterm_cursor_position(*screen).row);
}

} // namespace
