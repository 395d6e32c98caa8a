/* The marker reader: SOI, frame and scan headers, tables, restart intervals, APPn and COM markers
 * (examined, saved or skipped), EOI, and restart markers inside scans with resynchronisation.
 * Every parser reads through a local copy of the source position and commits it only at fixed points,
 * so a parser that finds the source empty returns "suspended" and is re-entered from its last commit. */
#include "brisa_internal.h"

// These are the second bytes of two-byte markers; the leading 0xFF is dropped by next_marker and
// first_marker.
#define M_SOF0 0xC0
#define M_SOF1 0xC1
#define M_SOF2 0xC2
#define M_SOF9 0xC9
#define M_SOF10 0xCA
#define M_DHT 0xC4
#define M_DAC 0xCC
#define M_RST0 0xD0
#define M_RST7 0xD7
#define M_SOI 0xD8
#define M_EOI 0xD9
#define M_SOS 0xDA
#define M_DQT 0xDB
#define M_DNL 0xDC
#define M_DRI 0xDD
#define M_APP0 0xE0
#define M_APP14 0xEE
#define M_APP15 0xEF
#define M_COM 0xFE
#define M_TEM 0x01

// Bytes examine_app0 needs: 5 of signature, 2 of version, 1 density unit, 4 of densities and 2
// thumbnail sizes, 14 in all. examine_app14 needs 5 + 2 + 2 + 2 + 1 = 12. APPN_DATA_LEN is the
// larger of the two, so one local buffer serves both.
#define APP0_DATA_LEN 14
#define APP14_DATA_LEN 12
#define APPN_DATA_LEN 14

// Private reader state. The processors and length limits are the caller's settings and survive
// reset_marker_reader, while cur_marker, bytes_read and last_saved belong to the image being read.
typedef struct {
  // Must stay first, because reader() casts cinfo->marker to the whole struct.
  struct jpeg_marker_reader pub;
  jpeg_marker_parser_method process_COM;
  jpeg_marker_parser_method process_APPn[16];
  // The limits matter only while save_marker is the installed processor for that marker.
  unsigned int length_limit_COM;
  unsigned int length_limit_APPn[16];
  // The marker being saved when input ran out, or null when no save is in progress. save_marker
  // uses it to tell a resumed call from a new one.
  jpeg_saved_marker_ptr cur_marker;
  // Data bytes already copied into cur_marker; meaningful only while that pointer is set.
  unsigned int bytes_read;
  jpeg_saved_marker_ptr last_saved; /* the tail of marker_list, so that saving stays constant time */
} my_marker_reader;

static inline my_marker_reader *reader(j_decompress_ptr cinfo) { return (my_marker_reader *)cinfo->marker; }

/* The local view of the source; the macros below return false from the enclosing parser on suspension. */
typedef struct {
  const JOCTET *next;
  size_t left;
} src_view;

// Declares the local view named "in", which the other input macros expect to find in the enclosing
// function.
#define INPUT_VARS(cinfo) src_view in = {(cinfo)->src->next_input_byte, (cinfo)->src->bytes_in_buffer}
// Commits everything read so far. Bytes taken after the last commit are read again when the parser
// is re-entered, so any side effect before a commit must bear repeating.
#define INPUT_SYNC(cinfo) ((cinfo)->src->next_input_byte = in.next, (cinfo)->src->bytes_in_buffer = in.left)
#define INPUT_RELOAD(cinfo) (in.next = (cinfo)->src->next_input_byte, in.left = (cinfo)->src->bytes_in_buffer)
// The hidden return 0 limits this macro, and those built on it, to functions in which 0 means
// suspended. After a successful refill the view is reloaded, because the source manager may have
// moved its buffer.
#define MAKE_BYTE_AVAIL(cinfo)                               \
  do {                                                       \
    if (in.left == 0) {                                      \
      if (!(cinfo)->src->fill_input_buffer(cinfo)) return 0; \
      INPUT_RELOAD(cinfo);                                   \
    }                                                        \
  } while (0)
#define INPUT_BYTE(cinfo, v) \
  do {                       \
    MAKE_BYTE_AVAIL(cinfo);  \
    in.left--;               \
    (v) = *in.next++;        \
  } while (0)
// Values are stored high byte first: 0x01 then 0x2C gives (1 << 8) + 44 = 300.
#define INPUT_2BYTES(cinfo, v) \
  do {                         \
    unsigned int hi_, lo_;     \
    INPUT_BYTE(cinfo, hi_);    \
    INPUT_BYTE(cinfo, lo_);    \
    (v) = (hi_ << 8) + lo_;    \
  } while (0)

