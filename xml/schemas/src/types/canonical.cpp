// Canonical texts of values. Numbers are printed by our own code, independent of the C locale:
// floating-point values in the fourteen-digit exponent form, seconds in the shortest form of
// fourteen significant digits.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quorle/memory.h"
#include "types/datatypes_internal.h"
#include "types/text_builder.h"

namespace quorle::schemas {

namespace {

// Used in two senses: digits after the point in the scientific form, but significant digits in the
// general form. So 1.5 prints as 1.50000000000000e+00 in the first and as 1.5 in the second.
constexpr int kPrecision = 14;

// Writes the "%01.14e" form with XML Schema's names of the special values; the length.
size_t formatScientific(char (&buf)[32], double d) {
  // These names must be chosen before std::to_chars runs, which would write its own lower-case
  // spellings. No terminating zero is written in either branch, so callers have to use the
  // returned length.
  const char *special = std::isnan(d) ? "NaN" : std::isinf(d) ? (d < 0 ? "-INF" : "INF") : nullptr;
  if (special != nullptr) {
    size_t n = strlen(special);
    memcpy(buf, special, n);
    return n;
  }
  // The longest finite form, such as -1.79769313486232e+308, takes 22 characters. It always fits
  // the 32 bytes, which is why the error code of the result is not looked at.
  return static_cast<size_t>(std::to_chars(buf, buf + sizeof(buf), d, std::chars_format::scientific, kPrecision).ptr -
                             buf);
}

// Appends the "%.14g" form.
void appendGeneral(Text &out, double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof(buf), d, std::chars_format::general, kPrecision);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// Zeros are added on the left up to minDigits, and a longer number is never cut: 7 with two digits
// gives "07", 12345 with four stays "12345".
void appendUnsigned(Text &out, uint64_t n, int minDigits = 1) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof(buf), n);
  for (int pad = minDigits - static_cast<int>(r.ptr - buf); pad > 0; pad--) out.append('0');
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// The digits of a decimal: its words from the first non-zero one, the later ones as eight digits.
Text decimalDigits(const xmlSchemaValDecimal &d) {
  // Each word holds eight decimal digits, hi being the most significant. Words after the first
  // need their leading zeros back: mi 12 and lo 345 mean 1200000345, and without the padding they
  // would read as 12345. The first word is not padded, so no leading zeros appear.
  Text s;
  if (d.hi != 0) {
    appendUnsigned(s, d.hi);
    appendUnsigned(s, d.mi, 8);
    appendUnsigned(s, d.lo, 8);
  } else if (d.mi != 0) {
    appendUnsigned(s, d.mi);
    appendUnsigned(s, d.lo, 8);
  } else {
    appendUnsigned(s, d.lo);
  }
  return s;
}

// Sign and frac are ignored, so a negative zero prints without a minus sign.
bool isZero(const xmlSchemaValDecimal &d) { return d.lo == 0 && d.mi == 0 && d.hi == 0; }

void appendDecimal(Text &out, const xmlSchemaValDecimal &d) {
  if (isZero(d)) {
    out.append("0.0");
    return;
  }
  if (d.sign) out.append('-');
  Text digits = decimalDigits(d);
  // The point is placed by counting frac digits from the right of the digit string. With digits
  // "1234" and frac 2, the last branch writes "12", the point and "34".
  const size_t frac = d.frac;
  if (frac == 0) {
    out.append(digits);
    out.append(".0");
  } else if (frac >= digits.size()) {
    // Zeros right after the point are not in the digit string, since the words carry no leading
    // zeros. For 0.05 the digits are "5" and frac is 2, so one zero is put back before the 5.
    out.append("0.");
    out.appendRepeated('0', frac - digits.size());
    out.append(digits);
  } else {
    out.append(digits.c_str(), digits.size() - frac);
    out.append('.');
    out.append(digits.c_str() + digits.size() - frac);
  }
}

// Unlike appendDecimal, this reads no frac and writes no point, so it suits only values of the
// integer kinds.
void appendInteger(Text &out, const xmlSchemaValDecimal &d) {
  if (isZero(d)) {
    out.append('0');
    return;
  }
  if (d.sign) out.append('-');
  out.append(decimalDigits(d));
}

void appendYear(Text &out, int32_t year) {
  if (year < 0) out.append('-');
  // The year is widened to 64 bits before it is negated, because the smallest int32_t has no
  // positive counterpart in 32 bits. The sign is written apart so that it does not count as one of
  // the four digits: -44 gives "-0044".
  appendUnsigned(out, year < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(year)) : static_cast<uint64_t>(year), 4);
}

