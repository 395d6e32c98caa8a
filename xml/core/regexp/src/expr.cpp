// Content expressions: hash-consed, reference-counted expressions over sequences of tokens,
// normalised as they are built, with derivation by a token or by another expression, the
// subsumption test built on it, a small text syntax and a printer.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/regexp.h"

// Builds content expressions as shared nodes and answers questions about them by derivation.
// getEntry simplifies a request, looks it up in the context's hash table and makes a node when
// none is there, so equal expressions are one pointer. The makers take over the references they
// are given and hand back one; forbiddenExp and emptyExp are static and uncounted. Null reports a
// failure or a limit reached, forbiddenExp an expression that matches nothing. stringDerive
// consumes one token, expDerive a whole expression, and subsumption asks whether what then remains
// may be empty.
struct _xmlExpNode {
  unsigned char type;
  unsigned char info;
  // The low 16 bits of the hash; it picks the table bucket and also orders the alternatives of a
  // choice.
  unsigned short key;
  unsigned int ref;
  // The most tokens a match can hold, -1 when there is no bound. checkCard uses it to reject
  // impossible derivations early.
  int c_max;
  xmlExpNodePtr exp_left;
  // Next node in the same bucket of the context's table.
  xmlExpNodePtr next;
  // The type decides which member is valid: the bounds for a count, the right operand for a
  // sequence or choice, the name for an atom. Counts, sequences and choices keep their other
  // operand in exp_left.
  union {
    struct {
      int f_min;
      int f_max;
    } count;
    struct {
      xmlExpNodePtr f_right;
    } children;
    // Interned in the context's dictionary, so names are compared by pointer.
    const xmlChar *f_str;
  } field;
  int depth;  // longest path to a leaf; bounds every recursion over the node
};

// The state shared by the calls on one set of expressions: the node table, the dictionary, the
// parser's cursor and the limits of the running query. Calls change it even when they only ask
// something, so one context cannot serve two threads at once.
struct _xmlExpCtxt {
  xmlDictPtr dict;
  xmlExpNodePtr *table;
  int size;
  // Nodes alive now; nb_cons counts the nodes made and does not go down.
  int nbElems;
  const char *cur;
  int nb_cons;
  // Size of the token array in deriveByTokens, kept so that later calls start with the size an
  // earlier one needed.
  int tabSize;
  int parseDepth;
  long steps;  // derivation steps of the current query, bounded by kMaxDeriveSteps
  int deriveDepth;  // nesting of the derivation calls under way, bounded by kMaxDeriveDepth
};

namespace {

constexpr int kTableSize = 256;
constexpr int kMaxLiveNodes = 10000;
constexpr int kMaxDepth = 1000;
constexpr int kFirstWorkSize = 40;
constexpr int kMaxMultiplierTries = 4096;
constexpr unsigned char kNillable = 1;
constexpr int kUnbounded = -1;
constexpr size_t kCountBufferSize = 40;
// Derivation by an expression can branch at every start token; a query that needs more steps
// than this fails instead of running on.
constexpr long kMaxDeriveSteps = 200000;
// A derivation may recurse on the expressions it builds, not only on its arguments' operands.
constexpr int kMaxDeriveDepth = 2000;

bool nillable(const xmlExpNode *e) { return (e->info & kNillable) != 0; }

// Sums and products of c_max stop at INT32_MAX instead of wrapping: a{100000} repeated 100000
// times gives 2147483647, not a negative number that could read as unbounded.
int satAdd(int a, int b) {
  long long sum = static_cast<long long>(a) + b;
  return sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
}

int satMul(int a, int b) {
  long long product = static_cast<long long>(a) * b;
  return product > INT32_MAX ? INT32_MAX : static_cast<int>(product);
}

}  // namespace

// The two constants are compared by address and shared by all contexts. They are not in any table,
// and ref and xmlExpFree leave them alone.
static xmlExpNode forbiddenExpNode = {XML_EXP_FORBID, 0, 0, 0, 0, nullptr, nullptr, {{0, 0}}, 0};
static xmlExpNode emptyExpNode = {XML_EXP_EMPTY, kNillable, 0, 0, 0, nullptr, nullptr, {{0, 0}}, 0};

extern "C" {
xmlExpNodePtr const forbiddenExp = &forbiddenExpNode;
xmlExpNodePtr const emptyExp = &emptyExpNode;
}

