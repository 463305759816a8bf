#pragma once
// Bytes written whole to a host descriptor: the loop every host room needs for its terminal,
// its standard streams and its channels.

#include <string_view>

/// Write all of `bytes` to `descriptor`, again after a signal and after a short write. False
/// when a write fails (errno says why: EPIPE, ENOSPC...) or takes nothing (errno ENOSPC): the
/// rest is then dropped, and what was written stays written. Safe in a signal handler.
bool write_whole(int descriptor, std::string_view bytes);
