// The records of a RELAX NG grammar being parsed and compiled, shared by the parser, the document
// preparation, the pattern parser, the datatype libraries and the dumps.
#ifndef QUORLE_RELAXNG_INTERNAL_H
#define QUORLE_RELAXNG_INTERNAL_H

#include <cstdint>

#include "quorle/automata.h"
#include "quorle/hash.h"
#include "quorle/relaxng.h"
#include "quorle/tree.h"

namespace quorle::relaxng {

inline constexpr const char *kRngNs = "http://relaxng.org/ns/structure/1.0";
inline constexpr const char *kXsdNs = "http://www.w3.org/2001/XMLSchema-datatypes";
// Attributes may not be in the namespace of namespace declarations (RELAX NG section 4.16).
inline constexpr const char *kXmlnsNs = "http://www.w3.org/2000/xmlns";

// Deeper schemas are refused rather than walked recursively on the machine stack.
inline constexpr int kMaxNesting = 1000;
// Grammars larger than this once their references are expanded are refused: 4,194,304 patterns,
// about 48 times what DocBook 5 expands to.
inline constexpr uint64_t kMaxSimplifiedPatterns = uint64_t{1} << 22;

enum Kind : int {
  kNoop = -1,
  kEmpty = 0,
  kNotAllowed,
  kExcept,
  kText,
  kElement,
  kData,
  kParam,
  kValue,
  kList,
  kAttribute,
  kDefine,
  kRef,
  kExternalRef,
  kParentRef,
  kOptional,
  kZeroOrMore,
  kOneOrMore,
  kChoice,
  kGroup,
  kInterleave,
  kStart
};

// Marks of a definition (its dflags).
enum DefineMark : short {
  kMarkNullable = 1,
  kMarkNotNullable = 2,
  kMarkIndeterminist = 4,
  kMarkMixed = 8,
  kMarkTriable = 16,
  kMarkProcessed = 32,
  kMarkCompileable = 64,
  kMarkNotCompileable = 128,
  kMarkFiltered = 256,  // a choice without triage whose data is its branch filter
  kMarkContentTakesNoAttribute = 512,  // an element whose attributes are all in its attribute list
  kMarkMissingKnown = 1024,  // a choice whose `missing` element is found
  kMarkRefusing = 2048,  // a choice whose filter says which branches refuse a child
  kMarkLeadKnown = 4096,  // an optional or a repetition whose `lead` is set
  kMarkRepeatsBranch = 8192  // a choice's branch whose walk goes where an earlier branch's goes
};

// Parse flags, handed down the pattern walks.
enum ParseFlag : int {
  kInAttribute = 1,
  kInOneOrMore = 2,
  kInList = 4,
  kInDataExcept = 8,
  kInStart = 16,
  kInOneOrMoreGroup = 32,
  kInOneOrMoreInterleave = 64,
  kInExternalRef = 128,
  kInAnyExcept = 256,
  kInNsExcept = 512
};

// Parser error numbers (domain 18).
enum ParserError : int {
  kErrInternal = 1,
  kErrMemory = 2,
  kErrAttrMultipleChildren = 1002,
  kErrAttrContent = 1003,
  kErrAttrEmpty = 1004,
  kErrAttrNoop = 1005,
  kErrChoiceContent = 1006,
  kErrChoiceEmpty = 1007,
  kErrCreateFailure = 1008,
  kErrDataContent = 1009,
  kErrDefChoiceInterleave = 1010,
  kErrDefineCreate = 1011,
  kErrDefineEmpty = 1012,
  kErrDefineNameMissing = 1014,
  kErrElemContentEmpty = 1017,
  kErrElemContentError = 1018,
  kErrElementName = 1019,
  kErrElemNoContent = 1020,
  kErrEmptyConstruct = 1022,
  kErrEmptyContent = 1023,
  kErrEmptyNotEmpty = 1024,
  kErrEmpty = 1025,
  kErrExceptEmpty = 1027,
  kErrExceptMissing = 1028,
  kErrExceptMultiple = 1029,
  kErrExceptNoContent = 1030,
  kErrExternalRefEmpty = 1031,
  kErrForbiddenAttribute = 1034,
  kErrForeignElement = 1035,
  kErrGrammarContent = 1036,
  kErrGrammarEmpty = 1037,
  kErrGrammarMissing = 1038,
  kErrGrammarNoStart = 1039,
  kErrIncludeEmpty = 1042,
  kErrInterleaveAdd = 1045,
  kErrInterleaveCreate = 1046,
  kErrInterleaveEmpty = 1048,
  kErrInvalidDefineName = 1049,
  kErrInvalidUri = 1050,
  kErrInvalidValue = 1051,
  kErrMissingHref = 1052,
  kErrNeedCombine = 1054,
  kErrNotAllowedNotEmpty = 1055,
  kErrNsNameNoNs = 1057,
  kErrParamForbidden = 1058,
  kErrParamNameMissing = 1059,
  kErrParentRefCreate = 1060,
  kErrParentRefNameInvalid = 1061,
  kErrParentRefNoName = 1062,
  kErrParentRefNoParent = 1063,
  kErrParentRefNotEmpty = 1064,
  kErrParseError = 1065,
  kErrPatAnyNameExceptAnyName = 1066,
  kErrPatNsNameExceptAnyName = 1084,
  kErrPatNsNameExceptNsName = 1085,
  kErrPrefixUndefined = 1097,
  kErrRefCreate = 1098,
  kErrRefCycle = 1099,
  kErrRefNameInvalid = 1100,
  kErrRefNoDef = 1101,
  kErrRefNoName = 1102,
  kErrRefNotEmpty = 1103,
  kErrStartChoiceAndInterleave = 1104,
  kErrStartContent = 1105,
  kErrStartEmpty = 1106,
  kErrStartMissing = 1107,
  kErrTextExpected = 1108,
  kErrTextHasChild = 1109,
  kErrTypeMissing = 1110,
  kErrTypeNotFound = 1111,
  kErrTypeValue = 1112,
  kErrUnknownAttribute = 1113,
  kErrUnknownCombine = 1114,
  kErrUnknownConstruct = 1115,
  kErrUnknownTypeLib = 1116,
  kErrUriFragment = 1117,
  kErrUriNotAbsolute = 1118,
  kErrValueNoContent = 1120,
  kErrXmlnsName = 1121,
  kErrXmlNs = 1122
};

}  // namespace quorle::relaxng

