// The FLAC decoder: FLAC streams from the test-side writer through the hub, in the formats, buffer sizes
// and seeks the decoder promises; Debian's real sounds written as FLAC; and the binding of every FLAC
// call of the hub to sorvane, whatever other FLAC library the process holds.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <string>

#include "flac_writer.h"
#include "lossyfile.h"
#include "sorvane.h"
#include "sound_files.h"
#include "support/hub_fixture.h"

namespace {

using namespace hubtest;
namespace tf = testsupport::flac;
using Pcm = std::vector<std::vector<int32_t>>;

class Flac : public Hub {};

bytes flac_bytes(const tf::params &p, const Pcm &pcm) { return tf::write(p, pcm).bytes; }

// What the hub promises for a stream of `bits`: 8-bit signed for up to 8 bits, else 16-bit big-endian.
bytes expected_output(const Pcm &pcm, unsigned bits) {
  bytes out;
  for (size_t i = 0; i < pcm[0].size(); ++i) {
    for (const auto &ch : pcm) {
      const int32_t v = ch[i];
      if (bits <= 8) {
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) << (8 - bits)));
      } else {
        const int32_t w = bits < 16 ? static_cast<int32_t>(static_cast<uint32_t>(v) << (16 - bits)) : v >> (bits - 16);
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> 8));
        out.push_back(static_cast<uint8_t>(w));
      }
    }
  }
  return out;
}

TEST_F(Flac, EachReadIsOneFrame) {
  tf::params p;
  const Pcm pcm = tf::test_signal(2, 3 * 4096, 16, 1);
  Tone_Sample *s = open_bytes(flac_bytes(p, pcm), nullptr, nullptr, 16384);
  ASSERT_NE(s, nullptr) << error_text();
  EXPECT_EQ(decoder_name(s), "Free Lossless Audio Codec");
  EXPECT_EQ(s->actual.format, AUDIO_S16MSB);
  EXPECT_EQ(s->actual.channels, 2);
  EXPECT_EQ(s->actual.rate, 44100u);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_CANSEEK);
  EXPECT_EQ(Tone_Decode(s), 16384u);
  Tone_FreeSample(s);
}

TEST_F(Flac, WidthsBecomeEightOrSixteenBits) {
  for (unsigned bits : {4u, 8u, 12u, 16u, 20u, 24u}) {
    SCOPED_TRACE(bits);
    tf::params p;
    p.bps = bits;
    p.block_sizes = {1152};
    const Pcm pcm = tf::test_signal(2, 5000, bits, 2);
    Tone_Sample *s = open_bytes(flac_bytes(p, pcm), "flac", nullptr, 1000);
    ASSERT_NE(s, nullptr) << error_text();
    EXPECT_EQ(s->actual.format, bits <= 8 ? AUDIO_S8 : AUDIO_S16MSB);
    EXPECT_EQ(decode_stepwise(s), expected_output(pcm, bits));
    EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_EOF);
    Tone_FreeSample(s);
  }
}

TEST_F(Flac, ConvertedOutputGrowsTheDecoderBuffer) {
  // 8-bit FLAC read as 16-bit: the conversion doubles the bytes, so the decoder's buffer is half the
  // sample's, and a frame larger than it enlarges both.
  tf::params p;
  p.bps = 8;
  p.channels = 1;
  p.block_sizes = {4096};
  const Pcm pcm = tf::test_signal(1, 3 * 4096, 8, 2);
  Tone_AudioInfo want{AUDIO_S16MSB, 1, 44100};
  Tone_Sample *s = open_bytes(flac_bytes(p, pcm), nullptr, &want, 5000);
  ASSERT_NE(s, nullptr) << error_text();
  const uint32_t n = Tone_Decode(s);
  EXPECT_EQ(n, 8192u);
  const bytes raw = expected_output(pcm, 8);
  const auto *out = static_cast<const uint8_t *>(s->buffer);
  for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(out[2 * i], raw[i]) << i;
  Tone_FreeSample(s);
}

TEST_F(Flac, SeeksLandOnTheirSample) {
  tf::params p;
  const size_t total = 10 * 44100;
  const Pcm pcm = tf::test_signal(2, total, 16, 4);
  Tone_Sample *s = open_bytes(flac_bytes(p, pcm), nullptr, nullptr, 4096 * 4);
  ASSERT_NE(s, nullptr) << error_text();
  ASSERT_EQ(Tone_Seek(s, 2500), 1) << error_text();
  const bytes after = decode_stepwise(s);
  const Pcm tail = {std::vector<int32_t>(pcm[0].begin() + 110250, pcm[0].end()),
                    std::vector<int32_t>(pcm[1].begin() + 110250, pcm[1].end())};
  EXPECT_EQ(after, expected_output(tail, 16)) << "the frame holding the target is not lost";
  EXPECT_EQ(Tone_Rewind(s), 1);
  EXPECT_EQ(decode_stepwise(s), expected_output(pcm, 16));
  EXPECT_EQ(Tone_Seek(s, 100000), 0) << "past the end";
  EXPECT_EQ(error_text(), "FLAC: Couldn't seek.");
  Tone_FreeSample(s);
}

