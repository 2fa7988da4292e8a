#pragma once
// vKYR_biquad: cascades of second-order sections (transposed direct form II) with a capacity fixed
// at construction and a number of active sections set with each coefficient set; inactive sections
// cost nothing. Biquad and Scalar run blocks through the kernel object's biquad operation and single
// samples through processSample on the same state; Vectorized runs blocks on the platform's cascade
// engine and keeps that engine's filter memory across coefficient changes (no reset click), so a
// section switched off and on again resumes from the memory it had.
//
// Coefficient sets come as five doubles per section {b0, b1, b2, a1, a2}; the cascades store six in
// their element type {b0, b1, b2, 1, a1, a2}. A cascade belongs to one thread at a time; nothing but
// construction and assignment allocates.

#include "platform/BiquadCascade.h"
#include "vector/KYRArray.h"

#include <cstdint>
#include <memory>

namespace vKYR_biquad
{
template <typename T>
class Biquad
{
public:
    explicit Biquad (unsigned maxSections);
    Biquad (const Biquad& other);
    Biquad& operator= (const Biquad& other);
    virtual ~Biquad() = default;

    // Zeroes the filter memory.
    virtual void reset();
    // Takes over the other cascade's filter memory (it must not hold more sections than this capacity).
    virtual void copyStateFrom (const Biquad& other);
    // 2 x activeSections values {s1, s2}, or 2 x maxSections zeros when no section is active.
    virtual void getState (T* dst) const;
    // Filters data[0..n-1] in place.
    virtual void process (T* data, unsigned n);
    // numSections <= maxSections sets of {b0, b1, b2, a1, a2}. A changed count zeroes the memory of the
    // sections from numSections on; 0 sections make the cascade a pass-through.
    virtual void setCoefficients (unsigned numSections, const double* coefficients);
    // One sample through the active sections, on the same state as process.
    virtual void processSample (T& x);

    std::uint32_t maxSections;
    std::uint32_t activeSections = 0;
    KYRArray<T> coefficients; // 6 per section
    KYRArray<T> state;        // 2 per section
};

// The per-sample cascade kept in containers of per-sample filters.
template <typename T>
class Scalar : public Biquad<T>
{
public:
    using Biquad<T>::Biquad;
    ~Scalar() override = default;
};

template <typename T>
class Vectorized : public Biquad<T>
{
public:
    explicit Vectorized (unsigned maxSections);
    Vectorized (const Vectorized& other);
    Vectorized& operator= (const Vectorized& other);
    ~Vectorized() override = default;

    void reset() override;
    void copyStateFrom (const Biquad<T>& other) override;
    void getState (T* dst) const override;
    void process (T* data, unsigned n) override;
    void setCoefficients (unsigned numSections, const double* coefficients) override;
    // processSample is inherited: it runs on the state array, not on the engine's memory.

    // a.process (dataA, n) and b.process (dataB, n), in one pass of the engine when both hold as many
    // active sections.
    static void processPair (Vectorized& a, T* dataA, Vectorized& b, T* dataB, unsigned n);

    // The block engine, sized for maxSections once; it starts filtering with the first coefficient
    // set that has a section.
    struct IppIIRState
    {
        explicit IppIIRState (unsigned maxSections) : engine (maxSections) {}
        kyr::platform::BiquadCascade<T> engine;
        bool initialised = false;
    };

private:
    void initialiseEngine();

    std::unique_ptr<IppIIRState> mIIR;
};

extern template class Biquad<float>;
extern template class Biquad<double>;
extern template class Vectorized<float>;
extern template class Vectorized<double>;
} // namespace vKYR_biquad
