/* XML Schema components: the kind numbers that head every component record, the records callers read
   (types, declarations, groups, particles, wildcards, facets, identity constraints) and their flags. */
#ifndef QUORLE_SCHEMA_COMPONENTS_H
#define QUORLE_SCHEMA_COMPONENTS_H

#include "quorle/regexp.h"
#include "quorle/strings.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Defines the records that make up a compiled XML Schema and the numbers that tell them apart.
   Component records begin with a kind from this enumeration, so code holding an untyped pointer
   can read the kind first and then cast; the small link, selector and annotation records and the
   schema itself have no such head. Content nests through particles: a type's content leads to a
   particle, the particle to its term, and a model group term to a further list of particles. The
   schema record holds hash tables for the components and the dictionary. Flag words are separate
   per record, and the same bit means different things in different ones. */
typedef enum {
  XML_SCHEMA_TYPE_BASIC = 1,
  XML_SCHEMA_TYPE_ANY = 2,
  XML_SCHEMA_TYPE_FACET = 3,
  XML_SCHEMA_TYPE_SIMPLE = 4,
  XML_SCHEMA_TYPE_COMPLEX = 5,
  XML_SCHEMA_TYPE_SEQUENCE = 6,
  XML_SCHEMA_TYPE_CHOICE = 7,
  XML_SCHEMA_TYPE_ALL = 8,
  XML_SCHEMA_TYPE_SIMPLE_CONTENT = 9,
  XML_SCHEMA_TYPE_COMPLEX_CONTENT = 10,
  XML_SCHEMA_TYPE_UR = 11,
  XML_SCHEMA_TYPE_RESTRICTION = 12,
  XML_SCHEMA_TYPE_EXTENSION = 13,
  XML_SCHEMA_TYPE_ELEMENT = 14,
  XML_SCHEMA_TYPE_ATTRIBUTE = 15,
  XML_SCHEMA_TYPE_ATTRIBUTEGROUP = 16,
  XML_SCHEMA_TYPE_GROUP = 17,
  XML_SCHEMA_TYPE_NOTATION = 18,
  XML_SCHEMA_TYPE_LIST = 19,
  XML_SCHEMA_TYPE_UNION = 20,
  XML_SCHEMA_TYPE_ANY_ATTRIBUTE = 21,
  XML_SCHEMA_TYPE_IDC_UNIQUE = 22,
  XML_SCHEMA_TYPE_IDC_KEY = 23,
  XML_SCHEMA_TYPE_IDC_KEYREF = 24,
  XML_SCHEMA_TYPE_PARTICLE = 25,
  XML_SCHEMA_TYPE_ATTRIBUTE_USE = 26,
  /* Facet kinds start at 1000, well clear of the component kinds, which end at 26, so the two
     families can be told apart by range. */
  XML_SCHEMA_FACET_MININCLUSIVE = 1000,
  XML_SCHEMA_FACET_MINEXCLUSIVE = 1001,
  XML_SCHEMA_FACET_MAXINCLUSIVE = 1002,
  XML_SCHEMA_FACET_MAXEXCLUSIVE = 1003,
  XML_SCHEMA_FACET_TOTALDIGITS = 1004,
  XML_SCHEMA_FACET_FRACTIONDIGITS = 1005,
  XML_SCHEMA_FACET_PATTERN = 1006,
  XML_SCHEMA_FACET_ENUMERATION = 1007,
  XML_SCHEMA_FACET_WHITESPACE = 1008,
  XML_SCHEMA_FACET_LENGTH = 1009,
  XML_SCHEMA_FACET_MAXLENGTH = 1010,
  XML_SCHEMA_FACET_MINLENGTH = 1011,
  /* Kinds from 2000 mark helper records that stand in for a component: a reference by name and a
     prohibited attribute use. */
  XML_SCHEMA_EXTRA_QNAMEREF = 2000,
  XML_SCHEMA_EXTRA_ATTR_USE_PROHIB = 2001
} xmlSchemaTypeType;

/* Another name for the same enumeration, so values pass between the two without a cast. */
typedef xmlSchemaTypeType xmlSchemaComponentKind;

/* Unknown is zero, so a zero-filled type record starts with its content kind undecided. */
typedef enum {
  XML_SCHEMA_CONTENT_UNKNOWN = 0,
  XML_SCHEMA_CONTENT_EMPTY = 1,
  XML_SCHEMA_CONTENT_ELEMENTS = 2,
  XML_SCHEMA_CONTENT_MIXED = 3,
  XML_SCHEMA_CONTENT_SIMPLE = 4,
  XML_SCHEMA_CONTENT_MIXED_OR_ELEMENTS = 5,
  XML_SCHEMA_CONTENT_BASIC = 6,
  XML_SCHEMA_CONTENT_ANY = 7
} xmlSchemaContentType;

