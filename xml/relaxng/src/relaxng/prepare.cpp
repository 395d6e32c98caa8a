// Preparation of a RELAX NG schema document in place: foreign elements, annotations and ignorable
// white space go, attributes are checked, include and externalRef documents are loaded and
// prepared, name attributes become name elements, ns is made explicit, prefixed names are resolved
// and div wrappers are dissolved, so that the pattern parser meets a reduced vocabulary.
#include <cstring>
#include <initializer_list>

#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/strings.h"
#include "quorle/uri.h"
#include "relaxng/relaxng_internal.h"

namespace quorle::relaxng {

namespace {

// One pass over a schema tree rewrites it where it stands, and a reference met on the way makes
// the same Preparer read the other document and pass over that one before the outer pass goes on.
// walk decides for each node whether to drop it, dissolve it or hand it to handleElement; the
// loading methods come back to prepare through load. These nested passes share a stack of open
// URLs, so a cycle shows up as a URL already on it. Loaded documents end up in records on the
// parser context, reached from the referring element through schemaInfo.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Documents being loaded through include and externalRef, outermost first. Recursion is caught
// on absolute, normalised URIs, and nesting is bounded.
constexpr int kMaxDocumentNesting = 100;

// Null counts as blank, so a text node without content is dropped like white space.
bool isBlank(const xmlChar *s) {
  if (s == nullptr) return true;
  for (; *s != 0; s++)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  return true;
}

// Compares the local name only. Callers depend on the namespace having been settled before, by
// isRng or by the walk, which drops foreign elements before it looks below them.
bool nameIs(const xmlNode *node, const char *name) { return xmlStrEqual(node->name, X(name)); }

// Takes the nearest ns attribute, starting at the node itself. Only null means absent, so an empty
// ns also ends the search and hides those further out. The caller frees the result.
xmlChar *inheritedNs(xmlNodePtr node) {
  for (xmlNodePtr cur = node; cur != nullptr && cur->type == XML_ELEMENT_NODE; cur = cur->parent) {
    xmlChar *ns = xmlGetProp(cur, X("ns"));
    if (ns != nullptr) return ns;
  }
  return nullptr;
}

// Problems are reported and nothing is changed, so the walk goes on with the element as it is.
// Attributes in another namespace are annotations and are passed over; unqualified ones are
// checked.
void checkAttributes(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node) {
  for (xmlAttrPtr attr = node->attributes; attr != nullptr; attr = attr->next) {
    if (attr->ns != nullptr && !xmlStrEqual(attr->ns->href, X(kRngNs))) continue;
    auto onlyOn = [&](std::initializer_list<const char *> names) {
      for (const char *n : names)
        if (nameIs(node, n)) return;
      parserError(ctxt, node, kErrForbiddenAttribute, "Attribute %s is not allowed on %s\n", attr->name, node->name);
    };
    if (xmlStrEqual(attr->name, X("name"))) {
      onlyOn({"element", "attribute", "ref", "parentRef", "param", "define"});
    } else if (xmlStrEqual(attr->name, X("type"))) {
      onlyOn({"value", "data"});
    } else if (xmlStrEqual(attr->name, X("href"))) {
      onlyOn({"externalRef", "include"});
    } else if (xmlStrEqual(attr->name, X("combine"))) {
      onlyOn({"start", "define"});
    } else if (xmlStrEqual(attr->name, X("datatypeLibrary"))) {
      xmlChar *value = xmlGetProp(node, attr->name);
      if (value != nullptr && value[0] != 0) {
        xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(value));
        // RFC 2396 wants something after the scheme's colon.
        if (uri != nullptr && uri->scheme != nullptr &&
            strlen(uri->scheme) + 1 == strlen(reinterpret_cast<char *>(value))) {
          xmlFreeURI(uri);
          uri = nullptr;
        }
        if (uri == nullptr) {
          parserError(ctxt, node, kErrInvalidUri, "Attribute %s contains invalid URI %s\n", attr->name, value);
        } else {
          // Only one of the two is reported: "lib#x" has no scheme and is called not absolute, and
          // its fragment is not mentioned.
          if (uri->scheme == nullptr)
            parserError(ctxt, node, kErrUriNotAbsolute, "Attribute %s URI %s is not absolute\n", attr->name, value);
          else if (uri->fragment != nullptr)
            parserError(ctxt, node, kErrUriFragment, "Attribute %s URI %s has a fragment ID\n", attr->name, value);
          xmlFreeURI(uri);
        }
      }
      xmlFree(value);
    } else if (!xmlStrEqual(attr->name, X("ns"))) {
      parserError(ctxt, node, kErrUnknownAttribute, "Unknown attribute %s on %s\n", attr->name, node->name);
    }
  }
}

// The absolute, normalised URI of href seen from node; none when it cannot be made.
xmlChar *resolveHref(xmlNodePtr node, const xmlChar *href) {
  // The base is taken at the node, not just the document, so an xml:base on an ancestor counts.
  // The caller frees the result.
  xmlChar *base = xmlNodeGetBase(node->doc, node);
  xmlChar *built = xmlBuildURI(href, base);
  xmlFree(base);
  if (built == nullptr) return nullptr;
  xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(built));
  // If the built URI cannot be parsed again or saved, it is still usable for loading, so it is
  // returned without normalising.
  if (uri == nullptr) return built;
  // Recursion is found by comparing strings, so different spellings of one path have to meet:
  // "/s/x/../b.rng" becomes "/s/b.rng".
  if (uri->path != nullptr) xmlNormalizeURIPath(uri->path);
  xmlChar *normal = xmlSaveUri(uri);
  xmlFreeURI(uri);
  if (normal == nullptr) return built;
  xmlFree(built);
  return normal;
}

