/* The error manager: the message table, the standard operations and message formatting. */
#include <stdio.h>
#include <stdlib.h>

#include "brisa_internal.h"

// Turns numeric message codes into text and carries out the default policy for errors, warnings
// and traces. A code and its parameters are first stored in the error manager record that hangs
// off the object; the function pointers in that record then act on them. An error goes through
// brisa_raise to error_exit, while a warning or trace goes to emit_message, which decides whether
// output_message runs; that one asks format_message for the text. The calls between these steps go
// through the record, so a caller can replace one operation and keep the others. The table below
// is indexed directly by code, so the order of its entries is part of the interface.
const char *const jpeg_std_message_table[] = {
    "Bogus message code %d",
    "ALIGN_TYPE is wrong, please fix",
    "MAX_ALLOC_CHUNK is wrong, please fix",
    "Bogus buffer control mode",
    "Invalid component ID %d in SOS",
    "Invalid crop request",
    "DCT coefficient out of range",
    "DCT scaled block size %dx%d not supported",
    "Component index %d: mismatching sampling ratio %d:%d, %d:%d, %c",
    "Bogus Huffman table definition",
    "Bogus input colorspace",
    "Bogus JPEG colorspace",
    "Bogus marker length",
    "Wrong JPEG library version: library is %d, caller expects %d",
    "Sampling factors too large for interleaved scan",
    "Invalid memory pool code %d",
    "Unsupported JPEG data precision %d",
    "Invalid progressive parameters Ss=%d Se=%d Ah=%d Al=%d",
    "Invalid progressive parameters at scan script entry %d",
    "Bogus sampling factors",
    "Invalid scan script at entry %d",
    "Improper call to JPEG library in state %d",
    "JPEG parameter struct mismatch: library thinks size is %u, caller expects %u",
    "Bogus virtual array access",
    "Buffer passed to JPEG library is too small",
    "Suspension not allowed here",
    "CCIR601 sampling not implemented yet",
    "Too many color components: %d, max %d",
    "Unsupported color conversion request",
    "Bogus DAC index %d",
    "Bogus DAC value 0x%x",
    "Bogus DHT index %d",
    "Bogus DQT index %d",
    "Empty JPEG image (DNL not supported)",
    "Read from EMS failed",
    "Write to EMS failed",
    "Didn't expect more than one scan",
    "Input file read error",
    "Output file write error --- out of disk space?",
    "Fractional sampling not implemented yet",
    "Huffman code size table overflow",
    "Missing Huffman code table entry",
    "Maximum supported image dimension is %u pixels",
    "Empty input file",
    "Premature end of input file",
    "Cannot transcode due to multiple use of quantization table %d",
    "Scan script does not transmit all data",
    "Invalid color quantization mode change",
    "Not implemented yet",
    "Requested feature was omitted at compile time",
    "Arithmetic table 0x%02x was not defined",
    "Backing store not supported",
    "Huffman table 0x%02x was not defined",
    "JPEG datastream contains no image",
    "Quantization table 0x%02x was not defined",
    "Not a JPEG file: starts with 0x%02x 0x%02x",
    "Insufficient memory (case %d)",
    "Cannot quantize more than %d color components",
    "Cannot quantize to fewer than %d colors",
    "Cannot quantize to more than %d colors",
    "Invalid JPEG file structure: two SOF markers",
    "Invalid JPEG file structure: missing SOS marker",
    "Unsupported JPEG process: SOF type 0x%02x",
    "Invalid JPEG file structure: two SOI markers",
    "Invalid JPEG file structure: SOS before SOF",
    "Failed to create temporary file %s",
    "Read failed on temporary file",
    "Seek failed on temporary file",
    "Write failed on temporary file --- out of disk space?",
    "Application transferred too few scanlines",
    "Unsupported marker type 0x%02x",
    "Virtual array controller messed up",
    "Image too wide for this implementation",
    "Read from XMS failed",
    "Write to XMS failed",
    "brisa JPEG codec, written from ITU-T T.81; JFIF and Adobe markers",
    "7  27-Jun-2009",
    "Caution: quantization tables are too coarse for baseline JPEG",
    "Adobe APP14 marker: version %d, flags 0x%04x 0x%04x, transform %d",
    "Unknown APP0 marker (not JFIF), length %u",
    "Unknown APP14 marker (not Adobe), length %u",
    "Define Arithmetic Table 0x%02x: 0x%02x",
    "Define Huffman Table 0x%02x",
    "Define Quantization Table %d  precision %d",
    "Define Restart Interval %u",
    "Freed EMS handle %u",
    "Obtained EMS handle %u",
    "End Of Image",
    "        %3d %3d %3d %3d %3d %3d %3d %3d",
    "JFIF APP0 marker: version %d.%02d, density %dx%d  %d",
    "Warning: thumbnail image size does not match data length %u",
    "JFIF extension marker: type 0x%02x, length %u",
    "    with %d x %d thumbnail image",
    "Miscellaneous marker 0x%02x, length %u",
    "Unexpected marker 0x%02x",
    "        %4u %4u %4u %4u %4u %4u %4u %4u",
    "Quantizing to %d = %d*%d*%d colors",
    "Quantizing to %d colors",
    "Selected %d colors for quantization",
    "At marker 0x%02x, recovery action %d",
    "RST%d",
    "Smoothing not supported with nonstandard sampling ratios",
    "Start Of Frame 0x%02x: width=%u, height=%u, components=%d",
    "    Component %d: %dhx%dv q=%d",
    "Start of Image",
    "Start Of Scan: %d components",
    "    Component %d: dc=%d ac=%d",
    "  Ss=%d, Se=%d, Ah=%d, Al=%d",
    "Closed temporary file %s",
    "Opened temporary file %s",
    "JFIF extension marker: JPEG-compressed thumbnail image, length %u",
    "JFIF extension marker: palette thumbnail image, length %u",
    "JFIF extension marker: RGB thumbnail image, length %u",
    "Unrecognized component IDs %d %d %d, assuming YCbCr",
    "Freed XMS handle %u",
    "Obtained XMS handle %u",
    "Unknown Adobe color transform code %d",
    "Corrupt JPEG data: bad arithmetic code",
    "Inconsistent progression sequence for component %d coefficient %d",
    "Corrupt JPEG data: %u extraneous bytes before marker 0x%02x",
    "Corrupt JPEG data: premature end of data segment",
    "Corrupt JPEG data: bad Huffman code",
    "Warning: unknown JFIF revision number %d.%02d",
    "Premature end of JPEG file",
    "Corrupt JPEG data: found marker 0x%02x instead of RST%d",
    "Invalid SOS parameters for sequential JPEG",
    "Application transferred too many scanlines",
    nullptr,
};
// The closing null has a slot of its own, so 128 entries match a last code of 127 and the highest
// code with text is 126.
static_assert(sizeof(jpeg_std_message_table) / sizeof(jpeg_std_message_table[0]) == JMSG_LASTMSGCODE + 1);
// The size check alone would miss two entries swapped or one added and another removed, so codes
// near both ends are pinned too: entry 21 has to stay the improper call message and entry 123 the
// premature end of file.
static_assert(JMSG_LASTMSGCODE == 127 && JERR_BAD_STATE == 21 && JWRN_JPEG_EOF == 123);

