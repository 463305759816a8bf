#pragma once
// One text item taken from a typed line.

#include <string>
#include <string_view>

struct item_result {
  bool accepted = false; // false: more than one item, "Redo from start"
  std::string item;
};
/// Take one text item from a typed line (quotes, commas, trailing blanks).
item_result take_one_item(std::string_view line);
