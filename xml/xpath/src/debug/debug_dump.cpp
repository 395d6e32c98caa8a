// The debug dump and the tree checker: one walker prints each node on an indented line (dump mode)
// or only counts and reports what is inconsistent (check mode). Subtrees are walked with a stack of
// their own, so trees deeper than the machine stack dump and check like any other.
#include "quorle/debug.h"
#include "quorle/dict.h"
#include "quorle/entities.h"
#include "quorle/hash.h"
#include "quorle/valid.h"
#include "values/values_internal.h"

namespace {

// The exported functions near the end build a DumpCtxt for one call and pass it down, so stream,
// indentation, mode and error count travel together. A document goes from dump_document through
// dump_node to dump_one_node, which hands attributes, DTDs and declarations to functions of their
// own. On their normal path these end in generic_check, which tests links, namespaces and names
// and sends what it finds through report. Findings are raised as library errors in both modes,
// while most descriptive lines depend on printing(). The xmlLs functions need no context and work
// on a single node.
constexpr int SHIFT_SIZE = 100;
constexpr int MAX_STRING = 40;
constexpr int CONTENT_MODEL_BUFFER = 5000;
constexpr int MAX_ENUMERATION_SHOWN = 5;
constexpr int DUMP_TEXT_STORAGE = 1;

// State of one dump or check call. It lives on the caller's stack and owns nothing it points to;
// the stream, the document and the dictionary stay the caller's.
struct DumpCtxt {
  FILE *output = stdout;
  char shift[SHIFT_SIZE + 1];
  // Nesting level, two spaces each. Code that raises it for nested output lowers it again
  // afterwards, so that siblings line up.
  int depth = 0;
  xmlDocPtr doc = nullptr;
  // The node that report attaches to an error. dump_one_node and dump_doc_head set it; dump_attr
  // does not, so during a check an attribute's errors name the element that carries it.
  xmlNodePtr node = nullptr;
  // Filled by generic_check from the first document seen that has a dictionary. Until then the
  // tests that need a dictionary are skipped.
  xmlDictPtr dict = nullptr;
  bool check = false;
  int errors = 0;
  bool nodict = false;
  int options = 0;

  // A null stream leaves the default stdout in place. The blanks are written once here and end in
  // a terminator, so spaces can print any tail of the buffer as a string.
  explicit DumpCtxt(FILE *out) {
    if (out != nullptr) output = out;
    memset(shift, ' ', SHIFT_SIZE);
    shift[SHIFT_SIZE] = 0;
  }
  bool printing() const { return !check; }
};

void spaces(DumpCtxt *ctxt) {
  if (ctxt->check || ctxt->depth <= 0) return;
  // Printing starts near the end of the blanks so that just enough of them remain: depth 3 starts
  // at index 94 and gives 6 spaces. From depth 50 on the whole buffer of 100 is used, which also
  // keeps the index from going negative.
  if (ctxt->depth < 50) fprintf(ctxt->output, "%s", &ctxt->shift[SHIFT_SIZE - 2 * ctxt->depth]);
  else fprintf(ctxt->output, "%s", ctxt->shift);
}

// Prints a one-line preview of at most 40 bytes. Blanks of any kind become a space so that the
// text cannot break the line layout, and a null string is shown as (NULL).
void print_string(FILE *output, const xmlChar *str) {
  if (str == nullptr) {
    fprintf(output, "(NULL)");
    return;
  }
  int i = 0;
  for (; i < MAX_STRING && str[i] != 0; i++) {
    if (str[i] == ' ' || str[i] == '\t' || str[i] == '\n' || str[i] == '\r') fputc(' ', output);
    else if (str[i] >= 0x80) fprintf(output, "#%X", str[i]);
    else fputc(str[i], output);
  }
  // Index 40 may be read because the 40 bytes before it were all nonzero. A string of exactly 40
  // bytes has its terminator there and gets no dots.
  if (i == MAX_STRING && str[i] != 0) fprintf(output, "...");
}

// The one place where errors are counted; err, err2 and err3 all end here. The message is also the
// format string, so its conversion must match the argument passed: an int for %d when withNumber
// is set, otherwise a string for %s. Messages without a conversion ignore the extra argument.
void report(DumpCtxt *ctxt, int code, const char *msg, const char *text, int number, bool withNumber) {
  ctxt->errors++;
  if (withNumber)
    __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, ctxt->node, XML_FROM_CHECK, code, XML_ERR_ERROR, nullptr, 0,
                    nullptr, nullptr, nullptr, 0, 0, msg, number);
  else
    __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, ctxt->node, XML_FROM_CHECK, code, XML_ERR_ERROR, nullptr, 0,
                    text, nullptr, nullptr, 0, 0, msg, text);
}
void err(DumpCtxt *ctxt, int code, const char *msg) { report(ctxt, code, msg, nullptr, 0, false); }
void err2(DumpCtxt *ctxt, int code, const char *msg, int number) { report(ctxt, code, msg, nullptr, number, true); }
void err3(DumpCtxt *ctxt, int code, const char *msg, const xmlChar *text) {
  report(ctxt, code, msg, reinterpret_cast<const char *>(text), 0, false);
}

// 1 in scope, -2 shadowed by another declaration of its prefix, -3 declared nowhere above.
int ns_scope(xmlNodePtr node, xmlNsPtr ns) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_NODE:
    case XML_TEXT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_XINCLUDE_START: break;
    default: return -2;
  }
  while (node != nullptr && (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE ||
                             node->type == XML_TEXT_NODE || node->type == XML_XINCLUDE_START)) {
    if (node->type == XML_ELEMENT_NODE || node->type == XML_XINCLUDE_START) {
      // The address is compared before the prefix, so a declaration does not shadow itself. If an
      // outer element declares p and an inner one declares p again, a reference from inside to the
      // outer declaration meets the inner one first and gives -2.
      for (xmlNsPtr cur = node->nsDecls; cur != nullptr; cur = cur->next) {
        if (cur == ns) return 1;
        if (xmlStrEqual(cur->prefix, ns->prefix)) return -2;
      }
    }
    node = node->parent;
  }
  // Reached when the climb stops at something other than an element, attribute, text or XInclude
  // start. A document can still vouch for the namespace, but just the first entry of its own list
  // is compared.
  if (node != nullptr && (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE) &&
      reinterpret_cast<xmlDocPtr>(node)->ownedNs == ns)
    return 1;
  return -3;
}

