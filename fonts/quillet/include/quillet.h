/* quillet: a font engine. Opens TrueType and OpenType fonts (also collections and gzip-wrapped files),
 * sizes them, loads glyphs as outlines or bitmaps and rasterises them with or without anti-aliasing.
 * The records below are read and written by callers and laid out exactly as declared.
 * Coordinates are 26.6 fixed point (1/64 pixel) unless said otherwise; scales and matrices are 16.16. */
#ifndef QUILLET_H
#define QUILLET_H

#include <stddef.h>
#include <stdint.h>

#include "quillet_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 64 units to a pixel: 96 is one and a half pixels. */
typedef int32_t GY_Pos; /* 26.6 or font units */
/* 0x10000 is 1.0 and 0x8000 one half. */
typedef int32_t GY_Fixed; /* 16.16 */
typedef int32_t GY_Error;

/* Error numbers. */
#define GY_Err_Ok 0
#define GY_Err_Cannot_Open_Resource 1
/* Unknown means that the data is not recognised as the format, Invalid_File_Format that it is
   recognised but damaged. The FNT tests expect the first for an unsupported version and the second
   for a face name outside the resource. */
#define GY_Err_Unknown_File_Format 2
#define GY_Err_Invalid_File_Format 3
#define GY_Err_Invalid_Argument 6
#define GY_Err_Unimplemented_Feature 7
#define GY_Err_Invalid_Table 8
#define GY_Err_Invalid_Offset 9
#define GY_Err_Array_Too_Large 10
#define GY_Err_Invalid_Composite 21
#define GY_Err_Invalid_Pixel_Size 23
#define GY_Err_Invalid_Face_Handle 35
#define GY_Err_Invalid_Size_Handle 36
#define GY_Err_Invalid_Slot_Handle 37
#define GY_Err_Invalid_CharMap_Handle 38
#define GY_Err_Out_Of_Memory 64
#define GY_Err_Invalid_Stream_Skip 83
#define GY_Err_Invalid_Stream_Operation 85
#define GY_Err_Raster_Overflow 98 /* the glyph's bitmap would be far larger than its size allows */
#define GY_Err_Too_Few_Arguments 129
#define GY_Err_Stack_Overflow 130
#define GY_Err_Syntax_Error 160
#define GY_Err_Stack_Underflow 161
#define GY_Err_Ignore 162

/* Puts the first character in the high byte: 'u', 'n', 'i', 'c' make 0x756E6963. The cast to
   uint8_t stops a negative char from spreading ones over the upper bits, and the cast to uint32_t
   keeps the shift by 24 out of a signed int. */
#define GY_MAKE_TAG(a, b, c, d)                                                                      \
  (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | ((uint32_t)(uint8_t)(c) << 8) | \
   (uint32_t)(uint8_t)(d))

typedef struct GY_Vector_ {
  GY_Pos x, y;
} GY_Vector;
/* x' = xx*x + xy*y, y' = yx*x + yy*y */
typedef struct GY_Matrix_ {
  /* The identity has 0x10000 in xx and yy and 0 in xy and yx. */
  GY_Fixed xx, xy, yx, yy;
} GY_Matrix;
typedef struct GY_BBox_ {
  GY_Pos xMin, yMin, xMax, yMax;
} GY_BBox;

/* Outline flags and point tags. */
#define GY_OUTLINE_OWNER 0x1
#define GY_OUTLINE_EVEN_ODD_FILL 0x2
#define GY_OUTLINE_REVERSE_FILL 0x4
#define GY_OUTLINE_IGNORE_DROPOUTS 0x8
#define GY_OUTLINE_HIGH_PRECISION 0x100
/* Drops the tag's upper bits: 5 gives 1, a point on the curve. The value 3 has no name here. */
#define GY_CURVE_TAG(tag) ((tag)&3)
#define GY_CURVE_TAG_CONIC 0
#define GY_CURVE_TAG_ON 1
#define GY_CURVE_TAG_CUBIC 2

