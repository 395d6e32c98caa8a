// The socket object: creation around a new or an existing descriptor, its properties and validity test, the
// mapping of errno values, and readiness through waits, checks and main-loop sources.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>

#include "gsocket_internal.h"

// Wraps one platform socket in a GObject. Construction makes a new descriptor or examines a given
// one and keeps a failure in the private record; the initable step that follows hands that failure
// to the caller. Readiness is shared state: a wait, check or source registers a pointer to its
// condition, poll() is asked for the union of the registered conditions, and its results are added
// to sticky event bits, from which the GIOCondition flags are computed. A registration must be
// withdrawn before its condition goes out of scope and before the socket is finalized.
enum {
  PROP_0,
  PROP_FAMILY,
  PROP_TYPE,
  PROP_PROTOCOL,
  PROP_FD,
  PROP_BLOCKING,
  PROP_LISTEN_BACKLOG,
  PROP_KEEPALIVE,
  PROP_LOCAL_ADDRESS,
  PROP_REMOTE_ADDRESS
};

// Declared ahead because the type definition below names it.
static void g_socket_initable_iface_init(GInitableIface *iface);

STREAMIO_TYPE_NAMES(Socket)
STREAMIO_PRIVATE_NAME(Socket)
G_DEFINE_TYPE_WITH_CODE(StreamioSocket, g_socket, G_TYPE_OBJECT,
                        G_ADD_PRIVATE(StreamioSocket)
                            G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, g_socket_initable_iface_init))

GIOErrorEnum _g_socket_io_error_from_errno(int err) {
  // Values not listed, such as ECONNREFUSED, end as the general G_IO_ERROR_FAILED, so callers can
  // tell them apart only by the message.
  switch (err) {
    case EBADF:
    case ENOTSOCK:
    case EINVAL: return G_IO_ERROR_INVALID_ARGUMENT;
    case EACCES:
    case EPERM: return G_IO_ERROR_PERMISSION_DENIED;
    // Where both names have the same number, as on Linux, a second label would be a duplicate case
    // and not compile; hence the preprocessor test.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return G_IO_ERROR_WOULD_BLOCK;
    case EPROTONOSUPPORT:
    case ESOCKTNOSUPPORT:
    case EOPNOTSUPP:
    case EPFNOSUPPORT:
    case EAFNOSUPPORT: return G_IO_ERROR_NOT_SUPPORTED;
    case EADDRINUSE: return G_IO_ERROR_ADDRESS_IN_USE;
    case ECANCELED: return G_IO_ERROR_CANCELLED;
    default: return G_IO_ERROR_FAILED;
  }
}

void _g_socket_set_errno_error(GError **error, int err, const char *format) {
  // err is a parameter rather than read from errno here, so a caller can save errno before later
  // calls overwrite it.
  g_set_error(error, G_IO_ERROR, _g_socket_io_error_from_errno(err), format, g_strerror(err));
}

gboolean _g_socket_check(GSocket *socket, GError **error) {
  GSocketPrivate *priv = socket->priv;
  // The order matters: a socket whose construction failed still has inited set by the initable
  // step, so the second test reports the stored reason, and closed is looked at only for a socket
  // that once worked.
  if (!priv->inited) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_INITIALIZED, _("Invalid socket, not initialized"));
    return FALSE;
  }
  if (priv->construct_error != nullptr) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_INITIALIZED, _("Invalid socket, initialization failed due to: %s"),
                priv->construct_error->message);
    return FALSE;
  }
  if (priv->closed) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CLOSED, _("Socket is already closed"));
    return FALSE;
  }
  return TRUE;
}

void _g_socket_clear_events(GSocket *socket, guint32 events) {
  // Event and error bits go together, so a consumed failure cannot colour a later event of the
  // same kind. With events 34 (WRITE and CLOSE) and errors 2, clearing WRITE leaves events 32 and
  // errors 0.
  socket->priv->current_events &= ~events;
  socket->priv->current_errors &= ~events;
}

// ---- creation ----

static void set_construct_error(GSocket *socket, int err, const char *format) {
  // A GError location must be empty before it is set, so an earlier error is dropped first and the
  // last one wins.
  g_clear_error(&socket->priv->construct_error);
  _g_socket_set_errno_error(&socket->priv->construct_error, err, format);
}

