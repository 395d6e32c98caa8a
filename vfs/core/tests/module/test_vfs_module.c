/* An extension module as a third party writes one: a file system for "test:" URIs, on the point
 * "streamio-vfs" above the local one. It uses the streamio of the process that loads it. */
#include <streamio.h>

typedef struct {
  GVfs parent_instance;
} TestVfs;

typedef struct {
  GVfsClass parent_class;
} TestVfsClass;

G_DEFINE_DYNAMIC_TYPE(TestVfs, test_vfs, G_TYPE_VFS)

static gboolean test_vfs_is_active(GVfs *vfs) {
  (void)vfs;
  return TRUE;
}

static GFile *test_vfs_get_file_for_path(GVfs *vfs, const char *path) {
  (void)vfs;
  return g_vfs_get_file_for_path(g_vfs_get_local(), path);
}

static GFile *test_vfs_get_file_for_uri(GVfs *vfs, const char *uri) {
  (void)vfs;
  return g_vfs_get_file_for_uri(g_vfs_get_local(), uri);
}

static const gchar *const *test_vfs_get_supported_uri_schemes(GVfs *vfs) {
  static const gchar *const schemes[] = {"file", "test", NULL};
  (void)vfs;
  return schemes;
}

static GFile *test_vfs_parse_name(GVfs *vfs, const char *parse_name) {
  (void)vfs;
  return g_vfs_parse_name(g_vfs_get_local(), parse_name);
}

static void test_vfs_class_init(TestVfsClass *klass) {
  GVfsClass *vfs_class = G_VFS_CLASS(klass);
  vfs_class->is_active = test_vfs_is_active;
  vfs_class->get_file_for_path = test_vfs_get_file_for_path;
  vfs_class->get_file_for_uri = test_vfs_get_file_for_uri;
  vfs_class->get_supported_uri_schemes = test_vfs_get_supported_uri_schemes;
  vfs_class->parse_name = test_vfs_parse_name;
}

static void test_vfs_class_finalize(TestVfsClass *klass) { (void)klass; }

static void test_vfs_init(TestVfs *vfs) { (void)vfs; }

G_MODULE_EXPORT void g_io_module_load(GIOModule *module) {
  test_vfs_register_type(G_TYPE_MODULE(module));
  g_io_extension_point_implement(G_VFS_EXTENSION_POINT_NAME, test_vfs_get_type(), "test-module", 50);
}

G_MODULE_EXPORT void g_io_module_unload(GIOModule *module) { (void)module; }
