// The resolver base: the process's default resolver, the shortcuts a look-up takes before it reaches an
// implementation (literal addresses, host names in ASCII form, record names), and the conversion of the
// platform's raw results into addresses, host names, SRV targets and resolver errors.
#include <cerrno>
#include <cstring>

#include "gresolver_internal.h"

struct _GResolverPrivate {
  int unused;
};

enum { RELOAD, LAST_SIGNAL };
static guint signals[LAST_SIGNAL];

STREAMIO_TYPE_NAMES(Resolver)
STREAMIO_PRIVATE_NAME(Resolver)
G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(StreamioResolver, g_resolver, G_TYPE_OBJECT)

static void g_resolver_class_init(GResolverClass *) {
  signals[RELOAD] = g_signal_new("reload", G_TYPE_RESOLVER, G_SIGNAL_RUN_LAST, G_STRUCT_OFFSET(GResolverClass, reload),
                                 nullptr, nullptr, g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

static void g_resolver_init(GResolver *resolver) {
  resolver->priv = static_cast<GResolverPrivate *>(g_resolver_get_instance_private(resolver));
}

GQuark g_resolver_error_quark(void) { return g_quark_from_static_string("g-resolver-error-quark"); }

// ---- the default resolver ----

G_LOCK_DEFINE_STATIC(default_resolver);
static GResolver *default_resolver;

GResolver *g_resolver_get_default(void) {
  STREAMIO_LOCK(default_resolver);
  if (default_resolver == nullptr) default_resolver = G_RESOLVER(g_object_new(G_TYPE_THREADED_RESOLVER, nullptr));
  GResolver *resolver = G_RESOLVER(g_object_ref(default_resolver));
  STREAMIO_UNLOCK(default_resolver);
  return resolver;
}

void g_resolver_set_default(GResolver *resolver) {
  g_return_if_fail(G_IS_RESOLVER(resolver));
  g_object_ref(resolver);
  STREAMIO_LOCK(default_resolver);
  GResolver *old = default_resolver;
  default_resolver = resolver;
  STREAMIO_UNLOCK(default_resolver);
  if (old != nullptr) g_object_unref(old);
}

// ---- names as the implementations receive them ----

// The ASCII form of a host or domain name (a copy); null with an error when it has none.
static gchar *ascii_name(const gchar *name, GError **error) {
  gchar *ascii = g_hostname_is_non_ascii(name) ? g_hostname_to_ascii(name) : g_strdup(name);
  if (ascii == nullptr) g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Invalid hostname"));
  return ascii;
}

static gchar *record_name(const gchar *service, const gchar *protocol, const gchar *domain, GError **error) {
  gchar *ascii = ascii_name(domain, error);
  if (ascii == nullptr) return nullptr;
  gchar *rrname = g_strdup_printf("_%s._%s.%s", service, protocol, ascii);
  g_free(ascii);
  return rrname;
}

// ---- look-up by name ----

GList *g_resolver_lookup_by_name(GResolver *resolver, const gchar *hostname, GCancellable *cancellable,
                                 GError **error) {
  g_return_val_if_fail(G_IS_RESOLVER(resolver), NULL);
  g_return_val_if_fail(hostname != NULL, NULL);
  GInetAddress *literal = g_inet_address_new_from_string(hostname);
  if (literal != nullptr) return g_list_append(nullptr, literal);
  gchar *ascii = ascii_name(hostname, error);
  if (ascii == nullptr) return nullptr;
  GList *addresses = G_RESOLVER_GET_CLASS(resolver)->lookup_by_name(resolver, ascii, cancellable, error);
  g_free(ascii);
  return addresses;
}

void g_resolver_lookup_by_name_async(GResolver *resolver, const gchar *hostname, GCancellable *cancellable,
                                     GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_RESOLVER(resolver));
  g_return_if_fail(hostname != NULL);
  GInetAddress *literal = g_inet_address_new_from_string(hostname);
  if (literal != nullptr) {
    GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(resolver), callback, user_data,
                                                           STREAMIO_TAG(g_resolver_lookup_by_name_async));
    g_simple_async_result_set_op_res_gpointer(simple, literal, g_object_unref);
    g_simple_async_result_complete_in_idle(simple);
    g_object_unref(simple);
    return;
  }
  GError *error = nullptr;
  gchar *ascii = ascii_name(hostname, &error);
  if (ascii == nullptr) {
    g_simple_async_report_gerror_in_idle(G_OBJECT(resolver), callback, user_data, error);
    g_error_free(error);
    return;
  }
  G_RESOLVER_GET_CLASS(resolver)->lookup_by_name_async(resolver, ascii, cancellable, callback, user_data);
  g_free(ascii);
}

