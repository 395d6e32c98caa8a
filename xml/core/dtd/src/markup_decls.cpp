// Markup declarations other than entities: elements and their content models, attribute lists,
// notations, and the external identifiers and literals they use.
#include <string.h>

#include "dtd_parse_internal.h"
#include "enumerations.h"
#include "quorle/chartables.h"
#include "quorle/dict.h"
#include "quorle/hash.h"

using namespace quorle::dtdparse;

namespace {

// Parses element, attribute list and notation declarations from the context's current input and
// hands the results to the SAX handlers when those are set. The declaration parsers call smaller
// ones for names, literals, types and content models, which move the same input forward, so the
// order of calls is the grammar. Attribute declarations also fill two tables on the context,
// attrDefaults and attrTypes; the latter holds the origins of declarations as well. Strings and
// trees are built on the heap, and the parser that asked for one frees it or gives it to a
// handler.
inline constexpr int LITERAL_START = 100;
inline constexpr int LITERAL_REFILL_EVERY = 50;
inline constexpr int ATTR_TABLE_BUCKETS = 10;
// First capacity of an element's set of defaults; add_default doubles it when full, so it goes 4,
// 8, 16 and so on.
inline constexpr int DEFAULTS_START = 4;
// Literals and names longer than this are refused rather than grown further.
inline constexpr int MAX_LITERAL_LENGTH = 10000000;
// Still leaves room for the 4 bytes added in the length test: 1000000004 fits in a 32-bit int,
// whose maximum is 2147483647.
inline constexpr int HUGE_LITERAL_LENGTH = 1000000000;

const char EXTERNAL_MARK[] = "external";

int literal_limit(const xmlParserCtxt *ctxt) { return huge(ctxt) ? HUGE_LITERAL_LENGTH : MAX_LITERAL_LENGTH; }

// Reports a missing blank and returns false, but leaves it to the caller whether to stop. After
// '<!ATTLIST' or '#FIXED' the result is ignored and parsing goes on; after an attribute's name or
// type it ends the list.
bool require_blank(xmlParserCtxt *ctxt, const char *msg) {
  if (skip_dtd_blanks(ctxt) == 0) {
    fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, msg);
    return false;
  }
  return true;
}

// The range test comes before the lookup, so a value of 0x80 or more is refused without indexing
// the table.
bool is_pubid_char(int c) { return c < 0x80 && xmlIsPubidChar_tab[c] != 0; }

// A quoted literal of characters accepted by ok; none when not opened.
template <typename Accept>
xmlChar *parse_quoted(xmlParserCtxt *ctxt, xmlParserInputState state, Accept ok, bool pubid) {
  // The opening quote decides the closing one, so the other kind of quote may stand inside the
  // literal if ok accepts it.
  int q = cur(ctxt);
  if (q != '"' && q != '\'') {
    fatal_err(ctxt, XML_ERR_LITERAL_NOT_STARTED, nullptr);
    return nullptr;
  }
  xmlParserInputState saved = ctxt->state;
  // The state names the kind of literal while it is read. Each way out from here on must put the
  // saved state back, the error returns included.
  ctxt->state = state;
  next1(ctxt);
  TextBuf buf;
  if (!buf.reserve(LITERAL_START)) {
    xmlErrMemory(ctxt, nullptr);
    ctxt->state = saved;
    return nullptr;
  }
  int l = 0, count = 0;
  // Public identifiers hold ASCII characters, so they are read byte by byte; system literals are
  // decoded, and l receives the number of input bytes of the character.
  int c = pubid ? cur(ctxt) : xmlCurrentChar(ctxt, &l);
  if (pubid) l = 1;
  while (c != q && c != 0 && ok(c) && ctxt->state != XML_PARSER_EOF) {
    // One character takes at most 4 bytes in UTF-8, so testing for 4 free bytes before adding
    // keeps the text within the limit whatever the character is.
    if (buf.len + 4 > literal_limit(ctxt)) {
      fatal_msg(ctxt, XML_ERR_LITERAL_NOT_FINISHED, pubid ? "Public ID too long\n" : "SystemLiteral too long\n");
      ctxt->state = saved;
      return nullptr;
    }
    if (!buf.add_char(c)) {
      xmlErrMemory(ctxt, nullptr);
      ctxt->state = saved;
      return nullptr;
    }
    if (pubid) next1(ctxt);
    else next_char_len(ctxt, c, l);
    // The count is raised before the comparison, so the input is refilled after the 51st character
    // and then after each further 51.
    if (++count > LITERAL_REFILL_EVERY) {
      refill(ctxt);
      count = 0;
    }
    c = pubid ? cur(ctxt) : xmlCurrentChar(ctxt, &l);
  }
  ctxt->state = saved;
  // The loop also ends at a zero, a refused character or a stopped parser. That is reported, but
  // the text gathered so far is still returned, so a non-null result does not prove that the
  // closing quote was found.
  if (c != q) fatal_err(ctxt, XML_ERR_LITERAL_NOT_FINISHED, nullptr);
  else next1(ctxt);
  xmlChar *ret = buf.release();
  if (ret == nullptr) xmlErrMemory(ctxt, nullptr);
  return ret;
}

void free_content_root(xmlParserCtxt *ctxt, xmlElementContent *tree) {
  if (tree != nullptr) xmlFreeDocElementContent(ctxt->document, tree);
}

xmlElementContent *new_content(xmlParserCtxt *ctxt, const xmlChar *name, xmlElementContentType type) {
  xmlElementContent *c = xmlNewDocElementContent(ctxt->document, name, type);
  if (c == nullptr) xmlErrMemory(ctxt, nullptr);
  return c;
}

// Sets the link in both directions. The parent pointer matters beyond navigation: free_group uses
// it to tell a linked member from a loose one, and xmlParseElementDecl uses the root's to see
// whether the handler kept the tree.
void link_second(xmlElementContent *op, xmlElementContent *child) {
  op->second = child;
  if (child != nullptr) child->parent = op;
}

