/* streamio: the type names, callback types and enumerations that every other streamio header uses. */
#ifndef STREAMIO_TYPES_H
#define STREAMIO_TYPES_H

#include <glib-object.h>

#include "streamio_export.h"

G_BEGIN_DECLS

typedef struct _GCancellable GCancellable;
typedef struct _GAsyncResult GAsyncResult; /* an interface: any object that implements it */
typedef struct _GSimpleAsyncResult GSimpleAsyncResult;
typedef struct _GIOSchedulerJob GIOSchedulerJob;
typedef struct _GInitable GInitable;
typedef struct _GAsyncInitable GAsyncInitable;
typedef struct _GSeekable GSeekable;
typedef struct _GInputStream GInputStream;
typedef struct _GOutputStream GOutputStream;
typedef struct _GIOStream GIOStream;
typedef struct _GFilterInputStream GFilterInputStream;
typedef struct _GFilterOutputStream GFilterOutputStream;
typedef struct _GBufferedInputStream GBufferedInputStream;
typedef struct _GBufferedOutputStream GBufferedOutputStream;
typedef struct _GDataInputStream GDataInputStream;
typedef struct _GDataOutputStream GDataOutputStream;
typedef struct _GMemoryInputStream GMemoryInputStream;
typedef struct _GMemoryOutputStream GMemoryOutputStream;
typedef struct _GConverter GConverter;
typedef struct _GConverterInputStream GConverterInputStream;
typedef struct _GConverterOutputStream GConverterOutputStream;
typedef struct _GCharsetConverter GCharsetConverter;
typedef struct _GUtf8InputStream GUtf8InputStream;
typedef struct _GZlibCompressor GZlibCompressor;
typedef struct _GZlibDecompressor GZlibDecompressor;
typedef struct _GIOExtensionPoint GIOExtensionPoint;
typedef struct _GIOExtension GIOExtension;
typedef struct _GIOModule GIOModule;
typedef struct _GVfs GVfs;
typedef struct _GFile GFile; /* an interface: any object that implements it */
typedef struct _GFileInfo GFileInfo;
typedef struct _GFileAttributeMatcher GFileAttributeMatcher;
typedef struct _GFileAttributeInfo GFileAttributeInfo;
typedef struct _GFileAttributeInfoList GFileAttributeInfoList;
typedef struct _GFileEnumerator GFileEnumerator;
typedef struct _GFileInputStream GFileInputStream;
typedef struct _GFileOutputStream GFileOutputStream;
typedef struct _GFileIOStream GFileIOStream;
typedef struct _GFileMonitor GFileMonitor;
typedef struct _GFilenameCompleter GFilenameCompleter;
typedef struct _GIcon GIcon;
typedef struct _GLoadableIcon GLoadableIcon;
typedef struct _GThemedIcon GThemedIcon;
typedef struct _GFileIcon GFileIcon;
typedef struct _GEmblem GEmblem;
typedef struct _GEmblemedIcon GEmblemedIcon;
typedef struct _GAppInfo GAppInfo;
typedef struct _GAppLaunchContext GAppLaunchContext;
typedef struct _GMount GMount;
typedef struct _GVolume GVolume;
typedef struct _GDrive GDrive;
typedef struct _GMountOperation GMountOperation;
typedef struct _GVolumeMonitor GVolumeMonitor;
typedef struct _GInetAddress GInetAddress;
typedef struct _GSocketAddress GSocketAddress;
typedef struct _GInetSocketAddress GInetSocketAddress;
typedef struct _GSocketConnectable GSocketConnectable; /* an interface: any object that implements it */
typedef struct _GSocketAddressEnumerator GSocketAddressEnumerator;
typedef struct _GSocket GSocket;
typedef struct _GSocketConnection GSocketConnection;
typedef struct _GTcpConnection GTcpConnection;
typedef struct _GSocketListener GSocketListener;
typedef struct _GSocketService GSocketService;
typedef struct _GThreadedSocketService GThreadedSocketService;
typedef struct _GSocketControlMessage GSocketControlMessage;

/* One buffer of a vectored receive or send. */
typedef struct _GInputVector {
  gpointer buffer;
  gsize size;
} GInputVector;

typedef struct _GOutputVector {
  gconstpointer buffer;
  gsize size;
} GOutputVector;

