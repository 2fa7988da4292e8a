#include "vector/KYRChecked.h"

#include <gtest/gtest.h>
#include <string>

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
