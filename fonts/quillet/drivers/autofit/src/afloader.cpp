// The auto-hinter's module and glyph loader: a glyph is loaded again unscaled through the engine, its
// outline (or each component of a composite) hinted by the script of the glyph, the phantom points fitted,
// and the slot given the hinted outline with its metrics and side-bearing deltas.
#include "afmodule.h"

namespace {

// Loads a glyph in font units, hints it and puts the result into the face's slot.
// af_autofitter_load_glyph picks the script's metrics, fits them to the size and calls
// af_loader_load_g, which recurses through composites and gathers hinted parts in the glyph
// loader's base; af_loader_finish then derives the metrics and copies the outline to the slot.
// Script metrics, hints and the gathering loader are kept in the face's globals and reused by
// later loads, so two loads of one face must not overlap. Each component load overwrites the slot,
// so whatever a composite still needs is copied first.
constexpr int kMaxComponentDepth = 16;  // as the TrueType driver's own composite limit

GY_Pos pix_round(GY_Pos x) { return (x + 32) & ~63; }
GY_Pos pix_floor(GY_Pos x) { return x & ~63; }
GY_Pos pix_ceil(GY_Pos x) { return (x + 63) & ~63; }

// One load's state; its storage (glyph loader and glyph hints) belongs to the face's globals.
struct AF_LoaderRec {
  GY_Face *face;
  AF_FaceGlobalsRec *globals;
  GY_GlyphLoader *gloader;
  AF_GlyphHintsRec *hints;
  AF_ScriptMetricsRec *metrics = nullptr;
  bool transformed;
  GY_Matrix trans_matrix;
  GY_Vector trans_delta;
  // The left and right phantom points: the glyph's origin and the end of its advance, in 64ths of
  // a pixel once scaled. Their distance becomes the advance in af_loader_finish.
  GY_Vector pp1, pp2;
};

// An outline too large to hint, from font units to the size as an unhinted load scales it.
void scale_outline(GY_Outline *outline, const AF_ScalerRec *scaler, AF_GlyphHintsRec *hints) {
  for (int32_t i = 0; i < outline->n_points; ++i) {
    GY_Vector &p = outline->points[i];
    p.x = GY_Pos(GY_MulFix(p.x, scaler->x_scale)) + scaler->x_delta;
    p.y = GY_Pos(GY_MulFix(p.y, scaler->y_scale)) + scaler->y_delta;
  }
  hints->steps += uint64_t(outline->n_points);
}

// Appends the glyph's hinted points to the loader's base and leaves its phantom points in the
// loader record. A caller finds the new points from the point count it noted before the call.
// Depths 0 to 16 are accepted, which also ends a composite that contains itself.
GY_Error af_loader_load_g(AF_LoaderRec *loader, const AF_ScalerRec *scaler, uint32_t glyph_index, int32_t load_flags,
                          int depth) {
  if (depth > kMaxComponentDepth) return GY_Err_Invalid_Composite;
  GY_Face *face = loader->face;
  GY_GlyphLoader *gloader = loader->gloader;
  AF_ScriptMetricsRec *metrics = loader->metrics;
  AF_GlyphHintsRec *hints = loader->hints;
  GY_GlyphSlot *slot = face->glyph;
  GY_Error error = GY_Load_Glyph(face, glyph_index, load_flags);
  if (error) return error;

  loader->transformed = slot->internal->glyph_transformed;
  if (loader->transformed) {
    loader->trans_matrix = slot->internal->glyph_matrix;
    loader->trans_delta = slot->internal->glyph_delta;
    GY_Matrix inverse = loader->trans_matrix;
    GY_Matrix_Invert(&inverse);
    // The delta is added before the matrix, which af_loader_finish applies only after hinting, so
    // it is first taken back through the inverse.
    GY_Vector_Transform(&loader->trans_delta, &inverse);
  }
  slot->linearHoriAdvance = slot->metrics.horiAdvance;
  slot->linearVertAdvance = slot->metrics.vertAdvance;

  if (slot->format == GY_GLYPH_FORMAT_OUTLINE) {
    if (loader->transformed) GY_Outline_Translate(&slot->outline, loader->trans_delta.x, loader->trans_delta.y);
    GY_Outline &source = slot->outline;
    if ((error = GY_GlyphLoader_CheckPoints(gloader, uint32_t(source.n_points) + 4, uint32_t(source.n_contours))))
      return error;
    GY_Outline &current = gloader->current.outline;
    if (source.n_points > 0) {
      std::memcpy(current.points, source.points, sizeof(GY_Vector) * size_t(source.n_points));
      std::memcpy(current.tags, source.tags, size_t(source.n_points));
    }
    if (source.n_contours > 0)
      std::memcpy(current.contours, source.contours, sizeof(int16_t) * size_t(source.n_contours));
    current.n_points = source.n_points;
    current.n_contours = source.n_contours;
    loader->pp1 = GY_Vector{scaler->x_delta, scaler->y_delta};
    loader->pp2 = GY_Vector{GY_Pos(GY_MulFix(slot->metrics.horiAdvance, scaler->x_scale)) + scaler->x_delta,
                            scaler->y_delta};
    // An empty glyph such as a space has nothing to hint or add. Its phantom points stay
    // unrounded, and af_loader_finish rounds the advance.
    if (current.n_points == 0) return GY_Err_Ok;
    const AF_ScriptClassRec *clazz = metrics->clazz;
    const bool hinted = current.n_points <= AF_MAX_HINTED_POINTS;
    if (!hinted) scale_outline(&current, scaler, hints);
    else if (clazz->script_hints_apply && (error = clazz->script_hints_apply(hints, &current, metrics))) return error;

    const AF_AxisHintsRec &axis = hints->axis[AF_DIMENSION_HORZ];
    // Without hinting, the edges in the shared hints record could be those of an earlier glyph, so
    // that case must not reach the branch below. Light mode, fewer than two edges or a fixed
    // advance also just round the phantom points.
    if (!hinted || scaler->render_mode == GY_RENDER_MODE_LIGHT || axis.num_edges <= 1 ||
        (hints->scaler_flags & AF_SCALER_FLAG_NO_ADVANCE)) {
      GY_Pos old1 = loader->pp1.x, old2 = loader->pp2.x;
      loader->pp1.x = pix_round(old1);
      loader->pp2.x = pix_round(old2);
      // The deltas record how far rounding moved each phantom point, so that a caller laying out
      // text can make up for it.
      slot->lsb_delta = loader->pp1.x - old1;
      slot->rsb_delta = loader->pp2.x - old2;
    } else {
      const AF_EdgeRec *edge1 = axis.edges, *edge2 = axis.edges + axis.num_edges - 1;
      // The side bearings are taken from the outermost edges before fitting and carried over to
      // where these edges went, so the advance follows the hinted stems.
      GY_Pos old_rsb = loader->pp2.x - edge2->opos, old_lsb = edge1->opos, new_lsb = edge1->pos;
      GY_Pos a = new_lsb - old_lsb, b = edge2->pos + old_rsb;
      // Bearings under 24 are widened by 8 before rounding, which makes it likelier that narrow
      // gaps survive.
      if (old_lsb < 24) a -= 8;
      if (old_rsb < 24) b += 8;
      loader->pp1.x = pix_round(a);
      loader->pp2.x = pix_round(b);
      // A bearing that existed must not vanish. With the first edge moved from 20 to 64, a is 44 -
      // 8 = 36 and rounds to 64, right on the edge, so pp1 goes back to 0. On the right, an edge
      // at 512 with a bearing of 20 gives 540, which rounds to 512 and is pushed to 576.
      if (loader->pp1.x >= new_lsb && old_lsb > 0) loader->pp1.x -= 64;
      if (loader->pp2.x <= edge2->pos && old_rsb > 0) loader->pp2.x += 64;
      slot->lsb_delta = loader->pp1.x - a;
      slot->rsb_delta = loader->pp2.x - b;
    }
    GY_GlyphLoader_Add(gloader);
    return GY_Err_Ok;
  }

  if (slot->format != GY_GLYPH_FORMAT_COMPOSITE) return GY_Err_Unimplemented_Feature;
  // The composite's own advance, which a component with use-my-metrics replaces.
  loader->pp1 = GY_Vector{scaler->x_delta, scaler->y_delta};
  loader->pp2 = GY_Vector{GY_Pos(GY_MulFix(slot->metrics.horiAdvance, scaler->x_scale)) + scaler->x_delta,
                          scaler->y_delta};
  uint32_t num_subglyphs = slot->num_subglyphs;
  if ((error = GY_GlyphLoader_CheckSubGlyphs(gloader, num_subglyphs))) return error;
  // The copy joins the base part at once, so that the components' own parts go after it; it is read there
  // by index, the array moving as components load.
  uint32_t first_sub = gloader->base.num_subglyphs;
  // The slot's own list won't do for the loop below, as loading the first component already reuses
  // the slot.
  if (num_subglyphs) std::memcpy(gloader->current.subglyphs, slot->subglyphs, sizeof(GY_SubGlyph) * num_subglyphs);
  gloader->current.num_subglyphs = num_subglyphs;
  GY_GlyphLoader_Add(gloader);
  int32_t glyph_first = gloader->base.outline.n_points;
  for (uint32_t n = 0; n < num_subglyphs; ++n) {
    const GY_SubGlyph sub = gloader->base.subglyphs[first_sub + n];
    // The recursion overwrites the phantom points, so they are saved here and put back unless the
    // component is flagged to supply the metrics. If several are, the last one wins.
    GY_Vector pp1 = loader->pp1, pp2 = loader->pp2;
    int32_t num_base = gloader->base.outline.n_points;
    if ((error = af_loader_load_g(loader, scaler, uint32_t(sub.index), load_flags, depth + 1))) return error;
    if (!(sub.flags & GY_SUBGLYPH_FLAG_USE_MY_METRICS)) {
      loader->pp1 = pp1;
      loader->pp2 = pp2;
    }
    GY_Outline &base = gloader->base.outline;
    int32_t num_new = base.n_points - num_base;
    GY_Vector *added = base.points + num_base;
    // The component's matrix is applied to its points after they were hinted, and before the
    // offset, which is therefore not scaled by it.
    if (sub.flags & (GY_SUBGLYPH_FLAG_SCALE | GY_SUBGLYPH_FLAG_XY_SCALE | GY_SUBGLYPH_FLAG_2X2))
      for (int32_t i = 0; i < num_new; ++i) GY_Vector_Transform(added + i, &sub.transform);
    GY_Pos x, y;
    if (sub.flags & GY_SUBGLYPH_FLAG_ARGS_ARE_XY_VALUES) {
      // Offsets are rounded to whole pixels so that a hinted component keeps its place relative to
      // the grid: 100 units at half scale are 50 and become 64.
      x = pix_round(GY_Pos(GY_MulFix(sub.arg1, scaler->x_scale)) + scaler->x_delta);
      y = pix_round(GY_Pos(GY_MulFix(sub.arg2, scaler->y_scale)) + scaler->y_delta);
    } else {
      // Here the arguments are point numbers: arg1 counts from the composite's first point, arg2
      // within the component just added. The component is moved so that the two points meet. k
      // must lie below num_base, so a component can attach only to points added before it;
      // anything else is an invalid composite.
      int64_t k = int64_t(glyph_first) + sub.arg1;
      if (sub.arg2 < 0 || sub.arg2 >= num_new || sub.arg1 < 0 || k >= num_base) return GY_Err_Invalid_Composite;
      const GY_Vector &p1 = base.points[k], &p2 = added[sub.arg2];
      x = p1.x - p2.x;
      y = p1.y - p2.y;
    }
    if (x || y)
      for (int32_t i = 0; i < num_new; ++i) {
        added[i].x += x;
        added[i].y += y;
      }
  }
  return GY_Err_Ok;
}

// Turns the gathered outline into the slot's final glyph. The order matters: the slot's metrics
// are still in font units on entry and are read for the vertical bearings before being
// overwritten, and the box is taken only after the transform and the shift.
GY_Error af_loader_finish(AF_LoaderRec *loader, const AF_ScalerRec *scaler, uint32_t glyph_index) {
  GY_Face *face = loader->face;
  GY_GlyphSlot *slot = face->glyph;
  GY_Outline &outline = loader->gloader->base.outline;
  GY_Vector vvector{GY_Pos(GY_MulFix(slot->metrics.vertBearingX - slot->metrics.horiBearingX, scaler->x_scale)),
                    GY_Pos(GY_MulFix(slot->metrics.vertBearingY - slot->metrics.horiBearingY, scaler->y_scale))};
  if (loader->transformed) {
    GY_Outline_Transform(&outline, &loader->trans_matrix);
    GY_Vector_Transform(&vvector, &loader->trans_matrix);
  }
  // Puts the left phantom point at x = 0, where the pen is; the bearings and the advance below
  // count from there.
  if (loader->pp1.x) GY_Outline_Translate(&outline, -loader->pp1.x, 0);
  GY_BBox box;
  GY_Outline_Get_CBox(&outline, &box);
  // The box grows outwards to whole pixels, so that width and height cover every pixel touched: 10
  // to 130 becomes 0 to 192.
  box.xMin = pix_floor(box.xMin);
  box.yMin = pix_floor(box.yMin);
  box.xMax = pix_ceil(box.xMax);
  box.yMax = pix_ceil(box.yMax);
  GY_Glyph_Metrics &m = slot->metrics;
  m.width = box.xMax - box.xMin;
  m.height = box.yMax - box.yMin;
  m.horiBearingX = box.xMin;
  m.horiBearingY = box.yMax;
  m.vertBearingX = pix_floor(box.xMin + vvector.x);
  m.vertBearingY = pix_floor(box.yMax + vvector.y);
  // glyph_index is the glyph asked for, not a component, so a composite digit is recognised by its
  // own entry.
  bool digit = glyph_index < uint32_t(loader->globals->glyph_count) &&
               (loader->globals->glyph_scripts[glyph_index] & AF_DIGIT);
  // Glyphs meant to share one width take the plainly scaled advance. The fitted distance depends
  // on each glyph's stems and could differ by a pixel between digits, breaking columns; the deltas
  // are cleared to match.
  if ((face->face_flags & GY_FACE_FLAG_FIXED_WIDTH) || (digit && loader->metrics->digits_have_same_width)) {
    m.horiAdvance = GY_Pos(GY_MulFix(m.horiAdvance, scaler->x_scale));
    slot->lsb_delta = slot->rsb_delta = 0;
  } else if (m.horiAdvance) {
    m.horiAdvance = loader->pp2.x - loader->pp1.x;
  }
  m.vertAdvance = GY_Pos(GY_MulFix(m.vertAdvance, scaler->y_scale));
  m.horiAdvance = pix_round(m.horiAdvance);
  m.vertAdvance = pix_round(m.vertAdvance);

  // The gathered outline lives in storage that the next load rewinds, so it is copied into the
  // slot's own loader. slot->outline then points into that copy.
  GY_GlyphLoader *own = slot->internal->loader;
  GY_GlyphLoader_Rewind(own);
  if (GY_Error error = GY_GlyphLoader_CopyPoints(own, loader->gloader)) return error;
  slot->outline = own->base.outline;
  slot->format = GY_GLYPH_FORMAT_OUTLINE;
  return GY_Err_Ok;
}

// The script's metrics of a face, measured at their first use.
GY_Error af_face_globals_get_metrics(AF_FaceGlobalsRec *globals, uint32_t glyph_index, AF_ScriptMetricsRec **ametrics) {
  // The entry holds a class index together with the digit bit, which must be masked off before
  // indexing. There is no range check here, so the caller must have checked glyph_index.
  const AF_ScriptClassRec *clazz = globals->classes[globals->glyph_scripts[glyph_index] & ~AF_DIGIT];
  AF_ScriptMetricsRec *&slot = globals->metrics[clazz->script];
  if (!slot) {
    GY_Memory *memory = globals->face->memory;
    GY_Error error;
    auto *metrics = static_cast<AF_ScriptMetricsRec *>(gy_mem_alloc(memory, clazz->script_metrics_size, &error));
    if (error) return error;
    metrics->clazz = clazz;
    // On failure the partly filled record is released and slot stays null, so a failed set-up
    // isn't cached and the next load tries again.
    if (clazz->script_metrics_init && (error = clazz->script_metrics_init(metrics, globals->face))) {
      if (clazz->script_metrics_done) clazz->script_metrics_done(metrics);
      gy_mem_free(memory, metrics);
      return error;
    }
    slot = metrics;
  }
  *ametrics = slot;
  return GY_Err_Ok;
}

// The face's finalizer of its auto-hinter data; it is given the face.
void free_globals(void *object) {
  auto *face = static_cast<GY_Face *>(object);
  af_face_globals_free(static_cast<AF_FaceGlobalsRec *>(face->autohint.data));
  // Cleared so that a later load would build new globals instead of using freed ones.
  face->autohint.data = nullptr;
}

}  // namespace

