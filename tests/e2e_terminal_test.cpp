// The whole program as a person meets it: the built converter on a pseudo-terminal in a fresh
// folder, keys typed at it, and the screen read back through a terminal emulator.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "conversion/flow_places.h"
#include "services/run/program_run.h"
#include "tests/support/process_run.h"
#include "tests/support/pty_run.h"
#include "tests/support/run_texts.h"
#include "tests/support/sap_archive_maker.h"
#include "tests/support/vterm_screen.h"

namespace fs = std::filesystem;

namespace {

const std::string prompt = "Nom de l'archive SAP sans l'extension : ";
const std::string prompt_row = "Nom de l'archive SAP sans l'extension :"; // its blank not kept

// The banner and the notice as the screen shows them, from the banner's leading empty row to
// the empty row before the prompt.
std::vector<std::string> banner_rows() {
  return {
      "",
      "KOVELTRA - Création d'une image de disquette .fd",
      "           a partir d'une archive au format SAP",
      "           v1.1 - Quelmarin - 29 mai 2004",
      "",
      "Le programme sapfs.exe doit etre dans le répertoire courant",
      "",
  };
}

// Rows joined in order, for a screen made of the banner and rows around it.
std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string> &second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}
const std::string key_prompt = "Appuyez sur une touche...";
const std::string break_prompt = "Hit any key to return to system";

// The keys as an xterm sends them.
const std::string key_home = "\x1b[H";
const std::string key_insert = "\x1b[2~";
const std::string key_left = "\x1b[D";
const std::string key_right = "\x1b[C";
const std::string key_backspace = "\x7f"; // the erase character of a fresh pseudo-terminal
const std::string key_ctrl_c = "\x03";

std::string report(const std::string &message, uint16_t offset) {
  char place_text[16];
  std::snprintf(place_text, sizeof place_text, "%04X:%04X", main_flow_segment, offset);
  return message + " in module KOVELTRA at address " + place_text;
}

std::string progress_line(int track, int sector) {
  return "track " + std::to_string(track) + "  sector " + std::to_string(sector);
}

uint8_t pattern_byte(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track * 29 + sector * 5 + static_cast<int>(index));
}

// The dump text of one sector, track 0 sector 1, as the tool writes it.
std::string one_sector_dump() {
  std::string block = "track id: 00\r\nsector id: 01\r\nformat: 0\r\nprotection: 0\r\ndata:\r\n";
  for (int line = 0; line < 16; ++line)
    block += "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \r\n";
  return block;
}

std::vector<std::string> screen_rows(const pty_run &run) {
  std::vector<std::string> rows;
  std::string text = pty_screen_text(run) + '\n';
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    rows.push_back(text.substr(start, end - start));
  return rows;
}

// The row that shows `text` first, or -1.
int row_of(const pty_run &run, const std::string &text) {
  std::vector<std::string> rows = screen_rows(run);
  for (size_t row = 0; row < rows.size(); ++row)
    if (rows[row].find(text) != std::string::npos) return static_cast<int>(row);
  return -1;
}

void expect_cursor_at(const pty_run &run, int row, int column) {
  vterm_cursor at = vterm_cursor_position(*run.screen);
  EXPECT_EQ(row, at.row) << pty_screen_text(run);
  EXPECT_EQ(column, at.column) << pty_screen_text(run);
}

// Each field on its own, so that a failure says which one differs.
void expect_same_modes(const termios &before, const termios &after, const std::string &way) {
  EXPECT_EQ(before.c_iflag, after.c_iflag) << way;
  EXPECT_EQ(before.c_oflag, after.c_oflag) << way;
  EXPECT_EQ(before.c_cflag, after.c_cflag) << way;
  EXPECT_EQ(before.c_lflag, after.c_lflag) << way;
  EXPECT_EQ(before.c_line, after.c_line) << way;
  for (size_t i = 0; i < NCCS; ++i)
    EXPECT_EQ(before.c_cc[i], after.c_cc[i]) << way << ", c_cc[" << i << "]";
  EXPECT_EQ(cfgetispeed(&before), cfgetispeed(&after)) << way;
  EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after)) << way;
}

// The shell's next text starts a row of its own: the cursor at the start of an empty row.
void expect_shell_on_a_new_row(const pty_run &run) {
  const vterm_cursor at = vterm_cursor_position(*run.screen);
  EXPECT_EQ(0, at.column) << pty_screen_text(run);
  EXPECT_EQ("", vterm_row(*run.screen, at.row)) << pty_screen_text(run);
}

// Keys typed before the program has the terminal would meet the shell's line discipline.
bool wait_at_prompt(pty_run &run) {
  return pty_wait_until(run, [&] {
    return vterm_cursor_position(*run.screen).column == static_cast<int>(prompt.size()) &&
           row_of(run, prompt_row) >= 0;
  });
}

// The key prompt is shown and its line ended: the program waits for the key.
bool wait_for_key_prompt(pty_run &run, int timeout_ms = 5000) {
  return pty_wait_until(
      run,
      [&] {
        vterm_cursor at = vterm_cursor_position(*run.screen);
        return at.column == 0 && at.row > 0 &&
               screen_rows(run)[static_cast<size_t>(at.row - 1)] == key_prompt;
      },
      timeout_ms);
}

// The system call a process is blocked in, as /proc shows it; -1 when it is running or unknown.
long blocked_in_call(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  in >> first;
  if (!in || first == "running") return -1;
  return std::stol(first);
}

// The program sits in the keyboard's wait, not just slow to get there: keys typed before it
// empties its keyboard buffer would be lost.
bool waits_for_key(pty_run &run) {
  return pty_wait_until(run, [&] {
    long call = blocked_in_call(run.child);
#ifdef SYS_poll
    if (call == SYS_poll) return true;
#endif
    return call == SYS_ppoll || call == SYS_read || call == SYS_pselect6;
  });
}

// The row of the cursor holds `text` right before the cursor.
bool text_before_cursor(pty_run &run, const std::string &text) {
  const vterm_cursor at = vterm_cursor_position(*run.screen);
  std::string row = vterm_row(*run.screen, at.row);
  const auto column = static_cast<size_t>(at.column);
  if (row.size() < column) row.resize(column, ' ');
  return column >= text.size() && row.compare(column - text.size(), text.size(), text) == 0;
}

// The one child of a process (the program that a shell runs), 0 when there is none.
pid_t child_of(pid_t parent) {
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                   "/children");
  pid_t child = 0;
  in >> child;
  return child;
}

// The tables of ways out reach into the fixture, so its helpers are public.
class terminal : public ::testing::Test {
public:
  void SetUp() override { folder = fresh_test_folder("terminal"); }
  void TearDown() override { fs::remove_all(folder); }

  void install_tool() { fs::copy_file(built_program("sapfs.exe"), folder / "sapfs.exe"); }

  // A stand-in for the SAP tool: a shell script run in the folder.
  void install_tool_script(const std::string &body) {
    write_host_file(folder / "sapfs.exe", "#!/bin/sh\n" + body);
    fs::permissions(folder / "sapfs.exe", fs::perms::owner_all);
  }

  // An archive GAME.sap of these sectors; the image they make.
  std::string install_archive(const std::vector<sap_sector> &sectors) {
    const std::vector<uint8_t> archive = make_sap_archive(1, sectors);
    write_host_file(folder / "GAME.sap", std::string(archive.begin(), archive.end()));
    std::string image;
    for (const sap_sector &sector : sectors)
      image.append(sector.data.begin(), sector.data.end());
    return image;
  }

  // GAME.sap of a disk's first 3 sectors and a stand-in for the tool that dumps them and ends
  // well (the real one rightly fails on an archive that short); the image they make. Three
  // sectors are no whole side: the run closes with "Erreur ligne 64" and keeps the dump.
  std::string install_small_archive() {
    const test_archive archive = first_sectors_archive(3, pattern_byte);
    write_host_file(folder / "GAME.sap", archive.bytes);
    install_dump_tool(folder, archive.dump);
    return archive.image;
  }

  std::string install_whole_disk() { return install_archive(make_disk_sectors(1, pattern_byte)); }

  std::unique_ptr<pty_run> start(pty_options options = {}) {
    options.folder = folder.string();
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    return start_pty_program("koveltra", {}, options);
  }

  // An empty DOS PATH: the programs' own folder is not searched for the tool.
  void search_no_path() { environment = {"PATH="}; }

  // Started, at the prompt, with nothing typed yet.
  std::unique_ptr<pty_run> start_at_prompt(pty_options options = {}) {
    auto run = start(options);
    EXPECT_TRUE(wait_at_prompt(*run)) << pty_screen_text(*run);
    return run;
  }

  // A tool that runs until it is killed, telling its process id.
  void install_sleeping_tool() {
    install_tool_script("echo $$ > tool.pid\nexec sleep 30\n");
    write_host_file(folder / "GAME.sap", "");
  }

  // Types the name at the prompt; the tool's process id once it runs, 0 when it never did.
  pid_t start_sleeping_tool(pty_run &run) {
    if (!wait_at_prompt(run)) return 0;
    pty_send(run, "GAME\r");
    const fs::path pid_file = folder / "tool.pid";
    if (!pty_wait_until(run, [&] { return read_host_file(pid_file).ends_with('\n'); })) return 0;
    return static_cast<pid_t>(std::stol(read_host_file(pid_file)));
  }

