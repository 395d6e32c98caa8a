// The streaming form of patterns and its matching against start and end events: each alternative
// keeps (step, level) states and never looks back at the tree; contexts without '//' look at their
// most recent state only and block whole subtrees that cannot match.
#include "pattern/pattern_internal.h"

using namespace quorle::pattern;
using quorle::xpath::alloc_zeroed;

namespace {

constexpr int MIN_STREAM_STEPS = 4;
constexpr int FIRST_STATES = 4;

int add_stream_step(StreamComp *comp, const xmlChar *name, const xmlChar *ns, int nodeType, int flags) {
  if (comp->nbStep >= comp->maxStep) {
    void *grown = comp->maxStep <= INT32_MAX / 2
                      ? quorle::xpath::realloc_array(comp->steps, static_cast<size_t>(comp->maxStep) * 2,
                                                     sizeof(StreamStep))
                      : nullptr;
    if (grown == nullptr) return -1;
    comp->steps = static_cast<StreamStep *>(grown);
    comp->maxStep *= 2;
  }
  comp->steps[comp->nbStep] = {flags, name, ns, nodeType};
  if (nodeType == XML_ATTRIBUTE_NODE || nodeType == STREAM_ANY_NODE) comp->flags |= STREAM_SEES_ATTRIBUTES;
  return comp->nbStep++;
}

StreamComp *new_stream_comp(int size) {
  auto *comp = alloc_zeroed<StreamComp>();
  if (comp == nullptr) return nullptr;
  if (size < MIN_STREAM_STEPS) size = MIN_STREAM_STEPS;
  comp->steps = alloc_zeroed<StreamStep>(static_cast<size_t>(size));
  if (comp->steps == nullptr) {
    xmlFree(comp);
    return nullptr;
  }
  comp->maxStep = size;
  return comp;
}

// Whether the step of the state at pos matches at any depth below the state's level.
bool any_depth(const xmlStreamCtxt *stream, int pos) {
  return (stream->comp->steps[stream->states[pos].step].flags & STREAM_STEP_DESC) != 0;
}

// The position of the last state before pos whose step matches at any depth, -1 when none.
int any_depth_before(const xmlStreamCtxt *stream, int pos) {
  if (pos == 0) return -1;
  return any_depth(stream, pos - 1) ? pos - 1 : stream->states[pos - 1].prevAnyDepth;
}

// Appends a state; -1 when memory runs out. The states stay in order of level: a push adds them at the
// new level, the highest held, and a pop drops them from the end. With '//' in the pattern a state held
// already, or held at a lower level for a step that matches at any depth, would only repeat answers: it
// is not added again, so a step has one state per level at most, and one in all if it matches at any
// depth. Only the states at the end or in the chain can be such a twin.
int add_state(xmlStreamCtxtPtr stream, int idx, int level) {
  if (stream->comp->flags & STREAM_DESC) {
    if (stream->comp->steps[idx].flags & STREAM_STEP_DESC) {
      for (int i = any_depth_before(stream, stream->nbState); i >= 0; i = stream->states[i].prevAnyDepth) {
        stream->statesSeen++;
        if (stream->states[i].step == idx) return i;
      }
    } else {
      for (int i = stream->nbState - 1; i >= 0 && stream->states[i].level == level; i--) {
        stream->statesSeen++;
        if (stream->states[i].step == idx) return i;
      }
    }
  }
  if (stream->nbState >= stream->maxState) {
    void *grown = stream->maxState <= INT32_MAX / 2
                      ? quorle::xpath::realloc_array(stream->states, static_cast<size_t>(stream->maxState) * 2,
                                                     sizeof(StreamState))
                      : nullptr;
    if (grown == nullptr) return -1;
    stream->states = static_cast<StreamState *>(grown);
    stream->maxState *= 2;
  }
  stream->states[stream->nbState] = {idx, level, any_depth_before(stream, stream->nbState)};
  return stream->nbState++;
}

xmlStreamCtxtPtr new_stream_ctxt(StreamComp *comp) {
  auto *cur = alloc_zeroed<xmlStreamCtxt>();
  if (cur == nullptr) return nullptr;
  cur->states = static_cast<StreamState *>(quorle::xpath::alloc_array(FIRST_STATES, sizeof(StreamState)));
  if (cur->states == nullptr) {
    xmlFree(cur);
    return nullptr;
  }
  cur->maxState = FIRST_STATES;
  cur->comp = comp;
  cur->blockLevel = -1;
  return cur;
}

// Names compare by their first byte before the whole.
bool same_name(const xmlChar *a, const xmlChar *b) { return a == b || (a[0] == b[0] && xmlStrEqual(a, b)); }

// Whether a step accepts a pushed name and namespace.
bool step_matches(const StreamStep &step, const xmlChar *name, const xmlChar *ns) {
  if (step.nodeType == STREAM_ANY_NODE) return true;
  if (step.name == nullptr) return step.ns == nullptr || (ns != nullptr && xmlStrEqual(step.ns, ns));
  if ((step.ns == nullptr) != (ns == nullptr)) return false;
  if (name == nullptr || !same_name(step.name, name)) return false;
  return step.ns == nullptr || xmlStrEqual(step.ns, ns);
}

// Whether a state's step applies to a pushed node of this kind.
bool step_kind_fits(const StreamStep &step, int nodeType) {
  return step.nodeType == STREAM_ANY_NODE || step.nodeType == nodeType;
}

// Whether a new match may start at a pushed node with this first step.
bool first_kind_fits(const StreamStep &step, int nodeType) {
  if (nodeType == XML_ATTRIBUTE_NODE) return step.nodeType == XML_ATTRIBUTE_NODE;
  return step.nodeType == STREAM_ANY_NODE || step.nodeType == nodeType;
}

// Calls try_state on the position of each state that can match a node pushed now; false when the
// states are not as pushes leave them, or when try_state returns false (memory ran out).
template <typename F> bool for_live_states(const xmlStreamCtxt *stream, F &&try_state) {
  const int count = stream->nbState;
  if ((stream->comp->flags & STREAM_DESC) == 0) {
    // Without '//' only the most recent state counts.
    if (count == 0) return true;
    return stream->states[count - 1].level >= stream->level && try_state(count - 1);
  }
  // The states that can match here: those made at this level, at the end, and below them the chain of
  // those whose step matches at any depth. (A push that ran out of memory may have left some for the
  // next level down at the very end.) States try_state adds come after count and are left alone.
  int here = count;
  while (here > 0 && stream->states[here - 1].level >= stream->level) here--;
  for (int i = any_depth_before(stream, here); i >= 0; i = stream->states[i].prevAnyDepth)
    if (!try_state(i)) return false;
  for (int i = here; i < count; i++)
    if (stream->states[i].level == stream->level && !try_state(i)) return false;
  return true;
}

// Whether a new match may start at a node pushed at level (the level after the push).
bool may_start_at(const xmlStreamCtxt *stream, int level) {
  const StreamStep &first = stream->comp->steps[0];
  if (first.flags & STREAM_STEP_ROOT) return false;
  if (stream->flags & (XML_PATTERN_XPATH | PAT_CONSTRAINT_MODES)) {
    bool constraint = (stream->flags & PAT_CONSTRAINT_MODES) != 0;
    if (level == 1) return !constraint;
    if (!(first.flags & STREAM_STEP_DESC) && !(constraint && level == 2)) return false;
  }
  return true;
}

// One alternative's answer to a push: 1 for a match, 0 for none, -1 on failure.
int push_one(xmlStreamCtxtPtr stream, const xmlChar *name, const xmlChar *ns, int nodeType) {
  StreamComp *comp = stream->comp;
  int ret = 0;
  if (nodeType == XML_ELEMENT_NODE && name == nullptr && ns == nullptr) {
    // The start of the document.
    stream->nbState = 0;
    stream->level = 0;
    stream->blockLevel = -1;
    if (comp->flags & STREAM_FROM_ROOT) {
      if (comp->nbStep == 0) return 1;
      if (comp->nbStep == 1 && comp->steps[0].nodeType == STREAM_ANY_NODE && (comp->steps[0].flags & STREAM_STEP_DESC))
        return 1;
      if ((comp->steps[0].flags & STREAM_STEP_ROOT) && add_state(stream, 0, 0) < 0) return -1;
    }
    return 0;
  }
  if (comp->nbStep == 0) {
    // '.': in XPath mode the evaluator answers it; elsewhere it matches the start node.
    if (stream->flags & XML_PATTERN_XPATH) return 0;
    if (nodeType != XML_ATTRIBUTE_NODE && ((stream->flags & PAT_CONSTRAINT_MODES) == 0 || stream->level == 0)) ret = 1;
    stream->level++;
    return ret;
  }
  if (stream->blockLevel != -1 || (nodeType != XML_ELEMENT_NODE && nodeType != XML_ATTRIBUTE_NODE &&
                                   (comp->flags & STREAM_FINAL_IS_ANY_NODE) == 0)) {
    stream->level++;
    return 0;
  }
  bool desc = (comp->flags & STREAM_DESC) != 0;
  // Tries the state at pos on the pushed node; false when memory runs out.
  auto advance = [&](int pos) {
    stream->statesSeen++;
    int stepNr = stream->states[pos].step;
    const StreamStep &step = comp->steps[stepNr];
    if (!step_kind_fits(step, nodeType)) {
      if (step.nodeType == XML_ATTRIBUTE_NODE && !desc) stream->blockLevel = stream->level + 1;
      return true;
    }
    bool match = step_matches(step, name, ns);
    if (match) {
      if (step.flags & STREAM_STEP_FINAL) ret = 1;
      else if (add_state(stream, stepNr + 1, stream->level + 1) < 0) return false;
      if (step.flags & STREAM_STEP_IN_SET) ret = 1;
    }
    if (!desc && (!match || (step.flags & STREAM_STEP_FINAL))) stream->blockLevel = stream->level + 1;
    return true;
  };
  if (!for_live_states(stream, advance)) return -1;
  stream->level++;
  const StreamStep &first = comp->steps[0];
  if (!may_start_at(stream, stream->level) || !first_kind_fits(first, nodeType)) return ret;
  bool match = step_matches(first, name, ns);
  if (match) {
    if (first.flags & STREAM_STEP_FINAL) ret = 1;
    else if (add_state(stream, 1, stream->level) < 0) return -1;
    if (first.flags & STREAM_STEP_IN_SET) ret = 1;
  }
  if (!desc && (!match || (first.flags & STREAM_STEP_FINAL))) stream->blockLevel = stream->level;
  return ret;
}

// One alternative's answer to a push of an attribute, as push_one gives it, without the push: an
// attribute's push and its pop leave the context as it was, so neither is needed.
int attr_one(xmlStreamCtxtPtr stream, const xmlChar *name, const xmlChar *ns) {
  const StreamComp *comp = stream->comp;
  if (comp->nbStep == 0 || stream->blockLevel != -1) return 0;
  auto selects = [&](const StreamStep &step) {
    return step_kind_fits(step, XML_ATTRIBUTE_NODE) && step_matches(step, name, ns) &&
           (step.flags & (STREAM_STEP_FINAL | STREAM_STEP_IN_SET)) != 0;
  };
  int ret = 0;
  auto tries = [&](int pos) {
    stream->statesSeen++;
    if (selects(comp->steps[stream->states[pos].step])) ret = 1;
    return true;
  };
  if (!for_live_states(stream, tries)) return -1;
  if (ret == 0 && may_start_at(stream, stream->level + 1) && first_kind_fits(comp->steps[0], XML_ATTRIBUTE_NODE) &&
      selects(comp->steps[0]))
    ret = 1;
  return ret;
}

// The answer of a context and its alternatives, each answering through one(alternative).
template <typename F> int answer_all(xmlStreamCtxtPtr stream, bool boundedOnly, int *fewestSteps, F &&one) {
  if (stream == nullptr) return -1;
  int ret = 0;
  for (; stream != nullptr; stream = stream->next) {
    if (boundedOnly && (stream->comp->flags & STREAM_DESC)) continue;
    int r = one(stream);
    if (r < 0) return -1;
    if (r == 0) continue;
    if (fewestSteps != nullptr && (ret == 0 || stream->comp->nbStep < *fewestSteps))
      *fewestSteps = stream->comp->nbStep;
    ret = 1;
  }
  return ret;
}

}  // namespace

