/* The arithmetic entropy decoder: the QM decoder of T.81 Annex D with the statistics models of Annex F
 * (sequential) and Annex G (progressive); a magnitude or spectral overflow makes the rest of the segment
 * zero. An MCU reads through a private copy of the source position and commits it when the MCU is whole;
 * a source that suspends inside one makes it finish on zeros, then everything it changed (coder, bins,
 * predictions, blocks) is put back and the MCU is decoded again once the source has more. */
#include "brisa_internal.h"

typedef struct {
  struct brisa_entropy_decoder base;
  int32_t c;
  int32_t a;
  int ct;
  int last_dc_val[MAX_COMPS_IN_SCAN];
  int dc_context[MAX_COMPS_IN_SCAN];
  unsigned int restarts_to_go;
  uint8_t *dc_stats[NUM_ARITH_TBLS];
  uint8_t *ac_stats[NUM_ARITH_TBLS];
  uint8_t fixed_bin[4];
  /* The MCU being decoded: its read position, whether the source ran dry, and the state it started from. */
  const JOCTET *next_input_byte;
  size_t bytes_in_buffer;
  bool starved;
  struct {
    int32_t c, a;
    int ct;
    int last_dc_val[MAX_COMPS_IN_SCAN];
    int dc_context[MAX_COMPS_IN_SCAN];
    int unread_marker;
    uint8_t dc_bins[MAX_COMPS_IN_SCAN][BRISA_DC_STAT_BINS];
    uint8_t ac_bins[MAX_COMPS_IN_SCAN][BRISA_AC_STAT_BINS];
    JBLOCK blocks[D_MAX_BLOCKS_IN_MCU];
  } saved;
} arith_entropy_decoder;

static inline arith_entropy_decoder *decoder(j_decompress_ptr cinfo) { return (arith_entropy_decoder *)cinfo->entropy; }

/* The next byte of the MCU's data; 0 once the source has suspended (the MCU is then undone). */
BRISA_LOCAL int get_byte(j_decompress_ptr cinfo) {
  arith_entropy_decoder *e = decoder(cinfo);
  if (e->bytes_in_buffer == 0) {
    if (e->starved || !cinfo->src->fill_input_buffer(cinfo)) {
      e->starved = true;
      return 0;
    }
    e->next_input_byte = cinfo->src->next_input_byte;
    e->bytes_in_buffer = cinfo->src->bytes_in_buffer;
  }
  e->bytes_in_buffer--;
  return *e->next_input_byte++;
}

/* An overflow ends the segment's decoding; reported only if the data was real, not a starved MCU's zeros. */
BRISA_LOCAL void bad_code(j_decompress_ptr cinfo) {
  arith_entropy_decoder *e = decoder(cinfo);
  if (!e->starved) WARNMS(cinfo, JWRN_ARITH_BAD_CODE);
  e->ct = -1;
}

/* Decodes one binary decision with the statistics bin st (D.2.4 to D.2.6). */
BRISA_LOCAL int arith_decode(j_decompress_ptr cinfo, uint8_t *st) {
  arith_entropy_decoder *e = decoder(cinfo);
  while (e->a < 0x8000) {
    if (--e->ct < 0) {
      int data;
      if (cinfo->unread_marker) {
        data = 0;  // zeros are supplied after a marker until decoding ends
      } else {
        data = get_byte(cinfo);
        if (data == 0xFF) {
          do data = get_byte(cinfo);
          while (data == 0xFF);
          if (data == 0) {
            data = 0xFF;
          } else {
            cinfo->unread_marker = data;
            data = 0;
          }
        }
      }
      e->c = (int32_t)(((uint32_t)e->c << 8) | (uint32_t)data);
      if ((e->ct += 8) < 0) {
        if (++e->ct == 0) e->a = 0x8000;  // the second start-up byte is in
      }
    }
    e->a <<= 1;
  }
  int sv = *st;
  brisa_qe_entry entry = brisa_qe(sv & 0x7F);
  int32_t qe = entry.qe;
  int nl = entry.nl, nm = entry.nm;
  int32_t temp = e->a - qe;
  e->a = temp;
  temp = (int32_t)((uint32_t)temp << e->ct);
  if (e->c >= temp) {
    e->c -= temp;
    if (e->a < qe) {
      e->a = qe;
      *st = (uint8_t)((sv & 0x80) ^ nm);
      return sv >> 7;
    }
    e->a = qe;
    *st = (uint8_t)((sv & 0x80) ^ nl);
    return (sv >> 7) ^ 1;
  }
  if (e->a < 0x8000) {
    if (e->a < qe) {
      *st = (uint8_t)((sv & 0x80) ^ nl);
      return (sv >> 7) ^ 1;
    }
    *st = (uint8_t)((sv & 0x80) ^ nm);
    return sv >> 7;
  }
  return sv >> 7;
}

