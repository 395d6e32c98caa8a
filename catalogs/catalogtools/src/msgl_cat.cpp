// Catenation of catalog files: every entry is counted over the files that hold it, entries are selected by
// that count, and differing translations are merged into one fuzzy entry whose pieces carry a marker line
// naming their file. The result owns copies of what it takes, so the input catalogs are freed at the end
// (their charset conversion replaces the strings it converts).
#include "lingo.h"

int more_than = 0;
int less_than = 0;
bool use_first = false;
bool msgcomm_mode = false;
bool omit_header = false;

// A weak translation counts only while no good one has been seen.
static bool is_weak(const message_ty *mp) {
  return !msgcomm_mode && ((!is_header(mp) && mp->is_fuzzy) || mp->msgstr == nullptr || mp->msgstr[0] == '\0');
}

static bool is_message_selected(const message_ty *tmp) {
  if (is_header(tmp)) return !omit_header;
  int count = tmp->used < 0 ? -tmp->used : tmp->used;
  return more_than < count && count < less_than;
}

static bool is_message_needed(const message_ty *mp) {
  if (is_weak(mp)) return mp->tmp->used < 0 && is_message_selected(mp->tmp);
  return is_message_selected(mp->tmp);
}

// An entry of the result is still marked obsolete until its first needed occurrence takes it.
static bool is_message_first_needed(const message_ty *mp) {
  if (mp->tmp->obsolete && is_message_needed(mp)) {
    mp->tmp->obsolete = false;
    return true;
  }
  return false;
}

static bool is_header_entry(const message_ty *mp) { return is_header(mp) && !mp->obsolete && mp->msgstr != nullptr; }

// The messages a list drops are freed here: the predicate is asked once per message, as it may change state.
static message_predicate_ty *keep_predicate;
static message_list_ty *dropped;

static bool keep_or_drop(const message_ty *mp) {
  if (keep_predicate(mp)) return true;
  message_list_append(dropped, const_cast<message_ty *>(mp));
  return false;
}

static void keep_only(message_list_ty *mlp, message_predicate_ty *predicate) {
  keep_predicate = predicate;
  dropped = message_list_alloc(false);
  message_list_remove_if_not(mlp, keep_or_drop);
  message_list_free(dropped, 0);
  dropped = nullptr;
}

namespace {
// One input file: its catalog and, per domain, the canonical source charset (null: nothing left to convert)
// and the project named in its header (null: none), converted along with the domain's messages.
struct input_file {
  const char *name;
  msgdomain_list_ty *mdlp;
  const char **charset;
  char **project;
};
}  // namespace

static void free_inputs(input_file *inputs, size_t count) {
  for (size_t n = 0; n < count; ++n) {
    for (size_t k = 0; k < inputs[n].mdlp->nitems; ++k) free(inputs[n].project[k]);
    free(inputs[n].project);
    free(inputs[n].charset);
    msgdomain_list_free(inputs[n].mdlp);
  }
  free(inputs);
}

// Reports through the plain reporter, which ends the process unless a caller's own hook returns.
static void fail(char *text) {
  po_error(EXIT_FAILURE, 0, "%s", text);
  free(text);
}

static bool pot_placeholder(const char *file_name, const char *charset) {
  size_t len = strlen(file_name);
  return len >= 4 && strcmp(file_name + len - 4, ".pot") == 0 && strcmp(charset, "CHARSET") == 0;
}

// The canonical charset of one domain of a file; false after a failure report.
static bool source_charset(const input_file &in, size_t k, const char **result) {
  *result = nullptr;
  const message_list_ty *mlp = in.mdlp->item[k]->messages;
  if (mlp->nitems == 0) return true;
  for (size_t j = 0; j < mlp->nitems; ++j) {
    const message_ty *mp = mlp->item[j];
    if (!is_header_entry(mp)) continue;
    char *charset = header_charset(mp->msgstr);
    if (charset == nullptr) continue;
    const char *canon = po_charset_canonicalize(charset);
    if (canon == nullptr) {
      if (!pot_placeholder(in.name, charset)) {
        fail(xasprintf(_("present charset \"%s\" is not a portable encoding name"), charset));
        free(charset);
        return false;
      }
      canon = po_charset_ascii;
    }
    free(charset);
    if (*result != nullptr && *result != canon) {
      fail(xasprintf(_("two different charsets \"%s\" and \"%s\" in input file"), *result, canon));
      return false;
    }
    *result = canon;
  }
  if (*result != nullptr) return true;
  if (is_ascii_message_list(mlp)) {
    *result = po_charset_ascii;
  } else if (in.mdlp->encoding != nullptr) {
    *result = in.mdlp->encoding;
  } else {
    fail(k == 0 ? xasprintf(_("input file `%s' doesn't contain a header entry with a charset specification"), in.name)
                : xasprintf(_("domain \"%s\" in input file `%s' doesn't contain a header entry with a charset "
                              "specification"),
                            in.mdlp->item[k]->domain, in.name));
    return false;
  }
  return true;
}

