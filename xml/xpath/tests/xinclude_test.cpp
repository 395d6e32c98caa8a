// XInclude over fixture files written here: trees expected from the XInclude Recommendation, with and
// without start/end markers, text with multi-byte characters at every read phase, fallbacks, loops,
// the nesting limit, local XPointers and the errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/xinclude.h"

namespace {

std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : ""; }

std::vector<int> g_errors;
std::vector<std::string> g_messages;
void record(void *, xmlErrorPtr err) {
  if (err->domain != XML_FROM_XINCLUDE) return;
  g_errors.push_back(err->code);
  g_messages.push_back(err->message != nullptr ? err->message : "");
}

// Elements as <name>, include markers as [ and ], text as itself, xml:base as @base.
std::string markup(xmlNodePtr node) {
  std::string out;
  for (; node != nullptr; node = node->next) {
    switch (node->type) {
      case XML_TEXT_NODE: out += S(node->content); break;
      case XML_XINCLUDE_START: out += "["; break;
      case XML_XINCLUDE_END: out += "]"; break;
      case XML_COMMENT_NODE: out += "<!--" + S(node->content) + "-->"; break;
      case XML_ELEMENT_NODE: {
        out += "<" + S(node->name);
        if (xmlChar *base = xmlGetNsProp(node, BAD_CAST "base", XML_XML_NAMESPACE)) {
          out += " base=" + S(base);
          xmlFree(base);
        }
        out += ">" + markup(node->children) + "</" + S(node->name) + ">";
        break;
      }
      default: break;
    }
  }
  return out;
}

class XInclude : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("xinclude_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "sub");
    g_errors.clear();
    g_messages.clear();
    xmlSetStructuredErrorFunc(nullptr, record);
  }
  void TearDown() override {
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    std::filesystem::remove_all(dir_);
  }
  void write(const std::string &name, const std::string &content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  // Parses the named file, processes its includes and returns the root's markup and the result.
  std::string process(const std::string &name, int flags = 0, int *result = nullptr) {
    std::string path = (dir_ / name).string();
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
    if (doc == nullptr) return "(no doc)";
    int ret = xmlXIncludeProcessFlags(doc, flags);
    if (result != nullptr) *result = ret;
    std::string out = markup(doc->children);
    xmlFreeDoc(doc);
    return out;
  }
  std::filesystem::path dir_;
};

const std::string NS = "xmlns:x='http://www.w3.org/2003/XInclude'";

