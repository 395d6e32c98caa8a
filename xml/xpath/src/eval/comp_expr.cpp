// The compiled-expression record: a flat step array grown by doubling from 10, the appending of a
// step (names interned in the expression's dictionary when it has one), and freeing.
#include "eval/eval_internal.h"
#include "quorle/pattern.h"

using quorle::xpath::alloc_zeroed;

namespace {

constexpr int FIRST_STEPS = 10;

bool interns_names(xmlXPathOp op) {
  return op == XPATH_OP_COLLECT || op == XPATH_OP_VARIABLE || op == XPATH_OP_FUNCTION;
}

// The dictionary's copy of a parsed name, which is freed; null when the lookup fails.
void *interned(xmlDictPtr dict, void *name) {
  if (name == nullptr) return nullptr;
  const xmlChar *ret = xmlDictLookup(dict, static_cast<xmlChar *>(name), -1);
  xmlFree(name);
  return const_cast<xmlChar *>(ret);
}

// Operands of a step that could not be appended.
void free_operands(xmlXPathOp op, void *value4, void *value5) {
  if (op == XPATH_OP_ELEM) {
    xmlXPathFreeObject(static_cast<xmlXPathObjectPtr>(value4));
    return;
  }
  xmlFree(value4);
  xmlFree(value5);
}

}  // namespace

xmlXPathCompExprPtr xmlXPathNewCompExpr() {
  auto *comp = alloc_zeroed<xmlXPathCompExpr>();
  if (comp == nullptr) {
    xmlXPathErrMemory(nullptr, "allocating component\n");
    return nullptr;
  }
  comp->steps = alloc_zeroed<xmlXPathStepOp>(FIRST_STEPS);
  if (comp->steps == nullptr) {
    xmlFree(comp);
    xmlXPathErrMemory(nullptr, "allocating steps\n");
    return nullptr;
  }
  comp->stepCapacity = FIRST_STEPS;
  comp->rootStep = -1;
  return comp;
}

// Takes the operands over: on failure (-1) they are freed.
int xmlXPathCompExprAdd(xmlXPathCompExprPtr comp, int ch1, int ch2, xmlXPathOp op, int value, int value2, int value3,
                        void *value4, void *value5) {
  if (comp->stepCount >= comp->stepCapacity) {
    void *grown = comp->stepCapacity <= INT32_MAX / 2
                      ? quorle::xpath::realloc_array(comp->steps, static_cast<size_t>(comp->stepCapacity) * 2,
                                                     sizeof(xmlXPathStepOp))
                      : nullptr;
    if (grown == nullptr) {
      xmlXPathErrMemory(nullptr, "adding step\n");
      free_operands(op, value4, value5);
      return -1;
    }
    comp->steps = static_cast<xmlXPathStepOp *>(grown);
    comp->stepCapacity *= 2;
  }
  int index = comp->stepCount;
  xmlXPathStepOp &step = comp->steps[index];
  memset(&step, 0, sizeof(step));
  step.op = op;
  step.firstChild = ch1;
  step.secondChild = ch2;
  step.intA = value;
  step.intB = value2;
  step.intC = value3;
  if (comp->dict != nullptr && interns_names(op)) {
    // Interned names belong to the dictionary, so a failure leaves nothing to free.
    step.refA = interned(comp->dict, value4);
    step.refB = interned(comp->dict, value5);
    if ((value4 != nullptr && step.refA == nullptr) || (value5 != nullptr && step.refB == nullptr)) {
      xmlXPathErrMemory(nullptr, "adding step\n");
      return -1;
    }
  } else {
    step.refA = value4;
    step.refB = value5;
  }
  comp->rootStep = index;
  comp->stepCount++;
  return index;
}

extern "C" void xmlXPathFreeCompExpr(xmlXPathCompExprPtr comp) {
  if (comp == nullptr) return;
  for (int i = 0; i < comp->stepCount; i++) {
    xmlXPathStepOp &step = comp->steps[i];
    if (step.op == XPATH_OP_ELEM) {
      xmlXPathFreeObject(static_cast<xmlXPathObjectPtr>(step.refA));
    } else if (comp->dict == nullptr) {
      xmlFree(step.refA);
      xmlFree(step.refB);
    }
  }
  if (comp->dict != nullptr) xmlDictFree(comp->dict);
  xmlFree(comp->steps);
  xmlFreePatternList(comp->streamPattern);
  xmlFree(comp->text);
  xmlFree(comp);
}