  size_t files_in_folder() {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  void shift_f3_while_the_cursor_is_asked(bool dec_report, const std::string &image);

  fs::path folder;
  std::vector<std::string> environment; // entries added for every run
};

TEST_F(terminal, small_archive_shows_the_whole_dialogue) {
  const std::string image = install_small_archive();
  auto run = start_at_prompt();
  pty_send(*run, "GAME\r");
  ASSERT_TRUE(wait_for_key_prompt(*run)) << pty_screen_text(*run);
  std::vector<std::string> expected = joined(banner_rows(), {
                                                                prompt + "GAME",
                                                                progress_line(0, 1),
                                                                progress_line(0, 2),
                                                                progress_line(0, 3),
                                                                "Erreur ligne 64",
                                                                key_prompt,
                                                            });
  expected.resize(25); // the rest of the screen blank
  EXPECT_EQ(expected, screen_rows(*run));
  expect_cursor_at(*run, 13, 0);

  // The key wait is a wait: nothing ends before the key, and Ctrl-C is a key like any other.
  EXPECT_TRUE(waits_for_key(*run));
  EXPECT_TRUE(fs::exists(folder / "game.tmp"));
  pty_send(*run, key_ctrl_c);
  EXPECT_EQ(exit_code::error_line, pty_wait_exit(*run));
  EXPECT_EQ(image, read_host_file(folder / "game.fd"));
  EXPECT_TRUE(fs::exists(folder / "game.tmp"));
  EXPECT_TRUE(run->screen->cursor_visible);
}

// A name typed in UTF-8 is code page 437 inside, and UTF-8 again in the host's file names.
TEST_F(terminal, accented_name_reaches_the_files) {
  const std::string image = install_small_archive();
  fs::rename(folder / "GAME.sap", folder / "JEU-é.sap");
  auto run = start_at_prompt();
  pty_send(*run, "JEU-é\r");
  ASSERT_TRUE(wait_for_key_prompt(*run)) << pty_screen_text(*run);
  EXPECT_GE(row_of(*run, prompt + "JEU-é"), 0) << pty_screen_text(*run);
  pty_send(*run, "x");
  EXPECT_EQ(exit_code::error_line, pty_wait_exit(*run));
  EXPECT_EQ(image, read_host_file(folder / "jeu-é.fd"));
}

TEST_F(terminal, whole_disk_scrolls_above_the_bottom_row) {
  install_tool();
  const std::string image = install_whole_disk();
  // The shell's prompt stands on the bottom row, so the program starts there.
  pty_options options;
  options.screen_before = std::string(24, '\n') + "$ koveltra";
  auto run = start_at_prompt(options);
  pty_send(*run, "GAME\r");
  ASSERT_TRUE(wait_for_key_prompt(*run, 20000)) << pty_screen_text(*run);
  std::vector<std::string> rows = screen_rows(*run);
  ASSERT_EQ(25u, rows.size());
  EXPECT_EQ("$ koveltra", rows[24]);
  EXPECT_EQ("", rows[23]);
  EXPECT_EQ(key_prompt, rows[22]);
  EXPECT_EQ("Fin de traitement OK", rows[21]);
  for (int row = 20, last = 80 * 16 - 1; row >= 0; --row, --last)
    EXPECT_EQ(progress_line(last / 16, last % 16 + 1), rows[static_cast<size_t>(row)]) << row;
  expect_cursor_at(*run, 23, 0);
  pty_send(*run, " ");
  EXPECT_EQ(0, pty_wait_exit(*run));
  EXPECT_EQ(image, read_host_file(folder / "game.fd"));
}

// TERM=dumb, or no TERM, names a terminal that shows every control as text: the dialogue comes
// as plain lines, with no escape byte (no cursor request, mode or move), the typed line echoed
// and edited by CR and BS alone, and the conversion works.
TEST_F(terminal, dumb_terminal_gets_plain_lines) {
  install_tool();
  const std::string image = install_whole_disk();
  for (const std::string term : {"TERM=dumb", "TERM"}) {
    SCOPED_TRACE(term);
    fs::remove(folder / "game.fd");
    pty_options options;
    options.environment = {term};
    options.rows = 10;
    auto run = start(options);
    ASSERT_TRUE(pty_wait_for_text(*run, prompt_row)) << pty_screen_text(*run);
    pty_send(*run, "GAMX");
    ASSERT_TRUE(pty_wait_for_text(*run, prompt + "GAMX")) << pty_screen_text(*run);
    pty_send(*run, key_backspace + "E\r");
    ASSERT_TRUE(pty_wait_until(
        *run, [&] { return run->output.find(key_prompt) != std::string::npos; }, 20000))
        << pty_screen_text(*run);
    pty_send(*run, " ");
    EXPECT_EQ(0, pty_wait_exit(*run));
    EXPECT_EQ(image, read_host_file(folder / "game.fd"));
    EXPECT_FALSE(fs::exists(folder / "game.tmp"));
    EXPECT_EQ(std::string::npos, run->output.find('\x1b'));
    EXPECT_NE(std::string::npos, run->output.find(prompt + "GAMX\b \bE\r\n"))
        << testing::PrintToString(run->output.substr(0, 600));
    EXPECT_NE(std::string::npos,
              run->output.find(progress_line(79, 15) + "\r\n" + progress_line(79, 16) +
                               "\r\nFin de traitement OK\r\n" + key_prompt + "\r\n"));
    std::vector<std::string> last_rows;
    for (int sector = 10; sector <= 16; ++sector)
      last_rows.push_back(progress_line(79, sector));
    EXPECT_EQ(joined(last_rows, {"Fin de traitement OK", key_prompt, ""}), screen_rows(*run));
    expect_shell_on_a_new_row(*run);
  }
}

// The prompt's row shows the typed line, and the cursor stands at its index, in the shape of
// the mode: underline for overwrite, block for insert.
// On a 20-column screen "track 79  sector 16 " and "Fin de traitement OK" fill their rows
// exactly: each still takes one row, and a longer text goes on on the next.
TEST_F(terminal, lines_as_wide_as_the_screen_take_one_row) {
  install_tool();
  install_whole_disk();
  pty_options options;
  options.rows = 12;
  options.columns = 20;
  auto run = start(options);
  ASSERT_TRUE(pty_wait_for_text(*run, " sans l'extension :")) << pty_screen_text(*run);
  pty_send(*run, "GAME\r");
  const std::vector<std::string> expected = {progress_line(79, 10),
                                             progress_line(79, 11),
                                             progress_line(79, 12),
                                             progress_line(79, 13),
                                             progress_line(79, 14),
                                             progress_line(79, 15),
                                             progress_line(79, 16),
                                             "Fin de traitement OK",
                                             "Appuyez sur une touc",
                                             "he...",
                                             "",
                                             ""};
  EXPECT_TRUE(pty_wait_until(*run, [&] {
    vterm_cursor at = vterm_cursor_position(*run->screen);
    return screen_rows(*run) == expected && at.row == 10 && at.column == 0;
  })) << pty_screen_text(*run);
  pty_send(*run, "x");
  EXPECT_EQ(0, pty_wait_exit(*run));
}

TEST_F(terminal, editing_keys_show_on_the_prompt_row) {
  install_tool();
  auto run = start_at_prompt();
  const int row = row_of(*run, prompt_row);
  ASSERT_EQ(7, row);
  struct step {
    std::string keys;
    std::string line;
    int index;
    bool insert;
  };
  const std::vector<step> steps = {
      {"GAME", "GAME", 4, false},
      {key_home + "X", "XAME", 1, false},
      {key_home + key_insert + "Y", "YXAME", 1, true},
      {key_right + key_right, "YXAME", 3, false}, // Right ends insert
      {"Z", "YXAZE", 4, false},
      {key_backspace, "YXAE", 3, false},
      {key_left, "YXAE", 2, false},
      {key_insert + "Q", "YXQAE", 3, true},
      {"\x1b", "", 0, false}, // Esc alone: the line goes, insert ends
      {"AB", "AB", 2, false},
      {key_home + key_backspace, "B", 0, false}, // at the start it takes the character under it
  };
  for (const step &s : steps) {
    pty_send(*run, s.keys);
    std::string shown = prompt + s.line;
    while (shown.ends_with(' '))
      shown.pop_back();
    const int shape = s.insert ? 1 : 2;
    bool reached = pty_wait_until(*run, [&] {
      vterm_cursor at = vterm_cursor_position(*run->screen);
      return screen_rows(*run)[static_cast<size_t>(row)] == shown && at.row == row &&
             at.column == 40 + s.index && run->screen->cursor_shape == shape &&
             run->screen->cursor_visible;
    });
    EXPECT_TRUE(reached) << "after " << s.line << ":\n" << pty_screen_text(*run);
  }
  EXPECT_EQ(0, run->screen->bells);
}

// tmux and GNU screen pass on an Esc and the keys typed soon after it in one read: Esc still
// clears the line, and the key after it is typed, not taken for Alt with it.
TEST_F(terminal, esc_and_the_next_keys_in_one_read_are_each_a_key) {
  const std::string image = install_small_archive();
  fs::rename(folder / "GAME.sap", folder / "gold.sap");
  auto run = start_at_prompt();
  pty_send(*run, "abc");
  ASSERT_TRUE(pty_wait_for_text(*run, prompt + "abc")) << pty_screen_text(*run);
  pty_send(*run, "\x1bgold\r");
  ASSERT_TRUE(wait_for_key_prompt(*run)) << pty_screen_text(*run);
  EXPECT_GE(row_of(*run, prompt + "gold"), 0) << pty_screen_text(*run);
  pty_send(*run, "x");
  EXPECT_EQ(exit_code::error_line, pty_wait_exit(*run));
  EXPECT_EQ(image, read_host_file(folder / "gold.fd"));
}

TEST_F(terminal, two_items_are_refused_below_an_empty_row) {
  install_tool();
  auto run = start_at_prompt();
  const int row = row_of(*run, prompt_row);
  pty_send(*run, "A,B\r");
  ASSERT_TRUE(pty_wait_for_text(*run, "Redo from start")) << pty_screen_text(*run);
  ASSERT_TRUE(pty_wait_until(*run, [&] {
    return vterm_cursor_position(*run->screen).row == row + 3 &&
           vterm_cursor_position(*run->screen).column == 40;
  })) << pty_screen_text(*run);
  std::vector<std::string> rows = screen_rows(*run);
  EXPECT_EQ(prompt + "A,B", rows[static_cast<size_t>(row)]);
  EXPECT_EQ("", rows[static_cast<size_t>(row + 1)]);
  EXPECT_EQ("Redo from start", rows[static_cast<size_t>(row + 2)]);
  EXPECT_EQ(prompt_row, rows[static_cast<size_t>(row + 3)]);
  // The new line is empty: Enter on it gives the empty name, which ends the run.
  pty_send(*run, "\r");
  EXPECT_EQ(0, pty_wait_exit(*run));
  EXPECT_EQ(1u, files_in_folder());
}

// A 50-column screen: the notice wraps at the edge, and so does the typed line, which the
// cursor crosses in both directions.
TEST_F(terminal, lines_wrap_at_the_right_edge_of_a_small_screen) {
  install_tool();
  pty_options options;
  options.rows = 12;
  options.columns = 50;
  auto run = start_at_prompt(options);
  std::vector<std::string> rows = screen_rows(*run);
  ASSERT_EQ(12u, rows.size());
  EXPECT_EQ("Le programme sapfs.exe doit etre dans le répertoir", rows[5]);
  EXPECT_EQ("e courant", rows[6]);
  EXPECT_EQ("", rows[7]);
  EXPECT_EQ(prompt_row, rows[8]);

  auto cursor_is = [&](int row, int column) {
    return pty_wait_until(*run, [&] {
      vterm_cursor at = vterm_cursor_position(*run->screen);
      return at.row == row && at.column == column;
    });
  };
  pty_send(*run, "ABCDEFGHIJKLMNO");
  EXPECT_TRUE(cursor_is(9, 5)) << pty_screen_text(*run);
  rows = screen_rows(*run);
  EXPECT_EQ(prompt + "ABCDEFGHIJ", rows[8]);
  EXPECT_EQ("KLMNO", rows[9]);
  std::string lefts;
  for (int i = 0; i < 6; ++i)
    lefts += key_left;
  pty_send(*run, lefts);
  EXPECT_TRUE(cursor_is(8, 49)) << pty_screen_text(*run);
  pty_send(*run, key_right);
  EXPECT_TRUE(cursor_is(9, 0)) << pty_screen_text(*run);
  pty_send(*run, "\x1b");
  EXPECT_TRUE(cursor_is(8, 40)) << pty_screen_text(*run);
  rows = screen_rows(*run);
  EXPECT_EQ(prompt_row, rows[8]);
  EXPECT_EQ("", rows[9]);
  // A break with the cursor on the first row: "*Break*" follows the end of the text.
  pty_send(*run, "ABCDEFGHIJKLMNO" + key_home);
  EXPECT_TRUE(cursor_is(8, 40)) << pty_screen_text(*run);
  pty_send(*run, key_ctrl_c);
  ASSERT_TRUE(pty_wait_for_text(*run, break_prompt)) << pty_screen_text(*run);
  rows = screen_rows(*run);
  EXPECT_EQ(prompt + "ABCDEFGHIJ", rows[8]);
  EXPECT_EQ("KLMNO*Break*", rows[9]);
  EXPECT_EQ(break_prompt, rows[10]);
  EXPECT_TRUE(waits_for_key(*run));
  pty_send(*run, "\r");
  EXPECT_EQ(exit_code::stopped, pty_wait_exit(*run));
}

// The prompt on the bottom row of the scrolling area: the typed line scrolls the area up as it
// wraps, and the screen's last row keeps what it showed.
TEST_F(terminal, typed_line_wraps_past_the_bottom_of_the_scrolling_area) {
  install_tool();
  pty_options options;
  options.screen_before = std::string(24, '\n') + "$ koveltra";
  auto run = start_at_prompt(options);
  ASSERT_EQ(23, row_of(*run, prompt_row)) << pty_screen_text(*run);
  std::string typed;
  for (int i = 0; i < 100; ++i)
    typed += static_cast<char>('A' + i % 26);
  pty_send(*run, typed);
  auto cursor_is = [&](int row, int column) {
    return pty_wait_until(*run, [&] {
      vterm_cursor at = vterm_cursor_position(*run->screen);
      return at.row == row && at.column == column;
    });
  };
  EXPECT_TRUE(cursor_is(23, 60)) << pty_screen_text(*run);
  std::vector<std::string> rows = screen_rows(*run);
  EXPECT_EQ(prompt + typed.substr(0, 40), rows[22]);
  EXPECT_EQ(typed.substr(40), rows[23]);
  EXPECT_EQ("$ koveltra", rows[24]);
  std::string lefts;
  for (int i = 0; i < 61; ++i)
    lefts += key_left;
  pty_send(*run, lefts);
  EXPECT_TRUE(cursor_is(22, 79)) << pty_screen_text(*run);
  pty_send(*run, "\r");
  ASSERT_TRUE(pty_wait_for_text(*run, report("Bad file name", place::name_check)))
      << pty_screen_text(*run);
  EXPECT_TRUE(waits_for_key(*run));
  pty_send(*run, "x");
  EXPECT_EQ(exit_code::stopped, pty_wait_exit(*run));
}

TEST_F(terminal, ctrl_c_at_the_prompt_breaks_after_the_text) {
  install_tool();
  auto run = start_at_prompt();
  const int row = row_of(*run, prompt_row);
  pty_send(*run, "GA");
  ASSERT_TRUE(pty_wait_for_text(*run, prompt + "GA"));
  pty_send(*run, key_ctrl_c);
  ASSERT_TRUE(pty_wait_for_text(*run, break_prompt)) << pty_screen_text(*run);
  std::vector<std::string> rows = screen_rows(*run);
  EXPECT_EQ(prompt + "GA*Break*", rows[static_cast<size_t>(row)]);
  EXPECT_EQ(break_prompt, rows[static_cast<size_t>(row + 1)]);
  EXPECT_TRUE(waits_for_key(*run));
  pty_send(*run, "k");
  EXPECT_EQ(exit_code::stopped, pty_wait_exit(*run));
  EXPECT_EQ(1u, files_in_folder());
}

TEST_F(terminal, missing_tool_reports_and_waits_for_a_key) {
  search_no_path();
  auto run = start();
  ASSERT_TRUE(pty_wait_for_text(*run, break_prompt)) << pty_screen_text(*run);
  std::vector<std::string> rows = screen_rows(*run);
  EXPECT_EQ("Le programme sapfs.exe doit etre dans le répertoire courant", rows[5]);
  EXPECT_EQ("", rows[6]);
  EXPECT_EQ(report("File not found", place::presence_open), rows[7]);
  EXPECT_EQ("", rows[8]);
  EXPECT_EQ(break_prompt, rows[9]);
  EXPECT_EQ(-1, row_of(*run, "Nom de"));
  EXPECT_TRUE(waits_for_key(*run));
  pty_send(*run, "\r");
  EXPECT_EQ(exit_code::stopped, pty_wait_exit(*run));
}

// The key is typed while the program is held up writing progress lines: the test stops reading
// the terminal, so once its buffer is full the program blocks in write() mid-conversion.
TEST_F(terminal, key_typed_during_the_conversion_ends_the_key_wait) {
  install_tool();
  install_whole_disk();
  auto run = start_at_prompt();
  pty_send(*run, "GAME\r");
  ASSERT_TRUE(pty_wait_until(*run, [&] { return row_of(*run, "track ") >= 0; }))
      << pty_screen_text(*run);
  bool blocked = false;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       !blocked && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(10)))
    blocked = blocked_in_call(run->child) == SYS_write;
  ASSERT_TRUE(blocked) << "the program never waited on the terminal's output";
  pty_send(*run, "x");
  ASSERT_TRUE(wait_for_key_prompt(*run, 20000)) << pty_screen_text(*run);
  EXPECT_EQ(0, pty_wait_exit(*run));
  EXPECT_EQ(327680u, fs::file_size(folder / "game.fd"));
  EXPECT_FALSE(fs::exists(folder / "game.tmp"));
}