/* False when the marker reader suspends before the restart marker; nothing has changed then. */
BRISA_LOCAL bool process_restart(j_decompress_ptr cinfo) {
  arith_entropy_decoder *e = decoder(cinfo);
  if (!cinfo->marker->read_restart_marker(cinfo)) return false;
  brisa_arith_reset_stats(cinfo, e, false);
  e->c = 0;
  e->a = 0;
  e->ct = -16;
  e->restarts_to_go = cinfo->restart_interval;
  return true;
}

static inline bool codes_dc(j_decompress_ptr cinfo) {
  return !cinfo->progressive_mode || (cinfo->Ss == 0 && cinfo->Ah == 0);
}
static inline bool codes_ac(j_decompress_ptr cinfo) { return !cinfo->progressive_mode || cinfo->Ss != 0; }

/* Whether component ci of the scan is the first to use its DC (or AC) table: a table shared by several
 * components is saved once. */
BRISA_LOCAL bool first_user(j_decompress_ptr cinfo, int ci, bool dc) {
  for (int cj = 0; cj < ci; cj++) {
    const jpeg_component_info *a = cinfo->cur_comp_info[cj], *b = cinfo->cur_comp_info[ci];
    if (dc ? a->dc_tbl_no == b->dc_tbl_no : a->ac_tbl_no == b->ac_tbl_no) return false;
  }
  return true;
}

/* Everything decoding one MCU may change: the coder, predictions and contexts, the bins of the scan's
 * tables and the MCU's blocks. */
BRISA_LOCAL void save_mcu(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  arith_entropy_decoder *e = decoder(cinfo);
  e->saved.c = e->c;
  e->saved.a = e->a;
  e->saved.ct = e->ct;
  e->saved.unread_marker = cinfo->unread_marker;
  for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
    const jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    e->saved.last_dc_val[ci] = e->last_dc_val[ci];
    e->saved.dc_context[ci] = e->dc_context[ci];
    if (codes_dc(cinfo) && first_user(cinfo, ci, true))
      memcpy(e->saved.dc_bins[ci], e->dc_stats[compptr->dc_tbl_no], BRISA_DC_STAT_BINS);
    if (codes_ac(cinfo) && first_user(cinfo, ci, false))
      memcpy(e->saved.ac_bins[ci], e->ac_stats[compptr->ac_tbl_no], BRISA_AC_STAT_BINS);
  }
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) memcpy(e->saved.blocks[blkn], MCU_data[blkn], sizeof(JBLOCK));
}

BRISA_LOCAL void restore_mcu(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  arith_entropy_decoder *e = decoder(cinfo);
  e->c = e->saved.c;
  e->a = e->saved.a;
  e->ct = e->saved.ct;
  cinfo->unread_marker = e->saved.unread_marker;
  for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
    const jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    e->last_dc_val[ci] = e->saved.last_dc_val[ci];
    e->dc_context[ci] = e->saved.dc_context[ci];
    if (codes_dc(cinfo) && first_user(cinfo, ci, true))
      memcpy(e->dc_stats[compptr->dc_tbl_no], e->saved.dc_bins[ci], BRISA_DC_STAT_BINS);
    if (codes_ac(cinfo) && first_user(cinfo, ci, false))
      memcpy(e->ac_stats[compptr->ac_tbl_no], e->saved.ac_bins[ci], BRISA_AC_STAT_BINS);
  }
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) memcpy(MCU_data[blkn], e->saved.blocks[blkn], sizeof(JBLOCK));
}

/* The decoding of one MCU's data for one kind of scan; it returns early after an overflow. */
typedef void (*mcu_body)(j_decompress_ptr cinfo, JBLOCKROW *MCU_data);

/* One MCU: the restart before it, then its data, committed only when whole; false to suspend. After an
 * overflow the rest of the segment stays zero, but a DC refinement scan keeps reading. */
BRISA_LOCAL int decode_with(j_decompress_ptr cinfo, JBLOCKROW *MCU_data, mcu_body body, bool after_overflow) {
  arith_entropy_decoder *e = decoder(cinfo);
  if (cinfo->restart_interval && e->restarts_to_go == 0 && !process_restart(cinfo)) return 0;
  if (e->ct != -1 || after_overflow) {
    save_mcu(cinfo, MCU_data);
    e->next_input_byte = cinfo->src->next_input_byte;
    e->bytes_in_buffer = cinfo->src->bytes_in_buffer;
    e->starved = false;
    body(cinfo, MCU_data);
    if (e->starved) {
      restore_mcu(cinfo, MCU_data);
      return 0;
    }
    cinfo->src->next_input_byte = e->next_input_byte;
    cinfo->src->bytes_in_buffer = e->bytes_in_buffer;
  }
  if (cinfo->restart_interval) e->restarts_to_go--;
  return 1;
}

