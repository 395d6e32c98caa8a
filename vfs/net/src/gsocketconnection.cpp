// Socket connections: a connected socket as a read-write stream pair, the process-wide factory that picks a
// connection class by (family, type, protocol), and TCP connections with their graceful close.
#include "gsocket_internal.h"
#include "gsocketstreams.h"

// The connection owns a reference to each of these. The streams are null until they are first
// asked for, while the socket is set from construction to finalization.
struct _GSocketConnectionPrivate {
  GSocket *socket;
  GInputStream *input_stream;
  GOutputStream *output_stream;
};

enum { PROP_0, PROP_SOCKET };

STREAMIO_TYPE_NAMES(SocketConnection)
STREAMIO_PRIVATE_NAME(SocketConnection)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioSocketConnection, g_socket_connection, G_TYPE_IO_STREAM)

static GInputStream *g_socket_connection_get_input_stream(GIOStream *stream) {
  GSocketConnectionPrivate *priv = G_SOCKET_CONNECTION(stream)->priv;
  // The stream is made on first use and kept, so later calls return the same object. It is lent to
  // the caller, who must not release it. The output side works in the same way.
  if (priv->input_stream == nullptr) priv->input_stream = _g_socket_input_stream_new(priv->socket);
  return priv->input_stream;
}

static GOutputStream *g_socket_connection_get_output_stream(GIOStream *stream) {
  GSocketConnectionPrivate *priv = G_SOCKET_CONNECTION(stream)->priv;
  if (priv->output_stream == nullptr) priv->output_stream = _g_socket_output_stream_new(priv->socket);
  return priv->output_stream;
}

static gboolean g_socket_connection_close(GIOStream *stream, GCancellable *cancellable, GError **error) {
  GSocketConnectionPrivate *priv = G_SOCKET_CONNECTION(stream)->priv;
  // Only streams that were really made are closed. Their errors are dropped, so the result of the
  // whole close is that of the socket.
  if (priv->output_stream != nullptr) g_output_stream_close(priv->output_stream, cancellable, nullptr);
  if (priv->input_stream != nullptr) g_input_stream_close(priv->input_stream, cancellable, nullptr);
  return g_socket_close(priv->socket, error);
}

// A socket's close does not block, so the asynchronous close runs it at once and reports in an idle.
static void g_socket_connection_close_async(GIOStream *stream, int, GCancellable *cancellable,
                                            GAsyncReadyCallback callback, gpointer user_data) {
  GError *error = nullptr;
  // The call goes through the class of the instance, so a subclass's own close runs here. For a
  // TCP connection that sent its asynchronous close on to this function, it is
  // g_tcp_connection_close, which tests again whether a graceful close applies.
  if (!G_IO_STREAM_GET_CLASS(stream)->close_fn(stream, cancellable, &error)) {
    // The report keeps its own copy of the error, so the local one is freed.
    g_simple_async_report_gerror_in_idle(G_OBJECT(stream), callback, user_data, error);
    g_error_free(error);
    return;
  }
  // Success carries no payload: a result without an error says it all.
  GSimpleAsyncResult *result = g_simple_async_result_new(G_OBJECT(stream), callback, user_data,
                                                         reinterpret_cast<gpointer>(g_socket_connection_close_async));
  g_simple_async_result_complete_in_idle(result);
  g_object_unref(result);
}

static gboolean g_socket_connection_close_finish(GIOStream *, GAsyncResult *, GError **) { return TRUE; }

static void g_socket_connection_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  // g_value_dup_object adds the reference that finalize releases. No earlier socket needs
  // releasing, since the property is construct-only and is set once.
  if (prop_id == PROP_SOCKET) G_SOCKET_CONNECTION(object)->priv->socket = G_SOCKET(g_value_dup_object(value));
  else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void g_socket_connection_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  if (prop_id == PROP_SOCKET) g_value_set_object(value, G_SOCKET_CONNECTION(object)->priv->socket);
  else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void g_socket_connection_constructed(GObject *object) {
  GSocketConnection *connection = G_SOCKET_CONNECTION(object);
  // The rest of the class uses the socket without a null test, so creating a connection without
  // one stops the program here.
  g_assert(connection->priv->socket != NULL);
  G_OBJECT_CLASS(g_socket_connection_parent_class)->constructed(object);
}

