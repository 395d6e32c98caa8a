// Network services: a DNS service (service, protocol, domain) whose SRV records are looked up once, in RFC 2782
// order, when first enumerated; the enumerator resolves each target in turn and yields its addresses with the
// target's port. A target that does not resolve is passed over; only when none resolves does the caller hear
// of the first target's failure.
#include "streamio_internal.h"

struct _GNetworkServicePrivate {
  gchar *service;
  gchar *protocol;
  gchar *domain;
  GList *targets;  // of GSrvTarget in RFC 2782 order; empty until looked up
};

enum { PROP_0, PROP_SERVICE, PROP_PROTOCOL, PROP_DOMAIN };

static void g_network_service_connectable_iface_init(GSocketConnectableIface *iface);

STREAMIO_TYPE_NAMES(NetworkService)
STREAMIO_PRIVATE_NAME(NetworkService)
G_DEFINE_TYPE_WITH_CODE(StreamioNetworkService, g_network_service, G_TYPE_OBJECT,
                        G_ADD_PRIVATE(StreamioNetworkService)
                            G_IMPLEMENT_INTERFACE(G_TYPE_SOCKET_CONNECTABLE, g_network_service_connectable_iface_init))

static void g_network_service_finalize(GObject *object) {
  GNetworkServicePrivate *priv = G_NETWORK_SERVICE(object)->priv;
  g_free(priv->service);
  g_free(priv->protocol);
  g_free(priv->domain);
  g_resolver_free_targets(priv->targets);
  G_OBJECT_CLASS(g_network_service_parent_class)->finalize(object);
}

static gchar **text_field(GNetworkService *srv, guint prop_id) {
  switch (prop_id) {
    case PROP_SERVICE: return &srv->priv->service;
    case PROP_PROTOCOL: return &srv->priv->protocol;
    case PROP_DOMAIN: return &srv->priv->domain;
    default: return nullptr;
  }
}

static void g_network_service_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  gchar **field = text_field(G_NETWORK_SERVICE(object), prop_id);
  if (field == nullptr) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    return;
  }
  g_free(*field);
  *field = g_value_dup_string(value);
}

static void g_network_service_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  gchar **field = text_field(G_NETWORK_SERVICE(object), prop_id);
  if (field == nullptr) G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  else g_value_set_string(value, *field);
}

static void g_network_service_class_init(GNetworkServiceClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->finalize = g_network_service_finalize;
  gobject_class->set_property = g_network_service_set_property;
  gobject_class->get_property = g_network_service_get_property;
  auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      gobject_class, PROP_SERVICE,
      g_param_spec_string("service", _("Service"), _("Service name, eg \"ldap\""), nullptr, flags));
  g_object_class_install_property(
      gobject_class, PROP_PROTOCOL,
      g_param_spec_string("protocol", _("Protocol"), _("Network protocol, eg \"tcp\""), nullptr, flags));
  g_object_class_install_property(
      gobject_class, PROP_DOMAIN,
      g_param_spec_string("domain", _("Domain"), _("Network domain, eg, \"example.org\""), nullptr, flags));
}

static void g_network_service_init(GNetworkService *srv) {
  srv->priv = static_cast<GNetworkServicePrivate *>(g_network_service_get_instance_private(srv));
}

GSocketConnectable *g_network_service_new(const gchar *service, const gchar *protocol, const gchar *domain) {
  return G_SOCKET_CONNECTABLE(
      g_object_new(G_TYPE_NETWORK_SERVICE, "service", service, "protocol", protocol, "domain", domain, nullptr));
}

const gchar *g_network_service_get_service(GNetworkService *srv) {
  g_return_val_if_fail(G_IS_NETWORK_SERVICE(srv), NULL);
  return srv->priv->service;
}

const gchar *g_network_service_get_protocol(GNetworkService *srv) {
  g_return_val_if_fail(G_IS_NETWORK_SERVICE(srv), NULL);
  return srv->priv->protocol;
}

const gchar *g_network_service_get_domain(GNetworkService *srv) {
  g_return_val_if_fail(G_IS_NETWORK_SERVICE(srv), NULL);
  return srv->priv->domain;
}

// ---- enumeration ----

struct GNetworkServiceAddressEnumerator {
  GSocketAddressEnumerator parent_instance;
  GResolver *resolver;  // the default resolver when the enumerator was made
  GNetworkService *srv;
  gboolean started;
  GList *target;  // the current target in the service's list
  GList *addresses;  // the current target's resolved addresses (one reference each), or null
  GList *next_address;  // the next of them to hand out
  GError *error;  // the first target's failure, until some target resolves
  GCancellable *cancellable;  // of the asynchronous step in progress (no reference)
  GSimpleAsyncResult *result;  // the asynchronous step in progress, or null
};

