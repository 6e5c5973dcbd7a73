// 试卷查询: the three statistics pages (one subject by school and class,
// the whole project's summary, absent examinees with scores).
#include "sheets/tfrmsjsearch.h"

#include "sheets/sheetcaptions.h"

#include "core/gbk.h"
#include "formats/workbook/gridexport.h"
#include "formats/workbook/xlsreport.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "sheets/sheetfiles.h"
#include "sheets/sheetrules.h"
#include "ui/dialogs.h"
#include "ui/imageview/imageview.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace moheng::sheets;

namespace {

// Prefix that marks a reply frame as a workbook to save rather than table rows; savedDownload
// drops exactly this many bytes and writes the rest to disk.
const QByteArray XlsWord = QByteArrayLiteral("downNotUploadXlsSuccess");

// The column count comes from the caption list, so a grid made with one caption starts with one
// column, as the summary grid does. Cells cannot be edited, a click selects whole rows and several
// rows can be selected at once.
QTableWidget *makeGrid(QWidget *parent, const QStringList &captions)
{
    auto *grid = new QTableWidget(0, int(captions.size()), parent);
    grid->setHorizontalHeaderLabels(captions);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->verticalHeader()->setDefaultSectionSize(24);
    return grid;
}

// Appends one row at the bottom. Values beyond the grid's columns are dropped and columns without
// a value get no item, e.g. six values in the seven-column absent grid leave column 6 without an
// item.
void addRow(QTableWidget *grid, const QStringList &values)
{
    const int row = grid->rowCount();
    grid->insertRow(row);
    for (int c = 0; c < values.size() && c < grid->columnCount(); ++c)
        grid->setItem(row, c, new QTableWidgetItem(values[c]));
}

// The four cells follow the captions of both upload grids: name, total, uploaded, missing.
QStringList uploadValues(const UploadRow &row)
{
    return {
        row.name, QString::number(row.total), QString::number(row.uploaded), QString::number(row.missing())};
}

} // namespace

QWidget *TFrmSjSearch::buildUploadPage()
{
    auto *page = new QWidget(this);
    WL_CMB = new QComboBox(page);
    // queryUpload compares the chosen text with these three words, so renaming an item makes that
    // query send nothing.
    WL_CMB->addItems({QStringLiteral("全部"), QStringLiteral("理科"), QStringLiteral("文科")});
    auto *query = new QPushButton(QStringLiteral("查看统计"), page);
    not_upload_ed = new QSpinBox(page);
    // The value is the threshold copyNotUploaded passes to rowsToCopy.
    not_upload_ed->setRange(0, 100000);
    auto *copy = new QPushButton(QStringLiteral("复制"), page);
    auto *download = new QPushButton(QStringLiteral("下载漏传名单"), page);
    const QStringList captions{
        QStringLiteral("学校"), QStringLiteral("总人数"), QStringLiteral("已上传"), QStringLiteral("未上传")};
    school_sta_view = makeGrid(page, captions);
    // The class grid keeps the school captions with only the first heading changed, so
    // uploadValues fills both grids alike.
    QStringList classCaptions = captions;
    classCaptions[0] = QStringLiteral("班级");
    class_sta_view = makeGrid(page, classCaptions);
    school_sta_view->setColumnWidth(0, 180);
    m_schoolFooter = new QLabel(page);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("类别："), page));
    bar->addWidget(WL_CMB);
    bar->addWidget(query);
    bar->addSpacing(20);
    bar->addWidget(new QLabel(QStringLiteral("复制未传数量大于："), page));
    bar->addWidget(not_upload_ed);
    bar->addWidget(copy);
    bar->addWidget(download);
    bar->addStretch();
    auto *schools = new QWidget(page);
    auto *schoolsLayout = new QVBoxLayout(schools);
    schoolsLayout->setContentsMargins(0, 0, 0, 0);
    schoolsLayout->addWidget(school_sta_view, 1);
    schoolsLayout->addWidget(m_schoolFooter);
    auto *splitter = new QSplitter(Qt::Horizontal, page);
    splitter->addWidget(schools);
    splitter->addWidget(class_sta_view);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);
    connect(query, &QPushButton::clicked, this, &TFrmSjSearch::queryUpload);
    connect(copy, &QPushButton::clicked, this, &TFrmSjSearch::copyNotUploaded);
    connect(download, &QPushButton::clicked, this, &TFrmSjSearch::downloadNotUploaded);
    connect(WL_CMB, &QComboBox::currentIndexChanged, this, &TFrmSjSearch::subjectChosen);
    // The lambda passes the school grid itself, because schoolDoubleClicked is shared with the
    // summary page and reads the name from whichever grid was clicked.
    connect(school_sta_view, &QTableWidget::cellDoubleClicked, this,
        [this](int row, int column) { schoolDoubleClicked(school_sta_view, row, column); });
    return page;
}