/* maxOccurs "unbounded". */
#define UNBOUNDED (1 << 30)

/* Type flags. */
#define XML_SCHEMAS_TYPE_MIXED (1 << 0)
/* The derivation method is held as two bits, although a type is derived by one method at a time;
   setting one should go with leaving the other clear. */
#define XML_SCHEMAS_TYPE_DERIVATION_METHOD_EXTENSION (1 << 1)
#define XML_SCHEMAS_TYPE_DERIVATION_METHOD_RESTRICTION (1 << 2)
#define XML_SCHEMAS_TYPE_GLOBAL (1 << 3)
/* The three variety bits describe alternatives, not a combination: a simple type is a list, a
   union or atomic. */
#define XML_SCHEMAS_TYPE_VARIETY_LIST (1 << 6)
#define XML_SCHEMAS_TYPE_VARIETY_UNION (1 << 7)
#define XML_SCHEMAS_TYPE_VARIETY_ATOMIC (1 << 8)
#define XML_SCHEMAS_TYPE_FINAL_EXTENSION (1 << 9)
#define XML_SCHEMAS_TYPE_FINAL_RESTRICTION (1 << 10)
#define XML_SCHEMAS_TYPE_FINAL_LIST (1 << 11)
#define XML_SCHEMAS_TYPE_FINAL_UNION (1 << 12)
#define XML_SCHEMAS_TYPE_BUILTIN_PRIMITIVE (1 << 14)
#define XML_SCHEMAS_TYPE_BLOCK_EXTENSION (1 << 18)
#define XML_SCHEMAS_TYPE_BLOCK_RESTRICTION (1 << 19)
#define XML_SCHEMAS_TYPE_ABSTRACT (1 << 20)
#define XML_SCHEMAS_TYPE_HAS_FACETS (1 << 27)
/* Bit 30 is the highest that fits a 32-bit signed int without touching the sign, so flags has no
   room above it. */
#define XML_SCHEMAS_TYPE_REDEFINED (1 << 30)

/* Element declaration flags. */
#define XML_SCHEMAS_ELEM_NILLABLE (1 << 0)
/* Bit 1 here means global, while bit 1 of a type's flags means derived by extension. Test these
   constants against an element's flags only. */
#define XML_SCHEMAS_ELEM_GLOBAL (1 << 1)
#define XML_SCHEMAS_ELEM_DEFAULT (1 << 2)
#define XML_SCHEMAS_ELEM_FIXED (1 << 3)
#define XML_SCHEMAS_ELEM_ABSTRACT (1 << 4)
#define XML_SCHEMAS_ELEM_TOPLEVEL (1 << 5)
#define XML_SCHEMAS_ELEM_BLOCK_EXTENSION (1 << 11)
#define XML_SCHEMAS_ELEM_BLOCK_RESTRICTION (1 << 12)
#define XML_SCHEMAS_ELEM_BLOCK_SUBSTITUTION (1 << 13)
#define XML_SCHEMAS_ELEM_FINAL_EXTENSION (1 << 15)
#define XML_SCHEMAS_ELEM_FINAL_RESTRICTION (1 << 16)

/* Attribute declaration, attribute use, attribute group and model group definition flags. */
#define XML_SCHEMAS_ATTR_GLOBAL (1 << 0)
/* For declarations, fixed is bit 9. For uses, below, it is bit 0, which in a declaration means
   global, so the two constants must not be exchanged. */
#define XML_SCHEMAS_ATTR_FIXED (1 << 9)
#define XML_SCHEMA_ATTR_USE_FIXED (1 << 0)
#define XML_SCHEMAS_ATTRGROUP_GLOBAL (1 << 1)
#define XML_SCHEMAS_ATTRGROUP_REDEFINED (1 << 3)
#define XML_SCHEMAS_ATTRGROUP_HAS_REFS (1 << 4)
/* Has the value 2, the same as XML_SCHEMAS_ATTRGROUP_GLOBAL; the attribute group's own redefined
   flag is 8. */
#define XML_SCHEMA_MODEL_GROUP_DEF_REDEFINED (1 << 1)

/* Attribute use kinds. */
#define XML_SCHEMAS_ATTR_USE_PROHIBITED 0
/* These are plain values to compare with ==, not bits. Prohibited is 0, so a zeroed field reads as
   prohibited and not as unset. */
#define XML_SCHEMAS_ATTR_USE_REQUIRED 1
#define XML_SCHEMAS_ATTR_USE_OPTIONAL 2

