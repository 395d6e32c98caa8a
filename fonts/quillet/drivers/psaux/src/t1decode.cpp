// The Type 1 charstring interpreter and its outline builder: numbers on a 256-entry stack of 16.16 values,
// sixteen nested subroutine calls, the flex, hint-replacement, counter, blend and arithmetic othersubrs, and
// seac accents. Points go into the slot's glyph loader as whole font units; stems go to the hint recorder.
#include "t1decode.h"

#include <array>

namespace {

// Runs a glyph's charstring and builds its outline. After t1_decoder_init,
// t1_decoder_parse_charstrings keeps the registers in a Machine and loops over the bytes: numbers
// are pushed, operators are looked up in kOperators, and their handlers move the pen, call the
// builder or switch zones. The builder's parse_state makes a moveto come before any drawing and
// opens a contour only at the first drawn point. An accented glyph hands its components to
// parse_callback with the same decoder, so stack, zones and builder are shared between the runs.
// t1_decoder_done finally gives the outline to the slot.
constexpr GY_Fixed kOne = 0x10000;

// Charstring arithmetic wraps: a hostile program may push any 32-bit values.
inline GY_Fixed wrap_add(GY_Fixed a, GY_Fixed b) { return static_cast<GY_Fixed>(uint32_t(a) + uint32_t(b)); }
inline GY_Fixed wrap_sub(GY_Fixed a, GY_Fixed b) { return static_cast<GY_Fixed>(uint32_t(a) - uint32_t(b)); }
inline GY_Fixed mul_fix(GY_Fixed a, GY_Fixed b) { return static_cast<GY_Fixed>(GY_MulFix(a, b)); }
inline GY_Fixed div_fix(GY_Fixed a, GY_Fixed b) { return static_cast<GY_Fixed>(GY_DivFix(a, b)); }
// Rounds a 16.16 coordinate to the nearest whole unit. The pen keeps its fraction and just the
// stored point is rounded, so errors do not pile up: two steps of 0.4 store 0 and then 1.
inline GY_Pos whole_units(GY_Fixed v) { return GY_RoundFix(v) >> 16; }

// The values index kOperators, so op_max must stay last to size that table.
enum Op : int32_t {
  op_none,
  op_endchar,
  op_hsbw,
  op_seac,
  op_sbw,
  op_closepath,
  op_hlineto,
  op_hmoveto,
  op_hvcurveto,
  op_rlineto,
  op_rmoveto,
  op_rrcurveto,
  op_vhcurveto,
  op_vlineto,
  op_vmoveto,
  op_dotsection,
  op_hstem,
  op_hstem3,
  op_vstem,
  op_vstem3,
  op_div,
  op_callothersubr,
  op_callsubr,
  op_pop,
  op_return,
  op_setcurrentpoint,
  op_unknown15,
  op_max
};

// Byte 12 is not handled here: the parse loop sends the byte after it to escape_op. A byte without
// an operator gives op_none, which ends the parse with a syntax error.
Op one_byte_op(uint8_t b) {
  switch (b) {
    case 1: return op_hstem;
    case 3: return op_vstem;
    case 4: return op_vmoveto;
    case 5: return op_rlineto;
    case 6: return op_hlineto;
    case 7: return op_vlineto;
    case 8: return op_rrcurveto;
    case 9: return op_closepath;
    case 10: return op_callsubr;
    case 11: return op_return;
    case 13: return op_hsbw;
    case 14: return op_endchar;
    case 15: return op_unknown15;
    case 21: return op_rmoveto;
    case 22: return op_hmoveto;
    case 30: return op_vhcurveto;
    case 31: return op_hvcurveto;
    default: return op_none;
  }
}

Op escape_op(uint8_t b) {
  switch (b) {
    case 0: return op_dotsection;
    case 1: return op_vstem3;
    case 2: return op_hstem3;
    case 6: return op_seac;
    case 7: return op_sbw;
    case 12: return op_div;
    case 16: return op_callothersubr;
    case 17: return op_pop;
    case 33: return op_setcurrentpoint;
    default: return op_none;
  }
}

// Builds an accented glyph from a base and an accent, both given as standard codes in 16.16. With
// no_recurse and a slot it records two subglyphs; otherwise it loads the components one after the
// other into the same builder.
GY_Error seac(T1_Decoder *decoder, GY_Fixed asb, GY_Fixed adx, GY_Fixed ady, GY_Fixed bchar, GY_Fixed achar) {
  // A component that is itself composite is refused, which keeps the recursion to one level. The
  // names are tested here because the lookup reads them unchecked.
  if (decoder->seac || !decoder->glyph_names) return GY_Err_Syntax_Error;
  int32_t bchar_index = t1_lookup_glyph_by_stdcharcode(decoder, bchar >> 16);
  int32_t achar_index = t1_lookup_glyph_by_stdcharcode(decoder, achar >> 16);
  if (bchar_index < 0 || achar_index < 0) return GY_Err_Syntax_Error;

  T1_Builder *builder = &decoder->builder;
  // The accent's offset is adx plus the glyph's own side bearing minus asb: with a bearing of 50,
  // adx 200 and asb 30, the accent moves by 220.
  adx = wrap_add(adx, builder->left_bearing.x);
  GY_Error error;
  if (builder->no_recurse && builder->glyph) {
    GY_GlyphSlot *glyph = builder->glyph;
    GY_GlyphLoader *loader = glyph->internal->loader;
    if ((error = GY_GlyphLoader_CheckSubGlyphs(loader, 2))) return error;
    GY_SubGlyph *subg = loader->current.subglyphs;
    const GY_Matrix identity{kOne, 0, 0, kOne};
    subg[0] = GY_SubGlyph{bchar_index, GY_SUBGLYPH_FLAG_ARGS_ARE_XY_VALUES | GY_SUBGLYPH_FLAG_USE_MY_METRICS, 0, 0,
                          identity};
    subg[1] = GY_SubGlyph{achar_index, GY_SUBGLYPH_FLAG_ARGS_ARE_XY_VALUES, whole_units(wrap_sub(adx, asb)),
                          whole_units(ady), identity};
    loader->current.num_subglyphs = 2;
    glyph->num_subglyphs = 2;
    glyph->subglyphs = loader->base.subglyphs;
    glyph->format = GY_GLYPH_FORMAT_COMPOSITE;
    return GY_Err_Ok;
  }

  if (builder->loader) GY_GlyphLoader_Prepare(builder->loader);
  decoder->seac = true;
  error = decoder->parse_callback(decoder, static_cast<uint32_t>(bchar_index));
  if (!error) {
    // The accent's own hsbw would replace the advance and add to the bearing, so the values
    // reached after the base are saved, and put back even if the accent fails.
    GY_Vector left_bearing = builder->left_bearing, advance = builder->advance;
    builder->left_bearing = GY_Vector{0, 0};
    // side_bearing starts the pen from pos_x and pos_y, so this shifts the whole accent.
    builder->pos_x = wrap_sub(adx, asb);
    builder->pos_y = ady;
    error = decoder->parse_callback(decoder, static_cast<uint32_t>(achar_index));
    builder->left_bearing = left_bearing;
    builder->advance = advance;
    builder->pos_x = builder->pos_y = 0;
  }
  decoder->seac = false;
  return error;
}

// The othersubr handlers. args points at the first argument, count arguments follow; a handler returns the
// number of results it left from args on, or -1 for a malformed call.
struct OtherSubrResult {
  GY_Error error;
  // Zero or more is the number of results left from args on; -1 makes other_subr empty the stack,
  // and -2 makes it keep the arguments for pop.
  int32_t results;
};

// Interpolates between master designs, with the base values first and then the num_designs - 1
// deltas of each value. For 2 values and 3 designs, args 0 and 1 are the values, 2 and 3 the
// deltas of the first, 4 and 5 those of the second.
OtherSubrResult blend_values(T1_Decoder *decoder, GY_Fixed *args, int32_t count, int32_t values) {
  PS_Blend *blend = decoder->blend;
  if (!blend || count != values * int32_t(blend->num_designs)) return {GY_Err_Syntax_Error, 0};
  GY_Fixed *delta = args + values;
  for (int32_t i = 0; i < values; ++i) {
    GY_Fixed value = args[i];
    // Starts at 1 because the base value counts in full and just the deltas are weighted: 100 with
    // a delta of 40 at weight 0.25 gives 110.
    for (uint32_t m = 1; m < blend->num_designs; ++m)
      value = wrap_add(value, mul_fix(*delta++, blend->weight_vector[m]));
    args[i] = value;
  }
  return {GY_Err_Ok, values};
}

// Results overwrite the arguments in place on the interpreter's stack. x and y are the pen
// position, which the flex cases turn into points.
OtherSubrResult call_othersubr(T1_Decoder *decoder, int32_t subr, GY_Fixed *args, int32_t count, GY_Pos x, GY_Pos y,
                               uint32_t *seed) {
  T1_Builder *builder = &decoder->builder;
  const OtherSubrResult bad{GY_Err_Syntax_Error, 0};
  GY_Error error;
  switch (subr) {
    case 1:  // flex start
      if (count != 0) return bad;
      decoder->flex_state = 1;
      decoder->num_flex_vectors = 0;
      // The contour needs its start point before the flex moves begin, because move_to then leaves
      // parse_state alone.
      if ((error = t1_builder_start_point(builder, x, y)) || (error = t1_builder_check_points(builder, 6)))
        return {error, 0};
      return {GY_Err_Ok, 0};
    case 2: {  // flex vector
      if (count != 0 || !decoder->flex_state || decoder->num_flex_vectors > 6) return bad;
      // Seven vectors make six points. The first is a reference point and is not stored; 1 to 6
      // form two cubic curves, whose ends, 3 and 6, lie on the outline.
      int32_t idx = decoder->num_flex_vectors++;
      if (idx > 0) {
        // Room is checked again for each point, as other drawing operators may come between the
        // vectors and use up the six reserved at the start.
        if ((error = t1_builder_check_points(builder, 1))) return {error, 0};
        t1_builder_add_point(builder, x, y, idx == 3 || idx == 6);
      }
      return {GY_Err_Ok, 0};
    }
    case 0:  // flex end
      if (count != 3 || !decoder->flex_state || decoder->num_flex_vectors != 7) return bad;
      // Two results are counted for the pops that follow. Their values do not matter, since
      // set_current_point ignores its operands; flex_state stays set until that operator runs.
      return {GY_Err_Ok, 2};
    case 3:  // hint replacement
      if (count != 1) return bad;
      if (builder->hints_funcs)
        builder->hints_funcs->reset(builder->hints_funcs->hints, static_cast<uint32_t>(builder->current->n_points));
      // The single argument stays on the stack as the result, so a following pop and callsubr use
      // it as the subroutine number.
      return {GY_Err_Ok, 1};
    case 12:
    case 13:  // counter control: the stack is emptied by the caller
      return {GY_Err_Ok, -1};
    case 14: return blend_values(decoder, args, count, 1);
    case 15: return blend_values(decoder, args, count, 2);
    case 16: return blend_values(decoder, args, count, 3);
    case 17: return blend_values(decoder, args, count, 4);
    case 18: return blend_values(decoder, args, count, 6);
    case 19: {  // the weight vector into the BuildCharArray
      PS_Blend *blend = decoder->blend;
      if (count != 1 || !blend) return bad;
      int32_t start = args[0] >> 16;
      if (start < 0 || uint64_t(start) + blend->num_designs > decoder->len_buildchar) return bad;
      std::memcpy(decoder->buildchar + start, blend->weight_vector, blend->num_designs * sizeof(GY_Fixed));
      return {GY_Err_Ok, 0};
    }
    case 20:
    case 21:
    case 22:
    case 23:
      if (count != 2) return bad;
      if (subr == 20) args[0] = wrap_add(args[0], args[1]);
      else if (subr == 21) args[0] = wrap_sub(args[0], args[1]);
      else if (subr == 22) args[0] = mul_fix(args[0], args[1]);
      else if (args[1] == 0) return bad;
      else args[0] = div_fix(args[0], args[1]);
      return {GY_Err_Ok, 1};
    case 24: {
      if (count != 2 || !decoder->blend) return bad;
      int32_t idx = args[1] >> 16;
      // A len_buildchar of 0 rejects every index, so buildchar may be null in that case.
      if (idx < 0 || uint32_t(idx) >= decoder->len_buildchar) return bad;
      decoder->buildchar[idx] = args[0];
      return {GY_Err_Ok, 0};
    }
    case 25: {
      if (count != 1 || !decoder->blend) return bad;
      int32_t idx = args[0] >> 16;
      if (idx < 0 || uint32_t(idx) >= decoder->len_buildchar) return bad;
      args[0] = decoder->buildchar[idx];
      return {GY_Err_Ok, 1};
    }
    case 27:
      if (count != 4) return bad;
      // Keeps args[0] when args[2] is not above args[3], else takes args[1]: 5 6 1 2 gives 5, and
      // 5 6 2 1 gives 6.
      if (args[2] > args[3]) args[0] = args[1];
      return {GY_Err_Ok, 1};
    case 28: {  // a pseudo-random value in [0, 1)
      if (count != 0) return bad;
      GY_Fixed r = static_cast<GY_Fixed>(*seed + (*seed >= 0x8000 ? 1 : 0));
      *seed = static_cast<uint32_t>(mul_fix(static_cast<GY_Fixed>(*seed), static_cast<GY_Fixed>(0x10000 - *seed)));
      // A seed of zero would multiply to zero for good, so it is replaced.
      if (*seed == 0) *seed = 0x2873;
      // There are no arguments, yet the slot is there to write: it held the count operand of
      // callothersubr.
      args[0] = r;
      return {GY_Err_Ok, 1};
    }
    default: return {GY_Err_Ok, -2};  // unknown: the arguments wait for pop
  }
}

// The interpreter's registers while one charstring and the subroutines it calls run.
struct Machine {
  T1_Decoder *decoder;
  T1_Builder *builder;
  const PSH_T1_Hints_Funcs *hinter;
  // top points one past the last operand. Operands taken off stay readable above it until
  // something is pushed over them.
  GY_Fixed *stack, *top;
  // The byte range being run: zones[0] for the charstring itself, then one more for each nested
  // call.
  T1_Decoder_Zone *zone;
  GY_Pos x, y, orig_x;
  bool large_int;  // a large integer was pushed since the last operator
  // Known results are on the stack already and pop just counts them off; unknown ones have to be
  // raised back onto it.
  int32_t known_results, unknown_results;  // othersubr results left for pop
  uint32_t seed;
  bool done;  // the glyph (or its metrics) is complete
};

// The contour is closed first because that can drop points, and the hinter must be given the final
// count. Hints are applied before the loader adds the current outline.
GY_Error end_char(Machine &m, Op, GY_Fixed *) {
  T1_Builder *builder = m.builder;
  m.done = true;
  t1_builder_close_contour(builder);
  if (m.hinter) {
    if (m.hinter->close(m.hinter->hints, static_cast<uint32_t>(builder->current->n_points))) return GY_Err_Syntax_Error;
    if (GY_Error error = m.hinter->apply(m.hinter->hints, builder->current, builder->hints_globals,
                                         m.decoder->hint_mode))
      return error;
  }
  if (builder->loader) GY_GlyphLoader_Add(builder->loader);
  return GY_Err_Ok;
}

// hsbw and sbw: the side bearing and advance, and the start point.
GY_Error side_bearing(Machine &m, Op op, GY_Fixed *args) {
  T1_Builder *builder = m.builder;
  builder->parse_state = T1_PARSE_HAVE_WIDTH;
  builder->left_bearing.x = wrap_add(builder->left_bearing.x, args[0]);
  if (op == op_hsbw) {
    builder->advance = GY_Vector{args[1], 0};
    // pos_x carries the accent shift set by seac. orig_x keeps this start for stems, while x moves
    // on with the pen.
    m.orig_x = m.x = wrap_add(builder->pos_x, args[0]);
    m.y = builder->pos_y;
  } else {
    builder->left_bearing.y = wrap_add(builder->left_bearing.y, args[1]);
    builder->advance = GY_Vector{args[2], args[3]};
    m.x = wrap_add(builder->pos_x, args[0]);
    m.y = wrap_add(builder->pos_y, args[1]);
  }
  // When just the metrics are wanted, the run stops here, before any point is made.
  m.done = builder->metrics_only;
  return GY_Err_Ok;
}

GY_Error accent(Machine &m, Op, GY_Fixed *args) {
  // A component run through start_machine resets the decoder's stack and zones, so this machine
  // must not go on after seac; done ends its loop.
  m.done = true;
  return seac(m.decoder, args[0], args[1], args[2], args[3], args[4]);
}

GY_Error close_path(Machine &m, Op, GY_Fixed *) {
  T1_Builder *builder = m.builder;
  if (builder->parse_state == T1_PARSE_HAVE_MOVETO || builder->parse_state == T1_PARSE_HAVE_PATH)
    t1_builder_close_contour(builder);
  // After this a line or curve without a new moveto is refused by t1_builder_start_point.
  builder->parse_state = T1_PARSE_HAVE_WIDTH;
  return GY_Err_Ok;
}

// The step of an rmoveto or rlineto, or of its horizontal or vertical form.
void step(Machine &m, Op op, const GY_Fixed *args) {
  if (op == op_rmoveto || op == op_rlineto) {
    m.x = wrap_add(m.x, args[0]);
    m.y = wrap_add(m.y, args[1]);
  } else if (op == op_hmoveto || op == op_hlineto) {
    m.x = wrap_add(m.x, args[0]);
  } else {
    m.y = wrap_add(m.y, args[0]);
  }
}

GY_Error move_to(Machine &m, Op op, GY_Fixed *args) {
  step(m, op, args);
  // Within a flex, moves carry the pen from vector to vector and othersubr 2 turns the positions
  // into points, so the open contour must not be broken.
  if (!m.decoder->flex_state) {
    // T1_PARSE_START means that neither hsbw nor sbw has run yet.
    if (m.builder->parse_state == T1_PARSE_START) return GY_Err_Syntax_Error;
    m.builder->parse_state = T1_PARSE_HAVE_MOVETO;
  }
  return GY_Err_Ok;
}

GY_Error line_to(Machine &m, Op op, GY_Fixed *args) {
  // The start point goes in before the step, because the contour begins where the last moveto left
  // the pen.
  if (GY_Error error = t1_builder_start_point(m.builder, m.x, m.y)) return error;
  step(m, op, args);
  return t1_builder_add_point1(m.builder, m.x, m.y);
}

GY_Error curve_to(Machine &m, Op op, GY_Fixed *args) {
  GY_Error error;
  if ((error = t1_builder_start_point(m.builder, m.x, m.y)) || (error = t1_builder_check_points(m.builder, 3)))
    return error;
  GY_Fixed d[6];
  if (op == op_rrcurveto) {
    std::memcpy(d, args, sizeof d);
  } else if (op == op_hvcurveto) {
    // Starts horizontal and ends vertical: 10 20 30 40 from (0, 0) gives the points (10, 0), (30,
    // 30) and (30, 70).
    d[0] = args[0], d[1] = 0, d[2] = args[1], d[3] = args[2], d[4] = 0, d[5] = args[3];
  } else {
    // Starts vertical and ends horizontal: 10 20 30 40 from (0, 0) gives (0, 10), (20, 40) and
    // (60, 40).
    d[0] = 0, d[1] = args[0], d[2] = args[1], d[3] = args[2], d[4] = args[3], d[5] = 0;
  }
  for (int i = 0; i < 3; ++i) {
    m.x = wrap_add(m.x, d[2 * i]);
    m.y = wrap_add(m.y, d[2 * i + 1]);
    // The deltas add up from point to point; the first two points are cubic controls and the third
    // is the curve's end on the outline.
    t1_builder_add_point(m.builder, m.x, m.y, i == 2);
  }
  return GY_Err_Ok;
}

// The quotient comes out in 16.16 whether both operands are scaled or both are raw large integers:
// raw 100000 and 10 give 100000 * 65536 / 10, which is 10000 in 16.16.
GY_Error divide(Machine &m, Op, GY_Fixed *args) {
  *m.top++ = static_cast<GY_Fixed>(GY_MulDiv(args[0], kOne, args[1]));
  return GY_Err_Ok;
}

GY_Error other_subr(Machine &m, Op, GY_Fixed *args) {
  // The stack holds the arguments, then their count, then the othersubr number on top.
  int32_t subr = args[1] >> 16;
  int32_t count = args[0] >> 16;
  if (count < 0) return GY_Err_Syntax_Error;
  if (m.top - m.stack < count) return GY_Err_Stack_Underflow;
  m.top -= count;
  OtherSubrResult r = call_othersubr(m.decoder, subr, m.top, count, m.x, m.y, &m.seed);
  if (r.error) return r.error;
  if (r.results == -1) {
    m.top = m.stack;
  } else if (r.results == -2) {
    // top stays below the arguments, whose values remain in their slots; each pop then raises top
    // over one more.
    m.unknown_results = count;
  } else {
    // The results already lie from the lowered top on, so raising it is enough to put them on the
    // stack.
    m.top += r.results;
    m.known_results = r.results;
  }
  return GY_Err_Ok;
}

GY_Error call_subr(Machine &m, Op, GY_Fixed *args) {
  T1_Decoder *decoder = m.decoder;
  int32_t n = args[0] >> 16;
  // The depth test lets the zone index reach T1_MAX_SUBRS_CALLS, so zones needs one entry more
  // than that.
  if (n < 0 || uint32_t(n) >= decoder->num_subrs || m.zone - decoder->zones >= T1_MAX_SUBRS_CALLS)
    return GY_Err_Syntax_Error;
  const uint8_t *start = decoder->subrs ? decoder->subrs[n] : nullptr;
  if (!start) return GY_Err_Syntax_Error;
  const uint8_t *end;
  if (decoder->subrs_len) {
    // With a length table, the entry is taken to start at its first code byte and no lenIV bytes
    // are skipped.
    end = start + decoder->subrs_len[n];
  } else {
    // Subroutines laid out one after another; the table's last entry marks the end of the last one.
    end = decoder->subrs[n + 1];
    // Skips the lenIV bytes that precede the code; a negative lenIV means there are none.
    if (decoder->lenIV >= 0) start += decoder->lenIV;
    // Tested after the skip, so that an entry shorter than lenIV is refused too.
    if (!end || end < start) return GY_Err_Syntax_Error;
  }
  T1_Decoder_Zone *zone = ++m.zone;
  zone->base = zone->cursor = start;
  zone->limit = end;
  decoder->zone = zone;
  return GY_Err_Ok;
}

GY_Error return_from_subr(Machine &m, Op, GY_Fixed *) {
  // Zone 0 is the charstring itself and has no caller to go back to.
  if (m.zone == m.decoder->zones) return GY_Err_Syntax_Error;
  m.decoder->zone = --m.zone;
  return GY_Err_Ok;
}

GY_Error pop(Machine &m, Op, GY_Fixed *) {
  if (m.known_results > 0) {
    --m.known_results;
  } else if (m.unknown_results > 0) {
    if (m.top - m.stack >= T1_MAX_CHARSTRINGS_OPERANDS) return GY_Err_Syntax_Error;
    ++m.top;
    --m.unknown_results;
  } else {
    return GY_Err_Syntax_Error;
  }
  return GY_Err_Ok;
}

// Ends a flex. The two operands are ignored because the moves have already brought the pen to the
// end point.
GY_Error set_current_point(Machine &m, Op, GY_Fixed *) {
  if (m.decoder->flex_state != 1) return GY_Err_Syntax_Error;
  m.decoder->flex_state = 0;
  return GY_Err_Ok;
}

GY_Error no_effect(Machine &, Op, GY_Fixed *) { return GY_Err_Ok; }

// Vertical stems are given from the side bearing's x.
GY_Error stems(Machine &m, Op op, GY_Fixed *args) {
  // Without a hinter the stems are dropped; their operands have been taken off the stack by then.
  if (!m.hinter) return GY_Err_Ok;
  // Even entries are positions and odd ones widths, so just the even ones shift: a vstem of 20 and
  // 80 with orig_x 50 becomes 70 and 80.
  if (op == op_vstem || op == op_vstem3)
    for (int i = 0; i < (op == op_vstem ? 2 : 6); i += 2) args[i] = wrap_add(args[i], m.orig_x);
  if (op == op_hstem || op == op_vstem) m.hinter->stem(m.hinter->hints, op == op_hstem, args);
  else m.hinter->stem3(m.hinter->hints, op == op_hstem3, args);
  return GY_Err_Ok;
}

// Per operator: the operands it takes from the stack and its family.
// Operator families, each with its handler; a handler's args point at the operands it took from the stack.
enum class Family : uint8_t {
  // Has the value zero, so a table entry that is not filled in lands here and run_handler returns
  // a syntax error.
  kNone,
  kEndChar,
  kSideBearing,
  kAccent,
  kClosePath,
  kMoveTo,
  kLineTo,
  kCurveTo,
  kDivide,
  kOtherSubr,
  kCallSubr,
  kReturnFromSubr,
  kPop,
  kSetCurrentPoint,
  kNoEffect,
  kStems,
};

struct OpEntry {
  // The number of operands that must be on the stack; the parse loop removes them before the
  // handler runs.
  int8_t args;
  Family family;
};

// Built at compile time and indexed by Op. A new operator needs an entry here as well as a byte in
// one_byte_op or escape_op.
constexpr auto kOperators = [] {
  std::array<OpEntry, op_max> t{};
  t[op_endchar] = {0, Family::kEndChar};
  t[op_hsbw] = {2, Family::kSideBearing};
  t[op_sbw] = {4, Family::kSideBearing};
  t[op_seac] = {5, Family::kAccent};
  t[op_closepath] = {0, Family::kClosePath};
  t[op_rmoveto] = {2, Family::kMoveTo};
  t[op_hmoveto] = t[op_vmoveto] = {1, Family::kMoveTo};
  t[op_rlineto] = {2, Family::kLineTo};
  t[op_hlineto] = t[op_vlineto] = {1, Family::kLineTo};
  t[op_rrcurveto] = {6, Family::kCurveTo};
  t[op_hvcurveto] = t[op_vhcurveto] = {4, Family::kCurveTo};
  t[op_hstem] = t[op_vstem] = {2, Family::kStems};
  t[op_hstem3] = t[op_vstem3] = {6, Family::kStems};
  t[op_div] = {2, Family::kDivide};
  // Covers just the count and the othersubr number; other_subr takes the arguments itself, since
  // their number varies.
  t[op_callothersubr] = {2, Family::kOtherSubr};
  t[op_callsubr] = {1, Family::kCallSubr};
  t[op_return] = {0, Family::kReturnFromSubr};
  t[op_pop] = {0, Family::kPop};
  t[op_setcurrentpoint] = {2, Family::kSetCurrentPoint};
  t[op_dotsection] = {0, Family::kNoEffect};
  t[op_unknown15] = {2, Family::kNoEffect};
  return t;
}();

// A direct call per family, so that each handler is compiled into the interpreter's loop.
GY_Error run_handler(Family family, Machine &m, Op op, GY_Fixed *args) {
  switch (family) {
    case Family::kEndChar: return end_char(m, op, args);
    case Family::kSideBearing: return side_bearing(m, op, args);
    case Family::kAccent: return accent(m, op, args);
    case Family::kClosePath: return close_path(m, op, args);
    case Family::kMoveTo: return move_to(m, op, args);
    case Family::kLineTo: return line_to(m, op, args);
    case Family::kCurveTo: return curve_to(m, op, args);
    case Family::kDivide: return divide(m, op, args);
    case Family::kOtherSubr: return other_subr(m, op, args);
    case Family::kCallSubr: return call_subr(m, op, args);
    case Family::kReturnFromSubr: return return_from_subr(m, op, args);
    case Family::kPop: return pop(m, op, args);
    case Family::kSetCurrentPoint: return set_current_point(m, op, args);
    case Family::kNoEffect: return no_effect(m, op, args);
    case Family::kStems: return stems(m, op, args);
    case Family::kNone: break;
  }
  return GY_Err_Syntax_Error;
}

// A number operand: one to five bytes. A large integer is pushed as it is; the integers after it too, until an
// operator (div) uses them.
GY_Error push_number(Machine &m, uint8_t b, const uint8_t *&ip, const uint8_t *limit) {
  int32_t value;
  if (b <= 246) {
    // Bytes 32 to 246 give -107 to 107.
    value = int32_t(b) - 139;
  } else if (b <= 254) {
    if (ip >= limit) return GY_Err_Syntax_Error;
    int32_t w = *ip++;
    // Two bytes continue the range on both sides: 247 0 gives 108, 250 255 gives 1131, 251 0 gives
    // -108 and 254 255 gives -1131.
    value = b <= 250 ? (int32_t(b) - 247) * 256 + w + 108 : -(int32_t(b) - 251) * 256 - w - 108;
  } else {
    if (limit - ip < 4) return GY_Err_Syntax_Error;
    value = static_cast<int32_t>(gy_peek_u32(ip));
    ip += 4;
    // Integers this large would soon overflow the 16-bit whole part of a 16.16 value, so they are
    // kept unshifted for a div to bring down.
    if (value > 32000 || value < -32000) m.large_int = true;
  }
  if (m.top - m.stack >= T1_MAX_CHARSTRINGS_OPERANDS) return GY_Err_Syntax_Error;
  *m.top++ = m.large_int ? value : static_cast<GY_Fixed>(uint32_t(value) << 16);
  return GY_Err_Ok;
}

Machine start_machine(T1_Decoder *decoder, const uint8_t *charstring, unsigned long length) {
  T1_Builder *builder = &decoder->builder;
  decoder->top = decoder->stack;
  if (!decoder->seac) decoder->operators_run = 0;  // a seac's components count with their glyph
  T1_Decoder_Zone *zone = decoder->zones;
  zone->base = zone->cursor = charstring;
  zone->limit = charstring + length;
  decoder->zone = zone;
  builder->parse_state = T1_PARSE_START;
  // Values stored by othersubrs 19 and 24 do not carry over from one charstring to the next.
  if (decoder->buildchar && decoder->len_buildchar)
    std::memset(decoder->buildchar, 0, decoder->len_buildchar * sizeof(GY_Fixed));
  uint32_t v = decoder->random_value;
  // Folds the higher bits into 16, with a fixed value in place of 0. The same random_value
  // therefore gives the same sequence in each run.
  uint32_t seed = (v ^ (v >> 10) ^ (v >> 20)) & 0xFFFF;
  if (seed == 0) seed = 0x7384;
  const PSH_T1_Hints_Funcs *hinter = builder->hints_funcs;
  // Opens the hint recorder for this charstring; end_char closes and applies it.
  if (hinter) hinter->open(hinter->hints);
  return Machine{
      decoder, builder, hinter, decoder->stack, decoder->stack, zone, builder->pos_x, builder->pos_y, builder->pos_x,
      false,   0,       0,      seed,           false};
}

}  // namespace

