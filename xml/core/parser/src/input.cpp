// Parser inputs: their creation and release, the refill and discard rules, the UTF-8 reading of the
// character at the cursor with line and column counts, and the switch of an input to another encoding.
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "base_internal.h"
#include "parser_internal.h"
#include "quorle/uri.h"

using namespace quorle::parser;

namespace {

// Inputs are numbered across all threads.
std::atomic<int> input_serial{0};

// Bytes of a lead byte's sequence, or 0 for a byte that cannot lead one.
int utf8_length(int c) {
  // A continuation byte (0x80 to 0xBF) matches no pattern and gives 0, and so does 0xF8 or above.
  // For 0xE2 the first test gives 0xE0, not 0xC0, and the second gives 0xE0, so the answer is 3.
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 0;
}

// Indexed by sequence length: the smallest value that really needs that many bytes. The bytes E0
// 80 AF decode to 0x2F, which is below 0x800, so xmlCurrentChar rejects them as an overlong form.
constexpr int UTF8_MIN[5] = {0, 0, 0x80, 0x800, 0x10000};

// Gives new_copied_input a function of the type freeBase expects.
void free_text(xmlChar *text) { xmlFree(text); }

// The flag is read through its accessor on each call, so turning it on takes effect in the middle
// of a parse.
bool debug_entities() { return *__xmlParserDebugEntities() != 0; }

// Re-points base, cursor and end at the buffer's storage after it may have moved.
void rebase(xmlParserInput *in) {
  // The offset must be taken while base and cur still belong to the same storage; once base is
  // replaced, the old cursor has no meaning. Any other pointer a caller kept into the text is
  // stale after this.
  size_t offset = static_cast<size_t>(in->cur - in->base);
  in->base = in->buf->decoded->content;
  in->cur = in->base + offset;
  in->end = in->base + in->buf->decoded->used;
}

// Grows the current input by a chunk; pops it when it is exhausted and another lies below.
void grow_or_pop(xmlParserCtxt *ctxt) {
  // A zero at the cursor normally marks the end of the buffered text. A result of -1 (no buffer)
  // or 0 (nothing read) both lead to the pop, and xmlPopInput leaves the bottom input in place.
  if (*ctxt->input->cur == 0 && xmlParserInputGrow(ctxt->input, INPUT_CHUNK) <= 0) xmlPopInput(ctxt);
}

}  // namespace

namespace quorle::parser {

// Callers must reread ctxt->input and any text pointer afterwards, since the storage may move and
// the input may be popped.
void grow_input(xmlParserCtxt *ctxt) {
  // With progressive set, the look-ahead is not topped up here; the end-of-text check below still
  // runs.
  if (ctxt->progressive == 0 && ctxt->input->end - ctxt->input->cur < INPUT_CHUNK)
    xmlParserInputGrow(ctxt->input, INPUT_CHUNK);
  if (*ctxt->input->cur == 0 && xmlParserInputGrow(ctxt->input, INPUT_CHUNK) <= 0) xmlPopInput(ctxt);
}

// Discards read text once enough of it lies behind the cursor and little lies ahead.
// xmlParserInputShrink refills as well, so pointers into the text do not survive this call either.
void shrink(xmlParserCtxt *ctxt) {
  if (ctxt->progressive == 0 && ctxt->input->cur - ctxt->input->base > SHRINK_BEHIND &&
      ctxt->input->end - ctxt->input->cur < SHRINK_AHEAD)
    xmlParserInputShrink(ctxt->input);
  grow_or_pop(ctxt);
}

// Steps over n bytes the caller has already matched. They have to be ASCII without a line feed,
// because bytes, columns and characters are all advanced by the same n and the line is left alone.
void skip(xmlParserCtxt *ctxt, int n) {
  ctxt->input->cur += n;
  ctxt->input->col += n;
  ctxt->charCount += n;
  // The reference is handled before the end check, so that an entity pushed here becomes the input
  // which grow_or_pop looks at.
  if (*ctxt->input->cur == '%') xmlParserHandlePEReference(ctxt);
  grow_or_pop(ctxt);
}

// Advances past a character already decoded by xmlCurrentChar. A two-byte character moves the
// cursor by 2 but the column and charCount by 1. Unlike xmlNextChar it does not refill, pop or
// look for a parameter-entity reference.
void next_char_len(xmlParserCtxt *ctxt, int c, int len) {
  if (c == '\n') {
    ctxt->input->line++;
    ctxt->input->col = 1;
  } else {
    ctxt->input->col++;
  }
  ctxt->input->cur += len;
  ctxt->charCount++;
}

xmlParserInput *new_copied_input(xmlParserCtxt *ctxt, const char *buffer, int size) {
  // The extra byte holds a terminating zero, which the scanners rely on to notice the end of the
  // text.
  auto *copy = static_cast<xmlChar *>(xmlMallocAtomic(static_cast<size_t>(size) + 1));
  if (copy == nullptr) {
    xmlErrMemory(ctxt, "couldn't allocate a new input stream\n");
    return nullptr;
  }
  memcpy(copy, buffer, static_cast<size_t>(size));
  copy[size] = 0;
  xmlParserInput *in = xmlNewInputStream(ctxt);
  if (in == nullptr) {
    // The copy does not belong to an input yet, so it has to be released here.
    xmlFree(copy);
    return nullptr;
  }
  in->base = in->cur = copy;
  in->end = copy + size;
  in->length = size;
  // From here on xmlFreeInputStream releases the copy together with the input.
  in->freeBase = free_text;
  return in;
}

void detect_and_switch(xmlParserCtxt *ctxt) {
  // An encoding already set on the context wins over detection, and a text shorter than
  // DETECT_BYTES is left as it is.
  if (ctxt->encoding != nullptr || avail(ctxt) < DETECT_BYTES) return;
  xmlCharEncoding enc = xmlDetectCharEncoding(ctxt->input->cur, DETECT_BYTES);
  // CHAR_ENC_NONE is filtered out because xmlSwitchEncoding would answer it by setting the charset
  // to UTF-8.
  if (enc != CHAR_ENC_NONE) xmlSwitchEncoding(ctxt, enc);
}

// Prepares the current input as an external entity: encoding first, then the optional text
// declaration, whose bytes can be recognised only once they are decoded. Returns false when the
// declared encoding is unsupported, with the parser state set to its end.
bool start_external_entity(xmlParserCtxt *ctxt) {
  grow(ctxt);
  // CHAR_ENC_NONE is passed on here, unlike in detect_and_switch, so an entity without a
  // recognisable start sets the charset to UTF-8 instead of keeping the value of whatever was read
  // before it.
  if (avail(ctxt) >= DETECT_BYTES) xmlSwitchEncoding(ctxt, xmlDetectCharEncoding(ctxt->input->cur, DETECT_BYTES));
  // The blank at index 5 tells a declaration from a processing instruction whose target merely
  // begins with xml, such as <?xml-stylesheet.
  if (cmp(ctxt, "<?xml") && is_blank(nxt(ctxt, 5))) {
    xmlParseTextDecl(ctxt);
    if (ctxt->errorCode == XML_ERR_UNSUPPORTED_ENCODING) {
      ctxt->state = XML_PARSER_END;
      return false;
    }
  }
  return true;
}

}  // namespace quorle::parser

