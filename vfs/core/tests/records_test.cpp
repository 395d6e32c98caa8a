// The class and instance records as a caller lays them out to derive from streamio's types: a class record is
// its parent's and then the class's slots (pointers) in order, an instance record the parent instance, its
// public fields and the private pointer. Every class derives at exactly its documented size.
#include "support/streamio_test.h"

#include <cstddef>
#include <string>

using namespace streamio_test;

namespace {

// Slots are function pointers, so one size serves for all of them. The fixed sizes below fit
// 8-byte pointers: 136 is 17 slots and 24 is 3.
constexpr size_t kSlot = sizeof(void *);
// The object class and instance of the type system, which every record here starts from.
constexpr size_t kObjectClass = 136, kObject = 24;

// With 8-byte slots the input stream class is 136 + 72 = 208 bytes and the output stream class 136
// + 96 = 232.
constexpr size_t kInputStreamClass = kObjectClass + 9 * kSlot, kOutputStreamClass = kObjectClass + 12 * kSlot;
// These come to 136 + 40 = 176 and 136 + 24 = 160 bytes.
constexpr size_t kIOStreamClass = kObjectClass + 5 * kSlot, kSocketAddressClass = kObjectClass + 3 * kSlot;
constexpr size_t kSocketListenerClass = kObjectClass + (1 + 6) * kSlot;
// Built on the listener's size because the service derives from it: 136 + 56 = 192 for the
// listener, then 192 + 56 = 248 for the service.
constexpr size_t kSocketServiceClass = kSocketListenerClass + (1 + 6) * kSlot;
// Shared by the file output stream and the file I/O stream, which add the same number of slots to
// different parents: 232 + 72 = 304 and 176 + 72 = 248.
constexpr size_t kFileOutputSlots = 9 * kSlot;

// Pairs the size the compiler gives a record with the size worked out by hand from the constants
// above. The type function is stored rather than called, so building the table registers no type.
struct ClassRecord {
  const char *name;
  GType (*get_type)(void);
  size_t size, expected;
};

// Takes the record's C name once and uses it both as text for failure messages and in sizeof, so
// the two cannot drift apart.
#define RECORD(Type, get_type, expected) \
  { #Type, get_type, sizeof(Type), expected }
// A class that adds no slots repeats its parent's size, as the filter streams do. The data input
// stream derives from the buffered one, so it carries that class's 3 slots: 208 + 24 = 232.
const ClassRecord kClassRecords[] = {
    RECORD(GCancellableClass, g_cancellable_get_type, kObjectClass + kSlot),
    RECORD(GInputStreamClass, g_input_stream_get_type, kInputStreamClass),
    RECORD(GOutputStreamClass, g_output_stream_get_type, kOutputStreamClass),
    RECORD(GIOStreamClass, g_io_stream_get_type, kIOStreamClass),
    RECORD(GFilterInputStreamClass, g_filter_input_stream_get_type, kInputStreamClass),
    RECORD(GFilterOutputStreamClass, g_filter_output_stream_get_type, kOutputStreamClass),
    RECORD(GBufferedInputStreamClass, g_buffered_input_stream_get_type, kInputStreamClass + 3 * kSlot),
    RECORD(GBufferedOutputStreamClass, g_buffered_output_stream_get_type, kOutputStreamClass),
    RECORD(GDataInputStreamClass, g_data_input_stream_get_type, kInputStreamClass + 3 * kSlot),
    RECORD(GDataOutputStreamClass, g_data_output_stream_get_type, kOutputStreamClass),
    RECORD(GMemoryInputStreamClass, g_memory_input_stream_get_type, kInputStreamClass),
    RECORD(GMemoryOutputStreamClass, g_memory_output_stream_get_type, kOutputStreamClass),
    RECORD(GConverterInputStreamClass, g_converter_input_stream_get_type, kInputStreamClass),
    RECORD(GConverterOutputStreamClass, g_converter_output_stream_get_type, kOutputStreamClass),
    RECORD(GVfsClass, g_vfs_get_type, kObjectClass + 10 * kSlot),
    RECORD(GFileEnumeratorClass, g_file_enumerator_get_type, kObjectClass + 6 * kSlot),
    RECORD(GFileInputStreamClass, g_file_input_stream_get_type, kInputStreamClass + 6 * kSlot),
    RECORD(GFileOutputStreamClass, g_file_output_stream_get_type, kOutputStreamClass + kFileOutputSlots),
    RECORD(GFileIOStreamClass, g_file_io_stream_get_type, kIOStreamClass + kFileOutputSlots),
    RECORD(GFileMonitorClass, g_file_monitor_get_type, kObjectClass + 2 * kSlot),
    RECORD(GFilenameCompleterClass, g_filename_completer_get_type, kObjectClass + kSlot),
    RECORD(GAppLaunchContextClass, g_app_launch_context_get_type, kObjectClass + 3 * kSlot),
    RECORD(GInetAddressClass, g_inet_address_get_type, kObjectClass),
    RECORD(GSocketAddressClass, g_socket_address_get_type, kSocketAddressClass),
    RECORD(GInetSocketAddressClass, g_inet_socket_address_get_type, kSocketAddressClass),
    RECORD(GSocketAddressEnumeratorClass, g_socket_address_enumerator_get_type, kObjectClass + 3 * kSlot),
    RECORD(GNetworkAddressClass, g_network_address_get_type, kObjectClass),
    RECORD(GNetworkServiceClass, g_network_service_get_type, kObjectClass),
    RECORD(GResolverClass, g_resolver_get_type, kObjectClass + (10 + 6) * kSlot),
    RECORD(GSocketClass, g_socket_get_type, kObjectClass),
    RECORD(GSocketConnectionClass, g_socket_connection_get_type, kIOStreamClass),
    RECORD(GTcpConnectionClass, g_tcp_connection_get_type, kIOStreamClass),
    RECORD(GSocketControlMessageClass, g_socket_control_message_get_type, kObjectClass + (5 + 5) * kSlot),
    RECORD(GSocketClientClass, g_socket_client_get_type, kObjectClass),
    RECORD(GSocketListenerClass, g_socket_listener_get_type, kSocketListenerClass),
    RECORD(GSocketServiceClass, g_socket_service_get_type, kSocketServiceClass),
    RECORD(GThreadedSocketServiceClass, g_threaded_socket_service_get_type, kSocketServiceClass + (1 + 5) * kSlot),
};
#undef RECORD

TEST(Records, ClassRecordsHoldTheirParentsAndTheirSlots) {
  // EXPECT rather than ASSERT, so one wrong record does not hide the others, and each failure
  // carries its class name.
  for (const ClassRecord &r : kClassRecords) EXPECT_EQ(r.size, r.expected) << r.name;
  // The classes whose reserved room is left open: their own slots sit after the parent's, in order.
  EXPECT_EQ(offsetof(GMountOperationClass, ask_password), kObjectClass);
  // The fifth slot, at 136 + 32 = 168. Checking the first and a later slot catches a member added,
  // dropped or resized between them, though not two of them swapped.
  EXPECT_EQ(offsetof(GMountOperationClass, show_processes), kObjectClass + 4 * kSlot);
  EXPECT_EQ(offsetof(GVolumeMonitorClass, volume_added), kObjectClass);
  EXPECT_EQ(offsetof(GVolumeMonitorClass, is_supported), kObjectClass + 10 * kSlot);
  // Slot 18 counted from 0, at 136 + 144 = 280 bytes.
  EXPECT_EQ(offsetof(GVolumeMonitorClass, drive_stop_button), kObjectClass + 18 * kSlot);
  // Measured against the parent's actual size, since the total size of GVolumeMonitorClass is not
  // fixed by this test.
  EXPECT_EQ(sizeof(GNativeVolumeMonitorClass), sizeof(GVolumeMonitorClass) + kSlot);
}

TEST(Records, InstanceRecordsWithPublicFields) {
  // The parent instance and the private pointer, 24 + 8 = 32 bytes.
  EXPECT_EQ(sizeof(GInputStream), kObject + kSlot);
  EXPECT_EQ(offsetof(GFilterInputStream, base_stream), sizeof(GInputStream));
  // Two pointers past the parent, the public base_stream and one more: 32 + 16 = 48 bytes.
  EXPECT_EQ(sizeof(GFilterInputStream), sizeof(GInputStream) + 2 * kSlot);
  EXPECT_EQ(sizeof(GOutputStream), kObject + kSlot);
  EXPECT_EQ(offsetof(GFilterOutputStream, base_stream), sizeof(GOutputStream));
  EXPECT_EQ(sizeof(GFilterOutputStream), sizeof(GOutputStream) + 2 * kSlot);
  EXPECT_EQ(sizeof(GSocketClient), kObject + kSlot);
  EXPECT_EQ(offsetof(GFileAttributeInfo, type), kSlot);
  // The type is a 4-byte enum after the name pointer, so flags follow at 8 + 4 = 12 and the record
  // ends at 16 with no padding.
  EXPECT_EQ(offsetof(GFileAttributeInfo, flags), kSlot + 4);
  EXPECT_EQ(sizeof(GFileAttributeInfo), 2 * kSlot);
  EXPECT_EQ(offsetof(GFileAttributeInfoList, n_infos), kSlot);
}

// A subclass whose class record is its parent's as documented, with nothing added, registers.
TEST(Records, SubclassesOfTheDocumentedSizeRegister) {
  for (const ClassRecord &r : kClassRecords) {
    // Calling the type function registers the parent if it is not registered yet, which the query
    // and the derivation below both need.
    const GType parent = r.get_type();
    GTypeQuery query;
    g_type_query(parent, &query);
    // The class size comes from the table, as a caller's own record would have it, while the
    // instance size is the one the type system reports. GObject refuses a subclass whose class
    // record is smaller than its parent's, so a library record that had grown would fail here. The
    // casts lose nothing for the class sizes, the largest being 304.
    const GTypeInfo info = {static_cast<guint16>(r.expected),          nullptr, nullptr, nullptr, nullptr, nullptr,
                            static_cast<guint16>(query.instance_size), 0,       nullptr, nullptr};
    // Type names are unique within a process, so each subclass gets one built from its record,
    // such as RecordsTestGVfsClass. Static types are never unregistered, so running this test
    // twice in one process would find the names taken.
    const std::string name = std::string("RecordsTest") + r.name;
    EXPECT_NE(g_type_register_static(parent, name.c_str(), &info, GTypeFlags(0)), G_TYPE_INVALID) << r.name;
  }
}

}  // namespace
