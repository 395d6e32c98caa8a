// The second set-up stage: turns the chosen template and settings into the whole codec configuration
// (block sizes, floors, the psychoacoustic records, modes, mappings, residues and their books) and the
// stream's bit-rate fields, then freezes the settings.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "encode_setup.h"
#include "lossyenc.h"

using namespace lossycodec;

namespace lossyenc {
namespace {

// Makes a heap copy of a const template record so that the set-up can edit it, as floor_setup and
// residue_setup do with book numbers. The bytes go through memcpy, so T must be trivially
// copyable. Returns null when malloc fails; otherwise the caller owns the block until it is stored
// in the codec set-up.
template <class T> T *copy_of(const T &src) {
  auto *p = static_cast<T *>(std::malloc(sizeof(T)));
  if (p) std::memcpy(p, &src, sizeof(T));
  return p;
}

double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// A fractional index into a table of records: k and f, with f = 0 moved onto the row below (f = 1).
void split_index(double g, int *k, double *f) {
  *k = static_cast<int>(g);
  *f = g - *k;
  // Callers read rows k and k + 1, so an index equal to the last row must not stay as k. With g =
  // 4 on the five global records this gives k = 3 and f = 1, which takes all of row 4 without
  // reading a row 5.
  if (*f == 0 && *k > 0) {
    (*k)--;
    *f = 1;
  }
}

// Carries one run of the set-up. The helpers write straight into ci, and each allocated record is
// handed to ci rather than kept here. hi refers to ci->hi, so the clamps made in run() are what
// the helpers see afterwards.
struct setup_builder {
  vorbis_info *vi;
  codec_setup_info *ci;
  const encode_setup_template *t;
  encode_settings &hi;

  // The book's number in the set-up, appended when it is not there yet; -1 when the list is full.
  int book_number(const vorbis_static_codebook *book) {
    // Compares addresses, not contents. The templates give the short and long residues the same
    // static books, so the second residue reuses the numbers the first one added.
    for (int i = 0; i < ci->books; i++)
      if (ci->book_param[i] == book) return i;
    if (ci->books >= kMaxBooks) return -1;
    ci->book_param[ci->books] = const_cast<vorbis_static_codebook *>(book);
    return ci->books++;
  }

  bool floor_setup(double s, const int *mapping) {
    const int is = static_cast<int>(s);
    const int which = mapping[is];
    if (ci->floors >= kMaxFloors) return false;
    floor1_params *f = copy_of(t->floor_params[which]);
    if (!f) return false;
    const floor_book_list &books = t->floor_books[which];
    // The template numbers its books from 0; base moves them to their place in the shared list.
    // With 6 books already there, master book 1 becomes 7 and subclass book 3 becomes 9.
    const int base = ci->books;
    // Checked before ci is touched, so a failure leaves its list and counts as they were. The copy
    // is freed here because ci does not hold it yet.
    if (base + books.count > kMaxBooks) {
      std::free(f);
      return false;
    }
    // The number of classes is one more than the highest class a partition uses: partitions of
    // class 0, 1, 2, 2 give 3.
    int classes = 0;
    for (int i = 0; i < f->partitions; i++)
      if (f->partitionclass[i] >= classes) classes = f->partitionclass[i] + 1;
    for (int c = 0; c < classes; c++) {
      if (f->class_subs[c]) f->class_book[c] += base;
      // A negative entry means the subclass has no book, so it must not be shifted.
      for (int k = 0; k < kMaxSubBooks; k++)
        if (f->class_subbook[c][k] >= 0) f->class_subbook[c][k] += base;
    }
    // Appended in template order and without book_number's search for duplicates, because the
    // shifted numbers rely on book i landing at base + i.
    for (int i = 0; i < books.count; i++)
      ci->book_param[ci->books++] = const_cast<vorbis_static_codebook *>(books.books[i]);
    ci->floor_type[ci->floors] = 1;
    ci->floor_param[ci->floors++] = f;
    return true;
  }

