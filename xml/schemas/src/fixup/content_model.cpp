// Content particles become automata of the core: element and wildcard transitions carry the
// component they stand for, occurrence bounds become counters, all groups the core's all
// transitions. The particle tree is walked with a stack of frames, so nesting takes no machine stack.
#include "fixup/content_model.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "automata_bounds.h"
#include "model/parser_context.h"
#include "model/pointer_map.h"
#include "model/reporting.h"
#include "parse/annotations.h"
#include "quorle/automata.h"
#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "quorle/strings.h"

namespace quorle::schemas {

namespace {

constexpr int kUnboundedLimit = UNBOUNDED - 1;

bool unbounded(int max) { return max > kUnboundedLimit; }

// Counter bounds of a repeated element, wildcard, choice or substitution group.
int counterMin(int m) { return m <= 0 ? 0 : m - 1; }
int counterMax(int max) { return unbounded(max) ? UNBOUNDED : max - 1; }

SubstGroup *recordOf(xmlSchemaConstructionCtxt *con, const xmlSchemaElement *elem) {
  if (con->substGroups == nullptr) return nullptr;
  return static_cast<SubstGroup *>(xmlHashLookup2(con->substGroups, elem->name, elem->targetNamespace));
}

void freeGroup(void *payload, xmlChar *) {
  auto *group = static_cast<SubstGroup *>(payload);
  itemListFree(group->direct);
  itemListFree(group->members);
  xmlFree(group);
}

// The declaration's record, made when it has none; nullptr when memory ran out.
SubstGroup *ensureRecord(xmlSchemaConstructionCtxt *con, xmlSchemaElementPtr elem) {
  SubstGroup *group = recordOf(con, elem);
  if (group != nullptr) return group;
  group = static_cast<SubstGroup *>(xmlMalloc(sizeof(SubstGroup)));
  if (group == nullptr || xmlHashAddEntry2(con->substGroups, elem->name, elem->targetNamespace, group) != 0) {
    xmlFree(group);
    return nullptr;
  }
  *group = SubstGroup{elem, nullptr, nullptr, -1, false};
  return group;
}

constexpr int kByExtension = 1, kByRestriction = 2;

// The derivation methods on the way from the type up to the ancestor; -1 when it does not derive
// from it (everything derives from anyType; a simple type derived from a member of a union derives
// from the union).
int derivationMethods(const xmlSchemaType *type, const xmlSchemaType *ancestor) {
  int methods = 0;
  const bool toAnyType = ancestor->type == XML_SCHEMA_TYPE_BASIC && ancestor->builtInType == XML_SCHEMAS_ANYTYPE;
  for (const xmlSchemaType *t = type; t != nullptr; t = t->baseType) {
    if (t == ancestor) return methods;
    if (t->type == XML_SCHEMA_TYPE_BASIC && t->builtInType == XML_SCHEMAS_ANYTYPE) break;
    methods |= (t->flags & XML_SCHEMAS_TYPE_DERIVATION_METHOD_EXTENSION) ? kByExtension : kByRestriction;
  }
  if (toAnyType) return methods;
  // The members of a union are flattened and never the union itself, so this ends.
  if (ancestor->flags & XML_SCHEMAS_TYPE_VARIETY_UNION)
    for (const xmlSchemaTypeLink *l = ancestor->memberTypes; l != nullptr; l = l->next)
      if (int m = derivationMethods(type, l->type); m >= 0) return m;
  return -1;
}

// The member's type must derive from the head's by methods the head leaves open (3047).
bool derivesForHead(xmlSchemaParserCtxtPtr ctxt, xmlSchemaElementPtr elem, xmlSchemaElementPtr head) {
  if (elem->subtypes == nullptr || head->subtypes == nullptr || elem->subtypes == head->subtypes) return true;
  int methods = derivationMethods(elem->subtypes, head->subtypes);
  int final = 0;
  if (head->flags & XML_SCHEMAS_ELEM_FINAL_EXTENSION) final |= kByExtension;
  if (head->flags & XML_SCHEMAS_ELEM_FINAL_RESTRICTION) final |= kByRestriction;
  if (methods >= 0 && (methods & final) == 0) return true;
  Text type = formatQName(elem->subtypes->targetNamespace, elem->subtypes->name);
  Text headName = formatQName(head->targetNamespace, head->name);
  Text headType = formatQName(head->subtypes->targetNamespace, head->subtypes->name);
  pCustomError(ctxt, XML_SCHEMAP_E_PROPS_CORRECT_4, elem, elem->node,
               "The type definition '%s' was either rejected by the substitution group affiliation '%s', or not "
               "validly derived from its type definition '%s'",
               type.x_str(), headName.x_str(), headType.x_str());
  return false;
}

// A head blocks the member when it or a type on the way blocks a derivation method used.
bool blockedBy(const xmlSchemaElement *elem, const xmlSchemaElement *head) {
  if (elem->subtypes == nullptr || head->subtypes == nullptr || elem->subtypes == head->subtypes) return false;
  int methods = derivationMethods(elem->subtypes, head->subtypes);
  if (methods < 0) return true;
  int blocking = 0;
  if (head->flags & XML_SCHEMAS_ELEM_BLOCK_EXTENSION) blocking |= kByExtension;
  if (head->flags & XML_SCHEMAS_ELEM_BLOCK_RESTRICTION) blocking |= kByRestriction;
  for (const xmlSchemaType *t = elem->subtypes; t != nullptr && t->type == XML_SCHEMA_TYPE_COMPLEX; t = t->baseType) {
    if (t->flags & XML_SCHEMAS_TYPE_BLOCK_EXTENSION) blocking |= kByExtension;
    if (t->flags & XML_SCHEMAS_TYPE_BLOCK_RESTRICTION) blocking |= kByRestriction;
    if (t == head->subtypes) break;
  }
  return (blocking & methods) != 0;
}

// The head's substitution group, made on first need from the direct members down: every
// declaration below it that is neither abstract nor blocked by the head, in the order their
// affiliations were entered. nullptr when the head has no record or memory ran out (reported).
SubstGroup *substGroupOf(xmlSchemaParserCtxtPtr ctxt, xmlSchemaElementPtr head) {
  xmlSchemaConstructionCtxt *con = ctxt->constructor;
  SubstGroup *group = recordOf(con, head);
  if (group == nullptr || group->expanded) return group;
  group->expanded = true;
  struct Found {
    xmlSchemaElementPtr elem;
    int entered;
  };
  suite::growable<Found, XmlHeap> found;
  suite::growable<SubstGroup *, XmlHeap> stack;
  PointerSet seen;
  const bool open = !(head->flags & XML_SCHEMAS_ELEM_BLOCK_SUBSTITUTION);
  bool ok = stack.push_back(group) && seen.insert(group) >= 0;
  while (ok && !stack.empty()) {
    SubstGroup *g = stack.back();
    stack.pop_back();
    for (int i = 0; ok && g->direct != nullptr && i < g->direct->nbItems; i++) {
      auto *member = static_cast<xmlSchemaElementPtr>(g->direct->items[i]);
      SubstGroup *record = recordOf(con, member);
      const int fresh = record != nullptr ? seen.insert(record) : 0;
      ok = fresh >= 0;
      if (fresh <= 0) continue;
      if (open && !(member->flags & XML_SCHEMAS_ELEM_ABSTRACT) && !blockedBy(member, head))
        ok = found.push_back({member, record->entered});
      ok = ok && stack.push_back(record);
    }
  }
  std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.entered < b.entered; });
  for (const Found &f : found) ok = ok && addItemSize(&group->members, 5, f.elem) == 0;
  if (!ok) {
    memoryError(&ctxt->reporter, "building a substitution group", nullptr);
    return nullptr;
  }
  if (group->members != nullptr) head->flags |= kElemSubstGroupHead;
  return group;
}

