// Drives and volumes as a volume monitor's module provides them: the dispatchers hand each call to the
// module's slot; a module that leaves an optional slot empty gets the documented default answer, and an
// asynchronous operation it lacks fails with "not supported" from the main loop, the finish passing that
// error on without calling the module.
#include "support/streamio_test.h"

#include <functional>
#include <map>

using namespace streamio_test;

namespace {

// What the full test drive and volume saw: slot name -> number of calls.
std::map<std::string, int> calls;

// Completes an asynchronous slot successfully from the main loop, remembering which slot ran.
void complete(gpointer object, const char *slot, GAsyncReadyCallback callback, gpointer user_data) {
  // Counted when the slot is entered, not when the callback runs, so the tally shows which slot
  // the dispatcher chose.
  ++calls[slot];
  GSimpleAsyncResult *simple = g_simple_async_result_new(G_OBJECT(object), callback, user_data, nullptr);
  // The stored TRUE is what finish reads back later, which makes a TRUE answer proof that the same
  // result travelled the whole way round.
  g_simple_async_result_set_op_res_gboolean(simple, TRUE);
  g_simple_async_result_complete_in_idle(simple);
  // The pending idle completion holds its own reference, so dropping this one does not destroy the
  // result early.
  g_object_unref(simple);
}

// Counts under its own key, such as "drive eject_finish", so a start and its finish are tallied
// apart.
gboolean finish(const char *slot, GAsyncResult *result) {
  ++calls[slot];
  return g_simple_async_result_get_op_res_gboolean(G_SIMPLE_ASYNC_RESULT(result));
}

char **identifiers() {
  // Two strings and a terminator: g_new0 zeroes all three entries, so kinds[2] is already the null
  // that ends the list.
  char **kinds = g_new0(char *, 3);
  kinds[0] = g_strdup("unix-device");
  kinds[1] = g_strdup("label");
  return kinds;
}

// Takes over the list and frees it together with its strings. A null list gives an empty vector.
std::vector<std::string> strv(char **list) {
  std::vector<std::string> out;
  for (char **p = list; p != nullptr && *p != nullptr; ++p) out.emplace_back(*p);
  g_strfreev(list);
  return out;
}

// ---- A drive with every slot, and one with the required slots alone ----

struct TestDrive {
  // Must stay the first member: GObject treats the start of the instance as its GObject, and the
  // casts in the slots rely on the same address.
  GObject parent_instance;
  // Pair sets it after construction, and until then it is null because GObject zero-fills
  // instances. Drive and volume point at each other, so owning references both ways would keep the
  // two alive for good.
  GVolume *volume;  // not owned
};
struct TestDriveClass {
  GObjectClass parent_class;
};

// Returns a fresh copy because the caller frees the name, and a literal could not be freed.
char *drive_name(GDrive *) { return g_strdup("Test Drive"); }
GIcon *drive_icon(GDrive *) { return g_themed_icon_new("drive-removable-media"); }
// A GDrive pointer is the address of the instance itself, so the cast reaches the fields. The bare
// drive shares this layout, so the slot serves both types.
gboolean drive_has_volumes(GDrive *drive) { return reinterpret_cast<TestDrive *>(drive)->volume != nullptr; }
GList *drive_volumes(GDrive *drive) {
  GVolume *volume = reinterpret_cast<TestDrive *>(drive)->volume;
  // The list holds its own reference to the volume, so the caller releases the elements as well as
  // the list. A drive without a volume gives null, which is GLib's empty list.
  return volume != nullptr ? g_list_append(nullptr, g_object_ref(volume)) : nullptr;
}
gboolean yes(GDrive *) { return TRUE; }
gboolean no(GDrive *) { return FALSE; }
// Knows one kind only. Asking for "uuid" gives null, which lets a test tell an answer from a
// filled slot that has none.
char *drive_identifier(GDrive *, const char *kind) {
  return g_str_equal(kind, "unix-device") ? g_strdup("/dev/sr0") : nullptr;
}
char **drive_identifiers(GDrive *) { return identifiers(); }
GDriveStartStopType drive_start_stop_type(GDrive *) { return G_DRIVE_START_STOP_TYPE_SHUTDOWN; }
// Flags and cancellable are ignored: the slot exists to show that the call arrived and to complete
// with success.
void drive_eject(GDrive *drive, GMountUnmountFlags, GCancellable *, GAsyncReadyCallback callback, gpointer data) {
  complete(drive, "drive eject", callback, data);
}
gboolean drive_eject_finish(GDrive *, GAsyncResult *result, GError **) { return finish("drive eject_finish", result); }
void drive_poll(GDrive *drive, GCancellable *, GAsyncReadyCallback callback, gpointer data) {
  complete(drive, "drive poll_for_media", callback, data);
}
gboolean drive_poll_finish(GDrive *, GAsyncResult *result, GError **) {
  return finish("drive poll_for_media_finish", result);
}
void drive_start(GDrive *drive, GDriveStartFlags, GMountOperation *, GCancellable *, GAsyncReadyCallback callback,
                 gpointer data) {
  complete(drive, "drive start", callback, data);
}
gboolean drive_start_finish(GDrive *, GAsyncResult *result, GError **) { return finish("drive start_finish", result); }
void drive_stop(GDrive *drive, GMountUnmountFlags, GMountOperation *, GCancellable *, GAsyncReadyCallback callback,
                gpointer data) {
  complete(drive, "drive stop", callback, data);
}
gboolean drive_stop_finish(GDrive *, GAsyncResult *result, GError **) { return finish("drive stop_finish", result); }

// The bare drive is set up with this alone, so adding an optional slot here would spoil the tests
// for empty ones.
void required_drive_slots(GDriveIface *iface) {
  iface->get_name = drive_name;
  iface->get_icon = drive_icon;
  iface->has_volumes = drive_has_volumes;
  iface->get_volumes = drive_volumes;
  iface->is_media_removable = yes;
  // Differs from its neighbours, so a dispatcher that called is_media_removable or
  // is_media_check_automatic in its place would give the wrong answer.
  iface->has_media = no;
  iface->is_media_check_automatic = yes;
}

void test_drive_iface_init(GDriveIface *iface) {
  required_drive_slots(iface);
  iface->can_eject = yes;
  iface->can_poll_for_media = yes;
  iface->eject = drive_eject;
  iface->eject_finish = drive_eject_finish;
  iface->poll_for_media = drive_poll;
  iface->poll_for_media_finish = drive_poll_finish;
  iface->get_identifier = drive_identifier;
  iface->enumerate_identifiers = drive_identifiers;
  iface->get_start_stop_type = drive_start_stop_type;
  iface->can_start = yes;
  // The one FALSE among the can_ slots, which tells can_start_degraded from can_start.
  iface->can_start_degraded = no;
  iface->start = drive_start;
  iface->start_finish = drive_start_finish;
  iface->can_stop = yes;
  iface->stop = drive_stop;
  iface->stop_finish = drive_stop_finish;
  // eject_with_operation stays empty: the plain eject stands in for it.
}

// can_poll_for_media answers TRUE, but without poll_for_media the drive cannot poll.
void bare_drive_iface_init(GDriveIface *iface) {
  required_drive_slots(iface);
  iface->can_poll_for_media = yes;
}

// The interface is attached while the type is being registered, and test_drive_iface_init then
// fills this type's own table of slots.
G_DEFINE_TYPE_WITH_CODE(TestDrive, test_drive, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_DRIVE, test_drive_iface_init))
void test_drive_class_init(TestDriveClass *) {}
void test_drive_init(TestDrive *) {}

