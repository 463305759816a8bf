// The collection form, run as a user runs it: `koveltra [OPTIONS] ARCHIVE...` on archives of
// any name, each image compared with what the dialogue makes of the same archive under a short
// DOS name; mixed collections, parallel jobs, a stop by a signal, a read-only and a full disk.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "conversion/dialogue_contract.h"
#include "services/base/error_messages.h"
#include "tests/support/process_run.h"
#include "tests/support/pty_run.h"
#include "tests/support/run_texts.h"
#include "tests/support/sap_archive_maker.h"
#include "tools/common/message_form.h"
#include "tools/sapfs/sapfs_messages.h"

namespace fs = std::filesystem;

namespace {

// A line of the SAP tool's on standard error, from its table.
std::string tool_line(sapfs_message message, std::initializer_list<std::string_view> fields) {
  return filled_message(sapfs_message_form(message), fields) + "\r\n";
}

// The byte at one place of the first test disk: its track, sector and index mixed, then cut to the
// low eight bits by the cast. Track 2, sector 6, index 10 gives 62 + 42 + 10 = 114. The value
// depends on the place alone, so an archive built from it is the same on each run.
uint8_t first_pattern(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track * 31 + sector * 7 + static_cast<int>(index));
}
// The second disk mixes the same three numbers with exclusive or, so its bytes differ from the
// first's: track 0, sector 1, index 0 gives 13 here and 7 there. Tests alternate the two disks so
// that an image written under the wrong name shows up.
uint8_t second_pattern(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track ^ (sector * 13) ^ static_cast<int>(index * 3));
}

// Builds the archive through the test support's maker and returns it as a string, the form the
// file helpers and the comparisons here work with.
std::string whole_archive(uint8_t (*fill)(int, int, size_t)) {
  const std::vector<uint8_t> bytes = make_sap_archive(1, make_disk_sectors(1, fill));
  return {bytes.begin(), bytes.end()};
}

// An archive is this header followed by 1,280 sector records, 66 + 1,280 * 262 = 335,426 bytes in
// all. Tests use the two sizes to cut an archive at a chosen record or to reach a byte inside one.
constexpr size_t header_bytes = 66;
// Four bytes before the data, 256 bytes of data, and two bytes after it.
constexpr size_t record_bytes = 262;

// The archive with one data byte of record `record` changed, so its CRC no longer fits.
std::string with_bad_crc(std::string archive, size_t record) {
  // Skips the header, the earlier records, this record's four leading bytes and ten data bytes:
  // record 37 gives 66 + 37 * 262 + 14 = 9774. Exclusive or with a value other than zero is sure
  // to change the byte. The record must lie within the archive, as the index is not checked. The
  // archive is passed by value, so the caller's own stays whole.
  archive[header_bytes + record * record_bytes + 4 + 10] ^= 0x5A;
  return archive;
}

// Runs the converter with `folder` as its working folder, so relative arguments, and the names in
// the report, are relative to it. Tests that need a slowed tool go through slow_programs and start
// the program themselves.
process_outcome run_koveltra(const fs::path &folder, std::vector<std::string> arguments,
                             const std::string &program = built_program("koveltra")) {
  process_request request;
  request.program = program;
  request.arguments = std::move(arguments);
  request.folder = folder.string();
  // A limit for the whole batch, so that a converter that hangs, for example on the FIFO of the
  // mixed batch, does not hold up the tests without end.
  request.timeout_seconds = 120;
  return run_process(request);
}

// What the dialogue makes of an archive saved as GAME.sap in a folder of its own.
std::string dialogue_image(const fs::path &scratch, const std::string &archive) {
  // The scratch folder is made here and removed before the return, so callers can pass the same
  // path again and no GAME.sap or game.fd of an earlier archive is left in it.
  fs::create_directories(scratch);
  write_host_file(scratch / "GAME.sap", archive);
  process_request request;
  request.program = built_program("koveltra");
  request.folder = scratch.string();
  request.input = "GAME\r\n";
  const process_outcome outcome = run_process(request);
  // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function that returns
  // a string cannot do.
  EXPECT_EQ(0, outcome.exit_code);
  const std::string image = read_host_file(scratch / "game.fd");
  fs::remove_all(scratch);
  return image;
}

// Every working folder the collection run made is gone, wherever it was.
std::vector<std::string> leftovers(const fs::path &folder) {
  // Collects bare names, not paths, from the folder and its subfolders. Tests compare the result
  // with an empty list, so a failure prints what was left behind.
  std::vector<std::string> found;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".koveltra-") || name.ends_with(".tmp")) found.push_back(name);
  }
  return found;
}

// Splits at each LF and leaves the LF out. Text after the last LF is dropped, so "a\nb" gives only
// "a": a summary without its line end would make the line counts below come out one short.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // `end` gets its value in the loop's condition, before the body or the step reads it; the next
  // line starts just after the LF found.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The report less the summary's time.
std::string without_time(const std::string &report) {
  return std::regex_replace(report, std::regex(" in [0-9]+\\.[0-9]+ s"), " in T s");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
constexpr bool sanitized = __has_feature(address_sanitizer);
#else
constexpr bool sanitized = false;
#endif

// In a sanitized build, the environment that leaves out the leak check at exit, which cannot
// work under a tracer or at a low limit on open files.
std::vector<std::string> without_leak_check() {
  if (!sanitized) return {};
  const char *given = std::getenv("ASAN_OPTIONS");
  const std::string before = given != nullptr ? given : "";
  return {"ASAN_OPTIONS=" + before + (before.empty() ? "" : ":") + "detect_leaks=0"};
}

// Gives each test an empty folder, two archives with different contents and the image the dialogue
// makes of each. The expected images come from the dialogue itself and not from the patterns, so
// the tests hold the command-line form to the dialogue's result.
class collection : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fresh_test_folder("collection");
    first = whole_archive(first_pattern);
    second = whole_archive(second_pattern);
    first_image = dialogue_image(folder / "scratch", first);
    second_image = dialogue_image(folder / "scratch", second);
    // 1,280 sectors of 256 bytes. A failure here is fatal in SetUp, so the test body does not run
    // with expected images that are empty or short; TearDown still runs.
    ASSERT_EQ(327680u, first_image.size());
  }
  void TearDown() override {
    // With an error code passed in, a folder that cannot be removed does not throw out of TearDown
    // and so does not turn a finished test into a failure.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // Writes a file at a path relative to the test's folder and makes the folders above it first.
  // Used on an existing name, it replaces the contents, as the mixed batch does with crc.fd.
  void put(const std::string &relative, const std::string &bytes) {
    fs::create_directories((folder / relative).parent_path());
    write_host_file(folder / relative, bytes);
  }

  fs::path folder;
  std::string first, second, first_image, second_image;
};

// The cases stand in the order the report must have: arguments as given, a folder argument
// replaced in place by its archives in name order. The indexes into `lines` further down rest on
// this, so a case added before the "shelf" one moves them.
TEST_F(collection, any_name_gives_the_dialogues_image_beside_it) {
  struct name_case {
    std::string argument; // "" for an archive reached through the folder argument only
    std::string archive;  // where the archive lies
    std::string image;    // where its image must be
    bool second_disk;
  };
  // TENNIS.sap and tennis.sap differ only in case and hold different disks, so mixing up the two
  // images fails. The "shelf" argument covers two rows: its own and the last one, whose empty
  // argument keeps it off the command line.
  const std::vector<name_case> cases = {
      {"Goldorak (1985).SAP", "Goldorak (1985).SAP", "Goldorak (1985).fd", false},
      {"goldorak_0.sap", "goldorak_0.sap", "goldorak_0.fd", true},
      {"g.o.sap", "g.o.sap", "g.o.fd", false},
      {"\xC3\xA9t\xC3\xA9.sap", "\xC3\xA9t\xC3\xA9.sap", "\xC3\xA9t\xC3\xA9.fd", true},
      {"a very long name for a disk of the collection.sap",
       "a very long name for a disk of the collection.sap",
       "a very long name for a disk of the collection.fd", false},
      {"TENNIS.sap", "TENNIS.sap", "TENNIS.fd", false},
      {"tennis.sap", "tennis.sap", "tennis.fd", true},
      {"sub dir/deeper/Disk.Sap", "sub dir/deeper/Disk.Sap", "sub dir/deeper/Disk.fd", true},
      {"./noext", "noext", "noext.fd", false},
      {"shelf", "shelf/One.SAP", "shelf/One.fd", false},
      {"", "shelf/two.sap", "shelf/two.fd", true},
  };
  std::vector<std::string> arguments;
  for (const name_case &c : cases) {
    put(c.archive, c.second_disk ? second : first);
    if (!c.argument.empty()) arguments.push_back(c.argument);
  }
  // Reached through the "shelf" argument but without an archive's extension, so it must have
  // neither a report line nor an image.
  put("shelf/notes.txt", "not an archive");
  // A link whose archive lies outside the folder: its image is beside the link.
  put("elsewhere/target.sap", second);
  fs::create_directories(folder / "links");
  fs::create_symlink(folder / "elsewhere/target.sap", folder / "links/linked.sap");
  arguments.push_back("links/linked.sap");

  const process_outcome outcome = run_koveltra(folder, arguments);

  EXPECT_EQ(0, outcome.exit_code) << outcome.output << outcome.errors;
  EXPECT_EQ("", outcome.errors);
  for (const name_case &c : cases) {
    // Comparing inside EXPECT_TRUE makes a failure print the image's name instead of two strings
    // of 327,680 bytes.
    EXPECT_TRUE((c.second_disk ? second_image : first_image) == read_host_file(folder / c.image))
        << c.image;
  }
  EXPECT_TRUE(second_image == read_host_file(folder / "links/linked.fd"));
  EXPECT_FALSE(fs::exists(folder / "elsewhere/target.fd"));
  EXPECT_FALSE(fs::exists(folder / "shelf/notes.fd"));
  const std::vector<std::string> lines = lines_of(outcome.output);
  // One line for each of the 11 cases, one for the link and one for the summary. The ASSERT also
  // guards the fixed indexes below it.
  ASSERT_EQ(cases.size() + 2, lines.size()) << outcome.output;
  EXPECT_EQ("ok       Goldorak (1985).SAP -> Goldorak (1985).fd", lines[0]);
  EXPECT_EQ("ok       shelf/One.SAP -> shelf/One.fd", lines[9]);
  EXPECT_EQ("ok       shelf/two.sap -> shelf/two.fd", lines[10]);
  EXPECT_EQ("ok       links/linked.sap -> links/linked.fd", lines[11]);
  EXPECT_TRUE(lines.back().starts_with("summary  12 archives: 12 converted (0 damaged), 0 failed, "
                                       "0 skipped in "))
      << lines.back();
  EXPECT_EQ(std::vector<std::string>{}, leftovers(folder));
}

