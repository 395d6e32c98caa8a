// Input buffers: byte sources for the parser that read through callbacks and decode into UTF-8.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <squeeze.h>

#include "io_internal.h"

// A buffer pairs a read callback and its context with decoded, the text the parser consumes. Grow
// reads into the free end of decoded; when a decoder is set, the bytes are moved on to rawBytes
// and decode_raw appends their converted form to decoded. Push enters the same path with bytes
// from the caller. The create functions differ mainly in which callbacks they install, and
// xmlFreeParserInputBuffer runs the close callback. Once ioError is set, Grow, Read and Push
// return -1 for the rest of the buffer's life.
static_assert(sizeof(xmlParserInputBuffer) == 64);
// These offsets assume 8-byte pointers. Inserting, reordering or resizing a field stops the build
// here, before code built against the old layout can misread the struct.
static_assert(offsetof(xmlParserInputBuffer, readCallback) == 8);
static_assert(offsetof(xmlParserInputBuffer, closeCallback) == 16);
static_assert(offsetof(xmlParserInputBuffer, decoder) == 24);
static_assert(offsetof(xmlParserInputBuffer, decoded) == 32);
static_assert(offsetof(xmlParserInputBuffer, rawBytes) == 40);
static_assert(offsetof(xmlParserInputBuffer, compressed) == 48);
static_assert(offsetof(xmlParserInputBuffer, ioError) == 52);
static_assert(offsetof(xmlParserInputBuffer, rawConsumed) == 56);

namespace quorle::io {
namespace {

// Memory sources hold all their bytes from the start.
int xmlNop(void *, char *, int) { return 0; }

// Replaces the read callback once a source is exhausted or failed.
int endOfInput(void *, char *, int) { return 0; }

// The descriptor travels inside the context pointer itself, so descriptor 0 is a null context and
// must not be taken for a missing one.
int fd_read(void *context, char *buffer, int len) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(context));
  ssize_t n = read(fd, buffer, static_cast<size_t>(len < 0 ? 0 : len));
  if (n < 0) __xmlIOErr(XML_FROM_IO, 0, "read()");
  return static_cast<int>(n);
}

int fd_close(void *context) {
  int ret = close(static_cast<int>(reinterpret_cast<intptr_t>(context)));
  if (ret < 0) __xmlIOErr(XML_FROM_IO, 0, "close()");
  return ret;
}

int initial_size() { return 2 * *__xmlDefaultBufferSize(); }

// Reports the error and records it for good; no function here resets ioError.
void set_sticky(xmlParserInputBufferPtr in, int code) {
  xmlIOErr(code, nullptr);
  in->ioError = code;
}

// Hands raw bytes to the decoder, keeping the count of raw bytes it consumed. With none, the bytes an
// earlier call left undecoded (after a switch decoded only the first line) are decoded.
int decode_raw(xmlParserInputBufferPtr in, const char *bytes, int len) {
  if (len == 0 && in->rawBytes == nullptr) return 0;
  // A buffer allocated without a decoder has no rawBytes, so it is created when a decoder set
  // later first gets input.
  if (in->rawBytes == nullptr) {
    in->rawBytes = xmlBufferCreateSize(static_cast<size_t>(initial_size()));
    if (in->rawBytes == nullptr) return -1;
    xmlBufferSetAllocationScheme(in->rawBytes, XML_BUFFER_ALLOC_DOUBLE);
  }
  if (xmlBufferAdd(in->rawBytes, reinterpret_cast<const xmlChar *>(bytes), len) != 0) return -1;
  // Measured after the new bytes are added, so leftovers count once they are really consumed: 3
  // left over plus 10 new give 13, and if 1 remains afterwards rawConsumed rises by 12.
  unsigned int before = in->rawBytes->used;
  int ret = xmlCharEncInFunc(in->decoder, in->decoded, in->rawBytes);
  if (ret < 0) {
    set_sticky(in, kErrEncoder);
    return -1;
  }
  in->rawConsumed += before - in->rawBytes->used;
  return ret;
}

