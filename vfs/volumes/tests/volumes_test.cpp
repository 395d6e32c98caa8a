// Volumes from the mount table: a fixture table read through the test seam gives the mounts a user sees,
// their names and icons; on the real table, the enclosing mount of a file is the one on its device.
#include "support/streamio_test.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>

#include "gmounttable.h"

using namespace streamio_test;

namespace {

// Checks mounts at three levels: the parser and its searches on raw table text, the volume monitor
// reading the fixture file, and GIO calls on files of the running system. Tests that need known
// mounts set the global table override before asking the monitor and clear it at the end, since
// the enclosing-mount tests rely on the real table. The last two tests drive asynchronous requests
// from lists of start and finish pairs and expect a particular error from each.
std::string fixture_table() { return std::string(TEST_SOURCE_DIR) + "/tests/mounts/mountinfo"; }

TEST(MountTable, ParsesFieldsAndSkipsWhatIsMalformed) {
  gchar *text = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents(fixture_table().c_str(), &text, &length, nullptr));
  GPtrArray *table = _g_mount_table_parse(text, length);
  // The text is released before any entry is read, so the entries must hold their own strings and
  // not point into the input.
  g_free(text);
  // Fatal on a mismatch, because the fixed indexes 5 and 9 below are only valid for this count.
  ASSERT_EQ(table->len, 11u);
  auto *disc = static_cast<GMountEntry *>(g_ptr_array_index(table, 5));
  // The mount table writes a space inside a field as an octal escape, so the plain space here
  // shows that the field was decoded after splitting.
  EXPECT_STREQ(disc->mount_point, "/mnt/my disc");
  EXPECT_STREQ(disc->fs_type, "iso9660");
  EXPECT_STREQ(disc->source, "/dev/sr0");
  EXPECT_EQ(disc->device, makedev(0, 40));
  auto *usb = static_cast<GMountEntry *>(g_ptr_array_index(table, 9));
  // A root other than "/" means that the mount shows only a subdirectory of its file system.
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
  // The path lies below "/", yet no entry has device 99:99: a matching prefix alone is not enough.
  EXPECT_EQ(_g_mount_table_find_enclosing(table, makedev(99, 99), "/x"), nullptr);
  g_ptr_array_unref(table);

  // Empty input gives an empty table, not a null one.
  GPtrArray *empty = _g_mount_table_parse("", 0);
  EXPECT_EQ(empty->len, 0u);
  g_ptr_array_unref(empty);
  // The escape ends at the "d", which is not an octal digit, so the source field holds a zero byte
  // followed by "da2".
  const char with_zero[] = "28 1 8:2 / / rw - ext4 /dev/s\0da2 rw\n";
  // The length drops only the literal's terminator. With strlen the parser would see the text just
  // up to "/dev/s"; here it gets the whole line and must reject it.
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
    // A mount taken from the table stands alone, with no volume behind it.
    EXPECT_EQ(g_mount_get_volume(mount), nullptr);
  }
  g_list_free_full(mounts, g_object_unref);
  // Six of the eleven entries are shown to the user, and "/media/usb" appears once although the
  // table mounts it twice. The comparison also fixes the order.
  const std::vector<std::string> expected_paths = {"/",          "/boot/efi",      "/mnt/my disc",
                                                   "/srv/share", "/home/u/remote", "/media/usb"};
  EXPECT_EQ(paths, expected_paths);
  // Fatal, so that the indexed checks below cannot run past the end.
  ASSERT_EQ(icons.size(), expected_paths.size());
  // The serialised icon lists its names by preference: the specific one first, then the general
  // one to fall back on.
  EXPECT_EQ(icons[0], ". GThemedIcon velk-harddisk velk");
  EXPECT_EQ(icons[2], ". GThemedIcon velk-cdrom velk");
  EXPECT_EQ(icons[3], ". GThemedIcon velk-network velk");
  EXPECT_EQ(icons[4], ". GThemedIcon velk-network velk");
  // A null GList is the empty list: the monitor reports mounts only.
  EXPECT_EQ(g_volume_monitor_get_volumes(monitor), nullptr);
  EXPECT_EQ(g_volume_monitor_get_connected_drives(monitor), nullptr);
  g_object_unref(monitor);
  _g_mount_table_set_file(nullptr);
}

TEST(MountTable, NamesComeFromLabelsOrMountPoints) {
  // The entry and its strings live on the stack and outlast the mount, which is released before
  // they go out of scope.
  GMountEntry entry = {};
  char root[] = "/", point[] = "/media/x", options[] = "rw", type[] = "ext4", source[] = "/dev/null";
  entry.root = root;
  entry.mount_point = point;
  entry.options = options;
  entry.fs_type = type;
  entry.source = source;
  // No label can be read from /dev/null, so the name falls back to the mount point, as the full
  // path and not its last component.
  GMount *mount = _g_mountinfo_mount_new(nullptr, "/media/x", &entry);
  EXPECT_EQ(take(g_mount_get_name(mount)), "/media/x");
  g_object_unref(mount);
}

