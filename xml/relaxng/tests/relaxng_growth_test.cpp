// RELAX NG validation of nested and shared groups, shared choices and interleaves does work
// linear in its input, whatever the number of ways through the grammar: the steps of the walk
// (definitions walked on a state, value patterns matched) and the bytes allocated grow about twice
// per doubling of the document, or of the grammar where the grammar is what doubles, by tree and
// through the streaming reader; both judge each shape alike, messages included. Shared definitions
// nested deeper cost about what the definitions written are, not the ways through them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/tree.h"
#include "quorle/xmlreader.h"
#include "reader/reader_internal.h"
#include "relaxng/validator.h"

namespace {

// Goes on the root element of a grammar; the elements nested in it inherit the namespace.
const std::string kNs = "xmlns='http://relaxng.org/ns/structure/1.0'";
const std::string kXsd = "datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'";

// Gives an empty string when n is 0 or less.
std::string repeat(const std::string &text, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += text;
  return out;
}

// A balanced tree of groups `depth` deep over 2^depth copies of `leaf`.
std::string nestedGroups(int depth, const std::string &leaf) {
  // Depth 1 gives a group of two leaves and depth 8 one of 256. Nothing is shared, so the text
  // itself doubles with each level, unlike sharedDefinitions.
  return depth == 0 ? leaf : "<group>" + nestedGroups(depth - 1, leaf) + nestedGroups(depth - 1, leaf) + "</group>";
}

// Definitions d0..d(depth-1), each `combinator` of two references to the next, the last `leaf`:
// a grammar of `depth` lines that expands to 2^depth leaves, as the content of `a`.
std::string sharedDefinitions(int depth, const char *combinator, const std::string &leaf) {
  // The loop writes d0 to d(depth-1) and the return adds the last one. With depth 2, d0 refers
  // twice to d1 and d1 twice to d2, the leaf, so four leaves are reached through three
  // definitions. With depth 0, d0 is the leaf itself.
  std::string g = "<grammar " + kNs + "><start><element name='a'><ref name='d0'/></element></start>";
  for (int i = 0; i < depth; i++) {
    const std::string next = "<ref name='d" + std::to_string(i + 1) + "'/>";
    g += "<define name='d" + std::to_string(i) + "'><" + combinator + ">" + next + next + "</" + combinator +
         "></define>";
  }
  return g + "<define name='d" + std::to_string(depth) + "'>" + leaf + "</define></grammar>";
}

// `depth` levels of `width` definitions, d_i_j a group of references to d_(i+1)_(2j mod width)
// and d_(i+1)_(2j+1 mod width), the last level a group of `leaf` twice: each definition is shared by
// two of the level above. `a` holds d_0_0, or an interleave of it with an optional `c`.
std::string wideDefinitions(int width, int depth, const std::string &leaf, bool interleaved) {
  // Level first, then position in the level: name(3, 12) is d_3_12.
  auto name = [](int i, int j) { return "d_" + std::to_string(i) + "_" + std::to_string(j); };
  std::string top = "<ref name='d_0_0'/>";
  // The optional c makes the interleave have a second member without demanding anything of the
  // instance, so a document with no c stays valid.
  if (interleaved)
    top = "<interleave>" + top + "<optional><element name='c'><empty/></element></optional></interleave>";
  std::string g = "<grammar " + kNs + "><start><element name='a'>" + top + "</element></start>";
  // From d_0_0 the reachable definitions double per level until they fill the width: with width
  // 128, one on level 0, two on level 1, and the full 128 from level 7 on. Definitions further
  // right on the upper levels are written but not reached from the start.
  for (int i = 0; i < depth; i++)
    for (int j = 0; j < width; j++) {
      // The modulo wraps the right half of a level onto the same targets as the left half. With
      // width 4, positions 1 and 3 both refer to 2 and 3. With width 1 both references name the
      // same definition, which makes a plain chain. As the last level holds two leaves, d_0_0
      // expands to 2^depth of them, whatever the width.
      const std::string content = i == depth - 1 ? leaf + leaf
                                                 : "<ref name='" + name(i + 1, 2 * j % width) + "'/><ref name='" +
                                                       name(i + 1, (2 * j + 1) % width) + "'/>";
      g += "<define name='" + name(i, j) + "'><group>" + content + "</group></define>";
    }
  return g + "</grammar>";
}

// Takes at most one b, so a group of 256 of these accepts up to 256 b elements and refuses the
// 257th, with very many ways to hand out fewer.
const std::string kOptionalB = "<optional><element name='b'><empty/></element></optional>";
// Takes any number of b elements, so in a group of these no count is too large, and a run of b can
// be split among the leaves in many ways.
const std::string kRepeatedB = "<zeroOrMore><element name='b'><empty/></element></zeroOrMore>";
// Matches text of a and b that ends in a single c: "ababc" and "c" pass, "abab" does not. Under a
// choice, a refusal means that no alternative can cut the search short.
const std::string kPatternText = "<data type='string' " + kXsd + "><param name='pattern'>(a|b)*c</param></data>";

// The names differ because XML forbids repeating an attribute on one element. For n = 2 the result
// is " x0='1' x1='1'", with the leading space that lets it follow the element name directly.
std::string attributes(int n) {
  std::string text;
  for (int i = 0; i < n; i++) text += " x" + std::to_string(i) + "='1'";
  return text;
}

// The members are pasted side by side, so each top-level pattern in the string becomes one member
// of the interleave.
std::string interleaveOf(const std::string &members) {
  return "<element name='r' " + kNs + "><interleave>" + members + "</interleave></element>";
}

// RELAX NG accepts an attribute with an open name class such as anyName only under a repetition,
// hence the zeroOrMore.
const std::string kAnyAttributes = "<zeroOrMore><attribute><anyName/></attribute></zeroOrMore>";
const std::string kRepeatedA = "<zeroOrMore><element name='a'><empty/></element></zeroOrMore>";
// Unlike kRepeatedA, these elements may hold text, so text inside an a or b can be told apart from
// text between them, which a text member of the interleave has to take.
const std::string kRepeatedTextA = "<zeroOrMore><element name='a'><text/></element></zeroOrMore>";
const std::string kRepeatedTextB = "<zeroOrMore><element name='b'><text/></element></zeroOrMore>";

// A shape at a size: its grammar, an instance, and the verdict the instance calls for.
struct Shape {
  // In each entry one of the two functions ignores its argument, so that only the grammar or only
  // the instance grows and the growth in cost can be put down to it.
  const char *name;
  std::string (*grammar)(int n);
  std::string (*instance)(int n);
  // A base of 16 is run at 16, 32, 64 and 128.
  int base;  // the smallest size; the others double it three times
  int verdict;
};

// ShapesAreJudgedAlikeByTreeAndReader picks entries by index, so a new shape belongs at the end;
// inserting one earlier shifts the rows there onto other grammars. The sizes must also keep the
// verdict fixed: the nested optional groups have 256 leaves and are run with at most 128 b
// elements, the shared ones have 1024 and are run with at most 200.
const Shape kShapes[] = {
    {"nested groups of optional elements of one name",
     [](int) { return "<element name='a' " + kNs + ">" + nestedGroups(8, kOptionalB) + "</element>"; },
     [](int n) { return "<a>" + repeat("<b/>", n) + "</a>"; }, 16, 0},
    {"nested groups of optional elements, one name too many",
     [](int) { return "<element name='a' " + kNs + ">" + nestedGroups(8, kOptionalB) + "</element>"; },
     [](int n) { return "<a>" + repeat("<b/>", n) + "<c/></a>"; }, 16, 1},
    {"nested groups of optional elements, their leaves doubling",
     [](int n) {
       // Finds the smallest depth with at least n leaves: 64 gives 6 and 512 gives 9. The sizes
       // used are powers of two, so the leaf count equals n exactly, and even the smallest grammar
       // has room for the 40 b elements.
       int depth = 0;
       while ((1 << depth) < n) depth++;
       return "<element name='a' " + kNs + ">" + nestedGroups(depth, kOptionalB) + "</element>";
     },
     [](int) { return "<a>" + repeat("<b/>", 40) + "</a>"; }, 64, 0},
    {"nested groups of repeated elements of one name",
     [](int) { return "<element name='a' " + kNs + ">" + nestedGroups(8, kRepeatedB) + "</element>"; },
     [](int n) { return "<a>" + repeat("<b/>", n) + "</a>"; }, 16, 0},
    {"shared groups of optional elements", [](int) { return sharedDefinitions(10, "group", kOptionalB); },
     [](int n) { return "<a>" + repeat("<b/>", n) + "</a>"; }, 25, 0},
    {"shared groups of repeated elements", [](int) { return sharedDefinitions(10, "group", kRepeatedB); },
     [](int n) { return "<a>" + repeat("<b/>", n) + "</a>"; }, 25, 0},
    {"shared choices of a pattern datatype, the grammar doubling",
     [](int n) { return sharedDefinitions(n, "choice", kPatternText); },
     [](int) { return "<a>" + repeat("ab", 50) + "c</a>"; }, 2, 0},
    {"shared choices of a pattern datatype refusing the text, the grammar doubling",
     [](int n) { return sharedDefinitions(n, "choice", kPatternText); },
     [](int) { return "<a>" + repeat("ab", 50) + "</a>"; }, 2, 1},
    {"an interleave of a repeated attribute pattern beside elements",
     [](int) {
       // The attributes and the a elements grow together, so pairing each attribute with each
       // child would show up as quadratic cost. The c at the end of the instance goes to the
       // optional member.
       return interleaveOf(kAnyAttributes + kRepeatedA + "<optional><element name='c'><empty/></element></optional>");
     },
     [](int n) { return "<r" + attributes(n) + ">" + repeat("<a/>", n) + "<c/></r>"; }, 250, 0},
    {"an interleave of a repeated attribute pattern beside elements, one refused",
     [](int) {
       // The same grammar as the shape before; the d that ends the instance fits no member, so the
       // refusal comes only after the long run of accepted children.
       return interleaveOf(kAnyAttributes + kRepeatedA + "<optional><element name='c'><empty/></element></optional>");
     },
     [](int n) { return "<r" + attributes(n) + ">" + repeat("<a/>", n) + "<d/></r>"; }, 250, 1},
    {"an interleave whose member takes an attribute and elements",
     [](int) {
       // One member wants both x and the a elements, while the b elements that alternate with them
       // belong to the other member. The validator thus has to split the children between members
       // at every step.
       return interleaveOf("<group><attribute name='x'/>" + kRepeatedA +
                           "</group><zeroOrMore><element name='b'>"
                           "<empty/></element></zeroOrMore>");
     },
     [](int n) { return "<r x='1'>" + repeat("<a/><b/>", n) + "</r>"; }, 250, 0},
    {"an interleave no end of which is reached",
     [](int) { return interleaveOf(kRepeatedA + "<element name='b'><empty/></element>"); },
     // Sizes past the validator's table of elements already validated, whose hits make smaller
     // ones cheaper.
     [](int n) { return "<r>" + repeat("<a/>", n) + "</r>"; }, 4000, 1},
    {"an interleave with a text member", [](int) { return interleaveOf(kRepeatedTextA + kRepeatedTextB + "<text/>"); },
     [](int n) { return "<r>" + repeat("<a>t</a>x<b>u</b>", n) + "</r>"; }, 250, 0},
    {"an interleave with a text member, one element refused",
     [](int) { return interleaveOf(kRepeatedTextA + kRepeatedTextB + "<text/>"); },
     [](int n) { return "<r>" + repeat("<a>t</a>x<b>u</b>", n) + "<c/></r>"; }, 250, 1},
    {"an interleave of any attributes, elements and a text member",
     [](int) { return interleaveOf(kAnyAttributes + kRepeatedTextA + "<text/>"); },
     [](int n) { return "<r" + attributes(n) + ">" + repeat("<a>t</a>x", n) + "</r>"; }, 250, 0},
    {"mixed content of an interleave of two repeated elements",
     [](int) {
       // mixed stands for an interleave with text, so this nests one interleave in another and
       // should judge like the flat form with a text member.
       return "<element name='r' " + kNs + "><mixed><interleave>" + kRepeatedTextA + kRepeatedTextB +
              "</interleave></mixed></element>";
     },
     [](int n) { return "<r>" + repeat("<a>t</a>x<b>u</b>", n) + "</r>"; }, 250, 0},
};

// Grammar errors are silenced and show only as a null result, which the callers assert against.
// The caller frees the schema.
xmlRelaxNGPtr load(const std::string &grammar) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(grammar.data(), static_cast<int>(grammar.size()));
  xmlRelaxNGSetParserStructuredErrors(
      ctxt, [](void *, xmlErrorPtr) {}, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

// What one validation run yields. A verdict still at -1 means that the run stopped before judging,
// which matches neither expected value and so fails the test.
struct Judged {
  int verdict = -1;  // 0 valid, 1 not
  std::vector<std::string> messages;
  uint64_t steps = 0;
  uint64_t bytes = 0;  // asked of the allocator while validating (and, for the reader, parsing)
};

// The text is copied because the error belongs to the library and may be reused after the
// callback. A null message still adds an empty entry, so the number of errors is kept when two
// runs are compared.
void collect(void *data, xmlErrorPtr e) {
  static_cast<Judged *>(data)->messages.emplace_back(e->message != nullptr ? e->message : "");
}

Judged byTree(xmlRelaxNGPtr schema, const std::string &instance) {
  Judged j;
  xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), nullptr, nullptr, 0);
  EXPECT_NE(doc, nullptr);
  if (doc == nullptr) return j;
  // Taken after the document is parsed, so the tree's own allocations stay out of the figure,
  // while creating the validation context counts towards it.
  const uint64_t before = alloc_hook::bytes_requested();
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  xmlRelaxNGSetValidStructuredErrors(v, collect, &j);
  j.verdict = xmlRelaxNGValidateDoc(v, doc) == 0 ? 0 : 1;
  // The counter lives in the context and has to be read before the context is freed.
  j.steps = v->steps;
  xmlRelaxNGFreeValidCtxt(v);
  j.bytes = alloc_hook::bytes_requested() - before;
  xmlFreeDoc(doc);
  return j;
}

