// The XML serialiser: documents with their declaration and encoding switch, elements, attributes,
// namespace declarations, the DTD and the leaf nodes, written through a save context.
#include <string.h>

#include "base_internal.h"
#include "html/html_internal.h"
#include "quorle/entities.h"
#include "quorle/parser.h"
#include "quorle/valid.h"
#include "save_internal.h"
#include "tree_walk.h"

namespace quorle::save {
namespace {

// Literal markup: its length is known, no scan.
template <size_t N> inline void put(xmlOutputBufferPtr out, const char (&text)[N]) {
  // N counts the terminating zero of the literal, which must not reach the output.
  xmlOutputBufferWrite(out, static_cast<int>(N - 1), text);
}
inline void put(xmlOutputBufferPtr out, const xmlChar *text) {
  xmlOutputBufferWriteString(out, reinterpret_cast<const char *>(text));
}

// Writes len bytes at p through one of the escapes, in pieces the size of a local block.
void write_through(xmlOutputBufferPtr out, const xmlChar *p, int len, xmlCharEncodingOutputFunc escape) {
  // The escape receives the room and the input length and replaces them with the bytes written and
  // consumed. The loop resumes behind what was consumed, so 10000 bytes that come out unchanged
  // take at least three rounds. An error, or a round that consumes nothing, ends the write instead
  // of looping.
  unsigned char block[4096];
  while (len > 0) {
    int written = sizeof block, consumed = len;
    if (escape(block, &written, p, &consumed) < 0 || consumed == 0) return;
    xmlOutputBufferWrite(out, written, reinterpret_cast<char *>(block));
    p += consumed;
    len -= consumed;
  }
}

void write_checked(xmlOutputBufferPtr out, const xmlChar *text) {
  if (text != nullptr) write_through(out, text, xmlStrlen(text), copy_checked);
}

// "]]>" cannot stand inside a section: each "]]" that precedes a ">" ends one section and the ">"
// starts the next.
void write_cdata(xmlOutputBufferPtr out, const xmlChar *content) {
  // An empty section is still written, so the node survives a round trip.
  if (content == nullptr || *content == 0) {
    put(out, "<![CDATA[]]>");
    return;
  }
  const xmlChar *start = content;
  for (const xmlChar *p = content; *p != 0; p++) {
    // For "a]]>b" the first section holds "a]]" and the second ">b". The start moves to the ">",
    // which belongs to the next section. The tests read no further than the terminating zero,
    // since a mismatch stops them.
    if (p[0] == ']' && p[1] == ']' && p[2] == '>') {
      put(out, "<![CDATA[");
      write_through(out, start, static_cast<int>(p + 2 - start), copy_checked);
      put(out, "]]>");
      start = p + 2;
    }
  }
  // Writes what follows the last split, or the whole content as one section when there was none.
  put(out, "<![CDATA[");
  write_through(out, start, xmlStrlen(start), copy_checked);
  put(out, "]]>");
}

// The plain XML rules.
struct XmlWriter {
  xmlSaveCtxt *ctxt;
  const xmlNode *formatOff = nullptr;  // the element that turned formatting off for its content
  // The thread's setting, read once per write: reading it costs a lookup of the thread's globals.
  bool indent = *__xmlIndentTreeOutput() != 0;

  bool formatting() const { return ctxt->format != 0; }

  bool open(xmlNodePtr node) {
    // Leaf kinds are finished by write_leaf and never descended into. What passes this point is a
    // fragment, an element or a kind written like one.
    if (write_leaf(ctxt, node)) return false;
    xmlOutputBufferPtr out = ctxt->output;
    // A fragment has no tags of its own; only its children are written, and the level stays
    // unchanged.
    if (node->type == XML_DOCUMENT_FRAGMENT_NODE) return node->children != nullptr;
    // Decided before the children are reached, so no line break gets in after the start tag. CDATA
    // counts as mixed here. Recording the element in formatOff lets its end switch the formatting
    // on again, while nested mixed elements find it set and leave it.
    if (ctxt->format == 1 && formatOff == nullptr && has_mixed_child(node, true)) {
      ctxt->format = 0;
      formatOff = node;
    }
    put(out, "<");
    write_qname(out, node->ns, node->name);
    write_ns_list(out, node->nsDecls);
    for (xmlAttrPtr attr = node->attributes; attr != nullptr; attr = attr->next) write_attr(ctxt, attr);
    // The short form is for nodes with nothing inside and is suppressed by XML_SAVE_NO_EMPTY,
    // which then yields a start and an end tag. A node that is not an element counts as empty only
    // if it has no content either.
    if (node->children == nullptr && (node->type == XML_ELEMENT_NODE || node->content == nullptr) &&
        (ctxt->options & XML_SAVE_NO_EMPTY) == 0) {
      put(out, "/>");
      end_of(node);
      return false;
    }
    put(out, ">");
    if (node->type != XML_ELEMENT_NODE && node->content != nullptr) write_text_escaped(ctxt, node->content);
    if (node->children == nullptr) {
      end_tag(node);
      return false;
    }
    if (formatting()) put(out, "\n");
    // A level of -1 marks the inside of a DTD and must stay there, so it is neither raised here
    // nor lowered in close.
    if (ctxt->level >= 0) ctxt->level++;
    return true;
  }

