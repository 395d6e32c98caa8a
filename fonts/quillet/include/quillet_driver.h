/* quillet's module interface: what font drivers, hinters, renderers and support modules are made of,
 * and the engine services they call (streams, glyph loader, character maps, sizes and slots).
 * Applications normally need only quillet.h. */
#ifndef QUILLET_DRIVER_H
#define QUILLET_DRIVER_H

#include "quillet.h"
#include "quillet_raster.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Streams (errors are 85) ---- */

typedef union GY_StreamDesc_ {
  long value;
  void *pointer;
} GY_StreamDesc;

/* Reads count bytes at offset into buffer and returns how many were read. */
typedef unsigned long (*GY_Stream_IoFunc)(GY_Stream *stream, unsigned long offset, uint8_t *buffer,
                                          unsigned long count);
typedef void (*GY_Stream_CloseFunc)(GY_Stream *stream);

struct GY_Stream_ {
  const uint8_t *base; /* memory streams: the whole data */
  unsigned long size;
  unsigned long pos;
  GY_StreamDesc descriptor;
  GY_StreamDesc pathname;
  GY_Stream_IoFunc read; /* null for memory streams */
  GY_Stream_CloseFunc close;
  GY_Memory *memory;
  const uint8_t *cursor; /* the current frame */
  const uint8_t *limit;
};

QUILLET_EXPORT void GY_Stream_OpenMemory(GY_Stream *stream, const uint8_t *base, unsigned long size);
QUILLET_EXPORT GY_Error GY_Stream_Open(GY_Stream *stream, const char *pathname);
QUILLET_EXPORT GY_Error GY_Stream_OpenGzip(GY_Stream *stream, GY_Stream *source);
QUILLET_EXPORT GY_Error GY_Stream_OpenLZW(GY_Stream *stream, GY_Stream *source);
QUILLET_EXPORT void GY_Stream_Close(GY_Stream *stream);
QUILLET_EXPORT GY_Error GY_Stream_Seek(GY_Stream *stream, unsigned long pos);
QUILLET_EXPORT GY_Error GY_Stream_Skip(GY_Stream *stream, long distance);
QUILLET_EXPORT unsigned long GY_Stream_Pos(GY_Stream *stream);
QUILLET_EXPORT GY_Error GY_Stream_Read(GY_Stream *stream, uint8_t *buffer, unsigned long count);
QUILLET_EXPORT GY_Error GY_Stream_ReadAt(GY_Stream *stream, unsigned long pos, uint8_t *buffer, unsigned long count);
QUILLET_EXPORT unsigned long GY_Stream_TryRead(GY_Stream *stream, uint8_t *buffer, unsigned long count);
QUILLET_EXPORT uint8_t GY_Stream_ReadChar(GY_Stream *stream, GY_Error *error);
QUILLET_EXPORT uint16_t GY_Stream_ReadShort(GY_Stream *stream, GY_Error *error);
QUILLET_EXPORT uint32_t GY_Stream_ReadOffset(GY_Stream *stream, GY_Error *error);
QUILLET_EXPORT uint32_t GY_Stream_ReadLong(GY_Stream *stream, GY_Error *error);
QUILLET_EXPORT uint16_t GY_Stream_ReadShortLE(GY_Stream *stream, GY_Error *error);
QUILLET_EXPORT uint32_t GY_Stream_ReadLongLE(GY_Stream *stream, GY_Error *error);
QUILLET_EXPORT GY_Error GY_Stream_EnterFrame(GY_Stream *stream, unsigned long count);
QUILLET_EXPORT void GY_Stream_ExitFrame(GY_Stream *stream);
QUILLET_EXPORT GY_Error GY_Stream_ExtractFrame(GY_Stream *stream, unsigned long count, const uint8_t **pbytes);
QUILLET_EXPORT void GY_Stream_ReleaseFrame(GY_Stream *stream, const uint8_t **pbytes);
/* At the frame cursor; a read past the frame's limit gives 0 and leaves the cursor. */
QUILLET_EXPORT uint8_t GY_Stream_GetChar(GY_Stream *stream);
QUILLET_EXPORT uint16_t GY_Stream_GetShort(GY_Stream *stream);
QUILLET_EXPORT uint16_t GY_Stream_GetShortLE(GY_Stream *stream);
QUILLET_EXPORT uint32_t GY_Stream_GetLong(GY_Stream *stream);
QUILLET_EXPORT uint32_t GY_Stream_GetLongLE(GY_Stream *stream);

