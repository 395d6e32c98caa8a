// Start and end tags: qualified element and attribute names, attribute values (read in place when no
// reference or special white space needs them copied), namespace declarations and their checks,
// the namespace stack, and the version-1 forms with plain names.
#include <stdint.h>
#include <string.h>

#include <new>

#include "base_internal.h"
#include "pair_map.h"
#include "parser_internal.h"
#include "quorle/dtd_parser.h"
#include "quorle/uri.h"

using namespace quorle::parser;

namespace {

constexpr int ATTR_SLOTS = 5;  // local name, prefix, namespace name, value start, value end
constexpr int ATTR_ARRAY_START = 55;  // eleven attributes
constexpr int SAX1_ATTS_START = 22;
constexpr const char *XMLNS_NAMESPACE = "http://www.w3.org/2000/xmlns/";
constexpr int XMLNS_NAMESPACE_LEN = 29;
constexpr int VALUE_REFILL_EVERY = 100;

// The end-tag readers answer with this marker when the name read is the open element's.
const xmlChar MATCH_MARK[] = "";
const xmlChar *const MATCH = MATCH_MARK;

bool sax_on(const xmlParserCtxt *ctxt) { return ctxt->saxHandler != nullptr && ctxt->disableSax == 0; }

// What one start tag has seen, keyed by pairs of dictionary strings, with the first position each pair
// was met at: its namespace bindings, and its attributes by name and prefix and by name and namespace.
using TagNames = quorle::PairMap<int>;

// The second key of a namespace binding in a tag's names: the prefix alone identifies it.
const xmlChar NS_BINDING_MARK[] = "";

bool grow_attrs(xmlParserCtxt *ctxt, int needed) {
  int max = ctxt->attrArrayMax == 0 ? ATTR_ARRAY_START : (needed + ATTR_SLOTS) * 2;
  if (ctxt->attrArrayMax != 0 && needed + ATTR_SLOTS <= ctxt->attrArrayMax) return true;
  if (max < needed + ATTR_SLOTS) max = (needed + ATTR_SLOTS) * 2;
  if (max > INT32_MAX / static_cast<int>(sizeof(void *)) / 2) goto fail;
  {
    auto *atts = static_cast<const xmlChar **>(
        xmlRealloc(ctxt->attrArray, static_cast<size_t>(max) * sizeof(xmlChar *)));
    if (atts == nullptr) goto fail;
    ctxt->attrArray = atts;
    auto *flags = static_cast<int *>(
        xmlRealloc(ctxt->attrAllocated, static_cast<size_t>(max / ATTR_SLOTS) * sizeof(int)));
    if (flags == nullptr) goto fail;
    ctxt->attrAllocated = flags;
    ctxt->attrArrayMax = max;
    return true;
  }
fail:
  xmlErrMemory(ctxt, nullptr);
  return false;
}

// xml:lang and xml:space on an attribute of the xml prefix.
void check_xml_attribute(xmlParserCtxt *ctxt, const xmlChar *local, const xmlChar *value, int len) {
  if (ctxt->pedantic && xmlStrEqual(local, BAD_CAST "lang")) {
    xmlChar *copy = xmlStrndup(value, len);
    if (copy == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return;
    }
    if (!xmlCheckLanguageID(copy))
      warning(ctxt, XML_WAR_LANG_VALUE, "Malformed value for xml:lang : %s\n", copy, nullptr);
    xmlFree(copy);
  } else if (xmlStrEqual(local, BAD_CAST "space")) {
    if (len == 7 && xmlStrncmp(value, BAD_CAST "default", 7) == 0) {
      *ctxt->space = 0;
    } else if (len == 8 && xmlStrncmp(value, BAD_CAST "preserve", 8) == 0) {
      *ctxt->space = 1;
    } else {
      xmlChar *copy = xmlStrndup(value, len);
      if (copy == nullptr) {
        xmlErrMemory(ctxt, nullptr);
        return;
      }
      warning(ctxt, XML_WAR_SPACE_VALUE, "Invalid value \"%s\" for xml:space : \"default\" or \"preserve\" expected\n",
              copy, nullptr);
      xmlFree(copy);
    }
  }
}

// 1 when a namespace name parses as a URI with a scheme, 0 without scheme, -1 when it does not parse.
int uri_kind(const xmlChar *url) {
  xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(url));
  if (uri == nullptr) return -1;
  int kind = uri->scheme != nullptr ? 1 : 0;
  xmlFreeURI(uri);
  return kind;
}

bool is_xmlns_namespace(const xmlChar *url) {
  return xmlStrlen(url) == XMLNS_NAMESPACE_LEN && xmlStrEqual(url, BAD_CAST XMLNS_NAMESPACE);
}

// Binds prefix in this tag unless the tag bound it already (reported as a repeated attribute).
void bind_in_tag(xmlParserCtxt *ctxt, TagNames &names, int nsNr, int *nbNs, const xmlChar *prefix, const xmlChar *url) {
  if (names.find(prefix, NS_BINDING_MARK) != nullptr) {
    err_attribute_dup(ctxt, prefix == nullptr ? nullptr : ctxt->strXmlns, prefix == nullptr ? ctxt->strXmlns : prefix);
    return;
  }
  if (ns_push(ctxt, prefix, url, nsNr) <= 0) return;
  (*nbNs)++;
  if (!names.add(prefix, NS_BINDING_MARK, ctxt->nsCount - 1)) xmlErrMemory(ctxt, nullptr);
}

// The namespace name of prefix at this tag: its own bindings first, then the enclosing ones.
const xmlChar *tag_namespace(xmlParserCtxt *ctxt, const TagNames &names, int nsNr, const xmlChar *prefix) {
  if (prefix == ctxt->strXml && prefix != nullptr) return ctxt->strXmlNamespace;
  const int *at = names.find(prefix, NS_BINDING_MARK);
  if (at == nullptr) return get_namespace(ctxt, prefix, nsNr);
  if (prefix == nullptr && *ctxt->nsStack[*at] == 0) return nullptr;
  return ctxt->nsStack[*at];
}

