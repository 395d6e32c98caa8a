// PFR font loading: the file header, the logical font of the requested face, its physical font record with
// the extra items and auxiliary names, and the face fields made of them.
#include <cstddef>

#include "pfr.h"

namespace {

// Reading starts in pfr_face_init, which checks the header, then follows offsets from the logical
// font directory to one logical font and from there to its physical font record. Records are held
// in stream frames and read through Cursor, whose readers move a pointer that the caller has to
// have checked with has(). The physical font collects strikes, kerning items, names and characters
// in phy_font, allocating from phy_font->memory, which therefore has to be set first.
// pfr_face_fields runs last because it derives the face's flags, metrics and sizes from the
// completed record. pfr_extra_items_parse walks the tagged items of both font records, and
// pfr_face_done releases whatever a complete or partial load left behind.
constexpr uint32_t kSignature = 0x50465230;  // "PFR0"
constexpr uint16_t kSignature2 = 0x0D0A;
constexpr uint16_t kMaxVersion = 4;
constexpr uint16_t kHeaderSize = 58;
// Smallest records whose fixed part can be read in one go. For the physical font that is seven
// 16-bit fields and the flags byte, 7 * 2 + 1 = 15.
constexpr unsigned long kLogFontMinSize = 13, kPhyFontMinSize = 15;
constexpr unsigned long kLogDirEntrySize = 5;

// The size is the width of the struct member, not of the bytes in the file: a UOFF3 entry takes
// three bytes from the file and fills a four-byte member.
#define PFR_FIELD(op, size, field) \
  { GY_FRAME_OP_##op, size, offsetof(pfr_header_rec, field), 0 }
// Entries follow the file's byte order, so they cannot be rearranged. Their file widths add up to
// the 58 bytes of kHeaderSize, and adding or removing an entry means changing that constant too.
const GY_Frame_Field pfr_header_fields[] = {
    {GY_FRAME_OP_START, 0, 0, kHeaderSize},
    PFR_FIELD(ULONG, 4, signature),
    PFR_FIELD(USHORT, 2, version),
    PFR_FIELD(USHORT, 2, signature2),
    PFR_FIELD(USHORT, 2, header_size),
    PFR_FIELD(USHORT, 2, log_dir_size),
    PFR_FIELD(USHORT, 2, log_dir_offset),
    PFR_FIELD(USHORT, 2, log_font_max_size),
    PFR_FIELD(UOFF3, 4, log_font_section_size),
    PFR_FIELD(UOFF3, 4, log_font_section_offset),
    PFR_FIELD(USHORT, 4, phy_font_max_size),
    PFR_FIELD(UOFF3, 4, phy_font_section_size),
    PFR_FIELD(UOFF3, 4, phy_font_section_offset),
    PFR_FIELD(USHORT, 2, gps_max_size),
    PFR_FIELD(UOFF3, 4, gps_section_size),
    PFR_FIELD(UOFF3, 4, gps_section_offset),
    PFR_FIELD(BYTE, 1, max_blue_values),
    PFR_FIELD(BYTE, 1, max_x_orus),
    PFR_FIELD(BYTE, 1, max_y_orus),
    PFR_FIELD(BYTE, 1, phy_font_max_size_high),
    PFR_FIELD(BYTE, 1, color_flags),
    PFR_FIELD(UOFF3, 4, bct_max_size),
    PFR_FIELD(UOFF3, 4, bct_set_max_size),
    PFR_FIELD(UOFF3, 4, phy_bct_set_max_size),
    PFR_FIELD(USHORT, 2, num_phy_fonts),
    PFR_FIELD(BYTE, 1, max_vert_stem_snap),
    PFR_FIELD(BYTE, 1, max_horz_stem_snap),
    PFR_FIELD(USHORT, 2, max_chars),
    {GY_FRAME_OP_END, 0, 0, 0},
};
#undef PFR_FIELD

// A bounded reader over a record's bytes: every field is checked against the record's end first.
struct Cursor {
  const uint8_t *p, *limit;
  // The cast to unsigned needs p <= limit. A pointer moved past the end would turn the difference
  // into a huge number and let the check pass.
  bool has(unsigned long n) const { return static_cast<unsigned long>(limit - p) >= n; }
  // This reader and those below it advance without looking at limit, so a has() call covering
  // their bytes must come first. One call may cover several fields or a whole table.
  uint32_t u8() { return *p++; }
  int32_t s8() { return static_cast<int8_t>(*p++); }
  // The pointer moves first and the value is then read from behind it, which lets one return
  // statement do both.
  uint32_t u16() { return p += 2, gy_peek_u16(p - 2); }
  int32_t s16() { return p += 2, gy_peek_s16(p - 2); }
  uint32_t u24() { return p += 3, gy_peek_u24(p - 3); }
  int32_t s24() {
    uint32_t v = u24();
    // Extends the sign from bit 23: 0xFFFFFE becomes 0xFFFFFFFE, which is -2, while 0x000005 stays
    // 5.
    return static_cast<int32_t>(v & 0x800000 ? v | 0xFF000000u : v);
  }
  // An unsigned field of one or the other width.
  uint32_t u(bool wide, int narrow_bytes) {
    // With narrow_bytes 1 the field is one or two bytes, with 2 it is two or three. Callers pass
    // the flag bit that widens the field, so any nonzero value counts as wide.
    int bytes = narrow_bytes + (wide ? 1 : 0);
    return bytes == 1 ? u8() : bytes == 2 ? u16() : u24();
  }
};

GY_Error pfr_header_load(pfr_header_rec *header, GY_Stream *stream) {
  GY_Error error = GY_Stream_Seek(stream, 0);
  if (!error) error = GY_Stream_ReadFields(stream, pfr_header_fields, header);
  // A stream too short for the header is reported like a wrong signature, as a file of another
  // format. Other stream errors pass through unchanged.
  if (error == GY_Err_Invalid_Stream_Operation) return GY_Err_Unknown_File_Format;
  if (error) return error;
  if (header->signature != kSignature || header->signature2 != kSignature2 || header->version > kMaxVersion ||
      header->header_size < kHeaderSize)
    return GY_Err_Unknown_File_Format;
  // The size is split in the file: its low 16 bits and its high byte sit in separate fields. With
  // 0x0200 and a high byte of 0x01 the result is 0x10200. The member is four bytes wide to hold
  // this.
  header->phy_font_max_size |= uint32_t(header->phy_font_max_size_high) << 16;
  return GY_Err_Ok;
}

// ---- Logical fonts ----

GY_Error pfr_log_font_count(GY_Stream *stream, uint32_t log_dir_offset, uint32_t *count) {
  // The directory begins with its 16-bit entry count. The value in count is meaningful only when
  // no error is returned.
  GY_Error error = GY_Stream_Seek(stream, log_dir_offset);
  if (!error) *count = GY_Stream_ReadShort(stream, &error);
  return error;
}

GY_Error pfr_log_font_load(pfr_log_font_rec *log_font, GY_Stream *stream, uint32_t face_index, uint32_t log_dir_offset,
                           bool size_increment) {
  uint8_t entry[kLogDirEntrySize];
  // The 2 steps over the directory's count, so the entry of face 3 starts 2 + 5 * 3 = 17 bytes
  // into the directory. The index is not checked here; pfr_face_init compares it with the count
  // beforehand.
  GY_Error error = GY_Stream_ReadAt(stream, log_dir_offset + 2 + kLogDirEntrySize * face_index, entry, sizeof entry);
  if (error) return error;
  log_font->size = gy_peek_u16(entry);
  log_font->offset = gy_peek_u24(entry + 2);
  // The matrix and flags below are read without has() calls, so this minimum has to be enforced
  // before the frame is entered.
  if (log_font->size < kLogFontMinSize) return GY_Err_Invalid_Table;
  if ((error = GY_Stream_Seek(stream, log_font->offset))) return error;
  // From here on the function must leave through Exit, so that the frame is released on failure as
  // well as on success.
  if ((error = GY_Stream_EnterFrame(stream, log_font->size))) return error;

  Cursor c{stream->cursor, stream->limit};
  for (int32_t &m : log_font->matrix) m = c.s24();
  uint8_t flags = log_font->flags = static_cast<uint8_t>(c.u8());
  if (flags & PFR_LOG_STROKE) {
    bool wide = flags & PFR_LOG_2BYTE_STROKE;
    // A miter limit is stored only when the two low flag bits are both zero, and it adds three
    // bytes. A wide stroke with a miter therefore needs 2 + 3 = 5 bytes, checked together before
    // either is read.
    bool miter = (flags & 0x3) == 0;
    if (!c.has((wide ? 2 : 1) + (miter ? 3 : 0))) goto Too_Short;
    // The two widths differ in sign as well: a two-byte thickness is signed, a one-byte thickness
    // runs from 0 to 255. The bold thickness below follows the same rule.
    log_font->stroke_thickness = wide ? c.s16() : static_cast<int32_t>(c.u8());
    if (miter) log_font->miter_limit = c.s24();
  }
  if (flags & PFR_LOG_BOLD) {
    bool wide = flags & PFR_LOG_2BYTE_BOLD;
    if (!c.has(wide ? 2 : 1)) goto Too_Short;
    log_font->bold_thickness = wide ? c.s16() : static_cast<int32_t>(c.u8());
  }
  if (flags & PFR_LOG_EXTRA_ITEMS) {
    // Without readers the items are only stepped over, but the call is still needed to bring the
    // cursor to the physical font's size and offset behind them.
    error = pfr_extra_items_parse(&c.p, c.limit, nullptr, nullptr, 0);
    if (error) goto Exit;
  }
  // The physical font's size has a third, high byte behind its offset in files with large physical fonts.
  if (!c.has(5 + (size_increment ? 1 : 0))) goto Too_Short;
  log_font->phy_font_size = c.u16();
  log_font->phy_font_offset = c.u24();
  if (size_increment) log_font->phy_font_size |= c.u8() << 16;
  goto Exit;
Too_Short:
  error = GY_Err_Invalid_Table;
Exit:
  GY_Stream_ExitFrame(stream);
  return error;
}

// ---- Extra items of the physical font ----

GY_Error pfr_extra_item_load_bitmap_info(const uint8_t *p, const uint8_t *limit, pfr_phy_font_rec *phy_font,
                                         unsigned long) {
  Cursor c{p, limit};
  if (!c.has(5)) return GY_Err_Invalid_Table;
  c.p += 3;  // the largest character table of the strikes
  uint32_t flags0 = c.u8(), count = c.u8();
  // The count adds to the strikes of earlier items, since a font may hold several bitmap items.
  // Capacity is rounded up to a multiple of four: five strikes get room for eight.
  uint32_t new_count = phy_font->num_strikes + count;
  if (new_count > phy_font->max_strikes) {
    uint32_t new_max = (new_count + 3) & ~3u;
    GY_Error error;
    phy_font->strikes = gy_renew_array(phy_font->memory, phy_font->strikes, phy_font->max_strikes, new_max, &error);
    if (error) return error;
    phy_font->max_strikes = new_max;
  }
  // One more byte for each of the five widening flags.
  unsigned long strike_size = 1 + 1 + 1 + 2 + 2 + 1;
  // Eight bytes is the narrowest strike. With flags0 = 0x05 the x size and the table size each
  // grow by a byte, which makes ten. This sum must match the reads in the loop below.
  for (uint32_t f = 0x1; f <= 0x10; f <<= 1)
    if (flags0 & f) ++strike_size;
  // Checked for the whole table before the first strike is appended, so a truncated item adds no
  // strikes to the count.
  if (!c.has(strike_size * count)) return GY_Err_Invalid_Table;
  for (uint32_t n = 0; n < count; ++n) {
    pfr_strike_rec &strike = phy_font->strikes[phy_font->num_strikes++];
    strike.x_ppm = c.u(flags0 & 0x1, 1);
    strike.y_ppm = c.u(flags0 & 0x2, 1);
    strike.flags = static_cast<uint8_t>(c.u8());
    strike.bct_size = c.u(flags0 & 0x4, 2);
    strike.bct_offset = c.u(flags0 & 0x8, 2);
    strike.num_bitmaps = c.u(flags0 & 0x10, 1);
  }
  return GY_Err_Ok;
}

GY_Error pfr_extra_item_load_font_id(const uint8_t *p, const uint8_t *limit, pfr_phy_font_rec *phy_font,
                                     unsigned long) {
  if (phy_font->font_id) return GY_Err_Ok;  // only the first counts
  GY_Error error;
  long length = limit - p;
  // The spare byte is for the terminator, which the copy below does not write; the string relies
  // on the allocator handing out zeroed memory. An empty item still gives a non-null pointer and
  // so counts as the first.
  phy_font->font_id = static_cast<char *>(gy_mem_alloc(phy_font->memory, length + 1, &error));
  if (error) return error;
  std::memcpy(phy_font->font_id, p, static_cast<size_t>(length));
  return GY_Err_Ok;
}

GY_Error pfr_extra_item_load_stem_snaps(const uint8_t *p, const uint8_t *limit, pfr_phy_font_rec *phy_font,
                                        unsigned long) {
  if (phy_font->vert_stem_snaps) return GY_Err_Ok;  // only the first counts
  Cursor c{p, limit};
  if (!c.has(1)) return GY_Err_Invalid_Table;
  // Both counts share one byte, vertical in the low half. For 0x32 there are 2 vertical and 3
  // horizontal snaps, so total is 5 and ten bytes must follow.
  uint32_t counts = c.u8(), num_vert = counts & 0xF, num_horz = counts >> 4;
  uint32_t total = num_vert + num_horz;
  if (!c.has(2ul * total)) return GY_Err_Invalid_Table;
  GY_Error error;
  // Allocated even when empty, so that a second item is known to come second.
  int32_t *snaps = gy_new_array<int32_t>(phy_font->memory, total ? total : 1, &error);
  if (error) return error;
  for (uint32_t i = 0; i < total; ++i) snaps[i] = c.s16();
  phy_font->num_vert_stem_snaps = num_vert;
  phy_font->num_horz_stem_snaps = num_horz;
  phy_font->vert_stem_snaps = snaps;
  // Points into the same allocation, behind the vertical values. Only vert_stem_snaps owns the
  // memory, and pfr_phy_font_done frees that pointer alone.
  phy_font->horz_stem_snaps = snaps + num_vert;
  return GY_Err_Ok;
}

GY_Error pfr_extra_item_load_kerning_pairs(const uint8_t *p, const uint8_t *limit, pfr_phy_font_rec *phy_font,
                                           unsigned long file_offset) {
  Cursor c{p, limit};
  if (!c.has(4)) return GY_Err_Invalid_Table;
  uint8_t pair_count = static_cast<uint8_t>(c.u8());
  int16_t base_adj = static_cast<int16_t>(c.s16());
  uint8_t flags = static_cast<uint8_t>(c.u8());
  // A pair is two character codes and an adjustment. One-byte fields give 3 bytes, two-byte codes
  // give 5, and a two-byte adjustment adds one more, so the widest pair takes 6.
  uint32_t pair_size = (flags & PFR_KERN_2BYTE_CHAR ? 5 : 3) + (flags & PFR_KERN_2BYTE_ADJ ? 1 : 0);
  if (!c.has(static_cast<unsigned long>(pair_size) * pair_count)) return GY_Err_Invalid_Table;
  if (!pair_count) return GY_Err_Ok;  // an item without pairs adds nothing
  // Builds the lookup key from the two codes at the start of a pair, in whichever width the item
  // uses.
  auto key_at = [&](const uint8_t *q) {
    return flags & PFR_KERN_2BYTE_CHAR ? pfr_kern_key(gy_peek_u16(q), gy_peek_u16(q + 2)) : pfr_kern_key(q[0], q[1]);
  };
  GY_Error error;
  // The next link is not set in this function, so the walk to the tail below relies on zeroed
  // memory from the allocator.
  auto *item = static_cast<pfr_kern_item *>(gy_mem_alloc(phy_font->memory, sizeof(pfr_kern_item), &error));
  if (error) return error;
  item->pair_count = pair_count;
  item->flags = flags;
  item->base_adj = base_adj;
  item->pair_size = pair_size;
  // The pairs themselves are not copied. The item keeps their position in the file, which is the
  // item's own position plus the four bytes read above.
  item->offset = file_offset + static_cast<unsigned long>(c.p - p);
  // The keys of the first and last pair bound the item's range, which is meaningful only for pairs
  // stored in ascending key order. The early return for an empty item keeps pair_count - 1 from
  // wrapping.
  item->pair1 = key_at(c.p);
  item->pair2 = key_at(c.p + pair_size * (pair_count - 1u));
  // Kept in file order: the lookup takes the first item whose range holds the pair.
  pfr_kern_item **tail = &phy_font->kern_items;
  while (*tail) tail = &(*tail)->next;
  *tail = item;
  phy_font->num_kern_pairs += pair_count;
  return GY_Err_Ok;
}

// Order does not matter, but the closing entry with a null parser does: it is what stops the
// search in pfr_extra_items_parse.
const pfr_extra_item_reader pfr_phy_font_extra_items[] = {
    {1, pfr_extra_item_load_bitmap_info},
    {2, pfr_extra_item_load_font_id},
    {3, pfr_extra_item_load_stem_snaps},
    {4, pfr_extra_item_load_kerning_pairs},
    {0, nullptr},
};

// ---- Auxiliary records ----

bool printable(const uint8_t *p, unsigned long length) {
  for (unsigned long i = 0; i < length; ++i)
    if (p[i] < 32 || p[i] > 127) return false;
  return true;
}

GY_Error pfr_aux_name_load(const uint8_t *p, unsigned long length, GY_Memory *memory, char **astring) {
  if (*astring) return GY_Err_Ok;  // the first such record counts
  // One trailing zero is dropped before the check, as printable() would otherwise reject the name
  // for it.
  if (length > 0 && p[length - 1] == 0) --length;
  // An empty or unprintable name is ignored without an error. The pointer stays null, so a later
  // record of the same type can still supply the name.
  if (!length || !printable(p, length)) return GY_Err_Ok;
  GY_Error error;
  char *text = static_cast<char *>(gy_mem_alloc(memory, static_cast<long>(length + 1), &error));
  if (error) return error;
  std::memcpy(text, p, length);
  *astring = text;
  return GY_Err_Ok;
}

constexpr uint16_t kAuxFamilyName = 1, kAuxMetrics = 2, kAuxStyleName = 3;
constexpr unsigned long kAuxMetricsMinSize = 36;

GY_Error pfr_aux_records_load(pfr_phy_font_rec *phy_font, const uint8_t *p, const uint8_t *limit) {
  while (limit - p >= 4) {
    unsigned long length = gy_peek_u16(p), type = gy_peek_u16(p + 2);
    // The length includes the four bytes of length and type. Accepting 0 would leave p where it is
    // and loop forever, and accepting 1 to 3 would make length - 4 wrap around in the name calls
    // below.
    if (length < 4 || length > static_cast<unsigned long>(limit - p)) break;  // a bad length ends the records
    GY_Error error = GY_Err_Ok;
    if (type == kAuxFamilyName) error = pfr_aux_name_load(p + 4, length - 4, phy_font->memory, &phy_font->family_name);
    else if (type == kAuxStyleName)
      error = pfr_aux_name_load(p + 4, length - 4, phy_font->memory, &phy_font->style_name);
    else if (type == kAuxMetrics && length >= kAuxMetricsMinSize) {
      phy_font->ascent = gy_peek_s16(p + 14);
      phy_font->descent = gy_peek_s16(p + 16);
      phy_font->leading = gy_peek_s16(p + 18);
    }
    if (error) return error;
    p += length;
  }
  return GY_Err_Ok;
}

// ---- Physical font ----

GY_Error pfr_phy_font_parse(pfr_phy_font_rec *phy_font, const uint8_t *start, const uint8_t *limit) {
  // The record has no table of positions: where a field lies depends on the flags and counts
  // before it. The reads must therefore stay in file order, and a skipped optional field still has
  // to be stepped over.
  Cursor c{start, limit};
  if (!c.has(kPhyFontMinSize)) return GY_Err_Invalid_Table;
  phy_font->font_ref_number = c.u16();
  phy_font->outline_resolution = c.u16();
  phy_font->metrics_resolution = c.u16();
  phy_font->bbox.xMin = c.s16();
  phy_font->bbox.yMin = c.s16();
  phy_font->bbox.xMax = c.s16();
  phy_font->bbox.yMax = c.s16();
  uint8_t flags = phy_font->flags = static_cast<uint8_t>(c.u8());
  if (!(flags & PFR_PHY_PROPORTIONAL)) {
    if (!c.has(2)) return GY_Err_Invalid_Table;
    // A font without the proportional flag stores one advance here, and the character loop below
    // gives it to every character.
    phy_font->standard_advance = c.s16();
  }
  GY_Error error;
  if (flags & PFR_PHY_EXTRA_ITEMS) {
    // The last argument is the file position of the item list. Kerning items need it because they
    // store where their pairs lie in the file.
    error = pfr_extra_items_parse(&c.p, c.limit, pfr_phy_font_extra_items, phy_font,
                                  phy_font->offset + static_cast<unsigned long>(c.p - start));
    if (error) return error;
  }

  if (!c.has(3)) return GY_Err_Invalid_Table;
  unsigned long aux_size = c.u24();
  if (!c.has(aux_size)) return GY_Err_Invalid_Table;
  if ((error = pfr_aux_records_load(phy_font, c.p, c.p + aux_size))) return error;
  // Moves by the declared size, wherever the record walk stopped, so a bad auxiliary record does
  // not shift the fields behind it.
  c.p += aux_size;

  if (!c.has(1)) return GY_Err_Invalid_Table;
  uint32_t num_blues = c.u8();
  // Covers the blue values and the fixed fields after them, up to and including the character
  // count. With three blue values that is 6 + 8 = 14 bytes.
  if (!c.has(2ul * num_blues + 1 + 1 + 2 + 2 + 2)) return GY_Err_Invalid_Table;
  if (num_blues) {
    phy_font->blue_values = gy_new_array<int32_t>(phy_font->memory, num_blues, &error);
    if (error) return error;
    phy_font->num_blue_values = num_blues;
    for (uint32_t i = 0; i < num_blues; ++i) phy_font->blue_values[i] = c.s16();
  }
  phy_font->blue_fuzz = c.u8();
  phy_font->blue_scale = c.u8();
  phy_font->standard_vert_stem = c.u16();
  phy_font->standard_horz_stem = c.u16();

  uint32_t num_chars = c.u16();
  bool wide_code = flags & PFR_PHY_2BYTE_CHARCODE, proportional = flags & PFR_PHY_PROPORTIONAL;
  bool ascii = flags & PFR_PHY_ASCII_CODE, wide_size = flags & PFR_PHY_2BYTE_GPS_SIZE;
  bool wide_offset = flags & PFR_PHY_3BYTE_GPS_OFFSET;
  // The four bytes are a one-byte code, a one-byte program size and a two-byte offset. A
  // proportional font with two-byte codes has 4 + 1 + 2 = 7 bytes per character. The loop below
  // reads without further checks, so this sum must agree with it.
  unsigned long record_size = 4ul + wide_code + 2 * proportional + ascii + wide_size + wide_offset;
  if (!c.has(record_size * num_chars)) return GY_Err_Invalid_Table;
  // Position of the first character record in the file, not in memory.
  phy_font->chars_offset = phy_font->offset + static_cast<unsigned long>(c.p - start);
  if (num_chars) {
    phy_font->chars = gy_new_array<pfr_char_rec>(phy_font->memory, num_chars, &error);
    if (error) return error;
    // Set only once the array exists, so that a failed allocation does not leave a count without
    // characters behind it.
    phy_font->num_chars = num_chars;
  }
  for (uint32_t i = 0; i < num_chars; ++i) {
    pfr_char_rec &ch = phy_font->chars[i];
    ch.char_code = c.u(wide_code, 1);
    ch.advance = proportional ? c.s16() : phy_font->standard_advance;
    // This byte is stepped over and its value is not kept.
    if (ascii) c.p += 1;
    ch.gps_size = c.u(wide_size, 1);
    ch.gps_offset = c.u(wide_offset, 2);
  }
  return GY_Err_Ok;
}

GY_Error pfr_phy_font_load(pfr_phy_font_rec *phy_font, GY_Stream *stream, unsigned long offset, unsigned long size) {
  // Has to be set before parsing, which adds it to positions within the record to get positions in
  // the file.
  phy_font->offset = offset;
  GY_Error error = GY_Stream_Seek(stream, offset);
  if (!error) error = GY_Stream_EnterFrame(stream, size);
  if (error) return error;
  error = pfr_phy_font_parse(phy_font, stream->cursor, stream->limit);
  // Runs whether or not parsing succeeded. What was allocated by then stays in phy_font for
  // pfr_phy_font_done.
  GY_Stream_ExitFrame(stream);
  // The strikes' character tables are counted from the end of the record.
  phy_font->bct_offset = offset + size;
  return error;
}

void pfr_phy_font_done(pfr_phy_font_rec *phy_font) {
  GY_Memory *memory = phy_font->memory;
  gy_mem_free(memory, phy_font->font_id);
  gy_mem_free(memory, phy_font->family_name);
  gy_mem_free(memory, phy_font->style_name);
  gy_mem_free(memory, phy_font->vert_stem_snaps);
  gy_mem_free(memory, phy_font->blue_values);
  gy_mem_free(memory, phy_font->chars);
  gy_mem_free(memory, phy_font->strikes);
  for (pfr_kern_item *item = phy_font->kern_items; item;) {
    // The link is read before the item is freed, since it lies inside the freed memory.
    pfr_kern_item *next = item->next;
    gy_mem_free(memory, item);
    item = next;
  }
  *phy_font = pfr_phy_font_rec{};
  // The reset above clears the allocator as well, so it is put back from the local copy. The
  // record can then be filled again, and a second call finds only null pointers.
  phy_font->memory = memory;
}

// ---- Face fields ----

GY_Error pfr_face_fields(pfr_face_rec *face, int32_t face_index, const GY_CMap_Class *cmap_class) {
  GY_Face *root = &face->root;
  const pfr_phy_font_rec &phy = face->phy_font;
  root->face_index = face_index;
  root->num_glyphs = static_cast<int32_t>(phy.num_chars + 1);

  root->face_flags |= GY_FACE_FLAG_SCALABLE;
  bool outlines = false;
  // One character with a nonzero program offset is enough to keep the face scalable, and the
  // search stops there. A font whose offsets are all zero loses the flag again.
  for (uint32_t i = 0; i < phy.num_chars && !outlines; ++i) outlines = phy.chars[i].gps_offset != 0;
  if (!outlines) root->face_flags &= ~uint32_t(GY_FACE_FLAG_SCALABLE);
  if (!(phy.flags & PFR_PHY_PROPORTIONAL)) root->face_flags |= GY_FACE_FLAG_FIXED_WIDTH;
  root->face_flags |= phy.flags & PFR_PHY_VERTICAL ? GY_FACE_FLAG_VERTICAL : GY_FACE_FLAG_HORIZONTAL;
  if (phy.num_strikes) root->face_flags |= GY_FACE_FLAG_FIXED_SIZES;
  if (phy.num_kern_pairs) root->face_flags |= GY_FACE_FLAG_KERNING;

  // Both names are borrowed from the physical font and are not copied. Without a family name the
  // font id takes its place; if that is missing too, the family name is null.
  root->family_name = phy.family_name ? phy.family_name : phy.font_id;
  root->style_name = phy.style_name;

  root->bbox = phy.bbox;
  root->units_per_EM = static_cast<uint16_t>(phy.outline_resolution);
  root->ascender = static_cast<int16_t>(phy.bbox.yMax);
  root->descender = static_cast<int16_t>(phy.bbox.yMin);
  // The height is 1.2 times the em unless the bounding box is taller. With 1000 units the first
  // value is 1200; a box from -350 to 950 spans 1300 and replaces it.
  int32_t height = static_cast<int32_t>(root->units_per_EM * 12 / 10);
  if (height < root->ascender - root->descender) height = root->ascender - root->descender;
  root->height = static_cast<int16_t>(height);

  GY_Error error;
  if (phy.num_strikes) {
    root->available_sizes = gy_new_array<GY_Bitmap_Size>(root->memory, phy.num_strikes, &error);
    if (error) return error;
    root->num_fixed_sizes = static_cast<int32_t>(phy.num_strikes);
    for (uint32_t n = 0; n < phy.num_strikes; ++n) {
      GY_Bitmap_Size &size = root->available_sizes[n];
      const pfr_strike_rec &strike = phy.strikes[n];
      size.height = static_cast<int16_t>(strike.y_ppm);
      size.width = static_cast<int16_t>(strike.x_ppm);
      // Sizes here are in 1/64 pixel, so a strike of 12 pixels per em is stored as 768, while
      // height and width above hold whole pixels.
      size.size = static_cast<GY_Pos>(strike.y_ppm * 64);
      size.y_ppem = static_cast<GY_Pos>(strike.y_ppm * 64);
      size.x_ppem = static_cast<GY_Pos>(strike.x_ppm * 64);
    }
  }

  int32_t max_advance = phy.standard_advance;
  if (phy.flags & PFR_PHY_PROPORTIONAL) {
    // The standard advance is not read for proportional fonts, so the maximum is searched from 0.
    // If no character has a positive advance, the result is 0.
    max_advance = 0;
    for (uint32_t i = 0; i < phy.num_chars; ++i)
      if (phy.chars[i].advance > max_advance) max_advance = phy.chars[i].advance;
  }
  root->max_advance_width = static_cast<int16_t>(max_advance);
  root->max_advance_height = root->height;
  // Underline values are shares of the em: 1000 units give a position of -100, below the baseline,
  // and a thickness of 33.
  root->underline_position = static_cast<int16_t>(-(root->units_per_EM / 10));
  root->underline_thickness = static_cast<int16_t>(root->units_per_EM / 30);

  // The charmap is given phy_font itself, so the physical font has to stay in place while the
  // charmap is in use.
  GY_CharMap description{root, GY_ENCODING_UNICODE, 3, 1, nullptr};
  return GY_CMap_New(cmap_class, &face->phy_font, &description, nullptr);
}

}  // namespace

GY_Error pfr_extra_items_parse(const uint8_t **pp, const uint8_t *limit, const pfr_extra_item_reader *readers,
                               pfr_phy_font_rec *phy_font, unsigned long file_offset) {
  // Works on a copy of the caller's pointer and writes it back only on success, so after an error
  // the caller's position is unchanged.
  const uint8_t *p = *pp, *start = p;
  if (p >= limit) return GY_Err_Invalid_Table;
  uint32_t count = *p++;
  for (; count > 0; --count) {
    if (limit - p < 2) return GY_Err_Invalid_Table;
    uint32_t item_size = p[0], item_type = p[1];
    p += 2;
    if (static_cast<uint32_t>(limit - p) < item_size) return GY_Err_Invalid_Table;
    // A null table, which callers pass just to get past the items, ends the loop at once. An item
    // with no matching type is skipped without an error.
    for (const pfr_extra_item_reader *r = readers; r && r->parser; ++r)
      if (r->type == item_type) {
        // The reader gets the item's bounds and the file position of its first data byte. Since
        // start is the count byte, the first item's data lies 1 + 2 = 3 bytes after file_offset.
        GY_Error error = r->parser(p, p + item_size, phy_font, file_offset + static_cast<unsigned long>(p - start));
        if (error) return error;
        break;
      }
    // Advances by the stored size, not by what the reader consumed, so surplus bytes in an item do
    // no harm.
    p += item_size;
  }
  *pp = p;
  return GY_Err_Ok;
}

GY_Error pfr_face_init(GY_Stream *stream, GY_Face *root, int32_t face_index, int32_t, GY_Parameter *) {
  pfr_face_rec *face = pfr_face(root);
  // Must come before anything that can fail or allocate, because both the loading code and
  // pfr_phy_font_done take their allocator from here.
  face->phy_font.memory = root->memory;
  GY_Error error = pfr_header_load(&face->header, stream);
  if (error) return error;

  uint32_t num_faces;
  if ((error = pfr_log_font_count(stream, face->header.log_dir_offset, &num_faces))) return error;
  root->num_faces = static_cast<int32_t>(num_faces);
  // A negative index only asks for the number of faces: num_faces is set and no font record is
  // read.
  if (face_index < 0) return GY_Err_Ok;
  if (uint32_t(face_index) >= num_faces) return GY_Err_Invalid_Argument;

  // The last argument tells whether the logical font record carries the third size byte, which is
  // the case when the header's high byte of the largest physical font size is nonzero.
  error = pfr_log_font_load(&face->log_font, stream, uint32_t(face_index), face->header.log_dir_offset,
                            face->header.phy_font_max_size_high != 0);
  if (!error)
    error = pfr_phy_font_load(&face->phy_font, stream, face->log_font.phy_font_offset, face->log_font.phy_font_size);
  // On failure the core runs pfr_face_done, which frees what was read.
  if (!error) error = pfr_face_fields(face, face_index, &pfr_cmap_class_rec);
  return error;
}

void pfr_face_done(GY_Face *root) {
  pfr_face_rec *face = pfr_face(root);
  // The names belong to the physical font, or are its font id, so the face drops its pointers
  // before that memory is freed and does not free them itself.
  root->family_name = nullptr;
  root->style_name = nullptr;
  pfr_phy_font_done(&face->phy_font);
  // Unlike the names, this array was allocated for the face itself in pfr_face_fields, so it is
  // freed separately.
  gy_mem_free(root->memory, root->available_sizes);
  root->available_sizes = nullptr;
  root->num_fixed_sizes = 0;
}
