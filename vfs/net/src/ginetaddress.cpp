// An immutable IPv4 or IPv6 host address: its text forms, raw bytes and classification.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

#include "gnetworking.h"

// Keeps an address as a family and raw bytes, both filled in while the object is constructed. The
// factories for text, the any address and loopback end in g_inet_address_new_from_bytes, which
// passes family and bytes as construct-only properties to g_inet_address_set_property. The getters
// work straight from the stored bytes. The boolean properties call those same public getters
// through classifier_of, so a property and its function give one answer.
struct _GInetAddressPrivate {
  GSocketFamily family;
  guint8 bytes[16];  // network order; IPv4 uses the first 4
};

enum {
  PROP_0,
  PROP_FAMILY,
  PROP_BYTES,
  PROP_IS_ANY,
  PROP_IS_LOOPBACK,
  PROP_IS_LINK_LOCAL,
  PROP_IS_SITE_LOCAL,
  PROP_IS_MULTICAST,
  PROP_IS_MC_GLOBAL,
  PROP_IS_MC_LINK_LOCAL,
  PROP_IS_MC_NODE_LOCAL,
  PROP_IS_MC_ORG_LOCAL,
  PROP_IS_MC_SITE_LOCAL
};

// The factories must refuse other families, since family_size takes whatever is not IPv4 to be 16
// bytes long.
#define G_INET_ADDRESS_FAMILY_IS_VALID(family) ((family) == G_SOCKET_FAMILY_IPV4 || (family) == G_SOCKET_FAMILY_IPV6)

STREAMIO_TYPE_NAMES(InetAddress)
STREAMIO_PRIVATE_NAME(InetAddress)
G_DEFINE_TYPE_WITH_PRIVATE(StreamioInetAddress, g_inet_address, G_TYPE_OBJECT)

static gsize family_size(GSocketFamily family) { return family == G_SOCKET_FAMILY_IPV4 ? 4 : 16; }

