// Mapping 0: ties channels to submaps of one floor and one residue and lists the square-polar coupled
// pairs; its inverse turns the rest of an audio packet into the block's time-domain samples, and its
// forward is the encoder's whole analysis of one block into its candidate packets.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "backends.h"
#include "bitrate.h"
#include "codec_internal.h"
#include "psy.h"
#include "suite/cpu.h"
#include "uncouple_kernels.h"

using namespace lossycodec;

namespace {

// Converts between a block's samples and its packet bits for this mapping, and reads and writes
// the mapping's own setup record. In both directions chmuxlist gives a channel its submap, and the
// submap gives the floor and residue numbers. Decoding reads the floors, then the residues,
// uncouples, applies the floors and transforms back; encoding transforms, fits floors, couples and
// codes residues, once per candidate packet. Temporary arrays come from the block's own store, so
// nothing here frees them. The uncoupling routine is picked once at load time, and the rest is
// reached through the function table at the end.
void uncouple_portable(float *pcmM, float *pcmA, int n) {
  // The four sign cases as selections: where the magnitude is not positive the angle enters negated, and
  // a - (-b) is exactly a + b.
  for (int j = 0; j < n; j++) {
    // Both inputs are read before either output is stored, because each result depends on both.
    const float mag = pcmM[j];
    const float ang = pcmA[j];
    // With mag 5, an angle of 2 gives (5, 3) and an angle of -2 gives (3, 5); with mag -5 the same
    // angles give (-5, -3) and (-3, -5).
    const float s = mag > 0 ? ang : -ang;
    pcmM[j] = ang > 0 ? mag : mag + s;
    pcmA[j] = ang > 0 ? mag - s : mag;
  }
}

const uncouple_kernel *choose_uncouple_kernel() {
#if SUITE_X86_SIMD
  // This runs among the load-time initialisers, possibly before the processor's features are known.
  __builtin_cpu_init();
  if (suite::cpu::has(suite::cpu::feature::sse2)) return &uncouple_sse2_kernel;
#endif
  return &uncouple_portable_kernel;
}

}  // namespace

const uncouple_kernel lossycodec::uncouple_portable_kernel = {"portable", uncouple_portable};
// Set by a run-time initialiser, so the pointer may still be null while other files' initialisers
// run; mapping0_uncouple must not be called from those.
const uncouple_kernel *const lossycodec::uncouple_kernel_in_use = choose_uncouple_kernel();

void lossycodec::mapping0_uncouple(float *pcmM, float *pcmA, int n) { uncouple_kernel_in_use->run(pcmM, pcmA, n); }

