// The hub's speed: Tone_DecodeAll of PCM WAV into its own format, Ogg Vorbis through the hub against
// lossyfile alone, FLAC through the hub against sorvane alone, a Debian module through TAMBOUR against
// tambour's VC_WriteBytes pulled directly, and two conversions. Inputs come from the test-side
// writers, in memory.
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "decoderhub.h"
#include "flac_writer.h"
#include "lossyfile.h"
#include "movieplay.h"
#include "mpeg_writer.h"
#include "sorvane.h"
#include "suite_bench.h"
#include "support/sound_writers.h"
#include "tambour.h"
#include "vorbis_writer.h"

namespace {

namespace sw = soundwriters;

// A negative result from SDL becomes 0, which the decoder takes as nothing read. Cast straight to
// size_t, -1 would look like an enormous count.
size_t rw_read(void *ptr, size_t size, size_t nmemb, void *s) {
  const int n = SDL_RWread(static_cast<SDL_RWops *>(s), ptr, static_cast<int>(size), static_cast<int>(nmemb));
  return n > 0 ? static_cast<size_t>(n) : 0;
}
// SDL hands back the new position, or -1 on failure, where fseek would return 0. The offset is
// narrowed to int, so inputs must stay below 2 GiB.
int rw_seek(void *s, int64_t offset, int whence) {
  return SDL_RWseek(static_cast<SDL_RWops *>(s), static_cast<int>(offset), whence);
}
int64_t rw_tell(void *s) { return SDL_RWseek(static_cast<SDL_RWops *>(s), 0, RW_SEEK_CUR); }

// sorvane alone, writing the same bytes the hub writes (16-bit big-endian, interleaved).
struct FlacRun {
  // Borrowed, not copied: the file's bytes must outlive the decoder that reads them.
  const std::vector<uint8_t> *bytes;
  size_t pos;
  // Holds one block at a time; each write callback overwrites the block before it.
  std::vector<uint8_t> out;
};
FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *n, void *c) {
  auto *r = static_cast<FlacRun *>(c);
  // On entry *n is the room in buffer, on return the number of bytes supplied. The clamp makes
  // take 0 once pos reaches the end, and that is what reports the end of the stream.
  const size_t take = std::min(*n, r->bytes->size() - r->pos);
  std::memcpy(buffer, r->bytes->data() + r->pos, take);
  r->pos += take;
  *n = take;
  return take == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}
FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                          const FLAC__int32 *const buffer[], void *c) {
  auto *r = static_cast<FlacRun *>(c);
  // Two bytes per sample and channel: a stereo block of 4096 samples needs 16384 bytes. Later
  // blocks of the same size or smaller reuse the allocation.
  r->out.resize(static_cast<size_t>(frame->header.blocksize) * frame->header.channels * 2);
  uint8_t *p = r->out.data();
  // The decoder delivers one array per channel, so the samples are interleaved here, high byte
  // first: -2 becomes FF FE.
  for (unsigned i = 0; i < frame->header.blocksize; ++i)
    for (unsigned ch = 0; ch < frame->header.channels; ++ch) {
      *p++ = static_cast<uint8_t>(buffer[ch][i] >> 8);
      *p++ = static_cast<uint8_t>(buffer[ch][i]);
    }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
// The decoder's init call requires an error callback, so an empty one is supplied.
void flac_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {}

// SDL_RWFromConstMem does not copy, so file must stay alive and unmoved until the sample is freed.
Tone_Sample *open(const std::vector<uint8_t> &file, uint32_t buffer) {
  return Tone_NewSample(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), nullptr, nullptr, buffer);
}

}  // namespace

