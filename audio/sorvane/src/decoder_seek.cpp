// Seeking: the entry checks, the filter that hands out only the frame holding the target (trimmed to
// start there), the native search guided by STREAMINFO and the seek table, and the Ogg search.
#include <cstring>

#include "decoder_private.h"

namespace {

// The limit works out at 131070 samples. seek_ogg decodes straight on while the target lies no
// further than this past the last frame, and probes again when it lies beyond.
constexpr FLAC__uint64 kMaxBlockSpan = 2 * 65535;  // a target this far ahead is reached by seeking, not reading

// A decoder in an error state, SEEK_ERROR included, is refused, so after a failed seek the state
// has to change before another seek can start. END_OF_STREAM is accepted because seeking back from
// the end is ordinary use.
bool seekable_state(FLAC__StreamDecoderState s) {
  switch (s) {
    case FLAC__STREAM_DECODER_SEARCH_FOR_METADATA:
    case FLAC__STREAM_DECODER_READ_METADATA:
    case FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC:
    case FLAC__STREAM_DECODER_READ_FRAME:
    case FLAC__STREAM_DECODER_END_OF_STREAM: return true;
    default: return false;
  }
}

bool past_total(const FLAC__StreamDecoder *decoder, FLAC__uint64 sample) {
  // A total of 0 means unknown, and then no sample is refused. With a total of 1000, sample 999
  // passes and 1000 does not.
  const FLAC__uint64 total = FLAC__stream_decoder_get_total_samples(decoder);
  return total > 0 && sample >= total;
}

// Seek, flush, then decode one frame from there. false: the seek or the decode failed (SEEK_ERROR set).
bool probe(FLAC__StreamDecoder *decoder, FLAC__uint64 pos) {
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  if (p->seek_callback(decoder, pos, p->client_data) != FLAC__STREAM_DECODER_SEEK_STATUS_OK) {
    decoder->protected_->state = FLAC__STREAM_DECODER_SEEK_ERROR;
    return false;
  }
  if (!FLAC__stream_decoder_flush(decoder)) {
    decoder->protected_->state = FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR;
    return false;
  }
  // This only positions the decoder. Since pos may fall inside a frame, the decoder is left
  // looking for the next sync, and the callers follow up with decode_one.
  decoder->protected_->state = FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC;
  return true;
}

bool decode_one(FLAC__StreamDecoder *decoder) {
  if (!FLAC__stream_decoder_process_single(decoder)) {
    decoder->protected_->state = FLAC__STREAM_DECODER_SEEK_ERROR;
    return false;
  }
  return true;
}

// The frame-size guess grows without wrapping, so a wide window is still narrowed.
FLAC__uint32 saturated(FLAC__uint64 bytes) {
  // A plain cast would keep the low 32 bits, so 2^32 + 16 bytes would shrink to a guess of 16.
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<FLAC__uint32>(bytes);
}

bool seek_error(FLAC__StreamDecoder *decoder) {
  decoder->protected_->state = FLAC__STREAM_DECODER_SEEK_ERROR;
  return false;
}

}  // namespace

