// Tree validation against a loaded RELAX NG grammar by derivatives: the grammar becomes a graph of
// interned patterns, and each attribute, text and element of the instance turns the pattern into
// the one the rest of the document must match. Interning keeps alternatives that end alike as one.
#include <cstring>
#include <new>

#include "quorle/dict.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/strings.h"
#include "quorle/valid.h"
#include "relaxng/pointer_table.h"
#include "relaxng/relaxng_internal.h"

namespace quorle::relaxng {
namespace {
class Validator;
}
}  // namespace quorle::relaxng

struct _xmlRelaxNGValidCtxt {
  void *userData;
  xmlRelaxNGValidityErrorFunc error;
  xmlRelaxNGValidityWarningFunc warning;
  xmlStructuredErrorFunc serror;
  int nbErrors;
  xmlRelaxNGPtr schema;
  xmlDocPtr doc;
  // The grammar's patterns and their derivatives, kept from one validation to the next.
  quorle::relaxng::Validator *validator;
};

namespace quorle::relaxng {

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Instances nested deeper are reported rather than walked on the machine stack.
constexpr int kMaxInstanceDepth = 2000;

enum PatKind {
  pEmpty,
  pNotAllowed,
  pText,
  pChoice,
  pInterleave,
  pGroup,
  pOneOrMore,
  pList,
  pData,
  pValue,
  pAttribute,
  pElement,
  pAfter
};

struct Pat {
  PatKind kind;
  const Pat *p1;
  const Pat *p2;
  const xmlRelaxNGDefine *def;  // element, attribute, data and value: their definition
  bool nullable;
};

// The message of each validity error; each takes up to two string arguments.
const char *messageOf(xmlRelaxNGValidErr code) {
  switch (code) {
    case XML_RELAXNG_OK: return "";
    case XML_RELAXNG_ERR_MEMORY: return "out of memory\n";
    case XML_RELAXNG_ERR_TYPE: return "failed to validate type %s\n";
    case XML_RELAXNG_ERR_TYPEVAL: return "Type %s doesn't allow value '%s'\n";
    case XML_RELAXNG_ERR_DUPID: return "ID %s redefined\n";
    case XML_RELAXNG_ERR_TYPECMP: return "failed to compare type %s\n";
    case XML_RELAXNG_ERR_NOSTATE: return "Internal error: no state\n";
    case XML_RELAXNG_ERR_NODEFINE: return "Internal error: no define\n";
    case XML_RELAXNG_ERR_LISTEXTRA: return "Extra data in list: %s\n";
    case XML_RELAXNG_ERR_INTERNODATA: return "Internal: interleave block has no data\n";
    case XML_RELAXNG_ERR_INTERSEQ: return "Invalid sequence in interleave\n";
    case XML_RELAXNG_ERR_INTEREXTRA: return "Extra element %s in interleave\n";
    case XML_RELAXNG_ERR_ELEMNAME: return "Expecting element %s, got %s\n";
    case XML_RELAXNG_ERR_ELEMNONS: return "Expecting a namespace for element %s\n";
    case XML_RELAXNG_ERR_ELEMWRONGNS: return "Element %s has wrong namespace: expecting %s\n";
    case XML_RELAXNG_ERR_ELEMEXTRANS: return "Expecting no namespace for element %s\n";
    case XML_RELAXNG_ERR_ELEMNOTEMPTY: return "Expecting element %s to be empty\n";
    case XML_RELAXNG_ERR_NOELEM: return "Expecting an element %s, got nothing\n";
    case XML_RELAXNG_ERR_NOTELEM: return "Expecting an element got text\n";
    case XML_RELAXNG_ERR_ATTRVALID: return "Element %s failed to validate attributes\n";
    case XML_RELAXNG_ERR_CONTENTVALID: return "Element %s failed to validate content\n";
    case XML_RELAXNG_ERR_EXTRACONTENT: return "Element %s has extra content: %s\n";
    case XML_RELAXNG_ERR_INVALIDATTR: return "Invalid attribute %s for element %s\n";
    case XML_RELAXNG_ERR_DATAELEM: return "Datatype element %s has child elements\n";
    case XML_RELAXNG_ERR_VALELEM: return "Value element %s has child elements\n";
    case XML_RELAXNG_ERR_LISTELEM: return "List element %s has child elements\n";
    case XML_RELAXNG_ERR_DATATYPE: return "Error validating datatype %s\n";
    case XML_RELAXNG_ERR_VALUE: return "Error validating value %s\n";
    case XML_RELAXNG_ERR_LIST: return "Error validating list\n";
    case XML_RELAXNG_ERR_NOGRAMMAR: return "No top grammar defined\n";
    case XML_RELAXNG_ERR_EXTRADATA: return "Extra data in the document\n";
    case XML_RELAXNG_ERR_LACKDATA: return "Datatype element %s contains no data\n";
    case XML_RELAXNG_ERR_INTERNAL: return "Internal error: %s\n";
    case XML_RELAXNG_ERR_ELEMWRONG: return "Did not expect element %s there\n";
    case XML_RELAXNG_ERR_TEXTWRONG: return "Did not expect text in element %s content\n";
    default: return "Unknown error !\n";
  }
}

// Tags of the memo entries that share the interning table with the patterns (tagged by kind).
enum MemoTag : intptr_t { tConverted = 100, tContent, tClosed, tEnded, tOpened, tWhole, tText, tTakes };

// Patterns are made in chunks and live as long as the validator.
struct PatChunk {
  static constexpr size_t kSize = 256;
  PatChunk *next;
  size_t used;
  Pat pats[kSize];
};

// A text gathered from several nodes, kept terminated.
using Chars = suite::growable<xmlChar, schemas::XmlHeap>;
bool appendText(Chars *text, const xmlChar *s) {
  size_t n = s != nullptr ? strlen(reinterpret_cast<const char *>(s)) : 0;
  size_t size = text->size();
  if (!text->resize(size + n + 1)) return false;
  if (n != 0) memcpy(text->data() + size, s, n);
  (*text)[size + n] = 0;
  return text->resize(size + n);
}
const xmlChar *textOf(const Chars &text) { return text.empty() ? X("") : text.data(); }

bool isBlank(const xmlChar *s) {
  for (; s != nullptr && *s != 0; s++)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  return true;
}

const xmlChar *nsOf(const xmlNode *node) {
  return node->ns != nullptr && node->ns->href != nullptr ? node->ns->href : X("");
}

// Whether a name class accepts a name; the definition is an element or attribute, an except or a choice.
bool nameMatches(const xmlRelaxNGDefine *nc, const xmlChar *name, const xmlChar *ns) {
  switch (nc->type) {
    case kElement:
    case kAttribute:
      if (nc->name != nullptr)
        return xmlStrEqual(nc->name, name) && xmlStrEqual(nc->ns != nullptr ? nc->ns : X(""), ns);
      if (nc->ns == nullptr && nc->nameClass != nullptr && nc->nameClass->type == kChoice)
        return nameMatches(nc->nameClass, name, ns);
      if (nc->ns != nullptr && !xmlStrEqual(nc->ns, ns)) return false;
      return nc->nameClass == nullptr || !nameMatches(nc->nameClass, name, ns);
    case kExcept:
      for (const xmlRelaxNGDefine *m = nc->content; m != nullptr; m = m->next)
        if (nameMatches(m, name, ns)) return true;
      return false;
    case kChoice:
      for (const xmlRelaxNGDefine *m = nc->nameClass; m != nullptr; m = m->next)
        if (nameMatches(m, name, ns)) return true;
      return false;
    default: return false;
  }
}

class Validator {
 public:
  explicit Validator(xmlRelaxNGValidCtxtPtr ctxt) : ctxt_(ctxt) {}
  ~Validator() {
    xmlDictFree(names_);
    while (chunks_ != nullptr) xmlFree(std::exchange(chunks_, chunks_->next));
  }
  Validator(const Validator &) = delete;
  Validator &operator=(const Validator &) = delete;

