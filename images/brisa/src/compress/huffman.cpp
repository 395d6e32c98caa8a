/* The Huffman entropy encoder: sequential scans (T.81 F.1.2) with byte stuffing and restart markers,
 * statistics gathering and optimal tables (K.2, limited to 16 bits), and the four progressive scan
 * kinds (G.1.2) with end-of-band runs and buffered correction bits. Only sequential output can suspend:
 * an MCU is coded on local copies, committed when it is complete. */
#include "brisa_internal.h"
#include "kernels.h"

#define MAX_CORR_BITS 1000
#define MAX_EOBRUN 32767

/* A progressive scan's statistics pass records what it would send as tokens (kind | extra bits << 9 |
 * value << 16, the value masked to its extra bits), so that its output pass only looks up codes. Kinds:
 * an AC symbol, a DC symbol of a table, raw bits (no code), a restart marker (its number as value). */
enum : uint32_t {
  TOKEN_DC = 256,  // + table * 16 + symbol
  TOKEN_BITS = TOKEN_DC + NUM_HUFF_TBLS * 16,
  TOKEN_RESTART,
  TOKEN_KINDS
};
#define TOKENS_PER_CHUNK 16384
/* All scans together keep at most this many tokens per block of the image (as many bytes as the
 * coefficients take); a scan whose tokens do not fit is coded again from the blocks. */
#define MAX_TOKENS_PER_BLOCK 32

typedef struct token_chunk {
  struct token_chunk *next;
  uint32_t tokens[TOKENS_PER_CHUNK];
} token_chunk;

/* A scan's tokens: chunks taken from the encoder's spares, the last filled up to token. */
typedef struct {
  token_chunk *first, *last;
  uint32_t *token, *token_end;
  size_t chunks;
  int lost;  // the scan had more tokens than it may keep
} token_stream;

/* What a progressive scan's coder keeps from block to block, and what its statistics pass leaves for
 * its output pass. */
typedef struct {
  int Ss, Se, Ah, Al;
  int component;  // the (first) component's index
  int ac_tbl_no;
  unsigned int EOBRUN, BE;  // the end-of-band run and the correction bits it covers
  unsigned int restart_interval, restarts_to_go;
  int next_restart_num;
  int gathered;  // counted and recorded by an earlier scan's statistics pass
  int recorded;  // its output pass sends the tokens
  int32_t counts[257];  // an AC scan's symbol counts
  token_stream tokens;
  uint8_t bit_buffer[MAX_CORR_BITS / 8 + 1];
} scan_state;

/* A statistics pass codes at most this many later scans besides its own. */
#define MAX_SCANS_AHEAD 16

/* Bits not yet sent lie at the bottom of put_buffer (put_bits of them; what lies above is spent). Whole
 * bytes leave once 32 bits are held, and all of them at a flush. */
typedef struct {
  uint64_t put_buffer;
  int put_bits;
  int last_dc_val[MAX_COMPS_IN_SCAN];
} savable_state;

typedef struct {
  struct jpeg_entropy_encoder pub;
  savable_state saved;
  /* Bytes of the MCU being retried that the destination took before it suspended: coding the MCU again
   * gives the same bytes, and these are not sent twice. */
  size_t delivered;
  unsigned int restarts_to_go;
  int next_restart_num;
  jpeg_c_derived_tbl *dc_derived_tbls[NUM_HUFF_TBLS];
  jpeg_c_derived_tbl *ac_derived_tbls[NUM_HUFF_TBLS];
  int32_t *dc_count_ptrs[NUM_HUFF_TBLS];
  int32_t *ac_count_ptrs[NUM_HUFF_TBLS];
  uint32_t dc_codes[NUM_HUFF_TBLS][16];
  uint32_t ac_codes[NUM_HUFF_TBLS][256];
  // Progressive scans.
  JOCTET *next_output_byte;
  size_t free_in_buffer;
  j_compress_ptr cinfo;
  scan_state *scans;  // one per scan of the script, and one for a pass that matches none
  scan_state *current;
  int scan;  // the number of scans whose output pass has ended
  scan_state *walked[MAX_SCANS_AHEAD + 1];  // the scan of this pass, then the later ones it gathers too
  int scans_ahead;
  int plane_first, plane_last;  // the point transforms the blocks' planes are made for
  JDIMENSION fresh_row[MAX_COMPONENTS];  // the iMCU row each component's fresh blocks come from next
  token_chunk *spare_chunks;
  size_t chunks_in_use, chunk_budget;
  uint32_t token_codes[TOKEN_KINDS];
} huff_entropy_encoder;

static inline huff_entropy_encoder *encoder(j_compress_ptr cinfo) { return (huff_entropy_encoder *)cinfo->entropy; }

void jpeg_make_c_derived_tbl(j_compress_ptr cinfo, int isDC, int tblno, jpeg_c_derived_tbl **pdtbl) {
  if (tblno < 0 || tblno >= NUM_HUFF_TBLS) ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, tblno);
  JHUFF_TBL *htbl = isDC ? cinfo->dc_huff_tables[tblno] : cinfo->ac_huff_tables[tblno];
  if (htbl == nullptr) ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, tblno);
  if (*pdtbl == nullptr) *pdtbl = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, jpeg_c_derived_tbl);
  jpeg_c_derived_tbl *dtbl = *pdtbl;
  char huffsize[257];
  unsigned int huffcode[257];
  int lastp = brisa_huff_codes((j_common_ptr)cinfo, htbl, huffsize, huffcode);
  memset(dtbl->ehufsi, 0, sizeof(dtbl->ehufsi));
  int maxsymbol = isDC ? 15 : 255;
  for (int p = 0; p < lastp; p++) {
    int i = htbl->huff_values[p];
    if (i > maxsymbol || dtbl->ehufsi[i]) ERREXIT(cinfo, JERR_BAD_HUFF_TABLE);
    dtbl->ehufco[i] = huffcode[p];
    dtbl->ehufsi[i] = (int8_t)huffsize[p];
  }
}

/* ---- Sequential output on a working copy of the destination. ---- */

typedef struct {
  JOCTET *next_output_byte;
  size_t free_in_buffer;
  savable_state cur;
  j_compress_ptr cinfo;
  size_t skip;  // bytes still to pass over, the destination has them already
  size_t delivered;  // bytes of this MCU the destination has taken
  JOCTET *taken_up_to;  // where the destination's current buffer starts holding this MCU's bytes
} working_state;

BRISA_LOCAL int dump_buffer(working_state *state) {
  struct jpeg_destination_mgr *dest = state->cinfo->dest;
  if (!dest->empty_output_buffer(state->cinfo)) return 0;
  state->delivered += (size_t)(state->next_output_byte - state->taken_up_to);
  state->next_output_byte = state->taken_up_to = dest->next_output_byte;
  state->free_in_buffer = dest->free_in_buffer;
  return 1;
}

static inline int emit_byte_s(working_state *state, int val) {
  if (state->skip > 0) {
    state->skip--;
    return 1;
  }
  *state->next_output_byte++ = (JOCTET)val;
  if (--state->free_in_buffer == 0) return dump_buffer(state);
  return 1;
}

/* Sends the whole bytes of the pending bits, a zero stuffed after each 0xFF. */
static inline int send_bytes_s(working_state *state) {
  int put_bits = state->cur.put_bits;
  while (put_bits >= 8) {
    put_bits -= 8;
    int c = (int)(state->cur.put_buffer >> put_bits) & 0xFF;
    if (!emit_byte_s(state, c)) return 0;
    if (c == 0xFF && !emit_byte_s(state, 0)) return 0;
  }
  state->cur.put_bits = put_bits;
  return 1;
}

