// The HTML serialiser: nodes and documents written back as HTML 4 (no empty-element shorthand, end tags
// left out where the element table allows, boolean attributes bare when they hold their own name, URI
// attributes escaped, script and style text as it is), the META charset lookup and update, and the file,
// stream and memory dumps with their choice of output converter. Subtrees are written without machine stack per level.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "html_internal.h"
#include "quorle/entities.h"
#include "quorle/parser.h"
#include "quorle/uri.h"
#include "save/save_internal.h"
#include "save/tree_walk.h"

namespace quorle::html {
namespace {

// Writes a tree as HTML text into an output buffer, and reads or replaces the charset its META
// element declares. write_html_document puts out the DOCTYPE and hands each top-level node to
// write_html_node, which lets walk_subtree drive an HtmlWriter over it. The exported dumps differ
// mainly in where the text goes and how the converter is picked: from the META through
// meta_converter, or from an encoding the caller names. Some of them change the document:
// htmlSaveFileFormat may rewrite its META before writing.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
const char *C(const xmlChar *s) { return reinterpret_cast<const char *>(s); }
void put(xmlOutputBufferPtr out, const char *text) { xmlOutputBufferWriteString(out, text); }
void put(xmlOutputBufferPtr out, const xmlChar *text) { xmlOutputBufferWriteString(out, C(text)); }

// Escaped text, with each carriage return as a character reference: a reader turns a raw one into a line
// feed, or drops it as blank.
void put_text(xmlOutputBufferPtr out, const xmlChar *text) {
  // For "a\rb" the loop writes "a" and the reference, and the last put writes "b"; text without a
  // carriage return goes straight to that put.
  for (const xmlChar *cr; (cr = xmlStrchr(text, '\r')) != nullptr; text = cr + 1) {
    xmlOutputBufferWrite(out, static_cast<int>(cr - text), C(text));
    put(out, "&#13;");
  }
  put(out, text);
}

// These characters stay unescaped in URI attributes. The percent sign is among them so that a
// value already holding %20 does not become %2520.
constexpr char kUriKeep[] = "@/:=?;#%&,+";
// The size includes the closing zero: "text/html; charset=" takes 19 characters, so up to 80
// remain for the encoding name and a longer one is cut.
constexpr int kMetaContentMax = 100;
// Tried in this order; the spelling is as pages write it.
constexpr const char *kCharsetKeys[] = {"charset=", "Charset=", "CHARSET=", "charset =", "Charset =", "CHARSET ="};

// A line break next to one of these would become part of the text, so the formatting steps ask
// this first.
bool is_text_like(const xmlNode *n) { return n->type == XML_TEXT_NODE || n->type == XML_ENTITY_REF_NODE; }

// An element in a namespace gets no row even when its name is an HTML one, so it is never
// formatted, treated as empty or left without its end tag.
const htmlElemDesc *row_of(const xmlNode *n) {
  return n->type == XML_ELEMENT_NODE && n->ns == nullptr ? htmlTagLookup(n->name) : nullptr;
}

// Only the first letter is tested, so pre and param count here as well as p.
bool begins_with_p(const xmlChar *name) { return name != nullptr && name[0] == 'p'; }

// Whether a reader closes an element whose end tag is left out where it is: at the end of its parent, or
// at a sibling whose start tag closes it. Text after it would be read into it.
bool end_implied(const xmlNode *n) {
  const xmlNode *next = n->next;
  return next == nullptr ||
         (next->type == XML_ELEMENT_NODE && next->ns == nullptr && check_auto_close(next->name, n->name));
}

void write_attribute(xmlOutputBufferPtr out, xmlDocPtr doc, xmlAttrPtr attr) {
  if (attr == nullptr) return;
  put(out, " ");
  quorle::save::write_qname(out, attr->ns, attr->name);
  // An attribute without a value node is written as its bare name.
  if (attr->children == nullptr) return;
  xmlChar *value = xmlNodeListGetString(doc, attr->children, 0);
  if (value == nullptr) {
    put(out, "=\"\"");
    return;
  }
  // A bare boolean attribute reads back with its own name as value: only that value may go unwritten.
  if (htmlIsBooleanAttr(attr->name) && xmlStrEqual(value, attr->name)) {
    xmlFree(value);
    return;
  }
  put(out, "=");
  const xmlNode *parent = attr->parent;
  // The name attribute holds a URI only on an a element; href, action and src count on any element
  // outside a namespace.
  bool uri = attr->ns == nullptr && parent != nullptr && parent->ns == nullptr &&
             (xmlStrcasecmp(attr->name, X("href")) == 0 || xmlStrcasecmp(attr->name, X("action")) == 0 ||
              xmlStrcasecmp(attr->name, X("src")) == 0 ||
              (xmlStrcasecmp(attr->name, X("name")) == 0 && xmlStrcasecmp(parent->name, X("a")) == 0));
  if (uri) {
    // Leading blanks are dropped before escaping, which would otherwise turn them into %20 at the
    // front of the address.
    const xmlChar *start = value;
    while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r') start++;
    xmlChar *escaped = xmlURIEscapeStr(start, X(kUriKeep));
    // When escaping fails the value is written unescaped, leading blanks included, rather than
    // lost.
    quorle::save::write_quoted(out, escaped != nullptr ? escaped : value);
    xmlFree(escaped);
  } else {
    quorle::save::write_quoted(out, value);
  }
  xmlFree(value);
}

// The visitor handed to walk_subtree. open answers whether the children are to be walked; when it
// says no it has already written the whole node, end tag included, so close is only for nodes it
// said yes to.
struct HtmlWriter {
  xmlOutputBufferPtr out;
  xmlDocPtr doc;
  const char *encoding;
  int format;