// A key typed while the tool runs waits unseen, and ends the key wait at once too.
TEST_F(terminal, key_typed_while_the_tool_runs_ends_the_key_wait) {
  install_tool_script(
      "echo $$ > tool.pid\nwhile [ ! -e go ]; do sleep 0.01; done\nexec cat dump.txt\n");
  write_host_file(folder / "dump.txt", one_sector_dump());
  write_host_file(folder / "GAME.sap", "");
  auto run = start_at_prompt();
  const int row = row_of(*run, prompt_row);
  pty_send(*run, "GAME\r");
  ASSERT_TRUE(pty_wait_until(*run, [&] { return fs::exists(folder / "tool.pid"); }));
  pty_send(*run, "x"); // in the terminal's queue once written, while the tool still waits
  write_host_file(folder / "go", "");
  EXPECT_EQ(exit_code::error_line, pty_wait_exit(*run)) << pty_screen_text(*run);
  std::vector<std::string> rows = screen_rows(*run);
  EXPECT_EQ(prompt + "GAME", rows[static_cast<size_t>(row)]);
  EXPECT_EQ(progress_line(0, 1), rows[static_cast<size_t>(row + 1)]);
  EXPECT_EQ("Erreur ligne 22", rows[static_cast<size_t>(row + 2)]);
  EXPECT_EQ(key_prompt, rows[static_cast<size_t>(row + 3)]);
}

