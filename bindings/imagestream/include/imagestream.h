/* imagestream: TIFF handles on C++ standard streams. The handle is used and closed with tagimage's
 * functions; the stream stays the caller's and must outlive the handle. */
#ifndef IMAGESTREAM_H
#define IMAGESTREAM_H

#ifndef __cplusplus
#error "imagestream is a C++ interface"
#endif

#include <iosfwd>

#include "imagestream_export.h"
#include "tagimage.h"

static_assert(_GLIBCXX_USE_CXX11_ABI == 1, "imagestream is built for the C++11 library ABI");
static_assert(sizeof(long) == 8 && sizeof(unsigned long) == 8, "imagestream is built for 64-bit long");

/* Writes a TIFF from the stream's put position on (mode "wm"); an empty string stream first gets one NUL
 * so that its position is defined. Null when the open fails or the position does not fit 32 bits. */
IMAGESTREAM_EXPORT TIFF *TIFFStreamOpen(const char *name, std::ostream *os);
/* Reads a TIFF from the stream's get position on (mode "rm"). */
IMAGESTREAM_EXPORT TIFF *TIFFStreamOpen(const char *name, std::istream *is);

#endif