void appendTime(Text &out, const xmlSchemaValDate &d) {
  appendUnsigned(out, d.hour, 2);
  out.append(':');
  appendUnsigned(out, d.min, 2);
  out.append(':');
  // The general form has no minimum width, so the leading zero is added by hand: 5.25 gives
  // "05.25", and 5 gives "05".
  if (d.sec < 10) out.append('0');
  appendGeneral(out, d.sec);
}

void appendDate(Text &out, const xmlSchemaValDate &d) {
  appendYear(out, d.year);
  out.append('-');
  appendUnsigned(out, d.mon, 2);
  out.append('-');
  appendUnsigned(out, d.day, 2);
}

void appendDuration(Text &out, const xmlSchemaValDuration &dur) {
  // One sign stands for the whole duration, and from here on only magnitudes are used. This relies
  // on months and seconds not having opposite signs.
  if (dur.mon < 0 || dur.sec < 0) out.append('-');
  const uint64_t months = static_cast<uint64_t>(llabs(static_cast<long long>(dur.mon)));
  double rest = std::fabs(dur.sec);
  // The seconds are split from the largest unit down, each step taking its whole units out of the
  // rest. 93784.5 leaves 7384.5 after 1 day, 184.5 after 2 hours and 4.5 after 3 minutes; with 14
  // months the text is P1Y2M1DT2H3M4.5S. Zero fields are written too, so an empty duration gives
  // P0Y0M0DT0H0M0S.
  const auto days = static_cast<uint64_t>(rest / 86400);
  rest -= static_cast<double>(days) * 86400;
  const auto hours = static_cast<uint64_t>(rest / 3600);
  rest -= static_cast<double>(hours) * 3600;
  const auto minutes = static_cast<uint64_t>(rest / 60);
  rest -= static_cast<double>(minutes) * 60;
  out.append('P');
  appendUnsigned(out, months / 12);
  out.append('Y');
  appendUnsigned(out, months % 12);
  out.append('M');
  appendUnsigned(out, days);
  out.append("DT");
  appendUnsigned(out, hours);
  out.append('H');
  appendUnsigned(out, minutes);
  out.append('M');
  appendGeneral(out, rest);
  out.append('S');
}

// The date fields to print: moved to UTC when the value carries a time zone.
bool printedDate(const xmlSchemaVal *v, xmlSchemaValDate *out) {
  if (!v->value.date.tz_flag) {
    *out = v->value.date;
    return true;
  }
  // The moved date is a separate value owned here. Its fields are copied out before it is freed,
  // and the caller's value keeps its own zone.
  xmlSchemaValPtr utc = normalizeDate(v);
  if (utc == nullptr) return false;
  *out = utc->value.date;
  xmlSchemaFreeValue(utc);
  return true;
}

