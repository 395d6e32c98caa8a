/* streamio: the socket client. A GSocketClient connects to anything connectable (a socket address, a
 * "host:port" text, a DNS service), trying its addresses in order with sockets of the client's family, type and
 * protocol, optionally bound to a local address first; the first address that connects wins. */
#ifndef STREAMIO_CLIENT_H
#define STREAMIO_CLIENT_H

#include "streamio/types.h"

/* Declares a GObject type that holds the settings for the sockets it makes, and three ways to name
   a target: a connectable object, one text with a fallback port, or a domain with a service name.
   Each way has a blocking call and an async pair, in which the starter returns nothing and the
   finish function of the same name yields the connection or the error. The settings belong to the
   instance and are not connect arguments, so they have to be in place before the connect call that
   should use them. */
G_BEGIN_DECLS

#define G_TYPE_SOCKET_CLIENT (g_socket_client_get_type())
#define G_SOCKET_CLIENT(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_SOCKET_CLIENT, GSocketClient))
#define G_SOCKET_CLIENT_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_SOCKET_CLIENT, GSocketClientClass))
#define G_IS_SOCKET_CLIENT(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_SOCKET_CLIENT))
#define G_IS_SOCKET_CLIENT_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_SOCKET_CLIENT))
#define G_SOCKET_CLIENT_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_SOCKET_CLIENT, GSocketClientClass))

typedef struct _GSocketClient GSocketClient;
typedef struct _GSocketClientClass GSocketClientClass;
typedef struct _GSocketClientPrivate GSocketClientPrivate;

/* parent_instance has to stay first: GObject's casts rely on a client pointer and its GObject
   pointer being the same address. */
struct _GSocketClient {
  GObject parent_instance;
  /* Opaque to users of the header, so state can be added behind it without changing the size of a
     struct that subclasses embed. */
  GSocketClientPrivate *priv;
};

/* Adds no virtual functions of its own, so a subclass has no hook into connecting through this
   struct. */
struct _GSocketClientClass {
  GObjectClass parent_class;
};

STREAMIO_EXPORT GType g_socket_client_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GSocketClient *g_socket_client_new(void);

STREAMIO_EXPORT GSocketFamily g_socket_client_get_family(GSocketClient *client);
STREAMIO_EXPORT void g_socket_client_set_family(GSocketClient *client, GSocketFamily family);
STREAMIO_EXPORT GSocketType g_socket_client_get_socket_type(GSocketClient *client);
STREAMIO_EXPORT void g_socket_client_set_socket_type(GSocketClient *client, GSocketType type);
STREAMIO_EXPORT GSocketProtocol g_socket_client_get_protocol(GSocketClient *client);
STREAMIO_EXPORT void g_socket_client_set_protocol(GSocketClient *client, GSocketProtocol protocol);
STREAMIO_EXPORT GSocketAddress *g_socket_client_get_local_address(GSocketClient *client);
STREAMIO_EXPORT void g_socket_client_set_local_address(GSocketClient *client, GSocketAddress *address);

/* Blocks the calling thread; another thread can stop it through cancellable. As usual with GError,
   error is either null or the address of a pointer that is itself null. */
STREAMIO_EXPORT GSocketConnection *g_socket_client_connect(GSocketClient *client, GSocketConnectable *connectable,
                                                           GCancellable *cancellable, GError **error);
/* default_port serves text that names no port: with 80, "example.org" means port 80 while
   "example.org:8080" means 8080. */
STREAMIO_EXPORT GSocketConnection *g_socket_client_connect_to_host(GSocketClient *client, const gchar *host_and_port,
                                                                   guint16 default_port, GCancellable *cancellable,
                                                                   GError **error);
/* Has no port argument, because a DNS service record names the port along with the host. */
STREAMIO_EXPORT GSocketConnection *g_socket_client_connect_to_service(GSocketClient *client, const gchar *domain,
                                                                      const gchar *service, GCancellable *cancellable,
                                                                      GError **error);

/* No destroy function goes with user_data, so the caller must keep it alive until callback has
   run. */
STREAMIO_EXPORT void g_socket_client_connect_async(GSocketClient *client, GSocketConnectable *connectable,
                                                   GCancellable *cancellable, GAsyncReadyCallback callback,
                                                   gpointer user_data);
/* The three finish functions take the same argument types, so the compiler does not notice when
   one is paired with the wrong starter. */
STREAMIO_EXPORT GSocketConnection *g_socket_client_connect_finish(GSocketClient *client, GAsyncResult *result,
                                                                  GError **error);
STREAMIO_EXPORT void g_socket_client_connect_to_host_async(GSocketClient *client, const gchar *host_and_port,
                                                           guint16 default_port, GCancellable *cancellable,
                                                           GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GSocketConnection *g_socket_client_connect_to_host_finish(GSocketClient *client, GAsyncResult *result,
                                                                          GError **error);
STREAMIO_EXPORT void g_socket_client_connect_to_service_async(GSocketClient *client, const gchar *domain,
                                                              const gchar *service, GCancellable *cancellable,
                                                              GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GSocketConnection *g_socket_client_connect_to_service_finish(GSocketClient *client,
                                                                             GAsyncResult *result, GError **error);

G_END_DECLS

#endif