  // 0 valid, 1 invalid, -1 when memory ran out (the validator's memos may then hold the
  // exhausted marker, so it is not used again).
  int validate(xmlDocPtr doc);
  bool exhausted() const { return outOfMemory_; }

  // The progressive calls, one element start, text run and element end at a time; answers as the
  // C calls give them.
  int pushElement(xmlNodePtr element);
  int pushText(const xmlChar *text);
  int popElement();
  int fullElement(xmlNodePtr element);

 private:
  const Pat *make(PatKind kind, const Pat *p1, const Pat *p2, const xmlRelaxNGDefine *def = nullptr) {
    TableKey key{kind, p1, p2, def};
    if (const void *found = interned_.find(key)) return static_cast<const Pat *>(found);
    bool n = false;
    switch (kind) {
      case pEmpty:
      case pText: n = true; break;
      case pChoice: n = p1->nullable || p2->nullable; break;
      case pGroup:
      case pInterleave: n = p1->nullable && p2->nullable; break;
      case pOneOrMore: n = p1->nullable; break;
      default: n = false;
    }
    if (chunks_ == nullptr || chunks_->used == PatChunk::kSize) {
      auto *chunk = static_cast<PatChunk *>(xmlMalloc(sizeof(PatChunk)));
      if (chunk == nullptr) return outOfMemory();
      chunk->next = chunks_;
      chunk->used = 0;
      chunks_ = chunk;
    }
    Pat *p = &chunks_->pats[chunks_->used];
    *p = Pat{kind, p1, p2, def, n};
    if (!interned_.insert(key, p)) return outOfMemory();
    chunks_->used++;
    return p;
  }
  // Ends the validation: every derivative from here is the fixed notAllowed.
  const Pat *outOfMemory() {
    outOfMemory_ = true;
    return &exhausted_;
  }
  // The memo of `key`, or null.
  const Pat *memo(const PointerTable &table, const TableKey &key) const {
    return static_cast<const Pat *>(table.find(key));
  }
  const Pat *remember(PointerTable *table, const TableKey &key, const Pat *p) {
    if (!table->insert(key, p)) return outOfMemory();
    return p;
  }
  const Pat *empty() { return make(pEmpty, nullptr, nullptr); }
  const Pat *notAllowed() { return make(pNotAllowed, nullptr, nullptr); }
  const Pat *choice(const Pat *a, const Pat *b) {
    if (a->kind == pNotAllowed) return b;
    if (b->kind == pNotAllowed || a == b) return a;
    return make(pChoice, a, b);
  }
  const Pat *group(const Pat *a, const Pat *b) {
    if (a->kind == pNotAllowed || b->kind == pNotAllowed) return notAllowed();
    if (a->kind == pEmpty) return b;
    if (b->kind == pEmpty) return a;
    return make(pGroup, a, b);
  }
  const Pat *interleave(const Pat *a, const Pat *b) {
    if (a->kind == pNotAllowed || b->kind == pNotAllowed) return notAllowed();
    if (a->kind == pEmpty) return b;
    if (b->kind == pEmpty) return a;
    return make(pInterleave, a, b);
  }
  const Pat *after(const Pat *a, const Pat *b) {
    if (a->kind == pNotAllowed || b->kind == pNotAllowed) return notAllowed();
    return make(pAfter, a, b);
  }
  const Pat *oneOrMore(const Pat *a) {
    if (a->kind == pNotAllowed || a->kind == pEmpty) return a;
    return make(pOneOrMore, a, nullptr);
  }