// Turns the result of ns_scope into an error and stays silent for 1. A null prefix means the
// default namespace and needs its own wording, since there is no text to fill in.
void check_ns(DumpCtxt *ctxt, xmlNodePtr node, xmlNsPtr ns) {
  int ret = ns_scope(node, ns);
  if (ret == -2) {
    if (ns->prefix == nullptr) err(ctxt, XML_CHECK_NS_SCOPE, "Reference to default namespace not in scope\n");
    else err3(ctxt, XML_CHECK_NS_SCOPE, "Reference to namespace '%s' not in scope\n", ns->prefix);
  } else if (ret == -3) {
    if (ns->prefix == nullptr) err(ctxt, XML_CHECK_NS_ANCESTOR, "Reference to default namespace not on ancestor\n");
    else err3(ctxt, XML_CHECK_NS_ANCESTOR, "Reference to namespace '%s' not on ancestor\n", ns->prefix);
  }
}

// Does nothing in dump mode. The validity and dictionary tests are independent, so one name can
// add two errors.
void check_name(DumpCtxt *ctxt, const xmlChar *name) {
  if (!ctxt->check) return;
  if (name == nullptr) {
    err(ctxt, XML_CHECK_NO_NAME, "Name is NULL");
    return;
  }
  // The second argument 0 means that blanks around the name are not tolerated; the call returns 0
  // for a valid name.
  if (xmlValidateName(name, 0) != 0) err3(ctxt, XML_CHECK_NOT_NCNAME, "Name is not an NCName '%s'", name);
  // Ownership is a matter of address: an equal string allocated elsewhere is still reported. Names
  // from a document without a dictionary are not tested while none has been recorded.
  if (ctxt->dict != nullptr && !xmlDictOwns(ctxt->dict, name))
    err3(ctxt, XML_CHECK_OUTSIDE_DICT, "Name is not from the document dictionnary '%s'", name);
}

// Checks one node against its immediate neighbours without walking further. It runs in dump mode
// too, so a dump can raise errors; just the name and UTF-8 tests are limited to check mode. The
// node must not be null, and may be another tree struct cast to xmlNodePtr, which shares the
// leading link fields.
void generic_check(DumpCtxt *ctxt, xmlNodePtr node) {
  xmlDocPtr doc = node->doc;
  if (node->parent == nullptr) err(ctxt, XML_CHECK_NO_PARENT, "Node has no parent\n");
  if (doc == nullptr) {
    err(ctxt, XML_CHECK_NO_DOC, "Node has no doc\n");
  } else {
    if (doc->dict == nullptr) ctxt->nodict = true;
    // The first document and dictionary found are kept for the rest of the call; check_name and
    // the text tests below use them for later nodes.
    if (ctxt->doc == nullptr) ctxt->doc = doc;
    if (ctxt->dict == nullptr) ctxt->dict = doc->dict;
  }
  // A node named pseudoroot is exempt, so it may belong to another document than its parent.
  if (node->parent != nullptr && node->doc != node->parent->doc && !xmlStrEqual(node->name, BAD_CAST "pseudoroot"))
    err(ctxt, XML_CHECK_WRONG_DOC, "Node doc differs from parent's one\n");
  if (node->prev == nullptr) {
    // Attributes hang on the parent's attributes list rather than its children, so the first of
    // each list is compared with a different head pointer.
    if (node->type == XML_ATTRIBUTE_NODE) {
      if (node->parent != nullptr && reinterpret_cast<xmlAttrPtr>(node) != node->parent->attributes)
        err(ctxt, XML_CHECK_NO_PREV, "Attr has no prev and not first of attr list\n");
    } else if (node->parent != nullptr && node->parent->children != node) {
      err(ctxt, XML_CHECK_NO_PREV, "Node has no prev and not first of parent list\n");
    }
  } else if (node->prev->next != node) {
    err(ctxt, XML_CHECK_WRONG_PREV, "Node prev->next : back link wrong\n");
  }
  if (node->next == nullptr) {
    // Attributes are left out because their list has no tail pointer to compare with. For other
    // nodes the tail is compared when the parent is an element.
    if (node->parent != nullptr && node->type != XML_ATTRIBUTE_NODE && node->parent->last != node &&
        node->parent->type == XML_ELEMENT_NODE)
      err(ctxt, XML_CHECK_NO_NEXT, "Node has no next and not last of parent list\n");
  } else {
    if (node->next->prev != node) err(ctxt, XML_CHECK_WRONG_NEXT, "Node next->prev : forward link wrong\n");
    if (node->next->parent != node->parent) err(ctxt, XML_CHECK_WRONG_PARENT, "Node next->prev : forward link wrong\n");
  }
  if (node->type == XML_ELEMENT_NODE) {
    // Each declaration is looked up from its own element. If one element declares the same prefix
    // twice, the second lookup meets the first declaration and is reported as out of scope.
    for (xmlNsPtr ns = node->nsDecls; ns != nullptr; ns = ns->next) check_ns(ctxt, node, ns);
    if (node->ns != nullptr) check_ns(ctxt, node, node->ns);
  } else if (node->type == XML_ATTRIBUTE_NODE) {
    if (node->ns != nullptr) check_ns(ctxt, node, node->ns);
  }
  // Decides whether content may be read as a string. Documents, DTDs and attribute declarations
  // leave here, and attributes and element declarations skip the test, because these structs hold
  // no string where xmlNode keeps its content.
  switch (node->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DTD_NODE:
    case XML_ATTRIBUTE_DECL: return;
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_ELEMENT_DECL: break;
    default:
      if (ctxt->check && node->content != nullptr && !xmlCheckUTF8(node->content))
        err3(ctxt, XML_CHECK_NOT_UTF8_STRING, "String is not UTF-8 %s", node->content);
      break;
  }
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_PI_NODE: check_name(ctxt, node->name); break;
    case XML_TEXT_NODE: {
      // The names are shared library constants compared by address. A separate copy spelling the
      // same word does not match and goes on to the test below.
      if (node->name == xmlStringText || node->name == xmlStringTextNoenc) break;
      // xmlDictExists looks a string up without adding it, so the check leaves the dictionary as
      // it was. A dictionary holds one copy of each string, which makes the address comparison
      // below valid.
      const xmlChar *nbktext = ctxt->dict != nullptr ? xmlDictExists(ctxt->dict, BAD_CAST "nbktext", 7) : nullptr;
      if (nbktext == nullptr || node->name != nbktext)
        err3(ctxt, XML_CHECK_WRONG_NAME, "Text node has wrong name '%s'", node->name);
      break;
    }
    case XML_COMMENT_NODE:
      if (node->name != xmlStringComment)
        err3(ctxt, XML_CHECK_WRONG_NAME, "Comment node has wrong name '%s'", node->name);
      break;
    case XML_CDATA_SECTION_NODE:
      if (node->name != nullptr)
        err3(ctxt, XML_CHECK_NAME_NOT_NULL, "CData section has non NULL name '%s'", node->name);
      break;
    default: break;
  }
}

