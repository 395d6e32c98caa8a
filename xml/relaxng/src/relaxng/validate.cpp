// Tree validation against a loaded RELAX NG grammar. The grammar's definitions are walked over the
// tree carrying one validation state, or a set of alternative states where optional, choice,
// repetition and attribute patterns leave several; compiled content is checked by pushing the
// children's names through its automaton. Errors met while alternatives are tried are held on a
// stack and shown only when they turn out to matter.
#include <cstdint>
#include <cstring>
#include <new>

#include "exec_services.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/strings.h"
#include "quorle/valid.h"
#include "relaxng/validator.h"

namespace quorle::relaxng {

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Bound of the definition walk, which recurses with the instance's depth and the grammar's nesting.
constexpr int kMaxWalkDepth = 3000;
// Route answers kept at most (their table is emptied when full).
constexpr size_t kMaxRoutes = 1 << 16;
// A filtered choice of at most this many branches is walked in turn, passing over the branches
// its filter does not keep and making the refusals as it goes: with more, only the kept ones
// are visited, and a refusing choice makes its refusals only when none of them takes the child.
constexpr int kBranchesInTurn = 64;
// At most this many held-back errors are shown by one dump.
constexpr int kMaxShownPerDump = 5;

bool isSpace(xmlChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isBlank(const xmlChar *s) {
  for (; s != nullptr && *s != 0; s++)
    if (!isSpace(*s)) return false;
  return true;
}

const xmlChar *nsOf(const xmlNode *node) {
  return node->ns != nullptr && node->ns->href != nullptr ? node->ns->href : X("");
}

const char *messageOf(int code) {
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

// The places a text is matched from: token positions 0..count, distinct and ascending. Sets are
// as large as the places they hold, never as the text, so that a repetition's passes over a long
// list each cost what they reach.
class Positions {
 public:
  [[nodiscard]] bool reset(size_t count) {
    count_ = count;
    size_ = 0;
    return true;
  }
  [[nodiscard]] bool set(size_t i) {
    if (size_ != 0 && data()[size_ - 1] >= i) return has(i) || insert(i);
    return append(i);
  }
  bool has(size_t i) const {
    const size_t *at = lowerBound(i);
    return at != data() + size_ && *at == i;
  }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  size_t operator[](size_t k) const { return data()[k]; }
  size_t last() const { return data()[size_ - 1]; }
  // Adds the places of `o` (of the same count); those that were new go to `fresh` when given.
  [[nodiscard]] bool absorb(const Positions &o, Positions *fresh) {
    Positions added;
    Positions &gained = fresh != nullptr ? *fresh : added;
    if (!gained.reset(count_)) return false;
    for (size_t k = 0; k < o.size_; k++)
      if (!has(o[k]) && !gained.append(o[k])) return false;
    if (gained.size_ == 0) return true;
    // Merged from the back: only the places above the first new one move.
    size_t i = size_, j = gained.size_;
    if (!grow(size_ + gained.size_)) return false;
    size_t *d = data();
    for (size_t k = size_; j > 0;) {
      if (i > 0 && d[i - 1] > gained[j - 1]) d[--k] = d[--i];
      else d[--k] = gained[--j];
    }
    return true;
  }
  [[nodiscard]] bool copy(const Positions &o) {
    if (!reset(o.count_) || !grow(o.size_)) return false;
    if (o.size_ != 0) memcpy(data(), o.data(), o.size_ * sizeof(size_t));
    return true;
  }
  size_t count() const { return count_; }

 private:
  // Few places are kept in line; more spill to the heap, which then holds them all.
  static constexpr size_t kInline = 4;
  size_t *data() { return spilled_ ? heap_.data() : small_; }
  const size_t *data() const { return spilled_ ? heap_.data() : small_; }
  const size_t *lowerBound(size_t i) const {
    const size_t *lo = data(), *hi = data() + size_;
    while (lo < hi) {
      const size_t *mid = lo + (hi - lo) / 2;
      if (*mid < i) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  // Makes room for `n` places, the first `size_` kept; `size_` becomes `n`.
  [[nodiscard]] bool grow(size_t n) {
    if (!spilled_ && n > kInline) {
      if (!heap_.assign(small_, size_)) return false;
      spilled_ = true;
    }
    if (spilled_ && !heap_.resize(n)) return false;
    size_ = n;
    return true;
  }
  [[nodiscard]] bool append(size_t i) {
    if (!grow(size_ + 1)) return false;
    data()[size_ - 1] = i;
    return true;
  }
  [[nodiscard]] bool insert(size_t i) {
    size_t at = static_cast<size_t>(lowerBound(i) - data());
    if (!grow(size_ + 1)) return false;
    size_t *d = data();
    memmove(d + at + 1, d + at, (size_ - 1 - at) * sizeof(size_t));
    d[at] = i;
    return true;
  }

  size_t count_ = 0;
  size_t size_ = 0;
  bool spilled_ = false;
  size_t small_[kInline];
  suite::growable<size_t, Heap> heap_;
};

// Matches a text against value patterns as a set of places, so that no alternative is lost: the
// text is one token, or within a list the tokens of its value.
class ValueMatcher {
 public:
  ValueMatcher(xmlRelaxNGValidCtxtPtr ctxt, xmlNodePtr node, const xmlChar *const *tokens, size_t count)
      : ctxt_(ctxt), node_(node), tokens_(tokens), count_(count) {}

  // `out` gets the places reachable from `in` through `def` (with its siblings when `chain`).
  bool match(xmlRelaxNGDefinePtr def, bool chain, const Positions &in, Positions *out) {
    if (!chain) return matchOne(def, in, out);
    Positions cur;
    if (!cur.copy(in)) return false;
    for (xmlRelaxNGDefinePtr m = def; m != nullptr; m = m->next) {
      Positions next;
      if (!matchOne(m, cur, &next) || !cur.copy(next)) return false;
    }
    return out->copy(cur);
  }

 private:
  bool matchOne(xmlRelaxNGDefinePtr def, const Positions &in, Positions *out);
  // Each token from a place in `in` that `accepts` moves one place on.
  template <class Accepts> bool step(const Positions &in, Positions *out, Accepts accepts) {
    if (!out->reset(in.count())) return false;
    for (size_t k = 0; k < in.size() && in[k] < count_; k++)
      if (accepts(tokens_[in[k]]) && !out->set(in[k] + 1)) return false;
    return true;
  }
  bool valueEquals(xmlRelaxNGDefinePtr def, const xmlChar *s);
  bool dataAllows(xmlRelaxNGDefinePtr def, const xmlChar *s);
  bool listAccepts(xmlRelaxNGDefinePtr def, const xmlChar *s);

  xmlRelaxNGValidCtxtPtr ctxt_;
  xmlNodePtr node_;
  const xmlChar *const *tokens_;
  size_t count_;
  bool failed_ = false;
};

bool ValueMatcher::matchOne(xmlRelaxNGDefinePtr def, const Positions &in, Positions *out) {
  switch (def->type) {
    case kEmpty: return out->copy(in);
    case kText:
      if (!out->copy(in)) return false;
      return in.empty() || out->set(count_);
    case kValue: return step(in, out, [&](const xmlChar *s) { return valueEquals(def, s); });
    case kData: return step(in, out, [&](const xmlChar *s) { return dataAllows(def, s); });
    case kList: return step(in, out, [&](const xmlChar *s) { return listAccepts(def, s); });
    case kChoice: {
      if (!out->reset(in.count())) return false;
      for (xmlRelaxNGDefinePtr m = def->content; m != nullptr; m = m->next) {
        Positions branch;
        if (!matchOne(m, in, &branch) || !out->absorb(branch, nullptr)) return false;
      }
      return true;
    }
    case kOptional: {
      return match(def->content, true, in, out) && out->absorb(in, nullptr);
    }
    case kOneOrMore:
    case kZeroOrMore: {
      Positions cur;
      if (def->type == kOneOrMore) {
        if (!match(def->content, true, in, &cur)) return false;
      } else if (!cur.copy(in)) {
        return false;
      }
      if (!out->copy(cur)) return false;
      // Each pass runs the content from the places the last one reached first; places only
      // accumulate, so the passes end, each place run once.
      for (;;) {
        Positions next;
        if (!match(def->content, true, cur, &next) || !out->absorb(next, &cur)) return false;
        if (cur.empty()) return true;
      }
    }
    case kGroup:
    case kDefine:
    case kNoop:
    case kStart: return match(def->content, true, in, out);
    case kRef:
    case kParentRef:
    case kExternalRef: return def->content != nullptr ? matchOne(def->content, in, out) : out->reset(in.count());
    default: return out->reset(in.count());  // notAllowed, element, attribute, interleave...
  }
}

bool ValueMatcher::valueEquals(xmlRelaxNGDefinePtr def, const xmlChar *s) {
  auto *lib = static_cast<xmlRelaxNGTypeLibrary *>(def->data);
  // Equal texts are not always equal values: a QName's depends on the namespaces in scope.
  if (def->name == nullptr || lib == nullptr) {
    // Without a type a value compares as a token.
    xmlChar *a = normalizeToken(def->value);
    xmlChar *b = normalizeToken(s);
    bool equal = a != nullptr && b != nullptr && xmlStrEqual(a, b);
    xmlFree(a);
    xmlFree(b);
    return equal;
  }
  int ret = lib->comp != nullptr ? lib->comp(lib->data, def->name, def->value, def->node, def->attrs, s, node_) : -1;
  if (ret < 0) {
    ctxt_->addError(XML_RELAXNG_ERR_TYPECMP, def->name);
    return false;
  }
  return ret == 1;
}

bool ValueMatcher::dataAllows(xmlRelaxNGDefinePtr def, const xmlChar *s) {
  auto *lib = static_cast<xmlRelaxNGTypeLibrary *>(def->data);
  if (lib == nullptr || lib->check == nullptr) return false;
  void *typed = nullptr;
  int ret = lib->check(lib->data, def->name, s, def->attrs != nullptr ? &typed : nullptr, node_);
  if (ret < 0) {
    ctxt_->addError(XML_RELAXNG_ERR_TYPE, def->name);
    return false;
  }
  if (ret == 2) {
    // An ID met before: the value still fits its type, so the structure is judged on; the fault
    // is shown once for the attribute, however many alternatives check it.
    ctxt_->failed = true;
    bool memory = false;
    if (ctxt_->duplicateIds.mark(TableKey{0, node_, nullptr, nullptr}, &memory))
      ctxt_->showError(XML_RELAXNG_ERR_DUPID, node_, nullptr, s, nullptr);
  } else if (ret != 1) {
    ctxt_->addError(XML_RELAXNG_ERR_TYPEVAL, def->name, s, true);
    if (typed != nullptr && lib->freef != nullptr) lib->freef(lib->data, typed);
    return false;
  }
  bool allowed = true;
  for (xmlRelaxNGDefinePtr param = def->attrs; allowed && param != nullptr; param = param->next)
    allowed = lib->facet != nullptr && lib->facet(lib->data, def->name, param->name, param->value, s, typed) == 0;
  if (typed != nullptr && lib->freef != nullptr) lib->freef(lib->data, typed);
  if (allowed && def->content != nullptr && def->content->type == kExcept) {
    // The except is matched on the same text alone.
    const xmlChar *one[] = {s};
    ValueMatcher alone(ctxt_, node_, one, 1);
    Positions start, end;
    if (!start.reset(2) || !end.reset(2) || !start.set(0)) return false;
    if (!alone.match(def->content->content, false, start, &end)) return false;
    for (xmlRelaxNGDefinePtr m = def->content->content; m != nullptr && allowed; m = m->next) {
      if (!alone.match(m, false, start, &end)) return false;
      allowed = !end.has(1);
    }
  }
  return allowed;
}

bool ValueMatcher::listAccepts(xmlRelaxNGDefinePtr def, const xmlChar *s) {
  // Tokens are cut in a copy of the text, each ended in place.
  xmlChar *text = xmlStrdup(s != nullptr ? s : X(""));
  if (text == nullptr) return false;
  suite::growable<const xmlChar *, Heap> tokens;
  bool ok = true;
  for (xmlChar *i = text; *i != 0 && ok;) {
    while (*i != 0 && isSpace(*i)) *i++ = 0;
    if (*i == 0) break;
    ok = tokens.push_back(i);
    while (*i != 0 && !isSpace(*i)) i++;
  }
  bool accepted = false;
  Positions start, end;
  if (ok && start.reset(tokens.size() + 1) && start.set(0)) {
    ValueMatcher inner(ctxt_, node_, tokens.data(), tokens.size());
    accepted = inner.match(def->content, true, start, &end) && end.has(tokens.size());
    if (!accepted && !end.empty() && !end.has(tokens.size())) {
      // The furthest place reached names what is left over.
      ctxt_->addError(XML_RELAXNG_ERR_LISTEXTRA, tokens[end.last()], nullptr, true);
    }
  }
  xmlFree(text);
  return accepted;
}

// Whether a state still holds an attribute one of the attribute definitions can take.
bool holdsAttributeOf(const ValidState *s, xmlRelaxNGDefinePtr *defs) {
  if (s->nbAttrLeft == 0) return false;
  for (; *defs != nullptr; defs++)
    for (int i = 0; i < s->nbAttrs; i++) {
      xmlAttrPtr a = s->attrs[i];
      if (a != nullptr && nameClassMatches(*defs, a->name, a->ns != nullptr ? a->ns->href : X(""))) return true;
    }
  return false;
}

// The attribute an optional or a repetition holds alone, through references: none when it holds
// anything else, or when `named` and the attribute's name class is not one name.
xmlRelaxNGDefinePtr soleAttribute(xmlRelaxNGDefinePtr def, bool named = true) {
  for (int hops = 0; def != nullptr && def->next == nullptr && hops < 8; hops++) {
    if (def->type == kAttribute) return def->name != nullptr || !named ? def : nullptr;
    if (def->type != kRef && def->type != kParentRef && def->type != kExternalRef && def->type != kDefine)
      return nullptr;
    def = def->content;
  }
  return nullptr;
}

// References and defines of one member lead straight to where their walk goes.
xmlRelaxNGDefinePtr reachedFrom(xmlRelaxNGDefinePtr def) {
  return def->reached != nullptr ? def->reached : throughReferences(def);
}

// Whether a pattern certainly fails before a child, because it must take an element first and the
// child is an element of another name: one named element, through references.
bool cannotStart(xmlRelaxNGDefinePtr def, xmlNodePtr node) {
  for (int hops = 0; def != nullptr && def->next == nullptr && hops < 8; hops++) {
    if (def->type == kElement) {
      if (def->name == nullptr || def->nameClass != nullptr) return false;
      return node != nullptr && node->type == XML_ELEMENT_NODE && !xmlStrEqual(node->name, def->name);
    }
    if (def->type != kRef && def->type != kParentRef && def->type != kExternalRef && def->type != kDefine &&
        def->type != kGroup)
      return false;
    def = def->content;
  }
  return false;
}

}  // namespace

}  // namespace quorle::relaxng

using namespace quorle::relaxng;

_xmlRelaxNGValidCtxt::_xmlRelaxNGValidCtxt(xmlRelaxNGPtr grammar)
    : userData(xmlGenericErrorContext),
      error(xmlGenericError),
      warning(nullptr),
      serror(nullptr),
      schema(grammar),
      idref(grammar != nullptr ? grammar->idref : 0) {}

_xmlRelaxNGValidCtxt::~_xmlRelaxNGValidCtxt() {
  dropCurrent();
  closeOpen();
  popErrors(0);
  for (ValidState *s : freeState) {
    xmlFree(s->attrs);
    xmlFree(s);
  }
  for (ValidStates *set : freeStates) {
    xmlFree(set->slots);
    xmlFree(set->tabState);
    xmlFree(set);
  }
  for (xmlRegExecCtxtPtr exec : spareExecs) xmlRegFreeExecCtxt(exec);
  xmlHashFree(attributeIndex, nullptr);
}

xmlRegExecCtxtPtr _xmlRelaxNGValidCtxt::takeExec(xmlRegexpPtr model, xmlRegExecCallback callback) {
  if (!spareExecs.empty()) {
    xmlRegExecCtxtPtr exec = spareExecs.back();
    spareExecs.pop_back();
    if (xmlRegExecReset(exec, model, callback, this) == 0) return exec;
    xmlRegFreeExecCtxt(exec);
  }
  return xmlRegNewExecCtxt(model, callback, this);
}

void _xmlRelaxNGValidCtxt::memoryError(const char *step) {
  nbErrors++;
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_RELAXNGV, XML_ERR_NO_MEMORY, XML_ERR_FATAL,
                  nullptr, 0, step, nullptr, nullptr, 0, 0, "Memory allocation failed : %s\n", step);
}

// --- states

ValidState *_xmlRelaxNGValidCtxt::newState(xmlNodePtr node) {
  xmlNodePtr root = nullptr;
  int count = 0;
  if (node == nullptr) {
    root = xmlDocGetRootElement(doc);
    if (root == nullptr) return nullptr;
  } else {
    for (xmlAttrPtr a = node->attributes; a != nullptr; a = a->next) count++;
  }
  ValidState *s;
  if (!freeState.empty()) {
    s = freeState.back();
    freeState.pop_back();
  } else {
    s = static_cast<ValidState *>(xmlMalloc(sizeof(ValidState)));
    if (s == nullptr) {
      memoryError("allocating states\n");
      return nullptr;
    }
    memset(s, 0, sizeof(*s));
  }
  if (node == nullptr) {
    s->node = reinterpret_cast<xmlNodePtr>(doc);
    s->seq = root;
  } else {
    s->node = node;
    s->seq = node->children;
  }
  if (s->attrs == nullptr || s->maxAttrs < count) {
    int room = count > 4 ? count : 4;
    auto *grown = static_cast<xmlAttrPtr *>(xmlRealloc(s->attrs, sizeof(xmlAttrPtr) * room));
    if (grown == nullptr) {
      memoryError("allocating states\n");
      count = 0;
    } else {
      s->attrs = grown;
      s->maxAttrs = room;
    }
  }
  int i = 0;
  if (node != nullptr)
    for (xmlAttrPtr a = node->attributes; a != nullptr && i < count; a = a->next) s->attrs[i++] = a;
  s->nbAttrs = i;
  s->nbAttrLeft = i;
  return s;
}

ValidState *_xmlRelaxNGValidCtxt::copyStateGrowing(const ValidState *from) {
  ValidState *s;
  if (!freeState.empty()) {
    s = freeState.back();
    freeState.pop_back();
  } else {
    s = static_cast<ValidState *>(xmlMalloc(sizeof(ValidState)));
    if (s == nullptr) {
      memoryError("allocating states\n");
      return nullptr;
    }
    memset(s, 0, sizeof(*s));
  }
  if (s->attrs == nullptr || s->maxAttrs < from->nbAttrs) {
    int room = from->maxAttrs > 4 ? from->maxAttrs : 4;
    auto *grown = static_cast<xmlAttrPtr *>(xmlRealloc(s->attrs, sizeof(xmlAttrPtr) * room));
    if (grown == nullptr) {
      memoryError("allocating states\n");
      s->node = from->node;
      s->seq = from->seq;
      s->nbAttrs = s->nbAttrLeft = 0;
      return s;
    }
    s->attrs = grown;
    s->maxAttrs = room;
  }
  s->node = from->node;
  s->seq = from->seq;
  s->nbAttrs = from->nbAttrs;
  s->nbAttrLeft = from->nbAttrLeft;
  if (from->nbAttrs > 0) memcpy(s->attrs, from->attrs, sizeof(xmlAttrPtr) * from->nbAttrs);
  return s;
}

void _xmlRelaxNGValidCtxt::freeStateRecord(ValidState *s) {
  xmlFree(s->attrs);
  xmlFree(s);
}

ValidStates *_xmlRelaxNGValidCtxt::allocateStates(int size) {
  if (size < 16) size = 16;
  auto *set = static_cast<ValidStates *>(xmlMalloc(sizeof(ValidStates)));
  if (set != nullptr) {
    set->tabState = static_cast<ValidState **>(xmlMalloc(size * sizeof(ValidState *)));
    if (set->tabState == nullptr) {
      xmlFree(set);
      set = nullptr;
    }
  }
  if (set == nullptr) {
    memoryError("allocating states\n");
    return nullptr;
  }
  set->nbState = 0;
  set->maxState = size;
  set->slots = nullptr;
  set->nbSlots = 0;
  set->indexed = 0;
  return set;
}

namespace {
bool sameState(const ValidState *a, const ValidState *b) {
  if (a->node != b->node || a->seq != b->seq || a->nbAttrLeft != b->nbAttrLeft || a->nbAttrs != b->nbAttrs)
    return false;
  for (int i = 0; i < a->nbAttrs; i++)
    if (a->attrs[i] != b->attrs[i]) return false;
  return true;
}
}  // namespace

namespace {

// Sets smaller than this are searched in turn.
constexpr int kIndexFrom = 16;

size_t stateHash(const ValidState *s) {
  auto h = reinterpret_cast<uintptr_t>(s->node) * 0x9E3779B97F4A7C15ull;
  h = (h ^ reinterpret_cast<uintptr_t>(s->seq)) * 0x9E3779B97F4A7C15ull;
  h = (h ^ static_cast<uintptr_t>(s->nbAttrLeft)) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h ^ (h >> 31));
}

void indexInsert(ValidStates *set, int position) {
  size_t mask = static_cast<size_t>(set->nbSlots) - 1;
  size_t i = stateHash(set->tabState[position]) & mask;
  while (set->slots[i] != 0) i = (i + 1) & mask;
  set->slots[i] = position + 1;
}

// Brings the index up to the set's states; false when memory runs out (the set is then searched in turn).
bool indexStates(ValidStates *set) {
  if (set->indexed == set->nbState && set->nbSlots >= 2 * (set->nbState + 1)) return true;
  if (set->nbSlots < 2 * (set->nbState + 1) || set->indexed > set->nbState) {
    int size = set->nbSlots != 0 ? set->nbSlots : 64;
    while (size < 2 * (set->nbState + 1)) size *= 2;
    if (size != set->nbSlots) {
      auto *grown = static_cast<int *>(xmlRealloc(set->slots, sizeof(int) * size));
      if (grown == nullptr) return false;
      set->slots = grown;
      set->nbSlots = size;
    }
    set->indexed = 0;
  }
  if (set->indexed == 0) memset(set->slots, 0, sizeof(int) * set->nbSlots);
  for (; set->indexed < set->nbState; set->indexed++) indexInsert(set, set->indexed);
  return true;
}

}  // namespace

int _xmlRelaxNGValidCtxt::addStateToSet(ValidStates *set, ValidState *s) {
  if (s == nullptr || set == nullptr) return -1;
  if (set->nbState >= kIndexFrom && indexStates(set)) {
    size_t mask = static_cast<size_t>(set->nbSlots) - 1;
    for (size_t i = stateHash(s) & mask; set->slots[i] != 0; i = (i + 1) & mask) {
      ValidState *other = set->tabState[set->slots[i] - 1];
      if (other == s) return 0;
      if (sameState(other, s)) {
        releaseState(s);
        return 0;
      }
    }
  } else {
    for (int i = 0; i < set->nbState; i++) {
      if (set->tabState[i] == s) return 0;
      if (sameState(set->tabState[i], s)) {
        releaseState(s);
        return 0;
      }
    }
  }
  if (set->nbState >= set->maxState) {
    int size = set->maxState * 2;
    auto *grown = static_cast<ValidState **>(xmlRealloc(set->tabState, size * sizeof(ValidState *)));
    if (grown == nullptr) {
      memoryError("adding states\n");
      releaseState(s);
      return -1;
    }
    set->tabState = grown;
    set->maxState = size;
  }
  set->tabState[set->nbState++] = s;
  if (set->indexed >= kIndexFrom && set->indexed == set->nbState - 1 && set->nbSlots >= 2 * (set->nbState + 1)) {
    indexInsert(set, set->nbState - 1);
    set->indexed++;
  }
  return 1;
}

void _xmlRelaxNGValidCtxt::freeStatesRecord(ValidStates *set) {
  xmlFree(set->slots);
  xmlFree(set->tabState);
  xmlFree(set);
}

void _xmlRelaxNGValidCtxt::dropCurrent() {
  releaseState(state);
  state = nullptr;
  releaseStates(states, true);
  states = nullptr;
}

// --- errors

void _xmlRelaxNGValidCtxt::showError(int code, xmlNodePtr node, xmlNodePtr seq, const xmlChar *a1, const xmlChar *a2) {
  if (code == XML_RELAXNG_OK) return;
  // At most 999 bytes of a message are kept.
  char text[1000];
  snprintf(text, sizeof(text), messageOf(code), a1 != nullptr ? reinterpret_cast<const char *>(a1) : "",
           a2 != nullptr ? reinterpret_cast<const char *>(a2) : "");
  if (text[0] == 0) snprintf(text, sizeof(text), "Unknown error code %d\n", code);
  if (errNo == 0) errNo = code;
  nbErrors++;
  xmlGenericErrorFunc channel = serror == nullptr ? error : nullptr;
  __xmlRaiseError(serror, channel, userData, nullptr, seq != nullptr ? seq : node, XML_FROM_RELAXNGV, code,
                  XML_ERR_ERROR, nullptr, 0, reinterpret_cast<const char *>(a1), reinterpret_cast<const char *>(a2),
                  nullptr, 0, 0, "%s", text);
}

void _xmlRelaxNGValidCtxt::addError(int code, const xmlChar *a1, const xmlChar *a2, bool copy) {
  xmlNodePtr node = state != nullptr ? state->node : nullptr;
  xmlNodePtr seq = state != nullptr ? state->seq : nullptr;
  if (!(flags & kIgnorable)) {
    dumpErrors();
    showError(code, node, seq, a1, a2);
    return;
  }
  if (!errors.empty() && errors.back().code == code && errors.back().node == node) return;
  ValidError e{code, copy, node, seq, a1, a2};
  if (copy) {
    e.arg1 = a1 != nullptr ? xmlStrdup(a1) : nullptr;
    e.arg2 = a2 != nullptr ? xmlStrdup(a2) : nullptr;
  }
  if (!errors.push_back(e)) {
    if (copy) {
      xmlFree(const_cast<xmlChar *>(e.arg1));
      xmlFree(const_cast<xmlChar *>(e.arg2));
    }
    memoryError("pushing error\n");
  }
}

void _xmlRelaxNGValidCtxt::missingElementError(xmlRegExecCtxtPtr exec) {
  // Tokens are "name" or "name|namespace"; the message gives the name as the walk does.
  const xmlChar *token = xmlRegExecTokenTowardsEnd(exec, X("#text"));
  if (token == nullptr) {
    addError(XML_RELAXNG_ERR_NOELEM, X(""));
    return;
  }
  const xmlChar *bar = xmlStrchr(token, '|');
  if (bar == nullptr) {
    addError(XML_RELAXNG_ERR_NOELEM, token);
    return;
  }
  xmlChar *name = xmlStrndup(token, static_cast<int>(bar - token));
  if (name == nullptr) {
    memoryError("naming the missing element\n");
    return;
  }
  addError(XML_RELAXNG_ERR_NOELEM, name, nullptr, true);
  xmlFree(name);
}

void _xmlRelaxNGValidCtxt::dumpErrors() {
  int shown = 0;
  for (size_t i = 0; i < errors.size(); i++) {
    const ValidError &e = errors[i];
    bool repeated = false;
    for (size_t j = 0; j < i && !repeated; j++) {
      const ValidError &d = errors[j];
      repeated = d.code == e.code && d.node == e.node && xmlStrEqual(d.arg1, e.arg1) && xmlStrEqual(d.arg2, e.arg2);
    }
    if (!repeated && shown < kMaxShownPerDump) {
      showError(e.code, e.node, e.seq, e.arg1, e.arg2);
      shown++;
    }
  }
  popErrors(0);
}

void _xmlRelaxNGValidCtxt::popErrors(size_t level) {
  for (size_t i = level; i < errors.size(); i++) {
    if (!errors[i].owned) continue;
    xmlFree(const_cast<xmlChar *>(errors[i].arg1));
    xmlFree(const_cast<xmlChar *>(errors[i].arg2));
  }
  if (level < errors.size()) errors.truncate(level);
}

void _xmlRelaxNGValidCtxt::popNameErrors(size_t level, xmlNodePtr node) {
  popErrors(level);
  while (!errors.empty()) {
    const ValidError &e = errors.back();
    bool named = (e.code == XML_RELAXNG_ERR_ELEMNAME && xmlStrEqual(e.arg2, node->name)) ||
                 (e.code == XML_RELAXNG_ERR_ELEMEXTRANS && xmlStrEqual(e.arg1, node->name)) ||
                 e.code == XML_RELAXNG_ERR_NOELEM || e.code == XML_RELAXNG_ERR_NOTELEM;
    if (!named) break;
    popErrors(errors.size() - 1);
  }
}

xmlNodePtr _xmlRelaxNGValidCtxt::skipIgnoredFrom(xmlNodePtr node) const {
  while (node != nullptr) {
    switch (node->type) {
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
      case XML_XINCLUDE_START:
      case XML_XINCLUDE_END: break;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (!(flags & kMixedContent) && !isBlank(node->content)) return node;
        break;
      default: return node;
    }
    node = node->next;
  }
  return nullptr;
}

// --- the tree validator

int _xmlRelaxNGValidCtxt::matchValue(xmlRelaxNGDefinePtr def, bool chain, const xmlChar *value, xmlNodePtr node) {
  if (def == nullptr) return 0;
  const xmlChar *one[] = {value != nullptr ? value : X("")};
  ValueMatcher matcher(this, node, one, 1);
  Positions start, end;
  // A blank text may also stand for no text at all.
  if (!start.reset(2) || !end.reset(2) || !start.set(0) || (isBlank(one[0]) && !start.set(1))) return -1;
  int oldflags = flags;
  size_t level = errors.size();
  flags |= kIgnorable;
  bool accepted = matcher.match(def, chain, start, &end) && end.has(1);
  flags = oldflags;
  if (accepted) popErrors(level);
  return accepted ? 0 : -1;
}

int _xmlRelaxNGValidCtxt::elementMatch(xmlRelaxNGDefinePtr def, xmlNodePtr node) {
  if (def->name != nullptr && !xmlStrEqual(def->name, node->name)) {
    addError(XML_RELAXNG_ERR_ELEMNAME, def->name, node->name);
    return 0;
  }
  if (def->ns != nullptr && def->ns[0] != 0) {
    if (node->ns == nullptr) {
      addError(XML_RELAXNG_ERR_ELEMNONS, node->name);
      return 0;
    }
    if (!xmlStrEqual(node->ns->href, def->ns)) {
      addError(XML_RELAXNG_ERR_ELEMWRONGNS, node->name, def->ns);
      return 0;
    }
  } else if (node->ns != nullptr && def->ns != nullptr && def->name == nullptr) {
    addError(XML_RELAXNG_ERR_ELEMEXTRANS, node->name);
    return 0;
  } else if (node->ns != nullptr && def->name != nullptr) {
    addError(XML_RELAXNG_ERR_ELEMEXTRANS, def->name);
    return 0;
  }
  if (def->nameClass == nullptr) return 1;
  if (nameClassMatches(def, node->name, nsOf(node))) return 1;
  addError(XML_RELAXNG_ERR_ELEMWRONG, node->name);
  return 0;
}

int _xmlRelaxNGValidCtxt::elementEnd(bool report) {
  xmlNodePtr left = skipIgnored(state->seq);
  if (left != nullptr) {
    if (report) addError(XML_RELAXNG_ERR_EXTRACONTENT, state->node->name, left->name);
    return -1;
  }
  for (int i = 0; i < state->nbAttrs; i++)
    if (state->attrs[i] != nullptr) {
      if (report) addError(XML_RELAXNG_ERR_INVALIDATTR, state->attrs[i]->name, state->node->name);
      return -1 - i;
    }
  return 0;
}

void _xmlRelaxNGValidCtxt::logBestError() {
  if (states == nullptr || states->nbState == 0) return;
  int best = -1;
  int bestScore = 1000000;
  for (int i = 0; i < states->nbState; i++) {
    ValidState *s = states->tabState[i];
    int score = s->seq != nullptr ? 100000 : s->nbAttrLeft;
    if (score < bestScore) {
      bestScore = score;
      best = i;
    }
  }
  if (best < 0) return;
  ValidState *saved = state;
  state = states->tabState[best];
  elementEnd(true);
  state = saved;
}

int _xmlRelaxNGValidCtxt::validateDefinitionList(xmlRelaxNGDefinePtr list) {
  if (list == nullptr) {
    addError(XML_RELAXNG_ERR_INTERNAL, X("NULL definition list"));
    return -1;
  }
  int ret = 0;
  for (xmlRelaxNGDefinePtr def = list; def != nullptr; def = def->next) {
    if (state == nullptr && states == nullptr) {
      addError(XML_RELAXNG_ERR_NOSTATE);
      return -1;
    }
    int res = validateDefinition(def);
    if (res == -1) return -1;
    if (res < 0) ret = -1;
  }
  return ret;
}

void _xmlRelaxNGValidCtxt::settleSet() {
  if (state != nullptr) {
    releaseState(state);
    state = nullptr;
  }
  if (states->nbState == 1) {
    state = states->tabState[0];
    releaseStates(states, false);
    states = nullptr;
  }
}

int _xmlRelaxNGValidCtxt::validateDefinitionOnSet(xmlRelaxNGDefinePtr def) {
  if (state != nullptr) {
    releaseState(state);
    state = nullptr;
  }
  if (states->nbState != 1) {
    // A repetition runs on the whole set, so that a way out reached from several states is run on
    // once rather than once for each.
    xmlRelaxNGDefinePtr to = def != nullptr ? reachedFrom(def) : nullptr;
    if (to != nullptr && (to->type == kZeroOrMore || to->type == kOneOrMore) && depth + 1 < kMaxWalkDepth) {
      depth++;
      int ret = validateRepetition(to);
      depth--;
      return ret;
    }
    return validateAlternatives(def);
  }
  state = states->tabState[0];
  releaseStates(states, false);
  states = nullptr;
  int ret = validateState(def);
  settle();
  return ret;
}

int _xmlRelaxNGValidCtxt::validateAlternatives(xmlRelaxNGDefinePtr def) {
  // Each alternative in turn; what they leave is gathered, equal states once.
  ValidStates *input = states;
  ValidStates *result = nullptr;
  states = nullptr;
  input->indexed = 0;  // its states are compacted in place below
  int kept = 0;
  int oldflags = flags;
  flags |= kIgnorable;
  for (int i = 0; i < input->nbState; i++) {
    state = input->tabState[i];
    states = nullptr;
    int ret = validateState(def);
    if (state != nullptr && states != nullptr) {
      releaseState(state);
      state = nullptr;
    }
    if (ret == 0) {
      if (states == nullptr) {
        if (result != nullptr) addState(result, state);
        else input->tabState[kept++] = state;
        state = nullptr;
      } else if (result == nullptr) {
        result = states;
        states = nullptr;
        for (int k = 0; k < kept; k++) addState(result, input->tabState[k]);
        kept = 0;
      } else {
        for (int k = 0; k < states->nbState; k++) addState(result, states->tabState[k]);
        releaseStates(states, false);
        states = nullptr;
      }
    } else {
      dropCurrent();
    }
  }
  flags = oldflags;
  if (result != nullptr) {
    input->nbState = kept;  // only states already moved into the result, none left to release
    input->indexed = 0;
    releaseStates(input, false);
    states = result;
    return 0;
  }
  if (kept > 1) {
    input->nbState = kept;
    input->indexed = 0;
    states = input;
    return 0;
  }
  if (kept == 1) {
    state = input->tabState[0];
    releaseStates(input, false);
    return 0;
  }
  releaseStates(input, false);
  return -1;
}

int _xmlRelaxNGValidCtxt::validateState(xmlRelaxNGDefinePtr def) {
  if (def == nullptr) {
    addError(XML_RELAXNG_ERR_NODEFINE);
    return -1;
  }
  if (depth >= kMaxWalkDepth) {
    // Shown at once, whatever alternatives are being tried: the verdict cannot be reached.
    if (!tooDeep)
      showError(XML_RELAXNG_ERR_INTERNAL, state != nullptr ? state->node : nullptr, nullptr,
                X("document or grammar nested too deep"), nullptr);
    tooDeep = true;
    return -1;
  }
  struct Depth {
    explicit Depth(int *d) : depth(d) { ++*depth; }
    ~Depth() { --*depth; }
    int *depth;
  } guard(&depth);
  def = reachedFrom(def);
  switch (def->type) {
    case kEmpty: return 0;
    case kNotAllowed: return -1;
    case kText:
      while (state->seq != nullptr &&
             (state->seq->type == XML_TEXT_NODE || state->seq->type == XML_CDATA_SECTION_NODE ||
              state->seq->type == XML_COMMENT_NODE || state->seq->type == XML_PI_NODE ||
              state->seq->type == XML_XINCLUDE_START || state->seq->type == XML_XINCLUDE_END))
        state->seq = state->seq->next;
      return 0;
    case kElement: return validateElement(def);
    case kData: return validateText(def, XML_RELAXNG_ERR_DATAELEM, XML_RELAXNG_ERR_DATATYPE);
    case kValue: return validateText(def, XML_RELAXNG_ERR_VALELEM, XML_RELAXNG_ERR_VALUE);
    case kList: return validateText(def, XML_RELAXNG_ERR_LISTELEM, XML_RELAXNG_ERR_LIST);
    case kAttribute: return validateAttribute(def);
    case kDefine:
    case kGroup:
    case kNoop:
    case kStart: return def->content != nullptr ? validateDefinitionList(def->content) : 0;
    case kOptional: return validateOptional(def);
    case kOneOrMore:
    case kZeroOrMore: return validateRepetition(def);
    case kChoice: return validateChoice(def);
    case kInterleave: return validateInterleave(def);
    case kRef:
    case kParentRef:
    case kExternalRef: return validateDefinition(def->content);
    default:
      addError(XML_RELAXNG_ERR_INTERNAL, X("unexpected pattern"));
      return -1;  // except and param are only reached through their data
  }
}

int _xmlRelaxNGValidCtxt::validateText(xmlRelaxNGDefinePtr def, int elementCode, int failCode) {
  // The text of the nodes from the cursor, as one value.
  suite::growable<xmlChar, Heap> text;
  const xmlChar *single = nullptr;
  int pieces = 0;
  for (xmlNodePtr n = state->seq; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) {
      addError(elementCode, state->node->name);
      return -1;
    }
    if (n->type != XML_TEXT_NODE && n->type != XML_CDATA_SECTION_NODE) continue;
    if (pieces++ == 0) {
      single = n->content;
      continue;
    }
    if (pieces == 2 && single != nullptr && !text.assign(single, static_cast<size_t>(xmlStrlen(single)))) {
      memoryError("validating\n");
      return -1;
    }
    size_t n0 = text.size();
    size_t len = static_cast<size_t>(xmlStrlen(n->content));
    if (!text.resize(n0 + len)) {
      memoryError("validating\n");
      return -1;
    }
    if (len != 0) memcpy(text.data() + n0, n->content, len);
  }
  if (pieces > 1 && !text.push_back(0)) {
    memoryError("validating\n");
    return -1;
  }
  const xmlChar *value = pieces > 1 ? text.data() : single != nullptr ? single : X("");
  if (matchValue(def, false, value, state->node) != 0) {
    addError(failCode, def->type == kList ? nullptr : def->name);
    return -1;
  }
  state->seq = nullptr;
  return 0;
}

