#pragma once
// The outline drawings of the title display: for each amount control (Tube 2, Tape 7, Opto 13) one
// filled outline per value 0, 100 and 200, as one JSON text. The shapes are our own: a deterministic
// generator draws rows of glyph-like blobs (some with holes) to the required structure (the keys, the
// path grammar, 4, 5 and 8 sub-paths with 676, 690 and 730 numbers per path) and to the required size
// of the text (42,601 characters), so that the three outlines of a control match point for point and
// can be blended between values. They do not copy any existing artwork.

#include <string>

// {"2": {"0": path, "100": path, "200": path}, "7": {...}, "13": {...}}; a path is blank-separated
// tokens ending in a blank: "m x y", "c" with groups of six numbers, "l" with pairs, "z", all in
// absolute coordinates of the 404 x 376 display.
std::string generateTitleOutlines();
