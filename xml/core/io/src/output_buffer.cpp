// Output buffers: byte sinks that take UTF-8, encode it and hand it to a write callback in large chunks.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "io_internal.h"
#include "quorle/uri.h"

// Text enters pending through Write or WriteEscape. With an encoder it is converted into
// converted, otherwise pending itself is the staging buffer, and staged bytes go to the write
// callback once about 4000 have gathered. Flush pushes out the remainder, and Close flushes, runs
// the close callback and frees everything. Errors from the encoder or the sink are kept in
// ioError, after which Write, WriteEscape and Flush return -1; Close must still be called to
// release the buffer.
static_assert(sizeof(xmlOutputBuffer) == 56);
static_assert(offsetof(xmlOutputBuffer, writeCallback) == 8);
static_assert(offsetof(xmlOutputBuffer, closeCallback) == 16);
static_assert(offsetof(xmlOutputBuffer, encoder) == 24);
static_assert(offsetof(xmlOutputBuffer, pending) == 32);
static_assert(offsetof(xmlOutputBuffer, converted) == 40);
static_assert(offsetof(xmlOutputBuffer, written) == 48);
static_assert(offsetof(xmlOutputBuffer, ioError) == 52);

namespace quorle::io {
namespace {

constexpr int kEscapeMinRoom = 40;
constexpr int kEscapeGrowth = 100;
constexpr int kConvPartial = -3;

int buffer_write(void *context, const char *buffer, int len) {
  if (xmlBufferAdd(static_cast<xmlBufferPtr>(context), reinterpret_cast<const xmlChar *>(buffer), len) != 0) return -1;
  return len;
}

// May write less than asked; write_staged then removes just the accepted part, and the rest stays
// staged for a later call.
int fd_write(void *context, const char *buffer, int len) {
  if (len <= 0) return 0;
  ssize_t n = write(static_cast<int>(reinterpret_cast<intptr_t>(context)), buffer, static_cast<size_t>(len));
  if (n < 0) __xmlIOErr(XML_FROM_IO, 0, "write()");
  return static_cast<int>(n);
}

void set_sticky(xmlOutputBufferPtr out, int code) {
  xmlIOErr(code, nullptr);
  out->ioError = code;
}

// Encodes what is pending; false after an encoder failure, which is then sticky.
bool encode_pending(xmlOutputBufferPtr out, bool partial_is_failure) {
  // A write may end in the middle of a character, so kConvPartial is tolerated there and the rest
  // waits in pending. A flush passes true, since no further bytes can be counted on.
  int ret = xmlCharEncOutFunc(out->encoder, out->converted, out->pending);
  if (ret < 0 && (partial_is_failure || ret != kConvPartial)) {
    set_sticky(out, kErrEncoder);
    return false;
  }
  return true;
}

// An encoder attached after creation finds no converted buffer, so it is made on first use.
bool ensure_converted(xmlOutputBufferPtr out) {
  if (out->converted == nullptr) out->converted = xmlBufferCreate();
  return out->converted != nullptr;
}

// Hands `count` bytes of the staging buffer to the sink; the result of the callback, or -1.
int write_staged(xmlOutputBufferPtr out, int count, int failure_code) {
  xmlBufferPtr staged = out->encoder != nullptr ? out->converted : out->pending;
  int ret = out->writeCallback(out->context, reinterpret_cast<const char *>(staged->content), count);
  if (ret < 0) {
    set_sticky(out, failure_code);
    return ret;
  }
  // A sink can report more than it was offered. http_write without compression returns the total
  // its own buffer holds: after two writes of 4000 the second reports 8000, and the clamp keeps
  // the shrink at 4000.
  xmlBufferShrink(staged, static_cast<unsigned int>(ret > count ? count : ret));
  out->written += ret;
  return ret;
}

int staged_count(const xmlOutputBuffer *out) {
  return static_cast<int>(out->encoder != nullptr ? out->converted->used : out->pending->used);
}

// On entry *outlen and *inlen give the room and the input length; on return they give what was
// written and consumed. "a<b" with room for 5 yields "a&lt;", so *outlen is 5, *inlen is 2 and the
// caller passes "b" again.
int escape_content(unsigned char *out, int *outlen, const unsigned char *in, int *inlen) {
  struct Escape {
    unsigned char c;
    const char *text;
    int length;
  };
  static constexpr Escape kEscapes[] = {{'<', "&lt;", 4}, {'>', "&gt;", 4}, {'&', "&amp;", 5}, {'\r', "&#13;", 5}};
  unsigned char *o = out, *oend = out + *outlen;
  const unsigned char *p = in, *end = in + *inlen;
  while (p < end && o < oend) {
    const Escape *escape = nullptr;
    for (const Escape &e : kEscapes)
      if (e.c == *p) escape = &e;
    if (escape == nullptr) {
      *o++ = *p++;
      continue;
    }
    // An escape is written whole or not at all; stopping here leaves its character unconsumed for
    // the next call.
    if (oend - o < escape->length) break;
    memcpy(o, escape->text, static_cast<size_t>(escape->length));
    o += escape->length;
    p++;
  }
  *outlen = static_cast<int>(o - out);
  *inlen = static_cast<int>(p - in);
  return 0;
}

xmlOutputBufferPtr alloc_output(xmlCharEncodingHandlerPtr encoder, bool io_scheme) {
  auto *out = static_cast<xmlOutputBufferPtr>(xmlMalloc(sizeof(xmlOutputBuffer)));
  if (out == nullptr) {
    xmlIOErrMemory("creating output buffer");
    return nullptr;
  }
  memset(out, 0, sizeof *out);
  out->pending = xmlBufferCreate();
  if (out->pending == nullptr) {
    xmlFree(out);
    return nullptr;
  }
  if (io_scheme) {
    out->pending->scheme = XML_BUFFER_ALLOC_IO;
    // Under the IO scheme allocStart remembers where the allocation begins, so content may move
    // ahead of it as bytes are taken off the front. Both start out equal.
    out->pending->allocStart = out->pending->content;
  }
  out->encoder = encoder;
  if (encoder != nullptr) {
    out->converted = xmlBufferCreateSize(kConvertedInitialSize);
    // A failure here leaves the encoder with the caller; it belongs to the buffer only once this
    // function succeeds.
    if (out->converted == nullptr) {
      xmlBufferFree(out->pending);
      xmlFree(out);
      return nullptr;
    }
    // A call without input comes before any text, so that an encoding with a start sequence, such
    // as a byte order mark, can put it first.
    xmlCharEncOutFunc(encoder, out->converted, nullptr);
  }
  return out;
}

}  // namespace
}  // namespace quorle::io

