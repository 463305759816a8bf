// What a run tells of its outcome, through the three built programs: the closing line and the
// exit code say whether the image is whole, whatever the tool did and whatever an earlier run
// left behind; and a closed output pipe is a lost byte, not the end of the run.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "conversion/flow_places.h"
#include "services/run/program_run.h"
#include "tests/support/process_run.h"
#include "tests/support/pty_run.h"
#include "tests/support/run_texts.h"

namespace fs = std::filesystem;

namespace {

uint8_t pattern_byte(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track * 29 + sector * 11 + static_cast<int>(index) * 5);
}

const test_archive disk = first_sectors_archive(1280, pattern_byte);
const test_archive three = first_sectors_archive(3, pattern_byte);

// A format-1 block: 5 head lines and 16 data lines of 66 bytes with their CR LF.
constexpr size_t block_bytes = 14 + 15 + 11 + 15 + 7 + 16 * 66;

const std::string key_prompt = "Appuyez sur une touche...\r\n";

// A host file's bytes, "(folder)" for a folder, nothing when there is none.
std::optional<std::string> host_state(const fs::path &path) {
  if (!fs::exists(path)) return std::nullopt;
  if (fs::is_directory(path)) return "(folder)";
  return read_host_file(path);
}

// The end of a long output, for a failure's message.
std::string tail_of(const std::string &text) {
  return text.substr(text.size() - std::min<size_t>(300, text.size()));
}

void install_real_tool(const fs::path &folder, const std::string &archive,
                       const std::string &name = "GAME") {
  fs::copy_file(built_program("sapfs.exe"), folder / "sapfs.exe");
  write_host_file(folder / (name + ".sap"), archive);
}

void install_failing_tool(const fs::path &folder, const std::string &dump) {
  install_dump_tool(folder, dump, 1);
  write_host_file(folder / "GAME.sap", "");
}

void make_read_only(const fs::path &path) {
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
}

struct outcome_row {
  std::string what;
  std::function<void(const fs::path &)> prepare;
  std::string input;  // the name, CR and the key
  std::string output; // the whole redirected output
  int exit_code;
  std::string errors;               // the tool's messages, on the converter's standard error
  std::optional<std::string> image; // game.fd afterwards
  std::optional<std::string> dump;  // game.tmp afterwards
  std::string name = "game";        // the host files' base name
  std::vector<std::string> environment = {};
  std::string program = "koveltra";
  bool dump_still_written = false; // a child of the tool writes on: the dump is only kept
};

class run_outcome : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fresh_test_folder("outcome");
    clear();
  }
  void TearDown() override {
    clear();
    fs::remove_all(folder);
  }
  void clear() {
    if (fs::exists(folder)) {
      for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
  }

  process_request request(const std::string &input, const std::string &program = "koveltra") {
    process_request made;
    made.program = built_program(program);
    made.folder = folder.string();
    made.input = input;
    made.unset = {"COMSPEC", "NO87", "KOVELTRA_FAULTS"};
    return made;
  }

  fs::path folder;
};

