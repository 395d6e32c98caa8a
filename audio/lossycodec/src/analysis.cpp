// The encoding block machinery: the analysis state's set-up and release, input buffering with the
// backward-predicted lead-in and the forward-predicted tail, block cutting by the transient detector,
// the encoder's windowing, and the per-block entry that runs mapping 0's forward.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bitrate.h"
#include "codec_internal.h"
#include "envelope.h"
#include "psy.h"

using namespace lossycodec;

namespace {

// Prediction needs more than twice its order in known samples: over 32 for the lead-in and over 64
// for the tail. Shorter input goes without it.
constexpr int kLeadInOrder = 16;
constexpr int kTailOrder = 32;
constexpr int kTailBlocks = 3;  // long blocks of predicted tail after the last sample

// The numbers repeat on purpose, as a type has meaning only together with the window flag: the
// first two apply to short blocks, the last two to long ones.
enum : int { kBlockImpulse = 0, kBlockPadding = 1, kBlockTransition = 0, kBlockLong = 1 };

// An info set up for encoding: the psychoacoustic settings every block type reads are there.
bool has_encoder_setup(const codec_setup_info *ci) {
  // With equal block sizes every block is cut as short, so only the two short-block settings are
  // needed.
  const int needed = ci->blocksizes[0] == ci->blocksizes[1] ? 2 : kPsySettings;
  if (ci->psys < needed || ci->psys > kPsySettings) return false;
  for (int i = 0; i < ci->psys; i++)
    if (!ci->psy_param[i]) return false;
  return ci->books > 0 && ci->floors > 0 && ci->residues > 0 && ci->maps > 0 && ci->modes > 0;
}

// Nulls the pointers as well, because this runs on each buffer request and again when the state is
// cleared.
void release_headers(private_state *b) {
  std::free(b->header);
  std::free(b->header1);
  std::free(b->header2);
  b->header = b->header1 = b->header2 = nullptr;
}

// Predicts the samples before the start of the audio backwards from the first real ones: from the first
// long block's worth of them only (or all there are, at the end), so that the stream does not depend on
// how much audio the caller had handed over when this runs.
bool preextrapolate(vorbis_dsp *v) {
  // Set even if there turn out to be too few samples to predict from, so that cutting can start
  // and the lead-in is left as it is.
  v->preextrapolate = 1;
  // The audio starts at centerW. With centerW 1024, 5000 samples filled and long blocks of 2048,
  // known is 2048 and n is 3072.
  const int known = std::min(v->pcm_current - v->centerW, setup_of(v->vi)->blocksizes[1]);
  if (known <= kLeadInOrder * 2) return true;
  const int n = v->centerW + known;
  auto *work = static_cast<float *>(std::malloc(sizeof(float) * n));
  if (!work) return false;
  float lpc[kLeadInOrder];
  for (int i = 0; i < v->vi->channels; i++) {
    // Reversed in time, so a forward predictor runs into the past: work[0] is the latest known
    // sample and work[known] stands for the one just before the audio.
    for (int j = 0; j < n; j++) work[j] = v->pcm[i][n - j - 1];
    vorbis_lpc_from_data(work, lpc, known, kLeadInOrder);
    vorbis_lpc_predict(lpc, work + known - kLeadInOrder, kLeadInOrder, work + known, v->centerW);
    // Writes back the predicted part only, from index centerW - 1 down to 0; the real samples are
    // not touched.
    for (int j = known; j < n; j++) v->pcm[i][n - j - 1] = work[j];
  }
  std::free(work);
  return true;
}

}  // namespace

