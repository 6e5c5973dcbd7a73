#pragma once
// Contrast for faint scans, applied to a paper image before it is shown:
// thin strokes of a 1-bit image are thickened (level 1 sideways by one
// pixel, level 2 also up and down), grey pixels of other images are
// darkened along a curve that keeps white white (level 2 more than 1).
// Level 0 leaves the image as it is.

#include <QImage>

namespace moheng::marking {

constexpr int MaxContrastLevel = 2;

void applyContrast(QImage &image, int level);

} // namespace moheng::marking