static void g_socket_connection_finalize(GObject *object) {
  GSocketConnectionPrivate *priv = G_SOCKET_CONNECTION(object)->priv;
  // Either stream may never have been asked for, and g_clear_object accepts null. The socket gets
  // a plain unref because constructed has made sure of it.
  g_clear_object(&priv->input_stream);
  g_clear_object(&priv->output_stream);
  g_object_unref(priv->socket);
  G_OBJECT_CLASS(g_socket_connection_parent_class)->finalize(object);
}

static void g_socket_connection_class_init(GSocketConnectionClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  GIOStreamClass *stream_class = G_IO_STREAM_CLASS(klass);
  gobject_class->set_property = g_socket_connection_set_property;
  gobject_class->get_property = g_socket_connection_get_property;
  gobject_class->constructed = g_socket_connection_constructed;
  gobject_class->finalize = g_socket_connection_finalize;
  stream_class->get_input_stream = g_socket_connection_get_input_stream;
  stream_class->get_output_stream = g_socket_connection_get_output_stream;
  stream_class->close_fn = g_socket_connection_close;
  stream_class->close_async = g_socket_connection_close_async;
  stream_class->close_finish = g_socket_connection_close_finish;
  // The socket is construct-only: it can be read later but not exchanged, so the streams stay tied
  // to the socket they were made for.
  g_object_class_install_property(
      gobject_class, PROP_SOCKET,
      g_param_spec_object(
          "socket", _("Socket"), _("The underlying GSocket"), G_TYPE_SOCKET,
          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
}

static void g_socket_connection_init(GSocketConnection *connection) {
  connection->priv = static_cast<GSocketConnectionPrivate *>(g_socket_connection_get_instance_private(connection));
}

// The socket is lent and stays valid as long as the connection does. A caller that wants it for
// longer must take a reference.
GSocket *g_socket_connection_get_socket(GSocketConnection *connection) {
  g_return_val_if_fail(G_IS_SOCKET_CONNECTION(connection), NULL);
  return connection->priv->socket;
}

GSocketAddress *g_socket_connection_get_local_address(GSocketConnection *connection, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET_CONNECTION(connection), NULL);
  return g_socket_get_local_address(connection->priv->socket, error);
}

GSocketAddress *g_socket_connection_get_remote_address(GSocketConnection *connection, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET_CONNECTION(connection), NULL);
  return g_socket_get_remote_address(connection->priv->socket, error);
}

// ---- the factory ----

struct GSocketConnectionFactoryEntry {
  GSocketFamily family;
  GSocketType type;
  gint protocol;
  GType implementation;
};

static guint factory_hash(gconstpointer key) {
  auto *entry = static_cast<const GSocketConnectionFactoryEntry *>(key);
  // The casts to unsigned keep the shifts well defined for a negative protocol too. For family 2,
  // type 1 and protocol 6 this gives 0x10 ^ 0x2 ^ 0x600 = 0x612.
  guint32 h = (static_cast<guint32>(entry->type) << 4) ^ static_cast<guint32>(entry->family) ^
              (static_cast<guint32>(entry->protocol) << 8);
  // Spreads the low bits over the whole word. 0x612 becomes 0x14141412, with the bits shifted
  // beyond 32 lost.
  return h ^ (h << 8) ^ (h << 16) ^ (h << 24);
}

// The implementation is left out of the comparison. This lets a lookup key leave it unset, and
// makes a second registration for the same triple replace the first. factory_hash must use no
// field that is not compared here.
static gboolean factory_equal(gconstpointer a, gconstpointer b) {
  auto *x = static_cast<const GSocketConnectionFactoryEntry *>(a);
  auto *y = static_cast<const GSocketConnectionFactoryEntry *>(b);
  return x->family == y->family && x->type == y->type && x->protocol == y->protocol;
}

// Guards both the table pointer and the entries, since registration and lookup may come from
// different threads.
G_LOCK_DEFINE_STATIC(connection_factories);
// Null until the first registration creates it, which is why the lookup tests for null.
static GHashTable *connection_factories;