// Puts the per-image settings back to their defaults. It reads no input, since the marker itself
// has already been consumed. Quantisation and Huffman tables are left alone, so tables loaded
// earlier stay in force until a new DQT or DHT replaces them.
BRISA_LOCAL int get_soi(j_decompress_ptr cinfo) {
  TRACEMS(cinfo, 1, JTRC_SOI);
  if (cinfo->marker->saw_soi) ERREXIT(cinfo, JERR_SOI_DUPLICATE);
  brisa_default_arith_conditioning(cinfo);
  cinfo->restart_interval = 0;
  cinfo->jpeg_color_space = JCS_UNKNOWN;
  cinfo->ccir601_sampling = 0;
  cinfo->saw_jfif_marker = 0;
  brisa_default_jfif(cinfo);
  cinfo->saw_adobe_marker = 0;
  cinfo->adobe_transform = 0;
  // From now on read_markers searches with next_marker, which tolerates garbage, instead of the
  // strict first_marker.
  cinfo->marker->saw_soi = 1;
  return 1;
}

// Commits only at the end, so a suspension anywhere restarts the parse at the length field and
// stores the same values again. The two flags come from the marker code that read_markers matched.
BRISA_LOCAL int get_sof(j_decompress_ptr cinfo, int is_prog, int is_arith) {
  INPUT_VARS(cinfo);
  cinfo->progressive_mode = is_prog;
  cinfo->arith_code = is_arith;
  unsigned int length, height, width, precision, count;
  INPUT_2BYTES(cinfo, length);
  INPUT_BYTE(cinfo, precision);
  INPUT_2BYTES(cinfo, height);
  INPUT_2BYTES(cinfo, width);
  INPUT_BYTE(cinfo, count);
  cinfo->data_precision = (int)precision;
  cinfo->image_height = height;
  cinfo->image_width = width;
  cinfo->num_components = (int)count;
  TRACEMS4(cinfo, 1, JTRC_SOF, cinfo->unread_marker, width, height, count);
  if (cinfo->marker->saw_sof) ERREXIT(cinfo, JERR_SOF_DUPLICATE);
  if (height == 0 || width == 0 || count == 0) ERREXIT(cinfo, JERR_EMPTY_IMAGE);
  // The fixed part takes 8 bytes, including the length field, and each component 3: three
  // components need 8 + 9 = 17.
  if ((int)length - 8 != (int)count * 3) ERREXIT(cinfo, JERR_BAD_LENGTH);
  // A call repeated after suspension finds the array already there and reuses it;
  // reset_marker_reader clears the pointer for the next image.
  if (cinfo->comp_info == nullptr) cinfo->comp_info = BRISA_ALLOC_ARRAY(cinfo, JPOOL_IMAGE, jpeg_component_info, count);
  for (unsigned int ci = 0; ci < count; ci++) {
    jpeg_component_info *compptr = &cinfo->comp_info[ci];
    unsigned int id, sampling, qtbl;
    INPUT_BYTE(cinfo, id);
    INPUT_BYTE(cinfo, sampling);
    INPUT_BYTE(cinfo, qtbl);
    memset(compptr, 0, sizeof(*compptr));
    compptr->component_index = (int)ci;
    compptr->component_id = (int)id;
    // The horizontal factor is in the high four bits and the vertical in the low: 0x21 gives 2 and
    // 1.
    compptr->h_samp_factor = (int)(sampling >> 4);
    compptr->v_samp_factor = (int)(sampling & 15);
    compptr->quant_tbl_no = (int)qtbl;
    TRACEMS4(cinfo, 1, JTRC_SOF_COMPONENT, id, compptr->h_samp_factor, compptr->v_samp_factor, qtbl);
  }
  // Set only after the last read. Set earlier, it would make a resumed call fail as a duplicate
  // frame header.
  cinfo->marker->saw_sof = 1;
  INPUT_SYNC(cinfo);
  return 1;
}

// Selects the components and tables for one scan. Component ids are looked up in comp_info, which
// is why a frame header has to come first.
BRISA_LOCAL int get_sos(j_decompress_ptr cinfo) {
  INPUT_VARS(cinfo);
  if (!cinfo->marker->saw_sof) ERREXIT(cinfo, JERR_SOS_NO_SOF);
  unsigned int length, n;
  INPUT_2BYTES(cinfo, length);
  INPUT_BYTE(cinfo, n);
  TRACEMS1(cinfo, 1, JTRC_SOS, n);
  // Two bytes per component plus 6 fixed ones, so three components need a length of 12. The upper
  // bound on n also keeps the loop inside cur_comp_info.
  if (length != n * 2 + 6 || n < 1 || n > MAX_COMPS_IN_SCAN) ERREXIT(cinfo, JERR_BAD_LENGTH);
  cinfo->comps_in_scan = (int)n;
  for (unsigned int i = 0; i < n; i++) {
    unsigned int id, tables;
    INPUT_BYTE(cinfo, id);
    INPUT_BYTE(cinfo, tables);
    jpeg_component_info *compptr = nullptr;
    for (int ci = 0; ci < cinfo->num_components; ci++) {
      if (cinfo->comp_info[ci].component_id == (int)id) {
        compptr = &cinfo->comp_info[ci];
        break;
      }
    }
    // A scan may only name components that the frame header declared.
    if (compptr == nullptr) ERREXIT1(cinfo, JERR_BAD_COMPONENT_ID, id);
    cinfo->cur_comp_info[i] = compptr;
    compptr->dc_tbl_no = (int)(tables >> 4);
    compptr->ac_tbl_no = (int)(tables & 15);
    TRACEMS3(cinfo, 1, JTRC_SOS_COMPONENT, id, compptr->dc_tbl_no, compptr->ac_tbl_no);
  }
  unsigned int ss, se, a;
  INPUT_BYTE(cinfo, ss);
  INPUT_BYTE(cinfo, se);
  INPUT_BYTE(cinfo, a);
  cinfo->Ss = (int)ss;
  cinfo->Se = (int)se;
  // Both values share one byte, with Ah in the high half: 0x21 gives Ah 2 and Al 1.
  cinfo->Ah = (int)(a >> 4);
  cinfo->Al = (int)(a & 15);
  TRACEMS4(cinfo, 1, JTRC_SOS_PARAMS, cinfo->Ss, cinfo->Se, cinfo->Ah, cinfo->Al);
  // Restart numbering begins again at 0 in every scan.
  cinfo->marker->next_restart_num = 0;
  // Counted after the last byte is read, so a suspended and repeated call does not count the scan
  // twice.
  cinfo->input_scan_number++;
  INPUT_SYNC(cinfo);
  return 1;
}

