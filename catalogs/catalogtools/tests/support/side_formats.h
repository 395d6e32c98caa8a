// Catalogs of the side formats (Java properties, NeXTstep strings tables) read from bytes in memory and
// written back, for the tests and the fuzz targets.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include "catalogtools.h"

namespace cttest {

typedef void catalog_writer(msgdomain_list_ty *mdlp, ostream_t stream, size_t page_width, bool debug);

inline msgdomain_list_ty *read_side_bytes(const void *data, size_t size, catalog_input_format_ty format) {
  FILE *fp = size > 0 ? fmemopen(const_cast<void *>(data), size, "r") : fopen("/dev/null", "r");
  msgdomain_list_ty *mdlp = read_catalog_stream(fp, "side.txt", "side.txt", format);
  fclose(fp);
  return mdlp;
}

// The catalog as a writer (of any format) gives it: a new buffer of *length bytes.
inline char *write_side_bytes(msgdomain_list_ty *mdlp, catalog_writer *print, size_t *length) {
  char *buf = nullptr;
  FILE *fp = open_memstream(&buf, length);
  ostream_t stream = reinterpret_cast<ostream_t>(file_ostream_create(fp));
  print(mdlp, stream, 79, false);
  ostream_free(stream);
  fclose(fp);
  return buf;
}

}  // namespace cttest