TEST(MountTable, TheEnclosingMountIsOnTheFilesDevice) {
  // The paths are looked up on the running system, whose layout varies, so the test compares
  // devices and does not expect particular mount points. "/proc/self/status" adds a file system
  // that no disk backs.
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

namespace {

// A mount from the table, asked what it cannot do: each asynchronous request ends in "not supported" with
// its own message through the caller's main context, and the getters it has no data for answer none.
TEST(MountTable, WhatAPlainMountCannotDo) {
  _g_mount_table_set_file(fixture_table().c_str());
  GVolumeMonitor *monitor = g_volume_monitor_get();
  GList *mounts = g_volume_monitor_get_mounts(monitor);
  ASSERT_NE(mounts, nullptr);
  // Borrowed from the list and used by the lambdas below, so the list may only be freed after the
  // request loop.
  GMount *mount = G_MOUNT(mounts->data);
  EXPECT_EQ(g_mount_get_uuid(mount), nullptr);
  EXPECT_EQ(g_mount_get_drive(mount), nullptr);
  EXPECT_FALSE(g_mount_can_eject(mount));
  Ref<GFile> root(g_mount_get_root(mount)), location(g_mount_get_default_location(mount));
  EXPECT_TRUE(g_file_equal(location, root)) << "the default location is the root";

  // Traced through the calls, the shadow count goes 0, 2, 1, 0, and the mount counts as shadowed
  // while it is above zero.
  EXPECT_FALSE(g_mount_is_shadowed(mount));
  g_mount_shadow(mount);
  g_mount_shadow(mount);
  EXPECT_TRUE(g_mount_is_shadowed(mount));
  g_mount_unshadow(mount);
  EXPECT_TRUE(g_mount_is_shadowed(mount)) << "counted: one shadow left";
  g_mount_unshadow(mount);
  EXPECT_FALSE(g_mount_is_shadowed(mount));

  Ref<GMountOperation> op(g_mount_operation_new());
  // Each row pairs a request with its own finish function, since a result may only be finished by
  // the counterpart of the call that started it. The lambdas capture by reference, so mount and op
  // must outlive the array.
  struct Request {
    const char *message;
    std::function<void(GAsyncReadyCallback, gpointer)> start;
    std::function<bool(GAsyncResult *, GError **)> finish;
  } requests[] = {
      {"mount doesn't implement \"unmount\"",
       [&](GAsyncReadyCallback cb, gpointer d) { g_mount_unmount(mount, G_MOUNT_UNMOUNT_NONE, nullptr, cb, d); },
       [&](GAsyncResult *r, GError **e) { return g_mount_unmount_finish(mount, r, e) != 0; }},
      {"mount doesn't implement \"eject\"",
       [&](GAsyncReadyCallback cb, gpointer d) { g_mount_eject(mount, G_MOUNT_UNMOUNT_NONE, nullptr, cb, d); },
       [&](GAsyncResult *r, GError **e) { return g_mount_eject_finish(mount, r, e) != 0; }},
      {"mount doesn't implement \"remount\"",
       [&](GAsyncReadyCallback cb, gpointer d) { g_mount_remount(mount, G_MOUNT_MOUNT_NONE, op, nullptr, cb, d); },
       [&](GAsyncResult *r, GError **e) { return g_mount_remount_finish(mount, r, e) != 0; }},
      {"mount doesn't implement \"unmount\" or \"unmount_with_operation\"",
       [&](GAsyncReadyCallback cb, gpointer d) {
         // The variants with an operation are refused with a message naming both methods, which
         // tells them apart from the plain requests above.
         g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, op, nullptr, cb, d);
       },
       [&](GAsyncResult *r, GError **e) { return g_mount_unmount_with_operation_finish(mount, r, e) != 0; }},
      {"mount doesn't implement \"eject\" or \"eject_with_operation\"",
       [&](GAsyncReadyCallback cb, gpointer d) {
         g_mount_eject_with_operation(mount, G_MOUNT_UNMOUNT_NONE, op, nullptr, cb, d);
       },
       [&](GAsyncResult *r, GError **e) { return g_mount_eject_with_operation_finish(mount, r, e) != 0; }},
  };
  for (const Request &request : requests) {
    // A fresh capture for each request keeps an earlier result from being taken for this one.
    AsyncCapture capture;
    request.start(AsyncCapture::callback, &capture);
    // The result exists only once the callback has run, so the wait must come before the finish
    // call.
    capture.wait();
    Error error;
    EXPECT_FALSE(request.finish(capture.result, error.out()));
    expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, request.message);
  }
  g_list_free_full(mounts, g_object_unref);
  g_object_unref(monitor);
  _g_mount_table_set_file(nullptr);
}