BRISA_LOCAL int get_dac(j_decompress_ptr cinfo) {
  INPUT_VARS(cinfo);
  int32_t length;
  INPUT_2BYTES(cinfo, length);
  // The length field counts its own two bytes.
  length -= 2;
  while (length > 0) {
    unsigned int index, val;
    INPUT_BYTE(cinfo, index);
    INPUT_BYTE(cinfo, val);
    length -= 2;
    TRACEMS2(cinfo, 1, JTRC_DAC, index, val);
    // Indexes below NUM_ARITH_TBLS address DC conditioning and the next NUM_ARITH_TBLS address AC,
    // so anything from twice that number up is out of range.
    if (index >= 2 * NUM_ARITH_TBLS) ERREXIT1(cinfo, JERR_DAC_INDEX, index);
    if (index >= NUM_ARITH_TBLS) {
      cinfo->arith_ac_K[index - NUM_ARITH_TBLS] = (uint8_t)val;
    } else {
      // The low half is the lower bound and the high half the upper: 0x10 stores L = 0 and U = 1.
      // A lower bound above the upper one is an error.
      cinfo->arith_dc_L[index] = (uint8_t)(val & 0x0F);
      cinfo->arith_dc_U[index] = (uint8_t)(val >> 4);
      if (cinfo->arith_dc_L[index] > cinfo->arith_dc_U[index]) ERREXIT1(cinfo, JERR_DAC_VALUE, val);
    }
  }
  // Entries are two bytes long, so an odd payload ends at -1 and is rejected here.
  if (length != 0) ERREXIT(cinfo, JERR_BAD_LENGTH);
  INPUT_SYNC(cinfo);
  return 1;
}

// Loads one or more Huffman tables from a segment. After a suspension the whole segment is parsed
// again, and tables already stored are just overwritten with the same contents.
BRISA_LOCAL int get_dht(j_decompress_ptr cinfo) {
  INPUT_VARS(cinfo);
  int32_t length;
  INPUT_2BYTES(cinfo, length);
  length -= 2;
  // A table needs at least 17 bytes, one for the index and 16 for the counts. A shorter remainder
  // ends the loop and is caught by the length check after it.
  while (length > 16) {
    unsigned int index;
    INPUT_BYTE(cinfo, index);
    TRACEMS1(cinfo, 1, JTRC_DHT, index);
    uint8_t bits[17];
    uint8_t huffval[256];
    bits[0] = 0;
    int count = 0;
    for (int i = 1; i <= 16; i++) {
      unsigned int b;
      INPUT_BYTE(cinfo, b);
      bits[i] = (uint8_t)b;
      count += (int)b;
    }
    length -= 17;
    int shown[8];
    for (int i = 0; i < 8; i++) shown[i] = bits[1 + i];
    brisa_trace8((j_common_ptr)cinfo, 2, JTRC_HUFFBITS, shown, 8);
    for (int i = 0; i < 8; i++) shown[i] = bits[9 + i];
    brisa_trace8((j_common_ptr)cinfo, 2, JTRC_HUFFBITS, shown, 8);
    // Checked before any symbol is read: more than 256 would overrun huffval, and more than length
    // would run into the next segment.
    if (count > 256 || count > length) ERREXIT(cinfo, JERR_BAD_HUFF_TABLE);
    // Entries past count are zeroed so that the full 256-byte copy below never stores
    // uninitialised stack data.
    memset(huffval, 0, sizeof(huffval));
    for (int i = 0; i < count; i++) {
      unsigned int v;
      INPUT_BYTE(cinfo, v);
      huffval[i] = (uint8_t)v;
    }
    length -= count;
    JHUFF_TBL **htblptr;
    // Bit 0x10 chooses AC tables: index 0x11 becomes AC table 1, while 0x01 is DC table 1. Other
    // high bits leave the index too large and fail the range check.
    if (index & 0x10) {
      index -= 0x10;
      if (index >= NUM_HUFF_TBLS) ERREXIT1(cinfo, JERR_DHT_INDEX, index);
      htblptr = &cinfo->ac_huff_tables[index];
    } else {
      if (index >= NUM_HUFF_TBLS) ERREXIT1(cinfo, JERR_DHT_INDEX, index);
      htblptr = &cinfo->dc_huff_tables[index];
    }
    // Allocated on first use only; a later definition of the same table overwrites it in place.
    if (*htblptr == nullptr) *htblptr = jpeg_alloc_huff_table((j_common_ptr)cinfo);
    memcpy((*htblptr)->bits, bits, sizeof(bits));
    memcpy((*htblptr)->huff_values, huffval, sizeof(huffval));
  }
  if (length != 0) ERREXIT(cinfo, JERR_BAD_LENGTH);
  INPUT_SYNC(cinfo);
  return 1;
}

