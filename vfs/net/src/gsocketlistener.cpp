// The socket listener: a set of listening sockets, made for an address, a port in both families or a port
// the system picks, and accepts on any of them, synchronously or asynchronously.
#include <netinet/in.h>

#include "gsocket_internal.h"

struct _GSocketListenerPrivate {
  GPtrArray *sockets;  // of GSocket, each with a reference
  GMainContext *main_context;  // for synchronous accepts on several sockets; made on first need
  int listen_backlog;
  guint closed : 1;
};

enum { PROP_0, PROP_LISTEN_BACKLOG };

// Attempts at finding a port that is free in both families.
enum { ANY_PORT_ATTEMPTS = 37 };

static GQuark source_quark;

STREAMIO_TYPE_NAMES(SocketListener)
STREAMIO_PRIVATE_NAME(SocketListener)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioSocketListener, g_socket_listener, G_TYPE_OBJECT)

static void g_socket_listener_finalize(GObject *object) {
  GSocketListener *listener = G_SOCKET_LISTENER(object);
  if (listener->priv->main_context != nullptr) g_main_context_unref(listener->priv->main_context);
  if (!listener->priv->closed) g_socket_listener_close(listener);
  g_ptr_array_free(listener->priv->sockets, TRUE);
  G_OBJECT_CLASS(g_socket_listener_parent_class)->finalize(object);
}

static void g_socket_listener_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  if (prop_id == PROP_LISTEN_BACKLOG) g_socket_listener_set_backlog(G_SOCKET_LISTENER(object), g_value_get_int(value));
  else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void g_socket_listener_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  if (prop_id == PROP_LISTEN_BACKLOG) g_value_set_int(value, G_SOCKET_LISTENER(object)->priv->listen_backlog);
  else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void g_socket_listener_class_init(GSocketListenerClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->finalize = g_socket_listener_finalize;
  gobject_class->set_property = g_socket_listener_set_property;
  gobject_class->get_property = g_socket_listener_get_property;
  g_object_class_install_property(
      gobject_class, PROP_LISTEN_BACKLOG,
      g_param_spec_int("listen-backlog", _("Listen backlog"), _("outstanding connections in the listen queue"), 0, 2000,
                       10, static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT | G_PARAM_STATIC_STRINGS)));
  source_quark = g_quark_from_static_string("g-socket-listener-source");
}

static void g_socket_listener_init(GSocketListener *listener) {
  listener->priv = static_cast<GSocketListenerPrivate *>(g_socket_listener_get_instance_private(listener));
  listener->priv->sockets = g_ptr_array_new_with_free_func(g_object_unref);
  listener->priv->listen_backlog = 10;
}

GSocketListener *g_socket_listener_new(void) {
  return G_SOCKET_LISTENER(g_object_new(G_TYPE_SOCKET_LISTENER, nullptr));
}

static gboolean check_listener(GSocketListener *listener, GError **error) {
  if (!listener->priv->closed) return TRUE;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CLOSED, _("Listener is already closed"));
  return FALSE;
}

static void changed(GSocketListener *listener) {
  if (G_SOCKET_LISTENER_GET_CLASS(listener)->changed != nullptr)
    G_SOCKET_LISTENER_GET_CLASS(listener)->changed(listener);
}

static void attach_source_object(GSocket *socket, GObject *source_object) {
  if (source_object != nullptr)
    g_object_set_qdata_full(G_OBJECT(socket), source_quark, g_object_ref(source_object), g_object_unref);
}

void g_socket_listener_set_backlog(GSocketListener *listener, int listen_backlog) {
  g_return_if_fail(G_IS_SOCKET_LISTENER(listener));
  if (listener->priv->closed) return;
  listener->priv->listen_backlog = listen_backlog;
  for (guint i = 0; i < listener->priv->sockets->len; i++)
    g_socket_set_listen_backlog(G_SOCKET(g_ptr_array_index(listener->priv->sockets, i)), listen_backlog);
}

gboolean g_socket_listener_add_socket(GSocketListener *listener, GSocket *socket, GObject *source_object,
                                      GError **error) {
  g_return_val_if_fail(G_IS_SOCKET_LISTENER(listener), FALSE);
  if (!check_listener(listener, error)) return FALSE;
  if (g_socket_is_closed(socket)) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("Added socket is closed"));
    return FALSE;
  }
  g_ptr_array_add(listener->priv->sockets, g_object_ref(socket));
  attach_source_object(socket, source_object);
  changed(listener);
  return TRUE;
}

