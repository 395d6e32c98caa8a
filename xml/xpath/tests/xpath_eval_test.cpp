// XPath expressions over small documents, each answer worked out by hand from the XPath 1.0 rules:
// every axis, node tests, predicates and positions, unions, the functions, comparisons, the number
// text, variables and the errors. Each case runs from text, compiled twice, with the object cache
// on, and after the document's elements are numbered: the answers must agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/xpath.h"
#include "quorle/xpath_internals.h"

namespace {

// Runs a table of XPath expressions through several evaluation routes and compares each answer,
// rendered as a short text, with the expected one. eval_text and eval_compiled clear the context's
// last error, put the context node back on the document, evaluate, and hand the result to
// describe, which uses label for nodes and falls back on the last error when there is no result.
// The fixture parses DOC again for each of its tests, and new_context binds the prefixes and
// variables the table relies on. Further tests cover evaluation to a boolean, other context nodes,
// null contexts, deep nesting and unclosed calls.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
// Null reads as the empty string, so a node without content or a namespace without a prefix still
// gets a label.
std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : ""; }

// The expected answers depend on every detail here. There is no white space between the elements,
// since it would add text nodes to //text() and /r/node(). The DOCTYPE declares id as an ID
// attribute, which is what id('i2') looks up. The attributes are xml:lang, four on the a elements,
// p:q and two ids, so count(//@*) is 8; xmlns:p is a namespace declaration and does not count.
const char DOC[] =
    "<!DOCTYPE r [<!ATTLIST e id ID #IMPLIED>]>"
    "<r xmlns:p='urn:p' xml:lang='en'><a n='1'>x</a><a n='2' b='y'>yy</a><a n='3'><![CDATA[cd]]></a>"
    "<p:c p:q='v'/><e id='i1'/><e id='i2'>t<f/></e><!--com--><?pi data?></r>";

// Elements read as their name and first attribute value, other nodes by kind.
std::string label(xmlNodePtr node) {
  // The type is read before anything else because a namespace node in a set is an xmlNs, whose
  // other fields may not be read as those of an xmlNode.
  switch (node->type) {
    case XML_ELEMENT_NODE: {
      // The prefix keeps p:c apart from an unprefixed c: with its attribute value v it reads
      // "p:cv".
      std::string name = node->ns != nullptr && node->ns->prefix != nullptr ? S(node->ns->prefix) + ":" : "";
      name += S(node->name);
      // The first attribute's value tells elements of one name apart: the a elements read a1, a2
      // and a3, and the root reads "ren" from xml:lang='en'. The value is the content of the
      // attribute's first child, so both pointers are checked; f has no attributes and reads plain
      // "f".
      if (node->attributes != nullptr && node->attributes->children != nullptr)
        name += S(node->attributes->children->content);
      return name;
    }
    // An attribute shows its local name without a prefix or value, so p:q reads "@q" and the n of
    // any a element reads "@n".
    case XML_ATTRIBUTE_NODE: return "@" + S(node->name);
    case XML_TEXT_NODE: return "'" + S(node->content) + "'";
    // CDATA has its own label, so a case shows that text() selected the section itself and not a
    // plain text node with the same content.
    case XML_CDATA_SECTION_NODE: return "cdata'" + S(node->content) + "'";
    case XML_COMMENT_NODE: return "comment";
    case XML_PI_NODE: return "pi:" + S(node->name);
    case XML_DOCUMENT_NODE: return "/";
    // The cast gives the node back its real type, so the prefix can be read.
    case XML_NAMESPACE_DECL: return "ns:" + S(reinterpret_cast<xmlNsPtr>(node)->prefix);
    default: return "?";
  }
}

