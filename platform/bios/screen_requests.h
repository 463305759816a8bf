#pragma once
// Inside the platform layer only: what signal handlers ask of display memory, a resize of the
// terminal's window (SIGWINCH, whose handler is set here) and a full redraw (after SIGCONT, the
// shell having had the terminal). Plain flags: set in a handler, taken at the screen's next
// change.

/// Note the window's resizes from now on (the handler is set once).
void watch_window_resizes();
/// Whether a resize waits to be followed.
bool resize_noted();
/// A resize to follow: noted by the handler, or by the screen for a size that changed while a
/// child program had the terminal.
void note_resize();
/// The resize is being followed.
void forget_resize();
/// Whether a full redraw waits.
bool redraw_noted();
/// Ask for a full redraw; safe in a signal handler.
void note_redraw();
/// The redraw is being made.
void forget_redraw();