Judged byReader(xmlRelaxNGPtr schema, const std::string &instance) {
  Judged j;
  // Taken before the reader exists, because parsing and validating run together here and cannot be
  // measured apart. The bytes therefore include the parse, and are compared only with other reader
  // runs.
  const uint64_t before = alloc_hook::bytes_requested();
  xmlTextReaderPtr reader = xmlReaderForMemory(instance.data(), static_cast<int>(instance.size()), nullptr, nullptr, 0);
  if (reader == nullptr) return j;
  xmlTextReaderSetStructuredErrorHandler(reader, collect, &j);
  // Attached before the first read, so that validation sees the document from its root element on.
  EXPECT_EQ(xmlTextReaderRelaxNGSetSchema(reader, schema), 0);
  while (xmlTextReaderRead(reader) == 1) {
  }
  j.verdict = xmlTextReaderIsValid(reader) == 1 ? 0 : 1;
  // Reaches into the reader's internal structure for the step counter, which goes away with the
  // reader on the next line.
  j.steps = reader->rngValidCtxt->steps;
  xmlFreeTextReader(reader);
  j.bytes = alloc_hook::bytes_requested() - before;
  return j;
}

// Each doubling at most about doubles the count, within a margin for what every run costs.
void expectLinear(const std::string &what, const std::vector<int> &sizes, const std::vector<uint64_t> &counts) {
  // Index 0 is the baseline that later sizes are held against, so sizes and counts must run in
  // parallel. Comparing with the first entry rather than the previous one keeps a slight excess
  // per doubling from adding up unnoticed.
  for (size_t i = 1; i < counts.size(); i++) {
    const double grown = static_cast<double>(sizes[i]) / sizes[0];
    // With 1000 steps at size 16, size 128 may take 8 * 1.5 * 1000 + 4096 = 16096. Quadratic
    // growth would reach 64000 and fail. The constant 4096 keeps very small baselines from failing
    // on fixed costs.
    EXPECT_LE(static_cast<double>(counts[i]), grown * 1.5 * static_cast<double>(counts[0]) + 4096)
        << what << " at size " << sizes[i] << " against " << counts[0] << " at size " << sizes[0];
  }
}