// Returns false at the first failure without undoing earlier steps. vorbis_analysis_init answers a
// failed set-up by clearing the whole state.
bool lossycodec::encoder_shared_init(vorbis_dsp *v, vorbis_info *vi) {
  codec_setup_info *ci = setup_of(vi);
  private_state *b = backend_of(v);
  if (!has_encoder_setup(ci)) return false;
  for (int i = 0; i < 2; i++) {
    drft_init(&b->fft_look[i], ci->blocksizes[i]);
    if (!b->fft_look[i].trigcache) return false;
  }
  if (ci->fullbooks && !ci->fullbooks_encode) return false;  // a decoder's books, their sources gone
  // The books belong to the info and not to this state, so a further encoder on the same info
  // finds them built.
  if (!ci->fullbooks) {
    auto *books = static_cast<vorbis_codebook *>(std::calloc(ci->books, sizeof(vorbis_codebook)));
    if (!books) return false;
    ci->fullbooks = books;
    ci->fullbooks_encode = 1;
    for (int i = 0; i < ci->books; i++) {
      if (!ci->book_param[i]) return false;
      vorbis_book_init_encode(books + i, ci->book_param[i]);
      // The outcome is checked on the book itself: codewords must exist, and values too if the
      // book has a mapping.
      if (!books[i].codelist || (ci->book_param[i]->maptype && !books[i].valuelist)) return false;
    }
  }
  b->psy = static_cast<psy_lookup *>(std::calloc(ci->psys, sizeof(psy_lookup)));
  if (!b->psy) return false;
  for (int i = 0; i < ci->psys; i++) {
    // The masks work on spectral lines, half as many as samples: 1024 for a block of 2048.
    const int n = ci->blocksizes[ci->psy_param[i]->blockflag ? 1 : 0] / 2;
    if (_vp_psy_init(b->psy + i, ci->psy_param[i], &ci->psy_g_param, n, vi->rate)) return false;
  }
  // Done last, so the analysis calls refuse a state whose set-up stopped halfway.
  v->analysisp = 1;
  return true;
}

// Needs ci alive for the number of psychoacoustic look-ups. Pointers are nulled once released, and
// the envelope and psy parts may be absent after a failed set-up.
void lossycodec::encoder_state_clear(private_state *b, codec_setup_info *ci) {
  if (b->ve) {
    _ve_envelope_clear(b->ve);
    std::free(b->ve);
    b->ve = nullptr;
  }
  drft_clear(&b->fft_look[0]);
  drft_clear(&b->fft_look[1]);
  if (b->psy) {
    for (int i = 0; i < ci->psys; i++) _vp_psy_clear(b->psy + i);
    std::free(b->psy);
    b->psy = nullptr;
  }
  _vp_global_free(b->psy_g_look);
  b->psy_g_look = nullptr;
  vorbis_bitrate_clear(&b->bms);
  release_headers(b);
}

bool lossycodec::encoder_block_init(vorbis_block *vb) {
  auto *vbi = static_cast<vorbis_block_internal *>(std::calloc(1, sizeof(vorbis_block_internal)));
  if (!vbi) return false;
  // Attached before the rest is allocated, so encoder_block_clear can release a block that was
  // only partly set up.
  vb->internal = vbi;
  vbi->ampmax = kNoSeed;
  oggpack_writeinit(&vb->opb);
  // One candidate is the block's own buffer, the one vorbis_analysis hands out directly; the
  // others are allocated separately.
  vbi->packetblob[kOwnBlob] = &vb->opb;
  for (int i = 0; i < kPacketBlobs; i++) {
    if (i == kOwnBlob) continue;
    vbi->packetblob[i] = static_cast<oggpack *>(std::calloc(1, sizeof(oggpack)));
    if (!vbi->packetblob[i]) return false;
    oggpack_writeinit(vbi->packetblob[i]);
  }
  // oggpack_writeinit reports no error itself, so all buffers are checked here.
  for (int i = 0; i < kPacketBlobs; i++)
    if (oggpack_writecheck(vbi->packetblob[i])) return false;
  return true;
}

void lossycodec::encoder_block_clear(vorbis_block *vb) {
  vorbis_block_internal *vbi = internal_of(vb);
  if (!vbi) return;
  for (int i = 0; i < kPacketBlobs; i++) {
    if (!vbi->packetblob[i]) continue;
    oggpack_writeclear(vbi->packetblob[i]);
    // The own candidate is a member of vb: its buffer is released above, but the struct itself
    // must not be freed.
    if (i != kOwnBlob) std::free(vbi->packetblob[i]);
  }
  std::free(vbi);
  vb->internal = nullptr;
}