int _xmlRelaxNGValidCtxt::indexedAttribute(xmlNodePtr node, const xmlChar *name, const xmlChar *ns) {
  if (node != indexedNode || generation != indexedGeneration) {
    xmlHashFree(attributeIndex, nullptr);
    attributeIndex = nullptr;
    indexedNode = node;
    indexedGeneration = generation;
    int count = 0;
    for (xmlAttrPtr a = node->attributes; a != nullptr && count <= kIndexedAttributes; a = a->next) count++;
    if (count > kIndexedAttributes && (attributeIndex = xmlHashCreate(0)) != nullptr) {
      intptr_t position = 0;
      for (xmlAttrPtr a = node->attributes; a != nullptr; a = a->next, position++)
        if (xmlHashAddEntry2(attributeIndex, a->name, a->ns != nullptr ? a->ns->href : nullptr,
                             reinterpret_cast<void *>(position + 1)) != 0) {
          xmlHashFree(attributeIndex, nullptr);
          attributeIndex = nullptr;
          break;
        }
    }
  }
  if (attributeIndex == nullptr) return -2;
  return static_cast<int>(reinterpret_cast<intptr_t>(xmlHashLookup2(attributeIndex, name, ns))) - 1;
}

int _xmlRelaxNGValidCtxt::findAttribute(xmlRelaxNGDefinePtr def, int from) {
  // A name is looked up when the element has many attributes: matching them all is then linear.
  if (def->name != nullptr && state->node != nullptr && state->node->type == XML_ELEMENT_NODE) {
    bool noNs = def->ns == nullptr || def->ns[0] == 0;
    int at = indexedAttribute(state->node, def->name, noNs ? nullptr : def->ns);
    if (at != -2) return at >= from && at < state->nbAttrs && state->attrs[at] != nullptr ? at : -1;
  }
  for (int i = from; i < state->nbAttrs; i++) {
    xmlAttrPtr a = state->attrs[i];
    if (a == nullptr) continue;
    if (def->name != nullptr) {
      if (!xmlStrEqual(a->name, def->name)) continue;
      bool noNs = def->ns == nullptr || def->ns[0] == 0;
      if (noNs ? a->ns == nullptr : (a->ns != nullptr && xmlStrEqual(a->ns->href, def->ns))) return i;
    } else if (nameClassMatches(def, a->name, a->ns != nullptr ? a->ns->href : X(""))) {
      return i;
    }
  }
  return -1;
}

