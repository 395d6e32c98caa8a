/* The Huffman entropy decoder, sequential (T.81 F.2.2) and progressive (G.1.2). An MCU is decoded from
 * local copies of the bit reader and the DC predictors, committed only when the whole MCU succeeded, so a
 * suspended decode_mcu is simply called again for the same MCU. */
#include "brisa_internal.h"

/* The bit buffer is kept at least this full while data lasts: a symbol and its value bits fit. */
#define MIN_GET_BITS 57

/* The fast path decodes a symbol, and its value bits when they fit, from FAST_BITS bits in one lookup.
 * It runs only while the buffer holds FAST_NEED bits taken from the data (a 16-bit code and 15 value
 * bits), so it never reaches the end of a segment: that is left to the step-by-step path. */
#define FAST_BITS 10
#define FAST_NEED 32

/* An entry: bits 0-4 the bits it takes (0: the code is longer than FAST_BITS, or invalid), bit 5 set
 * when the value is in bits 16-31 (its run in bits 12-15), else the symbol in bits 8-15. */
#define FAST_HAS_VALUE 0x20u
typedef struct {
  uint32_t entry[1 << FAST_BITS];
} fast_tbl;

static inline int fast_nbits(uint32_t e) { return (int)(e & 31); }
static inline int fast_symbol(uint32_t e) { return (int)((e >> 8) & 0xFF); }
static inline int fast_run(uint32_t e) { return (int)((e >> 12) & 15); }
static inline int fast_value(uint32_t e) { return (int32_t)e >> 16; }

typedef struct {
  unsigned int EOBRUN;
  int last_dc_val[MAX_COMPS_IN_SCAN];
} savable_state;

typedef struct {
  struct brisa_entropy_decoder base;
  uint64_t get_buffer;
  int bits_left;
  savable_state saved;
  unsigned int restarts_to_go;
  jpeg_d_derived_tbl *derived_tbls[NUM_HUFF_TBLS];
  jpeg_d_derived_tbl *ac_derived_tbl;
  jpeg_d_derived_tbl *dc_derived_tbls[NUM_HUFF_TBLS];
  jpeg_d_derived_tbl *ac_derived_tbls[NUM_HUFF_TBLS];
  jpeg_d_derived_tbl *dc_cur_tbls[D_MAX_BLOCKS_IN_MCU];
  jpeg_d_derived_tbl *ac_cur_tbls[D_MAX_BLOCKS_IN_MCU];
  fast_tbl *fast_tbls[NUM_HUFF_TBLS];
  fast_tbl *ac_fast_tbl;
  fast_tbl *dc_fast_tbls[NUM_HUFF_TBLS];
  fast_tbl *ac_fast_tbls[NUM_HUFF_TBLS];
  fast_tbl *dc_cur_fast[D_MAX_BLOCKS_IN_MCU];
  fast_tbl *ac_cur_fast[D_MAX_BLOCKS_IN_MCU];
  int coef_limit[D_MAX_BLOCKS_IN_MCU];
} huff_entropy_decoder;

static inline huff_entropy_decoder *decoder(j_decompress_ptr cinfo) { return (huff_entropy_decoder *)cinfo->entropy; }

void jpeg_make_d_derived_tbl(j_decompress_ptr cinfo, int isDC, int tblno, jpeg_d_derived_tbl **pdtbl) {
  if (tblno < 0 || tblno >= NUM_HUFF_TBLS) ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, tblno);
  JHUFF_TBL *htbl = isDC ? cinfo->dc_huff_tables[tblno] : cinfo->ac_huff_tables[tblno];
  if (htbl == nullptr) ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, tblno);
  if (*pdtbl == nullptr) *pdtbl = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, jpeg_d_derived_tbl);
  jpeg_d_derived_tbl *dtbl = *pdtbl;
  dtbl->pub = htbl;

  char huffsize[257];
  unsigned int huffcode[257];
  int numsymbols = brisa_huff_codes((j_common_ptr)cinfo, htbl, huffsize, huffcode);

  int p = 0;
  for (int l = 1; l <= 16; l++) {
    if (htbl->bits[l]) {
      dtbl->valoffset[l] = p - (int32_t)huffcode[p];
      p += htbl->bits[l];
      dtbl->maxcode[l] = (int32_t)huffcode[p - 1];
    } else {
      dtbl->maxcode[l] = -1;
    }
  }
  dtbl->valoffset[0] = 0;
  dtbl->maxcode[0] = -1;
  dtbl->maxcode[17] = 0xFFFFF;

  memset(dtbl->look_nbits, 0, sizeof(dtbl->look_nbits));
  p = 0;
  for (int l = 1; l <= HUFF_LOOKAHEAD; l++) {
    for (int i = 1; i <= (int)htbl->bits[l]; i++, p++) {
      int lookbits = (int)(huffcode[p] << (HUFF_LOOKAHEAD - l));
      for (int ctr = 1 << (HUFF_LOOKAHEAD - l); ctr > 0; ctr--) {
        dtbl->look_nbits[lookbits] = l;
        dtbl->look_sym[lookbits] = htbl->huff_values[p];
        lookbits++;
      }
    }
  }
  if (isDC) {
    for (int i = 0; i < numsymbols; i++)
      if (htbl->huff_values[i] > 15) ERREXIT(cinfo, JERR_BAD_HUFF_TABLE);
  }
}

