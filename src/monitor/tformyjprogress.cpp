/*
 * Dialog for a marking project's progress. It has a project chooser, a tree of subjects with their
 * question groups, and a marker grid with flags for outlier markers, next to a grid of markers who
 * have not started. Clicking a group row asks for its markers. That reply then asks for the
 * not-started list, using the subject and name saved at the click. The quality export walks every
 * group row in turn, one "getYjTizuDetail" request at a time, and writes each reply to a sheet per
 * subject. is_export_zhiliang tells ProcessCommand whether a detail reply is for the export or for
 * the screen. m_detailGroup points into the progress tree and is set to null whenever that tree is
 * cleared.
 */
#include "monitor/tformyjprogress.h"

#include "core/splitfields.h"
#include "formats/workbook/gridexport.h"
#include "formats/workbook/xlsworkbook.h"
#include "monitor/markergrid.h"
#include "monitor/progressmodel.h"
#include "monitor/qualityrules.h"
#include "monitor/tfrmyjduizhao.h"
#include "monitor/tfrmzlcy.h"
#include "monitor/tfrmzlcyall.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace moheng::monitor;

namespace {

const QString Caption = QStringLiteral("网上阅卷客户端");
const QString ExportCaption = QStringLiteral("网上阅卷客户端!");

} // namespace

TFormYjProgress::TFormYjProgress(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), xm_cmb(new QComboBox(this)),
      btn_yj_progress(new QPushButton(QStringLiteral("进度查询"), this)),
      chk_refresh_switch(new QCheckBox(QStringLiteral("开启定时刷新  间隔 "), this)),
      se_refresh_time(new QSpinBox(this)), tmr_refresh(new QTimer(this)), yj_sta_view(new QTreeWidget(this)),
      yj_er_detail(new MarkerGrid(true, this)), not_yj_er(new NotStartedGrid(this)),
      btn_export_louimport(new QPushButton(QStringLiteral("导出阅卷进度"), this)),
      btn_export(new QPushButton(QStringLiteral("导出评阅质量"), this)),
      m_rule(new QLabel(outlierRuleText(), this))
{
    setWindowTitle(QStringLiteral("阅卷进度查询"));
    resize(1100, 640);
    xm_cmb->setEditable(false); // only list choices count
    xm_cmb->setMinimumWidth(220);
    // The interval is in minutes, from 10 to 300 in steps of 10.
    se_refresh_time->setRange(10, 300);
    se_refresh_time->setSingleStep(10);
    se_refresh_time->setValue(10);
    // Being single-shot, the timer queries once after the interval and does not repeat until the
    // box is clicked on again.
    tmr_refresh->setSingleShot(true); // once per ticking of the box

    yj_sta_view->setHeaderLabels({QStringLiteral("题组名"), QStringLiteral("总数量"),
        QStringLiteral("已评阅"), QStringLiteral("未评阅"), QStringLiteral("进度"), QStringLiteral("enname"),
        QStringLiteral("临时"), QString(), QStringLiteral("对照图"), QStringLiteral("质量抽检")});
    // The key, subject and group-name columns are hidden. They carry what the requests and child
    // windows need.
    for (int column : {KeyColumn, SubjectColumn, TnameColumn})
        yj_sta_view->setColumnHidden(column, true);
    yj_sta_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    yj_sta_view->header()->setSectionsMovable(false);
    yj_sta_view->setColumnWidth(NameColumn, 260);
    // The marker grid gets enough columns to hold the flag column, which is its last.
    yj_er_detail->setColumnCount(FlagColumn + 1);
    yj_er_detail->setHeaderLabels({QStringLiteral("阅卷教师"), QStringLiteral("阅卷数量"),
        QStringLiteral("平均分"), QStringLiteral("阅卷速度"), QStringLiteral("质量控制和试卷抽样"),
        QStringLiteral("清除数据"), QStringLiteral("质量提示")});
    yj_er_detail->setColumnWidth(0, 160);
    yj_er_detail->setColumnWidth(ViewColumn, 140);
    m_rule->setWordWrap(true);
    m_rule->setStyleSheet(QStringLiteral("color: #8b0000;"));

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("项目选择："), this));
    bar->addWidget(xm_cmb);
    bar->addWidget(btn_yj_progress);
    bar->addWidget(btn_export_louimport);
    bar->addWidget(btn_export);
    bar->addStretch();
    bar->addWidget(chk_refresh_switch);
    bar->addWidget(se_refresh_time);
    bar->addWidget(new QLabel(QStringLiteral("分钟"), this));

    auto *detail = new QGroupBox(QStringLiteral("单科题组详情"), this);
    auto *detailLayout = new QGridLayout(detail);
    detailLayout->addWidget(yj_er_detail, 0, 0);
    detailLayout->addWidget(not_yj_er, 0, 1);
    detailLayout->addWidget(m_rule, 1, 0, 1, 2);
    detailLayout->setColumnStretch(0, 3);
    detailLayout->setColumnStretch(1, 1);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(yj_sta_view);
    splitter->addWidget(detail);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter);

    connect(btn_yj_progress, &QPushButton::clicked, this, &TFormYjProgress::queryProgress);
    // Items of the old project are deleted, so the focused group is set to null before the tree is
    // cleared.
    connect(xm_cmb, &QComboBox::currentIndexChanged, this, [this] {
        m_detailGroup = nullptr;
        yj_sta_view->clear();
        yj_er_detail->clear();
    });
    connect(chk_refresh_switch, &QCheckBox::clicked, this, &TFormYjProgress::refreshSwitched);
    connect(tmr_refresh, &QTimer::timeout, this, &TFormYjProgress::queryProgress);
    connect(yj_sta_view, &QTreeWidget::itemClicked, this, &TFormYjProgress::cellClicked);
    connect(btn_export_louimport, &QPushButton::clicked, this, &TFormYjProgress::exportProgress);
    connect(btn_export, &QPushButton::clicked, this, &TFormYjProgress::exportQuality);
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            // Once connected the window asks for the project list, which fills the chooser.
            m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("getXmList")});
        },
        WindowConnection::Take::Now);
}

