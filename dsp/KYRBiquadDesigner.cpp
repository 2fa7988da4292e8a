/*
 * Turns filter parameters into second-order sections. The public function passes the type on as an
 * unsigned code to design, which handles the single-section types itself and sends Butterworth and
 * Linkwitz-Riley types to designButterworth after checking that the sections fit. A return of 0
 * means that nothing was written, so callers must go by the count and not by the contents of the
 * vector.
 */
#include "dsp/KYRBiquadDesigner.h"

#include "dsp/KYRDspMath.h"

#include <cmath>
#include <numbers>

namespace
{
constexpr double kPi = std::numbers::pi;

// Number of Butterworth sections for a real order, or -1 when the order is negative or not a number.
double butterworthCount (double order)
{
    // The negated test also catches NaN. Order 5 gives 2 + 1 = 3 sections, and 4.7 is cut to 4 and
    // gives 2. The count stays in double so that a very large order can be compared with the
    // capacity before any cast to unsigned.
    if (! (order >= 0.0))
        return -1.0;
    const double n = std::trunc (order);
    return std::floor (n / 2.0) + std::fmod (n, 2.0);
}

// Butterworth low-pass (or, mirrored, high-pass) of order N at fc, with the gain as resonance.
// The caller has checked that out holds the sections.
unsigned designButterworth (std::vector<KYRBiquadSection>& out, double fs, double fc, double g,
                            double order, bool highPass)
{
    const unsigned n = (unsigned) std::trunc (order);
    const unsigned m = n / 2;
    // A high-pass is designed as a low-pass at the mirrored frequency: for 1 kHz at 48 kHz that is
    // 23 kHz. The sign flips at the end mirror it back.
    const double fd = highPass ? fs / 2.0 - fc : fc;
    const double k = std::tan (kPi * fd / fs);
    const double k2 = k * k;
    // The factor 1/v multiplies the Q of each second-order section, and the root over 2m shares
    // the resonance among them, so the level at fc rises by about g dB in total. With g = 6 and m
    // = 1, v is 0.5. For order 1, m is 0 and v goes unused.
    const double v = g == 0.0 ? 1.0 : 1.0 / std::pow (std::pow (2.0, g / 3.0), 1.0 / (2.0 * m));

    for (unsigned i = 0; i < m; ++i)
    {
        const double theta = (2.0 * (i + 1) + n - 1.0) * kPi / (2.0 * n);
        const double gg = -2.0 * v * k * std::cos (theta);
        out[i] = { { k2, 2.0 * k2, k2 }, { k2 + gg + 1.0, 2.0 * k2 - 2.0, k2 - gg + 1.0 } };
    }

    if (n % 2 == 1)
    {
        // An odd order leaves one real pole, stored as a section with zero second-order terms. Its
        // gain at 0 Hz is 1; at fd = fs / 4, k is 1 and u is 0.
        const double u = (1.0 - k) / (1.0 + k);
        out[m] = { { (1.0 - u) / 2.0, (1.0 - u) / 2.0, 0.0 }, { 1.0, -u, 0.0 } };
    }

    const unsigned count = m + n % 2;
    // Negating the z^-1 coefficients replaces z by -z, which moves the response at f to fs / 2 -
    // f.
    if (highPass)
        for (unsigned i = 0; i < count; ++i)
        {
            out[i].b[1] = -out[i].b[1];
            out[i].a[1] = -out[i].a[1];
        }
    return count;
}

unsigned design (std::vector<KYRBiquadSection>& out, double fs, double f, double g, double q,
                 double order, unsigned type)
{
    const double capacity = (double) out.size();
    const double limit = 0.99 * fs / 2.0;
    const double fc = f < limit ? f : limit;
    // The limit, 23760 Hz at 48 kHz, enters w0 only for these types. Band-pass, the Q-based
    // low-pass and high-pass, and notch use f as given, while the Butterworth designer receives fc
    // directly.
    const bool clamped = type <= 1 || (type >= 4 && type <= 6);
    const double w0 = 2.0 * kPi * (clamped ? fc : f) / fs;
    const double cw = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * q);

    switch (type)
    {
        case kKYRBiquadButterworthLowPass:
        case kKYRBiquadButterworthHighPass:
        {
            const double count = butterworthCount (order);
            if (count < 0.0 || count > capacity)
                return 0;
            return designButterworth (out, fs, fc, g, order, type == kKYRBiquadButterworthHighPass);
        }

        case kKYRBiquadLinkwitzRileyLowPass:
        case kKYRBiquadLinkwitzRileyHighPass:
        {
            const bool highPass = type == kKYRBiquadLinkwitzRileyHighPass;
            // Two cascaded first-order Butterworth filters equal one second-order section with Q
            // 0.5, so order 2 needs one section instead of two.
            if (order == 2.0)
                return design (out, fs, f, g, 0.5, order, highPass ? kKYRBiquadHighPassQ : kKYRBiquadLowPassQ);

            const double count = butterworthCount (order / 2.0);
            if (count < 0.0 || 2.0 * count > capacity)
                return 0;
            const unsigned m = designButterworth (out, fs, fc, g, order / 2.0, highPass);
            // Running the half-order design twice squares its response: without resonance, -3 dB
            // at fc becomes -6 dB. Order 8 designs two sections and returns four.
            for (unsigned i = 0; i < m; ++i)
                out[m + i] = out[i];
            return 2 * m;
        }

        default:
            break;
    }

