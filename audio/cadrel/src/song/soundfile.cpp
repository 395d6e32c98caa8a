// The song object's life: construction, Create (unpack, probe the readers in their fixed order, repair what
// they left), Destroy, and the small queries over the song model.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"
#include "unpack.h"

// Carries a song from raw bytes to a playable state and back to nothing. Create destroys the old
// song, resets the fields, tries the readers until one accepts, clamps what that reader left and
// has RestartSong derive the playing state from it. Destroy must come before ResetSong, because
// the reset overwrites owned pointers without freeing them. The queries further down walk the
// order list, the pattern cells and the sample slots. The static values that open the code are
// output and effect settings shared by all songs.
uint32_t CSoundFile::m_nStereoSeparation = 128;
uint32_t CSoundFile::m_nStreamVolume = 32768;
uint32_t CSoundFile::m_nMaxMixChannels = 32;
uint32_t CSoundFile::gnChannels = 1;
uint32_t CSoundFile::gdwMixingFreq = 44100;
uint32_t CSoundFile::gnBitsPerSample = 16;
uint32_t CSoundFile::gnVolumeRampSamples = 64;
uint32_t CSoundFile::m_nXBassDepth = 6;
uint32_t CSoundFile::m_nXBassRange = 14;
uint32_t CSoundFile::m_nReverbDepth = 1;
uint32_t CSoundFile::m_nReverbDelay = 100;
uint32_t CSoundFile::m_nProLogicDepth = 12;
uint32_t CSoundFile::m_nProLogicDelay = 20;
uint32_t CSoundFile::gdwSysInfo = 0;
uint32_t CSoundFile::gdwSoundSetup = 0;
uint32_t CSoundFile::gnCPUUsage = 0;
std::atomic<uint32_t> CSoundFile::gTimeLimit{CADREL_DEFAULT_TIME_LIMIT};

uint64_t CSoundFile::TimeLimitFrames() {
  const uint64_t seconds = gTimeLimit.load(std::memory_order_relaxed);
  // Computed in 64 bits: 60 seconds at 44100 Hz are 2646000 frames. A limit of 0 becomes
  // UINT64_MAX, which no count of frames reaches.
  return seconds == 0 ? UINT64_MAX : seconds * gdwMixingFreq;
}
SndMixHookProc CSoundFile::gpSndMixHook = nullptr;
MixPluginCreateProc CSoundFile::gpMixPluginCreateProc = nullptr;

namespace cadrel {

// src need not be terminated: srcLen bounds the read, and the rest of dst is zeroed. Ten bytes
// copied into an 8-byte field leave 7 and a terminator.
void CopyName(char *dst, size_t dstSize, const void *src, size_t srcLen) {
  if (dstSize == 0) return;
  size_t n = srcLen < dstSize - 1 ? srcLen : dstSize - 1;
  if (src != nullptr) memcpy(dst, src, n);
  memset(dst + n, 0, dstSize - n);
}

void CopyText(char *dst, size_t dstSize, const char *src) {
  if (dstSize == 0) return;
  // strnlen stops at dstSize - 1, so an unterminated src is not read beyond what fits; a null src
  // gives an empty string.
  CopyName(dst, dstSize, src, src ? strnlen(src, dstSize - 1) : 0);
}

void FormatName(char *dst, size_t dstSize, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(dst, dstSize, format, args);
  va_end(args);
}

}  // namespace cadrel

