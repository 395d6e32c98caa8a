// The socket client: walks a connectable's addresses, makes a socket for each with the client's settings (bound
// to the local address when one is set) and connects; the first address that connects gives the connection.
// The asynchronous form connects non-blocking and waits for writability in the caller's main context.
#include "streamio_internal.h"

// The instance owns one of these for its whole life. The settings are read again by create_socket
// for each address, so a change made while an asynchronous connect is running applies to the
// addresses still to be tried.
struct _GSocketClientPrivate {
  GSocketFamily family;  // G_SOCKET_FAMILY_INVALID: from the addresses
  GSocketType type;
  GSocketProtocol protocol;
  GSocketAddress *local_address;  // with a reference, or null
};

// GObject reserves property id 0, so the real ids start at 1.
enum { PROP_0, PROP_FAMILY, PROP_TYPE, PROP_PROTOCOL, PROP_LOCAL_ADDRESS };

STREAMIO_TYPE_NAMES(SocketClient)
STREAMIO_PRIVATE_NAME(SocketClient)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioSocketClient, g_socket_client, G_TYPE_OBJECT)

static void g_socket_client_finalize(GObject *object) {
  // g_clear_object accepts null, so a client that had no local address needs no test here.
  g_clear_object(&G_SOCKET_CLIENT(object)->priv->local_address);
  G_OBJECT_CLASS(g_socket_client_parent_class)->finalize(object);
}

static void g_socket_client_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GSocketClient *client = G_SOCKET_CLIENT(object);
  switch (prop_id) {
    case PROP_FAMILY: g_value_set_enum(value, client->priv->family); break;
    case PROP_TYPE: g_value_set_enum(value, client->priv->type); break;
    case PROP_PROTOCOL: g_value_set_enum(value, client->priv->protocol); break;
    // The value takes its own reference, so the client's reference stays where it is.
    case PROP_LOCAL_ADDRESS: g_value_set_object(value, client->priv->local_address); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec); break;
  }
}

// The values go through the public setters, so reference counting and change notification live in
// one place for g_object_set, for construction and for direct calls.
static void g_socket_client_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GSocketClient *client = G_SOCKET_CLIENT(object);
  switch (prop_id) {
    case PROP_FAMILY: g_socket_client_set_family(client, static_cast<GSocketFamily>(g_value_get_enum(value))); break;
    case PROP_TYPE: g_socket_client_set_socket_type(client, static_cast<GSocketType>(g_value_get_enum(value))); break;
    case PROP_PROTOCOL:
      g_socket_client_set_protocol(client, static_cast<GSocketProtocol>(g_value_get_enum(value)));
      break;
    case PROP_LOCAL_ADDRESS:
      // g_value_get_object lends its object without adding a reference. The setter takes the one
      // that the client keeps.
      g_socket_client_set_local_address(client, static_cast<GSocketAddress *>(g_value_get_object(value)));
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec); break;
  }
}

static void g_socket_client_class_init(GSocketClientClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->finalize = g_socket_client_finalize;
  gobject_class->set_property = g_socket_client_set_property;
  gobject_class->get_property = g_socket_client_get_property;
  // G_PARAM_CONSTRUCT makes GObject run set_property for each of these during construction, with
  // the default where the creator gave no value. The setters therefore run after init, and the
  // local address setter must accept null. With G_PARAM_STATIC_STRINGS the name and texts are not
  // copied, so they must outlive the class.
  auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      gobject_class, PROP_FAMILY,
      g_param_spec_enum("family", _("Socket family"), _("The sockets address family to use for socket construction"),
                        G_TYPE_SOCKET_FAMILY, G_SOCKET_FAMILY_INVALID, flags));
  g_object_class_install_property(
      gobject_class, PROP_TYPE,
      g_param_spec_enum("type", _("Socket type"), _("The sockets type to use for socket construction"),
                        G_TYPE_SOCKET_TYPE, G_SOCKET_TYPE_STREAM, flags));
  g_object_class_install_property(gobject_class, PROP_PROTOCOL,
                                  g_param_spec_enum("protocol", _("Socket protocol"),
                                                    _("The protocol to use for socket construction, or 0 for default"),
                                                    G_TYPE_SOCKET_PROTOCOL, G_SOCKET_PROTOCOL_DEFAULT, flags));
  g_object_class_install_property(
      gobject_class, PROP_LOCAL_ADDRESS,
      g_param_spec_object("local-address", _("Local address"),
                          _("The local address constructed sockets will be bound to"), G_TYPE_SOCKET_ADDRESS, flags));
}

