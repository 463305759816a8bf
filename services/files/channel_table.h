#pragma once
// The table of channel records, one slot per channel number 1 to 255.

#include <string_view>

#include "services/files/channel_record.h"

/// The record of an open channel, or nullptr when the channel is free.
channel_record *find_channel(int channel);
/// A new, empty record for a free channel, or nullptr when there is no memory for it.
channel_record *make_channel(int channel);
/// Free the record of an open channel; its handle must already be closed.
void release_channel(const channel_record &record);
/// Close a channel's handle and free its record, as a failing step does before it fails.
void drop_channel(channel_record &record);
/// True when an open channel holds this full name.
bool full_name_is_open(std::string_view full_name);
