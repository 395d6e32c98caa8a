// Codebooks: the stored form read from and written to setup headers, canonical codeword assignment,
// value unquantisation, the decode form with its direct look-up table, and the encode form.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codec_internal.h"

using namespace lossycodec;

namespace {

constexpr uint32_t kSyncPattern = 0x564342;
constexpr int kMaxCodeLength = 32;
constexpr int kMaxDimsEntriesBits = 24;
constexpr int kMinTableWidth = 5;
constexpr int kMaxTableWidth = 8;
constexpr uint32_t kHintFlag = 0x80000000u;
constexpr int32_t kHintFieldMax = 0x7fff;
constexpr int kFloatMantissaBits = 21;
constexpr int kFloatExponentBias = 768;

uint32_t reverse32(uint32_t x) {
  x = ((x >> 16) & 0x0000ffffu) | ((x << 16) & 0xffff0000u);
  x = ((x >> 8) & 0x00ff00ffu) | ((x << 8) & 0xff00ff00u);
  x = ((x >> 4) & 0x0f0f0f0fu) | ((x << 4) & 0xf0f0f0f0u);
  x = ((x >> 2) & 0x33333333u) | ((x << 2) & 0xccccccccu);
  x = ((x >> 1) & 0x55555555u) | ((x << 1) & 0xaaaaaaaau);
  return x;
}

// v^dim, saturating above limit so that huge books cannot overflow the comparison.
int64_t bounded_power(int64_t v, int dim, int64_t limit) {
  int64_t acc = 1;
  for (int i = 0; i < dim; i++) {
    acc *= v;
    if (acc > limit) return limit + 1;
  }
  return acc;
}

int fail_unpack(vorbis_static_codebook *s) {
  vorbis_staticbook_clear(s);
  return -1;
}

// The used entry nearest to a (values `step` apart), by trying every one.
int nearest_entry(const vorbis_codebook *book, const float *a, int step) {
  const int dim = book->dim;
  int besti = -1;
  float best = 0.f;
  const float *e = book->valuelist;
  for (int i = 0; i < book->entries; i++, e += dim) {
    if (book->c->lengthlist[i] <= 0) continue;
    float d = 0.f;
    for (int j = 0; j < dim; j++) {
      float v = e[j] - a[j * step];
      d += v * v;
    }
    if (besti == -1 || d < best) {
      best = d;
      besti = i;
    }
  }
  return besti;
}

// The count of thresholds at or below v, as std::upper_bound gives it over thresholds that never descend:
// a guess from the spacing, then walked to where the comparison changes (NaN compares below nothing, so
// it walks to the top, as upper_bound takes it).
int ascending_slot(const float *thresh, int count, float inv_step, float v) {
  const float r = (v - thresh[0]) * inv_step;
  int slot = !(r >= 0.f) ? 0 : r >= static_cast<float>(count) ? count : static_cast<int>(r) + 1;
  while (slot > 0 && v < thresh[slot - 1]) slot--;
  while (slot < count && !(v < thresh[slot])) slot++;
  return slot;
}

}  // namespace

