// Signals that ask the converter to end, sent to it on a pseudo-terminal: each ends the run
// through its program end after the call in progress. The channels are closed, so the image
// keeps every sector appended (the whole image once the loop has ended); the dump stays; the
// terminal is given back as it was, the cursor at the start of a row. And a tool that dies of a
// signal: what it dumped is converted, and the run says where the dump stops.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "services/run/program_run.h"
#include "tests/support/process_run.h"
#include "tests/support/pty_run.h"
#include "tests/support/run_texts.h"
#include "tests/support/vterm_screen.h"

namespace fs = std::filesystem;

namespace {

const std::string prompt = "Nom de l'archive SAP sans l'extension : ";
const std::string key_prompt = "Appuyez sur une touche...";

uint8_t pattern_byte(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track * 31 + sector * 7 + static_cast<int>(index) * 3);
}

// The published archive and its image when the shared disks are there, else a made one.
struct disk_case {
  std::string archive;
  std::string image;
};

disk_case whole_disk() {
  const std::string disks = real_disks_folder();
  if (!disks.empty() && fs::exists(disks + "/goldorak_0.sap") &&
      fs::exists(disks + "/goldorak.fd")) {
    const std::string sides = read_host_file(disks + "/goldorak.fd");
    return {read_host_file(disks + "/goldorak_0.sap"), sides.substr(0, 327680)};
  }
  const test_archive made = first_sectors_archive(1280, pattern_byte);
  return {made.bytes, made.image};
}

std::string screen_row(const pty_run &run, int row) {
  const std::string text = pty_screen_text(run) + '\n';
  size_t start = 0;
  for (int at = 0; at < row; ++at)
    start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

bool at_prompt(pty_run &run, const std::string &typed = "") {
  return pty_wait_until(run, [&] {
    const vterm_cursor at = vterm_cursor_position(*run.screen);
    std::string shown = prompt + typed; // the screen's text has no trailing blanks
    while (shown.ends_with(' '))
      shown.pop_back();
    return at.column == static_cast<int>(prompt.size() + typed.size()) &&
           screen_row(run, at.row) == shown;
  });
}

bool at_key_wait(pty_run &run) {
  return pty_wait_until(
      run,
      [&] {
        const vterm_cursor at = vterm_cursor_position(*run.screen);
        return at.column == 0 && at.row > 0 && screen_row(run, at.row - 1) == key_prompt;
      },
      20000);
}

bool same_modes(const termios &one, const termios &other) {
  bool same = one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag &&
              one.c_cflag == other.c_cflag && one.c_lflag == other.c_lflag;
  for (size_t i = 0; i < NCCS; ++i)
    same = same && one.c_cc[i] == other.c_cc[i];
  return same;
}

class signals : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fresh_test_folder("signals");
    fs::copy_file(built_program("sapfs.exe"), folder / "sapfs.exe");
    disk = whole_disk();
    write_host_file(folder / "GAME.sap", disk.archive);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::unique_ptr<pty_run> start() {
    pty_options options;
    options.folder = folder.string();
    return start_pty_program("koveltra", {}, options);
  }

  // The terminal as it was before the run, the cursor at the start of a row.
  void expect_terminal_given_back(pty_run &run) {
    EXPECT_TRUE(same_modes(run.modes_at_start, pty_modes(run)));
    pty_pump(run, 50);
    EXPECT_EQ(0, vterm_cursor_position(*run.screen).column) << pty_screen_text(run);
    EXPECT_TRUE(run.screen->cursor_visible);
  }

  fs::path folder;
  disk_case disk;
};

