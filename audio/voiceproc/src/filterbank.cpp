// The Bark filter bank: each bin is shared between its two nearest bands, with weights that fall linearly
// with the Bark distance, so band values map back to bins by the same weights.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "voiceproc_preprocess.h"

namespace {

// The most bands filterbank_psy_smooth spreads over.
constexpr int kMaxBands = 100;

// Equal steps on this scale cover more hertz the higher they lie. At f = 0 the result is 0, which
// puts bin 0 exactly on band 0.
float to_bark(float f) { return 13.1f * std::atan(0.00074f * f) + 2.24f * std::atan(f * f * 1.85e-8f) + 1e-4f * f; }

}  // namespace

// The bank_ and filter_ arrays have len entries, scaling has nb_banks. A bin's two weights add up
// to 1.
struct filterbank {
  int *bank_left;
  int *bank_right;
  float *filter_left;
  float *filter_right;
  float *scaling;
  int nb_banks;
  int len;
};

extern "C" {

// Returns null on bad arguments or a failed allocation; the fourth parameter is ignored. Two bands
// are the minimum because the spacing divides by banks - 1, and the negated comparison also turns
// away a NaN rate.
FilterBank *filterbank_new(int banks, float sampling, int len, int) {
  if (banks < 2 || banks > kMaxBands || len < 1 || !(sampling > 0)) return nullptr;
  auto *bank = static_cast<FilterBank *>(std::calloc(1, sizeof(FilterBank)));
  if (!bank) return nullptr;
  bank->nb_banks = banks;
  bank->len = len;
  bank->bank_left = static_cast<int *>(std::calloc(len, sizeof(int)));
  bank->bank_right = static_cast<int *>(std::calloc(len, sizeof(int)));
  bank->filter_left = static_cast<float *>(std::calloc(len, sizeof(float)));
  bank->filter_right = static_cast<float *>(std::calloc(len, sizeof(float)));
  bank->scaling = static_cast<float *>(std::calloc(banks, sizeof(float)));
  if (!bank->bank_left || !bank->bank_right || !bank->filter_left || !bank->filter_right || !bank->scaling) {
    filterbank_destroy(bank);
    return nullptr;
  }
  const float df = sampling * 0.5f / len;
  const float max_mel = to_bark(sampling * 0.5f);
  const float interval = max_mel / (banks - 1);
  for (int i = 0; i < len; ++i) {
    const float mel = to_bark(i * df);
    if (mel > max_mel) break;
    int left = static_cast<int>(std::floor(mel / interval));
    float val;
    // At the top of the scale left + 1 would index past the last band, so the bin goes wholly to
    // that band.
    if (left > banks - 2) {
      left = banks - 2;
      val = 1;
    } else {
      // With an interval of 2, a mel of 4.5 gives left = 2 and val = 0.25: band 2 gets 0.75 of the
      // bin, band 3 gets 0.25.
      val = (mel - left * interval) / interval;
    }
    bank->bank_left[i] = left;
    bank->filter_left[i] = 1 - val;
    bank->bank_right[i] = left + 1;
    bank->filter_right[i] = val;
  }
  // Sums the weight each band receives; its inverse then makes filterbank_compute_bank return a
  // weighted mean, so a flat spectrum of 3 gives 3 in every band reached.
  for (int i = 0; i < len; ++i) {
    bank->scaling[bank->bank_left[i]] += bank->filter_left[i];
    bank->scaling[bank->bank_right[i]] += bank->filter_right[i];
  }
  // A band no bin reaches (few bins, many bands) keeps a scaling of 0 rather than an infinite one.
  for (int i = 0; i < banks; ++i) bank->scaling[i] = bank->scaling[i] > 0 ? 1 / bank->scaling[i] : 0;
  return bank;
}

void filterbank_destroy(FilterBank *bank) {
  if (!bank) return;
  std::free(bank->bank_left);
  std::free(bank->bank_right);
  std::free(bank->filter_left);
  std::free(bank->filter_right);
  std::free(bank->scaling);
  std::free(bank);
}

// Overwrites mel with plain weighted sums, so wider bands come out larger.
void filterbank_compute_bank32(FilterBank *bank, float *ps, float *mel) {
  std::fill(mel, mel + bank->nb_banks, 0.0f);
  for (int i = 0; i < bank->len; ++i) {
    mel[bank->bank_left[i]] += bank->filter_left[i] * ps[i];
    mel[bank->bank_right[i]] += bank->filter_right[i] * ps[i];
  }
}

void filterbank_compute_psd16(FilterBank *bank, float *mel, float *psd) {
  for (int i = 0; i < bank->len; ++i)
    psd[i] = bank->filter_left[i] * mel[bank->bank_left[i]] + bank->filter_right[i] * mel[bank->bank_right[i]];
}

void filterbank_compute_bank(FilterBank *bank, float *psd, float *mel) {
  filterbank_compute_bank32(bank, psd, mel);
  for (int i = 0; i < bank->nb_banks; ++i) mel[i] *= bank->scaling[i];
}

void filterbank_compute_psd(FilterBank *bank, float *mel, float *psd) { filterbank_compute_psd16(bank, mel, psd); }

// ps is read completely before mask is written, so both may be the same array.
void filterbank_psy_smooth(FilterBank *bank, float *ps, float *mask) {
  float bark[kMaxBands];
  filterbank_compute_bank(bank, ps, bark);
  // Running in place makes the spread recursive: a lone 1 leaves 0.50119 in the next band and
  // about 0.2512 in the one after. The second pass spreads that result downwards.
  for (int i = 1; i < bank->nb_banks; ++i) bark[i] += 0.50119f * bark[i - 1];
  for (int i = bank->nb_banks - 2; i >= 0; --i) bark[i] += 0.34145f * bark[i + 1];
  filterbank_compute_psd(bank, bark, mask);
}

}  // extern "C"