extern "C" {

int _ilog(uint32_t v) {
  int ret = 0;
  while (v) {
    ret++;
    v >>= 1;
  }
  return ret;
}

uint32_t _float32_pack(float val) {
  int sign = 0;
  if (val < 0) {
    sign = 0x80000000;
    val = -val;
  }
  if (val == 0) return 0;
  long exp = static_cast<long>(std::floor(std::log2(static_cast<double>(val))));
  long mant = static_cast<long>(
      std::floor(std::ldexp(static_cast<double>(val), (kFloatMantissaBits - 1) - static_cast<int>(exp)) + 0.5));
  exp = (exp + kFloatExponentBias) << kFloatMantissaBits;
  return static_cast<uint32_t>(sign) | static_cast<uint32_t>(exp) | static_cast<uint32_t>(mant);
}

float _float32_unpack(uint32_t val) {
  double mant = val & 0x1fffff;
  int sign = val & 0x80000000u;
  int exp = static_cast<int>((val & 0x7fe00000u) >> kFloatMantissaBits);
  if (sign) mant = -mant;
  return static_cast<float>(std::ldexp(mant, exp - (kFloatMantissaBits - 1) - kFloatExponentBias));
}

int32_t _book_maptype1_quantvals(const vorbis_static_codebook *b) {
  if (b->dim <= 0 || b->entries <= 0) return 0;
  int64_t vals = static_cast<int64_t>(std::floor(std::pow(static_cast<float>(b->entries), 1.f / b->dim)));
  if (vals < 1) vals = 1;
  while (vals > 1 && bounded_power(vals, b->dim, b->entries) > b->entries) vals--;
  while (bounded_power(vals + 1, b->dim, b->entries) <= b->entries) vals++;
  return static_cast<int32_t>(vals);
}

uint32_t *_make_words(int32_t *l, int32_t n, int32_t sparsecount) {
  int32_t count = 0;
  uint32_t marker[kMaxCodeLength + 1] = {};
  uint32_t *r = static_cast<uint32_t *>(std::malloc(sizeof(*r) * (sparsecount ? sparsecount : std::max(n, 1))));
  if (!r) return nullptr;
  // Markers deeper than the longest code never name a codeword, and a tree left under-full has a free node
  // no deeper than that: the walks stop there.
  int maxlength = 0;
  for (int32_t i = 0; i < n; i++) maxlength = std::max(maxlength, static_cast<int>(l[i]));
  maxlength = std::min(maxlength, kMaxCodeLength);

  for (int32_t i = 0; i < n; i++) {
    int32_t length = l[i];
    if (length > 0) {
      if (length > kMaxCodeLength) {
        std::free(r);
        return nullptr;
      }
      uint32_t entry = marker[length];
      if (length < kMaxCodeLength && (entry >> length)) {
        std::free(r);  // the lengths over-fill the tree
        return nullptr;
      }
      r[count++] = entry;

      for (int j = length; j > 0; j--) {
        if (marker[j] & 1) {
          if (j == 1) marker[1]++;
          else marker[j] = marker[j - 1] << 1;
          break;
        }
        marker[j]++;
      }
      for (int j = length + 1; j <= maxlength; j++) {
        if ((marker[j] >> 1) == entry) {
          entry = marker[j];
          marker[j] = marker[j - 1] << 1;
        } else {
          break;
        }
      }
    } else if (sparsecount == 0) {
      r[count++] = 0;
    }
  }

  if (sparsecount != 1) {
    for (int i = 1; i <= maxlength; i++) {
      uint32_t low = (i == kMaxCodeLength) ? marker[i] : (marker[i] & ((1u << i) - 1));
      if (low) {
        std::free(r);  // the lengths under-fill the tree
        return nullptr;
      }
    }
  }

  // Reverse each codeword over its own length so it can be written least-significant bit first.
  for (int32_t i = 0, k = 0; i < n; i++) {
    if (l[i] > 0) {
      r[k] = reverse32(r[k]) >> (32 - l[i]);
      k++;
    } else if (!sparsecount) {
      k++;
    }
  }
  return r;
}

float *_book_unquantize(const vorbis_static_codebook *b, int n, int *sparsemap) {
  if (b->maptype != 1 && b->maptype != 2) return nullptr;
  if (b->dim <= 0 || n <= 0) return nullptr;
  double mindel = _float32_unpack(static_cast<uint32_t>(b->q_min));
  double delta = _float32_unpack(static_cast<uint32_t>(b->q_delta));
  float *r = static_cast<float *>(std::calloc(static_cast<size_t>(n) * b->dim, sizeof(*r)));
  if (!r) return nullptr;
  int32_t quantvals = b->maptype == 1 ? _book_maptype1_quantvals(b) : 0;

  int32_t count = 0;
  for (int32_t j = 0; j < b->entries; j++) {
    if (sparsemap && b->lengthlist[j] == 0) continue;
    float *out = r + static_cast<size_t>(sparsemap ? sparsemap[count] : count) * b->dim;
    double last = 0;
    int64_t indexdiv = 1;
    for (int k = 0; k < b->dim; k++) {
      int64_t index = b->maptype == 1 ? (j / indexdiv) % quantvals : static_cast<int64_t>(j) * b->dim + k;
      double val = std::fabs(static_cast<double>(b->quantlist[index])) * delta + mindel + last;
      if (b->q_sequencep) last = val;
      out[k] = static_cast<float>(val);
      if (b->maptype == 1) indexdiv *= quantvals;
    }
    count++;
  }
  return r;
}

void vorbis_staticbook_clear(vorbis_static_codebook *b) {
  if (!b || !b->allocedp) return;
  std::free(b->quantlist);
  std::free(b->lengthlist);
  if (b->thresh_tree) {
    std::free(b->thresh_tree->quantthresh);
    std::free(b->thresh_tree->quantmap);
    std::free(b->thresh_tree);
  }
  std::memset(b, 0, sizeof(*b));
}

void vorbis_staticbook_destroy(vorbis_static_codebook *b) {
  if (!b || !b->allocedp) return;
  vorbis_staticbook_clear(b);
  std::free(b);
}

int vorbis_staticbook_unpack(oggpack *opb, vorbis_static_codebook *s) {
  std::memset(s, 0, sizeof(*s));
  s->allocedp = 1;

  if (oggpack_read(opb, 24) != static_cast<int32_t>(kSyncPattern)) return fail_unpack(s);
  s->dim = oggpack_read(opb, 16);
  s->entries = oggpack_read(opb, 24);
  if (s->entries == -1 || s->dim <= 0) return fail_unpack(s);  // a zero-dimension book codes nothing
  if (_ilog(static_cast<uint32_t>(s->dim)) + _ilog(static_cast<uint32_t>(s->entries)) > kMaxDimsEntriesBits)
    return fail_unpack(s);

  switch (oggpack_read(opb, 1)) {
    case 0: {
      int32_t sparse = oggpack_read(opb, 1);
      if (sparse == -1) return fail_unpack(s);
      // Each entry costs at least one bit (sparse) or five: refuse counts the packet cannot hold.
      if (static_cast<int64_t>(s->entries) * (sparse ? 1 : 5) > bits_left(opb)) return fail_unpack(s);
      s->lengthlist = static_cast<int32_t *>(std::malloc(sizeof(*s->lengthlist) * std::max(s->entries, 1)));
      if (!s->lengthlist) return fail_unpack(s);
      for (int32_t i = 0; i < s->entries; i++) {
        if (sparse) {
          int32_t flag = oggpack_read(opb, 1);
          if (flag == -1) return fail_unpack(s);
          if (!flag) {
            s->lengthlist[i] = 0;
            continue;
          }
        }
        int32_t num = oggpack_read(opb, 5);
        if (num == -1) return fail_unpack(s);
        s->lengthlist[i] = num + 1;
      }
      break;
    }
    case 1: {
      int32_t length = oggpack_read(opb, 5);
      if (length == -1) return fail_unpack(s);
      length++;
      s->lengthlist = static_cast<int32_t *>(std::malloc(sizeof(*s->lengthlist) * std::max(s->entries, 1)));
      if (!s->lengthlist) return fail_unpack(s);
      for (int32_t i = 0; i < s->entries;) {
        int32_t num = oggpack_read(opb, _ilog(static_cast<uint32_t>(s->entries - i)));
        if (num == -1 || length > kMaxCodeLength || num > s->entries - i) return fail_unpack(s);
        for (int32_t j = 0; j < num; j++, i++) s->lengthlist[i] = length;
        length++;
      }
      break;
    }
    default: return fail_unpack(s);
  }

  s->maptype = oggpack_read(opb, 4);
  switch (s->maptype) {
    case 0: break;
    case 1:
    case 2: {
      s->q_min = oggpack_read(opb, 32);
      s->q_delta = oggpack_read(opb, 32);
      s->q_quant = oggpack_read(opb, 4) + 1;
      s->q_sequencep = oggpack_read(opb, 1);
      if (s->q_sequencep == -1) return fail_unpack(s);
      int64_t quantvals = s->maptype == 1 ? _book_maptype1_quantvals(s) : static_cast<int64_t>(s->entries) * s->dim;
      if (quantvals * s->q_quant > bits_left(opb)) return fail_unpack(s);
      s->quantlist = static_cast<int32_t *>(std::malloc(sizeof(*s->quantlist) * std::max<int64_t>(quantvals, 1)));
      if (!s->quantlist) return fail_unpack(s);
      for (int64_t i = 0; i < quantvals; i++) s->quantlist[i] = oggpack_read(opb, s->q_quant);
      if (quantvals && s->quantlist[quantvals - 1] == -1) return fail_unpack(s);
      break;
    }
    default: return fail_unpack(s);
  }
  return 0;
}

int vorbis_staticbook_pack(const vorbis_static_codebook *c, oggpack *opb) {
  if (c->maptype < 0 || c->maptype > 2) return -1;
  if (c->maptype != 0 && !c->quantlist) return -1;
  oggpack_write(opb, kSyncPattern, 24);
  oggpack_write(opb, static_cast<uint32_t>(c->dim), 16);
  oggpack_write(opb, static_cast<uint32_t>(c->entries), 24);

  int32_t i = 1;
  bool ordered = c->entries > 0;
  if (ordered && c->lengthlist[0] == 0) ordered = false;
  for (i = 1; ordered && i < c->entries; i++)
    if (c->lengthlist[i] == 0 || c->lengthlist[i] < c->lengthlist[i - 1]) ordered = false;

  if (ordered) {
    oggpack_write(opb, 1, 1);
    oggpack_write(opb, static_cast<uint32_t>(c->lengthlist[0] - 1), 5);
    int32_t count = 0;
    for (i = 1; i < c->entries; i++) {
      int32_t cur = c->lengthlist[i], last = c->lengthlist[i - 1];
      if (cur > last) {
        for (int32_t j = last; j < cur; j++) {
          oggpack_write(opb, static_cast<uint32_t>(i - count), _ilog(static_cast<uint32_t>(c->entries - count)));
          count = i;
        }
      }
    }
    oggpack_write(opb, static_cast<uint32_t>(i - count), _ilog(static_cast<uint32_t>(c->entries - count)));
  } else {
    oggpack_write(opb, 0, 1);
    bool sparse = false;
    for (i = 0; i < c->entries; i++)
      if (c->lengthlist[i] == 0) sparse = true;
    oggpack_write(opb, sparse ? 1 : 0, 1);
    for (i = 0; i < c->entries; i++) {
      if (sparse) {
        if (c->lengthlist[i] == 0) {
          oggpack_write(opb, 0, 1);
          continue;
        }
        oggpack_write(opb, 1, 1);
      }
      oggpack_write(opb, static_cast<uint32_t>(c->lengthlist[i] - 1), 5);
    }
  }

  oggpack_write(opb, static_cast<uint32_t>(c->maptype), 4);
  if (c->maptype == 0) return 0;
  oggpack_write(opb, static_cast<uint32_t>(c->q_min), 32);
  oggpack_write(opb, static_cast<uint32_t>(c->q_delta), 32);
  oggpack_write(opb, static_cast<uint32_t>(c->q_quant - 1), 4);
  oggpack_write(opb, static_cast<uint32_t>(c->q_sequencep), 1);
  int64_t quantvals = c->maptype == 1 ? _book_maptype1_quantvals(c) : static_cast<int64_t>(c->entries) * c->dim;
  for (int64_t k = 0; k < quantvals; k++)
    oggpack_write(opb, static_cast<uint32_t>(std::abs(c->quantlist[k])), c->q_quant);
  return 0;
}

void vorbis_book_clear(vorbis_codebook *b) {
  if (!b) return;
  std::free(b->valuelist);
  std::free(b->codelist);
  std::free(b->dec_index);
  std::free(b->dec_codelengths);
  std::free(b->dec_firsttable);
  std::memset(b, 0, sizeof(*b));
}

int vorbis_book_init_encode(vorbis_codebook *c, const vorbis_static_codebook *s) {
  std::memset(c, 0, sizeof(*c));
  c->c = s;
  c->entries = s->entries;
  c->used_entries = s->entries;
  c->dim = s->dim;
  c->codelist = _make_words(s->lengthlist, s->entries, 0);
  c->valuelist = _book_unquantize(s, s->entries, nullptr);
  return 0;
}

int vorbis_book_init_decode(vorbis_codebook *c, const vorbis_static_codebook *s) {
  std::memset(c, 0, sizeof(*c));
  int32_t n = 0;
  for (int32_t i = 0; i < s->entries; i++)
    if (s->lengthlist[i] > 0) n++;
  c->entries = s->entries;
  c->used_entries = n;
  c->dim = s->dim;
  if (n == 0) return 0;

  uint32_t *codes = _make_words(s->lengthlist, s->entries, n);
  int32_t *sortindex = static_cast<int32_t *>(std::malloc(sizeof(*sortindex) * n));
  int *slotmap = static_cast<int *>(std::malloc(sizeof(*slotmap) * n));
  c->codelist = static_cast<uint32_t *>(std::malloc(sizeof(*c->codelist) * n));
  c->dec_index = static_cast<int32_t *>(std::malloc(sizeof(*c->dec_index) * n));
  c->dec_codelengths = static_cast<uint8_t *>(std::malloc(n));
  if (!codes || !sortindex || !slotmap || !c->codelist || !c->dec_index || !c->dec_codelengths) {
    std::free(codes);
    std::free(sortindex);
    std::free(slotmap);
    vorbis_book_clear(c);
    return -1;
  }
  // Codewords of a prefix code differ once aligned to the top bit, so plain keys (codeword high, entry low)
  // sort to the same order as comparing codewords through the index, without the indirection.
  uint64_t *keys = static_cast<uint64_t *>(std::malloc(sizeof(uint64_t) * n));
  if (!keys) {
    std::free(codes);
    std::free(sortindex);
    std::free(slotmap);
    vorbis_book_clear(c);
    return -1;
  }
  for (int32_t i = 0; i < n; i++) {
    codes[i] = reverse32(codes[i]);
    keys[i] = (uint64_t{codes[i]} << 32) | static_cast<uint32_t>(i);
  }
  std::sort(keys, keys + n);
  for (int32_t slot = 0; slot < n; slot++) sortindex[slot] = static_cast<int32_t>(keys[slot] & 0xffffffffu);
  std::free(keys);
  // sortindex[slot] = k-th used entry; slotmap[k] = slot
  for (int32_t slot = 0; slot < n; slot++) slotmap[sortindex[slot]] = slot;
  for (int32_t slot = 0; slot < n; slot++) c->codelist[slot] = codes[sortindex[slot]];
  std::free(codes);

  if (s->maptype == 1 || s->maptype == 2) {
    c->valuelist = _book_unquantize(s, n, slotmap);
    if (!c->valuelist) {
      std::free(sortindex);
      std::free(slotmap);
      vorbis_book_clear(c);
      return -1;
    }
  }
  for (int32_t i = 0, k = 0; i < s->entries; i++) {
    if (s->lengthlist[i] > 0) {
      int32_t slot = slotmap[k++];
      c->dec_index[slot] = i;
      c->dec_codelengths[slot] = static_cast<uint8_t>(s->lengthlist[i]);
      c->dec_maxlength = std::max(c->dec_maxlength, s->lengthlist[i]);
    }
  }
  std::free(sortindex);
  std::free(slotmap);

  c->dec_firsttablen = std::clamp(_ilog(static_cast<uint32_t>(n)) - 4, kMinTableWidth, kMaxTableWidth);
  int32_t tabn = 1 << c->dec_firsttablen;
  c->dec_firsttable = static_cast<uint32_t *>(std::calloc(tabn, sizeof(*c->dec_firsttable)));
  if (!c->dec_firsttable) {
    vorbis_book_clear(c);
    return -1;
  }
  for (int32_t slot = 0; slot < n; slot++) {
    int len = c->dec_codelengths[slot];
    if (len <= c->dec_firsttablen) {
      uint32_t orig = reverse32(c->codelist[slot]);  // codeword read least-significant bit first
      for (int32_t j = 0; j < (1 << (c->dec_firsttablen - len)); j++)
        c->dec_firsttable[orig | (static_cast<uint32_t>(j) << len)] = static_cast<uint32_t>(slot + 1);
    }
  }
  uint32_t mask = 0xfffffffeu << (31 - c->dec_firsttablen);
  int32_t lo = 0, hi = 0;
  for (int32_t i = 0; i < tabn; i++) {
    uint32_t word = static_cast<uint32_t>(i) << (32 - c->dec_firsttablen);
    if (c->dec_firsttable[reverse32(word)] != 0) continue;
    while (lo + 1 < n && c->codelist[lo + 1] <= word) lo++;
    while (hi < n && word >= (c->codelist[hi] & mask)) hi++;
    uint32_t loval = static_cast<uint32_t>(std::min(lo, kHintFieldMax));
    uint32_t hival = static_cast<uint32_t>(std::min(n - hi, kHintFieldMax));
    c->dec_firsttable[reverse32(word)] = kHintFlag | (loval << 15) | hival;
  }
  return 0;
}

}  // extern "C"