TEST_F(XInclude, DocumentsAndParts) {
  write("b.xml", "<b><c>1</c><c>2</c></b>");
  write("a.xml", "<a " + NS + ">t<x:include href='b.xml'/>u</a>");
  int ret = 0;
  EXPECT_EQ(process("a.xml", 0, &ret), "<a>t[<b><c>1</c><c>2</c></b>]u</a>");
  EXPECT_EQ(ret, 1);
  EXPECT_EQ(process("a.xml", XML_PARSE_NO_XINCLUDE_NODES), "<a>t<b><c>1</c><c>2</c></b>u</a>");
  write("p.xml", "<a " + NS + "><x:include href='b.xml' xpointer='xpointer(//c[2])'/></a>");
  EXPECT_EQ(process("p.xml", XML_PARSE_NO_XINCLUDE_NODES), "<a><c>2</c></a>");
  write("e.xml", "<a " + NS + "><x:include href='b.xml' xpointer='element(/1/1)'/></a>");
  EXPECT_EQ(process("e.xml", XML_PARSE_NO_XINCLUDE_NODES), "<a><c>1</c></a>");
  // Twice the same document: one parse, two copies.
  write("twice.xml",
        "<a " + NS + "><x:include href='b.xml'/><x:include href='b.xml' xpointer='xpointer(//c[1])'/></a>");
  EXPECT_EQ(process("twice.xml", XML_PARSE_NO_XINCLUDE_NODES), "<a><b><c>1</c><c>2</c></b><c>1</c></a>");
  // A local reference takes its content from the including document.
  write("local.xml", "<a " + NS + "><k>v</k><x:include xpointer='xpointer(//k)'/></a>");
  EXPECT_EQ(process("local.xml", XML_PARSE_NO_XINCLUDE_NODES), "<a><k>v</k><k>v</k></a>");
  // A document from a subdirectory gets its path as xml:base, unless that is turned off.
  write("sub/c.xml", "<c>s</c>");
  write("base.xml", "<a " + NS + "><x:include href='sub/c.xml'/></a>");
  EXPECT_EQ(process("base.xml", XML_PARSE_NO_XINCLUDE_NODES), "<a><c base=sub/c.xml>s</c></a>");
  EXPECT_EQ(process("base.xml", XML_PARSE_NO_XINCLUDE_NODES | XML_PARSE_NO_BASE_FIX), "<a><c>s</c></a>");
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(XInclude, TextAtEveryReadPhase) {
  // Characters of one to four bytes, shifted so that every read boundary cuts each kind.
  const std::string unit = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
  for (int shift = 0; shift < 4; shift++) {
    std::string text(static_cast<size_t>(shift), 'z');
    while (text.size() < 21000) text += unit;
    write("t.txt", text);
    write("a.xml", "<a " + NS + "><x:include href='t.txt' parse='text'/></a>");
    int ret = 0;
    EXPECT_EQ(process("a.xml", XML_PARSE_NO_XINCLUDE_NODES, &ret), "<a>" + text + "</a>") << shift;
    EXPECT_EQ(ret, 1);
  }
  // Text cached: the second include of the same file needs no second read.
  write("t.txt", "one");
  write("b.xml", "<a " + NS + "><x:include href='t.txt' parse='text'/>-<x:include href='t.txt' parse='text'/></a>");
  EXPECT_EQ(process("b.xml", XML_PARSE_NO_XINCLUDE_NODES), "<a>one-one</a>");
  EXPECT_TRUE(g_errors.empty());
  // A character XML cannot hold, a sequence cut by the end and an unknown encoding are refused.
  for (const std::string &bad : {std::string("ab\xEF\xBF\xBE"), std::string("ab\x01"), std::string("ab\xC3")}) {
    write("bad.txt", bad);
    write("c.xml", "<a " + NS + "><x:include href='bad.txt' parse='text'/></a>");
    g_errors.clear();
    int ret = 0;
    process("c.xml", 0, &ret);
    EXPECT_EQ(ret, -1);
    ASSERT_FALSE(g_errors.empty());
    EXPECT_EQ(g_errors[0], XML_XINCLUDE_INVALID_CHAR);
  }
  write("d.xml", "<a " + NS + "><x:include href='t.txt' parse='text' encoding='no-such'/></a>");
  g_errors.clear();
  process("d.xml");
  ASSERT_FALSE(g_errors.empty());
  EXPECT_EQ(g_errors[0], XML_XINCLUDE_UNKNOWN_ENCODING);
  write("l1.txt", "caf\xE9");
  write("e.xml", "<a " + NS + "><x:include href='l1.txt' parse='text' encoding='ISO-8859-1'/></a>");
  EXPECT_EQ(process("e.xml", XML_PARSE_NO_XINCLUDE_NODES), "<a>caf\xC3\xA9</a>");
}

TEST_F(XInclude, Fallbacks) {
  write("a.xml", "<a " + NS + "><x:include href='missing.xml'><x:fallback><f/></x:fallback></x:include></a>");
  int ret = 0;
  EXPECT_EQ(process("a.xml", XML_PARSE_NO_XINCLUDE_NODES, &ret), "<a><f></f></a>");
  EXPECT_EQ(ret, 1);
  write("e.xml", "<a " + NS + "><x:include href='missing.xml'><x:fallback/></x:include></a>");
  EXPECT_EQ(process("e.xml", 0), "<a>[]</a>");
  EXPECT_EQ(process("e.xml", XML_PARSE_NO_XINCLUDE_NODES), "<a></a>");
  // A fallback holding an include of its own, in both modes.
  write("t.txt", "txt");
  write("n.xml", "<a " + NS +
                     "><x:include href='missing.xml'><x:fallback>(<x:include href='t.txt' parse='text'/>)"
                     "</x:fallback></x:include></a>");
  EXPECT_EQ(process("n.xml", XML_PARSE_NO_XINCLUDE_NODES), "<a>(txt)</a>");
  EXPECT_EQ(process("n.xml", 0), "<a>[([txt])]</a>");
  // Without fallback the element stays and the failure is reported.
  write("m.xml", "<a " + NS + "><x:include href='missing.xml'/></a>");
  g_errors.clear();
  EXPECT_EQ(process("m.xml", 0, &ret), "<a><include></include></a>");
  EXPECT_EQ(ret, -1);
  EXPECT_EQ(g_errors, std::vector<int>{XML_XINCLUDE_NO_FALLBACK});
  // The network is never used when refused: the fallback is taken.
  write("net.xml", "<a " + NS +
                       "><x:include href='http://127.0.0.1:9/x.xml'><x:fallback>f</x:fallback></x:include>"
                       "<x:include href='http://127.0.0.1:9/t.txt' parse='text'><x:fallback>g</x:fallback>"
                       "</x:include></a>");
  EXPECT_EQ(process("net.xml", XML_PARSE_NO_XINCLUDE_NODES | XML_PARSE_NO_NETWORK), "<a>fg</a>");
}

TEST_F(XInclude, LoopsAndDepth) {
  write("a.xml", "<a " + NS + "><x:include href='b.xml'/></a>");
  write("b.xml", "<b " + NS + "><x:include href='a.xml'/></b>");
  int ret = 0;
  EXPECT_EQ(process("a.xml", XML_PARSE_NO_XINCLUDE_NODES, &ret), "<a><b><include></include></b></a>");
  EXPECT_EQ(ret, 1);
  EXPECT_EQ(g_errors, std::vector<int>{XML_XINCLUDE_RECURSION});
  // A chain of 42 documents: the last is included with its own include left alone.
  for (int i = 1; i <= 42; i++)
    write("d" + std::to_string(i) + ".xml", "<d" + std::to_string(i) + " " + NS + "><x:include href='d" +
                                                std::to_string(i + 1) + ".xml'/></d" + std::to_string(i) + ">");
  g_errors.clear();
  g_messages.clear();
  std::string out = process("d1.xml", XML_PARSE_NO_XINCLUDE_NODES);
  EXPECT_NE(out.find("<d42><include></include></d42>"), std::string::npos) << out;
  EXPECT_EQ(g_errors, std::vector<int>{XML_XINCLUDE_RECURSION});
  // The depth limit is reported as such: no document of the chain repeats.
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].find("recursion"), std::string::npos) << g_messages[0];
  EXPECT_NE(g_messages[0].find("depth"), std::string::npos) << g_messages[0];
  write("self.xml", "<a " + NS + "><x:include/></a>");
  g_errors.clear();
  process("self.xml");
  EXPECT_EQ(g_errors, std::vector<int>{XML_XINCLUDE_RECURSION});
}

