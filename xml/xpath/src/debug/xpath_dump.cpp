// Debug dumps of XPath values and compiled expressions: indented text on a stdio stream, nodes
// through the tree dumper.
#include <math.h>

#include "quorle/debug.h"
#include "quorle/xpointer.h"
#include "values/values_internal.h"

namespace {

// Indentation stops growing here, at 50 spaces, so deeply nested values do not push the text ever
// further right.
constexpr int MAX_SHIFT_DEPTH = 25;
constexpr int NUMBER_BUFFER = 64;

// Writes two spaces per level. A zero or negative depth writes nothing.
void shift(FILE *output, int depth) {
  if (depth > MAX_SHIFT_DEPTH) depth = MAX_SHIFT_DEPTH;
  for (int i = 0; i < depth; i++) fputs("  ", output);
}

// The "%0g" text with the exponent written with at least three digits, as the number text does.
void print_number(FILE *output, double value) {
  char buf[NUMBER_BUFFER];
  // This form keeps six significant digits, so 1234567 becomes "1.23457e+06". The caller has
  // already dealt with infinities, NaN and zero.
  snprintf(buf, sizeof(buf), "%0g", value);
  char *e = strchr(buf, 'e');
  // Only an exponent of one or two digits is rewritten: "1e+06" becomes "1e+006" and "1e-05"
  // becomes "1e-005", while "1e+100" stays. The sign at e[1] is kept, as the digits start at e +
  // 2.
  if (e != nullptr && (e[1] == '+' || e[1] == '-') && strlen(e + 2) < 3) {
    char digits[8];
    snprintf(digits, sizeof(digits), "%03d", atoi(e + 2));
    snprintf(e + 2, sizeof(buf) - static_cast<size_t>(e + 2 - buf), "%s", digits);
  }
  fputs(buf, output);
}

// Prints one node without its children. A document gets a bare "/", and an attribute goes through
// its own dumper because it is a different structure behind the cast.
void dump_node(FILE *output, xmlNodePtr cur, int depth) {
  if (cur == nullptr) {
    shift(output, depth);
    fprintf(output, "Node is NULL !\n");
    return;
  }
  if (cur->type == XML_DOCUMENT_NODE || cur->type == XML_HTML_DOCUMENT_NODE) {
    shift(output, depth);
    fprintf(output, " /\n");
  } else if (cur->type == XML_ATTRIBUTE_NODE) {
    xmlDebugDumpAttr(output, reinterpret_cast<xmlAttrPtr>(cur), depth);
  } else {
    xmlDebugDumpOneNode(output, cur, depth);
  }
}

// Indexed by the axis number in intA of a COLLECT step, from 1 to 13, with an empty entry at 0.
// The order must follow the numbering of the axes, and a new entry also needs the range check in
// dump_step_tree widened.
const char *const AXIS_LABELS[] = {"",
                                   " 'ancestors' ",
                                   " 'ancestors-or-self' ",
                                   " 'attributes' ",
                                   " 'child' ",
                                   " 'descendant' ",
                                   " 'descendant-or-self' ",
                                   " 'following' ",
                                   " 'following-siblings' ",
                                   " 'namespace' ",
                                   " 'parent' ",
                                   " 'preceding' ",
                                   " 'preceding-sibling' ",
                                   " 'self' "};
// Indexed by the node test in intB of a COLLECT step, from 0 to 5.
const char *const TEST_LABELS[] = {"'none' ", "'type' ", "'PI' ", "'all' ", "'namespace' ", "'name' "};

// A type without a label gives an empty string, so the caller can print the result
// unconditionally.
const char *type_label(int type) {
  switch (type) {
    case NODE_TYPE_NODE: return "'node' ";
    case NODE_TYPE_TEXT: return "'text' ";
    case NODE_TYPE_PI: return "'PI' ";
    case NODE_TYPE_COMMENT: return "'comment' ";
    default: return "";
  }
}

// A step and its subtree, one level deeper per tree level; the pending steps live on a stack of
// their own.
void dump_step_tree(FILE *output, xmlXPathCompExprPtr comp, int root, int depth) {
  struct Pending {
    int step;
    int depth;
  };
  // At least one slot is needed, because the root index is pushed before it is checked, even when
  // the expression has no steps.
  int max = comp->stepCount > 0 ? comp->stepCount : 1;
  auto *pending = static_cast<Pending *>(quorle::xpath::alloc_array(static_cast<size_t>(max), sizeof(Pending)));
  if (pending == nullptr) return;
  int count = 0;
  pending[count++] = {root, depth};
  while (count > 0) {
    Pending cur = pending[--count];
    shift(output, cur.depth);
    // An index outside the step array is reported as a null step and has no children to follow, so
    // a bad link does not lead to a read beyond the array.
    xmlXPathStepOpPtr op = cur.step >= 0 && cur.step < comp->stepCount ? &comp->steps[cur.step] : nullptr;
    if (op == nullptr) {
      fprintf(output, "Step is NULL\n");
      continue;
    }
    const auto *refA = static_cast<const char *>(op->refA);
    const auto *refB = static_cast<const char *>(op->refB);
    // Cleared by a case whose output already ends its own line.
    bool endLine = true;
    switch (op->op) {
      case XPATH_OP_END: fprintf(output, "END"); break;
      case XPATH_OP_AND: fprintf(output, "AND"); break;
      case XPATH_OP_OR: fprintf(output, "OR"); break;
      case XPATH_OP_EQUAL: fprintf(output, op->intA ? "EQUAL =" : "EQUAL !="); break;
      // A non-zero intA stands for "less" and a zero intB adds the equals sign, so intA 1 with
      // intB 0 prints "CMP <=" and intA 0 with intB 1 prints "CMP >".
      case XPATH_OP_CMP:
        fprintf(output, op->intA ? "CMP <" : "CMP >");
        if (!op->intB) fprintf(output, "=");
        break;
      case XPATH_OP_PLUS: {
        // The first two entries are the binary forms and the last two the unary ones. A value
        // outside 0 to 3 leaves the line empty rather than reading past the table.
        static const char *const PLUS[] = {"PLUS -", "PLUS +", "PLUS unary -", "PLUS unary - -"};
        if (op->intA >= 0 && op->intA <= 3) fprintf(output, "%s", PLUS[op->intA]);
        break;
      }
      case XPATH_OP_MULT: fprintf(output, op->intA == 0 ? "MULT *" : op->intA == 1 ? "MULT div" : "MULT mod"); break;
      case XPATH_OP_UNION: fprintf(output, "UNION"); break;
      case XPATH_OP_ROOT: fprintf(output, "ROOT"); break;
      case XPATH_OP_NODE: fprintf(output, "NODE"); break;
      case XPATH_OP_RESET: fprintf(output, "RESET"); break;
      case XPATH_OP_SORT: fprintf(output, "SORT"); break;
      // Prints axis, node test, node type and name in that order. Here refA is the prefix and refB
      // the local name; a child step for para with a name test and the node type prints "COLLECT
      // 'child' 'name' 'node' para".
      case XPATH_OP_COLLECT:
        fprintf(output, "COLLECT ");
        if (op->intA >= 1 && op->intA <= 13) fprintf(output, "%s", AXIS_LABELS[op->intA]);
        if (op->intB >= 0 && op->intB <= 5) fprintf(output, "%s", TEST_LABELS[op->intB]);
        fprintf(output, "%s", type_label(op->intC));
        if (refA != nullptr) fprintf(output, "%s:", refA);
        if (refB != nullptr) fprintf(output, "%s", refB);
        break;
      case XPATH_OP_ELEM:
        fprintf(output, "ELEM ");
        // The operand is a constant value, printed by the object dumper at depth 0 so that it
        // follows on the same line. That dumper writes the line end.
        xmlXPathDebugDumpObject(output, static_cast<xmlXPathObjectPtr>(op->refA), 0);
        endLine = false;
        break;
      // For variables and functions the roles are the other way round from COLLECT: refA is the
      // name and refB the optional prefix.
      case XPATH_OP_VARIABLE:
        if (refB != nullptr) fprintf(output, "VARIABLE %s:%s", refB, refA);
        else fprintf(output, "VARIABLE %s", refA);
        break;
      case XPATH_OP_FUNCTION:
        if (refB != nullptr) fprintf(output, "FUNCTION %s:%s(%d args)", refB, refA, op->intA);
        else fprintf(output, "FUNCTION %s(%d args)", refA, op->intA);
        break;
      case XPATH_OP_ARG: fprintf(output, "ARG"); break;
      case XPATH_OP_PREDICATE: fprintf(output, "PREDICATE"); break;
      case XPATH_OP_FILTER: fprintf(output, "FILTER"); break;
      case XPATH_OP_RANGETO: fprintf(output, "RANGETO"); break;
      // The continue goes on with the next pending step, so the children of an unknown operation
      // are not printed. It also skips the common line end, which is why the text has its own.
      default: fprintf(output, "UNKNOWN %d\n", static_cast<int>(op->op)); continue;
    }
    if (endLine) fprintf(output, "\n");
    // Children are stored before their parent, so the stack never holds more than the step count.
    if (op->secondChild >= 0 && count < max) pending[count++] = {op->secondChild, cur.depth + 1};
    // The first child is pushed last and so popped first, which prints its whole subtree before
    // the second child. A negative index means there is no such child.
    if (op->firstChild >= 0 && count < max) pending[count++] = {op->firstChild, cur.depth + 1};
  }
  xmlFree(pending);
}

}  // namespace