// Turns a result into the notation of the table's expected column. The object stays the caller's
// to free, and ctx must be the context it was evaluated in, because a null object is explained by
// that context's last error.
std::string describe(xmlXPathObjectPtr obj, xmlXPathContextPtr ctx) {
  // No object and no recorded error is an outcome of its own, as for "$undefined"; it has to be
  // tested before the line below, which would print a negative number for a code of 0.
  if (obj == nullptr && ctx->lastError.code == 0) return "null";
  // Error codes are shown relative to the XPath base, which keeps the table's entries short, as in
  // "E7".
  if (obj == nullptr) return "E" + std::to_string(ctx->lastError.code - XML_XPATH_ERROR_BASE);
  std::string out;
  switch (obj->type) {
    case XPATH_NODESET:
      // A missing node table and one with no nodes both read "{}", so the table does not
      // distinguish them.
      if (obj->nodeSet == nullptr || obj->nodeSet->nodeCount == 0) return "{}";
      // Nodes are listed in the order the set holds them, so a case checks the order as well as
      // the membership: "//e | //a" must still give the a elements first.
      for (int i = 0; i < obj->nodeSet->nodeCount; i++) out += (i ? " " : "") + label(obj->nodeSet->nodes[i]);
      return out;
    case XPATH_BOOLEAN: return obj->boolValue ? "b:true" : "b:false";
    case XPATH_NUMBER: {
      // The library's own conversion makes the text, so each numeric case also checks number
      // formatting, such as 1e+010 for 10000000000. The returned string is allocated and has to be
      // freed here.
      xmlChar *text = xmlXPathCastNumberToString(obj->numberValue);
      out = "n:" + S(text);
      xmlFree(text);
      return out;
    }
    case XPATH_STRING: return "s:" + S(obj->stringValue);
    default: return "?";
  }
}

// Swallows the messages that the error cases would otherwise print; the tests read the error from
// the context instead.
void quiet(void *, const char *, ...) {}

struct Case {
  // Evaluated with the document node as context. That is why "child" finds nothing and lang('en')
  // is false there, while /r/a[lang('en')] is true through the xml:lang inherited from r.
  const char *expr;
  // Written in the form describe returns: node labels separated by spaces or "{}", b: for a
  // boolean, n: for a number, s: for a string, E with a number for an error, and "null" for no
  // result without an error.
  const char *expected;
};