GList *g_resolver_lookup_by_name_finish(GResolver *resolver, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_RESOLVER(resolver), NULL);
  if (_g_async_result_propagate(result, error)) return nullptr;
  if (G_IS_SIMPLE_ASYNC_RESULT(result) && g_simple_async_result_get_source_tag(G_SIMPLE_ASYNC_RESULT(result)) ==
                                              STREAMIO_TAG(g_resolver_lookup_by_name_async)) {
    gpointer literal = g_simple_async_result_get_op_res_gpointer(G_SIMPLE_ASYNC_RESULT(result));
    return g_list_append(nullptr, g_object_ref(literal));
  }
  return G_RESOLVER_GET_CLASS(resolver)->lookup_by_name_finish(resolver, result, error);
}

void g_resolver_free_addresses(GList *addresses) { g_list_free_full(addresses, g_object_unref); }

// ---- look-up by address ----

gchar *g_resolver_lookup_by_address(GResolver *resolver, GInetAddress *address, GCancellable *cancellable,
                                    GError **error) {
  g_return_val_if_fail(G_IS_RESOLVER(resolver), NULL);
  g_return_val_if_fail(G_IS_INET_ADDRESS(address), NULL);
  return G_RESOLVER_GET_CLASS(resolver)->lookup_by_address(resolver, address, cancellable, error);
}

void g_resolver_lookup_by_address_async(GResolver *resolver, GInetAddress *address, GCancellable *cancellable,
                                        GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_RESOLVER(resolver));
  g_return_if_fail(G_IS_INET_ADDRESS(address));
  G_RESOLVER_GET_CLASS(resolver)->lookup_by_address_async(resolver, address, cancellable, callback, user_data);
}

gchar *g_resolver_lookup_by_address_finish(GResolver *resolver, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_RESOLVER(resolver), NULL);
  if (_g_async_result_propagate(result, error)) return nullptr;
  return G_RESOLVER_GET_CLASS(resolver)->lookup_by_address_finish(resolver, result, error);
}

// ---- service look-up ----

GList *g_resolver_lookup_service(GResolver *resolver, const gchar *service, const gchar *protocol, const gchar *domain,
                                 GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_RESOLVER(resolver), NULL);
  g_return_val_if_fail(service != NULL, NULL);
  g_return_val_if_fail(protocol != NULL, NULL);
  g_return_val_if_fail(domain != NULL, NULL);
  gchar *rrname = record_name(service, protocol, domain, error);
  if (rrname == nullptr) return nullptr;
  GList *targets = G_RESOLVER_GET_CLASS(resolver)->lookup_service(resolver, rrname, cancellable, error);
  g_free(rrname);
  return targets;
}

void g_resolver_lookup_service_async(GResolver *resolver, const gchar *service, const gchar *protocol,
                                     const gchar *domain, GCancellable *cancellable, GAsyncReadyCallback callback,
                                     gpointer user_data) {
  g_return_if_fail(G_IS_RESOLVER(resolver));
  g_return_if_fail(service != NULL);
  g_return_if_fail(protocol != NULL);
  g_return_if_fail(domain != NULL);
  GError *error = nullptr;
  gchar *rrname = record_name(service, protocol, domain, &error);
  if (rrname == nullptr) {
    g_simple_async_report_gerror_in_idle(G_OBJECT(resolver), callback, user_data, error);
    g_error_free(error);
    return;
  }
  G_RESOLVER_GET_CLASS(resolver)->lookup_service_async(resolver, rrname, cancellable, callback, user_data);
  g_free(rrname);
}

GList *g_resolver_lookup_service_finish(GResolver *resolver, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(G_IS_RESOLVER(resolver), NULL);
  if (_g_async_result_propagate(result, error)) return nullptr;
  return G_RESOLVER_GET_CLASS(resolver)->lookup_service_finish(resolver, result, error);
}

void g_resolver_free_targets(GList *targets) {
  g_list_free_full(targets, reinterpret_cast<GDestroyNotify>(g_srv_target_free));
}

// ---- conversions of raw results ----

const struct addrinfo _g_resolver_addrinfo_hints = {0, AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP,
                                                    0, nullptr,   nullptr,     nullptr};

static GResolverError resolver_error_from_gai(int code) {
  switch (code) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
    case EAI_FAIL: return G_RESOLVER_ERROR_NOT_FOUND;
    case EAI_AGAIN: return G_RESOLVER_ERROR_TEMPORARY_FAILURE;
    default: return G_RESOLVER_ERROR_INTERNAL;
  }
}

