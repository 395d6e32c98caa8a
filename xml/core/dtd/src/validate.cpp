// DTD validation of a document tree: the root name, each element's content against its declared model,
// required and fixed attributes, the DTD's own final checks, ID references at the end, and push
// validation for callers that report element starts, text and ends as they read.
#include <string.h>

#include <climits>
#include <initializer_list>

#include "dtd_internal.h"
#include "quorle/dtd_parser.h"
#include "quorle/parser.h"
#include "quorle/uri.h"

// One open element of push validation. The entries form a stack in the context and ctxt->state
// points to the top one. An entry owns its exec, which is freed when the element is popped or the
// states are dropped. It is null when no automaton runs for the element.
struct _xmlValidState {
  xmlElementPtr elemDecl;
  xmlNodePtr node;
  xmlRegExecCtxtPtr exec;
  // A large choice of names is checked without an automaton: the children it has seen, and whether one
  // of them did not fit.
  bool linear_choice;
  int children;
  // Stays true once set, so that the end of the element still counts as a failure after the child
  // itself was reported.
  bool misplaced;
};

namespace quorle::dtd {
namespace {

constexpr int INITIAL_NODE_STACK = 4;
// Starting capacities in entries, from which grow doubles: 10, 20, 40 for the states and 4, 8, 16
// for the nodes.
constexpr int INITIAL_STATE_STACK = 10;
// What the automaton returns for the end of input when the children are accepted. It is negative,
// so a plain "less than zero" test would take success for a failure.
constexpr int EXEC_DONE = -3;

// Null counts as blank, so a text node without content is treated like one that holds white space.
bool all_blank(const xmlChar *text) {
  if (text == nullptr) return true;
  while (is_blank(*text)) text++;
  return *text == 0;
}

// Doubles a stack's capacity, refusing sizes whose byte count would not fit.
template <typename T> bool grow(T **stack, int *capacity, int initial) {
  int next = *capacity <= 0 ? initial : *capacity;
  if (*capacity > 0) {
    // Both limits are tested before the multiplication, because overflowing an int is undefined
    // and a wrapped byte count would yield a block smaller than the capacity claims.
    if (*capacity > INT_MAX / 2 || static_cast<size_t>(*capacity) * 2 > SIZE_MAX / sizeof(T)) return false;
    next = *capacity * 2;
  }
  // The result goes to a separate pointer first. When realloc fails the old block is still
  // allocated, and the stack and its capacity stay as they were.
  auto *fresh = static_cast<T *>(xmlRealloc(*stack, static_cast<size_t>(next) * sizeof(T)));
  if (fresh == nullptr) return false;
  *stack = fresh;
  *capacity = next;
  return true;
}

// Remembers an entity reference whose content a walk is about to enter. The nesting limit also
// ends the walk of an entity that leads back to itself. Hitting the limit is not reported here:
// the callers get false and report the element as not matching its declaration.
bool node_push(xmlValidCtxtPtr ctxt, xmlNodePtr node) {
  if (ctxt->nodeCount >= MAX_ENTITY_NESTING) return false;
  if (ctxt->nodeCount >= ctxt->nodeCapacity && !grow(&ctxt->nodeStack, &ctxt->nodeCapacity, INITIAL_NODE_STACK)) {
    oom(ctxt, "realloc failed");
    return false;
  }
  ctxt->nodeStack[ctxt->nodeCount++] = node;
  ctxt->node = node;
  return true;
}

// Gives back the reference whose content has been walked, so that the walk can go on with the
// reference's next sibling. Null means that no reference is open and the walk is over.
xmlNodePtr node_pop(xmlValidCtxtPtr ctxt) {
  if (ctxt->nodeCount <= 0) return nullptr;
  xmlNodePtr ret = ctxt->nodeStack[--ctxt->nodeCount];
  ctxt->node = ctxt->nodeCount > 0 ? ctxt->nodeStack[ctxt->nodeCount - 1] : nullptr;
  return ret;
}

// Ends a walk by giving up the array along with its entries, so a later walk starts from capacity
// 0 and allocates again.
void node_stack_release(xmlValidCtxtPtr ctxt) {
  ctxt->nodeCount = 0;
  ctxt->node = nullptr;
  xmlFree(ctxt->nodeStack);
  ctxt->nodeStack = nullptr;
  ctxt->nodeCapacity = 0;
}

// Content of an entity reference node that the walks enter, or none.
xmlNodePtr entity_content(const xmlNode *ref) { return ref->children != nullptr ? ref->children->children : nullptr; }

// Adds the text completely or not at all, so the buffer stays terminated. With size 10 and 7
// characters used, "CDATA" would need 7 + 5 + 1 = 13 bytes and is dropped. The buffer must hold a
// terminated string on entry.
void append(char *buf, int size, const char *text) {
  size_t used = strlen(buf);
  size_t add = strlen(text);
  if (used + add + 1 > static_cast<size_t>(size)) return;
  memcpy(buf + used, text, add + 1);
}

// Lists children for a message, with the truncation rule of the model printer.
void list_children(char *buf, int size, xmlNodePtr node) {
  append(buf, size, "(");
  for (xmlNodePtr cur = node; cur != nullptr; cur = cur->next) {
    int len = static_cast<int>(strlen(buf));
    // With fewer than 50 bytes left the list is cut short. The ellipsis takes four characters and
    // a terminator, hence the test for more than 4, and a list that already ends in a dot does not
    // get a second one.
    if (size - len < 50) {
      if (size - len > 4 && buf[len - 1] != '.') append(buf, size, " ...");
      return;
    }
    switch (cur->type) {
      case XML_ELEMENT_NODE:
        if (cur->ns != nullptr && cur->ns->prefix != nullptr) {
          if (size - len < xmlStrlen(cur->ns->prefix) + 10) {
            append(buf, size, " ...");
            return;
          }
          append(buf, size, reinterpret_cast<const char *>(cur->ns->prefix));
          append(buf, size, ":");
        }
        // The length is measured again because a prefix and a colon may have been added since len
        // was taken.
        if (size - static_cast<int>(strlen(buf)) < xmlStrlen(cur->name) + 10) {
          append(buf, size, " ...");
          return;
        }
        append(buf, size, reinterpret_cast<const char *>(cur->name));
        // The space depends on there being a next sibling, not on whether that sibling is listed.
        // An element followed by a comment therefore prints as "(a )".
        if (cur->next != nullptr) append(buf, size, " ");
        break;
      case XML_TEXT_NODE:
        // Blank text is left out because the sequence check ignores it too. Other text, CDATA
        // sections and entity references share one word, and references are not expanded here
        // although the check enters them.
        if (all_blank(cur->content)) break;
        [[fallthrough]];
      case XML_CDATA_SECTION_NODE:
      case XML_ENTITY_REF_NODE:
        append(buf, size, "CDATA");
        if (cur->next != nullptr) append(buf, size, " ");
        break;
      case XML_ATTRIBUTE_NODE:
      case XML_DOCUMENT_NODE:
      case XML_HTML_DOCUMENT_NODE:
      case XML_DOCUMENT_TYPE_NODE:
      case XML_DOCUMENT_FRAGMENT_NODE:
      case XML_NOTATION_NODE:
      case XML_NAMESPACE_DECL:
        append(buf, size, "???");
        if (cur->next != nullptr) append(buf, size, " ");
        break;
      default: break;
    }
  }
  append(buf, size, ")");
}

// How many children a flat choice admits, by its occurrence.
bool choice_count_fits(int occurrence, int children, bool complete) {
  // The upper bound can be tested while children still arrive, the lower bound only when complete
  // is true. For (a|b)? the second child fails at once. For (a|b)+ with no child the failure shows
  // only at the end, and (a|b)* takes any number.
  if ((occurrence == XML_ELEMENT_CONTENT_ONCE || occurrence == XML_ELEMENT_CONTENT_OPT) && children > 1) return false;
  if (!complete) return true;
  return children > 0 || occurrence == XML_ELEMENT_CONTENT_OPT || occurrence == XML_ELEMENT_CONTENT_MULT;
}

// Where the children of an element go for the sequence check: the compiled model's execution, or the
// direct check of a choice too large for an automaton.
struct ChildCheck {
  // Exactly one of exec and choice is set before the first push. The two counters below serve the
  // choice only, as the automaton keeps its own position.
  xmlRegExecCtxtPtr exec = nullptr;
  const xmlElementContent *choice = nullptr;
  int children = 0;
  bool misplaced = false;

