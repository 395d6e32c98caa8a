/* lossycodec: the Vorbis codec's public C interface — stream information, comments, header packets,
   block synthesis and analysis, transforms, linear prediction and codebooks. Records are caller-allocated. */
#ifndef LOSSYCODEC_H
#define LOSSYCODEC_H

#include <stdint.h>

#include "corvel.h"
#include "lossycodec_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes shared by lossycodec and lossyfile. */
#define OV_NONE -1
#define OV_END -2
#define OV_GAP -3
#define OV_READ_ERROR -128
/* The analysis calls return this when memory runs out while the lead-in or the tail is made, and
   when a block's mode is absent from the set-up. */
#define OV_INTERNAL_ERROR -129
#define OV_NOT_IMPLEMENTED -130
/* The analysis calls return this for null or uninitialised state, for more samples than the buffer
   has room for, and for a direct packet request under bitrate management. */
#define OV_BAD_ARGUMENT -131
#define OV_NOT_VORBIS -132
#define OV_BAD_HEADER -133
#define OV_BAD_VERSION -134
#define OV_NOT_AUDIO -135
#define OV_BAD_PACKET -136
#define OV_BAD_LINK -137
#define OV_NOT_SEEKABLE -138

/* Has to be initialised before headers are parsed into it or an encoder is set up on it, and must
   outlive every vorbis_dsp that uses it. */
typedef struct vorbis_info {
  int32_t version;
  int32_t channels;
  int32_t rate;
  int32_t bitrate_upper;
  int32_t bitrate_nominal;
  int32_t bitrate_lower;
  int32_t bitrate_window;
  /* The library's private set-up: block sizes, modes, books and, for encoding, the psychoacoustic
     settings. */
  void *codec_setup;
} vorbis_info;

/* Entry i is user_comments[i] with its length in comment_lengths[i]; both arrays hold as many
   entries as comments says. */
typedef struct vorbis_comment {
  char **user_comments;
  int32_t *comment_lengths;
  int32_t comments;
  char *vendor;
} vorbis_comment;

/* The running state of one stream, used by encoding and decoding alike. During analysis the
   positions below are sample indices into pcm and are moved back together whenever a block is cut
   and the buffer shifts. */
typedef struct vorbis_dsp {
  /* Set to 1 as the encoder's shared set-up completes; the analysis calls refuse a state where it
     is 0. */
  int32_t analysisp;
  vorbis_info *vi;
  float **pcm;
  /* During analysis, one write pointer per channel at pcm[i] + pcm_current. The pointers go stale
     at the next buffer request, which may move the storage. */
  float **pcmret;
  /* Samples allocated per channel, whereas pcm_current is how many of them are filled. */
  int32_t pcm_storage;
  int32_t pcm_current;
  int32_t pcm_returned;
  /* Becomes 1 once the lead-in has been dealt with; no block is cut before that. */
  int32_t preextrapolate;
  /* In analysis this is a position and not a plain flag: 0 while input goes on, then the index
     where the real audio ends, and -1 once nothing more is to be cut. */
  int32_t eofflag;
  /* Window flags of the previous, current and next block, 0 short and 1 long. They also serve as
     indices into the pair of block sizes. */
  int32_t lW;
  int32_t W;
  int32_t nW;
  /* Index in pcm of the current block's centre; the block begins half its size before it. */
  int32_t centerW;
  int64_t granulepos;
  /* Number of the next packet. Analysis starts it at 3, as the headers take 0 to 2. */
  int64_t sequence;
  int64_t glue_bits;
  int64_t time_bits;
  int64_t floor_bits;
  int64_t res_bits;
  void *backend_state;
} vorbis_dsp;

struct vorbis_alloc_chain;

/* One block's working memory, reused from block to block. What is allocated from its arena lives
   until the next _vorbis_block_ripcord, which cutting a new block calls. */