using BareDrive = TestDrive;
using BareDriveClass = TestDriveClass;
// The macro builds its names and sizes from BareDrive, which is an alias of TestDrive. The result
// is a second GType with the same instance layout but its own interface table, so only the filled
// slots differ.
G_DEFINE_TYPE_WITH_CODE(BareDrive, bare_drive, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_DRIVE, bare_drive_iface_init))
void bare_drive_class_init(BareDriveClass *) {}
void bare_drive_init(BareDrive *) {}

// ---- A volume with every slot, and one with the required slots alone ----

struct TestVolume {
  GObject parent_instance;
  // The back pointer to the drive that holds this volume, null until Pair sets it and borrowed
  // like the drive's own pointer.
  GDrive *drive;  // not owned
};
struct TestVolumeClass {
  GObjectClass parent_class;
};

char *volume_name(GVolume *) { return g_strdup("Test Volume"); }
GIcon *volume_icon(GVolume *) { return g_themed_icon_new("media-optical"); }
char *volume_uuid(GVolume *) { return g_strdup("2026-12-29-00-00-00-00"); }
GDrive *volume_drive(GVolume *volume) {
  GDrive *drive = reinterpret_cast<TestVolume *>(volume)->drive;
  // Adds a reference for the caller to release, and g_object_ref is kept away from a null drive.
  return drive != nullptr ? G_DRIVE(g_object_ref(drive)) : nullptr;
}
// A required slot may still answer null: the slot has to exist, but here there is no mount to
// give.
GMount *volume_mount(GVolume *) { return nullptr; }
gboolean volume_yes(GVolume *) { return TRUE; }
char *volume_identifier(GVolume *, const char *kind) { return g_str_equal(kind, "label") ? g_strdup("DISC") : nullptr; }
char **volume_identifiers(GVolume *) { return identifiers(); }
// Only builds a GFile for the path. No disk access happens, so the directory need not exist.
GFile *volume_activation_root(GVolume *) { return g_file_new_for_path("/media/disc"); }
// The suffix keeps it apart from volume_mount above, which fills the get_mount slot.
void volume_mount_slot(GVolume *volume, GMountMountFlags, GMountOperation *, GCancellable *,
                       GAsyncReadyCallback callback, gpointer data) {
  complete(volume, "volume mount", callback, data);
}
gboolean volume_mount_finish(GVolume *, GAsyncResult *result, GError **) {
  return finish("volume mount_finish", result);
}
void volume_eject(GVolume *volume, GMountUnmountFlags, GCancellable *, GAsyncReadyCallback callback, gpointer data) {
  complete(volume, "volume eject", callback, data);
}
gboolean volume_eject_finish(GVolume *, GAsyncResult *result, GError **) {
  return finish("volume eject_finish", result);
}
// Reports under a name different from the plain eject, so the tally shows whether the dispatcher
// took this slot or fell back.
void volume_eject_with_operation(GVolume *volume, GMountUnmountFlags, GMountOperation *, GCancellable *,
                                 GAsyncReadyCallback callback, gpointer data) {
  complete(volume, "volume eject_with_operation", callback, data);
}
gboolean volume_eject_with_operation_finish(GVolume *, GAsyncResult *result, GError **) {
  return finish("volume eject_with_operation_finish", result);
}

