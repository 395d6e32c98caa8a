// The stream decoder's handle: creation, settings, getters, the six initialisers with the stdio callbacks,
// the read wrapper in front of the bit reader, flush, reset, finish and the four process drivers.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "decoder_private.h"
#include "suite/cpu.h"
#include "suite/regular_file.h"

extern "C" {

// FLAC__stream_decoder_get_resolved_state_string indexes this table with the state's value, so the
// order here has to follow the enumeration.
const char *const FLAC__StreamDecoderStateString[] = {"FLAC__STREAM_DECODER_SEARCH_FOR_METADATA",
                                                      "FLAC__STREAM_DECODER_READ_METADATA",
                                                      "FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC",
                                                      "FLAC__STREAM_DECODER_READ_FRAME",
                                                      "FLAC__STREAM_DECODER_END_OF_STREAM",
                                                      "FLAC__STREAM_DECODER_OGG_ERROR",
                                                      "FLAC__STREAM_DECODER_SEEK_ERROR",
                                                      "FLAC__STREAM_DECODER_ABORTED",
                                                      "FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR",
                                                      "FLAC__STREAM_DECODER_UNINITIALIZED"};
const char *const FLAC__StreamDecoderInitStatusString[] = {"FLAC__STREAM_DECODER_INIT_STATUS_OK",
                                                           "FLAC__STREAM_DECODER_INIT_STATUS_UNSUPPORTED_CONTAINER",
                                                           "FLAC__STREAM_DECODER_INIT_STATUS_INVALID_CALLBACKS",
                                                           "FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR",
                                                           "FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE",
                                                           "FLAC__STREAM_DECODER_INIT_STATUS_ALREADY_INITIALIZED"};
const char *const FLAC__StreamDecoderReadStatusString[] = {"FLAC__STREAM_DECODER_READ_STATUS_CONTINUE",
                                                           "FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM",
                                                           "FLAC__STREAM_DECODER_READ_STATUS_ABORT"};
const char *const FLAC__StreamDecoderSeekStatusString[] = {"FLAC__STREAM_DECODER_SEEK_STATUS_OK",
                                                           "FLAC__STREAM_DECODER_SEEK_STATUS_ERROR",
                                                           "FLAC__STREAM_DECODER_SEEK_STATUS_UNSUPPORTED"};
const char *const FLAC__StreamDecoderTellStatusString[] = {"FLAC__STREAM_DECODER_TELL_STATUS_OK",
                                                           "FLAC__STREAM_DECODER_TELL_STATUS_ERROR",
                                                           "FLAC__STREAM_DECODER_TELL_STATUS_UNSUPPORTED"};
const char *const FLAC__StreamDecoderLengthStatusString[] = {"FLAC__STREAM_DECODER_LENGTH_STATUS_OK",
                                                             "FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR",
                                                             "FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED"};
const char *const FLAC__StreamDecoderWriteStatusString[] = {"FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE",
                                                            "FLAC__STREAM_DECODER_WRITE_STATUS_ABORT"};
const char *const FLAC__StreamDecoderErrorStatusString[] = {
    "FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC", "FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER",
    "FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH", "FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM"};

}  // extern "C"

