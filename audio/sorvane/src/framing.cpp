// The writers of the stream layout: a metadata block, a frame header with its CRC-8, and the four
// subframe kinds with their partitioned Rice residuals, each into a bit writer.
#include <cstring>

#include "sorvane.h"

namespace {

using BW = FLAC__BitWriter;

// Shorthand for the fields that fit in 32 bits. Its result has to be tested at each call: the
// writers stop at the first false and don't take back the bits already written, so after a failure
// the bit writer holds a partial structure.
bool put(BW *bw, FLAC__uint32 v, unsigned bits) { return FLAC__bitwriter_write_raw_uint32(bw, v, bits); }

// The header byte of a subframe: type bits, then the wasted-bits flag and, when set, the unary count.
bool subframe_header(BW *bw, unsigned type_bits, unsigned wasted_bits) {
  // The type masks are byte-aligned, with the type already shifted up by one, so the lowest bit is
  // free for the flag.
  if (!put(bw, type_bits | (wasted_bits > 0 ? 1u : 0u), 8)) return false;
  // The count is stored less one because the flag already says it is at least one. With 3 wasted
  // bits the flag is 1 and the unary value is 2; with none, nothing follows the header byte.
  return wasted_bits == 0 || FLAC__bitwriter_write_unary_unsigned(bw, wasted_bits - 1);
}

// Writes the method type, the partition order, then each partition as its parameter followed by
// its samples. The order of writes is the stream's order, so parameters and samples must stay
// interleaved. The fixed and LPC writers both end with this call.
bool residual(BW *bw, const FLAC__int32 r[], unsigned residual_samples, unsigned predictor_order,
              const FLAC__EntropyCodingMethod &method) {
  if (!put(bw, method.type, FLAC__ENTROPY_CODING_METHOD_TYPE_LEN)) return false;
  // For another method type only the type field goes out, and the call still reports success.
  if (method.type != FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE &&
      method.type != FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2)
    return true;
  const FLAC__EntropyCodingMethod_PartitionedRice &pr = method.data.partitioned_rice;
  const bool rice2 = method.type == FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2;
  const unsigned parameter_bits = rice2 ? FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2_PARAMETER_LEN
                                        : FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_PARAMETER_LEN;
  // The escape value takes the place of a Rice parameter and is the all-ones value of its field:
  // 15 in 4 bits, or 31 in 5 bits for the second form. A real parameter must therefore stay below
  // it.
  const unsigned escape = rice2 ? FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2_ESCAPE_PARAMETER
                                : FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_ESCAPE_PARAMETER;
  if (!put(bw, pr.order, FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_ORDER_LEN)) return false;
  const unsigned partitions = 1u << pr.order;
  // The partitions divide the whole block, warm-up samples included, although those samples are
  // not in r. Adding the predictor order back gives the block size.
  const unsigned block = residual_samples + predictor_order;
  unsigned at = 0;
  for (unsigned part = 0; part < partitions; ++part) {
    // The first partition is short by the warm-up samples. With a block of 4096, partition order 3
    // and predictor order 8, it holds 512 - 8 = 504 residuals and the other seven hold 512, which
    // sums to 4088. The block must divide evenly by the partition count, and a partition must hold
    // at least predictor_order samples, or the unsigned subtraction wraps.
    const unsigned n = pr.order == 0 ? residual_samples : (block >> pr.order) - (part == 0 ? predictor_order : 0);
    const unsigned raw = pr.contents->raw_bits[part];
    // A non-zero raw width selects the escape: the samples are stored as plain signed numbers of
    // that width, and the partition's Rice parameter is ignored. Zero means the partition is Rice
    // coded.
    if (raw > 0) {
      if (!put(bw, escape, parameter_bits) || !put(bw, raw, FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_RAW_LEN))
        return false;
      for (unsigned i = 0; i < n; ++i)
        if (!FLAC__bitwriter_write_raw_int32(bw, r[at + i], raw)) return false;
    } else {
      const unsigned parameter = pr.contents->parameters[part];
      if (!put(bw, parameter, parameter_bits) || !FLAC__bitwriter_write_rice_signed_block(bw, r + at, n, parameter))
        return false;
    }
    // r is one run across all partitions, so the start moves by this partition's own count; the
    // first one differs from the rest.
    at += n;
  }
  return true;
}

// The index is the 4-bit code written in the frame header. Zero entries are codes without a fixed
// size; 6 and 7 among them say that the size follows later in the header.
constexpr FLAC__uint32 kBlockSizes[16] = {0,   192, 576,  1152, 2304, 4608, 0,     0,
                                          256, 512, 1024, 2048, 4096, 8192, 16384, 32768};
// The index is again the header code. Codes 12 to 14, which announce an explicit rate, lie past
// the end of the table and are chosen in the header writer.
constexpr FLAC__uint32 kSampleRates[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                           22050, 24000, 32000,  44100,  48000, 96000};

}  // namespace

