// Residues 0, 1 and 2: the header reader and writer, the look-up with its classification decode map,
// the partitioned, cascaded decode passes of the three residue types, and the encoder's classification
// and forward passes of types 1 and 2.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "backends.h"
#include "codec_internal.h"
#include "encode_kernels.h"

using namespace lossycodec;

namespace {

// Codes a block's spectrum in partitions of grouping values: each partition gets a class, and the
// class's bit mask tells which stages refine it, each with its own codebook. The unpacked header
// feeds res0_look, whose tables serve decoding and encoding alike. Decoding reads the class words
// during stage 0 and adds each stage's vectors to the output. Encoding must classify first,
// because the forward pass writes those classes and subtracts what each stage coded, leaving the
// remainder to the next. Type 2 reuses the type 1 forward pass by presenting its interleaved
// channels as one.
constexpr int kCascadeLowBits = 3;

void res0_free_info(void *i) {
  if (!i) return;
  std::memset(i, 0, sizeof(vorbis_info_residue0));
  std::free(i);
}

// Also releases a look that res0_look gave up on half-way: calloc leaves the unset pointers null,
// and parts and partvals are set before the arrays they count. The info and the codebooks are only
// pointed to, so they stay.
void res0_free_look(void *i) {
  auto *look = static_cast<vorbis_look_residue0 *>(i);
  if (!look) return;
  if (look->partbooks)
    for (int j = 0; j < look->parts; j++) std::free(look->partbooks[j]);
  std::free(look->partbooks);
  if (look->decodemap)
    for (int j = 0; j < look->partvals; j++) std::free(look->decodemap[j]);
  std::free(look->decodemap);
  std::free(look->searches);
  std::memset(look, 0, sizeof(*look));
  std::free(look);
}

// Each set bit of a class's mask stands for one stage with a book, so the sum over the classes is
// the length of booklist: masks 5 and 8 give 2 + 1 = 3 books.
int icount(uint32_t v) {
  int ret = 0;
  while (v) {
    ret += v & 1;
    v >>= 1;
  }
  return ret;
}

// Must mirror res0_unpack field by field. Grouping and partitions are stored less one, so that 6
// bits carry 1 to 64 partitions and a count of zero cannot be expressed.
void res0_pack(void *vr, oggpack *opb) {
  auto *info = static_cast<vorbis_info_residue0 *>(vr);
  int acc = 0;
  oggpack_write(opb, static_cast<uint32_t>(info->begin), 24);
  oggpack_write(opb, static_cast<uint32_t>(info->end), 24);
  oggpack_write(opb, static_cast<uint32_t>(info->grouping - 1), 24);
  oggpack_write(opb, static_cast<uint32_t>(info->partitions - 1), 6);
  oggpack_write(opb, static_cast<uint32_t>(info->groupbook), 8);
  for (int j = 0; j < info->partitions; j++) {
    uint32_t mask = static_cast<uint32_t>(info->secondstages[j]);
    // A mask above 7 goes out as its low 3 bits, a set flag and 5 high bits: 9 becomes 1, 1, 1. A
    // smaller mask takes one 4-bit write whose top bit, being zero, is the cleared flag.
    if (_ilog(mask) > kCascadeLowBits) {
      oggpack_write(opb, mask, 3);
      oggpack_write(opb, 1, 1);
      oggpack_write(opb, mask >> 3, 5);
    } else {
      oggpack_write(opb, mask, 4);
    }
    acc += icount(mask);
  }
  for (int j = 0; j < acc; j++) oggpack_write(opb, static_cast<uint32_t>(info->booklist[j]), 8);
}

// Returns an info that the caller releases with res0_free_info, or null once a bad header has been
// freed. The codebooks must be unpacked before this runs, since book numbers are checked against
// them.
void *res0_unpack(vorbis_info *vi, oggpack *opb) {
  codec_setup_info *ci = setup_of(vi);
  auto *info = static_cast<vorbis_info_residue0 *>(std::calloc(1, sizeof(vorbis_info_residue0)));
  if (!info) return nullptr;
  auto fail = [info]() -> void * {
    res0_free_info(info);
    return nullptr;
  };

  info->begin = oggpack_read(opb, 24);
  info->end = oggpack_read(opb, 24);
  info->grouping = oggpack_read(opb, 24) + 1;
  info->partitions = oggpack_read(opb, 6) + 1;
  info->groupbook = oggpack_read(opb, 8);
  if (info->groupbook < 0 || info->groupbook >= ci->books) return fail();

  int acc = 0;
  for (int j = 0; j < info->partitions; j++) {
    int cascade = oggpack_read(opb, 3);
    int cflag = oggpack_read(opb, 1);
    if (cflag < 0) return fail();
    if (cflag) {
      int c = oggpack_read(opb, 5);
      if (c < 0) return fail();
      cascade |= c << 3;
    }
    info->secondstages[j] = cascade;
    acc += icount(static_cast<uint32_t>(cascade));
  }
  if (acc > kMaxStageBooks) return fail();  // more stage books than the list holds
  for (int j = 0; j < acc; j++) {
    int book = oggpack_read(opb, 8);
    if (book < 0 || book >= ci->books) return fail();
    info->booklist[j] = book;
    // A stage book has to map its entries to values that can be added to the spectrum; map type 0
    // supplies codewords alone.
    if (ci->book_param[book]->maptype == 0) return fail();
  }

  // Every classification word must have a classbook entry; the power is bounded to avoid overflow.
  const vorbis_static_codebook *groupbook = ci->book_param[info->groupbook];
  // Ten partitions and a classbook of 4 dimensions need 10000 entries. Testing after each factor
  // means the product is at most 64 times the entry count when it is rejected, well inside 64
  // bits.
  int64_t entries = 1;
  for (int k = 0; k < groupbook->dim; k++) {
    entries *= info->partitions;
    if (entries > groupbook->entries) return fail();
  }
  return info;
}

// Builds the tables that both directions share. The look keeps pointers to info and to the setup's
// working books, so both must outlive it.
void *res0_look(vorbis_dsp *vd, void *vr) {
  auto *info = static_cast<vorbis_info_residue0 *>(vr);
  codec_setup_info *ci = setup_of(vd->vi);
  auto *look = static_cast<vorbis_look_residue0 *>(std::calloc(1, sizeof(vorbis_look_residue0)));
  if (!look) return nullptr;
  look->info = info;
  look->parts = info->partitions;
  look->fullbooks = ci->fullbooks;
  look->phrasebook = ci->fullbooks + info->groupbook;
  const int dim = look->phrasebook->dim;

  look->partbooks = static_cast<vorbis_codebook ***>(std::calloc(look->parts, sizeof(*look->partbooks)));
  if (!look->partbooks) {
    res0_free_look(look);
    return nullptr;
  }
  int acc = 0, maxstage = 0;
  for (int j = 0; j < look->parts; j++) {
    int stages = _ilog(static_cast<uint32_t>(info->secondstages[j]));
    // A class with no stages keeps a null row. The passes test the class's mask bit before they
    // index the row, so it is never followed.
    if (!stages) continue;
    maxstage = std::max(maxstage, stages);
    look->partbooks[j] = static_cast<vorbis_codebook **>(std::calloc(stages, sizeof(*look->partbooks[j])));
    if (!look->partbooks[j]) {
      res0_free_look(look);
      return nullptr;
    }
    // Books are handed out class by class, lowest stage first, which is the order booklist was
    // stored in. With mask 5, slots 0 and 2 take the next two books and slot 1 stays null.
    for (int k = 0; k < stages; k++)
      if (info->secondstages[j] & (1 << k)) look->partbooks[j][k] = ci->fullbooks + info->booklist[acc++];
  }
  look->stages = maxstage;
  // At least one element is asked for, since calloc may return null for a size of zero and that
  // would pass for a failed allocation.
  look->searches = static_cast<threshold_search *>(std::calloc(std::max(ci->books, 1), sizeof(*look->searches)));
  if (!look->searches) {
    res0_free_look(look);
    return nullptr;
  }
  // A decoder's working books may have outlived their stored forms; only the encoder searches.
  if (ci->fullbooks_encode)
    for (int j = 0; j < ci->books; j++) look->searches[j] = threshold_search_of(ci->fullbooks + j);

  // The header check bounds parts^dim by the classbook's entry count.
  look->partvals = 1;
  for (int j = 0; j < dim; j++) look->partvals *= look->parts;
  look->decodemap = static_cast<int32_t **>(std::calloc(look->partvals, sizeof(*look->decodemap)));
  if (!look->decodemap) {
    res0_free_look(look);
    return nullptr;
  }
  for (int32_t j = 0; j < look->partvals; j++) {
    int32_t val = j;
    int32_t mult = look->partvals / look->parts;
    look->decodemap[j] = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * std::max(dim, 1)));
    if (!look->decodemap[j]) {
      res0_free_look(look);
      return nullptr;
    }
    // Splits a class word into dim digits in base parts, the first partition's class being the
    // most significant. With 3 classes and 2 dimensions, word 5 starts with mult 3 and gives 1,
    // then remainder 2 with mult 1 gives 2. forward01 builds the same word as 1 * 3 + 2.
    for (int k = 0; k < dim; k++) {
      int32_t deco = val / mult;
      val -= deco * mult;
      mult /= look->parts;
      look->decodemap[j][k] = deco;
    }
  }
  return look;
}