/* Field tables of GY_Stream_ReadFields: one entry per operation, ended by GY_FRAME_OP_END. */
enum {
  GY_FRAME_OP_END = 0,
  GY_FRAME_OP_START, /* size: bytes of the frame */
  GY_FRAME_OP_BYTE, /* unsigned 8 */
  GY_FRAME_OP_SCHAR,
  GY_FRAME_OP_USHORT, /* big-endian */
  GY_FRAME_OP_SHORT,
  GY_FRAME_OP_UOFF3,
  GY_FRAME_OP_OFF3,
  GY_FRAME_OP_ULONG,
  GY_FRAME_OP_LONG,
  GY_FRAME_OP_USHORT_LE,
  GY_FRAME_OP_SHORT_LE,
  GY_FRAME_OP_ULONG_LE,
  GY_FRAME_OP_LONG_LE,
  GY_FRAME_OP_BYTES, /* size bytes copied to the record */
  GY_FRAME_OP_SKIP /* size bytes passed over */
};
typedef struct GY_Frame_Field_ {
  uint8_t value; /* the operation */
  uint8_t size; /* bytes stored in the record (frame start: low byte of the count, see count) */
  uint16_t offset; /* offset in the record */
  uint32_t count; /* frame start: bytes of the frame; bytes and skip: their length */
} GY_Frame_Field;
QUILLET_EXPORT GY_Error GY_Stream_ReadFields(GY_Stream *stream, const GY_Frame_Field *fields, void *record);

/* ---- Modules ---- */

#define GY_MODULE_FONT_DRIVER 0x1
#define GY_MODULE_RENDERER 0x2
#define GY_MODULE_HINTER 0x4
#define GY_MODULE_STYLER 0x8
#define GY_MODULE_DRIVER_SCALABLE 0x100
#define GY_MODULE_DRIVER_NO_OUTLINES 0x200
#define GY_MODULE_DRIVER_HAS_HINTER 0x400

typedef GY_Error (*GY_Module_Constructor)(GY_Module *module);
typedef void (*GY_Module_Destructor)(GY_Module *module);
typedef const void *(*GY_Module_Requester)(GY_Module *module, const char *service_id);

typedef struct GY_Module_Class_ {
  uint32_t module_flags;
  int32_t module_size; /* bytes of the module's record, which begins with GY_Module */
  const char *module_name;
  GY_Fixed module_version;
  GY_Fixed module_requires;
  const void *module_interface;
  GY_Module_Constructor module_init;
  GY_Module_Destructor module_done;
  GY_Module_Requester get_interface;
} GY_Module_Class;

struct GY_Module_ {
  const GY_Module_Class *clazz;
  GY_Library *library;
  GY_Memory *memory;
};

/* A font driver's class: the module part, then its record sizes and operations. */
typedef struct GY_Driver_Class_ {
  GY_Module_Class root;
  int32_t face_object_size, size_object_size, slot_object_size;
  GY_Error (*init_face)(GY_Stream *stream, GY_Face *face, int32_t face_index, int32_t num_params, GY_Parameter *params);
  void (*done_face)(GY_Face *face);
  GY_Error (*init_size)(GY_Size *size);
  void (*done_size)(GY_Size *size);
  GY_Error (*init_slot)(GY_GlyphSlot *slot);
  void (*done_slot)(GY_GlyphSlot *slot);
  GY_Error (*set_char_sizes)(GY_Size *size, GY_Pos char_width, GY_Pos char_height, uint32_t horz_resolution,
                             uint32_t vert_resolution);
  GY_Error (*set_pixel_sizes)(GY_Size *size, uint32_t pixel_width, uint32_t pixel_height);
  GY_Error (*load_glyph)(GY_GlyphSlot *slot, GY_Size *size, uint32_t glyph_index, int32_t load_flags);
  GY_Error (*get_kerning)(GY_Face *face, uint32_t left_glyph, uint32_t right_glyph, GY_Vector *kerning);
  GY_Error (*attach_file)(GY_Face *face, GY_Stream *stream);
  GY_Error (*get_advances)(GY_Face *face, uint32_t first, uint32_t count, int32_t load_flags, GY_Fixed *advances);
  GY_Error (*request_size)(GY_Size *size, GY_Size_Request *request);
  GY_Error (*select_size)(GY_Size *size, uint32_t strike_index);
} GY_Driver_Class;

