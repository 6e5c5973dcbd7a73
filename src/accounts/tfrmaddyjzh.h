#pragma once
// 增加阅卷账号: up to 30 new marking accounts at once, with the subject,
// school and grade taken over from the task check, assigned to one question
// group of the project. The server gives them its default password. The
// rules are in addaccountrules.

#include "session/appcontext.h"

#include <QDialog>

class EditGrid;
class WindowConnection;
class QLabel;
class QSpinBox;

class TFrmAddYjzh : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmAddYjzh(AppContext &context, QWidget *parent = nullptr);

    QString u_xm;
    QString u_kemu;
    QString u_tizu;
    QString u_school;
    QString u_grade;

    EditGrid *grid() const { return m_grid; }
    QSpinBox *countBox() const { return m_count; }
    QLabel *groupLabel() const { return m_groupLabel; }

    void addAccounts();
    void ProcessCommand(const QString &reply);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void resizeGrid();
    void showMessage(const QString &text);

    AppContext &m_context;
    WindowConnection *m_connection = nullptr;
    EditGrid *m_grid;
    QSpinBox *m_count;
    QLabel *m_groupLabel;
};