/* The completion callback of every asynchronous call. */
typedef void (*GAsyncReadyCallback)(GObject *source_object, GAsyncResult *res, gpointer user_data);
/* A function that GSimpleAsyncResult runs in a scheduler thread. */
typedef void (*GSimpleAsyncThreadFunc)(GSimpleAsyncResult *res, GObject *object, GCancellable *cancellable);
/* A scheduler job: called again while it returns TRUE. */
typedef gboolean (*GIOSchedulerJobFunc)(GIOSchedulerJob *job, GCancellable *cancellable, gpointer user_data);
/* Progress of a copy or move: bytes copied so far and the total (0 when unknown). */
typedef void (*GFileProgressCallback)(goffset current_num_bytes, goffset total_num_bytes, gpointer user_data);
/* Asked after each block of a partial load; FALSE stops reading. */
typedef gboolean (*GFileReadMoreCallback)(const char *file_contents, goffset file_size, gpointer callback_data);
/* The reallocation function of a memory output stream; null when the block cannot grow. */
typedef gpointer (*GReallocFunc)(gpointer data, gsize size);

typedef enum {
  G_CONVERTER_NO_FLAGS = 0,
  G_CONVERTER_INPUT_AT_END = 1 << 0,
  G_CONVERTER_FLUSH = 1 << 1
} GConverterFlags;

typedef enum {
  G_CONVERTER_ERROR = 0,
  G_CONVERTER_CONVERTED = 1,
  G_CONVERTER_FINISHED = 2,
  G_CONVERTER_FLUSHED = 3
} GConverterResult;

typedef enum {
  G_APP_INFO_CREATE_NONE = 0,
  G_APP_INFO_CREATE_NEEDS_TERMINAL = 1 << 0,
  G_APP_INFO_CREATE_SUPPORTS_URIS = 1 << 1
} GAppInfoCreateFlags;

typedef enum {
  G_ZLIB_COMPRESSOR_FORMAT_ZLIB = 0,
  G_ZLIB_COMPRESSOR_FORMAT_GZIP = 1,
  G_ZLIB_COMPRESSOR_FORMAT_RAW = 2
} GZlibCompressorFormat;

/* The socket numbers are those of the Windows socket interface. */
typedef enum {
  G_SOCKET_PROTOCOL_UNKNOWN = -1,
  G_SOCKET_PROTOCOL_DEFAULT = 0,
  G_SOCKET_PROTOCOL_TCP = 6,
  G_SOCKET_PROTOCOL_UDP = 17,
  G_SOCKET_PROTOCOL_SCTP = 132
} GSocketProtocol;

/* Registered as an enumeration: its values are not combinable through the type system. */
typedef enum {
  G_SOCKET_MSG_NONE = 0,
  G_SOCKET_MSG_OOB = 1,
  G_SOCKET_MSG_PEEK = 2,
  G_SOCKET_MSG_DONTROUTE = 4
} GSocketMsgFlags;

typedef enum {
  G_SOCKET_TYPE_INVALID = 0,
  G_SOCKET_TYPE_STREAM = 1,
  G_SOCKET_TYPE_DATAGRAM = 2,
  G_SOCKET_TYPE_SEQPACKET = 3
} GSocketType;

typedef enum {
  G_SOCKET_FAMILY_INVALID = 0,
  G_SOCKET_FAMILY_UNIX = 1,
  G_SOCKET_FAMILY_IPV4 = 2,
  G_SOCKET_FAMILY_IPV6 = 23
} GSocketFamily;

typedef enum {
  G_RESOLVER_ERROR_NOT_FOUND = 0,
  G_RESOLVER_ERROR_TEMPORARY_FAILURE = 1,
  G_RESOLVER_ERROR_INTERNAL = 2
} GResolverError;

typedef enum {
  G_EMBLEM_ORIGIN_UNKNOWN = 0,
  G_EMBLEM_ORIGIN_DEVICE = 1,
  G_EMBLEM_ORIGIN_LIVEMETADATA = 2,
  G_EMBLEM_ORIGIN_TAG = 3
} GEmblemOrigin;

typedef enum {
  G_MOUNT_OPERATION_HANDLED = 0,
  G_MOUNT_OPERATION_ABORTED = 1,
  G_MOUNT_OPERATION_UNHANDLED = 2
} GMountOperationResult;