using vector_decoder = int32_t (*)(vorbis_codebook *, float *, oggpack *, int);

// Types 0 and 1: each kept channel has its own classification words.
int residue_inverse01(vorbis_block *vb, vorbis_look_residue0 *look, float **in, int ch, vector_decoder decodepart) {
  vorbis_info_residue0 *info = look->info;
  const int samples_per_partition = info->grouping;
  const int partitions_per_word = look->phrasebook->dim;
  const int max = vb->pcmend >> 1;
  const int end = std::min(info->end, max);
  const int n = end - info->begin;
  if (n <= 0 || ch <= 0) return 0;
  // Whole partitions only; bins left over at the end are not coded. The word count rounds up
  // instead: 10 partitions at 4 per word take 3 words, and the last word's two spare classes are
  // ignored.
  const int partvals = n / samples_per_partition;
  const int partwords = (partvals + partitions_per_word - 1) / partitions_per_word;

  auto **partword = static_cast<int32_t ***>(_vorbis_block_alloc(vb, static_cast<int32_t>(ch * sizeof(int32_t **))));
  if (!partword) return 0;
  for (int j = 0; j < ch; j++) {
    partword[j] = static_cast<int32_t **>(_vorbis_block_alloc(vb, static_cast<int32_t>(partwords * sizeof(int32_t *))));
    if (!partword[j]) return 0;
  }

  // In stage 0 each group of partitions is preceded by one class word per kept channel, and later
  // stages reuse the stored classes. forward01 writes with the same nesting, so the loop order is
  // part of the stream format and cannot change on one side alone.
  for (int s = 0; s < look->stages; s++) {
    for (int i = 0, l = 0; i < partvals; l++) {
      if (s == 0) {
        for (int j = 0; j < ch; j++) {
          int temp = vorbis_book_decode(look->phrasebook, &vb->opb);
          // The classbook may hold more entries than there are class combinations, so a decoded
          // number can lie past the end of decodemap. Either case ends the residue and keeps what
          // was added so far.
          if (temp == -1 || temp >= look->partvals) return 0;
          partword[j][l] = look->decodemap[temp];
        }
      }
      for (int k = 0; k < partitions_per_word && i < partvals; k++, i++) {
        for (int j = 0; j < ch; j++) {
          int32_t offset = info->begin + i * samples_per_partition;
          int idx = partword[j][l][k];
          // This test also guards the index: the class's row has slots only up to its own highest
          // stage, while s runs to the highest stage of all the classes.
          if (info->secondstages[idx] & (1 << s)) {
            vorbis_codebook *stagebook = look->partbooks[idx][s];
            if (stagebook && decodepart(stagebook, in[j] + offset, &vb->opb, samples_per_partition) == -1) return 0;
          }
        }
      }
    }
  }
  return 0;
}

