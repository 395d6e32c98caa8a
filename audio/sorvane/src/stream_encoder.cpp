// The stream encoder's handle: creation, the settings with the level table and the apodization list,
// getters, initialisation (validation, buffers, windows, the stream header), the six initialisers with
// the stdio callbacks, and the exported texts.
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "encoder_private.h"

extern "C" {

// Indexed directly by the state value in FLAC__stream_encoder_get_resolved_state_string, so the
// order here must match the FLAC__StreamEncoderState enumerators. A new state needs its text
// inserted at the same position.
const char *const FLAC__StreamEncoderStateString[] = {"FLAC__STREAM_ENCODER_OK",
                                                      "FLAC__STREAM_ENCODER_UNINITIALIZED",
                                                      "FLAC__STREAM_ENCODER_OGG_ERROR",
                                                      "FLAC__STREAM_ENCODER_VERIFY_DECODER_ERROR",
                                                      "FLAC__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA",
                                                      "FLAC__STREAM_ENCODER_CLIENT_ERROR",
                                                      "FLAC__STREAM_ENCODER_IO_ERROR",
                                                      "FLAC__STREAM_ENCODER_FRAMING_ERROR",
                                                      "FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR"};
// Texts in the order of the FLAC__StreamEncoderInitStatus enumerators. The compiler does not check
// that order, so a change to the enum has to be mirrored here by hand.
const char *const FLAC__StreamEncoderInitStatusString[] = {
    "FLAC__STREAM_ENCODER_INIT_STATUS_OK",
    "FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR",
    "FLAC__STREAM_ENCODER_INIT_STATUS_UNSUPPORTED_CONTAINER",
    "FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_CALLBACKS",
    "FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS",
    "FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_BITS_PER_SAMPLE",
    "FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE",
    "FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_BLOCK_SIZE",
    "FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_MAX_LPC_ORDER",
    "FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_QLP_COEFF_PRECISION",
    "FLAC__STREAM_ENCODER_INIT_STATUS_BLOCK_SIZE_TOO_SMALL_FOR_LPC_ORDER",
    "FLAC__STREAM_ENCODER_INIT_STATUS_NOT_STREAMABLE",
    "FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_METADATA",
    "FLAC__STREAM_ENCODER_INIT_STATUS_ALREADY_INITIALIZED"};
// An exported symbol: clients link against this exact spelling, so renaming it breaks them.
const char *const FLAC__treamEncoderReadStatusString[] = {
    "FLAC__STREAM_ENCODER_READ_STATUS_CONTINUE", "FLAC__STREAM_ENCODER_READ_STATUS_END_OF_STREAM",
    "FLAC__STREAM_ENCODER_READ_STATUS_ABORT", "FLAC__STREAM_ENCODER_READ_STATUS_UNSUPPORTED"};
const char *const FLAC__StreamEncoderWriteStatusString[] = {"FLAC__STREAM_ENCODER_WRITE_STATUS_OK",
                                                            "FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR"};
const char *const FLAC__StreamEncoderSeekStatusString[] = {"FLAC__STREAM_ENCODER_SEEK_STATUS_OK",
                                                           "FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR",
                                                           "FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED"};
const char *const FLAC__StreamEncoderTellStatusString[] = {"FLAC__STREAM_ENCODER_TELL_STATUS_OK",
                                                           "FLAC__STREAM_ENCODER_TELL_STATUS_ERROR",
                                                           "FLAC__STREAM_ENCODER_TELL_STATUS_UNSUPPORTED"};

}  // extern "C"

