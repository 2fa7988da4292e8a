// kyr-fft-wisdom [folder]: measures the real FFT plans of every length the plug-in uses, in both
// precisions, and writes the wisdom files the plug-in imports at start into folder (default: the cache
// folder the plug-in reads, see FourierWisdom.h). Waits until done; exit status 0 on success.
#include "platform/FourierWisdom.h"

#include <cstdio>

int main (int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : kyr::platform::fourierWisdomFolder();
    std::printf ("kyr-fft-wisdom: measuring FFT plans into %s\n", folder.c_str());
    if (! kyr::platform::buildFourierWisdom (folder, kyr::platform::fourierWisdomSizes(), false))
    {
        std::fprintf (stderr, "kyr-fft-wisdom: failed (are fftw-wisdom and fftwf-wisdom installed?)\n");
        return 1;
    }
    return 0;
}