void link_first(xmlElementContent *op, xmlElementContent *child) {
  op->first = child;
  if (child != nullptr) child->parent = op;
}

// Reads the suffix of a single element name. It must be called before blanks are skipped, because
// the suffix has to touch the name: in 'a ?' the member stays at once, and the '?' is then refused
// as neither a separator nor ')'.
void read_occurrence(xmlParserCtxt *ctxt, xmlElementContent *node) {
  switch (cur(ctxt)) {
    case '?':
      node->occurrence = XML_ELEMENT_CONTENT_OPT;
      next1(ctxt);
      break;
    case '*':
      node->occurrence = XML_ELEMENT_CONTENT_MULT;
      next1(ctxt);
      break;
    case '+':
      node->occurrence = XML_ELEMENT_CONTENT_PLUS;
      next1(ctxt);
      break;
    default: node->occurrence = XML_ELEMENT_CONTENT_ONCE; break;
  }
}

// Sets optional and repeated members of a chain of choices to once; whether one changed.
bool clear_choice_members(xmlElementContent *n) {
  // The chain leans to the right: (a|b|c) is OR(a, OR(b, c)). A second child that is itself a
  // choice is left alone here, since the next turn of the loop visits its members.
  bool changed = false;
  while (n != nullptr && n->kind == XML_ELEMENT_CONTENT_OR) {
    xmlElementContent *m = n->first;
    if (m != nullptr && (m->occurrence == XML_ELEMENT_CONTENT_OPT || m->occurrence == XML_ELEMENT_CONTENT_MULT)) {
      m->occurrence = XML_ELEMENT_CONTENT_ONCE;
      changed = true;
    }
    m = n->second;
    if (m != nullptr && m->kind != XML_ELEMENT_CONTENT_OR &&
        (m->occurrence == XML_ELEMENT_CONTENT_OPT || m->occurrence == XML_ELEMENT_CONTENT_MULT)) {
      m->occurrence = XML_ELEMENT_CONTENT_ONCE;
      changed = true;
    }
    n = n->second;
  }
  return changed;
}

// Merges the suffix after ')' into the occurrence the root already has. A group of one member has
// no operator node, so its root is the member itself and may carry a suffix of its own: (a+)? must
// become a*, and (a?)? stays a?. Without a suffix the root keeps what it had.
void apply_group_suffix(xmlParserCtxt *ctxt, xmlElementContent *root, xmlElementContent *last_op) {
  switch (cur(ctxt)) {
    case '?':
      root->occurrence = (root->occurrence == XML_ELEMENT_CONTENT_PLUS || root->occurrence == XML_ELEMENT_CONTENT_MULT)
                             ? XML_ELEMENT_CONTENT_MULT
                             : XML_ELEMENT_CONTENT_OPT;
      next1(ctxt);
      break;
    case '*':
      root->occurrence = XML_ELEMENT_CONTENT_MULT;
      // Inside a repeated choice an optional or repeated member adds nothing: (a?|b*)* accepts the
      // same content as (a|b)*, and the simpler form gives fewer ways to match the same input.
      clear_choice_members(root);
      next1(ctxt);
      break;
    case '+':
      root->occurrence = (root->occurrence == XML_ELEMENT_CONTENT_OPT || root->occurrence == XML_ELEMENT_CONTENT_MULT)
                             ? XML_ELEMENT_CONTENT_MULT
                             : XML_ELEMENT_CONTENT_PLUS;
      // Clearing a member takes away the group's chance to match nothing, so the group itself must
      // then allow zero: (a|b?)+ becomes (a|b)*. The walk starts at the last operator, so with
      // three or more members the earlier ones keep their suffixes. A group with a single member
      // has no operator, and the walk starts at its root.
      if (clear_choice_members(last_op != nullptr ? last_op : root)) root->occurrence = XML_ELEMENT_CONTENT_MULT;
      next1(ctxt);
      break;
    default: break;
  }
}

// A group that opens in one entity and closes in another breaks a validity constraint and not
// well-formedness, so it is reported when validating and parsing goes on. inputchk is the id of
// the input that held the '('.
void same_entity_check(xmlParserCtxt *ctxt, int inputchk) {
  if (ctxt->validate && ctxt->input->id != inputchk)
    validity_err(ctxt, XML_ERR_ENTITY_BOUNDARY,
                 "Element content declaration doesn't start and stop in the same entity\n", nullptr, nullptr);
}

// One open group of a children content model.
struct Group {
  // Owns the nodes linked so far. The group's tree is freed or handed on through this pointer.
  xmlElementContent *root;  // first operator node, or the single member
  xmlElementContent *last_op;  // operator node the next member joins
  // Equals root while the group has one member and no separator. After a separator it is a tree of
  // its own until the next separator or the ')' links it.
  xmlElementContent *pending;  // member parsed but not linked yet
  int sep;  // ',' or '|' once fixed
  // Id of the input the group's '(' came from, compared when its ')' is reached.
  int inputchk;
};

// Frees a half-built group without freeing a node twice: pending is released on its own when it is
// neither the root nor already hanging under an operator, as after 'a,b' with no ')' yet.
void free_group(xmlParserCtxt *ctxt, Group &g) {
  if (g.pending != nullptr && g.pending->parent == nullptr && g.pending != g.root) free_content_root(ctxt, g.pending);
  free_content_root(ctxt, g.root);
  g.root = g.pending = g.last_op = nullptr;
}

// Joins a finished member to a group: as its only member, or behind a separator.
void add_member(Group &g, xmlElementContent *m) {
  if (g.root == nullptr) g.root = m;
  g.pending = m;
}

// Splits at the first colon. A name without one, or starting with one, comes back whole as the
// local part with no prefix, and is the caller's own pointer, so it must live as long as the table
// that uses it. Otherwise both parts come from the dictionary, and a null local part means that
// memory ran out.
void split_qname(xmlParserCtxt *ctxt, const xmlChar *qname, const xmlChar **local, const xmlChar **prefix) {
  const xmlChar *colon = xmlStrchr(qname, ':');
  if (colon == nullptr || colon == qname) {
    *prefix = nullptr;
    *local = qname;
    return;
  }
  *prefix = xmlDictLookup(ctxt->dict, qname, static_cast<int>(colon - qname));
  *local = xmlDictLookup(ctxt->dict, colon + 1, -1);
}

