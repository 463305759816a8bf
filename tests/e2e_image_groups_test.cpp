// The images of a collection run made durable in groups: a traced collection run shows every
// image's data flushed before the rename that gives it its name, and its folder flushed after; a
// collection run stopped by SIGINT at any moment leaves only whole images at final names, one for
// each "ok" line, and no working folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_run.h"
#include "tests/support/run_texts.h"
#include "tests/support/sap_archive_maker.h"

namespace fs = std::filesystem;

namespace {

uint8_t even_pattern(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track * 31 + sector * 7 + static_cast<int>(index));
}
uint8_t odd_pattern(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track ^ (sector * 13) ^ static_cast<int>(index * 3));
}

std::string whole_archive(uint8_t (*fill)(int, int, size_t)) {
  const std::vector<uint8_t> bytes = make_sap_archive(1, make_disk_sectors(1, fill));
  return {bytes.begin(), bytes.end()};
}

// The image of a whole side: each sector's 256 bytes, track by track.
std::string side_image(uint8_t (*fill)(int, int, size_t)) {
  std::string image;
  for (int track = 0; track < 80; ++track)
    for (int sector = 1; sector <= 16; ++sector)
      for (size_t i = 0; i < 256; ++i)
        image += static_cast<char>(fill(track, sector, i));
  return image;
}

std::string archive_name(int n) { return "disk " + std::to_string(n) + ".sap"; }
std::string image_name(int n) { return "disk " + std::to_string(n) + ".fd"; }

