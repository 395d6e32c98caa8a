/* sorvane: the FLAC codec. Native and Ogg FLAC stream decoding, metadata block objects, and the bit-level,
   checksum, predictor, format-check and MD5 services they are built from.

   Widths every caller (decoderhub, the encoder, the bindings) relies on, on x86-64 Linux:
   - FLAC__bool is a 32-bit int, non-zero for true;
   - the byte counts of the read callbacks (bit reader and stream decoder) are size_t;
   - sample and frame counts, block sizes, rates and lengths are 32-bit unsigned;
   - byte offsets, stream lengths and sample numbers are 64-bit unsigned. */
#ifndef SORVANE_H
#define SORVANE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "corvel.h"
#include "sorvane_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the C interface through which audio goes to and from FLAC streams and metadata blocks
   are built, checked and edited in files. A decoder or encoder is created, configured and
   initialised, usually with callbacks; processing calls then move data through it, finish ends the
   run and delete releases the object. Frames and metadata blocks are plain structs with type tags,
   counts and pointers that callers read directly. The lower services, from bit reader to analysis
   windows, are exported beside the codec. Metadata editors come in three levels, from one-call
   getters to a chain held in memory and written back at once. */
typedef int FLAC__bool;
typedef int8_t FLAC__int8;
typedef uint8_t FLAC__uint8;
typedef int16_t FLAC__int16;
typedef uint16_t FLAC__uint16;
typedef int32_t FLAC__int32;
typedef uint32_t FLAC__uint32;
typedef int64_t FLAC__int64;
typedef uint64_t FLAC__uint64;
typedef uint8_t FLAC__byte;
/* Single precision, used for windows, windowed samples, autocorrelation and predictor
   coefficients; the prediction errors derived from them are passed as double. */
typedef float FLAC__real;

/* The type field is 7 bits wide, but the format forbids 127: with the last-block flag set it would
   make a header byte of 0xFF, which looks like the start of a frame sync. */
#define FLAC__MAX_METADATA_TYPE_CODE 126u
/* The last block of a stream may be shorter than this, since it takes whatever samples are left
   over. */
#define FLAC__MIN_BLOCK_SIZE 16u
/* The largest value that fits the 16-bit block size fields of STREAMINFO. */
#define FLAC__MAX_BLOCK_SIZE 65535u
/* The 3-bit channel field of STREAMINFO stores the count minus one, so 7 stands for eight
   channels. This also sizes the subframe array of a frame. */
#define FLAC__MAX_CHANNELS 8u
#define FLAC__MIN_BITS_PER_SAMPLE 4u
/* The 5-bit depth field stores the depth minus one, so 32 bits is written as 31. */
#define FLAC__MAX_BITS_PER_SAMPLE 32u
/* An LPC subframe type keeps five bits for the order minus one, which makes 32 the largest order
   it can name. The coefficient and warmup arrays are sized by it. */
#define FLAC__MAX_LPC_ORDER 32u
/* Orders 0 to 4 are all valid, so an array indexed by fixed order needs one entry more than this. */
#define FLAC__MAX_FIXED_ORDER 4u
/* The order travels in 4 bits. The block size usually sets a lower limit, because it has to divide
   evenly by 2^order: 4096 samples allow at most order 12. */
#define FLAC__MAX_RICE_PARTITION_ORDER 15u

/* ---- Version, vendor and build facts ---- */

SORVANE_EXPORT extern const char *const FLAC__VERSION_STRING;
/* FLAC__add_metadata_block writes this text in place of a comment block's own vendor string, so
   the written block can differ in length from the object. */
SORVANE_EXPORT extern const char *const FLAC__VENDOR_STRING;
/* Four bytes with no room for a terminating zero, so compare them with memcmp and not with string
   functions. */
SORVANE_EXPORT extern const FLAC__byte FLAC__STREAM_SYNC_STRING[4];
/* A variable and not a macro: code can test it at run time to choose between native and Ogg init
   calls, but cannot use it in an #if. */
SORVANE_EXPORT extern const int FLAC_API_SUPPORTS_OGG_FLAC;

/* ---- Field widths of the stream format, in bits (and the few values marked) ---- */

SORVANE_EXPORT extern const unsigned FLAC__STREAM_SYNC; /* 0x664C6143 */
/* 32 bits. Read with the most significant byte first, the marker is the same four bytes as
   FLAC__STREAM_SYNC_STRING, 0x66 being 'f'. */
SORVANE_EXPORT extern const unsigned FLAC__STREAM_SYNC_LEN;
/* Flag, type and length form the 4-byte header of a block: 1 + 7 + 24 = 32 bits. The 24-bit length
   limits a body to 16777215 bytes. */
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_IS_LAST_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_TYPE_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_LENGTH_LEN;
/* The STREAMINFO fields follow one another in this order: 16 + 16 + 24 + 24 + 20 + 3 + 5 + 36 +
   128 = 272 bits, a body of 34 bytes. Some of them start in the middle of a byte, so reading them
   takes bit access. */
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_STREAMINFO_MIN_BLOCK_SIZE_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_STREAMINFO_MAX_BLOCK_SIZE_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_STREAMINFO_MIN_FRAME_SIZE_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_STREAMINFO_MAX_FRAME_SIZE_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_STREAMINFO_SAMPLE_RATE_LEN;
/* This field and the next store their value minus one: stereo is written as 1 and 16-bit audio as
   15, so a reader has to add the one back. */
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_STREAMINFO_CHANNELS_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_STREAMINFO_BITS_PER_SAMPLE_LEN;
/* 36 bits, more than one 32-bit read can deliver. A stored zero means that the total is not known. */
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_STREAMINFO_TOTAL_SAMPLES_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_STREAMINFO_MD5SUM_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_APPLICATION_ID_LEN;
/* 64 + 64 + 16 = 144 bits, or 18 bytes per point, the factor by which metadata_fuzz multiplies
   num_points. */
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_SEEKPOINT_SAMPLE_NUMBER_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_SEEKPOINT_STREAM_OFFSET_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_SEEKPOINT_FRAME_SAMPLES_LEN;
/* As the largest 64-bit number it sorts behind real sample numbers, which puts placeholders at the
   end of the table, where the format wants them. */
SORVANE_EXPORT extern const FLAC__uint64 FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER; /* 0xFFFFFFFFFFFFFFFF */
/* 32 bits and little-endian, as is the comment count, while the rest of the format is big-endian.
   This is why the bit reader and the bit writer have separate little-endian calls. */
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_VORBIS_COMMENT_ENTRY_LENGTH_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_VORBIS_COMMENT_NUM_COMMENTS_LEN;
/* The fields down to the track count take 128 bytes of catalog number, 8 of lead-in, 259 for the
   CD flag with its 2071 reserved bits, and 1 for the count: 396 in all, the constant in cs_length
   of metadata_fuzz. */
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_MEDIA_CATALOG_NUMBER_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_LEAD_IN_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_IS_CD_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_RESERVED_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_NUM_TRACKS_LEN;
/* A track without its indices takes 8 bytes of offset, 1 of number, 12 of ISRC, 14 for two flag
   bits with 110 reserved bits, and 1 for the index count: 36 in all. */
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_OFFSET_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_NUMBER_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_ISRC_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_TYPE_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_PRE_EMPHASIS_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_RESERVED_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_TRACK_NUM_INDICES_LEN;
/* 8 bytes of offset, 1 of number and 3 reserved, so one more index makes the block 12 bytes
   longer. */
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_INDEX_OFFSET_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_INDEX_NUMBER_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_CUESHEET_INDEX_RESERVED_LEN;
/* The eight picture fields are 32 bits each, so a picture block takes 32 bytes before its MIME
   type, description and image data are counted. */
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_PICTURE_TYPE_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_PICTURE_MIME_TYPE_LENGTH_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_PICTURE_DESCRIPTION_LENGTH_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_PICTURE_WIDTH_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_PICTURE_HEIGHT_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_PICTURE_DEPTH_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_PICTURE_COLORS_LEN;
SORVANE_EXPORT extern const unsigned FLAC__STREAM_METADATA_PICTURE_DATA_LENGTH_LEN;
/* Thirteen ones and a zero. In a stream that is a byte 0xFF followed by one whose top six bits are
   111110, so a search can look for 0xFF first and then test the next byte. */
SORVANE_EXPORT extern const unsigned FLAC__FRAME_HEADER_SYNC; /* 0x3FFE */
SORVANE_EXPORT extern const unsigned FLAC__FRAME_HEADER_SYNC_LEN;
/* From the sync to the zero pad the widths add up to 14 + 1 + 1 + 4 + 4 + 4 + 3 + 1 = 32 bits. The
   coded frame or sample number and optional size and rate bytes follow, so the length of a header
   varies. */
SORVANE_EXPORT extern const unsigned FLAC__FRAME_HEADER_RESERVED_LEN;
SORVANE_EXPORT extern const unsigned FLAC__FRAME_HEADER_BLOCKING_STRATEGY_LEN;
/* Sixteen codes name the common sizes; another size is written out, minus one, in 8 or 16 bits
   after the coded number. */
SORVANE_EXPORT extern const unsigned FLAC__FRAME_HEADER_BLOCK_SIZE_LEN;
SORVANE_EXPORT extern const unsigned FLAC__FRAME_HEADER_SAMPLE_RATE_LEN;
/* Codes 0 to 7 mean one to eight independent channels, and 8, 9 and 10 mean left-side, right-side
   and mid-side. The raw value is therefore not a FLAC__ChannelAssignment and has to be translated. */
SORVANE_EXPORT extern const unsigned FLAC__FRAME_HEADER_CHANNEL_ASSIGNMENT_LEN;
SORVANE_EXPORT extern const unsigned FLAC__FRAME_HEADER_BITS_PER_SAMPLE_LEN;
SORVANE_EXPORT extern const unsigned FLAC__FRAME_HEADER_ZERO_PAD_LEN;
/* This 8-bit sum covers the header from the sync on. The 16-bit footer sum covers the whole frame
   before it, this byte included. */
SORVANE_EXPORT extern const unsigned FLAC__FRAME_HEADER_CRC_LEN;
SORVANE_EXPORT extern const unsigned FLAC__FRAME_FOOTER_CRC_LEN;
/* Two bits, of which the format defines codes 0 and 1, the two values of
   FLAC__EntropyCodingMethodType. */
SORVANE_EXPORT extern const unsigned FLAC__ENTROPY_CODING_METHOD_TYPE_LEN;
SORVANE_EXPORT extern const unsigned FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_ORDER_LEN;
/* Four bits here and five for RICE2. The top value of each, 15 or 31, is the escape, which leaves
   0 to 14 and 0 to 30 as real parameters. */
SORVANE_EXPORT extern const unsigned FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_PARAMETER_LEN;
SORVANE_EXPORT extern const unsigned FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2_PARAMETER_LEN;
/* After an escape, 5 bits give the width of the raw residuals in that partition; the samples then
   follow uncoded at that width. */
SORVANE_EXPORT extern const unsigned FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_RAW_LEN;
SORVANE_EXPORT extern const unsigned FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE_ESCAPE_PARAMETER; /* 15 */
SORVANE_EXPORT extern const unsigned FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2_ESCAPE_PARAMETER; /* 31 */
/* The zero bit, six type bits and the wasted-bits flag fill the first byte of a subframe. When the
   flag is set, the number of wasted bits follows in unary. */
SORVANE_EXPORT extern const unsigned FLAC__SUBFRAME_ZERO_PAD_LEN;
SORVANE_EXPORT extern const unsigned FLAC__SUBFRAME_TYPE_LEN;
SORVANE_EXPORT extern const unsigned FLAC__SUBFRAME_WASTED_BITS_FLAG_LEN;
/* 4 bits that hold the precision minus one. The format rules out the value 15, so a coefficient
   has at most 15 bits. */
SORVANE_EXPORT extern const unsigned FLAC__SUBFRAME_LPC_QLP_COEFF_PRECISION_LEN;
SORVANE_EXPORT extern const unsigned FLAC__SUBFRAME_LPC_QLP_SHIFT_LEN;
/* The four masks are type codes already shifted past the wasted-bits flag, ready to be combined
   into the first subframe byte. An order is shifted by one as well: fixed order 2 gives 0x10 | 2
   << 1 = 0x14, and LPC order 8, stored as 7, gives 0x40 | 7 << 1 = 0x4E. */
SORVANE_EXPORT extern const unsigned FLAC__SUBFRAME_TYPE_CONSTANT_BYTE_ALIGNED_MASK;
SORVANE_EXPORT extern const unsigned FLAC__SUBFRAME_TYPE_VERBATIM_BYTE_ALIGNED_MASK;
SORVANE_EXPORT extern const unsigned FLAC__SUBFRAME_TYPE_FIXED_BYTE_ALIGNED_MASK;
SORVANE_EXPORT extern const unsigned FLAC__SUBFRAME_TYPE_LPC_BYTE_ALIGNED_MASK;
/* The first Ogg packet holds this type byte, the 4-byte magic, two version bytes, a 2-byte header
   count, the native marker and a whole STREAMINFO block: 1 + 4 + 2 + 2 + 4 + 38 = 51 bytes. */
SORVANE_EXPORT extern const unsigned FLAC__OGG_MAPPING_PACKET_TYPE_LEN;
SORVANE_EXPORT extern const FLAC__byte FLAC__OGG_MAPPING_FIRST_HEADER_PACKET_TYPE; /* 0x7F */
/* All capitals, unlike the native "fLaC" marker, which appears later in the same packet. The two
   must not be swapped. */
SORVANE_EXPORT extern const FLAC__byte *const FLAC__OGG_MAPPING_MAGIC; /* "FLAC" */
SORVANE_EXPORT extern const unsigned FLAC__OGG_MAPPING_VERSION_MAJOR_LEN;
SORVANE_EXPORT extern const unsigned FLAC__OGG_MAPPING_VERSION_MINOR_LEN;
/* 16 bits counting the header packets that follow the first; zero says that their number is not
   known. */
SORVANE_EXPORT extern const unsigned FLAC__OGG_MAPPING_NUM_HEADERS_LEN;

/* ---- Frames: what the decoder hands to its write callback ---- */

typedef enum {
  FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE = 0,
  /* Differs from the first method in its wider parameter, and so in its escape value. */
  FLAC__ENTROPY_CODING_METHOD_PARTITIONED_RICE2 = 1
} FLAC__EntropyCodingMethodType;
/* Like the other string tables here, it is indexed by the value of its enumeration and declared
   without a size, so an index has to be checked before use. */
SORVANE_EXPORT extern const char *const FLAC__EntropyCodingMethodTypeString[];

/* Per partition of one subframe's residual: its Rice parameter and its escape width (0 when Rice coded). */
typedef struct FLAC__EntropyCodingMethod_PartitionedRiceContents {
  /* Entry p belongs to partition p of the block. Both arrays are managed by the contents init,
     ensure_size and clear calls further down. */
  FLAC__uint32 *parameters;
  FLAC__uint32 *raw_bits;
  /* The order in use may be lower than this: with capacity 6 there is room for 64 entries, but a
     subframe of order 3 fills the first 8. */
  FLAC__uint32 capacity_by_order; /* both arrays hold 2^capacity_by_order entries */
} FLAC__EntropyCodingMethod_PartitionedRiceContents;
typedef FLAC__EntropyCodingMethod_PartitionedRiceContents FLAC__PartitionedRiceContents;