// Appends one default to the set filed under the element's local name and prefix. It does not look
// for duplicates; the caller must call it just for the first declaration of an attribute.
void add_default(xmlParserCtxt *ctxt, const xmlChar *elem, const xmlChar *attr, const xmlChar *value, bool external) {
  if (ctxt->attrDefaults == nullptr) {
    ctxt->attrDefaults = xmlHashCreateDict(ATTR_TABLE_BUCKETS, ctxt->dict);
    if (ctxt->attrDefaults == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return;
    }
  }
  const xmlChar *local, *prefix;
  split_qname(ctxt, elem, &local, &prefix);
  if (local == nullptr) {
    xmlErrMemory(ctxt, nullptr);
    return;
  }
  auto *set = static_cast<DefaultAttributeSet *>(xmlHashLookup2(ctxt->attrDefaults, local, prefix));
  if (set == nullptr || set->count == set->capacity) {
    int32_t want = set == nullptr ? DEFAULTS_START : set->capacity * 2;
    // The header and its entries are one block, so growing may move it. On failure the old set is
    // untouched and still owned by the table.
    auto *grown = static_cast<DefaultAttributeSet *>(xmlRealloc(set, DefaultAttributeSet::bytes(want)));
    if (grown == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return;
    }
    if (set == nullptr) grown->count = 0;
    grown->capacity = want;
    // After a move the table still points at the freed block, so the entry is replaced, with no
    // deallocator because realloc has already released the old one. If that fails the entry is
    // removed, again without freeing through it, and the new block is released here.
    if (grown != set && xmlHashUpdateEntry2(ctxt->attrDefaults, local, prefix, grown, nullptr) < 0) {
      xmlHashRemoveEntry2(ctxt->attrDefaults, local, prefix, nullptr);
      xmlFree(grown);
      xmlErrMemory(ctxt, nullptr);
      return;
    }
    set = grown;
  }
  const xmlChar *alocal, *aprefix;
  split_qname(ctxt, attr, &alocal, &aprefix);
  // The value is interned because the caller frees its own copy soon after this call.
  const xmlChar *v = xmlDictLookup(ctxt->dict, value, -1);
  if (alocal == nullptr || v == nullptr) {
    xmlErrMemory(ctxt, nullptr);
    return;
  }
  // An entry is five pointers: local name, prefix, start of the value, its end, and a mark that is
  // set for external declarations. Start and end give the length by subtraction.
  const xmlChar **e = set->entry(set->count);
  e[0] = alocal;
  e[1] = aprefix;
  e[2] = v;
  e[3] = v + xmlStrlen(v);
  e[4] = external ? BAD_CAST EXTERNAL_MARK : nullptr;
  // Counted last, so a failure above leaves the set with complete entries alone.
  set->count++;
}

// Records an attribute's type under the names as written, with the number itself stored in the
// payload pointer. The type must not be 0, which would look like a missing entry;
// xmlParseAttributeListDecl stops before this call at 0 or less.
void add_type(xmlParserCtxt *ctxt, const xmlChar *elem, const xmlChar *attr, int type) {
  if (ctxt->attrTypes == nullptr) {
    ctxt->attrTypes = xmlHashCreateDict(ATTR_TABLE_BUCKETS, ctxt->dict);
    if (ctxt->attrTypes == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return;
    }
  }
  // Adding also fails when the key exists, which is normal for a repeated declaration: the first
  // type stays. If the lookup finds nothing either, the failure was one of memory.
  if (xmlHashAddEntry2(ctxt->attrTypes, elem, attr, reinterpret_cast<void *>(static_cast<intptr_t>(type))) < 0 &&
      xmlHashLookup2(ctxt->attrTypes, elem, attr) == nullptr)
    xmlErrMemory(ctxt, nullptr);
}

// Third keys of the declaration origins kept in attrTypes, and their two values.
const xmlChar *declaration_key(Declaration kind) {
  // The third key keeps origins apart from the types in the same table, as add_type files those
  // under two keys. An attribute can thus have both a type and an origin entry.
  switch (kind) {
    case Declaration::Element: return BAD_CAST "#element";
    case Declaration::Attribute: return BAD_CAST "#attribute";
    case Declaration::Entity: return BAD_CAST "#entity";
  }
  return nullptr;
}
// Recognised by address in declared_externally, not by text, so an entry must point at this very
// array; EXTERNAL_MARK has the same letters but would not match.
const char EXTERNAL_ORIGIN[] = "external";
const char INTERNAL_ORIGIN[] = "internal";

// Drops leading and trailing spaces and collapses inner runs to one, in place.
void normalize_spaces(xmlChar *s) {
  // Writing in place works because out never overtakes in: a space is written after at least one
  // was read. The 7 characters of '  a  b ' end as the 3 of 'a b'.
  xmlChar *out = s;
  const xmlChar *in = s;
  while (*in == 0x20) in++;
  while (*in != 0) {
    if (*in == 0x20) {
      while (*in == 0x20) in++;
      // The run's single space is written once another character is known to follow, which is how
      // a trailing run disappears.
      if (*in != 0) *out++ = 0x20;
    } else {
      *out++ = *in++;
    }
  }
  *out = 0;
}

}  // namespace

