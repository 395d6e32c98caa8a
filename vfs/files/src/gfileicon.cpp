// A file icon: the image is a file, opened as a stream when the icon is loaded.
#include "gfile_internal.h"

// Wraps one file as an icon that can be compared, turned into tokens and loaded as a stream.
// Hashing, equality and the token form all delegate to the file, whose URI is the single token. A
// synchronous load just opens the file for reading. An asynchronous load starts a read on the
// file, and load_async_done repackages its outcome as a result whose source is the icon, from
// which load_finish takes the stream.
struct _GFileIcon {
  GObject parent_instance;
  // Owned reference, set at construction. The methods below use it without a null check and rely
  // on g_file_icon_new, which refuses anything but a GFile.
  GFile *file;
};

struct _GFileIconClass {
  GObjectClass parent_class;
};

enum { PROP_0, PROP_FILE };

static void g_file_icon_icon_iface_init(GIconIface *iface);
static void g_file_icon_loadable_icon_iface_init(GLoadableIconIface *iface);

STREAMIO_TYPE_NAMES(FileIcon)
G_DEFINE_TYPE_WITH_CODE(StreamioFileIcon, g_file_icon, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_ICON, g_file_icon_icon_iface_init)
                            G_IMPLEMENT_INTERFACE(G_TYPE_LOADABLE_ICON, g_file_icon_loadable_icon_iface_init))

