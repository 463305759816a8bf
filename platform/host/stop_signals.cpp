// The stop signals of the collection form, read through a signalfd.

#include "platform/host/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string>

namespace {

sigset_t taken;

bool ignored_at_start(int signal) {
  struct sigaction now = {};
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

// The fault signals cannot be blocked (a fault of the program's own must still end it with its
// report), so one sent by kill is caught instead and its number written to a pipe that is
// polled beside the signalfd, through one epoll descriptor.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};

int signal_descriptor = -1;
volatile sig_atomic_t fault_pipe_write = -1;
int fault_pipe_read = -1;
struct sigaction fault_defaults[NSIG];

void on_fault_signal(int signal, siginfo_t *info, void *) {
  const int saved = errno;
  // From the kernel (si_code > 0) or raised by the program itself (abort): a fault, ended by the
  // action that was there before.
  const bool sent = info->si_code <= 0 && info->si_pid != getpid();
  if (!sent || fault_pipe_write < 0) {
    sigaction(signal, &fault_defaults[signal], nullptr);
    if (info->si_code <= 0) raise(signal);
    errno = saved;
    return;
  }
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t put = write(fault_pipe_write, &number, 1);
  errno = saved;
}

void catch_sent_faults() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  fault_pipe_read = ends[0];
  fault_pipe_write = ends[1];
  for (int signal : fault_signals) {
    struct sigaction now = {};
    // A sanitizer's handler, or one ignored at start, stays as it is.
    if (sigaction(signal, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) != 0 ||
        now.sa_handler != SIG_DFL)
      continue;
    struct sigaction action = {};
    action.sa_sigaction = on_fault_signal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, &fault_defaults[signal]);
  }
}

} // namespace

int take_stop_signals() {
  signal(SIGPIPE, SIG_IGN);
  taken = stop_set();
  if (pthread_sigmask(SIG_BLOCK, &taken, nullptr) != 0) return -1;
  signal_descriptor = signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
  // Without the descriptor a blocked stop would never be seen: better the default end.
  if (signal_descriptor < 0) {
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    sigemptyset(&taken);
    return -1;
  }
  const int events = epoll_create1(EPOLL_CLOEXEC);
  if (events < 0) return signal_descriptor;
  epoll_event watched{};
  watched.events = EPOLLIN;
  if (epoll_ctl(events, EPOLL_CTL_ADD, signal_descriptor, &watched) != 0) {
    close(events);
    return signal_descriptor;
  }
  catch_sent_faults();
  if (fault_pipe_read >= 0) epoll_ctl(events, EPOLL_CTL_ADD, fault_pipe_read, &watched);
  return events;
}

int read_stop_signal(int) {
  if (fault_pipe_read >= 0) {
    unsigned char number = 0;
    if (read(fault_pipe_read, &number, 1) == 1) return number;
  }
  signalfd_siginfo info{};
  if (read(signal_descriptor, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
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
