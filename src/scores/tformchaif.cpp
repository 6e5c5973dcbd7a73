/*
 * Splits one subject into new subjects built from its question groups. The server's group list
 * reaches SplitModel through ProcessCommand; the user ticks groups, names new subjects and drops
 * the ticked groups onto them, and OK sends the model's split text. SplitModel keeps every rule,
 * and the widgets only mirror it. Each action first copies the list's ticks into the model with
 * readChecks, then changes the model, then rebuilds both widgets with refresh, so a tick made
 * since the last rebuild is kept.
 */
#include "scores/tformchaif.h"

#include "net/serverconnection.h"
#include "scores/droptree.h"
#include "session/appcontext.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace moheng::scores;

TFormChaiF::TFormChaiF(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_list(new QListWidget(this)), m_tree(new DropTree(this)),
      m_name(new QLineEdit(this)), m_add(new QPushButton(QStringLiteral("增加"), this)),
      m_remove(new QPushButton(QStringLiteral("删除"), this)),
      m_ok(new QPushButton(QStringLiteral("确定"), this))
{
    setObjectName(QStringLiteral("TFormChaiF"));
    setWindowTitle(QStringLiteral("拆分XXX"));
    // The first callback hands each received text to ProcessCommand. The second asks for this
    // subject's question groups and reads xm, grade and subject when it runs.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            m_context.connection.sendRequest(
                {QStringLiteral("setting"), QStringLiteral("getXmSubjectTizu"), xm, grade, subject});
        });
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_tree->setHeaderLabel(QStringLiteral("拆分后科目"));
    // Drops come from the question list or from the tree itself. Either way dropOn moves the
    // ticked groups and ignores the item being dragged.
    m_tree->acceptDropsFrom({m_list, m_tree});
    m_tree->onDrop = [this](QTreeWidgetItem *item) { dropOn(item); };
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);

    auto *listBox = new QGroupBox(QStringLiteral("原题组列表"), this);
    auto *listLayout = new QVBoxLayout(listBox);
    listLayout->addWidget(m_list);
    auto *treeBox = new QGroupBox(QStringLiteral("拆分后科目"), this);
    auto *treeLayout = new QVBoxLayout(treeBox);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("拆分科目："), treeBox));
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_add);
    nameRow->addWidget(m_remove);
    treeLayout->addLayout(nameRow);
    treeLayout->addWidget(m_tree);
    auto *lists = new QHBoxLayout;
    lists->addWidget(listBox);
    lists->addWidget(treeBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    resize(620, 480);

    connect(m_add, &QPushButton::clicked, this, [this] {
        readChecks();
        QString why;
        // A failed add reports its reason through why. An empty reason shows nothing and leaves
        // the name in the edit.
        if (m_model.addSubject(m_name->text(), subject, &why)) {
            m_name->clear();
            refresh();
        } else if (!why.isEmpty()) {
            m_context.dialogs.message(this, why, workingCaption());
        }
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem *item = m_tree->currentItem();
        if (!item)
            return;
        readChecks();
        // A question under a subject is removed by its subject's index and its own index. A
        // top-level subject passes -1 as the child index.
        if (item->parent())
            m_model.remove(m_tree->indexOfTopLevelItem(item->parent()), item->parent()->indexOfChild(item));
        else
            m_model.remove(m_tree->indexOfTopLevelItem(item), -1);
        refresh();
    });
    connect(m_ok, &QPushButton::clicked, this, &TFormChaiF::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormChaiF::ProcessCommand(const QString &reply)
{
    // Only a reply the model accepts redraws the widgets.
    if (m_model.readReply(reply))
        refresh();
}

void TFormChaiF::readChecks()
{
    // Stops at the shorter of the widget list and the model's flags, so a count mismatch is
    // skipped instead of being read out of range.
    for (int i = 0; i < m_list->count() && i < m_model.checked.size(); ++i)
        m_model.checked[i] = m_list->item(i)->checkState() == Qt::Checked;
}

void TFormChaiF::dropOn(QTreeWidgetItem *item)
{
    // Without any new subject, a drop does nothing.
    if (!item || m_tree->topLevelItemCount() == 0)
        return;
    // A drop onto a question goes to the subject that holds it.
    QTreeWidgetItem *target = item->parent() ? item->parent() : item;
    readChecks();
    m_model.dropChecked(m_tree->indexOfTopLevelItem(target));
    refresh();
}

void TFormChaiF::refresh()
{
    m_list->clear();
    for (int i = 0; i < m_model.list.size(); ++i) {
        auto *entry = new QListWidgetItem(m_model.list.at(i), m_list);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        // value(i) gives false past the end of checked, so any extra entries appear unticked.
        entry->setCheckState(m_model.checked.value(i) ? Qt::Checked : Qt::Unchecked);
    }
    m_tree->clear();
    for (const NewSubject &subject : m_model.subjects) {
        auto *node = new QTreeWidgetItem(m_tree, {subject.name});
        for (const QString &question : subject.questions)
            new QTreeWidgetItem(node, {question});
        node->setExpanded(true);
    }
}

void TFormChaiF::confirm()
{
    readChecks();
    // splitSubject is set even when no subject was made. The save request is sent only when there
    // is at least one subject, and the dialog is accepted in both cases.
    splitSubject = m_model.splitResult();
    if (!m_model.subjects.isEmpty()) {
        m_connection->bind();
        m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("saveXmFenGeSubject"), xm,
            grade, subject, m_model.splitText()});
    }
    accept();
}
