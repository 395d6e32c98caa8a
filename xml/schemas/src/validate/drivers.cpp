// The frame of a validation run and the tree driver: an iterative walk over a document or one
// element, feeding each element, attribute and text to the element validation.
#include "model/model_internal.h"
#include "quorle/memory.h"
#include "quorle/tree.h"
#include "validate/valid_context.h"

namespace quorle::schemas {

int preRun(xmlSchemaValidCtxtPtr v) {
  v->reporter.err = 0;
  v->reporter.nberrors = 0;
  v->depth = -1;
  v->skipDepth = -1;
  v->hasKeyrefs = 0;
  v->idcSteps = 0;
  // A stream run is framed by the plug as well: augment afresh, keeping a schema of hints begun.
  freeAugmentedIDCs(v);
  if (!v->xsiAssemble && v->schema == nullptr && prepareHintAssembly(v) < 0) return -1;
  return augmentIDCs(v, v->schema);
}

void postRun(xmlSchemaValidCtxtPtr v) {
  v->flags = 0;
  v->validationRoot = nullptr;
  v->doc = nullptr;
  clearAttrInfos(v);
  for (int i = 0; i < v->sizeElemInfos; i++) {
    if (v->elemInfos[i] == nullptr) continue;
    clearElemInfo(v, v->elemInfos[i]);
    dropSpareRun(v->elemInfos[i]);
  }
  freeIDCRunState(v, true);
  forgetAddedNamespaces(v);
  // The enumerations' index is of the schema's types: later runs use it again, unless the schema
  // was made from this run's hints and goes with it.
  if (v->xsiAssemble) forgetEnumerations(v);
  v->depth = -1;
  v->inode = nullptr;
  // Names interned during the run go with the dictionary.
  xmlDictPtr fresh = xmlDictCreate();
  if (fresh != nullptr) {
    xmlDictFree(v->dict);
    v->dict = fresh;
  }
  // Last: the records cleared above still point into a schema made from hints.
  endHintAssembly(v);
}

namespace {

constexpr const char *kWalk = "xmlSchemaVDocWalk";

// Starts an element of the tree: 0 to visit its children, 1 to skip them, -1 on failure.
int startElement(xmlSchemaValidCtxtPtr v, xmlNodePtr node) {
  v->depth++;
  if (pushElem(v) < 0) return -1;
  ElemInfo *info = currentElem(v);
  info->node = node;
  info->line = node->line;
  info->localName = node->name;
  info->nsName = node->ns != nullptr ? node->ns->href : nullptr;
  info->flags = kInfoEmpty;
  for (xmlAttrPtr attr = node->attributes; attr != nullptr; attr = attr->next) {
    // A value of one text node is read in place; others are joined into a string of their own.
    const xmlNode *only = attr->children;
    const bool single = only != nullptr && only->next == nullptr && only->type == XML_TEXT_NODE;
    const xmlChar *value = single ? (only->content != nullptr ? only->content : BAD_CAST "")
                                  : xmlNodeListGetString(attr->doc, attr->children, 1);
    if (pushAttribute(v, reinterpret_cast<xmlNodePtr>(attr), node->line, attr->name,
                      attr->ns != nullptr ? attr->ns->href : nullptr, value, !single) < 0) {
      vInternalErr(v, "xmlSchemaDocWalk", "calling xmlSchemaValidatorPushAttribute()");
      return -1;
    }
  }
  int ret = validateElem(v);
  if (ret < 0) {
    vInternalErr(v, "xmlSchemaDocWalk", "calling xmlSchemaValidateElem()");
    return -1;
  }
  if (ret > 0) return 1;
  return v->skipDepth != -1 && v->depth >= v->skipDepth ? 1 : 0;
}

int endElement(xmlSchemaValidCtxtPtr v, xmlNodePtr node) {
  ElemInfo *info = currentElem(v);
  if (info == nullptr || info->node != node) {
    vInternalErr(v, kWalk, "element position mismatch");
    return -1;
  }
  int ret = popElem(v);
  if (ret < 0) vInternalErr(v, kWalk, "calling xmlSchemaValidatorPopElem()");
  return ret;
}

int walk(xmlSchemaValidCtxtPtr v) {
  xmlNodePtr root = v->validationRoot;
  if (root == nullptr && v->doc != nullptr) root = xmlDocGetRootElement(v->doc);
  if (root == nullptr) {
    customError(&v->reporter, 1, reinterpret_cast<xmlNodePtr>(v->doc), "The document has no document element", nullptr);
    return 1;
  }
  v->depth = -1;
  v->validationRoot = root;
  v->inode = nullptr;
  xmlNodePtr node = root;
  int result = 0;
  while (node != nullptr) {
    bool descend = false;
    if (v->skipDepth == -1 || v->depth < v->skipDepth) {
      switch (node->type) {
        case XML_ELEMENT_NODE: {
          int ret = startElement(v, node);
          if (ret < 0) return -1;
          descend = ret == 0 && node->children != nullptr;
          break;
        }
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
          ElemInfo *info = currentElem(v);
          if (info != nullptr) info->flags &= ~kInfoEmpty;
          if (pushText(v, node->type, node->content, -1, false) < 0) {
            vInternalErr(v, kWalk, "calling xmlSchemaVPushText()");
            return -1;
          }
          break;
        }
        case XML_ENTITY_REF_NODE:
        case XML_ENTITY_NODE:
          vInternalErr(v, kWalk,
                       "there is at least one entity reference in the node-tree currently being validated. "
                       "Processing of entities with this XML Schema processor is not supported (yet). Please "
                       "substitute entities before validation.");
          return -1;
        default: break;
      }
    }
    if (descend) {
      node = node->children;
      continue;
    }
    // Leave the node, and its parents while they have no next sibling.
    for (;;) {
      if (node->type == XML_ELEMENT_NODE && v->depth >= 0 && currentElem(v)->node == node) {
        int ret = endElement(v, node);
        if (ret < 0) return -1;
        if (node == root) return ret;
      }
      if (node == root) return result;
      if (node->next != nullptr) {
        node = node->next;
        break;
      }
      node = node->parent;
    }
  }
  return result;
}

}  // namespace

