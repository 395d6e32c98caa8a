/* Connects to an RFB server, blits the remote desktop and cursor into a window for a few frames and exits.
 * Usage: view_remote HOST PORT [FRAMES]; the password, when the server asks for one, comes from the
 * environment variable VNC_PASSWORD. Runs headless with SDL_VIDEODRIVER=dummy. */
#include <stdio.h>
#include <stdlib.h>

#include <SDL.h>
#include <remoteview.h>

int main(int argc, char **argv) {
  vncConnection connection;
  SDL_Surface *screen;
  int frames, drawn = 0, i;
  if (argc < 3) {
    fprintf(stderr, "usage: %s HOST PORT [FRAMES]\n", argv[0]);
    return 2;
  }
  frames = argc > 3 ? atoi(argv[3]) : 20;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  if (!vncConnect(&connection, argv[1], atoi(argv[2]), "hextile,copyrect,rre,corre,raw,cursor,desktop",
                  getenv("VNC_PASSWORD"), 25)) {
    fprintf(stderr, "cannot connect to %s:%s\n", argv[1], argv[2]);
    vncDisconnect(&connection);
    SDL_Quit();
    return 1;
  }
  printf("connected to \"%s\", %ux%u, server version 3.%d\n", connection.server_init.name,
         connection.server_init.framebuffer_width, connection.server_init.framebuffer_height,
         connection.version_minor);
  screen = SDL_SetVideoMode(connection.server_init.framebuffer_width, connection.server_init.framebuffer_height, 32,
                            SDL_SWSURFACE);
  for (i = 0; screen != NULL && i < frames; ++i) {
    SDL_Rect changed;
    SDL_Rect hotspot = vncCursorHotspot(&connection);
    if (vncBlitFramebuffer(&connection, screen, &changed)) {
      ++drawn;
      printf("frame %d: changed %dx%d at (%d, %d)\n", i, changed.w, changed.h, changed.x, changed.y);
    }
    vncBlitCursor(&connection, screen, &hotspot);
    SDL_Flip(screen);
    SDL_Delay(40);
  }
  vncDisconnect(&connection);
  SDL_Quit();
  printf("%d frames drawn\n", drawn);
  return drawn > 0 ? 0 : 1;
}
