// The HTML 4 element table with its content and attribute lists, the start-tag auto-close lists and
// their index, the end-tag priorities, and the lookup and status functions over them.
#include <stddef.h>

#include "html_internal.h"

namespace quorle::html {
namespace {

// Groups the lists are written from.
#define FONTSTYLE "tt", "i", "b", "u", "s", "strike", "big", "small"
#define PHRASE "em", "strong", "dfn", "code", "samp", "kbd", "var", "cite", "abbr", "acronym"
#define SPECIAL                                                                                                  \
  "a", "img", "applet", "embed", "object", "font", "basefont", "br", "script", "map", "q", "sub", "sup", "span", \
      "bdo", "iframe"
#define FORMCTRL "input", "select", "textarea", "label", "button"
// 39 names. The elements ins and del are in none of the groups; of the content lists below only
// body_contents names them.
#define INLINE FONTSTYLE, PHRASE, SPECIAL, FORMCTRL
#define HEADING "h1", "h2", "h3", "h4", "h5", "h6"
// Here "dir" is the element, while in I18N it is the attribute of the same name. Content lists and
// attribute lists must not be mixed.
#define LIST "ul", "ol", "dir", "menu"
#define BLOCK                                                                                                     \
  "p", "dl", "div", "center", "noscript", "noframes", "blockquote", "form", "isindex", "hr", "table", "fieldset", \
      "address"
#define FLOW HEADING, LIST, "pre", BLOCK, INLINE
#define CORE "id", "class", "style", "title"
#define I18N "lang", "dir"
#define EVENTS \
  "onclick", "ondblclick", "onmousedown", "onmouseup", "onmouseover", "onmouseout", "onkeypress", "onkeydown", "onkeyup"
#define ATTRS CORE, I18N, EVENTS

using List = const char *const[];

// The size of each list comes from its initialiser, and the null at the end is the only length the
// readers have: in_list walks until it meets it. A list without that null would be read past its
// end.
constexpr List html_inline = {INLINE, nullptr};
constexpr List html_flow = {FLOW, nullptr};
constexpr List inline_p = {INLINE, "p", nullptr};
constexpr List flow_param = {FLOW, "param", nullptr};
constexpr List body_contents = {FLOW, "ins", "del", nullptr};
constexpr List fieldset_contents = {FLOW, "legend", nullptr};
constexpr List noframes_content = {"body", FLOW, nullptr};
constexpr List blockli_elt = {HEADING, LIST, "pre", BLOCK, "li", nullptr};
constexpr List map_contents = {HEADING, LIST, "pre", BLOCK, "area", nullptr};
// Written out because it is FLOW without "form" and "dl". htmlElementAllowedHere therefore answers
// 0 for a form directly inside a form.
constexpr List form_contents = {HEADING,    LIST,         INLINE,    "pre", "p",     "div",      "center",  "noscript",
                                "noframes", "blockquote", "isindex", "hr",  "table", "fieldset", "address", nullptr};
// INLINE without big, small, img, applet, embed, object, font, basefont, sub, sup and the FORMCTRL
// names, which leaves 24 of the 39.
constexpr List pre_content = {"em",      "strong", "dfn", "code", "samp", "kbd",    "var",    "cite", "abbr",
                              "acronym", "tt",     "i",   "b",    "u",    "s",      "strike", "a",    "br",
                              "script",  "map",    "q",   "span", "bdo",  "iframe", nullptr};
constexpr List head_contents = {"title", "isindex", "base", "script", "style", "meta", "link", "object", nullptr};
constexpr List html_content = {"head", "body", "frameset", nullptr};
constexpr List frameset_contents = {"frameset", "frame", "noframes", nullptr};
constexpr List table_contents = {"caption", "col", "colgroup", "thead", "tfoot", "tbody", "tr", nullptr};
constexpr List dl_contents = {"dt", "dd", nullptr};
constexpr List select_content = {"optgroup", "option", nullptr};
constexpr List tr_contents = {"th", "td", nullptr};
constexpr List tr_elt = {"tr", nullptr};
constexpr List li_elt = {"li", nullptr};
constexpr List col_elt = {"col", nullptr};
constexpr List option_elt = {"option", nullptr};
// A list with no names. For in_list it gives the same answer as a null list: no child element is
// allowed.
constexpr List html_pcdata = {nullptr};

constexpr List core_attrs = {CORE, nullptr};
constexpr List i18n_attrs = {I18N, nullptr};
constexpr List core_i18n_attrs = {CORE, I18N, nullptr};
constexpr List html_attrs = {ATTRS, nullptr};
// "target" is missing on purpose of the lookup: the row for a lists it among the deprecated
// attributes, so htmlAttrAllowed gives HTML_DEPRECATED for it with legacy set and HTML_INVALID
// without.
constexpr List a_attrs = {ATTRS,       "charset", "type",   "name",     "href",    "hreflang", "rel",  "rev",
                          "accesskey", "shape",   "coords", "tabindex", "onfocus", "onblur",   nullptr};
constexpr List applet_attrs = {CORE,    "codebase", "archive", "alt",    "name", "height",
                               "width", "align",    "hspace",  "vspace", nullptr};
constexpr List area_attrs = {"shape",     "coords",  "href",   "nohref", "tabindex",
                             "accesskey", "onfocus", "onblur", nullptr};
constexpr List basefont_attrs = {"id", "size", "color", "face", nullptr};
constexpr List body_attrs = {ATTRS, "onload", "onunload", nullptr};
constexpr List body_depr = {"background", "bgcolor", "text", "link", "vlink", "alink", nullptr};
constexpr List button_attrs = {ATTRS,      "name",      "value",   "type",   "disabled",
                               "tabindex", "accesskey", "onfocus", "onblur", nullptr};
constexpr List col_attrs = {ATTRS, "span", "width", "align", "char", "charoff", "valign", nullptr};
constexpr List compact_attrs = {ATTRS, "compact", nullptr};
constexpr List edit_attrs = {ATTRS, "datetime", "cite", nullptr};
constexpr List embed_attrs = {CORE,     "align",  "alt",    "border", "code",    "codebase",    "frameborder",
                              "height", "hidden", "hspace", "name",   "palette", "pluginspace", "pluginurl",
                              "src",    "type",   "units",  "vspace", "width",   nullptr};
constexpr List font_attrs = {CORE, I18N, "size", "color", "face", nullptr};
constexpr List form_attrs = {ATTRS,      "method",  "enctype",        "accept", "name",
                             "onsubmit", "onreset", "accept-charset", nullptr};
constexpr List frame_attrs = {CORE,          "longdesc",     "name",     "src",       "frameborder",
                              "marginwidth", "marginheight", "noresize", "scrolling", nullptr};
constexpr List frameset_attrs = {CORE, "rows", "cols", "onload", "onunload", nullptr};
constexpr List head_attrs = {"lang", "dir", "profile", nullptr};
constexpr List hr_depr = {"align", "noshade", "size", "width", nullptr};
constexpr List iframe_attrs = {CORE,           "longdesc",  "name",  "src",    "frameborder", "marginwidth",
                               "marginheight", "scrolling", "align", "height", "width",       nullptr};
// "src" and "alt" are in the row's required list instead. htmlAttrAllowed looks there first, so
// repeating them here would have no effect.
constexpr List img_attrs = {ATTRS, "longdesc", "name", "height", "width", "usemap", "ismap", nullptr};
constexpr List input_attrs = {ATTRS,       "type",      "name",   "value",    "checked",  "disabled", "readonly",
                              "size",      "maxlength", "src",    "alt",      "usemap",   "ismap",    "tabindex",
                              "accesskey", "onfocus",   "onblur", "onselect", "onchange", "accept",   nullptr};
constexpr List label_attrs = {ATTRS, "for", "accesskey", "onfocus", "onblur", nullptr};
constexpr List legend_attrs = {ATTRS, "accesskey", nullptr};
constexpr List link_attrs = {ATTRS, "charset", "href", "hreflang", "type", "rel", "rev", "media", nullptr};
constexpr List meta_attrs = {"lang", "dir", "http-equiv", "name", "scheme", nullptr};
constexpr List object_attrs = {ATTRS,     "declare", "classid", "codebase", "data", "type",     "codetype", "archive",
                               "standby", "height",  "width",   "usemap",   "name", "tabindex", nullptr};
constexpr List object_depr = {"align", "border", "hspace", "vspace", nullptr};
constexpr List ol_attrs = {"type", "compact", "start", nullptr};
constexpr List optgroup_attrs = {ATTRS, "disabled", nullptr};
constexpr List option_attrs = {ATTRS, "disabled", "label", "selected", "value", nullptr};
constexpr List param_attrs = {"id", "value", "valuetype", "type", nullptr};
constexpr List prompt_attrs = {CORE, I18N, "prompt", nullptr};
constexpr List quote_attrs = {ATTRS, "cite", nullptr};
constexpr List script_attrs = {"charset", "src", "defer", "event", "for", nullptr};
constexpr List select_attrs = {ATTRS,      "name",    "size",   "multiple", "disabled",
                               "tabindex", "onfocus", "onblur", "onchange", nullptr};
constexpr List style_attrs = {"lang", "dir", "media", "title", nullptr};
constexpr List table_attrs = {ATTRS,   "summary",     "width",       "border",       "frame",
                              "rules", "cellspacing", "cellpadding", "datapagesize", nullptr};
constexpr List table_depr = {"align", "bgcolor", nullptr};
constexpr List talign_attrs = {ATTRS, "align", "char", "charoff", "valign", nullptr};
constexpr List textarea_attrs = {ATTRS,     "name",   "disabled", "readonly", "tabindex", "accesskey",
                                 "onfocus", "onblur", "onselect", "onchange", nullptr};
constexpr List th_td_attr = {ATTRS,     "abbr",  "axis", "headers", "scope",  "rowspan",
                             "colspan", "align", "char", "charoff", "valign", nullptr};
constexpr List th_td_depr = {"nowrap", "bgcolor", "width", "height", nullptr};
constexpr List ul_depr = {"type", "compact", nullptr};
constexpr List src_alt_attrs = {"src", "alt", nullptr};
constexpr List rows_cols_attr = {"rows", "cols", nullptr};
constexpr List action_attr = {"action", nullptr};
constexpr List align_attr = {"align", nullptr};
constexpr List alt_attr = {"alt", nullptr};
constexpr List bgcolor_attr = {"bgcolor", nullptr};
constexpr List clear_attrs = {"clear", nullptr};
constexpr List compact_attr = {"compact", nullptr};
constexpr List content_attr = {"content", nullptr};
constexpr List dir_attr = {"dir", nullptr};
constexpr List href_attrs = {"href", nullptr};
constexpr List label_attr = {"label", nullptr};
constexpr List language_attr = {"language", nullptr};
constexpr List name_attr = {"name", nullptr};
constexpr List target_attr = {"target", nullptr};
constexpr List type_attr = {"type", nullptr};
constexpr List version_attr = {"version", nullptr};
constexpr List width_attr = {"width", nullptr};

// The counts include the closing null: 8 + 10 + 16 + 5 names make 39, plus one is 40. They catch a
// comma lost in a group, since two adjacent string literals would silently join into one name and
// shorten the list.
static_assert(sizeof html_inline / sizeof html_inline[0] == 40);
static_assert(sizeof html_flow / sizeof html_flow[0] == 64);
static_assert(sizeof html_attrs / sizeof html_attrs[0] == 16);

// The row record takes lists as `const char **`: callers only read them.
constexpr const char **L(const char *const *list) { return const_cast<const char **>(list); }
// Marks an absent list or default child in a row. in_list takes a null list as holding nothing, so
// readers that go through it need no test of their own.
#define NONE nullptr

// Each row holds the name, seven small flags, the description, the allowed children, the default
// child, and then the optional, deprecated and required attributes. The description can be null,
// as it is for table, so code that prints it must test it. Rows with no child list, such as br,
// allow no child element. A new row has to go in at its sorted place and be counted in the
// assertion below.
constexpr htmlElemDesc kElements[] = {
    {"a", 0, 0, 0, 0, 0, 0, 1, "anchor ", L(html_inline), NONE, L(a_attrs), L(target_attr), NONE},
    {"abbr", 0, 0, 0, 0, 0, 0, 1, "abbreviated form", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"acronym", 0, 0, 0, 0, 0, 0, 1, "acronym", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"address", 0, 0, 0, 0, 0, 0, 0, "information on author", L(inline_p), NONE, L(html_attrs), NONE, NONE},
    {"applet", 0, 0, 0, 0, 1, 1, 2, "java applet", L(flow_param), NONE, NONE, L(applet_attrs), NONE},
    {"area", 0, 2, 2, 1, 0, 0, 0, "client-side image map area", NONE, NONE, L(area_attrs), L(target_attr), L(alt_attr)},
    {"b", 0, 3, 0, 0, 0, 0, 1, "bold text style", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"base", 0, 2, 2, 1, 0, 0, 0, "document base uri", NONE, NONE, NONE, L(target_attr), L(href_attrs)},
    {"basefont", 0, 2, 2, 1, 1, 1, 1, "base font size", NONE, NONE, NONE, L(basefont_attrs), NONE},
    {"bdo", 0, 0, 0, 0, 0, 0, 1, "i18n bidi over-ride", L(html_inline), NONE, L(core_i18n_attrs), NONE, L(dir_attr)},
    {"big", 0, 3, 0, 0, 0, 0, 1, "large text style", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"blockquote", 0, 0, 0, 0, 0, 0, 0, "long quotation", L(html_flow), NONE, L(quote_attrs), NONE, NONE},
    {"body", 1, 1, 0, 0, 0, 0, 0, "document body", L(body_contents), "div", L(body_attrs), L(body_depr), NONE},
    {"br", 0, 2, 2, 1, 0, 0, 1, "forced line break ", NONE, NONE, L(core_attrs), L(clear_attrs), NONE},
    {"button", 0, 0, 0, 0, 0, 0, 2, "push button", L(html_flow), NONE, L(button_attrs), NONE, NONE},
    {"caption", 0, 0, 0, 0, 0, 0, 0, "table caption", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"center", 0, 3, 0, 0, 1, 1, 0, "centered block", L(html_flow), NONE, NONE, L(html_attrs), NONE},
    {"cite", 0, 0, 0, 0, 0, 0, 1, "citation", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"code", 0, 0, 0, 0, 0, 0, 1, "computer code fragment", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"col", 0, 2, 2, 1, 0, 0, 0, "table column", NONE, NONE, L(col_attrs), NONE, NONE},
    {"colgroup", 0, 1, 0, 0, 0, 0, 0, "table column group", L(col_elt), "col", L(col_attrs), NONE, NONE},
    {"dd", 0, 1, 0, 0, 0, 0, 0, "definition description", L(html_flow), NONE, L(html_attrs), NONE, NONE},
    {"del", 0, 0, 0, 0, 0, 0, 2, "deleted text", L(html_flow), NONE, L(edit_attrs), NONE, NONE},
    {"dfn", 0, 0, 0, 0, 0, 0, 1, "instance definition", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"dir", 0, 0, 0, 0, 1, 1, 0, "directory list", L(blockli_elt), "li", NONE, L(compact_attrs), NONE},
    {"div", 0, 0, 0, 0, 0, 0, 0, "generic language/style container", L(html_flow), NONE, L(html_attrs), L(align_attr),
     NONE},
    {"dl", 0, 0, 0, 0, 0, 0, 0, "definition list", L(dl_contents), "dd", L(html_attrs), L(compact_attr), NONE},
    {"dt", 0, 1, 0, 0, 0, 0, 0, "definition term", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"em", 0, 3, 0, 0, 0, 0, 1, "emphasis", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"embed", 0, 1, 0, 0, 1, 1, 1, "generic embedded object", NONE, NONE, L(embed_attrs), NONE, NONE},
    {"fieldset", 0, 0, 0, 0, 0, 0, 0, "form control group", L(fieldset_contents), NONE, L(html_attrs), NONE, NONE},
    {"font", 0, 3, 0, 0, 1, 1, 1, "local change to font", L(html_inline), NONE, NONE, L(font_attrs), NONE},
    {"form", 0, 0, 0, 0, 0, 0, 0, "interactive form", L(form_contents), "fieldset", L(form_attrs), L(target_attr),
     L(action_attr)},
    {"frame", 0, 2, 2, 1, 0, 2, 0, "subwindow", NONE, NONE, NONE, L(frame_attrs), NONE},
    {"frameset", 0, 0, 0, 0, 0, 2, 0, "window subdivision", L(frameset_contents), "noframes", NONE, L(frameset_attrs),
     NONE},
    {"h1", 0, 0, 0, 0, 0, 0, 0, "heading", L(html_inline), NONE, L(html_attrs), L(align_attr), NONE},
    {"h2", 0, 0, 0, 0, 0, 0, 0, "heading", L(html_inline), NONE, L(html_attrs), L(align_attr), NONE},
    {"h3", 0, 0, 0, 0, 0, 0, 0, "heading", L(html_inline), NONE, L(html_attrs), L(align_attr), NONE},
    {"h4", 0, 0, 0, 0, 0, 0, 0, "heading", L(html_inline), NONE, L(html_attrs), L(align_attr), NONE},
    {"h5", 0, 0, 0, 0, 0, 0, 0, "heading", L(html_inline), NONE, L(html_attrs), L(align_attr), NONE},
    {"h6", 0, 0, 0, 0, 0, 0, 0, "heading", L(html_inline), NONE, L(html_attrs), L(align_attr), NONE},
    {"head", 1, 1, 0, 0, 0, 0, 0, "document head", L(head_contents), NONE, L(head_attrs), NONE, NONE},
    {"hr", 0, 2, 2, 1, 0, 0, 0, "horizontal rule", NONE, NONE, L(html_attrs), L(hr_depr), NONE},
    {"html", 1, 1, 0, 0, 0, 0, 0, "document root element", L(html_content), NONE, L(i18n_attrs), L(version_attr), NONE},
    {"i", 0, 3, 0, 0, 0, 0, 1, "italic text style", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"iframe", 0, 0, 0, 0, 0, 1, 2, "inline subwindow", L(html_flow), NONE, NONE, L(iframe_attrs), NONE},
    {"img", 0, 2, 2, 1, 0, 0, 1, "embedded image", NONE, NONE, L(img_attrs), L(align_attr), L(src_alt_attrs)},
    {"input", 0, 2, 2, 1, 0, 0, 1, "form control", NONE, NONE, L(input_attrs), L(align_attr), NONE},
    {"ins", 0, 0, 0, 0, 0, 0, 2, "inserted text", L(html_flow), NONE, L(edit_attrs), NONE, NONE},
    {"isindex", 0, 2, 2, 1, 1, 1, 0, "single line prompt", NONE, NONE, NONE, L(prompt_attrs), NONE},
    {"kbd", 0, 0, 0, 0, 0, 0, 1, "text to be entered by the user", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"label", 0, 0, 0, 0, 0, 0, 1, "form field label text", L(html_inline), NONE, L(label_attrs), NONE, NONE},
    {"legend", 0, 0, 0, 0, 0, 0, 0, "fieldset legend", L(html_inline), NONE, L(legend_attrs), L(align_attr), NONE},
    {"li", 0, 1, 1, 0, 0, 0, 0, "list item", L(html_flow), NONE, L(html_attrs), NONE, NONE},
    {"link", 0, 2, 2, 1, 0, 0, 0, "a media-independent link", NONE, NONE, L(link_attrs), L(target_attr), NONE},
    {"map", 0, 0, 0, 0, 0, 0, 2, "client-side image map", L(map_contents), NONE, L(html_attrs), NONE, L(name_attr)},
    {"menu", 0, 0, 0, 0, 1, 1, 0, "menu list", L(blockli_elt), NONE, NONE, L(compact_attrs), NONE},
    {"meta", 0, 2, 2, 1, 0, 0, 0, "generic metainformation", NONE, NONE, L(meta_attrs), NONE, L(content_attr)},
    {"noframes", 0, 0, 0, 0, 0, 2, 0, "alternate content container for non frame-based rendering", L(noframes_content),
     "body", L(html_attrs), NONE, NONE},
    {"noscript", 0, 0, 0, 0, 0, 0, 0, "alternate content container for non script-based rendering", L(html_flow), "div",
     L(html_attrs), NONE, NONE},
    {"object", 0, 0, 0, 0, 0, 0, 2, "generic embedded object ", L(flow_param), "div", L(object_attrs), L(object_depr),
     NONE},
    {"ol", 0, 0, 0, 0, 0, 0, 0, "ordered list", L(li_elt), "li", L(html_attrs), L(ol_attrs), NONE},
    {"optgroup", 0, 0, 0, 0, 0, 0, 0, "option group", L(option_elt), "option", L(optgroup_attrs), NONE, L(label_attr)},
    {"option", 0, 1, 0, 0, 0, 0, 0, "selectable choice", L(html_pcdata), NONE, L(option_attrs), NONE, NONE},
    {"p", 0, 1, 0, 0, 0, 0, 0, "paragraph ", L(html_inline), NONE, L(html_attrs), L(align_attr), NONE},
    {"param", 0, 2, 2, 1, 0, 0, 0, "named property value", NONE, NONE, L(param_attrs), NONE, L(name_attr)},
    {"pre", 0, 0, 0, 0, 0, 0, 0, "preformatted text", L(pre_content), NONE, L(html_attrs), L(width_attr), NONE},
    {"q", 0, 0, 0, 0, 0, 0, 1, "short inline quotation", L(html_inline), NONE, L(quote_attrs), NONE, NONE},
    {"s", 0, 3, 0, 0, 1, 1, 1, "strike-through text style", L(html_inline), NONE, NONE, L(html_attrs), NONE},
    {"samp", 0, 0, 0, 0, 0, 0, 1, "sample program output, scripts, etc.", L(html_inline), NONE, L(html_attrs), NONE,
     NONE},
    {"script", 0, 0, 0, 0, 0, 0, 2, "script statements ", L(html_pcdata), NONE, L(script_attrs), L(language_attr),
     L(type_attr)},
    {"select", 0, 0, 0, 0, 0, 0, 1, "option selector ", L(select_content), NONE, L(select_attrs), NONE, NONE},
    {"small", 0, 3, 0, 0, 0, 0, 1, "small text style", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"span", 0, 0, 0, 0, 0, 0, 1, "generic language/style container ", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"strike", 0, 3, 0, 0, 1, 1, 1, "strike-through text", L(html_inline), NONE, NONE, L(html_attrs), NONE},
    {"strong", 0, 3, 0, 0, 0, 0, 1, "strong emphasis", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"style", 0, 0, 0, 0, 0, 0, 0, "style info ", L(html_pcdata), NONE, L(style_attrs), NONE, L(type_attr)},
    {"sub", 0, 3, 0, 0, 0, 0, 1, "subscript", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"sup", 0, 3, 0, 0, 0, 0, 1, "superscript ", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"table", 0, 0, 0, 0, 0, 0, 0, nullptr, L(table_contents), "tr", L(table_attrs), L(table_depr), NONE},
    {"tbody", 1, 0, 0, 0, 0, 0, 0, "table body ", L(tr_elt), "tr", L(talign_attrs), NONE, NONE},
    {"td", 0, 0, 0, 0, 0, 0, 0, "table data cell", L(html_flow), NONE, L(th_td_attr), L(th_td_depr), NONE},
    {"textarea", 0, 0, 0, 0, 0, 0, 1, "multi-line text field ", L(html_pcdata), NONE, L(textarea_attrs), NONE,
     L(rows_cols_attr)},
    {"tfoot", 0, 1, 0, 0, 0, 0, 0, "table footer ", L(tr_elt), "tr", L(talign_attrs), NONE, NONE},
    {"th", 0, 1, 0, 0, 0, 0, 0, "table header cell", L(html_flow), NONE, L(th_td_attr), L(th_td_depr), NONE},
    {"thead", 0, 1, 0, 0, 0, 0, 0, "table header ", L(tr_elt), "tr", L(talign_attrs), NONE, NONE},
    {"title", 0, 0, 0, 0, 0, 0, 0, "document title ", L(html_pcdata), NONE, L(i18n_attrs), NONE, NONE},
    {"tr", 0, 0, 0, 0, 0, 0, 0, "table row ", L(tr_contents), "td", L(talign_attrs), L(bgcolor_attr), NONE},
    {"tt", 0, 3, 0, 0, 0, 0, 1, "teletype or monospaced text style", L(html_inline), NONE, L(html_attrs), NONE, NONE},
    {"u", 0, 3, 0, 0, 1, 1, 1, "underlined text style", L(html_inline), NONE, NONE, L(html_attrs), NONE},
    {"ul", 0, 0, 0, 0, 0, 0, 0, "unordered list ", L(li_elt), "li", L(html_attrs), L(ul_depr), NONE},
    {"var", 0, 0, 0, 0, 0, 0, 1, "instance of a variable or program argument", L(html_inline), NONE, L(html_attrs),
     NONE, NONE},
};
static_assert(sizeof kElements / sizeof kElements[0] == 92);
// Rows are handed out by pointer: their layout is interface.
static_assert(offsetof(htmlElemDesc, startTag) == sizeof(char *) &&
              offsetof(htmlElemDesc, isinline) == sizeof(char *) + 6);
// These hold for 8-byte pointers: name takes bytes 0 to 7, the seven flags 8 to 14, one byte is
// padding, desc starts at 16, and six pointers bring the record to 64. Inserting or widening a
// field stops the build.
static_assert(offsetof(htmlElemDesc, desc) == 2 * sizeof(char *) && sizeof(htmlElemDesc) == 8 * sizeof(char *));

// Requires strictly rising names, which also rules out duplicates. build_facts relies on that: a
// second row of the same name would replace the element pointer of the first.
consteval bool sorted_by_name() {
  for (size_t i = 1; i < sizeof kElements / sizeof kElements[0]; i++) {
    const char *a = kElements[i - 1].name, *b = kElements[i].name;
    while (*a != 0 && *a == *b) a++, b++;
    // A name that is a prefix of the next one passes: "col" before "colgroup" stops at the end of
    // "col" and compares 0 with 'g'. Two equal names stop with 0 on both sides and fail.
    if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b)) return false;
  }
  return true;
}
static_assert(sorted_by_name());

