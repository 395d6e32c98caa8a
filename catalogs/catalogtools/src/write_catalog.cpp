// How a whole catalog reaches a file: the output formats, refusals of what a format cannot hold, the choice of
// plain, terminal-coloured or HTML output, the style file, the page width and the two sorts.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lingo.h"
#include "suite/installed.h"

// The data folder as the install layout places it, from the folder the library is installed in.
#ifndef CATALOGTOOLS_DATADIR_FROM_LIBDIR
#define CATALOGTOOLS_DATADIR_FROM_LIBDIR "../share/lingo"
#endif

// Prints a catalog with the print function of an output format, after checking what the format can
// hold. msgdomain_list_print is the centre: it leaves early when there is nothing but headers,
// reports what the format lacks, then picks a terminal-styled, an HTML or a plain stream from
// color_mode and the destination. The colour mode, style name and page width are process-wide
// settings, so they have to be set before printing. The two sorts reorder a catalog in place and
// do not depend on the printing.
const catalog_output_format output_format_po = {msgdomain_list_print_po, false, true, true, true, true, false, false};

int color_mode = color_tty;
bool color_test_mode = false;
const char *style_file_name = nullptr;
// In columns. message_page_width_set keeps it at 20 or more, with INT_MAX standing for no limit.
static size_t page_width = 79;

// Returns true for a bad argument, which is named on stderr, and false when the option was
// accepted. A null argument, the option without a value, counts as yes. The word test leaves
// color_mode alone and sets color_test_mode.
bool handle_color_option(const char *option) {
  if (option == nullptr) {
    color_mode = color_yes;
    return false;
  }
  struct word {
    const char *text;
    int mode;
  };
  static const word words[] = {{"never", color_no},   {"no", color_no},   {"auto", color_tty}, {"tty", color_tty},
                               {"always", color_yes}, {"yes", color_yes}, {"html", color_html}};
  for (const word &w : words)
    if (strcmp(option, w.text) == 0) {
      color_mode = w.mode;
      return false;
    }
  if (strcmp(option, "test") == 0) {
    color_test_mode = true;
    return false;
  }
  fprintf(stderr, "invalid --color argument: %s\n", option);
  return true;
}

// Keeps the pointer, not a copy, so the string has to outlive the printing.
void handle_style_option(const char *option) { style_file_name = option; }

// Resolved names live for the process, like the setting that holds them.
static const char *intern_style_name(char *name) {
  const char *kept = intern_file_name(name);
  free(name);
  return kept;
}

static bool file_exists(const char *name) {
  struct stat st;
  return stat(name, &st) == 0;
}

// The built-in data folder, found once; the working folder when the library's own cannot be told.
static const char *builtin_data_dir() {
  // Both variables are static, so the folder is looked up on the first call and later calls return
  // the same buffer.
  static char dir[PATH_MAX];
  static const bool found = suite::installed_folder(reinterpret_cast<const void *>(&style_file_prepare),
                                                    CATALOGTOOLS_DATADIR_FROM_LIBDIR, dir, sizeof dir);
  return found ? dir : ".";
}

// A bare name found neither here nor in the styles directory stays as it is.
static const char *style_file_lookup(const char *name) {
  // A name with a slash, a backslash or a drive letter such as c: in front is a path and is taken
  // as given, without a test that it exists.
  if (strchr(name, '/') != nullptr || strchr(name, '\\') != nullptr ||
      (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':'))
    return name;
  // The working folder wins over the styles directory, so a local file hides an installed one of
  // the same name.
  if (file_exists(name)) return name;
  char *styles = concatenated_filename(builtin_data_dir(), "styles", nullptr);
  char *joined = concatenated_filename(styles, name, nullptr);
  free(styles);
  if (file_exists(joined)) return intern_style_name(joined);
  free(joined);
  return name;
}

// Settles style_file_name in a fixed order: the option, then PO_STYLE, then the default style
// under LINGODATADIR or the built-in folder. An empty variable counts as unset. A later call finds
// the name set and just looks it up again.
void style_file_prepare(void) {
  if (style_file_name != nullptr) {
    style_file_name = style_file_lookup(style_file_name);
    return;
  }
  const char *env = getenv("PO_STYLE");
  if (env != nullptr && *env != '\0') {
    // The value is copied and interned first, because the memory getenv returns can change when
    // the environment is changed.
    style_file_name = style_file_lookup(intern_style_name(xstrdup(env)));
    return;
  }
  const char *datadir = getenv("LINGODATADIR");
  if (datadir == nullptr || *datadir == '\0') datadir = builtin_data_dir();
  style_file_name = intern_style_name(concatenated_filename(datadir, "styles/po-default.css", nullptr));
}

