// MIDI macros (the Zxx effect) and the voices' resonant filter: macros for the internal device set a voice's
// cutoff or resonance, other macros become three-byte MIDI messages for the channel's mix plug-in, and the
// filter set-up turns cutoff and resonance into the mixer's fixed-point coefficients.
#include <math.h>

#include "cadrel_song.h"

namespace {

constexpr size_t kMacroCharacters = 27;
constexpr int kNeutralModifier = 256;
constexpr float kFilterScale = 8192.0f;  // filter coefficients: 8192 = 1.0
constexpr uint32_t kMinCutoffHz = 120, kMaxCutoffHz = 10000;

int HexDigit(char c, bool lowerToo) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (lowerToo && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

uint32_t CSoundFile::CutOffToFrequency(uint32_t cutoff, int modifier) const {
  float x = static_cast<float>(cutoff) * static_cast<float>(modifier + 256);
  x *= (songFlags & SongExtendedFilterRange) ? 1.0f / (21.0f * 512.0f) : 1.0f / (24.0f * 512.0f);
  const uint32_t f = static_cast<uint32_t>(110.0 * pow(2.0, static_cast<double>(x) + 0.25));
  if (f < kMinCutoffHz) return kMinCutoffHz;
  if (f > kMaxCutoffHz) return kMaxCutoffHz;
  if (2 * f > gdwMixingFreq) return gdwMixingFreq / 2;
  return f;
}

void CSoundFile::SetupChannelFilter(_MODCHANNEL *voice, bool reset, int modifier) const {
  const float w = static_cast<float>(CutOffToFrequency(voice->filterCutoff, modifier)) *
                  (2.0f * static_cast<float>(M_PI) / static_cast<float>(gdwMixingFreq));
  const float dmpfac = static_cast<float>(pow(10.0, -0.009375 * voice->filterResonance));
  float d = (1.0f - 2.0f * dmpfac) * w;
  if (d > 2.0f) d = 2.0f;
  d = (2.0f * dmpfac - d) / w;
  const float e = (1.0f / w) * (1.0f / w);
  const float n = 1.0f + d + e;
  voice->filterA0 = static_cast<int32_t>(kFilterScale / n);
  voice->filterB0 = static_cast<int32_t>(kFilterScale * (d + e + e) / n);
  voice->filterB1 = static_cast<int32_t>(-kFilterScale * e / n);
  if (reset) voice->filterY1 = voice->filterY2 = voice->filterY3 = voice->filterY4 = 0;
  voice->flags |= ChnFilter;
}

void CSoundFile::ProcessMidiMacro(uint32_t channel, const char *macro, uint32_t param) {
  if (channel >= MaxVoices || macro == nullptr) return;
  _MODCHANNEL *voice = &channels[channel];
  size_t length = 0;
  while (length < kMacroCharacters && macro[length] != 0) ++length;
  const bool internal = length >= 4 && macro[0] == 'F' && Upper(macro[1]) == '0' && macro[2] == 'F' &&
                        (Upper(macro[3]) == '0' || Upper(macro[3]) == '1');
  if (internal) {
    if (length < 5 || macro[4] != '0') return;
    uint32_t value = param;
    if (length < 7 || (macro[6] != 'z' && macro[6] != 'Z')) {
      const int hi = length > 6 ? HexDigit(macro[6], false) : -1, lo = length > 7 ? HexDigit(macro[7], false) : -1;
      value = static_cast<uint32_t>((hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo));
    }
    const bool wasOff = !(voice->flags & ChnFilter);
    const char which = length > 5 ? macro[5] : 0;
    if (which == '0') {
      if (value < 128) {
        const int change = static_cast<int>(value) - voice->filterCutoff;
        voice->filterCutoff = static_cast<uint8_t>(value);
        // A large change on a voice fading out after its note waits for the next note.
        if ((change >= 16 || change <= -16) && voice->volume == 0 && !wasOff &&
            (voice->rightVolume != 0 || voice->leftVolume != 0))
          return;
      }
      SetupChannelFilter(voice, wasOff, kNeutralModifier);
    } else if (which == '1') {
      if (value < 128) voice->filterResonance = static_cast<uint8_t>(value);
      SetupChannelFilter(voice, wasOff, kNeutralModifier);
    }
    return;
  }
  // A byte string: hexadecimal digits, z/x/y for the parameter; any other character ends a byte, and
  // what is not a third byte when the string ends is dropped.
  uint32_t message = 0, byte = 0;
  int nibbles = 0, bytes = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = macro[i];
    const int digit = HexDigit(c, true);
    if (digit >= 0) {
      byte = (byte << 4) | static_cast<uint32_t>(digit);
      ++nibbles;
    } else if (c == 'z' || c == 'Z') {
      byte = param & 0x7F;
      nibbles = 2;
    } else if (c == 'x' || c == 'X') {
      byte = param & 0x70;
      nibbles = 2;
    } else if (c == 'y' || c == 'Y') {
      byte = (param & 15) * 8;
      nibbles = 2;
    } else {
      if (nibbles >= 2) {
        message |= (byte & 0xFF) << (8 * bytes);
        if (++bytes == 3) {
          // A background voice belongs to the pattern channel its masterChannel names (1 + index).
          const uint32_t owner = channel < MaxPatternChannels ? channel : voice->masterChannel - 1;
          const uint32_t slot = owner < MaxPatternChannels ? channelSettings[owner].mixPlugin : 0;
          if (slot >= 1 && slot <= MaxMixPlugins) {
            MixPluginSlot &s = mixPlugins[slot - 1];
            if (s.plugin != nullptr && s.mixState != nullptr && s.plugin->ops != nullptr &&
                s.plugin->ops->midiSend != nullptr)
              s.plugin->ops->midiSend(s.plugin, message);
          }
          message = 0;
          bytes = 0;
        }
      }
      byte = 0;
      nibbles = 0;
    }
  }
}