TFormYjProgress::~TFormYjProgress() = default;

void TFormYjProgress::queryProgress()
{
    // The request is sent before the grids are cleared, and m_detailGroup is set to null first
    // because it points into the tree being cleared.
    m_context.connection.sendRequest(
        {QStringLiteral("setting"), QStringLiteral("getYjProgress"), xm_cmb->currentText()});
    m_detailGroup = nullptr;
    yj_sta_view->clear();
    yj_er_detail->clear();
}

void TFormYjProgress::refreshSwitched(bool on)
{
    // The spin box value is minutes, so 10 becomes 600000 ms.
    if (on)
        tmr_refresh->start(se_refresh_time->value() * 60000);
    else
        tmr_refresh->stop();
}

void TFormYjProgress::rowClicked(QTreeWidgetItem *item)
{
    // Subject header rows have no key, so clicks on them are ignored.
    const QString key = item ? item->text(KeyColumn) : QString();
    if (key.isEmpty())
        return;
    // The subject and group name are saved for the "getTizuUserListDetail" request that follows
    // the detail reply.
    n_tizu_subject = item->text(SubjectColumn);
    n_tizu_enname = item->text(TnameColumn);
    m_detailGroup = item;
    // The detail reply that comes back is for the screen, not for the export.
    is_export_zhiliang = false;
    m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("getYjTizuDetail"),
        xm_cmb->currentText(), n_tizu_subject, key});
}

