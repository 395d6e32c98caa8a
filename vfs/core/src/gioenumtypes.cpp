// The registered enumeration and flag types of streamio, each registered once on the first call of its
// get-type function (GLib's once-initialisation makes concurrent first calls safe). Three types named
// "Flags" are enumerations: GSocketMsgFlags, GDriveStartFlags, GMountMountFlags.
#include "streamio_internal.h"

// Registered under streamio's own names (see STREAMIO_TYPE_NAMES): the macros take the registered name.
G_DEFINE_FLAGS_TYPE(StreamioConverterFlags, g_converter_flags, G_DEFINE_ENUM_VALUE(G_CONVERTER_NO_FLAGS, "none"),
                    G_DEFINE_ENUM_VALUE(G_CONVERTER_INPUT_AT_END, "input-at-end"),
                    G_DEFINE_ENUM_VALUE(G_CONVERTER_FLUSH, "flush"))

G_DEFINE_ENUM_TYPE(StreamioConverterResult, g_converter_result, G_DEFINE_ENUM_VALUE(G_CONVERTER_ERROR, "error"),
                   G_DEFINE_ENUM_VALUE(G_CONVERTER_CONVERTED, "converted"),
                   G_DEFINE_ENUM_VALUE(G_CONVERTER_FINISHED, "finished"),
                   G_DEFINE_ENUM_VALUE(G_CONVERTER_FLUSHED, "flushed"))

G_DEFINE_FLAGS_TYPE(StreamioAppInfoCreateFlags, g_app_info_create_flags,
                    G_DEFINE_ENUM_VALUE(G_APP_INFO_CREATE_NONE, "none"),
                    G_DEFINE_ENUM_VALUE(G_APP_INFO_CREATE_NEEDS_TERMINAL, "needs-terminal"),
                    G_DEFINE_ENUM_VALUE(G_APP_INFO_CREATE_SUPPORTS_URIS, "supports-uris"))

G_DEFINE_ENUM_TYPE(StreamioZlibCompressorFormat, g_zlib_compressor_format,
                   G_DEFINE_ENUM_VALUE(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, "zlib"),
                   G_DEFINE_ENUM_VALUE(G_ZLIB_COMPRESSOR_FORMAT_GZIP, "gzip"),
                   G_DEFINE_ENUM_VALUE(G_ZLIB_COMPRESSOR_FORMAT_RAW, "raw"))

G_DEFINE_ENUM_TYPE(StreamioSocketProtocol, g_socket_protocol, G_DEFINE_ENUM_VALUE(G_SOCKET_PROTOCOL_UNKNOWN, "unknown"),
                   G_DEFINE_ENUM_VALUE(G_SOCKET_PROTOCOL_DEFAULT, "default"),
                   G_DEFINE_ENUM_VALUE(G_SOCKET_PROTOCOL_TCP, "tcp"), G_DEFINE_ENUM_VALUE(G_SOCKET_PROTOCOL_UDP, "udp"),
                   G_DEFINE_ENUM_VALUE(G_SOCKET_PROTOCOL_SCTP, "sctp"))

G_DEFINE_ENUM_TYPE(StreamioSocketMsgFlags, g_socket_msg_flags, G_DEFINE_ENUM_VALUE(G_SOCKET_MSG_NONE, "none"),
                   G_DEFINE_ENUM_VALUE(G_SOCKET_MSG_OOB, "oob"), G_DEFINE_ENUM_VALUE(G_SOCKET_MSG_PEEK, "peek"),
                   G_DEFINE_ENUM_VALUE(G_SOCKET_MSG_DONTROUTE, "dontroute"))

G_DEFINE_ENUM_TYPE(StreamioSocketType, g_socket_type, G_DEFINE_ENUM_VALUE(G_SOCKET_TYPE_INVALID, "invalid"),
                   G_DEFINE_ENUM_VALUE(G_SOCKET_TYPE_STREAM, "stream"),
                   G_DEFINE_ENUM_VALUE(G_SOCKET_TYPE_DATAGRAM, "datagram"),
                   G_DEFINE_ENUM_VALUE(G_SOCKET_TYPE_SEQPACKET, "seqpacket"))

G_DEFINE_ENUM_TYPE(StreamioSocketFamily, g_socket_family, G_DEFINE_ENUM_VALUE(G_SOCKET_FAMILY_INVALID, "invalid"),
                   G_DEFINE_ENUM_VALUE(G_SOCKET_FAMILY_UNIX, "unix"), G_DEFINE_ENUM_VALUE(G_SOCKET_FAMILY_IPV4, "ipv4"),
                   G_DEFINE_ENUM_VALUE(G_SOCKET_FAMILY_IPV6, "ipv6"))