// Gathers the channels that carry data, in order, into a separate array, so the caller's pointers
// keep their places.
int keep_nonzero(float **in, int *nonzero, int ch, float **kept) {
  int used = 0;
  for (int i = 0; i < ch; i++)
    if (nonzero[i]) kept[used++] = in[i];
  return used;
}

int res0_inverse(vorbis_block *vb, void *vl, float **in, int *nonzero, int ch) {
  auto **kept = static_cast<float **>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(float *) * std::max(ch, 1))));
  if (!kept) return 0;
  int used = keep_nonzero(in, nonzero, ch, kept);
  return residue_inverse01(vb, static_cast<vorbis_look_residue0 *>(vl), kept, used, vorbis_book_decodevs_add);
}

int res1_inverse(vorbis_block *vb, void *vl, float **in, int *nonzero, int ch) {
  auto **kept = static_cast<float **>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(float *) * std::max(ch, 1))));
  if (!kept) return 0;
  int used = keep_nonzero(in, nonzero, ch, kept);
  return residue_inverse01(vb, static_cast<vorbis_look_residue0 *>(vl), kept, used, vorbis_book_decodev_add);
}

// Type 2: all channels interleaved into one vector and coded as a single channel.
int res2_inverse(vorbis_block *vb, void *vl, float **in, int *nonzero, int ch) {
  auto *look = static_cast<vorbis_look_residue0 *>(vl);
  vorbis_info_residue0 *info = look->info;
  const int samples_per_partition = info->grouping;
  const int partitions_per_word = look->phrasebook->dim;
  const int max = (vb->pcmend * ch) >> 1;
  const int end = std::min(info->end, max);
  const int n = end - info->begin;
  if (n <= 0) return 0;
  const int partvals = n / samples_per_partition;
  const int partwords = (partvals + partitions_per_word - 1) / partitions_per_word;

  int i = 0;
  for (; i < ch; i++)
    if (nonzero[i]) break;
  // With every channel flagged zero nothing is read from the packet. If one is flagged nonzero,
  // all channels are decoded, because they share the interleaved vector.
  if (i == ch) return 0;

  auto **partword = static_cast<int32_t **>(
      _vorbis_block_alloc(vb, static_cast<int32_t>(partwords * sizeof(int32_t *))));
  if (!partword) return 0;

  for (int s = 0; s < look->stages; s++) {
    for (int p = 0, l = 0; p < partvals; l++) {
      if (s == 0) {
        int temp = vorbis_book_decode(look->phrasebook, &vb->opb);
        if (temp == -1 || temp >= look->partvals) return 0;
        partword[l] = look->decodemap[temp];
      }
      for (int k = 0; k < partitions_per_word && p < partvals; k++, p++) {
        int idx = partword[l][k];
        if (info->secondstages[idx] & (1 << s)) {
          vorbis_codebook *stagebook = look->partbooks[idx][s];
          // The offset counts interleaved values, not bins: partition 3 of 32 values with begin 0
          // starts at 96, which for two channels is bin 48 of the first.
          if (stagebook && vorbis_book_decodevv_add(stagebook, in, p * samples_per_partition + info->begin, ch,
                                                    &vb->opb, samples_per_partition) == -1)
            return 0;
        }
      }
    }
  }
  return 0;
}

