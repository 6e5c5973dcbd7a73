/*
 * Draws the comparison chart of one question group. The constructor builds one chart with a bar
 * series and two line series, and these live as long as the window. ask sends getYjTizuDetail when
 * the connection is up. ProcessCommand turns a three-field reply into ComparisonData and passes it
 * to fill, which replaces the series data and rebuilds all three axes on every call. The
 * WindowConnection sends received text to ProcessCommand and has ask as its second callback. 刷新
 * empties the chart first and then asks again.
 */
#include "monitor/tfrmyjduizhao.h"

#include "core/splitfields.h"
#include "net/serverconnection.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using namespace moheng::monitor;

TFrmYjDuiZhao::TFrmYjDuiZhao(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), cht_s(new QChart), m_bars(new QBarSeries),
      yj_count(new QBarSet(QStringLiteral("评阅量"))), avg_line_all(new QLineSeries),
      lnsrs_line_per(new QLineSeries), m_refresh(new QPushButton(QStringLiteral("刷新"), this)),
      m_export(new QPushButton(QStringLiteral("导出图像"), this))
{
    setWindowTitle(QStringLiteral("对照图"));
    resize(1100, 640);
    m_bars->append(yj_count);
    m_bars->setLabelsVisible(true);
    avg_line_all->setName(QStringLiteral("个人均分"));
    avg_line_all->setPointsVisible(true);
    avg_line_all->setPointLabelsVisible(true);
    avg_line_all->setPointLabelsFormat(QStringLiteral("@yPoint"));
    lnsrs_line_per->setName(QStringLiteral("全体均分"));
    QPen dotted(Qt::red);
    dotted.setStyle(Qt::DotLine);
    dotted.setWidth(2);
    lnsrs_line_per->setPen(dotted);
    cht_s->addSeries(m_bars);
    cht_s->addSeries(avg_line_all);
    cht_s->addSeries(lnsrs_line_per);
    cht_s->legend()->setAlignment(Qt::AlignBottom);

    m_view = new QChartView(cht_s, this);
    m_view->setRenderHint(QPainter::Antialiasing);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_export);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    connect(m_refresh, &QPushButton::clicked, this, [this] {
        // Filling with an empty ComparisonData removes the bars, lines and axes, so a reply that
        // never comes leaves an empty chart and not old figures. The count axis then runs from 0
        // to 10.
        fill(ComparisonData());
        ask();
    });
    connect(m_export, &QPushButton::clicked, this, &TFrmYjDuiZhao::exportPicture);
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] { ask(); });
}

void TFrmYjDuiZhao::ask()
{
    if (m_context.connection.isConnected())
        m_context.connection.sendRequest(
            {QStringLiteral("setting"), QStringLiteral("getYjTizuDetail"), yj_xm, yj_subject, yj_tizu});
}

void TFrmYjDuiZhao::ProcessCommand(const QString &reply)
{
    const QStringList fields = SplitFields(reply, u'&');
    // Frames that do not have exactly three &-separated fields, or that isReplyWord does not
    // accept as getYjTizuDetail, are passed over and leave the chart as it is. The marker list is
    // the third field.
    if (fields.size() != 3 || !isReplyWord(fields, "getYjTizuDetail"))
        return;
    cht_s->setTitle(comparisonTitle(yj_xm, yj_subject, yj_tizu_name));
    fill(comparisonData(parseMarkers(fields.at(2))));
}