extern "C" {

// Prints a value of any type, with nested nodes and locations one level deeper. It only reads the
// object, so the caller still has to free it.
void xmlXPathDebugDumpObject(FILE *output, xmlXPathObjectPtr cur, int depth) {
  if (output == nullptr) return;
  shift(output, depth);
  if (cur == nullptr) {
    fprintf(output, "Object is empty (NULL)\n");
    return;
  }
  switch (cur->type) {
    case XPATH_UNDEFINED: fprintf(output, "Object is uninitialized\n"); break;
    case XPATH_NODESET:
      fprintf(output, "Object is a Node Set :\n");
      if (cur->nodeSet == nullptr) {
        shift(output, depth);
        fprintf(output, "NodeSet is NULL !\n");
        break;
      }
      shift(output, depth);
      fprintf(output, "Set contains %d nodes:\n", cur->nodeSet->nodeCount);
      // Numbers are shown from 1, and the indentation written by dump_node separates the number
      // from the node.
      for (int i = 0; i < cur->nodeSet->nodeCount; i++) {
        shift(output, depth);
        fprintf(output, "%d", i + 1);
        dump_node(output, cur->nodeSet->nodes[i], depth + 1);
      }
      break;
    case XPATH_XSLT_TREE: {
      fprintf(output, "Object is an XSLT value tree :\n");
      xmlNodeSetPtr set = cur->nodeSet;
      if (set == nullptr || set->nodeCount == 0 || set->nodes[0] == nullptr) {
        shift(output, depth);
        fprintf(output, "Value Tree is NULL !\n");
        break;
      }
      shift(output, depth);
      fprintf(output, "%d", (depth > MAX_SHIFT_DEPTH ? MAX_SHIFT_DEPTH : depth) + 1);
      if (set->nodes[0]->children == nullptr) {
        shift(output, depth + 1);
        fprintf(output, "Node is NULL !\n");
      }
      // The root held in the set is only the container of the tree, so its children are printed
      // and not the root itself.
      for (xmlNodePtr child = set->nodes[0]->children; child != nullptr; child = child->next)
        xmlDebugDumpOneNode(output, child, depth + 1);
      break;
    }
    case XPATH_BOOLEAN: fprintf(output, "Object is a Boolean : %s\n", cur->boolValue ? "true" : "false"); break;
    case XPATH_NUMBER:
      // Infinities and NaN are spelled out as XPath writes them instead of leaving the text to the
      // C library.
      if (xmlXPathIsInf(cur->numberValue) == 1) {
        fprintf(output, "Object is a number : Infinity\n");
      } else if (xmlXPathIsInf(cur->numberValue) == -1) {
        fprintf(output, "Object is a number : -Infinity\n");
      } else if (xmlXPathIsNaN(cur->numberValue)) {
        // The comparison also holds for negative zero, so both zeros print as "0" without a sign.
        fprintf(output, "Object is a number : NaN\n");
      } else if (cur->numberValue == 0) {
        fprintf(output, "Object is a number : 0\n");
      } else {
        fprintf(output, "Object is a number : ");
        print_number(output, cur->numberValue);
        fprintf(output, "\n");
      }
      break;
    case XPATH_STRING:
      fprintf(output, "Object is a string : ");
      xmlDebugDumpString(output, cur->stringValue);
      fprintf(output, "\n");
      break;
    // A point is a node in user together with a position in index.
    case XPATH_POINT:
      fprintf(output, "Object is a point : index %d in node", cur->index);
      dump_node(output, static_cast<xmlNodePtr>(cur->user), depth + 1);
      fprintf(output, "\n");
      break;
    case XPATH_RANGE:
      // A range is collapsed when it has no end node or when both ends are the same node and
      // index. With the same node, indexes 2 and 2 are collapsed, while 2 and 5 print a "From" and
      // a "To" part.
      if (cur->user2 == nullptr || (cur->user2 == cur->user && cur->index == cur->index2)) {
        fprintf(output, "Object is a collapsed range :\n");
        shift(output, depth);
        // A negative index means that the end is the node as a whole, so no number is printed.
        if (cur->index >= 0) fprintf(output, "index %d in ", cur->index);
        fprintf(output, "node\n");
        dump_node(output, static_cast<xmlNodePtr>(cur->user), depth + 1);
      } else {
        fprintf(output, "Object is a range :\n");
        shift(output, depth);
        fprintf(output, "From ");
        if (cur->index >= 0) fprintf(output, "index %d in ", cur->index);
        fprintf(output, "node\n");
        dump_node(output, static_cast<xmlNodePtr>(cur->user), depth + 1);
        shift(output, depth);
        fprintf(output, "To ");
        if (cur->index2 >= 0) fprintf(output, "index %d in ", cur->index2);
        fprintf(output, "node\n");
        dump_node(output, static_cast<xmlNodePtr>(cur->user2), depth + 1);
        fprintf(output, "\n");
      }
      break;
    case XPATH_LOCATIONSET: {
      fprintf(output, "Object is a Location Set:\n");
      // For this type user holds the set of locations, not a node as it does for points and
      // ranges.
      auto *set = static_cast<xmlLocationSetPtr>(cur->user);
      if (set == nullptr) {
        shift(output, depth);
        fprintf(output, "LocationSet is NULL !\n");
        break;
      }
      for (int i = 0; i < set->locationCount; i++) {
        shift(output, depth);
        fprintf(output, "%d : ", i + 1);
        // Each location is a complete XPath object, so the function calls itself; the depth grows
        // by one per nested set.
        xmlXPathDebugDumpObject(output, set->locations[i], depth + 1);
      }
      break;
    }
    case XPATH_USERS: fprintf(output, "Object is user defined\n"); break;
    default: break;
  }
}

// Prints the step count and then the tree of steps, starting one level deeper at the root step.
void xmlXPathDebugDumpCompExpr(FILE *output, xmlXPathCompExprPtr comp, int depth) {
  if (output == nullptr || comp == nullptr) return;
  shift(output, depth);
  fprintf(output, "Compiled Expression : %d elements\n", comp->stepCount);
  // A negative root index means there is no tree to show, and the heading stands alone.
  if (comp->rootStep >= 0) dump_step_tree(output, comp, comp->rootStep, depth + 1);
}

}  // extern "C"