namespace {

using sorvane::OggReadStatus;

// add_filter_id grows the list by doubling, so this must not be zero.
constexpr FLAC__uint32 kInitialIdCapacity = 16;
constexpr unsigned kMaxUnparseableWhileSeeking = 20;

// The gate for settings and initialisers: they act only before an init or after a finish.
bool uninitialized(const FLAC__StreamDecoder *decoder) {
  return decoder->protected_->state == FLAC__STREAM_DECODER_UNINITIALIZED;
}

// Shared by creation and finish. By default only STREAMINFO blocks are reported and MD5 checking
// is off. The application id list is emptied but keeps its memory, and the state is left for the
// caller to set.
void set_defaults(FLAC__StreamDecoder *decoder) {
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  p->is_ogg = false;
  p->read_callback = nullptr;
  p->seek_callback = nullptr;
  p->tell_callback = nullptr;
  p->length_callback = nullptr;
  p->eof_callback = nullptr;
  p->write_callback = nullptr;
  p->metadata_callback = nullptr;
  p->error_callback = nullptr;
  p->client_data = nullptr;
  memset(p->metadata_filter, 0, sizeof p->metadata_filter);
  p->metadata_filter[FLAC__METADATA_TYPE_STREAMINFO] = true;
  p->metadata_filter_ids_count = 0;
  decoder->protected_->md5_checking = false;
  p->is_seeking = false;
  sorvane::ogg_aspect_set_defaults(&decoder->protected_->ogg_decoder_aspect);
}

// Only the block pointers own memory; output and residual are cleared with them so that they don't
// point at freed blocks.
void free_output(FLAC__StreamDecoderPrivate *p) {
  for (unsigned i = 0; i < FLAC__MAX_CHANNELS; ++i) {
    free(p->output_block[i]);
    free(p->residual_block[i]);
    p->output_block[i] = p->residual_block[i] = nullptr;
    p->output[i] = p->residual[i] = nullptr;
  }
  p->output_capacity = 0;
  p->output_channels = 0;
}

bool add_filter_id(FLAC__StreamDecoder *decoder, const FLAC__byte id[4]) {
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  if (p->metadata_filter_ids_count == p->metadata_filter_ids_capacity) {
    // A full list of 16 ids grows to 32, which takes 32 * 4 = 128 bytes.
    const FLAC__uint32 capacity = p->metadata_filter_ids_capacity * 2;
    auto *grown = static_cast<FLAC__byte(*)[4]>(realloc(p->metadata_filter_ids, static_cast<size_t>(capacity) * 4));
    // The old list survives a failed realloc and is still owned by the decoder. The new state is
    // no longer UNINITIALIZED, so later setters refuse until finish is called.
    if (grown == nullptr) {
      decoder->protected_->state = FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR;
      return false;
    }
    p->metadata_filter_ids = grown;
    p->metadata_filter_ids_capacity = capacity;
  }
  // Ids are appended without a search for duplicates, so an id given twice takes two entries.
  memcpy(p->metadata_filter_ids[p->metadata_filter_ids_count++], id, 4);
  return true;
}

// The filter is a flag per block type plus a list of application ids that are exceptions to the
// application flag; changing that flag (or every flag) empties the list.
FLAC__bool set_metadata_filter(FLAC__StreamDecoder *decoder, FLAC__MetadataType type, bool respond) {
  // The cast turns a negative type into a large value, so one comparison covers both ends of the
  // array index.
  if (!uninitialized(decoder) || static_cast<unsigned>(type) > FLAC__MAX_METADATA_TYPE_CODE) return false;
  decoder->private_->metadata_filter[type] = respond;
  if (type == FLAC__METADATA_TYPE_APPLICATION) decoder->private_->metadata_filter_ids_count = 0;
  return true;
}

FLAC__bool set_metadata_filter_application(FLAC__StreamDecoder *decoder, const FLAC__byte id[4], bool respond) {
  if (!uninitialized(decoder)) return false;
  // If the application flag already gives the wanted answer, no exception is needed. With the
  // defaults, ignoring an id changes nothing, while responding to one adds it to the list.
  if ((decoder->private_->metadata_filter[FLAC__METADATA_TYPE_APPLICATION] != 0) == respond) return true;
  return add_filter_id(decoder, id);
}

FLAC__bool set_metadata_filter_all(FLAC__StreamDecoder *decoder, bool respond) {
  if (!uninitialized(decoder)) return false;
  for (auto &flag : decoder->private_->metadata_filter) flag = respond;
  decoder->private_->metadata_filter_ids_count = 0;
  return true;
}

// All initialisers end here. It checks the callbacks, sets up the Ogg layer if wanted, picks the
// decoding routines, starts the bit reader, stores the callbacks and lets reset bring the decoder
// to its starting state.
FLAC__StreamDecoderInitStatus init_stream_internal(
    FLAC__StreamDecoder *decoder, FLAC__StreamDecoderReadCallback read_callback,
    FLAC__StreamDecoderSeekCallback seek_callback, FLAC__StreamDecoderTellCallback tell_callback,
    FLAC__StreamDecoderLengthCallback length_callback, FLAC__StreamDecoderEofCallback eof_callback,
    FLAC__StreamDecoderWriteCallback write_callback, FLAC__StreamDecoderMetadataCallback metadata_callback,
    FLAC__StreamDecoderErrorCallback error_callback, void *client_data, bool is_ogg) {
  if (!uninitialized(decoder)) return FLAC__STREAM_DECODER_INIT_STATUS_ALREADY_INITIALIZED;
  // Reading, writing and error reporting are required, and the metadata callback may be null. A
  // seek callback is accepted only together with tell, length and eof.
  if (read_callback == nullptr || write_callback == nullptr || error_callback == nullptr ||
      (seek_callback != nullptr && (tell_callback == nullptr || length_callback == nullptr || eof_callback == nullptr)))
    return FLAC__STREAM_DECODER_INIT_STATUS_INVALID_CALLBACKS;
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  p->is_ogg = is_ogg;
  if (is_ogg && !sorvane::ogg_aspect_init(&decoder->protected_->ogg_decoder_aspect)) {
    // The status list has no Ogg entry: a failed set-up of the Ogg layer is a memory failure.
    decoder->protected_->state = FLAC__STREAM_DECODER_OGG_ERROR;
    return FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR;
  }
  FLAC__cpu_info(&p->cpuinfo);
  // The portable routine is stored first and replaced only if the processor has both features, so
  // the pointer is set on every machine.
  p->read_rice_block = FLAC__bitreader_read_rice_signed_block;
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::bmi2) && suite::cpu::has(suite::cpu::feature::lzcnt))
    p->read_rice_block = sorvane::read_rice_block_bmi2;
