/*
 * Builds MIDI songs, GF1 patches and DLS collections as byte vectors in memory, and plays songs
 * through the synthesiser. Sizes and counts follow the real payload unless an override states
 * another. In a test, patch bytes go to disk through Scratch, configure() points a bank entry at
 * the file, load() hands over a song, and render() pulls its audio until none is left. The fixture
 * frees the songs in TearDown and holds their bytes for its own lifetime.
 */
#include "support/midi_writers.h"

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>

namespace midiw {

namespace fs = std::filesystem;

// Groups of 7 bits are split off lowest first and then emitted in reverse, so only the last byte
// written lacks the high bit. 200 becomes 81 48 in hex, and 0 still takes one byte. Five slots
// hold all 32 bits.
void put_vlq(bytes &out, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  tmp[n++] = v & 0x7F;
  while (v >>= 7) tmp[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
  while (n > 0) out.push_back(tmp[--n]);
}

Track &Track::ev(uint32_t delta, std::initializer_list<uint8_t> b) {
  put_vlq(data, delta);
  data.insert(data.end(), b);
  return *this;
}
// The tempo is stored as three bytes, high byte first, so only the low 24 bits of us are kept:
// 500000 is written as 07 A1 20.
Track &Track::tempo(uint32_t delta, uint32_t us) {
  return ev(delta,
            {0xFF, 0x51, 3, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)});
}
Track &Track::end(uint32_t delta) { return ev(delta, {0xFF, 0x2F, 0}); }

bytes smf(int format, uint16_t division, const std::vector<Track> &tracks, int announced) {
  bytes out{'M', 'T', 'h', 'd'};
  put_be32(out, 6);
  put_be16(out, static_cast<uint16_t>(format));
  put_be16(out, static_cast<uint16_t>(announced >= 0 ? announced : static_cast<int>(tracks.size())));
  put_be16(out, division);
  for (const Track &t : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put_be32(out, static_cast<uint32_t>(t.data.size()));
    out.insert(out.end(), t.data.begin(), t.data.end());
  }
  return out;
}

bytes pcm16(const std::vector<int16_t> &v) {
  bytes out;
  for (int16_t s : v) put_le16(out, static_cast<uint16_t>(s));
  return out;
}

bytes gf1(const std::vector<Gf1Sample> &samples, const char *magic, int count_override) {
  bytes out(239, 0);
  // Eleven bytes are copied whatever the length of the string, so a replacement magic needs at
  // least ten characters and its terminator.
  std::memcpy(out.data(), magic, 11);
  std::memcpy(out.data() + 12, "ID#000002", 9);
  out[82] = 1;
  out[151] = 1;
  out[198] = static_cast<uint8_t>(count_override >= 0 ? count_override : static_cast<int>(samples.size()));
  for (const Gf1Sample &s : samples) {
    bytes h(96, 0);
    h[7] = s.fractions;
    auto le32_at = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The override changes only the stated size; the sample's data is still appended whole after
    // its 96-byte header.
    le32_at(8, s.size_override >= 0 ? static_cast<uint32_t>(s.size_override) : static_cast<uint32_t>(s.data.size()));
    le32_at(12, s.loop_start);
    le32_at(16, s.loop_end);
    h[20] = s.rate & 0xFF;
    h[21] = s.rate >> 8;
    le32_at(22, s.low);
    le32_at(26, s.high);
    le32_at(30, s.root);
    h[36] = s.balance;
    std::memcpy(&h[37], s.rates, 6);
    std::memcpy(&h[43], s.levels, 6);
    std::memcpy(&h[49], s.tremolo, 3);
    std::memcpy(&h[52], s.vibrato, 3);
    h[55] = s.modes;
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), s.data.begin(), s.data.end());
  }
  return out;
}