BRISA_LOCAL int get_dqt(j_decompress_ptr cinfo) {
  INPUT_VARS(cinfo);
  int32_t length;
  INPUT_2BYTES(cinfo, length);
  length -= 2;
  while (length > 0) {
    unsigned int n;
    INPUT_BYTE(cinfo, n);
    // The high half of the byte is the precision and the low half the table number. Any nonzero
    // precision means two bytes per entry.
    unsigned int prec = n >> 4;
    n &= 0x0F;
    TRACEMS2(cinfo, 1, JTRC_DQT, n, prec);
    if (n >= NUM_QUANT_TBLS) ERREXIT1(cinfo, JERR_DQT_INDEX, n);
    if (cinfo->quant_tables[n] == nullptr) cinfo->quant_tables[n] = jpeg_alloc_quant_table((j_common_ptr)cinfo);
    JQUANT_TBL *quant_ptr = cinfo->quant_tables[n];
    for (int i = 0; i < DCTSIZE2; i++) {
      unsigned int tmp;
      if (prec) INPUT_2BYTES(cinfo, tmp);
      else INPUT_BYTE(cinfo, tmp);
      // Entries arrive in zigzag order and are stored in natural row order, which
      // jpeg_natural_order maps.
      quant_ptr->quant_values[jpeg_natural_order[i]] = (uint16_t)tmp;
    }
    if (cinfo->err->trace_level >= 2) {
      for (int i = 0; i < DCTSIZE2; i += 8) {
        int row[8];
        for (int k = 0; k < 8; k++) row[k] = quant_ptr->quant_values[i + k];
        brisa_trace8((j_common_ptr)cinfo, 2, JTRC_QUANTVALS, row, 8);
      }
    }
    // An 8-bit table uses 1 + 64 = 65 bytes and a 16-bit one 64 more, 129. A segment that ends
    // inside a table drives length below zero and is rejected after the loop.
    length -= DCTSIZE2 + 1;
    if (prec) length -= DCTSIZE2;
  }
  if (length != 0) ERREXIT(cinfo, JERR_BAD_LENGTH);
  INPUT_SYNC(cinfo);
  return 1;
}

BRISA_LOCAL int get_dri(j_decompress_ptr cinfo) {
  INPUT_VARS(cinfo);
  unsigned int length, interval;
  INPUT_2BYTES(cinfo, length);
  // The length is always 4: two bytes for itself and two for the interval.
  if (length != 4) ERREXIT(cinfo, JERR_BAD_LENGTH);
  INPUT_2BYTES(cinfo, interval);
  TRACEMS1(cinfo, 1, JTRC_DRI, interval);
  cinfo->restart_interval = interval;
  INPUT_SYNC(cinfo);
  return 1;
}

// Interprets the start of an APP0 segment already in memory. data holds datalen bytes, and
// remaining counts the payload bytes not present there. It consumes no input, so
// get_interesting_appn and save_marker can share it.
BRISA_LOCAL void examine_app0(j_decompress_ptr cinfo, const JOCTET *data, unsigned int datalen, int32_t remaining) {
  int32_t totallen = (int32_t)datalen + remaining;
  // The datalen test must come first: it guards the fixed offsets up to data[13], and callers may
  // pass no data at all with datalen 0. The bytes spell "JFIF" and a zero.
  if (datalen >= APP0_DATA_LEN && data[0] == 0x4A && data[1] == 0x46 && data[2] == 0x49 && data[3] == 0x46 &&
      data[4] == 0) {
    cinfo->saw_jfif_marker = 1;
    cinfo->jfif_major_version = data[5];
    cinfo->jfif_minor_version = data[6];
    cinfo->density_unit = data[7];
    cinfo->x_density = (uint16_t)((data[8] << 8) + data[9]);
    cinfo->y_density = (uint16_t)((data[10] << 8) + data[11]);
    // Another major version only draws a warning; the fields are kept and decoding goes on.
    if (cinfo->jfif_major_version != 1)
      WARNMS2(cinfo, JWRN_JFIF_MAJOR, cinfo->jfif_major_version, cinfo->jfif_minor_version);
    int p[5] = {cinfo->jfif_major_version, cinfo->jfif_minor_version, cinfo->x_density, cinfo->y_density,
                cinfo->density_unit};
    brisa_trace8((j_common_ptr)cinfo, 1, JTRC_JFIF, p, 5);
    if (data[12] | data[13]) TRACEMS2(cinfo, 1, JTRC_JFIF_THUMBNAIL, data[12], data[13]);
    totallen -= APP0_DATA_LEN;
    // A thumbnail takes three bytes per pixel, so 10 by 10 should leave 300 bytes after the
    // header. A mismatch is only traced.
    if (totallen != (int32_t)data[12] * (int32_t)data[13] * 3) TRACEMS1(cinfo, 1, JTRC_JFIF_BADTHUMBNAILSIZE, totallen);
  } else if (datalen >= 6 && data[0] == 0x4A && data[1] == 0x46 && data[2] == 0x58 && data[3] == 0x58 && data[4] == 0) {
    switch (data[5]) {
      case 0x10: TRACEMS1(cinfo, 1, JTRC_THUMB_JPEG, totallen); break;
      case 0x11: TRACEMS1(cinfo, 1, JTRC_THUMB_PALETTE, totallen); break;
      case 0x13: TRACEMS1(cinfo, 1, JTRC_THUMB_RGB, totallen); break;
      default: TRACEMS2(cinfo, 1, JTRC_JFIF_EXTENSION, data[5], totallen); break;
    }
  } else {
    TRACEMS1(cinfo, 1, JTRC_APP0, totallen);
  }
}

