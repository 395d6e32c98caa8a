// The NeXTstep strings-table writer: UTF-8 with a byte-order mark when anything is not ASCII; flags,
// extracted comments, references and the fuzzy translation of an entry go into comments the reader
// understands.
#include "lingo.h"

namespace {

void write_quoted(ostream_t stream, const char *s) {
  ostream_write_str(stream, "\"");
  for (const char *p = s; *p != '\0'; ++p) {
    const char *escape = *p == '\t'   ? "\\t"
                         : *p == '\n' ? "\\n"
                         : *p == '\f' ? "\\f"
                         : *p == '\r' ? "\\r"
                         : *p == '"'  ? "\\\""
                         : *p == '\\' ? "\\\\"
                                      : nullptr;
    if (escape != nullptr) ostream_write_str(stream, escape);
    else ostream_write_mem(stream, p, 1);
  }
  ostream_write_str(stream, "\"");
}

// A comment holding "*/" as line comments, the first line with its prefix.
void write_line_comments(ostream_t stream, const char *s, const char *first_prefix) {
  bool first = true;
  while (true) {
    const char *newline = strchr(s, '\n');
    size_t length = newline != nullptr ? static_cast<size_t>(newline - s) : strlen(s);
    ostream_write_str(stream, "//");
    if (first && first_prefix != nullptr) {
      ostream_write_str(stream, " ");
      ostream_write_str(stream, first_prefix);
      ostream_write_mem(stream, s, length);
    } else if (length > 0) {
      ostream_write_str(stream, " ");
      ostream_write_mem(stream, s, length);
    }
    ostream_write_str(stream, "\n");
    first = false;
    if (newline == nullptr) break;
    s = newline + 1;
  }
}

void write_entry_comments(ostream_t stream, const message_ty *mp, bool debug) {
  if (mp->comment != nullptr)
    for (size_t j = 0; j < mp->comment->nitems; ++j) {
      const char *s = mp->comment->item[j];
      if (strstr(s, "*/") != nullptr) {
        write_line_comments(stream, s, nullptr);
      } else {
        ostream_write_str(stream, "/*");
        if (s[0] != '\0' && s[0] != '\n') ostream_write_str(stream, " ");
        ostream_write_str(stream, s);
        ostream_write_str(stream, " */\n");
      }
    }
  if (mp->comment_dot != nullptr)
    for (size_t j = 0; j < mp->comment_dot->nitems; ++j) {
      const char *s = mp->comment_dot->item[j];
      if (strstr(s, "*/") != nullptr) {
        write_line_comments(stream, s, "Comment: ");
      } else {
        ostream_write_str(stream, "/* Comment: ");
        ostream_write_str(stream, s);
        ostream_write_str(stream, " */\n");
      }
    }
  for (size_t j = 0; j < mp->filepos_count; ++j) {
    const char *name = mp->filepos[j].file_name;
    while (name[0] == '.' && name[1] == '/') name += 2;
    char *line = xasprintf("/* File: %s:%ld */\n", name, static_cast<long>(mp->filepos[j].line_number));
    ostream_write_str(stream, line);
    free(line);
  }
  if (mp->is_fuzzy || mp->msgstr[0] == '\0') ostream_write_str(stream, "/* Flag: untranslated */\n");
  if (mp->obsolete) ostream_write_str(stream, "/* Flag: unmatched */\n");
  for (size_t i = 0; i < NFORMATS; ++i)
    if (significant_format_p(mp->is_format[i])) {
      ostream_write_str(stream, "/* Flag: ");
      ostream_write_str(stream, make_format_description_string(mp->is_format[i], format_language[i], debug));
      ostream_write_str(stream, " */\n");
    }
}

}  // namespace

void msgdomain_list_print_stringtable(msgdomain_list_ty *mdlp, ostream_t stream, size_t, bool debug) {
  message_list_ty *mlp = mdlp->nitems > 0 ? mdlp->item[0]->messages : message_list_alloc(false);
  iconv_message_list(mlp, mdlp->encoding, po_charset_utf8, nullptr);
  if (!is_ascii_message_list(mlp)) ostream_write_str(stream, "\xef\xbb\xbf");
  bool blank_line = false;
  for (size_t j = 0; j < mlp->nitems; ++j) {
    const message_ty *mp = mlp->item[j];
    if (mp->msgid_plural != nullptr) continue;
    if (blank_line) ostream_write_str(stream, "\n");
    blank_line = true;
    write_entry_comments(stream, mp, debug);
    write_quoted(stream, mp->msgid);
    ostream_write_str(stream, " = ");
    if (mp->msgstr[0] == '\0') {
      write_quoted(stream, mp->msgid);
    } else if (mp->is_fuzzy) {
      write_quoted(stream, mp->msgid);
      bool has_comment_end = strstr(mp->msgstr, "*/") != nullptr;
      ostream_write_str(stream, has_comment_end ? "; // = " : " /* = ");
      write_quoted(stream, mp->msgstr);
      if (!has_comment_end) ostream_write_str(stream, " */");
    } else {
      write_quoted(stream, mp->msgstr);
    }
    ostream_write_str(stream, ";\n");
  }
  if (mdlp->nitems == 0) message_list_free(mlp, 0);
}

const catalog_output_format output_format_stringtable = {
    msgdomain_list_print_stringtable, true, false, false, false, false, false, false};