typedef struct GY_Outline_ {
  /* Signed 16-bit counts limit an outline to 32767 points and as many contours, although
     GY_Outline_New takes wider numbers. */
  int16_t n_contours, n_points;
  GY_Vector *points;
  uint8_t *tags;
  /* A contour starts one point after the end of the one before it: ends 3 and 7 mean points 0 to 3
     and 4 to 7, with n_points 8. */
  int16_t *contours; /* index of each contour's last point */
  int32_t flags;
} GY_Outline;

/* Pixel modes; a negative pitch puts the bottom row first in memory. Mono has the leftmost pixel in the
 * high bit of each byte. */
#define GY_PIXEL_MODE_NONE 0
/* These numbers are not those of the render modes: mono is 1 here and 2 there, LCD 5 here and 3
   there. */
#define GY_PIXEL_MODE_MONO 1
#define GY_PIXEL_MODE_GRAY 2
#define GY_PIXEL_MODE_GRAY2 3
#define GY_PIXEL_MODE_GRAY4 4
#define GY_PIXEL_MODE_LCD 5
#define GY_PIXEL_MODE_LCD_V 6

typedef struct GY_Bitmap_ {
  uint32_t rows, width;
  /* Bytes from one row to the next, with the sign for the direction. A mono bitmap 12 pixels wide
     from an FNT font has pitch 2, so 11 rows take 22 bytes; an empty glyph there has pitch 0, and
     the buffer then holds no pixels. */
  int32_t pitch;
  uint8_t *buffer;
  uint16_t num_grays;
  uint8_t pixel_mode;
} GY_Bitmap;

typedef struct GY_Glyph_Metrics_ {
  GY_Pos width, height, horiBearingX, horiBearingY, horiAdvance, vertBearingX, vertBearingY, vertAdvance;
} GY_Glyph_Metrics;

/* Height and width are whole pixels while the other fields are 26.6. The FNT tests' strike of 8
   points at 96 dpi has height 12, width 5, size 512 and a y_ppem of about 683. */
typedef struct GY_Bitmap_Size_ {
  int16_t height, width;
  GY_Pos size, x_ppem, y_ppem; /* 26.6 */
} GY_Bitmap_Size;

typedef struct GY_Size_Metrics_ {
  /* Whole pixels here, unlike the 26.6 fields of the same names in GY_Bitmap_Size. */
  uint16_t x_ppem, y_ppem;
  /* A length in font units times the scale, over 65536, gives 26.6: at 12 pixels for an em of 2048
     units the scale is 768 * 65536 / 2048 = 24576, and 2048 units come to 768, which is 12 pixels. */
  GY_Fixed x_scale, y_scale; /* font units to 26.6 */
  /* In 26.6, with the descender negative below the baseline: an FNT font with 9 of its 11 rows
     above it has -128. */
  GY_Pos ascender, descender, height, max_advance;
} GY_Size_Metrics;

typedef struct GY_Generic_ {
  void *data;
  void (*finalizer)(void *object);
} GY_Generic;

#define GY_SIZE_REQUEST_TYPE_NOMINAL 0
#define GY_SIZE_REQUEST_TYPE_REAL_DIM 1
#define GY_SIZE_REQUEST_TYPE_BBOX 2
#define GY_SIZE_REQUEST_TYPE_CELL 3
#define GY_SIZE_REQUEST_TYPE_SCALES 4
typedef struct GY_Size_Request_ {
  uint32_t type;
  /* Points become pixels by resolution / 72: 12 points at 96 dpi are 768 * 96 / 72 = 1024, or 16
     pixels. */
  GY_Pos width, height; /* 26.6 points or pixels; 16.16 scales for type 4 */
  uint32_t horiResolution, vertResolution; /* dpi; 0: width and height are pixels */
} GY_Size_Request;

/* The allocator every allocation of a library and its objects goes through. */
typedef struct GY_Memory_ GY_Memory;
/* The callbacks are handed the record itself, so they can find their own state in user. They must
   stay valid until the library is done, as objects are freed through them as well. */
struct GY_Memory_ {
  void *user;
  void *(*alloc)(GY_Memory *memory, long size);
  void (*free)(GY_Memory *memory, void *block);
  /* Is told the old size, so an allocator that does not record its block sizes can still copy the
     contents. */
  void *(*realloc)(GY_Memory *memory, long cur_size, long new_size, void *block);
};