// Whether the declaration heads a substitution group with members, the group made if need be.
bool headsGroup(xmlSchemaParserCtxtPtr ctxt, xmlSchemaElementPtr e) {
  substGroupOf(ctxt, e);
  return (e->flags & kElemSubstGroupHead) != 0;
}

// Builds a particle into the automaton. Quiet, what is wrong makes the build faulty instead of being
// reported; without a parser context (a validation building a model left to it) it is quiet, counts
// against no budget and knows only the substitution group heads fixup marked.
class Builder {
 public:
  Builder(xmlSchemaParserCtxtPtr ctxt, xmlAutomataPtr am, bool quiet)
      : ctxt_(ctxt), am_(am), state_(xmlAutomataGetInitState(am)), quiet_(quiet || ctxt == nullptr) {}
  ~Builder() { xmlHashFree(declared_, nullptr); }
  Builder(const Builder &) = delete;
  Builder &operator=(const Builder &) = delete;
  bool build(xmlSchemaParticlePtr particle);
  xmlAutomataStatePtr state() const { return state_; }
  bool overBudget() const { return overBudget_; }
  bool faulty() const { return faulty_; }
  bool usedGroups() const { return usedGroups_; }

 private:
  struct Frame {
    xmlSchemaParticlePtr particle;
    xmlSchemaParticlePtr next;  // the child to build next
    xmlAutomataStatePtr start, loop, end, join, branch;
    int counter;
    bool started, joinPending;
  };

