#pragma once

#include <QIcon>

// Toolbar pictures drawn as plain shapes in the palette's button-text colour
// each time they are painted, so they stay readable in a dark palette as in
// a light one (the style's own media and close pictures are dark on every
// palette), and follow a palette changed while the program runs. A disabled
// button gets the palette's disabled text colour.
namespace glyphicon {

enum class Glyph
{
    Play, // a triangle pointing right
    Stop, // a square
    Exit, // a door with an arrow leaving it
    Page  // a blank page with a folded corner (New, where the desktop has no icon theme)
};

QIcon icon(Glyph glyph);

} // namespace glyphicon
