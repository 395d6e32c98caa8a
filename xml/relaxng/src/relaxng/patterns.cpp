// RELAX NG pattern elements, name classes and their except clauses, interleaves and the
// datatypeLibrary in scope, turned into definition records.
#include <cstring>

#include "quorle/memory.h"
#include "quorle/strings.h"
#include "quorle/uri.h"
#include "relaxng/relaxng_internal.h"

namespace quorle::relaxng {

namespace {

// Turns a tree of RELAX NG schema elements into linked definition records, with siblings chained
// through next and nested patterns hung on content, attrs or nameClass. Control enters from
// outside through parsePatterns and descends by mutual recursion: parsePattern picks a handler by
// element name, and handlers call back for their children. The parser context carries the shared
// state: nesting depth, flags, the current grammar and its parent. Code that changes one of these
// for a subtree puts the old value back afterwards. Schema errors are reported and parsing mostly
// carries on, so callers must expect null or partly filled records.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Declared ahead because these handlers call one another: an element holds patterns, and a pattern
// may itself be an element.
xmlRelaxNGDefinePtr parsePattern(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node);
xmlRelaxNGDefinePtr parseElement(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node);
xmlRelaxNGDefinePtr parseNameClass(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node, xmlRelaxNGDefinePtr owner);

// Keeps the pattern walk off the end of the machine stack.
class Nesting {
 public:
  // Counts one level for as long as the object lives, so each return path of the caller gives the
  // level back. An element reached through parsePattern costs two levels, since parseElement makes
  // its own guard.
  explicit Nesting(xmlRelaxNGParserCtxtPtr ctxt) : ctxt_(ctxt) { ctxt_->depth++; }
  ~Nesting() { ctxt_->depth--; }
  // A copy would lower the depth a second time on destruction.
  Nesting(const Nesting &) = delete;
  Nesting &operator=(const Nesting &) = delete;
  bool tooDeep(xmlNodePtr node) const {
    if (ctxt_->depth <= kMaxNesting) return false;
    // Reports only on the first level past the limit. Callers return at once when this answers
    // true, so the walk goes no deeper along that branch.
    if (ctxt_->depth == kMaxNesting + 1) parserError(ctxt_, node, kErrInternal, "Schema nesting is too deep\n");
    return true;
  }