namespace quorle::parser {

// Keeps an origin just when validating a document with standalone set to 1; otherwise it does
// nothing, and declared_externally then finds no origin to report. The qualified names are stored
// whole, and qname2 is null for an element.
void note_declaration(xmlParserCtxt *ctxt, Declaration kind, bool external, const xmlChar *qname,
                      const xmlChar *qname2) {
  if (!ctxt->validate || ctxt->standalone != 1 || qname == nullptr) return;
  if (ctxt->attrTypes == nullptr) {
    ctxt->attrTypes = xmlHashCreateDict(ATTR_TABLE_BUCKETS, ctxt->dict);
    if (ctxt->attrTypes == nullptr) {
      xmlErrMemory(ctxt, nullptr);
      return;
    }
  }
  // The first declaration of a name is the one in force; later ones leave its origin alone.
  const char *origin = external ? EXTERNAL_ORIGIN : INTERNAL_ORIGIN;
  if (xmlHashAddEntry3(ctxt->attrTypes, qname, qname2, declaration_key(kind), const_cast<char *>(origin)) < 0 &&
      xmlHashLookup3(ctxt->attrTypes, qname, qname2, declaration_key(kind)) == nullptr)
    xmlErrMemory(ctxt, nullptr);
}

// Takes prefixes and names apart, while note_declaration files them as one string; the Q lookup
// matches the two forms without building a joined name. An unknown name gives false, the same as
// one declared internally.
bool declared_externally(const xmlParserCtxt *ctxt, Declaration kind, const xmlChar *prefix, const xmlChar *name,
                         const xmlChar *prefix2, const xmlChar *name2) {
  if (ctxt->attrTypes == nullptr || name == nullptr) return false;
  return xmlHashQLookup3(ctxt->attrTypes, prefix, name, prefix2, name2, nullptr, declaration_key(kind)) ==
         EXTERNAL_ORIGIN;
}

}  // namespace quorle::parser

extern "C" {

// The apostrophe is a legal character of a public identifier, so the accept function stops at the
// opening quote explicitly. The caller frees the result.
xmlChar *xmlParsePubidLiteral(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return nullptr;
  int q = cur(ctxt);
  return parse_quoted(
      ctxt, XML_PARSER_PUBLIC_LITERAL, [q](int c) { return c != q && is_pubid_char(c); }, true);
}

xmlChar *xmlParseSystemLiteral(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return nullptr;
  return parse_quoted(
      ctxt, XML_PARSER_SYSTEM_LITERAL, [](int c) { return is_char(c); }, false);
}

// Returns the system literal and stores the public one in publicID; both belong to the caller,
// even when the result is null. With neither keyword present it returns null, reports nothing and
// consumes nothing. A strict value of 0 lets PUBLIC stand without a system literal, as a notation
// may.
xmlChar *xmlParseExternalID(xmlParserCtxtPtr ctxt, xmlChar **publicID, int strict) {
  if (ctxt == nullptr || publicID == nullptr) return nullptr;
  *publicID = nullptr;
  xmlChar *uri = nullptr;
  if (cmp(ctxt, "SYSTEM")) {
    skip_keyword(ctxt, 6);
    if (skip_dtd_blanks(ctxt) == 0) fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "Space required after 'SYSTEM'\n");
    uri = xmlParseSystemLiteral(ctxt);
    if (uri == nullptr) fatal_err(ctxt, ERR_URI_REQUIRED, nullptr);
  } else if (cmp(ctxt, "PUBLIC")) {
    skip_keyword(ctxt, 6);
    if (skip_dtd_blanks(ctxt) == 0) fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "Space required after 'PUBLIC'\n");
    *publicID = xmlParsePubidLiteral(ctxt);
    if (*publicID == nullptr) fatal_err(ctxt, ERR_PUBID_REQUIRED, nullptr);
    if (strict) {
      if (skip_dtd_blanks(ctxt) == 0)
        fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "Space required after the Public Identifier\n");
    } else {
      // A notation may stop after its public identifier.
      const xmlChar *p = ctxt->input->cur;
      while (is_blank(*p)) p++;
      // The look ahead moves p and not the input, so when no literal follows the blanks are still
      // there for the caller to skip.
      if (*p != '\'' && *p != '"') return nullptr;
      skip_dtd_blanks(ctxt);
    }
    uri = xmlParseSystemLiteral(ctxt);
    if (uri == nullptr) fatal_err(ctxt, ERR_URI_REQUIRED, nullptr);
  }
  return uri;
}

xmlChar *xmlParseNmtoken(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return nullptr;
  const xmlChar *tok = parse_nmtoken_dict(ctxt);
  if (tok == nullptr) return nullptr;
  // The token is copied so that the caller gets a string it can release with xmlFree.
  xmlChar *ret = xmlStrdup(tok);
  if (ret == nullptr) xmlErrMemory(ctxt, nullptr);
  return ret;
}

void xmlParseNotationDecl(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr || !cmp(ctxt, "<!NOTATION")) return;
  // Taken before the keyword is consumed, so that a '>' coming from another entity can be noticed
  // at the end.
  int id = ctxt->input->id;
  shrink(ctxt);
  skip_keyword(ctxt, 10);
  if (!require_blank(ctxt, "Space required after '<!NOTATION'\n")) return;
  const xmlChar *name = xmlParseName(ctxt);
  if (name == nullptr) {
    fatal_err(ctxt, XML_ERR_NOTATION_NOT_STARTED, nullptr);
    return;
  }
  if (xmlStrchr(name, ':') != nullptr)
    ns_err(ctxt, XML_NS_ERR_COLON, "colon are forbidden from notation names '%s'\n", name, nullptr, nullptr);
  if (!require_blank(ctxt, "Space required after the NOTATION name'\n")) return;
  xmlChar *pub = nullptr;
  xmlChar *sys = xmlParseExternalID(ctxt, &pub, 0);
  skip_dtd_blanks(ctxt);
  if (cur(ctxt) == '>') {
    if (ctxt->input->id != id)
      validity_err(ctxt, XML_ERR_ENTITY_BOUNDARY, "Notation declaration doesn't start and stop in the same entity\n",
                   nullptr, nullptr);
    next1(ctxt);
    if (sax_on(ctxt) && ctxt->saxHandler->notationDecl != nullptr)
      ctxt->saxHandler->notationDecl(ctxt->userData, name, pub, sys);
  } else {
    fatal_err(ctxt, ERR_NOTATION_NOT_FINISHED, nullptr);
  }
  // Both literals are released whether or not a handler ran, so a handler that wants to keep them
  // must copy them.
  xmlFree(sys);
  xmlFree(pub);
}

