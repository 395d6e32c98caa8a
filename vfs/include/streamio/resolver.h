/* streamio: name resolution. A GResolver turns host names into addresses, addresses into host names and DNS
 * service (SRV) records into targets in RFC 2782 order. The process's default resolver runs the platform's
 * blocking look-ups on threads of its own, so look-ups can be cancelled and completed asynchronously. */
#ifndef STREAMIO_RESOLVER_H
#define STREAMIO_RESOLVER_H

#include "streamio/types.h"

G_BEGIN_DECLS

/* ---- GResolver ---- */

#define G_TYPE_RESOLVER (g_resolver_get_type())
#define G_RESOLVER(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_RESOLVER, GResolver))
#define G_RESOLVER_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_RESOLVER, GResolverClass))
#define G_IS_RESOLVER(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_RESOLVER))
#define G_IS_RESOLVER_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_RESOLVER))
#define G_RESOLVER_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_RESOLVER, GResolverClass))

#define G_RESOLVER_ERROR (g_resolver_error_quark())

typedef struct _GResolver GResolver;
typedef struct _GResolverClass GResolverClass;
typedef struct _GResolverPrivate GResolverPrivate;
typedef struct _GSrvTarget GSrvTarget;

struct _GResolver {
  GObject parent_instance;
  GResolverPrivate *priv;
};

struct _GResolverClass {
  GObjectClass parent_class;
  void (*reload)(GResolver *resolver);
  /* A list of GInetAddress (one reference each) for an ASCII host name. */
  GList *(*lookup_by_name)(GResolver *resolver, const gchar *hostname, GCancellable *cancellable, GError **error);
  void (*lookup_by_name_async)(GResolver *resolver, const gchar *hostname, GCancellable *cancellable,
                               GAsyncReadyCallback callback, gpointer user_data);
  GList *(*lookup_by_name_finish)(GResolver *resolver, GAsyncResult *result, GError **error);
  gchar *(*lookup_by_address)(GResolver *resolver, GInetAddress *address, GCancellable *cancellable, GError **error);
  void (*lookup_by_address_async)(GResolver *resolver, GInetAddress *address, GCancellable *cancellable,
                                  GAsyncReadyCallback callback, gpointer user_data);
  gchar *(*lookup_by_address_finish)(GResolver *resolver, GAsyncResult *result, GError **error);
  /* A list of GSrvTarget for a record name such as "_ldap._tcp.example.org". */
  GList *(*lookup_service)(GResolver *resolver, const gchar *rrname, GCancellable *cancellable, GError **error);
  void (*lookup_service_async)(GResolver *resolver, const gchar *rrname, GCancellable *cancellable,
                               GAsyncReadyCallback callback, gpointer user_data);
  GList *(*lookup_service_finish)(GResolver *resolver, GAsyncResult *result, GError **error);
  void (*_g_reserved1)(void);
  void (*_g_reserved2)(void);
  void (*_g_reserved3)(void);
  void (*_g_reserved4)(void);
  void (*_g_reserved5)(void);
  void (*_g_reserved6)(void);
};

STREAMIO_EXPORT GType g_resolver_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GQuark g_resolver_error_quark(void);
STREAMIO_EXPORT GResolver *g_resolver_get_default(void);
STREAMIO_EXPORT void g_resolver_set_default(GResolver *resolver);

STREAMIO_EXPORT GList *g_resolver_lookup_by_name(GResolver *resolver, const gchar *hostname, GCancellable *cancellable,
                                                 GError **error);
STREAMIO_EXPORT void g_resolver_lookup_by_name_async(GResolver *resolver, const gchar *hostname,
                                                     GCancellable *cancellable, GAsyncReadyCallback callback,
                                                     gpointer user_data);
STREAMIO_EXPORT GList *g_resolver_lookup_by_name_finish(GResolver *resolver, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_resolver_free_addresses(GList *addresses);

STREAMIO_EXPORT gchar *g_resolver_lookup_by_address(GResolver *resolver, GInetAddress *address,
                                                    GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_resolver_lookup_by_address_async(GResolver *resolver, GInetAddress *address,
                                                        GCancellable *cancellable, GAsyncReadyCallback callback,
                                                        gpointer user_data);
STREAMIO_EXPORT gchar *g_resolver_lookup_by_address_finish(GResolver *resolver, GAsyncResult *result, GError **error);

STREAMIO_EXPORT GList *g_resolver_lookup_service(GResolver *resolver, const gchar *service, const gchar *protocol,
                                                 const gchar *domain, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_resolver_lookup_service_async(GResolver *resolver, const gchar *service, const gchar *protocol,
                                                     const gchar *domain, GCancellable *cancellable,
                                                     GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT GList *g_resolver_lookup_service_finish(GResolver *resolver, GAsyncResult *result, GError **error);
STREAMIO_EXPORT void g_resolver_free_targets(GList *targets);

/* ---- GSrvTarget: one SRV record (host name, port, priority, weight) ---- */

#define G_TYPE_SRV_TARGET (g_srv_target_get_type())

STREAMIO_EXPORT GType g_srv_target_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GSrvTarget *g_srv_target_new(const gchar *hostname, guint16 port, guint16 priority, guint16 weight);
STREAMIO_EXPORT GSrvTarget *g_srv_target_copy(GSrvTarget *target);
STREAMIO_EXPORT void g_srv_target_free(GSrvTarget *target);
STREAMIO_EXPORT const gchar *g_srv_target_get_hostname(GSrvTarget *target);
STREAMIO_EXPORT guint16 g_srv_target_get_port(GSrvTarget *target);
STREAMIO_EXPORT guint16 g_srv_target_get_priority(GSrvTarget *target);
STREAMIO_EXPORT guint16 g_srv_target_get_weight(GSrvTarget *target);
/* Sorts a list of targets into RFC 2782 order (random within a priority, by weight); a list whose only target
 * is "." (the service is not offered) is freed and gives NULL. */
STREAMIO_EXPORT GList *g_srv_target_list_sort(GList *targets);

/* ---- The two resolvers: both run look-ups on worker threads ---- */

#define G_TYPE_THREADED_RESOLVER (g_threaded_resolver_get_type())
#define G_THREADED_RESOLVER(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_THREADED_RESOLVER, GThreadedResolver))
#define G_IS_THREADED_RESOLVER(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_THREADED_RESOLVER))

#define G_TYPE_WIN32_RESOLVER (g_win32_resolver_get_type())
#define G_WIN32_RESOLVER(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_WIN32_RESOLVER, GWin32Resolver))
#define G_IS_WIN32_RESOLVER(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_WIN32_RESOLVER))

typedef struct _GThreadedResolver GThreadedResolver;
typedef struct _GWin32Resolver GWin32Resolver;

STREAMIO_EXPORT GType g_threaded_resolver_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GType g_win32_resolver_get_type(void) G_GNUC_CONST;

G_END_DECLS

#endif