typedef struct FLAC__EntropyCodingMethod_PartitionedRice {
  /* The block is cut into 2^order equal parts, and the warmup samples come out of the first. With
     4096 samples, partition order 4 and predictor order 8, the first part has 248 residuals and
     the others 256. */
  FLAC__uint32 order;
  /* Copying this struct copies the pointer and not the parameters, so a copy is good for as long
     as the arrays it points to. */
  const FLAC__EntropyCodingMethod_PartitionedRiceContents *contents;
} FLAC__EntropyCodingMethod_PartitionedRice;

typedef struct FLAC__EntropyCodingMethod {
  FLAC__EntropyCodingMethodType type;
  union {
    /* Serves both method types; type decides which parameter width and which escape value apply. */
    FLAC__EntropyCodingMethod_PartitionedRice partitioned_rice;
  } data;
} FLAC__EntropyCodingMethod;

/* Numbers of this interface, not the 6-bit codes of the stream, where the order of a fixed or LPC
   subframe is mixed into the type. */
typedef enum {
  FLAC__SUBFRAME_TYPE_CONSTANT = 0,
  FLAC__SUBFRAME_TYPE_VERBATIM = 1,
  FLAC__SUBFRAME_TYPE_FIXED = 2,
  FLAC__SUBFRAME_TYPE_LPC = 3
} FLAC__SubframeType;
SORVANE_EXPORT extern const char *const FLAC__SubframeTypeString[];

typedef struct FLAC__Subframe_Constant {
  /* Stands for the whole block, so the subframe is equally small for 16 samples and for 65535. */
  FLAC__int32 value;
} FLAC__Subframe_Constant;

typedef struct FLAC__Subframe_Verbatim {
  /* Carries no count. The length comes from the block size of the frame, or from the samples
     argument of FLAC__subframe_add_verbatim. */
  const FLAC__int32 *data;
} FLAC__Subframe_Verbatim;

typedef struct FLAC__Subframe_Fixed {
  FLAC__EntropyCodingMethod entropy_coding_method;
  FLAC__uint32 order;
  /* The first order entries are in use: plain samples the predictor needs before it can start.
     residual then holds the block size minus order values. */
  FLAC__int32 warmup[FLAC__MAX_FIXED_ORDER];
  const FLAC__int32 *residual;
} FLAC__Subframe_Fixed;

typedef struct FLAC__Subframe_LPC {
  FLAC__EntropyCodingMethod entropy_coding_method;
  FLAC__uint32 order;
  FLAC__uint32 qlp_coeff_precision;
  /* The right shift applied to the sum of coefficient times sample, that is, the number of
     fraction bits in a coefficient. At a shift of 10, a coefficient of 512 weighs one half. */
  int quantization_level;
  /* Entry 0 multiplies the sample just before the predicted one, entry 1 the one before that;
     entries from order on have no meaning. */
  FLAC__int32 qlp_coeff[FLAC__MAX_LPC_ORDER];
  FLAC__int32 warmup[FLAC__MAX_LPC_ORDER];
  const FLAC__int32 *residual;
} FLAC__Subframe_LPC;

typedef struct FLAC__Subframe {
  FLAC__SubframeType type;
  /* type selects the live member. Reading another one interprets the bytes of a different struct. */
  union {
    FLAC__Subframe_Constant constant;
    FLAC__Subframe_Fixed fixed;
    FLAC__Subframe_LPC lpc;
    FLAC__Subframe_Verbatim verbatim;
  } data;
  /* Low bits that are zero throughout the subframe. They are taken off before prediction and
     shifted back afterwards, so a 24-bit subframe with 8 wasted bits carries 16-bit fields. */
  FLAC__uint32 wasted_bits;
} FLAC__Subframe;

typedef enum {
  FLAC__CHANNEL_ASSIGNMENT_INDEPENDENT = 0,
  /* The second subframe holds left minus right, which needs one bit more than the samples: 32767
     and -32768 differ by 65535. */
  FLAC__CHANNEL_ASSIGNMENT_LEFT_SIDE = 1,
  /* Here the difference comes first and the right channel second, so left is the sum of the two. */
  FLAC__CHANNEL_ASSIGNMENT_RIGHT_SIDE = 2,
  /* Mid is (left + right) >> 1, and the bit it loses is the parity of side. Left 5 and right 2
     give mid 3 and side 3; then 2 * 3 + 1 = 7, and (7 + 3) / 2 and (7 - 3) / 2 give back 5 and 2. */
  FLAC__CHANNEL_ASSIGNMENT_MID_SIDE = 3
} FLAC__ChannelAssignment;
SORVANE_EXPORT extern const char *const FLAC__ChannelAssignmentString[];

typedef enum {
  FLAC__FRAME_NUMBER_TYPE_FRAME_NUMBER = 0,
  FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER = 1
} FLAC__FrameNumberType;
SORVANE_EXPORT extern const char *const FLAC__FrameNumberTypeString[];

typedef struct FLAC__FrameHeader {
  /* Samples per channel, and the length of each array given to the write callback. The on_decoded
     callback of encode_fuzz relies on it to know how much to copy. */
  FLAC__uint32 blocksize;
  FLAC__uint32 sample_rate;
  FLAC__uint32 channels;
  /* Describes how the subframes were coded. The arrays given to the write callback are plain
     channels again, so a client has no stereo arithmetic to undo. */
  FLAC__ChannelAssignment channel_assignment;
  FLAC__uint32 bits_per_sample;
  /* Selects the live member of number. With a fixed block size the frame number is enough: frame 3
     of 4096-sample blocks starts at sample 12288. With varying sizes no such product exists, so
     the sample number itself is carried. */
  FLAC__FrameNumberType number_type;
  union {
    FLAC__uint32 frame_number;
    FLAC__uint64 sample_number;
  } number;
  FLAC__uint8 crc;
} FLAC__FrameHeader;

typedef struct FLAC__FrameFooter {
  FLAC__uint16 crc;
} FLAC__FrameFooter;

typedef struct FLAC__Frame {
  FLAC__FrameHeader header;
  /* The first header.channels entries describe the frame; the rest have no meaning. Room for eight
     is fixed, which makes this a large struct to copy. */
  FLAC__Subframe subframes[FLAC__MAX_CHANNELS];
  FLAC__FrameFooter footer;
} FLAC__Frame;

/* ---- Metadata blocks ---- */

typedef enum {
  /* Has to be the first block of a stream and occurs once. */
  FLAC__METADATA_TYPE_STREAMINFO = 0,
  /* Filler that lets an editor enlarge other blocks in place, without moving the audio behind
     them. */
  FLAC__METADATA_TYPE_PADDING = 1,
  FLAC__METADATA_TYPE_APPLICATION = 2,
  FLAC__METADATA_TYPE_SEEKTABLE = 3,
  FLAC__METADATA_TYPE_VORBIS_COMMENT = 4,
  FLAC__METADATA_TYPE_CUESHEET = 5,
  FLAC__METADATA_TYPE_PICTURE = 6,
  FLAC__METADATA_TYPE_UNDEFINED = 7, /* the first of the types kept as unknown blocks (7 to 126) */
  FLAC__METADATA_TYPE_MAX_CODE = 127 /* the largest the 7-bit field holds; no object of it can be made */
} FLAC__MetadataType;
SORVANE_EXPORT extern const char *const FLAC__MetadataTypeString[];

typedef struct FLAC__StreamMetadata_StreamInfo {
  /* In samples. Equal values announce a fixed block size; the last block of the stream may still
     be shorter than the minimum. */
  FLAC__uint32 min_blocksize, max_blocksize;
  /* In bytes, zero when not known. Unlike the block sizes, these depend on how well the audio was
     compressed. */
  FLAC__uint32 min_framesize, max_framesize;
  FLAC__uint32 sample_rate;
  FLAC__uint32 channels;
  FLAC__uint32 bits_per_sample;
  /* Counted per channel: one second at 44100 Hz is 44100 samples for mono and for stereo alike. */
  FLAC__uint64 total_samples;
  /* Taken over the unencoded samples, interleaved and in little-endian bytes, so it does not
     depend on block size or on the predictors chosen. */
  FLAC__byte md5sum[16];
} FLAC__StreamMetadata_StreamInfo;

typedef struct FLAC__StreamMetadata_Padding {
  /* Standard C has no empty structs, hence a member. The size of the padding is the length of the
     enclosing block, which iterator_fuzz sets directly to 1000. */
  int dummy;
} FLAC__StreamMetadata_Padding;

typedef struct FLAC__StreamMetadata_Application {
  FLAC__byte id[4];
  /* Holds length minus 4 bytes, because the id counts towards the block's length; no separate size
     is kept. */
  FLAC__byte *data;
} FLAC__StreamMetadata_Application;

typedef struct FLAC__StreamMetadata_SeekPoint {
  FLAC__uint64 sample_number;
  /* Counted from the first byte of the first frame and not from the start of the file, so the
     points stay right when metadata grows or shrinks. */
  FLAC__uint64 stream_offset;
  /* Kept in 32 bits here but 16 bits wide in a stream. */
  FLAC__uint32 frame_samples;
} FLAC__StreamMetadata_SeekPoint;

typedef struct FLAC__StreamMetadata_SeekTable {
  /* Has to agree with the block's length at 18 bytes per point, so 10 points mean a length of 180.
     Change the count through the seektable calls, which keep the two together. */
  FLAC__uint32 num_points;
  FLAC__StreamMetadata_SeekPoint *points;
} FLAC__StreamMetadata_SeekTable;

/* The bytes are always followed by one zero byte that the length does not count; empty is {0, NULL}. */
typedef struct FLAC__StreamMetadata_VorbisComment_Entry {
  FLAC__uint32 length;
  /* A comment has the form NAME=value, while the vendor string is free text. Go by length rather
     than by the zero byte, since the text itself may contain zeros. */
  FLAC__byte *entry;
} FLAC__StreamMetadata_VorbisComment_Entry;

typedef struct FLAC__StreamMetadata_VorbisComment {
  /* Its 4-byte length field is present even when the text is empty, as is the comment count, so
     the smallest comment block has a length of 8. */
  FLAC__StreamMetadata_VorbisComment_Entry vendor_string;
  FLAC__uint32 num_comments;
  FLAC__StreamMetadata_VorbisComment_Entry *comments;
} FLAC__StreamMetadata_VorbisComment;

typedef struct FLAC__StreamMetadata_CueSheet_Index {
  /* In samples, relative to the offset of its track and not to the start of the stream. */
  FLAC__uint64 offset;
  FLAC__byte number;
} FLAC__StreamMetadata_CueSheet_Index;

typedef struct FLAC__StreamMetadata_CueSheet_Track {
  /* In samples from the start of the audio. On a CD it is a multiple of 588, since 44100 samples
     per second are split into 75 sectors. */
  FLAC__uint64 offset;
  /* The format does not allow 0. The closing lead-out track is numbered 170 for a CD and 255
     otherwise. */
  FLAC__byte number;
  /* Twelve characters in a stream, plus a terminating zero here. */
  char isrc[13];
  unsigned type : 1; /* 0 audio, 1 non-audio */
  /* One bit wide like type, so the value is reduced to its lowest bit: storing 2 leaves 0. Convert
     other numbers to 0 or 1 first. */
  unsigned pre_emphasis : 1;
  /* Eight bits, as in a stream, while the calls that change it take 32-bit numbers and refuse to
     grow past 255. */
  FLAC__byte num_indices;
  FLAC__StreamMetadata_CueSheet_Index *indices;
} FLAC__StreamMetadata_CueSheet_Track;

typedef struct FLAC__StreamMetadata_CueSheet {
  /* 128 characters in a stream, plus a terminating zero here. */
  char media_catalog_number[129];
  FLAC__uint64 lead_in;
  FLAC__bool is_cd;
  /* Counts the lead-out track too: a disc with ten songs has eleven entries. */
  FLAC__uint32 num_tracks;
  FLAC__StreamMetadata_CueSheet_Track *tracks;
} FLAC__StreamMetadata_CueSheet;

typedef enum {
  FLAC__STREAM_METADATA_PICTURE_TYPE_OTHER = 0,
  /* The format reserves this type for a 32 by 32 pixel PNG and allows one such picture per stream. */
  FLAC__STREAM_METADATA_PICTURE_TYPE_FILE_ICON_STANDARD = 1,
  FLAC__STREAM_METADATA_PICTURE_TYPE_FILE_ICON = 2,
  FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER = 3,
  FLAC__STREAM_METADATA_PICTURE_TYPE_BACK_COVER = 4,
  FLAC__STREAM_METADATA_PICTURE_TYPE_LEAFLET_PAGE = 5,
  FLAC__STREAM_METADATA_PICTURE_TYPE_MEDIA = 6,
  FLAC__STREAM_METADATA_PICTURE_TYPE_LEAD_ARTIST = 7,
  FLAC__STREAM_METADATA_PICTURE_TYPE_ARTIST = 8,
  FLAC__STREAM_METADATA_PICTURE_TYPE_CONDUCTOR = 9,
  FLAC__STREAM_METADATA_PICTURE_TYPE_BAND = 10,
  FLAC__STREAM_METADATA_PICTURE_TYPE_COMPOSER = 11,
  FLAC__STREAM_METADATA_PICTURE_TYPE_LYRICIST = 12,
  FLAC__STREAM_METADATA_PICTURE_TYPE_RECORDING_LOCATION = 13,
  FLAC__STREAM_METADATA_PICTURE_TYPE_DURING_RECORDING = 14,
  FLAC__STREAM_METADATA_PICTURE_TYPE_DURING_PERFORMANCE = 15,
  FLAC__STREAM_METADATA_PICTURE_TYPE_VIDEO_SCREEN_CAPTURE = 16,
  FLAC__STREAM_METADATA_PICTURE_TYPE_FISH = 17,
  FLAC__STREAM_METADATA_PICTURE_TYPE_ILLUSTRATION = 18,
  FLAC__STREAM_METADATA_PICTURE_TYPE_BAND_LOGOTYPE = 19,
  FLAC__STREAM_METADATA_PICTURE_TYPE_PUBLISHER_LOGOTYPE = 20,
  FLAC__STREAM_METADATA_PICTURE_TYPE_UNDEFINED = 21,
  /* The field is 32 bits wide in a stream; these bound the enumeration so that every value read is one. */
  FLAC__STREAM_METADATA_PICTURE_TYPE_LOWEST_CODE = -0x7FFFFFFF - 1,
  FLAC__STREAM_METADATA_PICTURE_TYPE_HIGHEST_CODE = 0x7FFFFFFF
} FLAC__StreamMetadata_Picture_Type;
/* A type read from a stream can be any 32-bit number, so it needs a range check before it serves
   as an index here. */