typedef struct GY_Library_ GY_Library;
typedef struct GY_Module_ GY_Module;
typedef struct GY_Driver_ GY_Driver;
typedef struct GY_Renderer_ GY_Renderer;
typedef struct GY_Stream_ GY_Stream;
typedef struct GY_Face_ GY_Face;
typedef struct GY_Size_ GY_Size;
typedef struct GY_GlyphSlot_ GY_GlyphSlot;
typedef struct GY_CharMap_ GY_CharMap;
typedef struct GY_CMap_Class_ GY_CMap_Class;
typedef struct GY_SubGlyph_ GY_SubGlyph;
typedef struct GY_Face_Internal_ GY_Face_Internal;
typedef struct GY_Slot_Internal_ GY_Slot_Internal;

typedef struct GY_ListNode_ GY_ListNode;
struct GY_ListNode_ {
  GY_ListNode *prev, *next;
  void *data;
};
typedef struct GY_List_ {
  GY_ListNode *head, *tail;
} GY_List;

/* Face flags. */
#define GY_FACE_FLAG_SCALABLE 0x1
#define GY_FACE_FLAG_FIXED_SIZES 0x2
#define GY_FACE_FLAG_FIXED_WIDTH 0x4
#define GY_FACE_FLAG_SFNT 0x8
#define GY_FACE_FLAG_HORIZONTAL 0x10
#define GY_FACE_FLAG_VERTICAL 0x20
#define GY_FACE_FLAG_KERNING 0x40
#define GY_FACE_FLAG_FAST_GLYPHS 0x80
#define GY_FACE_FLAG_MULTIPLE_MASTERS 0x100
#define GY_FACE_FLAG_GLYPH_NAMES 0x200
#define GY_FACE_FLAG_HINTER 0x800
#define GY_FACE_FLAG_CID_KEYED 0x1000
#define GY_FACE_FLAG_TRICKY 0x2000

#define GY_STYLE_FLAG_ITALIC 0x1
#define GY_STYLE_FLAG_BOLD 0x2

struct GY_Face_ {
  int32_t num_faces, face_index;
  uint32_t face_flags, style_flags;
  /* Glyph indices run from 0 to num_glyphs - 1; the FNT tests get GY_Err_Invalid_Argument for
     num_glyphs itself. */
  int32_t num_glyphs;
  char *family_name, *style_name; /* UTF-8 */
  int32_t num_fixed_sizes;
  GY_Bitmap_Size *available_sizes;
  int32_t num_charmaps;
  GY_CharMap **charmaps;
  GY_Generic generic; /* the caller's */
  GY_BBox bbox; /* font units */
  uint16_t units_per_EM;
  int16_t ascender, descender, height, max_advance_width, max_advance_height, underline_position, underline_thickness;
  /* The slot that GY_Load_Glyph and GY_Load_Char fill. A further load reuses it, so copy what must
     outlast it. */
  GY_GlyphSlot *glyph;
  GY_Size *size;
  GY_CharMap *charmap;
  /* Filled and read by the engine and its drivers. */
  GY_Driver *driver;
  GY_Memory *memory;
  GY_Stream *stream;
  GY_List sizes_list;
  GY_Generic autohint; /* the auto-hinter's data for this face, freed through its finalizer */
  void *extensions;
  GY_Face_Internal *internal;
};

struct GY_Size_ {
  GY_Face *face;
  GY_Size_Metrics metrics;
  void *internal; /* the driver's per-size data (hinter globals) */
};

