// Sockets over loopback: creation and its failures, connect, accept, send and receive in both families, the
// sticky readiness record (hang-up after the peer's close), non-blocking paths, refusal, a peer that resets
// while we write, vectored messages, close, cancellation of a wait from another thread, and sources.
#include "support/streamio_test.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

using namespace streamio_test;

namespace {

Ref<GSocketAddress> loopback(GSocketFamily family, guint16 port) {
  Ref<GInetAddress> inet(g_inet_address_new_loopback(family));
  return Ref<GSocketAddress>(g_inet_socket_address_new(inet, port));
}

// The address must be an internet socket address, because the cast checks for that type.
guint16 port_of(GSocketAddress *address) { return g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(address)); }

// A listening socket on a kernel-chosen loopback port.
struct Listener {
  Ref<GSocket> socket;
  Ref<GSocketAddress> address;  // with the chosen port

  // The address is read back after the bind, since port 0 is replaced by a real one only then. The
  // checks are EXPECT because the fatal ASSERT macros can't be used in a constructor, so a failure
  // here is reported and the test goes on.
  explicit Listener(GSocketFamily family) {
    Error error;
    socket.reset(g_socket_new(family, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, error.out()));
    EXPECT_NE(socket.get(), nullptr) << error.message();
    Ref<GSocketAddress> any_port = loopback(family, 0);
    EXPECT_TRUE(g_socket_bind(socket, any_port, TRUE, error.out())) << error.message();
    EXPECT_TRUE(g_socket_listen(socket, error.out())) << error.message();
    address.reset(g_socket_get_local_address(socket, error.out()));
  }
};

// A connected pair: a client socket of ours and the accepted end.
struct Pair {
  // Declared first so that it is already listening when the constructor body connects, and is
  // destroyed after the two connected sockets.
  Listener listener;
  Ref<GSocket> client;
  Ref<GSocket> server;

  // Connect and accept run one after the other in a single thread. This works because the kernel
  // completes the handshake for a listening socket and queues the connection, so the connect
  // doesn't have to wait for the accept.
  explicit Pair(GSocketFamily family = G_SOCKET_FAMILY_IPV4) : listener(family) {
    Error error;
    client.reset(g_socket_new(family, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, error.out()));
    EXPECT_TRUE(g_socket_connect(client, listener.address, nullptr, error.out())) << error.message();
    server.reset(g_socket_accept(listener.socket, nullptr, error.out()));
    EXPECT_NE(server.get(), nullptr) << error.message();
  }
};

// Does a single receive, so the text may be shorter than size. Both the end of the stream and an
// error give an empty string, but an error also fails the check inside.
std::string receive_text(GSocket *socket, size_t size) {
  std::string text(size, '\0');
  Error error;
  gssize got = g_socket_receive(socket, text.data(), size, nullptr, error.out());
  EXPECT_GE(got, 0) << error.message();
  // A failed receive returns -1, which must not reach resize as a size: converted to unsigned it
  // would be enormous.
  text.resize(got < 0 ? 0 : got);
  return text;
}