TEST(RelaxNGGrowth, ShapesWalkInStepsLinearInTheirInput) {
  for (const Shape &shape : kShapes) {
    std::vector<int> sizes;
    std::vector<uint64_t> treeSteps, readerSteps, treeBytes, readerBytes;
    // Runs four sizes, the last being 8 times the base. Where the size is the depth of shared
    // choices, 2 to 16, the definitions written go from 3 to 17 while the leaves they expand to go
    // from 4 to 65536, so walking each way separately could not stay within the bound.
    for (int n = shape.base; n <= 8 * shape.base; n *= 2) {
      xmlRelaxNGPtr schema = load(shape.grammar(n));
      ASSERT_NE(schema, nullptr) << shape.name << " at " << n;
      const std::string instance = shape.instance(n);
      Judged tree = byTree(schema, instance);
      Judged reader = byReader(schema, instance);
      // Checked at each size, since a walk that gave up early would look cheap but judge wrongly.
      EXPECT_EQ(tree.verdict, shape.verdict) << shape.name << " at " << n;
      EXPECT_EQ(reader.verdict, shape.verdict) << shape.name << " at " << n;
      sizes.push_back(n);
      treeSteps.push_back(tree.steps);
      readerSteps.push_back(reader.steps);
      treeBytes.push_back(tree.bytes);
      readerBytes.push_back(reader.bytes);
      // The tree and the reader run share one schema, so it is freed only after both.
      xmlRelaxNGFree(schema);
    }
    // Steps and bytes are bounded separately: a walk with few steps could still copy long lists of
    // states, and that shows only in the bytes.
    expectLinear(std::string(shape.name) + ": steps by tree", sizes, treeSteps);
    expectLinear(std::string(shape.name) + ": steps by reader", sizes, readerSteps);
    expectLinear(std::string(shape.name) + ": bytes by tree", sizes, treeBytes);
    expectLinear(std::string(shape.name) + ": bytes by reader", sizes, readerBytes);
  }
}

