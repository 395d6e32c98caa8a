// Codebooks: the stored form read from and written to setup headers, canonical codeword assignment,
// value unquantisation, the decode form with its direct look-up table, and the encode form.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codec_internal.h"
#include "encode_kernels.h"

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

// The canonical codewords of the lengths l, each in its length's low bits with its first bit highest;
// null when the lengths over- or under-fill the code tree.
uint32_t *assign_codewords(const int32_t *l, int32_t n, int32_t sparsecount) {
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
  return r;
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
  uint32_t *r = assign_codewords(l, n, sparsecount);
  if (!r) return nullptr;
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

  uint32_t *codes = assign_codewords(s->lengthlist, s->entries, n);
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
  for (int32_t i = 0, e = 0; i < n; e++) {
    if (s->lengthlist[e] <= 0) continue;
    codes[i] <<= 32 - s->lengthlist[e];  // first bit at bit 31
    keys[i] = (uint64_t{codes[i]} << 32) | static_cast<uint32_t>(i);
    i++;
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
  const int width = c->dec_firsttablen;
  uint32_t *table = c->dec_firsttable;
  const uint32_t *codelist = c->codelist;
  uint32_t mask = 0xfffffffeu << (31 - width);
  int32_t lo = 0, hi = 0;
  // The indexes in the order of the prefixes they stand for: index is i's width bits reversed, stepped
  // by a reversed increment rather than reversed anew.
  for (uint32_t i = 0, index = 0; i < static_cast<uint32_t>(tabn); i++) {
    const uint32_t word = i << (32 - width);
    if (table[index] == 0) {
      while (lo + 1 < n && codelist[lo + 1] <= word) lo++;
      while (hi < n && word >= (codelist[hi] & mask)) hi++;
      uint32_t loval = static_cast<uint32_t>(std::min(lo, kHintFieldMax));
      uint32_t hival = static_cast<uint32_t>(std::min(n - hi, kHintFieldMax));
      table[index] = kHintFlag | (loval << 15) | hival;
    }
    uint32_t bit = 1u << (width - 1);
    while (index & bit) {
      index ^= bit;
      bit >>= 1;
    }
    index |= bit;
  }
  return 0;
}

}  // extern "C"

namespace {

// What decoding reads of a book, copied out once per call or loop.
struct decode_view {
  const uint32_t *table;
  const uint8_t *lengths;
  const uint32_t *codelist;
  uint32_t mask;
  int32_t used;
  int maxlength;

  explicit decode_view(const vorbis_codebook *book)
      : table(book->dec_firsttable),
        lengths(book->dec_codelengths),
        codelist(book->codelist),
        mask((1u << book->dec_firsttablen) - 1),
        used(book->used_entries),
        maxlength(book->dec_maxlength) {}

  // The slot whose codeword begins `word` (read least-significant bit first), searched between the
  // table's bounds; its length must fit the `read` bits present.
  int32_t search(uint32_t word, int read, int32_t lo, int32_t hi) const {
    const uint32_t testword = reverse32(word);
    while (hi - lo > 1) {
      int32_t p = (hi - lo) >> 1;
      if (codelist[lo + p] > testword) hi -= p;
      else lo += p;
    }
    return lengths[lo] <= read ? lo : -1;
  }

