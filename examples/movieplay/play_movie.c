/* Plays an MPEG file (a system stream or bare MPEG audio) in an SDL window, with the sound through SDL's
   audio device, until it ends. */
#include <stdio.h>

#include <movieplay.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s file.mpg\n", argv[0]);
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
    fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  MOVIEPLAY_PlaybackInfo info;
  MOVIEPLAY_Handle *movie = MOVIEPLAY_new(argv[1], &info, 1);
  if (MOVIEPLAY_error(movie) != NULL) {
    fprintf(stderr, "%s: %s\n", argv[1], MOVIEPLAY_error(movie));
    MOVIEPLAY_delete(movie);
    SDL_Quit();
    return 1;
  }
  printf("%s: %s, %.1f s\n", argv[1], info.audio_found ? info.audio_text : "no sound", info.duration);
  if (info.video_found) {
    SDL_Surface *screen = SDL_SetVideoMode(info.width > 0 ? info.width : 320, info.height > 0 ? info.height : 240, 0,
                                           SDL_SWSURFACE);
    if (screen != NULL) MOVIEPLAY_setdisplay(movie, screen, NULL, NULL);
  }
  MOVIEPLAY_play(movie);
  /* Give up after a generous bound past the film's own length. */
  const Uint32 start = SDL_GetTicks();
  while (MOVIEPLAY_status(movie) == 1 && SDL_GetTicks() - start < (Uint32)(info.duration * 1000.0) + 5000) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
      if (event.type == SDL_QUIT) MOVIEPLAY_stop(movie);
    SDL_Delay(20);
  }
  MOVIEPLAY_getinfo(movie, &info);
  printf("played %d audio frames\n", info.audio_frame);
  MOVIEPLAY_delete(movie);
  SDL_Quit();
  return info.audio_frame > 0 || !info.audio_found ? 0 : 1;
}