// Each list: a start tag, the open elements it closes, a null; a second null ends the array.
constexpr List kStartClose = {
    "form",     "form",     "p",        "hr",       "h1",       "h2",      "h3",       "h4",       "h5",
    "h6",       "dl",       "ul",       "ol",       "menu",     "dir",     "address",  "pre",      "listing",
    "xmp",      "head",     nullptr,    "head",     "p",        nullptr,   "title",    "p",        nullptr,
    "body",     "head",     "style",    "link",     "title",    "p",       nullptr,    "frameset", "head",
    "style",    "link",     "title",    "p",        nullptr,    "li",      "p",        "h1",       "h2",
    "h3",       "h4",       "h5",       "h6",       "dl",       "address", "pre",      "listing",  "xmp",
    "head",     "li",       nullptr,    "hr",       "p",        "head",    nullptr,    "h1",       "p",
    "head",     nullptr,    "h2",       "p",        "head",     nullptr,   "h3",       "p",        "head",
    nullptr,    "h4",       "p",        "head",     nullptr,    "h5",      "p",        "head",     nullptr,
    "h6",       "p",        "head",     nullptr,    "dir",      "p",       "head",     nullptr,    "address",
    "p",        "head",     "ul",       nullptr,    "pre",      "p",       "head",     "ul",       nullptr,
    "listing",  "p",        "head",     nullptr,    "xmp",      "p",       "head",     nullptr,    "blockquote",
    "p",        "head",     nullptr,    "dl",       "p",        "dt",      "menu",     "dir",      "address",
    "pre",      "listing",  "xmp",      "head",     nullptr,    "dt",      "p",        "menu",     "dir",
    "address",  "pre",      "listing",  "xmp",      "head",     "dd",      nullptr,    "dd",       "p",
    "menu",     "dir",      "address",  "pre",      "listing",  "xmp",     "head",     "dt",       nullptr,
    "ul",       "p",        "head",     "ol",       "menu",     "dir",     "address",  "pre",      "listing",
    "xmp",      nullptr,    "ol",       "p",        "head",     "ul",      nullptr,    "menu",     "p",
    "head",     "ul",       nullptr,    "p",        "p",        "head",    "h1",       "h2",       "h3",
    "h4",       "h5",       "h6",       nullptr,    "div",      "p",       "head",     nullptr,    "noscript",
    "p",        "head",     nullptr,    "center",   "font",     "b",       "i",        "p",        "head",
    nullptr,    "a",        "a",        nullptr,    "caption",  "p",       nullptr,    "colgroup", "caption",
    "colgroup", "col",      "p",        nullptr,    "col",      "caption", "col",      "p",        nullptr,
    "table",    "p",        "head",     "h1",       "h2",       "h3",      "h4",       "h5",       "h6",
    "pre",      "listing",  "xmp",      "a",        nullptr,    "th",      "th",       "td",       "p",
    "span",     "font",     "a",        "b",        "i",        "u",       nullptr,    "td",       "th",
    "td",       "p",        "span",     "font",     "a",        "b",       "i",        "u",        nullptr,
    "tr",       "th",       "td",       "tr",       "caption",  "col",     "colgroup", "p",        nullptr,
    "thead",    "caption",  "col",      "colgroup", nullptr,    "tfoot",   "th",       "td",       "tr",
    "caption",  "col",      "colgroup", "thead",    "tbody",    "p",       nullptr,    "tbody",    "th",
    "td",       "tr",       "caption",  "col",      "colgroup", "thead",   "tfoot",    "tbody",    "p",
    nullptr,    "optgroup", "option",   nullptr,    "option",   "option",  nullptr,    "fieldset", "legend",
    "p",        "head",     "h1",       "h2",       "h3",       "h4",      "h5",       "h6",       "pre",
    "listing",  "xmp",      "a",        nullptr,    nullptr};