  // The slot of the codeword that begins `bits`, which hold at least the longest code, with its length
  // in `len`; -1 (and the longest code's length) when no codeword fits.
  int32_t slot_of(uint64_t bits, int &len) const {
    const uint32_t entry = table[bits & mask];
    if (!(entry & kHintFlag)) {
      len = lengths[entry - 1];
      return static_cast<int32_t>(entry - 1);
    }
    const int32_t lo = static_cast<int32_t>((entry >> 15) & kHintFieldMax);
    const int32_t hi = used - static_cast<int32_t>(entry & kHintFieldMax);
    const uint32_t word = static_cast<uint32_t>(bits) & static_cast<uint32_t>((uint64_t{1} << maxlength) - 1);
    const int32_t slot = search(word, maxlength, lo, hi);
    len = slot >= 0 ? lengths[slot] : maxlength;
    return slot;
  }
};

// Far from the packet's end (eight bytes or more left), one unaligned load holds any codeword: the same
// bits oggpack_look gives, without the call.
bool can_peek_wide(const oggpack *b) { return b->ptr && b->endbyte + 8 <= b->storage; }

uint64_t peek_wide(const unsigned char *p, int bit) {
  uint64_t w;
  std::memcpy(&w, p, sizeof(w));
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w >> bit;
}

void skip_bits(oggpack *b, int bits) {
  const int total = bits + b->endbit;
  b->ptr += total / 8;
  b->endbyte += total / 8;
  b->endbit = total & 7;
}

}  // namespace

int32_t lossycodec::decode_slot(const vorbis_codebook *book, oggpack *b) {
  if (book->used_entries <= 0) return -1;
  const decode_view view(book);
  if (can_peek_wide(b)) {
    int len;
    const int32_t slot = view.slot_of(peek_wide(b->ptr, b->endbit), len);
    skip_bits(b, len);
    return slot;
  }

  int32_t lo = 0, hi = view.used;
  int32_t lok = oggpack_look(b, book->dec_firsttablen);
  if (lok >= 0) {
    uint32_t entry = view.table[lok];
    if (!(entry & kHintFlag)) {
      oggpack_adv(b, view.lengths[entry - 1]);
      return static_cast<int32_t>(entry - 1);
    }
    lo = static_cast<int32_t>((entry >> 15) & kHintFieldMax);
    hi -= static_cast<int32_t>(entry & kHintFieldMax);
  }

  int read = view.maxlength;
  lok = oggpack_look(b, read);
  while (lok < 0 && read > 1) lok = oggpack_look(b, --read);
  if (lok < 0) return -1;
  const int32_t slot = view.search(static_cast<uint32_t>(lok), read, lo, hi);
  oggpack_adv(b, slot >= 0 ? view.lengths[slot] : read);
  return slot;
}

namespace {

// The decode loops of the vector decoders: the book's tables and the reading position held in locals, so
// that the stores of decoded values are not taken to change them. The next bits wait in a 64-bit window,
// reloaded only when it may hold less than a table index or the longest code, so consecutive codewords
// depend on each other through a shift. Whenever the window holds that much, the codeword it begins is
// the one decode_slot would find; when less is left in the packet, decode_slot reads with the position
// written back.
class slot_reader {
 public:
  slot_reader(const vorbis_codebook *book, oggpack *b)
      : book_(book), view_(book), need_(std::max(book->dec_maxlength, book->dec_firsttablen)), b_(b) {
    load();
  }
  ~slot_reader() { store(); }
  slot_reader(const slot_reader &) = delete;
  slot_reader &operator=(const slot_reader &) = delete;

  int32_t next() {
    if (avail_ < need_ && !refill()) {
      store();
      const int32_t slot = decode_slot(book_, b_);
      load();
      return slot;
    }
    int len;
    const int32_t slot = view_.slot_of(window_, len);
    window_ >>= len;
    avail_ -= len;
    return slot;
  }

 private:
  // Reloads the window from the current position: eight bytes where can_peek_wide accepts it, else the
  // rest of the packet. False when that holds less than need_ bits, and for books whose codes reach 32
  // bits, which decode_slot peeks in a way a window cannot copy.
  bool refill() {
    const int64_t pos = window_end_ - avail_;
    const int bit = static_cast<int>(pos & 7);
    if (pos < wide_end_) {
      window_ = peek_wide(buffer_ + (pos >> 3), bit);
      avail_ = 64 - bit;
    } else {
      if (need_ >= 32 || end_ - pos < need_) return false;
      const int64_t byte = pos >> 3;
      uint64_t w = 0;
      std::memcpy(&w, buffer_ + byte, static_cast<size_t>((end_ >> 3) - byte));
      if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
      window_ = w >> bit;
      avail_ = static_cast<int>(end_ - pos);
    }
    window_end_ = pos + avail_;
    return true;
  }

