// Glyph loading and rendering: the driver or the auto-hinter loads, the face transform is applied, the
// slot is rendered on request; advances, kerning, glyph names and the format queries go through the driver
// and its services.
#include <climits>

#include "gy_base.h"

namespace {

// The slot as a fresh load finds it; an owned bitmap buffer is kept for the next render.
void clear_slot(GY_GlyphSlot *slot) {
  GY_Slot_Internal *internal = slot->internal;
  // Rewinding sets the loader's counts to zero but keeps its arrays, so the next glyph reuses the
  // memory of the last one.
  GY_GlyphLoader_Rewind(internal->loader);
  slot->metrics = GY_Glyph_Metrics{};
  slot->linearHoriAdvance = slot->linearVertAdvance = 0;
  slot->advance = GY_Vector{0, 0};
  slot->format = GY_GLYPH_FORMAT_NONE;
  uint8_t *kept = internal->bitmap_store;
  slot->bitmap = GY_Bitmap{};
  (void)kept;
  // The bitmap record has just been emptied, so the flag that says the slot owns its buffer must
  // go with it.
  internal->flags &= ~GY_GLYPH_OWN_BITMAP;
  slot->bitmap_left = slot->bitmap_top = 0;
  slot->outline = GY_Outline{};
  slot->num_subglyphs = 0;
  slot->subglyphs = nullptr;
  slot->control_data = nullptr;
  slot->control_len = 0;
  slot->lsb_delta = slot->rsb_delta = 0;
  slot->other = nullptr;
  internal->glyph_transformed = 0;
  // In 16.16 the value 0x10000 is 1.0, so this is the identity matrix, followed by a zero shift.
  internal->glyph_matrix = GY_Matrix{0x10000, 0, 0, 0x10000};
  internal->glyph_delta = GY_Vector{0, 0};
}

// The auto-hinter takes the load when one is registered and the rule below says so.
bool use_auto_hinter(GY_Face *face, int32_t load_flags) {
  GY_Library *library = face->driver->root.library;
  GY_Module *hinter = library->auto_hinter;
  // These two flags are tested before GY_LOAD_FORCE_AUTOHINT is looked at, so they win when a
  // caller sets both.
  if (!hinter || (load_flags & (GY_LOAD_NO_HINTING | GY_LOAD_NO_AUTOHINT))) return false;
  uint32_t driver_flags = face->driver->clazz->root.module_flags;
  // The hinter works on scalable outlines, so a driver that isn't scalable or has no outlines
  // keeps its own load.
  if (!(driver_flags & GY_MODULE_DRIVER_SCALABLE) || (driver_flags & GY_MODULE_DRIVER_NO_OUTLINES)) return false;
  if (face->face_flags & GY_FACE_FLAG_TRICKY) return false;
  const GY_Matrix &m = face->internal->transform_matrix;
  // With yx zero, horizontal lines stay horizontal, as under a scale or a slant; with xx and yy
  // both zero the axes trade places, a quarter turn. A slant with xx = yy = 0x10000, xy = 0x3000
  // and yx = 0 passes, while a 30 degree rotation has four non-zero entries and is refused. The
  // matrix counts even if the load ignores the transform.
  bool scale_slant_or_quarter = m.yx == 0 || (m.xx == 0 && m.yy == 0);
  if (!scale_slant_or_quarter) return false;
  // One of these reasons is enough: the caller forces it, the driver has no hinter, the target is
  // light, or the face is set to ignore the driver's hinter.
  return (load_flags & GY_LOAD_FORCE_AUTOHINT) || !(driver_flags & GY_MODULE_DRIVER_HAS_HINTER) ||
         GY_LOAD_TARGET_MODE(load_flags) == GY_RENDER_MODE_LIGHT || face->internal->ignore_unpatented_hinter;
}

int32_t render_mode_of(int32_t load_flags) {
  int32_t mode = GY_LOAD_TARGET_MODE(load_flags);
  // The monochrome flag overrides the target mode except for the two LCD modes, which keep their
  // own.
  if ((load_flags & GY_LOAD_MONOCHROME) && mode != GY_RENDER_MODE_LCD && mode != GY_RENDER_MODE_LCD_V)
    mode = GY_RENDER_MODE_MONO;
  return mode;
}

// Font units times a 16.16 scale, divided by 0x10000, would give 26.6 pixels; 16.16 pixels are
// 1024 times finer, which leaves a division by 64. For example, 1000 units at scale 0x10000 give
// 1000 * 65536 / 64 = 1024000, which is 15.625 pixels in 16.16.
GY_Fixed scale_linear(long value, GY_Fixed scale) { return static_cast<GY_Fixed>(GY_MulDiv(value, scale, 64)); }

}  // namespace