// Documents that each include the one before twice: the included nodes double with every document. Past
// ten times the nodes read (and a floor) the inclusion is refused, unless XML_PARSE_HUGE lifts the bound.
TEST_F(XInclude, AmplificationIsBounded) {
  auto chain = [&](int length) {
    write("c0.xml", "<c0>" + std::string(20, 'x') + "<e/><e/><e/><e/><e/><e/><e/><e/><e/><e/></c0>");
    for (int i = 1; i <= length; i++) {
      std::string prev = "c" + std::to_string(i - 1) + ".xml";
      write("c" + std::to_string(i) + ".xml",
            "<c " + NS + "><x:include href='" + prev + "'/><x:include href='" + prev + "'/></c>");
    }
    return "c" + std::to_string(length) + ".xml";
  };
  struct Case {
    int length, flags;
    bool refused;
  } cases[] = {
      {6, 0, false},  // 64 copies of c0: well within the bound
      {15, 0, true},  // 32768 copies: refused
      {15, XML_PARSE_HUGE, false},
      {40, 0, true},  // would never end
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    g_errors.clear();
    g_messages.clear();
    std::string path = (dir_ / chain(c.length)).string();
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
    ASSERT_NE(doc, nullptr);
    int ret = xmlXIncludeProcessFlags(doc, c.flags | XML_PARSE_NO_XINCLUDE_NODES);
    if (c.refused) {
      EXPECT_EQ(ret, -1);
      // Reported once, where the bound was passed.
      EXPECT_EQ(g_errors, std::vector<int>{XML_XINCLUDE_BUILD_FAILED});
      for (const std::string &m : g_messages) EXPECT_NE(m.find("limit"), std::string::npos) << m;
    } else {
      EXPECT_EQ(ret, 2);
      EXPECT_TRUE(g_errors.empty());
      // Every copy of c0 is in, with its ten elements.
      long elements = 0;
      for (xmlNodePtr n = xmlDocGetRootElement(doc); n != nullptr;) {
        if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST "e")) elements++;
        if (n->children != nullptr) n = n->children;
        else {
          while (n != nullptr && n->next == nullptr) n = n->parent;
          if (n != nullptr) n = n->next;
        }
      }
      EXPECT_EQ(elements, 10L << c.length);
    }
    xmlFreeDoc(doc);
  }
}

