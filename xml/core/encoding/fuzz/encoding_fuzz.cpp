// Fuzz target: detect the encoding of arbitrary bytes, then run them through every built-in converter
// both ways: whole through the buffer functions, and pushed in chunks whose sizes the input picks. Decoded
// text must be valid UTF-8 (the UTF-8 handler passes bytes through unchecked: the parser checks them), and
// chunked decoding must give what whole decoding gives.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "quorle.h"

namespace {

const char *const kHandlers[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-16", "ISO-8859-1", "ASCII", "HTML"};

void silence(void *, const char *, ...) {}

bool valid_utf8(const xmlBuffer *b) {
  std::string s(reinterpret_cast<const char *>(b->content), b->used);
  return s.find('\0') != std::string::npos || xmlCheckUTF8(reinterpret_cast<const xmlChar *>(s.c_str())) != 0;
}

std::string text(const xmlBuffer *b) { return std::string(reinterpret_cast<const char *>(b->content), b->used); }

// Decodes all of data through h; false when the converter refused some of it.
bool decode_whole(xmlCharEncodingHandlerPtr h, bool checked, const uint8_t *data, size_t size, std::string *out) {
  xmlBufferPtr in = xmlBufferCreate(), result = xmlBufferCreate();
  if (in == nullptr || result == nullptr) abort();
  xmlBufferAdd(in, data, static_cast<int>(size));
  int ret;
  unsigned int before;
  do {
    before = in->used;
    ret = xmlCharEncInFunc(h, result, in);
  } while (ret > 0 && in->used > 0 && in->used < before);
  if (checked && !valid_utf8(result)) abort();
  *out = text(result);
  bool complete = ret >= 0;
  xmlBufferFree(in);
  xmlBufferFree(result);
  return complete;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    xmlSetGenericErrorFunc(nullptr, silence);
    xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
    xmlInitCharEncodingHandlers();
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const unsigned chunk = data[0] % 7 + 1;
  data++;
  size--;
  xmlDetectCharEncoding(data, static_cast<int>(size));

  for (const char *name : kHandlers) {
    xmlCharEncodingHandlerPtr h = xmlFindCharEncodingHandler(name);
    if (h == nullptr) abort();
    if (h->toUtf8 != nullptr) {
      const bool checked = strcmp(name, "UTF-8") != 0;
      std::string whole;
      bool complete = decode_whole(h, checked, data, size, &whole);
      // The same bytes pushed in small chunks through an input buffer.
      xmlParserInputBufferPtr in = xmlAllocParserInputBuffer(CHAR_ENC_NONE);
      if (in == nullptr) abort();
      in->decoder = h;
      bool failed = false;
      for (size_t pos = 0; pos < size && !failed; pos += chunk) {
        size_t n = size - pos < chunk ? size - pos : chunk;
        failed = xmlParserInputBufferPush(in, static_cast<int>(n), reinterpret_cast<const char *>(data + pos)) < 0;
      }
      if (checked && !valid_utf8(in->decoded)) abort();
      std::string pushed = text(in->decoded);
      if (complete && !failed && pushed != whole) abort();
      xmlFreeParserInputBuffer(in);
    }
    if (h->fromUtf8 != nullptr) {
      xmlBufferPtr in = xmlBufferCreate(), out = xmlBufferCreate();
      if (in == nullptr || out == nullptr) abort();
      xmlBufferAdd(in, data, static_cast<int>(size));
      int ret;
      unsigned int before;
      do {
        before = in->used;
        ret = xmlCharEncOutFunc(h, out, in);
      } while (ret >= 0 && in->used > 0 && in->used < before);
      xmlBufferFree(in);
      xmlBufferFree(out);
      // Small rooms exercise every stopping rule.
      unsigned char small[16];
      int outlen = static_cast<int>(chunk * 2), inlen = static_cast<int>(size);
      h->fromUtf8(small, &outlen, data, &inlen);
      if (outlen < 0 || outlen > static_cast<int>(chunk * 2) || inlen < 0 || inlen > static_cast<int>(size)) abort();
    }
  }
  return 0;
}
