#pragma once
// 题组设定: the settings of one question group (name, full marks, step,
// automatic submit, double marking, steps, optional questions) and the
// teachers who mark it. The settings go back to the question-group window,
// which keeps them in the group's record on the template page; the teacher
// lists are read from and saved to the server by this dialog itself.

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;
class TeacherListWidget;
class WindowConnection;
struct AppContext;

class TFormNewTizu : public QDialog
{
    Q_OBJECT

public:
    explicit TFormNewTizu(AppContext &context, QWidget *parent = nullptr);

    // Handed in by the caller before the dialog is shown; the outputs are
    // valid after it closed with OK.
    QString xm_name;
    QString xm_subject;
    QString sj_page; // "front" or "back"
    QString tizu_name;
    QString tizu_max_score;
    QString yuejuan_er;
    int tizu_shuangping = 0;
    int tizu_fencha = 0;
    QString tizu_xuanzuo_str;
    QString tizu_details;
    QString tizu_buchang = QStringLiteral("1");
    QString tizu_zntj = QStringLiteral("T");

    QLineEdit *nameBox() const { return m_name; }
    QLineEdit *maxScoreBox() const { return m_maxScore; }
    QLineEdit *stepBox() const { return m_step; }
    QLineEdit *gapBox() const { return m_gap; }
    QWidget *gapPanel() const { return m_gapPanel; }
    QLabel *stepCountLabel() const { return m_stepCount; }
    QCheckBox *optionalCheck() const { return m_optional; }
    QCheckBox *doubleCheck() const { return m_double; }
    QCheckBox *smartSubmitCheck() const { return m_smartSubmit; }
    QPushButton *stepsButton() const { return m_steps; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *okButton() const { return m_ok; }
    QToolButton *teacherMenuButton() const { return m_teacherMenu; }
    TeacherListWidget *allTeachers() const { return m_all; }
    TeacherListWidget *markers() const { return m_markers; }

    // A subject entry of the "教师名单" menu picked (captions as shown).
    void pickSubject(const QString &school, const QString &grade, const QString &subject);
    void ProcessCommand(const QString &reply);

private:
    void prepare();
    void optionalClicked();
    void openSteps();
    void doubleClicked(bool checked);
    void clearTasks();
    void confirm();
    void rebuildSchoolMenu(const QString &body);
    void send(const QStringList &fields);
    void keepNumber(QLineEdit *box);

    AppContext &m_context;
    WindowConnection *m_connection;
    QLineEdit *m_name;
    QLineEdit *m_maxScore;
    QLabel *m_stepCount;
    QCheckBox *m_optional;
    QPushButton *m_steps;
    QLineEdit *m_step;
    QCheckBox *m_smartSubmit;
    QCheckBox *m_double;
    QWidget *m_gapPanel;
    QLineEdit *m_gap;
    QToolButton *m_teacherMenu;
    QMenu *m_schools;
    TeacherListWidget *m_all;
    TeacherListWidget *m_markers;
    QPushButton *m_clear;
    QPushButton *m_ok;
    // Clicks on 选做题 count only once the dialog is shown and filled.
    bool m_ready = false;
    QString m_lastName;
};