TEST_F(XInclude, Errors) {
  write("b.xml", "<b id='1'><c/><c/></b>");
  const std::pair<std::string, int> cases[] = {
      {"<a " + NS + "><x:include href='b.xml' parse='html'/></a>", XML_XINCLUDE_PARSE_VALUE},
      {"<a " + NS + "><x:include href='b.xml#xpointer(/b)'/></a>", XML_XINCLUDE_FRAGMENT_ID},
      {"<a " + NS + "><x:include href='b.xml'><x:fallback/><x:fallback/></x:include></a>",
       XML_XINCLUDE_FALLBACKS_IN_INCLUDE},
      {"<a " + NS + "><x:include href='b.xml'><x:include href='b.xml'/></x:include></a>",
       XML_XINCLUDE_INCLUDE_IN_INCLUDE},
      {"<a " + NS + "><x:fallback/></a>", XML_XINCLUDE_FALLBACK_NOT_IN_INCLUDE},
      {"<x:include " + NS + " href='b.xml' xpointer='xpointer(//c)'/>", XML_XINCLUDE_MULTIPLE_ROOT},
      {"<a " + NS + "><x:include href='b.xml' xpointer='xpointer(count(//c))'/></a>", XML_XINCLUDE_XPTR_FAILED},
      {"<a " + NS + "><x:include href='b.xml' xpointer='xpointer(//c[1] | /b/@*)'/></a>", XML_XINCLUDE_XPTR_RESULT},
      {"<a xmlns:x='http://www.w3.org/2001/XInclude'><x:include href='t.txt#f' parse='text'/></a>",
       XML_XINCLUDE_TEXT_FRAGMENT},
  };
  for (const auto &[text, code] : cases) {
    write("a.xml", text);
    g_errors.clear();
    int ret = 0;
    process("a.xml", 0, &ret);
    EXPECT_EQ(ret, -1) << text;
    ASSERT_FALSE(g_errors.empty()) << text;
    EXPECT_EQ(g_errors[0], code) << text;
  }
  // The legacy namespace accepts the fragment of href as the XPointer.
  write("old.xml", "<a xmlns:x='http://www.w3.org/2001/XInclude'><x:include href='b.xml#xpointer(/b/c[1])'/></a>");
  g_errors.clear();
  EXPECT_EQ(process("old.xml", XML_PARSE_NO_XINCLUDE_NODES), "<a><c></c></a>");
  EXPECT_TRUE(g_errors.empty());
  // A root include whose inclusion holds one element and comments is accepted.
  write("c.xml", "<!--x--><c/><!--y-->");
  write("root.xml", "<x:include " + NS + " href='c.xml'/>");
  EXPECT_EQ(process("root.xml", XML_PARSE_NO_XINCLUDE_NODES), "<!--x--><c></c><!--y-->");
}

// Without markers, replaced elements are freed: nothing recorded may still point into them.
TEST_F(XInclude, FreedElementsAreNotTouched) {
  write("a.xml", "<a " + NS +
                     "><x:include href='missing.xml'><x:fallback><k>2</k>"
                     "<x:include href='missing2.xml'><x:fallback><k>3</k></x:fallback></x:include>"
                     "</x:fallback></x:include><k>1</k><x:include xpointer='xpointer(//k)'/></a>");
  std::string out = process("a.xml", XML_PARSE_NO_XINCLUDE_NODES);
  EXPECT_EQ(out.substr(0, 22), "<a><k>2</k><k>3</k><k>");
  write("b.xml", "<a " + NS +
                     "><x:include xpointer='xpointer(//k)'/><x:include href='missing.xml'><x:fallback>"
                     "<k>2</k></x:fallback></x:include><k>1</k></a>");
  EXPECT_EQ(process("b.xml", XML_PARSE_NO_XINCLUDE_NODES), "<a><k>2</k><k>1</k><k>2</k><k>1</k></a>");
}

TEST_F(XInclude, ContextAcrossCalls) {
  write("t.txt", "x");
  write("a.xml", "<a " + NS + "><p><x:include href='t.txt' parse='text'/></p><q><x:include href='m.xml'/></q></a>");
  std::string path = (dir_ / "a.xml").string();
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
  ASSERT_NE(doc, nullptr);
  xmlXIncludeCtxtPtr ctxt = xmlXIncludeNewContext(doc);
  xmlNodePtr p = xmlDocGetRootElement(doc)->children;
  xmlNodePtr q = p->next;
  xmlUnlinkNode(q);
  EXPECT_EQ(xmlXIncludeProcessNode(ctxt, p), 1);
  xmlAddChild(xmlDocGetRootElement(doc), q);
  EXPECT_EQ(xmlXIncludeProcessNode(ctxt, q), -1);
  // After one error every later call reports -1.
  EXPECT_EQ(xmlXIncludeProcessNode(ctxt, p), -1);
  xmlXIncludeFreeContext(ctxt);
  xmlFreeDoc(doc);
  EXPECT_EQ(xmlXIncludeProcess(nullptr), -1);
  EXPECT_EQ(xmlXIncludeProcessNode(nullptr, nullptr), -1);
  EXPECT_EQ(xmlXIncludeNewContext(nullptr), nullptr);
}

}  // namespace