  // False when memory ran out.
  bool push(const xmlChar *name, const xmlChar *prefix) {
    if (choice != nullptr) {
      children++;
      // A child can fail by its name or by being one too many. The failure is only noted here, and
      // the caller makes a single report after finish.
      if (!choice_has(choice, name, prefix) || !choice_count_fits(choice->occurrence, children, false))
        misplaced = true;
      return true;
    }
    xmlChar fn[QNAME_BUFFER];
    // The token may be the name itself, the local buffer or a new allocation, so it goes back
    // through free_qname together with the same name and buffer.
    xmlChar *token = build_qname(name, prefix, fn, QNAME_BUFFER);
    if (token == nullptr) return false;
    // The result is not looked at. A child that does not fit leaves the execution failed, and
    // finish gets that verdict at the end of input.
    xmlRegExecPushString(exec, token, nullptr);
    free_qname(token, name, fn);
    return true;
  }
  // The result of the end of input: 1 when the children fit.
  int finish() {
    if (choice == nullptr) {
      // A null string tells the automaton that the input has ended. EXEC_DONE becomes 1, and other
      // results pass through, of which the caller accepts only 1.
      int ret = xmlRegExecPushString(exec, nullptr, nullptr);
      return ret == EXEC_DONE ? 1 : ret;
    }
    return !misplaced && choice_count_fits(choice->occurrence, children, true) ? 1 : 0;
  }
};

// Element-content check through the compiled model: 1 valid, 0 invalid (reported), -1 no usable model.
int check_child_sequence(xmlValidCtxtPtr ctxt, xmlNodePtr child, xmlElementPtr decl, xmlNodePtr parent) {
  // Walks the children as if the content of entity references stood in their place and hands the
  // element names to a ChildCheck. An invalid sequence yields one message that shows the declared
  // model and the children found, whatever the cause.
  ChildCheck check;
  // The direct check is chosen only while no compiled model exists. The same three conditions
  // decide in state_push, so tree and push validation treat a declaration alike.
  if (decl->compiledModel == nullptr && is_flat_choice(decl->content) && too_large_for_automaton(decl)) {
    check.choice = decl->content;
  } else {
    // The model is built on first use and kept in the declaration, so later elements of the same
    // name reuse it.
    if (decl->compiledModel == nullptr) xmlValidBuildContentModel(ctxt, decl);
    // A missing or ambiguous model gives -1 and makes no report here. The result must stay
    // distinct from 0, which means that the children were really tested.
    if (decl->compiledModel == nullptr || xmlRegexpIsDeterminist(decl->compiledModel) != 1) return -1;
    check.exec = xmlRegNewExecCtxt(decl->compiledModel, nullptr, nullptr);
    if (check.exec == nullptr) {
      oom(ctxt, "Validating content");
      return 0;
    }
  }
  int ret = 1;
  bool failed = false;
  // Drops entries an earlier walk may have left, which node_pop would otherwise return as
  // references of this element.
  ctxt->nodeCount = 0;
  xmlNodePtr cur = child;
  while (cur != nullptr && !failed) {
    switch (cur->type) {
      case XML_ENTITY_REF_NODE:
        if (entity_content(cur) != nullptr) {
          // The break below leaves only the switch, so failed must be set as well to stop the
          // loop.
          if (!node_push(ctxt, cur)) {
            failed = true;
            ret = 0;
            break;
          }
          // Continues with the first node of the entity's content, bypassing the step to the next
          // sibling at the bottom of the loop. A reference without content is passed over as if it
          // were not there.
          cur = entity_content(cur);
          continue;
        }
        break;
      case XML_TEXT_NODE:
        // White space between child elements is allowed in element content. Any other character
        // makes the sequence invalid.
        if (all_blank(cur->content)) break;
        failed = true;
        ret = 0;
        break;
      // A CDATA section is refused even when it holds only blanks, unlike a text node.
      case XML_CDATA_SECTION_NODE:
        failed = true;
        ret = 0;
        break;
      case XML_ELEMENT_NODE:
        if (!check.push(cur->name, cur->ns != nullptr ? cur->ns->prefix : nullptr)) {
          oom(ctxt, "Validating content");
          failed = true;
          ret = 0;
        }
        break;
      default: break;
    }
    if (failed) break;
    cur = cur->next;
    // At the end of an entity's content the walk returns to the reference and takes its next
    // sibling, repeating this when the reference was itself the last node. For &e;<b/> with e
    // holding <a/>, the names pushed are a and then b.
    while (cur == nullptr) {
      cur = node_pop(ctxt);
      if (cur == nullptr) break;
      cur = cur->next;
    }
  }
  // After a failure the automaton is not asked, since the verdict is already 0.
  if (!failed) ret = check.finish();
  if (check.exec != nullptr) xmlRegFreeExecCtxt(check.exec);
  if (ret != 1) {
    char expr[MESSAGE_BUFFER];
    char list[MESSAGE_BUFFER];
    expr[0] = 0;
    list[0] = 0;
    xmlSnprintfElementContent(expr, MESSAGE_BUFFER, decl->content, 1);
    list_children(list, MESSAGE_BUFFER, child);
    const auto *e = reinterpret_cast<const xmlChar *>(expr);
    const auto *l = reinterpret_cast<const xmlChar *>(list);
    if (parent->name != nullptr)
      error(ctxt, parent, VALID_CONTENT_MODEL, "Element %s content does not follow the DTD, expecting %s, got %s\n",
            parent->name, e, l);
    else
      error(ctxt, parent, VALID_CONTENT_MODEL, "Element content does not follow the DTD, expecting %s, got %s\n", e, l);
    // finish may have returned a negative code of the automaton. It becomes 0 here, so that -1
    // keeps its single meaning of no usable model.
    ret = 0;
  }
  node_stack_release(ctxt);
  return ret;
}

// True when `name` (or prefix:name) is a member of a mixed model's choice chain.
bool in_mixed_chain(xmlValidCtxtPtr ctxt, const xmlElement *decl, const xmlChar *name) {
  // A mixed model is a chain of OR nodes whose first holds one member and whose second leads on;
  // the last member may stand alone at the tail. For (#PCDATA|a|b)* the chain is OR(#PCDATA, OR(a,
  // b)). Only the node's name is compared, not its prefix.
  for (const xmlElementContent *cont = decl->content; cont != nullptr; cont = cont->second) {
    if (cont->kind == XML_ELEMENT_CONTENT_ELEMENT) {
      if (xmlStrEqual(cont->name, name)) return true;
    } else if (cont->kind == XML_ELEMENT_CONTENT_OR && cont->first != nullptr &&
               cont->first->kind == XML_ELEMENT_CONTENT_ELEMENT) {
      if (xmlStrEqual(cont->first->name, name)) return true;
    } else if (cont->kind != XML_ELEMENT_CONTENT_OR || cont->first == nullptr ||
               cont->first->kind != XML_ELEMENT_CONTENT_PCDATA) {
      error(ctxt, nullptr, VALID_MIXED_CORRUPT, "Internal: MIXED struct corrupted\n");
      return false;
    }
  }
  return false;
}

// Tells (#PCDATA) alone, which is a single node, from a mixed list, whose top node is an OR.
bool pcdata_only(const xmlElement *decl) {
  return decl->content != nullptr && decl->content->kind == XML_ELEMENT_CONTENT_PCDATA;
}

// Content checks of one element by its declaration's type: 1, 0 or -1 (no usable model).
int check_content(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem, xmlElementPtr decl, bool external) {
  int ret = 1;
  switch (decl->elementType) {
    case XML_ELEMENT_TYPE_UNDEFINED:
      error(ctxt, elem, VALID_UNKNOWN_ELEM, "No declaration for element %s\n", elem->name);
      return 0;
    case XML_ELEMENT_TYPE_EMPTY:
      // Any child node counts as content here, so a comment or blank text breaks EMPTY just as an
      // element does.
      if (elem->children != nullptr) {
        error(ctxt, elem, VALID_NOT_EMPTY, "Element %s was declared EMPTY this one has content\n", elem->name);
        ret = 0;
      }
      break;
    case XML_ELEMENT_TYPE_ANY: break;
    case XML_ELEMENT_TYPE_MIXED:
      // Text-only content is walked with the same stack of references as the sequence check,
      // because an element inside an entity's content also breaks the declaration.
      if (pcdata_only(decl)) {
        ctxt->nodeCount = 0;
        xmlNodePtr child = elem->children;
        bool bad = false;
        while (child != nullptr) {
          if (child->type == XML_ENTITY_REF_NODE && entity_content(child) != nullptr) {
            if (!node_push(ctxt, child)) {
              bad = true;
              break;
            }
            child = entity_content(child);
            continue;
          }
          if (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE && child->type != XML_PI_NODE &&
              child->type != XML_COMMENT_NODE && child->type != XML_ENTITY_REF_NODE) {
            // Also set when the reference nesting limit was hit or memory ran out, so those cases
            // end in the same message as a foreign node.
            bad = true;
            break;
          }
          child = child->next;
          while (child == nullptr) {
            child = node_pop(ctxt);
            if (child == nullptr) break;
            child = child->next;
          }
        }
        node_stack_release(ctxt);
        if (bad) {
          error(ctxt, elem, VALID_NOT_PCDATA, "Element %s was declared #PCDATA but contains non text nodes\n",
                elem->name);
          ret = 0;
        }
        break;
      }
      for (xmlNodePtr child = elem->children; child != nullptr; child = child->next) {
        // Text is always allowed in mixed content, so only elements are compared with the list, in
        // any order and number.
        if (child->type != XML_ELEMENT_NODE) continue;
        bool found = false;
        if (child->ns != nullptr && child->ns->prefix != nullptr) {
          xmlChar fn[QNAME_BUFFER];
          xmlChar *full = build_qname(child->name, child->ns->prefix, fn, QNAME_BUFFER);
          if (full == nullptr) {
            oom(ctxt, "Validating mixed content");
            return 0;
          }
          found = in_mixed_chain(ctxt, decl, full);
          free_qname(full, child->name, fn);
        }
        // The second try uses the local name alone. A child p:b is therefore accepted by a member
        // named b.
        if (!found) found = in_mixed_chain(ctxt, decl, child->name);
        if (!found) {
          // The loop goes on after a failure, so that all children missing from the list are
          // reported.
          error(ctxt, elem, VALID_INVALID_CHILD, "Element %s is not declared in %s list of possible children\n",
                child->name, elem->name);
          ret = 0;
        }
      }
      break;
    case XML_ELEMENT_TYPE_ELEMENT: {
      // A document that declares itself standalone must not depend on external declarations. White
      // space between children is such a case, since only the declaration tells that it is not
      // data. One report per element is enough, hence the break.
      if (doc->standalone == 1 &&
          (external || parser_read_externally(ctxt, quorle::parser::Declaration::Element, decl->prefix, decl->name))) {
        for (xmlNodePtr child = elem->children; child != nullptr; child = child->next) {
          if (child->type == XML_TEXT_NODE && all_blank(child->content)) {
            error(ctxt, elem, VALID_STANDALONE,
                  "standalone: %s declared in the external subset contains white spaces nodes\n", elem->name);
            ret = 0;
            break;
          }
        }
      }
      int seq = check_child_sequence(ctxt, elem->children, decl, elem);
      // A good sequence must not overwrite a standalone failure found above, so only 0 and -1 are
      // taken over.
      if (seq <= 0) ret = seq;
      break;
    }
    default: break;
  }
  return ret;
}

// Required and fixed attributes of the element's declaration chain.
// Whether the element gives the declared attribute itself (namespace declarations aside).
bool carries_attribute(const xmlNode *elem, const xmlAttribute *attr) {
  for (const xmlAttr *a = elem->attributes; a != nullptr; a = a->next) {
    if (!xmlStrEqual(a->name, attr->name)) continue;
    // A declaration without a prefix is satisfied by the local name alone, whatever prefix the
    // attribute carries.
    if (attr->prefix == nullptr) return true;
    // An attribute without a namespace is judged by its element's. On an element p:x, a plain lang
    // therefore satisfies a declared p:lang.
    const xmlNs *ns = a->ns != nullptr ? a->ns : elem->ns;
    if (ns != nullptr && xmlStrEqual(attr->prefix, ns->prefix)) return true;
  }
  return false;
}

// Goes through the declarations chained for this element and looks up what the element gives.
// Attributes named xmlns or prefixed xmlns are sought among the namespace declarations, since the
// tree keeps those apart from the attributes. Returns 1 or 0, and warnings leave the result at 1.
int check_declared_attributes(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem, const xmlElement *decl) {
  const xmlChar *xmlns = BAD_CAST "xmlns";
  int ret = 1;
  for (const xmlAttribute *attr = decl->attributes; attr != nullptr; attr = attr->nextOfElement) {
    // The declared attribute xmlns:p has the prefix xmlns and the name p, while the default
    // namespace is the name xmlns without a prefix.
    const bool namespace_decl = (attr->prefix == nullptr && xmlStrEqual(attr->name, xmlns)) ||
                                xmlStrEqual(attr->prefix, xmlns);
    // An element that takes the default of an ENTITY or ENTITIES attribute makes the default's
    // references its own.
    if (attr->defaultValue != nullptr && !namespace_decl &&
        (attr->attributeType == XML_ATTRIBUTE_ENTITY || attr->attributeType == XML_ATTRIBUTE_ENTITIES) &&
        !carries_attribute(elem, attr))
      ret &= check_value_references(ctxt, doc, attr->name, attr->attributeType, attr->defaultValue);
    if (attr->defaultKind == XML_ATTRIBUTE_REQUIRED) {
      bool present = false;
      if (attr->prefix == nullptr && xmlStrEqual(attr->name, xmlns)) {
        for (xmlNsPtr ns = elem->nsDecls; ns != nullptr && !present; ns = ns->next) present = ns->prefix == nullptr;
      } else if (xmlStrEqual(attr->prefix, xmlns)) {
        for (xmlNsPtr ns = elem->nsDecls; ns != nullptr && !present; ns = ns->next)
          present = xmlStrEqual(attr->name, ns->prefix);
      } else {
        present = carries_attribute(elem, attr);
      }
      if (present) continue;
      // From here on the attribute is known to be missing, and the loop looks for one of the same
      // name under another prefix. If p:id is required and the element has q:id, a warning is
      // given and the element still passes.
      bool other_prefix = false;
      bool no_prefix = false;
      for (xmlAttrPtr a = elem->attributes; a != nullptr; a = a->next) {
        if (!xmlStrEqual(a->name, attr->name)) continue;
        xmlNsPtr ns = a->ns != nullptr ? a->ns : elem->ns;
        // This needs both the attribute and the element to be without a namespace, as the
        // element's serves as the fallback.
        if (ns == nullptr) no_prefix = true;
        else if (!xmlStrEqual(attr->prefix, ns->prefix)) other_prefix = true;
      }
      if (other_prefix) {
        warning(ctxt, elem, VALID_DIFFERENT_PREFIX, "Element %s required attribute %s:%s has different prefix\n",
                elem->name, attr->prefix, attr->name);
      } else if (no_prefix) {
        warning(ctxt, elem, VALID_NO_PREFIX, "Element %s required attribute %s:%s has no prefix\n", elem->name,
                attr->prefix, attr->name);
      } else if (attr->prefix != nullptr) {
        error(ctxt, elem, VALID_MISSING_ATTRIBUTE, "Element %s does not carry attribute %s:%s\n", elem->name,
              attr->prefix, attr->name);
        ret = 0;
      } else {
        error(ctxt, elem, VALID_MISSING_ATTRIBUTE, "Element %s does not carry attribute %s\n", elem->name, attr->name);
        ret = 0;
      }
    } else if (attr->defaultKind == XML_ATTRIBUTE_FIXED) {
      // Only fixed namespace declarations are compared in this function, by their URI. Leaving the
      // declaration out is no error here; only a different value is.
      if (attr->prefix == nullptr && xmlStrEqual(attr->name, xmlns)) {
        for (xmlNsPtr ns = elem->nsDecls; ns != nullptr; ns = ns->next) {
          if (ns->prefix == nullptr && !xmlStrEqual(attr->defaultValue, ns->href)) {
            error(ctxt, elem, VALID_ELEM_DEFAULT_NAMESPACE,
                  "Element %s namespace name for default namespace does not match the DTD\n", elem->name);
            ret = 0;
          }
        }
      } else if (xmlStrEqual(attr->prefix, xmlns)) {
        for (xmlNsPtr ns = elem->nsDecls; ns != nullptr; ns = ns->next) {
          if (xmlStrEqual(attr->name, ns->prefix) && !xmlStrEqual(attr->defaultValue, ns->href)) {
            error(ctxt, elem, VALID_ELEM_NAMESPACE, "Element %s namespace name for %s does not match the DTD\n",
                  elem->name, ns->prefix);
            ret = 0;
          }
        }
      }
    }
  }
  return ret;
}

// Checks a single node without going into its descendants: a few structural rules for text nodes,
// then declaration, content and attributes for elements. check_contents is false when the push
// calls have already judged the content. The result may be -1 when no content model was usable.
int validate_one_element(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem, bool check_contents) {
  switch (elem->type) {
    case XML_ATTRIBUTE_NODE: error(ctxt, elem, VALID_INTERNAL, "Attribute element not expected\n"); return 0;
    case XML_TEXT_NODE:
      if (elem->children != nullptr) {
        error(ctxt, elem, VALID_INTERNAL, "Text element has children !\n");
        return 0;
      }
      if (elem->ns != nullptr) {
        error(ctxt, elem, VALID_INTERNAL, "Text element has namespace !\n");
        return 0;
      }
      // Text nodes must have a content string, no children and no namespace; the first rule that
      // is broken is reported and ends the check.
      if (elem->content == nullptr) {
        error(ctxt, elem, VALID_INTERNAL, "Text element has no content !\n");
        return 0;
      }
      return 1;
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: return 1;
    case XML_ENTITY_NODE: error(ctxt, elem, VALID_INTERNAL, "Entity element not expected\n"); return 0;
    case XML_NOTATION_NODE: error(ctxt, elem, VALID_INTERNAL, "Notation element not expected\n"); return 0;
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DOCUMENT_FRAGMENT_NODE: error(ctxt, elem, VALID_INTERNAL, "Document element not expected\n"); return 0;
    case XML_HTML_DOCUMENT_NODE: error(ctxt, elem, VALID_INTERNAL, "HTML Document not expected\n"); return 0;
    case XML_ELEMENT_NODE: break;
    default: error(ctxt, elem, VALID_INTERNAL, "unknown element type\n"); return 0;
  }
  bool external = false;
  // external goes on to the content check, where it matters for standalone documents.
  xmlElementPtr decl = find_element_decl(doc, elem, &external);
  if (decl == nullptr) {
    error(ctxt, elem, VALID_UNKNOWN_ELEM, "No declaration for element %s\n", elem->name);
    return 0;
  }
  int ret = 1;
  if (check_contents) {
    ret = check_content(ctxt, doc, elem, decl, external);
    // The missing declaration has been reported by the content check, and there is nothing to hold
    // the attributes against.
    if (decl->elementType == XML_ELEMENT_TYPE_UNDEFINED) return 0;
  }
  // Attributes are checked even when the content failed, so that both kinds of error get reported.
  // A -1 from the content stays -1, since only a 1 is lowered.
  if (check_declared_attributes(ctxt, doc, elem, decl) == 0 && ret == 1) ret = 0;
  return ret;
}

bool has_subset(const xmlDoc *doc) {
  return doc != nullptr && (doc->internalSubset != nullptr || doc->externalSubset != nullptr);
}

// An attribute's value as checked: its text as it stands, entity references written back as references.
xmlChar *attribute_value(const xmlAttr *attr) {
  // Starting from an empty string gives an attribute without children a value of its own, and
  // leaves null to mean that memory ran out. The children "x", a reference to e and "y" give
  // "x&e;y".
  xmlChar *ret = xmlStrdup(BAD_CAST "");
  for (const xmlNode *n = attr->children; n != nullptr && ret != nullptr; n = n->next) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      ret = xmlStrcat(ret, n->content);
    } else if (n->type == XML_ENTITY_REF_NODE) {
      ret = xmlStrcat(ret, BAD_CAST "&");
      ret = xmlStrcat(ret, n->name);
      ret = xmlStrcat(ret, BAD_CAST ";");
    }
  }
  return ret;
}

