/* streamio: network addresses. A GInetAddress is an IPv4 or IPv6 host address; a GInetSocketAddress pairs one
 * with a port and converts to and from the platform's native socket-address records. Everything a client can
 * connect to is a GSocketConnectable, which yields a GSocketAddressEnumerator of the addresses to try: a socket
 * address itself, a GNetworkAddress (a host name and a port, resolved while it is enumerated) or a
 * GNetworkService (a DNS service whose SRV targets are resolved in turn). */
#ifndef STREAMIO_ADDRESSES_H
#define STREAMIO_ADDRESSES_H

#include "streamio/types.h"

/* Declares the GObject types that take a caller from a name or literal to addresses a socket can
   use. A connectable gives out an enumerator, the enumerator yields one GSocketAddress per call,
   and to_native turns that into the bytes the socket calls expect. The interface and the two
   abstract-style bases carry the function slots, while the concrete types keep their data behind
   private pointers. Constructors of concrete types often return the base or interface type, so
   their own getters need a checked cast first. */
G_BEGIN_DECLS

/* ---- GInetAddress ---- */

#define G_TYPE_INET_ADDRESS (g_inet_address_get_type())
#define G_INET_ADDRESS(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_INET_ADDRESS, GInetAddress))
#define G_INET_ADDRESS_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_INET_ADDRESS, GInetAddressClass))
#define G_IS_INET_ADDRESS(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_INET_ADDRESS))
#define G_IS_INET_ADDRESS_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_INET_ADDRESS))
#define G_INET_ADDRESS_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_INET_ADDRESS, GInetAddressClass))

typedef struct _GInetAddressClass GInetAddressClass;
/* Left incomplete here, so the fields behind it can change without recompiling callers. */
typedef struct _GInetAddressPrivate GInetAddressPrivate;

/* GObject treats a pointer to the instance as a pointer to its parent, so parent_instance must
   stay the first member here and in the other instance structs. */
struct _GInetAddress {
  GObject parent_instance;
  /* One pointer keeps the instance size fixed however much private data there is; a size change
     would break subclasses that were compiled against the old layout. */
  GInetAddressPrivate *priv;
};

/* No slots of its own and no spare ones: adding a virtual function makes the struct larger, and
   subclasses must then be rebuilt. */
struct _GInetAddressClass {
  GObjectClass parent_class;
};

/* G_GNUC_CONST lets the compiler merge repeated calls, which is valid because a type's id stays
   the same once it is registered. */
STREAMIO_EXPORT GType g_inet_address_get_type(void) G_GNUC_CONST;
/* There is no GError parameter, so text that is not an address can be reported only through the
   return value. */
STREAMIO_EXPORT GInetAddress *g_inet_address_new_from_string(const gchar *string);
/* No length is passed: the family alone says how many bytes are read, 4 for IPv4 and 16 for IPv6,
   so the buffer must hold at least that many. */
STREAMIO_EXPORT GInetAddress *g_inet_address_new_from_bytes(const guint8 *bytes, GSocketFamily family);
STREAMIO_EXPORT GInetAddress *g_inet_address_new_loopback(GSocketFamily family);
STREAMIO_EXPORT GInetAddress *g_inet_address_new_any(GSocketFamily family);
/* The result is not const, which by GLib's convention marks a string the caller releases with
   g_free. */
STREAMIO_EXPORT gchar *g_inet_address_to_string(GInetAddress *address);
/* Raw bytes without a terminator or a length, and an address may contain zero bytes; take the
   count from g_inet_address_get_native_size, never from strlen. The const pointer is not the
   caller's to free. */
STREAMIO_EXPORT const guint8 *g_inet_address_to_bytes(GInetAddress *address);
STREAMIO_EXPORT gsize g_inet_address_get_native_size(GInetAddress *address);
STREAMIO_EXPORT GSocketFamily g_inet_address_get_family(GInetAddress *address);
STREAMIO_EXPORT gboolean g_inet_address_get_is_any(GInetAddress *address);
STREAMIO_EXPORT gboolean g_inet_address_get_is_loopback(GInetAddress *address);
STREAMIO_EXPORT gboolean g_inet_address_get_is_link_local(GInetAddress *address);
STREAMIO_EXPORT gboolean g_inet_address_get_is_site_local(GInetAddress *address);
STREAMIO_EXPORT gboolean g_inet_address_get_is_multicast(GInetAddress *address);
/* The mc_ tests divide multicast addresses by scope, from a single node up to global. */
STREAMIO_EXPORT gboolean g_inet_address_get_is_mc_global(GInetAddress *address);
STREAMIO_EXPORT gboolean g_inet_address_get_is_mc_link_local(GInetAddress *address);
STREAMIO_EXPORT gboolean g_inet_address_get_is_mc_node_local(GInetAddress *address);
STREAMIO_EXPORT gboolean g_inet_address_get_is_mc_org_local(GInetAddress *address);
STREAMIO_EXPORT gboolean g_inet_address_get_is_mc_site_local(GInetAddress *address);

