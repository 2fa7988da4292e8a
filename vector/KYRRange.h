#pragma once
// KYRRange<T>: an interval {start, end} passed by value; the input and output intervals of the linear
// mappings of the vector functions and of the frequency displays. end may be below start.

template <typename T>
struct KYRRange
{
    T start;
    T end;
};
