#pragma once
// 试卷查询: the administrators' window for scanned answer sheets. Six pages
// share the project and subject lists above them: the sheet search (a
// side of one examinee's sheet with the markers' marks drawn on it), the
// upload statistics of one subject by school and class, the exceptional
// sheets, named re-marking, the whole project's upload summary, and absent
// examinees whose sheets carry scores.
//
// Replies carry no type: each request chooses how the reply to it is read
// (the decoder), and the window's one frame handler reads the frame with
// the decoder of the last request sent.

#include "marking/markingtree.h"
#include "session/appcontext.h"
#include "sheets/remarkstate.h"

#include <QDialog>
#include <QRect>
#include <QStringList>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QWidget;
class QFrame;
class QKeyEvent;
class TImageV;
class WindowConnection;

namespace moheng::workbook {
class XlsReport;
}

class TFrmSjSearch : public QDialog
{
    Q_OBJECT

public:
    enum Page { SearchPage = 0, UploadPage, ExceptPage, RemarkPage, SummaryPage, AbsentPage };
    // How the reply to the last request is read.
    enum class Decoder {
        ShiJuanCx, // text: the project-and-subject tree
        YueJuanXuanZe, // text: the marking tree
        Img, // the sheet image reply
        UpLoadTj, // statistics text, the not-uploaded workbook, deletion
        SchoolUpLoadTj, // text: the classes of a school
        UpLoadAllTj, // the summary
        QksjTj, // the missing-sheet records, or the reset
        QuekaoScore, // absent examinees with scores
        QueKaoImg, // an absent examinee's page
        ExceptInfo, // the exceptional sheets
        ExceptImg, // an exceptional sheet's page
        ProcessExcept, // send back, pack, the archive
        YueJuan, // named re-marking
    };

    TFrmSjSearch(AppContext &context, QWidget *parent = nullptr);
    ~TFrmSjSearch() override;

    // Shared.
    QTabWidget *pages() const { return m_pages; }
    QComboBox *projectCombo() const { return XM_CMB; }
    QComboBox *subjectCombo() const { return SUBJECT_CMB; }
    Decoder decoder() const { return m_decoder; }
    void frameReceived(const QByteArray &frame);

    // 试卷查询.
    QLineEdit *examNumberEdit() const { return edt_kaohao; }
    QPushButton *frontButton() const { return btn_front; }
    QPushButton *backButton() const { return btn_back; }
    TImageV *sheetView() const { return b_SjView; }
    void searchSheet(bool back);
    void saveSheetImage();

    // 试卷_单科_上传统计.
    QComboBox *streamCombo() const { return WL_CMB; }
    QTableWidget *schoolGrid() const { return school_sta_view; }
    QTableWidget *classGrid() const { return class_sta_view; }
    QLabel *schoolFooter() const { return m_schoolFooter; }
    QSpinBox *copyThreshold() const { return not_upload_ed; }
    void queryUpload();
    void schoolDoubleClicked(QTableWidget *grid, int row, int column);
    void downloadNotUploaded();
    void copyNotUploaded();

    // 试卷_整体_上传汇总表.
    QTableWidget *summaryGrid() const { return cxTBV_tj; }
    void querySummary();
    void downloadMissingReport();
    void resetSummary();
    void exportGrid(QTableWidget *grid);

    // 缺考试卷得分统计.
    QTableWidget *absentGrid() const { return quekao_score_sta_view; }
    TImageV *absentView() const { return ImageV2; }
    void queryAbsent();
    void absentDoubleClicked(int row, int column);

    // 异常试卷处理.
    QTableWidget *exceptGrid() const { return tvCustomers; }
    TImageV *exceptView() const { return ImageV1; }
    void queryExceptional();
    void exceptDoubleClicked(int row, int column);
    void processExceptional(const QString &operation);
    void downloadExceptional();

