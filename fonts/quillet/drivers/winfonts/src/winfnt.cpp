// The Windows FNT driver: bare FNT resources (versions 2.0 and 3.0) and the font resources of 16-bit (NE)
// and 32-bit (PE) executables as FON files hold them, one face with one strike each.
#include "bitmap_face.h"

namespace {

constexpr uint16_t kMzSignature = 0x5A4D, kNeSignature = 0x454E;
constexpr uint32_t kPeSignature = 0x4550;
constexpr uint16_t kNeFontResource = 0x8008;
constexpr uint32_t kPeFontResource = 8;
constexpr unsigned long kMzHeaderSize = 64, kNeHeaderSize = 40, kPeHeaderSize = 248, kSectionSize = 40;
constexpr unsigned long kHeaderSize = 148, kHeader2Size = 118;
constexpr uint32_t kMinFontSize = 118;  // a resource table entry cannot hold a smaller font
// More resource directory entries than any font file has: a tree this large is malformed (and could
// otherwise be walked for a very long time).
constexpr uint32_t kMaxResourceEntries = 65536;

uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }

struct FNT_Font {
  unsigned long offset;
  GY_WinFNT_Header header;
  const uint8_t *fnt_frame;  // the whole resource
  unsigned long fnt_size;
  char *family_name;
};

struct FNT_Face {
  GY_Face root;
  FNT_Font *font;
};

FNT_Face *fnt_face(GY_Face *face) { return reinterpret_cast<FNT_Face *>(face); }

void parse_header(const uint8_t *p, GY_WinFNT_Header *h) {
  h->version = le16(p);
  h->file_size = le32(p + 2);
  std::memcpy(h->copyright, p + 6, 60);
  h->file_type = le16(p + 66);
  h->nominal_point_size = le16(p + 68);
  h->vertical_resolution = le16(p + 70);
  h->horizontal_resolution = le16(p + 72);
  h->ascent = le16(p + 74);
  h->internal_leading = le16(p + 76);
  h->external_leading = le16(p + 78);
  h->italic = p[80];
  h->underline = p[81];
  h->strike_out = p[82];
  h->weight = le16(p + 83);
  h->charset = p[85];
  h->pixel_width = le16(p + 86);
  h->pixel_height = le16(p + 88);
  h->pitch_and_family = p[90];
  h->avg_width = le16(p + 91);
  h->max_width = le16(p + 93);
  h->first_char = p[95];
  h->last_char = p[96];
  h->default_char = p[97];
  h->break_char = p[98];
  h->bytes_per_row = le16(p + 99);
  h->device_offset = le32(p + 101);
  h->face_name_offset = le32(p + 105);
  h->bits_pointer = le32(p + 109);
  h->bits_offset = le32(p + 113);
  h->reserved = p[117];
  h->flags = le32(p + 118);
  h->A_space = le16(p + 122);
  h->B_space = le16(p + 124);
  h->C_space = le16(p + 126);
  h->color_table_offset = static_cast<uint16_t>(le32(p + 128));
  for (int i = 0; i < 4; ++i) h->reserved1[i] = le32(p + 132 + 4 * i);
}

void fnt_font_done(GY_Face *root) {
  FNT_Face *face = fnt_face(root);
  FNT_Font *font = face->font;
  if (!font) return;
  GY_Memory *memory = root->memory;
  if (font->fnt_frame) GY_Stream_ReleaseFrame(root->stream, &font->fnt_frame);
  gy_mem_free(memory, font->family_name);
  gy_mem_free(memory, font);
  face->font = nullptr;
}

GY_Error fnt_font_load(FNT_Font *font, GY_Stream *stream) {
  uint8_t raw[kHeaderSize];
  GY_Error error = GY_Stream_ReadAt(stream, font->offset, raw, kHeaderSize);
  if (error) return error;
  GY_WinFNT_Header &h = font->header;
  parse_header(raw, &h);
  if (h.version != 0x200 && h.version != 0x300) return GY_Err_Unknown_File_Format;
  if (h.file_size < (h.version == 0x300 ? kHeaderSize : kHeader2Size)) return GY_Err_Unknown_File_Format;
  if (h.version == 0x200) {
    h.flags = 0;
    h.A_space = h.B_space = h.C_space = 0;
    h.color_table_offset = 0;
  }
  if (h.file_type & 1) return GY_Err_Unknown_File_Format;  // a vector font
  if ((error = GY_Stream_Seek(stream, font->offset))) return error;
  font->fnt_size = h.file_size;
  return GY_Stream_ExtractFrame(stream, h.file_size, &font->fnt_frame);
}