namespace {

// Every member is plain data; zero is the empty song. The DSP state outlives the song it renders.
void ZeroSong(CSoundFile *song) {
  // The memset drops every pointer without freeing it, so a song that owns memory must go through
  // Destroy first. dsp is carried across by hand.
  cadrel::DspState *dsp = song->dsp;
  memset(static_cast<void *>(song), 0, sizeof(*song));
  song->dsp = dsp;
}

// A reader fills the song and returns true to accept the image, which ends the probing.
typedef bool (CSoundFile::*Reader)(const uint8_t *, uint32_t);

// The probe order: earlier formats have the stronger signatures; MOD, which has almost none, comes last.
constexpr Reader kReaders[] = {
    &CSoundFile::ReadXM,  &CSoundFile::ReadS3M, &CSoundFile::ReadIT,  &CSoundFile::ReadWav, &CSoundFile::ReadABC,
    &CSoundFile::ReadMID, &CSoundFile::ReadPAT, &CSoundFile::ReadSTM, &CSoundFile::ReadMed, &CSoundFile::ReadMTM,
    &CSoundFile::ReadMDL, &CSoundFile::ReadDBM, &CSoundFile::Read669, &CSoundFile::ReadFAR, &CSoundFile::ReadAMS,
    &CSoundFile::ReadOKT, &CSoundFile::ReadPTM, &CSoundFile::ReadUlt, &CSoundFile::ReadDMF, &CSoundFile::ReadDSM,
    &CSoundFile::ReadUMX, &CSoundFile::ReadAMF, &CSoundFile::ReadPSM, &CSoundFile::ReadMT2, &CSoundFile::ReadMod,
};

}  // namespace

CSoundFile::CSoundFile() {
  // ZeroSong preserves dsp, so it must be set before that call; otherwise the indeterminate value
  // in the fresh memory would survive.
  dsp = nullptr;
  ZeroSong(this);
  tempoFactor = freqFactor = masterVolume = 128;
  gnAGC = 512;
  minPeriod = 32;
  maxPeriod = 0x7FFF;
  // Zeroed orders would be a list full of pattern 0; filled with OrderEnd, the list is empty.
  memset(orders, OrderEnd, sizeof(orders));
}

CSoundFile::~CSoundFile() {
  Destroy();
  // Destroy leaves dsp alone so that it can serve the next song, which makes this the place to
  // free it.
  free(dsp);
}

namespace {

// The state of an empty song before a reader runs.
void ResetSong(CSoundFile *song) {
  ZeroSong(song);
  song->tempoFactor = song->freqFactor = song->masterVolume = 128;
  song->gnAGC = 512;
  song->defaultGlobalVolume = song->globalVolume = 256;
  song->defaultSpeed = 6;
  song->defaultTempo = 125;
  song->minPeriod = 16;
  song->maxPeriod = 0x7FFF;
  song->songPreAmp = 48;
  memset(song->orders, OrderEnd, sizeof(song->orders));
  song->ResetMidiCfg();
  // A reader that sets no row count for a pattern leaves it at 64 rows.
  for (uint32_t i = 0; i < MaxPatterns; ++i) song->patternRows[i] = 64;
  // Centre pan (of 0 to 256) and the highest channel volume, for channels the reader does not set.
  for (ChannelSettings &c : song->channelSettings) {
    c.pan = 128;
    c.volume = 64;
  }
}

}  // namespace

