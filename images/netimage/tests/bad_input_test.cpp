// Damaged, truncated, oversized and malicious input: each gets its error or warning and nothing else, and
// every record is released however the read ended.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/png_test_support.h"

using namespace nitest;

namespace {

// Matches any part of a warning, so callers may leave out the chunk name in front of it.
bool has_warning(const Decoded &d, const std::string &text) {
  for (const std::string &w : d.outcome.warnings)
    if (w.find(text) != std::string::npos) return true;
  return false;
}

// A palette file with ancillary chunks before and after the image, and several IDAT chunks.
std::vector<uint8_t> rich_file() {
  Image img = make_image(40, 30, 4, 3, 0, 11);
  png_text texts[2] = {{PNG_TEXT_COMPRESSION_NONE, (png_charp) "Title", (png_charp) "x", 0},
                       {PNG_TEXT_COMPRESSION_zTXt, (png_charp) "Note", (png_charp) "compressed note", 0}};
  png_byte alpha[3] = {0, 128, 255};
  // The lambda captures by reference; texts and alpha outlive it because encode runs to its end
  // inside this statement.
  return encode(img, -1, nullptr, [&](png_structp png, png_infop info) {
    // A 64-byte output buffer is what splits the compressed image over several IDAT chunks.
    png_set_compression_buffer_size(png, 64);
    png_set_gAMA(png, info, 0.5);
    png_set_tRNS(png, info, alpha, 3, nullptr);
    png_set_pHYs(png, info, 2835, 2835, 1);
    png_set_text(png, info, texts, 2);
  });
}

// Swaps the first chunk of the given type for the bytes in `with`, which must already be a
// complete chunk with length and CRC. If the type is absent, the test is marked as failed and the
// file comes back unchanged, so the caller can go on.
std::vector<uint8_t> replace_chunk(const std::vector<uint8_t> &file, const std::string &type,
                                   const std::vector<uint8_t> &with) {
  std::vector<Chunk> chunks;
  EXPECT_TRUE(parse_chunks(file, &chunks));
  for (const Chunk &c : chunks)
    if (c.type == type) {
      std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<long>(c.offset));
      out.insert(out.end(), with.begin(), with.end());
      // A chunk takes 12 bytes besides its data: 4 each for length, type and CRC. The offset
      // points at its length field.
      out.insert(out.end(), file.begin() + static_cast<long>(c.offset + 12 + c.data.size()), file.end());
      return out;
    }
  ADD_FAILURE() << "no " << type;
  return file;
}

// Puts the bytes in front of the first chunk of the given type. They may be many complete chunks
// in a row, which the flooding tests below rely on.
std::vector<uint8_t> insert_before(const std::vector<uint8_t> &file, const std::string &type,
                                   const std::vector<uint8_t> &chunk) {
  std::vector<Chunk> chunks;
  EXPECT_TRUE(parse_chunks(file, &chunks));
  for (const Chunk &c : chunks)
    if (c.type == type) {
      std::vector<uint8_t> out(file);
      out.insert(out.begin() + static_cast<long>(c.offset), chunk.begin(), chunk.end());
      return out;
    }
  ADD_FAILURE() << "no " << type;
  return file;
}

