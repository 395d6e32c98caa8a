// Mapping 0: ties channels to submaps of one floor and one residue and lists the square-polar coupled
// pairs; its inverse turns the rest of an audio packet into the block's time-domain samples.
#include <cstdlib>
#include <cstring>

#include "backends.h"
#include "codec_internal.h"

using namespace lossycodec;

namespace {

void mapping0_free_info(void *i) {
  if (!i) return;
  std::memset(i, 0, sizeof(vorbis_info_mapping0));
  std::free(i);
}

void mapping0_pack(vorbis_info *vi, void *vm, oggpack *opb) {
  auto *info = static_cast<vorbis_info_mapping0 *>(vm);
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
  if (info->submaps > 1)
    for (int i = 0; i < vi->channels; i++) oggpack_write(opb, static_cast<uint32_t>(info->chmuxlist[i]), 4);
  for (int i = 0; i < info->submaps; i++) {
    oggpack_write(opb, 0, 8);
    oggpack_write(opb, static_cast<uint32_t>(info->floorsubmap[i]), 8);
    oggpack_write(opb, static_cast<uint32_t>(info->residuesubmap[i]), 8);
  }
}

void *mapping0_unpack(vorbis_info *vi, oggpack *opb) {
  codec_setup_info *ci = setup_of(vi);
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
      if (testM < 0 || testA < 0 || testM == testA || testM >= vi->channels || testA >= vi->channels) return fail();
    }
  }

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
    floormemo[i] = _floor_P[ci->floor_type[floorno]]->inverse1(vb, b->flr[floorno]);
    nonzero[i] = floormemo[i] ? 1 : 0;
    std::memset(vb->pcm[i], 0, sizeof(float) * (n / 2));
  }

  for (int i = 0; i < info->coupling_steps; i++) {
    if (nonzero[info->coupling_mag[i]] || nonzero[info->coupling_ang[i]]) {
      nonzero[info->coupling_mag[i]] = 1;
      nonzero[info->coupling_ang[i]] = 1;
    }
  }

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

  for (int i = info->coupling_steps - 1; i >= 0; i--) {
    float *pcmM = vb->pcm[info->coupling_mag[i]];
    float *pcmA = vb->pcm[info->coupling_ang[i]];
    for (int j = 0; j < n / 2; j++) {
      float mag = pcmM[j];
      float ang = pcmA[j];
      if (mag > 0) {
        if (ang > 0) {
          pcmM[j] = mag;
          pcmA[j] = mag - ang;
        } else {
          pcmA[j] = mag;
          pcmM[j] = mag + ang;
        }
      } else {
        if (ang > 0) {
          pcmM[j] = mag;
          pcmA[j] = mag + ang;
        } else {
          pcmA[j] = mag;
          pcmM[j] = mag - ang;
        }
      }
    }
  }

  for (int i = 0; i < channels; i++) {
    int floorno = info->floorsubmap[info->chmuxlist[i]];
    _floor_P[ci->floor_type[floorno]]->inverse2(vb, b->flr[floorno], floormemo[i], vb->pcm[i]);
  }

  for (int i = 0; i < channels; i++) mdct_backward(&b->transform[vb->W], vb->pcm[i], vb->pcm[i]);
  return 0;
}

}  // namespace

const vorbis_info_mapping_funcs lossycodec::mapping0_exportbundle = {
    &mapping0_pack,
    &mapping0_unpack,
    &mapping0_free_info,
    &mapping0_inverse,
};
