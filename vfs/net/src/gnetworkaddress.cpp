// Network addresses: a host name and a port, parsed from "host:port" text, that resolve lazily through the
// default resolver when enumerated; the resolved socket addresses stay in the object for later enumerations.
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

#include "streamio_internal.h"

// Holds a host name and port and hands out socket addresses for them one at a time.
// g_network_address_parse splits the text and builds the object through g_network_address_new. An
// enumerator then looks the name up, blocking or asynchronously, when sockaddrs is empty, stores
// the outcome with set_addresses and serves it with take_next. The list belongs to the address and
// not to the enumerator, so several enumerators share it, each with its own cursor. Those cursors
// point into the list, so it must not be replaced once filled.
struct _GNetworkAddressPrivate {
  gchar *hostname;
  guint16 port;
  GList *sockaddrs;  // of GInetSocketAddress with the port, one reference each; empty until resolved
};

enum { PROP_0, PROP_HOSTNAME, PROP_PORT };

static void g_network_address_connectable_iface_init(GSocketConnectableIface *iface);

STREAMIO_TYPE_NAMES(NetworkAddress)
STREAMIO_PRIVATE_NAME(NetworkAddress)
G_DEFINE_TYPE_WITH_CODE(StreamioNetworkAddress, g_network_address, G_TYPE_OBJECT,
                        G_ADD_PRIVATE(StreamioNetworkAddress)
                            G_IMPLEMENT_INTERFACE(G_TYPE_SOCKET_CONNECTABLE, g_network_address_connectable_iface_init))

static void g_network_address_finalize(GObject *object) {
  GNetworkAddress *addr = G_NETWORK_ADDRESS(object);
  g_free(addr->priv->hostname);
  // Enumerators hold a reference to the address, so none can still have a cursor in this list.
  g_list_free_full(addr->priv->sockaddrs, g_object_unref);
  G_OBJECT_CLASS(g_network_address_parent_class)->finalize(object);
}

static void g_network_address_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GNetworkAddress *addr = G_NETWORK_ADDRESS(object);
  switch (prop_id) {
    case PROP_HOSTNAME:
      g_free(addr->priv->hostname);
      addr->priv->hostname = g_value_dup_string(value);
      break;
    case PROP_PORT: addr->priv->port = static_cast<guint16>(g_value_get_uint(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec); break;
  }
}

static void g_network_address_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  GNetworkAddress *addr = G_NETWORK_ADDRESS(object);
  switch (prop_id) {
    case PROP_HOSTNAME: g_value_set_string(value, addr->priv->hostname); break;
    case PROP_PORT: g_value_set_uint(value, addr->priv->port); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec); break;
  }
}

static void g_network_address_class_init(GNetworkAddressClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->finalize = g_network_address_finalize;
  gobject_class->set_property = g_network_address_set_property;
  gobject_class->get_property = g_network_address_get_property;
  // Host and port cannot change after construction, which the stored socket addresses depend on:
  // they carry the port and are not rebuilt.
  auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      gobject_class, PROP_HOSTNAME,
      g_param_spec_string("hostname", _("Hostname"), _("Hostname to resolve"), nullptr, flags));
  g_object_class_install_property(gobject_class, PROP_PORT,
                                  g_param_spec_uint("port", _("Port"), _("Network port"), 0, 65535, 0, flags));
}

static void g_network_address_init(GNetworkAddress *addr) {
  addr->priv = static_cast<GNetworkAddressPrivate *>(g_network_address_get_instance_private(addr));
}

GSocketConnectable *g_network_address_new(const gchar *hostname, guint16 port) {
  return G_SOCKET_CONNECTABLE(
      g_object_new(G_TYPE_NETWORK_ADDRESS, "hostname", hostname, "port", static_cast<guint>(port), nullptr));
}

const gchar *g_network_address_get_hostname(GNetworkAddress *addr) {
  g_return_val_if_fail(G_IS_NETWORK_ADDRESS(addr), NULL);
  return addr->priv->hostname;
}

guint16 g_network_address_get_port(GNetworkAddress *addr) {
  g_return_val_if_fail(G_IS_NETWORK_ADDRESS(addr), 0);
  return addr->priv->port;
}

// ---- parsing ----

// The TCP port of a named service from the services database; FALSE when it names none.
static gboolean service_port(const gchar *name, guint16 *port) {
  struct servent entry, *found = nullptr;
  char buffer[4096];
  // A return of 0 with found still null means no such service, so both are tested. s_port is in
  // network byte order, hence the ntohs.
  if (getservbyname_r(name, "tcp", &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return FALSE;
  *port = ntohs(static_cast<guint16>(found->s_port));
  return TRUE;
}

// whole serves the error messages alone, and *port is written only on success.
static gboolean parse_port(const gchar *port_text, const gchar *whole, guint16 *port, GError **error) {
  if (*port_text == '\0') {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
                "If a ':' character is given, it must be followed by a port (in hostname '%s').", whole);
    return FALSE;
  }
  // A leading digit settles that this is a number, so "80x" is an error and is not looked up as a
  // service. The test also keeps g_ascii_strtoull from taking a leading space or sign.
  if (g_ascii_isdigit(*port_text)) {
    gchar *end;
    guint64 value = g_ascii_strtoull(port_text, &end, 10);
    // Catches trailing text as well as range: "65536" fails, and a value too large for 64 bits
    // comes back as the maximum and fails too.
    if (*end != '\0' || value > 65535) {
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
                  "Invalid numeric port '%s' specified in hostname '%s'", port_text, whole);
      return FALSE;
    }
    *port = static_cast<guint16>(value);
    return TRUE;
  }
  if (!service_port(port_text, port)) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "Unknown service '%s' specified in hostname '%s'",
                port_text, whole);
    return FALSE;
  }
  return TRUE;
}

