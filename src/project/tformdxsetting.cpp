/*
 * Lists the partial combinations of one multiple-choice question, each with a score, parsed from
 * the partial text given. confirm turns the grid back into that text with formatPartial and
 * accepts. If a row's score fails, the dialog stays open on the first such row.
 */
#include "project/tformdxsetting.h"

#include "core/answerkey.h"
#include "project/gridcells.h"
#include "project/griddialoglayout.h"
#include "ui/editgrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace moheng;

// maxScore is the question's own score, the ceiling for each partial score.
TFormDxSetting::TFormDxSetting(const QString &partial, double maxScore, QWidget *parent)
    : QDialog(parent), m_grid(new EditGrid({QStringLiteral("答案"), QStringLiteral("分值")}, this)),
      m_maxScore(maxScore)
{
    setWindowTitle(QStringLiteral("多选题部分正确得分设定"));
    setObjectName(QStringLiteral("TFormDxSetting"));
    m_grid->setColumnReadOnly(TFormDxSetting::LettersColumn);
    m_grid->setItemDelegateForColumn(TFormDxSetting::ScoreColumn,
        new FilteredCellDelegate(QRegularExpression(QStringLiteral("[0-9.]*")), m_grid));
    // Rows appear in the order parsePartial gives them, and the letters stay read-only.
    const QList<answerkey::Partial> entries = answerkey::parsePartial(partial);
    m_grid->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        m_grid->setCellText(row, TFormDxSetting::LettersColumn, entries.at(row).letters);
        m_grid->setCellText(row, TFormDxSetting::ScoreColumn, entries.at(row).score);
    }
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    ok->setObjectName(QStringLiteral("确定"));
    cancel->setObjectName(QStringLiteral("取消"));
    layOutGridDialog(this, nullptr, m_grid, {ok, cancel});
    resize(320, 360);
    connect(ok, &QPushButton::clicked, this, &TFormDxSetting::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormDxSetting::confirm()
{
    QList<answerkey::Partial> entries;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        QString score = m_grid->cellText(row, TFormDxSetting::ScoreColumn).trimmed();
        // A blank score counts as 0 and is checked and kept as "0".
        if (score.isEmpty())
            score = QStringLiteral("0");
        const auto value = answerkey::scoreValue(score);
        // A score that is no number, or above the question's, is not kept.
        if (!value || *value > m_maxScore) {
            // The first failing row gets the focus and result() keeps its previous value.
            m_grid->focusCell(row, TFormDxSetting::ScoreColumn, false);
            return;
        }
        entries << answerkey::Partial{m_grid->cellText(row, TFormDxSetting::LettersColumn), score};
    }
    m_result = answerkey::formatPartial(entries);
    accept();
}
