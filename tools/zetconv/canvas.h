// Drawing for the tool's contact sheets: pasting pictures and a 5 x 7 font.
#ifndef ZETCONV_TOOL_CANVAS_H
#define ZETCONV_TOOL_CANVAS_H

#include <string>

#include "io.h"

namespace zct {

void FillRect(Image* img, int x, int y, int w, int h, uint8_t b, uint8_t g, uint8_t r);
// Pastes src at (x, y), clipped to the canvas.
void Paste(Image* dst, const Image& src, int x, int y);
// Text in upper case, `scale` pixels per font dot, white on the canvas.
void DrawText(Image* img, int x, int y, const std::string& text, int scale = 1);
int TextWidth(const std::string& text, int scale = 1);

}  // namespace zct

#endif