G_DEFINE_ENUM_TYPE(StreamioResolverError, g_resolver_error,
                   G_DEFINE_ENUM_VALUE(G_RESOLVER_ERROR_NOT_FOUND, "not-found"),
                   G_DEFINE_ENUM_VALUE(G_RESOLVER_ERROR_TEMPORARY_FAILURE, "temporary-failure"),
                   G_DEFINE_ENUM_VALUE(G_RESOLVER_ERROR_INTERNAL, "internal"))

G_DEFINE_ENUM_TYPE(StreamioEmblemOrigin, g_emblem_origin, G_DEFINE_ENUM_VALUE(G_EMBLEM_ORIGIN_UNKNOWN, "unknown"),
                   G_DEFINE_ENUM_VALUE(G_EMBLEM_ORIGIN_DEVICE, "device"),
                   G_DEFINE_ENUM_VALUE(G_EMBLEM_ORIGIN_LIVEMETADATA, "livemetadata"),
                   G_DEFINE_ENUM_VALUE(G_EMBLEM_ORIGIN_TAG, "tag"))

G_DEFINE_ENUM_TYPE(StreamioMountOperationResult, g_mount_operation_result,
                   G_DEFINE_ENUM_VALUE(G_MOUNT_OPERATION_HANDLED, "handled"),
                   G_DEFINE_ENUM_VALUE(G_MOUNT_OPERATION_ABORTED, "aborted"),
                   G_DEFINE_ENUM_VALUE(G_MOUNT_OPERATION_UNHANDLED, "unhandled"))

G_DEFINE_ENUM_TYPE(StreamioPasswordSave, g_password_save, G_DEFINE_ENUM_VALUE(G_PASSWORD_SAVE_NEVER, "never"),
                   G_DEFINE_ENUM_VALUE(G_PASSWORD_SAVE_FOR_SESSION, "for-session"),
                   G_DEFINE_ENUM_VALUE(G_PASSWORD_SAVE_PERMANENTLY, "permanently"))

G_DEFINE_FLAGS_TYPE(StreamioAskPasswordFlags, g_ask_password_flags,
                    G_DEFINE_ENUM_VALUE(G_ASK_PASSWORD_NEED_PASSWORD, "need-password"),
                    G_DEFINE_ENUM_VALUE(G_ASK_PASSWORD_NEED_USERNAME, "need-username"),
                    G_DEFINE_ENUM_VALUE(G_ASK_PASSWORD_NEED_DOMAIN, "need-domain"),
                    G_DEFINE_ENUM_VALUE(G_ASK_PASSWORD_SAVING_SUPPORTED, "saving-supported"),
                    G_DEFINE_ENUM_VALUE(G_ASK_PASSWORD_ANONYMOUS_SUPPORTED, "anonymous-supported"))

G_DEFINE_ENUM_TYPE(
    StreamioIOErrorEnum, g_io_error_enum, G_DEFINE_ENUM_VALUE(G_IO_ERROR_FAILED, "failed"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_NOT_FOUND, "not-found"), G_DEFINE_ENUM_VALUE(G_IO_ERROR_EXISTS, "exists"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_IS_DIRECTORY, "is-directory"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_NOT_DIRECTORY, "not-directory"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_NOT_EMPTY, "not-empty"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_NOT_REGULAR_FILE, "not-regular-file"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_NOT_SYMBOLIC_LINK, "not-symbolic-link"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_NOT_MOUNTABLE_FILE, "not-mountable-file"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_FILENAME_TOO_LONG, "filename-too-long"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_INVALID_FILENAME, "invalid-filename"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_TOO_MANY_LINKS, "too-many-links"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_NO_SPACE, "no-space"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_INVALID_ARGUMENT, "invalid-argument"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_PERMISSION_DENIED, "permission-denied"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_NOT_SUPPORTED, "not-supported"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_NOT_MOUNTED, "not-mounted"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_ALREADY_MOUNTED, "already-mounted"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_CLOSED, "closed"), G_DEFINE_ENUM_VALUE(G_IO_ERROR_CANCELLED, "cancelled"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_PENDING, "pending"), G_DEFINE_ENUM_VALUE(G_IO_ERROR_READ_ONLY, "read-only"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_CANT_CREATE_BACKUP, "cant-create-backup"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_WRONG_ETAG, "wrong-etag"), G_DEFINE_ENUM_VALUE(G_IO_ERROR_TIMED_OUT, "timed-out"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_WOULD_RECURSE, "would-recurse"), G_DEFINE_ENUM_VALUE(G_IO_ERROR_BUSY, "busy"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_WOULD_BLOCK, "would-block"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_HOST_NOT_FOUND, "host-not-found"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_WOULD_MERGE, "would-merge"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_FAILED_HANDLED, "failed-handled"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_TOO_MANY_OPEN_FILES, "too-many-open-files"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_NOT_INITIALIZED, "not-initialized"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_ADDRESS_IN_USE, "address-in-use"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_PARTIAL_INPUT, "partial-input"),
    G_DEFINE_ENUM_VALUE(G_IO_ERROR_INVALID_DATA, "invalid-data"))

