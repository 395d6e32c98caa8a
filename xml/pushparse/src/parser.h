// The parser handle: the encoding stage, the decoded text waiting to be scanned, the open elements and the
// document's state, shared by the C edge (api.cpp) and the scanner (scan.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "buffer.h"
#include "decode.h"
#include "pushparse.h"
#include "suite/heap.h"

namespace pushparse {

// Where the document stands.
enum class Stage {
  start,  // nothing scanned: an XML declaration may come
  prolog,  // before the root element
  content,  // inside the root element
  epilog,  // after the root element
};

// How the encoding was decided, which the XML declaration must agree with.
enum class EncodingSource { none, argument, utf8_mark, utf16_mark };

}  // namespace pushparse

struct XML_ParserStruct {
  void *user_data = nullptr;
  XML_StartElementHandler on_start = nullptr;
  XML_EndElementHandler on_end = nullptr;
  XML_CharacterDataHandler on_text = nullptr;

  // Encoding: decided from the argument, a byte-order mark or the declaration; bytes wait in `raw` until then.
  bool encoding_known = false;
  pushparse::EncodingSource encoding_source = pushparse::EncodingSource::none;
  pushparse::Decoder decoder;
  pushparse::ByteBuffer raw;

  // Decoded UTF-8 from `scan_at` on is not scanned yet; the bytes before it are dropped between chunks.
  pushparse::ByteBuffer text;
  size_t scan_at = 0;
  // Positions: `line` and `column` hold where text[counted] stands; `event_at` is the offset of the event or
  // error being reported, counted up to when asked (events only move forward, so counting stays linear).
  size_t counted = 0;
  unsigned long line = 1, column = 0;
  size_t event_at = 0;

  // The unscanned text the last scan stopped at, unfinished (0: it did not stop early). Scanning again is
  // put off until that text has doubled or a byte that ends a construct ('>', ';') has come, so that a long
  // construct arriving in small chunks is not read again and again from its start.
  size_t waiting_length = 0;

  // A comment, CDATA section or processing instruction that ran past the text: how far from its start its
  // closing delimiter is known to be absent (0: not searched), so that the next chunk searches only on.
  size_t close_searched = 0;
  // A start tag that ran past the text: how far from its start it is read (0: not inside one), how much of
  // attribute_bytes and attribute_offsets that part filled, and the quote of the value it stopped in (0: none).
  size_t tag_resume = 0;
  size_t tag_resume_bytes = 0, tag_resume_offsets = 0;
  char tag_resume_quote = 0;
  // Inside a document type declaration's internal subset that ran past the text: how far from the
  // declaration's start it is read (0: not inside one), so that the next chunk goes on from there.
  size_t subset_resume = 0;

  pushparse::Stage stage = pushparse::Stage::start;
  bool seen_doctype = false;
  bool finished = false;
  XML_Error error = XML_ERROR_NONE;

  // Character data collected since the last tag.
  pushparse::ByteBuffer pending_text;
  // The names of the open elements, each zero-terminated, and where each starts.
  pushparse::ByteBuffer open_names;
  suite::growable<size_t> open_starts;
  // The current start tag's names and values (zero-terminated) and the pointers handed to the callback.
  pushparse::ByteBuffer attribute_bytes;
  suite::growable<size_t> attribute_offsets;
  suite::growable<const char *> attribute_pointers;
  suite::growable<uint32_t> attribute_slots;  // duplicate check of many attributes: a hash of indices
};

namespace pushparse {

// Scans the decoded text as far as it goes. `at_end` says no more text will come (the final chunk, or an
// encoding error right after it); then an unfinished construct is an error. False once an error is set.
bool scan(XML_ParserStruct &p, bool at_end);

// Brings `line` and `column` forward to text offset `to` (at least `counted`).
void count_position(XML_ParserStruct &p, size_t to);

}  // namespace pushparse