/* The DC difference of one block (F.1.4.4.1); false after an overflow (the segment then stays zero). */
BRISA_LOCAL int decode_dc_diff(j_decompress_ptr cinfo, int ci, int tbl, int *diff) {
  arith_entropy_decoder *e = decoder(cinfo);
  uint8_t *st = e->dc_stats[tbl] + e->dc_context[ci];
  if (arith_decode(cinfo, st) == 0) {
    e->dc_context[ci] = 0;
    *diff = 0;
    return 1;
  }
  int sign = arith_decode(cinfo, st + 1);
  st += 2 + sign;
  int m = arith_decode(cinfo, st);
  if (m != 0) {
    st = e->dc_stats[tbl] + 20;
    while (arith_decode(cinfo, st)) {
      if ((m <<= 1) == 0x8000) {
        bad_code(cinfo);
        return 0;
      }
      st += 1;
    }
  }
  if (m < (int)((1L << cinfo->arith_dc_L[tbl]) >> 1)) e->dc_context[ci] = 0;
  else if (m > (int)((1L << cinfo->arith_dc_U[tbl]) >> 1)) e->dc_context[ci] = 12 + (sign * 4);
  else e->dc_context[ci] = 4 + (sign * 4);
  int v = m;
  st += 14;
  while (m >>= 1)
    if (arith_decode(cinfo, st)) v |= m;
  v += 1;
  if (sign) v = -v;
  *diff = v;
  return 1;
}

/* The magnitude of an AC coefficient after its sign (F.1.4.4.2); 0 after an overflow. */
BRISA_LOCAL int decode_ac_magnitude(j_decompress_ptr cinfo, int tbl, int k, uint8_t *st) {
  arith_entropy_decoder *e = decoder(cinfo);
  int m = arith_decode(cinfo, st);
  if (m != 0) {
    if (arith_decode(cinfo, st)) {
      m <<= 1;
      st = e->ac_stats[tbl] + (k <= cinfo->arith_ac_K[tbl] ? 189 : 217);
      while (arith_decode(cinfo, st)) {
        if ((m <<= 1) == 0x8000) {
          bad_code(cinfo);
          return 0;
        }
        st += 1;
      }
    }
  }
  int v = m;
  st += 14;
  while (m >>= 1)
    if (arith_decode(cinfo, st)) v |= m;
  return v + 1;
}

static inline int sign_decision(j_decompress_ptr cinfo) {
  arith_entropy_decoder *e = decoder(cinfo);
  e->fixed_bin[0] = 0;
  return arith_decode(cinfo, e->fixed_bin);
}

/* AC coefficients k = start..end of one block; false after an overflow. */
BRISA_LOCAL int decode_ac(j_decompress_ptr cinfo, int tbl, int start, int end, int Al, JBLOCKROW block) {
  arith_entropy_decoder *e = decoder(cinfo);
  for (int k = start; k <= end; k++) {
    uint8_t *st = e->ac_stats[tbl] + 3 * (k - 1);
    if (arith_decode(cinfo, st)) break;  // end of block
    while (arith_decode(cinfo, st + 1) == 0) {
      st += 3;
      if (++k > end) {
        bad_code(cinfo);
        return 0;
      }
    }
    int sign = sign_decision(cinfo);
    int v = decode_ac_magnitude(cinfo, tbl, k, st + 2);
    if (v == 0) return 0;
    if (sign) v = -v;
    (*block)[jpeg_natural_order[k]] = (JCOEF)wshl(v, Al);
  }
  return 1;
}

BRISA_LOCAL void sequential_mcu(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  arith_entropy_decoder *e = decoder(cinfo);
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
    JBLOCKROW block = MCU_data[blkn];
    int ci = cinfo->mcu_membership[blkn];
    jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    int diff;
    if (!decode_dc_diff(cinfo, ci, compptr->dc_tbl_no, &diff)) return;
    e->last_dc_val[ci] = brisa_add_dc(e->last_dc_val[ci], diff);
    (*block)[0] = (JCOEF)e->last_dc_val[ci];
    if (!decode_ac(cinfo, compptr->ac_tbl_no, 1, DCTSIZE2 - 1, 0, block)) return;
  }
}