bool _xmlRelaxNGValidCtxt::takeAttribute(xmlRelaxNGDefinePtr def, int at) {
  xmlAttrPtr a = state->attrs[at];
  // A value of one text node is read in place; others are gathered into a copy.
  bool single = a->children != nullptr && a->children->type == XML_TEXT_NODE && a->children->next == nullptr;
  xmlChar *copy = single ? nullptr : xmlNodeListGetString(a->doc, a->children, 1);
  const xmlChar *value = single ? a->children->content : copy;
  int ret = matchValue(def->content, true, value, reinterpret_cast<xmlNodePtr>(a));
  xmlFree(copy);
  if (ret != 0) return false;
  state->attrs[at] = nullptr;
  state->nbAttrLeft--;
  return true;
}

int _xmlRelaxNGValidCtxt::validateAttribute(xmlRelaxNGDefinePtr def) {
  if (state->nbAttrLeft <= 0) return -1;
  int found = findAttribute(def, 0);
  return found >= 0 && takeAttribute(def, found) ? 0 : -1;
}

int _xmlRelaxNGValidCtxt::validateAttributeList(xmlRelaxNGDefinePtr list) {
  int ret = 0;
  bool others = false;
  for (xmlRelaxNGDefinePtr cur = list; cur != nullptr; cur = cur->next) {
    if (cur->type != kAttribute) others = true;
    else if (validateAttribute(cur) != 0) ret = -1;
  }
  if (!others) return ret;
  for (xmlRelaxNGDefinePtr cur = list; cur != nullptr; cur = cur->next) {
    if (cur->type == kAttribute) continue;
    if (state == nullptr && states == nullptr) {
      addError(XML_RELAXNG_ERR_NOSTATE);
      return -1;
    }
    // An interleave of optional attributes matches nothing when none is left to take.
    if (states == nullptr && state->nbAttrLeft == 0 && depth + 1 < kMaxWalkDepth) {
      xmlRelaxNGDefinePtr to = reachedFrom(cur);
      if (to->type == kInterleave && !(to->dflags & kMarkMixed) && to->data != nullptr &&
          (static_cast<const xmlRelaxNGPartition *>(to->data)->flags & kPartOptionalAttributes))
        continue;
    }
    int res = validateDefinition(cur);
    if (res == -1) return -1;
    if (res < 0) ret = -1;
  }
  return ret;
}

