#pragma once
// 选做题设定: for each question of an optional-question group, which scanned
// optional-question mark stands for it. Results: the group name ([22][23])
// and the mapping (<22;A><23;B>). It asks the server for the marks it can
// choose from ("setting&getXuanzuoList").

#include <QDialog>
#include <QString>
#include <QStringList>

class EditGrid;
class QPushButton;
class QSpinBox;
class WindowConnection;
struct AppContext;

class TFormXuanZuoSetting : public QDialog
{
    Q_OBJECT

public:
    explicit TFormXuanZuoSetting(AppContext &context, QWidget *parent = nullptr);

    int tizu_num = 1; // rows to start with
    QString tizu_details; // out: the bracketed name
    QString tizu_xuanzuo_details; // in and out: the mapping
    QString xz_xm_name;
    QString xz_xm_grade;
    QString xz_xm_subject;

    EditGrid *grid() const { return m_grid; }
    QSpinBox *questionCount() const { return m_count; }
    QPushButton *saveButton() const { return m_save; }
    const QStringList &markChoices() const { return m_marks; }

    void save();
    void ProcessCommand(const QString &reply);

protected:
    void showEvent(QShowEvent *event) override;

private:
    AppContext &m_context;
    WindowConnection *m_connection;
    EditGrid *m_grid;
    QSpinBox *m_count;
    QPushButton *m_save;
    QStringList m_marks;
    bool m_shown = false;
};
