#pragma once
// The sound file kurvex-batch writes for the audio graph: WAV (RIFF), uncompressed 16-bit PCM,
// one channel.

#include "files/replacing_file.h"

#include <cstdint>
#include <string>
#include <vector>

// The whole file: the 44-byte header and the samples, little-endian.
std::string WavBytes(const std::vector<std::int16_t> &samples, int sampleRate);

// The file written through ReplacingFile, which throws an InOutError for a failure and leaves an
// existing file as it was.
void WriteWavFile(const std::string &fileName, const std::vector<std::int16_t> &samples,
                  int sampleRate, const SaveOptions &options = {});
