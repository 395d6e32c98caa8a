// Seeking by byte, sample and time at page or sample precision, and the lapping variants that
// cross-fade the audio on both sides of a jump (or between two files).
#include <cstdlib>
#include <cstring>

#include "file.h"

namespace lossyfile {
namespace {

// Beyond this many samples short of the target, the page search bisects again instead of reading forward.
constexpr int64_t kReadForwardSamples = 44100;

// Takes up the link that the page read at `offset` belongs to: 1 when it did, 0 for a page of another stream
// (skipped), OV_BAD_LINK for the beginning of a stream the link map does not have.
int enter_link(ov_file *vf, const ogg_page *og, int64_t offset) {
  const int link = find_link(vf, og, offset);
  if (link < 0) return link == OV_BAD_LINK ? OV_BAD_LINK : 0;
  const int serialno = ogg_page_serialno(og);
  vf->current_link = link;
  vf->current_serialno = serialno;
  ogg_stream_reset_serialno(&vf->os, serialno);
  vf->ready_state = OV_STATE_STREAM;
  return 1;
}

int64_t page_granule_to_pcm(const ov_file *vf, int link, int64_t granule) {
  int64_t pcm = granule - vf->pcmlengths[2 * link];
  if (pcm < 0) pcm = 0;
  return pcm + samples_before_link(vf, link);
}

// The probe for the next bisection step, interpolated by granule position; never divides by an empty span.
int64_t interpolate_probe(int64_t begin, int64_t end, int64_t begintime, int64_t endtime, int64_t target) {
  if (endtime <= begintime) return begin + 1;
  const double guess = static_cast<double>(begin) +
                       static_cast<double>(target - begintime) * static_cast<double>(end - begin) /
                           static_cast<double>(endtime - begintime) -
                       kChunk;
  if (!(guess > static_cast<double>(begin + 1))) return begin + 1;
  // A probe before the end, so that a probe finding nothing there shrinks the range.
  if (guess >= static_cast<double>(end)) return end - 1;
  return static_cast<int64_t>(guess);
}

int fail_seek(ov_file *vf, int64_t code) {
  vf->pcm_offset = -1;
  decode_clear(vf);
  return static_cast<int>(code);
}

int initset(ov_file *vf) {
  while (vf->ready_state != OV_STATE_DECODING) {
    const int ret = fetch_and_process_packet(vf, false);
    if (ret < 0 && ret != OV_GAP) return ret;
  }
  return 0;
}

int initprime(ov_file *vf) {
  while (vf->ready_state != OV_STATE_DECODING || !vorbis_synthesis_pcmout(&vf->vd, nullptr)) {
    const int ret = fetch_and_process_packet(vf, false);
    if (ret < 0 && ret != OV_GAP) return ret;
  }
  return 0;
}

// Per-channel lap buffers in one allocation.
struct Lap {
  float **pcm = nullptr;
  int channels = 0;
  int length = 0;