// Returns false when no reader has set a type. Null data is allowed: it skips the probing, and the
// object ends as an empty song with its playing state reset.
bool CSoundFile::Create(const uint8_t *data, uint32_t size) {
  Destroy();
  ResetSong(this);
  if (data != nullptr) {
    const uint8_t *image = data;
    uint32_t length = size;
    // On success image and length now describe the unpacked buffer, which belongs to this
    // function.
    const bool unpacked = cadrel::MMCMP_Unpack(&image, &length);
    bool first = true;
    for (Reader reader : kReaders) {
      // A reader that refused may have left a part of a song behind: the next one starts afresh.
      if (!first) {
        Destroy();
        ResetSong(this);
      }
      first = false;
      if ((this->*reader)(image, length)) break;
    }
    // Released through FreeSample, so the unpacker's buffer must come from AllocateSample. It goes
    // before playback, so readers must copy what they keep.
    if (unpacked) FreeSample(const_cast<uint8_t *>(image));
  }

  for (auto &name : names) {
    // Trailing blanks, control bytes and high-bit bytes go; control bytes inside become blanks.
    int end = NameLength - 1;
    // In the test below, bytes from 0x80 up are negative as signed chars and so count as trailing
    // blanks. A name "AB", 0x01, "C", space, 0xE9 ends up as "AB C".
    name[end] = 0;
    while (end > 0 && static_cast<signed char>(name[end - 1]) <= 0x20) name[--end] = 0;
    for (int j = 0; j < end; ++j) {
      if (static_cast<uint8_t>(name[j]) < 0x20) name[j] = ' ';
    }
  }
  for (ChannelSettings &c : channelSettings) {
    if (c.volume > 64) c.volume = 64;
    // An out-of-range pan goes to the centre, not to the nearest limit.
    if (c.pan > 256) c.pan = 128;
  }
  for (_MODINSTRUMENT &s : samples) {
    if (s.data != nullptr) {
      // The end is clamped first because the next test relies on it. A loop needs more than 3
      // frames: 10 to 13 is dropped, 10 to 14 stays. The 64-bit sum keeps a huge start from
      // wrapping round.
      if (s.loopEnd > s.length) s.loopEnd = s.length;
      if (static_cast<uint64_t>(s.loopStart) + 3 >= s.loopEnd) s.loopStart = s.loopEnd = 0;
      if (s.sustainEnd > s.length) s.sustainEnd = s.length;
      if (static_cast<uint64_t>(s.sustainStart) + 3 >= s.sustainEnd) s.sustainStart = s.sustainEnd = 0;
    } else {
      s.length = s.loopStart = s.loopEnd = s.sustainStart = s.sustainEnd = 0;
    }
    // Clears the flags along with the ranges, so that no sample is marked as looping with an end
    // of 0.
    if (s.loopEnd == 0) s.flags &= static_cast<uint16_t>(~ChnLoop);
    if (s.sustainEnd == 0) s.flags &= static_cast<uint16_t>(~ChnSustainLoop);
    if (s.globalVolume > 64) s.globalVolume = 64;
  }
  // The cap keeps the index in the next line inside the array; that line then drops empty slots
  // from the end of the count.
  if (instrumentCount >= MaxInstruments) instrumentCount = MaxInstruments - 1;
  while (instrumentCount > 0 && instruments[instrumentCount] == nullptr) --instrumentCount;
  if (songPreAmp < 32) songPreAmp = 32;
  if (defaultTempo < 32) defaultTempo = 125;
  if (defaultSpeed == 0) defaultSpeed = 6;
  // Must follow the repairs above, because it copies the default speed, tempo and channel settings
  // into the playing state.
  RestartSong();
  // The range test comes first since restartPos indexes orders. A restart on an entry that names
  // no pattern falls back to the beginning.
  if (restartPos > 255 || orders[restartPos] > MaxPatterns - 1) restartPos = 0;

  // The host's callback is optional. It is asked for each slot with a non-zero id and may leave
  // slot.plugin null, hence the test before the parameters are restored.
  if (gpMixPluginCreateProc != nullptr) {
    for (MixPluginSlot &slot : mixPlugins) {
      if (slot.info.pluginId1 == 0 && slot.info.pluginId2 == 0) continue;
      gpMixPluginCreateProc(&slot);
      if (slot.plugin != nullptr && slot.plugin->ops->restoreParameters)
        slot.plugin->ops->restoreParameters(slot.plugin);
    }
  }

  if (type == 0) return false;
  // Few channels allow less pre-amplification: 4 channels cap it at 48, 10 at 96, and from 11 on
  // the limit is 100.
  uint32_t limit = channelCount * 8 + 16;
  if (limit > 100) limit = 100;
  if (songPreAmp > limit) songPreAmp = limit;
  return true;
}