// What the tool writes to standard error lands where the program's output stood, and the
// program goes on from the row after it; when the tool's lines leave the cursor on the bottom
// row, the program's lines scroll above that row.
TEST_F(terminal, tool_errors_show_between_the_prompt_and_the_progress_lines) {
  write_host_file(folder / "dump.txt", one_sector_dump());
  write_host_file(folder / "GAME.sap", "");
  struct screen_case {
    int rows;
    int notes;
    std::vector<std::string> expected; // from the prompt's row down
    int prompt_row_after;              // where the prompt's row ends up
  };
  const std::vector<std::string> end = {progress_line(0, 1), "Erreur ligne 22", key_prompt};
  const std::vector<screen_case> cases = {
      {25, 1, {prompt + "GAME", "note 1"}, 7},
      // 12 rows: the prompt on row 7, five notes scroll the whole terminal twice.
      {12, 5, {prompt + "GAME", "note 1", "note 2", "note 3", "note 4", "note 5"}, 1},
  };
  for (const screen_case &c : cases) {
    SCOPED_TRACE(c.rows);
    install_tool_script("for n in $(seq " + std::to_string(c.notes) +
                        "); do echo \"note $n\" >&2; done\nexec cat dump.txt\n");
    pty_options options;
    options.rows = c.rows;
    options.columns = 60;
    auto run = start_at_prompt(options);
    pty_send(*run, "GAME\r");
    ASSERT_TRUE(wait_for_key_prompt(*run)) << pty_screen_text(*run);
    std::vector<std::string> rows = screen_rows(*run);
    std::vector<std::string> shown(rows.begin() + c.prompt_row_after, rows.end());
    std::vector<std::string> expected = c.expected;
    expected.insert(expected.end(), end.begin(), end.end());
    expected.resize(shown.size());
    EXPECT_EQ(expected, shown);
    expect_cursor_at(*run, c.prompt_row_after + static_cast<int>(c.expected.size() + end.size()),
                     0);
    pty_send(*run, "x");
    EXPECT_EQ(exit_code::error_line, pty_wait_exit(*run));
    EXPECT_EQ(256u, fs::file_size(folder / "game.fd"));
  }
}

// A closed terminal window: the hang-up ends the run instead of a read going on.
TEST_F(terminal, hang_up_at_the_prompt_ends_the_run) {
  install_tool();
  auto run = start_at_prompt();
  pty_send(*run, "GA");
  ASSERT_TRUE(pty_wait_for_text(*run, prompt + "GA"));
  pty_hang_up(*run);
  EXPECT_EQ(exit_code::stopped, pty_wait_exit(*run));
  EXPECT_EQ(1u, files_in_folder());
}

// Every way out leaves the terminal in the modes it had before the run, the cursor shown.
TEST_F(terminal, every_way_out_gives_the_terminal_back) {
  struct way_out {
    std::string name;
    std::function<void(terminal &)> prepare;
    std::function<void(terminal &, pty_run &)> drive;
    int exit_code;
    bool program_ends_it = true; // false: a signal ends the run
  };
  auto type_name_and_end = [](terminal &, pty_run &run) {
    ASSERT_TRUE(wait_at_prompt(run)) << pty_screen_text(run);
    pty_send(run, "GAME\r");
    ASSERT_TRUE(wait_for_key_prompt(run)) << pty_screen_text(run);
    pty_send(run, "x");
  };
  auto signal_at_prompt = [](int signal_number) {
    return [signal_number](terminal &, pty_run &run) {
      ASSERT_TRUE(wait_at_prompt(run)) << pty_screen_text(run);
      pty_send(run, "GA");
      ASSERT_TRUE(pty_wait_for_text(run, prompt + "GA"));
      kill(run.child, signal_number);
    };
  };
  const std::vector<way_out> ways = {
      {"normal end",
       [](terminal &t) {
         t.install_tool();
         t.install_whole_disk();
       },
       type_name_and_end, exit_code::success},
      {"fatal error", [](terminal &t) { t.search_no_path(); },
       [](terminal &, pty_run &run) {
         ASSERT_TRUE(pty_wait_for_text(run, break_prompt)) << pty_screen_text(run);
         ASSERT_TRUE(waits_for_key(run));
         pty_send(run, "x");
       },
       exit_code::stopped},
      {"break", [](terminal &t) { t.install_tool(); },
       [](terminal &, pty_run &run) {
         ASSERT_TRUE(wait_at_prompt(run)) << pty_screen_text(run);
         pty_send(run, "GA" + key_ctrl_c);
         ASSERT_TRUE(pty_wait_for_text(run, break_prompt)) << pty_screen_text(run);
         ASSERT_TRUE(waits_for_key(run));
         pty_send(run, "x");
       },
       exit_code::stopped},
      {"SIGTERM", [](terminal &t) { t.install_tool(); }, signal_at_prompt(SIGTERM),
       exit_code::stopped},
      {"SIGHUP", [](terminal &t) { t.install_tool(); }, signal_at_prompt(SIGHUP),
       exit_code::stopped},
      // The tool changes the modes, then dies before it can put them back; a tool that died
      // made no whole dump.
      {"tool that kills itself",
       [](terminal &t) {
         t.install_tool_script("stty -echo -icanon min 0 time 5\nkill -KILL $$\n");
         write_host_file(t.folder / "GAME.sap", "");
       },
       type_name_and_end, exit_code::error_line},
      {"tool killed from outside", [](terminal &t) { t.install_sleeping_tool(); },
       [](terminal &t, pty_run &run) {
         pid_t tool = t.start_sleeping_tool(run);
         ASSERT_GT(tool, 0);
         kill(tool, SIGKILL);
         ASSERT_TRUE(wait_for_key_prompt(run)) << pty_screen_text(run);
         pty_send(run, "x");
       },
       exit_code::error_line},
      {"SIGTERM while the tool runs", [](terminal &t) { t.install_sleeping_tool(); },
       [](terminal &t, pty_run &run) {
         pid_t tool = t.start_sleeping_tool(run);
         ASSERT_GT(tool, 0);
         kill(run.child, SIGTERM);
         pty_wait_exit(run);
         kill(tool, SIGKILL);
       },
       exit_code::stopped},
  };
  for (const way_out &way : ways) {
    SCOPED_TRACE(way.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    environment.clear();
    way.prepare(*this);
    auto run = start();
    way.drive(*this, *run);
    EXPECT_EQ(way.exit_code, pty_wait_exit(*run)) << pty_screen_text(*run);
    expect_same_modes(run->modes_at_start, pty_modes(*run), way.name);
    EXPECT_TRUE(run->screen->cursor_visible);
    if (way.program_ends_it) expect_shell_on_a_new_row(*run);
  }
}

// Keys typed while the tool runs stay in the terminal's input: the key wait takes the first,
// and the shell's next command gets the rest. The stand-in waits, then becomes the real tool.
TEST_F(terminal, keys_typed_while_the_tool_runs_reach_the_shell) {
  fs::copy_file(built_program("sapfs.exe"), folder / "real-sapfs.exe");
  install_tool_script(
      "echo $$ > tool.pid\nwhile [ ! -e go ]; do sleep 0.01; done\nexec ./real-sapfs.exe \"$@\"\n");
  const std::string image = install_whole_disk();
  pty_options options;
  options.folder = folder.string();
  auto run = start_pty_program(
      "/bin/sh", {"-c", built_program("koveltra") + "; head -n 1 > rest.txt"}, options);
  ASSERT_TRUE(wait_at_prompt(*run)) << pty_screen_text(*run);
  pty_send(*run, "GAME\r");
  ASSERT_TRUE(pty_wait_until(*run, [&] { return fs::exists(folder / "tool.pid"); }));
  pty_send(*run, "xyz\r"); // while the tool waits
  pty_pump(*run, 100);
  write_host_file(folder / "go", "");
  EXPECT_EQ(0, pty_wait_exit(*run, 10000)) << pty_screen_text(*run);
  EXPECT_EQ(image, read_host_file(folder / "game.fd"));
  EXPECT_EQ("yz\n", read_host_file(folder / "rest.txt"));
  EXPECT_GE(row_of(*run, key_prompt), 0) << pty_screen_text(*run);
}

// A window resized while the program runs: display memory keeps its size, the scrolling region
// is set again and what fits is drawn again, so at the key prompt the last row is empty and the
// shell's next line comes right below the key prompt.
TEST_F(terminal, resized_window_keeps_the_last_row_free) {
  install_tool();
  install_whole_disk();
  struct resize_case {
    std::string when;
    int rows;
    int columns;
  };
  const std::vector<resize_case> cases = {
      {"at the prompt", 15, 70}, {"during the sector loop", 40, 90}, {"at the prompt", 32, 80}};
  for (const resize_case &c : cases) {
    SCOPED_TRACE(c.when + " to " + std::to_string(c.rows) + " rows");
    fs::remove(folder / "game.fd");
    pty_options options;
    options.folder = folder.string();
    options.screen_before = "$ old banner text" + std::string(24, '\n') + "\r$ koveltra\r\n";
    auto run = start_pty_program(
        "/bin/sh", {"-c", built_program("koveltra") + "; echo shell-next; sleep 5"}, options);
    ASSERT_TRUE(wait_at_prompt(*run)) << pty_screen_text(*run);
    if (c.when == "at the prompt") {
      pty_resize(*run, c.rows, c.columns);
      pty_pump(*run, 100);
      pty_send(*run, "GAME\r");
    } else {
      pty_send(*run, "GAME\r");
      ASSERT_TRUE(pty_wait_until(*run, [&] { return row_of(*run, "track ") >= 0; }));
      // Not read, the terminal's output fills up and holds the program in the loop.
      const pid_t program = child_of(run->child);
      bool blocked = false;
      for (int tries = 0; !blocked && tries < 500; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        blocked = blocked_in_call(program) == SYS_write;
      }
      ASSERT_TRUE(blocked) << "the program never waited on the terminal's output";
      pty_resize(*run, c.rows, c.columns);
    }
    ASSERT_TRUE(pty_wait_until(
        *run, [&] { return row_of(*run, "Fin de traitement OK") >= 0; }, 20000))
        << pty_screen_text(*run);
    pty_send(*run, "x"); // typed during the conversion, it ends the key wait
    ASSERT_TRUE(pty_wait_for_text(*run, "shell-next")) << pty_screen_text(*run);
    std::vector<std::string> rows = screen_rows(*run);
    ASSERT_EQ(static_cast<size_t>(c.rows), rows.size());
    const int prompt_at = row_of(*run, key_prompt);
    ASSERT_GE(prompt_at, 1) << pty_screen_text(*run);
    EXPECT_EQ("Fin de traitement OK", rows[static_cast<size_t>(prompt_at - 1)]);
    EXPECT_EQ(progress_line(79, 16), rows[static_cast<size_t>(prompt_at - 2)]);
    EXPECT_EQ("shell-next", rows[static_cast<size_t>(prompt_at + 1)]) << pty_screen_text(*run);
    for (size_t row = static_cast<size_t>(prompt_at + 2); row < rows.size(); ++row)
      EXPECT_EQ("", rows[row]) << row << "\n" << pty_screen_text(*run);
    EXPECT_EQ(-1, row_of(*run, "old banner")) << pty_screen_text(*run);
    EXPECT_EQ(327680u, fs::file_size(folder / "game.fd"));
  }
}

// A terminal smaller than display memory, from the start or made so at the prompt, shows the
// cursor's row and the text around it: the typed name with the cursor after it, and at the end
// the key prompt. A one-row scrolling area is never a region of one row.
TEST_F(terminal, small_terminals_show_the_typed_name_and_the_key_prompt) {
  install_tool();
  const std::string image = install_small_archive();
  struct size_case {
    std::string name;
    int rows; // at the start
    int columns;
    int resized_rows; // at the prompt; 0: not resized
    int resized_columns;
  };
  const std::vector<size_case> cases = {
      {"one row", 1, 80, 0, 0},
      {"two rows", 2, 80, 0, 0},
      {"25 rows made two", 25, 80, 2, 80},
      {"80 columns made 30", 25, 80, 25, 30},
      {"made one row of 30 columns", 25, 80, 1, 30},
  };
  for (const size_case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / "game.fd");
    pty_options options;
    options.rows = c.rows;
    options.columns = c.columns;
    auto run = start(options);
    ASSERT_TRUE(pty_wait_until(*run, [&] { return text_before_cursor(*run, "extension : "); }))
        << pty_screen_text(*run);
    ASSERT_TRUE(waits_for_key(*run));
    if (c.resized_rows > 0) pty_resize(*run, c.resized_rows, c.resized_columns);
    pty_send(*run, "GAME");
    EXPECT_TRUE(pty_wait_until(*run, [&] { return text_before_cursor(*run, ": GAME"); }))
        << pty_screen_text(*run);
    pty_send(*run, "\r");
    ASSERT_TRUE(pty_wait_until(*run, [&] { return row_of(*run, key_prompt) >= 0; }))
        << pty_screen_text(*run);
    ASSERT_TRUE(waits_for_key(*run));
    EXPECT_GE(row_of(*run, key_prompt), 0) << pty_screen_text(*run);
    EXPECT_EQ(std::string::npos, run->output.find("\x1b[1;1r"));
    for (int sector = 1; sector <= 3; ++sector)
      EXPECT_NE(std::string::npos, run->output.find(progress_line(0, sector)));
    pty_send(*run, "x");
    EXPECT_EQ(exit_code::error_line, pty_wait_exit(*run));
    expect_shell_on_a_new_row(*run);
    EXPECT_EQ(image, read_host_file(folder / "game.fd"));
  }
}

