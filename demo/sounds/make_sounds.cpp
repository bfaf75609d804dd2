// Makes the demo's sounds from generated tones, at build time (no outside files):
//   make_sounds OUT_DIR   writes OUT_DIR/click.wav (the button's short effect) and
//                         OUT_DIR/music.wav (an eight-second loop; the build encodes it to Ogg Vorbis).
// Mono, 16-bit, 22050 Hz. Every note starts and ends at silence, so the loop joins without a click.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void put16(std::FILE* f, uint16_t v) {
    std::fputc(v & 0xff, f);
    std::fputc(v >> 8, f);
}
void put32(std::FILE* f, uint32_t v) {
    put16(f, static_cast<uint16_t>(v & 0xffff));
    put16(f, static_cast<uint16_t>(v >> 16));
}

bool writeWav(const std::string& path, const std::vector<double>& samples) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const auto bytes = static_cast<uint32_t>(samples.size() * 2);
    std::fputs("RIFF", f);
    put32(f, 36 + bytes);
    std::fputs("WAVEfmt ", f);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 1);  // mono
    put32(f, kRate);
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    std::fputs("data", f);
    put32(f, bytes);
    for (double s : samples) {
        const double clamped = s < -1 ? -1 : s > 1 ? 1 : s;
        put16(f, static_cast<uint16_t>(static_cast<int16_t>(std::lround(clamped * 32000))));
    }
    return std::fclose(f) == 0;
}

double noteFrequency(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// One note added into `out` at `start` seconds: a sine with a little of its octave, a short
// attack and a decay to silence at its end.
void addNote(std::vector<double>& out, double start, double length, double frequency, double volume) {
    const auto first = static_cast<size_t>(start * kRate);
    const auto count = static_cast<size_t>(length * kRate);
    for (size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double attack = std::min(1.0, t / 0.01);
        const double decay = 1.0 - static_cast<double>(i) / static_cast<double>(count);
        const double tone = std::sin(2 * kPi * frequency * t) + 0.3 * std::sin(4 * kPi * frequency * t);
        out[first + i] += volume * attack * decay * decay * tone;
    }
}

// A bright blip gliding up: 90 ms.
std::vector<double> click() {
    std::vector<double> out(static_cast<size_t>(0.09 * kRate));
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double frequency = 880 + 6000 * t;
        phase += 2 * kPi * frequency / kRate;
        const double envelope = std::min(1.0, t / 0.004) * std::exp(-t * 40);
        out[i] = 0.6 * envelope * std::sin(phase);
    }
    return out;
}

// Eight seconds at 120 beats a minute: a bass note on every beat and an arpeggio of eighths
// over four chords (C, A minor, F, G), two bars each.
std::vector<double> music() {
    const double beat = 0.5;
    std::vector<double> out(static_cast<size_t>(16 * beat * kRate));
    // Semitones from A4: the chord's root an octave down, then its three tones.
    const int chords[4][4] = {{-21, 3, 7, 10}, {-24, 0, 3, 7}, {-28, -4, 0, 3}, {-26, -2, 2, 5}};
    for (int bar = 0; bar < 4; ++bar) {
        const int* chord = chords[bar];
        for (int b = 0; b < 4; ++b) {
            const double at = (bar * 4 + b) * beat;
            addNote(out, at, beat, noteFrequency(chord[0]), 0.28);
            for (int e = 0; e < 2; ++e) {
                const int tone = chord[1 + (b * 2 + e) % 3];
                addNote(out, at + e * beat / 2, beat / 2, noteFrequency(tone), 0.16);
            }
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_sounds OUT_DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    if (!writeWav(dir + "/click.wav", click()) || !writeWav(dir + "/music.wav", music())) {
        std::fprintf(stderr, "make_sounds: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