QWidget *TFrmSjSearch::buildSummaryPage()
{
    auto *page = new QWidget(this);
    auto *query = new QPushButton(QStringLiteral("查看统计"), page);
    auto *report = new QPushButton(QStringLiteral("下载全体漏传汇总表"), page);
    auto *reset = new QPushButton(QStringLiteral("清空全体漏传汇总数据"), page);
    auto *exportButton = new QPushButton(QStringLiteral("导出到Excel"), page);
    // The grid starts with the school column only; summaryReceived appends one column per subject
    // after it.
    cxTBV_tj = makeGrid(page, {QStringLiteral("       学校\\科目")});
    cxTBV_tj->setColumnWidth(0, 120);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {query, report, reset, exportButton})
        bar->addWidget(b);
    bar->addStretch();
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(bar);
    layout->addWidget(cxTBV_tj, 1);
    connect(query, &QPushButton::clicked, this, &TFrmSjSearch::querySummary);
    connect(report, &QPushButton::clicked, this, &TFrmSjSearch::downloadMissingReport);
    connect(reset, &QPushButton::clicked, this, &TFrmSjSearch::resetSummary);
    connect(exportButton, &QPushButton::clicked, this, [this] { exportGrid(cxTBV_tj); });
    connect(cxTBV_tj, &QTableWidget::cellDoubleClicked, this,
        [this](int row, int column) { schoolDoubleClicked(cxTBV_tj, row, column); });
    return page;
}

QWidget *TFrmSjSearch::buildAbsentPage()
{
    auto *page = new QWidget(this);
    auto *query = new QPushButton(QStringLiteral("查看统计"), page);
    auto *exportButton = new QPushButton(QStringLiteral("导出到Excel"), page);
    // The seventh column has an empty heading; absentReceived fills only the first six.
    quekao_score_sta_view = makeGrid(page,
        {QStringLiteral("    考号"), QStringLiteral("选择分"), QStringLiteral("主观分"),
            QStringLiteral("正面图像"), QStringLiteral("背面图像"), QStringLiteral("删除"), QString()});
    quekao_score_sta_view->setColumnWidth(3, 150);
    quekao_score_sta_view->setColumnWidth(4, 150);
    quekao_score_sta_view->setColumnWidth(5, 60);
    m_absentFooter = new QLabel(page);
    // The viewer on the right shows the image that absentDoubleClicked requests for columns 3 and
    // 4.
    ImageV2 = new TImageV(page);
    ImageV2->setAutoFit(true);
    auto *bar = new QHBoxLayout;
    bar->addWidget(query);
    bar->addWidget(exportButton);
    bar->addStretch();
    auto *left = new QWidget(page);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(quekao_score_sta_view, 1);
    leftLayout->addWidget(m_absentFooter);
    auto *splitter = new QSplitter(Qt::Horizontal, page);
    splitter->addWidget(left);
    splitter->addWidget(ImageV2);
    splitter->setSizes({560, 600});
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);
    connect(query, &QPushButton::clicked, this, &TFrmSjSearch::queryAbsent);
    connect(exportButton, &QPushButton::clicked, this, [this] { exportGrid(quekao_score_sta_view); });
    connect(
        quekao_score_sta_view, &QTableWidget::cellDoubleClicked, this, &TFrmSjSearch::absentDoubleClicked);
    return page;
}

