// XML catalog files: entries, public identifier normalisation and URN unwrapping, reading catalog files
// into entry lists kept in one process-wide cache, and the resolution of identifiers and URIs over them.
#include <stdarg.h>
#include <string.h>

#include "catalog_internal.h"
#include "io_internal.h"
#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/io.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/uri.h"

namespace xcatalog {

// Resolves public identifiers, system identifiers and URIs against XML catalog files that are read
// the first time a lookup needs them. A lookup walks a list of catalog entries, has
// xmlFetchXMLCatalogFile fill in the children of an unread one, scans those children for a match,
// and recurses through delegate and nextCatalog entries. One Lookup object travels down that
// recursion and stops cycles. Parsed lists sit in a hash keyed by URL and are filled under the
// catalog mutex, while lookups read them without it. An answer is a fresh string the caller must
// free, null for no match, or the stop marker, which ends the outer searches too.
int xmlDebugCatalogs = 0;
xmlRMutexPtr xmlCatalogMutex = nullptr;
xmlHashTablePtr xmlCatalogXMLFiles = nullptr;

namespace {

constexpr const char *kUrnPrefix = "urn:publicid:";
// Must equal the length of kUrnPrefix: is_urn compares this many characters and
// xmlCatalogUnWrapURN skips as many.
constexpr int kUrnPrefixLen = 13;
constexpr int kUrnBuffer = 2000;
// How many catalog lists one lookup may have open at once; a cycle of nextCatalog entries reaches it
// long before a real chain of distinct files does.
constexpr int kMaxFrames = 2048;

// Accepts null, because list_resolve passes in whichever of its two identifiers is absent. The
// comparison is case-sensitive.
bool is_urn(const xmlChar *id) { return id != nullptr && xmlStrncmp(id, BAD_CAST kUrnPrefix, kUrnPrefixLen) == 0; }

// What a report calls the catalog a list belongs to: the file's URL, kept on the list's parent.
const xmlChar *name_of(const xmlCatalogEntry *list) {
  // The entries of a parsed file have the file's head entry as parent. That head is created with
  // its file name as value and no URL, and xmlNewCatalogEntry then copies the value into URL.
  if (list->parent != nullptr && list->parent->URL != nullptr) return list->parent->URL;
  return BAD_CAST "a catalog";
}

// The lists one lookup is inside, innermost last: a list entered more than 50 times in the same lookup is
// a cycle. The count lives on the lookup's own stack, so concurrent lookups never see each other's.
struct Lookup {
  // Left uninitialised; only the first count slots hold lists.
  const xmlCatalogEntry *frames[kMaxFrames];
  int count = 0;
  // Once set it stays set for the whole lookup. The loops above test it after each null result, so
  // the search unwinds instead of going on to the next catalog.
  bool recursion = false;

