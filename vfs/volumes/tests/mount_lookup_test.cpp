// What a program looks up on the mounts of the table: content-type guessing (which plain mounts do not
// offer), look-ups by UUID (plain mounts have none) and adoption of an orphan mount (no monitor claims one).
#include "support/streamio_test.h"

#include "gmounttable.h"

using namespace streamio_test;

namespace {

// Points the mount table at a fixture file and hands each test a monitor and its list of mounts.
// The override is global state: it has to be set before the monitor is asked for mounts, and
// teardown clears it so that it does not leak into later tests. The tests borrow the mounts from
// the list, which teardown releases.
class MountLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    _g_mount_table_set_file((std::string(TEST_SOURCE_DIR) + "/tests/mounts/mountinfo").c_str());
    monitor.reset(g_volume_monitor_get());
    mounts = g_volume_monitor_get_mounts(monitor);
    // A fatal failure here skips the test body; an empty list would otherwise let the loops pass
    // without checking anything.
    ASSERT_NE(mounts, nullptr);
  }
  void TearDown() override {
    g_list_free_full(mounts, g_object_unref);
    monitor.reset();
    _g_mount_table_set_file(nullptr);
  }
  Ref<GVolumeMonitor> monitor;
  GList *mounts = nullptr;
};

TEST_F(MountLookup, ContentTypeGuessingIsNotSupported) {
  for (GList *l = mounts; l != nullptr; l = l->next) {
    GMount *mount = G_MOUNT(l->data);
    for (gboolean rescan : {0, 1}) {
      AsyncCapture capture;
      g_mount_guess_content_type(mount, rescan, nullptr, AsyncCapture::callback, &capture);
      // Right after the request the callback must not have run yet: the answer arrives through the
      // main context, even for an immediate refusal.
      EXPECT_EQ(capture.calls, 0);
      capture.wait();
      Error error;
      EXPECT_EQ(g_mount_guess_content_type_finish(mount, capture.result, error.out()), nullptr);
      expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "mount doesn't implement content type guessing");
      EXPECT_EQ(g_mount_guess_content_type_sync(mount, rescan, nullptr, error.out()), nullptr);
      expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "mount doesn't implement synchronous content type guessing");
    }
  }
}

TEST_F(MountLookup, NoUuidFindsAnythingAndNoMonitorAdopts) {
  for (const char *uuid : {"", "2026-12-29-00-00-00-00", "0123-4567"}) {
    EXPECT_EQ(g_volume_monitor_get_volume_for_uuid(monitor, uuid), nullptr) << uuid;
    EXPECT_EQ(g_volume_monitor_get_mount_for_uuid(monitor, uuid), nullptr) << uuid;
  }
  for (GList *l = mounts; l != nullptr; l = l->next) {
    // A mount without a UUID gives the look-ups above nothing to match.
    EXPECT_EQ(g_mount_get_uuid(G_MOUNT(l->data)), nullptr);
    EXPECT_EQ(g_volume_monitor_adopt_orphan_mount(G_MOUNT(l->data)), nullptr);
  }
}

}  // namespace