// Stores the transform byte when the five signature bytes match and at least 12 bytes are present;
// a shorter or different segment is only traced.
BRISA_LOCAL void examine_app14(j_decompress_ptr cinfo, const JOCTET *data, unsigned int datalen, int32_t remaining) {
  if (datalen >= APP14_DATA_LEN && data[0] == 0x41 && data[1] == 0x64 && data[2] == 0x6F && data[3] == 0x62 &&
      data[4] == 0x65) {
    unsigned int version = (data[5] << 8) + data[6];
    unsigned int flags0 = (data[7] << 8) + data[8];
    unsigned int flags1 = (data[9] << 8) + data[10];
    unsigned int transform = data[11];
    TRACEMS4(cinfo, 1, JTRC_ADOBE, version, flags0, flags1, transform);
    cinfo->saw_adobe_marker = 1;
    cinfo->adobe_transform = (uint8_t)transform;
  } else {
    TRACEMS1(cinfo, 1, JTRC_APP14, (int32_t)datalen + remaining);
  }
}

// Default processor for APP0 and APP14: reads at most 14 bytes into a local buffer, has them
// examined and skips the rest. A payload of 20 bytes gives numtoread 14 and leaves 6 to skip.
BRISA_LOCAL int get_interesting_appn(j_decompress_ptr cinfo) {
  INPUT_VARS(cinfo);
  int32_t length;
  INPUT_2BYTES(cinfo, length);
  length -= 2;
  JOCTET b[APPN_DATA_LEN];
  unsigned int numtoread = 0;
  if (length >= APPN_DATA_LEN) numtoread = APPN_DATA_LEN;
  else if (length > 0) numtoread = (unsigned int)length;
  for (unsigned int i = 0; i < numtoread; i++) INPUT_BYTE(cinfo, b[i]);
  length -= (int32_t)numtoread;
  switch (cinfo->unread_marker) {
    case M_APP0: examine_app0(cinfo, b, numtoread, length); break;
    case M_APP14: examine_app14(cinfo, b, numtoread, length); break;
    default: ERREXIT1(cinfo, JERR_UNKNOWN_MARKER, cinfo->unread_marker);
  }
  // The commit must precede the skip, which moves the source's own position; committing afterwards
  // would undo it.
  INPUT_SYNC(cinfo);
  if (length > 0) cinfo->src->skip_input_data(cinfo, length);
  return 1;
}