namespace {

using InitStatus = FLAC__StreamEncoderInitStatus;

// One row of presets, copied into the protected settings by
// FLAC__stream_encoder_set_compression_level. The field order matters because compression_levels_
// initialises the rows by position.
struct CompressionLevel {
  bool do_mid_side_stereo;
  bool loose_mid_side_stereo;
  unsigned max_lpc_order;
  unsigned qlp_coeff_precision;
  bool do_qlp_coeff_prec_search;
  bool do_escape_coding;
  bool do_exhaustive_model_search;
  unsigned min_residual_partition_order;
  unsigned max_residual_partition_order;
  unsigned rice_parameter_search_dist;
};

// The row index is the level. Levels 0 to 2 have LPC order 0, so they use no LPC and an unset
// block size later becomes 1152; from level 3 on the order is above 0 and it becomes 4096. A
// qlp_coeff_precision of 0 means the precision is picked at initialisation from the sample width
// and block size. Each row keeps within the subset limits: partition order at most 8 and LPC order
// at most 12.
constexpr CompressionLevel compression_levels_[] = {
    {false, false, 0, 0, false, false, false, 0, 3, 0}, {true, true, 0, 0, false, false, false, 0, 3, 0},
    {true, false, 0, 0, false, false, false, 0, 3, 0},  {false, false, 6, 0, false, false, false, 0, 4, 0},
    {true, true, 8, 0, false, false, false, 0, 4, 0},   {true, false, 8, 0, false, false, false, 0, 5, 0},
    {true, false, 8, 0, false, false, false, 0, 6, 0},  {true, false, 8, 0, false, false, true, 0, 6, 0},
    {true, false, 12, 0, false, false, true, 0, 6, 0}};
// Derived from the table, so adding a row raises the limit by itself. Nine rows give a highest
// level of 8.
constexpr unsigned kMaxLevel = sizeof compression_levels_ / sizeof compression_levels_[0] - 1;

// The taper used when no window has been chosen: by set_defaults, by each compression level, and
// by FLAC__stream_encoder_set_apodization when no token in the text is accepted.
constexpr FLAC__real kDefaultTukey = 0.5f;
// The largest count that fits the 16-bit header packet field of the Ogg FLAC mapping. The count is
// not raised past it.
constexpr FLAC__uint32 kMaxOggHeaderPackets = 65535;
// These four limits are tested by is_streamable, and only when the streamable_subset setting is
// on. Without it the wider format limits apply.
constexpr FLAC__uint32 kSubsetBlockSizes[] = {192, 256, 512, 576, 1024, 1152, 2048, 2304, 4096, 4608, 8192, 16384};
constexpr FLAC__uint32 kSubsetBitsPerSample[] = {8, 12, 16, 20, 24};
constexpr FLAC__uint32 kSubsetMaxPartitionOrder = 8;
constexpr FLAC__uint32 kSubsetLowRate = 48000;  // at or below it: smaller blocks and LPC orders
constexpr FLAC__uint32 kSubsetLowRateMaxBlockSize = 4608;
constexpr FLAC__uint32 kSubsetLowRateMaxLpcOrder = 12;
// How much audio the loose mid/side mode covers between full stereo decisions, turned into a
// number of frames in init_stream_internal.
constexpr double kLooseMidSideSeconds = 0.4;

// Maps a window name to its function type for the names that take no parameter.
struct ApodizationKeyword {
  const char *name;
  FLAC__ApodizationFunction type;
};
// The gauss and tukey windows are missing because they need a number in parentheses and are parsed
// separately. A bare "tukey" therefore matches nothing here and is skipped. Since token_is
// compares whole tokens, the order of the rows does not matter, even where one name begins
// another, as with bartlett and bartlett_hann.
constexpr ApodizationKeyword kApodizationKeywords[] = {
    {"bartlett", FLAC__APODIZATION_BARTLETT},
    {"bartlett_hann", FLAC__APODIZATION_BARTLETT_HANN},
    {"blackman", FLAC__APODIZATION_BLACKMAN},
    {"blackman_harris_4term_92db", FLAC__APODIZATION_BLACKMAN_HARRIS_4TERM_92DB_SIDELOBE},
    {"connes", FLAC__APODIZATION_CONNES},
    {"flattop", FLAC__APODIZATION_FLATTOP},
    {"hamming", FLAC__APODIZATION_HAMMING},
    {"hann", FLAC__APODIZATION_HANN},
    {"kaiser_bessel", FLAC__APODIZATION_KAISER_BESSEL},
    {"nuttall", FLAC__APODIZATION_NUTTALL},
    {"rectangle", FLAC__APODIZATION_RECTANGLE},
    {"triangle", FLAC__APODIZATION_TRIANGLE},
    {"welch", FLAC__APODIZATION_WELCH}};

// The gate for the setters and initialisers: settings may change only in this state. A successful
// initialisation leaves it, and so does one that fails after its settings were accepted.
bool uninitialized(const FLAC__StreamEncoder *encoder) {
  return encoder->protected_->state == FLAC__STREAM_ENCODER_UNINITIALIZED;
}

// Linear search over a fixed array whose size N is deduced from the argument, so the tables can
// grow without a separate count.
template <typename T, size_t N> bool one_of(T value, const T (&table)[N]) {
  for (T entry : table)
    if (entry == value) return true;
  return false;
}

// The token is a slice of a longer string with no terminator of its own, hence the explicit
// length. Comparing lengths first keeps memcmp inside both strings and demands a full match:
// "hann" does not match "hamming" or "bartlett_hann".
bool token_is(const char *token, size_t length, const char *keyword) {
  return strlen(keyword) == length && memcmp(token, keyword, length) == 0;
}

// The number after "name(" in a token, read with the C locale's rules; false when there is none.
bool token_parameter(const char *token, size_t length, size_t prefix, float *value) {
  // The end pointer stops the parse at the token, so digits after a semicolon are never read. For
  // "tukey(0.5)" with prefix 6 the parse begins at the 0 and ends at the closing parenthesis,
  // giving 0.5. from_chars skips no leading spaces and takes no plus sign, so "tukey( 0.5)" yields
  // no number. On failure value is left unwritten.
  const std::from_chars_result r = std::from_chars(token + prefix, token + length, *value);
  return r.ec == std::errc();
}

// Fills window with L coefficients for one specification. The parameter is read for gauss and
// tukey alone; the keyword windows carry 0 there.
void compute_window(FLAC__real *window, FLAC__int32 L, const FLAC__ApodizationSpecification &spec) {
  switch (spec.type) {
    case FLAC__APODIZATION_BARTLETT: FLAC__window_bartlett(window, L); break;
    case FLAC__APODIZATION_BARTLETT_HANN: FLAC__window_bartlett_hann(window, L); break;
    case FLAC__APODIZATION_BLACKMAN: FLAC__window_blackman(window, L); break;
    case FLAC__APODIZATION_BLACKMAN_HARRIS_4TERM_92DB_SIDELOBE:
      FLAC__window_blackman_harris_4term_92db_sidelobe(window, L);
      break;
    case FLAC__APODIZATION_CONNES: FLAC__window_connes(window, L); break;
    case FLAC__APODIZATION_FLATTOP: FLAC__window_flattop(window, L); break;
    case FLAC__APODIZATION_GAUSS: FLAC__window_gauss(window, L, spec.parameter); break;
    case FLAC__APODIZATION_HAMMING: FLAC__window_hamming(window, L); break;
    case FLAC__APODIZATION_KAISER_BESSEL: FLAC__window_kaiser_bessel(window, L); break;
    case FLAC__APODIZATION_NUTTALL: FLAC__window_nuttall(window, L); break;
    case FLAC__APODIZATION_RECTANGLE: FLAC__window_rectangle(window, L); break;
    case FLAC__APODIZATION_TRIANGLE: FLAC__window_triangle(window, L); break;
    case FLAC__APODIZATION_TUKEY: FLAC__window_tukey(window, L, spec.parameter); break;
    case FLAC__APODIZATION_WELCH: FLAC__window_welch(window, L); break;
    // Hann has no case of its own and is handled here, as is any type the switch does not list, so
    // the window array is always filled.
    default: FLAC__window_hann(window, L); break;
  }
}

// Used when the precision setting is 0. Below 16 bits it is 2 plus half the width, but at least 5:
// 8 bits give 6, 12 bits give 8, and 4 bits would give 4 and are raised to 5. From 16 bits up,
// longer blocks get finer coefficients: 16 bits with 4096 samples gives 12, and 24 bits with 4096
// gives 15. The results stay within the 5 to 15 that init_stream_internal accepts from a caller.
FLAC__uint32 default_qlp_coeff_precision(FLAC__uint32 bps, FLAC__uint32 blocksize) {
  if (bps < 16) return 2 + bps / 2 > 5 ? 2 + bps / 2 : 5;
  if (bps == 16) {
    if (blocksize <= 192) return 7;
    if (blocksize <= 384) return 8;
    if (blocksize <= 576) return 9;
    if (blocksize <= 1152) return 10;
    if (blocksize <= 2304) return 11;
    if (blocksize <= 4608) return 12;
    return 13;
  }
  // Reached for widths above 16 bits, which start at the top precision that 16-bit audio can get.
  if (blocksize <= 384) return 13;
  if (blocksize <= 1152) return 14;
  return 15;
}

// Expects a block size already resolved from 0, because 0 is not in the table and would be
// refused. At 44100 Hz a block of 4608 with LPC order 12 passes, while 8192 or order 13 fails. At
// 96000 Hz both of those pass, since the extra limits stop applying above 48000 Hz.
bool is_streamable(const FLAC__StreamEncoderProtected *s) {
  if (!one_of(s->blocksize, kSubsetBlockSizes) || !FLAC__format_sample_rate_is_subset(s->sample_rate) ||
      !one_of(s->bits_per_sample, kSubsetBitsPerSample) || s->max_residual_partition_order > kSubsetMaxPartitionOrder)
    return false;
  return s->sample_rate > kSubsetLowRate ||
         (s->blocksize <= kSubsetLowRateMaxBlockSize && s->max_lpc_order <= kSubsetLowRateMaxLpcOrder);
}

// Step 14 for Ogg: the first VORBIS_COMMENT moves to the front of the encoder's copy of the array.
void move_vorbis_comment_first(FLAC__StreamEncoderProtected *s) {
  // The search begins at 1 because a comment already at index 0 needs no move. Null entries are
  // stepped over here, as this runs before metadata_is_valid has rejected them.
  for (FLAC__uint32 i = 1; i < s->num_metadata_blocks; ++i) {
    FLAC__StreamMetadata *m = s->metadata[i];
    if (m != nullptr && m->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
      // Shifts the i blocks before the comment up by one and keeps their order. With the comment
      // at index 2, the list A, B, V, C becomes V, A, B, C. The ranges overlap, so memcpy would
      // not do. The caller's own array keeps its order.
      memmove(&s->metadata[1], &s->metadata[0], i * sizeof s->metadata[0]);
      s->metadata[0] = m;
      return;
    }
  }
}

// Checks the client's blocks before any byte is written. An empty list is valid. A null entry, a
// STREAMINFO, a second seek table, a second Vorbis comment, or an illegal table, cue sheet or
// picture makes the whole list invalid. Code that runs later relies on this and dereferences the
// entries without a null check.
bool metadata_is_valid(const FLAC__StreamEncoderProtected *s) {
  if (s->num_metadata_blocks > 0 && s->metadata == nullptr) return false;
  bool seen_seektable = false, seen_vorbis_comment = false, seen_icon = false, seen_other_icon = false;
  for (FLAC__uint32 i = 0; i < s->num_metadata_blocks; ++i) {
    const FLAC__StreamMetadata *m = s->metadata[i];
    if (m == nullptr) return false;
    switch (m->type) {
      // The encoder writes its own STREAMINFO in init_working_state, and a stream may hold just
      // one.
      case FLAC__METADATA_TYPE_STREAMINFO: return false;
      case FLAC__METADATA_TYPE_SEEKTABLE:
        if (seen_seektable || !FLAC__format_seektable_is_legal(&m->data.seek_table)) return false;
        seen_seektable = true;
        break;
      case FLAC__METADATA_TYPE_VORBIS_COMMENT:
        if (seen_vorbis_comment) return false;
        seen_vorbis_comment = true;
        break;
      case FLAC__METADATA_TYPE_CUESHEET:
        // The cue sheet's own is_cd flag decides whether the stricter CD rules are applied.
        // Several cue sheets are allowed, as no flag tracks them.
        if (!FLAC__format_cuesheet_is_legal(&m->data.cue_sheet, m->data.cue_sheet.is_cd, nullptr)) return false;
        break;
      case FLAC__METADATA_TYPE_PICTURE: {
        const FLAC__StreamMetadata_Picture &p = m->data.picture;
        if (!FLAC__format_picture_is_legal(&p, nullptr)) return false;
        // The format allows one picture of each of the two icon types, so each has its own flag;
        // other picture types may repeat. The standard icon must also be 32 by 32 pixels and
        // either a PNG or a link, which the MIME type "-->" marks.
        if (p.type == FLAC__STREAM_METADATA_PICTURE_TYPE_FILE_ICON_STANDARD) {
          if (seen_icon) return false;
          seen_icon = true;
          if ((strcmp(p.mime_type, "image/png") != 0 && strcmp(p.mime_type, "-->") != 0) || p.width != 32 ||
              p.height != 32)
            return false;
        } else if (p.type == FLAC__STREAM_METADATA_PICTURE_TYPE_FILE_ICON) {
          if (seen_other_icon) return false;
          seen_other_icon = true;
        }
        break;
      }
      // Padding, application data and unknown types carry no rule here and pass.
      default: break;
    }
  }
  return true;
}

// Dereferences every entry it visits, so call it only after metadata_is_valid has passed.
// init_stream_internal uses it to correct the Ogg packet count, and init_working_state uses it to
// decide whether to write a comment block; the two must agree.
bool has_vorbis_comment(const FLAC__StreamEncoderProtected *s) {
  for (FLAC__uint32 i = 0; i < s->num_metadata_blocks; ++i)
    if (s->metadata[i]->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) return true;
  return false;
}

bool alloc_int32(FLAC__uint32 count, FLAC__int32 **block, FLAC__int32 **aligned) {
  return FLAC__memory_alloc_aligned_int32_array(count, block, aligned);
}

// A signal array: guard words in front (zeroed), blocksize samples and the look-ahead one.
bool alloc_signal(FLAC__uint32 blocksize, FLAC__int32 **block, FLAC__int32 **signal) {
  // The returned signal pointer lies kSignalGuardWords past the aligned start, so indexes down to
  // minus that number are valid and read as zero at first. The sample area itself is not cleared.
  // The block pointer, not the signal pointer, is the one that owns the memory.
  FLAC__int32 *aligned;
  if (!alloc_int32(blocksize + 1 + sorvane::kSignalGuardWords, block, &aligned)) return false;
  memset(aligned, 0, sorvane::kSignalGuardWords * sizeof *aligned);
  *signal = aligned + sorvane::kSignalGuardWords;
  return true;
}

// Two residual arrays go with the two Rice records that clear_coder_pointers attaches, so a coder
// can hold two candidate encodings at once. The coder's best index, reset to 0 at initialisation,
// tells them apart.
bool alloc_coder(sorvane::ChannelCoder *coder, FLAC__uint32 blocksize) {
  for (unsigned i = 0; i < 2; ++i)
    if (!alloc_int32(blocksize, &coder->residual_block[i], &coder->residual[i])) return false;
  return true;
}

// Step 21: the working arrays for this block size.
bool resize_buffers(FLAC__StreamEncoder *encoder, FLAC__uint32 blocksize) {
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  // Allocation is skipped when the recorded capacity already covers this block size. The arrays
  // depend on the channel count, the LPC order and the number of windows as well as on the block
  // size.
  if (blocksize > p->input_capacity) {
    for (unsigned c = 0; c < s->channels; ++c) {
      if (!alloc_signal(blocksize, &p->integer_signal_block[c], &p->integer_signal[c]) ||
          !alloc_coder(&p->channel[c], blocksize))
        return false;
    }
    // The mid and side signals get the same set of arrays as the plain channels, whatever the
    // channel count or stereo setting.
    for (unsigned c = 0; c < 2; ++c) {
      if (!alloc_signal(blocksize, &p->integer_signal_mid_side_block[c], &p->integer_signal_mid_side[c]) ||
          !alloc_coder(&p->mid_side[c], blocksize))
        return false;
    }
    // Windows and the windowed signal serve LPC analysis, so an encoder with order 0 does without
    // them.
    if (s->max_lpc_order > 0) {
      for (unsigned a = 0; a < s->num_apodizations; ++a)
        if (!FLAC__memory_alloc_aligned_real_array(blocksize, &p->window_block[a], &p->window[a])) return false;
      if (!FLAC__memory_alloc_aligned_real_array(blocksize, &p->windowed_signal_block, &p->windowed_signal))
        return false;
    }
    // Twice the block size holds the sums of every partition order together, since each lower
    // order has half the partitions of the one above. Order 6, for example, needs 64 + 32 + 16 + 8
    // + 4 + 2 + 1 = 127 entries, below 2 * 64.
    if (!FLAC__memory_alloc_aligned_uint64_array(2 * blocksize, &p->abs_residual_partition_sums_block,
                                                 &p->abs_residual_partition_sums))
      return false;
  }
  // Computed on every initialisation, not just after an allocation, because a window's shape
  // depends on the block size and on the chosen function, and either may differ from the last
  // stream.
  if (s->max_lpc_order > 0)
    for (unsigned a = 0; a < s->num_apodizations; ++a)
      compute_window(p->window[a], static_cast<FLAC__int32>(blocksize), s->apodizations[a]);
  // Recorded only after everything above has succeeded. It follows the current block size down as
  // well as up, so it is not a high-water mark.
  p->input_capacity = blocksize;
  return true;
}

// Serialises one block into the frame writer and sends it on at once. A serialising failure is
// recorded here as a framing error; when the write fails this function sets no state, so
// write_bitbuffer has to have recorded the error.
FLAC__bool write_header_block(FLAC__StreamEncoder *encoder, const FLAC__StreamMetadata *block) {
  if (!FLAC__add_metadata_block(block, encoder->private_->frame)) {
    encoder->protected_->state = FLAC__STREAM_ENCODER_FRAMING_ERROR;
    return false;
  }
  return sorvane::write_bitbuffer(encoder, 0, false);
}

// Steps 18 to 31: from here every failure leaves the state at the error.
InitStatus init_working_state(FLAC__StreamEncoder *encoder) {
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  // Leaving the uninitialized state here is what separates a refused setting from a failed start.
  // init_FILE_internal_ and init_file_internal_ test the state afterwards to decide who owns the
  // file.
  s->state = FLAC__STREAM_ENCODER_OK;
  // Records the cause in the encoder state and returns the one general status, so the caller has
  // to ask the encoder for its state to learn what went wrong.
  auto fail = [s](FLAC__StreamEncoderState state) {
    s->state = state;
    return FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR;
  };
  if (p->is_ogg && !sorvane::FLAC__ogg_encoder_aspect_init(&s->ogg_encoder_aspect))
    return fail(FLAC__STREAM_ENCODER_OGG_ERROR);
  if (!resize_buffers(encoder, s->blocksize)) return fail(FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR);
  if (!FLAC__bitwriter_init(p->frame)) return fail(FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR);

  sorvane::VerifyState &v = p->verify;
  if (s->verify) {
    // One sample more than a block, to match the look-ahead sample that the signal arrays hold.
    v.input.size = s->blocksize + 1;
    for (unsigned c = 0; c < s->channels; ++c) {
      // Drops the queue of an earlier stream first, because its size may not fit the new block
      // size. On a failed malloc the pointer is null, so a later free is harmless.
      free(v.input.data[c]);
      v.input.data[c] = static_cast<FLAC__int32 *>(malloc(sizeof(FLAC__int32) * v.input.size));
      if (v.input.data[c] == nullptr) return fail(FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR);
    }
    v.input.tail = 0;
    // A decoder kept from an earlier stream is not reused: each stream starts its own.
    FLAC__stream_decoder_delete(v.decoder);
    // The decoder gets no seek, tell, length or end-of-file callback: it reads straight through
    // the bytes the encoder produces. The encoder itself is the client data, through which the
    // verify callbacks reach this state.
    v.decoder = FLAC__stream_decoder_new();
    if (v.decoder == nullptr || FLAC__stream_decoder_init_stream(
                                    v.decoder, sorvane::verify_read_callback, nullptr, nullptr, nullptr, nullptr,
                                    sorvane::verify_write_callback, sorvane::verify_metadata_callback,
                                    sorvane::verify_error_callback, encoder) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
      return fail(FLAC__STREAM_ENCODER_VERIFY_DECODER_ERROR);
  }
  // Clears the results and counters of an earlier stream before the first write, so that offsets,
  // totals and mismatch details describe this stream alone.
  v.error_stats = {};
  v.needs_magic = false;
  v.pending = nullptr;
  v.pending_bytes = 0;
  p->first_seekpoint_to_check = 0;
  p->samples_written = 0;
  p->bytes_written = 0;
  p->frames_written = 0;
  s->streaminfo_offset = s->seektable_offset = s->audio_offset = 0;

  // The stage is switched before the write it describes: marker for the stream signature, metadata
  // for the header blocks, and audio once the last of them is out.
  v.stage = sorvane::VerifyStage::marker;
  if (!FLAC__bitwriter_write_raw_uint32(p->frame, FLAC__STREAM_SYNC, FLAC__STREAM_SYNC_LEN))
    return fail(FLAC__STREAM_ENCODER_FRAMING_ERROR);
  // Returns without calling fail, because the error state is expected to be set already by the
  // write. The header block writes below follow the same rule.
  if (!sorvane::write_bitbuffer(encoder, 0, false)) return FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR;

  v.stage = sorvane::VerifyStage::metadata;
  FLAC__StreamMetadata &si = p->streaminfo;
  memset(&si, 0, sizeof si);
  si.type = FLAC__METADATA_TYPE_STREAMINFO;
  // Never the last block: a Vorbis comment always follows, either the client's or the one added
  // below.
  si.is_last = false;
  // The fixed size in bytes of a STREAMINFO body in the FLAC format.
  si.length = 34;
  si.data.stream_info.min_blocksize = si.data.stream_info.max_blocksize = s->blocksize;
  si.data.stream_info.sample_rate = s->sample_rate;
  si.data.stream_info.channels = s->channels;
  si.data.stream_info.bits_per_sample = s->bits_per_sample;
  // The true length is unknown at this point, so the header goes out with the client's estimate.
  si.data.stream_info.total_samples = s->total_samples_estimate;
  if (s->do_md5) FLAC__MD5Init(&p->md5context);
  if (!write_header_block(encoder, &si)) return FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR;
  // Changed only after the block is written, so the header shows 0, which the format defines as
  // unknown. From here the field serves as a running minimum: the largest 24-bit value, 16777215,
  // is replaced by the first smaller frame. total_samples likewise drops the estimate and starts
  // from 0.
  si.data.stream_info.min_framesize = (1u << FLAC__STREAM_METADATA_STREAMINFO_MIN_FRAME_SIZE_LEN) - 1;
  si.data.stream_info.total_samples = 0;

  // Supplies a comment block when the client gave none. It goes ahead of the client's blocks,
  // which is also the place the Ogg mapping requires.
  if (!has_vorbis_comment(s)) {
    FLAC__StreamMetadata vorbis_comment;
    memset(&vorbis_comment, 0, sizeof vorbis_comment);
    vorbis_comment.type = FLAC__METADATA_TYPE_VORBIS_COMMENT;
    vorbis_comment.is_last = s->num_metadata_blocks == 0;
    // Two 32-bit fields, the vendor length and the number of comments. Both are zero in the
    // cleared struct, so no text adds to the length.
    vorbis_comment.length = 4 + 4;
    if (!write_header_block(encoder, &vorbis_comment)) return FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR;
  }
  for (FLAC__uint32 i = 0; i < s->num_metadata_blocks; ++i) {
    // Writes into the client's own block, because the encoder copied the array of pointers and not
    // the blocks. Whatever the client had set is replaced: with three blocks the flags become
    // false, false, true.
    s->metadata[i]->is_last = i + 1 == s->num_metadata_blocks;
    if (!write_header_block(encoder, s->metadata[i])) return FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR;
  }
  // Notes where the first audio frame will begin, so it must come after the last header block. A
  // callback that answers unsupported is accepted; only an error stops the start.
  if (p->tell_callback != nullptr &&
      p->tell_callback(encoder, &s->audio_offset, p->client_data) == FLAC__STREAM_ENCODER_TELL_STATUS_ERROR)
    return fail(FLAC__STREAM_ENCODER_CLIENT_ERROR);
  v.stage = sorvane::VerifyStage::audio;
  return FLAC__STREAM_ENCODER_INIT_STATUS_OK;
}

// Every initialiser ends up here. The settings are checked and completed first, and a refusal
// returns with the state still uninitialized, so the client can correct the setting and call
// again. Values filled in along the way, such as the block size, are stored in the settings and
// are what the getters then report.
InitStatus init_stream_internal(FLAC__StreamEncoder *encoder, FLAC__StreamEncoderReadCallback read_callback,
                                FLAC__StreamEncoderWriteCallback write_callback,
                                FLAC__StreamEncoderSeekCallback seek_callback,
                                FLAC__StreamEncoderTellCallback tell_callback,
                                FLAC__StreamEncoderMetadataCallback metadata_callback, void *client_data, bool is_ogg) {
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  if (!uninitialized(encoder)) return FLAC__STREAM_ENCODER_INIT_STATUS_ALREADY_INITIALIZED;
  // Writing is essential, while seeking is optional. A seek callback without a tell callback is
  // refused, since the encoder could not learn the positions to seek back to.
  if (write_callback == nullptr || (seek_callback != nullptr && tell_callback == nullptr))
    return FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_CALLBACKS;
  if (s->channels == 0 || s->channels > FLAC__MAX_CHANNELS)
    return FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS;
  // Mid/side needs exactly two channels. This line must come before the next, so that a mono
  // stream loses the loose flag too; loose is a variant of mid/side and means nothing without it.
  if (s->channels != 2) s->do_mid_side_stereo = false;
  if (!s->do_mid_side_stereo) s->loose_mid_side_stereo = false;
  if (s->bits_per_sample >= 32) s->do_mid_side_stereo = false;
  if (s->bits_per_sample < FLAC__MIN_BITS_PER_SAMPLE || s->bits_per_sample > 24)
    return FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_BITS_PER_SAMPLE;
  if (!FLAC__format_sample_rate_is_valid(s->sample_rate)) return FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE;
  // Resolved before the range, subset and precision checks, which all need the real size.
  if (s->blocksize == 0) s->blocksize = s->max_lpc_order > 0 ? 4096 : 1152;
  if (s->blocksize < FLAC__MIN_BLOCK_SIZE || s->blocksize > FLAC__MAX_BLOCK_SIZE)
    return FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_BLOCK_SIZE;
  if (s->max_lpc_order > FLAC__MAX_LPC_ORDER) return FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_MAX_LPC_ORDER;
  // A predictor needs as many warm-up samples as its order, so the block must hold at least that
  // many. A block of 16 with order 32 passes both range checks above and is stopped here.
  if (s->blocksize < s->max_lpc_order) return FLAC__STREAM_ENCODER_INIT_STATUS_BLOCK_SIZE_TOO_SMALL_FOR_LPC_ORDER;
  if (s->qlp_coeff_precision == 0) {
    s->qlp_coeff_precision = default_qlp_coeff_precision(s->bits_per_sample, s->blocksize);
  } else if (s->qlp_coeff_precision < 5 || s->qlp_coeff_precision > 15) {
    return FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_QLP_COEFF_PRECISION;
  }
  // Runs before the partition order is clamped below, so in subset mode an order above 8 is
  // refused, not silently lowered.
  if (s->streamable_subset && !is_streamable(s)) return FLAC__STREAM_ENCODER_INIT_STATUS_NOT_STREAMABLE;
  if (s->max_residual_partition_order > FLAC__MAX_RICE_PARTITION_ORDER)
    s->max_residual_partition_order = FLAC__MAX_RICE_PARTITION_ORDER;
  // Keeps the minimum from exceeding the maximum. A minimum of 5 with a maximum of 4 becomes 4 and
  // 4, leaving a single order to try. It must follow the clamp of the maximum.
  if (s->min_residual_partition_order >= s->max_residual_partition_order)
    s->min_residual_partition_order = s->max_residual_partition_order;
  if (is_ogg && s->num_metadata_blocks > 1) move_vorbis_comment_first(s);
  // Keeps a pointer to the client's first seek table, not a copy, so that block has to outlive the
  // encoding. The search tolerates null entries because validation comes next.
  p->seek_table = nullptr;
  for (FLAC__uint32 i = 0; i < s->num_metadata_blocks && s->metadata != nullptr; ++i) {
    FLAC__StreamMetadata *m = s->metadata[i];
    if (m != nullptr && m->type == FLAC__METADATA_TYPE_SEEKTABLE) {
      p->seek_table = m;
      break;
    }
  }
  if (!metadata_is_valid(s)) return FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_METADATA;
  // The first Ogg packet announces every header packet after it, the one added here included.
  if (is_ogg && !has_vorbis_comment(s) && s->ogg_encoder_aspect.num_metadata < kMaxOggHeaderPackets)
    s->ogg_encoder_aspect.num_metadata++;

  for (auto &c : p->channel) c.best = 0;
  for (auto &c : p->mid_side) c.best = 0;
  // Frames in 0.4 seconds, rounded to the nearest. At 44100 Hz with blocks of 4096 the sum is 4.31
  // + 0.5, which truncates to 4; with blocks of 1152 it is 15. Low rates with large blocks can
  // round to 0, so at least one frame is enforced.
  p->loose_mid_side_stereo_frames = static_cast<FLAC__uint32>(
      static_cast<double>(s->sample_rate) * kLooseMidSideSeconds / static_cast<double>(s->blocksize) + 0.5);
  if (p->loose_mid_side_stereo_frames == 0) p->loose_mid_side_stereo_frames = 1;
  p->loose_mid_side_stereo_frame_count = 0;
  p->current_sample_number = 0;
  p->current_frame_number = 0;
  p->last_channel_assignment = FLAC__CHANNEL_ASSIGNMENT_INDEPENDENT;
  // Picks the wide version when the sample width plus the log of the block size leaves too little
  // room for 32-bit totals. With 4096 samples the log is 12: 16 bits give 29 and keep the plain
  // version, 24 bits give 37 and take the wide one. Exactly 30 still takes the plain one.
  p->fixed_compute_best_predictor = s->bits_per_sample + FLAC__bitmath_ilog2(s->blocksize) + 1 > 30
                                        ? FLAC__fixed_compute_best_predictor_wide
                                        : FLAC__fixed_compute_best_predictor;
  FLAC__CPUInfo cpu;
  FLAC__cpu_info(&cpu);

  // These must be stored before init_working_state, which already writes the header through them
  // and reads is_ogg and the tell callback.
  p->is_ogg = is_ogg;
  p->read_callback = read_callback;
  p->write_callback = write_callback;
  p->seek_callback = seek_callback;
  p->tell_callback = tell_callback;
  p->metadata_callback = metadata_callback;
  p->client_data = client_data;
  return init_working_state(encoder);
}

// A short write is fatal. The stored counters do not yet include this write and are not advanced
// here, so the progress report adds it: the bytes, the samples, and one frame when there are
// samples. Native header writes carry no samples and are not reported; in Ogg every successful
// write is.
FLAC__StreamEncoderWriteStatus file_write_callback_(const FLAC__StreamEncoder *encoder, const FLAC__byte buffer[],
                                                    size_t bytes, unsigned samples, unsigned, void *client_data) {
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  if (fwrite(buffer, 1, bytes, p->file) != bytes) return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  if (p->progress_callback != nullptr && (samples > 0 || p->is_ogg))
    p->progress_callback(encoder, p->bytes_written + bytes, p->samples_written + samples,
                         p->frames_written + (samples > 0 ? 1 : 0), p->total_frames_estimate, client_data);
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// The bytes argument holds the buffer size on entry and the count read on return. A partial read
// counts as success; end of file or an error is reported only when nothing at all was read.
FLAC__StreamEncoderReadStatus file_read_callback_(const FLAC__StreamEncoder *encoder, FLAC__byte buffer[],
                                                  size_t *bytes, void *) {
  FILE *f = encoder->private_->file;
  *bytes = fread(buffer, 1, *bytes, f);
  if (*bytes > 0) return FLAC__STREAM_ENCODER_READ_STATUS_CONTINUE;
  if (feof(f)) return FLAC__STREAM_ENCODER_READ_STATUS_END_OF_STREAM;
  if (ferror(f)) return FLAC__STREAM_ENCODER_READ_STATUS_ABORT;
  return FLAC__STREAM_ENCODER_READ_STATUS_CONTINUE;
}

FLAC__StreamEncoderSeekStatus file_seek_callback_(const FLAC__StreamEncoder *encoder, FLAC__uint64 offset, void *) {
  // The offset is unsigned but off_t is signed, so a value above INT64_MAX would turn negative in
  // the cast. It is refused before fseeko sees it.
  if (offset > static_cast<FLAC__uint64>(INT64_MAX) ||
      fseeko(encoder->private_->file, static_cast<off_t>(offset), SEEK_SET) < 0)
    return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus file_tell_callback_(const FLAC__StreamEncoder *encoder, FLAC__uint64 *offset, void *) {
  const off_t pos = ftello(encoder->private_->file);
  // ftello returns -1 on failure, for example on a stream that cannot seek. The offset is then
  // left untouched, as the cast would make it a huge position.
  if (pos < 0) return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
  *offset = static_cast<FLAC__uint64>(pos);
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

InitStatus init_FILE_internal_(FLAC__StreamEncoder *encoder, FILE *file,
                               FLAC__StreamEncoderProgressCallback progress_callback, void *client_data, bool is_ogg) {
  // init_stream_internal makes the same check, but too late for this function: without it, a
  // second call on a running encoder would replace the file and counters in use.
  if (!uninitialized(encoder)) return FLAC__STREAM_ENCODER_INIT_STATUS_ALREADY_INITIALIZED;
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  if (file == nullptr) {
    // A missing file moves the state to an error, unlike a refused setting, so the setters and
    // initialisers refuse until the encoder is finished.
    encoder->protected_->state = FLAC__STREAM_ENCODER_IO_ERROR;
    return FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR;
  }
  // Stored first, so that finish closes the stream whatever init does.
  p->file = file;
  p->progress_callback = progress_callback;
  p->bytes_written = 0;
  p->samples_written = 0;
  p->frames_written = 0;
  // Standard output is treated as a one-way stream. It gets no seek, tell or read callback, so
  // nothing in the header can be rewritten afterwards. The read callback is passed just for Ogg.
  const bool seekable = file != stdout;
  const InitStatus status = init_stream_internal(
      encoder, is_ogg && seekable ? file_read_callback_ : nullptr, file_write_callback_,
      seekable ? file_seek_callback_ : nullptr, seekable ? file_tell_callback_ : nullptr, nullptr, client_data, is_ogg);
  // A setting refused leaves the encoder settable and the stream the caller's, who may try again.
  if (uninitialized(encoder)) p->file = nullptr;
  if (status == FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    // Read after the call, when a block size of 0 has been replaced by a real one, so the division
    // is sound. Rounds up: 10000 samples in blocks of 4096 give 3 frames. An estimate of 0 samples
    // gives 0 frames.
    const FLAC__uint64 blocksize = encoder->protected_->blocksize;
    p->total_frames_estimate = static_cast<FLAC__uint32>((encoder->protected_->total_samples_estimate + blocksize - 1) /
                                                         blocksize);
  }
  return status;
}

InitStatus init_file_internal_(FLAC__StreamEncoder *encoder, const char *filename,
                               FLAC__StreamEncoderProgressCallback progress_callback, void *client_data, bool is_ogg) {
  if (!uninitialized(encoder)) return FLAC__STREAM_ENCODER_INIT_STATUS_ALREADY_INITIALIZED;
  // A null name selects standard output. The "+" in the mode is needed because the Ogg read
  // callback reads back from the same file, and "b" prevents newline translation of the audio
  // bytes.
  FILE *file = filename == nullptr ? stdout : fopen(filename, "w+b");
  if (file == nullptr) {
    encoder->protected_->state = FLAC__STREAM_ENCODER_IO_ERROR;
    return FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR;
  }
  const InitStatus status = init_FILE_internal_(encoder, file, progress_callback, client_data, is_ogg);
  // Still uninitialized means a setting was refused and the encoder has let go of the file. It was
  // opened here, so it is closed here. In every other outcome the encoder holds it, and closing it
  // now would lead to a second close. Standard output is left open.
  if (uninitialized(encoder) && file != stdout) fclose(file);
  return status;
}

// Points the coder's two Rice slots at two neighbouring records. The records stay owned by the
// encoder's rice_contents array.
void clear_coder_pointers(sorvane::ChannelCoder *coder, FLAC__EntropyCodingMethod_PartitionedRiceContents *rice) {
  coder->rice[0] = &rice[0];
  coder->rice[1] = &rice[1];
}

}  // namespace

namespace sorvane {

// Puts the settings and callbacks back to their starting values but leaves the state, the buffers
// and the file alone. The metadata pointer is overwritten without being freed, so the caller must
// have released that array first.
void set_defaults(FLAC__StreamEncoder *encoder) {
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  s->verify = false;
  s->streamable_subset = true;
  s->do_md5 = true;
  s->do_mid_side_stereo = false;
  s->loose_mid_side_stereo = false;
  s->channels = 2;
  s->bits_per_sample = 16;
  s->sample_rate = 44100;
  s->blocksize = 0;
  s->num_apodizations = 1;
  s->apodizations[0] = {FLAC__APODIZATION_TUKEY, kDefaultTukey};
  s->max_lpc_order = 0;
  s->qlp_coeff_precision = 0;
  s->do_qlp_coeff_prec_search = false;
  s->do_exhaustive_model_search = false;
  s->do_escape_coding = false;
  s->min_residual_partition_order = 0;
  s->max_residual_partition_order = 0;
  s->rice_parameter_search_dist = 0;
  s->total_samples_estimate = 0;
  s->metadata = nullptr;
  s->num_metadata_blocks = 0;
  s->streaminfo_offset = s->seektable_offset = s->audio_offset = 0;
  p->disable_constant_subframes = false;
  p->disable_fixed_subframes = false;
  p->disable_verbatim_subframes = false;
  p->is_ogg = false;
  p->read_callback = nullptr;
  p->write_callback = nullptr;
  p->seek_callback = nullptr;
  p->tell_callback = nullptr;
  p->metadata_callback = nullptr;
  p->progress_callback = nullptr;
  p->client_data = nullptr;
  p->seek_table = nullptr;
  FLAC__ogg_encoder_aspect_set_defaults(&s->ogg_encoder_aspect);
}

}  // namespace sorvane

extern "C" {

// calloc leaves the pointers null and the capacity 0, so the first initialisation allocates its
// buffers. The frame writer is created only when both halves exist. If any step fails, the parts
// made so far are freed and null is returned; free accepts the null ones.
FLAC__StreamEncoder *FLAC__stream_encoder_new(void) {
  auto *encoder = static_cast<FLAC__StreamEncoder *>(calloc(1, sizeof(FLAC__StreamEncoder)));
  if (encoder == nullptr) return nullptr;
  encoder->protected_ = static_cast<FLAC__StreamEncoderProtected *>(calloc(1, sizeof(FLAC__StreamEncoderProtected)));
  encoder->private_ = static_cast<FLAC__StreamEncoderPrivate *>(calloc(1, sizeof(FLAC__StreamEncoderPrivate)));
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  if (encoder->protected_ == nullptr || p == nullptr || (p->frame = FLAC__bitwriter_new()) == nullptr) {
    free(p);
    free(encoder->protected_);
    free(encoder);
    return nullptr;
  }
  for (auto &contents : p->rice_contents) FLAC__format_entropy_coding_method_partitioned_rice_contents_init(&contents);
  // Hands out the shared Rice records in pairs: channel c gets 2c and 2c + 1, so channel 1 has 2
  // and 3. With eight channels the pairs end at 15, mid takes 16 and 17, and side 18 and 19. The
  // last two records of the array go to the search.
  for (unsigned c = 0; c < FLAC__MAX_CHANNELS; ++c) clear_coder_pointers(&p->channel[c], &p->rice_contents[2 * c]);
  for (unsigned c = 0; c < 2; ++c)
    clear_coder_pointers(&p->mid_side[c], &p->rice_contents[2 * FLAC__MAX_CHANNELS + 2 * c]);
  p->search_rice[0] = &p->rice_contents[sorvane::kRiceContentsRecords - 2];
  p->search_rice[1] = &p->rice_contents[sorvane::kRiceContentsRecords - 1];
  sorvane::set_defaults(encoder);
  // Set last and needed by the setters, which refuse any other state.
  encoder->protected_->state = FLAC__STREAM_ENCODER_UNINITIALIZED;
  return encoder;
}

// Accepts null. Finishing comes first because it may still have a stream to complete, and for that
// it needs the writer, the buffers and the callbacks. The flag is raised before that call so that
// finish can tell it is part of a deletion.
void FLAC__stream_encoder_delete(FLAC__StreamEncoder *encoder) {
  if (encoder == nullptr) return;
  FLAC__StreamEncoderPrivate *p = encoder->private_;
  p->is_being_deleted = true;
  FLAC__stream_encoder_finish(encoder);
  // An encoder deleted while settable still holds its copy of the metadata array.
  free(encoder->protected_->metadata);
  FLAC__stream_decoder_delete(p->verify.decoder);
  // Releases what the records hold before the struct that contains them is freed.
  for (auto &contents : p->rice_contents) FLAC__format_entropy_coding_method_partitioned_rice_contents_clear(&contents);
  FLAC__bitwriter_delete(p->frame);
  free(p);
  free(encoder->protected_);
  free(encoder);
}

// Generates the plain setters. They store the value without a range check and return false only
// for the wrong state; bad values are reported by init_stream_internal, where settings that depend
// on each other can be judged together.
#define SORVANE_ENCODER_SETTER(name, type, field)                                        \
  FLAC__bool FLAC__stream_encoder_set_##name(FLAC__StreamEncoder *encoder, type value) { \
    if (!uninitialized(encoder)) return false;                                           \
    encoder->protected_->field = value;                                                  \
    return true;                                                                         \
  }
SORVANE_ENCODER_SETTER(verify, FLAC__bool, verify)
SORVANE_ENCODER_SETTER(streamable_subset, FLAC__bool, streamable_subset)
SORVANE_ENCODER_SETTER(do_md5, FLAC__bool, do_md5)
SORVANE_ENCODER_SETTER(channels, unsigned, channels)
SORVANE_ENCODER_SETTER(bits_per_sample, unsigned, bits_per_sample)
SORVANE_ENCODER_SETTER(sample_rate, unsigned, sample_rate)
SORVANE_ENCODER_SETTER(blocksize, unsigned, blocksize)
SORVANE_ENCODER_SETTER(do_mid_side_stereo, FLAC__bool, do_mid_side_stereo)
SORVANE_ENCODER_SETTER(loose_mid_side_stereo, FLAC__bool, loose_mid_side_stereo)
SORVANE_ENCODER_SETTER(max_lpc_order, unsigned, max_lpc_order)
SORVANE_ENCODER_SETTER(qlp_coeff_precision, unsigned, qlp_coeff_precision)
SORVANE_ENCODER_SETTER(do_qlp_coeff_prec_search, FLAC__bool, do_qlp_coeff_prec_search)
SORVANE_ENCODER_SETTER(do_exhaustive_model_search, FLAC__bool, do_exhaustive_model_search)
SORVANE_ENCODER_SETTER(min_residual_partition_order, unsigned, min_residual_partition_order)
SORVANE_ENCODER_SETTER(max_residual_partition_order, unsigned, max_residual_partition_order)
SORVANE_ENCODER_SETTER(total_samples_estimate, FLAC__uint64, total_samples_estimate)
#undef SORVANE_ENCODER_SETTER

#define SORVANE_ENCODER_SWITCH(name, field)                                                        \
  FLAC__bool FLAC__stream_encoder_disable_##name(FLAC__StreamEncoder *encoder, FLAC__bool value) { \
    if (!uninitialized(encoder)) return false;                                                     \
    encoder->private_->field = value;                                                              \
    return true;                                                                                   \
  }
SORVANE_ENCODER_SWITCH(constant_subframes, disable_constant_subframes)
SORVANE_ENCODER_SWITCH(fixed_subframes, disable_fixed_subframes)
SORVANE_ENCODER_SWITCH(verbatim_subframes, disable_verbatim_subframes)
#undef SORVANE_ENCODER_SWITCH

// Escape coding and the Rice parameter search distance stay off: their setters only follow the state rule.
FLAC__bool FLAC__stream_encoder_set_do_escape_coding(FLAC__StreamEncoder *encoder, FLAC__bool) {
  return uninitialized(encoder);
}

// Returns true although the value is dropped, so a client that sets a distance is not treated as
// failing. The getter goes on reporting 0.
FLAC__bool FLAC__stream_encoder_set_rice_parameter_search_dist(FLAC__StreamEncoder *encoder, unsigned) {
  return uninitialized(encoder);
}

// Kept outside the macro because the value lives in the nested Ogg aspect and goes through its own
// function.
FLAC__bool FLAC__stream_encoder_set_ogg_serial_number(FLAC__StreamEncoder *encoder, long serial_number) {
  if (!uninitialized(encoder)) return false;
  sorvane::FLAC__ogg_encoder_aspect_set_serial_number(&encoder->protected_->ogg_encoder_aspect, serial_number);
  return true;
}

// Levels above the table use its last row, so 20 acts as 8. Earlier choices of window, stereo
// mode, LPC, search and partition order are overwritten, so call this before the individual
// setters. Block size, channels, sample rate and width are not touched.
FLAC__bool FLAC__stream_encoder_set_compression_level(FLAC__StreamEncoder *encoder, unsigned value) {
  if (!uninitialized(encoder)) return false;
  const CompressionLevel &level = compression_levels_[value > kMaxLevel ? kMaxLevel : value];
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  s->num_apodizations = 1;
  s->apodizations[0] = {FLAC__APODIZATION_TUKEY, kDefaultTukey};
  s->do_mid_side_stereo = level.do_mid_side_stereo;
  s->loose_mid_side_stereo = level.loose_mid_side_stereo;
  s->max_lpc_order = level.max_lpc_order;
  s->qlp_coeff_precision = level.qlp_coeff_precision;
  s->do_qlp_coeff_prec_search = level.do_qlp_coeff_prec_search;
  FLAC__stream_encoder_set_do_escape_coding(encoder, level.do_escape_coding);
  s->do_exhaustive_model_search = level.do_exhaustive_model_search;
  s->min_residual_partition_order = level.min_residual_partition_order;
  s->max_residual_partition_order = level.max_residual_partition_order;
  FLAC__stream_encoder_set_rice_parameter_search_dist(encoder, level.rice_parameter_search_dist);
  return true;
}

// Takes a list separated by semicolons, such as "hann;tukey(0.5);welch", and replaces the earlier
// list. Tokens that are unknown or out of range are skipped without an error, and the call still
// returns true. Null is treated as empty text.
FLAC__bool FLAC__stream_encoder_set_apodization(FLAC__StreamEncoder *encoder, const char *specification) {
  if (!uninitialized(encoder)) return false;
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  s->num_apodizations = 0;
  const char *text = specification == nullptr ? "" : specification;
  // Stops when the slots are full, so further tokens are ignored. Without this bound a long text
  // would write past the apodizations array.
  while (s->num_apodizations < FLAC__MAX_APODIZATION_FUNCTIONS) {
    const char *end = strchr(text, ';');
    const size_t n = end == nullptr ? strlen(text) : static_cast<size_t>(end - text);
    // The slot is written only for an accepted token and the count advances with it, so after a
    // skipped token the next one uses the same slot and no gaps appear.
    FLAC__ApodizationSpecification &slot = s->apodizations[s->num_apodizations];
    bool added = false;
    for (const ApodizationKeyword &k : kApodizationKeywords) {
      if (token_is(text, n, k.name)) {
        slot = {k.type, 0.0f};
        added = true;
        break;
      }
    }
    float value;
    // The shortest valid form, such as "tukey(1)", has 8 characters, hence n > 7, which also keeps
    // memcmp inside the token. gauss takes values above 0 up to 0.5, and tukey takes 0 to 1
    // inclusive. A parsed NaN fails these comparisons and is rejected.
    if (!added && n > 7 && memcmp(text, "gauss(", 6) == 0 && token_parameter(text, n, 6, &value) && value > 0.0f &&
        value <= 0.5f) {
      slot = {FLAC__APODIZATION_GAUSS, value};
      added = true;
    } else if (!added && n > 7 && memcmp(text, "tukey(", 6) == 0 && token_parameter(text, n, 6, &value) &&
               value >= 0.0f && value <= 1.0f) {
      slot = {FLAC__APODIZATION_TUKEY, value};
      added = true;
    }
    if (added) s->num_apodizations++;
    if (end == nullptr) break;
    text = end + 1;
  }
  // Guarantees at least one window, which LPC analysis needs.
  if (s->num_apodizations == 0) {
    s->num_apodizations = 1;
    s->apodizations[0] = {FLAC__APODIZATION_TUKEY, kDefaultTukey};
  }
  return true;
}

// Copies the array of pointers but not the blocks. The client may discard its array afterwards,
// but must keep the blocks alive, and initialisation writes their is_last flags. Passing null or a
// count of 0 removes the earlier list.
FLAC__bool FLAC__stream_encoder_set_metadata(FLAC__StreamEncoder *encoder, FLAC__StreamMetadata **metadata,
                                             unsigned num_blocks) {
  if (!uninitialized(encoder)) return false;
  FLAC__StreamEncoderProtected *s = encoder->protected_;
  if (metadata == nullptr) num_blocks = 0;
  // The old copy is released and the count set to 0 before the new allocation, so a failed malloc
  // leaves an empty list and not a dangling pointer.
  free(s->metadata);
  s->metadata = nullptr;
  s->num_metadata_blocks = 0;
  if (num_blocks > 0) {
    s->metadata = static_cast<FLAC__StreamMetadata **>(malloc(sizeof *s->metadata * num_blocks));
    if (s->metadata == nullptr) return false;
    memcpy(s->metadata, metadata, sizeof *s->metadata * num_blocks);
    s->num_metadata_blocks = num_blocks;
  }
  // The Ogg side keeps its own count of header packets, which has to follow the list; its answer
  // becomes the result.
  return sorvane::FLAC__ogg_encoder_aspect_set_num_metadata(&s->ogg_encoder_aspect, num_blocks);
}

FLAC__StreamEncoderState FLAC__stream_encoder_get_state(const FLAC__StreamEncoder *encoder) {
  return encoder->protected_->state;
}

// Reports uninitialized when verifying is off, even if a decoder from an earlier stream is still
// held.
FLAC__StreamDecoderState FLAC__stream_encoder_get_verify_decoder_state(const FLAC__StreamEncoder *encoder) {
  const FLAC__StreamDecoder *decoder = encoder->private_->verify.decoder;
  if (!encoder->protected_->verify || decoder == nullptr) return FLAC__STREAM_DECODER_UNINITIALIZED;
  return FLAC__stream_decoder_get_state(decoder);
}

// When the verify decoder caused the error, its own state text says more than the encoder's.
// Otherwise the state indexes the exported table.
const char *FLAC__stream_encoder_get_resolved_state_string(const FLAC__StreamEncoder *encoder) {
  const FLAC__StreamDecoder *decoder = encoder->private_->verify.decoder;
  if (encoder->protected_->state == FLAC__STREAM_ENCODER_VERIFY_DECODER_ERROR && decoder != nullptr)
    return FLAC__stream_decoder_get_resolved_state_string(decoder);
  return FLAC__StreamEncoderStateString[encoder->protected_->state];
}

void FLAC__stream_encoder_get_verify_decoder_error_stats(const FLAC__StreamEncoder *encoder,
                                                         FLAC__uint64 *absolute_sample, unsigned *frame_number,
                                                         unsigned *channel, unsigned *sample, FLAC__int32 *expected,
                                                         FLAC__int32 *got) {
  // The details are zeroed at each initialisation, so zeros can simply mean that no mismatch was
  // found. Null output pointers are skipped, which lets a caller ask for single values.
  const sorvane::VerifyErrorStats &e = encoder->private_->verify.error_stats;
  if (absolute_sample != nullptr) *absolute_sample = e.absolute_sample;
  if (frame_number != nullptr) *frame_number = e.frame_number;
  if (channel != nullptr) *channel = e.channel;
  if (sample != nullptr) *sample = e.sample;
  if (expected != nullptr) *expected = e.expected;
  if (got != nullptr) *got = e.got;
}

// Generates getters that work in any state. After a successful initialisation they return the
// resolved settings, for example a block size of 4096 where 0 was set.
#define SORVANE_ENCODER_GETTER(name, type, field) \
  type FLAC__stream_encoder_get_##name(const FLAC__StreamEncoder *encoder) { return encoder->protected_->field; }
SORVANE_ENCODER_GETTER(verify, FLAC__bool, verify)
SORVANE_ENCODER_GETTER(streamable_subset, FLAC__bool, streamable_subset)
SORVANE_ENCODER_GETTER(do_md5, FLAC__bool, do_md5)
SORVANE_ENCODER_GETTER(channels, unsigned, channels)
SORVANE_ENCODER_GETTER(bits_per_sample, unsigned, bits_per_sample)
SORVANE_ENCODER_GETTER(sample_rate, unsigned, sample_rate)
SORVANE_ENCODER_GETTER(blocksize, unsigned, blocksize)
SORVANE_ENCODER_GETTER(do_mid_side_stereo, FLAC__bool, do_mid_side_stereo)
SORVANE_ENCODER_GETTER(loose_mid_side_stereo, FLAC__bool, loose_mid_side_stereo)
SORVANE_ENCODER_GETTER(max_lpc_order, unsigned, max_lpc_order)
SORVANE_ENCODER_GETTER(qlp_coeff_precision, unsigned, qlp_coeff_precision)
SORVANE_ENCODER_GETTER(do_qlp_coeff_prec_search, FLAC__bool, do_qlp_coeff_prec_search)
SORVANE_ENCODER_GETTER(do_escape_coding, FLAC__bool, do_escape_coding)
SORVANE_ENCODER_GETTER(do_exhaustive_model_search, FLAC__bool, do_exhaustive_model_search)
SORVANE_ENCODER_GETTER(min_residual_partition_order, unsigned, min_residual_partition_order)
SORVANE_ENCODER_GETTER(max_residual_partition_order, unsigned, max_residual_partition_order)
SORVANE_ENCODER_GETTER(rice_parameter_search_dist, unsigned, rice_parameter_search_dist)
SORVANE_ENCODER_GETTER(total_samples_estimate, FLAC__uint64, total_samples_estimate)
#undef SORVANE_ENCODER_GETTER

FLAC__StreamEncoderInitStatus FLAC__stream_encoder_init_stream(FLAC__StreamEncoder *encoder,
                                                               FLAC__StreamEncoderWriteCallback write_callback,
                                                               FLAC__StreamEncoderSeekCallback seek_callback,
                                                               FLAC__StreamEncoderTellCallback tell_callback,
                                                               FLAC__StreamEncoderMetadataCallback metadata_callback,
                                                               void *client_data) {
  return init_stream_internal(encoder, nullptr, write_callback, seek_callback, tell_callback, metadata_callback,
                              client_data, false);
}

FLAC__StreamEncoderInitStatus FLAC__stream_encoder_init_ogg_stream(
    FLAC__StreamEncoder *encoder, FLAC__StreamEncoderReadCallback read_callback,
    FLAC__StreamEncoderWriteCallback write_callback, FLAC__StreamEncoderSeekCallback seek_callback,
    FLAC__StreamEncoderTellCallback tell_callback, FLAC__StreamEncoderMetadataCallback metadata_callback,
    void *client_data) {
  return init_stream_internal(encoder, read_callback, write_callback, seek_callback, tell_callback, metadata_callback,
                              client_data, true);
}

FLAC__StreamEncoderInitStatus FLAC__stream_encoder_init_FILE(FLAC__StreamEncoder *encoder, FILE *file,
                                                             FLAC__StreamEncoderProgressCallback progress_callback,
                                                             void *client_data) {
  return init_FILE_internal_(encoder, file, progress_callback, client_data, false);
}

FLAC__StreamEncoderInitStatus FLAC__stream_encoder_init_ogg_FILE(FLAC__StreamEncoder *encoder, FILE *file,
                                                                 FLAC__StreamEncoderProgressCallback progress_callback,
                                                                 void *client_data) {
  return init_FILE_internal_(encoder, file, progress_callback, client_data, true);
}

FLAC__StreamEncoderInitStatus FLAC__stream_encoder_init_file(FLAC__StreamEncoder *encoder, const char *filename,
                                                             FLAC__StreamEncoderProgressCallback progress_callback,
                                                             void *client_data) {
  return init_file_internal_(encoder, filename, progress_callback, client_data, false);
}

FLAC__StreamEncoderInitStatus FLAC__stream_encoder_init_ogg_file(FLAC__StreamEncoder *encoder, const char *filename,
                                                                 FLAC__StreamEncoderProgressCallback progress_callback,
                                                                 void *client_data) {
  return init_file_internal_(encoder, filename, progress_callback, client_data, true);
}

FLAC__bool FLAC__stream_encoder_finish(FLAC__StreamEncoder *encoder) {
  // Finishing an encoder that was never started, or was refused at initialisation, succeeds and
  // does nothing. An encoder in an error state does go on to finish_stream.
  if (encoder == nullptr || uninitialized(encoder)) return true;
  return sorvane::finish_stream(encoder);
}

}  // extern "C"
