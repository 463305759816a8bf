#pragma once
// The tools' messages are forms from their own tables, with "{}" where a field goes.

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

/// A row of a tool's message table, which is indexed by the message.
template <typename Message> struct message_row {
  Message message;
  std::string_view form;
};

/// Whether each row stands at the index of its message, as the look-up takes it.
template <typename Message, size_t count>
constexpr bool rows_in_message_order(const std::array<message_row<Message>, count> &table) {
  for (size_t i = 0; i < count; ++i) {
    if (static_cast<size_t>(table[i].message) != i) return false;
  }
  return true;
}

/// `form` with each "{}" replaced by the next of `fields`, in order; a "{}" left without a
/// field is dropped. The fields are not read for markers: a name holding "{}" stays as it is.
std::string filled_message(std::string_view form, std::initializer_list<std::string_view> fields);