typedef enum {
  G_PASSWORD_SAVE_NEVER = 0,
  G_PASSWORD_SAVE_FOR_SESSION = 1,
  G_PASSWORD_SAVE_PERMANENTLY = 2
} GPasswordSave;

typedef enum {
  G_ASK_PASSWORD_NEED_PASSWORD = 1 << 0,
  G_ASK_PASSWORD_NEED_USERNAME = 1 << 1,
  G_ASK_PASSWORD_NEED_DOMAIN = 1 << 2,
  G_ASK_PASSWORD_SAVING_SUPPORTED = 1 << 3,
  G_ASK_PASSWORD_ANONYMOUS_SUPPORTED = 1 << 4
} GAskPasswordFlags;

typedef enum {
  G_IO_ERROR_FAILED = 0,
  G_IO_ERROR_NOT_FOUND = 1,
  G_IO_ERROR_EXISTS = 2,
  G_IO_ERROR_IS_DIRECTORY = 3,
  G_IO_ERROR_NOT_DIRECTORY = 4,
  G_IO_ERROR_NOT_EMPTY = 5,
  G_IO_ERROR_NOT_REGULAR_FILE = 6,
  G_IO_ERROR_NOT_SYMBOLIC_LINK = 7,
  G_IO_ERROR_NOT_MOUNTABLE_FILE = 8,
  G_IO_ERROR_FILENAME_TOO_LONG = 9,
  G_IO_ERROR_INVALID_FILENAME = 10,
  G_IO_ERROR_TOO_MANY_LINKS = 11,
  G_IO_ERROR_NO_SPACE = 12,
  G_IO_ERROR_INVALID_ARGUMENT = 13,
  G_IO_ERROR_PERMISSION_DENIED = 14,
  G_IO_ERROR_NOT_SUPPORTED = 15,
  G_IO_ERROR_NOT_MOUNTED = 16,
  G_IO_ERROR_ALREADY_MOUNTED = 17,
  G_IO_ERROR_CLOSED = 18,
  G_IO_ERROR_CANCELLED = 19,
  G_IO_ERROR_PENDING = 20,
  G_IO_ERROR_READ_ONLY = 21,
  G_IO_ERROR_CANT_CREATE_BACKUP = 22,
  G_IO_ERROR_WRONG_ETAG = 23,
  G_IO_ERROR_TIMED_OUT = 24,
  G_IO_ERROR_WOULD_RECURSE = 25,
  G_IO_ERROR_BUSY = 26,
  G_IO_ERROR_WOULD_BLOCK = 27,
  G_IO_ERROR_HOST_NOT_FOUND = 28,
  G_IO_ERROR_WOULD_MERGE = 29,
  G_IO_ERROR_FAILED_HANDLED = 30,
  G_IO_ERROR_TOO_MANY_OPEN_FILES = 31,
  G_IO_ERROR_NOT_INITIALIZED = 32,
  G_IO_ERROR_ADDRESS_IN_USE = 33,
  G_IO_ERROR_PARTIAL_INPUT = 34,
  G_IO_ERROR_INVALID_DATA = 35
} GIOErrorEnum;

typedef enum {
  G_FILE_MONITOR_EVENT_CHANGED = 0,
  G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT = 1,
  G_FILE_MONITOR_EVENT_DELETED = 2,
  G_FILE_MONITOR_EVENT_CREATED = 3,
  G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED = 4,
  G_FILE_MONITOR_EVENT_PRE_UNMOUNT = 5,
  G_FILE_MONITOR_EVENT_UNMOUNTED = 6
} GFileMonitorEvent;

typedef enum { G_FILE_MONITOR_NONE = 0, G_FILE_MONITOR_WATCH_MOUNTS = 1 << 0 } GFileMonitorFlags;

typedef enum {
  G_FILESYSTEM_PREVIEW_TYPE_IF_ALWAYS = 0,
  G_FILESYSTEM_PREVIEW_TYPE_IF_LOCAL = 1,
  G_FILESYSTEM_PREVIEW_TYPE_NEVER = 2
} GFilesystemPreviewType;

typedef enum {
  G_FILE_TYPE_UNKNOWN = 0,
  G_FILE_TYPE_REGULAR = 1,
  G_FILE_TYPE_DIRECTORY = 2,
  G_FILE_TYPE_SYMBOLIC_LINK = 3,
  G_FILE_TYPE_SPECIAL = 4,
  G_FILE_TYPE_SHORTCUT = 5,
  G_FILE_TYPE_MOUNTABLE = 6
} GFileType;

