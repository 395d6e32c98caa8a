// The character-set converter: ten character sets both ways through the converter streams with random
// splits, against bytes an independent encoder made once (tests/charsets), and the fallback escape.
#include <random>

#include "support/streamio_test.h"

using namespace streamio_test;

namespace {

// Checks the converter at two levels. The first two tests load a fixture pair, one file in the
// character set and one with the same text in UTF-8, and compare whole conversions through the
// write path and the read path, with the cuts between pieces varied. The other tests call the
// converter directly and pin down result codes, error texts, the fallback count and construction.
// Each name below is both the name handed to the converter and the stem of its two fixture files,
// so a new entry needs a .bin and a .utf8 file.
const char *const CHARSETS[] = {"UTF-16LE",    "UTF-16BE", "UTF-32BE", "ISO-8859-1", "ISO-8859-7",
                                "ISO-8859-15", "CP1252",   "KOI8-R",   "Shift_JIS",  "EUC-JP"};

std::vector<uint8_t> fixture(const std::string &name) {
  return read_file(std::string(TEST_SOURCE_DIR) + "/tests/charsets/" + name);
}

// Makes 64 piece sizes from 1 to 40 bytes. The same seed gives the same sizes on one standard
// library, so a failing split can be repeated there. The standard leaves the distribution's
// algorithm open, so another library may cut elsewhere.
std::vector<size_t> small_sizes(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<size_t> sizes;
  for (int i = 0; i < 64; i++) sizes.push_back(std::uniform_int_distribution<size_t>(1, 40)(rng));
  return sizes;
}

// Takes the target set first and the source second, as the library's constructor does. A function
// that returns a value can't use the ASSERT macros, so a failure is recorded here and the test
// goes on with a null pointer.
Ref<GCharsetConverter> converter(const char *to, const char *from) {
  Error error;
  GCharsetConverter *c = g_charset_converter_new(to, from, error.out());
  EXPECT_NE(c, nullptr) << error.message();
  return Ref<GCharsetConverter>(c);
}

// Builds a fresh converter for each call, so no state left by an earlier conversion reaches this
// one.
std::vector<uint8_t> convert_by_writes(const std::vector<uint8_t> &input, const char *to, const char *from,
                                       const std::vector<size_t> &sizes) {
  Ref<GCharsetConverter> c = converter(to, from);
  // The namespace must be spelled out: an unqualified name would find the four-argument wrapper
  // itself, which these three arguments don't fit.
  return streamio_test::convert_by_writes(G_CONVERTER(c.get()), input, sizes);
}

// Two splits act at once: base_piece sets how much the base stream gives at a time, while sizes
// sets how much the reader asks the converter stream for. Cuts therefore fall in the encoded input
// and in the converted output independently.
std::vector<uint8_t> convert_by_reads(const std::vector<uint8_t> &input, const char *to, const char *from,
                                      size_t base_piece, const std::vector<size_t> &sizes) {
  Ref<ScriptedInput> base(scripted_input_new(input, base_piece));
  Ref<GCharsetConverter> c = converter(to, from);
  Ref<GInputStream> s(g_converter_input_stream_new(G_INPUT_STREAM(base.get()), G_CONVERTER(c.get())));
  return read_all_with_sizes(s, sizes);
}

TEST(Charset, TenCharacterSetsBothWaysWithRandomSplits) {
  // Each conversion takes the next seed and so gets its own split. One character set uses seven,
  // so the first runs on seeds 7 to 13 and the second starts at 14.
  uint32_t seed = 7;
  for (const char *charset : CHARSETS) {
    SCOPED_TRACE(charset);
    std::vector<uint8_t> encoded = fixture(std::string(charset) + ".bin");
    std::vector<uint8_t> text = fixture(std::string(charset) + ".utf8");
    // Two empty vectors would compare equal, so without these checks the comparisons below could
    // pass with nothing converted.
    ASSERT_FALSE(encoded.empty());
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(same_bytes(convert_by_writes(text, charset, "UTF-8", small_sizes(seed++)), encoded));
    EXPECT_TRUE(same_bytes(convert_by_writes(encoded, "UTF-8", charset, small_sizes(seed++)), text));
    // One byte at a time cuts inside each multi-byte character. Pieces of 3 and 7 are odd, so they
    // drift against 2-byte and 4-byte units: in UTF-16, pieces of 3 end at offsets 3, 6 and 9, and
    // the cuts at 3 and 9 split a unit.
    for (size_t piece : {1u, 3u, 7u, 4096u})
      EXPECT_TRUE(same_bytes(convert_by_reads(encoded, "UTF-8", charset, piece, small_sizes(seed++)), text))
          << "base pieces of " << piece;
    EXPECT_TRUE(same_bytes(convert_by_reads(text, charset, "UTF-8", 5, small_sizes(seed++)), encoded));
  }
}

// The same bytes as one conversion of the whole text, whatever the pieces: writes through write-all, and
// reads of a base stream that gives pieces of that size. The texts are long enough (over 8 KiB) that
// characters fall across every boundary of the streams' buffers.
TEST(Charset, PiecesOfAnySizeGiveTheWholeConversion) {
  const struct {
    const char *charset;
    bool to_utf8;
  } directions[] = {{"UTF-16LE", false}, {"UTF-16LE", true}, {"UTF-32BE", true},    {"UTF-32BE", false},
                    {"KOI8-R", false},   {"KOI8-R", true},   {"ISO-8859-7", false}, {"ISO-8859-7", true},
                    {"EUC-JP", false},   {"EUC-JP", true}};
  // The flag picks which side is input. For KOI8-R with to_utf8 true, the encoded bytes go in, the
  // text is expected, and the converter runs from KOI8-R to UTF-8.
  for (const auto &d : directions) {
    std::vector<uint8_t> encoded, text;
    // Eight copies make the data long enough. These encodings carry no shift state from one
    // character to the next, so converting eight copies gives eight copies of the converted
    // fixture.
    for (int i = 0; i < 8; i++) {
      std::vector<uint8_t> e = fixture(std::string(d.charset) + ".bin"), t = fixture(std::string(d.charset) + ".utf8");
      encoded.insert(encoded.end(), e.begin(), e.end());
      text.insert(text.end(), t.begin(), t.end());
    }
    const std::vector<uint8_t> &input = d.to_utf8 ? encoded : text;
    const std::vector<uint8_t> &expected = d.to_utf8 ? text : encoded;
    const char *to = d.to_utf8 ? "UTF-8" : d.charset;
    const char *from = d.to_utf8 ? d.charset : "UTF-8";
    // Guards the length of the output side alone. Each character set is listed in both directions,
    // so both its encoded and its UTF-8 form get checked.
    ASSERT_GT(expected.size(), 8192u);
    for (size_t piece : {1u, 3u, 7u, 4096u}) {
      SCOPED_TRACE(std::string(from) + " to " + to + " in pieces of " + std::to_string(piece));
      Ref<GCharsetConverter> c = converter(to, from);
      Ref<GOutputStream> base(g_memory_output_stream_new(nullptr, 0, g_realloc, g_free));
      Ref<GOutputStream> out(g_converter_output_stream_new(base, G_CONVERTER(c.get())));
      Error error;
      // Once a step fails, the loop ends and the close is skipped, so the message printed below
      // belongs to the first failure.
      bool ok = true;
      // Flushing after every piece leaves a cut character waiting for its rest.
      for (size_t pos = 0; ok && pos < input.size(); pos += piece)
        ok = g_output_stream_write_all(out, input.data() + pos, std::min(piece, input.size() - pos), nullptr, nullptr,
                                       error.out()) &&
             g_output_stream_flush(out, nullptr, error.out());
      // The close tells the converter that the input has ended and pushes out what is still held,
      // so it must come before the base's bytes are compared.
      ok = ok && g_output_stream_close(out, nullptr, error.out());
      EXPECT_TRUE(ok) << error.message();
      EXPECT_TRUE(same_bytes(memory_output_bytes(base), expected));
      // The braces make a list with one element, the piece size, and not a list of that many
      // elements.
      EXPECT_TRUE(same_bytes(convert_by_writes(input, to, from, {piece}), expected));
      for (size_t read_piece : {1u, 3u, 7u, 4096u})
        EXPECT_TRUE(same_bytes(convert_by_reads(input, to, from, piece, {read_piece}), expected))
            << "reads of " << read_piece;
    }
  }
}

// The calls on the first converter follow each other without a reset, so each also shows that the
// converter is usable after the result before it, errors included.
TEST(Charset, OneCallResults) {
  Ref<GCharsetConverter> c = converter("UTF-8", "ISO-8859-1");
  const char input[] = "h\xe9llo";
  char out[16];
  gsize read = 0, written = 0;
  Error error;
  // Five Latin-1 bytes become six in UTF-8, because E9 turns into C3 A9. The flag decides the
  // result code: the same input gives FINISHED at the end of input, CONVERTED with no flag and
  // FLUSHED with the flush flag.
  EXPECT_EQ(g_converter_convert(G_CONVERTER(c.get()), input, 5, out, sizeof out, G_CONVERTER_INPUT_AT_END, &read,
                                &written, error.out()),
            G_CONVERTER_FINISHED);
  EXPECT_EQ(read, 5u);
  EXPECT_EQ(std::string(out, written), "h\xc3\xa9llo");
  EXPECT_EQ(g_converter_convert(G_CONVERTER(c.get()), input, 5, out, sizeof out, G_CONVERTER_NO_FLAGS, &read, &written,
                                error.out()),
            G_CONVERTER_CONVERTED);
  EXPECT_EQ(g_converter_convert(G_CONVERTER(c.get()), input, 5, out, sizeof out, G_CONVERTER_FLUSH, &read, &written,
                                error.out()),
            G_CONVERTER_FLUSHED);
  // Empty input with neither the end nor the flush flag counts as partial input. It is an error
  // and not a conversion of zero bytes.
  EXPECT_EQ(g_converter_convert(G_CONVERTER(c.get()), input, 0, out, sizeof out, G_CONVERTER_NO_FLAGS, &read, &written,
                                error.out()),
            G_CONVERTER_ERROR);
  expect_io_error(error, G_IO_ERROR_PARTIAL_INPUT, "Incomplete multibyte sequence in input");
  // Output space for less than one character.
  EXPECT_EQ(g_converter_convert(G_CONVERTER(c.get()), input + 1, 1, out, 1, G_CONVERTER_NO_FLAGS, &read, &written,
                                error.out()),
            G_CONVERTER_ERROR);
  // The one input byte is E9, which needs two bytes in UTF-8, and the output was given room for
  // one.
  expect_io_error(error, G_IO_ERROR_NO_SPACE, "Not enough space in destination");

  // A character cut short: more input is needed, and at the end of a stream that is the reader's error.
  Ref<GCharsetConverter> from_utf8 = converter("UTF-16LE", "UTF-8");
  EXPECT_EQ(g_converter_convert(G_CONVERTER(from_utf8.get()), "\xc3", 1, out, sizeof out, G_CONVERTER_NO_FLAGS, &read,
                                &written, error.out()),
            G_CONVERTER_ERROR);
  expect_io_error(error, G_IO_ERROR_PARTIAL_INPUT, "Incomplete multibyte sequence in input");
  Ref<GInputStream> base(g_memory_input_stream_new_from_data("ab\xc3", 3, nullptr));
  Ref<GInputStream> s(g_converter_input_stream_new(base, G_CONVERTER(from_utf8.get())));
  // The two whole letters come out first, as two UTF-16 bytes each, which makes 4. The cut
  // character doesn't spoil this read; its error waits for the next one.
  EXPECT_EQ(g_input_stream_read(s, out, sizeof out, nullptr, error.out()), 4);
  EXPECT_EQ(g_input_stream_read(s, out, sizeof out, nullptr, error.out()), -1);
  expect_io_error(error, G_IO_ERROR_PARTIAL_INPUT, "Incomplete multibyte sequence in input");
}

TEST(Charset, InvalidBytesWithAndWithoutTheFallback) {
  // Converting UTF-8 to itself changes no valid text, so what this test sees comes from how
  // invalid bytes are treated.
  Ref<GCharsetConverter> c = converter("UTF-8", "UTF-8");
  GConverter *conv = G_CONVERTER(c.get());
  char out[16];
  gsize read = 0, written = 0;
  Error error;
  EXPECT_EQ(g_converter_convert(conv, "\xff", 1, out, sizeof out, G_CONVERTER_NO_FLAGS, &read, &written, error.out()),
            G_CONVERTER_ERROR);
  expect_io_error(error, G_IO_ERROR_INVALID_DATA, "Invalid byte sequence in conversion input");

  int notified = 0;
  // The swapped connection passes the counter as the handler's first argument, so the handler can
  // leave out the object and the property. The unary plus turns the lambda into a plain function
  // pointer, which the callback cast needs.
  g_signal_connect_swapped(conv, "notify::use-fallback", G_CALLBACK(+[](int *n) { (*n)++; }), &notified);
  g_charset_converter_set_use_fallback(c, TRUE);
  // Any nonzero value means TRUE, so setting 7 after TRUE is no change and must not notify again.
  // The count therefore stays at 1.
  g_charset_converter_set_use_fallback(c, 7);
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(g_charset_converter_get_use_fallback(c));
  // The same byte that failed above is now consumed and written as a backslash and two uppercase
  // hex digits, so one byte in gives three bytes out.
  EXPECT_EQ(g_converter_convert(conv, "\xff", 1, out, sizeof out, G_CONVERTER_NO_FLAGS, &read, &written, error.out()),
            G_CONVERTER_CONVERTED);
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(std::string(out, written), "\\FF");
  EXPECT_EQ(g_charset_converter_get_num_fallbacks(c), 1u);
  // E9 opens a three-byte sequence, and z can't continue it, so the byte is invalid and not merely
  // incomplete. Its escape needs three bytes and the output has two, so the call fails for lack of
  // space.
  EXPECT_EQ(g_converter_convert(conv, "\xe9z", 2, out, 2, G_CONVERTER_NO_FLAGS, &read, &written, error.out()),
            G_CONVERTER_ERROR);
  expect_io_error(error, G_IO_ERROR_NO_SPACE, "Not enough space in destination");
  g_converter_reset(conv);
  EXPECT_EQ(g_charset_converter_get_num_fallbacks(c), 0u);

  // Through an output stream the buffer grows and the escape goes out.
  std::vector<uint8_t> text = bytes_of("caf\xe9 ok \xff!");
  Ref<GOutputStream> base(g_memory_output_stream_new(nullptr, 0, g_realloc, g_free));
  Ref<GCharsetConverter> lenient = converter("UTF-8", "UTF-8");
  // Set before the first write, because without it the E9 in the text would be an error.
  g_charset_converter_set_use_fallback(lenient, TRUE);
  Ref<GOutputStream> s(g_converter_output_stream_new(base, G_CONVERTER(lenient.get())));
  ASSERT_TRUE(g_output_stream_write_all(s, text.data(), text.size(), nullptr, nullptr, error.out()));
  ASSERT_TRUE(g_output_stream_close(s, nullptr, error.out())) << error.message();
  std::vector<uint8_t> escaped = memory_output_bytes(base);
  EXPECT_EQ(std::string(escaped.begin(), escaped.end()), "caf\\E9 ok \\FF!");
  EXPECT_EQ(g_charset_converter_get_num_fallbacks(lenient), 2u);
}

TEST(Charset, Construction) {
  Error error;
  // The constructor takes the target first, but the message names the source first.
  EXPECT_EQ(g_charset_converter_new("UTF-8", "NO-SUCH-CHARSET-XYZ", error.out()), nullptr);
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED,
                  "Conversion from character set 'NO-SUCH-CHARSET-XYZ' to 'UTF-8' is not supported");

