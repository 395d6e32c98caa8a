// The registry of the 46 built-in datatypes: one basic type record per type, anyType's content and
// attribute wildcard, built once under a lock and freed by the library's cleanup.
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstring>

#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// Builds the built-in datatype records on first use and answers lookups of them by name, by number
// and by list item type. A lookup goes through xmlSchemaInitTypes, which takes the lock only while
// the registry is not ready; buildRegistry then makes anyType, its content, the table's types in
// order, the list item links and the name index, and sets gReady last. The hash table owns the
// type records, while gTypes, gByInitial and the base and item links only borrow them. anyType's
// particles, model group and wildcards lie outside the table, so releaseRegistry frees them
// itself, both after a failed build and at cleanup.
constexpr int kRegistrySize = 40;

// One row of the table below. The base is held as a number, since no record exists at compile
// time; buildRegistry turns it into a pointer through gTypes.
struct BuiltIn {
  const char *name;
  xmlSchemaValType number;
  xmlSchemaValType base;
};

// In the order the registry makes them; each base is made before the types derived from it.
constexpr BuiltIn kBuiltIns[] = {
    {"anySimpleType", XML_SCHEMAS_ANYSIMPLETYPE, XML_SCHEMAS_ANYTYPE},
    {"string", XML_SCHEMAS_STRING, XML_SCHEMAS_ANYSIMPLETYPE},
    {"decimal", XML_SCHEMAS_DECIMAL, XML_SCHEMAS_ANYSIMPLETYPE},
    {"date", XML_SCHEMAS_DATE, XML_SCHEMAS_ANYSIMPLETYPE},
    {"dateTime", XML_SCHEMAS_DATETIME, XML_SCHEMAS_ANYSIMPLETYPE},
    {"time", XML_SCHEMAS_TIME, XML_SCHEMAS_ANYSIMPLETYPE},
    {"gYear", XML_SCHEMAS_GYEAR, XML_SCHEMAS_ANYSIMPLETYPE},
    {"gYearMonth", XML_SCHEMAS_GYEARMONTH, XML_SCHEMAS_ANYSIMPLETYPE},
    {"gMonth", XML_SCHEMAS_GMONTH, XML_SCHEMAS_ANYSIMPLETYPE},
    {"gMonthDay", XML_SCHEMAS_GMONTHDAY, XML_SCHEMAS_ANYSIMPLETYPE},
    {"gDay", XML_SCHEMAS_GDAY, XML_SCHEMAS_ANYSIMPLETYPE},
    {"duration", XML_SCHEMAS_DURATION, XML_SCHEMAS_ANYSIMPLETYPE},
    {"float", XML_SCHEMAS_FLOAT, XML_SCHEMAS_ANYSIMPLETYPE},
    {"double", XML_SCHEMAS_DOUBLE, XML_SCHEMAS_ANYSIMPLETYPE},
    {"boolean", XML_SCHEMAS_BOOLEAN, XML_SCHEMAS_ANYSIMPLETYPE},
    {"anyURI", XML_SCHEMAS_ANYURI, XML_SCHEMAS_ANYSIMPLETYPE},
    {"hexBinary", XML_SCHEMAS_HEXBINARY, XML_SCHEMAS_ANYSIMPLETYPE},
    {"base64Binary", XML_SCHEMAS_BASE64BINARY, XML_SCHEMAS_ANYSIMPLETYPE},
    {"NOTATION", XML_SCHEMAS_NOTATION, XML_SCHEMAS_ANYSIMPLETYPE},
    {"QName", XML_SCHEMAS_QNAME, XML_SCHEMAS_ANYSIMPLETYPE},
    {"integer", XML_SCHEMAS_INTEGER, XML_SCHEMAS_DECIMAL},
    {"nonPositiveInteger", XML_SCHEMAS_NPINTEGER, XML_SCHEMAS_INTEGER},
    {"negativeInteger", XML_SCHEMAS_NINTEGER, XML_SCHEMAS_NPINTEGER},
    {"long", XML_SCHEMAS_LONG, XML_SCHEMAS_INTEGER},
    {"int", XML_SCHEMAS_INT, XML_SCHEMAS_LONG},
    {"short", XML_SCHEMAS_SHORT, XML_SCHEMAS_INT},
    {"byte", XML_SCHEMAS_BYTE, XML_SCHEMAS_SHORT},
    {"nonNegativeInteger", XML_SCHEMAS_NNINTEGER, XML_SCHEMAS_INTEGER},
    {"unsignedLong", XML_SCHEMAS_ULONG, XML_SCHEMAS_NNINTEGER},
    {"unsignedInt", XML_SCHEMAS_UINT, XML_SCHEMAS_ULONG},
    {"unsignedShort", XML_SCHEMAS_USHORT, XML_SCHEMAS_UINT},
    {"unsignedByte", XML_SCHEMAS_UBYTE, XML_SCHEMAS_USHORT},
    {"positiveInteger", XML_SCHEMAS_PINTEGER, XML_SCHEMAS_NNINTEGER},
    {"normalizedString", XML_SCHEMAS_NORMSTRING, XML_SCHEMAS_STRING},
    {"token", XML_SCHEMAS_TOKEN, XML_SCHEMAS_NORMSTRING},
    {"language", XML_SCHEMAS_LANGUAGE, XML_SCHEMAS_TOKEN},
    {"Name", XML_SCHEMAS_NAME, XML_SCHEMAS_TOKEN},
    {"NMTOKEN", XML_SCHEMAS_NMTOKEN, XML_SCHEMAS_TOKEN},
    {"NCName", XML_SCHEMAS_NCNAME, XML_SCHEMAS_NAME},
    {"ID", XML_SCHEMAS_ID, XML_SCHEMAS_NCNAME},
    {"IDREF", XML_SCHEMAS_IDREF, XML_SCHEMAS_NCNAME},
    {"ENTITY", XML_SCHEMAS_ENTITY, XML_SCHEMAS_NCNAME},
    {"ENTITIES", XML_SCHEMAS_ENTITIES, XML_SCHEMAS_ANYSIMPLETYPE},
    {"IDREFS", XML_SCHEMAS_IDREFS, XML_SCHEMAS_ANYSIMPLETYPE},
    {"NMTOKENS", XML_SCHEMAS_NMTOKENS, XML_SCHEMAS_ANYSIMPLETYPE},
};

