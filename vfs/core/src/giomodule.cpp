// Extension points and modules: the process-wide registry of named implementation lists, the module type
// that loads a shared library and calls its entry points, and the one-time loading of the module directories
// and the built-in implementations that every consumer of a point runs first.
#include "giomodule_internal.h"

#include <dlfcn.h>
#include <cstdlib>
#include <cstring>

struct _GIOExtensionPoint {
  GType required_type;  // 0: any type
  char *name;
  GList *extensions;  // of GIOExtension, highest priority first
};

struct _GIOExtension {
  char *name;
  GType type;
  gint priority;
};

struct _GIOModule {
  GTypeModule parent_instance;
  gchar *filename;
  GModule *library;
  void (*load)(GIOModule *module);
  void (*unload)(GIOModule *module);
};

struct _GIOModuleClass {
  GTypeModuleClass parent_class;
};

static GHashTable *extension_points;  // name -> GIOExtensionPoint, keyed by the point's own name
G_LOCK_DEFINE_STATIC(extension_points);
G_LOCK_DEFINE_STATIC(registered_extensions);
G_LOCK_DEFINE_STATIC(loaded_dirs);

// ---- The registry ----

GIOExtensionPoint *g_io_extension_point_register(const char *name) {
  g_return_val_if_fail(name != NULL, NULL);
  STREAMIO_LOCK(extension_points);
  if (extension_points == nullptr) extension_points = g_hash_table_new(g_str_hash, g_str_equal);
  GIOExtensionPoint *point = nullptr;
  if (g_hash_table_lookup(extension_points, name) != nullptr) {
    g_warning("Extension point %s registered multiple times", name);
  } else {
    point = g_new0(GIOExtensionPoint, 1);
    point->name = g_strdup(name);
    g_hash_table_insert(extension_points, point->name, point);
  }
  STREAMIO_UNLOCK(extension_points);
  return point;
}

GIOExtensionPoint *g_io_extension_point_lookup(const char *name) {
  g_return_val_if_fail(name != NULL, NULL);
  STREAMIO_LOCK(extension_points);
  GIOExtensionPoint *point = nullptr;
  if (extension_points != nullptr)
    point = static_cast<GIOExtensionPoint *>(g_hash_table_lookup(extension_points, name));
  STREAMIO_UNLOCK(extension_points);
  return point;
}

void g_io_extension_point_set_required_type(GIOExtensionPoint *extension_point, GType type) {
  g_return_if_fail(extension_point != NULL);
  extension_point->required_type = type;
}

GType g_io_extension_point_get_required_type(GIOExtensionPoint *extension_point) {
  g_return_val_if_fail(extension_point != NULL, G_TYPE_INVALID);
  return extension_point->required_type;
}

GList *g_io_extension_point_get_extensions(GIOExtensionPoint *extension_point) {
  g_return_val_if_fail(extension_point != NULL, NULL);
  return extension_point->extensions;
}

GIOExtension *g_io_extension_point_get_extension_by_name(GIOExtensionPoint *extension_point, const char *name) {
  g_return_val_if_fail(extension_point != NULL, NULL);
  g_return_val_if_fail(name != NULL, NULL);
  for (GList *l = extension_point->extensions; l != nullptr; l = l->next) {
    auto *extension = static_cast<GIOExtension *>(l->data);
    if (strcmp(extension->name, name) == 0) return extension;
  }
  return NULL;
}

GIOExtension *g_io_extension_point_implement(const char *extension_point_name, GType type, const char *extension_name,
                                             gint priority) {
  g_return_val_if_fail(extension_point_name != NULL, NULL);
  GIOExtensionPoint *point = g_io_extension_point_lookup(extension_point_name);
  if (point == nullptr) {
    g_warning("Tried to implement non-registered extension point %s", extension_point_name);
    return NULL;
  }
  if (point->required_type != 0 && !g_type_is_a(type, point->required_type)) {
    g_warning(
        "Tried to register an extension of the type %s to extension point %s. "
        "Expected type is %s.",
        g_type_name(type), extension_point_name, g_type_name(point->required_type));
    return NULL;
  }
  for (GList *l = point->extensions; l != nullptr; l = l->next) {
    auto *existing = static_cast<GIOExtension *>(l->data);
    if (existing->type == type) return existing;
  }
  auto *extension = g_new0(GIOExtension, 1);
  extension->type = type;
  extension->name = g_strdup(extension_name);
  extension->priority = priority;
  // Inserted before the first of equal or lower priority: among equals the newest comes first.
  GList *l = point->extensions;
  while (l != nullptr && static_cast<GIOExtension *>(l->data)->priority > priority) l = l->next;
  point->extensions = g_list_insert_before(point->extensions, l, extension);
  return extension;
}