  bool heads(xmlSchemaElementPtr e) {
    return ctxt_ != nullptr ? headsGroup(ctxt_, e) : (e->flags & kElemSubstGroupHead) != 0;
  }
  void internal(const char *message, const xmlChar *s1 = nullptr) {
    if (quiet_) faulty_ = true;
    else internalError(&ctxt_->reporter, "xmlSchemaBuildAContentModel", message, s1);
  }
  bool element(xmlSchemaParticlePtr p);
  bool consistent(xmlSchemaElementPtr e);
  bool wildcard(xmlSchemaParticlePtr p);
  bool allGroup(xmlSchemaParticlePtr p);
  bool substGroup(xmlSchemaParticlePtr p, int counter, xmlAutomataStatePtr end);
  // One step of a sequence or choice frame; true when the frame is done.
  bool sequenceStep(Frame &f, suite::growable<Frame, XmlHeap> &stack);
  bool choiceStep(Frame &f, suite::growable<Frame, XmlHeap> &stack);
  xmlAutomataStatePtr elementTransition(xmlAutomataStatePtr from, xmlAutomataStatePtr to, xmlSchemaElementPtr e) {
    return xmlAutomataNewTransition2(am_, from, to, e->name, e->targetNamespace, e);
  }

  xmlSchemaParserCtxtPtr ctxt_;
  xmlAutomataPtr am_;
  xmlAutomataStatePtr state_;
  bool ok_ = true;
  bool overBudget_ = false;
  const bool quiet_;
  bool faulty_ = false;
  bool usedGroups_ = false;
  xmlHashTablePtr declared_ = nullptr;  // the first declaration of each element name met
};

// Element Declarations Consistent: the declarations of one name in one content model share their type.
bool Builder::consistent(xmlSchemaElementPtr e) {
  if (declared_ == nullptr && (declared_ = xmlHashCreate(8)) == nullptr) return false;
  auto *first = static_cast<xmlSchemaElementPtr>(xmlHashLookup2(declared_, e->name, e->targetNamespace));
  if (first == nullptr) return xmlHashAddEntry2(declared_, e->name, e->targetNamespace, e) == 0;
  if (first == e || first->subtypes == e->subtypes) return true;
  if (quiet_) {
    faulty_ = true;
  } else {
    Text name = formatQName(e->targetNamespace, e->name);
    pCustomError(ctxt_, XML_SCHEMAP_NOT_DETERMINISTIC, e, e->node,
                 "The content model declares the element '%s' again with another type", name.x_str());
  }
  return true;
}

bool Builder::substGroup(xmlSchemaParticlePtr p, int counter, xmlAutomataStatePtr end) {
  auto *head = static_cast<xmlSchemaElementPtr>(p->children);
  const xmlAutomataStatePtr start = state_;
  if (end == nullptr) end = xmlAutomataNewState(am_);
  usedGroups_ = true;
  SubstGroup *group = ctxt_ != nullptr ? substGroupOf(ctxt_, head) : nullptr;
  if (group == nullptr && quiet_) {
    faulty_ = true;
    return true;
  }
  if (group == nullptr) {
    raise(&ctxt_->reporter, XML_ERR_ERROR, XML_SCHEMAP_INTERNAL_ERROR, p->node,
          "Internal error: xmlSchemaBuildContentModelForSubstGroup, declaration is marked having a subst. group but "
          "none available.\n",
          head->name);
    return true;
  }
  auto each = [&](auto step) {
    step(head);
    for (int i = 0; group->members != nullptr && i < group->members->nbItems; i++)
      step(static_cast<xmlSchemaElementPtr>(group->members->items[i]));
  };
  if (counter >= 0) {
    xmlAutomataStatePtr tmp = xmlAutomataNewCountedTrans(am_, start, nullptr, counter);
    each([&](xmlSchemaElementPtr x) { elementTransition(tmp, end, x); });
  } else if (p->maxOccurs == 1) {
    each([&](xmlSchemaElementPtr x) { xmlAutomataNewEpsilon(am_, elementTransition(start, nullptr, x), end); });
  } else {
    int c = xmlAutomataNewCounter(am_, counterMin(p->minOccurs), counterMax(p->maxOccurs));
    xmlAutomataStatePtr hop = xmlAutomataNewState(am_);
    each([&](xmlSchemaElementPtr x) { xmlAutomataNewEpsilon(am_, elementTransition(start, nullptr, x), hop); });
    xmlAutomataNewCountedTrans(am_, hop, start, c);
    xmlAutomataNewCounterTrans(am_, hop, end, c);
  }
  if (p->minOccurs == 0) xmlAutomataNewEpsilon(am_, start, end);
  state_ = end;
  return true;
}

