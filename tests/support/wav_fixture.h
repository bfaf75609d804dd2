#pragma once
#include <string>

namespace vorn::test {

// A tenth of a second of a sine tone of `frequency` Hz peaking at `amplitude`: a 16-bit mono
// WAV at 22,050 Hz, as SDL2_mixer reads it.
std::string toneWav(int amplitude, int frequency);

// The loudest of raw signed 16-bit little-endian samples, as SDL's disk driver writes them
// (the mixer opens the output so).
int loudestSample(const std::string& samples);

}  // namespace vorn::test
