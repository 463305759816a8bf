// The channel records, one slot per channel number; slot 0 is never used.

#include "services/files/channel_table.h"

#include <array>
#include <memory>
#include <new>

namespace {
// Owns the channel records in slots indexed by channel number; an empty slot is a free channel.
// Pointers handed out are borrowed and last until their slot is reset.
std::array<std::unique_ptr<channel_record>, highest_channel + 1> channels;

bool is_channel_number(int channel) { return channel >= 1 && channel <= highest_channel; }
} // namespace

channel_record *find_channel(int channel) {
  if (!is_channel_number(channel)) return nullptr;
  return channels[static_cast<size_t>(channel)].get();
}

channel_record *make_channel(int channel) {
  if (!is_channel_number(channel)) return nullptr;
  auto &slot = channels[static_cast<size_t>(channel)];
  // A record already in the slot would be freed without closing its DOS handle, so the channel
  // must be free.
  slot.reset(new (std::nothrow) channel_record{});
  return slot.get();
}

void release_channel(const channel_record &record) {
  for (auto &slot : channels) {
    if (slot.get() == &record) {
      slot.reset();
      return;
    }
  }
}

void drop_channel(channel_record &record) {
  // The handle is read first, because release_channel destroys the record.
  dos_close(record.handle);
  release_channel(record);
}

bool full_name_is_open(std::string_view full_name) {
  for (const auto &slot : channels) {
    if (slot && slot->full_name == full_name) return true;
  }
  return false;
}
