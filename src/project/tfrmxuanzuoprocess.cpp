/*
 * Lets the user settle, on the server, which question the sheets without an optional mark count
 * for. The WindowConnection's second callback asks for the group list, and replies come back
 * through ProcessCommand. That either builds the pages or, while m_processing is set, reads the
 * answer to a 处理 request. The stacked widget shows page 0 (one drop-down per group, one of many)
 * or page 1 (a count box and priority rows, many of many). showsManyOfMany reads that index, so
 * chooser, process and the reply check all follow the page picked in showGroups.
 */
#include "project/tfrmxuanzuoprocess.h"

#include "net/serverconnection.h"
#include "session/appcontext.h"
#include "ui/celleditors.h"
#include "ui/dialogs.h"
#include "ui/editgrid.h"
#include "ui/windowconnection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace moheng;

TFrmXuanZuoProcess::TFrmXuanZuoProcess(
    AppContext &context, const QString &project, const QString &subject, QWidget *parent)
    : QDialog(parent), xz_xm_name(project.trimmed()), xz_xm_subject(subject.trimmed()), m_context(context),
      m_pages(new QStackedWidget(this)),
      m_oneGrid(new EditGrid({QStringLiteral("选做题号"), QStringLiteral("填涂缺失归属题号")}, this)),
      m_manyGrid(new EditGrid({QStringLiteral("优先级"), QStringLiteral("题号")}, this)),
      m_count(new QSpinBox(this)), m_countLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("TFrmXuanZuoProcess"));
    setWindowTitle(QStringLiteral("选做填涂缺失处理"));
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            m_context.connection.sendRequest({QStringLiteral("setting"),
                QStringLiteral("getXuanzuoDetailList"), xz_xm_name, xz_xm_subject});
        });
    m_oneGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_manyGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_oneGrid->setColumnWidth(1, 160);
    m_manyGrid->setColumnWidth(1, 160);

    auto *one = new QWidget(m_pages);
    auto *oneLayout = new QVBoxLayout(one);
    oneLayout->setContentsMargins(0, 0, 0, 0);
    oneLayout->addWidget(m_oneGrid);
    auto *many = new QWidget(m_pages);
    auto *manyLayout = new QVBoxLayout(many);
    manyLayout->setContentsMargins(0, 0, 0, 0);
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("多选多选做设定:"), many));
    countRow->addWidget(m_count);
    countRow->addWidget(m_countLabel);
    countRow->addStretch();
    manyLayout->addLayout(countRow);
    manyLayout->addWidget(m_manyGrid);
    m_pages->addWidget(one);
    m_pages->addWidget(many);
    // The pages stay hidden until a group list arrives; 处理 pressed before then finds no chosen
    // rows and only shows the 没有需要处理 message.
    m_pages->hide();
    // A range of 0..0 holds the count at 0 until a many-of-many list widens it in showGroups.
    m_count->setRange(0, 0);

    auto *processButton = new QPushButton(QStringLiteral("处理"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    processButton->setObjectName(QStringLiteral("处理"));
    close->setObjectName(QStringLiteral("关闭"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("注：试卷上传结束后 进行此项处理"), this));
    buttons->addStretch();
    buttons->addWidget(processButton);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    resize(460, 420);

    // Lowering the count to 0 leaves the earlier rows in place; any positive value resizes the
    // grid to that many rows.
    connect(m_count, &QSpinBox::valueChanged, this, [this](int rows) {
        if (rows > 0)
            setManyRows(rows);
    });
    connect(processButton, &QPushButton::clicked, this, &TFrmXuanZuoProcess::process);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmXuanZuoProcess::showMessage(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

bool TFrmXuanZuoProcess::showsManyOfMany() const
{
    return m_pages->currentIndex() == 1;
}

QComboBox *TFrmXuanZuoProcess::chooser(int row) const
{
    EditGrid *grid = showsManyOfMany() ? m_manyGrid : m_oneGrid;
    return qobject_cast<QComboBox *>(grid->cellWidget(row, 1));
}

QStringList TFrmXuanZuoProcess::chosen(EditGrid *grid) const
{
    QStringList out;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const auto *box = qobject_cast<QComboBox *>(grid->cellWidget(row, 1));
        // A row without a drop-down gives an empty string, so the list has one entry per row and
        // its indexes line up with grid rows.
        out << (box ? box->currentText() : QString());
    }
    return out;
}

void TFrmXuanZuoProcess::ProcessCommand(const QString &reply)
{
    // The flag set by process() routes the next reply to the result check instead of rebuilding
    // the grids; it is cleared first so a later reply is read as a group list again.
    if (m_processing) {
        m_processing = false;
        if (xuanzuorepair::processReply(reply, showsManyOfMany()) == xuanzuorepair::Reply::Success)
            showMessage(QStringLiteral("处理成功!"));
        else
            showMessage(QStringLiteral("处理失败!\r") + reply.trimmed());
        return;
    }
    showGroups(reply);
}

void TFrmXuanZuoProcess::showGroups(const QString &reply)
{
    m_groups = xuanzuorepair::parseGroups(reply);
    if (m_groups.isEmpty()) {
        showMessage(QStringLiteral("无选做题,无需处理!!"));
        // Closed once the message is answered, outside the reply handler.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    m_all = xuanzuorepair::allQuestions(m_groups);
    // One row per group: column 0 holds the bracketed name, column 1 a drop-down led by an empty
    // item, so a group can be left unchosen and oneOfManyItems skips it.
    m_oneGrid->setRowCount(int(m_groups.size()));
    for (int row = 0; row < m_groups.size(); ++row) {
        m_oneGrid->setCellText(row, 0, m_groups.at(row).name);
        auto *box = new NoWheelComboBox(m_oneGrid);
        box->addItem(QString());
        box->addItems(m_groups.at(row).questions);
        m_oneGrid->setCellWidget(row, 1, box);
    }
    const bool many = xuanzuorepair::isManyOfMany(m_groups);
    if (many) {
        // With n single-question groups the count may go up to n - 1: four groups give 0..3, and
        // the label reads "   4选".
        m_count->setRange(0, int(m_groups.size()) - 1);
        m_countLabel->setText(QStringLiteral("   %1选").arg(m_groups.size()));
    }
    m_pages->setCurrentIndex(many ? 1 : 0);
    m_pages->show();
}

void TFrmXuanZuoProcess::setManyRows(int rows)
{
    // Shrinking drops the extra rows with their drop-downs; rows that already hold a box keep it
    // and its choice, and only new rows get a box and the activated connection.
    m_manyGrid->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        m_manyGrid->setCellText(row, 0, QString::number(row + 1));
        if (m_manyGrid->cellWidget(row, 1))
            continue;
        auto *box = new NoWheelComboBox(m_manyGrid);
        m_manyGrid->setCellWidget(row, 1, box);
        connect(box, &QComboBox::activated, this, &TFrmXuanZuoProcess::refreshManyChoices);
    }
    refreshManyChoices();
}

void TFrmXuanZuoProcess::refreshManyChoices()
{
    // Choices are read before any box is cleared, since clearing would lose them. Each row then
    // offers the empty item plus every question not held by another row, and gets its own choice
    // back. With all = 21, 22, 23 and row 0 on 22, row 1 offers 21 and 23.
    const QStringList current = chosen(m_manyGrid);
    for (int row = 0; row < m_manyGrid->rowCount(); ++row) {
        auto *box = qobject_cast<QComboBox *>(m_manyGrid->cellWidget(row, 1));
        // Signals are blocked while a box is emptied and refilled.
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItem(QString());
        box->addItems(xuanzuorepair::offered(m_all, current, row));
        box->setCurrentText(current.value(row));
    }
}

void TFrmXuanZuoProcess::process()
{
    // The page decides both the items and the request name: many of many sends the priority list,
    // one of many sends the group-to-question pairs.
    const bool many = showsManyOfMany();
    const QString items = many ? xuanzuorepair::manyOfManyItems(chosen(m_manyGrid))
                               : xuanzuorepair::oneOfManyItems(m_groups, chosen(m_oneGrid));
    if (items.isEmpty()) {
        m_context.dialogs.message(this, QStringLiteral("没有需要处理的选做题"), QString());
        return;
    }
    m_connection->bind();
    // Set after binding and before sending, so the reply to this request takes the result branch
    // of ProcessCommand.
    m_processing = true;
    m_context.connection.sendRequest({QStringLiteral("setting"),
        many ? QStringLiteral("processDuoXuanzuo") : QStringLiteral("processXuanzuoEmpty"), xz_xm_name,
        xz_xm_subject, items});
}
