// The stream encoder's private record and what its files share: frame encoding, the hand-out of bytes,
// finish, and the Ogg layer with its page routines.
#pragma once

#include "sorvane.h"

namespace sorvane {

constexpr unsigned kSignalGuardWords = 4;  // zeroed words in front of each signal array
// The Rice contents records: two per channel and per mid/side channel, two for the partition search.
constexpr unsigned kRiceContentsRecords = 2 * FLAC__MAX_CHANNELS + 2 * 2 + 2;

using FixedEstimator = unsigned (*)(const FLAC__int32[], unsigned, float[FLAC__MAX_FIXED_ORDER + 1]);

enum class VerifyStage { marker, metadata, audio };

struct VerifyFifo {
  FLAC__int32 *data[FLAC__MAX_CHANNELS];
  FLAC__uint32 size;  // samples per channel it holds at most
  FLAC__uint32 tail;  // samples per channel it holds now
};

struct VerifyErrorStats {
  FLAC__uint64 absolute_sample;
  unsigned frame_number;
  unsigned channel;
  unsigned sample;
  FLAC__int32 expected;
  FLAC__int32 got;
};

struct VerifyState {
  FLAC__StreamDecoder *decoder;
  VerifyStage stage;
  FLAC__bool needs_magic;  // the next read delivers the marker the encoder wrote before STREAMINFO
  VerifyFifo input;
  const FLAC__byte *pending;  // bytes handed out and not yet read by the decoder
  size_t pending_bytes;
  VerifyErrorStats error_stats;
};

// A signal being coded: its two candidate subframes and their workspaces, and which one is best.
struct ChannelCoder {
  FLAC__Subframe subframe[2];
  FLAC__int32 *residual[2];
  FLAC__int32 *residual_block[2];
  FLAC__EntropyCodingMethod_PartitionedRiceContents *rice[2];
  unsigned best;
  FLAC__uint64 best_bits;
  unsigned bps;  // width of the subframe's sample fields, wasted bits taken off
};

}  // namespace sorvane

struct FLAC__StreamEncoderPrivate {
  FLAC__bool disable_constant_subframes;
  FLAC__bool disable_fixed_subframes;
  FLAC__bool disable_verbatim_subframes;
  FLAC__bool is_ogg;
  FLAC__StreamEncoderReadCallback read_callback;
  FLAC__StreamEncoderWriteCallback write_callback;
  FLAC__StreamEncoderSeekCallback seek_callback;
  FLAC__StreamEncoderTellCallback tell_callback;
  FLAC__StreamEncoderMetadataCallback metadata_callback;
  FLAC__StreamEncoderProgressCallback progress_callback;
  void *client_data;
  FILE *file;

  // Index blocksize of every signal array holds the look-ahead sample.
  FLAC__int32 *integer_signal[FLAC__MAX_CHANNELS];
  FLAC__int32 *integer_signal_block[FLAC__MAX_CHANNELS];
  FLAC__int32 *integer_signal_mid_side[2];  // mid, side
  FLAC__int32 *integer_signal_mid_side_block[2];
  FLAC__real *window[FLAC__MAX_APODIZATION_FUNCTIONS];
  FLAC__real *window_block[FLAC__MAX_APODIZATION_FUNCTIONS];
  FLAC__real *windowed_signal;
  FLAC__real *windowed_signal_block;
  FLAC__uint64 *abs_residual_partition_sums;
  FLAC__uint64 *abs_residual_partition_sums_block;
  sorvane::ChannelCoder channel[FLAC__MAX_CHANNELS];
  sorvane::ChannelCoder mid_side[2];
  FLAC__EntropyCodingMethod_PartitionedRiceContents rice_contents[sorvane::kRiceContentsRecords];
  FLAC__EntropyCodingMethod_PartitionedRiceContents *search_rice[2];  // the last two records
  FLAC__uint32 input_capacity;
  FLAC__uint32 current_sample_number;  // samples buffered for the next block, 0 to blocksize + 1
  FLAC__uint32 current_frame_number;
  FLAC__uint32 loose_mid_side_stereo_frames;  // the period of the stereo decision
  FLAC__uint32 loose_mid_side_stereo_frame_count;
  FLAC__ChannelAssignment last_channel_assignment;
  sorvane::FixedEstimator fixed_compute_best_predictor;
  FLAC__StreamMetadata streaminfo;
  FLAC__MD5State md5context;
  FLAC__BitWriter *frame;
  FLAC__StreamMetadata *seek_table;  // the caller's first SEEKTABLE block, filled as frames go out
  FLAC__uint32 first_seekpoint_to_check;
  FLAC__uint64 bytes_written;
  FLAC__uint64 samples_written;
  FLAC__uint32 frames_written;
  FLAC__uint32 total_frames_estimate;
  sorvane::VerifyState verify;
  FLAC__bool is_being_deleted;
};

