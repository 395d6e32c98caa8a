// Socket connections over loopback: the factory's choice of class, the connection's streams against a raw
// POSIX echo peer, asynchronous reads and writes in a main loop, TCP graceful close waiting for the peer, and
// control messages.
#include "support/streamio_test.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace streamio_test;

namespace {

// A raw POSIX peer on a kernel-chosen IPv4 loopback port: accepts one connection and runs serve on it.
class RawPeer {
 public:
  // All socket setup happens on the calling thread, so port() is valid and connects are queued
  // once the constructor returns, even if the thread has not reached accept yet.
  template <class Serve> explicit RawPeer(Serve serve) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listen_fd_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listen_fd_, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The thread keeps a pointer to this object, so the peer must stay where it was built until
    // the destructor has joined. serve is copied into the thread, but whatever it refers to must
    // outlive the peer.
    thread_ = std::thread([this, serve] {
      int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd >= 0) {
        serve(fd);
        // The descriptor is closed here, so a serve function just returns. That close is the end
        // of stream the client sees.
        close(fd);
      }
    });
  }
  ~RawPeer() {
    // Joins first, because the thread still uses the listening socket. This waits for serve to
    // return, so a test has to connect and later end its sending side or drop its connection.
    thread_.join();
    close(listen_fd_);
  }
  guint16 port() const { return port_; }

 private:
  int listen_fd_;
  guint16 port_;
  std::thread thread_;
};

void echo_until_end(int fd) {
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    for (ssize_t off = 0; off < got;) {
      // send may take less than it was offered, so off moves by what was really sent. MSG_NOSIGNAL
      // turns a vanished client into an error return instead of a SIGPIPE, which would end the
      // test process.
      ssize_t sent = send(fd, buffer + off, got - off, MSG_NOSIGNAL);
      if (sent <= 0) return;
      off += sent;
    }
}

// Reads everything up to our end's shutdown, then sends it back: the test needs only one thread on its socket.
void collect_then_echo(int fd) {
  // Echoing at once could lock both sides up: a client that writes a large block without reading
  // leaves the echo unread, and once the buffers fill in both directions neither side can go on.
  std::vector<char> all;
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) all.insert(all.end(), buffer, buffer + got);
  for (size_t off = 0; off < all.size();) {
    ssize_t sent = send(fd, all.data() + off, all.size() - off, MSG_NOSIGNAL);
    if (sent <= 0) return;
    off += sent;
  }
}

Ref<GSocketConnection> connect_to(guint16 port) {
  Error error;
  // The protocol is named explicitly because the factory chooses the class by it; a socket made
  // this way gets a TCP connection.
  Ref<GSocket> socket(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, error.out()));
  Ref<GInetAddress> loop(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  Ref<GSocketAddress> address(g_inet_socket_address_new(loop, port));
  EXPECT_TRUE(g_socket_connect(socket, address, nullptr, error.out())) << error.message();
  return Ref<GSocketConnection>(g_socket_connection_factory_create_connection(socket));
}

TEST(Connection, TheFactoryChoosesTheClass) {
  struct Case {
    GSocketFamily family;
    GSocketType type;
    gint protocol;
    GType expected;
  };
  // A default protocol on a stream socket counts as TCP, while an unknown one matches no
  // registration and falls back to the plain class.
  const Case cases[] = {
      {G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, G_TYPE_TCP_CONNECTION},
      {G_SOCKET_FAMILY_IPV6, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, G_TYPE_TCP_CONNECTION},
      {G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_DATAGRAM, G_SOCKET_PROTOCOL_UDP, G_TYPE_SOCKET_CONNECTION},
      {G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_UNKNOWN, G_TYPE_SOCKET_CONNECTION},
  };
  for (const Case &c : cases)
    EXPECT_EQ(g_socket_connection_factory_lookup_type(c.family, c.type, c.protocol), c.expected);

  // A socket wrapped from a descriptor does not know its protocol, so it gets the plain class.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The GSocket takes over the descriptor, so the test does not close it.
  Ref<GSocket> wrapped(g_socket_new_from_fd(fd, nullptr));
  ASSERT_NE(wrapped.get(), nullptr);
  Ref<GSocketConnection> plain(g_socket_connection_factory_create_connection(wrapped));
  // Compares the exact type, because an "is a" check would also accept the TCP subclass.
  EXPECT_EQ(G_OBJECT_TYPE(plain.get()), G_TYPE_SOCKET_CONNECTION);

  // A later registration replaces the class for its key.
  static GType custom = g_type_register_static_simple(G_TYPE_TCP_CONNECTION, "TestCustomConnection",
                                                      sizeof(GTcpConnectionClass), nullptr, sizeof(GTcpConnection),
                                                      nullptr, GTypeFlags(0));
  // The registration lasts for the rest of the process, so later IPv4 TCP connections get this
  // class too. It derives from GTcpConnection, so checks with G_IS_TCP_CONNECTION still hold.
  g_socket_connection_factory_register_type(custom, G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP);
  EXPECT_EQ(g_socket_connection_factory_lookup_type(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP),
            custom);
}