  void global_psy_setup(double s) {
    psy_global_params &g = ci->psy_g_param;
    const int trigger = static_cast<int>(hi.trigger_setting);
    // Assigns the whole record, coupling and low-pass fields included. stereo_setup writes those
    // fields, so it has to run after this method.
    g = t->global_params[static_cast<int>(t->global_mapping[trigger])];
    int k;
    double f;
    // At full-band setting 3 the map holds 1.5, so k = 1 and f = .5, and the first pre-echo
    // threshold lands halfway between 14 and 12, at 13.
    split_index(interpolate(t->global_mapping, s), &k, &f);
    const psy_global_params &a = t->global_params[k], &b = t->global_params[k + 1];
    for (int i = 0; i < 4; i++) {
      g.preecho_thresh[i] = static_cast<float>(a.preecho_thresh[i] * (1 - f) + b.preecho_thresh[i] * f);
      g.postecho_thresh[i] = static_cast<float>(a.postecho_thresh[i] * (1 - f) + b.postecho_thresh[i] * f);
    }
    g.ampmax_att_per_sec = static_cast<float>(hi.amplitude_track_dBpersec);
  }

  void stereo_setup() {
    psy_global_params &g = ci->psy_g_param;
    const int32_t *bs = ci->blocksizes;
    // Uncoupled templates have no stereo rows: the low-pass limit becomes the full block size for
    // each pass, and the coupling fields keep what global_psy_setup copied.
    if (!t->stereo_modes) {
      for (int k = 0; k < kPacketBlobs; k++) {
        g.sliding_lowpass[0][k] = bs[0];
        g.sliding_lowpass[1][k] = bs[1];
      }
      return;
    }
    const double p = hi.stereo_point_setting;
    const int i = static_cast<int>(p);
    const double d = p - i;
    const stereo_mode &m0 = t->stereo_modes[i], &m1 = t->stereo_modes[i + 1];
    for (int k = 0; k < kPacketBlobs; k++) {
      // The amplitudes come from the lower row as they are; only the frequencies below are
      // interpolated.
      g.coupling_prepointamp[k] = m0.pre[k];
      g.coupling_postpointamp[k] = m0.post[k];
    }
    const double rate = vi->rate;
    for (int k = 0; k < kPacketBlobs; k++) {
      // Without bit-rate management each pass gets the limits of the kOwnBlob column; with it,
      // each pass reads its own column.
      const int pass = hi.managed ? k : kOwnBlob;
      const double kHz = m0.kHz[pass] * (1 - d) + m1.kHz[pass] * d;
      const double lowpass = m0.lowpasskHz[pass] * (1 - d) + m1.lowpasskHz[pass] * d;
      for (int w = 0; w < 2; w++) {
        // Scales kHz to a position within the block. 10 kHz at 44100 Hz gives 464 for a block of
        // 2048 and 58 for one of 256; 99 kHz would pass the end and is clamped to the block size.
        g.coupling_pointlimit[w][k] = static_cast<int32_t>(clamp(kHz * 1000. / rate * bs[w], 0, bs[w]));
        g.sliding_lowpass[w][k] = static_cast<int32_t>(clamp(lowpass * 1000. / rate * bs[w], 0, bs[w]));
      }
      g.coupling_pkHz[k] = static_cast<int32_t>(kHz);
    }
  }