TEST(PngBadInput, CrcFlipInEveryChunkUnderEveryAction) {
  std::vector<uint8_t> file = rich_file();
  Decoded clean = decode(file);
  ASSERT_TRUE(clean.outcome.ok) << clean.outcome.error;
  std::vector<Chunk> chunks;
  ASSERT_TRUE(parse_chunks(file, &chunks));
  std::vector<std::string> seen;
  for (const Chunk &c : chunks) {
    // One chunk of each type is enough, so the later IDAT chunks are passed over.
    if (std::find(seen.begin(), seen.end(), c.type) != seen.end()) continue;
    seen.push_back(c.type);
    std::vector<uint8_t> bad = file;
    // Length and type take 8 bytes, so this is the first CRC byte. The data stays intact, which is
    // why an action that uses the chunk anyway must give the clean pixels.
    bad[c.offset + 8 + c.data.size()] ^= 0x01;
    // Bit 0x20 is the lowercase bit of an ASCII letter. An uppercase first letter marks a critical
    // chunk: IDAT is critical, tEXt is not.
    bool critical = !(c.type[0] & 0x20);
    // Relies on the action constants being consecutive, from default to no change.
    for (int action = PNG_CRC_DEFAULT; action <= PNG_CRC_NO_CHANGE; ++action) {
      SCOPED_TRACE(c.type + " action " + std::to_string(action));
      // This setup is decode's fourth argument and takes effect before the header is read. It has
      // to, since the damaged chunk may be IHDR itself.
      Decoded d = decode(bad, nullptr, nullptr, [&](png_structp png, png_infop) {
        if (critical) png_set_crc_action(png, action, PNG_CRC_DEFAULT);
        else png_set_crc_action(png, PNG_CRC_DEFAULT, action);
      });
      // On a fresh record, "no change" leaves the default in force.
      int effective = action == PNG_CRC_NO_CHANGE ? PNG_CRC_DEFAULT : action;
      if (critical) {
        if (effective == PNG_CRC_WARN_USE || effective == PNG_CRC_QUIET_USE) {
          EXPECT_TRUE(d.outcome.ok) << d.outcome.error;
          EXPECT_EQ(d.pixels, clean.pixels);
          EXPECT_EQ(has_warning(d, "CRC error"), effective == PNG_CRC_WARN_USE);
        } else {
          // A critical chunk cannot be dropped, so the warn-and-discard action ends in an error
          // too, just like the default.
          EXPECT_FALSE(d.outcome.ok);
          EXPECT_EQ(d.outcome.error, c.type + ": CRC error");
        }
      } else if (effective == PNG_CRC_ERROR_QUIT) {
        EXPECT_EQ(d.outcome.error, c.type + ": CRC error");
      } else {
        EXPECT_TRUE(d.outcome.ok) << d.outcome.error;
        // a mismatch drops an ancillary chunk; only an unchecked CRC lets its data through
        bool used = effective == PNG_CRC_QUIET_USE;
        // Warn-and-use gives a warning here and still loses the chunk, unlike for critical chunks,
        // where the data is used.
        EXPECT_EQ(has_warning(d, "CRC error"), effective != PNG_CRC_QUIET_USE);
        if (c.type == "tEXt" || c.type == "zTXt") {
          // rich_file holds one text of each kind, so dropping the damaged one leaves the other.
          EXPECT_EQ(d.texts.size(), used ? 2u : 1u);
        }
        if (c.type == "gAMA") {
          EXPECT_EQ((d.valid & PNG_INFO_gAMA) != 0, used);
        }
        if (c.type == "pHYs") {
          EXPECT_EQ((d.valid & PNG_INFO_pHYs) != 0, used);
        }
      }
    }
  }
  // Guards against the loop passing because rich_file had lost chunk types.
  EXPECT_GE(seen.size(), 8u);
}

TEST(PngBadInput, TruncationAtEveryByteIsAnError) {
  std::vector<uint8_t> file = rich_file();
  // Takes every proper prefix, from the empty file to one that lacks only the last CRC byte. The
  // whole file is left out because it would succeed.
  for (size_t n = 0; n < file.size(); ++n) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
    Decoded d = decode(cut);
    ASSERT_FALSE(d.outcome.ok) << "cut at " << n;
    ASSERT_FALSE(d.outcome.error.empty());
    // The progressive reader gets the same cut, since merely running out of input must not count
    // as success there either.
    Decoded p = decode_progressive(cut, 97);
    ASSERT_FALSE(p.outcome.ok) << "cut at " << n;
  }
}

TEST(PngBadInput, MessagesOfMalformedStreams) {
  std::vector<uint8_t> file = encode(make_image(4, 4, 8, 0, 0, 1), -1);
  struct Case {
    std::string name;
    std::vector<uint8_t> data;
    std::string error;
  };
  std::vector<uint8_t> huge_length(file);
  // The signature takes 8 bytes and IHDR 12 + 13, so the next length starts at offset 33. 0x80 in
  // its top byte makes it at least 2^31, more than PNG allows.
  huge_length[33] = 0x80;  // length of the first chunk after IHDR
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> ascii = file;
  // The signature has 13, 10 at this place. Its first four bytes still match, so the message is
  // about converted line ends, not about a file of another kind.
  ascii[4] = 13;
  ascii[5] = 13;
  // The digit 1 is byte 0x31, which the message shows as [31].
  std::vector<uint8_t> bad_name = insert_before(file, "IDAT", build_chunk("ab1d", {}));
  std::vector<uint8_t> critical = insert_before(file, "IDAT", build_chunk("CRIT", {1, 2}));
  // The chunk is present and well formed but empty, so the failure comes from the missing pixels
  // and not from a missing IDAT.
  std::vector<uint8_t> no_image = replace_chunk(file, "IDAT", build_chunk("IDAT", {}));
  std::vector<Case> cases = {
      {"length with the top bit", huge_length, "PNG unsigned integer out of range."},
      {"gif", gif, "Not a PNG file"},
      {"line ends converted", ascii, "PNG file corrupted by ASCII conversion"},
      {"chunk name with a digit", bad_name, "ab[31]d: invalid chunk type"},
      {"unknown critical chunk", critical, "CRIT: unknown critical chunk"},
      {"empty image data", no_image, "Not enough image data"},
  };
  for (const Case &c : cases) {
    Decoded d = decode(c.data);
    EXPECT_EQ(d.outcome.error, c.error) << c.name;
  }
}

