// Interleaves: each child is routed to the member that can take it, and the members match their
// children as chains of their own.
#include <algorithm>
#include <cstdint>

#include "relaxng/validate_shared.h"

namespace quorle::relaxng {

namespace {

// Positions of routed children kept at most between checks that are not nested (the table is then
// emptied).
constexpr size_t kMaxRoutedPositions = 1 << 16;
// An interleave no end of which is reached gives the faults of the walks of this many of its
// longest ends: enough for what a message shows of a small one, and linear work for a large one.
constexpr size_t kFaultEnds = 16;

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

// Fields kept for each member of an interleave whose ends are worked out, on the context's counts.
enum MemberField : size_t {
  kOffset,  // where its places are in the stops (one more than its children)
  kLength,  // its children before the end at hand
  kFirst,  // its outcomes at its stop for that end: from kFirst to kLast
  kLast,
  kEnd,  // the end of its outcomes
  kPick,  // the outcome the way at hand takes
  kMade,  // the vector of the outcome the way last made took
  kFields
};

bool sameAttributes(const ValidState *a, const ValidState *b) {
  if (a->nbAttrs != b->nbAttrs || a->nbAttrLeft != b->nbAttrLeft) return false;
  for (int i = 0; i < a->nbAttrs; i++)
    if (a->attrs[i] != b->attrs[i]) return false;
  return true;
}

uintptr_t attributesHash(const ValidState *s) {
  auto h = static_cast<uintptr_t>(s->nbAttrLeft) * 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < s->nbAttrs; i++) h = (h ^ reinterpret_cast<uintptr_t>(s->attrs[i])) * 0x9E3779B97F4A7C15ull;
  return h;
}

// Takes from `way` the attributes another state of the same element has taken.
void leaveTaken(ValidState *way, const ValidState *taken) {
  for (int i = 0; i < way->nbAttrs; i++)
    if (taken->nbAttrs == 0 || taken->attrs[i] == nullptr) way->attrs[i] = nullptr;
  int left = 0;
  for (int i = 0; i < way->nbAttrs; i++) left += way->attrs[i] != nullptr;
  way->nbAttrLeft = left;
  settleAttributes(way);
}

}  // namespace

}  // namespace quorle::relaxng

using namespace quorle::relaxng;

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
      int ret = validateMixedPair(partition);
      flags = oldflags;
      return ret;
    }
  }
  // Attributes only, each member optional, and none left to take: nothing to match.
  if ((partition->flags & kPartOptionalAttributes) && state->nbAttrLeft == 0) {
    flags = oldflags;
    return 0;
  }
  // No member can take a child and one can take an attribute: the interleave routes no child and
  // its ends need not be worked out.
  if (partition->flags & kPartAttributesOnly) return validateAttributeMembers(partition, level, oldflags);
  // Each child is routed to the member that can take it; the members then match their children
  // chained by rewriting the sibling links for the time of the check. The routed children and the
  // chains' heads and tails live on the context's stacks, as interleaves nest; they are reached by
  // position, since nested checks may move them.
  size_t nodeBase = interleaveNodes.size();
  size_t chainBase = interleaveChains.size();
  bool memory = !interleaveChains.resize(chainBase + 2 * static_cast<size_t>(partition->nbgroups), nullptr);
  xmlNodePtr rest = routeInterleaved(partition, &memory);
  size_t nbRouted = interleaveNodes.size() - nodeBase;
  ValidState *before = state;
  state = nullptr;
  ValidStates *result = memory ? nullptr : newStates(1);
  // The interleave may end after any of the children routed: each end whose children every member
  // takes completely is a way on, the longest first.
  flags |= kIgnorable;
  size_t walks = result != nullptr && !memory ? interleaveEnds(partition, nodeBase, chainBase, before, rest, result)
                                              : 0;
  for (size_t end = nbRouted + 1; walks > 0 && end-- > 0; walks--) {
    ValidStates *ways = waysEndingAt(partition, nodeBase, chainBase, before, end);
    if (ways == nullptr) continue;
    xmlNodePtr on = end < nbRouted ? interleaveNodes[nodeBase + end].node : rest;
    for (int i = 0; i < ways->nbState; i++) {
      ways->tabState[i]->seq = on;
      addState(result, ways->tabState[i]);
    }
    ways->nbState = 0;
    releaseStates(ways, false);
  }
  interleaveNodes.truncate(nodeBase);
  interleaveChains.truncate(chainBase);
  flags = oldflags;
  if (result == nullptr || result->nbState == 0) {
    releaseStates(result, true);
    if (memory) memoryError("validating\n");
    // At the element whose content it is.
    reportAt(before->node, [&] { addError(XML_RELAXNG_ERR_INTERSEQ); });
    releaseState(before);
    return -1;
  }
  releaseState(before);
  states = result;
  popErrors(level);
  return 0;
}

