/*
 * Lets a user pick a project and subject, show that subject's progress per question group and per
 * school, and build two spreadsheet reports across several subjects. The project list comes from
 * the getxmsubject request sent by the WindowConnection. Its raw text is cached in ReturnStr so
 * that projectChosen can refill the subject combo. A progress query stores its parsed result in
 * m_last. copySummary and writeReport both read m_last, so they only reflect the last query
 * answered. The workbook book and the report XLS live until the project changes, each new subject
 * being appended and the whole file saved again. Clicking a school row's 查看详情 opens
 * TFrmSubjectGerenProgress, which asks for that school's markers in one group.
 */
#include "monitor/tfrmallprogress.h"

#include "core/splitfields.h"
#include "formats/workbook/xlsreport.h"
#include "formats/workbook/xlsworkbook.h"
#include "monitor/progressmodel.h"
#include "monitor/qualityrules.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace moheng::monitor;
using namespace moheng::workbook;

namespace {

// Every grid here is built this way: a flat list without tree decoration, multi-row selection and
// read-only cells.
QTreeWidget *plainGrid(QWidget *parent, const QStringList &headers)
{
    auto *grid = new QTreeWidget(parent);
    grid->setHeaderLabels(headers);
    grid->setRootIsDecorated(false);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

// Local time with Chinese month, day, hour and minute units and no year; it is stamped on both
// reports when each is first created.
QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("MM月dd日 hh时mm分"));
}

} // namespace

TFrmAllProgress::TFrmAllProgress(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), XM_CMB(new QComboBox(this)), SUBJECT_CMB(new QComboBox(this)),
      btn_yj_progress(new QPushButton(QStringLiteral("查询"), this)),
      btn_copynotend(new QPushButton(QStringLiteral("复制未完成数据"), this)),
      Button1(new QPushButton(QStringLiteral("单科任务未完成个人详情"), this)),
      yj_sta_view(plainGrid(this,
          {QStringLiteral("题组名"), QStringLiteral("总数量"), QStringLiteral("已评阅"),
              QStringLiteral("未评阅"), QStringLiteral("进度"), QString()})),
      yj_er_detail(plainGrid(this,
          {QStringLiteral("学校  "), QStringLiteral("题组"), QStringLiteral("已评阅数量"),
              QStringLiteral("分配任务量"), QStringLiteral("是否完成任务量"), QStringLiteral("查看详情")}))
{
    setWindowTitle(QStringLiteral("进度查询:"));
    resize(1100, 640);
    XM_CMB->setMinimumWidth(220);
    SUBJECT_CMB->setMinimumWidth(120);
    // The sixth progress column has an empty header and stays hidden; rows added in ProcessCommand
    // fill only the first five texts.
    yj_sta_view->setColumnHidden(5, true);
    yj_sta_view->setColumnWidth(0, 150);
    for (int column = 1; column < 5; ++column)
        yj_sta_view->setColumnWidth(column, 72);
    yj_er_detail->setColumnWidth(0, 200);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral(" 项目：   "), this));
    bar->addWidget(XM_CMB);
    bar->addWidget(new QLabel(QStringLiteral(" 科目：   "), this));
    bar->addWidget(SUBJECT_CMB);
    bar->addWidget(btn_yj_progress);
    bar->addStretch();
    bar->addWidget(btn_copynotend);
    bar->addWidget(Button1);
    auto *groups = new QGroupBox(QStringLiteral("科目详情"), this);
    (new QVBoxLayout(groups))->addWidget(yj_sta_view);
    auto *schools = new QGroupBox(QStringLiteral("各校进度详情"), this);
    (new QVBoxLayout(schools))->addWidget(yj_er_detail);
    auto *grids = new QHBoxLayout;
    grids->addWidget(groups, 2);
    grids->addWidget(schools, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(grids);

    connect(XM_CMB, &QComboBox::currentTextChanged, this, &TFrmAllProgress::projectChosen);
    connect(btn_yj_progress, &QPushButton::clicked, this, &TFrmAllProgress::query);
    connect(btn_copynotend, &QPushButton::clicked, this, &TFrmAllProgress::copySummary);
    connect(Button1, &QPushButton::clicked, this, &TFrmAllProgress::askReport);
    // Only a click in column 5 (the 查看详情 cell) opens the detail; the row index is passed, and
    // schoolClicked looks the item up again.
    connect(yj_er_detail, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int column) {
        if (column == 5)
            schoolClicked(yj_er_detail->indexOfTopLevelItem(item));
    });
    // Received text goes to ProcessCommand; the other callback asks for the project list, whose
    // reply fills both combos.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            m_context.connection.sendRequest(
                {QStringLiteral("getxmsubject"), QStringLiteral("main"), QStringLiteral("form")});
        });
}

