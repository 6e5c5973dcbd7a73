/*
 * Edits the server's subject list and links each subject to streams. Opening asks for the subject
 * list; its reply fills the grid and, after a pause, asks for the stream list. That reply fills
 * both the read-only stream table and the checkable tree. A double-click on a subject asks for its
 * linked streams, which are then ticked in the tree. The whole subject list and one subject's
 * ticked streams are each sent back through their own SaveExchange, which gets its text from a
 * body callback, and ProcessCommand hands every reply to the router.
 */
#include "project/tformsubjectmanage.h"

#include "core/gbk.h"
#include "core/taggedtext.h"
#include "net/serverconnection.h"
#include "ui/dialogs.h"
#include "ui/editgrid.h"
#include "ui/listwindowlayout.h"
#include "ui/messages.h"
#include "ui/namelistgrid.h"
#include "ui/requestsender.h"
#include "ui/waitnotice.h"
#include "ui/windowconnection.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Shown alone as the box title until a subject is chosen, then after the subject's name.
const QString AssociationCaption = QStringLiteral("科目所属分科关联");
}

TFormSubjectManage::TFormSubjectManage(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_pages(new QTabWidget(this)),
      m_exchange(context.connection, context.dialogs, this,
          {QStringLiteral("saving_subject"), QStringLiteral("setting&saving_subject"),
              QStringLiteral("saving_subjectSuccess")},
          [this] { return blockBody(); }),
      m_associationExchange(context.connection, context.dialogs, this,
          {QStringLiteral("saving_kemufenke"), QStringLiteral("setting&saving_kemufenkeGl"),
              QStringLiteral("saveKemuFenkeGlSuccess")},
          [this] { return associationBody(); })
{
    setWindowTitle(QStringLiteral("学科管理"));
    // Replies arriving on the connection go to ProcessCommand; the second callback asks for the
    // subject list, which starts the chain of loads.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("GetSubjectList")});
        });
    resize(680, 460);

    auto *subjectPage = new QWidget;
    m_grid = new EditGrid({QStringLiteral("编辑"), QStringLiteral("科目名称")}, subjectPage);
    // The edit column holds no text; only the name column is typed into or sent.
    m_grid->setColumnReadOnly(EditColumn);
    m_grid->setColumnWidth(EditColumn, 50);
    // A double-click chooses the subject whose streams are shown, so it does
    // not also open the editor (typing or F2 does).
    m_grid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
        | QAbstractItemView::SelectedClicked);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { chooseSubject(row); });
    m_footer = new GridFooter(m_grid, QStringLiteral(" 总数: "), subjectPage);

    m_box = new QGroupBox(AssociationCaption, subjectPage);
    m_tree = new QTreeWidget(m_box);
    m_tree->setHeaderHidden(true);
    m_saveAssociation = new QPushButton(QStringLiteral("保存关联"), m_box);
    auto *boxLayout = new QVBoxLayout(m_box);
    boxLayout->addWidget(m_tree);
    boxLayout->addWidget(m_saveAssociation);

    const ListButtons list = layOutListColumn(this, subjectPage, m_grid, m_footer);
    m_add = list.add;
    m_save = list.save;
    connect(m_add, &QPushButton::clicked, this, &TFormSubjectManage::addRow);
    connect(list.remove, &QPushButton::clicked, this, &TFormSubjectManage::removeRow);
    connect(m_save, &QPushButton::clicked, this, &TFormSubjectManage::save);
    connect(m_saveAssociation, &QPushButton::clicked, this, &TFormSubjectManage::saveAssociation);
    auto *subjectLayout = new QHBoxLayout(subjectPage);
    subjectLayout->addLayout(list.column, 3);
    subjectLayout->addWidget(m_box, 2);
    m_pages->addTab(subjectPage, QStringLiteral("科目管理"));

    auto *streamPage = new QWidget;
    m_streams = new QTableWidget(0, 2, streamPage);
    m_streams->setHorizontalHeaderLabels({QStringLiteral("编辑"), QStringLiteral("分科名称")});
    m_streams->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_streams->horizontalHeader()->setStretchLastSection(true);
    auto *streamLayout = new QVBoxLayout(streamPage);
    streamLayout->addWidget(m_streams);
    m_pages->addTab(streamPage, QStringLiteral("分科管理"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);

    m_exchange.successMessage = savedMessage();
    m_associationExchange.successMessage = QStringLiteral("保存关联成功!");

    m_replies.addExchange(m_exchange);
    m_replies.addExchange(m_associationExchange);
    // Rows are appended and do not replace what the grid already holds. The stream list is asked
    // for only from here, after a SaveExchange::PauseMs delay, so that request goes out only once
    // the subject list has arrived.
    m_replies.headed(QStringLiteral("GetSubjectListSuccess"), [this](const ReplyMatch &reply) {
        for (const QString &subject : moheng::taggedValues(reply.body, QStringLiteral("subject")))
            m_grid->setCellText(m_grid->appendRow(), NameColumn, subject);
        QTimer::singleShot(SaveExchange::PauseMs, this, [this] {
            m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("GetFenkeList")});
        });
    });
    m_replies.headed(
        QStringLiteral("GetFenkeListSuccess"), [this](const ReplyMatch &reply) { loadStreams(reply.body); });
    m_replies.headed(QStringLiteral("GetkemuFenkeListSuccess"),
        [this](const ReplyMatch &reply) { checkStreams(reply.body); });
}