#endif
  // Portable defaults again. The two 16-bit pointers share the ordinary LPC routine, and with AVX2
  // all five restore pointers are replaced.
  p->restore_fixed = FLAC__fixed_restore_signal;
  p->restore_signal = FLAC__lpc_restore_signal;
  p->restore_signal_wide = FLAC__lpc_restore_signal_wide;
  p->restore_signal_16bit = FLAC__lpc_restore_signal;
  p->restore_signal_16bit_order8 = FLAC__lpc_restore_signal;
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::avx2)) {
    p->restore_signal = p->restore_signal_16bit = p->restore_signal_16bit_order8 = sorvane::lpc_restore_avx2;
    p->restore_signal_wide = sorvane::lpc_restore_wide_avx2;
    p->restore_fixed = sorvane::fixed_restore_avx2;
  }
#endif
  // From here on the bit reader fetches its input through sorvane::read_callback, with the decoder
  // itself as client data; that wrapper then calls the client's own callback.
  if (!FLAC__bitreader_init(p->input, p->cpuinfo, sorvane::read_callback, decoder)) {
    // The Ogg layer was set up above and would leak if it were not finished on this path.
    if (is_ogg) sorvane::ogg_aspect_finish(&decoder->protected_->ogg_decoder_aspect);
    decoder->protected_->state = FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR;
    return FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR;
  }
  p->read_callback = read_callback;
  p->seek_callback = seek_callback;
  p->tell_callback = tell_callback;
  p->length_callback = length_callback;
  p->eof_callback = eof_callback;
  p->write_callback = write_callback;
  p->metadata_callback = metadata_callback;
  p->error_callback = error_callback;
  p->client_data = client_data;
  p->fixed_block_size = p->next_fixed_block_size = 0;
  p->samples_decoded = 0;
  p->has_stream_info = false;
  p->cached = false;
  // The working copy of the setting: flush switches it off for the current stream, and reset takes
  // it from the setting again.
  p->do_md5_checking = decoder->protected_->md5_checking;
  p->is_seeking = false;
  // The input is taken to be at its start already, so the reset below must not seek. On stdin that
  // reset would fail without this.
  p->skip_rewind_on_reset = true;
  // Not UNINITIALIZED any more, so that reset acts.
  decoder->protected_->state = FLAC__STREAM_DECODER_SEARCH_FOR_METADATA;
  // Reset does the rest of the set-up: it empties the bit reader, clears the stream information
  // and seek table, and starts the MD5 sum.
  if (!FLAC__stream_decoder_reset(decoder)) return FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR;
  return FLAC__STREAM_DECODER_INIT_STATUS_OK;
}