TFrmAllProgress::~TFrmAllProgress() = default;

// Runs on each change of the project text. Both reports are dropped and their duplicate lists
// emptied, so the next copy starts new files for the new project. Subjects come from the cached
// ReturnStr; the first project with a matching name wins, and an unknown name leaves the subject
// combo empty.
void TFrmAllProgress::projectChosen()
{
    // Another project starts new reports.
    book.reset();
    XLS.reset();
    copyKemuList.clear();
    copyGrenKemuList.clear();
    SUBJECT_CMB->clear();
    for (const ProjectSubjects &project : parseProjectSubjects(ReturnStr)) {
        if (project.project == XM_CMB->currentText()) {
            SUBJECT_CMB->addItems(project.subjects);
            break;
        }
    }
    if (SUBJECT_CMB->count() > 0)
        SUBJECT_CMB->setCurrentIndex(0);
}

// The trimmed names feed every request, the project subfolder and the report file names.
void TFrmAllProgress::readCombos()
{
    xm_name = XM_CMB->currentText().trimmed();
    xm_subject = SUBJECT_CMB->currentText().trimmed();
    setWindowTitle(QStringLiteral("科目:") + xm_name + u' ' + xm_subject);
}

// The grids and m_last are emptied before asking, so until a progress reply arrives copySummary
// finds no groups to write.
void TFrmAllProgress::query()
{
    readCombos();
    yj_sta_view->clear();
    yj_er_detail->clear();
    m_last = SchoolProgress();
    m_context.connection.sendRequest(
        {QStringLiteral("setting"), QStringLiteral("getAllProgressDetail"), xm_name, xm_subject});
}

// The answer is handled by the getDankeNotAll branch, which passes it to writeReport.
void TFrmAllProgress::askReport()
{
    readCombos();
    m_context.connection.sendRequest(
        {QStringLiteral("setting"), QStringLiteral("getDankeNotAll"), xm_name, xm_subject});
}

// Replies are split on '&'. Fewer than two fields are dropped, and each branch requires an exact
// field count, so any other count is ignored.
void TFrmAllProgress::ProcessCommand(const QString &reply)
{
    const QStringList fields = SplitFields(reply, u'&');
    if (fields.size() < 2)
        return;
    if (isReplyWord(fields, "getxmsubjectsuccess") && fields.size() == 2) {
        ReturnStr = fields.at(1);
        const QList<ProjectSubjects> projects = parseProjectSubjects(ReturnStr);
        // Blocking XM_CMB keeps projectChosen from firing while the list is rebuilt, which is why
        // the first project's subjects are added here directly.
        const QSignalBlocker blocker(XM_CMB);
        XM_CMB->clear();
        SUBJECT_CMB->clear();
        for (const ProjectSubjects &project : projects)
            XM_CMB->addItem(project.project);
        if (!projects.isEmpty()) {
            SUBJECT_CMB->addItems(projects.first().subjects);
            XM_CMB->setCurrentIndex(0);
            SUBJECT_CMB->setCurrentIndex(SUBJECT_CMB->count() > 0 ? 0 : -1);
        }
    } else if (isReplyWord(fields, "getYjProgress") && fields.size() == 3) {
        m_last = parseSchoolProgress(fields.at(2));
        yj_sta_view->clear();
        yj_er_detail->clear();
        for (const GroupCount &group : m_last.groups) {
            // The total is derived as marked plus left, for example 340 marked and 60 left shows
            // 400.
            auto *row = new QTreeWidgetItem(yj_sta_view,
                {group.name, QString::number(group.marked + group.left), QString::number(group.marked),
                    QString::number(group.left), group.progress});
            // Progress is compared as text, so any value but exactly "100.00%", such as "99.99%",
            // is shown in red.
            if (group.progress != QStringLiteral("100.00%"))
                row->setForeground(4, Qt::red);
        }
        for (const SchoolRow &school : m_last.schools) {
            auto *row = new QTreeWidgetItem(yj_er_detail,
                {school.school, school.group, QString::number(school.marked), QString::number(school.quota),
                    school.done ? QStringLiteral("完成任务") : QStringLiteral("未完成任务"),
                    QStringLiteral("查看详情")});
            if (!school.done)
                row->setForeground(4, Qt::red);
            // Column 5 is coloured like a link to show that it opens the per-school detail.
            row->setForeground(5, QColor(0, 0, 170));
        }
    } else if (isReplyWord(fields, "getDankeNotAll") && fields.size() == 3) {
        writeReport(fields.at(2));
    } else if (fields.size() == 2 && fields.at(1) == QStringLiteral("refused")) {
        m_context.dialogs.message(
            this, QStringLiteral("没有查看进度的权限!"), workingCaption(), Dialogs::Icon::Warning);
    }
}