bool onStack(xmlChar **stack, int count, const xmlChar *url) {
  for (int i = 0; i < count; i++)
    if (xmlStrEqual(stack[i], url)) return true;
  return false;
}

// One instance serves a top-level document and everything loaded below it, which is what lets the
// stack see the whole chain of references.
class Preparer {
 public:
  explicit Preparer(xmlRelaxNGParserCtxtPtr ctxt) : ctxt_(ctxt) {}
  // Frees the array alone; the URLs in it belong to the loading methods or their records.
  ~Preparer() { xmlFree(stack_); }
  Preparer(const Preparer &) = delete;
  Preparer &operator=(const Preparer &) = delete;

  void walk(xmlNodePtr root);
  xmlDocPtr prepare(xmlDocPtr doc);

 private:
  // Answers whether to descend; *remove asks the walk to drop the element.
  bool handleElement(xmlNodePtr cur, bool isRoot, bool *remove);
  xmlDocPtr load(const xmlChar *url, xmlNodePtr on, const xmlChar *ns, bool include, int recursionCode);
  void loadExternalRef(xmlNodePtr cur, bool *remove);
  void loadInclude(xmlNodePtr cur, bool *remove, bool *descend);
  bool removeRedefined(xmlNodePtr siblings, const xmlChar *name);
  bool push(const xmlChar *url);

  xmlRelaxNGParserCtxtPtr ctxt_;
  xmlChar **stack_ = nullptr;  // borrowed from the document records
  int count_ = 0;
  int capacity_ = 0;
};

// Keeps the pointer without copying, so url must outlive the matching decrement of count_ in load.
// Room grows 4, 8, 16 and so on up to 128 at most, since load refuses to go past
// kMaxDocumentNesting. If growing fails, the old array stays in place.
bool Preparer::push(const xmlChar *url) {
  if (count_ == capacity_) {
    int grown = capacity_ == 0 ? 4 : capacity_ * 2;
    auto *bigger = static_cast<xmlChar **>(xmlRealloc(stack_, sizeof(xmlChar *) * static_cast<size_t>(grown)));
    if (bigger == nullptr) {
      parserMemoryError(ctxt_, "adding document\n");
      return false;
    }
    stack_ = bigger;
    capacity_ = grown;
  }
  stack_[count_++] = const_cast<xmlChar *>(url);
  return true;
}

