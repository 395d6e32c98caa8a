// The error domain, the errno mapping and the 31 registered enumeration and flag types.
#include <cerrno>

#include "support/streamio_test.h"

namespace {

// Compares the registered GLib enumeration and flag types with a hand-written table, and the errno
// translation with a list of pairs. Each table row pairs a type's getter with its kind and its
// full set of values; the main test calls the getter, which yields the GType, takes a reference on
// the type's class and looks the values up by nick. The remaining tests cover what the table can't
// show: that some types named as flags reject combined values, that the error domain's quark is
// stable, and that errno numbers follow the platform. A value added to a type needs a matching row
// entry here, because the counts are compared too.
struct Value {
  // Signed, because G_SOCKET_PROTOCOL_UNKNOWN is -1; flag values, which GLib stores unsigned, are
  // cast to int before they are compared with it.
  int number;
  const char *name;
  // Serves as the lookup key in the main test, so it has to be unique within one type; the number
  // and the name are then checked on the entry it finds.
  const char *nick;
};

// One expected type. The getter is kept as a function pointer, so building the table registers
// nothing; registration can wait until a test calls it.
struct TypeCase {
  GType (*get_type)();
  // Tells which class layout the type uses, GFlagsClass or GEnumClass. It follows the registration
  // and not the type's name: g_socket_msg_flags_get_type has false here although its name ends in
  // flags.
  bool flags;
  // Must be complete, including a zero entry such as "none" where the type registers one.
  // G_ASK_PASSWORD has no zero entry, so its row starts at 1 and holds five values.
  std::vector<Value> values;
};

const std::vector<TypeCase> &type_table() {
  // Built on the first call and shared by later ones, so the reference returned stays valid for
  // the rest of the run.
  static const std::vector<TypeCase> table = {
      {g_converter_flags_get_type,
       true,
       {{0, "G_CONVERTER_NO_FLAGS", "none"},
        {1, "G_CONVERTER_INPUT_AT_END", "input-at-end"},
        {2, "G_CONVERTER_FLUSH", "flush"}}},
      {g_converter_result_get_type,
       false,
       {{0, "G_CONVERTER_ERROR", "error"},
        {1, "G_CONVERTER_CONVERTED", "converted"},
        {2, "G_CONVERTER_FINISHED", "finished"},
        {3, "G_CONVERTER_FLUSHED", "flushed"}}},
      {g_app_info_create_flags_get_type,
       true,
       {{0, "G_APP_INFO_CREATE_NONE", "none"},
        {1, "G_APP_INFO_CREATE_NEEDS_TERMINAL", "needs-terminal"},
        {2, "G_APP_INFO_CREATE_SUPPORTS_URIS", "supports-uris"}}},
      {g_zlib_compressor_format_get_type,
       false,
       {{0, "G_ZLIB_COMPRESSOR_FORMAT_ZLIB", "zlib"},
        {1, "G_ZLIB_COMPRESSOR_FORMAT_GZIP", "gzip"},
        {2, "G_ZLIB_COMPRESSOR_FORMAT_RAW", "raw"}}},
      {g_socket_protocol_get_type,
       false,
       {{-1, "G_SOCKET_PROTOCOL_UNKNOWN", "unknown"},
        {0, "G_SOCKET_PROTOCOL_DEFAULT", "default"},
        {6, "G_SOCKET_PROTOCOL_TCP", "tcp"},
        {17, "G_SOCKET_PROTOCOL_UDP", "udp"},
        {132, "G_SOCKET_PROTOCOL_SCTP", "sctp"}}},
      {g_socket_msg_flags_get_type,
       false,
       {{0, "G_SOCKET_MSG_NONE", "none"},
        {1, "G_SOCKET_MSG_OOB", "oob"},
        {2, "G_SOCKET_MSG_PEEK", "peek"},
        {4, "G_SOCKET_MSG_DONTROUTE", "dontroute"}}},
      {g_socket_type_get_type,
       false,
       {{0, "G_SOCKET_TYPE_INVALID", "invalid"},
        {1, "G_SOCKET_TYPE_STREAM", "stream"},
        {2, "G_SOCKET_TYPE_DATAGRAM", "datagram"},
        {3, "G_SOCKET_TYPE_SEQPACKET", "seqpacket"}}},
      {g_socket_family_get_type,
       false,
       {{0, "G_SOCKET_FAMILY_INVALID", "invalid"},
        {1, "G_SOCKET_FAMILY_UNIX", "unix"},
        {2, "G_SOCKET_FAMILY_IPV4", "ipv4"},
        {23, "G_SOCKET_FAMILY_IPV6", "ipv6"}}},
      {g_resolver_error_get_type,
       false,
       {{0, "G_RESOLVER_ERROR_NOT_FOUND", "not-found"},
        {1, "G_RESOLVER_ERROR_TEMPORARY_FAILURE", "temporary-failure"},
        {2, "G_RESOLVER_ERROR_INTERNAL", "internal"}}},
      {g_emblem_origin_get_type,
       false,
       {{0, "G_EMBLEM_ORIGIN_UNKNOWN", "unknown"},
        {1, "G_EMBLEM_ORIGIN_DEVICE", "device"},
        {2, "G_EMBLEM_ORIGIN_LIVEMETADATA", "livemetadata"},
        {3, "G_EMBLEM_ORIGIN_TAG", "tag"}}},
      {g_mount_operation_result_get_type,
       false,
       {{0, "G_MOUNT_OPERATION_HANDLED", "handled"},
        {1, "G_MOUNT_OPERATION_ABORTED", "aborted"},
        {2, "G_MOUNT_OPERATION_UNHANDLED", "unhandled"}}},
      {g_password_save_get_type,
       false,
       {{0, "G_PASSWORD_SAVE_NEVER", "never"},
        {1, "G_PASSWORD_SAVE_FOR_SESSION", "for-session"},
        {2, "G_PASSWORD_SAVE_PERMANENTLY", "permanently"}}},
      {g_ask_password_flags_get_type,
       true,
       {{1, "G_ASK_PASSWORD_NEED_PASSWORD", "need-password"},
        {2, "G_ASK_PASSWORD_NEED_USERNAME", "need-username"},
        {4, "G_ASK_PASSWORD_NEED_DOMAIN", "need-domain"},
        {8, "G_ASK_PASSWORD_SAVING_SUPPORTED", "saving-supported"},
        {16, "G_ASK_PASSWORD_ANONYMOUS_SUPPORTED", "anonymous-supported"}}},
      {g_io_error_enum_get_type,
       false,
       {{0, "G_IO_ERROR_FAILED", "failed"},
        {1, "G_IO_ERROR_NOT_FOUND", "not-found"},
        {2, "G_IO_ERROR_EXISTS", "exists"},
        {3, "G_IO_ERROR_IS_DIRECTORY", "is-directory"},
        {4, "G_IO_ERROR_NOT_DIRECTORY", "not-directory"},
        {5, "G_IO_ERROR_NOT_EMPTY", "not-empty"},
        {6, "G_IO_ERROR_NOT_REGULAR_FILE", "not-regular-file"},
        {7, "G_IO_ERROR_NOT_SYMBOLIC_LINK", "not-symbolic-link"},
        {8, "G_IO_ERROR_NOT_MOUNTABLE_FILE", "not-mountable-file"},
        {9, "G_IO_ERROR_FILENAME_TOO_LONG", "filename-too-long"},
        {10, "G_IO_ERROR_INVALID_FILENAME", "invalid-filename"},
        {11, "G_IO_ERROR_TOO_MANY_LINKS", "too-many-links"},
        {12, "G_IO_ERROR_NO_SPACE", "no-space"},
        {13, "G_IO_ERROR_INVALID_ARGUMENT", "invalid-argument"},
        {14, "G_IO_ERROR_PERMISSION_DENIED", "permission-denied"},
        {15, "G_IO_ERROR_NOT_SUPPORTED", "not-supported"},
        {16, "G_IO_ERROR_NOT_MOUNTED", "not-mounted"},
        {17, "G_IO_ERROR_ALREADY_MOUNTED", "already-mounted"},
        {18, "G_IO_ERROR_CLOSED", "closed"},
        {19, "G_IO_ERROR_CANCELLED", "cancelled"},
        {20, "G_IO_ERROR_PENDING", "pending"},
        {21, "G_IO_ERROR_READ_ONLY", "read-only"},
        {22, "G_IO_ERROR_CANT_CREATE_BACKUP", "cant-create-backup"},
        {23, "G_IO_ERROR_WRONG_ETAG", "wrong-etag"},
        {24, "G_IO_ERROR_TIMED_OUT", "timed-out"},
        {25, "G_IO_ERROR_WOULD_RECURSE", "would-recurse"},
        {26, "G_IO_ERROR_BUSY", "busy"},
        {27, "G_IO_ERROR_WOULD_BLOCK", "would-block"},
        {28, "G_IO_ERROR_HOST_NOT_FOUND", "host-not-found"},
        {29, "G_IO_ERROR_WOULD_MERGE", "would-merge"},
        {30, "G_IO_ERROR_FAILED_HANDLED", "failed-handled"},
        {31, "G_IO_ERROR_TOO_MANY_OPEN_FILES", "too-many-open-files"},
        {32, "G_IO_ERROR_NOT_INITIALIZED", "not-initialized"},
        {33, "G_IO_ERROR_ADDRESS_IN_USE", "address-in-use"},
        {34, "G_IO_ERROR_PARTIAL_INPUT", "partial-input"},
        {35, "G_IO_ERROR_INVALID_DATA", "invalid-data"}}},
      {g_file_monitor_event_get_type,
       false,
       {{0, "G_FILE_MONITOR_EVENT_CHANGED", "changed"},
        {1, "G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT", "changes-done-hint"},
        {2, "G_FILE_MONITOR_EVENT_DELETED", "deleted"},
        {3, "G_FILE_MONITOR_EVENT_CREATED", "created"},
        {4, "G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED", "attribute-changed"},
        {5, "G_FILE_MONITOR_EVENT_PRE_UNMOUNT", "pre-unmount"},
        {6, "G_FILE_MONITOR_EVENT_UNMOUNTED", "unmounted"}}},
      {g_file_monitor_flags_get_type,
       true,
       {{0, "G_FILE_MONITOR_NONE", "none"}, {1, "G_FILE_MONITOR_WATCH_MOUNTS", "watch-mounts"}}},
      {g_filesystem_preview_type_get_type,
       false,
       {{0, "G_FILESYSTEM_PREVIEW_TYPE_IF_ALWAYS", "if-always"},
        {1, "G_FILESYSTEM_PREVIEW_TYPE_IF_LOCAL", "if-local"},
        {2, "G_FILESYSTEM_PREVIEW_TYPE_NEVER", "never"}}},
      {g_file_type_get_type,
       false,
       {{0, "G_FILE_TYPE_UNKNOWN", "unknown"},
        {1, "G_FILE_TYPE_REGULAR", "regular"},
        {2, "G_FILE_TYPE_DIRECTORY", "directory"},
        {3, "G_FILE_TYPE_SYMBOLIC_LINK", "symbolic-link"},
        {4, "G_FILE_TYPE_SPECIAL", "special"},
        {5, "G_FILE_TYPE_SHORTCUT", "shortcut"},
        {6, "G_FILE_TYPE_MOUNTABLE", "mountable"}}},
      {g_drive_start_stop_type_get_type,
       false,
       {{0, "G_DRIVE_START_STOP_TYPE_UNKNOWN", "unknown"},
        {1, "G_DRIVE_START_STOP_TYPE_SHUTDOWN", "shutdown"},
        {2, "G_DRIVE_START_STOP_TYPE_NETWORK", "network"},
        {3, "G_DRIVE_START_STOP_TYPE_MULTIDISK", "multidisk"},
        {4, "G_DRIVE_START_STOP_TYPE_PASSWORD", "password"}}},
      {g_drive_start_flags_get_type, false, {{0, "G_DRIVE_START_NONE", "none"}}},
      {g_mount_mount_flags_get_type, false, {{0, "G_MOUNT_MOUNT_NONE", "none"}}},
      {g_mount_unmount_flags_get_type,
       true,
       {{0, "G_MOUNT_UNMOUNT_NONE", "none"}, {1, "G_MOUNT_UNMOUNT_FORCE", "force"}}},
      {g_file_attribute_status_get_type,
       false,
       {{0, "G_FILE_ATTRIBUTE_STATUS_UNSET", "unset"},
        {1, "G_FILE_ATTRIBUTE_STATUS_SET", "set"},
        {2, "G_FILE_ATTRIBUTE_STATUS_ERROR_SETTING", "error-setting"}}},
      {g_file_attribute_type_get_type,
       false,
       {{0, "G_FILE_ATTRIBUTE_TYPE_INVALID", "invalid"},
        {1, "G_FILE_ATTRIBUTE_TYPE_STRING", "string"},
        {2, "G_FILE_ATTRIBUTE_TYPE_BYTE_STRING", "byte-string"},
        {3, "G_FILE_ATTRIBUTE_TYPE_BOOLEAN", "boolean"},
        {4, "G_FILE_ATTRIBUTE_TYPE_UINT32", "uint32"},
        {5, "G_FILE_ATTRIBUTE_TYPE_INT32", "int32"},
        {6, "G_FILE_ATTRIBUTE_TYPE_UINT64", "uint64"},
        {7, "G_FILE_ATTRIBUTE_TYPE_INT64", "int64"},
        {8, "G_FILE_ATTRIBUTE_TYPE_OBJECT", "object"},
        {9, "G_FILE_ATTRIBUTE_TYPE_STRINGV", "stringv"}}},
      {g_file_attribute_info_flags_get_type,
       true,
       {{0, "G_FILE_ATTRIBUTE_INFO_NONE", "none"},
        {1, "G_FILE_ATTRIBUTE_INFO_COPY_WITH_FILE", "copy-with-file"},
        {2, "G_FILE_ATTRIBUTE_INFO_COPY_WHEN_MOVED", "copy-when-moved"}}},
      {g_data_stream_newline_type_get_type,
       false,
       {{0, "G_DATA_STREAM_NEWLINE_TYPE_LF", "lf"},
        {1, "G_DATA_STREAM_NEWLINE_TYPE_CR", "cr"},
        {2, "G_DATA_STREAM_NEWLINE_TYPE_CR_LF", "cr-lf"},
        {3, "G_DATA_STREAM_NEWLINE_TYPE_ANY", "any"}}},
      {g_data_stream_byte_order_get_type,
       false,
       {{0, "G_DATA_STREAM_BYTE_ORDER_BIG_ENDIAN", "big-endian"},
        {1, "G_DATA_STREAM_BYTE_ORDER_LITTLE_ENDIAN", "little-endian"},
        {2, "G_DATA_STREAM_BYTE_ORDER_HOST_ENDIAN", "host-endian"}}},
      {g_output_stream_splice_flags_get_type,
       true,
       {{0, "G_OUTPUT_STREAM_SPLICE_NONE", "none"},
        {1, "G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE", "close-source"},
        {2, "G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET", "close-target"}}},
      {g_file_copy_flags_get_type,
       true,
       {{0, "G_FILE_COPY_NONE", "none"},
        {1, "G_FILE_COPY_OVERWRITE", "overwrite"},
        {2, "G_FILE_COPY_BACKUP", "backup"},
        {4, "G_FILE_COPY_NOFOLLOW_SYMLINKS", "nofollow-symlinks"},
        {8, "G_FILE_COPY_ALL_METADATA", "all-metadata"},
        {16, "G_FILE_COPY_NO_FALLBACK_FOR_MOVE", "no-fallback-for-move"},
        {32, "G_FILE_COPY_TARGET_DEFAULT_PERMS", "target-default-perms"}}},
      {g_file_create_flags_get_type,
       true,
       {{0, "G_FILE_CREATE_NONE", "none"},
        {1, "G_FILE_CREATE_PRIVATE", "private"},
        {2, "G_FILE_CREATE_REPLACE_DESTINATION", "replace-destination"}}},
      {g_file_query_info_flags_get_type,
       true,
       {{0, "G_FILE_QUERY_INFO_NONE", "none"}, {1, "G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS", "nofollow-symlinks"}}},
  };
  return table;
}

// Equal counts plus a successful lookup of each listed nick make the match exact in both
// directions. For the zlib format the row has three entries: a fourth registered value would fail
// the count, and a renamed or renumbered one would fail its lookup or comparison.
TEST(Enums, EveryTypeHasExactlyTheTableValues) {
  // Catches a row dropped from or added to the table, which the loop below could not notice by
  // itself.
  ASSERT_EQ(type_table().size(), 31u);
  for (const auto &type_case : type_table()) {
    GType type = type_case.get_type();
    ASSERT_NE(type, G_TYPE_INVALID);
    // A getter must hand back the same GType on repeated calls; registering again would clash with
    // the type name that is already taken.
    EXPECT_EQ(type, type_case.get_type()) << "registered once";
    const char *name = g_type_name(type);
    // Adds the type name to failures reported inside this iteration, since the checks below share
    // the same source lines for all 31 types.
    SCOPED_TRACE(name);
    // GType names share one namespace per process, so the prefix is part of what identifies these
    // types; the value names and nicks do not carry it.
    EXPECT_TRUE(g_str_has_prefix(name, "Streamio")) << name;
    // The kinds are exclusive, as a type derives from either G_TYPE_FLAGS or G_TYPE_ENUM, so both
    // macros are tested against the same boolean.
    EXPECT_EQ(G_TYPE_IS_FLAGS(type), type_case.flags);
    EXPECT_EQ(G_TYPE_IS_ENUM(type), !type_case.flags);

    // The value arrays are reached through the class, which exists once it has been referenced.
    // The entries returned by the lookups below point into it, so the reference is held until the
    // loop over the values is done.
    gpointer klass = g_type_class_ref(type);
    // Both class structs have an n_values member but at different places in their layout, so the
    // cast has to match the type's kind.
    guint n_values = type_case.flags ? G_FLAGS_CLASS(klass)->n_values : G_ENUM_CLASS(klass)->n_values;
    EXPECT_EQ(n_values, type_case.values.size());
    for (const Value &v : type_case.values) {
      if (type_case.flags) {
        GFlagsValue *by_nick = g_flags_get_value_by_nick(G_FLAGS_CLASS(klass), v.nick);
        // Stops the test here on an unknown nick, because the next lines dereference the entry.
        ASSERT_NE(by_nick, nullptr) << v.nick;
        // GFlagsValue holds a guint, hence the cast; the enumeration branch needs none, as
        // GEnumValue holds a gint.
        EXPECT_EQ(static_cast<int>(by_nick->value), v.number);
        EXPECT_STREQ(by_nick->value_name, v.name);
      } else {
        GEnumValue *by_nick = g_enum_get_value_by_nick(G_ENUM_CLASS(klass), v.nick);
        ASSERT_NE(by_nick, nullptr) << v.nick;
        EXPECT_EQ(by_nick->value, v.number);
        EXPECT_STREQ(by_nick->value_name, v.name);
      }
    }
    g_type_class_unref(klass);
  }
}

// Covers the types for socket messages, drive start and mount, whose names suggest bit masks but
// which are registered as plain enumerations.
TEST(Enums, TheThreeFlagsNamedEnumerationsDoNotCombine) {
  gpointer klass = g_type_class_ref(G_TYPE_SOCKET_MSG_FLAGS);
  ASSERT_TRUE(G_IS_ENUM_CLASS(klass));
  // 3 would be OOB (1) combined with PEEK (2). An enumeration knows only its listed numbers, so
  // the lookup gives null, while 4 is DONTROUTE and is found.
  EXPECT_EQ(g_enum_get_value(G_ENUM_CLASS(klass), 3), nullptr);
  EXPECT_NE(g_enum_get_value(G_ENUM_CLASS(klass), 4), nullptr);
  g_type_class_unref(klass);
  EXPECT_TRUE(G_TYPE_IS_ENUM(G_TYPE_DRIVE_START_FLAGS));
  EXPECT_TRUE(G_TYPE_IS_ENUM(G_TYPE_MOUNT_MOUNT_FLAGS));
  // Checks the compile-time constant; the table checks the number that the registered type
  // reports. Both have to stay at 23 for the header and the registration to agree.
  EXPECT_EQ(G_SOCKET_FAMILY_IPV6, 23);
}

TEST(Enums, ErrorDomainQuark) {
  // A quark is an interned string's number, so repeated calls must agree; error matching compares
  // this number.
  EXPECT_EQ(g_io_error_quark(), g_io_error_quark());
  // The string is the stable part of the domain. The quark's number is handed out at run time and
  // can differ between processes.
  EXPECT_STREQ(g_quark_to_string(G_IO_ERROR), "g-io-error-quark");
  gpointer klass = g_type_class_ref(G_TYPE_IO_ERROR_ENUM);
  // Goes from nick to number through the class, the same route as the main test, and expects the
  // 27 listed in the table.
  EXPECT_EQ(g_enum_get_value_by_nick(G_ENUM_CLASS(klass), "would-block")->value, 27);
  g_type_class_unref(klass);
}

TEST(Enums, ErrnoMapsByNameWithThisPlatformsNumbers) {
  // Several errno values may share one code: EPERM and EACCES both give PERMISSION_DENIED, and
  // ENOMEM joins ENOSPC in NO_SPACE, so the mapping can't be reversed. The rows from 0 onwards
  // exercise the fallback: zero, a negative number, one far out of range, and real errors such as
  // EIO and EXDEV that have no code of their own here all end in FAILED.
  const struct {
    // Spelled with an underscore because errno is a macro from <cerrno> and would be expanded if
    // used as a member name.
    int err_no;
    GIOErrorEnum code;
  } cases[] = {
      {EPERM, G_IO_ERROR_PERMISSION_DENIED},
      {EACCES, G_IO_ERROR_PERMISSION_DENIED},
      {ENOENT, G_IO_ERROR_NOT_FOUND},
      {EAGAIN, G_IO_ERROR_WOULD_BLOCK},
      {ENOMEM, G_IO_ERROR_NO_SPACE},
      {ENOSPC, G_IO_ERROR_NO_SPACE},
      {EBUSY, G_IO_ERROR_BUSY},
      {EEXIST, G_IO_ERROR_EXISTS},
      {ENOTDIR, G_IO_ERROR_NOT_DIRECTORY},
      {EISDIR, G_IO_ERROR_IS_DIRECTORY},
      {EINVAL, G_IO_ERROR_INVALID_ARGUMENT},
      {EMFILE, G_IO_ERROR_TOO_MANY_OPEN_FILES},
      {EROFS, G_IO_ERROR_READ_ONLY},
      {ENAMETOOLONG, G_IO_ERROR_FILENAME_TOO_LONG},
      {ENOTEMPTY, G_IO_ERROR_NOT_EMPTY},
      {ELOOP, G_IO_ERROR_TOO_MANY_LINKS},
      {0, G_IO_ERROR_FAILED},
      {-1, G_IO_ERROR_FAILED},
      {42, G_IO_ERROR_FAILED},
      {1000, G_IO_ERROR_FAILED},
      {EIO, G_IO_ERROR_FAILED},
      {EXDEV, G_IO_ERROR_FAILED},
  };
  // The number is streamed into the message, since a failure in this one-line loop would otherwise
  // not tell which pair was wrong.
  for (const auto &c : cases) EXPECT_EQ(g_io_error_from_errno(c.err_no), c.code) << c.err_no;
  // The numbers of this platform, not another's: ENAMETOOLONG and ENOTEMPTY are 36 and 39 here.
  EXPECT_EQ(g_io_error_from_errno(36), G_IO_ERROR_FILENAME_TOO_LONG);
  // Literal numbers are used here because the symbolic rows above would pass on whatever numbering
  // the headers supply.
  EXPECT_EQ(g_io_error_from_errno(39), G_IO_ERROR_NOT_EMPTY);
  // 38 lies between the two mapped numbers and must fall through to FAILED, so a table shifted by
  // one entry would show up.
  EXPECT_EQ(g_io_error_from_errno(38), G_IO_ERROR_FAILED);
}

}  // namespace
