// Simplification of loaded definitions and the restrictions of RELAX NG section 7: forbidden paths,
// content types, and the name overlaps of attributes in a group and of the members of an interleave.
// Name-class overlap is decided exactly, by trying the names the two classes mention.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "quorle/memory.h"
#include "quorle/strings.h"
#include "relaxng/pointer_table.h"
#include "relaxng/relaxng_internal.h"

namespace quorle::relaxng {

namespace {

// xmlStrEqual's answer, in line: validation asks this for every candidate name, and names that
// differ mostly do so at their first byte.
bool sameText(const xmlChar *a, const xmlChar *b) {
  // Equal pointers settle the case where both strings are null and the case where both sides share
  // one stored string. After this line a single null means the strings differ.
  if (a == b) return true;
  if (a == nullptr || b == nullptr || a[0] != b[0]) return false;
  return strcmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b)) == 0;
}

}  // namespace

// Whether a name class (an element or attribute definition, an except or a choice) accepts a name.
bool nameClassMatches(const xmlRelaxNGDefine *nc, const xmlChar *name, const xmlChar *ns) {
  // An element or attribute holds its class in one of three forms: a fixed name, a choice of
  // classes in nameClass, or a wildcard whose nameClass, when present, is what it refuses. The
  // order of the tests below tells them apart. The ns argument must be an empty string for no
  // namespace, because a null would not equal the empty string used for a fixed name.
  switch (nc->type) {
    case kElement:
    case kAttribute:
      if (nc->name != nullptr)
        return sameText(nc->name, name) &&
               sameText(nc->ns != nullptr ? nc->ns : reinterpret_cast<const xmlChar *>(""), ns);
      if (nc->ns == nullptr && nc->nameClass != nullptr && nc->nameClass->type == kChoice)
        return nameClassMatches(nc->nameClass, name, ns);
      // From here the class is a wildcard: a set ns limits it to that namespace, a null ns takes
      // all namespaces.
      if (nc->ns != nullptr && !sameText(nc->ns, ns)) return false;
      // The answer is inverted because nameClass is now an exception. With ns "u" and an except
      // holding "a" in "u", the name "b" in "u" gives false below and true here, while "a" gives
      // true below and false here.
      if (nc->nameClass != nullptr) return !nameClassMatches(nc->nameClass, name, ns);
      return true;
    case kExcept:
      for (const xmlRelaxNGDefine *m = nc->content; m != nullptr; m = m->next)
        if (nameClassMatches(m, name, ns)) return true;
      return false;
    case kChoice:
      for (const xmlRelaxNGDefine *m = nc->nameClass; m != nullptr; m = m->next)
        if (nameClassMatches(m, name, ns)) return true;
      return false;
    default: return false;
  }
}

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Deallocator for the starts table of a choice filter, whose payloads are single xmlMalloc blocks.
void freeBranchList(void *payload, xmlChar *) { xmlFree(payload); }

// The values are stored in the depth field of a reference by checkRules, shifted by 15, so they
// must stay a small range that cannot meet the marks -3 and -4 used there.
enum ContentType : int { kCtError = -1, kCtEmpty = 0, kCtSimple = 1, kCtComplex = 2 };

// A local name or namespace no schema can mention.
const xmlChar kImpossible[] = {1, 0};

// A null definition is of no kind, which lets simplify pass the missing parent of a top-level
// list.
bool isKind(const xmlRelaxNGDefine *d, std::initializer_list<int> kinds) {
  if (d == nullptr) return false;
  for (int k : kinds)
    if (d->type == k) return true;
  return false;
}

const xmlChar *nsOrEmpty(const xmlChar *ns) { return ns != nullptr ? ns : X(""); }

// Whether a name class holds an anyName or an nsName, and so names without end.
bool infinite(const xmlRelaxNGDefine *nc) {
  switch (nc->type) {
    case kElement:
    case kAttribute:
      // An except is not looked into: anyName without a few names still counts as infinite. A
      // choice is infinite as soon as one member is.
      if (nc->name != nullptr) return false;
      if (nc->ns == nullptr && nc->nameClass != nullptr && nc->nameClass->type == kChoice)
        return infinite(nc->nameClass);
      return true;
    case kChoice:
      for (const xmlRelaxNGDefine *m = nc->nameClass; m != nullptr; m = m->next)
        if (infinite(m)) return true;
      return false;
    default: return false;
  }
}

// A name to try against two classes. The strings are borrowed from the definitions or are
// constants, and ns is an empty string, not null, for no namespace.
struct Probe {
  const xmlChar *name;
  const xmlChar *ns;
};
using Probes = suite::growable<Probe, schemas::XmlHeap>;
using Defines = suite::growable<xmlRelaxNGDefinePtr, schemas::XmlHeap>;

// The names a class mentions, and for each namespace and for no namespace at all one name it does not;
// false when memory runs out.
bool collectProbes(const xmlRelaxNGDefine *nc, Probes *out) {
  switch (nc->type) {
    case kElement:
    case kAttribute:
      if (nc->name != nullptr) {
        // A fixed name "a" in "u" yields two probes, "a" in "u" and the impossible name in "u".
        // The second stands for all the other names of that namespace, which a wildcard in the
        // other class may accept.
        if (!out->push_back({nc->name, nsOrEmpty(nc->ns)}) || !out->push_back({kImpossible, nsOrEmpty(nc->ns)}))
          return false;
      } else if (nc->ns != nullptr) {
        if (!out->push_back({kImpossible, nc->ns})) return false;
      }
      // The nested class is a choice or an exception. The names of an exception matter as well,
      // since they are where the wildcard's answer changes.
      return nc->nameClass == nullptr || collectProbes(nc->nameClass, out);
    case kExcept:
      for (const xmlRelaxNGDefine *m = nc->content; m != nullptr; m = m->next)
        if (!collectProbes(m, out)) return false;
      return true;
    case kChoice:
      for (const xmlRelaxNGDefine *m = nc->nameClass; m != nullptr; m = m->next)
        if (!collectProbes(m, out)) return false;
      return true;
    default: return true;
  }
}

// 1 when no name matches both definitions (elements, attributes or text), 0 when one does, -1 when
// memory runs out.
int disjoint(const xmlRelaxNGDefine *d1, const xmlRelaxNGDefine *d2) {
  // Text overlaps only with text, so two text definitions give 0 and text beside anything else
  // gives 1.
  if (d1->type == kText || d2->type == kText) return d1->type == kText && d2->type == kText ? 0 : 1;
  if (!isKind(d1, {kElement, kAttribute}) || !isKind(d2, {kElement, kAttribute})) return 1;
  Probes probes;
  // The last probe has a name and a namespace that neither class mentions. Two plain anyName
  // classes contribute no probe of their own, and only this one shows that they overlap.
  if (!collectProbes(d1, &probes) || !collectProbes(d2, &probes) || !probes.push_back({kImpossible, kImpossible}))
    return -1;
  // Example: anyName except "a" against an element "a" without namespace. The probe "a" is refused
  // by the first class, and the impossible name is refused by the second, so no probe passes both
  // and the result is 1. Had the exception been "b", the probe "a" would pass both and give 0.
  for (const Probe &p : probes)
    if (nameClassMatches(d1, p.name, p.ns) && nameClassMatches(d2, p.name, p.ns)) return 0;
  return 1;
}