void TFormYjProgress::showProgress(const QString &payload)
{
    yj_sta_view->clear();
    m_detailGroup = nullptr;
    const ProgressPayload progress = parseProgress(payload);
    // One spanning header for each subject, with that subject's groups as its children. Groups
    // whose subject is not in the list are not shown.
    for (const QString &subject : progress.subjects) {
        auto *header = new QTreeWidgetItem(yj_sta_view);
        header->setFirstColumnSpanned(true);
        qint64 marked = 0;
        qint64 total = 0;
        for (const GroupRecord &group : progress.groups) {
            if (group.subject != subject)
                continue;
            auto *row = new QTreeWidgetItem(header);
            const qint64 groupTotal = group.marked + group.left;
            row->setText(NameColumn, group.name);
            row->setText(TotalColumn, QString::number(groupTotal));
            row->setText(MarkedColumn, QString::number(group.marked));
            row->setText(LeftColumn, QString::number(group.left));
            row->setText(ProgressColumn, progressText(group.marked, groupTotal, true));
            row->setText(KeyColumn, group.key);
            row->setText(SubjectColumn, subject);
            row->setText(TnameColumn, group.tname);
            row->setText(ChartColumn, QStringLiteral("对照图"));
            row->setText(SamplingColumn, QStringLiteral("抽检"));
            for (int column : {ChartColumn, SamplingColumn})
                row->setForeground(column, QColor(0, 0, 170));
            if (row->text(ProgressColumn) != QStringLiteral("100.00%"))
                row->setForeground(ProgressColumn, Qt::red);
            // The header's totals add up its groups. For example, groups at 30 of 40 and 10 of 10
            // give 40 of 50.
            marked += group.marked;
            total += groupTotal;
        }
        header->setText(NameColumn, subjectCaption(subject, marked, total, exceptionCount(payload, subject)));
        // The header is red unless its caption holds "100.00%".
        if (!header->text(NameColumn).contains(QStringLiteral("100.00%")))
            header->setForeground(NameColumn, Qt::red);
    }
    yj_sta_view->expandAll();
    // When the payload did not parse in full, the user is warned that some groups are missing.
    if (!progress.complete)
        m_context.dialogs.message(
            this, QStringLiteral("进度数据有误，部分题组未显示!"), Caption, Dialogs::Icon::Warning);
}

void TFormYjProgress::ProcessCommand(const QString &reply)
{
    const QStringList fields = SplitFields(reply, u'&');
    if (fields.size() < 2)
        return;
    if (isReplyWord(fields, "getXmList") && fields.size() == 3) {
        // A project list reply whose status is not "success" shows a failure and leaves the
        // chooser as it is.
        if (fields.at(1) != QStringLiteral("success")) {
            m_context.dialogs.message(this, QStringLiteral("失败!"), Caption, Dialogs::Icon::Warning);
            return;
        }
        static const QRegularExpression project(QStringLiteral("<xm name=\"(.*?)\">"));
        QStringList names;
        for (const auto &match : project.globalMatch(fields.at(2)))
            names << match.captured(1);
        // An empty list keeps the current choices.
        if (names.isEmpty())
            return;
        xm_cmb->clear();
        xm_cmb->addItems(names);
        xm_cmb->setCurrentIndex(0);
    } else if (isReplyWord(fields, "getYjProgress") && fields.size() == 3) {
        showProgress(fields.at(2));
    } else if (isReplyWord(fields, "getYjTizuDetail") && fields.size() == 3 && is_export_zhiliang) {
        writeQualityRows(parseMarkers(fields.at(2)));
    } else if (isReplyWord(fields, "getYjTizuDetail") && fields.size() == 3) {
        showMarkers(parseMarkers(fields.at(2)));
        // Chains the not-started query from the values rowClicked saved.
        m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("getTizuUserListDetail"),
            xm_cmb->currentText(), n_tizu_subject, n_tizu_enname});
    } else if (isReplyWord(fields, "getTizuUserListDetailsuccess")) {
        // This reply word carries its own "success", and the whole reply text goes to the parser.
        not_yj_er->showMarkers(parseNotStarted(reply), *yj_er_detail);
    } else if (isReplyWord(fields, "emptySingleTizu") && fields.size() == 3) {
        // The server says whether the clear was stored; a failure is said.
        if (fields.at(1) != QStringLiteral("success")) {
            m_context.dialogs.message(
                this, QStringLiteral("清除失败!") + fields.at(2), Caption, Dialogs::Icon::Warning);
            return;
        }
        // clearMarker made the cleared marker's row current. Only a child row, a marker and not a
        // school header, is deleted.
        if (QTreeWidgetItem *row = yj_er_detail->currentItem(); row && row->parent())
            delete row;
        m_context.dialogs.message(this, QStringLiteral("清除成功!"), Caption);
        // Re-querying refreshes the counts, which also empties the marker grid.
        queryProgress();
    } else if ((isReplyWord(fields, "getYjProgress") || isReplyWord(fields, "getYjTizuDetail"))
        && fields.size() == 2) {
        m_context.dialogs.message(this,
            fields.at(1) == QStringLiteral("refused") ? QStringLiteral("没有查看进度的权限!")
                                                      : QStringLiteral("查询进度失败!"),
            Caption, Dialogs::Icon::Warning);
    }
}

