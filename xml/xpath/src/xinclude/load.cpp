// XInclude resources: XML documents parsed once per context and URL (sharing the including
// document's dictionary, their entities merged, their own includes processed by a nested pass, their
// top elements given xml:base), text read through the entity loader and cached per URL, and the
// XPointer selections copied into the including document.
#include "quorle/entities.h"
#include "quorle/hash.h"
#include "quorle/io.h"
#include "quorle/parser.h"
#include "quorle/uri.h"
#include "xinclude/xinclude_internal.h"

using quorle::xpath::realloc_array;

namespace {

// Bytes asked of the input per read of a text resource.
constexpr int TEXT_READ_SIZE = 128;
// First capacity of the text cache, which doubles from there (4, 8, 16), and of a nested pass's
// reference table when the including context has none yet.
constexpr int FIRST_TABLE_SIZE = 4;

// Carries the receiving document and the reporting context through the single data pointer that
// xmlHashScan hands to merge_entity.
struct MergeData {
  xmlDocPtr doc;
  xmlXIncludeCtxtPtr ctxt;
};

// Two missing identifiers count as the same one; a missing one and a present one do not.
bool same_or_absent(const xmlChar *a, const xmlChar *b) { return xmlStrEqual(a, b) || (a == nullptr && b == nullptr); }

// Hash scan callback that offers one entity of the included document to the including one. When
// the name is already taken, the existing definition stays, and the two are compared only to
// decide whether the clash deserves an error.
void merge_entity(void *payload, void *data, xmlChar *) {
  auto *ent = static_cast<xmlEntityPtr>(payload);
  auto *merge = static_cast<MergeData *>(data);
  if (ent == nullptr || merge == nullptr || merge->doc == nullptr || merge->ctxt == nullptr) return;
  // Parameter entities matter only inside a DTD, and the predefined ones exist in every document,
  // so neither kind is carried over.
  switch (ent->entityType) {
    case XML_INTERNAL_PARAMETER_ENTITY:
    case XML_EXTERNAL_PARAMETER_ENTITY:
    case XML_INTERNAL_PREDEFINED_ENTITY: return;
    default: break;
  }
  xmlEntityPtr ret = xmlAddDocEntity(merge->doc, ent->name, ent->entityType, ent->ExternalID, ent->SystemID,
                                     ent->content);
  if (ret != nullptr) {
    // The add call takes no resolved URI, so it is set afterwards, as a duplicate because the two
    // entities belong to different documents and are freed separately.
    if (ent->URI != nullptr && ret->URI == nullptr) ret->URI = xmlStrdup(ent->URI);
    return;
  }
  // A failed add normally means the name is taken. Without an earlier definition there is nothing
  // to compare, and the entity is dropped silently.
  xmlEntityPtr prev = xmlGetDocEntity(merge->doc, ent->name);
  if (prev == nullptr) return;
  // Only the first kind of identification that both sides have is compared: system identifier,
  // then public identifier, then content. Two entities with the same system identifier therefore
  // agree even if their public identifiers differ.
  if (ent->entityType == prev->entityType) {
    if (ent->SystemID != nullptr && prev->SystemID != nullptr) {
      if (xmlStrEqual(ent->SystemID, prev->SystemID)) return;
    } else if (ent->ExternalID != nullptr && prev->ExternalID != nullptr) {
      if (xmlStrEqual(ent->ExternalID, prev->ExternalID)) return;
    } else if (ent->content != nullptr && prev->content != nullptr) {
      if (xmlStrEqual(ent->content, prev->content)) return;
    }
  }
  // Only an unparsed entity that disagrees with the kept definition is an error; clashes of other
  // kinds pass in silence with the first definition in force.
  if (ent->entityType == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY)
    xmlXIncludeErr(merge->ctxt, reinterpret_cast<xmlNodePtr>(ent), XML_XINCLUDE_ENTITY_DEF_MISMATCH,
                   "mismatch in redefinition of entity %s\n", ent->name);
}

// Brings the general entities of an included document into the including one, so that references
// inside the copied nodes still find a definition there.
void merge_entities(xmlXIncludeCtxtPtr ctxt, xmlDocPtr doc, xmlDocPtr from) {
  if (from->internalSubset == nullptr) return;
  xmlDtdPtr target = doc->internalSubset;
  if (target == nullptr) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (root == nullptr) return;
    // The including document may have no DTD to hold entities. One is made without identifiers,
    // under the root element's name, since a document type names its root.
    target = xmlCreateIntSubset(doc, root->name, nullptr, nullptr);
    if (target == nullptr) return;
  }
  MergeData data{doc, ctxt};
  xmlDtdPtr source = from->internalSubset;
  if (source->entityTable != nullptr)
    xmlHashScan(static_cast<xmlHashTablePtr>(source->entityTable), merge_entity, &data);
  source = from->externalSubset;
  if (source != nullptr && source->entityTable != nullptr && !same_or_absent(target->ExternalID, source->ExternalID) &&
      !same_or_absent(target->SystemID, source->SystemID))
    xmlHashScan(static_cast<xmlHashTablePtr>(source->entityTable), merge_entity, &data);
}

