// Identity constraints while the instance streams by: matchers per constraint of an element, state
// objects driving the selector and field patterns (parked below the depth they can reach), keys and
// key sequences of the targets, the unique and key checks, node tables bubbled up with their index
// to the keyrefs that need them.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "model/schema_internal.h"
#include "pattern/pattern_internal.h"
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "simple/simple_type.h"
#include "types/datatypes_internal.h"
#include "validate/valid_context.h"

namespace quorle::schemas {

namespace {

constexpr const char *kIDCError = "xmlSchemaIDC";
constexpr int kFirstHistory = 5;
constexpr int kFirstKeySeqs = 10;

template <typename T> T *zeroed() {
  auto *p = static_cast<T *>(xmlMalloc(sizeof(T)));
  if (p != nullptr) memset(static_cast<void *>(p), 0, sizeof(T));
  return p;
}

int listCount(const xmlSchemaItemList *l) { return l != nullptr ? l->nbItems : 0; }

constexpr size_t kArenaBlock = 64 * 1024;
constexpr size_t kArenaAlign = alignof(std::max_align_t);
constexpr size_t kArenaHead = (sizeof(IDCArenaBlock) + kArenaAlign - 1) / kArenaAlign * kArenaAlign;

// Room for n bytes that lasts until the run ends; null when memory ran out.
void *arenaRoom(IDCArena *a, size_t n) {
  n = (n + kArenaAlign - 1) / kArenaAlign * kArenaAlign;
  if (a->roomSize < n) {
    const size_t size = std::max(n, kArenaBlock - kArenaHead);
    auto *b = static_cast<IDCArenaBlock *>(xmlMalloc(kArenaHead + size));
    if (b == nullptr) return nullptr;
    b->next = a->blocks;
    a->blocks = b;
    a->room = reinterpret_cast<unsigned char *>(b) + kArenaHead;
    a->roomSize = size;
  }
  void *p = a->room;
  a->room += n;
  a->roomSize -= n;
  return p;
}

// Zeroed room for n bytes, as arenaRoom.
void *arenaTake(IDCArena *a, size_t n) {
  void *p = arenaRoom(a, n);
  if (p != nullptr) memset(p, 0, n);
  return p;
}

void arenaFree(IDCArena *a) {
  while (a->blocks != nullptr) {
    IDCArenaBlock *next = a->blocks->next;
    xmlFree(a->blocks);
    a->blocks = next;
  }
  *a = IDCArena{};
}

bool listAdd(xmlSchemaItemList **l, void *item) {
  if (*l == nullptr) *l = itemListCreate();
  return *l != nullptr && itemListAdd(*l, item) == 0;
}

IDCAug *findAug(xmlSchemaValidCtxtPtr v, const xmlSchemaIDC *def) {
  for (IDCAug *a = v->aidcs; a != nullptr; a = a->next)
    if (a->def == def) return a;
  return nullptr;
}

// The open scopes sharing a selector that hold the target of a match at depth: those the first step
// of its shortest matching path is below, opened before the match; a prefix of the stack, as deeper
// scopes open later.
int scopesHolding(const IDCAug *a, int depth, const IDCMatch &match) {
  int lo = 0, hi = a->nbScopes;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (a->scopes[mid].depth + match.steps <= depth && a->scopes[mid].stamp < match.stamp) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// How many scopes a message about the node a state object is at stands for.
int scopesOf(const IDCStateObj *s) {
  const IDCAug *a = s->matcher->aidc;
  return s->matcher->scopeIndex == 0 ? scopesHolding(a, s->depth, a->matches[s->depth]) : 1;
}

bool blank(xmlChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A path of a selector made of name steps, after ".//" or "./" or nothing.
struct NamePath {
  bool ok;  // false for a path of another form
  bool anyDepth;  // after ".//"
  int steps;
  const xmlChar *last;  // the local part of the last name
  size_t lastLength;
  const xmlChar *end;  // at the '|' or the end after it
};

NamePath namePathAt(const xmlChar *x) {
  NamePath p{};
  while (blank(*x)) x++;
  if (x[0] == '.' && x[1] == '/') {
    p.anyDepth = x[2] == '/';
    x += p.anyDepth ? 3 : 2;
  }
  for (;; x++) {
    const xmlChar *step = x;
    while (*x != 0 && *x != '|' && *x != '/' && *x != '.' && *x != '@' && *x != '[' && *x != '(' && !blank(*x)) {
      if (*x == ':') step = x + 1;
      x++;
    }
    if (x == step) return p;
    p.steps++;
    p.last = step;
    p.lastLength = static_cast<size_t>(x - step);
    while (blank(*x)) x++;
    if (*x != '/') break;
  }
  if (*x != 0 && *x != '|') return p;
  p.ok = true;
  p.end = x;
  return p;
}

// Whether two paths' last steps may select the same element: same local name, or a wildcard.
bool mayMeet(const NamePath &a, const NamePath &b) {
  auto any = [](const NamePath &p) { return p.lastLength == 1 && p.last[0] == '*'; };
  return any(a) || any(b) || (a.lastLength == b.lastLength && memcmp(a.last, b.last, a.lastLength) == 0);
}

// How nested scopes can share a selector. From an inner scope its ".//" paths of name steps find what
// they find from an outer one, less the nodes no matching path of which has its first step below the
// inner scope: the outermost scope follows them for all. Its other paths, when they are name steps
// that never select what a ".//" path does, each inner scope follows for itself.
struct Sharing {
  int anyDepthSteps;  // the most steps of the ".//" paths, 0 when the selector cannot be shared
  int ownSteps;  // the most steps of the other paths, 0 when there are none
};

Sharing sharingOf(const xmlSchemaIDCSelect *sel) {
  auto after = [](const NamePath &p) { return *p.end == '|' ? p.end + 1 : nullptr; };
  Sharing out{};
  for (const xmlChar *x = sel->xpath; x != nullptr;) {
    const NamePath p = namePathAt(x);
    if (!p.ok) return {};
    int &most = p.anyDepth ? out.anyDepthSteps : out.ownSteps;
    most = std::max(most, p.steps);
    for (const xmlChar *y = sel->xpath; !p.anyDepth && y != nullptr;) {
      const NamePath q = namePathAt(y);
      if (!q.ok || (q.anyDepth && mayMeet(p, q))) return {};
      y = after(q);
    }
    x = after(p);
  }
  return out.anyDepthSteps > 0 ? out : Sharing{};
}

bool growTo(void **array, int *size, int need, size_t unit) {
  if (need < *size) return true;
  int grown = *size == 0 ? 16 : *size;
  while (grown <= need) grown *= 2;
  void *p = xmlRealloc(*array, static_cast<size_t>(grown) * unit);
  if (p == nullptr) return false;
  *array = p;
  *size = grown;
  return true;
}

Text designation(const xmlSchemaIDC *idc) {
  Text out(itemTypeToStr(idc->type));
  out.append(" '").append(formatQName(idc->targetNamespace, idc->name)).append('\'');
  return out;
}

Text keySequenceText(xmlSchemaValidCtxtPtr v, IDCKey **keys, int count) {
  Text out("[");
  for (int i = 0; i < count; i++) {
    if (i > 0) out.append(", ");
    bool failed = false;
    xmlChar *canon = keys[i] != nullptr ? canonicalText(keys[i]->val, spaceOf(keys[i]->type), &failed) : nullptr;
    if (failed) vInternalErr(v, "xmlSchemaFormatIDCKeySequence", "failed to compute a canonical value");
    out.append('\'').append(canon != nullptr ? canon : BAD_CAST "???").append('\'');
    xmlFree(canon);
  }
  out.append(']');
  return out;
}

// 1 when the two sequences are pairwise equal, 0 when not, -1 when a comparison failed.
int sequencesEqual(IDCKey **a, IDCKey **b, int count) {
  for (int i = 0; i < count; i++) {
    int e = valuesEqualInstance(a[i]->val, b[i]->val);
    if (e != 1) return e;
  }
  return 1;
}

// Index of an item of the list whose sequence equals keys: -1 when none, -2 on failure.
int findSequence(xmlSchemaValidCtxtPtr v, const xmlSchemaItemList *list, IDCKey **keys, int count) {
  for (int i = 0; i < listCount(list); i++) {
    v->idcSteps++;
    int e = sequencesEqual(static_cast<IDCNodeItem *>(list->items[i])->keys, keys, count);
    if (e < 0) return -2;
    if (e == 1) return i;
  }
  return -1;
}

// A hash that pairwise-equal sequences share; false when a value has none.
bool sequenceHash(IDCKey **keys, int count, uint64_t *hash) {
  uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < count; i++) {
    uint64_t one = 0;
    if (!valueHash(keys[i]->val, &one)) return false;
    h = (h ^ one) * 1099511628211ull;
  }
  *hash = h;
  return true;
}

bool growIndex(SeqIndex *ix) {
  const size_t cap = ix->cap == 0 ? 64 : ix->cap * 2;
  auto *slots = static_cast<SeqSlot *>(xmlMalloc(cap * sizeof(SeqSlot)));
  if (slots == nullptr) return false;
  memset(static_cast<void *>(slots), 0, cap * sizeof(SeqSlot));
  for (size_t i = 0; i < ix->cap; i++) {
    if (ix->slots[i].item == nullptr) continue;
    size_t j = ix->slots[i].hash & (cap - 1);
    while (slots[j].item != nullptr) j = (j + 1) & (cap - 1);
    slots[j] = ix->slots[i];
  }
  xmlFree(ix->slots);
  ix->slots = slots;
  ix->cap = cap;
  return true;
}

void freeIndex(SeqIndex *ix) {
  xmlFree(ix->slots);
  *ix = SeqIndex{};
}

// Adds an item whose sequence has the hash (hashed) or none; false when memory ran out.
bool indexItem(SeqIndex *ix, bool hashed, uint64_t hash, IDCNodeItem *item) {
  if (!hashed) {
    ix->partial = true;
    return true;
  }
  if ((ix->used + 1) * 2 > ix->cap && !growIndex(ix)) return false;
  size_t j = hash & (ix->cap - 1);
  while (ix->slots[j].item != nullptr) j = (j + 1) & (ix->cap - 1);
  ix->slots[j] = {hash, item};
  ix->used++;
  return true;
}

// The indexed item with a sequence equal to seq of the given hash, or none; *failed on a failed
// comparison. Each slot visited is a step of the run.
IDCNodeItem *probeIndex(xmlSchemaValidCtxtPtr v, const SeqIndex *ix, uint64_t hash, IDCKey **seq, int count,
                        bool *failed) {
  for (size_t j = ix->cap != 0 ? hash & (ix->cap - 1) : 0; ix->cap != 0 && ix->slots[j].item != nullptr;
       j = (j + 1) & (ix->cap - 1)) {
    v->idcSteps++;
    if (ix->slots[j].hash != hash) continue;
    int e = sequencesEqual(ix->slots[j].item->keys, seq, count);
    if (e < 0) {
      *failed = true;
      return nullptr;
    }
    if (e == 1) return ix->slots[j].item;
  }
  return nullptr;
}

// The item of the indexed list with a sequence equal to seq, or none; *failed on a failed comparison.
// *hashed tells whether *hash is the sequence's hash.
IDCNodeItem *findIndexed(xmlSchemaValidCtxtPtr v, const SeqIndex *ix, const xmlSchemaItemList *list, IDCKey **seq,
                         int count, uint64_t *hash, bool *hashed, bool *failed) {
  *hashed = sequenceHash(seq, count, hash);
  if (*hashed) {
    IDCNodeItem *found = probeIndex(v, ix, *hash, seq, count, failed);
    if (found != nullptr || *failed || !ix->partial) return found;
  }
  int found = findSequence(v, list, seq, count);
  *failed = found == -2;
  return found >= 0 ? static_cast<IDCNodeItem *>(list->items[found]) : nullptr;
}

// Of the targets of a shared selector equal to seq, the one the most open scopes hold; the index
// keeps that one for each sequence.
IDCNodeItem *findStrongest(xmlSchemaValidCtxtPtr v, IDCMatcher *m, IDCKey **seq, int count, uint64_t *hash,
                           bool *hashed, bool *failed) {
  IDCNodeItem *best = nullptr;
  *hashed = sequenceHash(seq, count, hash);
  if (*hashed) {
    best = probeIndex(v, &m->index, *hash, seq, count, failed);
    if (*failed) return nullptr;
    if (!m->index.partial) return best;
  }
  int most = best != nullptr ? scopesHolding(m->aidc, best->depth, best->match) : 0;
  for (int i = 0; i < listCount(m->targets); i++) {
    v->idcSteps++;
    auto *item = static_cast<IDCNodeItem *>(m->targets->items[i]);
    int e = sequencesEqual(item->keys, seq, count);
    if (e < 0) {
      *failed = true;
      return nullptr;
    }
    const int held = e == 1 ? scopesHolding(m->aidc, item->depth, item->match) : 0;
    if (held > most) {
      most = held;
      best = item;
    }
  }
  return best;
}

// 1 when the outermost scope sharing an inner scope's selector holds a target with a sequence equal to
// seq that the inner scope holds too, 0 when not, -1 when a comparison failed.
int heldShared(xmlSchemaValidCtxtPtr v, const IDCMatcher *m, IDCKey **seq, int count) {
  uint64_t hash = 0;
  bool hashed = false, failed = false;
  const IDCAug *a = m->aidc;
  const IDCNodeItem *best = findStrongest(v, a->scopes[0].matcher, seq, count, &hash, &hashed, &failed);
  if (failed) return -1;
  return best != nullptr && scopesHolding(a, best->depth, best->match) > m->scopeIndex ? 1 : 0;
}

// Puts item in the slot of old; false when old is not indexed.
bool replaceIndexed(SeqIndex *ix, uint64_t hash, const IDCNodeItem *old, IDCNodeItem *item) {
  for (size_t j = ix->cap != 0 ? hash & (ix->cap - 1) : 0; ix->cap != 0 && ix->slots[j].item != nullptr;
       j = (j + 1) & (ix->cap - 1)) {
    if (ix->slots[j].item != old) continue;
    ix->slots[j].item = item;
    return true;
  }
  return false;
}

// Whether an inner scope's own target is still held: its scope is open.
bool ownHeld(const IDCAug *a, const IDCNodeItem *item) {
  return item->scope < a->nbScopes && a->scopes[item->scope].stamp == item->match.stamp;
}

// Indexes an inner scope's own target, after the first held with an equal sequence when there is
// one; false when memory ran out.
bool addOwnTarget(xmlSchemaValidCtxtPtr v, IDCAug *a, bool hashed, uint64_t hash, IDCNodeItem *item, int count) {
  bool failed = false;
  IDCNodeItem *first = hashed ? probeIndex(v, &a->ownTargets, hash, item->keys, count, &failed) : nullptr;
  if (first == nullptr) return indexItem(&a->ownTargets, hashed, hash, item);
  item->sameKeys = first->sameKeys;
  first->sameKeys = item;
  return true;
}

// How many of the inner scopes from..to-1 have an own target with a sequence equal to seq, whose
// hash is hash when hashed; -1 when a comparison failed. Targets of closed scopes leave the chains
// as they are walked.
int ownRepeats(xmlSchemaValidCtxtPtr v, IDCAug *a, IDCKey **seq, int count, uint64_t hash, bool hashed, int from,
               int to) {
  from = std::max(from, 1);
  if (from >= to || (a->ownTargets.used == 0 && !a->ownTargets.partial)) return 0;
  auto counts = [&](const IDCNodeItem *item) { return ownHeld(a, item) && item->scope >= from && item->scope < to; };
  int n = 0;
  bool failed = false;
  if (hashed && !a->ownTargets.partial) {
    IDCNodeItem *first = probeIndex(v, &a->ownTargets, hash, seq, count, &failed);
    if (failed) return -1;
    if (first == nullptr) return 0;
    n += counts(first) ? 1 : 0;
    for (IDCNodeItem **next = &first->sameKeys; *next != nullptr;) {
      v->idcSteps++;
      if (!ownHeld(a, *next)) {
        *next = (*next)->sameKeys;
        continue;
      }
      n += counts(*next) ? 1 : 0;
      next = &(*next)->sameKeys;
    }
    return n;
  }
  for (int j = from; j < to; j++) {
    const IDCMatcher *mj = a->scopes[j].matcher;
    uint64_t h = 0;
    bool hd = false;
    if (findIndexed(v, &mj->index, mj->targets, seq, count, &h, &hd, &failed) != nullptr) n++;
    if (failed) return -1;
  }
  return n;
}

// A keyref's sequences are its own; those of unique and key constraints are in the run's arena.
void freeKeySeqs(IDCMatcher *m) {
  if (m->idcType == XML_SCHEMA_TYPE_IDC_KEYREF)
    for (int i = 0; i < m->sizeKeySeqs; i++) xmlFree(m->keySeqs[i]);
  xmlFree(m->keySeqs);
  m->keySeqs = nullptr;
  m->sizeKeySeqs = 0;
}

// Keyref targets belong to their matcher; unique and key targets to the run's store.
void freeTargets(IDCMatcher *m) {
  freeIndex(&m->index);
  if (m->targets == nullptr) return;
  if (m->idcType == XML_SCHEMA_TYPE_IDC_KEYREF) {
    for (int i = 0; i < m->targets->nbItems; i++) {
      auto *item = static_cast<IDCNodeItem *>(m->targets->items[i]);
      xmlFree(item->keys);
      xmlFree(item);
    }
  }
  itemListFree(m->targets);
  m->targets = nullptr;
}

void freeBinding(IDCBinding *b) {
  itemListFree(b->nodeTable);
  freeIndex(&b->index);
  xmlFree(b);
}

void freeStateList(IDCStateObj *s) {
  while (s != nullptr) {
    IDCStateObj *next = s->next;
    xmlFree(s->history);
    if (s->xpathCtxt != nullptr) xmlFreeStreamCtxt(s->xpathCtxt);
    xmlFree(s);
    s = next;
  }
}

// True for a path that can select only the element it starts at or one of that element's
// attributes ("." or "@name"): once the element's children begin, it has nothing more to find.
bool endsAtItsStart(const xmlSchemaIDCSelect *sel) {
  const xmlChar *x = sel->xpath;
  if (x == nullptr) return false;
  while (blank(*x)) x++;
  if (*x == '.') {
    x++;
    while (blank(*x)) x++;
    return *x == 0;
  }
  if (*x != '@') return false;
  for (; *x != 0; x++)
    if (*x == '/' || *x == '|') return false;
  return true;
}

// How many levels below its start a pattern can match at most, or -1 for no bound.
int reachOf(const xmlSchemaIDCSelect *sel) {
  if (endsAtItsStart(sel)) return 0;
  const int steps = xmlPatternMaxDepth(sel->xpathComp);
  return steps >= 0 ? steps : -1;
}

// ownSteps: for the selector of an inner scope sharing it, the most steps of the paths it follows
// itself (the only ones it follows); else 0.
int addStateObject(xmlSchemaValidCtxtPtr v, IDCMatcher *matcher, xmlSchemaIDCSelectPtr sel, int type, int ownSteps) {
  IDCStateObj *s = v->xpathStatePool;
  if (s != nullptr) {
    v->xpathStatePool = s->next;
  } else {
    s = zeroed<IDCStateObj>();
    if (s == nullptr) {
      vMemoryErr(v, "allocating an IDC state object");
      return -1;
    }
  }
  s->next = v->xpathStates;
  v->xpathStates = s;
  // A pooled object's context is taken back to the start when it serves the same pattern again,
  // and what it knew of the pattern still holds.
  const bool restarted =
      s->xpathCtxt != nullptr && sel->xpathComp != nullptr && pattern::stream_restart(s->xpathCtxt, sel->xpathComp);
  if (!restarted) {
    if (s->xpathCtxt != nullptr) xmlFreeStreamCtxt(s->xpathCtxt);
    s->xpathCtxt = sel->xpathComp != nullptr ? xmlPatternGetStreamCtxt(sel->xpathComp) : nullptr;
  }
  if (s->xpathCtxt == nullptr) {
    vInternalErr(v, "xmlSchemaIDCAddStateObject", "failed to create an XPath validation context");
    return -1;
  }
  if (!restarted || s->sel != sel) {
    s->seesAttributes = pattern::stream_sees_attributes(s->xpathCtxt);
    s->loneAttribute = pattern::stream_lone_attribute(s->xpathCtxt);
    s->patternReach = reachOf(sel);
  }
  s->type = type;
  s->depth = v->depth;
  s->ownPaths = ownSteps > 0;
  s->reach = s->ownPaths ? v->depth + ownSteps : s->patternReach < 0 ? -1 : v->depth + s->patternReach;
  s->birth = ++v->stateBirths;
  s->matcher = matcher;
  s->sel = sel;
  s->nbHistory = 0;
  return 0;
}

bool addHistory(xmlSchemaValidCtxtPtr v, IDCStateObj *s, int depth) {
  if (s->nbHistory == s->sizeHistory) {
    int size = s->sizeHistory == 0 ? kFirstHistory : s->sizeHistory * 2;
    auto *grown = static_cast<int *>(xmlRealloc(s->history, static_cast<size_t>(size) * sizeof(int)));
    if (grown == nullptr) {
      vMemoryErr(
          v, s->history == nullptr ? "allocating the state object history" : "re-allocating the state object history");
      return false;
    }
    s->history = grown;
    s->sizeHistory = size;
  }
  s->history[s->nbHistory++] = depth;
  return true;
}

// The field of a state object resolved at the node being closed: its key enters the sequence of
// the target. 0, or -1 on failure.
int resolveField(xmlSchemaValidCtxtPtr v, IDCStateObj *s, IDCKey **key) {
  IDCMatcher *m = s->matcher;
  xmlSchemaIDCPtr idc = m->aidc->def;
  xmlSchemaTypePtr type = v->inode->typeDef;
  xmlSchemaTypePtr simple = nullptr;
  if (type != nullptr && (type->type == XML_SCHEMA_TYPE_SIMPLE ||
                          (type->type == XML_SCHEMA_TYPE_BASIC && type->builtInType != XML_SCHEMAS_ANYTYPE))) {
    simple = type;
  } else if (type != nullptr &&
             (type->contentType == XML_SCHEMA_CONTENT_SIMPLE || type->contentType == XML_SCHEMA_CONTENT_BASIC)) {
    simple = type->contentTypeDef;
    if (simple == nullptr) {
      vInternalErr(v, kIDCError, "field resolves to a CT with simple content but the CT is missing the ST definition");
      return -1;
    }
  }
  if (simple == nullptr) {
    Text d = designation(idc);
    for (int i = scopesOf(s); i > 0; i--)
      vCustomErr(v, 1877, "The XPath '%s' of a field of %s does evaluate to a node of non-simple type", s->sel->xpath,
                 d.x_str());
    return 0;
  }
  if (*key == nullptr && v->inode->val == nullptr) {
    for (int i = scopesOf(s); i > 0; i--)
      vCustomErr(v, 1877,
                 "Warning: No precomputed value available, the value was either invalid or something strange happend");
    return 0;
  }
  const int pos = s->depth - m->depth;
  if (m->keySeqs == nullptr || pos >= m->sizeKeySeqs) {
    int size = m->keySeqs == nullptr ? (pos >= kFirstKeySeqs ? pos * 2 : kFirstKeySeqs) : m->sizeKeySeqs;
    while (size <= pos) size *= 2;
    auto *grown = static_cast<IDCKey ***>(xmlRealloc(m->keySeqs, static_cast<size_t>(size) * sizeof(IDCKey **)));
    if (grown == nullptr) {
      vMemoryErr(
          v, m->keySeqs == nullptr ? "allocating an array of key-sequences" : "reallocating an array of key-sequences");
      return -1;
    }
    memset(grown + m->sizeKeySeqs, 0, static_cast<size_t>(size - m->sizeKeySeqs) * sizeof(IDCKey **));
    m->keySeqs = grown;
    m->sizeKeySeqs = size;
  }
  IDCKey **seq = m->keySeqs[pos];
  if (seq == nullptr) {
    const size_t bytes = static_cast<size_t>(idc->nbFields) * sizeof(IDCKey *);
    seq = static_cast<IDCKey **>(m->idcType == XML_SCHEMA_TYPE_IDC_KEYREF ? xmlMalloc(bytes)
                                                                          : arenaRoom(&v->idcArena, bytes));
    if (seq == nullptr) {
      vMemoryErr(v, "allocating an IDC key-sequence");
      return -1;
    }
    memset(seq, 0, bytes);
    m->keySeqs[pos] = seq;
  } else if (seq[s->sel->index] != nullptr) {
    Text d = designation(idc);
    for (int i = scopesOf(s); i > 0; i--)
      vCustomErr(v, 1877, "The XPath '%s' of a field of %s evaluates to a node-set with more than one member",
                 s->sel->xpath, d.x_str());
    return 0;
  }
  if (*key == nullptr) {
    // A value holding nothing outside its block moves into the arena with its key, so that the
    // run's many keys are not kept and freed one by one; the others are freed when the run ends.
    xmlSchemaValPtr val = v->inode->val;
    const size_t valSize = selfContainedSize(val);
    constexpr size_t keySize = (sizeof(IDCKey) + kArenaAlign - 1) / kArenaAlign * kArenaAlign;
    auto *k = static_cast<IDCKey *>(arenaRoom(&v->idcArena, keySize + valSize));
    if (k == nullptr) {
      vMemoryErr(v, "allocating a IDC key");
      return -1;
    }
    *k = IDCKey{};
    k->type = simple;
    if (valSize != 0) {
      k->val = copySelfContained(val, valSize, reinterpret_cast<unsigned char *>(k) + keySize);
      // A self-contained value is a single block.
      xmlFree(val);
    } else {
      k->val = val;
      k->older = v->idcKeys;
      v->idcKeys = k;
    }
    v->inode->val = nullptr;
    *key = k;
  }
  seq[s->sel->index] = *key;
  return 0;
}

// The selector's target is ending: its complete sequence becomes a target of the matcher.
int resolveTarget(xmlSchemaValidCtxtPtr v, IDCMatcher *m, int depth) {
  xmlSchemaIDCPtr idc = m->aidc->def;
  const int pos = depth - m->depth;
  IDCKey **seq = m->keySeqs != nullptr && pos < m->sizeKeySeqs ? m->keySeqs[pos] : nullptr;
  bool complete = seq != nullptr;
  for (int i = 0; complete && i < idc->nbFields; i++) complete = seq[i] != nullptr;
  const bool shared = m->scopeIndex == 0;
  const int holding = shared ? scopesHolding(m->aidc, depth, m->aidc->matches[depth]) : 1;
  if (!complete) {
    if (m->idcType == XML_SCHEMA_TYPE_IDC_KEY) {
      Text d = designation(idc);
      for (int i = holding; i > 0; i--) vCustomErr(v, 1877, "Not all fields of %s evaluate to a node", d.x_str());
    }
    // A sequence not taken stays in its slot, emptied, for the next target at its depth.
    if (seq != nullptr) memset(seq, 0, static_cast<size_t>(idc->nbFields) * sizeof(IDCKey *));
    return 0;
  }
  uint64_t hash = 0;
  bool hashed = false;
  IDCNodeItem *found = nullptr;
  if (m->idcType != XML_SCHEMA_TYPE_IDC_KEYREF) {
    bool failed = false;
    found = shared ? findStrongest(v, m, seq, idc->nbFields, &hash, &hashed, &failed)
                   : findIndexed(v, &m->index, m->targets, seq, idc->nbFields, &hash, &hashed, &failed);
    if (failed) return -1;
    // A shared target repeats an earlier one in the scopes holding both, and the own targets of those
    // of them beyond the earlier one's holders; an inner scope's own target repeats one of its own
    // or a shared one it holds.
    int repeated = found == nullptr ? 0
                   : shared         ? std::min(holding, scopesHolding(m->aidc, found->depth, found->match))
                                    : 1;
    const int beyond = shared ? ownRepeats(v, m->aidc, seq, idc->nbFields, hash, hashed, repeated, holding)
                       : m->scopeIndex > 0 && found == nullptr ? heldShared(v, m, seq, idc->nbFields)
                                                               : 0;
    if (beyond < 0) return -1;
    repeated += beyond;
    if (repeated > 0) {
      Text keys = keySequenceText(v, seq, idc->nbFields);
      Text d = designation(idc);
      for (int i = repeated; i > 0; i--)
        vCustomErr(v, 1877, "Duplicate key-sequence %s in %s", keys.x_str(), d.x_str());
    }
    if (repeated >= holding) {
      memset(seq, 0, static_cast<size_t>(idc->nbFields) * sizeof(IDCKey *));
      return 0;
    }
  }
  const bool keyref = m->idcType == XML_SCHEMA_TYPE_IDC_KEYREF;
  auto *item = keyref ? zeroed<IDCNodeItem>() : static_cast<IDCNodeItem *>(arenaTake(&v->idcArena, sizeof(IDCNodeItem)));
  if (item == nullptr) {
    vMemoryErr(v, "allocating an IDC node-table item");
    return -1;
  }
  item->nodeQNameID = -1;
  if (keyref) {
    const xmlChar *local = xmlDictLookup(v->dict, v->inode->localName, -1);
    const xmlChar *ns = v->inode->nsName != nullptr ? xmlDictLookup(v->dict, v->inode->nsName, -1) : nullptr;
    int index = -1;
    for (int i = 0; i + 1 < listCount(v->nodeQNames); i += 2)
      if (v->nodeQNames->items[i] == local && v->nodeQNames->items[i + 1] == ns) index = i;
    if (index < 0) {
      index = listCount(v->nodeQNames);
      if (local == nullptr || !listAdd(&v->nodeQNames, const_cast<xmlChar *>(local)) ||
          !listAdd(&v->nodeQNames, const_cast<xmlChar *>(ns))) {
        xmlFree(item);
        vMemoryErr(v, "allocating an IDC node-table item");
        return -1;
      }
    }
    item->nodeQNameID = index;
  }
  item->keys = seq;
  item->line = v->inode->line;
  item->node = v->node;
  item->depth = depth;
  item->match = shared ? m->aidc->matches[depth] : IDCMatch{};
  if (m->scopeIndex > 0) {
    item->scope = m->scopeIndex;
    item->match.stamp = m->aidc->scopes[m->scopeIndex].stamp;
  }
  m->keySeqs[pos] = nullptr;
  if (!listAdd(&m->targets, item)) {
    if (keyref) {
      xmlFree(item->keys);
      xmlFree(item);
    }
    vMemoryErr(v, "allocating an IDC node-table item");
    return -1;
  }
  if (!keyref &&
      !(found != nullptr && hashed && replaceIndexed(&m->index, hash, found, item)) &&
      !indexItem(&m->index, hashed, hash, item)) {
    vMemoryErr(v, "allocating an IDC node-table item");
    return -1;
  }
  if (m->scopeIndex > 0 && !addOwnTarget(v, m->aidc, hashed, hash, item, idc->nbFields)) {
    vMemoryErr(v, "allocating an IDC node-table item");
    return -1;
  }
  return 0;
}

IDCBinding *bindingFor(xmlSchemaValidCtxtPtr v, ElemInfo *owner, xmlSchemaIDCPtr def) {
  IDCBinding **slot = &owner->idcTable;
  for (; *slot != nullptr; slot = &(*slot)->next)
    if ((*slot)->definition == def) return *slot;
  *slot = zeroed<IDCBinding>();
  if (*slot == nullptr) vMemoryErr(v, "allocating a PSVI IDC binding item");
  else (*slot)->definition = def;
  return *slot;
}

// The binding's entry with a sequence equal to item's, marked duplicated when there is one, or item
// added as a new entry. 0, or -1 on failure.
int mergeEntry(xmlSchemaValidCtxtPtr v, IDCBinding *b, IDCNodeItem *item, int count, const char *what) {
  uint64_t hash = 0;
  bool hashed = false, failed = false;
  IDCNodeItem *e = findIndexed(v, &b->index, b->nodeTable, item->keys, count, &hash, &hashed, &failed);
  if (failed) return -1;
  if (e != nullptr) {
    e->duplicated = true;
    return 0;
  }
  if (!listAdd(&b->nodeTable, item) || !indexItem(&b->index, hashed, hash, item)) {
    vMemoryErr(v, what);
    return -1;
  }
  return 0;
}

int fillNodeTables(xmlSchemaValidCtxtPtr v, ElemInfo *info) {
  for (IDCMatcher *m = info->idcMatchers; m != nullptr; m = m->next) {
    if (m->idcType == XML_SCHEMA_TYPE_IDC_KEYREF || listCount(m->targets) == 0) continue;
    if (m->aidc->keyrefDepth == -1 || m->aidc->keyrefDepth > v->depth) continue;
    IDCBinding *b = bindingFor(v, v->elemInfos[m->depth], m->aidc->def);
    if (b == nullptr) return -1;
    if (listCount(b->nodeTable) == 0) {
      // The targets are distinct and their index is of them all.
      itemListFree(b->nodeTable);
      freeIndex(&b->index);
      b->nodeTable = m->targets;
      b->index = m->index;
      m->targets = nullptr;
      m->index = SeqIndex{};
      continue;
    }
    for (int i = 0; i < m->targets->nbItems; i++)
      if (mergeEntry(v, b, static_cast<IDCNodeItem *>(m->targets->items[i]), m->aidc->def->nbFields,
                     "allocating an array of IDC node-table items") < 0)
        return -1;
  }
  return 0;
}

void keyrefError(xmlSchemaValidCtxtPtr v, IDCNodeItem *item, const char *message, const Text &keys,
                 const xmlSchemaIDC *keyref) {
  const auto *local = static_cast<const xmlChar *>(v->nodeQNames->items[item->nodeQNameID]);
  const auto *ns = static_cast<const xmlChar *>(v->nodeQNames->items[item->nodeQNameID + 1]);
  Text target = formatQName(ns, local);
  Text name = formatQName(keyref->targetNamespace, keyref->name);
  Text format("Element '%s': ");
  format.append(message).append(".\n");
  // The target is gone by now: its line says where it was, in a tree as in a stream.
  vErrAtLine(v, 1877, item->line, format.c_str(), target.x_str(), keys.x_str(), name.x_str());
}

// Each target looked up by hash in the referenced binding's index, so that a scope's keyrefs cost
// time linear in its targets.
int checkKeyrefs(xmlSchemaValidCtxtPtr v, ElemInfo *info) {
  for (IDCMatcher *m = info->idcMatchers; m != nullptr; m = m->next) {
    if (m->idcType != XML_SCHEMA_TYPE_IDC_KEYREF || listCount(m->targets) == 0) continue;
    xmlSchemaIDCPtr keyref = m->aidc->def;
    const auto *refDef = keyref->ref != nullptr ? static_cast<const xmlSchemaIDC *>(keyref->ref->item) : nullptr;
    IDCBinding *b = nullptr;
    for (IDCBinding *c = info->idcTable; c != nullptr; c = c->next)
      if (c->definition == refDef) b = c;
    const int n = keyref->nbFields;
    for (int i = 0; i < m->targets->nbItems; i++) {
      auto *item = static_cast<IDCNodeItem *>(m->targets->items[i]);
      if (b != nullptr) {
        uint64_t hash = 0;
        bool hashed = false, failed = false;
        const IDCNodeItem *e = findIndexed(v, &b->index, b->nodeTable, item->keys, n, &hash, &hashed, &failed);
        if (failed) return -1;
        if (e != nullptr && !e->duplicated) continue;
        if (e != nullptr) {
          keyrefError(v, item, "More than one match found for key-sequence %s of keyref '%s'",
                      keySequenceText(v, item->keys, n), keyref);
          continue;
        }
      }
      keyrefError(v, item, "No match found for key-sequence %s of keyref '%s'", keySequenceText(v, item->keys, n),
                  keyref);
    }
  }
  return 0;
}

// A child's table moves up whole when the parent has none for the constraint; else its entries not
// duplicated merge into the parent's.
int bubble(xmlSchemaValidCtxtPtr v, ElemInfo *info) {
  ElemInfo *parent = v->elemInfos[v->depth - 1];
  for (IDCBinding *b = info->idcTable; b != nullptr; b = b->next) {
    if (listCount(b->nodeTable) == 0) continue;
    IDCAug *aug = findAug(v, b->definition);
    if (aug == nullptr || aug->keyrefDepth == -1 || aug->keyrefDepth >= v->depth) continue;
    IDCBinding *pb = nullptr;
    for (IDCBinding *c = parent->idcTable; c != nullptr; c = c->next)
      if (c->definition == b->definition) pb = c;
    if (pb == nullptr) {
      pb = zeroed<IDCBinding>();
      if (pb == nullptr) {
        vMemoryErr(v, "allocating a PSVI IDC binding item");
        return -1;
      }
      pb->definition = b->definition;
      pb->nodeTable = b->nodeTable;
      pb->index = b->index;
      b->nodeTable = nullptr;
      b->index = SeqIndex{};
      pb->next = parent->idcTable;
      parent->idcTable = pb;
      continue;
    }
    for (int i = 0; i < b->nodeTable->nbItems; i++) {
      auto *item = static_cast<IDCNodeItem *>(b->nodeTable->items[i]);
      if (!item->duplicated &&
          mergeEntry(v, pb, item, b->definition->nbFields, "allocating IDC list of node-table items") < 0)
        return -1;
    }
  }
  return 0;
}

void augmentOne(void *payload, void *data, xmlChar *) {
  auto *v = static_cast<xmlSchemaValidCtxtPtr>(data);
  auto *idc = static_cast<xmlSchemaIDCPtr>(payload);
  if (v->reporter.err == -1 || findAug(v, idc) != nullptr) return;
  auto *a = zeroed<IDCAug>();
  if (a == nullptr) {
    vMemoryErr(v, "xmlSchemaAugmentIDC: allocating an augmented IDC definition");
    v->reporter.err = -1;
    return;
  }
  a->def = idc;
  a->keyrefDepth = -1;
  a->next = v->aidcs;
  v->aidcs = a;
  if (idc->type == XML_SCHEMA_TYPE_IDC_KEYREF) v->hasKeyrefs = 1;
}

void augmentImport(void *payload, void *data, xmlChar *) {
  auto *bucket = static_cast<xmlSchemaBucket *>(payload);
  if (bucket->schema != nullptr) xmlHashScan(bucket->schema->idcDef, augmentOne, data);
}

}  // namespace

int augmentIDCs(xmlSchemaValidCtxtPtr v, xmlSchemaPtr schema) {
  if (schema == nullptr) return 0;
  const int saved = v->reporter.err;
  v->reporter.err = 0;
  xmlHashScan(schema->idcDef, augmentOne, v);
  xmlHashScan(schema->schemasImports, augmentImport, v);
  if (v->reporter.err == -1) return -1;
  v->reporter.err = saved;
  return 0;
}

void freeAugmentedIDCs(xmlSchemaValidCtxtPtr v) {
  while (v->aidcs != nullptr) {
    IDCAug *next = v->aidcs->next;
    xmlFree(v->aidcs->scopes);
    xmlFree(v->aidcs->matches);
    freeIndex(&v->aidcs->ownTargets);
    xmlFree(v->aidcs);
    v->aidcs = next;
  }
}

namespace {

// Kept out of line, so that the many elements declaring no constraint leave at once.
[[gnu::noinline]] int registerMatchersOf(xmlSchemaValidCtxtPtr v, xmlSchemaElementPtr decl) {
  ElemInfo *info = currentElem(v);
  if (info->idcMatchers != nullptr) {
    vInternalErr(v, "xmlSchemaIDCRegisterMatchers", "The chain of IDC matchers is expected to be empty");
    return -1;
  }
  IDCMatcher *last = nullptr;
  for (xmlSchemaIDCPtr idc = decl->idcs; idc != nullptr; idc = idc->next) {
    if (idc->type == XML_SCHEMA_TYPE_IDC_KEYREF && idc->ref != nullptr && idc->ref->item != nullptr) {
      info->hasKeyrefs = 1;
      IDCAug *ref = findAug(v, static_cast<xmlSchemaIDCPtr>(idc->ref->item));
      if (ref == nullptr) {
        vInternalErr(v, "xmlSchemaIDCRegisterMatchers", "Could not find an augmented IDC item for an IDC definition");
        return -1;
      }
      if (ref->keyrefDepth == -1 || ref->keyrefDepth > v->depth) ref->keyrefDepth = v->depth;
    }
    IDCAug *aug = findAug(v, idc);
    if (aug == nullptr) {
      vInternalErr(v, "xmlSchemaIDCRegisterMatchers", "Could not find an augmented IDC item for an IDC definition");
      return -1;
    }
    IDCMatcher *m = v->idcMatcherCache;
    if (m != nullptr) {
      v->idcMatcherCache = m->nextCached;
      memset(static_cast<void *>(m), 0, sizeof(IDCMatcher));
    } else if ((m = zeroed<IDCMatcher>()) == nullptr) {
      vMemoryErr(v, "allocating an IDC matcher");
      return -1;
    }
    if (last == nullptr) info->idcMatchers = m;
    else last->next = m;
    last = m;
    m->depth = v->depth;
    m->aidc = aug;
    m->idcType = idc->type;
    m->scopeIndex = -1;
    // Keyrefs need each scope's own node table; schemas assembled from hints may bring keyrefs later.
    const bool ownTables = v->hasKeyrefs || v->xsiAssemble || idc->type == XML_SCHEMA_TYPE_IDC_KEYREF;
    Sharing sharing = ownTables ? Sharing{} : sharingOf(idc->selector);
    // A shared selector's messages for all its scopes come at the outermost scope's turn. Past one
    // step, or with paths of the scopes' own, only a lone constraint of one field shares, so that
    // no other object's messages for the same node fall between those of its scopes.
    if ((sharing.anyDepthSteps > 1 || sharing.ownSteps > 0) && (v->aidcs->next != nullptr || idc->nbFields != 1))
      sharing = {};
    int ownSteps = 0;
    if (sharing.anyDepthSteps > 0) {
      if (!growTo(reinterpret_cast<void **>(&aug->scopes), &aug->sizeScopes, aug->nbScopes, sizeof(IDCScope))) {
        vMemoryErr(v, "allocating an IDC scope");
        return -1;
      }
      aug->scopes[aug->nbScopes] = {v->depth, ++aug->clock, m};
      m->scopeIndex = aug->nbScopes++;
      // The outermost scope's selector already sees every node of this one its shared paths find.
      if (m->scopeIndex > 0) {
        if (sharing.ownSteps == 0) continue;
        ownSteps = sharing.ownSteps;
      }
    }
    if (addStateObject(v, m, idc->selector, kStateSelector, ownSteps) < 0) return -1;
  }
  return 0;
}

}  // namespace

int registerMatchers(xmlSchemaValidCtxtPtr v, xmlSchemaElementPtr decl) {
  return decl->idcs != nullptr ? registerMatchersOf(v, decl) : 0;
}

// State objects that can match neither the element being pushed nor anything below it leave the
// chain: fields of the target itself or its attributes with nothing pending for good (into the
// pool), the rest parked on the deepest element they can still match, until it ends. So an element
// meets only the selectors and fields that can still match in its subtree, not those of every
// enclosing scope and target, and the elements below it meet none of the parked ones at all.
void parkOutOfReach(xmlSchemaValidCtxtPtr v) {
  for (IDCStateObj **slot = &v->xpathStates; *slot != nullptr;) {
    IDCStateObj *s = *slot;
    if (s->reach < 0 || s->reach >= v->depth) {
      slot = &s->next;
      continue;
    }
    *slot = s->next;
    if (s->type == kStateField && s->nbHistory == 0 && s->reach == s->depth) {
      s->next = v->xpathStatePool;
      v->xpathStatePool = s;
      continue;
    }
    // Each element's parked objects stay in order of birth, newest first.
    IDCStateObj **parked = &v->elemInfos[s->reach]->parkedStates;
    while (*parked != nullptr && (*parked)->birth > s->birth) parked = &(*parked)->next;
    s->next = *parked;
    *parked = s;
  }
}

// The objects parked on an ending element rejoin the chain where they were, before its end is
// processed: they took its start. The chain is in order of birth, newest first.
void rejoinParked(xmlSchemaValidCtxtPtr v, ElemInfo *info) {
  IDCStateObj **slot = &v->xpathStates;
  while (info->parkedStates != nullptr) {
    IDCStateObj *s = info->parkedStates;
    info->parkedStates = s->next;
    while (*slot != nullptr && (*slot)->birth > s->birth) slot = &(*slot)->next;
    s->next = *slot;
    *slot = s;
    slot = &s->next;
  }
}

// False for an attribute of another name than the one a state object's pattern can only select.
bool mayBeLoneAttribute(const IDCStateObj *s, const xmlChar *name) {
  const xmlChar *only = s->loneAttribute;
  return only == nullptr || (name != nullptr && (only == name || (only[0] == name[0] && xmlStrEqual(only, name))));
}

bool xpathMaySelectAttribute(xmlSchemaValidCtxtPtr v, const xmlChar *name) {
  unsigned long walked = 0;
  for (const IDCStateObj *s = v->xpathStates; s != nullptr; s = s->next, walked++)
    if (s->seesAttributes && mayBeLoneAttribute(s, name)) return true;
  v->idcSteps += walked;
  return false;
}

int xpathEvaluate(xmlSchemaValidCtxtPtr v, int nodeKind) {
  if (v->xpathStates == nullptr) return 0;
  if (nodeKind != kAttributeInfo) parkOutOfReach(v);
  const int depth = nodeKind == kAttributeInfo ? v->depth + 1 : v->depth;
  int resolved = 0;
  IDCStateObj *first = v->xpathStates, *head = nullptr, *s = first;
  while (s != head) {
    v->idcSteps++;
    int steps = 0;
    int res = 0;
    if (nodeKind != kAttributeInfo)
      res = pattern::stream_push(s->xpathCtxt, v->inode->localName, v->inode->nsName, XML_ELEMENT_NODE, s->ownPaths,
                                 &steps);
    else if (s->seesAttributes && mayBeLoneAttribute(s, v->inode->localName))
      // An attribute is not pushed: its push and pop would leave the pattern as it is.
      res = pattern::stream_match_attr(s->xpathCtxt, v->inode->localName, v->inode->nsName, s->ownPaths, &steps);
    if (res == -1) {
      vInternalErr(v, "xmlSchemaXPathEvaluate", "calling xmlStreamPush()");
      return -1;
    }
    if (res == 1) {
      if (!addHistory(v, s, depth)) return -1;
      if (s->type == kStateSelector) {
        if (IDCAug *a = s->matcher->aidc; s->matcher->scopeIndex == 0) {
          if (!growTo(reinterpret_cast<void **>(&a->matches), &a->sizeMatches, depth, sizeof(IDCMatch))) {
            vMemoryErr(v, "allocating an IDC match stamp");
            return -1;
          }
          a->matches[depth] = {++a->clock, steps};
        }
        for (xmlSchemaIDCSelectPtr f = s->matcher->aidc->def->fields; f != nullptr; f = f->next)
          if (addStateObject(v, s->matcher, f, kStateField, 0) < 0) return -1;
      } else {
        if (resolved == 0) v->inode->flags |= kInfoValueNeeded;
        resolved++;
      }
    }
    // Objects added for this node are at the chain's head: they see the node too.
    if (s->next == nullptr) {
      head = first;
      s = v->xpathStates;
    } else {
      s = s->next;
    }
  }
  return resolved;
}

int xpathProcessHistory(xmlSchemaValidCtxtPtr v, int depth, bool pop) {
  IDCKey *key = nullptr;
  IDCStateObj *s = v->xpathStates;
  while (s != nullptr) {
    IDCStateObj *next = s->next;
    if (pop && xmlStreamPop(s->xpathCtxt) == -1) {
      vInternalErr(v, "xmlSchemaXPathProcessHistory", "calling xmlStreamPop()");
      return -1;
    }
    if (s->nbHistory > 0) {
      if (s->history[s->nbHistory - 1] != depth) {
        s = next;
        continue;
      }
      int ret = s->type == kStateField ? resolveField(v, s, &key) : resolveTarget(v, s->matcher, depth);
      if (ret < 0) return -1;
      s->nbHistory--;
    }
    if (s->nbHistory == 0 && s->depth == depth) {
      if (v->xpathStates != s) {
        vInternalErr(v, "xmlSchemaXPathProcessHistory", "The state object to be removed is not the first in the list");
        return -1;
      }
      v->xpathStates = next;
      s->next = v->xpathStatePool;
      v->xpathStatePool = s;
    }
    s = next;
  }
  return 0;
}

namespace {

[[gnu::noinline]] int constraintsEnd(xmlSchemaValidCtxtPtr v, ElemInfo *info) {
  rejoinParked(v, info);
  if (info->appliedXPath && xpathProcessHistory(v, v->depth, true) < 0) return -1;
  if (info->idcMatchers != nullptr && v->hasKeyrefs && fillNodeTables(v, info) < 0) return -1;
  if (info->hasKeyrefs && checkKeyrefs(v, info) < 0) return -1;
  if (info->idcTable != nullptr && v->depth > 0 && v->hasKeyrefs && bubble(v, info) < 0) return -1;
  return 0;
}

// Whether an element has matchers, node tables or parked state objects of its own.
bool holdsConstraints(const ElemInfo *info) {
  return info->idcMatchers != nullptr || info->idcTable != nullptr || info->parkedStates != nullptr;
}

[[gnu::noinline]] void releaseHeld(xmlSchemaValidCtxtPtr v, ElemInfo *info) {
  while (info->idcMatchers != nullptr) {
    IDCMatcher *m = info->idcMatchers;
    info->idcMatchers = m->next;
    if (m->scopeIndex >= 0) {
      IDCAug *a = m->aidc;
      a->nbScopes = std::min(a->nbScopes, m->scopeIndex);
      // With the outermost scope closed no own target is held any more.
      if (a->nbScopes == 0) freeIndex(&a->ownTargets);
    }
    freeKeySeqs(m);
    freeTargets(m);
    m->nextCached = v->idcMatcherCache;
    v->idcMatcherCache = m;
  }
  while (info->idcTable != nullptr) {
    IDCBinding *b = info->idcTable;
    info->idcTable = b->next;
    freeBinding(b);
  }
  // Parked objects rejoin the chain when their element ends: any left belong to a run cut short.
  freeStateList(info->parkedStates);
  info->parkedStates = nullptr;
}

}  // namespace

// Most elements have no constraint of their own nor a live state object that saw them: they leave
// at once.
int idcElementEnd(xmlSchemaValidCtxtPtr v, ElemInfo *info) {
  const bool seen = info->appliedXPath && v->xpathStates != nullptr;
  return holdsConstraints(info) || seen || info->hasKeyrefs ? constraintsEnd(v, info) : 0;
}

void releaseIDCsOf(xmlSchemaValidCtxtPtr v, ElemInfo *info) {
  if (holdsConstraints(info)) releaseHeld(v, info);
  info->hasKeyrefs = 0;
  info->appliedXPath = 0;
}

void freeIDCRunState(xmlSchemaValidCtxtPtr v, bool keep) {
  freeAugmentedIDCs(v);
  while (v->idcMatcherCache != nullptr) {
    IDCMatcher *m = v->idcMatcherCache;
    v->idcMatcherCache = m->nextCached;
    freeKeySeqs(m);
    freeTargets(m);
    xmlFree(m);
  }
  freeStateList(v->xpathStates);
  v->xpathStates = nullptr;
  if (v->nodeQNames != nullptr) v->nodeQNames->nbItems = 0;
  v->hasKeyrefs = 0;
  // The targets that held the keys are gone: the keys' values outside the arena go too.
  for (IDCKey *k = v->idcKeys; k != nullptr; k = k->older) xmlSchemaFreeValue(k->val);
  v->idcKeys = nullptr;
  arenaFree(&v->idcArena);
  if (keep) return;
  freeStateList(v->xpathStatePool);
  v->xpathStatePool = nullptr;
  itemListFree(v->nodeQNames);
  v->nodeQNames = nullptr;
}

}  // namespace quorle::schemas