// Doubles as the whole interface set-up of the bare volume, so anything added here stops being an
// empty slot there.
void required_volume_slots(GVolumeIface *iface) {
  iface->get_name = volume_name;
  iface->get_icon = volume_icon;
  iface->get_uuid = volume_uuid;
  iface->get_drive = volume_drive;
  iface->get_mount = volume_mount;
}

void test_volume_iface_init(GVolumeIface *iface) {
  required_volume_slots(iface);
  iface->can_mount = volume_yes;
  iface->can_eject = volume_yes;
  iface->should_automount = volume_yes;
  iface->mount = volume_mount_slot;
  iface->mount_finish = volume_mount_finish;
  iface->eject = volume_eject;
  iface->eject_finish = volume_eject_finish;
  iface->get_identifier = volume_identifier;
  iface->enumerate_identifiers = volume_identifiers;
  iface->get_activation_root = volume_activation_root;
  // Filled for the volume but not for the test drive, so between them the two types cover the
  // direct path and the fall-back to plain eject.
  iface->eject_with_operation = volume_eject_with_operation;
  iface->eject_with_operation_finish = volume_eject_with_operation_finish;
}

G_DEFINE_TYPE_WITH_CODE(TestVolume, test_volume, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_VOLUME, test_volume_iface_init))
void test_volume_class_init(TestVolumeClass *) {}
void test_volume_init(TestVolume *) {}

