// Real Vorbis packets: the freedesktop sound theme Debian ships, taken out of their Ogg pages by a small
// page reader of the test's own and decoded packet by packet, so that the codec is checked on another
// encoder's codebooks, floors, residues and coupling without the file layer in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lossycodec.h"
#include "sound_files.h"

namespace {

using testsound::kSoundDir;
using testsound::read_file;
using testsound::sound_files;

struct packet {
  std::vector<uint8_t> data;
  int64_t granulepos = -1;  // the page's, on the last packet that ends on it
  bool eos = false;
};

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The packets of a single-stream Ogg file: 27-byte page headers, lacing values of 255 continuing a packet.
// Page CRCs are not checked here; the file layer's tests do that.
bool split_packets(const std::vector<uint8_t> &file, std::vector<packet> *out) {
  constexpr size_t kPageHeader = 27;
  size_t pos = 0;
  packet partial;
  while (pos < file.size()) {
    if (file.size() - pos < kPageHeader || std::memcmp(&file[pos], "OggS", 4) != 0) return false;
    const uint8_t flags = file[pos + 5];
    const int64_t granule = int64_t(le32(&file[pos + 6])) | int64_t(le32(&file[pos + 10])) << 32;
    const size_t segments = file[pos + 26];
    if (file.size() - pos < kPageHeader + segments) return false;
    const uint8_t *lacing = &file[pos + kPageHeader];
    size_t body = pos + kPageHeader + segments;
    size_t completed_here = 0;
    for (size_t s = 0; s < segments; ++s) {
      if (body + lacing[s] > file.size()) return false;
      partial.data.insert(partial.data.end(), &file[body], &file[body] + lacing[s]);
      body += lacing[s];
      if (lacing[s] < 255) {
        out->push_back(std::move(partial));
        partial = packet{};
        ++completed_here;
      }
    }
    if (completed_here > 0) {
      out->back().granulepos = granule;
      out->back().eos = (flags & 4) != 0;
    }
    pos = body;
  }
  return partial.data.empty();
}

ogg_packet as_ogg(packet &p, int64_t number) {
  ogg_packet op{};
  op.packet = p.data.data();
  op.bytes = int32_t(p.data.size());
  op.b_o_s = number == 0;
  op.e_o_s = p.eos;
  op.granulepos = p.granulepos;
  op.packetno = number;
  return op;
}

class RealVorbisPackets : public ::testing::Test {
 protected:
  void SetUp() override {
    if (sound_files().empty()) GTEST_SKIP() << "no sounds in " << kSoundDir << " (sound-theme-freedesktop)";
  }
};

TEST_F(RealVorbisPackets, HeadersAgreeWithTheIdentificationBytes) {
  for (const std::string &path : sound_files()) {
    SCOPED_TRACE(path);
    std::vector<packet> packets;
    ASSERT_TRUE(split_packets(read_file(path), &packets));
    ASSERT_GE(packets.size(), 4u);
    const std::vector<uint8_t> &id = packets[0].data;
    ASSERT_GE(id.size(), 30u);
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
    for (int h = 0; h < 3; ++h) {
      ogg_packet op = as_ogg(packets[h], h);
      if (h == 0) {
        EXPECT_EQ(vorbis_synthesis_idheader(&op), 1);
      }
      ASSERT_EQ(vorbis_synthesis_headerin(&vi, &vc, &op), 0) << "header " << h;
    }
    EXPECT_EQ(vi.channels, id[11]);
    EXPECT_EQ(uint32_t(vi.rate), le32(&id[12]));
    EXPECT_EQ(vorbis_info_blocksize(&vi, 0), 1 << (id[28] & 15));
    EXPECT_EQ(vorbis_info_blocksize(&vi, 1), 1 << (id[28] >> 4));
    ASSERT_NE(vc.vendor, nullptr);
    EXPECT_GT(std::strlen(vc.vendor), 0u);
    // An audio packet is no header.
    ogg_packet audio = as_ogg(packets[3], 3);
    EXPECT_EQ(vorbis_synthesis_headerin(&vi, &vc, &audio), OV_NOT_VORBIS);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }
}

TEST_F(RealVorbisPackets, EveryPacketDecodesToTheSamplesItsBlockSizesPromise) {
  for (const std::string &path : sound_files()) {
    SCOPED_TRACE(path);
    std::vector<packet> packets;
    ASSERT_TRUE(split_packets(read_file(path), &packets));
    ASSERT_GE(packets.size(), 4u);
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
    for (int h = 0; h < 3; ++h) {
      ogg_packet op = as_ogg(packets[h], h);
      ASSERT_EQ(vorbis_synthesis_headerin(&vi, &vc, &op), 0);
    }
    const int32_t small = vorbis_info_blocksize(&vi, 0), large = vorbis_info_blocksize(&vi, 1);
    vorbis_dsp vd;
    vorbis_block vb;
    ASSERT_EQ(vorbis_synthesis_init(&vd, &vi), 0);
    ASSERT_EQ(vorbis_block_init(&vd, &vb), 0);
    int64_t produced = 0, promised = 0, final_granule = -1;
    int32_t previous = 0;
    double energy = 0;
    bool finite = true, counts_match = true;
    int failures = 0;
    for (size_t k = 3; k < packets.size(); ++k) {
      ogg_packet op = as_ogg(packets[k], int64_t(k));
      const int32_t size = vorbis_packet_blocksize(&vi, &op);
      EXPECT_TRUE(size == small || size == large) << "packet " << k << " size " << size;
      if (vorbis_synthesis(&vb, &op) != 0 || vorbis_synthesis_blockin(&vd, &vb) != 0) {
        ++failures;
        continue;
      }
      // Each block finishes the overlap with the one before: a quarter of each block's size.
      if (previous != 0) promised += previous / 4 + size / 4;
      previous = size;
      float **pcm = nullptr;
      int n;
      while ((n = vorbis_synthesis_pcmout(&vd, &pcm)) > 0) {
        for (int c = 0; c < vi.channels; ++c)
          for (int j = 0; j < n; ++j) {
            finite = finite && std::isfinite(pcm[c][j]);
            energy += double(pcm[c][j]) * pcm[c][j];
          }
        produced += n;
        ASSERT_EQ(vorbis_synthesis_read(&vd, n), 0);
      }
      if (!packets[k].eos && produced != promised) counts_match = false;
      if (packets[k].granulepos >= 0) final_granule = packets[k].granulepos;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(finite);
    EXPECT_TRUE(counts_match);
    // The last page's position trims the final block; the stream starts at sample zero.
    EXPECT_EQ(produced, final_granule);
    EXPECT_LE(produced, promised);
    EXPECT_GT(std::sqrt(energy / double(std::max<int64_t>(1, produced) * vi.channels)), 1e-3);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }
}

}  // namespace