// Shared groups nested ever deeper over a fixed number of children: the grammar grows by one
// definition a level while the ways through it double.
TEST(RelaxNGGrowth, SharedDefinitionsWalkInStepsLinearInTheirDepth) {
  struct Row {
    const char *name;
    // Refers to one of the leaf constants at namespace level, which outlive the rows.
    const std::string &leaf;
    std::string instance;
    int verdict;
    bool interleaved = false;  // the graph as a member of an interleave beside an optional `c`
  };
  // The instances stay the same at each depth, and so must the verdicts: the shallowest graph,
  // depth 8, has 256 leaves, enough for the 80 b elements of the longest rows. The refused rows
  // fail on a name the grammar does not know, not on the count.
  const Row rows[] = {
      {"shared groups of optional elements", kOptionalB, "<a>" + repeat("<b/>", 40) + "</a>", 0},
      {"shared groups of repeated elements", kRepeatedB, "<a>" + repeat("<b/>", 40) + "</a>", 0},
      {"shared groups of optional elements, one name too many", kOptionalB, "<a>" + repeat("<b/>", 40) + "<c/></a>", 1},
      {"shared groups of optional elements, a name refused first", kOptionalB, "<a><c/>" + repeat("<b/>", 40) + "</a>",
       1},
      {"shared groups in an interleave", kOptionalB, "<a><c/>" + repeat("<b/>", 80) + "</a>", 0, true},
      {"shared groups in an interleave, one name too many", kOptionalB, "<a><c/>" + repeat("<b/>", 80) + "<d/></a>", 1,
       true},
  };
  for (const Row &row : rows) {
    std::vector<int> depths;
    std::vector<uint64_t> treeSteps, readerSteps, treeBytes, readerBytes;
    // The depth rises by 2 here instead of doubling. expectLinear works with the ratio of the
    // sizes, so depth 14 may cost about 14 / 8 * 1.5 = 2.6 times depth 8, plus the margin, while
    // the leaves grow 64 times, from 256 to 16384.
    for (int depth = 8; depth <= 14; depth += 2) {
      // Width 1 gives the same kind of chain as sharedDefinitions, with the optional c interleaved
      // beside it.
      xmlRelaxNGPtr schema = load(row.interleaved ? wideDefinitions(1, depth, row.leaf, true)
                                                  : sharedDefinitions(depth, "group", row.leaf));
      ASSERT_NE(schema, nullptr) << row.name << " at depth " << depth;
      Judged tree = byTree(schema, row.instance);
      Judged reader = byReader(schema, row.instance);
      EXPECT_EQ(tree.verdict, row.verdict) << row.name << " at depth " << depth;
      EXPECT_EQ(reader.verdict, row.verdict) << row.name << " at depth " << depth;
      // The order of the messages counts too, as the two lists are compared element by element.
      EXPECT_EQ(tree.messages, reader.messages) << row.name << " at depth " << depth;
      depths.push_back(depth);
      treeSteps.push_back(tree.steps);
      readerSteps.push_back(reader.steps);
      treeBytes.push_back(tree.bytes);
      readerBytes.push_back(reader.bytes);
      xmlRelaxNGFree(schema);
    }
    expectLinear(std::string(row.name) + ": steps by tree", depths, treeSteps);
    expectLinear(std::string(row.name) + ": steps by reader", depths, readerSteps);
    expectLinear(std::string(row.name) + ": bytes by tree", depths, treeBytes);
    expectLinear(std::string(row.name) + ": bytes by reader", depths, readerBytes);
  }
}

