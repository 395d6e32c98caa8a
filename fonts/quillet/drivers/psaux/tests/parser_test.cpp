// The PostScript parser, number conversions, object tables and decryption: tables of the corner cases.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "psaux.h"
#include "test_memory.h"

namespace {

struct Text {
  std::string text;
  PS_Parser parser;
  explicit Text(std::string t) : text(std::move(t)) {
    auto *base = reinterpret_cast<const uint8_t *>(text.data());
    ps_parser_init(&parser, base, base + text.size(), nullptr);
  }
  // Bytes consumed so far, which the tables call end; it shows where a conversion stopped as well
  // as what it returned.
  long at() const { return parser.cursor - parser.base; }
};

// A digit outside the radix ends the number: "2#102" reads binary 10, gives 2 and stops at offset
// 4. Radices 1 and 37 are outside the accepted range and give 0 with the cursor just after the
// '#', whereas a lone sign leaves the cursor at the start. The literal holding \x80 is split
// because the following 3 would otherwise join the hex escape.
TEST(Parser, Integers) {
  struct Case {
    const char *text;
    int32_t value;
    long end;
  } cases[] = {
      {"123 ", 123, 3},
      {"-42", -42, 3},
      {"+7x", 7, 2},
      {"16#1F", 31, 5},
      {"8#777", 511, 5},
      {"+", 0, 0},
      {"-", 0, 0},
      {"", 0, 0},
      {"2#102", 2, 4},
      {"36#zz", 1295, 5},
      {"1#1", 0, 2},
      {"37#1", 0, 3},
      {"12\x80"
       "3",
       12, 2},
      // Wraps in 32 bits, as the accumulation always did, without signed overflow.
      {"4294967297", 1, 10},
      {"2147483648", INT32_MIN, 10},
      {"-2147483648", INT32_MIN, 11},
      {"99999999999999999999", static_cast<int32_t>(1661992959u), 20},
  };
  // The wrapped rows follow from arithmetic modulo 2^32: 4294967297 is 2^32 + 1, so it gives 1,
  // with all ten digits consumed.
  for (const Case &c : cases) {
    Text t(c.text);
    EXPECT_EQ(ps_parser_to_int(&t.parser), c.value) << c.text;
    EXPECT_EQ(t.at(), c.end) << c.text;
  }
}

// power shifts the result by powers of ten, so "0.001" with power 3 gives 1.0. A radix governs the
// integral part alone: "16#10.8" is 16 plus decimal 0.8, not 16.5. An 'e' without digits is not
// consumed, so "1e" is 1.0 and stops at offset 1. Exponents far out of range give 0 but are still
// passed over in full.
TEST(Parser, FixedNumbers) {
  struct Case {
    const char *text;
    int32_t power;
    GY_Fixed value;
    long end;
  } cases[] = {
      {"1.5", 0, 0x18000, 3},
      {"-.5", 0, -0x8000, 3},
      {"2e2", 0, 200 << 16, 3},
      {"0.001", 3, 0x10000, 5},
      {"1", 3, 1000 << 16, 1},
      {"+", 0, 0, 0},
      {".25 ", 0, 0x4000, 3},
      {"3.14159", 0, 205887, 7},
      {"1e-1", 0, 6553, 4},
      {"16#10.8", 0, 0x10CCCD, 7},
      {"x", 0, 0, 0},
      {"-0.75", 0, -0xC000, 5},
      {"1e", 0, 0x10000, 1},
      {"5e-2000000000", 0, 0, 13},
      {"7e2000000000", 0, 0, 12},
      {"0.000000000001", 0, 0, 14},
  };
  for (const Case &c : cases) {
    Text t(c.text);
    EXPECT_EQ(ps_parser_to_fixed(&t.parser, c.power), c.value) << c.text;
    EXPECT_EQ(t.at(), c.end) << c.text;
  }
}

TEST(Parser, SkipsAndTokens) {
  {
    // The comment takes nine bytes and its newline one, so the cursor lands on the slash at offset
    // 10.
    Text t("% comment\n/Name");
    ps_parser_skip_spaces(&t.parser);
    EXPECT_EQ(t.at(), 10);
  }
  {
    // A comment that no newline ends has to stop at the limit rather than run past it.
    Text t("  % comment to the end");
    ps_parser_skip_spaces(&t.parser);
    EXPECT_EQ(t.parser.cursor, t.parser.limit);
  }
  // Lengths include the delimiters: "/Name" counts its slash and "(a(b)c)" its outer parentheses.
  // Nested brackets must balance, and an escaped parenthesis does not count, so "(a\) b" never
  // closes and gives no token. In the brace row, the braces inside the string, the hex string and
  // the comment are all passed over, and just the last one closes the procedure.
  struct Case {
    const char *text;
    PS_Token_Type type;
    long length;  // of the token; -1 when there is none
    GY_Error error;
  } cases[] = {
      {"(a(b)c) x", PS_TOKEN_STRING, 7, 0},
      {"(a\\) b", PS_TOKEN_NONE, -1, 0},
      {"(\\0", PS_TOKEN_NONE, -1, 0},
      {"(\\(\\)\\101) ", PS_TOKEN_STRING, 10, 0},
      {"[1 [2 3] 4] 5", PS_TOKEN_ARRAY, 11, 0},
      {"[1 2", PS_TOKEN_NONE, -1, 0},
      {"{dup (}) <7D> % }\n}", PS_TOKEN_ARRAY, 19, 0},
      {"{ {", PS_TOKEN_NONE, -1, 0},
      {"/Name/Next", PS_TOKEN_KEY, 5, 0},
      {"<< /A 1 >>", PS_TOKEN_ANY, 2, 0},
      {"<48 65>", PS_TOKEN_ANY, 7, 0},
      {"<4G>", PS_TOKEN_NONE, -1, GY_Err_Invalid_File_Format},
      {"> x", PS_TOKEN_NONE, -1, GY_Err_Invalid_File_Format},
      {"abc%x", PS_TOKEN_ANY, 3, 0},
      {"   ", PS_TOKEN_NONE, -1, 0},
  };
  for (const Case &c : cases) {
    Text t(c.text);
    PS_Token token;
    ps_parser_to_token(&t.parser, &token);
    EXPECT_EQ(token.type, c.type) << c.text;
    // A missing token is recognised by its null start, not by its type alone.
    if (c.length < 0) {
      EXPECT_EQ(token.start, nullptr) << c.text;
    } else {
      ASSERT_NE(token.start, nullptr) << c.text;
      EXPECT_EQ(token.limit - token.start, c.length) << c.text;
    }
    // Rows with error 0 leave the parser's error unchecked; they do not claim that it stays clear.
    if (c.error) {
      EXPECT_EQ(t.parser.error, c.error) << c.text;
    }
    // Holds for unterminated input too, since later reads compare the cursor with this limit.
    EXPECT_LE(t.parser.cursor, t.parser.limit);
  }
  {
    Text t("");
    ps_parser_skip_PS_token(&t.parser);
    EXPECT_EQ(t.parser.error, GY_Err_Invalid_File_Format);  // nothing passed
  }
}

TEST(Parser, TokenArrays) {
  Text t("[1 [2 3] 4] rest");
  PS_Token tokens[2];
  int32_t count;
  // The count reports all three elements although there is room for two, so a caller must compare
  // it with its capacity before reading the tokens. The nested array counts as one element.
  ps_parser_to_token_array(&t.parser, tokens, 2, &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(tokens[1].type, PS_TOKEN_ARRAY);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(tokens[1].start), 5), "[2 3]");
  EXPECT_EQ(t.at(), 11);
  // The parser's limit must be the text's own end again after the call, and the cursor past the
  // whole array, so that parsing can go on from there.
  EXPECT_EQ(t.parser.limit, t.parser.base + t.text.size());
  Text empty("[ ]");
  ps_parser_to_token_array(&empty.parser, tokens, 2, &count);
  // Zero means an empty array, while -1 below means that the token was no array at all.
  EXPECT_EQ(count, 0);
  Text none("5");
  ps_parser_to_token_array(&none.parser, tokens, 2, &count);
  EXPECT_EQ(count, -1);
}