void message_page_width_set(size_t width) {
  if (width == 0) page_width = INT_MAX;
  else if (width < 20) page_width = 20;
  else page_width = width;
}

static void fatal(const char *text) {
  po_xerror(PO_SEVERITY_FATAL_ERROR, nullptr, nullptr, kNoLine, kNoLine, false, text);
}

// errnum is a parameter, so errno is read before the calls in here can change it.
static void fatal_errno(const char *format, const char *name, int errnum) {
  char *what = xasprintf(format, name);
  char *text = xasprintf("%s: %s", what, strerror(errnum));
  fatal(text);
  free(text);
  free(what);
}

static void fatal_at(const message_ty *mp, const char *text) {
  // The program name is switched off for the one report that starts with a source position, and on
  // again after it.
  error_with_progname = false;
  po_xerror(PO_SEVERITY_FATAL_ERROR, nullptr, mp->pos.file_name, mp->pos.line_number, kNoLine, false, text);
  error_with_progname = true;
}

// False when nothing but headers would be written.
static bool has_real_messages(const msgdomain_list_ty *mdlp) {
  for (size_t k = 0; k < mdlp->nitems; ++k) {
    const message_list_ty *mlp = mdlp->item[k]->messages;
    if (mlp->nitems > 1 || (mlp->nitems == 1 && !is_header(mlp->item[0]))) return true;
  }
  return false;
}

static void refuse_what_format_lacks(const msgdomain_list_ty *mdlp, catalog_output_format_ty syntax) {
  if (!syntax->supports_multiple_domains && mdlp->nitems > 1) {
    fatal(syntax->alternative_is_po ? _("Cannot output multiple translation domains into a single file with the "
                                        "specified output format. Try using PO file syntax instead.")
                                    : _("Cannot output multiple translation domains into a single file with the "
                                        "specified output format."));
    return;
  }
  // Finds the first message in catalog order for which the test holds, so that the report can
  // point at a source position; null when there is none.
  auto first_with = [&](bool (*has)(const message_ty *)) -> const message_ty * {
    for (size_t k = 0; k < mdlp->nitems; ++k) {
      const message_list_ty *mlp = mdlp->item[k]->messages;
      for (size_t j = 0; j < mlp->nitems; ++j)
        if (has(mlp->item[j])) return mlp->item[j];
    }
    return nullptr;
  };
  if (!syntax->supports_contexts)
    if (const message_ty *mp = first_with([](const message_ty *m) { return m->msgctxt != nullptr; }))
      fatal_at(mp, _("message catalog has context dependent translations, but the output format does not support "
                     "them."));
  if (!syntax->supports_plurals)
    if (const message_ty *mp = first_with([](const message_ty *m) { return m->msgid_plural != nullptr; }))
      fatal_at(mp, syntax->alternative_is_java_class
                       ? _("message catalog has plural form translations, but the output format does not support "
                           "them. Try generating a Java class using \"brindle --java\", instead of a properties file.")
                       : _("message catalog has plural form translations, but the output format does not support "
                           "them."));
}