using BareVolume = TestVolume;
using BareVolumeClass = TestVolumeClass;
// The same alias arrangement as for the bare drive: one instance layout and two types, the bare
// one with just the five required slots filled.
G_DEFINE_TYPE_WITH_CODE(BareVolume, bare_volume, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_VOLUME, required_volume_slots))
void bare_volume_class_init(BareVolumeClass *) {}
void bare_volume_init(BareVolume *) {}

// A drive holding a volume, as a monitor lists them.
struct Pair {
  // These two hold the references that keep the objects alive. The raw pointers taken from a Pair
  // in the tests are good only while it is in scope.
  Ref<GDrive> drive;
  Ref<GVolume> volume;
  // Either type may be the full or the bare one, but both must use the TestDrive and TestVolume
  // layouts, because the body casts to them.
  Pair(GType drive_type, GType volume_type)
      : drive(G_DRIVE(g_object_new(drive_type, nullptr))), volume(G_VOLUME(g_object_new(volume_type, nullptr))) {
    // Linked only now, as each side needs the other to exist. Neither assignment takes a
    // reference.
    reinterpret_cast<TestDrive *>(drive.get())->volume = volume;
    reinterpret_cast<TestVolume *>(volume.get())->drive = drive;
  }
};

// Releases the icon it is given, so the result of a getter can be passed straight in. A themed
// icon with a single plain name serialises to just that name.
std::string icon_text(GIcon *icon) {
  std::string text = take(g_icon_to_string(icon));
  g_object_unref(icon);
  return text;
}

// Runs one asynchronous start to its callback and answers what its finish said.
template <class Start, class Finish> bool run(Start start, Finish finish_call, Error &error) {
  // Its address is the callback's user data, so it has to outlive the operation. Waiting before
  // the function returns ensures that.
  AsyncCapture capture;
  start(&capture);
  capture.wait();
  // More than one call would mean an operation had reported its outcome twice.
  EXPECT_EQ(capture.calls, 1);
  // Called while capture is still in scope, because the result is read from it. A failure would
  // leave its error with the caller.
  return finish_call(capture.result, error.out());
}

