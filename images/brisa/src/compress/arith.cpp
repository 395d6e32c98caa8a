/* The arithmetic entropy encoder: the QM coder of T.81 Annex D with the models of Annexes F and G,
 * on the shared probability table. Fully adaptive, no statistics pass; it cannot suspend. */
#include "brisa_internal.h"

typedef struct {
  struct jpeg_entropy_encoder pub;
  int32_t c;
  int32_t a;
  int32_t sc;
  int32_t zc;
  int ct;
  int buffer;
  int last_dc_val[MAX_COMPS_IN_SCAN];
  int dc_context[MAX_COMPS_IN_SCAN];
  unsigned int restarts_to_go;
  int next_restart_num;
  uint8_t *dc_stats[NUM_ARITH_TBLS];
  uint8_t *ac_stats[NUM_ARITH_TBLS];
  uint8_t fixed_bin[4];
} arith_entropy_encoder;

static inline arith_entropy_encoder *encoder(j_compress_ptr cinfo) { return (arith_entropy_encoder *)cinfo->entropy; }

BRISA_LOCAL void emit_byte(int val, j_compress_ptr cinfo) {
  struct jpeg_destination_mgr *dest = cinfo->dest;
  *dest->next_output_byte++ = (JOCTET)val;
  if (--dest->free_in_buffer == 0)
    if (!dest->empty_output_buffer(cinfo)) ERREXIT(cinfo, JERR_CANT_SUSPEND);
}

/* Writes the pending zero bytes, then the byte v (stuffed after 0xFF). */
static inline void emit_with_zeros(arith_entropy_encoder *e, int v, j_compress_ptr cinfo) {
  for (; e->zc > 0; e->zc--) emit_byte(0x00, cinfo);
  emit_byte(v, cinfo);
  if (v == 0xFF) emit_byte(0x00, cinfo);
}

/* A carry reached the buffered byte: it goes out one higher, and the 0xFF bytes stacked after it have
 * become zeros. */
static inline void carry_out(arith_entropy_encoder *e, j_compress_ptr cinfo) {
  if (e->buffer >= 0) emit_with_zeros(e, e->buffer + 1, cinfo);
  e->zc += e->sc;
  e->sc = 0;
}

/* No carry can reach the buffered byte any more: it goes out (a zero is only counted, since zeros at the
 * end of the data are left out), then the 0xFF bytes stacked after it. */
static inline void settle_out(arith_entropy_encoder *e, j_compress_ptr cinfo) {
  if (e->buffer == 0) {
    e->zc++;
  } else if (e->buffer >= 0) {
    emit_with_zeros(e, e->buffer, cinfo);
  }
  if (e->sc) {
    for (; e->zc > 0; e->zc--) emit_byte(0x00, cinfo);
    for (; e->sc > 0; e->sc--) {
      emit_byte(0xFF, cinfo);
      emit_byte(0x00, cinfo);
    }
  }
}

BRISA_LOCAL void finish_pass(j_compress_ptr cinfo) {
  arith_entropy_encoder *e = encoder(cinfo);
  // The value in the final interval with the most trailing zero bits (D.1.8).
  int32_t temp = (e->a - 1 + e->c) & (int32_t)0xFFFF0000L;
  e->c = temp < e->c ? temp + 0x8000L : temp;
  e->c = (int32_t)((uint32_t)e->c << e->ct);
  if (e->c & (int32_t)0xF8000000L) {
    carry_out(e, cinfo);
  } else {
    settle_out(e, cinfo);
  }
  if (e->c & 0x7FFF800L) {
    for (; e->zc > 0; e->zc--) emit_byte(0x00, cinfo);
    emit_byte((e->c >> 19) & 0xFF, cinfo);
    if (((e->c >> 19) & 0xFF) == 0xFF) emit_byte(0x00, cinfo);
    if (e->c & 0x7F800L) {
      emit_byte((e->c >> 11) & 0xFF, cinfo);
      if (((e->c >> 11) & 0xFF) == 0xFF) emit_byte(0x00, cinfo);
    }
  }
}

/* Codes one binary decision with the statistics bin st (D.1.4 to D.1.6). */
BRISA_LOCAL void arith_encode(j_compress_ptr cinfo, uint8_t *st, int val) {
  arith_entropy_encoder *e = encoder(cinfo);
  int sv = *st;
  brisa_qe_entry entry = brisa_qe(sv & 0x7F);
  int32_t qe = entry.qe;
  int nl = entry.nl, nm = entry.nm;
  e->a -= qe;
  if (val != (sv >> 7)) {
    if (e->a >= qe) {
      e->c += e->a;
      e->a = qe;
    }
    *st = (uint8_t)((sv & 0x80) ^ nl);
  } else {
    if (e->a >= 0x8000L) return;
    if (e->a < qe) {
      e->c += e->a;
      e->a = qe;
    }
    *st = (uint8_t)((sv & 0x80) ^ nm);
  }
  do {
    e->a <<= 1;
    e->c = (int32_t)((uint32_t)e->c << 1);
    if (--e->ct == 0) {
      int32_t temp = e->c >> 19;
      if (temp > 0xFF) {
        carry_out(e, cinfo);
        e->buffer = (int)(temp & 0xFF);
      } else if (temp == 0xFF) {
        e->sc++;
      } else {
        settle_out(e, cinfo);
        e->buffer = (int)(temp & 0xFF);
      }
      e->c &= 0x7FFFFL;
      e->ct += 8;
    }
  } while (e->a < 0x8000L);
}