// 0 with the text, 1 for kinds without a canonical form, -1 on failure.
int canonical(const xmlSchemaVal *v, Text &out) {
  switch (v->type) {
    case XML_SCHEMAS_STRING:
      // A null string counts as the empty text here, whereas the token-like kinds below fail on
      // it.
      if (v->value.str != nullptr) out.append(reinterpret_cast<const char *>(v->value.str));
      return 0;
    case XML_SCHEMAS_NORMSTRING:
      if (v->value.str != nullptr) {
        out.append(reinterpret_cast<const char *>(v->value.str));
        // The replacement works on the copy in out, so the value itself is unchanged. It relies on
        // out being empty on entry, as it walks the whole buffer.
        for (size_t i = 0; i < out.size(); i++)
          if (out[i] == '\t' || out[i] == '\n' || out[i] == '\r') out[i] = ' ';
      }
      return 0;
    case XML_SCHEMAS_TOKEN:
    case XML_SCHEMAS_LANGUAGE:
    case XML_SCHEMAS_NMTOKEN:
    case XML_SCHEMAS_NAME:
    case XML_SCHEMAS_NCNAME:
    case XML_SCHEMAS_ID:
    case XML_SCHEMAS_IDREF:
    case XML_SCHEMAS_ENTITY:
    case XML_SCHEMAS_NOTATION:
    case XML_SCHEMAS_ANYURI: {
      // A notation keeps its text as a qualified name, the other kinds of this group as a plain
      // string.
      const xmlChar *s = v->type == XML_SCHEMAS_NOTATION ? v->value.qname.name : v->value.str;
      if (s == nullptr) return -1;
      // xmlSchemaCollapseString returns null when the text needs no change, so null here means
      // that s itself is used. xmlFree accepts that null.
      xmlChar *collapsed = xmlSchemaCollapseString(s);
      out.append(reinterpret_cast<const char *>(collapsed != nullptr ? collapsed : s));
      xmlFree(collapsed);
      return 0;
    }
    case XML_SCHEMAS_QNAME:
      if (v->value.qname.name == nullptr) return -1;
      // The namespace is spelled out in braces and no prefix is written, so names that differ only
      // in prefix get the same text.
      if (v->value.qname.uri != nullptr) {
        out.append('{');
        out.append(reinterpret_cast<const char *>(v->value.qname.uri));
        out.append('}');
      }
      out.append(reinterpret_cast<const char *>(v->value.qname.name));
      return 0;
    case XML_SCHEMAS_DECIMAL: appendDecimal(out, v->value.decimal); return 0;
    case XML_SCHEMAS_INTEGER:
    case XML_SCHEMAS_NPINTEGER:
    case XML_SCHEMAS_NINTEGER:
    case XML_SCHEMAS_NNINTEGER:
    case XML_SCHEMAS_PINTEGER:
    case XML_SCHEMAS_INT:
    case XML_SCHEMAS_UINT:
    case XML_SCHEMAS_LONG:
    case XML_SCHEMAS_ULONG:
    case XML_SCHEMAS_SHORT:
    case XML_SCHEMAS_USHORT:
    case XML_SCHEMAS_BYTE:
    case XML_SCHEMAS_UBYTE: appendInteger(out, v->value.decimal); return 0;
    case XML_SCHEMAS_BOOLEAN: out.append(v->value.b ? "true" : "false"); return 0;
    case XML_SCHEMAS_DURATION: appendDuration(out, v->value.dur); return 0;
    case XML_SCHEMAS_GYEAR: appendYear(out, v->value.date.year); return 0;
    // The number of leading hyphens tells these kinds apart: month 5 is "--05", day 9 is "---09",
    // and the two together are "--05-09".
    case XML_SCHEMAS_GMONTH:
      out.append("--");
      appendUnsigned(out, v->value.date.mon, 2);
      return 0;
    case XML_SCHEMAS_GDAY:
      out.append("---");
      appendUnsigned(out, v->value.date.day, 2);
      return 0;
    case XML_SCHEMAS_GMONTHDAY:
      out.append("--");
      appendUnsigned(out, v->value.date.mon, 2);
      out.append('-');
      appendUnsigned(out, v->value.date.day, 2);
      return 0;
    case XML_SCHEMAS_GYEARMONTH:
      appendYear(out, v->value.date.year);
      out.append('-');
      appendUnsigned(out, v->value.date.mon, 2);
      return 0;
    case XML_SCHEMAS_TIME:
    case XML_SCHEMAS_DATE:
    case XML_SCHEMAS_DATETIME: {
      xmlSchemaValDate d{};
      if (!printedDate(v, &d)) return -1;
      // Date and time parts are shared by the three kinds, with the "T" only where both are
      // present. The "Z" is right for any zoned value because d has already been moved:
      // 2024-01-01T01:30:00+02:00 prints as 2023-12-31T23:30:00Z.
      if (v->type != XML_SCHEMAS_TIME) appendDate(out, d);
      if (v->type == XML_SCHEMAS_DATETIME) out.append('T');
      if (v->type != XML_SCHEMAS_DATE) appendTime(out, d);
      if (v->value.date.tz_flag) out.append('Z');
      return 0;
    }
    case XML_SCHEMAS_FLOAT:
    case XML_SCHEMAS_DOUBLE: {
      char buf[32];
      // A float is widened to double first, so its binary rounding shows in the digits: the float
      // 0.1 prints as 1.00000001490116e-01.
      out.append(buf, formatScientific(buf, v->type == XML_SCHEMAS_FLOAT ? v->value.f : v->value.d));
      return 0;
    }
    case XML_SCHEMAS_HEXBINARY:
    case XML_SCHEMAS_BASE64BINARY:
      if (v->value.hex.str == nullptr) return -1;
      out.append(reinterpret_cast<const char *>(v->value.hex.str));
      return 0;
    // The placeholder is still handed to the caller as text, so 1 has to be told apart from 0
    // before the text is used.
    default: out.append("???"); return 1;
  }
}

}  // namespace

}  // namespace quorle::schemas

