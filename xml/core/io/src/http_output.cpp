// Documents saved to http:// URLs: the body is collected in memory, plain or gzip-compressed, and sent
// in one PUT or POST request when the output is closed.
#include <string.h>

#include <squeeze.h>

#include "io_internal.h"
#include "quorle/nanohttp.h"

namespace quorle::io {
namespace {

// Bytes arrive through http_write into a context made by xmlIOHTTPOpenW, and close_write turns
// what has gathered into a single request. The context's compression field decides what
// documentBuffer points to: above 0 an xmlZMemBuff fed by append_zmem, otherwise an output buffer
// without a sink, which just grows. Nothing reaches the network before the close, so a refusal by
// the server shows up there and not in a write. The close also frees the context, whether the
// request succeeded or not, so it must be the last use of it.
constexpr uint32_t kZMemInitialSize = 32768;
constexpr int kRawDeflateWindowBits = -15;  // raw deflate: the gzip framing is written here
constexpr int kMemLevel = 8;
constexpr int kExtraTextMax = 500;
constexpr uint32_t kTrailerSize = 8;
// Output room is doubled once it is no larger than a fifth of the input still waiting.
constexpr int kRoomDivisor = 5;
constexpr unsigned char kGzipHeader[] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03};
constexpr const char kContentType[] = "text/xml";
constexpr const char kGzipEncodingHeader[] = "Content-Encoding: gzip\r\n";
constexpr int kHttpSuccessFirst = 200;
constexpr int kHttpSuccessLast = 299;

// One gzip member being built in `data`; out_ptr and out_left describe its free part.
struct xmlZMemBuff {
  // The whole allocation. The bytes in use are size minus stream.out_left, so code that changes
  // data or size must reset out_ptr and out_left to match.
  uint32_t size;
  uint32_t crc;
  unsigned char *data;
  z_stream_rec stream;
};

struct xmlHTTPWriteCtxt {
  // Doubles as the type tag of documentBuffer, which is cast by it in the write, close and free
  // paths; the two must be set together.
  int compression;
  char *uri;
  void *documentBuffer;
};

void write_error(const char *fmt, const char *a, int n, const char *b, int m) {
  char text[kExtraTextMax];
  xmlStrPrintf(reinterpret_cast<xmlChar *>(text), sizeof text, reinterpret_cast<const xmlChar *>(fmt), a, n, b, m);
  __xmlIOErr(XML_FROM_IO, kErrWrite, text);
}

// Expects a stream that deflateInit2_ has set up, which is why the failure paths of create_zmem
// free the pieces themselves.
void free_zmem(xmlZMemBuff *buff) {
  if (buff == nullptr) return;
  if (buff->data != nullptr) xmlFree(buff->data);
  deflateEnd(&buff->stream);
  xmlFree(buff);
}

xmlZMemBuff *create_zmem(int level) {
  if (level < 1 || level > 9) return nullptr;
  auto *buff = static_cast<xmlZMemBuff *>(xmlMalloc(sizeof(xmlZMemBuff)));
  if (buff == nullptr) {
    xmlIOErrMemory("creating buffer context");
    return nullptr;
  }
  memset(buff, 0, sizeof *buff);
  buff->size = kZMemInitialSize;
  buff->data = static_cast<unsigned char *>(xmlMalloc(buff->size));
  if (buff->data == nullptr) {
    xmlFree(buff);
    xmlIOErrMemory("creating buffer");
    return nullptr;
  }
  int z = deflateInit2_(&buff->stream, level, METHOD_DEFLATE, kRawDeflateWindowBits, kMemLevel, STRATEGY_DEFAULT,
                        SQ_VERSION_TEXT, sizeof(z_stream_rec));
  if (z != STATUS_OK) {
    xmlFree(buff->data);
    xmlFree(buff);
    char text[kExtraTextMax];
    xmlStrPrintf(reinterpret_cast<xmlChar *>(text), sizeof text,
                 reinterpret_cast<const xmlChar *>("xmlCreateZMemBuff:  %s %d\n"),
                 "Error initializing compression context.  SQUEEZE error:", z);
    __xmlIOErr(XML_FROM_IO, kErrWrite, text);
    return nullptr;
  }
  // The starting value of the checksum; append_zmem continues from it.
  buff->crc = crc32(0, nullptr, 0);
  memcpy(buff->data, kGzipHeader, sizeof kGzipHeader);
  // Deflate output starts right behind the ten header bytes, which leaves 32758 of the 32768 free
  // and counts the header in the final length.
  buff->stream.out_ptr = buff->data + sizeof kGzipHeader;
  buff->stream.out_left = buff->size - sizeof kGzipHeader;
  return buff;
}

int extend_zmem(xmlZMemBuff *buff, uint32_t amount) {
  if (buff == nullptr) return -1;
  if (amount == 0) return 0;
  // Taken before the reallocation, because out_ptr points into a block that may move.
  uint32_t used = buff->size - buff->stream.out_left;
  uint64_t wanted = uint64_t{buff->size} + amount;
  // The sum is 64 bits wide so that it cannot wrap: doubling 0x80000000 gives 2^32, which takes
  // the failure path. When xmlRealloc fails, data still holds the old block for free_zmem to
  // release.
  auto *grown = wanted <= UINT32_MAX ? static_cast<unsigned char *>(xmlRealloc(buff->data, wanted)) : nullptr;
  if (grown == nullptr) {
    char text[kExtraTextMax];
    xmlStrPrintf(reinterpret_cast<xmlChar *>(text), sizeof text,
                 reinterpret_cast<const xmlChar *>("xmlZMemBuffExtend:  %s %lu bytes.\n"),
                 "Allocation failure extending output buffer to", static_cast<unsigned long>(wanted));
    __xmlIOErr(XML_FROM_IO, kErrWrite, text);
    return -1;
  }
  buff->data = grown;
  buff->size = static_cast<uint32_t>(wanted);
  buff->stream.out_ptr = grown + used;
  buff->stream.out_left = buff->size - used;
  return 0;
}

int append_zmem(xmlZMemBuff *buff, const char *bytes, int len) {
  buff->stream.in_ptr = reinterpret_cast<const uint8_t *>(bytes);
  buff->stream.in_left = static_cast<uint32_t>(len);
  while (buff->stream.in_left != 0) {
    // With 200000 bytes waiting and 32758 free, 200000 / 5 = 40000 is the larger, so the buffer
    // doubles to 65536. Below 5 waiting bytes the quotient is 0 and growth waits until no room is
    // left. The test runs again before each deflate call.
    if (buff->stream.out_left <= buff->stream.in_left / kRoomDivisor && extend_zmem(buff, buff->size) < 0) return -1;
    int z = deflate(&buff->stream, FLUSH_NONE);
    if (z != STATUS_OK) {
      write_error("xmlZMemBuffAppend:  %s %d %s - %d", "Compression error while appending", len,
                  "bytes to buffer.  SQUEEZE error", z);
      return -1;
    }
  }
  // The gzip trailer needs the checksum of the uncompressed bytes, so it covers the input and not
  // the output. A failed append returns earlier and leaves it unchanged.
  buff->crc = crc32(buff->crc, reinterpret_cast<const uint8_t *>(bytes), static_cast<uint32_t>(len));
  return len;
}

void put_le32(unsigned char *p, uint32_t v) {
  // Lowest byte first, as gzip stores its numbers: 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Finishes the member; its length, or -1.
int finish_zmem(xmlZMemBuff *buff) {
  int z;
  // STATUS_OK here means that the stream has more to write than there was room for, so the buffer
  // doubles and the call is repeated until the end of the stream is reported.
  while ((z = deflate(&buff->stream, FLUSH_FINISH)) == STATUS_OK)
    if (extend_zmem(buff, buff->size) < 0) return -1;
  if (z != STATUS_STREAM_END) {
    char text[kExtraTextMax];
    xmlStrPrintf(reinterpret_cast<xmlChar *>(text), sizeof text,
                 reinterpret_cast<const xmlChar *>("xmlZMemBuffGetContent:  %s - %d\n"),
                 "Error flushing squeeze buffers.  Error code", z);
    __xmlIOErr(XML_FROM_IO, kErrWrite, text);
    return -1;
  }
  // With 3 bytes free of 32768, the buffer grows to 32776 and 11 are free; after the trailer 3
  // remain and the length is 32773.
  if (buff->stream.out_left < kTrailerSize && extend_zmem(buff, kTrailerSize) < 0) return -1;
  put_le32(buff->stream.out_ptr, buff->crc);
  // The second trailer field is the uncompressed length modulo 2^32, so cutting the total to 32
  // bits is what the format asks for.
  put_le32(buff->stream.out_ptr + 4, buff->stream.in_total);
  buff->stream.out_ptr += kTrailerSize;
  buff->stream.out_left -= kTrailerSize;
  return static_cast<int>(buff->size - buff->stream.out_left);
}

void free_write_ctxt(xmlHTTPWriteCtxt *ctxt) {
  if (ctxt->uri != nullptr) xmlFree(ctxt->uri);
  if (ctxt->documentBuffer != nullptr) {
    // Also reached from a failed open, where documentBuffer is still null although compression is
    // already set; the null test above covers that.
    if (ctxt->compression > 0) free_zmem(static_cast<xmlZMemBuff *>(ctxt->documentBuffer));
    else xmlOutputBufferClose(static_cast<xmlOutputBufferPtr>(ctxt->documentBuffer));
  }
  xmlFree(ctxt);
}

int close_write(void *context, const char *method) {
  if (context == nullptr || method == nullptr) return -1;
  auto *ctxt = static_cast<xmlHTTPWriteCtxt *>(context);
  const char *content = nullptr;
  const char *extra_header = nullptr;
  int length = -1;
  if (ctxt->compression > 0) {
    auto *buff = static_cast<xmlZMemBuff *>(ctxt->documentBuffer);
    length = finish_zmem(buff);
    if (length >= 0) {
      // Points into the buffer that the context owns, so the context must outlive the request. If
      // finishing failed, content stays null and no request is made.
      content = reinterpret_cast<const char *>(buff->data);
      extra_header = kGzipEncodingHeader;
    }
  } else {
    auto *doc = static_cast<xmlOutputBufferPtr>(ctxt->documentBuffer);
    // The plain buffer has neither encoder nor sink, so the complete body is still in pending.
    content = reinterpret_cast<const char *>(doc->pending->content);
    length = static_cast<int>(doc->pending->used);
  }
  int ret = -1;
  if (content == nullptr) {
    char text[kExtraTextMax];
    xmlStrPrintf(reinterpret_cast<xmlChar *>(text), sizeof text,
                 reinterpret_cast<const xmlChar *>("xmlIOHTTPCloseWrite:  %s '%s' %s '%s'.\n"),
                 "Error retrieving content.\nUnable to", method, "data to URI", ctxt->uri);
    __xmlIOErr(XML_FROM_IO, kErrWrite, text);
  } else {
    char *content_type = const_cast<char *>(kContentType);
    // content_type goes in as the type of the body and may come back pointing to another string,
    // which is then freed below. A null handle leaves ret at -1.
    void *http = xmlNanoHTTPMethod(ctxt->uri, method, content, &content_type, extra_header, length);
    if (http != nullptr) {
      int status = xmlNanoHTTPReturnCode(http);
      if (status >= kHttpSuccessFirst && status <= kHttpSuccessLast) {
        ret = 0;
      } else {
        char text[kExtraTextMax];
        xmlStrPrintf(reinterpret_cast<xmlChar *>(text), sizeof text,
                     reinterpret_cast<const xmlChar *>("xmlIOHTTPCloseWrite: HTTP '%s' of %d %s\n'%s' %s %d\n"), method,
                     length, "bytes to URI", ctxt->uri, "failed.  HTTP return code:", status);
        __xmlIOErr(XML_FROM_IO, kErrWrite, text);
      }
      xmlNanoHTTPClose(http);
      if (content_type != kContentType) xmlFree(content_type);
    }
  }
  free_write_ctxt(ctxt);
  return ret;
}

}  // namespace

// Level 0 selects the plain body. __xmlOutputBufferCreateFilename calls xmlIOHTTPOpenW itself for
// http names, so that a compression level can get through.
void *http_default_open_write(const char *filename) { return xmlIOHTTPOpenW(filename, 0); }

int http_write(void *context, const char *buffer, int len) {
  auto *ctxt = static_cast<xmlHTTPWriteCtxt *>(context);
  if (ctxt == nullptr || ctxt->documentBuffer == nullptr || buffer == nullptr) return -1;
  if (len <= 0) return len;
  // The two branches count differently: append_zmem returns len, while xmlOutputBufferWrite
  // returns 0 for a small write that it merely stages. Only a negative result is a failure.
  int ret = ctxt->compression > 0
                ? append_zmem(static_cast<xmlZMemBuff *>(ctxt->documentBuffer), buffer, len)
                : xmlOutputBufferWrite(static_cast<xmlOutputBufferPtr>(ctxt->documentBuffer), len, buffer);
  if (ret < 0) {
    char text[kExtraTextMax];
    xmlStrPrintf(reinterpret_cast<xmlChar *>(text), sizeof text,
                 reinterpret_cast<const xmlChar *>("xmlIOHTTPWrite:  %s\n%s '%s'.\n"),
                 "Error appending to internal buffer.", "Error sending document to URI", ctxt->uri);
    __xmlIOErr(XML_FROM_IO, kErrWrite, text);
  }
  return ret;
}

int http_close_put(void *context) { return close_write(context, "PUT"); }

int http_close_post(void *context) { return close_write(context, "POST"); }

}  // namespace quorle::io