TEST_F(Flac, OpeningRefusals) {
  tf::params p;
  p.id3 = true;
  const bytes tagged = flac_bytes(p, tf::test_signal(2, 5000, 16, 4));
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_FLAC, tagged, nullptr), "FLAC: Not a FLAC stream.");
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_FLAC, tagged, "flac"), "opened");
  tf::params bare;
  bare.streaminfo = false;
  EXPECT_EQ(refusal(__Tone_DecoderFunctions_FLAC, flac_bytes(bare, tf::test_signal(2, 100, 16, 1)), "fla"),
            "FLAC: No metadata found. Not a FLAC stream?");
}

TEST_F(Flac, FrameChannelsMustMatchStreaminfo) {
  tf::params p;
  p.channels = 1;
  bytes mono = flac_bytes(p, tf::test_signal(1, 5000, 16, 4));
  p.channels = 2;
  const tf::stream stereo = tf::write(p, tf::test_signal(2, 5000, 16, 4));
  // STREAMINFO of the mono stream in front of stereo frames.
  const size_t audio = stereo.frame_offsets[0];
  bytes mixed(mono.begin(), mono.begin() + static_cast<long>(audio));
  mixed.insert(mixed.end(), stereo.bytes.begin() + static_cast<long>(audio), stereo.bytes.end());
  Tone_Sample *s = open_bytes(mixed, nullptr);
  ASSERT_NE(s, nullptr) << error_text();
  EXPECT_EQ(Tone_Decode(s), 0u);
  EXPECT_TRUE(s->flags & TONE_SAMPLEFLAG_ERROR);
  EXPECT_EQ(error_text(), "FLAC: Frame format differs from STREAMINFO.");
  Tone_FreeSample(s);
}

