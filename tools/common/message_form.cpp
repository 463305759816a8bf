/*
 * Fills a message form from left to right, consuming the form as it goes.
 */
#include "tools/common/message_form.h"

std::string filled_message(std::string_view form, std::initializer_list<std::string_view> fields) {
  constexpr std::string_view marker = "{}";
  std::string text;
  const std::string_view *field = fields.begin();
  for (;;) {
    const size_t at = form.find(marker);
    // Without a marker `at` is npos, and substr then takes the whole remaining form.
    text.append(form.substr(0, at));
    if (at == std::string_view::npos) return text;
    if (field != fields.end()) text.append(*field++);
    form.remove_prefix(at + marker.size());
  }
}