// Takes no code of its own: the message must already be in the error manager, as the ERREXIT
// macros arrange.
void brisa_raise(j_common_ptr cinfo) {
  cinfo->err->error_exit(cinfo);
  // The function is declared noreturn, so callers are compiled with nothing valid after the call;
  // control must not fall out of here.
  abort();
}

// Parameters beyond the eighth are dropped, and slots from count upwards keep what an earlier
// message left there, so count has to cover every conversion in the message's format.
void brisa_trace8(j_common_ptr cinfo, int level, int code, const int *params, int count) {
  cinfo->err->msg_code = code;
  for (int i = 0; i < count && i < 8; i++) cinfo->err->msg_params.i[i] = params[i];
  cinfo->err->emit_message(cinfo, level);
}

// Ends the whole process, so a program that wants to outlive a bad image installs its own
// error_exit, commonly one that jumps back to a setjmp point.
BRISA_LOCAL void std_error_exit(j_common_ptr cinfo) {
  // The message goes out before the object is destroyed, while everything it may draw on is still
  // there.
  cinfo->err->output_message(cinfo);
  jpeg_destroy(cinfo);
  exit(1);
}

BRISA_LOCAL void std_output_message(j_common_ptr cinfo) {
  char buffer[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, buffer);
  // The finished text is passed as an argument, not as the format, so a percent sign inside it is
  // printed as it is.
  fprintf(stderr, "%s\n", buffer);
}

