// The virtual file system base, and the choice of the process's default file system at first use from the
// "streamio-vfs" extension point (STREAMIO_USE_VFS names one to try first).
#include "giomodule_internal.h"

#include <cstdlib>

// Checks the arguments of each public call and forwards it to the function in the instance's
// class, so a concrete file system supplies the behaviour. It also hands out two shared instances,
// one chosen from the extension point and one built directly from the local type. Each is made at
// its first request and kept in a function static; the getters add no reference, so callers must
// not release what they get.
STREAMIO_TYPE_NAMES(Vfs)
G_DEFINE_ABSTRACT_TYPE(StreamioVfs, g_vfs, G_TYPE_OBJECT)

STREAMIO_SLOT(GVfsClass, GObjectClass, is_active, 0);
STREAMIO_SLOT(GVfsClass, GObjectClass, local_file_moved, 9);
STREAMIO_SLOTS(GVfsClass, GObjectClass, 10);

static void g_vfs_class_init(GVfsClass *) {}

static void g_vfs_init(GVfs *) {}

gboolean g_vfs_is_active(GVfs *vfs) {
  g_return_val_if_fail(G_IS_VFS(vfs), FALSE);
  return G_VFS_GET_CLASS(vfs)->is_active(vfs);
}

GFile *g_vfs_get_file_for_path(GVfs *vfs, const char *path) {
  g_return_val_if_fail(G_IS_VFS(vfs), NULL);
  g_return_val_if_fail(path != NULL, NULL);
  return G_VFS_GET_CLASS(vfs)->get_file_for_path(vfs, path);
}

GFile *g_vfs_get_file_for_uri(GVfs *vfs, const char *uri) {
  g_return_val_if_fail(G_IS_VFS(vfs), NULL);
  g_return_val_if_fail(uri != NULL, NULL);
  return G_VFS_GET_CLASS(vfs)->get_file_for_uri(vfs, uri);
}

const gchar *const *g_vfs_get_supported_uri_schemes(GVfs *vfs) {
  g_return_val_if_fail(G_IS_VFS(vfs), NULL);
  return G_VFS_GET_CLASS(vfs)->get_supported_uri_schemes(vfs);
}

GFile *g_vfs_parse_name(GVfs *vfs, const char *parse_name) {
  g_return_val_if_fail(G_IS_VFS(vfs), NULL);
  g_return_val_if_fail(parse_name != NULL, NULL);
  return G_VFS_GET_CLASS(vfs)->parse_name(vfs, parse_name);
}

// An active instance of the extension's type, or null.
static GVfs *try_extension(GIOExtension *extension) {
  // Activity is asked of an instance, so one has to be built first. An active one goes to the
  // caller with its reference; an inactive one is dropped here.
  GObject *object = G_OBJECT(g_object_new(g_io_extension_get_type(extension), nullptr));
  if (g_vfs_is_active(G_VFS(object))) return G_VFS(object);
  g_object_unref(object);
  return nullptr;
}

static GVfs *choose_default(void) {
  const char *wanted = getenv("STREAMIO_USE_VFS");
  // Modules are loaded before the lookup so that the extensions they register are among the
  // candidates.
  _g_io_modules_ensure_loaded();
  GIOExtensionPoint *point = g_io_extension_point_lookup(G_VFS_EXTENSION_POINT_NAME);
  if (wanted != nullptr) {
    GIOExtension *extension = g_io_extension_point_get_extension_by_name(point, wanted);
    if (extension != nullptr) {
      GVfs *vfs = try_extension(extension);
      if (vfs != nullptr) return vfs;
    }
  }
  // Also reached when the wanted name is unknown or its type is inactive, so such a name falls
  // back to the first active extension in list order.
  for (GList *l = g_io_extension_point_get_extensions(point); l != nullptr; l = l->next) {
    GVfs *vfs = try_extension(static_cast<GIOExtension *>(l->data));
    if (vfs != nullptr) return vfs;
  }
  return nullptr;
}

GVfs *g_vfs_get_default(void) {
  static GVfs *default_vfs;
  static gsize once = 0;
  // One thread chooses while others wait. The 1 stored afterwards marks the choice as made, so
  // even a null result is kept and the environment is not read again.
  if (g_once_init_enter(&once)) {
    default_vfs = choose_default();
    g_once_init_leave(&once, 1);
  }
  return default_vfs;
}

GVfs *g_vfs_get_local(void) {
  static GVfs *local_vfs;
  static gsize once = 0;
  if (g_once_init_enter(&once)) {
    local_vfs = G_VFS(g_object_new(_g_local_vfs_get_type(), nullptr));
    g_once_init_leave(&once, 1);
  }
  return local_vfs;
}
