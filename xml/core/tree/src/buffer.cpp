// Growable byte buffers under the four allocation schemes; every growth size is computed with an
// overflow check so that a huge request fails instead of wrapping.
#include <stdio.h>
#include <string.h>

#include "base_internal.h"
#include "quorle/buffer.h"
#include "quorle/globals.h"
#include "quorle/memory.h"
#include "tree_internal.h"

static_assert(sizeof(xmlBuffer) == 32 && offsetof(xmlBuffer, used) == 8 && offsetof(xmlBuffer, size) == 12 &&
              offsetof(xmlBuffer, scheme) == 16 && offsetof(xmlBuffer, allocStart) == 24);

namespace {

constexpr unsigned EXACT_MARGIN = 10;
constexpr unsigned COPY_THRESHOLD = 100;
constexpr unsigned GROW_MARGIN = 100;
constexpr uint64_t MAX_BUFFER_SIZE = 1u << 31;
constexpr unsigned ADD_MARGIN = 2;
xmlChar empty_text[1] = {0};

bool immutable(const xmlBuffer *buf) { return buf->scheme == XML_BUFFER_ALLOC_IMMUTABLE; }
bool io_with_start(const xmlBuffer *buf) { return buf->scheme == XML_BUFFER_ALLOC_IO && buf->allocStart != nullptr; }

void grow_failed() { quorle::tree_err_memory("growing buffer"); }

// A buffer of size bytes (no content block for 0) under the current scheme; null, reported, when memory
// runs out.
xmlBufferPtr new_buffer(unsigned size) {
  auto *buf = static_cast<xmlBufferPtr>(xmlMalloc(sizeof(xmlBuffer)));
  if (buf == nullptr) {
    quorle::tree_err_memory("creating buffer");
    return nullptr;
  }
  buf->used = 0;
  buf->size = size;
  buf->scheme = *__xmlBufferAllocScheme();
  buf->content = nullptr;
  if (size != 0) {
    buf->content = static_cast<xmlChar *>(xmlMallocAtomic(size));
    if (buf->content == nullptr) {
      quorle::tree_err_memory("creating buffer");
      xmlFree(buf);
      return nullptr;
    }
    buf->content[0] = 0;
  }
  buf->allocStart = buf->scheme == XML_BUFFER_ALLOC_IO ? buf->content : nullptr;
  return buf;
}

}  // namespace

