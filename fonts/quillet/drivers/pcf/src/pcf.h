// The PCF driver: the table of contents, properties, metrics and encodings read from a Portable Compiled
// Format font, directly or through a gzip or Unix-compress stream.
#pragma once

#include "bitmap_face.h"

// Table types.
constexpr uint32_t PCF_PROPERTIES = 1, PCF_ACCELERATORS = 2, PCF_METRICS = 4, PCF_BITMAPS = 8, PCF_BDF_ENCODINGS = 32,
                   PCF_BDF_ACCELERATORS = 256;

// Format word: padding, byte and bit order, scan unit in the low byte, the kind of table above it.
constexpr uint32_t PCF_DEFAULT_FORMAT = 0, PCF_COMPRESSED_METRICS = 0x100, PCF_ACCEL_W_INKBOUNDS = 0x100;
constexpr uint32_t pcf_format_kind(uint32_t format) { return format & ~0xFFu; }
constexpr bool pcf_byte_order_msb(uint32_t format) { return (format & 4) != 0; }
constexpr bool pcf_bit_order_msb(uint32_t format) { return (format & 8) != 0; }
constexpr uint32_t pcf_glyph_pad(uint32_t format) { return 1u << (format & 3); }
constexpr uint32_t pcf_scan_unit(uint32_t format) { return 1u << ((format >> 4) & 3); }

struct PCF_TocEntry {
  uint32_t type, format, size, offset;
};

struct PCF_Property {
  char *name;
  bool is_string;
  union {
    char *atom;
    int32_t l;
  } value;
};

struct PCF_Metric {
  int16_t left_side_bearing, right_side_bearing, character_width, ascent, descent, attributes;
  uint32_t bits;  // file position of the glyph's bits; 0 when unknown
};

struct PCF_Accel {
  uint8_t no_overlap, constant_metrics, terminal_font, constant_width, ink_inside, ink_metrics, draw_direction;
  int32_t font_ascent, font_descent, max_overlap;
  PCF_Metric minbounds, maxbounds, ink_minbounds, ink_maxbounds;
};

struct PCF_Face {
  GY_BitmapFace bitmap;
  GY_Stream comp_stream;  // the decompressing stream, when the font is wrapped
  GY_Stream *comp_source;
  uint32_t toc_count;
  PCF_TocEntry *tables;
  PCF_Accel accel;
  uint32_t nprops;
  PCF_Property *properties;
  uint32_t nmetrics;
  PCF_Metric *metrics;
  uint32_t nencodings;
  GY_BitmapEncoding *encodings;
  uint32_t bitmaps_format;
};

// Reads the whole font from the stream; any failure is 3.
GY_Error pcf_load_font(GY_Stream *stream, PCF_Face *face);
PCF_Property *pcf_find_property(PCF_Face *face, const char *name);
void pcf_free_font(PCF_Face *face);

extern "C" GY_HIDDEN const GY_Driver_Class gy_pcf_driver_class;