namespace {

// Far from the packet's end (eight bytes or more left), one unaligned load holds any codeword: the same bits
// oggpack_look gives, without the call.
bool can_peek_wide(const oggpack *b) { return b->ptr && b->endbyte + 8 <= b->storage; }

uint64_t peek_wide(const oggpack *b) {
  uint64_t w;
  std::memcpy(&w, b->ptr, sizeof(w));
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w >> b->endbit;
}

void skip_bits(oggpack *b, int bits) {
  const int total = bits + b->endbit;
  b->ptr += total / 8;
  b->endbyte += total / 8;
  b->endbit = total & 7;
}

// The slot whose codeword begins `word` (read least-significant bit first), searched between the table's
// bounds; its length must fit the `read` bits present.
int32_t search_slot(const vorbis_codebook *book, uint32_t word, int read, int32_t lo, int32_t hi) {
  const uint32_t testword = reverse32(word);
  while (hi - lo > 1) {
    int32_t p = (hi - lo) >> 1;
    if (book->codelist[lo + p] > testword) hi -= p;
    else lo += p;
  }
  return book->dec_codelengths[lo] <= read ? lo : -1;
}

}  // namespace

int32_t lossycodec::decode_slot(const vorbis_codebook *book, oggpack *b) {
  if (book->used_entries <= 0) return -1;
  int32_t lo = 0, hi = book->used_entries;
  if (can_peek_wide(b)) {
    const uint64_t bits = peek_wide(b);
    const uint32_t entry = book->dec_firsttable[bits & ((1u << book->dec_firsttablen) - 1)];
    if (!(entry & kHintFlag)) {
      skip_bits(b, book->dec_codelengths[entry - 1]);
      return static_cast<int32_t>(entry - 1);
    }
    lo = static_cast<int32_t>((entry >> 15) & kHintFieldMax);
    hi -= static_cast<int32_t>(entry & kHintFieldMax);
    const int read = book->dec_maxlength;
    const uint32_t word = static_cast<uint32_t>(bits) & static_cast<uint32_t>((uint64_t{1} << read) - 1);
    const int32_t slot = search_slot(book, word, read, lo, hi);
    skip_bits(b, slot >= 0 ? book->dec_codelengths[slot] : read);
    return slot;
  }

  int32_t lok = oggpack_look(b, book->dec_firsttablen);
  if (lok >= 0) {
    uint32_t entry = book->dec_firsttable[lok];
    if (!(entry & kHintFlag)) {
      oggpack_adv(b, book->dec_codelengths[entry - 1]);
      return static_cast<int32_t>(entry - 1);
    }
    lo = static_cast<int32_t>((entry >> 15) & kHintFieldMax);
    hi -= static_cast<int32_t>(entry & kHintFieldMax);
  }

  int read = book->dec_maxlength;
  lok = oggpack_look(b, read);
  while (lok < 0 && read > 1) lok = oggpack_look(b, --read);
  if (lok < 0) return -1;
  const int32_t slot = search_slot(book, static_cast<uint32_t>(lok), read, lo, hi);
  oggpack_adv(b, slot >= 0 ? book->dec_codelengths[slot] : read);
  return slot;
}

