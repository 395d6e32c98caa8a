// Catalog objects (XML and SGML), the SGML catalog text format, the default catalog built from
// XML_CATALOG_FILES, a document's own catalogs, the settings, adding, removing and converting entries, and
// writing catalogs out.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalog_internal.h"
#include "quorle/chartables.h"
#include "quorle/globals.h"
#include "quorle/io.h"
#include "quorle/memory.h"
#include "quorle/save.h"
#include "quorle/uri.h"
#include "suite/regular_file.h"

namespace xcatalog {

// Stamped on catalogs and file references when they are created, so a later change through
// xmlCatalogSetDefaultPrefer leaves the existing ones as they are.
xmlCatalogPrefer xmlCatalogDefaultPrefer = XML_CATA_PREFER_PUBLIC;

namespace {

// Used only when XML_CATALOG_FILES is not set at all; a variable that is set but empty gives a
// default catalog with no files.
constexpr const char *kDefaultCatalogFile = "file:///etc/xml/catalog";
constexpr int kMaxNameLen = 100;
constexpr int kPubidStart = 50;
constexpr int kGetterBuffer = 1000;
constexpr const char *kCatalogPublicId = "-//OASIS//DTD Entity Resolution XML Catalog V1.0//EN";
constexpr const char *kCatalogSystemId = "http://www.oasis-open.org/committees/entity/release/1.0/catalog.dtd";

// A document's own catalogs are used only when asked for: a document must not redirect its own resolution.
xmlCatalogAllow xmlCatalogDefaultAllow = XML_CATA_ALLOW_GLOBAL;
// Read and written with atomic operations outside the initialisation lock. A value of 1 promises
// that xmlCatalogMutex exists.
int xmlCatalogInitialized = 0;
// Stays null when setup ran without make_default_catalog, as it does from xmlLoadCatalog and
// xmlCatalogAdd, until one of those fills it.
xmlCatalogPtr xmlDefaultCatalog = nullptr;

// Works on single bytes read as Latin-1: from 0xC0 upwards all are letters except 0xD7 and 0xF7,
// the multiplication and division signs.
bool is_letter(xmlChar c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

bool starts_name(xmlChar c) { return is_letter(c) || c == '_' || c == ':'; }

// The acquire load pairs with the release store in initialize_data: a thread that sees 1 also sees
// the mutex and the default catalog written before it.
bool initialized() { return __atomic_load_n(&xmlCatalogInitialized, __ATOMIC_ACQUIRE) != 0; }

// Sets the data up once, also for threads that parse their first documents at the same time. `then` runs
// under the same lock before the data is published, so no thread sees what it makes half made.
void initialize_data(void (*then)() = nullptr) {
  // The quick test avoids the lock once setup is done. The flag is tested again under the lock
  // because another thread may have finished setup in between. A `then` passed by a later caller
  // is not run, since whoever initialises first decides.
  if (initialized()) return;
  __xmlGlobalInitMutexLock();
  if (!xmlCatalogInitialized) {
    if (getenv("XML_DEBUG_CATALOG") != nullptr) xmlDebugCatalogs = 1;
    // No other thread can reach the new mutex before the data is published, so it is not taken here:
    // taking it under the initialisation lock would order the two locks against every catalog load.
    xmlCatalogMutex = xmlNewRMutex();
    if (then != nullptr) then();
    // Must stay the last write of the setup; stored earlier, it would let other threads past the
    // quick test while the mutex or the default catalog is still missing.
    __atomic_store_n(&xmlCatalogInitialized, 1, __ATOMIC_RELEASE);
  }
  __xmlGlobalInitMutexUnlock();
}

const xmlChar *skip_blanks(const xmlChar *cur) {
  while (is_blank(*cur)) cur++;
  return cur;
}

// Past a comment that starts at cur; null when it never ends.
const xmlChar *parse_comment(const xmlChar *cur) {
  // Anything but an opening "--" is returned unchanged. The search starts after the opening pair,
  // so "----" is a complete empty comment and four characters are passed.
  if (cur[0] != '-' || cur[1] != '-') return cur;
  for (cur += 2; cur[0] != 0; cur++)
    if (cur[0] == '-' && cur[1] == '-') return cur + 2;
  return nullptr;
}

// Copies the name into a fresh string the caller frees and returns the position after it. On null
// the output is null too, so callers can free it without a check.
const xmlChar *parse_name(const xmlChar *cur, xmlChar **name) {
  *name = nullptr;
  if (!starts_name(*cur)) return nullptr;
  int len = 0;
  xmlChar buf[kMaxNameLen];
  while (is_letter(*cur) || (*cur >= '0' && *cur <= '9') || *cur == '.' || *cur == '-' || *cur == '_' || *cur == ':') {
    buf[len++] = *cur++;
    // Tested after the store, so the hundredth character makes the name fail and 99 is the longest
    // accepted. The buffer is never terminated, which is why the copy takes an explicit length.
    if (len >= kMaxNameLen) return nullptr;
  }
  *name = xmlStrndup(buf, len);
  return *name != nullptr ? cur : nullptr;
}

// Reads one literal, quoted with either quote character or bare up to the next blank. It serves
// for system ids and file names as well, so those are held to the public-id character set too. On
// success the caller owns the string; on failure the output stays null.
const xmlChar *parse_pubid(const xmlChar *cur, xmlChar **id) {
  *id = nullptr;
  xmlChar stop = 0;
  if (*cur == '"' || *cur == '\'') stop = *cur++;
  int size = kPubidStart, len = 0;
  auto *buf = static_cast<xmlChar *>(xmlMalloc(static_cast<size_t>(size)));
  if (buf == nullptr) {
    catalog_memory_error("allocating public ID");
    return nullptr;
  }
  for (; xmlIsPubidChar_tab[*cur]; cur++) {
    // A single quote is itself a legal public-id character, so the table alone would not end a
    // literal quoted that way. A double quote is not one and ends the loop through the table.
    if (*cur == stop && stop != 0) break;
    // Space and line ends are public-id characters too, so a bare id needs this test to stop at
    // them.
    if (stop == 0 && is_blank(*cur)) break;
    // Keeps one byte free for the terminator: with 50 bytes, the buffer doubles to 100 when len is
    // 49, before index 49 is written.
    if (len + 1 >= size) {
      auto *larger = static_cast<xmlChar *>(xmlRealloc(buf, static_cast<size_t>(size) * 2));
      if (larger == nullptr) {
        catalog_memory_error("allocating public ID");
        xmlFree(buf);
        return nullptr;
      }
      buf = larger;
      size *= 2;
    }
    buf[len++] = *cur;
  }
  buf[len] = 0;
  // The loop also stops at a character outside the table. A quoted literal must have stopped at
  // its own quote and a bare one at a blank; otherwise the id is broken and refused, which
  // includes a bare id that runs into the end of the text.
  if (stop != 0 ? *cur != stop : !is_blank(*cur)) {
    xmlFree(buf);
    return nullptr;
  }
  if (stop != 0) cur++;
  *id = buf;
  return cur;
}

// The parameters of a keyword this reader does not know (DTDDECL, say): literals and other tokens that
// cannot be keywords are passed over, so the entries after them are still read. Null for a literal that
// never ends.
const xmlChar *skip_parameters(const xmlChar *cur) {
  for (;;) {
    cur = skip_blanks(cur);
    // A name start is taken as the next keyword and "--" as a comment, and both are left for the
    // main loop. After DTDDECL, the parameters "x" "y" are passed over and a following PUBLIC is
    // returned to.
    if (*cur == 0 || starts_name(*cur) || (cur[0] == '-' && cur[1] == '-')) return cur;
    if (*cur == '"' || *cur == '\'') {
      xmlChar quote = *cur++;
      while (*cur != 0 && *cur != quote) cur++;
      if (*cur == 0) return nullptr;
      cur++;
    } else {
      while (*cur != 0 && !is_blank(*cur)) cur++;
    }
  }
}

// Pairs a word with an entry type, for reading in kKeywords and for writing in dump_sgml_entry.
struct Keyword {
  const char *name;
  int type;
};

// Parameter entities have no row, because they are written as ENTITY with a % before the name and
// the parser switches the type when it meets the sign. OVERRIDE has none either and is handled on
// its own.
constexpr Keyword kKeywords[] = {
    {"SYSTEM", SGML_CATA_SYSTEM},     {"PUBLIC", SGML_CATA_PUBLIC},     {"DELEGATE", SGML_CATA_DELEGATE},
    {"ENTITY", SGML_CATA_ENTITY},     {"DOCTYPE", SGML_CATA_DOCTYPE},   {"LINKTYPE", SGML_CATA_LINKTYPE},
    {"NOTATION", SGML_CATA_NOTATION}, {"SGMLDECL", SGML_CATA_SGMLDECL}, {"DOCUMENT", SGML_CATA_DOCUMENT},
    {"CATALOG", SGML_CATA_CATALOG},   {"BASE", SGML_CATA_BASE},
};

int keyword_type(const xmlChar *name) {
  for (const Keyword &k : kKeywords)
    if (xmlStrEqual(name, BAD_CAST k.name)) return k.type;
  return XML_CATA_NONE;
}

// Adds an SGML entry under its name; a name already present keeps its first entry.
void add_sgml(xmlCatalogPtr catal, int type, const xmlChar *name, const xmlChar *value) {
  // The entry belongs to this function until the table takes it. A missing table, a null name or a
  // duplicate name leaves it here, and it is freed. All kinds share one table, so a SYSTEM entry
  // whose name a PUBLIC entry already uses is dropped too.
  xmlCatalogEntry *entry = xmlNewCatalogEntry(type, name, value, nullptr, XML_CATA_PREFER_NONE, nullptr);
  if (entry == nullptr) return;
  if (catal->sgml == nullptr || name == nullptr || xmlHashAddEntry(catal->sgml, name, entry) < 0)
    xmlFreeCatalogEntry(entry, nullptr);
}

void free_sgml_entry(void *payload, xmlChar *name) { xmlFreeCatalogEntry(payload, name); }

// Entries added to a reference whose file never loaded belong to the reference, not to the cache.
bool owns_children(const xmlCatalogEntry *e) {
  xmlCatalogEntry *children = children_of(e);
  if (kind_of(e) != XML_CATA_CATALOG || children == nullptr) return false;
  // The cache keeps one head entry per URL. When that head points at the same list as this
  // reference, the cache frees the list; when there is no head, or its list is another one, the
  // reference has to. xmlFreeCatalog relies on this to free each list once.
  auto *head = xmlCatalogXMLFiles != nullptr && e->URL != nullptr
                   ? static_cast<xmlCatalogEntry *>(xmlHashLookup(xmlCatalogXMLFiles, e->URL))
                   : nullptr;
  return head == nullptr || children_of(head) != children;
}

xmlCatalogPtr default_catalog() {
  if (!initialized()) xmlInitializeCatalog();
  return xmlDefaultCatalog;
}

// The entries a dump or an edit of an XML catalog work on: its first file's loaded list.
xmlCatalogEntry *first_list(xmlCatalogPtr catal) { return catal->xml; }

bool is_file_reference(const xmlCatalogEntry *e) {
  return e != nullptr && (kind_of(e) == XML_CATA_CATALOG || kind_of(e) == XML_CATA_BROKEN_CATALOG);
}

// Ties an entry type to its element and to the two attributes that carry name and value. nameAttr
// is null for an element without a name, such as nextCatalog.
struct XmlKind {
  int type;
  const char *element;
  const char *nameAttr;
  const char *valueAttr;
};

// xml_type_named reads the table from element to type, xml_kind_of from type to element. A row
// whose type dump_xml_node writes needs a valueAttr, because that one is used without a test.
constexpr XmlKind kXmlKinds[] = {
    {XML_CATA_PUBLIC, "public", "publicId", "uri"},
    {XML_CATA_SYSTEM, "system", "systemId", "uri"},
    {XML_CATA_REWRITE_SYSTEM, "rewriteSystem", "systemIdStartString", "rewritePrefix"},
    {XML_CATA_DELEGATE_PUBLIC, "delegatePublic", "publicIdStartString", "catalog"},
    {XML_CATA_DELEGATE_SYSTEM, "delegateSystem", "systemIdStartString", "catalog"},
    {XML_CATA_URI, "uri", "name", "uri"},
    {XML_CATA_REWRITE_URI, "rewriteURI", "uriStartString", "rewritePrefix"},
    {XML_CATA_DELEGATE_URI, "delegateURI", "uriStartString", "catalog"},
    {XML_CATA_NEXT_CATALOG, "nextCatalog", nullptr, "catalog"},
    {XML_CATA_CATALOG, "catalog", nullptr, nullptr},
};

const XmlKind *xml_kind_of(int type) {
  for (const XmlKind &k : kXmlKinds)
    if (k.type == type) return &k;
  return nullptr;
}

int xml_type_named(const xmlChar *name) {
  for (const XmlKind &k : kXmlKinds)
    if (xmlStrEqual(name, BAD_CAST k.element)) return k.type;
  return XML_CATA_NONE;
}

// Writes the entries of one group level; the list's first entry, a file reference, stands for its loaded
// entries, which the walk goes on through.
void dump_xml_node(xmlCatalogEntry *catal, xmlNodePtr catalog, xmlDocPtr doc, xmlNsPtr ns, xmlCatalogEntry *cgroup) {
  xmlCatalogEntry *cur = catal;
  while (cur != nullptr) {
    int type = kind_of(cur);
    // Only the entry the walk started from is replaced by its children. File references later in
    // the list are passed over, so dumping a catalog of several files writes the entries of the
    // first.
    if (cur->group == cgroup && (type == XML_CATA_CATALOG || type == XML_CATA_BROKEN_CATALOG) && cur == catal) {
      cur = children_of(cur);
      continue;
    }
    // A group's members follow it in the same flat list and point back at it through their group
    // field. The nested call starts behind the group entry and picks those members; this walk then
    // goes over them again and skips them, as their group is not cgroup. That way each member is
    // written once, at its own level.
    if (cur->group == cgroup && type == XML_CATA_GROUP) {
      xmlNodePtr node = xmlNewDocNode(doc, ns, BAD_CAST "group", nullptr);
      if (node != nullptr) {
        if (cur->name != nullptr) xmlSetProp(node, BAD_CAST "id", cur->name);
        if (cur->value != nullptr) {
          // Searching by namespace URI yields the predefined xml prefix, so the stored base comes
          // out as an xml:base attribute.
          xmlNsPtr xns = xmlSearchNsByHref(doc, node, XML_XML_NAMESPACE);
          if (xns != nullptr) xmlSetNsProp(node, xns, BAD_CAST "base", cur->value);
        }
        if (cur->prefer == XML_CATA_PREFER_PUBLIC) xmlSetProp(node, BAD_CAST "prefer", BAD_CAST "public");
        else if (cur->prefer == XML_CATA_PREFER_SYSTEM) xmlSetProp(node, BAD_CAST "prefer", BAD_CAST "system");
        dump_xml_node(cur->next, node, doc, ns, cur);
        // The finished element is attached to its parent only after its members have been added to
        // it.
        xmlAddChild(catalog, node);
      }
    } else if (cur->group == cgroup && type >= XML_CATA_NEXT_CATALOG && type <= XML_CATA_DELEGATE_URI) {
      // The range test depends on the order of the type constants. The row is used without a null
      // test, so a kind added inside the range needs a row in kXmlKinds as well.
      const XmlKind *k = xml_kind_of(type);
      xmlNodePtr node = xmlNewDocNode(doc, ns, BAD_CAST k->element, nullptr);
      if (node != nullptr) {
        if (k->nameAttr != nullptr) xmlSetProp(node, BAD_CAST k->nameAttr, cur->name);
        xmlSetProp(node, BAD_CAST k->valueAttr, cur->value);
        xmlAddChild(catalog, node);
      }
    }
    cur = cur->next;
  }
}

void dump_xml(xmlCatalogEntry *catal, FILE *out) {
  xmlDocPtr doc = xmlNewDoc(nullptr);
  if (doc == nullptr) return;
  xmlCreateIntSubset(doc, BAD_CAST "catalog", BAD_CAST kCatalogPublicId, BAD_CAST kCatalogSystemId);
  xmlNodePtr catalog = xmlNewDocNode(doc, nullptr, BAD_CAST "catalog", nullptr);
  xmlNsPtr ns = catalog != nullptr ? xmlNewNs(catalog, XML_CATALOGS_NAMESPACE, nullptr) : nullptr;
  // The element is not linked into the document yet, so a failure has to free the two separately.
  if (ns == nullptr) {
    xmlFreeNode(catalog);
    xmlFreeDoc(doc);
    return;
  }
  // xmlNewNs only declares the namespace on the element; this line puts the element itself into
  // it. The entries below get the same ns through dump_xml_node.
  catalog->ns = ns;
  xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), catalog);
  dump_xml_node(catal, catalog, doc, ns, nullptr);
  xmlOutputBufferPtr buf = xmlOutputBufferCreateFile(out, nullptr);
  // Saving also closes the output buffer, so only the document is left to free.
  if (buf != nullptr) xmlSaveFormatFileTo(buf, doc, nullptr, 1);
  xmlFreeDoc(doc);
}

// Callback for xmlHashScan that writes one entry per line. A public entry becomes PUBLIC "id"
// "uri", a parameter entity named foo with value x becomes ENTITY %foo "x", and a catalog entry
// becomes CATALOG "file". Types without a word are left out.
void dump_sgml_entry(void *payload, void *data, xmlChar *) {
  auto *entry = static_cast<xmlCatalogEntry *>(payload);
  FILE *out = static_cast<FILE *>(data);
  if (entry == nullptr || out == nullptr) return;
  // Each word carries its own separator: most end in a blank, while "ENTITY %" ends in the sign so
  // that the name follows directly, as the parser expects it.
  static constexpr Keyword kDumpWords[] = {
      {"SYSTEM ", SGML_CATA_SYSTEM},     {"PUBLIC ", SGML_CATA_PUBLIC},     {"ENTITY ", SGML_CATA_ENTITY},
      {"ENTITY %", SGML_CATA_PENTITY},   {"DOCTYPE ", SGML_CATA_DOCTYPE},   {"LINKTYPE ", SGML_CATA_LINKTYPE},
      {"NOTATION ", SGML_CATA_NOTATION}, {"DELEGATE ", SGML_CATA_DELEGATE}, {"BASE ", SGML_CATA_BASE},
      {"CATALOG ", SGML_CATA_CATALOG},   {"DOCUMENT ", SGML_CATA_DOCUMENT}, {"SGMLDECL ", SGML_CATA_SGMLDECL},
  };
  const char *word = nullptr;
  for (const Keyword &k : kDumpWords)
    if (k.type == entry->type) word = k.name;
  if (word == nullptr) return;
  fputs(word, out);
  // These kinds are keyed by a plain name, which the parser reads with parse_name and which must
  // therefore not be quoted.
  bool bare = entry->type == SGML_CATA_ENTITY || entry->type == SGML_CATA_PENTITY || entry->type == SGML_CATA_DOCTYPE ||
              entry->type == SGML_CATA_LINKTYPE || entry->type == SGML_CATA_NOTATION;
  const char *name = entry->name != nullptr ? str(entry->name) : "";
  if (bare) fputs(name, out);
  else fprintf(out, "\"%s\"", name);
  // Depends on the order of the type constants: the kinds from SYSTEM to DELEGATE carry a second
  // literal, while the remaining kinds have just the one.
  if (entry->type >= SGML_CATA_SYSTEM && entry->type <= SGML_CATA_DELEGATE)
    fprintf(out, " \"%s\"", entry->value != nullptr ? str(entry->value) : "");
  fputc('\n', out);
}

struct Conversion {
  xmlCatalogPtr catal;
};

void convert_entry(void *payload, void *data, xmlChar *) {
  auto *entry = static_cast<xmlCatalogEntry *>(payload);
  xmlCatalogPtr catal = static_cast<Conversion *>(data)->catal;
  if (entry == nullptr || catal == nullptr || catal->sgml == nullptr || catal->xml == nullptr) return;
  // Kinds that map a name or public id to a file all become public entries, and a delegate becomes
  // delegatePublic. Kinds with no XML counterpart here, such as BASE or SGMLDECL, are removed from
  // the table and freed.
  switch (entry->type) {
    case SGML_CATA_SYSTEM: entry->type = XML_CATA_SYSTEM; break;
    case SGML_CATA_PUBLIC:
    case SGML_CATA_ENTITY:
    case SGML_CATA_PENTITY:
    case SGML_CATA_DOCTYPE:
    case SGML_CATA_LINKTYPE:
    case SGML_CATA_NOTATION: entry->type = XML_CATA_PUBLIC; break;
    case SGML_CATA_DELEGATE: entry->type = XML_CATA_DELEGATE_PUBLIC; break;
    case SGML_CATA_CATALOG: entry->type = XML_CATA_CATALOG; break;
    default: xmlHashRemoveEntry(catal->sgml, entry->name, free_sgml_entry); return;
  }
  // Out of the table without freeing, onto the end of the first file's list.
  xmlHashRemoveEntry(catal->sgml, entry->name, nullptr);
  entry->parent = catal->xml;
  entry->next = nullptr;
  xmlCatalogEntry *last = children_of(catal->xml);
  if (last == nullptr) {
    set_children(catal->xml, entry);
    return;
  }
  while (last->next != nullptr) last = last->next;
  last->next = entry;
}

// Takes ownership of found: the text is copied into the getter's static buffer, cut to 999 bytes
// plus the terminator, and the allocated string is freed. Callers of the getters therefore have
// nothing to free.
const xmlChar *getter_result(xmlChar *found, xmlChar *buffer) {
  snprintf(reinterpret_cast<char *>(buffer), kGetterBuffer, "%s", str(found));
  xmlFree(found);
  return buffer;
}

}  // namespace

