// The PFR driver: the records of a Portable Font Resource file's header, logical and physical fonts, the
// face and slot records around them, and what the loading and glyph files share.
#pragma once

#include "gy_base.h"

struct pfr_header_rec {
  uint32_t signature;
  uint16_t version, signature2, header_size;
  uint16_t log_dir_size, log_dir_offset;
  uint16_t log_font_max_size;
  uint32_t log_font_section_size, log_font_section_offset;
  uint32_t phy_font_max_size;  // the high byte added in
  uint32_t phy_font_section_size, phy_font_section_offset;
  uint16_t gps_max_size;
  uint32_t gps_section_size, gps_section_offset;
  uint8_t max_blue_values, max_x_orus, max_y_orus;
  uint8_t phy_font_max_size_high;
  uint8_t color_flags;
  uint32_t bct_max_size, bct_set_max_size, phy_bct_set_max_size;
  uint16_t num_phy_fonts;
  uint8_t max_vert_stem_snap, max_horz_stem_snap;
  uint16_t max_chars;
};

// Bitmap rows stored top row first instead of bottom row first.
constexpr uint8_t PFR_COLOR_FLAG_TOP_ROW_FIRST = 0x2;

struct pfr_log_font_rec {
  uint32_t size, offset;
  int32_t matrix[4];
  uint8_t flags;
  int32_t stroke_thickness, bold_thickness, miter_limit;
  uint32_t phy_font_size, phy_font_offset;
};

enum : uint8_t {
  PFR_LOG_STROKE = 0x4,
  PFR_LOG_2BYTE_STROKE = 0x8,
  PFR_LOG_BOLD = 0x10,
  PFR_LOG_2BYTE_BOLD = 0x20,
  PFR_LOG_EXTRA_ITEMS = 0x40,
};

struct pfr_char_rec {
  uint32_t char_code;
  int32_t advance;  // metrics units
  uint32_t gps_size, gps_offset;
};

enum : uint8_t {
  PFR_BITMAP_2BYTE_CHARCODE = 0x1,
  PFR_BITMAP_2BYTE_SIZE = 0x2,
  PFR_BITMAP_3BYTE_OFFSET = 0x4,
};

struct pfr_strike_rec {
  uint32_t x_ppm, y_ppm;
  uint8_t flags;  // PFR_BITMAP_*: the widths of its character table's fields
  uint32_t bct_size, bct_offset;
  uint32_t num_bitmaps;
};

struct pfr_kern_item {
  pfr_kern_item *next;
  uint8_t pair_count, flags;
  int16_t base_adj;
  uint32_t pair_size;
  unsigned long offset;  // of the first pair, in the file
  uint32_t pair1, pair2;  // the first and last keys
};

enum : uint8_t { PFR_KERN_2BYTE_CHAR = 0x1, PFR_KERN_2BYTE_ADJ = 0x2 };

inline uint32_t pfr_kern_key(uint32_t first, uint32_t second) { return first << 16 | (second & 0xFFFF); }

enum : uint8_t {
  PFR_PHY_VERTICAL = 0x1,
  PFR_PHY_2BYTE_CHARCODE = 0x2,
  PFR_PHY_PROPORTIONAL = 0x4,
  PFR_PHY_ASCII_CODE = 0x8,
  PFR_PHY_2BYTE_GPS_SIZE = 0x10,
  PFR_PHY_3BYTE_GPS_OFFSET = 0x20,
  PFR_PHY_EXTRA_ITEMS = 0x80,
};