/* Wildcard processing. */
#define XML_SCHEMAS_ANY_SKIP 1
#define XML_SCHEMAS_ANY_LAX 2
/* Compare for equality: 3 has the bits of both skip (1) and lax (2), so a bit test would match
   strict as well. */
#define XML_SCHEMAS_ANY_STRICT 3

/* Schema record flags. */
#define XML_SCHEMAS_QUALIF_ELEM (1 << 0)
#define XML_SCHEMAS_QUALIF_ATTR (1 << 1)
/* The final defaults are bits 2 to 5 here but bits 9 to 12 in a type's flags, so they cannot be
   copied across unchanged: extension is 4 in the schema and 512 in the type. */
#define XML_SCHEMAS_FINAL_DEFAULT_EXTENSION (1 << 2)
#define XML_SCHEMAS_FINAL_DEFAULT_RESTRICTION (1 << 3)
#define XML_SCHEMAS_FINAL_DEFAULT_LIST (1 << 4)
#define XML_SCHEMAS_FINAL_DEFAULT_UNION (1 << 5)
#define XML_SCHEMAS_BLOCK_DEFAULT_EXTENSION (1 << 6)
#define XML_SCHEMAS_BLOCK_DEFAULT_RESTRICTION (1 << 7)
/* Has a counterpart among the element flags but none among the type flags, because blocking
   substitution applies to elements. */
#define XML_SCHEMAS_BLOCK_DEFAULT_SUBSTITUTION (1 << 8)
#define XML_SCHEMAS_INCLUDING_CONVERT_NS (1 << 9)

/* Declaring the tags is enough for the pointer fields below, so their headers need not be included
   here. */
struct _xmlSchemaVal;
struct _xmlPattern;
struct _xmlHashTable;
struct _xmlDict;

typedef struct _xmlSchemaAnnot xmlSchemaAnnot;
typedef xmlSchemaAnnot *xmlSchemaAnnotPtr;
struct _xmlSchemaAnnot {
  struct _xmlSchemaAnnot *next;
  xmlNodePtr content;
};

typedef struct _xmlSchemaFacet xmlSchemaFacet;
typedef xmlSchemaFacet *xmlSchemaFacetPtr;
/* Keeps the facet in several forms: value is the text, val a computed value and regexp a compiled
   expression. next chains facets into a single list, so a facet cannot join a second list through
   it. */
struct _xmlSchemaFacet {
  xmlSchemaTypeType type;
  struct _xmlSchemaFacet *next;
  const xmlChar *value;
  xmlSchemaAnnotPtr annot;
  xmlNodePtr node;
  int fixed;
  int whitespace;
  struct _xmlSchemaVal *val;
  xmlRegexpPtr regexp;
};

typedef struct _xmlSchemaFacetLink xmlSchemaFacetLink;
typedef xmlSchemaFacetLink *xmlSchemaFacetLinkPtr;
/* A separate link node lets one facet appear in several lists at once, which its own next pointer
   could not do. */
struct _xmlSchemaFacetLink {
  struct _xmlSchemaFacetLink *next;
  xmlSchemaFacetPtr facet;
};

typedef struct _xmlSchemaType xmlSchemaType;
typedef xmlSchemaType *xmlSchemaTypePtr;

typedef struct _xmlSchemaTypeLink xmlSchemaTypeLink;
typedef xmlSchemaTypeLink *xmlSchemaTypeLinkPtr;
/* Serves types as the facet link serves facets: a type can be a member of several unions without
   its own next being disturbed. */
struct _xmlSchemaTypeLink {
  struct _xmlSchemaTypeLink *next;
  xmlSchemaTypePtr type;
};

typedef struct _xmlSchemaWildcardNs xmlSchemaWildcardNs;
typedef xmlSchemaWildcardNs *xmlSchemaWildcardNsPtr;
struct _xmlSchemaWildcardNs {
  struct _xmlSchemaWildcardNs *next;
  const xmlChar *value;
};

typedef struct _xmlSchemaWildcard xmlSchemaWildcard;
typedef xmlSchemaWildcard *xmlSchemaWildcardPtr;
/* An XML Schema wildcard allows any namespace, a listed set, or everything but a given one; any,
   nsSet and negNsSet hold these three forms. */
struct _xmlSchemaWildcard {
  xmlSchemaTypeType type;
  xmlSchemaAnnotPtr annot;
  xmlNodePtr node;
  int processContents;
  int any;
  xmlSchemaWildcardNsPtr nsSet;
  xmlSchemaWildcardNsPtr negNsSet;
};

