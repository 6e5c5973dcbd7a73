#pragma once
// Writes a 1-bit page as a TIFF file in memory with CCITT group-4
// compression, the format answer-region images travel in.

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace moheng::server {

// One byte per pixel, row after row; 0 is black ink, anything else paper.
struct GrayPage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    GrayPage() = default;
    GrayPage(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), 255) { }
    std::uint8_t *row(int y) { return pixels.data() + std::size_t(y) * std::size_t(width); }
};

// Pixels darker than threshold become black. An empty array when libtiff
// fails (it then says why on stderr).
QByteArray encodeG4Tiff(const GrayPage &page, std::uint8_t threshold = 128, int dpi = 200);

} // namespace moheng::server
