#pragma once
// 分步设定: splits a question group into steps with a score each. Its result
// is the step breakdown ({1:2}{2:3.5}) and the steps' total, which becomes the
// group's full marks. It does not talk to the server.

#include <QDialog>
#include <QString>

class EditGrid;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
struct AppContext;

class TFormFenbu : public QDialog
{
    Q_OBJECT

public:
    explicit TFormFenbu(AppContext &context, QWidget *parent = nullptr);

    QString tizu_details; // in and out
    QString tizu_maxscore; // out: the total
    int tizu_fenbu_num = 0; // out: the number of steps
    QString tizu_num;

    EditGrid *grid() const { return m_grid; }
    QSpinBox *stepCount() const { return m_count; }
    QDoubleSpinBox *stepScore() const { return m_score; }
    QPushButton *saveButton() const { return m_save; }

    void save();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill(int rows);

    AppContext &m_context;
    EditGrid *m_grid;
    QSpinBox *m_count;
    QDoubleSpinBox *m_score;
    QPushButton *m_save;
    bool m_shown = false;
};