// Appends an entity's replacement text with its own references expanded, its white space as spaces.
// False only when memory ran out; a failed expansion has reported its error and appends nothing.
bool add_entity_text(xmlParserCtxt *ctxt, TextBuf &buf, xmlEntity *ent) {
  ctxt->depth += 2;
  xmlChar *text = decode_attribute_text(ctxt, ent->content, xmlStrlen(ent->content), true);
  ctxt->depth -= 2;
  if (text == nullptr) return ctxt->errorCode != XML_ERR_NO_MEMORY;
  bool ok = buf.add(text, xmlStrlen(text));
  xmlFree(text);
  return ok;
}

// Whether a value has spaces that the normalisation of tokenised types removes.
bool has_loose_spaces(const xmlChar *value, int len) {
  if (len == 0) return false;
  if (value[0] == 0x20 || value[len - 1] == 0x20) return true;
  for (int i = 1; i < len; i++)
    if (value[i] == 0x20 && value[i - 1] == 0x20) return true;
  return false;
}

// Normalises the value of an attribute declared with another type than CDATA (XML 1.0, 3.3.3): leading
// and trailing spaces dropped, runs of spaces, from character references too, made one. A value read
// in place is copied first. False when nothing changed or the copy could not be made.
bool normalize_tokens(xmlParserCtxt *ctxt, xmlChar **value, int *len, int *alloc) {
  if (!has_loose_spaces(*value, *len)) return false;
  if (!*alloc) {
    xmlChar *copy = xmlStrndup(*value, *len);
    if (copy == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return false;
    }
    *value = copy;
    *alloc = 1;
  }
  xmlChar *out = *value;
  const xmlChar *in = *value;
  const xmlChar *end = *value + *len;
  while (in < end && *in == 0x20) in++;
  while (in < end) {
    if (*in == 0x20) {
      while (in < end && *in == 0x20) in++;
      if (in < end) *out++ = 0x20;
    } else {
      *out++ = *in++;
    }
  }
  *out = 0;
  *len = static_cast<int>(out - *value);
  return true;
}

// The validity error of a standalone document whose attribute value, declared in external markup, is
// changed by the normalisation of its type; a value with references is judged once they are expanded.
void check_standalone_value(xmlParserCtxt *ctxt, bool changed, const xmlChar *element, const xmlChar *name,
                            const xmlChar *value, int len) {
  if (!changed && !ctxt->replaceEntities && memchr(value, '&', static_cast<size_t>(len)) != nullptr) {
    xmlChar *expanded = decode_attribute_text(ctxt, value, len, false);
    changed = expanded != nullptr && has_loose_spaces(expanded, xmlStrlen(expanded));
    xmlFree(expanded);
  }
  if (changed)
    validity_err(ctxt, DTD_NOT_STANDALONE,
                 "standalone: %s on %s value had to be normalized based on external subset declaration\n", name,
                 element);
}

// Reads the value of an attribute with the white space of character data read as spaces; see
// xmlParseAttValueInternal.
xmlChar *parse_att_value(xmlParserCtxt *ctxt, int *len, int *alloc) {
  grow(ctxt);
  xmlParserInput *in = ctxt->input;
  int q = *in->cur;
  if (q != '"' && q != '\'') {
    fatal_err(ctxt, XML_ERR_ATTRIBUTE_NOT_STARTED, nullptr);
    return nullptr;
  }
  ctxt->state = XML_PARSER_ATTRIBUTE_VALUE;
  {  // A value of plain characters is taken from the input as it stands.
    size_t start = static_cast<size_t>(in->cur + 1 - in->base);
    size_t pos = start;
    for (;;) {
      const xmlChar *p = in->base + pos;
      while (*p >= 0x20 && *p < 0x80 && *p != q && *p != '&' && *p != '<') p++;
      pos = static_cast<size_t>(p - in->base);
      if (*p == 0 && p >= in->end && ctxt->progressive == 0 && xmlParserInputGrow(in, INPUT_CHUNK) > 0) continue;
      break;
    }
    const xmlChar *p = in->base + pos;
    if (*p == q) {
      const xmlChar *value = in->base + start;
      int n = static_cast<int>(pos - start);
      in->col += n + 2;
      in->cur = p + 1;
      if (len != nullptr) {
        *len = n;
        *alloc = 0;
        return const_cast<xmlChar *>(value);
      }
      xmlChar *copy = xmlStrndup(value, n);
      if (copy == nullptr) xmlErrMemory(ctxt, nullptr);
      return copy;
    }
  }
  next1(ctxt);
  TextBuf buf;
  if (!buf.reserve(0)) {
    xmlErrMemory(ctxt, nullptr);
    return nullptr;
  }
  int l = 0, count = 0;
  int c = xmlCurrentChar(ctxt, &l);
  bool ok = true;
  while (ok && cur(ctxt) != q && l > 0 && c != '<' && c != 0 && is_char(c) && ctxt->state != XML_PARSER_END) {
    if (c == '&') {
      if (nxt(ctxt, 1) == '#') {
        int val = xmlParseCharRef(ctxt);
        if (val == '&' && !ctxt->replaceEntities) ok = buf.add(BAD_CAST "&#38;", 5);
        else if (val != 0) ok = buf.add_char(val);
      } else {
        xmlEntityPtr ent = xmlParseEntityRef(ctxt);
        ctxt->entityCount++;
        if (ent != nullptr && ent->entityType == XML_INTERNAL_PREDEFINED_ENTITY) {
          if (ent->content[0] == '&' && !ctxt->replaceEntities) ok = buf.add(BAD_CAST "&#38;", 5);
          else ok = buf.add(ent->content, xmlStrlen(ent->content));
        } else if (ent != nullptr && ctxt->replaceEntities) {
          ok = ent->content == nullptr || add_entity_text(ctxt, buf, ent);
        } else if (ent != nullptr) {
          ok = buf.add(BAD_CAST "&", 1) && buf.add(ent->name, xmlStrlen(ent->name)) && buf.add(BAD_CAST ";", 1);
        }
      }
    } else if (is_blank(c)) {
      ok = buf.add(BAD_CAST " ", 1);
      next_char_len(ctxt, c, l);
    } else {
      ok = buf.add_char(c);
      next_char_len(ctxt, c, l);
    }
    if (++count > VALUE_REFILL_EVERY) {
      grow(ctxt);
      count = 0;
    }
    c = xmlCurrentChar(ctxt, &l);
  }
  if (!ok) {
    xmlErrMemory(ctxt, nullptr);
    return nullptr;
  }
  if (ctxt->state == XML_PARSER_END) return nullptr;
  if (cur(ctxt) == '<') {
    fatal_err(ctxt, XML_ERR_LT_IN_ATTRIBUTE, nullptr);
  } else if (cur(ctxt) != q) {
    if (c != 0 && l > 0 && !is_char(c)) fatal_msg(ctxt, XML_ERR_INVALID_CHAR, "invalid character in attribute value\n");
    else fatal_msg(ctxt, XML_ERR_ATTRIBUTE_NOT_FINISHED, "AttValue: ' expected\n");
  } else {
    next1(ctxt);
  }
  if (len != nullptr) {
    *len = buf.len;
    *alloc = 1;
  }
  return buf.release();
}