// Compares each pair across two arrays and stops at the first answer other than 1, so a lack of
// memory and an overlap both end the search. An empty array is disjoint from everything.
int arraysDisjoint(const xmlRelaxNGDefinePtr *a, size_t na, const xmlRelaxNGDefinePtr *b, size_t nb) {
  for (size_t i = 0; i < na; i++)
    for (size_t j = 0; j < nb; j++) {
      int r = disjoint(a[i], b[j]);
      if (r != 1) return r;
    }
  return 1;
}

// Definition lists one after another in one array: list i is items [starts[i], starts[i + 1]).
struct Lists {
  Defines items;
  // A zero must be pushed before any list is added. Each list then adds the end of its items, so
  // an empty list takes an entry too and list numbers stay in step with member positions.
  suite::growable<size_t, schemas::XmlHeap> starts;
  // Needs the leading zero in starts: with starts empty the subtraction would wrap around.
  size_t count() const { return starts.size() - 1; }
  const xmlRelaxNGDefinePtr *at(size_t i) const { return items.data() + starts[i]; }
  size_t length(size_t i) const { return starts[i + 1] - starts[i]; }
  // Two lists share a name: 0; none do: 1; memory ran out: -1.
  int disjoint(size_t i, size_t j) const { return arraysDisjoint(at(i), length(i), at(j), length(j)); }
  // Some two of the lists share a name: 0; none do: 1; memory ran out: -1. Single names are
  // found by a table, so that a choice of many elements is checked in linear time; only a name
  // class of many names is tried against every entry of the other lists.
  int anyShared() const;
};

// Works in two passes. The first handles text and fixed names through a hash table, the second
// compares wildcard and choice classes with the entries of all other lists. The second pass runs
// only while no overlap has been found.
int Lists::anyShared() const {
  xmlHashTablePtr owners = xmlHashCreate(static_cast<int>(items.size()) + 1);
  if (owners == nullptr) return -1;
  int ret = 1;
  // SIZE_MAX means that no list with text has been met yet.
  size_t textOwner = SIZE_MAX;
  for (size_t i = 0; i < count() && ret == 1; i++)
    for (size_t k = 0; k < length(i) && ret == 1; k++) {
      const xmlRelaxNGDefine *d = at(i)[k];
      if (d->type == kText) {
        // Text met twice in the same list is no conflict: only a different earlier owner is.
        if (textOwner != SIZE_MAX && textOwner != i) ret = 0;
        textOwner = i;
      } else if (isKind(d, {kElement, kAttribute}) && d->name != nullptr) {
        // The payload is the list number plus one, so that a null lookup result can mean that the
        // name is unknown. Name "a" in lists 0 and 2 is stored as 1, then found by list 2 as 1
        // against its own 3, which is an overlap. The same name twice in list 0 compares 1 with 1
        // and passes.
        auto owner = reinterpret_cast<uintptr_t>(xmlHashLookup2(owners, d->name, nsOrEmpty(d->ns)));
        if (owner != 0 && owner != i + 1) ret = 0;
        else if (owner == 0 &&
                 xmlHashAddEntry2(owners, d->name, nsOrEmpty(d->ns), reinterpret_cast<void *>(i + 1)) != 0)
          ret = -1;
      }
    }
  // The payloads are numbers dressed as pointers, so there must be no deallocator.
  xmlHashFree(owners, nullptr);
  for (size_t i = 0; i < count() && ret == 1; i++)
    for (size_t k = 0; k < length(i) && ret == 1; k++) {
      const xmlRelaxNGDefine *d = at(i)[k];
      // Fixed names and text were settled against each other by the table, so just the classes
      // without a fixed name are left.
      if (d->type == kText || !isKind(d, {kElement, kAttribute}) || d->name != nullptr) continue;
      // The inner loop covers lists before i as well. A fixed name in an earlier list is skipped
      // as an outer entry, so starting at i + 1 would leave it uncompared with a wildcard in list
      // i.
      for (size_t j = 0; j < count() && ret == 1; j++)
        if (j != i) ret = arraysDisjoint(at(i) + k, 1, at(j), length(j));
    }
  return ret;
}

// Carries the state of one checking run: the parser context, whose depth counter and error count
// it shares, and flags that keep the nesting and memory errors from being reported again. simplify
// must come before checkRules, which relies on the parent links and the reference marks that
// simplify sets.
class Checker {
 public:
  explicit Checker(xmlRelaxNGParserCtxtPtr ctxt) : ctxt_(ctxt) {}

  void simplify(xmlRelaxNGDefinePtr cur, xmlRelaxNGDefinePtr parent);
  int checkRules(xmlRelaxNGDefinePtr cur, int flags, int ptype);
  void computeInterleave(xmlRelaxNGDefinePtr def);

 private:
  void buildPartition(xmlRelaxNGDefinePtr def, const Lists &elements, const Lists &attributes);
  // Raises the shared depth counter even when it answers false. Each caller therefore needs a
  // Depth object that lowers it again on every way out.
  bool deeper(xmlRelaxNGDefinePtr at) {
    if (++ctxt_->depth <= kMaxNesting) return true;
    if (!tooDeepReported_)
      parserError(ctxt_, at != nullptr ? at->node : nullptr, kErrInternal, "Schema nesting is too deep\n");
    tooDeepReported_ = true;
    return false;
  }
  // Both walks pass each define once: a define reached again adds nothing new, and shared
  // defines would otherwise make the walks exponential.
  using Seen = PointerTable;
  // Whether a define is met for the first time; memory running out is reported and ends the walk.
  bool firstVisit(Seen *seen, xmlRelaxNGDefinePtr def) {
    bool failed = false;
    bool fresh = seen->mark(TableKey{0, def, nullptr, nullptr}, &failed);
    if (failed) outOfMemory();
    return fresh;
  }
  // Reports once and then leaves the flag set for the life of the checker. The walks test the
  // flag, because a walk cut short has an incomplete result.
  void outOfMemory() {
    if (!outOfMemory_) parserMemoryError(ctxt_, "checking the grammar\n");
    outOfMemory_ = true;
  }
  int generatesAttributesOnly(xmlRelaxNGDefinePtr def, Seen *seen);
  int generatesAttributesOnly(xmlRelaxNGDefinePtr def) {
    // The set of visited defines belongs to one question. Keeping it for the next would make a
    // define look already handled and change the answer.
    Seen seen;
    return generatesAttributesOnly(def, &seen);
  }
  void collect(xmlRelaxNGDefinePtr def, bool attributes, Defines *out, Seen *seen);
  // A member's own subtree only, as one more list of `lists`: its siblings are members of their own.
  void collectMember(xmlRelaxNGDefinePtr member, bool attributes, Lists *lists) {
    xmlRelaxNGDefinePtr next = member->next;
    // collect follows next, so the member is cut from its siblings for the duration of the walk
    // and linked back afterwards. Nothing may return between the two steps, or the rest of the
    // list would be lost.
    member->next = nullptr;
    Seen seen;
    collect(member, attributes, &lists->items, &seen);
    member->next = next;
    // The end is recorded even when the member contributed nothing, which gives it a list of
    // length 0.
    if (!lists->starts.push_back(lists->items.size())) outOfMemory();
  }
  void checkGroupAttrs(xmlRelaxNGDefinePtr def);
  void checkChoiceDeterminism(xmlRelaxNGDefinePtr def);
  void buildFilter(xmlRelaxNGDefinePtr def, const Lists &lists, bool refusing);
  bool refusesUnnamed(xmlRelaxNGDefinePtr def);
  xmlRelaxNGDefinePtr missingFirst(xmlRelaxNGDefinePtr def);
  void findMissing(xmlRelaxNGDefinePtr def);
  bool onlyChildren(xmlRelaxNGDefinePtr def, Seen *seen);
  bool onlyAlternatives(xmlRelaxNGDefinePtr def, Seen *seen);
  int nullable(xmlRelaxNGDefinePtr def);
  int nullableList(xmlRelaxNGDefinePtr list);

