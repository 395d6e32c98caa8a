/* Writes a two-page PDF: on the first page (A5) a title in a font file and a linear gradient, on the second
 * (a smaller, landscape page) a PNG image with a caption. Then reads the file back and checks that it starts
 * as a PDF, ends with its end-of-file marker and holds two page objects.
 * Usage: pdf_pages FONT.ttf IMAGE.png OUT.pdf */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <canvas-gy.h>
#include <canvas.h>
#include <canvas_pdf.h>

static canvas_font_face_t *face_for_file(const char *path) {
  TfPattern *pattern = TfPatternCreate();
  TfPatternAddString(pattern, TF_FILE, path);
  TfPatternAddInteger(pattern, TF_INDEX, 0);
  canvas_font_face_t *face = canvas_gy_font_face_create_for_pattern(pattern);
  TfPatternDestroy(pattern);
  return face;
}

static int count_of(const char *text, size_t length, const char *word) {
  int n = 0;
  size_t w = strlen(word);
  for (size_t i = 0; i + w <= length; i++)
    if (memcmp(text + i, word, w) == 0) n++;
  return n;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s FONT.ttf IMAGE.png OUT.pdf\n", argv[0]);
    return 2;
  }
  canvas_font_face_t *face = face_for_file(argv[1]);
  canvas_surface_t *image = canvas_image_surface_create_from_png(argv[2]);
  if (canvas_surface_status(image) != CANVAS_STATUS_SUCCESS) {
    fprintf(stderr, "%s: %s\n", argv[2], canvas_status_to_string(canvas_surface_status(image)));
    return 1;
  }

  canvas_surface_t *pdf = canvas_pdf_surface_create(argv[3], 420, 595); /* A5 in points */
  canvas_context_t *cr = canvas_create(pdf);

  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, 28);
  canvas_move_to(cr, 40, 80);
  canvas_show_text(cr, "Hello from canvas");
  canvas_pattern_t *gradient = canvas_pattern_create_linear(40, 0, 380, 0);
  canvas_pattern_add_color_stop_rgb(gradient, 0, 0.9, 0.2, 0.1);
  canvas_pattern_add_color_stop_rgb(gradient, 1, 0.1, 0.3, 0.9);
  canvas_set_source(cr, gradient);
  canvas_rectangle(cr, 40, 120, 340, 200);
  canvas_fill(cr);
  canvas_pattern_destroy(gradient);
  canvas_show_page(cr);
  canvas_new_path(cr); /* the path and current point outlive the page */

  canvas_pdf_surface_set_size(pdf, 400, 300);
  int w = canvas_image_surface_get_width(image), h = canvas_image_surface_get_height(image);
  double scale = w > 0 && h > 0 ? (300.0 / w < 180.0 / h ? 300.0 / w : 180.0 / h) : 1;
  canvas_save(cr);
  canvas_translate(cr, 50, 40);
  canvas_scale(cr, scale, scale);
  canvas_set_source_surface(cr, image, 0, 0);
  canvas_paint(cr);
  canvas_restore(cr);
  canvas_set_source_rgb(cr, 0, 0, 0);
  canvas_set_font_size(cr, 16);
  canvas_move_to(cr, 50, 260);
  canvas_show_text(cr, "An image Debian ships");
  canvas_show_page(cr);

  canvas_destroy(cr);
  canvas_surface_finish(pdf);
  canvas_status_t status = canvas_surface_status(pdf);
  canvas_surface_destroy(pdf);
  canvas_surface_destroy(image);
  canvas_font_face_destroy(face);
  if (status != CANVAS_STATUS_SUCCESS) {
    fprintf(stderr, "%s: %s\n", argv[3], canvas_status_to_string(status));
    return 1;
  }

  FILE *file = fopen(argv[3], "rb");
  if (file == NULL) return 1;
  static char bytes[1 << 22];
  size_t length = fread(bytes, 1, sizeof bytes, file);
  fclose(file);
  int pages = count_of(bytes, length, "/Type /Page\n");
  int ok = length > 16 && memcmp(bytes, "%PDF-1.4\n", 9) == 0 && memcmp(bytes + length - 6, "%%EOF\n", 6) == 0 &&
           pages == 2;
  int fonts = count_of(bytes, length, "/Subtype /Type0") + count_of(bytes, length, "/Subtype /Type1") +
              count_of(bytes, length, "/Subtype /Type3");
  printf("%s: %zu bytes, %d pages, %d fonts (%d TrueType subsets embedded), %d images\n", argv[3], length, pages,
         fonts, count_of(bytes, length, "/FontFile2"), count_of(bytes, length, "/Subtype /Image"));
  return ok ? 0 : 1;
}