QTreeWidgetItem *TFormYjProgress::focusedGroup() const
{
    // Null when no group is chosen or after the tree was cleared.
    return m_detailGroup;
}

void TFormYjProgress::cellClicked(QTreeWidgetItem *item, int column)
{
    // Header rows, which have no key, open nothing.
    if (!item || item->text(KeyColumn).isEmpty())
        return;
    if (column == ChartColumn) {
        // The chart and sampling windows run modally through the connection and get the project,
        // subject, key and name of the clicked group.
        TFrmYjDuiZhao chart(m_context, this);
        chart.yj_xm = xm_cmb->currentText();
        chart.yj_subject = item->text(SubjectColumn);
        chart.yj_tizu = item->text(KeyColumn);
        chart.yj_tizu_name = item->text(NameColumn);
        m_connection->execChild(chart);
        return;
    }
    if (column == SamplingColumn) {
        TFrmZlCYAll sampling(m_context, this);
        sampling.xm = xm_cmb->currentText();
        sampling.subject = item->text(SubjectColumn);
        sampling.tizu_enname = item->text(KeyColumn);
        sampling.tizu_name = item->text(NameColumn);
        m_connection->execChild(sampling);
        return;
    }
    // Any other column shows the group's markers.
    rowClicked(item);
}

void TFormYjProgress::showMarkers(const QList<MarkerRecord> &markers)
{
    yj_er_detail->showMarkers(markers);
    // flags[k] is read by the same index as markers[k] below.
    const QList<MarkerFlags> flags = flagOutliers(markers);
    const bool manager = m_context.session.IsManager;
    // Only managers see the clear column and get its buttons.
    yj_er_detail->setColumnHidden(ClearColumn, !manager);
    int index = 0;
    for (int i = 0; i < yj_er_detail->topLevelItemCount(); ++i) {
        QTreeWidgetItem *school = yj_er_detail->topLevelItem(i);
        for (int j = 0; j < school->childCount(); ++j) {
            QTreeWidgetItem *row = school->child(j);
            // Rows follow the reply's order within each school.
            int k = 0;
            for (; k < markers.size(); ++k) {
                // A grid row is matched to its record by marker text and by the school kept in
                // column 0's user data. No match leaves k equal to the count, so the row gets no
                // tooltip and no flags.
                if (markers[k].marker == row->text(MarkerGrid::MarkerColumn)
                    && markers[k].school == row->data(0, Qt::UserRole).toString())
                    break;
            }
            // The spread is not a column of the grid: it is shown where the
            // pointer rests on the average, and with the rule on a flag.
            const QString spread = k < markers.size() && !markers[k].spread.isEmpty()
                ? QStringLiteral("给分标准差: ") + markers[k].spread
                : QString();
            row->setToolTip(MarkerGrid::AverageColumn, spread);
            if (k < flags.size() && !flags[k].flags.isEmpty()) {
                row->setText(FlagColumn, flags[k].flags.join(QStringLiteral("、")));
                row->setForeground(FlagColumn, Qt::red);
                row->setToolTip(
                    FlagColumn, spread.isEmpty() ? outlierRuleText() : spread + u'\n' + outlierRuleText());
                // A flagged marker's columns before the flag column are shaded pale red.
                for (int column = 0; column < FlagColumn; ++column)
                    row->setBackground(column, QColor(255, 235, 235));
            }
            // rowIndex counts marker rows across schools in display order, which is the order
            // markerRow walks. That is how each button finds its own row again.
            const int rowIndex = index++;
            auto *view = new QPushButton(QStringLiteral("查看"), yj_er_detail);
            connect(view, &QPushButton::clicked, this, [this, rowIndex] { viewMarker(rowIndex); });
            yj_er_detail->setItemWidget(row, ViewColumn, view);
            if (manager) {
                auto *clear = new QPushButton(QStringLiteral("清除数据"), yj_er_detail);
                connect(clear, &QPushButton::clicked, this, [this, rowIndex] { clearMarker(rowIndex); });
                yj_er_detail->setItemWidget(row, ClearColumn, clear);
            }
        }
    }
}