// Past the bytes of text when the input at p starts with them, else null.
const xmlChar *past_text(const xmlChar *p, const xmlChar *text) {
  while (*text != 0 && *text == *p) {
    text++;
    p++;
  }
  return *text == 0 ? p : nullptr;
}

// The quick match of an end tag's name: taken when the name stops at p, where the cursor then moves.
bool take_quick_match(xmlParserCtxt *ctxt, const xmlChar *p) {
  if (p == nullptr || (*p != '>' && !is_blank(*p))) return false;
  ctxt->input->col += static_cast<int>(p - ctxt->input->cur);
  ctxt->input->cur = p;
  return true;
}

const xmlChar *name_and_compare(xmlParserCtxt *ctxt, const xmlChar *other) {
  grow(ctxt);
  if (take_quick_match(ctxt, past_text(ctxt->input->cur, other))) return MATCH;
  const xmlChar *ret = xmlParseName(ctxt);
  return ret == other ? MATCH : ret;
}

const xmlChar *qname_and_compare(xmlParserCtxt *ctxt, const xmlChar *name, const xmlChar *prefix) {
  grow(ctxt);
  const xmlChar *p = past_text(ctxt->input->cur, prefix);
  if (p != nullptr && *p == ':' && take_quick_match(ctxt, past_text(p + 1, name))) return MATCH;
  const xmlChar *prefix2 = nullptr;
  const xmlChar *ret = parse_qname(ctxt, &prefix2);
  if (ret == name && prefix2 == prefix) return MATCH;
  return ret;
}

void end_tag_tail(xmlParserCtxt *ctxt, const xmlChar *read, int line) {
  grow(ctxt);
  xmlSkipBlankChars(ctxt);
  if (cur(ctxt) != '>') fatal_err(ctxt, XML_ERR_GT_REQUIRED, nullptr);
  else next1(ctxt);
  if (read != MATCH) {
    if (read == nullptr) read = BAD_CAST "unparseable";
    fatal_msg_str_int_str(ctxt, XML_ERR_TAG_NAME_MISMATCH, "Opening and ending tag mismatch: %s line %d and %s\n",
                          ctxt->name, line, read);
  }
}

}  // namespace