SORVANE_EXPORT extern const char *const FLAC__StreamMetadata_Picture_TypeString[];

typedef struct FLAC__StreamMetadata_Picture {
  FLAC__StreamMetadata_Picture_Type type;
  char *mime_type; /* printable ASCII, zero-terminated */
  FLAC__byte *description; /* UTF-8, zero-terminated */
  /* These are what the block claims, not what was measured from the image. colors is 0 for an
     image without a palette. */
  FLAC__uint32 width, height, depth, colors;
  /* Counts the image alone, while the block's length covers everything: "image/png", an empty
     description and 1000 bytes of image give 32 + 9 + 0 + 1000 = 1041. */
  FLAC__uint32 data_length;
  /* The image file as it stands, or a URL when the MIME type is "-->". */
  FLAC__byte *data;
} FLAC__StreamMetadata_Picture;

typedef struct FLAC__StreamMetadata_Unknown {
  FLAC__byte *data;
} FLAC__StreamMetadata_Unknown;

/* One metadata block; length is the byte size of the body as it is laid out in a stream. */
typedef struct FLAC__StreamMetadata {
  /* Decides which member of data is live; the codes from 7 to 126 share unknown. */
  FLAC__MetadataType type;
  /* A matter of position, not of content: it marks the block after which the frames begin, so it
     has to move when blocks are added or removed at the end. */
  FLAC__bool is_last;
  /* Leaves out the 4-byte block header, so a block takes length + 4 bytes in a native file. */
  FLAC__uint32 length;
  union {
    FLAC__StreamMetadata_StreamInfo stream_info;
    FLAC__StreamMetadata_Padding padding;
    FLAC__StreamMetadata_Application application;
    FLAC__StreamMetadata_SeekTable seek_table;
    FLAC__StreamMetadata_VorbisComment vorbis_comment;
    FLAC__StreamMetadata_CueSheet cue_sheet;
    FLAC__StreamMetadata_Picture picture;
    FLAC__StreamMetadata_Unknown unknown;
  } data;
} FLAC__StreamMetadata;

/* ---- Format checks and partition arithmetic ---- */

SORVANE_EXPORT FLAC__bool FLAC__format_sample_rate_is_valid(FLAC__uint32 sample_rate);
/* Stricter than plain validity: the subset wants a rate that each frame header can express, as
   44100 can be and 65537 cannot. */
SORVANE_EXPORT FLAC__bool FLAC__format_sample_rate_is_subset(FLAC__uint32 sample_rate);
/* Takes no length, so the name has to be zero-terminated. Legal characters run from 0x20 to 0x7D
   without '=', which separates name and value. */
SORVANE_EXPORT FLAC__bool FLAC__format_vorbiscomment_entry_name_is_legal(const char *name);
/* length 0xFFFFFFFF: the value is zero-terminated */
SORVANE_EXPORT FLAC__bool FLAC__format_vorbiscomment_entry_value_is_legal(const FLAC__byte *value, FLAC__uint32 length);
/* The name ends at the first '='; later ones belong to the value, so TITLE=a=b names TITLE with
   the value a=b. */
SORVANE_EXPORT FLAC__bool FLAC__format_vorbiscomment_entry_is_legal(const FLAC__byte *entry, FLAC__uint32 length);
/* The rule is strictly ascending sample numbers, with placeholders exempt because they may repeat
   at the end. */
SORVANE_EXPORT FLAC__bool FLAC__format_seektable_is_legal(const FLAC__StreamMetadata_SeekTable *seek_table);
/* Works on the bare table, so it cannot adjust the length of an enclosing block;
   FLAC__metadata_object_seektable_template_sort takes the block for that. The result is a number
   of points, not a success flag. */
SORVANE_EXPORT FLAC__uint32 FLAC__format_seektable_sort(FLAC__StreamMetadata_SeekTable *seek_table);
/* check_cd_da_subset adds the rules for CDs, such as offsets that are multiples of 588 samples.
   violation receives a text naming the rule that was broken. */
SORVANE_EXPORT FLAC__bool FLAC__format_cuesheet_is_legal(const FLAC__StreamMetadata_CueSheet *cue_sheet,
                                                         FLAC__bool check_cd_da_subset, const char **violation);
SORVANE_EXPORT FLAC__bool FLAC__format_picture_is_legal(const FLAC__StreamMetadata_Picture *picture,
                                                        const char **violation);
/* Counts how often the block size can be halved evenly, up to 15. 4608 is 512 * 9 and gives 9; an
   odd size gives 0. */
SORVANE_EXPORT FLAC__uint32 FLAC__format_get_max_rice_partition_order_from_blocksize(FLAC__uint32 blocksize);
/* Lowers limit until a partition is longer than the predictor order, as the warmup samples come
   out of the first one. For 256 samples, order 8 and limit 6, parts of 4 and 8 samples are too
   short and 16 fits, so the answer is 4. */
SORVANE_EXPORT FLAC__uint32 FLAC__format_get_max_rice_partition_order_from_blocksize_limited_max_and_predictor_order(
    FLAC__uint32 limit, FLAC__uint32 blocksize, FLAC__uint32 predictor_order);
SORVANE_EXPORT FLAC__uint32 FLAC__format_get_max_rice_partition_order(FLAC__uint32 blocksize,
                                                                      FLAC__uint32 predictor_order);
/* Has to come before the first ensure_size, which would otherwise find uninitialised pointers in
   the struct. */
SORVANE_EXPORT void FLAC__format_entropy_coding_method_partitioned_rice_contents_init(
    FLAC__EntropyCodingMethod_PartitionedRiceContents *object);
/* The argument is an order and not a count: 6 asks for 64 entries in each array. Check the result,
   since memory may run out. */
SORVANE_EXPORT FLAC__bool FLAC__format_entropy_coding_method_partitioned_rice_contents_ensure_size(
    FLAC__EntropyCodingMethod_PartitionedRiceContents *object, FLAC__uint32 max_partition_order);
SORVANE_EXPORT void FLAC__format_entropy_coding_method_partitioned_rice_contents_clear(
    FLAC__EntropyCodingMethod_PartitionedRiceContents *object);

/* ---- Metadata block objects ---- */

SORVANE_EXPORT FLAC__StreamMetadata *FLAC__metadata_object_new(FLAC__MetadataType type);
/* The copy shares no memory with the original, so the two are deleted separately. It is null when
   memory runs out, which both fuzz targets that use it test for. */
SORVANE_EXPORT FLAC__StreamMetadata *FLAC__metadata_object_clone(const FLAC__StreamMetadata *object);
/* Releases what the block points to but not the struct itself, for a block whose struct the caller
   holds; FLAC__metadata_object_delete releases both. */
SORVANE_EXPORT void FLAC__metadata_object_delete_data(FLAC__StreamMetadata *object);
SORVANE_EXPORT void FLAC__metadata_object_delete(FLAC__StreamMetadata *object);
/* Compares contents and not pointers, which is how the fuzz targets check a clone. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_is_equal(const FLAC__StreamMetadata *block1,
                                                         const FLAC__StreamMetadata *block2);
/* With copy true the caller keeps its data. With copy false the block takes over the pointer and
   later frees it, so it must come from malloc; the same flag on the other setters works alike. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_application_set_data(FLAC__StreamMetadata *object, FLAC__byte *data,
                                                                     FLAC__uint32 length, FLAC__bool copy);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_seektable_resize_points(FLAC__StreamMetadata *object,
                                                                        FLAC__uint32 new_num_points);
/* Returns nothing, so a bad index cannot be reported: point_num has to be below num_points
   already. */
SORVANE_EXPORT void FLAC__metadata_object_seektable_set_point(FLAC__StreamMetadata *object, FLAC__uint32 point_num,
                                                              FLAC__StreamMetadata_SeekPoint point);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_seektable_insert_point(FLAC__StreamMetadata *object,
                                                                       FLAC__uint32 point_num,
                                                                       FLAC__StreamMetadata_SeekPoint point);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_seektable_delete_point(FLAC__StreamMetadata *object,
                                                                       FLAC__uint32 point_num);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_seektable_is_legal(const FLAC__StreamMetadata *object);
/* A template holds the sample numbers wanted in a table before their offsets are known; the
   encoder fills it in while writing frames. Placeholders reserve 18 bytes each for points to be
   added later. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_seektable_template_append_placeholders(FLAC__StreamMetadata *object,
                                                                                       FLAC__uint32 num);
/* Adds to the end whatever the number is, so points given out of order leave the table unsorted
   until template_sort is called. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_seektable_template_append_point(FLAC__StreamMetadata *object,
                                                                                FLAC__uint64 sample_number);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_seektable_template_append_points(FLAC__StreamMetadata *object,
                                                                                 FLAC__uint64 sample_numbers[],
                                                                                 FLAC__uint32 num);
/* Spreads num points evenly from sample 0: 4 points over 1000 samples fall on 0, 250, 500 and 750. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_seektable_template_append_spaced_points(FLAC__StreamMetadata *object,
                                                                                        FLAC__uint32 num,
                                                                                        FLAC__uint64 total_samples);
/* Takes the distance between points instead of their number: a distance of 1000 over 3500 samples
   gives 0, 1000, 2000 and 3000. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
    FLAC__StreamMetadata *object, FLAC__uint32 samples, FLAC__uint64 total_samples);
/* Points with equal sample numbers are reduced to one. compact removes the slots this frees and
   shortens the block; without it they become placeholders and the length stays. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_seektable_template_sort(FLAC__StreamMetadata *object,
                                                                        FLAC__bool compact);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_vorbiscomment_set_vendor_string(
    FLAC__StreamMetadata *object, FLAC__StreamMetadata_VorbisComment_Entry entry, FLAC__bool copy);
/* New entries are empty but still take 4 bytes each in a stream, so growing from 2 to 5 comments
   adds 12 to the length. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_vorbiscomment_resize_comments(FLAC__StreamMetadata *object,
                                                                              FLAC__uint32 new_num_comments);
SORVANE_EXPORT FLAC__bool
FLAC__metadata_object_vorbiscomment_set_comment(FLAC__StreamMetadata *object, FLAC__uint32 comment_num,
                                                FLAC__StreamMetadata_VorbisComment_Entry entry, FLAC__bool copy);
/* Accepts positions from 0 up to num_comments, the last of which appends, whereas deleting needs
   an index below the count. The index arithmetic in metadata_fuzz keeps to these ranges. */
SORVANE_EXPORT FLAC__bool
FLAC__metadata_object_vorbiscomment_insert_comment(FLAC__StreamMetadata *object, FLAC__uint32 comment_num,
                                                   FLAC__StreamMetadata_VorbisComment_Entry entry, FLAC__bool copy);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_vorbiscomment_append_comment(
    FLAC__StreamMetadata *object, FLAC__StreamMetadata_VorbisComment_Entry entry, FLAC__bool copy);
/* Goes by the name in front of the '=' of entry. all decides whether later comments of the same
   name are removed too, or left beside the replaced one. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_vorbiscomment_replace_comment(
    FLAC__StreamMetadata *object, FLAC__StreamMetadata_VorbisComment_Entry entry, FLAC__bool all, FLAC__bool copy);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_vorbiscomment_delete_comment(FLAC__StreamMetadata *object,
                                                                             FLAC__uint32 comment_num);
/* Joins the two with '=' in newly allocated memory that the caller has to free: TITLE and x give
   TITLE=x, of length 7. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(
    FLAC__StreamMetadata_VorbisComment_Entry *entry, const char *field_name, const char *field_value);
/* The reverse of the call above, splitting at the first '='. Both strings are allocated
   separately, and the caller frees each. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_vorbiscomment_entry_to_name_value_pair(
    const FLAC__StreamMetadata_VorbisComment_Entry entry, char **field_name, char **field_value);
/* field_name comes with its length, so it may point into a longer text. Upper and lower case count
   as equal, as the comment format asks. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_vorbiscomment_entry_matches(
    const FLAC__StreamMetadata_VorbisComment_Entry entry, const char *field_name, FLAC__uint32 field_name_length);
/* Answers an index, or a negative value when there is none. To visit all entries of one name, call
   again with the last answer plus one as offset. */
SORVANE_EXPORT int FLAC__metadata_object_vorbiscomment_find_entry_from(const FLAC__StreamMetadata *object,
                                                                       FLAC__uint32 offset, const char *field_name);
SORVANE_EXPORT int FLAC__metadata_object_vorbiscomment_remove_entry_matching(FLAC__StreamMetadata *object,
                                                                             const char *field_name);
/* An int because it answers the number of comments removed, with a negative value for failure;
   zero just means that nothing matched. */
SORVANE_EXPORT int FLAC__metadata_object_vorbiscomment_remove_entries_matching(FLAC__StreamMetadata *object,
                                                                               const char *field_name);
/* A track outside any block. It belongs to the caller until set_track or insert_track takes it
   with copy false. */
SORVANE_EXPORT FLAC__StreamMetadata_CueSheet_Track *FLAC__metadata_object_cuesheet_track_new(void);
SORVANE_EXPORT FLAC__StreamMetadata_CueSheet_Track *FLAC__metadata_object_cuesheet_track_clone(
    const FLAC__StreamMetadata_CueSheet_Track *object);
SORVANE_EXPORT void FLAC__metadata_object_cuesheet_track_delete_data(FLAC__StreamMetadata_CueSheet_Track *object);
SORVANE_EXPORT void FLAC__metadata_object_cuesheet_track_delete(FLAC__StreamMetadata_CueSheet_Track *object);
/* Track and index counts travel in 8 bits: growing either past 255 is refused. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_cuesheet_track_resize_indices(FLAC__StreamMetadata *object,
                                                                              FLAC__uint32 track_num,
                                                                              FLAC__uint32 new_num_indices);
/* index_num is the position in the track's array, which need not equal the number stored in index;
   many CD tracks start with index 1 at position 0. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_cuesheet_track_insert_index(FLAC__StreamMetadata *object,
                                                                            FLAC__uint32 track_num,
                                                                            FLAC__uint32 index_num,
                                                                            FLAC__StreamMetadata_CueSheet_Index index);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_cuesheet_track_insert_blank_index(FLAC__StreamMetadata *object,
                                                                                  FLAC__uint32 track_num,
                                                                                  FLAC__uint32 index_num);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_cuesheet_track_delete_index(FLAC__StreamMetadata *object,
                                                                            FLAC__uint32 track_num,
                                                                            FLAC__uint32 index_num);
/* Dropping a track drops its indices too, so the length falls by 36 and by 12 per index: a track
   with three indices takes 72 bytes with it. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_cuesheet_resize_tracks(FLAC__StreamMetadata *object,
                                                                       FLAC__uint32 new_num_tracks);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_cuesheet_set_track(FLAC__StreamMetadata *object, FLAC__uint32 track_num,
                                                                   FLAC__StreamMetadata_CueSheet_Track *track,
                                                                   FLAC__bool copy);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_cuesheet_insert_track(FLAC__StreamMetadata *object,
                                                                      FLAC__uint32 track_num,
                                                                      FLAC__StreamMetadata_CueSheet_Track *track,
                                                                      FLAC__bool copy);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_cuesheet_insert_blank_track(FLAC__StreamMetadata *object,
                                                                            FLAC__uint32 track_num);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_cuesheet_delete_track(FLAC__StreamMetadata *object,
                                                                      FLAC__uint32 track_num);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_cuesheet_is_legal(const FLAC__StreamMetadata *object,
                                                                  FLAC__bool check_cd_da_subset,
                                                                  const char **violation);
/* Packs a checksum over the digits of the track start times, the playing time in seconds and the
   number of tracks into 32 bits. The lead-out is not counted as a track, but its offset is needed
   for the playing time. */