namespace sorvane {

// While seeking, frames are only recorded in last_frame for the search loops, until one holds
// target_sample. Clearing is_seeking here is how those loops learn that the target was found and
// has already gone to the client.
FLAC__StreamDecoderWriteStatus write_audio_frame(FLAC__StreamDecoder *decoder, const FLAC__Frame *frame,
                                                 const FLAC__int32 *const buffer[]) {
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  if (p->is_seeking) {
    const FLAC__uint64 first = frame->header.number.sample_number;
    const FLAC__uint64 next = first + frame->header.blocksize;
    p->got_a_frame = true;
    p->last_frame = *frame;
    // The frame covers first up to but not including next. With first 4096, blocksize 4096 and
    // target 5000, delta is 904 and the client gets 3192 samples numbered from 5000.
    if (first <= p->target_sample && p->target_sample < next) {
      p->is_seeking = false;
      const auto delta = static_cast<unsigned>(p->target_sample - first);
      if (delta == 0) return p->write_callback(decoder, frame, buffer, p->client_data);
      const FLAC__int32 *shifted[FLAC__MAX_CHANNELS];
      // The channel pointers move forward instead of the samples being copied. The shortened
      // header goes into last_frame because frame is const.
      for (unsigned ch = 0; ch < frame->header.channels; ++ch) shifted[ch] = buffer[ch] + delta;
      p->last_frame.header.blocksize -= delta;
      p->last_frame.header.number.sample_number += delta;
      return p->write_callback(decoder, &p->last_frame, shifted, p->client_data);
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  if (!p->has_stream_info) p->do_md5_checking = false;
  // Sample widths are rounded up to whole bytes, so 20 bits count as 3.
  if (p->do_md5_checking && !FLAC__MD5Accumulate(&p->md5context, buffer, frame->header.channels,
                                                 frame->header.blocksize, (frame->header.bits_per_sample + 7) / 8))
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  return p->write_callback(decoder, frame, buffer, p->client_data);
}

// Narrows a window kept in bytes and samples together. Each probe picks a byte, decodes one frame
// from there and moves an end of the window accordingly, until write_audio_frame takes the
// target's frame. The bounds of both kinds must change together, or the interpolation would mix
// unrelated positions; only a probe that overshoots lowers the byte bound alone.
FLAC__bool seek_native(FLAC__StreamDecoder *decoder, FLAC__uint64 stream_length, FLAC__uint64 target_sample) {
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  const FLAC__StreamMetadata_StreamInfo &si = p->stream_info.data.stream_info;
  const FLAC__uint64 total = FLAC__stream_decoder_get_total_samples(decoder);
  FLAC__uint32 channels = decoder->protected_->channels, bps = decoder->protected_->bits_per_sample;
  if (channels == 0) channels = si.channels;
  if (bps == 0) bps = si.bits_per_sample;
  // The estimate decides how far before the interpolated byte a probe lands. Without known frame
  // sizes it assumes uncompressed audio: 4096 samples, 2 channels and 16 bits give 16384 + 64 =
  // 16448 bytes.
  FLAC__uint32 approx_bytes_per_frame;
  if (si.max_framesize > 0) {
    approx_bytes_per_frame = (si.max_framesize + si.min_framesize) / 2 + 1;
  } else if (si.min_blocksize == si.max_blocksize && si.min_blocksize > 0) {
    approx_bytes_per_frame = si.min_blocksize * channels * bps / 8 + 64;
  } else {
    approx_bytes_per_frame = 4096 * channels * bps / 8 + 64;
  }
  FLAC__uint64 lower_bound = p->first_frame_offset, upper_bound = stream_length;
  // With an unknown total the target itself serves as the upper sample, so without a seek table
  // the fraction is 1 and the first probe lands about one frame before the end.
  FLAC__uint64 lower_bound_sample = 0, upper_bound_sample = total > 0 ? total : target_sample;

  if (p->has_seek_table && p->seek_table.data.seek_table.points != nullptr) {
    const FLAC__StreamMetadata_SeekTable &st = p->seek_table.data.seek_table;
    // A point that lies past the stream's end is damage, not a bound.
    auto usable = [&](const FLAC__StreamMetadata_SeekPoint &pt) {
      // Testing lower_bound < stream_length first keeps the unsigned subtraction from wrapping,
      // and comparing with the difference avoids a sum that a huge stream_offset could overflow.
      return pt.sample_number != FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER && pt.frame_samples > 0 &&
             (total == 0 || pt.sample_number < total) && lower_bound < stream_length &&
             pt.stream_offset < stream_length - lower_bound;
    };
    // The lambda reads lower_bound by reference, so the new bounds are collected apart and both
    // scans judge points against the same start.
    FLAC__uint64 new_lower = lower_bound, new_lower_sample = lower_bound_sample;
    FLAC__uint64 new_upper = upper_bound, new_upper_sample = upper_bound_sample;
    // Scanning backwards finds the last usable point at or before the target, and the next loop
    // finds the first one after it. Both count on points in ascending order.
    for (FLAC__uint32 i = st.num_points; i-- > 0;) {
      if (usable(st.points[i]) && st.points[i].sample_number <= target_sample) {
        new_lower = p->first_frame_offset + st.points[i].stream_offset;
        new_lower_sample = st.points[i].sample_number;
        break;
      }
    }
    for (FLAC__uint32 i = 0; i < st.num_points; ++i) {
      if (usable(st.points[i]) && st.points[i].sample_number > target_sample) {
        new_upper = p->first_frame_offset + st.points[i].stream_offset;
        new_upper_sample = st.points[i].sample_number;
        break;
      }
    }
    // If the byte offsets contradict the sample order, both points are ignored and the whole
    // stream is searched.
    if (new_upper >= new_lower) {
      lower_bound = new_lower;
      lower_bound_sample = new_lower_sample;
      upper_bound = new_upper;
      upper_bound_sample = new_upper_sample;
    }
  }
  // Equal ends would be refused as an empty window at the top of the loop, as happens for target 0
  // with an unknown total.
  if (upper_bound_sample == lower_bound_sample) upper_bound_sample++;
  p->target_sample = target_sample;

  // On the first probe, a frame that reaches the upper sample may still serve as a bound. This
  // matters with an unknown total, where the upper sample may be just the target.
  bool first_seek = true;
  bool past_the_data = false;  // the last probe found no frame: the window's bytes do not match its samples
  for (;;) {
    if (lower_bound_sample >= upper_bound_sample || lower_bound > upper_bound) return seek_error(decoder);
    // For target 250000 between samples 0 and 1000000, and bytes 100 to 4000100, interpolation
    // gives byte 1000100. An estimate of 8000 moves the probe back to 992100, so that it tends to
    // meet the start of the target's frame and not its middle.
    const double fraction = static_cast<double>(target_sample - lower_bound_sample) /
                            static_cast<double>(upper_bound_sample - lower_bound_sample);
    // Halving finds where the data really ends in as many probes as the length has bits.
    FLAC__int64 pos = past_the_data
                          ? static_cast<FLAC__int64>(lower_bound + (upper_bound - lower_bound) / 2)
                          : static_cast<FLAC__int64>(lower_bound) +
                                static_cast<FLAC__int64>(fraction * static_cast<double>(upper_bound - lower_bound)) -
                                static_cast<FLAC__int64>(approx_bytes_per_frame);
    // The lower clamp comes last, so pos stays at lower_bound even when the byte window is empty
    // and upper_bound - 1 lies before it.
    if (pos >= static_cast<FLAC__int64>(upper_bound)) pos = static_cast<FLAC__int64>(upper_bound) - 1;
    if (pos < static_cast<FLAC__int64>(lower_bound)) pos = static_cast<FLAC__int64>(lower_bound);
    if (!probe(decoder, static_cast<FLAC__uint64>(pos))) return false;
    p->unparseable_frame_count = 0;
    if (!decode_one(decoder)) return false;
    if (!p->is_seeking) return true;
    const FLAC__uint64 this_sample = p->last_frame.header.number.sample_number;
    const FLAC__uint32 this_size = p->last_frame.header.blocksize;
    if (p->samples_decoded == 0 || (this_sample + this_size >= upper_bound_sample && !first_seek)) {
      if (static_cast<FLAC__uint64>(pos) == lower_bound) return seek_error(decoder);
      // No frame at or after pos holds the target, so its frame starts before pos: a length or seek point
      // past the real end cannot keep the window wide.
      upper_bound = static_cast<FLAC__uint64>(pos);
      past_the_data = p->samples_decoded == 0;
      // Doubling the estimate, say from 5000 to 10000 bytes, pushes the next interpolated probe
      // further back.
      approx_bytes_per_frame = approx_bytes_per_frame == 0 ? 16 : saturated(FLAC__uint64{approx_bytes_per_frame} * 2);
      continue;
    }
    first_seek = false;
    past_the_data = false;
    if (this_sample < lower_bound_sample) return seek_error(decoder);
    FLAC__uint64 here;
    // The decode position lies just behind the decoded frame, and either branch below uses it as
    // the new edge of the window.
    if (!FLAC__stream_decoder_get_decode_position(decoder, &here)) return seek_error(decoder);
    if (target_sample < this_sample) {
      upper_bound_sample = this_sample + this_size;
      upper_bound = here;
      // The estimate now follows what was measured: a frame ending 3000 bytes after pos gives
      // 2016.
      approx_bytes_per_frame = saturated(2 * (upper_bound - static_cast<FLAC__uint64>(pos)) / 3 + 16);
    } else {
      // The frame neither held the target nor starts after it, so the target is at or beyond this
      // end. That keeps target_sample - lower_bound_sample from wrapping.
      lower_bound_sample = this_sample + this_size;
      lower_bound = here;
      approx_bytes_per_frame = saturated(2 * (lower_bound - static_cast<FLAC__uint64>(pos)) / 3 + 16);
    }
  }
}

// Narrows a window between probe positions, then decodes forward once the target is near.
// left_sample stays at or below the target and right_sample above it, so the fraction's divisor
// cannot be zero.
FLAC__bool seek_ogg(FLAC__StreamDecoder *decoder, FLAC__uint64 stream_length, FLAC__uint64 target_sample) {
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  FLAC__uint64 left_pos = 0, right_pos = stream_length;
  FLAC__uint64 left_sample = 0, right_sample = FLAC__stream_decoder_get_total_samples(decoder);
  unsigned binary_after = 2;
  if (right_sample == 0) {
    right_sample = ~FLAC__uint64{0};
    // Interpolating against an unknown total would be meaningless, so every probe halves the byte
    // range. With a known total, iterations 0 and 1 may interpolate and later ones halve.
    binary_after = 0;
  }
  p->target_sample = target_sample;
  FLAC__uint64 this_sample = 0;
  bool after_a_frame = false;  // the decoder stands right after the frame that starts at this_sample
  bool reading_on = false;  // no probe can get nearer: decode on to the target
  for (unsigned iteration = 0;; ++iteration) {
    FLAC__uint64 pos = 0;
    bool did_a_seek = false;
    if (!reading_on && (!after_a_frame || this_sample > target_sample || target_sample - this_sample > kMaxBlockSpan)) {
      if (iteration >= binary_after) {
        pos = (left_pos + right_pos) / 2;
      } else {
        const double fraction = static_cast<double>(target_sample - left_sample) /
                                static_cast<double>(right_sample - left_sample);
        pos = left_pos + static_cast<FLAC__uint64>(fraction * static_cast<double>(right_pos - left_pos));
      }
      if (!probe(decoder, pos)) return false;
      did_a_seek = true;
    }
    // Cleared before each decode because a decode can succeed at the end of the stream without
    // delivering a frame, and last_frame would then be stale.
    p->got_a_frame = false;
    if (!decode_one(decoder)) return false;
    if (!p->got_a_frame) {
      if (!did_a_seek || right_pos == pos) return seek_error(decoder);
      // Nothing after pos: the last frame starts before it.
      right_pos = pos;
      binary_after = 0;
      after_a_frame = false;
      continue;
    }
    if (!p->is_seeking) return true;
    this_sample = p->last_frame.header.number.sample_number;
    after_a_frame = true;
    if (!did_a_seek) {
      // Decoding on passed the target without landing on it: a frame is missing.
      if (reading_on && this_sample > target_sample) return seek_error(decoder);
      continue;
    }
    if (this_sample <= target_sample) {
      left_sample = this_sample;
      // The same position again: no probe gets nearer, so the target is decoded on to from here.
      if (left_pos == pos) reading_on = true;
      left_pos = pos;
    } else {
      right_sample = this_sample;
      if (right_pos == pos) return seek_error(decoder);
      right_pos = pos;
    }
  }
}

}  // namespace sorvane

extern "C" {

FLAC__bool FLAC__stream_decoder_seek_absolute(FLAC__StreamDecoder *decoder, FLAC__uint64 sample) {
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  if (!seekable_state(decoder->protected_->state) || p->seek_callback == nullptr || past_total(decoder, sample))
    return false;
  p->is_seeking = true;
  // The MD5 covers the whole stream from its first sample, so it cannot be checked once samples
  // are skipped.
  p->do_md5_checking = false;
  FLAC__uint64 length;
  if (p->length_callback(decoder, &length, p->client_data) != FLAC__STREAM_DECODER_LENGTH_STATUS_OK) {
    p->is_seeking = false;
    return false;
  }
  const FLAC__StreamDecoderState state = decoder->protected_->state;
  if (state == FLAC__STREAM_DECODER_SEARCH_FOR_METADATA || state == FLAC__STREAM_DECODER_READ_METADATA) {
    // The total may become known only when the metadata is read, so the range check is repeated
    // here.
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder) || past_total(decoder, sample)) {
      p->is_seeking = false;
      return false;
    }
  }
  const FLAC__bool ok = p->is_ogg ? sorvane::seek_ogg(decoder, length, sample)
                                  : sorvane::seek_native(decoder, length, sample);
  // Cleared after a failure too, or write_audio_frame would keep swallowing ordinary frames until
  // one held the old target.
  p->is_seeking = false;
  return ok;
}

}  // extern "C"