bool Builder::element(xmlSchemaParticlePtr p) {
  auto *e = static_cast<xmlSchemaElementPtr>(p->children);
  if (!consistent(e)) return false;
  if (heads(e)) return substGroup(p, -1, nullptr);
  if (e->flags & XML_SCHEMAS_ELEM_ABSTRACT) return true;
  const xmlAutomataStatePtr start = state_;
  const int m = p->minOccurs, max = p->maxOccurs;
  if (max == 1) {
    state_ = elementTransition(start, nullptr, e);
    if (m == 0) xmlAutomataNewEpsilon(am_, start, state_);
  } else if (unbounded(max) && m <= 1) {
    state_ = elementTransition(start, nullptr, e);
    elementTransition(state_, state_, e);
    if (m == 0) xmlAutomataNewEpsilon(am_, start, state_);
  } else {
    xmlAutomataStatePtr loop = xmlAutomataNewEpsilon(am_, start, nullptr);
    int c = xmlAutomataNewCounter(am_, counterMin(m), counterMax(max));
    xmlAutomataStatePtr hop = elementTransition(loop, nullptr, e);
    xmlAutomataNewCountedTrans(am_, hop, loop, c);
    state_ = xmlAutomataNewCounterTrans(am_, hop, nullptr, c);
    if (m == 0) xmlAutomataNewEpsilon(am_, loop, state_);
  }
  return state_ != nullptr;
}

bool Builder::wildcard(xmlSchemaParticlePtr p) {
  auto *w = static_cast<xmlSchemaWildcardPtr>(p->children);
  const xmlAutomataStatePtr start = state_;
  xmlAutomataStatePtr end = xmlAutomataNewState(am_);
  const bool once = p->maxOccurs == 1;
  xmlAutomataStatePtr join = once ? end : xmlAutomataNewState(am_);
  const xmlChar *any = BAD_CAST "*";
  if (w->any) {
    xmlAutomataNewEpsilon(am_, xmlAutomataNewTransition2(am_, start, nullptr, any, any, w), join);
    xmlAutomataNewEpsilon(am_, xmlAutomataNewTransition2(am_, start, nullptr, any, nullptr, w), join);
  } else if (w->nsSet != nullptr) {
    for (xmlSchemaWildcardNsPtr ns = w->nsSet; ns != nullptr; ns = ns->next)
      xmlAutomataNewEpsilon(am_, xmlAutomataNewTransition2(am_, start, nullptr, any, ns->value, w), join);
  } else if (w->negNsSet != nullptr) {
    xmlAutomataNewNegTrans(am_, start, join, any, w->negNsSet->value, w);
  }
  if (!once) {
    int c = xmlAutomataNewCounter(am_, counterMin(p->minOccurs), counterMax(p->maxOccurs));
    xmlAutomataNewCountedTrans(am_, join, start, c);
    xmlAutomataNewCounterTrans(am_, join, end, c);
  }
  if (p->minOccurs == 0) xmlAutomataNewEpsilon(am_, start, end);
  state_ = end;
  return end != nullptr;
}

bool Builder::allGroup(xmlSchemaParticlePtr p) {
  auto *group = static_cast<xmlSchemaModelGroupPtr>(p->children);
  if (group->children == nullptr) return true;
  const xmlAutomataStatePtr start = state_;
  bool matchesAny = false;
  for (xmlSchemaParticlePtr child = group->children; child != nullptr; child = child->next) {
    state_ = start;
    auto *e = static_cast<xmlSchemaElementPtr>(child->children);
    if (e == nullptr) {
      internal("<element> particle has no term");
      return true;
    }
    if (heads(e)) {
      int c = xmlAutomataNewCounter(am_, child->minOccurs, child->maxOccurs);
      substGroup(child, c, start);
    } else if (child->minOccurs == 1 && child->maxOccurs == 1) {
      xmlAutomataNewOnceTrans2(am_, start, start, e->name, e->targetNamespace, 1, 1, e);
    } else if (child->minOccurs == 0 && child->maxOccurs == 1) {
      xmlAutomataNewCountTrans2(am_, start, start, e->name, e->targetNamespace, 0, 1, e);
    } else {
      continue;
    }
    matchesAny = true;
  }
  // Children that may not occur leave a group that matches only the empty content.
  if (!matchesAny) {
    state_ = start;
    return true;
  }
  state_ = xmlAutomataNewAllTrans(am_, state_, nullptr, p->minOccurs == 0 ? 1 : 0);
  return state_ != nullptr;
}

