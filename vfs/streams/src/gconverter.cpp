// The converter interface: the calling contract between a converter and the streams that drive it.
#include "streamio_internal.h"

STREAMIO_INTERFACE_NAMES(Converter, Iface)
G_DEFINE_INTERFACE(StreamioConverter, g_converter, G_TYPE_OBJECT)

// The public records' layout, which callers subclass.
STREAMIO_SLOT(GConverterIface, GTypeInterface, convert, 0);
STREAMIO_SLOT(GConverterIface, GTypeInterface, reset, 1);
STREAMIO_SLOTS(GConverterIface, GTypeInterface, 2);

// The interface adds no properties or signals and supplies no default methods, so an implementer
// has to set both convert and reset.
static void g_converter_default_init(GConverterIface *) {}

GConverterResult g_converter_convert(GConverter *converter, const void *inbuf, gsize inbuf_size, void *outbuf,
                                     gsize outbuf_size, GConverterFlags flags, gsize *bytes_read, gsize *bytes_written,
                                     GError **error) {
  g_return_val_if_fail(G_IS_CONVERTER(converter), G_CONVERTER_ERROR);
  // A converter can count on at least one byte of output space. Empty input is let through, since
  // it is how the end of the data or a flush is announced.
  g_return_val_if_fail(outbuf_size > 0, G_CONVERTER_ERROR);
  *bytes_read = 0;
  *bytes_written = 0;
  // Both counts are zeroed before this call, so an implementation may return early or fail without
  // setting them.
  return G_CONVERTER_GET_IFACE(converter)->convert(converter, inbuf, inbuf_size, outbuf, outbuf_size, flags, bytes_read,
                                                   bytes_written, error);
}

void g_converter_reset(GConverter *converter) {
  g_return_if_fail(G_IS_CONVERTER(converter));
  G_CONVERTER_GET_IFACE(converter)->reset(converter);
}