// Needs both a project and a subject. They are recorded in xm_name and xm_subject so
// copyNotUploaded later knows which subject the school grid shows.
void TFrmSjSearch::queryUpload()
{
    if (project().isEmpty() || subject().isEmpty())
        return;
    xm_name = project();
    xm_subject = subject();
    QStringList fields{
        QStringLiteral("setting"), QStringLiteral("getSjUploadProgress"), project(), subject()};
    // The chosen stream adds a last field: 理科 sends "1", 文科 sends "2", and 全部 adds nothing.
    const QString stream = WL_CMB->currentText();
    if (stream == QStringLiteral("理科"))
        fields << QStringLiteral("1");
    else if (stream == QStringLiteral("文科"))
        fields << QStringLiteral("2");
    else if (stream != QStringLiteral("全部"))
        return; // no stream the server knows: nothing is sent
    send(Decoder::UpLoadTj, fields);
}

void TFrmSjSearch::schoolDoubleClicked(QTableWidget *grid, int row, int column)
{
    // The school is read from the grid that was clicked.
    if (column != 0 || row < 0 || !grid->item(row, 0) || project().isEmpty() || subject().isEmpty())
        return;
    // Only column 0, the school name, reacts to a double-click. Its text is sent as the last
    // field, e.g. a click on the third school row sends that row's name.
    send(Decoder::SchoolUpLoadTj,
        {QStringLiteral("setting"), QStringLiteral("getOneSchoolSjUploadProgress"), project(), subject(),
            grid->item(row, 0)->text()});
}

void TFrmSjSearch::downloadNotUploaded()
{
    if (project().isEmpty() || subject().isEmpty())
        return;
    // The path is asked for before the request is sent. It waits in downSubjectName until a frame
    // headed by XlsWord reaches savedDownload.
    const QString chosen = m_context.dialogs.saveFileName(this, QStringLiteral("下载漏传名单"),
        QStringLiteral("%1_%2_漏传名单.xls").arg(project(), subject()), QStringLiteral("xls (*.xls)"));
    if (chosen.isEmpty())
        return;
    // ".xls" is added unless the name already ends with it, in any case: "report" becomes
    // "report.xls", while "a.XLS" stays as it is.
    downSubjectName = chosen.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive) ? chosen : chosen + ".xls";
    send(Decoder::UpLoadTj,
        {QStringLiteral("setting"), QStringLiteral("getSjNotUploadProgress"), project(), subject(),
            WL_CMB->currentText()});
}

// A statistics page's export comes back as the page's own reply headed by
// the workbook word: saved where the user chose, and said.
bool TFrmSjSearch::savedDownload(const QByteArray &frame)
{
    // Returns false for any other frame, so the caller parses it as rows. Returns true even when
    // writing fails, so a workbook frame is never parsed as table data.
    if (!frame.startsWith(XlsWord))
        return false;
    if (writeReceivedFile(frame.mid(XlsWord.size()), downSubjectName, false))
        m_context.dialogs.message(this, QStringLiteral("下载成功!"), QString());
    return true;
}

