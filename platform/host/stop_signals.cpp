// The stop signals of the command-line form, read through a signalfd.

#include "platform/host/stop_signals.h"

#include <signal.h>
#include <string.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

namespace {

sigset_t taken;

bool ignored_at_start(int signal) {
  struct sigaction now {};
  return sigaction(signal, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 &&
         now.sa_handler == SIG_IGN;
}

void take(sigset_t &set, int signal) {
  // A blocked signal is queued even when ignored, so an ignored one must stay out of the set.
  if (!ignored_at_start(signal)) sigaddset(&set, signal);
}

sigset_t stop_set() {
  sigset_t set;
  sigemptyset(&set);
  // The faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT) stay out: blocked, a fault of
  // the program's own would lose its report. SIGSYS is in: the kernel delivers a seccomp one
  // whatever the mask.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                     SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR, SIGSYS, SIGSTKFLT})
    take(set, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    take(set, signal);
  return set;
}

} // namespace

int take_stop_signals() {
  signal(SIGPIPE, SIG_IGN);
  taken = stop_set();
  if (pthread_sigmask(SIG_BLOCK, &taken, nullptr) != 0) return -1;
  const int descriptor = signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
  // Without the descriptor a blocked stop would never be seen: better the default end.
  if (descriptor < 0) {
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    sigemptyset(&taken);
  }
  return descriptor;
}

int read_stop_signal(int descriptor) {
  signalfd_siginfo info{};
  if (read(descriptor, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
  // A write of our own past the file size limit: the write itself fails short, and its job says
  // so; it is no stop.
  if (info.ssi_signo == SIGXFSZ && static_cast<pid_t>(info.ssi_pid) == getpid()) return 0;
  return static_cast<int>(info.ssi_signo);
}

sigset_t taken_stop_signals() { return taken; }

std::string stop_signal_name(int signal) {
  if (signal > SIGRTMIN && signal <= SIGRTMAX)
    return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
  if (signal == SIGRTMIN) return "SIGRTMIN";
  if (signal == SIGIO) return "SIGIO"; // the name kill -l and the manual pages use
  const char *abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : "a signal";
}