// A datatype library: its functions answer as the registry's callers expect (have 1/0/-1, check
// 1 valid / 0 invalid / 2 duplicate ID / -1 error, compare 1 equal / 0 different / -1 error, facet 0
// satisfied).
typedef int (*xmlRelaxNGTypeHave)(void *data, const xmlChar *type);
typedef int (*xmlRelaxNGTypeCheck)(void *data, const xmlChar *type, const xmlChar *value, void **result,
                                   xmlNodePtr node);
typedef int (*xmlRelaxNGTypeCompare)(void *data, const xmlChar *type, const xmlChar *value1, xmlNodePtr ctxt1,
                                     void *comp1, const xmlChar *value2, xmlNodePtr ctxt2);
typedef int (*xmlRelaxNGFacetCheck)(void *data, const xmlChar *type, const xmlChar *facet, const xmlChar *val,
                                    const xmlChar *strval, void *value);
typedef void (*xmlRelaxNGTypeFree)(void *data, void *result);

struct xmlRelaxNGTypeLibrary {
  xmlChar *namespaceUri;
  void *data;
  xmlRelaxNGTypeHave have;
  xmlRelaxNGTypeCheck check;
  xmlRelaxNGTypeCompare comp;
  xmlRelaxNGFacetCheck facet;
  xmlRelaxNGTypeFree freef;
};

struct _xmlRelaxNGDefine {
  int type;
  xmlNodePtr node;
  xmlChar *name;
  xmlChar *ns;
  xmlChar *value;
  void *data;
  _xmlRelaxNGDefine *content;
  _xmlRelaxNGDefine *parent;
  _xmlRelaxNGDefine *next;
  _xmlRelaxNGDefine *attrs;
  _xmlRelaxNGDefine *nameClass;
  _xmlRelaxNGDefine *nextHash;
  short depth;
  short dflags;
  void *contModel;
  // A choice that fails alike on every way it is walked with no child left, naming this element
  // as missing: its first branch's first.
  _xmlRelaxNGDefine *missing;
  // Where a walk of this definition goes: through references and defines of one member, set
  // once the grammar is compiled.
  _xmlRelaxNGDefine *reached;
  // What the content of an optional or a repetition starts with (see contentLead), set once the
  // grammar is compiled.
  _xmlRelaxNGDefine *lead;
};
typedef _xmlRelaxNGDefine xmlRelaxNGDefine;
typedef xmlRelaxNGDefine *xmlRelaxNGDefinePtr;

