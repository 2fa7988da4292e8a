#pragma once
// Kaiser window and the modified Bessel function of order 0 it is built from. Shared by the
// sample-rate converter's filter design and the equaliser and compensation filters.

#include "vector/KYRArray.h"

#include <memory>

// I0(x) by its power series sum ((x/2)^k / k!)^2. The first 33 terms are always summed; for
// large arguments the series continues until further terms no longer change the sum, so the
// value stays accurate (it becomes +inf only where I0 itself exceeds the double range).
double besselI0 (double x);
float besselI0 (float x);

// n window values into w. Full window (oneSided false): symmetric, 1 in the middle.
// One-sided: the right half of a window of length 2n - 1, largest at w[0].
// Ratios are formed in the log domain when I0(beta) would overflow, so very large betas still
// give a finite window.
void kaiserWindow (double* w, unsigned n, double beta, bool oneSided);

// The same window, computed once per process for each (n, beta, oneSided) and shared read-only by
// every holder: equalisers of one length and shape (in one graph, in both graphs of an instance and
// in every instance) then keep a single copy. Thread-safe; call it at set-up, not per block. The
// cache keeps no window alive on its own: the last holder frees it.
std::shared_ptr<const KYRArray<double>> sharedKaiserWindow (unsigned n, double beta, bool oneSided);