extern "C" {

// ---- The builder ----

void t1_builder_init(T1_Builder *builder, GY_Face *face, GY_Size *size, GY_GlyphSlot *slot, bool hinting) {
  // Leaves the shift, the bearing, metrics_only and no_recurse at zero or false, so a caller that
  // wants other values sets them after this call.
  std::memset(builder, 0, sizeof *builder);
  builder->parse_state = T1_PARSE_START;
  builder->load_points = true;
  builder->face = face;
  builder->glyph = slot;
  builder->memory = face->memory;
  // Without a slot, loader and current stay null; the builder functions then store no points and a
  // run yields just the metrics.
  if (slot) {
    GY_GlyphLoader *loader = slot->internal->loader;
    builder->loader = loader;
    builder->base = &loader->base.outline;
    builder->current = &loader->current.outline;
    GY_GlyphLoader_Rewind(loader);
    builder->hints_globals = size ? static_cast<PSH_Globals>(size->internal) : nullptr;
    builder->hints_funcs = hinting ? static_cast<const PSH_T1_Hints_Funcs *>(slot->internal->glyph_hints) : nullptr;
  }
  builder->funcs = t1_builder_funcs;
}

void t1_builder_done(T1_Builder *builder) {
  // base is set whenever glyph is, as t1_builder_init fills both from the slot.
  if (builder->glyph) builder->glyph->outline = *builder->base;
}

GY_Error t1_builder_check_points(T1_Builder *builder, int32_t count) {
  if (!builder->loader) return GY_Err_Ok;
  return GY_GlyphLoader_CheckPoints(builder->loader, static_cast<uint32_t>(count), 0);
}

// Makes no room itself, so t1_builder_check_points must have succeeded first. With load_points
// off, points are counted but not stored.
void t1_builder_add_point(T1_Builder *builder, GY_Pos x, GY_Pos y, bool on_curve) {
  GY_Outline *outline = builder->current;
  if (builder->load_points && outline) {
    outline->points[outline->n_points] = GY_Vector{whole_units(x), whole_units(y)};
    outline->tags[outline->n_points] = on_curve ? GY_CURVE_TAG_ON : GY_CURVE_TAG_CUBIC;
  }
  if (outline) ++outline->n_points;
}

GY_Error t1_builder_add_point1(T1_Builder *builder, GY_Pos x, GY_Pos y) {
  GY_Error error = t1_builder_check_points(builder, 1);
  if (!error) t1_builder_add_point(builder, x, y, true);
  return error;
}

GY_Error t1_builder_add_contour(T1_Builder *builder) {
  GY_Outline *outline = builder->current;
  if (!outline) return GY_Err_Ok;
  if (!builder->load_points) {
    ++outline->n_contours;
    return GY_Err_Ok;
  }
  GY_Error error = GY_GlyphLoader_CheckPoints(builder->loader, 0, 1);
  if (error) return error;
  // Ends the previous contour at the last point so far, which also covers a moveto that came
  // without a closepath.
  if (outline->n_contours > 0) outline->contours[outline->n_contours - 1] = static_cast<int16_t>(outline->n_points - 1);
  ++outline->n_contours;
  return GY_Err_Ok;
}

// Called before drawing, but acts just on the first line or curve after a moveto, so a moveto that
// draws nothing leaves no contour behind.
GY_Error t1_builder_start_point(T1_Builder *builder, GY_Pos x, GY_Pos y) {
  if (builder->parse_state == T1_PARSE_HAVE_PATH) return GY_Err_Ok;
  if (builder->parse_state != T1_PARSE_HAVE_MOVETO) return GY_Err_Invalid_File_Format;
  builder->parse_state = T1_PARSE_HAVE_PATH;
  GY_Error error = t1_builder_add_contour(builder);
  if (!error) error = t1_builder_add_point1(builder, x, y);
  return error;
}

void t1_builder_close_contour(T1_Builder *builder) {
  GY_Outline *outline = builder->current;
  if (!outline || !builder->load_points) return;
  // A contour starts one past the end of the contour before it, or at 0 for the first.
  int32_t first = outline->n_contours <= 1 ? 0 : outline->contours[outline->n_contours - 2] + 1;
  if (outline->n_points > 1 && first >= 0 && first < outline->n_points - 1) {
    int32_t last = outline->n_points - 1;
    const GY_Vector &p1 = outline->points[first];
    const GY_Vector &pl = outline->points[last];
    // An end point equal to the start is dropped, since the contour closes by itself: a square
    // drawn with five points keeps four. A control point is kept because its curve needs it.
    if (p1.x == pl.x && p1.y == pl.y && outline->tags[last] == GY_CURVE_TAG_ON) --outline->n_points;
  }
  if (outline->n_contours > 0) {
    // A lone point is no contour, so both are taken back. Two equal points shrink to one above and
    // to none here.
    if (first == outline->n_points - 1) {
      --outline->n_contours;
      --outline->n_points;
    } else {
      outline->contours[outline->n_contours - 1] = static_cast<int16_t>(outline->n_points - 1);
    }
  }
}

// ---- The decoder ----

int32_t t1_lookup_glyph_by_stdcharcode(T1_Decoder *decoder, int32_t charcode) {
  // Failure is -1 because 0 is a valid glyph index.
  if (charcode < 0 || charcode > 255 || !decoder->psnames) return -1;
  const char *name = decoder->psnames->adobe_std_strings(decoder->psnames->adobe_std_encoding[charcode]);
  if (!name) return -1;
  for (uint32_t n = 0; n < decoder->num_glyphs; ++n) {
    const char *glyph_name = decoder->glyph_names[n];
    if (glyph_name && glyph_name[0] == name[0] && std::strcmp(glyph_name, name) == 0) return static_cast<int32_t>(n);
  }
  return -1;
}

GY_Error t1_decoder_init(T1_Decoder *decoder, GY_Face *face, GY_Size *size, GY_GlyphSlot *slot, char **glyph_names,
                         PS_Blend *blend, bool hinting, int32_t hint_mode, T1_Decoder_Callback callback) {
  // The subroutine tables, lenIV, buildchar and random_value are zero after init, so a caller has
  // to set them before the parse.
  std::memset(decoder, 0, sizeof *decoder);
  decoder->psnames = static_cast<const GY_Service_PsCMaps *>(
      gy_module_get_service(&face->driver->root, GY_SERVICE_ID_POSTSCRIPT_CMAPS));
  // The builder is still all zero at this point, so a t1_decoder_done after this failure does
  // nothing.
  if (!decoder->psnames) return GY_Err_Unimplemented_Feature;
  t1_builder_init(&decoder->builder, face, size, slot, hinting);
  decoder->num_glyphs = static_cast<uint32_t>(face->num_glyphs);
  decoder->glyph_names = glyph_names;
  decoder->hint_mode = hint_mode;
  decoder->blend = blend;
  decoder->parse_callback = callback;
  decoder->funcs = t1_decoder_funcs;
  return GY_Err_Ok;
}

void t1_decoder_done(T1_Decoder *decoder) { t1_builder_done(&decoder->builder); }

GY_Error t1_decoder_parse_charstrings(T1_Decoder *decoder, const uint8_t *charstring, unsigned long length) {
  Machine m = start_machine(decoder, charstring, length);
  // Tests the current zone alone, so a subroutine that runs out without a return ends the whole
  // parse with GY_Err_Ok.
  while (m.zone->cursor < m.zone->limit) {
    const uint8_t *ip = m.zone->cursor, *limit = m.zone->limit;
    uint8_t b = *ip++;
    if (b >= 32) {
      if (GY_Error error = push_number(m, b, ip, limit)) return error;
      m.zone->cursor = ip;
      continue;
    }
    Op op;
    if (b == 12) {
      if (ip >= limit) return GY_Err_Syntax_Error;
      op = escape_op(*ip++);
    } else {
      op = one_byte_op(b);
    }
    if (op == op_none) return GY_Err_Syntax_Error;
    // Counts across subroutine calls: the depth is limited, but calls repeated at each level could
    // still multiply into a very long run.
    if (++decoder->operators_run > T1_MAX_GLYPH_OPERATORS) return GY_Err_Syntax_Error;
    // Stored before the handler runs, because callsubr switches zones and return resumes from this
    // cursor.
    m.zone->cursor = ip;

    // Arguments of an unknown othersubr can still be popped after a callsubr or return, but no
    // longer after other operators.
    if (op != op_callsubr && op != op_return && op != op_pop) m.unknown_results = 0;
    m.large_int = false;
    const OpEntry &entry = kOperators[op];
    if (m.top - m.stack < entry.args) return GY_Err_Stack_Underflow;
    // The handler's args equal the lowered top, so a handler that pushes writes over its own
    // operands and must read them first.
    m.top -= entry.args;
    GY_Error error = run_handler(entry.family, m, op, m.top);
    if (error || m.done) return error;
    decoder->top = m.top;
  }
  return GY_Err_Ok;
}

// Filled by position, so the order must match the members of T1_Builder_Funcs.
const T1_Builder_Funcs t1_builder_funcs = {
    t1_builder_init,       t1_builder_done,        t1_builder_check_points, t1_builder_add_point,
    t1_builder_add_point1, t1_builder_add_contour, t1_builder_start_point,  t1_builder_close_contour,
};

const T1_Decoder_Funcs t1_decoder_funcs = {t1_decoder_init, t1_decoder_done, t1_decoder_parse_charstrings};

}  // extern "C"