int _xmlRelaxNGValidCtxt::validateAttributeMembers(const xmlRelaxNGPartition *partition, size_t level, int oldflags) {
  // No child is routed: the interleave ends where it starts, each member matching on the ways the
  // members before it left.
  xmlNodePtr rest = skipIgnored(state->seq);
  xmlNodePtr element = state->node;
  flags |= kIgnorable;
  ValidStates *ways = newStates(1);
  if (ways != nullptr) addState(ways, state);
  else releaseState(state);
  state = nullptr;
  for (int g = 0; g < partition->nbgroups && ways != nullptr && ways->nbState > 0; g++)
    ways = matchMember(partition, g, nullptr, ways);
  flags = oldflags;
  if (ways == nullptr || ways->nbState == 0) {
    releaseStates(ways, true);
    reportAt(element, [&] { addError(XML_RELAXNG_ERR_INTERSEQ); });
    return -1;
  }
  // Ways a member passed over still stand where the interleave started: once they all stand after
  // it, equal ones are kept once.
  ValidStates *result = newStates(ways->nbState);
  for (int i = 0; i < ways->nbState; i++) {
    ways->tabState[i]->seq = rest;
    if (result != nullptr) addState(result, ways->tabState[i]);
    else releaseState(ways->tabState[i]);
  }
  ways->nbState = 0;
  releaseStates(ways, false);
  if (result == nullptr) {
    reportAt(element, [&] { addError(XML_RELAXNG_ERR_INTERSEQ); });
    return -1;
  }
  states = result;
  popErrors(level);
  return 0;
}

int _xmlRelaxNGValidCtxt::validateMixedPair(const xmlRelaxNGPartition *partition) {
  // Text is passed over: only the other member is left to match, and its held-back faults stay
  // with it.
  state->seq = skipIgnored(state->seq);
  xmlRelaxNGDefinePtr rule = partition->groups[0]->rule->type == kText ? partition->groups[1]->rule
                                                                       : partition->groups[0]->rule;
  int ret = validateDefinition(rule);
  if (state != nullptr) state->seq = skipIgnored(state->seq);
  else if (states != nullptr)
    for (int i = 0; i < states->nbState; i++) states->tabState[i]->seq = skipIgnored(states->tabState[i]->seq);
  return ret;
}

xmlNodePtr _xmlRelaxNGValidCtxt::routeInterleaved(const xmlRelaxNGPartition *partition, bool *memory) {
  const int count = partition->nbgroups;
  xmlNodePtr cur = skipIgnored(state->seq);
  // Members of attributes only take no child.
  while (cur != nullptr && !*memory && !(partition->flags & kPartOptionalAttributes)) {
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
    *memory = !interleaveNodes.push_back(RoutedNode{cur, cur->next, g});
    cur = skipIgnored(cur->next);
  }
  return cur;
}

