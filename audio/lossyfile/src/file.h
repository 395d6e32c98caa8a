// Internal services shared by opening, decoding and seeking an ov_file.
#pragma once

#include <cstdint>

#include "lossyfile.h"

namespace lossyfile {

constexpr int32_t kChunk = 65536;  // every read asks for this much; backward searches step by it

// The states of ready_state (OV_STATE_* of lossyfile.h) follow one another, each holding what the ones before
// it hold: these are the only comparisons that rely on their order.
inline bool opened(const ov_file *vf) { return vf->ready_state >= OV_STATE_OPEN; }
inline bool has_stream(const ov_file *vf) { return vf->ready_state >= OV_STATE_STREAM; }
inline bool decoding(const ov_file *vf) { return vf->ready_state >= OV_STATE_DECODING; }

// bound: -1 unbounded, 0 buffered bytes only, n at most n bytes from the current offset.
// Returns the offset where the page begins, or OV_NONE, OV_END, OV_READ_ERROR.
int64_t get_next_page(ov_file *vf, ogg_page *og, int64_t bound);
// The next page that begins before `end`, or OV_NONE.
int64_t get_next_page_before(ov_file *vf, ogg_page *og, int64_t end);
int64_t get_prev_page(ov_file *vf, ogg_page *og);
int seek_helper(ov_file *vf, int64_t offset);

int fetch_headers(ov_file *vf, vorbis_info *vi, vorbis_comment *vc, int32_t **serials, int32_t *serial_count,
                  ogg_page *first);
// The link of a seekable file that a page read at `offset` belongs to: the one whose byte range holds it and
// whose serial number it carries (a later link may reuse an earlier one's). -1 for a page of another
// stream; OV_BAD_LINK for the beginning of a stream the link map does not have.
int find_link(const ov_file *vf, const ogg_page *og, int64_t offset);
int64_t samples_before_link(const ov_file *vf, int link);

int make_decode_ready(ov_file *vf);
void decode_clear(ov_file *vf);
// 1 when a packet was decoded, else a negative code; span allows moving into the next link.
int fetch_and_process_packet(ov_file *vf, bool span);

}  // namespace lossyfile