int jpeg_fill_bit_buffer(jpeg_bitread_state *state, uint64_t *get_buffer_ptr, int *bits_left_ptr, int nbits) {
  const JOCTET *next_input_byte = state->next_input_byte;
  size_t bytes_in_buffer = state->bytes_in_buffer;
  j_decompress_ptr cinfo = state->cinfo;
  uint64_t get_buffer = *get_buffer_ptr;
  int bits_left = *bits_left_ptr;

  if (cinfo->unread_marker == 0) {
    // Whole bytes up to a full buffer at once, while the next eight bytes hold no 0xFF (neither a
    // stuffed byte nor a marker); the byte loop below handles those and the end of the buffer.
    if (bits_left < MIN_GET_BITS - 1 && bytes_in_buffer >= 8) {
      uint64_t word;
      memcpy(&word, next_input_byte, 8);
      word = __builtin_bswap64(word);
      uint64_t inverted = ~word;
      bool has_ff = ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
      if (!has_ff) {
        int count = (63 - bits_left) >> 3;  // 1 to 7, so the shifts stay within 64
        get_buffer = (get_buffer << (count * 8)) | (word >> (64 - count * 8));
        bits_left += count * 8;
        next_input_byte += count;
        bytes_in_buffer -= (size_t)count;
      }
    }
    while (bits_left < MIN_GET_BITS) {
      if (bytes_in_buffer == 0) {
        if (!cinfo->src->fill_input_buffer(cinfo)) return 0;
        next_input_byte = cinfo->src->next_input_byte;
        bytes_in_buffer = cinfo->src->bytes_in_buffer;
      }
      bytes_in_buffer--;
      unsigned int c = *next_input_byte++;
      if (c == 0xFF) {
        do {
          if (bytes_in_buffer == 0) {
            if (!cinfo->src->fill_input_buffer(cinfo)) return 0;
            next_input_byte = cinfo->src->next_input_byte;
            bytes_in_buffer = cinfo->src->bytes_in_buffer;
          }
          bytes_in_buffer--;
          c = *next_input_byte++;
        } while (c == 0xFF);
        if (c == 0) {
          c = 0xFF;
        } else {
          // A marker ends the segment; it is left for the marker reader.
          cinfo->unread_marker = (int)c;
          break;
        }
      }
      get_buffer = (get_buffer << 8) | c;
      bits_left += 8;
    }
  }
  if (cinfo->unread_marker != 0 && nbits > bits_left) {
    // Out of data in this segment: warn once, then supply zero bits.
    if (!cinfo->entropy->insufficient_data) {
      WARNMS(cinfo, JWRN_HIT_MARKER);
      cinfo->entropy->insufficient_data = 1;
    }
    get_buffer <<= MIN_GET_BITS - bits_left;
    bits_left = MIN_GET_BITS;
  }
  state->next_input_byte = next_input_byte;
  state->bytes_in_buffer = bytes_in_buffer;
  *get_buffer_ptr = get_buffer;
  *bits_left_ptr = bits_left;
  return 1;
}

/* The out-of-line reader calls take copies of the decoders' local state, written back after the
 * call: the locals' addresses are never taken, so they can stay in registers. */
static inline int fill_bits(jpeg_bitread_state &state, uint64_t &get_buffer, int &bits_left, int nbits) {
  jpeg_bitread_state s = state;
  uint64_t g = get_buffer;
  int b = bits_left;
  int ok = jpeg_fill_bit_buffer(&s, &g, &b, nbits);
  state = s;
  get_buffer = g;
  bits_left = b;
  return ok;
}

static inline int slow_decode(jpeg_bitread_state &state, uint64_t &get_buffer, int &bits_left, jpeg_d_derived_tbl *htbl,
                              int min_bits) {
  jpeg_bitread_state s = state;
  uint64_t g = get_buffer;
  int b = bits_left;
  int symbol = jpeg_huff_decode(&s, &g, &b, htbl, min_bits);
  state = s;
  get_buffer = g;
  bits_left = b;
  return symbol;
}

/* Bit-reader macros over the local copies (br_state, get_buffer, bits_left) of the decoder. */
#define BITREAD_LOAD_STATE(cinfo, e)                                                                     \
  jpeg_bitread_state br_state = {(cinfo)->src->next_input_byte, (cinfo)->src->bytes_in_buffer, (cinfo)}; \
  uint64_t get_buffer = (e)->get_buffer;                                                                 \
  int bits_left = (e)->bits_left
#define BITREAD_SAVE_STATE(cinfo, e)                                                                                   \
  ((cinfo)->src->next_input_byte = br_state.next_input_byte, (cinfo)->src->bytes_in_buffer = br_state.bytes_in_buffer, \
   (e)->get_buffer = get_buffer, (e)->bits_left = bits_left)
#define CHECK_BIT_BUFFER(nbits, action)                           \
  do {                                                            \
    if (bits_left < (nbits)) {                                    \
      if (!fill_bits(br_state, get_buffer, bits_left, (nbits))) { \
        action;                                                   \
      }                                                           \
    }                                                             \
  } while (0)