void msgdomain_list_print(msgdomain_list_ty *mdlp, const char *filename, catalog_output_format_ty output_syntax,
                          bool force, bool debug) {
  // Without force, a catalog of headers alone ends here before a file is opened, so an existing
  // file of that name stays untouched.
  if (!force && !has_real_messages(mdlp)) return;
  refuse_what_format_lacks(mdlp, output_syntax);
  bool to_stdout = filename == nullptr || strcmp(filename, "-") == 0 || strcmp(filename, "/dev/stdout") == 0;
#ifndef CATALOG_ACCESS_BUILD
  // color_tty leads here just for standard output on a terminal, so a named file gets terminal
  // styling only when color_yes asks for it. The HTML mode is handled further down.
  if (output_syntax->supports_color &&
      (color_mode == color_yes || (color_mode == color_tty && to_stdout && isatty(STDOUT_FILENO)))) {
    int fd;
    const char *display_name;
    if (to_stdout) {
      fd = STDOUT_FILENO;
      display_name = _("standard output");
    } else {
      fd = open(filename, O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0) {
        fatal_errno(_("cannot create output file \"%s\""), filename, errno);
        return;
      }
      display_name = filename;
    }
    style_file_prepare();
    ostream_t stream = reinterpret_cast<ostream_t>(term_styled_ostream_create(fd, display_name, style_file_name));
    // Falls back to an unstyled stream on the same descriptor when no styled one could be made, so
    // the catalog is still written.
    if (stream == nullptr) stream = reinterpret_cast<ostream_t>(fd_ostream_create(fd, display_name, true));
    output_syntax->print(mdlp, stream, page_width, debug);
    // The stream writes through fd, so it has to be released before fd is closed. The result of
    // close is checked because some write failures surface only there.
    ostream_free(stream);
    if (close(fd) < 0) fatal_errno(_("error while writing \"%s\" file"), display_name, errno);
    return;
  }
#endif
  FILE *fp;
  const char *display_name;
  if (to_stdout) {
    fp = stdout;
    display_name = _("standard output");
  } else {
    fp = fopen(filename, "w");
    if (fp == nullptr) {
      fatal_errno(_("cannot create output file \"%s\""), filename, errno);
      return;
    }
    display_name = filename;
  }
  ostream_t file_stream = reinterpret_cast<ostream_t>(file_ostream_create(fp));
#ifndef CATALOG_ACCESS_BUILD
  if (output_syntax->supports_color && color_mode == color_html) {
    msgdomain_list_ty *copy = nullptr;
    msgdomain_list_ty *shown = mdlp;
    // The encodings are compared as pointers, so the field must hold the canonical constant
    // itself. The conversion works on a copy, so that the caller's catalog keeps its own encoding.
    if (mdlp->encoding != po_charset_utf8) {
      copy = msgdomain_list_copy(mdlp, 0);
      // Copies of messages are never obsolete; the page must show the catalog as it is.
      for (size_t k = 0; k < mdlp->nitems; ++k)
        for (size_t j = 0; j < mdlp->item[k]->messages->nitems; ++j)
          copy->item[k]->messages->item[j]->obsolete = mdlp->item[k]->messages->item[j]->obsolete;
      shown = iconv_msgdomain_list(copy, po_charset_utf8, false, nullptr);
    }
    style_file_prepare();
    ostream_t html = reinterpret_cast<ostream_t>(html_styled_ostream_create(file_stream, style_file_name));
    output_syntax->print(shown, html, page_width, debug);
    ostream_free(html);
    if (copy != nullptr) msgdomain_list_free(copy);
  } else
#endif
  {
    output_syntax->print(mdlp, file_stream, page_width, debug);
  }
  ostream_free(file_stream);
  // Output through stdio is buffered, so a full disk may show only at this point.
  if (fwriteerror(fp) != 0) fatal_errno(_("error while writing \"%s\" file"), display_name, errno);
}

// ---- Sorts.

static int cmp_by_msgid(const void *a, const void *b) {
  return strcmp(msgid_of(*static_cast<message_ty *const *>(a)), msgid_of(*static_cast<message_ty *const *>(b)));
}

static int cmp_filepos(const void *a, const void *b) {
  const filepos_ty *x = static_cast<const filepos_ty *>(a), *y = static_cast<const filepos_ty *>(b);
  int c = strcmp(x->file_name, y->file_name);
  if (c != 0) return c;
  // Comparing instead of subtracting keeps a large difference from overflowing or being cut when
  // it is turned into an int.
  return x->line_number < y->line_number ? -1 : x->line_number > y->line_number ? 1 : 0;
}

static int cmp_by_filepos(const void *a, const void *b) {
  const message_ty *x = *static_cast<message_ty *const *>(a), *y = *static_cast<message_ty *const *>(b);
  // The result is -1, 0 or 1: a message without references sorts before one that has them, and two
  // without compare equal. The test also protects the use of filepos[0] below.
  if (x->filepos_count == 0 || y->filepos_count == 0) return (x->filepos_count != 0) - (y->filepos_count != 0);
  int c = cmp_filepos(&x->filepos[0], &y->filepos[0]);
  return c != 0 ? c : strcmp(msgid_of(x), msgid_of(y));
}

void msgdomain_list_sort_by_msgid(msgdomain_list_ty *mdlp) {
  for (size_t k = 0; k < mdlp->nitems; ++k) {
    message_list_ty *mlp = mdlp->item[k]->messages;
    if (mlp->nitems > 0) qsort(mlp->item, mlp->nitems, sizeof(message_ty *), cmp_by_msgid);
  }
}

void msgdomain_list_sort_by_filepos(msgdomain_list_ty *mdlp) {
  for (size_t k = 0; k < mdlp->nitems; ++k) {
    message_list_ty *mlp = mdlp->item[k]->messages;
    // The references inside a message are sorted first, because cmp_by_filepos looks at filepos[0]
    // alone. A message with b.c:5 and a.c:9 is then placed by a.c:9.
    for (size_t j = 0; j < mlp->nitems; ++j)
      if (mlp->item[j]->filepos_count > 1)
        qsort(mlp->item[j]->filepos, mlp->item[j]->filepos_count, sizeof(filepos_ty), cmp_filepos);
    if (mlp->nitems > 0) qsort(mlp->item, mlp->nitems, sizeof(message_ty *), cmp_by_filepos);
  }
}
