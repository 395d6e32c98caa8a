// Clean-up on fatal signals, in forked children: actions run last-first, then the child dies of the
// signal; a blocked signal waits for the unblocking.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support.h"
#include "toolbase.h"

namespace {

int pipe_out = -1;
void note(char c) {
  ssize_t n = write(pipe_out, &c, 1);
  (void)n;
}
void action_a() { note('A'); }
void action_b() { note('B'); }
void action_x() { note('x'); }

// Runs body in a child; returns what its actions wrote and how it ended.
std::string in_child(void (*body)(), int *status) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    pipe_out = fds[1];
    body();
    _exit(0);
  }
  close(fds[1]);
  std::string out = read_to_end(fds[0]);
  close(fds[0]);
  waitpid(pid, status, 0);
  return out;
}

}  // namespace

TEST(FatalSignal, ActionsRunLastFirstThenTheSignalEndsTheProcess) {
  int status;
  std::string out = in_child(
      [] {
        at_fatal_signal(action_a);
        at_fatal_signal(action_b);
        raise(SIGTERM);
      },
      &status);
  EXPECT_EQ(out, "BA");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(FatalSignal, ManyActionsAndHangUp) {
  int status;
  std::string out = in_child(
      [] {
        at_fatal_signal(action_a);
        for (int i = 0; i < 40; i++) at_fatal_signal(action_x);  // past the 32 static slots
        raise(SIGHUP);
      },
      &status);
  EXPECT_EQ(out, std::string(40, 'x') + "A");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

TEST(FatalSignal, BlockedUntilUnblocked) {
  int status;
  std::string out = in_child(
      [] {
        at_fatal_signal(action_a);
        block_fatal_signals();
        raise(SIGINT);
        raise(SIGINT);
        note('-');
        unblock_fatal_signals();
        note('!');  // never reached
      },
      &status);
  EXPECT_EQ(out, "-A");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}