// The mountable operations of a local file: none has an implementation, each says so.
TEST(MountTable, ALocalFileIsNotMountable) {
  Ref<GFile> f(g_file_new_for_path("/tmp"));
  Ref<GMountOperation> op(g_mount_operation_new());
  // The same start and finish pairing as for the mount, with f and op captured by reference. The
  // last row has a message of its own because it concerns the enclosing volume and not the file as
  // a mountable.
  struct Request {
    std::function<void(GAsyncReadyCallback, gpointer)> start;
    std::function<bool(GAsyncResult *, GError **)> finish;
    const char *message;
  } requests[] = {
      {[&](GAsyncReadyCallback cb, gpointer d) { g_file_unmount_mountable(f, G_MOUNT_UNMOUNT_NONE, nullptr, cb, d); },
       [&](GAsyncResult *r, GError **e) { return g_file_unmount_mountable_finish(f, r, e) != 0; },
       "Operation not supported"},
      {[&](GAsyncReadyCallback cb, gpointer d) {
         g_file_unmount_mountable_with_operation(f, G_MOUNT_UNMOUNT_NONE, op, nullptr, cb, d);
       },
       [&](GAsyncResult *r, GError **e) { return g_file_unmount_mountable_with_operation_finish(f, r, e) != 0; },
       "Operation not supported"},
      {[&](GAsyncReadyCallback cb, gpointer d) { g_file_eject_mountable(f, G_MOUNT_UNMOUNT_NONE, nullptr, cb, d); },
       [&](GAsyncResult *r, GError **e) { return g_file_eject_mountable_finish(f, r, e) != 0; },
       "Operation not supported"},
      {[&](GAsyncReadyCallback cb, gpointer d) {
         g_file_eject_mountable_with_operation(f, G_MOUNT_UNMOUNT_NONE, op, nullptr, cb, d);
       },
       [&](GAsyncResult *r, GError **e) { return g_file_eject_mountable_with_operation_finish(f, r, e) != 0; },
       "Operation not supported"},
      {[&](GAsyncReadyCallback cb, gpointer d) { g_file_start_mountable(f, G_DRIVE_START_NONE, op, nullptr, cb, d); },
       [&](GAsyncResult *r, GError **e) { return g_file_start_mountable_finish(f, r, e) != 0; },
       "Operation not supported"},
      {[&](GAsyncReadyCallback cb, gpointer d) { g_file_stop_mountable(f, G_MOUNT_UNMOUNT_NONE, op, nullptr, cb, d); },
       [&](GAsyncResult *r, GError **e) { return g_file_stop_mountable_finish(f, r, e) != 0; },
       "Operation not supported"},
      {[&](GAsyncReadyCallback cb, gpointer d) { g_file_poll_mountable(f, nullptr, cb, d); },
       [&](GAsyncResult *r, GError **e) { return g_file_poll_mountable_finish(f, r, e) != 0; },
       "Operation not supported"},
      {[&](GAsyncReadyCallback cb, gpointer d) {
         g_file_mount_enclosing_volume(f, G_MOUNT_MOUNT_NONE, op, nullptr, cb, d);
       },
       [&](GAsyncResult *r, GError **e) { return g_file_mount_enclosing_volume_finish(f, r, e) != 0; },
       "volume doesn't implement mount"},
  };
  for (const Request &request : requests) {
    AsyncCapture capture;
    request.start(AsyncCapture::callback, &capture);
    capture.wait();
    Error error;
    EXPECT_FALSE(request.finish(capture.result, error.out()));
    expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, request.message);
  }
  // Its enclosing mount, asked asynchronously: the same as the synchronous answer.
  AsyncCapture capture;
  // The 0 is the default I/O priority.
  g_file_find_enclosing_mount_async(f, 0, nullptr, AsyncCapture::callback, &capture);
  capture.wait();
  Error error;
  Ref<GMount> mount(g_file_find_enclosing_mount_finish(f, capture.result, error.out()));
  // The error is not collected here; the null check below catches a failure.
  Ref<GMount> direct(g_file_find_enclosing_mount(f, nullptr, nullptr));
  ASSERT_NE(mount.get(), nullptr) << error.message();
  ASSERT_NE(direct.get(), nullptr);
  Ref<GFile> a(g_mount_get_root(mount)), b(g_mount_get_root(direct));
  // Compares the roots and not the mount pointers, as two look-ups may return separate objects for
  // one mount.
  EXPECT_TRUE(g_file_equal(a, b));
}

}  // namespace
