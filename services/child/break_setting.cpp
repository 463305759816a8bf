// The user's Ctrl-Break checking flag, saved at start and after each command.

#include "services/child/break_setting.h"

#include "platform/dos.h"

namespace {
bool user_break_checking = false;
}

void take_break_checking() {
  user_break_checking = dos_break_checking();
  dos_set_break_checking(false);
}

void restore_user_break_setting() { dos_set_break_checking(user_break_checking); }

void reset_break_setting() { user_break_checking = false; }
