/* The codec record: creation of reading records (and what creating a writing one shares), the error and warning path,
 * memory through the caller's callbacks, chunk CRCs, the signature test, versions and the RFC 1123 time text. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "ni_internal.h"

const char png_netimage_ver[] = NI_VERSION_TEXT;
// The eight signature bytes fixed by the PNG standard, with 80, 78, 71 spelling "PNG". png_sig_cmp
// indexes this table by position in the file, so the order matters.
const png_byte png_sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};

static const char header_version[] = " netimage version 1.2.40 - September 10, 2009\n\n";
static const char copyright[] =
    "\nnetimage version 1.2.40 - September 10, 2009\n"
    "A PNG codec for the SDL media suite.\n";

// STRIP_SCAN_END is both the end of the blank search and its "not found" result. With it, at most
// 14 characters follow the '#', which with a terminator fit the 16-byte number buffers below.
enum { CHUNK_MESSAGE_MAX = 63, STRIP_SCAN_END = 15, RFC1123_SIZE = 29, VERSION_WARNING_SIZE = 80 };

// vsnprintf cuts the text to size - 1 characters and terminates it, so a long argument shortens
// the message instead of overrunning out. size must be at least 1 for a terminator to be written.
void ni_format_message(char *out, size_t size, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(out, size, format, ap);
  va_end(ap);
}

/* Position of the first blank among characters 1..14 of a '#' message, 15 when there is none. */
static int number_end(png_const_charp message) {
  // The scan starts at 1 to step over the '#'. For "#12 bad" it stops at 3, so the number is the
  // offset - 1 = 2 characters from message + 1. Reaching the terminator first gives 15, as if no
  // blank existed.
  int offset = 1;
  for (; offset < STRIP_SCAN_END; ++offset)
    if (message[offset] == ' ' || message[offset] == '\0') break;
  return message[offset] == ' ' ? offset : STRIP_SCAN_END;
}

// Creation zeroes the jump buffer when it finishes, so one nonzero byte is taken as proof that a
// setjmp has filled it since. This works only while every path that hands a record to the caller
// leaves the buffer either zero or validly set.
static int jump_is_armed(png_structp png_ptr) {
  const unsigned char *bytes = (const unsigned char *)png_ptr->jump_buffer;
  for (size_t i = 0; i < sizeof(jmp_buf); ++i)
    if (bytes[i]) return 1;
  return 0;
}

// With a record this never returns: it aborts or jumps. With a null record it only prints, and
// control goes back to the caller of png_error.
static void default_error(png_structp png_ptr, png_const_charp message) {
  if (!message) message = "(null)";
  if (message[0] == '#') {
    int offset = number_end(message);
    // An offset of 1 means a blank right after the '#', which leaves no number to print. Such
    // messages, and those without a blank in range, are printed whole together with the offset.
    if (offset > 1 && offset < STRIP_SCAN_END && message[offset] == ' ') {
      char number[16];
      memcpy(number, message + 1, (size_t)offset - 1);
      number[offset - 1] = '\0';
      fprintf(stderr, "netimage error no. %s: %s", number, message + offset + 1);
    } else {
      fprintf(stderr, "netimage error: %s, offset=%d", message, offset);
    }
  } else {
    fprintf(stderr, "netimage error: %s", message);
  }
  fprintf(stderr, "\n");
  if (png_ptr) {
    /* Until the caller arms the buffer, no recovery point exists. */
    if (!jump_is_armed(png_ptr)) abort();
    longjmp(png_ptr->jump_buffer, 1);
  }
}

