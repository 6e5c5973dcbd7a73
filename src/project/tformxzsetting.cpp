/*
 * Edits the answer key of one single-choice block in a three-column grid: the question number
 * (read-only), the answer letter picked from a drop-down, and a score cell that takes only digits
 * and dots. AnswerKeyRows holds the data. The grid is filled from it once, each answer or score
 * edit is passed back to it, and the answer cell is then rewritten from what it kept. OK copies
 * keyText() into m_key before accepting, so key() stays empty until confirm() runs.
 */
#include "project/tformxzsetting.h"

#include "project/gridcells.h"
#include "project/griddialoglayout.h"
#include "ui/celleditors.h"
#include "ui/editgrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace moheng;

TFormXzSetting::TFormXzSetting(
    int questions, int options, int firstQuestion, int sequence, const QString &key, QWidget *parent)
    : QDialog(parent), m_rows(answerkey::Kind::Single, questions, options, firstQuestion),
      m_grid(new EditGrid({QStringLiteral("题号"), QStringLiteral("答案"), QStringLiteral("分值")}, this))
{
    setObjectName(QStringLiteral("TFormXzSetting"));
    setWindowTitle(AnswerKeyRows::caption(answerkey::Kind::Single, sequence));
    m_grid->setColumnReadOnly(QuestionColumn);
    // The empty choice lets an answer be taken away again.
    const QStringList choices
        = QStringList{QString()} + m_rows.letters().split(QString(), Qt::SkipEmptyParts);
    m_grid->setItemDelegateForColumn(AnswerColumn, new ChoiceDelegate([choices] { return choices; }, m_grid));
    m_grid->setItemDelegateForColumn(
        ScoreColumn, new FilteredCellDelegate(QRegularExpression(QStringLiteral("[0-9.]*")), m_grid));
    // The key is loaded and shown before cellChanged is connected, so the first fill writes
    // nothing back into m_rows.
    m_rows.load(key);
    showRows();

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    ok->setObjectName(QStringLiteral("确定"));
    cancel->setObjectName(QStringLiteral("取消"));
    layOutGridDialog(this, nullptr, m_grid, {ok, cancel});
    resize(360, 520);
    connect(m_grid, &QTableWidget::cellChanged, this, &TFormXzSetting::cellChanged);
    connect(ok, &QPushButton::clicked, this, &TFormXzSetting::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormXzSetting::showRows()
{
    // Signals are blocked so filling cells does not reach cellChanged and feed the shown text back
    // into m_rows.
    const QSignalBlocker quiet(m_grid);
    m_grid->setRowCount(m_rows.count());
    for (int row = 0; row < m_rows.count(); ++row) {
        m_grid->setCellText(row, QuestionColumn, QString::number(m_rows.row(row).question));
        m_grid->setCellText(row, AnswerColumn, m_rows.row(row).answer);
        m_grid->setCellText(row, ScoreColumn, m_rows.row(row).score);
    }
}

void TFormXzSetting::cellChanged(int row, int column)
{
    if (column == AnswerColumn) {
        // The cell shows the answer kept: upper case, or the earlier one when
        // the letter is not one of this block's.
        m_rows.setAnswer(row, m_grid->cellText(row, column));
        // Blocked so rewriting the cell with the kept answer does not call cellChanged again for
        // the same row.
        const QSignalBlocker quiet(m_grid);
        m_grid->setCellText(row, column, m_rows.row(row).answer);
    } else if (column == ScoreColumn) {
        m_rows.setScore(row, m_grid->cellText(row, column));
    }
}

void TFormXzSetting::confirm()
{
    m_key = m_rows.keyText();
    accept();
}