namespace sorvane {

// Encodes the blocksize samples at the start of the signal arrays as one frame.
FLAC__bool process_frame(FLAC__StreamEncoder *encoder, FLAC__bool is_fractional_block, FLAC__bool is_last_block);
// Hands the bit writer's bytes to the verify decoder and the client; samples 0 for the marker and metadata.
FLAC__bool write_bitbuffer(FLAC__StreamEncoder *encoder, unsigned samples, FLAC__bool is_last_block);
// Ends the encoder's stream: last block, rewrites, release. The body of FLAC__stream_encoder_finish.
FLAC__bool finish_stream(FLAC__StreamEncoder *encoder);
// Every setting back to its default (new and finish).
void set_defaults(FLAC__StreamEncoder *encoder);

// The verify decoder's callbacks; the encoder is their client data.
FLAC__StreamDecoderReadStatus verify_read_callback(const FLAC__StreamDecoder *decoder, FLAC__byte buffer[],
                                                   size_t *bytes, void *client_data);
FLAC__StreamDecoderWriteStatus verify_write_callback(const FLAC__StreamDecoder *decoder, const FLAC__Frame *frame,
                                                     const FLAC__int32 *const buffer[], void *client_data);
void verify_metadata_callback(const FLAC__StreamDecoder *decoder, const FLAC__StreamMetadata *metadata,
                              void *client_data);
void verify_error_callback(const FLAC__StreamDecoder *decoder, FLAC__StreamDecoderErrorStatus status,
                           void *client_data);

// The Ogg layer (the aspect record lives in the encoder's settings part).
FLAC__bool FLAC__ogg_encoder_aspect_init(FLAC__OggEncoderAspect *aspect);
void FLAC__ogg_encoder_aspect_finish(FLAC__OggEncoderAspect *aspect);
void FLAC__ogg_encoder_aspect_set_serial_number(FLAC__OggEncoderAspect *aspect, long value);
FLAC__bool FLAC__ogg_encoder_aspect_set_num_metadata(FLAC__OggEncoderAspect *aspect, unsigned value);
void FLAC__ogg_encoder_aspect_set_defaults(FLAC__OggEncoderAspect *aspect);
FLAC__StreamEncoderWriteStatus FLAC__ogg_encoder_aspect_write_callback_wrapper(
    FLAC__OggEncoderAspect *aspect, const FLAC__byte buffer[], size_t bytes, unsigned samples, unsigned current_frame,
    FLAC__bool is_last_block, FLAC__StreamEncoderWriteCallback write_callback, void *encoder, void *client_data);
// Ends a stream that carried no audio frame with an empty packet marked end of stream.
FLAC__StreamEncoderWriteStatus ogg_encoder_aspect_end_empty_stream(FLAC__OggEncoderAspect *aspect,
                                                                   FLAC__StreamEncoderWriteCallback write_callback,
                                                                   void *encoder, void *client_data);

// Pages read back and rewritten at finish; each owns its header and body.
void simple_ogg_page__init(ogg_page *page);
void simple_ogg_page__clear(ogg_page *page);
// A page at position that holds one packet from its start, or (continuation) the rest of one; on success
// *ends_packet says whether the packet ends on it. Failures set the encoder's state as finish needs.
FLAC__bool simple_ogg_page__get_at(FLAC__StreamEncoder *encoder, FLAC__uint64 position, ogg_page *page,
                                   FLAC__StreamEncoderSeekCallback seek_callback,
                                   FLAC__StreamEncoderReadCallback read_callback, void *client_data,
                                   FLAC__bool continuation, FLAC__bool *ends_packet);
FLAC__bool simple_ogg_page__set_at(FLAC__StreamEncoder *encoder, FLAC__uint64 position, ogg_page *page,
                                   FLAC__StreamEncoderSeekCallback seek_callback,
                                   FLAC__StreamEncoderWriteCallback write_callback, void *client_data);
FLAC__bool full_read_(FLAC__StreamEncoder *encoder, FLAC__byte *buffer, size_t bytes,
                      FLAC__StreamEncoderReadCallback read_callback, void *client_data);

}  // namespace sorvane
