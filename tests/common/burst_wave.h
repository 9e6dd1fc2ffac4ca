#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trovela::test {

// Sound fixtures for the tests and benchmarks that listen at the sound server.

// A mono 16-bit WAV file of `seconds` of silence with a 440 Hz burst of 300 ms at each of
// `starts` (seconds).
void WriteBurstWave(const std::string& path, double seconds, const std::vector<double>& starts,
                    int rate = 44100);

// The starts of the bursts in mono 16-bit samples: the first loud sample after at least
// 100 ms of quiet (the samples are taken to start quiet).
std::vector<std::size_t> BurstOnsets(const std::int16_t* samples, std::size_t count, int rate);

}  // namespace trovela::test
