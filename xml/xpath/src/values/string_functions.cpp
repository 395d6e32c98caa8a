// The core functions on strings: string, string-length, concat, contains, starts-with, the substring
// family, normalize-space, translate, and escape-uri of the XQuery functions namespace. Lengths and
// positions count UTF-8 characters; searches work on bytes.
#include <cmath>

#include "values/functions_internal.h"

using namespace quorle::xpath;

namespace {

// Casts the top to a string and pops it; null (with error 11 when checking) when that fails.
xmlXPathObjectPtr pop_string(xmlXPathParserContextPtr ctxt, bool check) {
  cast_top(ctxt, XPATH_STRING);
  // When checking, a value that is not a string ends the call before the pop; otherwise it is
  // popped first and released below.
  if (check && !check_top(ctxt, XPATH_STRING)) return nullptr;
  xmlXPathObjectPtr obj = valuePop(ctxt);
  if (obj != nullptr && obj->type != XPATH_STRING) {
    xmlXPathReleaseObject(ctxt->context, obj);
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return nullptr;
  }
  if (obj == nullptr) xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
  return obj;
}

// Arguments left null are passed on as they are, so error paths can hand over whatever they
// managed to pop.
void release(xmlXPathParserContextPtr ctxt, xmlXPathObjectPtr a, xmlXPathObjectPtr b = nullptr,
             xmlXPathObjectPtr c = nullptr) {
  xmlXPathReleaseObject(ctxt->context, a);
  xmlXPathReleaseObject(ctxt->context, b);
  xmlXPathReleaseObject(ctxt->context, c);
}

// The two string arguments of a two-argument function, popped last first (that one checked as pop_string
// checks); false, with neither left popped, when either fails.
bool pop_two_strings(xmlXPathParserContextPtr ctxt, int nargs, bool check_second, xmlXPathObjectPtr *first,
                     xmlXPathObjectPtr *second) {
  // The null test on ctxt is made here because the callers make none of their own. The second
  // argument was pushed last, so it lies on top.
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 2)) return false;
  *second = pop_string(ctxt, check_second);
  if (*second == nullptr) return false;
  *first = pop_string(ctxt, false);
  if (*first == nullptr) {
    release(ctxt, *second);
    return false;
  }
  return true;
}

// XPath's rounding of substring positions: halves round up.
double round_position(double x) {
  // For 1.5, t is 1 and 1.5 >= 1.5 gives 2; for 2.4, the test against 2.5 fails and 2 remains.
  double t = std::trunc(x);
  return x >= t + 0.5 ? t + 1 : t;
}

// The byte length of the UTF-8 character at p, or 0 when it is not well formed.
int utf8_length(const xmlChar *p) {
  if (p[0] < 0x80) return 1;
  if ((p[0] & 0xC0) != 0xC0) return 0;
  int len = 1;
  // Each 1 bit that follows the first in the lead byte asks for one continuation byte. For 0xE2
  // (11100010) two shifts leave the top bit set, so p[1] and p[2] are tested and len ends at 3. A
  // terminating 0 fails the test, so the loop does not read past the end of the string.
  for (xmlChar lead = static_cast<xmlChar>(p[0] << 1); lead & 0x80; lead = static_cast<xmlChar>(lead << 1)) {
    if ((p[len] & 0xC0) != 0x80) return 0;
    len++;
  }
  return len;
}

bool is_hex(xmlChar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_unreserved(xmlChar c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
}

bool is_reserved(xmlChar c) {
  return c == ';' || c == '/' || c == '?' || c == ':' || c == '@' || c == '&' || c == '=' || c == '+' || c == '$' ||
         c == ',';
}

}  // namespace

extern "C" {

void xmlXPathStringFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr) return;
  if (nargs == 0) {
    // With no argument the context node's text is the result. The wrapper takes the new string
    // over, so it is not freed here.
    valuePush(ctxt, xmlXPathCacheWrapString(ctxt->context, xmlXPathCastNodeToString(ctxt->context->node)));
    return;
  }
  if (!check_arity(ctxt, nargs, 1)) return;
  xmlXPathObjectPtr cur = valuePop(ctxt);
  if (cur == nullptr) {
    xmlXPathErr(ctxt, XPATH_INVALID_OPERAND);
    return;
  }
  valuePush(ctxt, xmlXPathCacheConvertString(ctxt->context, cur));
}

