// Cancellation: the flag, the "cancelled" signal, the wake-up descriptor, the current-cancellable stack, and
// cancelling from other threads.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <thread>

#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// Runs the GCancellable calls against small recorders: handlers get a pointer to a counter or
// struct on the test's stack, and the test compares its fields after cancelling, resetting or
// disconnecting. Descriptor checks go through poll and fcntl, so they observe kernel state rather
// than the library's own flag. The threaded tests join their threads before the shared locals go
// out of scope, and the recorders that a second thread writes to use atomics for signalling.
void count_emission(GCancellable *, gpointer data) { static_cast<std::atomic<int> *>(data)->fetch_add(1); }

// With the default timeout of 0 this is an instant check; a timeout, a poll failure or an event
// other than POLLIN gives false.
bool readable(int fd, int timeout_ms = 0) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN);
}

// F_GETFD has no side effect on the descriptor, and a failure counts as closed when errno is
// EBADF.
bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

TEST(Cancellable, CancelEmitsOncePerCancellation) {
  Ref<GCancellable> c(g_cancellable_new());
  std::atomic<int> emissions{0};
  g_signal_connect(c.get(), "cancelled", G_CALLBACK(count_emission), &emissions);
  EXPECT_FALSE(g_cancellable_is_cancelled(c));
  g_cancellable_cancel(c);
  g_cancellable_cancel(c);
  EXPECT_EQ(emissions, 1);
  EXPECT_TRUE(g_cancellable_is_cancelled(c));
  // Reset re-arms the signal: the second cancel above found the flag set and emitted nothing,
  // while the next one brings the count to 2.
  g_cancellable_reset(c);
  EXPECT_FALSE(g_cancellable_is_cancelled(c));
  g_cancellable_cancel(c);
  EXPECT_EQ(emissions, 2);

  Error error;
  EXPECT_TRUE(g_cancellable_set_error_if_cancelled(c, error.out()));
  expect_io_error(error, G_IO_ERROR_CANCELLED, "Operation was cancelled");
}

TEST(Cancellable, NullIsNeverCancelled) {
  Error error;
  EXPECT_FALSE(g_cancellable_is_cancelled(nullptr));
  EXPECT_FALSE(g_cancellable_set_error_if_cancelled(nullptr, error.out()));
  EXPECT_EQ(error.error, nullptr);
  g_cancellable_cancel(nullptr);
  // The id 7 belongs to no handler; with a null cancellable it must not be looked up.
  g_cancellable_disconnect(nullptr, 7);
  GPollFD pollfd;
  EXPECT_FALSE(g_cancellable_make_pollfd(nullptr, &pollfd));
}

struct ConnectRecord {
  int calls = 0;
  int released = 0;
  bool called_before_release = false;
};

void connect_callback(GCancellable *, gpointer data) { static_cast<ConnectRecord *>(data)->calls++; }

void connect_release(gpointer data) {
  auto *record = static_cast<ConnectRecord *>(data);
  // Records the order: had the release run first, calls would still be 0 and this would be false.
  record->called_before_release = record->calls == 1;
  record->released++;
}

TEST(Cancellable, ConnectOnACancelledOneRunsTheCallbackAtOnce) {
  Ref<GCancellable> c(g_cancellable_new());
  g_cancellable_cancel(c);
  ConnectRecord record;
  // An id of 0 means that nothing stayed connected, so the data is released before the call
  // returns.
  EXPECT_EQ(g_cancellable_connect(c, G_CALLBACK(connect_callback), &record, connect_release), 0u);
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.released, 1);
  EXPECT_TRUE(record.called_before_release);
  g_cancellable_disconnect(c, 0);

  Ref<GCancellable> d(g_cancellable_new());
  ConnectRecord later;
  gulong id = g_cancellable_connect(d, G_CALLBACK(connect_callback), &later, connect_release);
  EXPECT_NE(id, 0u);
  g_cancellable_cancel(d);
  EXPECT_EQ(later.calls, 1);
  // On the connected path the release comes with the disconnect, after the callback has already
  // run.
  g_cancellable_disconnect(d, id);
  EXPECT_EQ(later.released, 1);
}

TEST(Cancellable, WakeUpDescriptorFollowsTheFlag) {
  Ref<GCancellable> c(g_cancellable_new());
  EXPECT_EQ(g_cancellable_get_fd(c), -1);
  GPollFD pollfd;
  ASSERT_TRUE(g_cancellable_make_pollfd(c, &pollfd));
  EXPECT_EQ(pollfd.events, G_IO_IN);
  EXPECT_EQ(pollfd.revents, 0);
  EXPECT_GE(pollfd.fd, 0);
  EXPECT_FALSE(readable(pollfd.fd));
  EXPECT_TRUE(fcntl(pollfd.fd, F_GETFD) & FD_CLOEXEC);
  g_cancellable_cancel(c);
  EXPECT_TRUE(readable(pollfd.fd));
  // The descriptor is handed out through make_pollfd alone; get_fd stays at -1 even while one is
  // open.
  EXPECT_EQ(g_cancellable_get_fd(c), -1);
  g_cancellable_reset(c);
  // Reset has to drain the descriptor as well as clear the flag, or a later poll would wake at
  // once.
  EXPECT_FALSE(readable(pollfd.fd));

  // A second user keeps the descriptor; the last release closes it.
  GPollFD second;
  ASSERT_TRUE(g_cancellable_make_pollfd(c, &second));
  EXPECT_EQ(second.fd, pollfd.fd);
  g_cancellable_release_fd(c);
  EXPECT_TRUE(fd_open(pollfd.fd));
  g_cancellable_release_fd(c);
  // Descriptor numbers are reused, so nothing may open a file between the release and this check.
  EXPECT_FALSE(fd_open(pollfd.fd));

  // A fresh descriptor for a cancellable that is already cancelled starts signalled.
  g_cancellable_cancel(c);
  ASSERT_TRUE(g_cancellable_make_pollfd(c, &pollfd));
  EXPECT_TRUE(readable(pollfd.fd));
  g_cancellable_release_fd(c);

  LogCapture log;
  // The count is already 0 here, so the extra release trips a precondition whose expression text
  // is matched in the log.
  g_cancellable_release_fd(c);
  EXPECT_TRUE(log.contains("cancellable->priv->fd_refcount > 0"));
}