G_DEFINE_ENUM_TYPE(StreamioFileMonitorEvent, g_file_monitor_event,
                   G_DEFINE_ENUM_VALUE(G_FILE_MONITOR_EVENT_CHANGED, "changed"),
                   G_DEFINE_ENUM_VALUE(G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT, "changes-done-hint"),
                   G_DEFINE_ENUM_VALUE(G_FILE_MONITOR_EVENT_DELETED, "deleted"),
                   G_DEFINE_ENUM_VALUE(G_FILE_MONITOR_EVENT_CREATED, "created"),
                   G_DEFINE_ENUM_VALUE(G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED, "attribute-changed"),
                   G_DEFINE_ENUM_VALUE(G_FILE_MONITOR_EVENT_PRE_UNMOUNT, "pre-unmount"),
                   G_DEFINE_ENUM_VALUE(G_FILE_MONITOR_EVENT_UNMOUNTED, "unmounted"))

G_DEFINE_FLAGS_TYPE(StreamioFileMonitorFlags, g_file_monitor_flags, G_DEFINE_ENUM_VALUE(G_FILE_MONITOR_NONE, "none"),
                    G_DEFINE_ENUM_VALUE(G_FILE_MONITOR_WATCH_MOUNTS, "watch-mounts"))

G_DEFINE_ENUM_TYPE(StreamioFilesystemPreviewType, g_filesystem_preview_type,
                   G_DEFINE_ENUM_VALUE(G_FILESYSTEM_PREVIEW_TYPE_IF_ALWAYS, "if-always"),
                   G_DEFINE_ENUM_VALUE(G_FILESYSTEM_PREVIEW_TYPE_IF_LOCAL, "if-local"),
                   G_DEFINE_ENUM_VALUE(G_FILESYSTEM_PREVIEW_TYPE_NEVER, "never"))

G_DEFINE_ENUM_TYPE(StreamioFileType, g_file_type, G_DEFINE_ENUM_VALUE(G_FILE_TYPE_UNKNOWN, "unknown"),
                   G_DEFINE_ENUM_VALUE(G_FILE_TYPE_REGULAR, "regular"),
                   G_DEFINE_ENUM_VALUE(G_FILE_TYPE_DIRECTORY, "directory"),
                   G_DEFINE_ENUM_VALUE(G_FILE_TYPE_SYMBOLIC_LINK, "symbolic-link"),
                   G_DEFINE_ENUM_VALUE(G_FILE_TYPE_SPECIAL, "special"),
                   G_DEFINE_ENUM_VALUE(G_FILE_TYPE_SHORTCUT, "shortcut"),
                   G_DEFINE_ENUM_VALUE(G_FILE_TYPE_MOUNTABLE, "mountable"))

G_DEFINE_ENUM_TYPE(StreamioDriveStartStopType, g_drive_start_stop_type,
                   G_DEFINE_ENUM_VALUE(G_DRIVE_START_STOP_TYPE_UNKNOWN, "unknown"),
                   G_DEFINE_ENUM_VALUE(G_DRIVE_START_STOP_TYPE_SHUTDOWN, "shutdown"),
                   G_DEFINE_ENUM_VALUE(G_DRIVE_START_STOP_TYPE_NETWORK, "network"),
                   G_DEFINE_ENUM_VALUE(G_DRIVE_START_STOP_TYPE_MULTIDISK, "multidisk"),
                   G_DEFINE_ENUM_VALUE(G_DRIVE_START_STOP_TYPE_PASSWORD, "password"))

G_DEFINE_ENUM_TYPE(StreamioDriveStartFlags, g_drive_start_flags, G_DEFINE_ENUM_VALUE(G_DRIVE_START_NONE, "none"))

G_DEFINE_ENUM_TYPE(StreamioMountMountFlags, g_mount_mount_flags, G_DEFINE_ENUM_VALUE(G_MOUNT_MOUNT_NONE, "none"))

G_DEFINE_FLAGS_TYPE(StreamioMountUnmountFlags, g_mount_unmount_flags, G_DEFINE_ENUM_VALUE(G_MOUNT_UNMOUNT_NONE, "none"),
                    G_DEFINE_ENUM_VALUE(G_MOUNT_UNMOUNT_FORCE, "force"))