GSocketConnectable *g_network_address_parse(const gchar *host_and_port, guint16 default_port, GError **error) {
  g_return_val_if_fail(host_and_port != NULL, NULL);
  const gchar *host_start = host_and_port;
  gsize host_length;
  const gchar *port_text = nullptr;
  if (host_and_port[0] == '[') {
    const gchar *close = strchr(host_and_port, ']');
    if (close == nullptr) {
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Hostname '%s' contains '[' but not ']'"),
                  host_and_port);
      return nullptr;
    }
    // Refuses text such as "[::1]80", where the port would otherwise be lost.
    if (close[1] != '\0' && close[1] != ':') {
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
                  "The ']' character (in hostname '%s') must come at the end or be immediately followed by ':' and "
                  "a port",
                  host_and_port);
      return nullptr;
    }
    host_start = host_and_port + 1;
    host_length = static_cast<gsize>(close - host_start);
    // For "[::1]:80" this points at "80". For "[::1]:" it points at an empty string, which
    // parse_port refuses, while "[::1]" leaves it null and so keeps default_port.
    if (close[1] == ':') port_text = close + 2;
  } else {
    // A second colon makes the text an unbracketed IPv6 literal without a port.
    const gchar *colon = strchr(host_and_port, ':');
    // "host:80" has one colon and splits after 4 characters; "fe80::1" has more and is kept whole
    // as the host.
    if (colon != nullptr && strchr(colon + 1, ':') == nullptr) {
      host_length = static_cast<gsize>(colon - host_and_port);
      port_text = colon + 1;
    } else {
      host_length = strlen(host_and_port);
    }
  }
  guint16 port = default_port;
  if (port_text != nullptr && !parse_port(port_text, host_and_port, &port, error)) return nullptr;
  // Copied because the host has no terminator of its own in the input. This comes after
  // parse_port, so the early return there has nothing to free.
  gchar *host = g_strndup(host_start, host_length);
  GSocketConnectable *connectable = g_network_address_new(host, port);
  g_free(host);
  return connectable;
}

// ---- enumeration ----

struct GNetworkAddressAddressEnumerator {
  // Must come first, since the casts between this struct and GSocketAddressEnumerator or GObject
  // rely on a shared start.
  GSocketAddressEnumerator parent_instance;
  GNetworkAddress *addr;  // with a reference
  // Tells a cursor not yet placed from one at the end of the list, as next is null in both.
  gboolean started;
  GList *next;  // in the address's resolved list
};

struct GNetworkAddressAddressEnumeratorClass {
  GSocketAddressEnumeratorClass parent_class;
};

STREAMIO_TYPE_NAMES(NetworkAddressAddressEnumerator)
G_DEFINE_TYPE(StreamioNetworkAddressAddressEnumerator, _g_network_address_address_enumerator,
              G_TYPE_SOCKET_ADDRESS_ENUMERATOR)

// Keeps one socket address with the address's port per resolved address; takes the list.
static void set_addresses(GNetworkAddress *addr, GList *addresses) {
  // Prepending and reversing once keeps the resolver's order without walking the list for each
  // append.
  GList *sockaddrs = nullptr;
  for (GList *l = addresses; l != nullptr; l = l->next)
    sockaddrs = g_list_prepend(sockaddrs, g_inet_socket_address_new(G_INET_ADDRESS(l->data), addr->priv->port));
  // Overwrites the old pointer without freeing it, so callers must first find the list empty.
  addr->priv->sockaddrs = g_list_reverse(sockaddrs);
  g_resolver_free_addresses(addresses);
}

static GSocketAddress *take_next(GNetworkAddressAddressEnumerator *self) {
  // The cursor is placed on first use and not at creation, when the list may still be unresolved.
  if (!self->started) {
    self->next = self->addr->priv->sockaddrs;
    self->started = TRUE;
  }
  if (self->next == nullptr) return nullptr;
  // The caller gets a reference of its own, as the list keeps one.
  auto *sockaddr = G_SOCKET_ADDRESS(g_object_ref(self->next->data));
  self->next = self->next->next;
  return sockaddr;
}