// Wrong arguments must give a null socket together with an INVALID_ARGUMENT error, both for a new
// socket and for an existing descriptor.
TEST(Socket, CreationFailures) {
  Error error;
  EXPECT_EQ(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_UNKNOWN, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT, "Unable to create socket: Unknown protocol was specified");
  EXPECT_EQ(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_INVALID, G_SOCKET_PROTOCOL_DEFAULT, error.out()), nullptr);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT));
  error.clear();

  // A pipe end is a valid, open descriptor that is not a socket, so the failure must be ENOTSOCK
  // and not one about a bad descriptor.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  EXPECT_EQ(g_socket_new_from_fd(pipe_fds[0], error.out()), nullptr);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT));
  EXPECT_EQ(error.message(), std::string("creating GSocket from fd: ") + g_strerror(ENOTSOCK));
  // The failed call did not take over the descriptor, so the test still has to close both ends.
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// Follows one connection from set-up to the peer's close, for IPv4 and then for IPv6. The accepted
// socket was not created through g_socket_new, so its family, type and protocol are checked as
// well.
TEST(Socket, ConnectAcceptSendReceiveInBothFamilies) {
  for (GSocketFamily family : {G_SOCKET_FAMILY_IPV4, G_SOCKET_FAMILY_IPV6}) {
    SCOPED_TRACE(family);
    Pair pair(family);
    ASSERT_NE(pair.server.get(), nullptr);
    EXPECT_TRUE(g_socket_is_connected(pair.client));
    EXPECT_TRUE(g_socket_is_connected(pair.server));
    EXPECT_EQ(g_socket_get_family(pair.server), family);
    EXPECT_EQ(g_socket_get_socket_type(pair.server), G_SOCKET_TYPE_STREAM);
    EXPECT_EQ(g_socket_get_protocol(pair.server), G_SOCKET_PROTOCOL_TCP);
    Ref<GSocketAddress> peer(g_socket_get_remote_address(pair.server, nullptr));
    Ref<GSocketAddress> local(g_socket_get_local_address(pair.client, nullptr));
    // The client was never bound, so the kernel chose its port; both ends must still report the
    // same one.
    EXPECT_EQ(port_of(peer), port_of(local));
    EXPECT_EQ(g_socket_address_get_family(peer), family);

    Error error;
    EXPECT_EQ(g_socket_send(pair.client, "hello", 5, nullptr, error.out()), 5);
    EXPECT_EQ(receive_text(pair.server, 64), "hello");
    // The peer's close: the receive gives the end, and hang-up stays reported even when only input is
    // asked for.
    ASSERT_TRUE(g_socket_close(pair.client, error.out()));
    // The client has closed, so this receive returns 0 octets without an error, which receive_text
    // turns into an empty string.
    EXPECT_EQ(receive_text(pair.server, 64), "");
    EXPECT_TRUE(g_socket_condition_wait(pair.server, G_IO_IN, nullptr, error.out()));
    // Checked twice because looking at the condition must not use up the recorded hang-up: the
    // second answer has to be the same as the first.
    for (int i = 0; i < 2; i++) EXPECT_TRUE(g_socket_condition_check(pair.server, G_IO_IN) & G_IO_HUP);
  }
}

// An IPv6 socket can carry IPv4 too unless IPV6_V6ONLY is set. The test changes the option on the
// descriptor behind the GSocket's back, so the second answer is right only if the option is read
// anew on each call.
TEST(Socket, SpeaksIpv4TellsTheTruth) {
  Ref<GSocket> v4(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr));
  EXPECT_TRUE(g_socket_speaks_ipv4(v4));
  Ref<GSocket> v6(g_socket_new(G_SOCKET_FAMILY_IPV6, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr));
  // Both values are set explicitly because the initial one depends on the system's settings.
  int off = 0, on = 1;
  ASSERT_EQ(setsockopt(g_socket_get_fd(v6), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off), 0);
  EXPECT_TRUE(g_socket_speaks_ipv4(v6));
  ASSERT_EQ(setsockopt(g_socket_get_fd(v6), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on), 0);
  EXPECT_FALSE(g_socket_speaks_ipv4(v6));
}

