#pragma once
// The tools' messages are forms from their own tables, with "{}" where a field goes.

#include <initializer_list>
#include <string>
#include <string_view>

/// `form` with each "{}" replaced by the next of `fields`, in order; a "{}" left without a
/// field is dropped. The fields are not read for markers: a name holding "{}" stays as it is.
std::string filled_message(std::string_view form, std::initializer_list<std::string_view> fields);