// Windows a block in place, each slope having the length of the smaller block at that border. With
// sizes 256 and 2048, a long block after a short and before a long one is zero up to 447, rises
// over 448 to 575, stays unchanged to 1023 and falls to 2047.
void lossycodec::_vorbis_apply_window(float *d, const int *winno, const int32_t *blocksizes, int lW, int W, int nW) {
  // A short block has short slopes on both sides whatever its neighbours are.
  lW = W ? lW : 0;
  nW = W ? nW : 0;
  const float *windowLW = _vorbis_window_get(winno[lW]);
  const float *windowNW = _vorbis_window_get(winno[nW]);
  const int n = blocksizes[W];
  const int ln = blocksizes[lW];
  const int rn = blocksizes[nW];
  const int leftbegin = n / 4 - ln / 4;
  const int leftend = leftbegin + ln / 2;
  const int rightbegin = n / 2 + n / 4 - rn / 4;
  const int rightend = rightbegin + rn / 2;
  int i = 0;
  for (; i < leftbegin; i++) d[i] = 0.f;
  for (int p = 0; i < leftend; i++, p++) d[i] *= windowLW[p];
  i = rightbegin;
  // The tables hold the rising half only, so the falling slope reads its table backwards.
  for (int p = rn / 2 - 1; i < rightend; i++, p--) d[i] *= windowNW[p];
  for (; i < n; i++) d[i] = 0.f;
}