void g_socket_connection_factory_register_type(GType g_type, GSocketFamily family, GSocketType type, gint protocol) {
  g_return_if_fail(g_type_is_a(g_type, G_TYPE_SOCKET_CONNECTION));
  // On the heap because the table keeps it. The table's key destructor frees it when another entry
  // takes its place.
  auto *entry = g_new(GSocketConnectionFactoryEntry, 1);
  *entry = {family, type, protocol, g_type};
  STREAMIO_LOCK(connection_factories);
  if (connection_factories == nullptr)
    connection_factories = g_hash_table_new_full(factory_hash, factory_equal, g_free, nullptr);
  // Replace is needed here, not insert. For a triple already present, insert would keep the old
  // key and free the new one, which is also the new value, and so leave a dangling value. As the
  // entry is both key and value, only the key has a destructor, and each entry is freed once.
  g_hash_table_replace(connection_factories, entry, entry);
  STREAMIO_UNLOCK(connection_factories);
}

GType g_socket_connection_factory_lookup_type(GSocketFamily family, GSocketType type, gint protocol_id) {
  // The built-in TCP registrations happen with the TCP class's registration.
  g_type_ensure(G_TYPE_TCP_CONNECTION);
  // A key on the stack is enough for a lookup. The hash and the comparison do not read its last
  // field.
  GSocketConnectionFactoryEntry key = {family, type, protocol_id, G_TYPE_INVALID};
  // The plain connection class is the answer for a triple that nobody has registered, so the
  // lookup gives a usable type in that case too.
  GType found = G_TYPE_SOCKET_CONNECTION;
  // Taken only after the TCP type is ensured. Registering that type calls the factory, which takes
  // this same lock, so ensuring it with the lock held would deadlock.
  STREAMIO_LOCK(connection_factories);
  if (connection_factories != nullptr) {
    auto *entry = static_cast<GSocketConnectionFactoryEntry *>(g_hash_table_lookup(connection_factories, &key));
    // The type is copied out while the lock is held, because a registration in another thread
    // could free the entry as soon as the lock is released.
    if (entry != nullptr) found = entry->implementation;
  }
  STREAMIO_UNLOCK(connection_factories);
  return found;
}

// The connection takes its own reference to the socket and the caller keeps the one it had. An
// IPv4 or IPv6 stream socket with protocol TCP gives a TCP connection unless another class has
// been registered for that triple.
GSocketConnection *g_socket_connection_factory_create_connection(GSocket *socket) {
  g_return_val_if_fail(G_IS_SOCKET(socket), NULL);
  GType type = g_socket_connection_factory_lookup_type(g_socket_get_family(socket), g_socket_get_socket_type(socket),
                                                       g_socket_get_protocol(socket));
  return G_SOCKET_CONNECTION(g_object_new(type, "socket", socket, nullptr));
}

// ---- GTcpConnection ----

struct _GTcpConnectionPrivate {
  // A single bit, so only 0 and 1 fit. The setter reduces its argument before storing it.
  guint graceful_disconnect : 1;
};

// The names differ from those of the enum above because plain enumerators share the scope of the
// file. The numbers may repeat, since property ids belong to a class.
enum { PROP_TCP_0, PROP_GRACEFUL_DISCONNECT };

// Registers two families times two protocols, four triples in all. It runs inside the registration
// of the TCP type, so the type id comes in as an argument: asking for G_TYPE_TCP_CONNECTION here
// would wait on the very registration that is running.
static void register_tcp_connections(GType type) {
  static const GSocketFamily families[] = {G_SOCKET_FAMILY_IPV4, G_SOCKET_FAMILY_IPV6};
  static const gint protocols[] = {G_SOCKET_PROTOCOL_DEFAULT, G_SOCKET_PROTOCOL_TCP};
  for (GSocketFamily family : families)
    for (gint protocol : protocols)
      g_socket_connection_factory_register_type(type, family, G_SOCKET_TYPE_STREAM, protocol);
}

STREAMIO_TYPE_NAMES(TcpConnection)
STREAMIO_PRIVATE_NAME(TcpConnection)
G_DEFINE_TYPE_WITH_CODE(StreamioTcpConnection, g_tcp_connection, G_TYPE_SOCKET_CONNECTION,
                        G_ADD_PRIVATE(StreamioTcpConnection) register_tcp_connections(g_define_type_id);)

