#pragma once
// Reading a line from a channel by the line form of the dump, each line claimed in the string
// store while it is alive.

#include <cstddef>
#include <string>

#include "services/files/channels.h"

/// Two buffers used in turn, so that reading a line allocates only when a line is longer than
/// any before it. The current line stays claimed in the string store while the next is read.
struct line_reader {
  std::string buffers[2];
  size_t current_index = 0;
};

/// The next line of a channel open for reading, which stays as it is until the second read
/// after this one; the line before it is given back to the string store. Fails with "Input
/// past end of file" when nothing is left, with "Out of string space" when the store cannot
/// hold the line, and with "Illegal function call" for a line of 32,767 bytes or more.
const std::string &read_channel_line(line_reader &lines, channel_record &channel);