/* Encoding tags of character maps. */
#define GY_ENCODING_NONE 0
#define GY_ENCODING_UNICODE GY_MAKE_TAG('u', 'n', 'i', 'c')
#define GY_ENCODING_MS_SYMBOL GY_MAKE_TAG('s', 'y', 'm', 'b')
#define GY_ENCODING_SJIS GY_MAKE_TAG('s', 'j', 'i', 's')
/* A name of two letters is filled up with spaces, which belong to the tag's value: 0x67622020. */
#define GY_ENCODING_PRC GY_MAKE_TAG('g', 'b', ' ', ' ')
#define GY_ENCODING_BIG5 GY_MAKE_TAG('b', 'i', 'g', '5')
#define GY_ENCODING_WANSUNG GY_MAKE_TAG('w', 'a', 'n', 's')
#define GY_ENCODING_JOHAB GY_MAKE_TAG('j', 'o', 'h', 'a')
#define GY_ENCODING_ADOBE_STANDARD GY_MAKE_TAG('A', 'D', 'O', 'B')
#define GY_ENCODING_ADOBE_EXPERT GY_MAKE_TAG('A', 'D', 'B', 'E')
#define GY_ENCODING_ADOBE_CUSTOM GY_MAKE_TAG('A', 'D', 'B', 'C')
#define GY_ENCODING_ADOBE_LATIN_1 GY_MAKE_TAG('l', 'a', 't', '1')
#define GY_ENCODING_APPLE_ROMAN GY_MAKE_TAG('a', 'r', 'm', 'n')

struct GY_CharMap_ {
  GY_Face *face;
  uint32_t encoding;
  uint16_t platform_id, encoding_id;
  const GY_CMap_Class *clazz;
};

/* Glyph formats. */
#define GY_GLYPH_FORMAT_NONE 0
#define GY_GLYPH_FORMAT_COMPOSITE GY_MAKE_TAG('c', 'o', 'm', 'p')
#define GY_GLYPH_FORMAT_BITMAP GY_MAKE_TAG('b', 'i', 't', 's')
#define GY_GLYPH_FORMAT_OUTLINE GY_MAKE_TAG('o', 'u', 't', 'l')

/* A component of a composite glyph. */
#define GY_SUBGLYPH_FLAG_ARGS_ARE_WORDS 0x1
#define GY_SUBGLYPH_FLAG_ARGS_ARE_XY_VALUES 0x2
#define GY_SUBGLYPH_FLAG_ROUND_XY_TO_GRID 0x4
#define GY_SUBGLYPH_FLAG_SCALE 0x8
#define GY_SUBGLYPH_FLAG_XY_SCALE 0x40
#define GY_SUBGLYPH_FLAG_2X2 0x80
#define GY_SUBGLYPH_FLAG_USE_MY_METRICS 0x200
struct GY_SubGlyph_ {
  int32_t index;
  uint16_t flags;
  /* Offsets when GY_SUBGLYPH_FLAG_ARGS_ARE_XY_VALUES is set; otherwise the numbers of two points
     to be brought together, as in the glyf table. */
  int32_t arg1, arg2;
  GY_Matrix transform;
};

struct GY_GlyphSlot_ {
  GY_Library *library;
  GY_Face *face;
  GY_GlyphSlot *next;
  GY_Glyph_Metrics metrics;
  GY_Fixed linearHoriAdvance, linearVertAdvance; /* 16.16 pixels; font units with no-scale */
  GY_Vector advance;
  uint32_t format;
  GY_Bitmap bitmap;
  /* Whole pixels, not 26.6. bitmap_top counts upward from the baseline to the top row; an FNT font
     with ascent 9 gives 9. */
  int32_t bitmap_left, bitmap_top;
  GY_Outline outline;
  uint32_t num_subglyphs;
  GY_SubGlyph *subglyphs;
  void *control_data;
  long control_len;
  GY_Pos lsb_delta, rsb_delta;
  void *other;
  GY_Slot_Internal *internal;
};

/* Load flags; the target render mode sits in bits 16 to 19. */
#define GY_LOAD_DEFAULT 0x0
#define GY_LOAD_NO_SCALE 0x1
#define GY_LOAD_NO_HINTING 0x2
#define GY_LOAD_RENDER 0x4
#define GY_LOAD_NO_BITMAP 0x8
#define GY_LOAD_VERTICAL_LAYOUT 0x10
#define GY_LOAD_FORCE_AUTOHINT 0x20
#define GY_LOAD_ADVANCE_ONLY 0x100
#define GY_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH 0x200
#define GY_LOAD_NO_RECURSE 0x400
#define GY_LOAD_IGNORE_TRANSFORM 0x800
#define GY_LOAD_MONOCHROME 0x1000
#define GY_LOAD_LINEAR_DESIGN 0x2000
#define GY_LOAD_SBITS_ONLY 0x4000
#define GY_LOAD_NO_AUTOHINT 0x8000
/* Keeps four bits of the mode, above the flags, which end at 0x8000: GY_RENDER_MODE_MONO gives
   0x20000. GY_LOAD_TARGET_MODE takes it out again, and flags without a target read as 0, the
   normal mode. */