// A namespace declaration is not an xmlNode, so it gets its own type and href tests here and is
// not passed to generic_check. After a failed test nothing more of it is printed.
void dump_namespace(DumpCtxt *ctxt, xmlNsPtr ns) {
  spaces(ctxt);
  if (ns == nullptr) {
    if (ctxt->printing()) fprintf(ctxt->output, "namespace node is NULL\n");
    return;
  }
  if (ns->type != XML_NAMESPACE_DECL) {
    err(ctxt, XML_CHECK_NOT_NS_DECL, "Node is not a namespace declaration");
    return;
  }
  if (ns->href == nullptr) {
    if (ns->prefix != nullptr) err3(ctxt, XML_CHECK_NO_HREF, "Incomplete namespace %s href=NULL\n", ns->prefix);
    else err(ctxt, XML_CHECK_NO_HREF, "Incomplete default namespace href=NULL\n");
    return;
  }
  if (ctxt->printing()) {
    if (ns->prefix != nullptr) fprintf(ctxt->output, "namespace %s href=", reinterpret_cast<const char *>(ns->prefix));
    else fprintf(ctxt->output, "default namespace href=");
    print_string(ctxt->output, ns->href);
    fprintf(ctxt->output, "\n");
  }
}

// Shows the entity that a reference resolves to. It reports no errors and does not call
// generic_check; the declaration itself is handled by dump_entity_decl when the walk reaches it in
// the DTD.
void dump_entity(DumpCtxt *ctxt, xmlEntityPtr ent) {
  spaces(ctxt);
  if (ent == nullptr) {
    if (ctxt->printing()) fprintf(ctxt->output, "Entity is NULL\n");
    return;
  }
  if (ctxt->printing()) {
    switch (ent->entityType) {
      case XML_INTERNAL_GENERAL_ENTITY: fprintf(ctxt->output, "INTERNAL_GENERAL_ENTITY "); break;
      case XML_EXTERNAL_GENERAL_PARSED_ENTITY: fprintf(ctxt->output, "EXTERNAL_GENERAL_PARSED_ENTITY "); break;
      case XML_EXTERNAL_GENERAL_UNPARSED_ENTITY: fprintf(ctxt->output, "EXTERNAL_GENERAL_UNPARSED_ENTITY "); break;
      case XML_INTERNAL_PARAMETER_ENTITY: fprintf(ctxt->output, "INTERNAL_PARAMETER_ENTITY "); break;
      case XML_EXTERNAL_PARAMETER_ENTITY: fprintf(ctxt->output, "EXTERNAL_PARAMETER_ENTITY "); break;
      default: fprintf(ctxt->output, "ENTITY_%d ! ", static_cast<int>(ent->entityType)); break;
    }
    fprintf(ctxt->output, "%s\n", reinterpret_cast<const char *>(ent->name));
  }
  // Prints a property on its own indented line and skips absent ones. It relies on spaces being
  // silent in check mode.
  auto line = [&](const char *label, const xmlChar *value) {
    if (value == nullptr) return;
    spaces(ctxt);
    if (ctxt->printing()) fprintf(ctxt->output, "%s=%s\n", label, reinterpret_cast<const char *>(value));
  };
  line("ExternalID", ent->ExternalID);
  line("SystemID", ent->SystemID);
  line("URI", ent->URI);
  if (ent->content != nullptr) {
    spaces(ctxt);
    if (ctxt->printing()) {
      fprintf(ctxt->output, "content=");
      print_string(ctxt->output, ent->content);
      fprintf(ctxt->output, "\n");
    }
  }
}

void dump_dtd_node(DumpCtxt *ctxt, xmlDtdPtr dtd) {
  spaces(ctxt);
  if (dtd == nullptr) {
    if (ctxt->printing()) fprintf(ctxt->output, "DTD node is NULL\n");
    return;
  }
  // The type is tested before other fields are read, since the pointer usually comes from a cast
  // and the remaining layout depends on it. The declaration functions below follow the same order.
  if (dtd->type != XML_DTD_NODE) {
    err(ctxt, XML_CHECK_NOT_DTD, "Node is not a DTD");
    return;
  }
  if (ctxt->printing()) {
    if (dtd->name != nullptr) fprintf(ctxt->output, "DTD(%s)", reinterpret_cast<const char *>(dtd->name));
    else fprintf(ctxt->output, "DTD");
    if (dtd->ExternalID != nullptr)
      fprintf(ctxt->output, ", PUBLIC %s", reinterpret_cast<const char *>(dtd->ExternalID));
    if (dtd->SystemID != nullptr) fprintf(ctxt->output, ", SYSTEM %s", reinterpret_cast<const char *>(dtd->SystemID));
    fprintf(ctxt->output, "\n");
  }
  generic_check(ctxt, reinterpret_cast<xmlNodePtr>(dtd));
}

