// The stream decoder's private record and what its files share: the marker and frame steps, seeking, the
// Ogg layer.
#pragma once

#include "sorvane.h"

namespace sorvane {

constexpr unsigned kMetadataTypes = FLAC__MAX_METADATA_TYPE_CODE + 2;  // 0 to 127
constexpr unsigned kOutputGuardWords = 4;  // zeroed words in front of each output array

using RiceBlockReader = FLAC__bool (*)(FLAC__BitReader *, int[], unsigned, unsigned);
#if SUITE_X86_SIMD
// FLAC__bitreader_read_rice_signed_block built for processors with BMI2 and LZCNT; the same values and CRC.
FLAC__bool read_rice_block_bmi2(FLAC__BitReader *br, int vals[], unsigned nvals, unsigned parameter);
#endif
using LpcRestore = void (*)(const FLAC__int32[], unsigned, const FLAC__int32[], unsigned, int, FLAC__int32[]);
#if SUITE_X86_SIMD
// FLAC__lpc_restore_signal and FLAC__lpc_restore_signal_wide on AVX2; the same samples.
void lpc_restore_avx2(const FLAC__int32 residual[], unsigned n, const FLAC__int32 q[], unsigned order, int shift,
                      FLAC__int32 data[]);
void lpc_restore_wide_avx2(const FLAC__int32 residual[], unsigned n, const FLAC__int32 q[], unsigned order, int shift,
                           FLAC__int32 data[]);
#endif
using FixedRestore = void (*)(const FLAC__int32[], unsigned, unsigned, FLAC__int32[]);
#if SUITE_X86_SIMD
// FLAC__fixed_restore_signal on AVX2; the same samples.
void fixed_restore_avx2(const FLAC__int32 residual[], unsigned n, unsigned order, FLAC__int32 data[]);
#endif

}  // namespace sorvane

struct FLAC__StreamDecoderPrivate {
  FLAC__bool is_ogg;
  FLAC__StreamDecoderReadCallback read_callback;
  FLAC__StreamDecoderSeekCallback seek_callback;
  FLAC__StreamDecoderTellCallback tell_callback;
  FLAC__StreamDecoderLengthCallback length_callback;
  FLAC__StreamDecoderEofCallback eof_callback;
  FLAC__StreamDecoderWriteCallback write_callback;
  FLAC__StreamDecoderMetadataCallback metadata_callback;
  FLAC__StreamDecoderErrorCallback error_callback;
  void *client_data;
  FILE *file;
  FLAC__BitReader *input;
  FLAC__int32 *output[FLAC__MAX_CHANNELS];
  FLAC__int32 *residual[FLAC__MAX_CHANNELS];
  FLAC__int32 *output_block[FLAC__MAX_CHANNELS];  // what was allocated for each output and residual array
  FLAC__int32 *residual_block[FLAC__MAX_CHANNELS];
  FLAC__uint32 output_capacity;
  FLAC__uint32 output_channels;
  FLAC__EntropyCodingMethod_PartitionedRiceContents partitioned_rice_contents[FLAC__MAX_CHANNELS];
  FLAC__uint32 fixed_block_size;
  FLAC__uint32 next_fixed_block_size;
  FLAC__uint64 samples_decoded;
  FLAC__bool has_stream_info;
  FLAC__bool has_seek_table;
  FLAC__StreamMetadata stream_info;
  FLAC__StreamMetadata seek_table;
  FLAC__bool metadata_filter[sorvane::kMetadataTypes];
  FLAC__byte (*metadata_filter_ids)[4];
  FLAC__uint32 metadata_filter_ids_count;
  FLAC__uint32 metadata_filter_ids_capacity;
  FLAC__Frame frame;
  FLAC__bool cached;
  FLAC__byte lookahead;
  FLAC__byte header_warmup[2];
  FLAC__CPUInfo cpuinfo;
  sorvane::RiceBlockReader read_rice_block;
  sorvane::FixedRestore restore_fixed;
  sorvane::LpcRestore restore_signal;  // the general 32-bit case
  sorvane::LpcRestore restore_signal_wide;  // sums that need 64 bits
  sorvane::LpcRestore restore_signal_16bit;  // 16-bit samples and coefficients, order above 8
  sorvane::LpcRestore restore_signal_16bit_order8;
  FLAC__MD5State md5context;
  FLAC__byte computed_md5sum[16];
  FLAC__bool do_md5_checking;
  FLAC__bool skip_rewind_on_reset;  // the reset inside init does not rewind
  FLAC__bool is_seeking;
  FLAC__uint64 target_sample;
  FLAC__uint32 unparseable_frame_count;
  FLAC__Frame last_frame;
  FLAC__bool got_a_frame;
  FLAC__uint64 first_frame_offset;
};

namespace sorvane {

// The bit reader's only source of bytes.
FLAC__bool read_callback(FLAC__byte buffer[], size_t *bytes, void *client_data);

// One step per decoder state; false only when input ended, memory ran out or the write callback aborted.
FLAC__bool find_metadata(FLAC__StreamDecoder *decoder);
FLAC__bool read_metadata(FLAC__StreamDecoder *decoder);
FLAC__bool frame_sync(FLAC__StreamDecoder *decoder);
FLAC__bool read_frame(FLAC__StreamDecoder *decoder, FLAC__bool *got_a_frame, FLAC__bool do_full_decode);

// A decoded frame on its way out: through the seek filter while seeking, else to the write callback.
FLAC__StreamDecoderWriteStatus write_audio_frame(FLAC__StreamDecoder *decoder, const FLAC__Frame *frame,
                                                 const FLAC__int32 *const buffer[]);

FLAC__bool seek_native(FLAC__StreamDecoder *decoder, FLAC__uint64 stream_length, FLAC__uint64 target_sample);
FLAC__bool seek_ogg(FLAC__StreamDecoder *decoder, FLAC__uint64 stream_length, FLAC__uint64 target_sample);

// Hands a stream error to the client, or counts it while seeking.
void send_error_to_client(const FLAC__StreamDecoder *decoder, FLAC__StreamDecoderErrorStatus status);

// Restarts the MD5 of a stream, letting go of what an unfinished one held.
void restart_md5(FLAC__StreamDecoderPrivate *p);

// The Ogg layer (the aspect record lives in the decoder's public part).
enum class OggReadStatus {
  ok = 0,
  end_of_stream,
  lost_sync,
  not_flac,
  unsupported_mapping_version,
  abort,
  error,
  memory_allocation_error
};
using OggReadProxy = OggReadStatus (*)(const FLAC__StreamDecoder *decoder, FLAC__byte buffer[], size_t *bytes,
                                       void *client_data);

void ogg_aspect_set_serial_number(FLAC__OggDecoderAspect *aspect, long value);
void ogg_aspect_set_defaults(FLAC__OggDecoderAspect *aspect);
FLAC__bool ogg_aspect_init(FLAC__OggDecoderAspect *aspect);
void ogg_aspect_finish(FLAC__OggDecoderAspect *aspect);
void ogg_aspect_flush(FLAC__OggDecoderAspect *aspect);
void ogg_aspect_reset(FLAC__OggDecoderAspect *aspect);
OggReadStatus ogg_aspect_read(FLAC__OggDecoderAspect *aspect, FLAC__byte buffer[], size_t *bytes, OggReadProxy proxy,
                              const FLAC__StreamDecoder *decoder, void *client_data);

}  // namespace sorvane
