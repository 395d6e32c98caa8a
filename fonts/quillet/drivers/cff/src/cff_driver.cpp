// The CFF driver: bare CFF programs and OpenType fonts with CFF outlines ('OTTO') on the SFNT face record,
// per-size hinter globals, the synthesised Unicode and Adobe-encoding character maps, and the services
// behind the PostScript, glyph-name and CID calls.
#include "cff.h"
#include "psdriver.h"

namespace {

// 1.0 in 16.16 fixed point. A matrix whose yy has this magnitude needs no rescaling.
constexpr GY_Fixed kOne = 0x10000;

// Null when no hinter module is registered. Fonts still open then: sizes get no hinter globals and
// slots get no hint functions.
const PSHinter_Interface *pshinter_of(GY_Library *library) {
  GY_Module *module = GY_Get_Module(library, "pshinter");
  return module ? static_cast<const PSHinter_Interface *>(module->clazz->module_interface) : nullptr;
}

GY_Module *pshinter_module(GY_Face *face) { return GY_Get_Module(face->driver->root.library, "pshinter"); }

// The string's SID is looked up through the font's own string INDEX and psnames, so cff->psnames
// has to be set before the first call. The caller frees the copy.
char *sid_string(CFF_Font *cff, uint32_t sid, GY_Error *error) {
  return cff_index_get_sid_string(&cff->string_index, sid, cff->psnames, error);
}

bool starts_with(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The top font's matrix in whole units: the yy scale folded into the units per EM, offsets to whole units.
void normalise_top_font(CFF_Top_Dict *top) {
  // The magnitude in a wider type: the most negative 16.16 value has none in 32 bits.
  const long t = static_cast<long>(gy_magnitude(top->font_matrix.yy));
  // Zero is left alone because it cannot be divided by. Otherwise every entry is divided by |yy|
  // and the units per EM grow to match: 1000 units with yy 0x8000 (0.5) become 2000 units with yy
  // 0x10000. A negative yy keeps its sign and ends as -1.0.
  if (t != kOne && t != 0) {
    top->units_per_em = static_cast<uint32_t>(GY_DivFix(top->units_per_em, t));
    top->font_matrix.xx = static_cast<GY_Fixed>(GY_DivFix(top->font_matrix.xx, t));
    top->font_matrix.yx = static_cast<GY_Fixed>(GY_DivFix(top->font_matrix.yx, t));
    top->font_matrix.xy = static_cast<GY_Fixed>(GY_DivFix(top->font_matrix.xy, t));
    top->font_matrix.yy = static_cast<GY_Fixed>(GY_DivFix(top->font_matrix.yy, t));
    // The offsets are still 16.16 here, so they take the same division as the matrix before their
    // fraction is dropped.
    top->font_offset.x = static_cast<GY_Pos>(GY_DivFix(top->font_offset.x, t));
    top->font_offset.y = static_cast<GY_Pos>(GY_DivFix(top->font_offset.y, t));
  }
  // This runs whether or not the matrix was rescaled, and exactly once per dictionary: a second
  // shift would wipe out the whole units. It rounds down, so 1.5 becomes 1 and -0.5 becomes -1.
  top->font_offset.x >>= 16;
  top->font_offset.y >>= 16;
}

// Brings a CID font dictionary into the top font's terms by combining both matrices, then making
// |yy| 1.0 as for the top font. It reads the top dictionary in its final form, so
// normalise_top_font has to run first.
void normalise_subfont(const CFF_Top_Dict *top, CFF_Top_Dict *sub) {
  // A dictionary without units of its own takes over the top font's matrix, offset and units. They
  // are normalised already, so the return also keeps the offset from being shifted a second time.
  if (!sub->units_per_em) {
    sub->font_matrix = top->font_matrix;
    sub->font_offset = top->font_offset;
    sub->units_per_em = top->units_per_em;
    return;
  }
  // The smaller of the two units per EM, or 1 when either is 0 or 1. Dividing their product by it
  // leaves the larger: 2048 and 1000 give 2048 * 1000 / 1000 = 2048, while 1 and 1000 give 1000.
  long scaling = top->units_per_em > 1 && sub->units_per_em > 1
                     ? (top->units_per_em < sub->units_per_em ? top->units_per_em : sub->units_per_em)
                     : 1;
  // The top matrix is in units of the scaling, as a 16.16 value.
  GY_Matrix_Multiply_Scaled(&top->font_matrix, &sub->font_matrix, scaling * kOne);
  // The offset goes through the top font's matrix, not through the product that the line above has
  // just stored in the sub-font.
  GY_Vector_Transform_Scaled(&sub->font_offset, &top->font_matrix, scaling * kOne);
  sub->units_per_em = static_cast<uint32_t>(GY_MulDiv(sub->units_per_em, top->units_per_em, scaling));
  // The product's yy can differ from 1.0 even when the top font's is 1.0, so the sub-font needs
  // its own pass.
  const long t = static_cast<long>(gy_magnitude(sub->font_matrix.yy));
  if (t != kOne && t != 0) {
    uint32_t units = static_cast<uint32_t>(GY_DivFix(sub->units_per_em, t));
    // Results above 100000 are taken as a thousand times too large and divided with rounding:
    // 2048000 becomes 2048, while 100000 itself stays. Only the units change; the matrix below is
    // still divided by t.
    if (units > 100000) units = (units + 500) / 1000;
    sub->units_per_em = units;
    sub->font_matrix.xx = static_cast<GY_Fixed>(GY_DivFix(sub->font_matrix.xx, t));
    sub->font_matrix.yx = static_cast<GY_Fixed>(GY_DivFix(sub->font_matrix.yx, t));
    sub->font_matrix.xy = static_cast<GY_Fixed>(GY_DivFix(sub->font_matrix.xy, t));
    sub->font_matrix.yy = static_cast<GY_Fixed>(GY_DivFix(sub->font_matrix.yy, t));
    sub->font_offset.x = static_cast<GY_Pos>(GY_DivFix(sub->font_offset.x, t));
    sub->font_offset.y = static_cast<GY_Pos>(GY_DivFix(sub->font_offset.y, t));
  }
  sub->font_offset.x >>= 16;
  sub->font_offset.y >>= 16;
}

// Face fields of a bare font, from its dictionaries.
GY_Error set_bare_fields(TT_Face *face, CFF_Font *cff) {
  GY_Face *root = &face->root;
  GY_Memory *memory = root->memory;
  CFF_Top_Dict *dict = &cff->top_font.font_dict;
  // The test for a CID-keyed font used throughout the driver: its dictionary names a registry.
  bool cid = dict->cid_registry != CFF_NO_STRING;
  GY_Error error = GY_Err_Ok;
  root->num_faces = static_cast<int32_t>(cff->num_faces);
  // Replaces the charstring count that cff_face_init stored. A bare CID-keyed font is counted by
  // the size of its CID table, so this number can differ from cff->num_glyphs, which the name and
  // CID services check against.
  root->num_glyphs = static_cast<int32_t>(cid ? cff->charset.max_cid : cff->num_glyphs);
  // The minima round down and the maxima round up, so the whole-unit box encloses the original:
  // -0.5 becomes -1 and 10.25 becomes 11.
  root->bbox.xMin = dict->font_bbox.xMin >> 16;
  root->bbox.yMin = dict->font_bbox.yMin >> 16;
  root->bbox.xMax = (dict->font_bbox.xMax + 0xFFFF) >> 16;
  root->bbox.yMax = (dict->font_bbox.yMax + 0xFFFF) >> 16;
  root->units_per_EM = static_cast<uint16_t>(dict->units_per_em);
  root->ascender = static_cast<int16_t>(root->bbox.yMax);
  root->descender = static_cast<int16_t>(root->bbox.yMin);
  // Line height is 1.2 times the EM, but at least the height of the box. With 1000 units and a box
  // from -300 to 1000, 1200 is raised to 1300. Ascender and descender have to be set before this.
  long height = long(root->units_per_EM) * 12 / 10;
  if (height < root->ascender - root->descender) height = root->ascender - root->descender;
  root->height = static_cast<int16_t>(height);
  root->underline_position = static_cast<int16_t>(dict->underline_position >> 16);
  root->underline_thickness = static_cast<int16_t>(dict->underline_thickness >> 16);

  const char *style = "Regular";
  char *full = nullptr, *family = nullptr;
  // The two lookups keep separate errors so that a failure in one still reaches the frees below
  // before the function returns.
  GY_Error full_error = GY_Err_Ok, family_error = GY_Err_Ok;
  if (cff->font_name) {
    root->family_name = gy_mem_strdup(memory, cff->font_name, &error);
    if (error) return error;
    full = sid_string(cff, dict->full_name, &full_error);
    family = sid_string(cff, dict->family_name, &family_error);
    // Without a family name in the dictionary, the font's own name stands in as the part to
    // separate from the full name. If no style can be told apart, it stays "Regular".
    const char *family_text = family ? family : root->family_name;
    if (full)
      if (const char *rest = ps_style_from_names(full, family_text)) style = rest;
  } else if (cid) {
    root->family_name = sid_string(cff, dict->cid_font_name, &error);
    if (error) return error;
  }
  // The style text may lie inside the full name, so it has to be copied before that string is
  // freed.
  if (!full_error && !family_error) root->style_name = gy_mem_strdup(memory, style, &error);
  gy_mem_free(memory, full);
  gy_mem_free(memory, family);
  if (full_error || family_error) return full_error ? full_error : family_error;
  if (error) return error;

  root->face_flags |= GY_FACE_FLAG_SCALABLE | GY_FACE_FLAG_HORIZONTAL | GY_FACE_FLAG_HINTER;
  if (dict->is_fixed_pitch) root->face_flags |= GY_FACE_FLAG_FIXED_WIDTH;
  // Any angle other than zero counts as italic, whichever way it leans.
  if (dict->italic_angle) root->style_flags |= GY_STYLE_FLAG_ITALIC;
  char *weight = sid_string(cff, dict->weight, &error);
  if (error) return error;
  // The weight string has to match exactly, whereas the style name needs only to begin with the
  // word. A style such as "Bold Italic" therefore counts as bold even when the weight says
  // something else or is absent.
  if (weight && (std::strcmp(weight, "Bold") == 0 || std::strcmp(weight, "Black") == 0))
    root->style_flags |= GY_STYLE_FLAG_BOLD;
  else if (starts_with(root->style_name, "Bold") || starts_with(root->style_name, "Black"))
    root->style_flags |= GY_STYLE_FLAG_BOLD;
  gy_mem_free(memory, weight);
  return GY_Err_Ok;
}

// ---- Character maps ----

struct CFF_CMapEncoding {
  // The root has to stay the first member, since the map functions cast the GY_CharMap pointer
  // straight to this record.
  GY_CharMap root;
  // Glyph indices by character code, 256 of them, borrowed from the font's encoding.
  const uint16_t *codes;
};

// Takes the table from the face's font program, which must therefore be attached to the face
// before the map is made.
GY_Error cmap_encoding_init(GY_CharMap *cmap, void *) {
  auto *map = reinterpret_cast<CFF_CMapEncoding *>(cmap);
  map->codes = cff_font_of(cmap->face)->encoding.codes;
  return GY_Err_Ok;
}

// Only the pointer is dropped; the table is part of CFF_Font and goes with it.
void cmap_encoding_done(GY_CharMap *cmap) { reinterpret_cast<CFF_CMapEncoding *>(cmap)->codes = nullptr; }

// Codes above 255 lie outside the table and give 0, the same answer as an unmapped code.
uint32_t cmap_encoding_char_index(GY_CharMap *cmap, uint32_t code) {
  return code < 256 ? reinterpret_cast<CFF_CMapEncoding *>(cmap)->codes[code] : 0;
}

uint32_t cmap_encoding_char_next(GY_CharMap *cmap, uint32_t *pcode) {
  const uint16_t *codes = reinterpret_cast<CFF_CMapEncoding *>(cmap)->codes;
  // The search begins after *pcode, so code 0 is never reported by a walk. The test against 255
  // also stops *pcode + 1 from wrapping to 0 at the largest 32-bit code, which would start the
  // walk over.
  for (uint32_t code = *pcode + 1; *pcode < 255 && code < 256; ++code)
    if (codes[code]) {
      *pcode = code;
      return codes[code];
    }
  *pcode = 0;
  return 0;
}

// The address of this record also serves as an identity: get_cmap_info compares a map's class with
// it to recognise the driver's own maps.
const GY_CMap_Class cff_cmap_encoding_class = {
    sizeof(CFF_CMapEncoding),
    cmap_encoding_init,
    cmap_encoding_done,
    cmap_encoding_char_index,
    cmap_encoding_char_next,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

struct CFF_CMapUnicode {
  GY_CharMap root;
  // Built by psnames when the map is made; its maps array is owned here and freed by
  // cmap_unicode_done.
  GY_PsUnicodes unicodes;
};

// Name callback for psnames while it builds the map: glyph to SID through the charset, then SID to
// string. It does not check the charset, because cmap_unicode_init refuses a font without one.
// Each name is a copy, returned through sid_free_glyph_name.
const char *sid_to_glyph_name(void *data, uint32_t glyph) {
  auto *face = static_cast<GY_Face *>(data);
  CFF_Font *cff = cff_font_of(face);
  GY_Error error;  // a name that cannot be copied is left out of the map
  return sid_string(cff, cff->charset.sids[glyph], &error);
}

void sid_free_glyph_name(void *data, const char *name) { gy_mem_free(static_cast<GY_Face *>(data)->memory, name); }

GY_Error cmap_unicode_init(GY_CharMap *cmap, void *) {
  auto *map = reinterpret_cast<CFF_CMapUnicode *>(cmap);
  GY_Face *face = cmap->face;
  CFF_Font *cff = cff_font_of(face);
  // The map is made from glyph names, so it needs both the charset and psnames. add_charmaps
  // tolerates this error, and the face then opens without the map.
  if (!cff->charset.sids || !cff->psnames) return GY_Err_Invalid_Argument;
  return cff->psnames->unicodes_init(face->memory, &map->unicodes, cff->num_glyphs, sid_to_glyph_name,
                                     sid_free_glyph_name, face);
}

void cmap_unicode_done(GY_CharMap *cmap) {
  auto *map = reinterpret_cast<CFF_CMapUnicode *>(cmap);
  gy_mem_free(cmap->face->memory, map->unicodes.maps);
  map->unicodes.maps = nullptr;
  map->unicodes.num_maps = 0;
}

uint32_t cmap_unicode_char_index(GY_CharMap *cmap, uint32_t code) {
  auto *map = reinterpret_cast<CFF_CMapUnicode *>(cmap);
  // psnames needs no check here, as no such map exists unless cmap_unicode_init found it.
  return cff_font_of(cmap->face)->psnames->unicodes_char_index(&map->unicodes, code);
}

uint32_t cmap_unicode_char_next(GY_CharMap *cmap, uint32_t *pcode) {
  auto *map = reinterpret_cast<CFF_CMapUnicode *>(cmap);
  return cff_font_of(cmap->face)->psnames->unicodes_char_next(&map->unicodes, pcode);
}

const GY_CMap_Class cff_cmap_unicode_class = {
    sizeof(CFF_CMapUnicode),
    cmap_unicode_init,
    cmap_unicode_done,
    cmap_unicode_char_index,
    cmap_unicode_char_next,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Adds a Unicode map made from glyph names if the font brought none, then a map for the program's
// own encoding. It looks at the maps the SFNT loader has already added, so it has to run after
// that.
GY_Error add_charmaps(TT_Face *face, CFF_Font *cff, bool pure_cff) {
  GY_Face *root = &face->root;
  bool cid = cff->top_font.font_dict.cid_registry != CFF_NO_STRING;
  bool has_unicode = false;
  for (int32_t i = 0; i < root->num_charmaps; ++i) {
    const GY_CharMap *map = root->charmaps[i];
    if ((map->platform_id == 3 && map->encoding_id == 1) || map->platform_id == 0) has_unicode = true;
  }
  GY_Error error;
  if (!has_unicode) {
    // The charset of a CID-keyed font holds CIDs instead of name SIDs, so there are no names to
    // build a map from. The return skips the encoding map as well.
    if (pure_cff && cid) return GY_Err_Ok;
    GY_CharMap description{root, GY_ENCODING_UNICODE, 3, 1, nullptr};
    GY_CharMap *cmap;
    error = GY_CMap_New(&cff_cmap_unicode_class, nullptr, &description, &cmap);
    // Only running out of memory fails the face; after any other error it opens without this map.
    // A map that is already current is kept.
    if (error == GY_Err_Out_Of_Memory) return error;
    if (!error && !root->charmap) root->charmap = cmap;
  }
  if (cff->encoding.count) {
    // Platform 7 is Adobe's. The description starts as a custom encoding (id 2) and is changed for
    // the two predefined ones, which the font marks by offset 0 (standard) or 1 (expert) instead
    // of a real table position.
    GY_CharMap description{root, GY_ENCODING_ADOBE_CUSTOM, 7, 2, nullptr};
    if (cff->encoding.offset == 0) {
      description.encoding = GY_ENCODING_ADOBE_STANDARD;
      description.encoding_id = 0;
    } else if (cff->encoding.offset == 1) {
      description.encoding = GY_ENCODING_ADOBE_EXPERT;
      description.encoding_id = 1;
    }
    if ((error = GY_CMap_New(&cff_cmap_encoding_class, nullptr, &description, nullptr))) return error;
  }
  return GY_Err_Ok;
}

// ---- Faces ----

GY_Error cff_face_init(GY_Stream *stream, GY_Face *root, int32_t face_index, int32_t num_params, GY_Parameter *params) {
  auto *face = reinterpret_cast<TT_Face *>(root);
  GY_Library *library = root->driver->root.library;
  auto *sfnt = static_cast<const SFNT_Interface *>(GY_Get_Module_Interface(library, "sfnt"));
  // Even a bare font needs the sfnt module, since the probe below is what shows that the data is
  // no SFNT.
  if (!sfnt) return GY_Err_Unknown_File_Format;
  auto *psnames = static_cast<const GY_Service_PsCMaps *>(
      gy_module_get_service(&root->driver->root, GY_SERVICE_ID_POSTSCRIPT_CMAPS));
  const PSHinter_Interface *pshinter = pshinter_of(library);

  GY_Error error;
  // Three cases follow. OpenType with a head table: not pure, SFNT. OpenType without head: pure
  // and SFNT, so the face fields come from the CFF dictionaries. Bare program: pure, no SFNT.
  bool pure_cff = true, sfnt_format = false;
  if ((error = GY_Stream_Seek(stream, 0))) return error;
  // Only data that is no SFNT may be a bare CFF font; running out of memory on the way is no answer.
  error = sfnt->init_face(stream, face, face_index, num_params, params);
  if (error == GY_Err_Out_Of_Memory) return error;
  if (!error) {
    if (face->format_tag != TTAG_OTTO) return GY_Err_Unknown_File_Format;
    // A negative index only asks how many faces there are, so the answer is given before any table
    // is loaded.
    if (face_index < 0) {
      root->num_faces = static_cast<int32_t>(face->ttc_count);
      return GY_Err_Ok;
    }
    sfnt_format = true;
    if (face->goto_table(face, TTAG_head, stream, nullptr) == GY_Err_Ok) {
      if ((error = sfnt->load_face(stream, face, face_index, num_params, params))) return error;
      pure_cff = false;
    } else if ((error = sfnt->load_cmap(face, stream))) {
      return error;
    }
    // Leaves the stream at the first byte of the CFF table, the base from which the program's
    // offsets count. It comes last because the loads above move the stream.
    if ((error = face->goto_table(face, TTAG_CFF, stream, nullptr))) return error;
  } else {
    sfnt->done_face(face);  // whatever the failed probe read
    // From here on a null sfnt marks a bare font. Kerning, strike selection and the freeing of the
    // face's names all depend on it.
    face->sfnt = nullptr;
    if ((error = GY_Stream_Seek(stream, 0))) return error;
  }

  auto *cff = static_cast<CFF_Font *>(gy_mem_alloc(root->memory, sizeof(CFF_Font), &error));
  if (error) return error;
  // Attached before loading so that cff_face_done can reach a program whose loading stopped
  // part-way, and because cff_font_of reads it from here.
  face->extra.data = cff;
  // In a collection the SFNT face index picked the member; its CFF table holds one font.
  int32_t program_index = sfnt_format ? 0 : face_index;
  if ((error = cff_font_program_load(stream, program_index, cff, pure_cff))) return error;
  if (face_index < 0) {
    root->num_faces = static_cast<int32_t>(cff->num_faces);
    return GY_Err_Ok;
  }
  // Both have to be in place before the names and character maps below are made; sizes and slots
  // later find the hinter here too.
  cff->pshinter = pshinter;
  cff->psnames = psnames;
  root->face_index = face_index;
  root->num_glyphs = static_cast<int32_t>(cff->charstrings_index.count);

  CFF_Top_Dict *dict = &cff->top_font.font_dict;
  bool cid = dict->cid_registry != CFF_NO_STRING;
  // Glyph names and standard strings come from psnames, so a font that is not CID-keyed cannot do
  // without it.
  if (!cid && !psnames) return GY_Err_Unknown_File_Format;
  // The default has to be filled in before normalising, which scales this number and passes it on
  // to the sub-fonts.
  if (dict->units_per_em == 0) dict->units_per_em = pure_cff ? 1000 : root->units_per_EM;
  normalise_top_font(dict);
  for (uint32_t i = cff->num_subfonts; i-- > 0;) normalise_subfont(dict, &cff->subfonts[i]->font_dict);

  // Comes after normalising because it copies the final units per EM into the face, and before the
  // charmaps are added.
  if (pure_cff && (error = set_bare_fields(face, cff))) return error;
  if (sfnt_format) root->face_flags |= GY_FACE_FLAG_SFNT | GY_FACE_FLAG_HINTER;
  // Glyph names and CIDs exclude each other. A CID-keyed font with a head table gets neither flag,
  // though the CID service still answers for it from the dictionary.
  if (!cid) root->face_flags |= GY_FACE_FLAG_GLYPH_NAMES;
  else if (pure_cff) root->face_flags |= GY_FACE_FLAG_CID_KEYED;
  root->face_flags |= GY_FACE_FLAG_SCALABLE;
  return add_charmaps(face, cff, pure_cff);
}

void cff_face_done(GY_Face *root) {
  auto *face = reinterpret_cast<TT_Face *>(root);
  if (face->sfnt) {
    face->sfnt->done_face(face);
  } else {  // a bare font's names are ours
    gy_mem_free(root->memory, root->family_name);
    gy_mem_free(root->memory, root->style_name);
    root->family_name = root->style_name = nullptr;
  }
  if (auto *cff = static_cast<CFF_Font *>(face->extra.data)) {
    cff_font_program_done(cff);
    gy_mem_free(root->memory, cff);
    face->extra.data = nullptr;
  }
}

// ---- Sizes and slots ----

const PSH_Globals_Funcs *size_globals_funcs(GY_Size *size) {
  // Callers take null to mean that there is no hinting to set up, scale or free, not as an error.
  CFF_Font *cff = cff_font_of(size->face);
  GY_Module *module = pshinter_module(size->face);
  if (!module || !cff || !cff->pshinter || !cff->pshinter->get_globals_funcs) return nullptr;
  return cff->pshinter->get_globals_funcs(module);
}

void make_private_dict(const CFF_SubFont *font, PsPrivate *out) {
  const CFF_Private &p = font->private_dict;
  *out = PsPrivate{};
  // Narrows each value to 16 bits, keeping the low ones: 70000 would become 4464. The count must
  // fit both arrays.
  auto copy = [](int16_t *to, const int32_t *from, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) to[i] = static_cast<int16_t>(from[i]);
  };
  out->num_blue_values = p.num_blue_values;
  out->num_other_blues = p.num_other_blues;
  out->num_family_blues = p.num_family_blues;
  out->num_family_other_blues = p.num_family_other_blues;
  copy(out->blue_values, p.blue_values, p.num_blue_values);
  copy(out->other_blues, p.other_blues, p.num_other_blues);
  copy(out->family_blues, p.family_blues, p.num_family_blues);
  copy(out->family_other_blues, p.family_other_blues, p.num_family_other_blues);
  out->blue_scale = p.blue_scale;
  out->blue_shift = p.blue_shift;
  out->blue_fuzz = p.blue_fuzz;
  out->standard_width[0] = static_cast<uint16_t>(p.standard_width);
  out->standard_height[0] = static_cast<uint16_t>(p.standard_height);
  out->num_snap_widths = p.num_snap_widths;
  out->num_snap_heights = p.num_snap_heights;
  copy(out->snap_widths, p.snap_widths, p.num_snap_widths);
  copy(out->snap_heights, p.snap_heights, p.num_snap_heights);
  out->force_bold = p.force_bold;
  out->language_group = p.language_group;
  out->lenIV = p.lenIV;
}

void cff_size_done(GY_Size *root);

GY_Error cff_size_init(GY_Size *root) {
  auto *size = reinterpret_cast<CFF_Size *>(root);
  // No strike is chosen until a size is selected or requested.
  size->strike_index = CFF_NO_STRIKE;
  const PSH_Globals_Funcs *funcs = size_globals_funcs(root);
  if (!funcs) return GY_Err_Ok;
  CFF_Font *cff = cff_font_of(root->face);
  GY_Memory *memory = root->face->memory;
  GY_Error error;
  auto *internal = static_cast<CFF_Internal *>(gy_mem_alloc(memory, sizeof(CFF_Internal), &error));
  if (error) return error;
  // Stored before the globals are created so that cff_size_done can find and free a half-filled
  // record. It destroys only pointers that are not null, so entries not yet made must be null.
  root->internal = internal;
  PsPrivate priv;
  make_private_dict(&cff->top_font, &priv);
  error = funcs->create(memory, &priv, &internal->topfont);
  // Entry i belongs to the font dictionary of the same index, as set_hinter_scales relies on. The
  // first error ends the loop.
  for (uint32_t i = cff->num_subfonts; !error && i-- > 0;) {
    make_private_dict(cff->subfonts[i], &priv);
    error = funcs->create(memory, &priv, &internal->subfonts[i]);
  }
  if (error) cff_size_done(root);  // the core does not call done for a size whose init failed
  return error;
}

void cff_size_done(GY_Size *root) {
  auto *internal = static_cast<CFF_Internal *>(root->internal);
  if (!internal) return;
  const PSH_Globals_Funcs *funcs = size_globals_funcs(root);
  if (funcs) {
    if (internal->topfont) funcs->destroy(internal->topfont);
    // Walks the whole array instead of the font's sub-font count, skipping the entries that were
    // never made.
    for (PSH_Globals globals : internal->subfonts)
      if (globals) funcs->destroy(globals);
  }
  gy_mem_free(root->face->memory, internal);
  // Clearing the pointer makes a second call return at once.
  root->internal = nullptr;
}

void set_hinter_scales(GY_Size *root) {
  auto *internal = static_cast<CFF_Internal *>(root->internal);
  const PSH_Globals_Funcs *funcs = size_globals_funcs(root);
  if (!internal || !funcs) return;
  CFF_Font *cff = cff_font_of(root->face);
  GY_Fixed x_scale = root->metrics.x_scale, y_scale = root->metrics.y_scale;
  funcs->set_scale(internal->topfont, x_scale, y_scale, 0, 0);
  uint32_t top_upem = cff->top_font.font_dict.units_per_em;
  for (uint32_t i = cff->num_subfonts; i-- > 0;) {
    uint32_t sub_upem = cff->subfonts[i]->font_dict.units_per_em;
    GY_Fixed sx = x_scale, sy = y_scale;
    // The size's scale suits the top font's units, so a sub-font with other units needs its own.
    // With 1000 units on top and 2000 in the sub-font, scale 0x10000 becomes 0x8000. Zero units
    // would divide by zero and keep the plain scale.
    if (sub_upem != top_upem && sub_upem) {
      sx = static_cast<GY_Fixed>(GY_MulDiv(sx, top_upem, sub_upem));
      sy = static_cast<GY_Fixed>(GY_MulDiv(sy, top_upem, sub_upem));
    }
    funcs->set_scale(internal->subfonts[i], sx, sy, 0, 0);
  }
}

GY_Error cff_size_select(GY_Size *root, uint32_t strike_index) {
  auto *size = reinterpret_cast<CFF_Size *>(root);
  size->strike_index = strike_index;
  GY_Error error = GY_Select_Metrics(root->face, strike_index);
  if (error) return error;
  // Follows the metrics call because it reads the scales which that call puts into root->metrics.
  set_hinter_scales(root);
  return GY_Err_Ok;
}

GY_Error cff_size_request(GY_Size *root, GY_Size_Request *request) {
  auto *size = reinterpret_cast<CFF_Size *>(root);
  auto *face = reinterpret_cast<TT_Face *>(root->face);
  // A bitmap strike that meets the request is preferred. If none does, the request falls through
  // to ordinary outline scaling.
  if ((face->root.face_flags & GY_FACE_FLAG_FIXED_SIZES) && face->sfnt) {
    uint32_t strike;
    if (face->sfnt->set_sbit_strike(face, request, &strike) == GY_Err_Ok) return cff_size_select(root, strike);
  }
  // Forgets a strike chosen by an earlier request, which no longer applies at this size.
  size->strike_index = CFF_NO_STRIKE;
  GY_Error error = GY_Request_Metrics(root->face, request);
  if (error) return error;
  set_hinter_scales(root);
  return GY_Err_Ok;
}

GY_Error cff_slot_init(GY_GlyphSlot *root) {
  auto *slot = reinterpret_cast<CFF_Slot *>(root);
  CFF_Font *cff = cff_font_of(root->face);
  GY_Module *module = pshinter_module(root->face);
  slot->hints = nullptr;
  slot->own_hints = PSH_T2_Hints_Funcs{};
  slot->done_hints = nullptr;
  const PSHinter_Interface *hinter = cff ? cff->pshinter : nullptr;
  if (!hinter || !module || !hinter->get_t2_funcs) return GY_Err_Ok;
  slot->hints = hinter->get_t2_funcs(module);
  // When the hinter can make separate recorders, the slot copies the function table and puts its
  // own recorder in, so that two slots do not record into the same one. slot->hints then points
  // into the slot itself, which must not be moved in memory.
  if (hinter->new_hints && hinter->done_hints) {
    slot->own_hints = *slot->hints;
    if (GY_Error error = hinter->new_hints(module, &slot->own_hints.hints)) return error;
    slot->hints = &slot->own_hints;
    // Set only once the recorder exists, so cff_slot_done never frees one that was not made.
    slot->done_hints = hinter->done_hints;
  }
  return GY_Err_Ok;
}

void cff_slot_done(GY_GlyphSlot *root) {
  auto *slot = reinterpret_cast<CFF_Slot *>(root);
  if (slot->done_hints) slot->done_hints(slot->own_hints.hints);
  slot->done_hints = nullptr;
  slot->hints = nullptr;
}

GY_Error cff_get_kerning(GY_Face *root, uint32_t left, uint32_t right, GY_Vector *kerning) {
  auto *face = reinterpret_cast<TT_Face *>(root);
  *kerning = GY_Vector{0, 0};
  // Only horizontal kerning is given, and a bare font, which has no SFNT tables, keeps the zero
  // vector.
  if (face->sfnt) kerning->x = face->sfnt->get_kerning(face, left, right);
  return GY_Err_Ok;
}

// ---- Services ----

GY_Error ps_get_font_info(GY_Face *face, void *out) {
  CFF_Font *cff = cff_font_of(face);
  // Built on the first request and kept with the font. Each caller gets a copy of the record, but
  // its string pointers still refer to the font's strings and must not be freed.
  if (!cff->font_info) {
    GY_Error error;
    auto *info = static_cast<PsFontInfo *>(gy_mem_alloc(face->memory, sizeof(PsFontInfo), &error));
    if (error) return error;
    const CFF_Top_Dict &dict = cff->top_font.font_dict;
    // Pairing each field with its SID lets one list drive both the copying and the clean-up.
    struct {
      char **text;
      uint32_t sid;
    } strings[] = {{&info->version, dict.version},
                   {&info->notice, dict.notice},
                   {&info->full_name, dict.full_name},
                   {&info->family_name, dict.family_name},
                   {&info->weight, dict.weight}};
    for (auto &s : strings)
      if (!error) *s.text = sid_string(cff, s.sid, &error);
    // Nothing is cached after a failure, so the next call starts afresh.
    if (error) {
      for (auto &s : strings) gy_mem_free(face->memory, *s.text);
      gy_mem_free(face->memory, info);
      return error;
    }
    info->italic_angle = dict.italic_angle;
    info->is_fixed_pitch = dict.is_fixed_pitch;
    info->underline_position = static_cast<int16_t>(dict.underline_position >> 16);
    info->underline_thickness = static_cast<uint16_t>(dict.underline_thickness >> 16);
    cff->font_info = info;
  }
  *static_cast<PsFontInfo *>(out) = *cff->font_info;
  return GY_Err_Ok;
}

int32_t ps_has_glyph_names(GY_Face *face) { return (face->face_flags & GY_FACE_FLAG_GLYPH_NAMES) != 0; }

const GY_Service_PsInfo cff_service_ps_info = {ps_get_font_info, nullptr, ps_has_glyph_names, nullptr};

const char *get_ps_name(GY_Face *face) { return cff_font_of(face)->font_name; }

const GY_Service_PsFontName cff_service_ps_name = {get_ps_name};

GY_Error get_glyph_name(GY_Face *face, uint32_t glyph_index, char *buffer, uint32_t buffer_max) {
  CFF_Font *cff = cff_font_of(face);
  if (!cff->psnames) return GY_Err_Unknown_File_Format;
  // The limit is the program's own glyph count, which is also the number of charset entries that
  // may be read.
  if (glyph_index >= cff->num_glyphs || !cff->charset.sids) return GY_Err_Invalid_Argument;
  GY_Error error;
  char *name = sid_string(cff, cff->charset.sids[glyph_index], &error);
  if (error) return error;
  if (name) {
    gy_mem_strcpyn(buffer, name, buffer_max);
    gy_mem_free(face->memory, name);
  }
  return GY_Err_Ok;
}

uint32_t get_name_index(GY_Face *face, const char *glyph_name) {
  CFF_Font *cff = cff_font_of(face);
  if (!cff->psnames || !cff->charset.sids) return 0;
  size_t length = std::strlen(glyph_name);
  // A linear search, so its cost grows with the glyph count; the first glyph wins when several
  // share a name.
  for (uint32_t g = 0; g < cff->num_glyphs; ++g) {
    uint16_t sid = cff->charset.sids[g];
    bool same;
    // SIDs 0 to 390 are the standard strings and the rest count on into the font's string INDEX,
    // so SID 392 is element 1. INDEX strings have no terminating zero, hence the comparison by
    // length and bytes.
    if (sid > 390) {
      const uint8_t *bytes;
      unsigned long size;
      // An element that cannot be read is passed over and the search goes on.
      if (cff_index_access_element(&cff->string_index, sid - 391u, &bytes, &size)) continue;
      same = size == length && std::memcmp(bytes, glyph_name, length) == 0;
      cff_index_forget_element(&cff->string_index, &bytes);
    } else {
      same = std::strcmp(cff->psnames->adobe_std_strings(sid), glyph_name) == 0;
    }
    if (same) return g;
  }
  // Zero is also the index of the first glyph, so a caller cannot tell "not found" from a match
  // there.
  return 0;
}

const GY_Service_GlyphDict cff_service_glyph_dict = {get_glyph_name, get_name_index};

GY_Error get_cmap_info(GY_CharMap *charmap, GY_CMapInfo *info) {
  // Maps made by this driver have no SFNT subtable to describe, so both values are 0. Maps that
  // came from the font's cmap table are passed on to the sfnt module.
  if (charmap->clazz == &cff_cmap_encoding_class || charmap->clazz == &cff_cmap_unicode_class) {
    info->language = 0;
    info->format = 0;
    return GY_Err_Ok;
  }
  GY_Module *sfnt = GY_Get_Module(charmap->face->driver->root.library, "sfnt");
  auto *service = sfnt && sfnt->clazz->get_interface
                      ? static_cast<const GY_Service_TTCMaps *>(sfnt->clazz->get_interface(sfnt, GY_SERVICE_ID_TT_CMAP))
                      : nullptr;
  return service ? service->get_cmap_info(charmap, info) : GY_Err_Invalid_Argument;
}

const GY_Service_TTCMaps cff_service_get_cmap_info = {get_cmap_info};

GY_Error get_ros(GY_Face *face, const char **registry, const char **ordering, int32_t *supplement) {
  CFF_Font *cff = cff_font_of(face);
  const CFF_Top_Dict &dict = cff->top_font.font_dict;
  // Fonts that are not CID-keyed have no registry to report.
  if (dict.cid_registry == CFF_NO_STRING) return GY_Err_Invalid_Argument;
  GY_Error error = GY_Err_Ok;
  if (registry) {
    // Copied on first use and kept with the font, which still owns the string the caller receives.
    // Each output may be null when it is not wanted.
    if (!cff->registry) cff->registry = sid_string(cff, dict.cid_registry, &error);
    if (error) return error;
    *registry = cff->registry;
  }
  if (ordering) {
    if (!cff->ordering) cff->ordering = sid_string(cff, dict.cid_ordering, &error);
    if (error) return error;
    *ordering = cff->ordering;
  }
  if (supplement) *supplement = dict.cid_supplement;
  return GY_Err_Ok;
}

GY_Error get_is_cid(GY_Face *face, uint8_t *is_cid) {
  *is_cid = cff_font_of(face)->top_font.font_dict.cid_registry != CFF_NO_STRING;
  return GY_Err_Ok;
}

GY_Error get_cid_from_glyph_index(GY_Face *face, uint32_t glyph_index, uint32_t *cid) {
  CFF_Font *cff = cff_font_of(face);
  if (cff->top_font.font_dict.cid_registry == CFF_NO_STRING || glyph_index >= cff->num_glyphs || !cff->charset.sids)
    return GY_Err_Invalid_Argument;
  *cid = cff->charset.sids[glyph_index];
  return GY_Err_Ok;
}

const GY_Service_CID cff_service_cid_info = {get_ros, get_is_cid, get_cid_from_glyph_index};

const GY_ServiceDesc cff_services[] = {
    {GY_SERVICE_ID_XF86_NAME, "CFF"},
    {GY_SERVICE_ID_POSTSCRIPT_INFO, &cff_service_ps_info},
    {GY_SERVICE_ID_POSTSCRIPT_FONT_NAME, &cff_service_ps_name},
    {GY_SERVICE_ID_GLYPH_DICT, &cff_service_glyph_dict},
    {GY_SERVICE_ID_TT_CMAP, &cff_service_get_cmap_info},
    {GY_SERVICE_ID_CID, &cff_service_cid_info},
    {nullptr, nullptr},
};

const void *cff_get_interface(GY_Module *module, const char *service_id) {
  // The driver's own services come first, so its cmap-info service hides the one in sfnt and
  // passes on what it cannot answer. Anything not in the list is asked of sfnt.
  if (const void *service = gy_service_list_lookup(cff_services, service_id)) return service;
  GY_Module *sfnt = GY_Get_Module(module->library, "sfnt");
  return sfnt && sfnt->clazz->get_interface ? sfnt->clazz->get_interface(sfnt, service_id) : nullptr;
}

}  // namespace

// Ties the functions above to the driver interface. The three record sizes have to match the types
// to which those functions cast their face, size and slot pointers.
extern "C" const GY_Driver_Class gy_cff_driver_class = {
    {GY_MODULE_FONT_DRIVER | GY_MODULE_DRIVER_SCALABLE | GY_MODULE_DRIVER_HAS_HINTER, sizeof(GY_Driver), "cff", 0x10000,
     0x20000, nullptr, nullptr, nullptr, cff_get_interface},
    sizeof(TT_Face),
    sizeof(CFF_Size),
    sizeof(CFF_Slot),
    cff_face_init,
    cff_face_done,
    cff_size_init,
    cff_size_done,
    cff_slot_init,
    cff_slot_done,
    gy_stub_set_char_sizes,
    gy_stub_set_pixel_sizes,
    cff_load_glyph,
    cff_get_kerning,
    nullptr,
    cff_get_advances,
    cff_size_request,
    cff_size_select,
};