void TFrmYjDuiZhao::fill(const ComparisonData &data)
{
    m_data = data;
    // Everything is emptied first because fill runs on every reply. If the old axes were not
    // removed, each refresh would add three more.
    yj_count->remove(0, yj_count->count());
    avg_line_all->clear();
    lnsrs_line_per->clear();
    for (QAbstractAxis *axis : cht_s->axes())
        cht_s->removeAxis(axis);
    // Marker i's bar and its average point both sit at category i, so counts and averages are
    // indexed as far as labels goes.
    for (int i = 0; i < data.labels.size(); ++i) {
        yj_count->append(data.counts[i]);
        avg_line_all->append(i, data.averages[i]);
    }
    // The group's mean as a stepped line across every marker.
    if (!data.labels.isEmpty()) {
        // The line runs from -0.5 to labels.size()-0.5, which are the outer edges of the first and
        // last category. With 3 markers its points are at -0.5, 0.5, 1.5 and 2.5, all at the same
        // height.
        lnsrs_line_per->append(-0.5, data.meanOfAverages);
        for (int i = 0; i < data.labels.size(); ++i)
            lnsrs_line_per->append(i + 0.5, data.meanOfAverages);
    }
    auto *markers = new QBarCategoryAxis;
    markers->append(data.labels);
    auto *countAxis = new QValueAxis;
    countAxis->setTitleText(QStringLiteral("阅卷量"));
    countAxis->setLabelFormat(QStringLiteral("%d"));
    // Empty data falls back to 1, so the ranges set below are never 0 to 0.
    const double maxCount
        = data.counts.isEmpty() ? 1 : *std::max_element(data.counts.cbegin(), data.counts.cend());
    // Whole numbers at the ticks, so a bar of 4 stands at the label 4. The
    // axis reaches at least 10: the chart gives a vertical axis's title only
    // the room its widest tick label leaves beyond the width of "...", so
    // with one-digit labels only the title was cut to "...".
    countAxis->setRange(0, std::max(10.0, std::ceil(maxCount * 1.15)));
    // The range given here comes from the line above. A largest count of 40 gives ceil(46)=46. A
    // largest count of 4 gives 5, so the floor of 10 is used instead.
    countAxis->applyNiceNumbers();
    auto *averageAxis = new QValueAxis;
    averageAxis->setTitleText(QStringLiteral("平均分"));
    const double maxAverage
        = data.averages.isEmpty() ? 1 : *std::max_element(data.averages.cbegin(), data.averages.cend());
    // Averages get 15% headroom but are not rounded to whole numbers. When every average is 0, the
    // floor of 1 keeps the range from being empty.
    averageAxis->setRange(0, std::max(1.0, maxAverage * 1.15));
    averageAxis->applyNiceNumbers();
    // The axes are added to the chart before the series attach to them. The bars use the left
    // count axis. Both lines use the category axis and the right average axis, so the averages and
    // the mean are read against 平均分.
    cht_s->addAxis(markers, Qt::AlignBottom);
    cht_s->addAxis(countAxis, Qt::AlignLeft);
    cht_s->addAxis(averageAxis, Qt::AlignRight);
    m_bars->attachAxis(markers);
    m_bars->attachAxis(countAxis);
    for (QLineSeries *line : {avg_line_all, lnsrs_line_per}) {
        line->attachAxis(markers);
        line->attachAxis(averageAxis);
    }
}

void TFrmYjDuiZhao::exportPicture()
{
    // Where the user chooses, his documents folder offered first.
    const QString suggested
        = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
              .filePath(cleanFileName(yj_tizu_name + QStringLiteral("对照图")) + QStringLiteral(".png"));
    // Either filter may be chosen. A name without .png or .bmp gets .png added, because
    // QPixmap::save picks the format from the suffix. For example, "a.jpg" becomes "a.jpg.png".
    QString path = m_context.dialogs.saveFileName(
        this, QStringLiteral("导出图像"), suggested, QStringLiteral("PNG 图片 (*.png);;BMP 图片 (*.bmp)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)
        && !path.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    // grab renders the chart view at its current size into a pixmap. The result of save decides
    // which message is shown.
    if (m_view->grab().save(path))
        m_context.dialogs.message(
            this, QStringLiteral("图像已保存:") + QDir::toNativeSeparators(path), workingCaption());
    else
        m_context.dialogs.message(this, QStringLiteral("图像保存失败:") + QDir::toNativeSeparators(path),
            workingCaption(), Dialogs::Icon::Warning);
}