Gf1Sample sine_sample(int periods, int amplitude) {
  std::vector<int16_t> v(static_cast<size_t>(periods) * 100);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * static_cast<double>(i) / 100.0)));
  Gf1Sample s;
  s.data = pcm16(v);
  s.modes = PATCH_16BIT | PATCH_LOOPING;
  // The wave holds whole periods, so the loop joins without a step. Its bounds are in bytes: the
  // default 100 periods give 10000 samples and a loop_end of 20000.
  s.loop_start = 0;
  s.loop_end = static_cast<uint32_t>(s.data.size());
  // The root is in thousandths of a hertz: 44100 / 100 samples a period is 441 Hz.
  s.root = 441000;
  return s;
}

bytes riff(const Chunk &c) {
  bytes body;
  if (!c.type.empty()) {
    body.insert(body.end(), c.type.begin(), c.type.end());
    for (const Chunk &k : c.kids) {
      bytes sub = riff(k);
      body.insert(body.end(), sub.begin(), sub.end());
    }
  } else {
    body = c.data;
  }
  bytes out(c.id.begin(), c.id.end());
  put_le32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  // The pad byte follows the body but is not in the size: the five bytes of INAM are stated as 5
  // and take 6.
  if (body.size() & 1) out.push_back(0);
  return out;
}

namespace {

bytes wsmp(uint16_t unity, bool looped, uint32_t start, uint32_t length) {
  bytes d;
  put_le32(d, 20);
  put_le16(d, unity);
  put_le16(d, 0);
  put_le32(d, 0);
  put_le32(d, 0);
  put_le32(d, looped ? 1 : 0);
  if (looped) {
    put_le32(d, 16);
    put_le32(d, 0);
    put_le32(d, start);
    put_le32(d, length);
  }
  return d;
}

}  // namespace

bytes dls(const std::vector<DlsSpec> &instruments) {
  // Waves and instruments are appended in the same pass, so the wave of instrument i is at index i
  // of the pool, as wlnk states.
  std::vector<Chunk> waves, ins;
  bytes ptbl;
  put_le32(ptbl, 8);
  put_le32(ptbl, static_cast<uint32_t>(instruments.size()));
  for (size_t i = 0; i < instruments.size(); ++i) {
    const DlsSpec &s = instruments[i];
    put_le32(ptbl, 0);
    bytes fmt;
    put_le16(fmt, 1);
    put_le16(fmt, 1);
    put_le32(fmt, 44100);
    put_le32(fmt, 88200);
    put_le16(fmt, static_cast<uint16_t>(s.bits / 8));
    put_le16(fmt, s.bits);
    bytes data = pcm16(s.wave);
    // Narrowing keeps the low byte of each value, so 8-bit samples are given as 0 to 255 with
    // silence at 128.
    if (s.bits != 16) data.assign(s.wave.begin(), s.wave.end());
    waves.push_back(Chunk::list("wave", {Chunk::leaf("fmt ", fmt), Chunk::leaf("data", data)}));
    bytes insh, rgnh, wlnk;
    put_le32(insh, 1);
    put_le32(insh, s.bank);
    put_le32(insh, s.program);
    put_le16(rgnh, 0);
    put_le16(rgnh, 127);
    put_le16(rgnh, 0);
    put_le16(rgnh, 127);
    put_le16(rgnh, 0);
    put_le16(rgnh, 0);
    put_le16(wlnk, 0);
    put_le16(wlnk, 0);
    put_le32(wlnk, 1);
    put_le32(wlnk, static_cast<uint32_t>(i));
    std::vector<Chunk> region{Chunk::leaf("rgnh", rgnh),
                              Chunk::leaf("wsmp", wsmp(s.unity, s.looped, s.loop_start, s.loop_length)),
                              Chunk::leaf("wlnk", wlnk)};
    if (!s.connections.empty()) {
      bytes art;
      put_le32(art, 8);
      put_le32(art, static_cast<uint32_t>(s.connections.size()));
      for (const auto &c : s.connections) {
        put_le16(art, 0);
        put_le16(art, 0);
        put_le16(art, static_cast<uint16_t>(c[0]));
        put_le16(art, 0);
        put_le32(art, static_cast<uint32_t>(c[1]));
      }
      region.push_back(Chunk::list("lart", {Chunk::leaf("art1", art)}));
    }
    ins.push_back(Chunk::list("ins ", {Chunk::leaf("insh", insh), Chunk::list("lrgn", {Chunk::list("rgn ", region)})}));
  }
  bytes colh;
  put_le32(colh, static_cast<uint32_t>(instruments.size()));
  return riff(
      Chunk::list("DLS ",
                  {Chunk::leaf("colh", colh), Chunk::list("lins", ins), Chunk::leaf("ptbl", ptbl),
                   Chunk::list("wvpl", waves), Chunk::list("INFO", {Chunk::leaf("INAM", {'T', 'e', 's', 't', 0})})},
                  "RIFF"));
}

