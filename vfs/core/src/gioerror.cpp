// The error domain G_IO_ERROR and the mapping from C runtime error numbers to its codes.
#include <cerrno>

#include "streamio_internal.h"

GQuark g_io_error_quark(void) { return g_quark_from_static_string("g-io-error-quark"); }

// By the errors' names, so the platform's own numbers apply.
GIOErrorEnum g_io_error_from_errno(gint err_no) {
  switch (err_no) {
    case EPERM:
    case EACCES: return G_IO_ERROR_PERMISSION_DENIED;
    case ENOENT: return G_IO_ERROR_NOT_FOUND;
    case EAGAIN: return G_IO_ERROR_WOULD_BLOCK;
    case ENOMEM:
    case ENOSPC: return G_IO_ERROR_NO_SPACE;
    case EBUSY: return G_IO_ERROR_BUSY;
    case EEXIST: return G_IO_ERROR_EXISTS;
    case ENOTDIR: return G_IO_ERROR_NOT_DIRECTORY;
    case EISDIR: return G_IO_ERROR_IS_DIRECTORY;
    case EINVAL: return G_IO_ERROR_INVALID_ARGUMENT;
    case EMFILE: return G_IO_ERROR_TOO_MANY_OPEN_FILES;
    case EROFS: return G_IO_ERROR_READ_ONLY;
    case ENAMETOOLONG: return G_IO_ERROR_FILENAME_TOO_LONG;
    case ENOTEMPTY: return G_IO_ERROR_NOT_EMPTY;
    case ELOOP: return G_IO_ERROR_TOO_MANY_LINKS;
    default: return G_IO_ERROR_FAILED;
  }
}