  // A refused list is not pushed, so leave() must be called only after enter() returned true.
  bool enter(const xmlCatalogEntry *list) {
    int depth = 0;
    for (int i = 0; i < count; i++) depth += frames[i] == list;
    // With 50 copies of the list already open, the 51st entry is refused. The second test keeps
    // the push below inside the array.
    if (depth >= kMaxDepth || count == kMaxFrames) {
      catalog_error(const_cast<xmlCatalogEntry *>(list), nullptr, XML_CATALOG_RECURSION,
                    "Detected recursion in catalog %s\n", name_of(list));
      recursion = true;
      return false;
    }
    frames[count++] = list;
    return true;
  }
  void leave() { count--; }
};

// Declared ahead because the recursion is mutual: list_resolve calls resolve_in for a file's
// entries, and resolve_in calls back for delegates and next catalogs.
xmlChar *list_resolve(Lookup &lk, xmlCatalogEntry *catal, const xmlChar *pubID, const xmlChar *sysID);
xmlChar *list_resolve_uri(Lookup &lk, xmlCatalogEntry *catal, const xmlChar *URI);

// An identifier being looked up, measured once for the comparisons with every entry of a file.
struct Key {
  // Borrowed, so the identifier must outlive the key.
  const xmlChar *text;
  size_t len;
  uint32_t hash;
  // Members are initialised in the order they are declared, and hash uses len. Moving hash above
  // len in the struct would hash with an unset length.
  explicit Key(const xmlChar *t)
      : text(t), len(t != nullptr ? strlen(str(t)) : 0), hash(t != nullptr ? name_hash(t, len) : 0) {}
};

// Hash and length reject nearly all entries cheaply; the byte comparison settles hash collisions.
// A null on either side matches nothing.
bool same(const Key &k, const xmlCatalogEntry *e) {
  return e->name != nullptr && k.text != nullptr && e->nameHash == k.hash && e->nameLen == k.len &&
         memcmp(e->name, k.text, k.len) == 0;
}

// Whether the entry's name starts the identifier; the prefix's length in *len.
bool has_prefix(const xmlCatalogEntry *e, const Key &k, int *len) {
  *len = 0;
  // A name equal to the whole identifier counts as a prefix, and so does an empty name, with
  // length 0.
  if (e->name == nullptr || k.text == nullptr || e->nameLen > k.len || memcmp(k.text, e->name, e->nameLen) != 0)
    return false;
  *len = static_cast<int>(e->nameLen);
  return true;
}

// Loads an entry's catalog file when needed; false when there is nothing to search (a broken file, or one
// without entries). Another thread may load it meanwhile: the children tell.
bool loaded(xmlCatalogEntry *e) {
  // The fetch result is ignored on purpose: it is -1 also when another thread filled the children
  // just before the call, which is a success here.
  if (children_of(e) == nullptr) xmlFetchXMLCatalogFile(e);
  return children_of(e) != nullptr;
}

// Runs over the delegate entries that qualify, searching each distinct catalog once; the first answer.
// The delegates that qualify lie between first and last (both included; no last: to the end of the list).
template <typename Qualifies, typename Resolve> xmlChar *delegate(Lookup &lk, xmlCatalogEntry *first,
                                                                  xmlCatalogEntry *last, Qualifies qualifies,
                                                                  Resolve resolve, const char *trace_fmt) {
  // Borrowed URLs of the entries already visited in this call.
  const xmlChar *tried[kMaxDelegate];
  int nbList = 0;
  // The entry after last is where the walk stops; with no last, null ends it at the end of the
  // list.
  xmlCatalogEntry *end = last != nullptr ? last->next : nullptr;
  for (xmlCatalogEntry *cur = first; cur != end; cur = cur->next) {
    if (!qualifies(cur)) continue;
    bool seen = false;
    for (int i = 0; i < nbList; i++) seen = seen || xmlStrEqual(cur->URL, tried[i]);
    if (seen) continue;
    // Recorded before loading, so a second entry naming the same unreadable file is skipped as
    // well. Once 50 URLs are held, further ones are still searched but no longer remembered.
    if (nbList < kMaxDelegate) tried[nbList++] = cur->URL;
    if (!loaded(cur)) continue;
    trace(trace_fmt, cur->URL);
    xmlChar *ret = resolve(children_of(cur));
    // The stop marker is not null, so it ends the loop and travels up like a real answer.
    if (ret != nullptr) return ret;
    if (lk.recursion) return nullptr;
  }
  return nullptr;
}

// Narrows the range that delegate() walks to the first and last match. Entries in between may not
// match, which is why delegate() tests each one again.
void note(xmlCatalogEntry *&first, xmlCatalogEntry *&last, xmlCatalogEntry *cur) {
  if (first == nullptr) first = cur;
  last = cur;
}

// Swaps the matched prefix for the rule's URL. With name "abc/" and URL "pqr/", the identifier
// "abc/x.dtd" becomes "pqr/x.dtd". The identifier must start with the rule's name, as has_prefix
// has checked, or the offset would be wrong.
xmlChar *rewrite(const xmlCatalogEntry *rule, const xmlChar *id) {
  trace("Using rewriting rule %s\n", rule->name);
  xmlChar *ret = xmlStrdup(rule->URL);
  if (ret != nullptr) ret = xmlStrcat(ret, id + xmlStrlen(rule->name));
  return ret;
}

// Searches the entries of one file in a fixed order: exact system match, longest system rewrite,
// system delegates, exact public match, public delegates, and last the next catalogs. An earlier
// step that applies ends the search, so swapping steps changes which entry wins.
xmlChar *resolve_in(Lookup &lk, xmlCatalogEntry *catal, const xmlChar *pubID, const xmlChar *sysID) {
  if (!lk.enter(catal)) return nullptr;
  // Pops the frame on every return below, so the many early exits cannot leave the list counted as
  // open.
  struct Leave {
    Lookup &lk;
    ~Leave() { lk.leave(); }
  } leave{lk};
  int haveNext = 0;
  const Key sys(sysID), pub(pubID);
  if (sysID != nullptr) {
    xmlCatalogEntry *rewrite_rule = nullptr, *first = nullptr, *last = nullptr;
    int longest = 0, len;
    for (xmlCatalogEntry *cur = catal; cur != nullptr; cur = cur->next) {
      switch (kind_of(cur)) {
        case XML_CATA_SYSTEM:
          if (same(sys, cur)) {
            trace("Found system match %s, using %s\n", cur->name, cur->URL);
            // An exact match returns at once, even if a rewrite or delegate entry that also fits
            // stands earlier in the file; those are only noted during the scan.
            return xmlStrdup(cur->URL);
          }
          break;
        case XML_CATA_REWRITE_SYSTEM:
          // The strict comparison lets the first of two equally long prefixes win and drops an
          // empty prefix, since longest starts at 0.
          if (has_prefix(cur, sys, &len) && len > longest) {
            longest = len;
            rewrite_rule = cur;
          }
          break;
        case XML_CATA_DELEGATE_SYSTEM:
          if (has_prefix(cur, sys, &len)) note(first, last, cur);
          break;
        case XML_CATA_NEXT_CATALOG: haveNext++; break;
        default: break;
      }
    }
    if (rewrite_rule != nullptr) return rewrite(rewrite_rule, sysID);
    if (first != nullptr) {
      xmlChar *ret = delegate(
          lk, first, last,
          [&](xmlCatalogEntry *cur) {
            int n;
            return kind_of(cur) == XML_CATA_DELEGATE_SYSTEM && has_prefix(cur, sys, &n);
          },
          [&](xmlCatalogEntry *list) { return list_resolve(lk, list, nullptr, sysID); }, "Trying system delegate %s\n");
      // After a detected cycle the result is null rather than the stop marker; callers see the
      // recursion flag and stop as well.
      if (ret != nullptr || lk.recursion) return ret;
      // A delegate matched but none of them answered. The marker keeps the public pass, this
      // file's next catalogs and the outer catalogs from being tried.
      return stop_marker();
    }
  }
  if (pubID != nullptr) {
    xmlCatalogEntry *first = nullptr, *last = nullptr;
    int len;
    for (xmlCatalogEntry *cur = catal; cur != nullptr; cur = cur->next) {
      switch (kind_of(cur)) {
        case XML_CATA_PUBLIC:
          if (same(pub, cur)) {
            trace("Found public match %s\n", cur->name);
            return xmlStrdup(cur->URL);
          }
          break;
        case XML_CATA_DELEGATE_PUBLIC:
          if (cur->prefer == XML_CATA_PREFER_PUBLIC && has_prefix(cur, pub, &len)) note(first, last, cur);
          break;
        case XML_CATA_NEXT_CATALOG:
          // With a system identifier the first pass has already counted these entries.
          if (sysID == nullptr) haveNext++;
          break;
        default: break;
      }
    }
    if (first != nullptr) {
      xmlChar *ret = delegate(
          lk, first, last,
          [&](xmlCatalogEntry *cur) {
            int n;
            // Repeats the conditions of the scan above; the two must stay in step, or delegates
            // the scan rejected would be searched when they lie inside the range.
            return kind_of(cur) == XML_CATA_DELEGATE_PUBLIC && cur->prefer == XML_CATA_PREFER_PUBLIC &&
                   has_prefix(cur, pub, &n);
          },
          [&](xmlCatalogEntry *list) { return list_resolve(lk, list, pubID, nullptr); }, "Trying public delegate %s\n");
      if (ret != nullptr || lk.recursion) return ret;
      return stop_marker();
    }
  }
  if (haveNext) {
    for (xmlCatalogEntry *cur = catal; cur != nullptr; cur = cur->next) {
      // The kind is read again here because a failed load turns the entry into a broken catalog,
      // which later lookups then pass over.
      if (kind_of(cur) != XML_CATA_NEXT_CATALOG || !loaded(cur)) continue;
      // A nextCatalog entry's children are the head entry of the file, of kind XML_CATA_CATALOG,
      // which is the kind list_resolve looks for.
      xmlChar *ret = list_resolve(lk, children_of(cur), pubID, sysID);
      if (ret != nullptr || lk.recursion) return ret;
    }
  }
  return nullptr;
}

// The URI counterpart of resolve_in, with a single pass: exact match, longest rewrite, delegates,
// then next catalogs.
xmlChar *resolve_uri_in(Lookup &lk, xmlCatalogEntry *catal, const xmlChar *URI) {
  if (catal == nullptr || URI == nullptr) return nullptr;
  if (!lk.enter(catal)) return nullptr;
  struct Leave {
    Lookup &lk;
    ~Leave() { lk.leave(); }
  } leave{lk};
  xmlCatalogEntry *rewrite_rule = nullptr;
  int longest = 0, haveNext = 0, len;
  // A flag instead of a first and last entry: the delegation below also accepts delegateSystem
  // entries, which this scan does not note, so it has to walk the whole list.
  bool haveDelegate = false;
  const Key uri(URI);
  for (xmlCatalogEntry *cur = catal; cur != nullptr; cur = cur->next) {
    switch (kind_of(cur)) {
      case XML_CATA_URI:
        if (same(uri, cur)) {
          trace("Found URI match %s\n", cur->name);
          return xmlStrdup(cur->URL);
        }
        break;
      case XML_CATA_REWRITE_URI:
        if (has_prefix(cur, uri, &len) && len > longest) {
          longest = len;
          rewrite_rule = cur;
        }
        break;
      case XML_CATA_DELEGATE_URI:
        if (has_prefix(cur, uri, &len)) haveDelegate = true;
        break;
      case XML_CATA_NEXT_CATALOG: haveNext++; break;
      default: break;
    }
  }
  if (rewrite_rule != nullptr) return rewrite(rewrite_rule, URI);
  if (haveDelegate) {
    // delegateSystem entries take part too, wherever they stand.
    xmlChar *ret = delegate(
        lk, catal, nullptr,
        [&](xmlCatalogEntry *cur) {
          int n, k = kind_of(cur);
          return (k == XML_CATA_DELEGATE_URI || k == XML_CATA_DELEGATE_SYSTEM) && has_prefix(cur, uri, &n);
        },
        [&](xmlCatalogEntry *list) { return list_resolve_uri(lk, list, URI); }, "Trying URI delegate %s\n");
    if (ret != nullptr || lk.recursion) return ret;
    return stop_marker();
  }
  if (haveNext) {
    for (xmlCatalogEntry *cur = catal; cur != nullptr; cur = cur->next) {
      if (kind_of(cur) != XML_CATA_NEXT_CATALOG || !loaded(cur)) continue;
      xmlChar *ret = list_resolve_uri(lk, children_of(cur), URI);
      if (ret != nullptr || lk.recursion) return ret;
    }
  }
  return nullptr;
}

// Prepares the identifiers, then tries each catalog of the list in order. A URN is unwrapped and
// the function calls itself with the result. May return the stop marker.
xmlChar *list_resolve(Lookup &lk, xmlCatalogEntry *catal, const xmlChar *pubID, const xmlChar *sysID) {
  if (catal == nullptr || (pubID == nullptr && sysID == nullptr)) return nullptr;
  xmlChar *normid = xmlCatalogNormalizePublic(pubID);
  // Null from the normaliser means the identifier can be used as it is. One made only of blanks
  // comes back empty and is treated as absent.
  if (normid != nullptr) pubID = *normid != 0 ? normid : nullptr;
  xmlChar *ret = nullptr;
  if (is_urn(pubID)) {
    xmlChar *urnID = xmlCatalogUnWrapURN(pubID);
    if (urnID == nullptr) trace("Public URN ID %s expanded to NULL\n", pubID);
    else trace("Public URN ID expanded to %s\n", urnID);
    ret = list_resolve(lk, catal, urnID, sysID);
    xmlFree(urnID);
  } else if (is_urn(sysID)) {
    xmlChar *urnID = xmlCatalogUnWrapURN(sysID);
    if (urnID == nullptr) trace("System URN ID %s expanded to NULL\n", sysID);
    else trace("System URN ID expanded to %s\n", urnID);
    // An unwrapped system URN is really a public identifier, so it takes the public place when
    // that is free. If it equals the given public identifier, one copy is enough; if they differ,
    // it stays in the system place.
    if (pubID == nullptr) ret = list_resolve(lk, catal, urnID, nullptr);
    else if (xmlStrEqual(pubID, urnID)) ret = list_resolve(lk, catal, pubID, nullptr);
    else ret = list_resolve(lk, catal, pubID, urnID);
    xmlFree(urnID);
  } else {
    // Any non-null result ends the walk, the stop marker included, so a delegation that failed in
    // one catalog also shuts out the catalogs after it.
    for (xmlCatalogEntry *cur = catal; cur != nullptr && ret == nullptr && !lk.recursion; cur = cur->next) {
      if (kind_of(cur) != XML_CATA_CATALOG || !loaded(cur)) continue;
      ret = resolve_in(lk, children_of(cur), pubID, sysID);
    }
  }
  // Freed only now because pubID may point into it.
  xmlFree(normid);
  return ret;
}

xmlChar *list_resolve_uri(Lookup &lk, xmlCatalogEntry *catal, const xmlChar *URI) {
  if (catal == nullptr || URI == nullptr) return nullptr;
  if (is_urn(URI)) {
    xmlChar *urnID = xmlCatalogUnWrapURN(URI);
    if (urnID == nullptr) trace("URN ID %s expanded to NULL\n", URI);
    else trace("URN ID expanded to %s\n", urnID);
    // A URN stands for a public identifier, so it is looked up among the public entries, not the
    // uri ones.
    xmlChar *ret = list_resolve(lk, catal, urnID, nullptr);
    xmlFree(urnID);
    return ret;
  }
  xmlChar *ret = nullptr;
  for (xmlCatalogEntry *cur = catal; cur != nullptr && ret == nullptr && !lk.recursion; cur = cur->next) {
    if (kind_of(cur) != XML_CATA_CATALOG || !loaded(cur)) continue;
    ret = resolve_uri_in(lk, children_of(cur), URI);
  }
  return ret;
}

// Sets given whenever the attribute is present, even with a value that is reported as invalid; the
// inherited preference is then returned.
xmlCatalogPrefer prefer_value(xmlNodePtr node, xmlCatalogPrefer inherited, bool *given) {
  xmlChar *prop = xmlGetProp(node, BAD_CAST "prefer");
  *given = prop != nullptr;
  if (prop == nullptr) return inherited;
  xmlCatalogPrefer ret = inherited;
  if (xmlStrEqual(prop, BAD_CAST "system")) ret = XML_CATA_PREFER_SYSTEM;
  else if (xmlStrEqual(prop, BAD_CAST "public")) ret = XML_CATA_PREFER_PUBLIC;
  else catalog_error(nullptr, node, XML_CATALOG_PREFER_VALUE, "Invalid value for prefer: '%s'\n", prop);
  xmlFree(prop);
  return ret;
}

// Builds an entry from one element, or returns null after reporting why. Both attributes are
// checked before giving up, so an element lacking both gets two reports. A null attrName means the
// element has no name to match.
xmlCatalogEntry *parse_one(xmlNodePtr cur, int type, const char *name, const char *attrName, const char *uriAttrName,
                           xmlCatalogPrefer prefer, xmlCatalogEntry *cgroup) {
  xmlChar *nameValue = nullptr;
  bool ok = true;
  if (attrName != nullptr) {
    nameValue = xmlGetProp(cur, BAD_CAST attrName);
    if (nameValue == nullptr) {
      catalog_error(nullptr, cur, XML_CATALOG_MISSING_ATTR, "%s entry lacks '%s'\n", BAD_CAST name, BAD_CAST attrName);
      ok = false;
    }
  }
  xmlChar *uriValue = xmlGetProp(cur, BAD_CAST uriAttrName);
  if (uriValue == nullptr) {
    catalog_error(nullptr, cur, XML_CATALOG_MISSING_ATTR, "%s entry lacks '%s'\n", BAD_CAST name, BAD_CAST uriAttrName);
    ok = false;
  }
  xmlCatalogEntry *ret = nullptr;
  if (ok) {
    // The base takes xml:base attributes into account, so a relative reference resolves against
    // the place where the element stands.
    xmlChar *base = xmlNodeGetBase(cur->doc, cur);
    xmlChar *URL = xmlBuildURI(uriValue, base);
    if (URL != nullptr) {
      if (xmlDebugCatalogs > 1) {
        if (nameValue != nullptr) trace("Found %s: '%s' '%s'\n", name, nameValue, URL);
        else trace("Found %s: '%s'\n", name, URL);
      }
      // The entry keeps its own copies, which is why all four strings are freed below whatever the
      // outcome.
      ret = xmlNewCatalogEntry(type, nameValue, uriValue, URL, prefer, cgroup);
    } else {
      catalog_error(nullptr, cur, XML_CATALOG_ENTRY_BROKEN, "%s entry '%s' broken ?: %s\n", BAD_CAST name,
                    BAD_CAST uriAttrName, uriValue);
    }
    xmlFree(base);
    xmlFree(URL);
  }
  xmlFree(nameValue);
  xmlFree(uriValue);
  return ret;
}

// Adds at the end to keep document order, on which the choice between equal matches and the order
// of delegates depend. The entry's next must be null, as it is in a new one.
void append_child(xmlCatalogEntry *parent, xmlCatalogEntry *entry) {
  entry->parent = parent;
  xmlCatalogEntry *last = children_of(parent);
  if (last == nullptr) {
    set_children(parent, entry);
    return;
  }
  while (last->next != nullptr) last = last->next;
  last->next = entry;
}

struct ElementKind {
  const char *element;
  int type;
  const char *nameAttr;
  const char *valueAttr;
};

// Maps an element to its entry kind, the attribute to match on and the attribute holding the
// target. nextCatalog applies to whatever is looked up, so it has no name attribute.
constexpr ElementKind kElements[] = {
    {"public", XML_CATA_PUBLIC, "publicId", "uri"},
    {"system", XML_CATA_SYSTEM, "systemId", "uri"},
    {"rewriteSystem", XML_CATA_REWRITE_SYSTEM, "systemIdStartString", "rewritePrefix"},
    {"delegatePublic", XML_CATA_DELEGATE_PUBLIC, "publicIdStartString", "catalog"},
    {"delegateSystem", XML_CATA_DELEGATE_SYSTEM, "systemIdStartString", "catalog"},
    {"uri", XML_CATA_URI, "name", "uri"},
    {"rewriteURI", XML_CATA_REWRITE_URI, "uriStartString", "rewritePrefix"},
    {"delegateURI", XML_CATA_DELEGATE_URI, "uriStartString", "catalog"},
    {"nextCatalog", XML_CATA_NEXT_CATALOG, nullptr, "catalog"},
};

bool in_catalog_ns(const xmlNode *node) {
  return node->ns != nullptr && node->ns->href != nullptr && xmlStrEqual(node->ns->href, XML_CATALOGS_NAMESPACE);
}

void parse_node_list(xmlNodePtr cur, xmlCatalogPrefer prefer, xmlCatalogEntry *parent, xmlCatalogEntry *cgroup);

// Turns one element into entries under parent. An element that is neither a group nor in the table
// is ignored without a report.
void parse_node(xmlNodePtr cur, xmlCatalogPrefer prefer, xmlCatalogEntry *parent, xmlCatalogEntry *cgroup) {
  if (xmlStrEqual(cur->name, BAD_CAST "group")) {
    bool given = false;
    xmlCatalogPrefer mode = prefer_value(cur, prefer, &given);
    xmlChar *id = xmlGetProp(cur, BAD_CAST "id");
    xmlChar *base = xmlGetNsProp(cur, BAD_CAST "base", XML_XML_NAMESPACE);
    // The group records a preference only if it states one itself; its members receive the
    // effective one through mode.
    xmlCatalogEntry *group = xmlNewCatalogEntry(XML_CATA_GROUP, id, base, nullptr, given ? mode : XML_CATA_PREFER_NONE,
                                                cgroup);
    xmlFree(id);
    xmlFree(base);
    if (group == nullptr) return;
    append_child(parent, group);
    // Members are appended to the same parent as the group entry, not below it, and refer to it
    // through their group field. Lookups can thus scan one flat list.
    parse_node_list(cur->children, mode, parent, group);
    return;
  }
  for (const ElementKind &k : kElements) {
    if (!xmlStrEqual(cur->name, BAD_CAST k.element)) continue;
    xmlCatalogEntry *entry = parse_one(cur, k.type, k.element, k.nameAttr, k.valueAttr, prefer, cgroup);
    if (entry != nullptr) append_child(parent, entry);
    return;
  }
}

void parse_node_list(xmlNodePtr cur, xmlCatalogPrefer prefer, xmlCatalogEntry *parent, xmlCatalogEntry *cgroup) {
  for (; cur != nullptr; cur = cur->next)
    if (cur->type == XML_ELEMENT_NODE && in_catalog_ns(cur)) parse_node(cur, prefer, parent, cgroup);
}

}  // namespace

void trace(const char *fmt, ...) {
  if (xmlDebugCatalogs == 0) return;
  // A longer message is cut at 2047 characters. The result is then passed on through "%s", so
  // percent signs in a traced URL are not read as format directives.
  char line[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  (*__xmlGenericError())(*__xmlGenericErrorContext(), "%s", line);
}

void catalog_error(xmlCatalogEntry *catal, xmlNodePtr node, int code, const char *msg, const xmlChar *str1,
                   const xmlChar *str2, const xmlChar *str3) {
  __xmlRaiseError(nullptr, nullptr, nullptr, catal, node, XML_FROM_CATALOG, code, XML_ERR_ERROR, nullptr, 0, str(str1),
                  str(str2), str(str3), 0, 0, msg, str(str1), str(str2), str(str3));
}

bool refuses_special_file(const char *filename) {
  if (!quorle::io::names_special_file(filename)) return false;
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_IO, quorle::io::kErrLoad, XML_ERR_WARNING,
                  nullptr, 0, filename, nullptr, nullptr, 0, 0, "failed to load external entity \"%s\"\n", filename);
  return true;
}

void catalog_memory_error(const char *extra) {
  __xmlRaiseError(nullptr, nullptr, nullptr, nullptr, nullptr, XML_FROM_CATALOG, XML_ERR_NO_MEMORY, XML_ERR_ERROR,
                  nullptr, 0, extra, nullptr, nullptr, 0, 0, "Memory allocation failed : %s\n", extra);
}

// Copies its strings, so the caller keeps ownership of what it passes. Returns null after
// reporting a failed allocation, with nothing left allocated.
xmlCatalogEntry *xmlNewCatalogEntry(int type, const xmlChar *name, const xmlChar *value, const xmlChar *URL,
                                    xmlCatalogPrefer prefer, xmlCatalogEntry *group) {
  auto *ret = static_cast<xmlCatalogEntry *>(xmlMalloc(sizeof(xmlCatalogEntry)));
  if (ret == nullptr) {
    catalog_memory_error("allocating catalog entry");
    return nullptr;
  }
  memset(ret, 0, sizeof(*ret));
  ret->type = type;
  xmlChar *normid = nullptr;
  // Public names are stored in the same normal form that list_resolve gives the identifier,
  // because the comparison is byte for byte.
  if (type == XML_CATA_PUBLIC || type == XML_CATA_DELEGATE_PUBLIC) {
    normid = xmlCatalogNormalizePublic(name);
    if (normid != nullptr) name = *normid != 0 ? normid : nullptr;
  }
  ret->name = name != nullptr ? xmlStrdup(name) : nullptr;
  xmlFree(normid);
  if (ret->name != nullptr) {
    // Measured on the stored, normalised name. Code that changes name must recompute both, or
    // same() will miss it.
    ret->nameLen = strlen(str(ret->name));
    ret->nameHash = name_hash(ret->name, ret->nameLen);
  }
  ret->value = value != nullptr ? xmlStrdup(value) : nullptr;
  if (URL == nullptr) URL = value;
  ret->URL = URL != nullptr ? xmlStrdup(URL) : nullptr;
  ret->prefer = prefer;
  ret->group = group;
  // A null copy is a failure only where there was something to copy.
  if ((name != nullptr && ret->name == nullptr) || (value != nullptr && ret->value == nullptr) ||
      (URL != nullptr && ret->URL == nullptr)) {
    catalog_memory_error("allocating catalog entry");
    xmlFree(ret->name);
    xmlFree(ret->value);
    xmlFree(ret->URL);
    xmlFree(ret);
    return nullptr;
  }
  return ret;
}

void xmlFreeCatalogEntry(void *payload, xmlChar *) {
  auto *ret = static_cast<xmlCatalogEntry *>(payload);
  // A dealloc of 1 marks a head entry held by the file hash. Freeing an ordinary list passes over
  // it; xmlFreeCatalogHashEntryList clears the mark first.
  if (ret == nullptr || ret->dealloc == 1) return;
  if (xmlDebugCatalogs) {
    if (ret->name != nullptr) trace("Free catalog entry %s\n", ret->name);
    else if (ret->value != nullptr) trace("Free catalog entry %s\n", ret->value);
    else trace("Free catalog entry\n");
  }
  xmlFree(ret->name);
  xmlFree(ret->value);
  xmlFree(ret->URL);
  xmlFree(ret);
}

void xmlFreeCatalogEntryList(xmlCatalogEntry *ret) {
  while (ret != nullptr) {
    xmlCatalogEntry *next = ret->next;
    xmlFreeCatalogEntry(ret, nullptr);
    ret = next;
  }
}

// Frees a cached file: its head and the entries below it. Entries elsewhere that refer to the same
// file point at these very objects, so they must not be used for lookups afterwards.
void xmlFreeCatalogHashEntryList(void *payload, xmlChar *) {
  auto *catal = static_cast<xmlCatalogEntry *>(payload);
  if (catal == nullptr) return;
  for (xmlCatalogEntry *children = children_of(catal); children != nullptr;) {
    xmlCatalogEntry *next = children->next;
    children->dealloc = 0;
    // What a delegate or nextCatalog entry points to is the head of another cached file, which is
    // freed through its own hash slot.
    children->children = nullptr;
    xmlFreeCatalogEntry(children, nullptr);
    children = next;
  }
  catal->dealloc = 0;
  xmlFreeCatalogEntry(catal, nullptr);
}

// Trims blanks at both ends and turns each inner run into one space, so " a \t b " becomes "a b".
// Returns null when there is nothing to change, on null input and when allocation fails; callers
// then go on with the original.
xmlChar *xmlCatalogNormalizePublic(const xmlChar *pubID) {
  if (pubID == nullptr) return nullptr;
  // Starting as if a blank had just been seen makes a leading blank fail the check, and still
  // being true at the end reveals a trailing one or an empty string.
  bool white = true, ok = true;
  for (const xmlChar *p = pubID; *p != 0 && ok; p++) {
    if (!is_blank(*p)) white = false;
    else if (*p == 0x20 && !white) white = true;
    else ok = false;
  }
  if (ok && !white) return nullptr;  // already normal
  // The result is never longer than the input, so a duplicate is a large enough buffer.
  xmlChar *ret = xmlStrdup(pubID);
  if (ret == nullptr) return nullptr;
  xmlChar *q = ret;
  white = false;
  for (const xmlChar *p = pubID; *p != 0; p++) {
    if (is_blank(*p)) {
      // A blank is only remembered here and written before the next character, so leading and
      // trailing ones disappear.
      if (q != ret) white = true;
    } else {
      if (white) {
        *q++ = 0x20;
        white = false;
      }
      *q++ = *p;
    }
  }
  *q = 0;
  return ret;
}

// Turns a URN back into the public identifier it encodes: "urn:publicid:-:A+B:EN" gives "-//A
// B//EN". Returns null if the prefix is missing.
xmlChar *xmlCatalogUnWrapURN(const xmlChar *urn) {
  if (!is_urn(urn)) return nullptr;
  struct Escape {
    const char *text;
    char out;
  };
  static constexpr Escape kEscapes[] = {{"%2B", '+'},  {"%3A", ':'}, {"%2F", '/'}, {"%3B", ';'},
                                        {"%27", '\''}, {"%3F", '?'}, {"%23", '#'}, {"%25", '%'}};
  xmlChar result[kUrnBuffer];
  int i = 0;
  // A step writes at most two characters. The last one starts with i at 1996 and leaves it at 1998
  // at most, so the terminator still fits; input beyond that is dropped.
  for (urn += kUrnPrefixLen; *urn != 0 && i <= kUrnBuffer - 4;) {
    if (*urn == '+') {
      result[i++] = ' ';
      urn++;
    } else if (*urn == ':') {
      result[i++] = '/';
      result[i++] = '/';
      urn++;
    } else if (*urn == ';') {
      result[i++] = ':';
      result[i++] = ':';
      urn++;
    } else if (*urn == '%') {
      const Escape *found = nullptr;
      for (const Escape &e : kEscapes)
        if (xmlStrncmp(urn, BAD_CAST e.text, 3) == 0) found = &e;
      // An unlisted escape yields just the percent sign, and the characters after it are then read
      // as ordinary input. Matching is case-sensitive, so "%2f" stays as it is.
      result[i++] = found != nullptr ? static_cast<xmlChar>(found->out) : '%';
      urn += found != nullptr ? 3 : 1;
    } else {
      result[i++] = *urn++;
    }
  }
  result[i] = 0;
  return xmlStrdup(result);
}

// Attaches the parsed list of the file named by the entry's URL, from the cache or by reading it.
// Returns 0 when attached and -1 on failure, or when there is no URL or the children are already
// set.
int xmlFetchXMLCatalogFile(xmlCatalogEntry *catal) {
  if (catal == nullptr || catal->URL == nullptr || children_of(catal) != nullptr) return -1;
  xmlRMutexLock(xmlCatalogMutex);
  // Checked again under the mutex, as another thread may have finished the load while this one
  // waited.
  if (children_of(catal) != nullptr) {
    xmlRMutexUnlock(xmlCatalogMutex);
    return 0;
  }
  // A catalog entry receives the file's entries directly, while a delegate or nextCatalog entry
  // receives the head, which list_resolve then treats as a list of one catalog.
  auto take = [&](xmlCatalogEntry *head) {
    set_children(catal, kind_of(catal) == XML_CATA_CATALOG ? children_of(head) : head);
    catal->dealloc = 0;
  };
  if (xmlCatalogXMLFiles != nullptr) {
    auto *doc = static_cast<xmlCatalogEntry *>(xmlHashLookup(xmlCatalogXMLFiles, catal->URL));
    if (doc != nullptr) {
      trace("Found %s in file hash\n", catal->URL);
      take(doc);
      xmlRMutexUnlock(xmlCatalogMutex);
      return 0;
    }
    trace("%s not found in file hash\n", catal->URL);
  }
  // Parsed with the mutex held, so two threads cannot read and cache the same file twice.
  xmlDocPtr file = xmlParseCatalogFile(reinterpret_cast<const char *>(catal->URL));
  xmlCatalogEntry *doc = nullptr;
  if (file == nullptr) {
    trace("Failed to parse catalog %s\n", catal->URL);
  } else {
    trace("%d Parsing catalog %s\n", xmlGetThreadId(), catal->URL);
    xmlNodePtr root = xmlDocGetRootElement(file);
    if (root == nullptr || !xmlStrEqual(root->name, BAD_CAST "catalog") || !in_catalog_ns(root)) {
      catalog_error(nullptr, reinterpret_cast<xmlNodePtr>(file), XML_CATALOG_NOT_CATALOG,
                    "File %s is not an XML Catalog\n", catal->URL);
    } else {
      doc = xmlNewCatalogEntry(XML_CATA_CATALOG, nullptr, catal->URL, nullptr, catal->prefer, nullptr);
      if (doc != nullptr) {
        bool given = false;
        // The root's own preference wins over that of the referring entry. The list is shared
        // afterwards, so it keeps the preference settled at this first load.
        xmlCatalogPrefer prefer = prefer_value(root, catal->prefer, &given);
        parse_node_list(root->children, prefer, doc, nullptr);
      }
    }
    // The entries hold copies of their strings, so the tree is no longer needed.
    xmlFreeDoc(file);
  }
  if (doc == nullptr) {
    // Lookups select entries by kind, so this one is passed over from now on and the file is not
    // read again through it. Other entries naming the file are unaffected.
    set_kind(catal, XML_CATA_BROKEN_CATALOG);
    xmlRMutexUnlock(xmlCatalogMutex);
    return -1;
  }
  // Published only once the list is complete, because lookups follow the children without the
  // mutex and must not meet a half-built list.
  take(doc);
  doc->dealloc = 1;
  if (xmlCatalogXMLFiles == nullptr) xmlCatalogXMLFiles = xmlHashCreate(10);
  if (xmlCatalogXMLFiles != nullptr) {
    trace("%s added to file hash\n", catal->URL);
    // If the hash did not take the head, it is not cache property and the mark is removed.
    if (xmlHashAddEntry(xmlCatalogXMLFiles, catal->URL, doc) < 0) doc->dealloc = 0;
  }
  xmlRMutexUnlock(xmlCatalogMutex);
  return 0;
}

// Starts a lookup with an empty frame stack. The result can be the stop marker, which must be
// tested with is_stop or passed through answer before it is used or freed as a string.
xmlChar *xmlCatalogListXMLResolve(xmlCatalogEntry *catal, const xmlChar *pubID, const xmlChar *sysID) {
  Lookup lk;
  return list_resolve(lk, catal, pubID, sysID);
}

xmlChar *xmlCatalogListXMLResolveURI(xmlCatalogEntry *catal, const xmlChar *URI) {
  Lookup lk;
  return list_resolve_uri(lk, catal, URI);
}

}  // namespace xcatalog

