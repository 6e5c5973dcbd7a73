/*
 * Renders synthetic scanned answer pages into a GrayPage. The renderer loads one CJK font through
 * fontconfig and FreeType at construction. renderPage then draws each block of a sheet: a printed
 * frame, the label on the first block, handwriting on ruled lines or in an essay grid, and finally
 * scan speckle. Every random choice comes from one Random seeded with the sheet's seed, so on a
 * given build and font a sheet renders identically each time. Without a usable font, glyph falls
 * back to drawn strokes. bilevel and renderTiff turn the grey page into a 1-bit QImage or a
 * group-4 TIFF.
 */
#include "server/demo/handwriting.h"

#include "image/tiffcodec.h"
#include "server/serverlog.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <random>

namespace moheng::server {

namespace {

constexpr std::uint8_t Ink = 0;
// The grey used for lined-paper rules and grid cells; the answer-box frames are drawn with Ink
// instead.
constexpr std::uint8_t PrintedRule = 110; // light printed lines: broken once thresholded

struct FontChoice
{
    QString file;
    int index = 0;
};

// Lists the fonts that cover zh-cn and keeps the one with the lowest path, then the lowest face
// index. It returns an empty choice when fontconfig or the list fails, or when nothing matches.
FontChoice findCjkFont()
{
    FcConfig *config = FcInitLoadConfigAndFonts();
    if (!config)
        return {};
    FcPattern *pattern = FcPatternCreate();
    FcLangSet *languages = FcLangSetCreate();
    FcLangSetAdd(languages, reinterpret_cast<const FcChar8 *>("zh-cn"));
    FcPatternAddLangSet(pattern, FC_LANG, languages);
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet *fonts = FcFontList(config, pattern, objects);
    // The same font on every run: the lowest file name and face index.
    FontChoice best;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8 *file = nullptr;
        int index = 0;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        // A font without an index entry keeps face index 0.
        FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
        const QString path = QFile::decodeName(reinterpret_cast<const char *>(file));
        if (best.file.isEmpty() || path < best.file || (path == best.file && index < best.index))
            best = {path, index};
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcLangSetDestroy(languages);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return best;
}

// A Mersenne Twister behind a few helpers: integer is inclusive at both ends, real spans [low,
// high), and chance(p) is true with probability p.
class Random
{
public:
    explicit Random(quint32 seed) : m_engine(seed) { }
    double real(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(m_engine);
    }
    int integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }
    bool chance(double p) { return real(0, 1) < p; }

private:
    std::mt19937 m_engine;
};

// Only ever darkens, so overlapping strokes never lighten one another; coordinates off the page
// are ignored.
void darken(GrayPage &page, int x, int y, std::uint8_t value)
{
    if (x < 0 || y < 0 || x >= page.width || y >= page.height)
        return;
    std::uint8_t &pixel = page.pixels[size_t(y) * size_t(page.width) + size_t(x)];
    pixel = std::min(pixel, value);
}

// Stamps a disk with a 0.5 tolerance on the squared radius. Radius 0.4 stamps just the centre
// pixel, and radius 1.2 stamps the centre plus its four direct neighbours.
void dot(GrayPage &page, double cx, double cy, double radius, std::uint8_t value)
{
    const int r = int(std::ceil(radius));
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            if (dx * dx + dy * dy <= radius * radius + 0.5)
                darken(page, int(std::lround(cx)) + dx, int(std::lround(cy)) + dy, value);
        }
    }
}

// A pen stroke: disks stamped along the segment.
void stroke(GrayPage &page, double x0, double y0, double x1, double y1, double width, std::uint8_t value)
{
    // About one disk per pixel of length; a zero-length segment still stamps at its point.
    const double length = std::hypot(x1 - x0, y1 - y0);
    const int steps = std::max(1, int(length));
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        dot(page, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, value);
    }
}

