#!/usr/bin/env python3
"""Builds the three embedded fonts (S: symbols and numbers, TrueType; P: plug-in symbols, CFF;
C: a Latin display face, CFF) and a C++ source holding them as byte blocks.

Letter and digit outlines come from the Inter variable fonts (default instance, SIL OFL 1.1, see
OFL.txt beside this script); icons are drawn here from lines and arcs. The output depends only on the
input fonts: timestamps are fixed and tables are written in a fixed order, so every run gives the same
bytes.

usage: generate_fonts.py <Inter.var.ttf> <InterDisplay.var.ttf> <output folder>
"""

import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.pens.recordingPen import DecomposingRecordingPen, RecordingPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont

FIXED_TIME = 3786825600  # 2020-01-01, seconds since 1904 (the head table's epoch)
UPEM = 2048

ASCII = [chr(c) for c in range(0x21, 0x7F)]
EXTRA = ["\u00b0", "\u2206"]  # degree, increment

UNIT_MARKS = [("dB/Oct", 0), ("kHz", 1), ("Hz", 2), ("dB", 3), ("%", 4), ("s", 5), ("ms", 6)]

S_RANGES = [(0xE100, 0xE23B), (0xE800, 0xE80D), (0xE906, 0xE907), (0xEB00, 0xEB06), (0xEC00, 0xEC06)]


class Source:
    """Outlines of one input font, scaled to UPEM units."""

    def __init__(self, path):
        self.font = TTFont(path)
        self.glyphSet = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()
        self.scale = UPEM / self.font["head"].unitsPerEm

    def record(self, char, transform=(1, 0, 0, 1, 0, 0)):
        """Returns (recording, advance) of the character's glyph, decomposed and transformed."""
        name = self.cmap[ord(char)]
        glyph = self.glyphSet[name]
        rec = DecomposingRecordingPen(self.glyphSet)
        glyph.draw(rec)
        a, b, c, d, e, f = transform
        s = self.scale
        out = RecordingPen()
        rec.replay(TransformPen(out, (a * s, b * s, c * s, d * s, e, f)))
        return out, glyph.width * s * a


def rounded(rec):
    """Rounds every point (TrueType needs integers; rounding here keeps CFF bytes stable too)."""
    out = RecordingPen()
    for op, args in rec.value:
        out.value.append((op, tuple((round(x), round(y)) for x, y in args)))
    return out


# --- simple drawn shapes (y up, UPEM units) -------------------------------------------------------

def polygon(pen, pts):
    pen.moveTo(pts[0])
    for p in pts[1:]:
        pen.lineTo(p)
    pen.closePath()


def rect(pen, x0, y0, x1, y1):
    polygon(pen, [(x0, y0), (x0, y1), (x1, y1), (x1, y0)])


def circle(pen, cx, cy, r, clockwise=True, n=16):
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n * (-1 if clockwise else 1)
        pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    polygon(pen, pts)


def ring(pen, cx, cy, r, w):
    circle(pen, cx, cy, r, True)
    circle(pen, cx, cy, r - w, False)


def bar(pen, x0, y0, x1, y1, w):
    """A stroke of width w from (x0, y0) to (x1, y1) as a quadrilateral."""
    dx, dy = x1 - x0, y1 - y0
    n = math.hypot(dx, dy) or 1
    ox, oy = -dy / n * w / 2, dx / n * w / 2
    polygon(pen, [(x0 + ox, y0 + oy), (x1 + ox, y1 + oy), (x1 - ox, y1 - oy), (x0 - ox, y0 - oy)])


def arrow(pen, pointsLeft):
    """A triangle whose tip is on the left (pointsLeft) or on the right."""
    s = 1 if pointsLeft else -1
    polygon(pen, [(700 - 450 * s, 700), (700 + 350 * s, 1250), (700 + 350 * s, 150)][:: -s])