// With delimiters set, the text must open with '<' and close with '>'. An odd final digit fills
// the high half of its byte, so "486" gives 0x48 and 0x60. Without delimiters, reading ends
// quietly at the first character that is not hexadecimal or once max bytes are stored.
TEST(Parser, HexBytes) {
  struct Case {
    const char *text;
    bool delimiters;
    unsigned long max;
    std::vector<uint8_t> bytes;
    GY_Error error;
  } cases[] = {
      {"<48 65>", true, 8, {0x48, 0x65}, 0},
      {"<486>", true, 8, {0x48, 0x60}, 0},
      {"48>", true, 8, {}, GY_Err_Invalid_File_Format},
      {"<4865", true, 8, {0x48, 0x65}, GY_Err_Invalid_File_Format},
      {"4865abCD", false, 8, {0x48, 0x65, 0xAB, 0xCD}, 0},
      {"48656C6C6F", false, 2, {0x48, 0x65}, 0},
      {"48 z", false, 8, {0x48}, 0},
  };
  for (const Case &c : cases) {
    Text t(c.text);
    uint8_t out[8] = {};
    // A start value that no row expects, so a count that was never written is noticed.
    unsigned long count = 99;
    EXPECT_EQ(ps_parser_to_bytes(&t.parser, out, c.max, &count, c.delimiters), c.error) << c.text;
    // A missing '>' still delivers its bytes along with the error, so those are compared; the row
    // that fails before storing anything has no count to check.
    if (!c.bytes.empty() || !c.error) {
      ASSERT_EQ(count, c.bytes.size()) << c.text;
      EXPECT_EQ(std::memcmp(out, c.bytes.data(), count), 0) << c.text;
    }
  }
  Text at_end("  ");
  unsigned long count = 7;
  // With nothing but spaces left, the call succeeds without touching count or the null buffer, so
  // success alone does not tell a caller that count was set.
  EXPECT_EQ(ps_parser_to_bytes(&at_end.parser, nullptr, 4, &count, true), 0);
  EXPECT_EQ(count, 7u);
}