  // Positions below wide_end_ are the ones can_peek_wide accepts; end_ is the packet's end in bits.
  void load() {
    buffer_ = b_->buffer;
    loaded_ = window_end_ = int64_t{b_->endbyte} * 8 + b_->endbit;
    avail_ = 0;
    wide_end_ = b_->ptr ? (int64_t{b_->storage} - 7) * 8 : 0;
    end_ = b_->ptr ? int64_t{b_->storage} * 8 : 0;
  }
  void store() {
    const int64_t pos = window_end_ - avail_;
    if (pos == loaded_) return;  // nothing read here since load(): b's own state stands
    b_->endbyte = static_cast<int32_t>(pos >> 3);
    b_->endbit = static_cast<int32_t>(pos & 7);
    b_->ptr = b_->buffer + b_->endbyte;
  }

  const vorbis_codebook *book_;
  const decode_view view_;
  const int need_;
  oggpack *b_;
  const unsigned char *buffer_ = nullptr;
  uint64_t window_ = 0;  // the bits from window_end_ - avail_ on, avail_ of them valid
  int avail_ = 0;
  int64_t window_end_ = 0;
  int64_t loaded_ = 0;
  int64_t wide_end_ = 0;
  int64_t end_ = 0;
};

}  // namespace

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
  {
    slot_reader reader(book, b);
    for (int i = 0; i < step && result == 0; i++) {
      slots[i] = reader.next();
      if (slots[i] < 0) result = -1;
    }
  }
  const int dim = book->dim;
  const float *values = book->valuelist;
  if (result == 0)
    for (int i = 0, o = 0; i < dim; i++, o += step)
      for (int j = 0; j < step; j++) a[o + j] += values[static_cast<size_t>(slots[j]) * dim + i];
  if (slots != stack_slots) std::free(slots);
  return result;
}

}  // extern "C"

namespace {

// vorbis_book_decodev_add's loop, with the book's dimensions fixed at compile time for the usual sizes
// (Dim 0: as the book says), so that whole vectors add without a check per value.
template <int Dim> int32_t add_vectors(slot_reader &reader, const float *values, int dim, float *a, int n) {
  if constexpr (Dim > 0) dim = Dim;
  int i = 0;
  for (; i + dim <= n; i += dim) {
    const int32_t slot = reader.next();
    if (slot < 0) return -1;
    const float *t = values + static_cast<size_t>(slot) * dim;
    for (int j = 0; j < dim; j++) a[i + j] += t[j];
  }
  if (i < n) {
    const int32_t slot = reader.next();
    if (slot < 0) return -1;
    const float *t = values + static_cast<size_t>(slot) * dim;
    for (int j = 0; i < n; j++) a[i++] += t[j];
  }
  return 0;
}

// vorbis_book_decodevv_add's loop for two channels and vectors of pairs, fixed at compile time in the
// same way: each pair adds to one sample of both channels, positions i .. end - 1.
template <int Dim> int32_t add_pairs(slot_reader &reader, const float *values, int dim, float *left, float *right,
                                     int32_t i, int32_t end) {
  if constexpr (Dim > 0) dim = Dim;
  const int pairs = dim / 2;
  for (; i + pairs <= end; i += pairs) {
    const int32_t slot = reader.next();
    if (slot < 0) return -1;
    const float *t = values + static_cast<size_t>(slot) * dim;
    for (int j = 0; j < pairs; j++) {
      left[i + j] += t[2 * j];
      right[i + j] += t[2 * j + 1];
    }
  }
  if (i < end) {
    const int32_t slot = reader.next();
    if (slot < 0) return -1;
    const float *t = values + static_cast<size_t>(slot) * dim;
    for (int j = 0; i < end; j += 2, i++) {
      left[i] += t[j];
      right[i] += t[j + 1];
    }
  }
  return 0;
}

}  // namespace

