// The bit writer (golden bytes, and everything it writes read back by the bit reader) and the stream
// layout writers (header codes, the vendor rule, and whole streams they build decoded by the decoder).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "sorvane.h"
#include "support/memory_decoder.h"

namespace {

using Bytes = std::vector<FLAC__byte>;

// Checks the bit writer against fixed bytes and against the bit reader, then checks the metadata,
// header and subframe writers built on it. Writer owns one bit writer for the length of a scope,
// and its bytes and bits copy the content out for comparison. The larger tests write a sequence,
// remember what went in, and read it back through feed or through the decoder harness. Content
// must end on a byte boundary before it is taken out, so tests pad with zeros where needed.
struct Writer {
  FLAC__BitWriter *bw = FLAC__bitwriter_new();
  Writer() { FLAC__bitwriter_init(bw); }
  ~Writer() { FLAC__bitwriter_delete(bw); }
  // Needs a byte-aligned writer, because get_buffer refuses a partial byte. The result is a copy
  // and stays valid after later writes or a clear.
  Bytes bytes() {
    const FLAC__byte *p;
    size_t n;
    EXPECT_TRUE(FLAC__bitwriter_get_buffer(bw, &p, &n));
    return Bytes(p, p + n);
  }
  // Most significant bit first, the order in which the writer fills a byte: 0xAB gives 10101011.
  std::string bits() {
    Bytes b = bytes();
    std::string s;
    for (FLAC__byte x : b)
      for (int i = 7; i >= 0; --i) s += ((x >> i) & 1) ? '1' : '0';
    return s;
  }
};

TEST(BitWriter, GoldenBits) {
  {
    Writer w;
    // The bits alternate 0, 1, 0, 1, so each group of eight is 01010101, or 0x55.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(FLAC__bitwriter_write_raw_uint32(w.bw, i & 1, 1));
    EXPECT_EQ(FLAC__bitwriter_get_input_bits_unconsumed(w.bw), 32u);
    EXPECT_EQ(w.bytes(), (Bytes{0x55, 0x55, 0x55, 0x55}));
    // A write of zero bits succeeds and leaves the count at 32.
    ASSERT_TRUE(FLAC__bitwriter_write_raw_uint32(w.bw, 0, 0));
    EXPECT_EQ(FLAC__bitwriter_get_input_bits_unconsumed(w.bw), 32u);
  }
  {
    Writer w;
    FLAC__bitwriter_write_raw_uint32(w.bw, 0xABC, 12);
    const FLAC__byte *p;
    size_t n;
    // Twelve bits end in the middle of a byte, so no buffer is given. Padding adds four zeros and
    // turns ABC into AB C0.
    EXPECT_FALSE(FLAC__bitwriter_get_buffer(w.bw, &p, &n));
    FLAC__bitwriter_zero_pad_to_byte_boundary(w.bw);
    EXPECT_EQ(w.bytes(), (Bytes{0xAB, 0xC0}));
  }
  {
    Writer w;
    const FLAC__byte abc[] = {'a', 'b', 'c'};
    FLAC__bitwriter_write_byte_block(w.bw, abc, 3);
    FLAC__byte crc8;
    FLAC__uint16 crc16;
    // Asking for a checksum must not consume or alter content: the three bytes are still there
    // afterwards, and the next write continues behind them.
    ASSERT_TRUE(FLAC__bitwriter_get_write_crc8(w.bw, &crc8));
    ASSERT_TRUE(FLAC__bitwriter_get_write_crc16(w.bw, &crc16));
    EXPECT_EQ(crc8, 0x5F);
    EXPECT_EQ(crc16, 0xCADB);
    EXPECT_EQ(w.bytes().size(), 3u);
    FLAC__bitwriter_write_raw_uint32(w.bw, 'd', 8);
    EXPECT_EQ(w.bytes(), (Bytes{'a', 'b', 'c', 'd'}));
  }
  struct RiceCase {
    FLAC__int32 v;
    unsigned p;
    std::string bits;
  };
  // Signed values are folded first: v becomes 2v, or -2v - 1 when negative. The code is then the
  // folded value shifted right by p as a run of zeros, a 1, and the p low bits. So 1 with p = 2
  // folds to 2, has no zeros, and ends in 10, giving 110; 100 with p = 0 takes 200 zeros.
  for (const RiceCase &c : {RiceCase{0, 0, "1"}, RiceCase{-1, 0, "01"}, RiceCase{1, 0, "001"}, RiceCase{1, 2, "110"},
                            RiceCase{100, 0, std::string(200, '0') + "1"}}) {
    Writer w;
    ASSERT_TRUE(FLAC__bitwriter_write_rice_signed(w.bw, c.v, c.p));
    EXPECT_EQ(FLAC__bitwriter_rice_bits(c.v, c.p), c.bits.size());
    FLAC__bitwriter_zero_pad_to_byte_boundary(w.bw);
    // Comparing only the leading part drops the padding bits.
    EXPECT_EQ(w.bits().substr(0, c.bits.size()), c.bits) << c.v << " " << c.p;
  }
  {
    Writer w;
    FLAC__bitwriter_write_unary_unsigned(w.bw, 0);
    // A run of 40 zeros is longer than 32 bits, so it cannot fit in one 32-bit word.
    FLAC__bitwriter_write_unary_unsigned(w.bw, 40);
    FLAC__bitwriter_zero_pad_to_byte_boundary(w.bw);
    EXPECT_EQ(w.bits().substr(0, 42), "1" + std::string(40, '0') + "1");
  }
  struct Utf8Case {
    FLAC__uint64 v;
    Bytes bytes;
  };
  // The values sit at the edges where the coded length changes: 0x7F takes one byte and 0x80 two,
  // 0x7FF two and 0x800 three. The largest 36-bit value takes seven bytes behind a lead of 0xFE.
  for (const Utf8Case &c :
       {Utf8Case{0x7F, {0x7F}}, Utf8Case{0x80, {0xC2, 0x80}}, Utf8Case{0x7FF, {0xDF, 0xBF}},
        Utf8Case{0x800, {0xE0, 0xA0, 0x80}}, Utf8Case{0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
        Utf8Case{(FLAC__uint64{1} << 36) - 1, {0xFE, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}}}) {
    Writer w;
    ASSERT_TRUE(FLAC__bitwriter_write_utf8_uint64(w.bw, c.v));
    EXPECT_EQ(w.bytes(), c.bytes) << c.v;
    // The 32-bit function codes at most 31 bits, so the 36-bit value is left out.
    if (c.v < 0x80000000u) {
      Writer w32;
      FLAC__bitwriter_write_utf8_uint32(w32.bw, static_cast<FLAC__uint32>(c.v));
      EXPECT_EQ(w32.bytes(), c.bytes);
    }
  }
}

TEST(BitWriter, GrowsInSteps) {
  Writer w;
  // This is 8192 words of 32 bits, and the single bit after it needs one word more. The dump is
  // expected to show 9216, which is 8192 + 1024.
  FLAC__bitwriter_write_zeroes(w.bw, 8192 * 32);
  FLAC__bitwriter_write_raw_uint32(w.bw, 1, 1);
  char text[256] = {};
  // The stream is one byte shorter than the array, so the last zero stays and text is always
  // terminated.
  FILE *f = fmemopen(text, sizeof text - 1, "w");
  // Clearing drops the content but keeps the capacity, which is why the dump shows words=0 beside
  // the grown size.
  FLAC__bitwriter_clear(w.bw);
  FLAC__bitwriter_dump(w.bw, f);
  fclose(f);
  // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
  // the dump is free.
  EXPECT_EQ(std::string(text).rfind("bitwriter: capacity=9216 words=0", 0), 0u) << text;
}

// Read callback for the bit reader; client is the bytes paired with the position reached. It hands
// out at most what was asked for and returns false once nothing is left.
FLAC__bool feed(FLAC__byte buffer[], size_t *bytes, void *client) {
  auto *src = static_cast<std::pair<Bytes, size_t> *>(client);
  const size_t n = std::min(*bytes, src->first.size() - src->second);
  if (n == 0) return false;
  memcpy(buffer, src->first.data() + src->second, n);
  src->second += n;
  *bytes = n;
  return true;
}

TEST(BitWriter, TheReaderReadsBackEveryWrite) {
  // A fixed seed repeats the same sequence in every run, so a failing index points to the same
  // operation again.
  std::mt19937 rng(9);
  Writer w;
  struct Op {
    int kind;
    FLAC__uint64 v;
    unsigned width;
  };
  std::vector<Op> ops;
  std::vector<FLAC__int32> block;
  for (int i = 0; i < 4000; ++i) {
    const int kind = static_cast<int>(rng() % 6);
    const unsigned width = 1 + rng() % 32;
    Op op{kind, 0, width};
    switch (kind) {
      case 0:
        // Width 32 has its own mask because shifting a 32-bit one by 32 is undefined.
        op.v = rng() & (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1);
        FLAC__bitwriter_write_raw_uint32(w.bw, static_cast<FLAC__uint32>(op.v), width);
        break;
      case 1:
        // The arithmetic shift leaves a value that fits in width signed bits: width 8 gives -128
        // to 127. It is stored as its 32-bit pattern, and the reading side casts the same way
        // before comparing.
        op.v = static_cast<FLAC__uint32>(static_cast<FLAC__int32>(rng()) >> (32 - width));
        FLAC__bitwriter_write_raw_int32(w.bw, static_cast<FLAC__int32>(op.v), width);
        break;
      case 2:
        op.v = rng() % 70;
        FLAC__bitwriter_write_unary_unsigned(w.bw, static_cast<unsigned>(op.v));
        break;
      case 3:
        op.width = rng() % 31;
        // Values run from -2000 to 1999. With a parameter of 0, -2000 folds to 3999 and is written
        // as that many zeros, so long runs are covered too.
        op.v = static_cast<FLAC__uint32>(static_cast<FLAC__int32>(rng() % 4000) - 2000);
        FLAC__bitwriter_write_rice_signed(w.bw, static_cast<FLAC__int32>(op.v), op.width);
        break;
      case 4:
        // 32 random bits moved up by 4 and joined with 4 more fill 36 bits, the most this coding
        // holds.
        op.v = (static_cast<FLAC__uint64>(rng()) << 4 | (rng() & 15)) & ((FLAC__uint64{1} << 36) - 1);
        FLAC__bitwriter_write_utf8_uint64(w.bw, op.v);
        break;
      default: {
        op.width = rng() % 20;
        op.v = 17;
        block.assign(17, 0);
        for (auto &b : block) b = static_cast<FLAC__int32>(rng() % 600) - 300;
        FLAC__bitwriter_write_rice_signed_block(w.bw, block.data(), 17, op.width);
        // A block is the same bits as its values coded one after another, so it is logged as 17
        // single Rice operations. The continue then skips the push below, which would log the
        // block a second time.
        for (FLAC__int32 b : block) ops.push_back({3, static_cast<FLAC__uint32>(b), op.width});
        continue;
      }
    }
    ops.push_back(op);
  }
  FLAC__bitwriter_zero_pad_to_byte_boundary(w.bw);
  std::pair<Bytes, size_t> src{w.bytes(), 0};
  FLAC__BitReader *br = FLAC__bitreader_new();
  FLAC__CPUInfo cpu{};
  FLAC__bitreader_init(br, cpu, feed, &src);
  // The stream carries no marks between items, so reading must repeat the exact order and widths
  // of the writes. A failed read ends the test, as everything after it would be out of step.
  for (size_t i = 0; i < ops.size(); ++i) {
    const Op &op = ops[i];
    FLAC__uint32 u;
    FLAC__int32 s;
    unsigned un;
    int r;
    FLAC__uint64 v64;
    switch (op.kind) {
      case 0:
        ASSERT_TRUE(FLAC__bitreader_read_raw_uint32(br, &u, op.width));
        EXPECT_EQ(u, op.v) << i;
        break;
      case 1:
        ASSERT_TRUE(FLAC__bitreader_read_raw_int32(br, &s, op.width));
        EXPECT_EQ(static_cast<FLAC__uint32>(s), op.v) << i;
        break;
      case 2:
        ASSERT_TRUE(FLAC__bitreader_read_unary_unsigned(br, &un));
        EXPECT_EQ(un, op.v) << i;
        break;
      case 3:
        ASSERT_TRUE(FLAC__bitreader_read_rice_signed(br, &r, op.width));
        EXPECT_EQ(static_cast<FLAC__uint32>(r), op.v) << i;
        break;
      default:
        ASSERT_TRUE(FLAC__bitreader_read_utf8_uint64(br, &v64, nullptr, nullptr));
        EXPECT_EQ(v64, op.v) << i;
        break;
    }
  }
  FLAC__bitreader_delete(br);
}

TEST(Writers, VendorTextAndHeaderCodes) {
  FLAC__StreamMetadata *vc = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  FLAC__StreamMetadata_VorbisComment_Entry vendor{
      3, const_cast<FLAC__byte *>(reinterpret_cast<const FLAC__byte *>("abc"))};
  ASSERT_TRUE(FLAC__metadata_object_vorbiscomment_set_vendor_string(vc, vendor, true));
  Writer w;
  ASSERT_TRUE(FLAC__add_metadata_block(vc, w.bw));
  const Bytes b = w.bytes();
  // The block length is the 24-bit big-endian number behind the type byte.
  const FLAC__uint32 written = b[1] << 16 | b[2] << 8 | b[3];
  // The writer puts its own 32-character vendor text in place of the 3-character one, while
  // vc->length still counts the old text: 32 - 3 = 29.
  EXPECT_EQ(written, vc->length + 29);
  EXPECT_EQ(b.size(), 4 + written);
  // The text starts after 4 bytes of block header and 4 bytes of vendor length.
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 8 + 32), FLAC__VENDOR_STRING);
  FLAC__metadata_object_delete(vc);