TEST(Parser, NumberArrays) {
  {
    Text t("[1 2 3]");
    GY_Fixed values[2];
    EXPECT_EQ(ps_parser_to_fixed_array(&t.parser, 2, values, 0), 2);
    EXPECT_EQ(values[0], 0x10000);
    EXPECT_EQ(values[1], 0x20000);
    EXPECT_EQ(t.at(), 5);  // stopped before the third value
  }
  {
    Text t("{0 -200 1000 800}");
    int16_t coords[4];
    // Braces delimit an array just as brackets do.
    EXPECT_EQ(ps_parser_to_coord_array(&t.parser, 4, coords), 4);
    EXPECT_EQ(coords[1], -200);
    EXPECT_EQ(coords[3], 800);
  }
  {
    Text t("[1 2 3 4]");
    EXPECT_EQ(ps_parser_to_fixed_array(&t.parser, 0, nullptr, 0), 4);  // counted, nothing stored
    Text one("2.5 3");
    GY_Fixed v;
    // A number outside any brackets counts as an array of one, and the number after it is left
    // alone.
    EXPECT_EQ(ps_parser_to_fixed_array(&one.parser, 1, &v, 0), 1);
    EXPECT_EQ(v, 0x28000);
    Text bad("[1 x]");
    GY_Fixed vs[4];
    // An element that is not a number fails the whole array instead of ending it early.
    EXPECT_EQ(ps_parser_to_fixed_array(&bad.parser, 4, vs, 0), -1);
  }
}

