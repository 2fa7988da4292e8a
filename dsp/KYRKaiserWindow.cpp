#include "dsp/KYRKaiserWindow.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace
{
double seriesI0 (double x)
{
    const double q = 0.25 * x * x;   // (x/2)^2
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 32; ++k)
    {
        term *= q / (double (k) * double (k));
        sum += term;
    }
    // Past 33 terms the series has converged for the betas the filter designs use; keep going
    // only while the terms still matter.
    for (int k = 33; k < 4096 && std::isfinite (sum) && term > sum * 1.0e-17; ++k)
    {
        term *= q / (double (k) * double (k));
        sum += term;
    }
    return sum;
}

// ln I0(x) for x >= 0, finite far beyond the range where I0 itself overflows.
double logBesselI0 (double x)
{
    if (x < 600.0)
        return std::log (seriesI0 (x));
    // asymptotic expansion: I0(x) ~ e^x / sqrt(2 pi x) * (1 + 1/(8x) + 9/(2 (8x)^2) + 225/(6 (8x)^3))
    const double t = 1.0 / (8.0 * x);
    const double corr = 1.0 + t + 4.5 * t * t + 37.5 * t * t * t;
    return x - 0.5 * std::log (2.0 * M_PI * x) + std::log (corr);
}
} // namespace

double besselI0 (double x)
{
    if (std::isnan (x))
        return x;
    return seriesI0 (std::fabs (x));
}

float besselI0 (float x)
{
    return float (besselI0 (double (x)));
}

void kaiserWindow (double* w, unsigned n, double beta, bool oneSided)
{
    if (n == 0)
        return;
    if (n == 1)
    {
        w[0] = 1.0;
        return;
    }
    const double m = double (n - 1);
    const double denom = besselI0 (beta);
    const bool useLog = ! std::isfinite (denom);
    const double logDenom = useLog ? logBesselI0 (std::fabs (beta)) : 0.0;

    for (unsigned i = 0; i < n; ++i)
    {
        const double y = oneSided ? double (i) * 0.5 : double (i);
        const double arg = beta * (2.0 / m) * std::sqrt (std::fmax (0.0, y * (m - y)));
        const double v = useLog ? std::exp (logBesselI0 (std::fabs (arg)) - logDenom)
                                : besselI0 (arg) / denom;
        if (oneSided)
            w[n - 1 - i] = v;
        else
            w[i] = v;
    }
}

std::shared_ptr<const KYRArray<double>> sharedKaiserWindow (unsigned n, double beta, bool oneSided)
{
    // keyed by beta's bits: equal set-ups compute bit-equal betas, and nothing else may share
    using Key = std::tuple<unsigned, std::uint64_t, bool>;
    static std::mutex lock;
    static std::map<Key, std::weak_ptr<const KYRArray<double>>> cache;

    std::uint64_t betaBits = 0;
    std::memcpy (&betaBits, &beta, sizeof betaBits);
    const Key key { n, betaBits, oneSided };

    const std::lock_guard<std::mutex> guard (lock);
    auto& entry = cache[key];
    if (auto window = entry.lock())
        return window;
    // entries of freed windows go when a new one is made: the map stays as small as the set-ups in use
    for (auto it = cache.begin(); it != cache.end();)
        it = it->second.expired() && it->first != key ? cache.erase (it) : std::next (it);

    auto window = std::make_shared<KYRArray<double>> (n);
    kaiserWindow (window->data, n, beta, oneSided);
    entry = window;
    return window;
}
