// HTML output: html_ostream escapes UTF-8 text, turns newlines into line breaks and wraps text in nested
// spans that open and close lazily, only around text actually written; html_styled_ostream writes a
// whole document, the style sheet copied inline, with style classes as spans.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ostream_classes.h"
#include "suite/regular_file.h"
#include "system/read_pieces.h"
#include "vernac.h"

namespace {

const typeinfo_t *const html_ostream_superclasses[3] = {&html_ostream_typeinfo, &ostream_typeinfo, nullptr};
const typeinfo_t *const html_styled_ostream_superclasses[4] = {&html_styled_ostream_typeinfo, &styled_ostream_typeinfo,
                                                               &ostream_typeinfo, nullptr};

html_ostream_t H(ostream_t s) { return reinterpret_cast<html_ostream_t>(s); }

void write_str(ostream_t destination, const char *s) { ostream_write_mem(destination, s, strlen(s)); }

// Output gathered into large writes to the destination, in order.
struct out_buffer {
  ostream_t destination;
  size_t used = 0;
  char data[4096];

  explicit out_buffer(ostream_t d) : destination(d) {}
  ~out_buffer() { flush(); }
  void put(const char *s, size_t n) {
    if (used + n > sizeof data) flush();
    if (n > sizeof data) {
      ostream_write_mem(destination, s, n);
      return;
    }
    memcpy(data + used, s, n);
    used += n;
  }
  void put(const char *s) { put(s, strlen(s)); }
  void flush() {
    if (used > 0) ostream_write_mem(destination, data, used);
    used = 0;
  }
};

const char *entry(html_ostream_t stream, size_t i) {
  return static_cast<const char *>(gl_list_get_at(stream->class_stack, i));
}

void remove_entry(html_ostream_t stream, size_t i) {
  free(const_cast<char *>(entry(stream, i)));
  gl_list_remove_at(stream->class_stack, i);
}

// Opens the spans the caller has begun and closes those the caller has ended.
void emit(html_ostream_t stream, bool shrink, out_buffer &out) {
  size_t curr = stream->curr_class_stack_size, last = stream->last_class_stack_size;
  for (size_t i = last; i < curr; i++) {
    out.put("<span class=\"", 13);
    out.put(entry(stream, i));
    out.put("\">", 2);
  }
  for (size_t i = last; i-- > curr;) {
    out.put("</span>", 7);
    if (shrink) remove_entry(stream, i);
  }
  stream->last_class_stack_size = curr;
}

// The bytes that stand for themselves in HTML text.
struct plain_table {
  bool plain[256] = {};
  constexpr plain_table() {
    for (int c = 0x21; c <= 0x7E; c++) plain[c] = c != '"' && c != '&' && c != '<' && c != '>';
  }
};
constexpr plain_table kPlain;

bool plain_byte(unsigned char c) { return kPlain.plain[c]; }

// The HTML of a character other than a newline, into text (16 bytes); returns its length.
size_t escape(ucs4_t uc, char *text) {
  const char *entity = nullptr;
  switch (uc) {
    case '"': entity = "&quot;"; break;
    case '&': entity = "&amp;"; break;
    case '<': entity = "&lt;"; break;
    case '>': entity = "&gt;"; break;
    case ' ': entity = "&nbsp;"; break;
    default:
      if (uc >= 0x21 && uc <= 0x7E) {
        text[0] = static_cast<char>(uc);
        return 1;
      }
      return static_cast<size_t>(snprintf(text, 16, "&#%u;", uc));
  }
  size_t n = strlen(entity);
  memcpy(text, entity, n);
  return n;
}

// The bytes the character at p needs before it can be decoded: a byte that cannot start a sequence, or a
// sequence already broken, is decoded at once (as U+FFFD), so that no text after it waits for more.
size_t bytes_needed(const unsigned char *p, size_t have) {
  unsigned char b = p[0];
  size_t need = b < 0xC2 || b > 0xF4 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  for (size_t i = 1; i < need && i < have; i++)
    if ((p[i] & 0xC0) != 0x80) return 1;
  return need;
}

void html_ostream__write_mem(ostream_t s, const void *data, size_t len) {
  html_ostream_t stream = H(s);
  constexpr size_t kBuffer = 2048;
  char buf[kBuffer];
  size_t have = stream->buflen;
  memcpy(buf, stream->buf, have);
  auto *in = static_cast<const char *>(data);
  out_buffer out(stream->destination);
  while (len > 0 || have > 0) {
    size_t take = len < kBuffer - have ? len : kBuffer - have;
    memcpy(buf + have, in, take);
    in += take;
    len -= take;
    have += take;
    size_t at = 0;
    while (at < have) {
      if (stream->curr_class_stack_size == stream->last_class_stack_size) {
        // A run of bytes that stand for themselves, with every span already in place.
        size_t run = at;
        const auto *bytes = reinterpret_cast<const unsigned char *>(buf);
        while (run < have && plain_byte(bytes[run])) run++;
        if (run > at) {
          out.put(buf + at, run - at);
          at = run;
          continue;
        }
        unsigned char c = static_cast<unsigned char>(buf[at]);
        if (c < 0x80 && c != '\n') {
          char text[16];
          out.put(text, escape(c, text));
          at++;
          continue;
        }
      }
      size_t need = bytes_needed(reinterpret_cast<const unsigned char *>(buf + at), have - at);
      if (have - at < need) break;
      ucs4_t uc;
      int count = u8_mbtouc(&uc, reinterpret_cast<const uint8_t *>(buf + at), have - at);
      at += static_cast<size_t>(count);
      if (uc == '\n') {
        // Line breaks stand outside every span: the caller's spans reopen before the next character.
        for (size_t i = stream->last_class_stack_size; i-- > 0;) {
          out.put("</span>", 7);
          if (i >= stream->curr_class_stack_size) remove_entry(stream, i);
        }
        stream->last_class_stack_size = 0;
        out.put("<br/>", 5);
        continue;
      }
      emit(stream, true, out);
      char text[16];
      out.put(text, escape(uc, text));
    }
    memmove(buf, buf + at, have - at);
    have -= at;
    if (len == 0) break;
  }
  memcpy(stream->buf, buf, have);
  stream->buflen = have;
}

void html_ostream__flush(ostream_t) {}

void html_ostream__free(ostream_t s) {
  html_ostream_t stream = H(s);
  stream->curr_class_stack_size = 0;
  {
    out_buffer out(stream->destination);
    emit(stream, true, out);
  }
  // Spans begun but never written have names in the list too.
  while (gl_list_size(stream->class_stack) > 0) remove_entry(stream, gl_list_size(stream->class_stack) - 1);
  gl_list_free(stream->class_stack);
  free(stream);
}

html_styled_ostream_t HS(ostream_t s) { return reinterpret_cast<html_styled_ostream_t>(s); }

void html_styled_ostream__write_mem(ostream_t s, const void *data, size_t len) {
  ostream_write_mem(reinterpret_cast<ostream_t>(HS(s)->html_destination), data, len);
}
void html_styled_ostream__flush(ostream_t s) { ostream_flush(reinterpret_cast<ostream_t>(HS(s)->html_destination)); }
void html_styled_ostream__free(ostream_t s) {
  html_styled_ostream_t stream = HS(s);
  ostream_free(reinterpret_cast<ostream_t>(stream->html_destination));
  write_str(stream->destination, "</body>\n");
  write_str(stream->destination, "</html>\n");
  free(stream);
}
void html_styled_ostream__begin_use_class(styled_ostream_t s, const char *classname) {
  html_ostream__begin_span(reinterpret_cast<ostream_t>(HS(s)->html_destination), classname);
}
void html_styled_ostream__end_use_class(styled_ostream_t s, const char *classname) {
  html_ostream__end_span(reinterpret_cast<ostream_t>(HS(s)->html_destination), classname);
}

// Copies the style sheet into the document, piece by piece as it is read.
void copy_style_sheet(ostream_t destination, const char *css_filename) {
  int fd = suite::open_regular_file(css_filename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) toolbase_error(1, errno, vernac_gettext("error while opening \"%s\" for reading"), css_filename);
  read_pieces(fd, css_filename, [&](const char *buf, size_t n) { ostream_write_mem(destination, buf, n); });
  if (close(fd) < 0) toolbase_error(1, errno, vernac_gettext("error after reading \"%s\""), css_filename);
}

}  // namespace