namespace {

// Also the clean-up path of a failed unpack. The record must come from the malloc family, as it
// does in mapping0_unpack.
void mapping0_free_info(void *i) {
  if (!i) return;
  std::memset(i, 0, sizeof(vorbis_info_mapping0));
  std::free(i);
}

// Field order and widths must mirror mapping0_unpack exactly. Counts are stored less one, so 4
// bits cover 1 to 16 submaps and 8 bits cover 1 to 256 coupling steps.
void mapping0_pack(vorbis_info *vi, void *vm, oggpack *opb) {
  auto *info = static_cast<vorbis_info_mapping0 *>(vm);
  // Just enough bits for the highest channel index: six channels give _ilog(5) = 3.
  const int cb = _ilog(static_cast<uint32_t>(vi->channels - 1));
  if (info->submaps > 1) {
    oggpack_write(opb, 1, 1);
    oggpack_write(opb, static_cast<uint32_t>(info->submaps - 1), 4);
  } else {
    oggpack_write(opb, 0, 1);
  }
  if (info->coupling_steps > 0) {
    oggpack_write(opb, 1, 1);
    oggpack_write(opb, static_cast<uint32_t>(info->coupling_steps - 1), 8);
    for (int i = 0; i < info->coupling_steps; i++) {
      oggpack_write(opb, static_cast<uint32_t>(info->coupling_mag[i]), cb);
      oggpack_write(opb, static_cast<uint32_t>(info->coupling_ang[i]), cb);
    }
  } else {
    oggpack_write(opb, 0, 1);
  }
  oggpack_write(opb, 0, 2);
  // With a single submap the list is left out, and the reader's zeroed record already sends each
  // channel to submap 0.
  if (info->submaps > 1)
    for (int i = 0; i < vi->channels; i++) oggpack_write(opb, static_cast<uint32_t>(info->chmuxlist[i]), 4);
  for (int i = 0; i < info->submaps; i++) {
    // A placeholder byte that the reader discards; dropping it would shift the floor and residue
    // numbers.
    oggpack_write(opb, 0, 8);
    oggpack_write(opb, static_cast<uint32_t>(info->floorsubmap[i]), 8);
    oggpack_write(opb, static_cast<uint32_t>(info->residuesubmap[i]), 8);
  }
}

// Returns a record the caller owns and releases with mapping0_free_info, or null on any malformed
// field. The floor and residue counts in the setup must be known by now, since the submap numbers
// are checked against them.
void *mapping0_unpack(vorbis_info *vi, oggpack *opb) {
  codec_setup_info *ci = setup_of(vi);
  // Zeroed memory matters: coupling_steps and chmuxlist keep their zeros when the header omits
  // them.
  auto *info = static_cast<vorbis_info_mapping0 *>(std::calloc(1, sizeof(vorbis_info_mapping0)));
  if (!info) return nullptr;
  auto fail = [info]() -> void * {
    mapping0_free_info(info);
    return nullptr;
  };
  if (vi->channels <= 0) return fail();

  int b = oggpack_read(opb, 1);
  if (b < 0) return fail();
  if (b) {
    // A read past the end yields -1, which becomes 0 here and is caught by the next test.
    info->submaps = oggpack_read(opb, 4) + 1;
    if (info->submaps <= 0) return fail();
  } else {
    info->submaps = 1;
  }

  b = oggpack_read(opb, 1);
  if (b < 0) return fail();
  if (b) {
    info->coupling_steps = oggpack_read(opb, 8) + 1;
    if (info->coupling_steps <= 0) return fail();
    const int cb = _ilog(static_cast<uint32_t>(vi->channels - 1));
    for (int i = 0; i < info->coupling_steps; i++) {
      int testM = info->coupling_mag[i] = oggpack_read(opb, cb);
      int testA = info->coupling_ang[i] = oggpack_read(opb, cb);
      // The two indices must differ and lie below the channel count, so a mono stream cannot carry
      // a coupling step. Later code indexes the channel arrays with them unchecked.
      if (testM < 0 || testA < 0 || testM == testA || testM >= vi->channels || testA >= vi->channels) return fail();
    }
  }

  // Rejects set reserved bits as well as the -1 of an exhausted packet.
  if (oggpack_read(opb, 2) != 0) return fail();

  if (info->submaps > 1) {
    for (int i = 0; i < vi->channels; i++) {
      info->chmuxlist[i] = oggpack_read(opb, 4);
      if (info->chmuxlist[i] < 0 || info->chmuxlist[i] >= info->submaps) return fail();
    }
  }
  for (int i = 0; i < info->submaps; i++) {
    oggpack_read(opb, 8);  // unused time submap
    info->floorsubmap[i] = oggpack_read(opb, 8);
    if (info->floorsubmap[i] < 0 || info->floorsubmap[i] >= ci->floors) return fail();
    info->residuesubmap[i] = oggpack_read(opb, 8);
    if (info->residuesubmap[i] < 0 || info->residuesubmap[i] >= ci->residues) return fail();
  }
  return info;
}

// Needs vb->W set and vb->pcm allocated. Scratch memory is obtained before the first bit is read,
// and failure to get it is the only error returned; a channel without a floor is not an error.
int mapping0_inverse(vorbis_block *vb, void *l) {
  vorbis_dsp *vd = vb->vd;
  vorbis_info *vi = vd->vi;
  codec_setup_info *ci = setup_of(vi);
  auto *b = static_cast<private_state *>(vd->backend_state);
  auto *info = static_cast<vorbis_info_mapping0 *>(l);
  // Floors and residues are decoded at the full block size even at half rate, so that every residue
  // pass reads its own bits; only the transform (sized at set-up) keeps the lower half of the spectrum.
  const int n = vb->pcmend = ci->blocksizes[vb->W];
  const int channels = vi->channels;

  auto **pcmbundle = static_cast<float **>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(float *) * channels)));
  auto *zerobundle = static_cast<int *>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(int) * channels)));
  auto *nonzero = static_cast<int *>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(int) * channels)));
  auto **floormemo = static_cast<void **>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(void *) * channels)));
  if (!pcmbundle || !zerobundle || !nonzero || !floormemo) return OV_INTERNAL_ERROR;

  for (int i = 0; i < channels; i++) {
    int submap = info->chmuxlist[i];
    int floorno = info->floorsubmap[submap];
    // The floors of all channels precede the residues in the packet, so they are read here and
    // kept in floormemo until inverse2. A null memo marks a channel without a floor.
    floormemo[i] = _floor_P[ci->floor_type[floorno]]->inverse1(vb, b->flr[floorno]);
    nonzero[i] = floormemo[i] ? 1 : 0;
    std::memset(vb->pcm[i], 0, sizeof(float) * (n / 2));
  }

  // Either member of a pair needs both residues to be rebuilt, so one active channel activates
  // both. Step order counts: for pairs (0,1) then (1,2), an active channel 0 marks all three,
  // while an active channel 2 marks only 1 and 2.
  for (int i = 0; i < info->coupling_steps; i++) {
    if (nonzero[info->coupling_mag[i]] || nonzero[info->coupling_ang[i]]) {
      nonzero[info->coupling_mag[i]] = 1;
      nonzero[info->coupling_ang[i]] = 1;
    }
  }

  // Gathers each submap's channels in channel order: a chmuxlist of 0, 1, 0 gives submap 0
  // channels 0 and 2. Despite its name, zerobundle holds 1 for a channel that is active.
  for (int i = 0; i < info->submaps; i++) {
    int ch_in_bundle = 0;
    for (int j = 0; j < channels; j++) {
      if (info->chmuxlist[j] == i) {
        zerobundle[ch_in_bundle] = nonzero[j];
        pcmbundle[ch_in_bundle++] = vb->pcm[j];
      }
    }
    int resno = info->residuesubmap[i];
    _residue_P[ci->residue_type[resno]]->inverse(vb, b->residue[resno], pcmbundle, zerobundle, ch_in_bundle);
  }

  // Steps are undone last to first, because a channel may take part in several and a later step
  // worked on the result of an earlier one.
  for (int i = info->coupling_steps - 1; i >= 0; i--)
    mapping0_uncouple(vb->pcm[info->coupling_mag[i]], vb->pcm[info->coupling_ang[i]], n / 2);

  // The floor belongs to the individual channels, so it can be applied only after uncoupling has
  // restored them.
  for (int i = 0; i < channels; i++) {
    int floorno = info->floorsubmap[info->chmuxlist[i]];
    _floor_P[ci->floor_type[floorno]]->inverse2(vb, b->flr[floorno], floormemo[i], vb->pcm[i]);
  }

  for (int i = 0; i < channels; i++) mdct_backward(&b->transform[vb->W], vb->pcm[i], vb->pcm[i]);
  return 0;
}

