// The stop signals of the command-line form, read through a signalfd.

#include "platform/host/stop_signals.h"

#include <signal.h>
#include <string.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

namespace {

sigset_t stop_set() {
  sigset_t set;
  sigemptyset(&set);
  // Every signal whose default ends a process and that can be caught, so that no way out but
  // SIGKILL leaves a working folder behind.
  for (int signal :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU})
    sigaddset(&set, signal);
  return set;
}

} // namespace

int take_stop_signals() {
  signal(SIGPIPE, SIG_IGN);
  const sigset_t set = stop_set();
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return -1;
  return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

int read_stop_signal(int descriptor) {
  signalfd_siginfo info{};
  if (read(descriptor, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
  return static_cast<int>(info.ssi_signo);
}

std::string stop_signal_name(int signal) {
  const char *abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : "a signal";
}
