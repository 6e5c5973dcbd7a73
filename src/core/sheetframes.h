#pragma once
// The answer-sheet frames both ends speak, written and read from one
// layout: the sheet image reply of "getsudentSj&..." (a side with the marks
// of its regions, or the front with the examinee's scores), the annotation
// text that places the marks on the page, and the detail text.
//
// Sheet image reply:
//   0..39   word, padded with spaces: "getsudentSjok", "getsudentSjno",
//           "getsudentSjHeadOk" or "getsudentSjrefused"
//   40..89  (ok) N, the GBK length of the annotation text, decimal, padded
//   90..    (ok) the annotation text, then the JPEG of the side
//   40..999 (HeadOk) the detail text, GBK, padded; from 1000 the JPEG
// The sheet search page and the sheet image window send the same request;
// the image window was written for a reply whose JPEG follows the word at
// byte 40. The reader takes both: at byte 40 a JPEG starts with 0xFF 0xD8,
// which no length field does, so both windows read one reply.
//
// Every length and offset read from a frame is checked against the frame;
// a frame that does not hold what it says is refused with the reason.
//
// Pure functions: no sockets, no widgets.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace moheng::sheets {

inline constexpr int WordBytes = 40;
inline constexpr int LengthBytes = 50;
inline constexpr int DetailEnd = 1000;

// One mark on the page: kind "1" a text, "2" a score mark (any other kind
// is kept as it came), at top/left from its block's origin.
struct SheetMark
{
    QString kind;
    int top = 0;
    int left = 0;
    QString text;
    bool operator==(const SheetMark &other) const = default;
};

// A block of marks: one region (or one rectangle of it) with its origin on
// the page and, for the region's first rectangle, its score.
struct SheetBlock
{
    int left = 0;
    int top = 0;
    bool hasSubtotal = false;
    QString subtotal;
    QList<SheetMark> marks;
    bool operator==(const SheetBlock &other) const = default;
};

// "(sj){L;T}[S]<k;t;l;text>...(/sj)" per block. Texts must not hold "<>[]".
QString sheetAnnotationText(const QList<SheetBlock> &blocks);
// The blocks of an annotation text; what does not read inside a block is
// skipped, a missing origin is 0,0.
QList<SheetBlock> parseSheetAnnotations(const QString &text);

struct SheetDetail
{
    QString examNumber, total, objective, subjective; // empty: absent
    QList<QPair<QString, QString>> questions; // question, score
    bool operator==(const SheetDetail &other) const = default;
};
// "<kh>K</kh><zf>T</zf><kg>O</kg><zg>S</zg><ti>Q;P;</ti>..." kept within
// the 960 bytes of the slot: questions that do not fit are left out (the
// count left out is returned through dropped).
QString sheetDetailText(const SheetDetail &detail, int *dropped = nullptr);
SheetDetail parseSheetDetail(const QString &text);

enum class SheetReplyKind { Image, Detail, NoSheet, Refused, Other };

struct SheetReply
{
    SheetReplyKind kind = SheetReplyKind::Other;
    QString word; // trimmed
    QString annotations; // Image with the length layout
    QString detail; // Detail
    QByteArray jpeg;
    QString error; // why a frame with a known word was refused
};

QByteArray sheetImageFrame(const QString &annotations, const QByteArray &jpeg);
QByteArray sheetDetailFrame(const QString &detail, const QByteArray &jpeg);
QByteArray sheetWordFrame(const QString &word);

// Reads a reply; a known word whose frame does not hold what it says gives
// kind Other with error set.
SheetReply readSheetReply(const QByteArray &frame);

} // namespace moheng::sheets
