// Opening an Ogg Vorbis source: reading pages through the callbacks, the headers of a link, the map of
// chained and multiplexed links, closing, and every query on the opened file.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file.h"
#include "suite/regular_file.h"

namespace lossyfile {
namespace {

constexpr int64_t kSerialsAtFirst = 4;  // room in a link's serial list before it first grows

// 1 when a serial number appears twice in the list, 0 when not, -1 without memory for a sorted copy.
int repeats_serial(const int32_t *list, int32_t count) {
  if (count < 2) return 0;
  // Sorting puts equal numbers side by side, so one pass finds them: 7, 3, 7 becomes 3, 7, 7. The
  // copy keeps the caller's list in stream order.
  auto *sorted = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * static_cast<size_t>(count)));
  if (!sorted) return -1;
  std::memcpy(sorted, list, sizeof(int32_t) * static_cast<size_t>(count));
  std::sort(sorted, sorted + count);
  const bool repeat = std::adjacent_find(sorted, sorted + count) != sorted + count;
  std::free(sorted);
  return repeat ? 1 : 0;
}

// Bytes read into the synchroniser; 0 at the end of the source; OV_READ_ERROR.
int64_t get_data(ov_file *vf) {
  if (!vf->callbacks.read_func) return OV_READ_ERROR;
  if (!vf->datasource) return 0;
  char *buffer = ogg_sync_buffer(&vf->oy, kChunk);
  if (!buffer) return OV_READ_ERROR;
  // A read of 0 bytes can mean the end or a failure, and errno alone tells them apart. An old
  // value left here would turn a plain end into an error.
  errno = 0;
  const size_t bytes = vf->callbacks.read_func(buffer, 1, kChunk, vf->datasource);
  // A callback claiming more than it was asked for is refused before the synchroniser is told to
  // count bytes its buffer was not sized for.
  if (bytes > static_cast<size_t>(kChunk)) return OV_READ_ERROR;
  if (bytes > 0) ogg_sync_wrote(&vf->oy, static_cast<int32_t>(bytes));
  if (bytes == 0 && errno) return OV_READ_ERROR;
  return static_cast<int64_t>(bytes);
}

// The last page of `serialno` that begins before `from`, with its granule position; OV_NONE when there is
// none. Chunks are searched back from `from` until one holds such a page, so every byte is read about once
// however many pages of other streams lie between.
int64_t last_page_of_serial(ov_file *vf, int64_t from, int serialno, int64_t *granulepos) {
  int64_t end = from;
  while (end > 0) {
    // With from at 150000 the chunks begin at 84464, 18928 and 0. The limit applies to where a
    // page begins, so a page that starts in a chunk and runs past its end is still found there.
    const int64_t begin = end > kChunk ? end - kChunk : 0;
    if (int ret = seek_helper(vf, begin)) return ret;
    int64_t found = -1;
    while (vf->offset < end) {
      ogg_page og;
      const int64_t at = get_next_page_before(vf, &og, end);
      if (at == OV_READ_ERROR) return at;
      if (at < 0) break;
      if (ogg_page_serialno(&og) == serialno) {
        // The walk goes on to the end of the chunk, so a later match replaces an earlier one and
        // the last page wins.
        found = at;
        *granulepos = ogg_page_granulepos(&og);
      }
    }
    if (found >= 0) return found;
    end = begin;
  }
  return OV_NONE;
}

// The granule position of a link's first sample, read forward from its first audio page.
int64_t initial_pcmoffset(ov_file *vf, vorbis_info *vi) {
  // Adds up the samples of the packets finished so far until a page states a granule position,
  // then subtracts. It consumes pages and packets, so callers must note the data offset beforehand
  // and seek afterwards.
  const int serialno = vf->os.serialno;
  int64_t accumulated = 0;
  int32_t lastblock = -1;
  for (;;) {
    ogg_page og;
    if (get_next_page(vf, &og, -1) < 0) return 0;
    if (ogg_page_bos(&og)) return 0;
    if (ogg_page_serialno(&og) != serialno) continue;
    ogg_stream_pagein(&vf->os, &og);
    ogg_packet op;
    int result;
    while ((result = ogg_stream_packetout(&vf->os, &op)) != 0) {
      if (result < 0) continue;
      const int32_t thisblock = vorbis_packet_blocksize(vi, &op);
      if (thisblock < 0) continue;
      // Two neighbouring blocks overlap and yield a quarter of each size: 256 followed by 2048
      // gives 576 samples. The first block has no predecessor and yields none.
      if (lastblock != -1) accumulated += (lastblock + thisblock) >> 2;
      lastblock = thisblock;
    }
    const int64_t granule = ogg_page_granulepos(&og);
    if (granule != -1) {
      // A granule of 1000 after 576 samples means the link starts at 424. A granule smaller than
      // the sum would give a negative start, which becomes 0.
      const int64_t offset = granule - accumulated;
      return offset < 0 ? 0 : offset;
    }
  }
}

