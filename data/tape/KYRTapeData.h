#pragma once
// The tape models' measured data: ten magnitude responses (R0-R6 for the first tape model's modes,
// T7-T9 for the eight-track modes of the second), four transfer-curve residuals (CA-CD) and the
// eight-track transfer curve. Each table is generated once, on first use, from a few control points
// by a monotone cubic, so its extremes lie only on the measured points; the first call may come from
// any thread (not the audio thread), later calls only read.

namespace KYRTapeData
{
// Entry i is the response in dB at i x kResponseHzPerEntry Hz (at tape speed factor 1).
constexpr unsigned kResponseLength = 8192;
constexpr double kResponseFullScaleHz = 48000.0;
constexpr double kResponseHzPerEntry = kResponseFullScaleHz / kResponseLength;

// Curves hold 4097 values and a trailing 0 that no lookup reaches.
constexpr unsigned kCurveLength = 4098;
constexpr unsigned kCurveLookupLength = 4097;
// Residual r(x) = f(x) - x at x = -2 + i / 1024.
constexpr double kResidualLow = -2.0;
constexpr double kResidualHigh = 2.0;
// Eight-track curve f(x) itself at x = -1 + i / 2048.
constexpr double kEightTrackLow = -1.0;
constexpr double kEightTrackHigh = 1.0;
// Where the eight-track curve reaches its ceiling, and the ceiling.
constexpr unsigned kEightTrackCeilingEntry = 3793;
constexpr double kEightTrackCeiling = 0.42853460797255505;

enum Response
{
    kR0,
    kR1,
    kR2,
    kR3,
    kR4,
    kR5,
    kR6,
    kT7,
    kT8,
    kT9,
    kNumResponses
};

enum Curve
{
    kCA,
    kCB,
    kCC,
    kCD,
    kNumCurves
};

const double* response (Response which);
const double* residualCurve (Curve which);
const double* eightTrackCurve();

// The stages' reads: extrapolating response lookup and residual lookup, clamped eight-track lookup.
double responseDb (Response which, double hz, double speedFactor = 1.0);
double residual (Curve which, double x);
double eightTrack (double x);
} // namespace KYRTapeData
