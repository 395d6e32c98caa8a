// Groups, choices, optionals and repetitions on the current state or set: a choice's branches are
// routed by the child at the cursor where the grammar allows, and walked on copies of the state
// otherwise; optionals and repetitions gather the ways out they reach.
#include <cstdint>

#include "quorle/hash.h"
#include "quorle/strings.h"
#include "relaxng/validate_shared.h"

namespace quorle::relaxng {

namespace {

// Route answers kept at most (their table is emptied when full).
constexpr size_t kMaxRoutes = 1 << 16;
// A filtered choice of at most this many branches is walked in turn, passing over the branches
// its filter does not keep and making the refusals as it goes: with more, only the kept ones
// are visited, and a refusing choice makes its refusals only when none of them takes the child.
constexpr int kBranchesInTurn = 64;

// The attribute an optional or a repetition holds alone, through references: none when it holds
// anything else, or when `named` and the attribute's name class is not one name.
xmlRelaxNGDefinePtr soleAttribute(xmlRelaxNGDefinePtr def, bool named) {
  for (int hops = 0; def != nullptr && def->next == nullptr && hops < 8; hops++) {
    if (def->type == kAttribute) return def->name != nullptr || !named ? def : nullptr;
    if (def->type != kRef && def->type != kParentRef && def->type != kExternalRef && def->type != kDefine)
      return nullptr;
    def = def->content;
  }
  return nullptr;
}

// Where the walk of a pattern decides whether it can take the child at the cursor, through its first
// members: an element, a choice or notAllowed; none when another kind of pattern comes first.
xmlRelaxNGDefinePtr firstDecider(xmlRelaxNGDefinePtr def) {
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
      case kNotAllowed:
      case kElement:
      case kChoice: return def;
      default: return nullptr;
    }
  }
  return nullptr;
}

// The one element of a single name a pattern holds alone, through references and groups: the
// element the pattern must take first.
xmlRelaxNGDefinePtr soleElement(xmlRelaxNGDefinePtr def) {
  for (int hops = 0; def != nullptr && def->next == nullptr && hops < 8; hops++) {
    if (def->type == kElement) return def->name != nullptr && def->nameClass == nullptr ? def : nullptr;
    if (def->type != kRef && def->type != kParentRef && def->type != kExternalRef && def->type != kDefine &&
        def->type != kGroup)
      return nullptr;
    def = def->content;
  }
  return nullptr;
}

// Whether a pattern that must take `element` first certainly fails before a child, because the child
// is an element of another name.
bool cannotStart(xmlRelaxNGDefinePtr element, xmlNodePtr node) {
  return element != nullptr && element->type == kElement && node != nullptr && node->type == XML_ELEMENT_NODE &&
         !xmlStrEqual(node->name, element->name);
}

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

}  // namespace

xmlRelaxNGDefinePtr contentLead(xmlRelaxNGDefinePtr def) {
  switch (def->type) {
    case kOptional: {
      xmlRelaxNGDefinePtr attribute = soleAttribute(def->content, true);
      return attribute != nullptr ? attribute : firstDecider(def->content);
    }
    case kZeroOrMore:
    case kOneOrMore: {
      xmlRelaxNGDefinePtr attribute = soleAttribute(def->content, false);
      return attribute != nullptr ? attribute : soleElement(def->content);
    }
    default: return nullptr;
  }
}

}  // namespace quorle::relaxng

using namespace quorle::relaxng;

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

bool _xmlRelaxNGValidCtxt::headRefuses(xmlRelaxNGDefinePtr decider) {
  xmlNodePtr node = skipIgnored(state->seq);
  switch (decider->type) {
    case kNotAllowed: return true;
    case kElement:
      if (node == nullptr || node->type != XML_ELEMENT_NODE) return true;
      return decider->name != nullptr && !xmlStrEqual(decider->name, node->name);
    case kChoice:
      // With no child left, a routed choice may still end well through an attribute or a datatype.
      return (decider->dflags & kMarkTriable) && node != nullptr &&
             routeOf(static_cast<xmlHashTablePtr>(decider->data), node) == nullptr;
    default: return false;
  }
}

int _xmlRelaxNGValidCtxt::validateOptional(xmlRelaxNGDefinePtr def) {
  // An optional attribute the element does not have matches nothing; one it has is taken when its
  // value matches, in place, since the way without it is then dead (see below).
  xmlRelaxNGDefinePtr lead = leadOf(def);
  if (lead != nullptr && lead->type == kAttribute) {
    xmlRelaxNGDefinePtr attribute = lead;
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
  if (lead != nullptr && headRefuses(lead)) return 0;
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
  xmlRelaxNGDefinePtr lead = leadOf(def);
  if (lead != nullptr && lead->type == kAttribute) return repeatAttribute(def, lead);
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
    // A pass that must start with an element of another name takes nothing: the state is only a
    // way out. With nothing left to take a pass can only reach this state again, and one known to
    // leave no fault then is not made.
    bool atEnd = state->seq == nullptr && state->nbAttrLeft == 0 && !tooDeep;
    if ((atEnd && endPasses.quiet(def, depth)) || cannotStart(lead, skipIgnored(state->seq))) {
      releaseState(state);
      state = nullptr;
      continue;
    }
    size_t level = errors.size();
    int ret = validateDefinitionList(def->content);
    if (atEnd && errors.size() == level && !tooDeep) endPasses.remember(def, depth);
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
  const int kept = filter->nbAlways + nbNamed;
  ValidStates *collected = nullptr;
  int walked = 0, a = 0, k = 0;
  while (a < filter->nbAlways || k < nbNamed) {
    int always = a < filter->nbAlways ? filter->alwaysIndex[a] : INT32_MAX;
    int naming = k < nbNamed ? named->items[k].index : INT32_MAX;
    int i = always < naming ? always : naming;
    if (always == i) a++;
    if (naming == i) k++;
    if (filter->branches[i]->dflags & kMarkRepeatsBranch) continue;
    bool last = ++walked == kept;
    // The last is walked on the state itself, unless a refusing choice keeps that for its refusals.
    bool onBefore = last && !refusing;
    state = onBefore ? before : copyState(before);
    if (onBefore) before = nullptr;
    states = nullptr;
    if (state == nullptr) break;
    if (validateDefinition(filter->branches[i]) != 0) {
      dropCurrent();
      continue;
    }
    if (last && collected == nullptr && errors.size() >= level && hasWays()) {
      // The one branch that took the child: what it leaves is the choice's, with no set to gather it in.
      flags = oldflags;
      releaseState(before);
      popErrors(level);
      return 0;
    }
    if (!collectCurrent(collected)) break;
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
    // Its walk would leave the states and faults an earlier branch's left.
    if (branch->dflags & kMarkRepeatsBranch) continue;
    refusedAsElsewhere = false;  // the walk adds faults of its own
    bool last = ++walked == takers;
    state = last ? before : copyState(before);
    if (last) before = nullptr;
    states = nullptr;
    if (state == nullptr) break;
    ret = validateDefinition(branch);
    if (ret == 0 && last && collected == nullptr && errors.size() >= level && hasWays()) {
      // The one branch that took the child: what it leaves is the choice's, with no set to gather it in.
      flags = oldflags;
      popErrors(level);
      return 0;
    }
    if (ret == 0) {
      if (!collectCurrent(collected)) break;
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
