// The error numbers, their texts and the handler every recorded error reaches.
#include "core.h"

extern "C" {

// Holds the last recorded error code, the critical flag and the one handler, together with the
// table that turns a code into text. An error found by the library goes through record_error,
// which stores the code and then notifies; one that a driver has already stored needs only
// call_error_handler. The handler takes no arguments, so it has to read the code from
// Tambour_errno.
int Tambour_errno = 0;
// Start-up, enabling output and voice negotiation set this to 1 on entry and clear it only on
// success, so a handler called during their failure sees 1.
int Tambour_critical = 0;
void (*_tb_errorhandler)(void) = nullptr;

// The code is the index, so entries must keep their places even where texts repeat: 41 and 63 both
// read "Unsupported sample rate". The fixed size of 76 would leave a null entry if a text were
// dropped.
const char *const _tb_errmsg[76] = {
    "No error",
    "Could not open requested file",
    "Out of memory",
    "Dynamic linking failed",
    "Out of memory to load sample",
    "Out of sample handles to load sample",
    "Sample format not recognized",
    "Failure loading module pattern",
    "Failure loading module track",
    "Failure loading module header",
    "Failure loading sampleinfo",
    "Module format not recognized",
    "Module sample format not recognized",
    "Synthsounds not supported in MED files",
    "Compressed sample is invalid",
    "Sound device not detected",
    "Device number out of range",
    "Software mixer failure",
    "Could not open sound device",
    "This driver supports 8 bit linear output only",
    "This driver supports 16 bit linear output only",
    "This driver supports stereo output only",
    "This driver supports uLaw output (8 bit mono, 8 kHz) only",
    "Unable to set non-blocking mode for audio device",
    "Cannot find suitable AudioFile audio port",
    "Configuration (init step) of audio device failed",
    "Configuration (control step) of audio device failed",
    "Configuration (start step) of audio device failed",
    "Ultrasound driver only works in 16 bit stereo 44 KHz",
    "Ultrasound card could not be reset",
    "Could not start Ultrasound timer",
    "Unable to select 16bit-linear sample format",
    "Could not select requested sample-rate",
    "Could not select requested number of channels",
    "Unable to select audio output",
    "Unable to get audio description",
    "Could not set transmission buffer size",
    "Could not set fragment size",
    "Could not set sample size",
    "Could not set mono/stereo setting",
    "Could not set sample rate",
    "Unsupported sample rate",
    "Hardware does not support 16 bit sound",
    "Hardware does not support 8 bit sound",
    "Hardware does not support stereo sound",
    "Hardware does not support mono sound",
    "Sound device initialization failed",
    "Could not set mixing parameters",
    "Could not create playback semaphores",
    "Could not create playback timer",
    "Could not create playback thread",
    "Could not set playback priority",
    "Could not create playback buffers",
    "Could not set playback format",
    "Could not register callback",
    "Could not register event",
    "Could not create playback thread",
    "Could not initialize playback thread",
    "Invalid device handle",
    "The resource is already allocated",
    "Invalid device identifier",
    "Unsupported output format",
    "Unknown error",
    "Unsupported sample rate",
    "Could not start playback",
    "Unknown device",
    "Bad property",
    "Could not set playback format",
    "Could not set mono/stereo setting",
    "Could not create playback buffers",
    "Could not create playback thread",
    "Could not start audio device",
    "Could not create buffer thread",
    "WSS_STARTDMA",
    "SB_STARTDMA",
    "Invalid error code",
};

const char *Tambour_strerror(int code) {
  // Negative and too large codes share the entry at TAMBOUR_ERR_MAX, so the table is not read
  // outside its range.
  if (code < 0 || code >= TAMBOUR_ERR_MAX) code = TAMBOUR_ERR_MAX;
  return _tb_errmsg[code];
}

void (*_tb_registererrorhandler(void (*handler)(void)))(void) {
  void (*previous)(void) = _tb_errorhandler;
  // A null handler switches notification off. The previous one is returned so that a caller can
  // put it back later.
  _tb_errorhandler = handler;
  return previous;
}

void (*Tambour_RegisterErrorHandler(void (*handler)(void)))(void) {
  // The library mutexes are recursive, so a handler running on a thread that already holds vars
  // can still call this.
  tambour::scoped_lock guard(tambour::lock_name::vars);
  return _tb_registererrorhandler(handler);
}

int Tambour_GetVersion(void) { return 0x030200; }

}  // extern "C"

namespace tambour {

void call_error_handler() {
  if (_tb_errorhandler != nullptr) _tb_errorhandler();
}

void record_error(int code) {
  // The code must be stored before the call, or the handler would read the preceding error.
  Tambour_errno = code;
  call_error_handler();
}

}  // namespace tambour
