/* streamio: streams over memory. Input reads a sequence of caller-owned chunks; output writes into one block
 * that grows through a caller-supplied reallocation function. Both are seekable and never block. */
#ifndef STREAMIO_MEMORY_H
#define STREAMIO_MEMORY_H

#include "streamio/streams.h"

G_BEGIN_DECLS

#define G_TYPE_MEMORY_INPUT_STREAM (g_memory_input_stream_get_type())
#define G_MEMORY_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_MEMORY_INPUT_STREAM, GMemoryInputStream))
#define G_MEMORY_INPUT_STREAM_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_MEMORY_INPUT_STREAM, GMemoryInputStreamClass))
#define G_IS_MEMORY_INPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_MEMORY_INPUT_STREAM))
#define G_IS_MEMORY_INPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_MEMORY_INPUT_STREAM))
#define G_MEMORY_INPUT_STREAM_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_MEMORY_INPUT_STREAM, GMemoryInputStreamClass))

typedef struct _GMemoryInputStreamClass GMemoryInputStreamClass;
typedef struct _GMemoryInputStreamPrivate GMemoryInputStreamPrivate;

struct _GMemoryInputStream {
  GInputStream parent_instance;
  GMemoryInputStreamPrivate *priv;
};

struct _GMemoryInputStreamClass {
  GInputStreamClass parent_class;
};

STREAMIO_EXPORT GType g_memory_input_stream_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GInputStream *g_memory_input_stream_new(void);
/* len -1 takes a zero-terminated string without its zero; destroy is called on data at finalisation */
STREAMIO_EXPORT GInputStream *g_memory_input_stream_new_from_data(const void *data, gssize len, GDestroyNotify destroy);
STREAMIO_EXPORT void g_memory_input_stream_add_data(GMemoryInputStream *stream, const void *data, gssize len,
                                                    GDestroyNotify destroy);

#define G_TYPE_MEMORY_OUTPUT_STREAM (g_memory_output_stream_get_type())
#define G_MEMORY_OUTPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), G_TYPE_MEMORY_OUTPUT_STREAM, GMemoryOutputStream))
#define G_MEMORY_OUTPUT_STREAM_CLASS(k) \
  (G_TYPE_CHECK_CLASS_CAST((k), G_TYPE_MEMORY_OUTPUT_STREAM, GMemoryOutputStreamClass))
#define G_IS_MEMORY_OUTPUT_STREAM(o) (G_TYPE_CHECK_INSTANCE_TYPE((o), G_TYPE_MEMORY_OUTPUT_STREAM))
#define G_IS_MEMORY_OUTPUT_STREAM_CLASS(k) (G_TYPE_CHECK_CLASS_TYPE((k), G_TYPE_MEMORY_OUTPUT_STREAM))
#define G_MEMORY_OUTPUT_STREAM_GET_CLASS(o) \
  (G_TYPE_INSTANCE_GET_CLASS((o), G_TYPE_MEMORY_OUTPUT_STREAM, GMemoryOutputStreamClass))

typedef struct _GMemoryOutputStreamClass GMemoryOutputStreamClass;
typedef struct _GMemoryOutputStreamPrivate GMemoryOutputStreamPrivate;

struct _GMemoryOutputStream {
  GOutputStream parent_instance;
  GMemoryOutputStreamPrivate *priv;
};

struct _GMemoryOutputStreamClass {
  GOutputStreamClass parent_class;
};

STREAMIO_EXPORT GType g_memory_output_stream_get_type(void) G_GNUC_CONST;
STREAMIO_EXPORT GOutputStream *g_memory_output_stream_new(gpointer data, gsize len, GReallocFunc realloc_fn,
                                                          GDestroyNotify destroy);
STREAMIO_EXPORT gpointer g_memory_output_stream_get_data(GMemoryOutputStream *ostream);
STREAMIO_EXPORT gsize g_memory_output_stream_get_size(GMemoryOutputStream *ostream);
STREAMIO_EXPORT gsize g_memory_output_stream_get_data_size(GMemoryOutputStream *ostream);

G_END_DECLS

#endif
