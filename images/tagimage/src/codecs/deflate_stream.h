// The zlib-stream glue of the Deflate and PixarLog codecs: a strip's or tile's stream read into the caller's
// buffer, or made into the raw buffer that goes to the file each time it fills.
#pragma once

#include "squeeze.h"
#include "tagimage_io.h"

namespace deflate_stream {

// Squeeze's message for the stream's last error.
const char *message(const z_stream_rec &stream);

// Inflates until the stream's output is full, one call at least; a stream with a damaged stretch resumes at
// its next full-flush point. A stream that ends early is reported as short by the row `module` is at.
bool inflate_all(TIFF *tif, z_stream_rec &stream, const char *module);

// Deflates the stream's input, one call at least, handing the raw buffer to the file each time it fills.
bool deflate_all(TIFF *tif, z_stream_rec &stream, const char *module);

// Ends the stream and hands what remains of it to the file.
bool finish(TIFF *tif, z_stream_rec &stream, const char *module);

}  // namespace deflate_stream