// The bins a residue covers in a block, clipped to the vectors it is given (channels x half the block
// for type 2) as the decoder clips them.
int covered_bins(const vorbis_info_residue0 *info, int available) {
  // Can be zero or negative when the residue begins at or past the available bins; the callers
  // then take zero partitions.
  return std::min(info->end, available) - info->begin;
}

// The encoder's per-partition entropy estimate, clamped in floating point before it is compared.
int entropy_of(float ent) {
  constexpr float kMaxEntropy = 1e9f;
  // Written as a negated comparison so that NaN gives 0 as well. The cap of 1e9 fits an int, where
  // converting a larger float would be undefined.
  if (!(ent > 0.f)) return 0;
  return static_cast<int>(std::min(ent, kMaxEntropy));
}

// Returns one row of classes per channel, or null when scratch runs out. Each partition is judged
// by its peak magnitude and by the sum of its rounded magnitudes, scaled to hundredths per bin: a
// sum of 8 over 32 bins gives 25.
int32_t **class01(vorbis_block *vb, vorbis_look_residue0 *look, float **in, int ch) {
  const vorbis_info_residue0 *info = look->info;
  const int grouping = info->grouping;
  const int possible = info->partitions;
  const int n = covered_bins(info, vb->pcmend / 2);
  const int partvals = n > 0 ? n / grouping : 0;
  const float scale = 100.f / static_cast<float>(grouping);
  auto **partword = static_cast<int32_t **>(_vorbis_block_alloc(vb, static_cast<int32_t>(ch * sizeof(int32_t *))));
  if (!partword) return nullptr;
  for (int j = 0; j < ch; j++) {
    partword[j] = static_cast<int32_t *>(
        _vorbis_block_alloc(vb, static_cast<int32_t>(std::max(partvals, 1) * sizeof(int32_t))));
    if (!partword[j]) return nullptr;
    std::memset(partword[j], 0, sizeof(int32_t) * partvals);
  }
  for (int i = 0; i < partvals; i++) {
    const int offset = i * grouping + info->begin;
    for (int j = 0; j < ch; j++) {
      float max = 0.f, ent = 0.f;
      for (int k = 0; k < grouping; k++) {
        const float v = std::fabs(in[j][offset + k]);
        if (v > max) max = v;
        ent += std::fabs(std::floor(in[j][offset + k] + .5f));
      }
      const int entropy = entropy_of(ent * scale);
      int k = 0;
      // The first class whose limits hold wins, so the order of the classes matters. A negative
      // second limit switches the entropy test off, and the last class is the untested fallback.
      for (; k < possible - 1; k++)
        if (max <= info->classmetric1[k] && (info->classmetric2[k] < 0 || entropy < info->classmetric2[k])) break;
      partword[j][i] = k;
    }
  }
  return partword;
}

