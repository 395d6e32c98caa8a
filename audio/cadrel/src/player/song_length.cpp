// Scans of the song without rendering: the length of one pass in seconds (the sequencer's walk as playback
// takes it: ticks timed at the output rate, pattern delays, loops and tempo slides, the fades that end it,
// up to the end of the order list or the first jump back), whether a backward jump would loop the song
// for ever, and whether anything audible follows a position.
#include "cadrel_song.h"

namespace {

constexpr uint32_t kLastPattern = 239;
constexpr uint32_t kRowLimit = 256;
// Rows a length scan walks at most: every row of the order list, each repeated by pattern loops.
constexpr uint32_t kScanRowLimit = MaxOrders * kRowLimit * 16;
constexpr uint32_t kClosingFadeMs = 100;

}  // namespace

uint32_t CSoundFile::GetLength(bool adjust, bool total) {
  const uint64_t frames = ScanLength(adjust, total);
  const uint64_t ms = gdwMixingFreq != 0 ? frames * 1000 / gdwMixingFreq : 0;
  return static_cast<uint32_t>((ms + 500) / 1000);
}

uint64_t CSoundFile::ScanLength(bool adjust, bool total) {
  // The sequencer's walk, tick lengths in frames at the output rate, without voices: what Read plays.
  struct Channel {
    uint8_t loopCount, loopRow, tempoMemory, extendedMemory;
  };
  Channel scan[MaxPatternChannels] = {};
  const bool s3mIt = (type & (TypeS3m | TypeIt)) != 0, modXm = (type & (TypeMod | TypeXm)) != 0;
  const uint32_t width = channelCount < MaxPatternChannels ? channelCount : MaxPatternChannels;
  const uint32_t stopOrder = nextOrder, stopRow = nextRow;
  uint32_t speedNow = defaultSpeed, tempoNow = defaultTempo;
  uint64_t frames = 0;
  const uint64_t limit = TimeLimitFrames();
  bool globalFade = false;
  uint64_t globalFadeLeft = 0;
  uint32_t order = 0, row = 0;
  for (uint32_t rows = 0; rows < kScanRowLimit; ++rows) {
    // The row's pattern: skip marks and absent patterns are stepped over, the end mark ends the song.
    uint32_t pattern = OrderEnd;
    for (; order < MaxOrders; ++order) {
      pattern = orders[order];
      if (pattern <= kLastPattern && patterns[pattern] == nullptr) pattern = OrderSkip;
      if (pattern <= kLastPattern || pattern == OrderEnd) break;
    }
    if (order >= MaxOrders || pattern > kLastPattern) break;
    const uint32_t patternLength = patternRows[pattern];
    if (row >= patternLength) row = 0;
    if (!total && (order > stopOrder || (order == stopOrder && row >= stopRow))) break;
    int loopTo = -1, jumpOrder = -1, breakRow = -1;
    uint32_t patternDelay = 0, frameDelay = 0;
    const _MODCOMMAND *cells = patterns[pattern] + static_cast<size_t>(row) * channelCount;
    for (uint32_t c = 0; c < width; ++c) {
      Channel &ch = scan[c];
      const uint32_t command = cells[c].command;
      uint32_t p = cells[c].param;
      if (command == CmdModExtended || command == CmdS3mExtended) {
        if (p == 0 && s3mIt) p = ch.extendedMemory;
        else ch.extendedMemory = static_cast<uint8_t>(p);
        const uint32_t high = p >> 4, x = p & 15;
        if (high == (command == CmdModExtended ? 0x6u : 0xBu)) {
          // A pattern loop: one channel's loop runs at a time, x more passes from its start row.
          if (x == 0) {
            ch.loopRow = static_cast<uint8_t>(row);
          } else if (ch.loopCount != 0) {
            if (--ch.loopCount != 0) loopTo = ch.loopRow;
          } else {
            bool other = false;
            for (uint32_t i = 0; i < width; ++i) other |= i != c && scan[i].loopCount != 0;
            if (!other) {
              ch.loopCount = static_cast<uint8_t>(x);
              loopTo = ch.loopRow;
            }
          }
        }
        if (high == 0xE) patternDelay = x;
        if (command == CmdS3mExtended && high == 0x6) frameDelay = x;
      } else if (command == CmdExtraFinePorta && (p >> 4) == 0x6) {
        frameDelay = p & 15;
      } else if (command == CmdPositionJump) {
        jumpOrder = static_cast<int>(p);
      } else if (command == CmdPatternBreak) {
        breakRow = static_cast<int>(p);
      } else if (command == CmdSpeed) {
        // A speed that ends the song with nothing audible after it fades out over a second.
        if ((p == 0 || p >= 128 || (p >= 30 && modXm)) && !globalFade && IsSongFinished(order, row + 1)) {
          globalFade = true;
          globalFadeLeft = gdwMixingFreq;
        }
        if ((type & TypeS3m) && p > 128) p -= 128;
        if (p >= 1 && p <= ((type & TypeIt) ? 256u : 128u)) speedNow = p;
      } else if (command == CmdTempo) {
        if (s3mIt) {
          if (p != 0) ch.tempoMemory = static_cast<uint8_t>(p);
          else p = ch.tempoMemory;
        }
        if (p >= 32) {
          tempoNow = p;
        } else if (p >= 0x10) {
          tempoNow = tempoNow + 2 * (p & 15) > 255 ? 255 : tempoNow + 2 * (p & 15);
        } else {
          const uint32_t down = 2 * (p & 15);
          tempoNow = tempoNow > down + 32 ? tempoNow - down : 32;
        }
      }
    }
    if (tempoNow == 0) break;
    uint32_t ticks = speedNow * (patternDelay + 1) + frameDelay;
    if (ticks == 0) ticks = 1;
    const uint64_t tickFrames = static_cast<uint64_t>(gdwMixingFreq) * 5 * tempoFactor / (tempoNow * 256);
    if (globalFade) {
      // The song ends at the first tick that finds the fade used up.
      bool ended = false;
      for (uint32_t t = 0; t < ticks && !ended; ++t) {
        if (globalFadeLeft == 0) {
          ended = true;
        } else {
          globalFadeLeft = globalFadeLeft > tickFrames ? globalFadeLeft - tickFrames : 0;
          frames += tickFrames;
        }
      }
      if (ended) break;
    } else if (frames + ticks * tickFrames >= limit) {
      // Playback ends at the first tick that starts at or past the time limit.
      frames += (limit - frames + tickFrames - 1) / tickFrames * tickFrames;
      break;
    } else {
      frames += ticks * tickFrames;
    }
    uint32_t toOrder = order, toRow = row + 1;
    if (toRow >= patternLength) {
      toRow = 0;
      ++toOrder;
    }
    if (loopTo >= 0) {
      toOrder = order;
      toRow = static_cast<uint32_t>(loopTo) + (patternDelay ? 1 : 0);
    } else if (jumpOrder >= 0 || breakRow >= 0) {
      const uint32_t jumpTo = jumpOrder >= 0 ? static_cast<uint32_t>(jumpOrder) : order + 1;
      const uint32_t jumpRow = breakRow >= 0 ? static_cast<uint32_t>(breakRow) : 0;
      // A jump back ends the pass, whatever the loop count and whatever orders follow the jump: they belong
      // to no pass of the song (playback with loop count 0 plays on into them, as a jump it ignores).
      if (jumpTo < order || (jumpTo == order && jumpRow <= row)) break;
      if (jumpTo < MaxOrders) {
        if (jumpTo != order) {
          for (Channel &ch : scan) ch.loopCount = 0;
        }
        toOrder = jumpTo;
        toRow = jumpRow;
      }
    }
    order = toOrder;
    row = toRow;
  }
  if (adjust) {
    speed = speedNow;
    tempo = tempoNow;
  }
  // The closing fade after the last tick.
  if (total) frames += static_cast<uint64_t>(kClosingFadeMs) * gdwMixingFreq / 1000;
  return frames;
}

