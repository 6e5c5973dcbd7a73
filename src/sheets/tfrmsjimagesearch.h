#pragma once
// 试卷图像查询: any user looks up one examinee's answer sheet for a subject
// by exam number: the front, the back, or the front with the examinee's
// scores beside it, and saves the image as a JPEG where he chooses.

#include "marking/markingtree.h"
#include "session/appcontext.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TImageV;
class WindowConnection;

class TfrmSjImageSearch : public QDialog
{
    Q_OBJECT

public:
    enum class Search { Front, Back, Detail };

    TfrmSjImageSearch(AppContext &context, QWidget *parent = nullptr);

    QComboBox *projectCombo() const { return XM_CMB; }
    QComboBox *subjectCombo() const { return SUBJECT_CMB; }
    QLineEdit *examNumberEdit() const { return edt_kaohao; }
    QPushButton *button(Search search) const;
    QPushButton *saveButton() const { return btn_save; }
    TImageV *sheetView() const { return SjView; }
    QPlainTextEdit *detailMemo() const { return mmo1; }

    void search(Search search);
    void saveImage();
    void ProcessCommand(const QString &reply);
    void imageReceived(const QByteArray &frame);

private:
    void projectChosen();

    AppContext &m_context;
    WindowConnection *m_connection;
    bool m_imageHandler = false;
    moheng::marking::MarkingTree ReturnStr;
    QString sel_subject, kaohao, sj_page;
    QComboBox *XM_CMB;
    QComboBox *SUBJECT_CMB;
    QLineEdit *edt_kaohao;
    QPushButton *btn_detail, *btn_front, *btn_back, *btn_save;
    TImageV *SjView;
    QPlainTextEdit *mmo1;
};
