#pragma once
// 阅卷进度查询: a manager's view of one project's marking: every subject with
// its question groups (marked, left, progress; the subject's header shows its
// own progress and exceptional papers), the markers of a chosen group with
// count, average and seconds per paper grouped by school, and the assigned
// markers who have not started. A refresh can be asked for once, some
// minutes ahead.

#include "session/appcontext.h"

#include <QDialog>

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
        TnameColumn
    };

    TFormYjProgress(AppContext &context, QWidget *parent = nullptr);

    QComboBox *projectCombo() const { return xm_cmb; }
    QPushButton *queryButton() const { return btn_yj_progress; }
    QTreeWidget *progressGrid() const { return yj_sta_view; }
    MarkerGrid *markerGrid() const { return yj_er_detail; }
    NotStartedGrid *notStartedGrid() const { return not_yj_er; }
    QCheckBox *refreshSwitch() const { return chk_refresh_switch; }
    QSpinBox *refreshMinutes() const { return se_refresh_time; }
    QTimer *refreshTimer() const { return tmr_refresh; }

    void queryProgress();
    // A group row clicked: its markers are asked for; a subject header sends nothing.
    void rowClicked(QTreeWidgetItem *item);
    void ProcessCommand(const QString &reply);

private:
    void showProgress(const QString &payload);
    void refreshSwitched(bool on);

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
};