  // Allocates psychoacoustic record `number` and gives it neutral defaults, many of which run()
  // and its other helpers overwrite next. Records 0 and 1 serve short blocks, 2 and 3 long ones,
  // hence the shift for blockflag.
  psy_params *psyset_setup(int number, double s, const int *start, const int *partition) {
    auto *p = static_cast<psy_params *>(std::calloc(1, sizeof(psy_params)));
    if (!p) return nullptr;
    p->blockflag = number >> 1;
    p->ath_adjatt = -140;
    p->ath_maxatt = -140;
    p->tone_abs_limit = -40;
    p->noisemaskp = 1;
    p->noisemaxsupp = -0.f;
    p->noisewindowlo = .5f;
    p->noisewindowhi = .5f;
    for (auto &row : p->noiseoff) row[0] = -1;
    p->noisecompand[0] = -1;
    p->max_curve_dB = 105;
    p->normal_start = -1;
    p->normal_partition = -1;
    // These tables are read at the truncated setting, not interpolated, so they need no extra row.
    // When normalisation is off, start and partition stay at -1.
    if (hi.noise_normalize_p) {
      const int is = static_cast<int>(s);
      p->normal_channel_p = 1;
      p->normal_point_p = 1;
      p->normal_start = start[is];
      p->normal_partition = partition[is];
      p->normal_thresh = t->psy_noise_normal_thresh[is];
    }
    // Stored at once, so ci holds the record even if a later step fails; the caller only borrows
    // the pointer.
    ci->psy_param[number] = p;
    return p;
  }

  // Blends rows i and i + 1 of each tone table. At full-band setting 1.5 the first master
  // attenuation is halfway between 25 and 22, so 23.5.
  void tonemask_setup(psy_params *p, double s, const adj_bands *adj) {
    const int i = static_cast<int>(s);
    const double d = s - i;
    const att3 &a = t->psy_tone_masteratt[i], &b = t->psy_tone_masteratt[i + 1];
    for (int k = 0; k < 3; k++) p->tone_masteratt[k] = static_cast<float>(a.att[k] * (1 - d) + b.att[k] * d);
    p->tone_centerboost = static_cast<float>(a.boost * (1 - d) + b.boost * d);
    p->tone_decay = static_cast<float>(a.decay * (1 - d) + b.decay * d);
    p->max_curve_dB = static_cast<float>(interpolate(t->psy_tone_0dB, s));
    for (int k = 0; k < kToneBands; k++)
      p->toneatt[k] = static_cast<float>(adj[i].data[k] * (1 - d) + adj[i + 1].data[k] * d);
  }

  void compand_setup(psy_params *p, double s, const double *mapping) {
    int k;
    double f;
    split_index(interpolate(mapping, s), &k, &f);
    const compand_curve &a = t->psy_noise_compand[k], &b = t->psy_noise_compand[k + 1];
    for (int j = 0; j < kCompandPoints; j++)
      p->noisecompand[j] = static_cast<float>(a.data[j] * (1 - f) + b.data[j] * f);
  }

  void noisebias_setup(psy_params *p, int number, double s, const noise3 *bias, double userbias) {
    const int i = static_cast<int>(s);
    const double d = s - i;
    p->noisemaxsupp = static_cast<float>(interpolate(t->psy_noise_dBsuppress, s));
    p->noisewindowlomin = t->psy_noiseguards[number].lo;
    p->noisewindowhimin = t->psy_noiseguards[number].hi;
    p->noisewindowfixed = t->psy_noiseguards[number].fixed;
    for (int j = 0; j < 3; j++) {
      for (int k = 0; k < kToneBands; k++)
        p->noiseoff[j][k] = static_cast<float>(bias[i].data[j][k] * (1 - d) + bias[i + 1].data[j][k] * d);
      // Read before the loop below, which rewrites entry 0 in its first pass; the limit must come
      // from the unbiased value.
      const float b0 = p->noiseoff[j][0];
      for (int k = 0; k < kToneBands; k++) {
        const float biased = static_cast<float>(p->noiseoff[j][k] + userbias);
        // In the impulse rows at setting 0 the first selector has band 0 at 3 and band 1 at 9, so
        // the limit is 9. A user bias of 2 lifts band 1 to 11, while a bias of -3 leaves it at 9.
        p->noiseoff[j][k] = biased > b0 + 6 ? biased : b0 + 6;
      }
    }
  }