extern "C" {

xmlParserInputPtr xmlNewInputStream(xmlParserCtxtPtr ctxt) {
  auto *in = static_cast<xmlParserInput *>(xmlMalloc(sizeof(xmlParserInput)));
  if (in == nullptr) {
    xmlErrMemory(ctxt, "couldn't allocate a new input stream\n");
    return nullptr;
  }
  // Zeroing leaves every pointer null, which lets xmlFreeInputStream release an input that was
  // only partly filled in.
  memset(in, 0, sizeof(xmlParserInput));
  in->line = 1;
  in->col = 1;
  in->standalone = -1;
  // Relaxed order is enough: the number only has to be unique and orders no other memory.
  in->id = input_serial.fetch_add(1, std::memory_order_relaxed);
  return in;
}

// The input owns its four strings and its buffer. The text itself is released only through
// freeBase, so text borrowed from a caller or an entity outlives the input, and text inside buf
// goes with buf.
void xmlFreeInputStream(xmlParserInputPtr input) {
  if (input == nullptr) return;
  xmlFree(const_cast<char *>(input->filename));
  xmlFree(const_cast<char *>(input->directory));
  xmlFree(const_cast<xmlChar *>(input->encoding));
  xmlFree(const_cast<xmlChar *>(input->version));
  if (input->freeBase != nullptr && input->base != nullptr) input->freeBase(const_cast<xmlChar *>(input->base));
  if (input->buf != nullptr) xmlFreeParserInputBuffer(input->buf);
  xmlFree(input);
}

// On success the new input owns the buffer. If the input cannot be allocated, null is returned and
// the buffer still belongs to the caller.
xmlParserInputPtr xmlNewIOInputStream(xmlParserCtxtPtr ctxt, xmlParserInputBufferPtr input, xmlCharEncoding enc) {
  if (input == nullptr) return nullptr;
  if (debug_entities()) QUORLE_GENERIC_ERROR("new input from I/O\n");
  xmlParserInput *in = xmlNewInputStream(ctxt);
  if (in == nullptr) return nullptr;
  in->buf = input;
  in->base = in->cur = input->decoded->content;
  in->end = input->decoded->content + input->decoded->used;
  if (enc != CHAR_ENC_NONE) xmlSwitchEncoding(ctxt, enc);
  return in;
}

// The string is borrowed, not copied: freeBase stays null, and the caller must keep the string
// alive and unchanged for as long as the input uses it.
xmlParserInputPtr xmlNewStringInputStream(xmlParserCtxtPtr ctxt, const xmlChar *buffer) {
  if (buffer == nullptr) {
    err_internal(ctxt, "xmlNewStringInputStream string = NULL\n", nullptr);
    return nullptr;
  }
  if (debug_entities()) QUORLE_GENERIC_ERROR("new fixed input: %.30s\n", buffer);
  xmlParserInput *in = xmlNewInputStream(ctxt);
  if (in == nullptr) return nullptr;
  in->base = in->cur = buffer;
  // With no buffer behind the text, a nonzero length is what tells xmlSwitchInputEncoding that
  // there is text it can move into one.
  in->length = xmlStrlen(buffer);
  in->end = buffer + in->length;
  return in;
}

// Opens an entity for reading. One with content is read in place from memory; an external parsed
// entity without content is loaded through its URI and external identifier. The remaining kinds
// without content are reported and give null.
xmlParserInputPtr xmlNewEntityInputStream(xmlParserCtxtPtr ctxt, xmlEntityPtr entity) {
  if (entity == nullptr) {
    err_internal(ctxt, "xmlNewEntityInputStream entity = NULL\n", nullptr);
    return nullptr;
  }
  if (debug_entities()) QUORLE_GENERIC_ERROR("new input from entity: %s\n", entity->name);
  if (entity->content == nullptr) {
    switch (entity->entityType) {
      case XML_EXTERNAL_GENERAL_PARSED_ENTITY:
      case XML_EXTERNAL_PARAMETER_ENTITY:
        return xmlLoadExternalEntity(reinterpret_cast<const char *>(entity->URI),
                                     reinterpret_cast<const char *>(entity->ExternalID), ctxt);
      case XML_INTERNAL_GENERAL_ENTITY:
        err_internal(ctxt, "Internal entity %s without content !\n", entity->name);
        break;
      // An unparsed entity holds data that is not XML, so it is refused instead of loaded.
      case XML_EXTERNAL_GENERAL_UNPARSED_ENTITY: err_internal(ctxt, "Cannot parse entity %s\n", entity->name); break;
      case XML_INTERNAL_PARAMETER_ENTITY:
        err_internal(ctxt, "Internal parameter entity %s without content !\n", entity->name);
        break;
      case XML_INTERNAL_PREDEFINED_ENTITY:
        err_internal(ctxt, "Predefined entity %s without content !\n", entity->name);
        break;
    }
    return nullptr;
  }
  xmlParserInput *in = xmlNewInputStream(ctxt);
  if (in == nullptr) return nullptr;
  if (entity->URI != nullptr) {
    // A copy is needed because xmlFreeInputStream releases filename, while the URI belongs to the
    // entity.
    in->filename = reinterpret_cast<char *>(xmlStrdup(entity->URI));
    if (in->filename == nullptr) {
      xmlFreeInputStream(in);
      xmlErrMemory(ctxt, nullptr);
      return nullptr;
    }
  }
  // The content is borrowed, so the entity must outlive this input. The end comes from
  // contentLength, not from a search for the terminator.
  in->base = in->cur = entity->content;
  in->length = entity->contentLength;
  in->end = entity->content + entity->contentLength;
  return in;
}

xmlParserInputPtr xmlNewInputFromFile(xmlParserCtxtPtr ctxt, const char *filename) {
  if (ctxt == nullptr) return nullptr;
  if (filename == nullptr) {
    __xmlLoaderErr(ctxt, "failed to load external entity: NULL filename \n", nullptr);
    return nullptr;
  }
  if (debug_entities()) QUORLE_GENERIC_ERROR("new input from file: %s\n", filename);
  // No encoding is chosen at this point; the bytes arrive undecoded, and a later switch attaches a
  // decoder.
  xmlParserInputBufferPtr buf = xmlParserInputBufferCreateFilename(filename, CHAR_ENC_NONE);
  if (buf == nullptr) {
    __xmlLoaderErr(ctxt, "failed to load external entity \"%s\"\n", filename);
    return nullptr;
  }
  xmlParserInput *in = xmlNewInputStream(ctxt);
  if (in == nullptr) {
    // The buffer is not attached to an input yet, so nothing else would release it.
    xmlFreeParserInputBuffer(buf);
    return nullptr;
  }
  in->buf = buf;
  // The caller's string is lent to the input for the HTTP check below, which may put another name
  // in its place.
  in->filename = filename;
  in = xmlCheckHTTPInput(ctxt, in);
  // Nothing is released here on null: neither the buffer nor the input is touched again.
  if (in == nullptr) return nullptr;
  const char *name = in->filename;
  // The name is detached first, so that freeing the input on the error path below cannot free the
  // caller's string.
  in->filename = nullptr;
  char *directory = xmlParserGetDirectory(name);
  xmlChar *canonical = xmlCanonicPath(reinterpret_cast<const xmlChar *>(name));
  // A pointer different from the caller's means the HTTP check replaced the name. It is released
  // once the directory and the canonical path have been derived from it.
  if (name != filename) xmlFree(const_cast<char *>(name));
  if (canonical == nullptr) {
    // The directory is not attached to the input yet and has to be freed separately.
    xmlFree(directory);
    xmlFreeInputStream(in);
    xmlErrMemory(ctxt, nullptr);
    return nullptr;
  }
  in->filename = reinterpret_cast<char *>(canonical);
  in->directory = directory;
  in->base = in->cur = buf->decoded->content;
  in->end = buf->decoded->content + buf->decoded->used;
  // The first file with a directory sets the one of the context, and later files do not change it.
  // It is a copy because the input frees its own.
  if (ctxt->directory == nullptr && directory != nullptr)
    ctxt->directory = reinterpret_cast<char *>(xmlStrdup(BAD_CAST directory));
  return in;
}

// Returns -1 for a null input, otherwise the result of inputPush. Once pushed, the input is
// released by xmlPopInput.
int xmlPushInput(xmlParserCtxtPtr ctxt, xmlParserInputPtr input) {
  if (input == nullptr) return -1;
  if (debug_entities()) {
    if (ctxt->input != nullptr && ctxt->input->filename != nullptr)
      QUORLE_GENERIC_ERROR("%s(%d): ", ctxt->input->filename, ctxt->input->line);
    QUORLE_GENERIC_ERROR("Pushing input %d : %.30s\n", ctxt->inputCount + 1, input->cur);
  }
  int ret = inputPush(ctxt, input);
  // Fills the look-ahead of the new input at once, so the scanners do not start on a nearly empty
  // buffer. This is skipped when progressive is set or the parser has stopped.
  if (ret >= 0 && ctxt->state != XML_PARSER_END && ctxt->progressive == 0 && avail(ctxt) < INPUT_CHUNK)
    xmlParserInputGrow(ctxt->input, INPUT_CHUNK);
  return ret;
}

// Drops the current input and returns the byte at the cursor of the one below. The bottom input is
// never popped; asking for that returns 0.
xmlChar xmlPopInput(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->inputCount <= 1) return 0;
  if (debug_entities()) QUORLE_GENERIC_ERROR("Popping input %d\n", ctxt->inputCount);
  xmlFreeInputStream(inputPop(ctxt));
  // The uncovered input may be at its end too, so popping goes on. With three inputs of which the
  // upper two are exhausted, one call removes both and returns the next byte of the bottom one.
  if (*ctxt->input->cur == 0 && xmlParserInputGrow(ctxt->input, INPUT_CHUNK) <= 0) return xmlPopInput(ctxt);
  return *ctxt->input->cur;
}