// Private data starts zeroed, which already means an invalid family, the default protocol and no
// local address. The stream type is not zero, so it is the one setting written here.
static void g_socket_client_init(GSocketClient *client) {
  client->priv = static_cast<GSocketClientPrivate *>(g_socket_client_get_instance_private(client));
  client->priv->type = G_SOCKET_TYPE_STREAM;
}

GSocketClient *g_socket_client_new(void) { return G_SOCKET_CLIENT(g_object_new(G_TYPE_SOCKET_CLIENT, nullptr)); }

GSocketFamily g_socket_client_get_family(GSocketClient *client) {
  g_return_val_if_fail(G_IS_SOCKET_CLIENT(client), G_SOCKET_FAMILY_INVALID);
  return client->priv->family;
}

void g_socket_client_set_family(GSocketClient *client, GSocketFamily family) {
  g_return_if_fail(G_IS_SOCKET_CLIENT(client));
  // Setting the present value again sends no notification. The type and protocol setters keep the
  // same rule.
  if (client->priv->family == family) return;
  client->priv->family = family;
  g_object_notify(G_OBJECT(client), "family");
}

GSocketType g_socket_client_get_socket_type(GSocketClient *client) {
  g_return_val_if_fail(G_IS_SOCKET_CLIENT(client), G_SOCKET_TYPE_STREAM);
  return client->priv->type;
}

void g_socket_client_set_socket_type(GSocketClient *client, GSocketType type) {
  g_return_if_fail(G_IS_SOCKET_CLIENT(client));
  if (client->priv->type == type) return;
  client->priv->type = type;
  g_object_notify(G_OBJECT(client), "type");
}

GSocketProtocol g_socket_client_get_protocol(GSocketClient *client) {
  g_return_val_if_fail(G_IS_SOCKET_CLIENT(client), G_SOCKET_PROTOCOL_DEFAULT);
  return client->priv->protocol;
}

void g_socket_client_set_protocol(GSocketClient *client, GSocketProtocol protocol) {
  g_return_if_fail(G_IS_SOCKET_CLIENT(client));
  if (client->priv->protocol == protocol) return;
  client->priv->protocol = protocol;
  g_object_notify(G_OBJECT(client), "protocol");
}

// The address is lent: the client keeps its reference, so a caller that needs it beyond the next
// change of the property must take its own. Null means that sockets are not bound.
GSocketAddress *g_socket_client_get_local_address(GSocketClient *client) {
  g_return_val_if_fail(G_IS_SOCKET_CLIENT(client), NULL);
  return client->priv->local_address;
}

void g_socket_client_set_local_address(GSocketClient *client, GSocketAddress *address) {
  g_return_if_fail(G_IS_SOCKET_CLIENT(client));
  // The new address is referenced before the old one is released. In the other order, setting the
  // address already held could destroy it before it is stored again. Unlike the other setters,
  // this one notifies even when the value stays the same.
  if (address != nullptr) g_object_ref(address);
  if (client->priv->local_address != nullptr) g_object_unref(client->priv->local_address);
  client->priv->local_address = address;
  g_object_notify(G_OBJECT(client), "local-address");
}

// A socket for connecting to dest with the client's settings, bound to the local address when one is set.
static GSocket *create_socket(GSocketClient *client, GSocketAddress *dest, GError **error) {
  // The family is chosen in three steps: the client's own setting, then the family of the local
  // address, then that of the destination. With no setting and an IPv4 local address, an IPv6
  // destination still gets an IPv4 socket, because the socket has to match the address it is bound
  // to.
  GSocketFamily family = client->priv->family;
  if (family == G_SOCKET_FAMILY_INVALID) {
    GSocketFamily local_family = client->priv->local_address != nullptr
                                     ? g_socket_address_get_family(client->priv->local_address)
                                     : G_SOCKET_FAMILY_INVALID;
    family = local_family != G_SOCKET_FAMILY_INVALID ? local_family : g_socket_address_get_family(dest);
  }
  // On failure the function returns null with error set, and both connect loops count that as a
  // failed attempt at this address and go on to the next.
  GSocket *socket = g_socket_new(family, client->priv->type, client->priv->protocol, error);
  if (socket == nullptr) return nullptr;
  if (client->priv->local_address != nullptr && !g_socket_bind(socket, client->priv->local_address, FALSE, error)) {
    // A socket that could not be bound is dropped, so the caller receives either a fully prepared
    // socket or nothing.
    g_object_unref(socket);
    return nullptr;
  }
  return socket;
}

// The fallback for an enumerator that ends without giving an address or an error, so that a null
// connection still comes with a reason.
static void set_unknown_error(GError **error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Unknown error on connect"));
}

