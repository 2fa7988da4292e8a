/*
 * Filters blocks or single samples through a chain of second-order sections. The base class keeps
 * coefficients and filter memory in arrays shared by the kernel object's biquad loop and
 * processSample. The derived class filters blocks in a platform engine with its own memory, and
 * its state array is the staging area through which that memory is read out and loaded back.
 * Copies, assignments and copyStateFrom go through the virtual getState, so they get the live
 * memory whichever class the source is.
 */
#include "vector/vKYR_biquad.h"

#include <algorithm>

namespace vKYR_biquad
{
template <typename T>
Biquad<T>::Biquad (unsigned capacity)
    : maxSections (capacity), coefficients (6 * capacity), state (2 * capacity)
{
    for (unsigned k = 0; k < capacity; ++k)
        coefficients.data[6 * k] = coefficients.data[6 * k + 3] = T (1); // identity sections
}

template <typename T>
Biquad<T>::Biquad (const Biquad& other)
    : maxSections (other.maxSections), activeSections (other.activeSections),
      coefficients (other.coefficients), state (2 * other.maxSections)
{
    // The virtual call lets a Vectorized source hand over its engine's memory instead of its state
    // array, which may be out of date.
    other.getState (state.data);
}

template <typename T>
Biquad<T>& Biquad<T>::operator= (const Biquad& other)
{
    if (this == &other)
        return *this;
    // getState writes 2 x maxSections zeros when other has no active section, so state must have
    // other's capacity before the call below.
    if (other.maxSections != maxSections)
    {
        maxSections = other.maxSections;
        state = KYRArray<T> (2 * maxSections);
    }
    activeSections = other.activeSections;
    coefficients = other.coefficients;
    other.getState (state.data);
    return *this;
}

template <typename T>
void Biquad<T>::reset()
{
    std::fill_n (state.data, state.count, T (0));
}

template <typename T>
void Biquad<T>::copyStateFrom (const Biquad& other)
{
    // getState may write only the active sections, so clearing first keeps old memory out of the
    // rest.
    reset();
    other.getState (state.data);
}

template <typename T>
void Biquad<T>::getState (T* dst) const
{
    if (activeSections > 0)
        std::copy_n (state.data, 2 * activeSections, dst);
    else
        std::fill_n (dst, 2 * maxSections, T (0));
}

template <typename T>
void Biquad<T>::process (T* data, unsigned n)
{
    if (activeSections == 0)
        return;
    vKYR_simd()->vBiquad (data, n, coefficients.data, state.data, activeSections);
}

template <typename T>
void Biquad<T>::setCoefficients (unsigned numSections, const double* c)
{
    if (numSections != activeSections)
    {
        activeSections = numSections;
        // With a capacity of 4, shrinking from 4 to 2 sections zeroes state[4] to state[7];
        // growing from 2 to 4 zeroes nothing.
        std::fill (state.data + 2 * std::min<unsigned> (numSections, maxSections), state.data + state.count, T (0));
    }
    for (unsigned k = 0; k < activeSections; ++k)
    {
        T* s = coefficients.data + 6 * k;
        const double* in = c + 5 * k;
        s[0] = T (in[0]);
        s[1] = T (in[1]);
        s[2] = T (in[2]);
        s[3] = T (1);
        s[4] = T (in[3]);
        s[5] = T (in[4]);
    }
}

template <typename T>
void Biquad<T>::processSample (T& x)
{
    for (unsigned k = 0; k < activeSections; ++k)
    {
        const T* c = coefficients.data + 6 * k;
        T* s = state.data + 2 * k;
        const T y = c[0] * x + s[0];
        // s[0] takes the old s[1], so it must be updated first. With zero state and c = {0.5, 0.5,
        // 0, 1, -0.5, 0}, an input of 1 gives y = 0.5 and s[0] = 0.5 + 0 + 0.25 = 0.75, which is
        // the output for a following 0.
        s[0] = c[1] * x + s[1] - c[4] * y;
        s[1] = c[2] * x - c[5] * y;
        x = y;
    }
}

//==============================================================================
template <typename T>
Vectorized<T>::Vectorized (unsigned capacity) : Biquad<T> (capacity), mIIR (new IppIIRState (capacity))
{
}

template <typename T>
Vectorized<T>::Vectorized (const Vectorized& other) : Biquad<T> (other), mIIR (new IppIIRState (other.maxSections))
{
    if (this->activeSections > 0)
        initialiseEngine();
}

template <typename T>
Vectorized<T>& Vectorized<T>::operator= (const Vectorized& other)
{
    if (this == &other)
        return *this;
    // The base assignment overwrites maxSections, so the old value is kept to tell whether the
    // engine must be rebuilt.
    const unsigned oldCapacity = this->maxSections;
    Biquad<T>::operator= (other);
    if (this->maxSections != oldCapacity)
        mIIR.reset (new IppIIRState (this->maxSections));
    if (this->activeSections > 0)
        initialiseEngine();
    return *this;
}

template <typename T>
void Vectorized<T>::initialiseEngine()
{
    mIIR->engine.configure (this->coefficients.data, this->activeSections, this->state.data);
    mIIR->initialised = true;
}

template <typename T>
void Vectorized<T>::reset()
{
    Biquad<T>::reset();
    if (mIIR->initialised)
        mIIR->engine.writeDelayLine (this->state.data);
}

template <typename T>
void Vectorized<T>::copyStateFrom (const Biquad<T>& other)
{
    reset();
    other.getState (this->state.data);
    if (mIIR->initialised)
        mIIR->engine.writeDelayLine (this->state.data);
}

template <typename T>
void Vectorized<T>::getState (T* dst) const
{
    // When sections are active but the engine is not yet set up, dst is left untouched; the first
    // setCoefficients call relies on this to keep its state array.
    if (this->activeSections == 0)
        std::fill_n (dst, 2 * this->maxSections, T (0));
    else if (mIIR->initialised)
        mIIR->engine.readDelayLine (dst); // the sections the engine was last set up with
}

template <typename T>
void Vectorized<T>::process (T* data, unsigned n)
{
    if (this->activeSections == 0)
        return;
    mIIR->engine.filter (data, n);
}

template <typename T>
void Vectorized<T>::processPair (Vectorized& a, T* dataA, Vectorized& b, T* dataB, unsigned n)
{
    if (a.activeSections == 0 || b.activeSections == 0 || a.activeSections != b.activeSections)
    {
        a.process (dataA, n);
        b.process (dataB, n);
        return;
    }
    kyr::platform::BiquadCascade<T>::filterPair (a.mIIR->engine, dataA, b.mIIR->engine, dataB, n);
}

template <typename T>
void Vectorized<T>::setCoefficients (unsigned numSections, const double* c)
{
    Biquad<T>::setCoefficients (numSections, c);
    // the state array takes the engine's memory as it was before the change, so the sections that
    // stay active (and any re-activated ones, whose memory the array kept) continue from it
    getState (this->state.data);
    // With 0 sections the engine is not reconfigured and keeps its memory, which the next
    // non-empty set reads back through getState.
    if (this->activeSections > 0)
        initialiseEngine();
}

template class Biquad<float>;
template class Biquad<double>;
template class Vectorized<float>;
template class Vectorized<double>;
} // namespace vKYR_biquad