// Asks for the base folder only while m_folder is empty; a cancel leaves it empty, so the next
// export asks again. On every call the project subfolder is created if missing. An empty return
// means cancel or failure, and callers then stop without saving.
QString TFrmAllProgress::reportFolder()
{
    if (m_folder.isEmpty()) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        m_folder
            = m_context.dialogs.existingDirectory(this, QStringLiteral("选择报表保存的文件夹"), documents);
        if (m_folder.isEmpty())
            return QString();
    }
    const QString folder = QDir(m_folder).filePath(cleanFileName(xm_name));
    if (!QDir().mkpath(folder)) {
        m_context.dialogs.message(this, QStringLiteral("无法创建文件夹:") + QDir::toNativeSeparators(folder),
            workingCaption(), Dialogs::Icon::Warning);
        return QString();
    }
    return folder;
}

// Reads m_folder without asking, so it is only meaningful after reportFolder succeeded. The file
// sits in the project subfolder and is named from the server address, the project and "_剩余任务".
QString TFrmAllProgress::summaryPath() const
{
    return QDir(QDir(m_folder).filePath(cleanFileName(xm_name)))
        .filePath(cleanFileName(m_context.session.ServerAddress + xm_name + QStringLiteral("_剩余任务"))
            + QStringLiteral(".xls"));
}

// Its name has no project in it, but it still lands in the project's subfolder.
QString TFrmAllProgress::reportPath() const
{
    return QDir(QDir(m_folder).filePath(cleanFileName(xm_name)))
        .filePath(cleanFileName(m_context.session.ServerAddress + QStringLiteral("_单科任务未完成个人详情"))
            + QStringLiteral(".xls"));
}