/* ---- GSocketConnectable and GSocketAddressEnumerator ---- */

#define G_TYPE_SOCKET_CONNECTABLE (g_socket_connectable_get_type())
#define G_SOCKET_CONNECTABLE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_SOCKET_CONNECTABLE, GSocketConnectable))
#define G_IS_SOCKET_CONNECTABLE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_SOCKET_CONNECTABLE))
/* Looks up the slots that the object's own class filled in, so two connectables of different types
   give different tables. */
#define G_SOCKET_CONNECTABLE_GET_IFACE(o) \
  (G_TYPE_INSTANCE_GET_INTERFACE((o), G_TYPE_SOCKET_CONNECTABLE, GSocketConnectableIface))

typedef struct _GSocketConnectableIface GSocketConnectableIface;

/* GObject requires g_iface to come first, as it reaches the table through a GTypeInterface
   pointer. */
struct _GSocketConnectableIface {
  GTypeInterface g_iface;
  /* The one slot a connectable type has to supply. It takes no cancellable and no error, so
     lookups that can block or fail belong in the enumerator's next. */
  GSocketAddressEnumerator *(*enumerate)(GSocketConnectable *connectable);
};

STREAMIO_EXPORT GType g_socket_connectable_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GSocketAddressEnumerator *g_socket_connectable_enumerate(GSocketConnectable *connectable);

#define G_TYPE_SOCKET_ADDRESS_ENUMERATOR (g_socket_address_enumerator_get_type())
#define G_SOCKET_ADDRESS_ENUMERATOR(o) \
  (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_SOCKET_ADDRESS_ENUMERATOR, GSocketAddressEnumerator))
#define G_SOCKET_ADDRESS_ENUMERATOR_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_SOCKET_ADDRESS_ENUMERATOR, GSocketAddressEnumeratorClass))
#define G_IS_SOCKET_ADDRESS_ENUMERATOR(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_SOCKET_ADDRESS_ENUMERATOR))
#define G_IS_SOCKET_ADDRESS_ENUMERATOR_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_SOCKET_ADDRESS_ENUMERATOR))
#define G_SOCKET_ADDRESS_ENUMERATOR_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_SOCKET_ADDRESS_ENUMERATOR, GSocketAddressEnumeratorClass))

typedef struct _GSocketAddressEnumeratorClass GSocketAddressEnumeratorClass;

/* The base has no field for a position, so a subclass must keep its own record of which addresses
   it has already given out. */
struct _GSocketAddressEnumerator {
  GObject parent_instance;
};

struct _GSocketAddressEnumeratorClass {
  GObjectClass parent_class;
  /* The next address (the caller's), or null at the end (no error) or on failure (error set). */
  GSocketAddress *(*next)(GSocketAddressEnumerator *enumerator, GCancellable *cancellable, GError **error);
  /* The non-blocking form of next. The callback receives a GAsyncResult, and next_finish turns
     that result into the address or the error. */
  void (*next_async)(GSocketAddressEnumerator *enumerator, GCancellable *cancellable, GAsyncReadyCallback callback,
                     gpointer user_data);
  GSocketAddress *(*next_finish)(GSocketAddressEnumerator *enumerator, GAsyncResult *result, GError **error);
};

STREAMIO_EXPORT GType g_socket_address_enumerator_get_type(void) G_GNUC_CONST;
/* Null alone does not tell the end from a failure, so pass an error pointer and test it after the
   loop. With two addresses, the first two calls return them and the third returns null with the
   error still unset. */
