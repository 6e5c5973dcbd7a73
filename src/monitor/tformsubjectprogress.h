#pragma once
// 科目进度: a marker's view of one subject of one project, opened from the
// marking selection and the marking workstation: the question groups with
// their counts and progress, and for a chosen group its markers with count
// and average, grouped by school.

#include "session/appcontext.h"

#include <QDialog>

class MarkerGrid;
class QTreeWidget;
class QTreeWidgetItem;
class WindowConnection;

class TFormSubjectProgress : public QDialog
{
    Q_OBJECT

public:
    enum Column { NameColumn = 0, TotalColumn, MarkedColumn, LeftColumn, ProgressColumn, KeyColumn };

    TFormSubjectProgress(AppContext &context, QWidget *parent = nullptr);

    // Set by the opener before the window is shown.
    QString xm_name;
    QString xm_subject;

    QTreeWidget *progressGrid() const { return yj_sta_view; }
    MarkerGrid *markerGrid() const { return yj_er_detail; }

    // A progress row clicked: its markers are asked for.
    void rowClicked(QTreeWidgetItem *item);
    void ProcessCommand(const QString &reply);

private:
    void showProgress(const QString &payload);

    AppContext &m_context;
    WindowConnection *m_connection;
    QTreeWidget *yj_sta_view;
    MarkerGrid *yj_er_detail;
};