// Checks of one node of a subtree walk: the element itself, its attributes and namespace declarations.
int validate_node(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr node) {
  // References pass here because the content check of the parent element enters them itself.
  if (node->type == XML_XINCLUDE_START || node->type == XML_XINCLUDE_END || node->type == XML_ENTITY_REF_NODE) return 1;
  // A content model that could not be used leaves the element unchecked, which is no proof of validity.
  int ret = validate_one_element(ctxt, doc, node, true) == 1 ? 1 : 0;
  if (node->type != XML_ELEMENT_NODE) return ret;
  for (xmlAttrPtr attr = node->attributes; attr != nullptr; attr = attr->next) {
    xmlChar *value = attribute_value(attr);
    if (value == nullptr) {
      oom(ctxt, "Validating attribute");
      return 0;
    }
    // The bitwise form evaluates the call even after a failure, so later attributes are still
    // checked and reported. An earlier 0 cannot turn back into 1.
    ret &= xmlValidateOneAttribute(ctxt, doc, node, attr, value);
    xmlFree(value);
  }
  const xmlChar *prefix = node->ns != nullptr ? node->ns->prefix : nullptr;
  for (xmlNsPtr ns = node->nsDecls; ns != nullptr; ns = ns->next)
    ret &= xmlValidateOneNamespace(ctxt, doc, node, prefix, ns, ns->href);
  return ret;
}