// The Project-Id-Version value of the domain's first header that has the field, as a new string; null when
// there is none or it is empty.
static char *project_of(const input_file &in, size_t k) {
  const message_list_ty *mlp = in.mdlp->item[k]->messages;
  for (size_t j = 0; j < mlp->nitems; ++j) {
    const message_ty *mp = mlp->item[j];
    if (!is_header_entry(mp)) continue;
    const char *field = strstr(mp->msgstr, "Project-Id-Version:");
    if (field == nullptr) continue;
    const char *value = field + strlen("Project-Id-Version:");
    while (*value == ' ') ++value;
    size_t len = strcspn(value, "\n");
    if (len == 0) return nullptr;
    auto *project = static_cast<char *>(xmalloc(len + 1));
    memcpy(project, value, len);
    project[len] = '\0';
    return project;
  }
  return nullptr;
}

// "base name[:domain][ (project)]" for the marker lines.
static char *identification(const input_file &in, size_t k) {
  const char *base = tarn_basename(in.name);
  const char *domain = in.mdlp->item[k]->domain;
  const char *project = in.project[k];
  if (k > 0)
    return project != nullptr ? xasprintf("%s:%s (%s)", base, domain, project) : xasprintf("%s:%s", base, domain);
  return project != nullptr ? xasprintf("%s (%s)", base, project) : xasprintf("%s", base);
}

static void count_occurrences(input_file *inputs, size_t count, msgdomain_list_ty *result) {
  for (size_t n = 0; n < count; ++n)
    for (size_t k = 0; k < inputs[n].mdlp->nitems; ++k) {
      msgdomain_ty *mdp = inputs[n].mdlp->item[k];
      message_list_ty *entries = msgdomain_list_sublist(result, mdp->domain, true);
      for (size_t j = 0; j < mdp->messages->nitems; ++j) {
        message_ty *mp = mdp->messages->item[j];
        message_ty *tmp = message_list_search(entries, mp->msgctxt, mp->msgid);
        if (tmp == nullptr) {
          tmp = message_alloc(mp->msgctxt != nullptr ? xstrdup(mp->msgctxt) : nullptr, xstrdup(mp->msgid),
                              mp->msgid_plural, nullptr, 0, &mp->pos);
          tmp->is_fuzzy = true;
          tmp->do_wrap = wrap_yes;
          tmp->obsolete = true;
          message_list_append(entries, tmp);
        }
        if (is_weak(mp)) {
          if (tmp->used <= 0) tmp->used--;
        } else {
          tmp->used = tmp->used < 0 ? 1 : tmp->used + 1;
        }
        mp->tmp = tmp;
      }
    }
}

static void replace(const char **field, const char *value) {
  free(const_cast<char *>(*field));
  *field = value != nullptr ? xstrdup(value) : nullptr;
}

static void take_translation(message_ty *t, const message_ty *m) {
  free(const_cast<char *>(t->msgstr));
  t->msgstr = m->msgstr != nullptr ? static_cast<const char *>(xmemdup(m->msgstr, m->msgstr_len)) : nullptr;
  t->msgstr_len = m->msgstr_len;
  t->pos = m->pos;
}

// The entry was made from the first occurrence, which may have been dropped or converted since: the plural
// comes from the first message the entry takes, which is in the result's charset.
static void take_plural(message_ty *t, const message_ty *m) {
  if (t->msgid_plural != nullptr && m->msgid_plural != nullptr) replace(&t->msgid_plural, m->msgid_plural);
}

static void take_previous(message_ty *t, const message_ty *m) {
  replace(&t->prev_msgctxt, m->prev_msgctxt);
  replace(&t->prev_msgid, m->prev_msgid);
  replace(&t->prev_msgid_plural, m->prev_msgid_plural);
}

