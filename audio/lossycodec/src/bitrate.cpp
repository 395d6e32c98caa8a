// Bitrate management: with a reservoir, each block's pass is stepped down or up from a slowly moving
// choice until the average reservoir keeps its fill, then forced within the minimum and maximum by the
// second reservoir, truncating or padding the packet as the last resort. Without one, pass 7 goes out.
#include "bitrate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using namespace lossycodec;

namespace {

// Converts bits per second into bits for one short block, rounded to nearest: 128000 bit/s with
// 128 half-samples at 44100 Hz gives 371.52, so 372. A negative setting becomes 0, which
// vorbis_bitrate_addblock takes as no limit; the upper clamp leaves headroom for its
// multiplication by short_per_long.
int32_t bits_per_short_block(int32_t rate_setting, int halfsamples, int32_t rate) {
  const double bits = std::floor(static_cast<double>(rate_setting) * halfsamples / rate + .5);
  return static_cast<int32_t>(std::clamp(bits, 0., static_cast<double>(INT_MAX / 64)));
}

int32_t packet_bits(vorbis_block_internal *vbi, int choice) { return oggpack_bytes(vbi->packetblob[choice]) * 8; }

// The pass nearest the floating choice, always one of the candidates.
int nearest_pass(double x) {
  return static_cast<int>(std::floor(std::clamp(x, 0., static_cast<double>(kPacketBlobs - 1)) + .5));
}

}  // namespace

// Leaves the state all zero, hence unmanaged, unless there is both a reservoir and a sample rate.
void lossycodec::vorbis_bitrate_init(vorbis_info *vi, bitrate_state *bm) {
  const codec_setup_info *ci = setup_of(vi);
  const bitrate_settings *bi = &ci->bi;
  std::memset(bm, 0, sizeof(*bm));
  if (bi->reservoir_bits <= 0 || vi->rate <= 0) return;
  const int halfsamples = ci->blocksizes[0] >> 1;
  bm->short_per_long = ci->blocksizes[1] / ci->blocksizes[0];
  bm->managed = 1;
  bm->avg_bitsper = bits_per_short_block(bi->avg_rate, halfsamples, vi->rate);
  bm->min_bitsper = bits_per_short_block(bi->min_rate, halfsamples, vi->rate);
  bm->max_bitsper = bits_per_short_block(bi->max_rate, halfsamples, vi->rate);
  bm->avgfloat = kOwnBlob;
  // Both reservoirs start at their resting level, so early blocks can borrow as well as save:
  // 100000 bits with a bias of 0.25 starts at 25000.
  const int32_t desired_fill = static_cast<int32_t>(bi->reservoir_bits * bi->reservoir_bias);
  bm->minmax_reservoir = desired_fill;
  bm->avg_reservoir = desired_fill;
}

int lossycodec::vorbis_bitrate_clear(bitrate_state *bm) {
  std::memset(bm, 0, sizeof(*bm));
  return 0;
}

int lossycodec::vorbis_bitrate_managed(vorbis_block *vb) {
  vorbis_dsp *vd = vb->vd;
  private_state *b = vd ? backend_of(vd) : nullptr;
  return b && b->bms.managed ? 1 : 0;
}