// Characters are counted, so "é" gives 1 although it takes two bytes. Without an argument the
// context node's text is measured, and a missing node counts as 0.
void xmlXPathStringLengthFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr) return;
  if (nargs == 0) {
    int length = 0;
    if (ctxt->context->node != nullptr) {
      xmlChar *content = xmlXPathCastNodeToString(ctxt->context->node);
      length = xmlUTF8Strlen(content);
      xmlFree(content);
    }
    valuePush(ctxt, xmlXPathCacheNewFloat(ctxt->context, length));
    return;
  }
  if (!check_arity(ctxt, nargs, 1)) return;
  cast_top(ctxt, XPATH_STRING);
  if (!check_top(ctxt, XPATH_STRING)) return;
  xmlXPathObjectPtr cur = valuePop(ctxt);
  valuePush(ctxt, xmlXPathCacheNewFloat(ctxt->context, xmlUTF8Strlen(cur->stringValue)));
  release(ctxt, cur);
}

// Works from the last argument back to the first, putting each one in front of what is already
// joined: concat("a", "b", "c") holds "c", then "bc", then "abc".
void xmlXPathConcatFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr) return;
  if (nargs < 2) {
    xmlXPathErr(ctxt, XPATH_INVALID_ARITY);
    return;
  }
  cast_top(ctxt, XPATH_STRING);
  xmlXPathObjectPtr acc = valuePop(ctxt);
  if (acc == nullptr || acc->type != XPATH_STRING) {
    release(ctxt, acc);
    return;
  }
  for (nargs--; nargs > 0; nargs--) {
    cast_top(ctxt, XPATH_STRING);
    xmlXPathObjectPtr arg = valuePop(ctxt);
    if (arg == nullptr || arg->type != XPATH_STRING) {
      release(ctxt, arg, acc);
      xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
      return;
    }
    xmlChar *joined = xmlStrcat(arg->stringValue, acc->stringValue);
    // xmlStrcat extends its first string, possibly moving it, so arg must drop its pointer before
    // it is released or the joined text would be freed with it.
    arg->stringValue = nullptr;
    xmlFree(acc->stringValue);
    acc->stringValue = joined;
    release(ctxt, arg);
  }
  valuePush(ctxt, acc);
}

void xmlXPathContainsFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  xmlXPathObjectPtr hay, needle;
  if (!pop_two_strings(ctxt, nargs, true, &hay, &needle)) return;
  // An empty needle is found at the very start, so the answer for it is true.
  bool found = xmlStrstr(hay->stringValue, needle->stringValue) != nullptr;
  valuePush(ctxt, xmlXPathCacheNewBoolean(ctxt->context, found));
  release(ctxt, hay, needle);
}

void xmlXPathStartsWithFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  xmlXPathObjectPtr hay, prefix;
  if (!pop_two_strings(ctxt, nargs, true, &hay, &prefix)) return;
  int n = xmlStrlen(prefix->stringValue);
  // n is a byte count, as xmlStrncmp expects. An empty prefix matches without a comparison.
  bool starts = n == 0 || xmlStrncmp(hay->stringValue, prefix->stringValue, n) == 0;
  valuePush(ctxt, xmlXPathCacheNewBoolean(ctxt->context, starts));
  release(ctxt, hay, prefix);
}