  xmlRelaxNGParserCtxtPtr ctxt_;
  bool tooDeepReported_ = false;
  bool outOfMemory_ = false;
  // Counts nested calls in which missingFirst or refusesUnnamed has an inner choice processed.
  // Both stop at kMaxNesting and then give their cautious answer.
  int missingDepth_ = 0;
};

// Lowers the depth counter on leaving a scope. It does not raise it: deeper does that, so exactly
// one call of deeper belongs to each object.
struct Depth {
  explicit Depth(xmlRelaxNGParserCtxtPtr c) : ctxt(c) {}
  ~Depth() { ctxt->depth--; }
  xmlRelaxNGParserCtxtPtr ctxt;
};

// Gives 1 when only attributes can come out of the definition, 0 when something else can, and -1
// when errors or missing memory prevent an answer. simplify moves a member only on 1.
int Checker::generatesAttributesOnly(xmlRelaxNGDefinePtr def, Seen *seen) {
  if (ctxt_->nbErrors != 0) return -1;
  // A define met again answers 1, which is neutral in the loop below: whatever else it holds is
  // found by its first visit. This also ends the walk of a define that reaches itself.
  if (def->type == kDefine && !firstVisit(seen, def)) return outOfMemory_ ? -1 : 1;
  Depth d(ctxt_);
  if (!deeper(def)) return -1;
  switch (def->type) {
    case kElement:
    case kText:
    case kData:
    case kParam:
    case kList:
    case kValue:
    // An empty counts as not attributes only, so a choice between an attribute and empty stays in
    // the element's content.
    case kEmpty: return 0;
    case kChoice:
    case kInterleave:
    case kGroup:
    case kOneOrMore:
    case kZeroOrMore:
    case kOptional:
    case kParentRef:
    case kExternalRef:
    case kRef:
    case kDefine:
      for (xmlRelaxNGDefinePtr c = def->content; c != nullptr; c = c->next) {
        int r = generatesAttributesOnly(c, seen);
        if (r != 1) return r;
      }
      return 1;
    default: return 1;
  }
}

// Walks one sibling list and rewrites it in place, children before the node itself. A change of a
// child may turn the parent into notAllowed or empty; the call that is handling the parent sees
// the new type after its recursive calls and carries the change one level further up.
void Checker::simplify(xmlRelaxNGDefinePtr cur, xmlRelaxNGDefinePtr parent) {
  Depth depth(ctxt_);
  if (!deeper(cur)) return;
  xmlRelaxNGDefinePtr prev = nullptr;
  auto unlink = [&](xmlRelaxNGDefinePtr c) {
    // The node's own next is left alone, so the loop can still step on from an unlinked node.
    if (prev != nullptr) {
      prev->next = c->next;
    } else if (parent != nullptr) {
      if (parent->content == c) parent->content = c->next;
      else if (parent->attrs == c) parent->attrs = c->next;
      else if (parent->nameClass == c) parent->nameClass = c->next;
    } else {
      // With neither a predecessor nor a parent there is no link to redirect, so the node stays in
      // place as a noop.
      c->type = kNoop;
      prev = c;
    }
  };
  auto propagates = [](xmlRelaxNGDefinePtr p, std::initializer_list<int> kinds) { return isKind(p, kinds); };
  for (; cur != nullptr; cur = cur->next) {
    if (cur->type == kRef || cur->type == kParentRef) {
      // The mark -3 has the target of a reference simplified once per reference node and stops
      // recursion through the grammar. checkRules treats values above -4 as not yet checked, so
      // this mark does not disturb it.
      if (cur->depth != -3) {
        cur->depth = -3;
        simplify(cur->content, cur);
      }
      continue;
    }
    if (cur->type == kNotAllowed) {
      cur->parent = parent;
      // A group or interleave with a member that can never match cannot match either. The
      // remaining siblings no longer matter, hence the return.
      if (propagates(parent, {kAttribute, kList, kGroup, kInterleave, kOneOrMore, kZeroOrMore})) {
        parent->type = kNotAllowed;
        return;
      }
      // A choice loses only the branch that cannot match.
      if (propagates(parent, {kChoice})) unlink(cur);
      else prev = cur;
      continue;
    }
    if (cur->type == kEmpty) {
      cur->parent = parent;
      // Repeating empty matches just what empty matches.
      if (propagates(parent, {kOneOrMore, kZeroOrMore})) {
        parent->type = kEmpty;
        return;
      }
      // Empty adds nothing to a group or interleave and is dropped there.
      if (propagates(parent, {kGroup, kInterleave})) unlink(cur);
      else prev = cur;
      continue;
    }
    // checkRules reads this link to tell the except of a data pattern from the except of a name
    // class.
    cur->parent = parent;
    if (cur->content != nullptr) simplify(cur->content, cur);
    if (cur->type != kValue && cur->attrs != nullptr) simplify(cur->attrs, cur);
    if (cur->nameClass != nullptr) simplify(cur->nameClass, cur);
    if (cur->type == kElement) {
      // Members that can only produce attributes join the attribute list.
      xmlRelaxNGDefinePtr *link = &cur->content;
      while (*link != nullptr) {
        xmlRelaxNGDefinePtr member = *link;
        // Only a clear 1 moves the member. A 0, or a -1 after an error, leaves it in the content.
        if (generatesAttributesOnly(member) == 1) {
          *link = member->next;
          // Members are put at the front, so they end up in reverse order: content with attributes
          // x then y gives the attribute list y, x. link is not advanced, as it already points at
          // the next member.
          member->next = cur->attrs;
          cur->attrs = member;
        } else {
          link = &member->next;
        }
      }
    }
    // Evaluated after the children were simplified, since that may have removed members. A group
    // left with none matches empty, and the new type is handled by the tests further down.
    if (cur->type == kGroup || cur->type == kInterleave) {
      if (cur->content == nullptr) {
        cur->type = kEmpty;
      } else if (cur->content->next == nullptr) {
        xmlRelaxNGDefinePtr member = cur->content;
        // A lone member takes the place of its group, but here no link leads to the group that
        // could be redirected, so the group stays as a noop in front of its content.
        if (prev == nullptr && parent == nullptr) {
          cur->type = kNoop;
        } else {
          if (prev == nullptr) parent->content = member;
          else prev->next = member;
          // The member inherits the group's successor and parent, and the loop goes on from the
          // member. It was already simplified by the recursive call, so only its type is tested
          // below.
          member->next = cur->next;
          member->parent = parent;
          cur = member;
        }
      }
    }
    if (cur->type == kExcept && cur->content != nullptr && cur->content->type == kNotAllowed) {
      unlink(cur);
    } else if (cur->type == kNotAllowed) {
      // The type can have changed during the recursive calls. Example: in a choice of group(a,
      // notAllowed) and b, the inner notAllowed turns the group into notAllowed, and this step
      // then removes the group, leaving b.
      if (propagates(parent, {kAttribute, kList, kGroup, kInterleave, kOneOrMore, kZeroOrMore})) {
        parent->type = kNotAllowed;
        return;
      }
      if (propagates(parent, {kChoice})) unlink(cur);
      else prev = cur;
    } else if (cur->type == kEmpty) {
      if (propagates(parent, {kOneOrMore, kZeroOrMore})) {
        parent->type = kEmpty;
        return;
      }
      if (propagates(parent, {kGroup, kInterleave, kChoice})) unlink(cur);
      else prev = cur;
    } else {
      prev = cur;
    }
  }
}