extern "C" {

int32_t vorbis_book_decode(vorbis_codebook *book, oggpack *b) {
  int32_t slot = decode_slot(book, b);
  return slot >= 0 ? book->dec_index[slot] : -1;
}

int32_t vorbis_book_decodevs_add(vorbis_codebook *book, float *a, oggpack *b, int n) {
  if (book->used_entries <= 0 || !book->valuelist) return 0;
  int step = n / book->dim;
  // Small partitions (the usual case) decode without touching the heap.
  constexpr int kStackSlots = 256;
  int32_t stack_slots[kStackSlots];
  int32_t *slots = step <= kStackSlots ? stack_slots : static_cast<int32_t *>(std::malloc(sizeof(int32_t) * step));
  if (!slots) return -1;
  int32_t result = 0;
  for (int i = 0; i < step && result == 0; i++) {
    slots[i] = decode_slot(book, b);
    if (slots[i] < 0) result = -1;
  }
  if (result == 0)
    for (int i = 0, o = 0; i < book->dim; i++, o += step)
      for (int j = 0; j < step; j++) a[o + j] += book->valuelist[static_cast<size_t>(slots[j]) * book->dim + i];
  if (slots != stack_slots) std::free(slots);
  return result;
}

int32_t vorbis_book_decodev_add(vorbis_codebook *book, float *a, oggpack *b, int n) {
  if (book->used_entries <= 0 || !book->valuelist) return 0;
  const int dim = book->dim;
  for (int i = 0; i < n;) {
    int32_t slot = decode_slot(book, b);
    if (slot < 0) return -1;
    const float *t = book->valuelist + static_cast<size_t>(slot) * dim;
    for (int j = 0; i < n && j < dim; j++) a[i++] += t[j];
  }
  return 0;
}

int32_t vorbis_book_decodev_set(vorbis_codebook *book, float *a, oggpack *b, int n) {
  if (book->used_entries <= 0 || !book->valuelist) {
    for (int i = 0; i < n; i++) a[i] = 0.f;
    return 0;
  }
  const int dim = book->dim;
  for (int i = 0; i < n;) {
    int32_t slot = decode_slot(book, b);
    if (slot < 0) return -1;
    const float *t = book->valuelist + static_cast<size_t>(slot) * dim;
    for (int j = 0; i < n && j < dim; j++) a[i++] = t[j];
  }
  return 0;
}

int32_t vorbis_book_decodevv_add(vorbis_codebook *book, float **a, int32_t offset, int ch, oggpack *b, int n) {
  if (book->used_entries <= 0 || !book->valuelist || ch <= 0) return 0;
  int32_t i = offset / ch;
  const int32_t end = (offset + n) / ch;
  if (ch == 2 && book->dim % 2 == 0) {
    // Coupled stereo, the usual case: each pair of values adds to one sample of both channels.
    float *left = a[0], *right = a[1];
    while (i < end) {
      int32_t slot = decode_slot(book, b);
      if (slot < 0) return -1;
      const float *t = book->valuelist + static_cast<size_t>(slot) * book->dim;
      for (int j = 0; i < end && j < book->dim; j += 2, i++) {
        left[i] += t[j];
        right[i] += t[j + 1];
      }
    }
    return 0;
  }
  int chptr = 0;
  while (i < end) {
    int32_t slot = decode_slot(book, b);
    if (slot < 0) return -1;
    const float *t = book->valuelist + static_cast<size_t>(slot) * book->dim;
    for (int j = 0; i < end && j < book->dim; j++) {
      a[chptr++][i] += t[j];
      if (chptr == ch) {
        chptr = 0;
        i++;
      }
    }
  }
  return 0;
}

int vorbis_book_encode(vorbis_codebook *book, int a, oggpack *b) {
  if (!book->c || a < 0 || a >= book->c->entries || !book->codelist) return 0;
  oggpack_write(b, book->codelist[a], book->c->lengthlist[a]);
  return book->c->lengthlist[a];
}

int vorbis_book_encodev(vorbis_codebook *book, int best, float *a, oggpack *b) {
  if (best >= 0 && best < book->entries && book->valuelist)
    for (int k = 0; k < book->dim; k++) a[k] = book->valuelist[static_cast<size_t>(best) * book->dim + k];
  return vorbis_book_encode(book, best, b);
}

int _best(vorbis_codebook *book, float *a, int step) {
  const vorbis_static_codebook *c = book->c;
  if (!c || !book->valuelist) return -1;
  const vorbis_encode_aux_threshmatch *tt = c->thresh_tree;
  if (tt) {
    // The thresholds ascend, so the slot of a scalar is the count of thresholds at or below it (a scalar
    // that is not a number lands in the last slot).
    const float *first = tt->quantthresh;
    const float *last = tt->quantthresh + std::max(tt->threshvals - 1, 0);
    int index = 0;
    for (int k = 0, o = step * (book->dim - 1); k < book->dim; k++, o -= step) {
      const int i = static_cast<int>(std::upper_bound(first, last, a[o]) - first);
      index = index * tt->quantvals + tt->quantmap[i];
    }
    if (c->lengthlist[index] > 0) return index;
  }
  return nearest_entry(book, a, step);
}

int vorbis_book_errorv(vorbis_codebook *book, float *a) {
  int best = _best(book, a, 1);
  if (best >= 0)
    for (int k = 0; k < book->dim; k++) a[k] = book->valuelist[static_cast<size_t>(best) * book->dim + k];
  return best;
}

int32_t vorbis_book_codeword(vorbis_codebook *book, int entry) {
  if (!book->c || !book->codelist || entry < 0 || entry >= book->entries) return -1;
  return static_cast<int32_t>(book->codelist[entry]);
}

int32_t vorbis_book_codelen(vorbis_codebook *book, int entry) {
  if (!book->c || entry < 0 || entry >= book->entries) return -1;
  return book->c->lengthlist[entry];
}

}  // extern "C"

threshold_search lossycodec::threshold_search_of(const vorbis_codebook *book) {
  const vorbis_static_codebook *c = book->c;
  const vorbis_encode_aux_threshmatch *tt = c ? c->thresh_tree : nullptr;
  if (!tt || !book->valuelist || tt->threshvals < 2) return {false, 0.f};
  const float *t = tt->quantthresh;
  const int count = tt->threshvals - 1;
  for (int i = 0; i + 1 < count; i++)
    if (!(t[i] <= t[i + 1])) return {false, 0.f};
  const float span = t[count - 1] - t[0];
  return {std::isfinite(span), span > 0.f ? static_cast<float>(count - 1) / span : 0.f};
}

int lossycodec::best_ascending(vorbis_codebook *book, const threshold_search &search, const float *a) {
  const vorbis_encode_aux_threshmatch *tt = book->c->thresh_tree;
  const int count = tt->threshvals - 1;
  int index = 0;
  for (int o = book->dim - 1; o >= 0; o--)
    index = index * tt->quantvals + tt->quantmap[ascending_slot(tt->quantthresh, count, search.inv_step, a[o])];
  return book->c->lengthlist[index] > 0 ? index : nearest_entry(book, a, 1);
}