// True for the kinds at which the walk in kPrimitiveKinds stops, and which get the
// BUILTIN_PRIMITIVE flag. anyType, anySimpleType, the derived kinds and the list kinds all give
// false.
constexpr bool isPrimitive(int n) {
  switch (n) {
    case XML_SCHEMAS_STRING:
    case XML_SCHEMAS_DECIMAL:
    case XML_SCHEMAS_TIME:
    case XML_SCHEMAS_GDAY:
    case XML_SCHEMAS_GMONTH:
    case XML_SCHEMAS_GMONTHDAY:
    case XML_SCHEMAS_GYEAR:
    case XML_SCHEMAS_GYEARMONTH:
    case XML_SCHEMAS_DATE:
    case XML_SCHEMAS_DATETIME:
    case XML_SCHEMAS_DURATION:
    case XML_SCHEMAS_FLOAT:
    case XML_SCHEMAS_DOUBLE:
    case XML_SCHEMAS_BOOLEAN:
    case XML_SCHEMAS_QNAME:
    case XML_SCHEMAS_NOTATION:
    case XML_SCHEMAS_ANYURI:
    case XML_SCHEMAS_HEXBINARY:
    case XML_SCHEMAS_BASE64BINARY: return true;
    default: return false;
  }
}

// anySimpleType has the highest number in use, so arrays of this size can be indexed directly by
// any type number. A kind numbered above it would need this bound raised.
constexpr int kTypeCount = XML_SCHEMAS_ANYSIMPLETYPE + 1;

// Linear search, run only while the compiler evaluates kPrimitiveKinds. anyType has no row in the
// table, so it gives -1, which ends a walk up the bases.
constexpr int baseOf(int n) {
  for (const BuiltIn &b : kBuiltIns)
    if (b.number == n) return b.base;
  return -1;
}

// Each kind's primitive, read off the table above once at compile time: values are compared and
// hashed by it, and walking the bases for every value showed in the profiles.
constexpr auto kPrimitiveKinds = [] {
  // Kinds without a row, anyType among them, keep -1, meaning no primitive.
  std::array<int8_t, kTypeCount> kinds{};
  for (auto &k : kinds) k = -1;
  for (const BuiltIn &b : kBuiltIns) {
    // Example: byte climbs through short, int, long and integer to decimal, and ID through NCName,
    // Name, token and normalizedString to string. The list kinds have anySimpleType as their base
    // and stop there, so they map to anySimpleType, as does anySimpleType itself.
    int n = b.number;
    while (n >= 0 && !isPrimitive(n) && n != XML_SCHEMAS_ANYSIMPLETYPE) n = baseOf(n);
    kinds[b.number] = static_cast<int8_t>(n);
  }
  return kinds;
}();

