#pragma once
// Opening a file on a numbered channel.

#include <string_view>

#include "services/files/channel_record.h"

/// Open a file on a free channel (1 to 255) for reading or for writing.
void open_channel(std::string_view name, int channel, channel_mode mode);
/// Open a file for reading as `open_channel` does, but give false where that would fail
/// because DOS has no file of that name (error 2); every other failure is raised as there.
bool open_channel_if_present(std::string_view name, int channel);
