#!/usr/bin/env python3
"""Builds the outline document of the title display: the product's name in letters of the Inter
variable font, one word part per amount control, each at three weights of the font.

The name "QUENFEL 3 R7" is split over three glyph groups: "QUEN" for Tube Amount (parameter 2),
"FEL" for Tape Amount (7) and "3 R7" for Opto Amount (13). Each group is drawn inside its own control's
box and holds one outline per control value: 0 at weight 200, 100 at weight 400, 200 at weight 900.
The instances of one variable font share their point structure, so the three outlines of a group
match point for point; Inter interpolates linearly between its masters at weights 100, 400 and 900,
so blending two neighbouring outlines gives the font's own intermediate weight.

Glyphs are set side by side by their advances (no kerning), scaled to a fixed cap height, centred on
their ink in the box. Quadratic segments become the cubic segments that trace the same curve.

Output: a C++ source defining generateTitleOutlines() (QMXTitleOutlines.h), which returns the JSON text
{"13": {"0": path, "100": path, "200": path}, "2": {...}, "7": {...}}; a path is blank-separated tokens,
each ending in a blank: "m x y", "l x y", "c x1 y1 x2 y2 x y", "z", absolute coordinates of the
404 x 376 display, y down, numbers in hundredths without trailing zeros. The output depends only on
the font: every run gives the same bytes.

usage: generate_title_outlines.py <Inter.var.ttf> <output.cpp>
"""

import json
import sys

from fontTools.pens.basePen import BasePen
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont

# parameter -> (text, box (x, y, width, height) in display coordinates, cap height in pixels).
# The boxes are the amount controls' bounds in the definition tables.
GROUPS = {
    "2": ("QUEN", (73, 12, 258, 56), 26.0),
    "7": ("FEL", (73, 88, 258, 57), 26.0),
    "13": ("3 R7", (90, 284, 224, 42), 20.0),
}

# control value -> weight of the font
MASTERS = {0: 200, 100: 400, 200: 900}


class OutlineText(BasePen):
    """Writes the path grammar above from pen calls, in display coordinates (y down)."""

    def __init__(self, glyphSet, transform):
        super().__init__(glyphSet)
        self.transform = transform
        self.tokens = []

    def point(self, p):
        scale, dx, baseline = self.transform
        for v in (dx + p[0] * scale, baseline - p[1] * scale):
            hundredths = round(v * 100)
            if hundredths < 0:
                raise ValueError("outline leaves the display: %r" % (v,))
            text = "%d.%02d" % divmod(hundredths, 100)
            self.tokens.append(text.rstrip("0").rstrip("."))

    def _moveTo(self, p):
        self.tokens.append("m")
        self.point(p)

    def _lineTo(self, p):
        self.tokens.append("l")
        self.point(p)

    def _curveToOne(self, p1, p2, p3):
        self.tokens.append("c")
        for p in (p1, p2, p3):
            self.point(p)

    def _qCurveToOne(self, p1, p2):
        # the cubic through the same curve: control points two thirds of the way to the quadratic's
        p0 = self._getCurrentPoint()
        c1 = (p0[0] + 2.0 * (p1[0] - p0[0]) / 3.0, p0[1] + 2.0 * (p1[1] - p0[1]) / 3.0)
        c2 = (p2[0] + 2.0 * (p1[0] - p2[0]) / 3.0, p2[1] + 2.0 * (p1[1] - p2[1]) / 3.0)
        self._curveToOne(c1, c2, p2)

    def _closePath(self):
        self.tokens.append("z")

    def _endPath(self):
        raise ValueError("open contour in a glyph")


class Instance:
    """The font at one weight: each character's decomposed outline and advance, in font units."""

    def __init__(self, font, weight):
        self.glyphSet = font.getGlyphSet(location={"wght": weight, "slnt": 0})
        self.cmap = font.getBestCmap()

    def glyph(self, char):
        glyph = self.glyphSet[self.cmap[ord(char)]]
        recording = DecomposingRecordingPen(self.glyphSet)
        glyph.draw(recording)
        return recording, glyph.width

    def inkBounds(self, text):
        """(xMin, xMax) of the text's outline points set side by side from 0."""
        xs = []
        advance = 0.0
        for char in text:
            recording, width = self.glyph(char)
            for _, args in recording.value:
                xs.extend(advance + x for x, _ in args if x is not None)
            advance += width
        return min(xs), max(xs)


def groupPath(instance, font, text, box, capHeight):
    x, y, width, height = box
    capUnits = font["OS/2"].sCapHeight
    scale = capHeight / capUnits
    inkMin, inkMax = instance.inkBounds(text)
    dx = x + width / 2.0 - (inkMin + inkMax) / 2.0 * scale
    baseline = y + height / 2.0 + capHeight / 2.0

    pen = OutlineText(instance.glyphSet, None)
    advance = 0.0
    for char in text:
        recording, glyphWidth = instance.glyph(char)
        pen.transform = (scale, dx + advance * scale, baseline)
        recording.replay(pen)
        advance += glyphWidth
    return " ".join(pen.tokens) + " "


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    fontPath, outputPath = sys.argv[1:]
    font = TTFont(fontPath)
    instances = {value: Instance(font, weight) for value, weight in MASTERS.items()}

    document = {}
    for parameter, (text, box, capHeight) in GROUPS.items():
        document[parameter] = {str(value): groupPath(instances[value], font, text, box, capHeight)
                               for value in sorted(MASTERS)}
    payload = json.dumps(document, sort_keys=True, separators=(",", ":"))

    with open(outputPath, "w", encoding="ascii", newline="\n") as out:
        out.write("// Generated by data/outlines/generate_title_outlines.py from the Inter variable font. Do not edit.\n")
        out.write('#include "data/outlines/QMXTitleOutlines.h"\n\n')
        out.write("std::string generateTitleOutlines()\n{\n    return R\"json(")
        out.write(payload)
        out.write(")json\";\n}\n")


if __name__ == "__main__":
    main()
