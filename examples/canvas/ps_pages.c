/* Writes the two pages of pdf_pages as PostScript: both in one document, and each as an Encapsulated
 * PostScript file whose bounding box is the ink it holds. SOURCE_DATE_EPOCH, when set, fixes the creation
 * date. Then reads the files back and checks their DSC frame: the header line, the page count, one %%Page
 * comment per page and the end-of-file comment.
 * Usage: ps_pages FONT.ttf IMAGE.png OUT.ps OUT-1.eps OUT-2.eps */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <canvas-gy.h>
#include <canvas.h>
#include <canvas_ps.h>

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

static void title_page(canvas_context_t *cr, canvas_font_face_t *face) {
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
}

static void image_page(canvas_context_t *cr, canvas_font_face_t *face, canvas_surface_t *image) {
  int w = canvas_image_surface_get_width(image), h = canvas_image_surface_get_height(image);
  double scale = w > 0 && h > 0 ? (300.0 / w < 180.0 / h ? 300.0 / w : 180.0 / h) : 1;
  canvas_save(cr);
  canvas_translate(cr, 50, 40);
  canvas_scale(cr, scale, scale);
  canvas_set_source_surface(cr, image, 0, 0);
  canvas_paint(cr);
  canvas_restore(cr);
  canvas_set_source_rgb(cr, 0, 0, 0);
  canvas_set_font_face(cr, face);
  canvas_set_font_size(cr, 16);
  canvas_move_to(cr, 50, 260);
  canvas_show_text(cr, "An image Debian ships");
}

static canvas_status_t finish(canvas_surface_t *surface, canvas_context_t *cr) {
  canvas_destroy(cr);
  canvas_surface_finish(surface);
  canvas_status_t status = canvas_surface_status(surface);
  canvas_surface_destroy(surface);
  return status;
}

/* The DSC frame of a written file: its header line, %%Pages, %%Page comments and %%EOF. */
static int check(const char *path, int eps, int pages) {
  FILE *file = fopen(path, "rb");
  if (file == NULL) return 0;
  static char bytes[1 << 22];
  size_t length = fread(bytes, 1, sizeof bytes, file);
  fclose(file);
  const char *header = eps ? "%!PS-Adobe-3.0 EPSF-3.0\n" : "%!PS-Adobe-3.0\n";
  char pages_line[32];
  snprintf(pages_line, sizeof pages_line, "%%%%Pages: %d\n", pages);
  const char *box = strstr(bytes, "%%BoundingBox: ");
  printf("%s: %zu bytes, %d pages, %.*s\n", path, length, count_of(bytes, length, "%%Page: "),
         box != NULL ? (int)strcspn(box, "\n") : 0, box != NULL ? box : "");
  return length > 32 && memcmp(bytes, header, strlen(header)) == 0 && count_of(bytes, length, pages_line) == 1 &&
         count_of(bytes, length, "%%Page: ") == pages && memcmp(bytes + length - 6, "%%EOF\n", 6) == 0;
}

int main(int argc, char **argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s FONT.ttf IMAGE.png OUT.ps OUT-1.eps OUT-2.eps\n", argv[0]);
    return 2;
  }
  canvas_font_face_t *face = face_for_file(argv[1]);
  canvas_surface_t *image = canvas_image_surface_create_from_png(argv[2]);
  if (canvas_surface_status(image) != CANVAS_STATUS_SUCCESS) {
    fprintf(stderr, "%s: %s\n", argv[2], canvas_status_to_string(canvas_surface_status(image)));
    return 1;
  }

  canvas_surface_t *ps = canvas_ps_surface_create(argv[3], 420, 595); /* A5 in points */
  canvas_ps_surface_dsc_comment(ps, "%%Title: Two pages from canvas");
  canvas_ps_surface_dsc_begin_setup(ps);
  canvas_ps_surface_dsc_begin_page_setup(ps);
  canvas_ps_surface_dsc_comment(ps, "%%IncludeFeature: *PageSize A5");
  canvas_context_t *cr = canvas_create(ps);
  title_page(cr, face);
  canvas_show_page(cr);
  canvas_new_path(cr); /* the path and current point outlive the page */
  canvas_ps_surface_set_size(ps, 400, 300);
  image_page(cr, face, image);
  canvas_status_t status = finish(ps, cr);

  /* The same pages one by one as EPS, each sized to its page. */
  canvas_surface_t *eps1 = canvas_ps_surface_create(argv[4], 420, 595);
  canvas_ps_surface_set_eps(eps1, 1);
  cr = canvas_create(eps1);
  title_page(cr, face);
  canvas_status_t status1 = finish(eps1, cr);
  canvas_surface_t *eps2 = canvas_ps_surface_create(argv[5], 400, 300);
  canvas_ps_surface_set_eps(eps2, 1);
  cr = canvas_create(eps2);
  image_page(cr, face, image);
  canvas_status_t status2 = finish(eps2, cr);

  canvas_surface_destroy(image);
  canvas_font_face_destroy(face);
  const canvas_status_t statuses[3] = {status, status1, status2};
  for (int i = 0; i < 3; i++) {
    if (statuses[i] != CANVAS_STATUS_SUCCESS) {
      fprintf(stderr, "%s: %s\n", argv[3 + i], canvas_status_to_string(statuses[i]));
      return 1;
    }
  }
  return check(argv[3], 0, 2) && check(argv[4], 1, 1) && check(argv[5], 1, 1) ? 0 : 1;
}