// Loads and prepares one referenced document; answers it, or none after reporting.
xmlDocPtr Preparer::load(const xmlChar *url, xmlNodePtr on, const xmlChar *ns, bool include, int recursionCode) {
  // The stack holds only documents still being prepared. If A includes B and B includes A, the
  // stack is A, B when A is asked for again, and that is refused. Two references to A one after
  // the other are fine, because the first has been popped by then.
  if (onStack(stack_, count_, url) || count_ >= kMaxDocumentNesting) {
    parserError(ctxt_, nullptr, recursionCode,
                include ? "Detected an Include recursion for %s\n" : "Detected an externalRef recursion for %s\n", url);
    return nullptr;
  }
  // Entities are substituted while reading because the walk drops entity reference nodes, and
  // their text would go with them.
  xmlDocPtr doc = xmlReadFile(reinterpret_cast<const char *>(url), nullptr, XML_PARSE_SUBST_ENTITIES);
  if (doc == nullptr) {
    parserError(ctxt_, include ? on : nullptr, kErrParseError, "xmlRelaxNG: could not load %s\n", url);
    return nullptr;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  // The loaded tree has no link to the referring element, so the namespace in force there is
  // written on its root, unless the root states its own. This must come before prepare, which
  // copies inherited namespaces down to the names.
  if (ns != nullptr && root != nullptr && !xmlHasProp(root, X("ns"))) xmlSetProp(root, X("ns"), ns);
  if (!push(url)) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  // May come back into load for references inside this document; each such call leaves count_ as
  // it found it, so the single decrement below removes exactly this URL.
  bool ok = prepare(doc) != nullptr;
  count_--;
  if (!ok) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  return doc;
}

void Preparer::loadExternalRef(xmlNodePtr cur, bool *remove) {
  *remove = true;
  // Removal is set at the start, so every early return drops the element; only a reference with
  // its record attached is kept.
  xmlChar *href = xmlGetProp(cur, X("href"));
  if (href == nullptr) {
    parserError(ctxt_, cur, kErrMissingHref, "xmlRelaxNGParse: externalRef has no href attribute\n");
    return;
  }
  xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(href));
  if (uri == nullptr) {
    parserError(ctxt_, cur, 1041, "Incorrect URI for externalRef %s\n", href);
    xmlFree(href);
    return;
  }
  // The href is examined before it is resolved, and the flag is saved because the parsed URI is
  // freed before the report.
  bool fragment = uri->fragment != nullptr;
  xmlFreeURI(uri);
  if (fragment) {
    parserError(ctxt_, cur, 1041, "Fragment forbidden in URI for externalRef %s\n", href);
    xmlFree(href);
    return;
  }
  xmlChar *url = resolveHref(cur, href);
  if (url == nullptr) {
    parserError(ctxt_, cur, 1041, "Failed to compute URL for externalRef %s\n", href);
    xmlFree(href);
    return;
  }
  xmlFree(href);
  xmlChar *ns = inheritedNs(cur);
  xmlDocPtr doc = load(url, cur, ns, false, 1033);
  xmlFree(ns);
  if (doc == nullptr) {
    parserError(ctxt_, cur, 1032, "Failed to load externalRef %s\n", url);
    xmlFree(url);
    return;
  }
  auto *record = static_cast<xmlRelaxNGDocument *>(xmlMalloc(sizeof(xmlRelaxNGDocument)));
  if (record == nullptr) {
    parserError(ctxt_, cur, kErrMemory, "xmlRelaxNG: allocate memory for doc %s\n", url);
    xmlFreeDoc(doc);
    xmlFree(url);
    return;
  }
  memset(record, 0, sizeof(*record));
  // url and doc now belong to the record, which hangs on the context's list; schemaInfo merely
  // points to it. That is why neither is freed on this path.
  record->href = url;
  record->doc = doc;
  record->next = ctxt_->documents;
  ctxt_->documents = record;
  cur->schemaInfo = record;
  *remove = false;
}

// A null name means start elements, otherwise defines of that name. The search covers one sibling
// list, which is enough for wrapped definitions because the included document was prepared first
// and its div elements are already dissolved.
bool Preparer::removeRedefined(xmlNodePtr siblings, const xmlChar *name) {
  bool found = false;
  for (xmlNodePtr cur = siblings; cur != nullptr;) {
    // Read before cur may be freed.
    xmlNodePtr next = cur->next;
    if (name == nullptr && isRng(cur, "start")) {
      xmlUnlinkNode(cur);
      xmlFreeNode(cur);
      found = true;
    } else if (name != nullptr && isRng(cur, "define")) {
      xmlChar *own = xmlGetProp(cur, X("name"));
      stripName(own);
      // The loop goes on after a match, since a grammar may hold several defines of one name
      // joined by combine, and all of them have to go.
      if (own != nullptr && xmlStrEqual(own, name)) {
        xmlUnlinkNode(cur);
        xmlFreeNode(cur);
        found = true;
      }
      xmlFree(own);
    } else if (isRng(cur, "include") && cur->schemaInfo != nullptr) {
      // schemaInfo is set on an include only once its document is loaded and known to be a
      // grammar. Going into it lets a redefinition reach definitions that the included grammar
      // itself takes from a further include.
      auto *inc = static_cast<xmlRelaxNGInclude *>(cur->schemaInfo);
      xmlNodePtr root = xmlDocGetRootElement(inc->doc);
      if (root != nullptr && nameIs(root, "grammar") && removeRedefined(root->children, name)) found = true;
    }
    cur = next;
  }
  return found;
}

