#pragma once
// The fourteen fonts of the GUI, addressed by QMXFontId: eleven instances of the variable text font
// (file A), the display font (file B) and three embedded fonts. Typefaces are made once per id on first
// use, from any thread; the font folder and the cache folder of the embedded fonts can be set before.

#include "definition/QMXParameterInfo.h"
#include "platform/canvas/QMXFontCollection.h"
#include "platform/canvas/QMXTypeface.h"

#include <memory>
#include <span>
#include <string>

namespace QMXFonts
{
using kyr::canvas::QMXTypefaceRef;
using kyr::canvas::QMXVariation;

// Family names of ids 0..13; any other id gets id 0's.
const std::string& familyName (int fontId);

// Folder holding ".textv.1" (A) and ".text2v.1" (B); by default the installed data folder. Takes effect
// only before the first typeface of A or B is made.
void setFontFolder (const std::string& folder);
std::string getFontFolder();
// Folder the embedded fonts are written to for paragraph layout; by default the user's cache folder.
void setCacheFolder (const std::string& folder);

// Shared typeface of the id (ids 3, 4 and 5 share one); empty when its font file is missing.
QMXTypefaceRef typefaceForFontId (int fontId);
// File A with the three coordinates. A wdth the font lacks becomes a horizontal scale of wdth / 100.
QMXTypefaceRef loadVariableTypeface (float wght, float wdth, float slnt);
// The typeface itself for an empty list, else a clone at the coordinates (axes it lacks are ignored).
QMXTypefaceRef applyVariations (const QMXTypefaceRef& typeface, std::span<const QMXVariation> coordinates);
// The paragraph font collection, built once on first use.
std::shared_ptr<const kyr::canvas::QMXFontCollection> getFontCollection();
} // namespace QMXFonts
