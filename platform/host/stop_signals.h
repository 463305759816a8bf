#pragma once
// The signals that stop a collection: every one whose default ends a process and that can be
// caught (SIGINT, SIGTERM, SIGHUP, SIGPWR, the real-time ones...), taken as events: blocked in
// every thread and read from a descriptor, so that a stop is seen between two steps and never
// inside one. The fault signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT) stay
// unblocked, so that a fault of the program's own ends it with its report; one sent by kill is
// caught and comes through the same descriptor. One that was ignored when the program started
// (nohup, a script's background job) stays ignored, for the collection run and its children.
// SIGPIPE is ignored: a closed standard output loses the report, not the images.

#include <signal.h>

#include <string>

/// Block the stop signals for this thread and every thread it starts; the descriptor to poll,
/// or -1.
int take_stop_signals();
/// The stop signal waiting on the descriptor, 0 when none.
int read_stop_signal(int descriptor);
/// The signals taken by `take_stop_signals`: a child gets them back at their defaults.
sigset_t taken_stop_signals();
/// The signal's name: "SIGINT", "SIGTERM", "SIGHUP", "SIGRTMIN+3".
std::string stop_signal_name(int signal);