void TFrmSjSearch::uploadReceived(const QByteArray &frame)
{
    // Frames of 22 bytes or less are ignored and leave the grid as it was.
    if (frame.size() <= 22)
        return;
    // The delete sent from the absent page under Decoder::UpLoadTj is confirmed on this path, so
    // the confirmation is tested before the workbook check and the parsing.
    if (frame.startsWith("deleteSjUploadX&success")) {
        m_context.dialogs.message(this, QStringLiteral("删除成功!!,请刷新显示"), workCaption());
        return;
    }
    if (savedDownload(frame))
        return;
    school_sta_view->setRowCount(0);
    // The totals are 64-bit sums. For schools at 40/38 and 50/45 the footer reads 90, 83 and 7.
    qint64 total = 0, uploaded = 0;
    for (const UploadRow &row : parseUploadRows(moheng::fromGbk(frame), QStringLiteral("school"))) {
        addRow(school_sta_view, uploadValues(row));
        total += row.total;
        uploaded += row.uploaded;
    }
    m_schoolFooter->setText(QStringLiteral("合计  总人数:%1  已上传:%2  未上传:%3")
                                .arg(total)
                                .arg(uploaded)
                                .arg(total - uploaded));
}

void TFrmSjSearch::schoolReceived(const QByteArray &frame)
{
    // Unlike the other handlers there is no size check: every reply clears the class grid, even
    // one that yields no rows.
    class_sta_view->setRowCount(0);
    for (const UploadRow &row : parseUploadRows(moheng::fromGbk(frame), QStringLiteral("class")))
        addRow(class_sta_view, uploadValues(row));
}

void TFrmSjSearch::copyNotUploaded()
{
    // An empty xm_name means no upload query since the last copy. Both the duplicate branch and
    // the end of this method clear it, so each copy needs a fresh query.
    if (xm_name.isEmpty())
        return;
    const qint64 threshold = not_upload_ed->value();
    // A subject already in the workbook is reported and skipped, and nothing is written.
    if (copyKemuList.contains(xm_subject)) {
        m_context.dialogs.message(this, QStringLiteral("已经复制过科目:") + xm_subject + u' ', QString());
        xm_name.clear();
        return;
    }
    // The workbook goes where the user chooses, asked once per project.
    if (!book) {
        const QString chosen = m_context.dialogs.saveFileName(this, QStringLiteral("复制未传数据"),
            m_context.session.ServerAddress + xm_name + QStringLiteral("_未传数据统计.xls"),
            QStringLiteral("xls (*.xls)"));
        // Cancelling leaves book null and xm_name set, so the next copy asks for the path again.
        if (chosen.isEmpty())
            return;
        bookPath = chosen;
        // The workbook is created once and kept. Cells are addressed as column and row: the title
        // goes in row 0 and the time in row 1, each formatted across columns 0–3.
        book = std::make_unique<moheng::workbook::XlsReport>();
        book->setSheetName(QStringLiteral("未上传试卷统计"));
        book->setText(0, 0, xm_name + QStringLiteral(" 未上传试卷统计"));
        moheng::workbook::CellFormat title;
        title.fontName = QStringLiteral("宋体");
        title.bold = true;
        title.fontSize = 12;
        book->CmdFormat(0, 0, 3, 0, title);
        book->setText(0, 1,
            QStringLiteral("统计时间 ")
                + QDateTime::currentDateTime().toString(QStringLiteral("MM月dd日hh时mm分")));
        moheng::workbook::CellFormat time = title;
        time.fontSize = 10;
        time.fontColor = Qt::red;
        book->CmdFormat(0, 1, 3, 1, time);
        bookNextRow = 2;
    }
    QList<UploadRow> rows;
    // The rows are rebuilt from the grid's text. Text that is not a number reads as 0.
    for (int r = 0; r < school_sta_view->rowCount(); ++r) {
        rows.append({school_sta_view->item(r, 0)->text(), school_sta_view->item(r, 1)->text().toLongLong(),
            school_sta_view->item(r, 2)->text().toLongLong()});
    }
    const QList<UploadRow> copied = rowsToCopy(rows, threshold);
    if (!copied.isEmpty()) {
        // Each subject block starts two rows below bookNextRow. For the first block, with
        // bookNextRow at 2, the heading goes in row 4 and two schools in rows 5 and 6. bookNextRow
        // then becomes 7, so the next heading lands in row 9.
        int row = bookNextRow + 2;
        book->setText(0, row, QStringLiteral("科目:") + xm_subject + QStringLiteral(" 未上传情况"));
        for (const UploadRow &school : copied) {
            ++row;
            book->setText(0, row, school.name);
            book->setText(1, row, QStringLiteral("缺:%1 传:%2").arg(school.missing()).arg(school.uploaded));
        }
        bookNextRow = row + 1;
        // A subject is recorded only when something was copied, so a subject with no rows picked
        // can be copied again later.
        copyKemuList << xm_subject;
    }
    // The whole workbook is rewritten to the same path on each copy. The success message lists
    // every subject copied so far, run together.
    if (!book->write(bookPath)) {
        m_context.dialogs.message(this, QStringLiteral("文件没有写成：") + book->errorString(), workCaption(),
            Dialogs::Icon::Warning);
    } else {
        m_context.dialogs.message(
            this, QStringLiteral("复制成功科目:") + copyKemuList.join(QString()) + u'\n', QString());
    }
    xm_name.clear();
}