namespace quorle::parser {

// The namespace stack: (prefix, namespace name) pairs of dictionary strings in nsStack, innermost last.
// A stack of a few bindings is searched as it stands; once it holds more, an index beside it keeps each
// prefix's innermost binding and, for every binding, the one of the same prefix it hides, so a name
// finds its namespace in a step or two however many bindings are in scope. The index's address sits in
// the slot past the stack's capacity, as the context record has no field of its own for it.

namespace {

constexpr int UNBOUND = -1;
// Up to this many strings the stack is searched without an index: a few compares cost less.
constexpr int SCANNED = 16;

struct NsIndex {
  PairMap<int> innermost;  // prefix -> string index of its innermost binding, UNBOUND once popped
  int *hides = nullptr;  // binding (string index / 2) -> string index of the binding it hides
  uint64_t steps = 0;  // bindings looked at by the searches through the index
};

NsIndex *index_of(const xmlParserCtxt *ctxt) {
  if (ctxt->nsStack == nullptr || ctxt->nsCapacity == 0) return nullptr;
  return reinterpret_cast<NsIndex *>(const_cast<xmlChar *>(ctxt->nsStack[ctxt->nsCapacity]));
}

void free_index(NsIndex *index) {
  if (index == nullptr) return;
  xmlFree(index->hides);
  index->~NsIndex();
  xmlFree(index);
}

// Enters the binding at string index i as its prefix's innermost. False when memory runs out.
bool enter(NsIndex *index, const xmlChar *prefix, int i) {
  int *innermost = index->innermost.find(prefix, nullptr);
  if (innermost == nullptr) {
    if (!index->innermost.add(prefix, nullptr, UNBOUND)) return false;
    innermost = index->innermost.find(prefix, nullptr);
  }
  index->hides[i / 2] = *innermost;
  *innermost = i;
  return true;
}

// The index of the bindings on the stack, with room for its capacity; null when memory runs out.
NsIndex *build_index(const xmlParserCtxt *ctxt) {
  void *block = xmlMalloc(sizeof(NsIndex));
  if (block == nullptr) return nullptr;
  auto *index = ::new (block) NsIndex;
  index->hides = static_cast<int *>(xmlMalloc(static_cast<size_t>(ctxt->nsCapacity / 2) * sizeof(int)));
  bool ok = index->hides != nullptr;
  for (int i = 0; ok && i < ctxt->nsCount; i += 2) ok = enter(index, ctxt->nsStack[i], i);
  if (ok) return index;
  free_index(index);
  return nullptr;
}

// The string index of prefix's innermost binding below `top` through the index, or UNBOUND.
int indexed_binding_below(NsIndex *index, const xmlChar *prefix, int top) {
  const int *at = index->innermost.find(prefix, nullptr);
  int i = at != nullptr ? *at : UNBOUND;
  index->steps++;
  // Only the bindings of the tag being read lie at or above `top`, one per prefix.
  while (i >= top) {
    index->steps++;
    i = index->hides[i / 2];
  }
  return i;
}

// The string index of prefix's innermost binding below `top`, or UNBOUND.
inline int binding_below(const xmlParserCtxt *ctxt, const xmlChar *prefix, int top) {
  if (top > SCANNED) {
    NsIndex *index = index_of(ctxt);
    if (index != nullptr) return indexed_binding_below(index, prefix, top);
  }
  for (int i = top - 2; i >= 0; i -= 2)
    if (ctxt->nsStack[i] == prefix) return i;
  return UNBOUND;
}

// One block holds the stack's strings, the index's address and the tree's records of the bindings.
size_t stack_bytes(int capacity) {
  return (static_cast<size_t>(capacity) + 1) * sizeof(xmlChar *) + static_cast<size_t>(capacity / 2) * sizeof(NsMade);
}

NsMade *made_of(const xmlParserCtxt *ctxt) {
  return reinterpret_cast<NsMade *>(const_cast<xmlChar **>(ctxt->nsStack + ctxt->nsCapacity + 1));
}

// Makes room for one more binding: a stack of 10 strings on first use, then doubled, its index
// made once it holds more than a few and grown with it. False, with the error reported, when memory
// runs out.
bool make_room(xmlParserCtxt *ctxt) {
  if (ctxt->nsStack == nullptr || ctxt->nsCapacity == 0) {
    ns_release(ctxt);
    auto *stack = static_cast<const xmlChar **>(xmlMalloc(stack_bytes(STACK_START)));
    if (stack == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return false;
    }
    stack[STACK_START] = nullptr;
    ctxt->nsStack = stack;
    ctxt->nsCapacity = STACK_START;
    ctxt->nsCount = 0;
    return true;
  }
  NsIndex *index = index_of(ctxt);
  if (ctxt->nsCount + 2 > ctxt->nsCapacity) {
    int capacity = ctxt->nsCapacity;
    int bigger = capacity * 2;
    if (bigger > INT32_MAX / 16) {
      xmlErrMemory(ctxt, nullptr);
      return false;
    }
    if (index != nullptr) {
      auto *hides = static_cast<int *>(xmlRealloc(index->hides, static_cast<size_t>(bigger / 2) * sizeof(int)));
      if (hides == nullptr) {
        xmlErrMemory(ctxt, nullptr);
        return false;
      }
      index->hides = hides;
    }
    auto *stack = static_cast<const xmlChar **>(xmlRealloc(ctxt->nsStack, stack_bytes(bigger)));
    if (stack == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return false;
    }
    // The records move up behind the longer run of strings.
    memmove(static_cast<void *>(stack + bigger + 1), static_cast<const void *>(stack + capacity + 1),
            static_cast<size_t>(capacity / 2) * sizeof(NsMade));
    stack[bigger] = reinterpret_cast<const xmlChar *>(index);
    ctxt->nsStack = stack;
    ctxt->nsCapacity = bigger;
  }
  if (index == nullptr && ctxt->nsCount + 2 > SCANNED) {
    index = build_index(ctxt);
    if (index == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return false;
    }
    ctxt->nsStack[ctxt->nsCapacity] = reinterpret_cast<const xmlChar *>(index);
  }
  return true;
}

}  // namespace

int ns_push(xmlParserCtxt *ctxt, const xmlChar *prefix, const xmlChar *url, int outer) {
  if (ctxt->options & XML_PARSE_NS_CLEAN) {
    int i = binding_below(ctxt, prefix, outer < 0 ? ctxt->nsCount : outer);
    if (i != UNBOUND && ctxt->nsStack[i + 1] == url) return -2;
  }
  if (!make_room(ctxt)) return -1;
  NsIndex *index = index_of(ctxt);
  if (index != nullptr && !enter(index, prefix, ctxt->nsCount)) {
    xmlErrMemory(ctxt, nullptr);
    return -1;
  }
  made_of(ctxt)[ctxt->nsCount / 2] = NsMade{};
  ctxt->nsStack[ctxt->nsCount++] = prefix;
  ctxt->nsStack[ctxt->nsCount++] = url;
  return ctxt->nsCount;
}

int ns_pop(xmlParserCtxt *ctxt, int n) {
  if (ctxt->nsStack == nullptr || ctxt->nsCount == 0) return 0;
  if (n > ctxt->nsCount) {
    QUORLE_GENERIC_ERROR("Pbm popping %d NS\n", n);
    n = ctxt->nsCount;
  }
  NsIndex *index = index_of(ctxt);
  for (int popped = 0; popped < n; popped += 2) {
    ctxt->nsCount -= 2;
    if (index != nullptr)
      *index->innermost.find(ctxt->nsStack[ctxt->nsCount], nullptr) = index->hides[ctxt->nsCount / 2];
    ctxt->nsStack[ctxt->nsCount] = nullptr;
    ctxt->nsStack[ctxt->nsCount + 1] = nullptr;
  }
  return n;
}

const xmlChar *get_namespace(xmlParserCtxt *ctxt, const xmlChar *prefix, int top) {
  if (prefix == ctxt->strXml && prefix != nullptr) return ctxt->strXmlNamespace;
  int i = binding_below(ctxt, prefix, top < 0 ? ctxt->nsCount : top);
  if (i == UNBOUND) return nullptr;
  if (prefix == nullptr && *ctxt->nsStack[i + 1] == 0) return nullptr;
  return ctxt->nsStack[i + 1];
}

bool ns_bound(xmlParserCtxt *ctxt, const xmlChar *prefix) {
  return binding_below(ctxt, prefix, ctxt->nsCount) != UNBOUND;
}

void ns_made(xmlParserCtxt *ctxt, const xmlChar **binding, xmlNsPtr ns, xmlNodePtr element) {
  auto at = reinterpret_cast<uintptr_t>(binding), first = reinterpret_cast<uintptr_t>(ctxt->nsStack);
  if (ctxt->nsStack == nullptr || at < first || at >= first + static_cast<uintptr_t>(ctxt->nsCount) * sizeof(xmlChar *))
    return;
  made_of(ctxt)[(at - first) / sizeof(xmlChar *) / 2] = NsMade{ns, element};
}

NsMade ns_made_for(xmlParserCtxt *ctxt, const xmlChar *prefix) {
  int i = binding_below(ctxt, prefix, ctxt->nsCount);
  return i != UNBOUND ? made_of(ctxt)[i / 2] : NsMade{};
}

void ns_release(xmlParserCtxt *ctxt) {
  free_index(index_of(ctxt));
  xmlFree(ctxt->nsStack);
  ctxt->nsStack = nullptr;
  ctxt->nsCapacity = 0;
  ctxt->nsCount = 0;
}

uint64_t ns_search_steps(const xmlParserCtxt *ctxt) {
  const NsIndex *index = index_of(ctxt);
  return index != nullptr ? index->steps : 0;
}

namespace {

// What a defaulted attribute adds to the document: its name and value.
uint64_t defaulted_bytes(const xmlChar *name, const xmlChar *value, const xmlChar *value_end) {
  return static_cast<uint64_t>(xmlStrlen(name)) + static_cast<uint64_t>(value_end - value);
}

// Adds what the DTD defaults for the element to the tag just read: namespace declarations the tag does
// not make and that are not in force already, and attributes it does not give, after its own and in
// the order of the declarations (counted in nbdef). Each counts against the amplification limit. False
// when there was no room for them or the limit stopped the parse.
bool add_defaults(xmlParserCtxt *ctxt, const xmlChar *localname, const xmlChar *prefix, TagNames &bindings, int nsNr,
                  int &nbatts, int &nbNs, int &nbdef) {
  const auto *defaults = static_cast<const DefaultAttributeSet *>(
      xmlHashLookup2(ctxt->attrDefaults, localname, prefix));
  if (defaults == nullptr) return true;
  TagNames given;  // the tag's own attributes, by name and prefix
  for (int j = 0; j < nbatts; j += ATTR_SLOTS) {
    if (!given.add(ctxt->attrArray[j], ctxt->attrArray[j + 1], j)) {
      xmlErrMemory(ctxt, nullptr);
      return false;
    }
  }
  uint64_t added = 0;
  for (int i = 0; i < defaults->count; i++) {
    const xmlChar *const *d = defaults->entry(i);
    const xmlChar *dlocal = d[0], *dprefix = d[1], *value = d[2];
    if ((dprefix == nullptr && dlocal == ctxt->strXmlns) || dprefix == ctxt->strXmlns) {
      const xmlChar *bound = dprefix == nullptr ? nullptr : dlocal;
      if (bindings.find(bound, NS_BINDING_MARK) == nullptr && get_namespace(ctxt, bound, nsNr) != value &&
          ns_push(ctxt, bound, value) > 0) {
        nbNs++;
        if (!bindings.add(bound, NS_BINDING_MARK, ctxt->nsCount - 1)) xmlErrMemory(ctxt, nullptr);
        added += defaulted_bytes(dlocal, value, d[3]);
      }
    } else {
      if (given.find(dlocal, dprefix) != nullptr) continue;
      if (nbatts + ATTR_SLOTS > ctxt->attrArrayMax && !grow_attrs(ctxt, nbatts + ATTR_SLOTS)) return false;
      // The value lies in the defaults table and is never freed here.
      ctxt->attrAllocated[nbatts / ATTR_SLOTS] = 0;
      ctxt->attrArray[nbatts++] = dlocal;
      ctxt->attrArray[nbatts++] = dprefix;
      ctxt->attrArray[nbatts++] = nullptr;
      ctxt->attrArray[nbatts++] = value;
      ctxt->attrArray[nbatts++] = d[3];
      nbdef++;
      added += defaulted_bytes(dlocal, value, d[3]);
      if (ctxt->validate && ctxt->standalone == 1 && d[4] != nullptr)
        validity_err(ctxt, XML_DTD_STANDALONE_DEFAULTED,
                     "standalone: attribute %s on %s defaulted from external subset\n", dlocal, localname);
    }
  }
  return added == 0 || count_defaulted(ctxt, added);
}

// One reading of a start tag. A change of the input's base while reading makes the values read in place
// stale, so the reading restarts from where the tag's name began.
struct StartTag {
  StartTag(xmlParserCtxt *parser, int outer) : ctxt(parser), nsNr(outer) {}
  xmlParserCtxt *ctxt;
  int nsNr;  // the bindings in force outside the tag
  // Where the reading began, and the counts of attributes and bindings it read, set as each reading begins.
  xmlParserInput *in;
  const xmlChar *base;
  size_t start_offset;
  int line, col;
  int nbatts, nbNs;
  const xmlChar *localname = nullptr, *prefix = nullptr;
  int nbdef = 0;
  TagNames bindings, by_prefix, by_namespace;
};

// How a step of reading a tag ends: go on, read the tag again from its start, or give up.
enum class TagStep { Go, Restart, Fail };

// Marks where this reading starts and forgets what an earlier one gathered.
void begin_reading(StartTag &t) {
  xmlParserCtxt *ctxt = t.ctxt;
  if (ctxt->progressive == 0) shrink(ctxt);
  t.in = ctxt->input;
  t.base = t.in->base;
  t.start_offset = static_cast<size_t>(t.in->cur - t.in->base);
  t.line = t.in->line;
  t.col = t.in->col;
  t.nbatts = 0;
  t.nbNs = 0;
  if (ctxt->nsCount != t.nsNr) ns_pop(ctxt, ctxt->nsCount - t.nsNr);
  t.bindings.clear();
  t.by_prefix.clear();
  t.by_namespace.clear();
}

// Reads name="value" on the element localname of prefix, the value normalized when the attribute is
// declared tokenized; no value when either part is missing (reported). *attname is null when no name
// could be read.
xmlChar *read_attribute(xmlParserCtxt *ctxt, const xmlChar *localname, const xmlChar *prefix, const xmlChar **attname,
                        const xmlChar **aprefix, int *len, int *alloc) {
  *attname = parse_qname(ctxt, aprefix);
  if (*attname == nullptr) {
    fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "error parsing attribute name\n");
    return nullptr;
  }
  bool normalize = false;
  if (ctxt->attrTypes != nullptr)
    normalize = xmlHashQLookup2(ctxt->attrTypes, prefix, localname, *aprefix, *attname) != nullptr;
  skip_blanks_here(ctxt);
  if (cur(ctxt) != '=') {
    fatal_msg_str(ctxt, XML_ERR_ATTRIBUTE_WITHOUT_VALUE, "Specification mandate value for attribute %s\n", *attname);
    return nullptr;
  }
  next1(ctxt);
  skip_blanks_here(ctxt);
  xmlChar *attvalue = parse_att_value(ctxt, len, alloc);
  if (ctxt->state != XML_PARSER_END) ctxt->state = XML_PARSER_CONTENT;
  if (attvalue != nullptr && normalize) {
    bool changed = normalize_tokens(ctxt, &attvalue, len, alloc);
    if (ctxt->validate && ctxt->standalone == 1 &&
        declared_externally(ctxt, Declaration::Attribute, prefix, localname, *aprefix, *attname))
      check_standalone_value(ctxt, changed, localname, *attname, attvalue, *len);
  }
  return attvalue;
}

// xmlns="url": binds the default namespace unless url is one of the reserved names.
void declare_default_namespace(StartTag &t, const xmlChar *url) {
  xmlParserCtxt *ctxt = t.ctxt;
  if (*url != 0) {
    int kind = uri_kind(url);
    if (kind < 0) ns_err(ctxt, XML_WAR_NS_URI, "xmlns: '%s' is not a valid URI\n", url, nullptr, nullptr);
    else if (kind == 0) ns_warn(ctxt, "xmlns: URI %s is not absolute\n", url, nullptr);
    if (url == ctxt->strXmlNamespace) {
      ns_err(ctxt, XML_NS_ERR_XML_NAMESPACE, "xml namespace URI cannot be the default namespace\n", nullptr, nullptr,
             nullptr);
      return;
    }
    if (is_xmlns_namespace(url)) {
      ns_err(ctxt, XML_NS_ERR_XML_NAMESPACE, "reuse of the xmlns namespace name is forbidden\n", nullptr, nullptr,
             nullptr);
      return;
    }
  }
  bind_in_tag(ctxt, t.bindings, t.nsNr, &t.nbNs, nullptr, url);
}

// xmlns:name="url": binds name unless the pair breaks the rules of the reserved prefixes and names.
void declare_prefix(StartTag &t, const xmlChar *name, const xmlChar *url) {
  xmlParserCtxt *ctxt = t.ctxt;
  if (name == ctxt->strXml) {
    if (url != ctxt->strXmlNamespace)
      ns_err(ctxt, XML_NS_ERR_XML_NAMESPACE, "xml namespace prefix mapped to wrong URI\n", nullptr, nullptr, nullptr);
  } else if (url == ctxt->strXmlNamespace) {
    ns_err(ctxt, XML_NS_ERR_XML_NAMESPACE, "xml namespace URI mapped to wrong prefix\n", nullptr, nullptr, nullptr);
  } else if (name == ctxt->strXmlns) {
    ns_err(ctxt, XML_NS_ERR_XML_NAMESPACE, "redefinition of the xmlns prefix is forbidden\n", nullptr, nullptr,
           nullptr);
  } else if (is_xmlns_namespace(url)) {
    ns_err(ctxt, XML_NS_ERR_XML_NAMESPACE, "reuse of the xmlns namespace name is forbidden\n", nullptr, nullptr,
           nullptr);
  } else if (*url == 0) {
    ns_err(ctxt, XML_NS_ERR_XML_NAMESPACE, "xmlns:%s: Empty XML namespace is not allowed\n", name, nullptr, nullptr);
  } else {
    int kind = uri_kind(url);
    if (kind < 0) ns_err(ctxt, XML_WAR_NS_URI, "xmlns:%s: '%s' is not a valid URI\n", name, url, nullptr);
    else if (kind == 0 && ctxt->pedantic) ns_warn(ctxt, "xmlns:%s: URI %s is not absolute\n", name, url);
    bind_in_tag(ctxt, t.bindings, t.nsNr, &t.nbNs, name, url);
  }
}

// Takes in an attribute read whole: a namespace declaration binds, any other attribute goes into attrArray,
// which then owns an allocated value; every other value is freed here. False when memory ran out.
bool take_attribute(StartTag &t, const xmlChar *attname, const xmlChar *aprefix, xmlChar *attvalue, int len,
                    int alloc) {
  xmlParserCtxt *ctxt = t.ctxt;
  bool default_namespace = attname == ctxt->strXmlns && aprefix == nullptr;
  if (default_namespace || aprefix == ctxt->strXmlns) {
    const xmlChar *url = xmlDictLookup(ctxt->dict, attvalue, len);
    if (url == nullptr) {
      if (alloc) xmlFree(attvalue);
      xmlErrMemory(ctxt, nullptr);
      return false;
    }
    if (default_namespace) declare_default_namespace(t, url);
    else declare_prefix(t, attname, url);
  } else if (t.nbatts + ATTR_SLOTS <= ctxt->attrArrayMax || grow_attrs(ctxt, t.nbatts + ATTR_SLOTS)) {
    ctxt->attrAllocated[t.nbatts / ATTR_SLOTS] = alloc;
    const xmlChar **slots = ctxt->attrArray + t.nbatts;
    slots[0] = attname;
    slots[1] = aprefix;
    slots[2] = nullptr;
    slots[3] = attvalue;
    slots[4] = attvalue + len;
    t.nbatts += ATTR_SLOTS;
    return true;
  }
  if (alloc) xmlFree(attvalue);
  return true;
}

// Reads the attributes up to the tag's end, or up to where the tag turns out broken.
TagStep read_attributes(StartTag &t) {
  xmlParserCtxt *ctxt = t.ctxt;
  xmlParserInput *in = t.in;
  const xmlChar *base = t.base, *localname = t.localname, *prefix = t.prefix;
  while (cur(ctxt) != '>' && !(cur(ctxt) == '/' && nxt(ctxt, 1) == '>') && (is_blank(cur(ctxt)) || cur(ctxt) >= 0x20) &&
         ctxt->state != XML_PARSER_END) {
    const xmlChar *q = in->cur;
    uint32_t cons = in->consumed;
    const xmlChar *attname = nullptr, *aprefix = nullptr;
    int len = -1, alloc = 0;
    xmlChar *attvalue = read_attribute(ctxt, localname, prefix, &attname, &aprefix, &len, &alloc);
    if (attvalue != nullptr) {
      if (aprefix == ctxt->strXml) check_xml_attribute(ctxt, attname, attvalue, len);
      if (in->base != base) {
        if (alloc) xmlFree(attvalue);
        return TagStep::Restart;
      }
      if (!take_attribute(t, attname, aprefix, attvalue, len, alloc)) return TagStep::Fail;
    }
    grow(ctxt);
    if (ctxt->state == XML_PARSER_END) break;
    if (in->base != base) return TagStep::Restart;
    if (cur(ctxt) == '>' || (cur(ctxt) == '/' && nxt(ctxt, 1) == '>')) break;
    if (!is_blank(cur(ctxt))) {
      fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "attributes construct error\n");
      break;
    }
    xmlSkipBlankChars(ctxt);
    if (cons == in->consumed && q == in->cur && attname == nullptr) {
      err_internal(ctxt, "xmlParseStartTag: problem parsing attributes\n", nullptr);
      break;
    }
    grow(ctxt);
    if (in->base != base) return TagStep::Restart;
  }
  return TagStep::Go;
}

