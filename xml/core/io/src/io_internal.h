// What the I/O code shares inside the core: its error numbers, the sizes of its buffers, the default
// sources and sinks the registries hold, and the helpers for file names.
#pragma once

#include "quorle/io.h"

namespace quorle::io {

// Error numbers of the I/O domain beyond those the errno picks.
enum : int {
  kErrUnknown = 1500,
  kErrNetworkAttempt = 1543,
  kErrEncoder = 1544,
  kErrFlush = 1545,
  kErrWrite = 1546,
  kErrNoInput = 1547,
  kErrBufferFull = 1548,
  kErrLoad = 1549,
};

constexpr int kMinimumRead = 4000;
constexpr int kDetectionRead = 4;  // reads of exactly this size stay that small
constexpr int kWriteThreshold = 4000;  // pending bytes before the sink is called
constexpr int kWriteChunk = 16000;
constexpr int kConvertedInitialSize = 4000;
constexpr int kMaxCallbacks = 15;

// Registry of one direction: slot order is registration order, walked from the newest down.
struct InputSlot {
  xmlInputMatchCallback match;
  xmlInputOpenCallback open;
  xmlInputReadCallback read;
  xmlInputCloseCallback close;
};
struct OutputSlot {
  xmlOutputMatchCallback match;
  xmlOutputOpenCallback open;
  xmlOutputWriteCallback write;
  xmlOutputCloseCallback close;
};

// The path a file callback opens: the name without a "file://localhost" or "file://" prefix, and in
// the read open also without "file:", so that the path keeps its leading "/".
const char *strip_file_prefix(const char *name, bool allow_short_prefix);
// A %-unescaped copy of name (xmlFree), or none when it cannot be made or would hold a zero byte,
// which would silently cut the name.
char *unescape_name(const char *name);
// Whether name (a path or a file URL, escaped or not) is that of a file that exists but is not a
// regular one: a pipe, a device or a socket.
bool names_special_file(const char *name);

// Default sources and sinks that are not exported.
int file_flush(void *context);
void *file_open_write(const char *filename);
int file_write(void *context, const char *buffer, int len);
int gzfile_match(const char *filename);
void *gzfile_open(const char *filename);
void *gzfile_open_write(const char *filename, int compression);
int gzfile_read(void *context, char *buffer, int len);
int gzfile_write(void *context, const char *buffer, int len);
int gzfile_close(void *context);

void *http_default_open_write(const char *filename);
int http_write(void *context, const char *buffer, int len);
int http_close_put(void *context);
int http_close_post(void *context);

}  // namespace quorle::io

namespace quorle::io {

bool input_callbacks_initialized();
bool output_callbacks_initialized();
int input_callback_count();
const InputSlot &input_slot(int i);
int output_callback_count();
const OutputSlot &output_slot(int i);

}  // namespace quorle::io

namespace quorle::io {

// Whether URL names an existing local file (1) or directory (2); 0 otherwise.
int xmlNoNetExists(const char *URL);

}  // namespace quorle::io