TEST_F(run_outcome, closing_line_and_exit_code_tell_the_outcome) {
  // A tool that stops inside the last data line of its second block: the line is read short, so
  // its sector ends in 00 bytes, as the reading rules make it; but nothing calls that a success.
  const size_t cut_at = 2 * block_bytes - 66 + 18; // 6 pairs of the last data line
  std::string cut_image = three.image.substr(0, 2 * 256 - 16 + 6);
  cut_image.resize(2 * 256, '\0');
  const std::string whole_run = progress_lines_text(1280) + good_end_text;
  const std::string short_archive_run =
      progress_lines_text(3) + "Erreur ligne 64 \r\n" + key_prompt;
  const std::string partial_record = three.bytes + disk.bytes.substr(66 + 3 * 262, 100);

  const std::vector<outcome_row> rows = {
      {"a tool that writes part of a dump and fails",
       [&](const fs::path &f) { install_failing_tool(f, three.dump.substr(0, cut_at)); }, "GAME\rx",
       dialogue_to_name("GAME") + progress_lines_text(2) + "Erreur ligne 43 \r\n" + key_prompt,
       exit_code::error_line, "", cut_image, three.dump.substr(0, cut_at)},
      // A whole dump does not make a success of a tool that says it failed: the line shown is
      // the first after the dump, and the dump is kept to be looked at.
      {"a tool that writes a whole dump and exits 1",
       [&](const fs::path &f) { install_failing_tool(f, disk.dump); }, "GAME\rx",
       dialogue_to_name("GAME") + progress_lines_text(1280) + "Erreur ligne 26881 \r\n" +
           key_prompt,
       exit_code::error_line, "", disk.image, disk.dump},
      {"a tool cut at a block boundary that fails",
       [&](const fs::path &f) { install_failing_tool(f, three.dump.substr(0, block_bytes)); },
       "GAME\rx",
       dialogue_to_name("GAME") + progress_lines_text(1) + "Erreur ligne 22 \r\n" + key_prompt,
       exit_code::error_line, "", three.image.substr(0, 256), three.dump.substr(0, block_bytes)},
      {"an archive cut at a record boundary",
       [&](const fs::path &f) { install_real_tool(f, three.bytes); }, "GAME\rx",
       dialogue_to_name("GAME") + short_archive_run, exit_code::error_line,
       "Error: the file GAME.sap is not whole disk sides: 3 sector records found, 1280 records "
       "expected.\r\n",
       three.image, three.dump},
      {"an archive that ends in a partial record",
       [&](const fs::path &f) { install_real_tool(f, partial_record); }, "GAME\rx",
       dialogue_to_name("GAME") + short_archive_run, exit_code::error_line,
       "Error: the file GAME.sap is not whole disk sides: 3 sector records and 100 bytes found, "
       "1280 records expected.\r\n",
       three.image, three.dump},
      {"a file that is no archive", [&](const fs::path &f) { install_real_tool(f, "junk"); },
       "GAME\rx", dialogue_to_name("GAME") + "Erreur ligne 1 \r\n" + key_prompt,
       exit_code::error_line, "Error: the file GAME.sap is not a valid SAP archive.\r\n", "", ""},
      {"a dump whose tool ended well but that holds more than blocks",
       [&](const fs::path &f) {
         install_dump_tool(f, three.dump.substr(0, block_bytes) + "one\r\ntwo\r\n");
         write_host_file(f / "GAME.sap", "");
       },
       "GAME\rx",
       dialogue_to_name("GAME") + progress_lines_text(1) + "Erreur ligne 22 \r\n" + key_prompt,
       exit_code::error_line, "", three.image.substr(0, 256),
       three.dump.substr(0, block_bytes) + "one\r\ntwo\r\n"},
      // A tool that ends well is not believed over its dump: a SAP archive is whole sides of
      // 1,280 sectors, so any other count is a wrong image. The line shown is the first that the
      // dump lacks, or the first of the first block past the whole side.
      {"a tool that dumps one block too many",
       [&](const fs::path &f) {
         install_dump_tool(f, disk.dump + disk.dump.substr(0, block_bytes));
         write_host_file(f / "GAME.sap", "");
       },
       "GAME\rx",
       dialogue_to_name("GAME") + progress_lines_text(1280) + progress_line_text(0, 1) +
           "Erreur ligne 26881 \r\n" + key_prompt,
       exit_code::error_line, "", disk.image + disk.image.substr(0, 256),
       disk.dump + disk.dump.substr(0, block_bytes)},
      {"a tool that dumps one block too few",
       [&](const fs::path &f) {
         install_dump_tool(f, disk.dump.substr(0, 1279 * block_bytes));
         write_host_file(f / "GAME.sap", "");
       },
       "GAME\rx",
       dialogue_to_name("GAME") + progress_lines_text(1279) + "Erreur ligne 26860 \r\n" +
           key_prompt,
       exit_code::error_line, "", disk.image.substr(0, 1279 * 256),
       disk.dump.substr(0, 1279 * block_bytes)},
      {"a dump that a Ctrl-Z ends half-way",
       [&](const fs::path &f) {
         install_dump_tool(f, disk.dump.substr(0, 640 * block_bytes) + "\x1a" +
                                  disk.dump.substr(640 * block_bytes));
         write_host_file(f / "GAME.sap", "");
       },
       "GAME\rx",
       dialogue_to_name("GAME") + progress_lines_text(640) + "Erreur ligne 13441 \r\n" + key_prompt,
       exit_code::error_line, "", disk.image.substr(0, 640 * 256),
       disk.dump.substr(0, 640 * block_bytes) + "\x1a" + disk.dump.substr(640 * block_bytes)},
      // The tool ends with half a side written and leaves a child that writes the rest later:
      // what the dump holds when the tool has ended is what is converted.
      {"a child still appending after the tool exits",
       [&](const fs::path &f) {
         write_host_file(f / "first.txt", disk.dump.substr(0, 640 * block_bytes));
         write_host_file(f / "rest.txt", disk.dump.substr(640 * block_bytes));
         write_host_file(f / "sapfs.exe", "#!/bin/sh\n/bin/cat first.txt\n"
                                          "(/bin/sleep 0.5; /bin/cat rest.txt) &\nexit 0\n");
         fs::permissions(f / "sapfs.exe", fs::perms::owner_all);
         write_host_file(f / "GAME.sap", "");
       },
       "GAME\rx",
       dialogue_to_name("GAME") + progress_lines_text(640) + "Erreur ligne 13441 \r\n" + key_prompt,
       exit_code::error_line,
       "",
       disk.image.substr(0, 640 * 256),
       std::nullopt,
       "game",
       {},
       "koveltra",
       true},
      {"a read-only dump of an earlier run beside an earlier image",
       [&](const fs::path &f) {
         install_real_tool(f, disk.bytes);
         write_host_file(f / "game.fd", "old image");
         write_host_file(f / "game.tmp", "stale");
         make_read_only(f / "game.tmp");
       },
       "GAME\rx",
       dialogue_to_name("GAME") +
           fatal_report_text("Path/File access error", place::delete_leftover),
       exit_code::stopped, "", "old image", "stale"},
      {"a folder where the dump goes",
       [&](const fs::path &f) {
         install_real_tool(f, disk.bytes);
         fs::create_directory(f / "game.tmp");
       },
       "GAME\rx",
       dialogue_to_name("GAME") +
           fatal_report_text("Path/File access error", place::delete_leftover),
       exit_code::stopped, "", std::nullopt, "(folder)"},
      {"a writable dump of an earlier run",
       [&](const fs::path &f) {
         install_real_tool(f, disk.bytes);
         write_host_file(f / "game.fd", "old image");
         write_host_file(f / "game.tmp", "track id: 99\r\nstale\r\n");
       },
       "GAME\rx", dialogue_to_name("GAME") + whole_run, exit_code::success, "", disk.image,
       std::nullopt},
      {"a name of the full 8 characters",
       [&](const fs::path &f) { install_real_tool(f, disk.bytes, "GAMEDISK"); }, "GAMEDISK\rx",
       dialogue_to_name("GAMEDISK") + whole_run, exit_code::success, "", disk.image, std::nullopt,
       "gamedisk"},
      {"an empty name", [&](const fs::path &f) { install_real_tool(f, disk.bytes); }, "\r",
       dialogue_to_name(""), exit_code::success, "", std::nullopt, std::nullopt},
      {"no tool",
       [](const fs::path &) {},
       "GAME\rx",
       banner_text() + fatal_report_text("File not found", place::presence_open),
       exit_code::stopped,
       "",
       std::nullopt,
       std::nullopt,
       "game",
       {"PATH="}},
      {"a break at the prompt", [&](const fs::path &f) { install_real_tool(f, disk.bytes); },
       "GA\x03", banner_text() + "\r\nNom de l'archive SAP sans l'extension : GA*Break*",
       exit_code::stopped, "", std::nullopt, std::nullopt},
      // The end's own failure after a good conversion: the image stays whole, the dump stays.
      {"a dump that cannot be deleted at the end",
       [&](const fs::path &f) { install_real_tool(f, disk.bytes); },
       "GAME\rx",
       dialogue_to_name("GAME") + whole_run +
           fatal_report_text("Path/File access error", place::delete_dump),
       exit_code::stopped,
       "",
       disk.image,
       disk.dump,
       "game",
       {"KOVELTRA_FAULTS=delete_file:1:5"},
       "koveltra_switched"},
      {"a start-up message",
       [&](const fs::path &f) { install_real_tool(f, disk.bytes); },
       "GAME\rx",
       "\r\nRequires DOS 2.10 or later\r\n",
       exit_code::stopped,
       "",
       std::nullopt,
       std::nullopt,
       "game",
       {"KOVELTRA_FAULTS=version=2.0"},
       "koveltra_switched"},
  };
  for (const outcome_row &row : rows) {
    SCOPED_TRACE(row.what);
    clear();
    row.prepare(folder);
    process_request made = request(row.input, row.program);
    made.environment = row.environment;
    const process_outcome outcome = run_process(made);
    EXPECT_TRUE(outcome.output == row.output) << "the output ends: ..." << tail_of(outcome.output);
    EXPECT_EQ(row.exit_code, outcome.exit_code);
    EXPECT_EQ(row.errors, outcome.errors);
    EXPECT_TRUE(host_state(folder / (row.name + ".fd")) == row.image) << "the image";
    if (row.dump_still_written)
      EXPECT_TRUE(fs::exists(folder / (row.name + ".tmp"))) << "the dump is kept";
    else
      EXPECT_TRUE(host_state(folder / (row.name + ".tmp")) == row.dump) << "the dump";
  }
}