// Parses the names of a NOTATION type from '(' to ')'. Any syntax or memory failure frees the list
// and returns null, unlike xmlParseEnumerationType, which returns the values read so far.
xmlEnumerationPtr xmlParseNotationType(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || cur(ctxt) != '(') {
    if (ctxt != nullptr) fatal_err(ctxt, XML_ERR_NOTATION_NOT_STARTED, nullptr);
    return nullptr;
  }
  xmlEnumeration *head = nullptr, *tail = nullptr;
  quorle::dtd::SeenValues seen;
  int count = 0;
  do {
    // Steps over '(' on the first turn and over '|' on later ones.
    next1(ctxt);
    skip_dtd_blanks(ctxt);
    const xmlChar *name = xmlParseName(ctxt);
    if (name == nullptr) {
      fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "Name expected in NOTATION declaration\n");
      xmlFreeEnumeration(head);
      return nullptr;
    }
    // A repeated name breaks validity only: it is reported and left out, so (a|b|a) gives the list
    // a, b and parsing continues.
    if (seen.has(head, name)) {
      validity_err(ctxt, DTD_ATTR_REDEFINED_TOKEN, "standalone: attribute notation value token %s duplicated\n", name,
                   nullptr);
    } else {
      xmlEnumeration *e = xmlCreateEnumeration(name);
      if (e == nullptr) {
        xmlErrMemory(ctxt, nullptr);
        xmlFreeEnumeration(head);
        return nullptr;
      }
      if (tail == nullptr) head = e;
      else tail->next = e;
      tail = e;
      seen.added(head, e->name, ++count);
    }
    skip_dtd_blanks(ctxt);
  } while (cur(ctxt) == '|');
  if (cur(ctxt) != ')') {
    fatal_err(ctxt, XML_ERR_NOTATION_NOT_STARTED, nullptr);
    xmlFreeEnumeration(head);
    return nullptr;
  }
  next1(ctxt);
  return head;
}

xmlEnumerationPtr xmlParseEnumerationType(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr) return nullptr;
  if (cur(ctxt) != '(') {
    fatal_err(ctxt, ERR_ATTLIST_NOT_STARTED, nullptr);
    return nullptr;
  }
  xmlEnumeration *head = nullptr, *tail = nullptr;
  quorle::dtd::SeenValues seen;
  int count = 0;
  do {
    next1(ctxt);
    skip_dtd_blanks(ctxt);
    xmlChar *tok = xmlParseNmtoken(ctxt);
    if (tok == nullptr) {
      fatal_err(ctxt, ERR_NMTOKEN_REQUIRED, nullptr);
      // The values read before the error are returned and not freed, so the caller owns a list
      // even after a failure; null means that no value was read.
      return head;
    }
    if (seen.has(head, tok)) {
      validity_err(ctxt, DTD_ATTR_REDEFINED_TOKEN, "standalone: attribute enumeration value token %s duplicated\n", tok,
                   nullptr);
    } else {
      xmlEnumeration *e = xmlCreateEnumeration(tok);
      if (e == nullptr) {
        xmlFree(tok);
        xmlErrMemory(ctxt, nullptr);
        return head;
      }
      if (tail == nullptr) head = e;
      else tail->next = e;
      tail = e;
      // Registers the name held by the list node, because tok is freed just below.
      seen.added(head, e->name, ++count);
    }
    xmlFree(tok);
    skip_dtd_blanks(ctxt);
  } while (cur(ctxt) == '|');
  if (cur(ctxt) != ')') {
    fatal_err(ctxt, ERR_ATTLIST_NOT_FINISHED, nullptr);
    return head;
  }
  next1(ctxt);
  return head;
}

// Returns the type, or 0 when no list came back. A list cut short by an error still counts as an
// enumeration, so the caller must free the tree whenever the result is not 0.
int xmlParseEnumeratedType(xmlParserCtxtPtr ctxt, xmlEnumerationPtr *tree) {
  if (ctxt == nullptr || tree == nullptr) return 0;
  if (cmp(ctxt, "NOTATION")) {
    skip_keyword(ctxt, 8);
    if (!require_blank(ctxt, "Space required after 'NOTATION'\n")) return 0;
    *tree = xmlParseNotationType(ctxt);
    return *tree == nullptr ? 0 : XML_ATTRIBUTE_NOTATION;
  }
  *tree = xmlParseEnumerationType(ctxt);
  return *tree == nullptr ? 0 : XML_ATTRIBUTE_ENUMERATION;
}

int xmlParseAttributeType(xmlParserCtxtPtr ctxt, xmlEnumerationPtr *tree) {
  if (ctxt == nullptr) return 0;
  refill(ctxt);
  struct Keyword {
    const char *text;
    int type;
  };
  // Longer keywords first where one starts another.
  static const Keyword keywords[] = {
      {"CDATA", XML_ATTRIBUTE_CDATA},       {"IDREFS", XML_ATTRIBUTE_IDREFS},
      {"IDREF", XML_ATTRIBUTE_IDREF},       {"ID", XML_ATTRIBUTE_ID},
      {"ENTITY", XML_ATTRIBUTE_ENTITY},     {"ENTITIES", XML_ATTRIBUTE_ENTITIES},
      {"NMTOKENS", XML_ATTRIBUTE_NMTOKENS}, {"NMTOKEN", XML_ATTRIBUTE_NMTOKEN},
  };
  for (const Keyword &k : keywords) {
    // The comparison looks at the start of the input, not at a whole word. With ID tested first,
    // 'IDREFS' would match and leave 'REFS' behind. 'CDATAX' does match CDATA, and the caller then
    // refuses it because no blank follows.
    if (cmp(ctxt, k.text)) {
      skip_keyword(ctxt, static_cast<int>(strlen(k.text)));
      return k.type;
    }
  }
  return xmlParseEnumeratedType(ctxt, tree);
}