// Carries what the hash scan callbacks need, as they receive one untyped pointer besides the table
// entry.
struct AttrCheck {
  xmlValidCtxtPtr ctxt;
  xmlDocPtr doc;
  xmlDtdPtr dtd;
};

// Called by the hash scan for the entries of an attribute table. The callback cannot return a
// verdict, so it lowers ctxt->valid, which xmlValidateDtdFinal sets to 1 before the scans and
// returns after them.
void check_attribute_decl(void *payload, void *data, xmlChar *) {
  auto *attr = static_cast<xmlAttributePtr>(payload);
  auto *check = static_cast<AttrCheck *>(data);
  xmlValidCtxtPtr ctxt = check->ctxt;
  if (attr == nullptr) return;
  int type = attr->attributeType;
  // The default of an ENTITY or ENTITIES attribute is checked where an element takes it.
  if (type != XML_ATTRIBUTE_NOTATION) return;
  if (attr->defaultValue != nullptr &&
      check_value_references(ctxt, check->doc, attr->name, type, attr->defaultValue) == 0)
    ctxt->valid = 0;
  // Each notation name the attribute may take must be declared, whether or not an element uses it.
  for (xmlEnumerationPtr tree = attr->enumeration; tree != nullptr; tree = tree->next)
    if (check_value_references(ctxt, check->doc, attr->name, type, tree->name) == 0) ctxt->valid = 0;
  if (attr->elementName == nullptr) {
    error(ctxt, attr, VALID_INTERNAL, "xmlValidateAttributeCallback(%s): internal error\n", attr->name);
    return;
  }
  xmlDocPtr doc = check->doc;
  // The element may be declared in either subset, or in the DTD that holds this attribute
  // declaration, and is sought in that order.
  xmlElementPtr elem = xmlGetDtdElementDesc(doc->internalSubset, attr->elementName);
  if (elem == nullptr && doc->externalSubset != nullptr)
    elem = xmlGetDtdElementDesc(doc->externalSubset, attr->elementName);
  if (elem == nullptr && attr->parent != nullptr) elem = xmlGetDtdElementDesc(attr->parent, attr->elementName);
  if (elem == nullptr) {
    error(ctxt, attr, VALID_UNKNOWN_ELEM, "attribute %s: could not find decl for element %s\n", attr->name,
          attr->elementName);
    return;
  }
  // An element declared EMPTY has no content whose format a notation could describe, so XML
  // forbids a NOTATION attribute on it.
  if (elem->elementType == XML_ELEMENT_TYPE_EMPTY) {
    error(ctxt, attr, VALID_EMPTY_NOTATION, "NOTATION attribute %s declared for EMPTY element %s\n", attr->name,
          attr->elementName);
    ctxt->valid = 0;
  }
}