extern "C" {

// Writes the block's 4-byte header, then a body chosen by type. Apart from the vendor string, the
// length comes from the caller's record, while several bodies are sized by their own counts or
// strings. The two must agree, or a reader that skips by length lands in the wrong place.
FLAC__bool FLAC__add_metadata_block(const FLAC__StreamMetadata *metadata, FLAC__BitWriter *bw) {
  const FLAC__uint32 vendor_length = static_cast<FLAC__uint32>(strlen(FLAC__VENDOR_STRING));
  FLAC__uint32 length = metadata->length;
  // The body carries this library's vendor string in place of the stored one, so the length is
  // corrected by the difference. A block of 100 bytes with a stored vendor of 32 becomes 108 if
  // the library's is 40. If the library's is shorter, the unsigned steps wrap and come back to the
  // right value.
  if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
    length = length + vendor_length - metadata->data.vorbis_comment.vendor_string.length;
  if (!put(bw, metadata->is_last ? 1 : 0, FLAC__STREAM_METADATA_IS_LAST_LEN) ||
      !put(bw, metadata->type, FLAC__STREAM_METADATA_TYPE_LEN) ||
      !put(bw, length & 0xFFFFFF, FLAC__STREAM_METADATA_LENGTH_LEN))
    return false;
  switch (metadata->type) {
    case FLAC__METADATA_TYPE_STREAMINFO: {
      // The fields add up to 272 bits, or 34 bytes. Channels and bits per sample are stored less
      // one to fit 3 and 5 bits: stereo at 16 bits is written as 1 and 15. Both must be at least
      // one here.
      const FLAC__StreamMetadata_StreamInfo &si = metadata->data.stream_info;
      return put(bw, si.min_blocksize, 16) && put(bw, si.max_blocksize, 16) && put(bw, si.min_framesize, 24) &&
             put(bw, si.max_framesize, 24) && put(bw, si.sample_rate, 20) && put(bw, si.channels - 1, 3) &&
             put(bw, si.bits_per_sample - 1, 5) && FLAC__bitwriter_write_raw_uint64(bw, si.total_samples, 36) &&
             FLAC__bitwriter_write_byte_block(bw, si.md5sum, 16);
    }
    // The length counts bytes and the writer takes bits, hence the factor of 8.
    case FLAC__METADATA_TYPE_PADDING: return FLAC__bitwriter_write_zeroes(bw, metadata->length * 8);
    case FLAC__METADATA_TYPE_APPLICATION:
      // The length includes the 4 id bytes, so a length of 4 is an id with no data. The test also
      // keeps the subtraction from wrapping.
      return FLAC__bitwriter_write_byte_block(bw, metadata->data.application.id, 4) &&
             (metadata->length <= 4 ||
              FLAC__bitwriter_write_byte_block(bw, metadata->data.application.data, metadata->length - 4));
    case FLAC__METADATA_TYPE_SEEKTABLE:
      // Each point takes 18 bytes in the stream (8 + 8 + 2), not the size of the record in memory,
      // so a table of 10 points needs a length of 180.
      for (FLAC__uint32 i = 0; i < metadata->data.seek_table.num_points; ++i) {
        const FLAC__StreamMetadata_SeekPoint &p = metadata->data.seek_table.points[i];
        if (!FLAC__bitwriter_write_raw_uint64(bw, p.sample_number, 64) ||
            !FLAC__bitwriter_write_raw_uint64(bw, p.stream_offset, 64) || !put(bw, p.frame_samples, 16))
          return false;
      }
      return true;
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
      const FLAC__StreamMetadata_VorbisComment &vc = metadata->data.vorbis_comment;
      // The Vorbis comment layout has little-endian lengths, unlike the big-endian numbers
      // elsewhere in the stream. Changing these calls to put would break every reader.
      if (!FLAC__bitwriter_write_raw_uint32_little_endian(bw, vendor_length) ||
          !FLAC__bitwriter_write_byte_block(bw, reinterpret_cast<const FLAC__byte *>(FLAC__VENDOR_STRING),
                                            vendor_length) ||
          !FLAC__bitwriter_write_raw_uint32_little_endian(bw, vc.num_comments))
        return false;
      for (FLAC__uint32 i = 0; i < vc.num_comments; ++i) {
        if (!FLAC__bitwriter_write_raw_uint32_little_endian(bw, vc.comments[i].length) ||
            !FLAC__bitwriter_write_byte_block(bw, vc.comments[i].entry, vc.comments[i].length))
          return false;
      }
      return true;
    }
    case FLAC__METADATA_TYPE_CUESHEET: {
      const FLAC__StreamMetadata_CueSheet &cs = metadata->data.cue_sheet;
      // The catalogue number is a fixed 128-byte field with no terminator, so the unused tail of
      // the array must already be filled in. The CD flag and the reserved bits after it together
      // end on a byte boundary.
      if (!FLAC__bitwriter_write_byte_block(bw, reinterpret_cast<const FLAC__byte *>(cs.media_catalog_number), 128) ||
          !FLAC__bitwriter_write_raw_uint64(bw, cs.lead_in, 64) || !put(bw, cs.is_cd ? 1 : 0, 1) ||
          !FLAC__bitwriter_write_zeroes(bw, FLAC__STREAM_METADATA_CUESHEET_RESERVED_LEN) || !put(bw, cs.num_tracks, 8))
        return false;
      for (FLAC__uint32 i = 0; i < cs.num_tracks; ++i) {
        const FLAC__StreamMetadata_CueSheet_Track &t = cs.tracks[i];
        if (!FLAC__bitwriter_write_raw_uint64(bw, t.offset, 64) || !put(bw, t.number, 8) ||
            !FLAC__bitwriter_write_byte_block(bw, reinterpret_cast<const FLAC__byte *>(t.isrc), 12) ||
            !put(bw, t.type, 1) || !put(bw, t.pre_emphasis, 1) ||
            !FLAC__bitwriter_write_zeroes(bw, FLAC__STREAM_METADATA_CUESHEET_TRACK_RESERVED_LEN) ||
            !put(bw, t.num_indices, 8))
          return false;
        // The indices are nested inside their track, directly after its count, so a reader can't
        // find the next track without going through them.
        for (unsigned j = 0; j < t.num_indices; ++j) {
          if (!FLAC__bitwriter_write_raw_uint64(bw, t.indices[j].offset, 64) || !put(bw, t.indices[j].number, 8) ||
              !FLAC__bitwriter_write_zeroes(bw, FLAC__STREAM_METADATA_CUESHEET_INDEX_RESERVED_LEN))
            return false;
        }
      }
      return true;
    }
    case FLAC__METADATA_TYPE_PICTURE: {
      const FLAC__StreamMetadata_Picture &p = metadata->data.picture;
      // Both text lengths are measured here, so the strings must be non-null and terminated. The
      // body is 32 bytes of fixed fields plus the two texts and the picture: a 9-byte MIME type,
      // an empty description and 1000 bytes of data need a block length of 1041.
      const auto mime = static_cast<FLAC__uint32>(strlen(p.mime_type));
      const auto description = static_cast<FLAC__uint32>(strlen(reinterpret_cast<const char *>(p.description)));
      return put(bw, static_cast<FLAC__uint32>(p.type), 32) && put(bw, mime, 32) &&
             FLAC__bitwriter_write_byte_block(bw, reinterpret_cast<const FLAC__byte *>(p.mime_type), mime) &&
             put(bw, description, 32) && FLAC__bitwriter_write_byte_block(bw, p.description, description) &&
             put(bw, p.width, 32) && put(bw, p.height, 32) && put(bw, p.depth, 32) && put(bw, p.colors, 32) &&
             put(bw, p.data_length, 32) && FLAC__bitwriter_write_byte_block(bw, p.data, p.data_length);
    }
    // A type not handled above is passed through as opaque bytes, so its length must match the
    // data held.
    default: return FLAC__bitwriter_write_byte_block(bw, metadata->data.unknown.data, metadata->length);
  }
}

