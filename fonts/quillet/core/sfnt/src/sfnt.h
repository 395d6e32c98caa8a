// The SFNT face record shared by the TrueType and CFF drivers, and the "sfnt" module's interface to it:
// the table directory (also of collections), the global tables, character maps, kerning and bitmap strikes.
#pragma once

#include "gy_base.h"

// Declares the in-memory forms of a font's tables, the face record that holds them, and the
// functions that fill and read them. Loaders find a table through tt_face_goto_table, which gives
// its length, then read from the stream; tt_face_load_cmap works this way and leaves the bytes in
// the face. Some tables become structs of numbers while others stay as raw big-endian bytes with a
// size. TT_Face carries a pointer to SFNT_Interface, a table of function pointers, so code that
// has a face can reach the module through it.
struct TT_Table {
  uint32_t tag, checksum, offset, length;
};

// Not an overlay of the head table: the created and modified times that the format puts between
// units_per_em and x_min have no field here. It must be filled field by field.
struct TT_Header {
  GY_Fixed version, font_revision;
  uint32_t checksum_adjust, magic;
  uint16_t flags, units_per_em;
  int16_t x_min, y_min, x_max, y_max;
  uint16_t mac_style, lowest_rec_ppem;
  int16_t font_direction, index_to_loc_format, glyph_data_format;
};

// hhea and vhea share a layout.
struct TT_MetricsHeader {
  GY_Fixed version;
  int16_t ascender, descender, line_gap;
  uint16_t advance_max;
  int16_t min_side_bearing_1, min_side_bearing_2, max_extent, caret_slope_rise, caret_slope_run, caret_offset;
  int16_t metric_data_format;
  // Glyphs from this index on have no advance of their own in hmtx or vmtx: they store only a
  // bearing and take the advance of the last long entry.
  uint16_t number_of_long_metrics;
};

// A version 0.5 table, the kind used with CFF outlines, stores only the version and num_glyphs;
// the other limits exist from version 1.0.
struct TT_MaxProfile {
  GY_Fixed version;
  uint16_t num_glyphs, max_points, max_contours, max_composite_points, max_composite_contours;
  uint16_t max_component_elements, max_component_depth;
};

// Check version before trusting the other fields, as 0xFFFF marks a font that has none of them.
struct TT_OS2 {
  uint16_t version;  // 0xFFFF when the font has no OS/2 table
  uint16_t weight_class, width_class, fs_type, fs_selection;
  int16_t typo_ascender, typo_descender, typo_line_gap;
  uint16_t win_ascent, win_descent;
};

// The format and the angle are 16.16 numbers, so format 2.0 reads as 0x20000.
struct TT_Postscript {
  GY_Fixed format, italic_angle;
  int16_t underline_position, underline_thickness;
  uint32_t is_fixed_pitch;
};

struct TT_SBit_LineMetrics {
  int8_t ascender, descender;
  uint8_t width_max;
};

struct TT_SBit_Strike {
  uint32_t index_array_offset;  // from the start of EBLC
  uint32_t num_index_subtables;
  TT_SBit_LineMetrics hori, vert;
  // Both ends are inclusive, as the format defines them: 10 to 12 is three glyphs.
  uint16_t start_glyph, end_glyph;
  uint8_t x_ppem, y_ppem, bit_depth;
};

// A glyph's metrics as a strike stores them.
struct TT_SBit_Metrics {
  // Values are whole pixels in single bytes. tt_sbit_glyph_metrics turns them into 26.6, where an
  // advance of 5 pixels is 320.
  uint8_t height, width;
  int8_t hori_bearing_x, hori_bearing_y;
  uint8_t hori_advance;
  int8_t vert_bearing_x, vert_bearing_y;
  uint8_t vert_advance;
};

struct TT_Face;
struct SFNT_Interface;

typedef GY_Error (*TT_GotoTableFunc)(TT_Face *face, uint32_t tag, GY_Stream *stream, unsigned long *length);

// A table held as bytes (pointing into a memory stream, or an owned copy).
struct TT_Bytes {
  // Nothing here tells a borrowed pointer from an owned copy, so whoever releases the bytes has to
  // know how they were obtained. Readers must check against size themselves.
  const uint8_t *data;
  unsigned long size;
};