// One link as the map discovers it.
struct Link {
  // Entry 0 leaves vi and vc empty because the first link's records stay in the ov_file; later
  // entries own theirs until map_links hands them over.
  int64_t offset;
  int64_t dataoffset;
  int64_t pcmoffset;
  int64_t endgranule;
  int32_t serialno;
  vorbis_info vi;
  vorbis_comment vc;
};

template <class T> T *alloc_array(int64_t count) {
  // Asking for at least one element means a null result can only be lack of memory. The zeroed
  // contents let ov_clear run on records that were not filled in.
  return static_cast<T *>(std::calloc(static_cast<size_t>(count > 0 ? count : 1), sizeof(T)));
}

int64_t sample_count(int64_t endgranule, int64_t pcmoffset) {
  // An end of 5000 and a start of 424 give 4576 samples. An unknown end of -1 counts as 0, and the
  // result is not allowed below 0.
  const int64_t end = endgranule < 0 ? 0 : endgranule;
  return end - pcmoffset < 0 ? 0 : end - pcmoffset;
}

// Discovers the links front to back, then lays the map out in the file.
// Link 0 (its records already in vf->vi[0] and vf->vc[0]) is described by `first`.
int map_links(ov_file *vf, Link first, int64_t end) {
  Link *links = static_cast<Link *>(std::malloc(sizeof(Link)));
  if (!links) return OV_INTERNAL_ERROR;
  links[0] = first;
  int32_t used = 1;
  int32_t capacity = 1;
  int ret = 0;

  for (;;) {
    // Taken anew each round, since the realloc below may move the array and leave an older
    // reference dangling.
    Link &cur = links[used - 1];
    // The next link begins at the first beginning-of-stream page after this link's first audio page. The pages
    // are walked rather than bisected by serial number: a chain may repeat an earlier link's serial number, and
    // a probe landing in the repeat would hide every link between.
    int64_t next = end;
    // Measuring the first sample reads beyond the link's first audio page, so the walk has to go
    // back. When the offset already matches, the buffered bytes are kept.
    if (vf->offset != cur.dataoffset && (ret = seek_helper(vf, cur.dataoffset))) goto fail;
    for (;;) {
      ogg_page og;
      const int64_t at = get_next_page_before(vf, &og, end);
      if (at == OV_READ_ERROR) {
        ret = OV_READ_ERROR;
        goto fail;
      }
      if (at < 0) break;
      if (ogg_page_bos(&og)) {
        next = at;
        break;
      }
    }

    // The link ends at the last page of its serial before the next link or the end of the file.
    cur.endgranule = -1;
    // Also fails with OV_NONE when no page carries the serial, which open_seekable2 passes on as
    // it is.
    if (const int64_t last = last_page_of_serial(vf, next, cur.serialno, &cur.endgranule); last < 0) {
      ret = static_cast<int>(last);
      goto fail;
    }
    if (next == end) break;
    // The backward search has moved the source, and the next link's headers must be read from its
    // first page.
    if (vf->offset != next && (ret = seek_helper(vf, next))) goto fail;

    {
      if (used == capacity) {
        Link *grown = static_cast<Link *>(std::realloc(links, sizeof(Link) * 2 * static_cast<size_t>(capacity)));
        if (!grown) {
          ret = OV_INTERNAL_ERROR;
          goto fail;
        }
        links = grown;
        capacity *= 2;
      }
      Link &fresh = links[used];
      std::memset(&fresh, 0, sizeof(fresh));
      // The serial numbers are gathered only to refuse one that begins twice.
      int32_t *serials = nullptr;
      int32_t count = 0;
      ret = fetch_headers(vf, &fresh.vi, &fresh.vc, &serials, &count, nullptr);
      std::free(serials);
      if (ret) goto fail;
      // Counted only after its headers were read: fetch_headers clears the records itself when it
      // fails, and the cleanup at fail would otherwise clear them again.
      ++used;
      fresh.offset = next;
      fresh.serialno = vf->os.serialno;
      // Must be noted before initial_pcmoffset, which moves vf->offset forward.
      fresh.dataoffset = vf->offset;
      fresh.pcmoffset = initial_pcmoffset(vf, &fresh.vi);
    }
  }

  {
    const int32_t n = used;
    // The new arrays are all obtained before an old one is freed, so a failed allocation leaves
    // the ov_file complete for ov_clear.
    int64_t *offsets = alloc_array<int64_t>(n + 1);
    int64_t *dataoffsets = alloc_array<int64_t>(n);
    int32_t *serialnos = alloc_array<int32_t>(n);
    int64_t *pcmlengths = alloc_array<int64_t>(2 * int64_t{n});
    vorbis_info *vi = alloc_array<vorbis_info>(n);
    vorbis_comment *vc = alloc_array<vorbis_comment>(n);
    if (!offsets || !dataoffsets || !serialnos || !pcmlengths || !vi || !vc) {
      std::free(offsets);
      std::free(dataoffsets);
      std::free(serialnos);
      std::free(pcmlengths);
      std::free(vi);
      std::free(vc);
      ret = OV_INTERNAL_ERROR;
      goto fail;
    }
    // The records are moved by plain copy, and whatever they point to now belongs to the new
    // arrays. That is why the old arrays are freed below without vorbis_info_clear or
    // vorbis_comment_clear.
    vi[0] = vf->vi[0];
    vc[0] = vf->vc[0];
    for (int32_t i = 0; i < n; ++i) {
      offsets[i] = links[i].offset;
      dataoffsets[i] = links[i].dataoffset;
      serialnos[i] = links[i].serialno;
      pcmlengths[2 * i] = links[i].pcmoffset;
      pcmlengths[2 * i + 1] = sample_count(links[i].endgranule, links[i].pcmoffset);
      if (i > 0) {
        vi[i] = links[i].vi;
        vc[i] = links[i].vc;
      }
    }
    // This extra entry lets offsets[i + 1] - offsets[i] give the length of the last link too.
    offsets[n] = end;
    std::free(vf->vi);
    std::free(vf->vc);
    std::free(vf->offsets);
    std::free(vf->dataoffsets);
    std::free(vf->serialnos);
    std::free(vf->pcmlengths);
    vf->vi = vi;
    vf->vc = vc;
    vf->offsets = offsets;
    vf->dataoffsets = dataoffsets;
    vf->serialnos = serialnos;
    vf->pcmlengths = pcmlengths;
    vf->links = n;
  }
  std::free(links);
  return 0;

fail:
  // Starts at 1 because the first link's records still belong to the ov_file, whose owner clears
  // them.
  for (int32_t i = 1; i < used; ++i) {
    vorbis_info_clear(&links[i].vi);
    vorbis_comment_clear(&links[i].vc);
  }
  std::free(links);
  return ret;
}

