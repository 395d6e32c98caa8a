/* The caller-visible records as the interface lists them, declared here field by field, compared with
 * brisa.h's records member by member (size and every offset). Written in C, as callers are. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "brisa.h"

/* Compares the memory layout of the library's public records with reference structs that spell out
   the same fields in plain C types. The SIZE checks come first, then SAME compares offsets:
   selected members of the small records, and nearly the whole field list of the two large ones.
   Each mismatch appends a line to the caller's report and raises a shared count, which is returned
   at the end. The function resets that shared state on entry, so every call starts afresh, but two
   calls must not overlap. */
typedef void (*fn)(void);

/* The five callbacks fill 40 bytes, so msg_code sits at 40 and the union at 44. The 32-bit warning
   count at 128 is followed by 4 bytes of padding, which put the table pointer at 136. */
struct ref_error_mgr {
  fn ops[5];
  int msg_code;
  union {
    int i[8];
    char s[80];
  } params;
  int trace_level;
  int32_t num_warnings;
  const void *table;
  int last;
  const void *addon;
  int first_addon, last_addon;
};
/* The callbacks are stood for by an array of one function pointer type, since only their size and
   alignment count here; none is ever called. */
struct ref_source_mgr {
  const uint8_t *next;
  size_t bytes;
  fn ops[5];
};
struct ref_destination_mgr {
  uint8_t *next;
  size_t free;
  fn ops[3];
};
struct ref_memory_mgr {
  fn ops[11];
  int32_t max_memory_to_use, max_alloc_chunk;
};
/* Thirteen 4-byte fields and then seven more reach byte 80, so the two pointers follow without
   padding and end at 96. */
struct ref_component_info {
  int ints[7];
  uint32_t width_in_blocks, height_in_blocks;
  int dct_h, dct_v;
  uint32_t dw, dh;
  int needed, mcu_width, mcu_height, mcu_blocks, mcu_sample_width, last_col_width, last_row_height;
  void *quant_table, *dct_table;
};
struct ref_quant {
  uint16_t v[64];
  int sent;
};
/* The two byte arrays end at 273, so the int after them moves to 276 and the record takes 280
   bytes. */
struct ref_huff {
  uint8_t bits[17];
  uint8_t vals[256];
  int sent;
};
/* The single byte at 8 is padded so that the lengths fall at 12 and 16, and the data pointer is
   aligned to 24. */
struct ref_marker {
  void *next;
  uint8_t code;
  unsigned seg, len;
  uint8_t *data;
};
struct ref_progress {
  fn monitor;
  int32_t counter, limit;
  int completed, total;
};

/* Both large records open with these same fields, which is what lets code reach either one through
   a common pointer type. The last declaration has no semicolon, so a use is written as HEAD; in
   the struct. */
#define HEAD                                \
  void *err, *mem, *progress, *client_data; \
  int is_decompressor, global_state
/* Field order and width decide every offset, so a field added, dropped or widened shifts those
   after it unless padding absorbs the change. For example, scale_denom ends at 76, and the double
   after it starts at 80. */