// A new socket of the listener's: an IPv6 one is limited to IPv6, so that each family gets its own socket
// on a port and IPv4 peers are seen with IPv4 addresses.
static GSocket *new_listening_socket(GSocketListener *listener, GSocketFamily family, GSocketType type,
                                     GSocketProtocol protocol, GError **error) {
  GSocket *socket = g_socket_new(family, type, protocol, error);
  if (socket == nullptr) return nullptr;
  if (family == G_SOCKET_FAMILY_IPV6) {
    int on = 1;
    setsockopt(g_socket_get_fd(socket), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  }
  g_socket_set_listen_backlog(socket, listener->priv->listen_backlog);
  return socket;
}

static gboolean bind_any(GSocket *socket, GSocketFamily family, guint16 port, GError **error) {
  GInetAddress *any = g_inet_address_new_any(family);
  GSocketAddress *address = g_inet_socket_address_new(any, port);
  g_object_unref(any);
  gboolean bound = g_socket_bind(socket, address, TRUE, error);
  g_object_unref(address);
  return bound;
}

gboolean g_socket_listener_add_address(GSocketListener *listener, GSocketAddress *address, GSocketType type,
                                       GSocketProtocol protocol, GObject *source_object,
                                       GSocketAddress **effective_address, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET_LISTENER(listener), FALSE);
  if (!check_listener(listener, error)) return FALSE;
  GSocket *socket = new_listening_socket(listener, g_socket_address_get_family(address), type, protocol, error);
  if (socket == nullptr) return FALSE;
  GSocketAddress *local = nullptr;
  gboolean added = g_socket_bind(socket, address, TRUE, error) && g_socket_listen(socket, error) &&
                   (effective_address == nullptr || (local = g_socket_get_local_address(socket, error)) != nullptr) &&
                   g_socket_listener_add_socket(listener, socket, source_object, error);
  g_object_unref(socket);
  if (!added) {
    g_clear_object(&local);
    return FALSE;
  }
  if (effective_address != nullptr) *effective_address = local;
  return TRUE;
}

gboolean g_socket_listener_add_inet_port(GSocketListener *listener, guint16 port, GObject *source_object,
                                         GError **error) {
  g_return_val_if_fail(listener != NULL, FALSE);
  g_return_val_if_fail(port != 0, FALSE);
  if (!check_listener(listener, error)) return FALSE;
  GSocket *socket6 = new_listening_socket(listener, G_SOCKET_FAMILY_IPV6, G_SOCKET_TYPE_STREAM,
                                          G_SOCKET_PROTOCOL_DEFAULT, nullptr);
  if (socket6 != nullptr) {
    if (!bind_any(socket6, G_SOCKET_FAMILY_IPV6, port, error) || !g_socket_listen(socket6, error)) {
      g_object_unref(socket6);
      return FALSE;
    }
    attach_source_object(socket6, source_object);
  }
  GSocket *socket4 = nullptr;
  if (socket6 == nullptr || !g_socket_speaks_ipv4(socket6)) {
    GError *create_error = nullptr;
    socket4 = new_listening_socket(listener, G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT,
                                   &create_error);
    if (socket4 == nullptr) {
      if (socket6 == nullptr) {
        g_propagate_error(error, create_error);
        return FALSE;
      }
      g_error_free(create_error);
    } else if (!bind_any(socket4, G_SOCKET_FAMILY_IPV4, port, error) || !g_socket_listen(socket4, error)) {
      g_object_unref(socket4);
      if (socket6 != nullptr) g_object_unref(socket6);
      return FALSE;
    } else {
      attach_source_object(socket4, source_object);
    }
  }
  if (socket6 != nullptr) g_ptr_array_add(listener->priv->sockets, socket6);
  if (socket4 != nullptr) g_ptr_array_add(listener->priv->sockets, socket4);
  changed(listener);
  return TRUE;
}

static guint16 local_port(GSocket *socket, GError **error) {
  GSocketAddress *address = g_socket_get_local_address(socket, error);
  if (address == nullptr) return 0;
  guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(address));
  g_object_unref(address);
  return port;
}

