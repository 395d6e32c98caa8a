// The public interface: loading documents into contexts, the setters, rendering, and the matrices the
// engine's transform stack holds.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "context.h"

// Callers allocate and read these records: their layout is part of the interface on x86-64.
static_assert(sizeof(svg_matrix_t) == 24);
static_assert(sizeof(svg_transform_t) == 48);
// Callers may read a length's number through the record's address, so value must stay the first
// member.
static_assert(sizeof(svg_length_t) == 16 && offsetof(svg_length_t, value) == 0);
static_assert(sizeof(svg_color_t) == 8);
static_assert(sizeof(svg_view_box_t) == 40);
// The engine is a table of 37 pointer-sized entries, so adding or dropping a callback breaks
// programs that fill in their own table.
static_assert(sizeof(svg_render_engine_t) == 37 * sizeof(void *));
static_assert(offsetof(svg_paint_t, type) == 0);

namespace {

constexpr int kVersion = 120;

// At most one source is read, and file wins over data. Null comes back only when the context or
// its document can't be created. With neither source, or with len at 0 or below, the caller still
// gets a context whose document was never parsed.
SDL_vectorart_context *load(const char *file, const char *data, int len) {
  SDL_vectorart_context *ctx = create_SDL_vectorart_context();
  if (ctx == nullptr) return nullptr;
  if (svg_create(&ctx->document) != SVGSTAT_OK) {
    destroy_SDL_vectorart_context(ctx);
    return nullptr;
  }
  // The parse status is not reported: a document that fails keeps what was built before the fault.
  if (file != nullptr) svg_parse(ctx->document, file);
  else if (data != nullptr && len > 0) svg_parse_buffer(ctx->document, data, static_cast<unsigned long>(len));
  svg_length_t w, h;
  svg_get_size(ctx->document, &w, &h);
  ctx->width = ConvertLength(&w);
  ctx->height = ConvertLength(&h);
  return ctx;
}

}  // namespace

