// Texts of the instance against simple types: normalisation, the built-in lexical check with the
// instance's namespaces for QNames and the schema's notations, list items, union members, and
// every facet violation reported in a fixed order before the one message for the invalid text.
#include <cstdio>
#include <cstring>

#include "model/model_internal.h"
#include "model/schema_internal.h"
#include "quorle/memory.h"
#include "quorle/tree.h"
#include "simple/simple_type.h"
#include "types/datatypes_internal.h"
#include "validate/valid_context.h"

namespace quorle::schemas {

// The enumerations of the types a context's runs check whose enumerations all compare as text, by
// the hash equal values share, so that a value finds its equal without a walk over them all.
class EnumerationIndex {
 public:
  // 1 when val equals one of the enumerations t declares, 0 when it equals none, -1 when t has no
  // index (it declares none, one does not compare as text, or memory ran out): then they are walked.
  int enumerated(xmlSchemaTypePtr t, xmlSchemaValPtr val) {
    // Linear probing from the slot the low bits of the hash name. A free slot ends the run of
    // possible matches, and since a table is at most half full there is such a slot, so the loop
    // ends even for a value that equals nothing.
    uint64_t hash = 0;
    const int at = indexOf(t);
    // Both refusals give -1, which validateFacets reads as a call to walk the facets itself. They
    // must not become 0, because that would reject a value without comparing it.
    if (at < 0 || !valueHash(val, &hash)) return -1;
    const Index &ix = indexes_[static_cast<size_t>(at)];
    for (size_t j = hash & (ix.size - 1); slots_[ix.first + j].facet != nullptr; j = (j + 1) & (ix.size - 1)) {
      const Slot &slot = slots_[ix.first + j];
      // The hash comparison spares most calls of the full comparison but does not replace it: two
      // different texts can share a hash.
      if (slot.hash == hash && valuesEqualInstance(val, slot.facet->val) == 1) return 1;
    }
    return 0;
  }

 private:
  // Differs from the -1 that stands for a type not yet looked at in known_, so a type found unfit
  // for an index is remembered and its facets are not examined again at the next value.
  static constexpr int kUnindexed = -2;

  struct Slot {
    uint64_t hash;
    xmlSchemaFacetPtr facet;  // none for a free slot
  };
  struct Index {
    size_t first;  // of its slots in slots_
    size_t size;  // a power of two, at most half full
  };

  // The index of a type is built the first time a value is checked against it, and the outcome, a
  // position or kUnindexed, is kept in known_ for later values.
  int indexOf(xmlSchemaTypePtr t) {
    int at = known_.find(t);
    if (at == -1) {
      at = build(t);
      if (known_.insert(t, at) < 0) return -1;
    }
    return at;
  }

  // Goes over the facets twice: first to count them and make sure they all fit, then to fill the
  // table. Nothing is allocated for a type that turns out to have no index.
  int build(xmlSchemaTypePtr t) {
    size_t count = 0;
    for (xmlSchemaFacetPtr f = t->facets; f != nullptr; f = f->next) {
      if (f->type != XML_SCHEMA_FACET_ENUMERATION) continue;
      // One enumeration that does not compare as text rules out the whole type. Were it merely
      // left out of the table, a value equal to it would be reported as equal to none.
      if (f->val == nullptr || !comparedAsText(f->val)) return kUnindexed;
      count++;
    }
    // The bound on the number of indexes keeps the position returned at the end within an int.
    if (count == 0 || indexes_.size() >= static_cast<size_t>(INT32_MAX)) return kUnindexed;
    // The size doubles from 1 until it is at least twice the count: 1 enumeration gets 2 slots, 3
    // get 8, 4 get 8 and 5 get 16. A power of two lets size - 1 serve as the mask that wraps the
    // probing.
    Index ix{slots_.size(), 1};
    while (ix.size < 2 * count) ix.size *= 2;
    // All tables share slots_, so an index keeps an offset and not a pointer, which a later resize
    // could leave dangling. The added slots have to come with a null facet, the mark of a free
    // slot. If the second step fails, the slots of the first are given back.
    if (!slots_.resize(ix.first + ix.size) || !indexes_.push_back(ix)) {
      slots_.truncate(ix.first);
      return kUnindexed;
    }
    for (xmlSchemaFacetPtr f = t->facets; f != nullptr; f = f->next) {
      if (f->type != XML_SCHEMA_FACET_ENUMERATION) continue;
      uint64_t hash = 0;
      valueHash(f->val, &hash);  // text always hashes
      // This probing has to stay in step with the one in enumerated. With 8 slots, a hash whose
      // low three bits are 7 tries slot 7, then 0, then 1. Facets with equal values each take a
      // slot of their own, and the lookup stops at the first that matches.
      size_t j = hash & (ix.size - 1);
      while (slots_[ix.first + j].facet != nullptr) j = (j + 1) & (ix.size - 1);
      slots_[ix.first + j] = {hash, f};
    }
    return static_cast<int>(indexes_.size() - 1);
  }

