// Reading a PCF font: the tables are reached forwards only, in one order, which suits the decompressing
// streams the font may come through.
#include "pcf.h"

namespace {

constexpr uint32_t kFileVersion = 0x70636601;  // "\1fcp"
// Keeps count * kTocEntrySize at no more than 0x7FFFFFF0, within 32 bits.
constexpr uint32_t kMaxTables = 0x7FFFFFF;
constexpr uint32_t kMaxCompressedTables = 1024;  // a wrapped stream's size says nothing of its contents
constexpr unsigned long kTocEntrySize = 16;
// A name offset of four bytes, a flag of one and a value of four, with no padding between entries.
constexpr uint32_t kPropertySize = 9;
// Six 16-bit numbers, or five single bytes when compressed, which leaves out the attributes.
constexpr uint32_t kMetricSize = 12, kCompressedMetricSize = 5;

// Numbers in the byte order a table's format gives.
struct Reader {
  GY_Stream *stream;
  bool msb;
  uint32_t u32() { return msb ? GY_Stream_GetLong(stream) : GY_Stream_GetLongLE(stream); }
  uint16_t u16() { return msb ? GY_Stream_GetShort(stream) : GY_Stream_GetShortLE(stream); }
  int16_t s16() { return static_cast<int16_t>(u16()); }
  uint8_t u8() { return GY_Stream_GetChar(stream); }
};

// A frame of count bytes read as numbers of that byte order; exits on destruction.
struct Frame : Reader {
  // Must be checked before any number is read. A frame that could not be entered is not exited
  // either, hence the test in the destructor.
  GY_Error error;
  Frame(GY_Stream *s, bool big_endian, unsigned long count) : Reader{s, big_endian} {
    error = GY_Stream_EnterFrame(s, count);
  }
  ~Frame() {
    if (!error) GY_Stream_ExitFrame(stream);
  }
};

GY_Error read_toc(GY_Stream *stream, PCF_Face *face) {
  GY_Memory *memory = face->bitmap.root.memory;
  GY_Error error;
  uint32_t version, count;
  {
    if ((error = GY_Stream_Seek(stream, 0))) return error;
    Frame f(stream, false, 8);
    if (f.error) return f.error;
    version = f.u32();
    count = f.u32();
  }
  // Eight bytes have been read by now, so the stream->size - 8 below does not wrap. A bare file of
  // 88 bytes has room for (88 - 8) / 16 = 5 entries.
  if (version != kFileVersion || count < 1 || count > kMaxTables) return GY_Err_Invalid_File_Format;
  // The entries must fit in the stream before anything is allocated for them.
  if (face->comp_source ? count > kMaxCompressedTables : (stream->size - 8) / kTocEntrySize < count)
    return GY_Err_Invalid_File_Format;
  face->tables = gy_new_array<PCF_TocEntry>(memory, count, &error);
  if (error) return error;
  // Set only once the array exists, so the count never speaks for entries that were not allocated.
  face->toc_count = count;
  {
    Frame f(stream, false, count * kTocEntrySize);
    if (f.error) return f.error;
    // Braced initialisers are evaluated left to right, so the four reads follow the file's order:
    // type, format, size, offset.
    for (uint32_t i = 0; i < count; ++i) face->tables[i] = {f.u32(), f.u32(), f.u32(), f.u32()};
  }
  // Sorted by offset; neighbours may not overlap.
  PCF_TocEntry *t = face->tables;
  // A bubble sort that stops after the first pass without an exchange, so a table of contents
  // already in order costs one pass.
  for (uint32_t n = 0; n + 1 < count; ++n) {
    bool exchanged = false;
    for (uint32_t i = 0; i + 1 < count - n; ++i) {
      if (t[i].offset > t[i + 1].offset) {
        PCF_TocEntry swap = t[i];
        t[i] = t[i + 1];
        t[i + 1] = swap;
        exchanged = true;
      }
      // The size is compared first so that the subtraction cannot wrap. A table at 100 of size 40
      // may be followed by one at 140 but not by one at 136. Neighbours are in offset order when
      // tested, so a pair met halfway through the sort is refused only for a real overlap.
      if (t[i].size > t[i + 1].offset || t[i].offset > t[i + 1].offset - t[i].size) return GY_Err_Invalid_Offset;
    }
    if (!exchanged) break;
  }
  return GY_Err_Ok;
}

bool has_table(PCF_Face *face, uint32_t type) {
  for (uint32_t i = 0; i < face->toc_count; ++i)
    if (face->tables[i].type == type) return true;
  return false;
}

// Moves forwards to the table and reads its format word.
GY_Error seek_to_table_type(GY_Stream *stream, PCF_Face *face, uint32_t type, uint32_t *format, uint32_t *size) {
  // The first entry of the type is used. A table that starts before the current position is an
  // error, since the stream is never moved back. The format word is little-endian whatever byte
  // order it announces for the rest, and on success the stream stands just behind it.
  for (uint32_t i = 0; i < face->toc_count; ++i) {
    const PCF_TocEntry &entry = face->tables[i];
    if (entry.type != type) continue;
    unsigned long pos = GY_Stream_Pos(stream);
    if (entry.offset < pos) return GY_Err_Invalid_Stream_Skip;
    if (GY_Stream_Skip(stream, static_cast<long>(entry.offset - pos))) return GY_Err_Invalid_Stream_Skip;
    *size = entry.size;
    GY_Error error;
    *format = GY_Stream_ReadLongLE(stream, &error);
    return error;
  }
  return GY_Err_Invalid_File_Format;
}

// A copy of the NUL-terminated text at offset in the string table; the table's end ends an unterminated one.
char *string_at(GY_Memory *memory, const uint8_t *strings, uint32_t size, uint32_t offset, GY_Error *error) {
  if (offset >= size) {
    *error = GY_Err_Invalid_Offset;
    return nullptr;
  }
  const char *text = reinterpret_cast<const char *>(strings + offset);
  // The search for the NUL stops at the table's end, so no byte beyond it is read.
  size_t length = strnlen(text, size - offset);
  auto *copy = static_cast<char *>(gy_mem_alloc(memory, static_cast<long>(length + 1), error));
  // The NUL itself is not copied, so the copy's last byte has to be zero already when gy_mem_alloc
  // returns it.
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

// Names and string values are offsets into a string table that follows the entries. The entries
// are therefore kept in a temporary array until the strings can be read, and only then turned into
// properties that own their copies.
GY_Error get_properties(GY_Stream *stream, PCF_Face *face) {
  GY_Memory *memory = face->bitmap.root.memory;
  uint32_t format, size;
  GY_Error error = seek_to_table_type(stream, face, PCF_PROPERTIES, &format, &size);
  if (error) return error;
  if (pcf_format_kind(format) != PCF_DEFAULT_FORMAT) return GY_Err_Invalid_File_Format;
  bool msb = pcf_byte_order_msb(format);
  uint32_t count;
  {
    Frame f(stream, msb, 4);
    if (f.error) return f.error;
    count = f.u32();
  }
  // Also keeps count * kPropertySize within size, so neither that product nor the later size -
  // kPropertySize * count can wrap.
  if (count > size / kPropertySize) return GY_Err_Invalid_Table;
  struct Raw {
    uint32_t name;
    uint8_t is_string;
    uint32_t value;
  };
  // The string table's size is aligned to four bytes. Nine entries take 81 bytes and need 3 more;
  // eight take 72 and need none.
  uint32_t pad = (count & 3) ? 4 - (count & 3) : 0;
  uint32_t string_size = 0;
  Raw *raw;
  {
    // The frame first: it proves the bytes exist before anything is allocated for them.
    Frame f(stream, msb, count * kPropertySize + pad + 4);
    if (f.error) return f.error;
    raw = gy_new_array<Raw>(memory, count, &error);
    if (error) return error;
    for (uint32_t i = 0; i < count; ++i) {
      raw[i].name = f.u32();
      raw[i].is_string = f.u8();
      raw[i].value = f.u32();
    }
    for (uint32_t i = 0; i < pad; ++i) f.u8();
    string_size = f.u32();
  }
  const uint8_t *strings = nullptr;
  if (string_size > size - kPropertySize * count) error = GY_Err_Invalid_Table;
  if (!error) error = GY_Stream_ExtractFrame(stream, string_size, &strings);
  if (!error) {
    face->properties = gy_new_array<PCF_Property>(memory, count, &error);
    // The count covers the whole array before any entry is filled. After a failure halfway
    // pcf_free_font visits the rest too, so unfilled entries must hold null pointers.
    if (!error) face->nprops = count;
  }
  for (uint32_t i = 0; !error && i < count; ++i) {
    PCF_Property &prop = face->properties[i];
    prop.name = string_at(memory, strings, string_size, raw[i].name, &error);
    prop.is_string = raw[i].is_string != 0;
    if (error) break;
    if (prop.is_string) prop.value.atom = string_at(memory, strings, string_size, raw[i].value, &error);
    else prop.value.l = static_cast<int32_t>(raw[i].value);
  }
  // Reached on failure as well as success: the loop breaks instead of returning, so the string
  // frame and the temporary array are given back either way.
  if (strings) GY_Stream_ReleaseFrame(stream, &strings);
  gy_mem_free(memory, raw);
  return error;
}

void read_metric(Reader &r, bool compressed, PCF_Metric *m) {
  if (compressed) {
    // Compressed values are stored with 0x80 added: 0x8A reads as 10 and 0x7F as -1.
    m->left_side_bearing = static_cast<int16_t>(r.u8() - 0x80);
    m->right_side_bearing = static_cast<int16_t>(r.u8() - 0x80);
    m->character_width = static_cast<int16_t>(r.u8() - 0x80);
    m->ascent = static_cast<int16_t>(r.u8() - 0x80);
    m->descent = static_cast<int16_t>(r.u8() - 0x80);
    m->attributes = 0;
  } else {
    m->left_side_bearing = r.s16();
    m->right_side_bearing = r.s16();
    m->character_width = r.s16();
    m->ascent = r.s16();
    m->descent = r.s16();
    m->attributes = r.s16();
  }
  // The position stays unknown until get_bitmaps fills it in.
  m->bits = 0;
}

GY_Error get_accel(GY_Stream *stream, PCF_Face *face, uint32_t type) {
  uint32_t format, size;
  GY_Error error = seek_to_table_type(stream, face, type, &format, &size);
  if (error) return error;
  uint32_t kind = pcf_format_kind(format);
  // An accelerator table of another kind is passed over without an error, and accel keeps what it
  // held.
  if (kind != PCF_DEFAULT_FORMAT && kind != PCF_ACCEL_W_INKBOUNDS) return GY_Err_Ok;
  bool ink = kind == PCF_ACCEL_W_INKBOUNDS;
  // Eight bytes of flags, three 32-bit numbers and two full metrics make 44 bytes; the two ink
  // bounds bring it to 68.
  Frame f(stream, pcf_byte_order_msb(format), 8 + 12 + 2 * kMetricSize + (ink ? 2 * kMetricSize : 0));
  if (f.error) return f.error;
  PCF_Accel &a = face->accel;
  a.no_overlap = f.u8();
  a.constant_metrics = f.u8();
  a.terminal_font = f.u8();
  a.constant_width = f.u8();
  a.ink_inside = f.u8();
  a.ink_metrics = f.u8();
  a.draw_direction = f.u8();
  // Seven flags are followed by one byte of padding, which has to be consumed to reach the ascent.
  f.u8();
  a.font_ascent = static_cast<int32_t>(f.u32());
  a.font_descent = static_cast<int32_t>(f.u32());
  a.max_overlap = static_cast<int32_t>(f.u32());
  read_metric(f, false, &a.minbounds);
  read_metric(f, false, &a.maxbounds);
  if (ink) {
    read_metric(f, false, &a.ink_minbounds);
    read_metric(f, false, &a.ink_maxbounds);
  } else {
    // A font without ink bounds gets the plain bounds in their place, so these fields are filled
    // either way.
    a.ink_minbounds = a.minbounds;
    a.ink_maxbounds = a.maxbounds;
  }
  return GY_Err_Ok;
}

GY_Error get_metrics(GY_Stream *stream, PCF_Face *face) {
  uint32_t format, size;
  GY_Error error = seek_to_table_type(stream, face, PCF_METRICS, &format, &size);
  if (error) return error;
  uint32_t kind = pcf_format_kind(format);
  if (kind != PCF_DEFAULT_FORMAT && kind != PCF_COMPRESSED_METRICS) return GY_Err_Invalid_File_Format;
  bool compressed = kind == PCF_COMPRESSED_METRICS, msb = pcf_byte_order_msb(format);
  uint32_t count;
  {
    // Compressed tables have a 16-bit count, the others a 32-bit one.
    Frame f(stream, msb, compressed ? 2 : 4);
    if (f.error) return f.error;
    count = compressed ? f.u16() : f.u32();
  }
  if (count > size / (compressed ? kCompressedMetricSize : kMetricSize)) return GY_Err_Invalid_File_Format;
  // The bound above keeps this product within size, and entering the frame shows that the bytes
  // exist before the array is allocated.
  Frame f(stream, msb, count * (compressed ? kCompressedMetricSize : kMetricSize));
  if (f.error) return f.error;
  face->metrics = gy_new_array<PCF_Metric>(face->bitmap.root.memory, count, &error);
  if (error) return error;
  face->nmetrics = count;
  for (uint32_t i = 0; i < count; ++i) read_metric(f, compressed, &face->metrics[i]);
  return GY_Err_Ok;
}

GY_Error get_bitmaps(GY_Stream *stream, PCF_Face *face) {
  uint32_t format, size;
  GY_Error error = seek_to_table_type(stream, face, PCF_BITMAPS, &format, &size);
  if (error) return error;
  if (pcf_format_kind(format) != PCF_DEFAULT_FORMAT) return GY_Err_Invalid_File_Format;
  bool msb = pcf_byte_order_msb(format);
  uint32_t count;
  {
    Frame f(stream, msb, 4);
    if (f.error) return f.error;
    count = f.u32();
  }
  // The offsets below are stored into metrics by the same index, so get_metrics must have run and
  // the counts must agree.
  if (count != face->nmetrics) return GY_Err_Invalid_File_Format;
  // Four 32-bit numbers stand between the offsets and the bits; they are covered by the frame but
  // not read.
  Frame f(stream, msb, count * 4ul + 16);
  if (f.error) return f.error;
  unsigned long data_start = GY_Stream_Pos(stream);  // the frame has been read: the bits follow it
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = f.u32();
    // Offsets count from the first byte of the bits: with data_start 1000, offset 24 gives 1024.
    // An offset outside the table leaves bits at 0, and PCF_Glyph_Load then refuses that glyph
    // unless its box is empty, while the rest of the font stays usable.
    if (offset < size) face->metrics[i].bits = static_cast<uint32_t>(data_start + offset);
  }
  // Kept for PCF_Glyph_Load, which takes the row padding, bit order and scan unit from it.
  face->bitmaps_format = format;
  return GY_Err_Ok;
}

constexpr uint32_t kNoGlyph = 0xFFFF;

GY_Error get_encodings(GY_Stream *stream, PCF_Face *face) {
  uint32_t format, size;
  GY_Error error = seek_to_table_type(stream, face, PCF_BDF_ENCODINGS, &format, &size);
  if (error) return error;
  if (pcf_format_kind(format) != PCF_DEFAULT_FORMAT) return GY_Err_Invalid_File_Format;
  bool msb = pcf_byte_order_msb(format);
  uint32_t first_col, last_col, first_row, last_row;
  {
    Frame f(stream, msb, 10);
    if (f.error) return f.error;
    first_col = f.u16();
    last_col = f.u16();
    first_row = f.u16();
    last_row = f.u16();
    f.u16();  // the default character
  }
  // Codes are a row byte and a column byte; a grid beyond them would not sort by code.
  if (first_col > last_col || first_row > last_row || last_col > 0xFF || last_row > 0xFF)
    return GY_Err_Invalid_File_Format;
  // At most 256 by 256, so the frame below is never larger than 131072 bytes.
  uint32_t cols = last_col - first_col + 1, rows = last_row - first_row + 1;
  Frame f(stream, msb, cols * rows * 2ul);
  if (f.error) return f.error;
  face->encodings = gy_new_array<GY_BitmapEncoding>(face->bitmap.root.memory, cols * rows, &error);
  if (error) return error;
  uint32_t n = 0;
  for (uint32_t row = 0; row < rows; ++row)
    for (uint32_t col = 0; col < cols; ++col) {
      uint16_t glyph = f.u16();
      // Rows are the high byte: cell (1, 2) of a grid starting at row 0x30 and column 0x21 has
      // code 0x3123. Walking row by row yields ascending codes. Empty cells are dropped, so n may
      // end below the number allocated.
      if (glyph != kNoGlyph) face->encodings[n++] = {(row + first_row) * 256 + col + first_col, glyph};
    }
  face->nencodings = n;
  return GY_Err_Ok;
}

}  // namespace

