#pragma once
// Closing every open channel.

/// Close every open channel, writing pending output first.
void close_all_channels();
