/*
 * Keeps the examination projects in an editable grid: a getNewXm request fills it, rows are added
 * and removed locally, and save checks every row before sending the whole grid. ProcessCommand
 * hands every reply to m_replies. That router passes the list reply to loadList and also serves
 * the save exchange m_exchange. loadList also sets the grade and subject choices that the cell
 * editors offer, and the highest id so far, which addRow raises by one for each new row.
 */
#include "project/tformcreatenewxm.h"

#include "core/gbk.h"
#include "core/splitfields.h"
#include "core/taggedtext.h"
#include "net/serverconnection.h"
#include "ui/celleditors.h"
#include "ui/dialogs.h"
#include "ui/editgrid.h"
#include "ui/listwindowlayout.h"
#include "ui/messages.h"
#include "ui/namerules.h"
#include "ui/windowconnection.h"

#include <QPushButton>

namespace {

// Placeholder put in the grade cell of each new row until a grade is chosen.
const QString NoGrade = QStringLiteral("请选择年级");
const QString Running = QStringLiteral("考试中");
const QString Finished = QStringLiteral("已结束");
// Name limits are in moheng::gbkLength units: a trimmed name of 3 units is refused, and one of 4
// to 26 passes.
constexpr int MinNameBytes = 4;
constexpr int MaxNameBytes = 26;
constexpr int MaxCombinedBytes = 38;

// Only the longest subject counts toward the combined limit. With one unit per character,
// "ab;abcde" gives 5, not the sum 7.
int longestSubjectBytes(const QString &subjects)
{
    int longest = 0;
    for (const QString &subject : SplitFields(subjects, QLatin1Char(';')))
        longest = qMax(longest, moheng::gbkLength(subject));
    return longest;
}

} // namespace

TFormCreateNewXm::TFormCreateNewXm(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_grid(new EditGrid({QStringLiteral("编号"), QStringLiteral("项目名称"), QStringLiteral("年级"),
                              QStringLiteral("考试科目"), QStringLiteral("状态")},
          this)),
      m_exchange(context.connection, context.dialogs, this,
          {QStringLiteral("saving_xm"), QStringLiteral("setting&saving_xm"),
              QStringLiteral("saving_xmSuccess")},
          [this] { return blockBody(); })
{
    setWindowTitle(QStringLiteral("项目管理"));
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("getNewXm")});
        });
    resize(760, 480);

    m_grid->setColumnHidden(IdColumn, true);
    m_grid->setColumnReadOnly(IdColumn);
    // The delegates read m_grades and m_subjects through lambdas at edit time, so choices that
    // loadList fills after construction still appear.
    m_grid->setItemDelegateForColumn(GradeColumn, new ChoiceDelegate([this] { return m_grades; }, m_grid));
    m_grid->setItemDelegateForColumn(SubjectsColumn,
        new CheckListDelegate([this] { return m_subjects; }, QStringLiteral("请选择科目"), m_grid));
    m_grid->setItemDelegateForColumn(StateColumn,
        new ChoiceDelegate(
            [] {
                return QStringList{Running, Finished};
            },
            m_grid));
    m_grid->setColumnWidth(NameColumn, 220);
    m_grid->setColumnWidth(GradeColumn, 120);
    m_grid->setColumnWidth(SubjectsColumn, 260);
    m_footer = new GridFooter(m_grid, QStringLiteral(" 总数: "), this);

    const ListButtons buttons = layOutListWindow(this, m_grid, m_footer);
    m_add = buttons.add;
    m_remove = buttons.remove;
    m_save = buttons.save;
    connect(m_add, &QPushButton::clicked, this, &TFormCreateNewXm::addRow);
    connect(m_remove, &QPushButton::clicked, this, &TFormCreateNewXm::removeRow);
    connect(m_save, &QPushButton::clicked, this, &TFormCreateNewXm::save);

    m_exchange.successMessage = savedMessage();
    m_replies.addExchange(m_exchange);
    m_replies.setTrimmed(true);
    m_replies.firstField(QStringLiteral("getNewXmSuccess"), Qt::CaseInsensitive,
        [this](const ReplyMatch &reply) { loadList(reply.text); });
}

void TFormCreateNewXm::addRow()
{
    // No new row is added while any row lacks a name, grade or subjects; the first such cell in
    // row order gets the focus instead.
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        for (const int column : {NameColumn, GradeColumn, SubjectsColumn}) {
            if (!m_grid->isFilled(row, column)) {
                m_grid->focusCell(row, column, true);
                return;
            }
        }
    }
    // maxXmId() gives "0" while nothing is set, and a non-numeric value converts to 0, so the
    // first id is "1". After max_id "57", the new row gets "58" and the next add gets "59".
    const QString id = QString::number(maxXmId().toLongLong() + 1);
    m_maxXmId = id;
    const int row = m_grid->appendRow();
    m_grid->setCellText(row, IdColumn, id);
    m_grid->setCellText(row, GradeColumn, NoGrade);
    m_grid->setCellText(row, StateColumn, Running);
    m_grid->setCurrentCell(row, NameColumn);
}