// Parses one XML resource and returns a document the caller owns, or null when it cannot be loaded
// or is not well-formed. With a fragment, entities are substituted, so that the XPointer runs over
// their content and not over reference nodes.
xmlDocPtr parse_file(xmlXIncludeCtxtPtr ctxt, const char *url, bool withFragment) {
  int options = ctxt->parseFlags | (withFragment ? XML_PARSE_SUBST_ENTITIES : 0);
  xmlInitParser();
  xmlParserCtxtPtr pctxt = xmlNewParserCtxt();
  if (pctxt == nullptr) {
    xmlXIncludeErrMemory(ctxt, nullptr, "cannot allocate parser context");
    return nullptr;
  }
  pctxt->privateData = ctxt->privateData;
  // Sharing the including document's dictionary lets names be common to both trees. The parser's
  // own dictionary is released first, and the extra reference balances the one that freeing the
  // parser context gives back.
  if (ctxt->doc != nullptr && ctxt->doc->dict != nullptr) {
    if (pctxt->dict != nullptr) xmlDictFree(pctxt->dict);
    pctxt->dict = ctxt->doc->dict;
    xmlDictReference(pctxt->dict);
  }
  // The DTD is loaded whatever the caller's flags say, because entity definitions and ID
  // attributes may come from it.
  xmlCtxtUseOptions(pctxt, options | XML_PARSE_LOAD_DTD);
  xmlParserInputPtr input = xmlLoadExternalEntity(url, nullptr, pctxt);
  if (input == nullptr) {
    xmlFreeParserCtxt(pctxt);
    return nullptr;
  }
  inputPush(pctxt, input);
  // Relative references inside the resource need a directory to start from; one already set by the
  // input is kept.
  if (pctxt->directory == nullptr) pctxt->directory = xmlParserGetDirectory(url);
  // Added with an or after the options were applied, so what they put into loadSubset stays in
  // force.
  pctxt->loadSubset |= XML_DETECT_IDS;
  xmlParseDocument(pctxt);
  xmlDocPtr ret = nullptr;
  // A tree from an ill-formed resource is thrown away, even if the parser built part of it.
  if (pctxt->wellFormed) {
    ret = pctxt->document;
  } else if (pctxt->document != nullptr) {
    xmlFreeDoc(pctxt->document);
  }
  // The tree now belongs to the caller or is gone, so the parser context must not go on naming it
  // when it is freed.
  pctxt->document = nullptr;
  xmlFreeParserCtxt(pctxt);
  return ret;
}

