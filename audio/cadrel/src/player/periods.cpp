// Notes, periods and frequencies. A period means something different in each tracker family: an Amiga
// period, an XM linear or Amiga-style period, or (S3M-like songs) a period with the sample rate folded in.
#include <math.h>

#include "cadrel_song.h"
#include "tables.h"

namespace cadrel {

// Converts between note numbers, pitch periods and playback frequencies for three groups of
// tracker formats. The song's type selects a family, and SongLinearSlides picks between the
// formulas inside the XM and S3M families. GetPeriodFromNote and GetFreqFromPeriod have to agree
// on what a period holds, because slides elsewhere change the stored period in between.
// GetNoteFromPeriod goes back by searching descending periods, and 0 stands for no note, no period
// and no frequency throughout.
const uint16_t FreqS3MTable[12] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907};

const uint16_t ProTrackerPeriodTable[72] = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907, 856, 808, 762, 720, 678, 640,
    604,  570,  538,  508,  480,  453,  428,  404,  381,  360,  339, 320, 302, 285, 269, 254, 240, 226,
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120, 113, 107, 101, 95,  90,  85,  80,
    75,   71,   67,   63,   60,   56,   53,   50,   47,   45,   42,  40,  37,  35,  33,  31,  30,  28};

// The row is the high nibble of the fine tune taken modulo 16, so rows 8 to 15 stand for -8 to -1:
// a fineTune of -16 picks row 15.
const uint16_t ProTrackerTunedPeriods[16][12] = {
    {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907},
    {1700, 1604, 1514, 1430, 1348, 1274, 1202, 1134, 1070, 1010, 954, 900},
    {1688, 1592, 1504, 1418, 1340, 1264, 1194, 1126, 1064, 1004, 948, 894},
    {1676, 1582, 1492, 1408, 1330, 1256, 1184, 1118, 1056, 996, 940, 888},
    {1664, 1570, 1482, 1398, 1320, 1246, 1176, 1110, 1048, 990, 934, 882},
    {1652, 1558, 1472, 1388, 1310, 1238, 1168, 1102, 1040, 982, 926, 874},
    {1640, 1548, 1460, 1378, 1302, 1228, 1160, 1094, 1032, 974, 920, 868},
    {1628, 1536, 1450, 1368, 1292, 1220, 1150, 1086, 1026, 968, 914, 862},
    {1814, 1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960},
    {1800, 1700, 1604, 1514, 1430, 1350, 1272, 1202, 1134, 1070, 1010, 954},
    {1788, 1688, 1592, 1504, 1418, 1340, 1264, 1194, 1126, 1064, 1004, 948},
    {1774, 1676, 1582, 1492, 1408, 1330, 1256, 1184, 1118, 1056, 996, 940},
    {1762, 1664, 1570, 1482, 1398, 1320, 1246, 1176, 1110, 1048, 988, 934},
    {1750, 1652, 1558, 1472, 1388, 1310, 1238, 1168, 1102, 1040, 982, 926},
    {1736, 1640, 1548, 1460, 1378, 1302, 1228, 1160, 1094, 1032, 974, 920},
    {1724, 1628, 1536, 1450, 1368, 1292, 1220, 1150, 1086, 1026, 968, 914},
};

// Eight entries per semitone, with a spare semitone before the octave proper: the first note of
// the octave is at index 8 (856), which leaves room to tune downwards.
const uint16_t XMPeriodTable[104] = {
    907, 900, 894, 887, 881, 875, 868, 862, 856, 850, 844, 838, 832, 826, 820, 814, 808, 802, 796, 791, 785,
    779, 774, 768, 762, 757, 752, 746, 741, 736, 730, 725, 720, 715, 709, 704, 699, 694, 689, 684, 678, 675,
    670, 665, 660, 655, 651, 646, 640, 636, 632, 628, 623, 619, 614, 610, 604, 601, 597, 592, 588, 584, 580,
    575, 570, 567, 563, 559, 555, 551, 547, 543, 538, 535, 532, 528, 524, 520, 516, 513, 508, 505, 502, 498,
    494, 491, 487, 484, 480, 477, 474, 470, 467, 463, 460, 457, 453, 450, 447, 443, 440, 437, 434, 431};

const uint16_t S3MFineTuneTable[16] = {7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280,
                                       8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757};

const uint32_t FineLinearSlideDownTable[16] = {65535, 65477, 65418, 65359, 65300, 65241, 65182, 65123,
                                               65065, 65006, 64947, 64888, 64830, 64772, 64713, 64645};

namespace {

constexpr uint32_t kAmigaClock = 14187580;
constexpr uint32_t kXmAmigaClock = 14317456;
constexpr uint64_t kS3mPeriodScale = 438272;  // 1712 x 256
constexpr uint32_t kReferenceRate = 8363;

FormulaTables BuildFormulas() {
  FormulaTables t;
  for (int i = 0; i < 768; ++i) t.XMLinearTable[i] = static_cast<uint32_t>(floor(535232.0 * exp2(-i / 768.0)));
  for (int i = 0; i < 256; ++i) {
    // 192 steps make an octave, so entry 192 is 131072 here and 32768 in the down table: a doubled
    // or halved period in 16.16 fixed point.
    t.LinearSlideUpTable[i] = static_cast<uint32_t>(floor(65536.0 * exp2(i / 192.0)));
    t.LinearSlideDownTable[i] = static_cast<uint32_t>(floor(65536.0 * exp2(-i / 192.0)));
  }
  for (int i = 0; i < 16; ++i) t.FineLinearSlideUpTable[i] = static_cast<uint32_t>(lround(65536.0 * exp2(i / 768.0)));
  return t;
}

const FormulaTables gFormulas = BuildFormulas();

}  // namespace

