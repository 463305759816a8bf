// A fault at every DOS call of a whole run. A traced run of a 3-sector dump lists the calls the
// converter makes, and each is matched with its row of a table of the expected calls: the ways
// to make it fail and what the run must then give. Each call is then made to fail in turn, in
// each of its ways, and the run's output, exit code, image file and dump file are checked
// against its row. The image of 3 sectors goes out as 512 bytes (with the cut before them)
// while the sectors come in, and 256 bytes at the close. The tool is a stand-in that writes the
// dump of the 3 sectors and ends well, since the real one rightly fails on an archive that
// short.

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "conversion/flow_places.h"
#include "services/run/program_run.h"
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
// The console questions: a failing answer means "not the console", which it is not.
const std::vector<fault_way> console_question_ways = {{"6", ""}, {"crit=2", ""}};
const std::vector<fault_way> name_ways = {{"0x0F", "Device unavailable"}};
const std::vector<fault_way> name_byte_ways = [] {
  std::vector<fault_way> ways = with_critical({{"5", ""}});
  for (fault_way &way : ways)
    way.message = "Input past end of file";
  return ways;
}();
const std::vector<fault_way> delete_ways =
    with_critical({{"2", "File not found"}, {"5", "Path/File access error"}});
const std::vector<fault_way> find_next_ways = with_critical({{"0x12", ""}});

std::vector<fault_way> ways_before(fault_way first, std::vector<fault_way> rest) {
  rest.insert(rest.begin(), std::move(first));
  return rest;
}

// The calls that are only in one of the two runs.
enum class in_runs { both, over_old_image, image_created };

// One DOS call of the good run, the ways to make it fail and how the run must then end.
struct expected_call {
  std::string service;
  std::string step; // for the test's message
  std::vector<fault_way> ways;
  uint16_t place = 0; // where a failure of this call is reported
  std::optional<size_t> image =
      std::nullopt;             // bytes of the image after a failure; nullopt: as before the run
  bool dump_left = false;       // the dump file is still on disk after a failure
  std::string typed = "";       // redirected text written before the report
  bool startup_message = false; // a failure is reported without its place
  std::optional<size_t> lost_output_byte =
      std::nullopt;         // a console byte: a way that goes on loses it
  bool tool_failed = false; // a way that goes on gives the tool's failure
  bool opens_image = false; // the last call tried when the image is created
  in_runs runs = in_runs::both;
};

// What the good run gave, from which the table is made.
struct good_run {
  bool with_old_image = false;
  std::string output;
  std::string dump;
  size_t image_bytes = 0;
  size_t third_progress = 0; // where the third progress line starts in the output
};

