// The decoding block machinery: the synthesis state with its two-half PCM ring, the block and its
// scratch arena, packet-to-block decoding, windowed overlap-add with granule tracking, and the windows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codec_internal.h"

using namespace lossycodec;

// Decodes audio packets into blocks and joins consecutive blocks into continuous PCM.
// vorbis_synthesis_init builds the state from an info whose headers are read. Each packet then
// goes through vorbis_synthesis into a block's arena, through vorbis_synthesis_blockin into the
// state's ring, and out through vorbis_synthesis_pcmout and vorbis_synthesis_read, which must
// drain the ring before the next block goes in. The ring holds two halves per channel: one
// receives the overlap with the previous block, the other keeps the new block's tail, and centerW
// swaps their roles after each block. pcm_returned and pcm_current bound the finished samples,
// with -1 in pcm_returned meaning that no block has arrived since a restart.
struct vorbis_alloc_chain {
  void *ptr;
  vorbis_alloc_chain *next;
};

namespace {

constexpr int32_t kArenaAlign = 8;
constexpr int kWindowIndexBase = 6;  // window index = log2(block size) - 6

// The rising halves of the power-complementary windows for 64 .. 8192, built once on first use
// (thread-safe static initialisation) into fixed storage and read-only afterwards.
constexpr int kWindowFloats = kMaxBlockSize - kMinBlockSize / 2;  // 32 + 64 + ... + 4096

// Slices of one array, table k holding the 32 << k rising values for block size 64 << k. The
// pointers refer to this object's own storage, so a copy would still point into the original;
// callers get a reference instead.
struct window_tables {
  float storage[kWindowFloats];
  const float *table[kWindowTables];
  window_tables() {
    float *w = storage;
    for (int k = 0; k < kWindowTables; k++) {
      const int n = kMinBlockSize << k;
      for (int i = 0; i < n / 2; i++) {
        double s = std::sin((i + .5) / n * M_PI);
        // The curve satisfies w[i]^2 + w[n/2-1-i]^2 = 1, so a block windowed before and after the
        // transform adds up to unity with its neighbour. For n = 64 the first value is about
        // 0.00095 and the last is just under 1.
        w[i] = static_cast<float>(std::sin(.5 * M_PI * s * s));
      }
      table[k] = w;
      w += n / 2;
    }
  }
};

const window_tables &windows() {
  static const window_tables tables;
  return tables;
}

private_state *state_of(vorbis_dsp *v) { return static_cast<private_state *>(v->backend_state); }

// Builds every working book or none: a set-up that fails on a book leaves the stored books in place, so
// that trying again fails the same way instead of decoding with books that were never built.
bool build_working_books(codec_setup_info *ci) {
  auto *books = static_cast<vorbis_codebook *>(std::calloc(ci->books, sizeof(vorbis_codebook)));
  if (!books) return false;
  for (int i = 0; i < ci->books; i++) {
    // A slot without a stored book counts as a failure too, which also covers slots emptied by an
    // earlier success.
    if (!ci->book_param[i] || vorbis_book_init_decode(books + i, ci->book_param[i])) {
      for (int j = 0; j < i; j++) vorbis_book_clear(books + j);
      std::free(books);
      return false;
    }
  }
  // The stored books are given up only once every working book exists. From here fullbooks holds
  // them, and a later set-up on the same info finds it non-null and skips this function.
  for (int i = 0; i < ci->books; i++) {
    vorbis_staticbook_destroy(ci->book_param[i]);
    ci->book_param[i] = nullptr;
  }
  ci->fullbooks = books;
  return true;
}

}  // namespace