/* Appends size bits (already masked, size + the pending count at most 64). Whole bytes leave once 32 bits
 * are held: with Room, the caller has made sure the buffer takes them, so a word without 0xFF goes out
 * at once; otherwise byte by byte, ready to suspend. */
template <bool Room> static inline int put_bits_s(working_state *state, uint64_t bits, int size) {
  state->cur.put_buffer = (state->cur.put_buffer << size) | bits;
  state->cur.put_bits += size;
  if (state->cur.put_bits < 32) return 1;
  if (!Room) return send_bytes_s(state);
  state->cur.put_bits -= 32;
  uint32_t word = (uint32_t)(state->cur.put_buffer >> state->cur.put_bits);
  JOCTET *out = state->next_output_byte;
  if (((~word - 0x01010101u) & word & 0x80808080u) == 0) {
    out[0] = (JOCTET)(word >> 24);
    out[1] = (JOCTET)(word >> 16);
    out[2] = (JOCTET)(word >> 8);
    out[3] = (JOCTET)word;
    out += 4;
  } else {
    for (int shift = 24; shift >= 0; shift -= 8) {
      JOCTET c = (JOCTET)(word >> shift);
      *out++ = c;
      if (c == 0xFF) *out++ = 0;
    }
  }
  state->free_in_buffer -= (size_t)(out - state->next_output_byte);
  state->next_output_byte = out;
  return 1;
}

BRISA_LOCAL int emit_bits_s(working_state *state, unsigned int code, int size) {
  if (size == 0) ERREXIT(state->cinfo, JERR_HUFF_MISSING_CODE);
  return put_bits_s<false>(state, code & ((1u << size) - 1), size);
}

BRISA_LOCAL int flush_bits_s(working_state *state) {
  if (!emit_bits_s(state, 0x7F, 7) || !send_bytes_s(state)) return 0;
  state->cur.put_buffer = 0;
  state->cur.put_bits = 0;
  return 1;
}

static inline int nbits_of(int v) {
  unsigned int a = (unsigned int)(v < 0 ? -v : v);
  return a ? 32 - __builtin_clz(a) : 0;
}

/* A symbol's code and length in one word (code << 8 | length), 0 where the table has no code. */
static void pack_codes(const jpeg_c_derived_tbl *tbl, int count, uint32_t *packed) {
  for (int i = 0; i < count; i++)
    packed[i] = tbl->ehufsi[i] ? tbl->ehufco[i] << 8 | (uint32_t)(uint8_t)tbl->ehufsi[i] : 0;
}

/* A symbol's code followed by its value's low nbits, sent as one piece (at most 16 + 11 bits). */
template <bool Room> static inline int put_symbol_s(working_state *state, uint32_t packed, int value, int nbits) {
  if (packed == 0) ERREXIT(state->cinfo, JERR_HUFF_MISSING_CODE);
  uint64_t bits = (uint64_t)(packed >> 8) << nbits | ((uint32_t)value & ((1u << nbits) - 1));
  return put_bits_s<Room>(state, bits, (int)(packed & 0xFF) + nbits);
}

/* Room enough for one block: at most 64 symbols of 27 bits each with the 31 pending, every byte stuffed,
 * comes to under 450 bytes. */
#define BLOCK_ROOM 512

template <bool Room> static inline int encode_one_block(working_state *state, const JCOEF *block, int last_dc_val,
                                                        const uint32_t *dc_codes, const uint32_t *ac_codes) {
  int temp = block[0] - last_dc_val;
  int nbits = nbits_of(temp);
  if (nbits > 11) ERREXIT(state->cinfo, JERR_BAD_DCT_COEF);
  if (!put_symbol_s<Room>(state, dc_codes[nbits], temp < 0 ? temp - 1 : temp, nbits)) return 0;
  int next = 1;  // the zig-zag index after the last coefficient sent
  for (uint64_t nonzero = brisa_nonzero_zigzag(block) & ~1ull; nonzero != 0; nonzero &= nonzero - 1) {
    int k = __builtin_ctzll(nonzero);
    int r = k - next;
    next = k + 1;
    temp = block[jpeg_natural_order[k]];
    for (; r > 15; r -= 16)
      if (!put_symbol_s<Room>(state, ac_codes[0xF0], 0, 0)) return 0;
    nbits = nbits_of(temp);
    if (nbits > 10) ERREXIT(state->cinfo, JERR_BAD_DCT_COEF);
    if (!put_symbol_s<Room>(state, ac_codes[(r << 4) + nbits], temp < 0 ? temp - 1 : temp, nbits)) return 0;
  }
  if (next < DCTSIZE2 && !put_symbol_s<Room>(state, ac_codes[0], 0, 0)) return 0;
  return 1;
}

/* A working copy of the destination and the bit state; committed only once a whole MCU is out. A
 * destination may take some buffers of an MCU and refuse a later one: what it took is counted, so that
 * the retry passes over it. */
static inline working_state open_working(j_compress_ptr cinfo) {
  working_state state;
  state.next_output_byte = state.taken_up_to = cinfo->dest->next_output_byte;
  state.free_in_buffer = cinfo->dest->free_in_buffer;
  state.cur = encoder(cinfo)->saved;
  state.cinfo = cinfo;
  state.skip = state.delivered = encoder(cinfo)->delivered;
  return state;
}

static inline void commit_working(j_compress_ptr cinfo, const working_state *state) {
  cinfo->dest->next_output_byte = state->next_output_byte;
  cinfo->dest->free_in_buffer = state->free_in_buffer;
  encoder(cinfo)->saved = state->cur;
  encoder(cinfo)->delivered = 0;
}

/* A suspension: nothing is committed but what the destination took. */
static inline int suspend_working(j_compress_ptr cinfo, const working_state *state) {
  encoder(cinfo)->delivered = state->delivered;
  return 0;
}

BRISA_LOCAL int emit_restart_s(working_state *state, int restart_num) {
  if (!flush_bits_s(state)) return 0;
  if (!emit_byte_s(state, 0xFF)) return 0;
  if (!emit_byte_s(state, JPEG_RST0 + restart_num)) return 0;
  for (int ci = 0; ci < state->cinfo->comps_in_scan; ci++) state->cur.last_dc_val[ci] = 0;
  return 1;
}

BRISA_LOCAL int encode_mcu_huff(j_compress_ptr cinfo, JBLOCKROW *MCU_data) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  working_state state = open_working(cinfo);
  if (cinfo->restart_interval && entropy->restarts_to_go == 0) {
    if (!emit_restart_s(&state, entropy->next_restart_num)) return suspend_working(cinfo, &state);
  }
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
    int ci = cinfo->mcu_membership[blkn];
    jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    const uint32_t *dc_codes = entropy->dc_codes[compptr->dc_tbl_no], *ac_codes = entropy->ac_codes[compptr->ac_tbl_no];
    // The unchecked path writes every byte, so it waits until the bytes to pass over are behind.
    int ok = state.skip == 0 && state.free_in_buffer >= BLOCK_ROOM
                 ? encode_one_block<true>(&state, MCU_data[blkn][0], state.cur.last_dc_val[ci], dc_codes, ac_codes)
                 : encode_one_block<false>(&state, MCU_data[blkn][0], state.cur.last_dc_val[ci], dc_codes, ac_codes);
    if (!ok) return suspend_working(cinfo, &state);
    state.cur.last_dc_val[ci] = MCU_data[blkn][0][0];
  }
  commit_working(cinfo, &state);
  if (cinfo->restart_interval) {
    if (entropy->restarts_to_go == 0) {
      entropy->restarts_to_go = cinfo->restart_interval;
      entropy->next_restart_num = (entropy->next_restart_num + 1) & 7;
    }
    entropy->restarts_to_go--;
  }
  return 1;
}

