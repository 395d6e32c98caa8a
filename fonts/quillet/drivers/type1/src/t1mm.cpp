// Multiple-master Type 1 fonts: the blend record read from the font dictionary's axis, design and weight
// keywords, and the "multi-masters" service that sets a position by design or blend coordinates.
#include "type1.h"

namespace {

// 1.0 in 16.16 fixed point. It serves both as the upper bound of a blend coordinate and as the
// factor that turns whole design units into 16.16.
constexpr GY_Fixed kOne = 0x10000;

// The cast relies on `root` sitting at the very start of T1_Face, so that both pointers share one
// address.
T1_Face *t1_face(GY_Face *face) { return reinterpret_cast<T1_Face *>(face); }

// The tokens of the array at the parser's cursor; a count of -1 when there is no array.
int32_t read_token_array(PS_Parser *parser, PS_Token *tokens, uint32_t max) {
  // The parsers below reject a count above `max` before they read any token, so `tokens` is used
  // only within its bounds.
  int32_t count;
  ps_parser_to_token_array(parser, tokens, max, &count);
  return count;
}

// Turns one blend coordinate per axis into one weight per design. Each design is a corner of the
// axis space, and its weight is the product of one factor per axis. With two axes at 0.25 and 0.5,
// designs 0 to 3 get 0.375, 0.125, 0.375 and 0.125. Only `weight_vector` changes; the font's own
// defaults stay as parsed. The coordinate count must equal the axis count, so a partial position
// is refused.
GY_Error set_mm_blend(T1_Face *face, uint32_t num_coords, const GY_Fixed *coords) {
  PS_Blend *blend = face->blend;
  if (!blend || num_coords != blend->num_axis) return GY_Err_Invalid_Argument;
  for (uint32_t n = 0; n < blend->num_designs; ++n) {
    GY_Fixed result = kOne;
    for (uint32_t m = 0; m < blend->num_axis; ++m) {
      GY_Fixed factor = coords[m];
      // Out-of-range coordinates are clamped, not refused, which keeps both the factor and its
      // complement between 0 and 1.0.
      if (factor < 0) factor = 0;
      if (factor > kOne) factor = kOne;
      // Bit m of the design index tells which end of axis m the design sits at: a set bit takes
      // the coordinate itself, a clear bit takes 1.0 minus it.
      if (!(n & (1u << m))) factor = kOne - factor;
      result = static_cast<GY_Fixed>(GY_MulFix(result, factor));
    }
    blend->weight_vector[n] = result;
  }
  return GY_Err_Ok;
}

// Maps each design coordinate through its axis's piecewise-linear map to a blend coordinate, then
// hands the whole set to set_mm_blend. The weights are untouched until every axis has been
// converted.
GY_Error set_mm_design(T1_Face *face, uint32_t num_coords, const long *coords) {
  PS_Blend *blend = face->blend;
  if (!blend || num_coords != blend->num_axis) return GY_Err_Invalid_Argument;
  GY_Fixed final_blends[T1_MAX_MM_AXIS];
  for (uint32_t n = 0; n < blend->num_axis; ++n) {
    const PS_DesignMap &map = blend->design_map[n];
    const int32_t *designs = map.design_points;
    const GY_Fixed *blends = map.blend_points;
    long design = coords[n];
    // Starts from the last blend point, so a design value beyond the end of the map keeps it when
    // the loop finds no segment.
    GY_Fixed the_blend = blends[map.num_points - 1];
    if (design <= designs[0]) {
      the_blend = blends[0];
    } else {
      for (uint32_t p = 1; p < map.num_points; ++p) {
        if (design == designs[p]) {
          the_blend = blends[p];
          break;
        }
        if (design < designs[p]) {
          // Here `design` lies strictly above point p-1, since the earlier tests ruled out equal
          // and smaller values, so the divisor is positive. With points 200 to 0.0 and 800 to 1.0,
          // a design of 350 gives 150 * 0x10000 / 600 = 0x4000, or 0.25.
          the_blend = static_cast<GY_Fixed>(blends[p - 1] + GY_MulDiv(design - designs[p - 1],
                                                                      blends[p] - blends[p - 1],
                                                                      designs[p] - designs[p - 1]));
          break;
        }
      }
    }
    final_blends[n] = the_blend;
  }
  return set_mm_blend(face, blend->num_axis, final_blends);
}

// ---- The service ----

GY_Error get_multi_master(GY_Face *root, GY_Multi_Master *master) {
  // The axis names handed out are the blend's own strings, not copies, so they last only as long
  // as the blend keeps them. The range of an axis is read from the first and last points of its
  // design map.
  PS_Blend *blend = t1_face(root)->blend;
  if (!blend) return GY_Err_Invalid_Argument;
  master->num_axis = blend->num_axis;
  master->num_designs = blend->num_designs;
  for (uint32_t n = 0; n < blend->num_axis; ++n) {
    const PS_DesignMap &map = blend->design_map[n];
    master->axis[n].name = blend->axis_names[n];
    master->axis[n].minimum = map.design_points[0];
    master->axis[n].maximum = map.design_points[map.num_points - 1];
  }
  return GY_Err_Ok;
}

GY_Error service_set_mm_design(GY_Face *face, uint32_t num_coords, const long *coords) {
  return set_mm_design(t1_face(face), num_coords, coords);
}

GY_Error service_set_mm_blend(GY_Face *face, uint32_t num_coords, const GY_Fixed *coords) {
  return set_mm_blend(t1_face(face), num_coords, coords);
}

GY_Error set_var_design(GY_Face *face, uint32_t num_coords, const GY_Fixed *coords) {
  // The bound protects the fixed-size `lcoords`; set_mm_design then makes the stricter check
  // against the font's actual axis count.
  if (num_coords == 0 || num_coords > T1_MAX_MM_AXIS) return GY_Err_Invalid_Argument;
  long lcoords[T1_MAX_MM_AXIS];
  // The design maps hold whole units, so the 16.16 input is rounded before the shift: 300.75
  // becomes 301, not 300.
  for (uint32_t i = 0; i < num_coords; ++i) lcoords[i] = GY_RoundFix(coords[i]) >> 16;
  return set_mm_design(t1_face(face), num_coords, lcoords);
}

// A normalized coordinate back to design units (16.16) through an axis's map.
GY_Fixed map_to_design(const PS_DesignMap &map, GY_Fixed ncv) {
  if (ncv <= map.blend_points[0]) return map.design_points[0] * kOne;
  for (uint32_t j = 1; j < map.num_points; ++j)
    if (ncv <= map.blend_points[j]) {
      // `t` is the 16.16 fraction of the way through the segment. The divisor is positive because
      // `ncv` has already been found greater than blend point j-1.
      GY_Fixed t = static_cast<GY_Fixed>(
          GY_MulDiv(ncv - map.blend_points[j - 1], kOne, map.blend_points[j] - map.blend_points[j - 1]));
      // A 16.16 fraction times a whole-unit span is already 16.16, hence the divisor of 1. With
      // points 200 to 0.0 and 800 to 1.0, an `ncv` of 0.25 yields 200 + 0.25 * 600 = 350.0.
      return static_cast<GY_Fixed>(map.design_points[j - 1] * kOne +
                                   GY_MulDiv(t, map.design_points[j] - map.design_points[j - 1], 1));
    }
  return map.design_points[map.num_points - 1] * kOne;
}

// Builds the variation description from the multiple-master one, with axis limits widened to
// 16.16. On success the caller receives a newly allocated block, while the axis names inside it
// still belong to the blend.
GY_Error get_mm_var(GY_Face *root, GY_MM_Var **master) {
  T1_Face *face = t1_face(root);
  PS_Blend *blend = face->blend;
  if (!blend) return GY_Err_Invalid_Argument;
  GY_Multi_Master mm;
  GY_Error error = get_multi_master(root, &mm);
  if (error) return error;
  // The header and its axis array share one allocation, with `axis` pointing just past the header,
  // so they are released together.
  auto *var = static_cast<GY_MM_Var *>(
      gy_mem_alloc(root->memory, sizeof(GY_MM_Var) + mm.num_axis * sizeof(GY_Var_Axis), &error));
  if (error) return error;
  var->num_axis = mm.num_axis;
  var->num_designs = mm.num_designs;
  var->num_namedstyles = 0xFFFFFFFF;
  var->axis = reinterpret_cast<GY_Var_Axis *>(var + 1);
  var->namedstyle = nullptr;
  for (uint32_t i = 0; i < mm.num_axis; ++i) {
    GY_Var_Axis &axis = var->axis[i];
    axis.name = mm.axis[i].name;
    axis.minimum = static_cast<GY_Fixed>(mm.axis[i].minimum * kOne);
    axis.maximum = static_cast<GY_Fixed>(mm.axis[i].maximum * kOne);
    // The midpoint is a fallback; it is replaced below when the designs fill every corner of the
    // axis space.
    axis.def = (axis.minimum + axis.maximum) / 2;
    axis.strid = axis.tag = 0xFFFFFFFF;
    if (axis.name) {
      if (std::strcmp(axis.name, "Weight") == 0) axis.tag = GY_MAKE_TAG('w', 'g', 'h', 't');
      else if (std::strcmp(axis.name, "Width") == 0) axis.tag = GY_MAKE_TAG('w', 'd', 't', 'h');
      else if (std::strcmp(axis.name, "OpticalSize") == 0) axis.tag = GY_MAKE_TAG('o', 'p', 's', 'z');
    }
  }
  // The bit-per-axis numbering of designs only holds when there are exactly two to the power of
  // the axis count, such as 4 designs for 2 axes.
  if (blend->num_designs == (1u << blend->num_axis)) {
    // The font's default instance: per axis, the weight of the designs with that axis's bit set.
    for (uint32_t i = 0; i < mm.num_axis; ++i) {
      // Summing these weights undoes the products made in set_mm_blend. Default weights of 0.375,
      // 0.125, 0.375 and 0.125 give axis 0 the sum of designs 1 and 3, which is 0.25.
      GY_Fixed ncv = 0;
      for (uint32_t d = 0; d < blend->num_designs; ++d)
        if (d & (1u << i)) ncv += blend->default_weight_vector[d];
      var->axis[i].def = map_to_design(blend->design_map[i], ncv);
    }
  }
  *master = var;
  return GY_Err_Ok;
}

}  // namespace