static GSocketAddress *_g_network_address_address_enumerator_next(GSocketAddressEnumerator *enumerator,
                                                                  GCancellable *cancellable, GError **error) {
  auto *self = reinterpret_cast<GNetworkAddressAddressEnumerator *>(enumerator);
  GNetworkAddress *addr = self->addr;
  // Once addresses are stored there is no lookup, and cancellable is not consulted.
  if (addr->priv->sockaddrs == nullptr) {
    GResolver *resolver = g_resolver_get_default();
    GList *addresses = g_resolver_lookup_by_name(resolver, addr->priv->hostname, cancellable, error);
    g_object_unref(resolver);
    // The list stays empty, so a later call looks the name up again.
    if (addresses == nullptr) return nullptr;
    set_addresses(addr, addresses);
  }
  return take_next(self);
}

static void got_addresses(GObject *source, GAsyncResult *result, gpointer user_data) {
  auto *simple = static_cast<GSimpleAsyncResult *>(user_data);
  auto *self = static_cast<GNetworkAddressAddressEnumerator *>(g_simple_async_result_get_op_res_gpointer(simple));
  GResolver *resolver = G_RESOLVER(source);
  GError *error = nullptr;
  GList *addresses = g_resolver_lookup_by_name_finish(resolver, result, &error);
  // Tested before the error: the other enumeration's cursors may point into the stored list, so
  // that list is kept and this outcome, even a failure, is dropped.
  if (self->addr->priv->sockaddrs != nullptr) {
    // Another enumeration resolved the name meanwhile.
    g_resolver_free_addresses(addresses);
    g_clear_error(&error);
  } else if (error != nullptr) {
    _g_simple_async_result_take_error(simple, error);
  } else {
    set_addresses(self->addr, addresses);
  }
  g_object_unref(resolver);
  // The callback runs inside this call, so the result is released only afterwards.
  g_simple_async_result_complete(simple);
  g_object_unref(simple);
}

static void _g_network_address_address_enumerator_next_async(GSocketAddressEnumerator *enumerator,
                                                             GCancellable *cancellable, GAsyncReadyCallback callback,
                                                             gpointer user_data) {
  auto *self = reinterpret_cast<GNetworkAddressAddressEnumerator *>(enumerator);
  GSimpleAsyncResult *simple = g_simple_async_result_new(
      G_OBJECT(enumerator), callback, user_data, STREAMIO_TAG(_g_network_address_address_enumerator_next_async));
  // With addresses in hand, completion waits for an idle source so that the callback does not run
  // inside this call. That source has its own reference to the result, so ours can go.
  if (self->addr->priv->sockaddrs != nullptr) {
    g_simple_async_result_complete_in_idle(simple);
    g_object_unref(simple);
    return;
  }
  g_simple_async_result_set_op_res_gpointer(simple, g_object_ref(enumerator), g_object_unref);
  // The callback drops the resolver's reference.
  g_resolver_lookup_by_name_async(g_resolver_get_default(), self->addr->priv->hostname, cancellable, got_addresses,
                                  simple);
}

static GSocketAddress *_g_network_address_address_enumerator_next_finish(GSocketAddressEnumerator *enumerator,
                                                                         GAsyncResult *result, GError **error) {
  // The cursor moves in take_next, here and not in got_addresses, so each successful finish uses
  // up one address. On an error it stays put.
  if (g_simple_async_result_propagate_error(G_SIMPLE_ASYNC_RESULT(result), error)) return nullptr;
  return take_next(reinterpret_cast<GNetworkAddressAddressEnumerator *>(enumerator));
}

static void _g_network_address_address_enumerator_finalize(GObject *object) {
  g_object_unref(reinterpret_cast<GNetworkAddressAddressEnumerator *>(object)->addr);
  G_OBJECT_CLASS(_g_network_address_address_enumerator_parent_class)->finalize(object);
}

static void _g_network_address_address_enumerator_class_init(GNetworkAddressAddressEnumeratorClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = _g_network_address_address_enumerator_finalize;
  GSocketAddressEnumeratorClass *enumerator_class = G_SOCKET_ADDRESS_ENUMERATOR_CLASS(klass);
  enumerator_class->next = _g_network_address_address_enumerator_next;
  enumerator_class->next_async = _g_network_address_address_enumerator_next_async;
  enumerator_class->next_finish = _g_network_address_address_enumerator_next_finish;
}

// GObject zero-fills the instance, so started is FALSE and next is null; addr is set by
// g_network_address_enumerate.
static void _g_network_address_address_enumerator_init(GNetworkAddressAddressEnumerator *) {}

static GSocketAddressEnumerator *g_network_address_enumerate(GSocketConnectable *connectable) {
  auto *self = static_cast<GNetworkAddressAddressEnumerator *>(
      g_object_new(_g_network_address_address_enumerator_get_type(), nullptr));
  // This reference keeps both the address and the list under next alive until the enumerator is
  // finalized. No lookup happens here; that waits for the first next or next_async.
  self->addr = G_NETWORK_ADDRESS(g_object_ref(connectable));
  return G_SOCKET_ADDRESS_ENUMERATOR(self);
}

static void g_network_address_connectable_iface_init(GSocketConnectableIface *iface) {
  iface->enumerate = g_network_address_enumerate;
}