int64_t frames_at_tick(int64_t tick, int rate, double us_per_quarter, int division) {
  // v is frames per tick in 16.16, and its truncation makes the error grow with the tick. With
  // 500000 us, 44100 Hz and division 1000, v is 1445068, or 22 and 3276/65536; tick 1000 is then
  // frame 22000 + 49 = 22049, not the exact 22050.
  const auto v = static_cast<int64_t>(us_per_quarter * rate * 0.065536 / division);
  const int64_t whole = (v >> 16) * tick, fraction = (v & 0xFFFF) * tick;
  return whole + (fraction >> 16);
}

Scratch::Scratch() {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "-" + info->name() : "ps";
  for (char &c : name) {
    // Parameterised tests have slashes in their names, which would otherwise nest folders.
    if (c == '/') c = '_';
  }
  dir = fs::temp_directory_path() / ("patchsynth-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
}
Scratch::~Scratch() {
  std::error_code ec;
  fs::remove_all(dir, ec);
}
fs::path Scratch::write(const std::string &name, const bytes &data) const {
  const fs::path p = dir / name;
  fs::create_directories(p.parent_path());
  // The stream is a temporary, so the file is closed at the end of this statement, before the path
  // is returned.
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
  return p;
}
fs::path Scratch::write_text(const std::string &name, const std::string &text) const {
  return write(name, bytes(text.begin(), text.end()));
}

void Synth::SetUp() { ASSERT_EQ(Patchsynth_Init_NoConfig(), 0); }

void Synth::TearDown() {
  // Songs are freed while the library is still up; a test must not free one that load() returned.
  for (SynthSong *s : songs) Patchsynth_FreeSong(s);
  Patchsynth_Exit();
}

void Synth::configure(bool drum, int n, const fs::path &patch, int32_t note, int32_t amp, int32_t pan,
                      int32_t strip_envelope) {
  BankEntry &e = (drum ? master_drumset : master_tonebank)[0]->entries[n];
  free(e.name);
  e.name = strdup(patch.c_str());
  e.note = note;
  e.amp = amp;
  e.pan = pan;
  e.strip_loop = -1;
  e.strip_envelope = strip_envelope;
  e.strip_tail = -1;
}

SynthSong *Synth::load(const bytes &midi, int rate, int channels, uint16_t format, uint16_t block) {
  // SDL reads constant memory in place, so the bytes are kept in the fixture. Growing held moves
  // the inner vectors without moving their buffers.
  held.push_back(midi);
  SDL_RWops *rw = SDL_RWFromConstMem(held.back().data(), static_cast<int>(held.back().size()));
  SDL_AudioSpec spec{};
  spec.freq = rate;
  spec.format = format;
  spec.channels = static_cast<uint8_t>(channels);
  spec.samples = block;
  SynthSong *song = Patchsynth_LoadSong(rw, &spec);
  SDL_RWclose(rw);
  if (song != nullptr) songs.push_back(song);
  return song;
}

std::vector<int16_t> Synth::render(SynthSong *song, int step) {
  std::vector<int16_t> out;
  std::vector<uint8_t> buf(static_cast<size_t>(step));
  for (;;) {
    const int32_t n = Patchsynth_PlaySome(song, buf.data(), step);
    if (n <= 0) break;
    // step should be even: an odd trailing byte is dropped, and the next request would start
    // mid-sample.
    for (int32_t i = 0; i + 1 < n; i += 2) out.push_back(static_cast<int16_t>(buf[i] | buf[i + 1] << 8));
  }
  return out;
}

}  // namespace midiw
