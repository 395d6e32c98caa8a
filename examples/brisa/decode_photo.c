/* Decodes a JPEG file to RGB with brisa and writes it as a binary PPM; errors come back by longjmp. */
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <brisa.h>

struct error_catcher {
  struct jpeg_error_mgr pub;
  jmp_buf jump;
};

static void jump_back(j_common_ptr cinfo) {
  struct error_catcher *err = (struct error_catcher *)cinfo->err;
  cinfo->err->output_message(cinfo); /* "Premature end of JPEG file" and the like, on stderr */
  longjmp(err->jump, 1);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s input.jpg output.ppm\n", argv[0]);
    return 2;
  }
  FILE *in = fopen(argv[1], "rb");
  FILE *out = fopen(argv[2], "wb");
  if (in == NULL || out == NULL) {
    perror("open");
    return 1;
  }
  struct jpeg_decompress cinfo;
  struct error_catcher err;
  unsigned char *row = NULL;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jump_back;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    free(row);
    fclose(in);
    fclose(out);
    return 1;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, in);
  jpeg_read_header(&cinfo, 1);
  cinfo.out_color_space = JCS_RGB; /* grayscale files are expanded too */
  jpeg_start_decompress(&cinfo);
  fprintf(out, "P6\n%u %u\n255\n", cinfo.output_width, cinfo.output_height);
  row = malloc((size_t)cinfo.output_width * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    jpeg_read_scanlines(&cinfo, &row, 1);
    fwrite(row, 3, cinfo.output_width, out);
  }
  jpeg_finish_decompress(&cinfo);
  printf("%s: %u x %u, %d component(s), %s\n", argv[1], cinfo.image_width, cinfo.image_height, cinfo.num_components,
         cinfo.progressive_mode ? "progressive" : "sequential");
  jpeg_destroy_decompress(&cinfo);
  free(row);
  fclose(in);
  fclose(out);
  return 0;
}
