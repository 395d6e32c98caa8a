// The glyph loader: a growable outline in two parts. The base part holds what is finished; the current part
// starts right behind it in the same arrays, so adding it to the base is a matter of counts and offsets.
#include "gy_base.h"

namespace {

// The largest int16_t, the type in which contour end points are stored.
constexpr uint32_t kMaxOutlineItems = 0x7FFF;

// The capacity for at least `want` items: twice the current one at least, so that a glyph built a few points
// or one component at a time costs copying linear in its size, rounded up to `multiple`.
uint32_t grown_capacity(uint64_t want, uint32_t current, uint32_t multiple) {
  // Doubling comes first, then the request, then the rounding: 9 wanted with 8 held and a multiple
  // of 8 gives 16, while 1 wanted with none held gives 8. Callers refuse requests above the limit
  // beforehand, so the final cap never falls below what was asked.
  uint64_t grown = 2 * uint64_t(current);
  if (grown < want) grown = want;
  grown = (grown + multiple - 1) / multiple * multiple;
  return grown > kMaxOutlineItems ? kMaxOutlineItems : static_cast<uint32_t>(grown);
}

// The current part owns no memory: its pointers lead into the base arrays, just past the items
// counted there. They must be set anew whenever those arrays move or the base counts change. The
// current counts are not touched.
void adjust_current(GY_GlyphLoader *loader) {
  GY_Outline &base = loader->base.outline;
  GY_Outline &current = loader->current.outline;
  current.points = base.points ? base.points + base.n_points : nullptr;
  current.tags = base.tags ? base.tags + base.n_points : nullptr;
  current.contours = base.contours ? base.contours + base.n_contours : nullptr;
  loader->current.subglyphs = loader->base.subglyphs ? loader->base.subglyphs + loader->base.num_subglyphs : nullptr;
}

}  // namespace

