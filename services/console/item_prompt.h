#pragma once
// A prompt for one item: the prompt, one edited line, one text item taken from it.

#include <string>
#include <string_view>

/// Show the prompt, read a line, and give the one item it holds; after "Redo from start", asks
/// again until it holds one. The item is claimed in the string store.
std::string read_one_item(std::string_view prompt);