// Negative levels are warnings about damaged data, the rest are traces shown when trace_level
// reaches them. With the default trace_level of 0, a level 0 trace is printed and a level 1 trace
// is not.
BRISA_LOCAL void std_emit_message(j_common_ptr cinfo, int msg_level) {
  struct jpeg_error_mgr *err = cinfo->err;
  if (msg_level < 0) {
    // The first warning of an image is shown; later ones only when tracing closely.
    if (err->num_warnings == 0 || err->trace_level >= 3) err->output_message(cinfo);
    // Counted even when nothing is shown, so a caller can read num_warnings afterwards to learn
    // whether the data was damaged.
    err->num_warnings++;
  } else if (err->trace_level >= msg_level) {
    err->output_message(cinfo);
  }
}

/* A string parameter is read to at most JMSG_STR_PARM_MAX bytes, whatever the caller stored. */
BRISA_LOCAL void copy_string_parameter(const struct jpeg_error_mgr *err, char *out) {
  size_t n = 0;
  while (n < JMSG_STR_PARM_MAX - 1 && err->msg_params.s[n] != '\0') n++;
  // n is at most JMSG_STR_PARM_MAX - 1, which leaves room for the terminator in an output of
  // JMSG_STR_PARM_MAX bytes.
  memcpy(out, err->msg_params.s, n);
  out[n] = '\0';
}

// The buffer must hold JMSG_LENGTH_MAX bytes, since that is the limit given to snprintf.
BRISA_LOCAL void std_format_message(j_common_ptr cinfo, char *buffer) {
  struct jpeg_error_mgr *err = cinfo->err;
  int code = err->msg_code;
  const char *format = nullptr;
  // Code 0 is kept out of this range because entry 0 is the fallback text for codes that have no
  // message.
  if (code > 0 && code <= err->last_message_code) {
    format = err->message_table[code];
  } else if (err->addon_message_table != nullptr && code >= err->first_addon_message &&
             code <= err->last_addon_message) {
    // Add-on codes are offset by the first one: with first_addon_message at 1000, code 1002 reads
    // entry 2.
    format = err->addon_message_table[code - err->first_addon_message];
  }
  // Reached for a code outside both ranges and for a null entry inside one. The code itself
  // replaces the first parameter, so an unknown code 500 reads "Bogus message code 500".
  if (format == nullptr) {
    err->msg_params.i[0] = code;
    format = err->message_table[0];
  }
  // String and integer parameters share the same storage, so the first conversion in the format
  // decides how it is read.
  const char *p = format;
  while (*p != '\0' && *p != '%') p++;
    // Formats come from our table or a caller's add-on table; an add-on text longer than the buffer is cut.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
  if (p[0] == '%' && p[1] == 's') {
    char text[JMSG_STR_PARM_MAX];
    copy_string_parameter(err, text);
    snprintf(buffer, JMSG_LENGTH_MAX, format, text);
  } else {
    const int *i = err->msg_params.i;
    // All eight integers are passed whatever the format uses; C evaluates and ignores surplus
    // arguments.
    snprintf(buffer, JMSG_LENGTH_MAX, format, i[0], i[1], i[2], i[3], i[4], i[5], i[6], i[7]);
  }
#pragma GCC diagnostic pop
}

// Zeroing the count lets the next image show its first warning again. The trace level and the
// message tables are the caller's settings and stay.
BRISA_LOCAL void std_reset_error_mgr(j_common_ptr cinfo) {
  cinfo->err->num_warnings = 0;
  cinfo->err->msg_code = 0;
}

// Fills a record the caller owns and returns the same pointer. Overrides have to be installed
// after this call, which would otherwise overwrite them.
struct jpeg_error_mgr *jpeg_std_error(struct jpeg_error_mgr *err) {
  err->error_exit = std_error_exit;
  err->emit_message = std_emit_message;
  err->output_message = std_output_message;
  err->format_message = std_format_message;
  err->reset_error_mgr = std_reset_error_mgr;
  err->trace_level = 0;
  err->num_warnings = 0;
  err->msg_code = 0;
  err->message_table = jpeg_std_message_table;
  // One less than JMSG_LASTMSGCODE, whose slot holds the closing null.
  err->last_message_code = JMSG_LASTMSGCODE - 1;
  // A null table switches the add-on lookup off whatever the two bounds say; a caller with its own
  // messages sets all three fields.
  err->addon_message_table = nullptr;
  err->first_addon_message = 0;
  err->last_addon_message = 0;
  return err;
}