// A subject already copied into the current workbook is refused before any folder is asked for.
void TFrmAllProgress::copySummary()
{
    if (copyKemuList.contains(xm_subject)) {
        m_context.dialogs.message(
            this, QStringLiteral("已经复制过科目:") + xm_subject + u' ', workingCaption());
        return;
    }
    if (reportFolder().isEmpty())
        return;
    // A new workbook keeps rows 1 and 2 for the title and the time. With base 3 the subject
    // heading goes on row 4 and its groups start on row 5.
    int base = 3;
    if (!book) {
        book = std::make_unique<XlsWorkbook>();
        XlsWorksheet *sheet = book->addSheet(QStringLiteral("未完成任务统计"));
        CellFormat title;
        title.fontName = QStringLiteral("宋体");
        title.fontSize = 12;
        title.bold = true;
        sheet->format(1, 1, 1, 4, title);
        sheet->setCellText(1, 1, XM_CMB->currentText() + QStringLiteral(" 各校未完成任务汇总"));
        CellFormat time;
        time.fontName = QStringLiteral("宋体");
        time.fontSize = 10;
        time.bold = true;
        time.fontColor = QColor(Qt::red);
        sheet->format(2, 1, 2, 4, time);
        sheet->setCellText(2, 1, QStringLiteral("统计时间 ") + stamp());
    } else {
        // Later subjects start two rows below the used range: with 7 used rows, base is 9, the
        // heading is on row 10 and the groups start on row 11.
        base = book->sheet(1)->UsedRange().rows + 2;
    }
    XlsWorksheet *sheet = book->sheet(1);
    // A subject is recorded as copied only when it has entries, so one without entries can be
    // copied again. The book is still saved in that case.
    const QList<SummaryEntry> entries = summaryEntries(m_last.groups, m_last.schools);
    if (!entries.isEmpty()) {
        sheet->setCellText(base + 1, 1, QStringLiteral("科目:") + xm_subject);
        for (int k = 0; k < entries.size(); ++k) {
            sheet->setCellText(base + k + 2, 1, QStringLiteral("题:") + entries[k].group);
            sheet->setCellText(
                base + k + 2, 2, QStringLiteral("余:") + QString::number(entries[k].remaining));
            sheet->setCellText(base + k + 2, 3, summarySchools(entries[k]));
        }
        copyKemuList << xm_subject;
    }
    // The whole workbook is written again to the same path each time, replacing the previous file.
    if (!book->SaveAs(summaryPath())) {
        m_context.dialogs.message(this, QStringLiteral("保存失败:") + book->errorString(), workingCaption(),
            Dialogs::Icon::Warning);
        return;
    }
    // The message lists every subject copied so far, joined with no separator.
    m_context.dialogs.message(
        this, QStringLiteral("复制成功科目:") + copyKemuList.join(QString()) + u'\n', workingCaption());
}

void TFrmAllProgress::writeReport(const QString &payload)
{
    if (reportFolder().isEmpty())
        return;
    // XlsReport takes (column, row) from zero. Row 0 holds the title and the red time stamp, and
    // row 1 holds the six headers, which carry the filter. Freezing at row 2 keeps both rows in
    // view. rowNum starts at the header row, so data begins on row 2.
    if (!XLS) {
        XLS = std::make_unique<XlsReport>();
        XLS->setText(0, 0, QStringLiteral("任务未完成个人详情 "));
        XLS->setText(1, 0, QStringLiteral(" _____统计时间 "));
        XLS->setText(2, 0, stamp());
        const QStringList headers{QStringLiteral("学校"), QStringLiteral("账号/姓名"), QStringLiteral("科目"),
            QStringLiteral("题组"), QStringLiteral("任务"), QStringLiteral("剩余")};
        for (int column = 0; column < headers.size(); ++column)
            XLS->setText(column, 1, headers[column]);
        CellFormat head = CellFormat::leftCentered();
        head.bold = true;
        head.fillColor = QColor(0xCC, 0xCC, 0xFF);
        XLS->CmdFormat(0, 0, 5, 0, head);
        CellFormat red;
        red.fontColor = QColor(0xFF, 0x21, 0x21);
        XLS->CmdFormat(1, 0, 2, 0, red);
        XLS->Autofilter(0, 1, 5, 1);
        XLS->FreezePanes(0, 2);
        copyGrenKemuList.clear();
        rowNum = 1;
    }
    // The duplicate list is emptied only when a new report is created, so each subject appears
    // once per report.
    if (copyGrenKemuList.contains(xm_subject)) {
        m_context.dialogs.message(this, xm_subject + QStringLiteral(" 已经复制过了!"), workingCaption());
        return;
    }
    copyGrenKemuList << xm_subject;
    int row = rowNum;
    // Rows continue after rowNum: if the first subject wrote rows 2 to 4, rowNum becomes 4 and the
    // next subject starts on row 5.
    for (const UnfinishedRow &entry :
        unfinishedRows(payload, xm_subject, m_last.unfinishedGroups, m_last.unfinishedSchools)) {
        ++row;
        XLS->setText(0, row, entry.school);
        XLS->setText(1, row, entry.name);
        XLS->setText(2, row, entry.subject);
        XLS->setText(3, row, entry.group);
        XLS->setInteger(4, row, entry.quota);
        // For a marker who has not started, the remaining value stays as text, and the name and
        // remaining cells are marked white bold on blue. Other rows store the remaining value as
        // an integer.
        if (entry.notStarted) {
            XLS->setText(5, row, entry.left);
            CellFormat mark;
            mark.bold = true;
            mark.fontSize = 10;
            mark.fontColor = QColor(Qt::white);
            mark.fillColor = QColor(0x44, 0x72, 0xC4);
            XLS->CmdFormat(1, row, 1, row, mark);
            XLS->CmdFormat(5, row, 5, row, mark);
        } else {
            XLS->setInteger(5, row, entry.left.toLongLong());
        }
    }
    rowNum = row;
    CellFormat borders;
    borders.outlineBorder = true;
    borders.insideBorder = true;
    // Borders are drawn again over the header and every data row, and the report is rewritten in
    // full on each call.
    XLS->CmdFormat(0, 1, 5, rowNum, borders);
    XLS->AutoWidthCols(0, 5);
    XLS->setSheetName(QStringLiteral("单科任务未完成个人详情"));
    if (!XLS->write(reportPath())) {
        m_context.dialogs.message(
            this, QStringLiteral("保存失败:") + XLS->errorString(), workingCaption(), Dialogs::Icon::Warning);
        return;
    }
    m_context.dialogs.message(this, xm_subject + QStringLiteral("统计成功!"), workingCaption());
}