// A printed straight line, horizontal or vertical, with scan drop-outs.
void printedLine(GrayPage &page, Random &random, int x0, int y0, int x1, int y1, int thickness, double slope,
    std::uint8_t value, double dropout)
{
    // Horizontal exactly when y0 == y1; otherwise the line runs down from y0 to y1 at x0.
    // Thickness extends down or to the right.
    const bool horizontal = y0 == y1;
    const int from = horizontal ? x0 : y0;
    const int to = horizontal ? x1 : y1;
    int gap = 0;
    for (int s = from; s <= to; ++s) {
        if (gap > 0) {
            --gap;
            continue;
        }
        // Each pixel starts a skipped gap of 1–6 pixels with probability dropout / 8, e.g. 1/32
        // for 0.25. With dropout 0 no random number is drawn, so solid frames do not shift the
        // rest of the page's randomness.
        if (dropout > 0 && random.chance(dropout / 8))
            gap = random.integer(1, 6);
        for (int t = 0; t < thickness; ++t) {
            if (horizontal)
                darken(page, s, y0 + int(std::lround(slope * s)) + t, value);
            else
                darken(page, x0 + t + int(std::lround(-slope * s)), s, value);
        }
    }
}

} // namespace

// Repeats the font search and returns only the path; no face is loaded.
QString findCjkFontFile()
{
    return findCjkFont().file;
}

