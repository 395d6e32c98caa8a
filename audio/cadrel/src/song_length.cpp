// Scans of the song without rendering: its length in seconds (rows timed by speed and tempo, pattern
// delays and loops counted, the first backward jump ending it), whether a backward jump would loop the
// song for ever, and whether anything audible follows a position.
#include "cadrel_song.h"

namespace {

constexpr uint32_t kLastPattern = 239;
// Size of the visited table in IsValidBackwardJump; rows at or past it are never used as an index
// there.
constexpr uint32_t kRowLimit = 256;

}  // namespace

// Walks the rows without playing them. Unless total is set, it stops before timing the song's next
// position, so the result is the time up to there. With adjust it also leaves the speed and tempo
// reached in the song. Every step goes to a later row or a later order, so the scan ends.
uint32_t CSoundFile::GetLength(bool adjust, bool total) {
  uint64_t elapsed = 0;  // ms
  uint32_t speedNow = defaultSpeed, tempoNow = defaultTempo;
  uint8_t tempoMemory[MaxPatternChannels] = {};
  uint64_t loopStart[MaxPatternChannels] = {};
  const uint32_t stopOrder = nextOrder, stopRow = nextRow;
  const uint32_t width = channelCount < MaxPatternChannels ? channelCount : MaxPatternChannels;
  uint32_t order = 0, row = 0;
  for (;;) {
    if (order >= MaxOrders) break;
    uint32_t pattern = orders[order];
    // Values above 239 other than the end mark are passed over. The inner break leaves only this
    // loop, hence the second test of order below.
    while (pattern != OrderEnd && pattern > kLastPattern) {
      if (++order >= MaxOrders) break;
      pattern = orders[order];
    }
    if (order >= MaxOrders || pattern == OrderEnd || pattern >= MaxPatterns || patterns[pattern] == nullptr) break;
    // A break can name a row the next pattern lacks, such as row 40 of 32; that pattern then
    // starts at its top.
    if (row >= patternRows[pattern]) row = 0;
    if (!total && (order > stopOrder || (order == stopOrder && row >= stopRow))) break;
    uint32_t nextOrd = order, nextR = row + 1;
    if (nextR >= patternRows[pattern]) {
      nextR = 0;
      ++nextOrd;
    }
    // A loop end with no start set in its channel counts from the last row 0 passed.
    if (row == 0) {
      for (uint64_t &t : loopStart) t = elapsed;
    }
    bool ended = false;
    uint32_t extraTicks = 0;
    const _MODCOMMAND *cells = patterns[pattern] + static_cast<size_t>(row) * channelCount;
    for (uint32_t c = 0; c < width; ++c) {
      const _MODCOMMAND &cell = cells[c];
      const uint32_t p = cell.param;
      switch (cell.command) {
        case CmdPositionJump:
          // A jump to this order or an earlier one ends the scan, but only after this row's own
          // time is added.
          if (p <= order) {
            ended = true;
          } else {
            nextOrd = p;
            nextR = 0;
          }
          break;
        case CmdPatternBreak:
          nextOrd = order + 1;
          nextR = p;
          break;
        case CmdSpeed:
          if (p != 0 && p <= (type == TypeMod ? 32u : 127u)) speedNow = p;
          break;
        case CmdTempo: {
          uint32_t t = p;
          if (adjust && (type & (TypeS3m | TypeIt))) {
            if (t == 0) t = tempoMemory[c];
            else tempoMemory[c] = static_cast<uint8_t>(t);
          }
          // From 32 up the value is the tempo itself; below, it is a slide by the low digit. From
          // 125, 0x14 gives 129 and 0x03 gives 122, kept within 32 to 255.
          if (t > 31) {
            tempoNow = t;
          } else if (t >= 0x10) {
            tempoNow = tempoNow + (t & 15) > 255 ? 255 : tempoNow + (t & 15);
          } else {
            tempoNow = tempoNow < 32 + (t & 15) ? 32 : tempoNow - (t & 15);
          }
          break;
        }
        case CmdS3mExtended:
        case CmdModExtended: {
          const bool s3m = cell.command == CmdS3mExtended;
          const uint32_t high = p >> 4, x = p & 15;
          if (s3m && high == 0x6) {
            extraTicks += x;
          } else if (!s3m && high == 0xE) {
            // The delay counts whole rows, not ticks: 2 at speed 6 adds 12 ticks, making the row
            // 18 long.
            extraTicks += x * speedNow;
          } else if ((s3m && high == 0xB) || (!s3m && high == 0x6)) {
            // A pattern loop repeats what was played since its start x times more.
            if (x > 0) elapsed += (elapsed - loopStart[c]) * x;
            else loopStart[c] = elapsed;
          }
          break;
        }
        default: break;
      }
    }
    // A tick lasts 2500 / tempo ms, so speed 6 at tempo 125 gives 120 ms a row.
    elapsed += static_cast<uint64_t>(speedNow + extraTicks) * 2500 / (tempoNow != 0 ? tempoNow : 1);
    if (ended) break;
    order = nextOrd;
    row = nextR;
  }
  if (adjust) {
    speed = speedNow;
    tempo = tempoNow;
  }
  return static_cast<uint32_t>((elapsed + 500) / 1000);
}

// False means the jump goes back or comes round to its own row; true means play gets out of the
// order. Within one order the rows are followed from jumpRow: in a plain 64-row pattern, row 32 to
// 16 returns false, row 32 to 48 true.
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
  // The jumping row counts as seen, so reaching it again closes the loop. Marking rows also bounds
  // the walk.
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
      // A break without a jump leads to the next order, out of the loop.
      if (!jump) return true;
      row = breakRow;
    } else {
      ++row;
    }
  }
}

// Returns 0 at the first cell that may be heard, otherwise the order where the scan stopped, at
// most 255. Orders are read straight on, and a jump or break counts as something to hear.
uint32_t CSoundFile::IsSongFinished(uint32_t startOrder, uint32_t startRow) const {
  uint32_t order = startOrder;
  for (; order < MaxOrders; ++order) {
    const uint32_t pattern = orders[order];
    if (pattern == OrderSkip) continue;
    if (pattern > kLastPattern) break;
    if (patterns[pattern] == nullptr) continue;
    // Only the first order starts partway; later ones are read from the top.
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