// Goes through connect, receive and accept on sockets that may not wait; receive and accept must
// then fail with WOULD_BLOCK when there is nothing to take.
TEST(Socket, NonBlockingPaths) {
  Listener listener(G_SOCKET_FAMILY_IPV4);
  Error error;
  Ref<GSocket> client(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, error.out()));
  g_socket_set_blocking(client, FALSE);
  // A connect over loopback may be finished at once or still be in progress, and both are
  // accepted. PENDING is the expected error in the second case and not a failure of the attempt.
  if (!g_socket_connect(client, listener.address, nullptr, error.out())) {
    expect_io_error(error, G_IO_ERROR_PENDING, "Connection in progress");
    g_socket_set_blocking(client, TRUE);
    EXPECT_TRUE(g_socket_condition_wait(client, G_IO_OUT, nullptr, error.out()));
    g_socket_set_blocking(client, FALSE);
    // Becoming writable says just that the attempt is over, not that it succeeded; the outcome has
    // to be asked for separately.
    EXPECT_TRUE(g_socket_check_connect_result(client, error.out())) << error.message();
  }
  // The listener is still blocking here, so the accept may wait for the client's connection to
  // arrive.
  Ref<GSocket> server(g_socket_accept(listener.socket, nullptr, error.out()));
  ASSERT_NE(server.get(), nullptr);
  char byte;
  // The server end has sent nothing, so there is no data, and the client was left non-blocking
  // above.
  EXPECT_EQ(g_socket_receive(client, &byte, 1, nullptr, error.out()), -1);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK));
  EXPECT_EQ(error.message(), std::string("Error receiving data: ") + g_strerror(EAGAIN));
  error.clear();
  // The one connection was accepted already, so the queue is empty and a second accept would
  // otherwise wait without end.
  g_socket_set_blocking(listener.socket, FALSE);
  EXPECT_EQ(g_socket_accept(listener.socket, nullptr, error.out()), nullptr);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK));
}

TEST(Socket, RefusedConnection) {
  guint16 closed_port;
  {
    // Borrows a port from the kernel and gives it back: the listener is closed at the end of this
    // block, which leaves a port number with nobody listening on it.
    Listener gone(G_SOCKET_FAMILY_IPV4);
    closed_port = port_of(gone.address);
  }
  Error error;
  Ref<GSocket> client(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, error.out()));
  Ref<GSocketAddress> address = loopback(G_SOCKET_FAMILY_IPV4, closed_port);
  EXPECT_FALSE(g_socket_connect(client, address, nullptr, error.out()));
  EXPECT_EQ(error.message(), "Error connecting: Connection refused");
  // A failed attempt must not leave the socket marked as connected.
  EXPECT_FALSE(g_socket_is_connected(client));
}

