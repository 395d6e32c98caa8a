// The 80 exported mix routines, each one instantiation of the inner-loop template, and the two dispatch
// tables over them: the general one, and the one whose mono unfiltered entries without or with linear
// interpolation scale once for both slots (for voices whose two volumes and ramps are equal).
#include "mix_routines.h"
#include "cadrel_song.h"

using namespace cadrel::mix;

// Expands to one exported routine with the dispatch tables' signature whose whole body is a call
// to MixRoutine, and that call is what instantiates the template. The variadic part lets a
// comma-separated template argument list pass through the macro: sample type, layout, volume,
// filtering, interpolation, then optionally true for the equal-volume shortcut, which defaults to
// false when left out. The names get C linkage because the macro is used inside the extern "C"
// block, so they cannot be overloaded and each combination needs a name of its own. The name and
// the arguments are not checked against each other, so a mismatch would compile and mix the wrong
// format.
#define MIX_ROUTINE(name, ...) \
  void name(_MODCHANNEL *voice, int32_t *out, int32_t *end) { MixRoutine<__VA_ARGS__>(voice, out, end); }

extern "C" {

// The first 64 routines stand in the order of the general table's index: 8-bit before 16-bit, mono
// before stereo, steady before ramped, plain before filtered, in four groups of 16 for nearest,
// linear, spline and FIR. FilterStereo16BitLinearMix, for example, is 1 + 2 + 8 + 0x10 = 27, the
// 28th entry. The Steady forms leave the voice's volumes and ramp values as they were, while the
// Ramp forms write them back, so a ramp continues correctly only through a Ramp routine. The 16
// with a trailing true scale one product for both output slots.
MIX_ROUTINE(Mono8BitMix, int8_t, Mono, Steady, Plain, Nearest)
MIX_ROUTINE(Mono16BitMix, int16_t, Mono, Steady, Plain, Nearest)
MIX_ROUTINE(Stereo8BitMix, int8_t, Stereo, Steady, Plain, Nearest)
MIX_ROUTINE(Stereo16BitMix, int16_t, Stereo, Steady, Plain, Nearest)
MIX_ROUTINE(Mono8BitRampMix, int8_t, Mono, Ramp, Plain, Nearest)
MIX_ROUTINE(Mono16BitRampMix, int16_t, Mono, Ramp, Plain, Nearest)
MIX_ROUTINE(Stereo8BitRampMix, int8_t, Stereo, Ramp, Plain, Nearest)
MIX_ROUTINE(Stereo16BitRampMix, int16_t, Stereo, Ramp, Plain, Nearest)
MIX_ROUTINE(FilterMono8BitMix, int8_t, Mono, Steady, Filtered, Nearest)
MIX_ROUTINE(FilterMono16BitMix, int16_t, Mono, Steady, Filtered, Nearest)
MIX_ROUTINE(FilterStereo8BitMix, int8_t, Stereo, Steady, Filtered, Nearest)
MIX_ROUTINE(FilterStereo16BitMix, int16_t, Stereo, Steady, Filtered, Nearest)
MIX_ROUTINE(FilterMono8BitRampMix, int8_t, Mono, Ramp, Filtered, Nearest)
MIX_ROUTINE(FilterMono16BitRampMix, int16_t, Mono, Ramp, Filtered, Nearest)
MIX_ROUTINE(FilterStereo8BitRampMix, int8_t, Stereo, Ramp, Filtered, Nearest)
MIX_ROUTINE(FilterStereo16BitRampMix, int16_t, Stereo, Ramp, Filtered, Nearest)
MIX_ROUTINE(Mono8BitLinearMix, int8_t, Mono, Steady, Plain, Linear)
MIX_ROUTINE(Mono16BitLinearMix, int16_t, Mono, Steady, Plain, Linear)
MIX_ROUTINE(Stereo8BitLinearMix, int8_t, Stereo, Steady, Plain, Linear)
MIX_ROUTINE(Stereo16BitLinearMix, int16_t, Stereo, Steady, Plain, Linear)
MIX_ROUTINE(Mono8BitLinearRampMix, int8_t, Mono, Ramp, Plain, Linear)
MIX_ROUTINE(Mono16BitLinearRampMix, int16_t, Mono, Ramp, Plain, Linear)
MIX_ROUTINE(Stereo8BitLinearRampMix, int8_t, Stereo, Ramp, Plain, Linear)
MIX_ROUTINE(Stereo16BitLinearRampMix, int16_t, Stereo, Ramp, Plain, Linear)
MIX_ROUTINE(FilterMono8BitLinearMix, int8_t, Mono, Steady, Filtered, Linear)
MIX_ROUTINE(FilterMono16BitLinearMix, int16_t, Mono, Steady, Filtered, Linear)
MIX_ROUTINE(FilterStereo8BitLinearMix, int8_t, Stereo, Steady, Filtered, Linear)
MIX_ROUTINE(FilterStereo16BitLinearMix, int16_t, Stereo, Steady, Filtered, Linear)
MIX_ROUTINE(FilterMono8BitLinearRampMix, int8_t, Mono, Ramp, Filtered, Linear)
MIX_ROUTINE(FilterMono16BitLinearRampMix, int16_t, Mono, Ramp, Filtered, Linear)
MIX_ROUTINE(FilterStereo8BitLinearRampMix, int8_t, Stereo, Ramp, Filtered, Linear)
MIX_ROUTINE(FilterStereo16BitLinearRampMix, int16_t, Stereo, Ramp, Filtered, Linear)
MIX_ROUTINE(Mono8BitSplineMix, int8_t, Mono, Steady, Plain, Spline)
MIX_ROUTINE(Mono16BitSplineMix, int16_t, Mono, Steady, Plain, Spline)
MIX_ROUTINE(Stereo8BitSplineMix, int8_t, Stereo, Steady, Plain, Spline)
MIX_ROUTINE(Stereo16BitSplineMix, int16_t, Stereo, Steady, Plain, Spline)
MIX_ROUTINE(Mono8BitSplineRampMix, int8_t, Mono, Ramp, Plain, Spline)
MIX_ROUTINE(Mono16BitSplineRampMix, int16_t, Mono, Ramp, Plain, Spline)
MIX_ROUTINE(Stereo8BitSplineRampMix, int8_t, Stereo, Ramp, Plain, Spline)
MIX_ROUTINE(Stereo16BitSplineRampMix, int16_t, Stereo, Ramp, Plain, Spline)
MIX_ROUTINE(FilterMono8BitSplineMix, int8_t, Mono, Steady, Filtered, Spline)
MIX_ROUTINE(FilterMono16BitSplineMix, int16_t, Mono, Steady, Filtered, Spline)
MIX_ROUTINE(FilterStereo8BitSplineMix, int8_t, Stereo, Steady, Filtered, Spline)
MIX_ROUTINE(FilterStereo16BitSplineMix, int16_t, Stereo, Steady, Filtered, Spline)
MIX_ROUTINE(FilterMono8BitSplineRampMix, int8_t, Mono, Ramp, Filtered, Spline)
MIX_ROUTINE(FilterMono16BitSplineRampMix, int16_t, Mono, Ramp, Filtered, Spline)
MIX_ROUTINE(FilterStereo8BitSplineRampMix, int8_t, Stereo, Ramp, Filtered, Spline)
MIX_ROUTINE(FilterStereo16BitSplineRampMix, int16_t, Stereo, Ramp, Filtered, Spline)
MIX_ROUTINE(Mono8BitFirFilterMix, int8_t, Mono, Steady, Plain, Fir)
MIX_ROUTINE(Mono16BitFirFilterMix, int16_t, Mono, Steady, Plain, Fir)
MIX_ROUTINE(Stereo8BitFirFilterMix, int8_t, Stereo, Steady, Plain, Fir)
MIX_ROUTINE(Stereo16BitFirFilterMix, int16_t, Stereo, Steady, Plain, Fir)
MIX_ROUTINE(Mono8BitFirFilterRampMix, int8_t, Mono, Ramp, Plain, Fir)
MIX_ROUTINE(Mono16BitFirFilterRampMix, int16_t, Mono, Ramp, Plain, Fir)
MIX_ROUTINE(Stereo8BitFirFilterRampMix, int8_t, Stereo, Ramp, Plain, Fir)
MIX_ROUTINE(Stereo16BitFirFilterRampMix, int16_t, Stereo, Ramp, Plain, Fir)
MIX_ROUTINE(FilterMono8BitFirFilterMix, int8_t, Mono, Steady, Filtered, Fir)
MIX_ROUTINE(FilterMono16BitFirFilterMix, int16_t, Mono, Steady, Filtered, Fir)
MIX_ROUTINE(FilterStereo8BitFirFilterMix, int8_t, Stereo, Steady, Filtered, Fir)
MIX_ROUTINE(FilterStereo16BitFirFilterMix, int16_t, Stereo, Steady, Filtered, Fir)
MIX_ROUTINE(FilterMono8BitFirFilterRampMix, int8_t, Mono, Ramp, Filtered, Fir)
MIX_ROUTINE(FilterMono16BitFirFilterRampMix, int16_t, Mono, Ramp, Filtered, Fir)
MIX_ROUTINE(FilterStereo8BitFirFilterRampMix, int8_t, Stereo, Ramp, Filtered, Fir)
MIX_ROUTINE(FilterStereo16BitFirFilterRampMix, int16_t, Stereo, Ramp, Filtered, Fir)

MIX_ROUTINE(FastMono8BitMix, int8_t, Mono, Steady, Plain, Nearest, true)
MIX_ROUTINE(FastMono16BitMix, int16_t, Mono, Steady, Plain, Nearest, true)
MIX_ROUTINE(FastMono8BitRampMix, int8_t, Mono, Ramp, Plain, Nearest, true)
MIX_ROUTINE(FastMono16BitRampMix, int16_t, Mono, Ramp, Plain, Nearest, true)
MIX_ROUTINE(FastMono8BitLinearMix, int8_t, Mono, Steady, Plain, Linear, true)
MIX_ROUTINE(FastMono16BitLinearMix, int16_t, Mono, Steady, Plain, Linear, true)
MIX_ROUTINE(FastMono8BitLinearRampMix, int8_t, Mono, Ramp, Plain, Linear, true)
MIX_ROUTINE(FastMono16BitLinearRampMix, int16_t, Mono, Ramp, Plain, Linear, true)
MIX_ROUTINE(FastMono8BitSplineMix, int8_t, Mono, Steady, Plain, Spline, true)
MIX_ROUTINE(FastMono16BitSplineMix, int16_t, Mono, Steady, Plain, Spline, true)
MIX_ROUTINE(FastMono8BitSplineRampMix, int8_t, Mono, Ramp, Plain, Spline, true)
MIX_ROUTINE(FastMono16BitSplineRampMix, int16_t, Mono, Ramp, Plain, Spline, true)
MIX_ROUTINE(FastMono8BitFirFilterMix, int8_t, Mono, Steady, Plain, Fir, true)
MIX_ROUTINE(FastMono16BitFirFilterMix, int16_t, Mono, Steady, Plain, Fir, true)
MIX_ROUTINE(FastMono8BitFirFilterRampMix, int8_t, Mono, Ramp, Plain, Fir, true)
MIX_ROUTINE(FastMono16BitFirFilterRampMix, int16_t, Mono, Ramp, Plain, Fir, true)

// Index: 16-bit (1), stereo (2), ramp (4), filter (8), interpolation (0x10 linear, 0x20 spline, 0x30 FIR).
MixFunction *const gpMixFunctionTable[64] = {Mono8BitMix,
                                             Mono16BitMix,
                                             Stereo8BitMix,
                                             Stereo16BitMix,
                                             Mono8BitRampMix,
                                             Mono16BitRampMix,
                                             Stereo8BitRampMix,
                                             Stereo16BitRampMix,
                                             FilterMono8BitMix,
                                             FilterMono16BitMix,
                                             FilterStereo8BitMix,
                                             FilterStereo16BitMix,
                                             FilterMono8BitRampMix,
                                             FilterMono16BitRampMix,
                                             FilterStereo8BitRampMix,
                                             FilterStereo16BitRampMix,
                                             Mono8BitLinearMix,
                                             Mono16BitLinearMix,
                                             Stereo8BitLinearMix,
                                             Stereo16BitLinearMix,
                                             Mono8BitLinearRampMix,
                                             Mono16BitLinearRampMix,
                                             Stereo8BitLinearRampMix,
                                             Stereo16BitLinearRampMix,
                                             FilterMono8BitLinearMix,
                                             FilterMono16BitLinearMix,
                                             FilterStereo8BitLinearMix,
                                             FilterStereo16BitLinearMix,
                                             FilterMono8BitLinearRampMix,
                                             FilterMono16BitLinearRampMix,
                                             FilterStereo8BitLinearRampMix,
                                             FilterStereo16BitLinearRampMix,
                                             Mono8BitSplineMix,
                                             Mono16BitSplineMix,
                                             Stereo8BitSplineMix,
                                             Stereo16BitSplineMix,
                                             Mono8BitSplineRampMix,
                                             Mono16BitSplineRampMix,
                                             Stereo8BitSplineRampMix,
                                             Stereo16BitSplineRampMix,
                                             FilterMono8BitSplineMix,
                                             FilterMono16BitSplineMix,
                                             FilterStereo8BitSplineMix,
                                             FilterStereo16BitSplineMix,
                                             FilterMono8BitSplineRampMix,
                                             FilterMono16BitSplineRampMix,
                                             FilterStereo8BitSplineRampMix,
                                             FilterStereo16BitSplineRampMix,
                                             Mono8BitFirFilterMix,
                                             Mono16BitFirFilterMix,
                                             Stereo8BitFirFilterMix,
                                             Stereo16BitFirFilterMix,
                                             Mono8BitFirFilterRampMix,
                                             Mono16BitFirFilterRampMix,
                                             Stereo8BitFirFilterRampMix,
                                             Stereo16BitFirFilterRampMix,
                                             FilterMono8BitFirFilterMix,
                                             FilterMono16BitFirFilterMix,
                                             FilterStereo8BitFirFilterMix,
                                             FilterStereo16BitFirFilterMix,
                                             FilterMono8BitFirFilterRampMix,
                                             FilterMono16BitFirFilterRampMix,
                                             FilterStereo8BitFirFilterRampMix,
                                             FilterStereo16BitFirFilterRampMix};

// Indexed exactly like gpMixFunctionTable, so CreateStereoMix can switch tables per segment with
// the same index. The two differ only at 0, 1, 4, 5, 16, 17, 20 and 21: a steady 16-bit mono voice
// with linear interpolation has index 17 and gets FastMono16BitLinearMix here. Stereo and filtered
// entries must stay the general routines, since MixRoutine's static_assert rejects the shortcut
// for them. The ramped fast routines step the right volume alone and copy it over the left one at
// the end, so a voice with differing volumes or ramps must not be dispatched through this table.
MixFunction *const gpFastMixFunctionTable[64] = {FastMono8BitMix,
                                                 FastMono16BitMix,
                                                 Stereo8BitMix,
                                                 Stereo16BitMix,
                                                 FastMono8BitRampMix,
                                                 FastMono16BitRampMix,
                                                 Stereo8BitRampMix,
                                                 Stereo16BitRampMix,
                                                 FilterMono8BitMix,
                                                 FilterMono16BitMix,
                                                 FilterStereo8BitMix,
                                                 FilterStereo16BitMix,
                                                 FilterMono8BitRampMix,
                                                 FilterMono16BitRampMix,
                                                 FilterStereo8BitRampMix,
                                                 FilterStereo16BitRampMix,
                                                 FastMono8BitLinearMix,
                                                 FastMono16BitLinearMix,
                                                 Stereo8BitLinearMix,
                                                 Stereo16BitLinearMix,
                                                 FastMono8BitLinearRampMix,
                                                 FastMono16BitLinearRampMix,
                                                 Stereo8BitLinearRampMix,
                                                 Stereo16BitLinearRampMix,
                                                 FilterMono8BitLinearMix,
                                                 FilterMono16BitLinearMix,
                                                 FilterStereo8BitLinearMix,
                                                 FilterStereo16BitLinearMix,
                                                 FilterMono8BitLinearRampMix,
                                                 FilterMono16BitLinearRampMix,
                                                 FilterStereo8BitLinearRampMix,
                                                 FilterStereo16BitLinearRampMix,
                                                 Mono8BitSplineMix,
                                                 Mono16BitSplineMix,
                                                 Stereo8BitSplineMix,
                                                 Stereo16BitSplineMix,
                                                 Mono8BitSplineRampMix,
                                                 Mono16BitSplineRampMix,
                                                 Stereo8BitSplineRampMix,
                                                 Stereo16BitSplineRampMix,
                                                 FilterMono8BitSplineMix,
                                                 FilterMono16BitSplineMix,
                                                 FilterStereo8BitSplineMix,
                                                 FilterStereo16BitSplineMix,
                                                 FilterMono8BitSplineRampMix,
                                                 FilterMono16BitSplineRampMix,
                                                 FilterStereo8BitSplineRampMix,
                                                 FilterStereo16BitSplineRampMix,
                                                 Mono8BitFirFilterMix,
                                                 Mono16BitFirFilterMix,
                                                 Stereo8BitFirFilterMix,
                                                 Stereo16BitFirFilterMix,
                                                 Mono8BitFirFilterRampMix,
                                                 Mono16BitFirFilterRampMix,
                                                 Stereo8BitFirFilterRampMix,
                                                 Stereo16BitFirFilterRampMix,
                                                 FilterMono8BitFirFilterMix,
                                                 FilterMono16BitFirFilterMix,
                                                 FilterStereo8BitFirFilterMix,
                                                 FilterStereo16BitFirFilterMix,
                                                 FilterMono8BitFirFilterRampMix,
                                                 FilterMono16BitFirFilterRampMix,
                                                 FilterStereo8BitFirFilterRampMix,
                                                 FilterStereo16BitFirFilterRampMix};

}  // extern "C"

#undef MIX_ROUTINE