// The fixed fields fill exactly four bytes, the coded number and the optional fields are whole
// bytes, and the CRC comes last. Codes chosen early decide which extra fields are written later,
// so the two parts must change together.
FLAC__bool FLAC__frame_add_header(const FLAC__FrameHeader *header, FLAC__BitWriter *bw) {
  if (!put(bw, FLAC__FRAME_HEADER_SYNC, FLAC__FRAME_HEADER_SYNC_LEN) || !put(bw, 0, FLAC__FRAME_HEADER_RESERVED_LEN) ||
      !put(bw, header->number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER ? 1 : 0,
           FLAC__FRAME_HEADER_BLOCKING_STRATEGY_LEN))
    return false;
  unsigned bs_code = 0;
  for (unsigned c = 1; c < 16; ++c)
    if (kBlockSizes[c] == header->blocksize) bs_code = c;
  // A size outside the table is sent explicitly, in 8 bits up to 256 and in 16 bits above that. A
  // last block of 200 samples takes code 6 and one of 1000 takes code 7.
  if (bs_code == 0) bs_code = header->blocksize <= 256 ? 6 : 7;
  unsigned sr_code = 0;
  for (unsigned c = 1; c < 12; ++c)
    if (kSampleRates[c] == header->sample_rate) sr_code = c;
  const FLAC__uint32 rate = header->sample_rate;
  if (sr_code == 0) {
    // The forms are tried as whole kHz in 8 bits, tens of Hz in 16 bits, then plain Hz in 16 bits.
    // So 37000 is sent as 37, 44110 as 4411 and 11025 as 11025. A rate that fits none of these
    // keeps code 0, which refers the reader to the stream's STREAMINFO.
    if (rate % 1000 == 0 && rate <= 255000) {
      sr_code = 12;
    } else if (rate % 10 == 0) {
      sr_code = 14;
    } else if (rate < 65536) {
      sr_code = 13;
    }
  }
  unsigned channel_code;
  switch (header->channel_assignment) {
    case FLAC__CHANNEL_ASSIGNMENT_LEFT_SIDE: channel_code = 8; break;
    case FLAC__CHANNEL_ASSIGNMENT_RIGHT_SIDE: channel_code = 9; break;
    case FLAC__CHANNEL_ASSIGNMENT_MID_SIDE: channel_code = 10; break;
    // Independent channels use their count less one, so stereo is 1. The side-channel codes start
    // at 8, just past the largest independent code.
    default: channel_code = header->channels - 1; break;
  }
  unsigned ss_code;
  switch (header->bits_per_sample) {
    case 8: ss_code = 1; break;
    case 12: ss_code = 2; break;
    case 16: ss_code = 4; break;
    case 20: ss_code = 5; break;
    case 24: ss_code = 6; break;
    // Code 0 tells the reader to take the sample size from STREAMINFO, so other depths still give
    // a valid header.
    default: ss_code = 0; break;
  }
  if (!put(bw, bs_code, 4) || !put(bw, sr_code, 4) || !put(bw, channel_code, 4) || !put(bw, ss_code, 3) ||
      !put(bw, 0, FLAC__FRAME_HEADER_ZERO_PAD_LEN))
    return false;
  // The number is a sample position or a frame index, in step with the blocking strategy bit
  // written above. The sample form needs the 64-bit writer because positions can pass 32 bits.
  const bool numbered = header->number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                            ? FLAC__bitwriter_write_utf8_uint64(bw, header->number.sample_number)
                            : FLAC__bitwriter_write_utf8_uint32(bw, header->number.frame_number);
  if (!numbered) return false;
  // Block size comes before sample rate, as in the code fields above. The size is stored less one,
  // so 256 fits in 8 bits as 255 and 65536 fits in 16.
  if (bs_code == 6 && !put(bw, header->blocksize - 1, 8)) return false;
  if (bs_code == 7 && !put(bw, header->blocksize - 1, 16)) return false;
  if (sr_code == 12 && !put(bw, rate / 1000, 8)) return false;
  if (sr_code == 13 && !put(bw, rate, 16)) return false;
  if (sr_code == 14 && !put(bw, rate / 10, 16)) return false;
  FLAC__byte crc;
  // The CRC is taken only after the other header fields are in the writer, and before its own byte
  // is added. A field added below this point would not be covered.
  return FLAC__bitwriter_get_write_crc8(bw, &crc) && put(bw, crc, FLAC__FRAME_HEADER_CRC_LEN);
}