#define PEEK_BITS(nbits) ((int)(get_buffer >> (bits_left - (nbits))) & ((1 << (nbits)) - 1))
#define DROP_BITS(nbits) (bits_left -= (nbits))
#define GET_BITS(nbits) (bits_left -= (nbits), (int)(get_buffer >> bits_left) & ((1 << (nbits)) - 1))

/* extend (F.2.2.1): an s-bit value r below 2^(s-1) stands for r - 2^s + 1. */
static inline int huff_extend(int r, int s) { return r < (1 << (s - 1)) ? r - (1 << s) + 1 : r; }

/* The fast table of a Huffman table. A symbol whose value bits (its size, up to max_size) fit after
 * its code within FAST_BITS also gets its extended value, shifted left by `shift` (a progressive AC
 * scan's point transform) and kept to the 16 bits a coefficient stores. */
static void make_fast_tbl(j_decompress_ptr cinfo, int isDC, int tblno, int max_size, int shift, fast_tbl **pftbl) {
  JHUFF_TBL *htbl = isDC ? cinfo->dc_huff_tables[tblno] : cinfo->ac_huff_tables[tblno];
  if (*pftbl == nullptr) *pftbl = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, fast_tbl);
  fast_tbl *ftbl = *pftbl;
  memset(ftbl->entry, 0, sizeof(ftbl->entry));
  char huffsize[257];
  unsigned int huffcode[257];
  int numsymbols = brisa_huff_codes((j_common_ptr)cinfo, htbl, huffsize, huffcode);
  for (int p = 0; p < numsymbols && huffsize[p] <= FAST_BITS; p++) {
    int l = huffsize[p], symbol = htbl->huff_values[p];
    int size = isDC ? symbol : symbol & 15;
    // An AC symbol of size 0 is an end of band or a run of 16 zeros: no value.
    bool has_value = l + size <= FAST_BITS && size <= max_size && (isDC || size != 0);
    int spare = FAST_BITS - l;
    for (int i = 0; i < (1 << spare); i++) {
      unsigned int look = (huffcode[p] << spare) | (unsigned int)i;
      uint32_t e = ((uint32_t)symbol << 8) | (uint32_t)l;
      if (has_value) {
        int value = size ? huff_extend((int)(look >> (spare - size)) & ((1 << size) - 1), size) : 0;
        e = ((uint32_t)wshl(value, shift) << 16) | ((uint32_t)symbol << 8) | FAST_HAS_VALUE | (uint32_t)(l + size);
      }
      ftbl->entry[look] = e;
    }
  }
}

/* Tops the buffer up from the bytes at hand, stuffed 0xFF 0x00 pairs included, never asking the source
 * for more and stopping before a marker: the step-by-step path meets those just as it did. */
static inline void top_up(jpeg_bitread_state &state, uint64_t &get_buffer, int &bits_left) {
  if (state.bytes_in_buffer >= 8) {
    uint64_t word;
    memcpy(&word, state.next_input_byte, 8);
    word = __builtin_bswap64(word);
    uint64_t inverted = ~word;
    if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
      int count = (63 - bits_left) >> 3;
      get_buffer = (get_buffer << (count * 8)) | (word >> (64 - count * 8));
      bits_left += count * 8;
      state.next_input_byte += count;
      state.bytes_in_buffer -= (size_t)count;
      return;
    }
  }
  while (bits_left <= 64 - 8 && state.bytes_in_buffer > 0) {
    unsigned int c = state.next_input_byte[0];
    size_t taken = 1;
    if (c == 0xFF) {
      if (state.bytes_in_buffer < 2 || state.next_input_byte[1] != 0) return;
      taken = 2;
    }
    state.next_input_byte += taken;
    state.bytes_in_buffer -= taken;
    get_buffer = (get_buffer << 8) | c;
    bits_left += 8;
  }
}

int jpeg_huff_decode(jpeg_bitread_state *state, uint64_t *get_buffer_ptr, int *bits_left_ptr, jpeg_d_derived_tbl *htbl,
                     int min_bits) {
  uint64_t get_buffer = *get_buffer_ptr;
  int bits_left = *bits_left_ptr;
  jpeg_bitread_state &br_state = *state;
  int l = min_bits;
  CHECK_BIT_BUFFER(l, return -1);
  int32_t code = GET_BITS(l);
  while (code > htbl->maxcode[l]) {
    code <<= 1;
    CHECK_BIT_BUFFER(1, return -1);
    code |= GET_BITS(1);
    l++;
  }
  *get_buffer_ptr = get_buffer;
  *bits_left_ptr = bits_left;
  if (l > 16) {
    WARNMS(state->cinfo, JWRN_HUFF_BAD_CODE);
    return 0;
  }
  return htbl->pub->huff_values[(int)(code + htbl->valoffset[l]) & 0xFF];
}