// Copies up to the configured limit of a marker into a list node, then examines it like the
// default processor and skips the excess. Unlike the other parsers it keeps its partial result
// across a suspension, so a long marker need not fit in the source buffer at once.
BRISA_LOCAL int save_marker(j_decompress_ptr cinfo) {
  my_marker_reader *marker = reader(cinfo);
  jpeg_saved_marker_ptr cur = marker->cur_marker;
  unsigned int bytes_read, data_length;
  JOCTET *data;
  int32_t length = 0;
  INPUT_VARS(cinfo);
  if (cur == nullptr) {
    INPUT_2BYTES(cinfo, length);
    length -= 2;
    if (length >= 0) {
      unsigned int limit = cinfo->unread_marker == M_COM ? marker->length_limit_COM
                                                         : marker->length_limit_APPn[cinfo->unread_marker - M_APP0];
      if ((unsigned int)length < limit) limit = (unsigned int)length;
      // The header and its data share one block, with the data right behind the header. Image-pool
      // memory means the node lives only as long as that pool.
      cur = (jpeg_saved_marker_ptr)cinfo->mem->alloc_large((j_common_ptr)cinfo, JPOOL_IMAGE,
                                                           sizeof(struct jpeg_saved_marker) + limit);
      cur->next = nullptr;
      cur->marker_code = (uint8_t)cinfo->unread_marker;
      // Keeps the full payload size even if fewer bytes are saved: a payload of 500 with a limit
      // of 100 gives segment_length 500 and data_length 100.
      cur->segment_length = (unsigned int)length;
      cur->data_length = limit;
      cur->data = (JOCTET *)(cur + 1);
      marker->cur_marker = cur;
      marker->bytes_read = 0;
      bytes_read = 0;
      data_length = limit;
    } else {
      // A length field below 2 yields no node. The examining code is then given datalen 0 and
      // touches no data.
      bytes_read = data_length = 0;
      cur = nullptr;
    }
    data = cur != nullptr ? cur->data : nullptr;
  } else {
    // Resumed call: the length was read and committed earlier, so copying continues just after the
    // last saved byte.
    bytes_read = marker->bytes_read;
    data_length = cur->data_length;
    data = cur->data + bytes_read;
  }
  while (bytes_read < data_length) {
    // Position and byte count are saved together before each possible suspension. If only one were
    // saved, the resumed call would lose or repeat data.
    INPUT_SYNC(cinfo);
    marker->bytes_read = bytes_read;
    MAKE_BYTE_AVAIL(cinfo);
    while (bytes_read < data_length && in.left > 0) {
      *data++ = *in.next++;
      in.left--;
      bytes_read++;
    }
  }
  // The node joins the list only when complete, so the caller never finds a half-filled marker
  // there.
  if (cur != nullptr) {
    if (cinfo->marker_list == nullptr) {
      cinfo->marker_list = cur;
    } else {
      // One step from the remembered tail (more only if the caller appended nodes of its own).
      jpeg_saved_marker_ptr tail = marker->last_saved != nullptr ? marker->last_saved : cinfo->marker_list;
      while (tail->next != nullptr) tail = tail->next;
      tail->next = cur;
    }
    marker->last_saved = cur;
    data = cur->data;
    // Recomputed from the node because a resumed call no longer has the length it read at first.
    // It is now the number of bytes still to skip.
    length = (int32_t)(cur->segment_length - data_length);
  }
  // Must be cleared, or the next marker would be taken for a continuation of this one.
  marker->cur_marker = nullptr;
  switch (cinfo->unread_marker) {
    case M_APP0: examine_app0(cinfo, data, data_length, length); break;
    case M_APP14: examine_app14(cinfo, data, data_length, length); break;
    default: TRACEMS2(cinfo, 1, JTRC_MISC_MARKER, cinfo->unread_marker, (int32_t)(data_length + length)); break;
  }
  INPUT_SYNC(cinfo);
  if (length > 0) cinfo->src->skip_input_data(cinfo, length);
  return 1;
}

BRISA_LOCAL int skip_variable(j_decompress_ptr cinfo) {
  INPUT_VARS(cinfo);
  int32_t length;
  INPUT_2BYTES(cinfo, length);
  length -= 2;
  TRACEMS2(cinfo, 1, JTRC_MISC_MARKER, cinfo->unread_marker, length);
  // The position after the length field is committed first, because the skip works from the
  // source's own fields.
  INPUT_SYNC(cinfo);
  if (length > 0) cinfo->src->skip_input_data(cinfo, length);
  return 1;
}

/* Finds the next marker, counting (and warning about) garbage bytes before it. */
BRISA_LOCAL int next_marker(j_decompress_ptr cinfo) {
  // A marker is 0xFF followed by a byte that is neither 0xFF nor zero. For 12 34 FF 00 FF D9 the
  // scan discards 2 + 2 = 4 bytes and returns 0xD9.
  INPUT_VARS(cinfo);
  unsigned int c;
  for (;;) {
    INPUT_BYTE(cinfo, c);
    while (c != 0xFF) {
      // The count lives in the reader and is committed along with the position, so each garbage
      // byte is counted once even across suspensions.
      cinfo->marker->discarded_bytes++;
      INPUT_SYNC(cinfo);
      INPUT_BYTE(cinfo, c);
    }
    // Repeated 0xFF bytes are legal fill before a marker code and are passed over.
    do {
      INPUT_BYTE(cinfo, c);
    } while (c == 0xFF);
    // 0xFF followed by zero is a stuffed data byte, not a marker, so the search goes on.
    if (c != 0) break;
    cinfo->marker->discarded_bytes += 2;
    INPUT_SYNC(cinfo);
  }
  if (cinfo->marker->discarded_bytes != 0) {
    WARNMS2(cinfo, JWRN_EXTRANEOUS_DATA, cinfo->marker->discarded_bytes, c);
    cinfo->marker->discarded_bytes = 0;
  }
  cinfo->unread_marker = (int)c;
  INPUT_SYNC(cinfo);
  return 1;
}

