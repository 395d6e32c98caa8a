/* streamio: cancellation objects, which other threads may cancel while an operation runs, and the
 * per-thread stack of current cancellables. */
#ifndef STREAMIO_CANCELLABLE_H
#define STREAMIO_CANCELLABLE_H

#include "streamio/types.h"

G_BEGIN_DECLS

#define G_TYPE_CANCELLABLE (g_cancellable_get_type())
#define G_CANCELLABLE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_CANCELLABLE, GCancellable))
#define G_CANCELLABLE_CLASS(k) (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_CANCELLABLE, GCancellableClass))
#define G_IS_CANCELLABLE(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_CANCELLABLE))
#define G_IS_CANCELLABLE_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_CANCELLABLE))
#define G_CANCELLABLE_GET_CLASS(o) (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_CANCELLABLE, GCancellableClass))

typedef struct _GCancellableClass GCancellableClass;
typedef struct _GCancellablePrivate GCancellablePrivate;

struct _GCancellable {
  GObject parent_instance;
  GCancellablePrivate *priv;
};

struct _GCancellableClass {
  GObjectClass parent_class;
  /* class handler of the "cancelled" signal; runs in the thread that cancels */
  void (*cancelled)(GCancellable *cancellable);
};

STREAMIO_EXPORT GType g_cancellable_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GCancellable *g_cancellable_new(void);
STREAMIO_EXPORT gboolean g_cancellable_is_cancelled(GCancellable *cancellable);
STREAMIO_EXPORT gboolean g_cancellable_set_error_if_cancelled(GCancellable *cancellable, GError **error);
STREAMIO_EXPORT void g_cancellable_cancel(GCancellable *cancellable);
STREAMIO_EXPORT void g_cancellable_reset(GCancellable *cancellable);
/* callback is called as (cancellable, data); returns 0 when it already ran because of an earlier cancel. */
STREAMIO_EXPORT gulong g_cancellable_connect(GCancellable *cancellable, GCallback callback, gpointer data,
                                             GDestroyNotify data_destroy_func);
STREAMIO_EXPORT void g_cancellable_disconnect(GCancellable *cancellable, gulong handler_id);
/* Always -1: poll-based waits use g_cancellable_make_pollfd. */
STREAMIO_EXPORT int g_cancellable_get_fd(GCancellable *cancellable);
STREAMIO_EXPORT gboolean g_cancellable_make_pollfd(GCancellable *cancellable, GPollFD *pollfd);
STREAMIO_EXPORT void g_cancellable_release_fd(GCancellable *cancellable);
STREAMIO_EXPORT void g_cancellable_push_current(GCancellable *cancellable);
STREAMIO_EXPORT void g_cancellable_pop_current(GCancellable *cancellable);
STREAMIO_EXPORT GCancellable *g_cancellable_get_current(void);

G_END_DECLS

#endif
