#pragma once
// The outline document of the title display: the product's name in letters of the Inter variable
// font, split over the three amount controls ("QUEN" Tube 2, "FEL" Tape 7, "3 R7" Opto 13), each
// group inside its control's box, with one outline per control value 0, 100 and 200 taken from the
// font at weights 200, 400 and 900. The outlines of a group share one point structure, so they blend
// point by point; between neighbouring values the blend is the font's own intermediate weight.
// Generated at build time by generate_title_outlines.py.

#include <string>

// {"13": {"0": path, "100": path, "200": path}, "2": {...}, "7": {...}}; a path is blank-separated
// tokens, each followed by a blank: "m x y", "l x y", "c x1 y1 x2 y2 x y", "z", absolute coordinates
// of the 404 x 376 display, y down, numbers in hundredths without trailing zeros.
std::string generateTitleOutlines();