// ---- synchronous ----

GSocketConnection *g_socket_client_connect(GSocketClient *client, GSocketConnectable *connectable,
                                           GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET_CLIENT(client), NULL);
  GSocketAddressEnumerator *enumerator = g_socket_connectable_enumerate(connectable);
  GSocketConnection *connection = nullptr;
  // Holds the failure of the latest attempt only. It reaches the caller if the addresses run out.
  // If address A is refused and then B times out, the caller sees B's timeout; if B connects, A's
  // refusal is already cleared.
  GError *last_error = nullptr;
  while (connection == nullptr) {
    // Tested before each address. A connect that fails because of cancellation comes back here, so
    // its error is replaced by the plain cancelled error and no further address is asked for. A
    // null cancellable counts as not cancelled.
    if (g_cancellable_is_cancelled(cancellable)) {
      g_clear_error(&last_error);
      g_cancellable_set_error_if_cancelled(cancellable, error);
      break;
    }
    // Kept apart from last_error, because a null address has two meanings: with an error the
    // enumeration itself failed, without one the addresses are used up.
    GError *enumerator_error = nullptr;
    GSocketAddress *address = g_socket_address_enumerator_next(enumerator, cancellable, &enumerator_error);
    if (address == nullptr) {
      if (enumerator_error != nullptr) {
        // A failure of the enumerator outranks the failure of an earlier attempt, which is freed
        // here.
        g_clear_error(&last_error);
        g_propagate_error(error, enumerator_error);
      } else if (last_error != nullptr) {
        g_propagate_error(error, last_error);
        // Ownership has moved to the caller's error, so the local pointer is dropped and not
        // freed.
        last_error = nullptr;
      } else {
        set_unknown_error(error);
      }
      break;
    }
    // GLib requires an error location to be null before a call may fill it, so the previous
    // attempt's error goes first. This also leaves nothing to free when the loop ends with a
    // connection.
    g_clear_error(&last_error);
    GSocket *socket = create_socket(client, address, &last_error);
    if (socket != nullptr) {
      if (g_socket_connect(socket, address, cancellable, &last_error))
        connection = g_socket_connection_factory_create_connection(socket);
      // The connection took its own reference through its socket property, so the local one is
      // released after success and failure alike. After a failure this is what discards the socket
      // before the next address is tried.
      g_object_unref(socket);
    }
    g_object_unref(address);
  }
  g_object_unref(enumerator);
  return connection;
}

GSocketConnection *g_socket_client_connect_to_host(GSocketClient *client, const gchar *host_and_port,
                                                   guint16 default_port, GCancellable *cancellable, GError **error) {
  // A string that does not parse ends the call before a socket is made, with the parser's error
  // passed on unchanged.
  GSocketConnectable *connectable = g_network_address_parse(host_and_port, default_port, error);
  if (connectable == nullptr) return nullptr;
  GSocketConnection *connection = g_socket_client_connect(client, connectable, cancellable, error);
  g_object_unref(connectable);
  return connection;
}

GSocketConnection *g_socket_client_connect_to_service(GSocketClient *client, const gchar *domain, const gchar *service,
                                                      GCancellable *cancellable, GError **error) {
  // The service comes first here while this function takes the domain first. Both are plain
  // strings, so a swap would compile without complaint. The protocol name is fixed to "tcp",
  // whatever the client's protocol setting is.
  GSocketConnectable *connectable = g_network_service_new(service, "tcp", domain);
  GSocketConnection *connection = g_socket_client_connect(client, connectable, cancellable, error);
  g_object_unref(connectable);
  return connection;
}

// ---- asynchronous ----