  const Pat *convert(const xmlRelaxNGDefine *def);
  const Pat *convertList(const xmlRelaxNGDefine *list, int combine);
  const Pat *elementContent(const Pat *element);

  // The function applied under the first half of an After.
  enum Wrap { wInterleaveRight, wInterleaveLeft, wGroupRight, wAfter };
  const Pat *applyAfter(Wrap wrap, const Pat *operand, const Pat *p);

  const Pat *textDeriv(const Pat *p, const xmlChar *s, xmlNodePtr node);
  const Pat *textDerivOnce(const Pat *p, const xmlChar *s, xmlNodePtr node);
  // Whether some attribute pattern of `p` accepts the name; names are the validator's own copies.
  bool mayTakeAttribute(const Pat *p, const xmlChar *name, const xmlChar *ns);
  const Pat *listDeriv(const Pat *p, const xmlChar *s, xmlNodePtr node);
  const Pat *startTagOpen(const Pat *p, const xmlChar *name, const xmlChar *ns);
  const Pat *startTagOpenOnce(const Pat *p, const xmlChar *name, const xmlChar *ns);
  const Pat *attDeriv(const Pat *p, const xmlChar *name, const xmlChar *ns, const xmlChar *value, xmlNodePtr node);
  const Pat *startTagClose(const Pat *p);
  const Pat *endTag(const Pat *p);
  // An element's start tag and attributes; reports what refuses them.
  const Pat *openElement(const Pat *p, xmlNodePtr element);
  const Pat *childDeriv(const Pat *p, xmlNodePtr element, int depth);
  // Whether the content an element start opened holds a data, value or list pattern: such
  // content is judged from its whole text, so the element is validated whole.
  bool wantsWholeText(const Pat *p);
  // The continuation after an element whose content was refused, as if it had been complete.
  const Pat *forceEnd(const Pat *p);
  // The continuation after a refused element: past it when its name was expected (it counts as
  // consumed), else as if it were absent.
  const Pat *afterRefused(const Pat *p, xmlNodePtr element);
  bool startProgress();
  bool valueMatches(const Pat *p, const xmlChar *s, xmlNodePtr node) {
    return (p->nullable && isBlank(s)) || textDeriv(p, s, node)->nullable;
  }
  bool dataAllows(const xmlRelaxNGDefine *def, const xmlChar *s, xmlNodePtr node);
  bool valueEquals(const xmlRelaxNGDefine *def, const xmlChar *s, xmlNodePtr node);

  // A fault that makes the document invalid; show() only reports. The message is the code's.
  void report(xmlRelaxNGValidErr code, xmlNodePtr node, const xmlChar *a1 = nullptr, const xmlChar *a2 = nullptr);
  void show(xmlRelaxNGValidErr code, xmlNodePtr node, const xmlChar *a1 = nullptr, const xmlChar *a2 = nullptr);
  // The ID/IDREF check over the whole document: every IDREF names an ID.
  bool referencesResolve(xmlDocPtr doc);

  xmlRelaxNGValidCtxtPtr ctxt_;
  PatChunk *chunks_ = nullptr;
  // The patterns by their parts, and the memos that depend on a pattern or definition alone.
  PointerTable interned_;
  // Derivatives by an element name.
  PointerTable opened_;
  // Element names and namespaces as the memo of element starts keys them: the validator's own
  // copies, since a streamed document's nodes go before the memo does.
  xmlDictPtr names_ = nullptr;
  Pat exhausted_{pNotAllowed, nullptr, nullptr, nullptr, false};
  bool outOfMemory_ = false;
  bool failed_ = false;
  // Attributes whose value repeats an ID, each reported once per document.
  PointerTable duplicateIds_;
  Chars text_;
  bool idFault_ = false;

