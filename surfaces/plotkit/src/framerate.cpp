// Frame pacing: due times from the frame count since the last reset, restarted when a frame is late.
#include <cstddef>
#include <cstdint>

#include "plotkit.h"

static_assert(sizeof(FramerateManager) == 16, "callers allocate the record");
static_assert(offsetof(FramerateManager, rateticks) == 4 && offsetof(FramerateManager, lastticks) == 8 &&
              offsetof(FramerateManager, rate) == 12);

extern "C" void SDL_initFramerate(FramerateManager *manager) {
  manager->framecount = 0;
  manager->rate = FPS_DEFAULT;
  manager->rateticks = 1000.0f / float(FPS_DEFAULT);
  manager->lastticks = SDL_GetTicks();
}

extern "C" int SDL_setFramerate(FramerateManager *manager, int rate) {
  if (rate < FPS_LOWER_LIMIT || rate > FPS_UPPER_LIMIT) return -1;
  manager->framecount = 0;
  manager->rate = Uint32(rate);
  manager->rateticks = float(1000.0 / double(rate));
  return 0;
}

extern "C" int SDL_getFramerate(FramerateManager *manager) { return manager == nullptr ? -1 : int(manager->rate); }

extern "C" void SDL_framerateDelay(FramerateManager *manager) {
  manager->framecount += 1;
  const Uint32 now = SDL_GetTicks();
  // Single precision as the due times have always been computed; taken modulo 2^32 like the tick count.
  const float due = float(manager->framecount) * manager->rateticks;
  const Uint32 target = manager->lastticks + Uint32(uint64_t(due));
  if (now <= target) {
    SDL_Delay(target - now);
  } else {
    manager->framecount = 0;
    manager->lastticks = SDL_GetTicks();
  }
}