// Fills the record of a descriptor made elsewhere by asking the platform. A failed type or name
// query is kept as the construction error and ends the examination; the protocol is not queried
// and keeps its property value.
static void learn_from_fd(GSocket *socket) {
  GSocketPrivate *priv = socket->priv;
  int value = 0;
  socklen_t length = sizeof value;
  if (getsockopt(priv->fd, SOL_SOCKET, SO_TYPE, &value, &length) != 0) {
    set_construct_error(socket, errno, _("creating GSocket from fd: %s"));
    return;
  }
  switch (value) {
    case SOCK_STREAM: priv->type = G_SOCKET_TYPE_STREAM; break;
    case SOCK_DGRAM: priv->type = G_SOCKET_TYPE_DATAGRAM; break;
    case SOCK_SEQPACKET: priv->type = G_SOCKET_TYPE_SEQPACKET; break;
    // An unfamiliar type is recorded as invalid but does not make construction fail.
    default: priv->type = G_SOCKET_TYPE_INVALID;
  }
  sockaddr_storage address;
  // length is both input and output of these calls, so it is set to the full buffer size again
  // before each one.
  length = sizeof address;
  if (getsockname(priv->fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    set_construct_error(socket, errno, _("creating GSocket from fd: %s"));
    return;
  }
  // ss_family may be read only if the platform wrote at least that many bytes.
  priv->family = length >= sizeof(sa_family_t) ? _g_socket_family_from_native(address.ss_family)
                                               : G_SOCKET_FAMILY_INVALID;
  if (priv->family != G_SOCKET_FAMILY_INVALID) {
    length = sizeof address;
    // getpeername succeeds only for a socket with a peer, which is how an already connected
    // descriptor is recognised. Its failure is an ordinary answer, not a construction error.
    if (getpeername(priv->fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) priv->connected = TRUE;
  }
  length = sizeof value;
  // Assigned directly, since the option is already in force: the setter would call setsockopt and
  // notify.
  priv->keepalive = getsockopt(priv->fd, SOL_SOCKET, SO_KEEPALIVE, &value, &length) == 0 && value != 0;
}

// Returns -1 for a type without a platform counterpart, which create_fd turns into an
// invalid-argument error before socket() is called.
static int native_type(GSocketType type) {
  switch (type) {
    case G_SOCKET_TYPE_STREAM: return SOCK_STREAM;
    case G_SOCKET_TYPE_DATAGRAM: return SOCK_DGRAM;
    case G_SOCKET_TYPE_SEQPACKET: return SOCK_SEQPACKET;
    default: return -1;
  }
}

static void create_fd(GSocket *socket) {
  GSocketPrivate *priv = socket->priv;
  // Both argument tests leave fd at -1 and store the error instead of returning it, because a
  // GObject constructor has no way to fail; g_socket_initable_init reports it.
  if (priv->protocol == G_SOCKET_PROTOCOL_UNKNOWN) {
    g_set_error(&priv->construct_error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Unable to create socket: %s"),
                _("Unknown protocol was specified"));
    return;
  }
  int type = native_type(priv->type);
  if (type < 0) {
    g_set_error(&priv->construct_error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Unable to create socket: %s"),
                _("Unknown socket type was specified"));
    return;
  }
  // Sockets stay non-blocking for their whole life; the "blocking" property is kept by waiting first.
  priv->fd = ::socket(_g_socket_family_to_native(priv->family), type | SOCK_NONBLOCK | SOCK_CLOEXEC, priv->protocol);
  // CLOEXEC and NONBLOCK are passed to socket() itself, so a concurrent fork and exec finds no
  // moment at which the descriptor could be inherited.
  if (priv->fd < 0) set_construct_error(socket, errno, _("Unable to create socket: %s"));
}

// Runs once the construct-only properties are set, so fd tells the two ways of creation apart. A
// given -1 counts as no descriptor: g_socket_new_from_fd(-1) goes to create_fd and fails there,
// because the protocol is still unknown.
static void g_socket_constructed(GObject *object) {
  GSocket *socket = G_SOCKET(object);
  GSocketPrivate *priv = socket->priv;
  if (priv->fd >= 0) learn_from_fd(socket);
  else create_fd(socket);
  if (priv->fd >= 0 && priv->construct_error == nullptr) {
    // Needed for a descriptor made elsewhere, which may be in blocking mode. The present flags are
    // read first so that O_NONBLOCK is added without losing the others; a failure is only logged.
    int flags = fcntl(priv->fd, F_GETFL);
    if (flags < 0 || fcntl(priv->fd, F_SETFL, flags | O_NONBLOCK) < 0)
      g_warning("Error setting socket status flags: %s", g_strerror(errno));
  }
  G_OBJECT_CLASS(g_socket_parent_class)->constructed(object);
}

static gboolean g_socket_initable_init(GInitable *initable, GCancellable *cancellable, GError **error) {
  GSocket *socket = G_SOCKET(initable);
  // Refused before inited is set, so the socket then still counts as not initialised.
  if (cancellable != nullptr) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Cancellable initialization not supported"));
    return FALSE;
  }
  // Set even when construction failed; _g_socket_check then gives the stored reason instead of
  // "not initialized".
  socket->priv->inited = TRUE;
  if (socket->priv->construct_error != nullptr) {
    // A copy, because the original stays in the record for later calls of _g_socket_check and is
    // freed in finalize.
    if (error != nullptr) *error = g_error_copy(socket->priv->construct_error);
    return FALSE;
  }
  return TRUE;
}

static void g_socket_initable_iface_init(GInitableIface *iface) { iface->init = g_socket_initable_init; }

// The first four properties are construct-only and just fill the record for g_socket_constructed.
// The others go through the public setters, which compare, apply and notify.
static void g_socket_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GSocket *socket = G_SOCKET(object);
  switch (prop_id) {
    case PROP_FAMILY: socket->priv->family = static_cast<GSocketFamily>(g_value_get_enum(value)); break;
    case PROP_TYPE: socket->priv->type = static_cast<GSocketType>(g_value_get_enum(value)); break;
    case PROP_PROTOCOL: socket->priv->protocol = static_cast<GSocketProtocol>(g_value_get_enum(value)); break;
    case PROP_FD: socket->priv->fd = g_value_get_int(value); break;
    case PROP_BLOCKING: g_socket_set_blocking(socket, g_value_get_boolean(value)); break;
    case PROP_LISTEN_BACKLOG: g_socket_set_listen_backlog(socket, g_value_get_int(value)); break;
    case PROP_KEEPALIVE: g_socket_set_keepalive(socket, g_value_get_boolean(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_socket_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GSocket *socket = G_SOCKET(object);
  switch (prop_id) {
    case PROP_FAMILY: g_value_set_enum(value, socket->priv->family); break;
    case PROP_TYPE: g_value_set_enum(value, socket->priv->type); break;
    case PROP_PROTOCOL: g_value_set_enum(value, socket->priv->protocol); break;
    case PROP_FD: g_value_set_int(value, socket->priv->fd); break;
    case PROP_BLOCKING: g_value_set_boolean(value, socket->priv->blocking); break;
    case PROP_LISTEN_BACKLOG: g_value_set_int(value, socket->priv->listen_backlog); break;
    case PROP_KEEPALIVE: g_value_set_boolean(value, socket->priv->keepalive); break;
    // The value takes over the returned reference, so no unref follows. Errors are dropped here,
    // as a property read has no way to report them.
    case PROP_LOCAL_ADDRESS: g_value_take_object(value, g_socket_get_local_address(socket, nullptr)); break;
    case PROP_REMOTE_ADDRESS: g_value_take_object(value, g_socket_get_remote_address(socket, nullptr)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_socket_finalize(GObject *object) {
  GSocket *socket = G_SOCKET(object);
  STREAMIO_TAKE_OVER(socket);
  g_clear_error(&socket->priv->construct_error);
  // The object owns its descriptor, including one passed to g_socket_new_from_fd. After
  // g_socket_close the number may already belong to another file, so it must not be closed again.
  if (socket->priv->fd >= 0 && !socket->priv->closed) close(socket->priv->fd);
  // Holds because each source keeps a reference to the socket until its watch is removed, and
  // waits and checks remove theirs before they return.
  g_assert(socket->priv->requested_conditions == nullptr);
  G_OBJECT_CLASS(g_socket_parent_class)->finalize(object);
}

static void g_socket_class_init(GSocketClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->constructed = g_socket_constructed;
  gobject_class->set_property = g_socket_set_property;
  gobject_class->get_property = g_socket_get_property;
  gobject_class->finalize = g_socket_finalize;
  // Construct-only, so that family, type, protocol and descriptor cannot change under an existing
  // socket.
  auto construct = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  auto readwrite = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  auto readable = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(gobject_class, PROP_FAMILY,
                                  g_param_spec_enum("family", _("Socket family"), _("The sockets address family"),
                                                    G_TYPE_SOCKET_FAMILY, G_SOCKET_FAMILY_INVALID, construct));
  g_object_class_install_property(gobject_class, PROP_TYPE,
                                  g_param_spec_enum("type", _("Socket type"), _("The sockets type"), G_TYPE_SOCKET_TYPE,
                                                    G_SOCKET_TYPE_STREAM, construct));
  g_object_class_install_property(
      gobject_class, PROP_PROTOCOL,
      g_param_spec_enum("protocol", _("Socket protocol"), _("The id of the protocol to use, or -1 for unknown"),
                        G_TYPE_SOCKET_PROTOCOL, G_SOCKET_PROTOCOL_UNKNOWN, construct));
  g_object_class_install_property(gobject_class, PROP_FD,
                                  g_param_spec_int("fd", _("File descriptor"), _("The sockets file descriptor"),
                                                   G_MININT, G_MAXINT, -1, construct));
  g_object_class_install_property(
      gobject_class, PROP_BLOCKING,
      g_param_spec_boolean("blocking", _("blocking"), _("Whether or not I/O on this socket is blocking"), TRUE,
                           readwrite));
  // Not a construct property: GObject does not apply the default 10 by itself, so g_socket_init
  // sets the same number. The same holds for blocking.
  g_object_class_install_property(
      gobject_class, PROP_LISTEN_BACKLOG,
      g_param_spec_int("listen-backlog", _("Listen backlog"), _("Outstanding connections in the listen queue"), 0,
                       G_MAXINT, 10, readwrite));
  g_object_class_install_property(
      gobject_class, PROP_KEEPALIVE,
      g_param_spec_boolean("keepalive", _("Keep connection alive"),
                           _("Keep connection alive by sending periodic pings"), FALSE, readwrite));
  g_object_class_install_property(
      gobject_class, PROP_LOCAL_ADDRESS,
      g_param_spec_object("local-address", _("Local address"), _("The local address the socket is bound to"),
                          G_TYPE_SOCKET_ADDRESS, readable));
  g_object_class_install_property(
      gobject_class, PROP_REMOTE_ADDRESS,
      g_param_spec_object("remote-address", _("Remote address"), _("The remote address the socket is connected to"),
                          G_TYPE_SOCKET_ADDRESS, readable));
}

static void g_socket_init(GSocket *socket) {
  socket->priv = static_cast<GSocketPrivate *>(g_socket_get_instance_private(socket));
  // Private data starts zero-filled, so only fields with another default are set. fd needs it
  // most, because 0 is a valid descriptor and would send g_socket_constructed to learn_from_fd.
  socket->priv->fd = -1;
  socket->priv->blocking = TRUE;
  socket->priv->listen_backlog = 10;
  socket->priv->protocol = G_SOCKET_PROTOCOL_UNKNOWN;
  socket->priv->type = G_SOCKET_TYPE_STREAM;
}

GSocket *g_socket_new(GSocketFamily family, GSocketType type, GSocketProtocol protocol, GError **error) {
  // g_initable_new constructs the object and then runs g_socket_initable_init; if that fails, it
  // releases the object and returns null, which the cast lets through.
  return G_SOCKET(
      g_initable_new(G_TYPE_SOCKET, nullptr, error, "family", family, "type", type, "protocol", protocol, nullptr));
}

GSocket *g_socket_new_from_fd(gint fd, GError **error) {
  return G_SOCKET(g_initable_new(G_TYPE_SOCKET, nullptr, error, "fd", fd, nullptr));
}

// ---- properties ----

int g_socket_get_fd(GSocket *socket) {
  g_return_val_if_fail(G_IS_SOCKET(socket), -1);
  // The number is kept after g_socket_close, so a result of 0 or more does not prove that the
  // descriptor is still open.
  return socket->priv->fd;
}

GSocketFamily g_socket_get_family(GSocket *socket) {
  g_return_val_if_fail(G_IS_SOCKET(socket), G_SOCKET_FAMILY_INVALID);
  return socket->priv->family;
}

GSocketType g_socket_get_socket_type(GSocket *socket) {
  g_return_val_if_fail(G_IS_SOCKET(socket), G_SOCKET_TYPE_INVALID);
  return socket->priv->type;
}

GSocketProtocol g_socket_get_protocol(GSocket *socket) {
  g_return_val_if_fail(G_IS_SOCKET(socket), G_SOCKET_PROTOCOL_UNKNOWN);
  return socket->priv->protocol;
}

void g_socket_set_blocking(GSocket *socket, gboolean blocking) {
  g_return_if_fail(G_IS_SOCKET(socket));
  // Reduced to 0 or 1 because the field is one bit wide: a true value of 2 would otherwise be
  // stored as 0. The descriptor's own mode is not touched.
  blocking = blocking != FALSE;
  if (socket->priv->blocking == static_cast<guint>(blocking)) return;
  socket->priv->blocking = blocking;
  g_object_notify(G_OBJECT(socket), "blocking");
}

gboolean g_socket_get_blocking(GSocket *socket) {
  g_return_val_if_fail(G_IS_SOCKET(socket), FALSE);
  return socket->priv->blocking;
}

void g_socket_set_keepalive(GSocket *socket, gboolean keepalive) {
  g_return_if_fail(G_IS_SOCKET(socket));
  keepalive = keepalive != FALSE;
  if (socket->priv->keepalive == static_cast<guint>(keepalive)) return;
  int value = keepalive;
  // The platform is changed before the record, so after a failure the property still shows the old
  // setting and no notification is sent.
  if (setsockopt(socket->priv->fd, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value) != 0) {
    g_warning("error setting keepalive: %s", g_strerror(errno));
    return;
  }
  socket->priv->keepalive = keepalive;
  g_object_notify(G_OBJECT(socket), "keepalive");
}

gboolean g_socket_get_keepalive(GSocket *socket) {
  g_return_val_if_fail(G_IS_SOCKET(socket), FALSE);
  return socket->priv->keepalive;
}

gint g_socket_get_listen_backlog(GSocket *socket) {
  g_return_val_if_fail(G_IS_SOCKET(socket), 0);
  return socket->priv->listen_backlog;
}

void g_socket_set_listen_backlog(GSocket *socket, gint backlog) {
  g_return_if_fail(G_IS_SOCKET(socket));
  // The backlog is fixed once the socket listens; a later call is logged as a programming error
  // and changes nothing.
  g_return_if_fail(!socket->priv->listening);
  if (socket->priv->listen_backlog == backlog) return;
  socket->priv->listen_backlog = backlog;
  g_object_notify(G_OBJECT(socket), "listen-backlog");
}

gboolean g_socket_is_connected(GSocket *socket) {
  g_return_val_if_fail(G_IS_SOCKET(socket), FALSE);
  return socket->priv->connected;
}

gboolean g_socket_is_closed(GSocket *socket) {
  g_return_val_if_fail(G_IS_SOCKET(socket), FALSE);
  return socket->priv->closed;
}

gboolean g_socket_speaks_ipv4(GSocket *socket) {
  g_return_val_if_fail(G_IS_SOCKET(socket), FALSE);
  switch (socket->priv->family) {
    case G_SOCKET_FAMILY_IPV4: return TRUE;
    case G_SOCKET_FAMILY_IPV6: {
      // An IPv6 socket takes IPv4 peers too unless it is limited to IPv6.
      int v6only = 0;
      socklen_t length = sizeof v6only;
      // A failed query counts as no IPv4 support.
      return getsockopt(socket->priv->fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, &length) == 0 && v6only == 0;
    }
    default: return FALSE;
  }
}

gboolean g_socket_close(GSocket *socket, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET(socket), FALSE);
  // Closing twice succeeds, and the early return keeps the descriptor number from being closed a
  // second time.
  if (socket->priv->closed) return TRUE;
  if (!_g_socket_check(socket, nullptr)) return FALSE;
  // close() releases the descriptor even when it reports a failure, so the socket counts as closed.
  int result = close(socket->priv->fd);
  // Saved at once, since the calls below may change errno before it is tested.
  int err = errno;
  socket->priv->connected = FALSE;
  socket->priv->closed = TRUE;
  // A socket is often closed on a handler's thread and finalized where GObject's reference count (which
  // ThreadSanitizer cannot see) drops to zero: mark the hand-over.
  STREAMIO_HAND_OVER(socket);
  // An interrupted close counts as success, as the descriptor is gone by then and a retry could
  // hit a reused number.
  if (result != 0 && err != EINTR) {
    _g_socket_set_errno_error(error, err, _("Error closing socket: %s"));
    return FALSE;
  }
  return TRUE;
}

// ---- readiness ----

static void add_condition_watch(GSocket *socket, GIOCondition *condition) {
  // The list holds the address of the caller's variable, not a copy. Watches are told apart by
  // address, so two of them may ask for the same condition, but the variable must stay in place
  // until it is removed.
  g_assert(g_slist_find(socket->priv->requested_conditions, condition) == nullptr);
  socket->priv->requested_conditions = g_slist_prepend(socket->priv->requested_conditions, condition);
}

static void remove_condition_watch(GSocket *socket, GIOCondition *condition) {
  g_assert(g_slist_find(socket->priv->requested_conditions, condition) != nullptr);
  socket->priv->requested_conditions = g_slist_remove(socket->priv->requested_conditions, condition);
}

// The poll events that tell about condition; the peer's close is always asked for.
static short poll_events_of(unsigned condition) {
  // Errors and hang-ups are not requested because poll() reports POLLERR and POLLHUP unasked.
  // G_IO_IN with G_IO_ERR and G_IO_HUP thus gives POLLIN and POLLRDHUP.
  return static_cast<short>(POLLRDHUP | ((condition & G_IO_IN) ? POLLIN : 0) | ((condition & G_IO_OUT) ? POLLOUT : 0));
}

// The poll events that the active watches ask for.
static short selected_poll_events(GSocket *socket) {
  unsigned condition = 0;
  // Covers the watches of all users of the socket: with one source waiting for input and another
  // for output, both POLLIN and POLLOUT are asked for.
  for (GSList *l = socket->priv->requested_conditions; l != nullptr; l = l->next)
    condition |= *static_cast<GIOCondition *>(l->data);
  return poll_events_of(condition);
}

// Adds what poll() reported to the readiness record.
static void record_poll_result(GSocket *socket, short revents) {
  GSocketPrivate *priv = socket->priv;
  // The same poll bit means a waiting connection on a listening socket and data on others, so the
  // state at this moment decides which event is recorded.
  if (revents & POLLIN) priv->current_events |= priv->listening ? SOCKET_EVENT_ACCEPT : SOCKET_EVENT_READ;
  guint32 write_event = priv->connecting ? SOCKET_EVENT_CONNECT : SOCKET_EVENT_WRITE;
  // An error also counts as the write or connect event, so that update_condition looks at the
  // matching error bit at all.
  if (revents & (POLLOUT | POLLERR)) priv->current_events |= write_event;
  if (revents & POLLERR) priv->current_errors |= write_event;
  if (revents & (POLLRDHUP | POLLHUP)) priv->current_events |= SOCKET_EVENT_CLOSE;
}

// The conditions the readiness record says are met, after asking the platform without waiting.
static GIOCondition update_condition(GSocket *socket) {
  GSocketPrivate *priv = socket->priv;
  // The number of a closed descriptor may already stand for another file, so it is no longer
  // polled; the closed flag alone yields G_IO_HUP below.
  if (!priv->closed) {
    // The caller's condition must be registered before this point, or its events are not asked
    // for.
    pollfd fd = {priv->fd, selected_poll_events(socket), 0};
    int ready;
    do ready = poll(&fd, 1, 0);
    while (ready < 0 && errno == EINTR);
    if (ready > 0) record_poll_result(socket, fd.revents);
  }
  unsigned condition = 0;
  if (priv->current_events & (SOCKET_EVENT_READ | SOCKET_EVENT_ACCEPT)) condition |= G_IO_IN;
  if ((priv->current_events & SOCKET_EVENT_CLOSE) || priv->closed) condition |= G_IO_HUP;
  // A hang-up hides writability: CLOSE with WRITE gives only G_IO_HUP. Connect events are still
  // looked at in that case, so a refused connect recorded as CLOSE and CONNECT with its error bit
  // gives G_IO_HUP and G_IO_ERR, while a successful one gives G_IO_OUT.
  if (!(condition & G_IO_HUP) && (priv->current_events & SOCKET_EVENT_WRITE))
    condition |= (priv->current_errors & SOCKET_EVENT_WRITE) ? G_IO_ERR : G_IO_OUT;
  else if (priv->current_events & SOCKET_EVENT_CONNECT)
    condition |= (priv->current_errors & SOCKET_EVENT_CONNECT) ? (G_IO_HUP | G_IO_ERR) : G_IO_OUT;
  return static_cast<GIOCondition>(condition);
}

GIOCondition g_socket_condition_check(GSocket *socket, GIOCondition condition) {
  g_return_val_if_fail(G_IS_SOCKET(socket), static_cast<GIOCondition>(0));
  if (!_g_socket_check(socket, nullptr)) return static_cast<GIOCondition>(0);
  // Errors and hang-ups are reported even if the caller did not ask for them.
  condition = static_cast<GIOCondition>(condition | G_IO_ERR | G_IO_HUP);
  // Registers a parameter on this stack frame, so it has to be removed before returning.
  add_condition_watch(socket, &condition);
  GIOCondition ready = update_condition(socket);
  remove_condition_watch(socket, &condition);
  // The record may hold events that matter to other watches only; they are masked out.
  return static_cast<GIOCondition>(ready & condition);
}

gboolean g_socket_condition_wait(GSocket *socket, GIOCondition condition, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET(socket), FALSE);
  if (!_g_socket_check(socket, error)) return FALSE;
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return FALSE;
  condition = static_cast<GIOCondition>(condition | G_IO_ERR | G_IO_HUP);
  add_condition_watch(socket, &condition);
  // Built after the watch is added, so the poll events include this condition. The second entry is
  // used only if the cancellable supplies a descriptor, which count records.
  pollfd fds[2] = {{socket->priv->fd, selected_poll_events(socket), 0}, {-1, POLLIN, 0}};
  GPollFD cancel_fd;
  nfds_t count = 1;
  if (g_cancellable_make_pollfd(cancellable, &cancel_fd)) {
    fds[1].fd = cancel_fd.fd;
    count = 2;
  }
  // The record is consulted before blocking, since an event noted earlier may already satisfy the
  // wait.
  GIOCondition ready = update_condition(socket);
  gboolean met = (ready & condition) != 0;
  // Waits without a time limit. Wake-ups that do not meet the condition go round again; a poll
  // failure or a cancellation leaves met FALSE with the error set, and all exits share the
  // clean-up below.
  while (!met) {
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      _g_socket_set_errno_error(error, errno, _("Waiting for socket condition: %s"));
      break;
    }
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) break;
    record_poll_result(socket, fds[0].revents);
    met = (update_condition(socket) & condition) != 0;
  }
  remove_condition_watch(socket, &condition);
  // Pairs with the successful g_cancellable_make_pollfd; the descriptor must not be released
  // without it.
  if (count == 2) g_cancellable_release_fd(cancellable);
  return met;
}

// ---- condition sources ----

struct GSocketConditionSource {
  // Must stay the first field: GLib allocates the whole record and the callbacks cast the GSource
  // pointer back to it.
  GSource source;
  // GLib keeps a pointer to this entry and writes revents into it, so it has to live as long as
  // the source.
  GPollFD pollfd;
  GSocket *socket;
  // Its address is in the socket's watch list from creation to finalize.
  GIOCondition condition;
  // Owned reference, or null when there is none to watch.
  GCancellable *cancellable;
  GPollFD cancel_pollfd;
  // What the last successful readiness test found, kept for dispatch.
  GIOCondition result_condition;
};

static gboolean socket_source_ready(GSource *source) {
  auto *self = reinterpret_cast<GSocketConditionSource *>(source);
  // A wake-up of the descriptor added to the record even if the watch's poll asked for nothing new.
  if (self->pollfd.revents != 0 && !self->socket->priv->closed)
    record_poll_result(self->socket, static_cast<short>(self->pollfd.revents));
  // Cleared so that the next prepare, which runs before a new poll, does not record the same
  // result again.
  self->pollfd.revents = 0;
  GIOCondition ready = update_condition(self->socket);
  // Cancellation makes the source ready although no condition is met; the callback can then be
  // called with a condition of 0.
  if (g_cancellable_is_cancelled(self->cancellable) || (ready & self->condition) != 0) {
    self->result_condition = ready;
    return TRUE;
  }
  return FALSE;
}

static gboolean socket_source_prepare(GSource *source, gint *timeout) {
  *timeout = -1;
  // Asked before the main loop sleeps, so events already in the record are dispatched without
  // waiting for the descriptor to wake it.
  return socket_source_ready(source);
}

static gboolean socket_source_check(GSource *source) { return socket_source_ready(source); }

static gboolean socket_source_dispatch(GSource *source, GSourceFunc callback, gpointer user_data) {
  auto *self = reinterpret_cast<GSocketConditionSource *>(source);
  // The callback is stored under GLib's general type and must be called with its real signature;
  // the step through a plain function pointer marks the conversion as intended.
  auto func = reinterpret_cast<GSocketSourceFunc>(reinterpret_cast<void (*)(void)>(callback));
  // Without a callback the source is removed, as FALSE tells the main loop; otherwise the
  // callback's own result decides.
  if (func == nullptr) return FALSE;
  return func(self->socket, static_cast<GIOCondition>(self->result_condition & self->condition), user_data);
}

static void socket_source_finalize(GSource *source) {
  auto *self = reinterpret_cast<GSocketConditionSource *>(source);
  // Comes before the unref, which may be the last one: finalizing the socket asserts that no watch
  // remains and would free the list.
  remove_condition_watch(self->socket, &self->condition);
  g_object_unref(self->socket);
  if (self->cancellable != nullptr) {
    g_cancellable_release_fd(self->cancellable);
    g_object_unref(self->cancellable);
  }
}

static GSourceFuncs socket_source_funcs = {
    socket_source_prepare, socket_source_check, socket_source_dispatch, socket_source_finalize, nullptr, nullptr,
};

GSource *g_socket_create_source(GSocket *socket, GIOCondition condition, GCancellable *cancellable) {
  g_return_val_if_fail(G_IS_SOCKET(socket) && (cancellable == NULL || G_IS_CANCELLABLE(cancellable)), NULL);
  GSource *source = g_source_new(&socket_source_funcs, sizeof(GSocketConditionSource));
  auto *self = reinterpret_cast<GSocketConditionSource *>(source);
  self->socket = G_SOCKET(g_object_ref(socket));
  // Errors and hang-ups wake the source whether asked for or not.
  self->condition = static_cast<GIOCondition>(condition | G_IO_ERR | G_IO_HUP);
  add_condition_watch(socket, &self->condition);
  // The cancellable is stored only if it gave a descriptor, so that finalize releases exactly what
  // was obtained here.
  if (cancellable != nullptr && g_cancellable_make_pollfd(cancellable, &self->cancel_pollfd)) {
    self->cancellable = G_CANCELLABLE(g_object_ref(cancellable));
    g_source_add_poll(source, &self->cancel_pollfd);
  }
  // A closed socket gets no poll entry, yet the source still fires: the first prepare finds
  // G_IO_HUP from the closed flag.
  if (!socket->priv->closed && socket->priv->fd >= 0) {
    self->pollfd.fd = socket->priv->fd;
    self->pollfd.events = static_cast<gushort>(poll_events_of(self->condition));
    g_source_add_poll(source, &self->pollfd);
  }
  return source;
}
