#pragma once
// 单科阅卷任务分配: which teachers mark a whole subject of a project (as
// opposed to one question group's markers in 题组设定). Teachers are dragged
// between the two lists; "确定" saves the right-hand list, and the server
// assigns those teachers to every group of the subject.

#include "session/appcontext.h"

#include <QDialog>

class TeacherListWidget;
class WindowConnection;

class TFormSubjectTaskDis : public QDialog
{
    Q_OBJECT

public:
    TFormSubjectTaskDis(
        AppContext &context, const QString &project, const QString &subject, QWidget *parent = nullptr);

    QString xm_name;
    QString xm_subject;

    TeacherListWidget *allTeachers() const { return m_all; }
    TeacherListWidget *markers() const { return m_markers; }

    void save();
    void ProcessCommand(const QString &reply);

private:
    AppContext &m_context;
    WindowConnection *m_connection = nullptr;
    TeacherListWidget *m_all;
    TeacherListWidget *m_markers;
};