// The included document's own includes, processed with the including context's records visible so
// that loops are seen; it replaces only its own references.
void nested_pass(xmlXIncludeCtxtPtr ctxt, xmlDocPtr doc) {
  xmlXIncludeCtxtPtr newctxt = xmlXIncludeNewContext(doc);
  if (newctxt == nullptr) return;
  // Points at the outermost context, not at the direct parent: if a.xml includes b.xml and that
  // includes c.xml, both nested passes report their totals to the context of a.xml.
  newctxt->outer = xmlXIncludeOuter(ctxt);
  newctxt->privateData = ctxt->privateData;
  newctxt->base = xmlStrdup(ctxt->base);
  newctxt->parseFlags = ctxt->parseFlags;
  // The URL stack is lent, not copied, so add_node in the nested pass sees each document still
  // being processed and can refuse a loop.
  newctxt->urlTab = ctxt->urlTab;
  newctxt->urlNr = ctxt->urlNr;
  newctxt->urlMax = ctxt->urlMax;
  newctxt->url = ctxt->url;
  // The table must hold at least the borrowed records, hence the including context's capacity and
  // not the first size when it has one.
  int max = ctxt->incMax > 0 ? ctxt->incMax : FIRST_TABLE_SIZE;
  newctxt->incTab = static_cast<XIncludeRef **>(
      quorle::xpath::alloc_array(static_cast<size_t>(max), sizeof(XIncludeRef *)));
  if (newctxt->incTab == nullptr) {
    xmlXIncludeErrMemory(ctxt, reinterpret_cast<xmlNodePtr>(doc), "processing doc");
    // The URL stack still belongs to the including context. Without detaching it here, freeing the
    // nested context would pop and free those strings.
    newctxt->urlTab = nullptr;
    newctxt->urlNr = 0;
    xmlXIncludeFreeContext(newctxt);
    return;
  }
  newctxt->incMax = max;
  // The borrowed records let the nested pass reuse documents that are already parsed. Their counts
  // are raised for as long as both tables list them.
  for (int i = 0; i < ctxt->incNr; i++) {
    newctxt->incTab[i] = ctxt->incTab[i];
    newctxt->incTab[i]->count++;
  }
  newctxt->incNr = ctxt->incNr;
  // The replacement step starts at incBase, so the borrowed records, whose elements stand in
  // another document, are left for their own pass.
  newctxt->incBase = ctxt->incNr;
  xmlXIncludeDoProcess(newctxt, doc, xmlDocGetRootElement(doc));
  // Gives back the borrowed counts and clears the slots, so that freeing the nested context cannot
  // free records it does not own.
  for (int i = 0; i < ctxt->incNr; i++) {
    newctxt->incTab[i]->count--;
    newctxt->incTab[i] = nullptr;
  }
  // The nested pass popped what it pushed; the storage may have moved.
  ctxt->urlTab = newctxt->urlTab;
  // The capacity has to travel with the pointer, or the next push would misjudge the room in the
  // table.
  ctxt->urlMax = newctxt->urlMax;
  newctxt->urlTab = nullptr;
  newctxt->urlNr = 0;
  // Only the nested context's own references are freed with it.
  for (int i = 0; i < newctxt->incNr - ctxt->incNr; i++) newctxt->incTab[i] = newctxt->incTab[i + ctxt->incNr];
  // With 3 borrowed records among 5, the loop above moved entries 3 and 4 down to 0 and 1, and the
  // 2 that remain are freed with the context.
  newctxt->incNr -= ctxt->incNr;
  xmlXIncludeFreeContext(newctxt);
}