extern "C" {

// Declared with their export attribute in toolbase.h.
const typeinfo_t html_ostream_typeinfo = {"html_ostream"};
const typeinfo_t html_styled_ostream_typeinfo = {"html_styled_ostream"};

TOOLBASE_EXPORT void html_ostream__begin_span(ostream_t s, const char *classname) {
  html_ostream_t stream = H(s);
  if (stream->curr_class_stack_size < stream->last_class_stack_size &&
      strcmp(entry(stream, stream->curr_class_stack_size), classname) != 0) {
    out_buffer out(stream->destination);
    emit(stream, true, out);
  }
  if (stream->curr_class_stack_size < stream->last_class_stack_size) {
    // The span still open in the output serves this one: no tags between end and begin of one class.
    stream->curr_class_stack_size++;
    return;
  }
  gl_list_add_last(stream->class_stack, xstrdup(classname));
  stream->curr_class_stack_size++;
}

TOOLBASE_EXPORT void html_ostream__end_span(ostream_t s, const char *classname) {
  html_ostream_t stream = H(s);
  if (stream->curr_class_stack_size == 0 || strcmp(entry(stream, stream->curr_class_stack_size - 1), classname) != 0)
    abort();  // spans ended out of order
  stream->curr_class_stack_size--;
  if (stream->curr_class_stack_size >= stream->last_class_stack_size)
    remove_entry(stream, stream->curr_class_stack_size);
}

const html_ostream_implementation html_ostream_vtable = {html_ostream_superclasses,
                                                         3,
                                                         sizeof(html_ostream_representation),
                                                         html_ostream__write_mem,
                                                         html_ostream__flush,
                                                         html_ostream__free,
                                                         html_ostream__begin_span,
                                                         html_ostream__end_span};

const styled_ostream_implementation html_styled_ostream_vtable = {html_styled_ostream_superclasses,
                                                                  4,
                                                                  sizeof(html_styled_ostream_representation),
                                                                  html_styled_ostream__write_mem,
                                                                  html_styled_ostream__flush,
                                                                  html_styled_ostream__free,
                                                                  html_styled_ostream__begin_use_class,
                                                                  html_styled_ostream__end_use_class};

TOOLBASE_EXPORT html_ostream_t html_ostream_create(ostream_t destination) {
  auto stream = static_cast<html_ostream_t>(xmalloc(sizeof(html_ostream_representation)));
  stream->vtable = &html_ostream_vtable;
  stream->destination = destination;
  stream->class_stack = gl_list_create_empty(GL_ARRAY_LIST, nullptr, nullptr, nullptr, true);
  stream->curr_class_stack_size = 0;
  stream->last_class_stack_size = 0;
  stream->buflen = 0;
  return stream;
}

TOOLBASE_EXPORT html_styled_ostream_t html_styled_ostream_create(ostream_t destination, const char *css_filename) {
  auto stream = static_cast<html_styled_ostream_t>(xmalloc(sizeof(html_styled_ostream_representation)));
  stream->vtable = &html_styled_ostream_vtable;
  stream->destination = destination;
  stream->html_destination = html_ostream_create(destination);
  write_str(destination, "<?xml version=\"1.0\"?>\n");
  write_str(destination,
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n");
  write_str(destination, "<html>\n");
  write_str(destination, "<head>\n");
  if (css_filename != nullptr) {
    write_str(destination, "<style type=\"text/css\">\n<!--\n");
    copy_style_sheet(destination, css_filename);
    write_str(destination, "-->\n</style>\n");
  }
  write_str(destination, "</head>\n");
  write_str(destination, "<body>\n");
  return stream;
}

}  // extern "C"