// Packs the used channels to the front of the caller's own array without changing nonzero. Before
// res1_forward packs it again the pointers must be back in their original order: with flags 0, 1,
// 1, channels A, B, C become B, C, C, and a second packing would give C, C.
int32_t **res1_class(vorbis_block *vb, void *vl, float **in, int *nonzero, int ch) {
  int used = 0;
  for (int i = 0; i < ch; i++)
    if (nonzero[i]) in[used++] = in[i];
  if (!used) return nullptr;
  return class01(vb, static_cast<vorbis_look_residue0 *>(vl), in, used);
}

// Gives a single row, as the interleaved channels count as one. Here the second limit bounds the
// peak of the channels after the first, not an entropy as in class01.
int32_t **res2_class(vorbis_block *vb, void *vl, float **in, int *nonzero, int ch) {
  auto *look = static_cast<vorbis_look_residue0 *>(vl);
  const vorbis_info_residue0 *info = look->info;
  int used = 0;
  for (int i = 0; i < ch; i++)
    if (nonzero[i]) used++;
  if (!used) return nullptr;
  const int grouping = info->grouping;
  const int possible = info->partitions;
  const int n = covered_bins(info, ch * (vb->pcmend / 2));
  const int partvals = n > 0 ? n / grouping : 0;
  auto **partword = static_cast<int32_t **>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(int32_t *))));
  if (!partword) return nullptr;
  partword[0] = static_cast<int32_t *>(
      _vorbis_block_alloc(vb, static_cast<int32_t>(std::max(partvals, 1) * sizeof(int32_t))));
  if (!partword[0]) return nullptr;
  // Partitions are whole bins of every channel when the partition size is a multiple of the channel
  // count, as the decoder's interleaving assumes; the walk never leaves the vectors either way.
  const int bins = vb->pcmend / 2;
  // The header counts begin in interleaved values, so it is divided by the channels to get a bin.
  // Likewise 32 values over two channels are 16 bins of each.
  int l = info->begin / ch;
  const int per_channel = (grouping + ch - 1) / ch;
  for (int i = 0; i < partvals; i++) {
    // Each partition takes the next per_channel bins of every channel; a maximum is the same whatever
    // order its values come in.
    const int count = std::clamp(bins - l, 0, per_channel);
    const float magmax = encode_kernels->abs_max(in[0] + l, count);
    float angmax = 0.f;
    for (int k = 1; k < ch; k++) angmax = std::max(angmax, encode_kernels->abs_max(in[k] + l, count));
    l += count;
    int j = 0;
    for (; j < possible - 1; j++)
      if (magmax <= info->classmetric1[j] && angmax <= info->classmetric2[j]) break;
    partword[0][i] = j;
  }
  return partword;
}