extern "C" {

// Loads into the face's single slot, so the previous glyph's contents are gone once the two checks
// pass, even if the load then fails. Either the auto-hinter or the driver fills the slot; the
// steps after that are common to both.
GY_Error GY_Load_Glyph(GY_Face *face, uint32_t glyph_index, int32_t load_flags) {
  if (!face || !face->driver || !face->size || !face->glyph) return GY_Err_Invalid_Face_Handle;
  if (glyph_index >= static_cast<uint32_t>(face->num_glyphs)) return GY_Err_Invalid_Argument;
  GY_GlyphSlot *slot = face->glyph;
  clear_slot(slot);
  // The order of these two lines matters: no-recurse switches on no-scale, and the next line then
  // lets no-scale switch off hinting and bitmaps. Swapped, a no-recurse load could still ask for
  // hinting.
  if (load_flags & GY_LOAD_NO_RECURSE) load_flags |= GY_LOAD_NO_SCALE | GY_LOAD_IGNORE_TRANSFORM;
  if (load_flags & GY_LOAD_NO_SCALE) load_flags |= GY_LOAD_NO_HINTING | GY_LOAD_NO_BITMAP;
  GY_Face_Internal *internal = face->internal;
  GY_Error error;
  if (use_auto_hinter(face, load_flags)) {
    GY_Module *hinter = face->driver->root.library->auto_hinter;
    auto *service = static_cast<const GY_AutoHinter_Service *>(hinter->clazz->module_interface);
    // The transform flags are cleared while the hinter runs, so a load it makes through
    // GY_Load_Glyph on this face would not be transformed as well as the result below. They are
    // put back before the error is looked at, so a failed load does not lose the face's transform.
    uint32_t saved = internal->transform_flags;
    internal->transform_flags = 0;
    error = service->load_glyph(hinter, slot, face->size, glyph_index, load_flags);
    internal->transform_flags = saved;
  } else {
    error = face->driver->clazz->load_glyph(slot, face->size, glyph_index, load_flags);
  }
  if (error) return error;

  // Linear advances: 16.16 pixels, or font units without scaling.
  if (!(load_flags & GY_LOAD_NO_SCALE) && (face->face_flags & GY_FACE_FLAG_SCALABLE)) {
    const GY_Size_Metrics &m = face->size->metrics;
    slot->linearHoriAdvance = scale_linear(slot->linearHoriAdvance, m.x_scale);
    slot->linearVertAdvance = scale_linear(slot->linearVertAdvance, m.y_scale);
  }
  // The advance is rebuilt from the metrics along one axis, replacing what the loader left in
  // slot->advance. This comes before the transform, which has to act on the final advance.
  if (load_flags & GY_LOAD_VERTICAL_LAYOUT) {
    slot->advance.x = 0;
    slot->advance.y = slot->metrics.vertAdvance;
  } else {
    slot->advance.x = slot->metrics.horiAdvance;
    slot->advance.y = 0;
  }
  // The matrix goes first and the delta second, so the shift is not itself scaled or rotated.
  // Outline points take both.
  if (!(load_flags & GY_LOAD_IGNORE_TRANSFORM) && internal->transform_flags) {
    if (slot->format == GY_GLYPH_FORMAT_OUTLINE) {
      if (internal->transform_flags & GY_FACE_TRANSFORM_MATRIX)
        GY_Outline_Transform(&slot->outline, &internal->transform_matrix);
      if (internal->transform_flags & GY_FACE_TRANSFORM_DELTA)
        GY_Outline_Translate(&slot->outline, internal->transform_delta.x, internal->transform_delta.y);
    }
    // The advance takes the matrix but never the delta. A bitmap glyph gets here too, with its
    // pixels left as they were.
    GY_Vector_Transform(&slot->advance, &internal->transform_matrix);
  }
  if ((load_flags & GY_LOAD_RENDER) && slot->format != GY_GLYPH_FORMAT_BITMAP)
    return GY_Render_Glyph(slot, render_mode_of(load_flags));
  return GY_Err_Ok;
}

GY_Error GY_Load_Char(GY_Face *face, uint32_t char_code, int32_t load_flags) {
  // A lookup that returns 0 is not an error here: glyph 0 is loaded like any other.
  if (!face) return GY_Err_Invalid_Face_Handle;
  return GY_Load_Glyph(face, GY_Get_Char_Index(face, char_code), load_flags);
}

GY_Error GY_Render_Glyph(GY_GlyphSlot *slot, int32_t render_mode) {
  if (!slot || !slot->face) return GY_Err_Invalid_Argument;
  // A slot that already holds a bitmap succeeds before the mode is checked, so rendering twice
  // does no harm and the second mode has no effect.
  if (slot->format == GY_GLYPH_FORMAT_BITMAP) return GY_Err_Ok;
  if (render_mode < GY_RENDER_MODE_NORMAL || render_mode > GY_RENDER_MODE_LCD_V) return GY_Err_Invalid_Argument;
  GY_Library *library = slot->library;
  // This is the result when no registered renderer takes the slot's format.
  GY_Error error = GY_Err_Unimplemented_Feature;
  for (int i = 0; i < library->num_modules; ++i) {
    GY_Module *module = library->modules[i];
    if (!(module->clazz->module_flags & GY_MODULE_RENDERER)) continue;
    // The cast relies on a renderer's record starting with its module record; the module flag
    // tested above tells which modules are renderers.
    auto *renderer = reinterpret_cast<GY_Renderer *>(module);
    if (renderer->clazz->glyph_format != slot->format) continue;
    error = renderer->clazz->render(renderer, slot, render_mode, nullptr);
    // Only "unimplemented" passes the slot on to the next renderer of the same format, in
    // registration order. Success or any other error ends the search.
    if (error != GY_Err_Unimplemented_Feature) break;
  }
  return error;
}

void GY_GlyphSlot_Embolden(GY_GlyphSlot *slot) {
  if (!slot || !slot->face || !slot->face->size) return;
  // With an em of 2048 units scaled to 12 pixels, the product is 768 in 26.6 and the strength is
  // 768 / 24 = 32, half a pixel.
  GY_Face *face = slot->face;
  // A 24th of an em at the current size.
  GY_Pos strength = static_cast<GY_Pos>(GY_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24);
  if (slot->format == GY_GLYPH_FORMAT_OUTLINE) {
    // The metrics change only after the outline did, so a strength that rounds to nothing or a
    // failure leaves both as they were.
    if (strength <= 0 || GY_Outline_Embolden(&slot->outline, strength)) return;
    slot->metrics.width += strength;
    slot->metrics.height += strength;
    slot->metrics.horiBearingY += strength / 2;
    slot->metrics.horiBearingX -= strength / 2;
    slot->metrics.horiAdvance += strength;
    slot->metrics.vertAdvance += strength;
    // A zero advance stays zero, so a mark that doesn't move the pen still doesn't, and neither
    // does x in vertical layout.
    slot->advance.x += slot->advance.x ? strength : 0;
    return;
  }
  if (slot->format != GY_GLYPH_FORMAT_BITMAP) return;
  GY_Bitmap &bitmap = slot->bitmap;
  uint8_t mode = bitmap.pixel_mode;
  // Other pixel modes are left alone, since the smearing below knows only one bit or one byte per
  // pixel.
  if (mode != GY_PIXEL_MODE_MONO && mode != GY_PIXEL_MODE_GRAY) return;
  if (bitmap.rows == 0 || bitmap.width == 0 || !bitmap.buffer) return;
  // One pixel wider: every pixel is also drawn one to the right.
  uint32_t width = bitmap.width + 1;
  // Rows are packed without padding beyond whole bytes: a mono row of 8 pixels becomes 9 wide and
  // needs (9 + 7) / 8 = 2 bytes.
  uint32_t pitch = mode == GY_PIXEL_MODE_MONO ? (width + 7) / 8 : width;
  unsigned long bytes = static_cast<unsigned long>(pitch) * bitmap.rows;
  GY_Memory *memory = face->memory;
  GY_Error error;
  // The wider rows are built in a scratch block because the old ones are still being read, and the
  // slot's own buffer is replaced only afterwards.
  auto *fresh = static_cast<uint8_t *>(gy_mem_alloc(memory, static_cast<long>(bytes), &error));
  if (error) return;
  // A negative pitch only tells the direction of the rows. They are walked here in memory order by
  // its size, and the sign is put back at the end.
  int32_t old_pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
  for (uint32_t r = 0; r < bitmap.rows; ++r) {
    // keep the rows in the same memory order
    const uint8_t *src = bitmap.buffer + static_cast<unsigned long>(r) * old_pitch;
    uint8_t *dst = fresh + static_cast<unsigned long>(r) * pitch;
    if (mode == GY_PIXEL_MODE_MONO) {
      uint32_t old_bytes = (bitmap.width + 7) / 8;
      for (uint32_t b = 0; b < pitch; ++b) {
        uint8_t here = b < old_bytes ? src[b] : 0;
        // The leftmost pixel is the top bit, so the last pixel of the byte before moves into bit 7
        // of this one. A row of the single byte 0x01 becomes 0x01 0x80: pixel 7 stays and pixel 8
        // is added.
        uint8_t left = b > 0 && b - 1 < old_bytes ? src[b - 1] : 0;
        dst[b] = static_cast<uint8_t>(here | here >> 1 | left << 7);
      }
    } else {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t here = x < bitmap.width ? src[x] : 0;
        uint8_t left = x > 0 ? src[x - 1] : 0;
        // The larger value is taken rather than the sum, so nothing exceeds full coverage. A row
        // of 0, 200, 50 becomes 0, 200, 200, 50.
        dst[x] = here > left ? here : left;
      }
    }
  }
  // The scratch block is freed whether or not the slot got its buffer; width, pitch and metrics
  // change only if it did.
  error = gy_glyphslot_alloc_bitmap(slot, bytes);
  if (!error) std::memcpy(slot->bitmap.buffer, fresh, bytes);
  gy_mem_free(memory, fresh);
  if (error) return;
  bitmap.width = width;
  bitmap.pitch = bitmap.pitch < 0 ? -static_cast<int32_t>(pitch) : static_cast<int32_t>(pitch);
  // One pixel is 64 in 26.6, which matches the added column.
  slot->metrics.width += 64;
  slot->metrics.horiAdvance += 64;
  slot->metrics.vertAdvance += 64;
  if (slot->advance.x) slot->advance.x += 64;
}