// Asks for at least one element, so that an empty array is not a zero-byte request and null can be
// treated as failure.
template <class T> T *block_array(vorbis_block *vb, int count) {
  return static_cast<T *>(_vorbis_block_alloc(vb, static_cast<int32_t>(sizeof(T) * (count > 0 ? count : 1))));
}

// Works in three stages: transforms and peak levels for all channels, then masks and floor fits,
// then one pass per packet. It overwrites vb->pcm throughout, and returns -1 for a floor other
// than type 1 or a residue type lacking encoder functions.
int mapping0_forward(vorbis_block *vb) {
  vorbis_dsp *vd = vb->vd;
  vorbis_info *vi = vd->vi;
  codec_setup_info *ci = setup_of(vi);
  private_state *b = backend_of(vd);
  vorbis_block_internal *vbi = internal_of(vb);
  const int n = vb->pcmend;
  const int half = n / 2;
  const int channels = vi->channels;
  const int modenumber = vb->W;
  auto *info = static_cast<vorbis_info_mapping0 *>(ci->map_param[ci->mode_param[modenumber]->mapping]);
  // Long blocks use the tables two entries further on: blocktype 1 selects entry 1 for a short
  // block and entry 3 for a long one.
  const psy_lookup *psy_look = b->psy + vbi->blocktype + (vb->W ? 2 : 0);
  const psy_global_params *gi = &ci->psy_g_param;
  const bool managed = vorbis_bitrate_managed(vb);

  auto *nonzero = block_array<int>(vb, channels);
  auto **gmdct = block_array<float *>(vb, channels);
  auto **iwork = block_array<int32_t *>(vb, channels);
  auto ***floor_posts = block_array<int32_t **>(vb, channels);
  auto *local_ampmax = block_array<float>(vb, channels);
  auto **couple_bundle = block_array<float *>(vb, channels);
  auto *zerobundle = block_array<int>(vb, channels);
  auto *sortindex = block_array<partition_order>(vb, channels);
  float *noise = block_array<float>(vb, half);
  float *tone = block_array<float>(vb, half);
  float *mdct_scratch = block_array<float>(vb, n);
  if (!nonzero || !gmdct || !iwork || !floor_posts || !local_ampmax || !couple_bundle || !zerobundle || !sortindex ||
      !noise || !tone || !mdct_scratch)
    return OV_INTERNAL_ERROR;

  vb->mode = modenumber;
  float global_ampmax = vbi->ampmax;
  const float scale = 4.f / n;
  const float scale_dB = todB(scale) + .345f;
  for (int i = 0; i < channels; i++) {
    float *pcm = vb->pcm[i];
    float *logfft = pcm;
    gmdct[i] = block_array<float>(vb, half);
    iwork[i] = block_array<int32_t>(vb, half);
    floor_posts[i] = block_array<int32_t *>(vb, kPacketBlobs);
    if (!gmdct[i] || !iwork[i] || !floor_posts[i]) return OV_INTERNAL_ERROR;
    std::memset(floor_posts[i], 0, sizeof(int32_t *) * kPacketBlobs);

    // The window is applied in place first, and the MDCT must take its input before the FFT
    // overwrites the same samples.
    _vorbis_apply_window(pcm, b->window, ci->blocksizes, vb->lW, vb->W, vb->nW);
    mdct_forward_work(&b->transform[vb->W], pcm, gmdct[i], mdct_scratch);
    drft_forward(&b->fft_look[vb->W], pcm);

    // Log power spectrum, written over the FFT as it is read (index (j + 1) / 2 never passes j).
    logfft[0] = scale_dB + todB(pcm[0]) + .345f;
    local_ampmax[i] = logfft[0];
    // Combines FFT values in pairs: for n = 8, j = 1, 3, 5 fill entries 1, 2, 3, which with entry
    // 0 makes half = 4.
    for (int j = 1; j < n - 1; j += 2) {
      const float temp = scale_dB + .5f * todB(pcm[j] * pcm[j] + pcm[j + 1] * pcm[j + 1]) + .345f;
      logfft[(j + 1) >> 1] = temp;
      if (temp > local_ampmax[i]) local_ampmax[i] = temp;
    }
    if (local_ampmax[i] > 0.f) local_ampmax[i] = 0.f;
    if (local_ampmax[i] > global_ampmax) global_ampmax = local_ampmax[i];
  }

  // A separate loop, because tone masking needs global_ampmax, which is final only after every
  // channel has been transformed.
  for (int i = 0; i < channels; i++) {
    const int submap = info->chmuxlist[i];
    const int floorno = info->floorsubmap[submap];
    float *mdct = gmdct[i];
    float *logfft = vb->pcm[i];
    float *logmdct = logfft + half;
    // The mask shares storage with logfft, so the tone mask, its last reader, has to be computed
    // before the first mix. Later mixes work from noise and tone.
    float *logmask = logfft;
    for (int j = 0; j < half; j++) logmdct[j] = todB(mdct[j]) + .345f;
    if (!_vp_noisemask(vb, psy_look, logmdct, noise)) return OV_INTERNAL_ERROR;
    if (!_vp_tonemask(vb, psy_look, logfft, tone, global_ampmax, local_ampmax[i])) return OV_INTERNAL_ERROR;
    _vp_offset_and_mix(psy_look, noise, tone, 1, logmask, mdct, logmdct);
    if (ci->floor_type[floorno] != 1) return -1;
    auto *look = static_cast<vorbis_look_floor1 *>(b->flr[floorno]);
    int32_t **posts = floor_posts[i];
    posts[kOwnBlob] = floor1_fit(vb, look, logmdct, logmask);
    // Without a fit at kOwnBlob the other entries stay null from the earlier clearing, so the
    // channel has no floor in any packet.
    if (managed && posts[kOwnBlob]) {
      _vp_offset_and_mix(psy_look, noise, tone, 2, logmask, mdct, logmdct);
      posts[kPacketBlobs - 1] = floor1_fit(vb, look, logmdct, logmask);
      _vp_offset_and_mix(psy_look, noise, tone, 0, logmask, mdct, logmdct);
      posts[0] = floor1_fit(vb, look, logmdct, logmask);
      // Weights are fractions of 65536, so a packet halfway between two fits gets 32768. The upper
      // loop divides by kOwnBlob too, which counts on equally many steps above and below it.
      for (int k = 1; k < kOwnBlob; k++)
        posts[k] = floor1_interpolate_fit(vb, look, posts[0], posts[kOwnBlob], k * 65536 / kOwnBlob);
      for (int k = kOwnBlob + 1; k < kPacketBlobs - 1; k++)
        posts[k] = floor1_interpolate_fit(vb, look, posts[kOwnBlob], posts[kPacketBlobs - 1],
                                          (k - kOwnBlob) * 65536 / kOwnBlob);
    }
  }
  vbi->ampmax = global_ampmax;

  float **mag_memo = nullptr;
  partition_order *mag_sort = nullptr;
  if (info->coupling_steps) {
    mag_memo = _vp_quantize_couple_memo(vb, gi, psy_look, info, gmdct);
    if (!mag_memo) return OV_INTERNAL_ERROR;
    mag_sort = _vp_quantize_couple_sort(vb, psy_look, info, mag_memo);
  }
  const psy_params *pv = psy_look->vi;
  const bool normalise = pv->normal_channel_p && pv->normal_partition > 0;
  // The ordering depends on the unquantised spectrum alone, so it is worked out once and shared by
  // all packet passes.
  if (normalise) {
    const int start = std::clamp<int>(pv->normal_start, 0, half);
    for (int i = 0; i < channels; i++) {
      int32_t *index = block_array<int32_t>(vb, half - start);
      if (!index) return OV_INTERNAL_ERROR;
      sortindex[i] = _vp_partition_order(gmdct[i], index, start, pv->normal_partition, half);
    }
  }

  const int first_pass = managed ? 0 : kOwnBlob;
  const int last_pass = managed ? kPacketBlobs - 1 : kOwnBlob;
  for (int k = first_pass; k <= last_pass; k++) {
    oggpack *opb = vbi->packetblob[k];
    const int lowpass = gi->sliding_lowpass[vb->W][k];
    oggpack_write(opb, 0, 1);
    oggpack_write(opb, static_cast<uint32_t>(modenumber), b->modebits);
    // Only long blocks record their neighbours' sizes.
    if (vb->W) {
      oggpack_write(opb, static_cast<uint32_t>(vb->lW), 1);
      oggpack_write(opb, static_cast<uint32_t>(vb->nW), 1);
    }
    for (int i = 0; i < channels; i++) {
      const int floorno = info->floorsubmap[info->chmuxlist[i]];
      // The block's samples are no longer needed, so pcm is scratch: the floor-free spectrum goes
      // in the lower half and the values for the residue coder in the upper. Each pass starts
      // again from gmdct.
      float *res = vb->pcm[i];
      nonzero[i] = floor1_encode(opb, vb, static_cast<vorbis_look_floor1 *>(b->flr[floorno]), floor_posts[i][k],
                                 iwork[i]);
      _vp_remove_floor(psy_look, gmdct[i], iwork[i], res, lowpass);
      _vp_noise_normalize(psy_look, res, res + half, normalise ? &sortindex[i] : nullptr);
    }
    // Runs after the channel loop because a pair needs both channels' spectra and nonzero flags,
    // and before the residues are collected.
    if (info->coupling_steps) _vp_couple(k, gi, psy_look, info, vb->pcm, mag_memo, mag_sort, iwork, nonzero, lowpass);

    for (int i = 0; i < info->submaps; i++) {
      const int resnum = info->residuesubmap[i];
      const vorbis_info_residue_funcs *funcs = _residue_P[ci->residue_type[resnum]];
      if (!funcs->classify || !funcs->forward) return -1;
      auto collect = [&] {
        int count = 0;
        for (int j = 0; j < channels; j++) {
          if (info->chmuxlist[j] != i) continue;
          zerobundle[count] = nonzero[j];
          couple_bundle[count++] = vb->pcm[j] + half;
        }
        return count;
      };
      int ch_in_bundle = collect();
      int32_t **classifications = funcs->classify(vb, b->residue[resnum], couple_bundle, zerobundle, ch_in_bundle);
      // Collected again so that forward gets the complete bundle, whatever classify did to the two
      // arrays.
      ch_in_bundle = collect();
      funcs->forward(opb, vb, b->residue[resnum], couple_bundle, zerobundle, ch_in_bundle, classifications);
    }
  }
  return 0;
}

}  // namespace

// Entries are positional and must follow the member order of vorbis_info_mapping_funcs.
const vorbis_info_mapping_funcs lossycodec::mapping0_exportbundle = {
    &mapping0_pack, &mapping0_unpack, &mapping0_free_info, &mapping0_forward, &mapping0_inverse,
};
