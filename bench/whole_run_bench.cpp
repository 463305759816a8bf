// Whole runs of the built programs, timed side by side as medians of several runs: the
// converter on a whole disk (on a pseudo-terminal, with standard output on the null device and
// to a file), the Debian dsktrans on the same archive, the floor program, xxd -r -p beside the
// in-process decoding, the converter's peak memory, and its time for 1,280 / 12,800 / 128,000
// sectors.
//
//   whole_run_bench BIN_DIR BENCH_BIN_DIR WORK_DIR [RUNS]

#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/pty_session.h"

// Builds a work folder with separate inputs for the rows, times child processes, checks the files
// they left, and prints each median beside a reference and a limit. Data runs one way through
// main: command descriptions go to run_once or run_on_pty, the times collect in a map by row name,
// and median and ratio_note turn them into rows. The order matters: the converter's first terminal
// run records the screen bytes that the floor replays, and the image checks come before any figure
// is printed. A failed step ends the program through give_up, while a missed limit is only printed
// as "NOT met".
extern char **environ;

namespace fs = std::filesystem;

namespace {

// One program run. main fills it by position, so the field order is part of its use; a row that
// leaves out the last two gets the null device.
struct command {
  // The first word must be a path, since neither posix_spawn nor execve searches PATH.
  std::vector<std::string> argv;
  fs::path folder;
  std::string input = "/dev/null";  // host path of standard input
  std::string output = "/dev/null"; // host path of standard output (created or truncated)
};

struct run_result {
  double seconds = 0;
  long tree_peak_kib = 0; // the largest peak of the program and the children it waited for
  // The raw wait status, not the exit code; zero still means a normal exit with code 0.
  int status = 0;
};

// The environment of the runs: the host's, less COMSPEC, so that the converter finds the
// interpreter on its drive Z: as it would on a fresh machine.
std::vector<char *> run_environment() {
  // The entries point into the host's own environment and are not copies, so they hold only while
  // that environment is left unchanged.
  std::vector<char *> entries;
  // The eight characters compared include the equals sign, so a variable such as COMSPEC2 is kept.
  for (char **entry = environ; *entry != nullptr; ++entry)
    if (std::strncmp(*entry, "COMSPEC=", 8) != 0) entries.push_back(*entry);
  entries.push_back(nullptr);
  return entries;
}

// The pointers lead into the strings of `c`, which must outlive the result and stay unchanged
// until the program has started.
std::vector<char *> argv_of(const command &c) {
  std::vector<char *> argv;
  for (const std::string &word : c.argv)
    argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(nullptr);
  return argv;
}

[[noreturn]] void give_up(const std::string &why) {
  std::fprintf(stderr, "whole_run_bench: %s\n", why.c_str());
  std::exit(1);
}

// Spawns the program, waits for it and returns its time and peak memory. A program that cannot
// start or is killed by a signal ends the whole benchmark; a non-zero exit code is left in
// `status` for the caller.
run_result run_once(const command &c) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, c.input.c_str(), O_RDONLY, 0);
  // Truncating on each run means that the file holds the output of the last run alone.
  posix_spawn_file_actions_addopen(&actions, 1, c.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The actions run in the order added, so the opens above resolve against the benchmark's own
  // directory, and a relative program path would resolve against the new one.
  posix_spawn_file_actions_addchdir_np(&actions, c.folder.c_str());
  std::vector<char *> argv = argv_of(c);
  std::vector<char *> environment = run_environment();
  // The clock starts after the argument lists are built, so the time covers the spawn, the run and
  // the wait for its end.
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment.data()) != 0)
    give_up("cannot start " + c.argv[0]);
  run_result result;
  rusage usage{};
  // Asks again when a signal interrupts the wait; otherwise the status and usage would be read
  // before the child had ended.
  while (wait4(child, &result.status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.tree_peak_kib = usage.ru_maxrss;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(result.status)) give_up(c.argv[0] + " did not exit normally");
  return result;
}

// Finds "field:" in the text of a /proc status file and reads the number behind the colon. For
// "VmHWM:    1834 kB", strtol skips the blanks and stops at the unit, giving 1834. A missing field
// gives -1.
long kib_field(const std::string &status_text, const std::string &field) {
  const size_t at = status_text.find(field + ":");
  if (at == std::string::npos) return -1;
  return std::strtol(status_text.c_str() + at + field.size() + 1, nullptr, 10);
}