// A missing name is counted but does not end the function, so the content model is still shown and
// the links are still checked. The two declaration functions that follow treat a missing name the
// same way.
void dump_elem_decl(DumpCtxt *ctxt, xmlElementPtr elem) {
  spaces(ctxt);
  if (elem == nullptr) {
    if (ctxt->printing()) fprintf(ctxt->output, "Element declaration is NULL\n");
    return;
  }
  if (elem->type != XML_ELEMENT_DECL) {
    err(ctxt, XML_CHECK_NOT_ELEM_DECL, "Node is not an element declaration");
    return;
  }
  if (elem->name != nullptr) {
    if (ctxt->printing()) {
      fprintf(ctxt->output, "ELEMDECL(");
      print_string(ctxt->output, elem->name);
      fprintf(ctxt->output, ")");
    }
  } else {
    err(ctxt, XML_CHECK_NO_NAME, "Element declaration has no name");
  }
  if (ctxt->printing()) {
    switch (elem->elementType) {
      case XML_ELEMENT_TYPE_UNDEFINED: fprintf(ctxt->output, ", UNDEFINED"); break;
      case XML_ELEMENT_TYPE_EMPTY: fprintf(ctxt->output, ", EMPTY"); break;
      case XML_ELEMENT_TYPE_ANY: fprintf(ctxt->output, ", ANY"); break;
      case XML_ELEMENT_TYPE_MIXED:
      case XML_ELEMENT_TYPE_ELEMENT: fprintf(ctxt->output, ", MIXED "); break;
      default: break;
    }
    if (elem->type != XML_ELEMENT_NODE && elem->content != nullptr) {
      char buf[CONTENT_MODEL_BUFFER];
      // xmlSnprintfElementContent appends to what the buffer already holds, so it has to start as
      // an empty string. The last argument asks for parentheses around the whole model.
      buf[0] = 0;
      xmlSnprintfElementContent(buf, CONTENT_MODEL_BUFFER, elem->content, 1);
      fprintf(ctxt->output, "%s", buf);
    }
    fprintf(ctxt->output, "\n");
  }
  generic_check(ctxt, reinterpret_cast<xmlNodePtr>(elem));
}

void dump_attr_decl(DumpCtxt *ctxt, xmlAttributePtr attr) {
  spaces(ctxt);
  if (attr == nullptr) {
    if (ctxt->printing()) fprintf(ctxt->output, "Attribute declaration is NULL\n");
    return;
  }
  if (attr->type != XML_ATTRIBUTE_DECL) {
    err(ctxt, XML_CHECK_NOT_ATTR_DECL, "Node is not an attribute declaration");
    return;
  }
  if (attr->name != nullptr) {
    if (ctxt->printing()) fprintf(ctxt->output, "ATTRDECL(%s)", reinterpret_cast<const char *>(attr->name));
  } else {
    err(ctxt, XML_CHECK_NO_NAME, "Node attribute declaration has no name");
  }
  if (attr->elementName != nullptr) {
    if (ctxt->printing()) fprintf(ctxt->output, " for %s", reinterpret_cast<const char *>(attr->elementName));
  } else {
    err(ctxt, XML_CHECK_NO_ELEM, "Node attribute declaration has no element name");
  }
  if (ctxt->printing()) {
    // Indexed by the attribute type, which starts at 1, hence the null in slot 0. Type 2 gives ID
    // and type 10 gives NOTATION; the range test below keeps other values out. The order must
    // follow the enum.
    static const char *const TYPES[] = {nullptr,     " CDATA",   " ID",       " IDREF",       " IDREFS",   " ENTITY",
                                        " ENTITIES", " NMTOKEN", " NMTOKENS", " ENUMERATION", " NOTATION "};
    if (attr->attributeType >= 1 && attr->attributeType <= 10) fprintf(ctxt->output, "%s", TYPES[attr->attributeType]);
    if (attr->enumeration != nullptr) {
      int shown = 0;
      xmlEnumerationPtr cur = attr->enumeration;
      // Stops after five values. Seven values a to g print as (a|b|c|d|e...), while exactly five
      // leave cur null and print as (a|b|c|d|e).
      for (; cur != nullptr && shown < MAX_ENUMERATION_SHOWN; cur = cur->next, shown++)
        fprintf(ctxt->output, shown == 0 ? " (%s" : "|%s", reinterpret_cast<const char *>(cur->name));
      fprintf(ctxt->output, cur != nullptr ? "...)" : ")");
    }
    switch (attr->defaultKind) {
      case XML_ATTRIBUTE_REQUIRED: fprintf(ctxt->output, " REQUIRED"); break;
      case XML_ATTRIBUTE_IMPLIED: fprintf(ctxt->output, " IMPLIED"); break;
      case XML_ATTRIBUTE_FIXED: fprintf(ctxt->output, " FIXED"); break;
      default: break;
    }
    if (attr->defaultValue != nullptr) {
      fprintf(ctxt->output, "\"");
      print_string(ctxt->output, attr->defaultValue);
      fprintf(ctxt->output, "\"");
    }
    fprintf(ctxt->output, "\n");
  }
  generic_check(ctxt, reinterpret_cast<xmlNodePtr>(attr));
}

void dump_entity_decl(DumpCtxt *ctxt, xmlEntityPtr ent) {
  spaces(ctxt);
  if (ent == nullptr) {
    if (ctxt->printing()) fprintf(ctxt->output, "Entity declaration is NULL\n");
    return;
  }
  if (ent->type != XML_ENTITY_DECL) {
    err(ctxt, XML_CHECK_NOT_ENTITY_DECL, "Node is not an entity declaration");
    return;
  }
  if (ent->name != nullptr) {
    if (ctxt->printing()) {
      fprintf(ctxt->output, "ENTITYDECL(");
      print_string(ctxt->output, ent->name);
      fprintf(ctxt->output, ")");
    }
  } else {
    err(ctxt, XML_CHECK_NO_NAME, "Entity declaration has no name");
  }
  if (ctxt->printing()) {
    // Same scheme as the attribute types, for entity types 1 to 6: type 2 prints external parsed.
    // Each text ends the heading line, so the properties that follow start on lines of their own.
    static const char *const KINDS[] = {nullptr,         ", internal\n",  ", external parsed\n",
                                        ", unparsed\n",  ", parameter\n", ", external parameter\n",
                                        ", predefined\n"};
    if (ent->entityType >= 1 && ent->entityType <= 6) fprintf(ctxt->output, "%s", KINDS[ent->entityType]);
    auto line = [&](const char *label, const xmlChar *value) {
      if (value == nullptr) return;
      spaces(ctxt);
      fprintf(ctxt->output, " %s=%s\n", label, reinterpret_cast<const char *>(value));
    };
    line("ExternalID", ent->ExternalID);
    line("SystemID", ent->SystemID);
    line("URI", ent->URI);
    if (ent->content != nullptr) {
      spaces(ctxt);
      fprintf(ctxt->output, " content=");
      print_string(ctxt->output, ent->content);
      fprintf(ctxt->output, "\n");
    }
  }
  generic_check(ctxt, reinterpret_cast<xmlNodePtr>(ent));
}