  // Line breaks are added only around elements the table knows as not inline, as a break beside an
  // inline or unknown element could show up as a space.
  bool formatting(const xmlNode *n) const {
    const htmlElemDesc *info = row_of(n);
    return format != 0 && info != nullptr && info->isinline == 0;
  }

  void end_tag(const xmlNode *n) {
    put(out, "</");
    quorle::save::write_qname(out, n->ns, n->name);
    put(out, ">");
  }

  bool open(xmlNodePtr n) {
    switch (n->type) {
      // write_html_document writes the DOCTYPE itself from internalSubset, so the DTD node among
      // the children must not produce a second one.
      case XML_DTD_NODE: return false;
      case XML_DOCUMENT_NODE:
      // A document node is written with format 1, whatever format this writer was given.
      case XML_HTML_DOCUMENT_NODE: write_html_document(out, reinterpret_cast<xmlDocPtr>(n), encoding, 1); return false;
      case XML_ATTRIBUTE_NODE: write_attribute(out, doc, reinterpret_cast<xmlAttrPtr>(n)); return false;
      case XML_TEXT_NODE: {
        if (n->content == nullptr) return false;
        const xmlNode *parent = n->parent;
        // The name is compared by pointer, so only nodes sharing the library's own constant are
        // written raw. Script and style text is raw too, because readers do not decode references
        // there: "a < b" must not become "a &lt; b".
        if (n->name == xmlStringTextNoenc ||
            (parent != nullptr && parent->name != nullptr &&
             (xmlStrcasecmp(parent->name, X("script")) == 0 || xmlStrcasecmp(parent->name, X("style")) == 0))) {
          put(out, n->content);
          return false;
        }
        xmlChar *escaped = xmlEncodeEntitiesReentrant(doc, n->content);
        if (escaped != nullptr) put_text(out, escaped);
        xmlFree(escaped);
        return false;
      }
      case XML_COMMENT_NODE:
        if (n->content == nullptr) return false;
        put(out, "<!--");
        put(out, n->content);
        put(out, "-->");
        return false;
      case XML_PI_NODE:
        if (n->name == nullptr) return false;
        put(out, "<?");
        put(out, n->name);
        if (n->content != nullptr) {
          put(out, " ");
          put(out, n->content);
        }
        // An HTML processing instruction ends at a plain ">", not at the "?>" of XML.
        put(out, ">");
        return false;
      case XML_ENTITY_REF_NODE:
        put(out, "&");
        put(out, n->name);
        put(out, ";");
        return false;
      case XML_CDATA_SECTION_NODE:
        // The content goes out unescaped and without section markers.
        if (n->content != nullptr) put(out, n->content);
        return false;
      default: break;
    }
    const htmlElemDesc *info = row_of(n);
    put(out, "<");
    quorle::save::write_qname(out, n->ns, n->name);
    quorle::save::write_ns_list(out, n->nsDecls);
    for (xmlAttrPtr a = n->attributes; a != nullptr; a = a->next) write_attribute(out, doc, a);
    // Elements such as br end with their start tag; no end tag is written and children, if there
    // are any, are left out.
    if (info != nullptr && info->empty) {
      put(out, ">");
      return false;
    }
    if (n->children == nullptr && (n->type == XML_ELEMENT_NODE || n->content == nullptr)) {
      // Leaving the end tag out takes both the table's consent and a following sibling that
      // implies it. An empty element followed by text therefore keeps its end tag, or the text
      // would be read into it. html and body keep theirs in either case.
      if (info != nullptr && info->saveEndTag != 0 && strcmp(info->name, "html") != 0 &&
          strcmp(info->name, "body") != 0 && end_implied(n)) {
        put(out, ">");
      } else {
        put(out, "></");
        quorle::save::write_qname(out, n->ns, n->name);
        put(out, ">");
      }
      return false;
    }
    put(out, ">");
    if (n->type != XML_ELEMENT_NODE && n->content != nullptr) put(out, n->content);
    if (n->children == nullptr) {
      end_tag(n);
      return false;
    }
    // The break after the start tag needs at least two children, the first not text: a list with
    // two items gets one, a div holding a single element does not.
    if (formatting(n) && !is_text_like(n->children) && n->children != n->last && !begins_with_p(n->name))
      put(out, "\n");
    return true;
  }