 private:
  xmlRelaxNGParserCtxtPtr ctxt_;
};

// Takes the address of the head pointer so that an empty list needs no special handling by the
// caller. The walk relies on next being null in the last record.
void append(xmlRelaxNGDefinePtr *list, xmlRelaxNGDefinePtr def) {
  if (*list == nullptr) {
    *list = def;
    return;
  }
  xmlRelaxNGDefinePtr last = *list;
  while (last->next != nullptr) last = last->next;
  last->next = def;
}

// Walks outwards from node, so the nearest attribute wins. An empty attribute ends the walk with
// null, which cancels a library named further out; bindType then falls back to kRngNs, as it does
// when no attribute is found. A non-null result is a string the caller owns.
xmlChar *datatypeLibrary(xmlNodePtr node) {
  for (xmlNodePtr cur = node; cur != nullptr && cur->type == XML_ELEMENT_NODE; cur = cur->parent) {
    xmlChar *lib = xmlGetProp(cur, X("datatypeLibrary"));
    if (lib == nullptr) continue;
    if (lib[0] == 0) {
      xmlFree(lib);
      return nullptr;
    }
    // The listed delimiters are kept while characters such as blanks are percent-escaped: "a b/c"
    // becomes "a%20b/c". If escaping fails, the raw value is returned, so lib may be freed only
    // once the escaped copy exists.
    xmlChar *escaped = xmlURIEscapeStr(lib, X(":/#?"));
    if (escaped == nullptr) return lib;
    xmlFree(lib);
    return escaped;
  }
  return nullptr;
}

// The type attribute of data and value: stripped, checked, and its library looked up.
// Answers false when the definition cannot be made.
bool bindType(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node, xmlRelaxNGDefinePtr def, xmlChar *type,
              const char *notNcName) {
  stripName(type);
  if (xmlValidateNCName(type, 0) != 0) parserError(ctxt, node, kErrTypeValue, notNcName, type);
  xmlChar *library = datatypeLibrary(node);
  if (library == nullptr) library = xmlStrdup(X(kRngNs));
  // The record takes over both strings here, so callers must not free type after the call. They
  // are stored before the library is looked up, and so remain available when that lookup fails.
  def->name = type;
  def->ns = library;
  if (library == nullptr) {
    parserMemoryError(ctxt, "allocating datatype library\n");
    return true;
  }
  xmlRelaxNGTypeLibrary *lib = lookupTypeLibrary(library);
  if (lib == nullptr) {
    parserError(ctxt, node, kErrUnknownTypeLib, "Use of unregistered type library '%s'\n", library);
    return true;
  }
  // Set only when the library is known, but also when the type name turns out to be unknown to it.
  // parseData and parseValue therefore test data for null and ask have again before relying on the
  // type.
  def->data = lib;
  if (lib->have == nullptr) {
    parserError(ctxt, node, kErrTypeNotFound, "Internal error with type library '%s': no 'have'\n", library);
  } else if (lib->have(lib->data, type) != 1) {
    parserError(ctxt, node, kErrTypeNotFound, "Error type '%s' is not exported by type library '%s'\n", type, library);
  } else if (xmlStrEqual(library, X(kXsdNs)) && (xmlStrEqual(type, X("IDREF")) || xmlStrEqual(type, X("IDREFS")))) {
    // Marks the whole context, and only after the library has confirmed the type name.
    ctxt->idref = 1;
  }
  return true;
}

xmlRelaxNGDefinePtr parseData(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlChar *type = xmlGetProp(node, X("type"));
  if (type == nullptr) {
    parserError(ctxt, node, kErrTypeMissing, "data has no type\n");
    return nullptr;
  }
  xmlRelaxNGDefinePtr def = newDefine(ctxt, node);
  // Nothing has taken over type yet, so it must be freed here; after bindType it belongs to the
  // record.
  if (def == nullptr) {
    xmlFree(type);
    return nullptr;
  }
  def->type = kData;
  bindType(ctxt, node, def, type, "data type '%s' is not an NCName\n");
  auto *lib = static_cast<xmlRelaxNGTypeLibrary *>(def->data);
  // Children are consumed in a fixed order: params first, then at most one except. Whatever child
  // points to after that is reported as unexpected, with only the first such node named.
  xmlNodePtr child = node->children;
  // The built-in library takes no parameters. One error covers them all, and skipping them leaves
  // child on a following except: two params and an except give one message, and the except is
  // still parsed.
  if (child != nullptr && isRng(child, "param") && lib != nullptr && xmlStrEqual(def->ns, X(kRngNs))) {
    parserError(ctxt, node, kErrParamForbidden, "Type library '%s' does not allow type parameters\n", def->ns);
    while (child != nullptr && isRng(child, "param")) child = child->next;
  }
  xmlRelaxNGDefinePtr lastParam = nullptr;
  for (; child != nullptr && isRng(child, "param"); child = child->next) {
    xmlRelaxNGDefinePtr param = newDefine(ctxt, node);
    if (param == nullptr) continue;
    param->type = kParam;
    // A param without a name is reported but still joins the list, so code reading the list must
    // allow for a null name.
    param->name = xmlGetProp(child, X("name"));
    if (param->name == nullptr) parserError(ctxt, child, kErrParamNameMissing, "param has no name\n");
    param->value = xmlNodeGetContent(child);
    // The parameter is checked once here, not at each value it would then fail.
    if (param->name != nullptr && lib != nullptr && xmlStrEqual(def->ns, X(kXsdNs)) &&
        lib->have(lib->data, def->name) == 1 && !schemaParamAllowed(def->name, param->name, param->value))
      parserError(ctxt, child, kErrInvalidValue, "Parameter '%s' is not valid for type '%s'\n", param->name, def->name);
    // Parameters hang on attrs in document order; lastParam saves walking the list for each new
    // one.
    if (lastParam == nullptr) def->attrs = param;
    else lastParam->next = param;
    lastParam = param;
  }
  if (child != nullptr && isRng(child, "except")) {
    // The except record becomes the content of the data record, and the excluded patterns form a
    // list on its own content with except as their parent.
    xmlRelaxNGDefinePtr except = newDefine(ctxt, child);
    if (except != nullptr) {
      except->type = kExcept;
      def->content = except;
      if (child->children == nullptr) parserError(ctxt, child, kErrExceptNoContent, "except has no content\n");
      for (xmlNodePtr c = child->children; c != nullptr; c = c->next) {
        xmlRelaxNGDefinePtr member = parsePattern(ctxt, c);
        if (member != nullptr) {
          member->parent = except;
          append(&except->content, member);
        }
      }
    }
    child = child->next;
  }
  if (child != nullptr)
    parserError(ctxt, child, kErrDataContent, "Element data has unexpected content %s\n", child->name);
  return def;
}

// A value's names resolve with the prefixes in scope and, as default namespace, its ns attribute
// (never the schema's own default, the structure namespace): a detached element carrying them.
xmlNodePtr valueContext(xmlNodePtr value) {
  // The caller must free the returned node. Null means the node or one of its namespaces could not
  // be made.
  xmlNodePtr context = xmlNewDocNode(value->doc, nullptr, X("value"), nullptr);
  if (context == nullptr) return nullptr;
  // xmlGetNsList allocates the array, but its entries still belong to the schema tree, so only the
  // array is freed.
  xmlNsPtr *inScope = xmlGetNsList(value->doc, value);
  // An entry with a null prefix is the default namespace and is passed over. With p bound to u1
  // and a default of u2, only p is copied.
  for (xmlNsPtr *ns = inScope; ns != nullptr && *ns != nullptr; ns++)
    if ((*ns)->prefix != nullptr && xmlNewNs(context, (*ns)->href, (*ns)->prefix) == nullptr) {
      xmlFree(inScope);
      xmlFreeNode(context);
      return nullptr;
    }
  xmlFree(inScope);
  xmlChar *ns = xmlGetProp(value, X("ns"));
  // With ns absent or empty, no default is declared and unprefixed names stay in no namespace.
  // xmlNewNs copies the string, so ns is freed whatever the outcome.
  bool ok = ns == nullptr || ns[0] == 0 || xmlNewNs(context, ns, nullptr) != nullptr;
  xmlFree(ns);
  if (!ok) {
    xmlFreeNode(context);
    return nullptr;
  }
  return context;
}

xmlRelaxNGDefinePtr parseValue(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlRelaxNGDefinePtr def = newDefine(ctxt, node);
  if (def == nullptr) return nullptr;
  def->type = kValue;
  xmlChar *type = xmlGetProp(node, X("type"));
  // The type is optional. Without it data stays null, and the text is stored with no library
  // check.
  if (type != nullptr) bindType(ctxt, node, def, type, "value type '%s' is not an NCName\n");
  if (node->children == nullptr) {
    def->value = xmlStrdup(X(""));
    return def;
  }
  // Exactly one text or CDATA node is accepted. Text followed by any sibling is reported and value
  // stays unset.
  if ((node->children->type != XML_TEXT_NODE && node->children->type != XML_CDATA_SECTION_NODE) ||
      node->children->next != nullptr) {
    parserError(ctxt, node, kErrTextExpected, "Expecting a single text value for <value>content\n");
    return def;
  }
  def->value = xmlNodeGetContent(node);
  if (def->value == nullptr) {
    parserError(ctxt, node, kErrValueNoContent, "Element <value> has no content\n");
    return def;
  }
  auto *lib = static_cast<xmlRelaxNGTypeLibrary *>(def->data);
  // bindType keeps the library even when it has reported the type as not exported. Asking have
  // again avoids a second error about the same mistake.
  if (lib != nullptr && lib->have != nullptr && lib->have(lib->data, def->name) == 1 && lib->check != nullptr) {
    void *typed = nullptr;
    xmlNodePtr context = valueContext(node);
    if (context == nullptr) {
      parserMemoryError(ctxt, "building value context\n");
      return def;
    }
    int checked = lib->check(lib->data, def->name, def->value, &typed, context);
    xmlFreeNode(context);
    // On success the library may hand back its own form of the value, which is kept in attrs under
    // a cast. In a kValue record attrs is thus not a list of definitions and must not be walked as
    // one.
    if (checked != 1)
      parserError(ctxt, node, kErrInvalidValue, "Value '%s' is not acceptable for type '%s'\n", def->value, def->name);
    else if (typed != nullptr) def->attrs = static_cast<xmlRelaxNGDefinePtr>(typed);
  }
  return def;
}

// A ref or parentRef: named, empty, and listed in the grammar whose definitions bind it.
struct RefMessages {
  // Holds what differs between the two elements, so that parseReference can serve both. The
  // badName and failedAdd texts are formatted with the reference's name.
  int noNameCode, badNameCode, notEmptyCode, createCode;
  const char *noName, *badName, *notEmpty, *create, *failedAdd, *failedAddNoName;
};

xmlRelaxNGDefinePtr parseReference(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node, int kind, xmlRelaxNGGrammar *owner,
                                   const RefMessages &m) {
  xmlRelaxNGDefinePtr def = newDefine(ctxt, node);
  if (def == nullptr) return nullptr;
  def->type = kind;
  def->name = xmlGetProp(node, X("name"));
  if (def->name == nullptr) {
    parserError(ctxt, node, m.noNameCode, m.noName);
  } else {
    stripName(def->name);
    if (xmlValidateNCName(def->name, 0) != 0) parserError(ctxt, node, m.badNameCode, m.badName, def->name);
  }
  if (node->children != nullptr) parserError(ctxt, node, m.notEmptyCode, m.notEmpty);
  // Without a name there is no key to file the reference under, so the record goes back to the
  // caller without entering refs.
  if (def->name == nullptr) return def;
  // The table is made on the first named reference, so a grammar without any may have a null refs.
  if (owner->refs == nullptr) {
    owner->refs = xmlHashCreate(10);
    if (owner->refs == nullptr) {
      parserError(ctxt, node, m.createCode, m.create);
      return nullptr;
    }
  }
  // Adding fails when the name is already present, so the table holds the first reference and
  // later ones are chained behind it through nextHash. Three references r1, r2, r3 to one name end
  // up as r1, r3, r2: r3 takes over r1's link to r2, then r1 points to r3. If the lookup finds
  // nothing either, the add failed for some other reason.
  if (xmlHashAddEntry(owner->refs, def->name, def) < 0) {
    auto *prev = static_cast<xmlRelaxNGDefinePtr>(xmlHashLookup(owner->refs, def->name));
    if (prev == nullptr) {
      parserError(ctxt, node, m.createCode, m.failedAdd, def->name);
      return nullptr;
    }
    def->nextHash = prev->nextHash;
    prev->nextHash = def;
  }
  return def;
}

xmlRelaxNGDefinePtr parseInterleave(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlRelaxNGDefinePtr def = newDefine(ctxt, node);
  if (def == nullptr) return nullptr;
  def->type = kInterleave;
  // Done before the children are parsed, so an outer interleave is registered ahead of those
  // nested in it. Interleaves made for mixed pass through here too.
  registerInterleave(ctxt, def, kErrInterleaveAdd, kErrInterleaveCreate);
  if (node->children == nullptr) parserError(ctxt, node, kErrInterleaveEmpty, "Element interleave is empty\n");
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    // Going straight to parseElement gives the same record as parsePattern would, but uses one
    // nesting level instead of two.
    xmlRelaxNGDefinePtr member = isRng(child, "element") ? parseElement(ctxt, child) : parsePattern(ctxt, child);
    if (member == nullptr) continue;
    member->parent = def;
    append(&def->content, member);
  }
  return def;
}

// The document must already be attached to the node's schemaInfo; if it is not, null is returned
// without a message. Once its content is known, further references to the same document share
// those records instead of parsing it again.
xmlRelaxNGDefinePtr parseExternalRef(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node) {
  auto *docu = static_cast<xmlRelaxNGDocument *>(node->schemaInfo);
  if (docu == nullptr) return nullptr;
  xmlRelaxNGDefinePtr def = newDefine(ctxt, node);
  if (def == nullptr) return nullptr;
  def->type = kExternalRef;
  if (docu->content == nullptr) {
    xmlNodePtr root = xmlDocGetRootElement(docu->doc);
    if (root == nullptr) {
      parserError(ctxt, node, kErrExternalRefEmpty, "xmlRelaxNGParse: %s is empty\n", ctxt->URL);
      return nullptr;
    }
    // The root inherits the ns in scope of the referencing element for the time of its parse.
    bool added = false;
    // An ns on the root itself takes precedence. Otherwise the search starts at the referencing
    // element and goes outwards, and the nearest value found is lent to the root, even if it is
    // empty.
    if (!xmlHasProp(root, X("ns"))) {
      for (xmlNodePtr cur = node; cur != nullptr && cur->type == XML_ELEMENT_NODE; cur = cur->parent) {
        xmlChar *ns = xmlGetProp(cur, X("ns"));
        if (ns == nullptr) continue;
        xmlSetProp(root, X("ns"), ns);
        xmlFree(ns);
        added = true;
        break;
      }
    }
    int oldFlags = ctxt->flags;
    // Adds the mark to the flags already set for the duration of this parse; the saved copy then
    // restores the exact earlier state, including when externalRefs are nested.
    ctxt->flags |= kInExternalRef;
    docu->schema = parseDocument(ctxt, root);
    ctxt->flags = oldFlags;
    // Removes only an attribute that was lent above, leaving a root's own ns in place.
    if (added) xmlUnsetProp(root, X("ns"));
    if (docu->schema != nullptr && docu->schema->topgrammar != nullptr) docu->content = docu->schema->topgrammar->start;
  }
  def->content = docu->content;
  return def;
}

xmlRelaxNGDefinePtr parseNestedGrammar(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlRelaxNGGrammar *oldParent = ctxt->parentgrammar;
  xmlRelaxNGGrammar *oldGrammar = ctxt->grammar;
  // The enclosing grammar becomes the parent, which is where parsePattern files a parentRef met
  // inside. Both pointers are restored afterwards so that later references go to the enclosing
  // grammar again.
  ctxt->parentgrammar = oldGrammar;
  xmlRelaxNGGrammar *grammar = parseGrammar(ctxt, node->children);
  ctxt->grammar = oldGrammar;
  ctxt->parentgrammar = oldParent;
  // A nested grammar has no record of its own: its start pattern stands in its place, and null is
  // returned if it could not be parsed.
  return grammar != nullptr ? grammar->start : nullptr;
}

xmlRelaxNGDefinePtr parseMixed(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node) {
  if (node->children == nullptr) {
    parserError(ctxt, node, kErrEmptyContent, "Mixed is empty\n");
    return nullptr;
  }
  // Reuses the interleave code to parse and register, then reshapes the result. With children a
  // and b, the interleave first holds a and b side by side, then group(a, b), and finally text
  // followed by group(a, b). A single child a skips the group and gives text followed by a.
  xmlRelaxNGDefinePtr def = parseInterleave(ctxt, node);
  if (def == nullptr) return nullptr;
  // Without the group, the children would be interleaved with each other as well as with the text,
  // and their order would be lost.
  if (def->content != nullptr && def->content->next != nullptr) {
    xmlRelaxNGDefinePtr group = newDefine(ctxt, node);
    if (group != nullptr) {
      group->type = kGroup;
      group->content = def->content;
      group->parent = def;
      def->content = group;
    }
  }
  xmlRelaxNGDefinePtr text = newDefine(ctxt, node);
  if (text == nullptr) return def;
  text->type = kText;
  text->parent = def;
  text->next = def->content;
  def->content = text;
  return def;
}

xmlRelaxNGDefinePtr parseAttribute(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlRelaxNGDefinePtr def = newDefine(ctxt, node);
  if (def == nullptr) return nullptr;
  def->type = kAttribute;
  xmlNodePtr child = node->children;
  if (child == nullptr) {
    parserError(ctxt, node, kErrAttrEmpty, "xmlRelaxNGParseattribute: attribute has no children\n");
    return def;
  }
  // While kInAttribute is set, parseNameClass applies the attribute-only name checks and gives
  // separate name records the attribute type. The return for a childless attribute comes before
  // the change, so one restore at the end is enough.
  int oldFlags = ctxt->flags;
  ctxt->flags |= kInAttribute;
  // On success the name class has used up the first child. On failure child stays where it is and
  // is tried as the content pattern.
  if (parseNameClass(ctxt, child, def) != nullptr) child = child->next;
  if (child != nullptr) {
    xmlRelaxNGDefinePtr content = parsePattern(ctxt, child);
    if (content != nullptr) {
      // Kinds that cannot be attribute content are reported and left unattached; any other record
      // becomes the single content.
      switch (content->type) {
        case kStart:
        case kParam:
        case kExcept: parserError(ctxt, node, kErrAttrContent, "attribute has invalid content\n"); break;
        case kNoop: parserError(ctxt, node, kErrAttrNoop, "RNG Internal error, noop found in attribute\n"); break;
        default: content->parent = def; def->content = content;
      }
    }
    if (child->next != nullptr)
      parserError(ctxt, child->next, kErrAttrMultipleChildren, "attribute has multiple children\n");
  }
  ctxt->flags = oldFlags;
  return def;
}

xmlRelaxNGDefinePtr newOfKind(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node, int kind) {
  xmlRelaxNGDefinePtr def = newDefine(ctxt, node);
  if (def != nullptr) def->type = kind;
  return def;
}

// Returns null for a null or unusable node, and also where a handler produces no record, so
// callers skip null and go on with the next sibling.
xmlRelaxNGDefinePtr parsePattern(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node) {
  if (node == nullptr) return nullptr;
  Nesting nesting(ctxt);
  if (nesting.tooDeep(node)) return nullptr;
  // Also refuses text nodes and elements from other namespaces, so the name comparisons below see
  // RELAX NG elements only.
  if (!isRngElement(node)) {
    parserError(ctxt, node, kErrUnknownConstruct, "Unexpected node %s is not a pattern\n", node->name);
    return nullptr;
  }
  const xmlChar *name = node->name;
  auto is = [name](const char *s) { return xmlStrEqual(name, X(s)); };
  if (is("element")) return parseElement(ctxt, node);
  if (is("attribute")) return parseAttribute(ctxt, node);
  if (is("empty") || is("text") || is("notAllowed")) {
    int kind = is("empty") ? kEmpty : is("text") ? kText : kNotAllowed;
    xmlRelaxNGDefinePtr def = newOfKind(ctxt, node, kind);
    // A stray child is reported, but the record is still returned so that its parent keeps its
    // place in the structure.
    if (def != nullptr && node->children != nullptr) {
      if (kind == kEmpty) parserError(ctxt, node, kErrEmpty, "empty: had a child node\n");
      else if (kind == kText) parserError(ctxt, node, kErrTextHasChild, "text: had a child node\n");
      else parserError(ctxt, node, kErrNotAllowedNotEmpty, "xmlRelaxNGParse: notAllowed element is not empty\n");
    }
    return def;
  }
  if (is("optional") || is("zeroOrMore") || is("oneOrMore") || is("choice") || is("group") || is("list")) {
    int kind = is("optional")     ? kOptional
               : is("zeroOrMore") ? kZeroOrMore
               : is("oneOrMore")  ? kOneOrMore
               : is("choice")     ? kChoice
               : is("group")      ? kGroup
                                  : kList;
    xmlRelaxNGDefinePtr def = newOfKind(ctxt, node, kind);
    if (def == nullptr) return nullptr;
    if (node->children == nullptr) {
      parserError(ctxt, node, kErrEmptyContent, "Element %s is empty\n", node->name);
      return def;
    }
    // The three occurrence patterns ask for grouping, because they repeat or omit their content as
    // one unit. For choice, group and list the items stay a plain list, which the record's kind
    // gives meaning to.
    def->content = parsePatterns(ctxt, node->children, kind == kOptional || kind == kZeroOrMore || kind == kOneOrMore);
    // Sets the parent of top-level items only. When parsePatterns has made a group, the group
    // points here and its members keep pointing to the group.
    for (xmlRelaxNGDefinePtr c = def->content; c != nullptr; c = c->next) c->parent = def;
    return def;
  }
  if (is("ref")) {
    static const RefMessages m = {kErrRefNoName,
                                  kErrRefNameInvalid,
                                  kErrRefNotEmpty,
                                  kErrRefCreate,
                                  "ref has no name\n",
                                  "ref name '%s' is not an NCName\n",
                                  "ref is not empty\n",
                                  "Could not create references hash\n",
                                  "Error refs definitions '%s'\n",
                                  "Error refs definitions\n"};
    return parseReference(ctxt, node, kRef, ctxt->grammar, m);
  }
  if (is("parentRef")) {
    // In the outermost grammar there is no enclosing one to file the name under, so no record is
    // made.
    if (ctxt->parentgrammar == nullptr) {
      parserError(ctxt, node, kErrParentRefNoParent, "Use of parentRef without a parent grammar\n");
      return nullptr;
    }
    static const RefMessages m = {kErrParentRefNoName,
                                  kErrParentRefNameInvalid,
                                  kErrParentRefNotEmpty,
                                  kErrParentRefCreate,
                                  "parentRef has no name\n",
                                  "parentRef name '%s' is not an NCName\n",
                                  "parentRef is not empty\n",
                                  "Could not create references hash\n",
                                  "Internal error parentRef definitions '%s'\n",
                                  "Internal error parentRef definitions '%s'\n"};
    return parseReference(ctxt, node, kParentRef, ctxt->parentgrammar, m);
  }
  if (is("data")) return parseData(ctxt, node);
  if (is("value")) return parseValue(ctxt, node);
  if (is("interleave")) return parseInterleave(ctxt, node);
  if (is("externalRef")) return parseExternalRef(ctxt, node);
  if (is("grammar")) return parseNestedGrammar(ctxt, node);
  if (is("mixed")) return parseMixed(ctxt, node);
  parserError(ctxt, node, kErrUnknownConstruct, "Unexpected node %s is not a pattern\n", node->name);
  return nullptr;
}

xmlRelaxNGDefinePtr parseElement(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node) {
  Nesting nesting(ctxt);
  if (nesting.tooDeep(node)) return nullptr;
  xmlRelaxNGDefinePtr def = newOfKind(ctxt, node, kElement);
  if (def == nullptr) return nullptr;
  xmlNodePtr child = node->children;
  if (child == nullptr) {
    parserError(ctxt, node, kErrElemContentEmpty, "xmlRelaxNGParseElement: element has no children\n");
    return def;
  }
  // The first child names the element and the rest are content. If it gives no name class it is
  // not skipped, and the loop below handles it as a pattern.
  if (parseNameClass(ctxt, child, def) != nullptr) {
    child = child->next;
    if (child == nullptr)
      parserError(ctxt, node, kErrElemNoContent, "xmlRelaxNGParseElement: element has no content\n");
  }
  int oldFlags = ctxt->flags;
  // Names met in this element's content are not those of an enclosing attribute, so the attribute
  // rules are lifted and then restored for the caller.
  ctxt->flags &= ~kInAttribute;
  xmlRelaxNGDefinePtr group = nullptr;  // made here once a second item follows a single element
  for (; child != nullptr; child = child->next) {
    xmlRelaxNGDefinePtr cur = parsePattern(ctxt, child);
    if (cur == nullptr) continue;
    cur->parent = def;
    switch (cur->type) {
      case kAttribute:
        // Attributes are pushed at the front, so attrs runs opposite to document order: a then b
        // is stored as b, a.
        cur->next = def->attrs;
        def->attrs = cur;
        break;
      case kStart: parserError(ctxt, node, kErrElemContentError, "RNG Internal error, start found in element\n"); break;
      case kParam: parserError(ctxt, node, kErrElemContentError, "RNG Internal error, param found in element\n"); break;
      case kExcept:
        parserError(ctxt, node, kErrElemContentError, "RNG Internal error, except found in element\n");
        break;
      case kNoop: parserError(ctxt, node, kErrElemContentError, "RNG Internal error, noop found in element\n"); break;
      default:
        if (def->content == nullptr) {
          def->content = cur;
          break;
        }
        // A lone element is wrapped as soon as a second item follows. Element x, then text, then
        // element y give one group holding x, text, y. If the first item is not an element, later
        // items are simply chained behind it without a group.
        if (group == nullptr && def->content->type == kElement && def->content->next == nullptr) {
          group = newOfKind(ctxt, node, kGroup);
          if (group == nullptr) break;
          group->content = def->content;
          group->parent = def;
          def->content->parent = group;
          def->content = group;
        }
        if (group != nullptr) {
          cur->parent = group;
          append(&group->content, cur);
        } else {
          append(&def->content, cur);
        }
    }
  }
  ctxt->flags = oldFlags;
  return def;
}

// Expects the first child of anyName or nsName. A further sibling is reported but does not stop
// this except from being parsed.
xmlRelaxNGDefinePtr parseExceptNameClass(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node, bool attributes) {
  if (!isRng(node, "except")) {
    parserError(ctxt, node, kErrExceptMissing, "Expecting an except node\n");
    return nullptr;
  }
  if (node->next != nullptr)
    parserError(ctxt, node, kErrExceptMultiple, "exceptNameClass allows only a single except node\n");
  if (node->children == nullptr) {
    parserError(ctxt, node, kErrExceptEmpty, "except has no content\n");
    return nullptr;
  }
  xmlRelaxNGDefinePtr except = newOfKind(ctxt, node, kExcept);
  if (except == nullptr) return nullptr;
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    // Each excluded name gets its own element or attribute record as owner, so parseNameClass can
    // write a plain name directly into it. Only members whose name class could be read join the
    // list.
    xmlRelaxNGDefinePtr member = newOfKind(ctxt, child, attributes ? kAttribute : kElement);
    if (member == nullptr) continue;
    if (parseNameClass(ctxt, child, member) != nullptr) append(&except->content, member);
  }
  return except;
}

