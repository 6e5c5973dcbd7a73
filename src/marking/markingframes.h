#pragma once
// Reading the reply frames of the marking workstation. Pure functions over a
// frame's payload: no widgets, no sockets. Which reading applies depends on
// the handler bound when the frame completes (paper or review handler); the
// paper handler tells frames apart by their length alone.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::marking {

// One sub-question of a group: its name and its maximum as text.
struct TMyRect
{
    QString name;
    QString maxScore;
    bool operator==(const TMyRect &other) const = default;
};

// Frames of the paper handler, told apart by payload length.
enum class PaperFrameKind { Empty, Short, Message, Paper };
PaperFrameKind paperFrameKind(qsizetype payloadLength);

constexpr int PaperHeaderLength = 100;
constexpr int PaperSlotsLength = 200; // header + sub-question slot; the TIFF follows
constexpr int MessageHeaderLength = 40;
constexpr int ReviewTagLength = 6;
constexpr int ReviewAnnotationLengthAt = 100;
constexpr int ReviewImageBase = 150;

struct Arbitration
{
    QString firstMarker, firstScore, secondMarker, secondScore;
    bool operator==(const Arbitration &other) const = default;
};

struct PaperCounters
{
    QString all, own, marked, average;
    bool operator==(const PaperCounters &other) const = default;
};

// The two 100-byte slots of a paper frame (and the tail of a message frame).
struct PaperSlots
{
    std::optional<QString> pass; // "<sp>N</sp>": the marking pass
    bool arbitrationPaper = false; // "<is_zhongcai>"
    std::optional<PaperCounters> counters;
    std::optional<Arbitration> arbitration;
    QList<TMyRect> subQuestions; // "<NAME:MAX>" records of bytes 100 to 199
    QList<int> blockHeights; // "(320)(410)" in bytes 0 to 199
};

// Sub-question records "<NAME:MAXIMUM>" in order.
QList<TMyRect> parseSubQuestions(const QString &text);
// Every parenthesised decimal number, in order.
QList<int> parseBlockHeights(const QString &text);
// Reads the header (bytes 0 to 99) and the sub-question slot (100 to 199).
PaperSlots parsePaperSlots(const QByteArray &payload);
// The image of a paper frame: bytes 200 to the end.
QByteArray paperImage(const QByteArray &payload);

// Message frames (40 to 100 bytes) and short frames (1 to 39 bytes).
enum class MessageKind { IsOver, AdminMessage, ExceptOk, Other };
struct MessageFrame
{
    MessageKind kind = MessageKind::Other;
    QString missed; // IsOver: the number after "isover"
    QString text; // AdminMessage: the message text
    QByteArray tail; // message frame bytes 40 to the end (sub-question text)
};
// Reads a frame the paper handler received with fewer than 101 bytes.
MessageFrame parseMessageFrame(const QByteArray &payload);

// Review handler frames.
enum class ReviewKind { DownOk, DownNo, GetASj, IsHead, IsEnd, IsOver, Paper, Bad };
struct ReviewFrame
{
    ReviewKind kind = ReviewKind::Bad;
    QString missed; // IsOver
    QString fileName; // GetASj
    QByteArray data; // DownOk: the ZIP; GetASj and Paper: the TIFF
    QString score; // Paper: the stored score (or "<a><b>" sub-scores)
    QString count; // Paper: papers to review
    QString position; // Paper: this paper's position
    QString annotations; // Paper: the annotation text
    QString error; // Bad: why
};
ReviewFrame parseReviewFrame(const QByteArray &payload);

// Annotation records "<TYPE;TOP;LEFT;TEXT>".
struct Annotation
{
    QString type;
    int top = 0;
    int left = 0;
    QString text;
    bool operator==(const Annotation &other) const = default;
};
QList<Annotation> parseAnnotations(const QString &text);
QString formatAnnotations(const QList<Annotation> &records);

// The caption of a double-marked or arbitration paper; empty for other
// papers (the caption then stays as it is). The caption label passes empty
// xm and grade.
QString paperWindowCaption(const PaperSlots &parsed, const QString &xm, const QString &grade,
    const QString &subject, const QString &tizu, const QString &maxscore);
QString counterText(const PaperSlots &parsed, bool subQuestionMode);

} // namespace moheng::marking