  struct HeaderCase {
    FLAC__uint32 blocksize, rate;
    Bytes after_number;  // block-size and rate bytes after the coded number
    unsigned bs_code, sr_code;
  };
  // 4096 and 44100 have codes of their own and add no bytes. Other block sizes are stored less
  // one: 4095 as 0x0FFE, 100 as 99. Rates go in hertz (11025 is 0x2B11), tens of hertz (32100
  // becomes 3210, 0x0C8A) or kilohertz (200000 becomes 200). 700001 fits none of these and gets
  // code 0, which leaves the rate to STREAMINFO.
  for (const HeaderCase &c :
       {HeaderCase{4096, 44100, {}, 12, 9}, HeaderCase{4095, 11025, {0x0F, 0xFE, 0x2B, 0x11}, 7, 13},
        HeaderCase{100, 32100, {99, 0x0C, 0x8A}, 6, 14}, HeaderCase{100, 200000, {99, 200}, 6, 12},
        HeaderCase{100, 700001, {99}, 6, 0}}) {
    FLAC__FrameHeader h{};
    h.blocksize = c.blocksize;
    h.sample_rate = c.rate;
    h.channels = 2;
    h.channel_assignment = FLAC__CHANNEL_ASSIGNMENT_MID_SIDE;
    h.bits_per_sample = 16;
    h.number_type = FLAC__FRAME_NUMBER_TYPE_FRAME_NUMBER;
    h.number.frame_number = 5;
    Writer hw;
    ASSERT_TRUE(FLAC__frame_add_header(&h, hw.bw));
    const Bytes hb = hw.bytes();
    // Four fixed bytes, one for the frame number 5, the optional bytes, and the CRC-8.
    ASSERT_EQ(hb.size(), 4 + 1 + c.after_number.size() + 1) << c.blocksize;
    EXPECT_EQ(hb[0], 0xFF);
    EXPECT_EQ(hb[1], 0xF8);
    EXPECT_EQ(hb[2], c.bs_code << 4 | c.sr_code);
    EXPECT_EQ(hb[3], 0xA8);  // mid-side, 16 bits
    EXPECT_EQ(hb[4], 5);
    EXPECT_EQ(Bytes(hb.begin() + 5, hb.end() - 1), c.after_number);
    // The checksum covers every header byte before itself.
    EXPECT_EQ(hb.back(), FLAC__crc8(hb.data(), static_cast<FLAC__uint32>(hb.size() - 1)));
  }
}

