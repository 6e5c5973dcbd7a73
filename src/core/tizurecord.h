#pragma once
// The question-group record: the 876 bytes a question group ("tizu") box of a
// template page carries as its user data. The question-group window writes
// it, the server reads it when a template is saved to derive the group's
// settings. Both ends use this one layout.
//
//   offset size  field
//        0   67  name            short string, at most 66 GBK bytes
//       67   11  full marks      short string, at most 10
//       78  256  markers         short string, at most 255 (written empty)
//      334  256  optional map    short string, at most 255: <question;mark>...
//      590  256  steps           short string, at most 255: {step:score}...
//      846    2  padding
//      848    4  double marking  signed 32-bit little-endian, 2 = double
//      852    4  score gap       signed 32-bit little-endian
//      856    9  score step      short string, at most 8
//      865    9  smart submit    short string, at most 8: "T" or "F"
//      874    2  padding
//
// A short string is one length byte and that many GBK bytes; the rest of the
// slot means nothing. A text longer than its slot is refused, never cut: a cut
// could split a Chinese character and silently rename a group.

#include <QByteArray>
#include <QString>

#include <optional>

namespace moheng {

struct TizuRecord
{
    QString tizu_name;
    QString tizu_max_score;
    QString yuejuan_er;
    QString tizu_xuanzuo_str;
    QString tizu_details;
    qint32 tizu_shuangping = 0;
    qint32 tizu_fencha = 0;
    QString tizu_buchang;
    QString tizu_zntj;

    bool operator==(const TizuRecord &) const = default;
};

namespace tizurecord {

constexpr int Size = 876;

// The largest GBK length of each text field (its slot less the length byte).
constexpr int NameMax = 66;
constexpr int MaxScoreMax = 10;
constexpr int MarkersMax = 255;
constexpr int OptionalMapMax = 255;
constexpr int DetailsMax = 255;
constexpr int StepMax = 8;
constexpr int SmartSubmitMax = 8;

// The first text field that does not fit its slot, as the user knows it
// ("题号", "满分", "阅卷名单", "选做设定", "分步设定", "步长", "自动提交"),
// or an empty string when every field fits.
QString oversizedField(const TizuRecord &record);

// The 876 bytes of record; nullopt when a field does not fit (see
// oversizedField).
std::optional<QByteArray> encode(const TizuRecord &record);

// Reads a record; nullopt with *error set when the bytes are not 876 long
// or a length byte runs past its slot.
std::optional<TizuRecord> decode(const QByteArray &bytes, QString *error = nullptr);

} // namespace tizurecord
} // namespace moheng