// A linear search with case-sensitive names; of duplicates the first wins. The result belongs to
// the face.
PCF_Property *pcf_find_property(PCF_Face *face, const char *name) {
  for (uint32_t i = 0; i < face->nprops; ++i)
    if (std::strcmp(face->properties[i].name, name) == 0) return &face->properties[i];
  return nullptr;
}

// Copes with a font read only in part, and clears pointers and counts so that it can run again and
// a new load can start from nothing.
void pcf_free_font(PCF_Face *face) {
  GY_Memory *memory = face->bitmap.root.memory;
  gy_mem_free(memory, face->encodings);
  gy_mem_free(memory, face->metrics);
  for (uint32_t i = 0; face->properties && i < face->nprops; ++i) {
    gy_mem_free(memory, face->properties[i].name);
    if (face->properties[i].is_string) gy_mem_free(memory, face->properties[i].value.atom);
  }
  gy_mem_free(memory, face->properties);
  gy_mem_free(memory, face->tables);
  face->encodings = nullptr;
  face->metrics = nullptr;
  face->properties = nullptr;
  face->tables = nullptr;
  face->nencodings = face->nmetrics = face->nprops = face->toc_count = 0;
}

// The sequence of calls is the order in which the tables must lie in the file. The BDF
// accelerators are preferred over the plain ones when present, but are read last, after the
// encodings. On failure the tables read so far stay in the face for the caller to free.
GY_Error pcf_load_font(GY_Stream *stream, PCF_Face *face) {
  GY_Error error = read_toc(stream, face);
  if (!error) error = get_properties(stream, face);
  bool bdf_accel = !error && has_table(face, PCF_BDF_ACCELERATORS);
  if (!error && !bdf_accel) error = get_accel(stream, face, PCF_ACCELERATORS);
  if (!error) error = get_metrics(stream, face);
  if (!error) error = get_bitmaps(stream, face);
  if (!error) error = get_encodings(stream, face);
  if (!error && bdf_accel) error = get_accel(stream, face, PCF_BDF_ACCELERATORS);
  // Kept apart from the other errors because PCF_Face_Init goes on to try decompression after any
  // of those.
  if (error == GY_Err_Out_Of_Memory) return error;
  return error ? GY_Err_Invalid_File_Format : GY_Err_Ok;
}
