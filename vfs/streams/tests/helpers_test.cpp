// Internal helpers: the growth rule of stream buffers with 32-bit sizes, and the handle source that socket
// waits are built on.
#include <unistd.h>
#include <thread>

#include "gasynchelper.h"
#include "gstream_internal.h"
#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// Doubling stops at the largest 32-bit size instead of wrapping to 0; a buffer there cannot grow.
TEST(BufferGrowth, DoublesUpToTheLargest32BitSize) {
  // 0x7FFFFFFF is the largest size that doubles within 32 bits, to 0xFFFFFFFE. From 0x80000000 on
  // the result is held at 0xFFFFFFFF, and 0 is the answer for a buffer already there.
  const struct {
    guint32 size, grown;
  } cases[] = {
      {1, 2},
      {4096, 8192},
      {0x7FFFFFFFu, 0xFFFFFFFEu},
      {0x80000000u, 0xFFFFFFFFu},
      {0xC0000000u, 0xFFFFFFFFu},
      {0xFFFFFFFEu, 0xFFFFFFFFu},
      {0xFFFFFFFFu, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(_g_buffer_grown_size(c.size), c.grown) << c.size;
}

// Auto-grow takes the larger of twice the size and size plus count, and stops at the same bound.
TEST(BufferGrowth, AutoGrowStopsAtTheLargest32BitSize) {
  // For 8192 and 10000 the sum 18192 beats the double 16384; for 4096 and 200 the double wins over
  // 4296. A sum such as 0x7FFFFFFF + 0x90000000 needs more than 32 bits and is held at the bound.
  // A buffer at the bound gets its own size back here, not 0.
  const struct {
    guint32 size;
    gsize count;
    guint32 grown;
  } cases[] = {
      {4096, 200, 8192},
      {8192, 10000, 18192},
      {0x80000000u, 1, 0xFFFFFFFFu},
      {0x7FFFFFFFu, 0x90000000u, 0xFFFFFFFFu},
      {0xFFFFFFFFu, 5, 0xFFFFFFFFu},
      {16, G_MAXSIZE / 2, 0xFFFFFFFFu},
  };
  for (const auto &c : cases)
    EXPECT_EQ(_g_buffer_auto_grown_size(c.size, c.count), c.grown) << c.size << " + " << c.count;
}

struct Dispatch {
  int calls = 0;
  GIOCondition condition = GIOCondition(0);
  int fd = -1;
  GObject *object = nullptr;
};

// Continuing keeps the source attached, so one source can report first the readable pipe and then
// the cancellation.
gboolean on_fd(gpointer user_data, GIOCondition condition, int fd) {
  auto *d = static_cast<Dispatch *>(user_data);
  d->calls++;
  d->condition = condition;
  d->fd = fd;
  return G_SOURCE_CONTINUE;
}

gboolean on_object(GObject *object, GIOCondition condition, gpointer user_data) {
  auto *d = static_cast<Dispatch *>(user_data);
  d->calls++;
  d->condition = condition;
  d->object = object;
  return G_SOURCE_REMOVE;
}

TEST(HandleSource, ReadyOnEventsOrCancellation) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  GMainContext *context = g_main_context_new();
  Ref<GCancellable> cancellable(g_cancellable_new());
  GSource *source = _g_fd_source_new(fds[0], G_IO_IN, cancellable);
  Dispatch d;
  g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<GCallback>(on_fd)), &d, nullptr);
  g_source_attach(source, context);
  EXPECT_FALSE(g_main_context_iteration(context, FALSE));
  EXPECT_EQ(d.calls, 0);

  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_TRUE(g_main_context_iteration(context, FALSE));
  EXPECT_EQ(d.calls, 1);
  EXPECT_TRUE(d.condition & G_IO_IN);
  EXPECT_EQ(d.fd, fds[0]);
  char c;
  // The byte has to be drained: while it stays in the pipe the descriptor polls as readable, and
  // the next iteration would raise calls to 2 before the cancel.
  ASSERT_EQ(read(fds[0], &c, 1), 1);

  // A cancel from another thread wakes a context that is blocked waiting; a timeout bounds the test if not.
  GSource *limit = g_timeout_source_new_seconds(5);
  // The callback does nothing. Its dispatch makes a blocking iteration return, so that the loop
  // below can look at the clock again.
  g_source_set_callback(
      limit, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(limit, context);
  std::thread canceller([&] {
    // The 50 ms give the main thread time to block in its iteration before the cancel comes.
    g_usleep(50000);
    g_cancellable_cancel(cancellable);
  });
  gint64 start = g_get_monotonic_time();
  while (d.calls < 2 && g_get_monotonic_time() - start < 5 * G_USEC_PER_SEC) g_main_context_iteration(context, TRUE);
  canceller.join();
  EXPECT_EQ(d.calls, 2);
  EXPECT_EQ(d.condition, GIOCondition(0));
  // The bound of 4 seconds lies below the 5-second timer, so a wake-up that came from the timer
  // fails the test.
  EXPECT_LT(g_get_monotonic_time() - start, 4 * G_USEC_PER_SEC);
  g_source_destroy(limit);
  g_source_unref(limit);

  g_source_destroy(source);
  g_source_unref(source);
  g_main_context_unref(context);
  close(fds[0]);
  close(fds[1]);
}

TEST(HandleSource, TheObjectForm) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Ref<GObject> object(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  GSource *source = _g_fd_source_new_with_object(object, fds[0], G_IO_IN, nullptr);
  EXPECT_EQ(object->ref_count, 2u);
  Dispatch d;
  g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<GCallback>(on_object)), &d, nullptr);
  GMainContext *context = g_main_context_new();
  g_source_attach(source, context);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_TRUE(g_main_context_iteration(context, FALSE));
  EXPECT_EQ(d.object, object.get());
  EXPECT_TRUE(d.condition & G_IO_IN);
  // on_object returned G_SOURCE_REMOVE, so the context has already dropped the source. This
  // releases the last reference, and with it the source's hold on the object, which is why it
  // precedes the count check.
  g_source_unref(source);
  EXPECT_EQ(object->ref_count, 1u) << "the removed source let go of the object";
  g_main_context_unref(context);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