// Keeps relative references in the included elements working from their new place. The base is the
// include element's own xml:base, or else the path from ctxt->base, which load_node has set to
// that element's base, to the loaded document.
void fix_bases(xmlXIncludeCtxtPtr ctxt, XIncludeRef *ref, const xmlChar *docUrl) {
  xmlChar *base = xmlGetNsProp(ref->elem, BAD_CAST "base", XML_XML_NAMESPACE);
  if (base == nullptr) {
    // For example, dir/sub/b.xml seen from dir/a.xml gives sub/b.xml.
    base = xmlBuildRelativeURI(docUrl, ctxt->base);
    if (base == nullptr) {
      xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_HREF_URI, "trying to build relative URI from %s\n", docUrl);
      return;
    }
  }
  // Without a slash the resource lies in the same directory, relative references resolve as
  // before, and no attribute is needed.
  if (xmlStrchr(base, '/') == nullptr) {
    xmlFree(base);
    return;
  }
  for (xmlNodePtr node = ref->inc; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    xmlChar *curBase = xmlNodeGetBase(node->doc, node);
    // The copies already belong to the including document, so a base equal to its URL means that
    // the element brought none of its own.
    if (curBase == nullptr || xmlStrEqual(curBase, node->doc->url)) {
      xmlNodeSetBase(node, base);
    } else if (xmlChar *own = xmlGetNsProp(node, BAD_CAST "base", XML_XML_NAMESPACE)) {
      // An element's own xml:base was relative to the loaded document, so it is resolved against
      // the new base: img/ under sub/b.xml becomes sub/img/.
      xmlChar *rebuilt = xmlBuildURI(own, base);
      if (rebuilt != nullptr) {
        xmlNodeSetBase(node, rebuilt);
        xmlFree(rebuilt);
      } else {
        xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_HREF_URI, "trying to rebuild base from %s\n", own);
      }
      xmlFree(own);
    }
    xmlFree(curBase);
  }
  xmlFree(base);
}

// Decodes one UTF-8 character of p..end: its value and length, 0 length when the bytes stop short,
// -1 value when they are not a character of XML.
int next_char(const xmlChar *p, const xmlChar *end, int *len) {
  int c = p[0];
  // The lead byte fixes the length: 0xC3 starts 2 bytes, 0xE2 starts 3 and 0xF0 starts 4. A stray
  // continuation byte such as 0x80, or anything from 0xF8 up, starts no character.
  int need = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : -1;
  if (need < 0) {
    *len = 1;
    return -1;
  }
  // E2 82 at the end of the buffer may be completed by the next read, so it asks for more. E2 41
  // is refused at once, because no later byte can repair it.
  if (end - p < need) {
    for (const xmlChar *q = p + 1; q < end; q++)
      if ((*q & 0xC0) != 0x80) {
        *len = 1;
        return -1;
      }
    *len = 0;
    return 0;
  }
  // The lead byte gives its low bits and each further byte six more: E2 82 AC goes from 0x2
  // through 0x82 to 0x20AC.
  int val = need == 1 ? c : need == 2 ? c & 0x1F : need == 3 ? c & 0x0F : c & 0x07;
  for (int i = 1; i < need; i++) {
    if ((p[i] & 0xC0) != 0x80) {
      *len = 1;
      return -1;
    }
    val = (val << 6) | (p[i] & 0x3F);
  }
  *len = need;
  static constexpr int MIN_OF_LENGTH[] = {0, 0, 0x80, 0x800, 0x10000};
  // The ranges XML 1.0 allows: tab, line feed and carriage return as the only controls below 0x20,
  // no surrogates, and neither 0xFFFE nor 0xFFFF.
  bool xml_char = val == 0x9 || val == 0xA || val == 0xD || (val >= 0x20 && val <= 0xD7FF) ||
                  (val >= 0xE000 && val <= 0xFFFD) || (val >= 0x10000 && val <= 0x10FFFF);
  // The minimum refuses overlong forms: C1 81 decodes to 0x41, which fits in one byte and so may
  // not take two.
  if (val < MIN_OF_LENGTH[need] || !xml_char) return -1;
  return val;
}

// Files a text node under its URL in two parallel tables. On true the context owns the node; on
// false it stays with the caller.
bool cache_text(xmlXIncludeCtxtPtr ctxt, xmlNodePtr node, const xmlChar *url) {
  if (ctxt->txtNr == ctxt->txtMax) {
    int size = ctxt->txtMax == 0 ? FIRST_TABLE_SIZE : ctxt->txtMax * 2;
    auto *nodes = static_cast<xmlNodePtr *>(realloc_array(ctxt->txtTab, static_cast<size_t>(size), sizeof(xmlNodePtr)));
    if (nodes == nullptr) return false;
    // Stored at once, since the old block may be gone. The capacity is raised only after both
    // tables have grown, so a failure in between leaves it true for each of them.
    ctxt->txtTab = nodes;
    auto *urls = static_cast<xmlChar **>(realloc_array(ctxt->txturlTab, static_cast<size_t>(size), sizeof(xmlChar *)));
    if (urls == nullptr) return false;
    ctxt->txturlTab = urls;
    ctxt->txtMax = size;
  }
  // The caller frees its URL, so the cache keeps a copy. It is made before the slots are written,
  // and a failure leaves the cache as it was.
  xmlChar *copy = xmlStrdup(url);
  if (copy == nullptr) return false;
  ctxt->txtTab[ctxt->txtNr] = node;
  ctxt->txturlTab[ctxt->txtNr++] = copy;
  return true;
}

}  // namespace