// Owns the FreeType library and face; fontFile stays empty when no face was loaded.
struct HandwritingRenderer::Private
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    QString fontFile;

    // Glyph placement of one written character, for crossing words out.
    struct Placed
    {
        // Horizontal span of one written glyph and a height about mid-letter (0.38 of the size
        // above the baseline), where a strike-through passes.
        double left, right, middle;
    };

    // The face is released before the library that created it.
    ~Private()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    // Any failure leaves face null, which switches glyph to strokesGlyph for every later
    // character.
    void load()
    {
        const FontChoice font = findCjkFont();
        if (font.file.isEmpty() || FT_Init_FreeType(&library) != 0)
            return;
        if (FT_New_Face(library, QFile::encodeName(font.file).constData(), font.index, &face) != 0) {
            face = nullptr;
            return;
        }
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        fontFile = font.file;
    }

    // Draws one character with its pen origin at (x, baseline); returns the
    // advance. angle in radians, slant as a shear factor, ink 0..1.
    double glyph(GrayPage &page, Random &random, char32_t character, double x, double baseline, double size,
        double angle, double slant, double ink, double weight)
    {
        if (!face)
            return strokesGlyph(page, random, character, x, baseline, size, weight);
        const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(character));
        // A character the font lacks draws nothing and advances half the size.
        if (index == 0)
            return size * 0.5;
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(4.0, size)));
        // The 16.16 fixed-point matrix is a rotation by angle applied after a shear by slant: R ·
        // [[1, slant], [0, 1]].
        const double c = std::cos(angle), s = std::sin(angle);
        FT_Matrix matrix;
        matrix.xx = FT_Fixed(c * 0x10000);
        matrix.xy = FT_Fixed((c * slant - s) * 0x10000);
        matrix.yx = FT_Fixed(s * 0x10000);
        matrix.yy = FT_Fixed((s * slant + c) * 0x10000);
        // The fractional part of x goes to FreeType as a 26.6 offset, so glyphs keep sub-pixel
        // spacing while the bitmap lands on an integer column.
        const double originX = std::floor(x);
        FT_Vector delta{FT_Pos((x - originX) * 64), 0};
        FT_Set_Transform(face, &matrix, &delta);
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
            return size * 0.5;
        FT_GlyphSlot slot = face->glyph;
        // Widens the outline by weight pixels (26.6 units) to vary the pen pressure.
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE && weight > 0)
            FT_Outline_Embolden(&slot->outline, FT_Pos(weight * 64));
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            return size * 0.5;
        const FT_Bitmap &bitmap = slot->bitmap;
        const int left = int(originX) + slot->bitmap_left;
        // bitmap_top counts upward from the baseline, so it is subtracted to get the page row.
        const int top = int(std::lround(baseline)) - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const unsigned char *line = bitmap.buffer + qptrdiff(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                if (line[column] == 0)
                    continue;
                // Coverage scaled by ink sets the grey: full coverage at ink 0.8 gives 255 − 204 =
                // 51.
                darken(page, left + int(column), top + int(row),
                    std::uint8_t(255 - std::lround(line[column] * ink)));
            }
        }
        // The advance includes weight because emboldening widened the glyph.
        return slot->advance.x / 64.0 + weight;
    }

    // Without a CJK font: a few pen strokes in the character's box, so the
    // page still reads as writing.
    double strokesGlyph(GrayPage &page, Random &random, char32_t character, double x, double baseline,
        double size, double weight)
    {
        // ASCII and ideographic spaces leave a gap of 0.6 of the size without drawing.
        if (character == U' ' || character == U'\u3000')
            return size * 0.6;
        const double width = character < 0x80 ? size * 0.55 : size * 0.9;
        // ASCII characters get a narrower box and 1–2 strokes; other characters get 3–6, each
        // stroke mostly horizontal or mostly vertical.
        const int count = character < 0x80 ? random.integer(1, 2) : random.integer(3, 6);
        for (int i = 0; i < count; ++i) {
            const double ax = x + random.real(0.05, 0.9) * width,
                         ay = baseline - random.real(0.1, 0.9) * size;
            const bool horizontal = random.chance(0.5);
            const double bx
                = horizontal ? ax + random.real(0.2, 0.7) * width : ax + random.real(-0.15, 0.15) * width;
            const double by
                = horizontal ? ay + random.real(-0.1, 0.1) * size : ay + random.real(0.2, 0.6) * size;
            stroke(page, ax, ay, bx, by, std::max(2.0, weight * 2), Ink);
        }
        return width + size * 0.1;
    }

    // One line of handwriting starting at x on a baseline that follows the
    // page's skew; wraps are the caller's. Returns the placed glyphs.
    QList<Placed> writeLine(GrayPage &page, Random &random, const QString &text, double x, double baseline,
        double limit, double skew, double size, qsizetype *consumed)
    {
        QList<Placed> placed;
        const double slant = random.real(0.05, 0.22);
        const double lineAngle = random.real(-0.012, 0.012);
        double pen = x;
        // Size and height wander from glyph to glyph instead of jumping.
        double scale = random.real(0.94, 1.06);
        double drift = 0;
        const QList<uint> characters = text.toUcs4();
        *consumed = characters.size();
        for (qsizetype i = 0; i < characters.size(); ++i) {
            const char32_t character = characters[i];
            // The limit is tested before each glyph, so the last glyph may pass it by up to its
            // own advance. consumed counts UCS-4 code points, the unit ruledBlock uses to cut the
            // remaining text.
            if (pen > limit) {
                *consumed = i;
                break;
            }
            scale = std::clamp(scale + random.real(-0.05, 0.05), 0.88, 1.1);
            drift = std::clamp(drift + random.real(-1.5, 1.5), -5.0, 5.0);
            const double glyphSize = size * scale;
            // Height is the wandering drift plus the line's own tilt over the distance written;
            // the page skew is added against the absolute pen x.
            const double lift = drift + (pen - x) * lineAngle;
            const double base = baseline + skew * pen + lift;
            const double advance
                = glyph(page, random, character, pen, base, glyphSize, lineAngle + random.real(-0.07, 0.07),
                    slant, random.real(0.78, 1.0), glyphSize * random.real(0.02, 0.045));
            // Spaces are not recorded, so a strike-through starts and ends on written glyphs.
            if (character != U' ')
                placed.append({pen, pen + advance, base - glyphSize * 0.38});
            // Spacing jitters between 0.9 and 1.08 of the advance, plus up to 0.08 of the size.
            pen += advance * random.real(0.9, 1.08) + size * random.real(0.0, 0.08);
        }
        return placed;
    }

    void crossOut(GrayPage &page, Random &random, const QList<Placed> &placed)
    {
        // Needs at least four glyphs. first falls in 0..size − 3, and last is 1–3 glyphs further,
        // clamped: with 5 glyphs, first ≤ 2 and last ≤ 4.
        if (placed.size() < 4)
            return;
        const int first = random.integer(0, int(placed.size()) - 3);
        const int last = std::min(int(placed.size()) - 1, first + random.integer(1, 3));
        const double x0 = placed[first].left - 4, x1 = placed[last].right + 4;
        const int passes = random.integer(1, 2);
        for (int pass = 0; pass < passes; ++pass) {
            // A wavering line in 12-pixel segments; a second pass runs 7 pixels lower.
            double y = placed[first].middle + random.real(-5, 5) + pass * 7;
            for (double x = x0; x < x1; x += 12) {
                const double nextY = y + random.real(-2.5, 2.5);
                stroke(page, x, y, std::min(x + 12, x1), nextY, 3.2, Ink);
                y = nextY;
            }
        }
    }

    void printedLabel(GrayPage &page, Random &random, const QString &label, double x, double baseline)
    {
        double pen = x;
        for (const char32_t character : label.toUcs4())
            pen += glyph(page, random, character, pen, baseline, 34, 0, 0, 1, 0.6);
    }

    void ruledBlock(GrayPage &page, Random &random, int top, int height, const QString &text, double skew)
    {
        // Rules start 100 pixels below the block top and stop 16 above its bottom: a height of 300
        // with spacing 70 gives rules at +100, +170 and +240.
        const int spacing = random.integer(68, 78);
        const int firstRule = top + 100;
        QList<int> rules;
        for (int y = firstRule; y < top + height - 16; y += spacing)
            rules.append(y);
        for (int y : rules)
            printedLine(page, random, 40, y, page.width - 40, y, 2, skew, PrintedRule, 0.25);
        if (rules.isEmpty())
            rules.append(top + height - 20);
        const double size = random.real(40, 48);
        const double limit = page.width - 90;
        int rule = 0;
        const QStringList paragraphs = text.split(QLatin1Char('\n'));
        for (const QString &paragraph : paragraphs) {
            QString rest = paragraph;
            double x = 100 + random.real(0, 40);
            // Each paragraph starts on a fresh rule, indented 100–140 pixels, and continues at
            // 60–80. Text left over when the rules run out is dropped.
            while (!rest.isEmpty() && rule < rules.size()) {
                // Write what fits, then go on on the next rule.
                qsizetype consumed = 0;
                const QList<Placed> placed = writeLine(
                    page, random, rest, x, rules[rule] - random.real(6, 12), limit, skew, size, &consumed);
                if (random.chance(0.12))
                    crossOut(page, random, placed);
                const QList<uint> characters = rest.toUcs4();
                rest
                    = QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()) + consumed,
                        characters.size() - consumed);
                x = 60 + random.real(0, 20);
                ++rule;
            }
        }
    }

    void gridBlock(GrayPage &page, Random &random, int top, int height, const QString &text)
    {
        const int cell = 76, gap = 22, left = 60;
        // For a width of 2480: (2480 − 120) / 76 = 31 columns. A height of 1200 gives (1200 − 90)
        // / 98 = 11 rows.
        const int columns = (page.width - 2 * left) / cell;
        const int rows = (height - 90) / (cell + gap);
        for (int r = 0; r < rows; ++r) {
            const int y = top + 80 + r * (cell + gap);
            printedLine(page, random, left, y, left + columns * cell, y, 2, 0, PrintedRule, 0.15);
            printedLine(
                page, random, left, y + cell, left + columns * cell, y + cell, 2, 0, PrintedRule, 0.15);
            for (int c = 0; c <= columns; ++c)
                printedLine(
                    page, random, left + c * cell, y, left + c * cell, y + cell, 2, 0, PrintedRule, 0.15);
        }
        // One character per cell; a paragraph starts two cells in.
        int r = 0, c = 2;
        for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
            for (const char32_t character : paragraph.toUcs4()) {
                // Wraps to column 0 of the next row. The first character past the last row ends
                // the whole block.
                if (c >= columns) {
                    c = 0;
                    ++r;
                }
                if (r >= rows)
                    return;
                const double size = cell * random.real(0.62, 0.74);
                const double x = left + c * cell + (cell - size) / 2 + random.real(-4, 4);
                const double baseline
                    = top + 80 + r * (cell + gap) + cell * 0.5 + size * 0.4 + random.real(-4, 4);
                glyph(page, random, character, x, baseline, size, random.real(-0.08, 0.08),
                    random.real(0.0, 0.12), random.real(0.8, 1.0), size * random.real(0.02, 0.045));
                ++c;
            }
            // Every paragraph, even an empty one, moves down a row.
            ++r;
            c = 2;
        }
    }

    void speckle(GrayPage &page, Random &random)
    {
        // One dot per 9000 pixels, e.g. 966 on a 2480 × 3508 page. Eighty percent are single
        // pixels (radius 0.4), the rest small plus shapes (1.2).
        const int dots = page.width * page.height / 9000;
        for (int i = 0; i < dots; ++i)
            dot(page, random.integer(0, page.width - 1), random.integer(0, page.height - 1),
                random.chance(0.8) ? 0.4 : 1.2, Ink);
        // Then up to three larger blobs of radius 1.5–3.5.
        for (int i = random.integer(0, 3); i > 0; --i)
            dot(page, random.integer(0, page.width - 1), random.integer(0, page.height - 1),
                random.real(1.5, 3.5), Ink);
    }
};