// The arguments come off in reverse: length, start, string. The result runs from round(start) up
// to, but not including, round(start) + round(length), held as a zero-based range from i to l. For
// ("12345", 1.5, 2.6) the rounded values are 2 and 3, so i is 1, l is 4 and the result is "234".
void xmlXPathSubstringFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr) return;
  if (nargs < 2 || nargs > 3) {
    xmlXPathErr(ctxt, XPATH_INVALID_ARITY);
    return;
  }
  double len = 0;
  if (nargs == 3) {
    cast_top(ctxt, XPATH_NUMBER);
    if (!check_top(ctxt, XPATH_NUMBER)) return;
    xmlXPathObjectPtr l = valuePop(ctxt);
    len = l->numberValue;
    release(ctxt, l);
  }
  cast_top(ctxt, XPATH_NUMBER);
  if (!check_top(ctxt, XPATH_NUMBER)) return;
  xmlXPathObjectPtr s = valuePop(ctxt);
  double start = s->numberValue;
  release(ctxt, s);
  cast_top(ctxt, XPATH_STRING);
  if (!check_top(ctxt, XPATH_STRING)) return;
  xmlXPathObjectPtr str = valuePop(ctxt);
  // xmlUTF8Strlen returns -1 for malformed text; i < m then fails below and the result is the
  // empty string.
  double m = xmlUTF8Strlen(str->stringValue);
  if (nargs == 2) {
    len = m;
    // Raising start to 1 lets a length of m reach the end from wherever the substring begins, so a
    // start of minus infinity yields the whole string.
    if (start < 1.0) start = 1.0;
  }
  xmlChar *ret = nullptr;
  // The sum is NaN when either value is NaN or when they are opposite infinities, so one test
  // covers these cases. They give the empty string, as does an infinite start.
  if (!xmlXPathIsNaN(start + len) && !xmlXPathIsInf(start)) {
    // Positions are kept in doubles and bounded by the length, so huge ones saturate.
    double i = round_position(start);
    double l;
    if (xmlXPathIsInf(len) == 1) {
      l = m;
      // Without this, a start of -42 would pull the end back to m - 43 and lose the whole string.
      if (i < 1) i = 1;
    } else if (xmlXPathIsInf(len) == -1 || len < 0) {
      l = 0;
    } else {
      l = round_position(len);
    }
    i -= 1;
    l += i;
    // The start is clamped only after the end is computed, so positions before the string still
    // use up length: ("12345", 0, 3) has i = -1 and l = 2, then i = 0, which gives "12".
    if (i < 0) i = 0;
    if (l > m) l = m;
    if (l > i && i < m) ret = xmlUTF8Strsub(str->stringValue, static_cast<int>(i), static_cast<int>(l - i));
  }
  if (ret == nullptr) valuePush(ctxt, xmlXPathCacheNewString(ctxt->context, BAD_CAST ""));
  else valuePush(ctxt, xmlXPathCacheWrapString(ctxt->context, ret));
  release(ctxt, str);
}

void xmlXPathSubstringBeforeFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  xmlXPathObjectPtr str, find;
  if (!pop_two_strings(ctxt, nargs, false, &str, &find)) return;
  const xmlChar *point = xmlStrstr(str->stringValue, find->stringValue);
  // The pointer difference is the byte length of the part before the first match: "1999/04/01"
  // with "/" gives "1999". A match at the start gives the empty string.
  xmlChar *ret = point != nullptr ? xmlStrndup(str->stringValue, static_cast<int>(point - str->stringValue))
                                  : xmlStrdup(BAD_CAST "");
  if (ret != nullptr) valuePush(ctxt, xmlXPathCacheWrapString(ctxt->context, ret));
  release(ctxt, str, find);
}

void xmlXPathSubstringAfterFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  xmlXPathObjectPtr str, find;
  if (!pop_two_strings(ctxt, nargs, false, &str, &find)) return;
  const xmlChar *point = xmlStrstr(str->stringValue, find->stringValue);
  // The match is skipped by its byte length. An empty search string skips nothing, so the whole
  // string is copied.
  xmlChar *ret = xmlStrdup(point != nullptr ? point + xmlStrlen(find->stringValue) : BAD_CAST "");
  if (ret != nullptr) valuePush(ctxt, xmlXPathCacheWrapString(ctxt->context, ret));
  release(ctxt, str, find);
}

void xmlXPathNormalizeFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr) return;
  if (nargs == 0) {
    valuePush(ctxt, xmlXPathCacheWrapString(ctxt->context, xmlXPathCastNodeToString(ctxt->context->node)));
    // The string just pushed now serves as the single argument, so the code below handles both
    // forms.
    nargs = 1;
  }
  if (!check_arity(ctxt, nargs, 1)) return;
  cast_top(ctxt, XPATH_STRING);
  if (!check_top(ctxt, XPATH_STRING)) return;
  xmlXPathObjectPtr obj = valuePop(ctxt);
  // Normalised in place: the text only shrinks.
  xmlChar *text = obj->stringValue;
  const xmlChar *src = text;
  xmlChar *dst = text;
  while (is_blank(*src)) src++;
  // A run of blanks is only remembered, and one space is written once a non-blank follows, so
  // trailing blanks vanish: "  a  b " becomes "a b". dst cannot overtake src, because each space
  // written stands for at least one blank already read.
  bool pending_blank = false;
  for (; *src != 0; src++) {
    if (is_blank(*src)) {
      pending_blank = true;
      continue;
    }
    if (pending_blank) *dst++ = ' ';
    pending_blank = false;
    *dst++ = *src;
  }
  *dst = 0;
  // The same object goes back on the stack, so it must not be released here.
  valuePush(ctxt, obj);
}

