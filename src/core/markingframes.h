#pragma once
// The reply frames of marking, in one place: the layout, the writer the
// server answers with, and the reader of the marking workstation, side by
// side so the two ends cannot drift apart. Pure functions, no sockets.
//
//   paper frame    [0,100) header slot: pass or arbitration tag, counters
//                  [100,200) sub-question slot: "<NAME:MAX>" records, block
//                            heights "(300)(200)", arbitration marks
//                  [200,end) the answer region, a group-4 TIFF
//   message frame  [0,40) header: "isover" N, or "MsgAdmin&" and text
//                  [40,end) tail (after "isover": the group's sub-questions)
//   review paper   [0,100) header: score, papers to review, position
//                  [100,150) the annotation length K as decimal text
//                  [150,150+K) annotations, then the TIFF
//   review words   a 6-byte word ("downok" and a ZIP, "downno", "ishead",
//                  "is_end", "getasj" and a file name in the rest of 100
//                  bytes, then a TIFF); "isover" as in a message frame
//
// Slots are GBK text padded with spaces. The paper handler tells its frames
// apart by length alone: more than 100 bytes is a paper, 40 to 100 a message
// frame, fewer a short text frame shown whole. Which handler reads a frame is
// decided by the request the window sent last; the frames carry no type.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace moheng::marking {

// ---- Layout -------------------------------------------------------------

constexpr int PaperHeaderLength = 100;
constexpr int SubQuestionSlotAt = PaperHeaderLength;
constexpr int SubQuestionSlotLength = 100;
constexpr int PaperSlotsLength = SubQuestionSlotAt + SubQuestionSlotLength; // the TIFF starts here
constexpr int MessageHeaderLength = 40;
// A frame of up to this many bytes is a message frame, a longer one a paper.
constexpr int MessageFrameMaxLength = 100;
// What may follow "isover" N without making the frame a paper.
constexpr int IsOverTailMaxLength = MessageFrameMaxLength - MessageHeaderLength;
// A message is shown whole only from a frame shorter than a message header.
constexpr int MaxAdminMessageFrame = MessageHeaderLength - 1;
constexpr int ReviewTagLength = 6;
constexpr int ReviewAnnotationLengthAt = 100;
constexpr int ReviewAnnotationLengthWidth = 50;
constexpr int ReviewImageBase = ReviewAnnotationLengthAt + ReviewAnnotationLengthWidth;
// "getasj" and the file name fill the first 100 bytes; the TIFF follows.
constexpr int GetASjImageBase = 100;
inline constexpr char AdminMessageWord[] = "MsgAdmin&";
inline constexpr char IsOverWord[] = "isover";

// ---- Values carried -----------------------------------------------------

// One sub-question of a group: its name and its maximum as text.
struct TMyRect
{
    QString name;
    QString maxScore;
    bool operator==(const TMyRect &other) const = default;
};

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

// Annotation records "<TYPE;TOP;LEFT;TEXT>".
struct Annotation
{
    QString type;
    int top = 0;
    int left = 0;
    QString text;
    bool operator==(const Annotation &other) const = default;
};

// The frames the review handler tells apart.
enum class ReviewKind { DownOk, DownNo, GetASj, IsHead, IsEnd, IsOver, Paper, Bad };

// ---- Writer (the server) ------------------------------------------------

// Pads GBK text with spaces to width bytes; longer text is cut at a
// character boundary.
QByteArray paddedGbk(const QString &text, int width);

// "<allsj>..</allsj><allsjown>..</allsjown><yiyue>..</yiyue><avgscore>..</avgscore>",
// the average without trailing zeros.
QString countersText(int all, int own, int marked, double average);

struct PaperFrameInput
{
    QString passTag; // "<sp>1</sp>", "<is_zhongcai>" or empty
    QString counters; // countersText
    QString subQuestions; // "<NAME:MAX>..."
    QString blockHeights; // "(300)(200)"
    QString arbitration; // "<1p er=..>..</1p><2p er=..>..</2p>" or empty
    QByteArray image;
};
QByteArray paperFrame(const PaperFrameInput &input);

// "isover" N in a message header, then the group's sub-question records so a
// window that saw no paper still learns them; records that would make the
// frame longer than a message frame are left out.
QByteArray isOverFrame(int missed, const QString &subQuestions);

QByteArray reviewPaperFrame(
    const QString &score, int count, int position, const QString &annotations, const QByteArray &image);

// The review handler's one-word frames: DownOk ("downok" with the archive as
// data), DownNo, IsHead and IsEnd. Other kinds have frames of their own and
// give an empty result here.
QByteArray reviewWordFrame(ReviewKind kind, const QByteArray &data = {});

// An administrator's message as "MsgAdmin&" + text frames of at most
// MaxAdminMessageFrame bytes, cut at character boundaries, in order; a
// character that cannot travel in any frame is left out. Empty text: none.
QList<QByteArray> adminMessageFrames(const QString &text);

QString formatAnnotations(const QList<Annotation> &records);

// ---- Reader (the workstation) -------------------------------------------

// Frames of the paper handler, told apart by payload length.
enum class PaperFrameKind { Empty, Short, Message, Paper };
PaperFrameKind paperFrameKind(qsizetype payloadLength);

// The two 100-byte slots of a paper frame.
struct PaperSlots
{
    std::optional<QString> pass; // "<sp>N</sp>": the marking pass
    bool arbitrationPaper = false; // "<is_zhongcai>"
    std::optional<PaperCounters> counters;
    std::optional<Arbitration> arbitration;
    QList<TMyRect> subQuestions; // "<NAME:MAX>" records of the sub-question slot
    QList<int> blockHeights; // "(320)(410)" anywhere in the two slots
};

// Sub-question records "<NAME:MAXIMUM>" in order.
QList<TMyRect> parseSubQuestions(const QString &text);
// Every parenthesised decimal number, in order.
QList<int> parseBlockHeights(const QString &text);
PaperSlots parsePaperSlots(const QByteArray &payload);
// The slots' text as sent, padding included.
QString paperHeaderText(const QByteArray &payload);
QString subQuestionSlotText(const QByteArray &payload);
// The image of a paper frame: everything after the two slots.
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
// Reads a frame the paper handler received with 100 bytes or fewer.
MessageFrame parseMessageFrame(const QByteArray &payload);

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

QList<Annotation> parseAnnotations(const QString &text);

} // namespace moheng::marking