// Returns the kind of default and stores the value, if one was read, for the caller to free. When
// the value fails to parse, the kind is still returned and value stays null, so callers must test
// the value as well.
int xmlParseDefaultDecl(xmlParserCtxtPtr ctxt, xmlChar **value) {
  if (ctxt == nullptr || value == nullptr) return 0;
  *value = nullptr;
  if (cmp(ctxt, "#REQUIRED")) {
    skip_keyword(ctxt, 9);
    return XML_ATTRIBUTE_REQUIRED;
  }
  if (cmp(ctxt, "#IMPLIED")) {
    skip_keyword(ctxt, 8);
    return XML_ATTRIBUTE_IMPLIED;
  }
  int kind = XML_ATTRIBUTE_NONE;
  if (cmp(ctxt, "#FIXED")) {
    skip_keyword(ctxt, 6);
    kind = XML_ATTRIBUTE_FIXED;
    require_blank(ctxt, "Space required after '#FIXED'\n");
  }
  xmlChar *ret = xmlParseAttValue(ctxt);
  // The rest of the declaration is DTD text, whatever state reading the value left behind.
  ctxt->state = XML_PARSER_DTD;
  if (ret == nullptr) fatal_msg(ctxt, ctxt->errorCode, "Attribute default value declaration error\n");
  else *value = ret;
  return kind;
}

void xmlParseAttributeListDecl(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr || !cmp(ctxt, "<!ATTLIST")) return;
  int id = ctxt->input->id;
  // Asked at the start, since the current input may change while the declaration is read.
  const bool external = declaring_externally(ctxt);
  skip_keyword(ctxt, 9);
  require_blank(ctxt, "Space required after '<!ATTLIST'\n");
  const xmlChar *elem = xmlParseName(ctxt);
  if (elem == nullptr) {
    fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "ATTLIST: no name for Element\n");
    return;
  }
  skip_dtd_blanks(ctxt);
  refill(ctxt);
  while (cur(ctxt) != '>' && ctxt->state != XML_PARSER_EOF) {
    // Remembered to prove progress: if a whole turn leaves the input at this place, the loop ends
    // with an internal error instead of running for ever.
    const xmlChar *check = ctxt->input->cur;
    const xmlChar *attr = xmlParseName(ctxt);
    if (attr == nullptr) {
      fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "ATTLIST: no name for Attribute\n");
      break;
    }
    refill(ctxt);
    if (!require_blank(ctxt, "Space required after the attribute name\n")) break;
    xmlEnumeration *tree = nullptr;
    int type = xmlParseAttributeType(ctxt, &tree);
    if (type <= 0) break;
    refill(ctxt);
    if (!require_blank(ctxt, "Space required after the attribute type\n")) {
      xmlFreeEnumeration(tree);
      break;
    }
    xmlChar *def = nullptr;
    int kind = xmlParseDefaultDecl(ctxt, &def);
    // Types other than CDATA are lists of tokens or single tokens, where extra spaces carry no
    // meaning.
    if (def != nullptr && type != XML_ATTRIBUTE_CDATA) normalize_spaces(def);
    refill(ctxt);
    if (cur(ctxt) != '>') {
      if (!is_blank(cur(ctxt))) {
        fatal_msg(ctxt, XML_ERR_SPACE_REQUIRED, "Space required after the attribute default value\n");
        xmlFree(def);
        xmlFreeEnumeration(tree);
        break;
      }
      skip_dtd_blanks(ctxt);
    }
    if (ctxt->input->cur == check) {
      fatal_err(ctxt, XML_ERR_INTERNAL_ERROR, "in xmlParseAttributeListDecl\n");
      xmlFree(def);
      xmlFreeEnumeration(tree);
      break;
    }
    // The handler takes over the enumeration tree, which is therefore freed here only when no
    // handler is called. The default value stays with this function.
    if (sax_on(ctxt) && ctxt->saxHandler->attributeDecl != nullptr)
      ctxt->saxHandler->attributeDecl(ctxt->userData, elem, attr, type, kind, def, tree);
    else xmlFreeEnumeration(tree);
    // The first declaration of an attribute is the binding one, and a type already on file marks a
    // later one. This test must run before add_type below; in the other order each attribute would
    // seem declared already and no default would ever be added.
    if (ctxt->sax2 && def != nullptr && kind != XML_ATTRIBUTE_IMPLIED && kind != XML_ATTRIBUTE_REQUIRED &&
        (ctxt->attrTypes == nullptr || xmlHashLookup2(ctxt->attrTypes, elem, attr) == nullptr))
      add_default(ctxt, elem, attr, def, external);
    if (ctxt->sax2) add_type(ctxt, elem, attr, type);
    note_declaration(ctxt, Declaration::Attribute, external, elem, attr);
    xmlFree(def);
    refill(ctxt);
  }
  if (cur(ctxt) == '>') {
    if (ctxt->input->id != id)
      validity_err(ctxt, XML_ERR_ENTITY_BOUNDARY,
                   "Attribute list declaration doesn't start and stop in the same entity\n", nullptr, nullptr);
    next1(ctxt);
  }
}

