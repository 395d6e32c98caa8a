// Character encodings: detection, names and aliases, every built-in converter both ways against bytes
// taken from the code charts, chunked decoding at every split point, bad input and the libiconv handlers.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "quorle.h"
#include "quorle/parser.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Taking int values lets the tests write plain hex literals without a narrowing error for each
// byte.
Bytes B(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<unsigned char>(x));
  return b;
}
// Copies by iterator, so zero bytes inside the string are kept.
Bytes S(const std::string &s) { return Bytes(s.begin(), s.end()); }

// "A", U+00E9, U+20AC, U+1D11E.
const Bytes kUtf8 = B({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9D, 0x84, 0x9E});
// U+1D11E lies above FFFF and becomes a surrogate pair: 1D11E - 10000 = D11E, whose upper ten bits
// give D800 + 34 = D834 and whose lower ten give DC00 + 11E = DD1E. Each unit is stored low byte
// first.
const Bytes kUtf16le = B({0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x34, 0xD8, 0x1E, 0xDD});
// The same five units with the two bytes of each swapped.
const Bytes kUtf16be = B({0x00, 0x41, 0x00, 0xE9, 0x20, 0xAC, 0xD8, 0x34, 0xDD, 0x1E});

// What one converter call left behind: its return value, the two lengths after the call and the
// bytes written.
struct Result {
  int ret;
  int written;
  int consumed;
  Bytes out;
};

// The output has room bytes for the converter plus one spare, so the vector is not empty even with
// a room of 0.
Result convert(int (*fn)(unsigned char *, int *, const unsigned char *, int *), const Bytes &in, int room = 256) {
  Bytes out(static_cast<size_t>(room) + 1);
  // Both lengths go in as limits and come back as counts: bytes written and bytes consumed.
  int outlen = room, inlen = static_cast<int>(in.size());
  int ret = fn(out.data(), &outlen, in.data(), &inlen);
  // A negative length is treated as no output, which keeps the cast to size_t from producing a
  // huge size.
  out.resize(static_cast<size_t>(outlen > 0 ? outlen : 0));
  return {ret, outlen, inlen, out};
}

// A missing handler is recorded as a failure but still returned as null, so tests that go on to
// use several fields assert on it themselves.
xmlCharEncodingHandlerPtr builtin(const char *name) {
  xmlCharEncodingHandlerPtr h = xmlFindCharEncodingHandler(name);
  EXPECT_NE(h, nullptr) << name;
  return h;
}

// Gives 0 when no error is recorded, so a test can check for silence as well as for a certain
// number.
int last_code() {
  xmlErrorPtr e = xmlGetLastError();
  return e != nullptr ? e->code : 0;
}

// A missing error and a null str1 both come back as an empty string, which spares the callers a
// null check.
std::string last_str1() {
  xmlErrorPtr e = xmlGetLastError();
  return e != nullptr && e->str1 != nullptr ? e->str1 : "";
}

void silence(void *, const char *, ...) {}

// Handlers and aliases are process-wide and are not torn down between tests. Initialising again is
// harmless, but a test that adds aliases or fills the registry has to clean up behind itself.
class Encoding : public ::testing::Test {
 protected:
  void SetUp() override {
    xmlSetGenericErrorFunc(nullptr, silence);
    xmlInitCharEncodingHandlers();
    // Resetting comes last, so an error raised during initialisation cannot be mistaken for one
    // raised by the test.
    xmlResetLastError();
  }
  void TearDown() override { xmlSetGenericErrorFunc(nullptr, nullptr); }
};