/* Decodes one symbol into result through the 8-bit lookahead; on suspension runs failaction. */
#define HUFF_DECODE(result, htbl, failaction)                                         \
  do {                                                                                \
    int nb_ = 0;                                                                      \
    if (bits_left < HUFF_LOOKAHEAD) {                                                 \
      if (!fill_bits(br_state, get_buffer, bits_left, 0)) {                           \
        failaction;                                                                   \
      }                                                                               \
      if (bits_left < HUFF_LOOKAHEAD) nb_ = 1;                                        \
    }                                                                                 \
    if (nb_ == 0) {                                                                   \
      int look_ = PEEK_BITS(HUFF_LOOKAHEAD);                                          \
      nb_ = (htbl)->look_nbits[look_];                                                \
      if (nb_ != 0) {                                                                 \
        DROP_BITS(nb_);                                                               \
        result = (htbl)->look_sym[look_];                                             \
        nb_ = -1;                                                                     \
      } else {                                                                        \
        nb_ = HUFF_LOOKAHEAD + 1;                                                     \
      }                                                                               \
    }                                                                                 \
    if (nb_ > 0) {                                                                    \
      if ((result = slow_decode(br_state, get_buffer, bits_left, (htbl), nb_)) < 0) { \
        failaction;                                                                   \
      }                                                                               \
    }                                                                                 \
  } while (0)

/* Decodes a symbol into result and its fast entry into e: in one lookup while the buffer holds
 * FAST_NEED bits (a code longer than FAST_BITS then needs no more data either), else step by step with
 * e = 0. */
#define FAST_DECODE(result, e, ftbl, htbl, failaction)                                               \
  do {                                                                                               \
    if (bits_left < FAST_NEED && cinfo->unread_marker == 0) top_up(br_state, get_buffer, bits_left); \
    if (bits_left >= FAST_NEED) {                                                                    \
      e = (ftbl)->entry[PEEK_BITS(FAST_BITS)];                                                       \
      if (fast_nbits(e) != 0) {                                                                      \
        DROP_BITS(fast_nbits(e));                                                                    \
        result = fast_symbol(e);                                                                     \
      } else {                                                                                       \
        result = slow_decode(br_state, get_buffer, bits_left, (htbl), FAST_BITS + 1);                \
      }                                                                                              \
    } else {                                                                                         \
      e = 0;                                                                                         \
      HUFF_DECODE(result, htbl, failaction);                                                         \
    }                                                                                                \
  } while (0)

BRISA_LOCAL int process_restart(j_decompress_ptr cinfo) {
  huff_entropy_decoder *entropy = decoder(cinfo);
  cinfo->marker->discarded_bytes += (unsigned int)(entropy->bits_left / 8);
  entropy->bits_left = 0;
  if (!cinfo->marker->read_restart_marker(cinfo)) return 0;
  for (int ci = 0; ci < cinfo->comps_in_scan; ci++) entropy->saved.last_dc_val[ci] = 0;
  entropy->saved.EOBRUN = 0;
  entropy->restarts_to_go = cinfo->restart_interval;
  // A marker still in hand after resynchronisation keeps the next interval empty.
  if (cinfo->unread_marker == 0) entropy->base.pub.insufficient_data = 0;
  return 1;
}

/* The DC predictor is kept to 16 bits: only its stored coefficient value matters, and so it cannot
 * overflow on corrupt data. */
BRISA_LOCAL int decode_mcu(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  huff_entropy_decoder *entropy = decoder(cinfo);
  if (cinfo->restart_interval && entropy->restarts_to_go == 0) {
    if (!process_restart(cinfo)) return 0;
  }
  if (!entropy->base.pub.insufficient_data) {
    BITREAD_LOAD_STATE(cinfo, entropy);
    savable_state state = entropy->saved;
    for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
      JBLOCKROW block = MCU_data[blkn];
      jpeg_d_derived_tbl *htbl = entropy->dc_cur_tbls[blkn];
      fast_tbl *ftbl = entropy->dc_cur_fast[blkn];
      int s, r;
      uint32_t e;
      FAST_DECODE(s, e, ftbl, htbl, return 0);
      htbl = entropy->ac_cur_tbls[blkn];
      ftbl = entropy->ac_cur_fast[blkn];
      int limit = entropy->coef_limit[blkn];
      int k = 1;
      if (limit) {
        if (e & FAST_HAS_VALUE) {
          s = fast_value(e);
        } else if (s) {
          CHECK_BIT_BUFFER(s, return 0);
          r = GET_BITS(s);
          s = huff_extend(r, s);
        }
        int ci = cinfo->mcu_membership[blkn];
        state.last_dc_val[ci] = brisa_add_dc(state.last_dc_val[ci], s);
        (*block)[0] = (JCOEF)state.last_dc_val[ci];
        for (; k < limit; k++) {
          if (bits_left < FAST_NEED && cinfo->unread_marker == 0) top_up(br_state, get_buffer, bits_left);
          if (bits_left >= FAST_NEED) {
            // The usual case, a coefficient and its run in one lookup, on its own short path.
            e = ftbl->entry[PEEK_BITS(FAST_BITS)];
            if (e & FAST_HAS_VALUE) {
              DROP_BITS(fast_nbits(e));
              k += fast_run(e);
              (*block)[jpeg_natural_order[k]] = (JCOEF)fast_value(e);
              continue;
            }
          }
          FAST_DECODE(s, e, ftbl, htbl, return 0);
          r = s >> 4;
          s &= 15;
          if (s) {
            k += r;
            if (e & FAST_HAS_VALUE) {
              s = fast_value(e);
            } else {
              CHECK_BIT_BUFFER(s, return 0);
              r = GET_BITS(s);
              s = huff_extend(r, s);
            }
            (*block)[jpeg_natural_order[k]] = (JCOEF)s;
          } else {
            if (r != 15) goto block_done;
            k += 15;
          }
        }
      } else if (s && !(e & FAST_HAS_VALUE)) {
        CHECK_BIT_BUFFER(s, return 0);
        DROP_BITS(s);
      }
      // Coefficients a scaled-down kernel cannot use are decoded and dropped.
      for (; k < DCTSIZE2; k++) {
        FAST_DECODE(s, e, ftbl, htbl, return 0);
        r = s >> 4;
        s &= 15;
        if (s) {
          k += r;
          if (!(e & FAST_HAS_VALUE)) {
            CHECK_BIT_BUFFER(s, return 0);
            DROP_BITS(s);
          }
        } else {
          if (r != 15) break;
          k += 15;
        }
      }
    block_done:;
    }
    BITREAD_SAVE_STATE(cinfo, entropy);
    entropy->saved = state;
  }
  entropy->restarts_to_go--;
  return 1;
}