namespace {

bool isStatic(const xmlExpNode *e) { return e == forbiddenExp || e == emptyExp; }

void ref(xmlExpNodePtr e) {
  if (e != nullptr && !isStatic(e)) e->ref++;
}

// True for both ways a derivation can stop, failure and no match. Neither needs freeing, so
// callers return such a value as it is.
bool atEnd(const xmlExpNode *e) { return e == nullptr || e == forbiddenExp; }

// Hashes byte by byte, keeping 16 bits. For the name a: the start is 30 * 97 = 2910, the sum is
// 363 + 93120 + 97 = 93580, and 2910 xor 93580, masked, gives 26322. Bytes above 127 count as
// negative.
unsigned short atomKey(const xmlChar *name) {
  unsigned int k = 30u * name[0];
  for (const xmlChar *p = name; *p != 0; p++) {
    auto b = static_cast<signed char>(*p);
    k = (k ^ ((k >> 3) + (k << 5) + static_cast<unsigned int>(static_cast<int>(b)))) & 0xFFFF;
  }
  return static_cast<unsigned short>(k);
}

xmlExpNodePtr getEntry(xmlExpCtxtPtr ctxt, int type, xmlExpNodePtr left, xmlExpNodePtr right, const xmlChar *name,
                       int min, int max);

// Appends the alternatives of a choice list (or the node itself) to list, with one new
// reference each.
void collectAlternatives(xmlExpNodePtr e, xmlExpNodePtr *list, int *n) {
  while (e->type == XML_EXP_OR) {
    collectAlternatives(e->exp_left, list, n);
    e = e->field.children.f_right;
  }
  ref(e);
  list[(*n)++] = e;
}

int countAlternatives(const xmlExpNode *e) {
  int n = 0;
  while (e->type == XML_EXP_OR) {
    n += countAlternatives(e->exp_left);
    e = e->field.children.f_right;
  }
  return n + 1;
}

// Orders by key and, between equal keys, by address. Two different nodes are thus never equal in
// this order, so copies of one node end up side by side, which the duplicate pass of orderedChoice
// needs.
bool before(const xmlExpNode *a, const xmlExpNode *b) {
  if (a->key != b->key) return a->key < b->key;
  return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

// Builds the choice of left and right as one right-leaning list of distinct alternatives
// ordered by key, so that equal choices are one node whatever order they were written in.
xmlExpNodePtr orderedChoice(xmlExpCtxtPtr ctxt, xmlExpNodePtr left, xmlExpNodePtr right) {
  // Counted beforehand, so the array has room for all alternatives: a|b joined with a needs 2 + 1
  // = 3 places, of which 2 remain after duplicates go.
  int total = countAlternatives(left) + countAlternatives(right);
  auto *list = static_cast<xmlExpNodePtr *>(xmlMalloc(static_cast<size_t>(total) * sizeof(xmlExpNodePtr)));
  if (list == nullptr) {
    xmlExpFree(ctxt, left);
    xmlExpFree(ctxt, right);
    return nullptr;
  }
  int n = 0;
  collectAlternatives(left, list, &n);
  collectAlternatives(right, list, &n);
  // The operands can go now, since each collected alternative has a reference of its own.
  xmlExpFree(ctxt, left);
  xmlExpFree(ctxt, right);
  // Insertion sort: lists are short and usually nearly ordered.
  for (int i = 1; i < n; i++) {
    xmlExpNodePtr item = list[i];
    int j = i - 1;
    while (j >= 0 && before(item, list[j])) {
      list[j + 1] = list[j];
      j--;
    }
    list[j + 1] = item;
  }
  int kept = 0;
  for (int i = 0; i < n; i++) {
    // Sorting made duplicates neighbours, so comparing with the last kept one is enough.
    if (kept > 0 && list[kept - 1] == list[i]) {
      xmlExpFree(ctxt, list[i]);
    } else {
      list[kept++] = list[i];
    }
  }
  xmlExpNodePtr acc = list[kept - 1];
  for (int i = kept - 2; i >= 0 && acc != nullptr; i--) {
    // Built from the last alternative to the first, which makes the list lean right. The negative
    // type is needed: a plain choice request would come back to orderedChoice and recurse without
    // end.
    acc = getEntry(ctxt, -XML_EXP_OR, list[i], acc, nullptr, 0, 0);
    if (acc == nullptr) {
      // The failed call freed list[i] and acc; the alternatives not yet used still hold their
      // references.
      for (int j = i - 1; j >= 0; j--) xmlExpFree(ctxt, list[j]);
    }
  }
  xmlFree(list);
  return acc;
}

// Makes (or finds) a node, taking over the references passed in. A negative type asks for the
// node exactly as given, without simplification.
xmlExpNodePtr getEntry(xmlExpCtxtPtr ctxt, int type, xmlExpNodePtr left, xmlExpNodePtr right, const xmlChar *name,
                       int min, int max) {
  bool raw = type < 0;
  if (raw) type = -type;
  if (!raw) {
    switch (type) {
      case XML_EXP_COUNT:
        // Exactly one repetition is the operand itself, so its reference is simply passed on.
        // Likewise {0,0} becomes emptyExp, and therefore no count node has a maximum of 0.
        if (min == max && max == 1) return left;
        if (min == max && max == 0) {
          xmlExpFree(ctxt, left);
          return emptyExp;
        }
        if (min < 0) {
          xmlExpFree(ctxt, left);
          return forbiddenExp;
        }
        break;
      case XML_EXP_SEQ:
        // A sequence with an impossible member is impossible; an empty member, below, just drops
        // out.
        if (left == forbiddenExp || right == forbiddenExp) {
          xmlExpFree(ctxt, left);
          xmlExpFree(ctxt, right);
          return forbiddenExp;
        }
        if (left == emptyExp) return right;
        if (right == emptyExp) return left;
        break;
      case XML_EXP_OR: {
        // An impossible alternative adds nothing, so the other one is the whole choice.
        if (left == forbiddenExp) return right;
        if (right == forbiddenExp) return left;
        if (left == right) {
          xmlExpFree(ctxt, right);
          return left;
        }
        return orderedChoice(ctxt, left, right);
      }
      default: break;
    }
  }

  unsigned int key;
  int depth = 0;
  switch (type) {
    case XML_EXP_ATOM: key = atomKey(name); break;
    case XML_EXP_SEQ:
      key = (left->key + right->key) * 3u;
      depth = 1 + (left->depth > right->depth ? left->depth : right->depth);
      break;
    case XML_EXP_OR:
      key = (left->key + right->key) * 7u;
      depth = 1 + (left->depth > right->depth ? left->depth : right->depth);
      break;
    default:
      // For {2,5} the operand's key grows by 3, for {2,} by 81. Keys may collide, as {2,5} and
      // {3,6} do, so the search below also compares the operand and the bounds.
      key = left->key +
            (max == kUnbounded ? static_cast<unsigned int>(min + 79) : static_cast<unsigned int>(max - min));
      depth = 1 + left->depth;
      break;
  }
  // Cut to the width of the key field; otherwise the stored key would not match on a later search.
  key &= 0xFFFF;

  for (xmlExpNodePtr e = ctxt->table[key % ctxt->size]; e != nullptr; e = e->next) {
    if (e->key != key || e->type != type) continue;
    bool same = false;
    switch (type) {
      // Pointer comparison is enough for names and operands, because names are interned and
      // operands are themselves unique nodes.
      case XML_EXP_ATOM: same = e->field.f_str == name; break;
      case XML_EXP_SEQ:
      case XML_EXP_OR: same = e->exp_left == left && e->field.children.f_right == right; break;
      default: same = e->exp_left == left && e->field.count.f_min == min && e->field.count.f_max == max; break;
    }
    if (!same) continue;
    // The caller gets a new reference to the existing node. That node already holds its operands,
    // so the references passed in are surplus.
    e->ref++;
    xmlExpFree(ctxt, left);
    xmlExpFree(ctxt, right);
    return e;
  }

  xmlExpNodePtr e = nullptr;
  // Both limits end in the same failure as a lack of memory. The depth limit keeps functions that
  // recurse over operands from exhausting the stack.
  if (ctxt->nbElems < kMaxLiveNodes && depth <= kMaxDepth) e = static_cast<xmlExpNodePtr>(xmlMalloc(sizeof(*e)));
  if (e == nullptr) {
    xmlExpFree(ctxt, left);
    xmlExpFree(ctxt, right);
    return nullptr;
  }
  std::memset(e, 0, sizeof(*e));
  e->type = static_cast<unsigned char>(type);
  e->key = static_cast<unsigned short>(key);
  e->ref = 1;
  e->depth = depth;
  switch (type) {
    case XML_EXP_ATOM:
      e->field.f_str = name;
      e->c_max = 1;
      break;
    case XML_EXP_COUNT:
      e->exp_left = left;
      e->field.count.f_min = min;
      e->field.count.f_max = max;
      // A repetition may match nothing if none is required or if the repeated expression may
      // itself be empty.
      if (min == 0 || nillable(left)) e->info |= kNillable;
      e->c_max = (max == kUnbounded || left->c_max == kUnbounded) ? kUnbounded : satMul(max, left->c_max);
      break;
    case XML_EXP_OR:
      e->exp_left = left;
      e->field.children.f_right = right;
      if (nillable(left) || nillable(right)) e->info |= kNillable;
      if (left->c_max == kUnbounded || right->c_max == kUnbounded) {
        e->c_max = kUnbounded;
      } else {
        e->c_max = left->c_max > right->c_max ? left->c_max : right->c_max;
      }
      break;
    default:
      e->exp_left = left;
      e->field.children.f_right = right;
      if (nillable(left) && nillable(right)) e->info |= kNillable;
      // The members of a sequence add up, while a choice takes the larger side: with a{2} and b{3}
      // the sequence holds up to 5 tokens, the choice up to 3.
      e->c_max = (left->c_max == kUnbounded || right->c_max == kUnbounded) ? kUnbounded
                                                                           : satAdd(left->c_max, right->c_max);
      break;
  }
  e->next = ctxt->table[key % ctxt->size];
  ctxt->table[key % ctxt->size] = e;
  ctxt->nbElems++;
  ctxt->nb_cons++;
  return e;
}

xmlExpNodePtr count(xmlExpCtxtPtr ctxt, xmlExpNodePtr e, int min, int max) {
  return getEntry(ctxt, XML_EXP_COUNT, e, nullptr, nullptr, min, max);
}

// seq and choice own both operands: when one could not be made (null), the other is freed.
xmlExpNodePtr seq(xmlExpCtxtPtr ctxt, xmlExpNodePtr a, xmlExpNodePtr b) {
  if (a == nullptr || b == nullptr) {
    xmlExpFree(ctxt, a);
    xmlExpFree(ctxt, b);
    return nullptr;
  }
  return getEntry(ctxt, XML_EXP_SEQ, a, b, nullptr, 0, 0);
}

xmlExpNodePtr choice(xmlExpCtxtPtr ctxt, xmlExpNodePtr a, xmlExpNodePtr b) {
  if (a == nullptr || b == nullptr) {
    xmlExpFree(ctxt, a);
    xmlExpFree(ctxt, b);
    return nullptr;
  }
  return getEntry(ctxt, XML_EXP_OR, a, b, nullptr, 0, 0);
}

// The bounds left of a count once one repetition was consumed.
int lessOne(int min) { return min > 0 ? min - 1 : 0; }
// A bounded maximum has to be at least 1 here, because 0 would turn into -1, which means
// unbounded. Count nodes meet this, since getEntry replaces {0,0}.
int lessOneMax(int max) { return max < 0 ? kUnbounded : max - 1; }

// Counts one derivation step and one level of nesting for the life of the call.
class DeriveStep {
 public:
  explicit DeriveStep(xmlExpCtxtPtr ctxt) : ctxt_(ctxt) { ctxt_->deriveDepth++; }
  ~DeriveStep() { ctxt_->deriveDepth--; }
  DeriveStep(const DeriveStep &) = delete;
  DeriveStep &operator=(const DeriveStep &) = delete;
  // Counts a step when asked, so it is to be called once for each DeriveStep. The nesting goes
  // down again in the destructor, on any return; the steps stay until the next public query resets
  // them.
  bool allowed() const { return ++ctxt_->steps <= kMaxDeriveSteps && ctxt_->deriveDepth <= kMaxDeriveDepth; }

 private:
  xmlExpCtxtPtr ctxt_;
};

// What may still follow once str was read as the first token of e, as a new reference;
// forbiddenExp when e cannot start with it. The token must be the dictionary's own string. For
// a{2,4} and the token a the result is a{1,3}.
xmlExpNodePtr stringDerive(xmlExpCtxtPtr ctxt, xmlExpNodePtr e, const xmlChar *str) {
  DeriveStep step(ctxt);
  if (!step.allowed()) return nullptr;
  switch (e->type) {
    case XML_EXP_EMPTY:
    case XML_EXP_FORBID: return forbiddenExp;
    case XML_EXP_ATOM: return e->field.f_str == str ? emptyExp : forbiddenExp;
    case XML_EXP_OR: {
      xmlExpNodePtr a = stringDerive(ctxt, e->exp_left, str);
      if (a == nullptr) return nullptr;
      // choice frees the first result when the second derivation fails, so no cleanup is needed
      // here.
      return choice(ctxt, a, stringDerive(ctxt, e->field.children.f_right, str));
    }
    case XML_EXP_SEQ: {
      xmlExpNodePtr first = e->exp_left;
      xmlExpNodePtr second = e->field.children.f_right;
      xmlExpNodePtr d = stringDerive(ctxt, first, str);
      if (d == nullptr) return nullptr;
      // The first member cannot start with the token; if it may be empty, the second one gets its
      // turn.
      if (d == forbiddenExp) return nillable(first) ? stringDerive(ctxt, second, str) : forbiddenExp;
      // seq takes over a reference, but second still belongs to e, so one is added first.
      ref(second);
      xmlExpNodePtr ret = seq(ctxt, d, second);
      // A nillable first member may also be skipped.
      if (ret == nullptr || !nillable(first)) return ret;
      // Both readings stay open: (a?, a) after a leaves either a, when the optional one was used,
      // or nothing, when it was skipped.
      return choice(ctxt, ret, stringDerive(ctxt, second, str));
    }
    case XML_EXP_COUNT: {
      int max = e->field.count.f_max;
      if (max == 0) return forbiddenExp;
      xmlExpNodePtr d = stringDerive(ctxt, e->exp_left, str);
      if (atEnd(d)) return d;
      // The last permitted repetition is under way, so only its remainder is left.
      if (max == 1) return d;
      ref(e->exp_left);
      xmlExpNodePtr rest = count(ctxt, e->exp_left, lessOne(e->field.count.f_min), lessOneMax(max));
      if (rest == nullptr) {
        xmlExpFree(ctxt, d);
        return nullptr;
      }
      if (d == emptyExp) return rest;
      return seq(ctxt, d, rest);
    }
    default: return nullptr;
  }
}

// A cheap test made before the costly derivation: e cannot cover s if s may hold more tokens. With
// a{2} against a{3}, 2 is less than 3 and the answer is no.
bool checkCard(const xmlExpNode *e, const xmlExpNode *s) {
  if (s->c_max == kUnbounded) return e->c_max == kUnbounded;
  return e->c_max == kUnbounded || e->c_max >= s->c_max;
}

// Adds an atom's name to a token list of len places holding nb: 1 when added, 0 when it was there already,
// -2 when the list is full.
int addToken(const xmlChar *str, const xmlChar **list, int len, int nb) {
  for (int i = 0; i < nb; i++) {
    if (list[i] == str) return 0;
  }
  if (nb >= len) return -2;
  list[nb] = str;
  return 1;
}

// Collects the tokens e can begin with after the nb already in list and returns how many were new,
// -2 when the list is full, -1 for an unknown type. For (a?, b) it finds a and, as a? may be
// empty, also b, and returns 2.
int startTokens(const xmlExpNode *e, const xmlChar **list, int len, int nb) {
  switch (e->type) {
    case XML_EXP_EMPTY:
    case XML_EXP_FORBID: return 0;
    case XML_EXP_ATOM: return addToken(e->field.f_str, list, len, nb);
    case XML_EXP_SEQ: {
      int n = startTokens(e->exp_left, list, len, nb);
      if (n < 0 || !nillable(e->exp_left)) return n;
      // The tokens just added count as present, so that the second operand appends after them and
      // does not repeat them.
      int m = startTokens(e->field.children.f_right, list, len, nb + n);
      return m < 0 ? m : n + m;
    }
    case XML_EXP_OR: {
      int n = startTokens(e->exp_left, list, len, nb);
      if (n < 0) return n;
      int m = startTokens(e->field.children.f_right, list, len, nb + n);
      return m < 0 ? m : n + m;
    }
    case XML_EXP_COUNT: return startTokens(e->exp_left, list, len, nb);
    default: return -1;
  }
}

// Like startTokens, but goes into both members of a sequence whether or not the first may be
// empty, so it gathers the tokens used anywhere in e.
int languageTokens(const xmlExpNode *e, const xmlChar **list, int len, int nb) {
  switch (e->type) {
    case XML_EXP_EMPTY: return 0;
    case XML_EXP_ATOM: return addToken(e->field.f_str, list, len, nb);
    case XML_EXP_SEQ:
    case XML_EXP_OR: {
      int n = languageTokens(e->exp_left, list, len, nb);
      if (n < 0) return n;
      int m = languageTokens(e->field.children.f_right, list, len, nb + n);
      return m < 0 ? m : n + m;
    }
    case XML_EXP_COUNT: return languageTokens(e->exp_left, list, len, nb);
    default: return -1;
  }
}

xmlExpNodePtr expDerive(xmlExpCtxtPtr ctxt, xmlExpNodePtr e, xmlExpNodePtr s);

// Derivation by the start tokens of s, for sequences that made no progress otherwise.
xmlExpNodePtr deriveByTokens(xmlExpCtxtPtr ctxt, xmlExpNodePtr e, xmlExpNodePtr s) {
  // s may be empty and e may not, so e cannot cover it.
  if (nillable(s) && !nillable(e)) return forbiddenExp;
  if (ctxt->tabSize == 0) ctxt->tabSize = kFirstWorkSize;
  const xmlChar **tab = nullptr;
  int len;
  for (;;) {
    tab = static_cast<const xmlChar **>(xmlMalloc(static_cast<size_t>(ctxt->tabSize) * sizeof(*tab)));
    if (tab == nullptr) return nullptr;
    len = startTokens(s, tab, ctxt->tabSize, 0);
    // A full list is reported as -2; the array is then doubled, 40 to 80 and so on, and filled
    // again from the start.
    if (len != -2) break;
    xmlFree(tab);
    if (ctxt->tabSize > INT32_MAX / 2) return nullptr;
    ctxt->tabSize *= 2;
  }
  if (len < 0) {
    xmlFree(tab);
    return nullptr;
  }
  // Null stands for no result yet. If s may be empty, reading nothing is one of its cases, so the
  // choice starts with the empty remainder.
  xmlExpNodePtr ret = nillable(s) ? emptyExp : nullptr;
  for (int i = 0; i < len; i++) {
    xmlExpNodePtr ed = stringDerive(ctxt, e, tab[i]);
    // s can start with this token; if e cannot, e does not cover s, and the results gathered so
    // far are worth nothing.
    if (atEnd(ed)) {
      xmlExpFree(ctxt, ret);
      xmlFree(tab);
      return ed;
    }
    xmlExpNodePtr sd = stringDerive(ctxt, s, tab[i]);
    if (atEnd(sd)) {
      xmlExpFree(ctxt, ed);
      xmlExpFree(ctxt, ret);
      xmlFree(tab);
      return sd;
    }
    xmlExpNodePtr r = expDerive(ctxt, ed, sd);
    xmlExpFree(ctxt, ed);
    xmlExpFree(ctxt, sd);
    if (atEnd(r)) {
      xmlExpFree(ctxt, ret);
      xmlFree(tab);
      return r;
    }
    // The cases for the different start tokens are joined; choice takes over both ret and r.
    ret = ret == nullptr ? r : choice(ctxt, ret, r);
    if (ret == nullptr) {
      xmlFree(tab);
      return nullptr;
    }
  }
  xmlFree(tab);
  return ret;
}

// New bounds of a count (f, min, max) once a count (g, smin, smax) was consumed from it.
bool remainingBounds(int min, int max, int smin, int smax, long long mult, bool direct, int *nmin, int *nmax) {
  // The part of the minimum still owed never falls below 0.
  auto rest = [](long long value) { return value > 0 ? static_cast<int>(value) : 0; };
  if (direct) {
    if (smax == kUnbounded) {
      if (max == kUnbounded) {
        *nmin = rest(static_cast<long long>(min) - smin);
        *nmax = kUnbounded;
        return true;
      }
      if (smin < min) return false;
      *nmin = 0;
      *nmax = kUnbounded;
      return true;
    }
    if (max != kUnbounded) {
      // The largest repetition of s must fit: from {2,5} a count of up to 3 leaves {0,2}, while
      // one of up to 6 is refused.
      if (max < smax) return false;
      *nmin = smax > min ? 0 : min - smax;
      *nmax = max - smax;
      return true;
    }
    *nmin = rest(static_cast<long long>(min) - smin);
    *nmax = kUnbounded;
    return true;
  }
  if (smax == kUnbounded) {
    if (max != kUnbounded) return false;
    *nmin = rest(min - smin * mult);
    *nmax = kUnbounded;
    return true;
  }
  if (max == kUnbounded) {
    *nmin = rest(min - smin * mult);
    *nmax = kUnbounded;
    return true;
  }
  long long consumed = smax * mult;
  // One g uses up mult repetitions of f, so from {2,6} two of g at 2 each take 4 and leave {0,2}.
  if (max < consumed) return false;
  *nmin = consumed > min ? 0 : static_cast<int>(min - consumed);
  *nmax = static_cast<int>(max - consumed);
  return true;
}

// Consumes g{smin,smax} from f{min,max}. One f is tried against one g first; if that fails, the
// number of f that make up one g is searched. For a{2,6} and (a, a){1,2} that number is 2, so up
// to 4 of a are used and a{0,2} remains.
xmlExpNodePtr deriveCountByCount(xmlExpCtxtPtr ctxt, xmlExpNodePtr e, xmlExpNodePtr s) {
  xmlExpNodePtr f = e->exp_left;
  xmlExpNodePtr g = s->exp_left;
  int min = e->field.count.f_min;
  int max = e->field.count.f_max;
  int smin = s->field.count.f_min;
  int smax = s->field.count.f_max;
  xmlExpNodePtr t = expDerive(ctxt, f, g);
  if (t == nullptr) return nullptr;
  int nmin;
  int nmax;
  if (t == forbiddenExp) {
    if (g->c_max == kUnbounded || g->c_max < 1 || (nillable(g) && !nillable(f)) || f->c_max == 0) {
      return forbiddenExp;
    }
    // Smaller multipliers cannot hold as many tokens as g.
    long long first = 1;
    // Rounded up: with g of 5 tokens and f of 2 the search starts at (5 + 2 - 1) / 2 = 3.
    if (f->c_max != kUnbounded) first = (static_cast<long long>(g->c_max) + f->c_max - 1) / f->c_max;
    int mult = 0;
    // The search ends at the token count of g and after 4096 tries at the latest, because each try
    // may cost a full derivation.
    for (long long i = first; i <= g->c_max && i < first + kMaxMultiplierTries; i++) {
      ref(f);
      xmlExpNodePtr fi = count(ctxt, f, static_cast<int>(i), static_cast<int>(i));
      if (fi == nullptr) return nullptr;
      if (checkCard(fi, g)) {
        xmlExpNodePtr r = expDerive(ctxt, fi, g);
        if (r == nullptr) {
          xmlExpFree(ctxt, fi);
          return nullptr;
        }
        // The multiplier counts only if what is left of these repetitions may be empty. The loop
        // keeps r in t, and only fi is freed.
        if (r != forbiddenExp && nillable(r)) {
          xmlExpFree(ctxt, fi);
          t = r;
          mult = static_cast<int>(i);
          break;
        }
        xmlExpFree(ctxt, r);
      }
      xmlExpFree(ctxt, fi);
    }
    if (mult == 0) return forbiddenExp;
    if (!remainingBounds(min, max, smin, smax, mult, false, &nmin, &nmax)) {
      xmlExpFree(ctxt, t);
      return forbiddenExp;
    }
  } else if (!nillable(t)) {
    // What is left of one f after one g must be able to vanish, or further repetitions could not
    // follow.
    xmlExpFree(ctxt, t);
    return forbiddenExp;
  } else if (!remainingBounds(min, max, smin, smax, 1, true, &nmin, &nmax)) {
    xmlExpFree(ctxt, t);
    return forbiddenExp;
  }
  ref(f);
  return seq(ctxt, t, count(ctxt, f, nmin, nmax));
}

// What remains of e after any match of s was read from it, as a new reference. forbiddenExp means
// that some match of s does not fit, null that the query failed or ran into a limit.
xmlExpNodePtr expDerive(xmlExpCtxtPtr ctxt, xmlExpNodePtr e, xmlExpNodePtr s) {
  DeriveStep step(ctxt);
  if (!step.allowed()) return nullptr;
  // Equal expressions are the same node, so nothing remains. Unbounded ones are left out: a* by a*
  // goes on to the count code, which leaves a*, as more may follow.
  if (e == s && e->c_max >= 0) return emptyExp;
  if (s == emptyExp) {
    ref(e);
    return e;
  }
  // A sequence is read member by member, the second from what the first one left.
  if (s->type == XML_EXP_SEQ) {
    xmlExpNodePtr tmp = expDerive(ctxt, e, s->exp_left);
    if (atEnd(tmp)) return tmp;
    xmlExpNodePtr ret = expDerive(ctxt, tmp, s->field.children.f_right);
    xmlExpFree(ctxt, tmp);
    return ret;
  }
  if (s->type == XML_EXP_OR) {
    xmlExpNodePtr a = expDerive(ctxt, e, s->exp_left);
    // e has to accept both alternatives of s, so one that does not fit settles the answer.
    if (atEnd(a)) return a;
    xmlExpNodePtr b = expDerive(ctxt, e, s->field.children.f_right);
    if (atEnd(b)) {
      xmlExpFree(ctxt, a);
      return b;
    }
    return choice(ctxt, a, b);
  }
  if (!checkCard(e, s)) return forbiddenExp;
  switch (e->type) {
    case XML_EXP_EMPTY: return s == emptyExp ? emptyExp : forbiddenExp;
    case XML_EXP_FORBID: return forbiddenExp;
    case XML_EXP_ATOM:
      if (s == e) return emptyExp;
      if (s->type == XML_EXP_COUNT && s->field.count.f_max == 1 && s->exp_left == e) return emptyExp;
      return forbiddenExp;
    case XML_EXP_SEQ: {
      xmlExpNodePtr first = e->exp_left;
      xmlExpNodePtr second = e->field.children.f_right;
      // First attempt: the first member takes in all of s, and the second follows untouched.
      if (checkCard(first, s)) {
        xmlExpNodePtr d = expDerive(ctxt, first, s);
        if (d == nullptr) return nullptr;
        if (d != forbiddenExp) {
          ref(second);
          return seq(ctxt, d, second);
        }
      }
      // Second attempt: one repetition is split off s. For (a, a{2}) and a{3}, the first a is used
      // up, a{2} remains on both sides, and the result is empty.
      if (s->type == XML_EXP_COUNT) {
        xmlExpNodePtr f = s->exp_left;
        xmlExpNodePtr d = expDerive(ctxt, first, f);
        if (d == nullptr) return nullptr;
        if (d != forbiddenExp) {
          ref(second);
          xmlExpNodePtr head = seq(ctxt, d, second);
          if (head == nullptr) return nullptr;
          ref(f);
          xmlExpNodePtr rest = count(ctxt, f, lessOne(s->field.count.f_min), lessOneMax(s->field.count.f_max));
          if (rest == nullptr) {
            xmlExpFree(ctxt, head);
            return nullptr;
          }
          xmlExpNodePtr ret = expDerive(ctxt, head, rest);
          xmlExpFree(ctxt, head);
          xmlExpFree(ctxt, rest);
          return ret;
        }
      }
      // Neither attempt got anywhere, so s is taken apart by its possible first tokens.
      return deriveByTokens(ctxt, e, s);
    }
    case XML_EXP_OR: {
      // Unlike with a choice in s, one side that fits is enough here: getEntry drops the forbidden
      // one.
      xmlExpNodePtr a = expDerive(ctxt, e->exp_left, s);
      if (a == nullptr) return nullptr;
      return choice(ctxt, a, expDerive(ctxt, e->field.children.f_right, s));
    }
    case XML_EXP_COUNT: {
      if (s->type == XML_EXP_COUNT) return deriveCountByCount(ctxt, e, s);
      xmlExpNodePtr f = e->exp_left;
      xmlExpNodePtr t = expDerive(ctxt, f, s);
      if (atEnd(t)) return t;
      ref(f);
      // s used up part of one repetition: a{2,4} by a leaves a{1,3}, with anything left of that
      // repetition in front.
      return seq(ctxt, t, count(ctxt, f, lessOne(e->field.count.f_min), lessOneMax(e->field.count.f_max)));
    }
    default: return nullptr;
  }
}

// The text syntax.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipBlanks(xmlExpCtxtPtr ctxt) {
  while (isBlank(*ctxt->cur)) ctxt->cur++;
}

bool endsName(char c) {
  return c == 0 || isBlank(c) || c == '(' || c == ')' || c == ',' || c == '|' || c == '*' || c == '+' || c == '?' ||
         c == '{' || c == '}';
}

// Decimal digits at the cursor; -1 when there are none or they do not fit in an int.
int parseNumber(xmlExpCtxtPtr ctxt) {
  if (*ctxt->cur < '0' || *ctxt->cur > '9') return -1;
  long long value = 0;
  while (*ctxt->cur >= '0' && *ctxt->cur <= '9') {
    value = value * 10 + (*ctxt->cur - '0');
    // Checked after each digit, so value stays far below the range of long long however many
    // digits follow.
    if (value > INT32_MAX) return -1;
    ctxt->cur++;
  }
  return static_cast<int>(value);
}

xmlExpNodePtr parseExpr(xmlExpCtxtPtr ctxt);

// Reads at most one quantifier after a term. It takes over ret, so a malformed one frees it and
// returns null.
xmlExpNodePtr parseQuantified(xmlExpCtxtPtr ctxt, xmlExpNodePtr ret) {
  skipBlanks(ctxt);
  switch (*ctxt->cur) {
    case '?': ctxt->cur++; return count(ctxt, ret, 0, 1);
    case '*': ctxt->cur++; return count(ctxt, ret, 0, kUnbounded);
    case '+': ctxt->cur++; return count(ctxt, ret, 1, kUnbounded);
    case '{': break;
    default: return ret;
  }
  ctxt->cur++;
  skipBlanks(ctxt);
  int min = parseNumber(ctxt);
  if (min < 0) {
    xmlExpFree(ctxt, ret);
    return nullptr;
  }
  skipBlanks(ctxt);
  // {3} alone means exactly 3. After a comma, both {3,} and {3,*} leave the maximum open.
  int max = min;
  if (*ctxt->cur == ',') {
    ctxt->cur++;
    skipBlanks(ctxt);
    if (*ctxt->cur == '*') {
      ctxt->cur++;
      max = kUnbounded;
    } else if (*ctxt->cur == '}') {
      max = kUnbounded;
    } else {
      max = parseNumber(ctxt);
      if (max < 0) {
        xmlExpFree(ctxt, ret);
        return nullptr;
      }
    }
    skipBlanks(ctxt);
  }
  // Refuses a missing closing brace and a reversed range such as {3,2}.
  if (*ctxt->cur != '}' || (max != kUnbounded && max < min)) {
    xmlExpFree(ctxt, ret);
    return nullptr;
  }
  ctxt->cur++;
  return count(ctxt, ret, min, max);
}

xmlExpNodePtr parseTerm(xmlExpCtxtPtr ctxt) {
  skipBlanks(ctxt);
  xmlExpNodePtr ret;
  if (*ctxt->cur == '(') {
    const char *open = ctxt->cur;
    ctxt->cur++;
    // Limits the recursion through nested parentheses before any node exists whose depth could be
    // checked. Error returns leave the counter raised; xmlExpParse resets it.
    if (++ctxt->parseDepth > kMaxDepth) return nullptr;
    ret = parseExpr(ctxt);
    ctxt->parseDepth--;
    if (ret == nullptr) return nullptr;
    skipBlanks(ctxt);
    if (*ctxt->cur != ')') {
      (*__xmlGenericError())(*__xmlGenericErrorContext(), "unbalanced '(' : %s\n", open);
      xmlExpFree(ctxt, ret);
      return nullptr;
    }
    ctxt->cur++;
  } else {
    const char *start = ctxt->cur;
    while (!endsName(*ctxt->cur)) ctxt->cur++;
    // The name is not zero-terminated in the input, so its length is passed along.
    ret = xmlExpNewAtom(ctxt, reinterpret_cast<const xmlChar *>(start), static_cast<int>(ctxt->cur - start));
    if (ret == nullptr) return nullptr;
  }
  return parseQuantified(ctxt, ret);
}

// The bar binds tighter than the comma: a|b,c is read as (a|b),c, because parseExpr gets whole
// choices from here.
xmlExpNodePtr parseChoice(xmlExpCtxtPtr ctxt) {
  xmlExpNodePtr ret = parseTerm(ctxt);
  if (ret == nullptr) return nullptr;
  skipBlanks(ctxt);
  while (*ctxt->cur == '|') {
    ctxt->cur++;
    // The old ret is owned by choice from here on, which frees it if the next term cannot be read.
    ret = choice(ctxt, ret, parseTerm(ctxt));
    if (ret == nullptr) return nullptr;
    skipBlanks(ctxt);
  }
  return ret;
}

xmlExpNodePtr parseExpr(xmlExpCtxtPtr ctxt) {
  xmlExpNodePtr ret = parseChoice(ctxt);
  if (ret == nullptr) return nullptr;
  skipBlanks(ctxt);
  while (*ctxt->cur == ',') {
    ctxt->cur++;
    ret = seq(ctxt, ret, parseChoice(ctxt));
    if (ret == nullptr) return nullptr;
    skipBlanks(ctxt);
  }
  return ret;
}

// wrap is false for the outermost expression and true for operands, so sequences and choices get
// parentheses only when nested.
void dumpNode(xmlBufferPtr buf, const xmlExpNode *e, bool wrap) {
  bool parens = wrap && (e->type == XML_EXP_SEQ || e->type == XML_EXP_OR);
  if (parens) xmlBufferWriteChar(buf, "(");
  switch (e->type) {
    case XML_EXP_EMPTY: xmlBufferWriteChar(buf, "empty"); break;
    case XML_EXP_FORBID: xmlBufferWriteChar(buf, "forbidden"); break;
    case XML_EXP_ATOM: xmlBufferWriteCHAR(buf, e->field.f_str); break;
    case XML_EXP_SEQ:
    case XML_EXP_OR:
      dumpNode(buf, e->exp_left, true);
      xmlBufferWriteChar(buf, e->type == XML_EXP_SEQ ? " , " : " | ");
      dumpNode(buf, e->field.children.f_right, true);
      break;
    case XML_EXP_COUNT: {
      dumpNode(buf, e->exp_left, true);
      int min = e->field.count.f_min;
      int max = e->field.count.f_max;
      // The longest text, {2147483647,2147483647}, has 23 characters and fits with its final zero.
      char text[kCountBufferSize];
      if (min == 0 && max == 1) {
        snprintf(text, sizeof(text), "?");
      } else if (min == 0 && max == kUnbounded) {
        snprintf(text, sizeof(text), "*");
      } else if (min == 1 && max == kUnbounded) {
        snprintf(text, sizeof(text), "+");
      } else if (min == max) {
        snprintf(text, sizeof(text), "{%d}", min);
      } else if (max == kUnbounded) {
        snprintf(text, sizeof(text), "{%d,inf}", min);
      } else {
        snprintf(text, sizeof(text), "{%d,%d}", min, max);
      }
      xmlBufferWriteChar(buf, text);
      break;
    }
    default: (*__xmlGenericError())(*__xmlGenericErrorContext(), "Error in tree\n"); break;
  }
  if (parens) xmlBufferWriteChar(buf, ")");
}

}  // namespace