// Strict check for the start of an image: the first two bytes must be FF D8, with no search past
// leading garbage, so that other kinds of file fail at once.
BRISA_LOCAL int first_marker(j_decompress_ptr cinfo) {
  INPUT_VARS(cinfo);
  unsigned int c, c2;
  INPUT_BYTE(cinfo, c);
  INPUT_BYTE(cinfo, c2);
  if (c != 0xFF || c2 != M_SOI) ERREXIT2(cinfo, JERR_NO_SOI, c, c2);
  cinfo->unread_marker = (int)c2;
  INPUT_SYNC(cinfo);
  return 1;
}

// Runs parsers until a scan starts, the image ends or input runs out. unread_marker is the resume
// point: it stays set while a parser is suspended, so the next call goes straight back to that
// parser, and is cleared once the marker is done.
BRISA_LOCAL int read_markers(j_decompress_ptr cinfo) {
  for (;;) {
    if (cinfo->unread_marker == 0) {
      if (!cinfo->marker->saw_soi) {
        if (!first_marker(cinfo)) return JPEG_SUSPENDED;
      } else {
        if (!next_marker(cinfo)) return JPEG_SUSPENDED;
      }
    }
    int marker = cinfo->unread_marker;
    int ok = 1;
    switch (marker) {
      case M_SOI: ok = get_soi(cinfo); break;
      case M_SOF0:
      case M_SOF1: ok = get_sof(cinfo, 0, 0); break;
      case M_SOF2: ok = get_sof(cinfo, 1, 0); break;
      case M_SOF9: ok = get_sof(cinfo, 0, 1); break;
      case M_SOF10: ok = get_sof(cinfo, 1, 1); break;
      // Frame types that are not supported; they are rejected before any of their fields is
      // parsed.
      case 0xC3:
      case 0xC5:
      case 0xC6:
      case 0xC7:
      case 0xC8:
      case 0xCB:
      case 0xCD:
      case 0xCE:
      case 0xCF: ERREXIT1(cinfo, JERR_SOF_UNSUPPORTED, marker);
      case M_SOS:
        if (!get_sos(cinfo)) return JPEG_SUSPENDED;
        // Cleared before returning, so the next call looks for a fresh marker instead of parsing
        // this one again.
        cinfo->unread_marker = 0;
        return JPEG_REACHED_SOS;
      case M_EOI:
        TRACEMS(cinfo, 1, JTRC_EOI);
        cinfo->unread_marker = 0;
        return JPEG_REACHED_EOI;
      case M_DAC: ok = get_dac(cinfo); break;
      case M_DHT: ok = get_dht(cinfo); break;
      case M_DQT: ok = get_dqt(cinfo); break;
      case M_DRI: ok = get_dri(cinfo); break;
      case M_COM: ok = reader(cinfo)->process_COM(cinfo); break;
      case M_RST0:
      case M_RST0 + 1:
      case M_RST0 + 2:
      case M_RST0 + 3:
      case M_RST0 + 4:
      case M_RST0 + 5:
      case M_RST0 + 6:
      case M_RST7:
      // These markers have no length field or payload, so there is nothing to skip.
      case M_TEM: TRACEMS1(cinfo, 1, JTRC_PARMLESS_MARKER, marker); break;
      case M_DNL: ok = skip_variable(cinfo); break;
      default:
        if (marker >= M_APP0 && marker <= M_APP15) {
          ok = reader(cinfo)->process_APPn[marker - M_APP0](cinfo);
          break;
        }
        ERREXIT1(cinfo, JERR_UNKNOWN_MARKER, marker);
    }
    if (!ok) return JPEG_SUSPENDED;
    cinfo->unread_marker = 0;
  }
}

// Expects the restart marker numbered next_restart_num. A marker already pending is used before
// any scanning, so a call repeated after suspension continues with the same one.
BRISA_LOCAL int read_restart_marker(j_decompress_ptr cinfo) {
  if (cinfo->unread_marker == 0) {
    if (!next_marker(cinfo)) return 0;
  }
  if (cinfo->unread_marker == M_RST0 + cinfo->marker->next_restart_num) {
    TRACEMS1(cinfo, 3, JTRC_RST, cinfo->marker->next_restart_num);
    cinfo->unread_marker = 0;
  } else {
    if (!cinfo->src->resync_to_restart(cinfo, cinfo->marker->next_restart_num)) return 0;
  }
  // Advances modulo 8, even if resynchronisation left a marker pending. With 2 expected and RST3
  // found, RST3 stays pending, the expected number becomes 3, and the next call matches it.
  cinfo->marker->next_restart_num = (cinfo->marker->next_restart_num + 1) & 7;
  return 1;
}