// The element and text (or the attribute) definitions reachable without entering an element or
// an attribute.
void Checker::collect(xmlRelaxNGDefinePtr def, bool attributes, Defines *out, Seen *seen) {
  Depth depth(ctxt_);
  if (!deeper(def)) return;
  for (xmlRelaxNGDefinePtr cur = def; cur != nullptr && !outOfMemory_; cur = cur->next) {
    // Elements and attributes are recorded but not entered. The kind that is not asked for falls
    // through both tests and is skipped with all it contains.
    if (attributes ? cur->type == kAttribute : (cur->type == kElement || cur->type == kText)) {
      if (!out->push_back(cur)) outOfMemory();
    } else if (isKind(cur, {kDefine, kRef, kExternalRef, kParentRef, kOptional, kZeroOrMore, kOneOrMore, kChoice,
                            kGroup, kInterleave})) {
      // Only defines are marked, so a define that several references lead to adds its entries once
      // per walk.
      if (cur->type == kDefine && !firstVisit(seen, cur)) continue;
      collect(cur->content, attributes, out, seen);
    }
  }
}

// Each member's reachable attributes form one list, and only names shared between different lists
// are errors. Two alternatives for attribute x inside one choice are fine, two members that both
// carry x are not.
void Checker::checkGroupAttrs(xmlRelaxNGDefinePtr def) {
  if ((def->dflags & kMarkProcessed) || ctxt_->nbErrors != 0) return;
  def->dflags |= kMarkProcessed;
  Lists lists;
  if (!lists.starts.push_back(0)) return outOfMemory();
  for (xmlRelaxNGDefinePtr a = def->attrs; a != nullptr; a = a->next) collectMember(a, true, &lists);
  // Lists from this number on come from the content, those before it from the attribute list.
  size_t firstContent = lists.count();
  for (xmlRelaxNGDefinePtr c = def->content; c != nullptr; c = c->next) collectMember(c, true, &lists);
  if (outOfMemory_) return;
  if (def->type == kElement) {
    bool takes = false;
    for (size_t i = firstContent; i < lists.count(); i++) takes = takes || lists.length(i) != 0;
    // Set when no attribute can be reached through the element's content; the attributes in its
    // own attribute list do not count.
    if (!takes) def->dflags |= kMarkContentTakesNoAttribute;
  }
  int shared = lists.anyShared();
  if (shared < 0) return outOfMemory();
  if (shared == 0) parserError(ctxt_, def->node, 1040, "Attributes conflicts in group\n");
}

// Empty is neutral, complex goes with complex, and simple goes with nothing but empty. Data beside
// an element therefore gives an error, as does data beside data.
int groupCombination(int a, int b) {
  if (a == kCtError || b == kCtError) return kCtError;
  if (a == kCtEmpty) return b;
  if (b == kCtEmpty) return a;
  if (a == kCtComplex && b == kCtComplex) return kCtComplex;
  return kCtError;
}

// Simple wins over complex so that the stricter kind reaches the enclosing group. A choice of data
// or element counts as simple, and putting another element beside it is then an error.
int maximum(int a, int b) {
  if (a == kCtError || b == kCtError) return kCtError;
  if (a == kCtSimple || b == kCtSimple) return kCtSimple;
  if (a == kCtComplex || b == kCtComplex) return kCtComplex;
  return kCtEmpty;
}

