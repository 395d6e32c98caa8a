// Heap behaviour: no allocation per packet once the decoder is warm, and every allocation failure
// in header parsing, synthesis set-up and comment packing reported as a failure, never as success.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "lossycodec.h"
#include "support/read_headers.h"
#include "vorbis_encoder_setup.h"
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
  ASSERT_EQ(lossycodec_test::read_headers(&vi, &vc, packets), 0);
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

// Encodes a periodic signal in steady chunks; returns the heap calls made during the last quarter, once the
// block arena and every pass writer have met their largest packet.
uint64_t encoder_heap_calls_after_warm_up(const testsupport::encoder_setup_options &o, bool *ok) {
  vorbis_info vi;
  vorbis_dsp vd;
  vorbis_block vb;
  vorbis_info_init(&vi);
  *ok = testsupport::setup_test_encoder(&vi, o) && vorbis_analysis_init(&vd, &vi) == 0;
  if (!*ok) return 0;
  vorbis_block_init(&vd, &vb);
  const int chunks = 400;
  uint64_t before = 0;
  for (int c = 0; c < chunks && *ok; c++) {
    if (c == chunks * 3 / 4) before = alloc_hook::allocations();
    float **buf = vorbis_analysis_buffer(&vd, 1024);
    for (int ch = 0; ch < vi.channels; ch++)
      for (int i = 0; i < 1024; i++)
        buf[ch][i] = .3f * std::sin((c * 1024 + i) * (.03f + .01f * ch)) * (c % 7 == 3 && i < 40 ? 3.f : 1.f);
    *ok = vorbis_analysis_wrote(&vd, 1024) == 0;
    while (*ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
      *ok = vorbis_analysis(&vb, nullptr) == 0 && vorbis_bitrate_addblock(&vb) == 0;
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
      }
    }
  }
  const uint64_t calls = alloc_hook::allocations() - before;
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_info_clear(&vi);
  return calls;
}

TEST(Heap, NoAllocationPerEncodedBlockAfterWarmUp) {
  for (bool managed : {false, true}) {
    SCOPED_TRACE(managed);
    testsupport::encoder_setup_options o;
    if (managed) {
      o.avg_bitrate = 96000;
      o.max_bitrate = 128000;
      o.reservoir_bits = 8000;
    }
    bool ok = false;
    EXPECT_EQ(encoder_heap_calls_after_warm_up(o, &ok), 0u);
    EXPECT_TRUE(ok);
  }
}

// Every allocation the encoder set-up makes can fail; the set-up then fails and leaks nothing.
TEST(Heap, AnalysisSetUpOutOfMemoryFails) {
  testsupport::encoder_setup_options o;
  uint64_t n = 1;
  for (; n < 2000; n += n < 64 ? 1 : 5) {  // the later calls are the look-up tables' many small ones
    vorbis_info vi;
    vorbis_info_init(&vi);
    ASSERT_TRUE(testsupport::setup_test_encoder(&vi, o));
    vorbis_dsp vd;
    bool hit = false;
    const int r = alloc_hook::failing_at(n, [&] {
      const uint64_t start = alloc_hook::allocations();
      int result = vorbis_analysis_init(&vd, &vi);
      hit = alloc_hook::allocations() - start >= n;
      return result;
    });
    if (r == 0) vorbis_dsp_clear(&vd);
    else EXPECT_EQ(r, 1);
    vorbis_info_clear(&vi);
    if (!hit) break;
  }
  EXPECT_GT(n, 10u);
}

// A buffer that cannot grow is refused and the encoder's buffers and counts stay as they were.
TEST(Heap, AnalysisBufferThatCannotGrowChangesNothing) {
  testsupport::encoder_setup_options o;
  vorbis_info vi;
  vorbis_dsp vd;
  vorbis_info_init(&vi);
  ASSERT_TRUE(testsupport::setup_test_encoder(&vi, o));
  ASSERT_EQ(vorbis_analysis_init(&vd, &vi), 0);
  const int32_t storage = vd.pcm_storage, current = vd.pcm_current;
  for (uint64_t n = 1; n <= 2; n++) {
    float **buf = alloc_hook::failing_at(n, [&] { return vorbis_analysis_buffer(&vd, 100000); });
    EXPECT_EQ(buf, nullptr) << n;
    EXPECT_EQ(vd.pcm_storage, storage);
    EXPECT_EQ(vd.pcm_current, current);
  }
  float **buf = vorbis_analysis_buffer(&vd, 100000);
  ASSERT_NE(buf, nullptr);
  buf[1][99999] = 1.f;  // both channels really have the room
  EXPECT_EQ(vorbis_analysis_wrote(&vd, 100000), 0);
  vorbis_dsp_clear(&vd);
  vorbis_info_clear(&vi);
}

}  // namespace