TEST(Connection, StreamsAgainstAnEchoPeer) {
  RawPeer peer(collect_then_echo);
  // Declared after the peer and so destroyed before it. Dropping the connection ends the peer's
  // reads, which lets the join in its destructor finish.
  Ref<GSocketConnection> connection = connect_to(peer.port());
  GIOStream *stream = G_IO_STREAM(connection.get());
  GInputStream *input = g_io_stream_get_input_stream(stream);
  EXPECT_EQ(input, g_io_stream_get_input_stream(stream));
  GOutputStream *output = g_io_stream_get_output_stream(stream);

  // Larger than the peer's 65536-byte buffer, so the data has to travel in several pieces.
  std::vector<uint8_t> data(300000);
  // i * 7 alone repeats every 256 bytes. Adding i >> 9 raises the pattern by one every 512 bytes:
  // byte 0 is 0 and byte 512 is 1, so lost or swapped blocks show.
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  Error error;
  gsize written = 0;
  EXPECT_TRUE(g_output_stream_write_all(output, data.data(), data.size(), &written, nullptr, error.out()));
  // Ends the sending side and leaves reading open. The peer sends nothing back until it sees this,
  // so without it the read below would wait forever.
  g_socket_shutdown(g_socket_connection_get_socket(connection), FALSE, TRUE, nullptr);
  // One byte more than is due makes the read go on to the end of the stream, and a surplus byte
  // would show as 300001.
  std::vector<uint8_t> back(data.size() + 1);
  gsize got = 0;
  EXPECT_TRUE(g_input_stream_read_all(input, back.data(), back.size(), &got, nullptr, error.out()));
  back.resize(got);
  EXPECT_TRUE(same_bytes(back, data));
  EXPECT_TRUE(g_io_stream_close(stream, nullptr, error.out()));
  EXPECT_TRUE(g_socket_is_closed(g_socket_connection_get_socket(connection)));
}

TEST(Connection, AsynchronousReadsAndWritesInAMainLoop) {
  RawPeer peer(echo_until_end);
  Ref<GSocketConnection> connection = connect_to(peer.port());
  GInputStream *input = g_io_stream_get_input_stream(G_IO_STREAM(connection.get()));
  GOutputStream *output = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
  Error error;
  for (int round = 0; round < 20; round++) {
    AsyncCapture read_capture;
    char buffer[16] = {};
    // The read waits on a source: nothing has been sent yet.
    g_input_stream_read_async(input, buffer, sizeof buffer, G_PRIORITY_DEFAULT, nullptr, AsyncCapture::callback,
                              &read_capture);
    AsyncCapture write_capture;
    g_output_stream_write_async(output, "ping", 4, G_PRIORITY_DEFAULT, nullptr, AsyncCapture::callback, &write_capture);
    // The echo may arrive while the loop runs here, which is why the read and the write have
    // separate captures.
    write_capture.wait();
    EXPECT_EQ(g_output_stream_write_finish(output, write_capture.result, error.out()), 4);
    read_capture.wait();
    gssize got = g_input_stream_read_finish(input, read_capture.result, error.out());
    ASSERT_GT(got, 0) << error.message();
    std::string text(buffer, got);
    // TCP keeps no message boundaries, so "ping" may arrive as "pi" and "ng". The buffer can be
    // reused because text already holds a copy of the first part.
    while (text.size() < 4) {
      gssize more = g_input_stream_read(input, buffer, sizeof buffer, nullptr, error.out());
      ASSERT_GT(more, 0);
      text.append(buffer, more);
    }
    EXPECT_EQ(text, "ping");
  }

  // With data already waiting the read completes through an idle callback, not inside the call.
  ASSERT_EQ(g_output_stream_write(output, "x", 1, nullptr, error.out()), 1);
  GSocket *socket = g_socket_connection_get_socket(connection);
  // Waits until the echo is readable, so the next read does find data waiting.
  ASSERT_TRUE(g_socket_condition_wait(socket, G_IO_IN, nullptr, error.out()));
  AsyncCapture waiting;
  char byte;
  g_input_stream_read_async(input, &byte, 1, G_PRIORITY_DEFAULT, nullptr, AsyncCapture::callback, &waiting);
  EXPECT_EQ(waiting.calls, 0);
  waiting.wait();
  EXPECT_EQ(g_input_stream_read_finish(input, waiting.result, error.out()), 1);
  // Ends the stream for echo_until_end, so the peer's thread can be joined.
  g_socket_shutdown(socket, FALSE, TRUE, nullptr);
}

