/* streamio: objects whose construction runs a step that may fail, synchronously (GInitable) or on the I/O
 * scheduler (GAsyncInitable). */
#ifndef STREAMIO_INITABLE_H
#define STREAMIO_INITABLE_H

#include <stdarg.h>

#include "streamio/types.h"

G_BEGIN_DECLS

#define G_TYPE_INITABLE (g_initable_get_type())
#define G_INITABLE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_INITABLE, GInitable))
#define G_IS_INITABLE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_INITABLE))
#define G_INITABLE_GET_IFACE(o) (G_TYPE_INSTANCE_GET_INTERFACE((o), G_TYPE_INITABLE, GInitableIface))
#define G_TYPE_IS_INITABLE(type) (g_type_is_a((type), G_TYPE_INITABLE))

typedef struct _GInitableIface GInitableIface;

struct _GInitableIface {
  GTypeInterface g_iface;
  gboolean (*init)(GInitable *initable, GCancellable *cancellable, GError **error);
};

STREAMIO_EXPORT GType g_initable_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT gboolean g_initable_init(GInitable *initable, GCancellable *cancellable, GError **error);
STREAMIO_EXPORT gpointer g_initable_new(GType object_type, GCancellable *cancellable, GError **error,
                                        const gchar *first_property_name, ...);
STREAMIO_EXPORT GObject *g_initable_new_valist(GType object_type, const gchar *first_property_name, va_list var_args,
                                               GCancellable *cancellable, GError **error);
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
STREAMIO_EXPORT gpointer g_initable_newv(GType object_type, guint n_parameters, GParameter *parameters,
                                         GCancellable *cancellable, GError **error);
G_GNUC_END_IGNORE_DEPRECATIONS

#define G_TYPE_ASYNC_INITABLE (g_async_initable_get_type())
#define G_ASYNC_INITABLE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_ASYNC_INITABLE, GAsyncInitable))
#define G_IS_ASYNC_INITABLE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_ASYNC_INITABLE))
#define G_ASYNC_INITABLE_GET_IFACE(o) (G_TYPE_INSTANCE_GET_INTERFACE((o), G_TYPE_ASYNC_INITABLE, GAsyncInitableIface))
#define G_TYPE_IS_ASYNC_INITABLE(type) (g_type_is_a((type), G_TYPE_ASYNC_INITABLE))

typedef struct _GAsyncInitableIface GAsyncInitableIface;

struct _GAsyncInitableIface {
  GTypeInterface g_iface;
  /* the defaults run g_initable_init in a scheduler thread */
  void (*init_async)(GAsyncInitable *initable, int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                     gpointer user_data);
  gboolean (*init_finish)(GAsyncInitable *initable, GAsyncResult *res, GError **error);
};

STREAMIO_EXPORT GType g_async_initable_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT void g_async_initable_init_async(GAsyncInitable *initable, int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data);
STREAMIO_EXPORT gboolean g_async_initable_init_finish(GAsyncInitable *initable, GAsyncResult *res, GError **error);
STREAMIO_EXPORT void g_async_initable_new_async(GType object_type, int io_priority, GCancellable *cancellable,
                                                GAsyncReadyCallback callback, gpointer user_data,
                                                const gchar *first_property_name, ...);
STREAMIO_EXPORT void g_async_initable_new_valist_async(GType object_type, const gchar *first_property_name,
                                                       va_list var_args, int io_priority, GCancellable *cancellable,
                                                       GAsyncReadyCallback callback, gpointer user_data);
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
STREAMIO_EXPORT void g_async_initable_newv_async(GType object_type, guint n_parameters, GParameter *parameters,
                                                 int io_priority, GCancellable *cancellable,
                                                 GAsyncReadyCallback callback, gpointer user_data);
G_GNUC_END_IGNORE_DEPRECATIONS
STREAMIO_EXPORT GObject *g_async_initable_new_finish(GAsyncInitable *initable, GAsyncResult *res, GError **error);

G_END_DECLS

#endif