// Keys typed while the program asks the terminal's cursor after a resize come before the
// answer: they are taken at once, not held until another key comes.
TEST_F(terminal, keys_typed_while_the_cursor_is_asked_after_a_resize_are_taken_at_once) {
  install_tool();
  for (const auto &[rows, columns] : {std::pair{2, 80}, {1, 20}, {25, 30}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
    auto run = start_at_prompt();
    run->typed_before_answer = "GAME";
    pty_resize(*run, rows, columns);
    EXPECT_TRUE(pty_wait_until(
        *run, [&] { return text_before_cursor(*run, ": GAME"); }, 5000))
        << pty_screen_text(*run);
  }
}

// A terminal that answers the cursor requests after the program stopped waiting (a loaded
// machine): the answers that come later are dropped, never read as keys. On one row the plain
// report "ESC [ 1 ; column R" is also an F3 key: read as one, it ended the key wait at once,
// and the typed name around it could be lost.
TEST_F(terminal, late_cursor_answers_are_never_keys) {
  install_tool();
  const std::string image = install_small_archive();
  struct late_case {
    std::string name;
    int rows;
    int columns;
    int resized_rows; // at the prompt; 0: not resized
    int resized_columns;
  };
  const std::vector<late_case> cases = {
      {"one row", 1, 80, 0, 0},
      {"made one row of 20 columns", 1, 80, 1, 20},
      {"25 rows made two", 25, 80, 2, 80},
  };
  for (const late_case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / "game.fd");
    pty_options options;
    options.rows = c.rows;
    options.columns = c.columns;
    options.answer_delay_ms = 400; // the program waits 250 ms
    auto run = start(options);
    ASSERT_TRUE(pty_wait_for_text(*run, "extension :")) << pty_screen_text(*run);
    ASSERT_TRUE(waits_for_key(*run));
    if (c.resized_rows > 0) pty_resize(*run, c.resized_rows, c.resized_columns);
    pty_send(*run, "GAME\r");
    ASSERT_TRUE(pty_wait_for_text(*run, "touc")) << pty_screen_text(*run);
    ASSERT_TRUE(waits_for_key(*run));
    // The answers to the request after the tool arrive during the key wait.
    pty_pump(*run, 1000);
    EXPECT_EQ(-1, pty_wait_exit(*run, 0)) << pty_screen_text(*run);
    pty_send(*run, "x");
    EXPECT_EQ(exit_code::error_line, pty_wait_exit(*run));
    EXPECT_EQ(image, read_host_file(folder / "game.fd"));
  }
}

// What passed through the terminal: its history, then its rows down to the last with text.
std::vector<std::string> transcript(const pty_run &run) {
  std::vector<std::string> lines = run.screen->scrollback;
  std::vector<std::string> rows = screen_rows(run);
  while (!rows.empty() && rows.back().empty())
    rows.pop_back();
  return joined(lines, rows);
}