// Some answers need working out. substring('12345', 1.5, 2.6) rounds to start 2 and length 3, so
// it keeps positions 2 to 4, "234"; with start 0 and length 3 it keeps positions below 3, "12";
// minus infinity plus infinity is NaN, so that case keeps nothing. //a[@n > 1][2] counts positions
// again after the first predicate, among a2 and a3, and gives a3. The index 4294967297 is 2^32 + 1
// and would pick a1 if it were cut to 32 bits.
const Case CASES[] = {
    // Location paths and the child, attribute and self axes.
    {"/r/a", "a1 a2 a3"},
    {"//a", "a1 a2 a3"},
    {"/r/*", "a1 a2 a3 p:cv ei1 ei2"},
    {"/r/node()", "a1 a2 a3 p:cv ei1 ei2 comment pi:pi"},
    {"/", "/"},
    {"/..", "{}"},
    {".", "/"},
    {"/r/a/..", "ren"},
    {"//a[1]/self::a", "a1"},
    {"//a[1]/self::b", "{}"},
    {"//a[2]/@*", "@n @b"},
    {"//a[2]/attribute::b", "@b"},
    {"count(//@*)", "n:8"},
    {"//a[1]/@n/parent::*", "a1"},
    {"//a[1]/@n/..", "a1"},
    {"//a[1]/@n/child::node()", "{}"},
    {"//a[1]/@n/descendant-or-self::node()", "{}"},
    {"child", "{}"},
    {"/r/a[1]/text()/parent::*", "a1"},
    // Node tests: text() takes CDATA sections, comments, processing instructions.
    {"//a/text()", "'x' 'yy' cdata'cd'"},
    {"//text()", "'x' 'yy' cdata'cd' 't'"},
    {"//comment()", "comment"},
    {"//processing-instruction()", "pi:pi"},
    {"//processing-instruction('pi')", "pi:pi"},
    {"//processing-instruction('no')", "{}"},
    // Reverse and document-order axes.
    {"//f/ancestor::*", "ren ei2"},
    {"//f/ancestor::node()", "/ ren ei2"},
    {"//f/ancestor-or-self::*", "ren ei2 f"},
    {"count(//f/ancestor::node())", "n:3"},
    {"//f/ancestor::*[1]", "ei2"},
    {"//f/ancestor::*[last()]", "ren"},
    {"//a[2]/following-sibling::*", "a3 p:cv ei1 ei2"},
    {"//a[2]/following-sibling::*[1]", "a3"},
    {"//a[2]/preceding-sibling::*", "a1"},
    {"//a[3]/preceding-sibling::*[1]", "a2"},
    {"//e[1]/following::*", "ei2 f"},
    {"//e[1]/following::node()", "ei2 't' f comment pi:pi"},
    {"//f/preceding::*", "a1 a2 a3 p:cv ei1"},
    {"//f/preceding::text()", "'x' 'yy' cdata'cd' 't'"},
    {"//f/preceding::*[1]", "ei1"},
    {"count(//a/ancestor::*)", "n:1"},
    // following and preceding from attributes start at the owner element.
    {"//a[1]/@n/following::*", "a2 a3 p:cv ei1 ei2 f"},
    {"//a[1]/@n/following::text()", "'x' 'yy' cdata'cd' 't'"},
    {"//a[2]/@b/preceding::*", "a1"},
    {"//a[2]/@b/preceding::node()", "a1 'x'"},
    // Namespaces: prefixes bound in the context, the namespace axis.
    {"//p:c", "p:cv"},
    {"//p:*", "p:cv"},
    {"//p:c/@p:q", "@q"},
    {"//p:c/@q", "{}"},
    {"//c", "{}"},
    {"/r/namespace::*", "ns:xml ns:p"},
    {"count(//a[1]/namespace::*)", "n:2"},
    {"name(/r/namespace::p)", "s:p"},
    {"/r/namespace::p/..", "ren"},
    {"count(//a[1]/@n/namespace::*)", "n:0"},
    // Predicates and positions.
    {"//a[2]", "a2"},
    {"//a[last()]", "a3"},
    {"(//a)[1]", "a1"},
    {"(//a)[last()]", "a3"},
    {"(//a)[2]", "a2"},
    {"//a[@b]", "a2"},
    {"//a[@n > 1]", "a2 a3"},
    {"//a[@n > 1][2]", "a3"},
    {"//a[@n > 1][1]", "a2"},
    {"//a[position() = 2]", "a2"},
    {"//a[2.5]", "{}"},
    {"//a[0]", "{}"},
    {"//a[1.0]", "a1"},
    {"//a[4294967297]", "{}"},
    {"/r/a[position() mod 2 = 1]", "a1 a3"},
    {"/r/*[last() - 1]", "ei1"},
    {"//*[self::a or self::e][last()]", "ei2"},
    {"/r/a[last()][1]", "a3"},
    {"(//a | //e)[last()]", "ei2"},
    {"//a[. = 'yy']", "a2"},
    {"//a[count(@*) = 2]", "a2"},
    // Unions.
    {"//a | //e", "a1 a2 a3 ei1 ei2"},
    {"//e | //a", "a1 a2 a3 ei1 ei2"},
    {"(//e | //a)[1]", "a1"},
    {"count(//a | //a)", "n:3"},
    {"//zz | //f", "f"},
    // id().
    {"id('i2')", "ei2"},
    {"id('i1 i2')", "ei1 ei2"},
    {"id('nope')", "{}"},
    {"id(//e/@id)", "ei1 ei2"},
    // Node-set functions.
    {"count(/r/a)", "n:3"},
    {"local-name(//p:c)", "s:c"},
    {"name(//p:c)", "s:p:c"},
    {"namespace-uri(//p:c)", "s:urn:p"},
    {"namespace-uri(//a)", "s:"},
    {"name(/)", "s:"},
    {"name(//zz)", "s:"},
    {"local-name(//a/@n)", "s:n"},
    // String functions.
    {"string(/r/a[2])", "s:yy"},
    {"string(//a)", "s:x"},
    {"string(/r)", "s:xyycdt"},
    {"string(//zz)", "s:"},
    {"string(true())", "s:true"},
    {"string-length('abc')", "n:3"},
    {"string-length('\xC3\xA9\xF0\x9D\x84\x9E')", "n:2"},
    {"string-length(//a[2])", "n:2"},
    {"concat('a', 'b', 'c')", "s:abc"},
    {"concat('a', 1, true())", "s:a1true"},
    {"contains('abc', 'b')", "b:true"},
    {"contains('abc', '')", "b:true"},
    {"contains('abc', 'd')", "b:false"},
    {"starts-with('abc', 'ab')", "b:true"},
    {"starts-with('abc', 'b')", "b:false"},
    {"substring('12345', 2, 3)", "s:234"},
    {"substring('12345', 1.5, 2.6)", "s:234"},
    {"substring('12345', 0, 3)", "s:12"},
    {"substring('12345', 0 div 0, 3)", "s:"},
    {"substring('12345', 1, 0 div 0)", "s:"},
    {"substring('12345', -42, 1 div 0)", "s:12345"},
    {"substring('12345', -1 div 0, 1 div 0)", "s:"},
    {"substring('12345', 2)", "s:2345"},
    {"substring('\xC3\xA9\xF0\x9D\x84\x9Ez', 2, 1)", "s:\xF0\x9D\x84\x9E"},
    {"substring('12345', 5000000000, 2)", "s:"},
    {"substring('12345', -5000000000, 5000000003)", "s:12"},
    {"substring-before('1999/04/01', '/')", "s:1999"},
    {"substring-after('1999/04/01', '/')", "s:04/01"},
    {"substring-after('abc', 'x')", "s:"},
    {"substring-before('abc', '')", "s:"},
    {"normalize-space('  a  b  ')", "s:a b"},
    {"normalize-space(' \t\n ')", "s:"},
    {"translate('bar', 'abc', 'ABC')", "s:BAr"},
    {"translate('--aaa--', 'abc-', 'ABC')", "s:AAA"},
    {"fn:escape-uri('a b/c', true())", "s:a%20b%2Fc"},
    {"fn:escape-uri('a b/c', false())", "s:a%20b/c"},
    // Booleans.
    {"boolean(0)", "b:false"},
    {"boolean('')", "b:false"},
    {"boolean('0')", "b:true"},
    {"boolean(//a)", "b:true"},
    {"boolean(//zz)", "b:false"},
    {"boolean(0 div 0)", "b:false"},
    {"not(1)", "b:false"},
    {"true()", "b:true"},
    {"false()", "b:false"},
    {"lang('en')", "b:false"},
    {"/r/a[lang('en')]", "a1 a2 a3"},
    {"/r/a[lang('EN')]", "a1 a2 a3"},
    {"/r/a[lang('e')]", "{}"},
    // Numbers.
    {"number('12')", "n:12"},
    {"number(' 12 ')", "n:12"},
    {"number('abc')", "n:NaN"},
    {"number(true())", "n:1"},
    {"number('1e3')", "n:1000"},
    {"number('+1')", "n:NaN"},
    {"number('.5')", "n:0.5"},
    {"number('')", "n:NaN"},
    {"1 div number('-')", "n:-Infinity"},
    {"sum(//a/@n)", "n:6"},
    {"sum(//a)", "n:NaN"},
    {"floor(2.5)", "n:2"},
    {"floor(-2.5)", "n:-3"},
    {"ceiling(2.1)", "n:3"},
    {"ceiling(-2.5)", "n:-2"},
    {"round(2.5)", "n:3"},
    {"round(-2.5)", "n:-2"},
    {"1 div round(-0.2)", "n:-Infinity"},
    {"1 div ceiling(-0.5)", "n:-Infinity"},
    {"round(0 div 0)", "n:NaN"},
    {"1 + 2", "n:3"},
    {"7 div 2", "n:3.5"},
    {"7 mod 3", "n:1"},
    {"-7 mod 3", "n:-1"},
    {"5.5 mod 2", "n:1.5"},
    {"1 div 0", "n:Infinity"},
    {"-1 div 0", "n:-Infinity"},
    {"0 div 0", "n:NaN"},
    {"1 div -0", "n:-Infinity"},
    {"-0", "n:0"},
    {"--1", "n:1"},
    {"- - -1", "n:-1"},
    {"1e3", "n:1000"},
    {".5", "n:0.5"},
    {"5.", "n:5"},
    {"2 * 3 + 1", "n:7"},
    {"2 + 3 * 4", "n:14"},
    {"'3' + '4'", "n:7"},
    {"//a[1]/@n + 1", "n:2"},
    {"(1 div 0) - (1 div 0)", "n:NaN"},
    // The number text: 15 significant digits, three-digit exponents.
    {"10000000000", "n:1e+010"},
    {"2147483648", "n:2.147483648e+009"},
    {"2147483647", "n:2147483647"},
    {"0.0000015", "n:1.5e-006"},
    {"0.000001", "n:1e-006"},
    {"1 div 3", "n:0.333333333333333"},
    {"0.1 + 0.2", "n:0.3"},
    {"string(0.00001)", "s:0.00001"},
    {"string(1000000000 + 0.5)", "s:1.0000000005e+009"},
    {"-2.5e100", "n:-2.5e+100"},
    // Exponents beyond 32 bits saturate.
    {"number('1e9999999999')", "n:Infinity"},
    {"number('-1e99999999999999999999')", "n:-Infinity"},
    {"1 div number('1e-9999999999')", "n:Infinity"},
    {"1e9999999999", "n:Infinity"},
    {"string(-123.456)", "s:-123.456"},
    {"string(0 div 0)", "s:NaN"},
    {"string(-1 div 0)", "s:-Infinity"},
    // Comparisons.
    {"1 = 1", "b:true"},
    {"1 = '1'", "b:true"},
    {"1 != 1", "b:false"},
    {"true() = 1", "b:true"},
    {"true() = 'false'", "b:true"},
    {"//a/@n = 2", "b:true"},
    {"//a/@n != 2", "b:true"},
    {"//a/@n = 4", "b:false"},
    {"//a = 'yy'", "b:true"},
    {"//a[@n=1] = //a[@n=3]", "b:false"},
    {"//a = //a[2]", "b:true"},
    {"//zz = //zz", "b:false"},
    {"//zz != 1", "b:false"},
    {"not(//zz = 1)", "b:true"},
    {"//zz = false()", "b:true"},
    {"1 < 2", "b:true"},
    {"2 <= 2", "b:true"},
    {"'2' > '10'", "b:false"},
    {"//a/@n < 2", "b:true"},
    {"//a/@n > 3", "b:false"},
    {"//a/@n >= 3", "b:true"},
    {"0 div 0 < 1", "b:false"},
    {"0 div 0 = 0 div 0", "b:false"},
    {"0 div 0 != 0 div 0", "b:true"},
    {"-0 = 0", "b:true"},
    {"1 and 0", "b:false"},
    {"1 or 0", "b:true"},
    {"1and2", "b:true"},
    {"1 or2", "b:true"},
    {"false() and $undefined", "b:false"},
    {"true() or $undefined", "b:true"},
    // Variables.
    {"$v", "n:42"},
    {"$v * 2", "n:84"},
    {"$s", "s:str"},
    {"$x:v", "s:in x"},
    {"//a[@n = $v - 40]", "a2"},
    // Errors.
    {"", "E7"},
    {"1 +", "E7"},
    {"a[1", "E6"},
    {"(1", "E7"},
    {"text(", "E8"},
    {"foo()", "E9"},
    {"a/foo()", "E7"},
    {"concat('a')", "E12"},
    {"count(1)", "E11"},
    {"1 2", "E7"},
    {"'abc", "E2"},
    {"a::b", "E7"},
    {"child::", "E7"},
    {"child::a :b", "E7"},
    {"$", "E4"},
    {"$undefined", "null"},
    {"//q:c", "E19"},
    {"$q:v", "E19"},
    {"q:f()", "E19"},
    {"1 | 2", "E11"},
    {"last()", "E13"},
    {"position()", "E14"},
    {"processing-instruction(1)", "E3"},
    {"\xC3", "E7"},
    {"a\xC3", "E20"},
    {"a\xEF\xBF\xBE", "E21"},
};