int open_seekable2(ov_file *vf) {
  const int64_t dataoffset = vf->dataoffsets[0];
  const int serialno = vf->os.serialno;
  // Done before the jump to the end, while the synchroniser still holds the bytes that follow the
  // headers.
  const int64_t pcmoffset = initial_pcmoffset(vf, vf->vi);

  if (!vf->callbacks.seek_func || !vf->callbacks.tell_func) return OV_BAD_ARGUMENT;
  vf->callbacks.seek_func(vf->datasource, 0, SEEK_END);
  // Setting offset as well makes map_links see that it differs from the data offset and go through
  // seek_helper, which drops the bytes buffered before this direct seek.
  vf->offset = vf->end = vf->callbacks.tell_func(vf->datasource);
  if (vf->end < 0) return OV_BAD_ARGUMENT;

  Link first{};
  first.offset = 0;
  first.dataoffset = dataoffset;
  first.pcmoffset = pcmoffset;
  first.endgranule = -1;
  first.serialno = serialno;
  // A source that holds none of a link's pages (its headers came as initial bytes) has nothing to map: OV_NONE.
  // Any other failure to map it is a read error.
  if (const int ret = map_links(vf, first, vf->end); ret < 0) return ret == OV_NONE ? OV_NONE : OV_READ_ERROR;
  return ov_raw_seek(vf, dataoffset);
}