// Makes sure more than INPUT_CHUNK bytes lie ahead of the cursor, if the source has them. Returns
// the bytes added, 0 when nothing was added, or -1 on a read error or an input without a buffer.
// The storage may move in any of the cases that read, so callers reload their pointers from cur.
int xmlParserInputGrow(xmlParserInputPtr in, int len) {
  if (in == nullptr || len < 0) return -1;
  if (in->buf == nullptr || in->base == nullptr || in->cur == nullptr || in->buf->decoded == nullptr) return -1;
  // Without a read callback there is no source to ask, so all the text is already here. That
  // counts as 0, not as an error.
  if (in->buf->readCallback == nullptr) return 0;
  // The position is kept as an offset, since cur and base are not usable inside the loop once a
  // read has moved the storage.
  size_t used = static_cast<size_t>(in->cur - in->base);
  if (in->buf->decoded->used > used + INPUT_CHUNK) return 0;
  // A source may hand out fewer bytes than asked for (a pipe, a socket, a caller's callback): read on
  // until the scanners have their look-ahead or the source gives nothing more, so that no keyword or
  // name is cut by the end of one read.
  int total = 0;
  for (;;) {
    int ret = xmlParserInputBufferGrow(in->buf, len);
    if (ret < 0) {
      // A failed read may also have moved the storage, so the pointers are renewed before the
      // error is returned.
      rebase(in);
      return -1;
    }
    total += ret;
    // A read of 0 ends the loop at the end of the source; otherwise it would spin there for ever.
    if (ret == 0 || in->buf->decoded->used > used + INPUT_CHUNK) break;
  }
  rebase(in);
  return total;
}

