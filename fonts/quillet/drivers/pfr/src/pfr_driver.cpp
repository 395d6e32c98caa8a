// The PFR driver's class record, its Unicode character map over the physical font's character table, its
// services ("pfr-metrics" and the driver name) and kerning.
#include "pfr.h"

namespace {

// ---- Character map ----

struct pfr_cmap_rec {
  // Must stay the first member: pfr_cmap casts a GY_CharMap pointer straight to this record.
  GY_CharMap root;
  uint32_t num_chars;
  // Borrowed from the physical font, which must outlive the map.
  const pfr_char_rec *chars;
};

pfr_cmap_rec *pfr_cmap(GY_CharMap *cmap) { return reinterpret_cast<pfr_cmap_rec *>(cmap); }

// Equal neighbours are refused along with falling ones, so a code names at most one glyph. A table
// of zero or one character passes.
GY_Error pfr_cmap_init(GY_CharMap *cmap, void *init_data) {
  auto *phy = static_cast<const pfr_phy_font_rec *>(init_data);
  pfr_cmap_rec *map = pfr_cmap(cmap);
  map->num_chars = phy->num_chars;
  map->chars = phy->chars;
  // The lookups search the table: its codes must rise.
  for (uint32_t i = 1; i < phy->num_chars; ++i)
    if (phy->chars[i - 1].char_code >= phy->chars[i].char_code) return GY_Err_Invalid_Table;
  return GY_Err_Ok;
}

// Only drops the borrowed pointer; the table belongs to the physical font and is not freed here.
void pfr_cmap_done(GY_CharMap *cmap) {
  pfr_cmap_rec *map = pfr_cmap(cmap);
  map->num_chars = 0;
  map->chars = nullptr;
}

// The position of the first character whose code is not below code.
uint32_t lower_bound(const pfr_cmap_rec *map, uint32_t code) {
  // Codes before min are below the target, and those from max on are not. With codes 10, 20, 30
  // and target 15 the result is 1; with target 31 it is 3, one past the end, so callers must check
  // the range.
  uint32_t min = 0, max = map->num_chars;
  while (min < max) {
    uint32_t mid = min + (max - min) / 2;
    if (map->chars[mid].char_code < code) min = mid + 1;
    else max = mid;
  }
  return min;
}

uint32_t pfr_cmap_char_index(GY_CharMap *cmap, uint32_t code) {
  const pfr_cmap_rec *map = pfr_cmap(cmap);
  uint32_t n = lower_bound(map, code);
  // Glyph indexes are table positions plus 1, leaving 0 to mean that the code is absent.
  return n < map->num_chars && map->chars[n].char_code == code ? n + 1 : 0;
}

// Every character of the table is a candidate, the first one included.
uint32_t pfr_cmap_char_next(GY_CharMap *cmap, uint32_t *pchar_code) {
  const pfr_cmap_rec *map = pfr_cmap(cmap);
  // Adding 1 to 0xFFFFFFFF would wrap to 0 and restart the walk, so that code goes straight to the
  // end, where both the code and the result become 0.
  uint32_t n = *pchar_code == 0xFFFFFFFFu ? map->num_chars : lower_bound(map, *pchar_code + 1);
  if (n < map->num_chars) {
    *pchar_code = map->chars[n].char_code;
    return n + 1;
  }
  *pchar_code = 0;
  return 0;
}

// ---- Metrics service ----

GY_Error pfr_get_metrics(GY_Face *face, uint32_t *aoutline_resolution, uint32_t *ametrics_resolution,
                         GY_Fixed *ametrics_x_scale, GY_Fixed *ametrics_y_scale) {
  const pfr_phy_font_rec &phy = pfr_face(face)->phy_font;
  if (aoutline_resolution) *aoutline_resolution = phy.outline_resolution;
  if (ametrics_resolution) *ametrics_resolution = phy.metrics_resolution;
  // Without an active size both scales stay at 1.0 in 16.16.
  GY_Fixed x_scale = 0x10000, y_scale = 0x10000;
  if (face->size) {
    // The shift turns whole pixels into 64ths, so 16 ppem becomes 1024 before the division by the
    // metrics resolution.
    x_scale = static_cast<GY_Fixed>(GY_DivFix(long(face->size->metrics.x_ppem) << 6, phy.metrics_resolution));
    y_scale = static_cast<GY_Fixed>(GY_DivFix(long(face->size->metrics.y_ppem) << 6, phy.metrics_resolution));
  }
  if (ametrics_x_scale) *ametrics_x_scale = x_scale;
  if (ametrics_y_scale) *ametrics_y_scale = y_scale;
  return GY_Err_Ok;
}

GY_Error pfr_get_advance(GY_Face *face, uint32_t glyph_index, GY_Pos *aadvance) {
  const pfr_phy_font_rec &phy = pfr_face(face)->phy_font;
  *aadvance = 0;
  // Valid indexes run from 1 to num_chars. Testing for 0 first keeps the subtraction from
  // wrapping; pfr_glyph_char, by contrast, takes 0 as the first character.
  if (!glyph_index || glyph_index - 1 >= phy.num_chars) return GY_Err_Invalid_Argument;
  *aadvance = phy.chars[glyph_index - 1].advance;
  return GY_Err_Ok;
}

// The service gets the kerning function that answers in metrics units; the driver class below uses
// the one that converts to outline units.
const GY_Service_PfrMetrics pfr_metrics_service_rec = {pfr_get_metrics, pfr_face_get_kerning, pfr_get_advance};

const GY_ServiceDesc pfr_services[] = {
    {GY_SERVICE_ID_PFR_METRICS, &pfr_metrics_service_rec},
    {GY_SERVICE_ID_XF86_NAME, "PFR"},
    {nullptr, nullptr},
};

const void *pfr_get_service(GY_Module *, const char *service_id) {
  return gy_service_list_lookup(pfr_services, service_id);
}

// ---- Kerning ----

// The pair's adjustment in an item's pairs (sorted by key), searched from the largest power of two down.
bool search_pairs(const pfr_kern_item &item, const uint8_t *pairs, uint32_t key, int32_t *adjustment) {
  // A pair holds two codes of one or two bytes each, then the adjustment. Narrow codes are widened
  // into the same key form, so one comparison serves both.
  bool wide_code = item.flags & PFR_KERN_2BYTE_CHAR;
  auto key_at = [&](uint32_t n) {
    const uint8_t *q = pairs + n * item.pair_size;
    return wide_code ? pfr_kern_key(gy_peek_u16(q), gy_peek_u16(q + 2)) : pfr_kern_key(q[0], q[1]);
  };
  // The first probe, at count - step, splits the pairs so that the remaining power-of-two steps
  // cannot pass the end. With five pairs step is 4 and the probe is 1; a key at position 4 is then
  // found by probing 1, 3 and 4. The item needs at least one pair.
  uint32_t count = item.pair_count, step = gy_highpow2(count), base = 0;
  uint32_t probe = count - step;
  uint32_t first = key_at(probe);
  bool found = first == key;
  if (!found && first < key) base = probe;
  while (!found && (step >>= 1) > 0) {
    uint32_t k = key_at(base + step);
    if (k == key) probe = base + step, found = true;
    else if (k < key) base += step;
  }
  // The loop compares only base + step, so position 0 may still be untested when it ends.
  if (!found && key_at(base) == key) probe = base, found = true;
  if (!found) return false;
  // The adjustment follows the codes, 4 or 2 bytes in. A one-byte adjustment is unsigned, so
  // negative kerning then has to come from base_adj: -20 with a byte of 5 gives -15.
  const uint8_t *adj = pairs + probe * item.pair_size + (wide_code ? 4 : 2);
  *adjustment = item.flags & PFR_KERN_2BYTE_ADJ ? gy_peek_s16(adj) : adj[0];
  return true;
}

}  // namespace

