// The command-line option scanner: clusters of short options, long options with unique abbreviations
// (also after a single dash), "-W name", and the permutation that moves operands behind the options.
// Diagnostics are translated and may reorder their arguments.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "toolbase.h"
#include "vernac.h"

// Scans argv one option per call, keeping its place in a getopt_data: optind is the next element,
// nextchar the rest of the current one. The main routine picks an element, skipping or moving
// operands as the ordering mode asks, then hands it to the long-option scanner or reads one short
// option from it. The entry points with global variables copy them into one shared state and back
// around each call, while the reentrant ones work on the caller's state. Option codes are returned
// as they are found, and -1 ends the scan.
static_assert(sizeof(option) == 32 && offsetof(option, flag) == 16 && offsetof(option, val) == 24,
              "callers build option tables");
static_assert(offsetof(getopt_data, optarg) == 16 && offsetof(getopt_data, nextchar) == 32 && sizeof(getopt_data) == 56,
              "callers own the state of a reentrant scan");

extern "C" {
TOOLBASE_EXPORT char *rpl_optarg = nullptr;
// Starts past the program name in argv[0]; setting it to 0 makes the next call set up the scan
// afresh.
TOOLBASE_EXPORT int rpl_optind = 1;
TOOLBASE_EXPORT int rpl_opterr = 1;
TOOLBASE_EXPORT int rpl_optopt = '?';
}