// Drops text behind the cursor and, when no more than INPUT_CHUNK bytes remain in the buffer,
// reads more. Offsets measured from base are no longer valid afterwards.
void xmlParserInputShrink(xmlParserInputPtr in) {
  if (in == nullptr || in->buf == nullptr || in->base == nullptr || in->cur == nullptr || in->buf->decoded == nullptr)
    return;
  xmlBuffer *text = in->buf->decoded;
  size_t used = static_cast<size_t>(in->cur - text->content);
  if (used > INPUT_CHUNK) {
    // The last LINE_KEEP bytes before the cursor stay, so there is still some text behind it to
    // look back at.
    int removed = xmlBufferShrink(text, static_cast<unsigned int>(used - LINE_KEEP));
    if (removed > 0) {
      // consumed plus the distance from base to cur stays the byte position in the input. With the
      // cursor at 1000 and 900 bytes removed, consumed rises by 900 and the distance falls to 100.
      in->consumed += static_cast<uint32_t>(removed);
      in->cur -= removed;
    }
    in->base = text->content;
    in->end = text->content + text->used;
    if (text->used > INPUT_CHUNK) return;
  } else if (text->used > INPUT_CHUNK) {
    return;
  }
  // Reading comes after the removal, so the space just freed can be used again. The read may move
  // the storage, hence the rebase that follows.
  if (in->buf->readCallback != nullptr) xmlParserInputBufferRead(in->buf, 2 * INPUT_CHUNK);
  rebase(in);
}

// Unlike xmlParserInputShrink, this keeps nothing behind the cursor: all text before it is
// dropped, then len bytes are requested. It needs a source with a read callback and returns -1
// without one.
int xmlParserInputRead(xmlParserInputPtr in, int len) {
  if (in == nullptr || in->buf == nullptr || in->buf->decoded == nullptr || in->buf->readCallback == nullptr) return -1;
  size_t used = static_cast<size_t>(in->cur - in->buf->decoded->content);
  if (used > 0) {
    int removed = xmlBufferShrink(in->buf->decoded, static_cast<unsigned int>(used));
    if (removed > 0) {
      in->consumed += static_cast<uint32_t>(removed);
      // Once all the used bytes are removed, cur equals base, so rebase computes an offset of 0
      // and puts the cursor at the start of the buffer.
      in->cur -= removed;
    }
  }
  int ret = xmlParserInputBufferRead(in->buf, len);
  rebase(in);
  return ret;
}