  bool residue_setup(int number, const residue_template &rt) {
    if (number >= kMaxResidues) return false;
    residue_params *r = copy_of(*rt.res);
    if (!r) return false;
    // The residue number doubles as the block size index: residue 0 is for short blocks, residue 1
    // for long ones.
    const int n = ci->blocksizes[number];
    r->grouping = n <= 256 ? 16 : 32;
    ci->residue_type[number] = rt.res_type;
    // Parameters first, so that vorbis_info_clear frees them whatever fails below.
    if (ci->residue_param[number]) std::free(ci->residue_param[number]);
    ci->residue_param[number] = r;
    if (ci->residues <= number) ci->residues = number + 1;

    const vorbis_static_codebook *classbook = hi.managed ? rt.book_aux_managed : rt.book_aux;
    const static_bookblock *block = hi.managed ? rt.books_base_managed : rt.books_base;
    r->groupbook = book_number(classbook);
    if (r->groupbook < 0) return false;
    int used = 0;
    for (int c = 0; c < r->partitions; c++) {
      int mask = 0;
      for (int k = 0; k < kStages; k++) {
        const vorbis_static_codebook *book = block->books[c][k];
        if (!book) continue;
        const int b = book_number(book);
        if (b < 0 || used >= kMaxStageBooks) return false;
        // The mask records which stages have a book, and booklist packs those books by class and
        // then stage. A class with books in stages 0 and 2 gets mask 5 and two entries, so both
        // must be read in the same order.
        mask |= 1 << k;
        r->booklist[used++] = b;
      }
      r->secondstages[c] = mask;
    }

    const double half_rate = vi->rate / 2.;
    double freq = hi.lowpass_kHz * 1000.;
    if (freq > half_rate) freq = half_rate;
    const bool interleaved = ci->residue_type[number] == 2;
    const double bins = freq / half_rate * (n / 2) * (interleaved ? 2 : 1);
    // Rounds up to whole groups unless the excess is under a tenth of a group. A 15.1 kHz low-pass
    // at 44100 Hz with interleaved blocks of 2048 gives about 1402 values, or 43.8 groups of 32,
    // so end is 44 * 32 = 1408.
    r->end = r->grouping * static_cast<int32_t>(bins / r->grouping + .9);
    return true;
  }