// For an element or attribute owner, a name, anyName or nsName fills the owner's own fields and
// the owner itself is returned. In other cases a new record is made and linked into owner's
// nameClass. Callers treat null as failure and otherwise need not tell the two apart.
xmlRelaxNGDefinePtr parseNameClass(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node, xmlRelaxNGDefinePtr owner) {
  Nesting nesting(ctxt);
  if (nesting.tooDeep(node)) return nullptr;
  xmlRelaxNGDefinePtr ret = owner;
  const bool simple = isRng(node, "name") || isRng(node, "anyName") || isRng(node, "nsName");
  // An owner that is neither element nor attribute, such as a choice, cannot hold several names in
  // its own fields, so each gets a record whose type follows the attribute flag.
  if (simple && owner->type != kElement && owner->type != kAttribute) {
    ret = newDefine(ctxt, node);
    if (ret == nullptr) return nullptr;
    ret->parent = owner;
    ret->type = (ctxt->flags & kInAttribute) ? kAttribute : kElement;
  }
  if (isRng(node, "name")) {
    xmlChar *value = xmlNodeGetContent(node);
    if (value != nullptr) stripName(value);
    if (value == nullptr || xmlValidateNCName(value, 0) != 0) {
      if (node->parent != nullptr && node->parent->type == XML_ELEMENT_NODE)
        parserError(ctxt, node, kErrElementName, "Element %s name '%s' is not an NCName\n", node->parent->name, value);
      else parserError(ctxt, node, kErrElementName, "name '%s' is not an NCName\n", value);
    }
    // Stored even when the NCName check failed; the error is already reported, and the record
    // takes over the string.
    ret->name = value;
    ret->ns = xmlGetProp(node, X("ns"));
    // Namespace declarations are not attributes in RELAX NG, so both the reserved namespace and a
    // bare xmlns in no namespace are refused.
    if (ctxt->flags & kInAttribute) {
      if (ret->ns != nullptr && xmlStrEqual(ret->ns, X(kXmlnsNs)))
        parserError(ctxt, node, kErrXmlNs, "Attribute with namespace '%s' is not allowed\n", ret->ns);
      if (ret->ns != nullptr && ret->ns[0] == 0 && xmlStrEqual(ret->name, X("xmlns")))
        parserError(ctxt, node, kErrXmlnsName, "Attribute with QName 'xmlns' is not allowed\n");
    }
  } else if (isRng(node, "anyName")) {
    if (node->children != nullptr)
      ret->nameClass = parseExceptNameClass(ctxt, node->children, owner->type == kAttribute);
  } else if (isRng(node, "nsName")) {
    ret->ns = xmlGetProp(node, X("ns"));
    if (ret->ns == nullptr) parserError(ctxt, node, kErrNsNameNoNs, "nsName has no ns attribute\n");
    if ((ctxt->flags & kInAttribute) && ret->ns != nullptr && xmlStrEqual(ret->ns, X(kXmlnsNs)))
      parserError(ctxt, node, kErrXmlNs, "Attribute with namespace '%s' is not allowed\n", ret->ns);
    if (node->children != nullptr)
      ret->nameClass = parseExceptNameClass(ctxt, node->children, owner->type == kAttribute);
  } else if (isRng(node, "choice")) {
    // A choice of names a and b on an element gives a kChoice record in the element's nameClass,
    // whose own nameClass lists a and then b. The recursive calls do the linking, so their results
    // are not needed here.
    ret = newOfKind(ctxt, node, kChoice);
    if (ret == nullptr) return nullptr;
    ret->parent = owner;
    if (node->children == nullptr) parserError(ctxt, node, kErrChoiceEmpty, "Element choice is empty\n");
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) parseNameClass(ctxt, child, ret);
  } else {
    parserError(ctxt, node, kErrChoiceContent, "expecting name, anyName, nsName or choice : got %s\n", node->name);
    return nullptr;
  }
  if (ret != owner) {
    // Adds to the end, so alternatives keep document order. A record that is the owner itself must
    // not be linked, or it would end up in its own list.
    xmlRelaxNGDefinePtr *list = &owner->nameClass;
    while (*list != nullptr) list = &(*list)->next;
    *list = ret;
  }
  return ret;
}

}  // namespace