bool Builder::sequenceStep(Frame &f, suite::growable<Frame, XmlHeap> &stack) {
  const int m = f.particle->minOccurs, max = f.particle->maxOccurs;
  const bool plain = (m == 1 && max == 1) || (max <= 1 && m <= 1);
  if (!f.started) {
    f.started = true;
    f.start = state_;
    f.next = static_cast<xmlSchemaModelGroupPtr>(f.particle->children)->children;
    if (!plain) {
      f.loop = xmlAutomataNewEpsilon(am_, state_, nullptr);
      state_ = f.loop;
      if (unbounded(max) && m > 1) f.counter = xmlAutomataNewCounter(am_, m - 1, UNBOUNDED);
      else if (!unbounded(max)) f.counter = xmlAutomataNewCounter(am_, m - 1, max - 1);
    }
  }
  if (f.next != nullptr) {
    Frame child{};
    child.particle = f.next;
    f.next = f.next->next;
    ok_ = stack.push_back(child);
    return false;
  }
  if (plain) {
    if (m == 0) xmlAutomataNewEpsilon(am_, f.start, state_);
  } else if (unbounded(max) && m <= 1) {
    xmlAutomataNewEpsilon(am_, state_, f.loop);
    state_ = xmlAutomataNewEpsilon(am_, state_, nullptr);
    if (m == 0) xmlAutomataNewEpsilon(am_, f.loop, state_);
  } else {
    xmlAutomataStatePtr tail = state_;
    xmlAutomataNewCountedTrans(am_, tail, f.loop, f.counter);
    state_ = xmlAutomataNewCounterTrans(am_, tail, nullptr, f.counter);
    if (m == 0) xmlAutomataNewEpsilon(am_, f.loop, state_);
  }
  return true;
}

bool Builder::choiceStep(Frame &f, suite::growable<Frame, XmlHeap> &stack) {
  const bool once = f.particle->maxOccurs == 1;
  // As for sequences, an unbounded choice needed at most once loops back without a counter: a
  // counted loop would make a second, counting way to each alternative's own repetition.
  const bool uncounted = unbounded(f.particle->maxOccurs) && f.particle->minOccurs <= 1;
  if (!f.started) {
    f.started = true;
    f.start = state_;
    f.end = xmlAutomataNewState(am_);
    f.next = static_cast<xmlSchemaModelGroupPtr>(f.particle->children)->children;
    if (!once) {
      if (!uncounted)
        f.counter = xmlAutomataNewCounter(am_, counterMin(f.particle->minOccurs), counterMax(f.particle->maxOccurs));
      f.join = xmlAutomataNewState(am_);
      f.branch = xmlAutomataNewState(am_);
    }
  }
  if (f.joinPending) {
    xmlAutomataNewEpsilon(am_, state_, once ? f.end : f.join);
    f.joinPending = false;
  }
  if (f.next != nullptr) {
    state_ = once ? f.start : f.branch;
    Frame child{};
    child.particle = f.next;
    f.next = f.next->next;
    f.joinPending = true;
    ok_ = stack.push_back(child);
    return false;
  }
  if (!once) {
    xmlAutomataNewEpsilon(am_, f.start, f.branch);
    if (uncounted) {
      xmlAutomataNewEpsilon(am_, f.join, f.branch);
      xmlAutomataNewEpsilon(am_, f.join, f.end);
    } else {
      xmlAutomataNewCountedTrans(am_, f.join, f.branch, f.counter);
      xmlAutomataNewCounterTrans(am_, f.join, f.end, f.counter);
    }
  }
  if (f.particle->minOccurs == 0) xmlAutomataNewEpsilon(am_, f.start, f.end);
  state_ = f.end;
  return true;
}