static void g_inet_address_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GInetAddressPrivate *priv = G_INET_ADDRESS(object)->priv;
  switch (prop_id) {
    case PROP_FAMILY: priv->family = static_cast<GSocketFamily>(g_value_get_enum(value)); break;
    // A null pointer leaves the bytes as GObject zero-filled them, which is the any address.
    case PROP_BYTES:
      // The family is installed first, so it is known here.
      if (g_value_get_pointer(value) != nullptr)
        memcpy(priv->bytes, g_value_get_pointer(value), family_size(priv->family));
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

using Classifier = gboolean (*)(GInetAddress *);

// Gives null for an id that is no flag, which sends g_inet_address_get_property to its warning. A
// new flag needs an enum id, a case here and a row in the flags table.
static Classifier classifier_of(guint prop_id) {
  switch (prop_id) {
    case PROP_IS_ANY: return g_inet_address_get_is_any;
    case PROP_IS_LOOPBACK: return g_inet_address_get_is_loopback;
    case PROP_IS_LINK_LOCAL: return g_inet_address_get_is_link_local;
    case PROP_IS_SITE_LOCAL: return g_inet_address_get_is_site_local;
    case PROP_IS_MULTICAST: return g_inet_address_get_is_multicast;
    case PROP_IS_MC_GLOBAL: return g_inet_address_get_is_mc_global;
    case PROP_IS_MC_LINK_LOCAL: return g_inet_address_get_is_mc_link_local;
    case PROP_IS_MC_NODE_LOCAL: return g_inet_address_get_is_mc_node_local;
    case PROP_IS_MC_ORG_LOCAL: return g_inet_address_get_is_mc_org_local;
    case PROP_IS_MC_SITE_LOCAL: return g_inet_address_get_is_mc_site_local;
    default: return nullptr;
  }
}

static void g_inet_address_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GInetAddress *address = G_INET_ADDRESS(object);
  switch (prop_id) {
    case PROP_FAMILY: g_value_set_enum(value, address->priv->family); return;
    // Lends a pointer into the object rather than a copy, so it lasts only as long as the address
    // does.
    case PROP_BYTES: g_value_set_pointer(value, address->priv->bytes); return;
    default: break;
  }
  if (Classifier classify = classifier_of(prop_id)) g_value_set_boolean(value, classify(address));
  else G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void g_inet_address_class_init(GInetAddressClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_inet_address_set_property;
  gobject_class->get_property = g_inet_address_get_property;
  // Construct-only keeps family and bytes fixed once g_object_new returns. G_PARAM_STATIC_STRINGS
  // makes GObject keep the string pointers uncopied, so they must outlive the class.
  auto construct = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  // Must stay ahead of bytes: construct properties are set in the order of installation. With the
  // two swapped, family_size would still see 0 and copy 16 bytes, past the end of the 4-byte array
  // in g_inet_address_new_loopback.
  g_object_class_install_property(
      gobject_class, PROP_FAMILY,
      g_param_spec_enum("family", _("Address family"), _("The address family (IPv4 or IPv6)"), G_TYPE_SOCKET_FAMILY,
                        G_SOCKET_FAMILY_INVALID, construct));
  g_object_class_install_property(gobject_class, PROP_BYTES,
                                  g_param_spec_pointer("bytes", _("Bytes"), _("The raw address data"), construct));
  struct Flag {
    guint id;
    const char *name, *nick, *blurb;
  };
  static const Flag flags[] = {
      {PROP_IS_ANY, "is-any", "Is any", "Whether this is the \"any\" address for its family"},
      {PROP_IS_LOOPBACK, "is-loopback", "Is loopback", "Whether this is the loopback address for its family"},
      {PROP_IS_LINK_LOCAL, "is-link-local", "Is link-local", "Whether this is a link-local address"},
      {PROP_IS_SITE_LOCAL, "is-site-local", "Is site-local", "Whether this is a site-local address"},
      {PROP_IS_MULTICAST, "is-multicast", "Is multicast", "Whether this is a multicast address"},
      {PROP_IS_MC_GLOBAL, "is-mc-global", "Is multicast global", "Whether this is a global multicast address"},
      {PROP_IS_MC_LINK_LOCAL, "is-mc-link-local", "Is multicast link-local",
       "Whether this is a link-local multicast address"},
      {PROP_IS_MC_NODE_LOCAL, "is-mc-node-local", "Is multicast node-local",
       "Whether this is a node-local multicast address"},
      {PROP_IS_MC_ORG_LOCAL, "is-mc-org-local", "Is multicast org-local",
       "Whether this is an organization-local multicast address"},
      {PROP_IS_MC_SITE_LOCAL, "is-mc-site-local", "Is multicast site-local",
       "Whether this is a site-local multicast address"},
  };
  auto readable = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  for (const Flag &flag : flags)
    g_object_class_install_property(gobject_class, flag.id,
                                    g_param_spec_boolean(flag.name, _(flag.nick), _(flag.blurb), FALSE, readable));
}

// Runs before the construct properties are set, so g_inet_address_set_property can already use
// priv.
static void g_inet_address_init(GInetAddress *address) {
  address->priv = static_cast<GInetAddressPrivate *>(g_inet_address_get_instance_private(address));
}

// bytes must hold 4 octets for IPv4 or 16 for IPv6, in network order; they are copied, so the
// caller keeps its buffer.
GInetAddress *g_inet_address_new_from_bytes(const guint8 *bytes, GSocketFamily family) {
  g_return_val_if_fail(G_INET_ADDRESS_FAMILY_IS_VALID(family), NULL);
  return G_INET_ADDRESS(g_object_new(G_TYPE_INET_ADDRESS, "family", family, "bytes", bytes, nullptr));
}

// Text that neither form accepts gives null with no warning, while a null string is a caller's
// mistake and is logged. inet_pton wants all four decimal parts, so "127.1" is refused.
GInetAddress *g_inet_address_new_from_string(const gchar *string) {
  g_return_val_if_fail(string != NULL, NULL);
  guint8 bytes[16] = {};
  if (inet_pton(AF_INET, string, bytes) == 1) return g_inet_address_new_from_bytes(bytes, G_SOCKET_FAMILY_IPV4);
  if (inet_pton(AF_INET6, string, bytes) == 1) return g_inet_address_new_from_bytes(bytes, G_SOCKET_FAMILY_IPV6);
  return nullptr;
}

GInetAddress *g_inet_address_new_any(GSocketFamily family) {
  g_return_val_if_fail(G_INET_ADDRESS_FAMILY_IS_VALID(family), NULL);
  // One array serves both families, as IPv4 copies its first 4 bytes and ignores the rest.
  static const guint8 zero[16] = {};
  return g_inet_address_new_from_bytes(zero, family);
}

GInetAddress *g_inet_address_new_loopback(GSocketFamily family) {
  g_return_val_if_fail(G_INET_ADDRESS_FAMILY_IS_VALID(family), NULL);
  static const guint8 ipv4[4] = {127, 0, 0, 1};
  static const guint8 ipv6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return g_inet_address_new_from_bytes(family == G_SOCKET_FAMILY_IPV4 ? ipv4 : ipv6, family);
}

// The caller releases the text with g_free.
gchar *g_inet_address_to_string(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), NULL);
  const guint8 *b = address->priv->bytes;
  // Longer than the 46 bytes, terminator included, that inet_ntop needs at most for IPv6.
  char text[65];
  if (inet_ntop(_g_socket_family_to_native(address->priv->family), b, text, sizeof text) == nullptr) return nullptr;
  // The C library writes ::/96 addresses in the deprecated IPv4-compatible form ::a.b.c.d; only the IPv4-mapped
  // form keeps the dotted tail, so the rest are written as hexadecimal groups.
  static const guint8 mapped_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (address->priv->family == G_SOCKET_FAMILY_IPV6 && strchr(text, '.') != nullptr &&
      memcmp(b, mapped_prefix, sizeof mapped_prefix) != 0) {
    // The first twelve bytes are zero here, so the last four are all there is to write: 1, 2, 3, 4
    // give high 0x102 and low 0x304, written ::102:304. A zero high group belongs to the "::", so
    // 0, 0, 0, 5 is written ::5.
    unsigned high = (b[12] << 8) | b[13], low = (b[14] << 8) | b[15];
    if (high != 0) snprintf(text, sizeof text, "::%x:%x", high, low);
    else snprintf(text, sizeof text, "::%x", low);
  }
  return g_strdup(text);
}