  bool allocate(int ch, int n) {
    channels = ch;
    length = n;
    const size_t bytes = sizeof(float *) * static_cast<size_t>(ch) + sizeof(float) * static_cast<size_t>(ch) * n;
    void *block = std::calloc(1, bytes ? bytes : 1);
    if (!block) return false;
    pcm = static_cast<float **>(block);
    float *data = reinterpret_cast<float *>(pcm + ch);
    for (int i = 0; i < ch; ++i) pcm[i] = data + static_cast<size_t>(i) * n;
    return true;
  }
  ~Lap() { std::free(pcm); }
};

// Collects the next `lap.length` samples of the current link, from the decoder or, at the link's end, its tail.
void getlap(ov_file *vf, Lap &lap) {
  int count = 0;
  float **pcm;
  while (count < lap.length) {
    const int ready = vf->ready_state == OV_STATE_DECODING ? vorbis_synthesis_pcmout(&vf->vd, &pcm) : 0;
    if (ready) {
      const int n = ready < lap.length - count ? ready : lap.length - count;
      for (int i = 0; i < lap.channels; ++i) std::memcpy(lap.pcm[i] + count, pcm[i], sizeof(float) * n);
      count += n;
      vorbis_synthesis_read(&vf->vd, n);
      vf->pcm_offset += n;
      continue;
    }
    const int ret = fetch_and_process_packet(vf, false);
    if (ret < 0 && ret != OV_GAP) break;  // the end of the link, or a failure that would repeat
  }
  if (count < lap.length && vf->ready_state == OV_STATE_DECODING) {
    const int tail = vorbis_synthesis_lapout(&vf->vd, &pcm);
    const int n = tail < lap.length - count ? tail : lap.length - count;
    for (int i = 0; i < lap.channels && n > 0; ++i) std::memcpy(lap.pcm[i] + count, pcm[i], sizeof(float) * n);
    if (n > 0) count += n;
  }
  for (int i = 0; i < lap.channels; ++i)
    std::memset(lap.pcm[i] + count, 0, sizeof(float) * static_cast<size_t>(lap.length - count));
}

// Fades the old lap out and the new samples in over the shorter of the two lap lengths.
void splice(float **pcm, int available, const Lap &old, int n2, int ch2, const float *w1, const float *w2) {
  int n = old.length;
  const float *w = w1;
  if (old.length > n2) {
    n = n2;
    w = w2;
  }
  if (n > available) n = available;
  if (!w) return;  // no window for 64-sample short blocks: the join stays as decoded
  int j = 0;
  for (; j < old.channels && j < ch2; ++j) {
    const float *s = old.pcm[j];
    float *d = pcm[j];
    for (int i = 0; i < n; ++i) {
      const float wd = w[i] * w[i];
      d[i] = d[i] * wd + s[i] * (1.f - wd);
    }
  }
  for (; j < ch2; ++j) {
    float *d = pcm[j];
    for (int i = 0; i < n; ++i) d[i] *= w[i] * w[i];
  }
}

int lap_length(vorbis_info *vi, int halfrate) { return vorbis_info_blocksize(vi, 0) >> (1 + halfrate); }

template <class Position> int seek_lap(ov_file *vf, Position pos, int (*seek)(ov_file *, Position)) {
  if (!opened(vf)) return OV_BAD_ARGUMENT;
  if (int ret = initset(vf)) return ret;
  vorbis_info *vi = ov_info(vf, -1);
  const int hs = ov_halfrate_p(vf);
  Lap lap;
  if (!lap.allocate(vi->channels, lap_length(vi, hs))) return OV_INTERNAL_ERROR;
  const float *w1 = vorbis_window(&vf->vd, 0);
  getlap(vf, lap);

  if (int ret = seek(vf, pos)) return ret;
  if (int ret = initprime(vf)) return ret;

  vi = ov_info(vf, -1);
  const int n2 = lap_length(vi, hs);
  const float *w2 = vorbis_window(&vf->vd, 0);
  float **pcm;
  const int available = vorbis_synthesis_lapout(&vf->vd, &pcm);
  splice(pcm, available, lap, n2, vi->channels, w1, w2);
  return 0;
}

}  // namespace
}  // namespace lossyfile

using namespace lossyfile;

