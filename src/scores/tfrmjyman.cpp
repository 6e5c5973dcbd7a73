/*
 * Runs the 数据处理 dialog, which turns marking of question groups on and off, lists uploaded sheets
 * per school and stream and deletes them, and deletes one examinee's sheets. Each button reads the
 * project and subject combos, then `send` points the shared connection's receive callback at the
 * reply parser for that request and sends the fields. `controlReply` fills the group grid and
 * `uploadReply` fills the school grid, or they report success or failure. Clicks on the grids set
 * `sel_tizu`, `sel_school` and `sel_kebie`, which later requests send as they stand.
 * `projectReply` keeps the last valid project list in `ReturnStr`, and the subject combo is
 * refilled from it.
 */
#include "scores/tfrmjyman.h"

#include "core/gbk.h"
#include "net/serverconnection.h"
#include "scores/jymanrules.h"
#include "session/appcontext.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace moheng::scores;

namespace {

// Builds a read-only grid with one column per caption. Clicks select whole rows, the row header is
// hidden and the columns share the width.
QTableWidget *grid(const QStringList &captions, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(captions.size()), parent);
    table->setHorizontalHeaderLabels(captions);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return table;
}

} // namespace

TFrmJyMan::TFrmJyMan(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_pages(new QTabWidget(this)), XM_CMB(new QComboBox(this)),
      SUBJECT_CMB(new QComboBox(this)),
      yjinfo_sta_view(grid({QStringLiteral("      题组"), QStringLiteral("    阅卷状态")}, this)),
      school_sta_view(grid(
          {QStringLiteral("学校"), QStringLiteral("全部"), QStringLiteral("文科"), QStringLiteral("理科")},
          this)),
      edtKaohao(new QLineEdit(this))
{
    setObjectName(QStringLiteral("TFrmJyMan"));
    setWindowTitle(QStringLiteral("数据处理"));
    // The first callback sends incoming text to `projectReply` until a `send` replaces it. The
    // second clears both combo texts and asks for the project and subject list with
    // `getxmsubject`.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { projectReply(buffer->ReceiveText()); },
        [this] {
            XM_CMB->setEditText({});
            SUBJECT_CMB->setEditText({});
            m_context.connection.sendRequest(
                {QStringLiteral("getxmsubject"), QStringLiteral("main"), QStringLiteral("form")});
        });
    // Each button gets an object name and is recorded in `m_buttons`, so `button()` can find it by
    // that name.
    const auto makeButton = [this](const QString &name, const QString &caption, QWidget *parent) {
        auto *b = new QPushButton(caption, parent);
        b->setObjectName(name);
        m_buttons << b;
        return b;
    };
    // 阅卷控制
    auto *controlPage = new QWidget(m_pages);
    auto *controlButtons = new QVBoxLayout;
    QPushButton *controlQuery
        = makeButton(QStringLiteral("control_query"), QStringLiteral("查看统计"), controlPage);
    QPushButton *start = makeButton(QStringLiteral("start"), QStringLiteral("开始"), controlPage);
    QPushButton *stop = makeButton(QStringLiteral("stop"), QStringLiteral("停止"), controlPage);
    QPushButton *startAll = makeButton(QStringLiteral("start_all"), QStringLiteral("全部开始"), controlPage);
    QPushButton *stopAll = makeButton(QStringLiteral("stop_all"), QStringLiteral("全部停止"), controlPage);
    for (QPushButton *b : {controlQuery, start, stop, startAll, stopAll})
        controlButtons->addWidget(b);
    controlButtons->addStretch();
    auto *controlLayout = new QHBoxLayout(controlPage);
    controlLayout->addWidget(yjinfo_sta_view, 1);
    controlLayout->addLayout(controlButtons);
    m_pages->addTab(controlPage, QStringLiteral("阅卷控制"));
    // 数据清理
    auto *cleanPage = new QWidget(m_pages);
    auto *details = new QGroupBox(QStringLiteral("统计详情"), cleanPage);
    (new QVBoxLayout(details))->addWidget(school_sta_view);
    auto *side = new QFormLayout;
    for (const QString &caption : {QStringLiteral("选中项目："), QStringLiteral("选中科目："),
             QStringLiteral("选中学校："), QStringLiteral("选中类别：")}) {
        auto *value = new QLabel(cleanPage);
        value->setStyleSheet(QStringLiteral("color: red"));
        side->addRow(caption, value);
        m_values << value;
    }
    QPushButton *uploadQuery
        = makeButton(QStringLiteral("upload_query"), QStringLiteral("查看统计"), cleanPage);
    QPushButton *unselect = makeButton(QStringLiteral("unselect"), QStringLiteral("取消选中"), cleanPage);
    QPushButton *remove
        = makeButton(QStringLiteral("delete_selected"), QStringLiteral("删除选中"), cleanPage);
    side->addRow(uploadQuery);
    side->addRow(unselect);
    side->addRow(remove);
    auto *cleanLayout = new QHBoxLayout(cleanPage);
    cleanLayout->addWidget(details, 1);
    cleanLayout->addLayout(side);
    m_pages->addTab(cleanPage, QStringLiteral("数据清理"));
    // 删除指定学生试卷
    auto *onePage = new QWidget(m_pages);
    edtKaohao->setMaxLength(20);
    QPushButton *removeOne
        = makeButton(QStringLiteral("delete_examinee"), QStringLiteral("删除该考生数据"), onePage);
    auto *oneRow = new QHBoxLayout;
    oneRow->addWidget(new QLabel(QStringLiteral("考号：   "), onePage));
    oneRow->addWidget(edtKaohao);
    oneRow->addWidget(removeOne);
    oneRow->addStretch();
    auto *oneLayout = new QVBoxLayout(onePage);
    oneLayout->addLayout(oneRow);
    oneLayout->addStretch();
    m_pages->addTab(onePage, QStringLiteral("删除指定学生试卷"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral(" 项目：   "), this));
    top->addWidget(XM_CMB, 2);
    top->addWidget(new QLabel(QStringLiteral(" 科目：   "), this));
    top->addWidget(SUBJECT_CMB, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pages, 1);
    resize(760, 480);

    // Subjects come from the saved `ReturnStr`, not from a new request. Every entry whose project
    // equals the chosen text adds its subject list, so the combo stays empty until a valid project
    // reply has been stored.
    connect(XM_CMB, &QComboBox::currentTextChanged, this, [this](const QString &project) {
        SUBJECT_CMB->clear();
        for (const auto &entry : projectTree(ReturnStr)) {
            if (entry.first == project)
                SUBJECT_CMB->addItems(entry.second);
        }
    });
    connect(controlQuery, &QPushButton::clicked, this, [this] {
        readCombos();
        send({QStringLiteral("setting"), QStringLiteral("yjControlX"), xm_name, xm_subject},
            &TFrmJyMan::controlReply);
    });
    // Only column 0 of the clicked row counts: that group name becomes `sel_tizu`, which `control`
    // sends with every start or stop operation.
    connect(yjinfo_sta_view, &QTableWidget::cellClicked, this,
        [this](int row, int) { sel_tizu = yjinfo_sta_view->item(row, 0)->text(); });
    // All four buttons send `yjControlXoP` with the current group. Only the operation word
    // differs: `open`, `close`, `openAll` or `closeAll`.
    connect(start, &QPushButton::clicked, this, [this] { control(QStringLiteral("open")); });
    connect(stop, &QPushButton::clicked, this, [this] { control(QStringLiteral("close")); });
    connect(startAll, &QPushButton::clicked, this, [this] { control(QStringLiteral("openAll")); });
    connect(stopAll, &QPushButton::clicked, this, [this] { control(QStringLiteral("closeAll")); });
    connect(school_sta_view, &QTableWidget::cellDoubleClicked, this, &TFrmJyMan::uploadCellChosen);
    // Shows the chosen project and subject in labels 0 and 1 and drops any earlier school and
    // stream choice. A blank project or subject sends nothing.
    connect(uploadQuery, &QPushButton::clicked, this, [this] {
        readCombos();
        m_values[0]->setText(xm_name);
        m_values[1]->setText(xm_subject);
        clearSelection();
        if (!xm_name.isEmpty() && !xm_subject.isEmpty())
            send({QStringLiteral("setting"), QStringLiteral("getSjUploadProgressX"), xm_name, xm_subject},
                &TFrmJyMan::uploadReply);
    });
    connect(unselect, &QPushButton::clicked, this, &TFrmJyMan::clearSelection);
    connect(remove, &QPushButton::clicked, this, [this] {
        readCombos();
        // Returns unless `gbkLength` of the chosen school is above 1 and a stream has been chosen.
        // The confirm dialog preselects Reject, so a plain Enter cancels the deletion.
        if (moheng::gbkLength(sel_school) <= 1 || sel_kebie.isEmpty())
            return;
        if (!m_context.dialogs.ask(this,
                QStringLiteral("确定要删除  ") + sel_school + QStringLiteral(" 的试卷么?"),
                QStringLiteral("提示"), Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject))
            return;
        send({QStringLiteral("setting"), QStringLiteral("deleteSjUploadX"), xm_name, xm_subject, sel_school,
                 sel_kebie},
            &TFrmJyMan::uploadReply);
    });
    // The trimmed exam number is kept in `m_lookup` because `uploadReply` needs it to read the
    // search reply. A number shorter than 2 characters sends nothing, and the project goes out as
    // `projectCode(xm_name)`, not as its name.
    connect(removeOne, &QPushButton::clicked, this, [this] {
        readCombos();
        m_lookup = edtKaohao->text().trimmed();
        if (m_lookup.size() < 2)
            return;
        send({QStringLiteral("setting"), QStringLiteral("GetStudentListSearch"), projectCode(xm_name),
                 m_lookup},
            &TFrmJyMan::uploadReply);
    });
}