// Declared ahead because the calls form a ring: dump_node, dump_one_node, dump_attr and back to
// dump_node for the value. In a regular tree the ring goes round once, as an attribute holds text
// and entity references, which carry no attributes.
void dump_node(DumpCtxt *ctxt, xmlNodePtr node);

void dump_attr(DumpCtxt *ctxt, xmlAttrPtr attr) {
  spaces(ctxt);
  if (attr == nullptr) {
    if (ctxt->printing()) fprintf(ctxt->output, "Attr is NULL");
    return;
  }
  if (ctxt->printing()) {
    fprintf(ctxt->output, "ATTRIBUTE ");
    print_string(ctxt->output, attr->name);
    fprintf(ctxt->output, "\n");
    // The value nodes are walked in dump mode alone; a check covers the attribute itself but does
    // not visit or count the nodes of its value.
    if (attr->children != nullptr) {
      ctxt->depth++;
      for (xmlNodePtr child = attr->children; child != nullptr; child = child->next) dump_node(ctxt, child);
      ctxt->depth--;
    }
  }
  if (attr->name == nullptr) err(ctxt, XML_CHECK_NO_NAME, "Attribute has no name");
  generic_check(ctxt, reinterpret_cast<xmlNodePtr>(attr));
}

// Handles one node with its namespaces, attributes and content, but not its children, which
// dump_node walks. A caller that wants a single node can therefore use it alone.
void dump_one_node(DumpCtxt *ctxt, xmlNodePtr node) {
  if (node == nullptr) {
    if (ctxt->printing()) {
      spaces(ctxt);
      fprintf(ctxt->output, "node is NULL\n");
    }
    return;
  }
  ctxt->node = node;
  auto line = [&](const char *text) {
    if (!ctxt->printing()) return;
    spaces(ctxt);
    fprintf(ctxt->output, "%s", text);
  };
  switch (node->type) {
    case XML_ELEMENT_NODE:
      if (ctxt->printing()) {
        spaces(ctxt);
        fprintf(ctxt->output, "ELEMENT ");
        if (node->ns != nullptr && node->ns->prefix != nullptr) {
          print_string(ctxt->output, node->ns->prefix);
          fprintf(ctxt->output, ":");
        }
        print_string(ctxt->output, node->name);
        fprintf(ctxt->output, "\n");
      }
      break;
    case XML_ATTRIBUTE_NODE:
      spaces(ctxt);
      fprintf(ctxt->output, "Error, ATTRIBUTE found here\n");
      generic_check(ctxt, node);
      return;
    case XML_TEXT_NODE:
      if (ctxt->printing()) {
        spaces(ctxt);
        // The variant of text that is written without escaping is told apart by the address of its
        // name.
        fprintf(ctxt->output, node->name == xmlStringTextNoenc ? "TEXT no enc" : "TEXT");
        if (ctxt->options & DUMP_TEXT_STORAGE) {
          // Short text can be stored inside the node itself, starting at the attributes field,
          // which text does not otherwise use. Equal addresses therefore mean compact storage.
          // Interned text is recognised once an earlier generic_check has recorded a dictionary.
          if (node->content == reinterpret_cast<xmlChar *>(&node->attributes)) fprintf(ctxt->output, " compact\n");
          else if (ctxt->dict != nullptr && xmlDictOwns(ctxt->dict, node->content) == 1)
            fprintf(ctxt->output, " interned\n");
          else fprintf(ctxt->output, "\n");
        } else {
          fprintf(ctxt->output, "\n");
        }
      }
      break;
    case XML_CDATA_SECTION_NODE: line("CDATA_SECTION\n"); break;
    case XML_ENTITY_REF_NODE:
      if (ctxt->printing()) {
        spaces(ctxt);
        fprintf(ctxt->output, "ENTITY_REF(%s)\n", reinterpret_cast<const char *>(node->name));
      }
      break;
    case XML_ENTITY_NODE: line("ENTITY\n"); break;
    case XML_PI_NODE:
      if (ctxt->printing()) {
        spaces(ctxt);
        fprintf(ctxt->output, "PI %s\n", reinterpret_cast<const char *>(node->name));
      }
      break;
    case XML_COMMENT_NODE: line("COMMENT\n"); break;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      spaces(ctxt);
      fprintf(ctxt->output, "Error, DOCUMENT found here\n");
      generic_check(ctxt, node);
      return;
    case XML_DOCUMENT_TYPE_NODE: line("DOCUMENT_TYPE\n"); break;
    case XML_DOCUMENT_FRAGMENT_NODE: line("DOCUMENT_FRAG\n"); break;
    case XML_NOTATION_NODE: line("NOTATION\n"); break;
    // The DTD and declaration functions call generic_check themselves, so these cases return at
    // once; falling through would check the node, and count its errors, twice.
    case XML_DTD_NODE: dump_dtd_node(ctxt, reinterpret_cast<xmlDtdPtr>(node)); return;
    case XML_ELEMENT_DECL: dump_elem_decl(ctxt, reinterpret_cast<xmlElementPtr>(node)); return;
    case XML_ATTRIBUTE_DECL: dump_attr_decl(ctxt, reinterpret_cast<xmlAttributePtr>(node)); return;
    case XML_ENTITY_DECL: dump_entity_decl(ctxt, reinterpret_cast<xmlEntityPtr>(node)); return;
    case XML_NAMESPACE_DECL: dump_namespace(ctxt, reinterpret_cast<xmlNsPtr>(node)); return;
    case XML_XINCLUDE_START: line("INCLUDE START\n"); return;
    case XML_XINCLUDE_END: line("INCLUDE END\n"); return;
    default:
      spaces(ctxt);
      err2(ctxt, XML_CHECK_UNKNOWN_NODE, "Unknown node type %d\n", static_cast<int>(node->type));
      return;
  }
  if (node->doc == nullptr) {
    spaces(ctxt);
    fprintf(ctxt->output, "PBM: doc == NULL !!!\n");
  }
  // Details are indented one level below the heading. dump_node raises the depth by the same step
  // for children, so attributes and child nodes line up.
  ctxt->depth++;
  if (node->type == XML_ELEMENT_NODE) {
    for (xmlNsPtr ns = node->nsDecls; ns != nullptr; ns = ns->next) dump_namespace(ctxt, ns);
    for (xmlAttrPtr attr = node->attributes; attr != nullptr; attr = attr->next) dump_attr(ctxt, attr);
  } else if (node->type == XML_ENTITY_REF_NODE) {
    // A reference shows the entity it names, looked up in the document, in place of children. An
    // unknown name gives no output here and no error.
    if (xmlEntityPtr ent = xmlGetDocEntity(node->doc, node->name)) dump_entity(ctxt, ent);
  } else if (node->content != nullptr && ctxt->printing()) {
    spaces(ctxt);
    fprintf(ctxt->output, "content=");
    print_string(ctxt->output, node->content);
    fprintf(ctxt->output, "\n");
  }
  ctxt->depth--;
  // Printing an attribute's value goes through dump_node and moves ctxt->node to the value's
  // nodes. Without this line the errors found next would name the wrong node.
  ctxt->node = node;
  generic_check(ctxt, node);
}

