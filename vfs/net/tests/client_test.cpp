// The socket client over loopback: the walk over a connectable's addresses (a refusing address passed over, the
// last refusal reported, an empty walk), the local address and the family it implies, host texts through the
// parser and localhost, services through the tests' DNS responder, cancellation, and the asynchronous form,
// which hands back a blocking socket.
#include "support/streamio_test.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/dns_responder.h"

using namespace streamio_test;

namespace {

// A listening POSIX socket on a kernel-chosen port of 127.0.0.1; connections wait in its backlog.
class Listener {
 public:
  // Binding with port 0 leaves the choice to the kernel. The socket already listens when the
  // constructor returns, so a client can connect to port() although nobody has called accept.
  explicit Listener(int backlog = 16) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, backlog), 0);
    socklen_t length = sizeof address;
    // Reads the chosen port back. length must hold the full size of the structure on entry,
    // because the call uses it as both input and output.
    getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(fd_); }
  guint16 port() const { return port_; }
  // The address the next waiting connection came from.
  std::string accept_peer() {
    sockaddr_in peer = {};
    socklen_t length = sizeof peer;
    // Blocks while the queue is empty, so a connection must have been made first. The descriptor
    // is closed again at once, since the caller wants just the address.
    int fd = accept(fd_, reinterpret_cast<sockaddr *>(&peer), &length);
    EXPECT_GE(fd, 0);
    close(fd);
    char text[INET_ADDRSTRLEN];
    // The returned string is a copy, so it does not depend on the local buffer.
    return inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  }

 private:
  int fd_;
  guint16 port_;
};

// A loopback port with nothing listening: connections to it are refused.
guint16 closed_port() {
  // The listener lives for this call alone: its port is read first, then the destructor closes the
  // socket.
  Listener gone;
  return gone.port();
}

// Returns a newly made address that the caller has to release. Tests put it in a Ref, and
// address_list_next passes it on to whoever asked for it.
GSocketAddress *loopback_at(guint16 port) {
  Ref<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  return g_inet_socket_address_new(loopback, port);
}

// A connectable that yields a fixed list of addresses, so the client's walk is seen without a resolver.
struct AddressList {
  // Must stay the first member, because GObject treats a pointer to the instance as a pointer to
  // its parent.
  GObject parent_instance;
  // Borrowed from the Ports that made this object, and read each time an enumeration starts.
  std::vector<guint16> *ports;
};
struct AddressListClass {
  GObjectClass parent_class;
};
struct AddressListEnumerator {
  GSocketAddressEnumerator parent_instance;
  // GObject allocates the instance without running C++ constructors, so the init function builds
  // this vector and finalize destroys it.
  std::vector<guint16> ports;
  // Index of the next port to hand out. It starts at 0 because GObject clears instance memory.
  size_t next;
};
struct AddressListEnumeratorClass {
  GSocketAddressEnumeratorClass parent_class;
};

// Defines the get_type function and the parent_class pointer used by finalize, and declares the
// init and class_init functions that follow.
G_DEFINE_TYPE(AddressListEnumerator, address_list_enumerator, G_TYPE_SOCKET_ADDRESS_ENUMERATOR)
GSocketAddress *address_list_next(GSocketAddressEnumerator *enumerator, GCancellable *, GError **) {
  auto *self = reinterpret_cast<AddressListEnumerator *>(enumerator);
  // Null without an error ends the walk. The index advances as the port is read, so each port is
  // handed out once per enumerator.
  return self->next < self->ports.size() ? loopback_at(self->ports[self->next++]) : nullptr;
}
void address_list_enumerator_finalize(GObject *object) {
  // Matches the placement new in the init function; without this call the vector's storage would
  // leak. The parent's finalize runs last, since it ends the object's life.
  reinterpret_cast<AddressListEnumerator *>(object)->ports.~vector();
  G_OBJECT_CLASS(address_list_enumerator_parent_class)->finalize(object);
}
void address_list_enumerator_class_init(AddressListEnumeratorClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = address_list_enumerator_finalize;
  // Just the synchronous next is supplied, so asynchronous walks go through the base class's own
  // implementation.
  G_SOCKET_ADDRESS_ENUMERATOR_CLASS(klass)->next = address_list_next;
}
// Placement new starts the vector's life in the cleared memory, so that address_list_enumerate can
// assign to it.
void address_list_enumerator_init(AddressListEnumerator *self) { new (&self->ports) std::vector<guint16>(); }