namespace {

// The state of one asynchronous connect. It passes from callback to callback with one step pending
// at a time, so it needs no lock. g_socket_client_async_connect_complete frees it, and nothing may
// touch it after that call.
struct GSocketClientConnectState {
  // Owned until completion. It also keeps the client alive, so it must outlast the last use of the
  // client field.
  GSimpleAsyncResult *result;
  GCancellable *cancellable;  // with a reference, or null
  GSocketClient *client;  // no reference: the result holds one
  GSocketAddressEnumerator *enumerator;
  GSocket *current_socket;  // being connected, or null
  // Decides the outcome at completion: non-null means failure, null means that current_socket is
  // connected. It must therefore be null before a successful completion.
  GError *last_error;
};

void g_socket_client_enumerator_callback(GObject *, GAsyncResult *result, gpointer user_data);

// The single end of the operation. It turns the state into a result, runs the user's callback and
// frees everything. The caller must have set either last_error or a connected current_socket.
void g_socket_client_async_connect_complete(GSocketClientConnectState *data) {
  if (data->last_error != nullptr) {
    _g_simple_async_result_take_error(data->result, data->last_error);
    // The error now belongs to the result, so the pointer is cleared without being freed.
    data->last_error = nullptr;
  } else {
    // The socket was made non-blocking for the connect. Blocking mode is restored so that the
    // connection behaves like one from the synchronous form.
    g_socket_set_blocking(data->current_socket, TRUE);
    GSocketConnection *connection = g_socket_connection_factory_create_connection(data->current_socket);
    // The result owns the connection and releases it when it is itself destroyed, so a connection
    // whose finish function is not called does not leak.
    g_simple_async_result_set_op_res_gpointer(data->result, connection, g_object_unref);
  }
  g_clear_object(&data->current_socket);
  // This runs the user's callback directly, and that callback normally calls the finish function.
  // The result must stay alive until it returns, so the references are released afterwards.
  g_simple_async_result_complete(data->result);
  g_object_unref(data->result);
  g_object_unref(data->enumerator);
  if (data->cancellable != nullptr) g_object_unref(data->cancellable);
  g_free(data);
}

// Call this only once the cancellable is known to be cancelled. Otherwise last_error would stay
// null and completion would take the operation for a success.
void replace_error_with_cancelled(GSocketClientConnectState *data) {
  g_clear_error(&data->last_error);
  g_cancellable_set_error_if_cancelled(data->cancellable, &data->last_error);
}

// Starts the next round. The state is handed to the pending step, so callers return at once after
// this call. current_socket must already be null, since the next attempt overwrites it without a
// release.
void ask_next_address(GSocketClientConnectState *data) {
  g_socket_address_enumerator_next_async(data->enumerator, data->cancellable, g_socket_client_enumerator_callback,
                                         data);
}

// Runs when the pending connect has ended or the operation was cancelled. It returns FALSE on each
// path because one source serves one attempt, and the next address gets a new source.
gboolean g_socket_client_socket_callback(GSocket *, GIOCondition, gpointer user_data) {
  auto *data = static_cast<GSocketClientConnectState *>(user_data);
  // Cancellation also wakes the source, so it is tested before the state of the socket is read.
  if (g_cancellable_is_cancelled(data->cancellable)) {
    g_clear_object(&data->current_socket);
    replace_error_with_cancelled(data);
    g_socket_client_async_connect_complete(data);
    return FALSE;
  }
  g_clear_error(&data->last_error);
  // Writability says only that the attempt is over. A refused connect makes the socket writable
  // too, so the outcome has to be asked for here.
  if (g_socket_check_connect_result(data->current_socket, &data->last_error)) {
    g_socket_client_async_connect_complete(data);
  } else {
    // Worded as a blocking connect's failure, so both forms report a refusal alike.
    g_prefix_error(&data->last_error, _("Error connecting: "));
    g_clear_object(&data->current_socket);
    ask_next_address(data);
  }
  return FALSE;
}

void g_socket_client_enumerator_callback(GObject *, GAsyncResult *result, gpointer user_data) {
  auto *data = static_cast<GSocketClientConnectState *>(user_data);
  GError *enumerator_error = nullptr;
  // The finish call comes before the cancellation test, so that an address or error that arrived
  // together with the cancellation is collected and can be freed.
  GSocketAddress *address = g_socket_address_enumerator_next_finish(data->enumerator, result, &enumerator_error);
  if (g_cancellable_is_cancelled(data->cancellable)) {
    if (address != nullptr) g_object_unref(address);
    g_clear_error(&enumerator_error);
    replace_error_with_cancelled(data);
    g_socket_client_async_connect_complete(data);
    return;
  }
  // No address ends the operation in one of three ways: the enumerator's own error wins, else the
  // last attempt's error is reported, else the unknown error. A connectable that yields no address
  // at all takes the last way.
  if (address == nullptr) {
    if (enumerator_error != nullptr) {
      g_clear_error(&data->last_error);
      data->last_error = enumerator_error;
    } else if (data->last_error == nullptr) {
      set_unknown_error(&data->last_error);
    }
    g_socket_client_async_connect_complete(data);
    return;
  }

  // The previous failure may be cleared only now, since the branch above reports it when no
  // address is left.
  g_clear_error(&data->last_error);
  GSocket *socket = create_socket(data->client, address, &data->last_error);
  // create_socket has put its reason in last_error, which stands unless a later address replaces
  // it.
  if (socket == nullptr) {
    g_object_unref(address);
    ask_next_address(data);
    return;
  }
  // With a non-blocking socket, g_socket_connect reports G_IO_ERROR_PENDING and does not hold up
  // the main loop while the connection is set up.
  g_socket_set_blocking(socket, FALSE);
  // A separate error, because pending is not a failure. Left in last_error, it would make
  // completion report one.
  GError *connect_error = nullptr;
  gboolean connected = g_socket_connect(socket, address, data->cancellable, &connect_error);
  g_object_unref(address);
  // A connect can succeed at once even on a non-blocking socket. It then completes without waiting
  // for a source.
  if (connected) {
    data->current_socket = socket;
    g_socket_client_async_connect_complete(data);
  } else if (g_error_matches(connect_error, G_IO_ERROR, G_IO_ERROR_PENDING)) {
    g_error_free(connect_error);
    data->current_socket = socket;
    // The cancellable is given to the source as well, so that cancelling wakes the callback even
    // if the socket does not become writable.
    GSource *source = g_socket_create_source(socket, G_IO_OUT, data->cancellable);
    // The source calls this function with the socket, the condition and the data, although
    // g_source_set_callback takes a plain GSourceFunc. The function's signature must stay as the
    // socket source expects, since the casts keep the compiler from checking it.
    g_source_set_callback(
        source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)(void)>(g_socket_client_socket_callback)), data,
        nullptr);
    // The callback runs in the context that is the thread's default at this moment. The context
    // keeps its own reference to the source, so the local one can go.
    g_source_attach(source, g_main_context_get_thread_default());
    g_source_unref(source);
  } else {
    data->last_error = connect_error;
    g_object_unref(socket);
    ask_next_address(data);
  }
}

}  // namespace