// Whether a freshly opened gzip handle passes its file through as plain bytes: the first bytes it
// delivers are then the very bytes it buffered from the file.
int detect_compression(gzhandle *handle) {
  constexpr uint32_t kProbe = 4;
  // The result is 1 for compressed, 0 for plain and -1 for unknown; a file with four or fewer
  // buffered bytes stays unknown.
  if (handle->stream.in_left <= kProbe) return -1;
  // Fetched before gzread, which moves in_ptr forward.
  const uint8_t *buffered = handle->stream.in_ptr;
  char probe[kProbe];
  if (gzread(handle, probe, kProbe) != static_cast<int>(kProbe)) return -1;
  int compressed = memcmp(probe, buffered, kProbe) == 0 ? 0 : 1;
  // The probe consumed four bytes, and without the rewind the parser would miss them.
  gzrewind(handle);
  return compressed;
}

}  // namespace
}  // namespace quorle::io

using namespace quorle::io;

extern "C" {

// The result has no callbacks yet, which suits a buffer fed by Push; until a caller installs a
// read callback, Read returns -1. A null decoder means that bytes enter decoded unchanged.
QUORLE_EXPORT xmlParserInputBufferPtr xmlAllocParserInputBuffer(xmlCharEncoding enc) {
  auto *in = static_cast<xmlParserInputBufferPtr>(xmlMalloc(sizeof(xmlParserInputBuffer)));
  if (in == nullptr) {
    xmlIOErrMemory("creating input buffer");
    return nullptr;
  }
  memset(in, 0, sizeof *in);
  in->decoded = xmlBufferCreateSize(static_cast<size_t>(initial_size()));
  if (in->decoded == nullptr) {
    xmlFree(in);
    return nullptr;
  }
  xmlBufferSetAllocationScheme(in->decoded, XML_BUFFER_ALLOC_DOUBLE);
  in->decoder = xmlGetCharEncodingHandler(enc);
  if (in->decoder != nullptr) {
    in->rawBytes = xmlBufferCreateSize(static_cast<size_t>(initial_size()));
    if (in->rawBytes == nullptr) {
      xmlCharEncCloseFunc(in->decoder);
      xmlBufferFree(in->decoded);
      xmlFree(in);
      return nullptr;
    }
    xmlBufferSetAllocationScheme(in->rawBytes, XML_BUFFER_ALLOC_DOUBLE);
  }
  // Unknown; the filename path may replace it with 0 or 1.
  in->compressed = -1;
  return in;
}

QUORLE_EXPORT void xmlFreeParserInputBuffer(xmlParserInputBufferPtr in) {
  if (in == nullptr) return;
  if (in->rawBytes != nullptr) xmlBufferFree(in->rawBytes);
  if (in->decoder != nullptr) xmlCharEncCloseFunc(in->decoder);
  // Runs after earlier read errors too, so the context is released in every case. Memory sources
  // set no close callback, and their bytes are left to the caller.
  if (in->closeCallback != nullptr) in->closeCallback(in->context);
  if (in->decoded != nullptr) xmlBufferFree(in->decoded);
  xmlFree(in);
}

QUORLE_EXPORT xmlParserInputBufferPtr __xmlParserInputBufferCreateFilename(const char *URI, int enc) {
  if (!input_callbacks_initialized()) xmlRegisterDefaultInputCallbacks();
  if (URI == nullptr) return nullptr;
  void *context = nullptr;
  int i = input_callback_count() - 1;
  // The newest registration is asked first. A handler that matches but cannot open the name does
  // not end the search; older ones still get their turn.
  for (; i >= 0; i--) {
    const InputSlot &slot = input_slot(i);
    if (slot.match != nullptr && slot.match(URI) != 0 && slot.open != nullptr) {
      context = slot.open(URI);
      if (context != nullptr) break;
    }
  }
  if (context == nullptr) return nullptr;
  // The break left i at the handler that opened the context, and its read and close must be the
  // ones used with it.
  const InputSlot &slot = input_slot(i);
  xmlParserInputBufferPtr in = xmlAllocParserInputBuffer(static_cast<xmlCharEncoding>(enc));
  if (in == nullptr) {
    if (slot.close != nullptr) slot.close(context);
    return nullptr;
  }
  in->context = context;
  in->readCallback = slot.read;
  in->closeCallback = slot.close;
  // The cast to gzhandle holds just for contexts that gzfile_open made, so other handlers keep -1,
  // and so does the name "-".
  if (slot.open == gzfile_open && strcmp(URI, "-") != 0)
    in->compressed = detect_compression(static_cast<gzhandle *>(context));
  return in;
}

QUORLE_EXPORT xmlParserInputBufferPtr xmlParserInputBufferCreateFilename(const char *URI, xmlCharEncoding enc) {
  xmlParserInputBufferCreateFilenameFunc hook = *__xmlParserInputBufferCreateFilenameValue();
  // An installed hook replaces the handler search completely; it can call the __ variant to get
  // the default behaviour.
  return hook != nullptr ? hook(URI, enc) : __xmlParserInputBufferCreateFilename(URI, enc);
}

QUORLE_EXPORT xmlParserInputBufferPtr xmlParserInputBufferCreateFile(FILE *file, xmlCharEncoding enc) {
  if (!input_callbacks_initialized()) xmlRegisterDefaultInputCallbacks();
  if (file == nullptr) return nullptr;
  xmlParserInputBufferPtr in = xmlAllocParserInputBuffer(enc);
  if (in == nullptr) return nullptr;
  in->context = file;
  in->readCallback = xmlFileRead;
  in->closeCallback = file_flush;
  return in;
}

QUORLE_EXPORT xmlParserInputBufferPtr xmlParserInputBufferCreateFd(int fd, xmlCharEncoding enc) {
  if (fd < 0) return nullptr;
  xmlParserInputBufferPtr in = xmlAllocParserInputBuffer(enc);
  if (in == nullptr) return nullptr;
  in->context = reinterpret_cast<void *>(static_cast<intptr_t>(fd));
  in->readCallback = fd_read;
  // The buffer takes over the descriptor and closes it when freed, unlike xmlOutputBufferCreateFd.
  // If creation fails, the descriptor stays open and with the caller.
  in->closeCallback = fd_close;
  return in;
}

QUORLE_EXPORT xmlParserInputBufferPtr xmlParserInputBufferCreateMem(const char *mem, int size, xmlCharEncoding enc) {
  if (size <= 0 || mem == nullptr) return nullptr;
  xmlParserInputBufferPtr in = xmlAllocParserInputBuffer(enc);
  if (in == nullptr) return nullptr;
  in->context = const_cast<char *>(mem);
  in->readCallback = xmlNop;
  // The bytes go straight to decoded, even when enc supplied a decoder. xmlNop then answers the
  // first Grow with 0, the end of input.
  if (xmlBufferAdd(in->decoded, reinterpret_cast<const xmlChar *>(mem), size) != 0) {
    xmlFreeParserInputBuffer(in);
    return nullptr;
  }
  return in;
}

QUORLE_EXPORT xmlParserInputBufferPtr xmlParserInputBufferCreateStatic(const char *mem, int size, xmlCharEncoding enc) {
  if (size <= 0 || mem == nullptr) return nullptr;
  auto *in = static_cast<xmlParserInputBufferPtr>(xmlMalloc(sizeof(xmlParserInputBuffer)));
  if (in == nullptr) {
    xmlIOErrMemory("creating input buffer");
    return nullptr;
  }
  memset(in, 0, sizeof *in);
  in->decoded = xmlBufferCreateStatic(const_cast<char *>(mem), static_cast<size_t>(size));
  if (in->decoded == nullptr) {
    xmlFree(in);
    return nullptr;
  }
  in->decoder = xmlGetCharEncodingHandler(enc);
  if (in->decoder != nullptr) {
    in->rawBytes = xmlBufferCreateSize(static_cast<size_t>(initial_size()));
    if (in->rawBytes == nullptr) {
      // The struct was zeroed and has no close callback yet, so the general free function can
      // handle this half-built state.
      xmlFreeParserInputBuffer(in);
      return nullptr;
    }
  }
  in->compressed = -1;
  in->context = const_cast<char *>(mem);
  // readCallback stays null, so xmlParserInputBufferRead answers from the allocation scheme of
  // decoded.
  return in;
}

QUORLE_EXPORT xmlParserInputBufferPtr xmlParserInputBufferCreateIO(xmlInputReadCallback ioread,
                                                                   xmlInputCloseCallback ioclose, void *ioctx,
                                                                   xmlCharEncoding enc) {
  if (ioread == nullptr) return nullptr;
  xmlParserInputBufferPtr in = xmlAllocParserInputBuffer(enc);
  if (in == nullptr) return nullptr;
  in->context = ioctx;
  in->readCallback = ioread;
  in->closeCallback = ioclose;
  return in;
}

QUORLE_EXPORT int xmlParserInputBufferGrow(xmlParserInputBufferPtr in, int len) {
  if (in == nullptr || in->ioError != 0) return -1;
  // Small and negative requests are raised to a full block: 100 becomes 4000, 5000 stays, and
  // exactly 4 stays 4.
  if (len <= kMinimumRead && len != kDetectionRead) len = kMinimumRead;
  xmlBufferPtr buf = in->decoded;
  if (buf->size <= buf->used) {
    set_sticky(in, kErrBufferFull);
    return -1;
  }
  // One byte more than the read, for the closing zero. In 64 bits, 2147480000 used plus 4000 plus
  // 1 is 2147484001, which exceeds INT32_MAX and is refused instead of wrapping.
  int64_t need = static_cast<int64_t>(buf->used) + len + 1;
  if (need > INT32_MAX) {
    set_sticky(in, kErrBufferFull);
    return -1;
  }
  if (need > buf->size && !xmlBufferResize(buf, static_cast<unsigned int>(need))) {
    xmlIOErrMemory("growing input buffer");
    in->ioError = XML_ERR_NO_MEMORY;
    return -1;
  }
  if (in->readCallback == nullptr) {
    set_sticky(in, kErrNoInput);
    return -1;
  }
  // Computed after the resize, which may have moved content.
  char *room = reinterpret_cast<char *>(buf->content + buf->used);
  int res = in->readCallback(in->context, room, len);
  // A source that has ended or failed is not called again; later calls get 0 from endOfInput.
  if (res <= 0) in->readCallback = endOfInput;
  if (res < 0) {
    buf->content[buf->used] = 0;
    return -1;
  }
  if (res > len) res = len;  // a callback claiming more than it was given room for
  if (in->decoder != nullptr) {
    // decode_raw stores the bytes in rawBytes first, so the decoder may then write over the room
    // they were read into. At the end of input res is 0 and leftovers still get decoded. The
    // result counts decoded bytes, not bytes read.
    int ret = decode_raw(in, room, res);
    // The read went to the room of `decoded`; its end must read as a zero again.
    if (ret < 0) buf->content[buf->used] = 0;
    return ret;
  }
  buf->used += static_cast<unsigned int>(res);
  buf->content[buf->used] = 0;
  return res;
}

QUORLE_EXPORT int xmlParserInputBufferRead(xmlParserInputBufferPtr in, int len) {
  if (in == nullptr || in->ioError != 0) return -1;
  if (in->readCallback != nullptr) return xmlParserInputBufferGrow(in, len);
  // For an immutable buffer all text is already there, so a missing callback means the end (0) and
  // not an error.
  return in->decoded->scheme == XML_BUFFER_ALLOC_IMMUTABLE ? 0 : -1;
}

QUORLE_EXPORT int xmlParserInputBufferPush(xmlParserInputBufferPtr in, int len, const char *buf) {
  if (len < 0) return 0;
  if (in == nullptr || in->ioError != 0) return -1;
  // With a decoder the result is the number of decoded bytes, otherwise len. An empty push does
  // not touch leftovers, in contrast to a Grow that reads nothing.
  if (in->decoder != nullptr) return len == 0 ? 0 : decode_raw(in, buf, len);
  if (xmlBufferAdd(in->decoded, reinterpret_cast<const xmlChar *>(buf), len) != 0) return -1;
  return len;
}

}  // extern "C"
