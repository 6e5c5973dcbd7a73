#pragma once
// How a cell looks: its font, alignment, fill and borders. A workbook keeps
// one table of distinct styles and every cell refers to an entry by index, so
// a 100,000-row sheet with three looks stores three styles, not 700,000.

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace moheng::workbook {

enum class HAlign : quint8 { General, Left, Center, Right };
enum class VAlign : quint8 { Bottom, Center, Top };

// The font every workbook starts with: the usual body font of Chinese
// spreadsheets, which also decides the width unit of columns.
inline constexpr const char16_t *DefaultFontName = u"宋体";
inline constexpr double DefaultFontSize = 11.0;
// Default row height in points for the default font.
inline constexpr double DefaultRowHeight = 13.5;

struct CellStyle {
    QString fontName = QString::fromUtf16(DefaultFontName);
    double fontSize = DefaultFontSize;
    bool bold = false;
    QColor fontColor; // invalid: automatic (black)
    QColor fillColor; // invalid: no fill
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    // Thin borders: left, right, top, bottom.
    std::array<bool, 4> borders{false, false, false, false};

    bool operator==(const CellStyle &other) const = default;
};

enum Border { LeftBorder = 0, RightBorder = 1, TopBorder = 2, BottomBorder = 3 };

// A change applied over a rectangle of cells: only the attributes that are
// set replace those the cells already have, so a later call that only
// colours the font keeps the bold and the fill of an earlier one.
struct CellFormat {
    std::optional<QString> fontName;
    std::optional<double> fontSize;
    std::optional<bool> bold;
    std::optional<QColor> fontColor;
    std::optional<QColor> fillColor;
    std::optional<HAlign> hAlign;
    std::optional<VAlign> vAlign;
    std::optional<bool> wrap;
    bool outlineBorder = false; // thin lines around the rectangle
    bool insideBorder = false;  // thin lines between its cells

    // The look of the report headers: left and vertically centred.
    static CellFormat leftCentered() {
        CellFormat f;
        f.hAlign = HAlign::Left;
        f.vAlign = VAlign::Center;
        return f;
    }
};

// The distinct styles of one workbook; index 0 is the default look.
class StyleTable {
public:
    StyleTable() { m_styles.emplace_back(); }

    int size() const { return int(m_styles.size()); }
    const CellStyle &at(int index) const { return m_styles[size_t(index)]; }
    // Index of an equal style, adding it when new.
    int intern(const CellStyle &style);
    // The style at index with a format's attributes applied (borders of the
    // rectangle decided by the caller).
    int applied(int index, const CellFormat &format, const std::array<bool, 4> &addBorders);

private:
    std::vector<CellStyle> m_styles;
};

} // namespace moheng::workbook
