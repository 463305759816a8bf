// A fault at every DOS call of a whole run. A traced run of a 3-sector dump lists the calls the
// converter makes; each call is then made to fail in turn, in each way DOS can fail it, and the
// run's output, exit code, image file and dump file are checked against what that call's step
// must give. The image of 3 sectors goes out as 512 bytes (with the cut before them) while the
// sectors come in, and 256 bytes at the close. The tool is a stand-in that writes the dump of
// the 3 sectors and ends well, since the real one rightly fails on an archive that short.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/flow_places.h"
#include "services/program_end.h"
#include "tests/support/process_run.h"
#include "tests/support/run_texts.h"

namespace fs = std::filesystem;

namespace {

uint8_t pattern_byte(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track * 31 + sector * 7 + static_cast<int>(index) * 3);
}

// An image longer than the new one, so that a missing cut would show; a dump of an earlier run
// beside it, which must be deleted before the command.
const std::string old_image(1000, 'o');
const std::string old_dump = "track id: 99\r\nstale\r\n";

// How a run must end.
struct outcome_rule {
  std::string message;          // "" when the run ends normally
  uint16_t place = 0;           // where the report says it failed
  bool startup_message = false; // reported without its place
  std::optional<size_t> image;  // bytes of the new image on disk; nullopt: as before the run
  bool dump_left = false;       // the dump file is still on disk
  std::string typed;            // redirected text written before the report
  std::optional<size_t> lost_output_byte;
  std::string closing = "Fin de traitement OK\r\n"; // the closing line of a run that goes on
  int exit_code = exit_code::success;               // of a run that goes on
};

// A way to make one call fail, as a plan suffix, and what the step makes of it.
struct fault_way {
  std::string plan;                           // after "service:nth:"
  std::string message;                        // "" when the step goes on
  std::optional<size_t> image = std::nullopt; // the image's size, when this way decides it
};

// Critical errors, on a disk unless marked, with the messages the program gives them.
const std::vector<fault_way> critical_ways = {
    {"crit=0", "Permission denied"},   {"crit=1", "Device unavailable"},
    {"crit=2", "Disk not ready"},      {"crit=2:device", "Device timeout"},
    {"crit=7", "Disk-media error"},    {"crit=7:device", "Device I/O error"},
    {"crit=9", "Out of paper"},        {"crit=0x0A", "Device fault"},
    {"crit=0x0C", "Device I/O error"},
};

std::vector<fault_way> with_critical(std::vector<fault_way> ways) {
  ways.insert(ways.end(), critical_ways.begin(), critical_ways.end());
  return ways;
}

const std::vector<fault_way> open_for_reading_ways =
    with_critical({{"2", "File not found"},
                   {"3", "Path not found"},
                   {"4", "File not found"},
                   {"5", "Path/File access error"},
                   {"5:0x20", "Permission denied"},
                   {"5:0x21", "Permission denied"}});
const std::vector<fault_way> ignored_error_ways = with_critical({{"6", ""}});
const std::vector<fault_way> transfer_ways =
    with_critical({{"5", "Path/File access error"}, {"5:0x20", "Permission denied"}});

// One DOS call of the traced run: its service, its number among the calls of that service, and
// the step that made it.
struct traced_call {
  std::string service;
  int nth = 0;
  std::string step; // for the test's message
  std::vector<fault_way> ways;
  uint16_t place = 0;          // where a failure of this call is reported
  size_t output_before = 0;    // console bytes written before the call
  outcome_rule after_failure;  // everything but the message, for a failing way
  outcome_rule after_going_on; // when the way does not stop the run
};

class FaultsAtEveryCall : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("koveltra-faults-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const test_archive archive = first_sectors_archive(3, pattern_byte);
    archive_bytes = archive.bytes;
    archive_dump = archive.dump;
    image = archive.image;
  }
  void TearDown() override { fs::remove_all(folder); }

  // A fresh folder: the tool, the archive and, when asked, an earlier image and dump.
  void prepare(bool with_old_image) {
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
      fs::remove_all(entry);
    install_dump_tool(folder, archive_dump);
    write_host_file(folder / "GAME.sap", archive_bytes);
    if (with_old_image) {
      write_host_file(folder / "game.fd", old_image);
      write_host_file(folder / "game.tmp", old_dump);
    }
  }

  process_outcome run(const std::string &plan, const std::string &input = "GAME\rx") {
    process_request request;
    request.program = built_program("koveltra_switched");
    request.folder = folder.string();
    request.input = input;
    // An empty DOS PATH: a tool missing from the current folder is missing.
    request.environment = {"KOVELTRA_FAULTS=" + plan, "PATH="};
    request.unset = {"COMSPEC", "NO87"};
    return run_process(request);
  }

  void try_every_call(bool with_old_image, int &points);

  fs::path folder;
  std::string archive_bytes;
  std::string archive_dump;
  std::string image;
};