namespace {

// REQUIRE_ORDER stops at the first operand, PERMUTE gathers operands behind the options, and
// RETURN_IN_ORDER hands each operand back as code 1.
enum ordering_mode { REQUIRE_ORDER = 0, PERMUTE = 1, RETURN_IN_ORDER = 2 };

// The state behind the non-reentrant entry points.
getopt_data static_data;

void complain(bool print_errors, const char *format, const char *program, const char *text) {
  if (print_errors) vernac_fprintf(stderr, vernac_gettext(format), program, text);
}

void complain_char(bool print_errors, const char *format, const char *program, int c) {
  if (print_errors) vernac_fprintf(stderr, vernac_gettext(format), program, c);
}

void complain_char_text(bool print_errors, const char *format, const char *program, int c, const char *text) {
  if (print_errors) vernac_fprintf(stderr, vernac_gettext(format), program, c, text);
}

// Moves the options scanned since the run of skipped operands in front of it; the order within the
// options and within the operands stays as it was.
void exchange(char **argv, getopt_data *d) {
  // Operands occupy [bottom, middle) and options [middle, top). For "a b -x" at 1 to 3, these are
  // 1, 3 and 4: swapping 1 with 3 gives "-x b a", then 2 with 3 gives "-x a b".
  int bottom = d->first_nonopt, middle = d->last_nonopt, top = d->optind;
  while (top > middle && middle > bottom) {
    // Each round swaps the shorter block with an equal length of the longer one, which puts that
    // many elements in their final place. No extra storage is needed.
    if (top - middle > middle - bottom) {
      int len = middle - bottom;
      for (int i = 0; i < len; i++) {
        char *t = argv[bottom + i];
        argv[bottom + i] = argv[top - len + i];
        argv[top - len + i] = t;
      }
      top -= len;
    } else {
      int len = top - middle;
      for (int i = 0; i < len; i++) {
        char *t = argv[bottom + i];
        argv[bottom + i] = argv[middle + i];
        argv[middle + i] = t;
      }
      bottom += len;
    }
  }
  // The operands moved up by the number of options that passed them; in the example the run
  // becomes [2, 4).
  d->first_nonopt += d->optind - d->last_nonopt;
  d->last_nonopt = d->optind;
}

// A lone "-" counts as an operand.
bool is_operand(const char *element) { return element[0] != '-' || element[1] == '\0'; }

// The entry of the long option named by the text up to name_end: an exact match, a unique
// abbreviation (synonyms of one option count as one unless any_second_is_ambiguous), or none.
const option *find_long(const option *longopts, const char *name, size_t name_len, bool any_second_is_ambiguous,
                        int *index, bool *ambiguous) {
  const option *found = nullptr;
  *ambiguous = false;
  for (int i = 0; longopts[i].name != nullptr; i++) {
    const option *p = &longopts[i];
    if (strncmp(p->name, name, name_len) != 0) continue;
    // An exact name overrides any ambiguity among earlier entries, so "--ver" can be an option
    // beside "--version".
    if (strlen(p->name) == name_len) {
      *index = i;
      *ambiguous = false;
      return p;
    }
    if (found == nullptr) {
      found = p;
      *index = i;
    } else if (any_second_is_ambiguous || found->has_arg != p->has_arg || found->flag != p->flag ||
               found->val != p->val) {
      *ambiguous = true;
    }
  }
  // When ambiguous is set this is still the first candidate, so callers must test the flag before
  // using the entry.
  return found;
}

int long_option_found(const option *p, int index, int *longind) {
  if (longind != nullptr) *longind = index;
  // With a flag pointer the value is stored through it and the code is 0; otherwise the value
  // itself is the code.
  if (p->flag != nullptr) {
    *p->flag = p->val;
    return 0;
  }
  return p->val;
}

// An element that starts with "--", or one taken as a long option in long-only mode. Returns -1 when
// long-only mode should scan it as short options instead.
int scan_long(int argc, char **argv, const char *optstring, const option *longopts, int *longind, bool long_only,
              bool print_errors, getopt_data *d) {
  // The caller has already set nextchar past the dashes, while optind still names this element.
  char *name = d->nextchar;
  char *name_end = name;
  while (*name_end != '\0' && *name_end != '=') name_end++;
  int index = -1;
  bool ambiguous;
  const option *p = find_long(longopts, name, static_cast<size_t>(name_end - name), long_only, &index, &ambiguous);
  char *element = argv[d->optind];
  if (ambiguous) {
    complain(print_errors, "%s: option `%s' is ambiguous\n", argv[0], element);
    // Leaving nextchar at the terminating null makes the next call start on a new element.
    d->nextchar += strlen(d->nextchar);
    d->optind++;
    d->optopt = 0;
    return '?';
  }
  if (p != nullptr) {
    // Advanced before the argument is looked for, so that argv[optind] is the following element.
    d->optind++;
    d->nextchar += strlen(d->nextchar);
    if (*name_end == '=') {
      if (p->has_arg == no_argument) {
        if (element[1] == '-')
          complain(print_errors, "%s: option `--%s' doesn't allow an argument\n", argv[0], p->name);
        else
          complain_char_text(print_errors, "%s: option `%c%s' doesn't allow an argument\n", argv[0], element[0],
                             p->name);
        d->optopt = p->val;
        return '?';
      }
      d->optarg = name_end + 1;
    } else if (p->has_arg == required_argument) {
      // Only a required argument may come from the next element, and it is taken even if it starts
      // with a dash. An optional one must follow "=", otherwise optarg stays null.
      if (d->optind >= argc) {
        complain(print_errors, "%s: option `%s' requires an argument\n", argv[0], element);
        d->optopt = p->val;
        // A leading ':' in optstring lets the caller tell a missing argument from an unknown
        // option.
        return optstring[0] == ':' ? ':' : '?';
      }
      d->optarg = argv[d->optind++];
    }
    return long_option_found(p, index, longind);
  }
  // Neither optind nor nextchar has changed at this point, so the caller can rescan the element as
  // a cluster of short options.
  if (long_only && element[1] != '-' && strchr(optstring, *d->nextchar) != nullptr) return -1;
  if (element[1] == '-') complain(print_errors, "%s: unrecognized option `--%s'\n", argv[0], d->nextchar);
  else complain_char_text(print_errors, "%s: unrecognized option `%c%s'\n", argv[0], element[0], d->nextchar);
  d->nextchar = const_cast<char *>("");
  d->optind++;
  d->optopt = 0;
  return '?';
}

// "-W name" and "-Wname": the name as a long option, or 'W' with the name in optarg.
int scan_w(int argc, char **argv, const char *optstring, const option *longopts, int *longind, bool print_errors,
           getopt_data *d) {
  char *name;
  if (*d->nextchar != '\0') {
    name = d->nextchar;
    // With text attached, the main routine has not yet moved past this element; for a bare "-W" it
    // has, and optind is already at the name.
    d->optind++;
  } else if (d->optind == argc) {
    complain_char(print_errors, "%s: option requires an argument -- %c\n", argv[0], 'W');
    d->optopt = 'W';
    return optstring[0] == ':' ? ':' : '?';
  } else {
    name = argv[d->optind++];
  }
  // The whole element is consumed, so the next call must not continue a cluster.
  d->nextchar = nullptr;
  d->optarg = name;
  if (longopts == nullptr) return 'W';
  char *name_end = name;
  while (*name_end != '\0' && *name_end != '=') name_end++;
  int index = -1;
  bool ambiguous;
  // Passing true makes any second abbreviation ambiguous, even between synonyms.
  const option *p = find_long(longopts, name, static_cast<size_t>(name_end - name), true, &index, &ambiguous);
  if (ambiguous) {
    complain(print_errors, "%s: option `-W %s' is ambiguous\n", argv[0], name);
    d->optarg = nullptr;
    return '?';
  }
  // An unknown name is no error: the caller gets 'W' and finds the name in optarg.
  if (p == nullptr) return 'W';
  d->optarg = nullptr;
  if (*name_end == '=') {
    if (p->has_arg == no_argument) {
      complain(print_errors, "%s: option `-W %s' doesn't allow an argument\n", argv[0], p->name);
      return '?';
    }
    d->optarg = name_end + 1;
  } else if (p->has_arg == required_argument) {
    if (d->optind >= argc) {
      // optind has already moved on, so the element before it is the one that held the name.
      complain(print_errors, "%s: option `%s' requires an argument\n", argv[0], argv[d->optind - 1]);
      return optstring[0] == ':' ? ':' : '?';
    }
    d->optarg = argv[d->optind++];
  }
  return long_option_found(p, index, longind);
}

}  // namespace

