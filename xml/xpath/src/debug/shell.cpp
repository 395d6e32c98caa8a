// The debugging shell: a loop that reads command lines from the caller, moves a current node around
// the document with XPath, and lists, prints, edits, saves and validates. Each command is also a
// function of its own for other programs.
#include <stdarg.h>
#include <stdlib.h>

#include "quorle/debug.h"
#include "quorle/dtd_parser.h"
#include "quorle/globals.h"
#include "quorle/html_parser.h"
#include "quorle/html_tree.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/save.h"
#include "quorle/uri.h"
#include "quorle/valid.h"
#include "quorle/xpath_internals.h"
#include "values/values_internal.h"

// Other programs hand this structure to the extern "C" functions below, so its field offsets are
// part of the interface and moving one of the checked fields stops the build. With 8-byte pointers
// doc sits at 8, pctxt at 24, loaded at 32, output at 40 and input at 48, so loaded takes up a
// whole pointer-sized slot.
static_assert(offsetof(xmlShellCtxt, filename) == 0 && offsetof(xmlShellCtxt, doc) == sizeof(void *) &&
                  offsetof(xmlShellCtxt, pctxt) == 3 * sizeof(void *) &&
                  offsetof(xmlShellCtxt, loaded) == 4 * sizeof(void *) &&
                  offsetof(xmlShellCtxt, output) == 5 * sizeof(void *) &&
                  offsetof(xmlShellCtxt, input) == 6 * sizeof(void *),
              "the shell context is laid out as callers see it");