TEST(PngBadInput, ImageLargerThanTheUserLimitsIsRefused) {
  std::vector<uint8_t> file = encode(make_image(20, 3, 8, 0, 0, 1), -1);
  std::vector<uint8_t> ihdr(13);
  std::vector<Chunk> chunks;
  ASSERT_TRUE(parse_chunks(file, &chunks));
  ihdr = chunks[0].data;
  // The width is stored with its high byte first: 0x0f4241 = 15 * 65536 + 66 * 256 + 65 = 1000001.
  ihdr[0] = 0x00, ihdr[1] = 0x0f, ihdr[2] = 0x42, ihdr[3] = 0x41;  // width 1000001
  // build_chunk is given the changed data, so the CRC fits it and the size limit is what refuses
  // the file.
  Decoded d = decode(replace_chunk(file, "IHDR", build_chunk("IHDR", ihdr)));
  EXPECT_EQ(d.outcome.error, "image size exceeds user limits in IHDR");
}

TEST(PngBadInput, ChunksAboveTheSizeLimitAreSkipped) {
  std::vector<uint8_t> file = encode(make_image(4, 4, 8, 0, 0, 1), -1);
  std::vector<uint8_t> text(5000, 'a');
  // The zero byte ends the keyword "aaa"; the other 4996 bytes are the text.
  text[3] = 0;
  // after the image data, so the limit set once the header is read applies to it
  std::vector<uint8_t> with_text = insert_before(file, "IEND", build_chunk("tEXt", text));
  Decoded ok = decode(with_text);
  EXPECT_EQ(ok.texts.size(), 1u);
  Decoded limited = decode(with_text, [](png_structp png, png_infop) { png_set_chunk_malloc_max(png, 1000); });
  EXPECT_TRUE(limited.outcome.ok) << limited.outcome.error;
  EXPECT_TRUE(limited.texts.empty());
  EXPECT_TRUE(has_warning(limited, "tEXt: chunk data is too large"));
}

// A small zTXt that inflates past the chunk limit is refused whole with a warning; the image still reads.
TEST(PngBadInput, DecompressionBombIsRefused) {
  std::string big(9000000, 'b');
  png_text text = {PNG_TEXT_COMPRESSION_zTXt, (png_charp) "Bomb", big.data(), 0};
  std::vector<uint8_t> bomb = encode(make_image(4, 4, 8, 0, 0, 1), -1, nullptr,
                                     [&](png_structp png, png_infop info) { png_set_text(png, info, &text, 1); });
  // The file itself must be small, so that the refusal below can only come from the inflated size.
  // Deflate shrinks one repeated letter about a thousandfold, to some 9 KB.
  ASSERT_LT(bomb.size(), 100000u);
  Decoded d = decode(bomb);
  EXPECT_TRUE(d.outcome.ok) << d.outcome.error;
  EXPECT_TRUE(d.texts.empty());
  EXPECT_TRUE(has_warning(d, "zTXt: decompressed data exceeds the chunk limit"));
}

// What reading allocates grows with the input, not with its square: the text array of many tEXt chunks
// and the block a zTXt inflates into both grow by more than a fixed step.
TEST(PngBadInput, ManyTextsAndLargeInflatedTextAllocateLinearly) {
  const std::vector<uint8_t> plain = encode(make_image(4, 4, 8, 0, 0, 1), -1);
  std::vector<uint8_t> texts;
  constexpr int kTexts = 20000;
  for (int i = 0; i < kTexts; ++i) {
    // Keyword "K", its zero byte, then a two-letter text.
    const std::vector<uint8_t> data = {'K', 0, 'v', uint8_t('a' + i % 26)};
    const std::vector<uint8_t> chunk = build_chunk("tEXt", data);
    texts.insert(texts.end(), chunk.begin(), chunk.end());
  }
  const std::vector<uint8_t> many = insert_before(plain, "IDAT", texts);
  for (bool progressive : {false, true}) {
    AllocStats stats;
    Decoded d = progressive ? decode_progressive_split(many, {}, nullptr, &stats) : decode(many, nullptr, &stats);
    EXPECT_TRUE(d.outcome.ok) << d.outcome.error;
    EXPECT_EQ(d.texts.size(), size_t(kTexts));
    // The bound is 200 bytes per text, 4 MB in total. Growing by 8 entries would take 2500 copies
    // averaging 10000 entries, which at 32 bytes each gives the 800 MB.
    EXPECT_LT(stats.bytes, 200LL * kTexts) << progressive;  // adding 8 entries at a time: 800 MB
  }

  std::string big(9000000, 'b');
  png_text text = {PNG_TEXT_COMPRESSION_zTXt, (png_charp) "Bomb", big.data(), 0};
  const std::vector<uint8_t> bomb = encode(make_image(4, 4, 8, 0, 0, 1), -1, nullptr,
                                           [&](png_structp png, png_infop info) { png_set_text(png, info, &text, 1); });
  for (bool progressive : {false, true}) {
    AllocStats stats;
    Decoded d = progressive ? decode_progressive_split(bomb, {}, nullptr, &stats) : decode(bomb, nullptr, &stats);
    EXPECT_TRUE(d.texts.empty());
    // With doubling, all the blocks together come to about twice the last one, well inside the
    // bound. Blocks that each grow by a fixed step add up with the square of the size.
    EXPECT_LT(stats.bytes, 5LL * PNG_DEFAULT_CHUNK_MALLOC_MAX) << progressive;  // a block per 8 KiB: 4 GB
  }
}

