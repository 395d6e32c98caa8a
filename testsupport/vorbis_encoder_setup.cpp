// The test encoder set-up, its encode and decode loops and the Ogg muxer (see vorbis_encoder_setup.h). The
// muxer frames its pages with the test-side page writer, nothing of the framing library under test.
#include "vorbis_encoder_setup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "backends.h"
#include "codec_internal.h"
#include "ogg_page_writer.h"

using namespace lossycodec;

namespace testsupport {
namespace {

// The memory comes zeroed from calloc, so the builders below set little beyond the fields that
// differ from zero. No constructor runs, so T must be plain data, and the block has to be released
// with free, not delete.
template <class T> T *alloc_zeroed(size_t count = 1) { return static_cast<T *>(std::calloc(count, sizeof(T))); }

// Complete prefix-code lengths for `entries` symbols: the shortest lengths L and L + 1 that fill the tree.
int32_t *complete_lengths(int entries) {
  auto *lengths = alloc_zeroed<int32_t>(entries);
  // A single symbol needs its own case: the general path would leave L and `longer` at 0 and give
  // it a code of length 0.
  if (entries == 1) {
    lengths[0] = 1;
    return lengths;
  }
  int L = 0;
  while ((2 << L) <= entries) L++;
  // L is now the whole part of log2(entries). Each entry beyond 2^L splits one leaf of length L
  // into two of length L + 1. With 25 entries, L is 4 and `longer` is 2 * (25 - 16) = 18, so 7
  // codes have 4 bits and 18 have 5, and 7/16 + 18/32 = 1 fills the tree exactly.
  const int longer = 2 * (entries - (1 << L));
  for (int i = 0; i < entries; i++) lengths[i] = i < entries - longer ? L : L + 1;
  return lengths;
}

// A book with code lengths alone: `maptype` stays 0, so its entries are bare numbers without
// values. lattice_book starts from one of these and adds the values.
vorbis_static_codebook *flat_book(int entries, int dim = 1) {
  auto *b = alloc_zeroed<vorbis_static_codebook>();
  b->dim = dim;
  b->entries = entries;
  b->lengthlist = complete_lengths(entries);
  b->allocedp = 1;
  return b;
}

// A lattice of `quantvals` values min, min + delta, ... in each of `dim` dimensions, with the threshold
// hints that let the search find the nearest entry coordinate by coordinate.
vorbis_static_codebook *lattice_book(int dim, int quantvals, float min, float delta) {
  int entries = 1;
  // Each combination of coordinates is one entry, so 4 dimensions of 3 values give 81 entries and
  // 2 dimensions of 15 give 225.
  for (int k = 0; k < dim; k++) entries *= quantvals;
  auto *b = flat_book(entries, dim);
  b->maptype = 1;
  b->q_min = static_cast<int32_t>(_float32_pack(min));
  b->q_delta = static_cast<int32_t>(_float32_pack(delta));
  // Bits needed for the largest number in `quantlist`, which counts from 0: 9 values end at 8 and
  // take 4 bits.
  b->q_quant = _ilog(static_cast<uint32_t>(quantvals - 1));
  b->quantlist = alloc_zeroed<int32_t>(quantvals);
  for (int i = 0; i < quantvals; i++) b->quantlist[i] = i;
  auto *t = alloc_zeroed<vorbis_encode_aux_threshmatch>();
  t->quantvals = quantvals;
  t->threshvals = quantvals;
  t->quantthresh = alloc_zeroed<float>(quantvals);
  t->quantmap = alloc_zeroed<int32_t>(quantvals);
  for (int i = 0; i < quantvals; i++) {
    t->quantmap[i] = i;
    // Each threshold lies midway between two neighbouring values: from -4 in steps of 1 they are
    // -3.5, -2.5 and so on up to 3.5. There is one boundary fewer than values, so the last slot
    // keeps its zero.
    if (i + 1 < quantvals) t->quantthresh[i] = min + delta * (i + .5f);
  }
  b->thresh_tree = t;
  return b;
}

// These numbers index `book_param`, and the floors and residues refer to books by them. A new book
// goes before kBookCount and must also be filled in by setup_test_encoder.
enum book_number : int {
  kFloorMaster,  // class 0's master book: two posts x one subclass bit
  kFloorSmall,  // post codes below 8
  kFloorFull,  // every post code of multiplier 2 (range 128)
  kResidueClass,  // two classifications per word
  kStageUnit,  // 4 dimensions of -1 .. 1
  kStageFine,  // 2 dimensions of -4 .. 4
  kStageMid,  // 2 dimensions of -56 .. 56 in steps of 8
  kStageCoarse,  // 2 dimensions of -448 .. 448 in steps of 64
  kBookCount,
};

constexpr int kClassifications = 5;
// Largest magnitude for each class but the last, which takes the rest. Each limit is the summed
// reach of the books residue_of gives that class, for example 56 + 4 = 60 for class 3, so limits
// and books must change together.
constexpr float kClassLimits[kClassifications - 1] = {0, 1, 4, 60};
// Tied to the size of kFloorFull: multiplier 2 means 128 amplitude steps, while multiplier 1 would
// need a book of 256 entries.
constexpr int kFloorMult = 2;

vorbis_info_floor1 *floor_of(int length) {
  auto *f = alloc_zeroed<vorbis_info_floor1>();
  static const int kShortPosts[] = {32, 8, 64, 4, 16, 48, 96};
  static const int kLongPosts[] = {256, 64, 512, 16, 128, 32, 8, 384, 768, 4, 96, 192, 640};
  static const int kShortClasses[] = {0, 1, 0};
  static const int kLongClasses[] = {0, 1, 1, 0, 1};
  // The layout follows the length, not the mode: a short block of 512 samples has 256 bins and
  // takes the long layout. The class dimensions must add up to the number of posts: 2 + 3 + 2 = 7
  // here, and 2 + 3 + 3 + 2 + 3 = 13 for the long one.
  const bool is_short = length <= 128;
  const int *posts = is_short ? kShortPosts : kLongPosts;
  const int count = is_short ? 7 : 13;
  const int *classes = is_short ? kShortClasses : kLongClasses;
  f->partitions = is_short ? 3 : 5;
  for (int i = 0; i < f->partitions; i++) f->partitionclass[i] = classes[i];
  f->class_dim[0] = 2;
  f->class_subs[0] = 1;
  // One word of the master book picks, for each of the class's two posts, the small or the full
  // book, hence its 4 entries. Class 1 has no subclass bits, so its three posts go straight to the
  // full book.
  f->class_book[0] = kFloorMaster;
  f->class_subbook[0][0] = kFloorSmall;
  f->class_subbook[0][1] = kFloorFull;
  f->class_dim[1] = 3;
  f->class_subs[1] = 0;
  f->class_subbook[1][0] = kFloorFull;
  f->mult = kFloorMult;
  f->postlist[0] = 0;
  f->postlist[1] = length;
  // The posts are laid out for 128 and 1024 bins and scale with the floor's length.
  const int base = is_short ? 128 : 1024;
  // Posts must stay distinct after the integer division. At 32 bins, the least setup_test_encoder
  // allows, post 4 becomes 1; at 16 bins it would become 0 and collide with the first post.
  for (int i = 0; i < count; i++) f->postlist[i + 2] = posts[i] * length / base;
  f->maxover = 20;
  f->maxunder = 20;
  f->maxerr = 150;
  f->twofitweight = .5f;
  f->twofitatten = 20;
  return f;
}

vorbis_info_residue0 *residue_of(int bins, int channels, bool interleaved) {
  auto *r = alloc_zeroed<vorbis_info_residue0>();
  r->begin = 0;
  r->end = interleaved ? bins * channels : bins;
  // A partition spans 8 bins of each channel, so the interleaved pair needs 16 values. The size
  // has to stay a multiple of the stage books' dimensions, 4 and 2.
  r->grouping = interleaved ? 16 : 8;
  r->partitions = kClassifications;
  r->groupbook = kResidueClass;
  const int masks[kClassifications] = {0, 1, 1, 3, 7};
  // Books are listed class by class, one for each bit set in `masks`: none, unit, fine, mid and
  // fine, then coarse, mid and fine. Each stage codes what the one before left over: in class 4,
  // 301 becomes 320, then -16, then -3. Changing a mask shifts the meaning of every later entry.
  const int books[] = {kStageUnit, kStageFine, kStageMid, kStageFine, kStageCoarse, kStageMid, kStageFine};
  for (int i = 0; i < kClassifications; i++) r->secondstages[i] = masks[i];
  for (size_t i = 0; i < sizeof(books) / sizeof(books[0]); i++) r->booklist[i] = books[i];
  for (int i = 0; i < kClassifications - 1; i++) {
    r->classmetric1[i] = kClassLimits[i];
    r->classmetric2[i] = interleaved ? kClassLimits[i] : -1;
  }
  return r;
}

psy_params *psy_of(int blockflag, bool impulse) {
  auto *p = alloc_zeroed<psy_params>();
  p->blockflag = blockflag;
  p->ath_adjatt = -100;
  p->ath_maxatt = -120;
  const float toneatt[3] = {12, 0, -12};  // fewest bits to most
  for (int s = 0; s < 3; s++) p->tone_masteratt[s] = toneatt[s];
  p->tone_abs_limit = -20;
  p->noisemaskp = 1;
  p->noisemaxsupp = 0;
  p->noisewindowlo = .5f;
  p->noisewindowhi = .5f;
  p->noisewindowlomin = impulse ? 2 : 4;
  p->noisewindowhimin = impulse ? 2 : 4;
  p->noisewindowfixed = blockflag ? 16 : 0;
  const float offsets[3] = {6, -6, -18};  // fewest bits to most
  for (int s = 0; s < 3; s++)
    for (int b = 0; b < kToneBands; b++) p->noiseoff[s][b] = offsets[s];
  // The noise mask sits at the smoothed spectrum less its local peaks: the compand adds nothing back.
  for (float &v : p->noisecompand) v = 0;
  p->max_curve_dB = 100;
  // Noise normalisation trades closeness for texture: on for the short blocks only, so that it runs.
  p->normal_channel_p = blockflag ? 0 : 1;
  p->normal_point_p = 0;
  p->normal_start = blockflag ? 64 : 16;
  p->normal_partition = blockflag ? 16 : 8;
  p->normal_thresh = 4.;
  return p;
}

void global_psy(psy_global_params *g, int short_bins, int long_bins) {
  std::memset(g, 0, sizeof(*g));
  g->eighth_octave_lines = 8;
  for (int i = 0; i < kEnvelopeBands; i++) {
    g->preecho_thresh[i] = 10;
    g->postecho_thresh[i] = -20;
  }
  g->stretch_penalty = 0;
  g->preecho_minenergy = -90;
  g->ampmax_att_per_sec = -6;
  for (int k = 0; k < kPacketBlobs; k++) {
    g->coupling_pkHz[k] = 0;
    g->coupling_pointlimit[0][k] = short_bins;  // point coupling never starts: every pair is lossless
    g->coupling_pointlimit[1][k] = long_bins;
    g->coupling_prepointamp[k] = 0;
    g->coupling_postpointamp[k] = 0;
    // The lowpass sits at the full bin count of each block size, so it cuts no bin.
    g->sliding_lowpass[0][k] = short_bins;
    g->sliding_lowpass[1][k] = long_bins;
  }
}

}  // namespace

bool setup_test_encoder(vorbis_info *vi, const encoder_setup_options &o) {
  codec_setup_info *ci = setup_of(vi);
  // All options are checked before any field is filled in. Coupling is on by default, so a caller
  // wanting any channel count but two must turn it off.
  if (!ci || o.channels < 1 || o.channels > 8 || (o.coupled && o.channels != 2)) return false;
  if (o.short_block < 64 || o.long_block < o.short_block || o.long_block > 8192) return false;
  vi->version = 0;
  vi->channels = o.channels;
  vi->rate = o.rate;
  vi->bitrate_nominal = o.avg_bitrate;
  vi->bitrate_upper = o.max_bitrate;
  vi->bitrate_lower = o.min_bitrate;
  ci->blocksizes[0] = o.short_block;
  ci->blocksizes[1] = o.long_block;

  ci->books = kBookCount;
  ci->book_param[kFloorMaster] = flat_book(4);
  ci->book_param[kFloorSmall] = flat_book(8);
  ci->book_param[kFloorFull] = flat_book(128);
  // One entry for every pair of classes: 5 * 5 = 25, each word covering two partitions.
  ci->book_param[kResidueClass] = flat_book(kClassifications * kClassifications, 2);
  ci->book_param[kStageUnit] = lattice_book(4, 3, -1, 1);
  ci->book_param[kStageFine] = lattice_book(2, 9, -4, 1);
  ci->book_param[kStageMid] = lattice_book(2, 15, -56, 8);
  ci->book_param[kStageCoarse] = lattice_book(2, 15, -448, 64);

  const int bins[2] = {o.short_block / 2, o.long_block / 2};
  ci->floors = 2;
  ci->residues = 2;
  ci->maps = 2;
  ci->modes = 2;
  // Index 0 is the short block and 1 the long one throughout: mode m uses mapping m, which uses
  // floor m and residue m.
  for (int m = 0; m < 2; m++) {
    ci->floor_type[m] = 1;
    ci->floor_param[m] = floor_of(bins[m]);
    ci->residue_type[m] = o.coupled ? 2 : 1;
    ci->residue_param[m] = residue_of(bins[m], o.channels, o.coupled);
    auto *map = alloc_zeroed<vorbis_info_mapping0>();
    map->submaps = 1;
    map->floorsubmap[0] = m;
    map->residuesubmap[0] = m;
    if (o.coupled) {
      map->coupling_steps = 1;
      map->coupling_mag[0] = 0;
      map->coupling_ang[0] = 1;
    }
    ci->map_type[m] = 0;
    ci->map_param[m] = map;
    auto *mode = alloc_zeroed<vorbis_info_mode>();
    mode->blockflag = m;
    mode->mapping = m;
    ci->mode_param[m] = mode;
  }

  // Slots 0 and 1 are for short blocks and differ only in their least noise window widths; slots 2
  // and 3 are for long blocks and are identical.
  ci->psys = kPsySettings;
  ci->psy_param[0] = psy_of(0, true);
  ci->psy_param[1] = psy_of(0, false);
  ci->psy_param[2] = psy_of(1, false);
  ci->psy_param[3] = psy_of(1, false);
  global_psy(&ci->psy_g_param, bins[0], bins[1]);

  ci->bi.avg_rate = o.avg_bitrate;
  ci->bi.min_rate = o.min_bitrate;
  ci->bi.max_rate = o.max_bitrate;
  ci->bi.reservoir_bits = o.reservoir_bits;
  ci->bi.reservoir_bias = o.reservoir_bias;
  ci->bi.slew_damp = o.slew_damp;
  return true;
}

std::vector<vorbis_packet> encode_pcm(const encoder_setup_options &setup, const std::vector<float> &pcm,
                                      const encode_options &how) {
  std::vector<vorbis_packet> out;
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp vd;
  vorbis_block vb;
  vorbis_info_init(&vi);
  vorbis_comment_init(&vc);
  bool ok = setup_test_encoder(&vi, setup) && vorbis_analysis_init(&vd, &vi) == 0;
  if (!ok) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_block_init(&vd, &vb);
  vorbis_comment_add_tag(&vc, "TITLE", "encoder test");
  ogg_packet h[3];
  ok = vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]) == 0;
  // The headers take places 0 to 2 of the result, which decode_packets and ogg_stream_of rely on.
  for (int i = 0; ok && i < 3; i++) out.push_back(packet_of(h[i]));

  const int ch = setup.channels;
  const int64_t frames = static_cast<int64_t>(pcm.size()) / ch;
  // Takes every block that is ready and turns it into packets. It shares `ok` with the loop below,
  // so a failure here also stops the feeding.
  auto drain = [&] {
    while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
      ogg_packet op;
      if (how.take_packet_directly) {
        ok = vorbis_analysis(&vb, &op) == 0;
        if (ok) out.push_back(packet_of(op));
        continue;
      }
      // With bitrate management a block goes in and packets come out separately, so one block need
      // not yield exactly one packet; the inner loop collects whatever is ready.
      ok = vorbis_analysis(&vb, nullptr) == 0 && vorbis_bitrate_addblock(&vb) == 0;
      while (ok && vorbis_bitrate_flushpacket(&vd, &op)) out.push_back(packet_of(op));
    }
  };
  for (int64_t done = 0, turn = 0; ok && done < frames; turn++) {
    // The sizes repeat in a cycle and the last chunk is cut to what remains: sizes 100 and 700
    // over 1000 frames give 100, 700, 100, 100. A size of 0 would never advance and would signal
    // the end of the stream too early.
    const int chunk = how.chunks.empty() ? how.chunk : how.chunks[turn % how.chunks.size()];
    const int n = static_cast<int>(std::min<int64_t>(chunk, frames - done));
    float **buf = vorbis_analysis_buffer(&vd, n);
    if (!buf) {
      ok = false;
      break;
    }
    for (int c = 0; c < ch; c++)
      for (int i = 0; i < n; i++) buf[c][i] = pcm[(done + i) * ch + c];
    ok = vorbis_analysis_wrote(&vd, n) == 0;
    done += n;
    drain();
  }
  // Writing 0 samples marks the end of the input. The drain after it is needed to get the closing
  // blocks, including the packet that ends the stream.
  if (ok) ok = vorbis_analysis_wrote(&vd, 0) == 0;
  drain();

  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  // A failure part of the way through drops the packets already made, so callers never get a
  // truncated stream.
  if (!ok) out.clear();
  return out;
}

