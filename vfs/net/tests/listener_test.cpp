// Listeners and services over loopback: one port for both families (IPv4 peers seen as IPv4), a port in use,
// source objects, closing, asynchronous accepts, a service in a private main context, and a threaded service
// whose busy handlers stop the accepting.
#include "support/streamio_test.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace streamio_test;

namespace {

// A raw POSIX client connected to the loopback of family at port; -1 on failure.
int raw_connect(int family, guint16 port) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage address = {};
  socklen_t length;
  if (family == AF_INET) {
    auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *v4;
  } else {
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    v6->sin6_addr = in6addr_loopback;
    length = sizeof *v6;
  }
  // The connect is blocking, but the kernel finishes the handshake from the listen backlog. Tests
  // can therefore connect first and accept later on the same thread without a deadlock.
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), length) != 0) {
    // The descriptor is closed before the failure is reported, so a caller that gets -1 has
    // nothing to release.
    close(fd);
    return -1;
  }
  return fd;
}

// Iterates context until done() or 10 s have passed.
template <class Done> bool iterate_until(GMainContext *context, Done done) {
  // The clock counts microseconds. The loop polls without blocking and sleeps 1 ms a round, so it
  // also notices a condition that another thread changes without waking the context.
  gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(context, FALSE), g_usleep(1000);
  // The condition is asked once more after the loop, so one that came true just as the time ran
  // out still counts.
  return done();
}

TEST(Listener, OnePortForBothFamiliesWithItsSourceObject) {
  Ref<GSocketListener> listener(g_socket_listener_new());
  Ref<GObject> tag(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  Error error;
  // Zero is the failure value here, since a listening socket never ends up on port 0.
  guint16 port = g_socket_listener_add_any_inet_port(listener, tag, error.out());
  ASSERT_NE(port, 0) << error.message();
  for (int family : {AF_INET, AF_INET6}) {
    // The client connects before the blocking accept below. In the opposite order this single
    // thread would wait for a client that it never gets to create.
    int fd = raw_connect(family, port);
    ASSERT_GE(fd, 0);
    // The accept lends the source object without a reference of its own, so it stays a plain
    // pointer.
    GObject *source = nullptr;
    Ref<GSocketConnection> connection(g_socket_listener_accept(listener, &source, nullptr, error.out()));
    ASSERT_NE(connection.get(), nullptr) << error.message();
    EXPECT_EQ(source, tag.get());
    Ref<GSocketAddress> peer(g_socket_connection_get_remote_address(connection, error.out()));
    // An IPv4 client that arrives on a socket serving both families would carry a mapped IPv6
    // address; the expected family shows that the caller gets the plain IPv4 form.
    EXPECT_EQ(g_socket_address_get_family(peer), family == AF_INET ? G_SOCKET_FAMILY_IPV4 : G_SOCKET_FAMILY_IPV6);
    close(fd);
  }

  // The same port through add_inet_port on a second listener is taken in both families.
  Ref<GSocketListener> second(g_socket_listener_new());
  EXPECT_FALSE(g_socket_listener_add_inet_port(second, port, nullptr, error.out()));
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE));
  // The system's own error text is put into the expectation, so the test does not depend on the
  // platform's wording.
  EXPECT_EQ(error.message(), std::string("Error binding to address: ") + g_strerror(EADDRINUSE));
  error.clear();

  // A free port given explicitly takes both families too.
  g_socket_listener_close(listener);
  // Closing the first listener has to come before this. While it holds the port, this bind would
  // fail just as the second listener's did.
  Ref<GSocketListener> third(g_socket_listener_new());
  ASSERT_TRUE(g_socket_listener_add_inet_port(third, port, nullptr, error.out())) << error.message();
  // Nothing accepts these two. A completed handshake is enough to show that the port is listening
  // in that family.
  int fd4 = raw_connect(AF_INET, port), fd6 = raw_connect(AF_INET6, port);
  EXPECT_GE(fd4, 0);
  EXPECT_GE(fd6, 0);
  close(fd4);
  close(fd6);

  g_socket_listener_close(third);
  // On a closed listener the accept must fail at once instead of blocking, and adding a port must
  // fail in the same way.
  EXPECT_EQ(g_socket_listener_accept(third, nullptr, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_CLOSED, "Listener is already closed");
  EXPECT_FALSE(g_socket_listener_add_inet_port(third, port, nullptr, error.out()));
  expect_io_error(error, G_IO_ERROR_CLOSED, "Listener is already closed");
}

