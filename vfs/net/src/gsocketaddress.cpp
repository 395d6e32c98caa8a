// Socket addresses: the abstract GSocketAddress with its conversion from the platform's native records, and
// GInetSocketAddress, an internet address with a port, the one kind there is.
#include <netinet/in.h>

#include <cstring>

#include "gnetworking.h"

// Turns internet addresses with ports into the platform's sockaddr records and back. The abstract
// base offers the public calls and passes them to class hooks, which GInetSocketAddress fills for
// IPv4 and IPv6; the way back is a plain function that picks the record by its family field and
// builds a GInetSocketAddress. Ports are in host byte order inside the objects and in network
// order in the records. Address and port are set only during construction, so an address object
// does not change afterwards.
static void g_socket_address_connectable_iface_init(GSocketConnectableIface *iface);

// Named apart from the second property enum further down, as both are in the same scope.
enum { PROP_ADDRESS_0, PROP_ADDRESS_FAMILY };

STREAMIO_TYPE_NAMES(SocketAddress)
G_DEFINE_ABSTRACT_TYPE_WITH_CODE(StreamioSocketAddress, g_socket_address, G_TYPE_OBJECT,
                                 G_IMPLEMENT_INTERFACE(G_TYPE_SOCKET_CONNECTABLE,
                                                       g_socket_address_connectable_iface_init))

static void g_socket_address_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  // The family is not stored in the base but asked from the subclass on each read.
  if (prop_id == PROP_ADDRESS_FAMILY) g_value_set_enum(value, g_socket_address_get_family(G_SOCKET_ADDRESS(object)));
  else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