// Checks a sibling list and returns its combined content type. flags records the restricted
// ancestors on the path, and ptype, the type of the parent, selects how the members' results are
// combined. Violations are reported through parserError, while the return value carries only the
// content type.
int Checker::checkRules(xmlRelaxNGDefinePtr cur, int flags, int ptype) {
  Depth depth(ctxt_);
  if (!deeper(cur)) return kCtError;
  int val = kCtEmpty;
  // cur is captured by reference, so a message points at the member the loop has reached.
  auto forbid = [&](int flag, int code, const char *msg) {
    if (flags & flag) parserError(ctxt_, cur->node, code, msg);
  };
  for (; cur != nullptr; cur = cur->next) {
    int ret = kCtEmpty;
    switch (cur->type) {
      case kRef:
      case kParentRef:
        forbid(kInDataExcept, 1076, "Found forbidden pattern data/except//ref\n");
        // depth has three ranges here: above -4 not checked, -4 being checked, and below that a
        // finished result minus 15. Complex, which is 2, is stored as -13 and read back as 2; an
        // error, -1, is stored as -16.
        if (cur->depth > -4) {
          cur->depth = -4;
          ret = checkRules(cur->content, flags, cur->type);
          cur->depth = static_cast<short>(ret - 15);
        } else if (cur->depth == -4) {
          // The reference was reached again from inside its own target. Its result is not known
          // yet and counts as complex, and the recursion ends.
          ret = kCtComplex;
        } else {
          ret = cur->depth + 15;
        }
        break;
      case kElement:
        forbid(kInDataExcept, 1070, "Found forbidden pattern data/except//element(ref)\n");
        forbid(kInList, 1079, "Found forbidden pattern list//element(ref)\n");
        forbid(kInAttribute, 1068, "Found forbidden pattern attribute//element(ref)\n");
        checkGroupAttrs(cur);
        // An element starts with no flags for both lists, because the forbidden paths end at an
        // element. The attribute list must combine to empty, which is what an attribute yields.
        if (checkRules(cur->attrs, 0, cur->type) != kCtEmpty)
          parserError(ctxt_, cur->node, 1015, "Element %s attributes have a content type error\n", cur->name);
        if (checkRules(cur->content, 0, cur->type) == kCtError) {
          parserError(ctxt_, cur->node, 1016, "Element %s has a content type error\n", cur->name);
          ret = kCtError;
        } else {
          // To its surroundings an element is complex, whatever its own content is.
          ret = kCtComplex;
        }
        break;
      case kAttribute:
        forbid(kInAttribute, 1067, "Found forbidden pattern attribute//attribute\n");
        forbid(kInList, 1078, "Found forbidden pattern list//attribute\n");
        forbid(kInOneOrMoreGroup, 1086, "Found forbidden pattern oneOrMore//group//attribute\n");
        forbid(kInOneOrMoreInterleave, 1087, "Found forbidden pattern oneOrMore//interleave//attribute\n");
        forbid(kInDataExcept, 1069, "Found forbidden pattern data/except//attribute\n");
        forbid(kInStart, 1088, "Found forbidden pattern start//attribute\n");
        // A class of unlimited names is accepted only below a repetition.
        if (!(flags & kInOneOrMore) && infinite(cur)) {
          if (cur->ns != nullptr)
            parserError(ctxt_, cur->node, 1056, "Found nsName attribute without oneOrMore ancestor\n");
          else parserError(ctxt_, cur->node, 1000, "Found anyName attribute without oneOrMore ancestor\n");
        }
        // The content type of the value is not used, since an attribute counts as empty and can
        // stand beside any content.
        checkRules(cur->content, flags | kInAttribute, cur->type);
        ret = kCtEmpty;
        break;
      case kOneOrMore:
      case kZeroOrMore:
        forbid(kInDataExcept, 1075, "Found forbidden pattern data/except//oneOrMore\n");
        forbid(kInStart, 1094, "Found forbidden pattern start//oneOrMore\n");
        ret = checkRules(cur->content, flags | kInOneOrMore, cur->type);
        // Combining the result with itself stands for two repetitions: elements stay complex,
        // while repeated data becomes an error unless an enclosing list absorbs it.
        ret = groupCombination(ret, ret);
        break;
      case kList:
        forbid(kInList, 1081, "Found forbidden pattern list//list\n");
        forbid(kInDataExcept, 1074, "Found forbidden pattern data/except//list\n");
        forbid(kInStart, 1093, "Found forbidden pattern start//list\n");
        ret = checkRules(cur->content, flags | kInList, cur->type);
        break;
      case kGroup:
        forbid(kInDataExcept, 1072, "Found forbidden pattern data/except//group\n");
        forbid(kInStart, 1091, "Found forbidden pattern start//group\n");
        // The group flag is set only when a repetition lies further out, so it means an attribute
        // under a group under a repetition. A group that contains the repetition does not set it.
        ret = checkRules(cur->content, (flags & kInOneOrMore) ? flags | kInOneOrMoreGroup : flags, cur->type);
        checkGroupAttrs(cur);
        break;
      case kInterleave:
        forbid(kInList, 1080, "Found forbidden pattern list//interleave\n");
        forbid(kInDataExcept, 1073, "Found forbidden pattern data/except//interleave\n");
        forbid(kInStart, 1073, "Found forbidden pattern start//interleave\n");
        ret = checkRules(cur->content, (flags & kInOneOrMore) ? flags | kInOneOrMoreInterleave : flags, cur->type);
        break;
      case kExcept:
        ret = checkRules(cur->content,
                         cur->parent != nullptr && cur->parent->type == kData ? flags | kInDataExcept : flags,
                         cur->type);
        break;
      case kData:
        forbid(kInStart, 1089, "Found forbidden pattern start//data\n");
        // The content is walked for its forbidden paths alone; the pattern itself is simple in any
        // case.
        checkRules(cur->content, flags, cur->type);
        ret = kCtSimple;
        break;
      case kValue:
        forbid(kInStart, 1096, "Found forbidden pattern start//value\n");
        checkRules(cur->content, flags, cur->type);
        ret = kCtSimple;
        break;
      case kText:
        forbid(kInList, 1083, "Found forbidden pattern list//text\n");
        forbid(kInDataExcept, 1077, "Found forbidden pattern data/except//text\n");
        forbid(kInStart, 1095, "Found forbidden pattern start//text\n");
        ret = kCtComplex;
        break;
      case kEmpty:
        forbid(kInDataExcept, 1071, "Found forbidden pattern data/except//empty\n");
        forbid(kInStart, 1090, "Found forbidden pattern start//empty\n");
        ret = kCtEmpty;
        break;
      case kChoice:
        checkChoiceDeterminism(cur);
        ret = checkRules(cur->content, flags, cur->type);
        break;
      default: ret = checkRules(cur->content, flags, cur->type); break;
    }
    // A list makes its contents simple whatever they are, which discards an error from repeated
    // data inside it. An except keeps an error, and the default rule treats siblings as a
    // sequence.
    switch (ptype) {
      case kInterleave: break;
      case kChoice: val = maximum(val, ret); break;
      case kList: val = kCtSimple; break;
      case kExcept: val = ret == kCtError ? kCtError : kCtSimple; break;
      default: val = groupCombination(val, ret);
    }
  }
  return val;
}

// All members: 1 when each is nullable, else the first other answer.
int Checker::nullableList(xmlRelaxNGDefinePtr list) {
  // An empty list gives 1, the right answer for a group without members.
  for (xmlRelaxNGDefinePtr m = list; m != nullptr; m = m->next) {
    int r = nullable(m);
    if (r != 1) return r;
  }
  return 1;
}

// The answer is 1, 0, or -1 when the nesting limit is hit. The first two are cached in dflags,
// while -1 is not, so that a failure is not remembered as an answer.
int Checker::nullable(xmlRelaxNGDefinePtr def) {
  if (def->dflags & kMarkNullable) return 1;
  if (def->dflags & kMarkNotNullable) return 0;
  Depth depth(ctxt_);
  if (!deeper(def)) return -1;
  int ret;
  switch (def->type) {
    case kEmpty:
    case kText:
    case kOptional:
    case kZeroOrMore: ret = 1; break;
    case kNoop:
    case kDefine:
    case kRef:
    case kExternalRef:
    case kParentRef:
    case kOneOrMore:
    case kGroup:
    case kInterleave:
    case kStart: ret = nullableList(def->content); break;
    case kChoice:
      ret = 0;
      // The loop stops at the first answer other than 0, be it a nullable branch or a failure.
      for (xmlRelaxNGDefinePtr m = def->content; m != nullptr && ret == 0; m = m->next) ret = nullable(m);
      break;
    default: ret = 0; break;
  }
  if (ret == 1) def->dflags |= kMarkNullable;
  else if (ret == 0) def->dflags |= kMarkNotNullable;
  return ret;
}

// A triage key: the namespace part is none for no namespace.
const xmlChar *keyNs(const xmlRelaxNGDefine *d) { return d->ns != nullptr && d->ns[0] != 0 ? d->ns : nullptr; }

// Adds the triage key of an element or text entry; false when the entry has no key or the key is taken.
bool addTriage(xmlHashTablePtr table, const xmlRelaxNGDefine *entry, void *payload) {
  // A hash sign cannot occur in an XML name, so these two keys never meet a real element name.
  // Adding fails when the key is present and also when memory runs out, and both come back as
  // false.
  if (entry->type == kText) return xmlHashAddEntry2(table, X("#text"), nullptr, payload) == 0;
  if (entry->type != kElement) return false;
  if (entry->name != nullptr) return xmlHashAddEntry2(table, entry->name, keyNs(entry), payload) == 0;
  return xmlHashAddEntry2(table, X("#any"), keyNs(entry), payload) == 0;
}