struct GY_Driver_ {
  GY_Module root;
  const GY_Driver_Class *clazz;
  GY_List faces_list;
};

/* A renderer turns glyphs of one format into bitmaps. */
typedef struct GY_Renderer_Class_ {
  GY_Module_Class root;
  uint32_t glyph_format;
  GY_Error (*render)(GY_Renderer *renderer, GY_GlyphSlot *slot, int32_t mode, const GY_Vector *origin);
  const GY_Raster_Funcs *raster_class;
} GY_Renderer_Class;

struct GY_Renderer_ {
  GY_Module root;
  const GY_Renderer_Class *clazz;
};

QUILLET_EXPORT GY_Error GY_Add_Module(GY_Library *library, const GY_Module_Class *clazz);
QUILLET_EXPORT GY_Error GY_Remove_Module(GY_Library *library, GY_Module *module);
QUILLET_EXPORT GY_Module *GY_Get_Module(GY_Library *library, const char *module_name);
QUILLET_EXPORT const void *GY_Get_Module_Interface(GY_Library *library, const char *module_name);
QUILLET_EXPORT GY_Memory *GY_Library_Memory(GY_Library *library);

/* ---- Character maps ---- */

struct GY_CMap_Class_ {
  int32_t size; /* bytes of the map's record, which begins with GY_CharMap */
  GY_Error (*init)(GY_CharMap *cmap, void *init_data);
  void (*done)(GY_CharMap *cmap);
  uint32_t (*char_index)(GY_CharMap *cmap, uint32_t char_code);
  uint32_t (*char_next)(GY_CharMap *cmap, uint32_t *pchar_code); /* glyph of the next mapped code above */
  uint32_t (*char_var_index)(GY_CharMap *cmap, GY_CharMap *unicode, uint32_t char_code, uint32_t variant);
  int32_t (*char_var_default)(GY_CharMap *cmap, uint32_t char_code, uint32_t variant);
  uint32_t *(*variant_list)(GY_CharMap *cmap, GY_Memory *memory);
  uint32_t *(*charvariant_list)(GY_CharMap *cmap, GY_Memory *memory, uint32_t char_code);
};

QUILLET_EXPORT GY_Error GY_CMap_New(const GY_CMap_Class *clazz, void *init_data, const GY_CharMap *description,
                                    GY_CharMap **acmap);

/* ---- Glyph loader ---- */

typedef struct GY_GlyphLoad_ {
  GY_Outline outline;
  GY_Vector *extra_points;
  uint32_t num_subglyphs;
  GY_SubGlyph *subglyphs;
} GY_GlyphLoad;

typedef struct GY_GlyphLoader_ {
  GY_Memory *memory;
  uint32_t max_points, max_contours, max_subglyphs;
  GY_GlyphLoad base;
  GY_GlyphLoad current;
} GY_GlyphLoader;

QUILLET_EXPORT GY_Error GY_GlyphLoader_New(GY_Memory *memory, GY_GlyphLoader **aloader);
QUILLET_EXPORT void GY_GlyphLoader_Done(GY_GlyphLoader *loader);
QUILLET_EXPORT void GY_GlyphLoader_Rewind(GY_GlyphLoader *loader);
QUILLET_EXPORT void GY_GlyphLoader_Prepare(GY_GlyphLoader *loader);
QUILLET_EXPORT GY_Error GY_GlyphLoader_CheckPoints(GY_GlyphLoader *loader, uint32_t n_points, uint32_t n_contours);
QUILLET_EXPORT GY_Error GY_GlyphLoader_CheckSubGlyphs(GY_GlyphLoader *loader, uint32_t n_subs);
QUILLET_EXPORT void GY_GlyphLoader_Add(GY_GlyphLoader *loader);
QUILLET_EXPORT GY_Error GY_GlyphLoader_CopyPoints(GY_GlyphLoader *target, GY_GlyphLoader *source);