// Inline comparisons for the lookups every tag makes; `folded` compares b as if in lower case (the
// table's names are).
int compare_names(const char *a, const xmlChar *b) {
  while (*a != 0 && static_cast<xmlChar>(*a) == *b) a++, b++;
  // Zero only if both names ended together. If the table name is the shorter one, its 0 is
  // compared with the next byte of b, so "th" does not match "thead".
  return static_cast<xmlChar>(*a) - *b;
}
int compare_folded(const char *a, const xmlChar *b) {
  // Folds ASCII letters only and takes no account of the locale: 'T' is 84 and becomes 116, 't'.
  // It has to fold as name_hash does, or a name could hash to one place and be compared as
  // another.
  auto lower = [](xmlChar c) { return static_cast<xmlChar>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  while (*a != 0 && static_cast<xmlChar>(*a) == lower(*b)) a++, b++;
  return static_cast<xmlChar>(*a) - lower(*b);
}

struct Priority {
  const char *name;
  int priority;
};
// The last row has no name. It ends the loop in build_facts, and its 100 is the priority of every
// name not listed before it, so it must stay last.
constexpr Priority kEndPriority[] = {{"div", 150},   {"td", 160},    {"th", 160},    {"tr", 170},
                                     {"thead", 180}, {"tbody", 180}, {"tfoot", 180}, {"table", 190},
                                     {"head", 200},  {"body", 200},  {"html", 220},  {nullptr, 100}};

// Every name the tables hold, placed at compile time in one open-addressed table by the hash of its
// lower-case form: its element row, its end-tag priority and the names its start tag closes, as a set
// of slots. The parser asks these of every tag it reads; each answer costs one hash of the name.
constexpr int kFactSlots = 256;
// 256 slots at 64 bits a word make 4 words, which gives each starter one bit for every slot.
constexpr int kFactWords = kFactSlots / 64;

}  // namespace