extern "C" {

// Takes one block and keeps a pointer to it until vorbis_bitrate_flushpacket hands its packet out.
int vorbis_bitrate_addblock(vorbis_block *vb) {
  if (!vb || !vb->vd || !vb->vd->backend_state || !vb->internal) return OV_BAD_ARGUMENT;
  vorbis_block_internal *vbi = internal_of(vb);
  vorbis_dsp *vd = vb->vd;
  bitrate_state *bm = &backend_of(vd)->bms;
  vorbis_info *vi = vd->vi;
  const codec_setup_info *ci = setup_of(vi);
  const bitrate_settings *bi = &ci->bi;

  if (!bm->managed) {
    // Unmanaged, a second block is refused until the first has been flushed.
    if (bm->vb) return -1;
    bm->vb = vb;
    return 0;
  }
  bm->vb = vb;

  int choice = nearest_pass(bm->avgfloat);
  int32_t this_bits = packet_bits(vbi, choice);
  const int per = vb->W ? bm->short_per_long : 1;
  const int32_t min_target_bits = bm->min_bitsper * per;
  const int32_t max_target_bits = bm->max_bitsper * per;
  const int32_t avg_target_bits = bm->avg_bitsper * per;
  const int samples = ci->blocksizes[vb->W] >> 1;
  const int32_t desired_fill = static_cast<int32_t>(bi->reservoir_bits * bi->reservoir_bias);

  if (bm->avg_bitsper > 0) {
    const double slewlimit = 15. / bi->slew_damp;
    // The average reservoir's level if this block went out at this_bits; captured by reference, so
    // it follows each step of the loops below.
    auto excess = [&] { return static_cast<int64_t>(bm->avg_reservoir) + this_bits - avg_target_bits; };
    if (excess() > desired_fill) {
      // Stepping stops once the block itself is within its target. With level and desired fill
      // 25000, target 3000 and passes of 3600, 3200 and 2900 bits, the level goes 25600, 25200,
      // 24900 and the third is kept.
      while (choice > 0 && this_bits > avg_target_bits && excess() > desired_fill)
        this_bits = packet_bits(vbi, --choice);
    } else if (excess() < desired_fill) {
      while (choice + 1 < kPacketBlobs && this_bits < avg_target_bits && excess() < desired_fill)
        this_bits = packet_bits(vbi, ++choice);
    }
    // The wanted move as passes per second, limited so quality drifts rather than jumps. From 7
    // towards 5 over 1024 samples at 44100 Hz is about -86; a damp of 1.5 limits it to -10, so
    // avgfloat becomes 6.77 and pass 7 still goes out.
    double slew = std::floor(choice - bm->avgfloat + .5) / samples * vi->rate;
    slew = std::clamp(slew, -slewlimit, slewlimit);
    bm->avgfloat += slew / vi->rate * samples;
    choice = nearest_pass(bm->avgfloat);
    this_bits = packet_bits(vbi, choice);
  }

  if (bm->min_bitsper > 0 && this_bits < min_target_bits) {
    // A block below the minimum is acceptable while the reservoir can pay the shortfall. Running
    // out of passes leaves choice at kPacketBlobs, which is clamped before padding.
    while (bm->minmax_reservoir - (min_target_bits - this_bits) < 0) {
      if (++choice >= kPacketBlobs) break;
      this_bits = packet_bits(vbi, choice);
    }
  }
  if (bm->max_bitsper > 0 && this_bits > max_target_bits) {
    // The mirror case: the excess must fit in the reservoir's free space. A choice of -1 signals
    // that not even pass 0 fits.
    while (static_cast<int64_t>(bm->minmax_reservoir) + (this_bits - max_target_bits) > bi->reservoir_bits) {
      if (--choice < 0) break;
      this_bits = packet_bits(vbi, choice);
    }
  }

  if (choice < 0) {
    // Only pass 0 is left and it is still too large: what does not fit is cut off.
    const int64_t maxsize = std::max<int64_t>(
        (static_cast<int64_t>(max_target_bits) + bi->reservoir_bits - bm->minmax_reservoir) / 8, 1);
    bm->choice = choice = 0;
    if (oggpack_bytes(vbi->packetblob[choice]) > maxsize) {
      oggpack_writetrunc(vbi->packetblob[choice], static_cast<int32_t>(maxsize * 8));
      this_bits = packet_bits(vbi, choice);
    }
  } else {
    // Bytes needed for the reservoir to cover the rest, rounded up: a minimum of 4000 bits with
    // 1000 stored needs 375. A zero or negative result pads nothing.
    int64_t minsize = (static_cast<int64_t>(min_target_bits) - bm->minmax_reservoir + 7) / 8;
    choice = std::min(choice, kPacketBlobs - 1);
    bm->choice = choice;
    minsize -= oggpack_bytes(vbi->packetblob[choice]);
    while (minsize-- > 0) oggpack_write(vbi->packetblob[choice], 0, 8);
    // Read again because padding changes the size the reservoirs must account for.
    this_bits = packet_bits(vbi, choice);
  }

  if (bm->min_bitsper > 0 || bm->max_bitsper > 0) {
    if (bm->max_bitsper > 0 && this_bits > max_target_bits) {
      bm->minmax_reservoir += this_bits - max_target_bits;
    } else if (bm->min_bitsper > 0 && this_bits < min_target_bits) {
      // The difference is negative here, so the shortfall is drawn from the reservoir.
      bm->minmax_reservoir += this_bits - min_target_bits;
    } else if (bm->minmax_reservoir > desired_fill) {
      if (bm->max_bitsper > 0) {
        // Between the limits, the level drifts back to the desired fill without crossing it. At
        // 6000 with 5000 desired and a maximum of 4000, a 3500-bit block gives 5500, and a
        // 2000-bit one stops at 5000.
        bm->minmax_reservoir += this_bits - max_target_bits;
        bm->minmax_reservoir = std::max(bm->minmax_reservoir, desired_fill);
      } else {
        bm->minmax_reservoir = desired_fill;
      }
    } else {
      if (bm->min_bitsper > 0) {
        bm->minmax_reservoir += this_bits - min_target_bits;
        bm->minmax_reservoir = std::min(bm->minmax_reservoir, desired_fill);
      } else {
        bm->minmax_reservoir = desired_fill;
      }
    }
  }
  // Uses the final size, so bits forced by the limits, padding or truncation still steer later
  // blocks.
  if (bm->avg_bitsper > 0) bm->avg_reservoir += this_bits - avg_target_bits;
  return 0;
}

// Returns 1 when a block was waiting and 0 otherwise. A null op still releases the block,
// discarding its packet.
int vorbis_bitrate_flushpacket(vorbis_dsp *vd, ogg_packet *op) {
  if (!vd || !vd->backend_state) return 0;
  bitrate_state *bm = &backend_of(vd)->bms;
  vorbis_block *vb = bm->vb;
  if (!vb) return 0;
  if (op) {
    vorbis_block_internal *vbi = internal_of(vb);
    const int choice = vorbis_bitrate_managed(vb) ? bm->choice : kOwnBlob;
    op->packet = oggpack_get_buffer(vbi->packetblob[choice]);
    op->bytes = oggpack_bytes(vbi->packetblob[choice]);
    op->b_o_s = 0;
    op->e_o_s = vb->eofflag;
    op->granulepos = vb->granulepos;
    op->packetno = vb->sequence;
  }
  bm->vb = nullptr;
  return 1;
}

}  // extern "C"
