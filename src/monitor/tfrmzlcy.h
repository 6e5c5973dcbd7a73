#pragma once
// 质量控制和试卷抽样: sampling one marker's work in one question group. The
// figures of all markers and of this marker, random papers of his (with a
// condition on the score when 筛选 is ticked), the paper with its score and
// its score history, a new score or a re-mark of the paper shown, a re-mark
// of all his papers that meet the condition, the picture saved as JPEG, and
// a message to him.
//
// Replies carry no type, but the server answers in order: the window keeps
// the kind of each reply it waits for in a queue, so a frame is read as a
// paper exactly when it answers a paper request, even when the user acts
// again before it arrives. A history request follows each paper.

#include "session/appcontext.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SamplingPaper;
class TCiaBuffer;
class WindowConnection;

class TFrmZlCY : public QDialog
{
    Q_OBJECT

public:
    TFrmZlCY(AppContext &context, QWidget *parent = nullptr);

    QString xm, subject, tizu_enname, tizu_name, tizu_yjer;

    SamplingPaper *paper() const { return m_paper; }
    QPushButton *sampleButton() const { return Btn_pre; }
    QPushButton *refreshButton() const { return btn_refresh; }
    QPushButton *messageButton() const { return btn_sendmsg; }
    QPushButton *saveButton() const { return btn_save_sj; }
    QPushButton *remarkButton() const { return btn_retry; }
    QPushButton *rangeButton() const { return btn_clear_filter; }
    QPushButton *submitButton() const { return btn1; }
    QCheckBox *filterSwitch() const { return CRB_FILTER; }
    QComboBox *filterOperator() const { return cbb_tiaojian; }
    QLineEdit *filterValue() const { return edt_filter_score; }
    QLineEdit *newScore() const { return edtScore; }
    QStringList figureTexts() const;

    void drawSample();

private:
    enum class Expect { Text, Paper, History };
    void send(Expect expect, const QStringList &fields);
    void frameArrived(TCiaBuffer *buffer);
    void textReply(const QString &reply);
    void submitScore();
    void remarkOne();
    void remarkRange();
    void savePicture();
    void sendMessage();

    AppContext &m_context;
    WindowConnection *m_connection;
    QList<Expect> m_pending;
    SamplingPaper *m_paper;
    QLabel *lbl_all_sj_count, *lbl_all_avg, *lbl_per_sj_count, *lbl_per_avg;
    QPushButton *btn_refresh, *Btn_pre, *btn_sendmsg, *btn_save_sj, *btn_retry, *btn_clear_filter, *btn1;
    QCheckBox *CRB_FILTER;
    QComboBox *cbb_tiaojian;
    QLineEdit *edt_filter_score;
    QLineEdit *edtScore;
};