struct TT_Face {
  // Stays first, so that the face and its root share one address and a GY_Face pointer can be cast
  // to the whole record.
  GY_Face root;
  const SFNT_Interface *sfnt;
  TT_GotoTableFunc goto_table;
  uint32_t format_tag;  // the SFNT version tag: 0x00010000, 'true' or 'OTTO'
  uint32_t ttc_count;  // faces in the collection, 1 for a single font
  unsigned long offset;  // of this face's table directory
  uint16_t num_tables;
  TT_Table *dir_tables;
  TT_Header header;
  TT_MetricsHeader horizontal;
  bool vertical_info;
  TT_MetricsHeader vertical;
  TT_MaxProfile max_profile;
  TT_OS2 os2;
  TT_Postscript postscript;
  // The character maps made by tt_face_load_cmap point straight into cmap's bytes, so these must
  // stay in place for as long as the maps are in use.
  TT_Bytes hmtx, vmtx, cmap, kern, loca, eblc, name, post;
  // A pair is the left glyph, the right glyph and a signed value, 16 bits each, so pair i begins
  // at byte 6 * i.
  const uint8_t *kern_pairs;  // the first horizontal format-0 subtable's pairs, six bytes each
  uint32_t num_kern_pairs;
  uint32_t num_locations;
  unsigned long glyf_offset, glyf_size;  // glyf within the stream
  // Of the strike images only the place and size are kept, while their index is held as bytes in
  // eblc.
  unsigned long ebdt_offset, ebdt_size;
  uint32_t num_strikes;
  TT_SBit_Strike *strikes;
  char *postscript_name;
  bool postscript_name_done;
  const void *psnames;  // the "postscript-cmaps" service, when registered
  GY_Generic extra;  // the CFF driver's font data
};

struct SFNT_Interface {
  TT_GotoTableFunc goto_table;
  GY_Error (*init_face)(GY_Stream *stream, TT_Face *face, int32_t face_index, int32_t num_params, GY_Parameter *params);
  GY_Error (*load_face)(GY_Stream *stream, TT_Face *face, int32_t face_index, int32_t num_params, GY_Parameter *params);
  void (*done_face)(TT_Face *face);
  const void *(*get_interface)(GY_Module *module, const char *service_id);
  GY_Error (*load_any)(TT_Face *face, uint32_t tag, long offset, uint8_t *buffer, unsigned long *length);
  GY_Error (*load_cmap)(TT_Face *face, GY_Stream *stream);
  int32_t (*get_kerning)(TT_Face *face, uint32_t left, uint32_t right);
  void (*get_metrics)(TT_Face *face, bool vertical, uint32_t glyph_index, int16_t *bearing, uint16_t *advance);
  // Picks a strike for the requested size and hands its index back through strike_index; that
  // index is what load_strike_metrics and load_sbit_image take, so this comes first.
  GY_Error (*set_sbit_strike)(TT_Face *face, GY_Size_Request *request, uint32_t *strike_index);
  GY_Error (*load_strike_metrics)(TT_Face *face, uint32_t strike_index, GY_Size_Metrics *metrics);
  GY_Error (*load_eblc)(TT_Face *face, GY_Stream *stream);
  void (*free_eblc)(TT_Face *face);
  // Besides filling the slot it reports the strike's own pixel metrics, not yet in 26.6.
  GY_Error (*load_sbit_image)(TT_Face *face, uint32_t strike_index, uint32_t glyph_index, int32_t load_flags,
                              GY_Stream *stream, GY_GlyphSlot *slot, TT_SBit_Metrics *metrics);
};