// A choice that cannot start empty, whose branches start with distinct elements or text, gets a
// table giving the branch a first child selects. Branches that overlap make the choice
// indeterminist, and such a choice is not routed: a child may then start several branches.
void Checker::checkChoiceDeterminism(xmlRelaxNGDefinePtr def) {
  // The mark is set before any work is done. A choice that reaches itself through missingFirst or
  // refusesUnnamed therefore returns here at once, with its other marks not yet set.
  if ((def->dflags & kMarkProcessed) || ctxt_->nbErrors != 0) return;
  def->dflags |= kMarkProcessed;
  // A failed answer of -1 rules out the table just as a nullable choice does.
  bool triable = nullable(def) == 0;
  Lists lists;
  if (!lists.starts.push_back(0)) return outOfMemory();
  for (xmlRelaxNGDefinePtr c = def->content; c != nullptr; c = c->next) collectMember(c, false, &lists);
  if (outOfMemory_) return;
  int shared = lists.anyShared();
  if (shared < 0) return outOfMemory();
  if (shared == 0) def->dflags |= kMarkIndeterminist;
  if (def->dflags & kMarkIndeterminist) triable = false;
  if (!triable) {
    // The filter has to be built first, because findMissing uses its record of the branches that
    // are walked without a child.
    buildFilter(def, lists, false);
    return findMissing(def);
  }
  xmlHashTablePtr table = xmlHashCreate(10);
  if (table == nullptr) return outOfMemory();
  size_t i = 0;
  for (xmlRelaxNGDefinePtr c = def->content; c != nullptr && triable; c = c->next, i++) {
    // A branch without any element or text could never be selected by a child, so the choice gets
    // no table. The keys may also clash inside one branch: group(a, b, a) adds a twice and ends up
    // with a filter instead.
    if (lists.length(i) == 0) triable = false;
    for (size_t k = 0; k < lists.length(i) && triable; k++) triable = addTriage(table, lists.at(i)[k], c);
  }
  if (!triable) {
    // The table is not attached yet and its payloads are borrowed branches, so only the table
    // itself is freed.
    xmlHashFree(table, nullptr);
    findMissing(def);
    return buildFilter(def, lists, true);
  }
  // data holds either this table or a filter, and kMarkTriable or kMarkFiltered tells which. The
  // data and its mark must be set together.
  def->data = table;
  def->dflags |= kMarkTriable;
  findMissing(def);
}

// Where a definition's walk starts: the first member of groups and repetitions of one or more,
// through references.
xmlRelaxNGDefinePtr headOf(xmlRelaxNGDefinePtr def) {
  // The hop limit ends a ring of references. A null result means an empty chain or one that is too
  // long.
  for (int hops = 0; def != nullptr && hops < kMaxNesting; hops++) {
    switch (def->type) {
      case kRef:
      case kParentRef:
      case kExternalRef:
      case kDefine:
      case kGroup:
      case kStart:
      case kNoop:
      case kOneOrMore: def = def->content; break;
      default: return def;
    }
  }
  return nullptr;
}

// The element a definition fails for when no child is left: walked then, it reports only that
// element as missing, and returns a failure. None when the walk may do anything else.
xmlRelaxNGDefinePtr Checker::missingFirst(xmlRelaxNGDefinePtr def) {
  def = headOf(def);
  if (def == nullptr) return nullptr;
  // A walk that starts at an element can report only that element when no child is left.
  if (def->type == kElement) return def;
  if (def->type != kChoice || missingDepth_ >= kMaxNesting) return nullptr;
  missingDepth_++;
  // The inner choice may not have been processed yet, so it is processed now; if it already was,
  // the call returns at once. Its missing field is valid only with the mark tested below.
  checkChoiceDeterminism(def);
  missingDepth_--;
  return (def->dflags & kMarkMissingKnown) ? def->missing : nullptr;
}

void Checker::findMissing(xmlRelaxNGDefinePtr def) {
  // A refusing filter does not change which branches are walked with no child left.
  const auto *filter = (def->dflags & kMarkFiltered) && !(def->dflags & kMarkRefusing)
                           ? static_cast<const xmlRelaxNGChoiceFilter *>(def->data)
                           : nullptr;
  // Keeping none, it lets every branch be walked; a notAllowed one fails adding nothing.
  if (filter != nullptr && filter->nbAlways == 0) filter = nullptr;
  xmlRelaxNGDefinePtr first = nullptr;
  int i = 0;
  for (xmlRelaxNGDefinePtr c = def->content; c != nullptr; c = c->next, i++) {
    // This branch is not walked when no child is left, so it has no say in what is reported.
    if (filter != nullptr && !filter->always[i]) continue;
    xmlRelaxNGDefinePtr head = headOf(c);
    if (head != nullptr && head->type == kNotAllowed) continue;
    xmlRelaxNGDefinePtr m = missingFirst(c);
    // One branch with an unknown outcome makes the whole choice unknown, and the mark stays unset.
    if (m == nullptr) return;
    // The first walked branch supplies the element. For a choice of group(a, b) and c, that is a.
    if (first == nullptr) first = m;
  }
  if (first == nullptr) return;
  def->missing = first;
  def->dflags |= kMarkMissingKnown;
}

// Whether everything a definition matches, short of entering an element, is elements and text.
bool Checker::onlyChildren(xmlRelaxNGDefinePtr def, Seen *seen) {
  Depth depth(ctxt_);
  if (!deeper(def)) return false;
  for (xmlRelaxNGDefinePtr cur = def; cur != nullptr; cur = cur->next) {
    switch (cur->type) {
      case kElement:
      case kText:
      case kEmpty:
      case kNotAllowed: break;
      case kDefine:
        // A define already walked adds nothing and cannot change the answer.
        if (!firstVisit(seen, cur)) break;
        [[fallthrough]];
      case kRef:
      case kExternalRef:
      case kParentRef:
      case kOptional:
      case kZeroOrMore:
      case kOneOrMore:
      case kChoice:
      case kGroup:
      case kInterleave:
        if (!onlyChildren(cur->content, seen)) return false;
        break;
      // Anything that can match or fail without a child, such as an attribute or data, needs its
      // branch walked.
      default: return false;
    }
  }
  // After a lack of memory the walk may have missed something, so the answer is no.
  return !outOfMemory_;
}

// Whether a definition is only alternatives of elements, through references and nested choices.
bool Checker::onlyAlternatives(xmlRelaxNGDefinePtr def, Seen *seen) {
  Depth depth(ctxt_);
  if (!deeper(def)) return false;
  switch (def->type) {
    case kElement: return true;
    case kChoice:
      for (xmlRelaxNGDefinePtr m = def->content; m != nullptr; m = m->next)
        if (!onlyAlternatives(m, seen)) return false;
      return true;
    case kDefine:
      // A define seen before was already judged, and a failure there has ended the walk. The
      // answer is yes unless marking it ran out of memory.
      if (!firstVisit(seen, def)) return !outOfMemory_;
      // Several members in a define form a sequence, so only a define with a single member can be
      // a set of alternatives.
      return def->content != nullptr && def->content->next == nullptr && onlyAlternatives(def->content, seen);
    case kRef:
    case kParentRef:
    case kExternalRef: return def->content != nullptr && onlyAlternatives(def->content, seen);
    default: return false;
  }
}

// Whether a branch's walk starts at an element or a choice that refuses at once any child it
// does not name, or at a notAllowed, which fails adding nothing.
bool Checker::refusesUnnamed(xmlRelaxNGDefinePtr def) {
  def = headOf(def);
  if (def == nullptr) return false;
  if (def->type == kNotAllowed) return true;
  // Only a single fixed name will do; a wildcard or a choice of names cannot be looked up by name.
  if (def->type == kElement) return def->name != nullptr && def->nameClass == nullptr;
  if (def->type != kChoice || missingDepth_ >= kMaxNesting) return false;
  missingDepth_++;
  checkChoiceDeterminism(def);
  missingDepth_--;
  // A choice with a table refuses any child that is not in it. A filtered one does so only if no
  // branch has to be tried regardless of the child.
  if (def->dflags & kMarkTriable) return true;
  if (!(def->dflags & kMarkFiltered)) return false;
  return static_cast<const xmlRelaxNGChoiceFilter *>(def->data)->nbAlways == 0;
}