GY_Error new_font(GY_Face *root, unsigned long offset, unsigned long size, FNT_Font **afont) {
  GY_Error error;
  auto *font = static_cast<FNT_Font *>(gy_mem_alloc(root->memory, sizeof(FNT_Font), &error));
  if (error) return error;
  font->offset = offset;
  font->fnt_size = size;
  fnt_face(root)->font = font;
  *afont = font;
  return fnt_font_load(font, root->stream);
}

// The face count and the requested font of an NE executable's font resources.
GY_Error load_ne_font(GY_Face *root, GY_Stream *stream, unsigned long ne_offset, const uint8_t *ne,
                      int32_t face_index) {
  unsigned long table = ne_offset + le16(ne + 36), names = ne_offset + le16(ne + 38);
  if (names < table) return GY_Err_Invalid_File_Format;
  const uint8_t *bytes;
  GY_Error error = GY_Stream_Seek(stream, table);
  if (!error) error = GY_Stream_ExtractFrame(stream, names - table, &bytes);
  if (error) return error;
  unsigned long length = names - table, at = 2;
  uint32_t shift = length >= 2 ? le16(bytes) : 0, count = 0;
  unsigned long entries = 0;
  while (length >= 2 && at + 8 <= length) {
    uint16_t type = le16(bytes + at);
    if (!type) break;
    uint16_t n = le16(bytes + at + 2);
    if (type == kNeFontResource) {
      count = n;
      entries = at + 8;
      break;
    }
    at += 8 + 12ul * n;
  }
  unsigned long font_offset = 0, font_size = 0;
  bool found = count && entries + 12ul * count <= length && shift < 32;
  if (found && face_index >= 0 && uint32_t(face_index) < count) {
    const uint8_t *entry = bytes + entries + 12ul * uint32_t(face_index);
    font_offset = static_cast<unsigned long>(uint64_t(le16(entry)) << shift);
    font_size = static_cast<unsigned long>(uint64_t(le16(entry + 2)) << shift);
  }
  GY_Stream_ReleaseFrame(stream, &bytes);
  if (!found || uint64_t(count) * kMinFontSize > stream->size) return GY_Err_Invalid_File_Format;
  root->num_faces = static_cast<int32_t>(count);
  if (face_index >= int32_t(count)) return GY_Err_Invalid_Argument;
  if (face_index < 0) return GY_Err_Ok;
  FNT_Font *font;
  return new_font(root, font_offset, font_size, &font);
}

struct PeResourceWalk {
  GY_Stream *stream;
  unsigned long section_start;
  uint32_t visited = 0;
};

// The entries of the resource directory at offset (from the section's start): each is (name or id, offset).
GY_Error read_directory(PeResourceWalk &walk, unsigned long offset, const uint8_t **entries, uint32_t *count) {
  uint8_t dir[16];
  GY_Error error = GY_Stream_ReadAt(walk.stream, walk.section_start + offset, dir, 16);
  if (error) return error;
  *count = uint32_t(le16(dir + 12)) + le16(dir + 14);
  walk.visited += *count;
  if (walk.visited > kMaxResourceEntries) return GY_Err_Invalid_File_Format;
  if ((error = GY_Stream_Seek(walk.stream, walk.section_start + offset + 16))) return error;
  return GY_Stream_ExtractFrame(walk.stream, 8ul * *count, entries);
}

constexpr uint32_t kSubdirectory = 0x80000000u;