static void append_comments(message_ty *t, const string_list_ty *comments) {
  for (size_t i = 0; comments != nullptr && i < comments->nitems; ++i) message_comment_append(t, comments->item[i]);
}

static void append_comments_dot(message_ty *t, const string_list_ty *comments) {
  for (size_t i = 0; comments != nullptr && i < comments->nitems; ++i) message_comment_dot_append(t, comments->item[i]);
}

// One needed input message m goes into its entry t; a merged entry only collects m as an alternative.
static void fill_entry(message_ty *t, const message_ty *m, const char *id) {
  if (use_first || t->used == 1 || t->used == -1) {
    take_translation(t, m);
    take_plural(t, m);
    append_comments(t, m->comment);
    append_comments_dot(t, m->comment_dot);
    message_comment_fileposes(t, m->filepos, m->filepos_count);
    t->is_fuzzy = m->is_fuzzy;
    memcpy(t->is_format, m->is_format, sizeof t->is_format);
    t->do_wrap = m->do_wrap;
    take_previous(t, m);
    t->obsolete = m->obsolete;
  } else if (msgcomm_mode) {
    if (t->msgstr == nullptr) {
      take_translation(t, m);
      take_plural(t, m);
      t->is_fuzzy = m->is_fuzzy;
      take_previous(t, m);
    }
    if (t->comment == nullptr) append_comments(t, m->comment);
    if (t->comment_dot == nullptr) append_comments_dot(t, m->comment_dot);
    message_comment_fileposes(t, m->filepos, m->filepos_count);
    for (size_t i = 0; i < NFORMATS; ++i)
      if (t->is_format[i] == undecided) t->is_format[i] = m->is_format[i];
    if (t->do_wrap == wrap_undecided) t->do_wrap = m->do_wrap;
    t->obsolete = false;
  } else {
    if (t->alternative_count == 0) {
      t->pos = m->pos;
      take_plural(t, m);
    }
    t->alternative = static_cast<struct altstr *>(
        xrealloc(t->alternative, (static_cast<size_t>(t->alternative_count) + 1) * sizeof(struct altstr)));
    struct altstr &alt = t->alternative[t->alternative_count++];
    alt.msgstr = m->msgstr != nullptr ? m->msgstr : "";
    alt.msgstr_len = m->msgstr != nullptr ? m->msgstr_len : 1;
    alt.msgstr_end = alt.msgstr + alt.msgstr_len;
    alt.comment = m->comment;
    alt.comment_dot = m->comment_dot;
    alt.id = xasprintf("#-#-#-#-#  %s  #-#-#-#-#", id);
    message_comment_fileposes(t, m->filepos, m->filepos_count);
    if (!m->is_fuzzy) t->is_fuzzy = false;
    for (size_t i = 0; i < NFORMATS; ++i) {
      if (m->is_format[i] == yes) t->is_format[i] = yes;
      else if (m->is_format[i] == no && t->is_format[i] == undecided) t->is_format[i] = no;
    }
    if (m->do_wrap == wrap_no) t->do_wrap = wrap_no;
    if (!m->obsolete) t->obsolete = false;
  }
}

// The translations of the alternatives, form by form, each piece under its marker line.
static void merge_translations(message_ty *t) {
  struct altstr *alts = t->alternative;
  int count = t->alternative_count;
  bool all_same = true;
  for (int i = 1; i < count && all_same; ++i)
    all_same = alts[i].msgstr_len == alts[0].msgstr_len &&
               memcmp(alts[i].msgstr, alts[0].msgstr, alts[0].msgstr_len) == 0;
  if (all_same) {
    t->msgstr = static_cast<const char *>(xmemdup(alts[0].msgstr, alts[0].msgstr_len));
    t->msgstr_len = alts[0].msgstr_len;
    return;
  }
  // Each form costs at most a newline, its marker line and its text; each pass adds a zero byte.
  size_t size = 1;
  for (int i = 0; i < count; ++i) {
    size_t forms = 1;
    for (size_t b = 0; b < alts[i].msgstr_len; ++b) forms += alts[i].msgstr[b] == '\0';
    size += alts[i].msgstr_len + forms * (strlen(alts[i].id) + 3);
  }
  char *out = static_cast<char *>(xmalloc(size));
  size_t pos = 0;
  for (;;) {
    bool any_left = false;
    for (int i = 0; i < count; ++i) any_left |= alts[i].msgstr < alts[i].msgstr_end;
    if (!any_left) break;
    for (int i = 0; i < count; ++i) {
      struct altstr &alt = alts[i];
      if (alt.msgstr >= alt.msgstr_end) continue;
      if (pos > 0 && out[pos - 1] != '\0' && out[pos - 1] != '\n') out[pos++] = '\n';
      size_t id_len = strlen(alt.id);
      memcpy(out + pos, alt.id, id_len);
      pos += id_len;
      out[pos++] = '\n';
      size_t left = static_cast<size_t>(alt.msgstr_end - alt.msgstr);
      size_t form_len = strnlen(alt.msgstr, left);
      memcpy(out + pos, alt.msgstr, form_len);
      pos += form_len;
      alt.msgstr += form_len < left ? form_len + 1 : form_len;
    }
    out[pos++] = '\0';
  }
  t->msgstr = out;
  t->msgstr_len = pos;
  t->is_fuzzy = true;
}

