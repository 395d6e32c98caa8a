/* quillet's format-specific calls: the properties and charset of X11 bitmap fonts (BDF and PCF), the
 * header of Windows FNT fonts and the metrics, kerning and advances of PFR fonts. Each call reaches the face's driver
 * through a service and fails with error 6 when the face's format lacks it. */
#ifndef QUILLET_FORMATS_H
#define QUILLET_FORMATS_H

#include "quillet.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- BDF and PCF ---- */

#define GY_BDF_PROPERTY_TYPE_NONE 0
#define GY_BDF_PROPERTY_TYPE_ATOM 1
#define GY_BDF_PROPERTY_TYPE_INTEGER 2
#define GY_BDF_PROPERTY_TYPE_CARDINAL 3

/* A font property; an atom's text belongs to the face (null for an empty value). */
typedef struct GY_BDF_Property_ {
  int32_t type;
  union {
    const char *atom;
    int32_t integer;
    uint32_t cardinal;
  } u;
} GY_BDF_Property;

/* The CHARSET_ENCODING and CHARSET_REGISTRY values (null when the font lacks them). */
QUILLET_EXPORT GY_Error GY_Get_BDF_Charset_ID(GY_Face *face, const char **acharset_encoding,
                                              const char **acharset_registry);
/* The property of that name; error 6 when the font has none. */
QUILLET_EXPORT GY_Error GY_Get_BDF_Property(GY_Face *face, const char *prop_name, GY_BDF_Property *aproperty);

/* ---- Windows FNT ---- */

#define GY_WinFNT_ID_MAC 77 /* the character set of Apple Roman fonts */

/* The FNT resource's header as stored; the 3.0-only fields are 0 in a 2.0 font. */
typedef struct GY_WinFNT_Header_ {
  uint16_t version;
  uint32_t file_size;
  uint8_t copyright[60];
  uint16_t file_type;
  uint16_t nominal_point_size;
  uint16_t vertical_resolution, horizontal_resolution;
  uint16_t ascent, internal_leading, external_leading;
  uint8_t italic, underline, strike_out;
  uint16_t weight;
  uint8_t charset;
  uint16_t pixel_width, pixel_height;
  uint8_t pitch_and_family;
  uint16_t avg_width, max_width;
  uint8_t first_char, last_char, default_char, break_char;
  uint16_t bytes_per_row;
  uint32_t device_offset, face_name_offset, bits_pointer, bits_offset;
  uint8_t reserved;
  uint32_t flags;
  uint16_t A_space, B_space, C_space;
  uint16_t color_table_offset;
  uint32_t reserved1[4];
} GY_WinFNT_Header;

QUILLET_EXPORT GY_Error GY_Get_WinFNT_Header(GY_Face *face, GY_WinFNT_Header *aheader);

/* ---- PFR ---- */

/* The outline and metrics resolutions (units per EM of outlines and of advances) and the scales from metrics
 * units to 26.6 pixels at the active size (1.0 without one); each output may be null. */
QUILLET_EXPORT GY_Error GY_Get_PFR_Metrics(GY_Face *face, uint32_t *aoutline_resolution, uint32_t *ametrics_resolution,
                                           GY_Fixed *ametrics_x_scale, GY_Fixed *ametrics_y_scale);
/* The kerning of two glyphs in metrics units ((0, 0) for a pair the font does not kern). */
QUILLET_EXPORT GY_Error GY_Get_PFR_Kerning(GY_Face *face, uint32_t left, uint32_t right, GY_Vector *avector);
/* A glyph's advance in metrics units; error 6 (advance 0) for glyph 0 or one beyond the font's. */
QUILLET_EXPORT GY_Error GY_Get_PFR_Advance(GY_Face *face, uint32_t glyph_index, GY_Pos *aadvance);

/* ---- Services behind these calls ---- */

#define GY_SERVICE_ID_BDF "bdf"
#define GY_SERVICE_ID_WINFNT "winfonts"
#define GY_SERVICE_ID_PFR_METRICS "pfr-metrics"

typedef struct GY_Service_BDF_ {
  GY_Error (*get_charset_id)(GY_Face *face, const char **acharset_encoding, const char **acharset_registry);
  GY_Error (*get_property)(GY_Face *face, const char *prop_name, GY_BDF_Property *aproperty);
} GY_Service_BDF;

typedef struct GY_Service_WinFnt_ {
  GY_Error (*get_header)(GY_Face *face, GY_WinFNT_Header *aheader);
} GY_Service_WinFnt;

typedef struct GY_Service_PfrMetrics_ {
  GY_Error (*get_metrics)(GY_Face *face, uint32_t *aoutline_resolution, uint32_t *ametrics_resolution,
                          GY_Fixed *ametrics_x_scale, GY_Fixed *ametrics_y_scale);
  GY_Error (*get_kerning)(GY_Face *face, uint32_t left, uint32_t right, GY_Vector *avector);
  GY_Error (*get_advance)(GY_Face *face, uint32_t glyph_index, GY_Pos *aadvance);
} GY_Service_PfrMetrics;

#ifdef __cplusplus
}
#endif

#endif