// The place of the step that reads the dump byte at `offset`: the end test before a block takes
// a block's first byte, and the byte after the last one; any other byte is taken by the read of
// its line.
struct dump_read_point {
  uint16_t place;
  size_t sectors_before;
};

dump_read_point place_of_dump_byte(const std::string &dump, size_t offset) {
  size_t line_start = 0;
  int line = 0; // counted from 0 along the dump
  while (line_start < dump.size()) {
    size_t end = dump.find("\r\n", line_start);
    end = end == std::string::npos ? dump.size() : end + 2;
    const int in_block = line % 21;
    const size_t block = static_cast<size_t>(line / 21);
    if (offset == line_start && in_block == 0) return {place::block_end_test, block};
    if (offset < end) {
      if (in_block == 0) return {place::read_track_line, block};
      if (in_block == 1) return {place::read_sector_line, block};
      if (in_block <= 4) return {place::read_header_line, block};
      return {place::read_data_line, block};
    }
    line_start = end;
    ++line;
  }
  return {place::block_end_test, static_cast<size_t>(line / 21)};
}

// Every call of a run over an earlier image and dump, in every way; without them the image is
// created, and only the calls that differ (up to the image's opening) are tried again.
TEST_F(FaultsAtEveryCall, EachCallFailsInEachWay) {
  int over_old_image = 0;
  int created_image = 0;
  try_every_call(true, over_old_image);
  try_every_call(false, created_image);
  std::printf("fault points tried: %d (%d over an earlier image, %d with the image created)\n",
              over_old_image + created_image, over_old_image, created_image);
}