bool _xmlRelaxNGValidCtxt::headRefuses(xmlRelaxNGDefinePtr def) {
  xmlNodePtr node = skipIgnored(state->seq);
  for (int hops = 0; def != nullptr && hops < kMaxWalkDepth; hops++) {
    switch (def->type) {
      case kRef:
      case kParentRef:
      case kExternalRef:
      case kDefine:
      case kGroup:
      case kStart:
      case kNoop:
      case kOneOrMore: def = def->content; break;  // their first member decides
      case kNotAllowed: return true;
      case kElement:
        if (node == nullptr || node->type != XML_ELEMENT_NODE) return true;
        return def->name != nullptr && !xmlStrEqual(def->name, node->name);
      case kChoice:
        // With no child left, a routed choice may still end well through an attribute or a datatype.
        return (def->dflags & kMarkTriable) && node != nullptr &&
               routeOf(static_cast<xmlHashTablePtr>(def->data), node) == nullptr;
      default: return false;
    }
  }
  return false;
}

int _xmlRelaxNGValidCtxt::validateOptional(xmlRelaxNGDefinePtr def) {
  // An optional attribute the element does not have matches nothing; one it has is taken when its
  // value matches, in place, since the way without it is then dead (see below).
  if (xmlRelaxNGDefinePtr attribute = soleAttribute(def->content)) {
    int at = state->nbAttrLeft != 0 ? findAttribute(attribute, 0) : -1;
    if (at < 0) return 0;
    size_t level = errors.size();
    int oldflags = flags;
    flags |= kIgnorable;
    (void)takeAttribute(attribute, at);
    flags = oldflags;
    popErrors(level);
    return 0;
  }
  // Content that surely fails at its first element or choice leaves the state as it was, and its
  // faults would be dropped.
  if (headRefuses(def->content)) return 0;
  size_t level = errors.size();
  int oldflags = flags;
  flags |= kIgnorable;
  ValidState *before = copyState(state);
  if (before == nullptr) {
    flags = oldflags;
    return -1;
  }
  int ret = validateDefinitionList(def->content);
  // When the content took an attribute, leaving it out leaves that attribute to patterns whose
  // names cannot overlap the content's (a group's attributes are disjoint), so that way is dead;
  // keeping it would double the ways at each optional attribute.
  auto tookAttribute = [&](const ValidState *s) { return s->nbAttrLeft < before->nbAttrLeft; };
  bool skipDead = false;
  if (ret == 0 && state != nullptr) skipDead = tookAttribute(state);
  else if (ret == 0 && states != nullptr)
    for (int i = 0; i < states->nbState && !skipDead; i++) skipDead = tookAttribute(states->tabState[i]);
  if (ret != 0) {
    dropCurrent();
    state = before;
  } else if (skipDead) {
    releaseState(before);
  } else if (states != nullptr) {
    addState(states, before);
  } else {
    ValidStates *both = newStates(1);
    if (both == nullptr) {
      releaseState(before);
      flags = oldflags;
      popErrors(level);
      return -1;
    }
    addState(both, before);
    addState(both, state);
    state = nullptr;
    states = both;
  }
  flags = oldflags;
  popErrors(level);
  return 0;
}