BRISA_LOCAL void finish_pass_huff(j_compress_ptr cinfo) {
  working_state state = open_working(cinfo);
  if (!flush_bits_s(&state)) ERREXIT(cinfo, JERR_CANT_SUSPEND);
  commit_working(cinfo, &state);
}

/* ---- Statistics for optimal tables. ---- */

BRISA_LOCAL void htest_one_block(j_compress_ptr cinfo, const JCOEF *block, int last_dc_val, int32_t dc_counts[],
                                 int32_t ac_counts[]) {
  int nbits = nbits_of(block[0] - last_dc_val);
  if (nbits > 11) ERREXIT(cinfo, JERR_BAD_DCT_COEF);
  dc_counts[nbits]++;
  int next = 1;
  for (uint64_t nonzero = brisa_nonzero_zigzag(block) & ~1ull; nonzero != 0; nonzero &= nonzero - 1) {
    int k = __builtin_ctzll(nonzero);
    int r = k - next;
    next = k + 1;
    while (r > 15) {
      ac_counts[0xF0]++;
      r -= 16;
    }
    nbits = nbits_of(block[jpeg_natural_order[k]]);
    if (nbits > 10) ERREXIT(cinfo, JERR_BAD_DCT_COEF);
    ac_counts[(r << 4) + nbits]++;
  }
  if (next < DCTSIZE2) ac_counts[0]++;
}

BRISA_LOCAL int encode_mcu_gather(j_compress_ptr cinfo, JBLOCKROW *MCU_data) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  if (cinfo->restart_interval) {
    if (entropy->restarts_to_go == 0) {
      for (int ci = 0; ci < cinfo->comps_in_scan; ci++) entropy->saved.last_dc_val[ci] = 0;
      entropy->restarts_to_go = cinfo->restart_interval;
    }
    entropy->restarts_to_go--;
  }
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
    int ci = cinfo->mcu_membership[blkn];
    jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    htest_one_block(cinfo, MCU_data[blkn][0], entropy->saved.last_dc_val[ci],
                    entropy->dc_count_ptrs[compptr->dc_tbl_no], entropy->ac_count_ptrs[compptr->ac_tbl_no]);
    entropy->saved.last_dc_val[ci] = MCU_data[blkn][0][0];
  }
  return 1;
}

void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL *htbl, int32_t freq[]) {
  const int MAX_CLEN = 32;
  uint8_t bits[MAX_CLEN + 1];
  int codesize[257];
  int others[257];
  memset(bits, 0, sizeof(bits));
  memset(codesize, 0, sizeof(codesize));
  for (int i = 0; i < 257; i++) others[i] = -1;
  // The reserved symbol takes the all-ones code of the longest length.
  freq[256] = 1;
  for (;;) {
    int c1 = -1;
    int32_t v = 1000000000L;
    for (int i = 0; i <= 256; i++)
      if (freq[i] && freq[i] <= v) {
        v = freq[i];
        c1 = i;
      }
    int c2 = -1;
    v = 1000000000L;
    for (int i = 0; i <= 256; i++)
      if (freq[i] && freq[i] <= v && i != c1) {
        v = freq[i];
        c2 = i;
      }
    if (c2 < 0) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    codesize[c1]++;
    while (others[c1] >= 0) {
      c1 = others[c1];
      codesize[c1]++;
    }
    others[c1] = c2;
    codesize[c2]++;
    while (others[c2] >= 0) {
      c2 = others[c2];
      codesize[c2]++;
    }
  }
  for (int i = 0; i <= 256; i++) {
    if (codesize[i]) {
      if (codesize[i] > MAX_CLEN) ERREXIT(cinfo, JERR_HUFF_CLEN_OVERFLOW);
      bits[codesize[i]]++;
    }
  }
  // Limit code lengths to 16 bits (K.2 Figure K.3).
  for (int i = MAX_CLEN; i > 16; i--) {
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) j--;
      bits[i] -= 2;
      bits[i - 1]++;
      bits[j + 1] += 2;
      bits[j]--;
    }
  }
  int i = 16;
  while (bits[i] == 0) i--;
  bits[i]--;
  memcpy(htbl->bits, bits, sizeof(htbl->bits));
  int p = 0;
  for (i = 1; i <= MAX_CLEN; i++)
    for (int j = 0; j <= 255; j++)
      if (codesize[j] == i) htbl->huff_values[p++] = (uint8_t)j;
  htbl->sent_table = 0;
}

BRISA_LOCAL void finish_pass_gather(j_compress_ptr cinfo) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  int did_dc[NUM_HUFF_TBLS] = {}, did_ac[NUM_HUFF_TBLS] = {};
  for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
    jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    int dctbl = compptr->dc_tbl_no, actbl = compptr->ac_tbl_no;
    if (!did_dc[dctbl]) {
      JHUFF_TBL **htblptr = &cinfo->dc_huff_tables[dctbl];
      if (*htblptr == nullptr) *htblptr = jpeg_alloc_huff_table((j_common_ptr)cinfo);
      jpeg_gen_optimal_table(cinfo, *htblptr, entropy->dc_count_ptrs[dctbl]);
      did_dc[dctbl] = 1;
    }
    if (!did_ac[actbl]) {
      JHUFF_TBL **htblptr = &cinfo->ac_huff_tables[actbl];
      if (*htblptr == nullptr) *htblptr = jpeg_alloc_huff_table((j_common_ptr)cinfo);
      jpeg_gen_optimal_table(cinfo, *htblptr, entropy->ac_count_ptrs[actbl]);
      did_ac[actbl] = 1;
    }
  }
}

/* ---- Progressive scans: they never suspend. The first scan's statistics pass, which runs with the
 * forward transform, also counts and records the AC scans of each component from the block rows just
 * made; any AC scan left over is gathered with the later ones of its component in one walk. An output
 * pass sends the tokens its scan recorded. ---- */

BRISA_LOCAL void dump_buffer_p(huff_entropy_encoder *entropy) {
  struct jpeg_destination_mgr *dest = entropy->cinfo->dest;
  if (!dest->empty_output_buffer(entropy->cinfo)) ERREXIT(entropy->cinfo, JERR_CANT_SUSPEND);
  entropy->next_output_byte = dest->next_output_byte;
  entropy->free_in_buffer = dest->free_in_buffer;
}

static inline void emit_byte_p(huff_entropy_encoder *entropy, int val) {
  *entropy->next_output_byte++ = (JOCTET)val;
  if (--entropy->free_in_buffer == 0) dump_buffer_p(entropy);
}

static inline void send_bytes_p(huff_entropy_encoder *entropy) {
  int put_bits = entropy->saved.put_bits;
  while (put_bits >= 8) {
    put_bits -= 8;
    int c = (int)(entropy->saved.put_buffer >> put_bits) & 0xFF;
    emit_byte_p(entropy, c);
    if (c == 0xFF) emit_byte_p(entropy, 0);
  }
  entropy->saved.put_bits = put_bits;
}