using namespace xcatalog;

// Reads a catalog file into a document that the caller must free, or returns null if it cannot be
// opened or is not well-formed.
extern "C" xmlDocPtr xmlParseCatalogFile(const char *filename) {
  if (filename != nullptr && refuses_special_file(filename)) return nullptr;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) {
    xmlSAXHandlerV1 *sax = __xmlDefaultSAXHandler();
    if (sax != nullptr && sax->error != nullptr) sax->error(nullptr, "out of memory\n");
    return nullptr;
  }
  xmlParserInputBufferPtr buf = xmlParserInputBufferCreateFilename(filename, CHAR_ENC_NONE);
  if (buf == nullptr) {
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  xmlParserInputPtr input = xmlNewInputStream(ctxt);
  if (input == nullptr) {
    xmlFreeParserInputBuffer(buf);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  input->filename = reinterpret_cast<char *>(xmlCanonicPath(BAD_CAST filename));
  // From here the buffer belongs to the input, which is why the failure path below frees the input
  // and not the buffer.
  input->buf = buf;
  input->base = input->cur = xmlBufferContent(buf->decoded);
  input->end = input->base + xmlBufferLength(buf->decoded);
  if (inputPush(ctxt, input) < 0) {
    xmlFreeInputStream(input);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  if (ctxt->directory == nullptr) ctxt->directory = xmlParserGetDirectory(filename);
  ctxt->dictNames = 1;
  // A catalog is read without validation and without loading an external DTD subset.
  ctxt->valid = 0;
  ctxt->validate = 0;
  ctxt->loadSubset = 0;
  ctxt->pedantic = 0;
  xmlParseDocument(ctxt);
  xmlDocPtr ret = ctxt->document;
  // The parser may leave a partial tree after an error; it is discarded so that no catalog is
  // built from half a file.
  if (!ctxt->wellFormed) {
    xmlFreeDoc(ret);
    ret = nullptr;
  }
  // Detaches the document before the context is freed, leaving the caller as its owner.
  ctxt->document = nullptr;
  xmlFreeParserCtxt(ctxt);
  return ret;
}