// Reports in order: strip the message as the flags ask, call the caller's hook, then fall back to
// default_error. For a non-null record no path returns, and code after a call relies on that. For
// a null record it does return, so callers that accept null need their own return.
void png_error(png_structp png_ptr, png_const_charp message) {
  char number_only[16];
  if (png_ptr && message && (png_ptr->flags & (FL_STRIP_ERROR_NUMBERS | FL_STRIP_ERROR_TEXT))) {
    if (message[0] == '#') {
      int offset = number_end(message);
      // The text flag wins over the number flag and keeps just the digits: "#12 bad" becomes "12".
      // With only the number flag the same message becomes " bad", its leading blank kept.
      if (png_ptr->flags & FL_STRIP_ERROR_TEXT) {
        memcpy(number_only, message + 1, (size_t)offset - 1);
        // number_only lives in this stack frame, so an error callback that wants the text after a
        // jump has to copy it.
        number_only[offset - 1] = '\0';
        message = number_only;
      } else if (offset < (int)strlen(message)) {
        message += offset;
      }
    } else if (png_ptr->flags & FL_STRIP_ERROR_TEXT) {
      // A message without a number has nothing left once its text is stripped, so the callback
      // gets "0" in its place.
      message = "0";
    }
  }
  // A callback normally leaves by its own jump. If it returns, default_error still prints the
  // message to stderr and then jumps through the record.
  if (png_ptr && png_ptr->error_fn) png_ptr->error_fn(png_ptr, message);
  default_error(png_ptr, message);
  /* An error callback that returned: the record's jump point is the only way on. */
  if (png_ptr) longjmp(png_ptr->jump_buffer, 1);
}

// Unlike png_error this returns to its caller, so the code that warns must be able to carry on.
// Either strip flag removes just the number here, and the text is kept. When a warning hook is
// set, nothing goes to stderr.
void png_warning(png_structp png_ptr, png_const_charp message) {
  if (!message) message = "(null)";
  if (png_ptr && (png_ptr->flags & (FL_STRIP_ERROR_NUMBERS | FL_STRIP_ERROR_TEXT)) && message[0] == '#') {
    int offset = number_end(message);
    if (offset < (int)strlen(message)) message += offset;
  }
  if (png_ptr && png_ptr->warning_fn) {
    png_ptr->warning_fn(png_ptr, message);
    return;
  }
  if (message[0] == '#') {
    int offset = number_end(message);
    if (offset > 1 && offset < STRIP_SCAN_END && message[offset] == ' ') {
      char number[16];
      memcpy(number, message + 1, (size_t)offset - 1);
      number[offset - 1] = '\0';
      fprintf(stderr, "netimage warning no. %s: %s", number, message + offset + 1);
      fprintf(stderr, "\n");
      return;
    }
  }
  fprintf(stderr, "netimage warning: %s", message);
  fprintf(stderr, "\n");
}

// Builds "name: message" with bytes that are not ASCII letters written as hex in brackets: the
// name bytes 'I', 'D', 0x01, 'T' give "ID[01]T: ". The result starts with a letter or '[', never
// '#', so the number handling in png_error and png_warning does not apply to it.
static void format_chunk_message(png_structp png_ptr, char *buffer, png_const_charp message) {
  static const char hex[] = "0123456789ABCDEF";
  int out = 0;
  for (int i = 0; i < 4; ++i) {
    int c = png_ptr->chunk_name[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      buffer[out++] = (char)c;
    } else {
      buffer[out++] = '[';
      buffer[out++] = hex[(c >> 4) & 0x0f];
      buffer[out++] = hex[c & 0x0f];
      buffer[out++] = ']';
    }
  }
  buffer[out++] = ':';
  buffer[out++] = ' ';
  if (!message) message = "";
  int n = 0;
  while (n < CHUNK_MESSAGE_MAX && message[n]) buffer[out++] = message[n++];
  buffer[out] = '\0';
}

void png_chunk_error(png_structp png_ptr, png_const_charp message) {
  // The worst case is four bracketed bytes, 4 * 4 = 16, plus ": " for 18, then 63 message
  // characters and the terminator: 82 bytes. A longer name format or message limit must enlarge
  // this and the buffer in png_chunk_warning.
  char buffer[18 + CHUNK_MESSAGE_MAX + 1];
  // A null record has no chunk name to read, so the bare message is passed on. png_error returns
  // in that case, hence the return after it.
  if (!png_ptr) {
    png_error(png_ptr, message);
    return;
  }
  format_chunk_message(png_ptr, buffer, message);
  png_error(png_ptr, buffer);
}

void png_chunk_warning(png_structp png_ptr, png_const_charp message) {
  char buffer[18 + CHUNK_MESSAGE_MAX + 1];
  if (!png_ptr) {
    png_warning(png_ptr, message);
    return;
  }
  format_chunk_message(png_ptr, buffer, message);
  png_warning(png_ptr, buffer);
}