/* Appends size bits (already masked, size + the pending count at most 64); a whole word leaves at once
 * when it holds no 0xFF and the buffer has room for it. */
static inline void put_bits_p(huff_entropy_encoder *entropy, uint64_t bits, int size) {
  entropy->saved.put_buffer = (entropy->saved.put_buffer << size) | bits;
  entropy->saved.put_bits += size;
  if (entropy->saved.put_bits < 32) return;
  uint32_t word = (uint32_t)(entropy->saved.put_buffer >> (entropy->saved.put_bits - 32));
  if (entropy->free_in_buffer > 4 && ((~word - 0x01010101u) & word & 0x80808080u) == 0) {
    JOCTET *out = entropy->next_output_byte;
    out[0] = (JOCTET)(word >> 24);
    out[1] = (JOCTET)(word >> 16);
    out[2] = (JOCTET)(word >> 8);
    out[3] = (JOCTET)word;
    entropy->next_output_byte = out + 4;
    entropy->free_in_buffer -= 4;
    entropy->saved.put_bits -= 32;
  } else {
    send_bytes_p(entropy);
  }
}

template <bool Gather> BRISA_LOCAL void emit_bits_p(huff_entropy_encoder *entropy, unsigned int code, int size) {
  if (size == 0) ERREXIT(entropy->cinfo, JERR_HUFF_MISSING_CODE);
  if (Gather) return;
  put_bits_p(entropy, code & ((1u << size) - 1), size);
}

template <bool Gather> BRISA_LOCAL void flush_bits_p(huff_entropy_encoder *entropy) {
  emit_bits_p<Gather>(entropy, 0x7F, 7);
  if (!Gather) send_bytes_p(entropy);
  entropy->saved.put_buffer = 0;
  entropy->saved.put_bits = 0;
}

/* Gives a stream's chunks back to the spares and empties it. */
static void reset_tokens(huff_entropy_encoder *entropy, token_stream *tokens) {
  if (tokens->last != nullptr) {
    tokens->last->next = entropy->spare_chunks;
    entropy->spare_chunks = tokens->first;
  }
  entropy->chunks_in_use -= tokens->chunks;
  memset(tokens, 0, sizeof(*tokens));
}

/* A scan that runs out of the budget gives its chunks back for the others at once. */
BRISA_LOCAL int next_token_chunk(huff_entropy_encoder *entropy, token_stream *tokens) {
  if (tokens->lost) return 0;
  if (entropy->chunks_in_use == entropy->chunk_budget) {
    reset_tokens(entropy, tokens);
    tokens->lost = 1;
    return 0;
  }
  token_chunk *chunk = entropy->spare_chunks;
  if (chunk != nullptr) entropy->spare_chunks = chunk->next;
  else
    chunk = (token_chunk *)entropy->cinfo->mem->alloc_large((j_common_ptr)entropy->cinfo, JPOOL_IMAGE,
                                                            sizeof(token_chunk));
  chunk->next = nullptr;
  if (tokens->last != nullptr) tokens->last->next = chunk;
  else tokens->first = chunk;
  tokens->last = chunk;
  tokens->chunks++;
  entropy->chunks_in_use++;
  tokens->token = chunk->tokens;
  tokens->token_end = chunk->tokens + TOKENS_PER_CHUNK;
  return 1;
}

static inline void put_token(huff_entropy_encoder *entropy, token_stream *tokens, uint32_t kind, uint32_t value,
                             int nbits) {
  if (tokens->token == tokens->token_end && !next_token_chunk(entropy, tokens)) return;
  *tokens->token++ = kind | (uint32_t)nbits << 9 | (value & ((1u << nbits) - 1)) << 16;
}

/* An AC symbol followed by the low nbits of its value, counted and recorded when gathering. */
template <bool Gather>
static inline void emit_symbol(huff_entropy_encoder *entropy, scan_state *scan, int symbol, int value, int nbits) {
  if (Gather) {
    scan->counts[symbol]++;
    put_token(entropy, &scan->tokens, (uint32_t)symbol, (uint32_t)value, nbits);
    return;
  }
  uint32_t packed = entropy->ac_codes[scan->ac_tbl_no][symbol];
  if (packed == 0) ERREXIT(entropy->cinfo, JERR_HUFF_MISSING_CODE);
  put_bits_p(entropy, (uint64_t)(packed >> 8) << nbits | ((uint32_t)value & ((1u << nbits) - 1)),
             (int)(packed & 0xFF) + nbits);
}

template <bool Gather>
static inline void emit_dc_symbol(huff_entropy_encoder *entropy, scan_state *scan, int tbl_no, int symbol, int value) {
  if (Gather) {
    entropy->dc_count_ptrs[tbl_no][symbol]++;
    put_token(entropy, &scan->tokens, TOKEN_DC + (uint32_t)(tbl_no * 16 + symbol), (uint32_t)value, symbol);
    return;
  }
  uint32_t packed = entropy->dc_codes[tbl_no][symbol];
  if (packed == 0) ERREXIT(entropy->cinfo, JERR_HUFF_MISSING_CODE);
  put_bits_p(entropy, (uint64_t)(packed >> 8) << symbol | ((uint32_t)value & ((1u << symbol) - 1)),
             (int)(packed & 0xFF) + symbol);
}

/* Correction bits wait packed, first bit highest, in the scan's bit_buffer (those of the blocks an
 * end-of-band run covers) or in a register (those of the current block). */
template <bool Gather>
static inline void put_raw_bits(huff_entropy_encoder *entropy, scan_state *scan, uint32_t bits, int nbits) {
  if (Gather) put_token(entropy, &scan->tokens, TOKEN_BITS, bits, nbits);
  else put_bits_p(entropy, bits & ((1u << nbits) - 1), nbits);
}

template <bool Gather>
static inline void put_bit_run(huff_entropy_encoder *entropy, scan_state *scan, uint64_t bits, unsigned int nbits) {
  for (; nbits > 16; nbits -= 16) put_raw_bits<Gather>(entropy, scan, (uint32_t)(bits >> (nbits - 16)), 16);
  if (nbits) put_raw_bits<Gather>(entropy, scan, (uint32_t)bits, (int)nbits);
}

static inline void store_bit_run(uint8_t *buffer, unsigned int pos, uint64_t bits, unsigned int nbits) {
  while (nbits > 0) {
    unsigned int used = pos & 7, take = 8 - used < nbits ? 8 - used : nbits;
    unsigned int chunk = (unsigned int)(bits >> (nbits - take)) & ((1u << take) - 1);
    uint8_t *byte = &buffer[pos >> 3];
    *byte = (uint8_t)((*byte & (0xFF00u >> used)) | chunk << (8 - used - take));
    pos += take;
    nbits -= take;
  }
}

template <bool Gather> BRISA_LOCAL void emit_buffered_bits(huff_entropy_encoder *entropy, scan_state *scan) {
  const uint8_t *buffer = scan->bit_buffer;
  unsigned int nbits = scan->BE;
  for (; nbits >= 16; nbits -= 16, buffer += 2)
    put_raw_bits<Gather>(entropy, scan, (uint32_t)buffer[0] << 8 | buffer[1], 16);
  if (nbits >= 8) {
    put_raw_bits<Gather>(entropy, scan, *buffer++, 8);
    nbits -= 8;
  }
  if (nbits) put_raw_bits<Gather>(entropy, scan, (uint32_t)*buffer >> (8 - nbits), (int)nbits);
}

