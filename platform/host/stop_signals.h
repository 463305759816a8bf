#pragma once
// The signals that stop a collection (SIGINT, SIGTERM, SIGHUP and the others whose default
// ends a process), taken as events: blocked in
// every thread and read from a descriptor, so that a stop is seen between two steps and never
// inside one. SIGPIPE is ignored: a closed standard output loses the report, not the images.

#include <string>

/// Block the stop signals for this thread and every thread it starts; the descriptor to poll,
/// or -1.
int take_stop_signals();
/// The stop signal waiting on the descriptor, 0 when none.
int read_stop_signal(int descriptor);
/// The signal's name: "SIGINT", "SIGTERM", "SIGHUP".
std::string stop_signal_name(int signal);
