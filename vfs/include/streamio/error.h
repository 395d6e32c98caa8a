/* streamio: the error domain G_IO_ERROR, whose codes are the values of GIOErrorEnum. */
#ifndef STREAMIO_ERROR_H
#define STREAMIO_ERROR_H

#include "streamio/types.h"

G_BEGIN_DECLS

#define G_IO_ERROR (g_io_error_quark())

STREAMIO_EXPORT GQuark g_io_error_quark(void);
/* The code for a C runtime error number; G_IO_ERROR_FAILED for numbers without a closer code. */
STREAMIO_EXPORT GIOErrorEnum g_io_error_from_errno(gint err_no);

G_END_DECLS

#endif