// The face count and the requested font of a PE executable's font resources.
GY_Error load_pe_font(GY_Face *root, GY_Stream *stream, unsigned long pe_offset, int32_t face_index) {
  uint8_t pe[kPeHeaderSize];
  GY_Error error = GY_Stream_ReadAt(stream, pe_offset, pe, kPeHeaderSize);
  if (error) return error;
  if (le32(pe) != kPeSignature || le16(pe + 4) != 0x14C || le16(pe + 20) != 0xE0 || le16(pe + 24) != 0x10B)
    return GY_Err_Invalid_File_Format;
  uint32_t resource_va = le32(pe + 136);
  uint16_t sections = le16(pe + 6);
  unsigned long section_start = 0;
  bool found = false;
  for (uint16_t i = 0; i < sections && !found; ++i) {
    uint8_t section[kSectionSize];
    if ((error = GY_Stream_ReadAt(stream, pe_offset + kPeHeaderSize + kSectionSize * i, section, kSectionSize)))
      return error;
    if (le32(section + 12) == resource_va) {
      section_start = le32(section + 20);
      found = true;
    }
  }
  if (!found) return GY_Err_Invalid_File_Format;

  PeResourceWalk walk{stream, section_start};
  const uint8_t *roots = nullptr, *names = nullptr, *languages = nullptr;
  uint32_t num_roots, num_names, num_languages, count = 0;
  unsigned long font_offset = 0, font_size = 0;
  bool have_font = false;
  if ((error = read_directory(walk, 0, &roots, &num_roots))) return error;
  for (uint32_t r = 0; !error && r < num_roots; ++r) {
    uint32_t id = le32(roots + 8 * r), to_names = le32(roots + 8 * r + 4);
    if (!(to_names & kSubdirectory)) error = GY_Err_Invalid_File_Format;
    if (!error) error = read_directory(walk, to_names & ~kSubdirectory, &names, &num_names);
    for (uint32_t n = 0; !error && n < num_names; ++n) {
      uint32_t to_languages = le32(names + 8 * n + 4);
      if (!(to_languages & kSubdirectory)) error = GY_Err_Invalid_File_Format;
      if (!error) error = read_directory(walk, to_languages & ~kSubdirectory, &languages, &num_languages);
      for (uint32_t l = 0; !error && l < num_languages; ++l) {
        uint32_t to_data = le32(languages + 8 * l + 4);
        if (to_data & kSubdirectory) {
          error = GY_Err_Invalid_File_Format;
          break;
        }
        if (id != kPeFontResource) continue;
        if (face_index >= 0 && count == uint32_t(face_index)) {
          uint8_t data[16];
          if ((error = GY_Stream_ReadAt(stream, section_start + to_data, data, 16))) break;
          font_offset = le32(data) - resource_va + section_start;
          font_size = le32(data + 4);
          have_font = true;
        }
        ++count;
      }
      if (languages) GY_Stream_ReleaseFrame(stream, &languages);
    }
    if (names) GY_Stream_ReleaseFrame(stream, &names);
  }
  GY_Stream_ReleaseFrame(stream, &roots);
  if (error) return error;
  root->num_faces = static_cast<int32_t>(count);
  if (!count) return GY_Err_Invalid_File_Format;
  if (face_index >= int32_t(count)) return GY_Err_Invalid_Argument;
  if (!have_font) return GY_Err_Ok;
  FNT_Font *font;
  return new_font(root, font_offset, font_size, &font);
}

// ---- Character map ----

struct FNT_CMap {
  GY_CharMap root;
  uint32_t first, count;
};

GY_Error fnt_cmap_init(GY_CharMap *cmap, void *) {
  auto *map = reinterpret_cast<FNT_CMap *>(cmap);
  const GY_WinFNT_Header &h = fnt_face(cmap->face)->font->header;
  map->first = h.first_char;
  map->count = uint32_t(h.last_char) - h.first_char + 1;
  return GY_Err_Ok;
}

uint32_t fnt_cmap_char_index(GY_CharMap *cmap, uint32_t code) {
  auto *map = reinterpret_cast<FNT_CMap *>(cmap);
  uint32_t n = code - map->first;
  return n < map->count ? n + 1 : 0;
}

uint32_t fnt_cmap_char_next(GY_CharMap *cmap, uint32_t *pcode) {
  auto *map = reinterpret_cast<FNT_CMap *>(cmap);
  uint32_t next = *pcode + 1;
  if (*pcode != 0xFFFFFFFFu) {
    if (next <= map->first) {
      *pcode = map->first;
      return 1;
    }
    if (next - map->first < map->count) {
      *pcode = next;
      return next - map->first + 1;
    }
  }
  *pcode = 0;
  return 0;
}

const GY_CMap_Class fnt_cmap_class_rec = {
    sizeof(FNT_CMap), fnt_cmap_init, nullptr, fnt_cmap_char_index, fnt_cmap_char_next, nullptr,
    nullptr,          nullptr,       nullptr,
};

// ---- Faces ----

void FNT_Face_Done(GY_Face *root) {
  fnt_font_done(root);
  GY_Memory *memory = root->memory;
  gy_mem_free(memory, root->available_sizes);
  root->available_sizes = nullptr;
  root->num_fixed_sizes = 0;
  gy_mem_free(memory, root->style_name);
  root->style_name = nullptr;
  root->family_name = nullptr;  // the font's, freed with it
}