// The element's name and its attributes, from the start of this reading.
TagStep read_tag(StartTag &t, int *tlen) {
  xmlParserCtxt *ctxt = t.ctxt;
  begin_reading(t);
  t.localname = parse_qname(ctxt, &t.prefix);
  if (t.localname == nullptr) {
    fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "StartTag: invalid element name\n");
    return TagStep::Fail;
  }
  *tlen = static_cast<int>(t.in->cur - t.in->base - t.start_offset);
  xmlSkipBlankChars(ctxt);
  grow(ctxt);
  if (t.in->base != t.base) return TagStep::Restart;
  return read_attributes(t);
}

// Gives each prefixed attribute its namespace name and reports those that repeat one met before.
void resolve_attributes(StartTag &t) {
  xmlParserCtxt *ctxt = t.ctxt;
  for (int i = 0; i < t.nbatts; i += ATTR_SLOTS) {
    const xmlChar *name = ctxt->attrArray[i];
    const xmlChar *aprefix = ctxt->attrArray[i + 1];
    const xmlChar *nsname = nullptr;
    if (aprefix != nullptr) {
      nsname = tag_namespace(ctxt, t.bindings, t.nsNr, aprefix);
      if (nsname == nullptr)
        ns_err(ctxt, XML_NS_ERR_UNDEFINED_NAMESPACE, "Namespace prefix %s for %s on %s is not defined\n", aprefix, name,
               t.localname);
      ctxt->attrArray[i + 2] = nsname;
    }
    // The first earlier attribute of this name with the same prefix, or else with the same namespace.
    const int *same_prefix = t.by_prefix.find(name, aprefix);
    const int *same_namespace = nsname != nullptr ? t.by_namespace.find(name, nsname) : nullptr;
    if (same_namespace != nullptr && (same_prefix == nullptr || *same_namespace < *same_prefix))
      ns_err(ctxt, XML_NS_ERR_ATTRIBUTE_REDEFINED, "Namespaced Attribute %s in '%s' redefined\n", name, nsname,
             nullptr);
    else if (same_prefix != nullptr) err_attribute_dup(ctxt, aprefix, name);
    if (!t.by_prefix.add(name, aprefix, i) || (nsname != nullptr && !t.by_namespace.add(name, nsname, i)))
      xmlErrMemory(ctxt, nullptr);
  }
}