// A record the way a driver's keyword table describes one.
struct Record {
  // The members differ in width so that a store of the wrong size would show; num_blues is the
  // one-byte count that goes with blues.
  uint8_t flag;
  int16_t weight;
  int32_t italic;
  GY_Fixed scale;
  char *name;
  GY_Fixed box[4];
  uint8_t num_blues;
  int16_t blues[6];
};

// Describes one member of Record: offset and size locate the value, while max and count_offset
// matter to array fields, giving the capacity and the place where the number of stored elements
// goes. The keyword is a dummy because the tests hand the field straight to the loader.
PS_Field field(PS_Field_Type type, uint32_t offset, uint8_t size, uint32_t max = 0, uint32_t count_offset = 0) {
  return PS_Field{"x", PS_LOC_FONT_INFO, type, nullptr, offset, size, max, count_offset, PS_DICT_FONT};
}

TEST(Fields, OneValuePerKeyword) {
  TestMemory memory;
  Record r{};
  void *objects[] = {&r};
  // Each call parses a fresh text into the same record, so later lines see what earlier ones
  // stored. The allocator is attached because names are copied to the heap. Passing 0 designs
  // means that a plain value is expected.
  auto load = [&](const char *text, const PS_Field &f) {
    Text t(text);
    t.parser.memory = memory.get();
    return ps_parser_load_field(&t.parser, &f, objects, 0, nullptr);
  };
  EXPECT_EQ(load("true", field(PS_FIELD_BOOL, offsetof(Record, flag), 1)), 0);
  EXPECT_EQ(r.flag, 1);
  EXPECT_EQ(load("500", field(PS_FIELD_INTEGER, offsetof(Record, weight), 2)), 0);
  EXPECT_EQ(r.weight, 500);
  EXPECT_EQ(load("-12.5", field(PS_FIELD_FIXED, offsetof(Record, italic), 4)), 0);
  EXPECT_EQ(r.italic, -0xC8000);
  // This field type scales by 1000 while reading, so 0.001 is stored as 1.0 in 16.16.
  EXPECT_EQ(load("0.001", field(PS_FIELD_FIXED_1000, offsetof(Record, scale), 4)), 0);
  EXPECT_EQ(r.scale, 0x10000);
  EXPECT_EQ(load("/Times-Roman", field(PS_FIELD_KEY, offsetof(Record, name), 4)), 0);
  EXPECT_STREQ(r.name, "Times-Roman");
  EXPECT_EQ(load("(Copyright \\(c\\))", field(PS_FIELD_STRING, offsetof(Record, name), 4)), 0);
  EXPECT_STREQ(r.name, "Copyright \\(c\\)");  // escapes stay; the old name was freed
  // An empty string counts as success yet keeps the previous name, as the next line confirms.
  EXPECT_EQ(load("()", field(PS_FIELD_STRING, offsetof(Record, name), 4)), 0);
  EXPECT_STREQ(r.name, "Copyright \\(c\\)");
  EXPECT_EQ(load("12", field(PS_FIELD_STRING, offsetof(Record, name), 4)), GY_Err_Invalid_File_Format);
  EXPECT_EQ(load("", field(PS_FIELD_INTEGER, offsetof(Record, weight), 2)), GY_Err_Invalid_File_Format);
  EXPECT_EQ(load("1", field(PS_FIELD_CALLBACK, 0, 4)), GY_Err_Invalid_File_Format);
  // Box values are rounded to whole units before they are stored in 16.16: 1000.6 becomes 1001.
  EXPECT_EQ(load("{0 -200 1000.6 800}", field(PS_FIELD_BBOX, offsetof(Record, box), 4)), 0);
  EXPECT_EQ(r.box[1], -200 << 16);
  EXPECT_EQ(r.box[2], 1001 << 16);
  EXPECT_EQ(r.box[3], 800 << 16);
  EXPECT_EQ(load("[1 2]", field(PS_FIELD_BBOX, offsetof(Record, box), 4)), 0);
  EXPECT_EQ(r.box[2], 0);  // missing numbers are 0
  EXPECT_EQ(load("[1 x 2 3]", field(PS_FIELD_BBOX, offsetof(Record, box), 4)), GY_Err_Invalid_File_Format);
  // An array value without master designs.
  EXPECT_EQ(load("[1 2]", field(PS_FIELD_INTEGER, offsetof(Record, weight), 2)), GY_Err_Invalid_File_Format);
  // The last name belongs to the record, so the test frees it. An empty live list afterwards shows
  // that the replaced name was released by the loader.
  gy_mem_free(memory.get(), r.name);
  EXPECT_TRUE(memory.live.empty());
}

