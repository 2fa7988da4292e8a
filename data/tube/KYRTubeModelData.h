#pragma once
// The tube stage's model data: the waveshaper difference curves of the five mode groups, the four
// response curves, the three analyser curve sets and the 12AX7 transfer table. Each table is built
// once, on first use, from a few control points through a monotone piecewise-cubic curve; the first
// call may come from any thread (it is the stage's constructor that makes it, never the audio thread).

#include <array>
#include <vector>

struct KYRTubeModelData
{
    // Waveshaper tables: d(v) for v = -4 + 8 i / 8190.
    static constexpr unsigned kShaperSize = 8191;
    static constexpr double kShaperMin = -4.0;
    static constexpr double kShaperMax = 4.0;

    // Response tables: dB at i x 5.859375 Hz (8192 entries over 0..48 kHz).
    static constexpr unsigned kResponseSize = 8192;
    static constexpr double kResponseSpacingHz = 48000.0 / 8192.0;

    // Analyser curves: dB out at -48.282006430392414 + i dB in.
    static constexpr unsigned kAnalyserSize = 55;
    static constexpr double kAnalyserFirstDb = -48.282006430392414;

    // 12AX7 transfer table: index = 3071.25 + (v + 1) x 1023.75.
    static constexpr unsigned k12AX7Size = 4752;
    static constexpr double k12AX7Offset = 3071.25;
    static constexpr double k12AX7Scale = 1023.75;

    enum Group { kGroupA = 0, kGroupB, kGroupC, kGroupD, kGroupE, kNumGroups };
    enum Response { kResponseMode2 = 0, kResponseModes3to5, kResponseModes6to7, kResponseOthers, kNumResponses };
    enum AnalyserSet { kSetA = 0, kSetB, kSetC, kNumSets };

    // [group][table 0 or 1]; group D's second table is empty.
    std::array<std::array<std::vector<double>, 2>, kNumGroups> shaper;
    std::array<std::vector<double>, kNumResponses> response;
    // [set][curve 0..2]
    std::array<std::array<std::vector<double>, 3>, kNumSets> analyser;
    std::vector<double> tube12AX7;

    static const KYRTubeModelData& get();

    // v of a 12AX7 table index.
    static double tube12AX7Input (double index) noexcept { return (index - k12AX7Offset) / k12AX7Scale - 1.0; }

private:
    KYRTubeModelData();
};
