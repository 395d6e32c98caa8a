// Objects whose construction runs a step that may fail: a ready object or an error, nothing in between.
#include "streamio_internal.h"

STREAMIO_INTERFACE_NAMES(Initable, Iface)
G_DEFINE_INTERFACE(StreamioInitable, g_initable, G_TYPE_OBJECT)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GInitableIface, GTypeInterface, init, 0);
STREAMIO_SLOTS(GInitableIface, GTypeInterface, 1);

// No default: a class that declares the interface supplies init.
static void g_initable_default_init(GInitableIface *) {}

gboolean g_initable_init(GInitable *initable, GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_IS_INITABLE(initable), FALSE);
  return G_INITABLE_GET_IFACE(initable)->init(initable, cancellable, error);
}

static GObject *init_or_drop(GObject *object, GCancellable *cancellable, GError **error) {
  if (!g_initable_init(G_INITABLE(object), cancellable, error)) {
    g_object_unref(object);
    return nullptr;
  }
  return object;
}

gpointer g_initable_new(GType object_type, GCancellable *cancellable, GError **error, const gchar *first_property_name,
                        ...) {
  va_list args;
  va_start(args, first_property_name);
  GObject *object = g_initable_new_valist(object_type, first_property_name, args, cancellable, error);
  va_end(args);
  return object;
}

GObject *g_initable_new_valist(GType object_type, const gchar *first_property_name, va_list var_args,
                               GCancellable *cancellable, GError **error) {
  g_return_val_if_fail(G_TYPE_IS_INITABLE(object_type), NULL);
  GObject *object = g_object_new_valist(object_type, first_property_name, var_args);
  return init_or_drop(object, cancellable, error);
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GObject *_g_object_new_from_parameters(GType object_type, guint n_parameters, GParameter *parameters) {
  auto **names = g_new(const char *, n_parameters);
  auto *values = g_new(GValue, n_parameters);
  for (guint i = 0; i < n_parameters; i++) {
    names[i] = parameters[i].name;
    values[i] = parameters[i].value;  // a shallow copy: the caller keeps owning the values
  }
  GObject *object = g_object_new_with_properties(object_type, n_parameters, names, values);
  g_free(names);
  g_free(values);
  return object;
}

gpointer g_initable_newv(GType object_type, guint n_parameters, GParameter *parameters, GCancellable *cancellable,
                         GError **error) {
  g_return_val_if_fail(G_TYPE_IS_INITABLE(object_type), NULL);
  GObject *object = _g_object_new_from_parameters(object_type, n_parameters, parameters);
  return init_or_drop(object, cancellable, error);
}
G_GNUC_END_IGNORE_DEPRECATIONS