#define GY_LOAD_TARGET(mode) (((int32_t)(mode)&15) << 16)
#define GY_LOAD_TARGET_MODE(flags) (((flags) >> 16) & 15)

/* Render modes. */
#define GY_RENDER_MODE_NORMAL 0
#define GY_RENDER_MODE_LIGHT 1
#define GY_RENDER_MODE_MONO 2
#define GY_RENDER_MODE_LCD 3
#define GY_RENDER_MODE_LCD_V 4

/* Kerning modes. */
#define GY_KERNING_DEFAULT 0 /* scaled and rounded */
#define GY_KERNING_UNFITTED 1 /* scaled */
#define GY_KERNING_UNSCALED 2 /* font units */

typedef struct GY_Parameter_ {
  uint32_t tag;
  void *data;
} GY_Parameter;

#define GY_OPEN_MEMORY 0x1
#define GY_OPEN_STREAM 0x2
#define GY_OPEN_PATHNAME 0x4
#define GY_OPEN_DRIVER 0x8
#define GY_OPEN_PARAMS 0x10
/* flags names the fields that are filled in: memory_base with memory_size, stream, pathname,
   driver, or params with num_params. Clear the record first; GY_OPEN_DRIVER can be joined with a
   source, as the FNT tests do to try one driver alone. */
typedef struct GY_Open_Args_ {
  uint32_t flags;
  const uint8_t *memory_base;
  long memory_size;
  const char *pathname; /* UTF-8 */
  GY_Stream *stream;
  GY_Module *driver;
  int32_t num_params;
  GY_Parameter *params;
} GY_Open_Args;

/* Library. GY_Init_Quillet makes a library on the C heap with the default modules. */
QUILLET_EXPORT GY_Error GY_Init_Quillet(GY_Library **alibrary);
QUILLET_EXPORT GY_Error GY_Done_Quillet(GY_Library *library);
QUILLET_EXPORT GY_Error GY_New_Library(GY_Memory *memory, GY_Library **alibrary);
QUILLET_EXPORT GY_Error GY_Done_Library(GY_Library *library);
QUILLET_EXPORT void GY_Add_Default_Modules(GY_Library *library);
QUILLET_EXPORT void GY_Library_Version(GY_Library *library, int32_t *major, int32_t *minor, int32_t *patch);

/* Faces. */
QUILLET_EXPORT GY_Error GY_Open_Face(GY_Library *library, const GY_Open_Args *args, long face_index, GY_Face **aface);
QUILLET_EXPORT GY_Error GY_New_Face(GY_Library *library, const char *pathname, long face_index, GY_Face **aface);
/* Indices start at 0. With the FNT driver an index past the last face is GY_Err_Invalid_Argument,
   and -1 opens a face whose num_faces can be read. */
QUILLET_EXPORT GY_Error GY_New_Memory_Face(GY_Library *library, const uint8_t *base, long size, long face_index,
                                           GY_Face **aface);
QUILLET_EXPORT GY_Error GY_Done_Face(GY_Face *face);
QUILLET_EXPORT GY_Error GY_Attach_File(GY_Face *face, const char *pathname);
QUILLET_EXPORT GY_Error GY_Attach_Stream(GY_Face *face, const GY_Open_Args *args);
QUILLET_EXPORT const char *GY_Get_Font_Format(GY_Face *face);
QUILLET_EXPORT const char *GY_Get_Postscript_Name(GY_Face *face);

/* Sizes. */
QUILLET_EXPORT GY_Error GY_Set_Char_Size(GY_Face *face, GY_Pos char_width, GY_Pos char_height, uint32_t horz_resolution,
                                         uint32_t vert_resolution);
