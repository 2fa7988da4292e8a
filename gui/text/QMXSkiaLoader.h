#pragma once
// The one-time start-up of the drawing layer, run before the font tables are built and before the
// font collection registers its typefaces. (The library-folder and delay-load hooks of the Windows
// build have no counterpart here: the drawing layer is linked normally.)

namespace QMXSkiaLoader
{
// Initialises fontconfig once per process; later calls return the first call's result.
bool ensureStarted();
} // namespace QMXSkiaLoader
