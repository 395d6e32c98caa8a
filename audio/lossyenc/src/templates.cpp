// The sixteen set-up templates. The rows that vary with the setting come from a few design functions of
// the setting (so the 44, 32 and high-rate templates share one curve, and the low-rate ones sample it at
// their own quality points); the floor templates and codebooks are generated (template_books.cpp).
#include <array>

#include "template_books.h"

namespace lossyenc {

// The first field is the block flag and the last the mapping number, so mode 0 is short blocks
// with mapping 0 and mode 1 long blocks with mapping 1. The set-up copies only the first when both
// block sizes are equal.
const vorbis_info_mode mode_template[2] = {{0, 0, 0, 0}, {1, 0, 0, 1}};

namespace {

// Full-band settings 0 .. 11 (the last row only interpolated); the low-rate templates sample them.
constexpr int kFullRows = 12;
// Eleven usable settings plus one row, because interpolate reads row i + 1 even for the highest
// setting.
constexpr double kFullSettings[kFullRows] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr double kMidSettings[4] = {0, 1.5, 6, 11};  // qualities -0.1, 0.05, 0.5, 1.0
// Same scale as above, matching kQuality11. The last entry is again only an upper end for
// interpolation.
constexpr double kLowSettings[3] = {0, 1, 11};  // qualities -0.1, 0.0, 1.0

// Samples a design function at each listed setting during compilation. The result has as many rows
// as `at`, so a family's tables keep the same length.
template <class T, size_t N, class F> constexpr std::array<T, N> rows(const double (&at)[N], F f) {
  std::array<T, N> out{};
  for (size_t i = 0; i < N; i++) out[i] = f(at[i]);
  return out;
}

// Tone masking: the masking curves sit this far under the tone for the three offset selectors (fewest
// bits first); each setting lowers them 2.5 dB, so more of the spectrum is coded.
constexpr att3 master_att(double s) {
  // Truncated to whole dB: setting 1.5 gives 3, so the offsets become 24, 12 and 0. Centre boost
  // and decay are zero in every row.
  const int down = static_cast<int>(2.5 * s);
  return {{27 - down, 15 - down, 3 - down}, 0.f, 0.f};
}
// Runs from 90 at setting 0 to 101 at setting 11; fractional settings truncate, so 1.5 gives 91.
constexpr int tone_0dB(double s) { return 90 + static_cast<int>(s); }
// Falls by 2 for each whole setting, from -20 to -42 at setting 11; 1.5 gives -23.
constexpr int tone_suppress(double s) { return -20 - static_cast<int>(2 * s); }
// Empty braces zero the whole record, so the blended per-band tone adjustment is zero at every
// setting.
constexpr adj_bands tone_adjust(double) { return {}; }

// Noise masking offsets per selector and half-octave band: the highest bands, where hearing is least
// sensitive, carry 2 dB more. Band 0 sits 6 dB under the rest, so the set-up's floor (band 0 + 6) is a
// no-op beyond band 0 itself.
constexpr noise3 noise_bias(double s, int impulse_extra) {
  // Example for setting 1.5 without the impulse extra: 1.5 * 1.5 truncates to 2, so the first
  // selector gets 13 - 2 = 11 in the middle bands, 13 from band 14 up and 5 in band 0.
  noise3 n{};
  const int base[3] = {13, 1, -11};
  for (int j = 0; j < 3; j++) {
    const int v = base[j] - static_cast<int>(1.5 * s) + impulse_extra;
    for (int k = 0; k < kToneBands; k++) n.data[j][k] = v + (k >= 14 ? 2 : 0);
    // Written after the loop, which has already stored v in band 0.
    n.data[j][0] = v - 6;
  }
  return n;
}
// Impulse blocks take the same curve 4 dB lower. Only psychoacoustic record 0 uses these rows.
constexpr noise3 bias_impulse(double s) { return noise_bias(s, -4); }
constexpr noise3 bias_other(double s) { return noise_bias(s, 0); }
constexpr int noise_suppress(double) { return 0; }
// A constant index of 1 makes split_index return k = 0 and f = 1, so the set-up reads the first
// two companding rows and takes the second.
constexpr double compand_map(double) { return 1; }

// Flat companding: the noise mask passes unchanged at every level.
constexpr compand_curve kCompand[3] = {};

// Indexed by psychoacoustic record, not by setting: the first two entries serve short blocks, the
// last two long ones.
constexpr noiseguard kGuardsFull[4] = {{3, 3, 15}, {3, 3, 15}, {10, 10, 100}, {10, 10, 100}};
constexpr noiseguard kGuardsMid[4] = {{10, 10, -1}, {10, 10, -1}, {20, 20, -1}, {20, 20, -1}};
// This family has one block size, so only the first two entries are used; the table still has four
// to fit the common shape.
constexpr noiseguard kGuardsLow[4] = {{10, 10, -1}, {10, 10, -1}, {10, 10, -1}, {10, 10, -1}};

// Per setting.
constexpr int kShort44[11] = {512, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256};
// Block sizes are read at the truncated setting, so eleven entries suffice. The pair at one index
// belongs together: setting 0 uses 512 and 4096, the others 256 and 2048.
constexpr int kLong44[11] = {4096, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048};
constexpr int kShort22[3] = {1024, 512, 512};
// At setting 0 this equals the short size, so that setting is built with a single block size;
// settings 1 and 2 switch between 512 and 1024.
constexpr int kLong22[3] = {1024, 1024, 1024};
// Serves as both the short and the long table, which is what makes the low family single-sized
// throughout.
constexpr int kBlock11[2] = {512, 512};

// 9999 is larger than any block size in these tables, so from setting 5 on the start lies beyond
// the spectrum.
constexpr int kNormStartShort44[11] = {32, 16, 16, 16, 32, 9999, 9999, 9999, 9999, 9999, 9999};
constexpr int kNormStartLong44[11] = {256, 128, 128, 256, 512, 9999, 9999, 9999, 9999, 9999, 9999};
constexpr int kNormPartShort44[11] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
constexpr int kNormPartLong44[11] = {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32};
// One threshold per setting, shared by short and long blocks. The 9999 entries sit at the same
// settings as those in the start tables; keep the two in step.
constexpr double kNormThresh44[11] = {.2, .2, .2, .4, .6, 9999, 9999, 9999, 9999, 9999, 9999};
constexpr int kNormStartShort22[3] = {32, 16, 9999};
constexpr int kNormStartLong22[3] = {256, 128, 9999};
// Constant within the table, yet one entry per setting is required, because the set-up indexes it
// by setting.
constexpr int kNormPartShort22[3] = {8, 8, 8};
constexpr int kNormPartLong22[3] = {32, 32, 32};
constexpr double kNormThresh22[3] = {.2, .2, 9999};
// Used for both positions of the short and long pair, since both sizes are 512 in this family.
constexpr int kNormStart11[2] = {32, 16};
constexpr int kNormPart11[2] = {8, 8};
constexpr double kNormThresh11[2] = {.2, .2};

// Twelve rows, unlike the eleven-row tables above: the last is the extra row past the highest
// setting.
constexpr int kAthFloat44[12] = {-100, -100, -100, -100, -100, -100, -105, -105, -105, -105, -110, -120};
constexpr int kAthAbs44[12] = {-130, -130, -130, -130, -140, -140, -140, -140, -140, -140, -140, -150};
// The full-band curve read at 0, 1.5, 6 and 11; the absolute table below follows the same points.
// A change to the 44 rows does not carry over by itself.
constexpr int kAthFloat22[4] = {-100, -100, -105, -120};
constexpr int kAthAbs22[4] = {-130, -130, -140, -150};
constexpr int kAthFloat11[3] = {-100, -100, -120};
constexpr int kAthAbs11[3] = {-130, -130, -150};

// Low-pass in kHz: 44's own rows; the others follow its shape, never above 0.95 of their Nyquist frequency.
constexpr double kLowpass44[12] = {13.9, 15.1, 15.8, 16.5, 17.2, 18.9, 20.1, 48, 999, 999, 999, 999};
// The limit of 0.95 * 16 = 15.2 kHz is reached at setting 5 and holds from there on.
constexpr double kLowpass32[12] = {12.3, 13.0, 13.6, 14.2, 14.8, 15.2, 15.2, 15.2, 15.2, 15.2, 15.2, 15.2};
// This template starts at 50000 Hz, where 0.95 of the 25 kHz Nyquist frequency is 23.75.
constexpr double kLowpassX[12] = {13.9, 15.1, 15.8, 16.5, 17.2, 18.9, 20.1, 22.0, 23.75, 23.75, 23.75, 23.75};
constexpr double kLowpass22[4] = {8.5, 9.5, 10.4, 10.4};
// 7.6 is 0.95 * 8 kHz; the last row repeats the one before, so interpolating towards it changes
// nothing.
constexpr double kLowpass16[4] = {6.5, 7.0, 7.6, 7.6};
constexpr double kLowpass11[3] = {4.5, 5.0, 5.2};
// Also used by the lowest-rate templates, which cover rates up to 8000 Hz. residue_setup caps any
// low-pass at half the actual sample rate.
constexpr double kLowpass8[3] = {3.3, 3.6, 3.8};

// Fractional indexes into kGlobal, so values must stay within 0 to 4. 2.7 blends records 2 and 3
// with weights .3 and .7.
constexpr double kGlobalMap44[12] = {0, 1, 1, 1.5, 2, 2, 2.5, 2.7, 3, 3.7, 4, 4};
// The full-band map read at 0, 1.5, 6 and 11, giving 0, 1, 2.5 and 4.
constexpr double kGlobalMap22[4] = {0, 1, 2.5, 4};
constexpr double kGlobalMap11[3] = {0, 1, 4};

// Transient detection grows more sensitive from record to record (lower pre-echo thresholds give more
// short blocks); the coupling and low-pass fields are filled by the set-up.
constexpr psy_global_params kGlobal[5] = {
    {8, {20, 14, 12, 12, 12, 12, 12}, {-60, -30, -40, -40, -40, -40, -40}, 2, -75, -6, {}, {}, {}, {}, {}},
    {8, {14, 10, 10, 10, 10, 10, 10}, {-40, -30, -25, -25, -25, -25, -25}, 2, -80, -6, {}, {}, {}, {}, {}},
    {8, {12, 10, 10, 10, 10, 10, 10}, {-20, -20, -15, -15, -15, -15, -15}, 0, -80, -6, {}, {}, {}, {}, {}},
    {8, {10, 8, 8, 8, 8, 8, 8}, {-20, -15, -12, -12, -12, -12, -12}, 0, -80, -6, {}, {}, {}, {}, {}},
    {8, {10, 6, 6, 6, 6, 6, 6}, {-15, -15, -12, -12, -12, -12, -12}, 0, -85, -6, {}, {}, {}, {}, {}},
};

// Stereo: above the point (which climbs with the setting and from the leanest pass to the richest) the
// pair is point-coupled wherever both values stay under the post-point amplitude (an index into the model's
// stereo thresholds, 8 meaning everywhere); below it only near-silent pairs under the pre-point amplitude
// are. From setting 8 on the point lies above every rate and the coupling is lossless throughout.
constexpr stereo_mode stereo_row(double s) {
  // One row holds a value for each bit-rate pass k. At setting 4, pass 0 has its point at 10 kHz,
  // a post-point amplitude of 8 - 3 = 5 and a pre-point amplitude of 1.
  stereo_mode m{};
  for (int k = 0; k < kPacketBlobs; k++) {
    const bool point = s < 8;
    // Each pass moves the point up by 0.4 kHz, so at setting 4 pass 5 has it at 12 kHz.
    m.kHz[k] = point ? static_cast<float>(4 + s * 1.5 + k * .4) : 99.f;
    // Set so high that at 44100 Hz stereo_setup clamps it to the whole block; the stereo rows then
    // add no low-pass of their own.
    m.lowpasskHz[k] = 99.f;
    const int post = 8 - static_cast<int>(s * .75 + k * .2);
    m.post[k] = point ? (post < 0 ? 0 : post) : 0;
    // Below setting 3 the leaner half of the passes uses 2 and the rest 1; settings from 3 up to 6
    // use 1, and 6 and above use 0.
    m.pre[k] = s < 3 ? (k < kPacketBlobs / 2 ? 2 : 1) : s < 6 ? 1 : 0;
  }
  return m;
}

// Every row the design functions give, sampled at one family's settings.
template <size_t N> struct design_rows {
  // The arrays are held by value, and band() hands out pointers into them, so an instance must
  // outlive the templates built from it.
  std::array<att3, N> tone_att;
  std::array<int, N> tone_0dB;
  std::array<int, N> tone_suppress;
  std::array<adj_bands, N> tone_adjust;
  std::array<noise3, N> bias_impulse;
  // Shared by the padding, transition and long-block records; only impulse blocks have rows of
  // their own.
  std::array<noise3, N> bias;
  std::array<int, N> noise_suppress;
  std::array<double, N> compand_map;
  std::array<stereo_mode, N> stereo;
};
// Fills the members by position. Several neighbours have the same type, tone_0dB and tone_suppress
// for instance, so a swapped pair would still compile.
template <size_t N> constexpr design_rows<N> design_at(const double (&at)[N]) {
  return {rows<att3>(at, master_att),       rows<int>(at, tone_0dB),        rows<int>(at, tone_suppress),
          rows<adj_bands>(at, tone_adjust), rows<noise3>(at, bias_impulse), rows<noise3>(at, bias_other),
          rows<int>(at, noise_suppress),    rows<double>(at, compand_map),  rows<stereo_mode>(at, stereo_row)};
}
// Namespace-scope constants have static storage, so the row addresses stored in the templates stay
// valid for the whole program.
constexpr auto kFullDesign = design_at(kFullSettings);
constexpr auto kMidDesign = design_at(kMidSettings);
constexpr auto kLowDesign = design_at(kLowSettings);

// Indexes into floor_templates and floor_template_books, which must be kept parallel. Each entry
// goes with the block size at the same setting: floor 1 with 512 at setting 0, floors 0, 2, 4 and
// 5 with 256.
constexpr int kFloorShort44[11] = {1, 0, 0, 2, 2, 4, 4, 4, 5, 5, 5};
constexpr int kFloorLong44[11] = {8, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
// Floor 9 goes with blocks of 1024 and floor 3 with 512, following kShort22.
constexpr int kFloorShort22[3] = {9, 3, 3};
constexpr int kFloorLong22[3] = {9, 9, 9};
constexpr int kFloor11[2] = {6, 3};

// Residues: a partition goes to the first classification whose largest value it does not exceed.
constexpr float kClassLimits[kResidueClasses - 1] = {0, 1, 2, 4, 7, 22, 40, 80, 250, 600};

// Builds only the classification part. The set-up fills in grouping, end and all book numbers on
// its own copy, so these constants stay untouched.
constexpr residue_params residue_of(bool interleaved) {
  residue_params r{};
  r.partitions = kResidueClasses;
  // Stops one short because the last class has no limit and takes whatever exceeds 600. A
  // partition whose largest value is 5 exceeds 4 but not 7 and gets class 4.
  for (int i = 0; i < kResidueClasses - 1; i++) {
    r.classmetric1[i] = kClassLimits[i];
    r.classmetric2[i] = interleaved ? kClassLimits[i] : -1;
  }
  return r;
}
constexpr residue_params kResStereo = residue_of(true);
constexpr residue_params kResUncoupled = residue_of(false);

// The two entries are for short and long blocks, picked by the mapping's residue number. The
// leading 2 is the residue type for which residue_setup doubles the vector length. Managed and
// unmanaged streams use the same books here.
const residue_template kResTemplatesStereo[2] = {
    {2, 0, &kResStereo, residue_classbook, residue_classbook, &residue_stagebooks, &residue_stagebooks},
    {2, 0, &kResStereo, residue_classbook, residue_classbook, &residue_stagebooks, &residue_stagebooks}};
// Type 1 keeps channels separate, so the end position is not doubled.
const residue_template kResTemplatesUncoupled[2] = {
    {1, 0, &kResUncoupled, residue_classbook, residue_classbook, &residue_stagebooks, &residue_stagebooks},
    {1, 0, &kResUncoupled, residue_classbook, residue_classbook, &residue_stagebooks, &residue_stagebooks}};

// Uses the mode number as both floor and residue number. That works because the set-up creates the
// short floor first and the long one second, and sizes residue n for block size n.
constexpr mapping0_params mapping_of(int mode, bool coupled) {
  mapping0_params m{};
  m.submaps = 1;
  m.floorsubmap[0] = mode;
  m.residuesubmap[0] = mode;
  // One coupling step, with channel 0 as magnitude and channel 1 as angle, so a coupled mapping
  // needs at least two channels.
  if (coupled) {
    m.coupling_steps = 1;
    m.coupling_mag[0] = 0;
    m.coupling_ang[0] = 1;
  }
  return m;
}
constexpr mapping0_params kMapStereo[2] = {mapping_of(0, true), mapping_of(1, true)};
constexpr mapping0_params kMapUncoupled[2] = {mapping_of(0, false), mapping_of(1, false)};

// Ties coupled mappings to interleaved residues. The two must be chosen together, as the residue
// type depends on the coupling.
constexpr mapping_template kStereo{kMapStereo, kResTemplatesStereo};
constexpr mapping_template kUncoupled{kMapUncoupled, kResTemplatesUncoupled};
// One entry per setting, all alike. Eleven covers the largest family; the smaller ones share the
// array and use only its first entries.
constexpr mapping_template kMapsStereo[11] = {kStereo, kStereo, kStereo, kStereo, kStereo, kStereo,
                                              kStereo, kStereo, kStereo, kStereo, kStereo};
constexpr mapping_template kMapsUncoupled[11] = {kUncoupled, kUncoupled, kUncoupled, kUncoupled, kUncoupled, kUncoupled,
                                                 kUncoupled, kUncoupled, kUncoupled, kUncoupled, kUncoupled};

// Rises strictly from row to row and spans -0.1 to 1; setting i and quality i describe the same
// point.
constexpr double kQuality44[12] = {-.1, 0, .1, .2, .3, .4, .5, .6, .7, .8, .9, 1};
constexpr double kQuality22[4] = {-.1, .05, .5, 1};
constexpr double kQuality11[3] = {-.1, 0, 1};
// Bits per second for one channel, as the set-up multiplies by the channel count: setting 4 means
// 56000 * 2 = 112000 for a stereo stream.
constexpr double kRate44Stereo[12] = {22500, 32000, 40000,  48000,  56000,  64000,
                                      80000, 96000, 112000, 128000, 160000, 250001};
constexpr double kRate44Uncoupled[12] = {32000, 48000,  60000,  70000,  80000,  86000,
                                         96000, 110000, 120000, 140000, 160000, 240001};
constexpr double kRate32Stereo[12] = {18000, 28000, 35000,  45000,  56000,  60000,
                                      75000, 90000, 100000, 115000, 150000, 190000};
constexpr double kRate32Uncoupled[12] = {30000, 42000, 52000,  64000,  72000,  78000,
                                         86000, 92000, 110000, 120000, 140000, 190000};
// Four rows for three settings; the last is only the upper end for interpolation, as in the other
// rate tables.
constexpr double kRate22Stereo[4] = {15000, 20000, 44000, 86000};
constexpr double kRate22Uncoupled[4] = {16000, 28000, 50000, 90000};
constexpr double kRate16Stereo[4] = {12000, 20000, 44000, 86000};
constexpr double kRate16Uncoupled[4] = {16000, 28000, 64000, 100000};
constexpr double kRate11Stereo[3] = {8000, 13000, 44000};
constexpr double kRate11Uncoupled[3] = {12000, 20000, 50000};
constexpr double kRate8Stereo[3] = {6000, 9000, 32000};
constexpr double kRate8Uncoupled[3] = {8000, 14000, 42000};
// Placeholder rows for the two families without rate figures: each entry is -1, so interpolation
// gives -1 as well.
constexpr double kRateNone12[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr double kRateNone3[3] = {-1, -1, -1};

// What one family of templates shares: its settings, block sizes, design rows and per-setting tables.
template <size_t N> struct band_family {
  // One less than N: the design rows carry an extra row for interpolation, while block sizes,
  // floors and normalisation tables have exactly this many entries.
  int settings;
  const double *quality;
  const int *block_short;
  const int *block_long;
  // Points at one of the namespace-scope designs, so families share rows instead of copying them.
  const design_rows<N> *design;
  const noiseguard *guards;
  const int *norm_start_short;
  const int *norm_start_long;
  const int *norm_part_short;
  const int *norm_part_long;
  const double *norm_thresh;
  const int *ath_float;
  const int *ath_abs;
  const double *global_map;
  const int *floor_short;
  const int *floor_long;
};

// The full-band family (11 settings).
constexpr band_family<kFullRows> kFullBand = {
    .settings = 11,
    .quality = kQuality44,
    .block_short = kShort44,
    .block_long = kLong44,
    .design = &kFullDesign,
    .guards = kGuardsFull,
    .norm_start_short = kNormStartShort44,
    .norm_start_long = kNormStartLong44,
    .norm_part_short = kNormPartShort44,
    .norm_part_long = kNormPartLong44,
    .norm_thresh = kNormThresh44,
    .ath_float = kAthFloat44,
    .ath_abs = kAthAbs44,
    .global_map = kGlobalMap44,
    .floor_short = kFloorShort44,
    .floor_long = kFloorLong44,
};
// The 22 and 16 kHz family (3 settings).
constexpr band_family<4> kMidBand = {
    .settings = 3,
    .quality = kQuality22,
    .block_short = kShort22,
    .block_long = kLong22,
    .design = &kMidDesign,
    .guards = kGuardsMid,
    .norm_start_short = kNormStartShort22,
    .norm_start_long = kNormStartLong22,
    .norm_part_short = kNormPartShort22,
    .norm_part_long = kNormPartLong22,
    .norm_thresh = kNormThresh22,
    .ath_float = kAthFloat22,
    .ath_abs = kAthAbs22,
    .global_map = kGlobalMap22,
    .floor_short = kFloorShort22,
    .floor_long = kFloorLong22,
};
// The 11, 8 kHz and lowest-rate family (2 settings, one block size).
constexpr band_family<3> kLowBand = {
    .settings = 2,
    .quality = kQuality11,
    .block_short = kBlock11,
    .block_long = kBlock11,
    .design = &kLowDesign,
    .guards = kGuardsLow,
    .norm_start_short = kNormStart11,
    .norm_start_long = kNormStart11,
    .norm_part_short = kNormPart11,
    .norm_part_long = kNormPart11,
    .norm_thresh = kNormThresh11,
    .ath_float = kAthFloat11,
    .ath_abs = kAthAbs11,
    .global_map = kGlobalMap11,
    .floor_short = kFloor11,
    .floor_long = kFloor11,
};

// Combines a family with what differs between its templates: rates, channel count, sample-rate
// range, low-pass and coupling. Everything is stored as pointers to shared tables, so changing a
// table changes each template using it.
template <size_t N> constexpr encode_setup_template band(const band_family<N> &f, const double *rates, int channels,
                                                         int32_t lo, int32_t hi, const double *lowpass, bool coupled) {
  const design_rows<N> &d = *f.design;
  // Initialised by position, with many adjacent pointers of the same type, so the order must
  // follow the record's declaration exactly. The coupling flag is used twice, for stereo rows and
  // for mappings; a null row pointer makes stereo_setup take its uncoupled path.
  return {f.settings,
          rates,
          f.quality,
          channels,
          lo,
          hi,
          f.block_short,
          f.block_long,
          d.tone_att.data(),
          d.tone_0dB.data(),
          d.tone_suppress.data(),
          d.tone_adjust.data(),
          d.tone_adjust.data(),
          d.tone_adjust.data(),
          f.guards,
          d.bias_impulse.data(),
          d.bias.data(),
          d.bias.data(),
          d.bias.data(),
          d.noise_suppress.data(),
          kCompand,
          d.compand_map.data(),
          d.compand_map.data(),
          {f.norm_start_short, f.norm_start_long},
          {f.norm_part_short, f.norm_part_long},
          f.norm_thresh,
          f.ath_float,
          f.ath_abs,
          lowpass,
          kGlobal,
          f.global_map,
          coupled ? d.stereo.data() : nullptr,
          floor_template_books,
          floor_templates,
          f.floor_short,
          f.floor_long,
          coupled ? kMapsStereo : kMapsUncoupled};
}

// The rate ranges meet end to end across the templates, from 0 up to 200000 Hz. A shared boundary
// such as 40000 therefore lies in two of them.
const encode_setup_template ve_setup_44_stereo = band(kFullBand, kRate44Stereo, 2, 40000, 50000, kLowpass44, true);
const encode_setup_template ve_setup_44_uncoupled = band(kFullBand, kRate44Uncoupled, -1, 40000, 50000, kLowpass44,
                                                         false);
const encode_setup_template ve_setup_32_stereo = band(kFullBand, kRate32Stereo, 2, 26000, 40000, kLowpass32, true);
const encode_setup_template ve_setup_32_uncoupled = band(kFullBand, kRate32Uncoupled, -1, 26000, 40000, kLowpass32,
                                                         false);
const encode_setup_template ve_setup_22_stereo = band(kMidBand, kRate22Stereo, 2, 19000, 26000, kLowpass22, true);
const encode_setup_template ve_setup_22_uncoupled = band(kMidBand, kRate22Uncoupled, -1, 19000, 26000, kLowpass22,
                                                         false);
const encode_setup_template ve_setup_16_stereo = band(kMidBand, kRate16Stereo, 2, 15000, 19000, kLowpass16, true);
const encode_setup_template ve_setup_16_uncoupled = band(kMidBand, kRate16Uncoupled, -1, 15000, 19000, kLowpass16,
                                                         false);
const encode_setup_template ve_setup_11_stereo = band(kLowBand, kRate11Stereo, 2, 9000, 15000, kLowpass11, true);
const encode_setup_template ve_setup_11_uncoupled = band(kLowBand, kRate11Uncoupled, -1, 9000, 15000, kLowpass11,
                                                         false);
const encode_setup_template ve_setup_8_stereo = band(kLowBand, kRate8Stereo, 2, 8000, 9000, kLowpass8, true);
const encode_setup_template ve_setup_8_uncoupled = band(kLowBand, kRate8Uncoupled, -1, 8000, 9000, kLowpass8, false);
// Full-band design and block sizes for rates above the 44 range, with its own low-pass rows and no
// rate figures.
const encode_setup_template ve_setup_X_stereo = band(kFullBand, kRateNone12, 2, 50000, 200000, kLowpassX, true);
const encode_setup_template ve_setup_X_uncoupled = band(kFullBand, kRateNone12, -1, 50000, 200000, kLowpassX, false);
// Covers rates up to 8000 Hz with the low family and the 8 kHz low-pass rows.
const encode_setup_template ve_setup_XX_stereo = band(kLowBand, kRateNone3, 2, 0, 8000, kLowpass8, true);
const encode_setup_template ve_setup_XX_uncoupled = band(kLowBand, kRateNone3, -1, 0, 8000, kLowpass8, false);

}  // namespace

// The templates have internal linkage, so other files reach them through this list. The null entry
// ends it and must stay last. Where ranges share a boundary, a search that stops at the first
// match depends on this order, so insert new templates with care.
const encode_setup_template *const setup_list[] = {&ve_setup_44_stereo,
                                                   &ve_setup_44_uncoupled,
                                                   &ve_setup_32_stereo,
                                                   &ve_setup_32_uncoupled,
                                                   &ve_setup_22_stereo,
                                                   &ve_setup_22_uncoupled,
                                                   &ve_setup_16_stereo,
                                                   &ve_setup_16_uncoupled,
                                                   &ve_setup_11_stereo,
                                                   &ve_setup_11_uncoupled,
                                                   &ve_setup_8_stereo,
                                                   &ve_setup_8_uncoupled,
                                                   &ve_setup_X_stereo,
                                                   &ve_setup_X_uncoupled,
                                                   &ve_setup_XX_stereo,
                                                   &ve_setup_XX_uncoupled,
                                                   nullptr};

}  // namespace lossyenc