  void close(xmlNodePtr node) {
    if (node->type == XML_DOCUMENT_FRAGMENT_NODE) return;
    if (ctxt->level > 0) ctxt->level--;
    // The format is still off here for a mixed element, because end_tag restores it only
    // afterwards. Its end tag therefore follows the last text directly.
    if (indent && formatting()) write_indent(ctxt, ctxt->level);
    end_tag(node);
  }

  void end_tag(xmlNodePtr node) {
    put(ctxt->output, "</");
    write_qname(ctxt->output, node->ns, node->name);
    put(ctxt->output, ">");
    end_of(node);
  }

  void end_of(const xmlNode *node) {
    // A no-op for elements other than the one that switched the formatting off. The value 1 is
    // safe to restore because only format 1 is ever switched off.
    if (formatOff == node) {
      ctxt->format = 1;
      formatOff = nullptr;
    }
  }

  void before(xmlNodePtr node) {
    // Text, CDATA and entity references get no indentation, since the spaces would become part of
    // the character data.
    if (formatting() && indent &&
        (node->type == XML_ELEMENT_NODE || node->type == XML_PI_NODE || node->type == XML_COMMENT_NODE))
      write_indent(ctxt, ctxt->level);
  }

  void after(xmlNodePtr) {
    if (formatting()) put(ctxt->output, "\n");
  }
};

}  // namespace

void write_qname(xmlOutputBufferPtr out, const xmlNs *ns, const xmlChar *name) {
  if (ns != nullptr && ns->prefix != nullptr) {
    put(out, ns->prefix);
    put(out, ":");
  }
  put(out, name);
}

bool has_mixed_child(const xmlNode *node, bool cdata_counts) {
  // Looks at direct children only, so text deeper down does not make an ancestor mixed.
  for (const xmlNode *c = node->children; c != nullptr; c = c->next)
    if (c->type == XML_TEXT_NODE || c->type == XML_ENTITY_REF_NODE ||
        (cdata_counts && c->type == XML_CDATA_SECTION_NODE))
      return true;
  return false;
}

void write_indent(xmlSaveCtxt *ctxt, int level) {
  // The indentation stops growing at the number of units held in the field. With 2-byte units and
  // 30 of them, level 40 still writes 60 bytes. Level 0 and the -1 of a DTD write nothing.
  int copies = level < ctxt->indentationUnits ? level : ctxt->indentationUnits;
  if (copies > 0) xmlOutputBufferWrite(ctxt->output, copies * ctxt->indentationUnitSize, ctxt->indentation);
}

// Appends straight to the output's pending buffer rather than through xmlOutputBufferWrite.
void write_quoted(xmlOutputBufferPtr out, const xmlChar *text) { xmlBufferWriteQuotedString(out->pending, text); }

void write_text_escaped(xmlSaveCtxt *ctxt, const xmlChar *text) {
  // No escape in the context means escape_content: characters above ASCII go out as they are and
  // are left to the converter.
  xmlOutputBufferWriteEscape(ctxt->output, text, ctxt->textEscape != nullptr ? ctxt->textEscape : escape_content);
}

void write_attr(xmlSaveCtxt *ctxt, xmlAttrPtr attr) {
  xmlOutputBufferPtr out = ctxt->output;
  if (attr == nullptr || out == nullptr) return;
  put(out, " ");
  write_qname(out, attr->ns, attr->name);
  put(out, "=\"");
  write_attr_content(ctxt, attr);
  put(out, "\"");
}

void write_attr_content(xmlSaveCtxt *ctxt, xmlAttrPtr attr) {
  // An attribute's value may be several nodes. Text is escaped, entity references are kept as
  // references rather than expanded, and other kinds contribute nothing.
  for (xmlNodePtr child = attr->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE) {
      xmlAttrSerializeTxtContent(ctxt->output->pending, attr->doc, attr, child->content);
    } else if (child->type == XML_ENTITY_REF_NODE) {
      put(ctxt->output, "&");
      put(ctxt->output, child->name);
      put(ctxt->output, ";");
    }
  }
}

