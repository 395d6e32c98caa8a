// Decoding an opened file: packets of the current link into the synthesis state, link boundaries,
// the absolute sample position, and samples handed out as integers or floats.
#include "file.h"
#include "pcm_kernels.h"

namespace lossyfile {
namespace {

// A stream begins where the link map has none (its serial number repeats an earlier link's in a way the map
// could not see): what follows would be decoded with the wrong link's set-up, so decoding ends here.
int end_at_unmapped_link(ov_file *vf) {
  decode_clear(vf);
  seek_helper(vf, vf->end);
  return OV_BAD_LINK;
}

// Decodes until samples are ready; 1 when they are, 0 at the end, or a negative code.
int ready_samples(ov_file *vf) {
  for (;;) {
    if (vf->ready_state == OV_STATE_DECODING && vorbis_synthesis_pcmout(&vf->vd, nullptr) > 0) return 1;
    const int ret = fetch_and_process_packet(vf, true);
    if (ret == OV_END) return 0;
    if (ret <= 0) return ret;
  }
}

// A link no decoder can be set up for (its headers read, but a book cannot be built) is left behind:
// decoding goes on where the next link begins, so the error is answered once, not at every later call.
void pass_over_link(ov_file *vf) {
  vf->ready_state = OV_STATE_OPEN;
  if (vf->seekable) {
    const int next = vf->current_link + 1;
    // Should the seek fail, the link's pages are read on and passed over one by one.
    seek_helper(vf, vf->offsets[next]);
    vf->pcm_offset = samples_before_link(vf, next);
  } else {
    vorbis_info_clear(vf->vi);
    vorbis_comment_clear(vf->vc);
  }
}

}  // namespace

int make_decode_ready(ov_file *vf) {
  if (decoding(vf)) return 0;
  if (!has_stream(vf)) return OV_INTERNAL_ERROR;
  vorbis_info *vi = vf->seekable ? vf->vi + vf->current_link : vf->vi;
  if (vorbis_synthesis_init(&vf->vd, vi) == 0) {
    if (vorbis_block_init(&vf->vd, &vf->vb) == 0) {
      vf->ready_state = OV_STATE_DECODING;
      vf->bittrack = 0;
      vf->samptrack = 0;
      return 0;
    }
    vorbis_dsp_clear(&vf->vd);
  }
  pass_over_link(vf);
  return OV_BAD_LINK;
}

void decode_clear(ov_file *vf) {
  if (vf->ready_state == OV_STATE_DECODING) {
    vorbis_block_clear(&vf->vb);
    vorbis_dsp_clear(&vf->vd);
  }
  vf->ready_state = OV_STATE_OPEN;
}

int fetch_and_process_packet(ov_file *vf, bool span) {
  for (;;) {
    if (vf->ready_state == OV_STATE_STREAM) {
      if (int ret = make_decode_ready(vf)) return ret;
    }

    if (vf->ready_state == OV_STATE_DECODING) {
      ogg_packet op;
      int result;
      while ((result = ogg_stream_packetout(&vf->os, &op)) != 0) {
        if (result < 0) return OV_GAP;
        if (vorbis_synthesis(&vf->vb, &op) != 0) continue;  // undecodable packets are skipped
        if (vorbis_synthesis_pcmout(&vf->vd, nullptr)) return OV_INTERNAL_ERROR;
        vorbis_synthesis_blockin(&vf->vd, &vf->vb);
        const int samples = vorbis_synthesis_pcmout(&vf->vd, nullptr);
        vf->samptrack += samples;
        vf->bittrack += op.bytes * 8.0;
        if (op.granulepos != -1 && !op.e_o_s) {
          const int link = vf->seekable ? vf->current_link : 0;
          int64_t granulepos = op.granulepos;
          if (vf->seekable && link > 0) granulepos -= vf->pcmlengths[2 * link];
          if (granulepos < 0) granulepos = 0;
          granulepos -= samples;
          if (granulepos < 0) granulepos = 0;  // a corrupt granule never makes the position negative
          if (vf->seekable) granulepos += samples_before_link(vf, link);
          vf->pcm_offset = granulepos;
        }
        return 1;
      }
    }

    if (!opened(vf)) return OV_END;
    ogg_page og;
    int64_t page_offset;
    for (;;) {
      page_offset = get_next_page(vf, &og, -1);
      if (page_offset < 0) return OV_END;
      vf->bittrack += og.header_len * 8.0;
      if (vf->ready_state != OV_STATE_DECODING) {
        // Unseekable, only a beginning page can start the next link: the rest of a link passed over is read
        // and dropped.
        if (vf->seekable || ogg_page_bos(&og)) break;
        continue;
      }
      if (!ogg_page_bos(&og)) {
        if (vf->current_serialno == ogg_page_serialno(&og)) break;
        continue;  // another stream multiplexed into this link
      }
      // The next link starts here, whatever its serial number.
      if (!span) return OV_END;
      decode_clear(vf);
      if (!vf->seekable) {
        vorbis_info_clear(vf->vi);
        vorbis_comment_clear(vf->vc);
      }
      break;
    }

    if (vf->ready_state != OV_STATE_DECODING) {
      if (vf->seekable) {
        const int link = find_link(vf, &og, page_offset);
        if (link == OV_BAD_LINK) return end_at_unmapped_link(vf);
        if (link < 0) continue;
        const int serialno = ogg_page_serialno(&og);
        vf->current_serialno = serialno;
        vf->current_link = link;
        ogg_stream_reset_serialno(&vf->os, serialno);
        vf->ready_state = OV_STATE_STREAM;
      } else {
        if (int ret = fetch_headers(vf, vf->vi, vf->vc, nullptr, nullptr, &og)) return ret;
        vf->current_serialno = vf->os.serialno;
        vf->current_link++;
        // The headers' last page is already in the logical stream.
        continue;
      }
    }
    ogg_stream_pagein(&vf->os, &og);
  }
}

}  // namespace lossyfile