// At the key wait the image's last 512 bytes are still in the channel's buffer: the end closes
// the channel, so the image is whole, and the closing line says the exit code. The run ends as
// the key would end it: after "Fin de traitement OK" the dump is deleted, after an error line
// it is kept.
TEST_F(signals, hang_up_or_terminate_at_the_key_wait_keeps_the_whole_image) {
  const test_archive three = first_sectors_archive(3, pattern_byte);
  struct key_wait_case {
    int signal_number;
    bool whole_disk; // else three sectors: "Erreur ligne 64"
    int exit_code;
  } cases[] = {
      {SIGHUP, true, exit_code::success},
      {SIGTERM, true, exit_code::success},
      {SIGINT, true, exit_code::success},
      {SIGALRM, true, exit_code::success}, // not taken for the screen's own timer
      {SIGTERM, false, exit_code::error_line},
  };
  for (const key_wait_case &c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) + (c.whole_disk ? "" : ", 3 sectors"));
    fs::remove(folder / "game.fd");
    write_host_file(folder / "GAME.sap", c.whole_disk ? disk.archive : three.bytes);
    auto run = start();
    ASSERT_TRUE(at_prompt(*run)) << pty_screen_text(*run);
    pty_send(*run, "GAME\r");
    ASSERT_TRUE(at_key_wait(*run)) << pty_screen_text(*run);
    ASSERT_EQ(0, kill(run->child, c.signal_number));
    EXPECT_EQ(c.exit_code, pty_wait_exit(*run));
    EXPECT_TRUE(read_host_file(folder / "game.fd") == (c.whole_disk ? disk.image : three.image));
    EXPECT_EQ(!c.whole_disk, fs::exists(folder / "game.tmp"));
    expect_terminal_given_back(*run);
  }
}

// A file size limit that the tool raises for itself but the converter keeps (ulimit -f): the
// image's write past the limit brings SIGXFSZ, and the run ends after that write with the
// sectors that fit, each whole, and exit code 2.
TEST_F(signals, file_size_limit_ends_the_run_with_whole_sectors) {
  write_host_file(folder / "dump.txt", first_sectors_archive(1280, pattern_byte).dump);
  write_host_file(folder / "sapfs.exe", "#!/bin/sh\nulimit -f unlimited\nexec /bin/cat dump.txt\n");
  fs::permissions(folder / "sapfs.exe", fs::perms::owner_all);
  process_request request;
  request.program = "/bin/sh";
  request.arguments = {"-c", "ulimit -S -f 200 && exec " + built_program("koveltra")};
  request.folder = folder.string();
  request.input = "GAME\rx";
  request.unset = {"COMSPEC", "NO87", "KOVELTRA_FAULTS"};
  const process_outcome outcome = run_process(request);
  EXPECT_EQ(exit_code::stopped, outcome.exit_code) << outcome.errors;
  const std::string image = read_host_file(folder / "game.fd");
  EXPECT_EQ(200u * 512, image.size());
  EXPECT_TRUE(first_sectors_archive(400, pattern_byte).image == image);
  EXPECT_EQ(std::string::npos, outcome.output.find("Fin de traitement OK"));
  EXPECT_TRUE(fs::exists(folder / "game.tmp"));
}

// The system call a process is blocked in, as /proc shows it; -1 when it runs or is unknown.
long blocked_in_call(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return in >> number ? number : -1;
}

// In the sector loop: the sectors appended so far, each whole and right, and exit code 2. The
// terminal's output is not read meanwhile, so it fills up and holds the program in the loop.
TEST_F(signals, terminate_in_the_sector_loop_keeps_whole_right_sectors) {
  auto run = start();
  ASSERT_TRUE(at_prompt(*run)) << pty_screen_text(*run);
  pty_send(*run, "GAME\r");
  ASSERT_TRUE(pty_wait_for_text(*run, "track ", 20000)) << pty_screen_text(*run);
  bool blocked = false;
  for (int tries = 0; !blocked && tries < 500; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    blocked = blocked_in_call(run->child) == SYS_write;
  }
  ASSERT_TRUE(blocked) << "the program never waited on the terminal's output";
  ASSERT_EQ(0, kill(run->child, SIGTERM));
  EXPECT_EQ(exit_code::stopped, pty_wait_exit(*run, 20000));
  const std::string image = read_host_file(folder / "game.fd");
  EXPECT_EQ(0u, image.size() % 256);
  EXPECT_GE(image.size(), 16u * 256);
  EXPECT_TRUE(disk.image.starts_with(image)) << image.size() << " bytes";
  EXPECT_TRUE(fs::exists(folder / "game.tmp"));
  expect_terminal_given_back(*run);
}