const FormulaTables &Formulas() { return gFormulas; }

// Each format bit belongs in one of these three masks. A type outside them all would get Amiga
// periods from GetPeriodFromNote but be read as S3M-like by GetFreqFromPeriod.
bool IsAmigaFamily(uint32_t type) { return type & (TypeMod | TypeMed | TypeMtm | Type669 | TypeOkt | TypeAmf0); }
bool IsXmFamily(uint32_t type) { return type & (TypeXm | TypeMt2); }
bool IsS3mFamily(uint32_t type) {
  return type & (TypeS3m | TypeIt | TypeUlt | TypeStm | TypeFar | TypeWav | TypeAmf | TypeAms | TypeMdl | TypeDmf |
                 TypePtm | TypeDbm | TypePsm);
}

}  // namespace cadrel

using namespace cadrel;

uint32_t CSoundFile::GetPeriodFromNote(uint32_t note, int fineTune, uint32_t baseFrequency) const {
  // The upper bound also keeps the octave, n / 12, at 19 or less, so the shifts below stay in
  // range.
  if (note == 0 || note > 240) return 0;
  const uint32_t n = note - 1;
  if (IsS3mFamily(type)) {
    if (songFlags & SongLinearSlides) return (FreqS3MTable[n % 12] * 32u) >> (n / 12);
    const uint64_t c = baseFrequency ? baseFrequency : kReferenceRate;
    // The sample rate goes into the period here: note 61 gives 1712 at a rate of 8363 and 856 at
    // 16726. The linear case leaves it to GetFreqFromPeriod.
    return static_cast<uint32_t>(static_cast<uint64_t>(FreqS3MTable[n % 12]) * 32 * kReferenceRate / (c << (n / 12)));
  }
  if (IsXmFamily(type)) {
    const uint32_t m = note < 13 ? 0 : note - 13;
    if (songFlags & SongLinearSlides) {
      // A semitone is 64 units. Note 61 gives m = 48 and period 4608, six octaves of 768, which
      // GetFreqFromPeriod turns into 535232 >> 6 = 8363.
      const int period = (120 - static_cast<int>(m)) * 64 - fineTune / 2;
      return period < 1 ? 1 : static_cast<uint32_t>(period);
    }
    const int f = fineTune / 16;
    const int base = static_cast<int>(m % 12) * 8 + 8;
    // The second entry lies on the fine tune's side of the first, and w weighs the two: -24 gives
    // f = -1 and w = 8, halfway between one and two entries below base.
    int i1 = base + f, i2 = base + (fineTune < 0 ? f - 1 : f + 1);
    i1 = i1 < 0 ? 0 : i1 > 103 ? 103 : i1;
    i2 = i2 < 0 ? 0 : i2 > 103 ? 103 : i2;
    const uint32_t w = static_cast<uint32_t>(fineTune < 0 ? -fineTune : fineTune) & 15;
    return ((XMPeriodTable[i1] * (16 - w) + XMPeriodTable[i2] * w) * 2) >> (m / 12);
  }
  const uint32_t t = static_cast<uint32_t>(fineTune >> 4) & 15;
  // The table has its own rounding in high octaves, so it comes before the shift: note 97 gives 53
  // * 4 = 212, where shifting 1712 would give 214.
  if (t == 0 && note >= 37 && note <= 108) return ProTrackerPeriodTable[note - 37] * 4u;
  return (ProTrackerTunedPeriods[t][n % 12] * 32u) >> (n / 12);
}

uint32_t CSoundFile::GetFreqFromPeriod(uint32_t period, uint32_t baseFrequency, int periodFrac) const {
  if (period == 0) return 0;
  if (IsAmigaFamily(type)) return kAmigaClock / period;
  if (IsXmFamily(type)) {
    if (songFlags & SongLinearSlides) {
      const uint32_t shift = period / 768;
      return shift >= 32 ? 0 : Formulas().XMLinearTable[period % 768] >> shift;
    }
    return kXmAmigaClock / period;
  }
  const int64_t p = static_cast<int64_t>(period) * 256 + periodFrac;
  if (p <= 0) return 0;
  // Without linear slides the rate is already in the period, so multiplying by baseFrequency again
  // would count it twice.
  const uint64_t c = (songFlags & SongLinearSlides) && baseFrequency ? baseFrequency : kReferenceRate;
  return static_cast<uint32_t>(c * kS3mPeriodScale / static_cast<uint64_t>(p));
}

uint32_t CSoundFile::GetNoteFromPeriod(uint32_t period) const {
  if (period == 0) return 0;
  if (IsAmigaFamily(type)) {
    const uint32_t q = period / 4;
    for (uint32_t i = 0; i < 72; ++i) {
      if (q < ProTrackerPeriodTable[i]) continue;
      if (i > 0 && q != ProTrackerPeriodTable[i]) {
        // The nearer neighbour wins and a tie goes to the higher note: q = 441 is 12 from 453 and
        // 13 from 428, so it returns 60, while 440 returns 61.
        const uint32_t above = ProTrackerPeriodTable[i - 1] - q, below = q - ProTrackerPeriodTable[i];
        if (above < below) return i + 36;
      }
      return i + 37;
    }
    return 108;
  }
  for (uint32_t i = 1; i < 120; ++i) {
    const uint32_t p = GetPeriodFromNote(i, 0, 0);
    if (p > 0 && p <= period) return i;
  }
  return 120;
}