template <bool Gather> BRISA_LOCAL void emit_eobrun(huff_entropy_encoder *entropy, scan_state *scan) {
  if (scan->EOBRUN > 0) {
    unsigned int temp = scan->EOBRUN;
    int nbits = 0;
    while ((temp >>= 1)) nbits++;
    if (nbits > 14) ERREXIT(entropy->cinfo, JERR_HUFF_MISSING_CODE);
    emit_symbol<Gather>(entropy, scan, nbits << 4, (int)scan->EOBRUN, nbits);
    scan->EOBRUN = 0;
    emit_buffered_bits<Gather>(entropy, scan);
    scan->BE = 0;
  }
}

template <bool Gather> BRISA_LOCAL void emit_restart_p(huff_entropy_encoder *entropy, scan_state *scan) {
  emit_eobrun<Gather>(entropy, scan);
  if (Gather) {
    put_token(entropy, &scan->tokens, TOKEN_RESTART, (uint32_t)scan->next_restart_num, 3);  // its number in 3 bits
  } else {
    flush_bits_p<Gather>(entropy);
    emit_byte_p(entropy, 0xFF);
    emit_byte_p(entropy, JPEG_RST0 + scan->next_restart_num);
  }
  if (scan->Ss == 0 && scan->Ah == 0) {
    for (int ci = 0; ci < entropy->cinfo->comps_in_scan; ci++) entropy->saved.last_dc_val[ci] = 0;
  } else {
    scan->EOBRUN = 0;
    scan->BE = 0;
  }
}

/* A block's magnitude planes, made once for all the scans that code it, each turned to zig-zag order
 * when a scan first needs it. */
typedef struct {
  const JCOEF *block;
  int first;  // the lowest point transform held
  uint64_t nonzero[16], odd[16];  // natural order, for point transform first + i
  uint64_t zigzag_nonzero[16], zigzag_odd[16];
  unsigned int made_nonzero, made_odd;  // the zig-zag forms made
} block_planes;

static inline void load_planes(block_planes *planes, const JCOEF *block, int first, int last) {
  planes->block = block;
  planes->first = first;
  planes->made_nonzero = planes->made_odd = 0;
  brisa_kernels->magnitude_planes(block, first, last, planes->nonzero, planes->odd);
}

/* The zig-zag mask of the coefficients whose magnitude >> Al is non-zero. */
static inline uint64_t nonzero_at(block_planes *planes, int Al) {
  int i = Al - planes->first;
  if (!(planes->made_nonzero >> i & 1)) {
    planes->zigzag_nonzero[i] = brisa_to_zigzag(planes->nonzero[i]);
    planes->made_nonzero |= 1u << i;
  }
  return planes->zigzag_nonzero[i];
}

static inline uint64_t odd_at(block_planes *planes, int Al) {
  int i = Al - planes->first;
  if (!(planes->made_odd >> i & 1)) {
    planes->zigzag_odd[i] = brisa_to_zigzag(planes->odd[i]);
    planes->made_odd |= 1u << i;
  }
  return planes->zigzag_odd[i];
}

/* The point transforms whose planes the scans read: each one's, and the next one up for a refinement. */
static void plane_range(scan_state *const *scans, int count, int *first, int *last) {
  *first = 15;
  *last = 0;
  for (int i = 0; i < count; i++) {
    int low = scans[i]->Al, high = scans[i]->Al + (scans[i]->Ah != 0);
    if (low < *first) *first = low;
    if (high > *last) *last = high;
  }
}

/* A due restart before an MCU, and the interval's count after it. The statistics pass writes nothing,
 * so only the output pass works on a copy of the destination. */
template <bool Gather>
BRISA_LOCAL void begin_mcu_p(j_compress_ptr cinfo, huff_entropy_encoder *entropy, scan_state *scan) {
  if (!Gather) {
    entropy->next_output_byte = cinfo->dest->next_output_byte;
    entropy->free_in_buffer = cinfo->dest->free_in_buffer;
  }
  if (scan->restart_interval && scan->restarts_to_go == 0) emit_restart_p<Gather>(entropy, scan);
}

template <bool Gather>
BRISA_LOCAL void end_mcu_p(j_compress_ptr cinfo, huff_entropy_encoder *entropy, scan_state *scan) {
  if (!Gather) {
    cinfo->dest->next_output_byte = entropy->next_output_byte;
    cinfo->dest->free_in_buffer = entropy->free_in_buffer;
  }
  if (scan->restart_interval) {
    if (scan->restarts_to_go == 0) {
      scan->restarts_to_go = scan->restart_interval;
      scan->next_restart_num = (scan->next_restart_num + 1) & 7;
    }
    scan->restarts_to_go--;
  }
}

template <bool Gather> BRISA_LOCAL int encode_mcu_DC_first(j_compress_ptr cinfo, JBLOCKROW *MCU_data) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  scan_state *scan = entropy->current;
  begin_mcu_p<Gather>(cinfo, entropy, scan);
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
    int ci = cinfo->mcu_membership[blkn];
    jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    int temp2 = (int)MCU_data[blkn][0][0] >> cinfo->Al;
    int temp = temp2 - entropy->saved.last_dc_val[ci];
    entropy->saved.last_dc_val[ci] = temp2;
    temp2 = temp;
    if (temp < 0) temp2--;
    int nbits = nbits_of(temp);
    if (nbits > 11) ERREXIT(cinfo, JERR_BAD_DCT_COEF);
    emit_dc_symbol<Gather>(entropy, scan, compptr->dc_tbl_no, nbits, temp2);
  }
  end_mcu_p<Gather>(cinfo, entropy, scan);
  // The DC refinements gathered on the way take one bit of each block.
  for (int i = 1; Gather && i <= entropy->scans_ahead; i++) {
    scan_state *refinement = entropy->walked[i];
    if (refinement->Ss != 0) continue;
    begin_mcu_p<true>(cinfo, entropy, refinement);
    for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++)
      put_raw_bits<true>(entropy, refinement, (uint32_t)(MCU_data[blkn][0][0] >> refinement->Al), 1);
    end_mcu_p<true>(cinfo, entropy, refinement);
  }
  return 1;
}

template <bool Gather>
BRISA_LOCAL void code_AC_first(huff_entropy_encoder *entropy, scan_state *scan, block_planes *planes) {
  j_compress_ptr cinfo = entropy->cinfo;
  const JCOEF *block = planes->block;
  begin_mcu_p<Gather>(cinfo, entropy, scan);
  uint64_t nonzero = nonzero_at(planes, scan->Al) & brisa_zigzag_band(scan->Ss, scan->Se);
  int next = scan->Ss;  // the zig-zag index after the last coefficient sent
  for (; nonzero != 0; nonzero &= nonzero - 1) {
    int k = __builtin_ctzll(nonzero);
    int r = k - next;
    next = k + 1;
    if (scan->EOBRUN > 0) emit_eobrun<Gather>(entropy, scan);
    for (; r > 15; r -= 16) emit_symbol<Gather>(entropy, scan, 0xF0, 0, 0);
    int temp = block[jpeg_natural_order[k]];
    int mag = (temp < 0 ? -temp : temp) >> scan->Al;
    int nbits = nbits_of(mag);
    if (nbits > 10) ERREXIT(cinfo, JERR_BAD_DCT_COEF);
    emit_symbol<Gather>(entropy, scan, (r << 4) + nbits, temp < 0 ? ~mag : mag, nbits);
  }
  if (next <= scan->Se) {
    scan->EOBRUN++;
    if (scan->EOBRUN == MAX_EOBRUN) emit_eobrun<Gather>(entropy, scan);
  }
  end_mcu_p<Gather>(cinfo, entropy, scan);
}

