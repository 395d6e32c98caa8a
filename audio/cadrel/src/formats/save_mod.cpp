// The MOD writer: any song as a ProTracker-style module of 31 samples, 64-row patterns and a channel tag.
#include <stdio.h>
#include <string.h>

#include "cadrel_song.h"
#include "module_layouts.h"
#include "save_file.h"
#include "suite/byte_order.h"
#include "tables.h"

using namespace cadrel::mod_layout;

namespace {

constexpr uint32_t kModSamples = 31;
constexpr uint32_t kModOrders = 128;
constexpr uint32_t kModPatterns = 128;
constexpr uint32_t kMaxModChannels = 32;
constexpr uint32_t kMaxSavedLength = 0x1FFF0;

// The sample that stands for MOD sample i: an instrument's first mapped sample, or sample i itself.
uint32_t MappedSample(const CSoundFile &song, uint32_t i) {
  if (song.instrumentCount == 0) return i;
  const _INSTRUMENTHEADER *ins = song.instruments[i];
  if (ins == nullptr) return 0;
  for (uint8_t s : ins->keyboard) {
    if (s != 0) return s < MaxSamples ? s : 0;
  }
  return 0;
}

uint16_t NotePeriod(uint32_t note) {
  if (note == 0 || note > 120) return 0;
  const uint32_t last = sizeof(cadrel::ProTrackerPeriodTable) / sizeof(cadrel::ProTrackerPeriodTable[0]) - 1;
  const uint32_t index = note < 37 ? 0 : note - 37 > last ? last : note - 37;
  return cadrel::ProTrackerPeriodTable[index];
}

}  // namespace

bool CSoundFile::SaveMod(const char *path, uint32_t packing) {
  // No tag names more than 32 channels; one channel is written as a two-channel module.
  if (path == nullptr || channelCount == 0 || channelCount > kMaxModChannels) return false;
  cadrel::SaveFile out(path);
  if (out.file() == nullptr) return false;
  const uint32_t width = channelCount < 2 ? 2 : channelCount;

  uint8_t title[20];
  cadrel::PutText(title, names[0], sizeof title);
  out.bytes(title, sizeof title);

  uint32_t map[kModSamples + 1] = {}, saved[kModSamples + 1] = {};
  for (uint32_t i = 1; i <= kModSamples; ++i) {
    map[i] = MappedSample(*this, i);
    const _MODINSTRUMENT &s = samples[map[i]];
    // Lengths are stored in words: an odd byte would shift every later sample's data.
    if (map[i] != 0 && s.data != nullptr) saved[i] = (s.length > kMaxSavedLength ? kMaxSavedLength : s.length) & ~1u;
    uint8_t h[kSampleHeaderSize] = {};
    cadrel::PutText(h, names[i], 22);
    suite::store_be16(h + 22, static_cast<uint16_t>(saved[i] >> 1));
    h[24] = s.relativeTone < 0 ? 8 : s.relativeTone > 0 ? 7 : (s.fineTune >> 4) & 0x0F;
    h[25] = static_cast<uint8_t>(s.volume >> 2);
    const uint32_t loopLength = s.loopEnd > s.loopStart ? s.loopEnd - s.loopStart : 0;
    suite::store_be16(h + 26, static_cast<uint16_t>(s.loopStart >> 1));
    suite::store_be16(h + 28, static_cast<uint16_t>(loopLength >> 1));
    out.bytes(h, sizeof h);
  }

  // Skip entries say nothing in MOD, and patterns 128 and above cannot be named.
  uint8_t orderList[kModOrders] = {};
  uint32_t orderCount = 0, patternCount = 0;
  for (uint32_t i = 0; i < MaxOrders && orders[i] != OrderEnd && orderCount < kModOrders; ++i) {
    if (orders[i] >= kModPatterns) continue;
    orderList[orderCount++] = orders[i];
    if (orders[i] + 1u > patternCount) patternCount = orders[i] + 1u;
  }
  out.u8(static_cast<uint8_t>(orderCount));
  out.u8(static_cast<uint8_t>(restartPos));
  out.bytes(orderList, sizeof orderList);

  char tag[16];
  if (width == 4) snprintf(tag, sizeof tag, "M.K.");
  else snprintf(tag, sizeof tag, "%uCHN", width);
  out.bytes(tag, 4);

  uint8_t row[kMaxModChannels * 4];
  for (uint32_t p = 0; p < patternCount; ++p) {
    const _MODCOMMAND *cells = patterns[p];
    for (uint32_t r = 0; r < kRows; ++r) {
      memset(row, 0, sizeof row);
      for (uint32_t ch = 0; cells != nullptr && r < patternRows[p] && ch < channelCount; ++ch) {
        const _MODCOMMAND &c = cells[r * channelCount + ch];
        uint16_t word = ModSaveCommand(&c, false);
        if ((word >> 8) > 0x0F) word = 0;
        // MOD has no note cut or key off: a cut becomes C00 where the effect slot is free.
        if (c.note == NoteValueCut && word == 0) word = 0x0C00;
        if (word == 0 && c.volumeCommand == VolSetVolume) word = static_cast<uint16_t>(0x0C00 | c.volume);
        const uint16_t period = NotePeriod(c.note);
        const uint8_t instrument = c.instrument > kModSamples ? 0 : c.instrument;
        uint8_t *b = row + 4 * ch;
        b[0] = static_cast<uint8_t>((instrument & 0x10) | (period >> 8));
        b[1] = static_cast<uint8_t>(period);
        b[2] = static_cast<uint8_t>((instrument & 0x0F) << 4 | ((word >> 8) & 0x0F));
        b[3] = static_cast<uint8_t>(word);
      }
      out.bytes(row, 4 * width);
    }
  }

  for (uint32_t i = 1; i <= kModSamples; ++i) {
    if (saved[i] == 0) continue;
    const _MODINSTRUMENT &s = samples[map[i]];
    if (packing != 0 && !(s.flags & (Chn16Bit | ChnStereo)) && CanPackSample(s.data, saved[i], packing, nullptr)) {
      out.bytes("ADPCM", 5);
      WriteSample(out.file(), &s, SampAdpcm4, saved[i]);
    } else {
      WriteSample(out.file(), &s, SampPcm8S, saved[i]);
    }
  }
  return true;
}
