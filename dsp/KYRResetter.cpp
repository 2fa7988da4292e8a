#include "dsp/KYRResetter.h"

#include <algorithm>

void KYRResetter::resetAll()
{
    // Indexed loop: it stays valid if a reset registers or unregisters an object.
    for (size_t i = 0; i < mRegistered.size(); ++i)
        mRegistered[i]->reset();
}

void KYRResetter::add (KYRResettable* object)
{
    mRegistered.push_back (object);
}

void KYRResetter::remove (KYRResettable* object) noexcept
{
    auto it = std::find (mRegistered.begin(), mRegistered.end(), object);
    if (it != mRegistered.end())
        mRegistered.erase (it);
}

KYRResettable::KYRResettable (std::shared_ptr<KYRResetter> resetter)
    : mResetter (std::move (resetter))
{
    if (mResetter)
        mResetter->add (this);
}

KYRResettable::KYRResettable (const KYRResettable& other)
    : KYRResettable (other.mResetter)
{
}

KYRResettable& KYRResettable::operator= (const KYRResettable& other)
{
    if (this != &other && mResetter != other.mResetter)
    {
        // register with the new registry before leaving the old one, so a failing push_back leaves us unchanged
        if (other.mResetter)
            other.mResetter->add (this);
        if (mResetter)
            mResetter->remove (this);
        mResetter = other.mResetter;
    }
    return *this;
}

KYRResettable::~KYRResettable()
{
    if (mResetter)
        mResetter->remove (this);
}
