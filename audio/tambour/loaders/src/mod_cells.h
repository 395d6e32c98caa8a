// What the 31- and 15-instrument MOD loaders share: the 4-byte cell's conversion into UNI and the pattern
// count from the order list.
#pragma once

#include <cstdint>

#include "tambour.h"

namespace tambour {

struct cell_rules {
  bool protracker;  // an instrument without note or effect sets the sample's volume
  bool fifteen_instruments;  // the instrument is the third byte's high nibble only
  bool ultimate;  // Ultimate Soundtracker's effects 1 and 2
};

// The note (1..84) of a ProTracker period, 0 for none.
uint8_t mod_note_of_period(uint16_t period);
// Writes one cell into the current UNI row; gives the effect kept for the next cell's zero-parameter rule.
uint8_t mod_convert_cell(const uint8_t *cell, uint8_t previous_effect, const cell_rules &rules);
// Highest pattern of the orders plus one, with of.position_count extended over the unused orders when curious.
uint16_t mod_pattern_count(const uint8_t orders[128], int curious);

}  // namespace tambour
