#pragma once
// The objective-block record: the user data of a "danxuan" or "duoxuan" box
// on a template page. It comes with the template; the key dialogs and the
// answer import write only the two key texts, every other byte stays as it
// came. The question-group window writes it, the server reads it when the
// page is saved to score the scanned choices. Both ends use this one layout.
//
//   offset size  field
//      260  256  answer key       short string, at most 255 GBK bytes
//     1028  256  linked keys      short string, at most 255 ("duoxuan" only)
//     1540    4  sequence number  signed 32-bit little-endian
//     1544    4  questions when the layout value is 1, otherwise options
//     1548    4  options when the layout value is 1, otherwise questions
//     1552    4  layout value
//     1556    4  first question number
//
// A key longer than its slot is refused, never cut: a cut would drop the
// last questions' answers (or split a Chinese character) without a word.

#include <QByteArray>
#include <QString>

#include <optional>

namespace moheng {

struct BlockRecord
{
    QString xzdescription; // the answer key
    QString xuanzuo_description; // linked keys of optional questions
    qint32 tizuxuhao = 0;
    qint32 questions = 0; // as chosen by the layout value
    qint32 options = 0;
    qint32 layout = 0;
    qint32 tizu_start_tihao = 0;

    bool operator==(const BlockRecord &) const = default;
};

namespace blockrecord {

// The bytes a record must have at least to hold every field.
constexpr int MinSize = 1560;
constexpr int KeyMax = 255;
constexpr int KeyAt = 260;
constexpr int LinkedAt = 1028;

// Reads a record; nullopt with *error set when it is shorter than MinSize.
std::optional<BlockRecord> decode(const QByteArray &bytes, QString *error = nullptr);

// bytes with the two key texts of record written in (nothing else changes);
// nullopt when bytes is too short or a key is longer than KeyMax GBK bytes
// or cannot be written in GBK.
std::optional<QByteArray> withKeys(const QByteArray &bytes, const QString &key, const QString &linked);

// A fresh record for tests and the import of blocks: zeros with the counts,
// layout 1 (questions at 1544), the sequence number and first question.
QByteArray make(int sequence, int questions, int options, int firstQuestion);

} // namespace blockrecord
} // namespace moheng
