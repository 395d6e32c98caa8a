// A readable listing of a compiled schema for debugging: its global types and elements, with the
// content models of complex types as indented particle trees. The trees are walked with a stack of
// our own, so deep models print without deep recursion.
#include <cstdio>

#include "model/model_internal.h"
#include "model/reporting.h"
#include "quorle/hash.h"
#include "quorle/memory.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"
#include "types/text_builder.h"

namespace quorle::schemas {

namespace {

// Lets xmlChar strings be passed to stdio. It is a cast without copy or conversion, so null stays
// null and has to be tested before printing.
const char *S(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

// Prints the text of the first annotation only; others chained through next are not followed.
void dumpAnnotation(FILE *out, const xmlSchemaAnnot *annot) {
  if (annot == nullptr) return;
  // xmlNodeGetContent returns a new string, which has to be freed below on both paths.
  xmlChar *content = xmlNodeGetContent(annot->content);
  if (content != nullptr) fprintf(out, "  Annot: %s\n", S(content));
  else fprintf(out, "  Annot: empty\n");
  xmlFree(content);
}

// Prints a particle, its following siblings and all their descendants in document order, each on
// its own line. Elements are given by name and their types are not entered, so a model that
// contains itself through an element type still ends.
void dumpContentModel(FILE *out, const xmlSchemaParticle *first, int depth) {
  struct Frame {
    const xmlSchemaParticle *particle;
    int depth;
  };
  // The stack lives on the heap and grows with the model. Growth can fail, and a failed push ends
  // the listing early without a message.
  suite::growable<Frame, XmlHeap> stack;
  if (first == nullptr || !stack.push_back({first, depth})) return;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    const xmlSchemaParticle *p = f.particle;
    // Two spaces per level, stopping at 25 levels: depth 3 gives 6 spaces, and depth 40 gives 50
    // like depth 25.
    for (int i = 0; i < f.depth && i < 25; i++) fputs("  ", out);
    // The term can be one of several structs, so it is first read as a type only to learn its
    // kind.
    const auto *term = static_cast<const xmlSchemaType *>(p->children);
    if (term == nullptr) {
      fputs("MISSING particle term\n", out);
      continue;
    }
    // Set for the three kinds that have child particles; the others are leaves.
    bool group = false;
    switch (term->type) {
      case XML_SCHEMA_TYPE_ANY: fputs("ANY", out); break;
      case XML_SCHEMA_TYPE_SEQUENCE:
        fputs("SEQUENCE", out);
        group = true;
        break;
      case XML_SCHEMA_TYPE_CHOICE:
        fputs("CHOICE", out);
        group = true;
        break;
      case XML_SCHEMA_TYPE_ALL:
        fputs("ALL", out);
        group = true;
        break;
      case XML_SCHEMA_TYPE_ELEMENT: {
        const auto *e = static_cast<const xmlSchemaElement *>(p->children);
        // The formatted name is kept in a local, because c_str points into it.
        Text qname = formatQName(e->targetNamespace, e->name);
        fprintf(out, "ELEM '%s'", qname.c_str());
        break;
      }
      // A term of any other kind, such as a reference not yet resolved, ends the whole listing,
      // including siblings still waiting on the stack.
      default: fputs("UNKNOWN\n", out); return;
    }
    // The default of 1 is not printed. An optional element x shows as "ELEM 'x' min: 0", and with
    // no upper bound " max: unbounded" follows.
    if (p->minOccurs != 1) fprintf(out, " min: %d", p->minOccurs);
    if (p->maxOccurs >= UNBOUNDED) fputs(" max: unbounded", out);
    else if (p->maxOccurs != 1) fprintf(out, " max: %d", p->maxOccurs);
    fputc('\n', out);
    // The next sibling after the children: pushed first.
    if (p->next != nullptr && !stack.push_back({p->next, f.depth})) return;
    // The child goes on top and is printed next, with its own siblings pushed as it is handled.
    // For a sequence of a, a choice of b and c, then d, the choice pushes d and then b, so the
    // order is a, CHOICE, b, c, d.
    if (group) {
      const xmlSchemaParticle *child = static_cast<const xmlSchemaModelGroup *>(p->children)->children;
      if (child != nullptr && !stack.push_back({child, f.depth + 1})) return;
    }
  }
}

// Prints one type: a headline with name, kind and content, then base type, attributes, annotation
// and, for a complex type, the particle tree. It is called for the entries of the type table and,
// through dumpElement, for the unnamed type of an element.
void dumpType(FILE *out, const xmlSchemaType *type) {
  if (type == nullptr) {
    fputs("Type: NULL\n", out);
    return;
  }
  fputs("Type: ", out);
  if (type->name != nullptr) fprintf(out, "'%s' ", S(type->name));
  else fputs("(no name) ", out);
  if (type->targetNamespace != nullptr) fprintf(out, "ns '%s' ", S(type->targetNamespace));
  switch (type->type) {
    case XML_SCHEMA_TYPE_BASIC: fputs("[basic] ", out); break;
    case XML_SCHEMA_TYPE_SIMPLE: fputs("[simple] ", out); break;
    case XML_SCHEMA_TYPE_COMPLEX: fputs("[complex] ", out); break;
    case XML_SCHEMA_TYPE_SEQUENCE: fputs("[sequence] ", out); break;
    case XML_SCHEMA_TYPE_CHOICE: fputs("[choice] ", out); break;
    case XML_SCHEMA_TYPE_ALL: fputs("[all] ", out); break;
    case XML_SCHEMA_TYPE_UR: fputs("[ur] ", out); break;
    case XML_SCHEMA_TYPE_RESTRICTION: fputs("[restriction] ", out); break;
    case XML_SCHEMA_TYPE_EXTENSION: fputs("[extension] ", out); break;
    default: fprintf(out, "[unknown type %d] ", type->type); break;
  }
  fputs("content: ", out);
  switch (type->contentType) {
    case XML_SCHEMA_CONTENT_UNKNOWN: fputs("[unknown] ", out); break;
    case XML_SCHEMA_CONTENT_EMPTY: fputs("[empty] ", out); break;
    case XML_SCHEMA_CONTENT_ELEMENTS: fputs("[element] ", out); break;
    case XML_SCHEMA_CONTENT_MIXED: fputs("[mixed] ", out); break;
    case XML_SCHEMA_CONTENT_SIMPLE: fputs("[simple] ", out); break;
    case XML_SCHEMA_CONTENT_BASIC: fputs("[basic] ", out); break;
    case XML_SCHEMA_CONTENT_ANY: fputs("[any] ", out); break;
    default: break;
  }
  fputc('\n', out);
  if (type->base != nullptr) {
    fprintf(out, "  base type: '%s'", S(type->base));
    if (type->baseNs != nullptr) fprintf(out, " ns '%s'\n", S(type->baseNs));
    else fputc('\n', out);
  }
  // The list mixes attribute uses, prohibitions and unresolved references. They are different
  // structs, so the leading type value must be checked before the cast.
  const auto *uses = static_cast<const xmlSchemaItemList *>(type->attrUses);
  if (uses != nullptr && uses->nbItems > 0) {
    fputs("  attributes:\n", out);
    for (int i = 0; i < uses->nbItems; i++) {
      const auto *item = static_cast<const xmlSchemaType *>(uses->items[i]);
      const xmlChar *name = nullptr, *ns = nullptr;
      if (item->type == XML_SCHEMA_EXTRA_ATTR_USE_PROHIB) {
        const auto *p = static_cast<const xmlSchemaAttributeUseProhib *>(uses->items[i]);
        fputs("  [prohibition] ", out);
        name = p->name;
        ns = p->targetNamespace;
      } else if (item->type == XML_SCHEMA_EXTRA_QNAMEREF) {
        const auto *r = static_cast<const xmlSchemaQNameRef *>(uses->items[i]);
        fputs("  [reference] ", out);
        name = r->name;
        ns = r->targetNamespace;
      } else {
        const auto *u = static_cast<const xmlSchemaAttributeUse *>(uses->items[i]);
        fputs("  [use] ", out);
        // The name of a use is that of its declaration; without one, name and ns stay null.
        if (u->attrDecl != nullptr) {
          name = u->attrDecl->name;
          ns = u->attrDecl->targetNamespace;
        }
      }
      Text qname = formatQName(ns, name);
      fprintf(out, "'%s'\n", qname.c_str());
    }
  }
  dumpAnnotation(out, type->annot);
  // Only a complex type keeps a particle in subtypes. The tree starts at depth 1, so it stands
  // indented under the headline.
  if (type->type == XML_SCHEMA_TYPE_COMPLEX)
    dumpContentModel(out, static_cast<const xmlSchemaParticle *>(type->subtypes), 1);
}

// Prints one element declaration. Unlike dumpType it prints nothing at all for null.
void dumpElement(FILE *out, const xmlSchemaElement *elem) {
  if (elem == nullptr) return;
  fputs("Element", out);
  if (elem->flags & XML_SCHEMAS_ELEM_GLOBAL) fputs(" (global)", out);
  fprintf(out, ": '%s' ", S(elem->name));
  fputc('\n', out);
  const int props = XML_SCHEMAS_ELEM_FIXED | XML_SCHEMAS_ELEM_DEFAULT | XML_SCHEMAS_ELEM_ABSTRACT |
                    XML_SCHEMAS_ELEM_NILLABLE;
  // The combined mask keeps the props line away from elements that have none of the four flags. A
  // fixed and nillable one gives "props: [fixed] [nillable]".
  if (elem->flags & props) {
    fputs("  props: ", out);
    if (elem->flags & XML_SCHEMAS_ELEM_FIXED) fputs("[fixed] ", out);
    if (elem->flags & XML_SCHEMAS_ELEM_DEFAULT) fputs("[default] ", out);
    if (elem->flags & XML_SCHEMAS_ELEM_ABSTRACT) fputs("[abstract] ", out);
    if (elem->flags & XML_SCHEMAS_ELEM_NILLABLE) fputs("[nillable] ", out);
    fputc('\n', out);
  }
  if (elem->value != nullptr) fprintf(out, "  value: '%s'\n", S(elem->value));
  // A named type is given by name only, and its details appear where the type itself is listed.
  // Only an unnamed type is printed in place, since no table entry leads to it.
  if (elem->namedType != nullptr) {
    fprintf(out, "  type: '%s' ", S(elem->namedType));
    if (elem->namedTypeNs != nullptr) fprintf(out, "ns '%s'\n", S(elem->namedTypeNs));
    else fputc('\n', out);
  } else if (elem->subtypes != nullptr) {
    dumpType(out, elem->subtypes);
  }
  if (elem->substGroup != nullptr) {
    fprintf(out, "  substitutionGroup: '%s' ", S(elem->substGroup));
    if (elem->substGroupNs != nullptr) fprintf(out, "ns '%s'\n", S(elem->substGroupNs));
    else fputc('\n', out);
  }
}

// Adapts dumpType to the scanner signature of xmlHashScan, whose data argument carries the output
// stream. The hash key is ignored, as the type holds its own name.
void typeEntry(void *payload, void *data, xmlChar *) {
  dumpType(static_cast<FILE *>(data), static_cast<const xmlSchemaType *>(payload));
}

void elementEntry(void *payload, void *data, xmlChar *) {
  dumpElement(static_cast<FILE *>(data), static_cast<const xmlSchemaElement *>(payload));
}

}  // namespace

}  // namespace quorle::schemas

using namespace quorle::schemas;

extern "C" {

// Prints the schema to an open stream, which is neither closed nor flushed here. A null stream
// does nothing, while a null schema is still noted in the output.
void xmlSchemaDump(FILE *output, xmlSchemaPtr schema) {
  if (output == nullptr) return;
  if (schema == nullptr) {
    fputs("Schemas: NULL\n", output);
    return;
  }
  fputs("Schemas: ", output);
  fputs("no name, ", output);
  if (schema->targetNamespace != nullptr) fputs(S(schema->targetNamespace), output);
  else fputs("no target namespace", output);
  fputc('\n', output);
  dumpAnnotation(output, schema->annot);
  // Types come before elements, but within each table the order is that of the hash scan, not of
  // the schema document.
  xmlHashScan(schema->typeDecl, typeEntry, output);
  xmlHashScan(schema->elemDecl, elementEntry, output);
}

}  // extern "C"