// One member of an interleave with the element (and text) and attribute definitions it can start
// with; both arrays end with a null entry.
struct xmlRelaxNGPartitionGroup {
  xmlRelaxNGDefinePtr rule;
  xmlRelaxNGDefinePtr *defs;
  xmlRelaxNGDefinePtr *attrs;
  int nullable;  // the rule may match nothing
};

// Marks of a partition.
// (The third says that no member takes a child and each may match nothing; the fourth that no
// member takes a child and one takes an attribute.)
enum PartitionMark : int {
  kPartDeterminist = 1,
  kPartNeedsCheck = 2,
  kPartOptionalAttributes = 4,
  kPartAttributesOnly = 8
};

// The members of an interleave and the table routing a child to the member that takes it (the
// payload is the member's index plus one).
struct xmlRelaxNGPartition {
  int nbgroups;
  xmlHashTablePtr triage;
  int flags;
  xmlRelaxNGPartitionGroup **groups;
};

// The branches of a choice that cannot be routed by one table, with the names each can start
// with: a branch that must take a child, and whose children are only elements and text, is tried
// only for a child it names. The table maps (name, namespace) and ("#text", none) to the
// ascending indices of the branches naming it. In a refusing filter (a choice that is
// determinist but has a branch without elements), the branches not always tried are those that
// start at an element or a choice and refuse a child they do not name at once.
struct xmlRelaxNGBranchList {
  int count;
  struct {
    int index;
    // The one element of that name the branch is, when it is only alternatives of elements.
    xmlRelaxNGDefinePtr leaf;
  } items[1];
};
struct xmlRelaxNGChoiceFilter {
  int count;
  xmlRelaxNGDefinePtr *branches;
  unsigned char *always;
  int nbAlways;  // the branches always tried, and the first of them
  int firstAlways;
  int *alwaysIndex;  // the indices of those branches, ascending
  xmlHashTablePtr starts;
  // A refusing filter's branches that refuse a child they do not name: where their walk starts
  // (an element, a choice or a notAllowed); none for the others.
  xmlRelaxNGDefinePtr *heads;
};

struct xmlRelaxNGGrammar {
  xmlRelaxNGGrammar *parent;
  xmlRelaxNGGrammar *children;
  xmlRelaxNGGrammar *next;
  xmlRelaxNGDefinePtr start;
  xmlHashTablePtr defs;
  xmlHashTablePtr refs;
};

struct xmlRelaxNGDocument;

struct _xmlRelaxNG {
  void *_private;
  xmlRelaxNGGrammar *topgrammar;
  xmlDocPtr doc;
  int idref;
  xmlRelaxNGDocument *documents;
  struct xmlRelaxNGInclude *includes;
  int defNr;
  xmlRelaxNGDefinePtr *defTab;
};

struct xmlRelaxNGDocument {
  xmlRelaxNGDocument *next;
  xmlChar *href;
  xmlDocPtr doc;
  xmlRelaxNGDefinePtr content;
  xmlRelaxNGPtr schema;
};

struct xmlRelaxNGInclude {
  xmlRelaxNGInclude *next;
  xmlChar *href;
  xmlDocPtr doc;
};

struct _xmlRelaxNGParserCtxt {
  void *userData;
  xmlRelaxNGValidityErrorFunc error;
  xmlRelaxNGValidityWarningFunc warning;
  xmlStructuredErrorFunc serror;
  xmlRelaxNGGrammar *grammar;
  xmlRelaxNGGrammar *parentgrammar;
  int flags;
  int nbErrors;
  int nbWarnings;
  int nbInterleaves;
  xmlHashTablePtr interleaves;
  xmlRelaxNGDocument *documents;
  xmlRelaxNGInclude *includes;
  xmlChar *URL;
  xmlDocPtr document;
  int defNr;
  int defMax;
  xmlRelaxNGDefinePtr *defTab;
  const char *buffer;
  int size;
  int idref;
  int crng;
  int freedoc;
  int depth;  // nesting of the pattern walk, bounded by kMaxNesting
  xmlAutomataPtr am;  // the automaton being built, and its current state
  xmlAutomataStatePtr state;
};

