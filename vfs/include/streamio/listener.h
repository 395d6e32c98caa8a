/* streamio: servers. A GSocketListener keeps listening sockets and accepts the next connection on any of
 * them; a GSocketService accepts continuously in its main context and announces each connection with the
 * signal "incoming"; a GThreadedSocketService hands each one to a pool thread, where "run" handles it. */
#ifndef STREAMIO_LISTENER_H
#define STREAMIO_LISTENER_H

#include "streamio/connection.h"

G_BEGIN_DECLS

/* ---- GSocketListener ---- */

#define G_TYPE_SOCKET_LISTENER (g_socket_listener_get_type())
#define G_SOCKET_LISTENER(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_SOCKET_LISTENER, GSocketListener))
#define G_SOCKET_LISTENER_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_SOCKET_LISTENER, GSocketListenerClass))
#define G_IS_SOCKET_LISTENER(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_SOCKET_LISTENER))
#define G_IS_SOCKET_LISTENER_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_SOCKET_LISTENER))
#define G_SOCKET_LISTENER_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_SOCKET_LISTENER, GSocketListenerClass))

typedef struct _GSocketListenerClass GSocketListenerClass;
typedef struct _GSocketListenerPrivate GSocketListenerPrivate;

struct _GSocketListener {
  GObject parent_instance;
  GSocketListenerPrivate *priv;
};

struct _GSocketListenerClass {
  GObjectClass parent_class;
  /* Called after sockets were added. */
  void (*changed)(GSocketListener *listener);
  void (*_g_reserved1)(void);
  void (*_g_reserved2)(void);
  void (*_g_reserved3)(void);
  void (*_g_reserved4)(void);
  void (*_g_reserved5)(void);
  void (*_g_reserved6)(void);
};

STREAMIO_EXPORT GType g_socket_listener_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GSocketListener *g_socket_listener_new(void);
STREAMIO_EXPORT void g_socket_listener_set_backlog(GSocketListener *listener, int listen_backlog);
STREAMIO_EXPORT gboolean g_socket_listener_add_socket(GSocketListener *listener, GSocket *socket,
                                                      GObject *source_object, GError **error);
STREAMIO_EXPORT gboolean g_socket_listener_add_address(GSocketListener *listener, GSocketAddress *address,
                                                       GSocketType type, GSocketProtocol protocol,
                                                       GObject *source_object, GSocketAddress **effective_address,
                                                       GError **error);
STREAMIO_EXPORT gboolean g_socket_listener_add_inet_port(GSocketListener *listener, guint16 port,
                                                         GObject *source_object, GError **error);
STREAMIO_EXPORT guint16 g_socket_listener_add_any_inet_port(GSocketListener *listener, GObject *source_object,
                                                            GError **error);
STREAMIO_EXPORT GSocket *g_socket_listener_accept_socket(GSocketListener *listener, GObject **source_object,
                                                         GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_socket_listener_accept_socket_async(GSocketListener *listener, GCancellable *cancellable,
                                                           GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GSocket *g_socket_listener_accept_socket_finish(GSocketListener *listener, GAsyncResult *result,
                                                                GObject **source_object, GError **error);
STREAMIO_EXPORT GSocketConnection *g_socket_listener_accept(GSocketListener *listener, GObject **source_object,
                                                            GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_socket_listener_accept_async(GSocketListener *listener, GCancellable *cancellable,
                                                    GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GSocketConnection *g_socket_listener_accept_finish(GSocketListener *listener, GAsyncResult *result,
                                                                   GObject **source_object, GError **error);
STREAMIO_EXPORT void g_socket_listener_close(GSocketListener *listener);

/* ---- GSocketService ---- */

#define G_TYPE_SOCKET_SERVICE (g_socket_service_get_type())
#define G_SOCKET_SERVICE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_SOCKET_SERVICE, GSocketService))
#define G_SOCKET_SERVICE_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_SOCKET_SERVICE, GSocketServiceClass))
#define G_IS_SOCKET_SERVICE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_SOCKET_SERVICE))
#define G_IS_SOCKET_SERVICE_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_SOCKET_SERVICE))
#define G_SOCKET_SERVICE_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_SOCKET_SERVICE, GSocketServiceClass))

typedef struct _GSocketServiceClass GSocketServiceClass;
typedef struct _GSocketServicePrivate GSocketServicePrivate;

struct _GSocketService {
  GSocketListener parent_instance;
  GSocketServicePrivate *priv;
};

struct _GSocketServiceClass {
  GSocketListenerClass parent_class;
  gboolean (*incoming)(GSocketService *service, GSocketConnection *connection, GObject *source_object);
  void (*_g_reserved1)(void);
  void (*_g_reserved2)(void);
  void (*_g_reserved3)(void);
  void (*_g_reserved4)(void);
  void (*_g_reserved5)(void);
  void (*_g_reserved6)(void);
};

STREAMIO_EXPORT GType g_socket_service_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GSocketService *g_socket_service_new(void);
STREAMIO_EXPORT void g_socket_service_start(GSocketService *service);
STREAMIO_EXPORT void g_socket_service_stop(GSocketService *service);
STREAMIO_EXPORT gboolean g_socket_service_is_active(GSocketService *service);

/* ---- GThreadedSocketService ---- */

#define G_TYPE_THREADED_SOCKET_SERVICE (g_threaded_socket_service_get_type())
#define G_THREADED_SOCKET_SERVICE(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_THREADED_SOCKET_SERVICE, GThreadedSocketService))
#define G_THREADED_SOCKET_SERVICE_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_THREADED_SOCKET_SERVICE, GThreadedSocketServiceClass))
#define G_IS_THREADED_SOCKET_SERVICE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_THREADED_SOCKET_SERVICE))
#define G_IS_THREADED_SOCKET_SERVICE_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_THREADED_SOCKET_SERVICE))
#define G_THREADED_SOCKET_SERVICE_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_THREADED_SOCKET_SERVICE, GThreadedSocketServiceClass))

typedef struct _GThreadedSocketServiceClass GThreadedSocketServiceClass;
typedef struct _GThreadedSocketServicePrivate GThreadedSocketServicePrivate;

struct _GThreadedSocketService {
  GSocketService parent_instance;
  GThreadedSocketServicePrivate *priv;
};

struct _GThreadedSocketServiceClass {
  GSocketServiceClass parent_class;
  gboolean (*run)(GThreadedSocketService *service, GSocketConnection *connection, GObject *source_object);
  void (*_g_reserved1)(void);
  void (*_g_reserved2)(void);
  void (*_g_reserved3)(void);
  void (*_g_reserved4)(void);
  void (*_g_reserved5)(void);
};

STREAMIO_EXPORT GType g_threaded_socket_service_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GSocketService *g_threaded_socket_service_new(int max_threads);

G_END_DECLS

#endif