int _xmlRelaxNGValidCtxt::repeatAttribute(xmlRelaxNGDefinePtr def, xmlRelaxNGDefinePtr attribute) {
  if (def->type == kOneOrMore) {
    size_t level = errors.size();
    int ret = validateDefinitionList(def->content);
    if (ret != 0) return ret;
    popErrors(level);
  }
  // Each pass takes the first attribute the name class allows, so the ways out form a chain, and
  // every way but the last leaves an attribute only this pattern could take: the attributes are
  // taken in one scan, and the last way is the only one kept.
  int oldflags = flags;
  flags |= kIgnorable;
  auto takeAll = [&](ValidState *s) {
    ValidState *saved = state;
    state = s;
    for (int i = findAttribute(attribute, 0); i >= 0 && takeAttribute(attribute, i);
         i = findAttribute(attribute, i + 1)) {
    }
    state = saved;
  };
  if (state != nullptr) {
    takeAll(state);
  } else if (states != nullptr) {
    // Ways that differed may now be equal.
    ValidStates *ways = states;
    states = newStates(ways->nbState);
    for (int i = 0; i < ways->nbState; i++) {
      takeAll(ways->tabState[i]);
      if (states != nullptr) addState(states, ways->tabState[i]);
      else releaseState(ways->tabState[i]);
    }
    releaseStates(ways, false);
    if (states != nullptr) settleSet();
  }
  flags = oldflags;
  return state != nullptr || states != nullptr ? 0 : -1;
}

int _xmlRelaxNGValidCtxt::validateRepetition(xmlRelaxNGDefinePtr def) {
  if (xmlRelaxNGDefinePtr attribute = soleAttribute(def->content, false)) return repeatAttribute(def, attribute);
  if (def->type == kOneOrMore) {
    size_t level = errors.size();
    int ret = validateDefinitionList(def->content);
    if (ret != 0) return ret;
    popErrors(level);
  }
  // Every state reached is a way out; the content is run on each new one in the order they are
  // reached (each pass on the states the last pass reached first), until none is new. The states
  // waiting for their run are queued on the context, as repetitions nest.
  ValidStates *exits = newStates(1);
  if (exits == nullptr) return -1;
  size_t base = repetitionQueue.size();
  auto enqueue = [&](ValidState *s) {
    if (s != nullptr && !repetitionQueue.push_back(s)) {
      memoryError("adding states\n");
      releaseState(s);
    }
  };
  auto start = [&](ValidState *s) {
    // Equal states are run once.
    if (addState(exits, copyState(s)) == 0) releaseState(s);
    else enqueue(s);
  };
  if (state != nullptr) {
    start(state);
    state = nullptr;
  } else if (states != nullptr) {
    for (int i = 0; i < states->nbState; i++) start(states->tabState[i]);
    releaseStates(states, false);
    states = nullptr;
  }
  int oldflags = flags;
  flags |= kIgnorable;
  for (size_t i = base; i < repetitionQueue.size(); i++) {
    state = repetitionQueue[i];
    states = nullptr;
    // A pass that must start with an element of another name takes nothing: the state is only a way out.
    if (cannotStart(def->content, skipIgnored(state->seq))) {
      releaseState(state);
      state = nullptr;
      continue;
    }
    int ret = validateDefinitionList(def->content);
    if (state != nullptr && states != nullptr) {
      releaseState(state);
      state = nullptr;
    }
    if (ret == 0) {
      // A state new to the ways out is run again, on a copy.
      auto keep = [&](ValidState *s) {
        if (addState(exits, s) == 1) enqueue(copyState(s));
      };
      if (state != nullptr) {
        keep(state);
      } else if (states != nullptr) {
        for (int k = 0; k < states->nbState; k++) keep(states->tabState[k]);
        releaseStates(states, false);
      }
      state = nullptr;
      states = nullptr;
    } else {
      dropCurrent();
    }
  }
  repetitionQueue.truncate(base);
  flags = oldflags;
  states = exits;
  state = nullptr;
  if (states->nbState == 1) {
    state = states->tabState[0];
    releaseStates(states, false);
    states = nullptr;
  }
  return 0;
}

namespace {

// The branch of a choice, or the 1-based group of an interleave, that a node starts.
void *triage(xmlHashTablePtr table, xmlNodePtr node) {
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
    return xmlHashLookup2(table, X("#text"), nullptr);
  if (node->type != XML_ELEMENT_NODE) return nullptr;
  void *found;
  if (node->ns != nullptr && node->ns->href != nullptr && node->ns->href[0] != 0) {
    found = xmlHashLookup2(table, node->name, node->ns->href);
    if (found == nullptr) found = xmlHashLookup2(table, X("#any"), node->ns->href);
  } else {
    found = xmlHashLookup2(table, node->name, nullptr);
  }
  return found != nullptr ? found : xmlHashLookup2(table, X("#any"), nullptr);
}

// Whether an element or text node is one an array of element and text definitions can start with.
bool nodeMatchesArray(xmlNodePtr node, xmlRelaxNGDefinePtr *defs) {
  for (; *defs != nullptr; defs++) {
    xmlRelaxNGDefinePtr d = *defs;
    if (node->type == XML_ELEMENT_NODE) {
      if (d->type == kElement && nameClassMatches(d, node->name, nsOf(node))) return true;
    } else if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && d->type == kText) {
      return true;
    }
  }
  return false;
}

}  // namespace

void *_xmlRelaxNGValidCtxt::routeNotRecent(xmlHashTablePtr table, xmlNodePtr node, const xmlChar *name,
                                           const xmlChar *ns, RecentRoute *recent) {
  TableKey key{generation, table, name, ns};
  void *found;
  if (const void *known = routes.find(key)) {
    found = known == &routes ? nullptr : const_cast<void *>(known);
  } else {
    found = triage(table, node);
    if (routes.size() > kMaxRoutes) routes.clear();
    (void)routes.insert(key, found != nullptr ? found : &routes);  // a failure only loses the shortcut
  }
  *recent = RecentRoute{generation, table, name, ns, found};
  return found;
}

uint64_t _xmlRelaxNGValidCtxt::membersTaking(const xmlRelaxNGPartition *partition, xmlAttrPtr attr) {
  const xmlChar *ns = attr->ns != nullptr ? attr->ns->href : nullptr;
  auto h = (reinterpret_cast<uintptr_t>(partition) ^ (reinterpret_cast<uintptr_t>(attr->name) >> 3)) *
           0x9E3779B97F4A7C15ull;
  h = (h ^ reinterpret_cast<uintptr_t>(ns)) * 0x9E3779B97F4A7C15ull;
  AttributeMembers &slot = attributeMemberSlots[(h >> 40) % kAttributeMemberSlots];
  if (slot.generation == generation && slot.partition == partition && slot.name == attr->name && slot.ns == ns)
    return slot.members;
  uint64_t members = 0;
  for (int g = 0; g < partition->nbgroups; g++)
    for (xmlRelaxNGDefinePtr *d = partition->groups[g]->attrs; *d != nullptr; d++)
      if (nameClassMatches(*d, attr->name, attr->ns != nullptr ? ns : X(""))) {
        members |= uint64_t{1} << g;
        break;
      }
  slot = AttributeMembers{generation, partition, attr->name, ns, members};
  return members;
}