TEST(Listener, AddressesAndAsynchronousAccepts) {
  Ref<GSocketListener> listener(g_socket_listener_new());
  Ref<GInetAddress> loop(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV6));
  // Port 0 lets the kernel choose a free port, and the effective address filled in below tells
  // which one it chose.
  Ref<GSocketAddress> any_port(g_inet_socket_address_new(loop, 0));
  GSocketAddress *effective = nullptr;
  Error error;
  ASSERT_TRUE(g_socket_listener_add_address(listener, any_port, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                            &effective, error.out()))
      << error.message();
  // The effective address comes with a reference for the caller, which this holder releases. The
  // raw pointer stays usable for as long as the holder lives.
  Ref<GSocketAddress> bound(effective);
  guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
  ASSERT_NE(port, 0);

  AsyncCapture capture;
  // The accept starts before any client exists, so it cannot finish from a waiting connection. The
  // capture is its user data and has to outlive the operation.
  g_socket_listener_accept_async(listener, nullptr, AsyncCapture::callback, &capture);
  // Only the IPv6 loopback was bound, so the client has to use that family.
  int fd = raw_connect(AF_INET6, port);
  ASSERT_GE(fd, 0);
  capture.wait();
  Ref<GSocketConnection> connection(g_socket_listener_accept_finish(listener, capture.result, nullptr, error.out()));
  ASSERT_NE(connection.get(), nullptr) << error.message();
  EXPECT_TRUE(G_IS_TCP_CONNECTION(connection.get()));
  close(fd);

  // A cancelled asynchronous accept reports the cancellation.
  Ref<GCancellable> cancellable(g_cancellable_new());
  AsyncCapture cancelled;
  g_socket_listener_accept_async(listener, cancellable, AsyncCapture::callback, &cancelled);
  // No client connects during this accept, so the cancellation is the only thing that can complete
  // it.
  g_cancellable_cancel(cancellable);
  cancelled.wait();
  EXPECT_EQ(g_socket_listener_accept_finish(listener, cancelled.result, nullptr, error.out()), nullptr);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_CANCELLED));
}

// Returning TRUE ends the emission for further handlers. No reference to the connection is taken,
// so counting does not keep it open.
gboolean count_incoming(GSocketService *, GSocketConnection *, GObject *, gpointer counter) {
  ++*static_cast<std::atomic<int> *>(counter);
  return TRUE;
}

TEST(Service, AcceptsInAPrivateMainContextAndStopsQuietly) {
  GMainContext *context = g_main_context_new();
  // The context becomes the thread default before the service is created, so that accepting is
  // attached to it. From then on nothing is accepted unless the test iterates this context.
  g_main_context_push_thread_default(context);
  Ref<GSocketService> service(g_socket_service_new());
  std::atomic<int> incoming{0};
  g_signal_connect(service.get(), "incoming", G_CALLBACK(count_incoming), &incoming);
  Error error;
  guint16 port = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service.get()), nullptr, error.out());
  ASSERT_NE(port, 0);
  for (int i = 0; i < 3; i++) {
    // The rounds alternate the family: 0 is IPv4, 1 is IPv6 and 2 is IPv4 again.
    int fd = raw_connect(i % 2 ? AF_INET6 : AF_INET, port);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(iterate_until(context, [&] { return incoming == i + 1; }));
    close(fd);
  }
  LogCapture log;
  g_socket_service_stop(service);
  EXPECT_FALSE(g_socket_service_is_active(service));
  // Stopping leaves the listening socket open, so this client still gets into the backlog although
  // nobody accepts it.
  int late = raw_connect(AF_INET, port);
  // Fifty rounds of about 1 ms give an unwanted accept the chance to show itself before the count
  // is checked.
  for (int i = 0; i < 50; i++) g_main_context_iteration(context, FALSE), g_usleep(1000);
  EXPECT_EQ(incoming, 3);
  EXPECT_TRUE(log.messages().empty());
  g_socket_service_start(service);
  // No new client is made here. The fourth connection is the late one, picked up from the backlog
  // after the restart.
  EXPECT_TRUE(iterate_until(context, [&] { return incoming == 4; }));
  close(late);
  g_socket_service_stop(service);
  g_socket_listener_close(G_SOCKET_LISTENER(service.get()));
  drain(context);
  // The service is released while its context is still alive and the thread default. The context
  // is popped before its last reference is dropped.
  service.reset();
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

// Holds "run" handlers until opened (standard locks, which ThreadSanitizer sees).
struct Gate {
  // Guards every plain field below: handlers change them on pool threads while the test thread
  // reads them through gate_value.
  std::mutex lock;
  std::condition_variable cond;
  int running = 0, most = 0, done = 0;
  bool open = false;
};

