// Heap behaviour: no allocation per packet once the decoder is warm, and every allocation failure
// in header parsing, synthesis set-up and comment packing reported as a failure, never as success.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_hook.h"
#include "lossycodec.h"
#include "vorbis_writer.h"

namespace {

// Channel 0 of the whole stream, decoded with a built synthesis state.
std::vector<float> decode_channel0(vorbis_dsp *vd, std::vector<testsupport::vorbis_packet> &packets) {
  vorbis_block vb;
  vorbis_block_init(vd, &vb);
  std::vector<float> out;
  for (size_t i = 3; i < packets.size(); i++) {
    ogg_packet op = testsupport::as_ogg_packet(packets[i]);
    if (vorbis_synthesis(&vb, &op) == 0) vorbis_synthesis_blockin(vd, &vb);
    float **pcm;
    int n = vorbis_synthesis_pcmout(vd, &pcm);
    if (n > 0) out.insert(out.end(), pcm[0], pcm[0] + n);
    vorbis_synthesis_read(vd, n);
  }
  vorbis_block_clear(&vb);
  return out;
}

std::vector<testsupport::vorbis_packet> stream() {
  testsupport::vorbis_stream_params p;
  p.channels = 2;
  p.frames = 20000;
  p.pattern = testsupport::block_pattern::mixed;
  return testsupport::encode_vorbis_packets(p);
}

TEST(Heap, NoAllocationPerPacketAfterWarmUp) {
  auto packets = stream();
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_info_init(&vi);
  vorbis_comment_init(&vc);
  for (int i = 0; i < 3; i++) {
    ogg_packet op = testsupport::as_ogg_packet(packets[i]);
    ASSERT_EQ(vorbis_synthesis_headerin(&vi, &vc, &op), 0);
  }
  vorbis_dsp vd;
  vorbis_block vb;
  ASSERT_EQ(vorbis_synthesis_init(&vd, &vi), 0);
  vorbis_block_init(&vd, &vb);
  uint64_t during_second_pass = 0;
  for (int pass = 0; pass < 2; pass++) {
    vorbis_synthesis_restart(&vd);
    uint64_t before = alloc_hook::allocations();
    for (size_t i = 3; i < packets.size(); i++) {
      ogg_packet op = testsupport::as_ogg_packet(packets[i]);
      ASSERT_EQ(vorbis_synthesis(&vb, &op), 0);
      ASSERT_EQ(vorbis_synthesis_blockin(&vd, &vb), 0);
      vorbis_synthesis_read(&vd, vorbis_synthesis_pcmout(&vd, nullptr));
    }
    during_second_pass = alloc_hook::allocations() - before;
  }
  EXPECT_EQ(during_second_pass, 0u);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
}

// Builds headers and a synthesis state with the n-th allocation failing (0: none); on success,
// returns channel 0 of the decode, on a reported failure nothing.
bool attempt(std::vector<testsupport::vorbis_packet> &packets, uint64_t n, std::vector<float> &decoded) {
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_info_init(&vi);
  vorbis_comment_init(&vc);
  int result = vi.codec_setup ? 0 : -1;
  alloc_hook::fail_after(n);
  for (int i = 0; i < 3 && result == 0; i++) {
    ogg_packet op = testsupport::as_ogg_packet(packets[i]);
    result = vorbis_synthesis_headerin(&vi, &vc, &op);
  }
  vorbis_dsp vd;
  bool dsp = result == 0 && vorbis_synthesis_init(&vd, &vi) == 0;
  alloc_hook::fail_after(0);
  if (dsp) {
    decoded = decode_channel0(&vd, packets);
    vorbis_dsp_clear(&vd);
  }
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return dsp;
}

TEST(Heap, EveryFailureWhileParsingAndSettingUpIsReported) {
  auto packets = stream();
  std::vector<float> reference, got;
  ASSERT_TRUE(attempt(packets, 0, reference));
  ASSERT_EQ(reference.size(), 20000u);
  uint64_t n = 1;
  for (; n < 2000; n++) {
    uint64_t before = alloc_hook::allocations();
    bool ok = attempt(packets, n, got);
    bool failure_was_hit = alloc_hook::allocations() - before >= n;
    if (ok) {
      // A success must be a whole decoder, whether or not the injected failure was reached.
      EXPECT_EQ(got, reference) << "allocation " << n;
      if (!failure_was_hit) break;
    }
  }
  EXPECT_LT(n, 2000u);
}

TEST(Heap, CommentPacketWriterOutOfMemoryFails) {
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "DESCRIPTION", std::string(600, 'x').c_str());  // makes the packer grow
  for (uint64_t n = 1; n <= 8; n++) {
    ogg_packet op;
    alloc_hook::fail_after(n);
    int r = vorbis_commentheader_out(&vc, &op);
    alloc_hook::fail_after(0);
    if (r == 0) {
      EXPECT_GT(op.bytes, 600);
      ogg_packet_clear(&op);
    } else {
      EXPECT_EQ(r, OV_INTERNAL_ERROR) << n;
      EXPECT_EQ(op.packet, nullptr);
      EXPECT_EQ(op.bytes, 0);
    }
  }
  vorbis_comment_clear(&vc);
}

}  // namespace
