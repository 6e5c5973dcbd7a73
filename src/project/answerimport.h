#pragma once
// The rules of 导入客观题答案 apart from the window: reading the key
// workbook, the score check, and handing the answers to the objective blocks
// of the page. Answers are matched to the blocks by question number (not by
// the order the blocks happen to lie on the page), checked against the
// block's letters, and a row that does not fit is named in the message;
// nothing is written unless every row fits and every key fits its slot.

#include "core/answerkey.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace moheng {

namespace workbook {
class SheetData;
}

struct KeyRow
{
    QString question;
    QString answer; // normalised: upper case, letters sorted
    QString score;
    bool operator==(const KeyRow &) const = default;
};

struct KeyBlock
{
    int handle = -1; // the object on the page
    answerkey::Kind kind = answerkey::Kind::Single;
    QByteArray record;
};

struct KeyWrite
{
    int handle = -1;
    QByteArray record;
};

namespace answerimport {

const QString HeaderMessage = QStringLiteral("导入文件第一行格式为:题号 答案 分值!");
const QString ScoreMessage = QStringLiteral("分值为数字,不能包含其它字符,请修改后重新导入!");

// The rows of the first sheet: row 1 must hold 题号, 答案 and 分值 (in any
// columns; the values are read from the columns the headers are in), rows 2
// to the last used row are the data. nullopt when a header is missing.
std::optional<QList<KeyRow>> readSheet(const workbook::SheetData &sheet);

// The index of the first row whose score fails the check, or -1.
int firstInvalidScore(const QList<KeyRow> &rows);

struct Outcome
{
    QList<KeyWrite> writes; // empty when refused
    int used = 0; // rows that went into a block
    QString message; // why nothing was written, naming the row; empty on success
};

// The new records of every block. A question of a block without a row is
// left without an answer. Refused whole when a row's question is not a
// question of any block, appears twice, or its answer does not fit its block
// (a letter outside it, not a letter, two letters for single choice), or a
// block's key does not fit its record.
Outcome distribute(const QList<KeyRow> &rows, const QList<KeyBlock> &blocks);

// The sample workbook "客观题答案样表.xls": sheet 答案分值 with the headers
// and the row 1, A, 2.
bool writeSample(const QString &path, QString *error);

} // namespace answerimport
} // namespace moheng