// Names the element's namespace and hands the tag to the handler.
void report_start_tag(StartTag &t, const xmlChar **pref, const xmlChar **uri) {
  xmlParserCtxt *ctxt = t.ctxt;
  const xmlChar *nsname = tag_namespace(ctxt, t.bindings, t.nsNr, t.prefix);
  if (t.prefix != nullptr && nsname == nullptr)
    ns_err(ctxt, XML_NS_ERR_UNDEFINED_NAMESPACE, "Namespace prefix %s on %s is not defined\n", t.prefix, t.localname,
           nullptr);
  *pref = t.prefix;
  *uri = nsname;
  if (sax_on(ctxt) && ctxt->saxHandler->startElementNs != nullptr)
    ctxt->saxHandler->startElementNs(ctxt->userData, t.localname, t.prefix, nsname, t.nbNs,
                                     t.nbNs > 0 ? &ctxt->nsStack[ctxt->nsCount - 2 * t.nbNs] : nullptr,
                                     t.nbatts / ATTR_SLOTS, t.nbdef, ctxt->attrArray);
}

// Frees the attribute values that attrArray owns.
void free_values(xmlParserCtxt *ctxt, int nbatts) {
  for (int i = 0; i < nbatts; i += ATTR_SLOTS)
    if (ctxt->attrAllocated[i / ATTR_SLOTS]) xmlFree(const_cast<xmlChar *>(ctxt->attrArray[i + 3]));
}

}  // namespace