/* Whole pixels, not 26.6. The FNT tests pass width 0 with height 11; the same font of 11 rows
   refuses height 12 with GY_Err_Invalid_Pixel_Size. */
QUILLET_EXPORT GY_Error GY_Set_Pixel_Sizes(GY_Face *face, uint32_t pixel_width, uint32_t pixel_height);
QUILLET_EXPORT GY_Error GY_Request_Size(GY_Face *face, GY_Size_Request *request);
QUILLET_EXPORT GY_Error GY_Select_Size(GY_Face *face, int32_t strike_index);
QUILLET_EXPORT GY_Error GY_New_Size(GY_Face *face, GY_Size **asize);
QUILLET_EXPORT GY_Error GY_Done_Size(GY_Size *size);
QUILLET_EXPORT GY_Error GY_Activate_Size(GY_Size *size);
QUILLET_EXPORT void GY_Set_Transform(GY_Face *face, const GY_Matrix *matrix, const GY_Vector *delta);

/* Glyphs. */
QUILLET_EXPORT GY_Error GY_Load_Glyph(GY_Face *face, uint32_t glyph_index, int32_t load_flags);
QUILLET_EXPORT GY_Error GY_Load_Char(GY_Face *face, uint32_t char_code, int32_t load_flags);
QUILLET_EXPORT GY_Error GY_Render_Glyph(GY_GlyphSlot *slot, int32_t render_mode);
QUILLET_EXPORT void GY_GlyphSlot_Embolden(GY_GlyphSlot *slot);
QUILLET_EXPORT GY_Error GY_Get_Advance(GY_Face *face, uint32_t glyph_index, int32_t load_flags, GY_Fixed *padvance);
QUILLET_EXPORT GY_Error GY_Get_Advances(GY_Face *face, uint32_t start, uint32_t count, int32_t load_flags,
                                        GY_Fixed *padvances);
QUILLET_EXPORT GY_Error GY_Get_Kerning(GY_Face *face, uint32_t left_glyph, uint32_t right_glyph, uint32_t kern_mode,
                                       GY_Vector *akerning);
QUILLET_EXPORT GY_Error GY_Get_Track_Kerning(GY_Face *face, GY_Fixed point_size, int32_t degree, GY_Fixed *akerning);
QUILLET_EXPORT GY_Error GY_Get_Glyph_Name(GY_Face *face, uint32_t glyph_index, char *buffer, uint32_t buffer_max);
QUILLET_EXPORT uint32_t GY_Get_Name_Index(GY_Face *face, const char *glyph_name);

/* Character maps. */
QUILLET_EXPORT GY_Error GY_Select_Charmap(GY_Face *face, uint32_t encoding);
QUILLET_EXPORT GY_Error GY_Set_Charmap(GY_Face *face, GY_CharMap *charmap);
QUILLET_EXPORT int32_t GY_Get_Charmap_Index(GY_CharMap *charmap);
/* 0 is the answer for a code without a glyph; an FNT font from 0x20 to 0x23 gives 0 for 0x24. */
QUILLET_EXPORT uint32_t GY_Get_Char_Index(GY_Face *face, uint32_t charcode);
/* Returns the character code and stores the glyph index in *agindex. A walk goes on with
   GY_Get_Next_Char, which the FNT tests expect to return 0 after the last code. */
QUILLET_EXPORT uint32_t GY_Get_First_Char(GY_Face *face, uint32_t *agindex);
QUILLET_EXPORT uint32_t GY_Get_Next_Char(GY_Face *face, uint32_t char_code, uint32_t *agindex);
QUILLET_EXPORT uint32_t GY_Get_CMap_Language_ID(GY_CharMap *charmap);
QUILLET_EXPORT int32_t GY_Get_CMap_Format(GY_CharMap *charmap);

/* SFNT tables: tag 0 is the whole font file. With buffer null, *length receives the table's length. */
QUILLET_EXPORT GY_Error GY_Load_Sfnt_Table(GY_Face *face, uint32_t tag, long offset, uint8_t *buffer,
                                           unsigned long *length);

