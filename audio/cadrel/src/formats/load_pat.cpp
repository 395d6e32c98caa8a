// GF1 patch instruments: the patchsynth-style configuration, the process-wide General MIDI slot tables,
// patch files turned into samples and instruments (synthetic waves when a file is missing), and the
// patch reader that plays one patch file as a canon, one voice per wave.
#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "gf1.h"
#include "image.h"
#include "suite/regular_file.h"

namespace cadrel {
namespace {

constexpr size_t kPathSize = 128;
constexpr size_t kLayerSize = 47, kWaveSize = 96;
// kFirstWave is kLayerOffset plus kLayerSize (192 + 47 = 239). The waves follow from there one
// after the other, a 96-byte header and then its data.
constexpr uint32_t kInstrumentName = 131, kLayerOffset = 192, kFirstWave = 239;
constexpr uint32_t kReferenceRoot = 523251;
constexpr int kMaxPatWaves = 64;
constexpr uint8_t kMode16Bit = 0x01, kModeUnsigned = 0x02, kModeLoop = 0x04, kModeBidirectional = 0x08,
                  kModeSustain = 0x20, kModeEnvelope = 0x40;
constexpr uint32_t kFallbackLength = 30000;
constexpr double kTwoPi = 6.283185307179586;

// Process-wide bank state; only touched under the load guard.
char midipat[kGmSlots][kSlotText];
char pathforpat[kPathSize];
char patchsynthcfg[kPathSize];
// False when the configured directory makes a path that does not fit; pat_build_path then refuses
// every slot, and PAT_Load_Instruments falls back to synthetic waves.
bool pathsFit = true;
// Zero-terminated list of 1-based program numbers in order of first use: entry i belongs to sample
// i + 1. pat_numsmp takes its length with strlen, so the extra byte keeps the closing zero when
// the list is full.
uint8_t pat_gm_used[kGmSlots + 1];
uint8_t pat_loops[kGmSlots];
char gmNameBuffer[64];

// size and the loop points are in bytes for 8-bit and 16-bit waves alike; pat_setpat_attr turns
// them into frames.
struct WaveHeader {
  char name[8];
  uint32_t size, loopStart, loopEnd;
  uint32_t rate;
  uint32_t root;
  uint8_t envelopeRates[6], envelopeOffsets[6];
  uint32_t modes;
  char text[36];  // the layer's (or the instrument's) name text
};
constexpr Field<WaveHeader> kWaveHeader[] = {
    {8, FieldWidth::Le32, &WaveHeader::size},     {12, FieldWidth::Le32, &WaveHeader::loopStart},
    {16, FieldWidth::Le32, &WaveHeader::loopEnd}, {20, FieldWidth::Le16, &WaveHeader::rate},
    {30, FieldWidth::Le32, &WaveHeader::root},    {55, FieldWidth::U8, &WaveHeader::modes},
};
constexpr uint32_t kWaveName = 0, kWaveNameLength = 7, kEnvelopeRates = 37, kEnvelopeOffsets = 43;

// The layer record: its wave count, then its name.
struct LayerHeader {
  uint32_t waves;
};
constexpr Field<LayerHeader> kLayerHeader[] = {{6, FieldWidth::U8, &LayerHeader::waves}};
constexpr uint32_t kLayerName = 7;

// The wave header at offset.
WaveHeader ParseWave(const Image &image, uint64_t offset) {
  WaveHeader h = ReadFields(image, offset, kWaveHeader);
  image.copy(h.name, offset + kWaveName, kWaveNameLength);
  image.copy(h.envelopeRates, offset + kEnvelopeRates, sizeof(h.envelopeRates));
  image.copy(h.envelopeOffsets, offset + kEnvelopeOffsets, sizeof(h.envelopeOffsets));
  return h;
}

// Keeps the loop within the data: with size 1000, a loop of 200 to 1500 ends at 1000, and one
// starting at 1000 is removed together with its mode bit. An empty wave loses its loop too.
void SanitiseLoop(WaveHeader &h) {
  if (h.loopStart >= h.size) {
    h.loopStart = h.loopEnd = 0;
    h.modes &= static_cast<uint8_t>(~kModeLoop);
  } else if (h.loopEnd > h.size) {
    h.loopEnd = h.size;
  }
}

// A root below the reference counts double, so the choice leans to higher roots: 100 above gives
// 100, 100 below gives 200. Comparing first keeps the unsigned subtraction from wrapping.
uint32_t Distance(uint32_t root) { return root > kReferenceRoot ? root - kReferenceRoot : (kReferenceRoot - root) * 2; }

// The patch path of a slot and its option text (null without options); false when the path does not fit.
bool pat_build_path(char *path, int slot, const char **options) {
  // Splits the slot text at its last colon: piano:amp=80 gives the file piano.pat and options from
  // the colon on. options points into midipat and is set even when the path is refused.
  const char *text = midipat[slot];
  const char *colon = strrchr(text, ':');
  *options = colon;
  if (!pathsFit) return false;
  int n = colon ? snprintf(path, kPathSize, "%s/%.*s.pat", pathforpat, static_cast<int>(colon - text), text)
                : snprintf(path, kPathSize, "%s/%s.pat", pathforpat, text);
  return n >= 0 && static_cast<size_t>(n) < kPathSize;
}

// Finds the key, then the next equals sign after it: in :amp=80 note=40 the key note gives 40. A
// missing text, key or sign gives fallback; a value that is not a number gives 0 through atoi.
int pat_getopt(const char *text, const char *key, int fallback) {
  if (text == nullptr) return fallback;
  const char *at = strstr(text, key);
  if (at == nullptr) return fallback;
  const char *equals = strchr(at, '=');
  return equals ? atoi(equals + 1) : fallback;
}

// Opens the slot's patch file at its chosen wave's data, with that wave's header; null when missing.
FILE *OpenWave(int slot, WaveHeader &h, const char **options) {
  // Walks the waves header by header, skipping the data between them, and keeps the position of
  // the best one. The caller owns the returned file and must close it.
  char path[kPathSize];
  if (!pat_build_path(path, slot, options)) return nullptr;
  FILE *f = suite::fopen_regular_file(path, "rb");
  if (f == nullptr) return nullptr;
  uint8_t layer[kLayerSize];
  if (fseek(f, kLayerOffset, SEEK_SET) != 0 || fread(layer, 1, kLayerSize, f) != kLayerSize) {
    fclose(f);
    return nullptr;
  }
  const Image layerImage(layer, kLayerSize);
  const uint32_t waves = ReadFields(layerImage, 0, kLayerHeader).waves;
  long best = -1;
  uint32_t bestDistance = 523251000u;
  uint8_t raw[kWaveSize];
  const Image wave(raw, kWaveSize);
  for (uint32_t k = 0; k < waves; ++k) {
    const long at = ftell(f);
    if (fread(raw, 1, kWaveSize, f) != kWaveSize) break;
    const WaveHeader w = ParseWave(wave, 0);
    if (waves == 1 || Distance(w.root) < bestDistance) {
      bestDistance = Distance(w.root);
      best = at;
    }
    if (fseek(f, static_cast<long>(w.size), SEEK_CUR) != 0) break;
  }
  // raw now holds the last header read, so the chosen one is read again. That also leaves the file
  // at the start of its data, where pat_readpat goes on reading.
  if (best < 0 || fseek(f, best, SEEK_SET) != 0 || fread(raw, 1, kWaveSize, f) != kWaveSize) {
    fclose(f);
    return nullptr;
  }
  h = ParseWave(wave, 0);
  CopyName(h.text, sizeof(h.text), layer + kLayerName, kLayerSize - kLayerName);
  SanitiseLoop(h);
  return f;
}

bool pat_load_waveheader(int slot, WaveHeader &h) {
  const char *options;
  FILE *f = OpenWave(slot, h, &options);
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

// Up to length bytes of the slot's wave data, scaled by its amp option; the bytes actually present.
uint32_t pat_readpat(int slot, uint8_t *buffer, uint32_t length) {
  WaveHeader h;
  const char *options;
  FILE *f = OpenWave(slot, h, &options);
  if (f == nullptr) return 0;
  if (length > h.size) length = h.size;
  const uint32_t got = static_cast<uint32_t>(fread(buffer, 1, length, f));
  fclose(f);
  const int amp = pat_getopt(options, "amp", 100);
  if (amp == 100) return got;
  const bool unsignedData = h.modes & kModeUnsigned;
  if (h.modes & kMode16Bit) {
    for (uint32_t i = 0; i + 1 < got; i += 2) {
      int32_t s = buffer[i] | buffer[i + 1] << 8;
      // Scaling has to work around zero, so unsigned data is centred first and moved back after:
      // 0xC000 at amp 50 becomes 0x4000, then 0x2000, and is stored as 0xA000.
      s = unsignedData ? s - 0x8000 : static_cast<int16_t>(s);
      s = s * amp / 100;
      s = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
      if (unsignedData) s += 0x8000;
      buffer[i] = static_cast<uint8_t>(s);
      buffer[i + 1] = static_cast<uint8_t>(s >> 8);
    }
  } else {
    for (uint32_t i = 0; i < got; ++i) {
      int32_t s = unsignedData ? buffer[i] - 0x80 : static_cast<int8_t>(buffer[i]);
      s = s * amp / 100;
      s = s < -128 ? -128 : s > 127 ? 127 : s;
      buffer[i] = static_cast<uint8_t>(unsignedData ? s + 0x80 : s);
    }
  }
  return got;
}

// The angle grows by about 0.393 a frame, just under 16 frames to a cycle; at the 8363 rate
// PAT_Load_Instruments gives these waves, that is about 523 cycles a second.
float WaveX(int i) { return static_cast<float>(i * 0.3931224435211079); }
float pat_sinus(int i) { return sinf(WaveX(i)); }
float pat_square(int i) {
  const float v = 30.0f * sinf(WaveX(i));
  return v < -0.99f ? -0.99f : v > 0.99f ? 0.99f : v;
}
float pat_sawtooth(int i) {
  // One reduction into the first period: subtracting a period at a time made a long wave quadratic.
  float x = WaveX(i);
  if (x > kTwoPi) x = fmodf(x, static_cast<float>(kTwoPi));
  // u climbs from 0 to 2 in each half of the period, so the ramp occurs twice per period. Above
  // 0.9 it folds to 1 - u, for example 1.5 to -0.5, which keeps the results between -1 and 0.9.
  const float u = x <= M_PI ? 2 * x / static_cast<float>(M_PI)
                            : 2 * (x - static_cast<float>(M_PI)) / static_cast<float>(M_PI);
  return u <= 0.9f ? u : 1 - u;
}
float (*const pat_fun[3])(int) = {pat_sinus, pat_square, pat_sawtooth};

// count 16-bit frames into buffer (2 x count bytes): the slot's 8-bit wave data, or a synthetic wave for
// numbers 191 and above. Returns the frames present.
uint32_t dec_pat_Decompress8Bit(int16_t *buffer, uint32_t count, int slot) {
  uint8_t *bytes = reinterpret_cast<uint8_t *>(buffer);
  uint32_t got = count;
  if (slot < kGmSlots) {
    got = pat_readpat(slot, bytes, count);
  } else {
    // Numbers past the bank cycle through the three waves: 191 is the sine, 192 the square, 193
    // the sawtooth and 194 the sine again.
    float (*f)(int) = pat_fun[(slot - kGmSlots) % 3];
    for (uint32_t i = 0; i < count; ++i)
      bytes[i] = static_cast<uint8_t>(static_cast<int8_t>(f(static_cast<int>(i)) * 120.0));
  }
  // Widens from the last frame down, because frame i covers bytes 2i and 2i + 1; going up, frame 1
  // would overwrite byte 2 before it was read. The byte becomes the high half, so 0x40 gives
  // 0x4000.
  for (uint32_t i = got; i-- > 0;) buffer[i] = static_cast<int16_t>(bytes[i] << 8);
  return got;
}

// Adds to the sample's flags without clearing them, so the caller has to set the flags first, as
// PAT_Load_Instruments and ReadPAT do.
void pat_setpat_attr(const WaveHeader &h, _MODINSTRUMENT *s) {
  s->length = h.size;
  s->loopStart = h.loopStart;
  s->loopEnd = h.loopEnd;
  if (h.modes & kMode16Bit) {
    s->length /= 2;
    s->loopStart /= 2;
    s->loopEnd /= 2;
  }
  s->volume = 256;
  // A root frequency of 0 names no pitch: the wave plays at its own rate.
  const double rate = h.root ? h.rate * 52325.1 / (h.root * 0.4) + 0.5 : h.rate;
  // With a rate of 44100 and a root of 523251 the result is 11025. The limit is tested before the
  // cast because converting a double too big for 32 bits is undefined.
  s->baseFrequency = rate >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rate);
  if (h.modes & kModeLoop) {
    s->flags |= ChnLoop;
    if (h.modes & kModeBidirectional) s->flags |= ChnPingPongLoop;
  }
  if (h.modes & kModeSustain) s->flags |= ChnSustainLoop;
}

// Builds the volume envelope from the six rate and offset pairs, spreading the wave's length over
// 256 ticks, and maps the 128 keys to sample smp. When the pairs are not usable the values stay at
// 64 and the envelope gets no points.
void pat_setpat_inst(const WaveHeader &h, _INSTRUMENTHEADER *d, int smp) {
  d->midiProgram = 0;
  d->fadeOut = 0;
  d->pan = 128;
  d->pitchPanCentre = 60;
  d->globalVolume = 64;
  d->flags = 0;
  if (h.modes & kModeEnvelope) d->flags |= EnvVolume;
  if (h.modes & kModeSustain) d->flags |= EnvVolumeSustain;
  if ((h.modes & kModeLoop) && h.loopStart != h.loopEnd) d->flags |= EnvVolumeLoop;
  d->volumeCount = 6;
  d->panCount = 0;
  d->volumeLoopStart = 1;
  d->volumeLoopEnd = 2;
  d->volumeSustainStart = d->volumeSustainEnd = 1;
  d->panLoopStart = d->panLoopEnd = d->panSustainStart = d->panSustainEnd = 0;
  uint32_t ticks[6] = {};
  uint8_t values[6] = {64, 64, 64, 64, 64, 64};
  const bool placeholder = memcmp(h.envelopeRates, "??????", 6) == 0;
  if (!placeholder && h.envelopeOffsets[5] < 100 && (h.modes & kModeSustain) && h.size != 0) {
    const uint32_t length = (h.modes & kMode16Bit) ? h.size / 2 : h.size;
    uint64_t times[6], sum = 0;
    int previous = 0;
    for (int k = 0; k < 6; ++k) {
      const int level = h.envelopeOffsets[k];
      values[k] = static_cast<uint8_t>(level);
      // The low six bits are the step and the top two the range: 200 means step 8 in range 3. With
      // the fallback header of PAT_Load_Instruments, the rise to 246 takes 1968 / 63 = 31 and the
      // fall to 0 takes (1968 >> 9) / 8 = 0.
      const int increment = h.envelopeRates[k] & 0x3F, range = h.envelopeRates[k] >> 6;
      times[k] = 0;
      // Each range step is eight times faster than the one before: x8, x1, /8, /64.
      if (increment != 0 && level != previous) {
        const uint64_t difference = static_cast<uint64_t>(abs(level - previous)) << 3;
        times[k] = (difference >> (3 * range)) / static_cast<uint64_t>(increment);
      }
      previous = level;
      sum += times[k];
    }
    if (sum != 0) {
      // Times that add up to more than the wave are scaled down in proportion: with length 100 and
      // a sum of 200, each is halved.
      if (length != 0 && length < sum) {
        for (uint64_t &t : times) t = t * length / sum;
      }
      uint64_t cumulative = 0;
      for (int k = 0; k < 6; ++k) {
        cumulative += times[k];
        uint64_t tick = length ? cumulative * 256 / length + 1 : 1;
        if (tick > 256) tick = 256;
        // Points must not run backwards: one that lands on or before its predecessor shares that
        // tick, or goes one later if the level changed. For the fallback header, times of 31, 0,
        // 0, 0, 0, 0 over 15000 frames give ticks 1, 1, 1, 2, 2, 2.
        if (k > 0 && tick <= ticks[k - 1]) tick = ticks[k - 1] + (values[k] != values[k - 1] ? 1 : 0);
        ticks[k] = static_cast<uint32_t>(tick);
      }
      values[5] = 0;
    } else {
      // The loop above has overwritten the values with levels; with no time between them they are
      // put back to the flat 64.
      for (uint8_t &v : values) v = 64;
    }
  }
  bool differs = false;
  for (int k = 0; k < 6; ++k) {
    d->volumePoints[k] = static_cast<uint16_t>(ticks[k]);
    d->volumeValues[k] = values[k];
    d->panPoints[k] = 0;
    d->panValues[k] = 0;
    differs |= values[k] != 64;
  }
  if (!differs) d->volumeCount = 0;
  for (int i = 0; i < 128; ++i) {
    d->keyboard[i] = static_cast<uint8_t>(smp);
    d->noteMap[i] = static_cast<uint8_t>(i + 1);
  }
}

// Wave n (1-based; 0 = the one nearest the reference pitch) of a patch image, the cursor left at its data.
bool pat_get_waveheader(TBFILE &f, WaveHeader &h, int n) {
  // Does for an image in memory what OpenWave does for a file, with the text taken from the
  // instrument name instead of the layer's. A number past the last wave gives the last one.
  const Image image(f.data, f.size);
  const int waves = static_cast<int>(ReadFields(image, kLayerOffset, kLayerHeader).waves);
  uint64_t at = kFirstWave, chosen = kFirstWave;
  if (n == 0) {
    uint32_t bestDistance = 523251000u;
    for (int k = 0; k < waves; ++k) {
      const WaveHeader w = ParseWave(image, at);
      if (Distance(w.root) < bestDistance) {
        bestDistance = Distance(w.root);
        chosen = at;
      }
      at += kWaveSize + w.size;
    }
  } else {
    const int target = n < waves ? n : waves;
    for (int k = 1; k < target; ++k) at += kWaveSize + ParseWave(image, at).size;
    chosen = at;
  }
  if (!image.has(chosen, kWaveSize)) return false;
  h = ParseWave(image, chosen);
  char instrumentName[16];
  image.copy(instrumentName, kInstrumentName, sizeof(instrumentName));
  CopyName(h.text, sizeof(h.text), instrumentName, sizeof(instrumentName));
  SanitiseLoop(h);
  f.pos = static_cast<uint32_t>(chosen + kWaveSize);
  return true;
}

// Stores a configuration slot text, cut to what the slot holds.
void SetSlot(int slot, const char *text) { CopyText(midipat[slot], kSlotText, text); }

}  // namespace

suite::static_mutex gLoadMutex;

void pat_init_patnames() {
  CopyText(pathforpat, kPathSize, "/usr/local/share/patchsynth/instruments");
  CopyText(patchsynthcfg, kPathSize, "/usr/local/share/patchsynth/patchsynth.cfg");
  pathsFit = true;
  if (const char *dir = getenv("TBPAT_PATH_TO_CFG")) {
    const int a = snprintf(patchsynthcfg, kPathSize, "%s/patchsynth.cfg", dir);
    const int b = snprintf(pathforpat, kPathSize, "%s/instruments", dir);
    pathsFit = a >= 0 && static_cast<size_t>(a) < kPathSize && b >= 0 && static_cast<size_t>(b) < kPathSize;
  }
  FILE *f = pathsFit ? suite::fopen_regular_file(patchsynthcfg, "r") : nullptr;
  // Cleared before the file is tested, so a missing configuration leaves empty slots, not those of
  // an earlier call.
  memset(midipat, 0, sizeof(midipat));
  if (f == nullptr) {
    char message[256];
    const int n = snprintf(message, sizeof(message),
                           "can not open %s, use environment variable TBPAT_PATH_TO_CFG for the directory",
                           patchsynthcfg);
    if (n >= 0 && static_cast<size_t>(n) < sizeof(message)) fprintf(stderr, "load_pat > %s\n", message);
  } else {
    char line[80];
    bool drums = false;
    while (fgets(line, sizeof(line), f) != nullptr && !feof(f)) {
      if (isdigit(static_cast<unsigned char>(line[0]))) {
        const int n = atoi(line);
        if (n > 190) continue;
        // Program numbers are their own slot; after the drumset line, keys 25 to 86 go to slots
        // 128 to 189, so key 35 gives 138. Lower keys share 128 and higher ones 190.
        const int slot = !drums ? n : n <= 24 ? 128 : n <= 86 ? n + 103 : 190;
        // Keeps the part after the first slash: 0 inst/piano amp=80 note=40 is stored as
        // piano:amp=80 note=40 with a space at the end. A name followed by nothing but the line
        // end still gets its colon.
        const char *name = strchr(line, '/');
        if (name == nullptr) continue;  // no patch named
        ++name;
        char text[kSlotText * 2];
        size_t used = 0;
        auto put = [&](char c) {
          if (used + 1 < sizeof(text)) text[used++] = c;
        };
        const char *p = name;
        while (*p && !isspace(static_cast<unsigned char>(*p))) put(*p++);
        if (*p) {
          put(':');
          while (*p) {
            while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
            if (!*p) break;
            while (*p && !isspace(static_cast<unsigned char>(*p))) put(*p++);
            put(' ');
          }
        }
        text[used] = 0;
        SetSlot(slot, text);
      } else if (strncmp(line, "drumset", 7) == 0) {
        drums = true;
      }
    }
    fclose(f);
  }
  // Empty slots copy their lower neighbour, and those before the first named slot take that one.
  // With names in slots 3 and 6 alone, 0 to 5 use the text of 3 and the rest that of 6.
  int first = -1;
  for (int i = 0; i < kGmSlots; ++i) {
    if (midipat[i][0]) {
      if (first < 0) first = i;
    } else if (i > 0 && midipat[i - 1][0]) {
      memcpy(midipat[i], midipat[i - 1], kSlotText);
    }
  }
  if (first > 0) {
    for (int i = first - 1; i >= 0; --i) memcpy(midipat[i], midipat[i + 1], kSlotText);
  }
}

void pat_resetsmp() {
  memset(pat_gm_used, 0, sizeof(pat_gm_used));
  memset(pat_loops, 0, sizeof(pat_loops));
}

int pat_numsmp() { return static_cast<int>(strlen(reinterpret_cast<const char *>(pat_gm_used))); }
int pat_numinstr() { return pat_numsmp(); }

// Gives a program the same sample number for as long as the list stands: on an empty list, 5, 40,
// 5 return 1, 2, 1. A new program is appended, which raises pat_numsmp by one.
int pat_gmtosmp(int gm) {
  // A program outside the bank's slots (a damaged file's) plays the first program.
  if (gm < 1 || gm > kGmSlots) gm = 1;
  const int count = pat_numsmp();
  for (int i = 0; i < count; ++i) {
    if (pat_gm_used[i] == gm) return i + 1;
  }
  // The list holds each of the kGmSlots programs at most once, so it always has room for a new one.
  pat_gm_used[count] = static_cast<uint8_t>(gm);
  return count + 1;
}

int pat_smptogm(int smp) { return smp > 190 || smp < 1 ? 1 : pat_gm_used[smp - 1]; }
int pat_smplooped(int smp) { return smp > 190 || smp < 1 ? 1 : pat_loops[smp - 1]; }
// Slot of the drum plus 1, with the same split of keys as the configuration reader: 35 gives 139.
int pat_gm_drumnr(int key) { return key < 25 ? 129 : key <= 86 ? key + 104 : 191; }
int pat_gm_drumnote(int key) {
  const int slot = key < 25 ? 128 : key <= 86 ? key + 103 : 190;
  return pat_getopt(strchr(midipat[slot], ':'), "note", key);
}
int pat_modnote(int key) { return key + 13; }

const char *pat_gm_name(int gm) {
  if (gm >= 1 && gm <= kGmSlots) return midipat[gm - 1];
  snprintf(gmNameBuffer, sizeof(gmNameBuffer), "invalid gm %d", gm);
  return gmNameBuffer;
}

// Fills the song from the list that pat_gmtosmp built, so the programs must be registered before
// this call; an empty list gets program 1. Returns 0 only when an instrument cannot be allocated,
// with the earlier ones kept in the song.
int PAT_Load_Instruments(CSoundFile *song) {
  if (pat_numsmp() == 0) pat_gmtosmp(1);
  const int entries = pat_numsmp();
  song->sampleCount = static_cast<uint32_t>(entries + 1);
  song->instrumentCount = static_cast<uint32_t>(entries + 1);
  auto slotOf = [](int i) { return i > 190 ? 0 : pat_gm_used[i - 1] - 1; };
  for (int i = 1; i < static_cast<int>(song->instrumentCount); ++i) {
    const int slot = slotOf(i);
    _INSTRUMENTHEADER *d = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
    if (d == nullptr) return 0;
    free(song->instruments[i]);
    song->instruments[i] = d;
    WaveHeader h;
    if (!pat_load_waveheader(slot, h)) {
      memset(&h, 0, sizeof(h));
      h.size = h.loopEnd = kFallbackLength;
      h.modes = 0x65;
      const uint8_t rates[6] = {63, 63, 63, 200, 63, 63}, offsets[6] = {246, 246, 246, 0, 0, 0};
      memcpy(h.envelopeRates, rates, 6);
      memcpy(h.envelopeOffsets, offsets, 6);
      CopyText(h.text, sizeof(h.text), midipat[slot]);
    }
    pat_setpat_inst(h, d, i);
    CopyText(d->name, 32, h.text[0] ? h.text : midipat[slot]);
    CopyText(d->fileName, 12, midipat[slot]);
  }
  for (int n = 1; n < static_cast<int>(song->sampleCount); ++n) {
    const int slot = slotOf(n);
    _MODINSTRUMENT &s = song->samples[n];
    FormatName(song->names[n], NameLength, "%d:%s", n - 1, midipat[slot]);
    s.globalVolume = 64;
    s.pan = 128;
    s.flags = Chn16Bit;
    WaveHeader h;
    if (!pat_load_waveheader(slot, h)) {
      s.flags = Chn16Bit | ChnLoop;
      s.baseFrequency = 8363;
      s.length = s.loopEnd = kFallbackLength;
      s.loopStart = 0;
      s.volume = 256;
      int16_t *wave = static_cast<int16_t *>(malloc(2 * kFallbackLength));
      if (wave == nullptr) continue;
      // Adding 190 puts sample 1 at number 191, beyond the bank, so neighbouring samples without a
      // patch get different waves.
      dec_pat_Decompress8Bit(wave, kFallbackLength, n + 190);
      song->ReadSample(&s, SampPcm16S, reinterpret_cast<uint8_t *>(wave), 2 * kFallbackLength);
      free(wave);
      continue;
    }
    pat_setpat_attr(h, &s);
    pat_loops[n - 1] = (s.flags & ChnLoop) ? 1 : 0;
    // Holds for 8-bit waves too: they are widened by a shift, so an unsigned middle of 0x80
    // becomes 0x8000, still the unsigned middle.
    const uint32_t code = (h.modes & kModeUnsigned) ? SampPcm16U : SampPcm16S;
    if (h.modes & kMode16Bit) {
      uint8_t *bytes = static_cast<uint8_t *>(malloc(h.size ? h.size : 1));
      if (bytes == nullptr) continue;
      const uint32_t got = pat_readpat(slot, bytes, h.size & ~1u);
      if (got / 2 < s.length) s.length = got / 2;  // only the frames present
      song->ReadSample(&s, code, bytes, got & ~1u);
      free(bytes);
    } else {
      int16_t *wave = static_cast<int16_t *>(malloc(2ull * (h.size ? h.size : 1)));
      if (wave == nullptr) continue;
      const uint32_t got = dec_pat_Decompress8Bit(wave, h.size, slot);
      if (got < s.length) s.length = got;
      song->ReadSample(&s, code, reinterpret_cast<uint8_t *>(wave), 2 * got);
      free(wave);
    }
  }
  // Slot 0 mirrors the last instrument (a copy of its own) and the last sample.
  const uint32_t last = song->instrumentCount - 1;
  _INSTRUMENTHEADER *copy = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
  if (copy != nullptr && song->instruments[last] != nullptr) {
    *copy = *song->instruments[last];
    CopyText(copy->name, 32, "Patchsynth GM patches");
  }
  // The copy is complete before the old block goes, and slot 0 takes null if no copy could be
  // allocated, so it does not keep a freed pointer.
  free(song->instruments[0]);
  song->instruments[0] = copy;
  song->samples[0] = song->samples[song->sampleCount - 1];
  return 1;
}

}  // namespace cadrel