extern "C" QUORLE_EXPORT void *xmlIOHTTPOpenW(const char *post_uri, int compression) {
  using namespace quorle::io;
  if (post_uri == nullptr) return nullptr;
  auto *ctxt = static_cast<xmlHTTPWriteCtxt *>(xmlMalloc(sizeof(xmlHTTPWriteCtxt)));
  if (ctxt == nullptr) {
    xmlIOErrMemory("creating HTTP output context");
    return nullptr;
  }
  // Zeroing makes compression 0 and documentBuffer null, the state that free_write_ctxt can handle
  // at any later failure.
  memset(ctxt, 0, sizeof *ctxt);
  ctxt->uri = xmlMemStrdup(post_uri);
  if (ctxt->uri == nullptr) {
    xmlIOErrMemory("copying URI");
    xmlFree(ctxt);
    return nullptr;
  }
  // Levels outside 1 to 9 do not fail the open; they select the plain body.
  if (compression >= 1 && compression <= 9) {
    ctxt->compression = compression;
    ctxt->documentBuffer = create_zmem(compression);
  } else {
    ctxt->documentBuffer = xmlAllocOutputBufferInternal(nullptr);
  }
  if (ctxt->documentBuffer == nullptr) {
    free_write_ctxt(ctxt);
    return nullptr;
  }
  return ctxt;
}