using namespace quorle::io;

extern "C" {

QUORLE_EXPORT xmlOutputBufferPtr xmlAllocOutputBuffer(xmlCharEncodingHandlerPtr encoder) {
  return alloc_output(encoder, false);
}

QUORLE_EXPORT xmlOutputBufferPtr xmlAllocOutputBufferInternal(xmlCharEncodingHandlerPtr encoder) {
  return alloc_output(encoder, true);
}

QUORLE_EXPORT xmlOutputBufferPtr xmlOutputBufferCreateIO(xmlOutputWriteCallback iowrite, xmlOutputCloseCallback ioclose,
                                                         void *ioctx, xmlCharEncodingHandlerPtr encoder) {
  if (iowrite == nullptr) return nullptr;
  xmlOutputBufferPtr out = xmlAllocOutputBufferInternal(encoder);
  // The close callback is not run on failure, so ioctx is still the caller's to release.
  if (out == nullptr) return nullptr;
  out->context = ioctx;
  out->writeCallback = iowrite;
  out->closeCallback = ioclose;
  return out;
}

QUORLE_EXPORT xmlOutputBufferPtr __xmlOutputBufferCreateFilename(const char *URI, xmlCharEncodingHandlerPtr encoder,
                                                                 int compression) {
  if (!output_callbacks_initialized()) xmlRegisterDefaultOutputCallbacks();
  if (URI == nullptr) return nullptr;
  // Stays true for a name that does not parse as a URI; such a name is tried as it stands.
  bool is_file = true;
  char *unescaped = nullptr;
  xmlURIPtr parsed = xmlParseURI(URI);
  if (parsed != nullptr) {
    if (parsed->scheme == nullptr ||
        xmlStrEqual(reinterpret_cast<const xmlChar *>(parsed->scheme), reinterpret_cast<const xmlChar *>("file")))
      unescaped = unescape_name(URI);
    else is_file = false;
    xmlFreeURI(parsed);
  }
  // The unescaped form comes first: for "a%20b.xml" that is "a b.xml", and the literal name is
  // tried if no sink opens it. A null first entry is skipped.
  const char *names[2] = {unescaped, URI};
  for (const char *name : names) {
    if (name == nullptr) continue;
    // Compression of files bypasses the registry, whose open callback takes no level. If this open
    // fails, the handlers below are still tried and would write uncompressed.
    if (compression >= 1 && compression <= 9 && is_file) {
      void *gz = gzfile_open_write(name, compression);
      if (gz != nullptr) {
        // name may be this very string, so it is freed after the open and not used again.
        if (unescaped != nullptr) xmlFree(unescaped);
        xmlOutputBufferPtr out = xmlAllocOutputBufferInternal(encoder);
        if (out == nullptr) {
          gzfile_close(gz);
          return nullptr;
        }
        out->context = gz;
        out->writeCallback = gzfile_write;
        out->closeCallback = gzfile_close;
        return out;
      }
    }
    for (int i = output_callback_count() - 1; i >= 0; i--) {
      const OutputSlot &slot = output_slot(i);
      if (slot.match == nullptr || slot.match(name) == 0) continue;
      // The HTTP sink is opened directly to hand over the level. Its context is an
      // xmlHTTPWriteCtxt, so the slot's write and close must be the ones that work on that type.
      void *context = slot.match == xmlIOHTTPMatch ? xmlIOHTTPOpenW(name, compression)
                      : slot.open != nullptr       ? slot.open(name)
                                                   : nullptr;
      if (context == nullptr) continue;
      if (unescaped != nullptr) xmlFree(unescaped);
      xmlOutputBufferPtr out = xmlAllocOutputBufferInternal(encoder);
      if (out == nullptr) {
        // The context is already open at this point and has no other owner, so it is closed here.
        if (slot.close != nullptr) slot.close(context);
        return nullptr;
      }
      out->context = context;
      out->writeCallback = slot.write;
      out->closeCallback = slot.close;
      return out;
    }
  }
  if (unescaped != nullptr) xmlFree(unescaped);
  return nullptr;
}

QUORLE_EXPORT xmlOutputBufferPtr xmlOutputBufferCreateFilename(const char *URI, xmlCharEncodingHandlerPtr encoder,
                                                               int compression) {
  xmlOutputBufferCreateFilenameFunc hook = *__xmlOutputBufferCreateFilenameValue();
  // A hook, when set, takes over entirely, including the choice of compression.
  return hook != nullptr ? hook(URI, encoder, compression) : __xmlOutputBufferCreateFilename(URI, encoder, compression);
}

QUORLE_EXPORT xmlOutputBufferPtr xmlOutputBufferCreateFile(FILE *file, xmlCharEncodingHandlerPtr encoder) {
  if (!output_callbacks_initialized()) xmlRegisterDefaultOutputCallbacks();
  if (file == nullptr) return nullptr;
  return xmlOutputBufferCreateIO(file_write, file_flush, file, encoder);
}

QUORLE_EXPORT xmlOutputBufferPtr xmlOutputBufferCreateBuffer(xmlBufferPtr buffer, xmlCharEncodingHandlerPtr encoder) {
  if (buffer == nullptr) return nullptr;
  // No close callback: closing the output leaves the target buffer to its owner, who reads the
  // result from it. The text gets there in chunks, so it is complete only after a flush or close.
  return xmlOutputBufferCreateIO(buffer_write, nullptr, buffer, encoder);
}

QUORLE_EXPORT xmlOutputBufferPtr xmlOutputBufferCreateFd(int fd, xmlCharEncodingHandlerPtr encoder) {
  if (fd < 0) return nullptr;
  // The descriptor is not closed with the buffer; the caller must do that.
  return xmlOutputBufferCreateIO(fd_write, nullptr, reinterpret_cast<void *>(static_cast<intptr_t>(fd)), encoder);
}

QUORLE_EXPORT int xmlOutputBufferWrite(xmlOutputBufferPtr out, int len, const char *buf) {
  if (out == nullptr || out->ioError != 0) return -1;
  if (len < 0) return 0;
  // The common small write: copied behind the staged bytes, which stay below the threshold, so nothing
  // is converted or handed to the sink yet.
  xmlBufferPtr staged = out->pending;
  // With 3900 bytes staged, 50 more take this path, but 100 would reach 4000 and go through the
  // loop. The strict size test keeps one byte for the closing zero.
  if (out->encoder == nullptr && staged != nullptr && staged->scheme != XML_BUFFER_ALLOC_IMMUTABLE && buf != nullptr &&
      len < kWriteThreshold - static_cast<int>(staged->used) &&
      staged->size - staged->used > static_cast<unsigned>(len)) {
    memcpy(staged->content + staged->used, buf, static_cast<size_t>(len));
    staged->used += static_cast<unsigned>(len);
    staged->content[staged->used] = 0;
    return 0;
  }
  int total = 0;
  do {
    int chunk = len > kWriteChunk ? kWriteChunk : len;
    if (out->encoder != nullptr) {
      if (!ensure_converted(out)) return -1;
      if (xmlBufferAdd(out->pending, reinterpret_cast<const xmlChar *>(buf), chunk) != 0) return -1;
      // The last chunk leaves too little to be worth encoding, so it waits in pending for a later
      // write or the flush.
      if (len == chunk && out->pending->used < static_cast<unsigned int>(kWriteThreshold)) return total;
      if (!encode_pending(out, false)) return -1;
    } else if (xmlBufferAdd(out->pending, reinterpret_cast<const xmlChar *>(buf), chunk) != 0) {
      return -1;
    }
    int count = staged_count(out);
    buf += chunk;
    len -= chunk;
    // Checked after the last chunk alone; while input remains, whatever is staged is offered to
    // the sink.
    if (len == 0 && count < kWriteThreshold) return total;
    // Without a sink nothing is removed and the text keeps growing in place, which the plain HTTP
    // body relies on.
    if (out->writeCallback != nullptr) {
      int ret = write_staged(out, count, kErrWrite);
      if (ret < 0) return ret;
    }
    // The result counts staged bytes offered, not len: a small write returns 0, and 40000 bytes
    // into an empty buffer without encoder go out as 16000, 16000 and 8000.
    total += count;
  } while (len > 0);
  return total;
}

QUORLE_EXPORT int xmlOutputBufferWriteString(xmlOutputBufferPtr out, const char *str) {
  if (out == nullptr || out->ioError != 0 || str == nullptr) return -1;
  int len = xmlStrlen(reinterpret_cast<const xmlChar *>(str));
  return len > 0 ? xmlOutputBufferWrite(out, len, str) : 0;
}

QUORLE_EXPORT int xmlOutputBufferWriteEscape(xmlOutputBufferPtr out, const xmlChar *str,
                                             xmlCharEncodingOutputFunc escaping) {
  if (out == nullptr || out->ioError != 0 || str == nullptr || out->pending == nullptr ||
      out->pending->scheme == XML_BUFFER_ALLOC_IMMUTABLE)
    return -1;
  if (escaping == nullptr) escaping = escape_content;
  int len = xmlStrlen(str);
  int total = 0;
  bool progress = true;
  while (len > 0 && progress) {
    xmlBufferPtr pending = out->pending;
    // One byte is held back for the closing zero.
    int64_t room = static_cast<int64_t>(pending->size) - pending->used - 1;
    // With size 100 and 70 used, room is 29 and the buffer grows first. The minimum of 40 ensures
    // that the longest built-in escape, 5 bytes, fits, so escape_content always advances.
    if (room < kEscapeMinRoom) {
      if (xmlBufferGrow(pending, pending->size + kEscapeGrowth) < 0) return -1;
      continue;
    }
    int written = static_cast<int>(room), consumed = len;
    // written and consumed carry limits in and results out. A callback that writes nothing is
    // treated as a failure, which also keeps the loop from spinning.
    if (escaping(pending->content + pending->used, &written, str, &consumed) < 0 || written == 0) return -1;
    // Output without consumed input ends the loop after this round, since the same text would be
    // produced again.
    progress = consumed > 0;
    pending->used += static_cast<unsigned int>(written);
    pending->content[pending->used] = 0;
    int count;
    if (out->encoder != nullptr) {
      if (!ensure_converted(out)) return -1;
      // Everything is escaped and little is pending, so encoding is put off as in
      // xmlOutputBufferWrite.
      if (pending->used < static_cast<unsigned int>(kWriteThreshold) && consumed == len) return total;
      if (!encode_pending(out, false)) return -1;
    }
    count = staged_count(out);
    str += consumed;
    len -= consumed;
    if (len == 0 && count < kWriteThreshold) return total;
    if (out->writeCallback != nullptr) {
      int ret = write_staged(out, count, kErrWrite);
      // With no sink to drain it, pending is given at least 4000 more bytes of size whenever less
      // than that is free.
      if (ret < 0) return ret;
    } else if (pending->size - pending->used < static_cast<unsigned int>(kWriteThreshold) &&
               !xmlBufferResize(pending, pending->size + kWriteThreshold)) {
      return -1;
    }
    total += count;
  }
  return total;
}

QUORLE_EXPORT int xmlOutputBufferFlush(xmlOutputBufferPtr out) {
  if (out == nullptr || out->ioError != 0) return -1;
  // Here an incomplete character at the end is an error, as encode_pending is told to treat it.
  if (out->converted != nullptr && out->encoder != nullptr && !encode_pending(out, true)) return -1;
  if (out->writeCallback == nullptr) return 0;
  // One callback call is made; its result is returned, so a partial write leaves bytes staged and
  // shows up as a smaller number.
  return write_staged(out, staged_count(out), kErrFlush);
}

QUORLE_EXPORT int xmlOutputBufferClose(xmlOutputBufferPtr out) {
  if (out == nullptr) return -1;
  // The result is not needed, because an encoder or sink failure is recorded in ioError and read
  // below.
  if (out->writeCallback != nullptr) xmlOutputBufferFlush(out);
  // Runs even after an error, since the context must be released. It has to follow the flush,
  // which still writes to that context.
  int closed = out->closeCallback != nullptr ? out->closeCallback(out->context) : 0;
  // Both fields are saved because the struct is freed before they are returned.
  int written = out->written;
  int error = out->ioError;
  if (out->converted != nullptr) xmlBufferFree(out->converted);
  if (out->encoder != nullptr) xmlCharEncCloseFunc(out->encoder);
  xmlBufferFree(out->pending);
  xmlFree(out);
  // A recorded error outranks the close result, and a nonzero close result outranks the byte
  // count. For an HTTP sink this is how a refused request reaches the caller.
  if (error != 0) return -1;
  return closed != 0 ? closed : written;
}

}  // extern "C"