def icon(cp, pen):
    """Icons of the code points the GUI draws; every other private-use code point gets a small
    distinct mark (a dot row whose length follows the code point) so that it is never empty."""
    if cp == 0xE104:  # play / forward triangle
        polygon(pen, [(300, 150), (300, 1250), (1150, 700)])
    elif cp == 0xE113:  # minus: the toggle of an open section
        rect(pen, 200, 620, 1200, 780)
    elif cp == 0xE114:  # plus: the toggle of a closed section
        rect(pen, 620, 200, 780, 1200); rect(pen, 200, 620, 620, 780); rect(pen, 780, 620, 1200, 780)
    elif cp == 0xE118:  # power ring
        ring(pen, 700, 650, 500, 140); rect(pen, 630, 700, 770, 1300)
    elif 0xE11B <= cp <= 0xE120:  # chevrons and arrows in six directions
        k = cp - 0xE11B
        angle = k * math.pi / 3
        cx, cy, r = 700, 700, 450
        tip = (cx + r * math.cos(angle), cy + r * math.sin(angle))
        a1 = (cx + r * math.cos(angle + 2.4), cy + r * math.sin(angle + 2.4))
        a2 = (cx + r * math.cos(angle - 2.4), cy + r * math.sin(angle - 2.4))
        bar(pen, a1[0], a1[1], tip[0], tip[1], 150); bar(pen, tip[0], tip[1], a2[0], a2[1], 150)
    elif cp in (0xE207, 0xE208):  # up / down triangle
        polygon(pen, [(200, 300), (700, 1100), (1200, 300)] if cp == 0xE207 else
                [(200, 1100), (1200, 1100), (700, 300)])
    elif cp == 0xE238:  # gear-like ring with spokes
        ring(pen, 700, 700, 380, 130)
        for k in range(6):
            t = k * math.pi / 3
            bar(pen, 700 + 380 * math.cos(t), 700 + 380 * math.sin(t),
                700 + 560 * math.cos(t), 700 + 560 * math.sin(t), 160)
    elif cp in (0xE23A, 0xE23B):  # hamburger / dots
        if cp == 0xE23A:
            for y in (300, 650, 1000):
                rect(pen, 200, y, 1200, y + 120)
        else:
            for x in (300, 700, 1100):
                circle(pen, x, 700, 110)
    elif cp in (0xE80C, 0xE80D):  # link / lock-ish rings
        ring(pen, 520, 700, 300, 110); ring(pen, 880, 700, 300, 110)
    elif cp == 0xE906:  # dismiss cross
        bar(pen, 250, 250, 1150, 1150, 170); bar(pen, 250, 1150, 1150, 250, 170)
    elif cp == 0xE907:  # default mark: filled diamond
        polygon(pen, [(700, 150), (250, 700), (700, 1250), (1150, 700)])
    elif cp in (0xE110, 0xE111):  # undo / redo: a hooked arrow
        left = cp == 0xE110
        s = -1 if left else 1
        bar(pen, 700 - 400 * s, 600, 700 + 300 * s, 600, 140)
        bar(pen, 700 + 300 * s, 600, 700 + 300 * s, 1000, 140)
        polygon(pen, [(700 - 550 * s, 600), (700 - 300 * s, 850), (700 - 300 * s, 350)][:: s])
    elif cp in (0xE80A, 0xE80B):  # previous / next preset
        arrow(pen, cp == 0xE80A)
    else:
        n = 1 + cp % 5
        for i in range(n):
            circle(pen, 250 + i * 230, 300 + 90 * ((cp >> 3) % 8), 90, n=8)


def check_mark(pen):
    bar(pen, 200, 700, 550, 300, 170); bar(pen, 550, 300, 1200, 1200, 170)


def flat(pen):
    rect(pen, 300, 150, 420, 1400); ring(pen, 520, 450, 300, 120)


def sharp(pen):
    rect(pen, 450, 100, 560, 1300); rect(pen, 840, 150, 950, 1350)
    bar(pen, 250, 500, 1150, 650, 130); bar(pen, 250, 900, 1150, 1050, 130)


# --- font assembly --------------------------------------------------------------------------------

class Glyphs:
    def __init__(self):
        self.order = [".notdef"]
        self.recs = {".notdef": RecordingPen()}
        self.advance = {".notdef": 1000}
        self.cmap = {}

    def add(self, name, rec, advance, cp=None):
        if name not in self.recs:
            self.order.append(name)
        self.recs[name] = rounded(rec)
        self.advance[name] = round(advance)
        if cp is not None:
            self.cmap[cp] = name

    def drawn(self, name, draw, advance, cp=None):
        rec = RecordingPen()
        draw(rec)
        self.add(name, rec, advance, cp)


