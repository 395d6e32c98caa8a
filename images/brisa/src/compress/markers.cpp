/* The marker writer: SOI, JFIF and Adobe markers, tables (each once per stream, by sent_table), the
 * frame and scan headers, DAC and DRI, EOI, tables-only streams and the caller's markers. It never
 * suspends. */
#include "brisa_internal.h"

typedef struct {
  struct jpeg_marker_writer pub;
  unsigned int last_restart_interval;
} my_marker_writer;

BRISA_LOCAL void emit_byte(j_compress_ptr cinfo, int val) {
  struct jpeg_destination_mgr *dest = cinfo->dest;
  *dest->next_output_byte++ = (JOCTET)val;
  if (--dest->free_in_buffer == 0)
    if (!dest->empty_output_buffer(cinfo)) ERREXIT(cinfo, JERR_CANT_SUSPEND);
}

static inline void emit_marker(j_compress_ptr cinfo, int mark) {
  emit_byte(cinfo, 0xFF);
  emit_byte(cinfo, mark);
}

static inline void emit_2bytes(j_compress_ptr cinfo, int value) {
  emit_byte(cinfo, (value >> 8) & 0xFF);
  emit_byte(cinfo, value & 0xFF);
}

/* A DQT for one slot if not yet sent; returns its precision either way. */
BRISA_LOCAL int emit_dqt(j_compress_ptr cinfo, int index) {
  if (index < 0 || index >= NUM_QUANT_TBLS || cinfo->quant_tables[index] == nullptr)
    ERREXIT1(cinfo, JERR_NO_QUANT_TABLE, index);
  JQUANT_TBL *qtbl = cinfo->quant_tables[index];
  int prec = 0;
  for (int i = 0; i < DCTSIZE2; i++)
    if (qtbl->quant_values[i] > 255) prec = 1;
  if (!qtbl->sent_table) {
    emit_marker(cinfo, 0xDB);
    emit_2bytes(cinfo, prec ? DCTSIZE2 * 2 + 1 + 2 : DCTSIZE2 + 1 + 2);
    emit_byte(cinfo, index + (prec << 4));
    for (int i = 0; i < DCTSIZE2; i++) {
      unsigned int qval = qtbl->quant_values[jpeg_natural_order[i]];
      if (prec) emit_byte(cinfo, (int)(qval >> 8));
      emit_byte(cinfo, (int)(qval & 0xFF));
    }
    qtbl->sent_table = 1;
  }
  return prec;
}

BRISA_LOCAL void emit_dht(j_compress_ptr cinfo, int index, int is_ac) {
  JHUFF_TBL *htbl;
  if (index < 0 || index >= NUM_HUFF_TBLS) ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, index + (is_ac ? 0x10 : 0));
  htbl = is_ac ? cinfo->ac_huff_tables[index] : cinfo->dc_huff_tables[index];
  if (htbl == nullptr) ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, index + (is_ac ? 0x10 : 0));
  if (htbl->sent_table) return;
  emit_marker(cinfo, 0xC4);
  int length = 0;
  for (int i = 1; i <= 16; i++) length += htbl->bits[i];
  emit_2bytes(cinfo, length + 2 + 1 + 16);
  emit_byte(cinfo, index + (is_ac ? 0x10 : 0));
  for (int i = 1; i <= 16; i++) emit_byte(cinfo, htbl->bits[i]);
  for (int i = 0; i < length; i++) emit_byte(cinfo, htbl->huff_values[i]);
  htbl->sent_table = 1;
}

BRISA_LOCAL void emit_dac(j_compress_ptr cinfo) {
  char dc_in_use[NUM_ARITH_TBLS] = {}, ac_in_use[NUM_ARITH_TBLS] = {};
  for (int i = 0; i < cinfo->comps_in_scan; i++) {
    jpeg_component_info *compptr = cinfo->cur_comp_info[i];
    // Both tables of every scan component are marked, whatever the kind of scan.
    if (compptr->dc_tbl_no >= 0 && compptr->dc_tbl_no < NUM_ARITH_TBLS) dc_in_use[compptr->dc_tbl_no] = 1;
    if (compptr->ac_tbl_no >= 0 && compptr->ac_tbl_no < NUM_ARITH_TBLS) ac_in_use[compptr->ac_tbl_no] = 1;
  }
  int length = 0;
  for (int i = 0; i < NUM_ARITH_TBLS; i++) length += dc_in_use[i] + ac_in_use[i];
  if (length == 0) return;
  emit_marker(cinfo, 0xCC);
  emit_2bytes(cinfo, length * 2 + 2);
  for (int i = 0; i < NUM_ARITH_TBLS; i++) {
    if (dc_in_use[i]) {
      emit_byte(cinfo, i);
      emit_byte(cinfo, cinfo->arith_dc_L[i] + (cinfo->arith_dc_U[i] << 4));
    }
    if (ac_in_use[i]) {
      emit_byte(cinfo, i + 0x10);
      emit_byte(cinfo, cinfo->arith_ac_K[i]);
    }
  }
}