// game.fd a hard link to a file outside the folder: the image gets a file of its own, and the
// outside file keeps every byte.
TEST_F(run_outcome, hard_link_to_an_outside_file_is_not_written_through) {
  install_real_tool(folder, disk.bytes);
  const fs::path outside = folder.string() + "-outside.fd";
  write_host_file(outside, "outside, never to change");
  fs::create_hard_link(outside, folder / "game.fd");
  const process_outcome outcome = run_process(request("GAME\rx"));
  EXPECT_EQ(exit_code::success, outcome.exit_code) << tail_of(outcome.output);
  EXPECT_TRUE(read_host_file(folder / "game.fd") == disk.image);
  EXPECT_EQ("outside, never to change", read_host_file(outside));
  fs::remove(outside);
}

// "koveltra | head -c 10": what cannot be written is lost, and the run goes on to its end.
// The image taken from its name while the dump is read (a slow disk holds the run meanwhile):
// removed, replaced by another file, or its whole folder removed. None is a success, though
// every sector went out: the closing line is the error form at the last line read.
TEST_F(run_outcome, image_gone_from_its_name_is_no_success) {
  struct gone_case {
    const char *what;
    std::function<void(const fs::path &)> take_away;
  } cases[] = {
      {"the image removed", [](const fs::path &at) { fs::remove(at / "game.fd"); }},
      {"another file renamed over it",
       [](const fs::path &at) {
         write_host_file(at / "other", "other");
         fs::rename(at / "other", at / "game.fd");
       }},
      {"the run's folder removed", [](const fs::path &at) { fs::remove_all(at); }},
  };
  for (const gone_case &c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    install_real_tool(folder, disk.bytes);
    process_request run = request("GAME\rx", "koveltra_switched");
    run.unset = {"COMSPEC", "NO87"};
    run.environment = {"KOVELTRA_FAULTS=stall=read:4:25"};
    // Taken away once the run has written to it: a file put there before it is made would be
    // the one the run writes, and one taken between its create and its open a failure to open
    // it. A loaded machine can take seconds to get there.
    bool seen = false;
    std::thread taker([&] {
      for (int look = 0; look < 30000 && !seen; ++look) {
        std::error_code error;
        seen = fs::file_size(folder / "game.fd", error) > 0 && !error;
        if (!seen) usleep(2000);
      }
      if (seen) c.take_away(folder);
    });
    const process_outcome outcome = run_process(run);
    taker.join();
    ASSERT_TRUE(seen) << tail_of(outcome.output);
    EXPECT_EQ(exit_code::error_line, outcome.exit_code) << tail_of(outcome.output);
    EXPECT_EQ(std::string::npos, outcome.output.find("Fin de traitement OK"));
    EXPECT_TRUE(outcome.output.ends_with("Erreur ligne 26880 \r\n" + key_prompt))
        << tail_of(outcome.output);
    fs::create_directories(folder);
  }
}