// The type is tested before children is read. A namespace declaration is a different struct
// without such a field, and the children of an entity reference lead into the entity's
// declaration, which lies outside the subtree being walked.
bool walks_children(const xmlNode *node) {
  return node->type != XML_NAMESPACE_DECL && node->type != XML_ENTITY_REF_NODE && node->children != nullptr;
}

// A node and its subtree in document order; the nodes whose children are under way are kept on a
// stack of their own rather than followed back through parent links, which a checked tree may have
// wrong.
void dump_node(DumpCtxt *ctxt, xmlNodePtr node) {
  if (node == nullptr) {
    if (ctxt->printing()) {
      spaces(ctxt);
      fprintf(ctxt->output, "node is NULL\n");
    }
    return;
  }
  // Restored at the end because a failed allocation leaves the loop while the depth is still
  // raised.
  int baseDepth = ctxt->depth;
  xmlNodePtr *open = nullptr;
  int count = 0;
  int max = 0;
  xmlNodePtr cur = node;
  for (;;) {
    dump_one_node(ctxt, cur);
    if (walks_children(cur)) {
      // Grows from 64 entries to 128, 256 and so on. open is replaced after a successful call, so
      // the xmlFree below still gets the last block obtained. If growing fails, the walk ends and
      // the remaining nodes are not visited.
      if (count == max) {
        int size = max == 0 ? 64 : max * 2;
        auto *grown = static_cast<xmlNodePtr *>(
            quorle::xpath::realloc_array(open, static_cast<size_t>(size), sizeof(xmlNodePtr)));
        if (grown == nullptr) break;
        open = grown;
        max = size;
      }
      open[count++] = cur;
      ctxt->depth++;
      cur = cur->children;
      continue;
    }
    // Climbs until a node with a next sibling is found. For a(b(c), d): after c the stack gives
    // back b, whose sibling d comes next; after d it gives back a and is empty, so the walk stops
    // without going on to the siblings of a.
    while (count > 0 && cur->next == nullptr) {
      cur = open[--count];
      ctxt->depth--;
    }
    if (count == 0) break;
    cur = cur->next;
  }
  xmlFree(open);
  ctxt->depth = baseDepth;
}

void dump_doc_head(DumpCtxt *ctxt, xmlDocPtr doc) {
  if (doc == nullptr) {
    if (ctxt->printing()) fprintf(ctxt->output, "DOCUMENT == NULL !\n");
    return;
  }
  ctxt->node = reinterpret_cast<xmlNodePtr>(doc);
  // Indexed by node type 1 to 12. Slot 9 is null because type 9 is a real document and is taken by
  // an earlier branch.
  static const char *const MISPLACED[] = {
      nullptr,
      "Misplaced ELEMENT node\n",
      "Misplaced ATTRIBUTE node\n",
      "Misplaced TEXT node\n",
      "Misplaced CDATA node\n",
      "Misplaced ENTITYREF node\n",
      "Misplaced ENTITY node\n",
      "Misplaced PI node\n",
      "Misplaced COMMENT node\n",
      nullptr,
      "Misplaced DOCTYPE node\n",
      "Misplaced FRAGMENT node\n",
      "Misplaced NOTATION node\n",
  };
  int type = doc->type;
  if (type == XML_DOCUMENT_NODE) {
    if (ctxt->printing()) fprintf(ctxt->output, "DOCUMENT\n");
  } else if (type == XML_HTML_DOCUMENT_NODE) {
    if (ctxt->printing()) fprintf(ctxt->output, "HTML DOCUMENT\n");
  } else if (type >= 1 && type <= 12 && MISPLACED[type] != nullptr) {
    // The error codes run in type order but have no entry for the document type, so types beyond
    // it move down by one. Type 8 gives XML_CHECK_FOUND_ELEMENT + 7 and type 10 gives + 8.
    int code = type < XML_DOCUMENT_NODE ? XML_CHECK_FOUND_ELEMENT + type - 1 : XML_CHECK_FOUND_ELEMENT + type - 2;
    err(ctxt, code, MISPLACED[type]);
  } else {
    err2(ctxt, XML_CHECK_UNKNOWN_NODE, "Unknown node type %d\n", type);
  }
}