const xmlChar *parse_start_tag2(xmlParserCtxt *ctxt, const xmlChar **pref, const xmlChar **uri, int *tlen) {
  if (cur(ctxt) != '<') return nullptr;
  next1(ctxt);
  StartTag t(ctxt, ctxt->nsCount);
  for (;;) {
    TagStep step = read_tag(t, tlen);
    if (step == TagStep::Go) break;
    // The values taken so far are this reading's: a failed tag or a new reading lets them go.
    free_values(ctxt, t.nbatts);
    if (step == TagStep::Fail) return nullptr;
    t.in->cur = t.in->base + t.start_offset;
    t.in->line = t.line;
    t.in->col = t.col;
    if (ctxt->wellFormed != 1 || ctxt->state == XML_PARSER_END) return nullptr;
  }
  if (ctxt->state != XML_PARSER_END &&
      (ctxt->attrDefaults == nullptr ||
       add_defaults(ctxt, t.localname, t.prefix, t.bindings, t.nsNr, t.nbatts, t.nbNs, t.nbdef))) {
    resolve_attributes(t);
    report_start_tag(t, pref, uri);
  }
  free_values(ctxt, t.nbatts);
  return ctxt->state == XML_PARSER_END ? nullptr : t.localname;
}

void parse_end_tag2(xmlParserCtxt *ctxt, const xmlChar *prefix, const xmlChar *uri, int line, int nsNr, int tlen) {
  grow(ctxt);
  if (!cmp(ctxt, "</")) {
    fatal_err(ctxt, XML_ERR_LTSLASH_REQUIRED, nullptr);
    return;
  }
  skip(ctxt, 2);
  xmlParserInput *in = ctxt->input;
  if (tlen > 0 && xmlStrncmp(in->cur, ctxt->name, tlen) == 0 && xmlStrlen(ctxt->name) >= tlen) {
    if (in->cur[tlen] == '>') {
      in->cur += tlen + 1;
      in->col += tlen + 1;
      goto done;
    }
    in->cur += tlen;
    in->col += tlen;
    end_tag_tail(ctxt, MATCH, line);
  } else if (prefix == nullptr) {
    end_tag_tail(ctxt, name_and_compare(ctxt, ctxt->name), line);
  } else {
    end_tag_tail(ctxt, qname_and_compare(ctxt, ctxt->name, prefix), line);
  }
done:
  if (sax_on(ctxt) && ctxt->saxHandler->endElementNs != nullptr)
    ctxt->saxHandler->endElementNs(ctxt->userData, ctxt->name, prefix, uri);
  spacePop(ctxt);
  if (nsNr != 0) ns_pop(ctxt, nsNr);
}

