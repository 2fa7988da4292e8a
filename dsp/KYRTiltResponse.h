#pragma once
// buildTiltResponse: a gentle tilt in dB per frequency that tends to 0 dB far below lowCorner and to
// 2 x tiltDb far above highCorner, for the equaliser that tilts the filter and emphasis sections.
// Returns a normalising gain in dB for the caller to add:
//   mode 0: keeps the RMS of `reference` weighted by the tilt equal to its unweighted RMS
//           (work holds n values of scratch);
//   mode 1: -tiltDb;  mode 3: minus the response at 20 kHz;  any other mode: 0.
// reference and work are read only in mode 0.

double buildTiltResponse (const double* freqs, double tiltDb, double lowCorner, double highCorner, int normaliseMode,
                          const double* reference, double* work, double* out, unsigned n);