// The registry; written only under gLock, read without it once gReady is set.
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
// Set with release order after the whole build and read with acquire order, so a thread that sees
// true also sees every record and index written before it.
std::atomic<bool> gReady{false};
// Owns the type records, keyed by name and schema namespace; freeing it frees them through
// freeTypeEntry.
xmlHashTablePtr gBank = nullptr;
// The same records by type number. A slot is null when no record was made for that number, so
// readers must allow for null.
xmlSchemaTypePtr gTypes[kTypeCount] = {};
// The types of the bank by the first byte of their names, in runs: byInitial[initialStart[c]] up to
// byInitial[initialStart[c + 1]] are those whose names start with c. Datatype checks look their
// type up by name for every value, and a run holds a few names at most.
xmlSchemaTypePtr gByInitial[kTypeCount] = {};
// Has 257 entries so that the end of the run for byte 255, at index 256, can be read like any
// other.
int gInitialStart[257] = {};
// The parts of anyType's content are kept in globals as they are made, so a build that stops
// halfway can still be released.
xmlSchemaParticlePtr gAnyOuter = nullptr;
xmlSchemaModelGroupPtr gAnySequence = nullptr;
xmlSchemaParticlePtr gAnyInner = nullptr;

// Zeroed storage from the XML allocator, or null. No constructor runs, so it suits only plain C
// records for which all-zero bytes are a valid start.
template <typename T> T *newZeroed() {
  auto *p = static_cast<T *>(xmlMalloc(sizeof(T)));
  if (p != nullptr) memset(p, 0, sizeof(T));
  return p;
}

// Makes one record and hands it to gBank, which must already exist. The name is kept as a pointer,
// not copied: callers pass string literals, which last as long as the program. Returns null after
// reporting when memory or the insertion fails.
xmlSchemaTypePtr initBasicType(const char *name, xmlSchemaValType number, xmlSchemaTypePtr base) {
  auto *type = newZeroed<xmlSchemaType>();
  if (type == nullptr) {
    typeErrMemory(nullptr, "could not initialize basic types");
    return nullptr;
  }
  type->type = XML_SCHEMA_TYPE_BASIC;
  type->name = reinterpret_cast<const xmlChar *>(name);
  type->targetNamespace = kXsdNamespace;
  type->contentType = XML_SCHEMA_CONTENT_BASIC;
  type->baseType = base;
  if (isPrimitive(number)) type->flags |= XML_SCHEMAS_TYPE_BUILTIN_PRIMITIVE;
  // The built-in lists carry a minLength facet of 1, because a value of theirs must have at least
  // one item.
  if (isListKind(number)) {
    type->flags |= XML_SCHEMAS_TYPE_VARIETY_LIST | XML_SCHEMAS_TYPE_HAS_FACETS;
    xmlSchemaFacetPtr facet = xmlSchemaNewFacet();
    if (facet != nullptr) {
      facet->type = XML_SCHEMA_FACET_MINLENGTH;
      facet->val = newValue(XML_SCHEMAS_NNINTEGER);
      if (facet->val == nullptr) {
        xmlSchemaFreeFacet(facet);
      } else {
        // The facet's value is the number 1, written as a decimal: low part 1, one digit in total.
        facet->val->value.decimal.lo = 1;
        facet->val->value.decimal.total = 1;
        type->facets = facet;
      }
    }
  } else if (number != XML_SCHEMAS_ANYTYPE && number != XML_SCHEMAS_ANYSIMPLETYPE) {
    type->flags |= XML_SCHEMAS_TYPE_VARIETY_ATOMIC;
  }
  if (xmlHashAddEntry2(gBank, type->name, kXsdNamespace, type) != 0) {
    // Only the table owns the records: one it does not hold would never be freed.
    typeErrMemory(nullptr, "could not initialize basic types");
    freeType(type);
    return nullptr;
  }
  type->builtInType = number;
  return type;
}

