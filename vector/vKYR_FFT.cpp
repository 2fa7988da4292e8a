/*
 * Checks a transform length and records it together with its base-2 logarithm.
 */
#include "vector/vKYR_FFT.h"

#include <bit>
#include <stdexcept>

namespace vKYR_FFT
{
template <typename T>
FFTDataBase<T>::FFTDataBase (unsigned requested)
{
    if (! kyr::platform::isTransformLength (requested))
        throw std::runtime_error ("vKYR_FFT: FFT length is not a power of two");
    // Exact because the length is a power of two: 1024 has ten trailing zero bits.
    order = std::countr_zero (requested);
    length = std::int32_t (requested);
}

template struct FFTDataBase<float>;
template struct FFTDataBase<double>;
} // namespace vKYR_FFT