// Returns 0, or 1 with whatever was built so far still attached to v; the caller must then run
// vorbis_dsp_clear, as vorbis_synthesis_init does.
int lossycodec::vds_shared_init(vorbis_dsp *v, vorbis_info *vi, bool encp) {
  std::memset(v, 0, sizeof(*v));  // a failed set-up leaves a record that vorbis_dsp_clear accepts
  codec_setup_info *ci = setup_of(vi);
  // Only an info whose three headers were all accepted can decode: the setup header gives the modes.
  if (!ci || ci->modes < 1) return 1;
  const int hs = ci->halfrate_flag;
  auto *b = static_cast<private_state *>(std::calloc(1, sizeof(private_state)));
  if (!b) return 1;
  v->backend_state = b;
  // Set before the channel buffers and lookups are made, because vorbis_dsp_clear takes its loop
  // counts from the info.
  v->vi = vi;
  // Just enough bits for the highest mode number: one mode needs 0 bits, four need 2, five need 3.
  b->modebits = _ilog(static_cast<uint32_t>(ci->modes - 1));

  for (int i = 0; i < 2; i++) {
    // The transform is sized with the half-rate flag as it stands now, so the flag has to be
    // chosen before set-up and left alone while this state lives.
    mdct_init(&b->transform[i], ci->blocksizes[i] >> hs);
    if (!b->transform[i].trig) return 1;
    // Index of the full-rate window: 256 gives _ilog(255) = 8, minus 6 is 2, the table of 128
    // values. Half rate is subtracted where the index is used.
    b->window[i] = _ilog(static_cast<uint32_t>(ci->blocksizes[i] - 1)) - kWindowIndexBase;
  }

  if (encp) {
    if (!encoder_shared_init(v, vi)) return 1;
  } else if (ci->fullbooks_encode) {
    return 1;  // an encoder's books have no decode tables
  } else if (!ci->fullbooks && !build_working_books(ci)) {
    return 1;
  }

  // Room for two halves of half a long block each; at half rate only the first half of this
  // storage is used.
  v->pcm_storage = ci->blocksizes[1];
  v->pcm = static_cast<float **>(std::calloc(vi->channels, sizeof(*v->pcm)));
  v->pcmret = static_cast<float **>(std::calloc(vi->channels, sizeof(*v->pcmret)));
  if (!v->pcm || !v->pcmret) return 1;
  for (int i = 0; i < vi->channels; i++) {
    v->pcm[i] = static_cast<float *>(std::calloc(v->pcm_storage, sizeof(float)));
    if (!v->pcm[i]) return 1;
  }

  v->lW = 0;
  v->W = 0;
  // For decoding, vorbis_synthesis_restart replaces these positions with ones that allow for half
  // rate.
  v->centerW = ci->blocksizes[1] / 2;
  v->pcm_current = v->centerW;

  // Zeroed arrays let vorbis_dsp_clear tell the lookups that were made from those a failure never
  // reached.
  b->flr = static_cast<void **>(std::calloc(ci->floors, sizeof(*b->flr)));
  b->residue = static_cast<void **>(std::calloc(ci->residues, sizeof(*b->residue)));
  if (!b->flr || !b->residue) return 1;
  for (int i = 0; i < ci->floors; i++) {
    b->flr[i] = _floor_P[ci->floor_type[i]]->look(v, ci->floor_param[i]);
    if (!b->flr[i]) return 1;
  }
  for (int i = 0; i < ci->residues; i++) {
    b->residue[i] = _residue_P[ci->residue_type[i]]->look(v, ci->residue_param[i]);
    if (!b->residue[i]) return 1;
  }
  return 0;
}

namespace {

// Reads the packet type, mode and window flags into the block; 0 or the packet's error code.
int read_block_header(vorbis_block *vb, ogg_packet *op) {
  vorbis_dsp *vd = vb->vd;
  private_state *b = state_of(vd);
  codec_setup_info *ci = setup_of(vd->vi);

  // Releases what the previous packet allocated in this block, so its pcm pointers are dead from
  // here on.
  _vorbis_block_ripcord(vb);
  oggpack_readinit(&vb->opb, op->packet, op->bytes);
  if (oggpack_read(&vb->opb, 1) != 0) return OV_NOT_AUDIO;
  int mode = oggpack_read(&vb->opb, b->modebits);
  // The bit width can express more modes than exist: with five modes, 3 bits can still yield 5 to
  // 7.
  if (mode == -1 || mode >= ci->modes) return OV_BAD_PACKET;
  vb->mode = mode;
  vb->W = ci->mode_param[mode]->blockflag;
  if (vb->W) {
    vb->lW = oggpack_read(&vb->opb, 1);
    vb->nW = oggpack_read(&vb->opb, 1);
    // Testing the second flag covers both, since a packet that ended before lW has nothing left
    // for nW.
    if (vb->nW == -1) return OV_BAD_PACKET;
  } else {
    vb->lW = 0;
    vb->nW = 0;
  }
  vb->granulepos = op->granulepos;
  vb->sequence = op->packetno;
  vb->eofflag = op->e_o_s;
  return 0;
}

}  // namespace

