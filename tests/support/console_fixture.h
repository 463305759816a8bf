#pragma once
// Console tests: display memory read back as text, keys typed from text, and the standard
// handles on temporary host files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios.h"
#include "platform/dos/test_switch.h"

/// A screen row as text, trailing blanks removed.
inline std::string screen_row_text(int row) {
  std::string text;
  for (int column = 0; column < screen_columns(); ++column)
    text += static_cast<char>(screen_cell(row, column));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

/// The keys that typing `text` gives (character only, as Alt with a keypad code would).
inline std::vector<uint16_t> typed(std::string_view text) {
  std::vector<uint16_t> keys;
  for (char c : text)
    keys.push_back(static_cast<uint8_t>(c));
  return keys;
}

/// A temporary host file standing for a DOS standard handle; removed with the object.
struct handle_file {
  std::FILE *file = std::tmpfile();
  explicit handle_file(uint16_t handle, std::string_view contents = {}) {
    if (!contents.empty()) {
      std::fwrite(contents.data(), 1, contents.size(), file);
      std::fflush(file);
      std::rewind(file);
    }
    set_standard_descriptor(handle, fileno(file));
  }
  handle_file(const handle_file &) = delete;
  handle_file &operator=(const handle_file &) = delete;
  ~handle_file() { std::fclose(file); }
  /// Everything the file holds now.
  std::string contents() const {
    std::string bytes;
    char buffer[512];
    off_t at = 0;
    for (ssize_t got; (got = pread(fileno(file), buffer, sizeof buffer, at)) > 0; at += got)
      bytes.append(buffer, static_cast<size_t>(got));
    return bytes;
  }
};