GY_Error GY_Get_Advances(GY_Face *face, uint32_t start, uint32_t count, int32_t load_flags, GY_Fixed *padvances) {
  if (!face || !face->driver) return GY_Err_Invalid_Face_Handle;
  if (!padvances) return GY_Err_Invalid_Argument;
  // The sum is taken in 64 bits because it could wrap in 32: a start of 0xFFFFFFFF with a count of
  // 2 would come out as 1 and pass the check. An empty range ending exactly at num_glyphs is
  // accepted.
  uint64_t end = uint64_t(start) + count;
  if (end > static_cast<uint64_t>(face->num_glyphs)) return GY_Err_Invalid_Argument;
  if (count == 0) return GY_Err_Ok;
  const GY_Driver_Class *clazz = face->driver->clazz;
  bool unscaled = (load_flags & GY_LOAD_NO_SCALE) != 0;
  // The driver's bulk call is used only for unscaled or unhinted advances, since hinting may
  // change an advance and that takes a real load. Its results are treated as font units and scaled
  // here when scaling is wanted.
  if (clazz->get_advances && (unscaled || (load_flags & GY_LOAD_NO_HINTING))) {
    GY_Error error = clazz->get_advances(face, start, count, load_flags, padvances);
    if (error) return error;
    if (!unscaled) {
      GY_Fixed scale = (load_flags & GY_LOAD_VERTICAL_LAYOUT) ? face->size->metrics.y_scale
                                                              : face->size->metrics.x_scale;
      for (uint32_t i = 0; i < count; ++i) padvances[i] = scale_linear(padvances[i], scale);
    }
    return GY_Err_Ok;
  }
  // Load each glyph for its advance only.
  for (uint32_t i = 0; i < count; ++i) {
    // This path overwrites the face's slot with each glyph in turn. On a failure, the entries
    // before this one are already filled in.
    GY_Error error = GY_Load_Glyph(face, start + i, load_flags | GY_LOAD_ADVANCE_ONLY);
    if (error) return error;
    GY_GlyphSlot *slot = face->glyph;
    // 26.6 to 16.16; an advance beyond what 16.16 holds wraps rather than overflows.
    GY_Pos advance = (load_flags & GY_LOAD_VERTICAL_LAYOUT) ? slot->advance.y : slot->advance.x;
    // Going from 6 to 16 fraction bits is a shift by 10: 10 pixels are 640 in 26.6 and 655360 in
    // 16.16. Unscaled advances stay in font units.
    padvances[i] = unscaled ? advance : static_cast<GY_Fixed>(static_cast<uint32_t>(advance) << 10);
  }
  return GY_Err_Ok;
}