SORVANE_EXPORT FLAC__uint32 FLAC__metadata_object_cuesheet_calculate_cddb_id(const FLAC__StreamMetadata *object);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_picture_set_mime_type(FLAC__StreamMetadata *object, char *mime_type,
                                                                      FLAC__bool copy);
/* The block's length changes by the difference between the texts: replacing 5 bytes by 8 adds 3.
   The terminating zero is not counted. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_picture_set_description(FLAC__StreamMetadata *object,
                                                                        FLAC__byte *description, FLAC__bool copy);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_picture_set_data(FLAC__StreamMetadata *object, FLAC__byte *data,
                                                                 FLAC__uint32 length, FLAC__bool copy);
SORVANE_EXPORT FLAC__bool FLAC__metadata_object_picture_is_legal(const FLAC__StreamMetadata *object,
                                                                 const char **violation);

/* ---- Checksums, bit arithmetic, processor probe, aligned arrays ---- */

SORVANE_EXPORT extern const FLAC__byte FLAC__crc8_table[256];
/* Built for the polynomial x^16 + x^15 + x^2 + 1, most significant bit first. The entries are
   16-bit values held in unsigned. */
SORVANE_EXPORT extern const unsigned FLAC__crc16_table[256];
/* Carries a running sum through crc, so a header can be fed byte by byte. Start from zero to get
   what FLAC__crc8 gives for the same bytes. */
SORVANE_EXPORT void FLAC__crc8_update(const FLAC__byte data, FLAC__uint8 *crc);
SORVANE_EXPORT void FLAC__crc8_update_block(const FLAC__byte *data, FLAC__uint32 len, FLAC__uint8 *crc);
SORVANE_EXPORT FLAC__uint8 FLAC__crc8(const FLAC__byte *data, FLAC__uint32 len);
SORVANE_EXPORT unsigned FLAC__crc16(const FLAC__byte *data, FLAC__uint32 len);

/* The position of the highest set bit: 1 gives 0 and 4096 gives 12. Zero has no such bit and must
   not be passed. */
SORVANE_EXPORT unsigned FLAC__bitmath_ilog2(FLAC__uint32 v);
SORVANE_EXPORT unsigned FLAC__bitmath_ilog2_wide(FLAC__uint64 v);
/* The width of a two's complement field that holds v, sign included: 7 and -8 both need 4 bits, 8
   needs 5. */
SORVANE_EXPORT unsigned FLAC__bitmath_silog2(FLAC__int32 v);
SORVANE_EXPORT unsigned FLAC__bitmath_silog2_wide(FLAC__int64 v);

typedef enum {
  FLAC__CPUINFO_TYPE_UNKNOWN = 0 /* no processor extensions are used */
} FLAC__CPUInfo_Type;

/* Passed by value into the bit reader, so its layout is interface: the two 32-bit fields, then a fixed
   row of FLAC__CPUINFO_FEATURE_COUNT feature flags, 40 bytes in all. No build consults the flags. */
#define FLAC__CPUINFO_FEATURE_COUNT 8
typedef struct FLAC__CPUInfo {
  FLAC__bool use_asm;
  FLAC__CPUInfo_Type type;
  FLAC__bool feature[FLAC__CPUINFO_FEATURE_COUNT];
} FLAC__CPUInfo;
/* Fills the struct that the caller then passes by value to FLAC__bitreader_init. */
SORVANE_EXPORT void FLAC__cpu_info(FLAC__CPUInfo *info);

/* The block returned is what the caller frees (with free); the aligned address lies 0 to 31 bytes into it. */
SORVANE_EXPORT void *FLAC__memory_alloc_aligned(size_t bytes, void **aligned_address);
/* elements counts entries, not bytes: 4096 of these need 16384 bytes plus the slack for alignment.
   Use the aligned pointer for data and free the unaligned one. */
SORVANE_EXPORT FLAC__bool FLAC__memory_alloc_aligned_int32_array(FLAC__uint32 elements, FLAC__int32 **unaligned_pointer,
                                                                 FLAC__int32 **aligned_pointer);
SORVANE_EXPORT FLAC__bool FLAC__memory_alloc_aligned_real_array(FLAC__uint32 elements, FLAC__real **unaligned_pointer,
                                                                FLAC__real **aligned_pointer);
SORVANE_EXPORT FLAC__bool FLAC__memory_alloc_aligned_unsigned_array(FLAC__uint32 elements, unsigned **unaligned_pointer,
                                                                    unsigned **aligned_pointer);
SORVANE_EXPORT FLAC__bool FLAC__memory_alloc_aligned_uint32_array(FLAC__uint32 elements,
                                                                  FLAC__uint32 **unaligned_pointer,
                                                                  FLAC__uint32 **aligned_pointer);
SORVANE_EXPORT FLAC__bool FLAC__memory_alloc_aligned_uint64_array(FLAC__uint32 elements,
                                                                  FLAC__uint64 **unaligned_pointer,
                                                                  FLAC__uint64 **aligned_pointer);

/* ---- Bit reader ---- */

typedef struct FLAC__BitReader FLAC__BitReader;
/* *bytes: in, the room; out, the bytes delivered (0 is allowed). false: no more data will come. */
typedef FLAC__bool (*FLAC__BitReaderReadCallback)(FLAC__byte buffer[], size_t *bytes, void *client_data);

/* Makes the object alone. It needs init, which supplies the callback, before a read can get data,
   and delete at the end. */
SORVANE_EXPORT FLAC__BitReader *FLAC__bitreader_new(void);
SORVANE_EXPORT void FLAC__bitreader_delete(FLAC__BitReader *br);
SORVANE_EXPORT FLAC__bool FLAC__bitreader_init(FLAC__BitReader *br, FLAC__CPUInfo cpu, FLAC__BitReaderReadCallback rcb,
                                               void *client_data);
SORVANE_EXPORT void FLAC__bitreader_free(FLAC__BitReader *br);
/* Forgets input already buffered, which is needed after the source has been moved, or old bytes
   would be read as if they followed the new position. */
SORVANE_EXPORT FLAC__bool FLAC__bitreader_clear(FLAC__BitReader *br);
SORVANE_EXPORT void FLAC__bitreader_dump(const FLAC__BitReader *br, FILE *out);
/* The seed lets the sum include bytes that were consumed before this call. A decoder that has
   already read the two sync bytes of a frame passes their CRC. */
SORVANE_EXPORT void FLAC__bitreader_reset_read_crc16(FLAC__BitReader *br, FLAC__uint16 seed);
/* The sum is made of whole bytes, so ask for it on a byte boundary. */
SORVANE_EXPORT FLAC__uint16 FLAC__bitreader_get_read_crc16(FLAC__BitReader *br);
SORVANE_EXPORT FLAC__bool FLAC__bitreader_is_consumed_byte_aligned(const FLAC__BitReader *br);
SORVANE_EXPORT unsigned FLAC__bitreader_bits_left_for_byte_alignment(const FLAC__BitReader *br);
/* Bits that were taken from the callback but not handed out yet. Divided by 8 they tell how far
   the source is ahead of the reader. */
SORVANE_EXPORT unsigned FLAC__bitreader_get_input_bits_unconsumed(const FLAC__BitReader *br);
SORVANE_EXPORT FLAC__bool bitreader_read_from_client_(FLAC__BitReader *br);
/* At most 32 bits, delivered right-justified with the bits above them zero; wider fields go
   through the 64-bit call. */
SORVANE_EXPORT FLAC__bool FLAC__bitreader_read_raw_uint32(FLAC__BitReader *br, FLAC__uint32 *val, unsigned bits);
/* Extends the sign from the top bit of the field: four bits 1111 read as -1, not as 15. */
SORVANE_EXPORT FLAC__bool FLAC__bitreader_read_raw_int32(FLAC__BitReader *br, FLAC__int32 *val, unsigned bits);
SORVANE_EXPORT FLAC__bool FLAC__bitreader_read_raw_uint64(FLAC__BitReader *br, FLAC__uint64 *val, unsigned bits);
SORVANE_EXPORT FLAC__bool FLAC__bitreader_read_uint32_little_endian(FLAC__BitReader *br, FLAC__uint32 *val);
/* Skipped bits do not enter the running CRC, so this suits metadata and not the inside of a frame
   whose footer sum is to be checked. */
SORVANE_EXPORT FLAC__bool FLAC__bitreader_skip_bits_no_crc(FLAC__BitReader *br, unsigned bits);
SORVANE_EXPORT FLAC__bool FLAC__bitreader_skip_byte_block_aligned_no_crc(FLAC__BitReader *br, unsigned nvals);
/* nvals counts bytes, and the reader has to stand on a byte boundary. */
SORVANE_EXPORT FLAC__bool FLAC__bitreader_read_byte_block_aligned_no_crc(FLAC__BitReader *br, FLAC__byte *val,
                                                                         unsigned nvals);
/* Counts the zero bits in front of the next one and consumes that one as well: 0001 gives 3. */
SORVANE_EXPORT FLAC__bool FLAC__bitreader_read_unary_unsigned(FLAC__BitReader *br, unsigned *val);
/* A quotient in unary comes first, then parameter low bits. Signs are folded so that 0, -1, 1, -2
   become 0, 1, 2, 3. With parameter 2 the bits 01 01 mean 1 * 4 + 1 = 5, which unfolds to -3. */
SORVANE_EXPORT FLAC__bool FLAC__bitreader_read_rice_signed(FLAC__BitReader *br, int *val, unsigned parameter);
/* Reads a run of residuals that share one parameter, which is the case within a partition; the
   next partition needs a new call. */
SORVANE_EXPORT FLAC__bool FLAC__bitreader_read_rice_signed_block(FLAC__BitReader *br, int vals[], unsigned nvals,
                                                                 unsigned parameter);
/* Also hands back the coded bytes in raw, because the CRC-8 of a frame header covers them in their
   coded form. */
SORVANE_EXPORT FLAC__bool FLAC__bitreader_read_utf8_uint32(FLAC__BitReader *br, FLAC__uint32 *val, FLAC__byte *raw,
                                                           unsigned *rawlen);
/* For sample numbers, which take up to 36 bits and 7 coded bytes; the 32-bit call serves frame
   numbers of up to 31 bits in 6 bytes. */
SORVANE_EXPORT FLAC__bool FLAC__bitreader_read_utf8_uint64(FLAC__BitReader *br, FLAC__uint64 *val, FLAC__byte *raw,
                                                           unsigned *rawlen);

/* ---- Bit writer ---- */

typedef struct FLAC__BitWriter FLAC__BitWriter;

SORVANE_EXPORT FLAC__BitWriter *FLAC__bitwriter_new(void);
SORVANE_EXPORT void FLAC__bitwriter_delete(FLAC__BitWriter *bw);
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_init(FLAC__BitWriter *bw);
SORVANE_EXPORT void FLAC__bitwriter_free(FLAC__BitWriter *bw);
/* Starts a new unit of output: the CRC and buffer queries count from here, so a writer is cleared
   before each frame. */
SORVANE_EXPORT void FLAC__bitwriter_clear(FLAC__BitWriter *bw);
SORVANE_EXPORT void FLAC__bitwriter_dump(const FLAC__BitWriter *bw, FILE *out);
/* The CRC and buffer queries cover every byte written since the last clear; false off a byte boundary. */
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_get_write_crc16(FLAC__BitWriter *bw, FLAC__uint16 *crc);
/* To get the sum of a frame header, call this after its last field and before the first subframe,
   since everything written since the clear is covered. */
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_get_write_crc8(FLAC__BitWriter *bw, FLAC__byte *crc);
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_is_byte_aligned(const FLAC__BitWriter *bw);
SORVANE_EXPORT unsigned FLAC__bitwriter_get_input_bits_unconsumed(const FLAC__BitWriter *bw);
/* The bytes stay valid until the next write, clear or free. */
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_get_buffer(FLAC__BitWriter *bw, const FLAC__byte **buffer, size_t *bytes);
SORVANE_EXPORT void FLAC__bitwriter_release_buffer(FLAC__BitWriter *bw);
/* Adds up to 7 zero bits. A frame needs this after its last subframe, before the footer CRC can be
   taken. */
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_zero_pad_to_byte_boundary(FLAC__BitWriter *bw);
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_write_zeroes(FLAC__BitWriter *bw, unsigned bits);
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_write_raw_uint32(FLAC__BitWriter *bw, FLAC__uint32 val, unsigned bits);
/* Keeps the low bits of the two's complement form: -1 in 4 bits is written as 1111. The value has
   to fit the field to be read back unchanged. */
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_write_raw_int32(FLAC__BitWriter *bw, FLAC__int32 val, unsigned bits);
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_write_raw_uint64(FLAC__BitWriter *bw, FLAC__uint64 val, unsigned bits);
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_write_raw_uint32_little_endian(FLAC__BitWriter *bw, FLAC__uint32 val);
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_write_byte_block(FLAC__BitWriter *bw, const FLAC__byte vals[],
                                                           unsigned nvals);
/* Writes val zero bits and a closing one, val + 1 bits in all, so large values are costly. */
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_write_unary_unsigned(FLAC__BitWriter *bw, unsigned val);
/* Gives the length of a code without writing it. -3 folds to 5; with parameter 2 that is one zero,
   the closing one and two low bits: 4 in all. */
SORVANE_EXPORT unsigned FLAC__bitwriter_rice_bits(FLAC__int32 val, unsigned parameter);
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_write_rice_signed(FLAC__BitWriter *bw, FLAC__int32 val, unsigned parameter);
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_write_rice_signed_block(FLAC__BitWriter *bw, const FLAC__int32 *vals,
                                                                  unsigned nvals, unsigned parameter);
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_write_utf8_uint32(FLAC__BitWriter *bw, FLAC__uint32 val);
SORVANE_EXPORT FLAC__bool FLAC__bitwriter_write_utf8_uint64(FLAC__BitWriter *bw, FLAC__uint64 val);

/* ---- Stream layout writers: each appends to a bit writer; false when the writer cannot grow ---- */

/* A VORBIS_COMMENT block is written with this library's vendor text, its length adjusted to match. */
SORVANE_EXPORT FLAC__bool FLAC__add_metadata_block(const FLAC__StreamMetadata *metadata, FLAC__BitWriter *bw);
/* The CRC-8 that ends a header covers what the writer holds since its last clear, so start each
   frame on a cleared writer. */