// An unparsed entity names the notation of its data, held here in content, and that notation must
// be declared. Other kinds of entity are passed over.
void check_unparsed_entity(void *payload, void *data, xmlChar *) {
  auto *ent = static_cast<xmlEntityPtr>(payload);
  auto *check = static_cast<AttrCheck *>(data);
  if (ent == nullptr || ent->entityType != XML_EXTERNAL_GENERAL_UNPARSED_ENTITY || ent->content == nullptr) return;
  if (xmlValidateNotationUse(check->ctxt, check->doc, ent->content) != 1) check->ctxt->valid = 0;
}

void final_checks_of(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlDtdPtr dtd) {
  // A document may have only one of its two subsets, so null is a normal argument here.
  if (dtd == nullptr) return;
  AttrCheck check{ctxt, doc, dtd};
  if (dtd->attributeTable != nullptr)
    xmlHashScan(static_cast<xmlHashTablePtr>(dtd->attributeTable), check_attribute_decl, &check);
  if (dtd->entityTable != nullptr)
    xmlHashScan(static_cast<xmlHashTablePtr>(dtd->entityTable), check_unparsed_entity, &check);
}

struct RefCheck {
  xmlValidCtxtPtr ctxt;
  xmlDocPtr doc;
};

// Checks each blank-separated part of an IDREFS value (or the whole IDREF value).
void check_ref_parts(RefCheck *check, const xmlRef *ref, bool split) {
  // The parts are terminated in place, so a copy is cut up and the recorded value stays intact.
  xmlChar *dup = xmlStrdup(ref->value);
  if (dup == nullptr) {
    oom(check->ctxt, "IDREFS split");
    check->ctxt->valid = 0;
    return;
  }
  xmlChar *cur = dup;
  while (*cur != 0) {
    while (split && is_blank(*cur)) cur++;
    // Ends the loop after trailing blanks, which would otherwise be looked up as an empty name.
    if (*cur == 0) break;
    xmlChar *start = cur;
    if (split)
      while (*cur != 0 && !is_blank(*cur)) cur++;
    else cur += xmlStrlen(cur);
    // The character is put back after the lookup. Without that the outer loop would see the
    // terminator and stop after the first part. For "a1 b2" the lookups are a1 and then b2;
    // without split the whole value is one name.
    xmlChar save = *cur;
    *cur = 0;
    if (xmlGetID(check->doc, start) == nullptr) {
      if (ref->attribute != nullptr) {
        const char *msg = ref->attribute->attrType == XML_ATTRIBUTE_IDREF
                              ? "IDREF attribute %s references an unknown ID \"%s\"\n"
                              : "IDREFS attribute %s references an unknown ID \"%s\"\n";
        error(check->ctxt, ref->attribute->parent, VALID_UNKNOWN_ID, msg, ref->attribute->name, start);
      } else {
        // A record whose name could not be copied is reported without it.
        const xmlChar *name = ref->attributeName != nullptr ? ref->attributeName : BAD_CAST "";
        raise(check->ctxt, nullptr, VALID_UNKNOWN_ID, XML_ERR_ERROR, name, start, nullptr, ref->line,
              "attribute %s line %d references an unknown ID \"%s\"\n", name, ref->line, start);
      }
      check->ctxt->valid = 0;
    }
    *cur = save;
  }
  xmlFree(dup);
}

int check_ref(const void *data, const void *user) {
  const auto *ref = static_cast<const xmlRef *>(data);
  auto *check = static_cast<RefCheck *>(const_cast<void *>(user));
  if (ref == nullptr) return 1;
  // Without an attribute node the type is not known, so the value is split. For a single IDREF
  // name that gives the same result.
  if (ref->attribute == nullptr) {
    check_ref_parts(check, ref, true);
  } else if (ref->attribute->attrType == XML_ATTRIBUTE_IDREF) {
    check_ref_parts(check, ref, false);
  } else if (ref->attribute->attrType == XML_ATTRIBUTE_IDREFS) {
    check_ref_parts(check, ref, true);
  }
  // A nonzero result lets the list walk go on, so a reference that fails does not hide those
  // behind it.
  return 1;
}

// An entry of the reference table is itself a list of recorded references, which is walked with
// the same check data.
void check_ref_list(void *payload, void *data, xmlChar *) {
  if (payload != nullptr) xmlListWalk(static_cast<xmlListPtr>(payload), check_ref, data);
}

bool is_network_uri(const xmlChar *uri) {
  static const char *const REMOTE[] = {"http:", "https:", "ftp:"};
  for (const char *scheme : REMOTE)
    if (xmlStrncasecmp(uri, reinterpret_cast<const xmlChar *>(scheme), static_cast<int>(strlen(scheme))) == 0)
      return true;
  return false;
}

// Loads the external subset a DOCTYPE names, when the document's options ask for it; 0 after a
// reported failure, 1 otherwise (also when nothing was to be loaded).
int load_external_subset(xmlValidCtxtPtr ctxt, xmlDocPtr doc) {
  xmlDtdPtr internal = doc->internalSubset;
  // A subset that is already attached is kept, so validating the same document again does not load
  // it a second time.
  if (internal == nullptr || doc->externalSubset != nullptr) return 1;
  if (internal->SystemID == nullptr && internal->ExternalID == nullptr) return 1;
  constexpr int LOAD_OPTIONS = XML_PARSE_LOAD_DTD | XML_PARSE_VALIDATE | XML_PARSE_DEFAULT_ATTRS;
  // One of the three options is enough. Without them a DOCTYPE that names an external subset is
  // accepted and the subset is not read.
  if ((doc->parseOptions & LOAD_OPTIONS) == 0) return 1;
  const xmlChar *named = internal->SystemID != nullptr ? internal->SystemID : internal->ExternalID;
  xmlChar *uri = nullptr;
  if (internal->SystemID != nullptr) {
    // The system identifier may be relative, so it is resolved against the document's own address.
    uri = xmlBuildURI(internal->SystemID, doc->url);
    if (uri == nullptr) {
      error(ctxt, doc, VALID_LOAD_ERROR, "Could not build URI for external subset \"%s\"\n", internal->SystemID);
      return 0;
    }
  }
  bool refused = uri != nullptr && (doc->parseOptions & XML_PARSE_NO_NETWORK) != 0 && is_network_uri(uri);
  // A refused address leaves externalSubset null and so ends in the same report as a failed load.
  // A loaded subset is attached to the document, where later lookups find it.
  if (!refused) doc->externalSubset = xmlParseDTD(internal->ExternalID, uri);
  xmlFree(uri);
  if (doc->externalSubset == nullptr) {
    error(ctxt, doc, VALID_LOAD_ERROR, "Could not load the external subset \"%s\"\n", named);
    return 0;
  }
  return 1;
}

// Run before the element walk, while the reference check after the walk reads both tables. IDs and
// references of an earlier parse or validation therefore cannot mix with those of this run. The
// pointers are cleared so that nothing reaches the freed tables.
void free_id_tables(xmlDocPtr doc) {
  if (doc->idTable != nullptr) {
    xmlFreeIDTable(static_cast<xmlIDTablePtr>(doc->idTable));
    doc->idTable = nullptr;
  }
  if (doc->refTable != nullptr) {
    xmlFreeRefTable(static_cast<xmlRefTablePtr>(doc->refTable));
    doc->refTable = nullptr;
  }
}

// Swallows the messages of the trial validations in xmlValidGetValidElements, where failing
// candidates are expected.
void ignore_report(void *, const char *, ...) {}

