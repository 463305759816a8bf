#pragma once
// A signal's default action taken from its own handler, once the handler has done its part.

/// Restore the default action of `signal_number`, unblock it and raise it: the process ends by
/// that signal, or, for a stop signal, stops and goes on from here once continued. Safe in a
/// signal handler.
void take_default_action(int signal_number);
