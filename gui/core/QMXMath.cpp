#include "gui/core/QMXMath.h"

#include <cmath>
#include <limits>

namespace QMXMath
{
namespace
{
constexpr float e = 2.7182817f;
constexpr float epsilon = 1.0f / 8388608.0f; // 2^-23

// the series itself; only called where its terms cannot overflow before it converges (0 <= x < 8)
float series (float x) noexcept
{
    if (std::fabs (1.0f - (x + 1.0f)) <= epsilon)
        return 1.0f;
    float sum = 1.0f + x;
    float term = x * x;
    float divisor = 2.0f;
    float k = 3.0f;
    for (;;)
    {
        const float next = sum + term / divisor;
        divisor *= k;
        k += 1.0f;
        term *= x;
        if (std::fabs (sum - next) <= epsilon)
            return sum;
        sum = next;
    }
}
} // namespace

float expSeries (float x) noexcept
{
    if (std::isnan (x))
        return x;
    // e^-104 rounds to 0 and e^89 overflows; outside these the shifting below would take forever
    if (x < -104.0f)
        return 0.0f;
    if (x > 89.0f)
        return std::numeric_limits<float>::infinity();

    // e^x = e^(x + n) / e^n: divide once per step, in the order the recursive definition does
    int downSteps = 0;
    while (x < 0.0f)
    {
        x += 1.0f;
        ++downSteps;
    }
    // large positive x: e^x = e^(x - n) · e^n, keeping the series where its terms stay finite
    int upSteps = 0;
    while (x >= 8.0f)
    {
        x -= 1.0f;
        ++upSteps;
    }

    float result = series (x);
    for (int i = 0; i < downSteps; ++i)
        result /= e;
    for (int i = 0; i < upSteps; ++i)
        result *= e;
    return result;
}
} // namespace QMXMath
