// Tables shared by the attribute-value parsers.
#ifndef VECTORART_VALUES_H
#define VECTORART_VALUES_H

#include "suite/color_keywords.h"
#include "vectorart_svg.h"

namespace vectorart {

inline constexpr auto &kColorNames = suite::kColorKeywords;
inline constexpr int kColorNameCount = sizeof kColorNames / sizeof kColorNames[0];

// User units per unit, indexed by unit code; codes 9..15 name no unit and count 1.
inline constexpr float kUnitFactors[16] = {35.43307f, 1.0f, 1.0f, 90.0f, 3.543307f, 15.0f, 0.01f, 1.25f,
                                           1.0f,      1.0f, 1.0f, 1.0f,  1.0f,      1.0f,  1.0f,  1.0f};

}  // namespace vectorart

#endif
