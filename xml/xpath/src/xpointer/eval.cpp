// XPointer evaluation: the shorthand and child-sequence forms, the xpointer(), element() and xmlns()
// schemes, and the XPointer context with its location functions.
#include <string.h>
#include <limits>

#include "eval/eval_internal.h"
#include "quorle/uri.h"
#include "values/functions_internal.h"
#include "xpointer/xpointer_internal.h"

using quorle::xpath::is_blank;

namespace {

// Runs a pointer string against an XPath context and returns the node set or location set it
// selects, or null. xmlXPtrEval tells three forms apart by the first characters: a child sequence,
// a bare name, or scheme parts, which eval_full tries from left to right. eval_part cuts out the
// data of one part and eval_in runs it as a text of its own, while the value stack and the XPath
// context stay shared. Results travel on that stack and failures in ctxt->error, so a prefix bound
// by one part is known to the parts after it.
constexpr int FIRST_STACK_SIZE = 10;

// An empty set still counts here; has_members is the stricter test, which also wants at least one
// entry.
bool is_location_value(const xmlXPathObject *obj) {
  return obj != nullptr && (obj->type == XPATH_NODESET || obj->type == XPATH_LOCATIONSET);
}

// Null, an object without its inner set, and a value of another type all count as selecting
// nothing.
bool has_members(const xmlXPathObject *obj) {
  if (obj == nullptr) return false;
  if (obj->type == XPATH_NODESET) return obj->nodeSet != nullptr && obj->nodeSet->nodeCount > 0;
  if (obj->type == XPATH_LOCATIONSET) {
    const auto *set = static_cast<const xmlLocationSet *>(obj->user);
    return set != nullptr && set->locationCount > 0;
  }
  return false;
}

void skip_blanks(xmlXPathParserContextPtr ctxt) {
  while (is_blank(*ctxt->cursor)) ctxt->cursor++;
}

// Frees each popped object until valuePop returns null, so the next scheme part starts on an empty
// stack.
void drop_stack(xmlXPathParserContextPtr ctxt) {
  while (xmlXPathObjectPtr obj = valuePop(ctxt)) xmlXPathFreeObject(obj);
}

// The node set on top replaced by the n-th element child of its one node, or by an empty set.
void eval_child_seq(xmlXPathParserContextPtr ctxt, xmlChar *name) {
  // Takes ownership of name. The name is looked up as an ID, which puts the starting node set on
  // the stack for the steps below.
  if (name != nullptr) {
    valuePush(ctxt, xmlXPathNewString(name));
    xmlFree(name);
    xmlXPathIdFunction(ctxt, 1);
    if (ctxt->error != XPATH_EXPRESSION_OK) return;
  } else if (ctxt->cursor[0] == '/' && ctxt->cursor[1] != '1') {
    xmlXPtrErr(ctxt, XML_XPTR_CHILDSEQ_START, "warning: ChildSeq not starting by /1\n", nullptr);
  }
  while (*ctxt->cursor == '/') {
    ctxt->cursor++;
    int n = 0;
    while (*ctxt->cursor >= '0' && *ctxt->cursor <= '9') {
      // Digits are dropped once n reaches a tenth of the int maximum, so a long number cannot
      // overflow. 2147483647 stops at 214748364, because the tenth digit is no longer added.
      if (n < std::numeric_limits<int>::max() / 10) n = n * 10 + (*ctxt->cursor - '0');
      ctxt->cursor++;
    }
    if (ctxt->value == nullptr || ctxt->value->type != XPATH_NODESET) {
      xmlXPathErr(ctxt, XPATH_INVALID_TYPE);
      // The slash and digits are already consumed, so the loop moves forward even without a node
      // set to step from.
      continue;
    }
    xmlXPathObjectPtr obj = valuePop(ctxt);
    xmlNodeSetPtr set = obj->nodeSet;
    // A step needs exactly one current node and a number of at least 1. A slash without digits
    // leaves n at 0 and so selects nothing.
    xmlNodePtr child = n > 0 && set != nullptr && set->nodeCount == 1 ? xmlXPtrGetNthChild(set->nodes[0], n) : nullptr;
    if (child != nullptr) {
      // The popped object is reused: its single entry is overwritten and the same object goes back
      // on the stack.
      set->nodes[0] = child;
      valuePush(ctxt, obj);
    } else {
      xmlXPathFreeObject(obj);
      // A failed step leaves an empty set rather than no value, so later steps still find a node
      // set and stay empty. For /1/9/2 with no ninth child, the last step sees zero nodes.
      valuePush(ctxt, xmlXPathNewNodeSet(nullptr));
    }
  }
}

// The data of a scheme part, with its escapes undone; the cursor behind the closing parenthesis.
// Null after error 16 or a memory failure.
xmlChar *part_data(xmlXPathParserContextPtr ctxt) {
  const xmlChar *p = ctxt->cursor;
  // The rest of the input is an upper bound for the result, since each byte written uses up at
  // least one byte read.
  size_t room = static_cast<size_t>(xmlStrlen(p)) + 1;
  auto *buffer = static_cast<xmlChar *>(xmlMalloc(room));
  if (buffer == nullptr) {
    xmlXPtrErrMemory("allocating buffer");
    return nullptr;
  }
  size_t len = 0;
  // The caller has consumed the opening parenthesis, so the count starts at 1 and the part ends
  // where it falls to 0.
  int level = 1;
  while (*p != 0) {
    if (*p == ')') {
      if (--level == 0) break;
    } else if (*p == '(') {
      level++;
    } else if (*p == '^' && (p[1] == '(' || p[1] == ')' || p[1] == '^')) {
      // Stepping over the circumflex lets the next byte be copied without touching level. From
      // a^)b)c the data is a)b and the cursor ends at c. A circumflex before any other byte is
      // kept as data.
      p++;
    }
    buffer[len++] = *p++;
  }
  if (*p == 0) {
    xmlFree(buffer);
    // The text ran out before the parentheses balanced. The cursor has not moved, so the error
    // offset points at the start of the data.
    xmlXPathErr(ctxt, XPTR_SYNTAX_ERROR);
    return nullptr;
  }
  buffer[len] = 0;
  ctxt->cursor = p + 1;
  return buffer;
}

// Evaluates text in place of the parser context's own, with a compiled expression of its own.
void eval_in(xmlXPathParserContextPtr ctxt, const xmlChar *text, void (*run)(xmlXPathParserContextPtr)) {
  // Everything swapped here must be put back before returning: the caller frees text right
  // afterwards, and cursor and start would otherwise point into freed memory.
  const xmlChar *oldCursor = ctxt->cursor;
  const xmlChar *oldStart = ctxt->start;
  xmlXPathCompExprPtr oldComp = ctxt->comp;
  // start moves together with cursor because xmlXPtrErr subtracts the two to get the error offset,
  // which is thus relative to the part's own data.
  ctxt->cursor = ctxt->start = text;
  ctxt->comp = xmlXPathNewCompExpr();
  if (ctxt->comp == nullptr) {
    xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
  } else {
    if (ctxt->context->dict != nullptr) {
      ctxt->comp->dict = ctxt->context->dict;
      // The new expression shares the context's dictionary and takes a reference of its own to it.
      xmlDictReference(ctxt->comp->dict);
    }
    run(ctxt);
    xmlXPathFreeCompExpr(ctxt->comp);
  }
  ctxt->comp = oldComp;
  ctxt->cursor = oldCursor;
  ctxt->start = oldStart;
}

void run_xpointer(xmlXPathParserContextPtr ctxt) {
  xmlXPathContextPtr xpctxt = ctxt->context;
  // Each xpointer() part begins at the document node, as position 1 of 1, whatever node an earlier
  // part or the caller left in the context.
  xpctxt->node = reinterpret_cast<xmlNodePtr>(xpctxt->doc);
  xpctxt->proximityPosition = 1;
  xpctxt->contextSize = 1;
  xmlXPathEvalExpr(ctxt);
  // Text left over after the expression is an error, except when the expression was compiled to a
  // stream pattern.
  if (ctxt->error == XPATH_EXPRESSION_OK && ctxt->comp->streamPattern == nullptr && *ctxt->cursor != 0)
    xmlXPathErr(ctxt, XPATH_EXPR_ERROR);
}

void run_element(xmlXPathParserContextPtr ctxt) {
  // Two forms are accepted: /1/2 counts from the document node, while intro/2 starts at the
  // element with the ID intro.
  if (*ctxt->cursor == '/') {
    xmlXPathRoot(ctxt);
    eval_child_seq(ctxt, nullptr);
    return;
  }
  xmlChar *name = xmlXPathParseName(ctxt);
  if (name == nullptr) {
    xmlXPathErr(ctxt, XPATH_EXPR_ERROR);
    return;
  }
  eval_child_seq(ctxt, name);
}

void run_xmlns(xmlXPathParserContextPtr ctxt) {
  xmlChar *prefix = xmlXPathParseNCName(ctxt);
  if (prefix == nullptr) {
    xmlXPathErr(ctxt, XPTR_SYNTAX_ERROR);
    return;
  }
  skip_blanks(ctxt);
  if (*ctxt->cursor != '=') {
    xmlFree(prefix);
    xmlXPathErr(ctxt, XPTR_SYNTAX_ERROR);
    return;
  }
  ctxt->cursor++;
  skip_blanks(ctxt);
  // part_data has already cut the text at the closing parenthesis, so all that remains after the
  // equals sign is the URI.
  xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(ctxt->cursor));
  if (uri == nullptr) {
    xmlFree(prefix);
    xmlXPathErr(ctxt, XPTR_SYNTAX_ERROR);
    return;
  }
  xmlChar *normal = xmlSaveUri(uri);
  xmlFreeURI(uri);
  if (normal == nullptr) {
    xmlFree(prefix);
    xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
    return;
  }
  // The binding goes into the shared XPath context, not the parser state that eval_in restores.
  // That is how xmlns(a=urn:x)xpointer(//a:b) resolves a. Nothing is pushed, so eval_full goes on
  // to the next part.
  xmlXPathRegisterNs(ctxt->context, prefix, normal);
  xmlFree(normal);
  xmlFree(prefix);
  // Marks the whole text as consumed.
  ctxt->cursor += xmlStrlen(ctxt->cursor);
}