GY_Error GY_Get_Advance(GY_Face *face, uint32_t glyph_index, int32_t load_flags, GY_Fixed *padvance) {
  return GY_Get_Advances(face, glyph_index, 1, load_flags, padvance);
}

GY_Error GY_Get_Kerning(GY_Face *face, uint32_t left_glyph, uint32_t right_glyph, uint32_t kern_mode,
                        GY_Vector *akerning) {
  if (!face || !face->driver) return GY_Err_Invalid_Face_Handle;
  if (!akerning) return GY_Err_Invalid_Argument;
  *akerning = GY_Vector{0, 0};
  const GY_Driver_Class *clazz = face->driver->clazz;
  // A driver without kerning is no error: the caller gets the zero vector set above.
  if (!clazz->get_kerning) return GY_Err_Ok;
  GY_Error error = clazz->get_kerning(face, left_glyph, right_glyph, akerning);
  // The driver's values are in font units, and they are returned that way on request or when the
  // face has no size to scale by.
  if (error || kern_mode == GY_KERNING_UNSCALED || !face->size) return error;
  akerning->x = static_cast<GY_Pos>(GY_MulFix(akerning->x, face->size->metrics.x_scale));
  akerning->y = static_cast<GY_Pos>(GY_MulFix(akerning->y, face->size->metrics.y_scale));
  // Only the default mode snaps to whole pixels: 40 in 26.6 becomes 64, and 20 becomes 0. Other
  // scaled modes keep the fraction.
  if (kern_mode == GY_KERNING_DEFAULT) {
    akerning->x = gy_pix_round(akerning->x);
    akerning->y = gy_pix_round(akerning->y);
  }
  return GY_Err_Ok;
}

