// Volumes from the mount table: a fixture table read through the test seam gives the mounts a user sees,
// their names and icons; on the real table, the enclosing mount of a file is the one on its device.
#include "support/streamio_test.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "gmounttable.h"

using namespace streamio_test;

namespace {

std::string fixture_table() { return std::string(TEST_SOURCE_DIR) + "/tests/mounts/mountinfo"; }

TEST(MountTable, ParsesFieldsAndSkipsWhatIsMalformed) {
  gchar *text = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents(fixture_table().c_str(), &text, &length, nullptr));
  GPtrArray *table = _g_mount_table_parse(text, length);
  g_free(text);
  ASSERT_EQ(table->len, 11u);
  auto *disc = static_cast<GMountEntry *>(g_ptr_array_index(table, 5));
  EXPECT_STREQ(disc->mount_point, "/mnt/my disc");
  EXPECT_STREQ(disc->fs_type, "iso9660");
  EXPECT_STREQ(disc->source, "/dev/sr0");
  EXPECT_EQ(disc->device, makedev(0, 40));
  auto *usb = static_cast<GMountEntry *>(g_ptr_array_index(table, 9));
  EXPECT_STREQ(usb->root, "/sub");
  // The later of two mounts on one point is the visible one.
  GMountEntry *visible = _g_mount_table_find_mount_point(table, "/media/usb");
  ASSERT_NE(visible, nullptr);
  EXPECT_STREQ(visible->source, "/dev/sdc1");
  // The longest mount point on the device that holds the path.
  GMountEntry *root = _g_mount_table_find_enclosing(table, makedev(8, 2), "/home/u/file");
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->mount_point, "/");
  GMountEntry *efi = _g_mount_table_find_enclosing(table, makedev(8, 1), "/boot/efi/EFI/x");
  ASSERT_NE(efi, nullptr);
  EXPECT_STREQ(efi->mount_point, "/boot/efi");
  EXPECT_EQ(_g_mount_table_find_enclosing(table, makedev(99, 99), "/x"), nullptr);
  g_ptr_array_unref(table);

  GPtrArray *empty = _g_mount_table_parse("", 0);
  EXPECT_EQ(empty->len, 0u);
  g_ptr_array_unref(empty);
  const char with_zero[] = "28 1 8:2 / / rw - ext4 /dev/s\0da2 rw\n";
  GPtrArray *zero = _g_mount_table_parse(with_zero, sizeof with_zero - 1);
  EXPECT_EQ(zero->len, 0u);
  g_ptr_array_unref(zero);
}

TEST(MountTable, TheVolumeMonitorListsWhatAUserSees) {
  _g_mount_table_set_file(fixture_table().c_str());
  GVolumeMonitor *monitor = g_volume_monitor_get();
  GList *mounts = g_volume_monitor_get_mounts(monitor);
  std::vector<std::string> paths, icons;
  for (GList *l = mounts; l != nullptr; l = l->next) {
    GMount *mount = G_MOUNT(l->data);
    GFile *root = g_mount_get_root(mount);
    paths.push_back(take(g_file_get_path(root)));
    g_object_unref(root);
    GIcon *icon = g_mount_get_icon(mount);
    icons.push_back(take(g_icon_to_string(icon)));
    g_object_unref(icon);
    EXPECT_FALSE(g_mount_can_unmount(mount));
    EXPECT_EQ(g_mount_get_volume(mount), nullptr);
  }
  g_list_free_full(mounts, g_object_unref);
  const std::vector<std::string> expected_paths = {"/",          "/boot/efi",      "/mnt/my disc",
                                                   "/srv/share", "/home/u/remote", "/media/usb"};
  EXPECT_EQ(paths, expected_paths);
  ASSERT_EQ(icons.size(), expected_paths.size());
  EXPECT_EQ(icons[0], ". GThemedIcon velk-harddisk velk");
  EXPECT_EQ(icons[2], ". GThemedIcon velk-cdrom velk");
  EXPECT_EQ(icons[3], ". GThemedIcon velk-network velk");
  EXPECT_EQ(icons[4], ". GThemedIcon velk-network velk");
  EXPECT_EQ(g_volume_monitor_get_volumes(monitor), nullptr);
  EXPECT_EQ(g_volume_monitor_get_connected_drives(monitor), nullptr);
  g_object_unref(monitor);
  _g_mount_table_set_file(nullptr);
}

TEST(MountTable, NamesComeFromLabelsOrMountPoints) {
  GMountEntry entry = {};
  char root[] = "/", point[] = "/media/x", options[] = "rw", type[] = "ext4", source[] = "/dev/null";
  entry.root = root;
  entry.mount_point = point;
  entry.options = options;
  entry.fs_type = type;
  entry.source = source;
  GMount *mount = _g_mountinfo_mount_new(nullptr, "/media/x", &entry);
  EXPECT_EQ(take(g_mount_get_name(mount)), "/media/x");
  g_object_unref(mount);
}

TEST(MountTable, TheEnclosingMountIsOnTheFilesDevice) {
  for (const char *path : {"/", "/proc/self/status", "/tmp", "/usr/share"}) {
    GFile *file = g_file_new_for_path(path);
    GError *error = nullptr;
    GMount *mount = g_file_find_enclosing_mount(file, nullptr, &error);
    ASSERT_NE(mount, nullptr) << path << ": " << (error != nullptr ? error->message : "");
    GFile *root = g_mount_get_root(mount);
    std::string root_path = take(g_file_get_path(root));
    struct stat a, b;
    ASSERT_EQ(stat(path, &a), 0);
    ASSERT_EQ(stat(root_path.c_str(), &b), 0);
    EXPECT_EQ(a.st_dev, b.st_dev) << path << " in " << root_path;
    g_object_unref(root);
    g_object_unref(mount);
    g_object_unref(file);
  }
}

}  // namespace