extern "C" {

void svg_matrix_init(svg_matrix_t *m, float a, float b, float c, float d, float e, float f) { *m = {a, b, c, d, e, f}; }

// The offset is added after the matrix has acted, so earlier scaling does not stretch it: scale 2
// followed by translate 10 takes x = 1 to 12, not 22.
void svg_matrix_translate(svg_matrix_t *m, float tx, float ty) {
  m->e += tx;
  m->f += ty;
}

// The scale acts on the point before the rest of the matrix, so e and f keep their values. This is
// the opposite side from svg_matrix_translate.
void svg_matrix_scale(svg_matrix_t *m, float sx, float sy) {
  m->a *= sx;
  m->b *= sx;
  m->c *= sy;
  m->d *= sy;
}

void svg_apply_matrix(const svg_matrix_t *m, float *x, float *y) {
  // Both inputs are copied first because the second result still needs the old x after *x is
  // overwritten.
  const float px = *x, py = *y;
  *x = m->a * px + m->c * py + m->e;
  *y = m->b * px + m->d * py + m->f;
}

void svg_apply_matrix_without_translation(const svg_matrix_t *m, float *x, float *y) {
  const float px = *x, py = *y;
  *x = m->a * px + m->c * py;
  *y = m->b * px + m->d * py;
}

// The result applies m2 first, then m1: with m1 a translation by 10 and m2 a scale by 2, x = 1
// goes to 12. Working from copies lets r be the same record as m1 or m2.
void svg_matrix_multiply(svg_matrix_t *r, const svg_matrix_t *m1, const svg_matrix_t *m2) {
  const svg_matrix_t p = *m1, q = *m2;
  *r = {p.a * q.a + p.c * q.b, p.b * q.a + p.d * q.b,       p.a * q.c + p.c * q.d,
        p.b * q.c + p.d * q.d, p.a * q.e + p.c * q.f + p.e, p.b * q.e + p.d * q.f + p.f};
}

void svg_matrix_invert(svg_matrix_t *r, const svg_matrix_t *m) {
  const svg_matrix_t p = *m;
  const float det = p.a * p.d - p.b * p.c;
  // A matrix with a zero determinant has no inverse. The identity is stored instead, and no status
  // tells the caller.
  if (det == 0) {
    svg_matrix_init(r, 1, 0, 0, 1, 0, 0);
    return;
  }
  const float a = p.d / det, b = -p.b / det, c = -p.c / det, d = p.a / det;
  *r = {a, b, c, d, -(a * p.e + c * p.f), -(b * p.e + d * p.f)};
}

void svg_matrix_description(const svg_matrix_t *m) {
  std::printf("svg_matrix_t (%f %f %f %f  %f %f)\n", m->a, m->b, m->c, m->d, m->e, m->f);
}

SDL_vectorart_context *create_SDL_vectorart_context(void) {
  // Zeroed memory makes the array pointers null, so destroying a context that never drew frees
  // nothing but the record itself.
  auto *ctx = static_cast<SDL_vectorart_context *>(std::calloc(1, sizeof(SDL_vectorart_context)));
  if (ctx == nullptr) return nullptr;
  ctx->scale_x = ctx->scale_y = 1.0;
  svg_matrix_init(&ctx->transform_stack[0], 1, 0, 0, 1, 0, 0);
  return ctx;
}

// Only the context's own arrays are released here. The document is left alone, which is why
// SVG_Free destroys it beforehand, while the context still holds its pointer.
void destroy_SDL_vectorart_context(SDL_vectorart_context *ctx) {
  if (ctx == nullptr) return;
  std::free(ctx->points);
  std::free(ctx->tags);
  std::free(ctx->contours);
  std::free(ctx->state_overflow);
  std::free(ctx->transform_overflow);
  std::free(ctx);
}

SDL_vectorart_context *SVG_Load(const char *file) { return file == nullptr ? nullptr : load(file, nullptr, 0); }

SDL_vectorart_context *SVG_LoadBuffer(char *data, int len) { return load(nullptr, data, len); }

// The surface remains the caller's, though its pointer stays in the context after the call.
int SVG_RenderToSurface(SDL_vectorart_context *ctx, int x, int y, SDL_Surface *dst) {
  if (ctx == nullptr || dst == nullptr) return SVGSTAT_BAD_CALL;
  ctx->origin_x = x;
  ctx->origin_y = y;
  ctx->target = dst;
  ctx->ramp_stops = nullptr;  // the ramp's words depend on the target's format
  return svg_render(ctx->document, &svg_sdl_engine, ctx);
}

int SVG_SetOffset(SDL_vectorart_context *ctx, double x, double y) {
  ctx->offset_x = x;
  ctx->offset_y = y;
  return 0;
}

int SVG_SetScale(SDL_vectorart_context *ctx, double sx, double sy) {
  ctx->scale_x = sx;
  ctx->scale_y = sy;
  return 0;
}

void SVG_SetClipping(SDL_vectorart_context *ctx, int minx, int miny, int maxx, int maxy) {
  ctx->clip[0] = minx, ctx->clip[1] = miny, ctx->clip[2] = maxx, ctx->clip[3] = maxy;
  // The flag records that a rectangle was set, since the zeroed clip of a new context is itself a
  // possible rectangle.
  ctx->internal_flags |= 1;
}

void SVG_Set_Flags(SDL_vectorart_context *ctx, int flags) { ctx->flags = flags; }

// This is the width computed at load; SVG_SetScale does not change it.
float SVG_Width(SDL_vectorart_context *ctx) { return ctx->width; }

float SVG_Height(SDL_vectorart_context *ctx) { return ctx->height; }

int SVG_Version(void) { return kVersion; }

void SVG_Free(SDL_vectorart_context *ctx) {
  if (ctx == nullptr) return;
  if (ctx->document != nullptr) svg_destroy(ctx->document);
  destroy_SDL_vectorart_context(ctx);
}

}  // extern "C"