// Gives each test a document of its own, so the element numbering done by the table test cannot
// reach the others.
class XPathEval : public ::testing::Test {
 protected:
  void SetUp() override {
    // The length leaves out the terminating zero of the array, which is not part of the XML text.
    doc_ = xmlReadMemory(DOC, sizeof(DOC) - 1, "doc.xml", nullptr, 0);
    ASSERT_NE(doc_, nullptr);
  }
  void TearDown() override { xmlFreeDoc(doc_); }

  // Builds a context on doc_ that the caller must free. The prefix q is left unbound on purpose of
  // the cases "//q:c", "$q:v" and "q:f()", which expect an error. The name v is registered twice,
  // without a namespace as 42 and in urn:x as a string, so $v and $x:v must give different values.
  xmlXPathContextPtr new_context() {
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc_);
    xmlXPathRegisterNs(ctx, X("p"), X("urn:p"));
    xmlXPathRegisterNs(ctx, X("x"), X("urn:x"));
    xmlXPathRegisterNs(ctx, X("fn"), X("http://www.w3.org/2002/08/xquery-functions"));
    xmlXPathRegisterVariable(ctx, X("v"), xmlXPathNewFloat(42));
    xmlXPathRegisterVariable(ctx, X("s"), xmlXPathNewString(X("str")));
    xmlXPathRegisterVariableNS(ctx, X("v"), X("urn:x"), xmlXPathNewString(X("in x")));
    return ctx;
  }

  // Evaluates straight from text, so parsing and evaluation errors both end up in the context's
  // last error.
  std::string eval_text(xmlXPathContextPtr ctx, const char *expr) {
    // An error left by an earlier expression would make describe report it for a null result that
    // has none of its own, turning "null" into an E code.
    xmlResetError(&ctx->lastError);
    // Relative paths start at the context node, so it is set for each evaluation and no case
    // depends on the one before it.
    ctx->node = reinterpret_cast<xmlNodePtr>(doc_);
    xmlXPathObjectPtr obj = xmlXPathEval(X(expr), ctx);
    // The text has to be made before the object and its node set are freed.
    std::string out = describe(obj, ctx);
    xmlXPathFreeObject(obj);
    return out;
  }

  // The same steps as eval_text for an expression that is already compiled. The compiled form
  // stays the caller's, so it can be evaluated again to show that a run does not change it.
  std::string eval_compiled(xmlXPathContextPtr ctx, xmlXPathCompExprPtr comp) {
    xmlResetError(&ctx->lastError);
    ctx->node = reinterpret_cast<xmlNodePtr>(doc_);
    xmlXPathObjectPtr obj = xmlXPathCompiledEval(comp, ctx);
    std::string out = describe(obj, ctx);
    xmlXPathFreeObject(obj);
    return out;
  }

  // Starts as null so that TearDown sees a defined value even if SetUp stops early.
  xmlDocPtr doc_ = nullptr;
};