BRISA_LOCAL void emit_sof(j_compress_ptr cinfo, int code) {
  emit_marker(cinfo, code);
  emit_2bytes(cinfo, 3 * cinfo->num_components + 2 + 5 + 1);
  if (cinfo->jpeg_height > 65535 || cinfo->jpeg_width > 65535) ERREXIT1(cinfo, JERR_IMAGE_TOO_BIG, 65535);
  emit_byte(cinfo, cinfo->data_precision);
  emit_2bytes(cinfo, (int)cinfo->jpeg_height);
  emit_2bytes(cinfo, (int)cinfo->jpeg_width);
  emit_byte(cinfo, cinfo->num_components);
  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
    emit_byte(cinfo, compptr->component_id);
    emit_byte(cinfo, (compptr->h_samp_factor << 4) + compptr->v_samp_factor);
    emit_byte(cinfo, compptr->quant_tbl_no);
  }
}

BRISA_LOCAL void emit_sos(j_compress_ptr cinfo) {
  emit_marker(cinfo, 0xDA);
  emit_2bytes(cinfo, 2 * cinfo->comps_in_scan + 2 + 1 + 3);
  emit_byte(cinfo, cinfo->comps_in_scan);
  for (int i = 0; i < cinfo->comps_in_scan; i++) {
    jpeg_component_info *compptr = cinfo->cur_comp_info[i];
    emit_byte(cinfo, compptr->component_id);
    int td = compptr->dc_tbl_no, ta = compptr->ac_tbl_no;
    if (cinfo->progressive_mode) {
      if (cinfo->Ss == 0) {
        ta = 0;
        if (cinfo->Ah && !cinfo->arith_code) td = 0;  // a Huffman DC refinement names no table
      } else {
        td = 0;
      }
    }
    emit_byte(cinfo, (td << 4) + ta);
  }
  emit_byte(cinfo, cinfo->Ss);
  emit_byte(cinfo, cinfo->Se);
  emit_byte(cinfo, (cinfo->Ah << 4) + cinfo->Al);
}

BRISA_LOCAL void emit_jfif_app0(j_compress_ptr cinfo) {
  emit_marker(cinfo, 0xE0);
  emit_2bytes(cinfo, 2 + 4 + 1 + 2 + 1 + 2 + 2 + 1 + 1);
  emit_byte(cinfo, 0x4A);
  emit_byte(cinfo, 0x46);
  emit_byte(cinfo, 0x49);
  emit_byte(cinfo, 0x46);
  emit_byte(cinfo, 0);
  emit_byte(cinfo, cinfo->jfif_major_version);
  emit_byte(cinfo, cinfo->jfif_minor_version);
  emit_byte(cinfo, cinfo->density_unit);
  emit_2bytes(cinfo, cinfo->x_density);
  emit_2bytes(cinfo, cinfo->y_density);
  emit_byte(cinfo, 0);
  emit_byte(cinfo, 0);
}

BRISA_LOCAL void emit_adobe_app14(j_compress_ptr cinfo) {
  emit_marker(cinfo, 0xEE);
  emit_2bytes(cinfo, 2 + 5 + 2 + 2 + 2 + 1);
  emit_byte(cinfo, 0x41);
  emit_byte(cinfo, 0x64);
  emit_byte(cinfo, 0x6F);
  emit_byte(cinfo, 0x62);
  emit_byte(cinfo, 0x65);
  emit_2bytes(cinfo, 100);
  emit_2bytes(cinfo, 0);
  emit_2bytes(cinfo, 0);
  switch (cinfo->jpeg_color_space) {
    case JCS_YCbCr: emit_byte(cinfo, 1); break;
    case JCS_YCCK: emit_byte(cinfo, 2); break;
    default: emit_byte(cinfo, 0); break;
  }
}