// Decodes the character at the cursor without passing it; the caller moves on by *len. A carriage
// return before a line feed is the exception: there the cursor itself steps forward by one. On the
// early return *len is not written, so callers set it to 0 beforehand.
int xmlCurrentChar(xmlParserCtxtPtr ctxt, int *len) {
  if (ctxt == nullptr || len == nullptr || ctxt->input == nullptr || ctxt->state == XML_PARSER_END) return 0;
  const xmlChar *p = ctxt->input->cur;
  int c = *p;
  // Printable ASCII needs no decoding in either charset, and most markup takes this path.
  if (c >= 0x20 && c < 0x80) {
    *len = 1;
    return c;
  }
  if (ctxt->charset == CHAR_ENC_UTF8 && c >= 0x80) {
    int n = utf8_length(c);
    // 0xC0 could only start an overlong form. The equally useless 0xC1 is caught by the UTF8_MIN
    // test: C1 BF gives 0x7F, below 0x80.
    if (n == 0 || c == 0xC0) goto encoding_error;
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
    // and 4. For E2 82 AC the value goes from 2 to 0x82 to 0x20AC.
    int val = c & (0x7F >> n);
    for (int i = 1; i < n; i++) {
      // A zero inside a sequence may be the end of the buffered bytes, so more is read before the
      // sequence is judged. The pointer is then reloaded because the text may have moved.
      if (p[i] == 0) {
        xmlParserInputGrow(ctxt->input, INPUT_CHUNK);
        p = ctxt->input->cur;
      }
      if ((p[i] & 0xC0) != 0x80) goto encoding_error;
      val = (val << 6) | (p[i] & 0x3F);
    }
    if (val < UTF8_MIN[n]) goto encoding_error;
    // A well-formed sequence for a forbidden character is reported but still returned with its
    // length, so the caller can step over it.
    if (!is_char(val)) fatal_msg_int(ctxt, XML_ERR_INVALID_CHAR, "Char 0x%X out of allowed range\n", val);
    *len = n;
    return val;
  }
  *len = 1;
  // Zero is either the end of the buffered text or a real zero byte. Growing first settles which:
  // if it is still zero and lies before end, it belongs to the text and is an error.
  if (c == 0) {
    xmlParserInputGrow(ctxt->input, INPUT_CHUNK);
    p = ctxt->input->cur;
    c = *p;
    if (c == 0 && p < ctxt->input->end) {
      fatal_msg_int(ctxt, XML_ERR_INVALID_CHAR, "Char 0x%X out of allowed range\n", 0);
      return 0;
    }
  }
  // Line ends are normalised here. CR LF yields one line feed, with the cursor moved onto the LF
  // so that *len of 1 passes both bytes; a lone CR also yields a line feed. Scanners that slice
  // the raw text must allow for that extra step.
  if (c == 0x0D) {
    if (p[1] == 0x0A) {
      ctxt->input->cur++;
      ctxt->charCount++;
    }
    return 0x0A;
  }
  return c;
encoding_error:
  // With fewer than four bytes left the sequence may just be cut off. A length of 0 tells the
  // caller that no character could be read, and no error is reported.
  if (avail(ctxt) < 4) {
    *len = 0;
    return 0;
  }
  // After the report the raw byte is handed back as a character of length 1, so the caller still
  // makes progress.
  err_bad_utf8(ctxt);
  *len = 1;
  return *ctxt->input->cur;
}

// The counterpart of xmlCurrentChar for a zero-terminated string: it never reads more input and
// does not normalise line ends. A null context is allowed and means UTF-8.
int xmlStringCurrentChar(xmlParserCtxtPtr ctxt, const xmlChar *cur, int *len) {
  if (cur == nullptr || len == nullptr) return 0;
  if (ctxt == nullptr || ctxt->charset == CHAR_ENC_UTF8) {
    int c = *cur;
    if (c < 0x80) {
      *len = 1;
      return c;
    }
    int n = utf8_length(c);
    if (n != 0) {
      int val = c & (0x7F >> n);
      int i = 1;
      // The terminating zero is not a continuation byte, so a sequence cut off by the end of the
      // string stops the loop there and nothing beyond is read.
      for (; i < n && (cur[i] & 0xC0) == 0x80; i++) val = (val << 6) | (cur[i] & 0x3F);
      if (i == n) {
        if (!is_char(val)) fatal_msg_int(ctxt, XML_ERR_INVALID_CHAR, "Char 0x%X out of allowed range\n", val);
        *len = n;
        return val;
      }
    }
    // The report below prints four bytes from the cursor of the current input, so that many must
    // be available. Otherwise length 0 is returned without a report.
    if (ctxt == nullptr || ctxt->input == nullptr || avail(ctxt) < 4) {
      *len = 0;
      return 0;
    }
    char bytes[64];
    const xmlChar *b = ctxt->input->cur;
    snprintf(bytes, sizeof bytes, "Bytes: 0x%02X 0x%02X 0x%02X 0x%02X\n", b[0], b[1], b[2], b[3]);
    __xmlErrEncoding(ctxt, XML_ERR_INVALID_CHAR, "Input is not proper UTF-8, indicate encoding !\n%s", BAD_CAST bytes,
                     nullptr);
    *len = 1;
    return *cur;
  }
  *len = 1;
  // In a charset other than UTF-8 every byte is one character.
  return *cur;
}