int vStart(xmlSchemaValidCtxtPtr v) {
  if (preRun(v) < 0) return -1;
  int ret;
  if (v->doc != nullptr) {
    ret = walk(v);
  } else if (v->sax != nullptr && v->parserCtxt != nullptr) {
    ret = xmlParseDocument(v->parserCtxt);
  } else {
    vInternalErr(v, "xmlSchemaVStart", "no instance to validate");
    postRun(v);
    return -1;
  }
  postRun(v);
  return ret != 0 ? ret : v->reporter.err;
}

}  // namespace quorle::schemas

using namespace quorle::schemas;

extern "C" {

int xmlSchemaValidateDoc(xmlSchemaValidCtxtPtr v, xmlDocPtr doc) {
  if (v == nullptr || doc == nullptr) return -1;
  v->doc = doc;
  v->node = xmlDocGetRootElement(doc);
  if (v->node == nullptr) {
    v->reporter.err = 0;
    v->reporter.nberrors = 0;
    customError(&v->reporter, XML_SCHEMAV_NO_DOCUMENT_ELEMENT, reinterpret_cast<xmlNodePtr>(doc),
                "The document has no document element", nullptr);
    v->doc = nullptr;
    return v->reporter.err;
  }
  v->validationRoot = v->node;
  return vStart(v);
}

int xmlSchemaValidateOneElement(xmlSchemaValidCtxtPtr v, xmlNodePtr elem) {
  if (v == nullptr || elem == nullptr || elem->type != XML_ELEMENT_NODE || v->schema == nullptr) return -1;
  v->doc = elem->doc;
  v->node = elem;
  v->validationRoot = elem;
  return vStart(v);
}

}  // extern "C"