GY_Error set_up_face(FNT_Face *face) {
  GY_Face *root = &face->root;
  FNT_Font *font = face->font;
  const GY_WinFNT_Header &h = font->header;
  GY_Memory *memory = root->memory;
  GY_Error error;
  // A glyph table that runs backwards would give no glyph count.
  if (h.last_char < h.first_char) return GY_Err_Invalid_File_Format;
  root->face_flags |= GY_FACE_FLAG_FIXED_SIZES | GY_FACE_FLAG_HORIZONTAL;
  if (h.avg_width == h.max_width) root->face_flags |= GY_FACE_FLAG_FIXED_WIDTH;
  if (h.italic) root->style_flags |= GY_STYLE_FLAG_ITALIC;
  if (h.weight >= 800) root->style_flags |= GY_STYLE_FLAG_BOLD;

  root->available_sizes = gy_new_array<GY_Bitmap_Size>(memory, 1, &error);
  if (error) return error;
  root->num_fixed_sizes = 1;
  GY_Bitmap_Size &strike = root->available_sizes[0];
  strike.width = static_cast<int16_t>(h.avg_width);
  strike.height = static_cast<int16_t>(h.pixel_height + h.external_leading);
  long size = long(h.nominal_point_size) * 64;
  long x_res = h.horizontal_resolution ? h.horizontal_resolution : 72;
  long y_res = h.vertical_resolution ? h.vertical_resolution : 72;
  long y_ppem = GY_MulDiv(size, y_res, 72);
  if (y_ppem > long(h.pixel_height) * 64) {
    y_ppem = long(h.pixel_height) * 64;
    size = GY_MulDiv(y_ppem, 72, y_res);
  }
  strike.size = static_cast<GY_Pos>(size);
  strike.y_ppem = static_cast<GY_Pos>(y_ppem);
  strike.x_ppem = static_cast<GY_Pos>(GY_MulDiv(size, x_res, 72));

  bool mac = h.charset == GY_WinFNT_ID_MAC;
  GY_CharMap description{root, mac ? GY_ENCODING_APPLE_ROMAN : uint32_t(GY_ENCODING_NONE),
                         static_cast<uint16_t>(mac ? 1 : 0), 0, nullptr};
  GY_CharMap *cmap;
  if ((error = GY_CMap_New(&fnt_cmap_class_rec, nullptr, &description, &cmap))) return error;
  root->charmap = cmap;
  root->num_glyphs = h.last_char - h.first_char + 2;

  if (h.face_name_offset >= font->fnt_size) return GY_Err_Invalid_File_Format;
  unsigned long length = strnlen(reinterpret_cast<const char *>(font->fnt_frame + h.face_name_offset),
                                 font->fnt_size - h.face_name_offset);
  font->family_name = static_cast<char *>(gy_mem_alloc(memory, static_cast<long>(length + 1), &error));
  if (error) return error;
  std::memcpy(font->family_name, font->fnt_frame + h.face_name_offset, length);
  root->family_name = font->family_name;
  const char *style = root->style_flags == (GY_STYLE_FLAG_BOLD | GY_STYLE_FLAG_ITALIC) ? "Bold Italic"
                      : root->style_flags == GY_STYLE_FLAG_BOLD                        ? "Bold"
                      : root->style_flags == GY_STYLE_FLAG_ITALIC                      ? "Italic"
                                                                                       : "Regular";
  root->style_name = gy_mem_strdup(memory, style, &error);
  return error;
}

GY_Error FNT_Face_Init(GY_Stream *stream, GY_Face *root, int32_t face_index, int32_t, GY_Parameter *) {
  FNT_Face *face = fnt_face(root);
  uint8_t mz[kMzHeaderSize];
  GY_Error error;
  // A stream too short for an executable's header or a font's is neither.
  if (GY_Stream_ReadAt(stream, 0, mz, kMzHeaderSize) == GY_Err_Ok && le16(mz) == kMzSignature) {
    unsigned long new_header = le16(mz + 60);  // only the low 16 bits count
    uint8_t ne[kNeHeaderSize];
    if ((error = GY_Stream_ReadAt(stream, new_header, ne, kNeHeaderSize))) return error;
    if (le16(ne) == kNeSignature) error = load_ne_font(root, stream, new_header, ne, face_index);
    else if (le32(ne) == kPeSignature) error = load_pe_font(root, stream, new_header, face_index);
    else error = GY_Err_Invalid_File_Format;
  } else {
    // A bare resource has one face; what is asked for counts only once the data is known to be one.
    root->num_faces = 1;
    FNT_Font *font;
    error = new_font(root, 0, stream->size, &font);
    if (error == GY_Err_Invalid_Stream_Operation) error = GY_Err_Unknown_File_Format;
    if (!error && face_index != 0) {
      fnt_font_done(root);
      return face_index < 0 ? GY_Err_Ok : GY_Err_Invalid_Argument;
    }
  }
  if (!error && face->font) {
    root->face_index = face_index;
    error = set_up_face(face);
  }
  if (error) FNT_Face_Done(root);
  return error;
}