// At the key wait after the good closing line the image is already whole on the host: a
// SIGKILL there, which no program can answer, leaves it whole.
TEST_F(run_outcome, image_is_whole_while_the_good_closing_line_shows) {
  install_real_tool(folder, disk.bytes);
  pty_options options;
  options.folder = folder.string();
  auto run = start_pty_program("koveltra", {}, options);
  ASSERT_TRUE(pty_wait_for_text(*run, "l'extension :", 10000)) << pty_screen_text(*run);
  pty_send(*run, "GAME\r");
  ASSERT_TRUE(pty_wait_for_text(*run, "Appuyez sur une touche...", 20000)) << pty_screen_text(*run);
  ASSERT_NE(std::string::npos, pty_screen_text(*run).find("Fin de traitement OK"));
  ASSERT_EQ(0, kill(run->child, SIGKILL));
  pty_wait_exit(*run, 5000);
  EXPECT_TRUE(read_host_file(folder / "game.fd") == disk.image)
      << read_host_file(folder / "game.fd").size() << " bytes";
}

TEST_F(run_outcome, closed_output_pipe_loses_the_output_not_the_image) {
  install_real_tool(folder, disk.bytes);
  process_request made = request("GAME\rx");
  made.output_limit_bytes = 10;
  const process_outcome outcome = run_process(made);
  EXPECT_EQ(0, outcome.signal);
  EXPECT_EQ(exit_code::success, outcome.exit_code);
  EXPECT_EQ(dialogue_to_name("GAME").substr(0, 10), outcome.output);
  EXPECT_TRUE(read_host_file(folder / "game.fd") == disk.image);
  EXPECT_FALSE(fs::exists(folder / "game.tmp"));
}