int open1(void *source, ov_file *vf, const char *initial, int32_t ibytes, ov_io_callbacks callbacks) {
  const int seek_test = source && callbacks.seek_func ? callbacks.seek_func(source, 0, SEEK_CUR) : -1;
  // Whatever vf held is overwritten without being freed, so it may be uninitialised memory but
  // must not be a file that is still open.
  std::memset(vf, 0, sizeof(*vf));
  vf->datasource = source;
  vf->callbacks = callbacks;
  ogg_sync_init(&vf->oy);

  int ret = 0;
  int32_t *serials = nullptr;
  int32_t count = 0;
  // Bytes the caller has already taken from the source are parsed ahead of anything read_func
  // delivers, and vf->offset counts from the first of them.
  if (initial && ibytes > 0) {
    char *buffer = ogg_sync_buffer(&vf->oy, ibytes);
    if (!buffer) {
      ret = OV_INTERNAL_ERROR;
      goto fail;
    }
    std::memcpy(buffer, initial, static_cast<size_t>(ibytes));
    ogg_sync_wrote(&vf->oy, ibytes);
  }
  if (seek_test != -1) vf->seekable = 1;

  vf->links = 1;
  vf->vi = alloc_array<vorbis_info>(1);
  vf->vc = alloc_array<vorbis_comment>(1);
  // The serial number -1 only fills the place until fetch_headers resets the stream to the one it
  // examines.
  if (!vf->vi || !vf->vc || ogg_stream_init(&vf->os, -1)) {
    ret = OV_INTERNAL_ERROR;
    goto fail;
  }
  ret = fetch_headers(vf, vf->vi, vf->vc, &serials, &count, nullptr);
  if (ret < 0) goto fail;

  // Holds 0, the count and then the serial numbers, hence the two extra entries: three streams
  // take five. Mapping a seekable file replaces it with one number per link.
  vf->serialnos = alloc_array<int32_t>(int64_t{count} + 2);
  vf->offsets = alloc_array<int64_t>(1);
  vf->dataoffsets = alloc_array<int64_t>(1);
  if (!vf->serialnos || !vf->offsets || !vf->dataoffsets) {
    ret = OV_INTERNAL_ERROR;
    goto fail;
  }
  vf->serialnos[0] = 0;
  vf->serialnos[1] = count;
  if (count) std::memcpy(vf->serialnos + 2, serials, sizeof(*serials) * static_cast<size_t>(count));
  std::free(serials);
  vf->offsets[0] = 0;
  vf->dataoffsets[0] = vf->offset;
  vf->current_serialno = vf->os.serialno;
  vf->ready_state = OV_STATE_TESTED;
  return 0;

fail:
  // A failed open never closes the caller's source.
  std::free(serials);
  // With no datasource ov_clear skips close_func but still frees everything else.
  vf->datasource = nullptr;
  ov_clear(vf);
  return ret;
}

int open2(ov_file *vf) {
  if (vf->ready_state != OV_STATE_TESTED) return OV_BAD_ARGUMENT;
  vf->ready_state = OV_STATE_OPEN;
  if (!vf->seekable) {
    // Without seeking there is no map to build. The headers are already in vi and vc, so decoding
    // can start from the pages that follow.
    vf->ready_state = OV_STATE_STREAM;
    return 0;
  }
  const int ret = open_seekable2(vf);
  if (ret) {
    vf->datasource = nullptr;
    ov_clear(vf);
  }
  return ret;
}

size_t stdio_read(void *ptr, size_t size, size_t nmemb, void *f) {
  return std::fread(ptr, size, nmemb, static_cast<FILE *>(f));
}

int stdio_seek(void *f, int64_t offset, int whence) {
  if (!f) return -1;
  // On a pipe fseeko answers -1, and that is how open1 learns that a FILE cannot seek.
  return fseeko(static_cast<FILE *>(f), static_cast<off_t>(offset), whence);
}

int stdio_close(void *f) { return std::fclose(static_cast<FILE *>(f)); }

int64_t stdio_tell(void *f) { return ftello(static_cast<FILE *>(f)); }

constexpr ov_io_callbacks stdio_callbacks = {stdio_read, stdio_seek, stdio_close, stdio_tell};

}  // namespace

