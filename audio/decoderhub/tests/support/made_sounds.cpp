/*
 * Builds short encoded sounds in memory with the test writers and gathers them in one table, each
 * with its expected decoder description and hint. The builders take fixed signals and keep no
 * state, so repeated calls give independent files. made_sounds() calls them and is the place where
 * a file is tied to a decoder. The MPEG and module builders are also open to other tests, while
 * the rest stay local to the table.
 */
#include "support/made_sounds.h"

#include "flac_writer.h"
#include "module_writer/mod.h"
#include "mpeg_video_writer.h"
#include "mpeg_writer.h"
#include "support/midi_writers.h"
#include "support/sound_writers.h"
#include "support/speex_writer.h"
#include "vorbis_writer.h"

namespace hubtest {

namespace sw = soundwriters;

std::vector<uint8_t> layer2_sound(int frames) {
  mpegtest::AudioParams p;
  // A Layer II frame codes 1152 instants per channel, so 100 frames at 44100 Hz last about 2.6 s.
  const size_t instants = static_cast<size_t>(frames) * 1152;
  return mpegtest::encode_audio(p, mpegtest::tone(p.rate, 2, instants, {440.0, 660.0}, 0.5), frames);
}

// As multiplexers write them: a picture of video first, the sound's time stamps starting half a second in,
// and packs whose clock references follow the bytes rather than the sound.
std::vector<uint8_t> layer2_system_stream(int frames) {
  // Slot 0 is taken for the video packet before the audio packets are appended, which keeps the
  // picture first.
  std::vector<mpegtest::Packet> packets(1);
  packets[0].stream_id = 0xE0;
  packets[0].payload = mpegtest::encode_video({}, {mpegtest::pattern_picture(32, 32, 0)}, {{}}).stream;
  packets[0].pts = 0.5;
  for (mpegtest::Packet &p : mpegtest::packetize(0xC0, layer2_sound(frames), 2000, 0.5)) packets.push_back(p);
  mpegtest::MuxOptions options;
  options.scr_step = 0.08;
  return mpegtest::mux_system(packets, options);
}

// Mono MPEG 2.5 Layer II, which only LAYERDEC reads: MPEG-2 frames at 22050 Hz relabelled 11025 Hz at half
// the bit rate (the same frame lengths).
std::vector<uint8_t> mpeg25_sound(int frames) {
  // The frame length is 144 x bit rate / sample rate, so halving both leaves it alone: 96000/22050
  // and 48000/11025 both give about 626.9 bytes. Only header bits need changing. Played at half
  // the rate, the 473 Hz tone sounds at 236.5 Hz.
  mpegtest::AudioParams p;
  p.version = 1, p.layer = 2, p.kbps = 96, p.rate = 22050, p.mode = 3;
  const size_t instants = static_cast<size_t>(frames) * 1152;
  std::vector<uint8_t> file = mpegtest::encode_audio(p, mpegtest::tone(22050, 1, instants, {473.0}, 0.5), frames);
  // Steps from header to header by a fixed frame length, so it relies on all the frames being
  // equally long.
  for (size_t at = 0; at + 4 <= file.size(); at += static_cast<size_t>(mpegtest::frame_bytes(p))) {
    file[at + 1] &= 0xEF;  // version 00: MPEG 2.5
    // The upper four bits are the bit rate index: 96 / 16 = 6, which stands for 48 kbit/s in this
    // table. The lower bits stay, as rate index 0 means 22050 Hz in MPEG-2 and 11025 Hz in MPEG
    // 2.5.
    file[at + 2] = static_cast<uint8_t>((file[at + 2] & 0x0F) | (p.kbps / 16) << 4);
  }
  return file;
}

std::vector<uint8_t> plain_module(int orders) {
  mod_writer::module m;
  m.title = "plain";
  m.orders.assign(static_cast<size_t>(orders), 0);
  m.patterns = {mod_writer::empty_pattern(4)};
  const uint16_t periods[] = {428, 381, 339, 320};
  // Cells lie row by row, four to a row, so row * 4 is channel 0. Row 20 takes periods[5 % 4],
  // which is 381.
  for (int row = 0; row < 64; row += 4) m.patterns[0][static_cast<size_t>(row * 4)] = {periods[row / 4 % 4], 1, 0, 0};
  mod_writer::sample s;
  s.name = "smp";
  for (int i = 0; i < 32; ++i) s.data.push_back(static_cast<int8_t>(i < 16 ? 64 : -64));
  // Module files count loop lengths in 16-bit words, so 16 covers all 32 bytes.
  s.repeat_length = 16;
  m.samples.push_back(s);
  return mod_writer::write(m);
}

namespace {

std::vector<uint8_t> midi_song() {
  midiw::Track t;
  t.ev(0, {0xC0, 0});
  // Each note lasts 96 ticks, one beat at this division. At the default tempo of 500000
  // microseconds a beat, four notes take 2 s.
  for (uint8_t key : {60, 64, 67, 72}) t.ev(0, {0x90, key, 100}).ev(96, {0x80, key, 0});
  return midiw::smf(0, 96, {t.end()});
}

std::vector<uint8_t> shorten_sound() {
  sw::shn_params p;
  p.rate = 22050;
  p.channels = 2;
  // 172 blocks of 256 samples for each of two channels: 44032 instants, about 2 s at 22050 Hz.
  p.samples.resize(2 * 256 * 172);
  for (size_t i = 0; i < p.samples.size(); ++i) p.samples[i] = static_cast<int32_t>((i * 37) % 2000) - 1000;
  return sw::shn_file(p);
}

std::vector<uint8_t> voc_sound() {
  // The rate is stored as 256 - 1000000 / rate, so 10000 Hz gives 156. The 0 after it selects
  // unsigned 8-bit samples.
  std::vector<uint8_t> body{156, 0};  // 10000 Hz
  const std::vector<uint8_t> data = sw::counting(20000, 1, 5);
  body.insert(body.end(), data.begin(), data.end());
  return sw::voc_file({sw::voc_block(1, body)});
}

std::vector<uint8_t> flac_sound() {
  testsupport::flac::params p;
  return testsupport::flac::write(p, testsupport::flac::test_signal(2, 88200, 16, 1)).bytes;
}

std::vector<uint8_t> ogg_sound() {
  testsupport::vorbis_stream_params p;
  p.frames = 88200;
  return testsupport::write_vorbis_file(p);
}

std::vector<uint8_t> speex_sound() {
  speexwriter::Options o;
  o.packets = 100;  // 20 ms each
  return speexwriter::write(o).ogg;
}

}  // namespace

std::vector<MadeSound> made_sounds() {
  // Two rows share these bytes: the "MOD" hint leads to Cadrel, and no hint leads to Tambour.
  const std::vector<uint8_t> module = plain_module(2);
  return {
      {"mpeg layer 2", "MPEG audio Layers I to III through MOVIEPLAY", layer2_sound(100), nullptr},
      {"mpeg 2.5", "MP3 decoding via internal layerdec", mpeg25_sound(24), "MP3"},
      {"module by cadrel", "Play modules through Cadrel", module, "MOD"},
      {"module by tambour", "Play modules through Tambour", module, nullptr},
      {"wav", "Microsoft WAVE audio format", sw::wav_pcm(2, 22050, 16, sw::counting(22050 * 4 * 2, 3, 7)), nullptr},
      {"aiff", "Audio Interchange File Format", sw::aiff_file({1, 16, 8000, sw::counting(32000, 3, 7)}), nullptr},
      {"au", "Sun/NeXT audio file format", sw::au_file(1, 8000, 1, sw::counting(16000, 3, 7)), nullptr},
      {"ogg", "Ogg Vorbis audio through lossyfile", ogg_sound(), nullptr},
      {"voc", "Creative Labs Voice format", voc_sound(), nullptr},
      {"shn", "Shorten-compressed audio data", shorten_sound(), nullptr},
      {"flac", "Free Lossless Audio Codec", flac_sound(), nullptr},
      {"midi", "MIDI decoder, using a subset of Patchsynth", midi_song(), "MID"},
      {"speex", "SPEEX speech compression format", speex_sound(), nullptr},
  };
}

}  // namespace hubtest