ValidStates *_xmlRelaxNGValidCtxt::waysEndingAt(const xmlRelaxNGPartition *partition, size_t nodeBase, size_t chainBase,
                                                const ValidState *before, size_t end) {
  const int count = partition->nbgroups;
  const size_t nbRouted = interleaveNodes.size() - nodeBase;
  auto routed = [&](size_t i) -> RoutedNode & { return interleaveNodes[nodeBase + i]; };
  auto head = [&](int g) -> xmlNodePtr & { return interleaveChains[chainBase + static_cast<size_t>(g)]; };
  auto tail = [&](int g) -> xmlNodePtr & { return interleaveChains[chainBase + static_cast<size_t>(count + g)]; };
  for (int g = 0; g < count; g++) head(g) = tail(g) = nullptr;
  const intptr_t outerLinks = rewriteLinks();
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
  for (int g = 0; g < count && ways != nullptr && ways->nbState > 0; g++)
    ways = matchMember(partition, g, head(g), ways);
  // The links as they were, whatever the members made of them.
  for (size_t i = 0; i < nbRouted; i++) routed(i).node->next = routed(i).next;
  linkContext = outerLinks;
  return ways;
}

bool _xmlRelaxNGValidCtxt::memberPasses(const xmlRelaxNGPartition *partition, int g, const ValidState *s) {
  // A member of attributes only, none of which the element has, matches nothing.
  const xmlRelaxNGPartitionGroup *group = partition->groups[g];
  if (group->defs[0] != nullptr || !group->nullable) return false;
  if (partition->nbgroups > 64) return !holdsAttributeOf(s, group->attrs);
  if (s->nbAttrLeft == 0) return true;
  for (int i = 0; i < s->nbAttrs; i++)
    if (s->attrs[i] != nullptr && ((membersTaking(partition, s->attrs[i]) >> g) & 1)) return false;
  return true;
}