def glyph_name(char):
    return "uni%04X" % ord(char)


def build(glyphs, family, isTTF, fea, capHeight, path):
    fb = FontBuilder(UPEM, isTTF=isTTF)
    fb.setupGlyphOrder(glyphs.order)
    fb.setupCharacterMap(glyphs.cmap)
    metrics = {}
    if isTTF:
        ttGlyphs = {}
        for name in glyphs.order:
            pen = TTGlyphPen(None)
            glyphs.recs[name].replay(pen)
            ttGlyphs[name] = pen.glyph()
        fb.setupGlyf(ttGlyphs)
        glyf = fb.font["glyf"]
        for name in glyphs.order:
            metrics[name] = (glyphs.advance[name], getattr(glyf[name], "xMin", 0))
    else:
        charStrings = {}
        for name in glyphs.order:
            pen = T2CharStringPen(glyphs.advance[name], None)
            glyphs.recs[name].replay(pen)
            charStrings[name] = pen.getCharString()
            bounds = BoundsPen(None)
            glyphs.recs[name].replay(bounds)
            metrics[name] = (glyphs.advance[name], round(bounds.bounds[0]) if bounds.bounds else 0)
        fb.setupCFF(family, {"FullName": family, "FamilyName": family}, charStrings, {})
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=1984, descent=-494)
    fb.setupNameTable({"familyName": family, "styleName": "Regular",
                       "uniqueFontIdentifier": family + " generated", "psName": family,
                       "version": "Version 1.000",
                       "licenseDescription": "Outlines derived from Inter, SIL Open Font License 1.1"})
    fb.setupOS2(sTypoAscender=1984, sTypoDescender=-494, sTypoLineGap=0, usWinAscent=1984,
                usWinDescent=494, sxHeight=1118, sCapHeight=capHeight, version=4,
                achVendID="KYRG")
    fb.setupPost()
    fb.updateHead(created=FIXED_TIME, modified=FIXED_TIME)
    if fea:
        addOpenTypeFeaturesFromString(fb.font, fea)
    fb.font.recalcTimestamp = False
    fb.save(path)


def font_s(inter):
    g = Glyphs()
    g.drawn("space", lambda p: None, 560, 0x20)
    g.drawn("thinspace", lambda p: None, 300, 0x2009)
    for ch in ASCII + EXTRA:
        rec, adv = inter.record(ch)
        g.add(glyph_name(ch), rec, adv, ord(ch))
    g.drawn("flat", flat, 1000, 0x266D)
    g.drawn("sharp", sharp, 1200, 0x266F)
    g.drawn("check", check_mark, 1400, 0x2714)
    # digit alternates: tabular (all as wide as the widest digit) and narrow (ss10)
    digits = [glyph_name(str(d)) for d in range(10)]
    widest = max(inter.record(str(d))[1] for d in range(10))
    for d in range(10):
        rec, adv = inter.record(str(d))
        shift = (widest - adv) / 2
        tnum, _ = inter.record(str(d), (1, 0, 0, 1, shift, 0))
        g.add(glyph_name(str(d)) + ".tnum", tnum, widest)
        narrow, nadv = inter.record(str(d), (0.78, 0, 0, 1, 0, 0))
        g.add(glyph_name(str(d)) + ".ss10", narrow, nadv)
    # unit marks: the unit's letters as a small group; set 0 full size, set 1 small, set 2 smaller
    for text, k in UNIT_MARKS:
        for base, scale in ((0xE800, 0.86), (0xEB00, 0.72), (0xEC00, 0.6)):
            rec = RecordingPen()
            x = 0
            for ch in text:
                part, adv = inter.record(ch, (scale, 0, 0, scale, x, 0))
                part.replay(rec)
                x += adv
            g.add("uni%04X" % (base + k), rec, x + 60, base + k)
    for text, cp in (("BPM", 0xE808), ("x", 0xE809)):
        rec = RecordingPen()
        x = 0
        for ch in text:
            part, adv = inter.record(ch, (0.86, 0, 0, 0.86, x, 0))
            part.replay(rec)
            x += adv
        g.add("uni%04X" % cp, rec, x + 60, cp)
    for lo, hi in S_RANGES:
        for cp in range(lo, hi + 1):
            if cp not in g.cmap:
                g.drawn("uni%04X" % cp, lambda p, cp=cp: icon(cp, p), 1400, cp)
    fea = """
languagesystem DFLT dflt;
languagesystem latn dflt;
feature tnum { sub [%s] by [%s]; } tnum;
feature ss10 { sub [%s] by [%s]; } ss10;
feature kern {
  pos uni0031 uni0031 -180;
  pos uni0041 uni0056 -160;
  pos uni0056 uni0041 -160;
  pos uni0054 uni006F -200;
  pos uni0037 uni002E -150;
} kern;
""" % (" ".join(digits), " ".join(d + ".tnum" for d in digits),
       " ".join(digits), " ".join(d + ".ss10" for d in digits))
    return g, fea


