// The asynchronous form of initable objects. Its defaults run the object's synchronous init on the I/O
// scheduler; no streamio class replaces them.
#include "streamio_internal.h"

STREAMIO_INTERFACE_NAMES(AsyncInitable, Iface)
G_DEFINE_INTERFACE(StreamioAsyncInitable, g_async_initable, G_TYPE_OBJECT)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GAsyncInitableIface, GTypeInterface, init_async, 0);
STREAMIO_SLOT(GAsyncInitableIface, GTypeInterface, init_finish, 1);
STREAMIO_SLOTS(GAsyncInitableIface, GTypeInterface, 2);

static void async_init_thread(GSimpleAsyncResult *simple, GObject *object, GCancellable *cancellable) {
  GError *error = nullptr;
  if (!g_initable_init(G_INITABLE(object), cancellable, &error)) _g_simple_async_result_take_error(simple, error);
}

static void g_async_initable_real_init_async(GAsyncInitable *initable, int io_priority, GCancellable *cancellable,
                                             GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_INITABLE(initable));
  _g_run_in_thread(G_OBJECT(initable), STREAMIO_TAG(g_async_initable_real_init_async), async_init_thread, io_priority,
                   cancellable, callback, user_data);
}

// Errors were handed on before a finish reaches this.
static gboolean g_async_initable_real_init_finish(GAsyncInitable *, GAsyncResult *, GError **) { return TRUE; }

static void g_async_initable_default_init(GAsyncInitableIface *iface) {
  iface->init_async = g_async_initable_real_init_async;
  iface->init_finish = g_async_initable_real_init_finish;
}

void g_async_initable_init_async(GAsyncInitable *initable, int io_priority, GCancellable *cancellable,
                                 GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_IS_ASYNC_INITABLE(initable));
  G_ASYNC_INITABLE_GET_IFACE(initable)->init_async(initable, io_priority, cancellable, callback, user_data);
}

gboolean g_async_initable_init_finish(GAsyncInitable *initable, GAsyncResult *res, GError **error) {
  g_return_val_if_fail(G_IS_ASYNC_INITABLE(initable), FALSE);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(res), FALSE);
  if (_g_async_result_propagate(res, error)) return FALSE;
  return G_ASYNC_INITABLE_GET_IFACE(initable)->init_finish(initable, res, error);
}

// From here on the asynchronous operation's result holds the object; the callback receives it as source.
static void start_init(GObject *object, int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                       gpointer user_data) {
  g_async_initable_init_async(G_ASYNC_INITABLE(object), io_priority, cancellable, callback, user_data);
  g_object_unref(object);
}

void g_async_initable_new_async(GType object_type, int io_priority, GCancellable *cancellable,
                                GAsyncReadyCallback callback, gpointer user_data, const gchar *first_property_name,
                                ...) {
  va_list args;
  va_start(args, first_property_name);
  g_async_initable_new_valist_async(object_type, first_property_name, args, io_priority, cancellable, callback,
                                    user_data);
  va_end(args);
}

void g_async_initable_new_valist_async(GType object_type, const gchar *first_property_name, va_list var_args,
                                       int io_priority, GCancellable *cancellable, GAsyncReadyCallback callback,
                                       gpointer user_data) {
  g_return_if_fail(G_TYPE_IS_ASYNC_INITABLE(object_type));
  GObject *object = g_object_new_valist(object_type, first_property_name, var_args);
  start_init(object, io_priority, cancellable, callback, user_data);
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void g_async_initable_newv_async(GType object_type, guint n_parameters, GParameter *parameters, int io_priority,
                                 GCancellable *cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  g_return_if_fail(G_TYPE_IS_ASYNC_INITABLE(object_type));
  GObject *object = _g_object_new_from_parameters(object_type, n_parameters, parameters);
  start_init(object, io_priority, cancellable, callback, user_data);
}
G_GNUC_END_IGNORE_DEPRECATIONS

GObject *g_async_initable_new_finish(GAsyncInitable *initable, GAsyncResult *res, GError **error) {
  if (!g_async_initable_init_finish(initable, res, error)) return nullptr;
  return G_OBJECT(g_object_ref(initable));
}