TEST_F(Encoding, DetectsFromTheFirstBytes) {
  // Besides the patterns, the cases include inputs that are too short: 3C 3F 78 is the start of a
  // four-byte pattern and FF half of a byte order mark, and both must give CHAR_ENC_NONE.
  struct Case {
    Bytes bytes;
    xmlCharEncoding expected;
  } cases[] = {
      {B({0x3C, 0x3F, 0x78, 0x6D}), CHAR_ENC_UTF8},
      {B({0xEF, 0xBB, 0xBF, 0x3C}), CHAR_ENC_UTF8},
      {B({0xFF, 0xFE, 0x3C, 0x00}), CHAR_ENC_UTF16LE},
      {B({0x3C, 0x3F, 0x78}), CHAR_ENC_NONE},
      {B({0x00, 0x00, 0x00, 0x3C}), CHAR_ENC_UCS4BE},
      {B({0x3C, 0x00, 0x00, 0x00}), CHAR_ENC_UCS4LE},
      {B({0x00, 0x00, 0x3C, 0x00}), CHAR_ENC_UCS4_2143},
      {B({0x00, 0x3C, 0x00, 0x00}), CHAR_ENC_UCS4_3412},
      {B({0x4C, 0x6F, 0xA7, 0x94}), CHAR_ENC_EBCDIC},
      {B({0x3C, 0x00, 0x3F, 0x00}), CHAR_ENC_UTF16LE},
      {B({0x00, 0x3C, 0x00, 0x3F}), CHAR_ENC_UTF16BE},
      {B({0xFE, 0xFF}), CHAR_ENC_UTF16BE},
      {B({0xFF}), CHAR_ENC_NONE},
  };
  for (const Case &c : cases)
    EXPECT_EQ(xmlDetectCharEncoding(c.bytes.data(), static_cast<int>(c.bytes.size())), c.expected);
  // The length claims four bytes, so this passes only if the pointer is checked before anything is
  // compared.
  EXPECT_EQ(xmlDetectCharEncoding(nullptr, 4), CHAR_ENC_NONE);
}

TEST_F(Encoding, ParsesNamesAndGivesCanonicalNames) {
  struct Case {
    const char *name;
    // Plain numbers pin the identifier values themselves, which a comparison with the enumerators
    // would not do. -1 is an unknown name and 0 an empty one.
    int expected;
  } cases[] = {{"utf8", 1},    {"iso latin 1", 10}, {"Shift-JIS", -1},     {"", 0},
               {"UTF-16", 2},  {"ucs4", 4},         {"ISO-8859-9", 18},    {"shift_jis", 20},
               {"euc-jp", 21}, {"klingon", -1},     {"ISO-10646-UCS-2", 9}};
  for (const Case &c : cases) EXPECT_EQ(xmlParseCharEncoding(c.name), c.expected) << c.name;
  EXPECT_EQ(xmlParseCharEncoding(nullptr), CHAR_ENC_NONE);
  // Both byte orders share this name; the identifier cannot be recovered from it.
  EXPECT_STREQ(xmlGetCharEncodingName(CHAR_ENC_UTF16BE), "UTF-16");
  EXPECT_STREQ(xmlGetCharEncodingName(CHAR_ENC_SHIFT_JIS), "Shift-JIS");
  EXPECT_STREQ(xmlGetCharEncodingName(CHAR_ENC_UCS4_3412), "ISO-10646-UCS-4");
  // CHAR_ENC_ASCII has no canonical name, although a handler is registered under "ASCII".
  EXPECT_EQ(xmlGetCharEncodingName(CHAR_ENC_ASCII), nullptr);
  EXPECT_EQ(xmlGetCharEncodingName(CHAR_ENC_NONE), nullptr);
}

