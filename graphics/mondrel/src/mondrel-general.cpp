// The general implementation at the bottom of the chain: composites any source, mask and destination one
// scanline at a time through the fetchers, the toplevel's combiners and the stores.
#include <cstdlib>

#include "mondrel-implementation.h"

namespace {

// Counted in bytes, so one buffer holds 2048 narrow pixels of 4 bytes or 1024 wide pixels of 8.
constexpr size_t SCANLINE_BUFFER_LENGTH = 8192;

// Gives 0 for a null image and for computed images, which lets general_composite_rect test an
// absent mask in the same way as the other images.
mondrel_format_code_t bits_format(const image_t *image) {
  return image && image->type == BITS ? image->bits.format : 0;
}

// Decides whether the combiner may write straight into the destination row. Wide pixels do not
// match a 32-bit row, an alpha map holds alpha in another image, and a write_func must see the
// stores, so these cases go through a buffer.
bool combines_in_place(const image_t *dest, mondrel_op_t op, bool wide) {
  if (wide || dest->common.alpha_map || dest->bits.write_func) return false;
  if (dest->bits.format == MONDREL_a8r8g8b8) return true;
  if (dest->bits.format != MONDREL_x8r8g8b8) return false;
  // An x8r8g8b8 row has no alpha in its top byte, yet an in-place combiner would read that byte as
  // alpha. The operators listed compute colour without destination alpha; OVER, for one, scales
  // the destination by the source's alpha alone.
  switch (op) {
    case MONDREL_OP_CLEAR:
    case MONDREL_OP_SRC:
    case MONDREL_OP_DST:
    case MONDREL_OP_OVER:
    case MONDREL_OP_IN_REVERSE:
    case MONDREL_OP_OUT_REVERSE:
    case MONDREL_OP_ADD: return true;
    default: return false;
  }
}

// One width of the scanline loop; P is uint32_t (narrow) or uint64_t (wide).
template <typename P> struct scanline_ops;
template <> struct scanline_ops<uint32_t> {
  static constexpr auto fetch = _mondrel_image_get_scanline_32;
  static constexpr auto store = _mondrel_image_store_scanline_32;
  static constexpr auto combine = _mondrel_implementation_combine_32;
  static constexpr auto combine_ca = _mondrel_implementation_combine_32_ca;
};
template <> struct scanline_ops<uint64_t> {
  static constexpr auto fetch = _mondrel_image_get_scanline_64;
  static constexpr auto store = _mondrel_image_store_scanline_64;
  static constexpr auto combine = _mondrel_implementation_combine_64;
  static constexpr auto combine_ca = _mondrel_implementation_combine_64_ca;
};

template <typename P> void composite_rows(mondrel_implementation_t *imp, mondrel_op_t op, image_t *src, image_t *mask,
                                          image_t *dest, int32_t src_x, int32_t src_y, int32_t mask_x, int32_t mask_y,
                                          int32_t dest_x, int32_t dest_y, int32_t width, int32_t height, void *block) {
  using ops = scanline_ops<P>;
  // The block must hold three runs of width pixels. For 100 narrow pixels the source starts at
  // byte 0, the mask at 400 and the destination at 800.
  P *src_buffer = static_cast<P *>(block);
  P *mask_buffer = src_buffer + width;
  P *dest_buffer = mask_buffer + width;

  // Classifying before the loop covers the whole rectangle, and for a linear gradient it also
  // stores the class that its fetcher reads later. HORIZONTAL means that the rows are alike, so
  // one fetch serves them.
  int32_t src_class = _mondrel_image_classify(src, src_x, src_y, width, height);
  int32_t mask_class = mask ? _mondrel_image_classify(mask, mask_x, mask_y, width, height) : SOURCE_IMAGE_CLASS_UNKNOWN;

  bool fetch_src = op != MONDREL_OP_CLEAR;
  bool fetch_mask = mask && op != MONDREL_OP_CLEAR;
  const bool fetch_dest = op != MONDREL_OP_CLEAR && op != MONDREL_OP_SRC;
  const bool in_place = combines_in_place(dest, op, sizeof(P) == 8);
  // Per-channel masking needs a bits mask with colour channels; an alpha-only mask with the flag
  // set still takes the ordinary combiner.
  const bool component_alpha = fetch_src && fetch_mask && mask->type == BITS && mask->common.component_alpha &&
                               MONDREL_FORMAT_RGB(mask->bits.format) != 0;
  const auto combine = component_alpha ? ops::combine_ca : ops::combine;
  mondrel_implementation_t *top = imp->toplevel;
  // Fixed before the loop on purpose: fetch_mask turns false once a HORIZONTAL mask has been read,
  // but later rows must still combine with the buffered mask.
  const P *mask_arg = fetch_mask ? mask_buffer : nullptr;

  for (int32_t i = 0; i < height; ++i) {
    if (fetch_src) {
      if (fetch_mask) {
        ops::fetch(mask, mask_x, mask_y + i, width, mask_buffer, nullptr, 0);
        if (mask_class == SOURCE_IMAGE_CLASS_HORIZONTAL) fetch_mask = false;
      }
      // This source row is reused for the rows below, where the mask may differ. It is therefore
      // fetched without the mask, since pixels skipped here would be missing later.
      if (src_class == SOURCE_IMAGE_CLASS_HORIZONTAL) {
        ops::fetch(src, src_x, src_y + i, width, src_buffer, nullptr, 0);
        fetch_src = false;
      } else {
        // The mask was fetched first so that the source fetcher can skip pixels whose mask is
        // zero.
        ops::fetch(src, src_x, src_y + i, width, src_buffer, mask_arg, 0xffffffff);
      }
    } else if (fetch_mask) {
      ops::fetch(mask, mask_x, mask_y + i, width, mask_buffer, nullptr, 0);
    }
    if (in_place) {
      P *row = reinterpret_cast<P *>(bits_row(&dest->bits, dest_y + i)) + dest_x;
      combine(top, op, row, src_buffer, mask_arg, width);
    } else {
      if (fetch_dest) ops::fetch(dest, dest_x, dest_y + i, width, dest_buffer, nullptr, 0);
      combine(top, op, dest_buffer, src_buffer, mask_arg, width);
      ops::store(dest, dest_x, dest_y + i, width, dest_buffer);
    }
  }
}

void general_composite_rect(mondrel_implementation_t *imp, mondrel_op_t op, image_t *src, image_t *mask, image_t *dest,
                            int32_t src_x, int32_t src_y, int32_t mask_x, int32_t mask_y, int32_t dest_x,
                            int32_t dest_y, int32_t width, int32_t height) {
  const bool wide = MONDREL_FORMAT_IS_WIDE(bits_format(src)) || MONDREL_FORMAT_IS_WIDE(bits_format(mask)) ||
                    MONDREL_FORMAT_IS_WIDE(bits_format(dest));
  const size_t pixel_size = wide ? 8 : 4;
  alignas(8) uint8_t stack_block[3 * SCANLINE_BUFFER_LENGTH];
  void *block = stack_block;
  // 2048 narrow pixels need exactly 8192 bytes and stay on the stack; 2049 go to the heap. If that
  // allocation fails, the rectangle is left undrawn.
  if (size_t(width) * pixel_size > SCANLINE_BUFFER_LENGTH) {
    block = mondrel_malloc_abc(static_cast<unsigned>(width), 3, static_cast<unsigned>(pixel_size));
    if (!block) return;
  }
  if (wide)
    composite_rows<uint64_t>(imp, op, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y, width, height,
                             block);
  else
    composite_rows<uint32_t>(imp, op, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y, width, height,
                             block);
  if (block != stack_block) std::free(block);
}

void general_composite(mondrel_implementation_t *imp, mondrel_op_t op, image_t *src, image_t *mask, image_t *dest,
                       int32_t src_x, int32_t src_y, int32_t mask_x, int32_t mask_y, int32_t dest_x, int32_t dest_y,
                       int32_t width, int32_t height) {
  _mondrel_walk_composite_region(imp, op, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y, width, height,
                                 general_composite_rect);
}

mondrel_bool_t general_blt(mondrel_implementation_t *, uint32_t *, uint32_t *, int, int, int, int, int, int, int, int,
                           int, int) {
  return false;
}

mondrel_bool_t general_fill(mondrel_implementation_t *, uint32_t *, int, int, int, int, int, int, uint32_t) {
  return false;
}

}  // namespace

extern "C" mondrel_implementation_t *_mondrel_implementation_create_general(void) {
  mondrel_implementation_t *imp = _mondrel_implementation_create(nullptr);
  if (!imp) return nullptr;
  // Both widths are installed because composite_rows picks its combiners per rectangle, according
  // to whether a wide format takes part.
  _mondrel_setup_combiner_functions_32(imp);
  _mondrel_setup_combiner_functions_64(imp);
  imp->composite = general_composite;
  imp->blt = general_blt;
  imp->fill = general_fill;
  return imp;
}
