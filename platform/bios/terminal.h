#pragma once
// Taking the machine over from the host and giving it back: the terminal chosen, put in raw
// mode, handed to child programs and given back as it was on every way out.

/// Set up the console for the run: size the screen from the terminal (80 x 25 when it cannot
/// be asked), find where the cursor stands, put the keyboard in raw mode, and catch the signals
/// that must give the terminal back.
void machine_take_over();
/// Give the terminal back in normal mode with the cursor shown in its normal shape at the
/// cursor position, for a child program or for the end.
void machine_hand_back();
/// Take the terminal again after a child program: raw mode, and the cursor where the shared
/// record says the child left it, or asked anew from the terminal when the record cannot tell.
void machine_take_back();

// --- Inside the platform layer ---------------------------------------------------------------

/// Catch every signal whose default would end the process, so that it is noted and answered
/// after the call in progress (platform/bios/ending_signal.h); a fault of the program's own
/// gives the terminal back at once and dies as it would have. Called at a program's start.
void catch_ending_signals();
/// Give the caught signals back to what they were, for a harness that runs the platform inside
/// a process of its own (a fuzzer, whose own handlers come after).
void release_ending_signals();
/// The terminal descriptor that the screen is mirrored to and keys are read from, -1 for none.
int terminal_descriptor();
/// Give the terminal back as it was found, for good: the last thing before any way out. Runs
/// once; later calls do nothing.
void terminal_give_back_for_good();
