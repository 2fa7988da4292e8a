#pragma once
// Textbook versions of the FIR designs the compensation filter and the equaliser make, written
// independently of the product code (plain DFTs, a Bessel series summed to convergence), so tests can
// compare the taps those classes compute against values that do not share their code.

#include <cmath>
#include <complex>
#include <vector>

namespace reference
{
// I0 (x) by its power series, summed until the terms no longer matter.
inline double besselI0 (double x)
{
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 500 && term > 1e-18 * sum; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Kaiser window of n values. Full: symmetric, 1 in the middle. One-sided: the right half of a window
// of 2n - 1 values, 1 at index 0.
inline std::vector<double> kaiser (unsigned n, double beta, bool oneSided)
{
    std::vector<double> w (n);
    const double m = double (n - 1);
    for (unsigned i = 0; i < n; ++i)
    {
        const double r = oneSided ? double (i) / m : 2.0 * double (i) / m - 1.0;
        w[i] = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
    }
    return w;
}

// x[k] = sum_n X[n] e^(sign 2 pi i k n / N), by the definition (N small in tests).
inline std::vector<std::complex<double>> dft (const std::vector<std::complex<double>>& x, int sign)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> table (n), y (n);
    for (size_t k = 0; k < n; ++k)
        table[k] = std::polar (1.0, sign * 2.0 * M_PI * double (k) / double (n));
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> s = 0.0;
        for (size_t j = 0; j < n; ++j)
            s += x[j] * table[(k * j) % n];
        y[k] = s;
    }
    return y;
}

// The magnitude of bins 0 .. N/2 - 1 (in dB) extended to an even spectrum of N bins; bin N/2 repeats
// bin N/2 - 1.
inline std::vector<std::complex<double>> evenSpectrum (const std::vector<double>& values, unsigned n)
{
    const unsigned half = n / 2;
    std::vector<std::complex<double>> x (n);
    for (unsigned k = 0; k < half; ++k)
        x[k] = values[k];
    x[half] = values[half - 1];
    for (unsigned k = 1; k < half; ++k)
        x[n - k] = values[k];
    return x;
}

// N taps of the minimum-phase filter with the given magnitudes (dB) on bins 0 .. N/2 - 1, by the real
// cepstrum: fold the cepstrum of the log magnitude onto its causal half and exponentiate.
inline std::vector<double> minimumPhase (const std::vector<double>& db, unsigned n)
{
    std::vector<double> logMagnitude (n / 2);
    for (unsigned k = 0; k < n / 2; ++k)
        logMagnitude[k] = db[k] * std::log (10.0) / 20.0;
    auto cepstrum = dft (evenSpectrum (logMagnitude, n), 1);
    for (unsigned k = 0; k < n; ++k)
    {
        cepstrum[k] /= double (n);
        if (k >= n / 2)
            cepstrum[k] = 0.0;
        else if (k > 0)
            cepstrum[k] *= 2.0;
    }
    auto spectrum = dft (cepstrum, -1);
    for (auto& s : spectrum)
        s = std::exp (s);
    const auto taps = dft (spectrum, 1);
    std::vector<double> out (n);
    for (unsigned k = 0; k < n; ++k)
        out[k] = taps[k].real() / double (n);
    return out;
}

// N taps of the zero-phase filter with the given magnitudes (dB) on bins 0 .. N/2 - 1, centred on
// tap N/2.
inline std::vector<double> linearPhase (const std::vector<double>& db, unsigned n)
{
    std::vector<double> magnitude (n / 2);
    for (unsigned k = 0; k < n / 2; ++k)
        magnitude[k] = std::pow (10.0, db[k] / 20.0);
    const auto zeroPhase = dft (evenSpectrum (magnitude, n), 1);
    std::vector<double> out (n);
    for (unsigned k = 0; k < n; ++k)
        out[(k + n / 2) % n] = zeroPhase[k].real() / double (n);
    return out;
}
} // namespace reference