BRISA_LOCAL int decode_mcu_DC_first(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  huff_entropy_decoder *entropy = decoder(cinfo);
  int Al = cinfo->Al;
  if (cinfo->restart_interval && entropy->restarts_to_go == 0) {
    if (!process_restart(cinfo)) return 0;
  }
  if (!entropy->base.pub.insufficient_data) {
    BITREAD_LOAD_STATE(cinfo, entropy);
    savable_state state = entropy->saved;
    for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
      JBLOCKROW block = MCU_data[blkn];
      int ci = cinfo->mcu_membership[blkn];
      int tblno = cinfo->cur_comp_info[ci]->dc_tbl_no;
      int s, r;
      uint32_t e;
      FAST_DECODE(s, e, entropy->fast_tbls[tblno], entropy->derived_tbls[tblno], return 0);
      if (e & FAST_HAS_VALUE) {
        s = fast_value(e);
      } else if (s) {
        CHECK_BIT_BUFFER(s, return 0);
        r = GET_BITS(s);
        s = huff_extend(r, s);
      }
      state.last_dc_val[ci] = brisa_add_dc(state.last_dc_val[ci], s);
      (*block)[0] = (JCOEF)wshl(state.last_dc_val[ci], Al);
    }
    BITREAD_SAVE_STATE(cinfo, entropy);
    entropy->saved = state;
  }
  entropy->restarts_to_go--;
  return 1;
}

/* The blocks of a progressive AC scan, each an MCU of its one component, from a bit reader loaded once
 * per restart interval and committed after every step: decode_block(block, left, ...) takes the block
 * and maybe more of the `left` ones after it (an end-of-band run in a first scan) and returns how many,
 * or 0 on suspension, which leaves the state as at the start of the block it stopped in, as a call per
 * MCU would. */
template <typename DecodeBlock> static inline JDIMENSION decode_block_run(j_decompress_ptr cinfo, JBLOCKROW blocks,
                                                                          JDIMENSION count, DecodeBlock decode_block) {
  huff_entropy_decoder *entropy = decoder(cinfo);
  JDIMENSION done = 0;
  while (done < count) {
    if (cinfo->restart_interval && entropy->restarts_to_go == 0) {
      if (!process_restart(cinfo)) break;
    }
    JDIMENSION end = count;
    if (cinfo->restart_interval && entropy->restarts_to_go < count - done) end = done + entropy->restarts_to_go;
    BITREAD_LOAD_STATE(cinfo, entropy);
    unsigned int EOBRUN = entropy->saved.EOBRUN;
    while (done < end) {
      JDIMENSION taken = end - done;
      if (!entropy->base.pub.insufficient_data) {
        taken = decode_block(blocks + done, end - done, br_state, get_buffer, bits_left, EOBRUN);
        if (taken == 0) return done;
        BITREAD_SAVE_STATE(cinfo, entropy);
        entropy->saved.EOBRUN = EOBRUN;
      }
      done += taken;
      entropy->restarts_to_go -= taken;
    }
  }
  return done;
}

