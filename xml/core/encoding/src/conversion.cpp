// Conversion between buffers through a handler: decoding documents, encoding output (characters the
// target cannot represent become character references) and the start of a document for the encoding switch.
#include <stdint.h>
#include <stdio.h>

#include "encoding_internal.h"

namespace quorle::enc {
namespace {

constexpr int kFirstLineBytes = 180;  // about 45 characters of UCS-4
constexpr int kOutputGrowthFactor = 4;
constexpr int kInputGrowthFactor = 2;
// A positive int has at most ten digits, so a reference takes at most 14 bytes with its zero.
constexpr int kCharRefMax = 20;  // "&#" + decimal + ";" and the zero
constexpr int kReportedBytes = 4;

// Buffers count in unsigned int and converters in int: a negative room becomes 0 and a larger
// count saturates, to be finished by further calls.
int clamp_int(int64_t v) { return v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : static_cast<int>(v); }

// Room at the end of buf, keeping one byte for the terminating zero.
int room_for_zero(const xmlBuffer *buf) { return clamp_int(static_cast<int64_t>(buf->size) - buf->used - 1); }

// Asks buf for `wanted` free bytes, bounded so that the size stays a valid byte count.
void grow(xmlBufferPtr buf, int64_t wanted) {
  // With 2147483000 bytes used, at most 646 more are asked for. Callers measure the room again
  // afterwards instead of assuming they got what they wanted.
  int64_t limit = static_cast<int64_t>(INT32_MAX) - buf->used - 1;
  if (wanted > limit) wanted = limit;
  if (wanted > 0) xmlBufferGrow(buf, static_cast<unsigned int>(wanted));
}

// The zero is not counted in used, and it is left out when the content fills the buffer to its
// last byte.
void terminate(xmlBufferPtr buf) {
  if (buf->used < buf->size) buf->content[buf->used] = 0;
}

// Reports a conversion failure with the bytes that remain in `in`, at most four of them.
void report_bytes(const char *msg, const xmlBuffer *in) {
  char text[kReportedBytes * 5 + 1] = "";
  int n = in->used < kReportedBytes ? static_cast<int>(in->used) : kReportedBytes;
  int pos = 0;
  for (int i = 0; i < n; i++)
    pos += snprintf(text + pos, sizeof text - static_cast<size_t>(pos), i == 0 ? "0x%02X" : " 0x%02X", in->content[i]);
  err(kErrConvFailed, msg, text);
}

// Appends to out, drops the converted bytes from the front of in, and returns the bytes written or
// a negative code. Text converted before an error is kept, so a caller that needs its length must
// compare out->used.
int decode(xmlCharEncodingHandler *handler, xmlBufferPtr out, xmlBufferPtr in, int toconv, int room) {
  int written = room, consumed = toconv, ret;
  if (handler->toUtf8 != nullptr) {
    ret = handler->toUtf8(out->content + out->used, &written, in->content, &consumed);
  } else if (handler->iconvToUtf8 != nullptr) {
    ret = iconv_step(handler->iconvToUtf8, out->content + out->used, &written, in->content, &consumed);
    // iconv_step gives this code when the output is full, which is no failure here: the rest of
    // the input waits for another call.
    if (ret == kConvMissingArgument) ret = kConvPartial;
  } else {
    return kConvInvalid;
  }
  if (written < 0) written = 0;
  if (consumed < 0) consumed = 0;
  // Afterwards in starts with the first byte not converted, which is the one report_bytes shows
  // first.
  xmlBufferShrink(in, static_cast<unsigned int>(consumed));
  out->used += static_cast<unsigned int>(written);
  terminate(out);
  return ret < 0 ? ret : written;
}

}  // namespace
}  // namespace quorle::enc

using namespace quorle::enc;