static gboolean graceful_close_applies(GIOStream *stream, GCancellable *cancellable) {
  // An already cancelled close skips the wait for the peer and goes straight to the plain close.
  return G_TCP_CONNECTION(stream)->priv->graceful_disconnect && !g_cancellable_is_cancelled(cancellable);
}

static gboolean g_tcp_connection_close(GIOStream *stream, GCancellable *cancellable, GError **error) {
  auto parent_close = G_IO_STREAM_CLASS(g_tcp_connection_parent_class)->close_fn;
  if (!graceful_close_applies(stream, cancellable)) return parent_close(stream, cancellable, error);
  GSocket *socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream));
  // FALSE keeps the reading side open and TRUE closes the writing side. The peer then sees the end
  // of our data, while we can still read until it closes in turn.
  gboolean drained = g_socket_shutdown(socket, FALSE, TRUE, error);
  // The peer's close is the sign that it has everything we sent.
  while (drained) {
    char buffer[1024];
    GError *receive_error = nullptr;
    gssize count = g_socket_receive(socket, buffer, sizeof buffer, cancellable, &receive_error);
    // Zero bytes is the end of the stream: the peer has closed its side. Whatever arrived before
    // that is read and thrown away.
    if (count == 0) break;
    if (count < 0) {
      // Having nothing to read yet is not the end, so the read is tried again.
      if (g_error_matches(receive_error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
        g_error_free(receive_error);
        continue;
      }
      g_propagate_error(error, receive_error);
      drained = FALSE;
    }
  }
  if (!drained) {
    // The socket is closed even though the wait failed, so that it does not stay open. The
    // caller's error already holds the first failure and may not be set twice, hence the null.
    parent_close(stream, cancellable, nullptr);
    return FALSE;
  }
  return parent_close(stream, cancellable, error);
}

// Carries an asynchronous graceful close from the shutdown to the peer's close. It owns its
// references. The result also keeps the stream alive during the wait, even if the user lets go of
// it.
struct GracefulClose {
  GSimpleAsyncResult *result;
  GCancellable *cancellable;
};

// Runs once for each close: as the source's destroy function when waiting began, or directly when
// the shutdown had already failed.
static void graceful_close_free(gpointer data) {
  auto *close = static_cast<GracefulClose *>(data);
  g_object_unref(close->result);
  if (close->cancellable != nullptr) g_object_unref(close->cancellable);
  g_free(close);
}

// Closes the connection under the pending result and completes it; failure is the first error seen.
static void finish_graceful_close(GracefulClose *close, GError *failure, bool at_once) {
  // Returns a new reference, which is released after the close. The result still holds the stream
  // until it is freed itself.
  GObject *stream = g_async_result_get_source_object(G_ASYNC_RESULT(close->result));
  GError *close_error = nullptr;
  // The parent's close is called directly, because the class's own close would begin the graceful
  // wait again. After an earlier failure its error is not asked for, so the first one is reported.
  G_IO_STREAM_CLASS(g_tcp_connection_parent_class)
      ->close_fn(G_IO_STREAM(stream), close->cancellable, failure != nullptr ? nullptr : &close_error);
  g_object_unref(stream);
  GError *reported = failure != nullptr ? failure : close_error;
  if (reported != nullptr) {
    g_simple_async_result_set_from_error(close->result, reported);
    // The result has copied the error. Freeing it here covers both sources, so this function takes
    // ownership of failure.
    g_error_free(reported);
  }
  // Inside a main loop callback the result can complete directly. When called while close_async is
  // still running, it goes through an idle, so that the user's callback does not run before
  // close_async returns.
  if (at_once) g_simple_async_result_complete(close->result);
  else g_simple_async_result_complete_in_idle(close->result);
}

static gboolean close_read_ready(GSocket *socket, GIOCondition, gpointer data) {
  auto *close = static_cast<GracefulClose *>(data);
  char buffer[1024];
  GError *error = nullptr;
  gssize count = g_socket_receive(socket, buffer, sizeof buffer, close->cancellable, &error);
  // Data is discarded and the source stays for the next round. If the peer still sends 3000 bytes,
  // at least three rounds of up to 1024 bytes pass before the read that returns zero.
  if (count > 0) return TRUE;
  // The source can fire with nothing to read, so this too means waiting on.
  if (count < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
    g_error_free(error);
    return TRUE;
  }
  // With a count of zero the error is null and the close is a success. A negative count,
  // cancellation included, passes its error on and gives up the wait. Returning FALSE then removes
  // the source, which frees the state.
  finish_graceful_close(close, error, true);
  return FALSE;
}