// Returns the first record of a chain, or null if no node gave one. With group set, two leading
// elements a and b come back as a single group(a, b), and everything after them joins that group.
// Without it they come back as a followed by b.
xmlRelaxNGDefinePtr parsePatterns(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr nodes, bool group) {
  xmlRelaxNGDefinePtr first = nullptr, last = nullptr, parent = nullptr;
  for (; nodes != nullptr; nodes = nodes->next) {
    xmlRelaxNGDefinePtr def;
    if (isRng(nodes, "element")) {
      def = parseElement(ctxt, nodes);
      if (def == nullptr) continue;
      // Holds only while the chain is one lone element and another element arrives. An element
      // followed by text is already two items, so a later element is chained and no group is made.
      if (group && first != nullptr && first->type == kElement && first == last) {
        parent = newDefine(ctxt, nodes);
        if (parent == nullptr) continue;
        parent->type = kGroup;
        parent->content = first;
        first->parent = parent;
        first = parent;
      }
      def->parent = nullptr;
    } else {
      def = parsePattern(ctxt, nodes);
      if (def == nullptr) continue;
    }
    // Once a group exists it stays the only top-level record, so new items go inside it and first
    // no longer changes.
    if (parent != nullptr) {
      def->parent = parent;
      append(&parent->content, def);
      last = def;
    } else if (first == nullptr) {
      first = last = def;
    } else {
      last->next = def;
      last = def;
    }
  }
  return first;
}

bool isRng(const xmlNode *node, const char *name) { return isRngElement(node) && xmlStrEqual(node->name, X(name)); }

// Compares the namespace address and not the prefix, so any prefix bound to it will do. Null and
// non-element nodes answer false, which lets callers test a child without checking it first.
bool isRngElement(const xmlNode *node) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
         xmlStrEqual(node->ns->href, X(kRngNs));
}

// Trims in place and leaves inner blanks alone, so "a b" still fails the NCName check afterwards.
// For two blanks, "ab" and one blank, start is 2 and len drops from 5 to 4; two bytes move to the
// front and the terminator goes to index 2. A value of blanks only becomes empty.
void stripName(xmlChar *value) {
  if (value == nullptr) return;
  auto blank = [](xmlChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t len = strlen(reinterpret_cast<char *>(value));
  size_t start = 0;
  while (start < len && blank(value[start])) start++;
  while (len > start && blank(value[len - 1])) len--;
  // Source and target may overlap, which memmove allows and memcpy does not.
  memmove(value, value + start, len - start);
  value[len - start] = 0;
}

}  // namespace quorle::relaxng