extern "C" {

// Entry point of the module for one glyph. Globals and script metrics are created at first need
// and kept with the face; scaling the metrics and setting up the hints is asked for on each load,
// as the size or render mode may have changed.
GY_Error af_autofitter_load_glyph(GY_Module *, GY_GlyphSlot *slot, GY_Size *size, uint32_t glyph_index,
                                  int32_t load_flags) {
  GY_Face *face = slot->face;
  if (!size || !face) return GY_Err_Invalid_Argument;
  // Faces without outlines, and sizes with an embedded strike, keep the driver's bitmaps.
  const GY_Driver_Class *driver = face->driver->clazz;
  if (!(face->face_flags & GY_FACE_FLAG_SCALABLE)) return driver->load_glyph(slot, size, glyph_index, load_flags);
  if ((face->face_flags & GY_FACE_FLAG_FIXED_SIZES) && !(load_flags & GY_LOAD_NO_BITMAP)) {
    // Only a bitmap really found ends the load here. Other failures mean there is no strike for
    // this glyph and fall through to the outline, except running out of memory, which is reported.
    GY_Error error = driver->load_glyph(slot, size, glyph_index, load_flags | GY_LOAD_SBITS_ONLY);
    if (!error && slot->format == GY_GLYPH_FORMAT_BITMAP) return GY_Err_Ok;
    if (error == GY_Err_Out_Of_Memory) return error;
  }
  AF_ScalerRec scaler{face, size->metrics.x_scale, size->metrics.y_scale, 0, 0, GY_LOAD_TARGET_MODE(load_flags), 0};

  auto *globals = static_cast<AF_FaceGlobalsRec *>(face->autohint.data);
  if (!globals) {
    GY_Error error = af_face_globals_new(face, af_script_classes, &globals);
    if (error) return error;
    // Data and finalizer are set together and only after success, so the face never holds a
    // finalizer without data to free.
    face->autohint.data = globals;
    face->autohint.finalizer = free_globals;
  }
  if (glyph_index >= uint32_t(globals->glyph_count)) return GY_Err_Invalid_Argument;
  AF_ScriptMetricsRec *metrics = nullptr;
  GY_Error error = af_face_globals_get_metrics(globals, glyph_index, &metrics);
  if (error) return error;
  const AF_ScriptClassRec *clazz = metrics->clazz;
  // Scaling comes before the hints' set-up, which takes the metrics as its input.
  if (clazz->script_metrics_scale) clazz->script_metrics_scale(metrics, &scaler);
  else metrics->scaler = scaler;
  if (clazz->script_hints_init && (error = clazz->script_hints_init(&globals->hints, metrics))) return error;

  AF_LoaderRec loader{};
  loader.face = face;
  loader.globals = globals;
  loader.gloader = globals->gloader;
  loader.hints = &globals->hints;
  loader.metrics = metrics;
  // Drops what an earlier load left, including one that stopped on an error halfway through a
  // composite.
  GY_GlyphLoader_Rewind(loader.gloader);
  // The engine must return font units without the face's transform, as scaling and the transform
  // are applied here. Rendering is left out because the slot has no final outline until
  // af_loader_finish is done.
  int32_t flags = (load_flags & ~GY_LOAD_RENDER) | GY_LOAD_NO_SCALE | GY_LOAD_IGNORE_TRANSFORM;
  if ((error = af_loader_load_g(&loader, &scaler, glyph_index, flags, 0))) return error;
  return af_loader_finish(&loader, &scaler, glyph_index);
}

}  // extern "C"
