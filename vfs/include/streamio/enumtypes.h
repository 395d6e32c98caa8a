/* streamio: the registered enumeration and flag types, one get-type function each. */
#ifndef STREAMIO_ENUMTYPES_H
#define STREAMIO_ENUMTYPES_H

#include "streamio/types.h"

/* Gives the library's enumerations and flag sets GTypes, so that GObject properties, signal
   arguments and GValues can carry them with their type known at run time. Each function is
   followed by the macro that calls it, and callers normally write the macro. The functions take no
   arguments and depend on no object, so they can be called in any order. */
G_BEGIN_DECLS

STREAMIO_EXPORT GType g_converter_flags_get_type(void) G_GNUC_CONST;
/* Expands to a function call, not a constant, so it cannot serve as a case label or as a static
   initializer in C. */
#define G_TYPE_CONVERTER_FLAGS (g_converter_flags_get_type())
/* G_GNUC_CONST promises a result that never changes, which lets the compiler fold repeated calls
   into one or drop a call whose result is unused. A bare call is therefore no dependable way to
   force registration. */
STREAMIO_EXPORT GType g_converter_result_get_type(void) G_GNUC_CONST;
#define G_TYPE_CONVERTER_RESULT (g_converter_result_get_type())
STREAMIO_EXPORT GType g_app_info_create_flags_get_type(void) G_GNUC_CONST;
#define G_TYPE_APP_INFO_CREATE_FLAGS (g_app_info_create_flags_get_type())
STREAMIO_EXPORT GType g_zlib_compressor_format_get_type(void) G_GNUC_CONST;
#define G_TYPE_ZLIB_COMPRESSOR_FORMAT (g_zlib_compressor_format_get_type())
STREAMIO_EXPORT GType g_socket_protocol_get_type(void) G_GNUC_CONST;
#define G_TYPE_SOCKET_PROTOCOL (g_socket_protocol_get_type())
STREAMIO_EXPORT GType g_socket_msg_flags_get_type(void) G_GNUC_CONST;
#define G_TYPE_SOCKET_MSG_FLAGS (g_socket_msg_flags_get_type())
/* The first "type" belongs to the enumeration's name: this is the GType of GSocketType, not that
   of the GSocket class. */
STREAMIO_EXPORT GType g_socket_type_get_type(void) G_GNUC_CONST;
#define G_TYPE_SOCKET_TYPE (g_socket_type_get_type())
STREAMIO_EXPORT GType g_socket_family_get_type(void) G_GNUC_CONST;
#define G_TYPE_SOCKET_FAMILY (g_socket_family_get_type())
STREAMIO_EXPORT GType g_resolver_error_get_type(void) G_GNUC_CONST;
#define G_TYPE_RESOLVER_ERROR (g_resolver_error_get_type())
STREAMIO_EXPORT GType g_emblem_origin_get_type(void) G_GNUC_CONST;
#define G_TYPE_EMBLEM_ORIGIN (g_emblem_origin_get_type())
STREAMIO_EXPORT GType g_mount_operation_result_get_type(void) G_GNUC_CONST;
#define G_TYPE_MOUNT_OPERATION_RESULT (g_mount_operation_result_get_type())
STREAMIO_EXPORT GType g_password_save_get_type(void) G_GNUC_CONST;
#define G_TYPE_PASSWORD_SAVE (g_password_save_get_type())
STREAMIO_EXPORT GType g_ask_password_flags_get_type(void) G_GNUC_CONST;
#define G_TYPE_ASK_PASSWORD_FLAGS (g_ask_password_flags_get_type())
/* Describes the enumeration of codes. It is not the error domain: G_IO_ERROR is a GQuark, and
   although both are integers, passing one for the other goes wrong without a compiler error. */