namespace {

// The sizes here include the terminating zero: a command word holds at most 99 characters and an
// argument at most 399.
constexpr size_t PROMPT_SIZE = 500;
constexpr size_t COMMAND_SIZE = 100;
constexpr size_t ARGUMENT_SIZE = 400;
// xmlShellPwd takes no size parameter and writes up to this many bytes, so a buffer passed to it
// must be at least this large.
constexpr size_t PATH_SIZE = 500;

// Nothing ties this table to the chain of comparisons in run_command, so a new command needs an
// entry in both places. The lines are printed through "%s", so a percent sign in them would come
// out unchanged.
const char *const HELP[] = {
    "\tbase         display XML base of the node\n",
    "\tsetbase URI  change the XML base of the node\n",
    "\tbye          leave shell\n",
    "\tcat [node]   display node or current node\n",
    "\tcd [path]    change directory to path or to root\n",
    "\tdir [path]   dumps informations about the node (namespace, attributes, content)\n",
    "\tdu [path]    show the structure of the subtree under path or the current node\n",
    "\texit         leave shell\n",
    "\thelp         display this help\n",
    "\tfree         display memory usage\n",
    "\tload [name]  load a new document with name\n",
    "\tls [path]    list contents of path or the current directory\n",
    "\tset xml_fragment replace the current node content with the fragment parsed in context\n",
    "\txpath expr   evaluate the XPath expression in that context and print the result\n",
    "\tsetns nsreg  register a namespace to a prefix in the XPath evaluation context\n",
    "\t             format for nsreg is: prefix=[nsuri] (i.e. prefix= unsets a prefix)\n",
    "\tsetrootns    register all namespace found on the root element\n",
    "\t             the default namespace if any uses 'defaultns' prefix\n",
    "\tpwd          display current working directory\n",
    "\tquit         leave shell\n",
    "\tsave [name]  save this document to name or the original name\n",
    "\twrite [name] write the current node to the filename\n",
    "\tvalidate     check the document for errors\n",
    "\trelaxng rng  validate the document agaisnt the Relax-NG schemas\n",
    "\tgrep string  search for a string in the subtree\n",
};

// A document is handed around as an xmlNodePtr by a cast, and this test covers both its XML and
// its HTML form. Code that has to treat the two forms differently compares the type itself.
bool is_document(const xmlNode *node) {
  return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

// Validity messages go to the standard error stream.
void to_stderr(void *, const char *msg, ...) {
  va_list args;
  va_start(args, msg);
  vfprintf(stderr, msg, args);
  va_end(args);
}

// Evaluates arg relative to the current node for the commands that need nodes. A failed evaluation
// or a result of another type is reported here, yet the object is still returned, so callers must
// check for null and for XPATH_NODESET again before reading nodeSet, and they own the result.
xmlXPathObjectPtr evaluate(xmlShellCtxtPtr ctxt, const char *arg) {
  // The current node lives in the shell context and is copied into the XPath context just before
  // an evaluation, because cd, load and set can change it between commands.
  ctxt->pctxt->node = ctxt->node;
  xmlXPathObjectPtr list = xmlXPathEval(BAD_CAST arg, ctxt->pctxt);
  ctxt->pctxt->node = nullptr;
  if (list == nullptr) QUORLE_GENERIC_ERROR("%s: no such node\n", arg);
  else if (list->type != XPATH_NODESET) xmlShellPrintXPathError(list->type, arg);
  return list;
}

// Walks the tree with the node links instead of recursion, so depth costs no stack. A matching
// comment is reported as itself, a matching text node through its parent, so an element with two
// matching text children is listed twice.
void grep(xmlShellCtxtPtr ctxt, const char *arg) {
  xmlNodePtr node = ctxt->node;
  while (node != nullptr) {
    xmlNodePtr hit = nullptr;
    if (node->type == XML_COMMENT_NODE && xmlStrstr(node->content, BAD_CAST arg) != nullptr) hit = node;
    else if (node->type == XML_TEXT_NODE && xmlStrstr(node->content, BAD_CAST arg) != nullptr) hit = node->parent;
    if (hit != nullptr) {
      xmlChar *path = xmlGetNodePath(hit);
      fprintf(ctxt->output, "%s : ", reinterpret_cast<const char *>(path));
      xmlFree(path);
      xmlShellList(ctxt, nullptr, hit, nullptr);
    }
    // On in document order to the end of the document, never into entity references.
    if (is_document(node) || (node->children != nullptr && node->type != XML_ENTITY_REF_NODE)) {
      // A document without children makes node null here, which ends the walk.
      node = node->children;
    } else {
      while (node != nullptr && node->next == nullptr) node = node->parent;
      // The climb stops at the first ancestor with a following sibling. If there is none, node has
      // become null at the top of the tree and the outer loop ends.
      if (node != nullptr) node = node->next;
    }
  }
}

// Replaces the children of the current node with the parsed fragment. The node itself and its
// attributes stay, so the shell's current node remains valid.
void set_content(xmlShellCtxtPtr ctxt, const char *arg) {
  if (ctxt->node == nullptr) {
    fprintf(ctxt->output, "NULL\n");
    return;
  }
  xmlNodePtr list = nullptr;
  // Parsing comes before anything is removed, so a malformed fragment leaves the old content in
  // place. Working in the context of the node lets the fragment use namespace prefixes that are in
  // scope there.
  if (xmlParseInNodeContext(ctxt->node, arg, static_cast<int>(strlen(arg)), 0, &list) != XML_ERR_OK) {
    QUORLE_GENERIC_ERROR("failed to parse content\n");
    return;
  }
  // Both child links must be cleared once the old list is freed, or xmlAddChildList would append
  // the new nodes to released memory.
  xmlFreeNodeList(ctxt->node->children);
  ctxt->node->children = nullptr;
  ctxt->node->last = nullptr;
  xmlAddChildList(ctxt->node, list);
}

// Splits a private copy in place into prefix and URI pairs separated by a space. For "a=urn:x
// b=urn:y" the first round cuts at "=" and at the space, registers a with urn:x and leaves next at
// "b"; the second finds no further space, so next becomes null and the loop ends. Pairs registered
// before a malformed one stay registered.
void register_namespaces(xmlShellCtxtPtr ctxt, const char *arg) {
  xmlChar *copy = xmlStrdup(BAD_CAST arg);
  if (copy == nullptr) return;
  xmlChar *next = copy;
  while (next != nullptr && *next != 0) {
    xmlChar *prefix = next;
    next = BAD_CAST xmlStrchr(next, '=');
    if (next == nullptr) {
      fprintf(ctxt->output, "setns: prefix=[nsuri] required\n");
      break;
    }
    *next++ = 0;
    xmlChar *href = next;
    // The space is looked for after the equals sign, so a URI reaches up to the next space or the
    // end of the argument.
    next = BAD_CAST xmlStrchr(next, ' ');
    if (next != nullptr) *next++ = 0;
    if (xmlXPathRegisterNs(ctxt->pctxt, prefix, href) != 0) {
      fprintf(ctxt->output, "Error: unable to register NS with prefix=\"%s\" and href=\"%s\"\n",
              reinterpret_cast<const char *>(prefix), reinterpret_cast<const char *>(href));
      break;
    }
  }
  xmlFree(copy);
}

// Looks at the declarations on the root element alone, not at those further down. An unprefixed
// name in XPath 1.0 belongs to no namespace, so the default namespace needs a prefix to be
// reachable: its elements are then selected as defaultns:name.
void register_root_namespaces(xmlShellCtxtPtr ctxt) {
  xmlNodePtr root = xmlDocGetRootElement(ctxt->doc);
  if (root == nullptr || root->type != XML_ELEMENT_NODE) return;
  for (xmlNsPtr ns = root->nsDecls; ns != nullptr; ns = ns->next)
    xmlXPathRegisterNs(ctxt->pctxt, ns->prefix != nullptr ? ns->prefix : BAD_CAST "defaultns", ns->href);
}

// Compiles the schema, validates the whole document whatever the current node is, and reports the
// verdict as text on the standard error stream rather than on the shell's output.
void relaxng(xmlShellCtxtPtr ctxt, const char *schema) {
  xmlRelaxNGParserCtxtPtr pctxt = xmlRelaxNGNewParserCtxt(schema);
  xmlRelaxNGSetParserErrors(pctxt, to_stderr, to_stderr, stderr);
  xmlRelaxNGPtr grammar = xmlRelaxNGParse(pctxt);
  // The parser context has done its work once the grammar exists, so it is released before the
  // result is checked and both paths are covered.
  xmlRelaxNGFreeParserCtxt(pctxt);
  if (grammar == nullptr) {
    QUORLE_GENERIC_ERROR("Relax-NG schema %s failed to compile\n", schema);
    return;
  }
  xmlRelaxNGValidCtxtPtr vctxt = xmlRelaxNGNewValidCtxt(grammar);
  xmlRelaxNGSetValidErrors(vctxt, to_stderr, to_stderr, stderr);
  // Zero means valid, a positive value invalid and a negative one a failure of the validator
  // itself, which is why there are three messages.
  int ret = xmlRelaxNGValidateDoc(vctxt, ctxt->doc);
  const char *name = ctxt->filename != nullptr ? ctxt->filename : "";
  if (ret == 0) fprintf(stderr, "%s validates\n", name);
  else if (ret > 0) fprintf(stderr, "%s fails to validate\n", name);
  else fprintf(stderr, "%s validation generated an internal error\n", name);
  // The validation context was created from the grammar and refers to it, so it goes first.
  xmlRelaxNGFreeValidCtxt(vctxt);
  xmlRelaxNGFree(grammar);
}

// Runs cmd on the nodes the expression selects, in the order of the set. The result object has to
// stay alive until the loop is over, because the node array belongs to it.
void with_each_node(xmlShellCtxtPtr ctxt, const char *arg, xmlShellCmd cmd, bool separate) {
  xmlXPathObjectPtr list = evaluate(ctxt, arg);
  if (list != nullptr && list->type == XPATH_NODESET && list->nodeSet != nullptr) {
    for (int i = 0; i < list->nodeSet->nodeCount; i++) {
      // The separator goes between nodes, not after the last: three nodes give two separator
      // lines.
      if (separate && i > 0) fprintf(ctxt->output, " -------\n");
      cmd(ctxt, nullptr, list->nodeSet->nodes[i], nullptr);
    }
  }
  xmlXPathFreeObject(list);
}

// Moves only when the expression yields exactly one node. With no result, a value of another type,
// an empty set or several nodes, the current node stays as it was.
void change_node(xmlShellCtxtPtr ctxt, const char *arg) {
  xmlXPathObjectPtr list = evaluate(ctxt, arg);
  if (list != nullptr && list->type == XPATH_NODESET) {
    if (list->nodeSet == nullptr) {
      QUORLE_GENERIC_ERROR("%s is an empty Node Set\n", arg);
    } else if (list->nodeSet->nodeCount == 1) {
      ctxt->node = list->nodeSet->nodes[0];
      // A namespace declaration cannot be a place in the tree, so the current node becomes null.
      // The prompt then shows "?", ls and cat without an argument print NULL, and a bare cd leads
      // back to the document.
      if (ctxt->node != nullptr && ctxt->node->type == XML_NAMESPACE_DECL) {
        QUORLE_GENERIC_ERROR("cannot cd to namespace\n");
        ctxt->node = nullptr;
      }
    } else {
      QUORLE_GENERIC_ERROR("%s is a %d Node Set\n", arg, list->nodeSet->nodeCount);
    }
  }
  xmlXPathFreeObject(list);
}

// Copies the word at *p into buf (size bytes with the terminator); false when it does not fit.
bool take(const char **p, char *buf, size_t size, bool (*ends)(char)) {
  size_t n = 0;
  bool fits = true;
  // A word that is too long is still consumed to its end, so *p stops at the delimiter and the
  // caller can go on from there. With size 100 the first 99 characters are kept and the rest are
  // dropped.
  for (; **p != 0 && !ends(**p); (*p)++) {
    if (n + 1 < size) buf[n++] = **p;
    else fits = false;
  }
  buf[n] = 0;
  return fits;
}

// Blanks end a command word but not an argument, so an XPath expression or a file name with spaces
// arrives whole. Blanks at the end of the argument are kept too.
bool ends_command(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool ends_argument(char c) { return c == '\r' || c == '\n'; }

// Runs one command line; false when it ends the shell.
bool run_command(xmlShellCtxtPtr ctxt, const char *line) {
  // The line is split into a command word and the rest, both in local buffers, and the command is
  // then found by exact, case-sensitive comparison. For "  cat /a/b" followed by a newline,
  // command is "cat" and arg is "/a/b"; without an argument arg is an empty string, not null.
  const char *p = line;
  while (*p == ' ' || *p == '\t') p++;
  char command[COMMAND_SIZE];
  bool commandFits = take(&p, command, sizeof(command), ends_command);
  // A blank line does nothing and keeps the shell running.
  if (command[0] == 0) return true;
  while (*p == ' ' || *p == '\t') p++;
  char arg[ARGUMENT_SIZE];
  bool argFits = take(&p, arg, sizeof(arg), ends_argument);
  if (!commandFits) {
    // No command is that long.
    QUORLE_GENERIC_ERROR("Unknown command %s\n", command);
    return true;
  }
  // A cut argument is refused rather than run, since a shortened path or expression could name
  // something else.
  if (!argFits) {
    QUORLE_GENERIC_ERROR("%s: argument too long\n", command);
    return true;
  }
  auto is = [&](const char *name) { return strcmp(command, name) == 0; };
  FILE *out = ctxt->output;
  if (is("exit") || is("quit") || is("bye")) return false;
  if (is("help")) {
    for (const char *text : HELP) fprintf(out, "%s", text);
  } else if (is("validate")) {
    // The empty string stands for a missing argument here: xmlShellValidate and xmlShellSave treat
    // it like null and fall back to the document's own DTD or to the stored file name.
    xmlShellValidate(ctxt, arg, nullptr, nullptr);
  } else if (is("load")) {
    xmlShellLoad(ctxt, arg, nullptr, nullptr);
  } else if (is("relaxng")) {
    relaxng(ctxt, arg);
  } else if (is("save")) {
    xmlShellSave(ctxt, arg, nullptr, nullptr);
  } else if (is("write")) {
    if (arg[0] == 0) QUORLE_GENERIC_ERROR("Write command requires a filename argument\n");
    else xmlShellWrite(ctxt, arg, ctxt->node, nullptr);
  } else if (is("grep")) {
    grep(ctxt, arg);
  } else if (is("free")) {
    // The count stays 0 when the argument is missing or does not start with a number.
    int n = 0;
    if (arg[0] != 0) sscanf(arg, "%d", &n);
    xmlMemShow(out, n);
  } else if (is("pwd")) {
    char dir[PATH_SIZE];
    if (xmlShellPwd(ctxt, dir, ctxt->node, nullptr) == 0) fprintf(out, "%s\n", dir);
  } else if (is("du")) {
    xmlShellDu(ctxt, nullptr, ctxt->node, nullptr);
  } else if (is("base")) {
    xmlShellBase(ctxt, nullptr, ctxt->node, nullptr);
  } else if (is("set")) {
    set_content(ctxt, arg);
  } else if (is("setns")) {
    if (arg[0] == 0) QUORLE_GENERIC_ERROR("setns: prefix=[nsuri] required\n");
    else register_namespaces(ctxt, arg);
  } else if (is("setrootns")) {
    register_root_namespaces(ctxt);
  } else if (is("xpath")) {
    if (arg[0] == 0) {
      QUORLE_GENERIC_ERROR("xpath: expression required\n");
    } else {
      // Unlike evaluate, this accepts a result of any type, because the dumper prints them all,
      // including a null result of a failed evaluation.
      ctxt->pctxt->node = ctxt->node;
      xmlXPathObjectPtr list = xmlXPathEval(BAD_CAST arg, ctxt->pctxt);
      xmlXPathDebugDumpObject(out, list, 0);
      xmlXPathFreeObject(list);
    }
  } else if (is("setbase")) {
    if (ctxt->node != nullptr) xmlNodeSetBase(ctxt->node, BAD_CAST arg);
  } else if (is("ls") || is("dir")) {
    // Both functions share the xmlShellCmd signature, so one branch serves the two commands, with
    // and without a path.
    xmlShellCmd cmd = is("ls") ? xmlShellList : xmlShellDir;
    if (arg[0] == 0) cmd(ctxt, nullptr, ctxt->node, nullptr);
    else with_each_node(ctxt, arg, cmd, false);
  } else if (is("cd")) {
    if (arg[0] == 0) ctxt->node = reinterpret_cast<xmlNodePtr>(ctxt->doc);
    else change_node(ctxt, arg);
  } else if (is("cat")) {
    if (arg[0] == 0) xmlShellCat(ctxt, nullptr, ctxt->node, nullptr);
    else with_each_node(ctxt, arg, xmlShellCat, true);
  } else {
    QUORLE_GENERIC_ERROR("Unknown command %s\n", command);
  }
  return true;
}

}  // namespace

extern "C" {

// Reports a result type that cannot serve as a list of nodes. A node set is not an error and falls
// to the default case, which prints nothing.
void xmlShellPrintXPathError(int errorType, const char *arg) {
  if (arg == nullptr) arg = "Result";
  switch (errorType) {
    case XPATH_UNDEFINED: QUORLE_GENERIC_ERROR("%s: no such node\n", arg); break;
    case XPATH_BOOLEAN: QUORLE_GENERIC_ERROR("%s is a Boolean\n", arg); break;
    case XPATH_NUMBER: QUORLE_GENERIC_ERROR("%s is a number\n", arg); break;
    case XPATH_STRING: QUORLE_GENERIC_ERROR("%s is a string\n", arg); break;
    case XPATH_POINT: QUORLE_GENERIC_ERROR("%s is a point\n", arg); break;
    case XPATH_RANGE:
    case XPATH_LOCATIONSET: QUORLE_GENERIC_ERROR("%s is a range\n", arg); break;
    case XPATH_USERS: QUORLE_GENERIC_ERROR("%s is user-defined\n", arg); break;
    case XPATH_XSLT_TREE: QUORLE_GENERIC_ERROR("%s is an XSLT value tree\n", arg); break;
    default: break;
  }
}

void xmlShellPrintXPathResult(xmlXPathObjectPtr) {}

void xmlShellPrintNode(xmlNodePtr node) {
  if (node == nullptr) return;
  if (node->type == XML_DOCUMENT_NODE) xmlDocDump(stdout, reinterpret_cast<xmlDocPtr>(node));
  else if (node->type == XML_ATTRIBUTE_NODE) xmlDebugDumpAttrList(stdout, reinterpret_cast<xmlAttrPtr>(node), 0);
  else xmlElemDump(stdout, node->doc, node);
  fprintf(stdout, "\n");
}

// The unnamed parameters are there so that the function fits xmlShellCmd and can be passed to
// with_each_node.
int xmlShellList(xmlShellCtxtPtr ctxt, char *, xmlNodePtr node, xmlNodePtr) {
  if (ctxt == nullptr) return 0;
  if (node == nullptr) {
    fprintf(ctxt->output, "NULL\n");
    return 0;
  }
  // A document or a node with children lists them; a namespace declaration or a leaf lists itself.
  if (node->type == XML_NAMESPACE_DECL || (!is_document(node) && node->children == nullptr)) {
    xmlLsOneNode(ctxt->output, node);
    return 0;
  }
  // One level only: the children are listed, not their descendants.
  for (xmlNodePtr cur = node->children; cur != nullptr; cur = cur->next) xmlLsOneNode(ctxt->output, cur);
  return 0;
}

int xmlShellBase(xmlShellCtxtPtr ctxt, char *, xmlNodePtr node, xmlNodePtr) {
  if (ctxt == nullptr) return 0;
  if (node == nullptr) {
    fprintf(ctxt->output, "NULL\n");
    return 0;
  }
  // The base is returned as a new string that has to be freed here.
  xmlChar *base = xmlNodeGetBase(node->doc, node);
  if (base == nullptr) {
    fprintf(ctxt->output, " No base found !!!\n");
  } else {
    fprintf(ctxt->output, "%s\n", reinterpret_cast<const char *>(base));
    xmlFree(base);
  }
  return 0;
}

int xmlShellDir(xmlShellCtxtPtr ctxt, char *, xmlNodePtr node, xmlNodePtr) {
  if (ctxt == nullptr) return 0;
  if (node == nullptr) {
    fprintf(ctxt->output, "NULL\n");
    return 0;
  }
  // Attributes and documents have dumpers of their own that take another pointer type, so they are
  // told apart before the cast. For a document only the head is shown, not the content.
  if (node->type == XML_ATTRIBUTE_NODE) xmlDebugDumpAttr(ctxt->output, reinterpret_cast<xmlAttrPtr>(node), 0);
  else if (is_document(node)) xmlDebugDumpDocumentHead(ctxt->output, reinterpret_cast<xmlDocPtr>(node));
  else xmlDebugDumpOneNode(ctxt->output, node, 0);
  return 0;
}

int xmlShellCat(xmlShellCtxtPtr ctxt, char *, xmlNodePtr node, xmlNodePtr) {
  if (ctxt == nullptr) return 0;
  if (node == nullptr) {
    fprintf(ctxt->output, "NULL\n");
    return 0;
  }
  // The kind of the shell's document, not of the node, picks the serializer, so an element inside
  // an HTML document is written by HTML rules.
  if (ctxt->doc->type == XML_HTML_DOCUMENT_NODE) {
    if (node->type == XML_HTML_DOCUMENT_NODE) htmlDocDump(ctxt->output, reinterpret_cast<xmlDocPtr>(node));
    else htmlNodeDumpFile(ctxt->output, ctxt->doc, node);
  } else if (node->type == XML_DOCUMENT_NODE) {
    xmlDocDump(ctxt->output, reinterpret_cast<xmlDocPtr>(node));
  } else {
    xmlElemDump(ctxt->output, ctxt->doc, node);
  }
  fprintf(ctxt->output, "\n");
  return 0;
}

// Replaces the shell's document. The new file is parsed before anything is released, so when
// parsing fails the old document, current node and XPath context remain usable.
int xmlShellLoad(xmlShellCtxtPtr ctxt, char *filename, xmlNodePtr, xmlNodePtr) {
  if (ctxt == nullptr || filename == nullptr) return -1;
  // The parser follows the kind of the document that is open now: a shell started on HTML keeps
  // loading HTML.
  bool html = ctxt->doc != nullptr && ctxt->doc->type == XML_HTML_DOCUMENT_NODE;
  xmlDocPtr doc = html ? htmlParseFile(filename, nullptr) : xmlReadFile(filename, nullptr, 0);
  if (doc == nullptr) return -1;
  // The document passed to xmlShell belongs to its caller and is left alone; one that an earlier
  // load brought in belongs to the shell and is freed. From here on loaded is 1, so the new
  // document will be freed too.
  if (ctxt->loaded == 1) xmlFreeDoc(ctxt->doc);
  ctxt->loaded = 1;
  // The XPath context is bound to the old document and cannot be carried over, so namespaces
  // registered with setns or setrootns have to be registered again after a load.
  xmlXPathFreeContext(ctxt->pctxt);
  xmlFree(ctxt->filename);
  ctxt->doc = doc;
  ctxt->node = reinterpret_cast<xmlNodePtr>(doc);
  ctxt->pctxt = xmlXPathNewContext(doc);
  ctxt->filename = reinterpret_cast<char *>(xmlCanonicPath(BAD_CAST filename));
  return 0;
}

int xmlShellWrite(xmlShellCtxtPtr ctxt, char *filename, xmlNodePtr node, xmlNodePtr) {
  if (node == nullptr || filename == nullptr || filename[0] == 0) return -1;
  if (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE) {
    // For a document node the file is written from ctxt->doc by the saving functions; other nodes
    // are serialized below into a file opened here.
    int ret = node->type == XML_DOCUMENT_NODE ? xmlSaveFile(filename, ctxt->doc) : htmlSaveFile(filename, ctxt->doc);
    if (ret < 0) {
      QUORLE_GENERIC_ERROR("Failed to write to %s\n", filename);
      return -1;
    }
    return 0;
  }
  FILE *f = fopen(filename, "w");
  if (f == nullptr) {
    QUORLE_GENERIC_ERROR("Failed to write to %s\n", filename);
    return -1;
  }
  xmlElemDump(f, ctxt->doc, node);
  fclose(f);
  return 0;
}

int xmlShellSave(xmlShellCtxtPtr ctxt, char *filename, xmlNodePtr, xmlNodePtr) {
  if (ctxt == nullptr || ctxt->doc == nullptr) return -1;
  // The stored name comes from the start of the shell or from the last load, so a plain save
  // writes back to the place the document came from.
  if (filename == nullptr || filename[0] == 0) filename = ctxt->filename;
  if (filename == nullptr) return -1;
  int ret;
  switch (ctxt->doc->type) {
    case XML_DOCUMENT_NODE: ret = xmlSaveFile(filename, ctxt->doc); break;
    case XML_HTML_DOCUMENT_NODE: ret = htmlSaveFile(filename, ctxt->doc); break;
    default: QUORLE_GENERIC_ERROR("To save to subparts of a document use the 'write' command\n"); return -1;
  }
  if (ret < 0) QUORLE_GENERIC_ERROR("Failed to save to %s\n", filename);
  return 0;
}

// Without a DTD name the document is checked against the DTD it declares itself; with one, that
// external DTD is loaded, used and freed. The validator's result is returned as it is, and -1 also
// stands for a missing document or a DTD that could not be loaded.
int xmlShellValidate(xmlShellCtxtPtr ctxt, char *dtd, xmlNodePtr, xmlNodePtr) {
  if (ctxt == nullptr || ctxt->doc == nullptr) return -1;
  xmlValidCtxt vctxt;
  // Fields not set below must be zero, because the validator reads them from this stack object.
  memset(&vctxt, 0, sizeof(vctxt));
  vctxt.userData = stderr;
  vctxt.errorCallback = to_stderr;
  vctxt.warningCallback = to_stderr;
  if (dtd == nullptr || dtd[0] == 0) return xmlValidateDocument(&vctxt, ctxt->doc);
  xmlDtdPtr subset = xmlParseDTD(nullptr, BAD_CAST dtd);
  if (subset == nullptr) return -1;
  int res = xmlValidateDtd(&vctxt, ctxt->doc, subset);
  xmlFreeDtd(subset);
  return res;
}

// Prints element names in document order with two spaces per level, without recursion. For a
// document holding a with children b and c the lines are "/", "a", then "b" and "c" indented by
// two spaces; the climb from c takes indent from 1 back to 0.
int xmlShellDu(xmlShellCtxtPtr ctxt, char *, xmlNodePtr tree, xmlNodePtr) {
  if (ctxt == nullptr || tree == nullptr) return -1;
  xmlNodePtr node = tree;
  int indent = 0;
  while (node != nullptr) {
    if (is_document(node)) {
      fprintf(ctxt->output, "/\n");
    } else if (node->type == XML_ELEMENT_NODE) {
      for (int i = 0; i < indent; i++) fprintf(ctxt->output, "  ");
      fprintf(ctxt->output, "%s\n", reinterpret_cast<const char *>(node->name));
    }
    // Documents' children stay at indentation 0; other children go one level deeper. The walk ends
    // back at the start node, which it never leaves sideways.
    if (node->children != nullptr && node->type != XML_ENTITY_REF_NODE) {
      if (!is_document(node)) indent++;
      node = node->children;
      continue;
    }
    for (;;) {
      // This test has to come before the look at next, or a walk started on an inner element would
      // run on into its siblings.
      if (node == tree) {
        node = nullptr;
        break;
      }
      if (node->next != nullptr) {
        node = node->next;
        break;
      }
      node = node->parent;
      if (node == nullptr) break;
      // Undoes the step made on the way down, with the same exception for documents, so that
      // indent matches the depth of node again.
      if (!is_document(node)) indent--;
    }
  }
  return 0;
}

int xmlShellPwd(xmlShellCtxtPtr, char *buffer, xmlNodePtr node, xmlNodePtr) {
  if (node == nullptr || buffer == nullptr) return -1;
  xmlChar *path = xmlGetNodePath(node);
  if (path == nullptr) return -1;
  // The caller's buffer holds 500 bytes: the path is cut to fit.
  snprintf(buffer, PATH_SIZE, "%s", reinterpret_cast<const char *>(path));
  xmlFree(path);
  return 0;
}

// Runs until the input function returns null or a command ends the shell. The caller keeps
// ownership of doc, and edits made with set or setbase remain in it afterwards.
void xmlShell(xmlDocPtr doc, char *filename, xmlShellReadlineFunc input, FILE *output) {
  if (doc == nullptr || filename == nullptr || input == nullptr) return;
  if (output == nullptr) output = stdout;
  auto *ctxt = quorle::xpath::alloc_zeroed<xmlShellCtxt>();
  if (ctxt == nullptr) return;
  ctxt->loaded = 0;
  ctxt->doc = doc;
  ctxt->input = input;
  ctxt->output = output;
  // The shell works on its own copy of the name, because xmlShellLoad frees and replaces it.
  ctxt->filename = reinterpret_cast<char *>(xmlStrdup(BAD_CAST filename));
  ctxt->node = reinterpret_cast<xmlNodePtr>(doc);
  ctxt->pctxt = xmlXPathNewContext(doc);
  if (ctxt->pctxt == nullptr) {
    xmlFree(ctxt->filename);
    xmlFree(ctxt);
    return;
  }
  for (;;) {
    char prompt[PROMPT_SIZE];
    // A document node has no element name to show, so it is recognized by comparing pointers and
    // shown as "/".
    if (ctxt->node == reinterpret_cast<xmlNodePtr>(ctxt->doc)) snprintf(prompt, sizeof(prompt), "%s > ", "/");
    else if (ctxt->node != nullptr && ctxt->node->name != nullptr)
      snprintf(prompt, sizeof(prompt), "%s > ", reinterpret_cast<const char *>(ctxt->node->name));
    else snprintf(prompt, sizeof(prompt), "? > ");
    char *line = ctxt->input(prompt);
    if (line == nullptr) break;
    bool more = run_command(ctxt, line);
    // The input function must return memory from malloc, since the line is released with free and
    // not with xmlFree.
    free(line);
    if (!more) break;
  }
  xmlXPathFreeContext(ctxt->pctxt);
  // Frees a document that the load command brought in; while loaded is still 0, ctxt->doc is the
  // caller's.
  if (ctxt->loaded) xmlFreeDoc(ctxt->doc);
  xmlFree(ctxt->filename);
  xmlFree(ctxt);
}

}  // extern "C"