namespace quorle::pattern {

int stream_push(xmlStreamCtxtPtr stream, const xmlChar *name, const xmlChar *ns, int nodeType, bool boundedOnly,
                int *fewestSteps) {
  return answer_all(stream, boundedOnly, fewestSteps,
                    [&](xmlStreamCtxtPtr one) { return push_one(one, name, ns, nodeType); });
}

bool stream_sees_attributes(xmlStreamCtxtPtr stream) {
  for (; stream != nullptr; stream = stream->next)
    if (stream->comp->flags & STREAM_SEES_ATTRIBUTES) return true;
  return false;
}

const xmlChar *stream_lone_attribute(xmlStreamCtxtPtr stream) {
  if (stream == nullptr || stream->next != nullptr || stream->comp->nbStep != 1) return nullptr;
  const StreamStep &step = stream->comp->steps[0];
  return step.nodeType == XML_ATTRIBUTE_NODE ? step.name : nullptr;
}

int stream_match_attr(xmlStreamCtxtPtr stream, const xmlChar *name, const xmlChar *ns, bool boundedOnly,
                      int *fewestSteps) {
  return answer_all(stream, boundedOnly, fewestSteps, [&](xmlStreamCtxtPtr one) { return attr_one(one, name, ns); });
}

void free_stream_comp(StreamComp *comp) {
  if (comp == nullptr) return;
  xmlFree(comp->steps);
  if (comp->dict != nullptr) xmlDictFree(comp->dict);
  xmlFree(comp);
}

bool stream_restart(xmlStreamCtxtPtr stream, xmlPatternPtr comp) {
  xmlStreamCtxtPtr cur = stream;
  for (; comp != nullptr; comp = comp->next, cur = cur->next)
    if (cur == nullptr || cur->comp != comp->stream || cur->flags != comp->flags) return false;
  if (cur != nullptr) return false;
  for (cur = stream; cur != nullptr; cur = cur->next) {
    cur->nbState = 0;
    cur->level = 0;
    cur->blockLevel = -1;
  }
  return true;
}

bool stream_compile(xmlPatternPtr comp) {
  if (comp->stream != nullptr) return true;
  if (comp->nbStep == 1 && comp->steps[0].op == OP_ELEM && comp->steps[0].value == nullptr &&
      comp->steps[0].value2 == nullptr) {
    StreamComp *stream = new_stream_comp(0);
    if (stream == nullptr) return false;
    stream->flags |= STREAM_FINAL_IS_ANY_NODE;
    comp->stream = stream;
    return true;
  }
  StreamComp *stream = new_stream_comp(comp->nbStep / 2 + 1);
  if (stream == nullptr) return false;
  if (comp->dict != nullptr) {
    stream->dict = comp->dict;
    xmlDictReference(stream->dict);
  }
  if (comp->flags & PAT_FROM_ROOT) stream->flags |= STREAM_FROM_ROOT;
  int flags = 0;
  int prevs = -1;
  int s = 0;
  bool root = false;
  for (int i = 0; i < comp->nbStep; i++) {
    const Step &step = comp->steps[i];
    switch (step.op) {
      case OP_END: break;
      case OP_ROOT:
        if (i != 0) {
          free_stream_comp(stream);
          return false;
        }
        root = true;
        break;
      case OP_NS:
        s = add_stream_step(stream, nullptr, step.value, XML_ELEMENT_NODE, flags);
        if (s < 0) {
          free_stream_comp(stream);
          return false;
        }
        prevs = s;
        flags = 0;
        break;
      case OP_ATTR:
        s = add_stream_step(stream, step.value, step.value2, XML_ATTRIBUTE_NODE, flags | STREAM_STEP_ATTR);
        if (s < 0) {
          free_stream_comp(stream);
          return false;
        }
        prevs = -1;
        flags = 0;
        break;
      case OP_ELEM:
        if (step.value == nullptr && step.value2 == nullptr) {
          // '.' adds nothing, except at the end after '//' where it selects every node kind.
          if (comp->nbStep == i + 1 && (flags & STREAM_STEP_DESC)) {
            stream->flags |= STREAM_FINAL_IS_ANY_NODE;
            s = add_stream_step(stream, nullptr, nullptr, STREAM_ANY_NODE, flags | STREAM_STEP_NODE);
            if (s < 0) {
              free_stream_comp(stream);
              return false;
            }
            if (prevs != -1) stream->steps[prevs].flags |= STREAM_STEP_IN_SET;
            prevs = -1;
            flags = 0;
          }
          break;
        }
        [[fallthrough]];
      case OP_CHILD:
        s = add_stream_step(stream, step.value, step.value2, XML_ELEMENT_NODE, flags);
        if (s < 0) {
          free_stream_comp(stream);
          return false;
        }
        prevs = s;
        flags = 0;
        break;
      case OP_ALL:
        s = add_stream_step(stream, nullptr, nullptr, XML_ELEMENT_NODE, flags);
        if (s < 0) {
          free_stream_comp(stream);
          return false;
        }
        prevs = s;
        flags = 0;
        break;
      case OP_PARENT: break;
      case OP_ANCESTOR:
        if ((flags & STREAM_STEP_DESC) == 0) {
          flags |= STREAM_STEP_DESC;
          stream->flags |= STREAM_DESC;
        }
        break;
      default: break;
    }
  }
  if (!root && (comp->flags & (XML_PATTERN_XPATH | PAT_CONSTRAINT_MODES)) == 0) {
    // A relative plain pattern may start at any depth.
    stream->flags |= STREAM_DESC;
    if (stream->nbStep > 0) stream->steps[0].flags |= STREAM_STEP_DESC;
  }
  if (stream->nbStep <= s || s < 0) {
    free_stream_comp(stream);
    return false;
  }
  stream->steps[s].flags |= STREAM_STEP_FINAL;
  if (root) stream->steps[0].flags |= STREAM_STEP_ROOT;
  comp->stream = stream;
  return true;
}

}  // namespace quorle::pattern