// Moves past one character, keeping line, column and charCount, then prepares the next: it
// refills, lets a parameter-entity reference be handled and pops a finished input. Callers must
// therefore expect ctxt->input to differ afterwards.
void xmlNextChar(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr || ctxt->state == XML_PARSER_END) return;
  xmlParserInput *in = ctxt->input;
  if (ctxt->charset == CHAR_ENC_UTF8) {
    // Inside a comment an exhausted input is not popped here, so a comment does not quietly run on
    // into the input below.
    if (*in->cur == 0 && xmlParserInputGrow(in, INPUT_CHUNK) <= 0 && ctxt->state != XML_PARSER_COMMENT) {
      xmlPopInput(ctxt);
    } else {
      in = ctxt->input;
      const xmlChar *p = in->cur;
      // There is nothing to step over, for instance at the end of an input inside a comment.
      if (*p == 0) return;
      if (*p == '\n') {
        in->line++;
        in->col = 1;
      } else {
        in->col++;
      }
      int c = *p;
      if (c >= 0x80) {
        int n = utf8_length(c);
        if (n == 0 || c == 0xC0) goto encoding_error;
        int val = c & (0x7F >> n);
        for (int i = 1; i < n; i++) {
          if (p[i] == 0) {
            xmlParserInputGrow(in, INPUT_CHUNK);
            p = in->cur;
          }
          if ((p[i] & 0xC0) != 0x80) goto encoding_error;
          val = (val << 6) | (p[i] & 0x3F);
        }
        // Two-byte sequences reach no further than 0x7FF, so the surrogates, 0xFFFE, 0xFFFF and
        // values past Unicode need checking only from three bytes up. The cursor still passes the
        // character.
        if (n >= 3 && ((val >= 0xD800 && val <= 0xDFFF) || val == 0xFFFE || val == 0xFFFF || val >= 0x110000))
          fatal_msg_int(ctxt, XML_ERR_INVALID_CHAR, "Char 0x%X out of allowed range\n", val);
        in->cur += n;
      } else {
        in->cur++;
      }
      ctxt->charCount++;
      // Refilling as soon as the end is reached lets callers peek at the next byte directly.
      if (*in->cur == 0) xmlParserInputGrow(in, INPUT_CHUNK);
    }
  } else {
    // In single-byte charsets the end is judged by the end pointer, not by a zero byte.
    if (in->cur >= in->end && xmlParserInputGrow(in, INPUT_CHUNK) <= 0) return;
    if (*in->cur == '\n') {
      in->line++;
      in->col = 1;
    } else {
      in->col++;
    }
    in->cur++;
    ctxt->charCount++;
    if (*in->cur == 0) xmlParserInputGrow(in, INPUT_CHUNK);
  }
  // The reference is examined after the move, so callers see the replacement text and not the
  // percent sign wherever the handler expands it. HTML has no such references.
  if (*ctxt->input->cur == '%') {
    if (ctxt->htmlMode) return;
    xmlParserHandlePEReference(ctxt);
  }
  if (*ctxt->input->cur == 0 && xmlParserInputGrow(ctxt->input, INPUT_CHUNK) <= 0) xmlPopInput(ctxt);
  return;
encoding_error:
  err_bad_utf8(ctxt);
  // Stepping over the one bad byte keeps a caller's loop from standing still.
  ctxt->input->cur++;
}

// Writes val as UTF-8 and returns the number of bytes. No terminator is added, and out needs room
// for up to four bytes.
int xmlCopyCharMultiByte(xmlChar *out, int val) {
  if (out == nullptr) return 0;
  if (val < 0x80) {
    *out = static_cast<xmlChar>(val);
    return 1;
  }
  int bits, n;
  // bits is the shift of the next continuation byte. For 0x20AC the lead byte is E2 and bits
  // starts at 6, giving 82; then bits is 0, giving AC.
  if (val < 0x800) {
    *out = static_cast<xmlChar>(((val >> 6) & 0x1F) | 0xC0);
    bits = 0;
    n = 2;
  } else if (val < 0x10000) {
    *out = static_cast<xmlChar>(((val >> 12) & 0x0F) | 0xE0);
    bits = 6;
    n = 3;
  } else if (val < 0x110000) {
    *out = static_cast<xmlChar>(((val >> 18) & 0x07) | 0xF0);
    bits = 12;
    n = 4;
  } else {
    // Values from 0x110000 up have no UTF-8 form; nothing is written and 0 is returned.
    fatal_msg_int(nullptr, XML_ERR_INVALID_CHAR, "Internal error, xmlCopyCharMultiByte 0x%X out of bound\n", val);
    return 0;
  }
  xmlChar *p = out + 1;
  for (; bits >= 0; bits -= 6) *p++ = static_cast<xmlChar>(((val >> bits) & 0x3F) | 0x80);
  return n;
}

// The first parameter is ignored, and the length is worked out from the value alone.
int xmlCopyChar(int, xmlChar *out, int val) {
  if (out == nullptr) return 0;
  if (val >= 0x80) return xmlCopyCharMultiByte(out, val);
  *out = static_cast<xmlChar>(val);
  return 1;
}

// Skips blanks and returns how many there were. The cursor may end up in another input than the
// one it started in.
int xmlSkipBlankChars(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr || ctxt->input == nullptr) return 0;
  int res = 0;
  // With a single input outside the DTD there is nothing to pop and no parameter-entity reference
  // to expand, so a plain scan over the bytes is enough.
  if (ctxt->inputCount == 1 && ctxt->state != XML_PARSER_DTD) {
    const xmlChar *p = ctxt->input->cur;
    while (is_blank(*p) || *p == 0) {
      if (*p == 0) {
        // A grow may move the storage even when it brings nothing.
        ctxt->input->cur = p;
        int grown = xmlParserInputGrow(ctxt->input, INPUT_CHUNK);
        p = ctxt->input->cur;
        // Nothing more came: p stands on the final zero, and the cursor is left there.
        if (grown <= 0) break;
        continue;
      }
      if (*p == '\n') {
        ctxt->input->line++;
        ctxt->input->col = 1;
      }
      p++;
      res++;
    }
    ctxt->input->cur = p;
    return res;
  }
  // A parameter-entity reference counts as blanks on either side of its text, so the blank test
  // comes after popping an exhausted entity and after pushing a referenced one.
  for (;;) {
    while (is_blank(cur(ctxt)) && ctxt->state != XML_PARSER_END) {
      xmlNextChar(ctxt);
      res++;
    }
    while (cur(ctxt) == 0 && ctxt->inputCount > 1 && ctxt->state != XML_PARSER_COMMENT) xmlPopInput(ctxt);
    int c = cur(ctxt);
    if (c == '%') {
      const xmlParserInput *before = ctxt->input;
      xmlParserHandlePEReference(ctxt);
      // A changed input means the entity was pushed, and its text is tested for blanks from the
      // top of the loop. If nothing was pushed, c is still the percent sign, which ends the loop
      // below.
      if (ctxt->input != before && ctxt->state != XML_PARSER_END) continue;
    }
    // c can be a blank here when popping uncovered one, and then another round is needed.
    if (!is_blank(c) || ctxt->state == XML_PARSER_END) break;
  }
  return res;
}

