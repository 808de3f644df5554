#pragma once
// Sixel images at the cursor: the data of a DCS ... q ... ST the program
// wrote, decoded and placed as a cell image where the cursor stands.

#include "vt/request.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {

// Decodes the sixel and places it at the cursor: drawn from the top-left
// cell with the cursor left alone while sixel display mode (DECSDM, 80) is
// on; otherwise the cursor ends right of the image when sixel-cursor-right
// (8452) is on, below it when not. Data that gives no image shows nothing;
// nothing is ever written to the program.
void show_sixel(VtTerminal& terminal, const request::Sixel& sixel);

}  // namespace marlinth::vt