using namespace lossyfile;

extern "C" {

int32_t ov_read_filter(ov_file *vf, char *buffer, int length, int bigendianp, int word, int sgned, int *bitstream,
                       void (*filter)(float **pcm, int32_t channels, int32_t samples, void *filter_param),
                       void *filter_param) {
  if (!opened(vf)) return OV_BAD_ARGUMENT;
  // Only 8- and 16-bit words exist; any other size would miscount or divide by zero.
  if (word != 1 && word != 2) return OV_BAD_ARGUMENT;
  if (const int ret = ready_samples(vf); ret <= 0) return ret;

  float **pcm;
  int samples = vorbis_synthesis_pcmout(&vf->vd, &pcm);
  const int channels = ov_info(vf, -1)->channels;
  const int bytespersample = word * channels;
  if (length < 0 || samples > length / bytespersample) samples = length < 0 ? 0 : length / bytespersample;
  if (samples <= 0) return OV_BAD_ARGUMENT;

  if (filter) filter(pcm, channels, samples, filter_param);
  convert(buffer, pcm, channels, samples, word, bigendianp != 0, sgned != 0);

  vorbis_synthesis_read(&vf->vd, samples);
  vf->pcm_offset += samples;
  if (bitstream) *bitstream = vf->current_link;
  return samples * bytespersample;
}

int32_t ov_read(ov_file *vf, char *buffer, int length, int bigendianp, int word, int sgned, int *bitstream) {
  return ov_read_filter(vf, buffer, length, bigendianp, word, sgned, bitstream, nullptr, nullptr);
}

int32_t ov_read_float(ov_file *vf, float ***pcm_channels, int length, int *bitstream) {
  if (!opened(vf)) return OV_BAD_ARGUMENT;
  if (length <= 0) return OV_BAD_ARGUMENT;
  if (const int ret = ready_samples(vf); ret <= 0) return ret;

  float **pcm;
  int samples = vorbis_synthesis_pcmout(&vf->vd, &pcm);
  if (samples > length) samples = length;
  if (pcm_channels) *pcm_channels = pcm;
  vorbis_synthesis_read(&vf->vd, samples);
  vf->pcm_offset += samples;
  if (bitstream) *bitstream = vf->current_link;
  return samples;
}

int ov_halfrate(ov_file *vf, int flag) {
  if (!vf->vi) return OV_BAD_ARGUMENT;
  if (!vf->seekable) return OV_BAD_ARGUMENT;
  // The decoder being torn down holds pages already taken from the source (right after opening, the
  // first audio page): decoding resumes at the current position, not at the next page, so none is lost.
  const bool torn_down = has_stream(vf);
  const int64_t resume = vf->pcm_offset;
  if (torn_down) decode_clear(vf);
  int result = 0;
  for (int i = 0; i < vf->links; ++i) {
    if (vorbis_synthesis_halfrate(vf->vi + i, flag)) {
      for (int j = 0; j < vf->links; ++j) vorbis_synthesis_halfrate(vf->vi + j, 0);
      result = OV_BAD_ARGUMENT;
      break;
    }
  }
  if (torn_down && resume >= 0) {
    const int seek = ov_pcm_seek(vf, resume);
    if (result == 0) result = seek;
  }
  return result;
}

int ov_halfrate_p(ov_file *vf) {
  if (!vf->vi) return OV_BAD_ARGUMENT;
  return vorbis_synthesis_halfrate_p(vf->vi);
}

}  // extern "C"