extern "C" {

xmlBufferPtr xmlBufferCreate(void) {
  int size = *__xmlDefaultBufferSize();
  return new_buffer(static_cast<unsigned>(size > 0 ? size : 1));
}

xmlBufferPtr xmlBufferCreateSize(size_t size) {
  if (size > MAX_BUFFER_SIZE - ADD_MARGIN) return nullptr;
  return new_buffer(size != 0 ? static_cast<unsigned>(size + ADD_MARGIN) : 0);
}

xmlBufferPtr xmlBufferCreateStatic(void *mem, size_t size) {
  if (mem == nullptr || size == 0 || size >= MAX_BUFFER_SIZE) return nullptr;
  auto *buf = static_cast<xmlBufferPtr>(xmlMalloc(sizeof(xmlBuffer)));
  if (buf == nullptr) {
    quorle::tree_err_memory("creating buffer");
    return nullptr;
  }
  buf->scheme = XML_BUFFER_ALLOC_IMMUTABLE;
  buf->used = buf->size = static_cast<unsigned>(size);
  buf->content = static_cast<xmlChar *>(mem);
  buf->allocStart = nullptr;
  return buf;
}

void xmlBufferFree(xmlBufferPtr buf) {
  if (buf == nullptr) return;
  if (io_with_start(buf)) xmlFree(buf->allocStart);
  else if (buf->content != nullptr && !immutable(buf)) xmlFree(buf->content);
  xmlFree(buf);
}

void xmlBufferEmpty(xmlBufferPtr buf) {
  if (buf == nullptr || buf->content == nullptr) return;
  buf->used = 0;
  if (immutable(buf)) {
    buf->content = empty_text;
  } else if (io_with_start(buf)) {
    buf->size += static_cast<unsigned>(buf->content - buf->allocStart);
    buf->content = buf->allocStart;
    buf->content[0] = 0;
  } else {
    buf->content[0] = 0;
  }
}

const xmlChar *xmlBufferContent(const xmlBuffer *buf) { return buf == nullptr ? nullptr : buf->content; }
int xmlBufferLength(const xmlBuffer *buf) { return buf == nullptr ? 0 : static_cast<int>(buf->used); }

void xmlBufferSetAllocationScheme(xmlBufferPtr buf, xmlBufferAllocationScheme scheme) {
  if (buf == nullptr || immutable(buf) || buf->scheme == XML_BUFFER_ALLOC_IO) return;
  if (scheme == XML_BUFFER_ALLOC_DOUBLE || scheme == XML_BUFFER_ALLOC_EXACT || scheme == XML_BUFFER_ALLOC_IMMUTABLE)
    buf->scheme = scheme;
}

xmlBufferAllocationScheme xmlGetBufferAllocationScheme(void) { return *__xmlBufferAllocScheme(); }

void xmlSetBufferAllocationScheme(xmlBufferAllocationScheme scheme) {
  if (scheme == XML_BUFFER_ALLOC_DOUBLE || scheme == XML_BUFFER_ALLOC_EXACT) *__xmlBufferAllocScheme() = scheme;
}

int xmlBufferResize(xmlBufferPtr buf, unsigned int size) {
  if (buf == nullptr || immutable(buf)) return 0;
  if (size < buf->size) return 1;
  uint64_t new_size;
  if (buf->scheme == XML_BUFFER_ALLOC_DOUBLE || buf->scheme == XML_BUFFER_ALLOC_IO) {
    new_size = buf->size != 0 ? uint64_t{buf->size} * 2 : uint64_t{size} + EXACT_MARGIN;
    while (new_size < size) new_size *= 2;
  } else {
    new_size = uint64_t{size} + EXACT_MARGIN;
  }
  if (new_size >= MAX_BUFFER_SIZE) {
    grow_failed();
    return 0;
  }
  if (io_with_start(buf)) {
    size_t front = static_cast<size_t>(buf->content - buf->allocStart);
    if (front > new_size) {
      memmove(buf->allocStart, buf->content, buf->used);
      buf->content = buf->allocStart;
      buf->content[buf->used] = 0;
      buf->size += static_cast<unsigned>(front);
      return 1;
    }
    auto *block = static_cast<xmlChar *>(xmlRealloc(buf->allocStart, front + new_size));
    if (block == nullptr) {
      grow_failed();
      return 0;
    }
    buf->allocStart = block;
    buf->content = block + front;
  } else if (buf->content == nullptr) {
    auto *block = static_cast<xmlChar *>(xmlMallocAtomic(new_size));
    if (block == nullptr) {
      grow_failed();
      return 0;
    }
    block[0] = 0;
    buf->content = block;
    if (buf->scheme == XML_BUFFER_ALLOC_IO) buf->allocStart = block;
  } else if (buf->size - buf->used >= COPY_THRESHOLD) {
    auto *block = static_cast<xmlChar *>(xmlMallocAtomic(new_size));
    if (block == nullptr) {
      grow_failed();
      return 0;
    }
    memcpy(block, buf->content, buf->used);
    block[buf->used] = 0;
    xmlFree(buf->content);
    buf->content = block;
  } else {
    auto *block = static_cast<xmlChar *>(xmlRealloc(buf->content, new_size));
    if (block == nullptr) {
      grow_failed();
      return 0;
    }
    buf->content = block;
  }
  buf->size = static_cast<unsigned>(new_size);
  return 1;
}

int xmlBufferGrow(xmlBufferPtr buf, unsigned int len) {
  if (buf == nullptr) return -1;
  if (immutable(buf)) return 0;
  if (uint64_t{buf->used} + len < buf->size) return 0;
  uint64_t new_size = len >= buf->size ? uint64_t{buf->used} + len + GROW_MARGIN : uint64_t{buf->size} * 2;
  if (new_size >= MAX_BUFFER_SIZE) {
    grow_failed();
    return -1;
  }
  if (io_with_start(buf)) {
    size_t front = static_cast<size_t>(buf->content - buf->allocStart);
    auto *block = static_cast<xmlChar *>(xmlRealloc(buf->allocStart, front + new_size));
    if (block == nullptr) {
      grow_failed();
      return -1;
    }
    buf->allocStart = block;
    buf->content = block + front;
  } else {
    auto *block = static_cast<xmlChar *>(xmlRealloc(buf->content, new_size));
    if (block == nullptr) {
      grow_failed();
      return -1;
    }
    if (buf->content == nullptr) block[0] = 0;
    buf->content = block;
  }
  buf->size = static_cast<unsigned>(new_size);
  return static_cast<int>(buf->size - buf->used);
}

int xmlBufferShrink(xmlBufferPtr buf, unsigned int len) {
  if (buf == nullptr || len > buf->used) return -1;
  if (len == 0) return 0;
  buf->used -= len;
  if (immutable(buf) || io_with_start(buf)) {
    buf->content += len;
    buf->size -= len;
    if (io_with_start(buf)) {
      size_t front = static_cast<size_t>(buf->content - buf->allocStart);
      if (front >= buf->size) {
        memmove(buf->allocStart, buf->content, buf->used);
        buf->content = buf->allocStart;
        buf->size += static_cast<unsigned>(front);
        buf->content[buf->used] = 0;
      }
    }
  } else {
    memmove(buf->content, buf->content + len, buf->used);
    buf->content[buf->used] = 0;
  }
  return static_cast<int>(len);
}

int xmlBufferAdd(xmlBufferPtr buf, const xmlChar *str, int len) {
  if (buf == nullptr || str == nullptr || immutable(buf) || len < -1) return -1;
  if (len == 0) return 0;
  if (len < 0) len = xmlStrlen(str);
  if (len == 0) return 0;
  uint64_t need = uint64_t{buf->used} + static_cast<unsigned>(len) + ADD_MARGIN;
  if (need > buf->size) {
    if (need >= MAX_BUFFER_SIZE || !xmlBufferResize(buf, static_cast<unsigned>(need))) {
      if (need >= MAX_BUFFER_SIZE) grow_failed();
      return XML_ERR_NO_MEMORY;
    }
  }
  memmove(buf->content + buf->used, str, static_cast<size_t>(len));
  buf->used += static_cast<unsigned>(len);
  buf->content[buf->used] = 0;
  return 0;
}

int xmlBufferAddHead(xmlBufferPtr buf, const xmlChar *str, int len) {
  if (buf == nullptr || str == nullptr || immutable(buf) || len < -1) return -1;
  if (len == 0) return 0;
  if (len < 0) len = xmlStrlen(str);
  if (len <= 0) return -1;
  if (io_with_start(buf)) {
    size_t front = static_cast<size_t>(buf->content - buf->allocStart);
    if (front > static_cast<size_t>(len)) {
      buf->content -= len;
      memmove(buf->content, str, static_cast<size_t>(len));
      buf->used += static_cast<unsigned>(len);
      buf->size += static_cast<unsigned>(len);
      return 0;
    }
  }
  uint64_t need = uint64_t{buf->used} + static_cast<unsigned>(len) + ADD_MARGIN;
  if (need > buf->size) {
    if (need >= MAX_BUFFER_SIZE || !xmlBufferResize(buf, static_cast<unsigned>(need))) {
      if (need >= MAX_BUFFER_SIZE) grow_failed();
      return XML_ERR_NO_MEMORY;
    }
  }
  memmove(buf->content + len, buf->content, buf->used);
  memmove(buf->content, str, static_cast<size_t>(len));
  buf->used += static_cast<unsigned>(len);
  buf->content[buf->used] = 0;
  return 0;
}

int xmlBufferCat(xmlBufferPtr buf, const xmlChar *str) {
  if (buf == nullptr || str == nullptr || immutable(buf)) return -1;
  return xmlBufferAdd(buf, str, -1);
}

int xmlBufferCCat(xmlBufferPtr buf, const char *str) {
  if (buf == nullptr || str == nullptr || immutable(buf)) return -1;
  for (const char *cur = str; *cur != 0; cur++) {
    if (uint64_t{buf->used} + EXACT_MARGIN >= buf->size) {
      uint64_t need = uint64_t{buf->used} + EXACT_MARGIN;
      if (need >= MAX_BUFFER_SIZE || !xmlBufferResize(buf, static_cast<unsigned>(need))) {
        if (need >= MAX_BUFFER_SIZE) grow_failed();
        return XML_ERR_NO_MEMORY;
      }
    }
    buf->content[buf->used++] = static_cast<xmlChar>(*cur);
  }
  if (buf->content != nullptr) buf->content[buf->used] = 0;
  return 0;
}

void xmlBufferWriteCHAR(xmlBufferPtr buf, const xmlChar *string) {
  if (buf != nullptr && !immutable(buf)) xmlBufferCat(buf, string);
}

void xmlBufferWriteChar(xmlBufferPtr buf, const char *string) {
  if (buf != nullptr && !immutable(buf)) xmlBufferCCat(buf, string);
}

void xmlBufferWriteQuotedString(xmlBufferPtr buf, const xmlChar *string) {
  if (buf == nullptr || immutable(buf) || string == nullptr) return;
  if (xmlStrchr(string, '"') == nullptr) {
    xmlBufferCCat(buf, "\"");
    xmlBufferCat(buf, string);
    xmlBufferCCat(buf, "\"");
  } else if (xmlStrchr(string, '\'') == nullptr) {
    xmlBufferCCat(buf, "'");
    xmlBufferCat(buf, string);
    xmlBufferCCat(buf, "'");
  } else {
    xmlBufferCCat(buf, "\"");
    const xmlChar *base = string;
    const xmlChar *cur = string;
    for (; *cur != 0; cur++) {
      if (*cur == '"') {
        if (cur != base) xmlBufferAdd(buf, base, static_cast<int>(cur - base));
        xmlBufferAdd(buf, BAD_CAST "&quot;", 6);
        base = cur + 1;
      }
    }
    if (cur != base) xmlBufferAdd(buf, base, static_cast<int>(cur - base));
    xmlBufferCCat(buf, "\"");
  }
}

int xmlBufferDump(FILE *file, xmlBufferPtr buf) {
  if (buf == nullptr || buf->content == nullptr) return 0;
  if (file == nullptr) file = stdout;
  return static_cast<int>(fwrite(buf->content, 1, buf->used, file));
}

}  // extern "C"