SORVANE_EXPORT FLAC__bool FLAC__frame_add_header(const FLAC__FrameHeader *header, FLAC__BitWriter *bw);
/* subframe_bps: the width of the sample fields, wasted bits already taken off. */
SORVANE_EXPORT FLAC__bool FLAC__subframe_add_constant(const FLAC__Subframe_Constant *subframe, unsigned subframe_bps,
                                                      unsigned wasted_bits, FLAC__BitWriter *bw);
SORVANE_EXPORT FLAC__bool FLAC__subframe_add_verbatim(const FLAC__Subframe_Verbatim *subframe, unsigned samples,
                                                      unsigned subframe_bps, unsigned wasted_bits, FLAC__BitWriter *bw);
/* residual_samples leaves out the warmup samples: a block of 4096 at order 2 has 4094. */
SORVANE_EXPORT FLAC__bool FLAC__subframe_add_fixed(const FLAC__Subframe_Fixed *subframe, unsigned residual_samples,
                                                   unsigned subframe_bps, unsigned wasted_bits, FLAC__BitWriter *bw);
/* The order is taken from the subframe and not passed again, so residual_samples has to agree with
   it, as in the fixed case. */
SORVANE_EXPORT FLAC__bool FLAC__subframe_add_lpc(const FLAC__Subframe_LPC *subframe, unsigned residual_samples,
                                                 unsigned subframe_bps, unsigned wasted_bits, FLAC__BitWriter *bw);

/* ---- Fixed and LPC predictors ---- */

SORVANE_EXPORT unsigned FLAC__fixed_compute_best_predictor(const FLAC__int32 data[], unsigned data_len,
                                                           float residual_bits_per_sample[FLAC__MAX_FIXED_ORDER + 1]);
/* Same task with 64-bit sums. The errors of a long block of wide samples can exceed 32 bits, and a
   wrapped sum would favour the wrong order. */
SORVANE_EXPORT unsigned FLAC__fixed_compute_best_predictor_wide(
    const FLAC__int32 data[], unsigned data_len, float residual_bits_per_sample[FLAC__MAX_FIXED_ORDER + 1]);
/* data points at the first sample to predict, with order earlier samples readable in front of it;
   data_len does not count those. At order 2 the residual is x[i] - 2x[i-1] + x[i-2], so after 10
   and 12 a sample of 15 leaves 1. */
SORVANE_EXPORT void FLAC__fixed_compute_residual(const FLAC__int32 data[], unsigned data_len, unsigned order,
                                                 FLAC__int32 residual[]);
/* The inverse of the call above. The warmup samples have to be in place before data[0], and the
   work runs forward because each restored sample feeds the next prediction. */
SORVANE_EXPORT void FLAC__fixed_restore_signal(const FLAC__int32 residual[], unsigned data_len, unsigned order,
                                               FLAC__int32 data[]);

/* Multiplies sample by sample, so window needs data_len entries made for that same block length. */
SORVANE_EXPORT void FLAC__lpc_window_data(const FLAC__int32 in[], const FLAC__real window[], FLAC__real out[],
                                          unsigned data_len);
/* lag is the number of values produced, starting at distance 0. Analysis up to order 8 therefore
   needs a lag of 9. */
SORVANE_EXPORT void FLAC__lpc_compute_autocorrelation(const FLAC__real data[], unsigned data_len, unsigned lag,
                                                      FLAC__real autoc[]);
/* Builds each order from the one before, so one run yields them all: row i and error[i] belong to
   order i + 1. max_order is also an output, since the recursion stops early once nothing is left
   to predict. autoc[0] must not be zero. */
SORVANE_EXPORT void FLAC__lpc_compute_lp_coefficients(const FLAC__real autoc[], unsigned *max_order,
                                                      FLAC__real lp_coeff[][FLAC__MAX_LPC_ORDER], double error[]);
SORVANE_EXPORT double FLAC__lpc_compute_expected_bits_per_residual_sample(double lpc_error, unsigned total_samples);
SORVANE_EXPORT double FLAC__lpc_compute_expected_bits_per_residual_sample_with_error_scale(double lpc_error,
                                                                                           double error_scale);
/* Weighs a smaller expected residual against overhead_bits_per_order, the price of one more warmup
   sample and coefficient. The result is an order, while lpc_error starts at order 1 in entry 0. */
SORVANE_EXPORT unsigned FLAC__lpc_compute_best_order(const double lpc_error[], unsigned max_order,
                                                     unsigned total_samples, unsigned overhead_bits_per_order);
/* Zero means success here, the opposite of FLAC__bool, so the result must not be tested like the
   other calls. */
SORVANE_EXPORT int FLAC__lpc_quantize_coefficients(const FLAC__real lp_coeff[], unsigned order, unsigned precision,
                                                   FLAC__int32 qlp_coeff[], int *shift);
/* Sums in 32 bits, which is enough while sample width, coefficient precision and the log2 of the
   order add up to at most 32: 16 + 12 + 3 = 31 fits for order 8. */
SORVANE_EXPORT void FLAC__lpc_compute_residual_from_qlp_coefficients(const FLAC__int32 *data, unsigned data_len,
                                                                     const FLAC__int32 qlp_coeff[], unsigned order,
                                                                     int lp_quantization, FLAC__int32 residual[]);
/* For sums that need 64 bits, such as 24-bit samples with 12-bit coefficients. */
SORVANE_EXPORT void FLAC__lpc_compute_residual_from_qlp_coefficients_wide(const FLAC__int32 *data, unsigned data_len,
                                                                          const FLAC__int32 qlp_coeff[], unsigned order,
                                                                          int lp_quantization, FLAC__int32 residual[]);
/* Needs order samples in front of data[0], like the fixed form. The 32-bit limit on the sums
   applies here as well. */
SORVANE_EXPORT void FLAC__lpc_restore_signal(const FLAC__int32 residual[], unsigned data_len,
                                             const FLAC__int32 qlp_coeff[], unsigned order, int lp_quantization,
                                             FLAC__int32 data[]);
SORVANE_EXPORT void FLAC__lpc_restore_signal_wide(const FLAC__int32 residual[], unsigned data_len,
                                                  const FLAC__int32 qlp_coeff[], unsigned order, int lp_quantization,
                                                  FLAC__int32 data[]);

/* ---- MD5 of the audio ---- */

typedef struct FLAC__MD5State {
  FLAC__uint32 block[16]; /* the current, incomplete 64-byte block */
  FLAC__uint32 state[4]; /* A, B, C, D */
  /* A 64-bit count in two halves. MD5 closes a message with its length in bits, so the count is
     multiplied by 8 at the end: 3 bytes become 24. */
  FLAC__uint32 bytes[2]; /* message bytes so far, low word then high word */
  FLAC__byte *staging; /* one call's samples packed as bytes; owned, grows only */
  /* One call needs channels * samples * bytes_per_sample bytes: stereo with 4096 samples of 2
     bytes takes 16384. */
  size_t staging_capacity;
} FLAC__MD5State;

SORVANE_EXPORT void FLAC__MD5Init(FLAC__MD5State *ctx);
/* Takes one array per channel and interleaves them while packing. bytes_per_sample is the depth
   rounded up, so 20-bit audio uses 3. False means that the staging buffer could not grow. */
SORVANE_EXPORT FLAC__bool FLAC__MD5Accumulate(FLAC__MD5State *ctx, const FLAC__int32 *const signal[], unsigned channels,
                                              unsigned samples, unsigned bytes_per_sample);
/* Pads and closes the message, so no more samples can follow until Init is called again. Note that
   the digest comes first in the arguments. */
SORVANE_EXPORT void FLAC__MD5Final(FLAC__byte digest[16], FLAC__MD5State *ctx);

/* ---- Stream decoder ---- */

typedef enum {
  /* The first four states are the normal course: find the marker, read the metadata blocks, then
     alternate between finding a sync and reading a frame. */
  FLAC__STREAM_DECODER_SEARCH_FOR_METADATA = 0,
  FLAC__STREAM_DECODER_READ_METADATA,
  FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC,
  FLAC__STREAM_DECODER_READ_FRAME,
  FLAC__STREAM_DECODER_END_OF_STREAM,
  FLAC__STREAM_DECODER_OGG_ERROR,
  /* Left behind by a failed seek; a flush or reset is needed before decoding can go on. */
  FLAC__STREAM_DECODER_SEEK_ERROR,
  FLAC__STREAM_DECODER_ABORTED,
  FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR,
  /* The state of a new decoder and of one that has been finished. Settings can be changed in this
     state alone. */
  FLAC__STREAM_DECODER_UNINITIALIZED
} FLAC__StreamDecoderState;
SORVANE_EXPORT extern const char *const FLAC__StreamDecoderStateString[];

typedef enum {
  FLAC__STREAM_DECODER_INIT_STATUS_OK = 0,
  /* Answered when Ogg is asked of a build that does not have it. */
  FLAC__STREAM_DECODER_INIT_STATUS_UNSUPPORTED_CONTAINER,
  FLAC__STREAM_DECODER_INIT_STATUS_INVALID_CALLBACKS,
  FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR,
  FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE,
  FLAC__STREAM_DECODER_INIT_STATUS_ALREADY_INITIALIZED
} FLAC__StreamDecoderInitStatus;
SORVANE_EXPORT extern const char *const FLAC__StreamDecoderInitStatusString[];

typedef enum {
  FLAC__STREAM_DECODER_READ_STATUS_CONTINUE = 0,
  /* Goes with a byte count of zero, as in on_read of encode_fuzz, which delivers its last bytes
     under CONTINUE and ends on the next call. */
  FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM,
  FLAC__STREAM_DECODER_READ_STATUS_ABORT
} FLAC__StreamDecoderReadStatus;
SORVANE_EXPORT extern const char *const FLAC__StreamDecoderReadStatusString[];

typedef enum {
  FLAC__STREAM_DECODER_SEEK_STATUS_OK = 0,
  FLAC__STREAM_DECODER_SEEK_STATUS_ERROR,
  /* Says that the source cannot seek at all, such as a pipe, whereas ERROR reports an attempt that
     failed. */
  FLAC__STREAM_DECODER_SEEK_STATUS_UNSUPPORTED
} FLAC__StreamDecoderSeekStatus;
SORVANE_EXPORT extern const char *const FLAC__StreamDecoderSeekStatusString[];

typedef enum {
  FLAC__STREAM_DECODER_TELL_STATUS_OK = 0,
  FLAC__STREAM_DECODER_TELL_STATUS_ERROR,
  FLAC__STREAM_DECODER_TELL_STATUS_UNSUPPORTED
} FLAC__StreamDecoderTellStatus;
SORVANE_EXPORT extern const char *const FLAC__StreamDecoderTellStatusString[];

typedef enum {
  FLAC__STREAM_DECODER_LENGTH_STATUS_OK = 0,
  FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR,
  FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED
} FLAC__StreamDecoderLengthStatus;
SORVANE_EXPORT extern const char *const FLAC__StreamDecoderLengthStatusString[];

typedef enum {
  FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE = 0,
  /* Stops decoding: the processing call that led to the callback returns false. */
  FLAC__STREAM_DECODER_WRITE_STATUS_ABORT
} FLAC__StreamDecoderWriteStatus;
SORVANE_EXPORT extern const char *const FLAC__StreamDecoderWriteStatusString[];

typedef enum {
  FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC = 0,
  FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER,
  /* The frame could be parsed, but its 16-bit footer sum does not match, so its samples may be
     damaged. */
  FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH,
  FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM
} FLAC__StreamDecoderErrorStatus;
SORVANE_EXPORT extern const char *const FLAC__StreamDecoderErrorStatusString[];

/* The Ogg layer of a decoder reading Ogg FLAC: follows one logical stream and hands its packets on. */
typedef struct FLAC__OggDecoderAspect {
  /* While true, the first logical stream met is followed and its number goes into serial_number;
     otherwise the caller has fixed the number beforehand. */
  FLAC__bool use_first_serial_number;
  FLAC__int32 serial_number;
  ogg_stream stream_state;
  ogg_sync sync_state;
  FLAC__uint32 version_major, version_minor;
  FLAC__bool need_serial_number;
  FLAC__bool end_of_stream;
  /* A page can hold several packets and a packet can span reads, so both are kept between calls.
     The two flags tell whether working_page and working_packet still hold something unused. */
  FLAC__bool have_working_page;
  ogg_page working_page;
  FLAC__bool have_working_packet;
  ogg_packet working_packet;
} FLAC__OggDecoderAspect;

/* The public part of a decoder; the settings and state that matter to callers go through the calls below. */
typedef struct FLAC__StreamDecoderProtected {
  FLAC__StreamDecoderState state;
  /* From here to blocksize the fields follow the frame headers and not STREAMINFO, so they have no
     useful value before a frame is read and may change within a stream. */
  FLAC__uint32 channels;
  FLAC__ChannelAssignment channel_assignment;
  FLAC__uint32 bits_per_sample;
  FLAC__uint32 sample_rate;
  FLAC__uint32 blocksize;
  /* Also turned off by a seek, because a sum over part of the audio cannot match the stored one. */
  FLAC__bool md5_checking;
  FLAC__OggDecoderAspect ogg_decoder_aspect;
} FLAC__StreamDecoderProtected;

struct FLAC__StreamDecoderPrivate;
typedef struct FLAC__StreamDecoder {
  /* The trailing underscore keeps the names clear of the C++ keywords protected and private, since
     this header serves both languages. */
  FLAC__StreamDecoderProtected *protected_;
  /* Points to a type that is declared but not defined here, so its layout can change without
     callers being rebuilt. */
  struct FLAC__StreamDecoderPrivate *private_;
} FLAC__StreamDecoder;

/* bytes goes both ways: it brings the room in buffer and has to be set to the number of bytes
   stored, which must not be larger. */
typedef FLAC__StreamDecoderReadStatus (*FLAC__StreamDecoderReadCallback)(const FLAC__StreamDecoder *decoder,
                                                                         FLAC__byte buffer[], size_t *bytes,
                                                                         void *client_data);
typedef FLAC__StreamDecoderSeekStatus (*FLAC__StreamDecoderSeekCallback)(const FLAC__StreamDecoder *decoder,
                                                                         FLAC__uint64 absolute_byte_offset,
                                                                         void *client_data);
typedef FLAC__StreamDecoderTellStatus (*FLAC__StreamDecoderTellCallback)(const FLAC__StreamDecoder *decoder,
                                                                         FLAC__uint64 *absolute_byte_offset,
                                                                         void *client_data);
typedef FLAC__StreamDecoderLengthStatus (*FLAC__StreamDecoderLengthCallback)(const FLAC__StreamDecoder *decoder,
                                                                             FLAC__uint64 *stream_length,
                                                                             void *client_data);
/* Non-zero at the end of the source. It matters when seeking is offered; a plain forward source
   reports its end through the read callback. */