  // Progressive state: the pattern the rest of the document must match, the open elements, the
  // pattern before an element handed over whole, and a refused element's subtree being passed over.
  const Pat *current_ = nullptr;
  suite::growable<xmlNodePtr, schemas::XmlHeap> open_;
  const Pat *pending_ = nullptr;
  size_t skipDepth_ = 0;
  const Pat *beforeSkip_ = nullptr;
};

void Validator::report(xmlRelaxNGValidErr code, xmlNodePtr node, const xmlChar *a1, const xmlChar *a2) {
  failed_ = true;
  show(code, node, a1, a2);
}

void Validator::show(xmlRelaxNGValidErr code, xmlNodePtr node, const xmlChar *a1, const xmlChar *a2) {
  if (code == XML_RELAXNG_OK) return;
  // At most 999 bytes of a message are kept.
  char text[1000];
  snprintf(text, sizeof(text), messageOf(code), a1 != nullptr ? reinterpret_cast<const char *>(a1) : "",
           a2 != nullptr ? reinterpret_cast<const char *>(a2) : "");
  if (text[0] == 0) snprintf(text, sizeof(text), "Unknown error code %d\n", static_cast<int>(code));
  ctxt_->nbErrors++;
  xmlGenericErrorFunc channel = ctxt_->serror == nullptr ? ctxt_->error : nullptr;
  __xmlRaiseError(ctxt_->serror, channel, ctxt_->userData, nullptr, node, XML_FROM_RELAXNGV, code, XML_ERR_ERROR,
                  nullptr, 0, reinterpret_cast<const char *>(a1), reinterpret_cast<const char *>(a2), nullptr, 0, 0,
                  "%s", text);
}

const Pat *Validator::convertList(const xmlRelaxNGDefine *list, int combine) {
  const Pat *out = nullptr;
  for (const xmlRelaxNGDefine *d = list; d != nullptr; d = d->next) {
    const Pat *p = convert(d);
    if (out == nullptr) out = p;
    else if (combine == kChoice) out = choice(out, p);
    else if (combine == kInterleave) out = interleave(out, p);
    else out = group(out, p);
  }
  if (out == nullptr) return combine == kChoice ? notAllowed() : empty();
  return out;
}

const Pat *Validator::convert(const xmlRelaxNGDefine *def) {
  TableKey key{tConverted, def, nullptr, nullptr};
  if (const Pat *found = memo(interned_, key)) return found;
  const Pat *p;
  switch (def->type) {
    case kEmpty: p = empty(); break;
    case kNotAllowed: p = notAllowed(); break;
    case kText: p = make(pText, nullptr, nullptr); break;
    case kElement: p = make(pElement, nullptr, nullptr, def); break;
    case kAttribute:
      p = make(pAttribute, def->content != nullptr ? convert(def->content) : make(pText, nullptr, nullptr), nullptr,
               def);
      break;
    case kData:
      p = make(pData, def->content != nullptr ? convertList(def->content->content, kChoice) : nullptr, nullptr, def);
      break;
    case kValue: p = make(pValue, nullptr, nullptr, def); break;
    case kList: p = make(pList, convertList(def->content, kGroup), nullptr); break;
    case kOptional: p = choice(convertList(def->content, kGroup), empty()); break;
    case kZeroOrMore: p = choice(oneOrMore(convertList(def->content, kGroup)), empty()); break;
    case kOneOrMore: p = oneOrMore(convertList(def->content, kGroup)); break;
    case kChoice: p = convertList(def->content, kChoice); break;
    case kInterleave: p = convertList(def->content, kInterleave); break;
    default: p = convertList(def->content, kGroup); break;  // group, refs, define, start, noop
  }
  return remember(&interned_, key, p);
}

// An element's attributes then its content, made on first use so that recursion ends.
const Pat *Validator::elementContent(const Pat *element) {
  TableKey key{tContent, element, nullptr, nullptr};
  if (const Pat *found = memo(interned_, key)) return found;
  const Pat *attrs = convertList(element->def->attrs, kGroup);
  return remember(&interned_, key, group(attrs, convertList(element->def->content, kGroup)));
}

const Pat *Validator::applyAfter(Wrap wrap, const Pat *operand, const Pat *p) {
  if (p->kind == pChoice) return choice(applyAfter(wrap, operand, p->p1), applyAfter(wrap, operand, p->p2));
  if (p->kind != pAfter) return notAllowed();
  const Pat *rest = p->p2;
  switch (wrap) {
    case wInterleaveRight: rest = interleave(rest, operand); break;
    case wInterleaveLeft: rest = interleave(operand, rest); break;
    case wGroupRight: rest = group(rest, operand); break;
    case wAfter: rest = after(rest, operand); break;
  }
  return after(p->p1, rest);
}

bool Validator::dataAllows(const xmlRelaxNGDefine *def, const xmlChar *s, xmlNodePtr node) {
  auto *lib = static_cast<xmlRelaxNGTypeLibrary *>(def->data);
  if (lib == nullptr || lib->check == nullptr) return false;
  void *typed = nullptr;
  int ok = lib->check(lib->data, def->name, s, def->attrs != nullptr ? &typed : nullptr, node);
  // 2: an ID met before. The value still fits its type, so the structure is judged on; the fault
  // makes the document invalid and is shown once, however many alternatives check the attribute.
  if (ok == 2) {
    idFault_ = true;
    bool failed = false;
    if (duplicateIds_.mark(TableKey{0, node, nullptr, nullptr}, &failed)) show(XML_RELAXNG_ERR_DUPID, node, s);
    if (failed) outOfMemory();
  }
  bool allowed = ok == 1 || ok == 2;
  for (const xmlRelaxNGDefine *param = def->attrs; allowed && param != nullptr; param = param->next)
    allowed = lib->facet != nullptr && lib->facet(lib->data, def->name, param->name, param->value, s, typed) == 0;
  if (typed != nullptr && lib->freef != nullptr) lib->freef(lib->data, typed);
  return allowed;
}

bool Validator::valueEquals(const xmlRelaxNGDefine *def, const xmlChar *s, xmlNodePtr node) {
  auto *lib = static_cast<xmlRelaxNGTypeLibrary *>(def->data);
  if (lib == nullptr) {
    // Without a type a value compares as a token.
    xmlChar *a = normalizeToken(def->value);
    xmlChar *b = normalizeToken(s);
    bool equal = a != nullptr && b != nullptr && xmlStrEqual(a, b);
    xmlFree(a);
    xmlFree(b);
    return equal;
  }
  return lib->comp != nullptr && lib->comp(lib->data, def->name, def->value, def->node, def->attrs, s, node) == 1;
}

const Pat *Validator::listDeriv(const Pat *p, const xmlChar *s, xmlNodePtr node) {
  // Tokens are cut in a copy of the value, each ended in place.
  xmlChar *text = xmlStrdup(s);
  if (text == nullptr) return outOfMemory();
  auto space = [](xmlChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  xmlChar *i = text;
  while (p->kind != pNotAllowed) {
    while (*i != 0 && space(*i)) i++;
    if (*i == 0) break;
    xmlChar *end = i;
    while (*end != 0 && !space(*end)) end++;
    bool last = *end == 0;
    *end = 0;
    p = textDeriv(p, i, node);
    i = last ? end : end + 1;
  }
  xmlFree(text);
  return p;
}

const Pat *Validator::textDeriv(const Pat *p, const xmlChar *s, xmlNodePtr node) {
  if (p->kind == pText || p->kind == pNotAllowed) return p;
  // Without data, value or list the derivative is the same for every text: mixed content with
  // large choices of inline elements is then derived once.
  if (wantsWholeText(p)) return textDerivOnce(p, s, node);
  TableKey key{tText, p, nullptr, nullptr};
  if (const Pat *found = memo(interned_, key)) return found;
  return remember(&interned_, key, textDerivOnce(p, s, node));
}

const Pat *Validator::textDerivOnce(const Pat *p, const xmlChar *s, xmlNodePtr node) {
  switch (p->kind) {
    case pChoice: return choice(textDeriv(p->p1, s, node), textDeriv(p->p2, s, node));
    case pInterleave:
      return choice(interleave(textDeriv(p->p1, s, node), p->p2), interleave(p->p1, textDeriv(p->p2, s, node)));
    case pGroup: {
      const Pat *first = group(textDeriv(p->p1, s, node), p->p2);
      return p->p1->nullable ? choice(first, textDeriv(p->p2, s, node)) : first;
    }
    case pAfter: return after(textDeriv(p->p1, s, node), p->p2);
    case pOneOrMore: return group(textDeriv(p->p1, s, node), choice(p, empty()));
    case pText: return p;
    case pValue: return valueEquals(p->def, s, node) ? empty() : notAllowed();
    case pData:
      if (!dataAllows(p->def, s, node)) return notAllowed();
      if (p->p1 != nullptr && textDeriv(p->p1, s, node)->nullable) return notAllowed();
      return empty();
    case pList: return listDeriv(p->p1, s, node)->nullable ? empty() : notAllowed();
    default: return notAllowed();
  }
}

const Pat *Validator::startTagOpen(const Pat *p, const xmlChar *name, const xmlChar *ns) {
  TableKey key{tOpened, p, name, ns};
  if (const Pat *found = memo(opened_, key)) return found;
  return remember(&opened_, key, startTagOpenOnce(p, name, ns));
}

const Pat *Validator::startTagOpenOnce(const Pat *p, const xmlChar *name, const xmlChar *ns) {
  switch (p->kind) {
    case pChoice: return choice(startTagOpen(p->p1, name, ns), startTagOpen(p->p2, name, ns));
    case pElement: return nameMatches(p->def, name, ns) ? after(elementContent(p), empty()) : notAllowed();
    case pInterleave:
      return choice(applyAfter(wInterleaveRight, p->p2, startTagOpen(p->p1, name, ns)),
                    applyAfter(wInterleaveLeft, p->p1, startTagOpen(p->p2, name, ns)));
    case pOneOrMore: return applyAfter(wGroupRight, choice(p, empty()), startTagOpen(p->p1, name, ns));
    case pGroup: {
      const Pat *first = applyAfter(wGroupRight, p->p2, startTagOpen(p->p1, name, ns));
      return p->p1->nullable ? choice(first, startTagOpen(p->p2, name, ns)) : first;
    }
    case pAfter: return applyAfter(wAfter, p->p2, startTagOpen(p->p1, name, ns));
    default: return notAllowed();
  }
}

bool Validator::mayTakeAttribute(const Pat *p, const xmlChar *name, const xmlChar *ns) {
  switch (p->kind) {
    case pAttribute: return nameMatches(p->def, name, ns);
    case pAfter:
    case pOneOrMore:
    case pChoice:
    case pGroup:
    case pInterleave: break;
    default: return false;
  }
  TableKey key{tTakes, p, name, ns};
  if (const Pat *found = memo(opened_, key)) return found == p;
  bool takes = p->kind == pAfter || p->kind == pOneOrMore
                   ? mayTakeAttribute(p->p1, name, ns)
                   : mayTakeAttribute(p->p1, name, ns) || mayTakeAttribute(p->p2, name, ns);
  remember(&opened_, key, takes ? p : &exhausted_);
  return takes;
}

const Pat *Validator::attDeriv(const Pat *p, const xmlChar *name, const xmlChar *ns, const xmlChar *value,
                               xmlNodePtr node) {
  // Branches without an attribute of this name are refused without being walked.
  if (!mayTakeAttribute(p, name, ns)) return notAllowed();
  switch (p->kind) {
    case pAfter: return after(attDeriv(p->p1, name, ns, value, node), p->p2);
    case pChoice: return choice(attDeriv(p->p1, name, ns, value, node), attDeriv(p->p2, name, ns, value, node));
    case pGroup:
      return choice(group(attDeriv(p->p1, name, ns, value, node), p->p2),
                    group(p->p1, attDeriv(p->p2, name, ns, value, node)));
    case pInterleave:
      return choice(interleave(attDeriv(p->p1, name, ns, value, node), p->p2),
                    interleave(p->p1, attDeriv(p->p2, name, ns, value, node)));
    case pOneOrMore: return group(attDeriv(p->p1, name, ns, value, node), choice(p, empty()));
    case pAttribute: return nameMatches(p->def, name, ns) && valueMatches(p->p1, value, node) ? empty() : notAllowed();
    default: return notAllowed();
  }
}

const Pat *Validator::startTagClose(const Pat *p) {
  TableKey key{tClosed, p, nullptr, nullptr};
  if (const Pat *found = memo(interned_, key)) return found;
  const Pat *result;
  switch (p->kind) {
    case pAfter: result = after(startTagClose(p->p1), p->p2); break;
    case pChoice: result = choice(startTagClose(p->p1), startTagClose(p->p2)); break;
    case pGroup: result = group(startTagClose(p->p1), startTagClose(p->p2)); break;
    case pInterleave: result = interleave(startTagClose(p->p1), startTagClose(p->p2)); break;
    case pOneOrMore: result = oneOrMore(startTagClose(p->p1)); break;
    case pAttribute: result = notAllowed(); break;
    default: result = p;
  }
  return remember(&interned_, key, result);
}

const Pat *Validator::endTag(const Pat *p) {
  if (p->kind == pAfter) return p->p1->nullable ? p->p2 : notAllowed();
  if (p->kind != pChoice) return notAllowed();
  TableKey key{tEnded, p, nullptr, nullptr};
  if (const Pat *found = memo(interned_, key)) return found;
  return remember(&interned_, key, choice(endTag(p->p1), endTag(p->p2)));
}

const Pat *Validator::openElement(const Pat *p, xmlNodePtr element) {
  if (names_ == nullptr && (names_ = xmlDictCreate()) == nullptr) return outOfMemory();
  const xmlChar *name = xmlDictLookup(names_, element->name, -1);
  const xmlChar *ns = xmlDictLookup(names_, nsOf(element), -1);
  if (name == nullptr || ns == nullptr) return outOfMemory();
  p = startTagOpen(p, name, ns);
  if (p->kind == pNotAllowed) {
    report(XML_RELAXNG_ERR_ELEMWRONG, element, element->name);
    return p;
  }
  for (xmlAttrPtr a = element->attributes; a != nullptr; a = a->next) {
    // A value of one text node is read in place; others are gathered into a copy.
    bool single = a->children != nullptr && a->children->type == XML_TEXT_NODE && a->children->next == nullptr;
    xmlChar *copy = single ? nullptr : xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
    const xmlChar *value = single ? a->children->content : copy;
    const xmlChar *aname = xmlDictLookup(names_, a->name, -1);
    const xmlChar *ans = xmlDictLookup(names_, a->ns != nullptr && a->ns->href != nullptr ? a->ns->href : X(""), -1);
    if (aname == nullptr || ans == nullptr) {
      xmlFree(copy);
      return outOfMemory();
    }
    p = attDeriv(p, aname, ans, value != nullptr ? value : X(""), reinterpret_cast<xmlNodePtr>(a));
    xmlFree(copy);
    if (p->kind == pNotAllowed) {
      report(XML_RELAXNG_ERR_INVALIDATTR, element, a->name, element->name);
      return p;
    }
  }
  p = startTagClose(p);
  if (p->kind == pNotAllowed) report(XML_RELAXNG_ERR_ATTRVALID, element, element->name);
  return p;
}

const Pat *Validator::childDeriv(const Pat *p, xmlNodePtr element, int depth) {
  if (depth > kMaxInstanceDepth) {
    report(XML_RELAXNG_ERR_INTERNAL, element, X("document nested too deep"));
    return notAllowed();
  }
  p = openElement(p, element);
  if (p->kind == pNotAllowed) return p;
  // Children: elements, and runs of text taken as one text. The buffer is the validator's: a run
  // is judged before a child element is entered and the child's is dropped after it, so no two
  // levels hold text at once.
  // A refused text is reported and passed over; a refused child element was reported where it
  // failed, and counts as consumed, so its siblings are still judged.
  bool anyChild = false;
  Chars &text = text_;
  text.clear();
  bool inText = false;
  auto flushText = [&]() {
    if (!inText) return;
    inText = false;
    if (!isBlank(textOf(text))) {
      const Pat *q = textDeriv(p, textOf(text), element);
      if (q->kind == pNotAllowed) report(XML_RELAXNG_ERR_TEXTWRONG, element, element->name);
      else p = q;
    }
    text.clear();
  };
  for (xmlNodePtr c = element->children; c != nullptr && !outOfMemory_; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (!appendText(&text, c->content)) return outOfMemory();
      inText = true;
      continue;
    }
    if (c->type != XML_ELEMENT_NODE) continue;
    flushText();
    anyChild = true;
    const Pat *q = childDeriv(p, c, depth + 1);
    text.clear();  // what the child gathered is its own
    p = q->kind == pNotAllowed ? afterRefused(p, c) : q;
  }
  if (!anyChild) {
    // Only text, or nothing: a blank text may also be no text at all.
    const Pat *withText = textDeriv(p, textOf(text), element);
    const Pat *q = isBlank(textOf(text)) ? choice(p, withText) : withText;
    if (q->kind == pNotAllowed) {
      report(XML_RELAXNG_ERR_TEXTWRONG, element, element->name);
      return q;
    }
    p = q;
  } else {
    flushText();
  }
  const Pat *q = endTag(p);
  if (q->kind == pNotAllowed) report(XML_RELAXNG_ERR_CONTENTVALID, element, element->name);
  return q;
}

bool Validator::referencesResolve(xmlDocPtr doc) {
  xmlValidCtxt vctxt;
  memset(&vctxt, 0, sizeof(vctxt));
  vctxt.valid = 1;
  vctxt.errorCallback = ctxt_->error;
  vctxt.warningCallback = ctxt_->warning;
  vctxt.userData = ctxt_->userData;
  return xmlValidateDocumentFinal(&vctxt, doc) == 1;
}

int Validator::validate(xmlDocPtr doc) {
  failed_ = false;
  idFault_ = false;
  duplicateIds_.clear();
  xmlRelaxNGPtr schema = ctxt_->schema;
  if (schema == nullptr || schema->topgrammar == nullptr || schema->topgrammar->start == nullptr) {
    report(XML_RELAXNG_ERR_NOGRAMMAR, nullptr);
    return -1;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (root == nullptr) {
    report(XML_RELAXNG_ERR_EXTRADATA, nullptr);
    return 1;
  }
  const Pat *p = childDeriv(convert(schema->topgrammar->start), root, 0);
  if (outOfMemory_) return -1;
  // A refused document element was reported where it failed.
  if (p->kind != pNotAllowed && !p->nullable) {
    report(XML_RELAXNG_ERR_EXTRADATA, root);
    return 1;
  }
  bool resolved = schema->idref == 0 || referencesResolve(doc);
  return failed_ || idFault_ || !resolved ? 1 : 0;
}

bool Validator::wantsWholeText(const Pat *p) {
  switch (p->kind) {
    case pData:
    case pValue:
    case pList: return true;
    case pAfter:
    case pOneOrMore:
    case pChoice:
    case pGroup:
    case pInterleave: break;
    default: return false;
  }
  // The answer is kept as the pattern itself (yes) or the fixed notAllowed (no).
  TableKey key{tWhole, p, nullptr, nullptr};
  if (const Pat *found = memo(interned_, key)) return found == p;
  bool whole = p->kind == pAfter || p->kind == pOneOrMore ? wantsWholeText(p->p1)
                                                          : wantsWholeText(p->p1) || wantsWholeText(p->p2);
  remember(&interned_, key, whole ? p : &exhausted_);
  return whole;
}

const Pat *Validator::forceEnd(const Pat *p) {
  if (p->kind == pAfter) return p->p2;
  if (p->kind == pChoice) return choice(forceEnd(p->p1), forceEnd(p->p2));
  return notAllowed();
}

const Pat *Validator::afterRefused(const Pat *p, xmlNodePtr element) {
  if (names_ == nullptr) return p;
  const xmlChar *name = xmlDictLookup(names_, element->name, -1);
  const xmlChar *ns = xmlDictLookup(names_, nsOf(element), -1);
  if (name == nullptr || ns == nullptr) return outOfMemory();
  const Pat *opened = startTagOpen(p, name, ns);
  return opened->kind == pNotAllowed ? p : forceEnd(opened);
}

bool Validator::startProgress() {
  if (current_ != nullptr) return true;
  xmlRelaxNGPtr schema = ctxt_->schema;
  if (schema == nullptr || schema->topgrammar == nullptr || schema->topgrammar->start == nullptr) {
    report(XML_RELAXNG_ERR_NOGRAMMAR, nullptr);
    return false;
  }
  current_ = convert(schema->topgrammar->start);
  return true;
}

int Validator::pushElement(xmlNodePtr element) {
  failed_ = false;
  // A start with nothing open begins a document: a context may validate one after another.
  if (open_.empty() && skipDepth_ == 0) current_ = nullptr;
  if (!open_.push_back(element)) {
    outOfMemory();
    return -1;
  }
  if (skipDepth_ > 0) {
    skipDepth_++;
    return 1;
  }
  if (!startProgress()) return -1;
  const Pat *opened = openElement(current_, element);
  if (outOfMemory_) return -1;
  if (opened->kind == pNotAllowed) {
    // Reported; its subtree is passed over.
    skipDepth_ = 1;
    beforeSkip_ = afterRefused(current_, element);
    return -1;
  }
  if (wantsWholeText(opened)) {
    (void)open_.resize(open_.size() - 1);  // shrinking cannot fail
    pending_ = current_;
    return 0;
  }
  current_ = opened;
  return 1;
}

int Validator::pushText(const xmlChar *text) {
  failed_ = false;
  if (skipDepth_ > 0 || isBlank(text)) return 1;
  if (current_ == nullptr) return -1;
  const Pat *p = textDeriv(current_, text, open_.empty() ? nullptr : open_.back());
  if (outOfMemory_) return -1;
  if (p->kind == pNotAllowed) {
    xmlNodePtr owner = open_.empty() ? nullptr : open_.back();
    report(XML_RELAXNG_ERR_TEXTWRONG, owner, owner != nullptr ? owner->name : nullptr);
    return -1;
  }
  current_ = p;
  return 1;
}

int Validator::popElement() {
  failed_ = false;
  if (open_.empty() || current_ == nullptr) return -1;
  xmlNodePtr element = open_.back();
  (void)open_.resize(open_.size() - 1);  // shrinking cannot fail
  if (skipDepth_ > 0) {
    if (--skipDepth_ == 0) current_ = beforeSkip_;
    return 1;
  }
  const Pat *p = endTag(current_);
  if (outOfMemory_) return -1;
  if (p->kind == pNotAllowed) {
    report(XML_RELAXNG_ERR_NOELEM, element, X(""));
    current_ = forceEnd(current_);
    return -1;
  }
  current_ = p;
  return 1;
}

int Validator::fullElement(xmlNodePtr element) {
  failed_ = false;
  if (pending_ == nullptr) return -1;
  const Pat *p = childDeriv(pending_, element, static_cast<int>(open_.size()));
  if (outOfMemory_) return -1;
  current_ = p->kind == pNotAllowed ? afterRefused(pending_, element) : p;
  pending_ = nullptr;
  // A fault inside the element was reported and passed over there; the element still fails.
  return p->kind == pNotAllowed || failed_ ? -1 : 1;
}

}  // namespace

}  // namespace quorle::relaxng