bool has_program(const std::string &name) {
  for (const char *folder : {"/usr/bin", "/bin", "/usr/local/bin"})
    if (access((std::string(folder) + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

class image_groups : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fresh_test_folder("image-groups");
    images[0] = side_image(even_pattern);
    images[1] = side_image(odd_pattern);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // `count` archives in disks/, two contents in turn, each archive a hard link to its source.
  void make_batch(int count) {
    fs::create_directories(folder / "disks");
    write_host_file(folder / "even.sap", whole_archive(even_pattern));
    write_host_file(folder / "odd.sap", whole_archive(odd_pattern));
    for (int n = 0; n < count; ++n)
      fs::create_hard_link(folder / (n % 2 == 0 ? "even.sap" : "odd.sap"),
                           folder / "disks" / archive_name(n));
  }

  // The working folders and their files left anywhere under the test's folder.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".koveltra-") || name == "disk.fd" || name == "DISK.FD")
        found.push_back(entry.path().string());
    }
    return found;
  }

  fs::path folder;
  std::string images[2];
};

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// From a trace of `strace -f -y`: the images flushed (the call ended with 0), and, in the order
// they began, the renames that give images their names and the flushes of folders. An image is
// renamed out of its working folder beside the output (disk.fd), or, made in a memory folder,
// from its copy beside its name (.koveltra-PID-N.fd). A call that another thread's line cut in
// two ends on its "resumed" line.
struct traced_calls {
  std::set<std::string> flushed_before_rename;    // the files flushed, checked at each rename
  std::vector<std::string> unflushed_renames;     // renames that came before their image's flush
  std::vector<std::string> renamed_into;          // the folder each rename put an image into
  std::vector<std::string> folders_flushed_after; // folders flushed, after the last rename
  size_t renames = 0;
};

traced_calls read_trace(const std::string &trace) {
  traced_calls calls;
  std::map<std::string, std::string> pending_flush; // thread -> file
  const std::regex data_flush(
      R"(^(\d+) +fdatasync\(\d+<(.*/(disk|\.koveltra-[0-9-]+)\.fd)>\)?(.*)$)");
  const std::regex resumed(R"(^(\d+) +<\.\.\. fdatasync resumed>\) *= 0)");
  const std::regex rename(
      R"re(^(\d+) +renameat2?\(\d+<([^>]*)>, "(disk\.fd|\.koveltra-[0-9-]+\.fd)", \d+<([^>]*)>)re");
  const std::regex folder_flush(R"(^(\d+) +fsync\(\d+<([^>]*)>\))");
  std::set<std::string> flushed;
  for (const std::string &line : lines_of(trace)) {
    std::smatch match;
    if (std::regex_search(line, match, data_flush)) {
      const std::string rest = match[4];
      if (rest.find("<unfinished") != std::string::npos)
        pending_flush[match[1]] = match[2];
      else if (rest.find("= 0") != std::string::npos)
        flushed.insert(match[2]);
    } else if (std::regex_search(line, match, resumed)) {
      flushed.insert(pending_flush[match[1]]);
    } else if (std::regex_search(line, match, rename)) {
      ++calls.renames;
      if (flushed.count(match[2].str() + "/" + match[3].str()) == 0)
        calls.unflushed_renames.push_back(line);
      calls.renamed_into.push_back(match[4]);
      calls.folders_flushed_after.clear();
    } else if (std::regex_search(line, match, folder_flush)) {
      calls.folders_flushed_after.push_back(match[2]);
    }
  }
  calls.flushed_before_rename = flushed;
  return calls;
}

TEST_F(image_groups, a_traced_batch_flushes_each_image_before_its_rename) {
  if (!has_program("strace")) GTEST_SKIP() << "strace is not installed (apt-get install strace)";
  constexpr int count = 24;
  make_batch(count);
  const fs::path trace = folder / "trace";
  process_request request;
  request.program = "/usr/bin/env";
  request.arguments = {"strace", "-f",           "-y",
                       "-qq",    "-e",           "trace=fdatasync,fsync,renameat,renameat2",
                       "-o",     trace.string(), built_program("koveltra"),
                       "-q",     "-j",           "4",
                       "disks"};
  request.folder = folder.string();
  request.timeout_seconds = 240;
  // The leak checker of a sanitizer build stops the program's threads by tracing them, which a
  // program that strace already traces cannot have done.
  const char *sanitizer_options = std::getenv("ASAN_OPTIONS");
  request.environment = {
      std::string("ASAN_OPTIONS=") +
      (sanitizer_options != nullptr ? std::string(sanitizer_options) + ":" : "") +
      "detect_leaks=0"};
  const process_outcome outcome = run_process(request);
  ASSERT_EQ(0, outcome.exit_code) << outcome.output << outcome.errors;
  const std::string text = read_host_file(trace);
  if (text.find("fdatasync") == std::string::npos && text.find("renameat") == std::string::npos)
    GTEST_SKIP() << "strace traces nothing here (no ptrace?): " << outcome.errors;

  const traced_calls calls = read_trace(text);
  EXPECT_EQ(static_cast<size_t>(count), calls.renames) << text;
  EXPECT_EQ(std::vector<std::string>{}, calls.unflushed_renames) << text;
  const std::string disks = fs::canonical(folder / "disks").string();
  for (const std::string &into : calls.renamed_into)
    EXPECT_EQ(disks, into);
  // The renames of the last group are made durable too: its folder flushed after them.
  EXPECT_NE(std::vector<std::string>{}, calls.folders_flushed_after) << text;
  for (const std::string &flushed : calls.folders_flushed_after)
    EXPECT_EQ(disks, flushed);
  for (int n = 0; n < count; ++n)
    EXPECT_TRUE(images[n % 2] == read_host_file(folder / "disks" / image_name(n))) << n;
  EXPECT_EQ(std::vector<std::string>{}, leftovers());
}

TEST_F(image_groups, sigint_at_any_moment_leaves_whole_images_one_for_each_ok_line) {
  constexpr int count = 1000;
  constexpr int tries = 50;
  make_batch(count);
  const fs::path disks = folder / "disks";

  // The whole collection run once, for its length: the stops fall within it.
  const auto started = std::chrono::steady_clock::now();
  process_request whole;
  whole.program = built_program("koveltra");
  whole.arguments = {"-q", "disks"};
  whole.folder = folder.string();
  whole.timeout_seconds = 600;
  ASSERT_EQ(0, run_process(whole).exit_code);
  const double whole_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::mt19937 random(20270102);
  // Within the collection run, and within 1.5 s on a slow machine, so that the tries stay short.
  std::uniform_real_distribution<double> moment(0.0, std::min(0.8 * whole_seconds, 1.5));
  const std::regex not_started_line(
      R"(skipped  ([0-9,]+) archives? not started: stopped by SIGINT)");
  int stopped = 0;
  size_t images_seen = 0;
  for (int attempt = 0; attempt < tries; ++attempt) {
    for (int n = 0; n < count; ++n)
      fs::remove(disks / image_name(n));
    char delay[32];
    std::snprintf(delay, sizeof delay, "%.3f", 0.002 + moment(random));
    SCOPED_TRACE(std::string("SIGINT after ") + delay + " s");
    process_request request;
    request.program = "/usr/bin/timeout";
    request.arguments = {"--preserve-status",       "-s",   "INT", delay,
                         built_program("koveltra"), "disks"};
    request.folder = folder.string();
    request.timeout_seconds = 600;
    const process_outcome outcome = run_process(request);
    const std::vector<std::string> lines = lines_of(outcome.output);
    if (outcome.exit_code == 0) continue; // the collection run ended before the signal came
    if (outcome.exit_code == 128 + SIGINT) {
      // The signal came before the program had taken it (a sanitized build starts slowly): it
      // ended by the signal's default action with nothing made.
      EXPECT_EQ("", outcome.output);
      for (int n = 0; n < count; ++n)
        EXPECT_FALSE(fs::exists(disks / image_name(n))) << image_name(n);
      EXPECT_EQ(std::vector<std::string>{}, leftovers());
      continue;
    }
    ++stopped;
    EXPECT_EQ(2, outcome.exit_code) << outcome.errors;
    // A line for each archive begun, one for those never started, the summary.
    ASSERT_GE(lines.size(), 2u) << outcome.output << outcome.errors;
    EXPECT_NE(std::string::npos, lines.back().find("; stopped by SIGINT")) << lines.back();
    size_t archive_lines = lines.size() - 1;
    long long not_started = 0;
    if (std::smatch match; std::regex_match(lines[lines.size() - 2], match, not_started_line)) {
      std::string digits = match[1];
      std::erase(digits, ',');
      not_started = std::stoll(digits);
      --archive_lines;
    }
    EXPECT_EQ(static_cast<long long>(count), static_cast<long long>(archive_lines) + not_started)
        << outcome.output;

    std::set<std::string> ok_images;
    for (size_t i = 0; i < archive_lines; ++i)
      if (lines[i].starts_with("ok ")) {
        const size_t arrow = lines[i].find(" -> ");
        ASSERT_NE(std::string::npos, arrow) << lines[i];
        ok_images.insert(fs::path(lines[i].substr(arrow + 4)).filename().string());
      }
    std::set<std::string> placed;
    for (int n = 0; n < count; ++n) {
      const fs::path image = disks / image_name(n);
      if (!fs::exists(image)) continue;
      placed.insert(image_name(n));
      EXPECT_TRUE(images[n % 2] == read_host_file(image)) << image << " is not whole";
    }
    images_seen += placed.size();
    EXPECT_EQ(ok_images, placed);
    EXPECT_EQ(std::vector<std::string>{}, leftovers());
    if (HasFailure()) break;
  }
  EXPECT_GT(stopped, tries / 2);
  EXPECT_GT(images_seen, 0u);
}

} // namespace