// anyType's content: a sequence holding one lax wildcard particle 0..unbounded, and a lax
// attribute wildcard.
bool initAnyTypeContent(xmlSchemaTypePtr anyType) {
  // Each part is linked or stored in a global before the next is allocated. On false the caller
  // runs releaseRegistry, which finds whatever was made so far; a part held only in a local would
  // be lost.
  gAnyOuter = newZeroed<xmlSchemaParticle>();
  if (gAnyOuter == nullptr) {
    typeErrMemory(nullptr, "allocating particle component");
    return false;
  }
  gAnyOuter->type = XML_SCHEMA_TYPE_PARTICLE;
  gAnyOuter->minOccurs = 1;
  gAnyOuter->maxOccurs = 1;
  anyType->subtypes = gAnyOuter;
  gAnySequence = newZeroed<xmlSchemaModelGroup>();
  if (gAnySequence == nullptr) {
    typeErrMemory(nullptr, "allocating model group component");
    return false;
  }
  gAnySequence->type = XML_SCHEMA_TYPE_SEQUENCE;
  gAnyOuter->children = gAnySequence;
  gAnyInner = newZeroed<xmlSchemaParticle>();
  if (gAnyInner == nullptr) {
    typeErrMemory(nullptr, "allocating particle component");
    return false;
  }
  gAnyInner->type = XML_SCHEMA_TYPE_PARTICLE;
  gAnyInner->minOccurs = 0;
  gAnyInner->maxOccurs = UNBOUNDED;
  gAnySequence->children = gAnyInner;
  auto *wildcard = newZeroed<xmlSchemaWildcard>();
  if (wildcard == nullptr) {
    typeErrMemory(nullptr, "allocating wildcard component");
    return false;
  }
  wildcard->type = XML_SCHEMA_TYPE_ANY;
  wildcard->any = 1;
  wildcard->processContents = XML_SCHEMAS_ANY_LAX;
  // Linked before the attribute wildcard is allocated, since releaseRegistry reaches this wildcard
  // only through gAnyInner.
  gAnyInner->children = wildcard;
  auto *attrWildcard = newZeroed<xmlSchemaWildcard>();
  if (attrWildcard == nullptr) {
    typeErrMemory(nullptr, "could not create an attribute wildcard on anyType");
    return false;
  }
  attrWildcard->any = 1;
  attrWildcard->processContents = XML_SCHEMAS_ANY_LAX;
  anyType->attributeWildcard = attrWildcard;
  return true;
}

// Fits freeType to the callback signature of xmlHashFree; the entry's name is not needed.
void freeTypeEntry(void *payload, xmlChar *) { freeType(static_cast<xmlSchemaTypePtr>(payload)); }

// Works on a partly built registry as well as a whole one, and leaves every global empty so that a
// later build starts afresh. The caller must hold gLock.
void releaseRegistry() {
  xmlSchemaTypePtr anyType = gTypes[XML_SCHEMAS_ANYTYPE];
  // Must come before the table is freed, as anyType's record belongs to it. Clearing the two links
  // leaves the record with no pointer to parts freed separately here.
  if (anyType != nullptr) {
    freeWildcard(anyType->attributeWildcard);
    anyType->attributeWildcard = nullptr;
    anyType->subtypes = nullptr;
  }
  // The wildcard hangs from the inner particle, so it has to be freed before that particle.
  if (gAnyInner != nullptr) freeWildcard(static_cast<xmlSchemaWildcardPtr>(gAnyInner->children));
  xmlFree(gAnyInner);
  xmlFree(gAnySequence);
  xmlFree(gAnyOuter);
  gAnyInner = nullptr;
  gAnySequence = nullptr;
  gAnyOuter = nullptr;
  xmlHashFree(gBank, freeTypeEntry);
  gBank = nullptr;
  for (auto &t : gTypes) t = nullptr;
  for (auto &t : gByInitial) t = nullptr;
  for (int &start : gInitialStart) start = 0;
}

// A counting sort of the records by first byte: count, turn counts into start positions, then
// place. With all types made, 11 names begin with a capital and three with 'a' (anyType,
// anySimpleType, anyURI), so the run for 'a' starts at 11 and the one for 'b' at 14.
void indexByInitial() {
  int count[256] = {};
  for (xmlSchemaTypePtr type : gTypes)
    if (type != nullptr) count[type->name[0]]++;
  for (int c = 0; c < 256; c++) gInitialStart[c + 1] = gInitialStart[c] + count[c];
  // A moving copy of the starts: placing a record advances its entry, while gInitialStart must
  // stay as it is for lookups.
  int next[256];
  for (int c = 0; c < 256; c++) next[c] = gInitialStart[c];
  for (xmlSchemaTypePtr type : gTypes)
    if (type != nullptr) gByInitial[next[type->name[0]]++] = type;
}