// Collects up to five answers for each expression: run 0 from text, run 1 from text with the
// cache, runs 2 and 3 from one compiled form, and run 4 from that form in the cached context. The
// whole table is then repeated on the numbered document.
TEST_F(XPathEval, TableFromTextCompiledCachedAndNumbered) {
  xmlSetGenericErrorFunc(nullptr, quiet);
  xmlXPathContextPtr ctx = new_context();
  // A second context with the same bindings, so that the object cache is the one difference
  // between the two.
  xmlXPathContextPtr cached = new_context();
  ASSERT_EQ(xmlXPathContextSetCache(cached, 1, -1, 0), 0);
  for (int numbered = 0; numbered < 2; numbered++) {
    if (numbered) {
      // Numbering changes the document for good, so the pass without it has to come first. A
      // result of zero or less would mean that no element was numbered and the second pass proved
      // nothing new.
      ASSERT_GT(xmlXPathOrderDocElems(doc_), 0);
    }
    for (const Case &c : CASES) {
      std::vector<std::string> got = {eval_text(ctx, c.expr), eval_text(cached, c.expr)};
      // eval_text has just used this context, and its error would otherwise be taken for one from
      // compiling.
      xmlResetError(&ctx->lastError);
      xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(ctx, X(c.expr));
      if (comp == nullptr) {
        // An expression that does not compile leaves its error in the context, so describe is
        // called without an object. Such an expression has three answers instead of five.
        got.push_back(describe(nullptr, ctx));
      } else {
        got.push_back(eval_compiled(ctx, comp));
        got.push_back(eval_compiled(ctx, comp));
        // The form compiled with ctx is evaluated in the other context too, so it must not depend
        // on the one that compiled it.
        got.push_back(eval_compiled(cached, comp));
        xmlXPathFreeCompExpr(comp);
      }
      for (size_t i = 0; i < got.size(); i++) {
        // The left side is a std::string, so this compares the characters and not the pointers.
        if (got[i] == c.expected) continue;
        // Records the failure and goes on, so one run of the test lists all the expressions that
        // differ. The run number tells which route gave the wrong answer.
        ADD_FAILURE() << c.expr << (numbered ? " (numbered)" : "") << " run " << i << ": got " << got[i] << ", want "
                      << c.expected;
        // One message for an expression is enough, as the other routes often fail the same way.
        break;
      }
    }
  }
  // The contexts refer to doc_, so they go before TearDown frees it.
  xmlXPathFreeContext(ctx);
  xmlXPathFreeContext(cached);
  // A null handler ends the silencing, so later tests print their errors again.
  xmlSetGenericErrorFunc(nullptr, nullptr);
}

