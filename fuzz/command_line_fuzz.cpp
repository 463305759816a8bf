// Any bytes as an interpreter command line: taking it apart never crashes, and every part
// comes from the line. The program word and the targets are pieces of it, the tail is what
// is left of it in order, and together they take no byte twice.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/dos/dos_name_chars.h"
#include "platform/dos/dos_system.h"
#include "tools/command_com/command_line.h"

namespace {

// True when `part` can be taken from `text` byte by byte, in order.
bool is_subsequence(std::string_view part, std::string_view text) {
  size_t at = 0;
  for (char c : text)
    if (at < part.size() && part[at] == c) ++at;
  return at == part.size();
}

bool holds_any_of(std::string_view text, std::string_view bytes) {
  return text.find_first_of(bytes) != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const command_line line = parse_command_line(text);

  fuzz_check(text.find(line.program) != std::string_view::npos, "a program word not in the line");
  fuzz_check(text.find(line.input) != std::string_view::npos, "an input target not in the line");
  fuzz_check(text.find(line.output) != std::string_view::npos, "an output target not in the line");
  fuzz_check(is_subsequence(line.tail, text), "a tail not taken from the line");
  fuzz_check(line.program.size() + line.tail.size() + line.input.size() + line.output.size() <=
                 text.size(),
             "parts longer than the line");

  fuzz_check(!holds_any_of(line.program, std::string_view(" \t/<>", 5)),
             "a program word holding a blank, a switch or a redirection");
  fuzz_check(line.tail.empty() || is_dos_blank(line.tail[0]) || line.tail[0] == '/',
             "a tail that does not start where the program word ends");
  fuzz_check(!holds_any_of(line.tail, "<>"), "a redirection left in the tail");
  for (const std::string &target : {line.input, line.output})
    fuzz_check(!holds_any_of(target, std::string_view(" \t<>", 4)),
               "a target holding a blank or a redirection");
  if (!line.input.empty() || line.target_missing)
    fuzz_check(holds_any_of(text, "<>"), "a redirection found in a line without one");
  if (line.append) fuzz_check(text.find(">>") != std::string_view::npos, "an append without >>");

  std::string unblanked;
  for (char c : text)
    if (!is_dos_blank(c)) unblanked += c;
  std::string joined;
  for (const std::string &word : split_command_tail(text)) {
    fuzz_check(!word.empty() && !holds_any_of(word, " \t"), "a word that is empty or blank");
    joined += word;
  }
  fuzz_check(joined == unblanked, "the words are not the line without its blanks");
  return 0;
}
