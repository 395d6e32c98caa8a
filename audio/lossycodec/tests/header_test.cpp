// The three header packets: identification rules and order, the comment header and comment calls,
// and a table of hostile setup headers that must be refused (each a known way to crash a decoder).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lossycodec.h"
#include "support/packed_bits.h"

namespace {

// Builds Vorbis header packets bit by bit and checks how the library answers them. The builders
// return a packet_bytes, which headers::in passes to vorbis_synthesis_headerin; a stream is
// accepted in the order identification, comments, setup. One setup builder serves both valid and
// broken streams, with a mutation choosing what to spoil. Later tests carry accepted headers on
// into synthesis, where they check block decoding, early calls and set-ups that cannot be started.
struct packet_bytes {
  std::vector<unsigned char> bytes;
  ogg_packet op{};
  packet_bytes(const std::function<void(oggpack *)> &fill, bool bos) : bytes(lossycodec_test::packed_bits(fill)) {
    // op points into bytes and owns nothing. A copy of this struct still points at the buffer of
    // the object it was copied from, so that object has to outlive the use of the copy.
    op.packet = bytes.data();
    op.bytes = static_cast<int32_t>(bytes.size());
    op.b_o_s = bos;
  }
};

// Writes the 7 bytes that open a header packet: the type (1 identification, 3 comments, 5 setup)
// and the word "vorbis". These types are odd, and the set low bit is what tells a header from an
// audio packet.
void magic(oggpack *w, int type) {
  oggpack_write(w, static_cast<uint32_t>(type), 8);
  for (char c : std::string("vorbis")) oggpack_write(w, static_cast<uint8_t>(c), 8);
}

// The defaults make a valid stereo stream at 44100 Hz with blocks of 2^8 = 256 and 2^11 = 2048
// samples. The exponents go out in 4 bits each, so refused values such as 14 still reach the
// parser intact. Of the three bitrates only the middle one, the nominal rate, is set.
packet_bytes id_header(int e0 = 8, int e1 = 11, uint32_t version = 0, int channels = 2, bool bos = true) {
  return packet_bytes(
      [=](oggpack *w) {
        magic(w, 1);
        oggpack_write(w, version, 32);
        oggpack_write(w, static_cast<uint32_t>(channels), 8);
        oggpack_write(w, 44100, 32);
        oggpack_write(w, 0, 32);
        oggpack_write(w, 128000, 32);
        oggpack_write(w, 0, 32);
        oggpack_write(w, static_cast<uint32_t>(e0), 4);
        oggpack_write(w, static_cast<uint32_t>(e1), 4);
        oggpack_write(w, 1, 1);
      },
      bos);
}

packet_bytes comment_header(const std::string &vendor, const std::vector<std::string> &comments) {
  return packet_bytes(
      [&](oggpack *w) {
        magic(w, 3);
        oggpack_write(w, static_cast<uint32_t>(vendor.size()), 32);
        for (char c : vendor) oggpack_write(w, static_cast<uint8_t>(c), 8);
        oggpack_write(w, static_cast<uint32_t>(comments.size()), 32);
        for (const auto &s : comments) {
          oggpack_write(w, static_cast<uint32_t>(s.size()), 32);
          for (char c : s) oggpack_write(w, static_cast<uint8_t>(c), 8);
        }
        oggpack_write(w, 1, 1);
      },
      false);
}

// Names what setup_header spoils. none and floor0 are both valid streams, one for each floor type.
// codebook_overfull passes the header parser and fails later, when synthesis builds its books, so
// it has a test of its own instead of a row in the table.
enum class mutation {
  none,
  floor0,
  codebook_zero_dimensions,
  codebook_overfull,
  time_nonzero,
  floor_type_2,
  floor0_amplitude_bits_40,
  floor0_order_0,
  floor0_book_out_of_range,
  floor1_equal_posts,
  floor1_too_many_posts,
  residue_classification_power_overflows,
  residue_too_many_stage_books,
  residue_stage_book_without_values,
  residue_type_3,
  mapping_type_1,
  mapping_reserved_bits,
  mapping_coupling_same_channel,
  mode_window_type_1,
  mode_mapping_out_of_range,
  no_framing_bit,
  truncated,
};

void book(oggpack *w, uint32_t dim, uint32_t entries, bool values) {
  oggpack_write(w, 0x564342, 24);
  oggpack_write(w, dim, 16);
  oggpack_write(w, entries, 24);
  oggpack_write(w, 0, 1);
  oggpack_write(w, 0, 1);
  // Lengths are stored minus one, so a single entry needs the special case: log2(1) is 0 and would
  // store -1. Rounding down makes 2 entries an exact one-bit code, while 3 entries also get one
  // bit each and ask for 3/2 of the code space.
  int len = entries == 1 ? 1 : static_cast<int>(std::log2(entries));
  for (uint32_t i = 0; i < entries; i++) oggpack_write(w, static_cast<uint32_t>(len - 1), 5);
  oggpack_write(w, values ? 1 : 0, 4);
  if (!values) return;
  oggpack_write(w, _float32_pack(.5f), 32);
  oggpack_write(w, _float32_pack(.5f), 32);
  oggpack_write(w, 0, 4);
  oggpack_write(w, 0, 1);
  // With minimum and step both 0.5, the one-bit values 0 and 1 decode to 0.5 and 1.0.
  for (uint32_t i = 0; i < entries; i++) oggpack_write(w, i, 1);  // dim 1: one value per entry
}

// Books: 0 = dim 1, 2 entries with values; 1 = dim 16, one entry, no values; 2 = dim 1, no values.
packet_bytes setup_header(mutation m) {
  return packet_bytes(
      [m](oggpack *w) {
        magic(w, 5);
        // Counts in this header are stored minus one, so the 0 written before the time, floor,
        // residue, mapping and mode sections means one item.
        oggpack_write(w, 3 - 1, 8);
        book(w, m == mutation::codebook_zero_dimensions ? 0 : 1, 2, true);
        book(w, 16, 1, false);
        book(w, 1, m == mutation::codebook_overfull ? 3 : 2, false);  // three one-bit codes over-fill
        oggpack_write(w, 0, 6);
        oggpack_write(w, m == mutation::time_nonzero ? 1 : 0, 16);

        oggpack_write(w, 0, 6);
        bool f0 = m == mutation::floor0 || m == mutation::floor0_amplitude_bits_40 || m == mutation::floor0_order_0 ||
                  m == mutation::floor0_book_out_of_range;
        if (m == mutation::floor_type_2) {
          oggpack_write(w, 2, 16);
        } else if (f0) {
          oggpack_write(w, 0, 16);
          oggpack_write(w, m == mutation::floor0_order_0 ? 0 : 4, 8);
          oggpack_write(w, 44100, 16);
          oggpack_write(w, 64, 16);
          // 40 fits the 6-bit field, so the parser reads it whole and has to refuse it by its
          // value.
          oggpack_write(w, m == mutation::floor0_amplitude_bits_40 ? 40 : 6, 6);
          oggpack_write(w, 100, 8);
          oggpack_write(w, 0, 4);
          oggpack_write(w, m == mutation::floor0_book_out_of_range ? 3 : 0, 8);
        } else {
          oggpack_write(w, 1, 16);
          if (m == mutation::floor1_too_many_posts) {
            oggpack_write(w, 31, 5);
            for (int i = 0; i < 31; i++) oggpack_write(w, 0, 4);
            oggpack_write(w, 7, 3);  // class 0: 8 posts per partition, 248 in all
            oggpack_write(w, 0, 2);
            oggpack_write(w, 0, 8);
            oggpack_write(w, 0, 2);
            oggpack_write(w, 12, 4);
            // The positions 1 to 248 are all different and fit in 12 bits, so this case fails on
            // the number of posts and not on a repeated one.
            for (int i = 0; i < 248; i++) oggpack_write(w, static_cast<uint32_t>(i + 1), 12);
          } else if (m == mutation::floor1_equal_posts) {
            oggpack_write(w, 1, 5);
            oggpack_write(w, 0, 4);
            oggpack_write(w, 1, 3);  // class 0: 2 posts
            oggpack_write(w, 0, 2);
            oggpack_write(w, 0, 8);
            oggpack_write(w, 0, 2);
            oggpack_write(w, 8, 4);
            oggpack_write(w, 100, 8);
            oggpack_write(w, 100, 8);
          } else {
            // No partitions: the curve has just its two end posts, at 0 and 2^8 = 256, and needs
            // no book.
            oggpack_write(w, 0, 5);
            oggpack_write(w, 0, 2);
            oggpack_write(w, 8, 4);
          }
        }

        oggpack_write(w, 0, 6);
        oggpack_write(w, m == mutation::residue_type_3 ? 3 : 2, 16);
        // Residue covers values 0 to 64 in partitions of 8.
        oggpack_write(w, 0, 24);
        oggpack_write(w, 64, 24);
        oggpack_write(w, 8 - 1, 24);
        if (m == mutation::residue_classification_power_overflows || m == mutation::residue_too_many_stage_books) {
          oggpack_write(w, 63, 6);  // 64 classifications
          // The class book codes one class per dimension, so it needs classifications^dim
          // combinations. Book 1 has 16 dimensions and 64^16 = 2^96 overflows an integer; book 0
          // has one dimension, which leaves the stage book count as the thing to refuse.
          oggpack_write(w, m == mutation::residue_classification_power_overflows ? 1 : 0, 8);
          for (int i = 0; i < 64; i++) {
            if (m == mutation::residue_too_many_stage_books) {
              // Three low bits, a flag and five high bits switch on all 8 stages of the class, so
              // 64 classes ask for 64 * 8 = 512 book numbers, written after the loop.
              oggpack_write(w, 7, 3);
              oggpack_write(w, 1, 1);
              oggpack_write(w, 31, 5);
            } else {
              oggpack_write(w, 0, 4);
            }
          }
          if (m == mutation::residue_too_many_stage_books)
            for (int i = 0; i < 512; i++) oggpack_write(w, 0, 8);
        } else {
          // Two classifications, coded by book 0 with its 2 entries. Class 0 has no stages; class
          // 1 has stage 0 alone, so a single stage book number follows. Book 2 exists but carries
          // no values, so that case tests more than a range check.
          oggpack_write(w, 1, 6);
          oggpack_write(w, 0, 8);
          oggpack_write(w, 0, 4);
          oggpack_write(w, 1, 4);
          oggpack_write(w, m == mutation::residue_stage_book_without_values ? 2 : 0, 8);
        }

        oggpack_write(w, 0, 6);
        oggpack_write(w, m == mutation::mapping_type_1 ? 1 : 0, 16);
        oggpack_write(w, 0, 1);
        if (m == mutation::mapping_coupling_same_channel) {
          // One coupling step. With two channels a channel number takes one bit, and both the
          // magnitude and the angle name channel 1.
          oggpack_write(w, 1, 1);
          oggpack_write(w, 0, 8);
          oggpack_write(w, 1, 1);
          oggpack_write(w, 1, 1);
        } else {
          oggpack_write(w, 0, 1);
        }
        oggpack_write(w, m == mutation::mapping_reserved_bits ? 1 : 0, 2);
        oggpack_write(w, 0, 8);
        oggpack_write(w, 0, 8);
        oggpack_write(w, 0, 8);

        oggpack_write(w, 0, 6);
        // The single mode uses the short block, so audio packets for this setup decode as blocks
        // of 256 samples with the default identification header.
        oggpack_write(w, 0, 1);
        oggpack_write(w, m == mutation::mode_window_type_1 ? 1 : 0, 16);
        oggpack_write(w, 0, 16);
        oggpack_write(w, m == mutation::mode_mapping_out_of_range ? 1 : 0, 8);
        if (m != mutation::no_framing_bit && m != mutation::truncated) oggpack_write(w, 1, 1);
        // Cuts the 8-bit mapping number and 4 bits of the field before it. 12 bits are more than
        // the 7 that padding to a whole byte could give back, so the parser must run out of data.
        if (m == mutation::truncated) oggpack_writetrunc(w, oggpack_bits(w) - 12);
      },
      false);
}

// Owns the info and comment structs for one stream. A refused header may already have cleared
// them, so the destructor relies on clearing twice being allowed.
struct headers {
  vorbis_info vi;
  vorbis_comment vc;
  headers() {
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
  }
  ~headers() {
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }
  // The packet is gone when the call returns, yet tests go on reading vi and vc, so what the
  // parser keeps has to be its own copy.
  int in(packet_bytes p) { return vorbis_synthesis_headerin(&vi, &vc, &p.op); }
};

struct id_case {
  int e0, e1;
  uint32_t version;
  int channels;
  int expected;
};

class IdHeader : public ::testing::TestWithParam<id_case> {};

TEST_P(IdHeader, BlockSizesVersionAndChannels) {
  const id_case &c = GetParam();
  headers h;
  EXPECT_EQ(h.in(id_header(c.e0, c.e1, c.version, c.channels)), c.expected);
  if (c.expected == 0) {
    EXPECT_EQ(vorbis_info_blocksize(&h.vi, 0), 1 << c.e0);
    EXPECT_EQ(vorbis_info_blocksize(&h.vi, 1), 1 << c.e1);
    EXPECT_EQ(h.vi.bitrate_nominal, 128000);
  } else {
    // The packet carried 44100, so a zero shows that a refused header leaves no half-filled info
    // behind.
    EXPECT_EQ(h.vi.rate, 0);
  }
}

// Exponents 6 and 13 are the accepted limits, 64 and 8192 samples; 5 and 14 lie just outside. 9
// with 8 fails because the short block would be longer than the long one.
INSTANTIATE_TEST_SUITE_P(Cases, IdHeader,
                         ::testing::Values(id_case{6, 13, 0, 2, 0}, id_case{5, 13, 0, 2, OV_BAD_HEADER},
                                           id_case{8, 14, 0, 2, OV_BAD_HEADER}, id_case{9, 8, 0, 2, OV_BAD_HEADER},
                                           id_case{8, 11, 1, 2, OV_BAD_VERSION}, id_case{8, 11, 0, 0, OV_BAD_HEADER}));

TEST(Headers, OrderIsEnforced) {
  {
    // One object takes the whole sequence on purpose: a header refused for coming at the wrong
    // time must leave the state as it was, so the right one is still accepted afterwards.
    headers h;
    EXPECT_EQ(h.in(comment_header("v", {})), OV_BAD_HEADER);
    EXPECT_EQ(h.in(id_header(8, 11, 0, 2, false)), OV_BAD_HEADER);  // no begin-of-stream flag
    EXPECT_EQ(h.in(id_header()), 0);
    EXPECT_EQ(h.in(id_header()), OV_BAD_HEADER);  // a second identification header
    EXPECT_EQ(h.in(setup_header(mutation::none)), OV_BAD_HEADER);  // before the comments
    EXPECT_EQ(h.in(comment_header("v", {})), 0);
    EXPECT_EQ(h.in(setup_header(mutation::none)), 0);
  }
  headers h;
  packet_bytes junk([](oggpack *w) { oggpack_write(w, 0x01424242, 32); }, true);
  EXPECT_EQ(h.in(junk), OV_NOT_VORBIS);
  EXPECT_EQ(vorbis_synthesis_headerin(&h.vi, &h.vc, nullptr), OV_BAD_HEADER);
  packet_bytes id = id_header();
  // This call answers yes or no, 1 or 0, and not with an error code.
  EXPECT_EQ(vorbis_synthesis_idheader(&id.op), 1);
  EXPECT_EQ(vorbis_synthesis_idheader(&junk.op), 0);
}

TEST(Comments, HeaderRulesAndQueries) {
  {
    headers h;
    ASSERT_EQ(h.in(id_header()), 0);
    // vendor length = packet bytes - 7: refused
    packet_bytes bad(
        [](oggpack *w) {
          magic(w, 3);
          // Claims 12 vendor bytes where 8 remain. 12 is also 19 - 7, so a check that subtracts
          // just the opening 7 bytes would let it through; the limit has to count what is left
          // after the length field.
          oggpack_write(w, 7 + 4 + 8 - 7, 32);
          for (int i = 0; i < 8; i++) oggpack_write(w, 'x', 8);
        },
        false);
    ASSERT_EQ(bad.bytes.size(), 19u);
    EXPECT_EQ(h.in(bad), OV_BAD_HEADER);
    EXPECT_EQ(h.vc.vendor, nullptr);
    EXPECT_EQ(h.in(comment_header("", {})), 0);
    ASSERT_NE(h.vc.vendor, nullptr);
    EXPECT_STREQ(h.vc.vendor, "");
  }
  headers h;
  ASSERT_EQ(h.in(id_header()), 0);
  // Tags match without regard to case and must match whole, up to the '='. The three artist
  // entries are numbered 0 to 2 in stream order, so index 3 finds nothing, "ARTISTS" is not
  // counted, and "ART" matches none.
  ASSERT_EQ(h.in(comment_header("me", {"ARTIST=one", "Title=t", "artist=two", "ArTiSt=three", "ARTISTS=no"})), 0);
  EXPECT_EQ(h.vc.comments, 5);
  EXPECT_STREQ(vorbis_comment_query(&h.vc, "artist", 1), "two");
  EXPECT_STREQ(vorbis_comment_query(&h.vc, "Artist", 2), "three");
  EXPECT_EQ(vorbis_comment_query(&h.vc, "artist", 3), nullptr);
  EXPECT_EQ(vorbis_comment_query(&h.vc, "ART", 0), nullptr);
  EXPECT_EQ(vorbis_comment_query_count(&h.vc, "ARTIST"), 3);

  vorbis_comment vc;
  vorbis_comment_init(&vc);
  ogg_packet op;
  ASSERT_EQ(vorbis_commentheader_out(&vc, &op), 0);
  // Opening 7 bytes, vendor length, 32 vendor characters, comment count, and one byte for the
  // framing bit: 48 in all.
  EXPECT_EQ(op.bytes, 7 + 4 + 32 + 4 + 1);
  EXPECT_EQ(op.packetno, 1);
  // The packet built by vorbis_commentheader_out belongs to the caller, so it is released here
  // before op is filled again below.
  ogg_packet_clear(&op);
  vorbis_comment_add(&vc, "A=1");
  vorbis_comment_add_tag(&vc, "B", "two");
  EXPECT_EQ(vc.comments, 2);
  // The list keeps a null entry after the last comment.
  EXPECT_EQ(vc.user_comments[2], nullptr);
  EXPECT_STREQ(vorbis_comment_query(&vc, "b", 0), "two");
  ASSERT_EQ(vorbis_commentheader_out(&vc, &op), 0);
  headers back;
  ASSERT_EQ(back.in(id_header()), 0);
  EXPECT_EQ(vorbis_synthesis_headerin(&back.vi, &back.vc, &op), 0);
  EXPECT_STREQ(back.vc.vendor, "Vellum.Org lossycodec I 20090709");
  EXPECT_STREQ(back.vc.user_comments[1], "B=two");
  ogg_packet_clear(&op);
  vorbis_comment_clear(&vc);
  vorbis_comment_clear(nullptr);
  EXPECT_STREQ(vorbis_version_string(), "Vellum.Org lossycodec 1.2.3");
}

// name becomes part of the test's name, so it must be unique and hold just letters, digits and
// underscores.
struct setup_case {
  const char *name;
  mutation m;
  int expected;
};

class SetupHeaders : public ::testing::TestWithParam<setup_case> {};

TEST_P(SetupHeaders, RefusedOrAccepted) {
  headers h;
  ASSERT_EQ(h.in(id_header()), 0);
  ASSERT_EQ(h.in(comment_header("v", {})), 0);
  EXPECT_EQ(h.in(setup_header(GetParam().m)), GetParam().expected);
  if (GetParam().expected != 0) {
    EXPECT_EQ(h.vi.rate, 0);  // a refused setup header clears the info
    EXPECT_EQ(h.vi.codec_setup, nullptr);
    return;
  }
  // An accepted stream builds a synthesis state and survives an arbitrary audio packet.
  vorbis_dsp vd;
  vorbis_block vb;
  ASSERT_EQ(vorbis_synthesis_init(&vd, &h.vi), 0);
  vorbis_block_init(&vd, &vb);
  // The first byte is 0x80, whose low bit is 0, so the packet counts as audio; the rest is
  // arbitrary data.
  std::vector<unsigned char> audio = {0x40 << 1, 0x5a, 0xff, 0x13, 0x77, 0x00, 0x81, 0x42};
  // Output comes from overlapping neighbouring blocks, so the first round has nothing to overlap
  // with and further rounds are needed to get samples to check.
  for (int round = 0; round < 3; round++) {
    ogg_packet op{};
    op.packet = audio.data();
    op.bytes = static_cast<int32_t>(audio.size());
    op.packetno = 3 + round;
    EXPECT_EQ(vorbis_synthesis(&vb, &op), 0);
    EXPECT_EQ(vorbis_synthesis_blockin(&vd, &vb), 0);
    float **pcm;
    int n = vorbis_synthesis_pcmout(&vd, &pcm);
    for (int c = 0; c < h.vi.channels; c++)
      for (int i = 0; i < n; i++) ASSERT_TRUE(std::isfinite(pcm[c][i]));
    // Takes exactly what pcmout offered; asking for more than is ready is an error.
    vorbis_synthesis_read(&vd, n);
  }
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetupHeaders,
    ::testing::Values(
        setup_case{"valid_floor1", mutation::none, 0}, setup_case{"valid_floor0", mutation::floor0, 0},
        setup_case{"codebook_zero_dimensions", mutation::codebook_zero_dimensions, OV_BAD_HEADER},
        setup_case{"time_nonzero", mutation::time_nonzero, OV_BAD_HEADER},
        setup_case{"floor_type_2", mutation::floor_type_2, OV_BAD_HEADER},
        setup_case{"floor0_amplitude_bits_40", mutation::floor0_amplitude_bits_40, OV_BAD_HEADER},
        setup_case{"floor0_order_0", mutation::floor0_order_0, OV_BAD_HEADER},
        setup_case{"floor0_book_out_of_range", mutation::floor0_book_out_of_range, OV_BAD_HEADER},
        setup_case{"floor1_equal_posts", mutation::floor1_equal_posts, OV_BAD_HEADER},
        setup_case{"floor1_too_many_posts", mutation::floor1_too_many_posts, OV_BAD_HEADER},
        setup_case{"residue_classification_power_overflows", mutation::residue_classification_power_overflows,
                   OV_BAD_HEADER},
        setup_case{"residue_too_many_stage_books", mutation::residue_too_many_stage_books, OV_BAD_HEADER},
        setup_case{"residue_stage_book_without_values", mutation::residue_stage_book_without_values, OV_BAD_HEADER},
        setup_case{"residue_type_3", mutation::residue_type_3, OV_BAD_HEADER},
        setup_case{"mapping_type_1", mutation::mapping_type_1, OV_BAD_HEADER},
        setup_case{"mapping_reserved_bits", mutation::mapping_reserved_bits, OV_BAD_HEADER},
        setup_case{"mapping_coupling_same_channel", mutation::mapping_coupling_same_channel, OV_BAD_HEADER},
        setup_case{"mode_window_type_1", mutation::mode_window_type_1, OV_BAD_HEADER},
        setup_case{"mode_mapping_out_of_range", mutation::mode_mapping_out_of_range, OV_BAD_HEADER},
        setup_case{"no_framing_bit", mutation::no_framing_bit, OV_BAD_HEADER},
        setup_case{"truncated", mutation::truncated, OV_BAD_HEADER}),
    [](const ::testing::TestParamInfo<setup_case> &info) { return std::string(info.param.name); });

TEST(Synthesis, NeedsTheSetupHeader) {
  headers h;
  ASSERT_EQ(h.in(id_header()), 0);
  ASSERT_EQ(h.in(comment_header("v", {})), 0);
  ASSERT_EQ(h.in(comment_header("again", {})), 0);  // a second comment header in the setup's place
  vorbis_dsp vd;
  // The second comment header was accepted but brought no books or modes, so synthesis cannot
  // start and a packet's mode cannot be looked up.
  EXPECT_EQ(vorbis_synthesis_init(&vd, &h.vi), 1);
  unsigned char audio = 0;
  ogg_packet op{};
  op.packet = &audio;
  op.bytes = 1;
  EXPECT_EQ(vorbis_packet_blocksize(&h.vi, &op), OV_BAD_PACKET);
}

TEST(Synthesis, ASetUpThatCannotBuildABookFailsEveryTime) {
  // The stored book reads well but its lengths over-fill the code, so no decoder can be built from it.
  // A second try must fail the same way, not decode with books left unbuilt by the first.
  headers h;
  ASSERT_EQ(h.in(id_header()), 0);
  ASSERT_EQ(h.in(comment_header("v", {})), 0);
  ASSERT_EQ(h.in(setup_header(mutation::codebook_overfull)), 0);
  for (int attempt = 0; attempt < 3; attempt++) {
    vorbis_dsp vd;
    EXPECT_EQ(vorbis_synthesis_init(&vd, &h.vi), 1) << attempt;
    // Clearing must also work on a state whose init failed.
    vorbis_dsp_clear(&vd);
  }
}

TEST(Synthesis, PacketChecksAndEarlyOutput) {
  headers h;
  ASSERT_EQ(h.in(id_header()), 0);
  ASSERT_EQ(h.in(comment_header("v", {})), 0);
  ASSERT_EQ(h.in(setup_header(mutation::none)), 0);
  vorbis_dsp vd;
  vorbis_block vb;
  ASSERT_EQ(vorbis_synthesis_init(&vd, &h.vi), 0);
  vorbis_block_init(&vd, &vb);
  EXPECT_EQ(vorbis_synthesis_pcmout(&vd, nullptr), 0);
  packet_bytes header = id_header();
  EXPECT_EQ(vorbis_packet_blocksize(&h.vi, &header.op), OV_NOT_AUDIO);
  EXPECT_EQ(vorbis_synthesis(&vb, &header.op), OV_NOT_AUDIO);
  unsigned char empty = 0;
  ogg_packet op{};
  op.packet = &empty;
  op.bytes = 1;
  // The low bit 0 marks audio, and a single mode needs no bits to select it. That mode uses the
  // short block: 2^8 = 256.
  EXPECT_EQ(vorbis_packet_blocksize(&h.vi, &op), 256);
  EXPECT_EQ(vorbis_synthesis_blockin(&vd, nullptr), OV_BAD_ARGUMENT);
  // Compares addresses: the window comes from the shared tables and is not a copy.
  EXPECT_EQ(vorbis_window(&vd, 0), _vorbis_window_get(2));
  EXPECT_EQ(vorbis_synthesis_read(&vd, 1), OV_BAD_ARGUMENT);  // nothing is ready
  EXPECT_EQ(vorbis_synthesis_read(&vd, 0), 0);
  // The flag lives in the info, not in vd, so it is put back to 0 before going on.
  EXPECT_EQ(vorbis_synthesis_halfrate(&h.vi, 1), 0);
  EXPECT_EQ(vorbis_synthesis_halfrate_p(&h.vi), 1);
  EXPECT_EQ(vorbis_synthesis_halfrate(&h.vi, 0), 0);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_dsp_clear(nullptr);

  // A 64-sample short block has no window of its own and cannot be halved.
  headers small;
  ASSERT_EQ(small.in(id_header(6, 11)), 0);
  ASSERT_EQ(small.in(comment_header("v", {})), 0);
  ASSERT_EQ(small.in(setup_header(mutation::none)), 0);
  EXPECT_EQ(vorbis_synthesis_halfrate(&small.vi, 1), -1);
  // vd was cleared above, so it can be initialised again for the second stream.
  ASSERT_EQ(vorbis_synthesis_init(&vd, &small.vi), 0);
  EXPECT_EQ(vorbis_window(&vd, 0), nullptr);
  EXPECT_NE(vorbis_window(&vd, 1), nullptr);
  vorbis_dsp_clear(&vd);
}

TEST(Time, GranulePositionsInSeconds) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  vi.rate = 48000;
  vorbis_dsp v{};
  v.vi = &vi;
  EXPECT_DOUBLE_EQ(vorbis_granule_time(&v, 0), 0.0);
  EXPECT_DOUBLE_EQ(vorbis_granule_time(&v, 24000), 0.5);
  // 48000 * 3600 * 30 = 5184000000, more than 2^32 = 4294967296.
  EXPECT_DOUBLE_EQ(vorbis_granule_time(&v, int64_t{48000} * 3600 * 30), 3600.0 * 30) << "past 32 bits";
  // -1 is passed through as a marker and not divided by the rate.
  EXPECT_EQ(vorbis_granule_time(&v, -1), -1) << "no position";
  vorbis_info_clear(&vi);
}

}  // namespace