TEST_F(collection, real_disks_give_their_published_images_in_another_folder) {
  const std::string folder_of_disks = real_disks_folder();
  // These disks are not made by the test, so it is skipped on a machine where they are not set up.
  if (folder_of_disks.empty()) GTEST_SKIP() << no_real_disks;
  const fs::path disks = folder_of_disks;
  const process_outcome outcome =
      run_koveltra(folder, {"-q", "-o", "images/made", (disks / "goldorak_0.sap").string(),
                            (disks / "vscroll_0.sap").string()});
  EXPECT_EQ(0, outcome.exit_code) << outcome.output;
  for (const std::string name : {"goldorak", "vscroll"}) {
    // The archive's name ends in _0, the published image's does not. Only the first 327,680 bytes
    // of the published image are compared, the size that one archive converts to.
    EXPECT_TRUE(read_host_file(disks / (name + ".fd")).substr(0, 327680) ==
                read_host_file(folder / "images/made" / (name + "_0.fd")))
        << name;
  }
  EXPECT_EQ(std::vector<std::string>{}, leftovers(folder));
}

TEST_F(collection, mixed_batch_reports_each_archive_and_keeps_old_images) {
  const std::string cut = first.substr(0, header_bytes + 639 * record_bytes + 100);
  put("mixed/good.sap", first);
  put("mixed/cut.sap", cut);
  put("mixed/cut.fd", "the old image of cut");
  const std::string damaged = with_bad_crc(second, 2 * 16 + 5);
  put("mixed/crc.sap", damaged);
  put("mixed/notsap.sap", "this is no archive\n");
  put("mixed/notsap.fd", "the old image of notsap");
  fs::create_directories(folder / "mixed/x.sap"); // a subfolder, whatever its name
  ASSERT_EQ(0, mkfifo((folder / "mixed/fifo.sap").c_str(), 0644));
  // Root reads any file; another user finds this one unreadable.
  put("mixed/locked.sap", first);
  fs::permissions(folder / "mixed/locked.sap", fs::perms::none);
  const bool root = geteuid() == 0;

  const process_outcome outcome =
      run_koveltra(folder, {"-q", "mixed", "missing.sap", "mixed/good"});

  EXPECT_EQ(1, outcome.exit_code);
  EXPECT_EQ("", outcome.errors);
  const std::vector<std::string> expected = {
      "damaged  mixed/crc.sap -> mixed/crc.fd: bad CRC in 1 sector (track 2 sector 6)",
      "failed   mixed/cut.sap: the archive is cut (639 of 1,280 sector "
      "records); no image written",
      "failed   mixed/fifo.sap: not a regular file, not a SAP archive; no image written",
      "ok       mixed/good.sap -> mixed/good.fd",
      root ? "ok       mixed/locked.sap -> mixed/locked.fd"
           : "failed   mixed/locked.sap: cannot be read: Permission denied; no image written",
      "failed   mixed/notsap.sap: not a SAP archive; no image written",
      "failed   missing.sap: no such file; no image written",
      "failed   mixed/good: no such file (did you mean mixed/good.sap?); no image written",
  };
  std::vector<std::string> lines = lines_of(outcome.output);
  ASSERT_EQ(expected.size() + 1, lines.size()) << outcome.output;
  EXPECT_EQ(without_time(root ? "summary  8 archives: 3 converted (1 damaged), 5 failed, 0 skipped "
                                "in 0.00 s"
                              : "summary  8 archives: 2 converted (1 damaged), 6 failed, 0 "
                                "skipped in 0.00 s"),
            without_time(lines.back()));
  lines.pop_back();
  EXPECT_EQ(expected, lines);
  EXPECT_TRUE(first_image == read_host_file(folder / "mixed/good.fd"));
  EXPECT_EQ("the old image of cut", read_host_file(folder / "mixed/cut.fd"));
  EXPECT_EQ("the old image of notsap", read_host_file(folder / "mixed/notsap.fd"));
  // The damaged disk's image is the dialogue's: the sector as stored, whatever its CRC said.
  EXPECT_TRUE(dialogue_image(folder / "scratch", damaged) ==
              read_host_file(folder / "mixed/crc.fd"));
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder / "mixed"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  const std::vector<std::string> kept = {
      "crc.fd",     "crc.sap",   "cut.fd",     "cut.sap",
      "fifo.sap",   "good.fd",   "good.sap",   root ? "locked.fd" : "",
      "locked.sap", "notsap.fd", "notsap.sap", "x.sap"};
  std::vector<std::string> kept_here(kept);
  kept_here.erase(std::remove(kept_here.begin(), kept_here.end(), ""), kept_here.end());
  EXPECT_EQ(kept_here, names);
  EXPECT_EQ(std::vector<std::string>{}, leftovers(folder));

  // --strict: the damaged one fails and keeps its old image; -n: existing images are kept.
  put("mixed/crc.fd", "the old image of crc");
  const process_outcome strict =
      run_koveltra(folder, {"--strict", "-n", "mixed/crc.sap", "mixed/good.sap"});
  EXPECT_EQ(0, strict.exit_code); // skipped is no failure
  EXPECT_EQ("skipped  mixed/crc.sap: mixed/crc.fd exists\n"
            "skipped  mixed/good.sap: mixed/good.fd exists\n",
            strict.output.substr(0, strict.output.find("summary")));
  const process_outcome strict_only = run_koveltra(folder, {"--strict", "mixed/crc.sap"});
  EXPECT_EQ(1, strict_only.exit_code);
  EXPECT_EQ("failed   mixed/crc.sap: damaged, and --strict takes no damaged image; bad CRC in 1 "
            "sector (track 2 sector 6); no image written\n",
            lines_of(strict_only.output).front() + "\n");
  EXPECT_EQ("the old image of crc", read_host_file(folder / "mixed/crc.fd"));
}

TEST_F(collection, archives_that_would_share_an_image_are_both_refused) {
  put("a.sap", first);
  put("a.SAP", second);
  put("b.sap", first);
  put("b.fd", first); // an archive named like b.sap's image
  const process_outcome outcome = run_koveltra(folder, {"a.sap", "a.SAP", "b.sap", "b.fd"});
  EXPECT_EQ(1, outcome.exit_code);
  const std::vector<std::string> lines = lines_of(outcome.output);
  ASSERT_EQ(5u, lines.size()) << outcome.output;
  EXPECT_EQ("failed   a.sap: it and a.SAP would make the same image a.fd; no image written",
            lines[0]);
  EXPECT_EQ("failed   a.SAP: it and a.sap would make the same image a.fd; no image written",
            lines[1]);
  EXPECT_EQ("failed   b.sap: its image b.fd is an archive of this batch; no image written",
            lines[2]);
  EXPECT_EQ("failed   b.fd: its image b.fd would be the file itself: no SAP archive's name; no "
            "image written",
            lines[3]);
  EXPECT_FALSE(fs::exists(folder / "a.fd"));
  EXPECT_TRUE(first == read_host_file(folder / "b.fd"));

  // One archive named twice is converted and reported once.
  const process_outcome twice = run_koveltra(folder, {"-o", "out", "b.sap", "./b.sap", "b.sap"});
  EXPECT_EQ(0, twice.exit_code);
  EXPECT_EQ("ok       b.sap -> out/b.fd\n", twice.output.substr(0, twice.output.find("summary")));
  EXPECT_TRUE(first_image == read_host_file(folder / "out/b.fd"));
}

// The user's DOS settings, meant for their own dialogues, do not reach the collection run's: each
// dialogue uses the interpreter and the tool installed beside it.
TEST_F(collection, users_dos_settings_do_not_reach_the_dialogues) {
  put("a.sap", first);
  put("b.sap", second);
  for (const std::vector<std::string> &settings :
       {std::vector<std::string>{"COMSPEC=C:\\NOPE\\COMMAND.COM"},
        std::vector<std::string>{"PATH=C:\\NOWHERE;D:\\"},
        std::vector<std::string>{"COMSPEC=sapfs.exe", "PATH=C:\\"}}) {
    SCOPED_TRACE(settings.front());
    process_request request;
    request.program = built_program("koveltra");
    request.arguments = {"-j", "2", "a.sap", "b.sap"};
    request.folder = folder.string();
    request.environment = settings;
    const process_outcome outcome = run_process(request);
    EXPECT_EQ(0, outcome.exit_code) << outcome.output << outcome.errors;
    EXPECT_TRUE(first_image == read_host_file(folder / "a.fd"));
    EXPECT_TRUE(second_image == read_host_file(folder / "b.fd"));
    fs::remove(folder / "a.fd");
    fs::remove(folder / "b.fd");
  }
}

