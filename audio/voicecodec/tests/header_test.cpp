// The stream header: what speex_init_header writes, the packet round trip, and every refusal of
// speex_packet_to_header with its notification.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "voicecodec.h"

namespace {

// Copies the 80 bytes of a record filled by speex_init_header into a packet. The refusal and limit
// tests start from a fresh one and then change bytes in it, so a refusal can be put down to that
// change.
std::vector<char> valid_packet() {
  speex_header h;
  speex_init_header(&h, 8000, 1, &speex_nb_mode);
  std::vector<char> p(sizeof h);
  std::memcpy(p.data(), &h, sizeof h);
  return p;
}

// Overwrites four bytes in the host's byte order with no bounds check, so at + 4 must not pass the
// end of p. The highest offset used here is 64, which ends at 68 of 80.
void put32(std::vector<char> &p, size_t at, int32_t v) { std::memcpy(p.data() + at, &v, 4); }

TEST(Header, RecordLayout) {
  // The refusal cases address fields by raw byte offset, such as 40 for the mode and 48 for the
  // channels, so a changed layout would make them alter the wrong field.
  static_assert(sizeof(speex_header) == 80);
  EXPECT_EQ(offsetof(speex_header, version_text), 8u);
  EXPECT_EQ(offsetof(speex_header, mode_id), 40u);
  EXPECT_EQ(offsetof(speex_header, channel_count), 48u);
  EXPECT_EQ(offsetof(speex_header, frame_size), 56u);
  EXPECT_EQ(offsetof(speex_header, extra_headers), 68u);
}

TEST(Header, InitFillsTheFields) {
  speex_header h;
  speex_init_header(&h, 8000, 1, &speex_nb_mode);
  EXPECT_EQ(std::memcmp(h.magic, "Speex   ", 8), 0);
  EXPECT_STREQ(h.version_text, "1.2rc1");
  // The whole tail must be zero, not just the terminator, because the packet carries the record's
  // bytes as they are.
  for (size_t i = std::strlen("1.2rc1"); i < sizeof h.version_text; ++i) EXPECT_EQ(h.version_text[i], 0);
  EXPECT_EQ(h.version_id, 1);
  EXPECT_EQ(h.header_size, 80);
  EXPECT_EQ(h.sample_rate, 8000);
  EXPECT_EQ(h.mode_id, 0);
  EXPECT_EQ(h.mode_bitstream_version, 4);
  EXPECT_EQ(h.channel_count, 1);
  EXPECT_EQ(h.bitrate, -1);
  EXPECT_EQ(h.frame_size, 160);
  EXPECT_EQ(h.vbr, 0);
  EXPECT_EQ(h.frames_per_packet, 0);
  EXPECT_EQ(h.extra_headers, 0);
}

TEST(Header, PacketRoundTrip) {
  speex_header h;
  speex_init_header(&h, 8000, 2, &speex_nb_mode);
  // Two channels and two frames differ from what the plain narrowband header holds, so the trip
  // carries more than defaults.
  h.frames_per_packet = 2;
  int size = 0;
  char *packet = speex_header_to_packet(&h, &size);
  ASSERT_NE(packet, nullptr);
  ASSERT_EQ(size, 80);
  EXPECT_EQ(std::memcmp(packet, &h, 80), 0);
  speex_header *back = speex_packet_to_header(packet, size);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::memcmp(back, &h, 80), 0);
  speex_header_free(back);
  speex_header_free(packet);
}

TEST(Header, LongerPacketIsAccepted) {
  std::vector<char> p = valid_packet();
  p.resize(120, 'x');
  speex_header *h = speex_packet_to_header(p.data(), static_cast<int>(p.size()));
  ASSERT_NE(h, nullptr);
  free(h);
}

struct Refusal {
  const char *what;
  // The value 7 also acts as a marker: it selects the one-byte change to the magic instead of a
  // 32-bit write.
  size_t offset;  // field to change (ignored when cut > 0)
  int32_t value;
  int cut;  // bytes to keep, 0 = all
  const char *message;
};

class HeaderRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(HeaderRefusal, GivesNullAndOneNotification) {
  const Refusal &r = GetParam();
  std::vector<char> p = valid_packet();
  int size = static_cast<int>(p.size());
  if (r.cut > 0) {
    size = r.cut;
    p.resize(static_cast<size_t>(size));
  } else if (r.offset == 7) {
    // A 32-bit write at 7 would spill into the version text at 8, so just the last magic byte, a
    // space, is replaced.
    p[7] = 'x';
  } else {
    put32(p, r.offset, r.value);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(speex_packet_to_header(p.data(), size), nullptr);
  // Comparing the whole output also catches a second notification or any extra text.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("notification: ") + r.message + "\n");
}

constexpr char kSmall[] = "Speex header too small";
constexpr char kMagic[] = "This doesn't look like a Speex file";
constexpr char kMode[] = "Invalid mode specified in Speex header";
constexpr char kValues[] = "Invalid Speex header values";

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderRefusal,
    testing::Values(Refusal{"79 bytes", 0, 0, 79, kSmall}, Refusal{"3 bytes", 0, 0, 3, kSmall},
                    Refusal{"magic", 7, 0, 0, kMagic}, Refusal{"mode 3", 40, 3, 0, kMode},
                    Refusal{"mode -1", 40, -1, 0, kMode}, Refusal{"header size", 32, 79, 0, kValues},
                    Refusal{"rate 0", 36, 0, 0, kValues}, Refusal{"rate high", 36, 192001, 0, kValues},
                    Refusal{"channels 0", 48, 0, 0, kValues}, Refusal{"channels 5", 48, 5, 0, kValues},
                    Refusal{"frames 11", 64, 11, 0, kValues}, Refusal{"frames -1", 64, -1, 0, kValues}),
    [](const testing::TestParamInfo<Refusal> &info) {
      // GoogleTest takes only letters, digits and underscores in these names, and they must be
      // unique: "mode -1" becomes "mode__1", "mode 3" becomes "mode_3".
      std::string name = info.param.what;
      for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(Header, AcceptedLimits) {
  for (int32_t channels : {1, 2}) {
    // 0 and 10 are the accepted neighbours of the refused -1 and 11, as 192000 below is of 192001.
    for (int32_t frames : {0, 10}) {
      std::vector<char> p = valid_packet();
      put32(p, 48, channels);
      put32(p, 64, frames);
      put32(p, 36, 192000);
      speex_header *h = speex_packet_to_header(p.data(), 80);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(h->channel_count, channels);
      EXPECT_EQ(h->frames_per_packet, frames);
      free(h);
    }
  }
}

}  // namespace