  PointerMap known_;  // type -> its index in indexes_, or kUnindexed
  suite::growable<Index, XmlHeap> indexes_;
  suite::growable<Slot, XmlHeap> slots_;
};

// The index holds bare pointers to types and facets, so it must not be used once these are freed.
// Clearing the field lets enumerations() make a new index if the context goes on to check other
// values.
void forgetEnumerations(xmlSchemaValidCtxtPtr v) {
  suite::destroy(v->enumerations);
  v->enumerations = nullptr;
}

namespace {

constexpr const char *kFunction = "xmlSchemaVCheckCVCSimpleType";

bool isBuiltIn(const xmlSchemaType *t) { return t->type == XML_SCHEMA_TYPE_BASIC; }

// Types derived from these do not count, since their facets may still refuse a text.
bool takesEveryText(const xmlSchemaType *t) {
  return isBuiltIn(t) && (t->builtInType == XML_SCHEMAS_STRING || t->builtInType == XML_SCHEMAS_NORMSTRING ||
                          t->builtInType == XML_SCHEMAS_TOKEN);
}

bool isAttribute(xmlSchemaValidCtxtPtr v) { return v->inode != nullptr && v->inode->nodeKind == kAttributeInfo; }

// A text with no character at or below the space is in normal form under every rule: most values.
bool aboveBlanks(const xmlChar *text) {
  while (*text > 0x20) text++;
  return *text == 0;
}

// A null result means that the text stands as it is, because the rule preserves blanks or because
// the library function found nothing to change. Otherwise the caller owns the new string.
xmlChar *normaliseValue(const xmlSchemaType *type, const xmlChar *text) {
  switch (spaceOf(type)) {
    case XML_SCHEMA_WHITESPACE_REPLACE: return xmlSchemaWhiteSpaceReplace(text);
    case XML_SCHEMA_WHITESPACE_COLLAPSE: return xmlSchemaCollapseString(text);
    default: return nullptr;
  }
}

// Normalises into the context's buffer, which saves an allocation per value; a check nested in one
// that holds the buffer (list items, union members) gets nullptr and allocates instead.
xmlChar *normaliseIntoBuffer(xmlSchemaValidCtxtPtr v, const xmlSchemaType *type, const xmlChar *text) {
  const xmlSchemaWhitespaceValueType ws = spaceOf(type);
  if (v->normBusy || (ws != XML_SCHEMA_WHITESPACE_REPLACE && ws != XML_SCHEMA_WHITESPACE_COLLAPSE)) return nullptr;
  // The length of the input is enough: replacing maps one character to one, and collapsing writes
  // at most one space for a run of blanks between words.
  const size_t need = strlen(reinterpret_cast<const char *>(text)) + 1;
  if (need > v->normCap) {
    // The old buffer and its capacity stay in the context when this fails, so they remain usable,
    // and the caller falls back to a separate allocation.
    auto *grown = static_cast<xmlChar *>(xmlRealloc(v->normBuf, need));
    if (grown == nullptr) return nullptr;
    v->normBuf = grown;
    v->normCap = need;
  }
  // The test for a plain character comes first: most characters are above the blanks.
  auto plain = [](xmlChar c) { return c > 0x20 || (c != 0 && !isBlank(c)); };
  const xmlChar *p = text;
  xmlChar *out = v->normBuf;
  if (ws == XML_SCHEMA_WHITESPACE_REPLACE) {
    for (; *p != 0; p++) *out++ = plain(*p) ? *p : 0x20;
  } else {
    // Skips blanks, then copies a word, with a space put before every word but the first. For two
    // blanks, a, two blanks, b and a blank the output is "a b": the last turn finds the end after
    // skipping and leaves before a trailing space could be written.
    for (;;) {
      while (isBlank(*p)) p++;
      if (*p == 0) break;
      if (out != v->normBuf) *out++ = 0x20;
      while (plain(*p)) *out++ = *p++;
    }
  }
  *out = 0;
  // From here on the buffer belongs to the caller, which must clear this mark when it no longer
  // reads the text. Until then a nested check cannot overwrite it.
  v->normBusy = 1;
  return v->normBuf;
}

const char *varietyText(const xmlSchemaType *type) {
  if (type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST) return "list type";
  if (type->flags & XML_SCHEMAS_TYPE_VARIETY_UNION) return "union type";
  if (type->flags & XML_SCHEMAS_TYPE_VARIETY_ATOMIC) return "atomic type";
  return "";
}

// Builds a format in which one %s is left for the text. A local type is described by its variety
// alone, while a global or built-in one is also named, as in the atomic type 'xs:int'.
[[gnu::cold]] void reportSimpleTypeError(xmlSchemaValidCtxtPtr v, int code, const xmlChar *text,
                                         const xmlSchemaType *type) {
  const bool global = isBuiltIn(type) || (type->flags & XML_SCHEMAS_TYPE_GLOBAL);
  Text format("'%s' is not a valid value of ");
  format.append(global ? "the " : "the local ").append(varietyText(type));
  if (global) {
    format.append(" '");
    Text name;
    if (isBuiltIn(type)) name.append("xs:").append(type->name);
    else name.append(formatQName(type->targetNamespace, type->name));
    // The name becomes part of the format string, so a percent sign in it is doubled: a%b is
    // written as a%%b and comes out as a%b. The text needs no such care, as it is passed as an
    // argument.
    for (const char *c = name.c_str(); *c != 0; c++) {
      format.append(*c);
      if (*c == '%') format.append('%');
    }
    format.append('\'');
  }
  format.append(refusalEnd(type, text));
  vErr(v, code, format.c_str(), text);
}

}  // namespace

// The canonical texts of a value chain joined by spaces, for the enumeration message.
xmlChar *canonicalText(xmlSchemaValPtr val, xmlSchemaWhitespaceValueType ws, bool *failed) {
  // A list value is a chain, so the items 1 and 2 give "1 2". The caller frees the result and must
  // set *failed to false beforehand, because it is written only on failure.
  Text out;
  bool first = true;
  for (; val != nullptr; val = xmlSchemaValueGetNext(val)) {
    xmlSchemaValType kind = xmlSchemaGetValType(val);
    xmlChar *piece = nullptr;
    if (kind == XML_SCHEMAS_STRING || kind == XML_SCHEMAS_NORMSTRING || kind == XML_SCHEMAS_ANYSIMPLETYPE) {
      const xmlChar *s = xmlSchemaValueGetAsString(val);
      if (s != nullptr) {
        // Strings are shown under the white-space rule passed in. The library calls return null
        // when there is nothing to change, and then the text itself is copied, so that every piece
        // can be freed the same way below.
        piece = ws == XML_SCHEMA_WHITESPACE_COLLAPSE  ? xmlSchemaCollapseString(s)
                : ws == XML_SCHEMA_WHITESPACE_REPLACE ? xmlSchemaWhiteSpaceReplace(s)
                                                      : nullptr;
        if (piece == nullptr) piece = xmlStrdup(s);
      }
    } else {
      const xmlChar *canon = nullptr;
      if (xmlSchemaGetCanonValue(val, &canon) < 0) {
        *failed = true;
        return nullptr;
      }
      piece = const_cast<xmlChar *>(canon);
    }
    // Skipped before the separator is written, so a missing piece leaves no doubled space.
    if (piece == nullptr) continue;
    if (!first) out.append(' ');
    out.append(piece);
    first = false;
    xmlFree(piece);
  }
  return out.copy();
}

namespace {

// Goes up the chain to the nearest type that declares enumerations, the same one validateFacets
// tests against, so the message lists the set that refused the value. The result looks like 'a',
// 'b'.
Text enumerationSet(xmlSchemaValidCtxtPtr v, xmlSchemaTypePtr type) {
  Text set;
  for (xmlSchemaTypePtr t = type; t != nullptr && !isBuiltIn(t); t = t->baseType) {
    bool any = false;
    // Enumeration values belong to the value space of the base type, so they are shown under its
    // white-space rule and not under that of the type declaring them.
    const xmlSchemaWhitespaceValueType ws = t->baseType != nullptr ? spaceOf(t->baseType)
                                                                   : XML_SCHEMA_WHITESPACE_PRESERVE;
    for (xmlSchemaFacetPtr f = t->facets; f != nullptr; f = f->next) {
      if (f->type != XML_SCHEMA_FACET_ENUMERATION) continue;
      bool failed = false;
      // A facet without a computed value is shown as it was written in the schema.
      xmlChar *canon = f->val != nullptr ? canonicalText(f->val, ws, &failed) : xmlStrdup(f->value);
      if (failed) {
        vInternalErr(v, "xmlSchemaFormatFacetEnumSet", "compute the canonical lexical representation");
        return Text();
      }
      if (any) set.append(", ");
      set.append('\'').append(canon != nullptr ? canon : BAD_CAST "").append('\'');
      xmlFree(canon);
      any = true;
    }
    if (any) break;
  }
  return set;
}

// An unsigned long of 64 bits has at most 20 digits, so 32 bytes hold it with its terminator.
void printNumber(char (&buf)[32], unsigned long n) { snprintf(buf, sizeof buf, "%lu", n); }

// A count facet's limit as written, however large: its digits without blanks, sign or leading zeros.
Text countText(const xmlSchemaFacet *facet) {
  // The first loop passes over everything up to a digit from 1 to 9, the second copies digits: "
  // +0012 " gives 12. For 000 the first loop reaches the end, nothing is copied, and the fallback
  // gives 0.
  Text digits;
  const xmlChar *p = facet->value != nullptr ? facet->value : BAD_CAST "";
  while (*p != 0 && (*p < '1' || *p > '9')) p++;
  while (*p >= '0' && *p <= '9') digits.append(static_cast<char>(*p++));
  if (digits.size() == 0) digits.append('0');
  return digits;
}

void reportFacet(xmlSchemaValidCtxtPtr v, int code, xmlSchemaTypePtr type, const xmlSchemaFacet *facet,
                 const xmlChar *text, unsigned long length) {
  // An enumeration violation comes without a facet, since it concerns the whole set. The code is
  // therefore tested first, and facet is not read on that path.
  const int kind = code == XML_SCHEMAV_FACET_ENUMERATION ? XML_SCHEMA_FACET_ENUMERATION : facet->type;
  Text format("[facet '");
  format.append(facetTypeToString(kind)).append("'] ");
  const bool attr = isAttribute(v);
  switch (kind) {
    case XML_SCHEMA_FACET_LENGTH:
    case XML_SCHEMA_FACET_MINLENGTH:
    case XML_SCHEMA_FACET_MAXLENGTH: {
      char actual[32];
      printNumber(actual, length);
      Text limit = countText(facet);
      format.append(attr ? "The value '%s' has a length of '%s'; " : "The value has a length of '%s'; ");
      format.append(kind == XML_SCHEMA_FACET_LENGTH      ? "this differs from the allowed length of '%s'.\n"
                    : kind == XML_SCHEMA_FACET_MINLENGTH ? "this underruns the allowed minimum length of '%s'.\n"
                                                         : "this exceeds the allowed maximum length of '%s'.\n");
      // The number of arguments has to match the wording chosen above: three for an attribute,
      // whose message quotes the value, and two for an element.
      if (attr) vErr(v, code, format.c_str(), text, BAD_CAST actual, limit.x_str());
      else vErr(v, code, format.c_str(), BAD_CAST actual, limit.x_str());
      return;
    }
    case XML_SCHEMA_FACET_ENUMERATION: {
      Text set = enumerationSet(v, type);
      format.append("The value '%s' is not an element of the set {%s}.\n");
      vErr(v, code, format.c_str(), text, set.x_str());
      return;
    }
    case XML_SCHEMA_FACET_MININCLUSIVE:
      format.append("The value '%s' is less than the minimum value allowed ('%s').\n");
      break;
    case XML_SCHEMA_FACET_MINEXCLUSIVE: format.append("The value '%s' must be greater than '%s'.\n"); break;
    case XML_SCHEMA_FACET_MAXINCLUSIVE:
      format.append("The value '%s' is greater than the maximum value allowed ('%s').\n");
      break;
    case XML_SCHEMA_FACET_MAXEXCLUSIVE: format.append("The value '%s' must be less than '%s'.\n"); break;
    case XML_SCHEMA_FACET_TOTALDIGITS:
      format.append("The value '%s' has more digits than are allowed ('%s').\n");
      break;
    case XML_SCHEMA_FACET_FRACTIONDIGITS:
      format.append("The value '%s' has more fractional digits than are allowed ('%s').\n");
      break;
    case XML_SCHEMA_FACET_PATTERN: format.append("The value '%s' is not accepted by the pattern '%s'.\n"); break;
    default:
      if (attr) {
        format.append("The value '%s' is not facet-valid.\n");
        vErr(v, code, format.c_str(), text);
      } else {
        format.append("The value is not facet-valid.\n");
        vErr(v, code, format.c_str());
      }
      return;
  }
  // Reached by the cases that break, whose formats all take two strings: the value and the facet's
  // limit or pattern as the schema has it.
  vErr(v, code, format.c_str(), text, facet->value);
}

// The run's enumeration index, made at its first use; none when memory ran out.
EnumerationIndex *enumerations(xmlSchemaValidCtxtPtr v) {
  if (v->enumerations == nullptr) v->enumerations = suite::create<EnumerationIndex>();
  return v->enumerations;
}

// The facets of a user type: 0, the first violation code (each reported when asked), or -1. An atomic
// type comes with the roots of its chain, the other varieties without.
int validateFacets(xmlSchemaValidCtxtPtr v, xmlSchemaTypePtr type, const TypeRoots *atomicRoots, xmlSchemaValType kind,
                   const xmlChar *text, xmlSchemaValPtr val, unsigned long items, bool report) {
  if (isBuiltIn(type)) return 0;
  int first = 0;
  // Returns true when the checking can stop. Without reports the first violation settles the
  // result. With them the checks go on, so a text that is too short and also misses a pattern gets
  // both messages, while the code returned stays that of the length.
  auto found = [&](int code, const xmlSchemaFacet *f, unsigned long length) {
    if (first == 0) first = code;
    if (report) reportFacet(v, code, type, f, text, length);
    return !report;
  };
  const bool list = type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST;
  // Fixup noted which facet kinds the type has, so that a walk finding none is not made.
  if ((type->flags & kTypeValueFacets) && atomicRoots != nullptr && (type->flags & XML_SCHEMAS_TYPE_VARIETY_ATOMIC)) {
    const xmlSchemaWhitespaceValueType ws = facetSpaceOf(atomicRoots->primitive, type);
    // The kind of the computed value takes precedence over the one passed in, which is that of the
    // built-in root type.
    if (val != nullptr) kind = xmlSchemaGetValType(val);
    for (xmlSchemaFacetLinkPtr l = type->facetSet; l != nullptr; l = l->next) {
      xmlSchemaFacetPtr f = l->facet;
      int ret;
      unsigned long length = 0;
      switch (f->type) {
        // Patterns and enumerations follow in loops of their own below, because they are judged
        // per type of the chain and not one by one. White space was dealt with when the text was
        // normalised.
        case XML_SCHEMA_FACET_PATTERN:
        case XML_SCHEMA_FACET_ENUMERATION:
        case XML_SCHEMA_FACET_WHITESPACE: continue;
        case XML_SCHEMA_FACET_LENGTH:
        case XML_SCHEMA_FACET_MINLENGTH:
        case XML_SCHEMA_FACET_MAXLENGTH:
          ret = xmlSchemaValidateLengthFacetWhtsp(f, kind, text, val, &length, ws);
          break;
        default: ret = xmlSchemaValidateFacetWhtsp(f, ws, kind, text, val, ws);
      }
      if (ret < 0) {
        vInternalErr(v, "xmlSchemaValidateFacets", "validating against a atomic type facet");
        return -1;
      }
      if (ret > 0 && found(ret, f, length)) return first;
    }
  } else if ((type->flags & kTypeValueFacets) && list) {
    for (xmlSchemaFacetLinkPtr l = type->facetSet; l != nullptr; l = l->next) {
      xmlSchemaFacetPtr f = l->facet;
      // For a list the length facets count items, not characters: "10 20 30" has length 3. A union
      // enters neither branch and goes straight to enumerations and patterns.
      if (f->type != XML_SCHEMA_FACET_LENGTH && f->type != XML_SCHEMA_FACET_MINLENGTH &&
          f->type != XML_SCHEMA_FACET_MAXLENGTH)
        continue;
      unsigned long expected = 0;
      int ret = xmlSchemaValidateListSimpleTypeFacet(f, text, items, &expected);
      if (ret < 0) {
        vInternalErr(v, "xmlSchemaValidateFacets", "validating against a list type facet");
        return -1;
      }
      if (ret > 0 && found(ret, f, items)) return first;
    }
  }
  // The nearest type declaring enumerations decides.
  for (xmlSchemaTypePtr t = type; t != nullptr && !isBuiltIn(t); t = t->baseType) {
    const int indexed = val != nullptr && enumerations(v) != nullptr ? v->enumerations->enumerated(t, val) : -1;
    // An index exists only for a type with at least one enumeration, so any answer of 0 or 1 also
    // says that this type decides. With -1 the facets are walked instead.
    bool any = indexed >= 0, equal = indexed == 1;
    for (xmlSchemaFacetPtr f = t->facets; indexed < 0 && f != nullptr && !equal; f = f->next) {
      if (f->type != XML_SCHEMA_FACET_ENUMERATION) continue;
      any = true;
      // Values are compared where both sides have one, so that different spellings of the same
      // value match. Otherwise the normalised text must equal the facet as written.
      int e = f->val != nullptr && val != nullptr ? valuesEqualInstance(val, f->val) : xmlStrEqual(text, f->value);
      if (e < 0) {
        vInternalErr(v, "xmlSchemaValidateFacets", "validating against an enumeration facet");
        return -1;
      }
      equal = e == 1;
    }
    if (any && !equal && found(XML_SCHEMAV_FACET_ENUMERATION, nullptr, 0)) return first;
    if (any) break;
  }
  // Patterns of one type are alternatives; those of every type on the chain must hold.
  for (xmlSchemaTypePtr t = type; t != nullptr && !isBuiltIn(t) && (t->flags & kTypeChainPatterns); t = t->baseType) {
    bool any = false, matched = false;
    xmlSchemaFacetPtr last = nullptr;
    for (xmlSchemaFacetPtr f = t->facets; f != nullptr && !matched; f = f->next) {
      if (f->type != XML_SCHEMA_FACET_PATTERN || f->regexp == nullptr) continue;
      any = true;
      // When no alternative matches, the message names the last pattern tried: with patterns A and
      // B on one type, it is B.
      last = f;
      int m = xmlRegexpExec(f->regexp, text);
      if (m < 0) {
        vInternalErr(v, "xmlSchemaValidateFacets", "validating against a pattern facet");
        return -1;
      }
      matched = m == 1;
    }
    if (any && !matched) {
      // The loop ends with the first type whose patterns all fail, so at most one pattern
      // violation is reported for a value, even if types further up would refuse it too.
      found(XML_SCHEMAV_FACET_PATTERN, last, 0);
      break;
    }
  }
  return first;
}

// Returns 0, the atomic error code, or -1 for an internal failure. The prefix is resolved in the
// scope of the current element, so the same text can be valid in one place and not in another.
int validateQName(xmlSchemaValidCtxtPtr v, const xmlChar *text, xmlSchemaValPtr *val) {
  // The 1 allows blanks around the name, which is why the text is collapsed before it is split.
  int ret = xmlValidateQName(text, 1);
  if (ret < 0) {
    vInternalErr(v, "xmlSchemaValidateQName", "calling xmlValidateQName()");
    return -1;
  }
  if (ret > 0) return XML_SCHEMAV_ATOMIC_VALUE_INVALID;
  xmlChar *stripped = xmlSchemaCollapseString(text);
  const xmlChar *qname = stripped != nullptr ? stripped : text;
  const xmlChar *colon = xmlStrchr(qname, ':');
  // For p:item the colon is at offset 1, which gives the prefix p and the local name item. Without
  // a colon the prefix stays null, which asks lookupNamespace for the default namespace.
  xmlChar *prefix = colon != nullptr ? xmlStrndup(qname, static_cast<int>(colon - qname)) : nullptr;
  // The name is taken into the dictionary before stripped is freed, because qname and colon may
  // point into that string.
  const xmlChar *local = xmlDictLookup(v->dict, colon != nullptr ? colon + 1 : qname, -1);
  xmlFree(stripped);
  const xmlChar *ns = lookupNamespace(v, prefix);
  // Only a prefix needs a declaration. A name without one is valid even if there is no default
  // namespace, and its value then has no namespace.
  const bool unbound = ns == nullptr && prefix != nullptr;
  xmlFree(prefix);
  if (unbound) {
    vCustomErr(v, XML_SCHEMAV_ATOMIC_VALUE_INVALID,
               "The QName value '%s' has no corresponding namespace declaration in scope", text);
    return XML_SCHEMAV_ATOMIC_VALUE_INVALID;
  }
  if (val != nullptr) {
    *val = xmlSchemaNewQNameValue(ns != nullptr ? xmlStrdup(ns) : nullptr, xmlStrdup(local));
    if (*val == nullptr) {
      vMemoryErr(v, "allocating a QName value");
      return -1;
    }
  }
  return 0;
}

int validateNotation(xmlSchemaValidCtxtPtr v, const xmlChar *text, xmlSchemaValPtr *val) {
  if (v->schema == nullptr) {
    vInternalErr(v, "xmlSchemaValidateNotation", "a schema is needed on the validation context");
    return -1;
  }
  int ret = xmlValidateQName(text, 1);
  // A positive result means an invalid name and a negative one a failure. vCheckSimpleType
  // replaces the positive one, like the 1 returned below, with its own error code.
  if (ret != 0) return ret;
  const xmlChar *colon = xmlStrchr(text, ':');
  const xmlChar *ns = nullptr;
  const xmlChar *local = text;
  xmlChar *localCopy = nullptr;
  if (colon != nullptr) {
    xmlChar *prefix = xmlStrndup(text, static_cast<int>(colon - text));
    ns = lookupNamespace(v, prefix);
    xmlFree(prefix);
    if (ns == nullptr) return 1;
    local = colon + 1;
  }
  // A well-formed name is not enough: the schema must have a notation of that name and namespace.
  if (getNotation(v->schema, local, ns) == nullptr) return 1;
  if (val != nullptr) {
    localCopy = xmlStrdup(local);
    *val = xmlSchemaNewNOTATIONValue(localCopy, ns != nullptr ? xmlStrdup(ns) : nullptr);
    if (*val == nullptr) return -1;
  }
  return 0;
}

}  // namespace

const xmlChar *lookupNamespace(xmlSchemaValidCtxtPtr v, const xmlChar *prefix) {
  // When streaming there is no tree to search, so the bindings recorded for the open elements are
  // used. The walk goes from the current depth outwards, so that an inner declaration of a prefix
  // hides an outer one.
  if (v->sax != nullptr) {
    for (int d = v->depth; d >= 0; d--) {
      ElemInfo *e = v->elemInfos[d];
      for (int i = 0; i < e->nbNsBindings; i++) {
        if (prefix == nullptr ? e->nsBindings[i].prefix == nullptr : xmlStrEqual(prefix, e->nsBindings[i].prefix))
          return e->nsBindings[i].nsName;
      }
    }
    return nullptr;
  }
  ElemInfo *e = currentElem(v);
  if (e == nullptr || e->node == nullptr || e->node->doc == nullptr) {
    vInternalErr(v, "xmlSchemaLookupNamespace", "no node or node's doc avaliable");
    return nullptr;
  }
  xmlNsPtr ns = xmlSearchNs(e->node->doc, e->node, prefix);
  return ns != nullptr ? ns->href : nullptr;
}

// Returns 0 for a valid text, a positive error code for an invalid one and -1 for an internal
// failure. List items and union members come back through this function. The caller owns *val,
// which is set only on success and is null otherwise.
int vCheckSimpleType(xmlSchemaValidCtxtPtr v, xmlSchemaTypePtr type, const xmlChar *text, xmlSchemaValPtr *val,
                     bool report, bool normalize, bool normalized) {
  // A built-in string kind takes every text: with no value to keep there is nothing to do.
  if (val == nullptr && takesEveryText(type)) return 0;
  // On entry *val must be null or a value that may be freed here, so an uninitialised pointer must
  // not be passed.
  if (val != nullptr) {
    xmlSchemaFreeValue(*val);
    *val = nullptr;
  }
  if (text == nullptr) text = BAD_CAST "";
  // Some facets can be judged only on a value, so one is made for them even when the caller wants
  // none, and is then dropped at the end.
  const bool makeValue = val != nullptr || (type->flags & kTypeFacetsNeedValue);
  xmlSchemaValPtr value = nullptr;
  xmlSchemaVal record;  // the value of an atomic type that only its facets read
  xmlChar *owned = nullptr;
  bool holdsBuffer = false;
  auto normaliseText = [&](const xmlSchemaType *t) {
    const xmlSchemaWhitespaceValueType ws = spaceOf(t);
    if ((ws != XML_SCHEMA_WHITESPACE_REPLACE && ws != XML_SCHEMA_WHITESPACE_COLLAPSE) || aboveBlanks(text)) return;
    if (!holdsBuffer) {
      if (xmlChar *b = normaliseIntoBuffer(v, t, text)) {
        holdsBuffer = true;
        text = b;
        return;
      }
    }
    xmlChar *n = normaliseValue(t, text);
    if (n != nullptr) {
      // Freed only after the new string was made, because text may point into owned while it is
      // being normalised.
      xmlFree(owned);
      owned = n;
      text = n;
    }
  };
  // Marks the text as normalised even if nothing had to change, so a later call in the same check
  // does no work twice.
  auto normaliseFor = [&](const xmlSchemaType *t, bool always = false) {
    if (normalized || !(always || normalize || (t->flags & kTypeNormValueNeeded))) return;
    normaliseText(t);
    normalized = true;
  };
  int ret = 0;
  if ((isBuiltIn(type) && type->builtInType == XML_SCHEMAS_ANYSIMPLETYPE) ||
      (type->flags & XML_SCHEMAS_TYPE_VARIETY_ATOMIC)) {
    const int code = (type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST) ? XML_SCHEMAV_LIST_VALUE_INVALID
                                                                   : XML_SCHEMAV_ATOMIC_VALUE_INVALID;
    // An atomic value is always checked in its white-space normal form, asked for or not: the
    // lexical checks of long, int, short and byte take no blanks. A built-in string kind's form
    // matters only to a value that is kept.
    normaliseFor(type, true);
    // A built-in type is its own root, and has no facets to check: only a user type walks its chain.
    const TypeRoots roots = isBuiltIn(type) ? TypeRoots{type, nullptr} : typeRoots(type);
    xmlSchemaTypePtr base = roots.root;
    if (base == nullptr) {
      vInternalErr(v, kFunction, "could not get the built-in type");
      ret = -1;
    } else {
      // QNames and notations need the namespaces in scope, and notations the schema as well, so
      // they do not go through checkBuiltIn. Where only facets read the value, record on the stack
      // saves an allocation.
      if (base->builtInType == XML_SCHEMAS_NOTATION) ret = validateNotation(v, text, makeValue ? &value : nullptr);
      else if (base->builtInType == XML_SCHEMAS_QNAME) ret = validateQName(v, text, makeValue ? &value : nullptr);
      else if (val == nullptr && makeValue) ret = checkBuiltIn(base, text, &value, &record);
      else ret = checkBuiltIn(base, text, makeValue ? &value : nullptr);
      if (ret < 0) vInternalErr(v, kFunction, "validating against a built-in type");
      else if (ret > 0) ret = code;
      // Facets are looked at only once the text is lexically valid, so the value they read exists
      // whenever makeValue asked for it.
      if (ret == 0 && (type->flags & XML_SCHEMAS_TYPE_HAS_FACETS)) {
        int f = validateFacets(v, type, &roots, static_cast<xmlSchemaValType>(base->builtInType), text, value, 0,
                               report);
        if (f < 0) {
          vInternalErr(v, kFunction, "validating facets of atomic simple type");
          ret = -1;
        } else if (f > 0) {
          ret = code;
        }
      }
    }
  } else if (type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST) {
    normaliseFor(type);
    auto *itemType = static_cast<xmlSchemaTypePtr>(type->subtypes);
    xmlSchemaValPtr last = nullptr;
    unsigned long items = 0;
    // Splits at blanks itself, so it works on text that was not normalised. For "1 2 " the items
    // are 1 and 2; the third turn finds only the end and breaks before counting. The first invalid
    // item ends the loop.
    for (const xmlChar *p = text; *p != 0 && ret == 0;) {
      while (isBlank(*p)) p++;
      const xmlChar *start = p;
      while (*p != 0 && !isBlank(*p)) p++;
      if (p == start) break;
      xmlChar *item = xmlStrndup(start, static_cast<int>(p - start));
      xmlSchemaValPtr itemVal = nullptr;
      // An item contains no blanks, so it is passed as already normalised. With report set, its
      // own message precedes the one for the whole list.
      int m = item != nullptr && itemType != nullptr
                  ? vCheckSimpleType(v, itemType, item, makeValue ? &itemVal : nullptr, report, false, true)
                  : -1;
      xmlFree(item);
      if (m < 0) {
        vInternalErr(v, kFunction, "validating an item of list simple type");
        ret = -1;
      } else if (m > 0) {
        ret = XML_SCHEMAV_LIST_VALUE_INVALID;
      } else if (itemVal != nullptr) {
        // value keeps the head of the chain and last its tail, so appending needs no walk. Freeing
        // the head frees the items behind it, also when a later item turns out invalid.
        if (last == nullptr) value = itemVal;
        else xmlSchemaValueAppend(last, itemVal);
        last = itemVal;
      }
      items++;
    }
    if (ret == 0 && (type->flags & XML_SCHEMAS_TYPE_HAS_FACETS)) {
      int f = validateFacets(v, type, nullptr, XML_SCHEMAS_UNKNOWN, text, value, items, report);
      if (f < 0) {
        vInternalErr(v, kFunction, "validating facets of list simple type");
        ret = -1;
      } else if (f > 0) {
        ret = XML_SCHEMAV_LIST_VALUE_INVALID;
      }
    }
    // The message shows the text in normal form, and this step is put off until there is an error
    // to report. It does nothing if the text was normalised above.
    if (ret > 0 && report) normaliseFor(type);
  } else if (type->flags & XML_SCHEMAS_TYPE_VARIETY_UNION) {
    xmlSchemaTypeLinkPtr members = unionMembers(type);
    if (members == nullptr) {
      vInternalErr(v, kFunction, "union simple type has no member types");
      ret = -1;
    } else {
      ret = XML_SCHEMAV_UNION_VALUE_INVALID;
      xmlSchemaTypePtr accepted = nullptr;
      // Members are tried in order and the first to accept decides, also about the type of the
      // value: with int before string, 7 becomes an int. They run without reports, since a refusal
      // by one member is no error while another may accept.
      for (xmlSchemaTypeLinkPtr l = members; l != nullptr; l = l->next) {
        // Each member gets the text as the union received it and normalises it by its own rule, so
        // a failed attempt leaves nothing behind for the next.
        int m = vCheckSimpleType(v, l->type, text, makeValue ? &value : nullptr, false, true, false);
        if (m < 0) {
          vInternalErr(v, kFunction, "validating members of union simple type");
          ret = -1;
          break;
        }
        if (m == 0) {
          ret = 0;
          accepted = l->type;
          break;
        }
      }
      if (ret == 0 && (type->flags & XML_SCHEMAS_TYPE_HAS_FACETS)) {
        // The union's facets see the text as the accepting member normalises it.
        normaliseText(accepted);
        int f = validateFacets(v, type, nullptr, XML_SCHEMAS_UNKNOWN, text, value, 0, report);
        if (f < 0) {
          vInternalErr(v, kFunction, "validating facets of union simple type");
          ret = -1;
        } else if (f > 0) {
          ret = XML_SCHEMAV_UNION_VALUE_INVALID;
        }
      }
    }
  }
  // Has to come before the releases below, because text may point into owned or into the context's
  // buffer.
  if (ret > 0 && report) reportSimpleTypeError(v, ret, text, type);
  // The value passes to the caller only on success. Otherwise it is freed, except for record,
  // which lives on the stack and is used only when the caller wants no value.
  if (ret == 0 && val != nullptr) *val = value;
  else if (value != nullptr && value != &record) xmlSchemaFreeValue(value);
  if (owned != nullptr) xmlFree(owned);
  // Cleared only by the call that took the buffer. A nested check that was refused it must leave
  // the mark for the outer one, whose text still lies there.
  if (holdsBuffer) v->normBusy = 0;
  return ret;
}

int vCheckNodeData(xmlSchemaValidCtxtPtr v, NodeInfo *info, xmlSchemaTypePtr type, const xmlChar *text) {
  // A kept value is built from normalised text and stored in info->val, where an earlier value is
  // freed first; the field must therefore start out null.
  if (info->flags & kInfoValueNeeded) return vCheckSimpleType(v, type, text, &info->val, true, true, false);
  // Tested here as well, so that the many texts of string elements cost the check no frame.
  if (takesEveryText(type)) return 0;
  return vCheckSimpleType(v, type, text, nullptr, true, false, false);
}

}  // namespace quorle::schemas