extern "C" {

const float *_vorbis_window_get(int n) {
  if (n < 0 || n >= kWindowTables) return nullptr;
  return windows().table[n];
}

const float *vorbis_window(vorbis_dsp *v, int W) {
  if (!v || !v->vi || W < 0 || W > 1) return nullptr;
  private_state *b = state_of(v);
  codec_setup_info *ci = setup_of(v->vi);
  if (!b || !ci) return nullptr;
  // One index lower is a window of half the length, which is what a half-rate block needs.
  int index = b->window[W] - ci->halfrate_flag;
  if (index < 1) return nullptr;
  return _vorbis_window_get(index);
}

// Hands out the next piece of the block's arena. Pieces are not freed singly; they stay valid
// until _vorbis_block_ripcord runs, which happens on the next packet or when the block is cleared.
void *_vorbis_block_alloc(vorbis_block *vb, int32_t bytes) {
  if (bytes < 0) return nullptr;
  // Rounds up to a multiple of 8, so 13 becomes 16; the mask works only while kArenaAlign is a
  // power of two.
  bytes = (bytes + (kArenaAlign - 1)) & ~(kArenaAlign - 1);
  if (bytes + vb->localtop > vb->localalloc) {
    if (vb->localstore) {
      // A full store is chained rather than resized, because pointers already handed out must not
      // move. The link is allocated before any field changes, so failing here leaves the arena as
      // it was.
      auto *link = static_cast<vorbis_alloc_chain *>(std::malloc(sizeof(vorbis_alloc_chain)));
      if (!link) return nullptr;
      vb->totaluse += vb->localtop;
      link->next = vb->reap;
      link->ptr = vb->localstore;
      vb->reap = link;
    }
    vb->localalloc = bytes;
    vb->localstore = std::malloc(std::max(bytes, kArenaAlign));
    vb->localtop = 0;
    if (!vb->localstore) {
      // The old store is already on the chain, so an empty arena is a consistent state for the
      // next request or the ripcord.
      vb->localalloc = 0;
      return nullptr;
    }
  }
  void *ret = static_cast<char *>(vb->localstore) + vb->localtop;
  vb->localtop += bytes;
  return ret;
}

void _vorbis_block_ripcord(vorbis_block *vb) {
  vorbis_alloc_chain *reap = vb->reap;
  while (reap) {
    vorbis_alloc_chain *next = reap->next;
    std::free(reap->ptr);
    std::free(reap);
    reap = next;
  }
  // A store of 64 bytes filled and then replaced by one of 256 leaves totaluse at 64, and the
  // store grows to 320, enough for both in one piece.
  if (vb->totaluse) {
    // Settle at the peak need of one block so later packets never allocate.
    void *grown = std::realloc(vb->localstore, vb->totaluse + vb->localalloc);
    // When growing fails, the old store is kept with its old size and the next block simply chains
    // again.
    if (grown) {
      vb->localstore = grown;
      vb->localalloc += vb->totaluse;
    }
    vb->totaluse = 0;
  }
  vb->localtop = 0;
  vb->reap = nullptr;
}

// The block keeps a plain pointer to v and starts with an empty arena; only encoder blocks have
// further set-up that can fail with -1.
int vorbis_block_init(vorbis_dsp *v, vorbis_block *vb) {
  std::memset(vb, 0, sizeof(*vb));
  vb->vd = v;
  if (v && v->analysisp && !encoder_block_init(vb)) {
    encoder_block_clear(vb);
    std::memset(vb, 0, sizeof(*vb));
    return -1;
  }
  return 0;
}

int vorbis_block_clear(vorbis_block *vb) {
  // Must come before the free below, since it may reallocate localstore.
  _vorbis_block_ripcord(vb);
  std::free(vb->localstore);
  encoder_block_clear(vb);
  std::memset(vb, 0, sizeof(*vb));
  return 0;
}

// Accepts a partly built state. The info must still be intact, as it supplies the counts and the
// types that choose each free_look, so clear the state before the info.
void vorbis_dsp_clear(vorbis_dsp *v) {
  if (!v) return;
  vorbis_info *vi = v->vi;
  codec_setup_info *ci = vi ? setup_of(vi) : nullptr;
  private_state *b = state_of(v);
  if (b) {
    mdct_clear(&b->transform[0]);
    mdct_clear(&b->transform[1]);
    if (b->flr && ci)
      for (int i = 0; i < ci->floors; i++)
        if (b->flr[i]) _floor_P[ci->floor_type[i]]->free_look(b->flr[i]);
    std::free(b->flr);
    if (b->residue && ci)
      for (int i = 0; i < ci->residues; i++)
        if (b->residue[i]) _residue_P[ci->residue_type[i]]->free_look(b->residue[i]);
    std::free(b->residue);
    if (ci) encoder_state_clear(b, ci);
  }
  if (v->pcm) {
    if (vi)
      for (int i = 0; i < vi->channels; i++) std::free(v->pcm[i]);
    std::free(v->pcm);
  }
  std::free(v->pcmret);
  std::free(b);
  std::memset(v, 0, sizeof(*v));
}

// Forgets position and history, for example after a seek, while keeping the tables and buffers.
// Old ring contents can stay: the first block afterwards releases no samples and overwrites the
// tail that the second one overlaps.
int vorbis_synthesis_restart(vorbis_dsp *v) {
  if (!v->backend_state || !v->vi) return -1;
  codec_setup_info *ci = setup_of(v->vi);
  if (!ci) return -1;
  const int hs = ci->halfrate_flag;
  v->centerW = ci->blocksizes[1] >> (hs + 1);
  v->pcm_current = v->centerW >> hs;
  v->pcm_returned = -1;
  v->granulepos = -1;
  v->sequence = -1;
  v->eofflag = 0;
  state_of(v)->sample_count = -1;
  return 0;
}

int vorbis_synthesis_init(vorbis_dsp *v, vorbis_info *vi) {
  if (vds_shared_init(v, vi, false)) {
    vorbis_dsp_clear(v);
    return 1;
  }
  vorbis_synthesis_restart(v);
  return 0;
}

// Decodes one packet into vb without touching the ring. The pcm arrays live in the block's arena,
// so vb must go through vorbis_synthesis_blockin before it takes another packet.
int vorbis_synthesis(vorbis_block *vb, ogg_packet *op) {
  if (!vb || !vb->vd || !vb->vd->backend_state || !op) return OV_BAD_ARGUMENT;
  int ret = read_block_header(vb, op);
  if (ret) return ret;
  vorbis_dsp *vd = vb->vd;
  codec_setup_info *ci = setup_of(vd->vi);
  const int channels = vd->vi->channels;
  // Full block length even at half rate, where vorbis_synthesis_blockin reads only the first half
  // of it.
  vb->pcmend = ci->blocksizes[vb->W];
  vb->pcm = static_cast<float **>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(*vb->pcm) * channels)));
  if (!vb->pcm) return OV_INTERNAL_ERROR;
  for (int i = 0; i < channels; i++) {
    vb->pcm[i] = static_cast<float *>(_vorbis_block_alloc(vb, static_cast<int32_t>(vb->pcmend * sizeof(float))));
    if (!vb->pcm[i]) return OV_INTERNAL_ERROR;
  }
  int type = ci->map_type[ci->mode_param[vb->mode]->mapping];
  return _mapping_P[type]->inverse(vb, ci->map_param[ci->mode_param[vb->mode]->mapping]);
}

