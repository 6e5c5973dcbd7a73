#pragma once
// Building blocks of the Workbook stream of an Excel 97-2003 file (BIFF8).
//
// The stream is a flat run of records: a 2-byte record type, a 2-byte length
// and at most 8,224 bytes of data. Data that does not fit goes on in CONTINUE
// records. Strings are UTF-16 (or, when every character is below 256, one
// byte per character with a flag saying so).

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>

#include <algorithm>
#include <array>
#include <vector>

namespace moheng::workbook::biff {

// Record types used by the writer.
enum RecordType : quint16 {
    Eof = 0x000A,
    ExternSheet = 0x0017,
    Name = 0x0018,
    DateMode = 0x0022,
    Continue = 0x003C,
    Window1 = 0x003D,
    Pane = 0x0041,
    CodePage = 0x0042,
    DefColWidth = 0x0055,
    ColInfo = 0x007D,
    BoundSheet = 0x0085,
    Palette = 0x0092,
    AutoFilterInfo = 0x009D,
    Selection = 0x001D,
    MergedCells = 0x00E5,
    Font = 0x0031,
    Xf = 0x00E0,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    ExtSst = 0x00FF,
    SupBook = 0x01AE,
    Blank = 0x0201,
    Number = 0x0203,
    Dimensions = 0x0200,
    Row = 0x0208,
    DefRowHeight = 0x0225,
    Window2 = 0x023E,
    Rk = 0x027E,
    Style = 0x0293,
    Bof = 0x0809,
};

inline constexpr int MaxRecordData = 8224;
inline constexpr int MaxRows = 65536;
inline constexpr int MaxColumns = 256;
inline constexpr int MaxTextLength = 32767;
inline constexpr int MaxSheetNameLength = 31;

// Appends one record; data past 8,224 bytes continues in CONTINUE records.
void appendRecord(QByteArray &out, quint16 type, const QByteArray &data);

// A string with a 1-byte length (sheet and font names) or a 2-byte length.
void putShortString(QByteArray &out, const QString &text);
void putLongString(QByteArray &out, const QString &text);

// The shared-string table: cells refer to their text by index, each distinct
// text stored once.
class SharedStrings {
public:
    explicit SharedStrings(qint64 expected = 0);

    quint32 indexOf(const QString &text);
    quint32 totalReferences() const { return m_references; }
    int uniqueCount() const { return int(m_strings.size()); }

    // Appends SST (with its CONTINUE records) and EXTSST to the stream.
    // A string that does not fit the rest of a record starts a new one; a
    // string longer than a record is split at a character, and each
    // continuation starts with the string's option byte again. EXTSST lists, for every few strings, where
    // they start, so a reader can seek; positions are offsets in the stream, which is why the caller passes
    // the stream itself.
    void write(QByteArray &stream) const;

private:
    void grow();

    // An open-addressing table of string positions (index + 1, 0: free)
    // with each string's hash beside it: a large sheet looks up millions of
    // short texts, and a cheap hash of their characters with one comparison
    // on a match costs a fraction of a general-purpose hash table.
    std::vector<quint32> m_slots;
    std::vector<quint64> m_hashes; // per string
    std::vector<QString> m_strings;
    quint32 m_references = 0;
};

// Cells name colours by an index into a palette of 56 entries (8 to 63).
// The default palette covers the usual colours; others replace entries from
// the end of the palette, which the common colours do not use.
class ColorPalette {
public:
    ColorPalette();
    // Registers a colour, returning its palette index.
    quint16 indexOf(const QColor &color);
    QByteArray record() const;
    QRgb at(int index) const { return m_colors[size_t(index - 8)]; }

private:
    std::array<QRgb, 56> m_colors;
    std::array<bool, 56> m_used{};
    int m_nextReplace = 63;
};

} // namespace moheng::workbook::biff