void Preparer::loadInclude(xmlNodePtr cur, bool *remove, bool *descend) {
  xmlChar *href = xmlGetProp(cur, X("href"));
  // Here the element stays, without a record and with its children unvisited; the other failures
  // below remove it.
  if (href == nullptr) {
    parserError(ctxt_, cur, kErrMissingHref, "xmlRelaxNGParse: include has no href attribute\n");
    *descend = false;
    return;
  }
  xmlChar *url = resolveHref(cur, href);
  if (url == nullptr) {
    parserError(ctxt_, cur, 1041, "Failed to compute URL for include %s\n", href);
    xmlFree(href);
    *remove = true;
    return;
  }
  xmlFree(href);
  xmlChar *ns = inheritedNs(cur);
  xmlDocPtr doc = load(url, cur, ns, true, 1044);
  xmlFree(ns);
  xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
  if (doc != nullptr && root == nullptr) {
    parserError(ctxt_, cur, kErrEmptyConstruct, "xmlRelaxNG: included document is empty %s\n", url);
  } else if (root != nullptr && !isRng(root, "grammar")) {
    parserError(ctxt_, cur, kErrGrammarMissing, "xmlRelaxNG: included document %s root is not a grammar\n", url);
  }
  // Gathers every way to have no usable grammar. With a document in hand the reason was reported
  // just above, so only a failed load is reported here.
  if (root == nullptr || !isRng(root, "grammar")) {
    if (doc != nullptr) xmlFreeDoc(doc);
    else parserError(ctxt_, cur, 1043, "Failed to load include %s\n", url);
    xmlFree(url);
    *remove = true;
    return;
  }
  auto *record = static_cast<xmlRelaxNGInclude *>(xmlMalloc(sizeof(xmlRelaxNGInclude)));
  if (record == nullptr) {
    parserMemoryError(ctxt_, "allocating include\n");
    xmlFreeDoc(doc);
    xmlFree(url);
    *remove = true;
    return;
  }
  memset(record, 0, sizeof(*record));
  record->href = url;
  record->doc = doc;
  record->next = ctxt_->includes;
  ctxt_->includes = record;
  cur->schemaInfo = record;
  // What the include defines replaces what the included grammar defines. With a define "a" here
  // and two defines "a" there, both of those are deleted; if there is none, the replacement has
  // nothing to replace and is an error.
  for (xmlNodePtr child = cur->children; child != nullptr; child = child->next) {
    if (isRng(child, "start")) {
      if (!removeRedefined(root->children, nullptr))
        parserError(ctxt_, cur, kErrStartMissing, "xmlRelaxNG: include %s has a start but not the included grammar\n",
                    url);
    } else if (isRng(child, "define")) {
      xmlChar *name = xmlGetProp(child, X("name"));
      if (name == nullptr) {
        parserError(ctxt_, cur, 1053, "xmlRelaxNG: include %s has define without name\n", url);
        continue;
      }
      stripName(name);
      if (!removeRedefined(root->children, name))
        parserError(ctxt_, cur, 1013, "xmlRelaxNG: include %s has a define %s but not the included grammar\n", url,
                    name);
      xmlFree(name);
    }
  }
}