// The peak resident memory of the program alone, not of its children: read from /proc when it
// stops at its exit, which the tracer asks for (its children are not traced).
long own_peak_kib(const command &c) {
  // Both lists are built before the fork, so the child only has to make system calls before its
  // exec.
  std::vector<char *> argv = argv_of(c);
  std::vector<char *> environment = run_environment();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(c.input.c_str(), O_RDONLY);
    const int out = open(c.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    // The files are opened before the change of folder, as in run_once, so that the paths mean the
    // same in both.
    if (in < 0 || out < 0 || null < 0 || chdir(c.folder.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(null, 2);
    // From here the benchmark is the child's tracer, and the successful execve below stops the
    // child with SIGTRAP before the new program runs.
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execve(argv[0], argv.data(), environment.data());
    // _exit leaves the copied stdio buffers alone; exit would print table rows still waiting in
    // them a second time.
    _exit(127);
  }
  int status = 0;
  long peak = -1;
  waitpid(child, &status, 0); // stopped at its exec
  // The option can only be set while the child is stopped, so it goes between the stop at the exec
  // and the first continue.
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, child, nullptr, nullptr);
  // Each stop is handled and the child continued until waitpid reports its real end. If the exec
  // never happened, the child is already reaped, this wait fails and the result stays -1.
  while (waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
    long signal = WSTOPSIG(status);
    // An exit event carries SIGTRAP in the low byte and the event number above it, once the status
    // is shifted by eight. At this point the process still has its memory, so /proc can still give
    // its peak.
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream in("/proc/" + std::to_string(child) + "/status");
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      peak = kib_field(text, "VmHWM");
      // The trap belongs to the tracing, so it is not delivered to the program.
      signal = 0;
    }
    // Other signals, such as SIGCHLD from a finished child, are passed on, so that the program
    // behaves as it would untraced.
    ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void *>(signal));
  }
  return peak;
}