// An SGML catalog gets its hash table at once, while an XML catalog starts with a null list that
// file references are hung on later. The clearing matters: the rest of the code reads null lists
// and a zero catalNr as an empty catalog.
xmlCatalogPtr xmlCreateNewCatalog(int type, xmlCatalogPrefer prefer) {
  auto *ret = static_cast<xmlCatalogPtr>(xmlMalloc(sizeof(xmlCatalog)));
  if (ret == nullptr) {
    catalog_memory_error("allocating catalog");
    return nullptr;
  }
  memset(ret, 0, sizeof(*ret));
  ret->type = type;
  ret->catalMax = kMaxCatalogDepth;
  ret->prefer = prefer;
  if (type == XML_SGML_CATALOG_TYPE) {
    ret->sgml = xmlHashCreate(10);
    if (ret->sgml == nullptr) {
      xmlFree(ret);
      catalog_memory_error("allocating catalog");
      return nullptr;
    }
  }
  return ret;
}

// Returns the whole file as a terminated string the caller frees, or null on any failure, a null
// name included.
xmlChar *xmlLoadFileContent(const char *filename) {
  if (filename == nullptr || refuses_special_file(filename)) return nullptr;
  struct stat info;
  if (stat(filename, &info) < 0) return nullptr;
  int fd = suite::open_regular_file(filename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  size_t size = static_cast<size_t>(info.st_size);
  // The extra bytes leave room for the terminator even when the file fills its full size.
  auto *content = static_cast<xmlChar *>(xmlMalloc(size + 10));
  if (content == nullptr) {
    catalog_memory_error("allocating catalog data");
    close(fd);
    return nullptr;
  }
  size_t len = 0;
  while (len < size) {
    ssize_t n = read(fd, content + len, size - len);
    if (n < 0) {
      close(fd);
      xmlFree(content);
      return nullptr;
    }
    // A file that has become shorter since stat ends the loop here, and the terminator goes after
    // what was really read. Bytes added after stat are not read.
    if (n == 0) break;
    len += static_cast<size_t>(n);
  }
  close(fd);
  content[len] = 0;
  return content;
}

// Reads keyword after keyword; cur turns null as soon as a helper meets broken syntax, which ends
// the loop and gives -1. Entries added before that point stay in the catalog, so the caller
// decides whether to discard it. BASE, PUBLIC, SYSTEM and CATALOG have an effect; the other
// keywords are parsed just to find where the next one starts.
int xmlParseSGMLCatalog(xmlCatalogPtr catal, const xmlChar *value, const char *file, bool super) {
  const xmlChar *cur = value;
  // Relative names are resolved against the catalog file itself until a BASE entry replaces this.
  // For a catalog at /etc/sgml/catalog, the name b.dtd becomes /etc/sgml/b.dtd.
  xmlChar *base = xmlStrdup(BAD_CAST file);
  while (cur != nullptr && cur[0] != 0) {
    cur = skip_blanks(cur);
    if (cur[0] == 0) break;
    if (cur[0] == '-' && cur[1] == '-') {
      cur = parse_comment(cur);
      continue;
    }
    xmlChar *name = nullptr;
    cur = parse_name(cur, &name);
    if (cur == nullptr) break;
    // A keyword with no blank after it ends the reading without an error: cur is not null, so the
    // result is 0 and the earlier entries count.
    if (!is_blank(*cur)) {
      xmlFree(name);
      break;
    }
    cur = skip_blanks(cur);
    int type = keyword_type(name);
    bool override_word = xmlStrEqual(name, BAD_CAST "OVERRIDE");
    xmlFree(name);
    name = nullptr;
    // The word after OVERRIDE is read and thrown away, so it does not change the catalog's
    // preference. A missing word leaves cur null and fails the parse.
    if (override_word) {
      cur = parse_name(cur, &name);
      xmlFree(name);
      continue;
    }
    xmlChar *sysid = nullptr;
    // Set when the first literal is not followed by a blank. The entry is then skipped, but cur
    // stays valid and reading goes on from that point.
    bool dropped = false;
    switch (type) {
      case SGML_CATA_ENTITY:
        // The name has to follow the sign directly, since no blanks are skipped before parse_name.
        if (*cur == '%') {
          type = SGML_CATA_PENTITY;
          cur++;
        }
        [[fallthrough]];
      case SGML_CATA_DOCTYPE:
      case SGML_CATA_LINKTYPE:
      case SGML_CATA_NOTATION:
        cur = parse_name(cur, &name);
        if (cur == nullptr) break;
        if (!is_blank(*cur)) {
          dropped = true;
          break;
        }
        cur = parse_pubid(skip_blanks(cur), &sysid);
        break;
      case SGML_CATA_PUBLIC:
      case SGML_CATA_SYSTEM:
      case SGML_CATA_DELEGATE:
        cur = parse_pubid(cur, &name);
        if (cur == nullptr) break;
        if (type != SGML_CATA_SYSTEM) {
          // Public ids are stored in normalised form, the same form xmlCatalogGetSGMLPublic looks
          // up. A null result leaves the name as it was read; an id that normalises to nothing
          // becomes a null name, which add_sgml refuses.
          xmlChar *normid = xmlCatalogNormalizePublic(name);
          if (normid != nullptr) {
            xmlFree(name);
            name = *normid != 0 ? normid : nullptr;
            if (name == nullptr) xmlFree(normid);
          }
        }
        if (!is_blank(*cur)) {
          dropped = true;
          break;
        }
        cur = parse_pubid(skip_blanks(cur), &sysid);
        break;
      case SGML_CATA_BASE:
      case SGML_CATA_CATALOG:
      case SGML_CATA_DOCUMENT:
      case SGML_CATA_SGMLDECL: cur = parse_pubid(cur, &sysid); break;
      default: cur = skip_parameters(cur); break;
    }
    // On a syntax error the pieces read so far are not used, but control still reaches the two
    // frees below.
    if (cur != nullptr && !dropped) {
      if (type == SGML_CATA_BASE) {
        xmlFree(base);
        base = xmlStrdup(sysid);
      } else if (type == SGML_CATA_PUBLIC || type == SGML_CATA_SYSTEM) {
        xmlChar *filename = xmlBuildURI(sysid, base);
        if (filename != nullptr) add_sgml(catal, type, name, filename);
        xmlFree(filename);
      } else if (type == SGML_CATA_CATALOG) {
        // A super catalog records the files it names as entries keyed by file name. An ordinary
        // one reads each named file into the same catalog right away, and a nested file that
        // cannot be read does not fail the outer one.
        if (super) {
          add_sgml(catal, type, sysid, nullptr);
        } else {
          xmlChar *filename = xmlBuildURI(sysid, base);
          if (filename != nullptr) xmlExpandCatalog(catal, str(filename));
          xmlFree(filename);
        }
      }
    }
    xmlFree(name);
    xmlFree(sysid);
  }
  xmlFree(base);
  return cur == nullptr ? -1 : 0;
}

// The returned string belongs to the entry, so the resolvers copy it before handing it out. The
// type is checked because the one table holds every kind: a SYSTEM entry under the same key is no
// answer here.
const xmlChar *xmlCatalogGetSGMLPublic(xmlHashTablePtr catal, const xmlChar *pubID) {
  if (catal == nullptr || pubID == nullptr) return nullptr;
  xmlChar *normid = xmlCatalogNormalizePublic(pubID);
  if (normid != nullptr) pubID = *normid != 0 ? normid : nullptr;
  auto *entry = pubID != nullptr ? static_cast<xmlCatalogEntry *>(xmlHashLookup(catal, pubID)) : nullptr;
  xmlFree(normid);
  return entry != nullptr && entry->type == SGML_CATA_PUBLIC ? entry->URL : nullptr;
}

const xmlChar *xmlCatalogGetSGMLSystem(xmlHashTablePtr catal, const xmlChar *sysID) {
  if (catal == nullptr || sysID == nullptr) return nullptr;
  auto *entry = static_cast<xmlCatalogEntry *>(xmlHashLookup(catal, sysID));
  return entry != nullptr && entry->type == SGML_CATA_SYSTEM ? entry->URL : nullptr;
}

// An SGML file is read and merged now, while an XML file only gets a reference appended. For XML a
// result of 0 therefore does not mean that the file exists or parses.
int xmlExpandCatalog(xmlCatalogPtr catal, const char *filename) {
  if (catal == nullptr || filename == nullptr) return -1;
  if (catal->type == XML_SGML_CATALOG_TYPE) {
    // At most ten files are being expanded into one catalog at once, so a file naming itself stops.
    if (catal->catalNr >= catal->catalMax) return -1;
    xmlChar *content = xmlLoadFileContent(filename);
    if (content == nullptr) return -1;
    // The slot borrows the caller's string for the length of the parse and is cleared afterwards,
    // on failure as well, so nested calls see the right depth.
    catal->catalTab[catal->catalNr++] = const_cast<char *>(filename);
    int ret = xmlParseSGMLCatalog(catal, content, filename, false);
    catal->catalTab[--catal->catalNr] = nullptr;
    xmlFree(content);
    return ret < 0 ? -1 : 0;
  }
  xmlCatalogEntry *entry = xmlNewCatalogEntry(XML_CATA_CATALOG, nullptr, BAD_CAST filename, nullptr,
                                              xmlCatalogDefaultPrefer, nullptr);
  if (entry == nullptr) return -1;
  if (catal->xml == nullptr) {
    catal->xml = entry;
  } else {
    xmlCatalogEntry *last = catal->xml;
    while (last->next != nullptr) last = last->next;
    last->next = entry;
  }
  return 0;
}

void xmlDumpCatalog(xmlCatalogPtr catal, FILE *out) {
  if (catal == nullptr || out == nullptr) return;
  if (catal->type == XML_SGML_CATALOG_TYPE) xmlHashScan(catal->sgml, dump_sgml_entry, out);
  else dump_xml(catal->xml, out);
}

}  // namespace xcatalog