// The rows that lines take in display memory `columns` wide: a line that fills its last row
// ends there (the console's line end after a full row takes no row of its own).
std::vector<std::string> wrapped_rows(const std::vector<std::string> &lines, int columns) {
  std::vector<std::string> rows;
  for (const std::string &line : lines) {
    // Counted in characters: the text is UTF-8.
    std::string row;
    int width = 0;
    for (size_t at = 0; at < line.size(); ++at) {
      row += line[at];
      const bool whole =
          at + 1 == line.size() || (static_cast<unsigned char>(line[at + 1]) & 0xC0) != 0x80;
      if (whole && ++width == columns) {
        rows.push_back(row);
        row.clear();
        width = 0;
      }
    }
    if (!row.empty() || line.empty()) rows.push_back(row);
  }
  for (std::string &row : rows) // as the terminal gives them back
    row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

// On one and two rows every line of the dialogue goes up through the terminal's last row into
// its history, once each and in order, the line that ends the run among them before the key
// prompt takes its place; on a narrow terminal the key prompt shows from its start. Started
// narrow, display memory is as narrow and its lines wrap: each of their rows goes by once.
TEST_F(terminal, one_and_two_rows_keep_every_line_in_the_history) {
  install_tool();
  const std::string whole_image = install_whole_disk();
  fs::rename(folder / "GAME.sap", folder / "gold.sap");
  const test_archive cut = first_sectors_archive(3, pattern_byte);
  write_host_file(folder / "cut.sap", cut.bytes);
  std::vector<std::string> gold_lines;
  for (int n = 0; n < 1280; ++n)
    gold_lines.push_back(progress_line(n / 16, n % 16 + 1));
  gold_lines.push_back("Fin de traitement OK");
  gold_lines.push_back(key_prompt);
  struct end_case {
    std::string name;
    std::vector<std::string> lines; // after the prompt's row
  };
  const std::vector<end_case> ends = {
      {"gold", gold_lines},
      {"cut",
       {progress_line(0, 1), progress_line(0, 2), progress_line(0, 3), "Erreur ligne 64",
        key_prompt}},
      {"nope", {"", report("File not found", place::archive_open), "", break_prompt}},
  };
  for (const end_case &end : ends) {
    // The real tool rightly refuses three sectors: a stand-in dumps them.
    if (end.name == "cut") install_dump_tool(folder, cut.dump);
    struct size_case {
      int rows;
      int columns;
      bool made_narrow; // after the start: display memory keeps its 80 columns
    };
    for (const size_case size : {size_case{1, 80, false},
                                 {2, 80, false},
                                 {1, 20, true},
                                 {1, 20, false},
                                 {2, 20, false},
                                 {1, 10, false},
                                 {2, 10, false}}) {
      const auto [rows, columns, made_narrow] = size;
      // At 10 columns the console's fit rule puts a progress line's items on rows of their own,
      // which the rows counted here do not follow: the report alone is checked there.
      if (columns == 10 && end.name != "nope") continue;
      SCOPED_TRACE(end.name + " on " + std::to_string(rows) + "x" + std::to_string(columns) +
                   (made_narrow ? " made narrow" : ""));
      pty_options options;
      options.rows = rows;
      if (!made_narrow) options.columns = columns;
      auto run = start(options);
      ASSERT_TRUE(pty_wait_until(*run, [&] { return waits_for_key(*run); }))
          << pty_screen_text(*run);
      if (made_narrow) pty_resize(*run, rows, columns);
      pty_send(*run, end.name + "\r");
      const std::string &last = end.lines.back();
      const int memory_columns = made_narrow ? 80 : columns;
      const std::string last_start = last.substr(0, static_cast<size_t>(columns));
      ASSERT_TRUE(pty_wait_until(
          *run, [&] { return run->output.find(last_start) != std::string::npos; }, 20000))
          << pty_screen_text(*run);
      ASSERT_TRUE(pty_wait_until(*run, [&] { return waits_for_key(*run); }));
      pty_pump(*run, 50);
      const std::string ending = end.lines[end.lines.size() - (end.name == "nope" ? 3 : 2)];
      // Every row that display memory's lines took, once each and in order, through the
      // terminal's last row into its history, and the last one there once the run ends.
      const std::vector<std::string> all_rows = wrapped_rows(
          joined(joined(banner_rows(), {prompt + end.name}), end.lines), memory_columns);
      if (rows == 1) {
        EXPECT_EQ(last_start, vterm_row(*run->screen, 0));
      } else if (!made_narrow &&
                 wrapped_rows({last}, columns).size() <= static_cast<size_t>(rows)) {
        // Two rows show the last line from its start, which fits them.
        EXPECT_EQ(all_rows, transcript(*run));
      } else if (!made_narrow) {
        // A longer one shows its first rows: the rest comes once a key has ended the run.
        const std::vector<std::string> last_rows = wrapped_rows({last}, columns);
        EXPECT_EQ(std::vector<std::string>(last_rows.begin(), last_rows.begin() + rows),
                  screen_rows(*run))
            << pty_screen_text(*run);
      }
      if (rows == 1 && columns == 80) {
        // libvterm keeps no history of a one-row screen: the line that ends the run is seen
        // written, and scrolled up before the key prompt.
        const size_t ending_at = run->output.rfind(ending);
        ASSERT_NE(std::string::npos, ending_at);
        EXPECT_NE(std::string::npos, run->output.find("\x1b"
                                                      "D",
                                                      ending_at));
        EXPECT_EQ(last, vterm_row(*run->screen, 0));
        // No line is written twice: drawn again, it would go into the history twice. (A line
        // can also go out in two pieces, a batch sent in its middle, so it is counted at most
        // once, not exactly once.)
        for (const std::string &line : joined(banner_rows(), end.lines)) {
          // Leading blanks may go out as a cursor move.
          const std::string text = line.substr(std::min(line.find_first_not_of(' '), line.size()));
          if (text.empty()) continue;
          size_t times = 0;
          for (size_t at = run->output.find(text); at != std::string::npos;
               at = run->output.find(text, at + 1)) {
            const size_t after = at + text.size();
            if (after >= run->output.size() ||
                std::isdigit(static_cast<unsigned char>(run->output[after])) == 0)
              ++times;
          }
          EXPECT_GE(1u, times) << text;
        }
      }
      pty_send(*run, "x");
      pty_wait_exit(*run);
      expect_shell_on_a_new_row(*run);
      if (!made_narrow) {
        EXPECT_EQ(all_rows, transcript(*run));
      }
    }
  }
  EXPECT_EQ(whole_image, read_host_file(folder / "gold.fd"));
}

// Started on the last row of a full terminal: the first output scrolls the area and starts on
// the row above the last, and the banner's leading empty line then scrolls once more, so an
// empty row stands between the shell's lines and the banner.
// The program waits for a key, its output still for a while: on a terminal that shows a part of
// display memory no text of it can tell that the wait has come.
bool settled_at_key_wait(pty_run &run, int timeout_ms) {
  int still = 0;
  for (int waited = 0; waited < timeout_ms; waited += 200) {
    const size_t written = run.output.size();
    pty_pump(run, 200);
    still = run.output.size() == written && waits_for_key(run) ? still + 1 : 0;
    if (still == 2) return true;
  }
  return false;
}

// Both key prompts show from their start on a terminal narrower or lower than display memory:
// one made smaller after the start (display memory keeps 80 columns) or one started small
// (display memory takes its width, two columns at least, and rows enough that its scrolling
// area holds either prompt wrapped and the row below). The closing prompt is followed by an
// empty row; the fatal report's stays on its own, the cursor after it.
TEST_F(terminal, key_prompts_show_from_their_start_on_small_terminals) {
  install_tool();
  install_whole_disk();
  fs::rename(folder / "GAME.sap", folder / "gold.sap");
  struct size_case {
    int rows;
    int columns;
    bool resized; // made that size at the prompt, from 80 columns
  };
  const std::vector<size_case> sizes = {
      {1, 20, true},  {2, 20, true},  {3, 20, true},   {25, 20, true}, {2, 10, true},
      {1, 1, true},   {2, 2, true},   {1, 7, true},    {1, 20, false}, {2, 20, false},
      {3, 20, false}, {1, 7, false},  {25, 20, false}, {2, 33, false}, {1, 80, false},
      {2, 40, false}, {1, 10, false}, {2, 10, false},  {2, 2, false}};
  for (const auto &[name, text] :
       {std::pair<std::string, std::string>{"gold", key_prompt}, {"nope", break_prompt}}) {
    for (const size_case &size : sizes) {
      SCOPED_TRACE(name + " on " + std::to_string(size.rows) + "x" + std::to_string(size.columns) +
                   (size.resized ? " made so" : " from the start"));
      pty_options options;
      options.rows = size.rows;
      if (!size.resized) options.columns = size.columns;
      auto run = start(options);
      ASSERT_TRUE(settled_at_key_wait(*run, 5000)) << pty_screen_text(*run);
      if (size.resized) {
        pty_resize(*run, size.rows, size.columns);
        ASSERT_TRUE(settled_at_key_wait(*run, 5000)) << pty_screen_text(*run);
      }
      const size_t written_at_prompt = run->output.size();
      pty_send(*run, name + "\r");
      // The typed line's echo first: the prompt's own wait is not the key wait.
      ASSERT_TRUE(pty_wait_until(*run, [&] { return run->output.size() > written_at_prompt; }));
      ASSERT_TRUE(settled_at_key_wait(*run, 20000)) << pty_screen_text(*run);
      const std::string start_of_prompt = text.substr(0, static_cast<size_t>(size.columns));
      bool shown = false;
      for (int row = 0; row < size.rows; ++row)
        shown = shown || vterm_row(*run->screen, row).starts_with(start_of_prompt);
      EXPECT_TRUE(shown) << pty_screen_text(*run);
      pty_send(*run, "x");
      EXPECT_NE(-1, pty_wait_exit(*run));
      if (!size.resized) {
        // Then every row of the prompt once, in order, at the end of what passed.
        const std::vector<std::string> all = transcript(*run);
        const std::vector<std::string> rows = wrapped_rows({text}, size.columns);
        ASSERT_GE(all.size(), rows.size());
        EXPECT_EQ(rows,
                  std::vector<std::string>(all.end() - static_cast<long>(rows.size()), all.end()));
        EXPECT_EQ(1, std::count(all.begin(), all.end(), rows.front()));
      }
    }
  }
}

TEST_F(terminal, banner_on_a_full_terminal_keeps_its_leading_empty_line) {
  install_tool();
  pty_options options;
  for (int n = 1; n <= 100; ++n)
    options.screen_before += std::to_string(n) + "\r\n";
  options.screen_before += "$ koveltra\r\n";
  auto run = start_at_prompt(options);
  const std::vector<std::string> rows = screen_rows(*run);
  const std::vector<std::string> expected =
      joined(joined({"100", "$ koveltra"}, banner_rows()), {prompt_row, ""});
  EXPECT_EQ(expected, std::vector<std::string>(rows.begin() + 14, rows.end()));
  expect_cursor_at(*run, 23, 40);
  pty_send(*run, "\r");
  EXPECT_EQ(0, pty_wait_exit(*run));
}

// Shift-F3 sends "ESC [ 1 ; 2 R", the form of a cursor report. Typed while the program waits
// for the report, it is a key (the line editor beeps at it), and the banner stands where the
// terminal's cursor was; also on a terminal that gives only that form of the report (tmux).
TEST_F(terminal, shift_f3_while_the_cursor_is_asked_is_a_key) {
  install_tool();
  const std::string image = install_small_archive();
  for (bool dec : {true, false}) {
    SCOPED_TRACE(dec ? "DEC report" : "plain report only");
    shift_f3_while_the_cursor_is_asked(dec, image);
  }
}

void terminal::shift_f3_while_the_cursor_is_asked(bool dec_report, const std::string &image) {
  pty_options options;
  options.screen_before = "$ one\r\n$ koveltra\r\n";
  options.typed_before_answer = "\x1b[1;2R";
  options.dec_cursor_report = dec_report;
  auto run = start_at_prompt(options);
  std::vector<std::string> banner =
      joined(joined({"$ one", "$ koveltra"}, banner_rows()), {prompt_row});
  std::vector<std::string> rows = screen_rows(*run);
  EXPECT_EQ(banner, std::vector<std::string>(rows.begin(), rows.begin() + 10));
  expect_cursor_at(*run, 9, 40);
  EXPECT_TRUE(pty_wait_until(*run, [&] { return run->screen->bells == 1; }));
  pty_send(*run, "GAME\r");
  ASSERT_TRUE(wait_for_key_prompt(*run)) << pty_screen_text(*run);
  rows = screen_rows(*run);
  banner.back() = prompt + "GAME";
  EXPECT_EQ(banner, std::vector<std::string>(rows.begin(), rows.begin() + 10));
  EXPECT_EQ(progress_line(0, 1), rows[10]);
  pty_send(*run, "x");
  EXPECT_EQ(exit_code::error_line, pty_wait_exit(*run));
  EXPECT_EQ(image, read_host_file(folder / "game.fd"));
}

// What the terminal showed before the start and a line that a tool from outside wrote stay
// through a resize: the redraw writes only the rows of this program's text.
TEST_F(terminal, foreign_lines_survive_a_resize) {
  install_tool_script("echo 'foreign line' >&2\nexec cat dump.txt\n");
  write_host_file(folder / "dump.txt", one_sector_dump());
  write_host_file(folder / "GAME.sap", "");
  pty_options options;
  options.screen_before = "kept\r\n";
  auto run = start_at_prompt(options);
  pty_send(*run, "GAME\r");
  ASSERT_TRUE(wait_for_key_prompt(*run)) << pty_screen_text(*run);
  ASSERT_TRUE(waits_for_key(*run));
  const std::vector<std::string> before = screen_rows(*run);
  ASSERT_EQ("foreign line", before[9]) << pty_screen_text(*run);
  for (const auto &[rows, columns] : {std::pair{25, 100}, std::pair{30, 90}}) {
    SCOPED_TRACE(rows);
    const size_t sent = run->output.size();
    pty_resize(*run, rows, columns);
    // The redraw ends with the cursor shown again.
    ASSERT_TRUE(pty_wait_until(*run, [&] {
      return run->output.find("\x1b[?25h", sent) != std::string::npos;
    })) << pty_screen_text(*run);
    std::vector<std::string> after = screen_rows(*run);
    after.resize(before.size());
    EXPECT_EQ(before, after);
  }
  pty_send(*run, "x");
  EXPECT_EQ(exit_code::error_line, pty_wait_exit(*run));
}

// How often each of `lines` stands in `all`, in order: -1 when one is missing or out of order,
// else the most times any of them stands there.
int times_in_order(const std::vector<std::string> &all, const std::vector<std::string> &lines) {
  int most = 0;
  size_t from = 0;
  for (const std::string &line : lines) {
    const auto at = std::find(all.begin() + static_cast<long>(from), all.end(), line);
    if (at == all.end()) return -1;
    from = static_cast<size_t>(at - all.begin()) + 1;
    most = std::max(most, static_cast<int>(std::count(all.begin(), all.end(), line)));
  }
  return most;
}

// The first of `lines` that `all` lacks in order, and the lines around where it should be.
std::string first_missing(const std::vector<std::string> &all,
                          const std::vector<std::string> &lines) {
  size_t from = 0;
  for (const std::string &line : lines) {
    const auto at = std::find(all.begin() + static_cast<long>(from), all.end(), line);
    if (at == all.end()) {
      std::string text = "missing: " + line + "\nafter:";
      for (size_t n = from > 3 ? from - 3 : 0; n < std::min(all.size(), from + 4); ++n)
        text += "\n  " + all[n];
      return text;
    }
    from = static_cast<size_t>(at - all.begin()) + 1;
  }
  return "";
}

// A terminal that rewraps (tmux, GNU screen) moves rows on every width change: what the shell
// showed above the dialogue stays whole, once, in order, through a change to 30 columns and back
// and through storms of size changes, at the prompt and during the progress lines; the banner
// is never drawn again above it, and every progress line reaches the history once, in order.
TEST_F(terminal, rewrapping_terminal_keeps_the_rows_above_through_resizes) {
  install_tool();
  install_whole_disk();
  std::vector<std::string> shell_lines = {"$ seq 10"};
  for (int n = 1; n <= 10; ++n)
    shell_lines.push_back(std::to_string(n));
  shell_lines.push_back("FOREIGN-LINE-2");
  shell_lines.push_back("$ koveltra");
  std::string before;
  for (const std::string &line : shell_lines)
    before += line + "\r\n";
  const std::string banner_line = banner_rows()[1];
  std::vector<std::pair<int, int>> storm;
  for (int n = 0; n < 40; ++n)
    storm.push_back(n % 3 == 0   ? std::pair{2 + n % 23, 30 + n % 50}
                    : n % 3 == 1 ? std::pair{25, 30 + (n * 7) % 51}
                                 : std::pair{2 + (n * 5) % 24, 80});
  struct storm_case {
    std::string name;
    std::vector<std::pair<int, int>> sizes;
    bool during_progress;
  };
  const std::vector<storm_case> cases = {
      {"80-30-80 at the prompt", {{25, 30}, {25, 80}}, false},
      {"a storm at the prompt", storm, false},
      {"a storm during the progress lines", storm, true},
  };
  for (const storm_case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / "game.fd");
    pty_options options;
    options.screen_before = before;
    auto run = start_at_prompt(options);
    if (c.during_progress) {
      pty_send(*run, "GAME\r");
      // The storm starts as the lines begin (the screen may be past them when it is read).
      ASSERT_TRUE(pty_wait_until(*run, [&] {
        return run->output.find(progress_line(0, 2)) != std::string::npos;
      })) << pty_screen_text(*run);
    } else {
      pty_send(*run, "GA");
      ASSERT_TRUE(pty_wait_for_text(*run, prompt + "GA")) << pty_screen_text(*run);
    }
    for (const auto &[rows, columns] : c.sizes) {
      pty_resize_rewrapping(*run, rows, columns);
      pty_pump(*run, 25);
    }
    pty_resize_rewrapping(*run, 25, 80);
    pty_pump(*run, 100);
    if (!c.during_progress) {
      EXPECT_EQ(1, times_in_order(transcript(*run), shell_lines)) << pty_screen_text(*run);
      const std::vector<std::string> now = transcript(*run);
      EXPECT_EQ(1, std::count(now.begin(), now.end(), banner_line)) << pty_screen_text(*run);
      EXPECT_TRUE(text_before_cursor(*run, ": GA")) << pty_screen_text(*run);
      pty_send(*run, "ME\r");
    }
    ASSERT_TRUE(pty_wait_for_text(*run, key_prompt, 20000)) << pty_screen_text(*run);
    pty_send(*run, "x");
    EXPECT_EQ(0, pty_wait_exit(*run));
    EXPECT_EQ(327680u, fs::file_size(folder / "game.fd"));
    const std::vector<std::string> all = transcript(*run);
    EXPECT_EQ(1, times_in_order(all, shell_lines)) << pty_screen_text(*run);
    EXPECT_EQ(1, std::count(all.begin(), all.end(), banner_line)) << pty_screen_text(*run);
    // No piece of the banner or of the prompt drawn again anywhere.
    for (const std::string piece : {"KOVELTRA", "a partir", "Quelmarin", "Nom de l'archive"}) {
      EXPECT_EQ(1, std::count_if(all.begin(), all.end(),
                                 [&](const std::string &line) {
                                   return line.find(piece) != std::string::npos;
                                 }))
          << piece << "\n"
          << pty_screen_text(*run);
    }
    std::vector<std::string> progress;
    for (int n = 0; n < 1280; ++n)
      progress.push_back(progress_line(n / 16, n % 16 + 1));
    EXPECT_EQ(1, times_in_order(all, progress)) << first_missing(all, progress);
  }
}