// The initialisers are positional, so their order must follow GY_CMap_Class. The size is that of
// the extended record, not of GY_CharMap.
const GY_CMap_Class pfr_cmap_class_rec = {
    sizeof(pfr_cmap_rec),
    pfr_cmap_init,
    pfr_cmap_done,
    pfr_cmap_char_index,
    pfr_cmap_char_next,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

GY_Error pfr_face_get_kerning(GY_Face *face, uint32_t left, uint32_t right, GY_Vector *kerning) {
  *kerning = GY_Vector{0, 0};
  const pfr_phy_font_rec &phy = pfr_face(face)->phy_font;
  const pfr_char_rec *first = pfr_glyph_char(phy, left), *second = pfr_glyph_char(phy, right);
  // A glyph beyond the table, or a pair no item covers, is not an error: the kerning stays zero.
  if (!first || !second) return GY_Err_Ok;
  // Items are keyed by character codes, not glyph indexes: codes 0x41 and 0x56 give 0x410056.
  uint32_t key = pfr_kern_key(first->char_code, second->char_code);
  // The first item whose inclusive key range holds the pair decides; if the pair is missing from
  // it, later items are not tried.
  const pfr_kern_item *item = phy.kern_items;
  while (item && !(item->pair1 <= key && key <= item->pair2)) item = item->next;
  if (!item) return GY_Err_Ok;

  GY_Stream *stream = face->stream;
  const uint8_t *pairs;
  GY_Error error = GY_Stream_Seek(stream, item->offset);
  // The pairs are read from the file on each call. Once this succeeds, the frame must be released
  // before returning, whether or not the pair is found.
  if (!error) error = GY_Stream_ExtractFrame(stream, item->pair_size * item->pair_count, &pairs);
  if (error) return error;
  int32_t adjustment;
  if (search_pairs(*item, pairs, key, &adjustment)) kerning->x = item->base_adj + adjustment;
  GY_Stream_ReleaseFrame(stream, &pairs);
  return GY_Err_Ok;
}

// In outline units, as the engine's kerning calls expect.
GY_Error pfr_get_kerning(GY_Face *face, uint32_t left, uint32_t right, GY_Vector *kerning) {
  GY_Error error = pfr_face_get_kerning(face, left, right, kerning);
  const pfr_phy_font_rec &phy = pfr_face(face)->phy_font;
  // Kerning arrives in metrics units: 10 at a metrics resolution of 1000 becomes 20 at an outline
  // resolution of 2000. Equal resolutions or zero kerning need no conversion.
  if (!error && kerning->x && phy.outline_resolution != phy.metrics_resolution)
    kerning->x = static_cast<GY_Pos>(GY_MulDiv(kerning->x, phy.outline_resolution, phy.metrics_resolution));
  return error;
}

// A namespace-scope const has internal linkage by default in C++; extern "C" makes the record
// linkable under its plain name, and this first declaration attaches GY_HIDDEN to it.
extern "C" GY_HIDDEN const GY_Driver_Class pfr_driver_class;
extern "C" const GY_Driver_Class pfr_driver_class = {
    {GY_MODULE_FONT_DRIVER | GY_MODULE_DRIVER_SCALABLE, sizeof(GY_Driver), "pfr", 0x10000, 0x20000, nullptr, nullptr,
     nullptr, pfr_get_service},
    sizeof(pfr_face_rec),
    sizeof(GY_Size),
    sizeof(pfr_slot_rec),
    pfr_face_init,
    pfr_face_done,
    nullptr,
    nullptr,
    pfr_slot_init,
    pfr_slot_done,
    gy_stub_set_char_sizes,
    gy_stub_set_pixel_sizes,
    pfr_slot_load,
    pfr_get_kerning,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