TEST(Connection, GracefulCloseWaitsForThePeer) {
  // Atomic because the peer's thread writes it while the test reads it. It is declared before the
  // peer, whose destructor joins the thread, so it outlives its last use there.
  std::atomic<bool> peer_closed{false};
  RawPeer peer([&](int fd) {
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    // Our end has shut its sending side; some last words, then the close the graceful close waits for.
    g_usleep(50000);
    send(fd, "bye", 3, MSG_NOSIGNAL);
    // Set before RawPeer closes the descriptor, so a close that waited for the end of the stream
    // must find it true. One that stopped at "bye" could return too early.
    peer_closed = true;
  });
  Ref<GSocketConnection> connection = connect_to(peer.port());
  ASSERT_TRUE(G_IS_TCP_CONNECTION(connection.get()));
  g_tcp_connection_set_graceful_disconnect(G_TCP_CONNECTION(connection.get()), TRUE);
  Error error;
  EXPECT_TRUE(g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, error.out())) << error.message();
  EXPECT_TRUE(peer_closed);
}

TEST(Connection, AsynchronousGracefulCloseAndACancelledOne) {
  std::atomic<bool> peer_closed{false};
  RawPeer peer([&](int fd) {
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    // The delay gives a close that did not wait time to finish first, and the flag would then
    // still be false.
    g_usleep(30000);
    peer_closed = true;
  });
  Ref<GSocketConnection> connection = connect_to(peer.port());
  g_tcp_connection_set_graceful_disconnect(G_TCP_CONNECTION(connection.get()), TRUE);
  AsyncCapture capture;
  g_io_stream_close_async(G_IO_STREAM(connection.get()), G_PRIORITY_DEFAULT, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Error error;
  EXPECT_TRUE(g_io_stream_close_finish(G_IO_STREAM(connection.get()), capture.result, error.out()));
  EXPECT_TRUE(peer_closed);

  // A cancelled cancellable skips the wait for the peer.
  RawPeer silent([](int fd) {
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  });
  Ref<GSocketConnection> other = connect_to(silent.port());
  g_tcp_connection_set_graceful_disconnect(G_TCP_CONNECTION(other.get()), TRUE);
  Ref<GCancellable> cancellable(g_cancellable_new());
  g_cancellable_cancel(cancellable);
  // The close still reports success and the socket is closed: cancellation cuts the wait short but
  // is not treated as a failure.
  EXPECT_TRUE(g_io_stream_close(G_IO_STREAM(other.get()), cancellable, error.out()));
  EXPECT_TRUE(g_socket_is_closed(g_socket_connection_get_socket(other)));
}

TEST(Connection, ControlMessagesAreUnknown) {
  LogCapture log;
  char payload[4] = {};
  // No class is known for this pair of numbers, so the result is null and the log names the pair
  // in argument order, 1:2.
  EXPECT_EQ(g_socket_control_message_deserialize(1, 2, sizeof payload, payload), nullptr);
  EXPECT_TRUE(log.contains("unknown control message type 1:2"));
}

}  // namespace