using namespace xcatalog;

extern "C" {

xmlCatalogPtr xmlNewCatalog(int sgml) {
  return xmlCreateNewCatalog(sgml ? XML_SGML_CATALOG_TYPE : XML_XML_CATALOG_TYPE, xmlCatalogDefaultPrefer);
}

// Tells the two formats apart by the first significant character and sets up the matching kind of
// catalog.
xmlCatalogPtr xmlLoadACatalog(const char *filename) {
  if (filename == nullptr) return nullptr;
  xmlChar *content = xmlLoadFileContent(filename);
  if (content == nullptr) return nullptr;
  const xmlChar *first = content;
  // Blanks, digits, byte-order marks and the like are skipped until a letter, a '-' or a '<'. Only
  // '<' means XML, so an empty file yields an empty SGML catalog.
  while (*first != 0 && *first != '-' && *first != '<' &&
         !((*first >= 'A' && *first <= 'Z') || (*first >= 'a' && *first <= 'z')))
    first++;
  xmlCatalogPtr catal = nullptr;
  if (*first != '<') {
    catal = xmlCreateNewCatalog(XML_SGML_CATALOG_TYPE, xmlCatalogDefaultPrefer);
    if (catal != nullptr && xmlParseSGMLCatalog(catal, content, filename, false) < 0) {
      xmlFreeCatalog(catal);
      catal = nullptr;
    }
  } else {
    catal = xmlCreateNewCatalog(XML_XML_CATALOG_TYPE, xmlCatalogDefaultPrefer);
    if (catal != nullptr) {
      // For XML the content served only to detect the format. The catalog keeps just a reference
      // to the file, whose entries are fetched when they are needed.
      catal->xml = xmlNewCatalogEntry(XML_CATA_CATALOG, nullptr, BAD_CAST filename, nullptr, xmlCatalogDefaultPrefer,
                                      nullptr);
    }
  }
  xmlFree(content);
  return catal;
}

// Unlike xmlLoadACatalog this does not look at the format and leaves the named catalogs
// unexpanded.
xmlCatalogPtr xmlLoadSGMLSuperCatalog(const char *filename) {
  xmlChar *content = xmlLoadFileContent(filename);
  if (content == nullptr) return nullptr;
  xmlCatalogPtr catal = xmlCreateNewCatalog(XML_SGML_CATALOG_TYPE, xmlCatalogDefaultPrefer);
  if (catal != nullptr && xmlParseSGMLCatalog(catal, content, filename, true) < 0) {
    xmlFreeCatalog(catal);
    catal = nullptr;
  }
  xmlFree(content);
  return catal;
}

void xmlFreeCatalog(xmlCatalogPtr catal) {
  if (catal == nullptr) return;
  // Lists that belong to the references go first, because they are reached through entries the
  // next call frees. Lists shared with the cache are left to it, so the cache must still exist at
  // this point.
  for (xmlCatalogEntry *e = catal->xml; e != nullptr; e = e->next)
    if (owns_children(e)) xmlFreeCatalogEntryList(children_of(e));
  xmlFreeCatalogEntryList(catal->xml);
  if (catal->sgml != nullptr) xmlHashFree(catal->sgml, free_sgml_entry);
  xmlFree(catal);
}

// Gives 1 for empty, 0 for entries present and -1 for an error. An XML catalog is judged by its
// first file, and a reference with no children counts as empty.
int xmlCatalogIsEmpty(xmlCatalogPtr catal) {
  if (catal == nullptr) return -1;
  if (catal->type == XML_XML_CATALOG_TYPE) {
    if (catal->xml == nullptr) return 1;
    if (!is_file_reference(catal->xml)) return -1;
    return children_of(catal->xml) == nullptr ? 1 : 0;
  }
  if (catal->sgml == nullptr) return 1;
  int size = xmlHashSize(catal->sgml);
  if (size == 0) return 1;
  return size < 0 ? -1 : 0;
}

xmlChar *xmlACatalogResolve(xmlCatalogPtr catal, const xmlChar *pubID, const xmlChar *sysID) {
  if ((pubID == nullptr && sysID == nullptr) || catal == nullptr) return nullptr;
  if (pubID != nullptr && sysID != nullptr) trace("Resolve: pubID %s sysID %s\n", pubID, sysID);
  else if (pubID != nullptr) trace("Resolve: pubID %s\n", pubID);
  else trace("Resolve: sysID %s\n", sysID);
  if (catal->type == XML_XML_CATALOG_TYPE) return answer(xmlCatalogListXMLResolve(catal->xml, pubID, sysID));
  // In an SGML catalog the public id wins, and the system id is tried only when that finds
  // nothing. A null id simply finds nothing. The XML side gets both ids in one call.
  const xmlChar *found = xmlCatalogGetSGMLPublic(catal->sgml, pubID);
  if (found == nullptr) found = xmlCatalogGetSGMLSystem(catal->sgml, sysID);
  return found != nullptr ? xmlStrdup(found) : nullptr;
}

xmlChar *xmlACatalogResolvePublic(xmlCatalogPtr catal, const xmlChar *pubID) {
  if (pubID == nullptr || catal == nullptr) return nullptr;
  trace("Resolve pubID %s\n", pubID);
  if (catal->type == XML_XML_CATALOG_TYPE) return answer(xmlCatalogListXMLResolve(catal->xml, pubID, nullptr));
  const xmlChar *found = xmlCatalogGetSGMLPublic(catal->sgml, pubID);
  return found != nullptr ? xmlStrdup(found) : nullptr;
}

xmlChar *xmlACatalogResolveSystem(xmlCatalogPtr catal, const xmlChar *sysID) {
  if (sysID == nullptr || catal == nullptr) return nullptr;
  trace("Resolve sysID %s\n", sysID);
  if (catal->type == XML_XML_CATALOG_TYPE) return answer(xmlCatalogListXMLResolve(catal->xml, nullptr, sysID));
  const xmlChar *found = xmlCatalogGetSGMLSystem(catal->sgml, sysID);
  return found != nullptr ? xmlStrdup(found) : nullptr;
}

xmlChar *xmlACatalogResolveURI(xmlCatalogPtr catal, const xmlChar *URI) {
  if (URI == nullptr || catal == nullptr) return nullptr;
  trace("Resolve URI %s\n", URI);
  if (catal->type == XML_XML_CATALOG_TYPE) return answer(xmlCatalogListXMLResolveURI(catal->xml, URI));
  // SGML catalogs have no kind for URIs, so SYSTEM entries answer in their place.
  const xmlChar *found = xmlCatalogGetSGMLSystem(catal->sgml, URI);
  return found != nullptr ? xmlStrdup(found) : nullptr;
}

void xmlACatalogDump(xmlCatalogPtr catal, FILE *out) { xmlDumpCatalog(catal, out); }

// The two formats treat an existing name differently: an SGML catalog refuses it with -1, while an
// XML catalog replaces the value of the entry of the same type. XML entries are added to the first
// file's list only.
int xmlACatalogAdd(xmlCatalogPtr catal, const xmlChar *type, const xmlChar *orig, const xmlChar *replace) {
  if (catal == nullptr) return -1;
  if (catal->type == XML_SGML_CATALOG_TYPE) {
    int kind = keyword_type(type);
    if (kind == XML_CATA_NONE) return -1;
    if (catal->sgml == nullptr) catal->sgml = xmlHashCreate(10);
    xmlCatalogEntry *entry = xmlNewCatalogEntry(kind, orig, replace, nullptr, XML_CATA_PREFER_NONE, nullptr);
    if (entry == nullptr || catal->sgml == nullptr) {
      xmlFreeCatalogEntry(entry, nullptr);
      return -1;
    }
    // The table takes the entry over only on success; with a name already present it must be freed
    // here.
    if (xmlHashAddEntry(catal->sgml, orig, entry) < 0) {
      xmlFreeCatalogEntry(entry, nullptr);
      return -1;
    }
    return 0;
  }
  xmlCatalogEntry *first = first_list(catal);
  if (!is_file_reference(first)) return -1;
  bool was_empty = children_of(first) == nullptr;
  // The file's own entries have to be loaded before the search, or an entry already in the file
  // would be added a second time instead of updated.
  if (was_empty) xmlFetchXMLCatalogFile(first);
  int kind = xml_type_named(type);
  if (kind == XML_CATA_NONE) {
    trace("Failed to add unknown element %s to catalog\n", type);
    return -1;
  }
  xmlCatalogEntry *cur = children_of(first);
  for (; cur != nullptr; cur = cur->next) {
    // A null name matches nothing, so an element without a name, such as nextCatalog, is appended
    // every time.
    if (orig == nullptr || kind_of(cur) != kind || !xmlStrEqual(orig, cur->name)) continue;
    trace("Updating element %s to catalog\n", type);
    // The entry frees value and URL separately, so each needs its own copy. Both are made before
    // the old ones are freed, which leaves the entry intact if memory runs out.
    xmlChar *value = xmlStrdup(replace);
    xmlChar *url = xmlStrdup(replace);
    if ((replace != nullptr && (value == nullptr || url == nullptr))) {
      xmlFree(value);
      xmlFree(url);
      return -1;
    }
    xmlFree(cur->value);
    xmlFree(cur->URL);
    cur->value = value;
    cur->URL = url;
    return 0;
  }
  trace("Adding element %s to catalog\n", type);
  xmlCatalogEntry *entry = xmlNewCatalogEntry(kind, orig, replace, nullptr, first->prefer, nullptr);
  if (entry == nullptr) return -1;
  xmlCatalogEntry *list = children_of(first);
  if (list == nullptr) {
    set_children(first, entry);
  } else {
    while (list->next != nullptr) list = list->next;
    list->next = entry;
  }
  // A reference marked broken becomes a normal one again now that it has an entry. If the cache
  // knows the URL, its head is given the same list, which also makes the cache the list's owner in
  // the eyes of owns_children.
  if (was_empty) {
    set_kind(first, XML_CATA_CATALOG);
    if (xmlCatalogXMLFiles != nullptr && first->URL != nullptr) {
      auto *head = static_cast<xmlCatalogEntry *>(xmlHashLookup(xmlCatalogXMLFiles, first->URL));
      if (head != nullptr) set_children(head, children_of(first));
    }
  }
  return 0;
}

// Success is 1 for an SGML catalog, where the entry is really freed. For XML the result is 0
// whether or not anything matched.
int xmlACatalogRemove(xmlCatalogPtr catal, const xmlChar *value) {
  if (catal == nullptr || value == nullptr) return -1;
  if (catal->type == XML_SGML_CATALOG_TYPE) {
    return xmlHashRemoveEntry(catal->sgml, value, free_sgml_entry) == 0 ? 1 : -1;
  }
  xmlCatalogEntry *first = first_list(catal);
  if (!is_file_reference(first)) return -1;
  if (children_of(first) == nullptr) xmlFetchXMLCatalogFile(first);
  for (xmlCatalogEntry *cur = children_of(first); cur != nullptr; cur = cur->next) {
    // A value matches either the name or the target of an entry, and the loop goes on after a hit,
    // so several entries can go at once.
    if ((cur->name != nullptr && xmlStrEqual(value, cur->name)) || xmlStrEqual(value, cur->value)) {
      trace("Removing element %s from catalog\n", cur->name != nullptr ? cur->name : cur->value);
      // The entry is only marked and stays linked, so the list's shape and any pointers into it,
      // such as the group fields, remain valid.
      set_kind(cur, XML_CATA_REMOVED);
    }
  }
  return 0;
}

int xmlConvertSGMLCatalog(xmlCatalogPtr catal) {
  if (catal == nullptr || catal->type != XML_SGML_CATALOG_TYPE) return -1;
  trace("Converting SGML catalog to XML\n");
  Conversion conversion{catal};
  xmlHashScan(catal->sgml, convert_entry, &conversion);
  return 0;
}

namespace {

// The default catalog from XML_CATALOG_FILES, made before any thread sees the data set up.
void make_default_catalog() {
  if (xmlDefaultCatalog != nullptr) return;
  const char *files = getenv("XML_CATALOG_FILES");
  if (files == nullptr) files = kDefaultCatalogFile;
  xmlCatalogPtr catal = xmlCreateNewCatalog(XML_XML_CATALOG_TYPE, xmlCatalogDefaultPrefer);
  if (catal != nullptr) {
    // tail points at the link to be filled next, which keeps the files in the order given without
    // walking the list. "a.xml b.xml" gives two references, a.xml first.
    xmlCatalogEntry **tail = &catal->xml;
    for (const xmlChar *cur = BAD_CAST files; *cur != 0;) {
      cur = skip_blanks(cur);
      if (*cur == 0) break;
      const xmlChar *start = cur;
      while (*cur != 0 && !is_blank(*cur)) cur++;
      xmlChar *path = xmlStrndup(start, static_cast<int>(cur - start));
      // cur is already past this path, so continuing drops this one and goes on with the next.
      if (path == nullptr) continue;
      xmlCatalogEntry *entry = xmlNewCatalogEntry(XML_CATA_CATALOG, nullptr, nullptr, path, xmlCatalogDefaultPrefer,
                                                  nullptr);
      xmlFree(path);
      if (entry == nullptr) continue;
      *tail = entry;
      tail = &entry->next;
    }
    xmlDefaultCatalog = catal;
  }
}

}  // namespace

void xmlInitializeCatalog(void) { initialize_data(make_default_catalog); }

int xmlLoadCatalog(const char *filename) {
  if (filename == nullptr) return -1;
  // Sets up the lock without building the default catalog. When this is the first catalog call,
  // the named file itself becomes the default catalog, and XML_CATALOG_FILES is not consulted
  // until after a cleanup.
  initialize_data();
  xmlRMutexLock(xmlCatalogMutex);
  int ret = 0;
  // The first file loaded fixes the format of the default catalog; later files are added to it by
  // xmlExpandCatalog according to that format.
  if (xmlDefaultCatalog == nullptr) {
    xmlCatalogPtr catal = xmlLoadACatalog(filename);
    if (catal == nullptr) ret = -1;
    else xmlDefaultCatalog = catal;
  } else {
    ret = xmlExpandCatalog(xmlDefaultCatalog, filename);
  }
  xmlRMutexUnlock(xmlCatalogMutex);
  return ret;
}

// Paths are separated by blanks or semicolons: "a.xml;b.xml c.xml" loads three files. Failures of
// single files are not reported.
void xmlLoadCatalogs(const char *paths) {
  if (paths == nullptr) return;
  for (const char *cur = paths; *cur != 0;) {
    while (is_blank(static_cast<xmlChar>(*cur))) cur++;
    if (*cur == 0) break;
    const char *start = cur;
    while (*cur != 0 && *cur != ';' && !is_blank(static_cast<xmlChar>(*cur))) cur++;
    // A leading semicolon gives an empty piece, which is skipped; the loop at the end then moves
    // past it, so the scan advances.
    if (cur > start) {
      xmlChar *path = xmlStrndup(BAD_CAST start, static_cast<int>(cur - start));
      if (path != nullptr) {
        // Backslashes are turned into slashes in the private copy, which leaves the caller's
        // string unchanged.
        for (xmlChar *p = path; *p != 0; p++)
          if (*p == '\\') *p = '/';
        xmlLoadCatalog(str(path));
        xmlFree(path);
      }
    }
    while (*cur == ';') cur++;
  }
}

// Returns to the state before first use, so the next catalog call sets everything up anew and
// reads the environment again. No other thread may be using catalogs meanwhile, since the mutex
// itself is destroyed.
void xmlCatalogCleanup(void) {
  if (!initialized()) return;
  xmlRMutexLock(xmlCatalogMutex);
  trace("Catalogs cleanup\n");
  // The default catalog goes first: freeing it asks the cache which loaded lists are the cache's.
  if (xmlDefaultCatalog != nullptr) xmlFreeCatalog(xmlDefaultCatalog);
  xmlDefaultCatalog = nullptr;
  if (xmlCatalogXMLFiles != nullptr) xmlHashFree(xmlCatalogXMLFiles, xmlFreeCatalogHashEntryList);
  xmlCatalogXMLFiles = nullptr;
  xmlDebugCatalogs = 0;
  // Cleared while the lock is still held; the mutex can be freed only after it has been released.
  __atomic_store_n(&xmlCatalogInitialized, 0, __ATOMIC_RELEASE);
  xmlRMutexUnlock(xmlCatalogMutex);
  xmlFreeRMutex(xmlCatalogMutex);
  xmlCatalogMutex = nullptr;
}

// The default catalog is built on first use. If there is none, the null is passed on and the
// answer is null.
xmlChar *xmlCatalogResolve(const xmlChar *pubID, const xmlChar *sysID) {
  return xmlACatalogResolve(default_catalog(), pubID, sysID);
}

xmlChar *xmlCatalogResolveSystem(const xmlChar *sysID) { return xmlACatalogResolveSystem(default_catalog(), sysID); }

xmlChar *xmlCatalogResolvePublic(const xmlChar *pubID) { return xmlACatalogResolvePublic(default_catalog(), pubID); }

xmlChar *xmlCatalogResolveURI(const xmlChar *URI) { return xmlACatalogResolveURI(default_catalog(), URI); }

void xmlCatalogDump(FILE *out) {
  if (out == nullptr) return;
  xmlACatalogDump(default_catalog(), out);
}

int xmlCatalogAdd(const xmlChar *type, const xmlChar *orig, const xmlChar *replace) {
  initialize_data();
  xmlRMutexLock(xmlCatalogMutex);
  int ret = -1;
  // With no default catalog, the type "catalog" creates one whose single file reference is orig,
  // and replace is ignored. Any other type then has nothing to be added to and gives -1. Once a
  // default exists, the same type goes through xmlACatalogAdd like the rest.
  if (xmlDefaultCatalog == nullptr && xmlStrEqual(type, BAD_CAST "catalog")) {
    xmlDefaultCatalog = xmlCreateNewCatalog(XML_XML_CATALOG_TYPE, xmlCatalogDefaultPrefer);
    if (xmlDefaultCatalog != nullptr) {
      xmlDefaultCatalog->xml = xmlNewCatalogEntry(XML_CATA_CATALOG, nullptr, orig, nullptr, xmlCatalogDefaultPrefer,
                                                  nullptr);
      ret = 0;
    }
  } else if (xmlDefaultCatalog != nullptr) {
    ret = xmlACatalogAdd(xmlDefaultCatalog, type, orig, replace);
  }
  xmlRMutexUnlock(xmlCatalogMutex);
  return ret;
}

int xmlCatalogRemove(const xmlChar *value) {
  if (!initialized()) xmlInitializeCatalog();
  xmlRMutexLock(xmlCatalogMutex);
  int ret = xmlACatalogRemove(xmlDefaultCatalog, value);
  xmlRMutexUnlock(xmlCatalogMutex);
  return ret;
}

int xmlCatalogConvert(void) {
  if (!initialized()) xmlInitializeCatalog();
  xmlRMutexLock(xmlCatalogMutex);
  int ret = xmlConvertSGMLCatalog(xmlDefaultCatalog);
  xmlRMutexUnlock(xmlCatalogMutex);
  return ret;
}

void xmlCatalogFreeLocal(void *catalogs) {
  if (!initialized()) xmlInitializeCatalog();
  xmlFreeCatalogEntryList(static_cast<xmlCatalogEntry *>(catalogs));
}

// Takes and returns the head of a document's own list, so the caller must keep the result: the
// head is new when the list was null. New references go at the end, and a null URL or a failed
// allocation gives the list back unchanged. xmlCatalogFreeLocal releases it.
void *xmlCatalogAddLocal(void *catalogs, const xmlChar *URL) {
  if (!initialized()) xmlInitializeCatalog();
  if (URL == nullptr) return catalogs;
  trace("Adding document catalog %s\n", URL);
  xmlCatalogEntry *add = xmlNewCatalogEntry(XML_CATA_CATALOG, nullptr, URL, nullptr, xmlCatalogDefaultPrefer, nullptr);
  if (add == nullptr) return catalogs;
  auto *catal = static_cast<xmlCatalogEntry *>(catalogs);
  if (catal == nullptr) return add;
  xmlCatalogEntry *last = catal;
  while (last->next != nullptr) last = last->next;
  last->next = add;
  return catal;
}

xmlChar *xmlCatalogLocalResolve(void *catalogs, const xmlChar *pubID, const xmlChar *sysID) {
  if (!initialized()) xmlInitializeCatalog();
  if ((pubID == nullptr && sysID == nullptr) || catalogs == nullptr) return nullptr;
  if (pubID != nullptr && sysID != nullptr) trace("Local Resolve: pubID %s sysID %s\n", pubID, sysID);
  else if (pubID != nullptr) trace("Local Resolve: pubID %s\n", pubID);
  else trace("Local Resolve: sysID %s\n", sysID);
  return answer(xmlCatalogListXMLResolve(static_cast<xmlCatalogEntry *>(catalogs), pubID, sysID));
}

xmlChar *xmlCatalogLocalResolveURI(void *catalogs, const xmlChar *URI) {
  if (!initialized()) xmlInitializeCatalog();
  if (URI == nullptr) return nullptr;
  trace("Resolve URI %s\n", URI);
  if (catalogs == nullptr) return nullptr;
  return answer(xmlCatalogListXMLResolveURI(static_cast<xmlCatalogEntry *>(catalogs), URI));
}

// Returns the previous level and turns negative levels into 0. The first setup raises the level to
// 1 when XML_DEBUG_CATALOG is set, and a cleanup puts it back to 0.
int xmlCatalogSetDebug(int level) {
  int ret = xmlDebugCatalogs;
  xmlDebugCatalogs = level <= 0 ? 0 : level;
  return ret;
}

xmlCatalogPrefer xmlCatalogSetDefaultPrefer(xmlCatalogPrefer prefer) {
  xmlCatalogPrefer ret = xmlCatalogDefaultPrefer;
  // NONE is not a usable default, so passing it only asks for the current value.
  if (prefer == XML_CATA_PREFER_NONE) return ret;
  if (prefer == XML_CATA_PREFER_PUBLIC) trace("Setting catalog preference to PUBLIC\n");
  else if (prefer == XML_CATA_PREFER_SYSTEM) trace("Setting catalog preference to SYSTEM\n");
  xmlCatalogDefaultPrefer = prefer;
  return ret;
}

void xmlCatalogSetDefaults(xmlCatalogAllow allow) {
  static constexpr const char *kTraces[] = {"Disabling catalog usage\n", "Allowing only global catalogs\n",
                                            "Allowing only catalogs from the document\n", "Allowing all catalogs\n"};
  // The value indexes the messages, so their order must follow the constants from NONE to ALL, and
  // the range is tested before the lookup.
  if (allow >= XML_CATA_ALLOW_NONE && allow <= XML_CATA_ALLOW_ALL) trace("%s", kTraces[allow]);
  xmlCatalogDefaultAllow = allow;
}

xmlCatalogAllow xmlCatalogGetDefaults(void) { return xmlCatalogDefaultAllow; }

// The result must not be freed: it lies either in the static buffer, which the next successful XML
// lookup overwrites, or in the SGML entry itself. The deprecation message is printed on the first
// call only.
const xmlChar *xmlCatalogGetSystem(const xmlChar *sysID) {
  static xmlChar result[kGetterBuffer];
  static int msg = 0;
  if (!initialized()) xmlInitializeCatalog();
  if (msg == 0) {
    (*__xmlGenericError())(*__xmlGenericErrorContext(), "Use of deprecated xmlCatalogGetSystem() call\n");
    msg++;
  }
  if (sysID == nullptr || xmlDefaultCatalog == nullptr) return nullptr;
  // The XML list is tried first and the SGML table after it, without looking at the catalog's
  // type; the part a catalog does not use is null and finds nothing.
  xmlChar *ret = answer(xmlCatalogListXMLResolve(xmlDefaultCatalog->xml, nullptr, sysID));
  if (ret != nullptr) return getter_result(ret, result);
  return xmlCatalogGetSGMLSystem(xmlDefaultCatalog->sgml, sysID);
}

const xmlChar *xmlCatalogGetPublic(const xmlChar *pubID) {
  static xmlChar result[kGetterBuffer];
  static int msg = 0;
  if (!initialized()) xmlInitializeCatalog();
  if (msg == 0) {
    (*__xmlGenericError())(*__xmlGenericErrorContext(), "Use of deprecated xmlCatalogGetPublic() call\n");
    msg++;
  }
  if (pubID == nullptr || xmlDefaultCatalog == nullptr) return nullptr;
  xmlChar *ret = answer(xmlCatalogListXMLResolve(xmlDefaultCatalog->xml, pubID, nullptr));
  if (ret != nullptr) return getter_result(ret, result);
  return xmlCatalogGetSGMLPublic(xmlDefaultCatalog->sgml, pubID);
}

}  // extern "C"
