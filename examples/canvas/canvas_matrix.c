/* Builds a user-to-device transform (scale, rotate, translate), maps a point through it and back through its
 * inverse, and shows how a singular matrix is refused. */
#include <math.h>
#include <stdio.h>

#include <canvas.h>

static const double pi = 3.14159265358979323846;

int main(void) {
  canvas_matrix_t ctm, inverse, singular;
  double x = 10, y = 5;

  canvas_matrix_init_translate(&ctm, 100, 50);
  canvas_matrix_rotate(&ctm, pi / 6);
  canvas_matrix_scale(&ctm, 2, 2);

  canvas_matrix_transform_point(&ctm, &x, &y);
  printf("user (10, 5) -> device (%.3f, %.3f)\n", x, y);

  inverse = ctm;
  if (canvas_matrix_invert(&inverse) != CANVAS_STATUS_SUCCESS) return 1;
  canvas_matrix_transform_point(&inverse, &x, &y);
  printf("device -> user (%.3f, %.3f)\n", x, y);
  if (fabs(x - 10) > 1e-9 || fabs(y - 5) > 1e-9) return 1;

  canvas_matrix_init(&singular, 1, 2, 2, 4, 0, 0);
  canvas_status_t status = canvas_matrix_invert(&singular);
  printf("singular matrix: %s\n", canvas_status_to_string(status));
  printf("canvas %s (%d)\n", canvas_version_string(), canvas_version());
  return status == CANVAS_STATUS_INVALID_MATRIX ? 0 : 1;
}