// On one row the terminal's cursor stands after the line just ended while display memory's is
// on the empty row below it, and the bytes on their way when the height changes land on rows
// the terminal has moved: a storm of height changes between one and two rows during the
// progress lines and the closing line loses no line and doubles none.
TEST_F(terminal, height_storm_on_one_row_keeps_every_progress_line) {
  install_tool();
  install_whole_disk();
  std::vector<std::string> progress;
  for (int n = 0; n < 1280; ++n)
    progress.push_back(progress_line(n / 16, n % 16 + 1));
  progress.push_back("Fin de traitement OK");
  for (const int columns : {20, 80}) {
    SCOPED_TRACE("1x" + std::to_string(columns));
    fs::remove(folder / "game.fd");
    pty_options options;
    options.rows = 1;
    options.columns = columns;
    auto run = start(options);
    ASSERT_TRUE(pty_wait_until(*run, [&] { return waits_for_key(*run); })) << pty_screen_text(*run);
    pty_send(*run, "GAME\r");
    ASSERT_TRUE(pty_wait_until(*run, [&] {
      return run->output.find(progress_line(0, 2)) != std::string::npos;
    })) << pty_screen_text(*run);
    for (int n = 0; n < 40; ++n) {
      pty_resize_rewrapping(*run, n % 2 == 0 ? 2 : 1, columns);
      pty_pump(*run, 15);
    }
    pty_resize_rewrapping(*run, 1, columns);
    ASSERT_TRUE(pty_wait_until(
        *run, [&] { return run->output.find(key_prompt.substr(0, 10)) != std::string::npos; },
        20000))
        << pty_screen_text(*run);
    pty_send(*run, "x");
    EXPECT_EQ(0, pty_wait_exit(*run));
    EXPECT_EQ(327680u, fs::file_size(folder / "game.fd"));
    const std::vector<std::string> all = transcript(*run);
    EXPECT_EQ(1, times_in_order(all, progress)) << first_missing(all, progress);
    for (const std::string &line : progress)
      ASSERT_EQ(1, std::count(all.begin(), all.end(), line)) << line;
    // Every row of the dialogue before the key prompt once each and in order, then the key
    // prompt's rows, its last row last. (On one row the prompt's first row shows again in
    // place once it has gone up into the history, so that the prompt reads from its start; a
    // height change from two rows back to one puts that copy into the history too.)
    const std::vector<std::string> before_prompt =
        wrapped_rows(joined(joined(banner_rows(), {prompt + "GAME"}), progress), columns);
    ASSERT_GE(all.size(), before_prompt.size());
    EXPECT_EQ(before_prompt,
              std::vector<std::string>(all.begin(),
                                       all.begin() + static_cast<long>(before_prompt.size())));
    std::vector<std::string> prompt_rows(all.begin() + static_cast<long>(before_prompt.size()),
                                         all.end());
    prompt_rows.erase(std::unique(prompt_rows.begin(), prompt_rows.end()), prompt_rows.end());
    EXPECT_EQ(wrapped_rows({key_prompt}, columns), prompt_rows);
  }
}