extern "C" {

GY_Error GY_GlyphLoader_New(GY_Memory *memory, GY_GlyphLoader **aloader) {
  GY_Error error;
  *aloader = nullptr;
  auto *loader = static_cast<GY_GlyphLoader *>(gy_mem_alloc(memory, sizeof(GY_GlyphLoader), &error));
  if (error) return error;
  loader->memory = memory;
  *aloader = loader;
  return GY_Err_Ok;
}

void GY_GlyphLoader_Done(GY_GlyphLoader *loader) {
  if (!loader) return;
  // The memory record is fetched first because the loader itself is freed last. The current part's
  // pointers are not freed, since they lead into the base arrays.
  GY_Memory *memory = loader->memory;
  gy_mem_free(memory, loader->base.outline.points);
  gy_mem_free(memory, loader->base.outline.tags);
  gy_mem_free(memory, loader->base.outline.contours);
  gy_mem_free(memory, loader->base.subglyphs);
  gy_mem_free(memory, loader);
}

// Empties both parts but keeps the arrays and their capacities, so later glyphs can be built
// without allocating.
void GY_GlyphLoader_Rewind(GY_GlyphLoader *loader) {
  loader->base.outline.n_points = 0;
  loader->base.outline.n_contours = 0;
  loader->base.outline.flags = 0;
  loader->base.num_subglyphs = 0;
  loader->current = GY_GlyphLoad{};
  adjust_current(loader);
}

// Starts a new current part behind the base, which stays as it is; items not yet added are
// dropped.
void GY_GlyphLoader_Prepare(GY_GlyphLoader *loader) {
  loader->current.outline.n_points = 0;
  loader->current.outline.n_contours = 0;
  loader->current.num_subglyphs = 0;
  adjust_current(loader);
}

// Makes room for n_points and n_contours more, on top of what both parts already hold. Growing can
// move the arrays, so a caller must read the current pointers again afterwards.
GY_Error GY_GlyphLoader_CheckPoints(GY_GlyphLoader *loader, uint32_t n_points, uint32_t n_contours) {
  GY_Outline &base = loader->base.outline;
  GY_Outline &current = loader->current.outline;
  uint64_t want_points = uint64_t(uint16_t(base.n_points)) + uint16_t(current.n_points) + n_points;
  uint64_t want_contours = uint64_t(uint16_t(base.n_contours)) + uint16_t(current.n_contours) + n_contours;
  if (want_points > kMaxOutlineItems || want_contours > kMaxOutlineItems) return GY_Err_Array_Too_Large;
  GY_Memory *memory = loader->memory;
  GY_Error error = GY_Err_Ok;
  bool moved = false;
  if (want_points > loader->max_points) {
    uint32_t grown = grown_capacity(want_points, loader->max_points, 8);
    GY_Vector *points = gy_renew_array(memory, base.points, loader->max_points, grown, &error);
    if (error) return error;
    // Each new array is stored as soon as it exists, since the old block may be gone. max_points
    // covers both arrays, so it rises only once the tags have grown too.
    base.points = points;
    uint8_t *tags = gy_renew_array(memory, base.tags, loader->max_points, grown, &error);
    if (error) return error;
    base.tags = tags;
    loader->max_points = grown;
    moved = true;
  }
  if (want_contours > loader->max_contours) {
    uint32_t grown = grown_capacity(want_contours, loader->max_contours, 4);
    int16_t *contours = gy_renew_array(memory, base.contours, loader->max_contours, grown, &error);
    if (error) return error;
    base.contours = contours;
    loader->max_contours = grown;
    moved = true;
  }
  // After a move the current pointers still lead into the old blocks, so they are derived again
  // from the new ones.
  if (moved) {
    int16_t np = current.n_points, nc = current.n_contours;
    adjust_current(loader);
    current.n_points = np;
    current.n_contours = nc;
  }
  return GY_Err_Ok;
}

GY_Error GY_GlyphLoader_CheckSubGlyphs(GY_GlyphLoader *loader, uint32_t n_subs) {
  uint64_t want = uint64_t(loader->base.num_subglyphs) + loader->current.num_subglyphs + n_subs;
  if (want > kMaxOutlineItems) return GY_Err_Array_Too_Large;
  // Nothing moves when the capacity suffices, so the current pointers stay valid.
  if (want <= loader->max_subglyphs) return GY_Err_Ok;
  GY_Error error = GY_Err_Ok;
  uint32_t grown = grown_capacity(want, loader->max_subglyphs, 2);
  GY_SubGlyph *subs = gy_renew_array(loader->memory, loader->base.subglyphs, loader->max_subglyphs, grown, &error);
  if (error) return error;
  loader->base.subglyphs = subs;
  loader->max_subglyphs = grown;
  uint32_t n = loader->current.num_subglyphs;
  adjust_current(loader);
  loader->current.num_subglyphs = n;
  return GY_Err_Ok;
}

void GY_GlyphLoader_Add(GY_GlyphLoader *loader) {
  GY_Outline &base = loader->base.outline;
  GY_Outline &current = loader->current.outline;
  // Contour ends in the current part count from its own first point, so they are shifted by the
  // points already in the base: with 4 there, an end of 3 becomes 7. The points, tags and
  // subglyphs already lie in place and need no copying.
  int16_t offset = base.n_points;
  for (int c = 0; c < current.n_contours; ++c) current.contours[c] = static_cast<int16_t>(current.contours[c] + offset);
  base.n_points = static_cast<int16_t>(base.n_points + current.n_points);
  base.n_contours = static_cast<int16_t>(base.n_contours + current.n_contours);
  loader->base.num_subglyphs += loader->current.num_subglyphs;
  // The base has grown over the old current part, so a new empty one is started behind it.
  GY_GlyphLoader_Prepare(loader);
}

// Copies the base part of the source's outline, without its current part or subglyphs. Source and
// target must differ, because rewinding the target first would empty the source as well.
GY_Error GY_GlyphLoader_CopyPoints(GY_GlyphLoader *target, GY_GlyphLoader *source) {
  GY_Outline &in = source->base.outline;
  GY_GlyphLoader_Rewind(target);
  GY_Error error = GY_GlyphLoader_CheckPoints(target, static_cast<uint16_t>(in.n_points),
                                              static_cast<uint16_t>(in.n_contours));
  if (error) return error;
  GY_Outline &out = target->base.outline;
  // An empty outline may have no arrays at all, so memcpy is not called for it.
  if (in.n_points > 0) {
    std::memcpy(out.points, in.points, sizeof(GY_Vector) * in.n_points);
    std::memcpy(out.tags, in.tags, in.n_points);
  }
  if (in.n_contours > 0) std::memcpy(out.contours, in.contours, sizeof(int16_t) * in.n_contours);
  out.n_points = in.n_points;
  out.n_contours = in.n_contours;
  out.flags = in.flags;
  // The counts have just been set, so the current part has to move behind the copied points before
  // anything is added.
  GY_GlyphLoader_Prepare(target);
  return GY_Err_Ok;
}

}  // extern "C"