// A file far larger than any archive the tool reads (a sparse 2 GB file with a SAP header) is
// refused before any byte of it is copied or linked, with its size; one a byte over the largest
// whole-sides archive too.
TEST_F(collection, an_archive_too_large_is_refused_before_any_copy) {
  put("huge.sap", first.substr(0, 66));
  fs::resize_file(folder / "huge.sap", 2'147'483'648ULL);
  put("over.sap", first);
  fs::resize_file(folder / "over.sap", 16'768'067);
  const process_outcome outcome =
      run_koveltra(folder, {"-o", (folder / "out").string(), "huge.sap", "over.sap"});
  EXPECT_EQ(1, outcome.exit_code) << outcome.output << outcome.errors;
  const std::vector<std::string> lines = lines_of(outcome.output);
  ASSERT_EQ(3u, lines.size()) << outcome.output;
  EXPECT_NE(std::string::npos,
            lines[0].find("too large for a SAP archive (2,147,483,648 bytes; the largest the "
                          "tool reads is 16,768,066)"))
      << lines[0];
  EXPECT_NE(std::string::npos, lines[1].find("(16,768,067 bytes;")) << lines[1];
  EXPECT_TRUE(fs::is_empty(folder / "out"));
}

// Cases whose words used to mislead, each with the line it gives now.
TEST_F(collection, each_case_is_told_in_its_own_words) {
  const std::string long_name(255, 'E');
  put(long_name, first);
  put("g.sap", first);
  put("g.fd", "an old image");
  put("hidden/.sap", first);
  struct row {
    std::vector<std::string> arguments;
    std::string line; // the first report line
  } rows[] = {
      {{long_name},
       "failed   " + long_name +
           ": its image's name would be 258 bytes long, more than the 255 a file name may have; "
           "no image written"},
      {{"g.fd", "g.sap"},
       "failed   g.fd: its image g.fd would be the file itself: no SAP archive's name; no image "
       "written"},
      {{"g.sap", "g.fd"},
       "failed   g.sap: its image g.fd is an archive of this batch; no image "
       "written"},
      {{"hidden"},
       "skipped  hidden/.sap: a hidden file with no name before .sap, not taken from the folder "
       "(name it to convert it)"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.arguments.front().substr(0, 20));
    const process_outcome outcome = run_koveltra(folder, r.arguments);
    const std::vector<std::string> lines = lines_of(outcome.output);
    ASSERT_FALSE(lines.empty()) << outcome.errors;
    EXPECT_EQ(r.line, lines.front());
  }
  // Named as an archive, g.fd is kept.
  EXPECT_EQ("an old image", read_host_file(folder / "g.fd"));
}

// Each row must end before any conversion starts, which the check for a.fd in the loop shows. A
// usage error exits with 2 and writes to standard error; help and version exit with 0 and write to
// standard output, even after an archive or -q.
TEST_F(collection, usage_errors_and_help) {
  put("a.sap", first);
  struct usage_case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string output_start;
    std::string errors_start;
  };
  const std::vector<usage_case> cases = {
      {{"-x", "a.sap"}, 2, "", "koveltra: unknown option -x\n"},
      {{"--frobnicate"}, 2, "", "koveltra: unknown option --frobnicate\n"},
      {{"-j", "0", "a.sap"}, 2, "", "koveltra: -j needs a number of jobs from 1 to 1024"},
      {{"-j"}, 2, "", "koveltra: -j needs a value\n"},
      {{"-q"}, 2, "", "koveltra: no archive or folder given\n"},
      {{"-o", "a.sap", "a.sap"}, 2, "", "koveltra: -o a.sap is not a folder\n"},
      {{"a.sap", "--help"}, 0, "Usage: koveltra ", ""},
      {{"-q", "-V"}, 0, "koveltra ", ""},
  };
  for (const usage_case &c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const process_outcome outcome = run_koveltra(folder, c.arguments);
    EXPECT_EQ(c.exit_code, outcome.exit_code);
    // Each text starts with the empty string, so an empty field in a row sets no condition on that
    // stream.
    EXPECT_TRUE(outcome.output.starts_with(c.output_start)) << outcome.output;
    EXPECT_TRUE(outcome.errors.starts_with(c.errors_start)) << outcome.errors;
    EXPECT_FALSE(fs::exists(folder / "a.fd"));
  }
  // "--" makes a name that starts with "-" an archive.
  put("-odd.sap", second);
  const process_outcome odd = run_koveltra(folder, {"--", "-odd.sap"});
  EXPECT_EQ(0, odd.exit_code) << odd.output << odd.errors;
  EXPECT_TRUE(second_image == read_host_file(folder / "-odd.fd"));
}

// Runs the same 200 archives with one job and with eight. Lines must come out in the same order
// however the jobs finish, and a damaged or cut archive must not disturb its neighbours.
TEST_F(collection, parallel_jobs_give_the_same_images_and_report) {
  const std::vector<std::string> names = {"Disk %d.sap", "disk_%d_side_0.SAP", "d.%d.x.sap",
                                          "\xC3\xA9t\xC3\xA9 %d.sap"};
  for (const std::string sub : {"one", "eight"}) {
    for (int n = 0; n < 200; ++n) {
      char name[64];
      // The number is part of each name, so no two archives share an image name, and four name
      // forms take turns.
      std::snprintf(name, sizeof name, names[static_cast<size_t>(n) % names.size()].c_str(), n);
      std::string archive = n % 2 == 0 ? first : second;
      // Six archives, 5, 42, 79, 116, 153 and 190, get a bad CRC. They still convert, as --strict
      // is not given, and count among the images below.
      if (n % 37 == 5) archive = with_bad_crc(archive, static_cast<size_t>(n));
      // Four archives, 7, 60, 113 and 166, are cut after as many whole records as their number.
      // None of them is also one of the six damaged ones.
      if (n % 53 == 7) archive.resize(header_bytes + static_cast<size_t>(n) * record_bytes);
      put(sub + "/" + name, archive);
    }
  }
  // Each run starts inside its own folder and is given ".", so "one" and "eight" do not appear in
  // the reports and the two can be compared as text. The two runs also cover both ways to write
  // -j.
  const process_outcome one = run_koveltra(folder / "one", {"-j", "1", "."});
  const process_outcome eight = run_koveltra(folder / "eight", {"-j8", "."});
  EXPECT_EQ(1, one.exit_code); // the cut ones fail
  EXPECT_EQ(one.exit_code, eight.exit_code);
  EXPECT_EQ(201u, lines_of(one.output).size());
  EXPECT_EQ(without_time(one.output), without_time(eight.output));
  size_t images = 0;
  for (const auto &entry : fs::directory_iterator(folder / "one")) {
    if (entry.path().extension() != ".fd") continue;
    ++images;
    EXPECT_TRUE(read_host_file(entry.path()) ==
                read_host_file(folder / "eight" / entry.path().filename()))
        << entry.path();
  }
  EXPECT_EQ(196u, images); // 200 less the four cut ones
  EXPECT_EQ(std::vector<std::string>{}, leftovers(folder));
}

// A programs folder of the test's own: the converter and the interpreter as built, and a
// sapfs.exe that waits before it runs the real tool, so that a collection run is still running when
// the signal comes.
fs::path slow_programs(const fs::path &folder, const std::string &wait = "0.2") {
  const fs::path programs = folder / "programs";
  fs::create_directories(programs);
  for (const std::string name : {"koveltra", "COMMAND.COM"})
    fs::copy_file(built_program(name), programs / name);
  write_host_file(programs / "sapfs.exe", "#!/bin/sh\nsleep " + wait + "\nexec '" +
                                              built_program("sapfs.exe") + "' \"$@\"\n");
  fs::permissions(programs / "sapfs.exe", fs::perms::owner_all);
  return programs;
}

TEST_F(collection, a_stop_signal_ends_the_batch_without_a_partial_image) {
  const fs::path programs = slow_programs(folder);
  // More archives than the workers of two jobs take at once, so that some never start.
  constexpr int count = 24;
  for (int n = 0; n < count; ++n)
    put("disks/disk number " + std::to_string(n) + ".sap", n % 2 == 0 ? first : second);
  // Every signal whose default ends a process stops it the same way, the real-time ones too,
  // and a fault signal sent by kill (a fault of the collection run's own still ends it at once;
  // SIGSEGV is the sanitizers' in their builds, so SIGILL stands for the faults).
  for (const std::string signal : {"INT", "TERM", "HUP", "PWR", "XFSZ", "IO", "STKFLT", "SYS",
                                   "ALRM", "RTMIN+3", "ILL", "ABRT"}) {
    SCOPED_TRACE(signal);
    process_request request;
    request.program = "/usr/bin/timeout";
    request.arguments = {"--preserve-status",
                         "-s",
                         signal,
                         "0.5",
                         (programs / "koveltra").string(),
                         "-j",
                         "2",
                         "disks"};
    request.folder = folder.string();
    const process_outcome outcome = run_process(request);
    EXPECT_EQ(2, outcome.exit_code) << outcome.output << outcome.errors;
    // A line for each archive begun, one for those not started, the summary.
    const std::vector<std::string> lines = lines_of(outcome.output);
    ASSERT_GE(lines.size(), 3u) << outcome.output;
    ASSERT_LE(lines.size(), static_cast<size_t>(count + 1)) << outcome.output;
    EXPECT_NE(std::string::npos,
              lines.back().find("summary  " + std::to_string(count) + " archives: "))
        << lines.back();
    EXPECT_NE(std::string::npos, lines.back().find("; stopped by SIG" + signal)) << lines.back();
    const size_t begun = lines.size() - 2;
    EXPECT_EQ("skipped  " + std::to_string(count - begun) +
                  " archives not started: stopped by SIG" + signal,
              lines[lines.size() - 2]);
    size_t converted = 0;
    for (int n = 0; n < count; ++n) {
      const fs::path image = folder / ("disks/disk number " + std::to_string(n) + ".fd");
      if (!fs::exists(image)) continue;
      ++converted;
      EXPECT_TRUE((n % 2 == 0 ? first_image : second_image) == read_host_file(image)) << image;
      fs::remove(image);
    }
    EXPECT_LT(converted, static_cast<size_t>(count));
    EXPECT_NE(std::string::npos, lines.back().find(" " + std::to_string(converted) + " converted"))
        << lines.back();
    EXPECT_EQ(std::vector<std::string>{}, leftovers(folder));
  }
}