void parse_end_tag1(xmlParserCtxt *ctxt, int line) {
  grow(ctxt);
  if (!cmp(ctxt, "</")) {
    fatal_msg(ctxt, XML_ERR_LTSLASH_REQUIRED, "xmlParseEndTag: '</' not found\n");
    return;
  }
  skip(ctxt, 2);
  end_tag_tail(ctxt, name_and_compare(ctxt, ctxt->name), line);
  if (sax_on(ctxt) && ctxt->saxHandler->endElement != nullptr) ctxt->saxHandler->endElement(ctxt->userData, ctxt->name);
  namePop(ctxt);
  spacePop(ctxt);
}

}  // namespace quorle::parser

extern "C" {

xmlChar *xmlParseAttValue(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return nullptr;
  return parse_att_value(ctxt, nullptr, nullptr);
}

const xmlChar *xmlParseAttribute(xmlParserCtxtPtr ctxt, xmlChar **value) {
  if (value == nullptr) return nullptr;
  *value = nullptr;
  if (ctxt == nullptr || ctxt->input == nullptr) return nullptr;
  grow(ctxt);
  const xmlChar *name = xmlParseName(ctxt);
  if (name == nullptr) {
    fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "error parsing attribute name\n");
    return nullptr;
  }
  xmlSkipBlankChars(ctxt);
  if (cur(ctxt) != '=') {
    fatal_msg_str(ctxt, XML_ERR_ATTRIBUTE_WITHOUT_VALUE, "Specification mandate value for attribute %s\n", name);
    return nullptr;
  }
  next1(ctxt);
  xmlSkipBlankChars(ctxt);
  xmlChar *val = xmlParseAttValue(ctxt);
  if (ctxt->state != XML_PARSER_END) ctxt->state = XML_PARSER_CONTENT;
  if (val != nullptr && name[0] == 'x' && xmlStrncmp(name, BAD_CAST "xml:", 4) == 0)
    check_xml_attribute(ctxt, name + 4, val, xmlStrlen(val));
  *value = val;
  return name;
}

const xmlChar *xmlParseStartTag(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr || cur(ctxt) != '<') return nullptr;
  next1(ctxt);
  const xmlChar *name = xmlParseName(ctxt);
  if (name == nullptr) {
    fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "xmlParseStartTag: invalid element name\n");
    return nullptr;
  }
  const xmlChar **atts = nullptr;
  int nbatts = 0, maxatts = 0;
  TagNames seen;
  xmlSkipBlankChars(ctxt);
  grow(ctxt);
  while (cur(ctxt) != '>' && !(cur(ctxt) == '/' && nxt(ctxt, 1) == '>') && (is_blank(cur(ctxt)) || cur(ctxt) >= 0x20) &&
         ctxt->state != XML_PARSER_END) {
    const xmlChar *q = ctxt->input->cur;
    uint32_t cons = ctxt->input->consumed;
    xmlChar *attvalue = nullptr;
    const xmlChar *attname = xmlParseAttribute(ctxt, &attvalue);
    if (attname != nullptr && attvalue != nullptr) {
      // Names come from the dictionary: equal names are the same string.
      if (seen.find(attname, nullptr) != nullptr) {
        err_attribute_dup(ctxt, nullptr, attname);
        xmlFree(attvalue);
      } else {
        if (nbatts + 4 > maxatts) {
          int bigger = maxatts == 0 ? SAX1_ATTS_START : maxatts * 2;
          auto *tmp = static_cast<const xmlChar **>(xmlRealloc(atts, static_cast<size_t>(bigger) * sizeof(xmlChar *)));
          if (tmp == nullptr) {
            xmlErrMemory(ctxt, nullptr);
            xmlFree(attvalue);
            break;
          }
          atts = tmp;
          maxatts = bigger;
        }
        if (!seen.add(attname, nullptr, nbatts)) xmlErrMemory(ctxt, nullptr);
        atts[nbatts++] = attname;
        atts[nbatts++] = attvalue;
        atts[nbatts] = nullptr;
        atts[nbatts + 1] = nullptr;
      }
    } else if (attvalue != nullptr) {
      xmlFree(attvalue);
    }
    grow(ctxt);
    if (cur(ctxt) == '>' || (cur(ctxt) == '/' && nxt(ctxt, 1) == '>')) break;
    if (!is_blank(cur(ctxt))) fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "attributes construct error\n");
    xmlSkipBlankChars(ctxt);
    if (cons == ctxt->input->consumed && q == ctxt->input->cur && attname == nullptr && attvalue == nullptr) {
      fatal_msg(ctxt, XML_ERR_INTERNAL_ERROR, "xmlParseStartTag: problem parsing attributes\n");
      break;
    }
    shrink(ctxt);
    grow(ctxt);
  }
  if (sax_on(ctxt) && ctxt->saxHandler->startElement != nullptr)
    ctxt->saxHandler->startElement(ctxt->userData, name, nbatts > 0 ? atts : nullptr);
  for (int i = 1; i < nbatts; i += 2) xmlFree(const_cast<xmlChar *>(atts[i]));
  xmlFree(atts);
  return name;
}

void xmlParseEndTag(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return;
  parse_end_tag1(ctxt, 0);
}

int xmlCheckLanguageID(const xmlChar *lang) {
  if (lang == nullptr) return 0;
  const xmlChar *p = lang;
  if ((p[0] == 'i' || p[0] == 'I' || p[0] == 'x' || p[0] == 'X') && p[1] == '-') {
    p += 2;
    while (is_ascii_letter(*p)) p++;
  } else if (is_ascii_letter(p[0]) && is_ascii_letter(p[1])) {
    p += 2;
  } else {
    return 0;
  }
  while (*p == '-') {
    p++;
    if (!is_ascii_letter(*p)) return 0;
    while (is_ascii_letter(*p)) p++;
  }
  return *p == 0;
}

}  // extern "C"