extern "C" {

QUORLE_EXPORT int xmlCharEncFirstLine(xmlCharEncodingHandler *handler, xmlBufferPtr out, xmlBufferPtr in) {
  if (handler == nullptr || out == nullptr || in == nullptr) return -1;
  int toconv = clamp_int(in->used);
  if (toconv > kFirstLineBytes) toconv = kFirstLineBytes;
  int room = clamp_int(static_cast<int64_t>(out->size) - out->used);
  // Room of more than twice the input is used as it is: 180 bytes grow the buffer when 360 are
  // free, but not when 361 are.
  if (static_cast<int64_t>(toconv) * kInputGrowthFactor >= room) {
    grow(out, toconv);
    room = room_for_zero(out);
  }
  if (handler->toUtf8 == nullptr && handler->iconvToUtf8 == nullptr) return kConvInvalid;
  int ret = decode(handler, out, in, toconv, room);
  // A character cut by the 180-byte limit is expected, so these stops count as success and the
  // remaining bytes stay in the input.
  return (ret == kConvPartial || ret == kConvMissingArgument) ? 0 : ret;
}

// Returns the bytes added whenever there are some, even if an invalid character followed them.
// That character then heads the input, and the next call returns the error.
QUORLE_EXPORT int xmlCharEncInFunc(xmlCharEncodingHandler *handler, xmlBufferPtr out, xmlBufferPtr in) {
  if (handler == nullptr || out == nullptr || in == nullptr) return -1;
  int toconv = clamp_int(in->used);
  if (toconv == 0) return 0;
  int room = clamp_int(static_cast<int64_t>(out->size) - out->used);
  if (static_cast<int64_t>(toconv) * kInputGrowthFactor >= room) {
    // The request includes the present size, so a buffer filled over many calls asks for larger
    // steps as it grows: size 100 with 50 bytes to convert asks for 200.
    grow(out, static_cast<int64_t>(out->size) + static_cast<int64_t>(toconv) * kInputGrowthFactor);
    room = room_for_zero(out);
  }
  unsigned int before = out->used;
  int ret = decode(handler, out, in, toconv, room);
  if (ret == kConvInvalid) report_bytes("input conversion failed due to input error, bytes %s\n", in);
  int written = static_cast<int>(out->used - before);
  if (written != 0) return written;
  return ret == kConvPartial ? 0 : ret;
}

QUORLE_EXPORT int xmlCharEncOutFunc(xmlCharEncodingHandler *handler, xmlBufferPtr out, xmlBufferPtr in) {
  if (handler == nullptr || out == nullptr) return -1;
  int ret = 0;
  bool reference_inserted = false;  // a converter that refuses the reference itself must not loop
// Each pass measures the room and the input again, because the pass before it changed both.
retry:
  int room = clamp_int(static_cast<int64_t>(out->size) - out->used);
  if (room > 0) room--;
  // A null input asks for what opens the output, such as the byte order mark of utf8_to_utf16; a
  // converter with nothing to put there leaves out as it was.
  if (in == nullptr) {
    int written = room, consumed = 0;
    if (handler->fromUtf8 != nullptr) {
      if (handler->fromUtf8(out->content + out->used, &written, nullptr, &consumed) >= 0 && written > 0) {
        out->used += static_cast<unsigned int>(written);
        terminate(out);
      }
    } else if (handler->iconvFromUtf8 != nullptr) {
      iconv_step(handler->iconvFromUtf8, out->content + out->used, &written, nullptr, &consumed);
    }
    return 0;
  }
  int toconv = clamp_int(in->used);
  if (toconv == 0) return 0;
  // The factor covers ASCII going to a four-byte encoding, where each input byte becomes four.
  if (static_cast<int64_t>(toconv) * kOutputGrowthFactor >= room) {
    grow(out, static_cast<int64_t>(toconv) * kOutputGrowthFactor);
    room = room_for_zero(out);
  }
  int written = room, consumed = toconv;
  if (handler->fromUtf8 != nullptr) {
    ret = handler->fromUtf8(out->content + out->used, &written, in->content, &consumed);
    if (written > 0) {
      xmlBufferShrink(in, static_cast<unsigned int>(consumed));
      out->used += static_cast<unsigned int>(written);
    }
    terminate(out);
  } else if (handler->iconvFromUtf8 != nullptr) {
    ret = iconv_step(handler->iconvFromUtf8, out->content + out->used, &written, in->content, &consumed);
    xmlBufferShrink(in, static_cast<unsigned int>(consumed));
    out->used += static_cast<unsigned int>(written);
    terminate(out);
    // The output was full. Having written something, another pass with new room gets further;
    // having written nothing, it could repeat forever, so the loop ends here.
    if (ret == kConvMissingArgument) {
      if (written > 0) goto retry;
      ret = kConvPartial;
    }
  } else {
    err(kErrNoOutput, "xmlCharEncOutFunc: no output function !\n", nullptr);
    return -1;
  }
  // The input now starts at the refused character. One that decodes is merely absent from the
  // target: for U+20AC the three bytes E2 82 AC are replaced by "&#8364;" at the head of the
  // input, and the next pass converts that as ordinary text.
  if (ret == kConvInvalid) {
    int len = clamp_int(in->used);
    int c = xmlGetUTF8Char(in->content, &len);
    bool is_surrogate = c >= 0xD800 && c <= 0xDFFF;
    bool refused_reference = reference_inserted && consumed == 0 && written <= 0;
    if (c > 0 && !is_surrogate && !refused_reference) {
      reference_inserted = true;
      char ref[kCharRefMax];
      snprintf(ref, sizeof ref, "&#%d;", c);
      xmlBufferShrink(in, static_cast<unsigned int>(len));
      xmlBufferAddHead(in, reinterpret_cast<const xmlChar *>(ref), -1);
      goto retry;
    }
    report_bytes("output conversion failed due to conv error, bytes %s\n", in);
    // The offending byte becomes a space, so the next call does not stop at it again; an immutable
    // buffer must not be written to.
    if (in->scheme != XML_BUFFER_ALLOC_IMMUTABLE && in->used > 0) in->content[0] = ' ';
    return kConvInvalid;
  }
  return ret;
}

}  // extern "C"
