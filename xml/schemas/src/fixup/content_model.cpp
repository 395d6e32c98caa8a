// Content particles become automata of the core: element and wildcard transitions carry the
// component they stand for, occurrence bounds become counters, all groups the core's all
// transitions. The particle tree is walked with a stack of frames, so nesting takes no machine stack.
#include "fixup/content_model.h"

#include <cstdio>

#include "automata_bounds.h"
#include "model/reporting.h"
#include "parse/annotations.h"
#include "parse/parser_context.h"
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

SubstGroup *groupOf(xmlSchemaConstructionCtxt *con, const xmlSchemaElement *head) {
  if (con->substGroups == nullptr) return nullptr;
  return static_cast<SubstGroup *>(xmlHashLookup2(con->substGroups, head->name, head->targetNamespace));
}

void freeGroup(void *payload, xmlChar *) {
  auto *group = static_cast<SubstGroup *>(payload);
  itemListFree(group->members);
  xmlFree(group);
}

constexpr int kByExtension = 1, kByRestriction = 2;

// The derivation methods on the way from the type up to the ancestor; -1 when it does not derive
// from it (everything derives from anyType).
int derivationMethods(const xmlSchemaType *type, const xmlSchemaType *ancestor) {
  int methods = 0;
  const bool toAnyType = ancestor->type == XML_SCHEMA_TYPE_BASIC && ancestor->builtInType == XML_SCHEMAS_ANYTYPE;
  for (const xmlSchemaType *t = type; t != nullptr; t = t->baseType) {
    if (t == ancestor) return methods;
    if (t->type == XML_SCHEMA_TYPE_BASIC && t->builtInType == XML_SCHEMAS_ANYTYPE) break;
    methods |= (t->flags & XML_SCHEMAS_TYPE_DERIVATION_METHOD_EXTENSION) ? kByExtension : kByRestriction;
  }
  return toAnyType ? methods : -1;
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

class Builder {
 public:
  Builder(xmlSchemaParserCtxtPtr ctxt, xmlAutomataPtr am) : ctxt_(ctxt), am_(am), state_(xmlAutomataGetInitState(am)) {}
  bool build(xmlSchemaParticlePtr particle);
  xmlAutomataStatePtr state() const { return state_; }
  bool overBudget() const { return overBudget_; }

 private:
  struct Frame {
    xmlSchemaParticlePtr particle;
    xmlSchemaParticlePtr next;  // the child to build next
    xmlAutomataStatePtr start, loop, end, join, branch;
    int counter;
    bool started, joinPending;
  };

  bool element(xmlSchemaParticlePtr p);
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
};

bool Builder::substGroup(xmlSchemaParticlePtr p, int counter, xmlAutomataStatePtr end) {
  auto *head = static_cast<xmlSchemaElementPtr>(p->children);
  const xmlAutomataStatePtr start = state_;
  if (end == nullptr) end = xmlAutomataNewState(am_);
  SubstGroup *group = groupOf(ctxt_->constructor, head);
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
  if (e->flags & kElemSubstGroupHead) return substGroup(p, -1, nullptr);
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
  for (xmlSchemaParticlePtr child = group->children; child != nullptr; child = child->next) {
    state_ = start;
    auto *e = static_cast<xmlSchemaElementPtr>(child->children);
    if (e == nullptr) {
      internalError(&ctxt_->reporter, "xmlSchemaBuildAContentModel", "<element> particle has no term");
      return true;
    }
    if (e->flags & kElemSubstGroupHead) {
      int c = xmlAutomataNewCounter(am_, child->minOccurs, child->maxOccurs);
      substGroup(child, c, start);
    } else if (child->minOccurs == 1 && child->maxOccurs == 1) {
      xmlAutomataNewOnceTrans2(am_, start, start, e->name, e->targetNamespace, 1, 1, e);
    } else if (child->minOccurs == 0 && child->maxOccurs == 1) {
      xmlAutomataNewCountTrans2(am_, start, start, e->name, e->targetNamespace, 0, 1, e);
    }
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
  if (!f.started) {
    f.started = true;
    f.start = state_;
    f.end = xmlAutomataNewState(am_);
    f.next = static_cast<xmlSchemaModelGroupPtr>(f.particle->children)->children;
    if (!once) {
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
    xmlAutomataNewCountedTrans(am_, f.join, f.branch, f.counter);
    xmlAutomataNewCounterTrans(am_, f.join, f.end, f.counter);
  }
  if (f.particle->minOccurs == 0) xmlAutomataNewEpsilon(am_, f.start, f.end);
  state_ = f.end;
  return true;
}

bool Builder::build(xmlSchemaParticlePtr particle) {
  if (particle == nullptr) {
    internalError(&ctxt_->reporter, "xmlSchemaBuildAContentModel", "particle is NULL");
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
    if (!f.started && ++ctxt_->constructor->modelTerms > kMaxModelTerms) {
      overBudget_ = true;
      return false;
    }
    auto *term = static_cast<xmlSchemaType *>(f.particle->children);
    bool done = true;
    if (term != nullptr) {
      switch (term->type) {
        case XML_SCHEMA_TYPE_ELEMENT: ok_ = element(f.particle); break;
        case XML_SCHEMA_TYPE_ANY: ok_ = wildcard(f.particle); break;
        case XML_SCHEMA_TYPE_ALL: ok_ = allGroup(f.particle); break;
        case XML_SCHEMA_TYPE_SEQUENCE: done = sequenceStep(f, stack); break;
        case XML_SCHEMA_TYPE_CHOICE: done = choiceStep(f, stack); break;
        case XML_SCHEMA_TYPE_GROUP: break;
        default: {
          Text message("found unexpected term of type '%s' in content model");
          internalError(&ctxt_->reporter, "xmlSchemaBuildAContentModel", message.c_str(),
                        BAD_CAST itemTypeToStr(term->type));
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
  // Every head up the chain takes the declaration; meeting it again is a circular affiliation. Heads
  // are marked on the way, so a cycle above the declaration ends the walk too.
  suite::growable<xmlSchemaElementPtr, XmlHeap> visited;
  int ret = 0;
  for (xmlSchemaElementPtr head = elem->refDecl; head != nullptr && ret == 0; head = head->refDecl) {
    if (head == elem) {
      Text self = formatQName(elem->targetNamespace, elem->name);
      Text to = formatQName(elem->refDecl->targetNamespace, elem->refDecl->name);
      pCustomError(ctxt, XML_SCHEMAP_E_PROPS_CORRECT_6, elem, elem->node,
                   "The element declaration '%s' defines a circular substitution group to element declaration '%s'",
                   self.x_str(), to.x_str());
      ret = XML_SCHEMAP_E_PROPS_CORRECT_6;
      break;
    }
    if ((head->flags & kElemMarked) || !visited.push_back(head)) break;
    head->flags |= kElemMarked;
    if (head == elem->refDecl && !derivesForHead(ctxt, elem, head)) {
      ret = ctxt->reporter.err;
      break;
    }
    if ((elem->flags & XML_SCHEMAS_ELEM_ABSTRACT) || (head->flags & XML_SCHEMAS_ELEM_BLOCK_SUBSTITUTION) ||
        blockedBy(elem, head))
      continue;
    SubstGroup *group = groupOf(con, head);
    if (group == nullptr) {
      group = static_cast<SubstGroup *>(xmlMalloc(sizeof(SubstGroup)));
      if (group == nullptr || xmlHashAddEntry2(con->substGroups, head->name, head->targetNamespace, group) != 0) {
        xmlFree(group);
        ret = -1;
        break;
      }
      group->head = head;
      group->members = nullptr;
      head->flags |= kElemSubstGroupHead;
    }
    if (addItemSize(&group->members, 5, elem) != 0) ret = -1;
  }
  for (xmlSchemaElementPtr head : visited) head->flags &= ~kElemMarked;
  if (ret < 0) memoryError(&ctxt->reporter, "adding a substitution group member", nullptr);
  return ret;
}

void freeSubstGroups(xmlSchemaConstructionCtxt *con) {
  xmlHashFree(con->substGroups, freeGroup);
  con->substGroups = nullptr;
}

int buildContentModel(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type) {
  if (type->contModel != nullptr || type->subtypes == nullptr ||
      (type->contentType != XML_SCHEMA_CONTENT_ELEMENTS && type->contentType != XML_SCHEMA_CONTENT_MIXED))
    return 0;
  xmlAutomataPtr am = xmlNewAutomata();
  if (am == nullptr) {
    (*__xmlGenericError())(*__xmlGenericErrorContext(), "Cannot create automata for complex type %s\n",
                           type->name != nullptr ? reinterpret_cast<const char *>(type->name) : "(null)");
    return 0;
  }
  const int before = ctxt->reporter.nberrors;
  Builder builder(ctxt, am);
  if (!builder.build(static_cast<xmlSchemaParticlePtr>(type->subtypes))) {
    // The schema's particle budget or the automaton's own bound: a refusal, not a lack of memory.
    const bool tooLarge = builder.overBudget() || xmlAutomataReachedTransitionBound(am);
    xmlFreeAutomata(am);
    if (tooLarge) {
      pCustomError(ctxt, XML_SCHEMAP_INTERNAL_ERROR, type, type->node,
                   "The content models of the schema are too large to be built");
    } else {
      memoryError(&ctxt->reporter, "building a content model", type->node);
    }
    return -1;
  }
  xmlAutomataSetFinalState(am, builder.state());
  type->contModel = xmlAutomataCompile(am);
  if (type->contModel == nullptr) {
    pCustomError(ctxt, XML_SCHEMAP_INTERNAL_ERROR, type, type->node, "Failed to compile the content model");
  } else if (xmlRegexpIsDeterminist(type->contModel) != 1) {
    pCustomError(ctxt, XML_SCHEMAP_NOT_DETERMINISTIC, type, type->node, "The content model is not determinist");
  }
  xmlFreeAutomata(am);
  return ctxt->reporter.nberrors != before ? ctxt->reporter.err : 0;
}

}  // namespace quorle::schemas