TEST_F(Encoding, AliasesResolveAndDelete) {
  ASSERT_EQ(xmlAddEncodingAlias("ISO-8859-1", "latin1"), 0);
  // Comparing pointers shows that the alias leads to the registered handler itself and not to a
  // new one made through libiconv.
  EXPECT_EQ(xmlFindCharEncodingHandler("Latin1"), xmlFindCharEncodingHandler("ISO-8859-1"));
  EXPECT_STREQ(xmlGetEncodingAlias("LATIN1"), "ISO-8859-1");
  ASSERT_EQ(xmlAddEncodingAlias("UTF-8", "LATIN1"), 0);  // same alias: the name is replaced
  EXPECT_STREQ(xmlGetEncodingAlias("latin1"), "UTF-8");
  // One alias is already present, so the loop brings the total to 31 and forces one growth, from
  // 20 to 40.
  for (int i = 0; i < 30; i++)  // the table grows past its first 20 entries
    ASSERT_EQ(xmlAddEncodingAlias("UTF-8", ("alias" + std::to_string(i)).c_str()), 0);
  EXPECT_STREQ(xmlGetEncodingAlias("ALIAS29"), "UTF-8");
  // Deletion does not upper-case its argument, unlike adding and looking up, so the lower-case
  // spelling misses the stored LATIN1.
  EXPECT_EQ(xmlDelEncodingAlias("latin1"), -1);
  EXPECT_EQ(xmlDelEncodingAlias("LATIN1"), 0);
  EXPECT_EQ(xmlGetEncodingAlias("latin1"), nullptr);
  EXPECT_EQ(xmlAddEncodingAlias(nullptr, "x"), -1);
  // Removes the thirty aliases so that later tests start without them; the two calls after it then
  // meet a table that does not exist.
  xmlCleanupEncodingAliases();
  EXPECT_EQ(xmlGetEncodingAlias("ALIAS0"), nullptr);
  EXPECT_EQ(xmlDelEncodingAlias("ALIAS0"), -1);
}

TEST_F(Encoding, BuiltInConvertersBothWays) {
  // Each sample is used twice: encoded must decode to utf8, and utf8 must encode back to the same
  // bytes.
  struct Case {
    const char *handler;
    Bytes encoded;  // the sample as the encoding writes it
    Bytes utf8;
  } cases[] = {
      {"UTF-8", kUtf8, kUtf8},
      {"UTF-16LE", kUtf16le, kUtf8},
      {"UTF-16BE", kUtf16be, kUtf8},
      {"UTF-16", kUtf16le, kUtf8},
      {"ISO-8859-1", B({0x41, 0xE9, 0xFF, 0xA0}), B({0x41, 0xC3, 0xA9, 0xC3, 0xBF, 0xC2, 0xA0})},
      {"ASCII", S("Az~"), S("Az~")},
      {"US-ASCII", S("Az~"), S("Az~")},
  };
  for (const Case &c : cases) {
    xmlCharEncodingHandlerPtr h = builtin(c.handler);
    ASSERT_NE(h, nullptr);
    Result in = convert(h->toUtf8, c.encoded);
    // Checked as not negative, because a successful converter may return a byte count instead of
    // 0.
    EXPECT_GE(in.ret, 0) << c.handler;
    EXPECT_EQ(in.out, c.utf8) << c.handler;
    EXPECT_EQ(in.consumed, static_cast<int>(c.encoded.size())) << c.handler;
    Result out = convert(h->fromUtf8, c.utf8);
    EXPECT_GE(out.ret, 0) << c.handler;
    // For "UTF-16" this also shows that encoding text adds no byte order mark, since the expected
    // bytes start directly with 41 00.
    EXPECT_EQ(out.out, c.encoded) << c.handler;
  }
  // The lower-case spelling also checks that the lookup ignores case.
  xmlCharEncodingHandlerPtr html = builtin("html");
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(html->toUtf8, nullptr);
  Result out = convert(html->fromUtf8, kUtf8);
  EXPECT_EQ(out.ret, 0);
  // Characters with an entity name use it, and the others become decimal references: 1D11E hex is
  // 119070.
  EXPECT_EQ(out.out, S("A&eacute;&euro;&#119070;"));
  // After "A" four of the five bytes are left, while the entity needs eight.
  out = convert(html->fromUtf8, kUtf8, 5);  // "&eacute;" does not fit: stop before it
  EXPECT_EQ(out.out, S("A"));
  EXPECT_EQ(out.consumed, 1);
}