int64_t get_next_page(ov_file *vf, ogg_page *og, int64_t bound) {
  // A positive bound becomes an absolute limit once, because vf->offset advances during the loop;
  // 0 and -1 stay as flags.
  const int64_t limit = bound > 0 ? vf->offset + bound : bound;
  for (;;) {
    if (bound > 0 && vf->offset >= limit) return OV_NONE;
    const int32_t more = ogg_sync_pageseek(&vf->oy, og);
    if (more < 0) {
      // A negative answer is the number of bytes skipped in search of a page: -100 at offset 500
      // moves the offset to 600.
      vf->offset -= more;
      continue;
    }
    if (more == 0) {
      // Only buffered bytes were wanted, so the source is not read.
      if (bound == 0) return OV_NONE;
      const int64_t got = get_data(vf);
      if (got == 0) return OV_END;
      if (got < 0) return OV_READ_ERROR;
      continue;
    }
    const int64_t at = vf->offset;
    vf->offset += more;
    return at;
  }
}

int64_t get_next_page_before(ov_file *vf, ogg_page *og, int64_t end) {
  // Besides answering early, this keeps the difference below positive: 0 would mean buffered bytes
  // only, and -1 would mean no bound at all.
  if (vf->offset >= end) return OV_NONE;
  return get_next_page(vf, og, end - vf->offset);
}

int64_t get_prev_page(ov_file *vf, ogg_page *og) {
  // Steps back a chunk at a time and reads forward again, keeping the last page that begins before
  // the starting offset. A chunk without one sends the search a chunk further back.
  const int64_t end = vf->offset;
  int64_t begin = end;
  int64_t offset = -1;
  while (offset == -1) {
    if (begin == 0) return OV_NONE;
    begin = begin > kChunk ? begin - kChunk : 0;
    if (int ret = seek_helper(vf, begin)) return ret;
    while (vf->offset < end) {
      // Zeroing first leaves header_len at 0 if the next read finds nothing, which is how the
      // check after the loops knows the page must be read again.
      std::memset(og, 0, sizeof(*og));
      const int64_t ret = get_next_page_before(vf, og, end);
      if (ret == OV_READ_ERROR) return ret;
      if (ret < 0) break;
      offset = ret;
    }
  }
  // The last page seen may have been invalidated by a later read that found nothing.
  if (og->header_len == 0) {
    if (int ret = seek_helper(vf, offset)) return ret;
    if (get_next_page(vf, og, kChunk) < 0) return OV_INTERNAL_ERROR;
  }
  return offset;
}

int seek_helper(ov_file *vf, int64_t offset) {
  if (!vf->datasource) return OV_INTERNAL_ERROR;
  if (!vf->callbacks.seek_func || vf->callbacks.seek_func(vf->datasource, offset, SEEK_SET) == -1) return OV_READ_ERROR;
  // The offset and the buffer change together: bytes left from the old place would otherwise be
  // parsed as if they lay at the new one. A failed seek leaves both as they were.
  vf->offset = offset;
  ogg_sync_reset(&vf->oy);
  return 0;
}

