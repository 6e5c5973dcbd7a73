#pragma once
// 题组质量抽检: sampling one question group across all markers. A score
// value given in the group is chosen, the papers with that score are listed
// with the account that marked each (consecutive accounts in alternating
// colours, rows numbered under "序号"), any of them is shown with its score
// and history, and its score is changed or the paper sent back for
// re-marking.

#include "session/appcontext.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class SamplingPaper;
class TCiaBuffer;
class WindowConnection;

class TFrmZlCYAll : public QDialog
{
    Q_OBJECT

public:
    TFrmZlCYAll(AppContext &context, QWidget *parent = nullptr);

    QString xm, subject, tizu_enname, tizu_name, tizu_yjer;

    QComboBox *scoreList() const { return cbb_score_list; }
    QPushButton *fetchButton() const { return btn_refresh; }
    QTableWidget *paperGrid() const { return sj_id_detail; }
    QPushButton *remarkButton() const { return btn_retry; }
    QPushButton *submitButton() const { return btn1; }
    QPushButton *saveButton() const { return btn_save_sj; }
    QLineEdit *newScore() const { return edtScore; }
    SamplingPaper *paper() const { return m_paper; }
    QLabel *footer() const { return m_footer; }

    void fetchPapers();
    void rowClicked(int row);

private:
    enum class Expect { ScoreList, PaperList, Paper, History };
    void send(Expect expect, const QStringList &fields);
    void frameArrived(TCiaBuffer *buffer);
    void showPaperList(const QString &reply);
    void changeFocused(bool withScore);

    AppContext &m_context;
    WindowConnection *m_connection;
    QList<Expect> m_pending; // the kind of each reply awaited, in order
    QComboBox *cbb_score_list;
    QPushButton *btn_refresh, *btn_save_sj, *btn_retry, *btn1;
    QLineEdit *edtScore;
    QTableWidget *sj_id_detail;
    QLabel *m_footer;
    SamplingPaper *m_paper;
};