  void close(xmlNodePtr n) {
    // Mirrors the test in open but looks at the last child, so an element starting with text and
    // ending with markup gets a break only here.
    if (formatting(n) && !is_text_like(n->last) && n->children != n->last && !begins_with_p(n->name)) put(out, "\n");
    end_tag(n);
  }

  void before(xmlNodePtr) {}

  // The line break after an element whose next sibling is markup.
  void after(xmlNodePtr n) {
    if (n->type != XML_ELEMENT_NODE || !formatting(n)) return;
    // The last child gets no break here; the one before the parent's end tag comes from close.
    if (n->next != nullptr && !is_text_like(n->next) && n->parent != nullptr && n->parent->name != nullptr &&
        !begins_with_p(n->parent->name))
      put(out, "\n");
  }
};

// The first top-level html, head or meta element, and under html its first head or meta child; under
// head its first child. Names compare exactly, or without case for the update.
xmlNodePtr meta_start(xmlDocPtr doc, bool nocase) {
  auto named = [nocase](const xmlNode *n, const char *name) {
    return n->type == XML_ELEMENT_NODE && n->name != nullptr &&
           (nocase ? xmlStrcasecmp(n->name, X(name)) == 0 : xmlStrEqual(n->name, X(name)));
  };
  xmlNodePtr cur = doc->children;
  while (cur != nullptr && !(named(cur, "html") || named(cur, "head") || named(cur, "meta"))) cur = cur->next;
  if (cur == nullptr) return nullptr;
  if (named(cur, "html")) {
    cur = cur->children;
    while (cur != nullptr && !(named(cur, "head") || named(cur, "meta"))) cur = cur->next;
    if (cur == nullptr) return nullptr;
  }
  // This may be the head element itself; both callers step into its children on their own.
  return cur;
}

// The value of an attribute whose value is a single text node, or null.
const xmlChar *simple_value(const xmlAttr *a) {
  // A value split over several nodes, or holding an entity reference, gives null and the attribute
  // is passed over.
  return a->children != nullptr && a->children->type == XML_TEXT_NODE && a->children->next == nullptr
             ? a->children->content
             : nullptr;
}

// Whether a meta element declares the content type, and its content value.
bool content_type_meta(const xmlNode *meta, const xmlChar **content) {
  // The two attributes may come in either order, so each is remembered until both are found. After
  // a false answer the content pointer must not be used.
  bool http_equiv = false;
  *content = nullptr;
  for (const xmlAttr *a = meta->attributes; a != nullptr; a = a->next) {
    const xmlChar *v = simple_value(a);
    if (v == nullptr || a->name == nullptr) continue;
    if (xmlStrcasecmp(a->name, X("http-equiv")) == 0 && xmlStrcasecmp(v, X("Content-Type")) == 0) http_equiv = true;
    if (xmlStrcasecmp(a->name, X("content")) == 0) *content = v;
    if (http_equiv && *content != nullptr) return true;
  }
  return false;
}

// The converter named `name`, the "HTML" one, or "ascii" where "HTML" is not registered.
xmlCharEncodingHandlerPtr html_converter() {
  xmlCharEncodingHandlerPtr h = xmlFindCharEncodingHandler("HTML");
  return h != nullptr ? h : xmlFindCharEncodingHandler("ascii");
}

// The converter for a document whose META names charset m: when m is the document's own character set,
// the converter named m (or, for `html_when_native`, the "HTML" one); when the document is UTF-8, the
// converter named m; otherwise none can be used. Without META, the "HTML" converter.
xmlCharEncodingHandlerPtr meta_converter(xmlDocPtr doc, bool html_when_native, bool *usable) {
  *usable = true;
  // The name points into the document's own attribute text, so it is good only while that META
  // stays as it is.
  const xmlChar *meta = htmlGetMetaEncoding(doc);
  if (meta == nullptr) return html_converter();
  if (xmlParseCharEncoding(C(meta)) == static_cast<xmlCharEncoding>(doc->charset)) {
    if (html_when_native) return html_converter();
    xmlCharEncodingHandlerPtr h = xmlFindCharEncodingHandler(C(meta));
    return h != nullptr ? h : html_converter();
  }
  // A UTF-8 document with a META of ISO-8859-2 gets that converter; one held in ISO-8859-1 with
  // the same META gets none. Callers must test usable, because a null handler alone does not tell
  // them why.
  xmlCharEncodingHandlerPtr h = doc->charset == CHAR_ENC_UTF8 ? xmlFindCharEncodingHandler(C(meta)) : nullptr;
  *usable = h != nullptr;
  return h;
}

}  // namespace

void write_html_node(xmlOutputBufferPtr out, xmlDocPtr doc, xmlNodePtr node, const char *encoding, int format) {
  xmlInitParser();
  if (node == nullptr || out == nullptr) return;
  HtmlWriter writer{out, doc, encoding, format};
  quorle::save::walk_subtree(node, writer);
  // The walk covers the subtree only, so the break between this node and its next sibling is added
  // here.
  writer.after(node);
}

void write_html_document(xmlOutputBufferPtr out, xmlDocPtr doc, const char *encoding, int format) {
  xmlInitParser();
  if (doc == nullptr || out == nullptr) return;
  // The entity escaping of text applies its HTML rules to HTML documents.
  xmlElementType type = doc->type;
  // The type is put back at the end. The document is altered in between, so two threads must not
  // write the same one at once.
  doc->type = XML_HTML_DOCUMENT_NODE;
  if (xmlDtdPtr dtd = doc->internalSubset; dtd != nullptr) {
    put(out, "<!DOCTYPE ");
    put(out, dtd->name);
    if (dtd->ExternalID != nullptr) {
      put(out, " PUBLIC ");
      quorle::save::write_quoted(out, dtd->ExternalID);
    }
    if (dtd->SystemID != nullptr) {
      // With a public identifier the system one follows after a space; the SYSTEM keyword is
      // written only when it stands alone.
      put(out, dtd->ExternalID != nullptr ? " " : " SYSTEM ");
      quorle::save::write_quoted(out, dtd->SystemID);
    }
    put(out, ">\n");
  }
  for (xmlNodePtr child = doc->children; child != nullptr; child = child->next)
    write_html_node(out, doc, child, encoding, format);
  put(out, "\n");
  doc->type = type;
}

}  // namespace quorle::html