// Builds a table from a starting name to the branches that can take it, plus the branches that
// must be tried for any child. lists must have been collected from def->content in the same order,
// as list i is used for branch i. With refusing set, a branch is judged by its first step alone,
// otherwise by everything it can match.
void Checker::buildFilter(xmlRelaxNGDefinePtr def, const Lists &lists, bool refusing) {
  size_t count = lists.count();
  // With a single branch there is nothing to narrow down.
  if (count < 2) return;
  auto *filter = static_cast<xmlRelaxNGChoiceFilter *>(xmlMalloc(sizeof(xmlRelaxNGChoiceFilter)));
  if (filter == nullptr) return outOfMemory();
  filter->count = static_cast<int>(count);
  filter->nbAlways = 0;
  filter->firstAlways = -1;
  // Set before the allocations, because the failure path below hands the filter to
  // freeChoiceFilter, which frees this field too.
  filter->heads = nullptr;
  filter->branches = static_cast<xmlRelaxNGDefinePtr *>(xmlMalloc(count * sizeof(xmlRelaxNGDefinePtr)));
  filter->always = static_cast<unsigned char *>(xmlMalloc(count));
  filter->alwaysIndex = static_cast<int *>(xmlMalloc(count * sizeof(int)));
  filter->starts = xmlHashCreate(static_cast<int>(count) * 2);
  if (refusing) filter->heads = static_cast<xmlRelaxNGDefinePtr *>(xmlMalloc(count * sizeof(xmlRelaxNGDefinePtr)));
  if (filter->branches == nullptr || filter->always == nullptr || filter->alwaysIndex == nullptr ||
      filter->starts == nullptr || (refusing && filter->heads == nullptr)) {
    freeChoiceFilter(filter);
    return outOfMemory();
  }
  size_t i = 0;
  for (xmlRelaxNGDefinePtr c = def->content; c != nullptr; c = c->next, i++) {
    filter->branches[i] = c;
    xmlRelaxNGDefinePtr next = c->next;
    // onlyChildren follows next, so the branch is cut from its siblings and joined again right
    // after the test.
    c->next = nullptr;
    Seen seen;
    bool needsChild = refusing ? refusesUnnamed(c) : nullable(c) == 0 && onlyChildren(c, &seen);
    c->next = next;
    for (size_t k = 0; k < lists.length(i) && needsChild; k++) {
      const xmlRelaxNGDefine *entry = lists.at(i)[k];
      // Entries without one fixed name cannot be a key of the table, so their branch goes to those
      // always tried.
      if (entry->type == kElement && (entry->name == nullptr || entry->nameClass != nullptr)) needsChild = false;
      if (entry->type != kElement && entry->type != kText) needsChild = false;
    }
    filter->always[i] = needsChild ? 0 : 1;
    if (refusing) filter->heads[i] = needsChild ? headOf(c) : nullptr;
    if (!needsChild) {
      // firstAlways is kept from the first such branch, and alwaysIndex lists them all in schema
      // order.
      if (filter->nbAlways == 0) filter->firstAlways = static_cast<int>(i);
      filter->alwaysIndex[filter->nbAlways++] = static_cast<int>(i);
    }
    Seen visited;
    // When a branch is nothing but alternative elements, matching the name already decides which
    // element applies, and that element is stored as the leaf.
    bool alternatives = !refusing && needsChild && onlyAlternatives(c, &visited);
    for (size_t k = 0; k < lists.length(i) && needsChild; k++) {
      const xmlRelaxNGDefine *entry = lists.at(i)[k];
      const xmlChar *name = entry->type == kText ? X("#text") : entry->name;
      const xmlChar *ns = entry->type == kText ? nullptr : keyNs(entry);
      auto *list = static_cast<xmlRelaxNGBranchList *>(xmlHashLookup2(filter->starts, name, ns));
      // Branches are entered in rising order, so a branch already in this name's list can only be
      // its last item.
      if (list != nullptr && list->items[list->count - 1].index == static_cast<int>(i)) {
        // A second element of that name in the branch: it is no longer one element.
        list->items[list->count - 1].leaf = nullptr;
        continue;
      }
      int n = list != nullptr ? list->count + 1 : 1;
      // The structure already includes one item, hence n - 1 more. The sizeof does not evaluate
      // list, so a null list does no harm.
      size_t bytes = sizeof(xmlRelaxNGBranchList) + sizeof(list->items[0]) * static_cast<size_t>(n - 1);
      auto *grown = static_cast<xmlRelaxNGBranchList *>(xmlMalloc(bytes));
      if (grown == nullptr) {
        freeChoiceFilter(filter);
        return outOfMemory();
      }
      // The old items have to be copied before the update, which frees the old list through
      // freeBranchList.
      if (list != nullptr) memcpy(grown->items, list->items, sizeof(list->items[0]) * static_cast<size_t>(list->count));
      grown->count = n;
      grown->items[n - 1].index = static_cast<int>(i);
      grown->items[n - 1].leaf = alternatives && entry->type == kElement ? const_cast<xmlRelaxNGDefinePtr>(entry)
                                                                         : nullptr;
      if ((list != nullptr ? xmlHashUpdateEntry2(filter->starts, name, ns, grown, freeBranchList)
                           : xmlHashAddEntry2(filter->starts, name, ns, grown)) != 0) {
        // A list that was not stored is still owned here; those already in the table are freed
        // with the filter.
        xmlFree(grown);
        freeChoiceFilter(filter);
        return outOfMemory();
      }
    }
  }
  // Attached only when complete, so a failure leaves the choice without a filter and without the
  // mark.
  def->data = filter;
  def->dflags |= refusing ? kMarkFiltered | kMarkRefusing : kMarkFiltered;
}

// A none-terminated copy of one list.
xmlRelaxNGDefinePtr *copyList(const Lists &lists, size_t i) {
  // The caller owns the array but not the definitions in it. The extra slot holds the terminator,
  // so an empty list gives an array whose first entry is null, which buildPartition tests for.
  auto *out = static_cast<xmlRelaxNGDefinePtr *>(xmlMalloc((lists.length(i) + 1) * sizeof(xmlRelaxNGDefinePtr)));
  if (out == nullptr) return nullptr;
  for (size_t k = 0; k < lists.length(i); k++) out[k] = lists.at(i)[k];
  out[lists.length(i)] = nullptr;
  return out;
}

