// CFF DICT data: operands and operators read into a top or private dictionary record through one table of
// field handlers. Numbers become 16.16 here; reals keep their decimal exponent apart where the font matrix
// needs the precision.
#include <cstddef>

#include "cff.h"

namespace {

// Turns a run of encoded operands and operators into field writes on a caller's record.
// cff_parser_init binds the record and the code bits of its kind, then cff_parser_run walks the
// bytes, keeping only a pointer to where each operand starts; no number is decoded until an
// operator arrives. The operator's code, with the record's bits added, picks a table entry, and
// apply_field decodes the operands as that entry asks and stores them by byte offset or hands over
// to a reader. Because the stack holds pointers, the input bytes must stay in place until the run
// returns.
constexpr int32_t kPowerTens[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
constexpr long kDigitLimit = 0x0CCCCCCC;  // one more digit would overflow 32 bits
constexpr long kLargestInteger = 0x7FFF;  // the integer part 16.16 holds

// Decides how operands are decoded and stored: kFixedThousand keeps a thousand times the value,
// kDelta turns a list of differences into running totals, and kEnd closes the table that the
// operator search walks.
enum Kind : int32_t { kEnd, kNumber, kFixed, kFixedThousand, kString, kBool, kDelta, kCallback };

using Reader = GY_Error (*)(CFF_Parser *parser);

struct FieldHandler {
  Kind kind;
  // The operator byte, or 0x100 plus the second byte of an escaped operator, combined with the
  // bits of the record kind.
  uint32_t code;
  uint32_t offset;
  uint8_t width;
  Reader reader;
  // Capacity of the target array, read for kDelta alone; count_offset then locates the one-byte
  // field that takes the number of entries.
  uint32_t array_max;
  uint32_t count_offset;
};

GY_Fixed parse_fixed_scaled(const uint8_t *p, const uint8_t *limit, int32_t power_ten);

// The operand stack as it stands: bottom first.
inline long operand_count(const CFF_Parser *parser) { return parser->top - parser->stack; }

int32_t parse_num(CFF_Parser *parser, const uint8_t *p) {
  // The shift drops the fraction downwards, so -1.5 becomes -2. A real beyond 32767 has already
  // become 0 in cff_parse_real, while an integer operand of the same size comes through whole.
  if (*p == 30) return cff_parse_real(p, parser->limit, 0, nullptr) >> 16;
  return cff_parse_integer(p, parser->limit);
}

GY_Fixed parse_fixed(CFF_Parser *parser, const uint8_t *p) {
  if (*p == 30) return cff_parse_real(p, parser->limit, 0, nullptr);
  return parse_fixed_scaled(p, parser->limit, 0);
}

// An integer times 10^power_ten in 16.16; beyond what 16.16 holds the value is 0, as for reals.
GY_Fixed parse_fixed_scaled(const uint8_t *p, const uint8_t *limit, int32_t power_ten) {
  if (*p == 30) return cff_parse_real(p, limit, power_ten, nullptr);
  int64_t value = cff_parse_integer(p, limit);
  for (int32_t i = 0; i < power_ten && value != 0; ++i) {
    value *= 10;
    // Testing after each step ends the loop early: 2 with a power of 3 gives 2000, but 33 reaches
    // 33000 and yields 0.
    if (value > kLargestInteger || value < -kLargestInteger) return 0;
  }
  if (value > kLargestInteger || value < -kLargestInteger) return 0;
  return static_cast<GY_Fixed>(value * 65536);
}

// The first font-matrix element with the decimal exponent that keeps its digits: value = result x 10^scaling.
GY_Fixed parse_fixed_dynamic(const uint8_t *p, const uint8_t *limit, int32_t *scaling) {
  if (*p == 30) return cff_parse_real(p, limit, 0, scaling);
  int32_t number = cff_parse_integer(p, limit);
  long magnitude = number < 0 ? -long(number) : number;
  *scaling = 0;
  if (magnitude <= kLargestInteger) return static_cast<GY_Fixed>(long(number) * 65536);
  int digits = 5;
  while (digits < 10 && magnitude >= kPowerTens[digits]) ++digits;
  // Chooses the divisor that leaves the most digits before the point without passing 32767. 123456
  // has six digits and 12345 fits, so it becomes 12345.6 with scaling 1; 40000 does not fit as it
  // stands, so it becomes 4000.0 with scaling 1.
  if (magnitude / kPowerTens[digits - 5] > kLargestInteger) {
    *scaling = digits - 4;
    return static_cast<GY_Fixed>(GY_DivFix(number, kPowerTens[digits - 4]));
  }
  *scaling = digits - 5;
  return static_cast<GY_Fixed>(GY_DivFix(number, kPowerTens[digits - 5]));
}

// The first element alone sets the scale for all six. 0.001 comes back as 1.0 with scaling -3, so
// t is 3, the other elements are read times 1000 and units_per_em becomes 1000. An element that
// passes 32767 after that scaling is stored as 0.
GY_Error parse_font_matrix(CFF_Parser *parser) {
  auto *dict = static_cast<CFF_Top_Dict *>(parser->object);
  if (operand_count(parser) < 6) return GY_Err_Stack_Underflow;
  const uint8_t **data = parser->stack;
  int32_t scaling;
  GY_Fixed xx = parse_fixed_dynamic(data[0], parser->limit, &scaling);
  int32_t t = -scaling;
  // A t above 9 would index past kPowerTens, and a negative t would mean a first element too large
  // for 16.16. Both cases store the unit matrix with one unit per em and still report success.
  if (t < 0 || t > 9) {
    dict->font_matrix = GY_Matrix{0x10000, 0, 0, 0x10000};
    dict->font_offset = GY_Vector{0, 0};
    dict->units_per_em = 1;
    return GY_Err_Ok;
  }
  dict->font_matrix.xx = xx;
  dict->font_matrix.yx = parse_fixed_scaled(data[1], parser->limit, t);
  dict->font_matrix.xy = parse_fixed_scaled(data[2], parser->limit, t);
  dict->font_matrix.yy = parse_fixed_scaled(data[3], parser->limit, t);
  dict->font_offset.x = parse_fixed_scaled(data[4], parser->limit, t);
  dict->font_offset.y = parse_fixed_scaled(data[5], parser->limit, t);
  dict->units_per_em = static_cast<uint32_t>(kPowerTens[t]);
  return GY_Err_Ok;
}

GY_Error parse_font_bbox(CFF_Parser *parser) {
  auto *dict = static_cast<CFF_Top_Dict *>(parser->object);
  if (operand_count(parser) < 4) return GY_Err_Stack_Underflow;
  const uint8_t **data = parser->stack;
  // No shift follows the rounding, so the box stays in 16.16.
  dict->font_bbox.xMin = GY_RoundFix(parse_fixed(parser, data[0]));
  dict->font_bbox.yMin = GY_RoundFix(parse_fixed(parser, data[1]));
  dict->font_bbox.xMax = GY_RoundFix(parse_fixed(parser, data[2]));
  dict->font_bbox.yMax = GY_RoundFix(parse_fixed(parser, data[3]));
  return GY_Err_Ok;
}

GY_Error parse_private_dict(CFF_Parser *parser) {
  auto *dict = static_cast<CFF_Top_Dict *>(parser->object);
  if (operand_count(parser) < 2) return GY_Err_Stack_Underflow;
  // The size is the lower operand and the offset the upper one.
  dict->private_size = static_cast<uint32_t>(parse_num(parser, parser->stack[0]));
  dict->private_offset = static_cast<uint32_t>(parse_num(parser, parser->stack[1]));
  return GY_Err_Ok;
}

GY_Error parse_cid_ros(CFF_Parser *parser) {
  auto *dict = static_cast<CFF_Top_Dict *>(parser->object);
  if (operand_count(parser) < 3) return GY_Err_Stack_Underflow;
  // Registry and ordering are string ids, kept as numbers; only the supplement is a plain signed
  // value.
  dict->cid_registry = static_cast<uint32_t>(parse_num(parser, parser->stack[0]));
  dict->cid_ordering = static_cast<uint32_t>(parse_num(parser, parser->stack[1]));
  dict->cid_supplement = parse_num(parser, parser->stack[2]);
  return GY_Err_Ok;
}

// Must agree with the code cff_parser_run builds after byte 12; adding 0x100 keeps an escaped
// operator apart from the single-byte operator of the same number.
constexpr uint32_t escape(uint32_t b) { return 0x100 + b; }

// Writes four bytes at the field's offset, so the named member has to be 32 bits wide.
#define TOP(kind, op, field) \
  FieldHandler { kind, CFF_CODE_TOPDICT | (op), offsetof(CFF_Top_Dict, field), 4, nullptr, 0, 0 }
#define TOP_BOOL(op, field) \
  FieldHandler { kBool, CFF_CODE_TOPDICT | (op), offsetof(CFF_Top_Dict, field), 1, nullptr, 0, 0 }
#define TOP_CALLBACK(op, reader) \
  FieldHandler { kCallback, CFF_CODE_TOPDICT | (op), 0, 0, reader, 0, 0 }
#define PRIV(kind, op, field) \
  FieldHandler { kind, CFF_CODE_PRIVATE | (op), offsetof(CFF_Private, field), 4, nullptr, 0, 0 }
#define PRIV_BOOL(op, field) \
  FieldHandler { kBool, CFF_CODE_PRIVATE | (op), offsetof(CFF_Private, field), 1, nullptr, 0, 0 }
// The count member must be a single byte, and max must not exceed the array's length, as
// apply_field clamps to nothing else.
#define PRIV_DELTA(op, field, max, count)                                                                        \
  FieldHandler {                                                                                                 \
    kDelta, CFF_CODE_PRIVATE | (op), offsetof(CFF_Private, field), 4, nullptr, max, offsetof(CFF_Private, count) \
  }

// Searched from the front until the code matches or kEnd is met, so the last entry has to stay
// last. The kind bits in each code mean that operator 19 in a top dictionary finds no entry,
// instead of writing a private field's offset into the wrong record.
constexpr FieldHandler kFieldHandlers[] = {
    TOP(kString, 0, version),
    TOP(kString, 1, notice),
    TOP(kString, escape(0), copyright),
    TOP(kString, 2, full_name),
    TOP(kString, 3, family_name),
    TOP(kString, 4, weight),
    TOP_BOOL(escape(1), is_fixed_pitch),
    TOP(kFixed, escape(2), italic_angle),
    TOP(kFixed, escape(3), underline_position),
    TOP(kFixed, escape(4), underline_thickness),
    TOP(kNumber, escape(5), paint_type),
    TOP(kNumber, escape(6), charstring_type),
    TOP_CALLBACK(escape(7), parse_font_matrix),
    TOP(kNumber, 13, unique_id),
    TOP_CALLBACK(5, parse_font_bbox),
    TOP(kNumber, escape(8), stroke_width),
    TOP(kNumber, 15, charset_offset),
    TOP(kNumber, 16, encoding_offset),
    TOP(kNumber, 17, charstrings_offset),
    TOP_CALLBACK(18, parse_private_dict),
    TOP(kNumber, escape(20), synthetic_base),
    TOP(kString, escape(21), embedded_postscript),
    TOP_CALLBACK(escape(30), parse_cid_ros),
    TOP(kNumber, escape(31), cid_font_version),
    TOP(kNumber, escape(32), cid_font_revision),
    TOP(kNumber, escape(33), cid_font_type),
    TOP(kNumber, escape(34), cid_count),
    TOP(kNumber, escape(35), cid_uid_base),
    TOP(kNumber, escape(36), cid_fd_array_offset),
    TOP(kNumber, escape(37), cid_fd_select_offset),
    TOP(kString, escape(38), cid_font_name),

    PRIV_DELTA(6, blue_values, 14, num_blue_values),
    PRIV_DELTA(7, other_blues, 10, num_other_blues),
    PRIV_DELTA(8, family_blues, 14, num_family_blues),
    PRIV_DELTA(9, family_other_blues, 10, num_family_other_blues),
    PRIV(kFixedThousand, escape(9), blue_scale),
    PRIV(kNumber, escape(10), blue_shift),
    PRIV(kNumber, escape(11), blue_fuzz),
    PRIV(kNumber, 10, standard_width),
    PRIV(kNumber, 11, standard_height),
    PRIV_DELTA(escape(12), snap_widths, 13, num_snap_widths),
    PRIV_DELTA(escape(13), snap_heights, 13, num_snap_heights),
    PRIV_BOOL(escape(14), force_bold),
    PRIV(kFixed, escape(15), force_bold_threshold),
    PRIV(kNumber, escape(16), lenIV),
    PRIV(kNumber, escape(17), language_group),
    PRIV(kFixed, escape(18), expansion_factor),
    PRIV(kNumber, escape(19), initial_random_seed),
    PRIV(kNumber, 19, local_subrs_offset),
    PRIV(kNumber, 20, default_width),
    PRIV(kNumber, 21, nominal_width),
    FieldHandler{kEnd, 0, 0, 0, nullptr, 0, 0},
};

#undef TOP
#undef TOP_BOOL
#undef TOP_CALLBACK
#undef PRIV
#undef PRIV_BOOL
#undef PRIV_DELTA

// Copies through memcpy because the target is known only as a byte offset into an untyped record.
void store(void *object, const FieldHandler &field, uint32_t offset, int32_t value) {
  uint8_t *q = static_cast<uint8_t *>(object) + offset;
  switch (field.width) {
    case 1: *q = static_cast<uint8_t>(value); break;
    case 2: {
      auto v = static_cast<int16_t>(value);
      std::memcpy(q, &v, 2);
      break;
    }
    default: std::memcpy(q, &value, 4); break;
  }
}

// Runs one handler on the operands seen since the last operator.
GY_Error apply_field(CFF_Parser *parser, const FieldHandler &field) {
  long count = operand_count(parser);
  // An empty delta list is legal and stores a count of 0; for the other kinds a missing operand is
  // an error, reported here before a callback makes its own count.
  if (field.kind != kDelta && count == 0) return GY_Err_Invalid_Argument;
  const uint8_t *first = parser->stack[0];
  switch (field.kind) {
    case kNumber:
    case kString:
    case kBool: store(parser->object, field, field.offset, parse_num(parser, first)); break;
    case kFixed: store(parser->object, field, field.offset, parse_fixed(parser, first)); break;
    case kFixedThousand: store(parser->object, field, field.offset, parse_fixed_scaled(first, parser->limit, 3)); break;
    case kDelta: {
      // Surplus operands are dropped without an error, which keeps the writes inside the array.
      if (count > static_cast<long>(field.array_max)) count = field.array_max;
      static_cast<uint8_t *>(parser->object)[field.count_offset] = static_cast<uint8_t>(count);
      uint32_t sum = 0;
      for (long i = 0; i < count; ++i) {
        // The operands -15 15 450 10 are stored as -15, 0, 450 and 460.
        sum += static_cast<uint32_t>(parse_num(parser, parser->stack[i]));  // deltas wrap like the font's own sums
        store(parser->object, field, field.offset + 4 * static_cast<uint32_t>(i), static_cast<int32_t>(sum));
      }
      break;
    }
    case kCallback: return field.reader(parser);
    case kEnd: break;
  }
  return GY_Err_Ok;
}

}  // namespace

extern "C" {

// Needed before the first run. A run resets the stack and the input range itself but takes the
// record and its code bits from here.
void cff_parser_init(CFF_Parser *parser, uint32_t code, void *object) {
  std::memset(parser, 0, sizeof *parser);
  parser->top = parser->stack;
  parser->object_code = code;
  parser->object = object;
}

// Decodes one operand at p, which must be readable. An operand cut off by the limit reads as 0.
// One byte covers -107 to 107, and the two-byte forms carry on from there: 247 0 is 108, 250 255
// is 1131 and 251 0 is -108.
int32_t cff_parse_integer(const uint8_t *p, const uint8_t *limit) {
  int32_t b0 = *p;
  if (b0 == 28) {
    if (limit - p < 3) return 0;
    return gy_peek_s16(p + 1);
  }
  if (b0 == 29) {
    if (limit - p < 5) return 0;
    return gy_peek_s32(p + 1);
  }
  if (b0 < 247) return b0 - 139;
  if (limit - p < 2) return 0;
  if (b0 < 251) return (b0 - 247) * 256 + p[1] + 108;
  return -(b0 - 251) * 256 - p[1] - 108;
}

// Gathers the significant digits into number and tracks the decimal point apart from them, then
// scales once at the end. Without scaling the result is the value times 10^power_ten in 16.16, or
// 0 if it does not fit; with scaling the exponent goes back to the caller.
GY_Fixed cff_parse_real(const uint8_t *start, const uint8_t *limit, int32_t power_ten, int32_t *scaling) {
  const uint8_t *p = start;
  long number = 0, exponent = 0, exponent_add = 0, integer_length = 0, fraction_length = 0;
  bool negative = false, exponent_negative = false;
  if (scaling) *scaling = 0;
  // Starting at phase 4 makes the first call step over the leading byte 30 before it reads a
  // nibble.
  unsigned phase = 4, nibble = 0;
  // The next nibble, high one first; false at the limit.
  auto next = [&]() {
    if (phase) {
      if (++p >= limit) return false;
    }
    nibble = (*p >> phase) & 0xF;
    phase = 4 - phase;
    return true;
  };

  for (;;) {
    if (!next()) return 0;
    // The minus nibble is tested before the general stop at values above 9; the other way round it
    // would end the number.
    if (nibble == 0xE) negative = true;
    else if (nibble > 9) break;
    else if (number >= kDigitLimit) ++exponent_add;
    else if (nibble || number) {
      // Leading zeros are not counted. Digits that no longer fit raise exponent_add instead, so
      // the magnitude is kept though the digits are lost.
      ++integer_length;
      number = number * 10 + nibble;
    }
  }
  if (nibble == 0xA)
    for (;;) {
      if (!next()) return 0;
      if (nibble >= 10) break;
      // Zeros straight after the point only move the exponent: 0.06 ends with number 6, one
      // fraction digit and exponent_add -1.
      if (!nibble && !number) --exponent_add;
      else if (number < kDigitLimit && fraction_length < 9) {
        ++fraction_length;
        number = number * 10 + nibble;
      }
    }
  if (nibble == 0xC) {
    exponent_negative = true;
    nibble = 0xB;
  }
  if (nibble == 0xB) {
    for (;;) {
      if (!next()) return 0;
      if (nibble >= 10) break;
      exponent = exponent * 10 + nibble;
      // Stops the exponent growing without bound; a real with such an exponent counts as 0
      // whatever its sign.
      if (exponent > 1000) return 0;
    }
    if (exponent_negative) exponent = -exponent;
  }
  exponent += power_ten + exponent_add;

  long result;
  if (scaling) {
    long digits = integer_length + fraction_length;
    long e = exponent + integer_length;  // value = number x 10^(e - digits)
    if (digits <= 5) {
      if (number > kLargestInteger) {
        // 40000 becomes 4000.0 and the exponent rises by one to make up for it.
        result = GY_DivFix(number, 10);
        *scaling = static_cast<int32_t>(e - digits + 1);
      } else if (e > 0 && (e < 5 ? e : 5) >= digits) {
        long k = e < 5 ? e : 5;
        // Appends the zeros the exponent stands for, up to five digits: 1E2 has e 3, becomes 100
        // and leaves scaling 0.
        number *= kPowerTens[k - digits];
        e -= k;
        if (number > kLargestInteger) {
          // Exact, because a number this large here has just been given at least one trailing
          // zero.
          number /= 10;
          ++e;
        }
        result = number * 65536;
        *scaling = static_cast<int32_t>(e);
      } else {
        // Fewer places than digits to move: keep every digit and let the exponent carry the rest.
        result = number * 65536;
        *scaling = static_cast<int32_t>(e - digits);
      }
    } else if (number / kPowerTens[digits - 5] > kLargestInteger) {
      // 0.000488281 leaves number 488281, six digits and e -3. As 48828 is too large, it is
      // divided by 100 into 4882.81 with scaling -7.
      result = GY_DivFix(number, kPowerTens[digits - 4]);
      *scaling = static_cast<int32_t>(e - 4);
    } else {
      result = GY_DivFix(number, kPowerTens[digits - 5]);
      *scaling = static_cast<int32_t>(e - 5);
    }
  } else {
    integer_length += exponent;
    fraction_length -= exponent;
    // Outside these bounds the value is either past 32767 or too small to show in 16.16. The upper
    // bound also keeps the table index below in range.
    if (integer_length > 5 || integer_length < -5) return 0;
    // Digits beyond the ninth place cannot show in 16.16; drop them so the divisor stays in the table. (Leading
    // zeros of a small value are not such digits: 0.06 keeps its 6.)
    while (fraction_length > 9) {
      number /= 10;
      --fraction_length;
    }
    if (fraction_length > 0) {
      if (number / kPowerTens[fraction_length] > kLargestInteger) return 0;
      // 0.039625 read with a power of 3 arrives as number 39625 with three fraction digits left,
      // which gives 39.625.
      result = GY_DivFix(number, kPowerTens[fraction_length]);
    } else {
      int64_t whole = int64_t(number) * kPowerTens[-fraction_length];
      if (whole > kLargestInteger) return 0;
      result = static_cast<long>(whole * 65536);
    }
  }
  // The sign is applied last, so the limits above need to test magnitudes only.
  return static_cast<GY_Fixed>(negative ? -result : result);
}

GY_Error cff_parser_run(CFF_Parser *parser, const uint8_t *start, const uint8_t *limit) {
  parser->start = parser->cursor = start;
  parser->limit = limit;
  parser->top = parser->stack;
  const uint8_t *p = start;
  while (p < limit) {
    uint8_t v = *p;
    if (v >= 27 && v != 31) {
      // An operand: note where it starts and pass over its bytes.
      if (parser->top - parser->stack >= CFF_MAX_DICT_OPERANDS) return GY_Err_Invalid_Argument;
      *parser->top++ = p;
      if (v == 30) {
        for (;;) {
          // A real that ends without its closing 0xF nibble fails the whole dictionary.
          if (++p >= limit) return GY_Err_Invalid_Argument;
          if ((*p & 0xF0) == 0xF0 || (*p & 0x0F) == 0x0F) break;
        }
        ++p;
        continue;
      }
      long step = v == 28 ? 3 : v == 29 ? 5 : v >= 247 ? 2 : 1;
      // An integer cut off by the end moves p to the limit, so no operator can follow it and it is
      // never applied.
      p = limit - p > step ? p + step : limit;
      continue;
    }
    uint32_t code = v;
    if (v == 12) {
      if (++p >= limit) return GY_Err_Invalid_Argument;
      code = 0x100 + *p;
    }
    ++p;
    code |= parser->object_code;
    // An operator without an entry for this record kind is passed over, not refused.
    for (const FieldHandler *field = kFieldHandlers; field->kind != kEnd; ++field) {
      if (field->code != code) continue;
      parser->cursor = p;
      GY_Error error = apply_field(parser, *field);
      if (error) return error;
      break;
    }
    // Runs for unknown operators too; otherwise their operands would sit below those of the next
    // operator, and handlers read from the bottom.
    parser->top = parser->stack;
  }
  parser->cursor = limit;
  return GY_Err_Ok;
}

}  // extern "C"