void png_set_error_fn(png_structp png_ptr, png_voidp error_ptr, png_error_fn error_fn, png_error_fn warning_fn) {
  if (!png_ptr) return;
  png_ptr->error_ptr = error_ptr;
  png_ptr->error_fn = error_fn;
  png_ptr->warning_fn = warning_fn;
}

png_voidp png_get_error_ptr(png_structp png_ptr) { return png_ptr ? png_ptr->error_ptr : NULL; }

void png_set_strip_error_numbers(png_structp png_ptr, png_uint_32 strip_mode) {
  if (!png_ptr) return;
  // Both bits are cleared first so that a mode of 0 turns stripping off. The mask on the next line
  // keeps strip_mode from setting unrelated flags.
  png_ptr->flags &= ~(FL_STRIP_ERROR_NUMBERS | FL_STRIP_ERROR_TEXT);
  png_ptr->flags |= strip_mode & (FL_STRIP_ERROR_NUMBERS | FL_STRIP_ERROR_TEXT);
}

/* Memory */

png_voidp png_malloc_default(png_structp png_ptr, png_uint_32 size) {
  if (!png_ptr || size == 0) return NULL;
  return malloc(size);
}

void png_free_default(png_structp png_ptr, png_voidp ptr) {
  if (!png_ptr || !ptr) return;
  free(ptr);
}

// A size of 0 gives null without an error. For other sizes a failed allocation ends in png_error
// unless FL_MALLOC_NULL_OK is set, so callers without that flag may use the block unchecked.
png_voidp png_malloc(png_structp png_ptr, png_uint_32 size) {
  if (!png_ptr || size == 0) return NULL;
  png_voidp block = png_ptr->malloc_fn ? png_ptr->malloc_fn(png_ptr, size) : png_malloc_default(png_ptr, size);
  if (!block && !(png_ptr->flags & FL_MALLOC_NULL_OK)) png_error(png_ptr, "Out of Memory!");
  return block;
}

png_voidp png_malloc_warn(png_structp png_ptr, png_uint_32 size) {
  if (!png_ptr) return NULL;
  // The whole flag word is saved, not just the one bit, so a caller that had already set
  // FL_MALLOC_NULL_OK keeps it. Other flag changes made by an allocation callback during the call
  // are undone.
  png_uint_32 saved = png_ptr->flags;
  png_ptr->flags |= FL_MALLOC_NULL_OK;
  png_voidp block = png_malloc(png_ptr, size);
  png_ptr->flags = saved;
  return block;
}

// The block goes to the free hook installed now, which must match the allocator that produced it.
// Null is accepted, so cleanup code can pass buffers that were never allocated.
void png_free(png_structp png_ptr, png_voidp ptr) {
  if (!png_ptr || !ptr) return;
  if (png_ptr->free_fn) png_ptr->free_fn(png_ptr, ptr);
  else png_free_default(png_ptr, ptr);
}

// Install the hooks before the record allocates anything. Changing them later would hand blocks
// from the old allocator to the new free function.
void png_set_mem_fn(png_structp png_ptr, png_voidp mem_ptr, png_malloc_fn malloc_fn, png_free_fn free_fn) {
  if (!png_ptr) return;
  png_ptr->mem_ptr = mem_ptr;
  png_ptr->malloc_fn = malloc_fn;
  png_ptr->free_fn = free_fn;
}

png_voidp png_get_mem_ptr(png_structp png_ptr) { return png_ptr ? png_ptr->mem_ptr : NULL; }

void *png_zalloc(void *opaque, uint32_t items, uint32_t size) {
  png_structp png_ptr = (png_structp)opaque;
  if (!png_ptr) return NULL;
  // Checks by division, since the 32-bit product could wrap. For 65536 items of 65536 bytes the
  // limit is 0xffffffff / 65536 = 65535, so the request is refused. Wrapped, it would have come
  // out as 0.
  if (size != 0 && items > 0xffffffffu / size) {
    png_warning(png_ptr, "Potential overflow in png_zalloc()");
    return NULL;
  }
  png_uint_32 saved = png_ptr->flags;
  // With this flag a failure comes back as null rather than as a jump out of the stream code,
  // which can then return a status for start_inflate to report.
  png_ptr->flags |= FL_MALLOC_NULL_OK;
  void *block = png_malloc(png_ptr, items * size);
  png_ptr->flags = saved;
  return block;
}