GType g_io_extension_get_type(GIOExtension *extension) {
  g_return_val_if_fail(extension != NULL, G_TYPE_INVALID);
  return extension->type;
}

const char *g_io_extension_get_name(GIOExtension *extension) {
  g_return_val_if_fail(extension != NULL, NULL);
  return extension->name;
}

gint g_io_extension_get_priority(GIOExtension *extension) {
  g_return_val_if_fail(extension != NULL, 0);
  return extension->priority;
}

GTypeClass *g_io_extension_ref_class(GIOExtension *extension) {
  g_return_val_if_fail(extension != NULL, NULL);
  return static_cast<GTypeClass *>(g_type_class_ref(extension->type));
}

// ---- Modules ----

STREAMIO_TYPE_NAMES(IOModule)
G_DEFINE_TYPE(StreamioIOModule, g_io_module, G_TYPE_TYPE_MODULE)

static void g_io_module_finalize(GObject *object) {
  g_free(G_IO_MODULE(object)->filename);
  G_OBJECT_CLASS(g_io_module_parent_class)->finalize(object);
}

static gboolean g_io_module_load_module(GTypeModule *gmodule) {
  GIOModule *module = G_IO_MODULE(gmodule);
  if (module->filename == nullptr) {
    g_warning("GIOModule path not set");
    return FALSE;
  }
  module->library = g_module_open(module->filename,
                                  static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  gpointer load = nullptr;
  gpointer unload = nullptr;
  if (module->library == nullptr || !g_module_symbol(module->library, "g_io_module_load", &load) ||
      !g_module_symbol(module->library, "g_io_module_unload", &unload) || load == nullptr || unload == nullptr) {
    g_printerr("%s\n", g_module_error());
    if (module->library != nullptr) g_module_close(module->library);
    module->library = nullptr;
    return FALSE;
  }
  module->load = reinterpret_cast<void (*)(GIOModule *)>(load);
  module->unload = reinterpret_cast<void (*)(GIOModule *)>(unload);
  module->load(module);
  return TRUE;
}

static void g_io_module_unload_module(GTypeModule *gmodule) {
  GIOModule *module = G_IO_MODULE(gmodule);
  module->unload(module);
  g_module_close(module->library);
  module->library = nullptr;
  module->load = nullptr;
  module->unload = nullptr;
}

static void g_io_module_class_init(GIOModuleClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = g_io_module_finalize;
  GTypeModuleClass *type_module_class = G_TYPE_MODULE_CLASS(klass);
  type_module_class->load = g_io_module_load_module;
  type_module_class->unload = g_io_module_unload_module;
}

static void g_io_module_init(GIOModule *) {}

GIOModule *g_io_module_new(const gchar *filename) {
  g_return_val_if_fail(filename != NULL, NULL);
  GIOModule *module = G_IO_MODULE(g_object_new(G_TYPE_IO_MODULE, nullptr));
  module->filename = g_strdup(filename);
  return module;
}

GList *g_io_modules_load_all_in_directory(const gchar *dirname) {
  g_return_val_if_fail(dirname != NULL, NULL);
  if (!g_module_supported()) return NULL;
  GDir *dir = g_dir_open(dirname, 0, nullptr);
  if (dir == nullptr) return NULL;
  GList *modules = nullptr;
  const gchar *name;
  while ((name = g_dir_read_name(dir)) != nullptr) {
    if (!g_str_has_suffix(name, "." G_MODULE_SUFFIX)) continue;
    char *path = g_build_filename(dirname, name, nullptr);
    GIOModule *module = g_io_module_new(path);
    if (g_type_module_use(G_TYPE_MODULE(module))) {
      modules = g_list_prepend(modules, module);
    } else {
      g_printerr("Failed to load module: %s\n", path);
      g_object_unref(module);
    }
    g_free(path);
  }
  g_dir_close(dir);
  return modules;
}

// ---- Start-up ----

void _g_io_modules_ensure_extension_points_registered(void) {
  static gboolean registered = FALSE;
  STREAMIO_LOCK(registered_extensions);
  if (!registered) {
    registered = TRUE;
    struct PointDefinition {
      const char *name;
      GType (*required_type)(void);
    };
    const PointDefinition points[] = {
        {G_LOCAL_DIRECTORY_MONITOR_EXTENSION_POINT_NAME, _g_local_directory_monitor_get_type},
        {G_LOCAL_FILE_MONITOR_EXTENSION_POINT_NAME, _g_local_file_monitor_get_type},
        {G_VOLUME_MONITOR_EXTENSION_POINT_NAME, g_volume_monitor_get_type},
        {G_NATIVE_VOLUME_MONITOR_EXTENSION_POINT_NAME, g_native_volume_monitor_get_type},
        {G_VFS_EXTENSION_POINT_NAME, g_vfs_get_type},
        {"gsettings-backend", nullptr},
    };
    for (const PointDefinition &definition : points) {
      GIOExtensionPoint *point = g_io_extension_point_register(definition.name);
      g_io_extension_point_set_required_type(
          point, definition.required_type != nullptr ? definition.required_type() : G_TYPE_OBJECT);
    }
  }
  STREAMIO_UNLOCK(registered_extensions);
}

// The directory of the library that holds this code: where streamio is installed.
static char *library_directory(void) {
  Dl_info info;
  if (dladdr(reinterpret_cast<void *>(&library_directory), &info) == 0 || info.dli_fname == nullptr) return nullptr;
  char *absolute = g_canonicalize_filename(info.dli_fname, nullptr);
  char *dir = g_path_get_dirname(absolute);
  g_free(absolute);
  return dir;
}

char *_g_io_modules_install_path(const char *relative_to_libdir) {
  char *libdir = library_directory();
  if (libdir == nullptr) return nullptr;
  char *path = g_build_filename(libdir, relative_to_libdir, nullptr);
  g_free(libdir);
  return path;
}

GType _g_inotify_directory_monitor_get_type(void);
GType _g_inotify_file_monitor_get_type(void);

// Each type adds itself to its point when it is first registered.
void _g_io_modules_register_builtins(void) {
  g_type_ensure(_g_local_vfs_get_type());
  g_type_ensure(_g_winhttp_vfs_get_type());
  g_type_ensure(_g_inotify_directory_monitor_get_type());
  g_type_ensure(_g_inotify_file_monitor_get_type());
  g_type_ensure(_g_mountinfo_volume_monitor_get_type());
}

void _g_io_modules_ensure_loaded(void) {
  static gboolean loaded = FALSE;
  _g_io_modules_ensure_extension_points_registered();
  STREAMIO_LOCK(loaded_dirs);
  if (!loaded) {
    loaded = TRUE;
    GList *modules = nullptr;
    char *module_dir = _g_io_modules_install_path("streamio/modules");
    if (module_dir != nullptr) modules = g_io_modules_load_all_in_directory(module_dir);
    g_free(module_dir);

    // Read safely: a set-user-id program must not load modules its caller names.
    const char *extra = secure_getenv("STREAMIO_EXTRA_MODULES");
    if (extra != nullptr) {
      char **dirs = g_strsplit(extra, ":", 0);
      for (char **dir = dirs; *dir != nullptr; dir++) {
        if (**dir != '\0') modules = g_list_concat(modules, g_io_modules_load_all_in_directory(*dir));
      }
      g_strfreev(dirs);
    }

    // After the modules, so a built-in goes before a module's implementation of equal priority.
    _g_io_modules_register_builtins();

    for (GList *l = modules; l != nullptr; l = l->next) g_type_module_unuse(G_TYPE_MODULE(l->data));
    g_list_free(modules);
  }
  STREAMIO_UNLOCK(loaded_dirs);
}
