// CID glyph loading: the glyph's CIDMap entry gives its font dictionary and charstring, which psaux's
// decoder runs with that dictionary's subroutines, matrix and lenIV (read into a buffer the face keeps, so
// steady loading makes no heap calls); then the outline is scaled and measured.
#include "t1cid.h"

namespace {

// 1.0 in 16.16, the scale used when a glyph is loaded without a size.
constexpr GY_Fixed kOne = 0x10000;
constexpr uint16_t kCharstringSeed = 4330;

// Big-endian, as the map stores its numbers. Zero bytes give 0, so a font with FDBytes 0 always
// selects dictionary 0.
uint32_t read_number(const uint8_t *p, int32_t bytes) {
  uint32_t v = 0;
  for (int32_t i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// Loads one charstring into the decoder's builder. It is called directly for the requested glyph
// and is also handed to t1_decoder_init as the decoder's own glyph loader.
GY_Error cid_load_glyph(T1_Decoder *decoder, uint32_t glyph_index) {
  auto *face = reinterpret_cast<CID_Face *>(decoder->builder.face);
  CID_FaceInfo &cid = face->cid;
  GY_Stream *stream = face->cid_stream;
  GY_Memory *memory = face->root.memory;
  int32_t entry = cid.fd_bytes + cid.gd_bytes;
  // Room for two entries of at most 4 + 4 bytes, the limit cid_face_open puts on FDBytes and
  // GDBytes.
  uint8_t map[2 * 8];
  // Two entries are read because a charstring ends where the next glyph's begins. With FDBytes 1
  // and GDBytes 3, glyph 5 reads 8 bytes at map offset 20; 00 00 12 34 means dictionary 0 and
  // offset 0x1234.
  GY_Error error = GY_Stream_ReadAt(stream, cid.data_offset + cid.cidmap_offset + uint64_t(glyph_index) * entry, map,
                                    static_cast<unsigned long>(2 * entry));
  if (error) return error;
  uint32_t fd_select = read_number(map, cid.fd_bytes);
  uint32_t offset = read_number(map + cid.fd_bytes, cid.gd_bytes);
  uint32_t next = read_number(map + entry + cid.fd_bytes, cid.gd_bytes);
  if (fd_select >= uint32_t(cid.num_dicts)) return GY_Err_Invalid_Offset;
  if (next < offset) return GY_Err_Invalid_File_Format;
  CID_FaceDict &dict = cid.font_dicts[fd_select];
  // Set before the return for an empty glyph, since cid_slot_load_glyph passes both values to
  // ps_finish_glyph in that case too.
  decoder->font_matrix = dict.font_matrix;
  decoder->font_offset = dict.font_offset;
  unsigned long length = next - offset;
  if (length == 0) return GY_Err_Ok;

  int32_t lenIV = dict.private_dict.lenIV;
  // Without this test, length - skip below would wrap to a huge unsigned value.
  if (lenIV >= 0 && length < static_cast<unsigned long>(lenIV)) return GY_Err_Syntax_Error;
  if (uint64_t(cid.data_offset) + offset + length > stream->size) return GY_Err_Invalid_File_Format;
  if (length > face->charstring_capacity) {
    gy_mem_free(memory, face->charstring_buffer);
    // The capacity stays 0 until the new block exists, so after a failed allocation the next glyph
    // allocates again rather than relying on the old size.
    face->charstring_capacity = 0;
    face->charstring_buffer = static_cast<uint8_t *>(gy_mem_qalloc(memory, static_cast<long>(length), &error));
    if (error) return error;
    face->charstring_capacity = length;
  }
  uint8_t *charstring = face->charstring_buffer;
  error = GY_Stream_ReadAt(stream, cid.data_offset + offset, charstring, length);
  if (!error) {
    const CID_Subrs &subrs = face->subrs[fd_select];
    decoder->num_subrs = subrs.num_subrs;
    decoder->subrs = subrs.code;
    decoder->subrs_len = nullptr;
    decoder->lenIV = lenIV;
    decoder->random_value = face->random_counter++;
    unsigned long skip = 0;
    // A negative lenIV means the charstring is stored unencrypted and has no leading bytes to
    // skip.
    if (lenIV >= 0) {
      t1_decrypt(charstring, length, kCharstringSeed);
      skip = static_cast<unsigned long>(lenIV);
    }
    error = t1_decoder_parse_charstrings(decoder, charstring + skip, length - skip);
  }
  return error;
}

}  // namespace

extern "C" {

GY_Error cid_slot_load_glyph(GY_GlyphSlot *root, GY_Size *size, uint32_t glyph_index, int32_t load_flags) {
  if (!root) return GY_Err_Invalid_Slot_Handle;
  auto *slot = reinterpret_cast<CID_GlyphSlot *>(root);
  auto *face = reinterpret_cast<CID_Face *>(root->face);
  if (size && size->face != root->face) return GY_Err_Invalid_Face_Handle;
  if (glyph_index >= face->cid.cid_count) return GY_Err_Invalid_Argument;
  // The flags must be settled before hinting and scaled are derived from them below. Both
  // NO_RECURSE and a missing size force an unscaled, unhinted load.
  if (load_flags & GY_LOAD_NO_RECURSE) load_flags |= GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING;
  if (!size) load_flags |= GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING;
  slot->x_scale = size ? size->metrics.x_scale : kOne;
  slot->y_scale = size ? size->metrics.y_scale : kOne;
  root->outline.n_points = root->outline.n_contours = 0;
  bool hinting = !(load_flags & (GY_LOAD_NO_SCALE | GY_LOAD_NO_HINTING));
  slot->hint = hinting;
  slot->scaled = !(load_flags & GY_LOAD_NO_SCALE);
  root->format = GY_GLYPH_FORMAT_OUTLINE;

  T1_Decoder decoder;
  GY_Error error = t1_decoder_init(&decoder, &face->root, size, root, nullptr, nullptr, hinting,
                                   GY_LOAD_TARGET_MODE(load_flags), cid_load_glyph);
  if (error) return error;
  decoder.builder.no_recurse = (load_flags & GY_LOAD_NO_RECURSE) != 0;
  error = cid_load_glyph(&decoder, glyph_index);
  // Called before the error is looked at, so the decoder is closed on both paths.
  t1_decoder_done(&decoder);
  if (error) return error;

  // The box is in 16.16, so the shift gives the height in whole font units: -200 to 800 gives
  // 1000.
  const GY_BBox &box = face->cid.font_bbox;
  // A dictionary's matrix and offset apply to every glyph it draws.
  ps_finish_glyph(root, size, &decoder.builder, decoder.font_matrix, decoder.font_offset, (box.yMax - box.yMin) >> 16,
                  slot->x_scale, slot->y_scale, load_flags, hinting);
  return GY_Err_Ok;
}

}  // extern "C"