void png_zfree(void *opaque, void *ptr) { png_free((png_structp)opaque, ptr); }

// Returns a zeroed block, or null for an unknown kind or a failed allocation. Later steps count on
// the zeros: null hooks select the defaults and a null zbuffer can be passed to png_free.
png_voidp png_create_struct_2(int type, png_malloc_fn malloc_fn, png_voidp mem_ptr) {
  size_t size;
  if (type == NI_KIND_STRUCT) size = sizeof(png_struct);
  else if (type == NI_KIND_INFO) size = sizeof(png_info);
  else return NULL;
  png_voidp block;
  if (malloc_fn) {
    // No record exists yet, but the callback expects one. This temporary carries just mem_ptr, so
    // png_get_mem_ptr works inside the callback. It dies with this block, so its address must not
    // be kept.
    png_struct placeholder;
    memset(&placeholder, 0, sizeof placeholder);
    placeholder.mem_ptr = mem_ptr;
    block = malloc_fn(&placeholder, (png_uint_32)size);
  } else {
    block = malloc(size);
  }
  if (block) memset(block, 0, size);
  return block;
}

png_voidp png_create_struct(int type) { return png_create_struct_2(type, NULL, NULL); }

// Releases the record block alone. Buffers it points to must be freed first, while its hooks can
// still be read. free_fn has to pair with the malloc_fn given at creation.
void png_destroy_struct_2(png_voidp struct_ptr, png_free_fn free_fn, png_voidp mem_ptr) {
  if (!struct_ptr) return;
  if (free_fn) {
    png_struct placeholder;
    memset(&placeholder, 0, sizeof placeholder);
    placeholder.mem_ptr = mem_ptr;
    free_fn(&placeholder, struct_ptr);
  } else {
    free(struct_ptr);
  }
}

void png_destroy_struct(png_voidp struct_ptr) { png_destroy_struct_2(struct_ptr, NULL, NULL); }

png_voidp png_memcpy_check(png_structp png_ptr, png_voidp s1, png_voidp s2, png_uint_32 size) {
  (void)png_ptr;
  return memcpy(s1, s2, size);
}

png_voidp png_memset_check(png_structp png_ptr, png_voidp s1, int value, png_uint_32 size) {
  (void)png_ptr;
  return memset(s1, value, size);
}

/* CRC, signature, versions */

static int crc_not_needed(png_structp png_ptr) {
  // Bit 0x20 is the lower-case bit of the first name letter, which in PNG marks an ancillary
  // chunk: 't' (0x74) has it, 'I' (0x49) does not. Ancillary chunks skip the CRC only when all
  // bits of their mask are set. chunk_name must therefore be current before any CRC work.
  if (png_ptr->chunk_name[0] & 0x20) return (png_ptr->flags & FL_CRC_ANCILLARY_MASK) == FL_CRC_ANCILLARY_MASK;
  return (png_ptr->flags & FL_CRC_CRITICAL_IGNORE) != 0;
}

void png_reset_crc(png_structp png_ptr) {
  if (png_ptr) png_ptr->crc = crc32(0, NULL, 0);
}

void png_calculate_crc(png_structp png_ptr, png_bytep ptr, png_size_t length) {
  if (!png_ptr || crc_not_needed(png_ptr)) return;
  while (length > 0) {
    // crc32 takes a 32-bit length, while png_size_t can be wider. Pieces of at most 1 GiB keep the
    // cast exact: 2.5 GiB is fed as 1, 1 and 0.5, each continuing from the previous CRC.
    uint32_t piece = length > 0x40000000u ? 0x40000000u : (uint32_t)length;
    png_ptr->crc = crc32(png_ptr->crc, ptr, piece);
    ptr += piece;
    length -= piece;
  }
}