extern "C" {

// maxNodes has no effect; the number of live nodes is bounded by kMaxLiveNodes. A null dict gives
// the context one of its own.
xmlExpCtxtPtr xmlExpNewCtxt(int maxNodes, xmlDictPtr dict) {
  (void)maxNodes;
  auto *ctxt = static_cast<xmlExpCtxtPtr>(xmlMalloc(sizeof(xmlExpCtxt)));
  if (ctxt == nullptr) return nullptr;
  std::memset(ctxt, 0, sizeof(*ctxt));
  ctxt->size = kTableSize;
  ctxt->table = static_cast<xmlExpNodePtr *>(xmlMalloc(kTableSize * sizeof(xmlExpNodePtr)));
  if (ctxt->table == nullptr) {
    xmlFree(ctxt);
    return nullptr;
  }
  std::memset(ctxt->table, 0, kTableSize * sizeof(xmlExpNodePtr));
  if (dict == nullptr) {
    ctxt->dict = xmlDictCreate();
  } else if (xmlDictReference(dict) == 0) {
    ctxt->dict = dict;
  }
  // Reached when the dictionary could not be made or referenced, since the context was zeroed at
  // the start. In both good cases one reference is held, which xmlExpFreeCtxt gives back.
  if (ctxt->dict == nullptr) {
    xmlFree(ctxt->table);
    xmlFree(ctxt);
    return nullptr;
  }
  return ctxt;
}

// Releases the table but not the nodes linked in it, so expressions have to be freed with
// xmlExpFree while the context still exists.
void xmlExpFreeCtxt(xmlExpCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  xmlDictFree(ctxt->dict);
  xmlFree(ctxt->table);
  xmlFree(ctxt);
}

int xmlExpCtxtNbNodes(xmlExpCtxtPtr ctxt) { return ctxt != nullptr ? ctxt->nbElems : -1; }

int xmlExpCtxtNbCons(xmlExpCtxtPtr ctxt) { return ctxt != nullptr ? ctxt->nb_cons : -1; }

void xmlExpRef(xmlExpNodePtr expr) { ref(expr); }

// Gives back one reference. The last one unlinks the node before its memory goes, so that getEntry
// cannot find it any more, and then gives back the references it held on its operands.
void xmlExpFree(xmlExpCtxtPtr ctxt, xmlExpNodePtr expr) {
  if (expr == nullptr || isStatic(expr) || ctxt == nullptr) return;
  if (--expr->ref > 0) return;
  xmlExpNodePtr *link = &ctxt->table[expr->key % ctxt->size];
  while (*link != nullptr && *link != expr) link = &(*link)->next;
  if (*link == expr) *link = expr->next;
  if (expr->type == XML_EXP_SEQ || expr->type == XML_EXP_OR) {
    xmlExpFree(ctxt, expr->exp_left);
    xmlExpFree(ctxt, expr->field.children.f_right);
  } else if (expr->type == XML_EXP_COUNT) {
    xmlExpFree(ctxt, expr->exp_left);
  }
  xmlFree(expr);
  ctxt->nbElems--;
}

// Interning the name gives equal names one address, which the pointer comparisons in getEntry and
// stringDerive rely on.
xmlExpNodePtr xmlExpNewAtom(xmlExpCtxtPtr ctxt, const xmlChar *name, int len) {
  if (ctxt == nullptr || name == nullptr) return nullptr;
  const xmlChar *interned = xmlDictLookup(ctxt->dict, name, len);
  if (interned == nullptr) return nullptr;
  return getEntry(ctxt, XML_EXP_ATOM, nullptr, nullptr, interned, 0, 0);
}

xmlExpNodePtr xmlExpNewOr(xmlExpCtxtPtr ctxt, xmlExpNodePtr left, xmlExpNodePtr right) {
  if (ctxt == nullptr) return nullptr;
  return choice(ctxt, left, right);
}

xmlExpNodePtr xmlExpNewSeq(xmlExpCtxtPtr ctxt, xmlExpNodePtr left, xmlExpNodePtr right) {
  if (ctxt == nullptr) return nullptr;
  return seq(ctxt, left, right);
}

xmlExpNodePtr xmlExpNewRange(xmlExpCtxtPtr ctxt, xmlExpNodePtr subset, int min, int max) {
  if (ctxt == nullptr) return nullptr;
  // A maximum of -1 means unbounded; other negative values and a maximum below the minimum are
  // refused. The operand is freed then too, so the caller has given it up either way.
  if (subset == nullptr || min < 0 || max < -1 || (max >= 0 && max < min)) {
    xmlExpFree(ctxt, subset);
    return nullptr;
  }
  return count(ctxt, subset, min, max);
}

xmlExpNodePtr xmlExpParse(xmlExpCtxtPtr ctxt, const char *expr) {
  if (ctxt == nullptr || expr == nullptr) return nullptr;
  ctxt->cur = expr;
  ctxt->parseDepth = 0;
  xmlExpNodePtr ret = parseExpr(ctxt);
  if (ret == nullptr) return nullptr;
  skipBlanks(ctxt);
  // The whole text must be used up: in "a)" the atom a is read, the parenthesis is left over and
  // the result is null.
  if (*ctxt->cur != 0) {
    xmlExpFree(ctxt, ret);
    return nullptr;
  }
  return ret;
}

void xmlExpDump(xmlBufferPtr buf, xmlExpNodePtr expr) {
  if (buf == nullptr || expr == nullptr) return;
  dumpNode(buf, expr, false);
}

int xmlExpIsNillable(xmlExpNodePtr expr) {
  if (expr == nullptr) return -1;
  return nillable(expr) ? 1 : 0;
}

// -1 stands for an unbounded expression as well as for a null argument.
int xmlExpMaxToken(xmlExpNodePtr expr) { return expr != nullptr ? expr->c_max : -1; }

int xmlExpGetLanguage(xmlExpCtxtPtr ctxt, xmlExpNodePtr expr, const xmlChar **langList, int len) {
  if (ctxt == nullptr || expr == nullptr || langList == nullptr || len <= 0) return -1;
  return languageTokens(expr, langList, len, 0);
}

int xmlExpGetStart(xmlExpCtxtPtr ctxt, xmlExpNodePtr expr, const xmlChar **tokList, int len) {
  if (ctxt == nullptr || expr == nullptr || tokList == nullptr || len <= 0) return -1;
  return startTokens(expr, tokList, len, 0);
}

xmlExpNodePtr xmlExpStringDerive(xmlExpCtxtPtr ctxt, xmlExpNodePtr expr, const xmlChar *str, int len) {
  if (ctxt == nullptr || expr == nullptr || str == nullptr) return nullptr;
  const xmlChar *input = xmlDictExists(ctxt->dict, str, len);
  // No atom of this context can carry a name its dictionary does not know, so the answer is known
  // without a derivation.
  if (input == nullptr) return forbiddenExp;
  ctxt->steps = 0;
  return stringDerive(ctxt, expr, input);
}

xmlExpNodePtr xmlExpExpDerive(xmlExpCtxtPtr ctxt, xmlExpNodePtr expr, xmlExpNodePtr sub) {
  if (ctxt == nullptr || expr == nullptr || sub == nullptr) return nullptr;
  // Checked here because an empty match of sub has no token on which a derivation could fail.
  if (nillable(sub) && !nillable(expr)) return forbiddenExp;
  if (!checkCard(expr, sub)) return forbiddenExp;
  ctxt->steps = 0;
  return expDerive(ctxt, expr, sub);
}

// 1 when expr covers sub, 0 when it does not, -1 on a failure or a limit. a{0,5} against a{1,3}
// leaves a{0,2}, which may be empty, so the answer is 1.
int xmlExpSubsume(xmlExpCtxtPtr ctxt, xmlExpNodePtr expr, xmlExpNodePtr sub) {
  if (ctxt == nullptr || expr == nullptr || sub == nullptr) return -1;
  if (nillable(sub) && !nillable(expr)) return 0;
  if (!checkCard(expr, sub)) return 0;
  ctxt->steps = 0;
  xmlExpNodePtr d = expDerive(ctxt, expr, sub);
  if (d == nullptr) return -1;
  if (d == forbiddenExp) return 0;
  if (d == emptyExp) return 1;
  // A remainder that requires more tokens means that a match of sub alone is not a match of expr.
  int ret = nillable(d) ? 1 : 0;
  xmlExpFree(ctxt, d);
  return ret;
}

}  // extern "C"