    // This rejects kKYRBiquadNone and unknown codes, and guards out[0] against an empty vector.
    if (type > kKYRBiquadNotch || capacity < 1.0)
        return 0;

    KYRBiquadSection& s = out[0];
    switch (type)
    {
        case kKYRBiquadLowShelf:
        case kKYRBiquadHighShelf:
        {
            // At 0 dB a is 1 and the division for steepest would be by zero, so the identity is
            // returned instead.
            if (g == 0.0)
            {
                s = KYRBiquadSection();
                break;
            }
            const double a = std::pow (10.0, g / 40.0);
            // q serves as the shelf slope here. This is the largest slope that keeps the square
            // root's argument from going negative; for g = 12, a is about 1.995 and the limit
            // about 5.03.
            const double steepest = (a * a + 1.0) / ((a - 1.0) * (a - 1.0));
            const double slope = q < steepest ? q : steepest;
            const double alphaS = std::sin (w0) / 2.0 * std::sqrt ((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
            const double r = 2.0 * std::sqrt (a) * alphaS;
            if (type == kKYRBiquadLowShelf)
                s = { { a * ((a + 1.0) - (a - 1.0) * cw + r), 2.0 * a * ((a - 1.0) - (a + 1.0) * cw),
                        a * ((a + 1.0) - (a - 1.0) * cw - r) },
                      { (a + 1.0) + (a - 1.0) * cw + r, -2.0 * ((a - 1.0) + (a + 1.0) * cw),
                        (a + 1.0) + (a - 1.0) * cw - r } };
            else
                s = { { a * ((a + 1.0) + (a - 1.0) * cw + r), -2.0 * a * ((a - 1.0) + (a + 1.0) * cw),
                        a * ((a + 1.0) + (a - 1.0) * cw - r) },
                      { (a + 1.0) - (a - 1.0) * cw + r, 2.0 * ((a - 1.0) - (a + 1.0) * cw),
                        (a + 1.0) - (a - 1.0) * cw - r } };
            break;
        }

        case kKYRBiquadPeak:
        {
            // a is the square root of the linear gain. It multiplies alpha above and divides it
            // below, so the gain at f is a squared: about 2 for 6 dB.
            const double a = std::pow (10.0, g / 40.0);
            s = { { 1.0 + alpha * a, -2.0 * cw, 1.0 - alpha * a }, { 1.0 + alpha / a, -2.0 * cw, 1.0 - alpha / a } };
            break;
        }

        case kKYRBiquadBandPass:
        {
            const double gain = std::exp (g * kKYRDbToNeper);
            s = { { gain * alpha, 0.0, -gain * alpha }, { 1.0 + alpha, -2.0 * cw, 1.0 - alpha } };
            break;
        }

        case kKYRBiquadAllPass:
        {
            // no pre-warping: the phase passes 90 degrees only near f
            const double k = 2.0 * fs / (2.0 * kPi * f);
            s = { { k - 1.0, -1.0 - k, 0.0 }, { k + 1.0, 1.0 - k, 0.0 } };
            break;
        }

        case kKYRBiquadFlatGain:
            s = { { std::exp (g * kKYRDbToNeper), 0.0, 0.0 }, { 1.0, 0.0, 0.0 } };
            break;

        case kKYRBiquadLowPassQ:
            s = { { (1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0 }, { 1.0 + alpha, -2.0 * cw, 1.0 - alpha } };
            break;

        case kKYRBiquadHighPassQ:
            s = { { (1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0 }, { 1.0 + alpha, -2.0 * cw, 1.0 - alpha } };
            break;

        case kKYRBiquadNotch:
            s = { { 1.0, -2.0 * cw, 1.0 }, { 1.0 + alpha, -2.0 * cw, 1.0 - alpha } };
            break;

        default:
            return 0;
    }
    return 1;
}
} // namespace

unsigned designBiquadSections (std::vector<KYRBiquadSection>& out, double sampleRate, double freq,
                               double gainDb, double q, double order, KYRBiquadType type, bool invert)
{
    // negative codes compare as large unsigned numbers and design nothing
    const unsigned count = design (out, sampleRate, freq, gainDb, q, order, (unsigned) type);
    // Negating one section inverts the whole cascade; negating a second one would cancel it.
    if (invert && count > 0)
        for (double& b : out[0].b)
            b = -b;
    return count;
}