// A whole stream built with the writers, one frame per subframe kind, read back by the decoder.
TEST(Writers, StreamsTheyBuildDecode) {
  constexpr unsigned kBlock = 256;
  std::mt19937 rng(4);
  // The coded block begins 32 samples in. Each sample is a multiple of 4, so its two low bits are
  // zero and the fixed subframe can drop them without loss. The peak is below 3032 * 4 = 12128,
  // within 16 bits.
  std::vector<FLAC__int32> signal(kBlock + 32);
  for (unsigned i = 0; i < signal.size(); ++i)
    signal[i] = static_cast<FLAC__int32>(3000 * std::sin(i * 0.05) + static_cast<int>(rng() % 64) - 32) * 4;

  // Each unit (the marker with STREAMINFO, then each frame) is taken out and the writer cleared, as an
  // encoder does, so that the CRC queries cover one frame.
  Writer w;
  Bytes stream;
  auto take_unit = [&] {
    const Bytes unit = w.bytes();
    stream.insert(stream.end(), unit.begin(), unit.end());
    FLAC__bitwriter_clear(w.bw);
  };
  FLAC__bitwriter_write_raw_uint32(w.bw, FLAC__STREAM_SYNC, FLAC__STREAM_SYNC_LEN);
  FLAC__StreamMetadata *si = FLAC__metadata_object_new(FLAC__METADATA_TYPE_STREAMINFO);
  // Marks the only metadata block as the last, so the decoder expects frames right after it.
  si->is_last = 1;
  si->data.stream_info = {kBlock, kBlock, 0, 0, 44100, 1, 16, 4 * kBlock, {}};
  ASSERT_TRUE(FLAC__add_metadata_block(si, w.bw));
  FLAC__metadata_object_delete(si);
  take_unit();

  FLAC__EntropyCodingMethod_PartitionedRiceContents contents;
  FLAC__format_entropy_coding_method_partitioned_rice_contents_init(&contents);
  FLAC__format_entropy_coding_method_partitioned_rice_contents_ensure_size(&contents, 2);
  // Partition order 2 cuts the 256 samples into four partitions of 64, the first one shorter by
  // the warm-up samples. Partition 1 has raw_bits set, so its residual is stored as plain 20-bit
  // numbers; the others use Rice parameter 6.
  for (unsigned p = 0; p < 4; ++p) contents.parameters[p] = 6, contents.raw_bits[p] = p == 1 ? 20 : 0;
  const FLAC__int32 *x = signal.data() + 32;
  std::vector<FLAC__int32> residual(kBlock), expected;
  // The kinds are constant, verbatim, fixed and LPC. The index doubles as the frame number, so the
  // frames are numbered 0 to 3 in order.
  for (unsigned kind = 0; kind < 4; ++kind) {
    FLAC__FrameHeader h{
        kBlock, 44100, 1, FLAC__CHANNEL_ASSIGNMENT_INDEPENDENT, 16, FLAC__FRAME_NUMBER_TYPE_FRAME_NUMBER, {kind}, 0};
    ASSERT_TRUE(FLAC__frame_add_header(&h, w.bw));
    FLAC__EntropyCodingMethod method{
        kind == 3 ? FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2 : FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE,
        {{2, &contents}}};
    std::vector<FLAC__int32> shifted(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) shifted[i] = signal[i] >> 2;  // two wasted bits
    const FLAC__int32 *sx = shifted.data() + 32;
    switch (kind) {
      case 0: {
        const FLAC__Subframe_Constant c{-77};
        ASSERT_TRUE(FLAC__subframe_add_constant(&c, 16, 0, w.bw));
        expected.insert(expected.end(), kBlock, -77);
        break;
      }
      case 1: {
        const FLAC__Subframe_Verbatim v{x};
        ASSERT_TRUE(FLAC__subframe_add_verbatim(&v, kBlock, 16, 0, w.bw));
        expected.insert(expected.end(), x, x + kBlock);
        break;
      }
      case 2: {
        // Two warm-up samples leave 254 residuals. Values are 16 - 2 = 14 bits wide, with the two
        // wasted bits declared apart; the decoder shifts them back, so x itself is expected. The
        // struct only points to residual, which is why filling it on the next line is early
        // enough.
        FLAC__Subframe_Fixed f{method, 2, {sx[0], sx[1]}, residual.data()};
        FLAC__fixed_compute_residual(sx + 2, kBlock - 2, 2, residual.data());
        ASSERT_TRUE(FLAC__subframe_add_fixed(&f, kBlock - 2, 14, 2, w.bw));
        expected.insert(expected.end(), x, x + kBlock);
        break;
      }
      default: {
        FLAC__Subframe_LPC l{};
        l.entropy_coding_method = method;
        l.order = 3;
        l.qlp_coeff_precision = 12;
        l.quantization_level = 9;
        // The prediction is (1400a - 600b + 220c) >> 9, with a the nearest earlier sample. Twelve
        // signed bits reach 2047, so 1400 fits. The prediction need not be close, since the
        // residual carries the whole difference.
        const FLAC__int32 q[3] = {1400, -600, 220};
        memcpy(l.qlp_coeff, q, sizeof q);
        memcpy(l.warmup, x, 3 * sizeof(FLAC__int32));
        l.residual = residual.data();
        FLAC__lpc_compute_residual_from_qlp_coefficients(x + 3, kBlock - 3, q, 3, 9, residual.data());
        ASSERT_TRUE(FLAC__subframe_add_lpc(&l, kBlock - 3, 16, 0, w.bw));
        expected.insert(expected.end(), x, x + kBlock);
        break;
      }
    }
    // Padding comes before the CRC-16 because the checksum covers the padded frame. It is fetched
    // before its own 16 bits are written, or it would include itself.
    ASSERT_TRUE(FLAC__bitwriter_zero_pad_to_byte_boundary(w.bw));
    FLAC__uint16 crc;
    ASSERT_TRUE(FLAC__bitwriter_get_write_crc16(w.bw, &crc));
    FLAC__bitwriter_write_raw_uint32(w.bw, crc, 16);
    take_unit();
  }
  FLAC__format_entropy_coding_method_partitioned_rice_contents_clear(&contents);
  sorvane_test::harness h(stream);
  // Native stream, with MD5 checking off because no checksum of the samples was computed for the
  // STREAMINFO above.
  ASSERT_EQ(h.init(false, false), FLAC__STREAM_DECODER_INIT_STATUS_OK);
  EXPECT_TRUE(h.run());
  // Checked besides the result of run, since the decoder reports trouble such as a bad frame
  // checksum through the error callback and can still reach the end.
  EXPECT_TRUE(h.out.errors.empty());
  ASSERT_EQ(h.out.pcm.size(), 1u);
  EXPECT_TRUE(h.out.pcm[0] == expected);
}

}  // namespace