// A stop reaches the dialogues that run: a tool that would take a minute is ended with its
// dialogue at once, its archive reported stopped, no image made.
TEST_F(collection, a_stop_ends_the_running_dialogues_at_once) {
  const fs::path programs = slow_programs(folder, "60");
  put("a.sap", first);
  put("b.sap", second);
  process_request request;
  request.program = "/usr/bin/timeout";
  request.arguments = {"--preserve-status",
                       "-s",
                       "TERM",
                       "0.5",
                       (programs / "koveltra").string(),
                       "-j",
                       "2",
                       "a.sap",
                       "b.sap"};
  request.folder = folder.string();
  const auto started = std::chrono::steady_clock::now();
  const process_outcome outcome = run_process(request);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(2, outcome.exit_code) << outcome.output << outcome.errors;
  const std::vector<std::string> lines = lines_of(outcome.output);
  ASSERT_EQ(3u, lines.size()) << outcome.output;
  EXPECT_EQ("failed   a.sap: stopped by SIGTERM; no image written", lines[0]);
  EXPECT_FALSE(fs::exists(folder / "a.fd"));
  EXPECT_FALSE(fs::exists(folder / "b.fd"));
  EXPECT_EQ(std::vector<std::string>{}, leftovers(folder));
}

// With -n an image that appears while its archive converts is kept, and the archive skipped.
TEST_F(collection, no_clobber_keeps_an_image_made_meanwhile) {
  const fs::path programs = slow_programs(folder, "0.6");
  put("a.sap", first);
  process_request request;
  request.program = "/bin/sh";
  request.arguments = {"-c", "\"$0\" -n a.sap & p=$!; sleep 0.3; echo theirs > a.fd; wait $p",
                       (programs / "koveltra").string()};
  request.folder = folder.string();
  const process_outcome outcome = run_process(request);
  EXPECT_EQ(0, outcome.exit_code) << outcome.output << outcome.errors;
  EXPECT_EQ("skipped  a.sap: a.fd exists", lines_of(outcome.output).front());
  EXPECT_EQ("theirs\n", read_host_file(folder / "a.fd"));
  EXPECT_EQ(std::vector<std::string>{}, leftovers(folder));
}

// Each image reaches the disk before its rename puts it at its name: in a traced collection run
// every rename of an image follows a flush of it.
TEST_F(collection, each_image_is_flushed_before_its_rename) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no strace here";
  for (int n = 0; n < 4; ++n)
    put("disks/d" + std::to_string(n) + ".sap", first);
  process_request request;
  request.program = "/usr/bin/strace";
  request.arguments = {"-f",
                       "-qq",
                       "-o",
                       (folder / "trace").string(),
                       "-e",
                       "trace=fsync,fdatasync,syncfs,sync_file_range,rename,renameat,renameat2",
                       built_program("koveltra"),
                       "-q",
                       "-j",
                       "2",
                       "disks"};
  request.folder = folder.string();
  request.environment = without_leak_check();
  const process_outcome outcome = run_process(request);
  ASSERT_EQ(0, outcome.exit_code) << outcome.output << outcome.errors;
  const std::string trace = read_host_file(folder / "trace");
  size_t renames = 0, flushes = 0;
  for (const std::string &line : lines_of(trace)) {
    if (line.find("sync") != std::string::npos && line.find("= 0") != std::string::npos) ++flushes;
    // From the working folder ("disk.fd") or, out of a memory folder, the copy beside its name.
    if (line.find("rename") != std::string::npos && line.find(" \"d") != std::string::npos &&
        line.find(".fd\"") != std::string::npos) {
      ++renames;
      EXPECT_GE(flushes, renames) << line; // a flush for each image renamed so far
    }
  }
  EXPECT_EQ(4u, renames) << trace;
}

// A signal ignored when the collection run starts (nohup, a script's background job) stays ignored:
// the collection run goes on to its end, its children keep it ignored too.
TEST_F(collection, signals_ignored_at_start_stay_ignored) {
  const fs::path programs = slow_programs(folder);
  for (int n = 0; n < 6; ++n)
    put("disks/d" + std::to_string(n) + ".sap", first);
  process_request request;
  request.program = "/bin/sh";
  request.arguments = {"-c",
                       "trap '' HUP INT QUIT; \"$0\" -j 2 disks & child=$!; sleep 0.4; "
                       "kill -HUP $child; kill -INT $child; kill -QUIT $child; wait $child",
                       (programs / "koveltra").string()};
  request.folder = folder.string();
  const process_outcome outcome = run_process(request);
  EXPECT_EQ(0, outcome.exit_code) << outcome.output << outcome.errors;
  EXPECT_NE(std::string::npos, outcome.output.find("6 converted")) << outcome.output;
  for (int n = 0; n < 6; ++n)
    EXPECT_TRUE(first_image == read_host_file(folder / ("disks/d" + std::to_string(n) + ".fd")));
  EXPECT_EQ(std::vector<std::string>{}, leftovers(folder));
}

// A collection run where no memory file system takes its working folders (a /dev/shm of 4 KiB in
// a mount namespace of its own, no runtime folder), so that they go to the output folder:
// `program` with `arguments`, through /bin/sh's "$0" and "$@".
process_request without_memory_folder(const std::string &program,
                                      const std::vector<std::string> &arguments) {
  process_request request;
  request.program = "/usr/bin/unshare";
  request.arguments = {"-m", "/bin/sh", "-c",
                       "mount -t tmpfs -o size=4k,mode=1777 tmpfs /dev/shm && exec \"$0\" \"$@\"",
                       program};
  request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
  request.unset = {"XDG_RUNTIME_DIR"};
  request.timeout_seconds = 120;
  return request;
}

// A collection run killed outright leaves its working folders; the next collection run on the same
// output folder removes them and says how many, but leaves alone every look-alike: a link of that
// name, a folder with no mark, one whose collection run still runs, another user's.
TEST_F(collection, next_batch_removes_a_killed_batchs_folders_only) {
  if (geteuid() != 0) GTEST_SKIP() << "no mount namespace to keep the memory folder out";
  const fs::path programs = slow_programs(folder);
  for (int n = 0; n < 24; ++n)
    put("disks/d" + std::to_string(n) + ".sap", first);
  process_request killed =
      without_memory_folder((programs / "koveltra").string(), {"-j", "4", "disks"});
  killed.arguments.insert(killed.arguments.begin(), {"-s", "KILL", "0.4", killed.program});
  killed.program = "/usr/bin/timeout";
  killed.folder = folder.string();
  run_process(killed);
  size_t left = 0;
  for (const auto &entry : fs::directory_iterator(folder / "disks"))
    if (entry.path().filename().string().starts_with(".koveltra-")) ++left;
  ASSERT_GT(left, 0u) << "the collection run was not killed while it converted";

  // The look-alikes.
  fs::create_directories(folder / "outside");
  put("outside/keep", "keep");
  fs::create_directory_symlink(folder / "outside", folder / "disks/.koveltra-999999-0");
  fs::create_directories(folder / "disks/.koveltra-999998-0");
  put("disks/.koveltra-999998-0/keep", "keep");
  // A mark of a collection run that still runs: this test's own process.
  std::string stat = read_host_file("/proc/self/stat");
  stat = stat.substr(stat.rfind(')') + 2);
  std::vector<std::string> fields;
  for (size_t at = 0, end; (end = stat.find(' ', at)) != std::string::npos; at = end + 1)
    fields.push_back(stat.substr(at, end - at));
  const std::string running = ".koveltra-" + std::to_string(getpid()) + "-0";
  put("disks/" + running + "/.koveltra-mark",
      "koveltra working folder\npid " + std::to_string(getpid()) + "\nstart " + fields[19] + "\n");
  const bool root = geteuid() == 0;
  if (root) {
    put("disks/.koveltra-999997-0/.koveltra-mark",
        "koveltra working folder\npid 999997\nstart 1\n");
    ASSERT_EQ(0, ::chown((folder / "disks/.koveltra-999997-0").c_str(), 65534, 65534));
  }

  process_request next = without_memory_folder(built_program("koveltra"), {"-o", "disks", "disks"});
  next.folder = folder.string();
  const process_outcome outcome = run_process(next);
  EXPECT_EQ(0, outcome.exit_code) << outcome.output << outcome.errors;
  EXPECT_EQ("koveltra: removed " + std::to_string(left) + " working folder" +
                (left == 1 ? "" : "s") + " left by a killed batch in disks\n",
            outcome.errors);
  std::vector<std::string> after;
  for (const auto &entry : fs::directory_iterator(folder / "disks"))
    if (entry.path().filename().string().starts_with(".koveltra-"))
      after.push_back(entry.path().filename().string());
  std::sort(after.begin(), after.end());
  std::vector<std::string> kept = {".koveltra-999998-0", ".koveltra-999999-0", running};
  if (root) kept.push_back(".koveltra-999997-0");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, after);
  EXPECT_EQ("keep", read_host_file(folder / "outside/keep"));
  EXPECT_EQ("keep", read_host_file(folder / "disks/.koveltra-999998-0/keep"));
}