typedef FLAC__bool (*FLAC__StreamDecoderEofCallback)(const FLAC__StreamDecoder *decoder, void *client_data);
/* The frame and the arrays (one of blocksize samples per channel) are valid only during the call. */
typedef FLAC__StreamDecoderWriteStatus (*FLAC__StreamDecoderWriteCallback)(const FLAC__StreamDecoder *decoder,
                                                                           const FLAC__Frame *frame,
                                                                           const FLAC__int32 *const buffer[],
                                                                           void *client_data);
/* The block belongs to the decoder; clone it to keep it beyond the call. It is called for the
   selected types, by default STREAMINFO alone. */
typedef void (*FLAC__StreamDecoderMetadataCallback)(const FLAC__StreamDecoder *decoder,
                                                    const FLAC__StreamMetadata *metadata, void *client_data);
/* Has no result and so cannot stop the decoder. A client that wants to stop records the error and
   answers ABORT from its next write callback. */
typedef void (*FLAC__StreamDecoderErrorCallback)(const FLAC__StreamDecoder *decoder,
                                                 FLAC__StreamDecoderErrorStatus status, void *client_data);

SORVANE_EXPORT FLAC__StreamDecoder *FLAC__stream_decoder_new(void);
/* Ends an unfinished run as well, but the MD5 verdict is then lost; call finish first to get it. */
SORVANE_EXPORT void FLAC__stream_decoder_delete(FLAC__StreamDecoder *decoder);

SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_set_ogg_serial_number(FLAC__StreamDecoder *decoder, long serial_number);
/* Has to be called before init, as encode_fuzz does; the verdict comes from finish. */
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_set_md5_checking(FLAC__StreamDecoder *decoder, FLAC__bool value);
/* The respond and ignore calls take effect in order: ignore_all followed by respond for one type
   leaves just that type. */
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_set_metadata_respond(FLAC__StreamDecoder *decoder,
                                                                    FLAC__MetadataType type);
/* Selects by id among APPLICATION blocks, so that a client sees its own and not those of other
   programs. */
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_set_metadata_respond_application(FLAC__StreamDecoder *decoder,
                                                                                const FLAC__byte id[4]);
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_set_metadata_respond_all(FLAC__StreamDecoder *decoder);
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_set_metadata_ignore(FLAC__StreamDecoder *decoder,
                                                                   FLAC__MetadataType type);
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_set_metadata_ignore_application(FLAC__StreamDecoder *decoder,
                                                                               const FLAC__byte id[4]);
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_set_metadata_ignore_all(FLAC__StreamDecoder *decoder);

SORVANE_EXPORT FLAC__StreamDecoderState FLAC__stream_decoder_get_state(const FLAC__StreamDecoder *decoder);
SORVANE_EXPORT const char *FLAC__stream_decoder_get_resolved_state_string(const FLAC__StreamDecoder *decoder);
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_get_md5_checking(const FLAC__StreamDecoder *decoder);
/* Taken from STREAMINFO, per channel. Zero means unknown, so a progress display has to cope with
   it. */
SORVANE_EXPORT FLAC__uint64 FLAC__stream_decoder_get_total_samples(const FLAC__StreamDecoder *decoder);
SORVANE_EXPORT unsigned FLAC__stream_decoder_get_channels(const FLAC__StreamDecoder *decoder);
SORVANE_EXPORT FLAC__ChannelAssignment FLAC__stream_decoder_get_channel_assignment(const FLAC__StreamDecoder *decoder);
SORVANE_EXPORT unsigned FLAC__stream_decoder_get_bits_per_sample(const FLAC__StreamDecoder *decoder);
SORVANE_EXPORT unsigned FLAC__stream_decoder_get_sample_rate(const FLAC__StreamDecoder *decoder);
SORVANE_EXPORT unsigned FLAC__stream_decoder_get_blocksize(const FLAC__StreamDecoder *decoder);
SORVANE_EXPORT unsigned FLAC__stream_decoder_get_input_bytes_unconsumed(const FLAC__StreamDecoder *decoder);
/* The decoder reads ahead, so the position of the source alone is not the answer: unused bytes are
   subtracted from what the tell callback reports. Without that callback the call fails. */
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_get_decode_position(const FLAC__StreamDecoder *decoder,
                                                                   FLAC__uint64 *position);

/* read, write and error callbacks are required. Seek, tell, length and eof belong together: give
   all four, or none for a forward-only source as encode_fuzz does. */
SORVANE_EXPORT FLAC__StreamDecoderInitStatus FLAC__stream_decoder_init_stream(
    FLAC__StreamDecoder *decoder, FLAC__StreamDecoderReadCallback read_callback,
    FLAC__StreamDecoderSeekCallback seek_callback, FLAC__StreamDecoderTellCallback tell_callback,
    FLAC__StreamDecoderLengthCallback length_callback, FLAC__StreamDecoderEofCallback eof_callback,
    FLAC__StreamDecoderWriteCallback write_callback, FLAC__StreamDecoderMetadataCallback metadata_callback,
    FLAC__StreamDecoderErrorCallback error_callback, void *client_data);
/* Has the same parameters as the native form, which lets encode_fuzz choose between the two
   functions with one conditional expression. */
SORVANE_EXPORT FLAC__StreamDecoderInitStatus FLAC__stream_decoder_init_ogg_stream(
    FLAC__StreamDecoder *decoder, FLAC__StreamDecoderReadCallback read_callback,
    FLAC__StreamDecoderSeekCallback seek_callback, FLAC__StreamDecoderTellCallback tell_callback,
    FLAC__StreamDecoderLengthCallback length_callback, FLAC__StreamDecoderEofCallback eof_callback,
    FLAC__StreamDecoderWriteCallback write_callback, FLAC__StreamDecoderMetadataCallback metadata_callback,
    FLAC__StreamDecoderErrorCallback error_callback, void *client_data);
/* Reads through stdio instead of callbacks; open the file in binary mode. */
SORVANE_EXPORT FLAC__StreamDecoderInitStatus FLAC__stream_decoder_init_FILE(
    FLAC__StreamDecoder *decoder, FILE *file, FLAC__StreamDecoderWriteCallback write_callback,
    FLAC__StreamDecoderMetadataCallback metadata_callback, FLAC__StreamDecoderErrorCallback error_callback,
    void *client_data);
SORVANE_EXPORT FLAC__StreamDecoderInitStatus FLAC__stream_decoder_init_ogg_FILE(
    FLAC__StreamDecoder *decoder, FILE *file, FLAC__StreamDecoderWriteCallback write_callback,
    FLAC__StreamDecoderMetadataCallback metadata_callback, FLAC__StreamDecoderErrorCallback error_callback,
    void *client_data);
/* A null path reads standard input. */
SORVANE_EXPORT FLAC__StreamDecoderInitStatus FLAC__stream_decoder_init_file(
    FLAC__StreamDecoder *decoder, const char *filename, FLAC__StreamDecoderWriteCallback write_callback,
    FLAC__StreamDecoderMetadataCallback metadata_callback, FLAC__StreamDecoderErrorCallback error_callback,
    void *client_data);
SORVANE_EXPORT FLAC__StreamDecoderInitStatus FLAC__stream_decoder_init_ogg_file(
    FLAC__StreamDecoder *decoder, const char *filename, FLAC__StreamDecoderWriteCallback write_callback,
    FLAC__StreamDecoderMetadataCallback metadata_callback, FLAC__StreamDecoderErrorCallback error_callback,
    void *client_data);

/* false only when MD5 checking was on to the end and the sums differ. */
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_finish(FLAC__StreamDecoder *decoder);
/* Drops buffered input and goes back to looking for a frame sync. Use it after moving the source
   yourself. */
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_flush(FLAC__StreamDecoder *decoder);
/* Goes back to the very start, metadata included, so the source has to be at its beginning again. */
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_reset(FLAC__StreamDecoder *decoder);
/* Handles one metadata block or one frame per call, so the caller can do other work or stop in
   between. Reaching the end is not a failure; tell it from the state. */
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_process_single(FLAC__StreamDecoder *decoder);
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_process_until_end_of_metadata(FLAC__StreamDecoder *decoder);
/* False means that decoding could not go on. Damaged frames go to the error callback and do not by
   themselves make this false, so a strict caller needs both, as encode_fuzz has. */
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_process_until_end_of_stream(FLAC__StreamDecoder *decoder);
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_skip_single_frame(FLAC__StreamDecoder *decoder);
/* sample is a number per channel. The first block written afterwards starts at exactly that
   sample, even in the middle of a frame. It needs the seek group of callbacks. */
SORVANE_EXPORT FLAC__bool FLAC__stream_decoder_seek_absolute(FLAC__StreamDecoder *decoder, FLAC__uint64 sample);

/* ---- Apodization windows: each fills L values (nothing for L <= 0) ---- */

SORVANE_EXPORT void FLAC__window_bartlett(FLAC__real *window, const FLAC__int32 L);
/* L is the block length. A window depends on nothing else, so it can be computed once and then
   applied to each block of that length by FLAC__lpc_window_data. */
SORVANE_EXPORT void FLAC__window_bartlett_hann(FLAC__real *window, const FLAC__int32 L);
SORVANE_EXPORT void FLAC__window_blackman(FLAC__real *window, const FLAC__int32 L);
SORVANE_EXPORT void FLAC__window_blackman_harris_4term_92db_sidelobe(FLAC__real *window, const FLAC__int32 L);
SORVANE_EXPORT void FLAC__window_connes(FLAC__real *window, const FLAC__int32 L);
SORVANE_EXPORT void FLAC__window_flattop(FLAC__real *window, const FLAC__int32 L);
/* A small stddev narrows the bell, so more of the block's edges is suppressed. */
SORVANE_EXPORT void FLAC__window_gauss(FLAC__real *window, const FLAC__int32 L, const FLAC__real stddev);
SORVANE_EXPORT void FLAC__window_hamming(FLAC__real *window, const FLAC__int32 L);
SORVANE_EXPORT void FLAC__window_hann(FLAC__real *window, const FLAC__int32 L);
SORVANE_EXPORT void FLAC__window_kaiser_bessel(FLAC__real *window, const FLAC__int32 L);
SORVANE_EXPORT void FLAC__window_nuttall(FLAC__real *window, const FLAC__int32 L);
/* Ones throughout, so the samples pass unchanged. */
SORVANE_EXPORT void FLAC__window_rectangle(FLAC__real *window, const FLAC__int32 L);
SORVANE_EXPORT void FLAC__window_triangle(FLAC__real *window, const FLAC__int32 L);
/* p is the share of the block spent on the two cosine slopes: 0.5 tapers a quarter at each end. 0
   gives the rectangle and 1 the Hann window, the two extremes that encode_fuzz also uses. */
SORVANE_EXPORT void FLAC__window_tukey(FLAC__real *window, const FLAC__int32 L, const FLAC__real p);
SORVANE_EXPORT void FLAC__window_welch(FLAC__real *window, const FLAC__int32 L);

/* ---- Stream encoder ---- */

typedef enum {
  /* Zero is the state of a running encoder; a new one starts as UNINITIALIZED until init succeeds. */
  FLAC__STREAM_ENCODER_OK = 0,
  FLAC__STREAM_ENCODER_UNINITIALIZED,
  FLAC__STREAM_ENCODER_OGG_ERROR,
  /* With verify on, a built-in decoder reads the output back. This state says that it failed to
     decode, the next one that it decoded something other than the input. */
  FLAC__STREAM_ENCODER_VERIFY_DECODER_ERROR,
  FLAC__STREAM_ENCODER_VERIFY_MISMATCH_IN_AUDIO_DATA,
  /* A callback answered with an error, or the samples did not fit bits_per_sample. */
  FLAC__STREAM_ENCODER_CLIENT_ERROR,
  FLAC__STREAM_ENCODER_IO_ERROR,
  FLAC__STREAM_ENCODER_FRAMING_ERROR,
  FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR
} FLAC__StreamEncoderState;
SORVANE_EXPORT extern const char *const FLAC__StreamEncoderStateString[];

typedef enum {
  FLAC__STREAM_ENCODER_INIT_STATUS_OK = 0,
  /* The cause lies in the encoder itself; its state tells more. */
  FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR,
  FLAC__STREAM_ENCODER_INIT_STATUS_UNSUPPORTED_CONTAINER,
  FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_CALLBACKS,
  FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS,
  FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_BITS_PER_SAMPLE,
  FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE,
  FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_BLOCK_SIZE,
  FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_MAX_LPC_ORDER,
  FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_QLP_COEFF_PRECISION,
  /* Each predicted sample needs order earlier ones, so blocks of 16 samples cannot go with order
     32. */
  FLAC__STREAM_ENCODER_INIT_STATUS_BLOCK_SIZE_TOO_SMALL_FOR_LPC_ORDER,
  /* Arises when the streamable subset is on and a setting falls outside it. encode_fuzz turns the
     subset off because it draws arbitrary depths and sizes. */
  FLAC__STREAM_ENCODER_INIT_STATUS_NOT_STREAMABLE,
  FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_METADATA,
  FLAC__STREAM_ENCODER_INIT_STATUS_ALREADY_INITIALIZED
} FLAC__StreamEncoderInitStatus;
SORVANE_EXPORT extern const char *const FLAC__StreamEncoderInitStatusString[];

typedef enum {
  FLAC__STREAM_ENCODER_READ_STATUS_CONTINUE = 0,
  FLAC__STREAM_ENCODER_READ_STATUS_END_OF_STREAM,
  FLAC__STREAM_ENCODER_READ_STATUS_ABORT,
  /* For an output that cannot be read back. */
  FLAC__STREAM_ENCODER_READ_STATUS_UNSUPPORTED
} FLAC__StreamEncoderReadStatus;
/* Exported under this name (without the S) by every build of the interface. */
SORVANE_EXPORT extern const char *const FLAC__treamEncoderReadStatusString[];

typedef enum {
  FLAC__STREAM_ENCODER_WRITE_STATUS_OK = 0,
  FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR
} FLAC__StreamEncoderWriteStatus;
SORVANE_EXPORT extern const char *const FLAC__StreamEncoderWriteStatusString[];

typedef enum {
  FLAC__STREAM_ENCODER_SEEK_STATUS_OK = 0,
  FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR,
  /* For an output that cannot go back. What the encoder learns at the end, such as the total
     number of samples, then cannot be filled into STREAMINFO. */
  FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED
} FLAC__StreamEncoderSeekStatus;
SORVANE_EXPORT extern const char *const FLAC__StreamEncoderSeekStatusString[];

typedef enum {
  FLAC__STREAM_ENCODER_TELL_STATUS_OK = 0,
  FLAC__STREAM_ENCODER_TELL_STATUS_ERROR,
  FLAC__STREAM_ENCODER_TELL_STATUS_UNSUPPORTED
} FLAC__StreamEncoderTellStatus;
SORVANE_EXPORT extern const char *const FLAC__StreamEncoderTellStatusString[];