// Wide graphs of shared definitions, the definitions doubling (more of them than any fixed number
// of kept walks) or the children doubling.
TEST(RelaxNGGrowth, WideSharedDefinitionsWalkInStepsAndBytesLinearInDefinitionsAndChildren) {
  struct Row {
    const char *name;
    std::string (*grammar)(int n);
    std::string (*instance)(int n);
    int base;
  };
  // At depth 12 the graph expands to 4096 leaves. The first row grows from 16 * 12 = 192
  // definitions to 128 * 12 = 1536 with 40 children; the second keeps the 1536 and goes from 20 to
  // 160 children. Both stay far below the leaf count, so the instances are always valid.
  const Row rows[] = {
      {"wide shared groups, the width doubling", [](int n) { return wideDefinitions(n, 12, kOptionalB, false); },
       [](int) { return "<a>" + repeat("<b/>", 40) + "</a>"; }, 16},
      {"wide shared groups, the children doubling", [](int) { return wideDefinitions(128, 12, kOptionalB, false); },
       [](int n) { return "<a>" + repeat("<b/>", n) + "</a>"; }, 20},
  };
  for (const Row &row : rows) {
    std::vector<int> sizes;
    std::vector<uint64_t> treeSteps, readerSteps, treeBytes, readerBytes;
    for (int n = row.base; n <= 8 * row.base; n *= 2) {
      xmlRelaxNGPtr schema = load(row.grammar(n));
      ASSERT_NE(schema, nullptr) << row.name << " at " << n;
      const std::string instance = row.instance(n);
      Judged tree = byTree(schema, instance);
      Judged reader = byReader(schema, instance);
      // The rows carry no verdict because they hold only accepted documents.
      EXPECT_EQ(tree.verdict, 0) << row.name << " at " << n;
      EXPECT_EQ(reader.verdict, 0) << row.name << " at " << n;
      sizes.push_back(n);
      treeSteps.push_back(tree.steps);
      readerSteps.push_back(reader.steps);
      treeBytes.push_back(tree.bytes);
      readerBytes.push_back(reader.bytes);
      xmlRelaxNGFree(schema);
    }
    expectLinear(std::string(row.name) + ": steps by tree", sizes, treeSteps);
    expectLinear(std::string(row.name) + ": steps by reader", sizes, readerSteps);
    expectLinear(std::string(row.name) + ": bytes by tree", sizes, treeBytes);
    expectLinear(std::string(row.name) + ": bytes by reader", sizes, readerBytes);
  }
}