GSocketAddressEnumerator *address_list_enumerate(GSocketConnectable *connectable) {
  auto *enumerator = static_cast<AddressListEnumerator *>(g_object_new(address_list_enumerator_get_type(), nullptr));
  // A copy per enumerator means every walk starts at the first port. The same list can then serve
  // a synchronous connect and an asynchronous one.
  enumerator->ports = *reinterpret_cast<AddressList *>(connectable)->ports;
  return G_SOCKET_ADDRESS_ENUMERATOR(enumerator);
}
void address_list_iface_init(GSocketConnectableIface *iface) { iface->enumerate = address_list_enumerate; }
G_DEFINE_TYPE_WITH_CODE(AddressList, address_list, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_SOCKET_CONNECTABLE, address_list_iface_init))
void address_list_class_init(AddressListClass *) {}
void address_list_init(AddressList *) {}

// Keeps the port list alive beside the connectable that points at it. It has to stay where it was
// built, because the object holds the address of the ports member. connectable is declared last
// and so is released before the vector is destroyed.
struct Ports {
  std::vector<guint16> ports;
  Ref<GSocketConnectable> connectable;
  explicit Ports(std::vector<guint16> list) : ports(std::move(list)) {
    auto *object = static_cast<AddressList *>(g_object_new(address_list_get_type(), nullptr));
    object->ports = &ports;
    connectable.reset(G_SOCKET_CONNECTABLE(object));
  }
};

// Gives the asynchronous connect the shape of the synchronous one: start it, run the loop until
// the callback has fired, then collect the connection or the error. Tests can hold both forms to
// the same expectations.
GSocketConnection *connect_async(GSocketClient *client, GSocketConnectable *connectable, GCancellable *cancellable,
                                 Error &error) {
  AsyncCapture capture;
  g_socket_client_connect_async(client, connectable, cancellable, AsyncCapture::callback, &capture);
  capture.wait();
  return g_socket_client_connect_finish(client, capture.result, error.out());
}

}  // namespace

TEST(SocketClient, WalksTheAddressesUntilOneConnects) {
  Listener listener;
  Ref<GSocketClient> client(g_socket_client_new());
  // The listener already holds its port, so closed_port cannot return the same number. Both
  // refusals have to be passed over to reach the third entry.
  Ports list({closed_port(), closed_port(), listener.port()});
  for (bool async : {false, true}) {
    Error error;
    Ref<GSocketConnection> connection(async ? connect_async(client, list.connectable, nullptr, error)
                                            : g_socket_client_connect(client, list.connectable, nullptr, error.out()));
    ASSERT_NE(connection.get(), nullptr) << error.message();
    EXPECT_TRUE(G_IS_TCP_CONNECTION(connection.get()));
    GSocket *socket = g_socket_connection_get_socket(connection);
    EXPECT_TRUE(g_socket_get_blocking(socket));  // the asynchronous connect switches it back
    Ref<GSocketAddress> remote(g_socket_connection_get_remote_address(connection, error.out()));
    // The remote port tells which entry of the list was connected.
    EXPECT_EQ(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(remote.get())), listener.port());
  }
}