// Many sPLT chunks, or many unknown chunks kept, cost what they hold: each array grows by doubling, so the
// bytes allocated double with the chunks (copying the whole array for each chunk made them grow 4x).
TEST(PngBadInput, ManyPalettesAndUnknownChunksAllocateLinearly) {
  const std::vector<uint8_t> plain = encode(make_image(4, 4, 8, 0, 0, 1), -1);
  // sPLT belongs before the image data; the unknown chunks come after it, once `keep_all` has run.
  const auto flood = [&](const char *type, const std::vector<uint8_t> &data, int count, const char *before) {
    std::vector<uint8_t> chunks;
    const std::vector<uint8_t> chunk = build_chunk(type, data);
    for (int i = 0; i < count; ++i) chunks.insert(chunks.end(), chunk.begin(), chunk.end());
    return insert_before(plain, before, chunks);
  };
  // The name "p" and its zero byte, a depth of 8, four one-byte samples and a two-byte frequency
  // of 5.
  const std::vector<uint8_t> palette = {'p', 0, 8, 1, 2, 3, 4, 0, 5};  // one 8-bit entry
  const nitest::Setup keep_all = [](png_structp png, png_infop) {
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
  };
  for (bool unknown : {false, true}) {
    // Restarts for each kind of chunk, so palettes are never measured against unknown chunks.
    long long previous = 0;
    for (int count : {4000, 8000, 16000}) {
      // The lowercase first letter of "prVt" makes it ancillary. An unknown critical chunk could
      // end the read with an error.
      const std::vector<uint8_t> file =
          unknown ? flood("prVt", {1, 2, 3}, count, "IEND") : flood("sPLT", palette, count, "IDAT");
      for (bool progressive : {false, true}) {
        AllocStats stats;
        Decoded d = progressive ? decode_progressive_split(file, {}, unknown ? keep_all : nitest::Setup(), &stats)
                                : decode(file, unknown ? keep_all : nitest::Setup(), &stats);
        ASSERT_TRUE(d.outcome.ok) << d.outcome.error;
        EXPECT_EQ(unknown ? d.unknowns : d.palettes, size_t(count)) << unknown << progressive;
        // Only the sequential reader's totals are compared, so each figure is held against one
        // obtained the same way.
        if (progressive) continue;
        if (previous) {
          // The count doubles each round. Linear cost then grows about 2 times and quadratic cost
          // about 4 times, so 3 separates the two.
          EXPECT_LT(stats.bytes, 3 * previous) << unknown << count;
        }
        previous = stats.bytes;
      }
    }
  }
}

TEST(PngBadInput, AllocationFailureAtEveryStepEndsCleanly) {
  std::vector<uint8_t> file = rich_file();
  // Each round lets a later allocation fail. The loop ends once a run makes fewer than n calls,
  // which means no allocation was left to fail and the whole read has been covered.
  for (long n = 1;; ++n) {
    AllocStats stats;
    stats.fail_at = n;
    Decoded d = decode(file, nullptr, &stats);
    // Checked before the break, so the run without a failure must release everything as well.
    EXPECT_EQ(stats.live, 0) << "read, failing allocation " << n;
    if (stats.calls < n) break;
    // A failed allocation may end in an error, in a warning or without any loss. What is ruled out
    // is a read that reports success, warns of nothing and still lacks one of the two texts.
    EXPECT_FALSE(d.outcome.ok && d.outcome.warnings.empty() && d.texts.size() != 2) << n;
  }
  Image img = make_image(20, 20, 8, 2, 1, 3);
  png_text text = {PNG_TEXT_COMPRESSION_zTXt, (png_charp) "Note", (png_charp) "words words", 0};
  for (long n = 1;; ++n) {
    AllocStats stats;
    stats.fail_at = n;
    Outcome out;
    encode(
        img, -1, &out, [&](png_structp png, png_infop info) { png_set_text(png, info, &text, 1); }, &stats);
    // For the writer only the release of memory is checked; the outcome may differ from step to
    // step.
    EXPECT_EQ(stats.live, 0) << "write, failing allocation " << n;
    if (stats.calls < n) break;
  }
}

}  // namespace