GY_Error GY_Get_Track_Kerning(GY_Face *face, GY_Fixed point_size, int32_t degree, GY_Fixed *akerning) {
  if (!face) return GY_Err_Invalid_Face_Handle;
  if (!akerning) return GY_Err_Invalid_Argument;
  auto *service = static_cast<const GY_Service_Kerning *>(gy_face_get_service(face, GY_SERVICE_ID_KERNING));
  // A missing service is reported as unimplemented, unlike GY_Get_Kerning, and the output is then
  // left untouched.
  if (!service) return GY_Err_Unimplemented_Feature;
  return service->get_track(face, point_size, degree, akerning);
}

GY_Error GY_Get_Glyph_Name(GY_Face *face, uint32_t glyph_index, char *buffer, uint32_t buffer_max) {
  // The buffer is made an empty string before the checks, so a caller who ignores a refusal still
  // reads a terminated name.
  if (buffer && buffer_max > 0) buffer[0] = 0;
  if (!face || glyph_index >= static_cast<uint32_t>(face->num_glyphs) || !(face->face_flags & GY_FACE_FLAG_GLYPH_NAMES))
    return GY_Err_Invalid_Argument;
  auto *service = static_cast<const GY_Service_GlyphDict *>(gy_face_get_service(face, GY_SERVICE_ID_GLYPH_DICT));
  if (!service || !service->get_name || !buffer || buffer_max == 0) return GY_Err_Invalid_Argument;
  return service->get_name(face, glyph_index, buffer, buffer_max);
}

uint32_t GY_Get_Name_Index(GY_Face *face, const char *glyph_name) {
  // There is no separate error: 0 stands for a bad argument, a face without names or a missing
  // service, so callers can't tell these from glyph 0.
  if (!face || !glyph_name || !(face->face_flags & GY_FACE_FLAG_GLYPH_NAMES)) return 0;
  auto *service = static_cast<const GY_Service_GlyphDict *>(gy_face_get_service(face, GY_SERVICE_ID_GLYPH_DICT));
  return service && service->name_index ? service->name_index(face, glyph_name) : 0;
}