TEST(Fields, PerMasterValuesAndArrays) {
  Record face{}, masters[3]{};
  // Entry 0 receives ordinary values and the entries from 1 on receive one value per master
  // design, so design n is found at objects[n + 1].
  void *objects[] = {&face, &masters[0], &masters[1], &masters[2]};
  {
    // The outer array holds one box for each design.
    Text t("[[0 0 1 1] [0 0 2 2]]");
    PS_Field f = field(PS_FIELD_BBOX, offsetof(Record, box), 4);
    ASSERT_EQ(ps_parser_load_field(&t.parser, &f, objects, 2, nullptr), 0);
    EXPECT_EQ(masters[0].box[2], 1 << 16);
    EXPECT_EQ(masters[1].box[3], 2 << 16);
  }
  {
    // Set to nonzero beforehand, so that the 0 expected below has to come from the loader.
    masters[2].weight = 9;
    Text t("[400 700]");
    PS_Field f = field(PS_FIELD_INTEGER, offsetof(Record, weight), 2);
    ASSERT_EQ(ps_parser_load_field(&t.parser, &f, objects, 3, nullptr), 0);
    EXPECT_EQ(masters[0].weight, 400);
    EXPECT_EQ(masters[1].weight, 700);
    EXPECT_EQ(masters[2].weight, 0);  // fewer values than designs
  }
  {
    // Eight numbers for a field that holds six: the surplus is dropped and the count says 6, yet
    // the cursor still moves past the closing bracket at offset 29.
    Text t("[-15 0 721 736 -250 -240 1 2] def");
    PS_Field f = field(PS_FIELD_INTEGER_ARRAY, offsetof(Record, blues), 2, 6, offsetof(Record, num_blues));
    ASSERT_EQ(ps_parser_load_field_table(&t.parser, &f, objects, 0, nullptr), 0);
    EXPECT_EQ(face.num_blues, 6);
    EXPECT_EQ(face.blues[0], -15);
    EXPECT_EQ(face.blues[5], -240);
    EXPECT_EQ(t.at(), 29);  // after the array
    Text none("5");
    // A value that is not an array gives the ignore code rather than a format error, so a caller
    // can tell the two apart.
    EXPECT_EQ(ps_parser_load_field_table(&none.parser, &f, objects, 0, nullptr), GY_Err_Ignore);
  }
}