bool Preparer::handleElement(xmlNodePtr cur, bool isRoot, bool *remove) {
  checkAttributes(ctxt_, cur);
  bool descend = true;
  if (nameIs(cur, "externalRef")) {
    loadExternalRef(cur, remove);
  } else if (nameIs(cur, "include")) {
    loadInclude(cur, remove, &descend);
  } else if (nameIs(cur, "element") || nameIs(cur, "attribute")) {
    // The new name element goes in front of the other children, so the walk comes to it next and
    // resolves it there. For name="p:x" the child first holds "p:x", then the name branch turns it
    // into "x" with the namespace bound to p.
    xmlChar *name = xmlGetProp(cur, X("name"));
    if (name != nullptr) {
      xmlNodePtr text = xmlNewDocText(cur->doc, name);
      xmlNodePtr elem = xmlNewDocNode(cur->doc, cur->ns, X("name"), nullptr);
      if (text == nullptr || elem == nullptr) {
        parserError(ctxt_, cur, kErrCreateFailure, "Failed to create a name %s element\n", name);
        if (text != nullptr) xmlFreeNode(text);
        if (elem != nullptr) xmlFreeNode(elem);
      } else {
        xmlAddChild(elem, text);
        if (cur->children != nullptr) xmlAddPrevSibling(cur->children, elem);
        else xmlAddChild(cur, elem);
        xmlUnsetProp(cur, X("name"));
        // An attribute without its own ns gets an empty one, so that the name branch finds ns
        // present and does not inherit from ancestors. An element's name is left without ns and
        // does inherit.
        xmlChar *ns = xmlGetProp(cur, X("ns"));
        if (ns != nullptr) xmlSetProp(elem, X("ns"), ns);
        else if (nameIs(cur, "attribute")) xmlSetProp(elem, X("ns"), X(""));
        xmlFree(ns);
      }
      xmlFree(name);
    }
  } else if (nameIs(cur, "name") || nameIs(cur, "nsName") || nameIs(cur, "value")) {
    if (!xmlHasProp(cur, X("ns"))) {
      // The search starts at the parent, as the node itself has no ns. On a root the parent is the
      // document, the search ends at once and ns becomes empty.
      xmlChar *ns = inheritedNs(cur->parent);
      xmlSetProp(cur, X("ns"), ns != nullptr ? ns : X(""));
      xmlFree(ns);
    }
    if (nameIs(cur, "name")) {
      xmlChar *content = xmlNodeGetContent(cur);
      xmlChar *prefix = nullptr;
      xmlChar *local = content != nullptr ? xmlSplitQName2(content, &prefix) : nullptr;
      // xmlSplitQName2 answers null for a name without a prefix, which then keeps the ns set
      // above. With a prefix, the bound namespace overrides that ns.
      if (local != nullptr) {
        xmlNsPtr ns = xmlSearchNs(cur->doc, cur, prefix);
        if (ns == nullptr) {
          parserError(ctxt_, cur, kErrPrefixUndefined, "xmlRelaxNGParse: no namespace for prefix %s\n", prefix);
        } else {
          xmlSetProp(cur, X("ns"), ns->href);
          xmlNodeSetContent(cur, local);
        }
        xmlFree(local);
        xmlFree(prefix);
      }
      xmlFree(content);
    } else if (nameIs(cur, "nsName") && (ctxt_->flags & kInNsExcept)) {
      parserError(ctxt_, cur, kErrPatNsNameExceptNsName, "Found nsName/except//nsName forbidden construct\n");
    }
  } else if (nameIs(cur, "except") && !isRoot && cur->parent != nullptr &&
             (nameIs(cur->parent, "anyName") || nameIs(cur->parent, "nsName"))) {
    // The subtree gets a walk of its own so that the flags hold exactly within it. Flags add up
    // when excepts nest: inside anyName/except/nsName/except both are set. The nested walk starts
    // on this same except, and the isRoot test above keeps it from starting another one endlessly.
    int old = ctxt_->flags;
    ctxt_->flags |= nameIs(cur->parent, "anyName") ? kInAnyExcept : kInNsExcept;
    if (++ctxt_->depth > kMaxNesting) parserError(ctxt_, cur, kErrInternal, "Schema nesting is too deep\n");
    else walk(cur);
    // The increment happens in both branches of the test, so this always matches it, even when the
    // subtree was too deep to be walked.
    ctxt_->depth--;
    ctxt_->flags = old;
    // The nested walk has dealt with the children; going down again would handle them twice, and
    // without the flags.
    descend = false;
  } else if (nameIs(cur, "anyName")) {
    if (ctxt_->flags & kInAnyExcept)
      parserError(ctxt_, cur, kErrPatAnyNameExceptAnyName, "Found anyName/except//anyName forbidden construct\n");
    else if (ctxt_->flags & kInNsExcept)
      parserError(ctxt_, cur, kErrPatNsNameExceptAnyName, "Found nsName/except//anyName forbidden construct\n");
  }
  return descend && !*remove;
}

