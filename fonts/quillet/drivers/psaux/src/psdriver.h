// What the Type 1, CID and Type 42 drivers do alike: keyword lookup, face metrics from the font box, the
// hinter's globals per size and recorder per slot, and a Type 1 glyph's outline moved through its font
// matrix, scaled and measured.
#pragma once

#include "t1decode.h"

extern "C" {
// The keyword of the table whose name is the given bytes, or null.
GY_HIDDEN const PS_Field *ps_find_field(const PS_Field *table, const uint8_t *name, long length);
// Runs a callback keyword's reader on the face, or stores the keyword's value into objects[0] (or the
// designs' records 1..max_objects); the parser's or the store's error.
GY_HIDDEN GY_Error ps_run_keyword(PS_Parser *parser, const PS_Field *field, void *face, void **objects,
                                  uint32_t max_objects);

// The style in a full name after its family name, spaces and hyphens passed on either side: "Regular"
// when the full name is used up, null when it departs from the family name.
GY_HIDDEN const char *ps_style_from_names(const char *full, const char *family);

// Family name (the font's FamilyName, else its own name) and style name (found in the FullName after the
// family, else the default), borrowed from the font's strings; italic and fixed-width flags.
GY_HIDDEN void ps_face_set_names(GY_Face *face, const PsFontInfo &info, char *font_name, const char *default_style);

// Box (floor and ceiling of the 16.16 font box), units per EM (1000 when unset), ascender, descender,
// height and underline of a face.
GY_HIDDEN void ps_face_set_metrics(GY_Face *face, const GY_BBox &font_bbox, const PsFontInfo &info);

// A size's hinter globals made from a private dictionary, rescaled and destroyed; a slot's Type 1 hint
// recorder, its own when the hinter makes one, so that slots of one library hint at once. All do nothing
// without the "pshinter" module.
GY_HIDDEN GY_Error ps_size_init(GY_Size *size, const PSHinter_Interface *pshinter, const PsPrivate *private_dict);
GY_HIDDEN void ps_size_done(GY_Size *size, const PSHinter_Interface *pshinter);
GY_HIDDEN GY_Error ps_size_request(GY_Size *size, const PSHinter_Interface *pshinter, GY_Size_Request *request);
GY_HIDDEN GY_Error ps_slot_init(GY_GlyphSlot *slot, const PSHinter_Interface *pshinter);
GY_HIDDEN void ps_slot_done(GY_GlyphSlot *slot, const PSHinter_Interface *pshinter);

// The slot's metrics and outline after a Type 1 charstring ran: with no-recurse the unscaled advance and
// bearing and the pending matrix; otherwise the outline through the matrix and offset, scaled unless
// no-scale (or the hinter scaled it), and measured. vertical is the font box's height in font units.
GY_HIDDEN void ps_finish_glyph(GY_GlyphSlot *slot, GY_Size *size, const T1_Builder *builder, const GY_Matrix &matrix,
                               const GY_Vector &offset, GY_Pos vertical, GY_Fixed x_scale, GY_Fixed y_scale,
                               int32_t load_flags, bool hinting);
}
