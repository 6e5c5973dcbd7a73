#pragma once
// 选做填涂缺失处理: decides, per optional-question group, which question the
// sheets without an optional mark are credited to ("多选一"), or how many
// questions count and in which priority ("多选多"); the server applies it.
// Run after all sheets are uploaded. The rules are in xuanzuorepair.

#include "project/xuanzuorepair.h"

#include <QDialog>

class EditGrid;
class QComboBox;
class QLabel;
class QSpinBox;
class QStackedWidget;
class WindowConnection;
struct AppContext;

class TFrmXuanZuoProcess : public QDialog
{
    Q_OBJECT

public:
    TFrmXuanZuoProcess(
        AppContext &context, const QString &project, const QString &subject, QWidget *parent = nullptr);

    QString xz_xm_name;
    QString xz_xm_subject;

    QStackedWidget *pages() const { return m_pages; }
    bool showsManyOfMany() const;
    EditGrid *oneGrid() const { return m_oneGrid; }
    EditGrid *manyGrid() const { return m_manyGrid; }
    QSpinBox *countBox() const { return m_count; }
    QLabel *countLabel() const { return m_countLabel; }
    // The drop-down of a row of the page shown.
    QComboBox *chooser(int row) const;
    void process();

    void ProcessCommand(const QString &reply);

private:
    void showGroups(const QString &reply);
    void setManyRows(int rows);
    void refreshManyChoices();
    QStringList chosen(EditGrid *grid) const;
    void showMessage(const QString &text);

    AppContext &m_context;
    WindowConnection *m_connection;
    QList<moheng::xuanzuorepair::Group> m_groups;
    QStringList m_all;
    bool m_processing = false;

    QStackedWidget *m_pages;
    EditGrid *m_oneGrid;
    EditGrid *m_manyGrid;
    QSpinBox *m_count;
    QLabel *m_countLabel;
};