// Signals that used to end the program with the terminal raw and its scrolling region set.
TEST_F(signals, other_ending_signals_at_the_prompt_give_the_terminal_back) {
  for (const int signal_number :
       {SIGUSR1, SIGUSR2, SIGXFSZ, SIGPWR, SIGINT, SIGQUIT, SIGALRM, SIGRTMIN + 2}) {
    SCOPED_TRACE(strsignal(signal_number));
    auto run = start();
    ASSERT_TRUE(at_prompt(*run)) << pty_screen_text(*run);
    pty_send(*run, "GA");
    ASSERT_TRUE(at_prompt(*run, "GA")) << pty_screen_text(*run);
    ASSERT_EQ(0, kill(run->child, signal_number));
    EXPECT_EQ(exit_code::stopped, pty_wait_exit(*run));
    expect_terminal_given_back(*run);
    // Nothing ran: the folder holds the tool and the archive alone.
    EXPECT_FALSE(fs::exists(folder / "game.tmp"));
  }
}

// Whether a process has ended: no longer there, or a zombie that nobody has waited for yet.
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const size_t state = text.rfind(')') + 2;
  return state < text.size() && text[state] == 'Z';
}

// While the tool runs: the signal is passed on through the interpreter to the tool, and the
// run ends once both have; a tool that ignores it is killed after a grace of 3 seconds, and
// what a tool started and left behind ends with it.
TEST_F(signals, terminate_while_the_tool_runs_ends_the_tool_too) {
  struct tool_case {
    const char *what;
    const char *script;
  } cases[] = {
      {"a tool that ends on the signal", "echo $$ > tool.pid\nexec /bin/sleep 30\n"},
      {"a tool that ignores it",
       "trap '' TERM HUP\necho $$ > tool.pid\nwhile :; do /bin/sleep 0.05; done\n"},
      {"a tool whose own child would sleep on",
       "trap '' HUP\n/bin/sleep 3600 &\necho $! > child.pid\necho $$ > tool.pid\nwait\n"},
  };
  for (const tool_case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(folder / "tool.pid");
    fs::remove(folder / "child.pid");
    write_host_file(folder / "sapfs.exe", std::string("#!/bin/sh\n") + c.script);
    fs::permissions(folder / "sapfs.exe", fs::perms::owner_all);
    auto run = start();
    ASSERT_TRUE(at_prompt(*run)) << pty_screen_text(*run);
    pty_send(*run, "GAME\r");
    ASSERT_TRUE(pty_wait_until(*run, [&] {
      return read_host_file(folder / "tool.pid").ends_with('\n');
    })) << pty_screen_text(*run);
    const pid_t tool = static_cast<pid_t>(std::stol(read_host_file(folder / "tool.pid")));
    ASSERT_EQ(0, kill(run->child, SIGTERM));
    EXPECT_EQ(exit_code::stopped, pty_wait_exit(*run, 10000));
    EXPECT_TRUE(process_gone(tool));
    if (!process_gone(tool)) kill(tool, SIGKILL);
    if (fs::exists(folder / "child.pid")) {
      const pid_t own = static_cast<pid_t>(std::stol(read_host_file(folder / "child.pid")));
      EXPECT_TRUE(process_gone(own));
      if (!process_gone(own)) kill(own, SIGKILL);
    }
    EXPECT_FALSE(fs::exists(folder / "game.fd")); // the run ended before the image was opened
    expect_terminal_given_back(*run);
  }
}

// A tool that traps SIGTERM gets it from the interpreter as soon as the converter is sent it,
// not at the end of the 3 seconds' grace.
TEST_F(signals, terminate_reaches_a_running_tool_at_once) {
  write_host_file(folder / "sapfs.exe",
                  "#!/bin/sh\ntrap 'echo seen > seen; exit 0' TERM\necho $$ > tool.pid\n"
                  "while :; do /bin/sleep 0.05; done\n");
  fs::permissions(folder / "sapfs.exe", fs::perms::owner_all);
  auto run = start();
  ASSERT_TRUE(at_prompt(*run)) << pty_screen_text(*run);
  pty_send(*run, "GAME\r");
  ASSERT_TRUE(pty_wait_until(*run, [&] {
    return read_host_file(folder / "tool.pid").ends_with('\n');
  })) << pty_screen_text(*run);
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(0, kill(run->child, SIGTERM));
  const auto tool_saw_it = [&] { return fs::exists(folder / "seen"); };
  EXPECT_TRUE(pty_wait_until(*run, tool_saw_it, 2000));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(2000));
  EXPECT_EQ(exit_code::stopped, pty_wait_exit(*run, 10000));
}