BRISA_LOCAL JDIMENSION decode_AC_first_blocks(j_decompress_ptr cinfo, JBLOCKROW blocks, JDIMENSION count) {
  huff_entropy_decoder *entropy = decoder(cinfo);
  int Ss = cinfo->Ss, Se = cinfo->Se, Al = cinfo->Al;
  jpeg_d_derived_tbl *tbl = entropy->ac_derived_tbl;
  fast_tbl *ftbl = entropy->ac_fast_tbl;
  auto decode_block = [=](JBLOCKROW block, JDIMENSION left, jpeg_bitread_state &br_state, uint64_t &get_buffer,
                          int &bits_left, unsigned int &EOBRUN) -> JDIMENSION {
    // A block inside an end-of-band run is left as it is, and so is not even read.
    if (EOBRUN > 0) {
      JDIMENSION run = EOBRUN < left ? EOBRUN : left;
      EOBRUN -= run;
      return run;
    }
    // The coefficient arrays are far larger than the caches: a block eight ahead is asked for
    // now (both its lines).
    __builtin_prefetch(block + 8, 1);
    __builtin_prefetch(&block[8][DCTSIZE2 / 2], 1);
    for (int k = Ss; k <= Se; k++) {
      int s, r;
      uint32_t e;
      if (bits_left < FAST_NEED && cinfo->unread_marker == 0) top_up(br_state, get_buffer, bits_left);
      if (bits_left >= FAST_NEED) {
        e = ftbl->entry[PEEK_BITS(FAST_BITS)];
        if (e & FAST_HAS_VALUE) {
          DROP_BITS(fast_nbits(e));
          k += fast_run(e);
          (*block)[jpeg_natural_order[k]] = (JCOEF)fast_value(e);
          continue;
        }
      }
      FAST_DECODE(s, e, ftbl, tbl, return 0);
      r = s >> 4;
      s &= 15;
      if (s) {
        k += r;
        if (e & FAST_HAS_VALUE) {
          s = fast_value(e);
        } else {
          CHECK_BIT_BUFFER(s, return 0);
          r = GET_BITS(s);
          s = wshl(huff_extend(r, s), Al);
        }
        (*block)[jpeg_natural_order[k]] = (JCOEF)s;
      } else {
        if (r == 15) {
          k += 15;
        } else {
          EOBRUN = 1u << r;
          if (r) {
            CHECK_BIT_BUFFER(r, return 0);
            r = GET_BITS(r);
            EOBRUN += (unsigned int)r;
          }
          EOBRUN--;
          break;
        }
      }
    }
    return 1;
  };
  return decode_block_run(cinfo, blocks, count, decode_block);
}

BRISA_LOCAL int decode_mcu_AC_first(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  return decode_AC_first_blocks(cinfo, MCU_data[0], 1) == 1;
}

BRISA_LOCAL int decode_mcu_DC_refine(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  huff_entropy_decoder *entropy = decoder(cinfo);
  int p1 = 1 << cinfo->Al;
  if (cinfo->restart_interval && entropy->restarts_to_go == 0) {
    if (!process_restart(cinfo)) return 0;
  }
  BITREAD_LOAD_STATE(cinfo, entropy);
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
    JBLOCKROW block = MCU_data[blkn];
    CHECK_BIT_BUFFER(1, return 0);
    if (GET_BITS(1)) (*block)[0] = (JCOEF)((*block)[0] | p1);
  }
  BITREAD_SAVE_STATE(cinfo, entropy);
  entropy->restarts_to_go--;
  return 1;
}

/* The positions of the set bits of a mask, in rising order, without a branch per bit: each byte's
 * positions come from a table row, stored whole and then overwritten from the byte's count on. */
struct bit_table {
  uint8_t pos[256][8];
  uint8_t count[256];
  constexpr bit_table() : pos(), count() {
    for (int byte = 0; byte < 256; byte++)
      for (int bit = 0; bit < 8; bit++)
        if (byte & (1 << bit)) pos[byte][count[byte]++] = (uint8_t)bit;
  }
};
static constexpr bit_table bits_of_byte;

static inline int list_bits(uint64_t mask, uint8_t pos[DCTSIZE2 + 8]) {
  int n = 0;
  for (int i = 0; i < DCTSIZE2 / 8; i++) {
    unsigned int byte = (unsigned int)(mask >> (8 * i)) & 0xFF;
    uint64_t row;
    memcpy(&row, bits_of_byte.pos[byte], sizeof row);
    row += 0x0808080808080808ull * (uint64_t)i;  // every entry is below 8, so no lane carries
    memcpy(pos + n, &row, sizeof row);
    n += bits_of_byte.count[byte];
  }
  return n;
}

static inline int count_bits(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (int)((x * 0x0101010101010101ull) >> 56);
}

/* Takes the correction bits of the next `count` non-zero coefficients (one each) for the end of the
 * block: every correction of a block comes in rising zig-zag order and a block that decodes whole has
 * taken one for each of the band's non-zero coefficients, so one string of bits holds them all, applied
 * once, when the block is done. The string starts as a single 1 that ends up just above the bits taken:
 * a band has at most 63 coefficients, so it stays within 64 bits and its place gives their count. */
#define TAKE_CORRECTIONS(count, failaction)                                               \
  do {                                                                                    \
    int n_ = (count);                                                                     \
    if (n_ > 32) { /* at most 32 per fill: always within what the buffer then holds */    \
      CHECK_BIT_BUFFER(32, failaction);                                                   \
      bits_left -= 32;                                                                    \
      corrections = (corrections << 32) | ((get_buffer >> bits_left) & 0xFFFFFFFFull);    \
      n_ -= 32;                                                                           \
    }                                                                                     \
    CHECK_BIT_BUFFER(n_, failaction);                                                     \
    bits_left -= n_;                                                                      \
    corrections = (corrections << n_) | ((get_buffer >> bits_left) & ((1ull << n_) - 1)); \
  } while (0)

/* A correction bit of 1 adds p1 to the coefficient's magnitude unless that bit of it is already set.
 * `bits` holds one for each of `places` below the 1 that started the string. */
