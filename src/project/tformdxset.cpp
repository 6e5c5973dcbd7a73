/*
 * Edits the answer key of a multiple-choice block, optionally one key per question of an
 * optional-question group. m_rows holds the key and the grid only shows it: showRows refills the
 * grid with signals blocked. cellChanged passes each answer or score edit back to m_rows and shows
 * the row as m_rows then holds it. The reply to getXuanzuoNameList feeds m_links, which then loads
 * the stored linked text. Choosing a group and question loads that question's key into m_rows, and
 * saveLink stores the current key back under them. confirm leaves the results in m_key and
 * m_linked.
 */
#include "project/tformdxset.h"

#include "net/serverconnection.h"
#include "project/gridcells.h"
#include "project/lettercheckdelegate.h"
#include "project/tformdxsetting.h"
#include "session/appcontext.h"
#include "ui/editgrid.h"
#include "ui/windowconnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace moheng;

// questions, options and firstQuestion shape m_rows, and sequence only the caption. linked is kept
// until the group list arrives, and project and subject go into that request.
TFormDxSet::TFormDxSet(AppContext &context, int questions, int options, int firstQuestion, int sequence,
    const QString &key, const QString &linked, const QString &project, const QString &subject,
    QWidget *parent)
    : QDialog(parent), m_context(context),
      m_rows(answerkey::Kind::Multiple, questions, options, firstQuestion), m_storedLinked(linked),
      m_grid(new EditGrid({QStringLiteral("题号"), QStringLiteral("答案"), QStringLiteral("分值"),
                              QStringLiteral("部分正确得分")},
          this)),
      m_linkedBox(new QCheckBox(QStringLiteral("关联选做"), this)), m_group(new QComboBox(this)),
      m_question(new QComboBox(this)), m_saveLink(new QPushButton(QStringLiteral("保存关联"), this))
{
    setObjectName(QStringLiteral("TFormDxSet"));
    setWindowTitle(AnswerKeyRows::caption(answerkey::Kind::Multiple, sequence));
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this, project, subject] {
            m_context.connection.sendRequest(
                {QStringLiteral("setting"), QStringLiteral("getXuanzuoNameList"), project, subject});
        });
    m_grid->setColumnReadOnly(QuestionColumn);
    m_grid->setColumnReadOnly(PartialColumn);
    m_grid->setItemDelegateForColumn(AnswerColumn, new LetterCheckDelegate(m_rows.letters(), m_grid));
    m_grid->setItemDelegateForColumn(
        ScoreColumn, new FilteredCellDelegate(QRegularExpression(QStringLiteral("[0-9.]*")), m_grid));
    // The answer column widens by 34 pixels per letter: 4 letters give 40 + 136 = 176.
    m_grid->setColumnWidth(AnswerColumn, 40 + 34 * int(m_rows.letters().size()));
    m_grid->setColumnWidth(PartialColumn, 260);
    m_rows.load(key);
    showRows();

    m_group->setObjectName(QStringLiteral("选做题"));
    m_question->setObjectName(QStringLiteral("选做选项"));
    m_saveLink->setObjectName(QStringLiteral("保存关联"));
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    ok->setObjectName(QStringLiteral("确定"));
    cancel->setObjectName(QStringLiteral("取消"));
    auto *links = new QHBoxLayout;
    links->addWidget(m_linkedBox);
    links->addWidget(new QLabel(QStringLiteral("选做题"), this));
    links->addWidget(m_group);
    links->addWidget(new QLabel(QStringLiteral("选做选项"), this));
    links->addWidget(m_question);
    links->addWidget(m_saveLink);
    links->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(links);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);
    resize(760, 560);
    setLinkedShown(false);

    // Connected after the first showRows, which also blocks signals, so filling the grid never
    // counts as an edit.
    connect(m_grid, &QTableWidget::cellChanged, this, &TFormDxSet::cellChanged);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == PartialColumn)
            editPartial(row);
    });
    connect(m_linkedBox, &QCheckBox::toggled, this, &TFormDxSet::setLinkedShown);
    connect(m_group, &QComboBox::activated, this, &TFormDxSet::groupChosen);
    connect(m_question, &QComboBox::activated, this, &TFormDxSet::questionChosen);
    connect(m_saveLink, &QPushButton::clicked, this, &TFormDxSet::saveLink);
    connect(ok, &QPushButton::clicked, this, &TFormDxSet::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormDxSet::showRows()
{
    const QSignalBlocker quiet(m_grid);
    m_grid->setRowCount(m_rows.count());
    for (int row = 0; row < m_rows.count(); ++row) {
        const answerkey::Item &item = m_rows.row(row);
        m_grid->setCellText(row, QuestionColumn, QString::number(item.question));
        m_grid->setCellText(row, AnswerColumn, item.answer);
        m_grid->setCellText(row, ScoreColumn, item.score);
        m_grid->setCellText(row, PartialColumn, item.partial);
    }
}

void TFormDxSet::cellChanged(int row, int column)
{
    if (column == AnswerColumn) {
        // An answer that m_rows rejects is put back to the stored one with signals blocked, so the
        // restore does not come back here.
        if (!m_rows.setAnswer(row, m_grid->cellText(row, column))) {
            const QSignalBlocker quiet(m_grid);
            m_grid->setCellText(row, column, m_rows.row(row).answer);
            return;
        }
    } else if (column == ScoreColumn) {
        m_rows.setScore(row, m_grid->cellText(row, column));
    } else {
        return;
    }
    // After a valid answer or score, the answer and partial cells are rewritten from m_rows, which
    // may have changed them.
    const QSignalBlocker quiet(m_grid);
    m_grid->setCellText(row, AnswerColumn, m_rows.row(row).answer);
    m_grid->setCellText(row, PartialColumn, m_rows.row(row).partial);
}

void TFormDxSet::editPartial(int row)
{
    const QString partial = m_rows.row(row).partial;
    // A partial text of two characters or fewer opens no dialog.
    if (partial.size() <= 2)
        return;
    // A score that is not a number gives the dialog a maximum of 0.
    TFormDxSetting dialog(partial, answerkey::scoreValue(m_rows.row(row).score.trimmed()).value_or(0), this);
    if (m_connection->execChild(dialog) != QDialog::Accepted)
        return;
    m_rows.setPartial(row, dialog.result());
    const QSignalBlocker quiet(m_grid);
    m_grid->setCellText(row, PartialColumn, dialog.result());
}

void TFormDxSet::setLinkedShown(bool shown)
{
    for (QWidget *widget : {static_cast<QWidget *>(m_group), static_cast<QWidget *>(m_question),
             static_cast<QWidget *>(m_saveLink)})
        widget->setVisible(shown);
}

void TFormDxSet::ProcessCommand(const QString &reply)
{
    // Every reply is taken as the group list; the stored linked text is loaded only after the
    // choices it refers to.
    m_links.setChoices(reply);
    m_links.load(m_storedLinked);
    m_group->clear();
    m_group->addItems(m_links.groups());
    // With no stored links, the question list is still filled for the first group, which is now
    // current.
    if (m_links.entries().isEmpty()) {
        groupChosen();
        return;
    }
    const LinkedKeys::Entry first = m_links.entries().first();
    m_group->setCurrentText(first.group);
    // groupChosen rebuilds the question list, so it must run before the stored question can be
    // selected. Ticking the box shows the link widgets, and questionChosen loads that question's
    // key into the grid.
    groupChosen();
    m_question->setCurrentText(first.question);
    m_linkedBox->setChecked(true);
    questionChosen();
}

void TFormDxSet::groupChosen()
{
    m_question->clear();
    m_question->addItems(LinkedKeys::questionsOf(m_group->currentText()));
    m_question->setCurrentIndex(m_question->count() > 0 ? 0 : -1);
}

void TFormDxSet::questionChosen()
{
    const QString key = m_links.keyOf(m_group->currentText(), m_question->currentText());
    // A pair with no stored key empties the rows rather than keeping the previous key.
    if (key.isEmpty())
        m_rows.clear();
    else
        m_rows.load(key);
    showRows();
}

void TFormDxSet::saveLink()
{
    if (m_group->currentText().isEmpty() || m_question->currentText().isEmpty())
        return;
    // Nothing is stored unless both a group and a question are chosen; the key stored is the
    // grid's current one.
    m_links.remember(m_group->currentText(), m_question->currentText(), m_rows.keyText());
}

void TFormDxSet::confirm()
{
    m_key = m_rows.keyText();
    // m_linked stays empty when the box is unticked, whatever links were saved.
    m_linked = m_linkedBox->isChecked() ? m_links.text(m_group->currentText()) : QString();
    accept();
}