static void g_tcp_connection_close_async(GIOStream *stream, int io_priority, GCancellable *cancellable,
                                         GAsyncReadyCallback callback, gpointer user_data) {
  if (!graceful_close_applies(stream, cancellable)) {
    G_IO_STREAM_CLASS(g_tcp_connection_parent_class)
        ->close_async(stream, io_priority, cancellable, callback, user_data);
    return;
  }
  auto *close = g_new(GracefulClose, 1);
  close->result = g_simple_async_result_new(G_OBJECT(stream), callback, user_data,
                                            reinterpret_cast<gpointer>(g_tcp_connection_close_async));
  // The caller may release its cancellable as soon as this function returns, while the reads and
  // the final close still use it.
  close->cancellable = cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
  GSocket *socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream));
  GError *error = nullptr;
  if (!g_socket_shutdown(socket, FALSE, TRUE, &error)) {
    // No source exists yet to own the state, so this path completes the result and frees the state
    // by hand.
    finish_graceful_close(close, error, false);
    graceful_close_free(close);
    return;
  }
  // The end of the peer's stream also counts as readable, so this one condition covers both
  // leftover data and the close. The cancellable wakes the source as well.
  GSource *source = g_socket_create_source(socket, G_IO_IN, cancellable);
  // From here the source owns the state and frees it when it is destroyed. Nothing below may use
  // it.
  g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)(void)>(close_read_ready)),
                        close, graceful_close_free);
  g_source_attach(source, g_main_context_get_thread_default());
  g_source_unref(source);
}

static void g_tcp_connection_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  if (prop_id == PROP_GRACEFUL_DISCONNECT)
    g_tcp_connection_set_graceful_disconnect(G_TCP_CONNECTION(object), g_value_get_boolean(value));
  else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void g_tcp_connection_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  if (prop_id == PROP_GRACEFUL_DISCONNECT)
    g_value_set_boolean(value, G_TCP_CONNECTION(object)->priv->graceful_disconnect);
  else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void g_tcp_connection_class_init(GTcpConnectionClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  GIOStreamClass *stream_class = G_IO_STREAM_CLASS(klass);
  // Only the two closes are replaced. The streams and close_finish come from the plain connection
  // class.
  gobject_class->set_property = g_tcp_connection_set_property;
  gobject_class->get_property = g_tcp_connection_get_property;
  stream_class->close_fn = g_tcp_connection_close;
  stream_class->close_async = g_tcp_connection_close_async;
  // Not a construct property, so the setter does not run for the default. The FALSE comes from the
  // zeroed private data.
  g_object_class_install_property(
      gobject_class, PROP_GRACEFUL_DISCONNECT,
      g_param_spec_boolean("graceful-disconnect", _("Graceful Disconnect"),
                           _("Whether or not close does a graceful disconnect"), FALSE,
                           static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
}

static void g_tcp_connection_init(GTcpConnection *connection) {
  connection->priv = static_cast<GTcpConnectionPrivate *>(g_tcp_connection_get_instance_private(connection));
}

void g_tcp_connection_set_graceful_disconnect(GTcpConnection *connection, gboolean graceful_disconnect) {
  g_return_if_fail(G_IS_TCP_CONNECTION(connection));
  // Reduced to 0 or 1 first. Without this a true value such as 2 would lose its only set bit in
  // the one-bit field and be stored as 0.
  graceful_disconnect = graceful_disconnect != FALSE;
  // The field is unsigned, so the cast compares like with like. An unchanged value sends no
  // notification.
  if (connection->priv->graceful_disconnect == static_cast<guint>(graceful_disconnect)) return;
  connection->priv->graceful_disconnect = graceful_disconnect;
  g_object_notify(G_OBJECT(connection), "graceful-disconnect");
}

gboolean g_tcp_connection_get_graceful_disconnect(GTcpConnection *connection) {
  g_return_val_if_fail(G_IS_TCP_CONNECTION(connection), FALSE);
  return connection->priv->graceful_disconnect;
}