// Expects the cursor on the opening parenthesis and leaves it behind the closing one, whichever
// scheme ran. The name stays with the caller.
void eval_part(xmlXPathParserContextPtr ctxt, const xmlChar *name) {
  if (*ctxt->cursor != '(') {
    xmlXPathErr(ctxt, XPATH_EXPR_ERROR);
    return;
  }
  ctxt->cursor++;
  xmlChar *data = part_data(ctxt);
  if (data == nullptr) return;
  if (xmlStrEqual(name, BAD_CAST "xpointer")) {
    eval_in(ctxt, data, run_xpointer);
  } else if (xmlStrEqual(name, BAD_CAST "element")) {
    eval_in(ctxt, data, run_element);
  } else if (xmlStrEqual(name, BAD_CAST "xmlns")) {
    eval_in(ctxt, data, run_xmlns);
  } else {
    // This also sets ctxt->error, so eval_full stops at an unknown scheme and does not try the
    // part after it.
    xmlXPtrErr(ctxt, XML_XPTR_UNKNOWN_SCHEME, "unsupported scheme '%s'\n", name);
  }
  xmlFree(data);
}

// The scheme parts in turn until one selects something; that value is returned.
xmlXPathObjectPtr eval_full(xmlXPathParserContextPtr ctxt, xmlChar *name) {
  // Owns name and each later name it parses, and frees it once its part has run.
  while (name != nullptr) {
    eval_part(ctxt, name);
    xmlFree(name);
    if (ctxt->error != XPATH_EXPRESSION_OK) return nullptr;
    // The first part that selects something wins, and the text after it is not read.
    if (has_members(ctxt->value)) return valuePop(ctxt);
    drop_stack(ctxt);
    skip_blanks(ctxt);
    if (*ctxt->cursor == 0) return nullptr;
    name = xmlXPathParseName(ctxt);
    if (name == nullptr) {
      xmlXPathErr(ctxt, XPATH_EXPR_ERROR);
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace

void xmlXPtrErr(xmlXPathParserContextPtr ctxt, int error, const char *msg, const xmlChar *extra) {
  // Setting the code is what makes the checks in this evaluator stop and xmlXPtrEval return null,
  // even when the report itself goes nowhere.
  if (ctxt != nullptr) ctxt->error = error;
  if (ctxt == nullptr || ctxt->context == nullptr) {
    __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_XPOINTER, error, XML_ERR_ERROR, nullptr, 0,
                    reinterpret_cast<const char *>(extra), nullptr, nullptr, 0, 0, msg, extra);
    return;
  }
  xmlXPathContextPtr context = ctxt->context;
  int offset = static_cast<int>(ctxt->cursor - ctxt->start);
  // lastError keeps its own copy of the pointer text, so the copy from an earlier error is
  // released before it is replaced.
  xmlFree(context->lastError.str1);
  context->lastError.domain = XML_FROM_XPOINTER;
  context->lastError.code = error;
  context->lastError.level = XML_ERR_ERROR;
  context->lastError.str1 = reinterpret_cast<char *>(xmlStrdup(ctxt->start));
  context->lastError.int1 = offset;
  context->lastError.node = context->debugNode;
  if (context->errorFunc != nullptr) {
    // A handler on the context replaces the general report. It receives the filled lastError,
    // while msg and extra go only to __xmlRaiseError.
    context->errorFunc(context->userData, &context->lastError);
    return;
  }
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, context->debugNode, XML_FROM_XPOINTER, error, XML_ERR_ERROR,
                  nullptr, 0, reinterpret_cast<const char *>(extra), reinterpret_cast<const char *>(ctxt->start),
                  nullptr, offset, 0, msg, extra);
}

extern "C" {

// here and origin may be null; the functions here() and origin() then fail with a syntax error
// when called. The caller owns the returned context.
xmlXPathContextPtr xmlXPtrNewContext(xmlDocPtr doc, xmlNodePtr here, xmlNodePtr origin) {
  xmlXPathContextPtr ret = xmlXPathNewContext(doc);
  if (ret == nullptr) return nullptr;
  ret->xpointer = 1;
  ret->here = here;
  ret->origin = origin;
  xmlXPathRegisterFunc(ret, BAD_CAST "range-to", xmlXPtrRangeToFunction);
  xmlXPathRegisterFunc(ret, BAD_CAST "range", xmlXPtrRangeFunction);
  xmlXPathRegisterFunc(ret, BAD_CAST "range-inside", xmlXPtrRangeInsideFunction);
  xmlXPathRegisterFunc(ret, BAD_CAST "string-range", xmlXPtrStringRangeFunction);
  xmlXPathRegisterFunc(ret, BAD_CAST "start-point", xmlXPtrStartPointFunction);
  xmlXPathRegisterFunc(ret, BAD_CAST "end-point", xmlXPtrEndPointFunction);
  xmlXPathRegisterFunc(ret, BAD_CAST "here", xmlXPtrHereFunction);
  xmlXPathRegisterFunc(ret, BAD_CAST "origin", xmlXPtrOriginFunction);
  return ret;
}

xmlXPathObjectPtr xmlXPtrEval(const xmlChar *str, xmlXPathContextPtr ctx) {
  xmlXPathInit();
  if (str == nullptr || ctx == nullptr) return nullptr;
  xmlXPathParserContextPtr ctxt = xmlXPathNewParserContext(str, ctx);
  if (ctxt == nullptr) return nullptr;
  ctxt->xpointerMode = 1;
  ctxt->valueStack = static_cast<xmlXPathObjectPtr *>(
      quorle::xpath::alloc_array(FIRST_STACK_SIZE, sizeof(xmlXPathObjectPtr)));
  xmlXPathObjectPtr res = nullptr;
  if (ctxt->valueStack == nullptr) {
    xmlXPtrErrMemory("allocating evaluation context");
    xmlXPathFreeParserContext(ctxt);
    return nullptr;
  }
  // The capacity is set only once the array exists.
  ctxt->valueCapacity = FIRST_STACK_SIZE;
  skip_blanks(ctxt);
  if (*ctxt->cursor == '/') {
    xmlXPathRoot(ctxt);
    eval_child_seq(ctxt, nullptr);
    skip_blanks(ctxt);
    if (ctxt->error == XPATH_EXPRESSION_OK && *ctxt->cursor != 0) xmlXPathErr(ctxt, XPATH_EXPR_ERROR);
  } else {
    xmlChar *name = xmlXPathParseName(ctxt);
    if (name == nullptr) {
      xmlXPathErr(ctxt, XPATH_EXPR_ERROR);
    } else if (*ctxt->cursor == '(') {
      res = eval_full(ctxt, name);
    } else {
      // eval_child_seq frees name, so it must not be used after this call.
      eval_child_seq(ctxt, name);
      skip_blanks(ctxt);
      if (ctxt->error == XPATH_EXPRESSION_OK && *ctxt->cursor != 0) xmlXPathErr(ctxt, XPATH_EXPR_ERROR);
    }
  }
  if (res == nullptr) {
    // A bare name or a child sequence leaves its result on the stack, and it is fetched here. Only
    // eval_full returns its value directly.
    if (ctxt->value != nullptr && !is_location_value(ctxt->value)) {
      if (ctxt->error == XPATH_EXPRESSION_OK)
        xmlXPtrErr(ctxt, XML_XPTR_EVAL_FAILED, "xmlXPtrEval: evaluation failed to return a node set\n", nullptr);
    } else {
      res = valuePop(ctxt);
    }
  }
  bool stray = false;
  while (xmlXPathObjectPtr tmp = valuePop(ctxt)) {
    // A set holding just the document node is what starting at the root leaves behind, so it is
    // freed without being reported.
    bool root_set = tmp->type == XPATH_NODESET && tmp->nodeSet != nullptr && tmp->nodeSet->nodeCount == 1 &&
                    tmp->nodeSet->nodes[0] == reinterpret_cast<xmlNodePtr>(ctx->doc);
    if (!root_set) stray = true;
    xmlXPathFreeObject(tmp);
  }
  // Leftovers of a failed part are no news: the first error stands.
  if (stray && ctxt->error == XPATH_EXPRESSION_OK)
    xmlXPtrErr(ctxt, XML_XPTR_EXTRA_OBJECTS, "xmlXPtrEval: object(s) left on the eval stack\n", nullptr);
  // A pointer that selects nothing gives null, like one that fails.
  if (ctxt->error != XPATH_EXPRESSION_OK || !has_members(res)) {
    // An error discards even a value that was found, so a caller never gets a result together with
    // a failure.
    xmlXPathFreeObject(res);
    res = nullptr;
  }
  xmlXPathFreeParserContext(ctxt);
  return res;
}

}  // extern "C"