STREAMIO_EXPORT GType g_io_error_enum_get_type(void) G_GNUC_CONST;
#define G_TYPE_IO_ERROR_ENUM (g_io_error_enum_get_type())
STREAMIO_EXPORT GType g_file_monitor_event_get_type(void) G_GNUC_CONST;
#define G_TYPE_FILE_MONITOR_EVENT (g_file_monitor_event_get_type())
STREAMIO_EXPORT GType g_file_monitor_flags_get_type(void) G_GNUC_CONST;
#define G_TYPE_FILE_MONITOR_FLAGS (g_file_monitor_flags_get_type())
STREAMIO_EXPORT GType g_filesystem_preview_type_get_type(void) G_GNUC_CONST;
#define G_TYPE_FILESYSTEM_PREVIEW_TYPE (g_filesystem_preview_type_get_type())
/* The GType of GFileType, the kind of a file, and not of GFile. */
STREAMIO_EXPORT GType g_file_type_get_type(void) G_GNUC_CONST;
#define G_TYPE_FILE_TYPE (g_file_type_get_type())
STREAMIO_EXPORT GType g_drive_start_stop_type_get_type(void) G_GNUC_CONST;
#define G_TYPE_DRIVE_START_STOP_TYPE (g_drive_start_stop_type_get_type())
STREAMIO_EXPORT GType g_drive_start_flags_get_type(void) G_GNUC_CONST;
#define G_TYPE_DRIVE_START_FLAGS (g_drive_start_flags_get_type())
/* The doubled word comes from the name GMountMountFlags, the flags for mounting; the next pair
   covers unmounting. */
STREAMIO_EXPORT GType g_mount_mount_flags_get_type(void) G_GNUC_CONST;
#define G_TYPE_MOUNT_MOUNT_FLAGS (g_mount_mount_flags_get_type())
STREAMIO_EXPORT GType g_mount_unmount_flags_get_type(void) G_GNUC_CONST;
#define G_TYPE_MOUNT_UNMOUNT_FLAGS (g_mount_unmount_flags_get_type())
STREAMIO_EXPORT GType g_file_attribute_status_get_type(void) G_GNUC_CONST;
#define G_TYPE_FILE_ATTRIBUTE_STATUS (g_file_attribute_status_get_type())
/* The GType of the GFileAttributeType enumeration, whose values themselves name attribute types,
   so a value of it is not a GType. */
STREAMIO_EXPORT GType g_file_attribute_type_get_type(void) G_GNUC_CONST;
#define G_TYPE_FILE_ATTRIBUTE_TYPE (g_file_attribute_type_get_type())
STREAMIO_EXPORT GType g_file_attribute_info_flags_get_type(void) G_GNUC_CONST;
#define G_TYPE_FILE_ATTRIBUTE_INFO_FLAGS (g_file_attribute_info_flags_get_type())
STREAMIO_EXPORT GType g_data_stream_newline_type_get_type(void) G_GNUC_CONST;
#define G_TYPE_DATA_STREAM_NEWLINE_TYPE (g_data_stream_newline_type_get_type())
STREAMIO_EXPORT GType g_data_stream_byte_order_get_type(void) G_GNUC_CONST;
#define G_TYPE_DATA_STREAM_BYTE_ORDER (g_data_stream_byte_order_get_type())
STREAMIO_EXPORT GType g_output_stream_splice_flags_get_type(void) G_GNUC_CONST;
#define G_TYPE_OUTPUT_STREAM_SPLICE_FLAGS (g_output_stream_splice_flags_get_type())
/* The names follow GObject's pattern, which a new entry should keep: GFileCopyFlags becomes
   g_file_copy_flags_get_type and then G_TYPE_FILE_COPY_FLAGS. */
STREAMIO_EXPORT GType g_file_copy_flags_get_type(void) G_GNUC_CONST;
#define G_TYPE_FILE_COPY_FLAGS (g_file_copy_flags_get_type())
STREAMIO_EXPORT GType g_file_create_flags_get_type(void) G_GNUC_CONST;
#define G_TYPE_FILE_CREATE_FLAGS (g_file_create_flags_get_type())
STREAMIO_EXPORT GType g_file_query_info_flags_get_type(void) G_GNUC_CONST;
#define G_TYPE_FILE_QUERY_INFO_FLAGS (g_file_query_info_flags_get_type())

/* New pairs belong above this line, so that C++ callers see the functions with C linkage. */
G_END_DECLS

#endif
