/*
 * Resets the signal's disposition before unblocking it, so that a pending instance meets the
 * default action, not the handler.
 */
#include "platform/ground/default_action.h"

#include <signal.h>

void take_default_action(int signal_number) {
  signal(signal_number, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
}