// Without a terminal: SIGTERM while the converter waits for its name on a pipe that brings
// nothing ends it at once; a signal the caller ignored stays ignored for the whole run.
TEST_F(signals, redirected_runs_end_at_once_and_keep_ignored_signals) {
  struct shell_case {
    const char *what;
    std::string script; // $0 is the converter
    std::string expected;
  } cases[] = {
      {"SIGTERM while the name is awaited on a pipe",
       "mkfifo input; exec 3<>input; \"$0\" <input >/dev/null & p=$!; /bin/sleep 0.3; "
       "kill -TERM $p; wait $p; echo rc=$?",
       "rc=2\n"},
      {"SIGUSR1 ignored by the caller, sent while the tool runs",
       "trap '' USR1; \"$0\" <typed >out.txt & p=$!; /bin/sleep 0.2; kill -USR1 $p; wait $p; "
       "echo rc=$?",
       "rc=0\n"},
  };
  write_host_file(folder / "typed", "GAME\rx");
  write_host_file(folder / "sapfs.exe",
                  "#!/bin/sh\n/bin/sleep 0.5\nexec '" + built_program("sapfs.exe") + "' \"$@\"\n");
  fs::permissions(folder / "sapfs.exe", fs::perms::owner_all);
  for (const shell_case &c : cases) {
    SCOPED_TRACE(c.what);
    process_request request;
    request.program = "/bin/sh";
    request.arguments = {"-c", c.script, built_program("koveltra")};
    request.folder = folder.string();
    request.unset = {"COMSPEC", "NO87", "KOVELTRA_FAULTS"};
    const auto started = std::chrono::steady_clock::now();
    const process_outcome outcome = run_process(request);
    EXPECT_EQ(c.expected, outcome.output) << outcome.errors;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3000));
  }
  EXPECT_NE(std::string::npos, read_host_file(folder / "out.txt").find("Fin de traitement OK"));
}

// A tool that writes whole blocks and then dies of a signal: the interpreter says so with its
// return code 0FFh, and the converter converts what there is, says where the dump stops and
// keeps it.
TEST_F(signals, tool_that_dies_of_a_signal_is_no_success) {
  const test_archive three = first_sectors_archive(3, pattern_byte);
  write_host_file(folder / "dump.txt", three.dump);
  write_host_file(folder / "sapfs.exe", "#!/bin/sh\n/bin/cat dump.txt\nkill -TERM $$\n");
  fs::permissions(folder / "sapfs.exe", fs::perms::owner_all);

  process_request interpreter;
  interpreter.program = built_program("COMMAND.COM");
  interpreter.arguments = {"/C", "sapfs --dump GAME.sap>OUT.TXT"};
  interpreter.folder = folder.string();
  interpreter.unset = {"COMSPEC"};
  const process_outcome direct = run_process(interpreter);
  EXPECT_EQ(0xFF, direct.exit_code);
  EXPECT_EQ(three.dump, read_host_file(folder / "out.txt"));

  process_request converter;
  converter.program = built_program("koveltra");
  converter.folder = folder.string();
  converter.input = "GAME\rx";
  converter.unset = {"COMSPEC", "NO87", "KOVELTRA_FAULTS"};
  const process_outcome outcome = run_process(converter);
  EXPECT_EQ(dialogue_to_name("GAME") + progress_lines_text(3) + "Erreur ligne 64 \r\n" +
                key_prompt + "\r\n",
            outcome.output);
  EXPECT_EQ(exit_code::error_line, outcome.exit_code);
  EXPECT_TRUE(read_host_file(folder / "game.fd") == three.image);
  EXPECT_EQ(three.dump, read_host_file(folder / "game.tmp"));
}

} // namespace
