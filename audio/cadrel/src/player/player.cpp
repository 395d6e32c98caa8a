// The output loop and the sequencer: Read renders in blocks of at most 512 frames, running a tick of the
// song whenever the frames of the last one are used up, and hands out a block's frames over as many calls
// as the caller's buffers take; ProcessRow steps the song one tick and latches
// each new row; the position controls, the end-of-song fades and the process-wide output set-up.
#include <string.h>

#include "cadrel_song.h"
#include "dsp.h"
#include "mix_routines.h"
#include "output.h"

namespace {

constexpr uint32_t kBlockFrames = 512;
constexpr uint32_t kLastPattern = 239;

uint32_t FrameBytes(uint32_t bits) { return bits == 16 ? 2 : bits == 24 ? 3 : bits == 32 ? 4 : 1; }

void FillSilence(void *buffer, uint32_t bytes, uint32_t bits) { memset(buffer, bits == 8 ? 0x80 : 0, bytes); }

// Writes the carried click-removal offsets, decaying to 0, into frames of two slots.
void X86_StereoFill(int32_t *buffer, uint32_t frames, int32_t *right, int32_t *left) {
  int32_t r = *right, l = *left;
  if (r == 0 && l == 0) {
    X86_InitMixBuffer(buffer, 2 * frames);
    return;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    const int32_t sr = cadrel::mix::ClickStep(r), sl = cadrel::mix::ClickStep(l);
    r -= sr;
    l -= sl;
    buffer[2 * i] = sr;
    buffer[2 * i + 1] = sl;
  }
  *right = r;
  *left = l;
}

}  // namespace

uint32_t CSoundFile::Read(void *buffer, uint32_t bytes) {
  mixStat = 0;
  const uint32_t frameSize = gnChannels * FrameBytes(gnBitsPerSample);
  const uint32_t frames = frameSize ? bytes / frameSize : 0;
  if (frames == 0 || buffer == nullptr || channelCount == 0) return 0;
  uint8_t *out = static_cast<uint8_t *>(buffer);
  if ((songFlags & SongEndReached) && blockLeft == 0) {
    FillSilence(buffer, frames * frameSize, gnBitsPerSample);
    return 0;
  }
  int32_t lo = cadrel::kVuStartLow, hi = cadrel::kVuStartHigh;
  uint32_t left = frames, chunks = 0;
  while (left > 0) {
    // Blocks are cut by ticks and the block size only, never by the caller's buffer, so that the mix (click
    // removal, voice limits, DSP) is the same whatever size the song is read in; a block's frames not yet
    // handed out wait in the mix buffer.
    if (blockLeft == 0) {
      // The song ends where its closing fade does: a read that reaches that point hands out the frames before
      // it and silence after them, so that the song holds the same frames whatever size it is read in.
      if (bufferCount == 0 && ((songFlags & SongFading) || (!ReadNote() && !FadeSong(100)))) {
        songFlags |= SongEndReached;
        FillSilence(out, left * frameSize, gnBitsPerSample);
        break;
      }
      const uint32_t chunk = bufferCount < kBlockFrames ? bufferCount : kBlockFrames;
      if (chunk == 0) {
        FillSilence(out, left * frameSize, gnBitsPerSample);
        break;
      }
      MixBlock(chunk);
      bufferCount -= chunk;
      blockLeft = chunk;
      blockFrom = 0;
      ++chunks;
    }
    const uint32_t n = blockLeft < left ? blockLeft : left;
    out += cadrel::ConvertMix(gnBitsPerSample, out, MixSoundBuffer + blockFrom * gnChannels, n * gnChannels, &lo, &hi);
    blockFrom += n;
    blockLeft -= n;
    left -= n;
  }
  gnVUMeter = cadrel::VuLevel(lo, hi);
  if (chunks > 0) mixStat = (mixStat + chunks - 1) / chunks;
  return (songFlags & SongEndReached) ? frames - left : frames;
}