typedef enum {
  G_DRIVE_START_STOP_TYPE_UNKNOWN = 0,
  G_DRIVE_START_STOP_TYPE_SHUTDOWN = 1,
  G_DRIVE_START_STOP_TYPE_NETWORK = 2,
  G_DRIVE_START_STOP_TYPE_MULTIDISK = 3,
  G_DRIVE_START_STOP_TYPE_PASSWORD = 4
} GDriveStartStopType;

/* Registered as an enumeration. */
typedef enum { G_DRIVE_START_NONE = 0 } GDriveStartFlags;

/* Registered as an enumeration. */
typedef enum { G_MOUNT_MOUNT_NONE = 0 } GMountMountFlags;

typedef enum { G_MOUNT_UNMOUNT_NONE = 0, G_MOUNT_UNMOUNT_FORCE = 1 << 0 } GMountUnmountFlags;

typedef enum {
  G_FILE_ATTRIBUTE_STATUS_UNSET = 0,
  G_FILE_ATTRIBUTE_STATUS_SET = 1,
  G_FILE_ATTRIBUTE_STATUS_ERROR_SETTING = 2
} GFileAttributeStatus;

typedef enum {
  G_FILE_ATTRIBUTE_TYPE_INVALID = 0,
  G_FILE_ATTRIBUTE_TYPE_STRING = 1,
  G_FILE_ATTRIBUTE_TYPE_BYTE_STRING = 2,
  G_FILE_ATTRIBUTE_TYPE_BOOLEAN = 3,
  G_FILE_ATTRIBUTE_TYPE_UINT32 = 4,
  G_FILE_ATTRIBUTE_TYPE_INT32 = 5,
  G_FILE_ATTRIBUTE_TYPE_UINT64 = 6,
  G_FILE_ATTRIBUTE_TYPE_INT64 = 7,
  G_FILE_ATTRIBUTE_TYPE_OBJECT = 8,
  G_FILE_ATTRIBUTE_TYPE_STRINGV = 9
} GFileAttributeType;

typedef enum {
  G_FILE_ATTRIBUTE_INFO_NONE = 0,
  G_FILE_ATTRIBUTE_INFO_COPY_WITH_FILE = 1 << 0,
  G_FILE_ATTRIBUTE_INFO_COPY_WHEN_MOVED = 1 << 1
} GFileAttributeInfoFlags;

typedef enum {
  G_DATA_STREAM_NEWLINE_TYPE_LF = 0,
  G_DATA_STREAM_NEWLINE_TYPE_CR = 1,
  G_DATA_STREAM_NEWLINE_TYPE_CR_LF = 2,
  G_DATA_STREAM_NEWLINE_TYPE_ANY = 3
} GDataStreamNewlineType;

typedef enum {
  G_DATA_STREAM_BYTE_ORDER_BIG_ENDIAN = 0,
  G_DATA_STREAM_BYTE_ORDER_LITTLE_ENDIAN = 1,
  G_DATA_STREAM_BYTE_ORDER_HOST_ENDIAN = 2
} GDataStreamByteOrder;

typedef enum {
  G_OUTPUT_STREAM_SPLICE_NONE = 0,
  G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE = 1 << 0,
  G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET = 1 << 1
} GOutputStreamSpliceFlags;

typedef enum {
  G_FILE_COPY_NONE = 0,
  G_FILE_COPY_OVERWRITE = 1 << 0,
  G_FILE_COPY_BACKUP = 1 << 1,
  G_FILE_COPY_NOFOLLOW_SYMLINKS = 1 << 2,
  G_FILE_COPY_ALL_METADATA = 1 << 3,
  G_FILE_COPY_NO_FALLBACK_FOR_MOVE = 1 << 4,
  G_FILE_COPY_TARGET_DEFAULT_PERMS = 1 << 5
} GFileCopyFlags;

typedef enum {
  G_FILE_CREATE_NONE = 0,
  G_FILE_CREATE_PRIVATE = 1 << 0,
  G_FILE_CREATE_REPLACE_DESTINATION = 1 << 1
} GFileCreateFlags;

typedef enum { G_FILE_QUERY_INFO_NONE = 0, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS = 1 << 0 } GFileQueryInfoFlags;

G_END_DECLS

#endif
