/* streamio: sockets. A GSocket wraps one platform socket, which stays non-blocking; the "blocking" property
 * makes each operation wait for readiness first. Readiness is kept as a record of the events seen so far,
 * shared by waits, checks and main-loop sources, and cleared by the operations that consume it. */
#ifndef STREAMIO_SOCKET_H
#define STREAMIO_SOCKET_H

#include "streamio/types.h"

G_BEGIN_DECLS

#define G_TYPE_SOCKET (g_socket_get_type())
#define G_SOCKET(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_SOCKET, GSocket))
#define G_SOCKET_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_SOCKET, GSocketClass))
#define G_IS_SOCKET(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_SOCKET))
#define G_IS_SOCKET_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_SOCKET))
#define G_SOCKET_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_SOCKET, GSocketClass))

typedef struct _GSocketClass GSocketClass;
typedef struct _GSocketPrivate GSocketPrivate;

struct _GSocket {
  GObject parent_instance;
  GSocketPrivate *priv;
};

struct _GSocketClass {
  GObjectClass parent_class;
};

/* The callback of a socket's condition source; FALSE removes the source. */
typedef gboolean (*GSocketSourceFunc)(GSocket *socket, GIOCondition condition, gpointer user_data);

STREAMIO_EXPORT GType g_socket_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GSocket *g_socket_new(GSocketFamily family, GSocketType type, GSocketProtocol protocol, GError **error);
STREAMIO_EXPORT GSocket *g_socket_new_from_fd(gint fd, GError **error);
STREAMIO_EXPORT int g_socket_get_fd(GSocket *socket);
STREAMIO_EXPORT GSocketFamily g_socket_get_family(GSocket *socket);
STREAMIO_EXPORT GSocketType g_socket_get_socket_type(GSocket *socket);
STREAMIO_EXPORT GSocketProtocol g_socket_get_protocol(GSocket *socket);
STREAMIO_EXPORT GSocketAddress *g_socket_get_local_address(GSocket *socket, GError **error);
STREAMIO_EXPORT GSocketAddress *g_socket_get_remote_address(GSocket *socket, GError **error);
STREAMIO_EXPORT void g_socket_set_blocking(GSocket *socket, gboolean blocking);
STREAMIO_EXPORT gboolean g_socket_get_blocking(GSocket *socket);
STREAMIO_EXPORT void g_socket_set_keepalive(GSocket *socket, gboolean keepalive);
STREAMIO_EXPORT gboolean g_socket_get_keepalive(GSocket *socket);
STREAMIO_EXPORT gint g_socket_get_listen_backlog(GSocket *socket);
STREAMIO_EXPORT void g_socket_set_listen_backlog(GSocket *socket, gint backlog);
STREAMIO_EXPORT gboolean g_socket_is_connected(GSocket *socket);
STREAMIO_EXPORT gboolean g_socket_is_closed(GSocket *socket);
STREAMIO_EXPORT gboolean g_socket_speaks_ipv4(GSocket *socket);

STREAMIO_EXPORT gboolean g_socket_bind(GSocket *socket, GSocketAddress *address, gboolean allow_reuse, GError **error);
STREAMIO_EXPORT gboolean g_socket_listen(GSocket *socket, GError **error);
STREAMIO_EXPORT GSocket *g_socket_accept(GSocket *socket, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_socket_connect(GSocket *socket, GSocketAddress *address, GCancellable *cancellable,
                                          GError **error);
STREAMIO_EXPORT gboolean g_socket_check_connect_result(GSocket *socket, GError **error);
STREAMIO_EXPORT gssize g_socket_receive(GSocket *socket, gchar *buffer, gsize size, GCancellable *cancellable,
                                        GError **error);
STREAMIO_EXPORT gssize g_socket_receive_from(GSocket *socket, GSocketAddress **address, gchar *buffer, gsize size,
                                             GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gssize g_socket_send(GSocket *socket, const gchar *buffer, gsize size, GCancellable *cancellable,
                                     GError **error);
STREAMIO_EXPORT gssize g_socket_send_to(GSocket *socket, GSocketAddress *address, const gchar *buffer, gsize size,
                                        GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gssize g_socket_receive_message(GSocket *socket, GSocketAddress **address, GInputVector *vectors,
                                                gint num_vectors, GSocketControlMessage ***messages, gint *num_messages,
                                                gint *flags, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gssize g_socket_send_message(GSocket *socket, GSocketAddress *address, GOutputVector *vectors,
                                             gint num_vectors, GSocketControlMessage **messages, gint num_messages,
                                             gint flags, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gboolean g_socket_shutdown(GSocket *socket, gboolean shutdown_read, gboolean shutdown_write,
                                           GError **error);
STREAMIO_EXPORT gboolean g_socket_close(GSocket *socket, GError **error);

STREAMIO_EXPORT GIOCondition g_socket_condition_check(GSocket *socket, GIOCondition condition);
STREAMIO_EXPORT gboolean g_socket_condition_wait(GSocket *socket, GIOCondition condition, GCancellable *cancellable,
                                                 GError **error);
STREAMIO_EXPORT GSource *g_socket_create_source(GSocket *socket, GIOCondition condition, GCancellable *cancellable);

G_END_DECLS

#endif
