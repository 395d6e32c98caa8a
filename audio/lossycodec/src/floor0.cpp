// Floor 0: a spectral envelope coded as line spectral pairs plus an amplitude, rendered on a Bark-scale
// map. Decoding only; streams that declare it are read, the encoder never writes it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "backends.h"
#include "codec_internal.h"

using namespace lossycodec;

namespace {

constexpr int kMaxAmpBits = 32;  // the widest field the packer reads

float toBARK(float z) { return 13.1f * std::atan(.00074f * z) + 2.24f * std::atan(z * z * 1.85e-8f) + 1e-4f * z; }

void floor0_free_info(void *i) {
  if (!i) return;
  std::memset(i, 0, sizeof(vorbis_info_floor0));
  std::free(i);
}

// Only the two maps belong to the look; the info and the codebooks are borrowed from the setup and
// stay untouched.
void floor0_free_look(void *i) {
  auto *look = static_cast<vorbis_look_floor0 *>(i);
  if (!look) return;
  std::free(look->linearmap[0]);
  std::free(look->linearmap[1]);
  std::memset(look, 0, sizeof(*look));
  std::free(look);
}

void *floor0_unpack(vorbis_info *vi, oggpack *opb) {
  codec_setup_info *ci = setup_of(vi);
  auto *info = static_cast<vorbis_info_floor0 *>(std::calloc(1, sizeof(vorbis_info_floor0)));
  if (!info) return nullptr;
  info->order = oggpack_read(opb, 8);
  info->rate = oggpack_read(opb, 16);
  info->barkmap = oggpack_read(opb, 16);
  info->ampbits = oggpack_read(opb, 6);
  info->ampdB = oggpack_read(opb, 8);
  // A failed read gives -1, which the added one turns into 0, so the test below rejects it.
  info->numbooks = oggpack_read(opb, 4) + 1;
  bool ok = info->order >= 1 && info->rate >= 1 && info->barkmap >= 1 && info->numbooks >= 1 &&
            info->ampbits <= kMaxAmpBits;
  for (int j = 0; ok && j < info->numbooks; j++) {
    info->books[j] = oggpack_read(opb, 8);
    // A book without value vectors would leave nothing to store and the walk would not advance.
    ok = info->books[j] >= 0 && info->books[j] < ci->books && ci->book_param[info->books[j]]->maptype != 0;
  }
  if (!ok) {
    floor0_free_info(info);
    return nullptr;
  }
  return info;
}

void *floor0_look(vorbis_dsp *vd, void *i) {
  auto *info = static_cast<vorbis_info_floor0 *>(i);
  auto *look = static_cast<vorbis_look_floor0 *>(std::calloc(1, sizeof(vorbis_look_floor0)));
  if (!look) return nullptr;
  look->m = info->order;
  look->ln = info->barkmap;
  look->vi = info;
  look->books = setup_of(vd->vi)->fullbooks;
  return look;
}

}  // namespace

// Built on first use for each block size; afterwards decoding allocates nothing.
const int32_t *lossycodec::floor0_linear_map(vorbis_look_floor0 *look, int W, int n) {
  // The cache is keyed by W alone, so n has to be the same on each call for a given W.
  if (look->linearmap[W]) return look->linearmap[W];
  vorbis_info_floor0 *info = look->vi;
  auto *map = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (n + 1)));
  if (!map) return nullptr;
  // Scaled so that half the sample rate lands on ln. At 44100 Hz with ln = 256 and n = 1024, bin
  // 512 (11025 Hz) is about 22.66 Bark of 25.25 and maps to 229; the minimum below keeps rounding
  // from reaching ln.
  float scale = look->ln / toBARK(info->rate / 2.f);
  for (int j = 0; j < n; j++) {
    int val = static_cast<int>(std::floor(toBARK((info->rate / 2.f) / n * j) * scale));
    map[j] = std::min(val, look->ln - 1);
  }
  // A value no bin can have, so a walk along a run of equal entries stops at the end of the map.
  map[n] = -1;
  look->linearmap[W] = map;
  look->n[W] = n;
  return map;
}

namespace {

void *floor0_inverse1(vorbis_block *vb, void *i) {
  auto *look = static_cast<vorbis_look_floor0 *>(i);
  vorbis_info_floor0 *info = look->vi;
  int32_t ampraw = oggpack_read(&vb->opb, info->ampbits);
  // Zero means the block has no floor, and a negative value that the packet ended; both give a
  // null memo, which floor0_inverse2 turns into silence.
  if (ampraw <= 0) return nullptr;
  // Computed in double because the field may be 32 bits wide, too wide for an int shift. With 6
  // bits, a raw value of 21 gives 21 / 63, a third of ampdB.
  const double maxval = std::ldexp(1.0, info->ampbits) - 1;
  float amp = static_cast<float>(ampraw / maxval * info->ampdB);
  // The field can hold numbers past the last book, so the value still needs its range check.
  int booknum = oggpack_read(&vb->opb, _ilog(static_cast<uint32_t>(info->numbooks)));
  if (booknum == -1 || booknum >= info->numbooks) return nullptr;
  vorbis_codebook *b = look->books + info->books[booknum];
  const int dim = b->dim;
  // Whole vectors are stored, so the last may run past the order: with m = 10 and dim = 4 the
  // values fill 0 to 11. The spare dim + 1 entries cover that and the amplitude.
  auto *lsp = static_cast<float *>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(float) * (look->m + dim + 1))));
  if (!lsp) return nullptr;
  for (int j = 0; j < look->m; j += dim)
    if (vorbis_book_decodev_set(b, lsp + j, &vb->opb, dim) == -1) return nullptr;
  float last = 0.f;
  // Each vector is coded relative to the last value of the one before: (.1, .2) followed by (.1,
  // .3) becomes .1, .2, .3, .5.
  for (int j = 0; j < look->m;) {
    for (int k = 0; k < dim; k++, j++) lsp[j] += last;
    last = lsp[j - 1];
  }
  // Stored after the sums, because an overrunning last vector also writes to this slot.
  lsp[look->m] = amp;
  return lsp;
}

int floor0_inverse2(vorbis_block *vb, void *i, void *memo, float *out) {
  auto *look = static_cast<vorbis_look_floor0 *>(i);
  vorbis_info_floor0 *info = look->vi;
  const int n = vb->pcmend / 2;
  const int32_t *map = memo ? floor0_linear_map(look, vb->W, n) : nullptr;
  // A map that could not be allocated is handled like a block without a floor: silent output and a
  // return of 0.
  if (!map) {
    std::memset(out, 0, sizeof(*out) * n);
    return 0;
  }
  auto *lsp = static_cast<float *>(memo);
  vorbis_lsp_to_curve(out, map, n, look->ln, lsp, look->m, lsp[look->m], static_cast<float>(info->ampdB));
  return 1;
}

}  // namespace

const vorbis_info_floor_funcs lossycodec::floor0_exportbundle = {
    nullptr, &floor0_unpack, &floor0_look, &floor0_free_info, &floor0_free_look, &floor0_inverse1, &floor0_inverse2,
};
