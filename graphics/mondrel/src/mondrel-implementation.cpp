// Implementation objects: creation over a delegate with forwarding slots, and the dispatch functions.
#include <cstdlib>

#include "mondrel-implementation.h"

namespace {

// Installed by _mondrel_implementation_create until an implementation sets its own slot. It passes
// imp->delegate as the new imp, so the next link's function sees its own record. The delegate is
// dereferenced unchecked, so a link created over nullptr must replace this slot before a call
// reaches it.
void delegate_composite(mondrel_implementation_t *imp, mondrel_op_t op, image_t *src, image_t *mask, image_t *dest,
                        int32_t src_x, int32_t src_y, int32_t mask_x, int32_t mask_y, int32_t dest_x, int32_t dest_y,
                        int32_t width, int32_t height) {
  _mondrel_implementation_composite(imp->delegate, op, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y,
                                    width, height);
}

// The result of the link that finally handles the copy travels back unchanged through every
// forwarding link, so the caller can't tell which link answered.
mondrel_bool_t delegate_blt(mondrel_implementation_t *imp, uint32_t *src_bits, uint32_t *dst_bits, int src_stride,
                            int dst_stride, int src_bpp, int dst_bpp, int src_x, int src_y, int dst_x, int dst_y,
                            int width, int height) {
  return _mondrel_implementation_blt(imp->delegate, src_bits, dst_bits, src_stride, dst_stride, src_bpp, dst_bpp, src_x,
                                     src_y, dst_x, dst_y, width, height);
}

mondrel_bool_t delegate_fill(mondrel_implementation_t *imp, uint32_t *bits, int stride, int bpp, int x, int y,
                             int width, int height, uint32_t xor_value) {
  return _mondrel_implementation_fill(imp->delegate, bits, stride, bpp, x, y, width, height, xor_value);
}

// Indexes the delegate's table directly instead of going through
// _mondrel_implementation_combine_32. If that entry is also a forwarder, the call moves one link
// further down.
void delegate_combine_32(mondrel_implementation_t *imp, mondrel_op_t op, uint32_t *dest, const uint32_t *src,
                         const uint32_t *mask, int width) {
  imp->delegate->combine_32[op](imp->delegate, op, dest, src, mask, width);
}
// The _ca tables forward separately from the plain ones, so an implementation that replaces only
// combine_32[op] still sends combine_32_ca[op] to its delegate.
void delegate_combine_32_ca(mondrel_implementation_t *imp, mondrel_op_t op, uint32_t *dest, const uint32_t *src,
                            const uint32_t *mask, int width) {
  imp->delegate->combine_32_ca[op](imp->delegate, op, dest, src, mask, width);
}
void delegate_combine_64(mondrel_implementation_t *imp, mondrel_op_t op, uint64_t *dest, const uint64_t *src,
                         const uint64_t *mask, int width) {
  imp->delegate->combine_64[op](imp->delegate, op, dest, src, mask, width);
}
void delegate_combine_64_ca(mondrel_implementation_t *imp, mondrel_op_t op, uint64_t *dest, const uint64_t *src,
                            const uint64_t *mask, int width) {
  imp->delegate->combine_64_ca[op](imp->delegate, op, dest, src, mask, width);
}

}  // namespace

// Returns a link whose slots all forward to delegate; the caller then overwrites those it
// implements. The delegate is linked by pointer, not copied, so it must outlive the new record.
// The memory comes from calloc and so pairs with free, not delete.
extern "C" mondrel_implementation_t *_mondrel_implementation_create(mondrel_implementation_t *delegate) {
  auto *imp = static_cast<mondrel_implementation_t *>(std::calloc(1, sizeof(mondrel_implementation_t)));
  // Leaves before the chain is touched, so after a failed allocation the delegate's links keep
  // their old toplevel.
  if (!imp) return nullptr;
  imp->delegate = delegate;
  // Needs imp->delegate set first, because the walk follows it. Creating C over B over A sets
  // toplevel to C in all three, replacing the B that A and B held before; any link can then
  // restart an operation at the top.
  for (mondrel_implementation_t *d = imp; d; d = d->delegate) d->toplevel = imp;
  imp->composite = delegate_composite;
  imp->blt = delegate_blt;
  imp->fill = delegate_fill;
  // Fills every index below kOperatorCount, including values that name no operator, such as 0x0e,
  // so no table entry stays null.
  for (int i = 0; i < kOperatorCount; ++i) {
    imp->combine_32[i] = delegate_combine_32;
    imp->combine_32_ca[i] = delegate_combine_32_ca;
    imp->combine_64[i] = delegate_combine_64;
    imp->combine_64_ca[i] = delegate_combine_64_ca;
  }
  return imp;
}

// The slot receives the same imp it was read from, which is how a forwarder finds its delegate.
// With composite not overridden in B, a call on B runs delegate_composite and comes back here with
// B's delegate.
extern "C" void _mondrel_implementation_composite(mondrel_implementation_t *imp, mondrel_op_t op, image_t *src,
                                                  image_t *mask, image_t *dest, int32_t src_x, int32_t src_y,
                                                  int32_t mask_x, int32_t mask_y, int32_t dest_x, int32_t dest_y,
                                                  int32_t width, int32_t height) {
  imp->composite(imp, op, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y, width, height);
}

extern "C" mondrel_bool_t _mondrel_implementation_blt(mondrel_implementation_t *imp, uint32_t *src_bits,
                                                      uint32_t *dst_bits, int src_stride, int dst_stride, int src_bpp,
                                                      int dst_bpp, int src_x, int src_y, int dst_x, int dst_y,
                                                      int width, int height) {
  return imp->blt(imp, src_bits, dst_bits, src_stride, dst_stride, src_bpp, dst_bpp, src_x, src_y, dst_x, dst_y, width,
                  height);
}

extern "C" mondrel_bool_t _mondrel_implementation_fill(mondrel_implementation_t *imp, uint32_t *bits, int stride,
                                                       int bpp, int x, int y, int width, int height,
                                                       uint32_t xor_value) {
  return imp->fill(imp, bits, stride, bpp, x, y, width, height, xor_value);
}

// op is used as an index without a range check, so it must be below kOperatorCount;
// MONDREL_OP_NONE is already one past the end. The same holds for the three combine functions
// below.
extern "C" void _mondrel_implementation_combine_32(mondrel_implementation_t *imp, mondrel_op_t op, uint32_t *dest,
                                                   const uint32_t *src, const uint32_t *mask, int width) {
  imp->combine_32[op](imp, op, dest, src, mask, width);
}
extern "C" void _mondrel_implementation_combine_32_ca(mondrel_implementation_t *imp, mondrel_op_t op, uint32_t *dest,
                                                      const uint32_t *src, const uint32_t *mask, int width) {
  imp->combine_32_ca[op](imp, op, dest, src, mask, width);
}
extern "C" void _mondrel_implementation_combine_64(mondrel_implementation_t *imp, mondrel_op_t op, uint64_t *dest,
                                                   const uint64_t *src, const uint64_t *mask, int width) {
  imp->combine_64[op](imp, op, dest, src, mask, width);
}
extern "C" void _mondrel_implementation_combine_64_ca(mondrel_implementation_t *imp, mondrel_op_t op, uint64_t *dest,
                                                      const uint64_t *src, const uint64_t *mask, int width) {
  imp->combine_64_ca[op](imp, op, dest, src, mask, width);
}