std::vector<float> decode_packets(std::vector<vorbis_packet> &packets, int *channels, bool *ok) {
  std::vector<float> out;
  *ok = false;
  *channels = 0;
  if (packets.size() < 3) return out;
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_info_init(&vi);
  vorbis_comment_init(&vc);
  bool good = true;
  for (int i = 0; i < 3 && good; i++) {
    ogg_packet op = as_ogg_packet(packets[i]);
    good = vorbis_synthesis_headerin(&vi, &vc, &op) == 0;
  }
  vorbis_dsp vd;
  vorbis_block vb;
  if (good) good = vorbis_synthesis_init(&vd, &vi) == 0;
  if (good) {
    *channels = vi.channels;
    vorbis_block_init(&vd, &vb);
    for (size_t i = 3; i < packets.size() && good; i++) {
      ogg_packet op = as_ogg_packet(packets[i]);
      // A refused packet ends the decoding, but the samples decoded before it are still returned,
      // with `ok` false.
      good = vorbis_synthesis(&vb, &op) == 0 && vorbis_synthesis_blockin(&vd, &vb) == 0;
      float **pcm;
      int n;
      while (good && (n = vorbis_synthesis_pcmout(&vd, &pcm)) > 0) {
        for (int j = 0; j < n; j++)
          for (int c = 0; c < vi.channels; c++) out.push_back(pcm[c][j]);
        // Tells the decoder these samples are consumed. Without it the next
        // vorbis_synthesis_pcmout would offer the same ones again and the loop would not end.
        vorbis_synthesis_read(&vd, n);
      }
    }
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
  }
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  *ok = good;
  return out;
}

std::vector<uint8_t> ogg_stream_of(std::vector<vorbis_packet> &packets, int32_t serial) {
  ogg::page_writer writer(static_cast<uint32_t>(serial));
  for (size_t i = 0; i < packets.size(); i++) {
    writer.packet(packets[i].data, packets[i].granulepos, packets[i].eos);
    // The identification header alone on the first page, the other two on the next; then a page each.
    if (i != 1) writer.flush();
  }
  // Matters for a list of just two packets, whose second is still buffered after the loop;
  // otherwise nothing is left to write.
  writer.flush();
  std::vector<uint8_t> file;
  for (const std::vector<uint8_t> &page : writer.take_pages()) file.insert(file.end(), page.begin(), page.end());
  return file;
}

}  // namespace testsupport