int main() {
  if (Tone_Init() != 1) return 1;
  // The Vorbis, MPEG and module comparisons use this size on both sides, so that neither gains
  // from larger blocks.
  constexpr uint32_t kBuffer = 1 << 16;

  // PCM WAV, 16-bit stereo, 16 MB of data.
  std::vector<uint8_t> pcm(16u << 20);
  // The shifted term changes every 512 bytes, which keeps the data from simply repeating with a
  // period of 256.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  const std::vector<uint8_t> wav = sw::wav_pcm(2, 44100, 16, pcm);
  // Throughput counts the sample data without the WAV header. Opening and freeing the sample are
  // part of the timed call.
  suite_bench::report_throughput("decoderhub_decodeall_pcm_wav", static_cast<double>(pcm.size()), [&] {
    Tone_Sample *s = open(wav, kBuffer);
    suite_bench::keep(Tone_DecodeAll(s));
    Tone_FreeSample(s);
  });

  // Ogg Vorbis, 44.1 kHz stereo, 10 s: the hub's decode loop against lossyfile's own.
  testsupport::vorbis_stream_params vp;
  vp.channels = 2;
  vp.rate = 44100;
  vp.frames = 441000;
  const std::vector<uint8_t> ogg = testsupport::write_vorbis_file(vp);
  std::vector<char> out(kBuffer);
  auto lossyfile_alone = [&] {
    SDL_RWops *rw = SDL_RWFromConstMem(ogg.data(), static_cast<int>(ogg.size()));
    ov_file vf;
    // The close callback is null, so ov_clear leaves rw open and it is closed by hand afterwards.
    // The file is opened anew on every call because the hub's side opens its sample on every call
    // too.
    ov_open_callbacks(rw, &vf, nullptr, 0, {rw_read, rw_seek, nullptr, rw_tell});
    int bitstream;
    // ov_read returns the bytes decoded, 0 at the end and a negative value on an error, so both of
    // the latter end the loop. The arguments 0, 2 and 1 ask for little-endian, 16-bit, signed
    // samples.
    while (ov_read(&vf, out.data(), kBuffer, 0, 2, 1, &bitstream) > 0) {
    }
    ov_clear(&vf);
    SDL_RWclose(rw);
  };
  const double alone_before = suite_bench::seconds_per_call(lossyfile_alone, 0.5, 3);
  const double hub = suite_bench::seconds_per_call(
      [&] {
        Tone_Sample *s = open(ogg, kBuffer);
        while (!(s->flags & (TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR))) suite_bench::keep(Tone_Decode(s));
        Tone_FreeSample(s);
      },
      0.5, 3);
  // Measured before and after the hub's run, so that neither side gains from the machine warming up.
  const double alone = std::min(alone_before, suite_bench::seconds_per_call(lossyfile_alone, 0.5, 3));
  // 441000 frames at 44100 Hz are 10 s, so a run of 0.05 s reports 200 times real time. In the
  // time ratio, a value above 1 means that the hub is slower.
  const double seconds_of_sound = static_cast<double>(vp.frames) / vp.rate;
  suite_bench::report("decoderhub_ogg_lossyfile_alone", seconds_of_sound / alone, "x real time");
  suite_bench::report("decoderhub_ogg_through_hub", seconds_of_sound / hub, "x real time");
  suite_bench::report("decoderhub_ogg_hub_over_alone", hub / alone, "time ratio");

  // FLAC, 44.1 kHz stereo 16-bit, 10 s: through the hub against sorvane alone.
  testsupport::flac::params fp;
  const std::vector<uint8_t> flac =
      testsupport::flac::write(fp, testsupport::flac::test_signal(2, 441000, 16, 1, 0.3)).bytes;
  auto sorvane_alone = [&] {
    // A fresh state for every call starts reading at position 0 again.
    FlacRun run{&flac, 0, {}};
    FLAC__StreamDecoder *d = FLAC__stream_decoder_new();
    // The four nulls after flac_read are the seek, tell, length and end-of-file callbacks. Without
    // them the decoder can only read forward, which a single pass from start to end allows.
    FLAC__stream_decoder_init_stream(d, flac_read, nullptr, nullptr, nullptr, nullptr, flac_write, nullptr, flac_error,
                                     &run);
    FLAC__stream_decoder_process_until_end_of_stream(d);
    FLAC__stream_decoder_delete(d);
  };
  const double flac_alone_before = suite_bench::seconds_per_call(sorvane_alone, 0.5, 3);
  const double flac_hub = suite_bench::seconds_per_call(
      [&] {
        Tone_Sample *s = open(flac, kBuffer);
        while (!(s->flags & (TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR))) suite_bench::keep(Tone_Decode(s));
        Tone_FreeSample(s);
      },
      0.5, 3);
  const double flac_alone = std::min(flac_alone_before, suite_bench::seconds_per_call(sorvane_alone, 0.5, 3));
  // The 10.0 stands for the 441000 samples generated above at 44.1 kHz; a change to that length
  // has to be made here as well.
  suite_bench::report("decoderhub_flac_sorvane_alone", 10.0 / flac_alone, "x real time");
  suite_bench::report("decoderhub_flac_through_hub", 10.0 / flac_hub, "x real time");
  suite_bench::report("decoderhub_flac_hub_over_alone", flac_hub / flac_alone, "time ratio");

  // MPEG audio Layer II, 44.1 kHz stereo 192 kbit/s, 400 frames: Tone_DecodeAll through MOVIEPLAY against
  // movieplay's own pull path.
  {
    mpegtest::AudioParams mp;
    // A Layer II frame carries 1152 samples per channel, so 400 frames need 460800 of them.
    const std::vector<uint8_t> mpa = mpegtest::encode_audio(
        mp, mpegtest::tone(44100, 2, 400 * 1152, {440.0, 660.0}, 0.5), 400);
    auto pull_alone = [&] {
      MOVIEPLAY_Handle *h = MOVIEPLAY_new_data(const_cast<uint8_t *>(mpa.data()), int(mpa.size()), nullptr, 0);
      MOVIEPLAY_play(h);
      std::vector<Uint8> buffer(kBuffer);
      // A short count marks the end. If all 460800 stereo samples come out as 16-bit data, that is
      // 1843200 bytes: 28 full buffers, then one of 8192 bytes that stops the loop.
      while (MOVIEPLAY_playAudio(h, buffer.data(), int(buffer.size())) == int(buffer.size())) {
      }
      MOVIEPLAY_delete(h);
    };
    const double alone_first = suite_bench::seconds_per_call(pull_alone, 0.5, 3);
    const double through_hub = suite_bench::seconds_per_call(
        [&] {
          Tone_Sample *s = open(mpa, kBuffer);
          suite_bench::keep(Tone_DecodeAll(s));
          Tone_FreeSample(s);
        },
        0.5, 3);
    const double mp_alone = std::min(alone_first, suite_bench::seconds_per_call(pull_alone, 0.5, 3));
    const double seconds = 400 * 1152 / 44100.0;
    suite_bench::report("decoderhub_mpeg_movieplay_alone", seconds / mp_alone, "x real time");
    suite_bench::report("decoderhub_mpeg_through_hub", seconds / through_hub, "x real time");
    suite_bench::report("decoderhub_mpeg_hub_over_alone", through_hub / mp_alone, "time ratio");
  }

  // Conversions over 4 MB of 16-bit stereo at 44.1 kHz.
  std::vector<uint8_t> input(4u << 20);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * 77);
  // The conversion is given this one buffer, twice the input's size. Both conversions below end
  // smaller than their input, at 1 MiB and 2 MiB from 4 MiB; one that grows the data more than
  // twofold would need more room.
  std::vector<uint8_t> work(input.size() * 2);
  struct {
    const char *name;
    uint16_t format;
    uint8_t channels;
    uint32_t rate;
  } conversions[] = {{"decoderhub_convert_s16_stereo_to_u8_mono", AUDIO_U8, 1, 44100},
                     {"decoderhub_convert_44100_to_22050", AUDIO_S16LSB, 2, 22050}};
  // Each run converts a fresh copy of the input; the copy's time is measured alone and taken off.
  const double copy = suite_bench::seconds_per_call([&] {
    std::memcpy(work.data(), input.data(), input.size());
    suite_bench::keep(work[0]);
  });
  for (const auto &c : conversions) {
    Tone_AudioCVT cvt;
    // Built once, outside the timing, because it depends on the formats and rates and not on the
    // data.
    Tone_BuildAudioCVT(&cvt, AUDIO_S16LSB, 2, 44100, c.format, c.channels, c.rate, 0);
    const double with_copy = suite_bench::seconds_per_call([&] {
      // The conversion leaves its output in work, so without this copy the next run would convert
      // data that had already been converted.
      std::memcpy(work.data(), input.data(), input.size());
      cvt.data = work.data();
      cvt.input_length = static_cast<int>(input.size());
      Tone_ConvertAudio(&cvt);
      suite_bench::keep(cvt.output_length);
    });
    // The rate counts input bytes in units of a million: 4194304 bytes in 2 ms net of the copy
    // give about 2097 MB/s.
    suite_bench::report(c.name, static_cast<double>(input.size()) / (with_copy - copy) / 1e6, "MB/s");
  }
  // A Debian module, 44.1 kHz stereo 16-bit: TAMBOUR through the hub against VC_WriteBytes pulled directly with
  // the hub's settings (the hub's first open fixes the rate and starts tambour; the direct pull reuses that).
  std::ifstream module_file("build/test-data/tecnoballz-data/usr/share/games/tecnoballz/musics/area2-game.mod",
                            std::ios::binary);
  // The path is relative to the working directory. A file that cannot be opened yields an empty
  // vector, and the module figures are then left out while the rest of the bench still runs.
  const std::vector<uint8_t> module((std::istreambuf_iterator<char>(module_file)), std::istreambuf_iterator<char>());
  if (!module.empty()) {
    Tone_AudioInfo cd = {AUDIO_S16SYS, 2, 44100};
    size_t module_bytes = 0;
    const double module_hub = suite_bench::seconds_per_call(
        [&] {
          Tone_Sample *s = Tone_NewSample(SDL_RWFromConstMem(module.data(), static_cast<int>(module.size())), nullptr,
                                          &cd, kBuffer);
          // Cleared on each run, so that it ends up with the length of one rendering and not the
          // sum of all.
          module_bytes = 0;
          while (s != nullptr && !(s->flags & (TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR)))
            module_bytes += Tone_Decode(s);
          if (s != nullptr) Tone_FreeSample(s);
        },
        0.5, 3);
    std::vector<uint8_t> block(kBuffer);
    const double module_direct = suite_bench::seconds_per_call(
        [&] {
          Tambour_Module *m = Player_LoadMem(module.data(), static_cast<int>(module.size()), 64, 0);
          if (m == nullptr) return;
          m->extended_speed = 1;
          m->panning_enabled = 1;
          // The pull loop below stops when Player_Active turns false, so the module must neither
          // wrap at its end nor jump backwards, either of which could keep it playing.
          m->wrap_at_end = 0;
          m->allow_backward_jumps = 0;
          Player_Start(m);
          Player_SetPosition(0);
          while (Player_Active()) suite_bench::keep(VC_WriteBytes(block.data(), kBuffer));
          Player_Stop();
          Player_Free(m);
        },
        0.5, 3);
    // A 16-bit stereo frame is 4 bytes, so 1764000 bytes make 10 s. The length counted on the
    // hub's side serves for both speeds, which assumes that the direct pull renders the same
    // length.
    const double module_seconds = static_cast<double>(module_bytes) / (44100.0 * 4);
    suite_bench::report("decoderhub_module_tambour_direct", module_seconds / module_direct, "x real time");
    suite_bench::report("decoderhub_module_through_hub", module_seconds / module_hub, "x real time");
    // This ratio is the inverse of the ones above: it divides the direct time by the hub's, so a
    // value below 1 means that the hub is slower.
    suite_bench::report("decoderhub_module_hub_rate_over_direct", module_direct / module_hub, "ratio");
  }

  // Comes after the direct pull, which still relies on the tambour set up by the hub.
  Tone_Quit();
  return 0;
}