void TFormCreateNewXm::removeRow()
{
    const int row = m_grid->currentRow();
    const bool wasLast = row >= 0 && row == m_grid->rowCount() - 1;
    if (!m_grid->removeFocusedRow())
        return;
    // Only the last id can be handed out again: earlier ones may be followed
    // by rows that already hold higher ids.
    if (wasLast)
        m_maxXmId = QString::number(maxXmId().toLongLong() - 1);
}

void TFormCreateNewXm::refuse(int row, bool focusName, const QString &message)
{
    if (focusName)
        m_grid->focusCell(row, NameColumn, false);
    m_context.dialogs.message(this, message, workingCaption());
}

bool TFormCreateNewXm::checkRows()
{
    const int rows = m_grid->rowCount();
    // A grid whose last row has no name yet is sent as it stands.
    if (rows == 0 || !m_grid->isFilled(rows - 1, NameColumn))
        return true;
    // Rows are checked in order, and the first failure stops the check. Within a row the order is
    // name length, combined length, forbidden characters, then a case-insensitive match with an
    // earlier trimmed name.
    for (int row = 0; row < rows; ++row) {
        const QString name = m_grid->cellText(row, NameColumn).trimmed();
        const int nameBytes = moheng::gbkLength(name);
        if (nameBytes < MinNameBytes || nameBytes > MaxNameBytes) {
            refuse(row, true, QStringLiteral("项目名称长度4-20个英文字符或者2-13个汉字!"));
            return false;
        }
        // For example, a 20-unit name, a 12-unit grade and a longest subject of 8 make 40, which
        // is over 38; this message leaves the focus where it was.
        const int combined = nameBytes + moheng::gbkLength(m_grid->cellText(row, GradeColumn))
            + longestSubjectBytes(m_grid->cellText(row, SubjectsColumn));
        if (combined > MaxCombinedBytes) {
            refuse(row, false, QStringLiteral("项目名称+年级+科目 长度不能超过38个英文字符或者19个汉字!"));
            return false;
        }
        if (hasForbiddenCharacter(name)) {
            refuse(row, true, QStringLiteral("项目名称发现违法字符!"));
            return false;
        }
        for (int earlier = 0; earlier < row; ++earlier) {
            if (m_grid->cellText(earlier, NameColumn).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                refuse(row, true, QStringLiteral("项目名称不能重复!"));
                return false;
            }
        }
    }
    return true;
}

void TFormCreateNewXm::save()
{
    if (!checkRows())
        return;
    m_exchange.start(QStringLiteral("正在保存..."));
}

// Every row goes in, blank ones too, with all five columns in enum order including the hidden id
// and the state, as <xm>58#name#grade#a;b#state</xm>. loadList reads records in this same layout.
QByteArray TFormCreateNewXm::blockBody() const
{
    QString body;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < ColumnCount; ++column)
            cells.append(m_grid->cellText(row, column));
        body += QStringLiteral("<xm>") + cells.join(QLatin1Char('#')) + QStringLiteral("</xm>");
    }
    return moheng::toGbk(body);
}

void TFormCreateNewXm::loadList(const QString &reply)
{
    // fields[1] holds the grade and subject tags, fields[2] the max_id tags and fields[3] the xm
    // records. Choices load only at exactly four fields, the id at three or more, and rows at four
    // or more.
    const QStringList fields = SplitFields(reply, QLatin1Char('&'));
    if (fields.size() == 4) {
        for (const QString &grade : moheng::taggedValues(fields.at(1), QStringLiteral("grade"))) {
            // Subjects are taken once, and only when there is at least one grade; grades are
            // appended to any already held.
            if (m_subjects.isEmpty())
                m_subjects = moheng::taggedValues(fields.at(1), QStringLiteral("subject"));
            m_grades.append(grade);
        }
    }
    if (fields.size() >= 3) {
        const QStringList ids = moheng::taggedValues(fields.at(2), QStringLiteral("max_id"));
        // The last max_id tag wins; with none, m_maxXmId keeps its value.
        if (!ids.isEmpty())
            m_maxXmId = ids.last();
    }
    if (fields.size() < 4)
        return;
    for (const QString &record : moheng::taggedValues(fields.at(3), QStringLiteral("xm"))) {
        const QStringList parts = SplitFields(record, QLatin1Char('#'));
        const int row = m_grid->appendRow();
        // Parts beyond the five columns are dropped, and a short record leaves its trailing cells
        // unset.
        for (int column = 0; column < ColumnCount && column < parts.size(); ++column)
            m_grid->setCellText(row, column, parts.at(column));
    }
}

void TFormCreateNewXm::ProcessCommand(const QString &text)
{
    m_replies.route(text);
}