TEST_F(Encoding, ConverterEdges) {
  xmlCharEncodingHandlerPtr le = builtin("UTF-16LE"), be = builtin("UTF-16BE"), ascii = builtin("ASCII"),
                            utf16 = builtin("UTF-16");
  // Three bytes hold one whole unit and half of another; the odd byte must stay unconsumed for the
  // next call.
  Result r = convert(le->toUtf8, B({0x41, 0x00, 0x42}));
  EXPECT_EQ(r.out, S("A"));
  EXPECT_EQ(r.consumed, 2);
  // The return value is the one byte written for "A" and no error, because the low surrogate may
  // still arrive with more input.
  r = convert(le->toUtf8, B({0x41, 0x00, 0x34, 0xD8}));  // high surrogate last: waits
  EXPECT_EQ(r.ret, 1);
  EXPECT_EQ(r.consumed, 2);
  r = convert(be->toUtf8, B({0x00, 0x41, 0xD8, 0x34}));  // the same for big-endian
  EXPECT_EQ(r.ret, 1);
  EXPECT_EQ(r.consumed, 2);
  r = convert(ascii->toUtf8, S("ab"), 5);
  EXPECT_EQ(r.written, 0);
  // The ASCII decoder signals a byte above 7F with -1, and the lengths still cover the valid "a"
  // before it.
  r = convert(ascii->toUtf8, B({0x61, 0xE9}));
  EXPECT_EQ(r.ret, -1);
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(r.consumed, 1);
  // U+20AC takes three bytes in UTF-8 but there is room for two, so nothing is written and nothing
  // consumed.
  r = convert(be->toUtf8, B({0x20, 0xAC, 0x00, 0x41}), 2);  // only whole characters are written
  EXPECT_EQ(r.written, 0);
  EXPECT_EQ(r.consumed, 0);
  // The first three characters take 2 bytes each, 6 in all, and come from 1 + 2 + 3 = 6 bytes of
  // UTF-8. The 3 bytes left over cannot hold the surrogate pair.
  r = convert(le->fromUtf8, kUtf8, 9);  // an odd byte of room is left over; the pair needs 4
  EXPECT_EQ(r.written, 6);
  EXPECT_EQ(r.consumed, 6);
  unsigned char bom[4];
  // A null input asks the "UTF-16" encoder for its byte order mark. With one byte of room it
  // writes nothing and returns 0; with two it writes FF FE.
  int outlen = 1, inlen = 0;
  EXPECT_EQ(utf16->fromUtf8(bom, &outlen, nullptr, &inlen), 0);
  EXPECT_EQ(outlen, 0);
  outlen = 2;
  EXPECT_EQ(utf16->fromUtf8(bom, &outlen, nullptr, &inlen), 2);
  EXPECT_EQ(bom[0], 0xFF);
  EXPECT_EQ(bom[1], 0xFE);
}

