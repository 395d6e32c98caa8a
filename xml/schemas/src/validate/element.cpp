// Element start and end: the child against its parent's content automaton, the declaration or
// wildcard it matched, xsi:nil and xsi:type, the type's attributes, character content, and at the
// end the rest of the content model, simple content and value constraints.
#include <climits>
#include <cstring>

#include "exec_services.h"
#include "fixup/content_model.h"
#include "fixup/type_fixup.h"
#include "model/model_internal.h"
#include "model/schema_internal.h"
#include "quorle/memory.h"
#include "quorle/tree.h"
#include "simple/simple_type.h"
#include "types/datatypes_internal.h"
#include "validate/valid_context.h"

namespace quorle::schemas {

namespace {

// Room for the names asked of the automaton for one message. expectedNames reads accepted and
// negated names from the same array, so this bounds both kinds together.
constexpr int kMaxExpected = 10;

// Accepts null, so callers may test a type that was never set. isSimpleTypeDef below reads its
// argument at once and needs a non-null type.
bool isAnyType(const xmlSchemaType *t) {
  return t != nullptr && t->type == XML_SCHEMA_TYPE_BASIC && t->builtInType == XML_SCHEMAS_ANYTYPE;
}

// anyType is stored as a basic type like the built-in simple ones, yet it allows attributes and
// child elements, so it has to be taken out here. Otherwise contentSimpleType would hand it back
// as a type to check text with.
bool isSimpleTypeDef(const xmlSchemaType *t) {
  return t->type == XML_SCHEMA_TYPE_SIMPLE || (t->type == XML_SCHEMA_TYPE_BASIC && !isAnyType(t));
}

xmlSchemaTypePtr anyType() { return xmlSchemaGetBuiltInType(XML_SCHEMAS_ANYTYPE); }

// The type that checks an element's character content: the simple type itself, or the simple
// content of a complex type; none for other content.
xmlSchemaTypePtr contentSimpleType(xmlSchemaTypePtr type) {
  if (isSimpleTypeDef(type)) return type;
  if (type->contentType == XML_SCHEMA_CONTENT_SIMPLE || type->contentType == XML_SCHEMA_CONTENT_BASIC)
    return type->contentTypeDef;
  return nullptr;
}

// The automaton calls this for a transition it takes. The input data is the child record pushed by
// validateChildElem, and the transition data is the element declaration or wildcard of that
// particle. Both land in the same untyped field, so validateElem has to look at the item's type
// before it uses it as a declaration.
void contentModelCallback(void *, const xmlChar *, void *transdata, void *inputdata) {
  static_cast<ElemInfo *>(inputdata)->decl = transdata;
}

// A run of the content model for the element of the slot, made from the slot's spare when it has
// one; null when memory runs out.
xmlRegExecCtxtPtr contentModelRun(xmlSchemaValidCtxtPtr v, ElemInfo *info, xmlRegexpPtr model) {
  xmlRegExecCtxtPtr exec = info->spareRegexCtxt;
  // The slot gives up the spare before it is tried, so the run has one owner: it is either
  // returned for the caller to keep in regexCtxt or freed below when it can't be reset to this
  // model.
  info->spareRegexCtxt = nullptr;
  if (exec != nullptr && xmlRegExecReset(exec, model, contentModelCallback, v) == 0) return exec;
  if (exec != nullptr) xmlRegFreeExecCtxt(exec);
  return xmlRegNewExecCtxt(model, contentModelCallback, v);
}

// " Expected is ( a, {ns}b ).\n" after the message's full stop, from the names the automaton still accepts:
// "local|namespace" entries, the negated ones ("not ...") last.
Text expectedNames(xmlChar **values, int nbval, int nbneg) {
  Text out;
  const int total = nbval + nbneg;
  // With no names the message just ends its line, which is also how a failed query for the names
  // comes out.
  if (total <= 0) {
    out.append('\n');
    return out;
  }
  out.append(total == 1 ? " Expected is ( " : " Expected is one of ( ");
  for (int j = 0; j < total; j++) {
    const xmlChar *cur = values[j];
    if (cur == nullptr) continue;
    Text entry;
    if (xmlStrncmp(cur, BAD_CAST "not ", 4) == 0) {
      entry.append("##other");
      cur += 4;
    }
    // The local name runs up to the bar. With two accepted entries, "a" has no bar and gives "a",
    // while "b|urn:x" gives the prefix "{urn:x}" and then "b", so the list reads "a, {urn:x}b".
    const xmlChar *end = cur;
    while (*end != 0 && *end != '|') end++;
    Text local;
    if (*cur == '*') local.append('*');
    else local.append(reinterpret_cast<const char *>(cur), static_cast<size_t>(end - cur));
    if (*end == '|') {
      const xmlChar *ns = end + 1;
      // The pair of a negated wildcard stands for that wildcard once.
      if (nbneg > 0 && *ns == '*' && *cur == '*') continue;
      // Negated entries follow the accepted ones in the array, so an index of nbval or more marks
      // a namespace that is excluded rather than expected.
      if (*ns == '*') entry.append("{*}");
      else if (j < nbval) entry.append('{').append(ns).append('}');
      else entry.append("{##other:").append(ns).append('}');
    }
    out.append(entry).append(local);
    if (j < total - 1) out.append(", ");
  }
  out.append(" ).\n");
  return out;
}

// Only the names are escaped. The message goes into the format as it is and vErr gets no arguments
// for it, so it must not hold a conversion of its own. A namespace such as "urn:a%20b" is doubled
// to "urn:a%%20b" and prints as it was.
void reportContentModel(xmlSchemaValidCtxtPtr v, const char *message, xmlChar **values, int nbval, int nbneg) {
  Text format(message);
  format.append('.');
  // The expected names may hold '%': the message is a format.
  Text names = expectedNames(values, nbval, nbneg);
  for (const char *c = names.c_str(); *c != 0; c++) {
    format.append(*c);
    if (*c == '%') format.append('%');
  }
  vErr(v, XML_SCHEMAV_CONTENT_MODEL, format.c_str());
}

// An error reported on the parent while the child is current.
void parentError(xmlSchemaValidCtxtPtr v, ElemInfo *parent, int code, const char *message) {
  NodeInfo *child = v->inode;
  // The current record decides which node an error is reported on, so it is swapped for the call
  // and put back. The rest of the element's start still works on the child.
  v->inode = parent;
  vCustomErr(v, code, message);
  v->inode = child;
}

// Walks from the type up its chain of base types until it meets the wanted base, testing the
// blocked methods at each step rather than only the first. If R restricts E and E extends B, then
// with extension blocked R passes its own step, but E stops the walk and the answer is false. The
// guard bounds the walk, and running out of steps also answers false.
bool derivedOK(xmlSchemaTypePtr type, xmlSchemaTypePtr base, bool blockExtension, bool blockRestriction) {
  for (int guard = 0; type != nullptr && guard < 1000000; guard++) {
    // Equality comes before the block tests, so an xsi:type that names the declared type itself
    // passes whatever is blocked.
    if (type == base) return true;
    if (isAnyType(type)) return false;
    // Above anySimpleType there is only anyType, so the walk can be answered here without another
    // step.
    if (type->type == XML_SCHEMA_TYPE_BASIC && type->builtInType == XML_SCHEMAS_ANYSIMPLETYPE) return isAnyType(base);
    // A type without the extension flag counts as a restriction.
    const bool extension = type->flags & XML_SCHEMAS_TYPE_DERIVATION_METHOD_EXTENSION;
    if ((extension && blockExtension) || (!extension && blockRestriction)) return false;
    // Simple types derive from anySimpleType and from the unions they are a member of.
    if (isSimpleTypeDef(type)) {
      if (base->type == XML_SCHEMA_TYPE_BASIC && base->builtInType == XML_SCHEMAS_ANYSIMPLETYPE) return true;
      // The member test runs at each step up, so a type derived from a member of the union is
      // accepted as well as the member itself.
      if (base->flags & XML_SCHEMAS_TYPE_VARIETY_UNION) {
        for (xmlSchemaTypeLinkPtr l = unionMembers(base); l != nullptr; l = l->next)
          if (l->type == type) return true;
      }
    }
    type = type->baseType;
  }
  return false;
}

// The child element at the current depth against its parent: 0 accepted, a code when rejected.
int validateChildElem(xmlSchemaValidCtxtPtr v) {
  // The parent is the record one level up, so this must not run for the root. validateElem calls
  // it only when the depth is above zero.
  ElemInfo *parent = v->elemInfos[v->depth - 1];
  auto *child = static_cast<ElemInfo *>(v->inode);
  // Set before any check, so that even a rejected child counts as content: checkContentAtEnd then
  // neither applies a default value nor overlooks element children beside a fixed one.
  parent->flags &= ~kInfoEmpty;
  parent->flags |= kInfoHasElemContent;
  int code = 0;
  xmlSchemaTypePtr ptype = parent->typeDef;
  if (parent->flags & kInfoNilled) {
    code = XML_SCHEMAV_NILLED_CONTENT;
    parentError(v, parent, code, "Neither character nor element content is allowed, because the element was 'nilled'");
  } else if (isAnyType(ptype)) {
    // anyType has no automaton to consult. The child takes a global declaration if there is one,
    // else the type named by xsi:type, else anyType again, so unknown elements are accepted at any
    // depth.
    child->decl = getElem(v->schema, child->localName, child->nsName);
    if (child->decl == nullptr) {
      AttrInfo *xsiType = metaAttr(v, kMetaXsiType);
      if (xsiType != nullptr) {
        // There is no declaration to derive from, so null is passed and the named type only has to
        // exist.
        int ret = processXsiType(v, xsiType, &child->typeDef, nullptr);
        if (ret == -1) {
          vInternalErr(v, "xmlSchemaValidateChildElem",
                       "calling xmlSchemaProcessXSIType() to process the attribute 'xsi:nil'");
          return -1;
        }
        // A bad xsi:type leaves here without the flags set at the end of the method: the child's
        // own type is at fault, not its place in the parent, and the parent's content model is
        // still checked.
        if (ret > 0) return ret;
      } else {
        child->typeDef = anyType();
      }
    }
    return 0;
  } else {
    switch (ptype->contentType) {
      case XML_SCHEMA_CONTENT_EMPTY:
        code = XML_SCHEMAV_CONTENT_EMPTY_TYPE;
        parentError(v, parent, code, "Element content is not allowed, because the content type is empty");
        break;
      case XML_SCHEMA_CONTENT_ELEMENTS:
      case XML_SCHEMA_CONTENT_MIXED: {
        xmlRegexpPtr model = contentModelOf(ptype);
        if (model == nullptr) {
          vInternalErr(v, "xmlSchemaValidateChildElem", "type has elem content but no content model");
          return -1;
        }
        // After a rejected child its siblings are skipped, so none of them should get this far.
        // Pushing more names into a run that has already failed would give meaningless answers.
        if (parent->flags & kInfoBadContent) {
          vInternalErr(v, "xmlSchemaValidateChildElem", "validating elem, but elem content is already invalid");
          return -1;
        }
        // The run is made at the first child and kept on the parent, since its state carries over
        // from one child to the next. An element without children gets its run in popElem.
        if (parent->regexCtxt == nullptr) {
          parent->regexCtxt = contentModelRun(v, parent, model);
          if (parent->regexCtxt == nullptr) {
            vInternalErr(v, "xmlSchemaValidateChildElem", "failed to create a regex context");
            return -1;
          }
        }
        // The push advances the parent's run and, through contentModelCallback, sets child->decl.
        // A negative result means that no transition fits. Zero and positive results both accept
        // the child, and differ only in whether the content could end here.
        int ret = xmlRegExecPushString2(parent->regexCtxt, child->localName, child->nsName, child);
        // Tested before the result, so that an internal error is not reported as an unexpected
        // element.
        if (v->reporter.err == XML_SCHEMAV_INTERNAL_ERROR) {
          vInternalErr(v, "xmlSchemaValidateChildElem", "calling xmlRegExecPushString2()");
          return -1;
        }
        if (ret < 0) {
          xmlChar *values[kMaxExpected];
          // On input nbval is the room in the array; on return it is the number of accepted names,
          // with nbneg the negated ones after them.
          int nbval = kMaxExpected, nbneg = 0, terminal = 0;
          if (xmlRegExecErrInfo(parent->regexCtxt, nullptr, &nbval, &nbneg, values, &terminal) != 0) nbval = 0;
          code = XML_SCHEMAV_CONTENT_MODEL;
          reportContentModel(v, "This element is not expected", values, nbval, nbneg);
        }
        break;
      }
      case XML_SCHEMA_CONTENT_SIMPLE:
      case XML_SCHEMA_CONTENT_BASIC:
        if (ptype->type == XML_SCHEMA_TYPE_COMPLEX || isAnyType(ptype)) {
          code = XML_SCHEMAV_ELEMENT_CONTENT_ON_SIMPLE_CONTENT;
          parentError(v, parent, code,
                      "Element content is not allowed, because the content type is a simple type definition");
        } else {
          code = XML_SCHEMAV_ELEMENT_CONTENT_ON_SIMPLE;
          parentError(v, parent, code, "Element content is not allowed, because the type definition is simple");
        }
        break;
      default: break;
    }
  }
  // The two flags carry the rejection to the end tags. With a child rejected at depth 3, skipDepth
  // is 3 while its subtree passes. popElem sees kInfoNotExpected and lowers it to 2, so later
  // siblings at depth 3 are skipped too, and the end of the parent at depth 2 clears it.
  // kInfoBadContent keeps popElem from also reporting missing children.
  if (code != 0) {
    v->skipDepth = v->depth;
    child->flags |= kInfoNotExpected;
    parent->flags |= kInfoBadContent;
  }
  return code;
}

// A wildcard matched: 0 to go on with the declaration or type now set, 1 when the element is
// skipped, a code when it is invalid, -1 on failure.
int validateElemWildcard(xmlSchemaValidCtxtPtr v, bool *skip) {
  auto *info = static_cast<ElemInfo *>(v->inode);
  auto *w = static_cast<xmlSchemaWildcardPtr>(info->decl);
  *skip = false;
  // Skipping covers the element and its whole subtree. The caller is told through the flag,
  // because a result of 0 otherwise means that a declaration or type is ready.
  if (w->processContents == XML_SCHEMAS_ANY_SKIP) {
    v->skipDepth = v->depth;
    *skip = true;
    return 0;
  }
  // Strict and lax wildcards both try the global declaration first and differ only when there is
  // none. The declaration replaces the wildcard in the record, so validateElem goes on as if the
  // content model had named it.
  xmlSchemaElementPtr decl = getElem(v->schema, info->localName, info->nsName);
  if (decl != nullptr) {
    info->decl = decl;
    return 0;
  }
  if (w->processContents == XML_SCHEMAS_ANY_STRICT) {
    vCustomErr(v, XML_SCHEMAV_NO_GLOBAL_DECLARATION,
               "No matching global element declaration available, but demanded by the strict wildcard");
    return XML_SCHEMAV_NO_GLOBAL_DECLARATION;
  }
  // The field still points at the wildcard. It has to be cleared, because validateElem would
  // otherwise pass it to validateElemDecl as an element declaration.
  info->decl = nullptr;
  AttrInfo *xsiType = metaAttr(v, kMetaXsiType);
  if (xsiType != nullptr) {
    xmlSchemaTypePtr local = nullptr;
    // Only a failure ends the method here. When the name does not resolve, the type stays null and
    // validateElem stops the element with an absent type.
    if (processXsiType(v, xsiType, &local, nullptr) == -1) {
      vInternalErr(v, "xmlSchemaValidateElemWildcard",
                   "calling xmlSchemaProcessXSIType() to process the attribute 'xsi:nil'");
      return -1;
    }
    info->typeDef = local;
  } else {
    info->typeDef = anyType();
  }
  return 0;
}

int validateElemDecl(xmlSchemaValidCtxtPtr v) {
  auto *info = static_cast<ElemInfo *>(v->inode);
  auto *decl = static_cast<xmlSchemaElementPtr>(info->decl);
  // An abstract declaration can only stand for others in a content model, so an instance element
  // that matched it directly is rejected before its attributes are looked at.
  if (decl->flags & XML_SCHEMAS_ELEM_ABSTRACT) {
    vCustomErr(v, XML_SCHEMAV_ABSTRACT_DECLARATION, "The element declaration is abstract");
    return XML_SCHEMAV_ABSTRACT_DECLARATION;
  }
  if (decl->subtypes == nullptr) {
    vCustomErr(v, XML_SCHEMAV_TYPE_ABSENT, "The type definition is absent");
    return XML_SCHEMAV_TYPE_ABSENT;
  }
  if (AttrInfo *nil = metaAttr(v, kMetaXsiNil); nil != nullptr) {
    // The attribute is made current so that a bad boolean is reported on xsi:nil and not on the
    // element. The parsed value stays in the attribute's record for the test below.
    v->inode = nil;
    int ret = vCheckSimpleType(v, xmlSchemaGetBuiltInType(XML_SCHEMAS_BOOLEAN), nil->value, &nil->val, true, true,
                               false);
    v->inode = info;
    if (ret < 0) {
      vInternalErr(v, "xmlSchemaValidateElemDecl",
                   "calling xmlSchemaVCheckCVCSimpleType() to validate the attribute 'xsi:nil'");
      return -1;
    }
    // None of the xsi:nil errors ends the method. After a bad boolean, a declaration that is not
    // nillable, or a fixed value, the element goes on as an ordinary one without kInfoNilled, so
    // its content is still checked.
    if (ret == 0) {
      if (!(decl->flags & XML_SCHEMAS_ELEM_NILLABLE)) {
        vCustomErr(v, XML_SCHEMAV_NOT_NILLABLE, "The element is not 'nillable'");
      } else if (xmlSchemaValueGetAsBoolean(nil->val)) {
        // A default and a fixed value share the same field, and the flag tells them apart. A
        // nilled element may have a declared default, which is then not applied.
        if ((decl->flags & XML_SCHEMAS_ELEM_FIXED) && decl->value != nullptr)
          vCustomErr(v, XML_SCHEMAV_NILLED_WITH_FIXED,
                     "The element cannot be 'nilled' because there is a fixed value constraint defined for it");
        else info->flags |= kInfoNilled;
      }
    }
  }
  xmlSchemaTypePtr actual = decl->subtypes;
  if (AttrInfo *xsiType = metaAttr(v, kMetaXsiType); xsiType != nullptr) {
    xmlSchemaTypePtr local = nullptr;
    // A positive result has already been reported and leaves local null, so the element is checked
    // against its declared type instead of being dropped.
    if (processXsiType(v, xsiType, &local, decl) == -1) {
      vInternalErr(v, "xmlSchemaValidateElemDecl",
                   "calling xmlSchemaProcessXSIType() to process the attribute 'xsi:type'");
      return -1;
    }
    if (local != nullptr) {
      actual = local;
      // Tells checkContentAtEnd that the type came from the instance, so the declaration's default
      // has to be tested against this type as well.
      info->flags |= kInfoLocalType;
    }
  }
  if (registerMatchers(v, decl) < 0) return -1;
  info->typeDef = actual;
  return 0;
}

}  // namespace

// Resolves the type name in the attribute to a type definition. It returns 0 with the type, or
// with null when there is no attribute; a positive value when the name or the type was rejected
// and reported; and -1 on failure. The result is null whenever the return is not 0. A null decl
// leaves out the derivation check.
int processXsiType(xmlSchemaValidCtxtPtr v, AttrInfo *attr, xmlSchemaTypePtr *result, xmlSchemaElementPtr decl) {
  if (result == nullptr) return -1;
  *result = nullptr;
  if (attr == nullptr) return 0;
  NodeInfo *elem = v->inode;
  // From here on errors belong to the attribute, and each return below has to restore the element
  // first.
  v->inode = attr;
  int ret = 0;
  // The second argument lets blanks surround the name. They are removed by the collapse further
  // down.
  int valid = xmlValidateQName(attr->value, 1);
  if (valid < 0) {
    vInternalErr(v, "xmlSchemaValidateElementByDeclaration",
                 "calling xmlSchemaQNameExpand() to validate the attribute 'xsi:type'");
    v->inode = elem;
    return -1;
  }
  if (valid > 0) {
    // The QName check of the instance reports the invalid text.
    ret = vCheckSimpleType(v, xmlSchemaGetBuiltInType(XML_SCHEMAS_QNAME), attr->value, nullptr, true, true, false);
    v->inode = elem;
    // The text is already known to be invalid, so this is 1 even if the second check finds nothing
    // to report.
    return ret < 0 ? -1 : 1;
  }
  xmlChar *collapsed = xmlSchemaCollapseString(attr->value);
  // The collapse returns null when the text needed no change, so the original is used then.
  const xmlChar *qname = collapsed != nullptr ? collapsed : attr->value;
  const xmlChar *colon = xmlStrchr(qname, ':');
  xmlChar *prefix = colon != nullptr ? xmlStrndup(qname, static_cast<int>(colon - qname)) : nullptr;
  // For "p:T" the prefix is "p" and the local name "T". The local name is taken from the
  // dictionary because the collapsed text it points into is freed on the next line.
  const xmlChar *local = xmlDictLookup(v->dict, colon != nullptr ? colon + 1 : qname, -1);
  xmlFree(collapsed);
  const xmlChar *ns = lookupNamespace(v, prefix);
  // Only a prefix without a binding is an error. A name without prefix and without a default
  // namespace is looked up as a type in no namespace.
  const bool unbound = ns == nullptr && prefix != nullptr;
  xmlFree(prefix);
  if (unbound) {
    vCustomErr(v, XML_SCHEMAV_ATOMIC_VALUE_INVALID,
               "The QName value '%s' has no corresponding namespace declaration in scope", attr->value);
    v->inode = elem;
    return 2;
  }
  xmlSchemaTypePtr type = getType(v->schema, local, ns);
  if (type == nullptr) {
    Text name = formatQName(ns, local);
    vCustomErr(v, XML_SCHEMAV_XSI_TYPE_UNRESOLVED,
               "The QName value '%s' of the xsi:type attribute does not resolve to a type definition", name.x_str());
    ret = v->reporter.err;
  } else if (decl != nullptr) {
    // Blocks on the declaration and on its type add up: either one is enough to forbid the method.
    // The declared type is read without a test, so a caller that passes a declaration must have
    // made sure it has one, as validateElemDecl does.
    const bool blockExt = (decl->flags & XML_SCHEMAS_ELEM_BLOCK_EXTENSION) ||
                          (decl->subtypes->flags & XML_SCHEMAS_TYPE_BLOCK_EXTENSION);
    const bool blockRes = (decl->flags & XML_SCHEMAS_ELEM_BLOCK_RESTRICTION) ||
                          (decl->subtypes->flags & XML_SCHEMAS_TYPE_BLOCK_RESTRICTION);
    if (!derivedOK(type, decl->subtypes, blockExt, blockRes)) {
      Text name = formatQName(type->targetNamespace, type->name);
      vCustomErr(v, XML_SCHEMAV_XSI_TYPE_NOT_DERIVED,
                 "The type definition '%s', specified by xsi:type, is blocked or not validly derived from the type "
                 "definition of the element declaration",
                 name.x_str());
      ret = v->reporter.err;
      type = nullptr;
    }
  }
  *result = type;
  v->inode = elem;
  return ret;
}

// Settles the declaration and type of the element that just started, then checks its attributes.
// The order matters: schemas hinted by the instance come first because the lookups need them, a
// wildcard is turned into a declaration or a type before either is used, and the attributes wait
// for the final type. It returns a positive code when the element is rejected and its subtree is
// to be skipped, and -1 on failure.
int validateElem(xmlSchemaValidCtxtPtr v) {
  // skipDepth is -1 when nothing is skipped; otherwise it is the depth from which elements are
  // passed over. The caller must not start an element there.
  if (v->skipDepth != -1 && v->depth >= v->skipDepth) {
    vInternalErr(v, "xmlSchemaValidateElem", "in skip-state");
    return -1;
  }
  auto *info = static_cast<ElemInfo *>(v->inode);
  int ret = 0;
  bool schemaless = false;
  if (v->xsiAssemble) {
    ret = assembleByXSI(v);
    if (ret == -1) return -1;
    if (ret > 0 && v->depth > 0) {
      // Below the root a hinted schema that fails to load ends the checks for the whole document:
      // at depth 0 the skip lasts until the root closes.
      v->skipDepth = 0;
      return ret;
    }
    // A hint that gave no schema leaves the instance without one: the root is undeclared.
    schemaless = ret > 0;
  }
  if (v->depth == 0) {
    info->decl = v->schema != nullptr && !schemaless ? getElem(v->schema, info->localName, info->nsName) : nullptr;
    if (info->decl == nullptr) {
      ret = XML_SCHEMAV_NO_GLOBAL_DECLARATION;
      vCustomErr(v, ret, "No matching global declaration available for the validation root");
      v->skipDepth = v->depth;
      return ret;
    }
  } else {
    ret = validateChildElem(v);
    if (ret < 0) {
      vInternalErr(v, "xmlSchemaValidateElem", "calling xmlSchemaStreamValidateChildElement()");
      return -1;
    }
    if (ret > 0) {
      v->skipDepth = v->depth;
      return ret;
    }
    if (v->skipDepth == v->depth) return 0;
    if (info->decl == nullptr && info->typeDef == nullptr) {
      vInternalErr(v, "xmlSchemaValidateElem",
                   "the child element was valid but neither the declaration nor the type was set");
      return -1;
    }
  }
  // The field may hold a declaration or a wildcard. Both structures begin with their item type, so
  // it can be read through this cast before it is known which one it is.
  if (info->decl != nullptr && static_cast<xmlSchemaType *>(info->decl)->type == XML_SCHEMA_TYPE_ANY) {
    bool skip = false;
    ret = validateElemWildcard(v, &skip);
    if (ret < 0) {
      vInternalErr(v, "xmlSchemaValidateElem", "calling xmlSchemaValidateElemWildcard()");
      return -1;
    }
    // validateElemWildcard has already set skipDepth.
    if (skip) return 0;
    if (ret > 0) {
      v->skipDepth = v->depth;
      return ret;
    }
  }
  if (info->decl != nullptr) {
    ret = validateElemDecl(v);
    if (ret < 0) {
      vInternalErr(v, "xmlSchemaValidateElem", "calling xmlSchemaValidateElemDecl()");
      return -1;
    }
    if (ret > 0) {
      v->skipDepth = v->depth;
      return ret;
    }
  }
  if (info->typeDef == nullptr) {
    // popElem leaves out the content checks for an element with this flag, as there is no usable
    // type to check against.
    info->flags |= kInfoBadType;
    ret = XML_SCHEMAV_TYPE_ABSENT;
    vCustomErr(v, ret, "The type definition is absent");
    v->skipDepth = v->depth;
    return ret;
  }
  if (info->typeDef->flags & XML_SCHEMAS_TYPE_ABSTRACT) {
    info->flags |= kInfoBadType;
    ret = XML_SCHEMAV_TYPE_ABSTRACT;
    vCustomErr(v, ret, "The type definition is abstract");
    v->skipDepth = v->depth;
    return ret;
  }
  if (v->xpathStates != nullptr) {
    if (xpathEvaluate(v, kElementInfo) < 0) {
      vInternalErr(v, "xmlSchemaValidateElem", "calling xmlSchemaXPathEvaluate()");
      return -1;
    }
    info->appliedXPath = 1;
  }
  xmlSchemaTypePtr type = info->typeDef;
  if (type->type == XML_SCHEMA_TYPE_COMPLEX || isAnyType(type)) {
    auto *uses = static_cast<xmlSchemaItemList *>(type->attrUses);
    // A complex type is assessed even when the instance has no attributes, because the type's
    // attribute uses may include required ones that are missing.
    if (v->nbAttrInfos > 0 || (uses != nullptr && uses->nbItems > 0)) ret = assessAttributesComplex(v);
  } else if (v->nbAttrInfos > 0) {
    assessAttributesSimple(v);
  }
  // The records are shared by all elements, so they are cleared before a failure is returned, and
  // before a child starts and would see its parent's attributes.
  if (v->nbAttrInfos > 0) clearAttrInfos(v);
  if (ret == -1) {
    vInternalErr(v, "xmlSchemaValidateElem", "calling attributes validation");
    return -1;
  }
  // Attribute errors are already reported and don't reject the element: its content is still
  // validated.
  return 0;
}

namespace {

// Room in the slot's buffer for len more bytes and the terminator; false when memory runs out.
[[gnu::noinline]] bool growText(xmlSchemaValidCtxtPtr v, ElemInfo *info, int len) {
  if (len > INT_MAX / 2 - info->textLen) {
    vMemoryErr(v, "appending character content");
    return false;
  }
  // Doubling the needed size keeps the number of reallocations small when text comes in many
  // pieces. With 10 bytes held and 5 to add, the buffer grows to (10 + 5 + 1) * 2 = 32.
  int cap = (info->textLen + len + 1) * 2;
  // The result goes to a separate pointer, so a failed call leaves the old buffer in the slot.
  // After a move info->value may still point at the old block, until pushText sets it again.
  auto *grown = static_cast<xmlChar *>(xmlRealloc(info->textBuf, static_cast<size_t>(cap)));
  if (grown == nullptr) {
    vMemoryErr(v, "appending character content");
    return false;
  }
  info->textBuf = grown;
  info->textCap = cap;
  return true;
}

// Text borrowed or owned by the record, and more of it, joined into an owned copy: 0 or -1.
[[gnu::noinline]] int joinText(xmlSchemaValidCtxtPtr v, ElemInfo *info, const xmlChar *value, int len) {
  // Text the record owns is extended in place. Borrowed text, and text in the slot's buffer, is
  // not marked as owned: it is copied to a new string and the source is left alone, so the buffer
  // stays with the slot.
  xmlChar *joined = info->value == nullptr            ? xmlStrndup(value, len)
                    : (info->flags & kInfoValueOwned) ? xmlStrncat(const_cast<xmlChar *>(info->value), value, len)
                                                      : xmlStrncatNew(info->value, value, len);
  if (joined == nullptr) {
    vMemoryErr(v, "appending character content");
    return -1;
  }
  info->value = joined;
  info->flags |= kInfoValueOwned;
  return 0;
}

}  // namespace

// Adds a piece of character content to the current element. It returns 0, a code when text is not
// allowed there, or -1 when memory runs out. Without copy the first piece is only borrowed, so the
// caller must keep it alive until the element ends. A negative length means that the value is
// terminated.
int pushText(xmlSchemaValidCtxtPtr v, int nodeType, const xmlChar *value, int len, bool copy) {
  auto *info = currentElem(v);
  if (info == nullptr || info->typeDef == nullptr) return 0;
  v->inode = info;
  if (info->flags & kInfoNilled) {
    vCustomErr(v, XML_SCHEMAV_NILLED_CONTENT,
               "Neither character nor element content is allowed because the element is 'nilled'");
    return v->reporter.err;
  }
  xmlSchemaTypePtr type = info->typeDef;
  // An empty content type admits no text at all, so whitespace is reported here too, unlike in
  // element-only content below.
  if (type->contentType == XML_SCHEMA_CONTENT_EMPTY) {
    vCustomErr(v, XML_SCHEMAV_CONTENT_EMPTY_TYPE,
               "Character content is not allowed, because the content type is empty");
    return v->reporter.err;
  }
  if (len < 0) len = xmlStrlen(value);
  if (type->contentType == XML_SCHEMA_CONTENT_ELEMENTS) {
    // Only plain text nodes may be ignorable whitespace. A CDATA section is rejected even when it
    // holds nothing but blanks.
    if (nodeType == XML_TEXT_NODE && isBlank(value, len)) return 0;
    vCustomErr(v, XML_SCHEMAV_CHARACTERS_IN_ELEMENT_ONLY,
               "Character content other than whitespace is not allowed because the content type is 'element-only'");
    return v->reporter.err;
  }
  if (len == 0) return 0;
  if (type->contentType == XML_SCHEMA_CONTENT_MIXED) {
    auto *decl = static_cast<xmlSchemaElementPtr>(info->decl);
    // Mixed text has no simple type to satisfy. It is needed only for the comparison with a fixed
    // value at the end, so it is dropped unless the declaration carries a value.
    if (decl == nullptr || decl->type != XML_SCHEMA_TYPE_ELEMENT || decl->value == nullptr) return 0;
  }
  if (info->value == nullptr && !copy) {
    info->value = value;
    return 0;
  }
  // Copies gather in the slot's own buffer, which the next element at this depth reuses.
  if (copy && (info->value == nullptr || info->value == info->textBuf)) {
    // The extra byte is for the terminator. Starting from an empty slot, "ab" needs 3 bytes and
    // gets a capacity of 6; adding "cde" then needs 2 + 3 + 1 = 6, which still fits.
    if (info->textLen + len + 1 > info->textCap && !growText(v, info, len)) return -1;
    memcpy(info->textBuf + info->textLen, value, static_cast<size_t>(len));
    info->textLen += len;
    info->textBuf[info->textLen] = 0;
    info->value = info->textBuf;
    return 0;
  }
  return joinText(v, info, value, len);
}

namespace {

// The default or fixed value of the declaration becomes the element's text in the tree.
int createDefaultText(xmlSchemaValidCtxtPtr v, ElemInfo *info, xmlSchemaTypePtr simple, const xmlChar *text) {
  // Needs the option and a tree. A streamed instance has no node to add the text to.
  if (!(v->options & kCreateDefaults) || info->node == nullptr) return 0;
  xmlChar *normalised = nullptr;
  // Without a simple type the content is mixed and the text is kept as written. Otherwise it is
  // normalised as the type asks, and a null from either function means that nothing had to change.
  if (simple != nullptr) {
    switch (spaceOf(simple)) {
      case XML_SCHEMA_WHITESPACE_REPLACE: normalised = xmlSchemaWhiteSpaceReplace(text); break;
      case XML_SCHEMA_WHITESPACE_COLLAPSE: normalised = xmlSchemaCollapseString(text); break;
      default: break;
    }
  }
  xmlNodePtr node = xmlNewText(normalised != nullptr ? normalised : text);
  xmlFree(normalised);
  if (node == nullptr || xmlAddChild(info->node, node) == nullptr) {
    xmlFreeNode(node);
    vInternalErr(v, "xmlSchemaValidatorPopElem", "calling xmlNewText()");
    return -1;
  }
  return 0;
}

// The character content and value constraints at the end of an element: 0, a code, or -1.
int checkContentAtEnd(xmlSchemaValidCtxtPtr v, ElemInfo *info) {
  xmlSchemaTypePtr type = info->typeDef;
  xmlSchemaTypePtr simple = contentSimpleType(type);
  // The record may still hold a wildcard, which has no value constraint and is treated like no
  // declaration.
  auto *decl = info->decl != nullptr && static_cast<xmlSchemaType *>(info->decl)->type == XML_SCHEMA_TYPE_ELEMENT
                   ? static_cast<xmlSchemaElementPtr>(info->decl)
                   : nullptr;
  int ret = 0;
  if (decl == nullptr) {
    if (simple != nullptr) ret = vCheckNodeData(v, info, simple, info->value);
  } else if (decl->value != nullptr && (info->flags & kInfoEmpty) && !(info->flags & kInfoNilled)) {
    if (info->flags & kInfoLocalType) {
      // A complex type without simple content can take a default only if its content is mixed and
      // its particle may be left empty. Otherwise the element would need children that the default
      // text can't supply.
      if (type->type == XML_SCHEMA_TYPE_COMPLEX && simple == nullptr &&
          !(type->contentType == XML_SCHEMA_CONTENT_MIXED &&
            emptiable(static_cast<const xmlSchemaParticle *>(type->subtypes)))) {
        ret = XML_SCHEMAP_COS_VALID_DEFAULT_2_1;
        vCustomErr(v, ret,
                   "For a string to be a valid default, the type definition must be a simple type or a complex type "
                   "with simple content or mixed content and a particle emptiable");
      } else if (simple != nullptr) {
        ret = vCheckSimpleType(v, simple, decl->value, &info->val, true, true, false);
        if (ret < 0) {
          vInternalErr(v, "xmlSchemaCheckCOSValidDefault", "calling xmlSchemaVCheckCVCSimpleType()");
          vInternalErr(v, "xmlSchemaValidatorPopElem", "calling xmlSchemaCheckCOSValidDefault()");
          return -1;
        }
      }
    } else if (simple != nullptr) {
      ret = vCheckNodeData(v, info, simple, decl->value);
    }
    // The text goes into the tree only after the value has passed, so an invalid default is never
    // written to the document.
    if (ret == 0 && createDefaultText(v, info, simple, decl->value) < 0) return -1;
  } else if (!(info->flags & kInfoNilled)) {
    if (simple != nullptr) ret = vCheckNodeData(v, info, simple, info->value);
    if (ret == 0 && (decl->flags & XML_SCHEMAS_ELEM_FIXED) && decl->value != nullptr) {
      // An element without text is compared as the empty string, since no piece was ever stored
      // for it.
      const xmlChar *text = info->value != nullptr ? info->value : BAD_CAST "";
      if (info->flags & kInfoHasElemContent) {
        ret = XML_SCHEMAV_FIXED_WITH_ELEMENTS;
        vCustomErr(v, ret, "The content must not containt element nodes since there is a fixed value constraint");
      } else if (type->contentType == XML_SCHEMA_CONTENT_MIXED) {
        if (!xmlStrEqual(text, decl->value)) {
          ret = XML_SCHEMAV_FIXED_MIXED_MISMATCH;
          vCustomErr(v, ret, "The initial value '%s' does not match the fixed value constraint '%s'", text,
                     decl->value);
        }
      } else if (simple != nullptr && !xmlStrEqual(text, decl->value)) {
        ret = XML_SCHEMAV_FIXED_SIMPLE_MISMATCH;
        vCustomErr(v, ret, "The actual value '%s' does not match the fixed value constraint '%s'", text, decl->value);
      }
    }
  }
  if (ret < 0) vInternalErr(v, "xmlSchemaValidatorPopElem", "calling xmlSchemaVCheckCVCSimpleType()");
  return ret;
}

}  // namespace

// Finishes the current element: the end of its content model, its text and value constraints, then
// its identity constraints, and last the step back to the parent. The record is cleared only after
// these, because they read its type, text and flags.
int popElem(xmlSchemaValidCtxtPtr v) {
  ElemInfo *info = currentElem(v);
  int result = 0;
  // An element that was skipped or rejected early may still have its attribute records.
  if (v->nbAttrInfos > 0) clearAttrInfos(v);
  v->inode = info;
  if (info->flags & kInfoNotExpected) {
    v->skipDepth = v->depth - 1;
  } else if (info->typeDef != nullptr && !(info->flags & kInfoBadType)) {
    xmlSchemaTypePtr type = info->typeDef;
    const bool model = type->contentType == XML_SCHEMA_CONTENT_ELEMENTS ||
                       type->contentType == XML_SCHEMA_CONTENT_MIXED;
    if (model && !isAnyType(type) && !(info->flags & kInfoBadContent)) {
      // No child was pushed, so the run starts here and is ended at once. This is how an empty
      // element is reported when its model requires children.
      if (info->regexCtxt == nullptr) {
        xmlRegexpPtr automaton = contentModelOf(type);
        // A missing automaton is a failure only when building it had been put off until now.
        // Without that flag the type has no model to check and the step is passed over.
        if (automaton == nullptr && (type->flags & kTypeModelDeferred)) {
          vInternalErr(v, "xmlSchemaValidatorPopElem", "failed to build the content model");
          v->reporter.err = -1;
          return -1;
        }
        info->regexCtxt = automaton != nullptr ? contentModelRun(v, info, automaton) : nullptr;
        if (info->regexCtxt == nullptr && automaton != nullptr) {
          vInternalErr(v, "xmlSchemaValidatorPopElem", "failed to create a regex context");
          v->reporter.err = -1;
          return -1;
        }
      }
      if (info->regexCtxt != nullptr) {
        xmlChar *values[kMaxExpected];
        int nbval = kMaxExpected, nbneg = 0, terminal = 0;
        // A positive result means that the content may end in this state. For anything else the
        // arrays tell which names were still expected.
        int ret = xmlRegExecPushEnd(info->regexCtxt, &nbval, &nbneg, values, &terminal);
        // A nilled element has no content to miss, whatever the model's end answers.
        if (ret <= 0 && !(info->flags & kInfoNilled)) {
          info->flags |= kInfoBadContent;
          reportContentModel(v, "Missing child element(s)", values, nbval, nbneg);
          result = 1;
        }
      }
    }
    // After a rejected child the rest of the content was not seen: its text is not checked.
    if (type->contentType != XML_SCHEMA_CONTENT_ELEMENTS && !(info->flags & kInfoBadContent)) {
      int ret = checkContentAtEnd(v, info);
      if (ret < 0) {
        v->reporter.err = -1;
        return -1;
      }
      if (ret > 0) result = ret;
    }
  }
  if (v->depth < 0) return 0;
  // The skip ends with the element that began it. For a child that was not expected, skipDepth was
  // lowered to the parent's depth above, so it stays in force for the siblings.
  if (v->skipDepth == v->depth) v->skipDepth = -1;
  v->inode = info;
  if (idcElementEnd(v, info) < 0) {
    v->reporter.err = -1;
    return -1;
  }
  clearElemInfo(v, info);
  if (v->depth == 0) {
    v->depth = -1;
    v->inode = nullptr;
    return 0;
  }
  // A depth recorded for this element must not outlive it, or it would be taken for the next
  // element at the same level.
  for (IDCAug *a = v->aidcs; a != nullptr; a = a->next)
    if (a->keyrefDepth == v->depth) a->keyrefDepth = -1;
  v->depth--;
  v->inode = v->elemInfos[v->depth];
  return result;
}

}  // namespace quorle::schemas