guint16 g_socket_listener_add_any_inet_port(GSocketListener *listener, GObject *source_object, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET_LISTENER(listener), 0);
  if (!check_listener(listener, error)) return 0;
  GSList *kept_open = nullptr;  // IPv6 sockets held so that the next system-chosen port differs
  GSocket *socket6 = nullptr, *socket4 = nullptr;
  guint16 port = 0;
  GError *failure = nullptr;
  for (int attempt = 0; attempt < ANY_PORT_ATTEMPTS; attempt++) {
    guint16 candidate = 0;
    socket6 = new_listening_socket(listener, G_SOCKET_FAMILY_IPV6, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT,
                                   nullptr);
    if (socket6 != nullptr) {
      if (!bind_any(socket6, G_SOCKET_FAMILY_IPV6, 0, &failure) || (candidate = local_port(socket6, &failure)) == 0) {
        g_clear_object(&socket6);
        break;
      }
      if (g_socket_speaks_ipv4(socket6)) {
        port = candidate;
        break;
      }
    }
    socket4 = new_listening_socket(listener, G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT,
                                   socket6 == nullptr ? &failure : nullptr);
    if (socket4 == nullptr) {
      port = candidate;
      break;
    }
    bool last = attempt == ANY_PORT_ATTEMPTS - 1;
    GError *bind_error = nullptr;
    gboolean bound = bind_any(socket4, G_SOCKET_FAMILY_IPV4, candidate, &bind_error);
    if (candidate != 0) {
      if (bound) {
        port = candidate;
        break;
      }
      g_clear_object(&socket4);
      kept_open = g_slist_prepend(kept_open, socket6);
      socket6 = nullptr;
      if (last) g_propagate_error(&failure, bind_error);
      else g_error_free(bind_error);
      continue;
    }
    if (!bound) {
      g_propagate_error(&failure, bind_error);
      g_clear_object(&socket4);
    } else if ((port = local_port(socket4, &failure)) == 0) {
      g_clear_object(&socket4);
    }
    break;
  }
  g_slist_free_full(kept_open, g_object_unref);
  if (port == 0) {
    g_clear_object(&socket6);
    g_clear_object(&socket4);
    g_propagate_error(error, failure);
    return 0;
  }
  g_clear_error(&failure);
  GSocket *made[] = {socket6, socket4};
  for (GSocket *socket : made)
    if (socket != nullptr && !g_socket_listen(socket, error)) {
      g_clear_object(&socket6);
      g_clear_object(&socket4);
      return 0;
    }
  for (GSocket *socket : made)
    if (socket != nullptr) {
      attach_source_object(socket, source_object);
      g_ptr_array_add(listener->priv->sockets, socket);
    }
  changed(listener);
  return port;
}

// ---- accepting ----

static GSocket *accept_on(GSocket *socket, GObject **source_object, GCancellable *cancellable, GError **error) {
  GSocket *accepted = g_socket_accept(socket, cancellable, error);
  if (accepted != nullptr && source_object != nullptr)
    *source_object = static_cast<GObject *>(g_object_get_qdata(G_OBJECT(socket), source_quark));
  return accepted;
}

struct SyncAccept {
  GMainLoop *loop;
  GSocket *ready;
};

static gboolean sync_accept_ready(GSocket *socket, GIOCondition, gpointer data) {
  auto *wait = static_cast<SyncAccept *>(data);
  wait->ready = socket;
  g_main_loop_quit(wait->loop);
  return FALSE;
}

// Sources for G_IO_IN on every socket of the set, attached to context with callback(socket, data).
static GList *add_accept_sources(GSocketListener *listener, GMainContext *context, GCancellable *cancellable,
                                 GSocketSourceFunc callback, gpointer data, GDestroyNotify notify) {
  GList *sources = nullptr;
  for (guint i = 0; i < listener->priv->sockets->len; i++) {
    GSource *source = g_socket_create_source(G_SOCKET(g_ptr_array_index(listener->priv->sockets, i)), G_IO_IN,
                                             cancellable);
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)(void)>(callback)), data,
                          i == 0 ? notify : nullptr);
    g_source_attach(source, context);
    sources = g_list_prepend(sources, source);
  }
  return sources;
}

static void destroy_sources(GList *sources) {
  for (GList *l = sources; l != nullptr; l = l->next) {
    g_source_destroy(static_cast<GSource *>(l->data));
    g_source_unref(static_cast<GSource *>(l->data));
  }
  g_list_free(sources);
}

GSocket *g_socket_listener_accept_socket(GSocketListener *listener, GObject **source_object, GCancellable *cancellable,
                                         GError **error) {
  g_return_val_if_fail(G_IS_SOCKET_LISTENER(listener), NULL);
  if (!check_listener(listener, error)) return nullptr;
  GPtrArray *sockets = listener->priv->sockets;
  if (sockets->len == 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, _("The listener has no sockets"));
    return nullptr;
  }
  GSocket *ready = G_SOCKET(g_ptr_array_index(sockets, 0));
  if (sockets->len == 1) {
    if (!g_socket_condition_wait(ready, G_IO_IN, cancellable, error)) return nullptr;
  } else {
    if (listener->priv->main_context == nullptr) listener->priv->main_context = g_main_context_new();
    SyncAccept wait = {g_main_loop_new(listener->priv->main_context, FALSE), nullptr};
    GList *sources = add_accept_sources(listener, listener->priv->main_context, cancellable, sync_accept_ready, &wait,
                                        nullptr);
    g_main_loop_run(wait.loop);
    destroy_sources(sources);
    g_main_loop_unref(wait.loop);
    ready = wait.ready;
  }
  return accept_on(ready, source_object, cancellable, error);
}