TEST(SocketClient, AsynchronousConnectRunsInTheCallersContext) {
  Listener listener;
  Ref<GSocketClient> client(g_socket_client_new());
  Ports list({closed_port(), listener.port()});
  GMainContext *context = g_main_context_new();
  // Pushed before the connect starts, because GIO takes the thread-default context at the start of
  // an operation and delivers the callback there.
  g_main_context_push_thread_default(context);
  AsyncCapture capture;
  g_socket_client_connect_async(client, list.connectable, nullptr, AsyncCapture::callback, &capture);
  // The private context has to be the one that runs, since the callback is due there and not in
  // the default context.
  capture.wait(context);
  EXPECT_EQ(capture.context, context);
  Error error;
  Ref<GSocketConnection> connection(g_socket_client_connect_finish(client, capture.result, error.out()));
  // EXPECT rather than ASSERT, so that the context is popped and released even when the connect
  // failed. Left pushed, it would affect later tests on this thread.
  EXPECT_NE(connection.get(), nullptr) << error.message();
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

TEST(SocketClient, ReportsTheLastAttemptOrAnUnknownError) {
  Ref<GSocketClient> client(g_socket_client_new());
  Ports refusing({closed_port(), closed_port()});
  Error error;
  EXPECT_EQ(g_socket_client_connect(client, refusing.connectable, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_FAILED, "Error connecting: Connection refused");
  EXPECT_EQ(connect_async(client, refusing.connectable, nullptr, error), nullptr);
  expect_io_error(error, G_IO_ERROR_FAILED, "Error connecting: Connection refused");

  // With no address there is no attempt and no error to pass on, so the client has to supply a
  // message of its own.
  Ports none({});
  EXPECT_EQ(g_socket_client_connect(client, none.connectable, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_FAILED, "Unknown error on connect");
  EXPECT_EQ(connect_async(client, none.connectable, nullptr, error), nullptr);
  expect_io_error(error, G_IO_ERROR_FAILED, "Unknown error on connect");
}

TEST(SocketClient, LocalAddressIsBoundAndGivesTheFamily) {
  Listener listener;
  Ref<GSocketClient> client(g_socket_client_new());
  Ports list({listener.port()});
  // Port 0 fixes the local address but leaves the port to the kernel.
  Ref<GSocketAddress> local(loopback_at(0));
  g_socket_client_set_local_address(client, local);
  // The getter returns the same object that was set.
  EXPECT_EQ(g_socket_client_get_local_address(client), local.get());
  Error error;
  Ref<GSocketConnection> connection(g_socket_client_connect(client, list.connectable, nullptr, error.out()));
  ASSERT_NE(connection.get(), nullptr) << error.message();
  // The connection is already waiting in the backlog, so accept returns without a second thread.
  EXPECT_EQ(listener.accept_peer(), "127.0.0.1");

  // An IPv6 local address makes IPv6 sockets, which cannot reach an IPv4 address.
  Ref<GInetAddress> any6(g_inet_address_new_any(G_SOCKET_FAMILY_IPV6));
  Ref<GSocketAddress> local6(g_inet_socket_address_new(any6, 0));
  g_socket_client_set_local_address(client, local6);
  EXPECT_EQ(g_socket_client_connect(client, list.connectable, nullptr, error.out()), nullptr);
  // Any error will do here; the check does not depend on which one the system reports.
  EXPECT_NE(error.error, nullptr);
  error.clear();

  // A bind that fails is the attempt's error.
  Ref<GSocketAddress> taken(loopback_at(listener.port()));
  // The listener still holds this address and port, so the bind fails with "address in use" before
  // a connection is tried.
  g_socket_client_set_local_address(client, taken);
  EXPECT_EQ(g_socket_client_connect(client, list.connectable, nullptr, error.out()), nullptr);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE)) << error.message();
}

TEST(SocketClient, HostTextsAndServices) {
  Listener listener;
  Ref<GSocketClient> client(g_socket_client_new());
  Error error;
  // localhost may come first as ::1, where nothing listens: the walk goes on to 127.0.0.1.
  std::string host = "localhost:" + std::to_string(listener.port());
  // The port written in the text must win over the default of 1 passed beside it.
  Ref<GSocketConnection> connection(g_socket_client_connect_to_host(client, host.c_str(), 1, nullptr, error.out()));
  EXPECT_NE(connection.get(), nullptr) << error.message();
  // This text has no port, so the default argument supplies it.
  connection.reset(g_socket_client_connect_to_host(client, "127.0.0.1", listener.port(), nullptr, error.out()));
  EXPECT_NE(connection.get(), nullptr) << error.message();

  // A colon with nothing after it is an error in the text. The default port 80 does not fill the
  // gap.
  EXPECT_EQ(g_socket_client_connect_to_host(client, "host:", 80, nullptr, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_INVALID_ARGUMENT,
                  "If a ':' character is given, it must be followed by a port (in hostname 'host:').");
  AsyncCapture capture;
  // The same mistake in the asynchronous form is reported by the finish function, not by this
  // call.
  g_socket_client_connect_to_host_async(client, "host:", 80, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  EXPECT_EQ(g_socket_client_connect_to_host_finish(client, capture.result, error.out()), nullptr);
  EXPECT_TRUE(error.is(G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT));
  error.clear();

  capture.reset();
  g_socket_client_connect_to_host_async(client, host.c_str(), 1, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  connection.reset(g_socket_client_connect_to_host_finish(client, capture.result, error.out()));
  EXPECT_NE(connection.get(), nullptr) << error.message();

  DnsResponder dns;
  // The call for a service takes no port, so the connects below can reach the listener only by
  // using the host and port of this answer.
  dns.answer({{"localhost", listener.port(), 0, 0}});
  connection.reset(g_socket_client_connect_to_service(client, "example", "test", nullptr, error.out()));
  EXPECT_NE(connection.get(), nullptr) << error.message();
  // Service and protocol labels come before the domain, so "example" and "test" make
  // "_test._tcp.example".
  EXPECT_EQ(dns.last_name(), "_test._tcp.example");
  capture.reset();
  g_socket_client_connect_to_service_async(client, "example", "test", nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  connection.reset(g_socket_client_connect_to_service_finish(client, capture.result, error.out()));
  EXPECT_NE(connection.get(), nullptr) << error.message();
}

TEST(SocketClient, Cancellation) {
  Listener listener;
  Ref<GSocketClient> client(g_socket_client_new());
  Ports list({listener.port()});
  Ref<GCancellable> cancellable(g_cancellable_new());
  // Cancelled before anything starts. The listener would accept the connection, so a client that
  // ignored the cancellable would succeed and fail this test.
  g_cancellable_cancel(cancellable);
  Error error;
  EXPECT_EQ(g_socket_client_connect(client, list.connectable, cancellable, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_CANCELLED, "Operation was cancelled");
  EXPECT_EQ(connect_async(client, list.connectable, cancellable, error), nullptr);
  expect_io_error(error, G_IO_ERROR_CANCELLED, "Operation was cancelled");
}

TEST(SocketClient, CancellingAConnectInProgress) {
  // A listener whose accept queue is full drops further SYNs, so a connect to it stays in progress.
  Listener full(0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(full.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> fillers;
  // A backlog of 0 leaves room for very few connections, and four attempts fill it. The sockets
  // are non-blocking so that the attempts which get no answer do not stall the test, and their
  // results are ignored for that reason.
  for (int i = 0; i < 4; i++) {
    int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
    fillers.push_back(filler);
  }
  // Gives the kernel time to settle the fillers before the connect under test begins.
  g_usleep(50 * 1000);

  Ref<GSocketClient> client(g_socket_client_new());
  Ports list({full.port()});
  Ref<GCancellable> cancellable(g_cancellable_new());
  AsyncCapture capture;
  g_socket_client_connect_async(client, list.connectable, cancellable, AsyncCapture::callback, &capture);
  // Runs the loop for at least 20 times 5 ms, or 100 ms, so the operation can move from its start
  // to a pending connect. FALSE keeps an iteration from blocking when nothing is ready.
  for (int i = 0; i < 20; i++) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(5 * 1000);
  }
  // Had the connect finished already, cancelling would prove nothing, so the test stops here.
  ASSERT_EQ(capture.calls, 0) << "the connect did not stay in progress";
  gint64 start = g_get_monotonic_time();
  g_cancellable_cancel(cancellable);
  capture.wait();
  // Monotonic time is in microseconds, so the limit is half a second. Cancelling has to wake the
  // pending connect rather than leave it to the system's own timeout.
  EXPECT_LT(g_get_monotonic_time() - start, 500 * 1000);
  Error error;
  EXPECT_EQ(g_socket_client_connect_finish(client, capture.result, error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_CANCELLED, "Operation was cancelled");
  // The fillers stay open until now to keep the queue full while the connect is pending.
  for (int filler : fillers) close(filler);
}

TEST(SocketClient, SettersNotifyOnChange) {
  Ref<GSocketClient> client(g_socket_client_new());
  EXPECT_EQ(g_socket_client_get_family(client), G_SOCKET_FAMILY_INVALID);
  EXPECT_EQ(g_socket_client_get_socket_type(client), G_SOCKET_TYPE_STREAM);
  EXPECT_EQ(g_socket_client_get_protocol(client), G_SOCKET_PROTOCOL_DEFAULT);
  std::vector<std::string> notified;
  // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast.
  // "notify" without a property name fires for every property.
  g_signal_connect(client.get(), "notify", G_CALLBACK(+[](GObject *, GParamSpec *spec, gpointer data) {
                     static_cast<std::vector<std::string> *>(data)->push_back(spec->name);
                   }),
                   &notified);
  // The family is already INVALID and the type below already STREAM, so these two calls must stay
  // silent, while IPV4 and TCP are real changes.
  g_socket_client_set_family(client, G_SOCKET_FAMILY_INVALID);
  g_socket_client_set_family(client, G_SOCKET_FAMILY_IPV4);
  g_socket_client_set_socket_type(client, G_SOCKET_TYPE_STREAM);
  g_socket_client_set_protocol(client, G_SOCKET_PROTOCOL_TCP);
  // A notification is expected here even though this client was never given a local address.
  g_socket_client_set_local_address(client, nullptr);
  EXPECT_EQ(notified, (std::vector<std::string>{"family", "protocol", "local-address"}));
}
