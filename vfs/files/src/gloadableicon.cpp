// The interface of icons whose image can be opened as a stream; its default asynchronous load runs the
// synchronous one in a worker.
#include "gfile_internal.h"

// Each public call checks its instance and then dispatches through the interface table. The
// default asynchronous pair is built on the synchronous load slot: load_async allocates a LoadOp,
// a worker fills it by calling load, and load_finish hands its contents to the caller. An error
// travels on the async result instead, and g_loadable_icon_load_finish propagates it before it
// reaches the slot. An implementation that replaces load_async must replace load_finish too,
// because the default one expects a LoadOp in the result.
STREAMIO_INTERFACE_NAMES(LoadableIcon, Iface)

static void g_loadable_icon_default_init(GLoadableIconIface *iface);

G_DEFINE_INTERFACE(StreamioLoadableIcon, g_loadable_icon, G_TYPE_ICON)

STREAMIO_SLOT(GLoadableIconIface, GTypeInterface, load, 0);
STREAMIO_SLOTS(GLoadableIconIface, GTypeInterface, 3);

GInputStream *g_loadable_icon_load(GLoadableIcon *icon, int size, char **type, GCancellable *cancellable,
                                   GError **error) {
  g_return_val_if_fail(G_IS_LOADABLE_ICON(icon), NULL);
  return G_LOADABLE_ICON_GET_IFACE(icon)->load(icon, size, type, cancellable, error);
}

void g_loadable_icon_load_async(GLoadableIcon *icon, int size, GCancellable *cancellable, GAsyncReadyCallback callback,
                                gpointer user_data) {
  g_return_if_fail(G_IS_LOADABLE_ICON(icon));
  G_LOADABLE_ICON_GET_IFACE(icon)->load_async(icon, size, cancellable, callback, user_data);
}

GInputStream *g_loadable_icon_load_finish(GLoadableIcon *icon, GAsyncResult *res, char **type, GError **error) {
  g_return_val_if_fail(G_IS_LOADABLE_ICON(icon), NULL);
  g_return_val_if_fail(G_IS_ASYNC_RESULT(res), NULL);
  if (_g_async_result_propagate(res, error)) return NULL;
  return G_LOADABLE_ICON_GET_IFACE(icon)->load_finish(icon, res, type, error);
}

namespace {
// Carries the request to the worker and the answer back. It is allocated zeroed, so load_op_free
// can run whether or not the worker has filled type and stream.
struct LoadOp {
  int size;
  char *type;
  GInputStream *stream;
};
}  // namespace

static void load_op_free(gpointer data) {
  auto *op = static_cast<LoadOp *>(data);
  g_free(op->type);
  if (op->stream != nullptr) g_object_unref(op->stream);
  g_free(op);
}

static void load_worker(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable) {
  auto *op = static_cast<LoadOp *>(g_simple_async_result_get_op_res_gpointer(res));
  GLoadableIcon *icon = G_LOADABLE_ICON(object);
  GError *error = nullptr;
  op->stream = G_LOADABLE_ICON_GET_IFACE(icon)->load(icon, op->size, &op->type, cancellable, &error);
  // A null stream is the only sign of failure, so load has to set the error whenever it returns
  // null.
  if (op->stream == nullptr) _g_simple_async_result_take_error(res, error);
}

static void g_loadable_icon_real_load_async(GLoadableIcon *icon, int size, GCancellable *cancellable,
                                            GAsyncReadyCallback callback, gpointer user_data) {
  auto *op = g_new0(LoadOp, 1);
  op->size = size;
  _g_run_in_thread(G_OBJECT(icon), STREAMIO_TAG(g_loadable_icon_real_load_async), load_worker, G_PRIORITY_DEFAULT,
                   cancellable, callback, user_data, op, load_op_free);
}

static GInputStream *g_loadable_icon_real_load_finish(GLoadableIcon *, GAsyncResult *res, char **type, GError **) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(res);
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == STREAMIO_TAG(g_loadable_icon_real_load_async));
  auto *op = static_cast<LoadOp *>(g_simple_async_result_get_op_res_gpointer(simple));
  if (type != nullptr) {
    *type = op->type;
    // The string moves to the caller, and clearing the field keeps load_op_free from freeing it
    // again. If the caller passed no type, it stays here and is freed with the op.
    op->type = nullptr;
  }
  // The op drops its own reference in load_op_free, so the caller needs a separate one.
  return op->stream != nullptr ? G_INPUT_STREAM(g_object_ref(op->stream)) : nullptr;
}

// The load slot gets no default: each implementation must set it, since load_worker calls it
// without a check.
static void g_loadable_icon_default_init(GLoadableIconIface *iface) {
  iface->load_async = g_loadable_icon_real_load_async;
  iface->load_finish = g_loadable_icon_real_load_finish;
}