// Runs under gLock with all globals empty. If the table, anyType or its content cannot be made,
// everything is released and gReady stays false, so the next lookup tries again.
void buildRegistry() {
  // The size is only a starting one; the table takes more entries than that.
  gBank = xmlHashCreate(kRegistrySize);
  if (gBank == nullptr) {
    typeErrMemory(nullptr, "could not initialize basic types");
    return;
  }
  xmlSchemaTypePtr anyType = initBasicType("anyType", XML_SCHEMAS_ANYTYPE, nullptr);
  if (anyType == nullptr) {
    releaseRegistry();
    return;
  }
  // Stored before the loop below, whose first row, anySimpleType, looks its base up in this slot.
  gTypes[XML_SCHEMAS_ANYTYPE] = anyType;
  // anyType is its own base, so code climbing baseType must stop at anyType and not wait for null.
  anyType->baseType = anyType;
  anyType->contentType = XML_SCHEMA_CONTENT_MIXED;
  if (!initAnyTypeContent(anyType)) {
    releaseRegistry();
    return;
  }
  for (const BuiltIn &b : kBuiltIns) gTypes[b.number] = initBasicType(b.name, b.number, gTypes[b.base]);
  // For a list record, subtypes holds the item type; xmlSchemaGetBuiltInListSimpleTypeItemType
  // reads it back from there.
  auto setItem = [](xmlSchemaValType list, xmlSchemaValType item) {
    if (gTypes[list] != nullptr) gTypes[list]->subtypes = gTypes[item];
  };
  setItem(XML_SCHEMAS_ENTITIES, XML_SCHEMAS_ENTITY);
  setItem(XML_SCHEMAS_IDREFS, XML_SCHEMAS_IDREF);
  setItem(XML_SCHEMAS_NMTOKENS, XML_SCHEMAS_NMTOKEN);
  indexByInitial();
  // Must stay the last step: from here on other threads read the globals without the lock.
  gReady.store(true, std::memory_order_release);
}

}  // namespace

// Any int may be passed: numbers outside the table give -1, the same as anyType. Example:
// unsignedByte gives decimal.
int primitiveKindOf(int kind) { return kind >= 0 && kind < kTypeCount ? kPrimitiveKinds[kind] : -1; }

void typeErrMemory(xmlNodePtr node, const char *extra) {
  __xmlSimpleError(XML_FROM_DATATYPE, XML_ERR_NO_MEMORY, node, nullptr, extra);
}

// Only reports and returns, so the caller still has to choose its own result. The line number
// comes from the caller; the file name is fixed.
void unimplemented(int line) {
  (*__xmlGenericError())(*__xmlGenericErrorContext(), "Unimplemented block at %s:%d\n", "xmlschemastypes", line);
}

}  // namespace quorle::schemas

using namespace quorle::schemas;