// Each character of str found in from is replaced by the one at the same position in to, or
// dropped if to is shorter. With ("--aaa--", "abc-", "ABC"), "a" becomes "A", while "-" has offset
// 3, not below max 3, and is dropped, giving "AAA".
void xmlXPathTranslateFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 3)) return;
  cast_top(ctxt, XPATH_STRING);
  xmlXPathObjectPtr to = valuePop(ctxt);
  cast_top(ctxt, XPATH_STRING);
  xmlXPathObjectPtr from = valuePop(ctxt);
  cast_top(ctxt, XPATH_STRING);
  xmlXPathObjectPtr str = valuePop(ctxt);
  // All three are popped before the types are tested, so one release covers every way this can
  // fail.
  if (to == nullptr || from == nullptr || str == nullptr || to->type != XPATH_STRING || from->type != XPATH_STRING ||
      str->type != XPATH_STRING) {
    release(ctxt, str, from, to);
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return;
  }
  int max = xmlUTF8Strlen(to->stringValue);
  xmlBufferPtr out = xmlBufferCreate();
  if (out != nullptr) {
    for (const xmlChar *cptr = str->stringValue; *cptr != 0;) {
      int len = utf8_length(cptr);
      if (len == 0) {
        QUORLE_GENERIC_ERROR("xmlXPathTranslateFunction: Invalid UTF8 string\n");
        break;
      }
      // The offset counts characters and is that of the first occurrence, so a character repeated
      // in from keeps its first mapping.
      int offset = xmlUTF8Strloc(from->stringValue, cptr);
      if (offset < 0) {
        xmlBufferAdd(out, cptr, len);
      } else if (offset < max) {
        const xmlChar *point = xmlUTF8Strpos(to->stringValue, offset);
        if (point != nullptr) xmlBufferAdd(out, point, xmlUTF8Strsize(point, 1));
      }
      cptr += len;
    }
  }
  const xmlChar *result = out != nullptr ? xmlBufferContent(out) : nullptr;
  // result points into the buffer, so the push must come before the buffer is freed.
  valuePush(ctxt, xmlXPathCacheNewString(ctxt->context, result != nullptr ? result : BAD_CAST ""));
  xmlBufferFree(out);
  release(ctxt, str, from, to);
}

void xmlXPathEscapeUriFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (ctxt == nullptr || !check_arity(ctxt, nargs, 2)) return;
  bool escape_reserved = xmlXPathPopBoolean(ctxt) != 0;
  // A popped 0 can mean false or a failed pop, so the error code decides whether to go on.
  if (ctxt->error != 0) return;
  cast_top(ctxt, XPATH_STRING);
  xmlXPathObjectPtr str = valuePop(ctxt);
  if (str == nullptr || str->type != XPATH_STRING) {
    release(ctxt, str);
    xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
    return;
  }
  constexpr char HEX[] = "0123456789ABCDEF";
  xmlBufferPtr out = xmlBufferCreate();
  if (out != nullptr) {
    for (const xmlChar *p = str->stringValue; *p != 0; p++) {
      // An escape already present, such as "%20", keeps its percent sign and is not escaped twice.
      // The tests run left to right, so a string ending in "%" stops at p[1] and p[2] is not read.
      bool keep = is_unreserved(*p) || (*p == '%' && is_hex(p[1]) && is_hex(p[2])) ||
                  (!escape_reserved && is_reserved(*p));
      if (keep) {
        xmlBufferAdd(out, p, 1);
      } else {
        // The high four bits come first: a space, 0x20, becomes "%20". Characters of several bytes
        // are escaped byte by byte, so "é" (C3 A9) becomes "%C3%A9".
        xmlChar esc[3] = {'%', static_cast<xmlChar>(HEX[*p >> 4]), static_cast<xmlChar>(HEX[*p & 0xF])};
        xmlBufferAdd(out, esc, 3);
      }
    }
  }
  const xmlChar *result = out != nullptr ? xmlBufferContent(out) : nullptr;
  valuePush(ctxt, xmlXPathCacheNewString(ctxt->context, result != nullptr ? result : BAD_CAST ""));
  xmlBufferFree(out);
  release(ctxt, str);
}

}  // extern "C"