// stdio callbacks over the decoder's stream, with 64-bit positions.
FLAC__StreamDecoderReadStatus file_read(const FLAC__StreamDecoder *decoder, FLAC__byte buffer[], size_t *bytes,
                                        void *) {
  // A read of zero bytes would otherwise look like the end of the file below.
  if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
  FILE *f = decoder->private_->file;
  *bytes = fread(buffer, 1, *bytes, f);
  // Checked before the count, so a read error aborts even if some bytes arrived first.
  if (ferror(f)) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
  // A short read still answers CONTINUE; the end is reported only by a read that yields nothing.
  if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus file_seek(const FLAC__StreamDecoder *decoder, FLAC__uint64 offset, void *) {
  FILE *f = decoder->private_->file;
  if (f == stdin) return FLAC__STREAM_DECODER_SEEK_STATUS_UNSUPPORTED;
  // off_t is signed, so an offset above INT64_MAX would turn negative in the cast.
  if (offset > static_cast<FLAC__uint64>(INT64_MAX) || fseeko(f, static_cast<off_t>(offset), SEEK_SET) < 0)
    return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus file_tell(const FLAC__StreamDecoder *decoder, FLAC__uint64 *offset, void *) {
  FILE *f = decoder->private_->file;
  if (f == stdin) return FLAC__STREAM_DECODER_TELL_STATUS_UNSUPPORTED;
  const off_t pos = ftello(f);
  if (pos < 0) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
  *offset = static_cast<FLAC__uint64>(pos);
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

// The size comes from the file's metadata, so the read position does not move.
FLAC__StreamDecoderLengthStatus file_length(const FLAC__StreamDecoder *decoder, FLAC__uint64 *length, void *) {
  FILE *f = decoder->private_->file;
  if (f == stdin) return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
  *length = static_cast<FLAC__uint64>(st.st_size);
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

// feof turns true only after a read has run into the end, not when the position merely reaches it.
FLAC__bool file_eof(const FLAC__StreamDecoder *decoder, void *) { return feof(decoder->private_->file) ? 1 : 0; }

// On success the decoder takes over the stream and finish closes it, unless it is stdin. On
// failure it is neither closed nor kept, so it stays with the caller.
FLAC__StreamDecoderInitStatus init_file_internal(FLAC__StreamDecoder *decoder, FILE *file,
                                                 FLAC__StreamDecoderWriteCallback write_callback,
                                                 FLAC__StreamDecoderMetadataCallback metadata_callback,
                                                 FLAC__StreamDecoderErrorCallback error_callback, void *client_data,
                                                 bool is_ogg) {
  // init_stream_internal makes the same check, but too late: by then the line below would have
  // replaced the stream of a running decoder.
  if (!uninitialized(decoder)) return FLAC__STREAM_DECODER_INIT_STATUS_ALREADY_INITIALIZED;
  if (write_callback == nullptr || error_callback == nullptr || file == nullptr)
    return FLAC__STREAM_DECODER_INIT_STATUS_INVALID_CALLBACKS;
  // The stdio callbacks find the stream here rather than through client_data, which remains the
  // client's own.
  decoder->private_->file = file;
  const bool seekable = file != stdin;
  // For stdin the seek, tell and length callbacks are null, which the callback check accepts
  // because it asks for the others only when seeking is offered.
  const FLAC__StreamDecoderInitStatus status = init_stream_internal(
      decoder, file_read, seekable ? file_seek : nullptr, seekable ? file_tell : nullptr,
      seekable ? file_length : nullptr, file_eof, write_callback, metadata_callback, error_callback, client_data,
      is_ogg);
  // Otherwise a later finish could close a stream the decoder does not own.
  if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) decoder->private_->file = nullptr;
  return status;
}

// State and callbacks are checked before opening, so a call that is bound to fail opens nothing. A
// null filename means stdin.
FLAC__StreamDecoderInitStatus init_path_internal(FLAC__StreamDecoder *decoder, const char *filename,
                                                 FLAC__StreamDecoderWriteCallback write_callback,
                                                 FLAC__StreamDecoderMetadataCallback metadata_callback,
                                                 FLAC__StreamDecoderErrorCallback error_callback, void *client_data,
                                                 bool is_ogg) {
  if (!uninitialized(decoder)) return FLAC__STREAM_DECODER_INIT_STATUS_ALREADY_INITIALIZED;
  if (write_callback == nullptr || error_callback == nullptr) return FLAC__STREAM_DECODER_INIT_STATUS_INVALID_CALLBACKS;
  FILE *file = filename == nullptr ? stdin : suite::fopen_regular_file(filename, "rb");
  if (file == nullptr) return FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE;
  const FLAC__StreamDecoderInitStatus status = init_file_internal(decoder, file, write_callback, metadata_callback,
                                                                  error_callback, client_data, is_ogg);
  // init_file_internal leaves a refused stream open, so the one opened here has to be closed here.
  if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK && file != stdin) fclose(file);
  return status;
}

// Lets the Ogg layer read through the client's callback and translates the answer. An abort, or
// any value not listed, stops the read.
OggReadStatus read_callback_proxy(const FLAC__StreamDecoder *decoder, FLAC__byte buffer[], size_t *bytes,
                                  void *client_data) {
  switch (decoder->private_->read_callback(decoder, buffer, bytes, client_data)) {
    case FLAC__STREAM_DECODER_READ_STATUS_CONTINUE: return OggReadStatus::ok;
    case FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM: return OggReadStatus::end_of_stream;
    default: return OggReadStatus::abort;
  }
}

// The client's end of file is trusted only for native streams. With Ogg the client may be at its
// end while pages it delivered are still buffered in the Ogg layer.
bool native_at_eof(const FLAC__StreamDecoder *decoder) {
  const FLAC__StreamDecoderPrivate *p = decoder->private_;
  return !p->is_ogg && p->eof_callback != nullptr && p->eof_callback(decoder, p->client_data);
}

// The four process calls differ only in where they stop; each state's step is the same.
enum class Drive { single, metadata, stream, skip };

// Runs one step for the current state, then looks at the state again, since the steps themselves
// move it on. The drive decides only when to return to the caller.
FLAC__bool process(FLAC__StreamDecoder *decoder, Drive drive) {
  for (;;) {
    switch (decoder->protected_->state) {
      case FLAC__STREAM_DECODER_SEARCH_FOR_METADATA:
        // Frames can't be skipped before the metadata is read; the call fails and leaves the state
        // unchanged.
        if (drive == Drive::skip) return false;
        if (!sorvane::find_metadata(decoder)) return false;
        break;
      case FLAC__STREAM_DECODER_READ_METADATA:
        if (drive == Drive::skip) return false;
        // Returns after one read_metadata call, so a client can step through the metadata call by
        // call, while the other drives stay in the loop.
        if (drive == Drive::single) return sorvane::read_metadata(decoder);
        if (!sorvane::read_metadata(decoder)) return false;
        break;
      case FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC:
        // Reaching the frame search means the metadata is done; nothing of the audio is read yet.
        if (drive == Drive::metadata) return true;
        // A search that ends the input ends the call successfully.
        if (!sorvane::frame_sync(decoder)) return true;
        break;
      case FLAC__STREAM_DECODER_READ_FRAME: {
        if (drive == Drive::metadata) return true;
        FLAC__bool got_a_frame = false;
        // Only the skip drive passes false as the last argument.
        if (!sorvane::read_frame(decoder, &got_a_frame, drive != Drive::skip)) return false;
        // Success without a frame sends the loop on from whatever state read_frame left. With a
        // frame, single and skip return, and stream goes on to the next.
        if (got_a_frame && drive != Drive::stream) return true;
        break;
      }
      case FLAC__STREAM_DECODER_END_OF_STREAM:
      // An aborted decoder returns true just like one at the end of its input, so a client that
      // needs the difference has to ask for the state.
      case FLAC__STREAM_DECODER_ABORTED: return true;
      // The Ogg, seek and memory error states, and UNINITIALIZED, fail at once without doing any
      // work.
      default: return false;
    }
  }
}

}  // namespace

namespace sorvane {

void restart_md5(FLAC__StreamDecoderPrivate *p) {
  // The buffer of an earlier run is released before the context starts afresh. On the first run
  // the pointer is null, because the private part comes from calloc.
  free(p->md5context.staging);
  FLAC__MD5Init(&p->md5context);
}

// While seeking, the client hears of no errors, as landing in the middle of a frame is expected.
// Unparseable frames are counted instead, and read_callback uses the count to give up.
void send_error_to_client(const FLAC__StreamDecoder *decoder, FLAC__StreamDecoderErrorStatus status) {
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  if (!p->is_seeking) {
    p->error_callback(decoder, status, p->client_data);
  } else if (status == FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM) {
    p->unparseable_frame_count++;
  }
}

// The bit reader's source of bytes. A false result comes with a new state that says why:
// END_OF_STREAM at the end of the input, ABORTED otherwise. A true result may still come with zero
// bytes.
FLAC__bool read_callback(FLAC__byte buffer[], size_t *bytes, void *client_data) {
  auto *decoder = static_cast<FLAC__StreamDecoder *>(client_data);
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  // Asked before reading, so a client already at its end is not called for more data.
  if (native_at_eof(decoder)) {
    *bytes = 0;
    decoder->protected_->state = FLAC__STREAM_DECODER_END_OF_STREAM;
    return false;
  }
  // A request for nothing could make no progress, so it aborts instead of being passed on.
  if (*bytes == 0) {
    decoder->protected_->state = FLAC__STREAM_DECODER_ABORTED;
    return false;
  }
  // A count of 20 still passes and 21 aborts, which bounds a seek through data that can't be
  // decoded.
  if (p->is_seeking && p->unparseable_frame_count > kMaxUnparseableWhileSeeking) {
    decoder->protected_->state = FLAC__STREAM_DECODER_ABORTED;
    return false;
  }
  FLAC__StreamDecoderReadStatus status;
  if (p->is_ogg) {
    switch (ogg_aspect_read(&decoder->protected_->ogg_decoder_aspect, buffer, bytes, read_callback_proxy, decoder,
                            p->client_data)) {
      case OggReadStatus::ok:
      // Losing sync in the Ogg layer is not fatal: whatever was delivered goes on to the bit
      // reader. The statuses not listed here, such as a wrong mapping version, abort the decoder.
      case OggReadStatus::lost_sync: status = FLAC__STREAM_DECODER_READ_STATUS_CONTINUE; break;
      case OggReadStatus::end_of_stream: status = FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM; break;
      default: status = FLAC__STREAM_DECODER_READ_STATUS_ABORT; break;
    }
  } else {
    status = p->read_callback(decoder, buffer, bytes, p->client_data);
  }
  if (status == FLAC__STREAM_DECODER_READ_STATUS_ABORT) {
    decoder->protected_->state = FLAC__STREAM_DECODER_ABORTED;
    return false;
  }
  // Data that arrives together with an end of stream is handed on first; the end is acted on by a
  // later call.
  if (*bytes > 0) return true;
  if (status == FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM || native_at_eof(decoder)) {
    decoder->protected_->state = FLAC__STREAM_DECODER_END_OF_STREAM;
    return false;
  }
  // Nothing came, yet the input has not ended, so it is left to the caller to ask again.
  return true;
}

}  // namespace sorvane

extern "C" {

// Returns a decoder with default settings in the UNINITIALIZED state, or null if memory runs out,
// in which case everything allocated so far is released.
FLAC__StreamDecoder *FLAC__stream_decoder_new(void) {
  auto *decoder = static_cast<FLAC__StreamDecoder *>(calloc(1, sizeof(FLAC__StreamDecoder)));
  if (decoder == nullptr) return nullptr;
  decoder->protected_ = static_cast<FLAC__StreamDecoderProtected *>(calloc(1, sizeof(FLAC__StreamDecoderProtected)));
  decoder->private_ = static_cast<FLAC__StreamDecoderPrivate *>(calloc(1, sizeof(FLAC__StreamDecoderPrivate)));
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  // The tests stop at the first failure, so both parts are known to exist before the reader and
  // the id list are stored in the private one.
  if (decoder->protected_ == nullptr || p == nullptr || (p->input = FLAC__bitreader_new()) == nullptr ||
      (p->metadata_filter_ids = static_cast<FLAC__byte(*)[4]>(malloc(kInitialIdCapacity * 4))) == nullptr) {
    if (p != nullptr) FLAC__bitreader_delete(p->input);
    free(p);
    free(decoder->protected_);
    free(decoder);
    return nullptr;
  }
  p->metadata_filter_ids_capacity = kInitialIdCapacity;
  // These are set up once per decoder rather than once per stream; finish leaves them alone and
  // delete clears them.
  for (auto &contents : p->partitioned_rice_contents)
    FLAC__format_entropy_coding_method_partitioned_rice_contents_init(&contents);
  p->file = nullptr;
  set_defaults(decoder);
  // calloc's zero would stand for the first entry of the state table, the metadata search, so this
  // state has to be stored explicitly.
  decoder->protected_->state = FLAC__STREAM_DECODER_UNINITIALIZED;
  return decoder;
}

// Accepts null. Finish comes first, as it closes the file and frees what belongs to the current
// stream; after that only what creation allocated is left. The result of the MD5 check is lost
// this way, so call finish directly to learn it.
void FLAC__stream_decoder_delete(FLAC__StreamDecoder *decoder) {
  if (decoder == nullptr) return;
  FLAC__stream_decoder_finish(decoder);
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  free(p->metadata_filter_ids);
  FLAC__bitreader_delete(p->input);
  for (auto &contents : p->partitioned_rice_contents)
    FLAC__format_entropy_coding_method_partitioned_rice_contents_clear(&contents);
  free(p);
  free(decoder->protected_);
  free(decoder);
}

FLAC__bool FLAC__stream_decoder_set_ogg_serial_number(FLAC__StreamDecoder *decoder, long serial_number) {
  // Refused once initialised, because the Ogg layer reads the serial number only during its
  // set-up. Finish returns to following the first stream found.
  if (!uninitialized(decoder)) return false;
  sorvane::ogg_aspect_set_serial_number(&decoder->protected_->ogg_decoder_aspect, serial_number);
  return true;
}

FLAC__bool FLAC__stream_decoder_set_md5_checking(FLAC__StreamDecoder *decoder, FLAC__bool value) {
  if (!uninitialized(decoder)) return false;
  // Takes effect at the next initialisation, when it is copied into do_md5_checking.
  decoder->protected_->md5_checking = value;
  return true;
}

FLAC__bool FLAC__stream_decoder_set_metadata_respond(FLAC__StreamDecoder *decoder, FLAC__MetadataType type) {
  return set_metadata_filter(decoder, type, true);
}

// Adds an exception to the application flag, and does nothing if application blocks are already
// reported.
FLAC__bool FLAC__stream_decoder_set_metadata_respond_application(FLAC__StreamDecoder *decoder, const FLAC__byte id[4]) {
  return set_metadata_filter_application(decoder, id, true);
}

FLAC__bool FLAC__stream_decoder_set_metadata_respond_all(FLAC__StreamDecoder *decoder) {
  return set_metadata_filter_all(decoder, true);
}

FLAC__bool FLAC__stream_decoder_set_metadata_ignore(FLAC__StreamDecoder *decoder, FLAC__MetadataType type) {
  return set_metadata_filter(decoder, type, false);
}

FLAC__bool FLAC__stream_decoder_set_metadata_ignore_application(FLAC__StreamDecoder *decoder, const FLAC__byte id[4]) {
  return set_metadata_filter_application(decoder, id, false);
}

FLAC__bool FLAC__stream_decoder_set_metadata_ignore_all(FLAC__StreamDecoder *decoder) {
  return set_metadata_filter_all(decoder, false);
}

FLAC__StreamDecoderState FLAC__stream_decoder_get_state(const FLAC__StreamDecoder *decoder) {
  return decoder->protected_->state;
}

const char *FLAC__stream_decoder_get_resolved_state_string(const FLAC__StreamDecoder *decoder) {
  return FLAC__StreamDecoderStateString[decoder->protected_->state];
}

FLAC__bool FLAC__stream_decoder_get_md5_checking(const FLAC__StreamDecoder *decoder) {
  return decoder->protected_->md5_checking;
}

// Returns 0 if no STREAMINFO has been read, which is also what a STREAMINFO block holds when the
// total is unknown.
FLAC__uint64 FLAC__stream_decoder_get_total_samples(const FLAC__StreamDecoder *decoder) {
  return decoder->private_->has_stream_info ? decoder->private_->stream_info.data.stream_info.total_samples : 0;
}

// This and the next four getters return what was last stored in the protected part. Reset and
// finish do not clear these fields, so old values stay visible until new ones are stored.
unsigned FLAC__stream_decoder_get_channels(const FLAC__StreamDecoder *decoder) { return decoder->protected_->channels; }

FLAC__ChannelAssignment FLAC__stream_decoder_get_channel_assignment(const FLAC__StreamDecoder *decoder) {
  return decoder->protected_->channel_assignment;
}

unsigned FLAC__stream_decoder_get_bits_per_sample(const FLAC__StreamDecoder *decoder) {
  return decoder->protected_->bits_per_sample;
}

unsigned FLAC__stream_decoder_get_sample_rate(const FLAC__StreamDecoder *decoder) {
  return decoder->protected_->sample_rate;
}

unsigned FLAC__stream_decoder_get_blocksize(const FLAC__StreamDecoder *decoder) {
  return decoder->protected_->blocksize;
}

unsigned FLAC__stream_decoder_get_input_bytes_unconsumed(const FLAC__StreamDecoder *decoder) {
  // Counts whole bytes only: 20 unread bits give 2.
  return FLAC__bitreader_get_input_bits_unconsumed(decoder->private_->input) / 8;
}

// The client's position runs ahead of the decoder by whatever the bit reader has buffered. With
// the client at 10000 and 1808 bytes unread, the result is 8192.
FLAC__bool FLAC__stream_decoder_get_decode_position(const FLAC__StreamDecoder *decoder, FLAC__uint64 *position) {
  const FLAC__StreamDecoderPrivate *p = decoder->private_;
  // In Ogg the bit reader sees packet bytes without page headers, so the subtraction below would
  // not give a file position.
  if (p->is_ogg || p->tell_callback == nullptr) return false;
  if (p->tell_callback(decoder, position, p->client_data) != FLAC__STREAM_DECODER_TELL_STATUS_OK) return false;
  // In the middle of a byte there is no exact byte position to report.
  if (!FLAC__bitreader_is_consumed_byte_aligned(p->input)) return false;
  const unsigned unconsumed = FLAC__stream_decoder_get_input_bytes_unconsumed(decoder);
  // Keeps the unsigned subtraction from wrapping around.
  if (*position < unconsumed) return false;
  *position -= unconsumed;
  return true;
}

FLAC__StreamDecoderInitStatus FLAC__stream_decoder_init_stream(
    FLAC__StreamDecoder *decoder, FLAC__StreamDecoderReadCallback read_callback,
    FLAC__StreamDecoderSeekCallback seek_callback, FLAC__StreamDecoderTellCallback tell_callback,
    FLAC__StreamDecoderLengthCallback length_callback, FLAC__StreamDecoderEofCallback eof_callback,
    FLAC__StreamDecoderWriteCallback write_callback, FLAC__StreamDecoderMetadataCallback metadata_callback,
    FLAC__StreamDecoderErrorCallback error_callback, void *client_data) {
  return init_stream_internal(decoder, read_callback, seek_callback, tell_callback, length_callback, eof_callback,
                              write_callback, metadata_callback, error_callback, client_data, false);
}

FLAC__StreamDecoderInitStatus FLAC__stream_decoder_init_ogg_stream(
    FLAC__StreamDecoder *decoder, FLAC__StreamDecoderReadCallback read_callback,
    FLAC__StreamDecoderSeekCallback seek_callback, FLAC__StreamDecoderTellCallback tell_callback,
    FLAC__StreamDecoderLengthCallback length_callback, FLAC__StreamDecoderEofCallback eof_callback,
    FLAC__StreamDecoderWriteCallback write_callback, FLAC__StreamDecoderMetadataCallback metadata_callback,
    FLAC__StreamDecoderErrorCallback error_callback, void *client_data) {
  return init_stream_internal(decoder, read_callback, seek_callback, tell_callback, length_callback, eof_callback,
                              write_callback, metadata_callback, error_callback, client_data, true);
}

FLAC__StreamDecoderInitStatus FLAC__stream_decoder_init_FILE(FLAC__StreamDecoder *decoder, FILE *file,
                                                             FLAC__StreamDecoderWriteCallback write_callback,
                                                             FLAC__StreamDecoderMetadataCallback metadata_callback,
                                                             FLAC__StreamDecoderErrorCallback error_callback,
                                                             void *client_data) {
  return init_file_internal(decoder, file, write_callback, metadata_callback, error_callback, client_data, false);
}

FLAC__StreamDecoderInitStatus FLAC__stream_decoder_init_ogg_FILE(FLAC__StreamDecoder *decoder, FILE *file,
                                                                 FLAC__StreamDecoderWriteCallback write_callback,
                                                                 FLAC__StreamDecoderMetadataCallback metadata_callback,
                                                                 FLAC__StreamDecoderErrorCallback error_callback,
                                                                 void *client_data) {
  return init_file_internal(decoder, file, write_callback, metadata_callback, error_callback, client_data, true);
}

FLAC__StreamDecoderInitStatus FLAC__stream_decoder_init_file(FLAC__StreamDecoder *decoder, const char *filename,
                                                             FLAC__StreamDecoderWriteCallback write_callback,
                                                             FLAC__StreamDecoderMetadataCallback metadata_callback,
                                                             FLAC__StreamDecoderErrorCallback error_callback,
                                                             void *client_data) {
  return init_path_internal(decoder, filename, write_callback, metadata_callback, error_callback, client_data, false);
}

FLAC__StreamDecoderInitStatus FLAC__stream_decoder_init_ogg_file(FLAC__StreamDecoder *decoder, const char *filename,
                                                                 FLAC__StreamDecoderWriteCallback write_callback,
                                                                 FLAC__StreamDecoderMetadataCallback metadata_callback,
                                                                 FLAC__StreamDecoderErrorCallback error_callback,
                                                                 void *client_data) {
  return init_path_internal(decoder, filename, write_callback, metadata_callback, error_callback, client_data, true);
}

// Releases what belongs to the current stream and makes the decoder ready for new settings and
// another init. False means only that the MD5 sums differ. On an uninitialised decoder it does
// nothing and returns true, so a repeated call is harmless.
FLAC__bool FLAC__stream_decoder_finish(FLAC__StreamDecoder *decoder) {
  if (uninitialized(decoder)) return true;
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  // The sum is completed even with checking off; do_md5_checking decides only whether it is
  // compared below.
  FLAC__MD5Final(p->computed_md5sum, &p->md5context);
  free(p->seek_table.data.seek_table.points);
  p->seek_table.data.seek_table.points = nullptr;
  p->seek_table.data.seek_table.num_points = 0;
  p->has_seek_table = false;
  // Ends the reader's use for this stream; the reader object itself lives until delete.
  FLAC__bitreader_free(p->input);
  free_output(p);
  // Has to come before set_defaults, which clears is_ogg.
  if (p->is_ogg) sorvane::ogg_aspect_finish(&decoder->protected_->ogg_decoder_aspect);
  // Set only by the file-based initialisers; with client callbacks there is nothing to close. The
  // process's stdin is left open.
  if (p->file != nullptr) {
    if (p->file != stdin) fclose(p->file);
    p->file = nullptr;
  }
  FLAC__bool md5_ok = true;
  // A mismatch counts only if a STREAMINFO block was read, since the expected sum comes from
  // there. A flush without a later reset switches the check off, as the sum would no longer cover
  // the whole stream.
  if (p->do_md5_checking && p->has_stream_info &&
      memcmp(p->stream_info.data.stream_info.md5sum, p->computed_md5sum, sizeof p->computed_md5sum) != 0)
    md5_ok = false;
  // Settings do not survive a finish: filters, MD5 checking and a pinned serial number have to be
  // set again before the next init.
  set_defaults(decoder);
  decoder->protected_->state = FLAC__STREAM_DECODER_UNINITIALIZED;
  return md5_ok;
}

// Throws away buffered input and continues with the search for the next frame, keeping the stream
// information and seek table. It does not move the client's input.
FLAC__bool FLAC__stream_decoder_flush(FLAC__StreamDecoder *decoder) {
  if (uninitialized(decoder)) return false;
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  p->samples_decoded = 0;
  // After a break in the input the running sum can't match the one for the whole stream.
  p->do_md5_checking = false;
  if (p->is_ogg) sorvane::ogg_aspect_flush(&decoder->protected_->ogg_decoder_aspect);
  if (!FLAC__bitreader_clear(p->input)) {
    decoder->protected_->state = FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR;
    return false;
  }
  decoder->protected_->state = FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC;
  return true;
}

// Starts over from the metadata. Flush runs first, which also refuses an uninitialised decoder;
// the steps after it undo those of its effects that suit only a continued stream.
FLAC__bool FLAC__stream_decoder_reset(FLAC__StreamDecoder *decoder) {
  if (!FLAC__stream_decoder_flush(decoder)) return false;
  FLAC__StreamDecoderPrivate *p = decoder->private_;
  // Flushes the Ogg layer once more and, unless a serial number is pinned, lets the next first
  // page choose the stream.
  if (p->is_ogg) sorvane::ogg_aspect_reset(&decoder->protected_->ogg_decoder_aspect);
  if (!p->skip_rewind_on_reset) {
    // stdin can't be rewound, so only the reset made during initialisation succeeds on it.
    if (p->file == stdin) return false;
    // Only an outright seek error fails. Without a seek callback, or with one that answers
    // UNSUPPORTED, the reset goes on and returning the input to its start is up to the client.
    if (p->seek_callback != nullptr &&
        p->seek_callback(decoder, 0, p->client_data) == FLAC__STREAM_DECODER_SEEK_STATUS_ERROR)
      return false;
  } else {
    // Good for one reset only: the one during initialisation uses it up, and later ones rewind.
    p->skip_rewind_on_reset = false;
  }
  p->has_stream_info = false;
  // The table of the previous pass is released here, as its pointer is cleared next; on a first
  // pass it is null and free does nothing.
  free(p->seek_table.data.seek_table.points);
  p->seek_table.data.seek_table.points = nullptr;
  p->seek_table.data.seek_table.num_points = 0;
  p->has_seek_table = false;
  p->fixed_block_size = p->next_fixed_block_size = 0;
  // Has to follow the flush, which has just switched checking off.
  p->do_md5_checking = decoder->protected_->md5_checking;
  // Samples of an earlier pass must not count towards the new sum.
  sorvane::restart_md5(p);
  p->first_frame_offset = 0;
  p->unparseable_frame_count = 0;
  // Replaces the frame search that flush had set, so the metadata is read again.
  decoder->protected_->state = FLAC__STREAM_DECODER_SEARCH_FOR_METADATA;
  return true;
}

FLAC__bool FLAC__stream_decoder_process_single(FLAC__StreamDecoder *decoder) { return process(decoder, Drive::single); }

// Returns true at once if the metadata is already behind, without reading any audio.
FLAC__bool FLAC__stream_decoder_process_until_end_of_metadata(FLAC__StreamDecoder *decoder) {
  return process(decoder, Drive::metadata);
}

// Keeps going through metadata and frames until the input ends, the decoder aborts or a step
// fails.
FLAC__bool FLAC__stream_decoder_process_until_end_of_stream(FLAC__StreamDecoder *decoder) {
  return process(decoder, Drive::stream);
}

// Needs the metadata to have been read already, or it returns false. Reaching the end of the input
// without finding a frame still returns true.
FLAC__bool FLAC__stream_decoder_skip_single_frame(FLAC__StreamDecoder *decoder) {
  return process(decoder, Drive::skip);
}

}  // extern "C"
