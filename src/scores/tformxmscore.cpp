/*
 * Runs the score statistics window. Once it holds the connection it asks for the project list,
 * fills the project combo from the reply, and for the chosen project asks for the subject
 * arrangement; that reply fills the three trees and then leads to a score-file list request. The
 * widgets are the only store of the arrangement: trees() reads it back with its check marks,
 * showTrees writes it, and a drop goes through trees(), dropChecked and showTrees. Generating
 * buttons first ask for a Permission, then send the request and show the busy bar until a success
 * or failure reply arrives. Modal children run through runChild, which holds back file-list
 * requests until the child closes.
 */
#include "scores/tformxmscore.h"

#include "core/gbk.h"
#include "net/serverconnection.h"
#include "scores/droptree.h"
#include "scores/passlinerules.h"
#include "scores/scorefilelist.h"
#include "scores/scorefilerules.h"
#include "scores/tformchaif.h"
#include "scores/tfrmsxlsetting.h"
#include "session/appcontext.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace moheng::scores;

namespace {

// Digits and "." only in the detail grid.
class NumberDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only a line-edit editor gets the validator. It accepts any run of digits and dots, including
    // the empty text.
    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), line));
        return editor;
    }
};

QStringList projectNames(const QString &list)
{
    // The match is non-greedy, so each xm tag yields just its own name attribute: two tags in a
    // row, named A and B, give A and then B.
    static const QRegularExpression xm(QStringLiteral("<xm name=\"(.*?)\">"));
    QStringList names;
    for (auto it = xm.globalMatch(list); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

bool startsWithWord(const QString &reply, const QString &word)
{
    // A case-insensitive prefix test, so a reply word followed by any payload still matches.
    return reply.startsWith(word, Qt::CaseInsensitive);
}

} // namespace

TFormXmScore::TFormXmScore(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_xm(new QComboBox(this)), m_origin(new QTreeWidget(this)),
      m_science(new DropTree(this)), m_arts(new DropTree(this)), m_detail(new QTableWidget(1, 5, this)),
      m_files(new QListWidget(this)),
      m_chk1(new QCheckBox(QStringLiteral("按选科班级统计单科成绩（仅适用物化生政史地）"), this)),
      m_status(new QLabel(this)), m_busy(new QProgressBar(this))
{
    setObjectName(QStringLiteral("TFormXmScore"));
    setWindowTitle(QStringLiteral("成绩统计"));
    m_fileList = new ScoreFileList(m_files, context.dialogs, this);
    // Received frames go to frameReceived as raw bytes, because score-file frames are not text.
    // The second callback asks for the project list.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { frameReceived(buffer->ReceiveStr()); },
        [this] {
            m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("getXmList")});
        },
        WindowConnection::Take::Now);

    m_origin->setHeaderLabel(QStringLiteral("科目列表"));
    m_origin->setDragEnabled(true);
    m_origin->setDragDropMode(QAbstractItemView::DragOnly);
    // Both stream trees accept drops from the subject tree and from each other. The handler
    // ignores the target item and works on the whole tree.
    for (DropTree *tree : {m_science, m_arts}) {
        tree->acceptDropsFrom({m_origin, m_science, m_arts});
        tree->onDrop = [this, tree](QTreeWidgetItem *) { dropOnto(tree); };
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this, [tree](const QPoint &at) {
            QTreeWidgetItem *item = tree->itemAt(at);
            if (!item)
                return;
            tree->setCurrentItem(item);
            QMenu menu;
            QAction *remove = menu.addAction(QStringLiteral("删除"));
            // The item is removed straight from the widget. Because trees() reads the widgets, the
            // removal shows up in the next request that sends the arrangement.
            if (menu.exec(tree->viewport()->mapToGlobal(at)) == remove)
                delete item;
        });
    }
    m_science->setHeaderLabel(QStringLiteral("理科"));
    m_arts->setHeaderLabel(QStringLiteral("文科"));
    m_detail->setHorizontalHeaderLabels({QStringLiteral("科目"), QStringLiteral("满分"),
        QStringLiteral("优秀分"), QStringLiteral("及格分 "), QStringLiteral("加权系数")});
    m_detail->verticalHeader()->hide();
    // The grid stays empty until a subject's detail arrives, and detailEdited sends nothing while
    // it has no row.
    m_detail->setRowCount(0);
    m_detail->setItemDelegate(new NumberDelegate(m_detail));
    m_detail->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_detail->setMaximumHeight(72);
    m_files->addItem(QStringLiteral("//选择科目"));
    // A 0..0 range turns the bar into an indeterminate busy indicator.
    m_busy->setRange(0, 0);
    m_busy->setMaximumWidth(120);
    m_busy->hide();

    const auto makeButton = [this](const QString &caption) {
        auto *b = new QPushButton(caption, this);
        // Each button is named after its caption and kept in m_buttons, which button() searches by
        // text.
        b->setObjectName(caption);
        m_buttons << b;
        return b;
    };
    QPushButton *total = makeButton(QStringLiteral("生成总成绩"));
    QPushButton *single = makeButton(QStringLiteral("生成单科成绩"));
    QPushButton *objective = makeButton(QStringLiteral("客观题成绩"));
    QPushButton *newTotal = makeButton(QStringLiteral("新高考总成绩"));
    QPushButton *allTotal = makeButton(QStringLiteral("不分科总成绩"));
    QPushButton *zip = makeButton(QStringLiteral("按校打包总成绩"));
    QPushButton *splitButton = makeButton(QStringLiteral("拆分"));
    QPushButton *cancelSplitButton = makeButton(QStringLiteral("取消拆分"));
    QPushButton *reports = makeButton(QStringLiteral("其它报表"));
    QPushButton *all = makeButton(QStringLiteral("全选"));
    QPushButton *none = makeButton(QStringLiteral("全不选"));
    QPushButton *downloadButton = makeButton(QStringLiteral("下载"));
    QPushButton *removeButton = makeButton(QStringLiteral("删除"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("项目："), this));
    top->addWidget(m_xm, 1);
    top->addWidget(m_status);
    top->addWidget(m_busy);
    auto *treesRow = new QHBoxLayout;
    auto *subjects = new QVBoxLayout;
    subjects->addWidget(m_origin, 1);
    auto *splitRow = new QHBoxLayout;
    splitRow->addWidget(splitButton);
    splitRow->addWidget(cancelSplitButton);
    subjects->addLayout(splitRow);
    treesRow->addLayout(subjects, 1);
    treesRow->addWidget(m_science, 1);
    treesRow->addWidget(m_arts, 1);
    auto *generateBox = new QGroupBox(QStringLiteral("生成成绩"), this);
    auto *generateGrid = new QGridLayout(generateBox);
    generateGrid->addWidget(total, 0, 0);
    generateGrid->addWidget(single, 0, 1);
    generateGrid->addWidget(objective, 0, 2);
    generateGrid->addWidget(newTotal, 1, 0);
    generateGrid->addWidget(allTotal, 1, 1);
    generateGrid->addWidget(zip, 1, 2);
    generateGrid->addWidget(m_chk1, 2, 0, 1, 3);
    generateGrid->addWidget(reports, 3, 0);
    auto *fileBox = new QGroupBox(QStringLiteral("成绩文件列表"), this);
    auto *fileLayout = new QVBoxLayout(fileBox);
    fileLayout->addWidget(m_files, 1);
    auto *fileButtons = new QHBoxLayout;
    for (QPushButton *b : {all, none, downloadButton, removeButton})
        fileButtons->addWidget(b);
    fileLayout->addLayout(fileButtons);
    auto *left = new QVBoxLayout;
    left->addLayout(treesRow, 1);
    left->addWidget(m_detail);
    left->addWidget(generateBox);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 3);
    body->addWidget(fileBox, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    resize(1100, 640);

    // Typing is ignored: only the listed projects are chosen.
    m_xm->setEditable(false);
    // activated fires only on a user's choice, not on the setCurrentIndex call in ProcessCommand.
    // The trees are cleared so the previous project's arrangement cannot be sent while the new one
    // is on its way.
    connect(m_xm, &QComboBox::activated, this, [this] {
        sel_xm = m_xm->currentText();
        showTrees({});
        request({QStringLiteral("setting"), QStringLiteral("getXmSubjectList"), sel_xm});
    });
    connect(
        m_origin, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { subjectClicked(item); });
    // setItem also emits itemChanged; m_fillingDetail stops those changes from being sent back.
    connect(m_detail, &QTableWidget::itemChanged, this, [this] { detailEdited(); });
    connect(total, &QPushButton::clicked, this, [this] {
        const Permission may = mayGenerateTotal(trees());
        if (!may.send) {
            message(may.message);
            return;
        }
        // Total scores send the whole arrangement, while the single-subject and objective buttons
        // send only the checked subjects.
        generate({QStringLiteral("setting"), QStringLiteral("createScore"), m_xm->currentText(),
                     arrangementText(trees())},
            QStringLiteral("正在生成考试成绩"));
    });
    connect(single, &QPushButton::clicked, this, [this] {
        const Permission may = mayGenerateSubjects(trees(), m_chk1->isChecked());
        if (!may.send) {
            // An empty message means the button does nothing at all.
            if (!may.message.isEmpty())
                message(may.message);
            return;
        }
        QStringList fields{QStringLiteral("setting"), QStringLiteral("createScore"), m_xm->currentText(),
            checkedSubjectList(trees())};
        // The extra field is sent only when the elective-class box is ticked, matching the flag
        // given to the permission check.
        if (m_chk1->isChecked())
            fields << QStringLiteral("xuanban");
        generate(fields, QStringLiteral("正在生成单科成绩"));
    });
    connect(objective, &QPushButton::clicked, this, [this] {
        // The objective-score check runs as if the elective-class box were clear, whatever its
        // state, and the request is marked with onlyxzt.
        const Permission may = mayGenerateSubjects(trees(), false);
        if (!may.send) {
            if (!may.message.isEmpty())
                message(may.message);
            return;
        }
        generate({QStringLiteral("setting"), QStringLiteral("createScore"), m_xm->currentText(),
                     checkedSubjectList(trees()), QStringLiteral("onlyxzt")},
            QStringLiteral("正在生成客观题成绩"));
    });
    // Shared by the three buttons whose condition is mayGenerateNineSubjects. Its message is shown
    // with an empty caption instead of the window's caption.
    const auto nine = [this](const QStringList &fields) {
        const Permission may = mayGenerateNineSubjects(trees());
        if (!may.send) {
            m_context.dialogs.message(this, may.message, QString());
            return;
        }
        generate(fields, QStringLiteral("正在生成考试成绩"));
    };
    connect(newTotal, &QPushButton::clicked, this, [this, nine] {
        nine({QStringLiteral("setting"), QStringLiteral("createScoreXXX"), m_xm->currentText(),
            arrangementText(trees())});
    });
    connect(allTotal, &QPushButton::clicked, this, [this, nine] {
        // Sends the fixed word createAllScore where the other two buttons send the arrangement.
        nine({QStringLiteral("setting"), QStringLiteral("createScoreXXX"), m_xm->currentText(),
            QStringLiteral("createAllScore")});
    });
    connect(zip, &QPushButton::clicked, this, [this, nine] {
        nine({QStringLiteral("setting"), QStringLiteral("zipBySchool"), m_xm->currentText(),
            arrangementText(trees())});
    });
    connect(splitButton, &QPushButton::clicked, this, &TFormXmScore::split);
    connect(cancelSplitButton, &QPushButton::clicked, this, &TFormXmScore::cancelSplit);
    connect(reports, &QPushButton::clicked, this, [this] {
        // Without a connection the button does nothing and shows no message.
        if (!m_context.connection.isConnected())
            return;
        TFrmSxlSetting window(m_context, m_xm->currentText(), this);
        runChild(window);
    });
    connect(all, &QPushButton::clicked, this, [this] { m_fileList->checkAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { m_fileList->checkAll(false); });
    connect(downloadButton, &QPushButton::clicked, this, &TFormXmScore::download);
    connect(removeButton, &QPushButton::clicked, this, &TFormXmScore::removeFiles);
}

QPushButton *TFormXmScore::button(const QString &caption) const
{
    for (QPushButton *b : m_buttons) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

void TFormXmScore::message(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

void TFormXmScore::request(const QStringList &fields)
{
    m_connection->bind();
    m_context.connection.sendRequest(fields);
}

SubjectTrees TFormXmScore::trees() const
{
    SubjectTrees trees;
    // Check marks come from the widgets, so ticks made since the last showTrees are included. The
    // stream trees contribute only their top-level texts.
    for (int i = 0; i < m_origin->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_origin->topLevelItem(i);
        SubjectNode node{item->text(0), item->checkState(0) == Qt::Checked, {}};
        for (int c = 0; c < item->childCount(); ++c)
            node.parts << SubjectPart{item->child(c)->text(0), item->child(c)->checkState(0) == Qt::Checked};
        trees.origin << node;
    }
    for (int i = 0; i < m_science->topLevelItemCount(); ++i)
        trees.science << m_science->topLevelItem(i)->text(0);
    for (int i = 0; i < m_arts->topLevelItemCount(); ++i)
        trees.arts << m_arts->topLevelItem(i)->text(0);
    return trees;
}

void TFormXmScore::showTrees(const SubjectTrees &trees)
{
    // All three trees are cleared first, so an empty SubjectTrees leaves the window blank.
    m_origin->clear();
    m_science->clear();
    m_arts->clear();
    for (const SubjectNode &node : trees.origin) {
        auto *item = new QTreeWidgetItem(m_origin, {node.name});
        // Setting a check state, even Unchecked, is what gives every subject and part its check
        // box.
        item->setCheckState(0, node.checked ? Qt::Checked : Qt::Unchecked);
        for (const SubjectPart &part : node.parts) {
            auto *child = new QTreeWidgetItem(item, {part.name});
            child->setCheckState(0, part.checked ? Qt::Checked : Qt::Unchecked);
        }
        item->setExpanded(true);
    }
    for (const QString &name : trees.science)
        new QTreeWidgetItem(m_science, {name});
    for (const QString &name : trees.arts)
        new QTreeWidgetItem(m_arts, {name});
}

void TFormXmScore::dropOnto(DropTree *target)
{
    SubjectTrees now = trees();
    // A copy of the target's names is changed and written back. All three trees are then redrawn,
    // so subjects that dropChecked unchecked lose their ticks on screen.
    QStringList names = target == m_science ? now.science : now.arts;
    dropChecked(now, names);
    if (target == m_science)
        now.science = names;
    else
        now.arts = names;
    showTrees(now);
}

void TFormXmScore::askFileList()
{
    // m_childOpen is read when the timer fires, not when the list is asked for. If a child is open
    // at that moment, the request is left for runChild.
    QTimer::singleShot(100, this, [this] {
        if (m_childOpen) {
            m_fileListDue = true;
            return;
        }
        request({QStringLiteral("setting"), QStringLiteral("getScoreFileList"), m_xm->currentText()});
    });
}

void TFormXmScore::generate(const QStringList &fields, const QString &status)
{
    // The status text and the busy bar stay until finishBusy runs on a success or failure reply.
    request(fields);
    m_status->setText(status);
    m_busy->show();
}

void TFormXmScore::finishBusy()
{
    m_busy->hide();
    m_status->clear();
}

void TFormXmScore::subjectClicked(QTreeWidgetItem *item)
{
    request(
        {QStringLiteral("setting"), QStringLiteral("getSubjectDetail"), item->text(0), m_xm->currentText()});
}

void TFormXmScore::detailEdited()
{
    // Nothing is sent while the grid is being filled from a reply, while it has no row, or while
    // the subject tree has focus.
    if (m_fillingDetail || m_detail->rowCount() != 1 || m_origin->hasFocus())
        return;
    QStringList fields{QStringLiteral("setting"), QStringLiteral("updateSubjectDetail")};
    // Cells go out in column order, with an absent cell sent as an empty field, followed by the
    // project.
    for (int c = 0; c < 5; ++c)
        fields << (m_detail->item(0, c) ? m_detail->item(0, c)->text() : QString());
    fields << m_xm->currentText();
    request(fields);
}

void TFormXmScore::split()
{
    QTreeWidgetItem *item = m_origin->currentItem();
    // Only a top-level subject can be split; a part, or no selection, does nothing.
    if (!item || item->parent())
        return;
    TFormChaiF dialog(m_context, this);
    dialog.setWindowTitle(item->text(0));
    dialog.subject = item->text(0);
    // Splits the project text at its first pair of parentheses: "Exam(G1)" gives xm "Exam" and
    // grade "G1". Without a match, both stay empty.
    static const QRegularExpression projectGrade(QStringLiteral("(.*?)\\((.*?)\\)"));
    if (const auto match = projectGrade.match(sel_xm); match.hasMatch()) {
        dialog.xm = match.captured(1);
        dialog.grade = match.captured(2);
    }
    if (beforeSplitDialog)
        beforeSplitDialog(&dialog);
    // The tree changes when the server confirms the save (ProcessCommand).
    runChild(dialog);
}

void TFormXmScore::runChild(QDialog &child)
{
    // The flag covers the whole modal run. A file-list request that fell due in the meantime is
    // made once afterwards, through the same delayed path.
    m_childOpen = true;
    m_connection->execChild(child);
    m_childOpen = false;
    if (m_fileListDue) {
        m_fileListDue = false;
        askFileList();
    }
}

void TFormXmScore::cancelSplit()
{
    QTreeWidgetItem *item = m_origin->currentItem();
    if (!item)
        return;
    // Sends the current item's text, whether it is a subject or one of its parts.
    request({QStringLiteral("setting"), QStringLiteral("cancelChaifen"), m_xm->currentText(), item->text(0)});
}

void TFormXmScore::removeFiles()
{
    const QStringList items = m_fileList->items();
    const QList<bool> checked = m_fileList->checks();
    const QStringList fields = deleteRequest(m_xm->currentText(), items, checked);
    // deleteRequest returns no fields when there is nothing to delete. An empty list and a list
    // with nothing ticked get different messages.
    if (fields.isEmpty()) {
        message(items.isEmpty() ? QStringLiteral("成绩文件列表为空，没有可删除的文件。")
                                : QStringLiteral("请先勾选要删除的成绩文件!"));
        return;
    }
    // The second field tells a clear-all request from a request for the selected files, and so
    // decides which question is asked.
    const QString question = fields.at(1) == QLatin1String("clearScoreFileList")
        ? QStringLiteral("确定要删除全部成绩文件么?")
        : QStringLiteral("确定要删除选中的成绩文件么?");
    // The question defaults to its rejecting answer, and declining sends nothing.
    if (!m_context.dialogs.ask(
            this, question, QStringLiteral("提示"), Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject))
        return;
    request(fields);
}

void TFormXmScore::download()
{
    // Nothing is requested when startDownload returns no name.
    const QString name = m_fileList->startDownload();
    if (!name.isEmpty())
        request({QStringLiteral("setting"), QStringLiteral("downScoreFile"), m_xm->currentText(), name});
}

void TFormXmScore::frameReceived(const QByteArray &frame)
{
    switch (frameKind(frame)) {
    case FrameKind::Ignored:
        return;
    case FrameKind::ScoreFile: {
        // The file bytes begin after the leading word. Each received file can name the next one,
        // so a download runs as a chain of requests.
        const QString next = m_fileList->received(frame.mid(FileWordLength));
        if (!next.isEmpty())
            request({QStringLiteral("setting"), QStringLiteral("downScoreFile"), m_xm->currentText(), next});
        return;
    }
    case FrameKind::Text:
        // Text frames arrive encoded in GBK.
        ProcessCommand(moheng::fromGbk(frame));
        return;
    }
}

void TFormXmScore::ProcessCommand(const QString &reply)
{
    if (m_fileList->downloading())
        m_fileList->stop(); // any other reply ends a download chain
    if (startsWithWord(reply, QStringLiteral("delSelScoreFileListSuccess"))) {
        m_fileList->removeChecked();
        message(QStringLiteral("成功删除选中成绩文件!"));
    } else if (startsWithWord(reply, QStringLiteral("clearScoreFileListSuccess"))) {
        m_fileList->show({});
        message(QStringLiteral("成功删除全部成绩文件!"));
    } else if (startsWithWord(reply, QStringLiteral("getSubjectDetailSuccess"))) {
        // The detail is parsed from a fixed offset into the reply. A reply that does not parse
        // leaves the grid as it was.
        if (const auto detail = parseDetail(reply.mid(40))) {
            m_fillingDetail = true;
            m_detail->setRowCount(1);
            for (int c = 0; c < 5; ++c) {
                auto *cell = new QTableWidgetItem(detail->at(c));
                // Column 0 holds the subject name and cannot be edited.
                if (c == 0)
                    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
                m_detail->setItem(0, c, cell);
            }
            m_fillingDetail = false;
        }
    } else if (startsWithWord(reply, QStringLiteral("getScoreFileListSuccess"))) {
        m_fileList->show(fileListNames(reply));
    } else if (startsWithWord(reply, QStringLiteral("createScoreSuccessSuccess"))) {
        finishBusy();
        message(QStringLiteral("生成成绩成功!"));
        askFileList();
    } else if (startsWithWord(reply, QStringLiteral("zipBySchoolSuccess"))) {
        finishBusy();
        message(QStringLiteral("打包成绩成功!"));
        askFileList();
    } else if (startsWithWord(reply, QStringLiteral("cancelChaifenSuccessSuccess"))) {
        // The server's split is gone: so are the node's parts.
        const QString subject = reply.section(QLatin1Char('&'), 1, 1);
        for (int i = 0; i < m_origin->topLevelItemCount(); ++i) {
            if (m_origin->topLevelItem(i)->text(0) == subject)
                qDeleteAll(m_origin->topLevelItem(i)->takeChildren());
        }
        message(QStringLiteral("取消拆分成功!"));
    } else if (startsWithWord(reply, QStringLiteral("saveXmFenGeSubjectSuccess"))) {
        const QString subject = reply.section(QLatin1Char('&'), 1, 1);
        // Everything from the third field on names the parts. They replace the node's old children
        // and arrive unchecked.
        const QStringList parts = partsOf(reply.section(QLatin1Char('&'), 2));
        for (int i = 0; i < m_origin->topLevelItemCount(); ++i) {
            QTreeWidgetItem *node = m_origin->topLevelItem(i);
            if (node->text(0) != subject)
                continue;
            qDeleteAll(node->takeChildren());
            for (const QString &part : parts) {
                auto *child = new QTreeWidgetItem(node, {part});
                child->setCheckState(0, Qt::Unchecked);
            }
            node->setExpanded(true);
        }
    } else if (startsWithWord(reply, QStringLiteral("getXmSubjectListSuccess"))) {
        // Skips the 23 characters of the reply word itself. The file list is requested once the
        // trees are shown.
        showTrees(parseArrangement(reply.mid(23)));
        askFileList();
    } else if (const QString why = failureReason(reply); !why.isEmpty()) {
        // A failure is said, and stops the busy animation.
        finishBusy();
        m_context.dialogs.message(
            this, QStringLiteral("操作失败: ") + why, workingCaption(), Dialogs::Icon::Warning);
    } else {
        // Any remaining reply is read as getXmList, status and list: it must have exactly three
        // fields, the word is compared case-insensitively, and the status must be exactly
        // "success".
        const QStringList fields = reply.split(QLatin1Char('&'));
        if (fields.size() != 3 || fields.at(0).compare(QLatin1String("getXmList"), Qt::CaseInsensitive) != 0)
            return;
        if (fields.at(1) != QLatin1String("success")) {
            message(QStringLiteral("失败!"));
            return;
        }
        ReturnStr = fields.at(2);
        m_xm->clear();
        m_xm->addItems(projectNames(ReturnStr));
        showTrees({});
        // With no projects the window stays empty. Otherwise the first project is chosen, and
        // because setCurrentIndex does not emit activated, its arrangement is requested here.
        if (m_xm->count() == 0)
            return;
        m_xm->setCurrentIndex(0);
        sel_xm = m_xm->currentText();
        request({QStringLiteral("setting"), QStringLiteral("getXmSubjectList"), sel_xm});
    }
}