// Returns 0 when the current input can be read in the given encoding and -1 when not. Encodings
// with a handler are converted to UTF-8; a few others are read without conversion.
int xmlSwitchEncoding(xmlParserCtxtPtr ctxt, xmlCharEncoding enc) {
  if (ctxt == nullptr) return -1;
  switch (enc) {
    case CHAR_ENC_ERROR:
      __xmlErrEncoding(ctxt, XML_ERR_UNKNOWN_ENCODING, "encoding unknown\n", nullptr, nullptr);
      return -1;
    case CHAR_ENC_NONE: ctxt->charset = CHAR_ENC_UTF8; return 0;
    case CHAR_ENC_UTF8:
      ctxt->charset = CHAR_ENC_UTF8;
      // The byte order mark is not part of the text, so the cursor passes its three bytes.
      if (ctxt->input != nullptr && cmp(ctxt, "\xEF\xBB\xBF")) ctxt->input->cur += 3;
      return 0;
    case CHAR_ENC_UTF16LE:
    case CHAR_ENC_UTF16BE:
      // A text labelled UTF-16 can still begin with the UTF-8 mark, which is skipped before a
      // handler is looked up.
      if (ctxt->input != nullptr && cmp(ctxt, "\xEF\xBB\xBF")) ctxt->input->cur += 3;
      break;
    default: break;
  }
  xmlCharEncodingHandlerPtr handler = xmlGetCharEncodingHandler(enc);
  if (handler != nullptr) {
    // With a decoder in place the scanners see UTF-8, whatever the source uses.
    ctxt->charset = CHAR_ENC_UTF8;
    return xmlSwitchToEncoding(ctxt, handler);
  }
  const char *unsupported = nullptr;
  switch (enc) {
    // ASCII bytes are already valid UTF-8, so no converter is needed.
    case CHAR_ENC_ASCII: ctxt->charset = CHAR_ENC_UTF8; return 0;
    case CHAR_ENC_8859_1:
    case CHAR_ENC_8859_2:
    case CHAR_ENC_8859_3:
    case CHAR_ENC_8859_4:
    case CHAR_ENC_8859_5:
    case CHAR_ENC_8859_6:
    case CHAR_ENC_8859_7:
    case CHAR_ENC_8859_8:
    case CHAR_ENC_8859_9:
      // Only Latin-1 is Latin-1 byte for byte; the others need a converter.
      if (enc != CHAR_ENC_8859_1) {
        __xmlErrEncoding(ctxt, XML_ERR_UNSUPPORTED_ENCODING, "encoding not supported %s\n", BAD_CAST "ISO-8859-x",
                         nullptr);
        return -1;
      }
      // In the document itself, not in an entity, the encoding name held by the input is recorded
      // on the context, unless one is already there.
      if (ctxt->inputCount == 1 && ctxt->encoding == nullptr && ctxt->input->encoding != nullptr)
        ctxt->encoding = xmlStrdup(ctxt->input->encoding);
      // This charset makes xmlCurrentChar and xmlNextChar take each byte as one character.
      ctxt->charset = enc;
      return 0;
    case CHAR_ENC_UCS4LE: unsupported = "USC4 little endian"; break;
    case CHAR_ENC_UCS4BE: unsupported = "USC4 big endian"; break;
    case CHAR_ENC_EBCDIC: unsupported = "EBCDIC"; break;
    case CHAR_ENC_UCS4_2143: unsupported = "UCS4 2143"; break;
    case CHAR_ENC_UCS4_3412: unsupported = "UCS4 3412"; break;
    case CHAR_ENC_UCS2: unsupported = "UCS2"; break;
    case CHAR_ENC_2022_JP: unsupported = "ISO-2022-JP"; break;
    case CHAR_ENC_SHIFT_JIS: unsupported = "Shift_JIS"; break;
    case CHAR_ENC_EUC_JP: unsupported = "EUC-JP"; break;
    default: break;
  }
  if (unsupported != nullptr)
    __xmlErrEncoding(ctxt, XML_ERR_UNSUPPORTED_ENCODING, "encoding not supported %s\n", BAD_CAST unsupported, nullptr);
  // An encoding with neither a handler nor an entry above ends here without a report.
  return -1;
}

int xmlSwitchToEncoding(xmlParserCtxtPtr ctxt, xmlCharEncodingHandlerPtr handler) {
  if (handler == nullptr || ctxt == nullptr) return -1;
  if (ctxt->input == nullptr) {
    err_internal(ctxt, "xmlSwitchToEncoding : no input\n", nullptr);
    // The handler was handed over with the call, so it is closed when there is no input to take
    // it.
    xmlCharEncCloseFunc(handler);
    return -1;
  }
  int ret = xmlSwitchInputEncoding(ctxt, ctxt->input, handler);
  ctxt->charset = CHAR_ENC_UTF8;
  return ret;
}