using namespace cadrel;

// The lengths 12 and 10 include the closing zero of each string, so the zeros must be in the file;
// the size test covers the 22 bytes compared.
bool CSoundFile::TestPAT(const uint8_t *data, uint32_t size) {
  return data != nullptr && size > 128 && memcmp(data, "GF1PATCH110", 12) == 0 &&
         memcmp(data + 12, "ID#000002", 10) == 0;
}

bool CSoundFile::ReadPAT(const uint8_t *data, uint32_t size) {
  if (!TestPAT(data, size)) return false;
  LoadGuard guard;
  const Image image(data, size);
  char name[16];
  image.name(name, sizeof(name), kInstrumentName, 15);
  const int stored = static_cast<int>(ReadFields(image, kLayerOffset, kLayerHeader).waves);
  // Patches may hold up to 255 waves; the song has room for 64 voices.
  const int w = stored > kMaxPatWaves ? kMaxPatWaves : stored;
  if (w == 0) return false;
  if (name[0]) {
    FormatName(names[0], NameLength, "%s canon %d-v (Fr. Jacques)", name, w);
  } else {
    FormatName(names[0], NameLength, "%d-voice canon (Fr. Jacques)", w);
  }
  defaultTempo = 60;
  defaultSpeed = 6;
  type = TypePat;
  songFlags = SongLinearSlides;
  channelCount = static_cast<uint32_t>(w);
  minPeriod = 112;
  maxPeriod = 13696;
  sampleCount = instrumentCount = static_cast<uint32_t>(w + 1);
  // Voices enter 16 rows apart and the piece spans w + 7 blocks of 16 rows, four blocks to a
  // pattern, rounded up: 5 voices make 12 blocks and 3 patterns.
  const int patternCount = (w + 7 + 3) / 4;
  for (int i = 0; i < patternCount && i < static_cast<int>(MaxOrders); ++i) orders[i] = static_cast<uint8_t>(i);

  TBFILE f{data, size, 0};
  for (int j = 1; j <= w; ++j) {
    WaveHeader h;
    // A wave header cut off by the end of the file ends the list; the later instruments are not
    // set here, which the null test on instruments[w] below allows for.
    if (!pat_get_waveheader(f, h, j)) break;
    _INSTRUMENTHEADER *d = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
    if (d == nullptr) return false;
    instruments[j] = d;
    CopyText(d->name, 32, name);
    CopyText(d->fileName, 12, name);
    pat_setpat_inst(h, d, j);
    _MODINSTRUMENT &s = samples[j];
    s.globalVolume = 64;
    s.pan = 128;
    s.flags = Chn16Bit;
    pat_setpat_attr(h, &s);
    char waveName[8];
    CopyName(waveName, sizeof(waveName), h.name, 7);
    if (waveName[0]) {
      FormatName(names[j], NameLength, "%d:%s", j, waveName);
    } else if (name[0]) {
      FormatName(names[j], NameLength, "%d:%s", j, name);
    } else {
      FormatName(names[j], NameLength, "%d:Untitled GM patch", j);
    }
    // The wave data, cut to the bytes the image holds.
    const uint32_t present = h.size < f.left() ? h.size : f.left();
    const uint32_t code = (h.modes & kModeUnsigned) ? SampPcm16U : SampPcm16S;
    if (h.modes & kMode16Bit) {
      if (present / 2 < s.length) s.length = present / 2;
      ReadSample(&s, code, data + f.pos, present & ~1u);
    } else {
      if (present < s.length) s.length = present;
      int16_t *wide = static_cast<int16_t *>(malloc(2ull * (present ? present : 1)));
      if (wide == nullptr) continue;
      for (uint32_t i = 0; i < present; ++i) wide[i] = static_cast<int16_t>(data[f.pos + i] << 8);
      ReadSample(&s, code, reinterpret_cast<uint8_t *>(wide), 2 * present);
      free(wide);
    }
  }
  if (instruments[w] != nullptr) {
    _INSTRUMENTHEADER *copy = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
    if (copy != nullptr) {
      *copy = *instruments[w];
      CopyText(copy->name, 32, name[0] ? name : "Patchsynth GM patch");
    }
    instruments[0] = copy;
  }
  samples[0] = samples[w];

  // One character per row, 64 in total: letters start a note, while spaces, dots and bars leave
  // the row empty. Capitals are the octave below, such as G at 55 against g at 67.
  static const char kTune[] = "c d e c|c d e c|e f g..|e f g..|gagfe c|gagfe c|c G c..|c G c..|";
  auto noteOf = [](char c) {
    switch (c) {
      case 'A': return 57;
      case 'B': return 59;
      case 'C': return 48;
      case 'D': return 50;
      case 'E': return 52;
      case 'F': return 53;
      case 'G': return 55;
      case 'a': return 69;
      case 'b': return 71;
      case 'c': return 60;
      case 'd': return 62;
      case 'e': return 64;
      case 'f': return 65;
      case 'g': return 67;
      default: return 0;
    }
  };
  for (int p = 0; p < patternCount && p < static_cast<int>(MaxPatterns); ++p) {
    _MODCOMMAND *cells = AllocatePattern(64, channelCount);
    if (cells == nullptr) break;
    patterns[p] = cells;
    patternRows[p] = 64;
    for (int row = 0; row < 64; ++row) {
      const int t = p * 64 + row;
      for (int c = 0; c < w; ++c) {
        _MODCOMMAND &m = cells[row * w + c];
        const int offset = t - 16 * c;
        // Voices stop after whole runs of the tune, the last four one after another: with 5
        // voices, voice 0 plays rows 0 to 191, three times through, and voice 1 rows 16 to 143,
        // twice.
        const int end = 16 * (w + 7) - 16 * ((w - 1 - c) & 3);
        if (offset < 0) continue;
        if (t < end) {
          const char ch = kTune[offset % 64];
          if (isalpha(static_cast<unsigned char>(ch))) {
            m.note = static_cast<uint8_t>(noteOf(ch) + 13);
            m.instrument = static_cast<uint8_t>(c + 1);
            m.volumeCommand = VolSetVolume;
            m.volume = offset % 16 == 0 ? 44 : 40;
          }
          if (c == 0 && t == end - 1 && row != 63) m.command = CmdPatternBreak;
        } else if (t == end) {
          // Without this the voice's last note could ring on while other voices finish.
          m.volumeCommand = VolSetVolume;
          m.volume = 0;
          m.command = CmdKeyOff;
          m.param = 0;
        }
      }
    }
  }
  for (int c = 0; c < w; ++c) {
    channelSettings[c].volume = 64;
    // Spreads neighbouring voices over five positions: 112, 144, 176, 48, 80, then 112 again.
    channelSettings[c].pan = static_cast<uint32_t>(((c + 2) % 5) * 32 + 48);
  }
  return true;
}