// Rewinds to the first order and rebuilds the playing state from the song's defaults, leaving
// patterns, samples and instruments as they are. Create uses it once the defaults have been
// repaired.
void CSoundFile::RestartSong() {
  // Clears what the last run left in every voice, mixing channels included; the loop then restores
  // pan, volume and flags for the pattern channels.
  memset(static_cast<void *>(channels), 0, sizeof(channels));
  for (uint32_t i = 0; i < MaxPatternChannels; ++i) {
    const ChannelSettings &c = channelSettings[i];
    channels[i].pan = static_cast<int32_t>(c.pan);
    channels[i].globalVolume = static_cast<int32_t>(c.volume);
    channels[i].volume = 256;
    channels[i].filterCutoff = 127;
    channels[i].flags = c.flags;
  }
  mixChannelCount = 0;
  speed = tickCount = defaultSpeed;
  tempo = defaultTempo;
  globalVolume = defaultGlobalVolume;
  oldGlobalVolumeSlide = 0;
  nextOrder = currentOrder = pattern = nextRow = row = 0;
  bufferCount = blockLeft = totalTickCount = patternDelay = frameDelay = 0;
  songFrames = 0;
  globalFadeSamples = globalFadeMaxSamples = 0;
  // Just the flags that describe a run in progress are cleared; the other bits of songFlags are
  // kept.
  songFlags &= ~(SongPatternLoop | SongFading | SongEndReached | SongGlobalFade | SongCpuVeryHigh | SongFirstTick);
  repeatCount = initialRepeatCount;
  // The same constant on each restart, so that the sequence begins alike every time.
  swingSeed = kSwingSeed;
  ResetAGC();
  gAGCRecoverCount = gnVUMeter = 0;
  gnDryROfsVol = gnDryLOfsVol = 0;
  // On a new song there is no DSP state yet, and Cadrel_Load creates it after Create.
  if (dsp != nullptr) InitializeDSP(true);
}

// Frees what the song owns except dsp. Each pointer is nulled once released, so a second call, as
// between readers and again in the destructor, finds nothing to free. Settings such as tempo and
// orders stay until ResetSong.
bool CSoundFile::Destroy() {
  for (auto &p : patterns) {
    FreePattern(p);
    p = nullptr;
  }
  free(patternNames);
  patternNames = nullptr;
  patternNameCount = 0;
  free(songMessage);
  songMessage = nullptr;
  // Sample slot 0 is never owned: the note-event readers leave a copy of their last sample there.
  samples[0].data = nullptr;
  for (uint32_t i = 1; i < MaxSamples; ++i) {
    FreeSample(samples[i].data);
    samples[i].data = nullptr;
  }
  for (auto &ins : instruments) {
    free(ins);
    ins = nullptr;
  }
  for (MixPluginSlot &slot : mixPlugins) {
    free(slot.data);
    slot.data = nullptr;
    slot.dataSize = 0;
    slot.mixState = nullptr;
    if (slot.plugin != nullptr) {
      // The plugin frees itself through its own release operation, if it has one; slot.data was
      // the song's and went to free().
      if (slot.plugin->ops->release) slot.plugin->ops->release(slot.plugin);
      slot.plugin = nullptr;
    }
  }
  type = instrumentCount = sampleCount = channelCount = 0;
  return true;
}

_MODCOMMAND *CSoundFile::AllocatePattern(uint32_t rows, uint32_t channelsInRow) {
  // Multiplied in 64 bits, then compared by division so that the size in bytes fits 32 bits. 64
  // rows of 4 channels make 256 cells, zeroed by calloc; no rows or no channels give null.
  const uint64_t cells = static_cast<uint64_t>(rows) * channelsInRow;
  if (cells == 0 || cells > 0xFFFFFFFFull / sizeof(_MODCOMMAND)) return nullptr;
  return static_cast<_MODCOMMAND *>(calloc(cells, sizeof(_MODCOMMAND)));
}

// Pairs with the calloc in AllocatePattern; null is accepted, which Destroy relies on for unused
// patterns.
void CSoundFile::FreePattern(_MODCOMMAND *pattern) { free(pattern); }