QTreeWidgetItem *TFormYjProgress::markerRow(int row) const
{
    int index = 0;
    for (int i = 0; i < yj_er_detail->topLevelItemCount(); ++i) {
        QTreeWidgetItem *school = yj_er_detail->topLevelItem(i);
        for (int j = 0; j < school->childCount(); ++j) {
            // Counts only child rows, so school headers take no index. An index past the end gives
            // null.
            if (index++ == row)
                return school->child(j);
        }
    }
    return nullptr;
}

QStringList TFormYjProgress::markerFlags() const
{
    QStringList rows;
    for (int i = 0; i < yj_er_detail->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *school = yj_er_detail->topLevelItem(i);
        for (int j = 0; j < school->childCount(); ++j)
            rows << school->child(j)->text(0) + u'|' + school->child(j)->text(FlagColumn);
    }
    return rows;
}

QString TFormYjProgress::ruleText() const
{
    return m_rule->text();
}

void TFormYjProgress::viewMarker(int row)
{
    QTreeWidgetItem *marker = markerRow(row);
    QTreeWidgetItem *group = focusedGroup();
    // Needs both a marker row and a focused group; without them nothing opens.
    if (!marker || !group)
        return;
    TFrmZlCY sampling(m_context, this);
    sampling.xm = xm_cmb->currentText();
    sampling.subject = group->text(SubjectColumn);
    sampling.tizu_enname = group->text(KeyColumn);
    sampling.tizu_name = group->text(NameColumn);
    // The sampling window receives the account that markerAccount takes from the marker's shown
    // text.
    sampling.tizu_yjer = markerAccount(marker->text(MarkerGrid::MarkerColumn));
    m_connection->execChild(sampling);
}

void TFormYjProgress::clearMarker(int row)
{
    QTreeWidgetItem *marker = markerRow(row);
    QTreeWidgetItem *group = focusedGroup();
    if (!marker || !group || group->text(KeyColumn).isEmpty())
        return;
    // Cancel is preselected, so an Enter keypress does not clear data.
    if (!m_context.dialogs.ask(this, QStringLiteral("确定要清除选中的阅卷数据么?"), QStringLiteral("提示"),
            Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject))
        return;
    // Making the row current lets the success reply delete that row.
    yj_er_detail->setCurrentItem(marker);
    m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("emptySingleTizu"),
        xm_cmb->currentText(), group->text(SubjectColumn), group->text(KeyColumn),
        markerAccount(marker->text(MarkerGrid::MarkerColumn)), group->text(TnameColumn)});
}

void TFormYjProgress::exportProgress()
{
    const QString path = m_context.dialogs.saveFileName(
        this, QStringLiteral("导出阅卷进度"), QString(), QStringLiteral("xls|*.xls"));
    if (path.isEmpty())
        return;
    QString error;
    // The extension check ignores case, so "a.XLS" is kept and "a" becomes "a.xls".
    const QString file
        = path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".xls");
    if (!moheng::workbook::exportGridToXls(*yj_sta_view->model(),
            {NameColumn, TotalColumn, MarkedColumn, LeftColumn, ProgressColumn}, file, &error))
        m_context.dialogs.message(this, QStringLiteral("导出失败:") + error, Caption, Dialogs::Icon::Warning);
}