// The same with the terminal as standard input: its keys are read raw, and its modes are given
// back at the end.
TEST_F(run_outcome, closed_output_pipe_with_the_terminal_as_input_gives_the_terminal_back) {
  install_real_tool(folder, disk.bytes);
  const std::string program = built_program("koveltra");
  pty_options options;
  options.folder = folder.string();
  auto run = start_pty_function(
      [&]() -> int {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return 125;
        const pid_t child = fork();
        if (child == 0) {
          dup2(pipe_ends[1], STDOUT_FILENO);
          close(pipe_ends[0]);
          close(pipe_ends[1]);
          signal(SIGPIPE, SIG_DFL);
          execl(program.c_str(), program.c_str(), nullptr);
          _exit(127);
        }
        close(pipe_ends[1]);
        char taken[10];
        size_t count = 0;
        while (count < sizeof taken) {
          const ssize_t got = read(pipe_ends[0], taken + count, sizeof taken - count);
          if (got <= 0) break;
          count += static_cast<size_t>(got);
        }
        close(pipe_ends[0]);
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      },
      options);
  // Keys typed before the program has the terminal in raw mode would meet the line discipline.
  ASSERT_TRUE(pty_wait_until(*run, [&] { return (pty_modes(*run).c_lflag & ICANON) == 0; }));
  pty_send(*run, "GAME\rx");
  EXPECT_EQ(exit_code::success, pty_wait_exit(*run, 20000)) << pty_screen_text(*run);
  EXPECT_TRUE(read_host_file(folder / "game.fd") == disk.image);
  EXPECT_FALSE(fs::exists(folder / "game.tmp"));
  const termios before = run->modes_at_start;
  const termios after = pty_modes(*run);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  EXPECT_EQ(before.c_cflag, after.c_cflag);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  for (size_t i = 0; i < NCCS; ++i)
    EXPECT_EQ(before.c_cc[i], after.c_cc[i]) << "c_cc[" << i << "]";
}

} // namespace