/* ---- Faces, sizes and slots for drivers ---- */

struct GY_Slot_Internal_ {
  GY_GlyphLoader *loader;
  uint32_t flags; /* GY_GLYPH_OWN_BITMAP */
  int32_t glyph_transformed;
  GY_Matrix glyph_matrix;
  GY_Vector glyph_delta;
  void *glyph_hints;
  uint8_t *bitmap_store; /* an owned buffer kept for reuse */
  unsigned long bitmap_capacity;
};
#define GY_GLYPH_OWN_BITMAP 0x1

QUILLET_EXPORT GY_Error GY_New_GlyphSlot(GY_Face *face, GY_GlyphSlot **aslot);
QUILLET_EXPORT void GY_Done_GlyphSlot(GY_GlyphSlot *slot);
QUILLET_EXPORT GY_Error GY_Request_Metrics(GY_Face *face, GY_Size_Request *request);
QUILLET_EXPORT GY_Error GY_Select_Metrics(GY_Face *face, uint32_t strike_index);
QUILLET_EXPORT GY_Error GY_Match_Size(GY_Face *face, GY_Size_Request *request, int ignore_width, uint32_t *size_index);
QUILLET_EXPORT GY_ListNode *GY_List_Find(GY_List *list, void *data);
/* PostScript font information and private dictionary values (GY_Get_PS_Font_Info and
 * GY_Get_PS_Font_Private fill them); the strings belong to the face. */
typedef struct PsFontInfo_ {
  char *version, *notice, *full_name, *family_name, *weight;
  int32_t italic_angle; /* degrees, 16.16 */
  uint8_t is_fixed_pitch;
  int16_t underline_position;
  uint16_t underline_thickness;
} PsFontInfo;

typedef struct PsPrivate_ {
  int32_t unique_id;
  int32_t lenIV;
  uint8_t num_blue_values, num_other_blues, num_family_blues, num_family_other_blues;
  int16_t blue_values[14], other_blues[10], family_blues[14], family_other_blues[10];
  GY_Fixed blue_scale; /* times 1000 */
  int32_t blue_shift, blue_fuzz;
  uint16_t standard_width[1], standard_height[1];
  uint8_t num_snap_widths, num_snap_heights;
  uint8_t force_bold, round_stem_up;
  int16_t snap_widths[13], snap_heights[13];
  GY_Fixed expansion_factor;
  int32_t language_group;
  int32_t password;
  int16_t min_feature[2];
} PsPrivate;

QUILLET_EXPORT GY_Error GY_Get_PS_Font_Info(GY_Face *face, void *afont_info);
QUILLET_EXPORT GY_Error GY_Get_PS_Font_Private(GY_Face *face, void *afont_private);
QUILLET_EXPORT int32_t GY_Has_PS_Glyph_Names(GY_Face *face);

/* CID-keyed fonts: the registry, ordering and supplement (strings owned by the face), whether the font is
 * CID-keyed, and a glyph's CID. Error 6 for a face whose driver has no CID data. */
QUILLET_EXPORT GY_Error GY_Get_CID_Registry_Ordering_Supplement(GY_Face *face, const char **registry,
                                                                const char **ordering, int32_t *supplement);
QUILLET_EXPORT GY_Error GY_Get_CID_Is_Internally_CID_Keyed(GY_Face *face, uint8_t *is_cid);
QUILLET_EXPORT GY_Error GY_Get_CID_From_Glyph_Index(GY_Face *face, uint32_t glyph_index, uint32_t *cid);

/* Multiple masters: the axes and designs of a multiple-master font, and a position set by design
 * coordinates or by normalized blend coordinates (16.16 in [0, 1]). GY_Get_MM_Var's record is one block the
 * caller frees with GY_Done_MM_Var. Error 6 for a face without masters or a wrong coordinate count. */