// Kept outside the unnamed namespace because tag_facts returns it and start_closes takes it, and
// both have external linkage.
struct TagFacts {
  const char *name;  // null in an empty slot
  // Null for names that occur only in the other tables. "listing" and "xmp" are in the auto-close
  // lists but have no element row.
  const htmlElemDesc *element;
  int priority;
  bool closes_any;  // the name starts an auto-close list
  bool pcdata;  // the name is in kAllowPCData
  // Bit s stands for the name in slot s of the same table, not for a row of kElements. The bits
  // mean nothing without the placement that build_facts made.
  uint64_t closed[kFactWords];
};

namespace {

// Wraps the array so that build_facts can return the whole table by value, which a bare array does
// not allow.
struct FactTable {
  TagFacts slots[kFactSlots];
};

constexpr xmlChar lower(xmlChar c) { return static_cast<xmlChar>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// FNV-1a over the lower-cased bytes. The template takes both char names from the tables and
// xmlChar names from the parser. The cast to xmlChar before folding makes a byte of 0x80 or more
// hash alike in both, even where char is signed.
template <typename Char> constexpr uint32_t name_hash(const Char *s) {
  uint32_t h = 2166136261u;
  // "a" and "A" both give 0xE40C292C, so with 256 slots both start probing at 0x2C, slot 44.
  for (; *s != 0; s++) h = (h ^ lower(static_cast<xmlChar>(*s))) * 16777619u;
  return h;
}

constexpr bool same_text(const char *a, const char *b) {
  while (*a != 0 && *a == *b) a++, b++;
  // True only when both strings stopped at their end. Needed at compile time, so it uses no
  // library call.
  return *a == *b;
}

// Finds the slot of a name, or claims the first free one on its probe path, and returns its index.
// A slot never moves once it is given out, so indices saved as bits in closed stay right while
// later names are added.
constexpr int place(FactTable &t, const char *name) {
  // The start comes from the low 8 bits of the hash. A taken slot sends the search to the next,
  // and slot 255 is followed by slot 0.
  int i = static_cast<int>(name_hash(name) & (kFactSlots - 1));
  while (t.slots[i].name != nullptr && !same_text(t.slots[i].name, name)) i = (i + 1) & (kFactSlots - 1);
  if (t.slots[i].name == nullptr) {
    t.slots[i].name = name;
    // The default priority is set only when the slot is claimed. A later call for the same name
    // must not undo what build_facts has stored there.
    t.slots[i].priority = kEndPriority[sizeof kEndPriority / sizeof kEndPriority[0] - 1].priority;
  }
  return i;
}

consteval FactTable build_facts() {
  // The braces clear every slot, and a null name is what marks a slot as free for place and as the
  // end of a search for facts_of.
  FactTable t{};
  // The four sources can be taken in any order of names, since place joins entries of one name in
  // one slot. "table" thus collects its row, its priority of 190 and its auto-close set.
  for (const htmlElemDesc &row : kElements) t.slots[place(t, row.name)].element = &row;
  for (const Priority *p = kEndPriority; p->name != nullptr; p++) t.slots[place(t, p->name)].priority = p->priority;
  for (const char *const *p = kAllowPCData; *p != nullptr; p++) t.slots[place(t, *p)].pcdata = true;
  for (const char *const *list = kStartClose; *list != nullptr; list++) {
    // The reference stays good through the inner loop because the slots are a fixed array: placing
    // more names never moves this one.
    TagFacts &starter = t.slots[place(t, *list)];
    starter.closes_any = true;
    // Starts behind the starter and stops on the null of this list. The outer list++ then steps to
    // the next starter, or to the second null, which ends everything.
    for (list++; *list != nullptr; list++) {
      int slot = place(t, *list);
      // "a" is placed first, in an empty table, so it keeps slot 44: 44 / 64 is word 0 and 44 % 64
      // is bit 44. The lists of "table" and "td" both set that bit, because each names "a".
      starter.closed[slot / 64] |= uint64_t{1} << (slot % 64);
    }
  }
  return t;
}

// Built wholly by the compiler and constant afterwards, so lookups need no set-up call and no
// lock.
constexpr FactTable kFacts = build_facts();

consteval bool facts_are_sound() {
  int used = 0;
  for (const TagFacts &f : kFacts.slots) used += f.name != nullptr;
  // Each start tag heads one list only, and the table stays sparse enough for short probes.
  int lists = 0;
  // Counts the lists: the inner loop runs to the null of one list, and the step of the outer loop
  // moves on to the next starter.
  for (const char *const *list = kStartClose; *list != nullptr; list++, lists++)
    while (*list != nullptr) list++;
  int starters = 0;
  for (const TagFacts &f : kFacts.slots) starters += f.closes_any;
  // At least half of the slots stay empty, so every search meets a null name and ends. The two
  // counts differ if a starter heads two lists, because both would share one slot and count once
  // in starters.
  return used <= kFactSlots / 2 && starters == lists;
}
static_assert(facts_are_sound());

// The facts of a name compared exactly, or, with fold, as if in lower case; null for a name the tables
// do not hold.
const TagFacts *facts_of(const xmlChar *name, bool fold) {
  // The hash folds case whichever comparison is asked for. An exact search for "TD" starts where
  // "td" does, finds it unequal, goes on to an empty slot and returns null.
  uint32_t i = name_hash(name) & (kFactSlots - 1);
  for (;; i = (i + 1) & (kFactSlots - 1)) {
    const TagFacts &f = kFacts.slots[i];
    // An empty slot proves that the name is absent: place would have used it, and slots are never
    // freed.
    if (f.name == nullptr) return nullptr;
    if ((fold ? compare_folded(f.name, name) : compare_names(f.name, name)) == 0) return &f;
  }
}

}  // namespace

// A linear search for the lists of children and attributes. A null list or a null name gives
// false, so the rows' absent lists can be passed as they are.
bool in_list(const char *const *list, const xmlChar *name) {
  if (list == nullptr || name == nullptr) return false;
  for (; *list != nullptr; list++)
    if (same(name, *list)) return true;
  return false;
}

// Exact comparison, so the caller must supply the name in lower case; htmlTagLookup is the one
// that folds. The result points into the constant table, is not to be freed, and is null for a
// name the tables lack.
const TagFacts *tag_facts(const xmlChar *name) { return name != nullptr ? facts_of(name, false) : nullptr; }

// Takes the starter's facts rather than its name, so one lookup of a new tag can be tested against
// several open elements. Only the open element's name is hashed here, and not even that if the
// starter has no list.
bool start_closes(const TagFacts *starter, const xmlChar *oldtag) {
  if (starter == nullptr || !starter->closes_any || oldtag == nullptr) return false;
  const TagFacts *open = facts_of(oldtag, false);
  if (open == nullptr) return false;
  // facts_of returns a pointer into kFacts.slots, so the difference is the slot index, the same
  // number that build_facts used to set the bit.
  auto slot = static_cast<size_t>(open - kFacts.slots);
  return (starter->closed[slot / 64] >> (slot % 64)) & 1;
}

// The order of the arguments matters: the question is whether opening newtag closes an open
// oldtag. "li" over an open "p" is true, since the list of "li" names "p"; "p" over an open "li"
// is false, since the list of "p" does not name "li".
bool check_auto_close(const xmlChar *newtag, const xmlChar *oldtag) { return start_closes(tag_facts(newtag), oldtag); }

bool allows_pcdata(const xmlChar *name) {
  const TagFacts *f = tag_facts(name);
  return f != nullptr && f->pcdata;
}

// A name outside the tables gets the same 100 as a known name without an end-tag entry, such as
// "p". "td" gives 160 and "table" 190.
int end_priority(const xmlChar *name) {
  const TagFacts *f = tag_facts(name);
  return f != nullptr ? f->priority : kEndPriority[sizeof kEndPriority / sizeof kEndPriority[0] - 1].priority;
}

}  // namespace quorle::html