struct ref_decompress {
  HEAD;
  void *src;
  uint32_t image_width, image_height;
  int num_components, jpeg_color_space, out_color_space;
  unsigned scale_num, scale_denom;
  double output_gamma;
  int buffered_image, raw_data_out, dct_method, fancy_upsampling, block_smoothing, quantize_colors, dither_mode,
      two_pass_quantize, desired_colors, enable_1pass_quant, enable_external_quant, enable_2pass_quant;
  uint32_t output_width, output_height;
  int out_color_components, output_components, recommended_rows, actual_colors;
  void *colormap;
  uint32_t output_scanline;
  int input_scan_number;
  uint32_t input_imcu_row;
  int output_scan_number;
  uint32_t output_imcu_row;
  void *coef_bits;
  void *quant_tables[4], *dc_huff_tables[4], *ac_huff_tables[4];
  int data_precision;
  void *comp_info;
  int progressive_mode, arith_code;
  uint8_t arith_dc_L[16], arith_dc_U[16], arith_ac_K[16];
  unsigned restart_interval;
  int saw_jfif_marker;
  /* Three single bytes end at 379, and one byte of padding puts the 16-bit densities at 380 and
     382. */
  uint8_t jfif_major_version, jfif_minor_version, density_unit;
  uint16_t x_density, y_density;
  int saw_adobe_marker;
  uint8_t adobe_transform;
  int ccir601_sampling;
  void *marker_list;
  int max_h_samp_factor, max_v_samp_factor, min_dct_h_scaled_size, min_dct_v_scaled_size;
  uint32_t total_imcu_rows;
  void *sample_range_limit;
  int comps_in_scan;
  void *cur_comp_info[4];
  uint32_t mcus_per_row, mcu_rows_in_scan;
  int blocks_in_mcu, mcu_membership[10], Ss, Se, Ah, Al, unread_marker;
  /* Eleven pointers from byte 552 to 640 close the record; their start is checked against the
     library's master member. */
  void *stages[11];
};
/* Follows the same scheme as the decompressor record, but its fields part ways right after the
   shared head and the pointer that follows, so each needs its own list. */
struct ref_compress {
  HEAD;
  void *dest;
  uint32_t image_width, image_height;
  int input_components, in_color_space;
  double input_gamma;
  unsigned scale_num, scale_denom;
  uint32_t jpeg_width, jpeg_height;
  int data_precision, num_components, jpeg_color_space;
  void *comp_info;
  void *quant_tables[4];
  int q_scale_factor[4];
  void *dc_huff_tables[4], *ac_huff_tables[4];
  uint8_t arith_dc_L[16], arith_dc_U[16], arith_ac_K[16];
  int num_scans;
  const void *scan_script;
  int raw_data_in, arith_code, optimize_coding, ccir601_sampling, fancy_downsampling, smoothing_factor, dct_method;
  unsigned restart_interval;
  int restart_in_rows, write_jfif_marker;
  uint8_t jfif_major_version, jfif_minor_version, density_unit;
  uint16_t x_density, y_density;
  int write_adobe_marker;
  uint32_t next_scanline;
  int progressive_mode, max_h_samp_factor, max_v_samp_factor, min_dct_h_scaled_size, min_dct_v_scaled_size;
  uint32_t total_imcu_rows;
  int comps_in_scan;
  void *cur_comp_info[4];
  uint32_t mcus_per_row, mcu_rows_in_scan;
  int blocks_in_mcu, mcu_membership[10], Ss, Se, Ah, Al;
  /* Nine pointers from 480 to 552, again checked through master. The script fields after them are
     checked by name, which also confirms the length of this run. */
  void *stages[9];
  void *script_space;
  int script_space_size;
};

static int failures;
/* Points at the terminating zero of the report, so the next sprintf continues the text and moves
   it on by the number of characters written. */
static char *report_end;

/* Takes the reference member and the library member separately, because their names differ in the
   small records. The message gives the library's offset first and the reference's second. The
   do/while wrapper makes a use followed by a semicolon one statement. */
#define SAME(ref, lib, rf, lf)                                                                        \
  do {                                                                                                \
    if (offsetof(struct ref, rf) != offsetof(lib, lf)) {                                              \
      report_end += sprintf(report_end, "%s.%s at %zu, expected %zu\n", #lib, #lf, offsetof(lib, lf), \
                            offsetof(struct ref, rf));                                                \
      failures++;                                                                                     \
    }                                                                                                 \
  } while (0)
/* Holds the library's size against both the reference struct and a literal number. The literal
   matters because both structs could change together, for instance under other alignment rules,
   and still agree with each other. */
#define SIZE(ref, lib, expected)                                                                         \
  do {                                                                                                   \
    if (sizeof(struct ref) != sizeof(lib) || sizeof(lib) != (expected)) {                                \
      report_end += sprintf(report_end, "sizeof %s %zu, declared %zu, expected %d\n", #lib, sizeof(lib), \
                            sizeof(struct ref), (expected));                                             \
      failures++;                                                                                        \
    }                                                                                                    \
  } while (0)

