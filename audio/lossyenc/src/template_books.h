// The generated part of the templates (tools/make_books.py): floor templates and the static codebooks.
#pragma once

#include "templates.h"

namespace lossyenc {

constexpr int kResidueClasses = 11;

// A floor template over the one class layout every template shares: class c holds c + 1 posts with two
// subclass bits, master book c and subclass books 3, 4 and 5 (none for subclass 0), on the 2 dB scale. The
// fit limits are common but for the weight of the two-post fit.
template <size_t P, size_t N> constexpr floor1_params floor_template(const int32_t (&partitionclass)[P],
                                                                     const int32_t (&postlist)[N], float twofitweight) {
  floor1_params f{};
  f.partitions = static_cast<int32_t>(P);
  for (size_t i = 0; i < P; i++) f.partitionclass[i] = partitionclass[i];
  for (int32_t c = 0; c < 3; c++) {
    f.class_dim[c] = c + 1;
    f.class_subs[c] = 2;
    f.class_book[c] = c;
    const int32_t subbooks[lossycodec::kMaxSubBooks] = {-1, 3, 4, 5, -1, -1, -1, -1};
    for (int32_t k = 0; k < lossycodec::kMaxSubBooks; k++) f.class_subbook[c][k] = subbooks[k];
  }
  f.mult = 2;
  for (size_t i = 0; i < N; i++) f.postlist[i] = postlist[i];
  f.maxover = 60;
  f.maxunder = 30;
  f.maxerr = 500;
  f.twofitweight = twofitweight;
  f.twofitatten = 18;
  return f;
}

// The two shapes of generated book. The books are never written; the casts only meet the codec's record.
// A flat book holds code lengths only.
template <size_t N> constexpr vorbis_static_codebook flat_book(int32_t dim, const int32_t (&lengths)[N]) {
  return {dim, static_cast<int32_t>(N), const_cast<int32_t *>(lengths), 0, 0, 0, 0, 0, nullptr, nullptr, 0};
}

// A lattice book quantises each dimension to Q values from `minimum` in steps of `delta` (the packed forms
// are what the set-up header carries); the encoder's hint splits them halfway between neighbours.
template <int32_t Q> struct lattice_book {
  int32_t quant[Q];
  float thresh[Q];
  int32_t map[Q];
  vorbis_encode_aux_threshmatch hint;
  vorbis_static_codebook book;

  template <size_t N> constexpr lattice_book(int32_t dim, const int32_t (&lengths)[N], int32_t packed_minimum,
                                             int32_t packed_delta, int minimum, int delta)
      : quant{},
        thresh{},
        map{},
        hint{thresh, map, Q, Q},
        book{dim,
             static_cast<int32_t>(N),
             const_cast<int32_t *>(lengths),
             1,
             packed_minimum,
             packed_delta,
             value_bits(Q - 1),
             0,
             quant,
             &hint,
             0} {
    for (int32_t i = 0; i < Q; i++) {
      quant[i] = map[i] = i;
      thresh[i] = static_cast<float>(minimum + delta * (i + .5));
    }
  }

 private:
  static constexpr int32_t value_bits(int32_t v) {
    int32_t bits = 0;
    for (; v > 0; v >>= 1) bits++;
    return bits;
  }
};

extern const floor_book_list floor_template_books[kFloorTemplates];
extern const floor1_params floor_templates[kFloorTemplates];
extern const vorbis_static_codebook *const residue_classbook;
extern const static_bookblock residue_stagebooks;  // kResidueClasses cascades

}  // namespace lossyenc