const char *GY_Get_Postscript_Name(GY_Face *face) {
  if (!face) return nullptr;
  auto *service = static_cast<const GY_Service_PsFontName *>(
      gy_face_get_service(face, GY_SERVICE_ID_POSTSCRIPT_FONT_NAME));
  return service ? service->get_ps_font_name(face) : nullptr;
}

GY_Error GY_Load_Sfnt_Table(GY_Face *face, uint32_t tag, long offset, uint8_t *buffer, unsigned long *length) {
  if (!face) return GY_Err_Invalid_Face_Handle;
  // Offset, buffer and length go to the driver as they come, so what a null buffer or length means
  // is decided there.
  if (!(face->face_flags & GY_FACE_FLAG_SFNT)) return GY_Err_Invalid_Argument;
  auto *service = static_cast<const GY_Service_SfntTable *>(gy_face_get_service(face, GY_SERVICE_ID_SFNT_TABLE));
  if (!service) return GY_Err_Invalid_Argument;
  return service->load_table(face, tag, offset, buffer, length);
}

const char *GY_Get_Font_Format(GY_Face *face) {
  if (!face) return nullptr;
  // For this id the looked-up service is itself the format string, not a table of functions.
  return static_cast<const char *>(gy_face_get_service(face, GY_SERVICE_ID_XF86_NAME));
}

GY_Error GY_Get_PS_Font_Info(GY_Face *face, void *afont_info) {
  if (!face) return GY_Err_Invalid_Argument;
  auto *service = static_cast<const GY_Service_PsInfo *>(gy_face_get_service(face, GY_SERVICE_ID_POSTSCRIPT_INFO));
  // The output pointer is untyped and handed on as it is, so the caller must pass the record that
  // the driver's service fills in.
  if (!service || !service->ps_get_font_info) return GY_Err_Invalid_Argument;
  return service->ps_get_font_info(face, afont_info);
}

GY_Error GY_Get_PS_Font_Private(GY_Face *face, void *afont_private) {
  if (!face) return GY_Err_Invalid_Argument;
  auto *service = static_cast<const GY_Service_PsInfo *>(gy_face_get_service(face, GY_SERVICE_ID_POSTSCRIPT_INFO));
  if (!service || !service->ps_get_font_private) return GY_Err_Invalid_Argument;
  return service->ps_get_font_private(face, afont_private);
}

namespace {
// Unlike the other lookups, this one does not test the face, so each caller below does so first.
const GY_Service_CID *cid_service(GY_Face *face) {
  return static_cast<const GY_Service_CID *>(gy_face_get_service(face, GY_SERVICE_ID_CID));
}
}  // namespace

GY_Error GY_Get_CID_Registry_Ordering_Supplement(GY_Face *face, const char **registry, const char **ordering,
                                                 int32_t *supplement) {
  const GY_Service_CID *service = face ? cid_service(face) : nullptr;
  // The three outputs are not touched when the service is missing; a caller has to look at the
  // error before reading them.
  if (!service || !service->get_ros) return GY_Err_Invalid_Argument;
  return service->get_ros(face, registry, ordering, supplement);
}

GY_Error GY_Get_CID_Is_Internally_CID_Keyed(GY_Face *face, uint8_t *is_cid) {
  // The answer is cleared first, so a face without the service reads as not CID-keyed as well as
  // returning an error.
  if (is_cid) *is_cid = 0;
  const GY_Service_CID *service = face ? cid_service(face) : nullptr;
  if (!service || !service->get_is_cid || !is_cid) return GY_Err_Invalid_Argument;
  return service->get_is_cid(face, is_cid);
}

GY_Error GY_Get_CID_From_Glyph_Index(GY_Face *face, uint32_t glyph_index, uint32_t *cid) {
  if (cid) *cid = 0;
  const GY_Service_CID *service = face ? cid_service(face) : nullptr;
  if (!service || !service->get_cid_from_glyph_index || !cid) return GY_Err_Invalid_Argument;
  return service->get_cid_from_glyph_index(face, glyph_index, cid);
}

int32_t GY_Has_PS_Glyph_Names(GY_Face *face) {
  if (!face) return 0;
  auto *service = static_cast<const GY_Service_PsInfo *>(gy_face_get_service(face, GY_SERVICE_ID_POSTSCRIPT_INFO));
  // As there is no error code, 0 also covers a null face and a driver without the service.
  return service && service->ps_has_glyph_names ? service->ps_has_glyph_names(face) : 0;
}

}  // extern "C"