void CSoundFile::MixBlock(uint32_t frames) {
  if (dspGeneration != cadrel::DspGeneration()) InitializeDSP(false);
  X86_StereoFill(MixSoundBuffer, frames, &gnDryROfsVol, &gnDryLOfsVol);
  gnReverbSend = 0;
  mixStat += CreateStereoMix(static_cast<int>(frames));
  ProcessStereoDSP(frames);
  uint32_t values = frames * 2;
  if (gnChannels < 2) {
    cadrel::X86_MonoFromStereo(MixSoundBuffer, frames);
    values = frames;
  }
  if (gdwSoundSetup & MixAgc) ProcessAGC(values);
  if (gnChannels > 2) {
    cadrel::X86_InterleaveFrontRear(MixSoundBuffer, frames);
    values *= 2;
  }
  if (gpSndMixHook != nullptr) gpSndMixHook(MixSoundBuffer, values, gnChannels);
}

bool CSoundFile::ProcessRow() {
  if (++tickCount >= speed * (patternDelay + 1) + frameDelay) {
    patternDelay = frameDelay = tickCount = 0;
    row = nextRow;
    currentOrder = nextOrder;
    if (!(songFlags & SongPatternLoop)) {
      auto patternAt = [this](uint32_t order) -> uint32_t {
        if (order >= MaxOrders) return OrderEnd;
        const uint32_t p = orders[order];
        return p <= kLastPattern && patterns[p] == nullptr ? uint32_t{OrderSkip} : p;
      };
      pattern = patternAt(currentOrder);
      while (pattern > kLastPattern) {
        if (pattern == OrderEnd || currentOrder >= MaxOrders) return false;
        ++currentOrder;
        pattern = patternAt(currentOrder);
      }
      nextOrder = currentOrder;
    }
    if (pattern > kLastPattern || patterns[pattern] == nullptr) return false;
    const uint32_t rows = patternRows[pattern];
    if (row >= rows) row = 0;
    nextRow = row + 1;
    if (nextRow >= rows) {
      nextRow = 0;
      if (!(songFlags & SongPatternLoop)) nextOrder = currentOrder + 1;
    }
    const _MODCOMMAND *cell = patterns[pattern] + static_cast<size_t>(row) * channelCount;
    for (uint32_t i = 0; i < channelCount; ++i, ++cell) {
      _MODCHANNEL &v = channels[i];
      v.rowNote = cell->note;
      v.rowInstrument = cell->instrument;
      v.rowVolumeCommand = cell->volumeCommand;
      v.rowVolume = cell->volume;
      v.rowCommand = cell->command;
      v.rowParam = cell->param;
      v.flags &= ~(ChnPortamento | ChnVibrato | ChnTremolo | ChnPanbrello);
      v.command = 0;
      v.leftVolume = v.newLeftVolume;
      v.rightVolume = v.newRightVolume;
    }
  }
  if (speed == 0) speed = 1;
  songFlags |= SongFirstTick;
  if (tickCount != 0) {
    songFlags &= ~SongFirstTick;
    if (!(type & TypeXm) && tickCount < speed * (patternDelay + 1) && tickCount % speed == 0)
      songFlags |= SongFirstTick;
  }
  return ProcessEffects();
}

bool CSoundFile::InitPlayer(bool reset) {
  // Only a change writes the process-wide values: songs on other threads read them while they render.
  if (m_nMaxMixChannels > MaxVoices) m_nMaxMixChannels = MaxVoices;
  uint32_t rate = gdwMixingFreq, ramp;
  if (rate < 4000) {
    rate = 4000;
    ramp = 8;
  } else if (rate > 192000) {
    rate = 192000;
    ramp = 280;
  } else {
    ramp = rate * 146 / 100000;
    if (ramp < 8) ramp = 8;
  }
  if (rate != gdwMixingFreq) gdwMixingFreq = rate;
  if (ramp != gnVolumeRampSamples) gnVolumeRampSamples = ramp;
  if (reset && gnCPUUsage != 0) gnCPUUsage = 0;
  // Each song resizes its DSP delay lines at its next block.
  cadrel::NoteDspChange();
  return true;
}

