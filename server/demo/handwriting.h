#pragma once
// Answer-region images that look like a scanned handwritten answer: the
// printed frame of the answer sheet with the question number, ruled lines
// or an essay grid, text drawn glyph by glyph in a CJK font with the size,
// angle, slant and baseline of every glyph slightly off, the odd crossed-out
// word, and scanner speckles. The page is thresholded to 1 bit, as scans
// are, and written as a group-4 TIFF by the shared TIFF writer.
//
// The font is looked up with fontconfig (any font that covers Chinese). When
// there is none, the glyphs are replaced by drawn strokes.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace moheng::server {

// The page being drawn: one byte per pixel, row after row; 0 is black ink,
// 255 paper. Strokes darken it by grey levels before it is thresholded.
struct GrayPage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    GrayPage() = default;
    GrayPage(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), 255) { }
    std::uint8_t *row(int y) { return pixels.data() + std::size_t(y) * std::size_t(width); }

    // The page as a scan: pixels darker than threshold become ink, in a
    // 1-bit image (bit 1 ink) at dpi; a null image when there are no pixels.
    QImage bilevel(std::uint8_t threshold = 128, int dpi = 200) const;
};

enum class SheetRuling { Lines, EssayGrid };

struct AnswerSheet
{
    int width = 2000;
    int height = 300;
    QString label; // printed at the top left of each block ("17.")
    QList<int> blocks; // heights of the stacked answer blocks; empty = one block
    SheetRuling ruling = SheetRuling::Lines;
    QStringList text; // per block: the answer, lines separated by '\n'
    quint32 seed = 1;
};

class HandwritingRenderer
{
public:
    HandwritingRenderer();
    ~HandwritingRenderer();
    HandwritingRenderer(const HandwritingRenderer &) = delete;
    HandwritingRenderer &operator=(const HandwritingRenderer &) = delete;

    // The font file in use; empty when strokes stand in for glyphs.
    QString fontFile() const;

    GrayPage renderPage(const AnswerSheet &sheet);
    // Printed text (type, not handwriting) with its pen origin at (x,
    // baseline); size in pixels. Returns the advance.
    double printText(GrayPage &page, const QString &text, double x, double baseline, double size);
    // renderPage, thresholded and encoded; empty on failure.
    QByteArray renderTiff(const AnswerSheet &sheet);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A font file with Chinese glyphs, found with fontconfig; empty when none.
QString findCjkFontFile();

} // namespace moheng::server