// A slow disk holds the program in a read where no signal runs, so the batch's timer cannot
// send the screen: the progress lines go out before each host read instead. The test build
// stalls each read of the dump after the first for much longer than the bounds checked here.
TEST_F(terminal, progress_lines_show_while_a_read_stalls) {
  constexpr int stall_ms = 2500;
  constexpr int bound_ms = 1500; // far below the stall: a loaded machine cannot make it flake
  // A dump of two host reads of 32 KiB; the DOS read of 512 bytes that meets its end needs a
  // third one, which stalls too.
  constexpr size_t sectors = 40;
  const test_archive archive = first_sectors_archive(sectors, pattern_byte);
  write_host_file(folder / "GAME.sap", archive.bytes);
  install_dump_tool(folder, archive.dump);
  ASSERT_GT(archive.dump.size(), 32u * 1024);
  ASSERT_LT(archive.dump.size(), 64u * 1024);
  // The last sectors whose blocks lie well inside the first read, and before the last DOS read.
  const size_t block_bytes = archive.dump.size() / sectors;
  const int first_read_sectors = static_cast<int>((32 * 1024 - 200) / block_bytes);
  pty_options options;
  options.folder = folder.string();
  options.environment = {"KOVELTRA_FAULTS=stall=read:2:" + std::to_string(stall_ms)};
  auto run = start_pty_program("koveltra_switched", {}, options);
  ASSERT_TRUE(wait_at_prompt(*run)) << pty_screen_text(*run);
  pty_send(*run, "GAME\r");
  const int last_of_first = first_read_sectors - 1;
  EXPECT_TRUE(pty_wait_for_text(
      *run, progress_line(last_of_first / 16, last_of_first % 16 + 1) + "\n", bound_ms))
      << pty_screen_text(*run);
  const int before_end =
      static_cast<int>((archive.dump.size() / 512 * 512 - 200) / block_bytes) - 1;
  ASSERT_TRUE(pty_wait_for_text(*run, progress_line(before_end / 16, before_end % 16 + 1) + "\n",
                                stall_ms + bound_ms))
      << pty_screen_text(*run);
  EXPECT_EQ(-1, row_of(*run, "Fin de traitement OK")) << pty_screen_text(*run);
  ASSERT_TRUE(wait_for_key_prompt(*run, stall_ms + 5000)) << pty_screen_text(*run);
  pty_send(*run, "x");
  EXPECT_EQ(exit_code::error_line, pty_wait_exit(*run));
  EXPECT_EQ(archive.image, read_host_file(folder / "game.fd"));
}

// Writes of the image land in the host's cache, so the batch waits for them only once one was
// seen to be slow; from then on each progress line goes out before the next write.
TEST_F(terminal, progress_lines_show_while_writes_stall) {
  constexpr int stall_ms = 1500;
  constexpr int bound_ms = 1000;
  const test_archive archive = first_sectors_archive(8, pattern_byte); // four writes of 512
  write_host_file(folder / "GAME.sap", archive.bytes);
  install_dump_tool(folder, archive.dump);
  pty_options options;
  options.folder = folder.string();
  options.environment = {"KOVELTRA_FAULTS=stall=write:2:" + std::to_string(stall_ms)};
  auto run = start_pty_program("koveltra_switched", {}, options);
  ASSERT_TRUE(wait_at_prompt(*run)) << pty_screen_text(*run);
  pty_send(*run, "GAME\r");
  // A full buffer is written when the next sector comes: the write that sector 5 makes is the
  // first slow one, and the lines of sectors 5 and 6 go out before the write that sector 7 makes.
  ASSERT_TRUE(pty_wait_for_text(*run, progress_line(0, 4), stall_ms + 5000))
      << pty_screen_text(*run);
  EXPECT_TRUE(pty_wait_for_text(*run, progress_line(0, 6), bound_ms)) << pty_screen_text(*run);
  ASSERT_TRUE(wait_for_key_prompt(*run, stall_ms + 5000)) << pty_screen_text(*run);
  pty_send(*run, "x");
  EXPECT_EQ(exit_code::error_line, pty_wait_exit(*run));
  EXPECT_EQ(archive.image, read_host_file(folder / "game.fd"));
}

// A Latin-1 terminal gets Latin-1 bytes: the banner's é shows as é, and an é typed in Latin-1
// is the code page 437 é of the name. The set comes from the locale's name alone: the machine
// need not have that locale.
TEST_F(terminal, latin1_terminal_shows_and_types_its_own_characters) {
  install_tool();
  const std::string image = install_small_archive();
  fs::rename(folder / "GAME.sap", folder / "JEU-é.sap");
  pty_options options;
  options.latin1 = true;
  options.environment = {"LC_ALL=fr_FR.ISO-8859-1"};
  auto run = start_at_prompt(options);
  EXPECT_EQ("KOVELTRA - Création d'une image de disquette .fd", screen_rows(*run)[1]);
  EXPECT_EQ(std::string::npos, run->output.find("Ã"));
  pty_send(*run, "JEU-\xe9\r");
  ASSERT_TRUE(wait_for_key_prompt(*run)) << pty_screen_text(*run);
  EXPECT_GE(row_of(*run, prompt + "JEU-é"), 0) << pty_screen_text(*run);
  pty_send(*run, "x");
  EXPECT_EQ(exit_code::error_line, pty_wait_exit(*run));
  EXPECT_EQ(image, read_host_file(folder / "jeu-é.fd"));
}

// An NO87 text is shown as glyphs: its escape sequences neither retitle the window nor clear
// the screen, and its bell is the one control byte that acts.
TEST_F(terminal, no87_text_shows_its_control_bytes_as_glyphs) {
  pty_options options;
  options.screen_before = "kept\r\n";
  options.environment = {"NO87=\x1b]0;pwned\x07\x1b[2J done"};
  search_no_path();
  auto run = start(options);
  ASSERT_TRUE(pty_wait_for_text(*run, break_prompt)) << pty_screen_text(*run);
  std::vector<std::string> rows = screen_rows(*run);
  EXPECT_EQ("kept", rows[0]);
  EXPECT_EQ("←]0;pwned←[2J done", rows[1]);
  EXPECT_EQ(1, run->screen->bells);
  EXPECT_EQ("KOVELTRA - Création d'une image de disquette .fd", rows[3]);
  ASSERT_TRUE(waits_for_key(*run));
  pty_send(*run, "x");
  EXPECT_EQ(exit_code::stopped, pty_wait_exit(*run));
}

} // namespace