// Deep copy of one node for the target document, owned by the caller. A DTD yields null, so
// callers must expect gaps when copying a document's children.
xmlNodePtr xmlXIncludeCopyNode(xmlXIncludeCtxtPtr ctxt, xmlDocPtr target, xmlDocPtr source, xmlNodePtr elem) {
  if (ctxt == nullptr || target == nullptr || source == nullptr || elem == nullptr) return nullptr;
  if (elem->type == XML_DTD_NODE) return nullptr;
  return xmlDocCopyNode(elem, target, 1);
}

// Loads the XML resource of record nr and leaves the result in ref->inc as copied nodes or, for an
// XPointer into the including document, in ref->xptr. Returns 0, or -1 to let load_node try the
// fallback.
int xmlXIncludeLoadDoc(xmlXIncludeCtxtPtr ctxt, const xmlChar *url, int nr) {
  XIncludeRef *ref = ctxt->incTab[nr];
  xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(url));
  if (uri == nullptr) {
    xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_HREF_URI, "invalid value URI %s\n", url);
    return -1;
  }
  xmlChar *fragment = BAD_CAST uri->fragment;
  // Taken out of the URI so that saving it gives the bare document URL and freeing it does not
  // free the fragment: b.xml#part is loaded as b.xml.
  uri->fragment = nullptr;
  // The fragment recorded by add_node takes precedence over one in the URL. It is duplicated
  // because this function frees its own at the end.
  if (ref->fragment != nullptr) {
    xmlFree(fragment);
    fragment = xmlStrdup(ref->fragment);
  }
  xmlChar *docUrl = xmlSaveUri(uri);
  xmlFreeURI(uri);
  if (docUrl == nullptr) {
    xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_HREF_URI, "invalid value URI %s\n", url);
    xmlFree(fragment);
    return -1;
  }
  int ret = -1;
  xmlDocPtr doc = nullptr;
  // An empty URL, a bare fragment or the document's own URL all mean the tree in hand, which must
  // not be parsed again.
  bool local = docUrl[0] == 0 || docUrl[0] == '#' || (ctxt->doc->url != nullptr && xmlStrEqual(docUrl, ctxt->doc->url));
  if (local) {
    doc = ctxt->doc;
  } else {
    // A document still held by some record is reused as it is; its entities were merged and its
    // includes processed when it was first parsed.
    for (int i = 0; i < ctxt->incNr && doc == nullptr; i++)
      if (xmlStrEqual(docUrl, ctxt->incTab[i]->URI) && ctxt->incTab[i]->doc != nullptr) doc = ctxt->incTab[i]->doc;
    if (doc == nullptr) {
      doc = parse_file(ctxt, reinterpret_cast<const char *>(docUrl), fragment != nullptr);
      if (doc == nullptr) goto done;
      // From here the record owns the document, which goes either in the cleanup below or with the
      // record.
      ref->doc = doc;
      // Weighed before the nested pass, so that only the document's own input raises the size
      // bound and not what it includes.
      xmlXIncludeCountRead(ctxt, xmlXIncludeWeight(doc->children));
      // The loader may have found the resource under another URL; the base must then be worked out
      // from the real one.
      if (doc->url != nullptr && !xmlStrEqual(docUrl, doc->url)) {
        xmlFree(docUrl);
        docUrl = xmlStrdup(doc->url);
        if (docUrl == nullptr) goto done;
      }
      // A later record with this URL will want the parsed document. Raising the count from 1 to 2
      // makes the cleanup below keep it, and one such record is enough.
      for (int i = nr + 1; i < ctxt->incNr; i++) {
        if (xmlStrEqual(docUrl, ctxt->incTab[i]->URI)) {
          ref->count++;
          break;
        }
      }
      // Entities come first because copied references look them up in the including document. The
      // nested pass also precedes the copying, so that the copies hold its results.
      merge_entities(ctxt, ctxt->doc, doc);
      nested_pass(ctxt, doc);
    }
  }
  if (fragment == nullptr) {
    if (local) {
      ref->inc = xmlDocCopyNodeList(ctxt->doc, ctxt->doc->children);
    } else {
      xmlNodePtr last = nullptr;
      // Comments and processing instructions beside the root element are included too; the
      // document type yields no copy and is passed over.
      for (xmlNodePtr node = doc->children; node != nullptr; node = node->next) {
        xmlNodePtr copy = xmlXIncludeCopyNode(ctxt, ctxt->doc, doc, node);
        if (copy == nullptr) continue;
        if (last == nullptr) ref->inc = copy;
        else xmlAddNextSibling(last, copy);
        last = copy;
      }
    }
  } else if (xmlXIncludeEvalXPointer(ctxt, ref, fragment, local ? nullptr : doc) < 0) {
    goto done;
  }
  // Bases change only for another document whose URL has a directory part, and either the
  // context's flags or the document's own options can turn this off.
  if (!local && xmlStrchr(docUrl, '/') != nullptr && !(ctxt->parseFlags & XML_PARSE_NO_BASE_FIX) &&
      !(doc->parseOptions & XML_PARSE_NO_BASE_FIX))
    fix_bases(ctxt, ref, docUrl);
  ret = 0;