/* The analysis windows, numbered as the keywords of FLAC__stream_encoder_set_apodization. */
typedef enum {
  FLAC__APODIZATION_BARTLETT = 0,
  FLAC__APODIZATION_BARTLETT_HANN,
  FLAC__APODIZATION_BLACKMAN,
  FLAC__APODIZATION_BLACKMAN_HARRIS_4TERM_92DB_SIDELOBE,
  FLAC__APODIZATION_CONNES,
  FLAC__APODIZATION_FLATTOP,
  FLAC__APODIZATION_GAUSS,
  FLAC__APODIZATION_HAMMING,
  FLAC__APODIZATION_HANN,
  FLAC__APODIZATION_KAISER_BESSEL,
  FLAC__APODIZATION_NUTTALL,
  FLAC__APODIZATION_RECTANGLE,
  FLAC__APODIZATION_TRIANGLE,
  FLAC__APODIZATION_TUKEY,
  FLAC__APODIZATION_WELCH
} FLAC__ApodizationFunction;

/* parameter: the standard deviation of gauss, the taper fraction of tukey; unused by the others. */
typedef struct FLAC__ApodizationSpecification {
  FLAC__ApodizationFunction type;
  FLAC__real parameter;
} FLAC__ApodizationSpecification;

/* Each window adds another analysis of the same block, so encoding time grows with their number;
   "hann;welch" uses two of the 32 places. */
#define FLAC__MAX_APODIZATION_FUNCTIONS 32u

/* The Ogg layer of an encoder writing Ogg FLAC: one packet per write of the encoder. */
typedef struct FLAC__OggEncoderAspect {
  FLAC__int32 serial_number;
  FLAC__uint32 num_metadata; /* header packets announced in the first packet */
  ogg_stream stream_state;
  ogg_page page;
  /* The "fLaC" marker shares the first packet with STREAMINFO, so it is not sent as a packet of
     its own; this records that it has come by. */
  FLAC__bool seen_magic;
  FLAC__bool is_first_packet;
  /* Per channel. Ogg pages carry it as their position, from which a player finds times. */
  FLAC__uint64 samples_written;
} FLAC__OggEncoderAspect;

/* The settings part of an encoder; callers use the setters and getters below. */
typedef struct FLAC__StreamEncoderProtected {
  FLAC__StreamEncoderState state;
  FLAC__bool verify;
  FLAC__bool streamable_subset;
  FLAC__bool do_md5;
  /* Applies to two-channel audio; other channel counts are coded independently. */
  FLAC__bool do_mid_side_stereo;
  /* Saves time by trying the stereo forms on some frames and keeping the choice for those after;
     it has an effect when do_mid_side_stereo is on. */
  FLAC__bool loose_mid_side_stereo;
  FLAC__uint32 channels;
  FLAC__uint32 bits_per_sample;
  FLAC__uint32 sample_rate;
  FLAC__uint32 blocksize;
  FLAC__uint32 num_apodizations;
  /* The first num_apodizations entries are in use. */
  FLAC__ApodizationSpecification apodizations[FLAC__MAX_APODIZATION_FUNCTIONS];
  FLAC__uint32 max_lpc_order;
  /* Zero leaves the choice to the encoder, which goes by depth and block size. */
  FLAC__uint32 qlp_coeff_precision;
  FLAC__bool do_qlp_coeff_prec_search;
  FLAC__bool do_exhaustive_model_search;
  FLAC__bool do_escape_coding;
  /* The search for a partition order runs from this to the maximum, and the block size may lower
     the top end further. */
  FLAC__uint32 min_residual_partition_order;
  FLAC__uint32 max_residual_partition_order;
  FLAC__uint32 rice_parameter_search_dist;
  /* A hint for the STREAMINFO written at the start, when the real number is not known yet; zero
     means no estimate. */
  FLAC__uint64 total_samples_estimate;
  /* The array is the encoder's own copy, but the blocks it points to are the caller's. */
  FLAC__StreamMetadata **metadata;
  FLAC__uint32 num_metadata_blocks;
  /* Positions in the output noted while the headers are written, so that finish can go back and
     complete them. Seek points count from audio_offset. */
  FLAC__uint64 streaminfo_offset, seektable_offset, audio_offset;
  FLAC__OggEncoderAspect ogg_encoder_aspect;
} FLAC__StreamEncoderProtected;

struct FLAC__StreamEncoderPrivate;
typedef struct FLAC__StreamEncoder {
  FLAC__StreamEncoderProtected *protected_;
  /* Opaque, as in the decoder, so its layout can change freely. */
  struct FLAC__StreamEncoderPrivate *private_;
} FLAC__StreamEncoder;

/* *bytes: in, the room; out, the bytes delivered. Used only by an Ogg encoder, to read pages back at finish. */
typedef FLAC__StreamEncoderReadStatus (*FLAC__StreamEncoderReadCallback)(const FLAC__StreamEncoder *encoder,
                                                                         FLAC__byte buffer[], size_t *bytes,
                                                                         void *client_data);
/* samples: 0 for the marker and metadata; current_frame: the frame being written. */
typedef FLAC__StreamEncoderWriteStatus (*FLAC__StreamEncoderWriteCallback)(const FLAC__StreamEncoder *encoder,
                                                                           const FLAC__byte buffer[], size_t bytes,
                                                                           unsigned samples, unsigned current_frame,
                                                                           void *client_data);
typedef FLAC__StreamEncoderSeekStatus (*FLAC__StreamEncoderSeekCallback)(const FLAC__StreamEncoder *encoder,
                                                                         FLAC__uint64 absolute_byte_offset,
                                                                         void *client_data);
/* Goes with the seek callback: the encoder has to learn where a block lies before it can return to
   it. */
typedef FLAC__StreamEncoderTellStatus (*FLAC__StreamEncoderTellCallback)(const FLAC__StreamEncoder *encoder,
                                                                         FLAC__uint64 *absolute_byte_offset,
                                                                         void *client_data);
/* Called at finish with the final STREAMINFO, which lets a client without seeking update the
   header in its own way. */
typedef void (*FLAC__StreamEncoderMetadataCallback)(const FLAC__StreamEncoder *encoder,
                                                    const FLAC__StreamMetadata *metadata, void *client_data);
/* Taken by the file-based init calls; with callbacks the client can count its own writes.
   total_frames_estimate is as good as the sample estimate it comes from. */
typedef void (*FLAC__StreamEncoderProgressCallback)(const FLAC__StreamEncoder *encoder, FLAC__uint64 bytes_written,
                                                    FLAC__uint64 samples_written, unsigned frames_written,
                                                    unsigned total_frames_estimate, void *client_data);

SORVANE_EXPORT FLAC__StreamEncoder *FLAC__stream_encoder_new(void);
SORVANE_EXPORT void FLAC__stream_encoder_delete(FLAC__StreamEncoder *encoder);