void dump_document_head(DumpCtxt *ctxt, xmlDocPtr doc) {
  if (doc == nullptr) return;
  dump_doc_head(ctxt, doc);
  if (ctxt->printing()) {
    auto line = [&](const char *label, const xmlChar *value) {
      if (value == nullptr) return;
      fprintf(ctxt->output, "%s=", label);
      print_string(ctxt->output, value);
      fprintf(ctxt->output, "\n");
    };
    line("name", BAD_CAST doc->name);
    line("version", doc->version);
    line("encoding", doc->encoding);
    line("URL", doc->url);
    if (doc->standalone == 1) fprintf(ctxt->output, "standalone=true\n");
  }
  // Runs in both modes: the document's own namespaces are tested for type and href even when
  // nothing is printed.
  for (xmlNsPtr ns = doc->ownedNs; ns != nullptr; ns = ns->next) dump_namespace(ctxt, ns);
}

void dump_document(DumpCtxt *ctxt, xmlDocPtr doc) {
  if (doc == nullptr) {
    if (ctxt->printing()) fprintf(ctxt->output, "DOCUMENT == NULL !\n");
    return;
  }
  dump_document_head(ctxt, doc);
  // dump_doc_head reports a wrong type but does not stop, so the type is tested again before
  // children are followed.
  if ((doc->type == XML_DOCUMENT_NODE || doc->type == XML_HTML_DOCUMENT_NODE) && doc->children != nullptr) {
    ctxt->depth++;
    for (xmlNodePtr child = doc->children; child != nullptr; child = child->next) dump_node(ctxt, child);
    ctxt->depth--;
  }
}

// Callback for xmlHashScan: payload is the entity and data the DumpCtxt given to the scan. The
// entry's name is not needed, since the entity carries its own.
void entity_line(void *payload, void *data, xmlChar *) {
  auto *ent = static_cast<xmlEntityPtr>(payload);
  auto *ctxt = static_cast<DumpCtxt *>(data);
  if (ent == nullptr) {
    if (ctxt->printing()) fprintf(ctxt->output, "Entity is NULL");
    return;
  }
  if (ctxt->printing()) fprintf(ctxt->output, "%s : ", reinterpret_cast<const char *>(ent->name));
  switch (ent->entityType) {
    case XML_INTERNAL_GENERAL_ENTITY:
      if (ctxt->printing()) fprintf(ctxt->output, "INTERNAL GENERAL, ");
      break;
    case XML_EXTERNAL_GENERAL_PARSED_ENTITY:
      if (ctxt->printing()) fprintf(ctxt->output, "EXTERNAL PARSED, ");
      break;
    case XML_EXTERNAL_GENERAL_UNPARSED_ENTITY:
      if (ctxt->printing()) fprintf(ctxt->output, "EXTERNAL UNPARSED, ");
      break;
    case XML_INTERNAL_PARAMETER_ENTITY:
      if (ctxt->printing()) fprintf(ctxt->output, "INTERNAL PARAMETER, ");
      break;
    case XML_EXTERNAL_PARAMETER_ENTITY:
      if (ctxt->printing()) fprintf(ctxt->output, "EXTERNAL PARAMETER, ");
      break;
    // Adds to the error count and then goes on to the remaining fields. The error is attached to
    // the document, which dump_doc_head stored before the scan.
    default: err2(ctxt, XML_CHECK_ENTITY_TYPE, "Unknown entity type %d\n", static_cast<int>(ent->entityType)); break;
  }
  if (!ctxt->printing()) return;
  if (ent->ExternalID != nullptr) fprintf(ctxt->output, "ID \"%s\"", reinterpret_cast<const char *>(ent->ExternalID));
  if (ent->SystemID != nullptr) fprintf(ctxt->output, "SYSTEM \"%s\"", reinterpret_cast<const char *>(ent->SystemID));
  if (ent->unexpandedValue != nullptr)
    fprintf(ctxt->output, "\n orig \"%s\"", reinterpret_cast<const char *>(ent->unexpandedValue));
  if (ent->content != nullptr) fprintf(ctxt->output, "\n content \"%s\"", reinterpret_cast<const char *>(ent->content));
  fprintf(ctxt->output, "\n");
}

}  // namespace