template <bool Gather> BRISA_LOCAL int encode_mcu_DC_refine(j_compress_ptr cinfo, JBLOCKROW *MCU_data) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  begin_mcu_p<Gather>(cinfo, entropy, entropy->current);
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++)
    emit_bits_p<Gather>(entropy, (unsigned int)(MCU_data[blkn][0][0] >> cinfo->Al), 1);
  end_mcu_p<Gather>(cinfo, entropy, entropy->current);
  return 1;
}

/* Zig-zag positions first..last-1 (first <= last <= 64). */
static inline uint64_t positions_between(int first, int last) {
  return (last >= 64 ? ~0ull : (1ull << last) - 1) & ~((1ull << first) - 1);
}

/* Correction bits wait packed, the first at the top of the nbits kept; take(n) removes the first n. */
typedef struct {
  uint64_t bits;
  unsigned int nbits;
} bit_queue;

static inline uint64_t take_bits(bit_queue *q, unsigned int n) {
  q->nbits -= n;
  return n == 0 ? 0 : q->bits >> q->nbits & (~0ull >> (64 - n));
}

/* Codes the coefficients from first to the newly non-zero one at k whose preceding zeros number more
 * than 15, one step per non-zero coefficient: a ZRL goes at each one that more than 15 zeros precede,
 * sending the correction bits gathered before it. Returns the zeros left to code with k. */
template <bool Gather> static int code_long_run(huff_entropy_encoder *entropy, scan_state *scan, uint64_t zero,
                                                uint64_t old, int first, int k, bit_queue *corrections) {
  int r = 0, next = first;
  unsigned int waiting = 0;
  for (uint64_t rest = (old & positions_between(first, k)) | 1ull << k; rest != 0; rest &= rest - 1) {
    int q = __builtin_ctzll(rest);
    r += __builtin_popcountll(zero & positions_between(next, q));
    next = q + 1;
    for (; r > 15; r -= 16) {
      if (scan->EOBRUN > 0) emit_eobrun<Gather>(entropy, scan);
      emit_symbol<Gather>(entropy, scan, 0xF0, 0, 0);
      put_bit_run<Gather>(entropy, scan, take_bits(corrections, waiting), waiting);
      waiting = 0;
    }
    waiting += q != k;
  }
  return r;
}

/* A refinement band of one block, stepping from one newly non-zero coefficient (magnitude 1) to the
 * next: the zeros and the already non-zero coefficients between them are counted by masks, and the
 * latter's correction bits (their next bit, in order) are taken from one queue made for the block. */
template <bool Gather>
BRISA_LOCAL void code_AC_refine(huff_entropy_encoder *entropy, scan_state *scan, block_planes *planes) {
  j_compress_ptr cinfo = entropy->cinfo;
  const JCOEF *block = planes->block;
  begin_mcu_p<Gather>(cinfo, entropy, scan);
  // The band's magnitudes after the point transform: those that are 1 are newly non-zero, those above 1
  // (non-zero one transform up) are old, each with a correction bit, its odd bit.
  uint64_t in_band = brisa_zigzag_band(scan->Ss, scan->Se);
  uint64_t nonzero = nonzero_at(planes, scan->Al) & in_band;
  uint64_t old = nonzero ? nonzero_at(planes, scan->Al + 1) & in_band : 0, new_ones = nonzero & ~old;
  uint64_t zero = in_band & ~nonzero;
  bit_queue corrections = {0, 0};
  if (old != 0) {
    uint64_t odd = odd_at(planes, scan->Al);
    for (uint64_t rest = old; rest != 0; rest &= rest - 1, corrections.nbits++)
      corrections.bits = corrections.bits << 1 | (odd >> __builtin_ctzll(rest) & 1);
  }
  int first = scan->Ss;  // where the zeros and corrections of the next step begin
  for (uint64_t ones = new_ones; ones != 0; ones &= ones - 1) {
    int k = __builtin_ctzll(ones);
    // Between the steps lie only zeros and already non-zero coefficients.
    unsigned int waiting = (unsigned int)__builtin_popcountll(old & positions_between(first, k));
    int r = k - first - (int)waiting;
    if (r > 15) {
      unsigned int before = corrections.nbits;
      r = code_long_run<Gather>(entropy, scan, zero, old, first, k, &corrections);
      waiting -= before - corrections.nbits;
    }
    if (scan->EOBRUN > 0) emit_eobrun<Gather>(entropy, scan);
    emit_symbol<Gather>(entropy, scan, (r << 4) + 1, block[jpeg_natural_order[k]] < 0 ? 0 : 1, 1);
    put_bit_run<Gather>(entropy, scan, take_bits(&corrections, waiting), waiting);
    first = k + 1;
  }
  // What follows the last newly non-zero coefficient joins the end-of-band run.
  if (first <= scan->Se) {
    unsigned int BR = corrections.nbits;
    scan->EOBRUN++;
    store_bit_run(scan->bit_buffer, scan->BE, take_bits(&corrections, BR), BR);
    scan->BE += BR;
    if (scan->EOBRUN == MAX_EOBRUN || scan->BE > (MAX_CORR_BITS - DCTSIZE2 + 1)) emit_eobrun<Gather>(entropy, scan);
  }
  end_mcu_p<Gather>(cinfo, entropy, scan);
}

/* Gathers a block for scans that all take it in the same place of their order. */
static inline void gather_block(huff_entropy_encoder *entropy, scan_state *const *scans, int count,
                                block_planes *planes) {
  for (int i = 0; i < count; i++) {
    if (scans[i]->Ah == 0) code_AC_first<true>(entropy, scans[i], planes);
    else code_AC_refine<true>(entropy, scans[i], planes);
  }
}

/* The MCU (one block) of an AC scan; its statistics pass codes the later scans of the component too. */
template <bool Gather> BRISA_LOCAL int encode_mcu_AC(j_compress_ptr cinfo, JBLOCKROW *MCU_data) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  block_planes planes;
  load_planes(&planes, MCU_data[0][0], entropy->plane_first, entropy->plane_last);
  if (Gather) gather_block(entropy, entropy->walked, entropy->scans_ahead + 1, &planes);
  else if (entropy->current->Ah == 0) code_AC_first<false>(entropy, entropy->current, &planes);
  else code_AC_refine<false>(entropy, entropy->current, &planes);
  return 1;
}

/* The MCU coder of a pass that needs no blocks: an output pass that sends its scan's tokens at its end,
 * or the statistics pass of a scan an earlier one has already gathered. */
int brisa_encode_mcu_recorded(j_compress_ptr, JBLOCKROW *) { return 1; }

BRISA_LOCAL void send_tokens(huff_entropy_encoder *entropy, const token_stream *tokens) {
  const uint32_t *codes = entropy->token_codes;
  for (const token_chunk *chunk = tokens->first; chunk != nullptr; chunk = chunk->next) {
    const uint32_t *end = chunk == tokens->last ? tokens->token : chunk->tokens + TOKENS_PER_CHUNK;
    for (const uint32_t *t = chunk->tokens; t < end; t++) {
      uint32_t kind = *t & 0x1FF, value = *t >> 16;
      int nbits = (int)(*t >> 9 & 0x1F);
      if (kind == TOKEN_RESTART) {
        flush_bits_p<false>(entropy);
        emit_byte_p(entropy, 0xFF);
        emit_byte_p(entropy, JPEG_RST0 + (int)value);
        continue;
      }
      // Every symbol recorded was counted, so its table has a code for it.
      uint32_t packed = codes[kind];
      put_bits_p(entropy, (uint64_t)(packed >> 8) << nbits | value, (int)(packed & 0xFF) + nbits);
    }
  }
}