// A graph of shared definitions as a member of an interleave, whose children are chained apart
// while it is matched, costs what it costs outside, at each number of children.
TEST(RelaxNGGrowth, SharedDefinitionsInAnInterleaveWalkAsOutsideIt) {
  // Both grammars hold the same graph of 14 levels, or 16384 leaves, and differ only in the
  // interleave and its optional c, so a difference in steps comes from the interleave.
  xmlRelaxNGPtr inside = load(wideDefinitions(1, 14, kOptionalB, true));
  xmlRelaxNGPtr outside = load(wideDefinitions(1, 14, kOptionalB, false));
  ASSERT_NE(inside, nullptr);
  ASSERT_NE(outside, nullptr);
  for (int n = 20; n <= 160; n *= 2) {
    const std::string children = repeat("<b/>", n);
    // The grammar without the interleave has no c, so the plain instance leaves it out.
    Judged plain = byTree(outside, "<a>" + children + "</a>");
    Judged tree = byTree(inside, "<a><c/>" + children + "</a>");
    // The c comes last here and first in the tree run, so the child taken by the other member is
    // tried at both ends of the b elements.
    Judged reader = byReader(inside, "<a>" + children + "<c/></a>");
    EXPECT_EQ(plain.verdict, 0) << n;
    EXPECT_EQ(tree.verdict, 0) << n;
    EXPECT_EQ(reader.verdict, 0) << n;
    // Allows half as much again plus a fixed margin. Multiplying before dividing keeps the integer
    // arithmetic from losing the half. The reader is held to the same tree figure, as steps,
    // unlike bytes, do not include parsing.
    EXPECT_LE(tree.steps, plain.steps * 3 / 2 + 4096) << "by tree, " << n << " children";
    EXPECT_LE(reader.steps, plain.steps * 3 / 2 + 4096) << "by reader, " << n << " children";
  }
  xmlRelaxNGFree(inside);
  xmlRelaxNGFree(outside);
}

