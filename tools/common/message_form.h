#pragma once
// The tools' messages are forms from their own tables, with "{}" where a field goes.

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
/// The fields of `line` read as a message of `form`, in order, or nothing when the line is not of
/// that form. Each field is taken as short as the text after it allows, the last one up to what
/// ends the form: filled_message(form, fields) gives back the line.
std::optional<std::vector<std::string_view>> matched_fields(std::string_view form,
                                                            std::string_view line);

/// A line found in a message table: which message it is, with its fields.
template <typename Message> struct matched_message {
  Message message;
  std::vector<std::string_view> fields;
};

/// The first row of `table` whose form `line` is written in.
template <typename Message, size_t count>
std::optional<matched_message<Message>>
matched_row(const std::array<message_row<Message>, count> &table, std::string_view line) {
  for (const message_row<Message> &row : table) {
    if (auto fields = matched_fields(row.form, line))
      return matched_message<Message>{row.message, std::move(*fields)};
  }
  return std::nullopt;
}