extern "C" {

// The initializer is positional, so the order of the functions must follow the order of the fields
// in GY_Service_MultiMasters.
const GY_Service_MultiMasters t1_service_multi_masters = {get_multi_master, service_set_mm_design, service_set_mm_blend,
                                                          get_mm_var, set_var_design};

// Creates the blend on first use and grows it as the keyword parsers learn its dimensions, in
// whatever order the keywords come. A count of 0 means "not known here" and leaves that dimension
// alone; a count that contradicts an earlier one is a format error.
GY_Error t1_allocate_blend(T1_Face *face, uint32_t num_designs, uint32_t num_axis) {
  GY_Memory *memory = face->root.memory;
  GY_Error error = GY_Err_Ok;
  PS_Blend *blend = face->blend;
  if (!blend) {
    blend = static_cast<PS_Blend *>(gy_mem_alloc(memory, sizeof(PS_Blend), &error));
    if (error) return error;
    // Attached to the face at once, so T1_Done_Blend can release it even when a later allocation
    // fails. The tests below rely on the new record being zero-filled.
    face->blend = blend;
  }
  if (num_designs > 0) {
    if (blend->num_designs == 0) {
      auto *infos = gy_new_array<PsFontInfo>(memory, num_designs, &error);
      if (error) return error;
      // Each array is stored in slot 1 as soon as it exists, because that slot is the pointer
      // T1_Done_Blend frees.
      blend->font_infos[1] = infos;
      auto *privates = gy_new_array<PsPrivate>(memory, num_designs, &error);
      if (error) return error;
      blend->privates[1] = privates;
      auto *bboxes = gy_new_array<GY_BBox>(memory, num_designs, &error);
      if (error) return error;
      blend->bboxes[1] = bboxes;
      // One block holds two vectors: the current weights, then the defaults. With 4 designs it has
      // 8 entries and the defaults start at entry 4. Only `weight_vector` may be freed.
      blend->weight_vector = gy_new_array<GY_Fixed>(memory, 2 * num_designs, &error);
      if (error) return error;
      blend->default_weight_vector = blend->weight_vector + num_designs;
      // Slot 0 borrows the face's own records and is never freed here; the designs occupy slots 1
      // to `num_designs`.
      blend->font_infos[0] = &face->type1.font_info;
      blend->privates[0] = &face->type1.private_dict;
      blend->bboxes[0] = &face->type1.font_bbox;
      for (uint32_t n = 1; n <= num_designs; ++n) {
        blend->font_infos[n] = infos + n - 1;
        blend->privates[n] = privates + n - 1;
        blend->bboxes[n] = bboxes + n - 1;
      }
      // Set last, so a nonzero count means that all the per-design arrays and slots are in place.
      blend->num_designs = num_designs;
    } else if (blend->num_designs != num_designs) {
      return GY_Err_Invalid_File_Format;
    }
  }
  if (num_axis > 0) {
    if (blend->num_axis != 0 && blend->num_axis != num_axis) return GY_Err_Invalid_File_Format;
    blend->num_axis = num_axis;
  }
  // The table needs both dimensions, so it is made by whichever call supplies the second one. For
  // 4 designs and 2 axes it is a block of 8 values, with design 3 starting at entry 6.
  if (blend->num_designs && blend->num_axis && !blend->design_pos[0]) {
    GY_Fixed *positions = gy_new_array<GY_Fixed>(memory, blend->num_designs * blend->num_axis, &error);
    if (error) return error;
    for (uint32_t n = 0; n < blend->num_designs; ++n) blend->design_pos[n] = positions + n * blend->num_axis;
  }
  return GY_Err_Ok;
}

void T1_Done_Blend(T1_Face *face) {
  PS_Blend *blend = face->blend;
  if (!blend) return;
  GY_Memory *memory = face->root.memory;
  // Slot 0 is the head of the single block that all the `design_pos` rows point into.
  gy_mem_free(memory, blend->design_pos[0]);
  // The designs' own font-information strings, then their records (slot 0 is the face's).
  for (uint32_t n = 1; n <= blend->num_designs && blend->font_infos[1]; ++n) {
    PsFontInfo *info = blend->font_infos[n];
    for (char *text : {info->version, info->notice, info->full_name, info->family_name, info->weight})
      gy_mem_free(memory, text);
  }
  gy_mem_free(memory, blend->font_infos[1]);
  gy_mem_free(memory, blend->privates[1]);
  gy_mem_free(memory, blend->bboxes[1]);
  gy_mem_free(memory, blend->weight_vector);
  for (char *name : blend->axis_names) gy_mem_free(memory, name);
  // The blend points lie in the same block as the design points, so this frees both.
  for (PS_DesignMap &map : blend->design_map) gy_mem_free(memory, map.design_points);
  gy_mem_free(memory, blend);
  // Clearing the pointer makes a second call return at the top.
  face->blend = nullptr;
}

void parse_blend_axis_types(void *arg, PS_Parser *parser) {
  auto *face = static_cast<T1_Face *>(arg);
  PS_Token tokens[T1_MAX_MM_AXIS];
  int32_t count = read_token_array(parser, tokens, T1_MAX_MM_AXIS);
  if (count < 0) {
    parser->error = GY_Err_Ignore;
    return;
  }
  if (count == 0 || count > int32_t(T1_MAX_MM_AXIS)) {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  // Only the axis count is known from this keyword, so the design count is passed as 0.
  GY_Error error = t1_allocate_blend(face, 0, static_cast<uint32_t>(count));
  PS_Blend *blend = face->blend;
  for (int32_t n = 0; n < count && !error; ++n) {
    const uint8_t *start = tokens[n].start, *limit = tokens[n].limit;
    // Drops the slash of a PostScript name: "/Weight" is stored as 6 characters plus the
    // terminating zero. A lone slash leaves nothing and is refused.
    if (start < limit && *start == '/') ++start;
    long length = limit - start;
    if (length <= 0) {
      error = GY_Err_Invalid_File_Format;
      break;
    }
    // Releases the name left by an earlier occurrence of the keyword.
    gy_mem_free(parser->memory, blend->axis_names[n]);
    blend->axis_names[n] = static_cast<char *>(gy_mem_alloc(parser->memory, length + 1, &error));
    if (error) break;
    std::memcpy(blend->axis_names[n], start, static_cast<size_t>(length));
    blend->axis_names[n][length] = 0;
  }
  parser->error = error;
}

void parse_blend_design_positions(void *arg, PS_Parser *parser) {
  auto *face = static_cast<T1_Face *>(arg);
  PS_Token designs[T1_MAX_MM_DESIGNS];
  const uint8_t *old_limit = parser->limit;
  int32_t num_designs = read_token_array(parser, designs, T1_MAX_MM_DESIGNS);
  // The loop below points the parser at each inner array in turn, so the position after the outer
  // array is saved here and put back at the end, on errors too.
  const uint8_t *after_cursor = parser->cursor;
  if (num_designs < 0) {
    parser->error = GY_Err_Ignore;
    return;
  }
  if (num_designs == 0 || num_designs > int32_t(T1_MAX_MM_DESIGNS)) {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  GY_Error error = GY_Err_Ok;
  int32_t num_axis = 0;
  for (int32_t n = 0; n < num_designs && !error; ++n) {
    PS_Token axis_tokens[T1_MAX_MM_AXIS];
    parser->cursor = designs[n].start;
    parser->limit = designs[n].limit;
    int32_t count = read_token_array(parser, axis_tokens, T1_MAX_MM_AXIS);
    // The first design fixes the axis count and triggers the allocation; each later design must
    // have the same number of coordinates.
    if (n == 0) {
      if (count <= 0 || count > int32_t(T1_MAX_MM_AXIS)) {
        error = GY_Err_Invalid_File_Format;
        break;
      }
      num_axis = count;
      error = t1_allocate_blend(face, static_cast<uint32_t>(num_designs), static_cast<uint32_t>(num_axis));
      if (error) break;
    } else if (count != num_axis) {
      error = GY_Err_Invalid_File_Format;
      break;
    }
    for (int32_t a = 0; a < num_axis; ++a) {
      const uint8_t *cur = axis_tokens[a].start;
      face->blend->design_pos[n][a] = PS_Conv_ToFixed(&cur, axis_tokens[a].limit, 0);
    }
  }
  parser->cursor = after_cursor;
  parser->limit = old_limit;
  parser->error = error;
}

// Reads one array per axis, each a list of [design blend] pairs, by narrowing the parser to that
// axis's token. The resulting maps serve set_mm_design, map_to_design and the axis ranges.
void parse_blend_design_map(void *arg, PS_Parser *parser) {
  auto *face = static_cast<T1_Face *>(arg);
  PS_Token axis_tokens[T1_MAX_MM_AXIS];
  const uint8_t *old_limit = parser->limit;
  int32_t num_axis = read_token_array(parser, axis_tokens, T1_MAX_MM_AXIS);
  const uint8_t *after_cursor = parser->cursor;
  if (num_axis < 0) {
    parser->error = GY_Err_Ignore;
    return;
  }
  if (num_axis == 0 || num_axis > int32_t(T1_MAX_MM_AXIS)) {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  GY_Error error = t1_allocate_blend(face, 0, static_cast<uint32_t>(num_axis));
  for (int32_t n = 0; n < num_axis && !error; ++n) {
    PS_DesignMap &map = face->blend->design_map[n];
    PS_Token point_tokens[T1_MAX_MM_MAP_POINTS];
    parser->cursor = axis_tokens[n].start;
    parser->limit = axis_tokens[n].limit;
    int32_t num_points = read_token_array(parser, point_tokens, T1_MAX_MM_MAP_POINTS);
    if (num_points <= 0 || num_points > int32_t(T1_MAX_MM_MAP_POINTS)) {
      error = GY_Err_Invalid_File_Format;
      break;
    }
    if (map.design_points) {  // a repeated map replaces the one before
      gy_mem_free(parser->memory, map.design_points);
      map = PS_DesignMap{};
    }
    // Design points (32-bit) and blend points (16.16) in one block.
    map.design_points = gy_new_array<int32_t>(parser->memory, 2 * num_points, &error);
    if (error) break;
    // Three points make a block of 6 values, with the blend points starting at entry 3. This
    // layout needs both element types to be the same size.
    map.blend_points = reinterpret_cast<GY_Fixed *>(map.design_points + num_points);
    map.num_points = static_cast<uint8_t>(num_points);
    for (int32_t p = 0; p < num_points; ++p) {
      // Each point is [design blend].
      const uint8_t *cur = point_tokens[p].start + 1, *limit = point_tokens[p].limit - 1;
      PS_Parser inner;
      ps_parser_init(&inner, cur, limit > cur ? limit : cur, parser->memory);
      map.design_points[p] = ps_parser_to_int(&inner);
      map.blend_points[p] = ps_parser_to_fixed(&inner, 0);
    }
  }
  if (error) {
    parser->error = error;
    return;
  }
  parser->cursor = after_cursor;
  parser->limit = old_limit;
}

void parse_weight_vector(void *arg, PS_Parser *parser) {
  auto *face = static_cast<T1_Face *>(arg);
  PS_Token tokens[T1_MAX_MM_DESIGNS];
  int32_t count = read_token_array(parser, tokens, T1_MAX_MM_DESIGNS);
  if (count < 0) {
    parser->error = GY_Err_Ignore;
    return;
  }
  if (count == 0 || count > int32_t(T1_MAX_MM_DESIGNS)) {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  PS_Blend *blend = face->blend;
  GY_Error error = GY_Err_Ok;
  if (!blend || blend->num_designs == 0) {
    // The weights may come before any keyword that gives the axes, so the axis count is left open
    // with 0.
    if ((error = t1_allocate_blend(face, static_cast<uint32_t>(count), 0))) {
      parser->error = error;
      return;
    }
    blend = face->blend;
  } else if (blend->num_designs != uint32_t(count)) {
    parser->error = GY_Err_Invalid_File_Format;
    return;
  }
  for (int32_t n = 0; n < count; ++n) {
    const uint8_t *cur = tokens[n].start;
    // Both vectors start out equal. Later calls to set_mm_blend overwrite only the current
    // weights, and get_mm_var works out the default position from the other copy.
    blend->weight_vector[n] = blend->default_weight_vector[n] = PS_Conv_ToFixed(&cur, tokens[n].limit, 0);
  }
}

}  // extern "C"