using namespace quorle::relaxng;

namespace {
void dropValidator(xmlRelaxNGValidCtxtPtr ctxt) {
  if (ctxt->validator == nullptr) return;
  ctxt->validator->~Validator();
  xmlFree(ctxt->validator);
  ctxt->validator = nullptr;
}
}  // namespace

extern "C" {

xmlRelaxNGValidCtxtPtr xmlRelaxNGNewValidCtxt(xmlRelaxNGPtr schema) {
  xmlInitParser();  // the generic error handler it copies is set up once, first
  auto *ctxt = static_cast<xmlRelaxNGValidCtxtPtr>(xmlMalloc(sizeof(xmlRelaxNGValidCtxt)));
  if (ctxt == nullptr) {
    __xmlSimpleError(XML_FROM_RELAXNGV, XML_ERR_NO_MEMORY, nullptr, nullptr, "building context\n");
    return nullptr;
  }
  memset(ctxt, 0, sizeof(*ctxt));
  ctxt->schema = schema;
  ctxt->error = xmlGenericError;
  ctxt->userData = xmlGenericErrorContext;
  return ctxt;
}

void xmlRelaxNGFreeValidCtxt(xmlRelaxNGValidCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  dropValidator(ctxt);
  xmlFree(ctxt);
}

void xmlRelaxNGSetValidErrors(xmlRelaxNGValidCtxtPtr ctxt, xmlRelaxNGValidityErrorFunc err,
                              xmlRelaxNGValidityWarningFunc warn, void *ctx) {
  if (ctxt == nullptr) return;
  ctxt->error = err;
  ctxt->warning = warn;
  ctxt->serror = nullptr;
  ctxt->userData = ctx;
}

void xmlRelaxNGSetValidStructuredErrors(xmlRelaxNGValidCtxtPtr ctxt, xmlStructuredErrorFunc serror, void *ctx) {
  if (ctxt == nullptr) return;
  ctxt->serror = serror;
  ctxt->error = nullptr;
  ctxt->warning = nullptr;
  ctxt->userData = ctx;
}

int xmlRelaxNGGetValidErrors(xmlRelaxNGValidCtxtPtr ctxt, xmlRelaxNGValidityErrorFunc *err,
                             xmlRelaxNGValidityWarningFunc *warn, void **ctx) {
  if (ctxt == nullptr) return -1;
  if (err != nullptr) *err = ctxt->error;
  if (warn != nullptr) *warn = ctxt->warning;
  if (ctx != nullptr) *ctx = ctxt->userData;
  return 0;
}

int xmlRelaxNGValidateDoc(xmlRelaxNGValidCtxtPtr ctxt, xmlDocPtr doc) {
  if (ctxt == nullptr || doc == nullptr) return -1;
  ctxt->doc = doc;
  if (ctxt->validator == nullptr) {
    void *block = xmlMalloc(sizeof(Validator));
    ctxt->validator = block != nullptr ? ::new (block) Validator(ctxt) : nullptr;
  }
  int ret = ctxt->validator != nullptr ? ctxt->validator->validate(doc) : -1;
  if (ctxt->validator == nullptr || ctxt->validator->exhausted()) {
    dropValidator(ctxt);
    ctxt->nbErrors++;
    __xmlSimpleError(XML_FROM_RELAXNGV, XML_ERR_NO_MEMORY, nullptr, nullptr, "validating\n");
    ret = -1;
  }
  ctxt->doc = nullptr;
  return ret;
}

}  // extern "C"