extern "C" {

// Any failure clears v and returns 1, so the caller has nothing to release in v.
int vorbis_analysis_init(vorbis_dsp *v, vorbis_info *vi) {
  if (!v || !vi) return 1;
  if (vds_shared_init(v, vi, true)) {
    vorbis_dsp_clear(v);
    return 1;
  }
  private_state *b = backend_of(v);
  b->psy_g_look = _vp_global_look(v);
  b->ve = static_cast<envelope_state *>(std::calloc(1, sizeof(envelope_state)));
  if (!b->psy_g_look || !b->ve || _ve_envelope_init(b->ve, vi)) {
    vorbis_dsp_clear(v);
    return 1;
  }
  vorbis_bitrate_init(vi, &b->bms);
  v->sequence = 3;  // the three headers are packets 0 to 2
  return 0;
}

float **vorbis_analysis_buffer(vorbis_dsp *v, int vals) {
  if (!v || !v->backend_state || !v->analysisp) return nullptr;
  private_state *b = backend_of(v);
  // Header packets point into these buffers and are therefore valid only until the next buffer
  // request.
  release_headers(b);
  if (vals < 0) return nullptr;
  const int channels = v->vi->channels;
  // Computed in 64 bits so that a huge request cannot wrap. Growth adds twice the request, which
  // saves reallocating each time: 1024 filled and 1024 wanted in a storage of 2048 grows it to
  // 3072.
  if (static_cast<int64_t>(v->pcm_current) + vals >= v->pcm_storage) {
    const int64_t storage = static_cast<int64_t>(v->pcm_current) + 2 * static_cast<int64_t>(vals);
    if (storage > INT_MAX / static_cast<int64_t>(sizeof(float))) return nullptr;
    for (int i = 0; i < channels; i++) {
      // A channel grown before a later one fails only has room to spare; the counts stay as they were.
      auto *grown = static_cast<float *>(std::realloc(v->pcm[i], sizeof(float) * storage));
      if (!grown) return nullptr;
      v->pcm[i] = grown;
    }
    // Updated only after every channel has grown, so the recorded size holds for all of them.
    v->pcm_storage = static_cast<int32_t>(storage);
  }
  for (int i = 0; i < channels; i++) v->pcmret[i] = v->pcm[i] + v->pcm_current;
  return v->pcmret;
}

int vorbis_analysis_wrote(vorbis_dsp *v, int vals) {
  if (!v || !v->backend_state || !v->analysisp) return OV_BAD_ARGUMENT;
  vorbis_info *vi = v->vi;
  const codec_setup_info *ci = setup_of(vi);
  if (vals <= 0) {
    // A short stream may end before enough input arrived to trigger the lead-in, so it is made now
    // from what there is.
    if (!v->preextrapolate && !preextrapolate(v)) return OV_INTERNAL_ERROR;
    const int tail = ci->blocksizes[1] * kTailBlocks;
    if (!vorbis_analysis_buffer(v, tail)) return OV_INTERNAL_ERROR;
    // Records where the real audio ends, so it must come before pcm_current moves past the tail.
    v->eofflag = v->pcm_current;
    v->pcm_current += tail;
    for (int i = 0; i < vi->channels; i++) {
      float *pcm = v->pcm[i];
      if (v->eofflag > kTailOrder * 2) {
        float lpc[kTailOrder];
        // The predictor is fitted to at most the last long block before the end, so the tail
        // continues the sound as it was then.
        const int n = std::min(v->eofflag, ci->blocksizes[1]);
        vorbis_lpc_from_data(pcm + v->eofflag - n, lpc, n, kTailOrder);
        vorbis_lpc_predict(lpc, pcm + v->eofflag - kTailOrder, kTailOrder, pcm + v->eofflag,
                           v->pcm_current - v->eofflag);
      } else {
        // Too little audio to fit a predictor: the tail is silence.
        std::memset(pcm + v->eofflag, 0, sizeof(float) * (v->pcm_current - v->eofflag));
      }
    }
    return 0;
  }
  if (static_cast<int64_t>(v->pcm_current) + vals > v->pcm_storage) return OV_BAD_ARGUMENT;
  // Samples that are not numbers are coded as silence; everything downstream may then assume finite input.
  for (int i = 0; i < vi->channels; i++) {
    float *pcm = v->pcm[i] + v->pcm_current;
    for (int j = 0; j < vals; j++)
      if (!std::isfinite(pcm[j])) pcm[j] = 0.f;
  }
  v->pcm_current += vals;
  // Waits for more than a long block after the centre, so the lead-in is predicted from the same
  // samples whatever chunk sizes the caller uses.
  if (!v->preextrapolate && v->pcm_current - v->centerW > ci->blocksizes[1] && !preextrapolate(v))
    return OV_INTERNAL_ERROR;
  return 0;
}

int vorbis_analysis_blockout(vorbis_dsp *v, vorbis_block *vb) {
  if (!v || !vb || !v->backend_state || !v->analysisp || !vb->internal) return 0;
  vorbis_info *vi = v->vi;
  const codec_setup_info *ci = setup_of(vi);
  private_state *b = backend_of(v);
  psy_global_lookup *g = b->psy_g_look;
  vorbis_block_internal *vbi = internal_of(vb);

  if (!v->preextrapolate || v->eofflag == -1) return 0;

  const int bp = _ve_envelope_search(v);
  // The detector has not decided yet. Before the end of input that means waiting for more samples;
  // after it, the next block is simply taken as short.
  if (bp == -1) {
    if (v->eofflag == 0) return 0;
    v->nW = 0;
  } else {
    v->nW = ci->blocksizes[0] == ci->blocksizes[1] ? 0 : bp;
  }

  // Centres lie a quarter of each block's size apart: from a long block of 2048 centred at 1024 to
  // a short one of 256 is 1024 + 512 + 64 = 1600. The next block must be filled to its end, here
  // 1728 samples, before this one is cut.
  const int centerNext = v->centerW + ci->blocksizes[v->W] / 4 + ci->blocksizes[v->nW] / 4;
  if (v->pcm_current < centerNext + ci->blocksizes[v->nW] / 2) return 0;

  // Frees the previous block's arena, so pointers taken from the last cut block end here.
  _vorbis_block_ripcord(vb);
  vb->lW = v->lW;
  vb->W = v->W;
  vb->nW = v->nW;
  // A long block counts as kBlockLong only if both neighbours are long as well.
  if (v->W) vbi->blocktype = !v->lW || !v->nW ? kBlockTransition : kBlockLong;
  else vbi->blocktype = _ve_envelope_mark(v) ? kBlockImpulse : kBlockPadding;
  vb->vd = v;
  vb->sequence = v->sequence++;
  // Taken before the position is advanced below, so a block carries the position reached when the
  // one before it was cut.
  vb->granulepos = v->granulepos;
  vb->pcmend = ci->blocksizes[v->W];
  vb->eofflag = 0;

  // Carries the loudest peak from block to block, decayed a little at each step; the block gets
  // the running value back for its own analysis.
  g->ampmax = _vp_ampmax_decay(std::max(g->ampmax, vbi->ampmax), v);
  vbi->ampmax = g->ampmax;

  const int channels = vi->channels;
  const int beginW = v->centerW - ci->blocksizes[v->W] / 2;
  vb->pcm = static_cast<float **>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(float *) * channels)));
  vbi->pcmdelay = static_cast<float **>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(float *) * channels)));
  if (!vb->pcm || !vbi->pcmdelay) return 0;
  for (int i = 0; i < channels; i++) {
    vbi->pcmdelay[i] = static_cast<float *>(
        _vorbis_block_alloc(vb, static_cast<int32_t>((vb->pcmend + beginW) * sizeof(float))));
    if (!vbi->pcmdelay[i]) return 0;
    // Copies from the start of the buffer and not just the block: the history before it stays
    // readable, and analysis may overwrite the copy while v->pcm still serves the overlapping next
    // block.
    std::memcpy(vbi->pcmdelay[i], v->pcm[i], (vb->pcmend + beginW) * sizeof(float));
    vb->pcm[i] = vbi->pcmdelay[i] + beginW;
  }

  // The centre has reached the end of the real audio, so this is the last block. The -1 makes
  // later calls return 0.
  if (v->eofflag && v->centerW >= v->eofflag) {
    v->eofflag = -1;
    vb->eofflag = 1;
    return 1;
  }

  // The buffer is shifted so that the next centre lands half a long block in, which leaves room
  // for a long block's left half. In the example above that is a move of 1600 - 1024 = 576.
  const int new_centerNext = ci->blocksizes[1] / 2;
  const int movementW = centerNext - new_centerNext;
  if (movementW > 0) {
    _ve_envelope_shift(b->ve, movementW);
    v->pcm_current -= movementW;
    for (int i = 0; i < channels; i++) std::memmove(v->pcm[i], v->pcm[i] + movementW, v->pcm_current * sizeof(float));
    v->lW = v->W;
    v->W = v->nW;
    v->centerW = new_centerNext;
    if (v->eofflag) {
      v->eofflag -= movementW;
      if (v->eofflag <= 0) v->eofflag = -1;
      // Predicted tail samples must not count as audio. With a move of 576, the centre at 1024 and
      // the end now at 1000, the position advances by 576 - 24 = 552.
      if (v->centerW >= v->eofflag) v->granulepos += movementW - (v->centerW - v->eofflag);
      else v->granulepos += movementW;
    } else {
      v->granulepos += movementW;
    }
  }
  return 1;
}