// Parses the header only. The null pcm makes vorbis_synthesis_blockin advance the sample and
// granule counts while leaving the ring alone.
int vorbis_synthesis_trackonly(vorbis_block *vb, ogg_packet *op) {
  if (!vb || !vb->vd || !vb->vd->backend_state || !op) return OV_BAD_ARGUMENT;
  int ret = read_block_header(vb, op);
  if (ret) return ret;
  vb->pcmend = 0;
  vb->pcm = nullptr;
  return 0;
}

// Needs only the info, so packets can be measured without a decoder; the result is in full-rate
// samples, or a negative error code.
int32_t vorbis_packet_blocksize(vorbis_info *vi, ogg_packet *op) {
  codec_setup_info *ci = setup_of(vi);
  if (!ci || !op || ci->modes < 1) return OV_BAD_PACKET;
  oggpack opb;
  oggpack_readinit(&opb, op->packet, op->bytes);
  if (oggpack_read(&opb, 1) != 0) return OV_NOT_AUDIO;
  int mode = oggpack_read(&opb, _ilog(static_cast<uint32_t>(ci->modes - 1)));
  if (mode == -1 || mode >= ci->modes || !ci->mode_param[mode]) return OV_BAD_PACKET;
  return ci->blocksizes[ci->mode_param[mode]->blockflag];
}