extern "C" {

int32_t vorbis_book_decodev_add(vorbis_codebook *book, float *a, oggpack *b, int n) {
  if (book->used_entries <= 0 || !book->valuelist) return 0;
  slot_reader reader(book, b);
  switch (book->dim) {
    case 2: return add_vectors<2>(reader, book->valuelist, 2, a, n);
    case 4: return add_vectors<4>(reader, book->valuelist, 4, a, n);
    case 8: return add_vectors<8>(reader, book->valuelist, 8, a, n);
    default: return add_vectors<0>(reader, book->valuelist, book->dim, a, n);
  }
}

int32_t vorbis_book_decodev_set(vorbis_codebook *book, float *a, oggpack *b, int n) {
  if (book->used_entries <= 0 || !book->valuelist) {
    for (int i = 0; i < n; i++) a[i] = 0.f;
    return 0;
  }
  const int dim = book->dim;
  const float *values = book->valuelist;
  slot_reader reader(book, b);
  for (int i = 0; i < n;) {
    const int32_t slot = reader.next();
    if (slot < 0) return -1;
    const float *t = values + static_cast<size_t>(slot) * dim;
    for (int j = 0; i < n && j < dim; j++) a[i++] = t[j];
  }
  return 0;
}

int32_t vorbis_book_decodevv_add(vorbis_codebook *book, float **a, int32_t offset, int ch, oggpack *b, int n) {
  if (book->used_entries <= 0 || !book->valuelist || ch <= 0) return 0;
  int32_t i = offset / ch;
  const int32_t end = (offset + n) / ch;
  const int dim = book->dim;
  const float *values = book->valuelist;
  slot_reader reader(book, b);
  if (ch == 2 && dim % 2 == 0) {
    // Coupled stereo, the usual case: each pair of values adds to one sample of both channels.
    switch (dim) {
      case 2: return add_pairs<2>(reader, values, 2, a[0], a[1], i, end);
      case 4: return add_pairs<4>(reader, values, 4, a[0], a[1], i, end);
      case 8: return add_pairs<8>(reader, values, 8, a[0], a[1], i, end);
      default: return add_pairs<0>(reader, values, dim, a[0], a[1], i, end);
    }
  }
  int chptr = 0;
  while (i < end) {
    const int32_t slot = reader.next();
    if (slot < 0) return -1;
    const float *t = values + static_cast<size_t>(slot) * dim;
    for (int j = 0; i < end && j < dim; j++) {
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
  uint32_t word;
  int length;
  if (!book_codeword(book, a, &word, &length)) return 0;
  oggpack_write(b, word, length);
  return length;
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
    if (index >= 0 && index < c->entries && c->lengthlist[index] > 0) return index;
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

void lossycodec::best_ascending_run(vorbis_codebook *book, const threshold_search &search, const float *vec,
                                    int vectors, int32_t *entries) {
  const int dim = book->dim;
  encode_kernels->threshold_indexes(book->c->thresh_tree, search.inv_step, vec, vectors, dim, entries);
  // A lattice larger than the book (which no sound book has) falls back to the search of every entry.
  const int32_t count = book->c->entries;
  for (int v = 0; v < vectors; v++)
    if (entries[v] < 0 || entries[v] >= count || book->c->lengthlist[entries[v]] <= 0)
      entries[v] = nearest_entry(book, vec + static_cast<size_t>(v) * dim, 1);
}

int lossycodec::best_ascending(vorbis_codebook *book, const threshold_search &search, const float *a) {
  int32_t entry;
  best_ascending_run(book, search, a, 1, &entry);
  return entry;
}