// The font is looked up and loaded once here and used by every later call on this renderer.
HandwritingRenderer::HandwritingRenderer() : d(std::make_unique<Private>())
{
    d->load();
}

HandwritingRenderer::~HandwritingRenderer() = default;

QString HandwritingRenderer::fontFile() const
{
    return d->fontFile;
}

GrayPage HandwritingRenderer::renderPage(const AnswerSheet &sheet)
{
    // At least 1 × 1 even for a sheet with no size.
    GrayPage page(std::max(1, sheet.width), std::max(1, sheet.height));
    Random random(sheet.seed);
    // One skew per page, shared by every ruled block so all lines tilt alike.
    const double skew = random.real(-0.0025, 0.0025);
    QList<int> blocks = sheet.blocks;
    if (blocks.isEmpty())
        blocks.append(sheet.height);
    int top = 0;
    for (int i = 0; i < blocks.size(); ++i) {
        // Each block is clipped to the page height that remains; a block starting at or past the
        // bottom ends the loop.
        const int height = std::min(blocks[i], page.height - top);
        if (height <= 0)
            break;
        // The printed frame of the answer area and its question number.
        const int inset = 8;
        printedLine(page, random, inset, top + inset, page.width - inset, top + inset, 3, 0, Ink, 0);
        // The bottom and right lines start 3 pixels further in, so their 3-pixel thickness ends
        // inside the inset.
        printedLine(page, random, inset, top + height - inset - 3, page.width - inset,
            top + height - inset - 3, 3, 0, Ink, 0);
        printedLine(page, random, inset, top + inset, inset, top + height - inset, 3, 0, Ink, 0);
        printedLine(page, random, page.width - inset - 3, top + inset, page.width - inset - 3,
            top + height - inset, 3, 0, Ink, 0);
        // The question number is printed once, on the first block.
        if (i == 0)
            d->printedLabel(page, random, sheet.label, 28, top + 58);
        // Text i belongs to block i; a missing entry leaves the block blank.
        const QString text = sheet.text.value(i);
        if (sheet.ruling == SheetRuling::EssayGrid)
            d->gridBlock(page, random, top, height, text);
        else
            d->ruledBlock(page, random, top, height, text, skew);
        top += height;
    }
    d->speckle(page, random);
    return page;
}

