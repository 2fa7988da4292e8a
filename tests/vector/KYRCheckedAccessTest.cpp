/*
 * Checks that kyr::checkedAt returns usable references for valid indices and keys, and throws
 * std::out_of_range with one fixed text for arrays and another for maps. Failing calls go through
 * a helper that turns the exception into a string, so text and type are checked together.
 */
#include "vector/KYRCheckedAccess.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <unordered_map>

namespace
{
// Returns the message as a std::string because the exception object ends with its handler. Other
// exception types pass through and fail the test.
template <typename F>
std::string outOfRangeText (F&& access)
{
    try
    {
        access();
    }
    catch (const std::out_of_range& e)
    {
        return e.what();
    }
    return "no exception";
}
} // namespace

TEST (KYRCheckedAccess, ArrayIndexOutsideTheArrayThrowsTheFixedText)
{
    std::array<int, 3> values { 10, 20, 30 };
    EXPECT_EQ (kyr::checkedAt (values, 0), 10);
    EXPECT_EQ (kyr::checkedAt (values, 2u), 30);
    kyr::checkedAt (values, 1) = 21;
    EXPECT_EQ (values[1], 21);

    // 1 << 40 has zero low 32 bits, so an index narrowed to int would wrongly read element 0.
    for (const long long bad : { 3LL, -1LL, static_cast<long long> (1) << 40 })
        EXPECT_EQ (outOfRangeText ([&] { (void) kyr::checkedAt (values, bad); }), "invalid array<T, N> subscript") << bad;
    // An unsigned index must not wrap around into range.
    EXPECT_EQ (outOfRangeText ([&] { (void) kyr::checkedAt (values, static_cast<unsigned char> (3)); }),
               "invalid array<T, N> subscript");
}

TEST (KYRCheckedAccess, MissingMapKeyThrowsTheFixedText)
{
    const std::map<int, std::string> ordered { { 1, "one" } };
    std::unordered_map<std::string, int> hashed { { "a", 1 } };

    EXPECT_EQ (kyr::checkedAt (ordered, 1), "one");
    // Writes through the returned reference, then reads back with the container's own at().
    kyr::checkedAt (hashed, "a") = 5;
    EXPECT_EQ (hashed.at ("a"), 5);

    EXPECT_EQ (outOfRangeText ([&] { (void) kyr::checkedAt (ordered, 2); }), "invalid map<K, T> key");
    EXPECT_EQ (outOfRangeText ([&] { (void) kyr::checkedAt (hashed, "b"); }), "invalid map<K, T> key");
    EXPECT_EQ (hashed.size(), 1u) << "a failed lookup must not insert";
}