struct pfr_phy_font_rec {
  GY_Memory *memory;
  unsigned long offset;
  uint32_t font_ref_number;
  uint32_t outline_resolution, metrics_resolution;
  GY_BBox bbox;
  uint8_t flags;
  int32_t standard_advance;
  int32_t ascent, descent, leading;
  uint32_t num_vert_stem_snaps, num_horz_stem_snaps;  // the horizontal ones follow the vertical ones
  int32_t *vert_stem_snaps, *horz_stem_snaps;
  int32_t standard_vert_stem, standard_horz_stem;
  char *font_id, *family_name, *style_name;
  uint32_t num_strikes, max_strikes;
  pfr_strike_rec *strikes;
  uint32_t num_blue_values;
  int32_t *blue_values;
  uint32_t blue_fuzz, blue_scale;
  uint32_t num_chars;
  unsigned long chars_offset;
  pfr_char_rec *chars;
  uint32_t num_kern_pairs;
  pfr_kern_item *kern_items;
  unsigned long bct_offset;  // where the strikes' character tables are counted from
};

struct pfr_face_rec {
  GY_Face root;
  pfr_header_rec header;
  pfr_log_font_rec log_font;
  pfr_phy_font_rec phy_font;
};

inline pfr_face_rec *pfr_face(GY_Face *face) { return reinterpret_cast<pfr_face_rec *>(face); }

// One component of a compound glyph.
struct pfr_subglyph_rec {
  GY_Fixed x_scale, y_scale;
  int32_t x_delta, y_delta;
  uint32_t gps_offset, gps_size;
};

struct pfr_glyph_rec {
  uint32_t max_xy_control;  // a multiple of 8
  int32_t *x_control, *y_control;  // one array: the y values follow the x values
  bool path_begun;
  uint32_t num_subs, max_subs;  // capacity a multiple of 4
  pfr_subglyph_rec *subs;
  GY_GlyphLoader *loader;
};

struct pfr_slot_rec {
  GY_GlyphSlot root;
  pfr_glyph_rec glyph;
};

// Extra items: a count, then (size, type, data) each; readers by type, for those that have one.
struct pfr_extra_item_reader {
  uint8_t type;
  GY_Error (*parser)(const uint8_t *p, const uint8_t *limit, pfr_phy_font_rec *phy_font, unsigned long file_offset);
};

// Skips the items (no table) or hands each to its reader. file_offset is the file position of *pp.
GY_Error pfr_extra_items_parse(const uint8_t **pp, const uint8_t *limit, const pfr_extra_item_reader *readers,
                               pfr_phy_font_rec *phy_font, unsigned long file_offset);

// The character a glyph index stands for (glyph 0 stands for character 0 too), or null beyond the table.
inline const pfr_char_rec *pfr_glyph_char(const pfr_phy_font_rec &phy, uint32_t glyph_index) {
  uint32_t n = glyph_index ? glyph_index - 1 : 0;
  return n < phy.num_chars ? &phy.chars[n] : nullptr;
}

// The face's Unicode map over the physical font's character table (the init data).
extern const GY_CMap_Class pfr_cmap_class_rec;

GY_Error pfr_face_init(GY_Stream *stream, GY_Face *face, int32_t face_index, int32_t num_params, GY_Parameter *params);
void pfr_face_done(GY_Face *face);

GY_Error pfr_slot_init(GY_GlyphSlot *slot);
void pfr_slot_done(GY_GlyphSlot *slot);
GY_Error pfr_slot_load(GY_GlyphSlot *slot, GY_Size *size, uint32_t glyph_index, int32_t load_flags);

// Decodes one glyph program (simple or compound) into the glyph's loader.
GY_Error pfr_glyph_load_rec(pfr_glyph_rec *glyph, GY_Stream *stream, unsigned long gps_offset, unsigned long offset,
                            unsigned long size);

// The character's strike bitmap at the size, when its strike has one: GY_Err_Ok with the slot a bitmap slot,
// or an error (6: no bitmap for it) after which the outline is loaded.
GY_Error pfr_slot_load_bitmap(pfr_slot_rec *slot, GY_Size *size, uint32_t char_index);

GY_Error pfr_face_get_kerning(GY_Face *face, uint32_t left, uint32_t right, GY_Vector *kerning);
GY_Error pfr_get_kerning(GY_Face *face, uint32_t left, uint32_t right, GY_Vector *kerning);