void TFormSubjectManage::addRow()
{
    // Only a duplicate outcome is reported; the other outcomes need no message.
    if (addNameRow(m_grid, NameColumn) == AddOutcome::Duplicate)
        m_context.dialogs.message(this, duplicateValueMessage(), workingCaption());
}

void TFormSubjectManage::removeRow()
{
    m_grid->removeFocusedRow();
}

void TFormSubjectManage::save()
{
    static const NameRule rule{4, 18, true, QStringLiteral("学科长度18个英文字符或者2-9个汉字!"),
        QStringLiteral("学科名称发现违法字符!")};
    // checkNames gives an empty string when every name passes the rule; otherwise its text is
    // shown and nothing is sent.
    const QString message = checkNames(m_grid, NameColumn, rule);
    if (!message.isEmpty()) {
        m_context.dialogs.message(this, message, workingCaption());
        return;
    }
    // The request body comes from blockBody through the callback given to this exchange in the
    // constructor.
    m_exchange.start(QStringLiteral("正在保存..."));
}

void TFormSubjectManage::chooseSubject(int row)
{
    if (row < 0 || row >= m_grid->rowCount())
        return;
    // Ticks from the previously chosen subject are cleared first, because checkStreams only ever
    // ticks items and would otherwise leave old ones ticked.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        m_tree->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    m_subject = m_grid->cellText(row, NameColumn);
    m_box->setTitle(m_subject + QLatin1Char(' ') + AssociationCaption);
    sendRequestOrWarn(m_context.connection, m_context.dialogs, this,
        {QStringLiteral("setting"), QStringLiteral("GetkemuFenkeList"), m_subject}, workingCaption());
}

void TFormSubjectManage::saveAssociation()
{
    bool anyChecked = false;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        anyChecked = anyChecked || m_tree->topLevelItem(i)->checkState(0) == Qt::Checked;
    // Both a chosen subject and at least one ticked stream are needed; for example, a
    // double-clicked 物理 with nothing ticked is refused here.
    if (m_subject.isEmpty() || !anyChecked) {
        m_context.dialogs.message(this, QStringLiteral("请先勾选关联科目和分科!"), workingCaption());
        return;
    }
    m_associationExchange.start();
}

QByteArray TFormSubjectManage::blockBody() const
{
    QString body;
    // Blank or whitespace-only names are left out, but kept names go out untrimmed. Rows 语文, " "
    // and 数学 give <subject>语文</subject><subject>数学</subject>, encoded as GBK.
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const QString name = m_grid->cellText(row, NameColumn);
        if (!name.trimmed().isEmpty())
            body += QStringLiteral("<subject>") + name + QStringLiteral("</subject>");
    }
    return moheng::toGbk(body);
}

QByteArray TFormSubjectManage::associationBody() const
{
    // Subject 物理 with only 理科 ticked gives <kmfk><kemu>物理</kemu><fk>理科</fk></kmfk>; unticked
    // streams are left out.
    QString body = QStringLiteral("<kmfk><kemu>") + m_subject + QStringLiteral("</kemu>");
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        if (m_tree->topLevelItem(i)->checkState(0) == Qt::Checked)
            body += QStringLiteral("<fk>") + m_tree->topLevelItem(i)->text(0) + QStringLiteral("</fk>");
    }
    return moheng::toGbk(body + QStringLiteral("</kmfk>"));
}

void TFormSubjectManage::loadStreams(const QString &body)
{
    // Both views are rebuilt from the reply, so all tree ticks are lost. m_subject stays as it
    // was, so saving the association needs the streams ticked again.
    m_streams->setRowCount(0);
    m_tree->clear();
    for (const QString &stream : moheng::taggedValues(body, QStringLiteral("fenke"))) {
        const int row = m_streams->rowCount();
        m_streams->insertRow(row);
        m_streams->setItem(row, 1, new QTableWidgetItem(stream));
        auto *node = new QTreeWidgetItem(m_tree, {stream});
        // The tree item is made checkable and starts unticked; the table row fills only the name
        // column.
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        node->setCheckState(0, Qt::Unchecked);
    }
}

void TFormSubjectManage::checkStreams(const QString &body)
{
    // Each named stream ticks every tree item with the same text; names not in the tree are
    // ignored, and nothing is unticked here.
    for (const QString &stream : moheng::taggedValues(body, QStringLiteral("fenke"))) {
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
            if (m_tree->topLevelItem(i)->text(0) == stream)
                m_tree->topLevelItem(i)->setCheckState(0, Qt::Checked);
        }
    }
}

void TFormSubjectManage::ProcessCommand(const QString &text)
{
    // Replies to both save exchanges and the three list replies are all matched by the router.
    m_replies.route(text);
}