done:
  // The copies do not depend on the source tree, so it is freed as soon as no later record counts
  // on it, after a failure as well.
  if (ref->doc != nullptr && ref->count <= 1) {
    xmlFreeDoc(ref->doc);
    ref->doc = nullptr;
  }
  xmlFree(docUrl);
  xmlFree(fragment);
  return ret;
}

// Loads a resource as one text node. It is read in steps, checked as UTF-8 and XML characters,
// cached by URL and handed to the record as a copy. Returns 0, or -1 to let load_node try the
// fallback.
int xmlXIncludeLoadTxt(xmlXIncludeCtxtPtr ctxt, const xmlChar *url, int nr) {
  XIncludeRef *ref = ctxt->incTab[nr];
  xmlURIPtr uri = xmlParseURI(reinterpret_cast<const char *>(url));
  if (uri == nullptr) {
    xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_HREF_URI, "invalid value URI %s\n", url);
    return -1;
  }
  if (uri->fragment != nullptr) {
    xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_TEXT_FRAGMENT, "fragment identifier forbidden for text: %s\n",
                   BAD_CAST uri->fragment);
    xmlFreeURI(uri);
    return -1;
  }
  xmlChar *textUrl = xmlSaveUri(uri);
  xmlFreeURI(uri);
  if (textUrl == nullptr) {
    xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_HREF_URI, "invalid value URI %s\n", url);
    return -1;
  }
  // An empty URL means the including document itself, of which only the tree is at hand and not
  // the source text.
  if (textUrl[0] == 0) {
    xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_TEXT_DOCUMENT, "text serialization of document not available\n",
                   nullptr);
    xmlFree(textUrl);
    return -1;
  }
  for (int i = 0; i < ctxt->txtNr; i++) {
    if (xmlStrEqual(textUrl, ctxt->txturlTab[i])) {
      // Each inclusion needs its own node, because the tree takes it over; the cached one stays
      // with the context.
      ref->inc = xmlCopyNode(ctxt->txtTab[i], 1);
      xmlFree(textUrl);
      return 0;
    }
  }
  xmlCharEncodingHandlerPtr handler = nullptr;
  if (xmlChar *encoding = xmlGetProp(ref->elem, XINCLUDE_PARSE_ENCODING)) {
    xmlCharEncoding enc = xmlParseCharEncoding(reinterpret_cast<const char *>(encoding));
    if (enc == CHAR_ENC_ERROR) {
      xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_UNKNOWN_ENCODING, "encoding %s not supported\n", encoding);
      xmlFree(encoding);
      xmlFree(textUrl);
      return -1;
    }
    xmlFree(encoding);
    // UTF-8, or no stated encoding, needs no conversion: the bytes go directly to the check below.
    if (enc != CHAR_ENC_NONE && enc != CHAR_ENC_UTF8) handler = xmlGetCharEncodingHandler(enc);
  }
  // Through the entity loader, like XML resources: catalogs, the application's loader and the
  // refusal of the network apply.
  xmlParserCtxtPtr pctxt = xmlNewParserCtxt();
  if (pctxt == nullptr) {
    xmlXIncludeErrMemory(ctxt, nullptr, "cannot allocate parser context");
    xmlFree(textUrl);
    return -1;
  }
  xmlCtxtUseOptions(pctxt, ctxt->parseFlags);
  xmlParserInputPtr input = xmlLoadExternalEntity(reinterpret_cast<const char *>(textUrl), nullptr, pctxt);
  // The encoding must be switched before the loop reads anything more. This exit counts no error
  // of its own, which matters because load_node ends quietly after a fallback only while the count
  // is 0. The input was not pushed on the parser context, so it is freed separately.
  if (input == nullptr || (handler != nullptr && xmlSwitchInputEncoding(pctxt, input, handler) < 0)) {
    if (input != nullptr) xmlFreeInputStream(input);
    xmlFreeParserCtxt(pctxt);
    xmlFree(textUrl);
    return -1;
  }
  xmlNodePtr node = xmlNewText(nullptr);
  int ret = node != nullptr ? 0 : -1;
  xmlParserInputBufferPtr buf = input->buf;
  // The first bytes may already stand in the input, behind a byte-order mark it skipped.
  size_t skip = 0;
  if (buf != nullptr && input->cur >= buf->decoded->content && input->cur <= buf->decoded->content + buf->decoded->used)
    skip = static_cast<size_t>(input->cur - buf->decoded->content);
  bool more = buf != nullptr;
  // Each round checks the bytes at hand, appends the whole characters, drops them from the buffer
  // and reads more.
  while (ret == 0 && more) {
    const xmlChar *start = buf->decoded->content + skip;
    const xmlChar *end = buf->decoded->content + buf->decoded->used;
    const xmlChar *p = start;
    while (p < end) {
      int len;
      int c = next_char(p, end, &len);
      if (len == 0) break;  // cut by this read: the rest comes with the next
      if (c < 0) {
        xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_INVALID_CHAR, "%s contains invalid char\n", textUrl);
        ret = -1;
        break;
      }
      p += len;
    }
    if (ret != 0) break;
    // If the buffer ends in E2 82, only what stands before these two bytes is appended; they stay,
    // and the next read puts the last byte behind them.
    if (p > start) xmlNodeAddContentLen(node, start, static_cast<int>(p - start));
    // Measured from the start of the buffer, so bytes skipped ahead of the text go as well and the
    // next round can start at 0.
    xmlBufferShrink(buf->decoded, static_cast<unsigned int>(p - buf->decoded->content));
    skip = 0;
    more = xmlParserInputBufferRead(buf, TEXT_READ_SIZE) > 0;
    // No more input will come, so bytes left over are a character cut short for good.
    if (!more && buf->decoded->used > 0) {
      xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_INVALID_CHAR, "%s contains invalid char\n", textUrl);
      ret = -1;
    }
  }
  xmlFreeInputStream(input);
  xmlFreeParserCtxt(pctxt);
  if (ret == 0) {
    // Counted once per URL, since a cache hit returns earlier: 640 bytes of text weigh 1 + 640 /
    // 64 = 11.
    xmlXIncludeCountRead(ctxt, xmlXIncludeWeight(node));
    if (cache_text(ctxt, node, textUrl)) {
      ref->inc = xmlCopyNode(node, 1);
    } else {
      xmlXIncludeErrMemory(ctxt, nullptr, "processing text");
      // The cache did not take the node, so it goes to the record directly, although the memory
      // error has been counted.
      ref->inc = node;
    }
  } else {
    xmlFreeNode(node);
  }
  xmlFree(textUrl);
  return ret;
}