// A repeated group whose one particle is an element without upper bound, (a{p,}){m,n}, matches
// what a{m*p,} matches (with m at least 1, or p at most 1 so that the empty content is in both);
// built so, the model needs no counter around the element's own loop, which would give each
// repetition two ways in and make a deterministic model look ambiguous.
bool repeatsOneUnboundedElement(const xmlSchemaParticle *group, xmlSchemaParticle *merged) {
  auto *term = static_cast<const xmlSchemaType *>(group->children);
  if (term == nullptr || (term->type != XML_SCHEMA_TYPE_SEQUENCE && term->type != XML_SCHEMA_TYPE_CHOICE) ||
      group->maxOccurs == 1)
    return false;
  const xmlSchemaParticle *only = static_cast<const xmlSchemaModelGroup *>(group->children)->children;
  if (only == nullptr || only->next != nullptr || only->children == nullptr ||
      static_cast<const xmlSchemaType *>(only->children)->type != XML_SCHEMA_TYPE_ELEMENT ||
      !unbounded(only->maxOccurs) || (group->minOccurs == 0 && only->minOccurs > 1))
    return false;
  *merged = *only;
  const long long min = static_cast<long long>(group->minOccurs) * only->minOccurs;
  merged->minOccurs = min > kUnboundedLimit ? kUnboundedLimit : static_cast<int>(min);
  return true;
}

bool Builder::build(xmlSchemaParticlePtr particle) {
  if (particle == nullptr) {
    internal("particle is NULL");
    return true;
  }
  suite::growable<Frame, XmlHeap> stack;
  Frame first{};
  first.particle = particle;
  if (!stack.push_back(first)) return false;
  while (ok_ && !stack.empty()) {
    // Frames are copied out and back, since pushing a child may move the stack.
    const size_t top = stack.size() - 1;
    Frame f = stack[top];
    if (!f.started && ctxt_ != nullptr && ++ctxt_->constructor->modelTerms > kMaxModelTerms) {
      overBudget_ = true;
      return false;
    }
    auto *term = static_cast<xmlSchemaType *>(f.particle->children);
    bool done = true;
    xmlSchemaParticle merged;
    if (!f.started && repeatsOneUnboundedElement(f.particle, &merged)) {
      ok_ = element(&merged);
    } else if (term != nullptr) {
      switch (term->type) {
        case XML_SCHEMA_TYPE_ELEMENT: ok_ = element(f.particle); break;
        case XML_SCHEMA_TYPE_ANY: ok_ = wildcard(f.particle); break;
        case XML_SCHEMA_TYPE_ALL: ok_ = allGroup(f.particle); break;
        case XML_SCHEMA_TYPE_SEQUENCE: done = sequenceStep(f, stack); break;
        case XML_SCHEMA_TYPE_CHOICE: done = choiceStep(f, stack); break;
        case XML_SCHEMA_TYPE_GROUP: break;
        default: {
          Text message("found unexpected term of type '%s' in content model");
          internal(message.c_str(), BAD_CAST itemTypeToStr(term->type));
        }
      }
    }
    if (!ok_) break;
    if (done) {
      // Children pushed above sit after the frame; none are left when it is done.
      stack.truncate(top);
    } else {
      stack[top] = f;
    }
  }
  return ok_;
}

}  // namespace

int addSubstGroupMember(xmlSchemaParserCtxtPtr ctxt, xmlSchemaElementPtr elem) {
  xmlSchemaConstructionCtxt *con = ctxt->constructor;
  if (elem->refDecl == nullptr) return 0;
  if (!(elem->flags & XML_SCHEMAS_ELEM_GLOBAL)) {
    pCustomError(ctxt, XML_SCHEMAP_E_PROPS_CORRECT_3, elem, elem->node,
                 "Only global element declarations can have a substitution group affiliation");
    return XML_SCHEMAP_E_PROPS_CORRECT_3;
  }
  if (con->substGroups == nullptr) {
    con->substGroups = xmlHashCreateDict(10, ctxt->dict);
    if (con->substGroups == nullptr) return -1;
  }
  auto circular = [&] {
    Text self = formatQName(elem->targetNamespace, elem->name);
    Text to = formatQName(elem->refDecl->targetNamespace, elem->refDecl->name);
    pCustomError(ctxt, XML_SCHEMAP_E_PROPS_CORRECT_6, elem, elem->node,
                 "The element declaration '%s' defines a circular substitution group to element declaration '%s'",
                 self.x_str(), to.x_str());
    return XML_SCHEMAP_E_PROPS_CORRECT_6;
  };
  if (elem->refDecl == elem) return circular();
  if (!derivesForHead(ctxt, elem, elem->refDecl)) return ctxt->reporter.err;
  // Up the chain of heads until one known to lead to no cycle, the top, a cycle above the
  // declaration (marked on the way) or the declaration itself. Heads are marked known only after
  // a walk that met no cycle, so each chain is walked once whatever its number of members.
  suite::growable<xmlSchemaElementPtr, XmlHeap> visited;
  bool acyclic = true, onCycle = false, ok = true;
  for (xmlSchemaElementPtr head = elem->refDecl; head != nullptr; head = head->refDecl) {
    if (head->flags & kElemAffiliationWalked) break;
    if (head == elem || (head->flags & kElemMarked)) {
      onCycle = head == elem;
      acyclic = false;
      break;
    }
    if (!(ok = visited.push_back(head))) break;
    head->flags |= kElemMarked;
  }
  for (xmlSchemaElementPtr head : visited) {
    head->flags &= ~kElemMarked;
    if (acyclic && ok) head->flags |= kElemAffiliationWalked;
  }
  if (onCycle) return circular();
  if (acyclic && ok) elem->flags |= kElemAffiliationWalked;
  SubstGroup *group = ok ? ensureRecord(con, elem->refDecl) : nullptr;
  SubstGroup *own = group != nullptr ? ensureRecord(con, elem) : nullptr;
  if (own == nullptr || addItemSize(&group->direct, 5, elem) != 0) {
    memoryError(&ctxt->reporter, "adding a substitution group member", nullptr);
    return -1;
  }
  own->entered = con->substEntries++;
  return 0;
}