// Opens an element for push validation and prepares the way its children will be checked: by
// counting for a large flat choice, otherwise by an execution of the compiled model. A null decl
// is allowed and leaves the content unchecked. Only a failure to enlarge the stack gives false; a
// model that cannot be run still leaves the element pushed.
bool state_push(xmlValidCtxtPtr ctxt, xmlElementPtr decl, xmlNodePtr node) {
  if (ctxt->stateCount >= ctxt->stateCapacity && !grow(&ctxt->stateStack, &ctxt->stateCapacity, INITIAL_STATE_STACK)) {
    oom(ctxt, ctxt->stateCapacity == 0 ? "malloc failed" : "realloc failed");
    return false;
  }
  xmlValidState *state = &ctxt->stateStack[ctxt->stateCount];
  state->elemDecl = decl;
  state->node = node;
  // The fields are set one by one because grown memory is not cleared and a reused slot still
  // holds the values of a closed element.
  state->exec = nullptr;
  state->linear_choice = false;
  state->children = 0;
  state->misplaced = false;
  if (decl != nullptr && decl->elementType == XML_ELEMENT_TYPE_ELEMENT && decl->compiledModel == nullptr &&
      is_flat_choice(decl->content) && too_large_for_automaton(decl)) {
    state->linear_choice = true;
  } else if (decl != nullptr && decl->elementType == XML_ELEMENT_TYPE_ELEMENT) {
    // A model that is not deterministic is not run: backtracking over it can take exponential time,
    // and building it has already made the document invalid.
    int usable = xmlValidBuildContentModel(ctxt, decl);
    if (usable == 1) {
      state->exec = xmlRegNewExecCtxt(decl->compiledModel, nullptr, nullptr);
      if (state->exec == nullptr) oom(ctxt, "malloc failed");
    } else if (decl->compiledModel == nullptr) {
      // Reported only if no model exists at all. A model that was built but is not usable gets no
      // second message here.
      error(ctxt, decl, VALID_INTERNAL, "Failed to build content model regexp for %s\n", node->name);
    }
  }
  // Set after growing, which may have moved the array. A pointer taken from ctxt->state before a
  // push must not be used after it.
  ctxt->state = state;
  ctxt->stateCount++;
  return true;
}

}  // namespace

// Closes all open elements without judging them, for a push validation that ends early. The
// executions are freed here because the stack entries own them; the array itself stays with the
// context.
void drop_push_states(xmlValidCtxtPtr ctxt) {
  for (int i = 0; i < ctxt->stateCount; i++)
    if (ctxt->stateStack[i].exec != nullptr) xmlRegFreeExecCtxt(ctxt->stateStack[i].exec);
  ctxt->stateCount = 0;
  ctxt->state = nullptr;
}

}  // namespace quorle::dtd

using namespace quorle::dtd;

