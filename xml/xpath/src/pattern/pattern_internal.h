// The records of compiled patterns: the steps of each alternative (reversed for tree matching), the
// streaming form built from them, and the per-walk stream contexts.
#pragma once

#include "quorle/pattern.h"
#include "values/values_internal.h"

namespace quorle::pattern {

enum StepOp { OP_END = 0, OP_ROOT, OP_ELEM, OP_CHILD, OP_ATTR, OP_PARENT, OP_ANCESTOR, OP_NS, OP_ALL };

struct Step {
  int op;
  const xmlChar *value;
  const xmlChar *value2;
};

// Flags a pattern adds to the caller's mode flags.
constexpr int PAT_FROM_ROOT = 0x100;
constexpr int PAT_FROM_CUR = 0x200;
constexpr int PAT_CONSTRAINT_MODES = XML_PATTERN_XSSEL | XML_PATTERN_XSFIELD;

// Stream step flags.
constexpr int STREAM_STEP_DESC = 1;
constexpr int STREAM_STEP_FINAL = 2;
constexpr int STREAM_STEP_ROOT = 4;
constexpr int STREAM_STEP_ATTR = 8;
constexpr int STREAM_STEP_NODE = 16;
constexpr int STREAM_STEP_IN_SET = 32;

// Stream form flags.
constexpr int STREAM_FINAL_IS_ANY_NODE = 0x4000;
constexpr int STREAM_FROM_ROOT = 0x8000;
constexpr int STREAM_DESC = 0x10000;
constexpr int STREAM_SEES_ATTRIBUTES = 0x20000;  // a step may select an attribute

// The node kind of a stream step that accepts any kind.
constexpr int STREAM_ANY_NODE = 100;

struct StreamStep {
  int flags;
  const xmlChar *name;
  const xmlChar *ns;
  int nodeType;
};

// A point a walk has reached: the step it waits for and the level it was made at. The states of steps
// that match at any depth below (after '//') form a chain down the array, so that a push reaches them
// without passing the others.
struct StreamState {
  int step;
  int level;
  int prevAnyDepth;  // the position of the last such state before this one, -1 when none
};

struct StreamComp {
  xmlDictPtr dict;
  int nbStep;
  int maxStep;
  StreamStep *steps;
  int flags;
};

// Builds the stream form of a pattern whose steps are still in written order; false when it has
// none, which is not an error.
bool stream_compile(xmlPatternPtr comp);
void free_stream_comp(StreamComp *comp);

// A push on a stream context and its alternatives, answering as xmlStreamPushNode does; on a match,
// *fewestSteps (when given) is the least number of steps among the alternatives that matched. With
// boundedOnly the alternatives with '//' are passed over, and the context no longer answers for them.
int stream_push(xmlStreamCtxtPtr stream, const xmlChar *name, const xmlChar *ns, int nodeType, bool boundedOnly,
                int *fewestSteps);

// Takes a stream context made for comp back to the start of a walk, as a new one would be, keeping its
// memory for the next; false when it was made for another pattern.
bool stream_restart(xmlStreamCtxtPtr stream, xmlPatternPtr comp);

// Whether an alternative of the context may select an attribute: else stream_match_attr answers 0.
bool stream_sees_attributes(xmlStreamCtxtPtr stream);

// The attribute name of a context whose pattern is one attribute step with a name ("@a"): the only
// attributes it can select have that local name. Null for any other pattern.
const xmlChar *stream_lone_attribute(xmlStreamCtxtPtr stream);

// What stream_push of an attribute answers, the context left unchanged: as after that push and its
// pop, so that the caller pops nothing for it.
int stream_match_attr(xmlStreamCtxtPtr stream, const xmlChar *name, const xmlChar *ns, bool boundedOnly,
                      int *fewestSteps);

}  // namespace quorle::pattern

struct _xmlPattern {
  void *data;
  xmlDictPtr dict;
  struct _xmlPattern *next;
  const xmlChar *pattern;
  int flags;
  int nbStep;
  int maxStep;
  quorle::pattern::Step *steps;
  quorle::pattern::StreamComp *stream;
};

struct _xmlStreamCtxt {
  struct _xmlStreamCtxt *next;
  quorle::pattern::StreamComp *comp;
  int nbState;
  int maxState;
  int level;
  quorle::pattern::StreamState *states;
  int flags;
  int blockLevel;
  // The states pushes have looked at, to match them or to find one already held: the work done.
  unsigned long statesSeen;
};
