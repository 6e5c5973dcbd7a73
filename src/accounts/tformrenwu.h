#pragma once
// 任务分配: the marking tasks of one project (per account and question group,
// with the arbitration flag and the quantity), their save, reset, import
// (导入阅卷任务) and export; and the task check, which shows per group what
// has been assigned and how many accounts mark it, the accounts of a group,
// and adds accounts to a group (增加阅卷账号). The rules are in taskrules.

#include "session/appcontext.h"

#include <QDialog>

class EditGrid;
class WindowConnection;
class QComboBox;
class QPushButton;
class QTabWidget;

class TFormRenwu : public QDialog
{
    Q_OBJECT

public:
    explicit TFormRenwu(AppContext &context, QWidget *parent = nullptr);

    QComboBox *projectChooser() const { return XM_CMB; }
    QTabWidget *tabs() const { return m_tabs; }
    EditGrid *taskGrid() const { return tvRenwu; }
    EditGrid *checkGrid() const { return tvJiaoyan; }
    EditGrid *teacherGrid() const { return tvTeacher; }
    QPushButton *addAccountsButton() const { return btn_add_yjzh; }
    QPushButton *resetSubjectButton() const { return btn_reset_danke; }

    void listTasks();
    void saveTasks();
    void resetTasks();
    void importTasks();
    void exportTasks();
    void checkTasks();
    void checkRowClicked(int row);
    void teacherRowClicked(int row);
    void addAccounts();
    void resetSubject();

    void ProcessCommand(const QString &reply);

private:
    QString project() const;
    bool send(const QStringList &fields);
    void showMessage(const QString &text);
    void clearGrids();

    AppContext &m_context;
    WindowConnection *m_connection = nullptr;
    QComboBox *XM_CMB;
    QTabWidget *m_tabs;
    EditGrid *tvRenwu;
    EditGrid *tvJiaoyan;
    EditGrid *tvTeacher;
    QPushButton *btn_add_yjzh;
    QPushButton *btn_reset_danke;
    // The group row clicked in the check's upper grid and the account row
    // in its lower grid (-1: none).
    int m_checkRow = -1;
    int m_teacherRow = -1;
};