typedef struct vorbis_block {
  /* Blocks cut by the encoder point into a longer copy of the input, so samples before the block
     can be read at negative indices. */
  float **pcm;
  /* An encoding block also keeps the address of this member in its list of candidate packets, so
     an initialised block must not be moved or copied. */
  oggpack opb;
  int32_t lW;
  int32_t W;
  int32_t nW;
  int32_t pcmend;
  int32_t mode;
  int32_t eofflag;
  int64_t granulepos;
  int64_t sequence;
  vorbis_dsp *vd;
  void *localstore;
  int32_t localtop;
  int32_t localalloc;
  int32_t totaluse;
  struct vorbis_alloc_chain *reap;
  int32_t glue_bits;
  int32_t time_bits;
  int32_t floor_bits;
  int32_t res_bits;
  /* The encoder's private part. Cutting and analysing a block both refuse one where it is null. */
  void *internal;
} vorbis_block;

/* Codebooks in their stored form (as in the setup header) and their working form. */
typedef struct vorbis_encode_aux_threshmatch {
  float *quantthresh;
  int32_t *quantmap;
  int32_t quantvals;
  int32_t threshvals;
} vorbis_encode_aux_threshmatch;

/* Has dim values to an entry and one codeword length per entry in lengthlist. A maptype of 0 means
   that the book carries no values, only entry numbers. */
typedef struct vorbis_static_codebook {
  int32_t dim;
  int32_t entries;
  int32_t *lengthlist;
  int32_t maptype;
  int32_t q_min;
  int32_t q_delta;
  int32_t q_quant;
  int32_t q_sequencep;
  int32_t *quantlist;
  vorbis_encode_aux_threshmatch *thresh_tree;
  int32_t allocedp;
} vorbis_static_codebook;

/* The form used for coding, built from a static book. The encoder's set-up expects codelist in
   each of its books but valuelist only where the source's maptype is not 0. */
typedef struct vorbis_codebook {
  int32_t dim;
  int32_t entries;
  int32_t used_entries;
  const vorbis_static_codebook *c;
  float *valuelist;
  uint32_t *codelist;
  int32_t *dec_index;
  uint8_t *dec_codelengths;
  uint32_t *dec_firsttable;
  int32_t dec_firsttablen;
  int32_t dec_maxlength;
} vorbis_codebook;

/* Transform lookups. */
typedef struct mdct_lookup {
  int32_t n;
  int32_t log2n;
  float *trig;
  int32_t *bitrev;
  float scale;
} mdct_lookup;

/* drft_init returns nothing, so a null trigcache afterwards is how the encoder notices that it
   failed. */
typedef struct drft_lookup {
  int32_t n;
  float *trigcache;
  int32_t *splitcache;
} drft_lookup;

/* Stream information, comments and header packets. */
LOSSYCODEC_EXPORT void vorbis_info_init(vorbis_info *vi);
LOSSYCODEC_EXPORT void vorbis_info_clear(vorbis_info *vi);
LOSSYCODEC_EXPORT int vorbis_info_blocksize(vorbis_info *vi, int zo);
LOSSYCODEC_EXPORT double vorbis_granule_time(vorbis_dsp *v, int64_t granulepos);
LOSSYCODEC_EXPORT const char *vorbis_version_string(void);
LOSSYCODEC_EXPORT int vorbis_synthesis_idheader(ogg_packet *op);
/* Called once for each of the three headers, in stream order; 0 means that the packet was
   accepted. */
LOSSYCODEC_EXPORT int vorbis_synthesis_headerin(vorbis_info *vi, vorbis_comment *vc, ogg_packet *op);
LOSSYCODEC_EXPORT int vorbis_commentheader_out(vorbis_comment *vc, ogg_packet *op);
LOSSYCODEC_EXPORT void vorbis_comment_init(vorbis_comment *vc);
LOSSYCODEC_EXPORT void vorbis_comment_clear(vorbis_comment *vc);
LOSSYCODEC_EXPORT void vorbis_comment_add(vorbis_comment *vc, const char *comment);
LOSSYCODEC_EXPORT void vorbis_comment_add_tag(vorbis_comment *vc, const char *tag, const char *contents);
LOSSYCODEC_EXPORT char *vorbis_comment_query(vorbis_comment *vc, const char *tag, int count);
LOSSYCODEC_EXPORT int vorbis_comment_query_count(vorbis_comment *vc, const char *tag);

/* Synthesis: packets to blocks, blocks to overlapped PCM. */
LOSSYCODEC_EXPORT int vorbis_synthesis_init(vorbis_dsp *v, vorbis_info *vi);
/* Call it before vorbis_info_clear, since releasing an encoder's state still reads the set-up in
   vi. */