// Asks each getter of the fully equipped pair and compares with the fixed answers of the slots
// above, so a call sent to the wrong slot shows up as a wrong value.
TEST(DriveVolume, GettersReachTheModulesSlots) {
  calls.clear();
  Pair pair(test_drive_get_type(), test_volume_get_type());
  GDrive *drive = pair.drive;
  GVolume *volume = pair.volume;
  EXPECT_EQ(take(g_drive_get_name(drive)), "Test Drive");
  EXPECT_EQ(icon_text(g_drive_get_icon(drive)), "drive-removable-media");
  EXPECT_TRUE(g_drive_has_volumes(drive));
  GList *volumes = g_drive_get_volumes(drive);
  // An ASSERT, because the next line reads volumes->data and would follow a null pointer if the
  // list were empty.
  ASSERT_EQ(g_list_length(volumes), 1u);
  // Compares addresses: the drive must list the same object, not an equal one.
  EXPECT_EQ(volumes->data, static_cast<gpointer>(volume));
  // Undoes both halves of drive_volumes: the list cells and the reference it added to the volume.
  g_list_free_full(volumes, g_object_unref);
  EXPECT_TRUE(g_drive_is_media_removable(drive));
  EXPECT_FALSE(g_drive_has_media(drive));
  EXPECT_TRUE(g_drive_is_media_check_automatic(drive));
  EXPECT_TRUE(g_drive_can_eject(drive));
  EXPECT_TRUE(g_drive_can_poll_for_media(drive));
  EXPECT_EQ(take(g_drive_get_identifier(drive, "unix-device")), "/dev/sr0");
  // The slot ran but does not know "uuid", and take shows the null it returned as the text
  // "(null)".
  EXPECT_EQ(take(g_drive_get_identifier(drive, "uuid")), "(null)");
  EXPECT_EQ(strv(g_drive_enumerate_identifiers(drive)), (std::vector<std::string>{"unix-device", "label"}));
  EXPECT_EQ(g_drive_get_start_stop_type(drive), G_DRIVE_START_STOP_TYPE_SHUTDOWN);
  EXPECT_TRUE(g_drive_can_start(drive));
  EXPECT_FALSE(g_drive_can_start_degraded(drive));
  EXPECT_TRUE(g_drive_can_stop(drive));

  EXPECT_EQ(take(g_volume_get_name(volume)), "Test Volume");
  EXPECT_EQ(icon_text(g_volume_get_icon(volume)), "media-optical");
  EXPECT_EQ(take(g_volume_get_uuid(volume)), "2026-12-29-00-00-00-00");
  // Wrapped in a Ref because volume_drive added a reference for its caller.
  Ref<GDrive> owner(g_volume_get_drive(volume));
  EXPECT_EQ(owner.get(), drive);
  // Null comes from the slot itself here, not from a default in the dispatcher.
  EXPECT_EQ(g_volume_get_mount(volume), nullptr);
  EXPECT_TRUE(g_volume_can_mount(volume));
  EXPECT_TRUE(g_volume_can_eject(volume));
  EXPECT_TRUE(g_volume_should_automount(volume));
  EXPECT_EQ(take(g_volume_get_identifier(volume, "label")), "DISC");
  EXPECT_EQ(strv(g_volume_enumerate_identifiers(volume)), (std::vector<std::string>{"unix-device", "label"}));
  Ref<GFile> root(g_volume_get_activation_root(volume));
  EXPECT_EQ(take(g_file_get_path(root)), "/media/disc");
}

// Both types fill only their required slots, so the answers here come from the dispatchers. The
// one optional slot set is the drive's can_poll_for_media.
TEST(DriveVolume, EmptyOptionalSlotsGiveTheDefaults) {
  Pair pair(bare_drive_get_type(), bare_volume_get_type());
  GDrive *drive = pair.drive;
  GVolume *volume = pair.volume;
  EXPECT_FALSE(g_drive_can_eject(drive));
  EXPECT_FALSE(g_drive_can_poll_for_media(drive));  // no poll_for_media, whatever can_poll_for_media says
  // Compared directly rather than through take: the expected answer is null, so there is no string
  // to free.
  EXPECT_EQ(g_drive_get_identifier(drive, "unix-device"), nullptr);
  EXPECT_EQ(g_drive_enumerate_identifiers(drive), nullptr);
  // The default for this getter is an enumerator rather than FALSE or null, and it differs from
  // the SHUTDOWN that the full drive reports.
  EXPECT_EQ(g_drive_get_start_stop_type(drive), G_DRIVE_START_STOP_TYPE_UNKNOWN);
  EXPECT_FALSE(g_drive_can_start(drive));
  EXPECT_FALSE(g_drive_can_start_degraded(drive));
  EXPECT_FALSE(g_drive_can_stop(drive));
  EXPECT_FALSE(g_volume_can_mount(volume));
  EXPECT_FALSE(g_volume_can_eject(volume));
  EXPECT_FALSE(g_volume_should_automount(volume));
  EXPECT_EQ(g_volume_get_activation_root(volume), nullptr);
  EXPECT_EQ(g_volume_get_identifier(volume, "label"), nullptr);
  EXPECT_EQ(g_volume_enumerate_identifiers(volume), nullptr);
  {
    // The null kind is refused with a logged message. On these bare types a null answer would come
    // back either way, so the message is what shows that the argument check ran. The block limits
    // the capture to these calls.
    LogCapture log;
    EXPECT_EQ(g_volume_get_identifier(volume, nullptr), nullptr);
    EXPECT_EQ(g_drive_get_identifier(drive, nullptr), nullptr);
    EXPECT_TRUE(log.contains("kind != NULL"));
  }
}