static inline void fixed_decision(j_compress_ptr cinfo, int val) {
  arith_entropy_encoder *e = encoder(cinfo);
  e->fixed_bin[0] = 0;
  arith_encode(cinfo, e->fixed_bin, val);
}

BRISA_LOCAL void reset_coder(arith_entropy_encoder *e) {
  e->c = 0;
  e->a = 0x10000L;
  e->sc = 0;
  e->zc = 0;
  e->ct = 11;
  e->buffer = -1;
}

BRISA_LOCAL void emit_restart(j_compress_ptr cinfo, int restart_num) {
  arith_entropy_encoder *e = encoder(cinfo);
  finish_pass(cinfo);
  emit_byte(0xFF, cinfo);
  emit_byte(JPEG_RST0 + restart_num, cinfo);
  brisa_arith_reset_stats(cinfo, e, false);
  reset_coder(e);
}

static inline void check_restart(j_compress_ptr cinfo) {
  arith_entropy_encoder *e = encoder(cinfo);
  if (cinfo->restart_interval) {
    if (e->restarts_to_go == 0) {
      emit_restart(cinfo, e->next_restart_num);
      e->restarts_to_go = cinfo->restart_interval;
      e->next_restart_num = (e->next_restart_num + 1) & 7;
    }
    e->restarts_to_go--;
  }
}

/* A DC difference (F.1.4.1), with the conditioning of the component's context. */
BRISA_LOCAL void encode_dc(j_compress_ptr cinfo, int ci, int tbl, int v) {
  arith_entropy_encoder *e = encoder(cinfo);
  uint8_t *st = e->dc_stats[tbl] + e->dc_context[ci];
  // Modulo 2^16, as the decoder keeps its predictor: any two 16-bit values are then a difference apart
  // that the magnitude categories (up to 2^15) can carry, and wild coefficients read back exactly.
  int diff = (int)(int16_t)(uint16_t)((unsigned)v - (unsigned)e->last_dc_val[ci]);
  if (diff == 0) {
    arith_encode(cinfo, st, 0);
    e->dc_context[ci] = 0;
    return;
  }
  e->last_dc_val[ci] = v;
  arith_encode(cinfo, st, 1);
  if (diff > 0) {
    arith_encode(cinfo, st + 1, 0);
    st += 2;
    e->dc_context[ci] = 4;
  } else {
    diff = -diff;
    arith_encode(cinfo, st + 1, 1);
    st += 3;
    e->dc_context[ci] = 8;
  }
  int m = 0;
  if (diff -= 1) {
    arith_encode(cinfo, st, 1);
    m = 1;
    int v2 = diff;
    st = e->dc_stats[tbl] + 20;
    while (v2 >>= 1) {
      arith_encode(cinfo, st, 1);
      m <<= 1;
      st += 1;
    }
  }
  arith_encode(cinfo, st, 0);
  if (m < (int)((1L << cinfo->arith_dc_L[tbl]) >> 1)) e->dc_context[ci] = 0;
  else if (m > (int)((1L << cinfo->arith_dc_U[tbl]) >> 1)) e->dc_context[ci] += 8;
  st += 14;
  while (m >>= 1) arith_encode(cinfo, st, (m & diff) ? 1 : 0);
}

/* AC coefficients k = start..end of one block, values point-transformed by Al (F.1.4.2, G.1.3.2). */
BRISA_LOCAL void encode_ac(j_compress_ptr cinfo, int tbl, const JCOEF *block, int start, int end, int Al) {
  arith_entropy_encoder *e = encoder(cinfo);
  auto value = [&](int k) {
    int v = block[jpeg_natural_order[k]];
    return v >= 0 ? v >> Al : -((-v) >> Al);
  };
  int ke = end;
  for (; ke >= start; ke--)
    if (value(ke)) break;
  for (int k = start; k <= ke; k++) {
    uint8_t *st = e->ac_stats[tbl] + 3 * (k - 1);
    arith_encode(cinfo, st, 0);  // not end of block
    int v;
    while ((v = value(k)) == 0) {
      arith_encode(cinfo, st + 1, 0);
      st += 3;
      k++;
    }
    arith_encode(cinfo, st + 1, 1);
    if (v > 0) {
      fixed_decision(cinfo, 0);
    } else {
      v = -v;
      fixed_decision(cinfo, 1);
    }
    st += 2;
    int m = 0;
    if (v -= 1) {
      arith_encode(cinfo, st, 1);
      m = 1;
      int v2 = v;
      if (v2 >>= 1) {
        arith_encode(cinfo, st, 1);
        m <<= 1;
        st = e->ac_stats[tbl] + (k <= cinfo->arith_ac_K[tbl] ? 189 : 217);
        while (v2 >>= 1) {
          arith_encode(cinfo, st, 1);
          m <<= 1;
          st += 1;
        }
      }
    }
    arith_encode(cinfo, st, 0);
    st += 14;
    while (m >>= 1) arith_encode(cinfo, st, (m & v) ? 1 : 0);
  }
  if (ke < end) arith_encode(cinfo, e->ac_stats[tbl] + 3 * (ke + 1 - 1), 1);  // end of block
}