struct _xmlSchemaType {
  xmlSchemaTypeType type;
  struct _xmlSchemaType *next;
  const xmlChar *name;
  xmlSchemaAnnotPtr annot;
  void *subtypes; /* content: a particle, an item type or the first member type */
  xmlNodePtr node;
  int flags;
  xmlSchemaContentType contentType;
  /* The base is held twice: as a name and namespace, which can be recorded before the target is
     found, and as the direct pointer baseType. */
  const xmlChar *base;
  const xmlChar *baseNs;
  struct _xmlSchemaType *baseType;
  xmlSchemaFacetPtr facets;
  xmlSchemaWildcardPtr attributeWildcard;
  int builtInType;
  xmlSchemaTypeLinkPtr memberTypes;
  /* A list of links, where facets is a list of the facet records themselves, so this one can
     include facets that already sit on another type's list. */
  xmlSchemaFacetLinkPtr facetSet;
  struct _xmlSchemaType *contentTypeDef;
  xmlRegexpPtr contModel;
  const xmlChar *targetNamespace;
  void *attrUses;
};

typedef struct _xmlSchemaIDCSelect xmlSchemaIDCSelect;
typedef xmlSchemaIDCSelect *xmlSchemaIDCSelectPtr;
/* One record type serves an identity constraint's selector and its fields; the text in xpath is
   kept beside the compiled pattern. */
struct _xmlSchemaIDCSelect {
  struct _xmlSchemaIDCSelect *next;
  int index;
  const xmlChar *xpath;
  struct _xmlPattern *xpathComp;
};

typedef struct _xmlSchemaQNameRef xmlSchemaQNameRef;
typedef xmlSchemaQNameRef *xmlSchemaQNameRefPtr;
/* type marks the record as a reference, while itemType gives the kind of component referred to.
   item is untyped, so itemType has to be consulted before casting it. */
struct _xmlSchemaQNameRef {
  xmlSchemaTypeType type;
  void *item;
  xmlSchemaTypeType itemType;
  const xmlChar *name;
  const xmlChar *targetNamespace;
  xmlNodePtr node;
};

typedef struct _xmlSchemaIDC xmlSchemaIDC;
typedef xmlSchemaIDC *xmlSchemaIDCPtr;
/* Covers unique, key and keyref, told apart by type. ref matters for a keyref, which in XML Schema
   refers to another constraint; nbFields must be kept in step with the fields list. */
struct _xmlSchemaIDC {
  xmlSchemaTypeType type;
  xmlSchemaAnnotPtr annot;
  struct _xmlSchemaIDC *next;
  xmlNodePtr node;
  const xmlChar *name;
  const xmlChar *targetNamespace;
  xmlSchemaIDCSelectPtr selector;
  xmlSchemaIDCSelectPtr fields;
  int nbFields;
  xmlSchemaQNameRefPtr ref;
};

typedef struct _xmlSchemaElement xmlSchemaElement;
typedef xmlSchemaElement *xmlSchemaElementPtr;
struct _xmlSchemaElement {
  xmlSchemaTypeType type;
  const xmlChar *name;
  xmlSchemaAnnotPtr annot;
  xmlSchemaTypePtr subtypes; /* the type definition */
  xmlNodePtr node;
  int flags;
  const xmlChar *targetNamespace;
  const xmlChar *namedType;
  const xmlChar *namedTypeNs;
  const xmlChar *substGroup;
  const xmlChar *substGroupNs;
  /* The text alone does not say whether it is a default or a fixed value; the DEFAULT and FIXED
     bits in flags do. */
  const xmlChar *value;
  struct _xmlSchemaElement *refDecl; /* the substitution group head */
  xmlRegexpPtr contModel;
  struct _xmlSchemaVal *defVal;
  xmlSchemaIDCPtr idcs;
};

typedef struct _xmlSchemaAttribute xmlSchemaAttribute;
typedef xmlSchemaAttribute *xmlSchemaAttributePtr;
/* Declarations have a flag for fixed but none for default, so defValue has to be read together
   with that flag. */
struct _xmlSchemaAttribute {
  xmlSchemaTypeType type;
  const xmlChar *name;
  const xmlChar *typeName;
  const xmlChar *typeNs;
  xmlSchemaAnnotPtr annot;
  const xmlChar *defValue;
  xmlSchemaTypePtr subtypes; /* the type definition */
  xmlNodePtr node;
  const xmlChar *targetNamespace;
  int flags;
  struct _xmlSchemaVal *defVal;
};

typedef struct _xmlSchemaAttributeUse xmlSchemaAttributeUse;
typedef xmlSchemaAttributeUse *xmlSchemaAttributeUsePtr;
/* Separates using an attribute in a type from declaring it. The use has its own defValue and
   defVal, because XML Schema lets a use set a value constraint apart from the declaration's;
   occurs takes the attribute use kinds. */
