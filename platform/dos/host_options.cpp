// --help and --version, answered before the program's DOS world starts.

#include "platform/dos/host_options.h"

#include <unistd.h>

#include "platform/ground/whole_write.h"

namespace {

[[noreturn]] void answer_with(std::string_view text) {
  // _exit skips exit handlers and stdio flushing; the text went straight to the descriptor, so
  // none of it waits in a stdio buffer.
  _exit(write_whole(STDOUT_FILENO, text) ? 0 : 1);
}

} // namespace

void answer_host_options(int argc, char **argv, const host_answers &answers) {
  if (argc < 2) return;
  const std::string_view option = argv[1];
  if (option == "--help" || (answers.short_forms && option == "-h")) answer_with(answers.help);
  // Without a version text, --version returns to the caller like an unknown option, rather than
  // exiting with nothing printed.
  if (answers.version.empty()) return;
  if (option == "--version" || (answers.short_forms && option == "-V"))
    answer_with(answers.version);
}