extern "C" {

// After the first build this costs one atomic load. It returns nothing, so callers must test
// gReady afterwards to learn whether the build worked.
void xmlSchemaInitTypes(void) {
  if (gReady.load(std::memory_order_acquire)) return;
  pthread_mutex_lock(&gLock);
  // Checked again under the lock, since another thread may have finished the build while this one
  // waited. The mutex already orders the memory, so a relaxed load is enough.
  if (!gReady.load(std::memory_order_relaxed)) buildRegistry();
  pthread_mutex_unlock(&gLock);
}

// Does nothing when no registry is ready. Type pointers handed out earlier dangle afterwards, and
// a later lookup builds new records.
void xmlSchemaCleanupTypes(void) {
  pthread_mutex_lock(&gLock);
  if (gReady.load(std::memory_order_relaxed)) {
    gReady.store(false, std::memory_order_relaxed);
    releaseRegistry();
  }
  pthread_mutex_unlock(&gLock);
}

xmlSchemaTypePtr xmlSchemaGetPredefinedType(const xmlChar *name, const xmlChar *ns) {
  xmlSchemaInitTypes();
  if (name == nullptr || !gReady.load(std::memory_order_acquire)) return nullptr;
  // Every type of the bank is indexed by its name's first byte too: scanning those few names is
  // cheaper than hashing the namespace's long name.
  if (xmlStrEqual(ns, kXsdNamespace)) {
    // An empty name selects the run for byte 0, which is empty, and so gives null.
    for (int i = gInitialStart[name[0]]; i < gInitialStart[name[0] + 1]; i++)
      if (xmlStrEqual(gByInitial[i]->name, name)) return gByInitial[i];
    return nullptr;
  }
  return static_cast<xmlSchemaTypePtr>(xmlHashLookup2(gBank, name, ns));
}

xmlSchemaTypePtr xmlSchemaGetBuiltInType(xmlSchemaValType type) {
  xmlSchemaInitTypes();
  // anyType lies inside the range and is returned like the others; XML_SCHEMAS_UNKNOWN lies below
  // it and gives null.
  if (type < XML_SCHEMAS_STRING || type > XML_SCHEMAS_ANYSIMPLETYPE) return nullptr;
  if (!gReady.load(std::memory_order_acquire)) return nullptr;
  return gTypes[type];
}

// For example, NMTOKENS gives the NMTOKEN record. Null stands for every other type, so it does not
// tell a non-list from a bad argument.
xmlSchemaTypePtr xmlSchemaGetBuiltInListSimpleTypeItemType(xmlSchemaTypePtr type) {
  if (type == nullptr || type->type != XML_SCHEMA_TYPE_BASIC) return nullptr;
  switch (type->builtInType) {
    case XML_SCHEMAS_NMTOKENS:
    case XML_SCHEMAS_IDREFS:
    case XML_SCHEMAS_ENTITIES: return static_cast<xmlSchemaTypePtr>(type->subtypes);
    default: return nullptr;
  }
}

// Gives 1 when the facet applies, 0 when it does not and -1 when the type is null or not a basic
// one. The switch lists primitives only: derived kinds such as integer, and the lists, give 0 for
// every facet.
int xmlSchemaIsBuiltInTypeFacet(xmlSchemaTypePtr type, int facetType) {
  if (type == nullptr || type->type != XML_SCHEMA_TYPE_BASIC) return -1;
  // The bounds plus pattern, enumeration and whiteSpace, shared by the kinds whose values can be
  // compared by size; decimal adds its two digit facets.
  const bool ordered = facetType == XML_SCHEMA_FACET_PATTERN || facetType == XML_SCHEMA_FACET_ENUMERATION ||
                       facetType == XML_SCHEMA_FACET_WHITESPACE || facetType == XML_SCHEMA_FACET_MAXINCLUSIVE ||
                       facetType == XML_SCHEMA_FACET_MININCLUSIVE || facetType == XML_SCHEMA_FACET_MAXEXCLUSIVE ||
                       facetType == XML_SCHEMA_FACET_MINEXCLUSIVE;
  switch (type->builtInType) {
    case XML_SCHEMAS_BOOLEAN: return facetType == XML_SCHEMA_FACET_PATTERN || facetType == XML_SCHEMA_FACET_WHITESPACE;
    case XML_SCHEMAS_STRING:
    case XML_SCHEMAS_NOTATION:
    case XML_SCHEMAS_QNAME:
    case XML_SCHEMAS_ANYURI:
    case XML_SCHEMAS_BASE64BINARY:
    case XML_SCHEMAS_HEXBINARY:
      return facetType == XML_SCHEMA_FACET_LENGTH || facetType == XML_SCHEMA_FACET_MINLENGTH ||
             facetType == XML_SCHEMA_FACET_MAXLENGTH || facetType == XML_SCHEMA_FACET_PATTERN ||
             facetType == XML_SCHEMA_FACET_ENUMERATION || facetType == XML_SCHEMA_FACET_WHITESPACE;
    case XML_SCHEMAS_DECIMAL:
      return ordered || facetType == XML_SCHEMA_FACET_TOTALDIGITS || facetType == XML_SCHEMA_FACET_FRACTIONDIGITS;
    case XML_SCHEMAS_TIME:
    case XML_SCHEMAS_GDAY:
    case XML_SCHEMAS_GMONTH:
    case XML_SCHEMAS_GMONTHDAY:
    case XML_SCHEMAS_GYEAR:
    case XML_SCHEMAS_GYEARMONTH:
    case XML_SCHEMAS_DATE:
    case XML_SCHEMAS_DATETIME:
    case XML_SCHEMAS_DURATION:
    case XML_SCHEMAS_FLOAT:
    case XML_SCHEMAS_DOUBLE: return ordered;
    default: return 0;
  }
}

}  // extern "C"