// Works in two stages: the beginning pages, where the first Vorbis stream is chosen and the serial
// numbers are listed, then that stream's two remaining headers. On success vf->os follows the
// chosen stream and vf->offset lies just after the last page read.
int fetch_headers(ov_file *vf, vorbis_info *vi, vorbis_comment *vc, int32_t **serials, int32_t *serial_count,
                  ogg_page *first) {
  ogg_page page;
  ogg_page *og = first;
  ogg_packet op;
  int ret = 0;
  bool bos_seen_later = false;

  if (!og) {
    const int64_t got = get_next_page(vf, &page, kChunk);
    if (got == OV_READ_ERROR) return OV_READ_ERROR;
    if (got < 0) return OV_NOT_VORBIS;
    og = &page;
  }

  // From here on failures go to bail, which clears these records, so they have to be initialised
  // first. The returns above leave them untouched.
  vorbis_info_init(vi);
  vorbis_comment_init(vc);
  vf->ready_state = OV_STATE_OPEN;

  if (serials) {
    std::free(*serials);
    *serials = nullptr;
    *serial_count = 0;
  }

  // A link may begin thousands of streams: the list grows by doubling, and repeats are looked for once, after
  // the beginning pages.
  int64_t capacity = 0;
  while (ogg_page_bos(og)) {
    const int serialno = ogg_page_serialno(og);
    if (serials) {
      if (*serial_count == capacity) {
        // The room grows 4, 8, 16 and so on, so the copying stays in proportion to the number of
        // streams.
        const int64_t doubled = capacity ? 2 * capacity : kSerialsAtFirst;
        auto *grown = static_cast<int32_t *>(std::realloc(*serials, sizeof(int32_t) * static_cast<size_t>(doubled)));
        if (!grown) {
          ret = OV_INTERNAL_ERROR;
          break;
        }
        *serials = grown;
        capacity = doubled;
      }
      (*serials)[(*serial_count)++] = serialno;
    }
    // Once a Vorbis stream is chosen, further beginning pages only add to the serial list. A
    // stream of another kind leaves the state unchanged, and the next page resets vf->os.
    if (!has_stream(vf)) {
      ogg_stream_reset_serialno(&vf->os, serialno);
      ogg_stream_pagein(&vf->os, og);
      if (ogg_stream_packetout(&vf->os, &op) > 0 && vorbis_synthesis_idheader(&op)) {
        vf->ready_state = OV_STATE_STREAM;
        if (vorbis_synthesis_headerin(vi, vc, &op)) {
          ret = OV_BAD_HEADER;
          break;
        }
      }
    }
    // Overwrites the page og points to, which is the caller's own when first was given.
    const int64_t got = get_next_page(vf, og, kChunk);
    if (got == OV_READ_ERROR) {
      ret = OV_READ_ERROR;
      break;
    }
    if (got < 0) {
      ret = OV_NOT_VORBIS;
      break;
    }
    // A second page of the chosen stream already carries header data, so it has to go into the
    // logical stream before the loop is left.
    if (vf->ready_state == OV_STATE_STREAM && vf->os.serialno == ogg_page_serialno(og)) {
      ogg_stream_pagein(&vf->os, og);
      break;
    }
  }

  if (serials) {
    const int repeat = repeats_serial(*serials, *serial_count);
    if (repeat < 0) {
      ret = OV_INTERNAL_ERROR;
    } else if (repeat) {
      std::free(*serials);
      *serials = nullptr;
      *serial_count = 0;
      ret = OV_BAD_HEADER;
    }
  }
  if (ret) goto bail;

  if (vf->ready_state != OV_STATE_STREAM) {
    ret = OV_NOT_VORBIS;
    goto bail;
  }

  for (int headers = 0; headers < 2;) {
    // A page may complete both headers, or one header may span several pages; 0 means another page
    // is needed, and pages of other streams are passed over below.
    const int result = ogg_stream_packetout(&vf->os, &op);
    if (result < 0) {
      ret = OV_BAD_HEADER;
      goto bail;
    }
    if (result > 0) {
      if ((ret = vorbis_synthesis_headerin(vi, vc, &op))) goto bail;
      ++headers;
      continue;
    }
    for (;;) {
      if (get_next_page(vf, og, kChunk) < 0) {
        ret = OV_BAD_HEADER;
        goto bail;
      }
      if (vf->os.serialno == ogg_page_serialno(og)) {
        ogg_stream_pagein(&vf->os, og);
        break;
      }
      if (ogg_page_bos(og)) {
        // A second beginning page while the headers are incomplete: a later link has started.
        if (bos_seen_later) {
          ret = OV_BAD_HEADER;
          goto bail;
        }
        bos_seen_later = true;
      }
    }
  }
  return 0;

bail:
  vorbis_info_clear(vi);
  vorbis_comment_clear(vc);
  vf->ready_state = OV_STATE_OPEN;
  return ret;
}

int find_link(const ov_file *vf, const ogg_page *og, int64_t offset) {
  // Searches from the back for the last link that begins at or before the page. With links at 0,
  // 5000 and 9000, a page at 6000 belongs to link 1.
  int link = vf->links - 1;
  while (link > 0 && offset < vf->offsets[link]) --link;
  if (vf->serialnos[link] != ogg_page_serialno(og)) return -1;
  // A link begins its stream before its first audio page; a beginning after it is a link the map missed.
  if (ogg_page_bos(og) && offset >= vf->dataoffsets[link]) return OV_BAD_LINK;
  return link;
}

int64_t samples_before_link(const ov_file *vf, int link) {
  // Passing the number of links gives the total of the whole file, as ov_pcm_total does.
  int64_t total = 0;
  for (int i = 0; i < link; ++i) total += vf->pcmlengths[2 * i + 1];
  return total;
}

}  // namespace lossyfile