TEST(Socket, APeerThatResetsWhileWeWrite) {
  // SIGPIPE keeps its default disposition here: a send without MSG_NOSIGNAL would end the test process.
  Pair pair;
  // Lingering switched on with a time of zero makes the close send a reset instead of the normal
  // end of stream, so the client's later writes fail.
  linger reset = {1, 0};
  ASSERT_EQ(setsockopt(g_socket_get_fd(pair.server), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  g_socket_close(pair.server, nullptr);
  std::vector<char> block(65536, 'x');
  Error error;
  gssize sent = 0;
  // The first sends may still succeed, because data is accepted into the send buffer before the
  // reset has been noticed. The loop stops at the first failure, and its limit keeps it from
  // running for ever.
  for (int i = 0; i < 100 && sent >= 0; i++)
    sent = g_socket_send(pair.client, block.data(), block.size(), nullptr, error.out());
  // Two errors are accepted because the kernel can report the reset itself (ECONNRESET) or, once
  // that has been taken, a write to a closed connection (EPIPE).
  ASSERT_EQ(sent, -1);
  EXPECT_TRUE(error.message() == std::string("Error sending data: ") + g_strerror(EPIPE) ||
              error.message() == std::string("Error sending data: ") + g_strerror(ECONNRESET))
      << error.message();
}

TEST(Socket, VectoredMessages) {
  Pair pair;
  Error error;
  // No vectors: one zero byte.
  EXPECT_EQ(g_socket_send_message(pair.client, nullptr, nullptr, 0, nullptr, 0, 0, nullptr, error.out()), 1);
  // Starts as 'x' so that the zero found afterwards must have come from the peer.
  char byte = 'x';
  EXPECT_EQ(g_socket_receive(pair.server, &byte, 1, nullptr, error.out()), 1);
  EXPECT_EQ(byte, 0);

  // With a count of -1 the vectors run up to the entry with a null buffer. The two before it hold
  // 2 + 3 = 5 octets, the number the send must return.
  GOutputVector out[] = {{"ab", 2}, {"cde", 3}, {nullptr, 0}};
  EXPECT_EQ(g_socket_send_message(pair.client, nullptr, out, -1, nullptr, 0, 0, nullptr, error.out()), 5);
  char first[2], second[8];
  // The split differs from the sender's: the first buffer is filled with "ab" before the rest,
  // "cde", goes into the second, so the octets must be spread in order over the buffers.
  GInputVector in[] = {{first, 2}, {second, sizeof second}, {nullptr, 0}};
  gint flags = 0;
  GSocketAddress *from = nullptr;
  EXPECT_EQ(g_socket_receive_message(pair.server, &from, in, -1, nullptr, nullptr, &flags, nullptr, error.out()), 5);
  EXPECT_EQ(std::string(first, 2) + std::string(second, 3), "abcde");
  // On a connected stream the sender's address may be left out, so both outcomes are accepted; an
  // address that does come back belongs to the caller.
  if (from != nullptr) g_object_unref(from);

  // Points at a single char and is no real object. The call must refuse control messages because
  // the list isn't empty, without looking into them.
  auto *fake = reinterpret_cast<GSocketControlMessage *>(&byte);
  GSocketControlMessage *messages[] = {fake, nullptr};
  EXPECT_EQ(g_socket_send_message(pair.client, nullptr, out, -1, messages, -1, 0, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "GSocketControlMessage not supported on windows");

  // One vector more than a single system call can take. The call must report an invalid argument
  // and must not send just a part of the data.
  std::vector<GOutputVector> many(IOV_MAX + 1, GOutputVector{"z", 1});
  EXPECT_EQ(g_socket_send_message(pair.client, nullptr, many.data(), static_cast<gint>(many.size()), nullptr, 0, 0,
                                  nullptr, error.out()),
            -1);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT));
}

// Takes one connection from a shutdown of nothing, through a shutdown of one direction, to a close
// that is repeated, and then checks that the closed socket refuses work.
TEST(Socket, CloseAndShutdown) {
  Pair pair;
  Error error;
  // With neither direction chosen this succeeds and changes nothing, so the socket still counts as
  // connected.
  EXPECT_TRUE(g_socket_shutdown(pair.client, FALSE, FALSE, error.out()));
  EXPECT_TRUE(g_socket_is_connected(pair.client));
  // Ends the sending side alone, which the peer sees as the end of the stream although the
  // client's socket is still open.
  EXPECT_TRUE(g_socket_shutdown(pair.client, FALSE, TRUE, error.out()));
  EXPECT_EQ(receive_text(pair.server, 8), "");
  EXPECT_TRUE(g_socket_close(pair.client, error.out()));
  // Closing twice is allowed: the second call succeeds and leaves the socket closed.
  EXPECT_TRUE(g_socket_close(pair.client, error.out()));
  EXPECT_TRUE(g_socket_is_closed(pair.client));
  EXPECT_EQ(g_socket_send(pair.client, "x", 1, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_CLOSED, "Socket is already closed");
  // A closed socket reports no condition at all, not even hang-up or error.
  EXPECT_EQ(g_socket_condition_check(pair.client, G_IO_IN), 0);
}

// The user data is a pointer to the test's int, so the counter has to live as long as
// notifications can still arrive.
void count_notify(GObject *, GParamSpec *, gpointer counter) { ++*static_cast<int *>(counter); }

TEST(Socket, KeepaliveNotifiesOnlyOnChange) {
  Ref<GSocket> socket(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr));
  int notified = 0;
  g_signal_connect(socket.get(), "notify::keepalive", G_CALLBACK(count_notify), &notified);
  // The option is off on a new socket, so this sets the value it already has and must not notify.
  g_socket_set_keepalive(socket, FALSE);
  EXPECT_EQ(notified, 0);
  g_socket_set_keepalive(socket, TRUE);
  EXPECT_EQ(notified, 1);
  int value = 0;
  socklen_t length = sizeof value;
  // Asks the kernel directly, so the check doesn't pass merely because the property remembers its
  // value.
  getsockopt(g_socket_get_fd(socket), SOL_SOCKET, SO_KEEPALIVE, &value, &length);
  EXPECT_EQ(value, 1);
}

// Nothing is ever sent to the server end, so the receive could wait without end; the cancellation
// from the other thread is what brings it back.
TEST(Socket, AWaitCancelledFromAnotherThread) {
  Pair pair;
  Ref<GCancellable> cancellable(g_cancellable_new());
  std::thread canceller([&] {
    g_usleep(20000);
    g_cancellable_cancel(cancellable);
  });
  Error error;
  char byte;
  EXPECT_EQ(g_socket_receive(pair.server, &byte, 1, cancellable, error.out()), -1);
  // Joined before the cancellable and the thread object go out of scope, since the thread uses the
  // cancellable by reference.
  canceller.join();
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_CANCELLED));
}

