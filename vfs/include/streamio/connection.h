/* streamio: connections. A GSocketConnection is a connected socket as a read-write stream pair; the
 * connection factory picks its class from the socket's family, type and protocol (GTcpConnection for TCP,
 * which can close gracefully). GSocketControlMessage is the base of ancillary messages, of which no kind
 * exists. */
#ifndef STREAMIO_CONNECTION_H
#define STREAMIO_CONNECTION_H

#include "streamio/streams.h"

/* Declares the connection classes and a registry that maps a socket's family, type and protocol to
   one of them. Registration ties a GType to such a triple, lookup turns a triple back into a
   GType, and creation starts from a GSocket and returns the connection object. GTcpConnection
   embeds GSocketConnection, which embeds GIOStream, so either can be used wherever a GIOStream is
   wanted. GSocketControlMessage stands apart from them, as a base class whose slots a subclass
   fills in. */
G_BEGIN_DECLS

/* ---- GSocketConnection ---- */

#define G_TYPE_SOCKET_CONNECTION (g_socket_connection_get_type())
#define G_SOCKET_CONNECTION(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_SOCKET_CONNECTION, GSocketConnection))
#define G_SOCKET_CONNECTION_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_SOCKET_CONNECTION, GSocketConnectionClass))
#define G_IS_SOCKET_CONNECTION(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_SOCKET_CONNECTION))
#define G_IS_SOCKET_CONNECTION_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_SOCKET_CONNECTION))
#define G_SOCKET_CONNECTION_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_SOCKET_CONNECTION, GSocketConnectionClass))

typedef struct _GSocketConnectionClass GSocketConnectionClass;
typedef struct _GSocketConnectionPrivate GSocketConnectionPrivate;

/* Embeds GIOStream by value, so its full definition must be known here and a forward declaration
   would not do. */
struct _GSocketConnection {
  GIOStream parent_instance;
  GSocketConnectionPrivate *priv;
};

struct _GSocketConnectionClass {
  GIOStreamClass parent_class;
};

STREAMIO_EXPORT GType g_socket_connection_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GSocket *g_socket_connection_get_socket(GSocketConnection *connection);
/* The error argument marks a call that can fail, unlike g_socket_connection_get_socket, so check
   the result before using it. */
STREAMIO_EXPORT GSocketAddress *g_socket_connection_get_local_address(GSocketConnection *connection, GError **error);
STREAMIO_EXPORT GSocketAddress *g_socket_connection_get_remote_address(GSocketConnection *connection, GError **error);
/* protocol is a plain gint and not a GSocketProtocol, so numbers outside that enumeration fit too.
   g_type should be GSocketConnection or derive from it, because the factory hands its objects out
   under that type. */
STREAMIO_EXPORT void g_socket_connection_factory_register_type(GType g_type, GSocketFamily family, GSocketType type,
                                                               gint protocol);
STREAMIO_EXPORT GType g_socket_connection_factory_lookup_type(GSocketFamily family, GSocketType type, gint protocol_id);
/* The caller passes no triple and gets the base type back; G_IS_TCP_CONNECTION tells whether the
   GTcpConnection functions may be used on the result. */
STREAMIO_EXPORT GSocketConnection *g_socket_connection_factory_create_connection(GSocket *socket);

/* ---- GTcpConnection ---- */

#define G_TYPE_TCP_CONNECTION (g_tcp_connection_get_type())
#define G_TCP_CONNECTION(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_TCP_CONNECTION, GTcpConnection))
#define G_TCP_CONNECTION_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_TCP_CONNECTION, GTcpConnectionClass))
#define G_IS_TCP_CONNECTION(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_TCP_CONNECTION))
#define G_IS_TCP_CONNECTION_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_TCP_CONNECTION))
#define G_TCP_CONNECTION_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_TCP_CONNECTION, GTcpConnectionClass))

typedef struct _GTcpConnectionClass GTcpConnectionClass;
typedef struct _GTcpConnectionPrivate GTcpConnectionPrivate;

struct _GTcpConnection {
  GSocketConnection parent_instance;
  /* Separate from the parent's field of the same name, which is still there as
     parent_instance.priv. */
  GTcpConnectionPrivate *priv;
};

struct _GTcpConnectionClass {
  GSocketConnectionClass parent_class;
};

STREAMIO_EXPORT GType g_tcp_connection_get_type(void) G_GNUC_CONST;
/* Concerns how the connection is closed, so it must be set before closing begins. */
STREAMIO_EXPORT void g_tcp_connection_set_graceful_disconnect(GTcpConnection *connection, gboolean graceful_disconnect);
STREAMIO_EXPORT gboolean g_tcp_connection_get_graceful_disconnect(GTcpConnection *connection);

/* ---- GSocketControlMessage ---- */

#define G_TYPE_SOCKET_CONTROL_MESSAGE (g_socket_control_message_get_type())
#define G_SOCKET_CONTROL_MESSAGE(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_SOCKET_CONTROL_MESSAGE, GSocketControlMessage))
#define G_SOCKET_CONTROL_MESSAGE_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_SOCKET_CONTROL_MESSAGE, GSocketControlMessageClass))
#define G_IS_SOCKET_CONTROL_MESSAGE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_SOCKET_CONTROL_MESSAGE))
#define G_IS_SOCKET_CONTROL_MESSAGE_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_SOCKET_CONTROL_MESSAGE))
#define G_SOCKET_CONTROL_MESSAGE_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_SOCKET_CONTROL_MESSAGE, GSocketControlMessageClass))

typedef struct _GSocketControlMessageClass GSocketControlMessageClass;

/* Has no room for a level, a type or a payload, so a subclass has to store whatever its slots
   report. */
struct _GSocketControlMessage {
  GObject parent_instance;
};

struct _GSocketControlMessageClass {
  GObjectClass parent_class;
  gsize (*get_size)(GSocketControlMessage *message);
  int (*get_level)(GSocketControlMessage *message);
  /* Returns the message's own type number, not a GType. The public function is called get_msg_type
     because g_socket_control_message_get_type is already the GType function. */
  int (*get_type)(GSocketControlMessage *message);
  /* Receives no buffer length, so data must have room for the number of bytes get_size reports. */
  void (*serialize)(GSocketControlMessage *message, gpointer data);
  /* A class function: a new message from a received payload, or null when the class does not know it. */
  GSocketControlMessage *(*deserialize)(int level, int type, gsize size, gpointer data);
  /* Spare slots: a new virtual function can take one over without changing the class size or
     moving the fields of subclasses that are already built. */
  void (*_g_reserved1)(void);
  void (*_g_reserved2)(void);
  void (*_g_reserved3)(void);
  void (*_g_reserved4)(void);
  void (*_g_reserved5)(void);
};

STREAMIO_EXPORT GType g_socket_control_message_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT gsize g_socket_control_message_get_size(GSocketControlMessage *message);
STREAMIO_EXPORT int g_socket_control_message_get_level(GSocketControlMessage *message);
STREAMIO_EXPORT int g_socket_control_message_get_msg_type(GSocketControlMessage *message);
STREAMIO_EXPORT void g_socket_control_message_serialize(GSocketControlMessage *message, gpointer data);
/* Takes neither an instance nor a class, so level and type are what there is to choose a class by.
   Be ready for null, which the class slot returns for a payload it does not know. */
STREAMIO_EXPORT GSocketControlMessage *g_socket_control_message_deserialize(int level, int type, gsize size,
                                                                            gpointer data);

G_END_DECLS

#endif