using namespace quorle::schemas;

extern "C" {

// On 0 or 1 the caller owns the text and releases it with xmlFree; on -1 from a failed conversion
// the pointer is left null. Only val itself is printed, not the values chained after it.
int xmlSchemaGetCanonValue(xmlSchemaValPtr val, const xmlChar **retValue) {
  if (val == nullptr || retValue == nullptr) return -1;
  *retValue = nullptr;
  if (val->type == XML_SCHEMAS_FLOAT || val->type == XML_SCHEMAS_DOUBLE) {
    // The common case of numeric output, without a string in between.
    char buf[32];
    // The buffer has no terminating zero, so the copy is bounded by n.
    size_t n = formatScientific(buf, val->type == XML_SCHEMAS_FLOAT ? val->value.f : val->value.d);
    *retValue = xmlStrndup(reinterpret_cast<const xmlChar *>(buf), static_cast<int>(n));
    return *retValue == nullptr ? -1 : 0;
  }
  Text text;
  int r = canonical(val, text);
  if (r < 0) return -1;
  *retValue = text.copy();
  // A failed copy takes precedence: even a result of 1 becomes -1 when there is no text to return.
  return *retValue == nullptr ? -1 : r;
}

int xmlSchemaGetCanonValueWhtsp(xmlSchemaValPtr val, const xmlChar **retValue, xmlSchemaWhitespaceValueType ws) {
  if (val == nullptr || retValue == nullptr) return -1;
  // The range test depends on the enumeration running from preserve through replace to collapse.
  // An unknown mode is refused before retValue is touched.
  if (ws < XML_SCHEMA_WHITESPACE_PRESERVE || ws > XML_SCHEMA_WHITESPACE_COLLAPSE) return -1;
  *retValue = nullptr;
  // The mode matters for these two kinds only; any other value gets its usual canonical text
  // whatever ws says.
  if (val->type != XML_SCHEMAS_STRING && val->type != XML_SCHEMAS_NORMSTRING)
    return xmlSchemaGetCanonValue(val, retValue);
  const xmlChar *s = val->value.str != nullptr ? val->value.str : reinterpret_cast<const xmlChar *>("");
  xmlChar *changed = nullptr;
  // A normalized string has its tabs and line breaks replaced even under the preserve mode. Both
  // helpers return null for a text that needs no change, and the text is then duplicated so that
  // the caller always gets a string of its own to free.
  if (ws == XML_SCHEMA_WHITESPACE_COLLAPSE) changed = xmlSchemaCollapseString(s);
  else if (ws == XML_SCHEMA_WHITESPACE_REPLACE || val->type == XML_SCHEMAS_NORMSTRING)
    changed = xmlSchemaWhiteSpaceReplace(s);
  *retValue = changed != nullptr ? changed : xmlStrdup(s);
  return *retValue == nullptr ? -1 : 0;
}

}  // extern "C"