namespace {

// Runs one progressive step on the context's validator, made on first use; memory running out is
// reported once and fails every later step.
template <class Step> int progress(xmlRelaxNGValidCtxtPtr ctxt, Step step) {
  if (ctxt->validator == nullptr) {
    void *block = xmlMalloc(sizeof(Validator));
    ctxt->validator = block != nullptr ? ::new (block) Validator(ctxt) : nullptr;
    if (ctxt->validator == nullptr) {
      ctxt->nbErrors++;
      __xmlSimpleError(XML_FROM_RELAXNGV, XML_ERR_NO_MEMORY, nullptr, nullptr, "validating\n");
      return -1;
    }
  }
  if (ctxt->validator->exhausted()) return -1;
  int ret = step(ctxt->validator);
  if (ctxt->validator->exhausted()) {
    ctxt->nbErrors++;
    __xmlSimpleError(XML_FROM_RELAXNGV, XML_ERR_NO_MEMORY, nullptr, nullptr, "validating\n");
    return -1;
  }
  return ret;
}

}  // namespace

extern "C" {

int xmlRelaxNGValidatePushElement(xmlRelaxNGValidCtxtPtr ctxt, xmlDocPtr, xmlNodePtr elem) {
  if (ctxt == nullptr || elem == nullptr) return -1;
  return progress(ctxt, [elem](Validator *v) { return v->pushElement(elem); });
}

int xmlRelaxNGValidatePushCData(xmlRelaxNGValidCtxtPtr ctxt, const xmlChar *data, int) {
  if (ctxt == nullptr || data == nullptr) return -1;
  return progress(ctxt, [data](Validator *v) { return v->pushText(data); });
}

int xmlRelaxNGValidatePopElement(xmlRelaxNGValidCtxtPtr ctxt, xmlDocPtr, xmlNodePtr elem) {
  if (ctxt == nullptr || elem == nullptr) return -1;
  return progress(ctxt, [](Validator *v) { return v->popElement(); });
}

int xmlRelaxNGValidateFullElement(xmlRelaxNGValidCtxtPtr ctxt, xmlDocPtr, xmlNodePtr elem) {
  if (ctxt == nullptr || elem == nullptr) return -1;
  return progress(ctxt, [elem](Validator *v) { return v->fullElement(elem); });
}

}  // extern "C"