TEST(Tables, GrowAddAndCompact) {
  TestMemory memory;
  PS_Table table;
  ASSERT_EQ(ps_table_new(&table, 3, memory.get()), 0);
  std::vector<uint8_t> ten(10, 'a'), more(1024, 'b');
  ASSERT_EQ(ps_table_add(&table, 0, ten.data(), 10), 0);
  // The block grows in steps of 1024 bytes: 10 bytes need one step, and 10 + 1024 = 1034 need two.
  EXPECT_EQ(table.capacity, 1024);
  ASSERT_EQ(ps_table_add(&table, 1, more.data(), 1024), 0);
  EXPECT_EQ(table.capacity, 2048);
  // Growth moves the block, so the pointers of elements added earlier must have been adjusted to
  // the new one.
  EXPECT_EQ(std::memcmp(table.elements[0], ten.data(), 10), 0);
  // An element copied from the table itself survives the block's move.
  ASSERT_EQ(ps_table_add(&table, 2, table.elements[1], 1024), 0);
  EXPECT_EQ(std::memcmp(table.elements[2], more.data(), 1024), 0);
  // The table was made for three elements, so index 3 is the first one out of range.
  EXPECT_EQ(ps_table_add(&table, 3, ten.data(), 1), GY_Err_Invalid_Argument);
  EXPECT_EQ(ps_table_add(&table, -1, ten.data(), 1), GY_Err_Invalid_Argument);
  EXPECT_EQ(ps_table_add(&table, 0, ten.data(), -1), GY_Err_Invalid_Argument);
  ps_table_done(&table);
  // Finishing the table trims the block to the bytes in use, 10 + 1024 + 1024 = 2058, and the
  // element pointers must stay valid across that last move.
  EXPECT_EQ(table.capacity, 2058);
  EXPECT_EQ(std::memcmp(table.elements[1], more.data(), 1024), 0);
  EXPECT_EQ(table.lengths[2], 1024);
  ps_table_release(&table);
  EXPECT_EQ(table.init, 0u);
  ps_table_release(&table);  // a second release does nothing
  EXPECT_TRUE(memory.live.empty());
}

TEST(Tables, AllocationFailures) {
  // Each value makes a different allocation fail, and every one must surface as an out-of-memory
  // error, from the creation or from one of the two adds. If the table code came to allocate less
  // often, the highest value would no longer be reached and the bound would have to change.
  for (long fail = 0; fail < 4; ++fail) {
    TestMemory memory;
    memory.fail_at = fail;
    PS_Table table;
    GY_Error error = ps_table_new(&table, 2, memory.get());
    if (!error) {
      // Just the first byte is 1, which is enough to recognise element 0 later. The second add, at
      // 2000 bytes, outgrows the first 1024-byte block and forces a reallocation.
      uint8_t bytes[2000] = {1};
      error = ps_table_add(&table, 0, bytes, 10);
      if (!error) error = ps_table_add(&table, 1, bytes, 2000);
      if (error) {  // the old block stays
        // Element 0 is null if its own add failed; otherwise a failed growth must leave it
        // readable.
        EXPECT_TRUE(!table.elements[0] || table.elements[0][0] == 1);
      }
      ps_table_release(&table);
    }
    EXPECT_EQ(error, GY_Err_Out_Of_Memory) << fail;
    // When the creation itself fails, the table is not released here, so it must have freed
    // whatever it had already obtained.
    EXPECT_TRUE(memory.live.empty());
  }
}

// Text encrypted by the published algorithm, test-side, decrypts back.
TEST(Decrypt, RoundTripsTheEncryption) {
  std::vector<uint8_t> plain = {0, 0, 0, 0, 'd', 'u', 'p', ' ', '/', 'P'};
  for (uint16_t seed : {uint16_t{55665}, uint16_t{4330}}) {
    std::vector<uint8_t> cipher(plain.size());
    uint32_t r = seed;
    for (size_t i = 0; i < plain.size(); ++i) {
      cipher[i] = static_cast<uint8_t>(plain[i] ^ (r >> 8));
      // The key advances with the cipher byte, not the plain one, so the decrypting side can
      // follow it from its input alone. The mask keeps it to 16 bits.
      r = ((cipher[i] + r) * 52845u + 22719u) & 0xFFFF;
    }
    // Decryption overwrites its buffer, so it works on a copy of the cipher text.
    std::vector<uint8_t> buffer = cipher;
    t1_decrypt(buffer.data(), buffer.size(), seed);
    EXPECT_EQ(buffer, plain);
  }
  // The first cipher byte of a zero under the eexec seed is the seed's high byte.
  uint8_t one = 55665 >> 8;
  // 55665 is 0xD971, so the byte is 0xD9, and combining it with the same high byte by exclusive or
  // gives 0.
  t1_decrypt(&one, 1, 55665);
  EXPECT_EQ(one, 0);
}

}  // namespace