void write_ns(xmlOutputBufferPtr out, xmlNsPtr ns) {
  if (ns == nullptr || ns->type != XML_NAMESPACE_DECL || ns->href == nullptr) return;
  // The xml prefix is bound by the namespace standard itself, so its declaration is left out.
  if (xmlStrEqual(ns->prefix, reinterpret_cast<const xmlChar *>("xml"))) return;
  if (ns->prefix != nullptr) {
    put(out, " xmlns:");
    put(out, ns->prefix);
  } else {
    put(out, " xmlns");
  }
  put(out, "=");
  write_quoted(out, ns->href);
}

void write_ns_list(xmlOutputBufferPtr out, xmlNsPtr ns) {
  for (; ns != nullptr; ns = ns->next) write_ns(out, ns);
}

void write_dtd(xmlSaveCtxt *ctxt, xmlDtdPtr dtd) {
  xmlOutputBufferPtr out = ctxt->output;
  put(out, "<!DOCTYPE ");
  put(out, dtd->name);
  if (dtd->ExternalID != nullptr) {
    put(out, " PUBLIC ");
    write_quoted(out, dtd->ExternalID);
    put(out, " ");
    // In a document type declaration a public identifier must be followed by a system literal, so
    // an empty one is written when the DTD has none.
    write_quoted(out, dtd->SystemID != nullptr ? dtd->SystemID : reinterpret_cast<const xmlChar *>(""));
  } else if (dtd->SystemID != nullptr) {
    put(out, " SYSTEM ");
    write_quoted(out, dtd->SystemID);
  }
  // Without a declaration table there is no internal subset to show, and the declaration closes
  // without brackets.
  if (dtd->entityTable == nullptr && dtd->elementTable == nullptr && dtd->attributeTable == nullptr &&
      dtd->notationTable == nullptr && dtd->paramEntityTable == nullptr) {
    put(out, ">");
    return;
  }
  put(out, " [\n");
  // Notations come from their table, while the other declarations are written from the child list
  // below. A DTD that is its document's external subset skips them.
  if (dtd->notationTable != nullptr && (dtd->doc == nullptr || dtd->doc->internalSubset == dtd))
    xmlDumpNotationTable(out->pending, static_cast<xmlNotationTablePtr>(dtd->notationTable));
  // The declarations are written unformatted and with depth counting off, against the DTD's own
  // document. All three fields are saved, since the caller goes on with the same context after the
  // DTD.
  int format = ctxt->format, level = ctxt->level;
  xmlDocPtr doc = ctxt->document;
  ctxt->format = 0;
  ctxt->level = -1;
  ctxt->document = dtd->doc;
  XmlWriter writer{ctxt};
  walk_list(dtd->children, writer);
  ctxt->format = format;
  ctxt->level = level;
  ctxt->document = doc;
  put(out, "]>");
}

bool write_leaf(xmlSaveCtxt *ctxt, xmlNodePtr node) {
  xmlOutputBufferPtr out = ctxt->output;
  switch (node->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: write_document(ctxt, reinterpret_cast<xmlDocPtr>(node)); return true;
    // The XInclude markers produce no output but still return true, so the caller does not write
    // them as elements.
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END: return true;
    case XML_DTD_NODE: write_dtd(ctxt, reinterpret_cast<xmlDtdPtr>(node)); return true;
    case XML_ELEMENT_DECL: xmlDumpElementDecl(out->pending, reinterpret_cast<xmlElementPtr>(node)); return true;
    case XML_ATTRIBUTE_DECL: xmlDumpAttributeDecl(out->pending, reinterpret_cast<xmlAttributePtr>(node)); return true;
    case XML_ENTITY_DECL: xmlDumpEntityDecl(out->pending, reinterpret_cast<xmlEntityPtr>(node)); return true;
    case XML_NAMESPACE_DECL: write_ns(out, reinterpret_cast<xmlNsPtr>(node)); return true;
    case XML_ATTRIBUTE_NODE: write_attr(ctxt, reinterpret_cast<xmlAttrPtr>(node)); return true;
    case XML_TEXT_NODE:
      if (node->content == nullptr) return true;
      // A pointer comparison, not a string one: the node's name must be this very constant to mark
      // text that goes out unescaped. Such text is still filtered for characters XML cannot hold.
      if (node->name == xmlStringTextNoenc) write_checked(out, node->content);
      else write_text_escaped(ctxt, node->content);
      return true;
    case XML_CDATA_SECTION_NODE: write_cdata(out, node->content); return true;
    case XML_ENTITY_REF_NODE:
      put(out, "&");
      put(out, node->name);
      put(out, ";");
      return true;
    case XML_PI_NODE:
      put(out, "<?");
      put(out, node->name);
      if (node->content != nullptr) {
        put(out, " ");
        write_checked(out, node->content);
      }
      put(out, "?>");
      return true;
    case XML_COMMENT_NODE:
      // A comment without content is dropped completely, delimiters included.
      if (node->content == nullptr) return true;
      put(out, "<!--");
      write_checked(out, node->content);
      put(out, "-->");
      return true;
    default: return false;
  }
}