// Shared definitions, whose walks are kept and reused, judge as the groups they stand for written
// out in place, messages included.
TEST(RelaxNGGrowth, SharedDefinitionsJudgeAsTheirGroupsWrittenOut) {
  struct Row {
    const std::string &leaf;
    // Whole document for plain rows, but only the children of a for interleaved ones; the loop
    // adds the a element around those.
    std::string instance;
    int verdict;
    int width = 0;  // a wide graph of this many definitions a level (0: one chain of definitions)
    bool interleaved = false;  // the graph as a member of an interleave beside an optional `c`
  };
  const std::string c = "<c/>";
  // The graphs are 8 levels deep and so have 256 optional leaves: 256 b elements just fit and 257
  // are one too many, where a reused walk that lost count would slip. Rows with a c, a text or an
  // attribute in the middle or at the end test that a kept walk is not reused past a child that it
  // does not cover. With repeated leaves 300 elements pass, as there is no limit.
  const Row rows[] = {
      {kOptionalB, "<a>" + repeat("<b/>", 256) + "</a>", 0},
      {kOptionalB, "<a>" + repeat("<b/>", 257) + "</a>", 1},
      {kOptionalB, "<a>" + repeat("<b/>", 40) + "<c/>" + repeat("<b/>", 40) + "</a>", 1},
      {kOptionalB, "<a>" + repeat("<b/>", 40) + "<b>t</b>" + repeat("<b/>", 40) + "</a>", 1},
      {kOptionalB, "<a>" + repeat("<b/>", 40) + "<b x='1'/></a>", 1},
      {kRepeatedB, "<a>" + repeat("<b/>", 300) + "</a>", 0},
      {kRepeatedB, "<a>" + repeat("<b/>", 40) + "<c/>" + repeat("<b/>", 40) + "</a>", 1},
      {kRepeatedB, "<a>" + repeat("<b/>", 40) + "<b>t</b><b/></a>", 1},
      {kOptionalB, "<a>" + repeat("<b/>", 256) + "</a>", 0, 4},
      {kOptionalB, "<a>" + repeat("<b/>", 257) + "</a>", 1, 4},
      {kOptionalB, "<a>" + repeat("<b/>", 40) + "<b>t</b></a>", 1, 4},
      {kOptionalB, c + repeat("<b/>", 256), 0, 1, true},
      {kOptionalB, repeat("<b/>", 100) + c + repeat("<b/>", 100), 0, 1, true},
      {kOptionalB, repeat("<b/>", 257), 1, 1, true},
      {kOptionalB, c + repeat("<b/>", 40) + c, 1, 1, true},
      {kOptionalB, repeat("<b/>", 40) + "<b x='1'/>" + c, 1, 4, true},
      {kRepeatedB, repeat("<b/>", 40) + c + repeat("<b/>", 300), 0, 4, true},
      {kRepeatedB, repeat("<b/>", 40) + "<b>t</b>" + c, 1, 1, true},
  };
  for (const Row &row : rows) {
    // interleaved rows must also set width to at least 1: with width 0 the shared grammar would
    // come from sharedDefinitions, which has no interleave, and the two grammars would no longer
    // accept the same documents.
    const std::string instance = row.interleaved ? "<a>" + row.instance + "</a>" : row.instance;
    // Depth 8 must match the depth passed for the shared grammar below; both then stand for 256
    // leaves in a row.
    const std::string written = nestedGroups(8, row.leaf);
    xmlRelaxNGPtr shared = load(row.width > 0 ? wideDefinitions(row.width, 8, row.leaf, row.interleaved)
                                              : sharedDefinitions(8, "group", row.leaf));
    xmlRelaxNGPtr inPlace = load("<element name='a' " + kNs + ">" +
                                 (row.interleaved ? "<interleave>" + written +
                                                        "<optional><element name='c'><empty/></element></optional>"
                                                        "</interleave>"
                                                  : written) +
                                 "</element>");
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(inPlace, nullptr);
    Judged byShared = byTree(shared, instance);
    Judged byWritten = byTree(inPlace, instance);
    EXPECT_EQ(byShared.verdict, row.verdict) << instance;
    EXPECT_EQ(byWritten.verdict, row.verdict) << instance;
    // Equal verdicts are not enough: a reused walk could refuse the right document but report a
    // different child or leave an error out.
    EXPECT_EQ(byShared.messages, byWritten.messages) << instance;
    // Reader is compared with reader, so this checks the effect of sharing alone and not
    // differences between the two ways of validating.
    EXPECT_EQ(byReader(shared, instance).messages, byReader(inPlace, instance).messages) << instance;
    xmlRelaxNGFree(shared);
    xmlRelaxNGFree(inPlace);
  }
}