TEST_F(XPathEval, BooleanEvaluation) {
  xmlXPathContextPtr ctx = new_context();
  // Covers each way to a truth value: a node set is true when it has a node, the number 0 is
  // false, and a non-empty string is true. //a[3] finds the third a, while //a[4] finds none.
  const std::pair<const char *, int> cases[] = {
      {"//a", 1}, {"//zz", 0}, {"0", 0}, {"'x'", 1}, {"//a[@b]", 1}, {"//a[@zz]", 0}, {"//a[3]", 1}, {"//a[4]", 0},
  };
  for (const auto &[expr, expected] : cases) {
    SCOPED_TRACE(expr);
    // Compiled once and evaluated by the call that returns an int instead of an object, so there
    // is no result to free.
    xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(ctx, X(expr));
    ASSERT_NE(comp, nullptr);
    ctx->node = reinterpret_cast<xmlNodePtr>(doc_);
    EXPECT_EQ(xmlXPathCompiledEvalToBoolean(comp, ctx), expected);
    xmlXPathFreeCompExpr(comp);
  }
  xmlXPathFreeContext(ctx);
}

TEST_F(XPathEval, ContextNodeAndSize) {
  xmlXPathContextPtr ctx = new_context();
  // The last child of r is the processing instruction, before it comes the comment, and before
  // that the second e. Nodes added at the end of DOC would shift this walk.
  xmlNodePtr e2 = xmlDocGetRootElement(doc_)->last->prev->prev;
  ASSERT_EQ(S(e2->name), "e");
  ctx->node = e2;
  // Mixes an absolute and a relative path: from e2 the union holds a1, a2, a3 and f. The predicate
  // applies to the whole union in document order, so it keeps a1.
  xmlXPathObjectPtr obj = xmlXPathEval(X("(/r/a | f)[1]"), ctx);
  EXPECT_EQ(describe(obj, ctx), "a1");
  xmlXPathFreeObject(obj);
  ctx->node = e2;
  // Here f is written first but a1 comes earlier in the document, so the expected order shows that
  // the union is sorted.
  obj = xmlXPathEval(X("f | ../a[1]"), ctx);
  EXPECT_EQ(describe(obj, ctx), "a1 f");
  xmlXPathFreeObject(obj);
  // The evaluation leaves the context as it found it.
  EXPECT_EQ(ctx->node, e2);
  // The value -1 stands for no size and no position, the state in which last() and position() fail
  // in the table.
  EXPECT_EQ(ctx->contextSize, -1);
  EXPECT_EQ(ctx->proximityPosition, -1);
  xmlXPathFreeContext(ctx);
}