// What a source reported, written by on_ready. The zero values mean that it has not been called
// yet.
struct SourceRecord {
  GIOCondition condition = static_cast<GIOCondition>(0);
  int calls = 0;
};

gboolean on_ready(GSocket *, GIOCondition condition, gpointer data) {
  auto *record = static_cast<SourceRecord *>(data);
  record->condition = condition;
  record->calls++;
  // Returning FALSE removes the source from its context, so the count stays at one even though the
  // unread octet keeps the socket readable.
  return FALSE;
}

TEST(Socket, SourcesReportReadiness) {
  Pair pair;
  GMainContext *context = g_main_context_new();
  SourceRecord record;
  GSource *source = g_socket_create_source(pair.server, G_IO_IN, nullptr);
  // The socket source calls its function with three arguments, while GSourceFunc has one. The step
  // through void (*)(void) keeps the compiler from warning about a cast between unlike function
  // types.
  g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)(void)>(on_ready)), &record,
                        nullptr);
  g_source_attach(source, context);
  // One turn without blocking, before anything was sent: the source must not fire yet. With TRUE
  // this call would hang.
  g_main_context_iteration(context, FALSE);
  EXPECT_EQ(record.calls, 0);
  ASSERT_EQ(g_socket_send(pair.client, "x", 1, nullptr, nullptr), 1);
  // A turn of the loop may wake without dispatching this source, so it is repeated until the
  // callback has run, with an upper limit on the number of turns.
  for (int i = 0; i < 1000 && record.calls == 0; i++) g_main_context_iteration(context, TRUE);
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.condition, G_IO_IN);
  g_source_unref(source);

  // A cancelled cancellable makes its source ready too.
  Ref<GCancellable> cancellable(g_cancellable_new());
  SourceRecord cancelled;
  // Waits for urgent data, which nobody sends here, so the cancellation is the one thing that can
  // make this source ready.
  GSource *writable = g_socket_create_source(pair.server, G_IO_PRI, cancellable);
  g_source_set_callback(writable, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)(void)>(on_ready)), &cancelled,
                        nullptr);
  g_source_attach(writable, context);
  g_cancellable_cancel(cancellable);
  for (int i = 0; i < 1000 && cancelled.calls == 0; i++) g_main_context_iteration(context, TRUE);
  EXPECT_EQ(cancelled.calls, 1);
  g_source_unref(writable);
  g_main_context_unref(context);
}

}  // namespace