// Takes each operation through start, main loop and finish on the full pair, then compares the
// tally of slots that ran.
TEST(DriveVolume, OperationsRunTheModulesSlotsAndFinishes) {
  // The tally is global and the whole map is compared at the end, so counts left by an earlier
  // test would break the comparison.
  calls.clear();
  Pair pair(test_drive_get_type(), test_volume_get_type());
  GDrive *drive = pair.drive;
  GVolume *volume = pair.volume;
  Ref<GMountOperation> operation(g_mount_operation_new());
  auto cb = AsyncCapture::callback;
  // Shared by all the runs. A single check after the last one is enough to show that none of them
  // set it.
  Error error;
  EXPECT_TRUE(run([&](AsyncCapture *c) { g_drive_eject(drive, G_MOUNT_UNMOUNT_NONE, nullptr, cb, c); },
                  [&](GAsyncResult *r, GError **e) { return g_drive_eject_finish(drive, r, e); }, error));
  // The drive has no slot for this, so the dispatcher runs drive_eject, and the finish likewise
  // goes to drive_eject_finish.
  EXPECT_TRUE(run(
      [&](AsyncCapture *c) { g_drive_eject_with_operation(drive, G_MOUNT_UNMOUNT_NONE, operation, nullptr, cb, c); },
      [&](GAsyncResult *r, GError **e) { return g_drive_eject_with_operation_finish(drive, r, e); }, error));
  EXPECT_TRUE(run([&](AsyncCapture *c) { g_drive_poll_for_media(drive, nullptr, cb, c); },
                  [&](GAsyncResult *r, GError **e) { return g_drive_poll_for_media_finish(drive, r, e); }, error));
  EXPECT_TRUE(run([&](AsyncCapture *c) { g_drive_start(drive, G_DRIVE_START_NONE, operation, nullptr, cb, c); },
                  [&](GAsyncResult *r, GError **e) { return g_drive_start_finish(drive, r, e); }, error));
  EXPECT_TRUE(run([&](AsyncCapture *c) { g_drive_stop(drive, G_MOUNT_UNMOUNT_NONE, operation, nullptr, cb, c); },
                  [&](GAsyncResult *r, GError **e) { return g_drive_stop_finish(drive, r, e); }, error));
  EXPECT_TRUE(run([&](AsyncCapture *c) { g_volume_mount(volume, G_MOUNT_MOUNT_NONE, operation, nullptr, cb, c); },
                  [&](GAsyncResult *r, GError **e) { return g_volume_mount_finish(volume, r, e); }, error));
  EXPECT_TRUE(run([&](AsyncCapture *c) { g_volume_eject(volume, G_MOUNT_UNMOUNT_NONE, nullptr, cb, c); },
                  [&](GAsyncResult *r, GError **e) { return g_volume_eject_finish(volume, r, e); }, error));
  // Unlike the drive, the volume has its own pair of slots, so the count for its plain eject stays
  // at 1.
  EXPECT_TRUE(run(
      [&](AsyncCapture *c) { g_volume_eject_with_operation(volume, G_MOUNT_UNMOUNT_NONE, operation, nullptr, cb, c); },
      [&](GAsyncResult *r, GError **e) { return g_volume_eject_with_operation_finish(volume, r, e); }, error));
  EXPECT_EQ(error.error, nullptr);
  // The drive has no eject_with_operation slots: its plain eject and finish ran twice.
  const std::map<std::string, int> expected = {
      {"drive eject", 2},
      {"drive eject_finish", 2},
      {"drive poll_for_media", 1},
      {"drive poll_for_media_finish", 1},
      {"drive start", 1},
      {"drive start_finish", 1},
      {"drive stop", 1},
      {"drive stop_finish", 1},
      {"volume mount", 1},
      {"volume mount_finish", 1},
      {"volume eject", 1},
      {"volume eject_finish", 1},
      {"volume eject_with_operation", 1},
      {"volume eject_with_operation_finish", 1},
  };
  // Comparing whole maps also catches a slot that ran without being expected, since an extra key
  // makes them unequal.
  EXPECT_EQ(calls, expected);
}