// Small instances of each shape, kept and refused, judged by tree and by reader alike.
TEST(RelaxNGGrowth, ShapesAreJudgedAlikeByTreeAndReader) {
  struct Row {
    // Only the grammar of the shape is used; the row brings its own instance and verdict.
    int shape;  // in kShapes
    std::string instance;
    int verdict;
  };
  // The indices follow the order of kShapes. For 10, an r without x is refused because the
  // attribute is required, and a y because no pattern takes it. For 11, exactly one b is needed,
  // so none and two both fail, while the a elements may be missing.
  const Row rows[] = {
      {0, "<a/>", 0},
      {0, "<a><b/><b/><b/></a>", 0},
      {0, "<a><b/><c/></a>", 1},
      {0, "<a><b>t</b></a>", 1},
      {3, "<a><b/><b/></a>", 0},
      {3, "<a><b/><x/></a>", 1},
      {4, "<a><b/><b/><b/></a>", 0},
      {4, "<a><b/><b x='1'/></a>", 1},
      {6, "<a>abc</a>", 0},
      {6, "<a>c</a>", 0},
      {6, "<a>abab</a>", 1},
      {6, "<a>ab<b/>c</a>", 1},
      {8, "<r x='1' y='2'><a/><c/><a/></r>", 0},
      {8, "<r><c/></r>", 0},
      {8, "<r x='1'><c/><c/></r>", 1},
      {8, "<r x='1'><a/>t</r>", 1},
      {10, "<r x='1'><b/><a/><b/></r>", 0},
      {10, "<r><a/></r>", 1},
      {10, "<r x='1' y='1'><a/></r>", 1},
      {11, "<r><a/><b/></r>", 0},
      {11, "<r><b/><b/></r>", 1},
      {11, "<r><a/><a/></r>", 1},
      {12, "<r>x<b>u</b>y<a>t</a>z</r>", 0},
      {12, "<r>x<b><a/></b></r>", 1},
      {12, "<r>x<c/>y</r>", 1},
      {14, "<r y='1'>x<a>t</a></r>", 0},
      {14, "<r>x<b/></r>", 1},
      {15, "<r>x<b>u</b><a>t</a></r>", 0},
      {15, "<r>x<b>u</b><c/></r>", 1},
  };
  for (const Row &row : rows) {
    const Shape &shape = kShapes[row.shape];
    // Built at the base size, so the pattern shape (6) has depth 2, a choice among four copies of
    // the same datatype.
    xmlRelaxNGPtr schema = load(shape.grammar(shape.base));
    ASSERT_NE(schema, nullptr) << shape.name;
    Judged tree = byTree(schema, row.instance);
    Judged reader = byReader(schema, row.instance);
    EXPECT_EQ(tree.verdict, row.verdict) << shape.name << ": " << row.instance;
    EXPECT_EQ(reader.verdict, row.verdict) << shape.name << ": " << row.instance;
    EXPECT_EQ(tree.messages, reader.messages) << shape.name << ": " << row.instance;
    // A valid document must report nothing and a refused one at least one message. Without this,
    // two empty lists would compare equal above even for a refusal that gave no reason.
    EXPECT_EQ(tree.messages.empty(), row.verdict == 0) << shape.name << ": " << row.instance;
    xmlRelaxNGFree(schema);
  }
}

}  // namespace