namespace quorle::relaxng {

// Reporting: every parser error goes to the context's callbacks in domain 18 and is counted.
void parserError(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node, int code, const char *msg, const xmlChar *s1 = nullptr,
                 const xmlChar *s2 = nullptr);
void parserMemoryError(xmlRelaxNGParserCtxtPtr ctxt, const char *extra);

// Records owned by the context's definition table.
xmlRelaxNGDefinePtr newDefine(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr node);
xmlRelaxNGGrammar *newGrammar(xmlRelaxNGParserCtxtPtr ctxt);
void freeGrammar(xmlRelaxNGGrammar *grammar);
void freeDefine(xmlRelaxNGDefinePtr define);

// True for an element of the RELAX NG structure namespace with that local name.
bool isRng(const xmlNode *node, const char *name);
bool isRngElement(const xmlNode *node);
// Removes leading and trailing white space in place.
void stripName(xmlChar *value);

// Preparation of a schema document in place; none when it has no root element.
xmlDocPtr prepareDocument(xmlRelaxNGParserCtxtPtr ctxt, xmlDocPtr doc);

// Pattern parsing.
xmlRelaxNGDefinePtr parsePatterns(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr nodes, bool group);
xmlRelaxNGPtr parseDocument(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr root);
int parseGrammarContent(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr nodes);
xmlRelaxNGGrammar *parseGrammar(xmlRelaxNGParserCtxtPtr ctxt, xmlNodePtr nodes);
int registerInterleave(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGDefinePtr def, int addCode, int createCode);

// Simplification and the restriction checks from the top start; the overlap checks of every
// interleave loaded.
void simplifyAndCheck(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGGrammar *top);
void checkInterleaves(xmlRelaxNGParserCtxtPtr ctxt);
void freePartition(xmlRelaxNGPartition *partition);
void freeChoiceFilter(xmlRelaxNGChoiceFilter *filter);

// Whether the grammar, its references expanded, stays within kMaxSimplifiedPatterns patterns;
// reports the error when it does not.
bool grammarWithinBound(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGDefinePtr start);
// Compiles what can be compiled below the start wrapper into the core's automata.
void compileContentModels(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGDefinePtr start);
// The definition a walk of `def` goes to, through references and defines of one member.
xmlRelaxNGDefinePtr throughReferences(xmlRelaxNGDefinePtr def);
// Sets where a walk of each definition of the grammar goes, what the content of each optional
// and repetition starts with, and which branches of a choice repeat an earlier one.
void linkReferences(xmlRelaxNGParserCtxtPtr ctxt);
// What the content of an optional or a repetition starts with, through references: the attribute
// it holds alone (for an optional, only one of a single name); otherwise, for an optional, the
// element, choice or notAllowed its first members lead to, and for a repetition the element of a
// single name it holds alone. Null for none, and for other definitions.
xmlRelaxNGDefinePtr contentLead(xmlRelaxNGDefinePtr def);

// Whether a name class (an element or attribute definition, an except or a choice) accepts a
// name; the namespace is the empty string for none.
bool nameClassMatches(const xmlRelaxNGDefine *nc, const xmlChar *name, const xmlChar *ns);

// Datatype libraries.
// Whether an XML Schema datatype takes the parameter: a facet it names with a value that fits.
bool schemaParamAllowed(const xmlChar *type, const xmlChar *name, const xmlChar *value);
xmlRelaxNGTypeLibrary *lookupTypeLibrary(const xmlChar *uri);
xmlChar *normalizeToken(const xmlChar *value);
// Whether two texts are equal once each is normalised as a token, compared in place.
bool tokensEqual(const xmlChar *a, const xmlChar *b);

}  // namespace quorle::relaxng

#endif
