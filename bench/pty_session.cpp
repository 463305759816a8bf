#include "bench/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

extern char **environ;

namespace {

std::vector<char *> argv_of(const std::vector<std::string> &words) {
  std::vector<char *> argv;
  for (const std::string &word : words)
    argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The environment less COMSPEC, as the other rows have it.
std::vector<char *> environment() {
  std::vector<char *> entries;
  for (char **entry = environ; *entry != nullptr; ++entry)
    if (std::string(*entry).rfind("COMSPEC=", 0) != 0) entries.push_back(*entry);
  entries.push_back(nullptr);
  return entries;
}

void send(int master, const std::string &bytes) {
  if (write(master, bytes.data(), bytes.size()) < 0) return;
}

// The requests a terminal answers, as xterm answers them with the cursor on the last row.
struct terminal_request {
  const char *request;
  const char *answer;
};
constexpr terminal_request requests[] = {
    {"\x1b[?6n", "\x1b[?25;1R"}, // the cursor, DEC's form
    {"\x1b[6n", "\x1b[25;1R"},   // the cursor
    {"\x1b[5n", "\x1b[0n"},      // the status
};

// Answers each request in `seen` from `from` on, in the order they came; where to look next.
size_t answer_requests(int master, const std::string &seen, size_t from) {
  for (;;) {
    size_t first = std::string::npos;
    const terminal_request *due = nullptr;
    for (const terminal_request &r : requests) {
      const size_t at = seen.find(r.request, from);
      if (at < first) {
        first = at;
        due = &r;
      }
    }
    if (due == nullptr) return from;
    send(master, due->answer);
    from = first + std::string(due->request).size();
  }
}

} // namespace

pty_session_result run_on_pty(const std::vector<std::string> &words,
                              const std::filesystem::path &folder) {
  pty_session_result result;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  std::vector<char *> argv = argv_of(words);
  std::vector<char *> env = environment();
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return result;
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), env.data());
    _exit(127);
  }
  bool named = false;
  bool keyed = false;
  std::string &seen = result.screen_bytes;
  size_t reports = 0;
  for (;;) {
    pollfd watch{master, POLLIN, 0};
    if (poll(&watch, 1, 5000) <= 0) break;
    char chunk[65536];
    const ssize_t got = read(master, chunk, sizeof chunk);
    if (got <= 0) break; // EIO once the program has ended
    seen.append(chunk, static_cast<size_t>(got));
    reports = answer_requests(master, seen, reports);
    if (!named && seen.find("extension :") != std::string::npos) {
      send(master, "GAME\r");
      named = true;
    }
    if (named && !keyed && seen.find("Appuyez sur une touche...") != std::string::npos) {
      send(master, "\r");
      keyed = true;
    }
  }
  while (waitpid(child, &result.status, 0) < 0) {
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(master);
  return result;
}

long count_terminal_writes(const std::vector<std::string> &argv,
                           const std::filesystem::path &folder,
                           const std::filesystem::path &trace) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) return -1;
  std::vector<std::string> traced = {"/usr/bin/strace", "-o", trace.string(), "-e",
                                     "trace=write,writev"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  run_on_pty(traced, folder);
  // The terminal is descriptor 0, 1 or 2 (or one opened again from its name, above 2, which
  // the converter does only for a terminal open for writing alone: not the case here).
  std::ifstream in(trace);
  long count = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("write(1,", 0) == 0 || line.rfind("write(2,", 0) == 0 ||
        line.rfind("write(0,", 0) == 0 || line.rfind("writev(1,", 0) == 0)
      ++count;
  return count;
}