LOSSYCODEC_EXPORT void vorbis_dsp_clear(vorbis_dsp *v);
LOSSYCODEC_EXPORT int vorbis_block_init(vorbis_dsp *v, vorbis_block *vb);
LOSSYCODEC_EXPORT int vorbis_block_clear(vorbis_block *vb);
/* May return null, which callers have to check. Single allocations are not freed on their own. */
LOSSYCODEC_EXPORT void *_vorbis_block_alloc(vorbis_block *vb, int32_t bytes);
LOSSYCODEC_EXPORT void _vorbis_block_ripcord(vorbis_block *vb);
LOSSYCODEC_EXPORT int vorbis_synthesis(vorbis_block *vb, ogg_packet *op);
LOSSYCODEC_EXPORT int vorbis_synthesis_trackonly(vorbis_block *vb, ogg_packet *op);
LOSSYCODEC_EXPORT int32_t vorbis_packet_blocksize(vorbis_info *vi, ogg_packet *op);
/* Takes the block that a successful vorbis_synthesis left in vb and overlaps it with the one
   before. */
LOSSYCODEC_EXPORT int vorbis_synthesis_blockin(vorbis_dsp *v, vorbis_block *vb);
LOSSYCODEC_EXPORT int vorbis_synthesis_pcmout(vorbis_dsp *v, float ***pcm);
/* Marks samples offered by vorbis_synthesis_pcmout as used, so that the next call offers only what
   follows. */
LOSSYCODEC_EXPORT int vorbis_synthesis_read(vorbis_dsp *v, int samples);
LOSSYCODEC_EXPORT int vorbis_synthesis_lapout(vorbis_dsp *v, float ***pcm);
LOSSYCODEC_EXPORT int vorbis_synthesis_restart(vorbis_dsp *v);
LOSSYCODEC_EXPORT int vorbis_synthesis_halfrate(vorbis_info *vi, int flag);
LOSSYCODEC_EXPORT int vorbis_synthesis_halfrate_p(vorbis_info *vi);
LOSSYCODEC_EXPORT const float *vorbis_window(vorbis_dsp *v, int W);
LOSSYCODEC_EXPORT const float *_vorbis_window_get(int n);

/* Analysis: PCM in, blocks cut, each block analysed into candidate packets, one packet out per block.
   vorbis_analysis_buffer returns null for a negative or too large request or when memory runs out, and
   then changes nothing. */
LOSSYCODEC_EXPORT int vorbis_analysis_init(vorbis_dsp *v, vorbis_info *vi);
LOSSYCODEC_EXPORT float **vorbis_analysis_buffer(vorbis_dsp *v, int vals);
/* A vals of 0 or less ends the stream; a positive one must not exceed the room that was requested. */
LOSSYCODEC_EXPORT int vorbis_analysis_wrote(vorbis_dsp *v, int vals);
/* Returns 1 with a block cut and 0 when there is none to give, so call it in a loop after each
   write until it stops returning 1. */
LOSSYCODEC_EXPORT int vorbis_analysis_blockout(vorbis_dsp *v, vorbis_block *vb);
/* With op null the result stays in the block for vorbis_bitrate_addblock, which is the only way
   when bitrate management is on. */
LOSSYCODEC_EXPORT int vorbis_analysis(vorbis_block *vb, ogg_packet *op);
LOSSYCODEC_EXPORT int vorbis_analysis_headerout(vorbis_dsp *v, vorbis_comment *vc, ogg_packet *op, ogg_packet *op_comm,
                                                ogg_packet *op_code);
LOSSYCODEC_EXPORT int vorbis_bitrate_addblock(vorbis_block *vb);
/* Called until it returns 0 after each added block; op may be null to discard the packet. */
LOSSYCODEC_EXPORT int vorbis_bitrate_flushpacket(vorbis_dsp *vd, ogg_packet *op);

/* MDCT. */
LOSSYCODEC_EXPORT void mdct_init(mdct_lookup *lookup, int n);
LOSSYCODEC_EXPORT void mdct_clear(mdct_lookup *l);
/* Reads n samples and writes n / 2 coefficients; mdct_backward goes from n / 2 coefficients to n
   samples. */
