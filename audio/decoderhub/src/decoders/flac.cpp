// The FLAC decoder: native FLAC through sorvane's stream decoder, which pulls the sample's stream through
// eight callbacks and pushes each frame into the decoder's buffer; one hub read decodes one frame.
#include <cstdlib>

#include "hub_internal.h"
#include "sorvane.h"

namespace {

using namespace tone;

// The client pointer given to each callback. It ties the decoder to the sample and carries results
// from the callbacks back to flac_open, flac_read and flac_seek, which can't get them as return
// values.
struct Tone_FlacPrivate {
  FLAC__StreamDecoder *decoder;
  SDL_RWops *stream;
  Tone_Sample *sample;
  // Output bytes of the frame now in the buffer. It is zeroed before each decode or seek, so a
  // nonzero value means that cb_write has delivered a frame.
  uint32_t frame_bytes;
  uint8_t seen_streaminfo;
  // Meaningful only while the sample has TONE_SAMPLEFLAG_CANSEEK; flac_open sets the two together.
  uint32_t stream_length;
  // A seek hands the frame holding the target to the write callback: the next read returns it.
  uint8_t frame_pending;
};

Tone_FlacPrivate *state_of(void *client) { return static_cast<Tone_FlacPrivate *>(client); }

FLAC__StreamDecoderReadStatus cb_read(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes, void *client) {
  Tone_FlacPrivate *f = state_of(client);
  // SDL_RWread takes its count as an int here, so a larger request is cut down; the decoder learns
  // the real amount through *bytes.
  const int want = *bytes > INT32_MAX ? INT32_MAX : static_cast<int>(*bytes);
  const int got = SDL_RWread(f->stream, buffer, 1, want);
  if (got == 0) {
    *bytes = 0;
    f->sample->flags |= TONE_SAMPLEFLAG_EOF;
    return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  }
  if (got < 0) {
    *bytes = 0;
    f->sample->flags |= TONE_SAMPLEFLAG_ERROR;
    return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
  }
  if (got < want) f->sample->flags |= TONE_SAMPLEFLAG_EAGAIN;
  *bytes = static_cast<size_t>(got);
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus cb_seek(const FLAC__StreamDecoder *, FLAC__uint64 offset, void *client) {
  // An offset beyond INT32_MAX is replaced by -1 rather than passed on.
  if (!stream_seek_to(state_of(client)->stream, offset > INT32_MAX ? -1 : static_cast<int64_t>(offset)))
    return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus cb_tell(const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *client) {
  const int64_t pos = stream_tell(state_of(client)->stream);
  if (pos < 0) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
  *offset = static_cast<FLAC__uint64>(pos);
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus cb_length(const FLAC__StreamDecoder *, FLAC__uint64 *length, void *client) {
  Tone_FlacPrivate *f = state_of(client);
  // Without the flag the length was never measured, so an error is reported instead of a length of
  // 0.
  if (!(f->sample->flags & TONE_SAMPLEFLAG_CANSEEK)) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
  *length = f->stream_length;
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool cb_eof(const FLAC__StreamDecoder *, void *client) {
  Tone_FlacPrivate *f = state_of(client);
  // For a stream of unknown length the end shows up in cb_read instead, when a read returns
  // nothing.
  if (!(f->sample->flags & TONE_SAMPLEFLAG_CANSEEK)) return false;
  const int64_t pos = stream_tell(f->stream);
  return pos >= 0 && static_cast<uint64_t>(pos) >= f->stream_length;
}

void cb_metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *metadata, void *client) {
  if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  Tone_FlacPrivate *f = state_of(client);
  const FLAC__StreamMetadata_StreamInfo &si = metadata->data.stream_info;
  // flac_open takes this as the proof that the stream is FLAC and that sample->actual has been
  // filled in.
  f->seen_streaminfo = 1;
  f->sample->actual.channels = static_cast<uint8_t>(si.channels);
  f->sample->actual.rate = si.sample_rate;
  // Depths above 8 bits all come out as 16-bit big-endian, so a 24-bit file loses its low 8 bits
  // in scale().
  f->sample->actual.format = si.bits_per_sample <= 8 ? AUDIO_S8 : AUDIO_S16MSB;
}

void cb_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus status, void *client) {
  __Tone_SetError(FLAC__StreamDecoderErrorStatusString[status]);
  // The decoder may carry on after reporting an error, so flac_read checks this flag even when the
  // decode call succeeds.
  state_of(client)->sample->flags |= TONE_SAMPLEFLAG_ERROR;
}

// Scales a sample of `bits` bits to `target` bits (8 or 16), keeping its top bits.
inline int32_t scale(int32_t v, unsigned bits, unsigned target) {
  // Shifting as unsigned keeps the left shift of a negative sample well defined. From 12 to 16
  // bits, 0x7FF becomes 0x7FF0.
  if (bits < target) return static_cast<int32_t>(static_cast<uint32_t>(v) << (target - bits));
  // From 24 to 16 bits, 0x123456 becomes 0x1234. Equal depths also come here and shift by 0.
  return v >> (bits - target);
}

FLAC__StreamDecoderWriteStatus cb_write(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                        const FLAC__int32 *const buffer[], void *client) {
  Tone_FlacPrivate *f = state_of(client);
  Tone_Sample *sample = f->sample;
  // The rest of the hub works from the channel count in sample->actual, so a frame with another
  // count would be interleaved wrongly.
  if (frame->header.channels != sample->actual.channels) {
    __Tone_SetError("FLAC: Frame format differs from STREAMINFO.");
    sample->flags |= TONE_SAMPLEFLAG_ERROR;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  const bool eight = sample->actual.format == AUDIO_S8;
  const uint32_t bytes_per_sample = eight ? 1 : 2;
  // 4096 samples of 16-bit stereo make 4096 * 2 * 2 = 16384 bytes.
  const uint64_t frame_bytes = static_cast<uint64_t>(frame->header.blocksize) * frame->header.channels *
                               bytes_per_sample;
  Tone_SampleInternal *in = sample->internal;
  // The frame goes into the decoder's buffer, which is the sample's divided by the conversion's growth.
  if (frame_bytes > in->buffer_size) {
    // Tone_SetBufferSize is given the sample's size, so the frame size is multiplied back up:
    // 16384 bytes with a multiplier of 2 ask for 32768. The decoder's share is checked again
    // afterwards, because the loop below writes the frame without further bounds checks.
    const uint64_t wanted = frame_bytes * static_cast<uint64_t>(in->conversion.length_multiplier);
    if (wanted > INT32_MAX || !Tone_SetBufferSize(sample, static_cast<uint32_t>(wanted)) ||
        frame_bytes > in->buffer_size)
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  // The depth comes from the frame, not from STREAMINFO, so scale() still reaches the announced
  // output format if the two differ.
  const unsigned bits = frame->header.bits_per_sample;
  const unsigned channels = frame->header.channels;
  // Fetched after the possible resize, so it can't be a pointer from before it.
  auto *out = static_cast<uint8_t *>(in->buffer);
  // The decoder supplies one array per channel; the output needs them interleaved, frame by frame.
  for (uint32_t i = 0; i < frame->header.blocksize; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      if (eight) {
        *out++ = static_cast<uint8_t>(scale(buffer[c][i], bits, 8));
      } else {
        // The high byte goes first to match AUDIO_S16MSB, whatever the host's byte order.
        const auto v = static_cast<uint16_t>(scale(buffer[c][i], bits, 16));
        *out++ = static_cast<uint8_t>(v >> 8);
        *out++ = static_cast<uint8_t>(v);
      }
    }
  }
  // Set only when the whole frame is in the buffer. The abort paths above leave it at the 0 set by
  // the caller.
  f->frame_bytes = static_cast<uint32_t>(frame_bytes);
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Frees f last, since both decoder calls take their pointer from it. It doesn't clear
// private_state, so flac_open does that itself after a failure.
void release(Tone_FlacPrivate *f) {
  FLAC__stream_decoder_finish(f->decoder);
  FLAC__stream_decoder_delete(f->decoder);
  free(f);
}

int flac_init() { return 1; }
void flac_quit() {}

const char *flac_extensions[] = {"FLAC", "FLA", nullptr};

bool hinted(const char *ext) {
  if (ext == nullptr) return false;
  for (const char **e = flac_extensions; *e != nullptr; ++e)
    if (__Tone_strcasecmp(*e, ext) == 0) return true;
  return false;
}

int flac_open(Tone_Sample *sample, const char *ext) {
  SDL_RWops *rw = sample->internal->stream;
  // A FLAC or FLA hint skips the marker test; a stream that isn't FLAC is then caught by the
  // missing STREAMINFO below. With any other hint, or none, the first four bytes must be the
  // marker.
  if (!hinted(ext)) {
    uint32_t magic;
    if (!read_le32(rw, &magic) || magic != fourcc("fLaC")) {
      __Tone_SetError("FLAC: Not a FLAC stream.");
      return 0;
    }
    // The decoder expects to see the marker itself, so the four bytes are given back.
    if (SDL_RWseek(rw, -4, RW_SEEK_CUR) < 0) {
      __Tone_SetError(kIoError);
      return 0;
    }
  }
  auto *f = static_cast<Tone_FlacPrivate *>(calloc(1, sizeof(Tone_FlacPrivate)));
  // The decoder is created only if the state was allocated, so one null test covers both failures
  // and free() accepts either case.
  FLAC__StreamDecoder *decoder = f != nullptr ? FLAC__stream_decoder_new() : nullptr;
  if (decoder == nullptr) {
    free(f);
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  f->decoder = decoder;
  f->stream = rw;
  f->sample = sample;
  sample->internal->private_state = f;
  if (FLAC__stream_decoder_init_stream(decoder, cb_read, cb_seek, cb_tell, cb_length, cb_eof, cb_write, cb_metadata,
                                       cb_error, f) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    release(f);
    sample->internal->private_state = nullptr;
    __Tone_SetError(kOutOfMemory);
    return 0;
  }
  sample->flags = 0;
  // Measures the stream by seeking to its end, then returns to where decoding must begin. If the
  // end can't be found, or is at 0, the sample stays open without CANSEEK and the length and end
  // callbacks answer accordingly.
  const int64_t pos = stream_tell(rw);
  const int end = SDL_RWseek(rw, 0, RW_SEEK_END);
  if (end > 0) {
    f->stream_length = static_cast<uint32_t>(end);
    if (!stream_seek_to(rw, pos)) {
      release(f);
      sample->internal->private_state = nullptr;
      __Tone_SetError(kIoError);
      return 0;
    }
    sample->flags = TONE_SAMPLEFLAG_CANSEEK;
  }
  // Runs cb_metadata, which fills in sample->actual. It comes after the length and flags are set
  // because the callbacks consult both. Success is judged by seen_streaminfo, not by the return
  // value.
  FLAC__stream_decoder_process_until_end_of_metadata(decoder);
  if (!f->seen_streaminfo) {
    release(f);
    sample->internal->private_state = nullptr;
    __Tone_SetError("FLAC: No metadata found. Not a FLAC stream?");
    return 0;
  }
  return 1;
}

void flac_close(Tone_Sample *sample) {
  auto *f = static_cast<Tone_FlacPrivate *>(sample->internal->private_state);
  if (f != nullptr) release(f);
}

uint32_t flac_read(Tone_Sample *sample) {
  auto *f = static_cast<Tone_FlacPrivate *>(sample->internal->private_state);
  // The frame left by flac_seek is already in the buffer; decoding now would overwrite it and skip
  // that part of the sound. Clearing the mark makes sure it is returned once.
  if (f->frame_pending) {
    f->frame_pending = 0;
    return f->frame_bytes;
  }
  // Keeps the size of the previous frame from being returned if this call delivers none.
  f->frame_bytes = 0;
  if (!FLAC__stream_decoder_process_single(f->decoder)) {
    // A refusal from the write callback has already said why.
    if (!(sample->flags & TONE_SAMPLEFLAG_ERROR)) __Tone_SetError("FLAC: Couldn't decode frame.");
    sample->flags |= TONE_SAMPLEFLAG_ERROR;
    return 0;
  }
  // Reaching the end is not a failure for the decoder, so its state has to be asked for
  // separately.
  if (FLAC__stream_decoder_get_state(f->decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) {
    sample->flags |= TONE_SAMPLEFLAG_EOF;
    return 0;
  }
  if (sample->flags & TONE_SAMPLEFLAG_ERROR) return 0;
  return f->frame_bytes;
}

int flac_seek(Tone_Sample *sample, uint32_t ms) {
  auto *f = static_cast<Tone_FlacPrivate *>(sample->internal->private_state);
  // Converts to a sample number: 2500 ms at 44100 Hz is 110250. The product is 64-bit because
  // 100000 ms at that rate already exceeds 32 bits.
  const uint64_t target = static_cast<uint64_t>(ms) * sample->actual.rate / 1000;
  // Cleared before the seek, since cb_write may run inside it and the test afterwards relies on a
  // fresh value. A failed seek leaves no frame pending.
  f->frame_bytes = 0;
  f->frame_pending = 0;
  if (!FLAC__stream_decoder_seek_absolute(f->decoder, target)) {
    __Tone_SetError("FLAC: Couldn't seek.");
    return 0;
  }
  f->frame_pending = f->frame_bytes > 0;
  return 1;
}

// Goes through the seek so that any pending frame is dropped and the first one takes its place.
int flac_rewind(Tone_Sample *sample) { return flac_seek(sample, 0); }

}  // namespace

extern "C" const Tone_DecoderFunctions __Tone_DecoderFunctions_FLAC = {
    {flac_extensions, "Free Lossless Audio Codec", kAuthor, kWebAddress},
    flac_init,
    flac_quit,
    flac_open,
    flac_close,
    flac_read,
    flac_rewind,
    flac_seek};
