// Taking one text item from a typed line.
//
//   line   := skip ( '"' quoted ['"'] | plain ) skip
//   skip   := { 20h | 09h | 0Ah }
//   quoted := any bytes but '"', kept as they are
//   plain  := any bytes but ',', trailing 20h removed
//
// Anything left after the last skip (a comma, text after a closing quote) refuses the line.

#include "services/console/one_item.h"

namespace {

bool is_skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

size_t skip_blanks(std::string_view line, size_t at) {
  while (at < line.size() && is_skipped(line[at]))
    ++at;
  return at;
}

} // namespace

item_result take_one_item(std::string_view line) {
  item_result result;
  size_t at = skip_blanks(line, 0);
  if (at < line.size() && line[at] == '"') {
    size_t close = line.find('"', at + 1);
    size_t end = close == std::string_view::npos ? line.size() : close;
    result.item = line.substr(at + 1, end - at - 1);
    at = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    size_t comma = line.find(',', at);
    size_t end = comma == std::string_view::npos ? line.size() : comma;
    std::string_view item = line.substr(at, end - at);
    while (!item.empty() && item.back() == ' ')
      item.remove_suffix(1);
    result.item = item;
    at = end;
  }
  result.accepted = skip_blanks(line, at) == line.size();
  if (!result.accepted) result.item.clear();
  return result;
}
