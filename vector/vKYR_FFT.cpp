#include "vector/vKYR_FFT.h"

#include <stdexcept>

namespace vKYR_FFT
{
template <typename T>
FFTDataBase<T>::FFTDataBase (unsigned requested)
{
    // the smallest power of two at or above the request, by smearing the highest bit of length - 1
    unsigned v = requested - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    const unsigned roundedUp = v + 1;

    // 0 and 1 pass the rounding test (0 wraps round to 0) but have no transform: refuse them too
    if (roundedUp != requested || requested < 2)
        throw std::runtime_error ("vKYR_FFT: FFT length is not a power of two");

    int log2 = 0;
    while ((requested >> log2) > 1)
        ++log2;
    order = log2;
    length = std::int32_t (requested);
}

template struct FFTDataBase<float>;
template struct FFTDataBase<double>;
} // namespace vKYR_FFT