void TFrmSjSearch::querySummary()
{
    if (project().isEmpty())
        return;
    // Clearing back to the single school column lets summaryReceived append subject columns from
    // column 1.
    cxTBV_tj->setRowCount(0);
    cxTBV_tj->setColumnCount(1);
    xm_subject = QStringLiteral("abc");
    xm_name = project();
    send(Decoder::UpLoadAllTj,
        {QStringLiteral("setting"), QStringLiteral("getSjUploadTjProgress"), project(), QStringLiteral("abc"),
            QStringLiteral("1")});
}

void TFrmSjSearch::summaryReceived(const QByteArray &frame)
{
    if (frame.size() <= 22)
        return;
    if (savedDownload(frame))
        return;
    // Subjects are appended after the existing columns and schools after the existing rows, then
    // values are placed from that corner. Replies therefore add to the grid rather than replace
    // it. Example: from 1 column and 0 rows, 3 subjects and 2 schools add columns 1–3 and rows
    // 0–1, and rows[k][c] goes to cell (k, 1+c).
    const SummaryTable table = parseSummary(moheng::fromGbk(frame));
    const int first = cxTBV_tj->columnCount();
    for (const QString &subjectName : table.subjects) {
        const int column = cxTBV_tj->columnCount();
        cxTBV_tj->insertColumn(column);
        cxTBV_tj->setHorizontalHeaderItem(column, new QTableWidgetItem(subjectName));
        cxTBV_tj->setColumnWidth(column, 100);
    }
    // Dragging a header only reorders the view. exportGrid reads the model, so the export keeps
    // the received order.
    cxTBV_tj->horizontalHeader()->setSectionsMovable(true);
    const int firstRow = cxTBV_tj->rowCount();
    for (const QString &school : table.schools)
        addRow(cxTBV_tj, {school});
    // The bounds skip values beyond the new rows or columns, so a ragged reply cannot place cells
    // outside the grid.
    for (int k = 0; k < table.rows.size() && firstRow + k < cxTBV_tj->rowCount(); ++k) {
        for (int c = 0; c < table.rows[k].size() && first + c < cxTBV_tj->columnCount(); ++c)
            cxTBV_tj->setItem(firstRow + k, first + c, new QTableWidgetItem(table.rows[k][c]));
    }
}

void TFrmSjSearch::downloadMissingReport()
{
    if (project().isEmpty())
        return;
    // The path is chosen first. missingReceived later writes the workbook there, using xm_name as
    // the sheet name.
    const QString chosen = m_context.dialogs.saveFileName(this, QStringLiteral("下载全体漏传汇总表"),
        m_context.session.ServerAddress + QStringLiteral("_漏传汇总表_") + project() + QStringLiteral(".xls"),
        QStringLiteral("xls (*.xls)"));
    if (chosen.isEmpty())
        return;
    xm_name = project();
    downSubjectName = chosen;
    send(Decoder::QksjTj,
        {QStringLiteral("setting"), QStringLiteral("getQksjTjProgress"), project(), QStringLiteral("abc"),
            QStringLiteral("1")});
}