#define GY_MAX_MM_AXIS 4
#define GY_MAX_MM_DESIGNS 16
typedef struct GY_MM_Axis_ {
  const char *name;
  long minimum, maximum;
} GY_MM_Axis;
typedef struct GY_Multi_Master_ {
  uint32_t num_axis, num_designs;
  GY_MM_Axis axis[GY_MAX_MM_AXIS];
} GY_Multi_Master;
typedef struct GY_Var_Axis_ {
  const char *name;
  GY_Fixed minimum, def, maximum;
  uint32_t tag, strid;
} GY_Var_Axis;
typedef struct GY_Var_Named_Style_ {
  GY_Fixed *coords;
  uint32_t strid, psid;
} GY_Var_Named_Style;
typedef struct GY_MM_Var_ {
  uint32_t num_axis, num_designs, num_namedstyles;
  GY_Var_Axis *axis;
  GY_Var_Named_Style *namedstyle;
} GY_MM_Var;
QUILLET_EXPORT GY_Error GY_Get_Multi_Master(GY_Face *face, GY_Multi_Master *amaster);
QUILLET_EXPORT GY_Error GY_Get_MM_Var(GY_Face *face, GY_MM_Var **amaster);
QUILLET_EXPORT void GY_Done_MM_Var(GY_Face *face, GY_MM_Var *amaster);
QUILLET_EXPORT GY_Error GY_Set_MM_Design_Coordinates(GY_Face *face, uint32_t num_coords, const long *coords);
QUILLET_EXPORT GY_Error GY_Set_MM_Blend_Coordinates(GY_Face *face, uint32_t num_coords, const GY_Fixed *coords);
QUILLET_EXPORT GY_Error GY_Set_Var_Design_Coordinates(GY_Face *face, uint32_t num_coords, const GY_Fixed *coords);

/* ---- Service identifiers and records ---- */

#define GY_SERVICE_ID_GLYPH_DICT "glyph-dict"
#define GY_SERVICE_ID_POSTSCRIPT_FONT_NAME "postscript-font-name"
#define GY_SERVICE_ID_POSTSCRIPT_INFO "postscript-info"
#define GY_SERVICE_ID_POSTSCRIPT_CMAPS "postscript-cmaps"
#define GY_SERVICE_ID_XF86_NAME "xf86-driver-name"
#define GY_SERVICE_ID_TT_CMAP "tt-cmaps"
#define GY_SERVICE_ID_KERNING "kerning"
#define GY_SERVICE_ID_SFNT_TABLE "sfnt-table"
#define GY_SERVICE_ID_CID "CID"
#define GY_SERVICE_ID_MULTI_MASTERS "multi-masters"

typedef struct GY_ServiceDesc_ {
  const char *serv_id;
  const void *serv_data;
} GY_ServiceDesc;

typedef struct GY_Service_GlyphDict_ {
  GY_Error (*get_name)(GY_Face *face, uint32_t glyph_index, char *buffer, uint32_t buffer_max);
  uint32_t (*name_index)(GY_Face *face, const char *glyph_name);
} GY_Service_GlyphDict;

typedef struct GY_Service_PsFontName_ {
  const char *(*get_ps_font_name)(GY_Face *face);
} GY_Service_PsFontName;

typedef struct GY_Service_PsInfo_ {
  GY_Error (*ps_get_font_info)(GY_Face *face, void *afont_info);
  GY_Error (*ps_get_font_extra)(GY_Face *face, void *afont_extra);
  int32_t (*ps_has_glyph_names)(GY_Face *face);
  GY_Error (*ps_get_font_private)(GY_Face *face, void *afont_private);
} GY_Service_PsInfo;

typedef struct GY_Service_Kerning_ {
  GY_Error (*get_track)(GY_Face *face, GY_Fixed point_size, int32_t degree, GY_Fixed *akerning);
} GY_Service_Kerning;

/* "CID": the operations behind the GY_Get_CID_ calls. */
typedef struct GY_Service_CID_ {
  GY_Error (*get_ros)(GY_Face *face, const char **registry, const char **ordering, int32_t *supplement);
  GY_Error (*get_is_cid)(GY_Face *face, uint8_t *is_cid);
  GY_Error (*get_cid_from_glyph_index)(GY_Face *face, uint32_t glyph_index, uint32_t *cid);
} GY_Service_CID;