extern "C" {

void xmlDebugDumpString(FILE *output, const xmlChar *str) { print_string(output != nullptr ? output : stdout, str); }

// Does nothing without a stream, as do the attribute list, single node and entity dumps. The node,
// document and DTD dumps pass a null stream on to DumpCtxt, which then writes to stdout.
void xmlDebugDumpAttr(FILE *output, xmlAttrPtr attr, int depth) {
  if (output == nullptr) return;
  DumpCtxt ctxt(output);
  ctxt.depth = depth;
  dump_attr(&ctxt, attr);
}

void xmlDebugDumpAttrList(FILE *output, xmlAttrPtr attr, int depth) {
  if (output == nullptr || attr == nullptr) return;
  DumpCtxt ctxt(output);
  ctxt.depth = depth;
  for (; attr != nullptr; attr = attr->next) dump_attr(&ctxt, attr);
}

void xmlDebugDumpOneNode(FILE *output, xmlNodePtr node, int depth) {
  if (output == nullptr) return;
  DumpCtxt ctxt(output);
  ctxt.depth = depth;
  dump_one_node(&ctxt, node);
}

void xmlDebugDumpNode(FILE *output, xmlNodePtr node, int depth) {
  DumpCtxt ctxt(output);
  ctxt.depth = depth;
  dump_node(&ctxt, node);
}

void xmlDebugDumpNodeList(FILE *output, xmlNodePtr node, int depth) {
  DumpCtxt ctxt(output);
  ctxt.depth = depth;
  // dump_node stops at the end of one subtree, so the siblings are stepped through here, at the
  // same depth. A null list prints nothing, whereas xmlDebugDumpNode prints a line for a null
  // node.
  for (; node != nullptr; node = node->next) dump_node(&ctxt, node);
}

void xmlDebugDumpDocumentHead(FILE *output, xmlDocPtr doc) {
  DumpCtxt ctxt(output);
  ctxt.options |= DUMP_TEXT_STORAGE;
  dump_document_head(&ctxt, doc);
}

void xmlDebugDumpDocument(FILE *output, xmlDocPtr doc) {
  DumpCtxt ctxt(output);
  // Makes text nodes show whether they are compact or interned. The node-level dumps leave this
  // option off and print plain TEXT.
  ctxt.options |= DUMP_TEXT_STORAGE;
  dump_document(&ctxt, doc);
}

void xmlDebugDumpDTD(FILE *output, xmlDtdPtr dtd) {
  DumpCtxt ctxt(output);
  ctxt.options |= DUMP_TEXT_STORAGE;
  if (dtd == nullptr) {
    fprintf(ctxt.output, "DTD is NULL\n");
    return;
  }
  dump_dtd_node(&ctxt, dtd);
  if (dtd->children == nullptr) {
    fprintf(ctxt.output, "    DTD is empty\n");
  } else {
    // Not lowered afterwards, because the context ends with this call.
    ctxt.depth++;
    for (xmlNodePtr child = dtd->children; child != nullptr; child = child->next) dump_node(&ctxt, child);
  }
}

void xmlDebugDumpEntities(FILE *output, xmlDocPtr doc) {
  if (output == nullptr || doc == nullptr) return;
  DumpCtxt ctxt(output);
  dump_doc_head(&ctxt, doc);
  // Handles one subset. A missing DTD and a DTD without an entity table get the same message.
  // Entities appear in the order of the hash table, which need not be that of their declarations.
  auto table = [&](xmlDtdPtr dtd, const char *has, const char *none) {
    if (dtd != nullptr && dtd->entityTable != nullptr) {
      fprintf(ctxt.output, "%s", has);
      xmlHashScan(static_cast<xmlHashTablePtr>(dtd->entityTable), entity_line, &ctxt);
    } else {
      fprintf(ctxt.output, "%s", none);
    }
  };
  table(doc->internalSubset, "Entities in internal subset\n", "No entities in internal subset\n");
  table(doc->externalSubset, "Entities in external subset\n", "No entities in external subset\n");
}

// Returns how many inconsistencies report counted, so 0 means that none of the tests here failed.
// A null document also gives 0. The findings themselves go out as library errors rather than to
// the stream.
int xmlDebugCheckDocument(FILE *output, xmlDocPtr doc) {
  DumpCtxt ctxt(output);
  ctxt.check = true;
  dump_document(&ctxt, doc);
  return ctxt.errors;
}

// The meaning of the number depends on the type: direct children for elements, attributes and
// documents, length in bytes for text, CDATA, PI and comments, and a fixed 1 for the other known
// types. A two-byte UTF-8 character thus counts as 2.
int xmlLsCountNode(xmlNodePtr node) {
  if (node == nullptr) return 0;
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCB_DOCUMENT_NODE: {
      int count = 0;
      for (xmlNodePtr child = node->children; child != nullptr; child = child->next) count++;
      return count;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: return node->content != nullptr ? xmlStrlen(node->content) : 0;
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DOCUMENT_FRAGMENT_NODE:
    case XML_NOTATION_NODE:
    case XML_DTD_NODE:
    case XML_ELEMENT_DECL:
    case XML_ATTRIBUTE_DECL:
    case XML_ENTITY_DECL:
    case XML_NAMESPACE_DECL:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END: return 1;
    default: return 0;
  }
}

// Writes a kind letter, two flags, the count in a field of eight and then a name or text. An
// element item with attributes, no namespace declarations and three children starts with -a-, then
// shows 3 and item.
void xmlLsOneNode(FILE *output, xmlNodePtr node) {
  if (output == nullptr) return;
  if (node == nullptr) {
    fprintf(output, "NULL\n");
    return;
  }
  char kind;
  switch (node->type) {
    case XML_ELEMENT_NODE: kind = '-'; break;
    case XML_ATTRIBUTE_NODE: kind = 'a'; break;
    case XML_TEXT_NODE: kind = 't'; break;
    case XML_CDATA_SECTION_NODE: kind = 'C'; break;
    case XML_ENTITY_REF_NODE: kind = 'e'; break;
    case XML_ENTITY_NODE: kind = 'E'; break;
    case XML_PI_NODE: kind = 'p'; break;
    case XML_COMMENT_NODE: kind = 'c'; break;
    case XML_DOCUMENT_NODE: kind = 'd'; break;
    case XML_DOCUMENT_TYPE_NODE: kind = 'T'; break;
    case XML_DOCUMENT_FRAGMENT_NODE: kind = 'F'; break;
    case XML_NOTATION_NODE: kind = 'N'; break;
    case XML_HTML_DOCUMENT_NODE: kind = 'h'; break;
    case XML_NAMESPACE_DECL: kind = 'n'; break;
    default: kind = '?'; break;
  }
  fputc(kind, output);
  // A namespace declaration has no such lists and its struct is laid out differently, so its line
  // has the letter n without flags.
  if (node->type != XML_NAMESPACE_DECL) {
    // Only elements carry attribute and namespace-declaration lists.
    bool element = node->type == XML_ELEMENT_NODE;
    // Compact text keeps its characters from the attributes field onwards, so without the element
    // test a text node could show flags that come from its own text.
    fputc(element && node->attributes != nullptr ? 'a' : '-', output);
    fputc(element && node->nsDecls != nullptr ? 'n' : '-', output);
  }
  fprintf(output, " %8d ", xmlLsCountNode(node));
  // The types that break without printing end their line after the count. A namespace is cast back
  // to its own struct to reach prefix and href, and the remaining types show their name if they
  // have one.
  switch (node->type) {
    case XML_TEXT_NODE: print_string(output, node->content); break;
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DOCUMENT_FRAGMENT_NODE:
    case XML_NOTATION_NODE: break;
    case XML_NAMESPACE_DECL: {
      auto *ns = reinterpret_cast<xmlNsPtr>(node);
      if (ns->prefix == nullptr) fprintf(output, "default -> %s", reinterpret_cast<const char *>(ns->href));
      else
        fprintf(output, "%s -> %s", reinterpret_cast<const char *>(ns->prefix),
                reinterpret_cast<const char *>(ns->href));
      break;
    }
    default:
      if (node->name != nullptr) fprintf(output, "%s", reinterpret_cast<const char *>(node->name));
      break;
  }
  fprintf(output, "\n");
}

const char *xmlBoolToText(int boolval) { return boolval ? "True" : "False"; }

}  // extern "C"
