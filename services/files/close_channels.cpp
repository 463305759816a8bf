// Closing every open channel: pending output first, then the file position to the end, then
// the handle.

#include "services/files/close_channels.h"

#include "services/base/program_stop.h"
#include "services/files/channel_io.h"
#include "services/files/channel_table.h"
#include "services/files/dos_failures.h"

namespace {
// A channel whose seek or close DOS failed with a critical error is closed and released before
// the error is raised, so that the end sequence, which closes all channels again, ends.
[[noreturn]] void fail_closing(channel_record &record, const dos_result &result) {
  drop_channel(record);
  fail_on_critical_error(result);
}

// A write-out that fails while the channel is being closed closes it first: the failure is
// part of the closing, and the end sequence must not meet the same channel again.
void write_out_for_closing(int channel, channel_record &record) {
  try {
    write_out_buffer(record);
  } catch (const program_stop &) {
    if (find_channel(channel) == &record) drop_channel(record);
    throw;
  }
}

void close_channel(int channel, channel_record &record) {
  if (record.mode == channel_mode::writing) {
    write_out_for_closing(channel, record);
    const dos_result moved = dos_seek(record.handle, seek_from_end, 0);
    if (moved.critical) fail_closing(record, moved);
  }
  const dos_result closed = dos_close(record.handle);
  if (closed.critical) fail_closing(record, closed);
  release_channel(record);
}
} // namespace

void close_all_channels() {
  for (int channel = 1; channel <= highest_channel; ++channel) {
    if (channel_record *record = find_channel(channel)) close_channel(channel, *record);
  }
}