BRISA_LOCAL void finish_pass_phuff(j_compress_ptr cinfo) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  scan_state *scan = entropy->current;
  entropy->next_output_byte = cinfo->dest->next_output_byte;
  entropy->free_in_buffer = cinfo->dest->free_in_buffer;
  if (scan->recorded) send_tokens(entropy, &scan->tokens);
  else emit_eobrun<false>(entropy, scan);
  scan->recorded = 0;
  scan->gathered = 0;
  reset_tokens(entropy, &scan->tokens);
  flush_bits_p<false>(entropy);
  cinfo->dest->next_output_byte = entropy->next_output_byte;
  cinfo->dest->free_in_buffer = entropy->free_in_buffer;
  entropy->scan++;
}

BRISA_LOCAL void finish_pass_gather_phuff(j_compress_ptr cinfo) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  scan_state *scan = entropy->current;
  emit_eobrun<true>(entropy, scan);
  scan->recorded = !scan->tokens.lost;
  // A later scan whose tokens did not all fit is gathered again in its own pass.
  for (int i = 1; i <= entropy->scans_ahead; i++) {
    scan_state *ahead = entropy->walked[i];
    emit_eobrun<true>(entropy, ahead);
    ahead->recorded = !ahead->tokens.lost;  // a DC refinement has no statistics pass of its own
    if (ahead->tokens.lost) {
      ahead->gathered = 0;
      reset_tokens(entropy, &ahead->tokens);
    }
  }
  entropy->scans_ahead = 0;
  int is_DC_band = cinfo->Ss == 0;
  int did[NUM_HUFF_TBLS] = {};
  for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
    jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    if (is_DC_band) {
      if (cinfo->Ah != 0) continue;  // a DC refinement scan has no table
      int tbl = compptr->dc_tbl_no;
      if (did[tbl]) continue;
      did[tbl] = 1;
      JHUFF_TBL **htblptr = &cinfo->dc_huff_tables[tbl];
      if (*htblptr == nullptr) *htblptr = jpeg_alloc_huff_table((j_common_ptr)cinfo);
      jpeg_gen_optimal_table(cinfo, *htblptr, entropy->dc_count_ptrs[tbl]);
    } else {
      JHUFF_TBL **htblptr = &cinfo->ac_huff_tables[scan->ac_tbl_no];
      if (*htblptr == nullptr) *htblptr = jpeg_alloc_huff_table((j_common_ptr)cinfo);
      jpeg_gen_optimal_table(cinfo, *htblptr, scan->counts);
    }
  }
}

static inline void zero_counts(j_compress_ptr cinfo, int32_t **slot) {
  if (*slot == nullptr) *slot = BRISA_ALLOC_ARRAY(cinfo, JPOOL_IMAGE, int32_t, 257);
  memset(*slot, 0, 257 * sizeof(int32_t));
}

/* A scan about to be coded from its first block: its band, an empty end-of-band run and token stream,
 * counts at zero (statistics) and the start of its restart interval. */
BRISA_LOCAL void begin_scan(j_compress_ptr cinfo, scan_state *scan, const jpeg_scan_entry *entry,
                            unsigned int restart_interval, int gather) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  scan->Ss = entry->Ss;
  scan->Se = entry->Se;
  scan->Ah = entry->Ah;
  scan->Al = entry->Al;
  scan->component = entry->component_index[0];
  scan->ac_tbl_no = cinfo->comp_info[scan->component].ac_tbl_no;
  scan->EOBRUN = 0;
  scan->BE = 0;
  scan->restart_interval = restart_interval;
  scan->restarts_to_go = restart_interval;
  scan->next_restart_num = 0;
  if (!gather) return;
  scan->recorded = 0;
  memset(scan->counts, 0, sizeof(scan->counts));
  reset_tokens(entropy, &scan->tokens);
}

/* The AC scans after scan current of a component, not yet gathered, join this statistics pass: the
 * blocks reach a single component's scan in the order of its rows. */
BRISA_LOCAL void gather_ahead(j_compress_ptr cinfo, int current, int component) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  unsigned int restart_interval = brisa_restart_interval(cinfo, cinfo->comp_info[component].width_in_blocks);
  for (int s = current + 1; s < cinfo->num_scans && entropy->scans_ahead < MAX_SCANS_AHEAD; s++) {
    const jpeg_scan_entry *entry = &cinfo->scan_script[s];
    scan_state *scan = &entropy->scans[s];
    if (entry->comps_in_scan != 1 || entry->component_index[0] != component || entry->Ss == 0 || scan->gathered)
      continue;
    begin_scan(cinfo, scan, entry, restart_interval, 1);
    scan->gathered = 1;
    entropy->walked[++entropy->scans_ahead] = scan;
  }
}

/* The DC refinements after DC first scan current, of the same components and not yet gathered, join
 * its statistics pass: their MCUs are its MCUs. */
BRISA_LOCAL void gather_dc_refinements(j_compress_ptr cinfo, int current) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  const jpeg_scan_entry *first = &cinfo->scan_script[current];
  for (int s = current + 1; s < cinfo->num_scans && entropy->scans_ahead < MAX_SCANS_AHEAD; s++) {
    const jpeg_scan_entry *entry = &cinfo->scan_script[s];
    scan_state *scan = &entropy->scans[s];
    if (entry->Ss != 0 || entry->Ah == 0 || entry->comps_in_scan != first->comps_in_scan || scan->gathered ||
        memcmp(entry->component_index, first->component_index, sizeof(int) * (size_t)first->comps_in_scan) != 0)
      continue;
    begin_scan(cinfo, scan, entry, cinfo->restart_interval, 1);
    scan->gathered = 1;
    entropy->walked[++entropy->scans_ahead] = scan;
  }
}

/* The scan of this pass is the one after those whose output pass has ended; its entry in the script
 * must be what the master set up, or it is coded on its own. */
BRISA_LOCAL int script_scan(j_compress_ptr cinfo) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  int s = entropy->scan;
  if (cinfo->scan_script == nullptr || s >= cinfo->num_scans) return -1;
  const jpeg_scan_entry *entry = &cinfo->scan_script[s];
  if (entry->comps_in_scan != cinfo->comps_in_scan || entry->Ss != cinfo->Ss || entry->Se != cinfo->Se ||
      entry->Ah != cinfo->Ah || entry->Al != cinfo->Al)
    return -1;
  for (int ci = 0; ci < entry->comps_in_scan; ci++)
    if (cinfo->cur_comp_info[ci] != &cinfo->comp_info[entry->component_index[ci]]) return -1;
  return s;
}

