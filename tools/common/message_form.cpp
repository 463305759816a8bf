/*
 * Fills message forms with fields and takes finished lines apart again, both by walking the form
 * from one "{}" to the next. Matched fields are views into the line, not copies, so its characters
 * must outlive them.
 */
#include "tools/common/message_form.h"

namespace {
constexpr std::string_view marker = "{}";
} // namespace

std::string filled_message(std::string_view form, std::initializer_list<std::string_view> fields) {
  std::string text;
  const std::string_view *field = fields.begin();
  for (;;) {
    const size_t at = form.find(marker);
    text.append(form.substr(0, at));
    if (at == std::string_view::npos) return text;
    // Fields beyond the last "{}" are never used.
    if (field != fields.end()) text.append(*field++);
    form.remove_prefix(at + marker.size());
  }
}

std::optional<std::vector<std::string_view>> matched_fields(std::string_view form,
                                                            std::string_view line) {
  size_t at = form.find(marker);
  const std::string_view head = form.substr(0, at);
  if (!line.starts_with(head)) return std::nullopt;
  line.remove_prefix(head.size());
  std::vector<std::string_view> fields;
  while (at != std::string_view::npos) {
    form.remove_prefix(at + marker.size());
    at = form.find(marker);
    const std::string_view after = form.substr(0, at);
    // The text after the last field ends the line; any other is its first place on.
    size_t end = 0;
    if (at == std::string_view::npos) {
      if (!line.ends_with(after)) return std::nullopt;
      // Measured from the end, so the field may itself hold the closing text: with "file {} not
      // found.", "file A not found. not found." gives "A not found."
      end = line.size() - after.size();
    } else {
      end = line.find(after);
      if (end == std::string_view::npos) return std::nullopt;
    }
    fields.push_back(line.substr(0, end));
    line.remove_prefix(end + after.size());
  }
  // Matters for a form without "{}": the loop is skipped, and a longer line must still fail.
  if (!line.empty()) return std::nullopt;
  return fields;
}
