#pragma once
// DOS's extended Ctrl-Break checking: off while the program runs, the user's setting while a
// command runs and after the end.

/// Note the user's setting (function 33h) and switch checking off for the run.
void take_break_checking();
/// Give the user's setting back.
void restore_user_break_setting();
/// Forget the noted setting, as at a program's start (for a test).
void reset_break_setting();