class faults_at_every_call : public ::testing::Test {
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

// Rows that stand for many calls: one a console byte, a byte of the typed name, a dump read.
std::vector<expected_call> console_bytes(size_t from, size_t to) {
  std::vector<expected_call> rows;
  for (size_t byte = from; byte < to; ++byte) {
    rows.push_back({.service = "write",
                    .step = "console byte " + std::to_string(byte),
                    .ways = {{"5", ""}},
                    .lost_output_byte = byte});
  }
  return rows;
}

std::vector<expected_call> name_bytes(const std::string &line, bool earlier_dump) {
  std::vector<expected_call> rows;
  for (size_t r = 0; r < line.size(); ++r) {
    rows.push_back({.service = "read",
                    .step = "name byte " + std::to_string(r),
                    .ways = name_byte_ways,
                    .place = place::prompt,
                    .dump_left = earlier_dump,
                    .typed = line.substr(0, r)});
  }
  return rows;
}

// 512 bytes a read, and the read that finds the end.
std::vector<expected_call> dump_reads(const std::string &dump) {
  std::vector<expected_call> rows;
  for (size_t offset = 0; offset <= (dump.size() + 511) / 512 * 512; offset += 512) {
    const dump_read_point point = place_of_dump_byte(dump, offset);
    rows.push_back({.service = "read",
                    .step = "dump read at byte " + std::to_string(offset),
                    .ways = transfer_ways,
                    .place = point.place,
                    .image = point.sectors_before * 256,
                    .dump_left = true});
  }
  return rows;
}

// Every DOS call of the good run, in the order of its service's calls: the calls are matched to
// the table service by service, so that how the services interleave is left to the run. A
// failure leaves the image as it was (nullopt) until the image is opened, and the dump file
// that is on disk at the call: the earlier one until its delete, the new one from the command.
std::vector<expected_call> expected_calls(const good_run &run) {
  const bool earlier = run.with_old_image;
  const size_t whole = run.image_bytes;
  const std::vector<std::vector<expected_call>> parts = {
      {{.service = "device_info", .step = "console question", .ways = console_question_ways},
       {.service = "device_info", .step = "console question", .ways = console_question_ways},
       {.service = "device_info", .step = "console question", .ways = console_question_ways}},
      // The console's bytes up to the third progress line: the image's writes come before it.
      console_bytes(0, run.third_progress),
      // The presence test of the tool.
      {{.service = "current_directory",
        .step = "current directory 0",
        .ways = name_ways,
        .place = place::presence_open,
        .dump_left = earlier},
       {.service = "open",
        .step = "open for reading 0",
        .ways = open_for_reading_ways,
        .place = place::presence_open,
        .dump_left = earlier},
       {.service = "device_info",
        .step = "device information after open for reading 0",
        .ways = ignored_error_ways,
        .place = place::presence_open,
        .dump_left = earlier},
       {.service = "close",
        .step = "close 0",
        .ways = ignored_error_ways,
        .place = place::presence_close,
        .dump_left = earlier},
       {.service = "device_info", .step = "console question", .ways = console_question_ways}},
      // The prompt, the name check and the archive test.
      name_bytes("GAME\r", earlier),
      {{.service = "current_directory",
        .step = "current directory 1",
        .ways = name_ways,
        .place = place::name_check,
        .dump_left = earlier},
       {.service = "current_directory",
        .step = "current directory 2",
        .ways = name_ways,
        .place = place::archive_open,
        .dump_left = earlier},
       {.service = "open",
        .step = "open for reading 1",
        .ways = open_for_reading_ways,
        .place = place::archive_open,
        .dump_left = earlier},
       {.service = "device_info",
        .step = "device information after open for reading 1",
        .ways = ignored_error_ways,
        .place = place::archive_open,
        .dump_left = earlier},
       {.service = "close",
        .step = "close 1",
        .ways = ignored_error_ways,
        .place = place::archive_close,
        .dump_left = earlier}},
      // The delete of an earlier dump, and the dump command.
      {{.service = "current_directory",
        .step = "current directory 3",
        .ways = name_ways,
        .place = place::delete_leftover,
        .dump_left = earlier},
       {.service = "find_first",
        .step = "find first of an earlier dump",
        .ways = with_critical({{"2", ""}, {"3", ""}, {"0x12", ""}}),
        .place = place::delete_leftover,
        .dump_left = earlier},
       {.service = "delete_file",
        .step = "delete of an earlier dump",
        .ways = delete_ways,
        .place = place::delete_leftover,
        .dump_left = true,
        .runs = in_runs::over_old_image},
       {.service = "find_next",
        .step = "find next after an earlier dump",
        .ways = find_next_ways,
        .place = place::delete_leftover,
        .runs = in_runs::over_old_image},
       {.service = "current_directory",
        .step = "current directory 4",
        .ways = name_ways,
        .place = place::dump_command},
       {.service = "resize_memory",
        .step = "memory released",
        .ways = {{"7", "Out of memory"}, {"8", "Out of memory"}, {"9", "Out of memory"}},
        .place = place::dump_command},
       {.service = "exec",
        .step = "exec",
        .ways = {{"8", "Out of memory"}, {"2", "Illegal function call"}},
        .place = place::dump_command},
       {.service = "resize_memory",
        .step = "memory taken back",
        .ways = {{"7", "DOS memory-arena error"}, {"9", "Far heap corrupt"}, {"8", ""}},
        .dump_left = true,
        .startup_message = true},
       // The tool's failure: the whole dump is converted, but it is not called a success.
       {.service = "return_code",
        .step = "return code",
        .ways = {{"value=1", ""}, {"value=0xFF", ""}},
        .tool_failed = true}},
      // The dump opened, then the image: opened over an earlier one, else created.
      {{.service = "current_directory",
        .step = "current directory 5",
        .ways = name_ways,
        .place = place::open_dump,
        .dump_left = true},
       {.service = "open",
        .step = "open for reading 2",
        .ways = open_for_reading_ways,
        .place = place::open_dump,
        .dump_left = true},
       {.service = "device_info",
        .step = "device information after open for reading 2",
        .ways = ignored_error_ways,
        .place = place::open_dump,
        .dump_left = true},
       {.service = "current_directory",
        .step = "current directory 6",
        .ways = name_ways,
        .place = place::open_image,
        .dump_left = true},
       {.service = "open",
        .step = "open of the image",
        .ways = with_critical({{"2", ""},
                               {"3", "Path not found"},
                               {"4", "Too many files"},
                               {"5", "Path/File access error"},
                               {"5:0x20", "Permission denied"}}),
        .place = place::open_image,
        .dump_left = true},
       // A failed opening leaves an earlier image as it was.
       {.service = "device_info",
        .step = "device information after open of the image",
        .ways = ignored_error_ways,
        .place = place::open_image,
        .dump_left = true,
        .opens_image = true,
        .runs = in_runs::over_old_image},
       {.service = "create",
        .step = "create",
        .ways = with_critical({{"2", "File not found"},
                               {"4", "Too many files"},
                               {"5", "Path/File access error"},
                               {"5:0x52", "Too many files"}}),
        .place = place::open_image,
        .image = 0,
        .dump_left = true,
        .runs = in_runs::image_created},
       {.service = "close",
        .step = "close after the create",
        .ways = ignored_error_ways,
        .place = place::open_image,
        .image = 0,
        .dump_left = true,
        .runs = in_runs::image_created},
       {.service = "open",
        .step = "open of the image after its create",
        .ways = with_critical({{"2", "File not found"},
                               {"3", "Too many files"},
                               {"4", "Too many files"},
                               {"5", "Path/File access error"},
                               {"5:0x20", "Permission denied"}}),
        .place = place::open_image,
        .image = 0,
        .dump_left = true,
        .runs = in_runs::image_created},
       // A created image stays empty.
       {.service = "device_info",
        .step = "device information after open of the image after its create",
        .ways = ignored_error_ways,
        .place = place::open_image,
        .image = 0,
        .dump_left = true,
        .opens_image = true,
        .runs = in_runs::image_created}},
      // The block loop: the dump read, the image cut and written out as the third sector comes.
      dump_reads(run.dump),
      {{.service = "write",
        .step = "cut of the earlier image",
        .ways = transfer_ways,
        .place = place::append,
        .dump_left = true},
       {.service = "write",
        .step = "write-out of 512 bytes",
        .ways = ways_before({"short=256", "Disk full", 256}, transfer_ways),
        .place = place::append,
        .image = 0,
        .dump_left = true}},
      console_bytes(run.third_progress, run.output.size()),
      // The key wait, and the clean-up after it.
      {{.service = "device_info", .step = "console question", .ways = console_question_ways},
       // The run ends at the key wait, before its clean-up.
       {.service = "read", .step = "key", .ways = {{"5", ""}, {"crit=2", ""}}},
       // The dump file's close: the image is closed after it.
       {.service = "close",
        .step = "close 2",
        .ways = ignored_error_ways,
        .place = place::close_files,
        .image = whole,
        .dump_left = true},
       {.service = "write",
        .step = "write-out of 256 bytes at the close",
        .ways = ways_before({"short=100", "Disk full", 612}, transfer_ways),
        .place = place::close_files,
        .image = 512,
        .dump_left = true},
       {.service = "seek",
        .step = "seek to the end of the image",
        .ways = ignored_error_ways,
        .place = place::close_files,
        .image = whole,
        .dump_left = true},
       {.service = "close",
        .step = "close 3",
        .ways = ignored_error_ways,
        .place = place::close_files,
        .image = whole,
        .dump_left = true}},
  };
  std::vector<expected_call> calls;
  for (const std::vector<expected_call> &part : parts)
    calls.insert(calls.end(), part.begin(), part.end());
  return calls;
}

// Every call of a run over an earlier image and dump, in every way; without them the image is
// created, and only the calls that differ (up to the image's opening) are tried again.
TEST_F(faults_at_every_call, each_call_fails_in_each_way) {
  int over_old_image = 0;
  int created_image = 0;
  try_every_call(true, over_old_image);
  try_every_call(false, created_image);
  std::printf("fault points tried: %d (%d over an earlier image, %d with the image created)\n",
              over_old_image + created_image, over_old_image, created_image);
}

void faults_at_every_call::try_every_call(bool with_old_image, int &points) {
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
  // Three sectors are no whole side: the run converts them all, but keeps the dump and says
  // where the side stops, with the error form of the closing line.
  ASSERT_TRUE(good.output.ends_with("Erreur ligne 64 \r\nAppuyez sur une touche...\r\n"))
      << good.output;
  ASSERT_EQ(image, read_host_file(folder / "game.fd"));
  ASSERT_TRUE(fs::exists(folder / "game.tmp"));
  prepare(with_old_image);
  EXPECT_TRUE(run("", "GAME\r").output.ends_with("Appuyez sur une touche...\r\n"));
  const std::string dump = read_host_file(folder / "game.tmp");
  ASSERT_EQ(archive_dump, dump);

  const std::string &output = good.output;
  const size_t third_progress = output.find("track 0  sector 3 ");
  ASSERT_NE(std::string::npos, third_progress);

  // The table's rows dealt out to their services, each in its order.
  std::map<std::string, std::deque<expected_call>> expected;
  for (expected_call &row :
       expected_calls({with_old_image, output, dump, image.size(), third_progress})) {
    if (row.runs == in_runs::both || (row.runs == in_runs::over_old_image) == with_old_image)
      expected[row.service].push_back(std::move(row));
  }
  // Each traced call takes the next row of its service.
  struct traced_call {
    expected_call expected;
    int nth = 0;              // its number among the calls of its service
    size_t output_before = 0; // console bytes written before it
  };
  std::vector<traced_call> calls;
  std::map<std::string, int> seen;
  size_t console_bytes_before = 0;
  for (const std::string &service : trace) {
    std::deque<expected_call> &left = expected[service];
    const int nth = ++seen[service];
    ASSERT_FALSE(left.empty()) << "a call the table does not know: " << service << " " << nth;
    calls.push_back({std::move(left.front()), nth, console_bytes_before});
    left.pop_front();
    if (calls.back().expected.lost_output_byte) ++console_bytes_before;
  }
  for (const auto &[service, left] : expected)
    ASSERT_TRUE(left.empty()) << left.size() << " calls of " << service << " not made";

  // Each call, in each of its ways.
  bool image_opened = false;
  for (const traced_call &traced : calls) {
    const expected_call &call = traced.expected;
    if (!with_old_image && (image_opened || call.service == "write")) continue;
    image_opened = image_opened || call.opens_image;
    for (const fault_way &way : call.ways) {
      prepare(with_old_image);
      const std::string plan = call.service + ":" + std::to_string(traced.nth) + ":" + way.plan;
      const process_outcome outcome = run(plan);
      ++points;
      const bool goes_on = way.message.empty();
      std::optional<size_t> image_bytes = goes_on ? std::optional(image.size()) : call.image;
      if (way.image) image_bytes = way.image;
      std::string expected_output;
      if (goes_on) {
        expected_output = output;
        if (call.lost_output_byte) expected_output.erase(*call.lost_output_byte, 1);
        const std::string good_closing = "Fin de traitement OK\r\n";
        const size_t closing_at = expected_output.rfind(good_closing);
        // 3 blocks of 21 lines, and the line after.
        if (call.tool_failed && closing_at != std::string::npos)
          expected_output.replace(closing_at, good_closing.size(), "Erreur ligne 64 \r\n");
      } else {
        expected_output = output.substr(0, traced.output_before) + call.typed;
        expected_output += call.startup_message ? "\r\n" + way.message + "\r\n"
                                                : fatal_report_text(way.message, call.place);
      }
      const int exit_code = goes_on ? exit_code::error_line : exit_code::stopped;
      const std::string context = plan + " (" + call.step + ")";
      EXPECT_EQ(expected_output, outcome.output) << context;
      EXPECT_EQ(exit_code, outcome.exit_code) << context;
      if (!image_bytes && !with_old_image) {
        EXPECT_FALSE(fs::exists(folder / "game.fd")) << context;
      } else if (!image_bytes) {
        EXPECT_EQ(old_image, read_host_file(folder / "game.fd")) << context;
      } else {
        EXPECT_EQ(image.substr(0, *image_bytes), read_host_file(folder / "game.fd")) << context;
      }
      EXPECT_EQ(goes_on || call.dump_left, fs::exists(folder / "game.tmp")) << context;
    }
  }
}

} // namespace