// A pre-order walk in document order. A node to remove is unlinked only once the walk has moved
// past it, so the walk never stands on a freed node.
void Preparer::walk(xmlNodePtr root) {
  xmlNodePtr cur = root;
  xmlNodePtr doomed = nullptr;
  auto flush = [&doomed]() {
    if (doomed == nullptr) return;
    xmlUnlinkNode(doomed);
    xmlFreeNode(doomed);
    doomed = nullptr;
  };
  while (cur != nullptr) {
    bool descend = true;
    bool removeCur = false;
    if (cur->type == XML_ELEMENT_NODE) {
      if (!isRngElement(cur)) {
        // These three hold text only, so a foreign child is an error there; elsewhere it is an
        // annotation and disappears without a report.
        if (cur->parent != nullptr && cur->parent->type == XML_ELEMENT_NODE &&
            (nameIs(cur->parent, "name") || nameIs(cur->parent, "value") || nameIs(cur->parent, "param")))
          parserError(ctxt_, cur, kErrForeignElement, "element %s doesn't allow foreign elements\n", cur->parent->name);
        removeCur = true;
      } else if (nameIs(cur, "div") && cur != root) {
        // Its children move to just after it, taking its ns and namespace declarations along.
        xmlChar *ns = xmlGetProp(cur, X("ns"));
        xmlNodePtr insertAfter = cur;
        for (xmlNodePtr child = cur->children; child != nullptr;) {
          // Each child is placed behind the one moved before it, which keeps their order. The
          // first ends up directly after the div, so the walk visits the moved children next, and
          // a nested div among them is dissolved in turn.
          xmlNodePtr next = child->next;
          if (ns != nullptr && child->type == XML_ELEMENT_NODE && !xmlHasProp(child, X("ns")))
            xmlSetProp(child, X("ns"), ns);
          xmlUnlinkNode(child);
          xmlAddNextSibling(insertAfter, child);
          insertAfter = child;
          child = next;
        }
        xmlFree(ns);
        // Nodes point to the declarations that bind them, and freeing the div would free its
        // declarations too. They are therefore hung on the parent, and the div's list is cleared.
        if (cur->nsDecls != nullptr && cur->parent != nullptr && cur->parent->type == XML_ELEMENT_NODE) {
          xmlNsPtr *tail = &cur->parent->nsDecls;
          while (*tail != nullptr) tail = &(*tail)->next;
          *tail = cur->nsDecls;
          cur->nsDecls = nullptr;
        }
        checkAttributes(ctxt_, cur);
        removeCur = true;
      } else {
        descend = handleElement(cur, cur == root, &removeCur);
      }
    } else if (cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) {
      if (isBlank(cur->content)) {
        // Blank text under value and param is data and stays.
        xmlNodePtr parent = cur->parent;
        if (parent == nullptr || parent->type != XML_ELEMENT_NODE ||
            !(nameIs(parent, "value") || nameIs(parent, "param")))
          removeCur = true;
      }
    } else if (cur != root) {
      removeCur = true;
    }
    // A dropped node takes its subtree along, so the next node must be looked for outside it.
    if (removeCur) descend = false;
    xmlNodePtr following = nullptr;
    if (descend && cur->children != nullptr && cur->children->type != XML_ENTITY_DECL &&
        cur->children->type != XML_ENTITY_REF_NODE && cur->children->type != XML_ENTITY_NODE) {
      following = cur->children;
    } else if (cur != root) {
      // Finds the next sibling of the node or of its nearest ancestor that has one. Stopping at
      // root keeps a nested walk over an except from running on into what follows it.
      for (xmlNodePtr up = cur; up != nullptr && up != root; up = up->parent) {
        if (up->next != nullptr) {
          following = up->next;
          break;
        }
      }
    }
    // The node doomed in the previous step goes now, after following is known, and the current one
    // waits its turn. The root is never doomed: a foreign root stays, unvisited, and loadInclude
    // then reports it as not a grammar.
    flush();
    if (removeCur && cur != root) doomed = cur;
    cur = following;
  }
  flush();
}

xmlDocPtr Preparer::prepare(xmlDocPtr doc) {
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (root == nullptr) {
    parserError(ctxt_, nullptr, kErrEmptyConstruct, "xmlRelaxNGParse: %s is empty\n",
                ctxt_->URL != nullptr ? ctxt_->URL : X("schemas"));
    return nullptr;
  }
  walk(root);
  return doc;
}

}  // namespace

// The document is changed in place and stays the caller's, also when the answer is none. That
// happens only without a root element; other errors are reported and the document is still
// returned.
xmlDocPtr prepareDocument(xmlRelaxNGParserCtxtPtr ctxt, xmlDocPtr doc) {
  Preparer preparer(ctxt);
  return preparer.prepare(doc);
}

}  // namespace quorle::relaxng