// Under a low limit on open files or memory the collection run does what fits: fewer jobs at once
// (told once), each archive converted or failed in plain words, the collection run ending by
// itself, no folder left (the memory folder neither: a private runtime folder on /dev/shm holds
// it), no exception.
TEST_F(collection, limits_are_met_by_doing_less) {
  for (int n = 0; n < 10; ++n)
    put("disks/d" + std::to_string(n) + ".sap", n % 2 == 0 ? first : second);
  const fs::path runtime = fs::path("/dev/shm") / ("limits-test-" + std::to_string(getpid()));
  std::error_code ignored;
  fs::create_directory(runtime, ignored);
  fs::permissions(runtime, fs::perms::owner_all, ignored);

  std::vector<std::string> limits = {"-n 6", "-n 8", "-n 10", "-n 12", "-n 24", "-n 40"};
  if (!sanitized) // the sanitizers' shadow memory does not fit a memory limit
    limits.insert(limits.end(), {"-v 100000", "-v 400000"});
  for (const std::string &limit : limits) {
    SCOPED_TRACE(limit);
    process_request request;
    request.program = "/bin/sh";
    request.arguments = {"-c", "ulimit " + limit + " && exec \"$0\" -q -j 15 disks",
                         built_program("koveltra")};
    request.folder = folder.string();
    request.timeout_seconds = 60;
    request.environment = without_leak_check(); // it needs descriptors of its own
    request.environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    const process_outcome outcome = run_process(request);
    EXPECT_TRUE(outcome.exit_code == 0 || outcome.exit_code == 1)
        << outcome.exit_code << outcome.output << outcome.errors;
    const std::vector<std::string> lines = lines_of(outcome.output);
    EXPECT_EQ(std::vector<std::string>{}, leftovers(folder));
    EXPECT_TRUE(!fs::exists(runtime) || fs::is_empty(runtime)) << "a memory folder was left";
    // With descriptors inherited from the caller, the lowest limit may not even let the folder
    // be listed: that too is said plainly.
    if (lines.size() == 2 && lines[0].find("cannot list the folder: too many open files (the "
                                           "limit, ulimit -n, is too low)") != std::string::npos)
      continue;
    ASSERT_EQ(11u, lines.size()) << outcome.output << outcome.errors;
    for (int n = 0; n < 10; ++n) {
      const std::string &line = lines[static_cast<size_t>(n)];
      const fs::path image = folder / ("disks/d" + std::to_string(n) + ".fd");
      if (line.starts_with("ok ")) {
        EXPECT_TRUE((n % 2 == 0 ? first_image : second_image) == read_host_file(image)) << line;
      } else {
        EXPECT_NE(std::string::npos, line.find("too many open files (the limit, ulimit -n, is "
                                               "too low); no image written"))
            << line;
        EXPECT_FALSE(fs::exists(image));
      }
      fs::remove(image);
    }
    EXPECT_EQ(std::string::npos, outcome.errors.find("terminate")) << outcome.errors;
    EXPECT_LE(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << outcome.errors;
    EXPECT_EQ(std::vector<std::string>{}, leftovers(folder));
  }
  fs::remove_all(runtime, ignored);
  // A file size limit below what a dump takes is said at once, not as a dump cut short.
  process_request request;
  request.program = "/bin/sh";
  request.arguments = {"-c", "ulimit -f 1000 && exec \"$0\" -q disks/d0.sap",
                       built_program("koveltra")};
  request.folder = folder.string();
  const process_outcome outcome = run_process(request);
  EXPECT_EQ(1, outcome.exit_code);
  const std::string line = lines_of(outcome.output).front(); // the shell's blocks: 512 or 1024
  EXPECT_TRUE(line.starts_with("failed   disks/d0.sap: the file size limit (ulimit -f) of "))
      << line;
  EXPECT_TRUE(line.ends_with(" bytes is too low for its dump of at least 1,428,633 bytes; no image "
                             "written"))
      << line;
  // A limit above that least but below the whole dump (1,431,040 bytes): the tool's write
  // stops short at it and the tool says so, which the report tells, not a dump cut in a sector.
  request.program = "/bin/bash"; // its ulimit counts in KiB
  request.arguments = {"-c", "ulimit -f 1397 && exec \"$0\" -q disks/d0.sap",
                       built_program("koveltra")};
  const process_outcome cut = run_process(request);
  EXPECT_EQ(1, cut.exit_code);
  EXPECT_EQ("failed   disks/d0.sap: the file size limit (ulimit -f) is too low for its dump; no "
            "image written",
            lines_of(cut.output).front());
  EXPECT_FALSE(fs::exists(folder / "disks/d0.fd"));
  EXPECT_EQ(std::vector<std::string>{}, leftovers(folder));
}

// A small file system of the test's own: needs root and a kernel that lets it mount.
struct small_mount {
  fs::path at;
  bool mounted = false;
  small_mount(const fs::path &where, const std::string &options) : at(where) {
    fs::create_directories(at);
    // A failed mount is kept in `mounted` and not reported, so the test can choose to skip, and
    // the destructor leaves alone what was never mounted.
    mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~small_mount() {
    // MNT_DETACH takes the mount out of the tree at once, even if something still has a file open
    // on it.
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
  // Changes the mount in place and keeps its files, so the archive and the old image must be
  // written before this call.
  bool make_read_only() const {
    return ::mount("tmpfs", at.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
};

TEST_F(collection, read_only_folder_and_full_disk_are_told_plainly) {
  small_mount read_only(folder / "ro", "size=4m");
  if (!read_only.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
  write_host_file(folder / "ro/game.sap", first);
  write_host_file(folder / "ro/game.fd", "the old image");
  ASSERT_TRUE(read_only.make_read_only());
  const process_outcome refused = run_koveltra(folder, {"ro/game.sap"});
  EXPECT_EQ(1, refused.exit_code);
  EXPECT_EQ("failed   ro/game.sap: the folder ro/ is on a read-only file system (-o DIR puts "
            "the images elsewhere); no image written\n",
            lines_of(refused.output).front() + "\n");
  EXPECT_EQ("the old image", read_host_file(folder / "ro/game.fd"));
  // -o on the read-only file system: told as such, without the hint of -o.
  put("top.sap", first);
  const process_outcome ro_output = run_koveltra(folder, {"-o", "ro/out", "top.sap"});
  EXPECT_EQ(1, ro_output.exit_code);
  EXPECT_EQ("failed   top.sap: the folder ro/out/ is on a read-only file system; no image "
            "written\n",
            lines_of(ro_output.output).front() + "\n");
  // Elsewhere, the same archive converts.
  const process_outcome elsewhere = run_koveltra(folder, {"-o", "out", "ro/game.sap"});
  EXPECT_EQ(0, elsewhere.exit_code) << elsewhere.output;
  EXPECT_TRUE(first_image == read_host_file(folder / "out/game.fd"));

  // Room for the archive and an old image, not for a new one beside it.
  small_mount full(folder / "full", "size=1m");
  ASSERT_TRUE(full.mounted);
  write_host_file(folder / "full/game.sap", first);
  write_host_file(folder / "full/game.fd", first_image.substr(0, 300000));
  write_host_file(folder / "full/filler", std::string(200000, 'f'));
  const process_outcome no_room = run_koveltra(folder, {"full/game.sap"});
  EXPECT_EQ(1, no_room.exit_code);
  const std::string line = lines_of(no_room.output).front();
  EXPECT_TRUE(line.starts_with("failed   full/game.sap: ")) << line;
  EXPECT_NE(std::string::npos, line.find("the disk is full; no image written")) << line;
  EXPECT_EQ(std::string::npos, line.find("1F3A:")) << line;
  EXPECT_TRUE(first_image.substr(0, 300000) == read_host_file(folder / "full/game.fd"));
  EXPECT_EQ(std::vector<std::string>{}, leftovers(folder / "full"));
}

// A disk that fills while the SAP tool writes its dump: the tool says that the disk is full,
// by hand as in a collection run whose working folders are on the output disk (no memory file
// system): there it is the reason, and the collection run starts nothing after it, as for a full
// output disk.
TEST_F(collection, a_dump_that_fills_the_disk_is_a_full_disk) {
  if (geteuid() != 0) GTEST_SKIP() << "no mount namespace to keep the memory folder out";
  small_mount hand(folder / "hand", "size=1m");
  ASSERT_TRUE(hand.mounted);
  write_host_file(folder / "hand/GAME.sap", first);
  process_request dialogue;
  dialogue.program = built_program("koveltra");
  dialogue.folder = (folder / "hand").string();
  dialogue.input = "GAME\rx";
  const process_outcome by_hand = run_process(dialogue);
  EXPECT_NE(std::string::npos, by_hand.errors.find(tool_line(sapfs_message::dump_disk_full, {})))
      << by_hand.errors;
  EXPECT_NE(std::string::npos,
            by_hand.output.find(std::string(error_message(error::disk_full)) +
                                std::string(report_module_label) + std::string(module_name)))
      << by_hand.output;

  small_mount small(folder / "small", "size=1200k");
  ASSERT_TRUE(small.mounted);
  for (int n = 0; n < 8; ++n)
    put("disks/d" + std::to_string(n) + ".sap", first);
  process_request request =
      without_memory_folder(built_program("koveltra"), {"-q", "-j", "1", "-o", "small", "disks"});
  request.folder = folder.string();
  const process_outcome outcome = run_process(request);
  EXPECT_EQ(1, outcome.exit_code) << outcome.output << outcome.errors;
  const std::vector<std::string> lines = lines_of(outcome.output);
  ASSERT_EQ(9u, lines.size()) << outcome.output;
  size_t failed = 0, skipped = 0;
  for (size_t n = 0; n < 8; ++n) {
    if (lines[n].starts_with("failed   ")) {
      // Not always the first archives: even with one job, several workers make their working
      // folders at once, and the one ready first takes the dialogue's turn.
      EXPECT_TRUE(lines[n].ends_with(": the disk is full; no image written")) << lines[n];
      ++failed;
    } else {
      EXPECT_TRUE(lines[n].starts_with("skipped  ") && lines[n].ends_with(": the disk is full"))
          << lines[n];
      ++skipped;
    }
  }
  EXPECT_GE(failed, 1u);
  EXPECT_GE(skipped, 1u);
  EXPECT_EQ(std::vector<std::string>{}, leftovers(folder / "small"));
}

// The working folders go to the user's runtime folder when it is private and on a memory file
// system, else to /dev/shm; a runtime folder open to others is passed over. The SAP tool, run
// in the working folder, tells where that is.
TEST_F(collection, working_folders_go_to_a_private_memory_folder) {
  small_mount runtime(folder / "runtime", "size=64m,mode=0700");
  if (!runtime.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
  const fs::path programs = folder / "telling";
  fs::create_directories(programs);
  for (const std::string name : {"koveltra", "COMMAND.COM"})
    fs::copy_file(built_program(name), programs / name);
  const fs::path log = folder / "where.txt";
  write_host_file(programs / "sapfs.exe", "#!/bin/sh\npwd >>'" + log.string() + "'\nexec '" +
                                              built_program("sapfs.exe") + "' \"$@\"\n");
  fs::permissions(programs / "sapfs.exe", fs::perms::owner_all);
  put("disks/a.sap", first);

  for (const bool private_runtime : {true, false}) {
    SCOPED_TRACE(private_runtime);
    fs::permissions(folder / "runtime", private_runtime ? fs::perms::owner_all : fs::perms::all);
    fs::remove(log);
    process_request request;
    request.program = (programs / "koveltra").string();
    request.arguments = {"-q", "disks"};
    request.folder = folder.string();
    request.environment = {"XDG_RUNTIME_DIR=" + (folder / "runtime").string()};
    const process_outcome outcome = run_process(request);
    EXPECT_EQ(0, outcome.exit_code) << outcome.output;
    EXPECT_TRUE(first_image == read_host_file(folder / "disks/a.fd"));
    const std::string where = read_host_file(log);
    EXPECT_TRUE(where.starts_with(
        ((private_runtime ? folder / "runtime" : fs::path("/dev/shm")) / "koveltra-").string()))
        << where;
    EXPECT_TRUE(fs::is_empty(folder / "runtime"));
  }
}

// A collection run killed outright leaves its memory folder with the working folders in it; the
// next collection run removes them there and says how many, but leaves a running collection run's
// memory folder and an unmarked look-alike alone.
TEST_F(collection, next_batch_removes_a_killed_batchs_memory_folder) {
  small_mount runtime(folder / "runtime", "size=64m,mode=0700");
  if (!runtime.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
  const fs::path programs = slow_programs(folder);
  for (int n = 0; n < 24; ++n)
    put("disks/d" + std::to_string(n) + ".sap", first);
  const std::string in_runtime = "XDG_RUNTIME_DIR=" + (folder / "runtime").string();
  process_request killed;
  killed.program = "/usr/bin/timeout";
  killed.arguments = {"-s", "KILL", "0.4", (programs / "koveltra").string(), "-j", "4", "disks"};
  killed.folder = folder.string();
  killed.environment = {in_runtime};
  run_process(killed);
  size_t left = 0;
  std::vector<fs::path> memory_folders;
  for (const auto &entry : fs::directory_iterator(folder / "runtime")) {
    memory_folders.push_back(entry.path());
    for (const auto &inner : fs::directory_iterator(entry.path()))
      if (inner.is_directory() && inner.path().filename().string().starts_with(".koveltra-"))
        ++left;
  }
  ASSERT_EQ(1u, memory_folders.size());
  ASSERT_GT(left, 0u) << "the collection run was not killed while it converted";
  // An image's copy beside its name: a killed collection run's goes, a running collection run's
  // stays.
  const std::string live_copy = ".koveltra-" + std::to_string(getpid()) + "-9.fd";
  put("disks/.koveltra-999997-0.fd", "part of an image");
  put("disks/" + live_copy, "part of an image");

  // This test's own process stands for a running collection run; a folder with no mark for a
  // look-alike.
  std::string stat = read_host_file("/proc/self/stat");
  stat = stat.substr(stat.rfind(')') + 2);
  std::vector<std::string> fields;
  for (size_t at = 0, end; (end = stat.find(' ', at)) != std::string::npos; at = end + 1)
    fields.push_back(stat.substr(at, end - at));
  const std::string running = "koveltra-" + std::to_string(getpid()) + "-0";
  put("runtime/" + running + "/.koveltra-mark",
      "koveltra working folder\npid " + std::to_string(getpid()) + "\nstart " + fields[19] + "\n");
  put("runtime/koveltra-999998-0/keep", "keep");

  process_request next;
  next.program = built_program("koveltra");
  next.arguments = {"-q", "disks"};
  next.folder = folder.string();
  next.environment = {in_runtime};
  const process_outcome outcome = run_process(next);
  EXPECT_EQ(0, outcome.exit_code) << outcome.output << outcome.errors;
  EXPECT_NE(std::string::npos,
            outcome.errors.find("koveltra: removed " + std::to_string(left) + " working folder" +
                                (left == 1 ? "" : "s") + " left by a killed batch in " +
                                (folder / "runtime").string() + "\n"))
      << left << " " << outcome.errors;
  std::vector<std::string> after;
  for (const auto &entry : fs::directory_iterator(folder / "runtime"))
    after.push_back(entry.path().filename().string());
  std::sort(after.begin(), after.end());
  std::vector<std::string> kept = {"koveltra-999998-0", running};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, after);
  EXPECT_EQ("keep", read_host_file(folder / "runtime/koveltra-999998-0/keep"));
  EXPECT_EQ(std::vector<std::string>{live_copy}, leftovers(folder / "disks"));
}

// The output medium holds the images alone: 20 images fill 6.5 MB of a 10 MB disk at the
// default jobs. On a 2 MB disk the collection run starts no conversion after the first full disk:
// the ones that met it failed, the rest skipped, in one wording, and no part of an image is left.
TEST_F(collection, a_small_disk_takes_images_until_it_is_full) {
  small_mount ten(folder / "ten", "size=10m");
  if (!ten.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
  for (int n = 0; n < 20; ++n)
    put("many/disk " + std::to_string(100 + n) + ".sap", n % 2 == 0 ? first : second);
  const process_outcome roomy = run_koveltra(folder, {"-q", "-o", "ten", "many"});
  EXPECT_EQ(0, roomy.exit_code) << roomy.output;
  EXPECT_NE(std::string::npos, roomy.output.find("summary  20 archives: 20 converted"));
  EXPECT_TRUE(second_image == read_host_file(folder / "ten/disk 119.fd"));

  small_mount two(folder / "two", "size=2m");
  ASSERT_TRUE(two.mounted);
  const process_outcome full = run_koveltra(folder, {"-q", "-j", "2", "-o", "two", "many"});
  EXPECT_EQ(1, full.exit_code);
  const std::vector<std::string> lines = lines_of(full.output);
  ASSERT_EQ(21u, lines.size()) << full.output;
  size_t converted = 0, failed = 0, skipped = 0;
  for (size_t n = 0; n < 20; ++n) {
    const std::string &line = lines[n];
    // Conversions under way when the disk filled may still end either way; none starts after.
    if (line.starts_with("ok       ")) {
      ++converted;
      EXPECT_EQ(0u, skipped) << "converted after a skip: " << line;
    } else if (line.ends_with(": the disk is full; no image written")) {
      ++failed;
      EXPECT_EQ(0u, skipped) << "failed after a skip: " << line;
    } else {
      EXPECT_TRUE(line.ends_with(": the disk is full")) << line;
      EXPECT_TRUE(line.starts_with("skipped  ")) << line;
      ++skipped;
    }
  }
  EXPECT_GE(converted, 4u);
  EXPECT_GE(failed, 1u);
  EXPECT_GE(skipped, 10u);
  size_t images = 0;
  for (const auto &entry : fs::directory_iterator(folder / "two")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.ends_with(".fd") && !name.starts_with(".")) << name;
    EXPECT_TRUE(read_host_file(entry.path()).size() == 327680u) << name;
    ++images;
  }
  EXPECT_EQ(converted, images);
  EXPECT_EQ(std::vector<std::string>{}, leftovers(folder));
}

// The dialogue tells its ending line on the outcome channel that a parent names; its own
// output is the same bytes as without it.
TEST_F(collection, dialogue_writes_its_ending_line_to_the_outcome_channel) {
  put("run/GAME.sap", first);
  process_request request;
  request.program = "/bin/sh";
  request.arguments = {"-c", "exec 3>outcome.txt; KOVELTRA_OUTCOME_FD=3 exec '" +
                                 built_program("koveltra") + "'"};
  request.folder = (folder / "run").string();
  request.input = "GAME\r\n";
  const process_outcome good = run_process(request);
  EXPECT_EQ(0, good.exit_code);
  EXPECT_TRUE(good.output.ends_with(good_end_text));
  EXPECT_EQ(std::string(dialogue::good_closing_line) + "\n",
            read_host_file(folder / "run/outcome.txt"));

  request.input = "NOPE\r\n";
  const process_outcome missing = run_process(request);
  EXPECT_EQ(2, missing.exit_code);
  EXPECT_EQ(
      report_line(error::file_not_found, module_name, main_flow_segment, place::archive_open) +
          "\n",
      read_host_file(folder / "run/outcome.txt"));

  write_host_file(folder / "run/GAME.sap", first.substr(0, header_bytes + 3 * record_bytes));
  request.input = "GAME\r\n";
  const process_outcome cut = run_process(request);
  EXPECT_EQ(1, cut.exit_code);
  EXPECT_EQ(dialogue::error_closing_line(64) + "\n", read_host_file(folder / "run/outcome.txt"));
}

// The dialogue with every host write held up, so that a conversion takes about a second and
// its image grows while the bar is on the screen.
fs::path stalled_programs(const fs::path &folder) {
  const fs::path programs = folder / "stalled";
  fs::create_directories(programs);
  fs::copy_file(built_program("koveltra_switched"), programs / "koveltra");
  for (const std::string name : {"COMMAND.COM", "sapfs.exe"})
    fs::copy_file(built_program(name), programs / name);
  return programs;
}

bool is_bar_row(const std::string &row, const std::string &total) {
  return std::regex_match(row, std::regex("[0-9]+/" + total + " archives( .*)?"));
}

struct screen_captures {
  int captures = 0;
  int with_bar = 0;
};

// The screen looked at every 20 ms until the summary shows (resized between 40, 80 and 200
// columns every tenth look when asked): how often it showed the bar. Every row must be the bar
// or a whole report line.
screen_captures capture_screens(pty_run &run, const std::string &total,
                                const std::regex &report_row, bool resizing) {
  const int widths[] = {80, 40, 200, 80};
  screen_captures seen;
  for (int n = 0; run.wait_status == -1 && n < 2000; ++n) {
    if (resizing && n % 10 == 9) pty_resize(run, 25, widths[(n / 10) % 4]);
    pty_pump(run, 20);
    const std::string screen = pty_screen_text(run);
    if (screen.find("summary  ") != std::string::npos) break;
    ++seen.captures;
    bool bar = false;
    size_t start = 0;
    for (size_t end; start <= screen.size(); start = end + 1) {
      end = screen.find('\n', start);
      if (end == std::string::npos) end = screen.size();
      const std::string row = screen.substr(start, end - start);
      if (row.empty()) continue;
      if (is_bar_row(row, total)) {
        EXPECT_FALSE(bar) << "two bars:\n" << screen;
        bar = true;
        continue;
      }
      EXPECT_TRUE(std::regex_match(row, report_row)) << "a broken row: '" << row << "'\n" << screen;
    }
    if (bar) ++seen.with_bar;
  }
  return seen;
}

// On a terminal the bar is on the screen while the collection run runs, moving as sectors are
// written, redrawn after each line; no row of the screen ever holds a piece of it beside a report
// line, through resizes between 40, 80 and 200 columns; it is gone at the end. -q shows none.
TEST_F(collection, progress_bar_stays_on_the_screen_and_apart_from_the_lines) {
  const fs::path programs = stalled_programs(folder);
  for (int n = 0; n < 4; ++n)
    put("d/d" + std::to_string(n) + ".sap", first);
  pty_options options;
  options.folder = folder.string();
  options.environment = {"KOVELTRA_FAULTS=stall=write:1:1"};
  std::unique_ptr<pty_run> run =
      start_pty_program((programs / "koveltra").string(), {"-j", "1", "d"}, options);
  ASSERT_TRUE(pty_wait_for_text(*run, "/4 archives", 10000));
  const auto [captures, with_bar] = capture_screens(
      *run, "4", std::regex("(ok       d/d[0-3]\\.sap -> d/d[0-3]\\.fd|summary  .*)"), true);
  EXPECT_EQ(0, pty_wait_exit(*run, 20000));
  EXPECT_GE(captures, 20);
  EXPECT_GE(with_bar * 10, captures * 9) << with_bar << " of " << captures;
  std::cout << "the bar in " << with_bar << " of " << captures << " looks\n";
  // The sector count moved inside a conversion, not only at its end.
  EXPECT_TRUE(std::regex_search(run->output, std::regex("0/4 archives  [1-9][0-9,]* sectors")));
  const std::string screen = pty_screen_text(*run);
  EXPECT_EQ(std::string::npos, screen.find("sectors/s")) << screen;
  EXPECT_NE(std::string::npos, screen.find("summary  4 archives: 4 converted"));

  std::unique_ptr<pty_run> quiet =
      start_pty_program((programs / "koveltra").string(), {"-q", "-j", "3", "d"}, options);
  EXPECT_EQ(0, pty_wait_exit(*quiet, 20000));
  EXPECT_EQ(std::string::npos, quiet->output.find("sectors/s"));
  EXPECT_NE(std::string::npos, quiet->output.find("summary  4 archives: 4 converted"));
}

// A thousand archives at the default jobs: lines come many a second, and the bar is still on
// the screen between them.
TEST_F(collection, progress_bar_stays_on_the_screen_in_a_big_batch) {
  put("d/d0.sap", first);
  for (int n = 1; n < 1000; ++n)
    fs::create_hard_link(folder / "d/d0.sap", folder / ("d/d" + std::to_string(n) + ".sap"));
  pty_options options;
  options.folder = folder.string();
  std::unique_ptr<pty_run> run = start_pty_program("koveltra", {"d"}, options);
  ASSERT_TRUE(pty_wait_for_text(*run, "/1,000 archives", 10000));
  const auto [captures, with_bar] = capture_screens(
      *run, "1,000", std::regex("(ok       d/d[0-9]+\\.sap -> d/d[0-9]+\\.fd|summary  .*)"), false);
  EXPECT_EQ(0, pty_wait_exit(*run, 60000));
  EXPECT_GE(with_bar * 10, captures * 9) << with_bar << " of " << captures;
  std::cout << "the bar in " << with_bar << " of " << captures << " looks\n";
}

// Standard output through a pipe to the same terminal: its reader writes in its own time, so
// no bar is drawn and every line arrives whole.
TEST_F(collection, no_bar_when_the_report_goes_through_a_pipe) {
  const fs::path programs = stalled_programs(folder);
  for (int n = 0; n < 3; ++n)
    put("d/d" + std::to_string(n) + ".sap", first);
  pty_options options;
  options.folder = folder.string();
  options.environment = {"KOVELTRA_FAULTS=stall=write:1:1"};
  std::unique_ptr<pty_run> run = start_pty_program(
      "/bin/sh", {"-c", "'" + (programs / "koveltra").string() + "' -j 1 d | cat"}, options);
  EXPECT_EQ(0, pty_wait_exit(*run, 20000));
  EXPECT_EQ(std::string::npos, run->output.find("sectors/s"));
  EXPECT_EQ(std::string::npos, run->output.find("\x1b["));
  const std::vector<std::string> rows = lines_of(pty_screen_text(*run) + "\n");
  for (int n = 0; n < 3; ++n) {
    const std::string line =
        "ok       d/d" + std::to_string(n) + ".sap -> d/d" + std::to_string(n) + ".fd";
    EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), line)) << line;
  }
}

// Ctrl-C: the bar is cleared with what the terminal echoed on it, and the archives not started
// are told in one line.
TEST_F(collection, a_stop_clears_the_bar_and_tells_the_rest_in_one_line) {
  const fs::path programs = stalled_programs(folder);
  for (int n = 0; n < 8; ++n)
    put("d/d" + std::to_string(n) + ".sap", first);
  pty_options options;
  options.folder = folder.string();
  options.environment = {"KOVELTRA_FAULTS=stall=write:1:1"};
  std::unique_ptr<pty_run> run =
      start_pty_program((programs / "koveltra").string(), {"-j", "1", "d"}, options);
  ASSERT_TRUE(pty_wait_for_text(*run, "1/8 archives", 20000));
  pty_send(*run, "\x03");
  EXPECT_EQ(2, pty_wait_exit(*run, 20000));
  const std::string screen = pty_screen_text(*run);
  EXPECT_EQ(std::string::npos, screen.find("archives  ")) << screen;
  EXPECT_EQ(std::string::npos, screen.find("^C")) << screen;
  EXPECT_TRUE(std::regex_search(screen, std::regex("\nskipped  [1-6] archives not started: "
                                                   "stopped by SIGINT\nsummary  8 archives: ")))
      << screen;
}

} // namespace

namespace {

// A side whose records on each track are stored interleaved: sectors 1, 9, 2, 10, ..., each
// with its own ids and right CRC.
std::string interleaved_archive() {
  std::vector<sap_sector> sectors = make_disk_sectors(1, first_pattern);
  std::vector<sap_sector> stored;
  for (size_t track = 0; track < 80; ++track)
    for (size_t n = 0; n < 16; ++n)
      stored.push_back(sectors[track * 16 + (n % 2 == 0 ? n / 2 : 8 + n / 2)]);
  const std::vector<uint8_t> bytes = make_sap_archive(1, stored);
  return {bytes.begin(), bytes.end()};
}

} // namespace

// Bytes after the last side, fewer than a record: ignored with the tool's warning, in both
// forms, and the image is the side's. A record's worth more is a cut archive.
TEST_F(collection, padding_after_a_whole_side_is_ignored_and_told) {
  put("pad/lf.sap", first + "\n");
  put("pad/sub.sap", first + std::string(128, '\x1A'));
  put("pad/stray.sap", first + std::string(100, 'x'));
  put("pad/record.sap", first + std::string(262, 'x'));
  const process_outcome outcome = run_koveltra(folder, {"-q", "pad"});
  EXPECT_EQ(1, outcome.exit_code);
  // The record made of padding is dumped as the tool finds it, and told for its CRC; the places
  // of a cut archive's records are not known.
  EXPECT_EQ("ok       pad/lf.sap -> pad/lf.fd: 1 byte after the last side ignored\n"
            "failed   pad/record.sap: the archive is cut (1,281 of 2,560 sector records); bad CRC "
            "in 1 sector (track 120 sector 120); no image written\n"
            "ok       pad/stray.sap -> pad/stray.fd: 100 bytes after the last side ignored\n"
            "ok       pad/sub.sap -> pad/sub.fd: 128 bytes after the last side ignored\n",
            outcome.output.substr(0, outcome.output.find("summary")));
  for (const std::string name : {"lf", "stray", "sub"})
    EXPECT_TRUE(first_image == read_host_file(folder / ("pad/" + name + ".fd"))) << name;
  EXPECT_FALSE(fs::exists(folder / "pad/record.fd"));

  // The dialogue: the tool's warning on its screen, then the good end.
  put("run/GAME.sap", first + std::string(128, '\x1A'));
  process_request request;
  request.program = built_program("koveltra");
  request.folder = (folder / "run").string();
  request.input = "GAME\r\n";
  const process_outcome dialogue = run_process(request);
  EXPECT_EQ(0, dialogue.exit_code);
  EXPECT_NE(std::string::npos,
            dialogue.errors.find(tool_line(sapfs_message::padding_ignored, {"128"})))
      << dialogue.errors;
  EXPECT_TRUE(dialogue.output.ends_with(good_end_text));
  EXPECT_TRUE(first_image == read_host_file(folder / "run/game.fd"));
}

// Records stored out of their places: the image keeps the archive's order, the report names
// the places, and the dialogue shows the tool's warnings.
TEST_F(collection, records_out_of_place_are_named_in_the_report) {
  const std::string archive = interleaved_archive();
  put("odd/inter.sap", archive);
  const std::string image = dialogue_image(folder / "scratch", archive);
  const process_outcome outcome = run_koveltra(folder, {"-q", "odd/inter.sap"});
  EXPECT_EQ(0, outcome.exit_code);
  EXPECT_EQ("ok       odd/inter.sap -> odd/inter.fd: 1,120 sector ids differ from their places "
            "(track 0 sector 2 holds sector 9, track 0 sector 3 holds sector 2, track 0 sector 4 "
            "holds sector 10, track 0 sector 5 holds sector 3, ...)\n",
            lines_of(outcome.output).front() + "\n");
  EXPECT_TRUE(image == read_host_file(folder / "odd/inter.fd"));
  EXPECT_FALSE(image == first_image);

  put("run/GAME.sap", archive);
  process_request request;
  request.program = built_program("koveltra");
  request.folder = (folder / "run").string();
  request.input = "GAME\r\n";
  const process_outcome dialogue = run_process(request);
  EXPECT_EQ(0, dialogue.exit_code);
  EXPECT_TRUE(
      dialogue.errors.starts_with(tool_line(sapfs_message::out_of_place, {"0", "2", "0", "9"})))
      << dialogue.errors.substr(0, 200);
  EXPECT_TRUE(dialogue.output.ends_with(good_end_text));
}

// The JSON report gives the tool's padding and ids out of place in its fields, each id with its
// face: a padded interleaved archive alone, and as the second face of a joined pair.
TEST_F(collection, json_gives_the_padding_and_the_ids_out_of_place) {
  const std::string padded = interleaved_archive() + std::string(5, '\x1A');
  put("js/a_0.sap", first);
  put("js/a_1.sap", padded);
  put("js/inter.sap", padded);
  const process_outcome outcome = run_koveltra(folder, {"-q", "--json", "--join-faces", "js"});
  EXPECT_EQ(0, outcome.exit_code) << outcome.errors;
  const std::vector<std::string> lines = lines_of(outcome.output);
  ASSERT_EQ(3u, lines.size()) << outcome.output;
  const auto count_of = [](const std::string &line, const std::string &part) {
    size_t count = 0;
    for (size_t at = line.find(part); at != std::string::npos; at = line.find(part, at + 1))
      ++count;
    return count;
  };
  struct row {
    const std::string &line;
    const char *face;
  };
  for (const row &r : {row{lines[0], "1"}, row{lines[1], "0"}}) {
    EXPECT_NE(std::string::npos, r.line.find("\"status\":\"ok\"")) << r.line.substr(0, 300);
    EXPECT_NE(std::string::npos, r.line.find("\"padding_bytes\":5,"));
    EXPECT_NE(std::string::npos,
              r.line.find(std::string("\"ids_out_of_place\":[{\"face\":") + r.face +
                          ",\"track\":0,\"sector\":2,\"held_track\":0,\"held_sector\":9},"));
    EXPECT_EQ(1120u, count_of(r.line, "\"held_sector\":"));
    EXPECT_NE(std::string::npos, r.line.find("\"reason\":\"5 bytes after the last side ignored; "
                                             "1,120 sector ids differ from their places"));
  }
  EXPECT_EQ(0u, count_of(lines[0], "{\"face\":0,"));
  EXPECT_NE(std::string::npos, lines[2].find("\"type\":\"summary\""));
}

// A tree of folders: without -r the top is converted and the summary tells what waits below;
// with -r every archive is, the images beside each or mirroring the tree under -o, in name
// order, a link back up the tree not followed round, a folder named twice listed once.
TEST_F(collection, recursive_folders_mirror_the_tree) {
  put("tree/b.sap", first);
  put("tree/Game 1/Disk 1 of 2 (Side A).sap", first);
  put("tree/Game 2/Disk 1 of 2 (Side A).sap", second);
  put("tree/Game 2/extra/deep/z.SAP", second);
  put("tree/a.sap", second);
  fs::create_directories(folder / "tree/empty");
  fs::create_directories(folder / "only/sub");
  put("only/sub/c.sap", first);
  fs::create_directory_symlink("..", folder / "tree/Game 1/up");

  const process_outcome top = run_koveltra(folder, {"-q", "tree", "tree/empty"});
  EXPECT_EQ(0, top.exit_code);
  EXPECT_EQ("ok       tree/a.sap -> tree/a.fd\n"
            "ok       tree/b.sap -> tree/b.fd\n"
            "summary  2 archives: 2 converted (0 damaged), 0 failed, 0 skipped in T s; 3 "
            "archives wait in subfolders (-r converts them)\n",
            without_time(top.output));
  const process_outcome none = run_koveltra(folder, {"-q", "only"});
  EXPECT_EQ(0, none.exit_code);
  EXPECT_EQ("summary  0 archives: 0 converted (0 damaged), 0 failed, 0 skipped in T s; 1 "
            "archive waits in a subfolder (-r converts it)\n",
            without_time(none.output));

  const process_outcome mirrored =
      run_koveltra(folder, {"-q", "-r", "-o", "OUT", "tree", "tree", "tree/a.sap"});
  EXPECT_EQ(0, mirrored.exit_code) << mirrored.output;
  EXPECT_EQ("ok       tree/Game 1/Disk 1 of 2 (Side A).sap -> OUT/Game 1/Disk 1 of 2 (Side A).fd\n"
            "ok       tree/Game 2/Disk 1 of 2 (Side A).sap -> OUT/Game 2/Disk 1 of 2 (Side A).fd\n"
            "ok       tree/Game 2/extra/deep/z.SAP -> OUT/Game 2/extra/deep/z.fd\n"
            "ok       tree/a.sap -> OUT/a.fd\n"
            "ok       tree/b.sap -> OUT/b.fd\n"
            "summary  5 archives: 5 converted (0 damaged), 0 failed, 0 skipped in T s\n",
            without_time(mirrored.output));
  EXPECT_TRUE(first_image == read_host_file(folder / "OUT/Game 1/Disk 1 of 2 (Side A).fd"));
  EXPECT_TRUE(second_image == read_host_file(folder / "OUT/Game 2/Disk 1 of 2 (Side A).fd"));
  EXPECT_TRUE(second_image == read_host_file(folder / "OUT/Game 2/extra/deep/z.fd"));
  EXPECT_FALSE(fs::exists(folder / "OUT/empty")) << "no folder made without an image";

  const process_outcome beside = run_koveltra(folder, {"-q", "--recursive", "tree/Game 2"});
  EXPECT_EQ(0, beside.exit_code);
  EXPECT_TRUE(second_image == read_host_file(folder / "tree/Game 2/extra/deep/z.fd"));
  EXPECT_EQ(std::vector<std::string>{}, leftovers(folder));

  // Flattened by -o without -r, two same-named archives would make one image: both refused.
  const process_outcome flat =
      run_koveltra(folder, {"-q", "-o", "FLAT", "tree/Game 1/Disk 1 of 2 (Side A).sap",
                            "tree/Game 2/Disk 1 of 2 (Side A).sap"});
  EXPECT_EQ(1, flat.exit_code);
  EXPECT_FALSE(fs::exists(folder / "FLAT/Disk 1 of 2 (Side A).fd"));
}

// A broken link is named as one; a shell's *.sap over a name starting with "-" converts it
// when an archive comes first, and says to use "--" when it comes first itself.
TEST_F(collection, links_and_dash_names_are_told_plainly) {
  put("a.sap", first);
  put("-m.sap", second);
  fs::create_symlink("gone/x.sap", folder / "link.sap");
  const process_outcome linked = run_koveltra(folder, {"-q", "link.sap"});
  EXPECT_EQ(1, linked.exit_code);
  EXPECT_EQ("failed   link.sap: a broken symbolic link to gone/x.sap; no image written\n",
            lines_of(linked.output).front() + "\n");

  const process_outcome after = run_koveltra(folder, {"-q", "a.sap", "-m.sap"});
  EXPECT_EQ(0, after.exit_code) << after.output << after.errors;
  EXPECT_TRUE(second_image == read_host_file(folder / "-m.fd"));

  const process_outcome before = run_koveltra(folder, {"-m.sap", "a.sap"});
  EXPECT_EQ(2, before.exit_code);
  EXPECT_EQ("koveltra: unknown option -m (-m.sap is a file: put -- before the archives, as in "
            "koveltra -- -m.sap)\nTry 'koveltra --help'.\n",
            before.errors);
}