// Returns 0 on a match, otherwise -1 or 1 by the first differing byte. An empty range or a start
// beyond 7 also gives -1. sig must point at byte 0 of the signature even when start is larger,
// because both arrays use the same index.
int png_sig_cmp(png_bytep sig, png_size_t start, png_size_t num_to_check) {
  if (num_to_check > 8) num_to_check = 8;
  if (num_to_check < 1 || start > 7) return -1;
  // Cuts the range at the end of the signature: start 5 with 8 bytes asked compares the 3 bytes 5
  // to 7.
  if (start + num_to_check > 8) num_to_check = 8 - start;
  for (png_size_t i = start; i < start + num_to_check; ++i)
    if (sig[i] != png_sig[i]) return sig[i] < png_sig[i] ? -1 : 1;
  return 0;
}

// The sense is reversed from png_sig_cmp: nonzero means a match. Testing num > 0 first keeps a
// negative count from turning into a huge unsigned one, which would be clamped to 8.
int png_check_sig(png_bytep sig, int num) { return num > 0 && png_sig_cmp(sig, 0, (png_size_t)num) == 0; }

void png_set_sig_bytes(png_structp png_ptr, int num_bytes) {
  if (!png_ptr) return;
  // png_error does not return here, since the record is not null, so the value stored below lies
  // between 0 and 8.
  if (num_bytes > 8) png_error(png_ptr, "Too many bytes for PNG signature.");
  png_ptr->signature_bytes = (png_byte)(num_bytes < 0 ? 0 : num_bytes);
}

png_uint_32 png_access_version_number(void) { return PNG_LIBPNG_VER; }
// These getters ignore the record, so null will do. They return static constant text with the
// const cast away, which callers must neither modify nor free.
png_charp png_get_netimage_ver(png_structp) { return (png_charp)png_netimage_ver; }
png_charp png_get_header_ver(png_structp) { return (png_charp)png_netimage_ver; }
png_charp png_get_header_version(png_structp) { return (png_charp)header_version; }
png_charp png_get_copyright(png_structp) { return (png_charp)copyright; }
int png_mmx_support(void) { return -1; }

int png_reset_zstream(png_structp png_ptr) {
  if (!png_ptr) return STATUS_STREAM_ERROR;
  return inflateReset(&png_ptr->zstream);
}

// The text belongs to the record and its buffer is reused, so a second call overwrites the string
// returned by the first. Copy it to keep it.
png_charp png_convert_to_rfc1123(png_structp png_ptr, png_timep ptime) {
  static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (!png_ptr) return NULL;
  if (!png_ptr->rfc1123_text) png_ptr->rfc1123_text = (png_charp)png_malloc(png_ptr, RFC1123_SIZE);
  // The remainders bound each field to two digits, with second 60 allowed for a leap second. The
  // month index wraps: 1 gives 12 % 12 = 0, "Jan", and 12 gives 23 % 12 = 11, "Dec". With a
  // five-digit year the longest text is 27 characters, which fits the 29 bytes.
  snprintf(png_ptr->rfc1123_text, RFC1123_SIZE, "%d %s %d %02d:%02d:%02d +0000", ptime->day % 32,
           months[(ptime->month + 11) % 12], ptime->year, ptime->hour % 24, ptime->minute % 60, ptime->second % 61);
  return png_ptr->rfc1123_text;
}

/* Creation of a reading record */

/* Compares the caller's version text with ours without reading past the end of either. */
static int version_differs(png_const_charp user_png_ver) {
  return !user_png_ver || strcmp(user_png_ver, NI_VERSION_TEXT) != 0;
}

// Looks at the first and third characters only, so "1.2.8" passes and "1.0.6" does not. Each test
// guards the next read, so a shorter string is not read past its terminator.
static int version_compatible(png_const_charp v) { return v && v[0] == '1' && v[1] != '\0' && v[2] == '2'; }

static void version_warnings(png_structp png_ptr, png_const_charp user_png_ver) {
  char msg[VERSION_WARNING_SIZE];
  if (user_png_ver) {
    // The fixed text is 48 characters and %.20s adds at most 20, so 69 bytes with the terminator
    // fit in msg however long the caller's version string is.
    ni_format_message(msg, sizeof msg, "Application was compiled with png from netimage-%.20s", user_png_ver);
    png_warning(png_ptr, msg);
  }
  ni_format_message(msg, sizeof msg, "Application  is  running with png from netimage-%.20s", NI_VERSION_TEXT);
  png_warning(png_ptr, msg);
}