// Subtracts each vector's entry; the common dimensions with the loop unrolled.
template <int D> void subtract_entries(float *vec, const int32_t *entries, int run, const float *valuelist) {
  for (int v = 0; v < run; v++, vec += D) {
    // A negative entry means no codeword was chosen. The vector stays whole, and encode_part
    // writes no bits for it.
    if (entries[v] < 0) continue;
    const float *e = valuelist + static_cast<size_t>(entries[v]) * D;
    for (int k = 0; k < D; k++) vec[k] -= e[k];
  }
}

void subtract_entries(float *vec, const int32_t *entries, int run, const float *valuelist, int dim) {
  switch (dim) {
    case 1: return subtract_entries<1>(vec, entries, run, valuelist);
    case 2: return subtract_entries<2>(vec, entries, run, valuelist);
    case 4: return subtract_entries<4>(vec, entries, run, valuelist);
    case 8: return subtract_entries<8>(vec, entries, run, valuelist);
  }
  for (int v = 0; v < run; v++, vec += dim) {
    if (entries[v] < 0) continue;
    const float *e = valuelist + static_cast<size_t>(entries[v]) * dim;
    for (int k = 0; k < dim; k++) vec[k] -= e[k];
  }
}

// Codes n values as vectors of the book's dimensions, subtracting each chosen entry from the values. The
// entries of a run of vectors are found together: each depends on its own values only. Their codewords
// go out in whole 32-bit writes, the bits vorbis_book_encode would write one by one.
void encode_part(oggpack *opb, float *vec, int n, vorbis_codebook *book, const threshold_search &search) {
  constexpr int kRun = 64;
  const int dim = book->dim;
  int32_t entries[kRun];
  bit_batch out(opb);
  for (int i = 0; i + dim <= n;) {
    // The run is bounded by the entries array and by the whole vectors left: 128 values with a
    // one-dimensional book take two runs of 64.
    const int run = std::min(kRun, (n - i) / dim);
    if (search.ascending) {
      best_ascending_run(book, search, vec + i, run, entries);
    } else {
      for (int v = 0; v < run; v++) entries[v] = _best(book, vec + i + v * dim, 1);
    }
    subtract_entries(vec + i, entries, run, book->valuelist, dim);
    for (int v = 0; v < run; v++) {
      uint32_t word;
      int length;
      if (entries[v] >= 0 && book_codeword(book, entries[v], &word, &length) && length >= 0 && length <= 32)
        out.put(word, length);
    }
    i += run * dim;
  }
  // The bits still held must reach opb before the caller writes to it again, or the next class
  // word would land ahead of them.
  out.flush();
}