void TFormYjProgress::exportQuality()
{
    m_exportRows.clear();
    // Only group rows, the children of subject headers, are collected, in tree order.
    for (int i = 0; i < yj_sta_view->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *subject = yj_sta_view->topLevelItem(i);
        for (int j = 0; j < subject->childCount(); ++j) {
            const QTreeWidgetItem *row = subject->child(j);
            m_exportRows << ExportRow{row->text(SubjectColumn), row->text(NameColumn), row->text(KeyColumn)};
        }
    }
    if (m_exportRows.isEmpty()) {
        m_context.dialogs.message(this, QStringLiteral("请先点击进度查询"), ExportCaption);
        return;
    }
    QString file = m_context.dialogs.saveFileName(
        this, QStringLiteral("导出评阅质量"), QString(), QStringLiteral("xls|*.xls"));
    if (file.isEmpty())
        return;
    if (!file.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        file += QStringLiteral(".xls");
    zhiLiangFile = file;
    is_export_zhiliang = true;
    // A fresh workbook and counters for each export. The first request goes out at once.
    export_book = std::make_unique<moheng::workbook::XlsWorkbook>();
    export_row = 0;
    export_subject.clear();
    askQualityRow();
}

void TFormYjProgress::askQualityRow()
{
    const ExportRow &row = m_exportRows.at(export_row);
    // A new sheet is started on the first row and whenever the subject changes. Rows of one
    // subject sit together in the tree, so each subject gets one sheet.
    if (row.subject != export_subject || !tmp_export_book_sheet) {
        export_subject = row.subject;
        // Sheet names are cut to 31 characters, the longest Excel allows.
        tmp_export_book_sheet = export_book->addSheet(cleanFileName(export_subject).left(31));
        // Row 1 holds the headers and data starts at row 2. Cell columns start at 1.
        sheet_row = 2;
        const QStringList headers{QStringLiteral("题组"), QStringLiteral("用户名"), QStringLiteral("数量"),
            QStringLiteral("平均分"), QStringLiteral("速度"), QStringLiteral("学校")};
        for (int column = 0; column < headers.size(); ++column)
            tmp_export_book_sheet->setCellText(1, column + 1, headers[column]);
    }
    // One request outstanding at a time, a short pause between them.
    QTimer::singleShot(export_row == 0 ? 0 : 10, this, [this, subject = row.subject, key = row.key] {
        m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("getYjTizuDetail"),
            xm_cmb->currentText(), subject, key});
    });
}

void TFormYjProgress::writeQualityRows(const QList<MarkerRecord> &markers)
{
    // Replies that come with no export running, or after every group is done, are ignored.
    if (!export_book || export_row >= m_exportRows.size())
        return;
    for (const MarkerRecord &marker : markers) {
        tmp_export_book_sheet->setCellText(sheet_row, 1, m_exportRows.at(export_row).name);
        const qsizetype open = marker.marker.indexOf(u'(');
        // The user is the text between the first '(' and the last ')'. For example, "Li(t01)"
        // gives "t01", and text with no '(' is used whole.
        const QString user = open >= 0
            ? marker.marker.mid(open + 1, marker.marker.lastIndexOf(u')') - open - 1)
            : marker.marker;
        tmp_export_book_sheet->setCellText(sheet_row, 2, user);
        tmp_export_book_sheet->setCellNumber(sheet_row, 3, double(marker.count));
        tmp_export_book_sheet->setCellText(sheet_row, 4, marker.average);
        tmp_export_book_sheet->setCellText(sheet_row, 5, marker.speed + QStringLiteral("秒"));
        tmp_export_book_sheet->setCellText(sheet_row, 6, marker.school);
        ++sheet_row;
    }
    ++export_row;
    // Asks for the next group only now, so just one request is outstanding at a time.
    if (export_row < m_exportRows.size()) {
        askQualityRow();
        return;
    }
    const bool saved = export_book->SaveAs(zhiLiangFile);
    // The error text is read before the workbook is released.
    const QString error = export_book->errorString();
    export_book.reset();
    // The sheet pointer belonged to the released workbook, so it is set to null. The next export
    // then starts with a new sheet.
    tmp_export_book_sheet = nullptr;
    if (saved)
        m_context.dialogs.message(this, QStringLiteral("导出成功"), ExportCaption);
    else
        m_context.dialogs.message(
            this, QStringLiteral("导出失败:") + error, ExportCaption, Dialogs::Icon::Warning);
}