// Default recovery when the wrong marker turns up. Action 1 drops the marker and goes on as if the
// desired one had been found, action 2 scans to the next marker and decides again, and action 3
// leaves the marker pending for later.
int jpeg_resync_to_restart(j_decompress_ptr cinfo, int desired) {
  int marker = cinfo->unread_marker;
  WARNMS2(cinfo, JWRN_MUST_RESYNC, marker, desired);
  for (;;) {
    int action;
    // Codes below SOF0 are not plausible here, so they are scanned past.
    if (marker < M_SOF0) {
      // Any other marker that is not a restart, such as EOI, is kept for whoever reads it next.
      action = 2;
    } else if (marker < M_RST0 || marker > M_RST7) {
      // One or two ahead suggests that the desired marker was lost, so this one is saved for its
      // own turn. The mask handles wrap-around: with 7 desired, RST0 and RST1 count as ahead.
      action = 3;
    } else if (marker == M_RST0 + ((desired + 1) & 7) || marker == M_RST0 + ((desired + 2) & 7)) {
      // One or two behind is an old marker, so scanning goes on towards the desired one. With 0
      // desired, these are RST7 and RST6.
      action = 3;
    } else if (marker == M_RST0 + ((desired - 1) & 7) || marker == M_RST0 + ((desired - 2) & 7)) {
      action = 2;
    } else {
      // What remains is the desired number itself or one at least three steps away, too far to
      // tell its direction: with 2 desired, RST5, RST6 and RST7 end here.
      action = 1;
    }
    TRACEMS2(cinfo, 4, JTRC_RECOVERY_ACTION, marker, action);
    switch (action) {
      case 1: cinfo->unread_marker = 0; return 1;
      case 2:
        // On suspension unread_marker still holds the old marker, so the repeated call comes back
        // here and resumes the search.
        if (!next_marker(cinfo)) return 0;
        marker = cinfo->unread_marker;
        break;
      default: return 1;
    }
  }
}

BRISA_LOCAL void reset_marker_reader(j_decompress_ptr cinfo) {
  my_marker_reader *marker = reader(cinfo);
  // A null pointer makes get_sof allocate a new array, since the old one came from the image pool.
  cinfo->comp_info = nullptr;
  cinfo->input_scan_number = 0;
  cinfo->unread_marker = 0;
  marker->pub.saw_soi = 0;
  marker->pub.saw_sof = 0;
  marker->pub.discarded_bytes = 0;
  // Both list pointers refer to image-pool nodes and must not be carried over to another image.
  marker->cur_marker = nullptr;
  marker->last_saved = nullptr;
}

void jinit_marker_reader(j_decompress_ptr cinfo) {
  // Permanent storage lets the reader, with the processors the caller chose, serve several images.
  my_marker_reader *marker = BRISA_ALLOC_SMALL(cinfo, JPOOL_PERMANENT, my_marker_reader);
  memset(marker, 0, sizeof(*marker));
  cinfo->marker = &marker->pub;
  marker->pub.reset_marker_reader = reset_marker_reader;
  marker->pub.read_markers = read_markers;
  marker->pub.read_restart_marker = read_restart_marker;
  marker->process_COM = skip_variable;
  // Payloads are skipped by default; only APP0 and APP14, set next, are examined.
  for (int i = 0; i < 16; i++) marker->process_APPn[i] = skip_variable;
  marker->process_APPn[0] = get_interesting_appn;
  marker->process_APPn[14] = get_interesting_appn;
  reset_marker_reader(cinfo);
}

// Chooses whether a COM or APPn marker is saved, and how much of it. A limit of 0 turns saving off
// and restores the default processor.
void jpeg_save_markers(j_decompress_ptr cinfo, int marker_code, unsigned int length_limit) {
  my_marker_reader *marker = reader(cinfo);
  // The node header shares the allocation with the data, so its size comes off the largest chunk.
  unsigned int maxlength = (unsigned int)cinfo->mem->max_alloc_chunk - sizeof(struct jpeg_saved_marker);
  if (length_limit > maxlength) length_limit = maxlength;
  jpeg_marker_parser_method processor;
  if (length_limit) {
    processor = save_marker;
    // Raised so that the examining code still gets every field: a limit of 5 for APP0 becomes 14.
    if (marker_code == M_APP0 && length_limit < APP0_DATA_LEN) length_limit = APP0_DATA_LEN;
    else if (marker_code == M_APP14 && length_limit < APP14_DATA_LEN) length_limit = APP14_DATA_LEN;
  } else {
    processor = skip_variable;
    if (marker_code == M_APP0 || marker_code == M_APP14) processor = get_interesting_appn;
  }
  if (marker_code == M_COM) {
    marker->process_COM = processor;
    marker->length_limit_COM = length_limit;
  } else if (marker_code >= M_APP0 && marker_code <= M_APP15) {
    marker->process_APPn[marker_code - M_APP0] = processor;
    marker->length_limit_APPn[marker_code - M_APP0] = length_limit;
  } else {
    ERREXIT1(cinfo, JERR_UNKNOWN_MARKER, marker_code);
  }
}

// Installs the caller's own parser for COM or one APPn code. read_markers calls it with
// unread_marker still set; a return of 0 means suspended, and the routine is then called again for
// the same marker.
void jpeg_set_marker_processor(j_decompress_ptr cinfo, int marker_code, jpeg_marker_parser_method routine) {
  my_marker_reader *marker = reader(cinfo);
  if (marker_code == M_COM) marker->process_COM = routine;
  else if (marker_code >= M_APP0 && marker_code <= M_APP15) marker->process_APPn[marker_code - M_APP0] = routine;
  else ERREXIT1(cinfo, JERR_UNKNOWN_MARKER, marker_code);
}