void ni_check_init_sizes(png_structp png_ptr, png_const_charp user_png_ver, png_size_t png_struct_size,
                         png_size_t png_info_size, png_const_charp struct_message, png_const_charp info_message) {
  if (png_struct_size < sizeof(png_struct) || png_info_size < sizeof(png_info)) {
    // Clearing the hook sends the version warnings to stderr. The error hook and flags are cleared
    // below for a like effect: the size message is printed unstripped, then the record's jump
    // buffer is used, or abort if it is all zero.
    png_ptr->warning_fn = NULL;
    version_warnings(png_ptr, user_png_ver);
  }
  if (png_struct_size < sizeof(png_struct)) {
    png_ptr->error_fn = NULL;
    png_ptr->flags = 0;
    png_error(png_ptr, struct_message);
  }
  if (png_info_size < sizeof(png_info)) {
    png_ptr->error_fn = NULL;
    png_ptr->flags = 0;
    png_error(png_ptr, info_message);
  }
}

// Wipes the record but keeps what the error path and png_free need: jump buffer, error hooks and
// free_fn. Everything else, mem_ptr and malloc_fn included, is zero afterwards. Buffers must be
// released beforehand, because their pointers are lost here.
void ni_clear_struct(png_structp png_ptr) {
  jmp_buf saved_jump;
  memcpy(saved_jump, png_ptr->jump_buffer, sizeof(jmp_buf));
  png_error_fn error_fn = png_ptr->error_fn, warning_fn = png_ptr->warning_fn;
  png_voidp error_ptr = png_ptr->error_ptr;
  png_free_fn free_fn = png_ptr->free_fn;
  memset(png_ptr, 0, sizeof(png_struct));
  memcpy(png_ptr->jump_buffer, saved_jump, sizeof(jmp_buf));
  png_ptr->error_fn = error_fn;
  png_ptr->warning_fn = warning_fn;
  png_ptr->error_ptr = error_ptr;
  png_ptr->free_fn = free_fn;
}

/* The shared version gate of both creation paths. */
void ni_check_version(png_structp png_ptr, png_const_charp user_png_ver, int null_is_mismatch) {
  // null_is_mismatch decides what a missing version string means: ni_start_codec passes true for
  // reading records and false for others.
  int mismatch = user_png_ver ? strcmp(user_png_ver, NI_VERSION_TEXT) != 0 : null_is_mismatch;
  if (!mismatch) return;
  png_ptr->flags |= FL_LIBRARY_MISMATCH;
  // A different release of the same series only leaves the mismatch flag set: "1.2.8" continues,
  // while "1.0.6" goes on to the warnings and the error.
  if (version_compatible(user_png_ver)) return;
  if (!user_png_ver && !null_is_mismatch) return;
  version_warnings(png_ptr, user_png_ver);
  // Drops the strip flags too, so the error hook receives the full message.
  png_ptr->flags = 0;
  png_error(png_ptr, "Incompatible netimage version in application and library");
}

// codec_kind is stored here and read by ni_start_codec, so this must run first, on a record that
// is already zeroed.
void ni_set_limits(png_structp png_ptr, int codec_kind) {
  png_ptr->user_width_max = NI_USER_LIMIT;
  png_ptr->user_height_max = NI_USER_LIMIT;
  png_ptr->chunk_malloc_max = PNG_DEFAULT_CHUNK_MALLOC_MAX;
  png_ptr->codec_kind = (png_byte)codec_kind;
}

static void alloc_zbuffer(png_structp png_ptr) {
  png_ptr->zbuffer_size = NI_ZBUFFER_SIZE;
  png_ptr->zbuffer = (png_bytep)png_malloc(png_ptr, (png_uint_32)png_ptr->zbuffer_size);
}