BRISA_LOCAL void write_marker_header(j_compress_ptr cinfo, int marker, unsigned int datalen) {
  if (datalen > 65533) ERREXIT(cinfo, JERR_BAD_LENGTH);
  emit_marker(cinfo, marker);
  emit_2bytes(cinfo, (int)(datalen + 2));
}

BRISA_LOCAL void write_marker_byte(j_compress_ptr cinfo, int val) { emit_byte(cinfo, val); }

BRISA_LOCAL void write_file_header(j_compress_ptr cinfo) {
  my_marker_writer *marker = (my_marker_writer *)cinfo->marker;
  emit_marker(cinfo, 0xD8);
  marker->last_restart_interval = 0;
  if (cinfo->write_jfif_marker) emit_jfif_app0(cinfo);
  if (cinfo->write_adobe_marker) emit_adobe_app14(cinfo);
}

BRISA_LOCAL void write_frame_header(j_compress_ptr cinfo) {
  int prec = 0;
  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) prec += emit_dqt(cinfo, compptr->quant_tbl_no);
  int is_baseline;
  if (cinfo->arith_code || cinfo->progressive_mode || cinfo->data_precision != 8) {
    is_baseline = 0;
  } else {
    is_baseline = 1;
    compptr = cinfo->comp_info;
    for (int ci = 0; ci < cinfo->num_components; ci++, compptr++)
      if (compptr->dc_tbl_no > 1 || compptr->ac_tbl_no > 1) is_baseline = 0;
    if (prec && is_baseline) {
      is_baseline = 0;
      TRACEMS(cinfo, 0, JTRC_16BIT_TABLES);
    }
  }
  if (cinfo->arith_code) emit_sof(cinfo, cinfo->progressive_mode ? 0xCA : 0xC9);
  else if (cinfo->progressive_mode) emit_sof(cinfo, 0xC2);
  else emit_sof(cinfo, is_baseline ? 0xC0 : 0xC1);
}

BRISA_LOCAL void write_scan_header(j_compress_ptr cinfo) {
  my_marker_writer *marker = (my_marker_writer *)cinfo->marker;
  if (cinfo->arith_code) {
    emit_dac(cinfo);
  } else {
    for (int i = 0; i < cinfo->comps_in_scan; i++) {
      jpeg_component_info *compptr = cinfo->cur_comp_info[i];
      if (cinfo->progressive_mode) {
        if (cinfo->Ss == 0) {
          if (cinfo->Ah == 0) emit_dht(cinfo, compptr->dc_tbl_no, 0);
        } else {
          emit_dht(cinfo, compptr->ac_tbl_no, 1);
        }
      } else {
        emit_dht(cinfo, compptr->dc_tbl_no, 0);
        emit_dht(cinfo, compptr->ac_tbl_no, 1);
      }
    }
  }
  if (cinfo->restart_interval != marker->last_restart_interval) {
    emit_marker(cinfo, 0xDD);
    emit_2bytes(cinfo, 4);
    emit_2bytes(cinfo, (int)cinfo->restart_interval);
    marker->last_restart_interval = cinfo->restart_interval;
  }
  emit_sos(cinfo);
}

BRISA_LOCAL void write_file_trailer(j_compress_ptr cinfo) { emit_marker(cinfo, 0xD9); }

BRISA_LOCAL void write_tables_only(j_compress_ptr cinfo) {
  emit_marker(cinfo, 0xD8);
  for (int i = 0; i < NUM_QUANT_TBLS; i++)
    if (cinfo->quant_tables[i] != nullptr) emit_dqt(cinfo, i);
  if (!cinfo->arith_code) {
    for (int i = 0; i < NUM_HUFF_TBLS; i++) {
      if (cinfo->dc_huff_tables[i] != nullptr) emit_dht(cinfo, i, 0);
      if (cinfo->ac_huff_tables[i] != nullptr) emit_dht(cinfo, i, 1);
    }
  }
  emit_marker(cinfo, 0xD9);
}

void jinit_marker_writer(j_compress_ptr cinfo) {
  my_marker_writer *marker = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_marker_writer);
  cinfo->marker = &marker->pub;
  marker->pub.write_file_header = write_file_header;
  marker->pub.write_frame_header = write_frame_header;
  marker->pub.write_scan_header = write_scan_header;
  marker->pub.write_file_trailer = write_file_trailer;
  marker->pub.write_tables_only = write_tables_only;
  marker->pub.write_marker_header = write_marker_header;
  marker->pub.write_marker_byte = write_marker_byte;
  marker->last_restart_interval = 0;
}