extern "C" {

int ov_raw_seek(ov_file *vf, int64_t pos) {
  if (!opened(vf)) return OV_BAD_ARGUMENT;
  if (!vf->seekable) return OV_NOT_SEEKABLE;
  if (pos < 0 || pos > vf->end) return OV_BAD_ARGUMENT;

  vf->pcm_offset = -1;
  // A position outside the current link's bytes is in another link, taken up from the pages read there.
  if (has_stream(vf) && (pos < vf->offsets[vf->current_link] || pos >= vf->offsets[vf->current_link + 1]))
    decode_clear(vf);
  ogg_stream_reset_serialno(&vf->os, vf->current_serialno);
  if (vf->ready_state == OV_STATE_DECODING) vorbis_synthesis_restart(&vf->vd);

  if (seek_helper(vf, pos)) return fail_seek(vf, OV_BAD_LINK);

  // Packets are counted on a scratch stream so that the shared stream keeps them for decoding.
  ogg_stream work;
  if (ogg_stream_init(&work, vf->current_serialno)) return fail_seek(vf, OV_INTERNAL_ERROR);
  ogg_stream_reset(&work);

  int32_t lastblock = 0;
  int64_t accblock = 0;
  bool lastflag = false;
  bool firstflag = false;  // the pages counted begin with the link's first audio page
  bool counting = false;  // a page of the link is on the scratch stream
  for (;;) {
    if (has_stream(vf)) {
      ogg_packet op;
      if (ogg_stream_packetout(&work, &op) > 0) {
        vorbis_info *vi = vf->vi + vf->current_link;
        if (!vi->codec_setup) {
          ogg_stream_packetout(&vf->os, nullptr);
          continue;
        }
        int32_t thisblock = vorbis_packet_blocksize(vi, &op);
        if (thisblock < 0) {
          ogg_stream_packetout(&vf->os, nullptr);
          thisblock = 0;
        } else if (lastflag && !firstflag) {
          // On a stream's last page the granule may be short: land at that granule instead.
          ogg_stream_packetout(&vf->os, nullptr);
        } else if (lastblock) {
          accblock += (lastblock + thisblock) >> 2;
        }
        if (op.granulepos != -1) {
          // A short last granule counted back over whole blocks may fall before the link; it starts there.
          const int64_t start = samples_before_link(vf, vf->current_link);
          vf->pcm_offset = page_granule_to_pcm(vf, vf->current_link, op.granulepos) - accblock;
          if (vf->pcm_offset < start) vf->pcm_offset = start;
          break;
        }
        lastblock = thisblock;
        continue;
      }
    }

    if (lastblock) {
      vf->pcm_offset = -1;
      break;
    }
    ogg_page og;
    const int64_t pagepos = get_next_page(vf, &og, -1);
    if (pagepos < 0) {
      vf->pcm_offset = ov_pcm_total(vf, -1);
      break;
    }

    // A beginning-of-stream page after the current link's start is a later link, whatever its serial number.
    if (has_stream(vf) && ogg_page_bos(&og) &&
        (vf->current_serialno != ogg_page_serialno(&og) || pagepos > vf->offsets[vf->current_link])) {
      decode_clear(vf);
    }
    if (!has_stream(vf)) {
      const int entered = enter_link(vf, &og, pagepos);
      if (entered == OV_BAD_LINK) {
        ogg_stream_clear(&work);
        return fail_seek(vf, OV_BAD_LINK);
      }
      if (!entered) continue;
      ogg_stream_reset_serialno(&work, ogg_page_serialno(&og));
      counting = false;
    }
    if (!counting) {
      firstflag = pagepos <= vf->dataoffsets[vf->current_link];
      counting = true;
    }
    ogg_stream_pagein(&vf->os, &og);
    ogg_stream_pagein(&work, &og);
    lastflag = ogg_page_eos(&og) != 0;
  }

  ogg_stream_clear(&work);
  vf->bittrack = 0;
  vf->samptrack = 0;
  return 0;
}

int ov_pcm_seek_page(ov_file *vf, int64_t pos) {
  if (!opened(vf)) return OV_BAD_ARGUMENT;
  if (!vf->seekable) return OV_NOT_SEEKABLE;
  int64_t total = ov_pcm_total(vf, -1);
  if (pos < 0 || pos > total) return OV_BAD_ARGUMENT;

  int link;
  for (link = vf->links - 1; link > 0; --link) {
    total -= vf->pcmlengths[2 * link + 1];
    if (pos >= total) break;
  }
  if (link == 0) total = 0;

  int64_t begin = vf->offsets[link];
  int64_t end = vf->offsets[link + 1];
  int64_t begintime = vf->pcmlengths[2 * link];
  int64_t endtime = vf->pcmlengths[2 * link + 1] + begintime;
  const int64_t target = pos - total + begintime;
  int64_t best = begin;
  int64_t result = 0;
  ogg_page og;

  while (begin < end) {
    int64_t bisect = end - begin < kChunk ? begin : interpolate_probe(begin, end, begintime, endtime, target);
    if ((result = seek_helper(vf, bisect))) return fail_seek(vf, result);
    while (begin < end) {
      result = get_next_page_before(vf, &og, end);
      if (result == OV_READ_ERROR) return fail_seek(vf, result);
      if (result < 0) {
        // No page of the link lies from the probe to the end (another stream's pages may fill that span):
        // the range ends at the probe, so no byte read here is read again.
        if (bisect <= begin + 1) {
          end = begin;  // nothing left to bisect
        } else {
          end = bisect;
          break;
        }
        continue;
      }
      if (ogg_page_serialno(&og) != vf->serialnos[link]) continue;
      const int64_t granulepos = ogg_page_granulepos(&og);
      if (granulepos == -1) continue;
      if (granulepos < target) {
        best = result;
        begin = vf->offset;
        begintime = granulepos;
        if (target - begintime > kReadForwardSamples) break;
        bisect = begin;
      } else if (bisect <= begin + 1) {
        end = begin;
      } else if (end == vf->offset) {
        // The page ends exactly at the end of the range: step back instead of looping on it.
        end = result;
        bisect -= kChunk;
        if (bisect <= begin) bisect = begin + 1;
        if ((result = seek_helper(vf, bisect))) return fail_seek(vf, result);
      } else {
        end = bisect;
        endtime = granulepos;
        break;
      }
    }
  }

  // Land on the best page and take the position from its last complete packet.
  vf->pcm_offset = -1;
  if ((result = seek_helper(vf, best))) return fail_seek(vf, result);
  if ((result = get_next_page(vf, &og, -1)) < 0) return fail_seek(vf, result);
  if (link != vf->current_link) {
    decode_clear(vf);
    vf->current_link = link;
    vf->current_serialno = vf->serialnos[link];
    vf->ready_state = OV_STATE_STREAM;
  } else if (vf->ready_state == OV_STATE_DECODING) {
    vorbis_synthesis_restart(&vf->vd);
  } else if (!has_stream(vf)) {
    vf->ready_state = OV_STATE_STREAM;
  }
  ogg_stream_reset_serialno(&vf->os, vf->current_serialno);
  ogg_stream_pagein(&vf->os, &og);

  for (;;) {
    ogg_packet op;
    const int peeked = ogg_stream_packetpeek(&vf->os, &op);
    if (peeked == 0) {
      // The packet ending on this page began earlier: walk back to a page where a packet starts.
      if ((result = seek_helper(vf, best))) return fail_seek(vf, result);
      for (;;) {
        result = get_prev_page(vf, &og);
        if (result < 0) return fail_seek(vf, result);
        if (ogg_page_serialno(&og) == vf->current_serialno &&
            (ogg_page_granulepos(&og) > -1 || !ogg_page_continued(&og)))
          return ov_raw_seek(vf, result);
        vf->offset = result;
      }
    }
    if (peeked < 0) return fail_seek(vf, OV_BAD_PACKET);
    if (op.granulepos != -1) {
      vf->pcm_offset = page_granule_to_pcm(vf, vf->current_link, op.granulepos);
      break;
    }
    ogg_stream_packetout(&vf->os, nullptr);
  }

  if (vf->pcm_offset > pos || pos > ov_pcm_total(vf, -1)) return fail_seek(vf, OV_INTERNAL_ERROR);
  vf->bittrack = 0;
  vf->samptrack = 0;
  return 0;
}

int ov_pcm_seek(ov_file *vf, int64_t pos) {
  if (int ret = ov_pcm_seek_page(vf, pos); ret < 0) return ret;
  if (int ret = make_decode_ready(vf)) return ret;

  // Skip whole packets the target does not need for its lapping, without decoding them.
  int32_t lastblock = 0;
  for (;;) {
    ogg_packet op;
    const int peeked = ogg_stream_packetpeek(&vf->os, &op);
    if (peeked > 0) {
      const int32_t thisblock = vorbis_packet_blocksize(vf->vi + vf->current_link, &op);
      if (thisblock < 0) {
        ogg_stream_packetout(&vf->os, nullptr);
        continue;
      }
      if (lastblock) vf->pcm_offset += (lastblock + thisblock) >> 2;
      if (vf->pcm_offset + ((thisblock + vorbis_info_blocksize(vf->vi, 1)) >> 2) >= pos) break;
      ogg_stream_packetout(&vf->os, nullptr);
      vorbis_synthesis_trackonly(&vf->vb, &op);
      vorbis_synthesis_blockin(&vf->vd, &vf->vb);
      if (op.granulepos > -1) vf->pcm_offset = page_granule_to_pcm(vf, vf->current_link, op.granulepos);
      lastblock = thisblock;
      continue;
    }
    if (peeked < 0) continue;  // a gap, consumed by the peek

    ogg_page og;
    const int64_t pagepos = get_next_page(vf, &og, -1);
    if (pagepos < 0) break;
    if (ogg_page_bos(&og)) decode_clear(vf);
    if (!has_stream(vf)) {
      const int entered = enter_link(vf, &og, pagepos);
      if (entered == OV_BAD_LINK) return fail_seek(vf, OV_BAD_LINK);
      if (!entered) continue;
      if (int ret = make_decode_ready(vf)) return ret;
      lastblock = 0;
    }
    ogg_stream_pagein(&vf->os, &og);
  }

  vf->bittrack = 0;
  vf->samptrack = 0;
  // Decode and drop samples up to the target; running out of packets lands at the end.
  while (vf->pcm_offset < pos) {
    const int64_t wanted = pos - vf->pcm_offset;
    int64_t samples = vf->ready_state == OV_STATE_DECODING ? vorbis_synthesis_pcmout(&vf->vd, nullptr) : 0;
    if (samples > wanted) samples = wanted;
    if (samples > 0) {
      vorbis_synthesis_read(&vf->vd, static_cast<int>(samples));
      vf->pcm_offset += samples;
    }
    if (samples < wanted && fetch_and_process_packet(vf, true) <= 0) vf->pcm_offset = ov_pcm_total(vf, -1);
  }
  return 0;
}

static int time_to_pcm(ov_file *vf, double seconds, int64_t *target) {
  if (!opened(vf)) return OV_BAD_ARGUMENT;
  if (!vf->seekable) return OV_NOT_SEEKABLE;
  if (!(seconds >= 0)) return OV_BAD_ARGUMENT;
  int64_t pcm_total = 0;
  double time_total = 0;
  for (int link = 0; link < vf->links; ++link) {
    const double duration = ov_time_total(vf, link);
    if (seconds < time_total + duration) {
      *target = pcm_total + static_cast<int64_t>((seconds - time_total) * vf->vi[link].rate);
      return 0;
    }
    time_total += duration;
    pcm_total += vf->pcmlengths[2 * link + 1];
  }
  return OV_BAD_ARGUMENT;
}

int ov_time_seek(ov_file *vf, double seconds) {
  int64_t target;
  if (int ret = time_to_pcm(vf, seconds, &target)) return ret;
  return ov_pcm_seek(vf, target);
}

int ov_time_seek_page(ov_file *vf, double seconds) {
  int64_t target;
  if (int ret = time_to_pcm(vf, seconds, &target)) return ret;
  return ov_pcm_seek_page(vf, target);
}

int ov_raw_seek_lap(ov_file *vf, int64_t pos) { return seek_lap<int64_t>(vf, pos, ov_raw_seek); }

int ov_pcm_seek_lap(ov_file *vf, int64_t pos) { return seek_lap<int64_t>(vf, pos, ov_pcm_seek); }

int ov_pcm_seek_page_lap(ov_file *vf, int64_t pos) { return seek_lap<int64_t>(vf, pos, ov_pcm_seek_page); }

int ov_time_seek_lap(ov_file *vf, double pos) { return seek_lap<double>(vf, pos, ov_time_seek); }

int ov_time_seek_page_lap(ov_file *vf, double pos) { return seek_lap<double>(vf, pos, ov_time_seek_page); }

int ov_crosslap(ov_file *vf1, ov_file *vf2) {
  if (vf1 == vf2) return 0;
  if (!opened(vf1) || !opened(vf2)) return OV_BAD_ARGUMENT;
  if (int ret = initset(vf1)) return ret;
  if (int ret = initprime(vf2)) return ret;

  vorbis_info *vi1 = ov_info(vf1, -1);
  vorbis_info *vi2 = ov_info(vf2, -1);
  Lap lap;
  if (!lap.allocate(vi1->channels, lap_length(vi1, ov_halfrate_p(vf1)))) return OV_INTERNAL_ERROR;
  const int n2 = lap_length(vi2, ov_halfrate_p(vf2));
  const float *w1 = vorbis_window(&vf1->vd, 0);
  const float *w2 = vorbis_window(&vf2->vd, 0);
  getlap(vf1, lap);
  float **pcm;
  const int available = vorbis_synthesis_lapout(&vf2->vd, &pcm);
  splice(pcm, available, lap, n2, vi2->channels, w1, w2);
  return 0;
}

}  // extern "C"