void ni_start_codec(png_structp png_ptr, png_const_charp user_png_ver, png_voidp error_ptr, png_error_fn error_fn,
                    png_error_fn warn_fn, png_voidp mem_ptr, png_malloc_fn malloc_fn, png_free_fn free_fn) {
  // Order matters: the version check reports through the error hooks, and the work buffer comes
  // from the memory hooks, so both sets are installed before either step. Failures leave through
  // png_error, so a jump point must be set before the call.
  png_set_mem_fn(png_ptr, mem_ptr, malloc_fn, free_fn);
  png_set_error_fn(png_ptr, error_ptr, error_fn, warn_fn);
  ni_check_version(png_ptr, user_png_ver, png_ptr->codec_kind == NI_CODEC_READ);
  alloc_zbuffer(png_ptr);
}

// Prepares a record the caller already owns. It may free that block and store a new one through
// ptr_ptr, so callers must go on with the returned pointer and drop any older copy.
png_structp ni_reinit_codec(png_structpp ptr_ptr, png_const_charp user_png_ver, png_size_t png_struct_size,
                            int codec_kind, png_const_charp deprecated_message) {
  png_structp png_ptr = ptr_ptr ? *ptr_ptr : NULL;
  if (!png_ptr) return NULL;
  jmp_buf saved;
  memset(saved, 0, sizeof saved);
  /* a block smaller than the record is touched only within its own size */
  if (png_struct_size >= sizeof(jmp_buf)) memcpy(saved, png_ptr->jump_buffer, sizeof(jmp_buf));
  // The old block is too small to hold the record, so it is replaced. It is released with plain
  // free, and therefore must have come from malloc.
  if (png_struct_size < sizeof(png_struct)) {
    png_destroy_struct(png_ptr);
    png_ptr = (png_structp)png_create_struct(NI_KIND_STRUCT);
    *ptr_ptr = png_ptr;
    if (!png_ptr) return NULL;
  }
  if (version_differs(user_png_ver)) {
    // The new or caller-supplied record's hook is not used for this message, which goes to stderr.
    png_ptr->warning_fn = NULL;
    png_warning(png_ptr, deprecated_message);
  }
  // This also clears the hooks, so the work buffer below comes from malloc. The saved jump buffer
  // is put back before that allocation, because its failure would jump through it.
  memset(png_ptr, 0, sizeof(png_struct));
  memcpy(png_ptr->jump_buffer, saved, sizeof(jmp_buf));
  ni_set_limits(png_ptr, codec_kind);
  alloc_zbuffer(png_ptr);
  return png_ptr;
}

static void start_inflate(png_structp png_ptr, int short_messages) {
  // inflateInit_ allocates through these hooks, so they are set before it. hook_user comes back as
  // the opaque argument, from which png_zalloc and png_zfree recover the record.
  png_ptr->zstream.alloc_hook = png_zalloc;
  png_ptr->zstream.free_hook = png_zfree;
  png_ptr->zstream.hook_user = png_ptr;
  int ret = inflateInit_(&png_ptr->zstream, NI_ZLIB_VERSION, (int)sizeof(z_stream_rec));
  if (ret == STATUS_MEMORY_ERROR || ret == STATUS_STREAM_ERROR)
    png_error(png_ptr, short_messages ? "zlib memory" : "zlib memory error");
  else if (ret == STATUS_VERSION_ERROR) png_error(png_ptr, short_messages ? "zlib version" : "zlib version error");
  else if (ret != STATUS_OK) png_error(png_ptr, "Unknown zlib error");
  // Output goes to the record's work buffer, so alloc_zbuffer must have run before this function.
  png_ptr->zstream.out_ptr = png_ptr->zbuffer;
  png_ptr->zstream.out_left = (uint32_t)png_ptr->zbuffer_size;
}