struct AsyncAccept {
  GSimpleAsyncResult *result;
  GCancellable *cancellable;
  GList *sources;
};

static void async_accept_free(gpointer data) {
  auto *accept = static_cast<AsyncAccept *>(data);
  if (accept->cancellable != nullptr) g_object_unref(accept->cancellable);
  g_free(accept);
}

static gboolean accept_ready(GSocket *socket, GIOCondition, gpointer data) {
  auto *accept = static_cast<AsyncAccept *>(data);
  GError *error = nullptr;
  // A source made ready by the cancellation reports it, even when the socket was closed since.
  GSocket *accepted = g_cancellable_set_error_if_cancelled(accept->cancellable, &error)
                          ? nullptr
                          : g_socket_accept(socket, accept->cancellable, &error);
  if (accepted != nullptr) {
    g_simple_async_result_set_op_res_gpointer(accept->result, accepted, g_object_unref);
    gpointer source_object = g_object_get_qdata(G_OBJECT(socket), source_quark);
    if (source_object != nullptr)
      g_object_set_qdata_full(G_OBJECT(accept->result), source_quark, g_object_ref(source_object), g_object_unref);
  } else {
    g_simple_async_result_set_from_error(accept->result, error);
    g_error_free(error);
  }
  g_simple_async_result_complete_in_idle(accept->result);
  g_object_unref(accept->result);
  // Destroying the first source frees the record.
  destroy_sources(accept->sources);
  return FALSE;
}

void g_socket_listener_accept_socket_async(GSocketListener *listener, GCancellable *cancellable,
                                           GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_SOCKET_LISTENER(listener));
  GError *error = nullptr;
  if (!check_listener(listener, &error)) {
    g_simple_async_report_gerror_in_idle(G_OBJECT(listener), callback, user_data, error);
    g_error_free(error);
    return;
  }
  auto *accept = g_new0(AsyncAccept, 1);
  accept->result = g_simple_async_result_new(G_OBJECT(listener), callback, user_data,
                                             reinterpret_cast<gpointer>(g_socket_listener_accept_socket_async));
  accept->cancellable = cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
  accept->sources = add_accept_sources(listener, g_main_context_get_thread_default(), cancellable, accept_ready, accept,
                                       async_accept_free);
  if (accept->sources == nullptr) {
    g_simple_async_result_set_error(accept->result, G_IO_ERROR, G_IO_ERROR_FAILED, _("The listener has no sockets"));
    g_simple_async_result_complete_in_idle(accept->result);
    g_object_unref(accept->result);
    async_accept_free(accept);
  }
}

GSocket *g_socket_listener_accept_socket_finish(GSocketListener *listener, GAsyncResult *result,
                                                GObject **source_object, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET_LISTENER(listener), NULL);
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  if (g_simple_async_result_propagate_error(simple, error)) return nullptr;
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) ==
                 reinterpret_cast<gpointer>(g_socket_listener_accept_socket_async));
  if (source_object != nullptr)
    *source_object = static_cast<GObject *>(g_object_get_qdata(G_OBJECT(result), source_quark));
  return G_SOCKET(g_object_ref(g_simple_async_result_get_op_res_gpointer(simple)));
}

static GSocketConnection *connection_for(GSocket *socket) {
  if (socket == nullptr) return nullptr;
  GSocketConnection *connection = g_socket_connection_factory_create_connection(socket);
  g_object_unref(socket);
  return connection;
}

GSocketConnection *g_socket_listener_accept(GSocketListener *listener, GObject **source_object,
                                            GCancellable *cancellable, GError **error) {
  return connection_for(g_socket_listener_accept_socket(listener, source_object, cancellable, error));
}

void g_socket_listener_accept_async(GSocketListener *listener, GCancellable *cancellable, GAsyncReadyCallback callback,
                                    gpointer user_data) {
  g_socket_listener_accept_socket_async(listener, cancellable, callback, user_data);
}

GSocketConnection *g_socket_listener_accept_finish(GSocketListener *listener, GAsyncResult *result,
                                                   GObject **source_object, GError **error) {
  return connection_for(g_socket_listener_accept_socket_finish(listener, result, source_object, error));
}

void g_socket_listener_close(GSocketListener *listener) {
  g_return_if_fail(G_IS_SOCKET_LISTENER(listener));
  if (listener->priv->closed) return;
  for (guint i = 0; i < listener->priv->sockets->len; i++)
    g_socket_close(G_SOCKET(g_ptr_array_index(listener->priv->sockets, i)), nullptr);
  listener->priv->closed = TRUE;
}
