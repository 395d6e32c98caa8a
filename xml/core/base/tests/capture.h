// Test helper: collects what the library prints on the calling thread's generic error channel.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "quorle/errors.h"
#include "quorle/globals.h"

struct GenericCapture {
  std::string text;
  GenericCapture() { xmlSetGenericErrorFunc(this, &GenericCapture::sink); }
  ~GenericCapture() { xmlSetGenericErrorFunc(nullptr, nullptr); }
  static void sink(void *ctx, const char *msg, ...) {
    char piece[4096];
    va_list args;
    va_start(args, msg);
    vsnprintf(piece, sizeof(piece), msg, args);
    va_end(args);
    static_cast<GenericCapture *>(ctx)->text += piece;
  }
};