/* "multi-masters": the operations behind the multiple-master calls. */
typedef struct GY_Service_MultiMasters_ {
  GY_Error (*get_mm)(GY_Face *face, GY_Multi_Master *master);
  GY_Error (*set_mm_design)(GY_Face *face, uint32_t num_coords, const long *coords);
  GY_Error (*set_mm_blend)(GY_Face *face, uint32_t num_coords, const GY_Fixed *coords);
  GY_Error (*get_mm_var)(GY_Face *face, GY_MM_Var **master);
  GY_Error (*set_var_design)(GY_Face *face, uint32_t num_coords, const GY_Fixed *coords);
} GY_Service_MultiMasters;

/* "sfnt-table": raw table bytes for GY_Load_Sfnt_Table. */
typedef struct GY_Service_SfntTable_ {
  GY_Error (*load_table)(GY_Face *face, uint32_t tag, long offset, uint8_t *buffer, unsigned long *length);
} GY_Service_SfntTable;

/* "postscript-cmaps": glyph names to Unicode and the standard name tables. */
typedef struct GY_PsUniMap_ {
  uint32_t unicode; /* bit 31: a variant (name with a suffix) */
  uint32_t glyph_index;
} GY_PsUniMap;
typedef struct GY_PsUnicodes_ {
  uint32_t num_maps;
  GY_PsUniMap *maps;
} GY_PsUnicodes;
typedef const char *(*GY_PS_GetGlyphNameFunc)(void *data, uint32_t glyph_index);
typedef void (*GY_PS_FreeGlyphNameFunc)(void *data, const char *name);
typedef struct GY_Service_PsCMaps_ {
  uint32_t (*unicode_value)(const char *glyph_name);
  GY_Error (*unicodes_init)(GY_Memory *memory, GY_PsUnicodes *unicodes, uint32_t num_glyphs,
                            GY_PS_GetGlyphNameFunc get_glyph_name, GY_PS_FreeGlyphNameFunc free_glyph_name,
                            void *glyph_data);
  uint32_t (*unicodes_char_index)(GY_PsUnicodes *unicodes, uint32_t unicode);
  uint32_t (*unicodes_char_next)(GY_PsUnicodes *unicodes, uint32_t *unicode);
  const char *(*macintosh_name)(uint32_t name_index);
  const char *(*adobe_std_strings)(uint32_t string_index);
  const uint16_t *adobe_std_encoding;
  const uint16_t *adobe_expert_encoding;
} GY_Service_PsCMaps;

/* "tt-cmaps": the language and format of a TrueType character map. */
typedef struct GY_CMapInfo_ {
  uint32_t language;
  int32_t format;
} GY_CMapInfo;
typedef struct GY_Service_TTCMaps_ {
  GY_Error (*get_cmap_info)(GY_CharMap *charmap, GY_CMapInfo *info);
} GY_Service_TTCMaps;

/* The PostScript hinter ("pshinter"): fits a glyph whose stems were recorded while its charstring ran
 * (points in font units) to the grid in 26.6 pixels. Drivers reach the recorder and the per-size globals
 * through the module's interface records. */
typedef struct PS_Hints_ *PS_Hints;
typedef struct PSH_Globals_ *PSH_Globals;
QUILLET_EXPORT GY_Error ps_hints_apply(PS_Hints hints, GY_Outline *outline, PSH_Globals globals, int32_t hint_mode);

/* The auto-hinter's debugging dumps of a glyph's hints: kept for callers that link them; they print
 * nothing. */
typedef struct AF_GlyphHintsRec_ *AF_GlyphHints;
QUILLET_EXPORT void af_glyph_hints_dump_points(AF_GlyphHints hints);
QUILLET_EXPORT void af_glyph_hints_dump_segments(AF_GlyphHints hints);
QUILLET_EXPORT void af_glyph_hints_dump_edges(AF_GlyphHints hints);

/* The auto-hinter's module interface. */
typedef struct GY_AutoHinter_Service_ {
  void (*reset_face)(GY_Module *module, GY_Face *face);
  void (*get_global_hints)(GY_Module *module, GY_Face *face, void **global_hints, long *global_len);
  void (*done_global_hints)(GY_Module *module, void *global_hints);
  GY_Error (*load_glyph)(GY_Module *module, GY_GlyphSlot *slot, GY_Size *size, uint32_t glyph_index,
                         int32_t load_flags);
} GY_AutoHinter_Service;

#ifdef __cplusplus
}
#endif

#endif