// Parses from #PCDATA on, the '(' having been consumed by the caller. For (#PCDATA|a|b)* the
// result is OR(#PCDATA, OR(a, b)) with the repetition on the outer node. The caller owns the tree;
// null means an error was reported and the partial tree freed.
xmlElementContentPtr xmlParseElementMixedContentDecl(xmlParserCtxtPtr ctxt, int inputchk) {
  if (ctxt == nullptr) return nullptr;
  refill(ctxt);
  if (!cmp(ctxt, "#PCDATA")) {
    fatal_err(ctxt, ERR_MIXED_NOT_STARTED, nullptr);
    return nullptr;
  }
  skip(ctxt, 7);
  skip_dtd_blanks(ctxt);
  if (cur(ctxt) == ')') {
    // Checked while the ')' is still the current character, before moving on can change the input.
    same_entity_check(ctxt, inputchk);
    next1(ctxt);
    xmlElementContent *ret = new_content(ctxt, nullptr, XML_ELEMENT_CONTENT_PCDATA);
    if (ret == nullptr) return nullptr;
    if (cur(ctxt) == '*') {
      ret->occurrence = XML_ELEMENT_CONTENT_MULT;
      next1(ctxt);
    }
    return ret;
  }
  if (cur(ctxt) != '(' && cur(ctxt) != '|') {
    fatal_err(ctxt, ERR_MIXED_NOT_FINISHED, nullptr);
    return nullptr;
  }
  xmlElementContent *ret = new_content(ctxt, nullptr, XML_ELEMENT_CONTENT_PCDATA);
  if (ret == nullptr) return nullptr;
  xmlElementContent *last_choice = nullptr;
  const xmlChar *elem = nullptr;
  while (cur(ctxt) == '|') {
    next1(ctxt);
    // Building runs one name behind. The first '|' makes #PCDATA the left child of the new root; a
    // later one puts the previous name on the left of a new operator and hangs that operator on
    // the right of the last. The final name is linked after the loop.
    xmlElementContent *n = new_content(ctxt, nullptr, XML_ELEMENT_CONTENT_OR);
    if (n == nullptr) {
      free_content_root(ctxt, ret);
      return nullptr;
    }
    if (last_choice == nullptr) {
      link_first(n, ret);
      ret = n;
    } else {
      xmlElementContent *e = new_content(ctxt, elem, XML_ELEMENT_CONTENT_ELEMENT);
      if (e == nullptr) {
        // The new operator is not linked to the tree yet, so it has to be freed separately.
        free_content_root(ctxt, n);
        free_content_root(ctxt, ret);
        return nullptr;
      }
      link_first(n, e);
      link_second(last_choice, n);
    }
    last_choice = n;
    skip_dtd_blanks(ctxt);
    elem = xmlParseName(ctxt);
    if (elem == nullptr) {
      fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "xmlParseElementMixedContentDecl : Name expected\n");
      free_content_root(ctxt, ret);
      return nullptr;
    }
    skip_dtd_blanks(ctxt);
    refill(ctxt);
  }
  // Once names are listed the closing must be ')*' with nothing in between; the star is optional
  // just for a lone #PCDATA.
  if (!(cur(ctxt) == ')' && nxt(ctxt, 1) == '*')) {
    free_content_root(ctxt, ret);
    fatal_err(ctxt, ERR_MIXED_NOT_FINISHED, nullptr);
    return nullptr;
  }
  if (elem != nullptr && last_choice != nullptr) {
    xmlElementContent *e = new_content(ctxt, elem, XML_ELEMENT_CONTENT_ELEMENT);
    if (e == nullptr) {
      free_content_root(ctxt, ret);
      return nullptr;
    }
    link_second(last_choice, e);
  }
  ret->occurrence = XML_ELEMENT_CONTENT_MULT;
  same_entity_check(ctxt, inputchk);
  skip(ctxt, 2);
  return ret;
}

// Groups are kept on an explicit stack so that deep nesting costs no C stack; the depth is bounded.
xmlElementContentPtr xmlParseElementChildrenContentDecl(xmlParserCtxtPtr ctxt, int inputchk) {
  if (ctxt == nullptr) return nullptr;
  // The limit counts the outermost group too, whose '(' the caller has already consumed. The stack
  // is allocated in full at once and never moves, so references to its slots stay valid.
  int limit = huge(ctxt) ? HUGE_GROUP_DEPTH : MAX_GROUP_DEPTH;
  Group *stack = static_cast<Group *>(xmlMalloc(sizeof(Group) * static_cast<size_t>(limit)));
  if (stack == nullptr) {
    xmlErrMemory(ctxt, nullptr);
    return nullptr;
  }
  int top = 0;
  stack[0] = Group{nullptr, nullptr, nullptr, 0, inputchk};
  xmlElementContent *result = nullptr;
  bool failed = false;
  // True where a name or '(' must come: at the start, after '(' and after a separator. False where
  // a separator or ')' must come.
  bool need_member = true;
  while (!failed) {
    if (need_member) {
      skip_dtd_blanks(ctxt);
      if (cur(ctxt) == '(') {
        if (top + 1 >= limit) {
          fatal_msg_int(ctxt, XML_ERR_ENTITY_LOOP,
                        "xmlParseElementChildrenContentDecl : depth %d too deep, use XML_PARSE_HUGE\n", limit);
          failed = true;
          break;
        }
        // Read before the '(' is consumed, because the next character may belong to another input.
        int id = ctxt->input->id;
        next1(ctxt);
        stack[++top] = Group{nullptr, nullptr, nullptr, 0, id};
        continue;
      }
      const xmlChar *name = xmlParseName(ctxt);
      if (name == nullptr) {
        fatal_err(ctxt, ERR_ELEMCONTENT_NOT_STARTED, nullptr);
        failed = true;
        break;
      }
      xmlElementContent *e = new_content(ctxt, name, XML_ELEMENT_CONTENT_ELEMENT);
      if (e == nullptr) {
        failed = true;
        break;
      }
      read_occurrence(ctxt, e);
      add_member(stack[top], e);
      need_member = false;
    }
    Group &g = stack[top];
    skip_dtd_blanks(ctxt);
    refill(ctxt);
    int c = cur(ctxt);
    if (c == ',' || c == '|') {
      // The first separator fixes the group's kind. Mixing them, as in (a,b|c), is refused; an
      // inner group such as (a,(b|c)) has a slot and a separator of its own.
      if (g.sep == 0) {
        g.sep = c;
      } else if (g.sep != c) {
        fatal_msg_int(ctxt, ERR_SEPARATOR_REQUIRED, "xmlParseElementChildrenContentDecl : '%c' expected\n", g.sep);
        failed = true;
        break;
      }
      xmlElementContent *op = new_content(ctxt, nullptr, c == ',' ? XML_ELEMENT_CONTENT_SEQ : XML_ELEMENT_CONTENT_OR);
      if (op == nullptr) {
        failed = true;
        break;
      }
      // Builds a chain leaning right. For (a,b,c) the first comma makes SEQ1 with a on its left;
      // the second makes SEQ2 with b on its left and hangs it on the right of SEQ1; the ')' puts c
      // on the right of SEQ2.
      if (g.last_op == nullptr) {
        link_first(op, g.root);
        g.root = op;
      } else {
        link_first(op, g.pending);
        link_second(g.last_op, op);
      }
      g.pending = nullptr;
      g.last_op = op;
      next1(ctxt);
      need_member = true;
      continue;
    }
    if (c != ')') {
      fatal_err(ctxt, ERR_ELEMCONTENT_NOT_FINISHED, nullptr);
      failed = true;
      break;
    }
    // A group of one member has no operator: its root is already that member, and nothing needs
    // linking.
    if (g.last_op != nullptr) link_second(g.last_op, g.pending);
    g.pending = nullptr;
    if (ctxt->validate && ctxt->input->id != g.inputchk)
      validity_err(ctxt, XML_ERR_ENTITY_BOUNDARY,
                   "Element content declaration doesn't start and stop in the same entity\n", nullptr, nullptr);
    next1(ctxt);
    apply_group_suffix(ctxt, g.root, g.last_op);
    xmlElementContent *done = g.root;
    // The finished tree leaves the slot before it is given to the outer group, so it has one owner
    // if a later step fails. need_member stays false, as the outer group now expects a separator
    // or ')'.
    g.root = nullptr;
    if (top == 0) {
      result = done;
      break;
    }
    top--;
    add_member(stack[top], done);
  }
  // Groups still open hold separate trees, so each is freed from the innermost out.
  if (failed)
    for (int i = top; i >= 0; i--) free_group(ctxt, stack[i]);
  xmlFree(stack);
  return result;
}