def symbol_p(k, pen):
    shapes = [
        lambda: circle(pen, 700, 700, 550),
        lambda: rect(pen, 200, 200, 1200, 1200),
        lambda: polygon(pen, [(150, 200), (700, 1250), (1250, 200)]),
        lambda: polygon(pen, [(700, 150), (200, 700), (700, 1250), (1200, 700)]),
        lambda: ring(pen, 700, 700, 550, 160),
        lambda: (bar(pen, 200, 200, 1200, 1200, 220), bar(pen, 200, 1200, 1200, 200, 220)),
        lambda: polygon(pen, [(700 + 550 * math.cos(math.pi / 2 + i * 4 * math.pi / 5),
                                700 + 550 * math.sin(math.pi / 2 + i * 4 * math.pi / 5)) for i in range(5)]),
        lambda: (circle(pen, 450, 700, 250), circle(pen, 950, 700, 250)),
    ]
    shapes[k]()


def font_p():
    g = Glyphs()
    g.drawn("space", lambda p: None, 560, 0x20)
    for k, ch in enumerate("ABCDEFGa"):
        g.drawn(glyph_name(ch), lambda p, k=k: symbol_p(k, p), 1400, ord(ch))
    return g


def font_c(display):
    g = Glyphs()
    g.drawn("space", lambda p: None, 520, 0x20)
    for ch in ASCII:
        rec, adv = display.record(ch)
        g.add(glyph_name(ch), rec, adv, ord(ch))
    return g


def write_source(blocks, path):
    lines = ["// Generated by data/fonts/generate_fonts.py: the embedded fonts as byte blocks.",
             "#include \"data/fonts/QMXEmbeddedFonts.h\"", "", "namespace kyr::fonts", "{"]
    for name, data in blocks:
        lines.append("alignas (16) static const unsigned char %sBytes[%d] = {" % (name, len(data)))
        for i in range(0, len(data), 24):
            lines.append("    " + ",".join(str(b) for b in data[i:i + 24]) + ",")
        lines.append("};")
        lines.append("std::span<const std::uint8_t> %s() noexcept { return { %sBytes, sizeof (%sBytes) }; }"
                     % (name, name, name))
        lines.append("")
    lines.append("} // namespace kyr::fonts")
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    inter, display, out = Source(sys.argv[1]), Source(sys.argv[2]), sys.argv[3]
    os.makedirs(out, exist_ok=True)
    s, fea = font_s(inter)
    build(s, "KyrSymbolsS", True, fea, 1490, os.path.join(out, "KyrSymbolsS.ttf"))
    build(font_p(), "KyrPluginSymbolsP", False, None, 1400, os.path.join(out, "KyrPluginSymbolsP.otf"))
    build(font_c(display), "KyrDisplayC", False, None, 1490, os.path.join(out, "KyrDisplayC.otf"))
    blocks = []
    for name, file in (("fontS", "KyrSymbolsS.ttf"), ("fontP", "KyrPluginSymbolsP.otf"), ("fontC", "KyrDisplayC.otf")):
        with open(os.path.join(out, file), "rb") as f:
            blocks.append((name, f.read()))
    write_source(blocks, os.path.join(out, "QMXEmbeddedFontData.cpp"))


if __name__ == "__main__":
    main()
