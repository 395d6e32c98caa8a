// White-space normalisation of lexical texts: replace, collapse, strip and the collapsed length.
#include <cstring>

#include "quorle/memory.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// The plain space 0x20 is left out because it is what the other three are turned into: a text with
// no other blank needs no replacing.
constexpr bool isControlBlank(xmlChar c) { return c == 0x09 || c == 0x0A || c == 0x0D; }

}  // namespace

// The caller owns the returned copy. Null also stands for a text with nothing to trim, while a
// text of blanks only gives an empty string.
xmlChar *strip(const xmlChar *value) {
  if (value == nullptr) return nullptr;
  const xmlChar *start = value;
  while (isBlank(*start)) start++;
  const xmlChar *end = start + strlen(reinterpret_cast<const char *>(start));
  const xmlChar *stop = end;
  while (stop > start && isBlank(stop[-1])) stop--;
  if (start == value && stop == end) return nullptr;
  return xmlStrndup(start, static_cast<int>(stop - start));
}

// The result is never longer than the value, so its length plus the terminator is room enough. A
// run of blanks is written only when a character follows it, which drops the trailing run: "  a \t
// b " becomes "a b".
void collapseInto(const xmlChar *value, xmlChar *out) {
  const xmlChar *in = value;
  while (isBlank(*in)) in++;
  while (*in != 0) {
    if (isBlank(*in)) {
      while (isBlank(*in)) in++;
      if (*in != 0) *out++ = ' ';
    } else {
      *out++ = *in++;
    }
  }
  *out = 0;
}

void replaceInto(const xmlChar *value, xmlChar *out) {
  for (; *value != 0; value++) *out++ = isControlBlank(*value) ? ' ' : *value;
  *out = 0;
}

// Counts the characters of the collapsed text without building it: "a  é" gives 3, with the run of
// blanks as one. Null and broken UTF-8 sequences give -1.
int normalizedLength(const xmlChar *value) {
  if (value == nullptr) return -1;
  const xmlChar *p = value;
  while (isBlank(*p)) p++;
  int count = 0;
  while (*p != 0) {
    if (isBlank(*p)) {
      while (isBlank(*p)) p++;
      if (*p != 0) count++;
      continue;
    }
    xmlChar c = *p;
    int extra = 0;
    if (c >= 0xF0) {
      if (c > 0xF7) return -1;
      extra = 3;
    } else if (c >= 0xE0) {
      extra = 2;
    } else if (c >= 0xC0) {
      extra = 1;
    }
    p++;
    // A text that ends inside a sequence stops here as well, since the terminator is no
    // continuation byte; nothing past it is read.
    for (int i = 0; i < extra; i++, p++)
      if ((*p & 0xC0) != 0x80) return -1;
    count++;
  }
  return count;
}

}  // namespace quorle::schemas

using namespace quorle::schemas;

extern "C" {

// Null tells the caller to go on using its own text, as nothing had to be replaced.
xmlChar *xmlSchemaWhiteSpaceReplace(const xmlChar *value) {
  if (value == nullptr) return nullptr;
  const xmlChar *first = value;
  while (*first != 0 && !isControlBlank(*first)) first++;
  if (*first == 0) return nullptr;
  xmlChar *copy = xmlStrdup(value);
  if (copy == nullptr) return nullptr;
  for (xmlChar *p = copy + (first - value); *p != 0; p++)
    if (isControlBlank(*p)) *p = ' ';
  return copy;
}

xmlChar *xmlSchemaCollapseString(const xmlChar *value) {
  if (value == nullptr) return nullptr;
  const xmlChar *start = value;
  while (isBlank(*start)) start++;
  // Looks for the first place inside the text that must change: a blank other than a space, or a
  // space with another blank after it. Up to there the text can be kept as it is.
  const xmlChar *work = start;
  while (*work != 0) {
    if (*work == 0x20 && isBlank(work[1])) break;
    if (isControlBlank(*work)) break;
    work++;
  }
  if (*work == 0) {
    if (start == value) {
      // Only a single trailing space can be left here.
      if (work > start && work[-1] == 0x20) return xmlStrndup(start, static_cast<int>(work - start - 1));
      return nullptr;
    }
    const xmlChar *stop = work;
    if (stop > start && stop[-1] == 0x20) stop--;
    return xmlStrndup(start, static_cast<int>(stop - start));
  }
  xmlChar *copy = xmlStrdup(start);
  if (copy == nullptr) return nullptr;
  // Compacts within the copy. The character before this point is not a blank, so writing one space
  // for the run is right, and out never overtakes in. For "ab \n c" both start at index 2 and the
  // result is "ab c".
  xmlChar *out = copy + (work - start);
  const xmlChar *in = out;
  while (*in != 0) {
    if (isBlank(*in)) {
      while (isBlank(*in)) in++;
      if (*in != 0) *out++ = ' ';
    } else {
      *out++ = *in++;
    }
  }
  *out = 0;
  return copy;
}

}  // extern "C"