STREAMIO_EXPORT GSocketAddress *g_socket_address_enumerator_next(GSocketAddressEnumerator *enumerator,
                                                                 GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_socket_address_enumerator_next_async(GSocketAddressEnumerator *enumerator,
                                                            GCancellable *cancellable, GAsyncReadyCallback callback,
                                                            gpointer user_data);
/* Call it from the callback given to next_async, with the same enumerator and the result received
   there. */
STREAMIO_EXPORT GSocketAddress *g_socket_address_enumerator_next_finish(GSocketAddressEnumerator *enumerator,
                                                                        GAsyncResult *result, GError **error);

/* ---- GSocketAddress ---- */

#define G_TYPE_SOCKET_ADDRESS (g_socket_address_get_type())
#define G_SOCKET_ADDRESS(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_SOCKET_ADDRESS, GSocketAddress))
#define G_SOCKET_ADDRESS_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_SOCKET_ADDRESS, GSocketAddressClass))
#define G_IS_SOCKET_ADDRESS(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_SOCKET_ADDRESS))
#define G_IS_SOCKET_ADDRESS_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_SOCKET_ADDRESS))
#define G_SOCKET_ADDRESS_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_SOCKET_ADDRESS, GSocketAddressClass))

typedef struct _GSocketAddressClass GSocketAddressClass;

/* Holds no family or bytes itself; both come from the class slots, so code can handle an address
   without knowing its concrete type. */
struct _GSocketAddress {
  GObject parent_instance;
};

/* A subclass fills these slots together: the length from get_native_size is the room that
   to_native needs, so the two must agree. */
struct _GSocketAddressClass {
  GObjectClass parent_class;
  GSocketFamily (*get_family)(GSocketAddress *address);
  /* The byte length of the native record, or -1 when there is none. */
  gssize (*get_native_size)(GSocketAddress *address);
  /* destlen is the room at dest in bytes. On Linux an IPv4 record takes 16 bytes and an IPv6
     record 28, so a buffer sized for the first cannot hold the second. */
  gboolean (*to_native)(GSocketAddress *address, gpointer dest, gsize destlen, GError **error);
};

STREAMIO_EXPORT GType g_socket_address_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GSocketFamily g_socket_address_get_family(GSocketAddress *address);
/* len counts the bytes at native. With no GError parameter, a record that cannot be converted can
   be reported only through the return value. */
STREAMIO_EXPORT GSocketAddress *g_socket_address_new_from_native(gpointer native, gsize len);
STREAMIO_EXPORT gboolean g_socket_address_to_native(GSocketAddress *address, gpointer dest, gsize destlen,
                                                    GError **error);
/* Test for -1 before using the result as a size: converted to the unsigned gsize, -1 becomes the
   largest possible value. */
STREAMIO_EXPORT gssize g_socket_address_get_native_size(GSocketAddress *address);

/* ---- GInetSocketAddress ---- */

#define G_TYPE_INET_SOCKET_ADDRESS (g_inet_socket_address_get_type())
#define G_INET_SOCKET_ADDRESS(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_INET_SOCKET_ADDRESS, GInetSocketAddress))
#define G_INET_SOCKET_ADDRESS_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_INET_SOCKET_ADDRESS, GInetSocketAddressClass))
#define G_IS_INET_SOCKET_ADDRESS(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_INET_SOCKET_ADDRESS))
#define G_IS_INET_SOCKET_ADDRESS_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_INET_SOCKET_ADDRESS))
#define G_INET_SOCKET_ADDRESS_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_INET_SOCKET_ADDRESS, GInetSocketAddressClass))

typedef struct _GInetSocketAddressClass GInetSocketAddressClass;
typedef struct _GInetSocketAddressPrivate GInetSocketAddressPrivate;

/* Embeds a GSocketAddress rather than a plain GObject, so a pointer to it can be used wherever a
   socket address is expected. */
struct _GInetSocketAddress {
  GSocketAddress parent_instance;
  GInetSocketAddressPrivate *priv;
};

/* Starting with the parent's class struct gives this type the family, size and conversion slots,
   which it can override without declaring them again. */
struct _GInetSocketAddressClass {
  GSocketAddressClass parent_class;
};

STREAMIO_EXPORT GType g_inet_socket_address_get_type(void) G_GNUC_CONST;
/* Returned as the base type, so wrap it in G_INET_SOCKET_ADDRESS before asking for the address or
   the port. */
STREAMIO_EXPORT GSocketAddress *g_inet_socket_address_new(GInetAddress *address, guint16 port);
STREAMIO_EXPORT GInetAddress *g_inet_socket_address_get_address(GInetSocketAddress *address);
STREAMIO_EXPORT guint16 g_inet_socket_address_get_port(GInetSocketAddress *address);

/* ---- GNetworkAddress: a host name and a port ---- */

#define G_TYPE_NETWORK_ADDRESS (g_network_address_get_type())
#define G_NETWORK_ADDRESS(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_NETWORK_ADDRESS, GNetworkAddress))
#define G_NETWORK_ADDRESS_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_NETWORK_ADDRESS, GNetworkAddressClass))
#define G_IS_NETWORK_ADDRESS(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_NETWORK_ADDRESS))
#define G_IS_NETWORK_ADDRESS_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_NETWORK_ADDRESS))
#define G_NETWORK_ADDRESS_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_NETWORK_ADDRESS, GNetworkAddressClass))

typedef struct _GNetworkAddress GNetworkAddress;
typedef struct _GNetworkAddressClass GNetworkAddressClass;
typedef struct _GNetworkAddressPrivate GNetworkAddressPrivate;

/* Derives from GObject, not GSocketAddress: it is a name still to be resolved, so it has no native
   form and must be enumerated to obtain addresses. */
struct _GNetworkAddress {
  GObject parent_instance;
  GNetworkAddressPrivate *priv;
};

struct _GNetworkAddressClass {
  GObjectClass parent_class;
};

STREAMIO_EXPORT GType g_network_address_get_type(void) G_GNUC_CONST;
/* Returned as the interface, ready to enumerate; cast with G_NETWORK_ADDRESS to read the host name
   or port back. */
STREAMIO_EXPORT GSocketConnectable *g_network_address_new(const gchar *hostname, guint16 port);
/* "host", "host:port", "host:service", "[literal]" or "[literal]:port"; the default port when none is given. */
STREAMIO_EXPORT GSocketConnectable *g_network_address_parse(const gchar *host_and_port, guint16 default_port,
                                                            GError **error);
STREAMIO_EXPORT const gchar *g_network_address_get_hostname(GNetworkAddress *addr);
/* After parsing "localhost" with a default of 80 this is 80, and after "localhost:8080" it is
   8080. The brackets around a literal keep its own colons apart from the one before the port. */
STREAMIO_EXPORT guint16 g_network_address_get_port(GNetworkAddress *addr);

/* ---- GNetworkService: a DNS service (service, protocol, domain) ---- */

#define G_TYPE_NETWORK_SERVICE (g_network_service_get_type())
#define G_NETWORK_SERVICE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_NETWORK_SERVICE, GNetworkService))
#define G_NETWORK_SERVICE_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_NETWORK_SERVICE, GNetworkServiceClass))
#define G_IS_NETWORK_SERVICE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_NETWORK_SERVICE))
#define G_IS_NETWORK_SERVICE_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_NETWORK_SERVICE))
#define G_NETWORK_SERVICE_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_NETWORK_SERVICE, GNetworkServiceClass))

typedef struct _GNetworkService GNetworkService;
typedef struct _GNetworkServiceClass GNetworkServiceClass;
typedef struct _GNetworkServicePrivate GNetworkServicePrivate;

struct _GNetworkService {
  GObject parent_instance;
  GNetworkServicePrivate *priv;
};

struct _GNetworkServiceClass {
  GObjectClass parent_class;
};

STREAMIO_EXPORT GType g_network_service_get_type(void) G_GNUC_CONST;
/* Takes no port because each SRV record carries its own. DNS names such records by service, then
   protocol, then domain, so ldap over tcp is found under _ldap._tcp followed by the domain. */
STREAMIO_EXPORT GSocketConnectable *g_network_service_new(const gchar *service, const gchar *protocol,
                                                          const gchar *domain);
STREAMIO_EXPORT const gchar *g_network_service_get_service(GNetworkService *srv);
STREAMIO_EXPORT const gchar *g_network_service_get_protocol(GNetworkService *srv);
STREAMIO_EXPORT const gchar *g_network_service_get_domain(GNetworkService *srv);

/* Closes the extern "C" block that G_BEGIN_DECLS opens for C++; a function declared below it would
   get a mangled name there and fail to link with C code. */
G_END_DECLS

#endif