static inline void apply_corrections(JCOEF *block, uint64_t places, uint64_t bits, int p1) {
  if (places == 0) return;
  bits <<= __builtin_clzll(bits) + 1;  // the first bit taken on top, the starting 1 gone
  for (; places != 0; places &= places - 1, bits <<= 1) {
    JCOEF *thiscoef = block + jpeg_natural_order[__builtin_ctzll(places)];
    int c = *thiscoef;
    int sign = c >> 31;  // 0 or -1
    int added = ~c & p1 & (int)((int64_t)bits >> 63);
    *thiscoef = (JCOEF)(c + ((added ^ sign) - sign));
  }
}

BRISA_LOCAL JDIMENSION decode_AC_refine_blocks(j_decompress_ptr cinfo, JBLOCKROW blocks, JDIMENSION count) {
  huff_entropy_decoder *entropy = decoder(cinfo);
  int Ss = cinfo->Ss, Se = cinfo->Se;
  int p1 = 1 << cinfo->Al;
  jpeg_d_derived_tbl *tbl = entropy->ac_derived_tbl;
  fast_tbl *ftbl = entropy->ac_fast_tbl;
  // Refinement reads a correction bit for each non-zero coefficient and counts the others as zeros.
  uint64_t band = brisa_zigzag_band(Ss, Se);
  auto decode_block = [=](JBLOCKROW block, JDIMENSION, jpeg_bitread_state &br_state, uint64_t &get_buffer,
                          int &bits_left, unsigned int &EOBRUN) -> JDIMENSION {
    // Every block of a refinement scan is read, and one eight ahead is asked for now.
    __builtin_prefetch(block + 8, 1);
    __builtin_prefetch(&block[8][DCTSIZE2 / 2], 1);
    int k = Ss;
    uint64_t nonzero = brisa_nonzero_zigzag(*block) & band;
    uint64_t corrections = 1;
    if (EOBRUN == 0) {
      // The band's zeros by rank: a run of r zeros from the zero of rank z ends at the one of
      // rank z + r, and the next run starts from rank z + r + 1. The sixteen ranks past the
      // last stand for the end of the block, so a run longer than the zeros left ends there.
      uint8_t zero_at[DCTSIZE2 + 16];
      int zeros = list_bits(~nonzero & band, zero_at), zero_rank = 0;
      const uint64_t past_end = 0x4040404040404040ull;  // DCTSIZE2 in every byte
      memcpy(zero_at + zeros, &past_end, sizeof past_end);
      memcpy(zero_at + zeros + 8, &past_end, sizeof past_end);
      for (; k <= Se; k++) {
        int s, r;
        uint32_t e = 0;
        if (bits_left < FAST_NEED && cinfo->unread_marker == 0) top_up(br_state, get_buffer, bits_left);
        if (bits_left >= FAST_NEED) e = ftbl->entry[PEEK_BITS(FAST_BITS)];
        if (e & FAST_HAS_VALUE) {
          // The usual case, a run and a new coefficient (p1 or -p1, as the table holds the shifted
          // value) from one lookup.
          DROP_BITS(fast_nbits(e));
          r = fast_run(e);
          s = fast_value(e);
        } else {
          FAST_DECODE(s, e, ftbl, tbl, goto undoit);
          r = s >> 4;
          s &= 15;
          if (s) {
            if (s != 1) WARNMS(cinfo, JWRN_HUFF_BAD_CODE);
            CHECK_BIT_BUFFER(1, goto undoit);
            s = GET_BITS(1) ? p1 : -p1;
          } else if (r != 15) {
            EOBRUN = 1u << r;
            if (r) {
              CHECK_BIT_BUFFER(r, goto undoit);
              r = GET_BITS(r);
              EOBRUN += (unsigned int)r;
            }
            break;
          }
        }
        // Correction bits for the non-zero coefficients passed over, up to the (r + 1)-th zero
        // (or past the band when there are not that many). Up to a zero found, the non-zero
        // ones are the places passed less the r zeros.
        // The next eight ranks are read as one word, at an address that does not wait on r: the
        // symbol after waits on this one's place, so the usual run finds its end by a shift.
        uint64_t next_zeros;
        memcpy(&next_zeros, zero_at + zero_rank, sizeof next_zeros);
        int stop = r < 8 ? (int)(next_zeros >> (8 * r)) & 0xFF : zero_at[zero_rank + r];
        zero_rank += r + 1;
        if (stop < 64) {
          TAKE_CORRECTIONS(stop - k - r, goto undoit);
          k = stop;
        } else {
          TAKE_CORRECTIONS(count_bits(nonzero >> k), goto undoit);
          k = Se + 1;
        }
        if (s) (*block)[jpeg_natural_order[k]] = (JCOEF)s;
      }
    }
    if (EOBRUN > 0) {
      uint64_t rest = k <= Se ? nonzero & (~0ull << k) : 0;
      TAKE_CORRECTIONS(count_bits(rest), goto undoit);
      EOBRUN--;
    }
    apply_corrections(*block, nonzero, corrections, p1);
    return 1;

  undoit:
    // Coefficients made non-zero in this block (the band's others) go back to zero; corrections
    // are not applied yet.
    for (uint64_t zero = ~nonzero & band; zero != 0; zero &= zero - 1)
      (*block)[jpeg_natural_order[__builtin_ctzll(zero)]] = 0;
    return 0;
  };
  return decode_block_run(cinfo, blocks, count, decode_block);
}

