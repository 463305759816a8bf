#pragma once
// DOS's extended Ctrl-Break checking: off while the program runs, the user's setting while a
// command runs and after the end.

/// Note the user's setting (function 33h).
void save_user_break_setting();
/// Switch checking off for the run.
void switch_break_checking_off();
/// Give the user's setting back.
void restore_user_break_setting();
