// --help and --version, answered before the program's DOS world starts.

#include "platform/dos/host_options.h"

#include <unistd.h>

#include "platform/host_call.h"

namespace {

// Compares the first argument alone with the options; a match writes the whole text and ends the
// process through _exit, so no atexit handler or static destructor runs, while anything else
// returns to the caller.
bool write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t put =
        retry_on_interrupt([&] { return write(STDOUT_FILENO, text.data(), text.size()); });
    if (put <= 0) return false;
    // write may take only part of the text; the rest goes out next turn.
    text.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

[[noreturn]] void answer_with(std::string_view text) { _exit(write_all(text) ? 0 : 1); }

} // namespace

void answer_host_options(int argc, char **argv, const host_answers &answers) {
  if (argc < 2) return;
  const std::string_view option = argv[1];
  if (option == "--help" || (answers.short_forms && option == "-h")) answer_with(answers.help);
  if (answers.version.empty()) return;
  if (option == "--version" || (answers.short_forms && option == "-V"))
    answer_with(answers.version);
}