// Lends the object's own bytes; their count comes from g_inet_address_get_native_size.
const guint8 *g_inet_address_to_bytes(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), NULL);
  return address->priv->bytes;
}

gsize g_inet_address_get_native_size(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), 0);
  return family_size(address->priv->family);
}

GSocketFamily g_inet_address_get_family(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), G_SOCKET_FAMILY_INVALID);
  return address->priv->family;
}

static bool is_ipv4(GInetAddress *address) { return address->priv->family == G_SOCKET_FAMILY_IPV4; }

gboolean g_inet_address_get_is_any(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), FALSE);
  const guint8 *b = address->priv->bytes;
  for (gsize i = 0; i < family_size(address->priv->family); i++)
    if (b[i] != 0) return FALSE;
  return TRUE;
}

gboolean g_inet_address_get_is_loopback(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), FALSE);
  const guint8 *b = address->priv->bytes;
  if (is_ipv4(address)) return b[0] == 127;
  for (int i = 0; i < 15; i++)
    if (b[i] != 0) return FALSE;
  return b[15] == 1;
}

gboolean g_inet_address_get_is_link_local(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), FALSE);
  const guint8 *b = address->priv->bytes;
  if (is_ipv4(address)) return b[0] == 169 && b[1] == 254;
  // The mask 0xC0 keeps the top two bits of the second byte, which makes this fe80::/10: fe80 and
  // febf pass, fec0 does not.
  return b[0] == 0xFE && (b[1] & 0xC0) == 0x80;
}

gboolean g_inet_address_get_is_site_local(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), FALSE);
  const guint8 *b = address->priv->bytes;
  if (is_ipv4(address)) return b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168);
  // This is fec0::/10, the block right after link-local; a unique local address such as fd00::1 is
  // not counted.
  return b[0] == 0xFE && (b[1] & 0xC0) == 0xC0;
}

gboolean g_inet_address_get_is_multicast(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), FALSE);
  const guint8 *b = address->priv->bytes;
  // The top four bits 1110 cover first bytes 224 to 239; 240 is 0xF0 and fails.
  if (is_ipv4(address)) return (b[0] & 0xF0) == 0xE0;
  return b[0] == 0xFF;
}

// IPv6 multicast scopes (the low nibble of the second byte); IPv4 multicast has no scope field.
static gboolean has_multicast_scope(GInetAddress *address, guint8 scope) {
  // The high nibble of the second byte holds flags and is masked off, so ff02::1 and ff12::1 both
  // have scope 2. The answer is FALSE for IPv4 even where g_inet_address_get_is_multicast says
  // TRUE, as for 224.0.0.1.
  const guint8 *b = address->priv->bytes;
  return !is_ipv4(address) && b[0] == 0xFF && (b[1] & 0x0F) == scope;
}

gboolean g_inet_address_get_is_mc_global(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), FALSE);
  return has_multicast_scope(address, 14);
}

gboolean g_inet_address_get_is_mc_link_local(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), FALSE);
  return has_multicast_scope(address, 2);
}

gboolean g_inet_address_get_is_mc_node_local(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), FALSE);
  return has_multicast_scope(address, 1);
}

gboolean g_inet_address_get_is_mc_org_local(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), FALSE);
  return has_multicast_scope(address, 8);
}

// Tests a multicast scope, where g_inet_address_get_is_site_local tests unicast prefixes: ff05::2
// passes here and fails there, and fec0::1 does the reverse.
gboolean g_inet_address_get_is_mc_site_local(GInetAddress *address) {
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), FALSE);
  return has_multicast_scope(address, 5);
}