// Runs on a pool thread. The wait gives up the lock, so other handlers can enter and the test can
// read the counters while this one is held.
gboolean busy_run(GThreadedSocketService *, GSocketConnection *, GObject *, gpointer data) {
  auto *gate = static_cast<Gate *>(data);
  std::unique_lock<std::mutex> hold(gate->lock);
  gate->running++;
  // The peak is taken under the same lock as the increment, so two handlers entering together
  // cannot hide an overlap.
  gate->most = std::max(gate->most, gate->running);
  gate->cond.wait(hold, [&] { return gate->open; });
  gate->running--;
  gate->done++;
  return TRUE;
}

int gate_value(Gate &gate, int Gate::*field) {
  std::lock_guard<std::mutex> hold(gate.lock);
  return gate.*field;
}

TEST(Service, RestartedFromAnotherThreadThenStoppedAndClosed) {
  // A pool thread's restart reaches the service's context through an idle; when the application stops and
  // closes the service first, that idle starts nothing (no "fail:" warning about a closed listener).
  GMainContext *context = g_main_context_new();
  g_main_context_push_thread_default(context);
  Ref<GSocketService> service(g_socket_service_new());
  Error error;
  ASSERT_NE(g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service.get()), nullptr, error.out()), 0);
  g_socket_service_stop(service);
  drain(context);
  // The join guarantees that the start call has returned before the stop below. The context is not
  // iterated in between, so whatever was queued for it is still pending then.
  std::thread([&] { g_socket_service_start(service); }).join();
  g_socket_service_stop(service);
  g_socket_listener_close(G_SOCKET_LISTENER(service.get()));
  drain(context);
  // Started again later, the service accepts as before on a listener of its own.
  Ref<GSocketService> again(g_socket_service_new());
  guint16 port = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(again.get()), nullptr, error.out());
  // A plain int will do, because the handler runs on this thread while it iterates the context.
  int incoming = 0;
  g_signal_connect(again.get(), "incoming",
                   G_CALLBACK(+[](GSocketService *, GSocketConnection *, GObject *, gpointer count) -> gboolean {
                     ++*static_cast<int *>(count);
                     return TRUE;
                   }),
                   &incoming);
  g_socket_service_stop(again);
  std::thread([&] { g_socket_service_start(again); }).join();
  // The client may connect before the restart has taken effect; it waits in the backlog until the
  // iteration below.
  int fd = raw_connect(AF_INET, port);
  EXPECT_TRUE(iterate_until(context, [&] { return incoming == 1; }));
  close(fd);
  g_socket_service_stop(again);
  g_socket_listener_close(G_SOCKET_LISTENER(again.get()));
  drain(context);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

TEST(ThreadedService, BusyHandlersStopTheAcceptingInAPrivateContext) {
  // A private context: the pool thread that frees a slot restarts accepting here, not in the global one.
  GMainContext *context = g_main_context_new();
  g_main_context_push_thread_default(context);
  // At most two handlers may run at the same time.
  Ref<GSocketService> service(g_threaded_socket_service_new(2));
  Gate gate;
  g_signal_connect(service.get(), "run", G_CALLBACK(busy_run), &gate);
  Error error;
  guint16 port = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service.get()), nullptr, error.out());
  ASSERT_NE(port, 0);
  // One client more than the limit. All three connect through the backlog, but only two can reach
  // a handler while the gate is shut.
  int fds[3];
  for (int &fd : fds) fd = raw_connect(AF_INET, port);
  EXPECT_TRUE(iterate_until(context, [&] { return gate_value(gate, &Gate::running) == 2; }));
  for (int i = 0; i < 50; i++) g_main_context_iteration(context, FALSE), g_usleep(1000);
  EXPECT_EQ(gate_value(gate, &Gate::running), 2);
  // At the limit the service stops itself, so it reports itself inactive although the test never
  // stopped it.
  EXPECT_FALSE(g_socket_service_is_active(service));

  {
    // The flag is set under the lock, so a handler between its check and its wait cannot miss the
    // wake-up.
    std::lock_guard<std::mutex> hold(gate.lock);
    gate.open = true;
  }
  gate.cond.notify_all();
  // The third client is accepted only after a slot is free and the context runs again, hence the
  // iteration. Its handler finds the gate open and does not wait.
  EXPECT_TRUE(iterate_until(context, [&] { return gate_value(gate, &Gate::done) == 3; }));
  EXPECT_EQ(gate_value(gate, &Gate::most), 2);
  // The restart comes from a pool thread by way of the context, so it may arrive after the last
  // handler has finished and has to be waited for.
  EXPECT_TRUE(iterate_until(context, [&] { return g_socket_service_is_active(service) != FALSE; }));
  for (int fd : fds) close(fd);
  g_socket_service_stop(service);
  g_socket_listener_close(G_SOCKET_LISTENER(service.get()));
  drain(context);
  service.reset();
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

}  // namespace