static const char *gai_text(int code, int saved_errno) {
  return code == EAI_SYSTEM ? g_strerror(saved_errno) : gai_strerror(code);
}

GList *_g_resolver_addresses_from_addrinfo(const gchar *hostname, struct addrinfo *res, int gai_retval, int saved_errno,
                                           GError **error) {
  if (gai_retval != 0) {
    g_set_error(error, G_RESOLVER_ERROR, resolver_error_from_gai(gai_retval), _("Error resolving '%s': %s"), hostname,
                gai_text(gai_retval, saved_errno));
    return nullptr;
  }
  g_return_val_if_fail(res != NULL, NULL);
  GList *addresses = nullptr;
  for (struct addrinfo *ai = res; ai != nullptr; ai = ai->ai_next) {
    GSocketAddress *socket_address = g_socket_address_new_from_native(ai->ai_addr, ai->ai_addrlen);
    if (socket_address == nullptr) continue;
    if (G_IS_INET_SOCKET_ADDRESS(socket_address))
      addresses = g_list_prepend(
          addresses, g_object_ref(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(socket_address))));
    g_object_unref(socket_address);
  }
  return g_list_reverse(addresses);
}

gchar *_g_resolver_name_from_nameinfo(GInetAddress *address, const gchar *name, int gni_retval, int saved_errno,
                                      GError **error) {
  if (gni_retval == 0) return g_strdup(name);
  gchar *text = g_inet_address_to_string(address);
  g_set_error(error, G_RESOLVER_ERROR, resolver_error_from_gai(gni_retval), _("Error reverse-resolving '%s': %s"),
              text != nullptr ? text : "(unknown)", gai_text(gni_retval, saved_errno));
  g_free(text);
  return nullptr;
}

GList *_g_resolver_targets_from_res_query(const gchar *rrname, const guint8 *answer, int answer_length, int herr,
                                          GError **error) {
  if (answer_length < 0) {
    switch (herr) {
      case HOST_NOT_FOUND:
      case NO_DATA:
        g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, _("No service record for '%s'"), rrname);
        break;
      case TRY_AGAIN:
        g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE,
                    _("Temporarily unable to resolve '%s'"), rrname);
        break;
      default:
        g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_INTERNAL, _("Error resolving '%s'"), rrname);
        break;
    }
    return nullptr;
  }
  GList *targets = nullptr;
  if (!_g_dns_read_srv_answer(answer, MIN(static_cast<gsize>(answer_length), gsize{RESOLVER_DNS_ANSWER_MAX}),
                              &targets)) {
    g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_INTERNAL, _("Error resolving '%s'"), rrname);
    return nullptr;
  }
  // An answer without SRV records is the "no data" answer.
  if (targets == nullptr) {
    g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, _("No service record for '%s'"), rrname);
    return nullptr;
  }
  return g_srv_target_list_sort(targets);
}

gboolean _g_resolver_address_to_sockaddr(GInetAddress *address, struct sockaddr_storage *sa, socklen_t *len) {
  GSocketAddress *socket_address = g_inet_socket_address_new(address, 0);
  gssize size = g_socket_address_get_native_size(socket_address);
  gboolean done = size > 0 && g_socket_address_to_native(socket_address, sa, sizeof *sa, nullptr);
  g_object_unref(socket_address);
  *len = done ? static_cast<socklen_t>(size) : 0;
  return done;
}

gpointer _g_resolver_value_from_raw(ResolverLookupKind kind, const gchar *name, GInetAddress *address,
                                    const GResolverRawAnswer *raw, GError **error) {
  switch (kind) {
    case ResolverLookupKind::by_name:
      return _g_resolver_addresses_from_addrinfo(name, raw->addresses, raw->code, raw->saved_errno, error);
    case ResolverLookupKind::by_address:
      return _g_resolver_name_from_nameinfo(address, raw->hostname, raw->code, raw->saved_errno, error);
    case ResolverLookupKind::service:
      return _g_resolver_targets_from_res_query(name, raw->answer, raw->answer_length, raw->code, error);
  }
  return nullptr;
}

GDestroyNotify _g_resolver_value_free_func(ResolverLookupKind kind) {
  switch (kind) {
    case ResolverLookupKind::by_name: return reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses);
    case ResolverLookupKind::by_address: return g_free;
    case ResolverLookupKind::service: return reinterpret_cast<GDestroyNotify>(g_resolver_free_targets);
  }
  return g_free;
}