bool CSoundFile::SetWaveConfig(uint32_t rate, uint32_t bits, uint32_t channels, bool mmx) {
  // Loads on other threads apply the same settings: only a change writes the process-wide values.
  const bool changed = rate != gdwMixingFreq || bits != gnBitsPerSample || channels != gnChannels ||
                       mmx != ((gdwSoundSetup & MixMmx) != 0);
  if (!changed) return true;
  gdwSoundSetup = mmx ? gdwSoundSetup | MixMmx : gdwSoundSetup & ~MixMmx;
  gdwMixingFreq = rate;
  gnBitsPerSample = bits;
  gnChannels = channels;
  InitPlayer(true);
  return true;
}

bool CSoundFile::SetResamplingMode(uint32_t mode) {
  static constexpr uint32_t kModes[] = {MixNoResampling, 0, MixHqResampler, MixHqResampler | MixUltraHqResampler};
  if (mode >= 4) return false;
  const uint32_t setup = (gdwSoundSetup & ~(MixNoResampling | MixHqResampler | MixUltraHqResampler)) | kModes[mode];
  if (setup != gdwSoundSetup) gdwSoundSetup = setup;
  return true;
}

void CSoundFile::SetAGC(bool on) {
  if (on) gdwSoundSetup |= MixAgc;
  else gdwSoundSetup &= ~MixAgc;
}

bool CSoundFile::SetMasterVolume(uint32_t volume, bool adjustAgc) {
  if (volume < 1) volume = 1;
  if (volume > 512) volume = 512;
  if (volume < masterVolume && adjustAgc && (gdwSoundSetup & MixAgc)) {
    const uint32_t gain = static_cast<uint32_t>(static_cast<uint64_t>(gnAGC) * masterVolume / volume);
    gnAGC = gain < cadrel::kUnityGainValue ? gain : cadrel::kUnityGainValue;
  }
  masterVolume = volume;
  return true;
}

bool CSoundFile::FadeSong(uint32_t ms) {
  int64_t frames = static_cast<int64_t>(ms) * gdwMixingFreq / 1000;
  if (frames <= 0) return false;
  if (frames > 0x100000) frames = 0x100000;
  const int32_t n = static_cast<int32_t>(frames);
  bufferCount = static_cast<uint32_t>(n);
  for (uint32_t i = 0; i < mixChannelCount; ++i) {
    _MODCHANNEL &v = channels[mixList[i]];
    v.flags |= ChnVolumeRamp;
    v.newRightVolume = v.newLeftVolume = 0;
    v.rampLength = n;
    v.rightRamp = -(v.rightVolume * 4096) / n;
    v.leftRamp = -(v.leftVolume * 4096) / n;
    v.rampRightVolume = v.rightVolume * 4096;
    v.rampLeftVolume = v.leftVolume * 4096;
  }
  songFlags |= SongFading;
  return true;
}

bool CSoundFile::GlobalFadeSong(uint32_t ms) {
  if (songFlags & SongGlobalFade) return false;
  songFlags |= SongGlobalFade;
  globalFadeSamples = globalFadeMaxSamples = static_cast<uint32_t>(static_cast<uint64_t>(ms) * gdwMixingFreq / 1000);
  return true;
}

namespace {

constexpr uint32_t kEndFlags = SongPatternLoop | SongFading | SongEndReached | SongGlobalFade | SongCpuVeryHigh;

}  // namespace

