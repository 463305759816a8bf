// The small system services: version (30h), command tail, Ctrl-Break checking (33h).

#include "platform/dos/dos_system.h"

#include "platform/bios/ending_signal.h"
#include "platform/dos/dos_name_chars.h"
#include "platform/dos/planned_faults.h"

namespace {

// Outlives start_dos_world, which turns break checking off again but leaves the tail as
// set_command_tail last built it.
std::string command_tail;
bool break_checking = false;

} // namespace

dos_version_number dos_version() { return reported_dos_version(); }

// Starts at argv[1], so the program's own name stays out. Quoting is lost: the one argument "A B"
// comes back from split_command_tail as two words.
void set_command_tail(int argc, char **argv) {
  command_tail.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_tail += ' ';
    command_tail += argv[i];
  }
}

std::string dos_command_tail() { return command_tail; }

std::vector<std::string> split_command_tail(std::string_view tail) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < tail.size()) {
    while (at < tail.size() && is_dos_blank(tail[at]))
      ++at;
    const size_t start = at;
    while (at < tail.size() && !is_dos_blank(tail[at]))
      ++at;
    // Trailing blanks bring `start` to the end of the tail: "A " gives "A", then a second pass
    // with nothing to add.
    if (at > start) words.emplace_back(tail.substr(start, at - start));
  }
  return words;
}

bool dos_break_checking() { return break_checking; }

void dos_set_break_checking(bool on) { break_checking = on; }

void dos_set_ending_handler(void (*handler)(int signal_number)) { set_ending_handler(handler); }
