// 试卷查询: the exceptional sheets page.
#include "sheets/tfrmsjsearch.h"

#include "sheets/sheetcaptions.h"

#include "core/gbk.h"
#include "net/serverconnection.h"
#include "sheets/sheetrules.h"
#include "ui/dialogs.h"
#include "ui/imageview/imageview.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace moheng::sheets;

namespace {

// Prefix of the archive reply; the bytes after it are the archive. It is 23 characters long, the
// same length as the "downExceptSjZipNoNoNoNo" reply, which is why processReceived treats any
// shorter frame as a short acknowledgement.
const QByteArray ZipWord = QByteArrayLiteral("downExceptSjZipSuccess&");

} // namespace

// Builds the page as a five-column table with a count footer, split beside an image view. The two
// middle buttons send the same request and differ only in the operation word. Double-clicking a
// file-name cell loads that page into the view.
QWidget *TFrmSjSearch::buildExceptPage()
{
    auto *page = new QWidget(this);
    auto *list = new QPushButton(QStringLiteral("显示异常信息统计"), page);
    auto *sendBack = new QPushButton(QStringLiteral("重评对应页面题组"), page);
    auto *pack = new QPushButton(QStringLiteral("复制异常图像"), page);
    auto *download = new QPushButton(QStringLiteral("下载异常图像"), page);
    // Columns 1 and 2 hold the front and back file names. These are the only cells that
    // exceptDoubleClicked acts on.
    tvCustomers = new QTableWidget(0, 5, page);
    tvCustomers->setHorizontalHeaderLabels({QStringLiteral("考号"), QStringLiteral("正面文件名"),
        QStringLiteral("背面文件名"), QStringLiteral("题组"), QStringLiteral("页面")});
    tvCustomers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvCustomers->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvCustomers->verticalHeader()->setDefaultSectionSize(24);
    tvCustomers->setColumnWidth(1, 160);
    tvCustomers->setColumnWidth(2, 160);
    m_exceptFooter = new QLabel(page);
    ImageV1 = new TImageV(page);
    ImageV1->setAutoFit(true);
    ImageV1->setSmoothZoom(true);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {list, sendBack, pack, download})
        bar->addWidget(b);
    bar->addWidget(zoomButtons(ImageV1));
    bar->addStretch();
    auto *left = new QWidget(page);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(tvCustomers, 1);
    leftLayout->addWidget(m_exceptFooter);
    auto *splitter = new QSplitter(Qt::Horizontal, page);
    splitter->addWidget(left);
    splitter->addWidget(ImageV1);
    splitter->setSizes({560, 600});
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);
    connect(list, &QPushButton::clicked, this, &TFrmSjSearch::queryExceptional);
    connect(sendBack, &QPushButton::clicked, this,
        [this] { processExceptional(QStringLiteral("process_except_sj")); });
    connect(pack, &QPushButton::clicked, this,
        [this] { processExceptional(QStringLiteral("process_yasuo_sj")); });
    connect(download, &QPushButton::clicked, this, &TFrmSjSearch::downloadExceptional);
    connect(tvCustomers, &QTableWidget::cellDoubleClicked, this, &TFrmSjSearch::exceptDoubleClicked);
    return page;
}

// Remembers the project in except_xm and asks for the exceptional sheets of the chosen project and
// subject. An empty project sends nothing, and the reply is read with the ExceptInfo decoder.
void TFrmSjSearch::queryExceptional()
{
    except_xm = project();
    if (except_xm.isEmpty())
        return;
    send(Decoder::ExceptInfo,
        {QStringLiteral("yuejuan"), QStringLiteral("getExceptSjInfo"), project(), subject(),
            QStringLiteral("first")});
}

void TFrmSjSearch::exceptInfoReceived(const QByteArray &frame)
{
    // The table is emptied first, so each reply replaces the list instead of adding to it.
    tvCustomers->setRowCount(0);
    const QList<ExceptionalRow> rows = parseExceptionalRows(moheng::fromGbk(frame));
    for (const ExceptionalRow &row : rows) {
        const int r = tvCustomers->rowCount();
        tvCustomers->insertRow(r);
        // The order follows the header labels. The footer counts the parsed records, so three
        // records give "考号计数: 3".
        const QStringList values{row.examNumber, row.front, row.back, row.group, row.page};
        for (int c = 0; c < values.size(); ++c)
            tvCustomers->setItem(r, c, new QTableWidgetItem(values[c]));
    }
    m_exceptFooter->setText(QStringLiteral("考号计数: %1").arg(rows.size()));
}

// Asks for the page named in the double-clicked cell. This works only for the two file-name
// columns, a chosen project and a plain file name.
void TFrmSjSearch::exceptDoubleClicked(int row, int column)
{
    const QTableWidgetItem *item = tvCustomers->item(row, column);
    if ((column != 1 && column != 2) || !item || project().isEmpty() || !isPlainFileName(item->text()))
        return; // a name the server gave is sent back only as a plain name
    // The old page is cleared before the request so it does not stay on screen while the new one
    // arrives. Auto-fit is set again so the new page fits the view.
    ImageV1->Blank();
    ImageV1->setAutoFit(true);
    send(Decoder::ExceptImg,
        {QStringLiteral("yuejuan"), QStringLiteral("getExceptSjImage"), project(), subject(), item->text()});
}

// The operation is "process_except_sj" (re-mark the page's group) or "process_yasuo_sj" (pack the
// images), as the buttons pass it. The reply is read by processReceived.
void TFrmSjSearch::processExceptional(const QString &operation)
{
    except_xm = project();
    if (except_xm.isEmpty())
        return;
    send(Decoder::ProcessExcept,
        {QStringLiteral("yuejuan"), operation, project(), subject(), QStringLiteral("next")});
}

// If the folder dialog is cancelled, the previous Dir is kept. If no folder was ever chosen,
// nothing is sent.
void TFrmSjSearch::downloadExceptional()
{
    const QString chosen = m_context.dialogs.existingDirectory(this, QStringLiteral("选择成绩存放目录"), Dir);
    if (!chosen.isEmpty())
        Dir = chosen;
    if (Dir.isEmpty() || project().isEmpty())
        return;
    // The archive always has the same name in the chosen folder: for example, folder D:/out gives
    // D:/out/异常图像.zip.
    downSubjectName = QDir(Dir).filePath(QStringLiteral("异常图像.zip"));
    except_xm = project();
    send(Decoder::ProcessExcept,
        {QStringLiteral("yuejuan"), QStringLiteral("downYichangSj"), project(), subject(),
            QStringLiteral("next")});
}

// Only "process_except_sjok" is answered among the short frames; any other short frame is dropped
// silently.
void TFrmSjSearch::processReceived(const QByteArray &frame)
{
    if (frame.size() < 23) {
        if (frame == "process_except_sjok")
            m_context.dialogs.message(this, QStringLiteral("异常试卷处理结束."), sheetCaption());
        return;
    }
    if (frame.startsWith(ZipWord)) {
        // The folder was chosen, the name is fixed: an archive already
        // there is replaced only when the user agrees.
        if (writeReceivedFile(frame.mid(ZipWord.size()), downSubjectName, true))
            m_context.dialogs.message(this, QStringLiteral("下载成功!"), QString());
    } else if (frame.startsWith("downExceptSjZipNoNoNoNo")) {
        // Any long frame that starts with neither prefix is ignored.
        m_context.dialogs.message(this, QStringLiteral("无异常试卷压缩包."), sheetCaption());
    }
}