// Collects two parallel sets of lists, one list per member, then reports overlaps and builds the
// partition only if there were none.
void Checker::computeInterleave(xmlRelaxNGDefinePtr def) {
  if (ctxt_->nbErrors != 0) return;
  Lists elements, attributes;
  if (!elements.starts.push_back(0) || !attributes.starts.push_back(0)) return outOfMemory();
  for (xmlRelaxNGDefinePtr member = def->content; member != nullptr; member = member->next) {
    collectMember(member, false, &elements);
    collectMember(member, true, &attributes);
    // Only text that is a direct member marks the interleave as mixed, not text nested deeper.
    if (member->type == kText) def->dflags |= kMarkMixed;
  }
  if (outOfMemory_) return;
  // Members are compared pair by pair, each conflict reported, only when some two share a name.
  int elementsApart = elements.anyShared();
  int attributesApart = attributes.anyShared();
  if (elementsApart < 0 || attributesApart < 0) return outOfMemory();
  // The quadratic comparison is worth its cost only to report each conflicting pair; an interleave
  // without overlaps skips it.
  for (size_t i = 0; i < elements.count() && (elementsApart == 0 || attributesApart == 0); i++)
    for (size_t j = i + 1; j < elements.count(); j++) {
      int e = elements.disjoint(i, j);
      int a = attributes.disjoint(i, j);
      if (e < 0 || a < 0) return outOfMemory();
      if (e == 0) parserError(ctxt_, def->node, 1021, "Element or text conflicts in interleave\n");
      if (a == 0) parserError(ctxt_, def->node, 1001, "Attributes conflicts in interleave\n");
    }
  // An interleave that already has its data is left as it is, so the earlier data is not lost.
  if (ctxt_->nbErrors != 0 || def->data != nullptr) return;
  buildPartition(def, elements, attributes);
}

void Checker::buildPartition(xmlRelaxNGDefinePtr def, const Lists &elements, const Lists &attributes) {
  size_t count = elements.count();
  auto *partition = static_cast<xmlRelaxNGPartition *>(xmlMalloc(sizeof(xmlRelaxNGPartition)));
  if (partition == nullptr) return outOfMemory();
  // Zeroed so that freePartition can be called from any failure below, with nbgroups at 0 and the
  // pointers null.
  memset(partition, 0, sizeof(*partition));
  // At least one slot is requested, since an allocation of zero bytes may return null and would be
  // taken for a lack of memory.
  partition->groups = static_cast<xmlRelaxNGPartitionGroup **>(
      xmlMalloc((count != 0 ? count : 1) * sizeof(xmlRelaxNGPartitionGroup *)));
  partition->triage = xmlHashCreate(static_cast<int>(count) + 1);
  if (partition->groups == nullptr || partition->triage == nullptr) {
    freePartition(partition);
    return outOfMemory();
  }
  int determinism = 1;
  xmlRelaxNGDefinePtr member = def->content;
  for (size_t i = 0; i < count; i++, member = member->next) {
    auto *group = static_cast<xmlRelaxNGPartitionGroup *>(xmlMalloc(sizeof(xmlRelaxNGPartitionGroup)));
    if (group != nullptr) {
      group->rule = member;
      // An undecided answer of -1 counts as not nullable.
      group->nullable = nullable(member) == 1;
      group->defs = copyList(elements, i);
      group->attrs = copyList(attributes, i);
    }
    // The group is not in the partition yet, so its parts are freed here and the rest by
    // freePartition.
    if (group == nullptr || group->defs == nullptr || group->attrs == nullptr) {
      if (group != nullptr) {
        xmlFree(group->defs);
        xmlFree(group->attrs);
        xmlFree(group);
      }
      freePartition(partition);
      return outOfMemory();
    }
    // nbgroups grows only with a complete group, so freePartition never meets a half-built one.
    partition->groups[partition->nbgroups++] = group;
    if (elements.length(i) == 0) determinism = 0;
    for (size_t k = 0; k < elements.length(i); k++) {
      const xmlRelaxNGDefine *entry = elements.at(i)[k];
      // Groups are stored as their number plus one, so that group 0 differs from a failed lookup.
      bool added = addTriage(partition->triage, entry, reinterpret_cast<void *>(i + 1));
      // An anyName or nsName with an except routes by namespace only: a routed child is checked.
      if (entry->type == kElement && entry->name == nullptr && entry->nameClass != nullptr) determinism = 2;
      if (!added) determinism = -1;
    }
  }
  def->data = partition;
  if (determinism == 1) partition->flags = kPartDeterminist;
  else if (determinism == 2) partition->flags = kPartDeterminist | kPartNeedsCheck;
  // True when no group has an element or text and all are nullable, so the interleave can be
  // satisfied by nothing at all. This also holds for an interleave without groups.
  bool optionalAttributes = true;
  for (int i = 0; i < partition->nbgroups; i++)
    optionalAttributes = optionalAttributes && partition->groups[i]->defs[0] == nullptr &&
                         partition->groups[i]->nullable;
  if (optionalAttributes) partition->flags |= kPartOptionalAttributes;
  // This weaker condition does not ask for nullable groups. A required attribute is not nullable,
  // so it can set kPartAttributesOnly without kPartOptionalAttributes; at least one attribute must
  // be present.
  bool noChild = true, anyAttribute = false;
  for (int i = 0; i < partition->nbgroups; i++) {
    const xmlRelaxNGPartitionGroup *group = partition->groups[i];
    noChild = noChild && group->defs[0] == nullptr;
    anyAttribute = anyAttribute || group->attrs[0] != nullptr;
  }
  if (noChild && anyAttribute) partition->flags |= kPartAttributesOnly;
}

// Adapter for xmlHashScan: the payload is an interleave definition and data is the checker of the
// running scan.
void interleaveScanner(void *payload, void *data, xmlChar *) {
  static_cast<Checker *>(data)->computeInterleave(static_cast<xmlRelaxNGDefinePtr>(payload));
}

}  // namespace

// Also accepts a filter whose arrays or table are missing, as buildFilter hands over on failure.
// The definitions named in the arrays belong to the schema and are not freed.
void freeChoiceFilter(xmlRelaxNGChoiceFilter *filter) {
  if (filter == nullptr) return;
  xmlFree(filter->branches);
  xmlFree(filter->always);
  xmlFree(filter->alwaysIndex);
  xmlFree(filter->heads);
  if (filter->starts != nullptr) xmlHashFree(filter->starts, freeBranchList);
  xmlFree(filter);
}

void freePartition(xmlRelaxNGPartition *partition) {
  if (partition == nullptr) return;
  for (int i = 0; i < partition->nbgroups; i++) {
    xmlFree(partition->groups[i]->defs);
    xmlFree(partition->groups[i]->attrs);
    xmlFree(partition->groups[i]);
  }
  xmlFree(partition->groups);
  // The triage payloads are group numbers, not memory, so no deallocator is given.
  if (partition->triage != nullptr) xmlHashFree(partition->triage, nullptr);
  xmlFree(partition);
}

void simplifyAndCheck(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGGrammar *top) {
  Checker checker(ctxt);
  // The top list has no parent, so nodes simplified away at its head remain as noops, which the
  // loop below steps over.
  checker.simplify(top->start, nullptr);
  // Leading noops left by simplification give way to their content.
  while (top->start != nullptr && top->start->type == kNoop && top->start->next != nullptr)
    top->start = top->start->content;
  // The walk begins under the start restriction, and kNoop selects the default sequence rule. The
  // returned content type is not needed, because violations have been reported on the way.
  checker.checkRules(top->start, kInStart, kNoop);
}

void checkInterleaves(xmlRelaxNGParserCtxtPtr ctxt) {
  if (ctxt->interleaves == nullptr) return;
  // One checker serves the whole scan, so a nesting or memory error is reported once and not again
  // for each interleave.
  Checker checker(ctxt);
  xmlHashScan(ctxt->interleaves, interleaveScanner, &checker);
}

}  // namespace quorle::relaxng