BRISA_LOCAL void start_pass_phuff(j_compress_ptr cinfo, int gather_statistics) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  if (entropy->scans == nullptr) {
    // One state per scan of the script, and one for a pass that matches none.
    size_t bytes = ((size_t)cinfo->num_scans + 1) * sizeof(scan_state);
    entropy->scans = (scan_state *)cinfo->mem->alloc_large((j_common_ptr)cinfo, JPOOL_IMAGE, bytes);
    memset(entropy->scans, 0, bytes);
    uint64_t blocks = 0;
    for (int ci = 0; ci < cinfo->num_components; ci++)
      blocks += (uint64_t)cinfo->comp_info[ci].width_in_blocks * cinfo->comp_info[ci].height_in_blocks;
    entropy->chunk_budget = (size_t)((blocks * MAX_TOKENS_PER_BLOCK + TOKENS_PER_CHUNK - 1) / TOKENS_PER_CHUNK);
  }
  int s = script_scan(cinfo);
  scan_state *scan = &entropy->scans[s < 0 ? cinfo->num_scans : s];
  entropy->current = scan;
  entropy->walked[0] = scan;
  entropy->scans_ahead = 0;
  int is_DC_band = cinfo->Ss == 0;
  if (!is_DC_band) entropy->pub.encode_mcu = gather_statistics ? encode_mcu_AC<true> : encode_mcu_AC<false>;
  else if (cinfo->Ah == 0)
    entropy->pub.encode_mcu = gather_statistics ? encode_mcu_DC_first<true> : encode_mcu_DC_first<false>;
  else entropy->pub.encode_mcu = gather_statistics ? encode_mcu_DC_refine<true> : encode_mcu_DC_refine<false>;
  entropy->pub.finish_pass = gather_statistics ? finish_pass_gather_phuff : finish_pass_phuff;
  jpeg_scan_entry entry = {cinfo->comps_in_scan, {}, cinfo->Ss, cinfo->Se, cinfo->Ah, cinfo->Al};
  for (int ci = 0; ci < cinfo->comps_in_scan; ci++)
    entry.component_index[ci] = cinfo->cur_comp_info[ci]->component_index;
  if (gather_statistics && scan->gathered) {
    entropy->pub.encode_mcu = brisa_encode_mcu_recorded;
  } else {
    begin_scan(cinfo, scan, &entry, cinfo->restart_interval, gather_statistics);
    if (gather_statistics && !is_DC_band && s >= 0) gather_ahead(cinfo, s, entry.component_index[0]);
    if (gather_statistics && is_DC_band && cinfo->Ah == 0 && s >= 0) gather_dc_refinements(cinfo, s);
    plane_range(entropy->walked, entropy->scans_ahead + 1, &entropy->plane_first, &entropy->plane_last);
    if (!gather_statistics && scan->recorded) {
      entropy->pub.encode_mcu = brisa_encode_mcu_recorded;
      memset(entropy->token_codes, 0, sizeof(entropy->token_codes));
    }
  }
  for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
    jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    entropy->saved.last_dc_val[ci] = 0;
    if (is_DC_band) {
      if (cinfo->Ah != 0) continue;
      int tbl = compptr->dc_tbl_no;
      if (gather_statistics) {
        if (tbl < 0 || tbl >= NUM_HUFF_TBLS) ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, tbl);
        zero_counts(cinfo, &entropy->dc_count_ptrs[tbl]);
      } else {
        jpeg_make_c_derived_tbl(cinfo, 1, tbl, &entropy->dc_derived_tbls[tbl]);
        pack_codes(entropy->dc_derived_tbls[tbl], 16, entropy->dc_codes[tbl]);
        memcpy(&entropy->token_codes[TOKEN_DC + tbl * 16], entropy->dc_codes[tbl], sizeof(entropy->dc_codes[tbl]));
      }
    } else {
      int tbl = compptr->ac_tbl_no;
      if (gather_statistics) {
        if (tbl < 0 || tbl >= NUM_HUFF_TBLS) ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, tbl);
      } else {
        jpeg_make_c_derived_tbl(cinfo, 0, tbl, &entropy->ac_derived_tbls[tbl]);
        pack_codes(entropy->ac_derived_tbls[tbl], 256, entropy->ac_codes[tbl]);
        memcpy(entropy->token_codes, entropy->ac_codes[tbl], sizeof(entropy->ac_codes[tbl]));
      }
    }
  }
}

BRISA_LOCAL void start_pass_huff(j_compress_ptr cinfo, int gather_statistics) {
  huff_entropy_encoder *entropy = encoder(cinfo);
  entropy->cinfo = cinfo;
  if (cinfo->progressive_mode) {
    start_pass_phuff(cinfo, gather_statistics);
  } else {
    entropy->pub.encode_mcu = gather_statistics ? encode_mcu_gather : encode_mcu_huff;
    entropy->pub.finish_pass = gather_statistics ? finish_pass_gather : finish_pass_huff;
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
      jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
      int dctbl = compptr->dc_tbl_no, actbl = compptr->ac_tbl_no;
      if (gather_statistics) {
        if (dctbl < 0 || dctbl >= NUM_HUFF_TBLS) ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, dctbl);
        if (actbl < 0 || actbl >= NUM_HUFF_TBLS) ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, actbl);
        zero_counts(cinfo, &entropy->dc_count_ptrs[dctbl]);
        zero_counts(cinfo, &entropy->ac_count_ptrs[actbl]);
      } else {
        jpeg_make_c_derived_tbl(cinfo, 1, dctbl, &entropy->dc_derived_tbls[dctbl]);
        jpeg_make_c_derived_tbl(cinfo, 0, actbl, &entropy->ac_derived_tbls[actbl]);
        pack_codes(entropy->dc_derived_tbls[dctbl], 16, entropy->dc_codes[dctbl]);
        pack_codes(entropy->ac_derived_tbls[actbl], 256, entropy->ac_codes[actbl]);
      }
      entropy->saved.last_dc_val[ci] = 0;
    }
  }
  entropy->saved.put_buffer = 0;
  entropy->saved.put_bits = 0;
  entropy->delivered = 0;
  entropy->restarts_to_go = cinfo->restart_interval;
  entropy->next_restart_num = 0;
}

void brisa_gather_fresh_blocks(j_compress_ptr cinfo, int ci, JBLOCKARRAY rows, int nrows, JDIMENSION imcu_row) {
  // Only the statistics pass of a progressive Huffman file's first scan, which runs with the transform.
  if (!cinfo->progressive_mode || cinfo->entropy->start_pass != start_pass_huff ||
      cinfo->entropy->finish_pass != finish_pass_gather_phuff)
    return;
  huff_entropy_encoder *entropy = encoder(cinfo);
  if (entropy->scan != 0 || ci >= MAX_COMPONENTS || imcu_row != entropy->fresh_row[ci]) return;
  if (imcu_row == 0 && script_scan(cinfo) == 0) gather_ahead(cinfo, 0, ci);
  entropy->fresh_row[ci]++;
  scan_state *scans[MAX_SCANS_AHEAD];
  int count = 0;
  for (int i = 1; i <= entropy->scans_ahead; i++)
    if (entropy->walked[i]->component == ci && entropy->walked[i]->Ss != 0) scans[count++] = entropy->walked[i];
  if (count == 0) return;
  int first, last;
  plane_range(scans, count, &first, &last);
  JDIMENSION width = cinfo->comp_info[ci].width_in_blocks;
  block_planes planes;
  for (int r = 0; r < nrows; r++)
    for (JDIMENSION col = 0; col < width; col++) {
      load_planes(&planes, rows[r][col], first, last);
      gather_block(entropy, scans, count, &planes);
    }
}

void jinit_huff_encoder(j_compress_ptr cinfo) {
  huff_entropy_encoder *entropy = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, huff_entropy_encoder);
  memset(entropy, 0, sizeof(*entropy));
  cinfo->entropy = &entropy->pub;
  entropy->pub.start_pass = start_pass_huff;
}