// Invalid input: -2 with the lengths covering exactly what came before the bad character.
TEST_F(Encoding, BadInputStopsAtTheBadCharacter) {
  // Every row but the two with a leading high surrogate starts with one valid character, which
  // shows that good output before the error is kept. For 61 E2 82 58 62 the UTF-16 encoder writes
  // 2 bytes for "a" and consumes 1.
  struct Case {
    const char *handler;
    // True runs the decoder of the handler, false the encoder that starts from UTF-8.
    bool decode;
    Bytes in;
    int written;
    int consumed;
  } cases[] = {
      {"ISO-8859-1", false, B({0x61, 0xC3, 0x58, 0x62}), 1, 1},  // bad continuation byte
      {"ASCII", false, B({0x61, 0xC3, 0x58, 0x62}), 1, 1},  // ... is not swallowed
      {"UTF-16LE", false, B({0x61, 0xE2, 0x82, 0x58, 0x62}), 2, 1},  // ... by the UTF-16 encoders
      {"UTF-16BE", false, B({0x61, 0xF0, 0x9D, 0x58, 0x62}), 2, 1},
      {"UTF-16LE", false, B({0x61, 0xED, 0xA0, 0x80}), 2, 1},  // encoded surrogate
      {"UTF-16LE", false, B({0x61, 0x9D}), 2, 1},  // stray continuation byte
      {"UTF-16LE", false, B({0x61, 0xF8, 0x80}), 2, 1},  // lead byte above F7
      {"ISO-8859-1", false, B({0x61, 0xE2, 0x82, 0xAC}), 1, 1},  // not representable
      {"UTF-16LE", true, B({0x41, 0x00, 0x00, 0xDC, 0x42, 0x00}), 1, 2},  // lone low surrogate
      {"UTF-16BE", true, B({0x00, 0x41, 0xDC, 0x00, 0x00, 0x42}), 1, 2},
      {"UTF-16LE", true, B({0x34, 0xD8, 0x41, 0x00}), 0, 0},  // high surrogate, no partner
      {"UTF-16BE", true, B({0xD8, 0x34, 0x00, 0x41}), 0, 0},
      {"HTML", false, B({0x61, 0xC3, 0x58}), 1, 1},
  };
  for (const Case &c : cases) {
    xmlCharEncodingHandlerPtr h = builtin(c.handler);
    Result r = convert(c.decode ? h->toUtf8 : h->fromUtf8, c.in);
    // The pointer difference gives the row number, needed because the same handler name appears in
    // several rows.
    EXPECT_EQ(r.ret, -2) << c.handler << " case " << (&c - cases);
    EXPECT_EQ(r.written, c.written) << c.handler << " case " << (&c - cases);
    EXPECT_EQ(r.consumed, c.consumed) << c.handler << " case " << (&c - cases);
  }
  // An incomplete character at the end is no error: it waits for more input.
  Result r = convert(builtin("ISO-8859-1")->fromUtf8, B({0x61, 0xC3}));
  // C3 opens a two-byte character whose second byte has not come, so the result is the one byte
  // written for "a" and the C3 stays unconsumed.
  EXPECT_EQ(r.ret, 1);
  EXPECT_EQ(r.consumed, 1);
}

// Decoding pushed in two chunks gives the same text wherever the input is split.
TEST_F(Encoding, ChunkedDecodingAtEverySplitPoint) {
  // Three rows use built-in converters and the last one libiconv, so both kinds have to carry an
  // incomplete character over to the next chunk.
  struct Case {
    xmlCharEncoding enc;
    Bytes encoded;
    Bytes utf8;
  } cases[] = {
      {CHAR_ENC_UTF16LE, kUtf16le, kUtf8},
      {CHAR_ENC_UTF16BE, kUtf16be, kUtf8},
      {CHAR_ENC_8859_1, B({0x41, 0xE9, 0xFF}), B({0x41, 0xC3, 0xA9, 0xC3, 0xBF})},
      {CHAR_ENC_8859_2, B({0x41, 0xB1, 0xA1}), B({0x41, 0xC4, 0x85, 0xC4, 0x84})},  // through libiconv
  };
  for (const Case &c : cases) {
    // Both ends are included, so the first or the second chunk is empty once each. For UTF-16LE,
    // split 7 cuts a unit in half and split 8 separates the two surrogates.
    for (size_t split = 0; split <= c.encoded.size(); split++) {
      // A fresh buffer per split keeps leftover bytes and counters of one round out of the next.
      xmlParserInputBufferPtr in = xmlAllocParserInputBuffer(c.enc);
      ASSERT_NE(in, nullptr);
      ASSERT_NE(in->decoder, nullptr);
      const char *bytes = reinterpret_cast<const char *>(c.encoded.data());
      EXPECT_GE(xmlParserInputBufferPush(in, static_cast<int>(split), bytes), 0);
      EXPECT_GE(xmlParserInputBufferPush(in, static_cast<int>(c.encoded.size() - split), bytes + split), 0);
      Bytes got(in->decoded->content, in->decoded->content + in->decoded->used);
      EXPECT_EQ(got, c.utf8) << "encoding " << c.enc << " split " << split;
      // All raw bytes must be counted after the second push, whichever chunk they came in.
      EXPECT_EQ(in->rawConsumed, c.encoded.size());
      // The decoded text must also be followed by a zero byte.
      EXPECT_EQ(in->decoded->content[in->decoded->used], 0);
      xmlFreeParserInputBuffer(in);
    }
  }
}