void TFrmSjSearch::resetSummary()
{
    // Cancel is preselected, so pressing Enter clears nothing. The confirmation arrives in
    // missingReceived.
    if (project().isEmpty()
        || !m_context.dialogs.ask(this, QStringLiteral("确定要清空全体漏传汇总数据么?"),
            QStringLiteral("提示"), Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject))
        return;
    send(Decoder::QksjTj,
        {QStringLiteral("setting"), QStringLiteral("resetQksjTjProgress"), project(), QStringLiteral("abc"),
            QStringLiteral("1")});
}

void TFrmSjSearch::missingReceived(const QByteArray &frame)
{
    // Frames of 18 bytes or less are ignored.
    if (frame.size() <= 18)
        return;
    if (frame.startsWith("resetQksjTjProgress")) {
        cxTBV_tj->setRowCount(0);
        // Zero columns removes even the school column; querySummary restores it.
        cxTBV_tj->setColumnCount(0);
        m_context.dialogs.message(this, QStringLiteral("清空成功!"), QString());
        return;
    }
    moheng::workbook::XlsReport report;
    report.setSheetName(xm_name);
    const QStringList header{QStringLiteral("学校"), QStringLiteral("考号"), QStringLiteral("姓名"),
        QStringLiteral("班级"), QStringLiteral("考场"), QStringLiteral("座号"), QStringLiteral("缺失科目"),
        QStringLiteral("缺失科目数")};
    for (int c = 0; c < header.size(); ++c)
        report.setText(c, 0, header[c]);
    // The header row spans columns 0–7 and is bold on a light fill. Each record fills columns 0–6
    // as text and its count goes in column 7 as an integer.
    moheng::workbook::CellFormat head = moheng::workbook::CellFormat::leftCentered();
    head.bold = true;
    head.fillColor = QColor(204, 204, 255);
    report.CmdFormat(0, 0, 7, 0, head);
    int row = 0;
    for (const MissingRecord &r : parseMissingRecords(moheng::fromGbk(frame))) {
        ++row;
        const QStringList values{r.school, r.examNumber, r.name, r.className, r.room, r.seat, r.subjects};
        for (int c = 0; c < values.size(); ++c)
            report.setText(c, row, values[c]);
        report.setInteger(7, row, r.count);
    }
    report.AutoWidthCols(0, 7);
    // The filter is set on the count column's header only.
    report.Autofilter(7, 0, 7, 0);
    report.FreezePanes(0, 1);
    // Borders run from row 1 to the last record. With no records that range would hold only the
    // header, so the borders are skipped.
    if (row > 0) {
        moheng::workbook::CellFormat borders;
        borders.outlineBorder = true;
        borders.insideBorder = true;
        report.CmdFormat(0, 1, 7, row, borders);
    }
    if (!report.write(downSubjectName)) {
        m_context.dialogs.message(this, QStringLiteral("文件没有写成：") + report.errorString(),
            workCaption(), Dialogs::Icon::Warning);
        return;
    }
    m_context.dialogs.message(this, QStringLiteral("下载漏传表成功!"), QString());
}

void TFrmSjSearch::exportGrid(QTableWidget *grid)
{
    const QString chosen = m_context.dialogs.saveFileName(
        this, QStringLiteral("导出到Excel"), QString(), QStringLiteral("xls (*.xls)"));
    if (chosen.isEmpty())
        return;
    // Every model column is exported in model order. Cancelling the dialog does nothing, and
    // success shows no message.
    QList<int> columns;
    for (int c = 0; c < grid->columnCount(); ++c)
        columns << c;
    QString error;
    if (!moheng::workbook::exportGridToXls(*grid->model(), columns, chosen, &error))
        m_context.dialogs.message(
            this, QStringLiteral("导出失败：") + error, workCaption(), Dialogs::Icon::Warning);
}