// Sets no default for get_family, get_native_size and to_native, so a concrete subclass must
// supply all three; the public functions below call them directly.
static void g_socket_address_class_init(GSocketAddressClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = g_socket_address_get_property;
  g_object_class_install_property(
      gobject_class, PROP_ADDRESS_FAMILY,
      g_param_spec_enum("family", _("Address family"), _("The family of the socket address"), G_TYPE_SOCKET_FAMILY,
                        G_SOCKET_FAMILY_INVALID, static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
}

static void g_socket_address_init(GSocketAddress *) {}

static void g_socket_address_connectable_iface_init(GSocketConnectableIface *iface) {
  // Lets an address be passed wherever a GSocketConnectable is expected.
  iface->enumerate = _g_socket_address_address_enumerator_new;
}

GSocketFamily g_socket_address_get_family(GSocketAddress *address) {
  g_return_val_if_fail(G_IS_SOCKET_ADDRESS(address), G_SOCKET_FAMILY_INVALID);
  return G_SOCKET_ADDRESS_GET_CLASS(address)->get_family(address);
}

gssize g_socket_address_get_native_size(GSocketAddress *address) {
  g_return_val_if_fail(G_IS_SOCKET_ADDRESS(address), -1);
  // A subclass may answer -1 as well, when the address has no native form, so test the result
  // before using it as a buffer size.
  return G_SOCKET_ADDRESS_GET_CLASS(address)->get_native_size(address);
}

gboolean g_socket_address_to_native(GSocketAddress *address, gpointer dest, gsize destlen, GError **error) {
  g_return_val_if_fail(G_IS_SOCKET_ADDRESS(address), FALSE);
  return G_SOCKET_ADDRESS_GET_CLASS(address)->to_native(address, dest, destlen, error);
}

GSocketAddress *g_socket_address_new_from_native(gpointer native, gsize len) {
  // The family field must be present in full before it can be read.
  if (native == nullptr || len < sizeof(sa_family_t)) return nullptr;
  sa_family_t family;
  // Copied instead of read through a cast pointer, since the caller's buffer need not be aligned
  // for these records.
  memcpy(&family, native, sizeof family);
  GInetAddress *inet = nullptr;
  guint16 port = 0;
  // A record shorter than its family's is refused rather than read past its end.
  if (family == AF_INET && len >= sizeof(sockaddr_in)) {
    sockaddr_in record;
    memcpy(&record, native, sizeof record);
    inet = g_inet_address_new_from_bytes(reinterpret_cast<const guint8 *>(&record.sin_addr), G_SOCKET_FAMILY_IPV4);
    // The record holds the port in network order: bytes 0x1F 0x90 become 8080 on any host.
    port = g_ntohs(record.sin_port);
  } else if (family == AF_INET6 && len >= sizeof(sockaddr_in6)) {
    sockaddr_in6 record;
    memcpy(&record, native, sizeof record);
    inet = g_inet_address_new_from_bytes(record.sin6_addr.s6_addr, G_SOCKET_FAMILY_IPV6);
    port = g_ntohs(record.sin6_port);
  } else {
    // Reached for other families, such as AF_UNIX, and for short records: an AF_INET record of 8
    // bytes fails the size test, while a longer buffer such as a whole sockaddr_storage is
    // accepted.
    return nullptr;
  }
  GSocketAddress *address = g_inet_socket_address_new(inet, port);
  // The new socket address holds its own reference, taken in its property setter, so the one from
  // creation is given back.
  g_object_unref(inet);
  return address;
}

// ---- GInetSocketAddress ----

struct _GInetSocketAddressPrivate {
  // Owned reference; null if the object was constructed without an address.
  GInetAddress *address;
  // In host byte order.
  guint16 port;
};

enum { PROP_0, PROP_ADDRESS, PROP_PORT };

STREAMIO_TYPE_NAMES(InetSocketAddress)
STREAMIO_PRIVATE_NAME(InetSocketAddress)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioInetSocketAddress, g_inet_socket_address, G_TYPE_SOCKET_ADDRESS)

static void g_inet_socket_address_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GInetSocketAddressPrivate *priv = G_INET_SOCKET_ADDRESS(object)->priv;
  switch (prop_id) {
    case PROP_ADDRESS:
      if (priv->address != nullptr) g_object_unref(priv->address);
      // Adds a reference for this object, which finalize releases.
      priv->address = static_cast<GInetAddress *>(g_value_dup_object(value));
      break;
    // The property's range of 0 to 65535 is enforced by GObject, so the narrowing loses nothing.
    case PROP_PORT: priv->port = static_cast<guint16>(g_value_get_uint(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_inet_socket_address_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GInetSocketAddressPrivate *priv = G_INET_SOCKET_ADDRESS(object)->priv;
  switch (prop_id) {
    case PROP_ADDRESS: g_value_set_object(value, priv->address); break;
    case PROP_PORT: g_value_set_uint(value, priv->port); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_inet_socket_address_finalize(GObject *object) {
  GInetSocketAddressPrivate *priv = G_INET_SOCKET_ADDRESS(object)->priv;
  if (priv->address != nullptr) g_object_unref(priv->address);
  G_OBJECT_CLASS(g_inet_socket_address_parent_class)->finalize(object);
}

static GSocketFamily g_inet_socket_address_get_family(GSocketAddress *address) {
  GInetAddress *inet = G_INET_SOCKET_ADDRESS(address)->priv->address;
  // An object made without an address has no family; the size and conversion hooks rely on this
  // answer instead of testing the pointer themselves.
  return inet != nullptr ? g_inet_address_get_family(inet) : G_SOCKET_FAMILY_INVALID;
}

static gssize g_inet_socket_address_get_native_size(GSocketAddress *address) {
  // The size follows the family, 16 bytes for IPv4 and 28 for IPv6 on Linux, and to_native
  // compares the caller's buffer with it.
  switch (g_inet_socket_address_get_family(address)) {
    case G_SOCKET_FAMILY_IPV4: return sizeof(sockaddr_in);
    case G_SOCKET_FAMILY_IPV6: return sizeof(sockaddr_in6);
    default: return -1;
  }
}

static gboolean g_inet_socket_address_to_native(GSocketAddress *address, gpointer dest, gsize destlen, GError **error) {
  GInetSocketAddressPrivate *priv = G_INET_SOCKET_ADDRESS(address)->priv;
  GSocketFamily family = g_inet_socket_address_get_family(address);
  // Has to precede the size test: the size would be -1, which as a gsize is the largest number,
  // and the caller would be told of too little space instead of an unsupported address.
  if (family != G_SOCKET_FAMILY_IPV4 && family != G_SOCKET_FAMILY_IPV6) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, _("Unsupported socket address"));
    return FALSE;
  }
  // An IPv6 address with room for only a sockaddr_in ends here, with dest untouched.
  if (destlen < static_cast<gsize>(g_inet_socket_address_get_native_size(address))) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, _("Not enough space for socket address"));
    return FALSE;
  }
  const guint8 *bytes = g_inet_address_to_bytes(priv->address);
  if (family == G_SOCKET_FAMILY_IPV4) {
    // Zero-filled so that the padding reaches the caller as zeros. The record is built locally and
    // copied, which also suits an unaligned dest.
    sockaddr_in record = {};
    record.sin_family = AF_INET;
    record.sin_port = g_htons(priv->port);
    memcpy(&record.sin_addr, bytes, 4);
    memcpy(dest, &record, sizeof record);
  } else {
    // Flow information and scope id are not kept in the object and go out as 0.
    sockaddr_in6 record = {};
    record.sin6_family = AF_INET6;
    record.sin6_port = g_htons(priv->port);
    memcpy(record.sin6_addr.s6_addr, bytes, 16);
    // Only the record's own size is written; the caller learns that length from
    // g_socket_address_get_native_size.
    memcpy(dest, &record, sizeof record);
  }
  return TRUE;
}

static void g_inet_socket_address_class_init(GInetSocketAddressClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  GSocketAddressClass *address_class = G_SOCKET_ADDRESS_CLASS(klass);
  gobject_class->set_property = g_inet_socket_address_set_property;
  gobject_class->get_property = g_inet_socket_address_get_property;
  gobject_class->finalize = g_inet_socket_address_finalize;
  // These three hooks are what the base's public functions call.
  address_class->get_family = g_inet_socket_address_get_family;
  address_class->get_native_size = g_inet_socket_address_get_native_size;
  address_class->to_native = g_inet_socket_address_to_native;
  // Construct-only, which is what keeps an address object unchanged after its creation.
  auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      gobject_class, PROP_ADDRESS,
      g_param_spec_object("address", _("Address"), _("The address"), G_TYPE_INET_ADDRESS, flags));
  g_object_class_install_property(gobject_class, PROP_PORT,
                                  g_param_spec_uint("port", _("Port"), _("The port"), 0, 65535, 0, flags));
}

static void g_inet_socket_address_init(GInetSocketAddress *address) {
  // The private data starts zeroed, so until the properties are set there is no address and the
  // port is 0.
  address->priv = static_cast<GInetSocketAddressPrivate *>(g_inet_socket_address_get_instance_private(address));
}

GSocketAddress *g_inet_socket_address_new(GInetAddress *address, guint16 port) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), NULL);
  // Variable arguments carry no type, so the port is widened to the guint that the property reads.
  return G_SOCKET_ADDRESS(
      g_object_new(G_TYPE_INET_SOCKET_ADDRESS, "address", address, "port", static_cast<guint>(port), nullptr));
}

GInetAddress *g_inet_socket_address_get_address(GInetSocketAddress *address) {
  g_return_val_if_fail(G_IS_INET_SOCKET_ADDRESS(address), NULL);
  // Borrowed: the reference stays with the socket address, and a caller who needs it longer must
  // take its own.
  return address->priv->address;
}

guint16 g_inet_socket_address_get_port(GInetSocketAddress *address) {
  g_return_val_if_fail(G_IS_INET_SOCKET_ADDRESS(address), 0);
  return address->priv->port;
}
