/* remoteview: a VNC viewer library. It connects to an RFB server (protocol 3.3 as a client), keeps the remote
   desktop in an SDL surface updated by a client thread, and queues keyboard and pointer input for the server.
   RFB 3.3 is unencrypted: only the VNC authentication challenge is protected, by DES. */
#ifndef REMOTEVIEW_H
#define REMOTEVIEW_H

#include <stdint.h>

#include <SDL.h>

#include "remoteview_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The pixel format of the ServerInit and SetPixelFormat messages. */
typedef struct vncPixelFormat {
  uint8_t bits_per_pixel;
  uint8_t depth;
  uint8_t big_endian;
  uint8_t true_colour;
  uint16_t red_max;
  uint16_t green_max;
  uint16_t blue_max;
  uint8_t red_shift;
  uint8_t green_shift;
  uint8_t blue_shift;
  uint8_t padding[3];
} vncPixelFormat;

/* The server's ServerInit message; numbers in host order, the name zero-terminated. */
typedef struct vncServerInit {
  uint16_t framebuffer_width;
  uint16_t framebuffer_height;
  vncPixelFormat pixel_format;
  uint32_t name_length;
  char name[1024];
} vncServerInit;

/* One connection, allocated by the caller and filled by vncConnect. */
typedef struct vncConnection {
  int socket;
  int version_minor;
  int security_type;
  vncServerInit server_init;
  uint8_t update_request[10];
  int running;
  int frame_rate;
  uint32_t channel_masks[4];
  SDL_Thread *thread;
  SDL_mutex *mutex;
  uint8_t *work_buffer;
  uint8_t *client_buffer;
  int client_buffer_fill;
  int update_pending;
  SDL_Rect update_region;
  SDL_Surface *framebuffer;
  SDL_Surface *scratch;
  SDL_Surface *tile;
  int cursor_valid;
  SDL_Surface *cursor;
  SDL_Rect cursor_hotspot;
} vncConnection;

/* Connects to host (dotted IPv4 text) and port, authenticates with password when the server asks for it,
   asks for the encodings of the comma-separated list and starts the client thread, which requests updates
   at most frame_rate (1..100) times a second. Connecting and the handshake end at a time limit: 10 seconds,
   or the milliseconds of the environment variable REMOTEVIEW_CONNECT_TIMEOUT. Returns 1 when connected, 0
   otherwise. */
REMOTEVIEW_EXPORT int vncConnect(vncConnection *connection, const char *host, int port, const char *encodings,
                                 const char *password, int frame_rate);
/* Ends the connection and releases what vncConnect made; safe on a connection that failed part-way. */
REMOTEVIEW_EXPORT void vncDisconnect(vncConnection *connection);

/* Queue input for the server; 1 when queued, 0 when the queue is full. */
REMOTEVIEW_EXPORT int vncClientKeyevent(vncConnection *connection, int down, uint32_t key);
REMOTEVIEW_EXPORT int vncClientPointerevent(vncConnection *connection, int button_mask, int x, int y);

/* Draws the framebuffer's changes since the last call at their own position; 1 when something was drawn.
   The region drawn is stored in *rect when rect is not null. */
REMOTEVIEW_EXPORT int vncBlitFramebuffer(vncConnection *connection, SDL_Surface *target, SDL_Rect *rect);
/* Draws the server's cursor shape with its alpha at *dest; 1 when drawn, 0 before a shape arrived. */
REMOTEVIEW_EXPORT int vncBlitCursor(vncConnection *connection, SDL_Surface *target, SDL_Rect *dest);
/* The cursor's hotspot in x and y. */
REMOTEVIEW_EXPORT SDL_Rect vncCursorHotspot(vncConnection *connection);

#ifdef __cplusplus
}
#endif

#endif