namespace {

// Datagrams between two loopback sockets: each goes to the address given and comes with its sender's.
TEST(Socket, DatagramsCarryTheirAddresses) {
  Error error;
  Ref<GSocket> a(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_UDP, error.out()));
  Ref<GSocket> b(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_UDP, error.out()));
  ASSERT_NE(a.get(), nullptr) << error.message();
  ASSERT_NE(b.get(), nullptr) << error.message();
  // The same address serves for both sockets, because port 0 lets the kernel give each its own
  // port; the real addresses are read back after the binds.
  Ref<GSocketAddress> any_port = loopback(G_SOCKET_FAMILY_IPV4, 0);
  ASSERT_TRUE(g_socket_bind(a, any_port, TRUE, error.out())) << error.message();
  ASSERT_TRUE(g_socket_bind(b, any_port, TRUE, error.out())) << error.message();
  Ref<GSocketAddress> a_address(g_socket_get_local_address(a, error.out()));
  Ref<GSocketAddress> b_address(g_socket_get_local_address(b, error.out()));
  EXPECT_EQ(g_socket_send_to(a, b_address, "ping", 4, nullptr, error.out()), 4) << error.message();
  // Zeroed so that the four octets of "ping" are followed by a terminator and can be compared as a
  // C string.
  char buf[16] = {};
  GSocketAddress *from = nullptr;
  EXPECT_EQ(g_socket_receive_from(b, &from, buf, sizeof buf, nullptr, error.out()), 4) << error.message();
  EXPECT_STREQ(buf, "ping");
  ASSERT_NE(from, nullptr);
  EXPECT_EQ(port_of(from), port_of(a_address)) << "the sender's own port";
  // Answers to the address that came with the datagram and not to a_address, which shows that the
  // reported sender can be used as a destination. The address belongs to the caller and is
  // released after this send.
  EXPECT_EQ(g_socket_send_to(b, from, "pong", 4, nullptr, error.out()), 4);
  g_object_unref(from);
  EXPECT_EQ(g_socket_receive_from(a, nullptr, buf, sizeof buf, nullptr, error.out()), 4)
      << "the address may be left out";
  EXPECT_EQ(std::string(buf, 4), "pong");
}

TEST(Socket, ListenBacklogAndKeepaliveReadBack) {
  Ref<GSocket> socket(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr));
  EXPECT_EQ(g_socket_get_listen_backlog(socket), 10) << "the default";
  // Set while the socket is not yet listening, because the backlog takes effect in the listen
  // call.
  g_socket_set_listen_backlog(socket, 3);
  EXPECT_EQ(g_socket_get_listen_backlog(socket), 3);
  EXPECT_FALSE(g_socket_get_keepalive(socket));
  g_socket_set_keepalive(socket, TRUE);
  EXPECT_TRUE(g_socket_get_keepalive(socket));
}

// A connection over a pair of sockets: its local address is its socket's, and a TCP connection's graceful
// disconnect setting reads back.
TEST(Socket, ConnectionAddressesAndGracefulDisconnect) {
  Pair pair;
  // The factory picks the class from the family, type and protocol of the socket; a TCP stream
  // socket must give a GTcpConnection. The connection is declared after the pair, so it is
  // released first.
  Ref<GSocketConnection> connection(g_socket_connection_factory_create_connection(pair.client));
  ASSERT_TRUE(G_IS_TCP_CONNECTION(connection.get()));
  Error error;
  Ref<GSocketAddress> local(g_socket_connection_get_local_address(connection, error.out()));
  Ref<GSocketAddress> direct(g_socket_get_local_address(pair.client, error.out()));
  ASSERT_NE(local.get(), nullptr) << error.message();
  EXPECT_EQ(port_of(local), port_of(direct));
  // Just a checked cast: the reference stays with connection, and tcp must not be released on its
  // own.
  GTcpConnection *tcp = G_TCP_CONNECTION(connection.get());
  EXPECT_FALSE(g_tcp_connection_get_graceful_disconnect(tcp));
  g_tcp_connection_set_graceful_disconnect(tcp, TRUE);
  EXPECT_TRUE(g_tcp_connection_get_graceful_disconnect(tcp));
  // A graceful close waits for the peer's end of stream, which this peer would never send.
  g_tcp_connection_set_graceful_disconnect(tcp, FALSE);
}

}  // namespace