struct GNetworkServiceAddressEnumeratorClass {
  GSocketAddressEnumeratorClass parent_class;
};

STREAMIO_TYPE_NAMES(NetworkServiceAddressEnumerator)
G_DEFINE_TYPE(StreamioNetworkServiceAddressEnumerator, _g_network_service_address_enumerator,
              G_TYPE_SOCKET_ADDRESS_ENUMERATOR)

static GSrvTarget *current_target(GNetworkServiceAddressEnumerator *self) {
  return self->target != nullptr ? static_cast<GSrvTarget *>(self->target->data) : nullptr;
}

// Stores a fresh target list in the service, unless another enumeration stored one first.
static void keep_targets(GNetworkServiceAddressEnumerator *self, GList *targets) {
  if (self->srv->priv->targets == nullptr) self->srv->priv->targets = targets;
  else g_resolver_free_targets(targets);
}

static void start_targets(GNetworkServiceAddressEnumerator *self) {
  if (self->started) return;
  self->target = self->srv->priv->targets;
  self->started = TRUE;
}

// The outcome of one target's name look-up: addresses become current, a failure is remembered when it is the
// first target's and the walk moves on.
static gboolean take_target_addresses(GNetworkServiceAddressEnumerator *self, GList *addresses, GError *error) {
  if (addresses != nullptr) {
    self->addresses = self->next_address = addresses;
    g_clear_error(&self->error);
    return TRUE;
  }
  if (self->target == self->srv->priv->targets && self->error == nullptr) self->error = error;
  else g_clear_error(&error);
  self->target = self->target->next;
  return FALSE;
}

// The socket address of the current address and target; the walk moves past it.
static GSocketAddress *hand_out(GNetworkServiceAddressEnumerator *self) {
  auto *address = G_INET_ADDRESS(self->next_address->data);
  GSocketAddress *sockaddr = g_inet_socket_address_new(address, g_srv_target_get_port(current_target(self)));
  self->next_address = self->next_address->next;
  if (self->next_address == nullptr) {
    g_resolver_free_addresses(self->addresses);
    self->addresses = nullptr;
    self->target = self->target->next;
  }
  return sockaddr;
}

static GSocketAddress *_g_network_service_address_enumerator_next(GSocketAddressEnumerator *enumerator,
                                                                  GCancellable *cancellable, GError **error) {
  auto *self = reinterpret_cast<GNetworkServiceAddressEnumerator *>(enumerator);
  GNetworkServicePrivate *priv = self->srv->priv;
  if (priv->targets == nullptr) {
    GList *targets = g_resolver_lookup_service(self->resolver, priv->service, priv->protocol, priv->domain, cancellable,
                                               error);
    if (targets == nullptr) return nullptr;
    keep_targets(self, targets);
  }
  start_targets(self);

  while (self->addresses == nullptr && self->target != nullptr) {
    GError *lookup_error = nullptr;
    GList *addresses = g_resolver_lookup_by_name(self->resolver, g_srv_target_get_hostname(current_target(self)),
                                                 cancellable, &lookup_error);
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) {
      g_resolver_free_addresses(addresses);
      g_clear_error(&lookup_error);
      return nullptr;
    }
    take_target_addresses(self, addresses, lookup_error);
  }
  if (self->addresses != nullptr) return hand_out(self);
  if (self->error != nullptr) {
    g_propagate_error(error, self->error);
    self->error = nullptr;
  }
  return nullptr;
}

static void next_async_have_targets(GNetworkServiceAddressEnumerator *self);

// Completes the step in progress from an idle and forgets it.
static void complete_step_in_idle(GNetworkServiceAddressEnumerator *self) {
  GSimpleAsyncResult *result = self->result;
  self->result = nullptr;
  g_simple_async_result_complete_in_idle(result);
  g_object_unref(result);
}

// Completes the step at once (already in a callback of the caller's context) with error, and forgets it.
static void fail_step(GNetworkServiceAddressEnumerator *self, GError *error) {
  GSimpleAsyncResult *result = self->result;
  self->result = nullptr;
  _g_simple_async_result_take_error(result, error);
  g_simple_async_result_complete(result);
  g_object_unref(result);
}

static void next_async_resolved_targets(GObject *, GAsyncResult *result, gpointer user_data) {
  auto *self = static_cast<GNetworkServiceAddressEnumerator *>(user_data);
  GError *error = nullptr;
  GList *targets = g_resolver_lookup_service_finish(self->resolver, result, &error);
  if (self->srv->priv->targets == nullptr) {
    if (error != nullptr) {
      fail_step(self, error);
      g_object_unref(self);
      return;
    }
    self->srv->priv->targets = targets;
  } else {
    g_resolver_free_targets(targets);
    g_clear_error(&error);
  }
  start_targets(self);
  next_async_have_targets(self);
  g_object_unref(self);
}