static void g_file_icon_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec) {
  GFileIcon *icon = G_FILE_ICON(object);
  switch (prop_id) {
    case PROP_FILE:
      if (icon->file != nullptr) g_object_unref(icon->file);
      icon->file = G_FILE(g_value_dup_object(value));
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_file_icon_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
  switch (prop_id) {
    case PROP_FILE: g_value_set_object(value, G_FILE_ICON(object)->file); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void g_file_icon_finalize(GObject *object) {
  GFileIcon *icon = G_FILE_ICON(object);
  if (icon->file != nullptr) g_object_unref(icon->file);
  G_OBJECT_CLASS(g_file_icon_parent_class)->finalize(object);
}

static void g_file_icon_class_init(GFileIconClass *klass) {
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = g_file_icon_set_property;
  gobject_class->get_property = g_file_icon_get_property;
  gobject_class->finalize = g_file_icon_finalize;
  // Construct-only, so the file cannot be swapped later, which would change the hash of an icon
  // already used as a table key.
  g_object_class_install_property(
      gobject_class, PROP_FILE,
      g_param_spec_object(
          "file", "file", "The file containing the icon", G_TYPE_FILE,
          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
}

static void g_file_icon_init(GFileIcon *) {}

GIcon *g_file_icon_new(GFile *file) {
  g_return_val_if_fail(G_IS_FILE(file), NULL);
  // The property setter takes its own reference, so the caller keeps the one it passed in.
  return G_ICON(g_object_new(G_TYPE_FILE_ICON, "file", file, nullptr));
}

GFile *g_file_icon_get_file(GFileIcon *icon) {
  g_return_val_if_fail(G_IS_FILE_ICON(icon), NULL);
  // Borrowed: the icon keeps its reference.
  return icon->file;
}

// Built from the same file that g_file_icon_equal compares, so equal icons hash alike.
static guint g_file_icon_hash(GIcon *icon) { return g_file_hash(G_FILE_ICON(icon)->file); }

static gboolean g_file_icon_equal(GIcon *icon1, GIcon *icon2) {
  return g_file_equal(G_FILE_ICON(icon1)->file, G_FILE_ICON(icon2)->file);
}

static gboolean g_file_icon_to_tokens(GIcon *icon, GPtrArray *tokens, gint *out_version) {
  // g_file_get_uri returns a new string, and the array takes it over. from_tokens expects exactly
  // this one token and version 0.
  g_ptr_array_add(tokens, g_file_get_uri(G_FILE_ICON(icon)->file));
  *out_version = 0;
  return TRUE;
}

// Rebuilds an icon from what to_tokens wrote. Another version or token count is refused with
// G_IO_ERROR_INVALID_ARGUMENT before any token is read.
static GIcon *g_file_icon_from_tokens(gchar **tokens, gint num_tokens, gint version, GError **error) {
  if (version != 0) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Can't handle version %d of GFileIcon encoding"),
                version);
    return nullptr;
  }
  if (num_tokens != 1) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, _("Malformed input data for GFileIcon"));
    return nullptr;
  }
  GFile *file = g_file_new_for_uri(tokens[0]);
  GIcon *icon = g_file_icon_new(file);
  // The icon holds its own reference by now, so the local one is given up.
  g_object_unref(file);
  return icon;
}

static void g_file_icon_icon_iface_init(GIconIface *iface) {
  iface->hash = g_file_icon_hash;
  iface->equal = g_file_icon_equal;
  iface->to_tokens = g_file_icon_to_tokens;
  iface->from_tokens = g_file_icon_from_tokens;
}

// The requested size is ignored, since the file has just one image to offer. A failed open gives
// null, which passes through the cast with error set by the read.
static GInputStream *g_file_icon_load(GLoadableIcon *icon, int, char **, GCancellable *cancellable, GError **error) {
  return G_INPUT_STREAM(g_file_read(G_FILE_ICON(icon)->file, cancellable, error));
}

namespace {
// Holds the caller's callback and data while the file read uses load_async_done, plus a reference
// that keeps the icon alive.
struct LoadData {
  GFileIcon *icon;
  GAsyncReadyCallback callback;
  gpointer user_data;
};
}  // namespace

// Declared ahead because load_async_done uses this function as the result's tag.
static void g_file_icon_load_async(GLoadableIcon *icon, int size, GCancellable *cancellable,
                                   GAsyncReadyCallback callback, gpointer user_data);

static void load_async_done(GObject *source, GAsyncResult *res, gpointer user_data) {
  auto *data = static_cast<LoadData *>(user_data);
  GError *error = nullptr;
  // Here source is the file, not the icon, so this result cannot go to the caller as it is; a new
  // one is built around the icon.
  GFileInputStream *stream = g_file_read_finish(G_FILE(source), res, &error);
  GSimpleAsyncResult *simple;
  if (stream == nullptr) {
    simple = g_simple_async_result_new_from_error(G_OBJECT(data->icon), data->callback, data->user_data, error);
    // The new result holds a copy of the error, so this one is still ours to free.
    g_error_free(error);
  } else {
    simple = g_simple_async_result_new(G_OBJECT(data->icon), data->callback, data->user_data,
                                       STREAMIO_TAG(g_file_icon_load_async));
    // The result now owns the stream and unreferences it when destroyed, so load_finish must take
    // a reference of its own.
    g_simple_async_result_set_op_res_gpointer(simple, stream, g_object_unref);
  }
  // Runs the caller's callback directly. The icon and data are released only afterwards.
  g_simple_async_result_complete(simple);
  g_object_unref(simple);
  g_object_unref(data->icon);
  g_free(data);
}

static void g_file_icon_load_async(GLoadableIcon *icon, int, GCancellable *cancellable, GAsyncReadyCallback callback,
                                   gpointer user_data) {
  auto *data = g_new(LoadData, 1);
  *data = {G_FILE_ICON(g_object_ref(icon)), callback, user_data};
  g_file_read_async(G_FILE_ICON(icon)->file, G_PRIORITY_DEFAULT, cancellable, load_async_done, data);
}

static GInputStream *g_file_icon_load_finish(GLoadableIcon *, GAsyncResult *res, char **type, GError **) {
  GSimpleAsyncResult *simple = G_SIMPLE_ASYNC_RESULT(res);
  g_warn_if_fail(g_simple_async_result_get_source_tag(simple) == STREAMIO_TAG(g_file_icon_load_async));
  // No content type is determined, so a caller who asked for one gets null.
  if (type != nullptr) *type = nullptr;
  return G_INPUT_STREAM(g_object_ref(g_simple_async_result_get_op_res_gpointer(simple)));
}

static void g_file_icon_loadable_icon_iface_init(GLoadableIconIface *iface) {
  iface->load = g_file_icon_load;
  iface->load_async = g_file_icon_load_async;
  iface->load_finish = g_file_icon_load_finish;
}