  // The cancellable has not been cancelled; passing one at all is enough to be refused.
  Ref<GCancellable> cancellable(g_cancellable_new());
  EXPECT_EQ(g_initable_new(G_TYPE_CHARSET_CONVERTER, cancellable, error.out(), "to-charset", "UTF-8", "from-charset",
                           "UTF-8", nullptr),
            nullptr);
  expect_io_error(error, G_IO_ERROR_NOT_SUPPORTED, "Cancellable initialization not supported");

  // Not initialised: no conversion, and a reset only warns.
  Ref<GCharsetConverter> bare(G_CHARSET_CONVERTER(
      g_object_new(G_TYPE_CHARSET_CONVERTER, "to-charset", "UTF-8", "from-charset", "UTF-8", nullptr)));
  char out[4];
  gsize read, written;
  EXPECT_EQ(g_converter_convert(G_CONVERTER(bare.get()), "a", 1, out, sizeof out, G_CONVERTER_NO_FLAGS, &read, &written,
                                error.out()),
            G_CONVERTER_ERROR);
  expect_io_error(error, G_IO_ERROR_NOT_INITIALIZED, "Invalid object, not initialized");
  // The capture must exist before the reset, since the reset has no error argument and reports
  // only through the log.
  LogCapture log;
  g_converter_reset(G_CONVERTER(bare.get()));
  EXPECT_TRUE(log.contains("Invalid object, not initialized"));

  Ref<GCharsetConverter> c = converter("ISO-8859-7", "UTF-8");
  gchar *to = nullptr;
  gchar *from = nullptr;
  // The getter hands back newly allocated strings, which the test has to free.
  g_object_get(c.get(), "to-charset", &to, "from-charset", &from, nullptr);
  EXPECT_STREQ(to, "ISO-8859-7");
  EXPECT_STREQ(from, "UTF-8");
  g_free(to);
  g_free(from);
}

}  // namespace