TEST(Cancellable, CurrentStackNests) {
  Ref<GCancellable> a(g_cancellable_new());
  Ref<GCancellable> b(g_cancellable_new());
  EXPECT_EQ(g_cancellable_get_current(), nullptr);
  g_cancellable_push_current(a);
  g_cancellable_push_current(b);
  EXPECT_EQ(g_cancellable_get_current(), b.get());

  LogCapture log;
  // Popping out of order is refused with a logged message and leaves the stack as it was, with b
  // on top.
  g_cancellable_pop_current(a);
  EXPECT_TRUE(log.contains("l->data == cancellable"));
  EXPECT_EQ(g_cancellable_get_current(), b.get());
  g_cancellable_pop_current(b);
  EXPECT_EQ(g_cancellable_get_current(), a.get());
  g_cancellable_pop_current(a);
  EXPECT_EQ(g_cancellable_get_current(), nullptr);
  log.clear();
  g_cancellable_pop_current(a);
  EXPECT_TRUE(log.contains("l != NULL"));

  // Each thread has its own stack.
  g_cancellable_push_current(a);
  // Starts non-null so that a null result proves the other thread wrote it.
  GCancellable *seen = a.get();
  std::thread([&] { seen = g_cancellable_get_current(); }).join();
  EXPECT_EQ(seen, nullptr);
  g_cancellable_pop_current(a);
}

TEST(Cancellable, ASecondThreadWakesAPollingThread) {
  Ref<GCancellable> c(g_cancellable_new());
  GPollFD pollfd;
  ASSERT_TRUE(g_cancellable_make_pollfd(c, &pollfd));
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    GPollFD fds[1] = {pollfd};
    int n = g_poll(fds, 1, 10000);
    woke = n == 1 && (fds[0].revents & G_IO_IN);
  });
  // Gives the waiter time to block in poll. The result doesn't depend on it, since a descriptor
  // signalled earlier is still readable when poll starts.
  g_usleep(20000);
  std::thread([&] { g_cancellable_cancel(c); }).join();
  waiter.join();
  EXPECT_TRUE(woke);
  g_cancellable_release_fd(c);
}

TEST(Cancellable, RacingCancelsEmitOnce) {
  for (int round = 0; round < 20; round++) {
    Ref<GCancellable> c(g_cancellable_new());
    std::atomic<int> emissions{0};
    g_signal_connect(c.get(), "cancelled", G_CALLBACK(count_emission), &emissions);
    std::vector<std::thread> threads;
    // Eight threads compete to set the flag; the one that changes it emits, and the others must
    // return without emitting.
    for (int i = 0; i < 8; i++) threads.emplace_back([&] { g_cancellable_cancel(c); });
    for (auto &t : threads) t.join();
    EXPECT_EQ(emissions, 1);
  }
}

struct SlowHandler {
  std::atomic<bool> running{false};
  std::atomic<bool> finished{false};
  GThread *thread = nullptr;
};

void slow_handler(GCancellable *, gpointer data) {
  auto *h = static_cast<SlowHandler *>(data);
  h->thread = g_thread_self();
  h->running = true;
  // Keeps the emission open long enough for the main thread to call disconnect or reset in the
  // middle of it.
  g_usleep(100000);
  h->finished = true;
}

// Disconnect and reset wait for an emission that runs in another thread; the handler runs in the canceller.
TEST(Cancellable, DisconnectAndResetWaitForARunningEmission) {
  for (bool use_reset : {false, true}) {
    Ref<GCancellable> c(g_cancellable_new());
    SlowHandler handler;
    gulong id = g_cancellable_connect(c, G_CALLBACK(slow_handler), &handler, nullptr);
    GThread *canceller_thread = nullptr;
    std::thread canceller([&] {
      canceller_thread = g_thread_self();
      g_cancellable_cancel(c);
    });
    while (!handler.running) g_usleep(1000);
    if (use_reset) {
      g_cancellable_reset(c);
      EXPECT_FALSE(g_cancellable_is_cancelled(c));
    } else {
      g_cancellable_disconnect(c, id);
    }
    // Checked before the join, so the handler can have finished only because disconnect or reset
    // waited for it.
    EXPECT_TRUE(handler.finished);
    canceller.join();
    EXPECT_EQ(handler.thread, canceller_thread);
    // Reset leaves the handler connected, whereas the other branch has already removed this id.
    if (use_reset) g_cancellable_disconnect(c, id);
  }
}

}  // namespace
