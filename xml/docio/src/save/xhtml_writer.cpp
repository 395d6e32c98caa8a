// XHTML 1.0 output: well-formed XML that HTML user agents also read. Void elements close with " />",
// other empty elements get an end tag, boolean attributes a value, lang and xml:lang mirror each
// other, anchors get an id from their name, the root the XHTML namespace and the head a charset META.
#include <strings.h>

#include "quorle/html_tree.h"
#include "save_internal.h"
#include "tree_walk.h"

namespace quorle::save {
namespace {

// xmlIsXHTML compares these ids whole and case-sensitively. One match, public or system, is enough
// to select the XHTML rules.
constexpr const char *kXhtmlPublicIds[] = {"-//W3C//DTD XHTML 1.0 Strict//EN", "-//W3C//DTD XHTML 1.0 Frameset//EN",
                                           "-//W3C//DTD XHTML 1.0 Transitional//EN"};
constexpr const char *kXhtmlSystemIds[] = {"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd",
                                           "http://www.w3.org/TR/xhtml1/DTD/xhtml1-frameset.dtd",
                                           "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd"};
constexpr const char kXhtmlNamespace[] = "http://www.w3.org/1999/xhtml";

// Only a childless element from this list closes with " />", and only without a namespace or in
// the unprefixed XHTML one. A br with children gets a start and an end tag.
constexpr const char *kVoidElements[] = {"area", "base",  "basefont", "br",   "col",  "frame", "hr",
                                         "img",  "input", "isindex",  "link", "meta", "param"};
constexpr const char *kNamedAnchors[] = {"a", "p", "div", "img", "map", "applet", "form", "frame", "iframe"};

template <size_t N> bool among(const char *const (&names)[N], const xmlChar *name) {
  for (const char *n : names)
    if (xmlStrEqual(reinterpret_cast<const xmlChar *>(n), name)) return true;
  return false;
}

inline const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
inline void put(xmlOutputBufferPtr out, const char *text) { xmlOutputBufferWriteString(out, text); }

// Looks at the first child only. No children, no content and empty content all count as empty.
bool has_empty_value(const xmlAttr *attr) {
  return attr->children == nullptr || attr->children->content == nullptr || attr->children->content[0] == 0;
}

bool is_document(const xmlNode *node) {
  return node != nullptr && (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE);
}

// A head that is the root html's child and declares no content type gets a META.
bool meta_due(const xmlNode *node) {
  // The chain must be exactly head, html, document, so a head in a detached subtree or deeper in
  // the tree gets no META.
  if (!xmlStrEqual(node->name, X("head")) || node->parent == nullptr || !xmlStrEqual(node->parent->name, X("html")) ||
      !is_document(node->parent->parent))
    return false;
  for (const xmlNode *child = node->children; child != nullptr; child = child->next) {
    if (!xmlStrEqual(child->name, X("meta"))) continue;
    // xmlGetProp returns an allocated copy, so it is freed on each turn of the loop, before the
    // early return.
    xmlChar *equiv = xmlGetProp(child, X("http-equiv"));
    bool content_type = equiv != nullptr && strcasecmp(reinterpret_cast<char *>(equiv), "Content-Type") == 0;
    xmlFree(equiv);
    if (content_type) return false;
  }
  return true;
}

struct XhtmlWriter {
  xmlSaveCtxt *ctxt;
  // The element that set ctxt->format to 0. Only its own close restores the format, so mixed
  // elements nested inside it leave the setting alone.
  const xmlNode *formatOff = nullptr;
  bool indent = *__xmlIndentTreeOutput() != 0;  // read once per write

