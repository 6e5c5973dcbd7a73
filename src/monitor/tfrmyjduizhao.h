#pragma once
// 对照图: the markers of one question group side by side: marked count per
// marker as bars (left axis), each marker's average as a line (right axis),
// and the mean of those averages as a red dotted stepped line. 导出图像
// saves the chart as a picture where the user chooses.

#include "monitor/qualityrules.h"
#include "session/appcontext.h"

#include <QDialog>

class QChart;
class QChartView;
class QBarSeries;
class QBarSet;
class QLineSeries;
class QPushButton;
class WindowConnection;

class TFrmYjDuiZhao : public QDialog
{
    Q_OBJECT

public:
    TFrmYjDuiZhao(AppContext &context, QWidget *parent = nullptr);

    QString yj_xm, yj_subject, yj_tizu, yj_tizu_name;

    QChart *chart() const { return cht_s; }
    QBarSet *counts() const { return yj_count; }
    QLineSeries *averages() const { return avg_line_all; }
    QLineSeries *mean() const { return lnsrs_line_per; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *exportButton() const { return m_export; }
    const moheng::monitor::ComparisonData &data() const { return m_data; }

    void ProcessCommand(const QString &reply);

private:
    void ask();
    void fill(const moheng::monitor::ComparisonData &data);
    void exportPicture();

    AppContext &m_context;
    WindowConnection *m_connection;
    moheng::monitor::ComparisonData m_data;
    QChart *cht_s;
    QChartView *m_view;
    QBarSeries *m_bars;
    QBarSet *yj_count;
    QLineSeries *avg_line_all;
    QLineSeries *lnsrs_line_per;
    QPushButton *m_refresh;
    QPushButton *m_export;
};