extern "C" {

// Gives 1 for a declared notation, 0 for an undeclared one and -1 when the question cannot be
// answered, which includes a document without an internal subset. Callers that need a yes must
// compare with 1.
int xmlValidateNotationUse(xmlValidCtxtPtr ctxt, xmlDocPtr doc, const xmlChar *notationName) {
  if (doc == nullptr || doc->internalSubset == nullptr || notationName == nullptr) return -1;
  if (xmlGetDtdNotationDesc(doc->internalSubset, notationName) != nullptr) return 1;
  if (doc->externalSubset != nullptr && xmlGetDtdNotationDesc(doc->externalSubset, notationName) != nullptr) return 1;
  // Without a context the answer is still "not declared"; only the report needs one.
  if (ctxt != nullptr) error(ctxt, doc, VALID_UNKNOWN_NOTATION, "NOTATION %s is not declared\n", notationName);
  return 0;
}

int xmlValidateNotationDecl(xmlValidCtxtPtr, xmlDocPtr, xmlNotationPtr) { return 1; }

int xmlValidateRoot(xmlValidCtxtPtr ctxt, xmlDocPtr doc) {
  if (doc == nullptr) return 0;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (root == nullptr || root->name == nullptr) {
    error(ctxt, doc, VALID_NO_ROOT, "no root element\n");
    return 0;
  }
  xmlDtdPtr internal = doc->internalSubset;
  // Without an internal subset there is no DOCTYPE name to compare, so any root passes. That is
  // the case during xmlValidateDtd, which clears the internal subset.
  if (internal == nullptr || internal->name == nullptr || xmlStrEqual(internal->name, root->name)) return 1;
  // The DOCTYPE gives the name as written, so a root in a prefixed namespace is also compared in
  // the form prefix:name.
  if (root->ns != nullptr && root->ns->prefix != nullptr) {
    xmlChar fn[QNAME_BUFFER];
    xmlChar *full = build_qname(root->name, root->ns->prefix, fn, QNAME_BUFFER);
    if (full == nullptr) {
      oom(ctxt, nullptr);
      return 0;
    }
    bool same = xmlStrEqual(internal->name, full);
    free_qname(full, root->name, fn);
    if (same) return 1;
  }
  // HTML documents may name HTML in the DOCTYPE and still have a lower-case root. Only this pair
  // of spellings is let through.
  if (xmlStrEqual(internal->name, BAD_CAST "HTML") && xmlStrEqual(root->name, BAD_CAST "html")) return 1;
  error(ctxt, root, VALID_ROOT_NAME, "root and DTD name do not match '%s' and '%s'\n", root->name, internal->name);
  return 0;
}

int xmlValidateDtdFinal(xmlValidCtxtPtr ctxt, xmlDocPtr doc) {
  if (ctxt == nullptr || !has_subset(doc)) return 0;
  ctxt->document = doc;
  // Both scans share this flag, so a failure in the internal subset is still there after the
  // external one has been scanned.
  ctxt->valid = 1;
  final_checks_of(ctxt, doc, doc->internalSubset);
  final_checks_of(ctxt, doc, doc->externalSubset);
  return ctxt->valid;
}

int xmlValidateDocumentFinal(xmlValidCtxtPtr ctxt, xmlDocPtr doc) {
  if (ctxt == nullptr) return 0;
  if (doc == nullptr) {
    error(ctxt, nullptr, VALID_NO_DOC, "xmlValidateDocumentFinal: doc == NULL\n");
    return 0;
  }
  ctxt->document = doc;
  // The flag starts again at 1, so the result speaks only of the references. Callers must keep the
  // results of earlier steps themselves. The call belongs after the walk of the whole tree,
  // because a reference may point to an ID that comes later.
  ctxt->valid = 1;
  if (doc->refTable != nullptr) {
    RefCheck check{ctxt, doc};
    xmlHashScan(static_cast<xmlHashTablePtr>(doc->refTable), check_ref_list, &check);
  }
  return ctxt->valid;
}

// Validates a node and all it contains. It goes on after failures so that the whole subtree is
// reported, and returns 1 only when nothing failed. IDs are not resolved here; that is left to
// xmlValidateDocumentFinal.
int xmlValidateElement(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr root) {
  if (root == nullptr) return 0;
  if (root->type == XML_XINCLUDE_START || root->type == XML_XINCLUDE_END) return 1;
  if (!has_subset(doc)) return 0;
  if (root->type == XML_ENTITY_REF_NODE) return 1;
  // Document order without recursion: down to the first child, else along to the next sibling, else
  // back up until an ancestor below the root has one.
  int ret = 1;
  xmlNodePtr cur = root;
  for (;;) {
    ret &= validate_node(ctxt, doc, cur);
    // Only elements are entered. The children of a reference lead to the entity's declaration,
    // whose parent links do not lead back to root, so the climb below would miss its end.
    if (cur->type == XML_ELEMENT_NODE && cur->children != nullptr) {
      cur = cur->children;
      continue;
    }
    while (cur != root && cur->next == nullptr) cur = cur->parent;
    // Stops before the siblings of root, which are not part of the subtree. For a(b(c), d) the
    // order is a, b, c, d, and the climb from d then ends at a.
    if (cur == root) break;
    cur = cur->next;
  }
  return ret;
}

int xmlValidateOneElement(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem) {
  if (!has_subset(doc) || elem == nullptr) return 0;
  // An open push state means that the push calls judge the content as it is read, so only the
  // declaration and the attributes are checked here.
  bool push_mode = ctxt != nullptr && ctxt->stateCount > 0;
  return validate_one_element(ctxt, doc, elem, !push_mode);
}

int xmlValidateElementDecl(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlElementPtr elem) {
  if (!has_subset(doc)) return 0;
  if (elem == nullptr) return 1;
  int ret = 1;
  if (elem->elementType == XML_ELEMENT_TYPE_MIXED) {
    // Each member is compared with those after it. The loop ends at the tail, which has nothing
    // behind it to compare with. In (#PCDATA|a|b|a)* the first a passes b and then meets the
    // second a at the tail.
    for (const xmlElementContent *cur = elem->content; cur != nullptr && cur->kind == XML_ELEMENT_CONTENT_OR;
         cur = cur->second) {
      const xmlElementContent *member = cur->first;
      if (member == nullptr || member->kind != XML_ELEMENT_CONTENT_ELEMENT) continue;
      for (const xmlElementContent *next = cur->second; next != nullptr; next = next->second) {
        // The tail of the chain is the member itself, while an OR node holds its member in first.
        bool last = next->kind == XML_ELEMENT_CONTENT_ELEMENT;
        const xmlElementContent *other = last ? next : next->first;
        if (other != nullptr && other->kind == XML_ELEMENT_CONTENT_ELEMENT && xmlStrEqual(other->name, member->name) &&
            xmlStrEqual(other->prefix, member->prefix)) {
          const char *msg;
          if (member->prefix == nullptr)
            msg = last ? "Definition of %s has duplicate references of %s\n"
                       : "Definition of %s has duplicate references to %s\n";
          else
            msg = last ? "Definition of %s has duplicate references of %s:%s\n"
                       : "Definition of %s has duplicate references to %s:%s\n";
          if (member->prefix == nullptr) error(ctxt, elem, VALID_CONTENT_ERROR, msg, elem->name, member->name);
          else error(ctxt, elem, VALID_CONTENT_ERROR, msg, elem->name, member->prefix, member->name);
          ret = 0;
        }
        if (last || next->kind != XML_ELEMENT_CONTENT_OR) break;
      }
    }
  }
  for (xmlDtdPtr dtd : {doc->internalSubset, doc->externalSubset}) {
    if (dtd == nullptr) continue;
    xmlElementPtr other = xmlGetDtdQElementDesc(dtd, elem->name, elem->prefix);
    // A declaration of the same name is a redefinition only if it is another object and a real
    // declaration. The undefined type does not count.
    if (other != nullptr && other != elem && other->elementType != XML_ELEMENT_TYPE_UNDEFINED) {
      error(ctxt, elem, VALID_ELEM_REDEFINED, "Redefinition of element %s\n", elem->name);
      ret = 0;
    }
  }
  return ret;
}

int xmlValidateDocument(xmlValidCtxtPtr ctxt, xmlDocPtr doc) {
  if (doc == nullptr) return 0;
  // Must come before the test for a subset, since loading may supply the only one.
  if (load_external_subset(ctxt, doc) == 0) return 0;
  if (!has_subset(doc)) {
    error(ctxt, doc, VALID_NO_DTD, "no DTD found!\n");
    return 0;
  }
  free_id_tables(doc);
  xmlValidCtxt scratch;
  // Without a caller's context a zeroed one on the stack takes its place, because the steps below
  // need somewhere to keep their state.
  if (ctxt == nullptr) {
    memset(&scratch, 0, sizeof(scratch));
    ctxt = &scratch;
  }
  // The three results are kept apart because the final checks each reset ctxt->valid. A wrong root
  // ends the validation early, while errors in the DTD do not.
  int r1 = xmlValidateDtdFinal(ctxt, doc);
  if (!xmlValidateRoot(ctxt, doc)) return 0;
  int r2 = xmlValidateElement(ctxt, doc, xmlDocGetRootElement(doc));
  int r3 = xmlValidateDocumentFinal(ctxt, doc);
  if (ctxt == &scratch) node_stack_release(ctxt);
  return r1 & r2 & r3;
}

// Validates against a DTD that is not the document's own, by putting it in the place of the
// external subset for the duration. The document's subsets are restored at the end, so no path
// between may return early. The declarations of the DTD itself do not go through the final checks
// here.
int xmlValidateDtd(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlDtdPtr dtd) {
  if (doc == nullptr || dtd == nullptr) return 0;
  xmlDtdPtr saved_ext = doc->externalSubset;
  xmlDtdPtr saved_int = doc->internalSubset;
  doc->externalSubset = dtd;
  doc->internalSubset = nullptr;
  xmlValidCtxt scratch;
  if (ctxt == nullptr) {
    memset(&scratch, 0, sizeof(scratch));
    ctxt = &scratch;
  }
  int ret = xmlValidateRoot(ctxt, doc);
  if (ret != 0) {
    // Left until the root has passed, so a root that does not fit leaves the document's ID tables
    // alone.
    free_id_tables(doc);
    ret = xmlValidateElement(ctxt, doc, xmlDocGetRootElement(doc));
    ret &= xmlValidateDocumentFinal(ctxt, doc);
  }
  doc->externalSubset = saved_ext;
  doc->internalSubset = saved_int;
  return ret;
}

// Does two things in order: judges the new element as a child of the innermost open one, then
// opens a state for it. Messages about the first part therefore name the parent's node. The caller
// must match each start with one xmlValidatePopElement.
int xmlValidatePushElement(xmlValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem, const xmlChar *qname) {
  if (ctxt == nullptr) return 0;
  int ret = 1;
  // There is no open state for the root and no declaration for an unknown parent. In both cases
  // there is nothing to check the child against.
  if (ctxt->stateCount > 0 && ctxt->state != nullptr && ctxt->state->elemDecl != nullptr) {
    xmlValidState *state = ctxt->state;
    xmlElementPtr decl = state->elemDecl;
    switch (decl->elementType) {
      case XML_ELEMENT_TYPE_UNDEFINED: ret = 0; break;
      case XML_ELEMENT_TYPE_EMPTY:
        error(ctxt, state->node, VALID_NOT_EMPTY, "Element %s was declared EMPTY this one has content\n",
              state->node->name);
        ret = 0;
        break;
      case XML_ELEMENT_TYPE_ANY: break;
      case XML_ELEMENT_TYPE_MIXED:
        if (pcdata_only(decl)) {
          error(ctxt, state->node, VALID_NOT_PCDATA, "Element %s was declared #PCDATA but contains non text nodes\n",
                state->node->name);
          ret = 0;
        } else {
          int plen = 0;
          // For "p:b" this gives a pointer to "b" and a prefix length of 1. Null means that the
          // name has no prefix, and qname is then used whole.
          const xmlChar *local = qname != nullptr ? xmlSplitQName3(qname, &plen) : nullptr;
          bool found = false;
          for (const xmlElementContent *cont = decl->content; cont != nullptr && !found; cont = cont->second) {
            const xmlElementContent *member = nullptr;
            if (cont->kind == XML_ELEMENT_CONTENT_ELEMENT) {
              member = cont;
            } else if (cont->kind == XML_ELEMENT_CONTENT_OR && cont->first != nullptr &&
                       cont->first->kind == XML_ELEMENT_CONTENT_ELEMENT) {
              member = cont->first;
            } else if (cont->kind != XML_ELEMENT_CONTENT_OR || cont->first == nullptr ||
                       cont->first->kind != XML_ELEMENT_CONTENT_PCDATA) {
              error(ctxt, state->node, VALID_MIXED_CORRUPT, "Internal: MIXED struct corrupted\n");
              break;
            }
            // The #PCDATA member of the list has no name to compare.
            if (member == nullptr) continue;
            if (local != nullptr)
              found = member->prefix != nullptr && xmlStrlen(member->prefix) == plen &&
                      xmlStrncmp(member->prefix, qname, plen) == 0 && xmlStrEqual(member->name, local);
            else found = member->prefix == nullptr && xmlStrEqual(member->name, qname);
          }
          if (!found) {
            error(ctxt, state->node, VALID_INVALID_CHILD,
                  "Element %s is not declared in %s list of possible children\n", qname, state->node->name);
            ret = 0;
          }
        }
        break;
      case XML_ELEMENT_TYPE_ELEMENT:
        if (state->linear_choice) {
          int plen = 0;
          const xmlChar *local = qname != nullptr ? xmlSplitQName3(qname, &plen) : nullptr;
          // The prefix is copied because choice_has takes a terminated string, while in qname it
          // is followed by the colon.
          xmlChar *prefix = local != nullptr ? xmlStrndup(qname, plen) : nullptr;
          state->children++;
          // Lack of memory is told apart here, since a null prefix would otherwise be looked up as
          // a name without one.
          if (local != nullptr && prefix == nullptr) {
            oom(ctxt, "Validating content");
            ret = 0;
          } else if (!choice_has(decl->content, local != nullptr ? local : qname, prefix) ||
                     !choice_count_fits(decl->content->occurrence, state->children, false)) {
            error(ctxt, state->node, VALID_CONTENT_MODEL, "Element %s content does not follow the DTD, Misplaced %s\n",
                  state->node->name, qname);
            state->misplaced = true;
            ret = 0;
          }
          xmlFree(prefix);
        } else if (state->exec != nullptr && xmlRegExecPushString(state->exec, qname, nullptr) < 0) {
          error(ctxt, state->node, VALID_CONTENT_MODEL, "Element %s content does not follow the DTD, Misplaced %s\n",
                state->node->name, qname);
          ret = 0;
        }
        break;
      default: break;
    }
  }
  bool external = false;
  xmlElementPtr decl = find_element_decl(doc, elem, &external);
  if (decl == nullptr && elem != nullptr)
    error(ctxt, elem, VALID_UNKNOWN_ELEM, "No declaration for element %s\n", elem->name);
  // The state is pushed even when no declaration was found, so that the later end closes this
  // element and not its parent.
  if (elem != nullptr && !state_push(ctxt, decl, elem)) ret = 0;
  return ret;
}

// Judges a run of text against the innermost open element. Text may arrive in several pieces, as
// nothing is remembered between calls.
int xmlValidatePushCData(xmlValidCtxtPtr ctxt, const xmlChar *data, int len) {
  if (ctxt == nullptr) return 0;
  if (len <= 0 || ctxt->stateCount <= 0 || ctxt->state == nullptr || ctxt->state->elemDecl == nullptr) return 1;
  xmlValidState *state = ctxt->state;
  switch (state->elemDecl->elementType) {
    case XML_ELEMENT_TYPE_UNDEFINED: return 0;
    // Blank text is refused as well here, whereas element content below accepts it.
    case XML_ELEMENT_TYPE_EMPTY:
      error(ctxt, state->node, VALID_NOT_EMPTY, "Element %s was declared EMPTY this one has content\n",
            state->node->name);
      return 0;
    case XML_ELEMENT_TYPE_ELEMENT:
      if (data == nullptr) return 1;
      for (int i = 0; i < len; i++) {
        if (!is_blank(data[i])) {
          error(ctxt, state->node, VALID_CONTENT_MODEL,
                "Element %s content does not follow the DTD, Text not allowed\n", state->node->name);
          return 0;
        }
      }
      return 1;
    default: return 1;
  }
}

// Closes the innermost open element and asks whether its children were complete. The element is
// not compared with an argument, so ends must come in the reverse order of the starts. With no
// element open it returns 1.
int xmlValidatePopElement(xmlValidCtxtPtr ctxt, xmlDocPtr, xmlNodePtr, const xmlChar *) {
  if (ctxt == nullptr) return 0;
  if (ctxt->stateCount <= 0) return 1;
  int ret = 1;
  xmlValidState *state = ctxt->state;
  if (state != nullptr && state->linear_choice) {
    // Only a missing child can come to light at the end, as surplus and foreign ones were reported
    // on arrival. An empty (a|b)+ fails here, an empty (a|b)* does not.
    if (state->children == 0 && !choice_count_fits(state->elemDecl->content->occurrence, 0, true)) {
      error(ctxt, state->node, VALID_CONTENT_MODEL,
            "Element %s content does not follow the DTD, Expecting more child\n", state->node->name);
      ret = 0;
    } else if (state->misplaced) {
      ret = 0;  // reported at the child
    }
  }
  if (state != nullptr && state->elemDecl != nullptr && state->elemDecl->elementType == XML_ELEMENT_TYPE_ELEMENT &&
      state->exec != nullptr) {
    int end = xmlRegExecPushString(state->exec, nullptr, nullptr);
    // Zero means that the automaton still waits for input: what came so far fits, but the model
    // requires more.
    if (end == 0) {
      error(ctxt, state->node, VALID_CONTENT_MODEL,
            "Element %s content does not follow the DTD, Expecting more child\n", state->node->name);
      ret = 0;
    } else if (end < 0 && end != EXEC_DONE) {
      // The model failed at an earlier child (already reported): the element is still not valid.
      ret = 0;
    }
  }
  // Freed before the count drops, because the next push takes over this slot and overwrites the
  // pointer.
  if (state != nullptr && state->exec != nullptr) xmlRegFreeExecCtxt(state->exec);
  ctxt->stateCount--;
  ctxt->state = ctxt->stateCount > 0 ? &ctxt->stateStack[ctxt->stateCount - 1] : nullptr;
  return ret;
}

// Finds the names that could stand between prev and next by trying them: a temporary node is
// linked in, given one candidate name after another, and the parent is validated each time.
// Returns the number of names stored, up to max, or -1 if the question cannot be put. The names
// are stored without copying them here.
int xmlValidGetValidElements(xmlNode *prev, xmlNode *next, const xmlChar **names, int max) {
  if ((prev == nullptr && next == nullptr) || names == nullptr || max <= 0) return -1;
  // Either neighbour will do to find the parent. The other may be null when the place is at the
  // start or the end of the children.
  xmlNodePtr ref = prev != nullptr ? prev : next;
  xmlNodePtr parent = ref->parent;
  if (parent == nullptr || parent->doc == nullptr) return -1;
  xmlDocPtr doc = parent->doc;
  xmlElementPtr decl = xmlGetDtdElementDesc(doc->internalSubset, parent->name);
  if (decl == nullptr && doc->externalSubset != nullptr) decl = xmlGetDtdElementDesc(doc->externalSubset, parent->name);
  if (decl == nullptr) return -1;
  const xmlChar *candidates[MAX_CANDIDATES];
  int count = 0;
  if (decl->content != nullptr) xmlValidGetPotentialChildren(decl->content, candidates, &count, MAX_CANDIDATES);

  xmlNodePtr test = xmlNewDocNode(doc, nullptr, BAD_CAST "<!dummy?>", nullptr);
  if (test == nullptr) return -1;
  // The node's own name is kept because the loop points it at candidate strings. It must be put
  // back before the node is freed, or a candidate's string would be released with it.
  const xmlChar *own_name = test->name;
  // The old links are saved as they are and not rebuilt from prev and next. The two need not be
  // adjacent: nodes between them drop out of the forward chain during the trial and return with
  // the restored links.
  xmlNodePtr saved_first = parent->children;
  xmlNodePtr saved_last = parent->last;
  xmlNodePtr saved_prev_next = prev != nullptr ? prev->next : nullptr;
  xmlNodePtr saved_next_prev = next != nullptr ? next->prev : nullptr;
  test->parent = parent;
  test->prev = prev;
  test->next = next;
  // Without a previous sibling the new node becomes the first child, and without a next one the
  // last.
  if (prev != nullptr) prev->next = test;
  else parent->children = test;
  if (next != nullptr) next->prev = test;
  else parent->last = test;

  xmlValidCtxt vctxt;
  // A zeroed context has no open push states, which makes xmlValidateOneElement check the content
  // as well.
  memset(&vctxt, 0, sizeof(vctxt));
  vctxt.errorCallback = ignore_report;
  int found = 0;
  for (int i = 0; i < count && found < max; i++) {
    test->name = candidates[i];
    // The parent must pass as a whole, its required attributes included. A result of -1 for an
    // unusable model does not count, so no name is offered then.
    if (xmlValidateOneElement(&vctxt, doc, parent) == 1) names[found++] = candidates[i];
  }
  node_stack_release(&vctxt);

  test->name = own_name;
  if (prev != nullptr) prev->next = saved_prev_next;
  if (next != nullptr) next->prev = saved_next_prev;
  parent->children = saved_first;
  parent->last = saved_last;
  // The node is cut off from the tree before it is freed, so that the free concerns this node
  // alone.
  test->parent = test->prev = test->next = nullptr;
  xmlFreeNode(test);
  return found;
}

}  // extern "C"