void FaultsAtEveryCall::try_every_call(bool with_old_image, int &points) {
  // The good run, traced; its dump is kept by giving no key at the end.
  prepare(with_old_image);
  const fs::path trace_path =
      folder.parent_path() / ("koveltra-faults-trace-" + std::to_string(::getpid()));
  const process_outcome good = run("trace=" + trace_path.string());
  std::vector<std::string> trace;
  {
    std::ifstream in(trace_path);
    for (std::string line; std::getline(in, line);)
      trace.push_back(line);
  }
  fs::remove(trace_path);
  ASSERT_TRUE(good.output.ends_with("Fin de traitement OK\r\nAppuyez sur une touche...\r\n"))
      << good.output;
  ASSERT_EQ(image, read_host_file(folder / "game.fd"));
  ASSERT_FALSE(fs::exists(folder / "game.tmp"));
  prepare(with_old_image);
  EXPECT_TRUE(run("", "GAME\r").output.ends_with("Appuyez sur une touche...\r\n"));
  const std::string dump = read_host_file(folder / "game.tmp");
  ASSERT_EQ(archive_dump, dump);

  const std::string &output = good.output;
  const size_t third_progress = output.find("track 0  sector 3 ");
  ASSERT_NE(std::string::npos, third_progress);

  // Walk the trace, naming the step of each call from the calls around it.
  std::vector<traced_call> calls;
  std::map<std::string, int> seen;
  size_t console_bytes = 0;
  size_t writes = 0;
  size_t reads = 0;
  size_t dump_reads = 0;
  size_t opens = 0;
  size_t closes = 0;
  size_t names = 0;
  size_t memory_calls = 0;
  bool exec_done = false;
  bool dump_on_disk = with_old_image; // the earlier one, until the delete before the command
  const size_t last_read =
      static_cast<size_t>(std::count(trace.begin(), trace.end(), std::string("read"))) - 1;
  const std::vector<uint16_t> name_places = {
      place::presence_open, place::name_check, place::archive_open, place::delete_leftover,
      place::dump_command,  place::open_dump,  place::open_image,   place::delete_dump};
  const std::vector<uint16_t> open_places = {place::presence_open, place::archive_open,
                                             place::open_dump, place::open_image};
  std::string last_open_step;
  uint16_t last_open_place = 0;

  for (const std::string &service : trace) {
    traced_call call;
    call.service = service;
    call.nth = ++seen[service];
    call.output_before = console_bytes;
    outcome_rule failed;
    failed.image = std::nullopt;
    failed.dump_left = dump_on_disk;
    const bool image_open = opens >= 4;
    if (image_open) failed.image = 0;
    outcome_rule going_on; // the good run
    going_on.image = image.size();

    if (service == "write") {
      const size_t w = writes++;
      if (w < third_progress || (w >= third_progress + 2 && w < output.size() + 2)) {
        const size_t byte = w < third_progress ? w : w - 2;
        call.step = "console byte " + std::to_string(byte);
        call.ways = {{"5", ""}};
        going_on.lost_output_byte = byte;
        ++console_bytes;
      } else if (w == third_progress) {
        call.step = "cut of the earlier image";
        call.ways = transfer_ways;
        call.place = place::append;
        failed.image = std::nullopt;
      } else if (w == third_progress + 1) {
        call.step = "write-out of 512 bytes";
        call.ways = transfer_ways;
        call.ways.insert(call.ways.begin(), {"short=256", "Disk full", 256});
        call.place = place::append;
      } else {
        call.step = "write-out of 256 bytes at the close";
        call.ways = transfer_ways;
        call.ways.insert(call.ways.begin(), {"short=100", "Disk full", 612});
        call.place = place::close_files;
        failed.image = 512;
      }
    } else if (service == "read") {
      const size_t r = reads++;
      if (!exec_done) {
        call.step = "name byte " + std::to_string(r);
        call.ways = with_critical({{"5", ""}});
        for (fault_way &way : call.ways)
          way.message = "Input past end of file";
        call.place = place::prompt;
        failed.typed = std::string("GAME").substr(0, r);
      } else if (r == last_read) {
        call.step = "key";
        call.ways = {{"5", ""}, {"crit=2", ""}};
        going_on.dump_left = true; // the run ends at the key wait, before its clean-up
      } else {
        const size_t d = dump_reads++;
        const dump_read_point point = place_of_dump_byte(dump, d * 512);
        call.step = "dump read at byte " + std::to_string(d * 512);
        call.ways = transfer_ways;
        call.place = point.place;
        failed.image = point.sectors_before * 256;
      }
    } else if (service == "current_directory") {
      const size_t n = names++;
      ASSERT_LT(n, name_places.size());
      call.step = "current directory " + std::to_string(n);
      call.ways = {{"0x0F", "Device unavailable"}};
      call.place = name_places[n];
      if (n == 7) failed.image = image.size();
    } else if (service == "open") {
      const size_t n = opens++;
      if (n < 3) {
        call.step = "open for reading " + std::to_string(n);
        call.ways = open_for_reading_ways;
        call.place = open_places[n];
      } else if (last_open_step != "create") {
        call.step = "open of the image";
        call.ways = with_critical({{"2", ""},
                                   {"3", "Path not found"},
                                   {"4", "Too many files"},
                                   {"5", "Path/File access error"},
                                   {"5:0x20", "Permission denied"}});
        call.place = place::open_image;
        failed.image = std::nullopt;
      } else {
        --opens;
        call.step = "open of the image after its create";
        call.ways = with_critical({{"2", "File not found"},
                                   {"3", "Too many files"},
                                   {"4", "Too many files"},
                                   {"5", "Path/File access error"},
                                   {"5:0x20", "Permission denied"}});
        call.place = place::open_image;
        failed.image = 0;
      }
      last_open_step = call.step;
      last_open_place = call.place;
    } else if (service == "create") {
      call.step = "create";
      call.ways = with_critical({{"2", "File not found"},
                                 {"4", "Too many files"},
                                 {"5", "Path/File access error"},
                                 {"5:0x52", "Too many files"}});
      call.place = place::open_image;
      last_open_step = "create";
    } else if (service == "device_info") {
      call.ways = ignored_error_ways;
      if (!last_open_step.empty()) {
        call.step = "device information after " + last_open_step;
        call.place = last_open_place;
        // A failed opening leaves an earlier image as it was; a created one stays empty.
        if (last_open_place == place::open_image)
          failed.image = with_old_image ? std::nullopt : std::optional<size_t>(0);
      } else {
        // The console questions: a failing answer means "not the console", which it is not.
        call.step = "console question";
        call.ways = {{"6", ""}, {"crit=2", ""}};
      }
      last_open_step.clear();
    } else if (service == "close") {
      call.ways = ignored_error_ways;
      if (last_open_step == "create") {
        call.step = "close after the create";
        call.place = place::open_image;
        failed.image = 0;
        last_open_step = "create";
      } else {
        const size_t n = closes++;
        call.step = "close " + std::to_string(n);
        call.place = n == 0   ? place::presence_close
                     : n == 1 ? place::archive_close
                              : place::close_files;
        if (n >= 2) failed.image = image.size();
        if (n == 2)
          failed.image = image.size(); // the dump file's close: the image is closed after it
      }
    } else if (service == "seek") {
      call.step = "seek to the end of the image";
      call.ways = ignored_error_ways;
      call.place = place::close_files;
      failed.image = image.size();
    } else if (service == "resize_memory") {
      const size_t n = memory_calls++;
      if (n == 0) {
        call.step = "memory released";
        call.ways = {{"7", "Out of memory"}, {"8", "Out of memory"}, {"9", "Out of memory"}};
        call.place = place::dump_command;
      } else {
        call.step = "memory taken back";
        call.ways = {{"7", "DOS memory-arena error"}, {"9", "Far heap corrupt"}, {"8", ""}};
        failed.startup_message = true;
        failed.dump_left = true;
      }
    } else if (service == "exec") {
      call.step = "exec";
      call.ways = {{"8", "Out of memory"}, {"2", "Illegal function call"}};
      call.place = place::dump_command;
      exec_done = true;
      dump_on_disk = true;
    } else if (service == "return_code") {
      // The tool's failure: the whole dump is converted, but it is not called a success.
      call.step = "return code";
      call.ways = {{"value=1", ""}, {"value=0xFF", ""}};
      going_on.closing = "Erreur ligne 64 \r\n"; // 3 blocks of 21 lines, and the line after
      going_on.exit_code = exit_code::error_line;
      going_on.dump_left = true;
    } else if (!exec_done && service == "find_first") {
      call.step = "find first of an earlier dump";
      call.ways = with_critical({{"2", ""}, {"3", ""}, {"0x12", ""}});
      call.place = place::delete_leftover;
    } else if (!exec_done && service == "delete_file") {
      call.step = "delete of an earlier dump";
      call.ways = with_critical({{"2", "File not found"}, {"5", "Path/File access error"}});
      call.place = place::delete_leftover;
      dump_on_disk = false;
    } else if (!exec_done && service == "find_next") {
      call.step = "find next after an earlier dump";
      call.ways = with_critical({{"0x12", ""}});
      call.place = place::delete_leftover;
    } else if (service == "find_first") {
      call.step = "find first";
      call.ways = with_critical({{"2", "File not found"}, {"0x12", "File not found"}});
      call.place = place::delete_dump;
      failed.image = image.size();
    } else if (service == "delete_file") {
      call.step = "delete";
      call.ways = with_critical({{"2", "File not found"}, {"5", "Path/File access error"}});
      call.place = place::delete_dump;
      failed.image = image.size();
    } else if (service == "find_next") {
      call.step = "find next";
      call.ways = with_critical({{"0x12", ""}});
      call.place = place::delete_dump;
      failed.image = image.size();
      failed.dump_left = false; // the one match is gone already
    } else {
      FAIL() << "a call the test does not know: " << service;
    }
    call.after_failure = failed;
    call.after_going_on = going_on;
    calls.push_back(call);
  }
  ASSERT_EQ(output.size() + 3, writes) << "console bytes and three image writes";
  ASSERT_EQ((dump.size() + 511) / 512 + 1, dump_reads)
      << "512 bytes a read, and the read that finds the end";
  ASSERT_EQ(name_places.size(), names);

  // Each call, in each of its ways.
  bool image_opened = false;
  for (const traced_call &call : calls) {
    if (!with_old_image && (image_opened || call.service == "write")) continue;
    image_opened =
        image_opened || call.step.starts_with("device information after open of the image");
    for (const fault_way &way : call.ways) {
      prepare(with_old_image);
      const std::string plan = call.service + ":" + std::to_string(call.nth) + ":" + way.plan;
      const process_outcome outcome = run(plan);
      ++points;
      outcome_rule rule = way.message.empty() ? call.after_going_on : call.after_failure;
      if (way.image) rule.image = way.image;
      std::string expected;
      if (way.message.empty()) {
        expected = output;
        if (rule.lost_output_byte) expected.erase(*rule.lost_output_byte, 1);
        const std::string good_closing = "Fin de traitement OK\r\n";
        const size_t closing_at = expected.rfind(good_closing);
        if (closing_at != std::string::npos)
          expected.replace(closing_at, good_closing.size(), rule.closing);
      } else {
        expected = output.substr(0, call.output_before) + rule.typed;
        expected += rule.startup_message ? "\r\n" + way.message + "\r\n"
                                         : fatal_report_text(way.message, call.place);
      }
      const std::string context = plan + " (" + call.step + ")";
      EXPECT_EQ(expected, outcome.output) << context;
      EXPECT_EQ(way.message.empty() ? rule.exit_code : exit_code::stopped, outcome.exit_code)
          << context;
      if (!rule.image && !with_old_image) {
        EXPECT_FALSE(fs::exists(folder / "game.fd")) << context;
      } else if (!rule.image) {
        EXPECT_EQ(old_image, read_host_file(folder / "game.fd")) << context;
      } else {
        EXPECT_EQ(image.substr(0, *rule.image), read_host_file(folder / "game.fd")) << context;
      }
      EXPECT_EQ(rule.dump_left, fs::exists(folder / "game.tmp")) << context;
    }
  }
}

} // namespace