int xmlParseElementContentDecl(xmlParserCtxtPtr ctxt, const xmlChar *name, xmlElementContentPtr *result) {
  if (ctxt == nullptr || result == nullptr) return -1;
  *result = nullptr;
  if (cur(ctxt) != '(') {
    fatal_msg_str(ctxt, ERR_ELEMCONTENT_NOT_STARTED, "xmlParseElementContentDecl : %s '(' expected\n", name);
    return -1;
  }
  // Identifies the input of the '(' consumed next; the content parsers compare it with that of the
  // matching ')'.
  int id = ctxt->input->id;
  next1(ctxt);
  refill(ctxt);
  skip_dtd_blanks(ctxt);
  int ret;
  xmlElementContent *tree;
  if (cmp(ctxt, "#PCDATA")) {
    tree = xmlParseElementMixedContentDecl(ctxt, id);
    ret = XML_ELEMENT_TYPE_MIXED;
  } else {
    tree = xmlParseElementChildrenContentDecl(ctxt, id);
    ret = XML_ELEMENT_TYPE_ELEMENT;
  }
  skip_dtd_blanks(ctxt);
  *result = tree;
  return tree == nullptr ? -1 : ret;
}

// Returns the content type, or -1 when the declaration is refused. A content model that failed
// leaves no tree, so the early returns have nothing to free.
int xmlParseElementDecl(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr || !cmp(ctxt, "<!ELEMENT")) return -1;
  int id = ctxt->input->id;
  const bool external = declaring_externally(ctxt);
  skip_keyword(ctxt, 9);
  require_blank(ctxt, "Space required after 'ELEMENT'\n");
  const xmlChar *name = xmlParseName(ctxt);
  if (name == nullptr) {
    fatal_msg(ctxt, XML_ERR_NAME_REQUIRED, "xmlParseElementDecl: no name for Element\n");
    return -1;
  }
  // Recorded as soon as the name is known, so the origin stays on file even if the rest of the
  // declaration is refused.
  note_declaration(ctxt, Declaration::Element, external, name, nullptr);
  pop_exhausted(ctxt);
  require_blank(ctxt, "Space required after the element name\n");
  xmlElementContent *tree = nullptr;
  int ret;
  if (cmp(ctxt, "EMPTY")) {
    skip_keyword(ctxt, 5);
    ret = XML_ELEMENT_TYPE_EMPTY;
  } else if (cmp(ctxt, "ANY")) {
    skip_keyword(ctxt, 3);
    ret = XML_ELEMENT_TYPE_ANY;
  } else if (cur(ctxt) == '(') {
    ret = xmlParseElementContentDecl(ctxt, name, &tree);
  } else if (cur(ctxt) == '%' && ctxt->externalInput == 0 && ctxt->inputCount == 1) {
    fatal_msg(ctxt, ERR_PEREF_IN_INT_SUBSET, "PEReference: forbidden within markup decl in internal subset\n");
    return -1;
  } else {
    fatal_msg(ctxt, ERR_ELEMCONTENT_NOT_STARTED, "xmlParseElementDecl: 'EMPTY', 'ANY' or '(' expected\n");
    return -1;
  }
  skip_dtd_blanks(ctxt);
  pop_exhausted(ctxt);
  skip_dtd_blanks(ctxt);
  if (cur(ctxt) != '>') {
    fatal_err(ctxt, XML_ERR_GT_REQUIRED, nullptr);
    free_content_root(ctxt, tree);
    return -1;
  }
  if (ctxt->input->id != id)
    fatal_msg(ctxt, XML_ERR_ENTITY_BOUNDARY, "Element declaration doesn't start and stop in the same entity\n");
  next1(ctxt);
  // A failed content model still has its '>' consumed when it is reached, so parsing resumes after
  // the declaration, but no handler is told of it.
  if (ret < 0) return ret;
  if (sax_on(ctxt) && ctxt->saxHandler->elementDecl != nullptr) {
    // The root's parent serves as a signal of ownership. It is cleared before the call; a handler
    // that keeps the tree must set it, and a parent still null afterwards means that the tree is
    // freed here.
    if (tree != nullptr) tree->parent = nullptr;
    ctxt->saxHandler->elementDecl(ctxt->userData, name, ret, tree);
    if (tree != nullptr && tree->parent == nullptr) free_content_root(ctxt, tree);
  } else {
    free_content_root(ctxt, tree);
  }
  return ret;
}

}  // extern "C"