extern "C" {

TOOLBASE_EXPORT int _getopt_internal_r(int argc, char **argv, const char *optstring, const option *longopts,
                                       int *longind, int long_only, int posixly_correct, getopt_data *d) {
  bool print_errors = d->opterr != 0;
  d->optarg = nullptr;
  if (argc < 1) return -1;

  // The ordering mode is chosen once and kept in the state; later calls skip this block unless
  // optind is set to 0.
  if (d->optind == 0 || !d->initialized) {
    if (d->optind == 0) d->optind = 1;
    d->first_nonopt = d->last_nonopt = d->optind;
    d->nextchar = nullptr;
    d->posixly_correct = posixly_correct || getenv("POSIXLY_CORRECT") != nullptr;
    if (optstring[0] == '-') d->ordering = RETURN_IN_ORDER;
    else if (optstring[0] == '+' || d->posixly_correct) d->ordering = REQUIRE_ORDER;
    else d->ordering = PERMUTE;
    d->initialized = 1;
  }
  // The prefix was recorded in the ordering mode but is still in the caller's string on each call,
  // so it is skipped every time.
  if (optstring[0] == '-' || optstring[0] == '+') optstring++;
  if (optstring[0] == ':') print_errors = false;

  if (d->nextchar == nullptr || *d->nextchar == '\0') {
    // The caller may have moved optind back between calls; the operand run must not reach beyond
    // it.
    if (d->last_nonopt > d->optind) d->last_nonopt = d->optind;
    if (d->first_nonopt > d->optind) d->first_nonopt = d->optind;
    if (d->ordering == PERMUTE) {
      // Options scanned since the last run of operands are moved in front of it first, then the
      // run is extended over the operands that follow.
      if (d->first_nonopt != d->last_nonopt && d->last_nonopt != d->optind) exchange(argv, d);
      else if (d->last_nonopt != d->optind) d->first_nonopt = d->optind;
      while (d->optind < argc && is_operand(argv[d->optind])) d->optind++;
      d->last_nonopt = d->optind;
    }
    if (d->optind != argc && strcmp(argv[d->optind], "--") == 0) {
      // Everything after "--" is an operand. The "--" itself is moved in front of skipped operands
      // like an option, and the run is stretched to argc to end the scan.
      d->optind++;
      if (d->first_nonopt != d->last_nonopt && d->last_nonopt != d->optind) exchange(argv, d);
      else if (d->first_nonopt == d->last_nonopt) d->first_nonopt = d->optind;
      d->last_nonopt = argc;
      d->optind = argc;
    }
    if (d->optind == argc) {
      // Points the caller at the first operand that was skipped.
      if (d->first_nonopt != d->last_nonopt) d->optind = d->first_nonopt;
      return -1;
    }
    char *element = argv[d->optind];
    // PERMUTE has already stepped over operands, so only the other two modes get here with one.
    if (is_operand(element)) {
      if (d->ordering == REQUIRE_ORDER) return -1;
      d->optarg = argv[d->optind++];
      return 1;
    }
    if (longopts != nullptr) {
      if (element[1] == '-') {
        d->nextchar = element + 2;
        return scan_long(argc, argv, optstring, longopts, longind, long_only, print_errors, d);
      }
      // A single letter known to optstring stays a short option; "-foo", or an unknown letter, is
      // tried as a long name first.
      if (long_only && (element[2] != '\0' || strchr(optstring, element[1]) == nullptr)) {
        d->nextchar = element + 1;
        int code = scan_long(argc, argv, optstring, longopts, longind, true, print_errors, d);
        if (code != -1) return code;
      }
    }
    d->nextchar = element + 1;
  }

  char c = *d->nextchar++;
  const char *spec = strchr(optstring, c);
  // For "-ab" the call for 'a' leaves optind alone and the call for 'b' advances it, so a separate
  // argument is then at argv[optind].
  if (*d->nextchar == '\0') d->optind++;
  // ':' is syntax in optstring, so finding it there does not make it an option.
  if (spec == nullptr || c == ':') {
    complain_char(print_errors, d->posixly_correct ? "%s: illegal option -- %c\n" : "%s: invalid option -- %c\n",
                  argv[0], static_cast<unsigned char>(c));
    d->optopt = static_cast<unsigned char>(c);
    return '?';
  }
  if (spec[0] == 'W' && spec[1] == ';') return scan_w(argc, argv, optstring, longopts, longind, print_errors, d);
  if (spec[1] == ':') {
    // Two colons mark an optional argument, which counts only when attached: "-ofile" sets optarg,
    // "-o file" leaves it null.
    if (spec[2] == ':') {
      if (*d->nextchar != '\0') {
        d->optarg = d->nextchar;
        d->optind++;
      }
    } else if (*d->nextchar != '\0') {
      d->optarg = d->nextchar;
      // Text remained after the letter, so the advance at the end of a cluster has not happened
      // yet.
      d->optind++;
    } else if (d->optind == argc) {
      complain_char(print_errors, "%s: option requires an argument -- %c\n", argv[0], static_cast<unsigned char>(c));
      d->optopt = static_cast<unsigned char>(c);
      c = optstring[0] == ':' ? ':' : '?';
    } else {
      d->optarg = argv[d->optind++];
    }
    d->nextchar = nullptr;
  }
  // The cast keeps bytes above 127 positive, so none can be mistaken for the -1 that ends the
  // scan.
  return static_cast<unsigned char>(c);
}

TOOLBASE_EXPORT int _getopt_internal(int argc, char **argv, const char *optstring, const option *longopts, int *longind,
                                     int long_only, int posixly_correct) {
  // Copied in on every call, so changes the program makes to rpl_optind or rpl_opterr between
  // calls take effect.
  static_data.optind = rpl_optind;
  static_data.opterr = rpl_opterr;
  int result = _getopt_internal_r(argc, argv, optstring, longopts, longind, long_only, posixly_correct, &static_data);
  rpl_optind = static_data.optind;
  rpl_optarg = static_data.optarg;
  rpl_optopt = static_data.optopt;
  return result;
}

TOOLBASE_EXPORT int rpl_getopt(int argc, char **argv, const char *optstring) {
  // The final 1 asks for POSIX behaviour: without a '-' prefix in optstring, scanning stops at the
  // first operand.
  return _getopt_internal(argc, argv, optstring, nullptr, nullptr, 0, 1);
}

TOOLBASE_EXPORT int rpl_getopt_long(int argc, char **argv, const char *optstring, const option *longopts,
                                    int *longind) {
  // With 0 here, the POSIXLY_CORRECT environment variable still decides whether operands are
  // permuted.
  return _getopt_internal(argc, argv, optstring, longopts, longind, 0, 0);
}

TOOLBASE_EXPORT int rpl_getopt_long_only(int argc, char **argv, const char *optstring, const option *longopts,
                                         int *longind) {
  return _getopt_internal(argc, argv, optstring, longopts, longind, 1, 0);
}

TOOLBASE_EXPORT int _getopt_long_r(int argc, char **argv, const char *optstring, const option *longopts, int *longind,
                                   getopt_data *d) {
  // Before the first call the caller must set optind and opterr, and clear initialized or set
  // optind to 0, so that the scan is set up.
  return _getopt_internal_r(argc, argv, optstring, longopts, longind, 0, 0, d);
}

TOOLBASE_EXPORT int _getopt_long_only_r(int argc, char **argv, const char *optstring, const option *longopts,
                                        int *longind, getopt_data *d) {
  return _getopt_internal_r(argc, argv, optstring, longopts, longind, 1, 0, d);
}

}  // extern "C"