static void next_async_resolved_addresses(GObject *, GAsyncResult *result, gpointer user_data) {
  auto *self = static_cast<GNetworkServiceAddressEnumerator *>(user_data);
  GError *error = nullptr;
  GList *addresses = g_resolver_lookup_by_name_finish(self->resolver, result, &error);
  if (addresses == nullptr && g_cancellable_is_cancelled(self->cancellable)) {
    if (error == nullptr) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, _("Operation was cancelled"));
    fail_step(self, error);
  } else {
    take_target_addresses(self, addresses, error);
    next_async_have_targets(self);
  }
  g_object_unref(self);
}

static void next_async_have_targets(GNetworkServiceAddressEnumerator *self) {
  if (self->addresses != nullptr) {
    g_simple_async_result_set_op_res_gpointer(self->result, hand_out(self), g_object_unref);
    complete_step_in_idle(self);
    return;
  }
  if (self->target != nullptr) {
    g_resolver_lookup_by_name_async(self->resolver, g_srv_target_get_hostname(current_target(self)), self->cancellable,
                                    next_async_resolved_addresses, g_object_ref(self));
    return;
  }
  if (self->error != nullptr) {
    _g_simple_async_result_take_error(self->result, self->error);
    self->error = nullptr;
  }
  complete_step_in_idle(self);
}

static void _g_network_service_address_enumerator_next_async(GSocketAddressEnumerator *enumerator,
                                                             GCancellable *cancellable, GAsyncReadyCallback callback,
                                                             gpointer user_data) {
  auto *self = reinterpret_cast<GNetworkServiceAddressEnumerator *>(enumerator);
  g_return_if_fail(self->result == NULL);
  self->result = g_simple_async_result_new(G_OBJECT(enumerator), callback, user_data,
                                           STREAMIO_TAG(_g_network_service_address_enumerator_next_async));
  self->cancellable = cancellable;
  GNetworkServicePrivate *priv = self->srv->priv;
  if (priv->targets != nullptr) {
    start_targets(self);
    next_async_have_targets(self);
    return;
  }
  g_resolver_lookup_service_async(self->resolver, priv->service, priv->protocol, priv->domain, cancellable,
                                  next_async_resolved_targets, g_object_ref(self));
}

static GSocketAddress *_g_network_service_address_enumerator_next_finish(GSocketAddressEnumerator *,
                                                                         GAsyncResult *result, GError **error) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(result);
  if (g_simple_async_result_propagate_error(simple, error)) return nullptr;
  auto *sockaddr = static_cast<GSocketAddress *>(g_simple_async_result_get_op_res_gpointer(simple));
  return sockaddr != nullptr ? G_SOCKET_ADDRESS(g_object_ref(sockaddr)) : nullptr;
}

static void _g_network_service_address_enumerator_finalize(GObject *object) {
  auto *self = reinterpret_cast<GNetworkServiceAddressEnumerator *>(object);
  g_object_unref(self->srv);
  g_resolver_free_addresses(self->addresses);
  g_object_unref(self->resolver);
  g_clear_error(&self->error);
  G_OBJECT_CLASS(_g_network_service_address_enumerator_parent_class)->finalize(object);
}

static void _g_network_service_address_enumerator_class_init(GNetworkServiceAddressEnumeratorClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = _g_network_service_address_enumerator_finalize;
  GSocketAddressEnumeratorClass *enumerator_class = G_SOCKET_ADDRESS_ENUMERATOR_CLASS(klass);
  enumerator_class->next = _g_network_service_address_enumerator_next;
  enumerator_class->next_async = _g_network_service_address_enumerator_next_async;
  enumerator_class->next_finish = _g_network_service_address_enumerator_next_finish;
}

static void _g_network_service_address_enumerator_init(GNetworkServiceAddressEnumerator *) {}

static GSocketAddressEnumerator *g_network_service_enumerate(GSocketConnectable *connectable) {
  auto *self = static_cast<GNetworkServiceAddressEnumerator *>(
      g_object_new(_g_network_service_address_enumerator_get_type(), nullptr));
  self->resolver = g_resolver_get_default();
  self->srv = G_NETWORK_SERVICE(g_object_ref(connectable));
  return G_SOCKET_ADDRESS_ENUMERATOR(self);
}

static void g_network_service_connectable_iface_init(GSocketConnectableIface *iface) {
  iface->enumerate = g_network_service_enumerate;
}
