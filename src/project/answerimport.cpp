/*
 * Imports an answer key from a spreadsheet into a template's objective-question blocks. readSheet
 * finds the 题号, 答案 and 分值 columns from the header row and turns each later row into a KeyRow.
 * firstInvalidScore finds the first bad score. distribute checks every row against the questions
 * the blocks hold and produces a rewritten record for each block. On the first failure it returns
 * an empty outcome whose message names the sheet row or the block. writeSample writes a one-row
 * example workbook.
 */
#include "project/answerimport.h"

#include "core/blockrecord.h"
#include "formats/workbook/workbookdata.h"
#include "formats/workbook/xlswriter.h"

#include <QHash>

namespace moheng::answerimport {
namespace {

const QString QuestionHeader = QStringLiteral("题号");
const QString AnswerHeader = QStringLiteral("答案");
const QString ScoreHeader = QStringLiteral("分值");

// Rows are named as the user sees them in the spreadsheet: data row i is on
// sheet row i + 2.
QString rowName(int index)
{
    return QStringLiteral("第%1行").arg(index + 2);
}

} // namespace

std::optional<QList<KeyRow>> readSheet(const workbook::SheetData &sheet)
{
    int question = -1, answer = -1, score = -1;
    for (int column = 0; column < sheet.usedColumnCount(); ++column) {
        const QString header = sheet.cellText(0, column).trimmed();
        // The first column carrying each header is used; with two 答案 columns, for example, the
        // leftmost one wins.
        if (header == QuestionHeader && question < 0)
            question = column;
        else if (header == AnswerHeader && answer < 0)
            answer = column;
        else if (header == ScoreHeader && score < 0)
            score = column;
    }
    // A sheet lacking any of the three headers yields nullopt rather than an empty list.
    if (question < 0 || answer < 0 || score < 0)
        return std::nullopt;
    QList<KeyRow> rows;
    // Row 0 holds the headers; every later used row becomes a KeyRow, blank rows included.
    for (int row = 1; row < sheet.usedRowCount(); ++row) {
        rows << KeyRow{sheet.cellText(row, question).trimmed(),
            answerkey::normalisedAnswer(sheet.cellText(row, answer)), sheet.cellText(row, score).trimmed()};
    }
    return rows;
}

int firstInvalidScore(const QList<KeyRow> &rows)
{
    // Returns the index of the first row whose score fails the import check, or -1 when all rows
    // pass or there are none.
    for (int i = 0; i < rows.size(); ++i) {
        if (!answerkey::isValidImportScore(rows.at(i).score))
            return i;
    }
    return -1;
}

Outcome distribute(const QList<KeyRow> &rows, const QList<KeyBlock> &blocks)
{
    struct Place
    {
        int block;
        int options;
        answerkey::Kind kind;
    };
    QHash<int, Place> places; // question number -> its block
    QList<BlockRecord> records;
    for (int b = 0; b < blocks.size(); ++b) {
        const auto record = blockrecord::decode(blocks.at(b).record);
        // Every block record must decode; the first one that cannot aborts the import, named by
        // its 1-based position.
        if (!record)
            return {{}, 0, QStringLiteral("第%1个客观题区域的数据无法读取,未导入!").arg(b + 1)};
        records << *record;
        // Each block claims its questions from tizu_start_tihao onward, at most 1000 of them. A
        // number claimed by two blocks maps to the later block.
        for (int k = 0; k < qMin(record->questions, 1000); ++k)
            places.insert(record->tizu_start_tihao + k, Place{b, record->options, blocks.at(b).kind});
    }
    QHash<int, int> rowOf; // question number -> row index
    for (int i = 0; i < rows.size(); ++i) {
        const KeyRow &row = rows.at(i);
        bool number = false;
        const int question = row.question.toInt(&number);
        if (!number || !places.contains(question))
            return {{}, 0,
                QStringLiteral("%1:题号%2不是模板上任何客观题的题号,未导入!").arg(rowName(i), row.question)};
        // A question number appearing on two rows aborts the import at the second row.
        if (rowOf.contains(question))
            return {{}, 0, QStringLiteral("%1:题号%2重复,未导入!").arg(rowName(i), row.question)};
        const Place place = places.value(question);
        if (row.answer.isEmpty())
            return {{}, 0, QStringLiteral("%1:题号%2没有答案,未导入!").arg(rowName(i), row.question)};
        // The answer is checked against the option count and kind of the block that holds the
        // question.
        const QString problem = answerkey::answerProblem(row.answer, place.options, place.kind);
        if (!problem.isEmpty())
            return {{}, 0, QStringLiteral("%1:题号%2的%3,未导入!").arg(rowName(i), row.question, problem)};
        rowOf.insert(question, i);
    }
    Outcome outcome;
    for (int b = 0; b < blocks.size(); ++b) {
        QList<answerkey::Item> items;
        const BlockRecord &record = records.at(b);
        // Each block lists all of its questions in order. Those without a sheet row keep an empty
        // answer and score, and used counts only the matched ones.
        for (int k = 0; k < record.questions; ++k) {
            const int question = record.tizu_start_tihao + k;
            answerkey::Item item{question, {}, {}, {}};
            if (const auto it = rowOf.constFind(question); it != rowOf.constEnd()) {
                item.answer = rows.at(*it).answer;
                item.score = rows.at(*it).score;
                ++outcome.used;
            }
            items << item;
        }
        // Unanswered questions as <n;;>, as the import has always written them.
        const QString key = answerkey::format(items, answerkey::Kind::Multiple);
        const auto written = blockrecord::withKeys(blocks.at(b).record, key, record.xuanzuo_description);
        // A key too long for its record aborts the whole import, naming the block and its first
        // question.
        if (!written)
            return {{}, 0,
                QStringLiteral("第%1个客观题区域(题号%2起)的答案过长,未导入!")
                    .arg(b + 1)
                    .arg(record.tizu_start_tihao)};
        outcome.writes << KeyWrite{blocks.at(b).handle, *written};
    }
    return outcome;
}

bool writeSample(const QString &path, QString *error)
{
    workbook::WorkbookData book;
    workbook::SheetData *sheet = book.addSheet(QStringLiteral("答案分值"));
    sheet->setText(0, 0, QuestionHeader);
    sheet->setText(0, 1, AnswerHeader);
    sheet->setText(0, 2, ScoreHeader);
    sheet->setText(1, 0, QStringLiteral("1"));
    sheet->setText(1, 1, QStringLiteral("A"));
    sheet->setText(1, 2, QStringLiteral("2"));
    const workbook::IoResult result = workbook::writeXlsFile(book, path);
    // error is set only when the write fails and a pointer was given.
    if (!result.ok() && error)
        *error = result.error;
    return result.ok();
}

} // namespace moheng::answerimport