int vorbis_synthesis_blockin(vorbis_dsp *v, vorbis_block *vb) {
  if (!vb || !v || !v->backend_state) return OV_BAD_ARGUMENT;
  vorbis_info *vi = v->vi;
  codec_setup_info *ci = setup_of(vi);
  private_state *b = state_of(v);
  const int hs = ci->halfrate_flag;
  // Unread samples are refused rather than lost, since the new block writes over their half of the
  // ring.
  if (v->pcm_current > v->pcm_returned && v->pcm_returned != -1) return OV_BAD_ARGUMENT;

  // The overlap shape follows the block that really came before, not the lW flag in the packet.
  v->lW = v->W;
  v->W = vb->W;
  v->nW = -1;

  // After a gap the position is unknown until a packet carries a granule position again.
  if (v->sequence == -1 || v->sequence + 1 != vb->sequence) {
    v->granulepos = -1;
    b->sample_count = -1;
  }
  v->sequence = vb->sequence;

  // Finished samples run from the centre of the last block to the centre of this one: sizes 256
  // and 2048 give 64 + 512 = 576.
  const int64_t step = ci->blocksizes[v->lW] / 4 + ci->blocksizes[v->W] / 4;
  if (vb->pcm) {
    const int n = ci->blocksizes[v->W] >> (hs + 1);
    const int n0 = ci->blocksizes[0] >> (hs + 1);
    const int n1 = ci->blocksizes[1] >> (hs + 1);
    int thisCenter, prevCenter;
    v->glue_bits += vb->glue_bits;
    v->time_bits += vb->time_bits;
    v->floor_bits += vb->floor_bits;
    v->res_bits += vb->res_bits;
    if (v->centerW) {
      thisCenter = n1;
      prevCenter = 0;
    } else {
      thisCenter = 0;
      prevCenter = n1;
    }

    for (int j = 0; j < vi->channels; j++) {
      if (v->lW) {
        if (v->W) {
          const float *w = _vorbis_window_get(b->window[1] - hs);
          float *pcm = v->pcm[j] + prevCenter;
          const float *p = vb->pcm[j];
          for (int i = 0; i < n1; i++) pcm[i] = pcm[i] * w[n1 - i - 1] + p[i] * w[i];
        } else {
          // Long to short: the slopes meet only around the middle of the long tail. With n1 = 1024
          // and n0 = 128 the overlap starts at 448, and the samples before it are already final.
          const float *w = _vorbis_window_get(b->window[0] - hs);
          float *pcm = v->pcm[j] + prevCenter + n1 / 2 - n0 / 2;
          const float *p = vb->pcm[j];
          for (int i = 0; i < n0; i++) pcm[i] = pcm[i] * w[n0 - i - 1] + p[i] * w[i];
        }
      } else {
        if (v->W) {
          const float *w = _vorbis_window_get(b->window[0] - hs);
          float *pcm = v->pcm[j] + prevCenter;
          // Short to long: the long block's first 448 values fall before the overlap and are
          // skipped; 128 are blended and the next 448 copied, 576 in all.
          const float *p = vb->pcm[j] + n1 / 2 - n0 / 2;
          int i = 0;
          for (; i < n0; i++) pcm[i] = pcm[i] * w[n0 - i - 1] + p[i] * w[i];
          for (; i < n1 / 2 + n0 / 2; i++) pcm[i] = p[i];
        } else {
          const float *w = _vorbis_window_get(b->window[0] - hs);
          float *pcm = v->pcm[j] + prevCenter;
          const float *p = vb->pcm[j];
          for (int i = 0; i < n0; i++) pcm[i] = pcm[i] * w[n0 - i - 1] + p[i] * w[i];
        }
      }
      // The tail is stored without its falling window, because the slope depends on the size of
      // the next block.
      std::memcpy(v->pcm[j] + thisCenter, vb->pcm[j] + n, sizeof(float) * n);
    }

    v->centerW = v->centerW ? 0 : n1;

    // A first block has no predecessor to overlap, so it yields an empty range and only leaves its
    // tail.
    if (v->pcm_returned == -1) {
      v->pcm_returned = thisCenter;
      v->pcm_current = thisCenter;
    } else {
      v->pcm_returned = prevCenter;
      v->pcm_current = prevCenter + static_cast<int32_t>(step >> hs);
    }
  }

  // The first block counts as 0 because it releases nothing.
  if (b->sample_count == -1) b->sample_count = 0;
  else b->sample_count += step;

  if (v->granulepos == -1) {
    if (vb->granulepos != -1) {
      v->granulepos = vb->granulepos;
      // More samples counted than the granule admits: with 1152 counted and a granule of 1000, 152
      // are surplus. They are cut from the end on the last packet and from the start otherwise,
      // within what is ready.
      if (b->sample_count > v->granulepos) {
        // A short first page, or a short last page that is also the first.
        int64_t extra = (b->sample_count - vb->granulepos) >> hs;
        if (vb->eofflag) {
          v->pcm_current -= static_cast<int32_t>(
              std::min<int64_t>(extra, v->pcm_current - std::max(v->pcm_returned, 0)));
        } else {
          int64_t room = v->pcm_current - v->pcm_returned;
          v->pcm_returned += static_cast<int32_t>(std::min(extra, std::max<int64_t>(room, 0)));
        }
      }
    }
  } else {
    // Between stated granules the position is carried forward by step. If it reaches 5576 and the
    // final packet says 5500, the last 76 samples are dropped, or 38 at half rate.
    v->granulepos += step;
    if (vb->granulepos != -1 && v->granulepos != vb->granulepos) {
      if (v->granulepos > vb->granulepos && vb->eofflag) {
        // The trim is bounded like the start trim: a corrupt final granule cannot move past the samples.
        int64_t extra = (v->granulepos - vb->granulepos) >> hs;
        v->pcm_current -= static_cast<int32_t>(std::min<int64_t>(extra, v->pcm_current - std::max(v->pcm_returned, 0)));
      }
      // A stated granule overrides the running count, whichever is larger.
      v->granulepos = vb->granulepos;
    }
  }

  if (vb->eofflag) v->eofflag = 1;
  return 0;
}