/* Fixed point. */
QUILLET_EXPORT GY_Fixed GY_RoundFix(GY_Fixed a);
QUILLET_EXPORT GY_Fixed GY_CeilFix(GY_Fixed a);
QUILLET_EXPORT GY_Fixed GY_FloorFix(GY_Fixed a);
QUILLET_EXPORT long GY_MulFix(long a, long b);
QUILLET_EXPORT long GY_DivFix(long a, long b);
QUILLET_EXPORT long GY_MulDiv(long a, long b, long c);
QUILLET_EXPORT void GY_Vector_Transform(GY_Vector *vector, const GY_Matrix *matrix);
QUILLET_EXPORT void GY_Vector_Transform_Scaled(GY_Vector *vector, const GY_Matrix *matrix, long scale);
/* The product goes into b; a is const. */
QUILLET_EXPORT void GY_Matrix_Multiply(const GY_Matrix *a, GY_Matrix *b);
QUILLET_EXPORT void GY_Matrix_Multiply_Scaled(const GY_Matrix *a, GY_Matrix *b, long scale);
/* Can fail, because a matrix with determinant 0 has no inverse. */
QUILLET_EXPORT GY_Error GY_Matrix_Invert(GY_Matrix *matrix);

/* Outlines. */
typedef struct GY_Outline_Funcs_ {
  int (*move_to)(const GY_Vector *to, void *user);
  int (*line_to)(const GY_Vector *to, void *user);
  int (*conic_to)(const GY_Vector *control, const GY_Vector *to, void *user);
  int (*cubic_to)(const GY_Vector *control1, const GY_Vector *control2, const GY_Vector *to, void *user);
  /* With shift 2 and delta 32 a coordinate of 100 arrives as 100 * 4 - 32 = 368. */
  int shift; /* points are shifted left by this before delta is subtracted */
  GY_Pos delta;
} GY_Outline_Funcs;

/* TrueType outlines run clockwise around filled areas, PostScript ones counter-clockwise. */
#define GY_ORIENTATION_TRUETYPE 0
#define GY_ORIENTATION_POSTSCRIPT 1

QUILLET_EXPORT GY_Error GY_Outline_New(GY_Library *library, uint32_t num_points, int32_t num_contours,
                                       GY_Outline *outline);
/* Needs the library that GY_Outline_New was given, whose allocator the arrays came from. */
QUILLET_EXPORT GY_Error GY_Outline_Done(GY_Library *library, GY_Outline *outline);
QUILLET_EXPORT GY_Error GY_Outline_Copy(const GY_Outline *source, GY_Outline *target);
QUILLET_EXPORT GY_Error GY_Outline_Check(const GY_Outline *outline);
QUILLET_EXPORT void GY_Outline_Get_CBox(const GY_Outline *outline, GY_BBox *acbox);
/* const covers the record alone: the points it refers to are moved in place. */
QUILLET_EXPORT void GY_Outline_Translate(const GY_Outline *outline, GY_Pos dx, GY_Pos dy);
QUILLET_EXPORT void GY_Outline_Transform(const GY_Outline *outline, const GY_Matrix *matrix);
QUILLET_EXPORT void GY_Outline_Reverse(GY_Outline *outline);
QUILLET_EXPORT GY_Error GY_Outline_Embolden(GY_Outline *outline, GY_Pos strength);
QUILLET_EXPORT int32_t GY_Outline_Get_Orientation(const GY_Outline *outline);
QUILLET_EXPORT GY_Error GY_Outline_Decompose(const GY_Outline *outline, const GY_Outline_Funcs *funcs, void *user);
/* Renders into the caller's bitmap: outline (0,0) at the bitmap's bottom-left, row 0 on top. Grey mode gives
 * 256 levels, mono mode one bit per pixel. */
QUILLET_EXPORT GY_Error GY_Outline_Get_Bitmap(GY_Library *library, const GY_Outline *outline, const GY_Bitmap *abitmap);

#ifdef __cplusplus
}
#endif

/* The calls of particular formats (BDF and PCF properties and the like). */
#include "quillet_formats.h"

#endif