/* Every setter returns false, storing nothing, unless the encoder is UNINITIALIZED. */
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_ogg_serial_number(FLAC__StreamEncoder *encoder, long serial_number);
/* Decodes each frame again and compares it with the input kept for this purpose, which costs time
   and memory. */
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_verify(FLAC__StreamEncoder *encoder, FLAC__bool value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_streamable_subset(FLAC__StreamEncoder *encoder, FLAC__bool value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_do_md5(FLAC__StreamEncoder *encoder, FLAC__bool value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_channels(FLAC__StreamEncoder *encoder, unsigned value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_bits_per_sample(FLAC__StreamEncoder *encoder, unsigned value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_sample_rate(FLAC__StreamEncoder *encoder, unsigned value);
/* Sets stereo, window, predictor and partition options together. Call it first and then adjust
   single settings, since a later call would overwrite them. */
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_compression_level(FLAC__StreamEncoder *encoder, unsigned value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_blocksize(FLAC__StreamEncoder *encoder, unsigned value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_do_mid_side_stereo(FLAC__StreamEncoder *encoder, FLAC__bool value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_loose_mid_side_stereo(FLAC__StreamEncoder *encoder,
                                                                         FLAC__bool value);
/* Windows separated by ';'; numbers are read with the C locale's rules whatever the process locale. */
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_apodization(FLAC__StreamEncoder *encoder, const char *specification);
/* Zero turns LPC off and leaves the fixed predictors. */
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_max_lpc_order(FLAC__StreamEncoder *encoder, unsigned value);
/* encode_fuzz passes 5 to 9 here. More bits predict better but make each LPC subframe larger. */
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_qlp_coeff_precision(FLAC__StreamEncoder *encoder, unsigned value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_do_qlp_coeff_prec_search(FLAC__StreamEncoder *encoder,
                                                                            FLAC__bool value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_do_escape_coding(FLAC__StreamEncoder *encoder, FLAC__bool value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_do_exhaustive_model_search(FLAC__StreamEncoder *encoder,
                                                                              FLAC__bool value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_min_residual_partition_order(FLAC__StreamEncoder *encoder,
                                                                                unsigned value);
/* Order 8, as set by encode_fuzz, allows up to 256 partitions with a parameter each; the block
   size may limit it further. */
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_max_residual_partition_order(FLAC__StreamEncoder *encoder,
                                                                                unsigned value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_rice_parameter_search_dist(FLAC__StreamEncoder *encoder,
                                                                              unsigned value);
/* Give the number per channel before init, when STREAMINFO and spaced seek points are prepared. */
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_total_samples_estimate(FLAC__StreamEncoder *encoder,
                                                                          FLAC__uint64 value);
/* The array is copied; the blocks are not and must stay valid until finish. */
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_set_metadata(FLAC__StreamEncoder *encoder,
                                                            FLAC__StreamMetadata **metadata, unsigned num_blocks);
/* The three disable calls narrow the kinds of subframe the encoder may choose from, for example to
   force a predictor onto constant input. */
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_disable_constant_subframes(FLAC__StreamEncoder *encoder,
                                                                          FLAC__bool value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_disable_fixed_subframes(FLAC__StreamEncoder *encoder, FLAC__bool value);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_disable_verbatim_subframes(FLAC__StreamEncoder *encoder,
                                                                          FLAC__bool value);

SORVANE_EXPORT FLAC__StreamEncoderState FLAC__stream_encoder_get_state(const FLAC__StreamEncoder *encoder);
/* Worth asking when the encoder's state is VERIFY_DECODER_ERROR; it tells what went wrong inside
   the built-in decoder. */
SORVANE_EXPORT FLAC__StreamDecoderState
FLAC__stream_encoder_get_verify_decoder_state(const FLAC__StreamEncoder *encoder);
/* Looks through VERIFY_DECODER_ERROR and gives the text of the built-in decoder's state instead,
   so it suits messages better than indexing the string table. */
SORVANE_EXPORT const char *FLAC__stream_encoder_get_resolved_state_string(const FLAC__StreamEncoder *encoder);
/* The first difference the verify decoder met; a null argument is skipped. */
SORVANE_EXPORT void FLAC__stream_encoder_get_verify_decoder_error_stats(const FLAC__StreamEncoder *encoder,
                                                                        FLAC__uint64 *absolute_sample,
                                                                        unsigned *frame_number, unsigned *channel,
                                                                        unsigned *sample, FLAC__int32 *expected,
                                                                        FLAC__int32 *got);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_get_verify(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_get_streamable_subset(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_get_do_md5(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT unsigned FLAC__stream_encoder_get_channels(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT unsigned FLAC__stream_encoder_get_bits_per_sample(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT unsigned FLAC__stream_encoder_get_sample_rate(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT unsigned FLAC__stream_encoder_get_blocksize(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_get_do_mid_side_stereo(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_get_loose_mid_side_stereo(const FLAC__StreamEncoder *encoder);
/* Shows the value in force, which a compression level may have set without a call to the matching
   setter. */
SORVANE_EXPORT unsigned FLAC__stream_encoder_get_max_lpc_order(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT unsigned FLAC__stream_encoder_get_qlp_coeff_precision(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_get_do_qlp_coeff_prec_search(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_get_do_escape_coding(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_get_do_exhaustive_model_search(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT unsigned FLAC__stream_encoder_get_min_residual_partition_order(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT unsigned FLAC__stream_encoder_get_max_residual_partition_order(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT unsigned FLAC__stream_encoder_get_rice_parameter_search_dist(const FLAC__StreamEncoder *encoder);
SORVANE_EXPORT FLAC__uint64 FLAC__stream_encoder_get_total_samples_estimate(const FLAC__StreamEncoder *encoder);

/* The write callback is required. Seek and tell may be null for forward-only output, as in
   encode_fuzz. */
SORVANE_EXPORT FLAC__StreamEncoderInitStatus FLAC__stream_encoder_init_stream(
    FLAC__StreamEncoder *encoder, FLAC__StreamEncoderWriteCallback write_callback,
    FLAC__StreamEncoderSeekCallback seek_callback, FLAC__StreamEncoderTellCallback tell_callback,
    FLAC__StreamEncoderMetadataCallback metadata_callback, void *client_data);
/* Takes a read callback ahead of the write callback, unlike the native form. Changing a header at
   finish means reading its page back, since the page checksum has to be computed again. */
SORVANE_EXPORT FLAC__StreamEncoderInitStatus FLAC__stream_encoder_init_ogg_stream(
    FLAC__StreamEncoder *encoder, FLAC__StreamEncoderReadCallback read_callback,
    FLAC__StreamEncoderWriteCallback write_callback, FLAC__StreamEncoderSeekCallback seek_callback,
    FLAC__StreamEncoderTellCallback tell_callback, FLAC__StreamEncoderMetadataCallback metadata_callback,
    void *client_data);
/* The encoder owns the stream from here on and closes it at finish (standard output excepted). */
SORVANE_EXPORT FLAC__StreamEncoderInitStatus FLAC__stream_encoder_init_FILE(
    FLAC__StreamEncoder *encoder, FILE *file, FLAC__StreamEncoderProgressCallback progress_callback, void *client_data);
SORVANE_EXPORT FLAC__StreamEncoderInitStatus FLAC__stream_encoder_init_ogg_FILE(
    FLAC__StreamEncoder *encoder, FILE *file, FLAC__StreamEncoderProgressCallback progress_callback, void *client_data);
/* A null path writes standard output. */
SORVANE_EXPORT FLAC__StreamEncoderInitStatus
FLAC__stream_encoder_init_file(FLAC__StreamEncoder *encoder, const char *filename,
                               FLAC__StreamEncoderProgressCallback progress_callback, void *client_data);
SORVANE_EXPORT FLAC__StreamEncoderInitStatus
FLAC__stream_encoder_init_ogg_file(FLAC__StreamEncoder *encoder, const char *filename,
                                   FLAC__StreamEncoderProgressCallback progress_callback, void *client_data);

/* Samples are right-justified signed values of bits_per_sample bits; a block holding one outside that range
   fails the call with CLIENT_ERROR and nothing of it is written. */
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_process(FLAC__StreamEncoder *encoder, const FLAC__int32 *const buffer[],
                                                       unsigned samples);
/* samples counts per channel, so stereo with 4096 samples needs 8192 values in the order left,
   right, left, right. */
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_process_interleaved(FLAC__StreamEncoder *encoder,
                                                                   const FLAC__int32 buffer[], unsigned samples);
/* Encodes the samples still waiting as a last, possibly short block and completes the headers, so
   the output is not whole before it returns. The encoder is then UNINITIALIZED and can be
   configured again. */
SORVANE_EXPORT FLAC__bool FLAC__stream_encoder_finish(FLAC__StreamEncoder *encoder);

/* ---- Metadata editors of FLAC files ---- */

/* I/O over any byte source: read and write follow fread and fwrite, seek answers 0 on success and a
   negative value on failure, tell a negative value on failure, eof non-zero at the end. Offsets are 64-bit;
   the editors keep block offsets in 32 signed bits, so metadata lying past 2^31 - 1 bytes is refused. */
typedef void *FLAC__IOHandle;
typedef size_t (*FLAC__IOCallback_Read)(void *ptr, size_t size, size_t nmemb, FLAC__IOHandle handle);
/* A result below nmemb means a failed write, as with fwrite. */
typedef size_t (*FLAC__IOCallback_Write)(const void *ptr, size_t size, size_t nmemb, FLAC__IOHandle handle);
/* The handle is a void pointer, so stdio functions need a wrapper or a cast to fit these types. */
typedef int (*FLAC__IOCallback_Seek)(FLAC__IOHandle handle, FLAC__int64 offset, int whence);
typedef FLAC__int64 (*FLAC__IOCallback_Tell)(FLAC__IOHandle handle);
typedef int (*FLAC__IOCallback_Eof)(FLAC__IOHandle handle);
typedef int (*FLAC__IOCallback_Close)(FLAC__IOHandle handle); /* never called by the editors */

/* Passed by value, so the struct may be a local of the caller; the handle it works on has to stay
   open during the call. */
typedef struct FLAC__IOCallbacks {
  FLAC__IOCallback_Read read;
  FLAC__IOCallback_Write write;
  FLAC__IOCallback_Seek seek;
  FLAC__IOCallback_Tell tell;
  FLAC__IOCallback_Eof eof;
  FLAC__IOCallback_Close close;
} FLAC__IOCallbacks;

/* Level 0: one block out of a file in one call. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_get_streaminfo(const char *filename, FLAC__StreamMetadata *streaminfo);
/* Allocates the block, which the caller deletes, as check_block in iterator_fuzz does.
   FLAC__metadata_get_streaminfo instead fills a struct supplied by the caller. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_get_tags(const char *filename, FLAC__StreamMetadata **tags);
SORVANE_EXPORT FLAC__bool FLAC__metadata_get_cuesheet(const char *filename, FLAC__StreamMetadata **cuesheet);
/* The largest picture (then the deepest) matching every criterion given; type (unsigned)-1 means any. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_get_picture(const char *filename, FLAC__StreamMetadata **picture,
                                                     FLAC__StreamMetadata_Picture_Type type, const char *mime_type,
                                                     const FLAC__byte *description, unsigned max_width,
                                                     unsigned max_height, unsigned max_depth, unsigned max_colors);

typedef enum {
  FLAC__METADATA_SIMPLE_ITERATOR_STATUS_OK = 0,
  FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ILLEGAL_INPUT,
  FLAC__METADATA_SIMPLE_ITERATOR_STATUS_ERROR_OPENING_FILE,
  FLAC__METADATA_SIMPLE_ITERATOR_STATUS_NOT_A_FLAC_FILE,
  /* Answers an attempt to edit through an iterator that was opened read-only or on a file without
     write permission. */
  FLAC__METADATA_SIMPLE_ITERATOR_STATUS_NOT_WRITABLE,
  FLAC__METADATA_SIMPLE_ITERATOR_STATUS_BAD_METADATA,
  FLAC__METADATA_SIMPLE_ITERATOR_STATUS_READ_ERROR,
  FLAC__METADATA_SIMPLE_ITERATOR_STATUS_SEEK_ERROR,
  FLAC__METADATA_SIMPLE_ITERATOR_STATUS_WRITE_ERROR,
  FLAC__METADATA_SIMPLE_ITERATOR_STATUS_RENAME_ERROR,
  FLAC__METADATA_SIMPLE_ITERATOR_STATUS_UNLINK_ERROR, /* no longer produced: the rewrite renames over the file */
  FLAC__METADATA_SIMPLE_ITERATOR_STATUS_MEMORY_ALLOCATION_ERROR,
  FLAC__METADATA_SIMPLE_ITERATOR_STATUS_INTERNAL_ERROR
} FLAC__Metadata_SimpleIteratorStatus;
SORVANE_EXPORT extern const char *const FLAC__Metadata_SimpleIteratorStatusString[];

/* Level 1: walks a file's blocks in the file and edits them there. */
typedef struct FLAC__Metadata_SimpleIterator FLAC__Metadata_SimpleIterator;

SORVANE_EXPORT FLAC__Metadata_SimpleIterator *FLAC__metadata_simple_iterator_new(void);
SORVANE_EXPORT void FLAC__metadata_simple_iterator_delete(FLAC__Metadata_SimpleIterator *iterator);
/* Asking also sets the status back to OK, so keep the answer if it is needed twice. */
SORVANE_EXPORT FLAC__Metadata_SimpleIteratorStatus
FLAC__metadata_simple_iterator_status(FLAC__Metadata_SimpleIterator *iterator);
/* Success leaves the iterator on the first block, so a walk handles the block first and calls next
   afterwards, as the do-while loop in iterator_fuzz does. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_simple_iterator_init(FLAC__Metadata_SimpleIterator *iterator,
                                                              const char *filename, FLAC__bool read_only,
                                                              FLAC__bool preserve_file_stats);
SORVANE_EXPORT FLAC__bool FLAC__metadata_simple_iterator_is_writable(const FLAC__Metadata_SimpleIterator *iterator);
/* False on the last block, where the iterator stays. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_simple_iterator_next(FLAC__Metadata_SimpleIterator *iterator);
/* Blocks store no link backwards, so this searches again from the first one; a long walk back
   costs far more than the walk forward. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_simple_iterator_prev(FLAC__Metadata_SimpleIterator *iterator);
SORVANE_EXPORT FLAC__bool FLAC__metadata_simple_iterator_is_last(const FLAC__Metadata_SimpleIterator *iterator);
/* Signed 32 bits, which is the reason for the limit of 2^31 - 1 stated above the I/O callbacks. */
SORVANE_EXPORT FLAC__int32
FLAC__metadata_simple_iterator_get_block_offset(const FLAC__Metadata_SimpleIterator *iterator);
SORVANE_EXPORT FLAC__MetadataType
FLAC__metadata_simple_iterator_get_block_type(const FLAC__Metadata_SimpleIterator *iterator);
/* Repeats what the block header claims, which may be more than the file holds. iterator_fuzz
   checks it before it writes a block back. */
SORVANE_EXPORT unsigned FLAC__metadata_simple_iterator_get_block_length(const FLAC__Metadata_SimpleIterator *iterator);
/* id needs room for 4 bytes. False when the current block is not an APPLICATION block. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_simple_iterator_get_application_id(FLAC__Metadata_SimpleIterator *iterator,
                                                                            FLAC__byte *id);
/* Reads the block into a new object that the caller owns; changing it leaves the file alone until
   set_block. Null when the block cannot be read. */
SORVANE_EXPORT FLAC__StreamMetadata *FLAC__metadata_simple_iterator_get_block(FLAC__Metadata_SimpleIterator *iterator);
/* The block stays the caller's, and iterator_fuzz deletes it afterwards. With use_padding a change
   of size is absorbed by neighbouring padding where possible; otherwise the whole file is
   rewritten. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_simple_iterator_set_block(FLAC__Metadata_SimpleIterator *iterator,
                                                                   FLAC__StreamMetadata *block, FLAC__bool use_padding);
SORVANE_EXPORT FLAC__bool FLAC__metadata_simple_iterator_insert_block_after(FLAC__Metadata_SimpleIterator *iterator,
                                                                            FLAC__StreamMetadata *block,
                                                                            FLAC__bool use_padding);
/* With use_padding the block turns into padding of the same size, so the rest of the file need not
   move. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_simple_iterator_delete_block(FLAC__Metadata_SimpleIterator *iterator,
                                                                      FLAC__bool use_padding);

typedef enum {
  FLAC__METADATA_CHAIN_STATUS_OK = 0,
  FLAC__METADATA_CHAIN_STATUS_ILLEGAL_INPUT,
  FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE,
  FLAC__METADATA_CHAIN_STATUS_NOT_A_FLAC_FILE,
  FLAC__METADATA_CHAIN_STATUS_NOT_WRITABLE,
  FLAC__METADATA_CHAIN_STATUS_BAD_METADATA,
  FLAC__METADATA_CHAIN_STATUS_READ_ERROR,
  FLAC__METADATA_CHAIN_STATUS_SEEK_ERROR,
  FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR,
  FLAC__METADATA_CHAIN_STATUS_RENAME_ERROR,
  FLAC__METADATA_CHAIN_STATUS_UNLINK_ERROR, /* no longer produced */
  FLAC__METADATA_CHAIN_STATUS_MEMORY_ALLOCATION_ERROR,
  FLAC__METADATA_CHAIN_STATUS_INTERNAL_ERROR,
  FLAC__METADATA_CHAIN_STATUS_INVALID_CALLBACKS,
  /* The chain was read by path and written through callbacks, or the other way round. */
  FLAC__METADATA_CHAIN_STATUS_READ_WRITE_MISMATCH,
  /* Of the two callback writers the wrong one was called;
     FLAC__metadata_chain_check_if_tempfile_needed tells which one fits. */
  FLAC__METADATA_CHAIN_STATUS_WRONG_WRITE_CALL
} FLAC__Metadata_ChainStatus;
SORVANE_EXPORT extern const char *const FLAC__Metadata_ChainStatusString[];

/* Level 2: all blocks of a file in memory, edited there and written back in one call. */
typedef struct FLAC__Metadata_Chain FLAC__Metadata_Chain;
/* Moves over the blocks of a chain in memory. Nothing reaches the file before one of the chain's
   write calls. */
typedef struct FLAC__Metadata_Iterator FLAC__Metadata_Iterator;

SORVANE_EXPORT FLAC__Metadata_Chain *FLAC__metadata_chain_new(void);
SORVANE_EXPORT void FLAC__metadata_chain_delete(FLAC__Metadata_Chain *chain);
SORVANE_EXPORT FLAC__Metadata_ChainStatus FLAC__metadata_chain_status(FLAC__Metadata_Chain *chain);
/* Fills the chain with the blocks of the file and remembers the path, which
   FLAC__metadata_chain_write takes no argument for. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_chain_read(FLAC__Metadata_Chain *chain, const char *filename);
SORVANE_EXPORT FLAC__bool FLAC__metadata_chain_read_ogg(FLAC__Metadata_Chain *chain, const char *filename);
SORVANE_EXPORT FLAC__bool FLAC__metadata_chain_read_with_callbacks(FLAC__Metadata_Chain *chain, FLAC__IOHandle handle,
                                                                   FLAC__IOCallbacks callbacks);
SORVANE_EXPORT FLAC__bool FLAC__metadata_chain_read_ogg_with_callbacks(FLAC__Metadata_Chain *chain,
                                                                       FLAC__IOHandle handle,
                                                                       FLAC__IOCallbacks callbacks);
/* Ask this before writing through callbacks, with the same use_padding, since that decides whether
   the new blocks fit into the old space. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_chain_check_if_tempfile_needed(FLAC__Metadata_Chain *chain,
                                                                        FLAC__bool use_padding);
/* With use_padding, trailing padding is shrunk, grown or added to keep the audio in place.
   iterator_fuzz passes false after adding a block, so the file has to be rewritten. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_chain_write(FLAC__Metadata_Chain *chain, FLAC__bool use_padding,
                                                     FLAC__bool preserve_file_stats);
SORVANE_EXPORT FLAC__bool FLAC__metadata_chain_write_with_callbacks(FLAC__Metadata_Chain *chain, FLAC__bool use_padding,
                                                                    FLAC__IOHandle handle, FLAC__IOCallbacks callbacks);
/* The complete new file goes to the temporary handle; putting it in place of the original is left
   to the caller. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_chain_write_with_callbacks_and_tempfile(
    FLAC__Metadata_Chain *chain, FLAC__bool use_padding, FLAC__IOHandle handle, FLAC__IOCallbacks callbacks,
    FLAC__IOHandle temp_handle, FLAC__IOCallbacks temp_callbacks);
/* Joins neighbouring padding blocks and gains the header of each one removed: 100 and 200 bytes
   become 100 + 4 + 200 = 304. */
SORVANE_EXPORT void FLAC__metadata_chain_merge_padding(FLAC__Metadata_Chain *chain);
/* Moves the padding to the end and joins it there, where it can serve a change to any block before
   it. */
SORVANE_EXPORT void FLAC__metadata_chain_sort_padding(FLAC__Metadata_Chain *chain);

SORVANE_EXPORT FLAC__Metadata_Iterator *FLAC__metadata_iterator_new(void);
SORVANE_EXPORT void FLAC__metadata_iterator_delete(FLAC__Metadata_Iterator *iterator);
/* Sets the iterator on the first block. Adding or removing blocks by other means, such as merging
   padding, makes it stale and calls for another init. */
SORVANE_EXPORT void FLAC__metadata_iterator_init(FLAC__Metadata_Iterator *iterator, FLAC__Metadata_Chain *chain);
SORVANE_EXPORT FLAC__bool FLAC__metadata_iterator_next(FLAC__Metadata_Iterator *iterator);
SORVANE_EXPORT FLAC__bool FLAC__metadata_iterator_prev(FLAC__Metadata_Iterator *iterator);
SORVANE_EXPORT FLAC__MetadataType FLAC__metadata_iterator_get_block_type(const FLAC__Metadata_Iterator *iterator);
/* Gives the chain's own block, which the caller may edit but must not delete, unlike the copy
   returned by FLAC__metadata_simple_iterator_get_block. */
SORVANE_EXPORT FLAC__StreamMetadata *FLAC__metadata_iterator_get_block(FLAC__Metadata_Iterator *iterator);
/* The chain takes over block and deletes the one it replaces, so pointers to the old block become
   invalid. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_iterator_set_block(FLAC__Metadata_Iterator *iterator,
                                                            FLAC__StreamMetadata *block);
SORVANE_EXPORT FLAC__bool FLAC__metadata_iterator_delete_block(FLAC__Metadata_Iterator *iterator,
                                                               FLAC__bool replace_with_padding);
/* Fails on the first block, because STREAMINFO has to stay in front. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_iterator_insert_block_before(FLAC__Metadata_Iterator *iterator,
                                                                      FLAC__StreamMetadata *block);
/* On success the chain owns the block and the iterator stands on it. On failure it is still the
   caller's, which is why iterator_fuzz deletes its padding in that case alone. */
SORVANE_EXPORT FLAC__bool FLAC__metadata_iterator_insert_block_after(FLAC__Metadata_Iterator *iterator,
                                                                     FLAC__StreamMetadata *block);

#ifdef __cplusplus
}
#endif

#endif