using namespace lossyfile;

extern "C" {

int ov_clear(ov_file *vf) {
  if (!vf) return 0;
  // The decoder was set up from one of the vorbis_info records, so it is torn down before they are
  // cleared.
  if (vf->ready_state == OV_STATE_DECODING) decode_clear(vf);
  ogg_stream_clear(&vf->os);
  if (vf->links) {
    for (int32_t i = 0; i < vf->links; ++i) {
      if (vf->vi) vorbis_info_clear(vf->vi + i);
      if (vf->vc) vorbis_comment_clear(vf->vc + i);
    }
  }
  std::free(vf->vi);
  std::free(vf->vc);
  std::free(vf->dataoffsets);
  std::free(vf->pcmlengths);
  std::free(vf->serialnos);
  std::free(vf->offsets);
  ogg_sync_clear(&vf->oy);
  if (vf->datasource && vf->callbacks.close_func) vf->callbacks.close_func(vf->datasource);
  // Leaves null pointers and the closed state, so a second call has nothing left to free or close.
  std::memset(vf, 0, sizeof(*vf));
  return 0;
}

int ov_open_callbacks(void *datasource, ov_file *vf, const char *initial, int32_t ibytes, ov_io_callbacks callbacks) {
  if (!vf) return OV_BAD_ARGUMENT;
  const int ret = open1(datasource, vf, initial, ibytes, callbacks);
  if (ret) return ret;
  return open2(vf);
}

int ov_open(FILE *f, ov_file *vf, const char *initial, int32_t ibytes) {
  return ov_open_callbacks(f, vf, initial, ibytes, stdio_callbacks);
}

int ov_fopen(const char *path, ov_file *vf) {
  // Only a regular file is opened: a pipe would block the open for ever, a device might never end.
  FILE *f = suite::fopen_regular_file(path, "rb");
  if (!f) return -1;
  const int ret = ov_open(f, vf, nullptr, 0);
  // A failed ov_open leaves the stream open, so it is closed here; after success vf owns it and
  // ov_clear closes it.
  if (ret) std::fclose(f);
  return ret;
}

int ov_test_callbacks(void *datasource, ov_file *vf, const char *initial, int32_t ibytes, ov_io_callbacks callbacks) {
  if (!vf) return OV_BAD_ARGUMENT;
  return open1(datasource, vf, initial, ibytes, callbacks);
}

int ov_test(FILE *f, ov_file *vf, const char *initial, int32_t ibytes) {
  return ov_test_callbacks(f, vf, initial, ibytes, stdio_callbacks);
}

int ov_test_open(ov_file *vf) {
  if (vf->ready_state != OV_STATE_TESTED) return OV_BAD_ARGUMENT;
  return open2(vf);
}

int32_t ov_streams(ov_file *vf) { return vf->links; }

int32_t ov_seekable(ov_file *vf) { return vf->seekable; }

vorbis_info *ov_info(ov_file *vf, int link) {
  // An unseekable source has a single record, returned whatever link is asked for, and its
  // contents change when the next link starts.
  if (!vf->seekable) return vf->vi;
  if (link >= vf->links) return nullptr;
  if (link >= 0) return vf->vi + link;
  return has_stream(vf) ? vf->vi + vf->current_link : vf->vi;
}

vorbis_comment *ov_comment(ov_file *vf, int link) {
  if (!vf->seekable) return vf->vc;
  if (link >= vf->links) return nullptr;
  if (link >= 0) return vf->vc + link;
  return has_stream(vf) ? vf->vc + vf->current_link : vf->vc;
}

int32_t ov_serialnumber(ov_file *vf, int i) {
  // An index past the end answers for the last link here, where the total queries return an error.
  if (i >= vf->links) i = vf->links - 1;
  if (!vf->seekable || i < 0) return vf->current_serialno;
  return vf->serialnos[i];
}

int64_t ov_raw_total(ov_file *vf, int i) {
  if (!opened(vf) || !vf->seekable || i >= vf->links) return OV_BAD_ARGUMENT;
  if (i >= 0) return vf->offsets[i + 1] - vf->offsets[i];
  int64_t total = 0;
  for (int link = 0; link < vf->links; ++link) total += vf->offsets[link + 1] - vf->offsets[link];
  return total;
}

int64_t ov_pcm_total(ov_file *vf, int i) {
  if (!opened(vf) || !vf->seekable || i >= vf->links) return OV_BAD_ARGUMENT;
  if (i >= 0) return vf->pcmlengths[2 * i + 1];
  return samples_before_link(vf, vf->links);
}

double ov_time_total(ov_file *vf, int i) {
  if (!opened(vf) || !vf->seekable || i >= vf->links) return OV_BAD_ARGUMENT;
  if (i >= 0) return static_cast<double>(vf->pcmlengths[2 * i + 1]) / vf->vi[i].rate;
  // Summed link by link because each has its own rate: 44,100 samples at 44,100 Hz and 24,000 at
  // 48,000 Hz make 1.5 seconds.
  double total = 0;
  for (int link = 0; link < vf->links; ++link) total += ov_time_total(vf, link);
  return total;
}

// This is the end of the last page parsed, so it normally runs ahead of the samples handed out.
int64_t ov_raw_tell(ov_file *vf) { return opened(vf) ? vf->offset : OV_BAD_ARGUMENT; }

int64_t ov_pcm_tell(ov_file *vf) { return opened(vf) ? vf->pcm_offset : OV_BAD_ARGUMENT; }

double ov_time_tell(ov_file *vf) {
  if (!opened(vf)) return OV_BAD_ARGUMENT;
  int link = 0;
  int64_t pcm_total = 0;
  double time_total = 0;
  if (vf->seekable) {
    pcm_total = ov_pcm_total(vf, -1);
    time_total = ov_time_total(vf, -1);
    // Walks back from the last link, taking its length off both totals until they mark the start
    // of the link holding the position. With links of 1000 and 2000 samples, position 1500 stops
    // at link 1 with 500 samples to convert at its rate.
    for (link = vf->links - 1;; --link) {
      pcm_total -= vf->pcmlengths[2 * link + 1];
      time_total -= ov_time_total(vf, link);
      if (vf->pcm_offset >= pcm_total || link == 0) break;
    }
  }
  return time_total + static_cast<double>(vf->pcm_offset - pcm_total) / vf->vi[link].rate;
}

int32_t ov_bitrate(ov_file *vf, int i) {
  if (!opened(vf) || i >= vf->links) return OV_BAD_ARGUMENT;
  if (!vf->seekable && i != 0) return ov_bitrate(vf, 0);
  if (vf->seekable) {
    // A link without samples has no duration to divide by.
    if (i < 0) {
      int64_t bits = 0;
      // Counting from the data offset leaves the headers out, but pages of other streams within
      // the link are included.
      for (int link = 0; link < vf->links; ++link) bits += (vf->offsets[link + 1] - vf->dataoffsets[link]) * 8;
      const float seconds = static_cast<float>(ov_time_total(vf, -1));
      if (!(seconds > 0)) return OV_NONE;
      return static_cast<int32_t>(std::floor(static_cast<float>(bits) / seconds + 0.5f));
    }
    const double seconds = ov_time_total(vf, i);
    if (!(seconds > 0)) return OV_NONE;
    return static_cast<int32_t>(std::floor((vf->offsets[i + 1] - vf->dataoffsets[i]) * 8 / seconds + 0.5));
  }
  const vorbis_info *vi = vf->vi;
  // Without a length to measure, the rates declared in the header are used: nominal first, then
  // the middle of the two limits (160,000 and 96,000 give 128,000), then the upper limit alone.
  if (vi->bitrate_nominal > 0) return vi->bitrate_nominal;
  if (vi->bitrate_upper > 0) {
    if (vi->bitrate_lower > 0) return (vi->bitrate_upper + vi->bitrate_lower) / 2;
    return vi->bitrate_upper;
  }
  return OV_NONE;
}

int32_t ov_bitrate_instant(ov_file *vf) {
  if (!opened(vf)) return OV_BAD_ARGUMENT;
  // No samples were decoded since the last answer, so there is nothing to divide by.
  if (vf->samptrack == 0) return OV_NONE;
  const int link = vf->seekable ? vf->current_link : 0;
  // For instance, 12,800 bits over 4,410 samples at 44,100 Hz give 128,000. Resetting both
  // counters makes the next answer cover only what is decoded from now on.
  const int32_t ret = static_cast<int32_t>(vf->bittrack / vf->samptrack * vf->vi[link].rate + 0.5);
  vf->bittrack = 0;
  vf->samptrack = 0;
  return ret;
}

}  // extern "C"
