#pragma once
// 阅卷进度查询: a manager's view of one project's marking: every subject with
// its question groups (marked, left, progress; the subject's header shows its
// own progress and exceptional papers), the markers of a chosen group with
// count, average and seconds per paper grouped by school, and the assigned
// markers who have not started. A refresh can be asked for once, some
// minutes ahead.
//
// From here a manager opens the comparison chart (对照图) and the group-wide
// sampling (抽检) of a group, the sampling of one marker (查看), clears one
// marker's data of a group after a confirmation, and exports the progress
// table and the per-marker quality workbook. Markers whose average or speed
// stands far from the group's are flagged, with the rule shown.

#include "session/appcontext.h"

#include "monitor/progressmodel.h"

#include <QDialog>

#include <memory>

namespace moheng::workbook {
class XlsWorkbook;
class XlsWorksheet;
} // namespace moheng::workbook
class QLabel;
class MarkerGrid;
class NotStartedGrid;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class WindowConnection;

class TFormYjProgress : public QDialog
{
    Q_OBJECT

public:
    // Columns of the progress grid; the last three are hidden.
    enum Column {
        NameColumn = 0,
        TotalColumn,
        MarkedColumn,
        LeftColumn,
        ProgressColumn,
        KeyColumn,
        SubjectColumn,
        TnameColumn,
        ChartColumn, // "对照图"
        SamplingColumn // "抽检"
    };
    // Columns the window adds to the marker grid.
    enum MarkerAction { ViewColumn = 4, ClearColumn, FlagColumn };

    TFormYjProgress(AppContext &context, QWidget *parent = nullptr);
    ~TFormYjProgress() override;

    QComboBox *projectCombo() const { return xm_cmb; }
    QPushButton *queryButton() const { return btn_yj_progress; }
    QTreeWidget *progressGrid() const { return yj_sta_view; }
    MarkerGrid *markerGrid() const { return yj_er_detail; }
    NotStartedGrid *notStartedGrid() const { return not_yj_er; }
    QCheckBox *refreshSwitch() const { return chk_refresh_switch; }
    QSpinBox *refreshMinutes() const { return se_refresh_time; }
    QTimer *refreshTimer() const { return tmr_refresh; }
    QPushButton *progressExportButton() const { return btn_export_louimport; }
    QPushButton *qualityExportButton() const { return btn_export; }
    // "MARKER|FLAGS" of each marker row, flags joined by "、".
    QStringList markerFlags() const;
    QString ruleText() const;

    // A cell of the progress grid clicked: 对照图 and 抽检 open their windows,
    // another cell of a group row asks for its markers.
    void cellClicked(QTreeWidgetItem *item, int column);
    // The buttons of a marker row (row counted over all schools).
    void viewMarker(int row);
    void clearMarker(int row);
    void exportProgress();
    void exportQuality();

    void queryProgress();
    // A group row clicked: its markers are asked for; a subject header sends nothing.
    void rowClicked(QTreeWidgetItem *item);
    void ProcessCommand(const QString &reply);

private:
    void showProgress(const QString &payload);
    void refreshSwitched(bool on);
    void showMarkers(const QList<moheng::monitor::MarkerRecord> &markers);
    QTreeWidgetItem *markerRow(int row) const;
    QTreeWidgetItem *focusedGroup() const;
    void writeQualityRows(const QList<moheng::monitor::MarkerRecord> &markers);
    void askQualityRow();

    AppContext &m_context;
    WindowConnection *m_connection;
    QComboBox *xm_cmb;
    QPushButton *btn_yj_progress;
    QCheckBox *chk_refresh_switch;
    QSpinBox *se_refresh_time;
    QTimer *tmr_refresh;
    QTreeWidget *yj_sta_view;
    MarkerGrid *yj_er_detail;
    NotStartedGrid *not_yj_er;
    QString n_tizu_subject;
    QString n_tizu_enname;
    QTreeWidgetItem *m_detailGroup = nullptr; // the group row whose markers are shown
    QPushButton *btn_export_louimport;
    QPushButton *btn_export;
    QLabel *m_rule;

    // The quality export: the group rows as they stood when it began (the
    // grid may be refreshed meanwhile), walked one reply at a time.
    struct ExportRow
    {
        QString subject, name, key;
    };
    bool is_export_zhiliang = false;
    QList<ExportRow> m_exportRows;
    int export_row = 0;
    int sheet_row = 2;
    QString export_subject;
    QString zhiLiangFile;
    std::unique_ptr<moheng::workbook::XlsWorkbook> export_book;
    moheng::workbook::XlsWorksheet *tmp_export_book_sheet = nullptr;
};