BRISA_LOCAL int encode_mcu(j_compress_ptr cinfo, JBLOCKROW *MCU_data) {
  check_restart(cinfo);
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
    int ci = cinfo->mcu_membership[blkn];
    jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    encode_dc(cinfo, ci, compptr->dc_tbl_no, MCU_data[blkn][0][0]);
    encode_ac(cinfo, compptr->ac_tbl_no, MCU_data[blkn][0], 1, DCTSIZE2 - 1, 0);
  }
  return 1;
}

BRISA_LOCAL int encode_mcu_DC_first(j_compress_ptr cinfo, JBLOCKROW *MCU_data) {
  check_restart(cinfo);
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++) {
    int ci = cinfo->mcu_membership[blkn];
    encode_dc(cinfo, ci, cinfo->cur_comp_info[ci]->dc_tbl_no, (int)MCU_data[blkn][0][0] >> cinfo->Al);
  }
  return 1;
}

BRISA_LOCAL int encode_mcu_AC_first(j_compress_ptr cinfo, JBLOCKROW *MCU_data) {
  check_restart(cinfo);
  encode_ac(cinfo, cinfo->cur_comp_info[0]->ac_tbl_no, MCU_data[0][0], cinfo->Ss, cinfo->Se, cinfo->Al);
  return 1;
}

BRISA_LOCAL int encode_mcu_DC_refine(j_compress_ptr cinfo, JBLOCKROW *MCU_data) {
  check_restart(cinfo);
  for (int blkn = 0; blkn < cinfo->blocks_in_mcu; blkn++)
    fixed_decision(cinfo, ((int)MCU_data[blkn][0][0] >> cinfo->Al) & 1);
  return 1;
}

BRISA_LOCAL int encode_mcu_AC_refine(j_compress_ptr cinfo, JBLOCKROW *MCU_data) {
  arith_entropy_encoder *e = encoder(cinfo);
  check_restart(cinfo);
  const JCOEF *block = MCU_data[0][0];
  int tbl = cinfo->cur_comp_info[0]->ac_tbl_no;
  auto mag = [&](int k, int shift) {
    int v = block[jpeg_natural_order[k]];
    return (v < 0 ? -v : v) >> shift;
  };
  int ke = cinfo->Se;
  for (; ke > 0; ke--)
    if (mag(ke, cinfo->Al)) break;
  int kex = ke;
  for (; kex > 0; kex--)
    if (mag(kex, cinfo->Ah)) break;
  int k = cinfo->Ss;
  for (; k <= ke; k++) {
    uint8_t *st = e->ac_stats[tbl] + 3 * (k - 1);
    if (k > kex) arith_encode(cinfo, st, 0);  // not end of block
    int v;
    while ((v = mag(k, cinfo->Al)) == 0) {
      arith_encode(cinfo, st + 1, 0);
      st += 3;
      k++;
    }
    if (v >> 1) {
      arith_encode(cinfo, st + 2, v & 1);  // correction bit of a coefficient already non-zero
    } else {
      arith_encode(cinfo, st + 1, 1);
      fixed_decision(cinfo, block[jpeg_natural_order[k]] < 0 ? 1 : 0);
    }
  }
  if (k <= cinfo->Se) arith_encode(cinfo, e->ac_stats[tbl] + 3 * (k - 1), 1);
  return 1;
}

BRISA_LOCAL void start_pass(j_compress_ptr cinfo, int gather_statistics) {
  arith_entropy_encoder *e = encoder(cinfo);
  if (gather_statistics) ERREXIT(cinfo, JERR_NOT_COMPILED);
  if (cinfo->progressive_mode) {
    if (cinfo->Ah == 0) e->pub.encode_mcu = cinfo->Ss == 0 ? encode_mcu_DC_first : encode_mcu_AC_first;
    else e->pub.encode_mcu = cinfo->Ss == 0 ? encode_mcu_DC_refine : encode_mcu_AC_refine;
  } else {
    e->pub.encode_mcu = encode_mcu;
  }
  brisa_arith_reset_stats(cinfo, e, true);
  reset_coder(e);
  e->restarts_to_go = cinfo->restart_interval;
  e->next_restart_num = 0;
}

void jinit_arith_encoder(j_compress_ptr cinfo) {
  arith_entropy_encoder *e = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, arith_entropy_encoder);
  memset(e, 0, sizeof(*e));
  cinfo->entropy = &e->pub;
  e->pub.start_pass = start_pass;
  e->pub.finish_pass = finish_pass;
}