void CSoundFile::SetCurrentPos(uint32_t position) {
  if (position == 0) {
    RestartSong();
  } else {
    for (_MODCHANNEL &v : channels) {
      v.flags |= ChnKeyOff | ChnNoteFade;
      v.newInstrument = v.newNote = v.note = 0;
      v.portamentoDest = 0;
      v.command = v.patternLoopCount = v.patternLoopRow = v.tremorCount = 0;
      v.fadeOutVolume = 0;
      v.sample = nullptr;
      v.instrument = nullptr;
    }
  }
  songFlags &= ~kEndFlags;
  uint32_t order = 0;
  for (; order < MaxOrders; ++order) {
    const uint32_t p = orders[order];
    if (p == OrderEnd) break;
    if (p > kLastPattern) continue;
    const uint32_t rows = patternRows[p];
    if (position < rows) break;
    position -= rows;
  }
  if (order >= MaxOrders || orders[order] == OrderEnd) {
    order = 0;
    position = 0;
  } else if (position > 0 && patterns[orders[order]] != nullptr) {
    const _MODCOMMAND *cells = patterns[orders[order]];
    auto hasNote = [&](uint32_t r) {
      for (uint32_t c = 0; c < channelCount; ++c) {
        if (cells[static_cast<size_t>(r) * channelCount + c].note != 0) return true;
      }
      return false;
    };
    while (position > 0 && !hasNote(position)) --position;
  }
  nextRow = position;
  nextOrder = order;
  bufferCount = blockLeft = patternDelay = frameDelay = 0;
  songFrames = 0;
  tickCount = speed;
}

void CSoundFile::SetCurrentOrder(uint32_t order) {
  while (order < MaxOrders && orders[order] == OrderSkip) ++order;
  if (order >= MaxOrders || orders[order] > kLastPattern) return;
  for (_MODCHANNEL &v : channels) {
    v.period = 0;
    v.note = 0;
    v.portamentoDest = 0;
    v.command = v.patternLoopCount = v.patternLoopRow = v.tremorCount = 0;
  }
  if (order == 0) {
    SetCurrentPos(0);
  } else {
    nextOrder = order;
    nextRow = row = pattern = 0;
    bufferCount = blockLeft = 0;
    tickCount = speed;
    totalTickCount = patternDelay = frameDelay = 0;
    songFrames = 0;
  }
  songFlags &= ~kEndFlags;
}

void CSoundFile::LoopPattern(int p, int r) {
  if (p < 0 || p > static_cast<int>(kLastPattern) || patterns[p] == nullptr) {
    songFlags &= ~SongPatternLoop;
    return;
  }
  if (r < 0 || r >= patternRows[p]) r = 0;
  pattern = static_cast<uint32_t>(p);
  row = nextRow = static_cast<uint32_t>(r);
  patternDelay = frameDelay = bufferCount = blockLeft = 0;
  tickCount = speed;
  songFlags |= SongPatternLoop;
}

void CSoundFile::ResetChannels() {
  songFlags &= ~(SongFading | SongEndReached | SongGlobalFade | SongCpuVeryHigh);
  bufferCount = blockLeft = 0;
  for (_MODCHANNEL &v : channels) v.rightOffset = v.leftOffset = 0;
}

void CSoundFile::CheckCPUUsage(uint32_t percent) {
  if (percent > 100) percent = 100;
  gnCPUUsage = percent;
  if (percent < 90) {
    songFlags &= ~SongCpuVeryHigh;
  } else if ((songFlags & SongCpuVeryHigh) && percent >= 94) {
    // From the top down: the new-note-action voices live above the pattern channels.
    for (uint32_t i = MaxVoices; i-- > 7 && percent >= 94;) {
      _MODCHANNEL &v = channels[i];
      if (v.length == 0) continue;
      v.length = v.position = 0;
      percent = percent >= 2 ? percent - 2 : 0;
    }
  } else if (percent >= 91) {
    songFlags |= SongCpuVeryHigh;
  }
}

uint8_t CSoundFile::SwingRandom() {
  // A 32-bit linear congruential step; the high bits are the better ones.
  swingSeed = swingSeed * 1103515245u + 12345u;
  return static_cast<uint8_t>(swingSeed >> 16);
}