TEST_F(Encoding, OutputFunctionWritesCharacterReferences) {
  // The strings are std::string because the UTF-16BE result begins with a zero byte, which would
  // end a C string at once.
  struct Case {
    const char *handler;
    // In the first row the literal is split before "b", since the hex escape would otherwise take
    // that letter as another digit.
    std::string in;
    std::string out;
  } cases[] = {
      {"ISO-8859-1",
       "a\xE2\x82\xAC"
       "b",
       "a&#8364;b"},
      {"ASCII", "\xC3\xA9", "&#233;"},
      {"UTF-16BE", "a", std::string("\0a", 2)},
  };
  for (const Case &c : cases) {
    xmlBufferPtr in = xmlBufferCreate(), out = xmlBufferCreate();
    xmlBufferAdd(in, reinterpret_cast<const xmlChar *>(c.in.data()), static_cast<int>(c.in.size()));
    // A character the target lacks is no failure here: U+20AC is written as its decimal number,
    // 8364, and the conversion goes on with "b".
    EXPECT_GE(xmlCharEncOutFunc(builtin(c.handler), out, in), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out->content), out->used), c.out) << c.handler;
    xmlBufferFree(in);
    xmlBufferFree(out);
  }
}

// The failure report shows the bytes that remain and never reads past them.
TEST_F(Encoding, ConversionFailureReportsOnlyExistingBytes) {
  // The three inputs hold two, six and one bytes. The expected report lists at most four, and
  // fewer when fewer remain.
  struct Case {
    const char *handler;
    bool decode;
    Bytes in;
    std::string reported;
  } cases[] = {
      {"UTF-16LE", true, B({0x00, 0xDC}), "0x00 0xDC"},
      {"UTF-16LE", true, B({0x00, 0xDC, 0x41, 0x00, 0x42, 0x00}), "0x00 0xDC 0x41 0x00"},
      {"ISO-8859-1", false, B({0x9D}), "0x9D"},
  };
  for (const Case &c : cases) {
    // Without this, a row that raised no error would still see the report of the row before.
    xmlResetLastError();
    // The input buffer is created with the size of the data, so that little or nothing lies behind
    // the last byte.
    xmlBufferPtr in = xmlBufferCreateSize(c.in.size()), out = xmlBufferCreate();
    xmlBufferAdd(in, c.in.data(), static_cast<int>(c.in.size()));
    int ret = c.decode ? xmlCharEncInFunc(builtin(c.handler), out, in) : xmlCharEncOutFunc(builtin(c.handler), out, in);
    EXPECT_EQ(ret, -2);
    EXPECT_EQ(last_code(), 6003);
    EXPECT_EQ(last_str1(), c.reported);
    xmlBufferFree(in);
    xmlBufferFree(out);
  }
  xmlCharEncodingHandlerPtr html = builtin("HTML");
  xmlBufferPtr in = xmlBufferCreate(), out = xmlBufferCreate();
  xmlBufferCCat(in, "x");
  // The HTML handler has neither a decoder function nor a libiconv descriptor, and this must end
  // as a conversion failure.
  EXPECT_EQ(xmlCharEncInFunc(html, out, in), -2);  // no input side
  EXPECT_EQ(last_code(), 6003);
  xmlBufferFree(in);
  xmlBufferFree(out);
}

