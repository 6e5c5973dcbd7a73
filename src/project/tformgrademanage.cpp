/*
 * Loads the grade names with a GetGradeList request, and lets the user add, remove and edit them
 * in the grid. save sends them through m_exchange once checkNames passes. Replies reach
 * ProcessCommand and go through m_replies, which serves both the list reply and the save exchange.
 * blockBody builds the save body when the exchange asks for it.
 */
#include "project/tformgrademanage.h"

#include "core/gbk.h"
#include "core/taggedtext.h"
#include "net/serverconnection.h"
#include "ui/dialogs.h"
#include "ui/editgrid.h"
#include "ui/listwindowlayout.h"
#include "ui/messages.h"
#include "ui/namelistgrid.h"
#include "ui/windowconnection.h"

#include <QPushButton>
#include <QScrollBar>

TFormGradeManage::TFormGradeManage(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_grid(new EditGrid({QStringLiteral("编辑"), QStringLiteral("年级"), QStringLiteral("备注")}, this)),
      m_exchange(context.connection, context.dialogs, this,
          {QStringLiteral("saving_grade"), QStringLiteral("setting&saving_grade"),
              QStringLiteral("saving_gradeSuccess")},
          [this] { return blockBody(); })
{
    setWindowTitle(QStringLiteral("年级管理"));
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("GetGradeList")});
        });
    resize(520, 420);
    // The edit column is read-only; only the grade column is loaded or sent.
    m_grid->setColumnReadOnly(EditColumn);
    m_grid->setColumnWidth(EditColumn, 50);
    m_grid->setColumnWidth(GradeColumn, 180);
    m_footer = new GridFooter(m_grid, QStringLiteral(" 总数:"), this);

    const ListButtons buttons = layOutListWindow(this, m_grid, m_footer);
    m_add = buttons.add;
    m_remove = buttons.remove;
    m_save = buttons.save;
    connect(m_add, &QPushButton::clicked, this, &TFormGradeManage::addRow);
    connect(m_remove, &QPushButton::clicked, this, &TFormGradeManage::removeRow);
    connect(m_save, &QPushButton::clicked, this, &TFormGradeManage::save);

    m_exchange.successMessage = savedMessage();
    m_replies.addExchange(m_exchange);
    // Each grade tag becomes a new row appended after any rows already there, because the grid is
    // not cleared first.
    m_replies.headed(QStringLiteral("GetGradeListSuccess"), [this](const ReplyMatch &reply) {
        for (const QString &grade : moheng::taggedValues(reply.body, QStringLiteral("grade")))
            m_grid->setCellText(m_grid->appendRow(), GradeColumn, grade);
    });
}

void TFormGradeManage::addRow()
{
    if (addNameRow(m_grid, GradeColumn) == AddOutcome::Duplicate)
        m_context.dialogs.message(this, duplicateValueMessage(), workingCaption());
}

void TFormGradeManage::removeRow()
{
    const int row = m_grid->currentRow();
    // currentColumn is -1 when there is no current cell, so it is raised to 0.
    const int column = qMax(0, m_grid->currentColumn());
    const int scroll = m_grid->verticalScrollBar()->value();
    if (!m_grid->removeFocusedRow())
        return;
    // The focus stays at the same position, on the row that moved up into it.
    if (m_grid->rowCount() > 0)
        m_grid->setCurrentCell(qMin(row, m_grid->rowCount() - 1), column);
    // The scroll position is restored after setCurrentCell, which may scroll the grid.
    m_grid->verticalScrollBar()->setValue(scroll);
}

void TFormGradeManage::save()
{
    static const NameRule rule{4, 12, false, QStringLiteral("年级长度4-12个英文字符或者2-6个汉字!"),
        QStringLiteral("年级名称发现违法字符!")};
    // An empty message means every name passed the rule.
    const QString message = checkNames(m_grid, GradeColumn, rule);
    if (!message.isEmpty()) {
        m_context.dialogs.message(this, message, workingCaption());
        return;
    }
    m_exchange.start(QStringLiteral("正在保存..."));
}

QByteArray TFormGradeManage::blockBody() const
{
    QString body;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const QString grade = m_grid->cellText(row, GradeColumn).trimmed();
        // Names are trimmed and blank rows skipped, so " ab " and an empty row give just
        // <grade>ab</grade>.
        if (!grade.isEmpty())
            body += QStringLiteral("<grade>") + grade + QStringLiteral("</grade>");
    }
    return moheng::toGbk(body);
}

void TFormGradeManage::ProcessCommand(const QString &text)
{
    m_replies.route(text);
}
