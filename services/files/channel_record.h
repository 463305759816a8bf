#pragma once
// A numbered channel: an open DOS handle with its 512-byte transfer buffer.

#include <array>
#include <cstdint>
#include <string>

#include "platform/dos.h"

inline constexpr int channel_buffer_bytes = 512;
inline constexpr int highest_channel = 255;

enum class channel_mode { reading, writing };

struct channel_record {
  channel_mode mode = channel_mode::reading;
  dos_handle handle = 0;
  bool character_device = false;
  bool data_remains = true;             // reading: cleared for good at the end of the file
  bool truncate_on_first_write = false; // writing: cut the file before its first write-out
  std::array<uint8_t, channel_buffer_bytes> buffer{};
  uint16_t buffer_size = channel_buffer_bytes; // 1 for a character device
  uint16_t fill = 0;                           // bytes held
  uint16_t position = 0;                       // reading: next byte to take
  std::string full_name;
};