// One value stands for the whole block. As in the other subframe writers, subframe_bps is used as
// given, so the caller must already have taken off the wasted bits.
FLAC__bool FLAC__subframe_add_constant(const FLAC__Subframe_Constant *subframe, unsigned subframe_bps,
                                       unsigned wasted_bits, FLAC__BitWriter *bw) {
  return subframe_header(bw, FLAC__SUBFRAME_TYPE_CONSTANT_BYTE_ALIGNED_MASK, wasted_bits) &&
         FLAC__bitwriter_write_raw_int32(bw, subframe->value, subframe_bps);
}

FLAC__bool FLAC__subframe_add_verbatim(const FLAC__Subframe_Verbatim *subframe, unsigned samples, unsigned subframe_bps,
                                       unsigned wasted_bits, FLAC__BitWriter *bw) {
  if (!subframe_header(bw, FLAC__SUBFRAME_TYPE_VERBATIM_BYTE_ALIGNED_MASK, wasted_bits)) return false;
  // There is no sample count in the subframe; the reader takes it from the frame header's block
  // size, so samples must equal that size.
  for (unsigned i = 0; i < samples; ++i)
    if (!FLAC__bitwriter_write_raw_int32(bw, subframe->data[i], subframe_bps)) return false;
  return true;
}

FLAC__bool FLAC__subframe_add_fixed(const FLAC__Subframe_Fixed *subframe, unsigned residual_samples,
                                    unsigned subframe_bps, unsigned wasted_bits, FLAC__BitWriter *bw) {
  // The predictor order sits in the type bits, one place up to clear the wasted-bits flag: order 3
  // adds 3 << 1 = 6. Order 0 is valid and has no warm-up samples.
  if (!subframe_header(bw, FLAC__SUBFRAME_TYPE_FIXED_BYTE_ALIGNED_MASK | (subframe->order << 1), wasted_bits))
    return false;
  for (unsigned i = 0; i < subframe->order; ++i)
    if (!FLAC__bitwriter_write_raw_int32(bw, subframe->warmup[i], subframe_bps)) return false;
  return residual(bw, subframe->residual, residual_samples, subframe->order, subframe->entropy_coding_method);
}