// Comment lists of the alternatives: one shared list as it is, otherwise each list under its marker line.
static void merge_comments(message_ty *t, string_list_ty *altstr::*list, void (*append)(message_ty *, const char *)) {
  const struct altstr *alts = t->alternative;
  bool all_same = true;
  for (int i = 0; i < t->alternative_count && all_same; ++i)
    all_same = alts[i].*list != nullptr && string_list_equal(alts[i].*list, alts[0].*list);
  for (int i = 0; i < t->alternative_count; ++i) {
    const string_list_ty *comments = alts[i].*list;
    if (comments == nullptr) continue;
    if (!all_same) append(t, alts[i].id);
    for (size_t c = 0; c < comments->nitems; ++c) append(t, comments->item[c]);
    if (all_same) break;
  }
}

static void merge_alternatives(msgdomain_list_ty *result) {
  for (size_t k = 0; k < result->nitems; ++k) {
    message_list_ty *mlp = result->item[k]->messages;
    for (size_t j = 0; j < mlp->nitems; ++j) {
      message_ty *t = mlp->item[j];
      if (t->alternative_count == 0) continue;
      merge_translations(t);
      merge_comments(t, &altstr::comment, message_comment_append);
      merge_comments(t, &altstr::comment_dot, message_comment_dot_append);
      // The alternatives point into the input catalogs, which are freed next.
      for (int i = 0; i < t->alternative_count; ++i) free(t->alternative[i].id);
      free(t->alternative);
      t->alternative = nullptr;
      t->alternative_count = 0;
    }
  }
}

// The charset every remaining input is converted to, or null for none; false after a failure report.
static bool target_charset(const input_file *inputs, size_t count, const char *to_code, const char **target) {
  *target = nullptr;
  if (to_code != nullptr) {
    *target = po_charset_canonicalize(to_code);
    if (*target != nullptr) return true;
    fail(xasprintf(_("target charset \"%s\" is not a portable encoding name."), to_code));
    return false;
  }
  bool ascii_seen = false, utf8_seen = false, all_ascii_compatible = true;
  const char *first = nullptr, *second = nullptr;
  for (size_t n = 0; n < count; ++n)
    for (size_t k = 0; k < inputs[n].mdlp->nitems; ++k) {
      const char *charset = inputs[n].charset[k];
      if (charset == nullptr) continue;
      if (charset == po_charset_ascii) {
        ascii_seen = true;
      } else if (first == nullptr) {
        first = charset;
      } else if (charset != first && second == nullptr) {
        second = charset;
      }
      if (strcmp(charset, "UTF-8") == 0) utf8_seen = true;
      if (!po_charset_ascii_compatible(charset)) all_ascii_compatible = false;
    }
  if (ascii_seen && !all_ascii_compatible && second == nullptr) second = po_charset_ascii;
  if (second != nullptr) {
    *target = po_charset_utf8;
    po_multiline_warning(xstrdup(_("warning: ")),
                         utf8_seen ? xstrdup(_("Input files contain messages in different encodings, UTF-8 among "
                                               "others.\nConverting the output to UTF-8.\n"))
                                   : xasprintf(_("Input files contain messages in different encodings, %s and %s among "
                                                 "others.\nConverting the output to UTF-8.\nTo select a different "
                                                 "output encoding, use the --to-code option.\n"),
                                               first, second));
  } else if (first != nullptr && ascii_seen && all_ascii_compatible) {
    *target = first;
  }
  return true;
}

