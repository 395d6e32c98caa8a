// How many raw bytes of the document the parser has consumed: the decoded text not yet parsed is
// encoded again to learn how many raw bytes it came from.
#include "encoding_internal.h"
#include "quorle/io.h"
#include "quorle/parser.h"

namespace {
constexpr int kScratchSize = 32000;

// Raw bytes that the decoded text [cur, end) takes in the decoder's encoding, or -1.
long reencoded_length(xmlCharEncodingHandler *handler, const unsigned char *cur, const unsigned char *end) {
  using namespace quorle::enc;
  unsigned char scratch[kScratchSize];
  long total = 0;
  if (handler->fromUtf8 == nullptr && handler->iconvFromUtf8 == nullptr) return -1;
  while (cur < end) {
    int written = kScratchSize;
    int consumed = static_cast<int>(end - cur);
    int ret = handler->fromUtf8 != nullptr ? handler->fromUtf8(scratch, &written, cur, &consumed)
                                           : iconv_step(handler->iconvFromUtf8, scratch, &written, cur, &consumed);
    if (handler->fromUtf8 != nullptr) {
      if (ret == kConvMissingArgument) return -1;
      if (ret == kConvInvalid && consumed == 0) return -1;
    } else if (ret < 0 && written == 0) {
      return -1;
    }
    total += written;
    cur += consumed;
    // Another pass only when the output side stopped early.
    bool again = handler->fromUtf8 != nullptr ? ret == kConvInvalid : ret < 0;
    if (!again) break;
  }
  return total;
}
}  // namespace

extern "C" QUORLE_EXPORT long xmlByteConsumed(struct _xmlParserCtxt *ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return -1;
  xmlParserInputPtr in = ctxt->input;
  if (in->buf != nullptr && in->buf->decoder != nullptr) {
    long unused = 0;
    if (in->end > in->cur) {
      unused = reencoded_length(in->buf->decoder, in->cur, in->end);
      if (unused < 0) return -1;
    }
    if (static_cast<long>(in->buf->rawConsumed) < unused) return -1;
    return static_cast<long>(in->buf->rawConsumed) - unused;
  }
  return static_cast<long>(in->consumed) + (in->cur - in->base);
}