// The HTML path: the META charset follows the encoding written; without one, the META's or "HTML".
int write_html_doc(xmlSaveCtxt *ctxt, xmlDocPtr doc, const char *encoding) {
  // A given encoding is stored in the document's META, which changes the tree. Otherwise the META
  // decides which encoding is written.
  if (encoding != nullptr) htmlSetMetaEncoding(doc, reinterpret_cast<const xmlChar *>(encoding));
  else if ((encoding = reinterpret_cast<const char *>(htmlGetMetaEncoding(doc))) == nullptr) encoding = "HTML";
  if (ctxt->encoding == nullptr && switch_encoding(ctxt, encoding) < 0) return -1;
  quorle::html::write_html_document(ctxt->output, doc, encoding, (ctxt->options & XML_SAVE_FORMAT) != 0 ? 1 : 0);
  return 0;
}

void write_html_subtree(xmlSaveCtxt *ctxt, xmlNodePtr node) {
  xmlInitParser();
  xmlDocPtr doc = node->doc;
  // The document borrows the context's encoding string during the write. The original pointer goes
  // back on both exits that follow, so the document never keeps a string it does not own.
  const xmlChar *doc_encoding = doc != nullptr ? doc->encoding : nullptr;
  const char *encoding = ctxt->encoding;
  if (doc != nullptr) {
    if (encoding != nullptr) doc->encoding = reinterpret_cast<const xmlChar *>(encoding);
    else encoding = reinterpret_cast<const char *>(doc->encoding);
    if (encoding != nullptr) htmlSetMetaEncoding(doc, reinterpret_cast<const xmlChar *>(encoding));
  }
  if (encoding == nullptr && doc != nullptr) encoding = reinterpret_cast<const char *>(htmlGetMetaEncoding(doc));
  if (encoding == nullptr) encoding = "HTML";
  xmlOutputBufferPtr out = ctxt->output;
  bool switched = false;
  // A converter is added only to an output that has none, and is taken off again at the end so the
  // context is left as it was found.
  if (ctxt->encoding == nullptr && out->encoder == nullptr && out->converted == nullptr) {
    if (switch_encoding(ctxt, encoding) < 0) {
      if (doc != nullptr) doc->encoding = doc_encoding;
      return;
    }
    switched = true;
  }
  quorle::html::write_html_node(out, doc, node, encoding, (ctxt->options & XML_SAVE_FORMAT) != 0 ? 1 : 0);
  if (switched) clear_encoding(ctxt);
  if (doc != nullptr) doc->encoding = doc_encoding;
}

void write_node(xmlSaveCtxt *ctxt, xmlNodePtr node) {
  if (node == nullptr) return;
  if (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE) {
    write_document(ctxt, reinterpret_cast<xmlDocPtr>(node));
    return;
  }
  if (node->type == XML_XINCLUDE_START || node->type == XML_XINCLUDE_END) return;
  // The order decides: the XHTML option wins over both the HTML option and the document's type. An
  // HTML document is written as HTML unless XML_SAVE_AS_XML is set.
  if ((ctxt->options & XML_SAVE_XHTML) != 0) {
    write_xhtml_node(ctxt, node);
    return;
  }
  bool html_doc = node->doc != nullptr && node->doc->type == XML_HTML_DOCUMENT_NODE;
  if ((node->type != XML_NAMESPACE_DECL && html_doc && (ctxt->options & XML_SAVE_AS_XML) == 0) ||
      (ctxt->options & XML_SAVE_AS_HTML) != 0) {
    write_html_subtree(ctxt, node);
    return;
  }
  XmlWriter writer{ctxt};
  walk_subtree(node, writer);
}