// Takes a copy, so sorting leaves the caller's values in run order. Eleven values give the one at
// index 5; 10, 20, 30, 40 give (20 + 30) / 2 = 25. At least one value is required.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A file that cannot be opened reads as an empty string, so a missing image fails the comparison
// with the expected one.
std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the next program opens it.
void write_file(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Replaces an existing file; a failed copy throws, and nothing here catches it.
void install(const fs::path &from, const fs::path &to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The figure that Google Benchmark reports for `field` of the median of `name`'s repetitions.
double benchmark_figure(const std::string &json, const std::string &name,
                        const std::string &field) {
  // The text is searched, not parsed, so the match depends on the spacing that the JSON reporter
  // uses. The suffix picks the median from the other aggregates.
  const size_t at = json.find("\"name\": \"" + name + "_median\"");
  if (at == std::string::npos) give_up("no median of " + name + " in the benchmark output");
  // Searching from the name onwards finds the field in the same entry, not in that of an earlier
  // benchmark.
  const size_t value = json.find("\"" + field + "\": ", at);
  if (value == std::string::npos) give_up("no " + field + " for " + name);
  // The 4 added to the field's length covers its two quotes, the colon and the space.
  return std::strtod(json.c_str() + value + field.size() + 4, nullptr);
}

void print_row(const char *what, double ms, const std::string &note) {
  std::printf("  %-52s %10.2f ms  %s\n", what, ms, note.c_str());
}

// Divides the value by the reference and judges it against the limit: times use `at_most`, rates
// the opposite. 12 ms against 10 ms with a limit of 1.25 gives 1.20, "met". The verdict uses the
// unrounded ratio, so 1.254 prints as 1.25 and is still "NOT met".
std::string ratio_note(double value, double reference, const char *of, double limit, bool at_most) {
  char text[160];
  const double ratio = value / reference;
  const bool met = at_most ? ratio <= limit : ratio >= limit;
  std::snprintf(text, sizeof text, "%5.2f x %s (%s %.2f: %s)", ratio, of,
                at_most ? "at most" : "at least", limit, met ? "met" : "NOT met");
  return text;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4) give_up("usage: whole_run_bench BIN_DIR BENCH_BIN_DIR WORK_DIR [RUNS]");
  // Absolute paths are needed because the programs run in folders of their own.
  const fs::path bin = fs::absolute(argv[1]);
  const fs::path bench_bin = fs::absolute(argv[2]);
  const fs::path work = fs::absolute(argv[3]);
  // Text that is not a number reads as 0 and is raised to 1.
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 11;
  // Each count is ten times the one before, which the growth table's wording relies on. The names
  // scale-12800 and scale-128000 are also written out further down and must change with these.
  const std::vector<long> scale_sectors = {1280, 12800, 128000};

  // Everything already in WORK_DIR is deleted, so it must be a folder kept for this program.
  fs::remove_all(work);
  fs::create_directories(work);
  command make{{(bench_bin / "make_bench_inputs").string(), work.string()}, work};
  for (long n : scale_sectors)
    make.argv.push_back(std::to_string(n));
  if (run_once(make).status != 0) give_up("cannot make the inputs");
  // The name ends at the carriage return; the x behind it answers the key prompt.
  write_file(work / "input.txt", "GAME\rx");
  const std::string input = (work / "input.txt").string();

  // disk/: the converter and the floor on the archive with the real tool; scale-N/: the
  // converter fed an N-sector dump by the stand-in tool.
  for (const char *folder : {"disk", "floor", "dsk", "pty", "floor-pty", "dsk-pty"}) {
    fs::create_directories(work / folder);
    install(work / "GAME.sap", work / folder / "GAME.sap");
    // The prefix matches "dsk" and "dsk-pty" but not "disk": dsktrans reads the archive itself and
    // needs no dump tool.
    if (std::string(folder).rfind("dsk", 0) != 0)
      install(bin / "sapfs.exe", work / folder / "sapfs.exe");
  }
  for (long n : scale_sectors) {
    const fs::path folder = work / ("scale-" + std::to_string(n));
    fs::create_directories(folder);
    install(work / "GAME.sap", folder / "GAME.sap");
    install(bench_bin / "dump_feeder", folder / "sapfs.exe");
    fs::rename(work / ("dump-" + std::to_string(n) + ".txt"), folder / "dump.txt");
  }
  const fs::path hex_text = work / "scale-12800" / "dump.txt";

  const std::string converter = (bin / "koveltra").string();
  // The map is walked in key order, so convert-file runs just before convert-null in each round.
  // Both write disk/game.fd, and the check below sees the image of the last one.
  std::map<std::string, command> commands;
  commands["convert-null"] = {{converter}, work / "disk", input, "/dev/null"};
  commands["convert-file"] = {{converter}, work / "disk", input, (work / "convert.out").string()};
  commands["dsktrans"] = {
      {"/usr/bin/dsktrans", "-itype", "sap", "-otype", "raw", "GAME.sap", "dsktrans.fd"},
      work / "dsk"};
  commands["floor-file"] = {{(bench_bin / "floor").string(), bin.string()},
                            work / "floor",
                            input,
                            (work / "floor.out").string()};
  commands["floor-null"] = {
      {(bench_bin / "floor").string(), bin.string()}, work / "floor", input, "/dev/null"};
  commands["xxd"] = {{"/usr/bin/xxd", "-r", "-p", hex_text.string()}, work};
  for (long n : scale_sectors) {
    commands["scale-" + std::to_string(n)] = {
        {converter}, work / ("scale-" + std::to_string(n)), input, "/dev/null"};
  }

  // On a terminal: the converter, dsktrans, and the floor sending the converter's own screen
  // bytes in 4 KiB writes.
  const std::string screen_file = (work / "screen.bin").string();
  std::map<std::string, std::vector<std::string>> pty_commands;
  pty_commands["pty-convert"] = {converter};
  pty_commands["pty-dsktrans"] = {"/usr/bin/dsktrans", "-itype",     "sap", "-otype", "raw",
                                  "GAME.sap",          "dsktrans.fd"};
  pty_commands["pty-floor"] = {(bench_bin / "floor").string(), bin.string(), screen_file};
  std::map<std::string, fs::path> pty_folders = {{"pty-convert", work / "pty"},
                                                 {"pty-dsktrans", work / "dsk-pty"},
                                                 {"pty-floor", work / "floor-pty"}};
  // This untimed run supplies the bytes for screen.bin, which the floor searches for the prompt,
  // the echoed name and the first progress line; it must come before any pty-floor run.
  const pty_session_result screen_run = run_on_pty(pty_commands["pty-convert"], work / "pty");
  if (screen_run.status != 0) give_up("the converter on a terminal did not end well");
  write_file(screen_file, screen_run.screen_bytes);

  // One warm-up run of each, then the runs in turn, so that a slow moment of the machine falls
  // on every row alike. The largest dump takes long: it gets fewer runs.
  std::map<std::string, std::vector<double>> times;
  for (auto &[name, c] : commands)
    run_once(c);
  for (auto &[name, words] : pty_commands)
    run_on_pty(words, pty_folders[name]);
  for (int run = 0; run < runs; ++run) {
    for (auto &[name, c] : commands) {
      // With 11 runs the limit is max(3, 11 / 3) = 3, so rounds 0 to 2 include this row; with 30
      // it is 10.
      if (name == "scale-128000" && run >= std::max(3, runs / 3)) continue;
      times[name].push_back(run_once(c).seconds * 1000);
    }
    for (auto &[name, words] : pty_commands) {
      const pty_session_result result = run_on_pty(words, pty_folders[name]);
      if (result.status != 0) give_up(name + " did not end well");
      times[name].push_back(result.seconds * 1000);
    }
  }

  // The results must be right before their times mean anything.
  const std::string image = read_file(work / "game.fd.expected");
  if (read_file(work / "disk" / "game.fd") != image) give_up("the converter's image is wrong");
  if (read_file(work / "dsk" / "dsktrans.fd") != image)
    give_up("dsktrans's image differs from ours");
  if (read_file(work / "floor" / "game.fd") != image) give_up("the floor's image is wrong");
  if (read_file(work / "pty" / "game.fd") != image)
    give_up("the converter's image on a pty is wrong");
  if (read_file(work / "floor-pty" / "game.fd") != image)
    give_up("the floor's image on a pty is wrong");
  if (read_file(work / "dsk-pty" / "dsktrans.fd") != image)
    give_up("dsktrans's image on a pty differs from ours");
  const std::string dialogue = read_file(work / "convert.out");
  if (dialogue.find("Fin de traitement OK\r\n") == std::string::npos)
    give_up("the converter did not end well");
  // Both outputs must match byte for byte, or the floor would be timed on different work from the
  // converter's.
  if (read_file(work / "floor.out") != dialogue)
    give_up("the floor's output differs from the converter's");
  // Each sector gives 256 bytes, so the three sizes are 327,680, 3,276,800 and 32,768,000.
  for (long n : scale_sectors) {
    if (fs::file_size(work / ("scale-" + std::to_string(n)) / "game.fd") !=
        static_cast<uintmax_t>(n) * 256)
      give_up("the " + std::to_string(n) + "-sector image is wrong");
  }

  // The in-process reading and decoding, by Google Benchmark.
  const std::string json_path = (work / "decode.json").string();
  // The aggregates option leaves the medians that benchmark_figure looks for, and standard output
  // goes to the file read back below.
  command decode{{(bench_bin / "dump_decode_bench").string(),
                  "--benchmark_filter=convert_whole_dump|read_and_decode_dump",
                  "--benchmark_repetitions=" + std::to_string(runs),
                  "--benchmark_report_aggregates_only=true", "--benchmark_format=json"},
                 work,
                 "/dev/null",
                 json_path};
  if (run_once(decode).status != 0) give_up("dump_decode_bench failed");
  const std::string json = read_file(json_path);
  const double decode_rate = benchmark_figure(json, "read_and_decode_dump", "bytes_per_second");
  const double convert_rate = benchmark_figure(json, "convert_whole_dump", "bytes_per_second");

  const double null_ms = median(times["convert-null"]);
  const double file_ms = median(times["convert-file"]);
  const double dsk_ms = median(times["dsktrans"]);
  const double floor_file_ms = median(times["floor-file"]);
  const double floor_null_ms = median(times["floor-null"]);
  const double xxd_ms = median(times["xxd"]);
  // The rate counts bytes of dump text, not of image, as the in-process benchmarks do, so the two
  // can be divided. The time of xxd also includes starting its process.
  const double xxd_rate = static_cast<double>(fs::file_size(hex_text)) / (xxd_ms / 1000);

  const double pty_ms = median(times["pty-convert"]);
  const double pty_dsk_ms = median(times["pty-dsktrans"]);
  const double pty_floor_ms = median(times["pty-floor"]);
  // The count needs a run of its own under strace, made after the timed runs so that tracing slows
  // none of them.
  const long terminal_writes =
      count_terminal_writes(pty_commands["pty-convert"], work / "pty", work / "writes.trace");

  std::printf("Whole disk, 1,280 sectors, on a pseudo-terminal of 25 x 80 (%d runs, medians)\n",
              runs);
  print_row("converter", pty_ms, ratio_note(pty_ms, pty_dsk_ms, "dsktrans", 1.0, true));
  print_row("converter (against the floor)", pty_ms,
            ratio_note(pty_ms, pty_floor_ms, "floor with the screen bytes", 1.3, true));
  print_row("dsktrans -itype sap -otype raw", pty_dsk_ms, "");
  print_row("floor with the converter's screen bytes in 4 KiB writes", pty_floor_ms, "");
  char counted[160];
  // Without strace the count is -1, which is reported as "NOT met".
  std::snprintf(counted, sizeof counted, "%ld writes, %zu bytes (at most 1,500 writes: %s)",
                terminal_writes, screen_run.screen_bytes.size(),
                terminal_writes >= 0 && terminal_writes <= 1500 ? "met" : "NOT met");
  std::printf("  %-52s %s\n", "converter's writes to the terminal", counted);

  std::printf("\nWhole disk, 1,280 sectors, standard output not a terminal (%d runs, medians)\n",
              runs);
  print_row("converter, standard output on the null device (NUL)", null_ms,
            ratio_note(null_ms, dsk_ms, "dsktrans", 1.0, true));
  print_row("converter, standard output to a file", file_ms,
            ratio_note(file_ms, floor_file_ms, "floor", 1.15, true));
  print_row("dsktrans -itype sap -otype raw", dsk_ms, "");
  print_row("floor, standard output to a file", floor_file_ms, "");
  // The time printed is the floor's, but the ratio beside it is the converter's time over the
  // floor's.
  print_row("floor, standard output on /dev/null", floor_null_ms,
            ratio_note(null_ms, floor_null_ms, "floor (converter on /dev/null)", 1.25, true));

  std::printf("\nReading and decoding the dump (MB/s, 1 MB = 10^6 bytes)\n");
  std::printf("  %-52s %10.1f MB/s  %s\n", "in process: read, decode, write the image",
              decode_rate / 1e6, ratio_note(decode_rate, xxd_rate, "xxd", 3, false).c_str());
  std::printf("  %-52s %10.1f MB/s\n", "in process: the same with the progress lines",
              convert_rate / 1e6);
  std::printf("  %-52s %10.1f MB/s\n", "xxd -r -p on the 12,800-sector dump", xxd_rate / 1e6);

  std::printf("\nPeak resident memory of the converter alone (VmHWM at its exit)\n");
  const long disk_peak = own_peak_kib(commands["convert-null"]);
  const long big_peak = own_peak_kib(commands["scale-128000"]);
  // This is the largest single process in the run, not the sum of the converter, interpreter and
  // tool.
  const long tree_peak = run_once(commands["convert-null"]).tree_peak_kib;
  char note[160];
  std::snprintf(note, sizeof note, "(under 4096 KiB: %s)", disk_peak < 4096 ? "met" : "NOT met");
  std::printf("  %-52s %10ld KiB  %s\n", "1,280 sectors", disk_peak, note);
  // Growth is relative to the small run: 2,000 KiB rising to 2,100 KiB gives +100 KiB and +5.0 %.
  const double growth =
      100.0 * static_cast<double>(big_peak - disk_peak) / static_cast<double>(disk_peak);
  // The verdict needs both a peak under 4096 KiB and a difference of at most 256 KiB in either
  // direction.
  std::snprintf(note, sizeof note, "(%+ld KiB, %+.1f %%, within 256 KiB: %s)", big_peak - disk_peak,
                growth,
                big_peak < 4096 && std::abs(big_peak - disk_peak) <= 256 ? "met" : "NOT met");
  std::printf("  %-52s %10ld KiB  %s\n", "128,000 sectors", big_peak, note);
  std::printf("  %-52s %10ld KiB\n", "1,280 sectors, with interpreter and tool (ru_maxrss)",
              tree_peak);

  std::printf("\nGrowth: converter fed a dump by a stand-in tool, output on /dev/null\n");
  // Zero marks that there is no earlier row, so the first one prints no ratio.
  double previous = 0;
  for (long n : scale_sectors) {
    const double ms = median(times["scale-" + std::to_string(n)]);
    // Milliseconds times 1000 over the sectors: 256 ms for 1,280 sectors is 200 us each.
    std::snprintf(note, sizeof note, "%7.2f us per sector", 1000 * ms / static_cast<double>(n));
    // The text is copied out here because the same buffer is reused for the ratio.
    std::string text = note;
    if (previous > 0) {
      // A ratio near 10 means time in proportion to the sectors; a clearly larger one means that
      // the cost per sector grows with the dump.
      std::snprintf(note, sizeof note, ", %5.2f x the previous (10 x the sectors)", ms / previous);
      text += note;
    }
    char what[64];
    std::snprintf(what, sizeof what, "%ld sectors", n);
    print_row(what, ms, text);
    previous = ms;
  }
  return 0;
}