BRISA_LOCAL int decode_mcu_AC_refine(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  return decode_AC_refine_blocks(cinfo, MCU_data[0], 1) == 1;
}

static inline int checked_table(j_decompress_ptr cinfo, int tblno) {
  if (tblno < 0 || tblno >= NUM_HUFF_TBLS) ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, tblno);
  return tblno;
}

BRISA_LOCAL void start_pass_huff_decoder(j_decompress_ptr cinfo) {
  huff_entropy_decoder *entropy = decoder(cinfo);
  if (cinfo->progressive_mode) {
    brisa_check_progression(cinfo);
    if (cinfo->Ah == 0) entropy->base.pub.decode_mcu = cinfo->Ss == 0 ? decode_mcu_DC_first : decode_mcu_AC_first;
    else entropy->base.pub.decode_mcu = cinfo->Ss == 0 ? decode_mcu_DC_refine : decode_mcu_AC_refine;
    if (cinfo->Ss == 0) entropy->base.decode_blocks = nullptr;
    else entropy->base.decode_blocks = cinfo->Ah == 0 ? decode_AC_first_blocks : decode_AC_refine_blocks;
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
      jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
      if (cinfo->Ss == 0) {
        if (cinfo->Ah == 0) {
          int tbl = checked_table(cinfo, compptr->dc_tbl_no);
          jpeg_make_d_derived_tbl(cinfo, 1, tbl, &entropy->derived_tbls[tbl]);
          make_fast_tbl(cinfo, 1, tbl, 15, 0, &entropy->fast_tbls[tbl]);
        }
      } else {
        int tbl = checked_table(cinfo, compptr->ac_tbl_no);
        jpeg_make_d_derived_tbl(cinfo, 0, tbl, &entropy->derived_tbls[tbl]);
        // Refinement reads one sign bit, whatever size a corrupt symbol claims.
        make_fast_tbl(cinfo, 0, tbl, cinfo->Ah == 0 ? 15 : 1, cinfo->Al, &entropy->fast_tbls[tbl]);
        entropy->ac_derived_tbl = entropy->derived_tbls[tbl];
        entropy->ac_fast_tbl = entropy->fast_tbls[tbl];
      }
      entropy->saved.last_dc_val[ci] = 0;
    }
    entropy->saved.EOBRUN = 0;
  } else {
    if (cinfo->Ss != 0 || cinfo->Se != DCTSIZE2 - 1 || cinfo->Ah != 0 || cinfo->Al != 0)
      WARNMS(cinfo, JWRN_NOT_SEQUENTIAL);
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
      jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
      int dctbl = checked_table(cinfo, compptr->dc_tbl_no), actbl = checked_table(cinfo, compptr->ac_tbl_no);
      jpeg_make_d_derived_tbl(cinfo, 1, dctbl, &entropy->dc_derived_tbls[dctbl]);
      jpeg_make_d_derived_tbl(cinfo, 0, actbl, &entropy->ac_derived_tbls[actbl]);
      make_fast_tbl(cinfo, 1, dctbl, 15, 0, &entropy->dc_fast_tbls[dctbl]);
      make_fast_tbl(cinfo, 0, actbl, 15, 0, &entropy->ac_fast_tbls[actbl]);
      entropy->saved.last_dc_val[ci] = 0;
    }
    for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
      jpeg_component_info *compptr = cinfo->cur_comp_info[cinfo->mcu_membership[blkn]];
      entropy->dc_cur_tbls[blkn] = entropy->dc_derived_tbls[compptr->dc_tbl_no];
      entropy->ac_cur_tbls[blkn] = entropy->ac_derived_tbls[compptr->ac_tbl_no];
      entropy->dc_cur_fast[blkn] = entropy->dc_fast_tbls[compptr->dc_tbl_no];
      entropy->ac_cur_fast[blkn] = entropy->ac_fast_tbls[compptr->ac_tbl_no];
      if (!compptr->component_needed) {
        entropy->coef_limit[blkn] = 0;
      } else {
        int h = compptr->dct_h_scaled_size, v = compptr->dct_v_scaled_size;
        if (h < 1 || h > DCTSIZE) h = DCTSIZE;
        if (v < 1 || v > DCTSIZE) v = DCTSIZE;
        entropy->coef_limit[blkn] = 1 + brisa_zigzag_index[(v - 1) * DCTSIZE + (h - 1)];
      }
    }
    entropy->base.pub.decode_mcu = decode_mcu;
    entropy->base.decode_blocks = nullptr;
  }
  entropy->bits_left = 0;
  entropy->get_buffer = 0;
  entropy->base.pub.insufficient_data = 0;
  entropy->restarts_to_go = cinfo->restart_interval;
}

void jinit_huff_decoder(j_decompress_ptr cinfo) {
  huff_entropy_decoder *entropy = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, huff_entropy_decoder);
  memset(entropy, 0, sizeof(*entropy));
  cinfo->entropy = &entropy->base.pub;
  entropy->base.pub.start_pass = start_pass_huff_decoder;
  if (cinfo->progressive_mode) {
    brisa_alloc_coef_bits(cinfo);
  }
}
