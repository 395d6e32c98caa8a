// The asynchronous-result interface: what every completion callback receives.
#include "streamio_internal.h"

STREAMIO_INTERFACE_NAMES(AsyncResult, Iface)
G_DEFINE_INTERFACE(StreamioAsyncResult, g_async_result, G_TYPE_OBJECT)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GAsyncResultIface, GTypeInterface, get_user_data, 0);
STREAMIO_SLOT(GAsyncResultIface, GTypeInterface, get_source_object, 1);
STREAMIO_SLOTS(GAsyncResultIface, GTypeInterface, 2);

static void g_async_result_default_init(GAsyncResultIface *) {}

gpointer g_async_result_get_user_data(GAsyncResult *res) {
  g_return_val_if_fail(G_IS_ASYNC_RESULT(res), NULL);
  return G_ASYNC_RESULT_GET_IFACE(res)->get_user_data(res);
}

GObject *g_async_result_get_source_object(GAsyncResult *res) {
  g_return_val_if_fail(G_IS_ASYNC_RESULT(res), NULL);
  return G_ASYNC_RESULT_GET_IFACE(res)->get_source_object(res);
}