LOSSYCODEC_EXPORT void mdct_forward(mdct_lookup *init, float *in, float *out);
LOSSYCODEC_EXPORT void mdct_backward(mdct_lookup *init, float *in, float *out);

/* Real FFT: forward output r0, r1, i1, r2, i2, ... (and the Nyquist term last for even n), unscaled. */
LOSSYCODEC_EXPORT void drft_init(drft_lookup *l, int n);
LOSSYCODEC_EXPORT void drft_clear(drft_lookup *l);
LOSSYCODEC_EXPORT void drft_forward(drft_lookup *l, float *data);
LOSSYCODEC_EXPORT void drft_backward(drft_lookup *l, float *data);

/* Linear prediction and line spectral pairs. */
LOSSYCODEC_EXPORT float vorbis_lpc_from_data(float *data, float *lpc, int n, int m);
/* Continues a signal for n samples into data, with prime holding the m samples just before it. */
LOSSYCODEC_EXPORT void vorbis_lpc_predict(float *coeff, float *prime, int m, float *data, int32_t n);
LOSSYCODEC_EXPORT int vorbis_lpc_to_lsp(float *lpc, float *lsp, int m);
LOSSYCODEC_EXPORT void vorbis_lsp_to_curve(float *curve, const int32_t *map, int n, int ln, float *lsp, int m,
                                           float amp, float ampoffset);

/* Codebooks. */
LOSSYCODEC_EXPORT int vorbis_staticbook_unpack(oggpack *opb, vorbis_static_codebook *s);
LOSSYCODEC_EXPORT int vorbis_staticbook_pack(const vorbis_static_codebook *c, oggpack *opb);
LOSSYCODEC_EXPORT void vorbis_staticbook_clear(vorbis_static_codebook *b);
LOSSYCODEC_EXPORT void vorbis_staticbook_destroy(vorbis_static_codebook *b);
LOSSYCODEC_EXPORT int vorbis_book_init_decode(vorbis_codebook *dest, const vorbis_static_codebook *source);
LOSSYCODEC_EXPORT int vorbis_book_init_encode(vorbis_codebook *dest, const vorbis_static_codebook *source);
LOSSYCODEC_EXPORT void vorbis_book_clear(vorbis_codebook *b);
LOSSYCODEC_EXPORT int32_t vorbis_book_decode(vorbis_codebook *book, oggpack *b);
LOSSYCODEC_EXPORT int32_t vorbis_book_decodevs_add(vorbis_codebook *book, float *a, oggpack *b, int n);
LOSSYCODEC_EXPORT int32_t vorbis_book_decodev_add(vorbis_codebook *book, float *a, oggpack *b, int n);
LOSSYCODEC_EXPORT int32_t vorbis_book_decodev_set(vorbis_codebook *book, float *a, oggpack *b, int n);
LOSSYCODEC_EXPORT int32_t vorbis_book_decodevv_add(vorbis_codebook *book, float **a, int32_t offset, int ch, oggpack *b,
                                                   int n);
LOSSYCODEC_EXPORT int vorbis_book_encode(vorbis_codebook *book, int a, oggpack *b);
LOSSYCODEC_EXPORT int vorbis_book_encodev(vorbis_codebook *book, int best, float *a, oggpack *b);
LOSSYCODEC_EXPORT int vorbis_book_errorv(vorbis_codebook *book, float *a);
LOSSYCODEC_EXPORT int32_t vorbis_book_codeword(vorbis_codebook *book, int entry);
LOSSYCODEC_EXPORT int32_t vorbis_book_codelen(vorbis_codebook *book, int entry);
LOSSYCODEC_EXPORT int _best(vorbis_codebook *book, float *a, int step);
LOSSYCODEC_EXPORT uint32_t *_make_words(int32_t *l, int32_t n, int32_t sparsecount);
LOSSYCODEC_EXPORT int32_t _book_maptype1_quantvals(const vorbis_static_codebook *b);
LOSSYCODEC_EXPORT float *_book_unquantize(const vorbis_static_codebook *b, int n, int *sparsemap);
LOSSYCODEC_EXPORT uint32_t _float32_pack(float val);
LOSSYCODEC_EXPORT float _float32_unpack(uint32_t val);
LOSSYCODEC_EXPORT int _ilog(uint32_t v);

#ifdef __cplusplus
}
#endif

#endif