TEST_F(Encoding, LibiconvHandlersAndLookupFailures) {
  xmlCharEncodingHandlerPtr h = xmlGetCharEncodingHandler(CHAR_ENC_8859_2);
  ASSERT_NE(h, nullptr);
  // A libiconv handler leaves the function pointers null and carries descriptors instead.
  EXPECT_EQ(h->toUtf8, nullptr);
  EXPECT_NE(h->iconvToUtf8, nullptr);
  EXPECT_STREQ(h->name, "ISO-8859-2");
  xmlBufferPtr in = xmlBufferCreate(), out = xmlBufferCreate();
  xmlBufferAdd(in, reinterpret_cast<const xmlChar *>("\xB1\xA1"), 2);
  // The result counts the UTF-8 bytes written: two characters of two bytes each.
  EXPECT_EQ(xmlCharEncInFunc(h, out, in), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out->content), out->used), "\xC4\x85\xC4\x84");
  xmlBufferEmpty(in);
  xmlBufferEmpty(out);
  xmlBufferCCat(in, "\xC4\x85\xE2\x82\xAC");  // U+20AC is not in ISO-8859-2: a reference is written
  EXPECT_GE(xmlCharEncOutFunc(h, out, in), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out->content), out->used), "\xB1&#8364;");
  xmlBufferFree(in);
  xmlBufferFree(out);
  // Closing frees this handler, so h must not be used below.
  EXPECT_EQ(xmlCharEncCloseFunc(h), 0);

  xmlCharEncodingHandlerPtr builtin_le = builtin("UTF-16LE");
  // Closing a built-in handler succeeds without doing anything; the two lookups that follow return
  // the same pointer.
  EXPECT_EQ(xmlCharEncCloseFunc(builtin_le), 0);
  EXPECT_EQ(xmlFindCharEncodingHandler("UTF-16LE"), builtin_le);  // still registered and usable
  EXPECT_EQ(xmlGetCharEncodingHandler(CHAR_ENC_UTF16LE), builtin_le);
  // Neither identifier has a saved handler or a row of names to try, so no lookup by name takes
  // place.
  EXPECT_EQ(xmlGetCharEncodingHandler(CHAR_ENC_UTF8), nullptr);
  EXPECT_EQ(xmlGetCharEncodingHandler(CHAR_ENC_UCS4_2143), nullptr);

  xmlResetLastError();
  EXPECT_EQ(xmlFindCharEncodingHandler("no-such-encoding-anywhere"), nullptr);
  // An unknown name is an ordinary result and must not raise an error.
  EXPECT_EQ(last_code(), 0);
  EXPECT_EQ(xmlFindCharEncodingHandler(""), nullptr);
  EXPECT_EQ(xmlFindCharEncodingHandler(nullptr), nullptr);
  EXPECT_EQ(xmlFindCharEncodingHandler("iso latin 1"), builtin("ISO-8859-1"));  // canonical fallback
}