void g_socket_client_connect_async(GSocketClient *client, GSocketConnectable *connectable, GCancellable *cancellable,
                                   GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_SOCKET_CLIENT(client));
  // Zeroed memory gives the null current_socket and last_error that the first round relies on.
  auto *data = g_new0(GSocketClientConnectState, 1);
  data->result = g_simple_async_result_new(G_OBJECT(client), callback, user_data,
                                           STREAMIO_TAG(g_socket_client_connect_async));
  data->client = client;
  data->cancellable = cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
  // The state does not keep the connectable, and the host and service forms release theirs right
  // after this function returns. The enumerator therefore has to hold whatever it still needs of
  // it.
  data->enumerator = g_socket_connectable_enumerate(connectable);
  ask_next_address(data);
}

GSocketConnection *g_socket_client_connect_finish(GSocketClient *, GAsyncResult *result, GError **error) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  if (g_simple_async_result_propagate_error(simple, error)) return nullptr;
  // The caller gets a reference of its own, while the result keeps the one it releases on
  // destruction.
  return G_SOCKET_CONNECTION(g_object_ref(g_simple_async_result_get_op_res_gpointer(simple)));
}

void g_socket_client_connect_to_host_async(GSocketClient *client, const gchar *host_and_port, guint16 default_port,
                                           GCancellable *cancellable, GAsyncReadyCallback callback,
                                           gpointer user_data) {
  GError *error = nullptr;
  GSocketConnectable *connectable = g_network_address_parse(host_and_port, default_port, &error);
  if (connectable == nullptr) {
    // A parse failure is delivered through the callback like any other, and from an idle, so the
    // callback does not run before this function has returned. The error is copied for the report,
    // hence the free below.
    g_simple_async_report_gerror_in_idle(G_OBJECT(client), callback, user_data, error);
    g_error_free(error);
    return;
  }
  g_socket_client_connect_async(client, connectable, cancellable, callback, user_data);
  g_object_unref(connectable);
}

// Both ways of ending the host form, a parse failure and a real connect, produce a simple result,
// so the common finish function serves them.
GSocketConnection *g_socket_client_connect_to_host_finish(GSocketClient *client, GAsyncResult *result, GError **error) {
  return g_socket_client_connect_finish(client, result, error);
}

void g_socket_client_connect_to_service_async(GSocketClient *client, const gchar *domain, const gchar *service,
                                              GCancellable *cancellable, GAsyncReadyCallback callback,
                                              gpointer user_data) {
  GSocketConnectable *connectable = g_network_service_new(service, "tcp", domain);
  // The connect takes its enumerator from the connectable before it returns, so the local
  // reference can be released straight away.
  g_socket_client_connect_async(client, connectable, cancellable, callback, user_data);
  g_object_unref(connectable);
}

GSocketConnection *g_socket_client_connect_to_service_finish(GSocketClient *client, GAsyncResult *result,
                                                             GError **error) {
  return g_socket_client_connect_finish(client, result, error);
}