BRISA_LOCAL void dc_first_mcu(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  arith_entropy_decoder *e = decoder(cinfo);
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
    int ci = cinfo->mcu_membership[blkn];
    int diff;
    if (!decode_dc_diff(cinfo, ci, cinfo->cur_comp_info[ci]->dc_tbl_no, &diff)) return;
    e->last_dc_val[ci] = brisa_add_dc(e->last_dc_val[ci], diff);
    (*MCU_data[blkn])[0] = (JCOEF)wshl(e->last_dc_val[ci], cinfo->Al);
  }
}

BRISA_LOCAL void ac_first_mcu(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  decode_ac(cinfo, cinfo->cur_comp_info[0]->ac_tbl_no, cinfo->Ss, cinfo->Se, cinfo->Al, MCU_data[0]);
}

BRISA_LOCAL void dc_refine_mcu(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  arith_entropy_decoder *e = decoder(cinfo);
  int p1 = 1 << cinfo->Al;
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
    e->fixed_bin[0] = 0;
    if (arith_decode(cinfo, e->fixed_bin)) (*MCU_data[blkn])[0] = (JCOEF)((*MCU_data[blkn])[0] | p1);
  }
}

BRISA_LOCAL void ac_refine_mcu(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  arith_entropy_decoder *e = decoder(cinfo);
  JBLOCKROW block = MCU_data[0];
  int tbl = cinfo->cur_comp_info[0]->ac_tbl_no;
  int p1 = 1 << cinfo->Al;
  int m1 = (int)(~0u << cinfo->Al);
  int kex = cinfo->Se;
  for (; kex > 0; kex--)
    if ((*block)[jpeg_natural_order[kex]]) break;
  for (int k = cinfo->Ss; k <= cinfo->Se; k++) {
    uint8_t *st = e->ac_stats[tbl] + 3 * (k - 1);
    if (k > kex) {
      if (arith_decode(cinfo, st)) break;  // end of block
    }
    for (;;) {
      JCOEF *thiscoef = *block + jpeg_natural_order[k];
      if (*thiscoef) {
        if (arith_decode(cinfo, st + 2)) {
          if (*thiscoef < 0) *thiscoef = (JCOEF)(*thiscoef + m1);
          else *thiscoef = (JCOEF)(*thiscoef + p1);
        }
        break;
      }
      if (arith_decode(cinfo, st + 1)) {
        *thiscoef = (JCOEF)(sign_decision(cinfo) ? m1 : p1);
        break;
      }
      st += 3;
      if (++k > cinfo->Se) {
        bad_code(cinfo);
        return;
      }
    }
  }
}

BRISA_LOCAL int decode_mcu(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  return decode_with(cinfo, MCU_data, sequential_mcu, false);
}
BRISA_LOCAL int decode_mcu_DC_first(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  return decode_with(cinfo, MCU_data, dc_first_mcu, false);
}
BRISA_LOCAL int decode_mcu_AC_first(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  return decode_with(cinfo, MCU_data, ac_first_mcu, false);
}
BRISA_LOCAL int decode_mcu_DC_refine(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  return decode_with(cinfo, MCU_data, dc_refine_mcu, true);
}
BRISA_LOCAL int decode_mcu_AC_refine(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  return decode_with(cinfo, MCU_data, ac_refine_mcu, false);
}

BRISA_LOCAL void start_pass(j_decompress_ptr cinfo) {
  arith_entropy_decoder *e = decoder(cinfo);
  if (cinfo->progressive_mode) {
    brisa_check_progression(cinfo);
    if (cinfo->Ss == 0) e->base.pub.decode_mcu = cinfo->Ah == 0 ? decode_mcu_DC_first : decode_mcu_DC_refine;
    else e->base.pub.decode_mcu = cinfo->Ah == 0 ? decode_mcu_AC_first : decode_mcu_AC_refine;
  } else {
    if (cinfo->Ss != 0 || cinfo->Se != DCTSIZE2 - 1 || cinfo->Ah != 0 || cinfo->Al != 0)
      WARNMS(cinfo, JWRN_NOT_SEQUENTIAL);
    e->base.pub.decode_mcu = decode_mcu;
  }
  brisa_arith_reset_stats(cinfo, e, true);
  e->c = 0;
  e->a = 0;
  e->ct = -16;
  e->restarts_to_go = cinfo->restart_interval;
}

void jinit_arith_decoder(j_decompress_ptr cinfo) {
  arith_entropy_decoder *e = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, arith_entropy_decoder);
  memset(e, 0, sizeof(*e));
  cinfo->entropy = &e->base.pub;
  e->base.pub.start_pass = start_pass;
  if (cinfo->progressive_mode) {
    brisa_alloc_coef_bits(cinfo);
  }
}
