// PackBits run-length coding: literal runs of up to 128 bytes and repeats of one byte 2 to 128 times, coded
// row by row so no item crosses a row.
#include <cstring>

#include "handle.h"

namespace {

// Fills exactly occ bytes at op and stores the advanced input cursor back in tif, so the next call
// carries on with the following row. Input that ends early gives an error and 0, with the bytes
// decoded so far left in op.
int packbits_decode(TIFF *tif, uint8_t *op, int32_t occ, uint16_t) {
  const uint8_t *bp = tif->tif_rawcp;
  int32_t cc = tif->tif_rawcc;
  while (cc > 0 && occ > 0) {
    // The signed header gives the item: 0 to 127 means that many plus one literal bytes, -1 to
    // -127 means 1 - n copies. 0xFE is -2, so the next byte is written 3 times.
    int32_t n = static_cast<int8_t>(*bp++);
    cc--;
    // -128 is a no-op header with no data; taken as a run it would mean 129 copies.
    if (n == -128) continue;
    if (n < 0) {
      n = -n + 1;
      if (cc < 1) break;
      if (n > occ) {
        TIFFWarningExt(tif->tif_clientdata, tif->tif_name,
                       "PackBitsDecode: discarding %ld bytes to avoid buffer overrun", static_cast<long>(n - occ));
        n = occ;
      }
      std::memset(op, *bp++, static_cast<size_t>(n));
      cc--;
      op += n;
      occ -= n;
    } else {
      n++;
      // An item whose data runs past the raw bytes ends decoding.
      if (cc < n) {
        bp += cc;
        cc = 0;
        break;
      }
      int32_t take = n;
      if (take > occ) {
        TIFFWarningExt(tif->tif_clientdata, tif->tif_name,
                       "PackBitsDecode: discarding %ld bytes to avoid buffer overrun", static_cast<long>(n - occ));
        take = occ;
      }
      std::memcpy(op, bp, static_cast<size_t>(take));
      op += take;
      occ -= take;
      // The input moves by the full n even when take was cut, so the cursor stays on an item
      // boundary.
      bp += n;
      cc -= n;
    }
  }
  tif->tif_rawcp = const_cast<uint8_t *>(bp);
  tif->tif_rawcc = cc;
  if (occ > 0) {
    TIFFErrorExt(tif->tif_clientdata, tif->tif_name, "PackBitsDecode: Not enough data for scanline %ld",
                 static_cast<long>(tif->tif_row));
    return 0;
  }
  return 1;
}

// The row size the encoder splits strips and tiles by, kept while a strip or tile is encoded.
struct EncodeState {
  int32_t rowsize;
};

int packbits_pre_encode(TIFF *tif, uint16_t) {
  // The new block is allocated before the old one is released, so a failure leaves tif_data as it
  // was.
  auto *state = static_cast<EncodeState *>(_TIFFmalloc(sizeof(EncodeState)));
  if (state == nullptr) return 0;
  state->rowsize = isTiled(tif) ? TIFFTileRowSize(tif) : TIFFScanlineSize(tif);
  _TIFFfree(tif->tif_data);
  tif->tif_data = state;
  return 1;
}

int packbits_post_encode(TIFF *tif) {
  _TIFFfree(tif->tif_data);
  tif->tif_data = nullptr;
  return 1;
}

void packbits_cleanup(TIFF *tif) {
  _TIFFfree(tif->tif_data);
  tif->tif_data = nullptr;
  _TIFFSetDefaultCompressionState(tif);
}

// What was written last: nothing that can be extended, an open literal, a run, or a run directly
// after a literal that may still absorb it.
enum State { BASE, LITERAL, RUN, LITERAL_RUN };

int packbits_encode(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t) {
  uint8_t *op = tif->tif_rawcp;
  uint8_t *ep = tif->tif_rawdata + tif->tif_rawdatasize;
  uint8_t *lastliteral = nullptr;
  State state = BASE;
  while (cc > 0) {
    uint8_t b = *bp++;
    cc--;
    int32_t n = 1;
    // n may exceed 128 here; the cases below split it.
    for (; cc > 0 && b == *bp; cc--, bp++) n++;
  again:
    // At most two bytes are written between two passes through this test, since splitting a long
    // run also jumps back to it.
    if (op + 2 >= ep) {
      // Flush what precedes a pending literal and move the literal to the buffer's start.
      if (state == LITERAL || state == LITERAL_RUN) {
        // The pending literal's count byte may still grow, so it must not be flushed yet. slop
        // covers that byte, its data and any run written after it.
        int32_t slop = static_cast<int32_t>(op - lastliteral);
        tif->tif_rawcc += static_cast<int32_t>(lastliteral - tif->tif_rawcp);
        if (!TIFFFlushData1(tif)) return -1;
        op = tif->tif_rawcp;
        std::memmove(op, lastliteral, static_cast<size_t>(slop));
        lastliteral = op;
        op += slop;
      } else {
        tif->tif_rawcc += static_cast<int32_t>(op - tif->tif_rawcp);
        if (!TIFFFlushData1(tif)) return -1;
        op = tif->tif_rawcp;
      }
    }
    switch (state) {
      case BASE:
        if (n > 1) {
          state = RUN;
          if (n > 128) {
            *op++ = static_cast<uint8_t>(-127);
            *op++ = b;
            // A run of 300 goes out as 128, 128 and 44; a run of 129 leaves one byte, which the
            // RUN case opens as a literal.
            n -= 128;
            goto again;
          }
          *op++ = static_cast<uint8_t>(-(n - 1));
          *op++ = b;
        } else {
          lastliteral = op;
          *op++ = 0;
          *op++ = b;
          state = LITERAL;
        }
        break;
      case LITERAL:
        if (n > 1) {
          state = LITERAL_RUN;
          if (n > 128) {
            *op++ = static_cast<uint8_t>(-127);
            *op++ = b;
            n -= 128;
            goto again;
          }
          *op++ = static_cast<uint8_t>(-(n - 1));
          *op++ = b;
        } else {
          // The count byte holds the length minus one, so 127 is a full literal of 128 bytes and
          // the next byte has to start a new item.
          if (++(*lastliteral) == 127) state = BASE;
          *op++ = b;
        }
        break;
      case RUN:
        if (n > 1) {
          if (n > 128) {
            *op++ = static_cast<uint8_t>(-127);
            *op++ = b;
            n -= 128;
            goto again;
          }
          *op++ = static_cast<uint8_t>(-(n - 1));
          *op++ = b;
        } else {
          lastliteral = op;
          *op++ = 0;
          *op++ = b;
          state = LITERAL;
        }
        break;
      case LITERAL_RUN:
        // A run of two between literals joins the literal before it.
        if (n == 1 && op[-2] == static_cast<uint8_t>(-1) && *lastliteral < 126) {
          // For a, bb, c the output 0 a -1 b becomes 2 a b b, and c then extends it to 3 a b b c:
          // five bytes instead of six. The limit of 126 keeps the count within 127.
          state = ((*lastliteral) += 2) == 127 ? BASE : LITERAL;
          op[-2] = op[-1];
        } else {
          state = RUN;
        }
        // The current n has not been written yet; the next pass writes it under the new state.
        goto again;
    }
  }
  tif->tif_rawcc += static_cast<int32_t>(op - tif->tif_rawcp);
  tif->tif_rawcp = op;
  return 1;
}

// Strips and tiles are coded row by row; a row size of 0 (an overflowed size) codes the data as one piece.
int packbits_encode_chunk(TIFF *tif, uint8_t *bp, int32_t cc, uint16_t s) {
  auto *state = static_cast<EncodeState *>(tif->tif_data);
  // Without a state block the whole of cc is one piece too.
  int32_t rowsize = state != nullptr && state->rowsize > 0 ? state->rowsize : cc;
  while (cc > 0) {
    int32_t chunk = rowsize < cc ? rowsize : cc;
    if (packbits_encode(tif, bp, chunk, s) < 0) return -1;
    bp += chunk;
    cc -= chunk;
  }
  return 1;
}

}  // namespace

extern "C" int TIFFInitPackBits(TIFF *tif, int) {
  tif->tif_decoderow = packbits_decode;
  tif->tif_decodestrip = packbits_decode;
  tif->tif_decodetile = packbits_decode;
  tif->tif_preencode = packbits_pre_encode;
  tif->tif_postencode = packbits_post_encode;
  tif->tif_encoderow = packbits_encode;
  tif->tif_encodestrip = packbits_encode_chunk;
  tif->tif_encodetile = packbits_encode_chunk;
  tif->tif_cleanup = packbits_cleanup;
  return 1;
}