png_structp png_create_read_struct_2(png_const_charp user_png_ver, png_voidp error_ptr, png_error_fn error_fn,
                                     png_error_fn warn_fn, png_voidp mem_ptr, png_malloc_fn malloc_fn,
                                     png_free_fn free_fn) {
  png_structp png_ptr = (png_structp)png_create_struct_2(NI_KIND_STRUCT, malloc_fn, mem_ptr);
  if (!png_ptr) return NULL;
  ni_set_limits(png_ptr, NI_CODEC_READ);
  // Errors raised during the steps below land here once any error callback has returned. png_ptr
  // and the parameters are not changed after setjmp, so they still hold their values after the
  // jump.
  if (setjmp(png_ptr->jump_buffer)) {
    // The buffer goes first, as png_free needs the hooks stored in the record. If the failure came
    // before the buffer was allocated, the pointer is still null and nothing is freed.
    png_free(png_ptr, png_ptr->zbuffer);
    png_ptr->zbuffer = NULL;
    png_destroy_struct_2(png_ptr, free_fn, mem_ptr);
    return NULL;
  }
  ni_start_codec(png_ptr, user_png_ver, error_ptr, error_fn, warn_fn, mem_ptr, malloc_fn, free_fn);
  start_inflate(png_ptr, 0);
  png_set_read_fn(png_ptr, NULL, NULL);
  /* A cleared buffer marks "not armed by the caller": an error then aborts. */
  memset(png_ptr->jump_buffer, 0, sizeof(jmp_buf));
  return png_ptr;
}

png_structp png_create_read_struct(png_const_charp user_png_ver, png_voidp error_ptr, png_error_fn error_fn,
                                   png_error_fn warn_fn) {
  return png_create_read_struct_2(user_png_ver, error_ptr, error_fn, warn_fn, NULL, NULL, NULL);
}

void png_read_init_3(png_structpp ptr_ptr, png_const_charp user_png_ver, png_size_t png_struct_size) {
  png_structp png_ptr = ni_reinit_codec(ptr_ptr, user_png_ver, png_struct_size, NI_CODEC_READ,
                                        "Application uses deprecated png_read_init() and should be recompiled.");
  if (!png_ptr) return;
  start_inflate(png_ptr, 1);
  png_set_read_fn(png_ptr, NULL, NULL);
}

void png_read_init_2(png_structp png_ptr, png_const_charp user_png_ver, png_size_t png_struct_size,
                     png_size_t png_info_size) {
  if (!png_ptr) return;
  // Returns only when both sizes are large enough. png_read_init_3 then keeps the block in place,
  // so passing the address of the local parameter loses nothing.
  ni_check_init_sizes(png_ptr, user_png_ver, png_struct_size, png_info_size,
                      "The png struct allocated by the application for reading is too small.",
                      "The info struct allocated by application for reading is too small.");
  png_read_init_3(&png_ptr, user_png_ver, png_struct_size);
}

// Sizes of 0 are below any record size, so for a non-null record this ends in png_error with the
// struct message and does not reach png_read_init_3. A null record returns quietly.
void png_read_init(png_structp png_ptr) { png_read_init_2(png_ptr, "1.0.6 or earlier", 0, 0); }

// ni_reinit_codec depends on this: from a block shorter than the record it reads just the first
// sizeof(jmp_buf) bytes and takes them as the jump buffer.
static_assert(offsetof(png_struct, jump_buffer) == 0, "the jump buffer heads the record");
static_assert(offsetof(png_struct, error_fn) == sizeof(jmp_buf), "the error hooks follow the jump buffer");
static_assert(offsetof(png_struct, zstream) % 8 == 0 && offsetof(png_struct, mode) < offsetof(png_struct, zstream),
              "state words precede the stream record");
static_assert(offsetof(png_info, width) == 0 && offsetof(png_info, valid) == 8 && offsetof(png_info, palette) == 16,
              "info record head");
static_assert(offsetof(png_info, palette_count) == 24 && offsetof(png_info, bit_depth) == 28 &&
                  offsetof(png_info, signature) == 35,
              "info record IHDR block");
// A png_color of 3 bytes has no padding, so palette entries lie back to back: 256 of them take 768
// bytes.
static_assert(sizeof(png_color) == 3 && sizeof(png_color_8) == 5 && sizeof(png_color_16) == 10, "small records");
static_assert(sizeof(png_time) == 8 && sizeof(png_row_info) == 12, "small records");
static_assert(sizeof(png_unknown_chunk) == 32 && offsetof(png_unknown_chunk, size) == 16, "unknown chunk");
static_assert(sizeof(png_text) == 32 && sizeof(png_sPLT_entry) == 10 && sizeof(png_sPLT_t) == 32, "entries");