ValidStates *_xmlRelaxNGValidCtxt::matchMember(const xmlRelaxNGPartition *partition, int g, xmlNodePtr chain,
                                               ValidStates *ways) {
  const xmlRelaxNGPartitionGroup *group = partition->groups[g];
  auto passes = [&](const ValidState *s) { return memberPasses(partition, g, s); };
  bool allPass = true;
  for (int i = 0; i < ways->nbState && allPass; i++) allPass = passes(ways->tabState[i]);
  if (allPass) return ways;
  ValidStates *after = newStates(1);
  if (after == nullptr) {
    releaseStates(ways, true);
    return nullptr;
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
    state->seq = chain;
    int res = validateDefinition(group->rule);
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
  if (after->nbState == 0 && leftOver != nullptr) addError(XML_RELAXNG_ERR_INTEREXTRA, leftOver->name);
  return after;
}

size_t _xmlRelaxNGValidCtxt::keepVector(intptr_t check, const xmlRelaxNGPartitionGroup *group, size_t vectorBase,
                                        ValidState *s) {
  // Vector keys name the member in their last pointer, where the positions' keys have none.
  TableKey key{check, reinterpret_cast<const void *>(attributesHash(s)), nullptr, group};
  const void *known = routedPositions.find(key);
  if (known != nullptr) {
    auto v = reinterpret_cast<uintptr_t>(known);
    if (sameAttributes(interleaveVectors[vectorBase + v - 1], s)) {
      releaseState(s);
      return v;
    }
  }
  if (!interleaveVectors.push_back(s)) {
    releaseState(s);
    return SIZE_MAX;
  }
  size_t v = interleaveVectors.size() - vectorBase;
  // A failure only keeps a later equal vector apart.
  if (known == nullptr) (void)routedPositions.insert(key, reinterpret_cast<void *>(v));
  return v;
}

size_t _xmlRelaxNGValidCtxt::interleaveEnds(const xmlRelaxNGPartition *partition, size_t nodeBase, size_t chainBase,
                                            const ValidState *before, xmlNodePtr rest, ValidStates *result) {
  // Each member is run once over all its children: its walk over the whole chain passes where a
  // walk over a part of it would stop, so the places it can stop at say which ends of the
  // interleave every member reaches. The members' attributes cannot overlap, so what each takes
  // is found on its own run from the state before, and a way on takes what all of them took there.
  // A text child is taken with the text after it in its chain, where an end may fall between
  // them: interleaves that route text are walked end by end.
  const int count = partition->nbgroups;
  const size_t nbRouted = interleaveNodes.size() - nodeBase;
  for (size_t i = 0; i < nbRouted; i++)
    if (interleaveNodes[nodeBase + i].node->type != XML_ELEMENT_NODE) return SIZE_MAX;
  const size_t level = errors.size();
  // The scratch of this check is on the context's stacks, reached by position as nested checks
  // may move it.
  const size_t countBase = interleaveCounts.size();
  const size_t stopBase = interleaveStops.size();
  const size_t outcomeBase = interleaveOutcomes.size();
  const size_t vectorBase = interleaveVectors.size();
  const size_t groups = static_cast<size_t>(count);
  auto field = [&](MemberField f, int g) -> size_t & {
    return interleaveCounts[countBase + f * groups + static_cast<size_t>(g)];
  };
  auto within = [&](size_t i) -> size_t & { return interleaveCounts[countBase + kFields * groups + i]; };
  auto reached = [&](size_t at) -> unsigned char & { return interleaveStops[stopBase + at]; };
  auto takesAttributes = [&](int g) { return partition->groups[g]->attrs[0] != nullptr; };
  // Positions of earlier checks stay in the table under their own numbers; it is emptied only
  // when no check is under way.
  if (countBase == 0 && routedPositions.size() > kMaxRoutedPositions) routedPositions.clear();
  const intptr_t check = ++interleaveChecks;
  bool ok = interleaveCounts.resize(countBase + kFields * groups + nbRouted, 0) &&
            interleaveStops.resize(stopBase + nbRouted + groups, 0);
  auto head = [&](int g) -> xmlNodePtr & { return interleaveChains[chainBase + static_cast<size_t>(g)]; };
  auto tail = [&](int g) -> xmlNodePtr & { return interleaveChains[chainBase + static_cast<size_t>(count + g)]; };
  for (int g = 0; ok && g < count; g++) head(g) = tail(g) = nullptr;
  const intptr_t outerLinks = rewriteLinks();
  for (size_t i = 0; ok && i < nbRouted; i++) {
    const RoutedNode &r = interleaveNodes[nodeBase + i];
    within(i) = field(kLength, r.group)++;
    if (head(r.group) == nullptr) head(r.group) = r.node;
    else tail(r.group)->next = r.node;
    tail(r.group) = r.node;
    ok = routedPositions.insert(TableKey{check, r.node, nullptr, nullptr}, reinterpret_cast<void *>(i + 1));
  }
  for (int g = 0; ok && g < count; g++) {
    if (tail(g) != nullptr) tail(g)->next = nullptr;
    if (g > 0) field(kOffset, g) = field(kOffset, g - 1) + field(kLength, g - 1) + 1;
  }
  for (int g = 0; ok && g < count; g++) {
    const xmlRelaxNGPartitionGroup *group = partition->groups[g];
    if (memberPasses(partition, g, before)) {
      reached(field(kOffset, g)) = 1;
      if (takesAttributes(g)) ok = interleaveOutcomes.push_back(MemberOutcome{g, 0, 0});
      continue;
    }
    // A member that takes no attribute reads only where it is: it runs without the element's
    // attributes, which it would copy at each way it makes.
    state = takesAttributes(g) ? copyState(before) : copyPlace(before);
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
      size_t at = field(kLength, g);
      if (left != nullptr) {
        auto found = reinterpret_cast<uintptr_t>(routedPositions.find(TableKey{check, left, nullptr, nullptr}));
        at = found != 0 ? within(found - 1) : SIZE_MAX;
      }
      if (at == SIZE_MAX) {
        releaseState(s);
        return;
      }
      reached(field(kOffset, g) + at) = 1;
      if (!takesAttributes(g)) {
        releaseState(s);
        return;
      }
      size_t vector = 0;
      if (s->nbAttrLeft == before->nbAttrLeft) releaseState(s);
      else vector = keepVector(check, group, vectorBase, s);
      ok = ok && vector != SIZE_MAX && interleaveOutcomes.push_back(MemberOutcome{g, at, vector});
    };
    if (res == 0 && state != nullptr) stop(state);
    else if (res == 0 && states != nullptr)
      for (int k = 0; k < states->nbState; k++) stop(states->tabState[k]);
    if (res == 0 && states != nullptr) releaseStates(states, false);
    else if (res != 0) dropCurrent();
    state = nullptr;
    states = nullptr;
    // A member that stops nowhere fails every end: as in the walk of one end, the members after
    // it are not run.
    bool stops = false;
    for (size_t at = 0; at <= field(kLength, g) && !stops; at++) stops = reached(field(kOffset, g) + at) != 0;
    if (!stops) break;
  }
  for (size_t i = 0; i < nbRouted; i++) interleaveNodes[nodeBase + i].node->next = interleaveNodes[nodeBase + i].next;
  linkContext = outerLinks;
  // Each member's outcomes, the latest places first, as the ends are met.
  std::sort(interleaveOutcomes.begin() + outcomeBase, interleaveOutcomes.end(),
            [](const MemberOutcome &a, const MemberOutcome &b) {
              return a.group != b.group ? a.group < b.group : a.at > b.at;
            });
  for (size_t i = outcomeBase; ok && i < interleaveOutcomes.size(); i++) {
    int g = interleaveOutcomes[i].group;
    if (i == outcomeBase || interleaveOutcomes[i - 1].group != g) field(kFirst, g) = i;
    field(kEnd, g) = i + 1;
  }
  // The ends, longest first, with the children each member has before them. The way last made is
  // kept for the next end while the outcomes it took stay the same.
  ValidState *made = nullptr;
  auto addWay = [&](xmlNodePtr on) {
    bool same = made != nullptr;
    for (int g = 0; g < count && same; g++)
      same = !takesAttributes(g) || interleaveOutcomes[field(kPick, g)].vector == field(kMade, g);
    if (!same) {
      releaseState(made);
      made = copyState(before);
      if (made == nullptr) return false;
      for (int g = 0; g < count; g++) {
        if (!takesAttributes(g)) continue;
        size_t v = field(kMade, g) = interleaveOutcomes[field(kPick, g)].vector;
        if (v != 0) leaveTaken(made, interleaveVectors[vectorBase + v - 1]);
      }
    }
    ValidState *s = copyState(made);
    if (s == nullptr) return false;
    s->seq = on;
    addState(result, s);
    return true;
  };
  for (size_t end = nbRouted + 1; ok && end-- > 0;) {
    bool every = true;
    for (int g = 0; g < count && every; g++) every = reached(field(kOffset, g) + field(kLength, g)) != 0;
    if (every) {
      // Each member that takes attributes has outcomes at its stop: every choice of one of them
      // for each such member is a way on.
      for (int g = 0; g < count; g++) {
        if (!takesAttributes(g)) continue;
        size_t &first = field(kFirst, g);
        while (first < field(kEnd, g) && interleaveOutcomes[first].at > field(kLength, g)) first++;
        size_t last = first;
        while (last < field(kEnd, g) && interleaveOutcomes[last].at == field(kLength, g)) last++;
        field(kLast, g) = last;
        field(kPick, g) = first;
      }
      xmlNodePtr on = end < nbRouted ? interleaveNodes[nodeBase + end].node : rest;
      for (bool more = true; ok && more;) {
        ok = addWay(on);
        int g = count;
        while (g-- > 0) {
          if (!takesAttributes(g)) continue;
          if (++field(kPick, g) < field(kLast, g)) break;
          field(kPick, g) = field(kFirst, g);
        }
        more = g >= 0;
      }
    }
    if (end > 0) field(kLength, interleaveNodes[nodeBase + end - 1].group)--;
  }
  releaseState(made);
  for (size_t i = vectorBase; i < interleaveVectors.size(); i++) releaseState(interleaveVectors[i]);
  interleaveVectors.truncate(vectorBase);
  interleaveOutcomes.truncate(outcomeBase);
  interleaveCounts.truncate(countBase);
  interleaveStops.truncate(stopBase);
  if (ok && result->nbState > 0) return 0;
  // Memory ran out, and the ends are walked one by one; or no end is reached, and the longest are,
  // for the faults they give.
  for (int i = 0; i < result->nbState; i++) releaseState(result->tabState[i]);
  result->nbState = 0;
  result->indexed = 0;
  popErrors(level);
  return ok ? kFaultEnds : SIZE_MAX;
}