// A WAV file's PCM (16- or 24-bit), per channel.
Pcm read_wav(const bytes &file, unsigned *bits, uint32_t *rate) {
  Pcm pcm;
  size_t at = 12;
  unsigned channels = 0;
  while (at + 8 <= file.size()) {
    const uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 |
                          static_cast<uint32_t>(file[at + 7]) << 24;
    const uint8_t *body = file.data() + at + 8;
    if (memcmp(file.data() + at, "fmt ", 4) == 0) {
      channels = body[2] | body[3] << 8;
      *rate = body[4] | body[5] << 8 | body[6] << 16 | static_cast<uint32_t>(body[7]) << 24;
      *bits = body[14] | body[15] << 8;
    } else if (memcmp(file.data() + at, "data", 4) == 0) {
      const unsigned width = *bits / 8;
      const size_t frames = std::min<size_t>(size, file.size() - at - 8) / (width * channels);
      pcm.assign(channels, std::vector<int32_t>(frames));
      for (size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c) {
          const uint8_t *b = body + (i * channels + c) * width;
          uint32_t v = 0;
          for (unsigned k = 0; k < width; ++k) v |= static_cast<uint32_t>(b[k]) << (8 * k);
          pcm[c][i] = static_cast<int32_t>(v << (32 - *bits)) >> (32 - *bits);
        }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return pcm;
}

TEST_F(Flac, DebianSoundsWrittenAsFlac) {
  std::vector<std::string> wavs;
  for (const char *name : {"desktop-login.wav", "message.wav", "camera-shutter.wav", "system-shutdown.wav"})
    wavs.push_back(std::string("/usr/share/sounds/deepin/stereo/") + name);
  int seen = 0, seen24 = 0;
  for (const auto &path : wavs) {
    const bytes file = testsound::read_file(path);
    if (file.empty()) continue;
    unsigned bits = 0;
    uint32_t rate = 0;
    const Pcm pcm = read_wav(file, &bits, &rate);
    ASSERT_FALSE(pcm.empty()) << path;
    tf::params p;
    p.rate = rate;
    p.bps = bits;
    p.channels = static_cast<unsigned>(pcm.size());
    p.frames = {tf::frame_spec{tf::assignment::mid_side, {tf::subframe_kind::lpc, 8}, {}}};
    Tone_Sample *s = open_bytes(flac_bytes(p, pcm), nullptr, nullptr, 65536);
    ASSERT_NE(s, nullptr) << path << ": " << error_text();
    EXPECT_EQ(decode_stepwise(s), expected_output(pcm, bits)) << path;
    Tone_FreeSample(s);
    ++seen;
    seen24 += bits == 24;
  }
  for (const auto &path : testsound::sound_files()) {
    ov_file vf;
    ASSERT_EQ(ov_fopen(path.c_str(), &vf), 0) << path;
    const vorbis_info *info = ov_info(&vf, -1);
    Pcm pcm(static_cast<size_t>(info->channels));
    const uint32_t rate = static_cast<uint32_t>(info->rate);
    char chunk[8192];
    int bitstream;
    int32_t n;
    while ((n = ov_read(&vf, chunk, sizeof chunk, 0, 2, 1, &bitstream)) > 0) {
      for (int32_t i = 0; i + 1 < n; i += 2)
        pcm[static_cast<size_t>(i / 2) % pcm.size()].push_back(
            static_cast<int16_t>(static_cast<uint8_t>(chunk[i]) | static_cast<uint8_t>(chunk[i + 1]) << 8));
    }
    ov_clear(&vf);
    tf::params p;
    p.rate = rate;
    p.channels = static_cast<unsigned>(pcm.size());
    Tone_Sample *s = open_bytes(flac_bytes(p, pcm), nullptr, nullptr, 65536);
    ASSERT_NE(s, nullptr) << path << ": " << error_text();
    EXPECT_EQ(decode_stepwise(s), expected_output(pcm, 16)) << path;
    Tone_FreeSample(s);
    ++seen;
  }
  if (seen == 0) GTEST_SKIP() << "no Debian sound themes installed";
  EXPECT_GT(seen24, 0) << "deepin's one 24-bit sound";
}

// The address the hub's own relocation for `name` holds, read from its GOT once everything is bound.
void *hub_binding(const char *name) {
  // The module that holds the hub's code (this program, which links the hub's object code, or the library).
  struct Query {
    const char *name;
    ElfW(Addr) hub_code;
    void *found;
  } q{name, reinterpret_cast<ElfW(Addr)>(&Tone_NewSample), nullptr};
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) -> int {
        auto *q = static_cast<Query *>(data);
        bool holds_hub = false;
        const ElfW(Dyn) *dyn = nullptr;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr) &ph = info->dlpi_phdr[i];
          if (ph.p_type == PT_DYNAMIC) dyn = reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + ph.p_vaddr);
          if (ph.p_type == PT_LOAD && q->hub_code >= info->dlpi_addr + ph.p_vaddr &&
              q->hub_code < info->dlpi_addr + ph.p_vaddr + ph.p_memsz)
            holds_hub = true;
        }
        if (!holds_hub) return 0;
        const ElfW(Sym) *symtab = nullptr;
        const char *strtab = nullptr;
        const ElfW(Rela) * tables[2] = {nullptr, nullptr};
        size_t sizes[2] = {0, 0};
        for (const ElfW(Dyn) *d = dyn; d != nullptr && d->d_tag != DT_NULL; ++d) {
          switch (d->d_tag) {
            case DT_SYMTAB: symtab = reinterpret_cast<const ElfW(Sym) *>(d->d_un.d_ptr); break;
            case DT_STRTAB: strtab = reinterpret_cast<const char *>(d->d_un.d_ptr); break;
            case DT_JMPREL: tables[0] = reinterpret_cast<const ElfW(Rela) *>(d->d_un.d_ptr); break;
            case DT_PLTRELSZ: sizes[0] = d->d_un.d_val; break;
            case DT_RELA: tables[1] = reinterpret_cast<const ElfW(Rela) *>(d->d_un.d_ptr); break;
            case DT_RELASZ: sizes[1] = d->d_un.d_val; break;
            default: break;
          }
        }
        for (int t = 0; t < 2; ++t) {
          for (size_t k = 0; tables[t] != nullptr && k < sizes[t] / sizeof(ElfW(Rela)); ++k) {
            const ElfW(Rela) &r = tables[t][k];
            const char *sym = strtab + symtab[ELF64_R_SYM(r.r_info)].st_name;
            if (strcmp(sym, q->name) == 0) q->found = *reinterpret_cast<void **>(info->dlpi_addr + r.r_offset);
          }
        }
        return 1;
      },
      &q);
  return q.found;
}

TEST_F(Flac, EveryFlacCallOfTheHubBindsToSorvane) {
  // Debian's SDL brings further libraries into the process; whatever they export, the hub's FLAC
  // references (by sorvane's private names) resolve to sorvane. A FLAC decode first, so that lazily bound
  // calls are bound.
  tf::params p;
  Tone_Sample *s = open_bytes(flac_bytes(p, tf::test_signal(2, 5000, 16, 4)), nullptr);
  ASSERT_NE(s, nullptr);
  decode_stepwise(s);
  Tone_Rewind(s);
  Tone_FreeSample(s);
  int checked = 0;
  for (const char *name :
       {"FLAC__stream_decoder_new", "FLAC__stream_decoder_init_stream", "FLAC__stream_decoder_process_single",
        "FLAC__stream_decoder_process_until_end_of_metadata", "FLAC__stream_decoder_seek_absolute",
        "FLAC__stream_decoder_get_state", "FLAC__stream_decoder_finish", "FLAC__stream_decoder_delete",
        "FLAC__StreamDecoderErrorStatusString"}) {
    SCOPED_TRACE(name);
    void *bound = hub_binding((std::string("__suite_sorvane_") + name).c_str());
    if (bound == nullptr) continue;  // not referenced through a relocation of its own
    Dl_info where;
    ASSERT_NE(dladdr(bound, &where), 0);
    EXPECT_NE(strstr(where.dli_fname, "libsorvane"), nullptr) << where.dli_fname;
    ++checked;
  }
  EXPECT_GE(checked, 8);
}

}  // namespace