// Converts every remaining input to the target; false after a failure report.
static bool convert_inputs(input_file *inputs, size_t count, const char *target, bool target_given) {
  for (size_t n = 0; n < count; ++n)
    for (size_t k = 0; k < inputs[n].mdlp->nitems; ++k) {
      const char *source = inputs[n].charset[k];
      if (source == nullptr || (!target_given && source == target)) continue;
      bool failed;
      bool msgids_changed = iconv_message_list_checked(inputs[n].mdlp->item[k]->messages, source, target,
                                                       inputs[n].name, &failed);
      if (failed) return false;
      // The marker lines go into converted text, so the project they name is converted too.
      char *project = inputs[n].project[k];
      char *converted = project != nullptr && source != target ? str_iconv(project, source, target) : nullptr;
      if (converted != nullptr) {
        free(project);
        inputs[n].project[k] = converted;
      }
      if (msgids_changed) {
        po_multiline_error(xstrdup(""),
                           xasprintf(_("Conversion of file %s from %s encoding to %s encoding\nchanges some msgids or "
                                       "msgctxts.\nEither change all msgids and msgctxts to be pure ASCII, or ensure "
                                       "they are\nUTF-8 encoded from the beginning, i.e. already in your source code "
                                       "files.\n"),
                                     inputs[n].name, source, target));
        // The default reporter returns; only a caller's own hook decides that the process goes on.
        if (po_multiline_error == multiline_error) exit(EXIT_FAILURE);
        return false;
      }
    }
  return true;
}

msgdomain_list_ty *catenate_msgdomain_list(string_list_ty *file_list, catalog_input_format_ty input_syntax,
                                           const char *to_code) {
  size_t count = file_list->nitems;
  auto *inputs = static_cast<input_file *>(xcalloc(count > 0 ? count : 1, sizeof(input_file)));
  for (size_t n = 0; n < count; ++n) {
    inputs[n].name = file_list->item[n];
    inputs[n].mdlp = read_catalog_file(inputs[n].name, input_syntax);
    size_t domains = inputs[n].mdlp->nitems;
    inputs[n].charset = static_cast<const char **>(xcalloc(domains, sizeof(const char *)));
    inputs[n].project = static_cast<char **>(xcalloc(domains, sizeof(char *)));
  }
  for (size_t n = 0; n < count; ++n)
    for (size_t k = 0; k < inputs[n].mdlp->nitems; ++k) {
      if (!source_charset(inputs[n], k, &inputs[n].charset[k])) {
        free_inputs(inputs, count);
        return nullptr;
      }
      inputs[n].project[k] = project_of(inputs[n], k);
    }

  msgdomain_list_ty *result = msgdomain_list_alloc(true);
  count_occurrences(inputs, count, result);

  for (size_t n = 0; n < count; ++n)
    for (size_t k = 0; k < inputs[n].mdlp->nitems; ++k) {
      message_list_ty *mlp = inputs[n].mdlp->item[k]->messages;
      keep_only(mlp, use_first ? is_message_first_needed : is_message_needed);
      if (mlp->nitems == 0) inputs[n].charset[k] = nullptr;
    }
  for (size_t k = 0; k < result->nitems; ++k) keep_only(result->item[k]->messages, is_message_selected);

  if (count > 0) {
    bool same_encoding = true;
    for (size_t n = 1; n < count; ++n) same_encoding &= inputs[n].mdlp->encoding == inputs[0].mdlp->encoding;
    if (same_encoding) result->encoding = inputs[0].mdlp->encoding;
  }

  const char *target;
  if (!target_charset(inputs, count, to_code, &target) ||
      (target != nullptr && !convert_inputs(inputs, count, target, to_code != nullptr))) {
    free_inputs(inputs, count);
    msgdomain_list_free(result);
    return nullptr;
  }
  // Whatever was left of every input is now in the target charset.
  if (target != nullptr) result->encoding = target;

  for (size_t n = 0; n < count; ++n)
    for (size_t k = 0; k < inputs[n].mdlp->nitems; ++k) {
      message_list_ty *mlp = inputs[n].mdlp->item[k]->messages;
      char *id = identification(inputs[n], k);
      for (size_t j = 0; j < mlp->nitems; ++j) fill_entry(mlp->item[j]->tmp, mlp->item[j], id);
      free(id);
    }
  merge_alternatives(result);
  free_inputs(inputs, count);
  return result;
}