  // Block sizes must be set first, since stereo_setup and residue_setup scale by them. Returns 0,
  // or OV_INTERNAL_ERROR when an allocation or a table limit fails, leaving what was built so far
  // in ci.
  int run() {
    const double s = hi.base_setting;
    const int is = static_cast<int>(s);
    // Without separate impulse handling, record 0 uses the block settings of record 1.
    const int i0 = hi.impulse_block_p ? 0 : 1;
    hi.ath_floating_dB = clamp(hi.ath_floating_dB, -200, -80);
    hi.amplitude_track_dBpersec = clamp(hi.amplitude_track_dBpersec, -99999, 0);
    // Set before the steps that can fail, so a failed run cannot be repeated on the same vi:
    // vorbis_encode_setup_init rejects it.
    hi.set_in_stone = 1;

    ci->blocksizes[0] = t->blocksize_short[is];
    ci->blocksizes[1] = t->blocksize_long[is];
    // Equal sizes need just one floor, one mode and the two short-block records.
    const bool single = ci->blocksizes[0] == ci->blocksizes[1];

    // The short floor must come first to get number 0, because mapping_of uses the mode number as
    // the floor number.
    if (!floor_setup(hi.short_setting, t->floor_short_mapping)) return OV_INTERNAL_ERROR;
    if (!single && !floor_setup(hi.long_setting, t->floor_long_mapping)) return OV_INTERNAL_ERROR;

    global_psy_setup(s);
    stereo_setup();

    const double settings[kPsySettings] = {hi.short_setting, hi.short_setting, hi.long_setting, hi.long_setting};
    const int block_type[kPsySettings] = {i0, 1, 2, 3};
    const adj_bands *tone_adj[kPsySettings] = {t->psy_tone_adj_impulse, t->psy_tone_adj_other, t->psy_tone_adj_other,
                                               t->psy_tone_adj_long};
    const noise3 *bias[kPsySettings] = {t->psy_noise_bias_impulse, t->psy_noise_bias_padding, t->psy_noise_bias_trans,
                                        t->psy_noise_bias_long};
    ci->psys = single ? 2 : kPsySettings;
    for (int r = 0; r < ci->psys; r++) {
      const int w = r >> 1;
      psy_params *p = psyset_setup(r, settings[r], t->psy_noise_normal_start[w], t->psy_noise_normal_partition[w]);
      if (!p) return OV_INTERNAL_ERROR;
      const encode_block_settings &b = hi.block[block_type[r]];
      tonemask_setup(p, b.tone_mask_setting, tone_adj[r]);
      compand_setup(p, b.noise_compand_setting,
                    w ? t->psy_noise_compand_long_mapping : t->psy_noise_compand_short_mapping);
      p->tone_abs_limit = static_cast<float>(interpolate(t->psy_tone_dBsuppress, b.tone_peaklimit_setting));
      noisebias_setup(p, r, b.noise_bias_setting, bias[r], r == 0 && i0 == 0 ? hi.impulse_noisetune : 0);
      p->ath_adjatt = static_cast<float>(hi.ath_floating_dB);
      p->ath_maxatt = static_cast<float>(hi.ath_absolute_dB);
    }

    const mapping_template &mt = t->maps[is];
    const int modes = single ? 1 : 2;
    for (int m = 0; m < modes; m++) {
      ci->mode_param[m] = copy_of(mode_template[m]);
      if (!ci->mode_param[m]) return OV_INTERNAL_ERROR;
      // The count is raised only after its entry is filled, so a failure never leaves it covering
      // an empty slot.
      ci->modes = m + 1;
      ci->map_type[m] = 0;
      mapping0_params *map = copy_of(mt.map[m]);
      if (!map) return OV_INTERNAL_ERROR;
      ci->map_param[m] = map;
      ci->maps = m + 1;
      for (int j = 0; j < map->submaps; j++)
        if (!residue_setup(map->residuesubmap[j], mt.res[map->residuesubmap[j]])) return OV_INTERNAL_ERROR;
    }

    const int channels = vi->channels;
    // The table holds bits per second per channel: 44 kHz stereo at setting 4.5 gives 60000 * 2 =
    // 120000. A requested average takes precedence.
    vi->bitrate_nominal = hi.bitrate_av > 0 ? hi.bitrate_av
                                            : static_cast<int32_t>(interpolate(t->rate_mapping, s) * channels);
    vi->bitrate_lower = hi.bitrate_min;
    vi->bitrate_upper = hi.bitrate_max;
    // Reservoir bits divided by bits per second, cut to whole seconds: 256000 over 128000 gives 2.
    // The test also avoids a division by zero.
    vi->bitrate_window = hi.bitrate_av > 0
                             ? static_cast<int32_t>(static_cast<double>(hi.bitrate_reservoir) / hi.bitrate_av)
                             : 0;
    if (hi.managed) {
      ci->bi.avg_rate = hi.bitrate_av;
      ci->bi.min_rate = hi.bitrate_min;
      ci->bi.max_rate = hi.bitrate_max;
      ci->bi.reservoir_bits = hi.bitrate_reservoir;
      ci->bi.reservoir_bias = hi.bitrate_reservoir_bias;
      ci->bi.slew_damp = hi.bitrate_av_damp;
    }
    return 0;
  }
};

}  // namespace
}  // namespace lossyenc

using namespace lossyenc;

int vorbis_encode_setup_init(vorbis_info *vi) {
  if (!vi) return OV_BAD_ARGUMENT;
  codec_setup_info *ci = setup_of(vi);
  // A template must have been chosen beforehand, and the settings must not be frozen yet.
  if (!ci || !ci->hi.setup || ci->hi.set_in_stone) return OV_BAD_ARGUMENT;
  setup_builder b{vi, ci, static_cast<const encode_setup_template *>(ci->hi.setup), ci->hi};
  return b.run();
}
