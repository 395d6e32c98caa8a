/* Draws a small scene on an image surface: a linear gradient over the whole image, a five-pointed star
 * filled under the even-odd rule, a translucent disc made of four Bezier curves, and a dashed frame stroked
 * inside a clip; prints a few pixels (premultiplied 0xAARRGGBB) and checks them; writes the scene as a PNG
 * file (the first argument), reads it back and prints a pixel of the copy; and, given a second argument,
 * reads that PNG file and prints its size and first pixel.
 * With --text, two font files and an output name it draws text instead: a line in each font, and a line in
 * the toy face "serif", which typeface matches (or, when it knows no font, the built-in stroke font draws),
 * written as PNG.
 * Usage: canvas_scene OUT.png [IN.png]
 *        canvas_scene --text FONT_A FONT_B OUT.png */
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
  int ok = status == CANVAS_STATUS_SUCCESS && inked > 1000 && canvas_surface_write_to_png(surface, out) == CANVAS_STATUS_SUCCESS;
  canvas_destroy(cr);
  canvas_surface_destroy(surface);
  return ok;
}

int main(int argc, char **argv) {
  if (argc == 5 && strcmp(argv[1], "--text") == 0) return draw_text(argv[2], argv[3], argv[4]) ? 0 : 1;
  if (argc < 2) {
    fprintf(stderr, "usage: %s OUT.png [IN.png] | --text FONT_A FONT_B OUT.png\n", argv[0]);
    return 2;
  }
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

  /* Opaque pixels come back from the file exactly. */
  status = canvas_surface_write_to_png(surface, argv[1]);
  printf("written to %s: %s\n", argv[1], canvas_status_to_string(status));
  canvas_surface_t *copy = canvas_image_surface_create_from_png(argv[1]);
  printf("read back: %s, %dx%d, star arm 0x%08x\n", canvas_status_to_string(canvas_surface_status(copy)),
         canvas_image_surface_get_width(copy), canvas_image_surface_get_height(copy),
         canvas_surface_status(copy) == CANVAS_STATUS_SUCCESS ? (unsigned)pixel(copy, 60, 20) : 0u);
  ok = ok && status == CANVAS_STATUS_SUCCESS && canvas_surface_status(copy) == CANVAS_STATUS_SUCCESS &&
       pixel(copy, 60, 20) == arm && pixel(copy, 20, 0) == top;
  canvas_surface_destroy(copy);
  canvas_surface_destroy(surface);

  if (argc > 2) {
    canvas_surface_t *image = canvas_image_surface_create_from_png(argv[2]);
    status = canvas_surface_status(image);
    printf("%s: %s", argv[2], canvas_status_to_string(status));
    if (status == CANVAS_STATUS_SUCCESS)
      printf(", %dx%d, %s, first pixel 0x%08x", canvas_image_surface_get_width(image),
             canvas_image_surface_get_height(image),
             canvas_image_surface_get_format(image) == CANVAS_FORMAT_ARGB32 ? "with alpha" : "opaque",
             (unsigned)pixel(image, 0, 0));
    printf("\n");
    ok = ok && status == CANVAS_STATUS_SUCCESS;
    canvas_surface_destroy(image);
  }
  return ok ? 0 : 1;
}