// A row with no group text is ignored. The selections are set before execChild because the
// detail's request callback reads them.
void TFrmAllProgress::schoolClicked(int row)
{
    QTreeWidgetItem *item = yj_er_detail->topLevelItem(row);
    if (!item || item->text(1).isEmpty())
        return;
    TFrmSubjectGerenProgress detail(m_context, this);
    detail.sel_xm = xm_name;
    detail.sel_subject = xm_subject;
    detail.sel_tizu = item->text(1);
    detail.sel_school = item->text(0);
    detail.setWindowTitle(detail.sel_school + QStringLiteral("___") + detail.sel_subject
        + QStringLiteral("___") + detail.sel_tizu + QStringLiteral("  阅卷详情"));
    m_connection->execChild(detail);
}

// Shows one school's markers for one group. Its request uses sel_xm, sel_subject, sel_tizu and
// sel_school, so these must be set before the connection asks. Each reply replaces the grid and
// the footer.
TFrmSubjectGerenProgress::TFrmSubjectGerenProgress(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      yj_er_detail(plainGrid(this,
          {QStringLiteral("用户名"), QStringLiteral("已评阅数量"), QStringLiteral("分配任务量"),
              QStringLiteral("完成情况")})),
      m_footer(new QLabel(this))
{
    resize(640, 480);
    yj_er_detail->setColumnWidth(0, 200);
    auto *box = new QGroupBox(QStringLiteral("个人进度详情"), this);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(yj_er_detail);
    boxLayout->addWidget(m_footer);
    (new QVBoxLayout(this))->addWidget(box);
    m_connection = new WindowConnection(
        context.connection, this,
        [this](TCiaBuffer *buffer) {
            const QList<MarkerQuota> rows = markerQuotas(buffer->ReceiveText());
            yj_er_detail->clear();
            // The footer sums the marked counts of all rows and counts the rows: two markers with
            // 120 and 80 give a total of 200 and 2 teachers.
            qint64 marked = 0;
            for (const MarkerQuota &row : rows) {
                auto *item = new QTreeWidgetItem(yj_er_detail,
                    {row.name, QString::number(row.marked), QString::number(row.quota),
                        row.done ? QStringLiteral("完成任务") : QStringLiteral("未完成任务")});
                if (!row.done)
                    item->setForeground(3, Qt::red);
                marked += row.marked;
            }
            m_footer->setText(QStringLiteral("完成总量: %1    教师人数: %2")
                                  .arg(marked)
                                  .arg(yj_er_detail->topLevelItemCount()));
        },
        [this] {
            m_context.connection.sendRequest({QStringLiteral("setting"),
                QStringLiteral("getSchoolTizuDetail"), sel_xm, sel_subject, sel_tizu, sel_school});
        });
}

// Returns the footer as last set by a reply, empty before the first one.
QString TFrmSubjectGerenProgress::footerText() const
{
    return m_footer->text();
}