int vorbis_analysis(vorbis_block *vb, ogg_packet *op) {
  if (!vb || !vb->vd || !vb->vd->backend_state || !vb->internal) return OV_BAD_ARGUMENT;
  vorbis_block_internal *vbi = internal_of(vb);
  vb->glue_bits = vb->time_bits = vb->floor_bits = vb->res_bits = 0;
  // The candidate buffers are reused, so a packet handed out from this block is valid only until
  // its next analysis.
  for (auto *blob : vbi->packetblob) oggpack_reset(blob);
  const codec_setup_info *ci = setup_of(vb->vd->vi);
  // The mode of a block is its window flag: mode 0 short, mode 1 long.
  if (vb->W >= ci->modes || !ci->mode_param[vb->W]) return OV_INTERNAL_ERROR;
  const int type = ci->map_type[ci->mode_param[vb->W]->mapping];
  const int ret = _mapping_P[type]->forward(vb);
  if (ret) return ret;
  if (op) {
    // Under management the choice among candidates belongs to vorbis_bitrate_addblock and
    // vorbis_bitrate_flushpacket. The analysis has already run by this point; only the direct
    // hand-out is refused.
    if (vorbis_bitrate_managed(vb)) return OV_BAD_ARGUMENT;
    // Points into the block's own buffer without copying.
    op->packet = oggpack_get_buffer(&vb->opb);
    op->bytes = oggpack_bytes(&vb->opb);
    op->b_o_s = 0;
    op->e_o_s = vb->eofflag;
    op->granulepos = vb->granulepos;
    op->packetno = vb->sequence;
  }
  return 0;
}

}  // extern "C"
