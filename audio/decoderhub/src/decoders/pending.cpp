// Table entries for the decoders that come with deliverables of their own: described, never available.
#include "decoder_table.h"
#include "hub_internal.h"

namespace tone {
namespace {

int unavailable() { return 0; }

const char *tambour_ext[] = {"669", "AMF", "DSM", "FAR", "GDM", "IMF", "IT",  "M15", "MED",  "MOD",
                             "MTM", "OKT", "S3M", "STM", "STX", "ULT", "UNI", "XM",  nullptr};

// Only init is ever called for an entry whose init fails.
constexpr Tone_DecoderFunctions pending(const char **ext, const char *description) {
  return {{ext, description, kAuthor, kWebAddress}, unavailable, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

}  // namespace

const Tone_DecoderFunctions pending_TAMBOUR = pending(tambour_ext, "Play modules through Tambour");

}  // namespace tone