G_DEFINE_ENUM_TYPE(StreamioFileAttributeStatus, g_file_attribute_status,
                   G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_STATUS_UNSET, "unset"),
                   G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_STATUS_SET, "set"),
                   G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_STATUS_ERROR_SETTING, "error-setting"))

G_DEFINE_ENUM_TYPE(StreamioFileAttributeType, g_file_attribute_type,
                   G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_TYPE_INVALID, "invalid"),
                   G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_TYPE_STRING, "string"),
                   G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_TYPE_BYTE_STRING, "byte-string"),
                   G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_TYPE_BOOLEAN, "boolean"),
                   G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_TYPE_UINT32, "uint32"),
                   G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_TYPE_INT32, "int32"),
                   G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_TYPE_UINT64, "uint64"),
                   G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_TYPE_INT64, "int64"),
                   G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_TYPE_OBJECT, "object"),
                   G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_TYPE_STRINGV, "stringv"))

G_DEFINE_FLAGS_TYPE(StreamioFileAttributeInfoFlags, g_file_attribute_info_flags,
                    G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_INFO_NONE, "none"),
                    G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_INFO_COPY_WITH_FILE, "copy-with-file"),
                    G_DEFINE_ENUM_VALUE(G_FILE_ATTRIBUTE_INFO_COPY_WHEN_MOVED, "copy-when-moved"))

G_DEFINE_ENUM_TYPE(StreamioDataStreamNewlineType, g_data_stream_newline_type,
                   G_DEFINE_ENUM_VALUE(G_DATA_STREAM_NEWLINE_TYPE_LF, "lf"),
                   G_DEFINE_ENUM_VALUE(G_DATA_STREAM_NEWLINE_TYPE_CR, "cr"),
                   G_DEFINE_ENUM_VALUE(G_DATA_STREAM_NEWLINE_TYPE_CR_LF, "cr-lf"),
                   G_DEFINE_ENUM_VALUE(G_DATA_STREAM_NEWLINE_TYPE_ANY, "any"))

G_DEFINE_ENUM_TYPE(StreamioDataStreamByteOrder, g_data_stream_byte_order,
                   G_DEFINE_ENUM_VALUE(G_DATA_STREAM_BYTE_ORDER_BIG_ENDIAN, "big-endian"),
                   G_DEFINE_ENUM_VALUE(G_DATA_STREAM_BYTE_ORDER_LITTLE_ENDIAN, "little-endian"),
                   G_DEFINE_ENUM_VALUE(G_DATA_STREAM_BYTE_ORDER_HOST_ENDIAN, "host-endian"))

G_DEFINE_FLAGS_TYPE(StreamioOutputStreamSpliceFlags, g_output_stream_splice_flags,
                    G_DEFINE_ENUM_VALUE(G_OUTPUT_STREAM_SPLICE_NONE, "none"),
                    G_DEFINE_ENUM_VALUE(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE, "close-source"),
                    G_DEFINE_ENUM_VALUE(G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET, "close-target"))

G_DEFINE_FLAGS_TYPE(StreamioFileCopyFlags, g_file_copy_flags, G_DEFINE_ENUM_VALUE(G_FILE_COPY_NONE, "none"),
                    G_DEFINE_ENUM_VALUE(G_FILE_COPY_OVERWRITE, "overwrite"),
                    G_DEFINE_ENUM_VALUE(G_FILE_COPY_BACKUP, "backup"),
                    G_DEFINE_ENUM_VALUE(G_FILE_COPY_NOFOLLOW_SYMLINKS, "nofollow-symlinks"),
                    G_DEFINE_ENUM_VALUE(G_FILE_COPY_ALL_METADATA, "all-metadata"),
                    G_DEFINE_ENUM_VALUE(G_FILE_COPY_NO_FALLBACK_FOR_MOVE, "no-fallback-for-move"),
                    G_DEFINE_ENUM_VALUE(G_FILE_COPY_TARGET_DEFAULT_PERMS, "target-default-perms"))

G_DEFINE_FLAGS_TYPE(StreamioFileCreateFlags, g_file_create_flags, G_DEFINE_ENUM_VALUE(G_FILE_CREATE_NONE, "none"),
                    G_DEFINE_ENUM_VALUE(G_FILE_CREATE_PRIVATE, "private"),
                    G_DEFINE_ENUM_VALUE(G_FILE_CREATE_REPLACE_DESTINATION, "replace-destination"))

G_DEFINE_FLAGS_TYPE(StreamioFileQueryInfoFlags, g_file_query_info_flags,
                    G_DEFINE_ENUM_VALUE(G_FILE_QUERY_INFO_NONE, "none"),
                    G_DEFINE_ENUM_VALUE(G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, "nofollow-symlinks"))
