/*
 * Builds a complete WAV image in memory, then hands it in one write to a ReplacingFile, so an
 * excessive sample count throws before that object exists.
 */
#include "files/wav_file.h"

#include <stdexcept>

namespace {

void Put16(std::string &out, std::uint32_t value) {
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

void Put32(std::string &out, std::uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

}  // namespace

std::string WavBytes(const std::vector<std::int16_t> &samples, int sampleRate) {
    constexpr std::uint32_t HeaderSize = 44;
    // RIFF counts its sizes in 32 bits.
    if (samples.size() > (0xffffffffu - HeaderSize) / 2)
        throw std::length_error("a WAV file holds at most 4 GiB");
    // The check above allows at most 2147483625 samples, 4294967250 bytes, so neither this cast
    // nor 36 + dataSize below can wrap.
    const auto dataSize = std::uint32_t(samples.size() * 2);
    std::string out;
    out.reserve(HeaderSize + dataSize);
    out += "RIFF";
    // RIFF counts what follows its own 8 bytes of tag and size: 44 - 8 = 36 header bytes plus the
    // samples.
    Put32(out, 36 + dataSize);
    out += "WAVE";
    out += "fmt ";
    Put32(out, 16);  // the size of the format chunk
    Put16(out, 1);   // PCM
    Put16(out, 1);   // one channel
    Put32(out, std::uint32_t(sampleRate));
    Put32(out, std::uint32_t(sampleRate) * 2);  // bytes per second
    Put16(out, 2);                              // bytes per frame
    Put16(out, 16);                             // bits per sample
    out += "data";
    Put32(out, dataSize);
    // The unsigned cast keeps the two's complement bits: -2 becomes 0xfffe, written as fe ff.
    for (const std::int16_t sample : samples)
        Put16(out, std::uint16_t(sample));
    return out;
}

void WriteWavFile(const std::string &fileName, const std::vector<std::int16_t> &samples,
                  int sampleRate, const SaveOptions &options) {
    const std::string bytes = WavBytes(samples, sampleRate);
    ReplacingFile file(fileName, ReplacingFile::Temporary::Unnamed, options);
    file.write(bytes);
    file.commit();
}