GY_Error FNT_Size_Select(GY_Size *size, uint32_t strike_index) {
  GY_Error error = GY_Select_Metrics(size->face, strike_index);
  if (error) return error;
  const GY_WinFNT_Header &h = fnt_face(size->face)->font->header;
  size->metrics.ascender = h.ascent * 64;
  size->metrics.descender = (h.ascent - h.pixel_height) * 64;
  size->metrics.max_advance = h.max_width * 64;
  return GY_Err_Ok;
}

GY_Error FNT_Size_Request(GY_Size *size, GY_Size_Request *request) {
  if (!fnt_face(size->face)->font) return GY_Err_Invalid_Face_Handle;  // a face opened for its count only
  GY_Error error = gy_bitmap_check_request(size, request, fnt_face(size->face)->font->header.pixel_height);
  return error ? error : FNT_Size_Select(size, 0);
}

GY_Error FNT_Load_Glyph(GY_GlyphSlot *slot, GY_Size *, uint32_t glyph_index, int32_t) {
  FNT_Face *face = fnt_face(slot->face);
  FNT_Font *font = face ? face->font : nullptr;
  if (!font || glyph_index >= uint32_t(face->root.num_glyphs)) return GY_Err_Invalid_Argument;
  const GY_WinFNT_Header &h = font->header;
  uint32_t entry_number = glyph_index ? glyph_index - 1 : h.default_char;
  bool v3 = h.version == 0x300;
  unsigned long entry = (v3 ? kHeaderSize : kHeader2Size) + entry_number * (v3 ? 6ul : 4ul);
  if (entry + (v3 ? 6 : 4) > font->fnt_size) return GY_Err_Invalid_File_Format;
  const uint8_t *p = font->fnt_frame + entry;
  int16_t width = static_cast<int16_t>(le16(p));
  unsigned long offset = v3 ? le32(p + 2) : le16(p + 2);
  if (offset >= font->fnt_size || width < 0) return GY_Err_Invalid_File_Format;
  unsigned long pitch = (unsigned long)(width + 7) >> 3, rows = h.pixel_height;
  // A bitmap that ends exactly at the resource's end is whole.
  if (pitch * rows > font->fnt_size - offset) return GY_Err_Invalid_File_Format;
  GY_BitmapGlyph box{width, long(rows), 0, h.ascent, width};
  gy_bitmap_set_slot_bitmap(slot, box, long(pitch), 1);
  GY_Error error = gy_glyphslot_alloc_bitmap(slot, pitch * rows);
  if (error) return error;
  // Stored by columns of eight pixels, each column top to bottom.
  const uint8_t *column = font->fnt_frame + offset;
  for (unsigned long k = 0; k < pitch; ++k, column += rows)
    for (unsigned long y = 0; y < rows; ++y) slot->bitmap.buffer[y * pitch + k] = column[y];
  gy_bitmap_set_slot_metrics(slot, box, 0);
  return GY_Err_Ok;
}

// ---- Services ----

GY_Error winfnt_get_header(GY_Face *face, GY_WinFNT_Header *header) {
  if (!fnt_face(face)->font) return GY_Err_Invalid_Argument;
  *header = fnt_face(face)->font->header;
  return GY_Err_Ok;
}

const GY_Service_WinFnt winfnt_service_rec = {winfnt_get_header};

const GY_ServiceDesc winfnt_services[] = {
    {GY_SERVICE_ID_XF86_NAME, "Windows FNT"},
    {GY_SERVICE_ID_WINFNT, &winfnt_service_rec},
    {nullptr, nullptr},
};

const void *winfnt_get_service(GY_Module *, const char *service_id) {
  return gy_service_list_lookup(winfnt_services, service_id);
}

}  // namespace

extern "C" GY_HIDDEN const GY_Driver_Class gy_winfnt_driver_class;
extern "C" const GY_Driver_Class gy_winfnt_driver_class = {
    {GY_MODULE_FONT_DRIVER | GY_MODULE_DRIVER_NO_OUTLINES, sizeof(GY_Driver), "winfonts", 0x10000, 0x20000, nullptr,
     nullptr, nullptr, winfnt_get_service},
    sizeof(FNT_Face),
    sizeof(GY_Size),
    sizeof(GY_GlyphSlot),
    FNT_Face_Init,
    FNT_Face_Done,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    gy_stub_set_char_sizes,
    gy_stub_set_pixel_sizes,
    FNT_Load_Glyph,
    nullptr,
    nullptr,
    nullptr,
    FNT_Size_Request,
    FNT_Size_Select,
};
