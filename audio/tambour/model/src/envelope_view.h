// An instrument's volume, panning or pitch envelope seen as one record: the loaders fill it, the player
// starts its envelopes from it.
#pragma once

#include "tambour.h"

namespace tambour {

struct envelope_view {
  uint8_t &flags, &points, &sustain_start, &sustain_end, &loop_start, &loop_end;
  Tambour_EnvelopePoint *nodes;
};

inline envelope_view volume_envelope(Tambour_Instrument &i) {
  return {i.volume_envelope_flags,
          i.volume_envelope_points,
          i.volume_envelope_sustain_start,
          i.volume_envelope_sustain_end,
          i.volume_envelope_loop_start,
          i.volume_envelope_loop_end,
          i.volume_envelope};
}

inline envelope_view panning_envelope(Tambour_Instrument &i) {
  return {i.panning_envelope_flags,
          i.panning_envelope_points,
          i.panning_envelope_sustain_start,
          i.panning_envelope_sustain_end,
          i.panning_envelope_loop_start,
          i.panning_envelope_loop_end,
          i.panning_envelope};
}

inline envelope_view pitch_envelope(Tambour_Instrument &i) {
  return {i.pitch_envelope_flags,
          i.pitch_envelope_points,
          i.pitch_envelope_sustain_start,
          i.pitch_envelope_sustain_end,
          i.pitch_envelope_loop_start,
          i.pitch_envelope_loop_end,
          i.pitch_envelope};
}

}  // namespace tambour