extern "C" {

xmlStreamCtxtPtr xmlPatternGetStreamCtxt(xmlPatternPtr comp) {
  if (comp == nullptr || comp->stream == nullptr) return nullptr;
  xmlStreamCtxtPtr ret = nullptr, last = nullptr;
  for (; comp != nullptr; comp = comp->next) {
    if (comp->stream == nullptr) {
      xmlFreeStreamCtxt(ret);
      return nullptr;
    }
    xmlStreamCtxtPtr cur = new_stream_ctxt(comp->stream);
    if (cur == nullptr) {
      xmlFreeStreamCtxt(ret);
      return nullptr;
    }
    cur->flags = comp->flags;
    if (ret == nullptr) ret = cur;
    else last->next = cur;
    last = cur;
  }
  return ret;
}

void xmlFreeStreamCtxt(xmlStreamCtxtPtr stream) {
  while (stream != nullptr) {
    xmlStreamCtxtPtr next = stream->next;
    xmlFree(stream->states);
    xmlFree(stream);
    stream = next;
  }
}

int xmlStreamPush(xmlStreamCtxtPtr stream, const xmlChar *name, const xmlChar *ns) {
  return stream_push(stream, name, ns, XML_ELEMENT_NODE, false, nullptr);
}

int xmlStreamPushNode(xmlStreamCtxtPtr stream, const xmlChar *name, const xmlChar *ns, int nodeType) {
  return stream_push(stream, name, ns, nodeType, false, nullptr);
}

int xmlStreamPushAttr(xmlStreamCtxtPtr stream, const xmlChar *name, const xmlChar *ns) {
  return stream_push(stream, name, ns, XML_ATTRIBUTE_NODE, false, nullptr);
}

int xmlStreamPop(xmlStreamCtxtPtr stream) {
  if (stream == nullptr) return -1;
  for (; stream != nullptr; stream = stream->next) {
    if (stream->blockLevel == stream->level) stream->blockLevel = -1;
    if (stream->level > 0) stream->level--;
    while (stream->nbState > 0 && stream->states[stream->nbState - 1].level > stream->level) stream->nbState--;
  }
  return 0;
}

int xmlStreamWantsAnyNode(xmlStreamCtxtPtr stream) {
  if (stream == nullptr) return -1;
  for (; stream != nullptr; stream = stream->next)
    if (stream->comp->flags & STREAM_FINAL_IS_ANY_NODE) return 1;
  return 0;
}

}  // extern "C"