// Without a context, evaluation gives null and the boolean form gives -1, which is distinct from 0
// for false and 1 for true. Compiling alone needs no context.
TEST_F(XPathEval, NullContext) {
  EXPECT_EQ(xmlXPathEval(X("1"), nullptr), nullptr);
  xmlXPathCompExprPtr comp = xmlXPathCompile(X("1"));
  ASSERT_NE(comp, nullptr);
  EXPECT_EQ(xmlXPathCompiledEval(comp, nullptr), nullptr);
  EXPECT_EQ(xmlXPathCompiledEvalToBoolean(comp, nullptr), -1);
  xmlXPathFreeCompExpr(comp);
}

// Deep nesting of every kind is refused at compile time, never by running out of stack.
TEST(XPathNesting, DeepNestingIsRefused) {
  // Large enough that a parser recursing once for each level without a bound would be likely to
  // exhaust the stack.
  constexpr int DEPTH = 200000;
  std::vector<std::string> texts;
  texts.push_back(std::string(DEPTH, '(') + "1" + std::string(DEPTH, ')'));
  // Gives a[a[a[...1]]], where each predicate contains the next path.
  std::string preds;
  for (int i = 0; i < DEPTH; i++) preds += "a[";
  texts.push_back(preds + "1" + std::string(DEPTH, ']'));
  // The predicate keeps these two from the streaming form, which has no nesting.
  std::string steps = "a[1]";
  for (int i = 0; i < DEPTH; i++) steps += "/a";
  texts.push_back(steps);
  // A flat chain such as 1+1+1 has no brackets, yet it is expected to be refused like the nested
  // texts.
  std::string sums = "1";
  for (int i = 0; i < DEPTH; i++) sums += "+1";
  texts.push_back(sums);
  std::string unions = "a[1]";
  for (int i = 0; i < DEPTH; i++) unions += "|a";
  texts.push_back(unions);
  // The name f is not registered, which does not matter here, because functions are not looked up
  // while compiling.
  std::string calls;
  for (int i = 0; i < DEPTH; i++) calls += "f(";
  texts.push_back(calls + "1" + std::string(DEPTH, ')'));
  // This text must stay last, since the loop below recognises the one that should compile by its
  // index.
  std::string minus(DEPTH, '-');
  texts.push_back(minus + "1");
  // Neither compiling nor the numeric expression at the end needs a document.
  xmlXPathContextPtr ctx = xmlXPathNewContext(nullptr);
  for (size_t i = 0; i < texts.size(); i++) {
    SCOPED_TRACE(i);
    // The code is checked for each text, so an error from the previous one must not satisfy the
    // check.
    xmlResetError(&ctx->lastError);
    xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(ctx, X(texts[i].c_str()));
    if (i + 1 == texts.size()) {
      // A run of minus signs is one step, whatever its length.
      ASSERT_NE(comp, nullptr);
      xmlXPathFreeCompExpr(comp);
      continue;
    }
    EXPECT_EQ(comp, nullptr);
    EXPECT_EQ(ctx->lastError.code, XML_XPATH_ERROR_BASE + XPATH_EXPR_ERROR);
  }
  // Just inside the bound still evaluates.
  std::string ok = std::string(1000, '(') + "1" + std::string(1000, ')');
  xmlXPathObjectPtr obj = xmlXPathEval(X(ok.c_str()), ctx);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->numberValue, 1);
  xmlXPathFreeObject(obj);
  xmlXPathFreeContext(ctx);
}

// A text that ends inside a function call is no expression; a closed call still compiles.
TEST(XPathCompile, UnclosedCallsAreRefused) {
  const struct {
    const char *text;
    // Tells about compiling alone: "count()" has too few arguments and f is not registered, yet
    // both compile.
    bool compiles;
  } cases[] = {{"count(", false}, {"count(a", false}, {"f(", false}, {"concat('a', ", false},
               {"count()", true}, {"count(a)", true}, {"f()", true}};
  xmlXPathContextPtr ctx = xmlXPathNewContext(nullptr);
  for (const auto &c : cases) {
    // Without this the error of an earlier text could pass for the one expected below.
    xmlResetError(&ctx->lastError);
    xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(ctx, X(c.text));
    EXPECT_EQ(comp != nullptr, c.compiles) << c.text;
    if (!c.compiles) {
      EXPECT_EQ(ctx->lastError.code, XML_XPATH_ERROR_BASE + XPATH_EXPR_ERROR) << c.text;
    }
    xmlXPathFreeCompExpr(comp);
  }
  xmlXPathFreeContext(ctx);
}

}  // namespace