void CSoundFile::ResetMidiCfg() {
  memset(&midiConfig, 0, sizeof(midiConfig));
  cadrel::CopyText(midiConfig.globalMacros[0], MacroLength, "FF");
  cadrel::CopyText(midiConfig.globalMacros[1], MacroLength, "FC");
  cadrel::CopyText(midiConfig.globalMacros[3], MacroLength, "9c n v");
  cadrel::CopyText(midiConfig.globalMacros[4], MacroLength, "9c n 0");
  cadrel::CopyText(midiConfig.globalMacros[8], MacroLength, "Cc p");
  cadrel::CopyText(midiConfig.parameterMacros[0], MacroLength, "F0F000z");
  // Sixteen values in steps of 8, from F0F00100 to F0F00178.
  for (int i = 0; i < 16; ++i) snprintf(midiConfig.fixedMacros[i], MacroLength, "F0F001%02X", i * 8);
}

// Slot 0 is refused because it does not own its data. An already empty slot counts as success.
bool CSoundFile::DestroySample(uint32_t n) {
  if (n == 0 || n >= MaxSamples) return false;
  _MODINSTRUMENT &s = samples[n];
  if (s.data == nullptr) return true;
  int8_t *data = s.data;
  s.data = nullptr;
  s.length = 0;
  s.flags &= static_cast<uint16_t>(~Chn16Bit);
  // Voices are matched by data pointer, not by slot number, and must let go before the memory is
  // freed below; otherwise the mixer would read released frames.
  for (_MODCHANNEL &v : channels) {
    if (v.sampleData != data) continue;
    v.position = 0;
    v.length = 0;
    v.currentSample = nullptr;
    v.sampleData = nullptr;
  }
  FreeSample(data);
  return true;
}

// keep must have MaxSamples entries; slots marked false lose their data through DestroySample,
// which also detaches the voices playing them.
bool CSoundFile::RemoveSelectedSamples(const bool *keep) {
  if (keep == nullptr) return false;
  for (uint32_t n = 1; n < MaxSamples; ++n) {
    if (keep[n] || samples[n].data == nullptr) continue;
    DestroySample(n);
    if (n > 1 && n == sampleCount) sampleCount = n - 1;
  }
  return true;
}

// Marks each sample that some note in the patterns can reach through an instrument's keyboard,
// then counts the loaded ones left over. used must hold MaxSamples entries. Without instruments it
// returns 0 and does not touch used.
uint32_t CSoundFile::DetectUnusedSamples(bool *used) {
  if (used == nullptr || instrumentCount == 0) return 0;
  memset(used, 0, MaxSamples * sizeof(bool));
  auto mark = [&](const _INSTRUMENTHEADER *ins, uint8_t note) {
    const uint8_t s = ins->keyboard[note - 1];
    if (s < MaxSamples) used[s] = true;
  };
  for (uint32_t p = 0; p < MaxPatterns; ++p) {
    if (patterns[p] == nullptr) continue;
    const uint64_t cells = static_cast<uint64_t>(patternRows[p]) * channelCount;
    for (uint64_t i = 0; i < cells; ++i) {
      const _MODCOMMAND &c = patterns[p][i];
      // Limits the note to 1 to 120 before mark() uses note - 1 as an index; other values play no
      // sample.
      if (c.note == 0 || c.note > 120) continue;
      if (c.instrument != 0 && c.instrument < MaxInstruments) {
        if (instruments[c.instrument] != nullptr) mark(instruments[c.instrument], c.note);
      } else {
        // A note without a usable instrument number could sound on any instrument, so its sample
        // is marked in each of them. This can keep an unused sample but does not report such a
        // used one as unused.
        for (uint32_t k = 1; k <= instrumentCount && k < MaxInstruments; ++k) {
          if (instruments[k] != nullptr) mark(instruments[k], c.note);
        }
      }
    }
  }
  uint32_t unused = 0;
  for (uint32_t s = 1; s <= sampleCount && s < MaxSamples; ++s) {
    if (samples[s].data != nullptr && !used[s]) ++unused;
  }
  return unused;
}

// Maps the loaded type to the nearest of the four formats that can be written. The groups are
// tested in order, with IT for whatever is left; 0 means there is nothing to save.
uint32_t CSoundFile::GetBestSaveFormat() const {
  if (sampleCount == 0 || channelCount == 0 || type == 0) return 0;
  if (type & (TypeMod | TypeOkt)) return TypeMod;
  if (type & (TypeS3m | TypeUlt | TypeStm | TypeFar | TypePtm)) return TypeS3m;
  if (type & (TypeXm | TypeMed | TypeMtm | TypeMt2)) return TypeXm;
  return TypeIt;
}

