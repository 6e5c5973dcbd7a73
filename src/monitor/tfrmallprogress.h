#pragma once
// 进度查询: one subject of one project, group by group and school by school:
// papers marked against each school's quota. Two reports of unfinished work
// accumulate subject after subject until another project is chosen: the
// remaining papers per group and school (复制未完成数据) and the markers
// below their quota (单科任务未完成个人详情), with masked names. Both go to a
// folder the user chooses (his documents folder offered), in a subfolder
// named after the project, under names cleaned of path characters.

#include "monitor/schoolprogress.h"
#include "session/appcontext.h"

#include <QDialog>

#include <memory>

namespace moheng::workbook {
class XlsWorkbook;
class XlsReport;
} // namespace moheng::workbook
class QComboBox;
class QPushButton;
class QTreeWidget;
class WindowConnection;

class TFrmAllProgress : public QDialog
{
    Q_OBJECT

public:
    TFrmAllProgress(AppContext &context, QWidget *parent = nullptr);
    ~TFrmAllProgress() override;

    QComboBox *projectCombo() const { return XM_CMB; }
    QComboBox *subjectCombo() const { return SUBJECT_CMB; }
    QPushButton *queryButton() const { return btn_yj_progress; }
    QPushButton *summaryButton() const { return btn_copynotend; }
    QPushButton *reportButton() const { return Button1; }
    QTreeWidget *groupGrid() const { return yj_sta_view; }
    QTreeWidget *schoolGrid() const { return yj_er_detail; }
    QString summaryPath() const;
    QString reportPath() const;

    void query();
    void copySummary();
    void askReport();
    void schoolClicked(int row);
    void ProcessCommand(const QString &reply);

private:
    void projectChosen();
    void readCombos();
    // The folder the reports go to; asked once per window, empty when the
    // user cancels.
    QString reportFolder();
    void writeReport(const QString &payload);

    AppContext &m_context;
    WindowConnection *m_connection;
    QComboBox *XM_CMB, *SUBJECT_CMB;
    QPushButton *btn_yj_progress, *btn_copynotend, *Button1;
    QTreeWidget *yj_sta_view, *yj_er_detail;

    QString ReturnStr;
    QString xm_name, xm_subject;
    moheng::monitor::SchoolProgress m_last;
    QString m_folder;
    std::unique_ptr<moheng::workbook::XlsWorkbook> book;
    QStringList copyKemuList;
    std::unique_ptr<moheng::workbook::XlsReport> XLS;
    QStringList copyGrenKemuList;
    int rowNum = 1;
};

// The markers of one school in one group, with their marks and quotas.
class TFrmSubjectGerenProgress : public QDialog
{
    Q_OBJECT

public:
    TFrmSubjectGerenProgress(AppContext &context, QWidget *parent = nullptr);

    QString sel_xm, sel_subject, sel_tizu, sel_school;
    QTreeWidget *grid() const { return yj_er_detail; }
    QString footerText() const;

private:
    AppContext &m_context;
    WindowConnection *m_connection;
    QTreeWidget *yj_er_detail;
    class QLabel *m_footer;
};