// Starts operations that the bare pair does not implement and checks for each that the error comes
// later, through the callback, and that the finish returns it.
TEST(DriveVolume, MissingOperationsFailAsNotSupported) {
  Pair pair(bare_drive_get_type(), bare_volume_get_type());
  GDrive *drive = pair.drive;
  GVolume *volume = pair.volume;
  auto cb = AsyncCapture::callback;
  struct Case {
    // Serves both as the expected error text and as the trace label that names the failing case.
    const char *message;
    // std::function gives lambdas of different types one common type, so they can sit in the same
    // vector.
    std::function<void(AsyncCapture *)> start;
    std::function<gboolean(GAsyncResult *, GError **)> finish;
  };
  // The lambdas capture drive, volume and cb by reference, which works because the table is used
  // only inside this test. The two eject variants have different messages, so an error from the
  // wrong dispatcher is noticed.
  const std::vector<Case> cases = {
      {"drive doesn't implement eject",
       [&](AsyncCapture *c) { g_drive_eject(drive, G_MOUNT_UNMOUNT_NONE, nullptr, cb, c); },
       [&](GAsyncResult *r, GError **e) { return g_drive_eject_finish(drive, r, e); }},
      {"drive doesn't implement eject or eject_with_operation",
       [&](AsyncCapture *c) { g_drive_eject_with_operation(drive, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, cb, c); },
       [&](GAsyncResult *r, GError **e) { return g_drive_eject_with_operation_finish(drive, r, e); }},
      {"drive doesn't implement polling for media",
       [&](AsyncCapture *c) { g_drive_poll_for_media(drive, nullptr, cb, c); },
       [&](GAsyncResult *r, GError **e) { return g_drive_poll_for_media_finish(drive, r, e); }},
      {"drive doesn't implement start",
       [&](AsyncCapture *c) { g_drive_start(drive, G_DRIVE_START_NONE, nullptr, nullptr, cb, c); },
       [&](GAsyncResult *r, GError **e) { return g_drive_start_finish(drive, r, e); }},
      {"drive doesn't implement stop",
       [&](AsyncCapture *c) { g_drive_stop(drive, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, cb, c); },
       [&](GAsyncResult *r, GError **e) { return g_drive_stop_finish(drive, r, e); }},
      {"volume doesn't implement mount",
       [&](AsyncCapture *c) { g_volume_mount(volume, G_MOUNT_MOUNT_NONE, nullptr, nullptr, cb, c); },
       [&](GAsyncResult *r, GError **e) { return g_volume_mount_finish(volume, r, e); }},
      {"volume doesn't implement eject",
       [&](AsyncCapture *c) { g_volume_eject(volume, G_MOUNT_UNMOUNT_NONE, nullptr, cb, c); },
       [&](GAsyncResult *r, GError **e) { return g_volume_eject_finish(volume, r, e); }},
      {"volume doesn't implement eject or eject_with_operation",
       [&](AsyncCapture *c) { g_volume_eject_with_operation(volume, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, cb, c); },
       [&](GAsyncResult *r, GError **e) { return g_volume_eject_with_operation_finish(volume, r, e); }},
  };
  for (const Case &c : cases) {
    // The cases share the same checks, so without this label a failure would not say which
    // operation it belongs to.
    SCOPED_TRACE(c.message);
    AsyncCapture capture;
    c.start(&capture);
    // A callback made inside the start would already have raised the count to 1.
    EXPECT_EQ(capture.calls, 0);  // from the main loop, not before the start returns
    capture.wait();
    // New for each case, so an error from one operation cannot pass for that of the next.
    Error error;
    // The module has no finish slot: the error must be handed on without one.
    EXPECT_FALSE(c.finish(capture.result, error.out()));
    // Checks code and text together: the code is the same for every case, and the message ties the
    // error to the operation that was started.
    expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, c.message);
  }
}

}  // namespace