/* Returns the number of failed checks, 0 when all layouts agree. The caller provides report with
   room for a line per mismatch; it is set to an empty string first, so it can be printed even when
   nothing failed. */
int brisa_abi_mismatches(char *report) {
  failures = 0;
  report_end = report;
  *report = 0;
  /* The expected sizes hold for 8-byte pointers and 4-byte ints. */
  SIZE(ref_decompress, struct jpeg_decompress, 640);
  SIZE(ref_compress, struct jpeg_compress, 568);
  SIZE(ref_error_mgr, struct jpeg_error_mgr, 168);
  SIZE(ref_source_mgr, struct jpeg_source_mgr, 56);
  SIZE(ref_destination_mgr, struct jpeg_destination_mgr, 40);
  SIZE(ref_memory_mgr, struct jpeg_memory_mgr, 96);
  SIZE(ref_component_info, jpeg_component_info, 96);
  SIZE(ref_quant, JQUANT_TBL, 132);
  SIZE(ref_huff, JHUFF_TBL, 280);
  SIZE(ref_marker, struct jpeg_saved_marker, 32);
  SIZE(ref_progress, struct jpeg_progress_mgr, 24);

  /* An offset also vouches for what comes before it: msg_code at 40 means that five pointers
     precede it. */
  SAME(ref_error_mgr, struct jpeg_error_mgr, msg_code, msg_code);
  SAME(ref_error_mgr, struct jpeg_error_mgr, params, msg_params);
  SAME(ref_error_mgr, struct jpeg_error_mgr, trace_level, trace_level);
  SAME(ref_error_mgr, struct jpeg_error_mgr, num_warnings, num_warnings);
  SAME(ref_error_mgr, struct jpeg_error_mgr, table, message_table);
  SAME(ref_error_mgr, struct jpeg_error_mgr, last, last_message_code);
  SAME(ref_error_mgr, struct jpeg_error_mgr, addon, addon_message_table);
  SAME(ref_error_mgr, struct jpeg_error_mgr, last_addon, last_addon_message);
  SAME(ref_source_mgr, struct jpeg_source_mgr, bytes, bytes_in_buffer);
  SAME(ref_destination_mgr, struct jpeg_destination_mgr, free, free_in_buffer);
  SAME(ref_memory_mgr, struct jpeg_memory_mgr, max_memory_to_use, max_memory_to_use);
  SAME(ref_memory_mgr, struct jpeg_memory_mgr, max_alloc_chunk, max_alloc_chunk);
  SAME(ref_component_info, jpeg_component_info, width_in_blocks, width_in_blocks);
  SAME(ref_component_info, jpeg_component_info, dw, downsampled_width);
  SAME(ref_component_info, jpeg_component_info, needed, component_needed);
  SAME(ref_component_info, jpeg_component_info, last_row_height, last_row_height);
  SAME(ref_component_info, jpeg_component_info, quant_table, quant_table);
  SAME(ref_component_info, jpeg_component_info, dct_table, dct_table);
  SAME(ref_quant, JQUANT_TBL, sent, sent_table);
  SAME(ref_huff, JHUFF_TBL, vals, huff_values);
  SAME(ref_huff, JHUFF_TBL, sent, sent_table);
  SAME(ref_marker, struct jpeg_saved_marker, seg, segment_length);
  SAME(ref_marker, struct jpeg_saved_marker, data, data);
  SAME(ref_progress, struct jpeg_progress_mgr, limit, pass_limit);
  SAME(ref_progress, struct jpeg_progress_mgr, total, total_passes);

/* The large reference structs use the library's own member names, so one argument serves for both
   sides. It also appears in the message, because it is substituted before SAME turns it into text. */
#define D(f) SAME(ref_decompress, struct jpeg_decompress, f, f)
  D(err);
  D(mem);
  D(progress);
  D(client_data);
  D(is_decompressor);
  D(global_state);
  D(src);
  D(image_width);
  D(image_height);
  D(num_components);
  D(jpeg_color_space);
  D(out_color_space);
  D(scale_num);
  D(scale_denom);
  D(output_gamma);
  D(buffered_image);
  D(raw_data_out);
  D(dct_method);
  D(fancy_upsampling);
  D(block_smoothing);
  D(quantize_colors);
  D(dither_mode);
  D(two_pass_quantize);
  D(desired_colors);
  D(enable_1pass_quant);
  D(enable_external_quant);
  D(enable_2pass_quant);
  D(output_width);
  D(output_height);
  D(out_color_components);
  D(output_components);
  D(recommended_rows);
  D(actual_colors);
  D(colormap);
  D(output_scanline);
  D(input_scan_number);
  D(input_imcu_row);
  D(output_scan_number);
  D(output_imcu_row);
  D(coef_bits);
  D(quant_tables);
  D(dc_huff_tables);
  D(ac_huff_tables);
  D(data_precision);
  D(comp_info);
  D(progressive_mode);
  D(arith_code);
  D(arith_dc_L);
  D(arith_dc_U);
  D(arith_ac_K);
  D(restart_interval);
  D(saw_jfif_marker);
  D(jfif_major_version);
  D(jfif_minor_version);
  D(density_unit);
  D(x_density);
  D(y_density);
  D(saw_adobe_marker);
  D(adobe_transform);
  D(ccir601_sampling);
  D(marker_list);
  D(max_h_samp_factor);
  D(max_v_samp_factor);
  D(min_dct_h_scaled_size);
  D(min_dct_v_scaled_size);
  D(total_imcu_rows);
  D(sample_range_limit);
  D(comps_in_scan);
  D(cur_comp_info);
  D(mcus_per_row);
  D(mcu_rows_in_scan);
  D(blocks_in_mcu);
  D(mcu_membership);
  D(Ss);
  D(Se);
  D(Ah);
  D(Al);
  D(unread_marker);
  /* The names differ here, so this check calls SAME directly. */
  SAME(ref_decompress, struct jpeg_decompress, stages, master);
#undef D
#define C(f) SAME(ref_compress, struct jpeg_compress, f, f)
  /* Of the shared head, the first and last fields are checked: err at 0 and global_state at 36
     leave just the space of the members between them. */
  C(err);
  C(global_state);
  C(dest);
  C(image_width);
  C(image_height);
  C(input_components);
  C(in_color_space);
  C(input_gamma);
  C(scale_num);
  C(scale_denom);
  C(jpeg_width);
  C(jpeg_height);
  C(data_precision);
  C(num_components);
  C(jpeg_color_space);
  C(comp_info);
  C(quant_tables);
  C(q_scale_factor);
  C(dc_huff_tables);
  C(ac_huff_tables);
  C(arith_dc_L);
  C(arith_dc_U);
  C(arith_ac_K);
  C(num_scans);
  C(scan_script);
  C(raw_data_in);
  C(arith_code);
  C(optimize_coding);
  C(ccir601_sampling);
  C(fancy_downsampling);
  C(smoothing_factor);
  C(dct_method);
  C(restart_interval);
  C(restart_in_rows);
  C(write_jfif_marker);
  C(jfif_major_version);
  C(jfif_minor_version);
  C(density_unit);
  C(x_density);
  C(y_density);
  C(write_adobe_marker);
  C(next_scanline);
  C(progressive_mode);
  C(max_h_samp_factor);
  C(max_v_samp_factor);
  C(min_dct_h_scaled_size);
  C(min_dct_v_scaled_size);
  C(total_imcu_rows);
  C(comps_in_scan);
  C(cur_comp_info);
  C(mcus_per_row);
  C(mcu_rows_in_scan);
  C(blocks_in_mcu);
  C(mcu_membership);
  C(Ss);
  C(Se);
  C(Ah);
  C(Al);
  C(script_space);
  C(script_space_size);
  SAME(ref_compress, struct jpeg_compress, stages, master);
#undef C
  return failures;
}
