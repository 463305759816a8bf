// The wait for input that a noted signal or a handler's flag ends at once.

#include "platform/bios/ending_signal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

volatile sig_atomic_t flag_set_by_handler = 0;

void set_flag(int) { flag_set_by_handler = 1; }

bool flag_is_set() { return flag_set_by_handler != 0; }

} // namespace

// A flag that a handler set after the caller last looked ends the wait at once, and one that
// a signal sets during the wait ends it too: no resize is left to sleep on until a key comes.
TEST(ending_signal, a_handler_flag_ends_the_wait_before_and_during_it) {
  int pipe_ends[2];
  ASSERT_EQ(0, pipe(pipe_ends));
  pollfd watch{pipe_ends[0], POLLIN, 0};

  flag_set_by_handler = 1;
  errno = 0;
  EXPECT_EQ(-1, poll_until_ending(&watch, 1, 10'000, flag_is_set));
  EXPECT_EQ(EINTR, errno);

  flag_set_by_handler = 0;
  struct sigaction action = {};
  action.sa_handler = set_flag;
  sigemptyset(&action.sa_mask);
  struct sigaction before = {};
  ASSERT_EQ(0, sigaction(SIGWINCH, &action, &before));
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    usleep(50'000);
    kill(parent, SIGWINCH);
    _exit(0);
  }
  errno = 0;
  EXPECT_EQ(-1, poll_until_ending(&watch, 1, 10'000, flag_is_set));
  EXPECT_EQ(EINTR, errno);
  EXPECT_TRUE(flag_is_set());
  waitpid(child, nullptr, 0);

  flag_set_by_handler = 0;
  EXPECT_EQ(0, poll_until_ending(&watch, 1, 0, flag_is_set));
  sigaction(SIGWINCH, &before, nullptr);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}