uint32_t CSoundFile::GetSaveFormats() const {
  if (sampleCount == 0 || channelCount == 0 || type == 0) return 0;
  uint32_t formats = TypeXm | TypeIt;
  if (type & (TypeMod | TypeS3m)) formats |= TypeS3m;
  // Without instruments the samples are addressed directly, which S3M can store, and MOD as well
  // for up to 31 samples.
  if (instrumentCount == 0) {
    formats |= TypeS3m;
    if (sampleCount < 32) formats |= TypeMod;
  }
  return formats;
}

uint32_t CSoundFile::GetNumChannels() const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < channelCount && i < MaxPatternChannels; ++i) n += channelSettings[i].volume != 0;
  return n;
}

// This is the length of the order list up to its end mark, so a pattern played three times counts
// three times.
uint32_t CSoundFile::GetNumPatterns() const {
  uint32_t n = 0;
  while (n < MaxOrders && orders[n] != OrderEnd) ++n;
  return n;
}

// Counts sample slots that hold data, slot 0 included; it does not look at the instruments array.
uint32_t CSoundFile::GetNumInstruments() const {
  uint32_t n = 0;
  for (const _MODINSTRUMENT &s : samples) n += s.data != nullptr;
  return n;
}

uint32_t CSoundFile::GetMaxPosition() const {
  uint32_t rows = 0;
  for (uint32_t i = 0; i < MaxOrders && orders[i] != OrderEnd; ++i) {
    // Entries that name no pattern add no rows. Orders of 64, 64 and 32 rows give 160, the total
    // that Cadrel_Seek scales against.
    if (orders[i] < MaxPatterns) rows += patternRows[orders[i]];
  }
  return rows;
}

// Rows of the orders already passed plus the current row: on row 10 of the third order after two
// 64-row patterns it gives 138.
uint32_t CSoundFile::GetCurrentPos() const {
  uint32_t rows = 0;
  for (uint32_t i = 0; i < currentOrder && i < MaxOrders; ++i) {
    if (orders[i] < MaxPatterns) rows += patternRows[orders[i]];
  }
  return rows + row;
}

uint32_t CSoundFile::GetPatternName(uint32_t n, char *dst, uint32_t size) const {
  if (size == 0 || dst == nullptr) return 0;
  // Written first, so that a missing name still leaves an empty string.
  dst[0] = 0;
  if (patternNames == nullptr || n >= patternNameCount) return 0;
  // Names are stored as fixed records of NameLength bytes, one per pattern; a dst of 8 bytes
  // receives 7 characters and a terminator.
  const uint32_t count = size < NameLength ? size : NameLength;
  memcpy(dst, patternNames + n * NameLength, count);
  dst[count - 1] = 0;
  return static_cast<uint32_t>(strlen(dst));
}

bool CSoundFile::SetPatternName(uint32_t n, const char *text) {
  if (n >= MaxPatterns) return false;
  char name[NameLength];
  cadrel::CopyText(name, sizeof(name), text);
  if (n >= patternNameCount) {
    // A pattern beyond the table already reads as unnamed, so an empty name needs no memory.
    if (name[0] == 0) return true;
    // calloc leaves the patterns between the old end and n unnamed. The old table is freed only
    // after the copy, so a failed allocation loses nothing.
    char *grown = static_cast<char *>(calloc(n + 1, NameLength));
    if (grown == nullptr) return false;
    if (patternNames != nullptr) memcpy(grown, patternNames, static_cast<size_t>(patternNameCount) * NameLength);
    free(patternNames);
    patternNames = grown;
    patternNameCount = n + 1;
  }
  memcpy(patternNames + n * NameLength, name, NameLength);
  return true;
}