struct _xmlSchemaAttributeUse {
  xmlSchemaTypeType type;
  xmlSchemaAnnotPtr annot;
  xmlSchemaAttributePtr attrDecl;
  int flags;
  xmlNodePtr node;
  int occurs;
  const xmlChar *defValue;
  struct _xmlSchemaVal *defVal;
};

typedef struct _xmlSchemaAttributeUseProhib xmlSchemaAttributeUseProhib;
typedef xmlSchemaAttributeUseProhib *xmlSchemaAttributeUseProhibPtr;
/* Holds a name and namespace in place of a declaration pointer, so matching goes by comparing
   names. */
struct _xmlSchemaAttributeUseProhib {
  xmlSchemaTypeType type;
  xmlNodePtr node;
  const xmlChar *name;
  const xmlChar *targetNamespace;
};

typedef struct _xmlSchemaAttributeGroup xmlSchemaAttributeGroup;
typedef xmlSchemaAttributeGroup *xmlSchemaAttributeGroupPtr;
struct _xmlSchemaAttributeGroup {
  xmlSchemaTypeType type;
  const xmlChar *name;
  xmlSchemaAnnotPtr annot;
  xmlNodePtr node;
  int flags;
  xmlSchemaWildcardPtr attributeWildcard;
  const xmlChar *targetNamespace;
  void *attrUses;
};

typedef struct _xmlSchemaParticle xmlSchemaParticle;
typedef xmlSchemaParticle *xmlSchemaParticlePtr;
/* Occurrence limits belong to the particle, not to its term, so one term can be used in two places
   with different limits. children is untyped and needs its kind read before a cast. */
struct _xmlSchemaParticle {
  xmlSchemaTypeType type;
  xmlSchemaAnnotPtr annot;
  struct _xmlSchemaParticle *next;
  void *children; /* the term */
  int minOccurs;
  /* UNBOUNDED is 1073741824, an ordinary positive int, so comparing it with a count works unaided.
     Test for it before arithmetic: doubling it gives 2147483648, which overflows a 32-bit int. */
  int maxOccurs;
  xmlNodePtr node;
};

typedef struct _xmlSchemaModelGroup xmlSchemaModelGroup;
typedef xmlSchemaModelGroup *xmlSchemaModelGroupPtr;
/* The kind (sequence, choice or all) is the compositor. children is the first particle, and the
   others follow through next, in document order for a sequence. */
struct _xmlSchemaModelGroup {
  xmlSchemaTypeType type;
  xmlSchemaAnnotPtr annot;
  xmlSchemaParticlePtr children;
  xmlNodePtr node;
};

typedef struct _xmlSchemaModelGroupDef xmlSchemaModelGroupDef;
typedef xmlSchemaModelGroupDef *xmlSchemaModelGroupDefPtr;
/* The named wrapper: it points straight to a model group, without a particle between, so limits
   come from the place that refers to it. */
struct _xmlSchemaModelGroupDef {
  xmlSchemaTypeType type;
  xmlSchemaAnnotPtr annot;
  xmlSchemaModelGroupPtr children;
  const xmlChar *name;
  const xmlChar *targetNamespace;
  xmlNodePtr node;
  int flags;
};

typedef struct _xmlSchemaNotation xmlSchemaNotation;
typedef xmlSchemaNotation *xmlSchemaNotationPtr;
struct _xmlSchemaNotation {
  xmlSchemaTypeType type;
  const xmlChar *name;
  xmlSchemaAnnotPtr annot;
  const xmlChar *targetNamespace;
};

/* The compiled schema: one record for the main schema and one per imported namespace. */
typedef struct _xmlSchema xmlSchema;
typedef xmlSchema *xmlSchemaPtr;
struct _xmlSchema {
  const xmlChar *targetNamespace;
  xmlDocPtr doc;
  xmlSchemaAnnotPtr annot;
  int flags;
  /* Separate tables per kind keep XML Schema's symbol spaces apart: a type and an element may
     share a name without clashing. */
  struct _xmlHashTable *typeDecl;
  struct _xmlHashTable *attrDecl;
  struct _xmlHashTable *attrgrpDecl;
  struct _xmlHashTable *elemDecl;
  struct _xmlHashTable *notaDecl;
  struct _xmlHashTable *groupDecl;
  struct _xmlHashTable *idcDef;
  struct _xmlHashTable *schemasImports;
  struct _xmlDict *dict;
  void *includes;
  int preserve;
};

#ifdef __cplusplus
}
#endif

#endif