int _xmlRelaxNGValidCtxt::validateChoice(xmlRelaxNGDefinePtr def) {
  state->seq = skipIgnored(state->seq);
  // A choice that leaves one branch to walk, itself a choice, goes on with it at once, one level
  // deeper each time, as the branch's walk would.
  int hops = 0;
  auto chained = [&](xmlRelaxNGDefinePtr branch) {
    xmlRelaxNGDefinePtr to = reachedFrom(branch);
    return to->type == kChoice && depth + hops + 1 < kMaxWalkDepth ? to : nullptr;
  };
  auto walkDeeper = [&](xmlRelaxNGDefinePtr branch) {
    depth += hops;
    int ret = validateDefinition(branch);
    depth -= hops;
    return ret;
  };
  const xmlRelaxNGChoiceFilter *filter = nullptr;
  const xmlRelaxNGBranchList *named = nullptr;
  for (;; hops++) {
    if ((def->dflags & kMarkTriable) && state->seq != nullptr) {
      auto *branch = static_cast<xmlRelaxNGDefinePtr>(routeOf(static_cast<xmlHashTablePtr>(def->data), state->seq));
      if (branch == nullptr) {
        addError(XML_RELAXNG_ERR_ELEMWRONG, state->seq->name);
        return -1;
      }
      if (xmlRelaxNGDefinePtr to = chained(branch)) {
        def = to;
        continue;
      }
      return walkDeeper(branch);
    }
    if (def->content == nullptr) return 0;
    // Without a triage table the branches that cannot take the next child are passed over.
    filter = (def->dflags & kMarkFiltered) ? static_cast<const xmlRelaxNGChoiceFilter *>(def->data) : nullptr;
    // A refusing filter passes no branch over: those it does not name refuse the child as their
    // walk would; with no child left every branch is walked.
    bool refusing = (def->dflags & kMarkRefusing) != 0;
    if (refusing && state->seq == nullptr) filter = nullptr;
    named = nullptr;
    if (filter != nullptr && state->seq != nullptr) {
      xmlNodePtr node = state->seq;
      if (node->type == XML_ELEMENT_NODE || node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
        named = static_cast<const xmlRelaxNGBranchList *>(routeOf(filter->starts, node));
      else filter = nullptr;
    }
    // One branch left: it is validated as a triaged one would be, or when it is only alternatives
    // of elements, the one element of the child's name is.
    xmlRelaxNGDefinePtr only = def->content;
    int candidates = def->content->next != nullptr ? 2 : 1;
    if (filter != nullptr) {
      candidates = filter->nbAlways + (named != nullptr ? named->count : 0);
      if (candidates == 1 && filter->nbAlways == 1) only = filter->branches[filter->firstAlways];
      else if (candidates == 1)
        only = named->items[0].leaf != nullptr ? named->items[0].leaf : filter->branches[named->items[0].index];
      if (refusing) candidates = 2;
    }
    // With no child left and none kept by the filter, every branch is walked.
    if (candidates == 0 && state->seq == nullptr) {
      filter = nullptr;
      candidates = 2;
    }
    if (candidates == 1) {
      if (xmlRelaxNGDefinePtr to = chained(only)) {
        def = to;
        continue;
      }
      return walkDeeper(only);
    }
    if (candidates == 0 && state->seq != nullptr) {
      addError(XML_RELAXNG_ERR_ELEMWRONG, state->seq->name);
      return -1;
    }
    if (state->seq == nullptr && (def->dflags & kMarkMissingKnown)) return failNamingMissing(def->missing);
    break;
  }
  depth += hops;
  int ret = walkBranches(def, filter, named);
  depth -= hops;
  return ret;
}

int _xmlRelaxNGValidCtxt::walkKeptBranches(const xmlRelaxNGChoiceFilter *filter, const xmlRelaxNGBranchList *named,
                                           bool refusing) {
  // The branches the filter keeps, in their order: those always tried and those naming the child,
  // both ascending. Refusals only add faults, which are dropped when a branch takes the child, so
  // a refusing choice walks its kept branches on copies and, when none takes the child, leaves
  // the state to the walk with the refusals in their places.
  size_t level = errors.size();
  int oldflags = flags;
  flags |= kIgnorable;
  ValidState *before = state;
  state = nullptr;
  const int nbNamed = named != nullptr ? named->count : 0;
  const int takers = refusing ? -1 : filter->nbAlways + nbNamed;
  ValidStates *collected = nullptr;
  int walked = 0, a = 0, k = 0;
  while (a < filter->nbAlways || k < nbNamed) {
    int always = a < filter->nbAlways ? filter->alwaysIndex[a] : INT32_MAX;
    int naming = k < nbNamed ? named->items[k].index : INT32_MAX;
    int i = always < naming ? always : naming;
    if (always == i) a++;
    if (naming == i) k++;
    bool last = ++walked == takers;
    state = last ? before : copyState(before);
    if (last) before = nullptr;
    states = nullptr;
    if (state == nullptr) break;
    if (validateDefinition(filter->branches[i]) != 0) {
      dropCurrent();
      continue;
    }
    if (collected == nullptr && (collected = newStates(1)) == nullptr) {
      dropCurrent();
      break;
    }
    if (state != nullptr) {
      addState(collected, state);
    } else if (states != nullptr) {
      for (int m = 0; m < states->nbState; m++) addState(collected, states->tabState[m]);
      releaseStates(states, false);
    }
    state = nullptr;
    states = nullptr;
    if (last && collected->nbState > 0 && errors.size() >= level) break;
  }
  flags = oldflags;
  if (collected != nullptr && collected->nbState > 0) {
    releaseState(before);
    states = collected;
    popErrors(level);
    return 0;
  }
  releaseStates(collected, false);
  if (refusing) {
    popErrors(level);
    state = before;
    return -1;
  }
  releaseState(before);
  if (!(flags & kIgnorable)) dumpErrors();
  return -1;
}

int _xmlRelaxNGValidCtxt::walkBranches(xmlRelaxNGDefinePtr def, const xmlRelaxNGChoiceFilter *filter,
                                       const xmlRelaxNGBranchList *named) {
  bool refusing = filter != nullptr && (def->dflags & kMarkRefusing) != 0;
  if (filter != nullptr && filter->count > kBranchesInTurn && (!refusing || named != nullptr)) {
    int ret = walkKeptBranches(filter, named, refusing);
    if (ret == 0 || !refusing) return ret;
  }
  auto candidate = [&](int i, int *k) {
    if (filter == nullptr || filter->always[i]) return true;
    if (named == nullptr || *k >= named->count || named->items[*k].index != i) return false;
    ++*k;
    return true;
  };
  size_t level = errors.size();
  int oldflags = flags;
  flags |= kIgnorable;
  ValidState *before = state;
  state = nullptr;
  // Refusals only read where the child is.
  ValidState at{before->node, before->seq, 0, 0, 0, nullptr};
  // With a filter the branches that take the child are known: the last of them is walked on the
  // state itself, and once it has ended well with no fault left below the choice's, the refusals
  // after it would only be dropped.
  int takers = filter != nullptr ? filter->nbAlways + (named != nullptr ? named->count : 0) : -1;
  int walked = 0;
  ValidStates *collected = nullptr;
  int ret = -1;
  int i = 0, k = 0;
  bool refusedAsElsewhere = false;
  for (xmlRelaxNGDefinePtr branch = def->content; branch != nullptr; branch = branch->next, i++) {
    if (!candidate(i, &k)) {
      if (filter != nullptr && refusing) {
        state = &at;
        refuse(filter->heads[i], &refusedAsElsewhere);
        state = nullptr;
      }
      continue;
    }
    refusedAsElsewhere = false;  // the walk adds faults of its own
    bool last = ++walked == takers;
    state = last ? before : copyState(before);
    if (last) before = nullptr;
    states = nullptr;
    if (state == nullptr) break;
    ret = validateDefinition(branch);
    if (ret == 0) {
      if (collected == nullptr && (collected = newStates(1)) == nullptr) {
        dropCurrent();
        break;
      }
      if (state != nullptr) {
        addState(collected, state);
      } else if (states != nullptr) {
        for (int m = 0; m < states->nbState; m++) addState(collected, states->tabState[m]);
        releaseStates(states, false);
      }
      state = nullptr;
      states = nullptr;
      if (last && collected->nbState > 0 && errors.size() >= level) break;
    } else {
      dropCurrent();
    }
  }
  releaseState(before);
  flags = oldflags;
  if (collected != nullptr && collected->nbState > 0) {
    states = collected;
    popErrors(level);
    return 0;
  }
  releaseStates(collected, false);
  if (!(flags & kIgnorable)) dumpErrors();
  return -1;
}

void _xmlRelaxNGValidCtxt::refuse(xmlRelaxNGDefinePtr head, bool *elsewhere) {
  // Where a branch a refusing filter does not name for the child at the cursor starts: it refuses
  // the child. A routed choice says it is not expected there, which the stack keeps once when
  // said again right after (`elsewhere`: the last fault added was that one).
  xmlNodePtr node = state->seq;
  switch (head->type) {
    case kElement:
      if (node->type != XML_ELEMENT_NODE) addError(XML_RELAXNG_ERR_NOTELEM);
      else (void)elementMatch(head, node);
      *elsewhere = false;
      return;
    case kChoice:
      if (!(head->dflags & kMarkRefusing)) {
        if (!*elsewhere) addError(XML_RELAXNG_ERR_ELEMWRONG, node->name);
        *elsewhere = true;
        return;
      }
      for (int i = 0; i < static_cast<const xmlRelaxNGChoiceFilter *>(head->data)->count; i++)
        refuse(static_cast<const xmlRelaxNGChoiceFilter *>(head->data)->heads[i], elsewhere);
      return;
    default: return;  // notAllowed adds nothing
  }
}

int _xmlRelaxNGValidCtxt::failNamingMissing(xmlRelaxNGDefinePtr missing) {
  // What the walk of the branches on copies of the state would leave: the one fault, held back,
  // and no state.
  int oldflags = flags;
  flags |= kIgnorable;
  addError(XML_RELAXNG_ERR_NOELEM, missing->name);
  flags = oldflags;
  releaseState(state);
  state = nullptr;
  if (!(flags & kIgnorable)) dumpErrors();
  return -1;
}

int _xmlRelaxNGValidCtxt::validateInterleave(xmlRelaxNGDefinePtr def) {
  auto *partition = static_cast<xmlRelaxNGPartition *>(def->data);
  if (partition == nullptr) {
    addError(XML_RELAXNG_ERR_INTERNODATA);
    return -1;
  }
  size_t level = errors.size();
  int oldflags = flags;
  if (def->dflags & kMarkMixed) {
    flags |= kMixedContent;
    if (partition->nbgroups == 2) {
      // Text is passed over: only the other member is left to match, and its held-back faults
      // stay with it.
      state->seq = skipIgnored(state->seq);
      xmlRelaxNGDefinePtr rule = partition->groups[0]->rule->type == kText ? partition->groups[1]->rule
                                                                           : partition->groups[0]->rule;
      int ret = validateDefinition(rule);
      if (state != nullptr) state->seq = skipIgnored(state->seq);
      else if (states != nullptr)
        for (int i = 0; i < states->nbState; i++) states->tabState[i]->seq = skipIgnored(states->tabState[i]->seq);
      flags = oldflags;
      return ret;
    }
  }
  // Attributes only, each member optional, and none left to take: nothing to match.
  if ((partition->flags & kPartOptionalAttributes) && state->nbAttrLeft == 0) {
    flags = oldflags;
    return 0;
  }
  // Each child is routed to the member that can take it; the members then match their children
  // chained by rewriting the sibling links for the time of the check.
  int count = partition->nbgroups;
  // The routed children and the chains' heads and tails live on the context's stacks, as
  // interleaves nest; they are reached by position, since nested checks may move them.
  size_t nodeBase = interleaveNodes.size();
  size_t chainBase = interleaveChains.size();
  auto routed = [&](size_t i) -> RoutedNode & { return interleaveNodes[nodeBase + i]; };
  auto head = [&](int g) -> xmlNodePtr & { return interleaveChains[chainBase + static_cast<size_t>(g)]; };
  auto tail = [&](int g) -> xmlNodePtr & { return interleaveChains[chainBase + static_cast<size_t>(count + g)]; };
  bool memory = !interleaveChains.resize(chainBase + 2 * static_cast<size_t>(count), nullptr);
  xmlNodePtr cur = skipIgnored(state->seq);
  // Members of attributes only take no child.
  while (cur != nullptr && !memory && !(partition->flags & kPartOptionalAttributes)) {
    int g = -1;
    if (partition->flags & kPartDeterminist) {
      auto found = reinterpret_cast<uintptr_t>(routeOf(partition->triage, cur));
      if (found != 0) g = static_cast<int>(found) - 1;
      if (g >= 0 && (partition->flags & kPartNeedsCheck) && !nodeMatchesArray(cur, partition->groups[g]->defs)) g = -1;
    } else if (cur->type == XML_ELEMENT_NODE || cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) {
      for (int i = 0; i < count && g < 0; i++)
        if (nodeMatchesArray(cur, partition->groups[i]->defs)) g = i;
    }
    if (g < 0) break;
    memory = !interleaveNodes.push_back(RoutedNode{cur, cur->next, g});
    cur = skipIgnored(cur->next);
  }
  xmlNodePtr rest = cur;
  size_t nbRouted = interleaveNodes.size() - nodeBase;
  ValidState *before = state;
  state = nullptr;
  ValidStates *result = memory ? nullptr : newStates(1);
  // The interleave may end after any of the children routed: each end whose children every member
  // takes completely is a way on, the longest first.
  flags |= kIgnorable;
  bool decided = result != nullptr && !memory && interleaveEnds(partition, nodeBase, chainBase, before, rest, result);
  for (size_t end = nbRouted + 1; !decided && end-- > 0 && result != nullptr && !memory;) {
    for (int g = 0; g < count; g++) head(g) = tail(g) = nullptr;
    for (size_t i = 0; i < end; i++) {
      int g = routed(i).group;
      if (head(g) == nullptr) head(g) = routed(i).node;
      else tail(g)->next = routed(i).node;
      tail(g) = routed(i).node;
    }
    for (int g = 0; g < count; g++)
      if (tail(g) != nullptr) tail(g)->next = nullptr;
    ValidStates *ways = newStates(1);
    if (ways != nullptr) addState(ways, copyState(before));
    for (int g = 0; g < count && ways != nullptr && ways->nbState > 0; g++) {
      const xmlRelaxNGPartitionGroup *group = partition->groups[g];
      // A member of attributes only, none of which the element has, matches nothing.
      auto holds = [&](const ValidState *s) {
        if (count > 64) return holdsAttributeOf(s, group->attrs);
        if (s->nbAttrLeft == 0) return false;
        for (int i = 0; i < s->nbAttrs; i++)
          if (s->attrs[i] != nullptr && ((membersTaking(partition, s->attrs[i]) >> g) & 1)) return true;
        return false;
      };
      auto passes = [&](const ValidState *s) { return group->defs[0] == nullptr && group->nullable && !holds(s); };
      bool allPass = true;
      for (int i = 0; i < ways->nbState && allPass; i++) allPass = passes(ways->tabState[i]);
      if (allPass) continue;
      ValidStates *after = newStates(1);
      if (after == nullptr) {
        releaseStates(ways, true);
        ways = nullptr;
        break;
      }
      xmlNodePtr leftOver = nullptr;
      for (int i = 0; i < ways->nbState; i++) {
        state = ways->tabState[i];
        states = nullptr;
        if (passes(state)) {
          addState(after, state);
          state = nullptr;
          continue;
        }
        state->seq = head(g);
        int res = validateDefinition(partition->groups[g]->rule);
        if (state != nullptr && states != nullptr) {
          releaseState(state);
          state = nullptr;
        }
        auto keep = [&](ValidState *s) {
          xmlNodePtr left = skipIgnored(s->seq);
          if (left == nullptr) {
            addState(after, s);
          } else {
            leftOver = left;
            releaseState(s);
          }
        };
        if (res == 0 && state != nullptr) {
          keep(state);
        } else if (res == 0 && states != nullptr) {
          for (int k = 0; k < states->nbState; k++) keep(states->tabState[k]);
          releaseStates(states, false);
        } else {
          dropCurrent();
        }
        state = nullptr;
        states = nullptr;
      }
      ways->nbState = 0;
      releaseStates(ways, false);
      ways = after;
      if (ways->nbState == 0 && leftOver != nullptr) addError(XML_RELAXNG_ERR_INTEREXTRA, leftOver->name);
    }
    // The links as they were, whatever the members made of them.
    for (size_t i = 0; i < nbRouted; i++) routed(i).node->next = routed(i).next;
    if (ways == nullptr) continue;
    xmlNodePtr on = end < nbRouted ? routed(end).node : rest;
    for (int i = 0; i < ways->nbState; i++) {
      ways->tabState[i]->seq = on;
      addState(result, ways->tabState[i]);
    }
    ways->nbState = 0;
    releaseStates(ways, false);
  }
  interleaveNodes.truncate(nodeBase);
  interleaveChains.truncate(chainBase);
  releaseState(before);
  flags = oldflags;
  if (result == nullptr || result->nbState == 0) {
    releaseStates(result, true);
    if (memory) memoryError("validating\n");
    addError(XML_RELAXNG_ERR_INTERSEQ);
    return -1;
  }
  states = result;
  popErrors(level);
  return 0;
}

bool _xmlRelaxNGValidCtxt::interleaveEnds(const xmlRelaxNGPartition *partition, size_t nodeBase, size_t chainBase,
                                          const ValidState *before, xmlNodePtr rest, ValidStates *result) {
  // Members that take elements only, and no attribute of this element, leave a state that differs
  // from the one before only by where it is: each member is run once over all its children, and
  // the places it can stop at say which ends of the interleave every member can reach.
  const int count = partition->nbgroups;
  for (int g = 0; g < count; g++) {
    if (partition->groups[g]->attrs[0] != nullptr) return false;
    for (xmlRelaxNGDefinePtr *d = partition->groups[g]->defs; *d != nullptr; d++)
      if ((*d)->type != kElement) return false;
  }
  const size_t nbRouted = interleaveNodes.size() - nodeBase;
  const size_t level = errors.size();
  // A member's children are at `offset[g]` on in `reached`, which has a place more per member.
  suite::growable<size_t, Heap> offset, length, within;
  suite::growable<unsigned char, Heap> reached;
  PointerTable place;
  bool ok = offset.resize(static_cast<size_t>(count), 0) && length.resize(static_cast<size_t>(count), 0) &&
            within.resize(nbRouted, 0) && reached.resize(nbRouted + static_cast<size_t>(count), 0);
  if (!ok) return false;
  auto head = [&](int g) -> xmlNodePtr & { return interleaveChains[chainBase + static_cast<size_t>(g)]; };
  auto tail = [&](int g) -> xmlNodePtr & { return interleaveChains[chainBase + static_cast<size_t>(count + g)]; };
  for (int g = 0; g < count; g++) head(g) = tail(g) = nullptr;
  for (size_t i = 0; ok && i < nbRouted; i++) {
    const RoutedNode &r = interleaveNodes[nodeBase + i];
    within[i] = length[static_cast<size_t>(r.group)]++;
    if (head(r.group) == nullptr) head(r.group) = r.node;
    else tail(r.group)->next = r.node;
    tail(r.group) = r.node;
    ok = place.insert(TableKey{0, r.node, nullptr, nullptr}, reinterpret_cast<void *>(i + 1));
  }
  for (int g = 0; g < count; g++) {
    if (tail(g) != nullptr) tail(g)->next = nullptr;
    if (g > 0)
      offset[static_cast<size_t>(g)] = offset[static_cast<size_t>(g - 1)] + length[static_cast<size_t>(g - 1)] + 1;
  }
  for (int g = 0; ok && g < count; g++) {
    const xmlRelaxNGPartitionGroup *group = partition->groups[g];
    if (group->defs[0] == nullptr && group->nullable) {
      reached[offset[static_cast<size_t>(g)]] = 1;  // takes no child, as it may
      continue;
    }
    state = copyState(before);
    states = nullptr;
    if (state == nullptr) {
      ok = false;
      break;
    }
    state->seq = head(g);
    int res = validateDefinition(group->rule);
    if (state != nullptr && states != nullptr) {
      releaseState(state);
      state = nullptr;
    }
    auto stop = [&](ValidState *s) {
      xmlNodePtr left = skipIgnored(s->seq);
      size_t at = length[static_cast<size_t>(g)];
      if (left != nullptr) {
        auto found = reinterpret_cast<uintptr_t>(place.find(TableKey{0, left, nullptr, nullptr}));
        at = found != 0 ? within[found - 1] : SIZE_MAX;
      }
      if (at != SIZE_MAX) reached[offset[static_cast<size_t>(g)] + at] = 1;
      releaseState(s);
    };
    if (res == 0 && state != nullptr) stop(state);
    else if (res == 0 && states != nullptr)
      for (int k = 0; k < states->nbState; k++) stop(states->tabState[k]);
    if (res == 0 && states != nullptr) releaseStates(states, false);
    else if (res != 0) dropCurrent();
    state = nullptr;
    states = nullptr;
  }
  for (size_t i = 0; i < nbRouted; i++) interleaveNodes[nodeBase + i].node->next = interleaveNodes[nodeBase + i].next;
  // The ends, longest first, with the children each member has before them.
  for (size_t end = nbRouted + 1; ok && end-- > 0;) {
    bool every = true;
    for (int g = 0; g < count && every; g++)
      every = reached[offset[static_cast<size_t>(g)] + length[static_cast<size_t>(g)]] != 0;
    if (every) {
      ValidState *s = copyState(before);
      if (s == nullptr) ok = false;
      else {
        s->seq = end < nbRouted ? interleaveNodes[nodeBase + end].node : rest;
        addState(result, s);
      }
    }
    if (end > 0) length[static_cast<size_t>(interleaveNodes[nodeBase + end - 1].group)]--;
  }
  if (ok && result->nbState > 0) return true;
  // Memory ran out, or no end is reached: the ends are walked one by one, for the faults they give.
  for (int i = 0; i < result->nbState; i++) releaseState(result->tabState[i]);
  result->nbState = 0;
  result->indexed = 0;
  popErrors(level);
  return false;
}

int _xmlRelaxNGValidCtxt::compiledCallback(const xmlChar *token, xmlRelaxNGDefinePtr def) {
  if (def == nullptr) {
    if (token != nullptr && token[0] == '#') return 0;
    fprintf(stderr, "callback on %s missing define\n", token != nullptr ? reinterpret_cast<const char *>(token) : "");
    if (errNo == 0) errNo = XML_RELAXNG_ERR_INTERNAL;
    return -1;
  }
  if (def->type != kElement) {
    fprintf(stderr, "callback on %s define is not element\n",
            token != nullptr ? reinterpret_cast<const char *>(token) : "");
    if (errNo == 0) errNo = XML_RELAXNG_ERR_INTERNAL;
    return -1;
  }
  return validateDefinition(def);
}

namespace {
void compiledContentCallback(void *, const xmlChar *token, void *transdata, void *inputdata) {
  auto *ctxt = static_cast<xmlRelaxNGValidCtxtPtr>(inputdata);
  if (ctxt == nullptr) {
    fprintf(stderr, "callback on %s missing context\n", token != nullptr ? reinterpret_cast<const char *>(token) : "");
    return;
  }
  int ret = ctxt->compiledCallback(token, static_cast<xmlRelaxNGDefinePtr>(transdata));
  if (ret != 0) ctxt->perr = ret;
}
}  // namespace

int _xmlRelaxNGValidCtxt::validateCompiledContent(xmlRegexpPtr model, xmlNodePtr content) {
  xmlRegExecCtxtPtr exec = takeExec(model, compiledContentCallback);
  if (exec == nullptr) {
    memoryError("validating\n");
    return -1;
  }
  int oldperr = perr;
  perr = 0;
  int ret = 0;
  for (xmlNodePtr cur = content; cur != nullptr && ret == 0; cur = cur->next) {
    state->seq = cur;
    if (cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) {
      if (isBlank(cur->content)) continue;
      if (xmlRegExecPushString(exec, X("#text"), this) < 0) {
        addError(XML_RELAXNG_ERR_TEXTWRONG, cur->parent->name);
        ret = -1;
      }
    } else if (cur->type == XML_ELEMENT_NODE) {
      const xmlChar *ns = cur->ns != nullptr && cur->ns->href != nullptr && cur->ns->href[0] != 0 ? cur->ns->href
                                                                                                  : nullptr;
      if (xmlRegExecPushString2(exec, cur->name, ns, this) < 0) {
        addError(XML_RELAXNG_ERR_ELEMWRONG, cur->name);
        ret = -1;
      }
    }
  }
  if (ret == 0) {
    int end = xmlRegExecPushString(exec, nullptr, nullptr);
    if (end == 1) {
      state->seq = nullptr;
    } else if (end == 0) {
      missingElementError(exec);
      ret = -1;
      if (!(flags & kIgnorable)) dumpErrors();
    } else {
      ret = -1;
    }
  }
  giveBackExec(exec);
  if (ret == 0 && perr != 0) ret = -1;
  perr = oldperr;
  return ret;
}

int _xmlRelaxNGValidCtxt::validateElement(xmlRelaxNGDefinePtr def) {
  size_t level = errors.size();
  xmlNodePtr node = skipIgnored(state->seq);
  state->seq = node;
  if (node == nullptr) {
    addError(XML_RELAXNG_ERR_NOELEM, def->name);
    if (!(flags & kIgnorable)) dumpErrors();
    return -1;
  }
  if (node->type != XML_ELEMENT_NODE) {
    addError(XML_RELAXNG_ERR_NOTELEM);
    if (!(flags & kIgnorable)) dumpErrors();
    return -1;
  }
  // Validated against this definition already, by another alternative.
  if (validatedAs(node) == def) {
    state->seq = skipIgnored(node->next);
    popNameErrors(level, node);
    return 0;
  }
  if (elementMatch(def, node) != 1) {
    if (!(flags & kIgnorable)) dumpErrors();
    return -1;
  }
  if (!errors.empty()) {
    popNameErrors(level, node);
    level = errors.size();
  }
  int ret = 0;
  int oldflags = flags;
  flags &= ~kMixedContent;
  ValidState *outer = state;
  state = newState(node);
  if (state == nullptr) {
    state = outer;
    flags = oldflags;
    return -1;
  }
  if (def->attrs != nullptr && validateAttributeList(def->attrs) != 0) {
    ret = -1;
    addError(XML_RELAXNG_ERR_ATTRVALID, node->name);
  }
  // When the content takes no attribute, ways that left one cannot end well: the content is
  // matched on the others only.
  if (states != nullptr && (def->dflags & kMarkContentTakesNoAttribute)) {
    bool clean = false;
    for (int i = 0; i < states->nbState && !clean; i++) clean = states->tabState[i]->nbAttrLeft == 0;
    if (clean) {
      int kept = 0;
      for (int i = 0; i < states->nbState; i++) {
        ValidState *s = states->tabState[i];
        if (s->nbAttrLeft == 0) states->tabState[kept++] = s;
        else releaseState(s);
      }
      states->nbState = kept;
      states->indexed = 0;
      if (kept == 1) {
        state = states->tabState[0];
        releaseStates(states, false);
        states = nullptr;
      }
    }
  }
  xmlNodePtr cursor = nullptr;
  bool modelled = def->contModel != nullptr;
  if (modelled) {
    ValidState *first = state;
    ValidStates *firstSet = states;
    states = nullptr;
    state = newState(node);
    if (state == nullptr) {
      ret = -1;
    } else {
      if (validateCompiledContent(static_cast<xmlRegexpPtr>(def->contModel), node->children) != 0) ret = -1;
      cursor = state->seq;
      releaseState(state);
    }
    state = first;
    states = firstSet;
  } else if (def->content != nullptr && (state != nullptr || states != nullptr)) {
    if (validateDefinitionList(def->content) != 0) {
      ret = -1;
      if (state == nullptr && states == nullptr) {
        ValidState *own = newState(node);
        state = own;
        addError(XML_RELAXNG_ERR_CONTENTVALID, node->name);
        releaseState(own);
        state = nullptr;
      } else {
        addError(XML_RELAXNG_ERR_CONTENTVALID, node->name);
      }
    }
  }
  if (states != nullptr) {
    bool found = false;
    ValidState *keep = state;
    for (int i = 0; i < states->nbState && !found; i++) {
      state = states->tabState[i];
      if (modelled) state->seq = cursor;
      found = elementEnd(false) == 0;
    }
    state = keep;
    if (!found) {
      int saved = flags;
      flags |= kIgnorable;
      logBestError();
      flags = saved;
      ret = -1;
    }
    releaseStates(states, true);
    states = nullptr;
    releaseState(state);
  } else if (state != nullptr) {
    if (modelled) state->seq = cursor;
    if (ret == 0 && elementEnd(true) != 0) ret = -1;
    releaseState(state);
  }
  state = outer;
  flags = oldflags;
  state->seq = skipIgnored(node->next);
  if (ret == 0) {
    rememberValidated(node, def);
    popErrors(level);
    return 0;
  }
  if (flags & kIgnorable) return ret;
  // Reported: validation goes on after the element.
  dumpErrors();
  failed = true;
  return 0;
}

bool _xmlRelaxNGValidCtxt::referencesResolve() {
  xmlValidCtxt vctxt;
  memset(&vctxt, 0, sizeof(vctxt));
  vctxt.valid = 1;
  vctxt.errorCallback = error;
  vctxt.warningCallback = warning;
  vctxt.userData = userData;
  return xmlValidateDocumentFinal(&vctxt, doc) == 1;
}

int _xmlRelaxNGValidCtxt::validateDocument(xmlDocPtr d) {
  doc = d;
  generation++;
  errNo = 0;
  failed = false;
  tooDeep = false;
  duplicateIds.clear();
  if (schema == nullptr) return 1;
  if (schema->topgrammar == nullptr) {
    addError(XML_RELAXNG_ERR_NOGRAMMAR);
    return 1;
  }
  dropCurrent();
  state = newState(nullptr);
  int ret = -1;
  if (state == nullptr) {
    addError(XML_RELAXNG_ERR_EXTRADATA);
  } else {
    ret = validateDefinition(schema->topgrammar->start);
    if (state != nullptr) {
      if (skipIgnored(state->seq) != nullptr) {
        if (ret != -1) addError(XML_RELAXNG_ERR_EXTRADATA);
        ret = -1;
      }
    } else if (states != nullptr) {
      bool ended = false;
      for (int i = 0; i < states->nbState && !ended; i++) ended = skipIgnored(states->tabState[i]->seq) == nullptr;
      if (!ended) {
        if (ret != -1) addError(XML_RELAXNG_ERR_EXTRADATA);
        ret = -1;
      }
    }
  }
  dropCurrent();
  if (ret != 0) dumpErrors();
  popErrors(0);
  if (idref && !referencesResolve()) ret = -1;
  doc = nullptr;
  return ret != 0 || errNo != 0 || failed || tooDeep ? 1 : 0;
}

extern "C" {

xmlRelaxNGValidCtxtPtr xmlRelaxNGNewValidCtxt(xmlRelaxNGPtr schema) {
  xmlInitParser();  // the generic error handler it copies is set up once, first
  void *block = xmlMalloc(sizeof(xmlRelaxNGValidCtxt));
  if (block == nullptr) {
    __xmlSimpleError(XML_FROM_RELAXNGV, XML_ERR_NO_MEMORY, nullptr, nullptr, "building context\n");
    return nullptr;
  }
  return ::new (block) xmlRelaxNGValidCtxt(schema);
}

void xmlRelaxNGFreeValidCtxt(xmlRelaxNGValidCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  ctxt->~xmlRelaxNGValidCtxt();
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
  return ctxt->validateDocument(doc);
}

}  // extern "C"