// Reports the ready samples without consuming them; a null pcm just asks for the count. The
// pointers lead into the ring and the pcmret array is reused, so use them before the next block or
// vorbis_synthesis_lapout.
int vorbis_synthesis_pcmout(vorbis_dsp *v, float ***pcm) {
  vorbis_info *vi = v->vi;
  if (v->pcm_returned > -1 && v->pcm_returned < v->pcm_current) {
    if (pcm) {
      for (int i = 0; i < vi->channels; i++) v->pcmret[i] = v->pcm[i] + v->pcm_returned;
      *pcm = v->pcmret;
    }
    return v->pcm_current - v->pcm_returned;
  }
  return 0;
}

int vorbis_synthesis_read(vorbis_dsp *v, int n) {
  if (n == 0) return 0;
  // Before the first block nothing is ready, whatever the positions say.
  const int ready = vorbis_synthesis_pcmout(v, nullptr);
  // Asking for more than is ready fails without moving the position.
  if (n < 0 || n > ready) return OV_BAD_ARGUMENT;
  v->pcm_returned += n;
  return 0;
}

// Exposes the ready samples together with the last block's unblended tail as one run, for blending
// into another stream. It moves data inside the ring, so pointers from vorbis_synthesis_pcmout go
// stale, and a repeat call for the same block can shift the data again.
int vorbis_synthesis_lapout(vorbis_dsp *v, float ***pcm) {
  vorbis_info *vi = v->vi;
  codec_setup_info *ci = setup_of(vi);
  const int hs = ci->halfrate_flag;
  const int n = ci->blocksizes[v->W] >> (hs + 1);
  const int n0 = ci->blocksizes[0] >> (hs + 1);
  const int n1 = ci->blocksizes[1] >> (hs + 1);
  if (v->pcm_returned < 0) return 0;

  if (v->centerW == n1) {
    // The data wraps: swap the halves so the tail is contiguous.
    for (int j = 0; j < vi->channels; j++) {
      float *p = v->pcm[j];
      for (int i = 0; i < n1; i++) std::swap(p[i], p[i + n1]);
    }
    v->pcm_current -= n1;
    v->pcm_returned -= n1;
    v->centerW = 0;
  }

  // One long and one short block leave (n1 + n0) / 2 finished samples, 576 for 1024 and 128;
  // moving them up by 448 makes them end at n1, where the tail begins. Two long blocks already end
  // there.
  if ((v->lW ^ v->W) == 1) {
    for (int j = 0; j < vi->channels; j++) {
      float *s = v->pcm[j];
      float *d = v->pcm[j] + (n1 - n0) / 2;
      // Source and destination overlap with the destination higher, so the copy runs from the top
      // down.
      for (int i = (n1 + n0) / 2 - 1; i >= 0; --i) d[i] = s[i];
    }
    v->pcm_returned += (n1 - n0) / 2;
    v->pcm_current += (n1 - n0) / 2;
  } else if (v->lW == 0) {
    for (int j = 0; j < vi->channels; j++) {
      float *s = v->pcm[j];
      float *d = v->pcm[j] + n1 - n0;
      // Two short blocks finish only n0 samples, so 128 of them move up by 896 to touch the tail
      // at 1024.
      for (int i = n0 - 1; i >= 0; --i) d[i] = s[i];
    }
    v->pcm_returned += n1 - n0;
    v->pcm_current += n1 - n0;
  }

  if (pcm) {
    for (int i = 0; i < vi->channels; i++) v->pcmret[i] = v->pcm[i] + v->pcm_returned;
    *pcm = v->pcmret;
  }
  // Counts the ready samples plus the n tail samples that start at n1.
  return n1 + n - v->pcm_returned;
}

// Call before vorbis_synthesis_init, which sizes the transforms by this flag.
int vorbis_synthesis_halfrate(vorbis_info *vi, int flag) {
  codec_setup_info *ci = setup_of(vi);
  if (!ci) return -1;
  // The smallest block has window index 0, and half rate would need the one below it.
  if (ci->blocksizes[0] <= kMinBlockSize && flag) return -1;
  ci->halfrate_flag = flag ? 1 : 0;
  return 0;
}

int vorbis_synthesis_halfrate_p(vorbis_info *vi) {
  codec_setup_info *ci = setup_of(vi);
  return ci ? ci->halfrate_flag : 0;
}

}  // extern "C"
