#pragma once
// KYRChecked: a value together with a validity flag, the library's optional value.
// Lookups return it; reading an invalid value through get() throws.

#include <stdexcept>
#include <type_traits>
#include <utility>

template <typename T>
class KYRChecked
{
public:
    KYRChecked() = default;
    KYRChecked (const T& v) : mValue (v), mValid (true) {}
    KYRChecked (T&& v) : mValue (std::move (v)), mValid (true) {}

    bool isValid() const noexcept { return mValid; }
    explicit operator bool() const noexcept { return mValid; }

    T& get()
    {
        if (! mValid)
            throwInvalid();
        return mValue;
    }

    const T& get() const
    {
        if (! mValid)
            throwInvalid();
        return mValue;
    }

    // A copy of the value, or the fallback when there is none. By value: a reference could name
    // the caller's temporary fallback, which dies at the end of the caller's statement.
    T valueOr (T fallback) const noexcept (std::is_nothrow_copy_constructible_v<T> && std::is_nothrow_move_constructible_v<T>)
    {
        return mValid ? mValue : std::move (fallback);
    }

    bool operator== (const KYRChecked& other) const
    {
        return mValid == other.mValid && (! mValid || mValue == other.mValue);
    }

private:
    [[noreturn]] static void throwInvalid() { throw std::runtime_error ("KYRChecked: value not valid"); }

    T mValue {};
    bool mValid = false;
};