void TFrmSjSearch::queryAbsent()
{
    if (project().isEmpty() || subject().isEmpty())
        return;
    send(Decoder::QuekaoScore,
        {QStringLiteral("setting"), QStringLiteral("getSjQuekaoHaveScore"), project(), subject(),
            QStringLiteral("2")});
}

void TFrmSjSearch::absentReceived(const QByteArray &frame)
{
    // Uses the same size threshold and workbook check as the upload replies.
    if (frame.size() <= 22)
        return;
    if (savedDownload(frame))
        return;
    quekao_score_sta_view->setRowCount(0);
    const QList<AbsentRow> rows = parseAbsentRows(moheng::fromGbk(frame));
    // Each row holds six cells; the last is the "删除" text that a double-click on column 5 acts on.
    for (const AbsentRow &row : rows)
        addRow(quekao_score_sta_view,
            {row.examNumber, row.objective, row.subjective, row.front, row.back, QStringLiteral("删除")});
    // The footer counts the rows parsed from this reply only.
    m_absentFooter->setText(QStringLiteral("考号计数: %1").arg(rows.size()));
}

void TFrmSjSearch::absentDoubleClicked(int row, int column)
{
    const QTableWidgetItem *item = quekao_score_sta_view->item(row, column);
    const QTableWidgetItem *number = quekao_score_sta_view->item(row, 0);
    // Both the clicked cell and the exam-number cell must exist. Columns other than 3, 4 and 5 do
    // nothing.
    if (!item || !number || project().isEmpty() || subject().isEmpty())
        return;
    if (column == 3 || column == 4) {
        if (!isPlainFileName(item->text()))
            return; // a name the server gave is sent back only as a plain name
        // The viewer is blanked before the request, so the previous image is not shown while the
        // reply is awaited.
        ImageV2->Blank();
        send(Decoder::QueKaoImg,
            {QStringLiteral("yuejuan"), QStringLiteral("getExceptSjImage"), project(), subject(),
                item->text()});
    } else if (column == 5) {
        if (!m_context.dialogs.ask(this,
                QStringLiteral("确定要删除  ") + number->text() + QStringLiteral(" 的试卷么?"),
                QStringLiteral("提示"), Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject))
            return;
        ImageV2->Blank();
        // The delete is sent under Decoder::UpLoadTj. Its confirmation appears in uploadReceived
        // and asks for a refresh, so the grid is not changed here.
        send(Decoder::UpLoadTj,
            {QStringLiteral("setting"), QStringLiteral("deleteSjUploadX"), project(), subject(),
                number->text()});
    }
}

void TFrmSjSearch::pageImageReceived(const QByteArray &frame, TImageV *view)
{
    // The first 40 bytes carry a status word with surrounding whitespace trimmed, and the image
    // data follows. Words other than these three are ignored.
    const QString word = QString::fromLatin1(frame.left(40)).trimmed();
    if (word == QStringLiteral("getExceptSjImageFailure")) {
        // On failure the viewer is blanked and set back to auto-fit, so the next image loads
        // fitted.
        view->Blank();
        view->setAutoFit(true);
        m_context.dialogs.message(this, QStringLiteral("服务器不存在对应图像"), QString());
    } else if (word == QStringLiteral("getExceptSjImageSuccess")) {
        if (!view->LoadFromStreamTIFF(frame.mid(40)))
            m_context.dialogs.message(this, QStringLiteral("试卷图像无法显示：%1").arg(view->lastError()),
                sheetCaption(), Dialogs::Icon::Warning);
    } else if (word == QStringLiteral("processExceptSjImageEnd")) {
        m_context.dialogs.message(this, QStringLiteral("异常试卷处理结束."), sheetCaption());
    }
}
