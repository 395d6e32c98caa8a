/* The arithmetic entropy decoder: the QM decoder of T.81 Annex D with the statistics models of Annex F
 * (sequential) and Annex G (progressive). It reads whole MCUs without commit points, so the source must
 * never suspend (error 25); a magnitude or spectral overflow makes the rest of the segment zero. */
#include "brisa_internal.h"

typedef struct {
  struct jpeg_entropy_decoder pub;
  int32_t c;
  int32_t a;
  int ct;
  int last_dc_val[MAX_COMPS_IN_SCAN];
  int dc_context[MAX_COMPS_IN_SCAN];
  unsigned int restarts_to_go;
  uint8_t *dc_stats[NUM_ARITH_TBLS];
  uint8_t *ac_stats[NUM_ARITH_TBLS];
  uint8_t fixed_bin[4];
} arith_entropy_decoder;

static inline arith_entropy_decoder *decoder(j_decompress_ptr cinfo) { return (arith_entropy_decoder *)cinfo->entropy; }

BRISA_LOCAL int get_byte(j_decompress_ptr cinfo) {
  struct jpeg_source_mgr *src = cinfo->src;
  if (src->bytes_in_buffer == 0) {
    if (!src->fill_input_buffer(cinfo)) ERREXIT(cinfo, JERR_CANT_SUSPEND);
  }
  src->bytes_in_buffer--;
  return *src->next_input_byte++;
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

BRISA_LOCAL void process_restart(j_decompress_ptr cinfo) {
  arith_entropy_decoder *e = decoder(cinfo);
  if (!cinfo->marker->read_restart_marker(cinfo)) ERREXIT(cinfo, JERR_CANT_SUSPEND);
  brisa_arith_reset_stats(cinfo, e, false);
  e->c = 0;
  e->a = 0;
  e->ct = -16;
  e->restarts_to_go = cinfo->restart_interval;
}

static inline void check_restart(j_decompress_ptr cinfo) {
  arith_entropy_decoder *e = decoder(cinfo);
  if (cinfo->restart_interval) {
    if (e->restarts_to_go == 0) process_restart(cinfo);
    e->restarts_to_go--;
  }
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
        WARNMS(cinfo, JWRN_ARITH_BAD_CODE);
        e->ct = -1;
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
          WARNMS(cinfo, JWRN_ARITH_BAD_CODE);
          e->ct = -1;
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
        WARNMS(cinfo, JWRN_ARITH_BAD_CODE);
        e->ct = -1;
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

BRISA_LOCAL int decode_mcu(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  arith_entropy_decoder *e = decoder(cinfo);
  check_restart(cinfo);
  if (e->ct == -1) return 1;
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
    JBLOCKROW block = MCU_data[blkn];
    int ci = cinfo->mcu_membership[blkn];
    jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    int diff;
    if (!decode_dc_diff(cinfo, ci, compptr->dc_tbl_no, &diff)) return 1;
    e->last_dc_val[ci] = brisa_add_dc(e->last_dc_val[ci], diff);
    (*block)[0] = (JCOEF)e->last_dc_val[ci];
    if (!decode_ac(cinfo, compptr->ac_tbl_no, 1, DCTSIZE2 - 1, 0, block)) return 1;
  }
  return 1;
}

BRISA_LOCAL int decode_mcu_DC_first(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  arith_entropy_decoder *e = decoder(cinfo);
  check_restart(cinfo);
  if (e->ct == -1) return 1;
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
    int ci = cinfo->mcu_membership[blkn];
    int diff;
    if (!decode_dc_diff(cinfo, ci, cinfo->cur_comp_info[ci]->dc_tbl_no, &diff)) return 1;
    e->last_dc_val[ci] = brisa_add_dc(e->last_dc_val[ci], diff);
    (*MCU_data[blkn])[0] = (JCOEF)wshl(e->last_dc_val[ci], cinfo->Al);
  }
  return 1;
}

BRISA_LOCAL int decode_mcu_AC_first(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  arith_entropy_decoder *e = decoder(cinfo);
  check_restart(cinfo);
  if (e->ct == -1) return 1;
  decode_ac(cinfo, cinfo->cur_comp_info[0]->ac_tbl_no, cinfo->Ss, cinfo->Se, cinfo->Al, MCU_data[0]);
  return 1;
}

BRISA_LOCAL int decode_mcu_DC_refine(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  arith_entropy_decoder *e = decoder(cinfo);
  check_restart(cinfo);
  int p1 = 1 << cinfo->Al;
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
    e->fixed_bin[0] = 0;
    if (arith_decode(cinfo, e->fixed_bin)) (*MCU_data[blkn])[0] = (JCOEF)((*MCU_data[blkn])[0] | p1);
  }
  return 1;
}

BRISA_LOCAL int decode_mcu_AC_refine(j_decompress_ptr cinfo, JBLOCKROW *MCU_data) {
  arith_entropy_decoder *e = decoder(cinfo);
  check_restart(cinfo);
  if (e->ct == -1) return 1;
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
        WARNMS(cinfo, JWRN_ARITH_BAD_CODE);
        e->ct = -1;
        return 1;
      }
    }
  }
  return 1;
}

BRISA_LOCAL void start_pass(j_decompress_ptr cinfo) {
  arith_entropy_decoder *e = decoder(cinfo);
  if (cinfo->progressive_mode) {
    brisa_check_progression(cinfo);
    if (cinfo->Ss == 0) e->pub.decode_mcu = cinfo->Ah == 0 ? decode_mcu_DC_first : decode_mcu_DC_refine;
    else e->pub.decode_mcu = cinfo->Ah == 0 ? decode_mcu_AC_first : decode_mcu_AC_refine;
  } else {
    if (cinfo->Ss != 0 || cinfo->Se != DCTSIZE2 - 1 || cinfo->Ah != 0 || cinfo->Al != 0)
      WARNMS(cinfo, JWRN_NOT_SEQUENTIAL);
    e->pub.decode_mcu = decode_mcu;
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
  cinfo->entropy = &e->pub;
  e->pub.start_pass = start_pass;
  if (cinfo->progressive_mode) {
    brisa_alloc_coef_bits(cinfo);
  }
}
