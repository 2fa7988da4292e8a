#include "vector/KYRChecked.h"

#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <utility>

TEST (KYRChecked, DefaultIsInvalidAndThrowsOnGet)
{
    KYRChecked<float> c;
    EXPECT_FALSE (c.isValid());
    try
    {
        (void) c.get();
        FAIL() << "get() on an invalid value must throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "KYRChecked: value not valid");
    }
}

TEST (KYRChecked, CopiesKeepValueAndFlag)
{
    KYRChecked<std::string> a (std::string ("x"));
    auto b = a;
    ASSERT_TRUE (b.isValid());
    EXPECT_EQ (b.get(), "x");
    KYRChecked<std::string> invalid;
    auto c = invalid;
    EXPECT_FALSE (c.isValid());
    EXPECT_EQ (c.valueOr ("fallback"), "fallback");
}

// A result kept beyond the statement that passed a temporary fallback stays readable: with a
// returned reference it would name the destroyed temporary (AddressSanitizer reports the read).
TEST (KYRChecked, ValueOrResultOutlivesATemporaryFallback)
{
    static_assert (std::is_same_v<decltype (std::declval<const KYRChecked<std::string>&>().valueOr ("")), std::string>);
    const KYRChecked<std::string> invalid;
    const KYRChecked<std::string> valid (std::string (48, 'v'));
    const std::string& fromFallback = invalid.valueOr (std::string (48, 'f'));
    const std::string& fromValue = valid.valueOr (std::string (48, 'f'));
    EXPECT_EQ (fromFallback, std::string (48, 'f'));
    EXPECT_EQ (fromValue, std::string (48, 'v'));
}
