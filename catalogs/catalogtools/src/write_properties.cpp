// The Java properties writer: ASCII output with "\uXXXX" escapes; entries that are the header, untranslated
// or fuzzy become "!" lines, which the reader takes as comments or hidden entries.
#include "lingo.h"

namespace {

// Appends the "\uXXXX" escapes of uc (a surrogate pair above U+FFFF).
void append_unicode_escape(char **out, ucs4_t uc) {
  static const char hex[] = "0123456789abcdef";
  auto unit = [&](unsigned u) {
    char *o = *out;
    o[0] = '\\';
    o[1] = 'u';
    for (int k = 0; k < 4; ++k) o[2 + k] = hex[(u >> (12 - 4 * k)) & 0xF];
    *out += 6;
  };
  if (uc >= 0x10000) {
    unit(0xD800 + ((uc - 0x10000) >> 10));
    unit(0xDC00 + ((uc - 0x10000) & 0x3FF));
  } else {
    unit(uc);
  }
}

// A comment in its Java form: unchanged when ASCII, else non-ASCII characters escaped.
char *java_comment(const char *s) {
  size_t length = strlen(s);
  char *result = static_cast<char *>(xnmalloc(12, length + 1));  // at most 12 output bytes per input byte
  char *out = result;
  const uint8_t *p = reinterpret_cast<const uint8_t *>(s), *end = p + length;
  while (p < end) {
    if (*p < 0x80) {
      *out++ = static_cast<char>(*p++);
      continue;
    }
    ucs4_t uc;
    p += u8_mbtouc(&uc, p, static_cast<size_t>(end - p));
    append_unicode_escape(&out, uc);
  }
  *out = '\0';
  return result;
}

void convert_comments(string_list_ty *comments) {
  if (comments == nullptr) return;
  for (size_t j = 0; j < comments->nitems; ++j) {
    if (is_ascii_string(comments->item[j])) continue;
    char *converted = java_comment(comments->item[j]);
    free(const_cast<char *>(comments->item[j]));
    comments->item[j] = converted;
  }
}

// Writes a key or value with the escapes the reader undoes.
void write_escaped(ostream_t stream, const char *s, bool is_key) {
  size_t length = strlen(s);
  const uint8_t *p = reinterpret_cast<const uint8_t *>(s), *end = p + length;
  char buf[16];
  bool first = true;
  while (p < end) {
    ucs4_t uc;
    p += u8_mbtouc(&uc, p, static_cast<size_t>(end - p));
    if (uc == ' ') {
      ostream_write_str(stream, first || is_key ? "\\ " : " ");
    } else if (uc == '\t' || uc == '\n' || uc == '\r' || uc == '\f') {
      ostream_write_str(stream, uc == '\t' ? "\\t" : uc == '\n' ? "\\n" : uc == '\r' ? "\\r" : "\\f");
    } else if (uc == '\\' || uc == '#' || uc == '!' || uc == '=' || uc == ':') {
      buf[0] = '\\';
      buf[1] = static_cast<char>(uc);
      ostream_write_mem(stream, buf, 2);
    } else if (uc >= 0x20 && uc <= 0x7E) {
      buf[0] = static_cast<char>(uc);
      ostream_write_mem(stream, buf, 1);
    } else {
      char *out = buf;
      append_unicode_escape(&out, uc);
      ostream_write_mem(stream, buf, static_cast<size_t>(out - buf));
    }
    first = false;
  }
}

}  // namespace

void msgdomain_list_print_properties(msgdomain_list_ty *mdlp, ostream_t stream, size_t page_width, bool debug) {
  message_list_ty *mlp = mdlp->nitems > 0 ? mdlp->item[0]->messages : message_list_alloc(false);
  iconv_message_list(mlp, mdlp->encoding, po_charset_utf8, nullptr);
  for (size_t j = 0; j < mlp->nitems; ++j) {
    convert_comments(mlp->item[j]->comment);
    convert_comments(mlp->item[j]->comment_dot);
  }
  bool blank_line = false;
  for (size_t j = 0; j < mlp->nitems; ++j) {
    const message_ty *mp = mlp->item[j];
    if (mp->msgid_plural != nullptr || mp->obsolete) continue;
    if (blank_line) ostream_write_str(stream, "\n");
    blank_line = true;
    message_print_comment(mp, stream);
    message_print_comment_dot(mp, stream);
    message_print_comment_filepos(mp, stream, false, page_width);
    message_print_comment_flags(mp, stream, debug);
    if (is_header(mp) || mp->msgstr[0] == '\0' || mp->is_fuzzy) ostream_write_str(stream, "!");
    write_escaped(stream, mp->msgid, true);
    ostream_write_str(stream, "=");
    write_escaped(stream, mp->msgstr, false);
    ostream_write_str(stream, "\n");
  }
  if (mdlp->nitems == 0) message_list_free(mlp, 0);
}

const catalog_output_format output_format_properties = {
    msgdomain_list_print_properties, true, false, false, false, false, true, true};