  void write_meta() {
    put(ctxt->output, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=");
    put(ctxt->output, ctxt->encoding != nullptr ? ctxt->encoding : "UTF-8");
    put(ctxt->output, "\" />");
  }

  void meta_opening() {
    if (ctxt->format != 0) {
      put(ctxt->output, "\n");
      if (indent) write_indent(ctxt, ctxt->level + 1);
    }
    write_meta();
  }

  // Writes the attributes, giving empty boolean ones their name as value, then the derived ones.
  void write_attributes(xmlNodePtr node) {
    // One pass writes the attributes in tree order and remembers the four that matter for
    // mirroring. The derived ones can only follow afterwards, once it is known which partner is
    // absent.
    xmlAttrPtr id = nullptr, name = nullptr, lang = nullptr, xml_lang = nullptr;
    for (xmlAttrPtr attr = node->attributes; attr != nullptr; attr = attr->next) {
      if (attr->ns == nullptr) {
        if (xmlStrEqual(attr->name, X("id"))) {
          id = attr;
        } else if (xmlStrEqual(attr->name, X("name"))) {
          name = attr;
        } else if (xmlStrEqual(attr->name, X("lang"))) {
          lang = attr;
        } else if (has_empty_value(attr) && htmlIsBooleanAttr(attr->name)) {
          // This changes the tree itself, not just the output: checked="" becomes
          // checked="checked" with a new text child. If the text cannot be allocated, the
          // attribute stays childless and is written with an empty value.
          xmlFreeNodeList(attr->children);
          attr->children = attr->last = nullptr;
          xmlNodePtr text = xmlNewText(attr->name);
          if (text != nullptr) {
            text->parent = reinterpret_cast<xmlNodePtr>(attr);
            text->doc = attr->doc;
            attr->children = attr->last = text;
          }
        }
      } else if (attr->ns->prefix != nullptr && xmlStrEqual(attr->ns->prefix, X("xml")) &&
                 xmlStrEqual(attr->name, X("lang"))) {
        xml_lang = attr;
      }
      write_attr(ctxt, attr);
    }
    if (node->attributes == nullptr) return;
    // An id of its own wins over the derived one. For example, a name="x" on an anchor is written
    // as name="x" id="x", with the value escaped in the same way both times.
    if (id == nullptr && name != nullptr && among(kNamedAnchors, node->name)) derived(" id=\"", name);
    if (xml_lang != nullptr && lang == nullptr) derived(" lang=\"", xml_lang);
    else if (lang != nullptr && xml_lang == nullptr) derived(" xml:lang=\"", lang);
  }

  void derived(const char *opening, xmlAttrPtr from) {
    put(ctxt->output, opening);
    write_attr_content(ctxt, from);
    put(ctxt->output, "\"");
  }

  // Returns true only when the node has children. In that case the level has been raised, and
  // close must lower it and write the end tag; the other paths finish the node here.
  bool open(xmlNodePtr node) {
    if (node->type == XML_DOCUMENT_FRAGMENT_NODE) return node->children != nullptr;
    if (write_leaf(ctxt, node)) return false;
    xmlOutputBufferPtr out = ctxt->output;
    put(out, "<");
    write_qname(out, node->ns, node->name);
    write_ns_list(out, node->nsDecls);
    // The default namespace is added only when html has no namespace and declares none, so an
    // existing declaration is never doubled.
    if (xmlStrEqual(node->name, X("html")) && node->ns == nullptr && node->nsDecls == nullptr) {
      put(out, " xmlns=\"");
      put(out, kXhtmlNamespace);
      put(out, "\"");
    }
    write_attributes(node);
    bool element = node->type == XML_ELEMENT_NODE;
    bool meta = element && meta_due(node);
    if (node->children == nullptr) {
      bool plain_ns = node->ns == nullptr ||
                      (node->ns->prefix == nullptr && xmlStrEqual(node->ns->href, X(kXhtmlNamespace)));
      if (element && plain_ns && among(kVoidElements, node->name) && !meta) {
        put(out, " />");
        return false;
      }
      // Other empty elements get an explicit end tag, because an HTML parser reads a self-closed p
      // as an opening tag alone.
      put(out, ">");
      if (meta) {
        meta_opening();
        if (ctxt->format != 0) put(out, "\n");
      } else if (!element && node->content != nullptr) {
        write_text_escaped(ctxt, node->content);
      }
      end_tag(node);
      return false;
    }
    put(out, ">");
    if (meta) meta_opening();
    if (!element && node->content != nullptr) write_text_escaped(ctxt, node->content);
    // Added line breaks would change mixed content, so format 1 is switched off below this
    // element. CDATA does not count as mixed here, unlike in the plain XML writer, and other
    // non-zero formats stay on.
    if (ctxt->format == 1 && formatOff == nullptr && has_mixed_child(node, false)) {
      ctxt->format = 0;
      formatOff = node;
    }
    if (ctxt->format != 0) put(out, "\n");
    if (ctxt->level >= 0) ctxt->level++;
    return true;
  }

  void close(xmlNodePtr node) {
    if (node->type == XML_DOCUMENT_FRAGMENT_NODE) return;
    // The level drops before the indent is written, so the end tag lines up with its start tag.
    // The format is restored only after the end tag, which keeps whitespace out of mixed content.
    if (ctxt->level > 0) ctxt->level--;
    if (indent && ctxt->format != 0) write_indent(ctxt, ctxt->level);
    end_tag(node);
    if (formatOff == node) {
      ctxt->format = 1;
      formatOff = nullptr;
    }
  }

  void end_tag(xmlNodePtr node) {
    put(ctxt->output, "</");
    write_qname(ctxt->output, node->ns, node->name);
    put(ctxt->output, ">");
  }

  void before(xmlNodePtr node) {
    // Only elements are indented here; comments and processing instructions get no indentation,
    // though after still ends their line.
    if (ctxt->format != 0 && indent && node->type == XML_ELEMENT_NODE) write_indent(ctxt, ctxt->level);
  }

  void after(xmlNodePtr) {
    if (ctxt->format != 0) put(ctxt->output, "\n");
  }
};

}  // namespace

void write_xhtml_node(xmlSaveCtxt *ctxt, xmlNodePtr node) {
  if (node == nullptr) return;
  XhtmlWriter writer{ctxt};
  walk_subtree(node, writer);
}

}  // namespace quorle::save

extern "C" QUORLE_EXPORT int xmlIsXHTML(const xmlChar *systemID, const xmlChar *publicID) {
  using namespace quorle::save;
  // Returns -1 when there is nothing to judge by, 1 on a match and 0 otherwise. Callers must
  // compare with 1, since -1 is also true as a condition.
  if (systemID == nullptr && publicID == nullptr) return -1;
  if (publicID != nullptr)
    for (const char *id : kXhtmlPublicIds)
      if (xmlStrEqual(publicID, X(id))) return 1;
  if (systemID != nullptr)
    for (const char *id : kXhtmlSystemIds)
      if (xmlStrEqual(systemID, X(id))) return 1;
  return 0;
}