double HandwritingRenderer::printText(GrayPage &page, const QString &text, double x, double baseline, double size)
{
    // A fixed seed only matters for the stroke fallback; with a font loaded, glyph draws without
    // random numbers. Returns the width written.
    Random random(1);
    double pen = x;
    for (const char32_t character : text.toUcs4())
        pen += d->glyph(page, random, character, pen, baseline, size, 0, 0, 1, size * 0.015);
    return pen - x;
}

QImage GrayPage::bilevel(std::uint8_t threshold, int dpi) const
{
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_Mono);
    if (image.isNull())
        return {};
    // Index 0 is white and 1 black; fill in the exam code relies on index 1 being ink.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Converts dots per inch to dots per metre: 300 dpi gives 11811.
    const int dotsPerMetre = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    const int rowBytes = (width + 7) / 8;
    const int wholeBytes = width / 8;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *source = pixels.data() + size_t(y) * size_t(width);
        uchar *line = image.scanLine(y);
        // Eight pixels to a byte without branches: the pages are large.
        for (int b = 0; b < wholeBytes; ++b) {
            const std::uint8_t *eight = source + 8 * b;
            unsigned bits = 0;
            for (int k = 0; k < 8; ++k)
                bits = (bits << 1) | unsigned(eight[k] < threshold);
            line[b] = uchar(bits);
        }
        if (wholeBytes < rowBytes) {
            unsigned bits = 0;
            for (int x = 8 * wholeBytes; x < 8 * rowBytes; ++x)
                bits = (bits << 1) | unsigned(x < width && source[x] < threshold);
            line[wholeBytes] = uchar(bits);
        }
    }
    return image;
}

QByteArray HandwritingRenderer::renderTiff(const AnswerSheet &sheet)
{
    QByteArray bytes;
    QString error;
    // An encoding failure is logged, and the caller gets an empty array.
    if (!tiff::encode(renderPage(sheet).bilevel(), TiffCompression::Group4, bytes, error)) {
        qCWarning(lcServer) << "demo image not encoded:" << error;
        return {};
    }
    return bytes;
}

} // namespace moheng::server