int write_document(xmlSaveCtxt *ctxt, xmlDocPtr doc) {
  xmlInitParser();
  if (doc->type != XML_DOCUMENT_NODE && doc->type != XML_HTML_DOCUMENT_NODE) return -1;
  // The encoding and both escapes are changed below and put back before returning. A new early
  // exit must restore them too, and clear a converter that was switched on here.
  const xmlChar *doc_encoding = doc->encoding;
  xmlCharEncodingOutputFunc text_escape = ctxt->textEscape, attr_escape = ctxt->attrEscape;
  const char *encoding = ctxt->encoding;
  // The context's encoding comes first, then the one the document declares, then the name of the
  // charset it was read in. With none of these, the declaration carries no encoding.
  if (encoding != nullptr) doc->encoding = reinterpret_cast<const xmlChar *>(encoding);
  else if (doc->encoding != nullptr) encoding = reinterpret_cast<const char *>(doc->encoding);
  else if (doc->charset != CHAR_ENC_UTF8) encoding = xmlGetCharEncodingName(static_cast<xmlCharEncoding>(doc->charset));

  xmlOutputBufferPtr out = ctxt->output;
  if ((doc->type == XML_HTML_DOCUMENT_NODE && (ctxt->options & (XML_SAVE_XHTML | XML_SAVE_AS_XML)) == 0) ||
      (ctxt->options & XML_SAVE_AS_HTML) != 0) {
    int ret = write_html_doc(ctxt, doc, encoding);
    doc->encoding = doc_encoding;
    return ret;
  }
  bool switched = false;
  // The document's own encoding takes effect only if neither the context nor the output has one,
  // and only when a declaration is written: without it a reader could not learn which encoding was
  // used.
  if (encoding != nullptr && ctxt->encoding == nullptr && out->encoder == nullptr && out->converted == nullptr &&
      (ctxt->options & XML_SAVE_NO_DECL) == 0) {
    xmlCharEncoding parsed = xmlParseCharEncoding(encoding);
    if (parsed != CHAR_ENC_NONE && parsed != CHAR_ENC_UTF8 && parsed != CHAR_ENC_ASCII) {
      if (switch_encoding(ctxt, encoding) < 0) {
        doc->encoding = doc_encoding;
        return -1;
      }
      switched = true;
    }
    // With a declared encoding, characters need no numeric references. In an ISO-8859-1 document
    // an e with an acute accent goes out as its single byte instead of as &#xE9;.
    if (ctxt->textEscape == escape_entities) ctxt->textEscape = nullptr;
    if (ctxt->attrEscape == escape_entities) ctxt->attrEscape = nullptr;
  }

  if ((ctxt->options & XML_SAVE_NO_DECL) == 0) {
    put(out, "<?xml version=");
    if (doc->version != nullptr) write_quoted(out, doc->version);
    else put(out, "\"1.0\"");
    if (encoding != nullptr) {
      put(out, " encoding=");
      write_quoted(out, reinterpret_cast<const xmlChar *>(encoding));
    }
    // Any other value of standalone means that nothing was declared, and nothing is written.
    if (doc->standalone == 0) put(out, " standalone=\"no\"");
    else if (doc->standalone == 1) put(out, " standalone=\"yes\"");
    put(out, "?>\n");
  }

  bool xhtml = (ctxt->options & XML_SAVE_XHTML) != 0;
  // Without an explicit option the document type decides, so a document with an XHTML 1.0 doctype
  // gets the XHTML rules unless XML_SAVE_NO_XHTML forbids it.
  if (!xhtml && (ctxt->options & XML_SAVE_NO_XHTML) == 0 && doc->internalSubset != nullptr)
    xhtml = xmlIsXHTML(doc->internalSubset->SystemID, doc->internalSubset->ExternalID) == 1;
  for (xmlNodePtr child = doc->children; child != nullptr; child = child->next) {
    // Each top-level node starts at depth 0 and ends with a line break, even when formatting is
    // off.
    ctxt->level = 0;
    if (xhtml) write_xhtml_node(ctxt, child);
    else write_node(ctxt, child);
    put(out, "\n");
  }

  if (switched) clear_encoding(ctxt);
  // The escapes follow each document's encoding, so a context that writes several starts afresh.
  ctxt->textEscape = text_escape;
  ctxt->attrEscape = attr_escape;
  doc->encoding = doc_encoding;
  return 0;
}

}  // namespace quorle::save