    // 回评指定试卷.
    QComboBox *groupCombo() const { return TIZU_CMB; }
    QLineEdit *remarkExamEdit() const { return edt_sj_kaohao; }
    TImageV *remarkView() const { return SjView; }
    QList<QLineEdit *> subQuestionFields() const { return m_subFields; }
    QLabel *subTotalLabel() const { return lbl_all_score; }
    moheng::sheets::RemarkState &remarkState() { return m_remark; }
    void fetchRemark();
    void remarkKey(QKeyEvent *event);
    void submitSubScores();
    bool isRemarkFullScreen() const { return m_fullScreen; }
    QWidget *remarkHost() const { return dsHost; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSearchPage();
    QWidget *buildUploadPage();
    QWidget *buildExceptPage();
    QWidget *buildRemarkPage();
    QWidget *buildSummaryPage();
    QWidget *buildAbsentPage();
    QWidget *zoomButtons(TImageV *view);

    void send(Decoder decoder, const QStringList &fields);
    void ProcessCommand(const QString &reply);
    void projectChosen();
    void subjectChosen();
    void pageChanged(int index);
    void fillGroups(const QString &subject);
    void clearRemarkLists();

    void sheetImageReceived(const QByteArray &frame);
    void uploadReceived(const QByteArray &frame);
    void schoolReceived(const QByteArray &frame);
    void summaryReceived(const QByteArray &frame);
    void missingReceived(const QByteArray &frame);
    void absentReceived(const QByteArray &frame);
    void pageImageReceived(const QByteArray &frame, TImageV *view);
    void exceptInfoReceived(const QByteArray &frame);
    void processReceived(const QByteArray &frame);
    void remarkReceived(const QByteArray &frame);
    bool writeReceivedFile(const QByteArray &bytes, const QString &path, bool askReplace);
    // True when frame was a workbook download (written and said).
    bool savedDownload(const QByteArray &frame);
    void showRemarkScore();
    void submitScore(const QString &score);
    void buildSubQuestionFields();
    void subFieldEntered(int index);
    void toggleFullScreen();

    QString project() const;
    QString subject() const;

    AppContext &m_context;
    WindowConnection *m_connection = nullptr;
    Decoder m_decoder = Decoder::ShiJuanCx;
    moheng::marking::MarkingTree ReturnStr;
    QString sel_subject, kaohao, sj_page;
    QString xm_name, xm_subject, downSubjectName, except_xm, Dir;
    // The cumulative copy workbook of "复制": its file and subjects.
    std::unique_ptr<moheng::workbook::XlsReport> book;
    QString bookPath;
    int bookNextRow = 0;
    QStringList copyKemuList;
    moheng::sheets::RemarkState m_remark;

    QTabWidget *m_pages = nullptr;
    QComboBox *XM_CMB = nullptr;
    QComboBox *SUBJECT_CMB = nullptr;
    QLabel *m_subjectLabel = nullptr;
    // 试卷查询
    QLineEdit *edt_kaohao = nullptr;
    QPushButton *btn_front = nullptr;
    QPushButton *btn_back = nullptr;
    TImageV *b_SjView = nullptr;
    // 单科
    QComboBox *WL_CMB = nullptr;
    QTableWidget *school_sta_view = nullptr;
    QTableWidget *class_sta_view = nullptr;
    QLabel *m_schoolFooter = nullptr;
    QSpinBox *not_upload_ed = nullptr;
    // 整体
    QTableWidget *cxTBV_tj = nullptr;
    // 缺考
    QTableWidget *quekao_score_sta_view = nullptr;
    QLabel *m_absentFooter = nullptr;
    TImageV *ImageV2 = nullptr;
    // 异常
    QTableWidget *tvCustomers = nullptr;
    QLabel *m_exceptFooter = nullptr;
    TImageV *ImageV1 = nullptr;
    // 回评
    QComboBox *TIZU_CMB = nullptr;
    QLineEdit *edt_sj_kaohao = nullptr;
    QWidget *dsHost = nullptr;
    TImageV *SjView = nullptr;
    QFrame *fenbuPan = nullptr;
    QLabel *lbl_all_score = nullptr;
    QList<QLineEdit *> m_subFields;
    QList<QLabel *> m_subLabels;
    QPushButton *m_subSubmit = nullptr;
    // The docking area shown over the whole screen ("F"): the widgets that
    // step aside, and where the window was.
    bool m_fullScreen = false;
    QRect m_windowBounds;
    QList<QWidget *> m_besideHost;
};