void freeSubstGroups(xmlSchemaConstructionCtxt *con) {
  xmlHashFree(con->substGroups, freeGroup);
  con->substGroups = nullptr;
}

namespace {

bool hasContentModel(const xmlSchemaType *type) {
  return type->subtypes != nullptr &&
         (type->contentType == XML_SCHEMA_CONTENT_ELEMENTS || type->contentType == XML_SCHEMA_CONTENT_MIXED);
}

struct Compiled {
  xmlRegexpPtr model = nullptr;  // kept when not deterministic
  bool faulty = false;  // anything reported, or that would have been
  bool usedGroups = false;  // the model has substitution groups
  bool limited = false;  // refused as too large
  int ret = 0;  // 0, the code after reporting, or -1
};

// A model refused for a limit of the schema's or of its automaton: a refusal of the schema, with
// the type whose model met it, not a failure of the library.
void reportLimit(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type, bool particles, const char *bound) {
  if (particles) {
    char limit[24];
    snprintf(limit, sizeof limit, "%ld", kMaxModelTerms);
    pCustomError(ctxt, XML_SCHEMAP_INTERNAL_ERROR, type, type->node,
                 "The content models of the schema are too large to be built: they pass the limit of %s particles",
                 BAD_CAST limit);
  } else {
    pCustomError(ctxt, XML_SCHEMAP_INTERNAL_ERROR, type, type->node,
                 "The content model is too large to be built: its automaton passes the limit of %s", BAD_CAST bound);
  }
}

// Builds and compiles the type's content particle. Loud, a model that is not deterministic is
// reported (3070) and kept; quiet, faults are only noted.
Compiled compileModel(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type, bool quiet) {
  Compiled out;
  xmlAutomataPtr am = xmlNewAutomata();
  if (am == nullptr) {
    out.faulty = true;
    if (!quiet)
      (*__xmlGenericError())(*__xmlGenericErrorContext(), "Cannot create automata for complex type %s\n",
                             type->name != nullptr ? reinterpret_cast<const char *>(type->name) : "(null)");
    return out;
  }
  const int before = quiet ? 0 : ctxt->reporter.nberrors;
  Builder builder(ctxt, am, quiet);
  const bool built = builder.build(static_cast<xmlSchemaParticlePtr>(type->subtypes));
  out.faulty = !built || builder.faulty();
  out.usedGroups = builder.usedGroups();
  if (!built) {
    // The schema's particle budget or the automaton's own bound: a refusal, not a lack of memory.
    const char *bound = xmlAutomataReachedBound(am);
    xmlFreeAutomata(am);
    out.limited = builder.overBudget() || bound != nullptr;
    if (!quiet && out.limited) reportLimit(ctxt, type, builder.overBudget(), bound);
    else if (!quiet) memoryError(&ctxt->reporter, "building a content model", type->node);
    out.ret = out.limited && !quiet ? ctxt->reporter.err : -1;
    return out;
  }
  xmlAutomataSetFinalState(am, builder.state());
  out.model = xmlAutomataCompile(am);
  const char *bound = out.model == nullptr ? xmlAutomataReachedBound(am) : nullptr;
  xmlFreeAutomata(am);
  if (out.model == nullptr) {
    out.faulty = true;
    out.limited = bound != nullptr;
    if (!quiet && out.limited) reportLimit(ctxt, type, false, bound);
    else if (!quiet)
      pCustomError(ctxt, XML_SCHEMAP_INTERNAL_ERROR, type, type->node, "Failed to compile the content model");
  } else if (xmlRegexpIsDeterminist(out.model) != 1) {
    out.faulty = true;
    if (!quiet)
      pCustomError(ctxt, XML_SCHEMAP_NOT_DETERMINISTIC, type, type->node, "The content model is not determinist");
  }
  if (!quiet && ctxt->reporter.nberrors != before) out.ret = ctxt->reporter.err;
  return out;
}

}  // namespace