FLAC__bool FLAC__subframe_add_lpc(const FLAC__Subframe_LPC *subframe, unsigned residual_samples, unsigned subframe_bps,
                                  unsigned wasted_bits, FLAC__BitWriter *bw) {
  // LPC stores its order less one, so order 8 adds 7 << 1 = 14. Order 0 has no encoding here, and
  // the subtraction would wrap.
  if (!subframe_header(bw, FLAC__SUBFRAME_TYPE_LPC_BYTE_ALIGNED_MASK | ((subframe->order - 1) << 1), wasted_bits))
    return false;
  for (unsigned i = 0; i < subframe->order; ++i)
    if (!FLAC__bitwriter_write_raw_int32(bw, subframe->warmup[i], subframe_bps)) return false;
  // Precision and shift come before the coefficients because the reader needs the precision to
  // know each coefficient's width. Precision is stored less one; the shift is a signed field.
  if (!put(bw, subframe->qlp_coeff_precision - 1, FLAC__SUBFRAME_LPC_QLP_COEFF_PRECISION_LEN) ||
      !FLAC__bitwriter_write_raw_int32(bw, subframe->quantization_level, FLAC__SUBFRAME_LPC_QLP_SHIFT_LEN))
    return false;
  for (unsigned i = 0; i < subframe->order; ++i)
    if (!FLAC__bitwriter_write_raw_int32(bw, subframe->qlp_coeff[i], subframe->qlp_coeff_precision)) return false;
  return residual(bw, subframe->residual, residual_samples, subframe->order, subframe->entropy_coding_method);
}

}  // extern "C"