uint32_t CSoundFile::GetInstrumentName(uint32_t n, char *dst) const {
  const char *name = n < MaxInstruments && instruments[n] ? instruments[n]->name : "";
  // At most 31 characters, so dst needs 32 bytes at most; the function cannot check its size. With
  // a null dst just the length is returned.
  const size_t length = strnlen(name, 31);
  if (dst != nullptr) cadrel::CopyName(dst, length + 1, name, length);
  return static_cast<uint32_t>(length);
}

uint32_t CSoundFile::GetSampleName(uint32_t n, char *dst) const {
  const char *name = n < MaxSamples ? names[n] : "";
  const size_t length = strnlen(name, 31);
  if (dst != nullptr) cadrel::CopyName(dst, length + 1, name, length);
  return static_cast<uint32_t>(length);
}

// Copies the message with CR LF before each line, the first included. With a null dst it only
// counts, so a caller can size its buffer first.
uint32_t CSoundFile::GetSongComments(char *dst, uint32_t size, uint32_t width) const {
  if (songMessage == nullptr) {
    if (dst != nullptr && size > 0) dst[0] = 0;
    return 0;
  }
  uint32_t out = 0, line = 0;
  // Keeps two bytes back, so the terminator written at the end has room.
  const uint32_t limit = size >= 2 ? size - 2 : 0;
  auto put = [&](char c) {
    if (dst == nullptr) {
      ++out;
      return true;
    }
    if (out >= limit) return false;
    dst[out++] = c;
    return true;
  };
  bool room = put('\r') && put('\n');
  for (const char *p = songMessage; room && *p; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    // Wraps at the first blank once width characters are out, never inside a word: at width 10,
    // "hello wonderful day" breaks after "wonderful". A width of 0 turns wrapping off. A line feed
    // is dropped, being below 0x20.
    if (c == '\r' || (c == ' ' && width != 0 && line >= width)) {
      room = put('\r') && put('\n');
      line = 0;
    } else if (c >= 0x20) {
      room = put(static_cast<char>(c));
      ++line;
    }
  }
  if (dst != nullptr && size > 0) dst[out < size ? out : size - 1] = 0;
  return out;
}

// Lays the message out as rows of exactly width characters with no line breaks, filling short
// lines with blanks. A null dst counts the size needed.
uint32_t CSoundFile::GetRawSongComments(char *dst, uint32_t size, uint32_t width) const {
  if (songMessage == nullptr || width == 0) {
    if (dst != nullptr && size > 0) dst[0] = 0;
    return 0;
  }
  uint32_t out = 0, column = 0;
  // One byte is held back for the terminator; when only counting there is no practical limit.
  const uint32_t limit = dst == nullptr ? 0xFFFFFFFFu : size > 0 ? size - 1 : 0;
  auto put = [&](char c) {
    if (out >= limit) return false;
    if (dst != nullptr) dst[out] = c;
    ++out;
    return true;
  };
  auto pad = [&]() {
    bool room = true;
    // At width 8, "abc" gets 5 blanks. An empty line starts at column 0 and so becomes a full row
    // of blanks.
    for (; column < width && room; ++column) room = put(' ');
    column = 0;
    return room;
  };
  bool room = true;
  for (const char *p = songMessage; room && *p; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    if (c == '\r' || c == '\n') {
      if (c == '\n' && p > songMessage && p[-1] == '\r') continue;  // CR LF ends one line
      room = pad();
      continue;
    }
    if (c < 0x20) continue;
    // Looks ahead to the end of the line: a blank at the start of a row is skipped when the text
    // after it is longer than a row.
    if (c == ' ' && column == 0) {
      uint32_t rest = 0;
      for (const char *q = p + 1; static_cast<uint8_t>(*q) >= 0x20; ++q) ++rest;
      if (rest > width) continue;
    }
    room = put(static_cast<char>(c));
    if (++column == width) column = 0;
  }
  // Completes the last row, unless it ended exactly at width or the buffer ran out.
  if (room && column > 0) pad();
  if (dst != nullptr && size > 0) dst[out] = 0;
  return out;
}
