// The host idioms under the host rooms: whole writes, folder listings, held descriptors.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "platform/ground/folder_listing.h"
#include "platform/ground/held_descriptor.h"
#include "platform/ground/whole_write.h"

namespace {

void note_nothing(int) {}

bool is_open(int descriptor) { return fcntl(descriptor, F_GETFD) != -1; }

} // namespace

// Signals without SA_RESTART keep interrupting a write to a pipe that a slow reader drains: the
// kernel gives back short counts and EINTR, and every byte still arrives, once and in order.
TEST(ground, whole_write_survives_signals_and_short_writes) {
  struct sigaction action = {}, before = {};
  action.sa_handler = note_nothing;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(0, sigaction(SIGUSR1, &action, &before));
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  std::string sent(1 << 20, '\0');
  for (size_t at = 0; at < sent.size(); ++at)
    sent[at] = static_cast<char>(at * 7 + at / 251);

  std::string received;
  std::thread reader([&] {
    char chunk[1000];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) != 0;)
      if (got > 0) received.append(chunk, static_cast<size_t>(got));
  });
  const pthread_t writer = pthread_self();
  std::atomic<bool> writing = true;
  std::thread interrupter([&] {
    while (writing) {
      pthread_kill(writer, SIGUSR1);
      usleep(50);
    }
  });
  EXPECT_TRUE(write_whole(ends[1], sent));
  writing = false;
  interrupter.join();
  close(ends[1]);
  reader.join();
  close(ends[0]);
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
}

// A write that fails stops the whole write, and errno says why.
TEST(ground, whole_write_fails_with_the_hosts_reason) {
  struct sigaction ignore = {}, before = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(0, sigaction(SIGPIPE, &ignore, &before));
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  close(ends[0]);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  struct {
    const char *what;
    int descriptor;
    int error;
  } const cases[] = {
      {"pipe without a reader", ends[1], EPIPE},
      {"full device", full, ENOSPC},
      {"closed descriptor", 1000, EBADF},
  };
  for (const auto &one : cases) {
    if (one.descriptor < 0) continue; // no /dev/full here
    errno = 0;
    EXPECT_FALSE(write_whole(one.descriptor, "bytes")) << one.what;
    EXPECT_EQ(one.error, errno) << one.what;
  }
  EXPECT_TRUE(write_whole(1000, "")) << "nothing to write asks nothing of the descriptor";
  close(ends[1]);
  if (full >= 0) close(full);
  sigaction(SIGPIPE, &before, nullptr);
}

TEST(ground, folder_listing_gives_names_but_the_dots_and_stops_when_asked) {
  char made[] = "/tmp/koveltra-ground-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(made));
  const std::string folder = made;
  for (const char *name : {"a", "b.sap", ".hidden"})
    close(open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  ASSERT_EQ(0, mkdir((folder + "/sub").c_str(), 0700));

  std::multiset<std::string> names;
  ASSERT_TRUE(list_folder_names(AT_FDCWD, made, [&](std::string_view name) {
    names.emplace(name);
    return true;
  }));
  EXPECT_EQ((std::multiset<std::string>{".hidden", "a", "b.sap", "sub"}), names);

  // Relative to a folder's descriptor, which keeps its own offset and stays open.
  const held_descriptor at(open(made, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int calls = 0;
  ASSERT_TRUE(list_folder_names(at.descriptor, ".", [&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(2, calls);
  EXPECT_TRUE(list_folder_names(at.descriptor, "sub", [&](std::string_view name) {
    ADD_FAILURE() << "an empty folder gave " << name;
    return true;
  }));

  struct {
    std::string path;
    int error;
  } const refused[] = {{folder + "/missing", ENOENT}, {folder + "/a", ENOTDIR}};
  for (const auto &one : refused) {
    errno = 0;
    EXPECT_FALSE(list_folder_names(AT_FDCWD, one.path.c_str(), [](std::string_view) {
      return true;
    })) << one.path;
    EXPECT_EQ(one.error, errno) << one.path;
  }
  for (const char *name : {"a", "b.sap", ".hidden"})
    unlink((folder + "/" + name).c_str());
  rmdir((folder + "/sub").c_str());
  rmdir(made);
}

TEST(ground, held_descriptor_closes_with_its_holder_unless_released) {
  int closed = -1, kept = -1;
  {
    const held_descriptor held(open("/dev/null", O_RDONLY | O_CLOEXEC));
    closed = held.descriptor;
    ASSERT_TRUE(held.open());
    held_descriptor released(open("/dev/null", O_RDONLY | O_CLOEXEC));
    kept = released.release();
    EXPECT_FALSE(released.open());
  }
  EXPECT_FALSE(is_open(closed));
  EXPECT_TRUE(is_open(kept));
  close(kept);
  const held_descriptor none(-1); // holds nothing, closes nothing
  EXPECT_FALSE(none.open());
}