TEST_F(Encoding, RegistryHoldsFiftyHandlers) {
  std::vector<xmlCharEncodingHandlerPtr> mine;
  // With the 8 built-in handlers, 42 more fill the 50 slots; the 43rd, at index 42, is the one
  // refused.
  for (int i = 0; i < 43; i++)
    mine.push_back(xmlNewCharEncodingHandler(("mine" + std::to_string(i)).c_str(), nullptr, nullptr));
  EXPECT_EQ(last_code(), 6002);
  EXPECT_EQ(xmlFindCharEncodingHandler("MINE41"), mine[41]);
  EXPECT_NE(xmlFindCharEncodingHandler("mine42"), mine[42]);  // refused: not registered
  // The refused handler is in no table, so the cleanup below will not reach it and the test frees
  // it, name first.
  xmlFree(mine[42]->name);
  xmlFree(mine[42]);
  xmlResetLastError();
  EXPECT_EQ(xmlNewCharEncodingHandler(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(last_code(), 6000);
  // After this the pointers in mine are dangling and must not be read.
  xmlCleanupCharEncodingHandlers();  // releases the caller's registered handlers too
  // Later tests need the built-in handlers, so the registry is set up again; the lookup of MINE1
  // shows that the earlier entries are gone.
  xmlInitCharEncodingHandlers();
  EXPECT_NE(xmlFindCharEncodingHandler("UTF-16"), nullptr);
  EXPECT_EQ(xmlFindCharEncodingHandler("MINE1"), nullptr);
}

// ISO-8859-2 to -9 have no built-in converter: they decode through libiconv, never as Latin-1.
TEST_F(Encoding, IsoLatinVariantsDecodeThroughLibiconv) {
  // The same byte in each part of ISO 8859, from the code charts: 0xE6 is U+0107, U+0109, U+00E6, U+0446,
  // U+0646, U+03B6, U+05D6 and U+00E6 (parts 4 and 9 keep it from Latin-1).
  const char *expected[] = {"\xC4\x87", "\xC4\x89", "\xC3\xA6", "\xD1\x86",
                            "\xD9\x86", "\xCE\xB6", "\xD7\x96", "\xC3\xA6"};
  // The eight identifiers are consecutive, so enc - CHAR_ENC_8859_2 runs from 0 to 7 and picks the
  // matching string.
  for (int enc = CHAR_ENC_8859_2; enc <= CHAR_ENC_8859_9; enc++) {
    xmlCharEncodingHandlerPtr h = xmlGetCharEncodingHandler(static_cast<xmlCharEncoding>(enc));
    ASSERT_NE(h, nullptr) << enc;
    EXPECT_EQ(h->toUtf8, nullptr) << enc;
    xmlBufferPtr in = xmlBufferCreate(), out = xmlBufferCreate();
    xmlBufferAdd(in, reinterpret_cast<const xmlChar *>("\xE6"), 1);
    // Each expected character lies between U+0080 and U+07FF and so takes two bytes of UTF-8.
    EXPECT_EQ(xmlCharEncInFunc(h, out, in), 2) << enc;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out->content), out->used), expected[enc - CHAR_ENC_8859_2]) << enc;
    xmlBufferFree(in);
    xmlBufferFree(out);
    // Every lookup opened a new handler with its own descriptors, so each round closes the one it
    // got.
    EXPECT_EQ(xmlCharEncCloseFunc(h), 0);
  }
}

TEST_F(Encoding, ByteConsumedCountsRawBytes) {
  xmlParserInputBufferPtr buf = xmlAllocParserInputBuffer(CHAR_ENC_UTF16LE);
  ASSERT_NE(buf, nullptr);
  // The length is passed explicitly because the literal contains zero bytes. Six of the eight
  // bytes decode, to 1 + 2 + 1 = 4 bytes of UTF-8.
  ASSERT_EQ(xmlParserInputBufferPush(buf, 8, "<\x00\xE9\x00>\x00\x34\xD8"), 4);  // the high surrogate waits
  // The parser structures are zeroed and filled by hand, with just the fields this test sets, so
  // no document has to be parsed.
  xmlParserInput input;
  memset(&input, 0, sizeof input);
  input.buf = buf;
  input.base = buf->decoded->content;
  input.cur = input.base + 1;  // "<" parsed; U+00E9 and ">" not yet
  input.end = input.base + buf->decoded->used;
  xmlParserCtxt ctxt;
  memset(&ctxt, 0, sizeof ctxt);
  ctxt.input = &input;
  // Of the 8 raw bytes 2 still wait and 4 belong to the two unparsed characters, which leaves 2
  // for "<". Counting decoded bytes would give 1.
  EXPECT_EQ(xmlByteConsumed(&ctxt), 2);
  input.buf = nullptr;
  input.consumed = 10;
  // Without an input buffer the position is the 10 bytes already consumed plus the offset of 1
  // from base to cur.
  EXPECT_EQ(xmlByteConsumed(&ctxt), 11);
  ctxt.input = nullptr;
  EXPECT_EQ(xmlByteConsumed(&ctxt), -1);
  EXPECT_EQ(xmlByteConsumed(nullptr), -1);
  xmlFreeParserInputBuffer(buf);
}

}  // namespace
