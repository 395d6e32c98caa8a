// Extension points and modules: priorities and names on a point of the test's own, the warnings of wrong
// uses, and a real module loaded from STREAMIO_EXTRA_MODULES that takes over the default file system.
#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// Uses a point of its own name so that the wrong uses below leave the built-in points alone.
TEST(ExtensionPoints, OrderByPriorityAndRefuseWrongTypes) {
  GIOExtensionPoint *point = g_io_extension_point_register("streamio-test-point");
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(g_io_extension_point_get_required_type(point), G_TYPE_INVALID) << "none until set";
  g_io_extension_point_set_required_type(point, G_TYPE_VFS);
  EXPECT_EQ(g_io_extension_point_get_required_type(point), G_TYPE_VFS);
  EXPECT_EQ(g_io_extension_point_lookup("streamio-test-point"), point);
  {
    LogCapture log;
    EXPECT_EQ(g_io_extension_point_register("streamio-test-point"), nullptr);
    EXPECT_TRUE(log.contains("Extension point streamio-test-point registered multiple times"));
    EXPECT_EQ(g_io_extension_point_implement("streamio-no-such-point", G_TYPE_VFS, "x", 0), nullptr);
    EXPECT_TRUE(log.contains("Tried to implement non-registered extension point streamio-no-such-point"));
    // A file monitor type does not derive from the required GVfs. The warning names the type as
    // registered, StreamioVfs, not by its C name.
    EXPECT_EQ(g_io_extension_point_implement("streamio-test-point", G_TYPE_FILE_MONITOR, "monitor", 0), nullptr);
    EXPECT_TRUE(log.contains("Expected type is StreamioVfs"));
  }
  // The local file system's type, taken from the default one the modules leave in place.
  GType local = G_OBJECT_TYPE(g_vfs_get_local());
  GIOExtension *low = g_io_extension_point_implement("streamio-test-point", local, "low", 1);
  ASSERT_NE(low, nullptr);
  // Implementing a point again with the same type returns the existing extension and ignores the
  // new name and priority: the list stays at one entry, still "low" with priority 1 rather than
  // "again" with 9.
  EXPECT_EQ(g_io_extension_point_implement("streamio-test-point", local, "again", 9), low);
  GList *extensions = g_io_extension_point_get_extensions(point);
  ASSERT_EQ(g_list_length(extensions), 1u);
  EXPECT_STREQ(g_io_extension_get_name(low), "low");
  EXPECT_EQ(g_io_extension_get_priority(low), 1);
  EXPECT_EQ(g_io_extension_point_get_extension_by_name(point, "low"), low);
  EXPECT_EQ(g_io_extension_point_get_extension_by_name(point, "nothing"), nullptr);
  // This takes a reference on the class, loading it if needed, so it is paired with the unref
  // below.
  GTypeClass *klass = g_io_extension_ref_class(low);
  EXPECT_EQ(G_TYPE_FROM_CLASS(klass), local);
  g_type_class_unref(klass);
}

TEST(ExtensionPoints, TheBuiltInsAreRegistered) {
  const struct {
    const char *point;
    const char *name;
    int priority;
  } builtins[] = {{"streamio-vfs", "local", 0},
                  {"streamio-local-directory-monitor", "inotify", 20},
                  {"streamio-local-file-monitor", "inotify", 20},
                  {"streamio-native-volume-monitor", "mountinfo", 0}};
  // Called for its effect, with the result dropped: the points and their built-in implementations
  // have to be registered before the lookups below.
  g_vfs_get_default();
  for (const auto &b : builtins) {
    GIOExtensionPoint *point = g_io_extension_point_lookup(b.point);
    ASSERT_NE(point, nullptr) << b.point;
    GIOExtension *extension = g_io_extension_point_get_extension_by_name(point, b.name);
    ASSERT_NE(extension, nullptr) << b.point;
    EXPECT_EQ(g_io_extension_get_priority(extension), b.priority) << b.point;
  }
  // Only the point is checked here, since no built-in implementation of it is listed above.
  EXPECT_NE(g_io_extension_point_lookup("streamio-volume-monitor"), nullptr);
}

TEST(Modules, AModuleOfTheExtraDirectoriesTakesOverTheFileSystem) {
  // A directory that does not exist is passed over silently.
  std::string dirs = std::string("/nonexistent/streamio-modules:") + TEST_MODULE_DIR;
  // Has to be set before the default file system is asked for, because the choice made there
  // depends on the modules found.
  g_setenv("STREAMIO_EXTRA_MODULES", dirs.c_str(), TRUE);
  GVfs *vfs = g_vfs_get_default();
  // The module registers its type with priority 50 against 0 for the built-in "local", and its
  // is_active returns TRUE, so it is chosen.
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(vfs), "TestVfs");
  const gchar *const *schemes = g_vfs_get_supported_uri_schemes(vfs);
  // The list ends in a null, so a file system with "file" alone would have that null at index 1.
  // The module returns "file" and then "test".
  ASSERT_NE(schemes[1], nullptr);
  EXPECT_STREQ(schemes[1], "test");
  GList *extensions = g_io_extension_point_get_extensions(g_io_extension_point_lookup("streamio-vfs"));
  ASSERT_GE(g_list_length(extensions), 2u);
  // Extensions are kept with the highest priority first, so the module's 50 puts it at the head,
  // before "local" with 0.
  EXPECT_STREQ(g_io_extension_get_name(static_cast<GIOExtension *>(extensions->data)), "test-module");
  // Files still work through it.
  Ref<GFile> file(g_file_new_for_path("/etc"));
  // The module passes paths on to g_vfs_get_local, so this goes through both file systems.
  EXPECT_TRUE(g_file_query_exists(file, nullptr));
  // The local file system must stay a separate object: the module delegates to it, and if it were
  // the module's own, each lookup would call itself without end.
  EXPECT_NE(g_vfs_get_local(), vfs);
  g_unsetenv("STREAMIO_EXTRA_MODULES");
}

}  // namespace
