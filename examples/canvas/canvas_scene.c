/* Draws a small scene on an image surface: a linear gradient over the whole image, a five-pointed star
 * filled under the even-odd rule, a translucent disc made of four Bezier curves, and a dashed frame stroked
 * inside a clip; then prints a few pixels (premultiplied 0xAARRGGBB) and checks them.
 * With two font files and an output name it also draws text: a line in each font, and a line in the toy face
 * "serif", which typeface matches (or, when it knows no font, the built-in stroke font draws); the picture is
 * written as a PPM image from the surface's pixels. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <canvas-gy.h>
#include <canvas.h>

static uint32_t pixel(canvas_surface_t *surface, int x, int y) {
  const unsigned char *row = canvas_image_surface_get_data(surface) + y * canvas_image_surface_get_stride(surface);
  return ((const uint32_t *)row)[x];
}

static canvas_font_face_t *face_for_file(const char *path) {
  TfPattern *pattern = TfPatternCreate();
  TfPatternAddString(pattern, TF_FILE, path);
  TfPatternAddInteger(pattern, TF_INDEX, 0);
  canvas_font_face_t *face = canvas_gy_font_face_create_for_pattern(pattern);
  TfPatternDestroy(pattern);
  return face;
}

/* Premultiplied pixels over white, as binary PPM. */
static int write_ppm(canvas_surface_t *surface, const char *name) {
  FILE *f = fopen(name, "wb");
  if (f == NULL) return 0;
  int w = canvas_image_surface_get_width(surface), h = canvas_image_surface_get_height(surface);
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t p = pixel(surface, x, y), a = p >> 24;
      unsigned char rgb[3] = {(unsigned char)(((p >> 16) & 0xff) + 255 - a),
                              (unsigned char)(((p >> 8) & 0xff) + 255 - a), (unsigned char)((p & 0xff) + 255 - a)};
      fwrite(rgb, 1, 3, f);
    }
  return fclose(f) == 0;
}

static int draw_text(const char *font_a, const char *font_b, const char *out) {
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 360, 110);
  canvas_context_t *cr = canvas_create(surface);
  const char *files[2] = {font_a, font_b};
  for (int i = 0; i < 2; i++) {
    canvas_font_face_t *face = face_for_file(files[i]);
    canvas_set_font_face(cr, face);
    canvas_font_face_destroy(face); /* the context keeps its own reference */
    canvas_set_font_size(cr, 22);
    canvas_move_to(cr, 8, 30 + 34 * i);
    canvas_show_text(cr, i == 0 ? "Sphinx of black quartz," : "judge my vow!");
  }
  canvas_select_font_face(cr, "serif", CANVAS_FONT_SLANT_NORMAL, CANVAS_FONT_WEIGHT_NORMAL);
  canvas_set_font_size(cr, 22);
  canvas_set_source_rgb(cr, 0.6, 0.1, 0.1);
  canvas_move_to(cr, 8, 98);
  canvas_show_text(cr, "Toy face: \"serif\"");
  canvas_text_extents_t extents;
  canvas_text_extents(cr, "Toy face: \"serif\"", &extents);
  canvas_font_type_t type = canvas_scaled_font_get_type(canvas_get_scaled_font(cr));
  canvas_status_t status = canvas_status(cr);
  printf("text: %s; the toy face drawn by %s, %.1f pixels wide\n", canvas_status_to_string(status),
         type == CANVAS_FONT_TYPE_USER ? "the stroke font" : "a matched font", extents.width);
  int inked = 0;
  for (int y = 0; y < 110; y++)
    for (int x = 0; x < 360; x++) inked += pixel(surface, x, y) != 0;
  int ok = status == CANVAS_STATUS_SUCCESS && inked > 1000 && write_ppm(surface, out);
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
  return ok;
}

int main(int argc, char **argv) {
  if (argc == 4) return draw_text(argv[1], argv[2], argv[3]) ? 0 : 1;
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 120, 100);
  canvas_context_t *cr = canvas_create(surface);

  canvas_pattern_t *sky = canvas_pattern_create_linear(0, 0, 0, 100);
  canvas_pattern_add_color_stop_rgb(sky, 0, 0.1, 0.2, 0.6);
  canvas_pattern_add_color_stop_rgb(sky, 1, 0.9, 0.9, 1.0);
  canvas_set_source(cr, sky);
  canvas_pattern_destroy(sky);
  canvas_paint(cr);

  /* The star's centre is wound twice: even-odd leaves it open. */
  static const double star[5][2] = {{60, 10}, {83.5, 82.4}, {22, 37.6}, {98, 37.6}, {36.5, 82.4}};
  canvas_set_fill_rule(cr, CANVAS_FILL_RULE_EVEN_ODD);
  canvas_set_source_rgb(cr, 1, 0.8, 0);
  canvas_move_to(cr, star[0][0], star[0][1]);
  for (int i = 1; i < 5; i++) canvas_line_to(cr, star[i][0], star[i][1]);
  canvas_close_path(cr);
  canvas_fill(cr);

  /* A disc of radius 10 at (100, 80), half transparent. */
  const double k = 0.5522847498 * 10;
  canvas_translate(cr, 100, 80);
  canvas_set_source_rgba(cr, 1, 0, 0, 0.5);
  canvas_move_to(cr, 10, 0);
  canvas_curve_to(cr, 10, k, k, 10, 0, 10);
  canvas_curve_to(cr, -k, 10, -10, k, -10, 0);
  canvas_curve_to(cr, -10, -k, -k, -10, 0, -10);
  canvas_curve_to(cr, k, -10, 10, -k, 10, 0);
  canvas_fill(cr);

  /* A dashed frame, clipped to the image's left half. */
  static const double dashes[] = {6, 3};
  canvas_identity_matrix(cr);
  canvas_rectangle(cr, 0, 0, 60, 100);
  canvas_clip(cr);
  canvas_set_source_rgb(cr, 0, 0.5, 0);
  canvas_set_line_width(cr, 4);
  canvas_set_dash(cr, dashes, 2, 0);
  canvas_rectangle(cr, 4, 4, 112, 92);
  canvas_stroke(cr);

  canvas_status_t status = canvas_status(cr);
  printf("drawing: %s\n", canvas_status_to_string(status));
  uint32_t top = pixel(surface, 20, 0), centre = pixel(surface, 60, 50), arm = pixel(surface, 60, 20);
  uint32_t disc = pixel(surface, 100, 80), frame = pixel(surface, 4, 3), clipped = pixel(surface, 100, 3);
  printf("sky at the top 0x%08x, star centre 0x%08x, star arm 0x%08x, disc 0x%08x\n", (unsigned)top, (unsigned)centre,
         (unsigned)arm, (unsigned)disc);
  printf("frame 0x%08x, frame beyond the clip 0x%08x\n", (unsigned)frame, (unsigned)clipped);
  printf("canvas %s (%d)\n", canvas_version_string(), canvas_version());

  int ok = status == CANVAS_STATUS_SUCCESS && arm == 0xffffcc00u && centre != arm && (top >> 24) == 0xff &&
           ((disc >> 16) & 0xff) > ((disc >> 8) & 0xff) && frame == 0xff008000u && clipped != frame;
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
  return ok ? 0 : 1;
}