// Attaches the handler as decoder and converts what has been read but not yet parsed. The input
// owns the handler after a successful switch.
int xmlSwitchInputEncoding(xmlParserCtxtPtr ctxt, xmlParserInputPtr input, xmlCharEncodingHandlerPtr handler) {
  if (input == nullptr || handler == nullptr) return -1;
  if (input->buf == nullptr) {
    // The handler passes to the input: a switch that cannot happen releases it.
    if (input->length == 0) {
      err_internal(ctxt, "switching encoding : no input\n", nullptr);
      xmlCharEncCloseFunc(handler);
      return -1;
    }
    // A text held in memory is given a buffer so that its remaining bytes can be decoded.
    xmlParserInputBufferPtr buf = xmlAllocParserInputBuffer(CHAR_ENC_NONE);
    // Only the bytes from the cursor to the end are copied; what was already parsed must not be
    // decoded again.
    if (buf == nullptr || xmlBufferAdd(buf->decoded, input->cur, static_cast<int>(input->end - input->cur)) != 0) {
      if (buf != nullptr) xmlFreeParserInputBuffer(buf);
      xmlCharEncCloseFunc(handler);
      xmlErrMemory(ctxt, nullptr);
      return -1;
    }
    // Computed before base is replaced. The bytes before the cursor do not enter the new buffer,
    // so they are added to consumed to keep the byte position right.
    uint32_t consumed = input->consumed + static_cast<uint32_t>(input->cur - input->base);
    if (input->freeBase != nullptr) input->freeBase(const_cast<xmlChar *>(input->base));
    // Cleared because base will point into the buffer, which has its own release; freeing through
    // both would release it wrongly.
    input->freeBase = nullptr;
    input->buf = buf;
    input->length = 0;
    input->consumed = consumed;
    input->base = input->cur = buf->decoded->content;
    input->end = buf->decoded->content + buf->decoded->used;
  }
  xmlParserInputBufferPtr buf = input->buf;
  // Text already decoded is left alone. Replacing the decoder affects just the bytes converted
  // from now on, and the old one is closed because the buffer owned it.
  if (buf->decoder != nullptr) {
    if (buf->decoder == handler) return 0;
    xmlCharEncCloseFunc(buf->decoder);
    buf->decoder = handler;
    return 0;
  }
  buf->decoder = handler;
  // Nothing has been read yet, so later reads will go through the decoder from their first byte.
  if (buf->decoded->used == 0) return 0;
  const char *name = handler->name;
  const xmlChar *c = input->cur;
  if (name != nullptr) {
    // A byte order mark that fits the encoding is passed before conversion; left in, it would turn
    // into a character ahead of the document.
    if ((xmlStrcasecmp(BAD_CAST name, BAD_CAST "UTF-16LE") == 0 ||
         xmlStrcasecmp(BAD_CAST name, BAD_CAST "UTF-16") == 0) &&
        c[0] == 0xFF && c[1] == 0xFE)
      input->cur += 2;
    else if (xmlStrcasecmp(BAD_CAST name, BAD_CAST "UTF-16BE") == 0 && c[0] == 0xFE && c[1] == 0xFF) input->cur += 2;
    else if (xmlStrcasecmp(BAD_CAST name, BAD_CAST "UTF-8") == 0 && c[0] == 0xEF && c[1] == 0xBB && c[2] == 0xBF)
      input->cur += 3;
  }
  // The undecoded bytes from the cursor on become the raw side; decoding starts afresh.
  unsigned int dropped = static_cast<unsigned int>(input->cur - buf->decoded->content);
  // Removes the parsed bytes and any byte order mark, so that the raw side begins exactly at the
  // first byte to convert.
  xmlBufferShrink(buf->decoded, dropped);
  input->consumed += dropped;
  xmlBufferPtr fresh = xmlBufferCreate();
  if (fresh == nullptr) {
    xmlErrMemory(ctxt, nullptr);
    return -1;
  }
  if (buf->rawBytes != nullptr) xmlBufferFree(buf->rawBytes);
  // The buffer changes roles without being copied: what was taken for decoded text becomes the raw
  // bytes, and converted text goes into the fresh buffer.
  buf->rawBytes = buf->decoded;
  buf->decoded = fresh;
  buf->rawConsumed = dropped;
  unsigned int before = buf->rawBytes->used;
  // Sources that cannot be read again are decoded whole; others only up to the declaration.
  int res = (ctxt != nullptr && ctxt->htmlMode) || buf->readCallback == nullptr
                ? xmlCharEncInFunc(handler, buf->decoded, buf->rawBytes)
                : xmlCharEncFirstLine(handler, buf->decoded, buf->rawBytes);
  // The old pointers refer to what is now the raw side. They are renewed before the result is
  // checked, so the input is consistent even when an error is returned.
  input->base = input->cur = buf->decoded->content;
  input->end = buf->decoded->content + buf->decoded->used;
  if (res < 0 && res != -2) {
    err_internal(ctxt, "switching encoding: encoder error\n", nullptr);
    return -1;
  }
  // Adds the raw bytes the conversion used up. With 2 bytes dropped for a mark, 998 raw bytes
  // before and 900 after, rawConsumed becomes 2 + 98 = 100.
  buf->rawConsumed += before - buf->rawBytes->used;
  return 0;
}

}  // extern "C"
