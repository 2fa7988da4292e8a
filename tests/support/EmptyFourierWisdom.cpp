// kyr_test_fft_wisdom <folder>: writes the two FFT wisdom files of the plug-in's layout holding no plans
// at all. The test programs point the plug-in's wisdom folder here (TestFourierWisdom.cpp): a processor
// built in a test then imports nothing, keeps FFTW's estimated plans, and neither reads nor measures
// wisdom in the user's cache folder.
#include "platform/FourierWisdom.h"

#include <fftw3.h>

#include <cstdio>
#include <filesystem>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kyr_test_fft_wisdom <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories (folder, error);
    const bool doubles = fftw_export_wisdom_to_filename (kyr::platform::fourierWisdomFile (folder, true).c_str()) != 0;
    const bool floats = fftwf_export_wisdom_to_filename (kyr::platform::fourierWisdomFile (folder, false).c_str()) != 0;
    return doubles && floats ? 0 : 1;
}