// Writes the stages over the channels given, with partword rows in the same order as in. The
// values in the vectors are used up along the way.
int forward01(oggpack *opb, vorbis_look_residue0 *look, float **in, int ch, int32_t **partword, int bins) {
  const vorbis_info_residue0 *info = look->info;
  const int grouping = info->grouping;
  const int possible = info->partitions;
  const int per_word = look->phrasebook->dim;
  const int n = covered_bins(info, bins);
  const int partvals = n > 0 ? n / grouping : 0;
  for (int s = 0; s < look->stages; s++) {
    for (int i = 0; i < partvals;) {
      if (s == 0) {
        for (int j = 0; j < ch; j++) {
          int val = partword[j][i];
          for (int k = 1; k < per_word; k++) {
            val *= possible;
            // Partitions past the end count as class 0, yet the multiplication still happens, so
            // the real classes keep their digit positions: a lone final class 1 of 3 in a
            // two-class word gives 3.
            if (i + k < partvals) val += partword[j][i + k];
          }
          assert(val < look->phrasebook->entries && "a class word the class book cannot carry");
          if (val < look->phrasebook->entries) vorbis_book_encode(look->phrasebook, val, opb);
        }
      }
      for (int k = 0; k < per_word && i < partvals; k++, i++) {
        const int offset = i * grouping + info->begin;
        for (int j = 0; j < ch; j++) {
          const int cls = partword[j][i];
          if (!(info->secondstages[cls] & (1 << s))) continue;
          vorbis_codebook *stagebook = look->partbooks[cls][s];
          // The book's position in fullbooks is also its index in searches, which is why the look
          // keeps the base pointer.
          if (stagebook)
            encode_part(opb, in[j] + offset, grouping, stagebook, look->searches[stagebook - look->fullbooks]);
        }
      }
    }
  }
  return 0;
}

int res1_forward(oggpack *opb, vorbis_block *vb, void *vl, float **in, int *nonzero, int ch, int32_t **partword) {
  int used = 0;
  for (int i = 0; i < ch; i++)
    if (nonzero[i]) in[used++] = in[i];
  if (!used || !partword) return 0;
  return forward01(opb, static_cast<vorbis_look_residue0 *>(vl), in, used, partword, vb->pcmend / 2);
}

int res2_forward(oggpack *opb, vorbis_block *vb, void *vl, float **in, int *nonzero, int ch, int32_t **partword) {
  const int n = vb->pcmend / 2;
  int used = 0;
  for (int i = 0; i < ch; i++)
    if (nonzero[i]) used++;
  if (!used || !partword) return 0;
  // The interleaved copy also takes the subtraction of each stage, so the caller's vectors are
  // left unchanged, unlike in type 1.
  auto *work = static_cast<float *>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(float) * ch * n)));
  if (!work) return 0;
  if (ch == 2) {
    // Stereo, the usual case, as one loop that the compiler interleaves in vector registers.
    const float *left = in[0], *right = in[1];
    for (int j = 0; j < n; j++) {
      work[2 * j] = left[j];
      work[2 * j + 1] = right[j];
    }
  } else {
    for (int i = 0; i < ch; i++)
      for (int j = 0, k = i; j < n; j++, k += ch) work[k] = in[i][j];
  }
  return forward01(opb, static_cast<vorbis_look_residue0 *>(vl), &work, 1, partword, ch * n);
}

}  // namespace

// Type 0 can only be read and decoded: its pack, class and forward slots are null, so an encoder
// setup must not select it.
const vorbis_info_residue_funcs lossycodec::residue0_exportbundle = {
    nullptr, &res0_unpack, &res0_look, &res0_free_info, &res0_free_look, nullptr, nullptr, &res0_inverse,
};
const vorbis_info_residue_funcs lossycodec::residue1_exportbundle = {
    &res0_pack, &res0_unpack, &res0_look, &res0_free_info, &res0_free_look, &res1_class, &res1_forward, &res1_inverse,
};
// Shares the header and look-up functions with type 1; the passes differ, and the class slot has
// to run before the forward slot.
const vorbis_info_residue_funcs lossycodec::residue2_exportbundle = {
    &res0_pack, &res0_unpack, &res0_look, &res0_free_info, &res0_free_look, &res2_class, &res2_forward, &res2_inverse,
};