// Linear search over the recorded buttons. It returns nullptr when no button has that object name.
QPushButton *TFrmJyMan::button(const QString &objectName) const
{
    for (QPushButton *b : m_buttons) {
        if (b->objectName() == objectName)
            return b;
    }
    return nullptr;
}

void TFrmJyMan::message(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

// Both texts are trimmed, so a combo that holds only spaces yields an empty name.
void TFrmJyMan::readCombos()
{
    xm_name = XM_CMB->currentText().trimmed();
    xm_subject = SUBJECT_CMB->currentText().trimmed();
}

// Every request first re-points the buffer's receive callback, so the reply is parsed by the
// handler given here. The handler stays in place until the next `send`, so any later text also
// goes to it.
void TFrmJyMan::send(const QStringList &fields, void (TFrmJyMan::*handler)(const QString &))
{
    m_connection->bind();
    m_connection->buffer()->setOnReceived(
        [this, handler](TCiaBuffer *buffer) { (this->*handler)(buffer->ReceiveText()); });
    m_context.connection.sendRequest(fields);
}

void TFrmJyMan::control(const QString &operation)
{
    readCombos();
    send(
        {QStringLiteral("setting"), QStringLiteral("yjControlXoP"), xm_name, xm_subject, sel_tizu, operation},
        &TFrmJyMan::controlReply);
}

// Clears only the school and stream choice and labels 2 and 3. The project, the subject and
// `sel_tizu` stay.
void TFrmJyMan::clearSelection()
{
    sel_school.clear();
    sel_kebie.clear();
    m_values[2]->clear();
    m_values[3]->clear();
}

void TFrmJyMan::uploadCellChosen(int row, int column)
{
    // The sums row carries `true` under Qt::UserRole. Checking for a missing item first also skips
    // cells that were never filled.
    if (!school_sta_view->item(row, 0) || school_sta_view->item(row, 0)->data(Qt::UserRole).toBool())
        return; // the sums row is no school
    sel_school = school_sta_view->item(row, 0)->text();
    // The stream depends only on the column, mapped by `streamOfColumn`. It is shown in label 3
    // beside the school.
    sel_kebie = streamOfColumn(column);
    m_values[2]->setText(sel_school);
    m_values[3]->setText(sel_kebie);
}

void TFrmJyMan::projectReply(const QString &reply)
{
    // `projectTree` parses the reply before it is checked, but the result is used only if the
    // check below passes.
    const auto projects = projectTree(reply);
    const QStringList fields = reply.split(QLatin1Char('&'));
    // The reply must split on '&' into exactly two fields, and the first must equal
    // `getxmsubjectsuccess` in any case. For example, `getxmsubjectsuccess&X` passes, while
    // `getxmsubjectsuccess&X&Y` (three fields) is ignored and leaves the combos as they are.
    if (fields.size() != 2
        || fields.at(0).compare(QLatin1String("getxmsubjectsuccess"), Qt::CaseInsensitive) != 0)
        return;
    // `ReturnStr` must be stored before the combo is filled. Adding the first project changes the
    // current text, and the subject slot then reads `ReturnStr` straight away.
    ReturnStr = reply;
    XM_CMB->clear();
    for (const auto &entry : projects)
        XM_CMB->addItem(entry.first);
    if (XM_CMB->count() > 0)
        XM_CMB->setCurrentIndex(0);
}

void TFrmJyMan::controlReply(const QString &frame)
{
    // `controlReply` in jymanrules sorts the frame into one of four kinds. An ignored frame
    // changes nothing on screen.
    const ControlReply reply = moheng::scores::controlReply(frame);
    switch (reply.kind) {
    case ControlReply::Kind::Ignored:
        return;
    case ControlReply::Kind::Success:
        message(QStringLiteral("处理成功!!"));
        // After a successful operation the school and stream choice is cleared. The group grid is
        // not queried again.
        clearSelection();
        return;
    case ControlReply::Kind::Failure:
        message(QStringLiteral("处理失败: ") + reply.reason);
        return;
    case ControlReply::Kind::List:
        // The grid is rebuilt from scratch on each list reply, one row per group in reply order.
        yjinfo_sta_view->setRowCount(0);
        for (const auto &[name, state] : reply.groups) {
            const int row = yjinfo_sta_view->rowCount();
            yjinfo_sta_view->insertRow(row);
            yjinfo_sta_view->setItem(row, 0, new QTableWidgetItem(name));
            auto *cell = new QTableWidgetItem(state);
            // States are compared after trimming. 停止状态 gets a magenta background and 进行状态 a pale
            // blue one, any other state keeps the default background, and every state cell uses
            // black text.
            if (state.trimmed() == QStringLiteral("停止状态"))
                cell->setBackground(QColor(255, 0, 255));
            else if (state.trimmed() == QStringLiteral("进行状态"))
                cell->setBackground(QColor(175, 238, 238));
            cell->setForeground(Qt::black);
            yjinfo_sta_view->setItem(row, 1, cell);
        }
        return;
    }
}

void TFrmJyMan::uploadReply(const QString &frame)
{
    // `m_lookup` is passed so the parser can read a search reply for the exam number typed last.
    const UploadReply reply = moheng::scores::uploadReply(frame, m_lookup);
    switch (reply.kind) {
    case UploadReply::Kind::Ignored:
        return;
    case UploadReply::Kind::Deleted:
        message(QStringLiteral("删除成功!!"));
        clearSelection();
        return;
    case UploadReply::Kind::Failure:
        message(QStringLiteral("操作失败: ") + reply.reason);
        return;
    case UploadReply::Kind::Lookup: {
        if (!reply.found) {
            message(QStringLiteral("考号信息不存在!"));
            return;
        }
        // Confirmation shows the number, name and school from the reply, with Reject preselected.
        const QString question = QStringLiteral("确定要删除  ") + reply.examNumber
            + QStringLiteral(" 的试卷么?\n姓名:") + reply.name + QStringLiteral("\n学校:") + reply.school;
        if (!m_context.dialogs.ask(this, question, QStringLiteral("提示"), Dialogs::Answers::OkCancel,
                Dialogs::Preselect::Reject))
            return;
        // Unlike the school deletion, this request carries five fields: project, subject and the
        // exam number from the reply, with no school or stream. Its reply comes back into this
        // same method.
        send({QStringLiteral("setting"), QStringLiteral("deleteSjUploadX"), xm_name, xm_subject,
                 reply.examNumber},
            &TFrmJyMan::uploadReply);
        return;
    }
    case UploadReply::Kind::List:
        school_sta_view->setRowCount(0);
        // Counts are summed with `toInt`, so text that is not a number adds 0. For example, rows
        // of 12/5/7 and 3/1/2 give a footer of 15, 6 and 9.
        int sums[3] = {0, 0, 0};
        for (const SchoolRow &school : reply.schools) {
            const int row = school_sta_view->rowCount();
            school_sta_view->insertRow(row);
            const QStringList cells{school.school, school.all, school.arts, school.science};
            for (int c = 0; c < 4; ++c)
                school_sta_view->setItem(row, c, new QTableWidgetItem(cells[c]));
            sums[0] += school.all.toInt();
            sums[1] += school.arts.toInt();
            sums[2] += school.science.toInt();
        }
        // The footer: the sums of the three counts.
        const int row = school_sta_view->rowCount();
        school_sta_view->insertRow(row);
        auto *sumCell = new QTableWidgetItem(QStringLiteral("合计"));
        // This flag is what `uploadCellChosen` checks to refuse the sums row as a school.
        sumCell->setData(Qt::UserRole, true);
        school_sta_view->setItem(row, 0, sumCell);
        for (int c = 0; c < 3; ++c)
            school_sta_view->setItem(row, c + 1, new QTableWidgetItem(QString::number(sums[c])));
        return;
    }
}