// Evaluates an XPointer in doc, or in the including document when doc is null, where the include
// element serves as the origin. Only selections from another document are copied at once. Returns
// -1 when nothing usable was selected.
int xmlXIncludeEvalXPointer(xmlXIncludeCtxtPtr ctxt, XIncludeRef *ref, const xmlChar *fragment, xmlDocPtr doc) {
  xmlXPathContextPtr xptrctxt = doc == nullptr ? xmlXPtrNewContext(ctxt->doc, ref->elem, nullptr)
                                               : xmlXPtrNewContext(doc, nullptr, nullptr);
  if (xptrctxt == nullptr) {
    xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_XPTR_FAILED, "could not create XPointer context\n", nullptr);
    return -1;
  }
  xmlXPathObjectPtr xptr = xmlXPtrEval(fragment, xptrctxt);
  xmlXPathFreeContext(xptrctxt);
  if (xptr == nullptr) {
    xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_XPTR_FAILED, "XPointer evaluation failed: #%s\n", fragment);
    return -1;
  }
  switch (xptr->type) {
    case XPATH_NODESET:
      // An empty selection fails without counting an error here, which leaves the fallback free to
      // stand in for it.
      if (xptr->nodeSet == nullptr || xptr->nodeSet->nodeCount == 0) {
        xmlXPathFreeObject(xptr);
        return -1;
      }
      break;
    case XPATH_RANGE:
    case XPATH_LOCATIONSET: break;
    // Numbers, strings and booleans have no nodes to include.
    default:
      xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_XPTR_RESULT, "XPointer is not a range: #%s\n", fragment);
      xmlXPathFreeObject(xptr);
      return -1;
  }
  if (xptr->type == XPATH_NODESET) {
    xmlNodeSetPtr set = xptr->nodeSet;
    for (int i = 0; i < set->nodeCount; i++) {
      xmlNodePtr node = set->nodes[i];
      if (node == nullptr) continue;
      const char *msg = nullptr;
      switch (node->type) {
        case XML_ATTRIBUTE_NODE: msg = "XPointer selects an attribute: #%s\n"; break;
        case XML_NAMESPACE_DECL: msg = "XPointer selects a namespace: #%s\n"; break;
        case XML_DOCUMENT_TYPE_NODE:
        case XML_DOCUMENT_FRAGMENT_NODE:
        case XML_NOTATION_NODE:
        case XML_DTD_NODE:
        case XML_ELEMENT_DECL:
        case XML_ATTRIBUTE_DECL:
        case XML_ENTITY_DECL:
        case XML_XINCLUDE_START:
        case XML_XINCLUDE_END: msg = "XPointer selects unexpected nodes: #%s\n"; break;
        default: break;
      }
      if (msg == nullptr) continue;
      xmlXIncludeErr(ctxt, ref->elem, XML_XINCLUDE_XPTR_RESULT, msg, fragment);
      // The set owns its copies of namespace records, so this one must be freed before its only
      // pointer is cleared.
      if (node->type == XML_NAMESPACE_DECL) xmlXPathNodeSetFreeNs(reinterpret_cast<xmlNsPtr>(node));
      // The offending entry is blanked and the rest of the selection kept; the copier passes over
      // null entries.
      set->nodes[i] = nullptr;
    }
  }
  if (doc == nullptr) {
    // Copying waits until include_node, when the other resources are loaded. Until then
    // forget_subtree clears entries whose nodes are freed.
    ref->xptr = xptr;
    return 0;
  }
  // Copied now, because the caller may free doc as soon as this returns.
  ref->inc = xmlXIncludeCopyXPointer(ctxt, ctxt->doc, doc, xptr);
  xmlXPathFreeObject(xptr);
  return 0;
}
