#pragma once
// The signals that stop a collection (SIGINT, SIGTERM, SIGHUP), taken as events: blocked in
// every thread and read from a descriptor, so that a stop is seen between two steps and never
// inside one. SIGPIPE is ignored: a closed standard output loses the report, not the images.

/// Block the stop signals for this thread and every thread it starts; the descriptor to poll,
/// or -1.
int take_stop_signals();
/// The stop signal waiting on the descriptor, 0 when none.
int read_stop_signal(int descriptor);
/// The signal's name: "SIGINT", "SIGTERM", "SIGHUP".
const char *stop_signal_name(int signal);