using namespace quorle::html;

extern "C" {

// The auto-close index is the name table built at compile time: nothing is left to build.
QUORLE_EXPORT int htmlInitAutoClose(void) { return 0; }

// The result is a row of the constant table: it is valid for the life of the program and must not
// be freed or changed. "TD" and "td" give the same row.
QUORLE_EXPORT const htmlElemDesc *htmlTagLookup(const xmlChar *tag) {
  if (tag == nullptr) return nullptr;
  // The rows' names are in lower case, so the lookup folds the name asked for.
  const TagFacts *f = facts_of(tag, true);
  // Two cases give null: a name the tables do not hold, and one that is held without an element
  // row, such as "xmp".
  return f != nullptr ? f->element : nullptr;
}

// Answers 1 if some start tag in the subtree of elem would close an open `name`, so that the end
// tag of `name` could be implied. For name "p" and a span holding a div: span closes nothing, the
// walk descends, and div closes "p", giving 1. A null elem also gives 1.
QUORLE_EXPORT int htmlAutoCloseTag(htmlDocPtr, const xmlChar *name, htmlNodePtr elem) {
  if (elem == nullptr) return 1;
  // Depth-first over the subtree without recursion; a node named `name` hides its own subtree.
  for (htmlNodePtr n = elem;;) {
    bool descend = false;
    // Nodes called `name` are not tested and not entered. If elem itself is one, nothing is left
    // to search and the answer is 0.
    if (!xmlStrEqual(name, n->name)) {
      if (n->name != nullptr && check_auto_close(n->name, name)) return 1;
      descend = n->children != nullptr;
    } else if (n == elem) {
      return 0;
    }
    if (descend) {
      // Children come before siblings. The continue skips the climb below, which is only for a
      // node whose subtree is finished or hidden.
      n = n->children;
      continue;
    }
    while (n != elem && n->next == nullptr) n = n->parent;
    // The climb stops at elem, so siblings and ancestors of elem are never looked at. Reaching
    // elem means the whole subtree was searched; a childless elem gets here at once.
    if (n == elem) return 0;
    n = n->next;
  }
}

// Asks htmlAutoCloseTag about each child subtree with the element's own name. The element itself
// is not passed, because it bears that name and would end the search at once with 0. An element
// without children gives 0, a null one 1.
QUORLE_EXPORT int htmlIsAutoClosed(htmlDocPtr doc, htmlNodePtr elem) {
  if (elem == nullptr) return 1;
  for (htmlNodePtr child = elem->children; child != nullptr; child = child->next)
    if (htmlAutoCloseTag(doc, elem->name, child)) return 1;
  return 0;
}

// Looks only at direct containment in the parent's list, so default children such as "li" under
// "ul" play no part. An unknown parent, which is null after htmlTagLookup, gives 0.
QUORLE_EXPORT int htmlElementAllowedHere(const htmlElemDesc *parent, const xmlChar *elt) {
  if (parent == nullptr || elt == nullptr || parent->subelts == nullptr) return 0;
  return in_list(parent->subelts, elt) ? 1 : 0;
}

QUORLE_EXPORT htmlStatus htmlElementStatusHere(const htmlElemDesc *parent, const htmlElemDesc *elt) {
  if (parent == nullptr || elt == nullptr) return HTML_INVALID;
  if (!htmlElementAllowedHere(parent, reinterpret_cast<const xmlChar *>(elt->name))) return HTML_INVALID;
  // Only dtd is read here: any nonzero value turns an allowed child into HTML_DEPRECATED.
  return elt->dtd == 0 ? HTML_VALID : HTML_DEPRECATED;
}

// The order of the tests is the order of precedence: required, then optional, then deprecated. For
// img, "src" gives HTML_REQUIRED, "width" HTML_VALID, and "align" HTML_DEPRECATED with legacy set
// but HTML_INVALID without.
QUORLE_EXPORT htmlStatus htmlAttrAllowed(const htmlElemDesc *elt, const xmlChar *attr, int legacy) {
  if (elt == nullptr || attr == nullptr) return HTML_INVALID;
  if (in_list(elt->attrs_req, attr)) return HTML_REQUIRED;
  if (in_list(elt->attrs_opt, attr)) return HTML_VALID;
  if (legacy != 0 && in_list(elt->attrs_depr, attr)) return HTML_DEPRECATED;
  return HTML_INVALID;
}

// Judges a node by its direct parent alone; neither its children nor its other ancestors are
// checked. Types other than element and attribute give HTML_NA.
QUORLE_EXPORT htmlStatus htmlNodeStatus(const htmlNodePtr node, int legacy) {
  if (node == nullptr) return HTML_INVALID;
  switch (node->type) {
    case XML_ELEMENT_NODE: {
      // An element without parent has no place to be valid in.
      if (node->parent == nullptr) return HTML_INVALID;
      const htmlElemDesc *parent = htmlTagLookup(node->parent->name);
      // With legacy set, being in the parent's list is enough, and a deprecated element counts as
      // valid. Without it htmlElementStatusHere also looks at the element's own row, and a name
      // that has none is invalid.
      if (legacy != 0) return htmlElementAllowedHere(parent, node->name) ? HTML_VALID : HTML_INVALID;
      return htmlElementStatusHere(parent, htmlTagLookup(node->name));
    }
    case XML_ATTRIBUTE_NODE:
      if (node->parent == nullptr) return HTML_INVALID;
      // For an attribute the parent is the element that carries it. If that element has no row,
      // htmlAttrAllowed receives null and answers HTML_INVALID.
      return htmlAttrAllowed(htmlTagLookup(node->parent->name), node->name, legacy);
    default: return HTML_NA;
  }
}

}  // extern "C"