using namespace quorle::html;

extern "C" {

QUORLE_EXPORT void htmlNodeDumpFormatOutput(xmlOutputBufferPtr buf, xmlDocPtr doc, xmlNodePtr cur, const char *encoding,
                                            int format) {
  write_html_node(buf, doc, cur, encoding, format);
}

QUORLE_EXPORT void htmlNodeDumpOutput(xmlOutputBufferPtr buf, xmlDocPtr doc, xmlNodePtr cur, const char *encoding) {
  write_html_node(buf, doc, cur, encoding, 1);
}

QUORLE_EXPORT void htmlDocContentDumpFormatOutput(xmlOutputBufferPtr buf, xmlDocPtr cur, const char *encoding,
                                                  int format) {
  write_html_document(buf, cur, encoding, format);
}

QUORLE_EXPORT void htmlDocContentDumpOutput(xmlOutputBufferPtr buf, xmlDocPtr cur, const char *encoding) {
  write_html_document(buf, cur, encoding, 1);
}

QUORLE_EXPORT int htmlNodeDump(xmlBufferPtr buf, xmlDocPtr doc, xmlNodePtr cur) {
  xmlInitParser();
  if (buf == nullptr || cur == nullptr) return -1;
  auto *out = static_cast<xmlOutputBuffer *>(xmlMalloc(sizeof(xmlOutputBuffer)));
  if (out == nullptr) {
    quorle::save::save_err_memory("allocating HTML output buffer");
    return -1;
  }
  // With all but pending zeroed there is no converter and no write callback, so the text lands
  // directly in the caller's buffer.
  memset(out, 0, sizeof *out);
  out->pending = buf;
  // The buffer may already hold text: if used goes from 40 to 100, the result is 60.
  unsigned int before = buf->used;
  write_html_node(out, doc, cur, nullptr, 1);
  // Only the wrapper is freed; xmlOutputBufferClose would free the caller's buffer along with it.
  xmlFree(out);
  return static_cast<int>(buf->used - before);
}

QUORLE_EXPORT int htmlNodeDumpFileFormat(FILE *out, xmlDocPtr doc, xmlNodePtr cur, const char *encoding, int format) {
  xmlInitParser();
  xmlCharEncodingHandlerPtr handler;
  // UTF-8 is handled like no encoding at all and gets the "HTML" converter; a name without a
  // converter fails before anything is written.
  if (encoding != nullptr && xmlParseCharEncoding(encoding) != CHAR_ENC_UTF8) {
    handler = xmlFindCharEncodingHandler(encoding);
    if (handler == nullptr) return -1;
  } else {
    handler = html_converter();
  }
  xmlOutputBufferPtr buf = xmlOutputBufferCreateFile(out, handler);
  if (buf == nullptr) return 0;
  write_html_node(buf, doc, cur, encoding, format);
  return xmlOutputBufferClose(buf);
}

QUORLE_EXPORT void htmlNodeDumpFile(FILE *out, xmlDocPtr doc, xmlNodePtr cur) {
  htmlNodeDumpFileFormat(out, doc, cur, nullptr, 1);
}

// The result points into the META's content and must not be freed; it ends where the attribute
// value ends.
QUORLE_EXPORT const xmlChar *htmlGetMetaEncoding(htmlDocPtr doc) {
  if (doc == nullptr) return nullptr;
  xmlNodePtr cur = meta_start(doc, false);
  if (cur == nullptr) return nullptr;
  if (xmlStrEqual(cur->name, X("head"))) cur = cur->children;
  for (; cur != nullptr; cur = cur->next) {
    if (cur->type != XML_ELEMENT_NODE || !xmlStrEqual(cur->name, X("meta"))) continue;
    const xmlChar *content;
    if (!content_type_meta(cur, &content)) continue;
    const char *p = nullptr;
    // The first spelling found wins, since p is no longer null for the later ones; p then stands
    // just past the equals sign.
    for (const char *key : kCharsetKeys)
      if (p == nullptr && (p = strstr(C(content), key)) != nullptr) p += strlen(key);
    // A content-type META without a charset ends the search, and later ones are not looked at.
    if (p == nullptr) return nullptr;
    while (*p == ' ' || *p == '\t') p++;
    return X(p);
  }
  return nullptr;
}

// A null encoding removes the content-type declarations without adding a new one.
QUORLE_EXPORT int htmlSetMetaEncoding(htmlDocPtr doc, const xmlChar *encoding) {
  if (doc == nullptr) return -1;
  char content[kMetaContentMax];
  // The name is copied before an old META is freed, so encoding may be a pointer that
  // htmlGetMetaEncoding returned. With a null encoding content stays unset, which is why new_meta
  // is called only behind a null test.
  if (encoding != nullptr) snprintf(content, sizeof content, "text/html; charset=%s", C(encoding));
  xmlNodePtr start = meta_start(doc, true);
  if (start == nullptr) return -1;
  auto new_meta = [&]() {
    xmlNodePtr meta = xmlNewDocNode(doc, nullptr, X("meta"), nullptr);
    if (meta != nullptr) {
      xmlNewProp(meta, X("http-equiv"), X("Content-Type"));
      xmlNewProp(meta, X("content"), X(content));
    }
    return meta;
  };
  if (xmlStrcasecmp(start->name, X("head")) == 0) {
    if (start->children == nullptr) {
      if (encoding != nullptr) {
        xmlNodePtr meta = new_meta();
        if (meta != nullptr) xmlAddChild(start, meta);
      }
      return 0;
    }
    start = start->children;
  }
  if (encoding != nullptr) {
    xmlNodePtr meta = new_meta();
    // The new element goes in before start, so the removal loop, which begins at start, does not
    // reach it.
    if (meta != nullptr) xmlAddPrevSibling(start, meta);
  }
  // The new declaration is the only one from there on.
  for (xmlNodePtr cur = start; cur != nullptr;) {
    // The next sibling is fetched first because cur may be freed below.
    xmlNodePtr next = cur->next;
    const xmlChar *value;
    if (cur->type == XML_ELEMENT_NODE && cur->name != nullptr && xmlStrcasecmp(cur->name, X("meta")) == 0 &&
        content_type_meta(cur, &value)) {
      xmlUnlinkNode(cur);
      xmlFreeNode(cur);
    }
    cur = next;
  }
  return 0;
}

// On success the caller owns the copy in mem and frees it with xmlFree; on failure mem is null and
// size is 0.
QUORLE_EXPORT void htmlDocDumpMemoryFormat(xmlDocPtr cur, xmlChar **mem, int *size, int format) {
  xmlInitParser();
  if (mem == nullptr || size == nullptr) return;
  *mem = nullptr;
  *size = 0;
  if (cur == nullptr) return;
  bool usable;
  xmlCharEncodingHandlerPtr handler = meta_converter(cur, false, &usable);
  if (!usable) return;
  xmlOutputBufferPtr out = xmlAllocOutputBufferInternal(handler);
  if (out == nullptr) return;
  write_html_document(out, cur, nullptr, format);
  // Text still waiting in pending must pass through the converter before the result is read.
  xmlOutputBufferFlush(out);
  const xmlBuffer *result = out->converted != nullptr ? out->converted : out->pending;
  *mem = xmlStrndup(result->content, static_cast<int>(result->used));
  *size = *mem != nullptr ? static_cast<int>(result->used) : 0;
  // Closing frees both buffers, so it has to follow the copy.
  xmlOutputBufferClose(out);
}

QUORLE_EXPORT void htmlDocDumpMemory(xmlDocPtr cur, xmlChar **mem, int *size) {
  htmlDocDumpMemoryFormat(cur, mem, size, 1);
}

QUORLE_EXPORT int htmlDocDump(FILE *f, xmlDocPtr cur) {
  xmlInitParser();
  if (f == nullptr || cur == nullptr) return -1;
  bool usable;
  xmlCharEncodingHandlerPtr handler = meta_converter(cur, false, &usable);
  if (!usable) return -1;
  xmlOutputBufferPtr out = xmlOutputBufferCreateFile(f, handler);
  if (out == nullptr) return -1;
  write_html_document(out, cur, nullptr, 1);
  return xmlOutputBufferClose(out);
}

QUORLE_EXPORT int htmlSaveFile(const char *filename, xmlDocPtr cur) {
  xmlInitParser();
  if (filename == nullptr || cur == nullptr) return -1;
  bool usable;
  // Unlike the two dumps above, this takes the "HTML" converter when the META names the document's
  // own character set.
  xmlCharEncodingHandlerPtr handler = meta_converter(cur, true, &usable);
  if (!usable) return -1;
  // The document's compression setting is applied here, whereas htmlSaveFileFormat passes 0.
  xmlOutputBufferPtr out = xmlOutputBufferCreateFilename(filename, handler, cur->compression);
  if (out == nullptr) return 0;
  write_html_document(out, cur, nullptr, 1);
  return xmlOutputBufferClose(out);
}

QUORLE_EXPORT int htmlSaveFileFormat(const char *filename, xmlDocPtr cur, const char *encoding, int format) {
  xmlInitParser();
  if (filename == nullptr || cur == nullptr) return -1;
  xmlCharEncodingHandlerPtr handler = nullptr;
  if (encoding != nullptr) {
    xmlCharEncoding enc = xmlParseCharEncoding(encoding);
    if (enc == static_cast<xmlCharEncoding>(cur->charset)) {
      handler = html_converter();
    } else if (cur->charset == CHAR_ENC_UTF8) {
      // The converter is looked up before the META is touched, so an unknown encoding leaves the
      // document unchanged.
      handler = xmlFindCharEncodingHandler(encoding);
      if (handler == nullptr) return -1;
      htmlSetMetaEncoding(cur, X(encoding));
    } else {
      return -1;
    }
  } else {
    // Without an encoding the META is set to UTF-8, and this change stays in the document after
    // the save.
    htmlSetMetaEncoding(cur, X("UTF-8"));
    handler = html_converter();
  }
  xmlOutputBufferPtr out = xmlOutputBufferCreateFilename(filename, handler, 0);
  if (out == nullptr) return 0;
  write_html_document(out, cur, encoding, format);
  return xmlOutputBufferClose(out);
}

QUORLE_EXPORT int htmlSaveFileEnc(const char *filename, xmlDocPtr cur, const char *encoding) {
  return htmlSaveFileFormat(filename, cur, encoding, 1);
}

}  // extern "C"