bool CSoundFile::IsValidBackwardJump(uint32_t startOrder, uint32_t startRow, uint32_t jumpOrder,
                                     uint32_t jumpRow) const {
  if (jumpOrder > kLastPattern) return false;
  while (jumpOrder < MaxPatterns && orders[jumpOrder] == OrderSkip) ++jumpOrder;
  if (jumpOrder >= MaxPatterns || startOrder >= MaxPatterns) return false;
  if (jumpOrder > startOrder) return true;
  if (jumpOrder < startOrder) return false;
  const uint32_t pattern = orders[startOrder];
  if (pattern >= MaxPatterns || patterns[pattern] == nullptr || jumpRow >= patternRows[pattern] ||
      startRow >= kRowLimit || jumpRow >= kRowLimit)
    return false;
  bool visited[kRowLimit] = {};
  visited[startRow] = true;
  uint32_t row = jumpRow;
  for (;;) {
    if (row >= patternRows[pattern] || row >= kRowLimit) return true;
    if (visited[row]) return false;
    visited[row] = true;
    bool jump = false, brk = false;
    uint32_t breakRow = 0;
    const _MODCOMMAND *cells = patterns[pattern] + static_cast<size_t>(row) * channelCount;
    for (uint32_t c = 0; c < channelCount; ++c) {
      if (cells[c].command == CmdPositionJump) {
        if (cells[c].param < startOrder) return false;
        if (cells[c].param > startOrder) return true;
        jump = true;
      } else if (cells[c].command == CmdPatternBreak) {
        brk = true;
        breakRow = cells[c].param;
      }
    }
    if (brk) {
      if (!jump) return true;
      row = breakRow;
    } else {
      ++row;
    }
  }
}

uint32_t CSoundFile::IsSongFinished(uint32_t startOrder, uint32_t startRow) const {
  uint32_t order = startOrder;
  for (; order < MaxOrders; ++order) {
    const uint32_t pattern = orders[order];
    if (pattern == OrderSkip) continue;
    if (pattern > kLastPattern) break;
    if (patterns[pattern] == nullptr) continue;
    const uint32_t firstRow = order == startOrder ? startRow : 0;
    for (uint32_t row = firstRow; row < patternRows[pattern]; ++row) {
      const _MODCOMMAND *cells = patterns[pattern] + static_cast<size_t>(row) * channelCount;
      for (uint32_t c = 0; c < channelCount; ++c) {
        const _MODCOMMAND &cell = cells[c];
        if (cell.note != 0 || cell.volumeCommand != VolNone) return 0;
        const uint8_t command = cell.command, high = cell.param >> 4;
        if (command == CmdNone || command == CmdSpeed || command == CmdTempo) continue;
        if (command == CmdModExtended && (high == 0x0 || high == 0x6 || high == 0xE || high == 0xF)) continue;
        return 0;
      }
    }
  }
  return order > 255 ? 255 : order;
}