extern "C" {
// The extern is needed: a const object at namespace scope otherwise has internal linkage in C++,
// and each source file would look for its own.
GY_HIDDEN extern const SFNT_Interface gy_sfnt_interface;
GY_HIDDEN GY_Error tt_face_goto_table(TT_Face *face, uint32_t tag, GY_Stream *stream, unsigned long *length);
GY_HIDDEN const TT_Table *tt_face_find_table(TT_Face *face, uint32_t tag);
GY_HIDDEN GY_Error tt_face_init(GY_Stream *stream, TT_Face *face, int32_t face_index, int32_t num_params,
                                GY_Parameter *params);
GY_HIDDEN GY_Error tt_face_load(GY_Stream *stream, TT_Face *face, int32_t face_index, int32_t num_params,
                                GY_Parameter *params);
GY_HIDDEN void tt_face_done(TT_Face *face);
GY_HIDDEN GY_Error tt_face_load_cmap(TT_Face *face, GY_Stream *stream);
GY_HIDDEN void tt_face_get_metrics(TT_Face *face, bool vertical, uint32_t glyph_index, int16_t *bearing,
                                   uint16_t *advance);
GY_HIDDEN int32_t tt_face_get_kerning(TT_Face *face, uint32_t left, uint32_t right);
GY_HIDDEN GY_Error tt_face_load_any(TT_Face *face, uint32_t tag, long offset, uint8_t *buffer, unsigned long *length);
GY_HIDDEN const char *tt_face_postscript_name(TT_Face *face);
GY_HIDDEN GY_Error tt_face_load_eblc(TT_Face *face, GY_Stream *stream);
GY_HIDDEN void tt_face_free_eblc(TT_Face *face);
GY_HIDDEN GY_Error tt_face_set_sbit_strike(TT_Face *face, GY_Size_Request *request, uint32_t *strike_index);
GY_HIDDEN GY_Error tt_face_load_strike_metrics(TT_Face *face, uint32_t strike_index, GY_Size_Metrics *metrics);
GY_HIDDEN GY_Error tt_face_load_sbit_image(TT_Face *face, uint32_t strike_index, uint32_t glyph_index,
                                           int32_t load_flags, GY_Stream *stream, GY_GlyphSlot *slot,
                                           TT_SBit_Metrics *metrics);
// A strike glyph's metrics as 26.6 glyph metrics.
GY_HIDDEN void tt_sbit_glyph_metrics(const TT_SBit_Metrics *sbit, GY_Glyph_Metrics *metrics);
GY_HIDDEN const void *sfnt_get_interface(GY_Module *module, const char *service_id);
GY_HIDDEN GY_Error tt_get_glyph_name(GY_Face *face, uint32_t glyph_index, char *buffer, uint32_t buffer_max);
GY_HIDDEN uint32_t tt_get_name_index(GY_Face *face, const char *name);
}

// Tags.
constexpr uint32_t TTAG_head = GY_MAKE_TAG('h', 'e', 'a', 'd'), TTAG_hhea = GY_MAKE_TAG('h', 'h', 'e', 'a'),
                   TTAG_hmtx = GY_MAKE_TAG('h', 'm', 't', 'x'), TTAG_maxp = GY_MAKE_TAG('m', 'a', 'x', 'p'),
                   TTAG_name = GY_MAKE_TAG('n', 'a', 'm', 'e'), TTAG_OS2 = GY_MAKE_TAG('O', 'S', '/', '2'),
                   TTAG_post = GY_MAKE_TAG('p', 'o', 's', 't'), TTAG_cmap = GY_MAKE_TAG('c', 'm', 'a', 'p'),
                   TTAG_vhea = GY_MAKE_TAG('v', 'h', 'e', 'a'), TTAG_vmtx = GY_MAKE_TAG('v', 'm', 't', 'x'),
                   TTAG_kern = GY_MAKE_TAG('k', 'e', 'r', 'n'), TTAG_glyf = GY_MAKE_TAG('g', 'l', 'y', 'f'),
                   TTAG_loca = GY_MAKE_TAG('l', 'o', 'c', 'a'), TTAG_EBLC = GY_MAKE_TAG('E', 'B', 'L', 'C'),
                   TTAG_EBDT = GY_MAKE_TAG('E', 'B', 'D', 'T'), TTAG_bhed = GY_MAKE_TAG('b', 'h', 'e', 'd'),
                   TTAG_bloc = GY_MAKE_TAG('b', 'l', 'o', 'c'), TTAG_bdat = GY_MAKE_TAG('b', 'd', 'a', 't'),
                   TTAG_ttcf = GY_MAKE_TAG('t', 't', 'c', 'f'), TTAG_OTTO = GY_MAKE_TAG('O', 'T', 'T', 'O'),
                   TTAG_true = GY_MAKE_TAG('t', 'r', 'u', 'e'), TTAG_CFF = GY_MAKE_TAG('C', 'F', 'F', ' ');