void DeferredModels::note(xmlSchemaTypePtr type) {
  const xmlSchemaType *base = type->baseType;
  if (!(type->flags & XML_SCHEMAS_TYPE_DERIVATION_METHOD_EXTENSION) || base == nullptr || base == type ||
      !hasContentModel(type) || !hasContentModel(base))
    return;
  const auto *outer = static_cast<const xmlSchemaParticle *>(type->subtypes);
  const auto *baseParticle = static_cast<const xmlSchemaParticle *>(base->subtypes);
  const auto *group = static_cast<const xmlSchemaModelGroup *>(outer->children);
  if (outer->minOccurs != 1 || outer->maxOccurs != 1 || group == nullptr || group->type != XML_SCHEMA_TYPE_SEQUENCE)
    return;
  const xmlSchemaParticle *first = group->children;
  if (first == nullptr || first->children != baseParticle->children || first->minOccurs != baseParticle->minOccurs ||
      first->maxOccurs != baseParticle->maxOccurs)
    return;
  // Without memory for the notes the models they would spare are built now, as any others.
  const int i = static_cast<int>(noted_.size());
  if (index_.find(type) >= 0 || !noted_.push_back({type, -1, -1}) || index_.insert(type, i) < 0) return;
  extension_.insert(base, i);
}

int DeferredModels::lastOf(const xmlSchemaType *type) {
  const int from = extension_.find(type);
  if (from < 0) return -1;
  // Down the chain to its last type or to one whose last is known, then that noted on the way.
  int i = from;
  while (noted_[i].last < 0) {
    const int next = extension_.find(noted_[i].type);
    if (next < 0) noted_[i].last = i;
    else i = next;
  }
  const int last = noted_[i].last;
  for (int j = from; noted_[j].last < 0; j = extension_.find(noted_[j].type)) noted_[j].last = last;
  return last;
}

bool DeferredModels::clean(xmlSchemaParserCtxtPtr ctxt, int last) {
  xmlSchemaTypePtr type = noted_[last].type;
  signed char &verdict = noted_[last].verdict;
  if (verdict < 0 && type->contModel != nullptr) verdict = 0;
  if (verdict < 0) {
    // Built quietly, so that a faulty model is reported in its own turn as ever; a faulty build
    // leaves the budget as it found it.
    const long terms = ctxt->constructor->modelTerms;
    Compiled out = compileModel(ctxt, type, true);
    const bool ok = !out.faulty && !out.usedGroups;
    if (ok) {
      type->contModel = out.model;
    } else {
      if (out.model != nullptr) xmlRegFreeRegexp(out.model);
      ctxt->constructor->modelTerms = terms;
    }
    verdict = ok ? 1 : 0;
  }
  return verdict == 1;
}

int DeferredModels::build(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type) {
  if (type->contModel != nullptr || !hasContentModel(type)) return 0;
  const int last = lastOf(type);
  if (last >= 0 && clean(ctxt, last)) {
    type->flags |= kTypeModelDeferred;
    return 0;
  }
  Compiled out = compileModel(ctxt, type, false);
  type->contModel = out.model;
  limited_ = limited_ || out.limited;
  if (const int i = index_.find(type); i >= 0 && noted_[i].verdict < 0)
    noted_[i].verdict = out.faulty || out.usedGroups ? 0 : 1;
  return out.ret;
}

xmlRegexpPtr contentModelOf(xmlSchemaTypePtr type) {
  std::atomic_ref<xmlRegexpPtr> slot(type->contModel);
  xmlRegexpPtr model = slot.load(std::memory_order_acquire);
  if (model != nullptr || !(type->flags & kTypeModelDeferred)) return model;
  Compiled out = compileModel(nullptr, type, true);
  if (out.faulty || out.usedGroups) {
    if (out.model != nullptr) xmlRegFreeRegexp(out.model);
    return nullptr;
  }
  // Validations sharing the schema may build it at once: the first to store it wins.
  xmlRegexpPtr stored = nullptr;
  if (slot.compare_exchange_strong(stored, out.model, std::memory_order_acq_rel)) return out.model;
  xmlRegFreeRegexp(out.model);
  return stored;
}

}  // namespace quorle::schemas
