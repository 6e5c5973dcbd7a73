#pragma once
// 阅卷: the marking workstation. It asks the server for an answer-region
// image, shows it, takes a score (typed, by score buttons, by mouse clicks or
// per sub-question) and annotations, submits them and receives the next image
// in reply, until the group is finished. Review mode (回评) walks back through
// the papers this marker has scored.
//
// What it knows and decides (the paper, the review walk, arbitration,
// sub-question scores and the score arithmetic) is a WorkstationState; the
// window shows it and wires it to widgets, timers and the connection, in
// three files: tformyuejuan.cpp (layout, protocol, paper and review flow),
// tformyuejuan_score.cpp (score entry) and tformyuejuan_view.cpp (objects on
// the image and the view tools).

#include "core/ciabuffer.h"
#include "marking/droppedscore.h"
#include "marking/markingframes.h"
#include "marking/scorerules.h"
#include "marking/workstationstate.h"
#include "net/serverconnection.h"
#include "session/appcontext.h"
#include "ui/tfmform.h"
#include "ui/windowconnection.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>

class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class QWidget;
class FlowLayout;
class QKeyEvent;
class TImageV;

class TFormYueJuan : public TfmForm
{
    Q_OBJECT

private:
    // Declared first: the views below refer to it.
    moheng::marking::WorkstationState m_state;

public:
    TFormYueJuan(AppContext &context, QWidget *parent = nullptr);
    ~TFormYueJuan() override;

    // Set by the marking selection before the window is shown.
    QString &xm = m_state.xm;
    QString &grade = m_state.grade;
    QString &subject = m_state.subject;
    QString &tizu = m_state.tizu;
    QString &tizu_page = m_state.tizu_page;
    QString &maxscore = m_state.maxscore;
    QString &tizu_buchang = m_state.tizu_buchang;
    QString &tizu_zntj = m_state.tizu_zntj;

    // The session state, readable by tests under the names it is known by.
    const bool &back_flag = m_state.back_flag;
    const QString &input_score = m_state.input_score;
    const QString &back_input_score = m_state.back_input_score;
    const QString &tizu_shuangping_num = m_state.tizu_shuangping_num;
    const QString &yiping_er = m_state.yiping_er;
    const QString &yiping_score = m_state.yiping_score;
    const QString &erping_er = m_state.erping_er;
    const QString &erping_score = m_state.erping_score;
    const QList<moheng::marking::TMyRect> &tizu_list = m_state.tizu_list;
    const int &tizu_count = m_state.tizu_count;
    const bool &is_fenbu = m_state.is_fenbu;
    const QStringList &sj_qukuai = m_state.sj_qukuai;
    const int &max_qukuai_height = m_state.max_qukuai_height;
    const bool &is_one_key_one_buchang = m_state.is_one_key_one_buchang;
    const bool &is_zhineng_tijiao = m_state.is_zhineng_tijiao;

    // Guards against the submit timers firing again while a submission
    // waits for the marker (a message box runs its own event loop).
    bool is_checking = false;
    bool is_checking_mouse = false;

    bool is_hengpai = false;
    bool is_fullscreen = false;
    bool is_set_backcolor = false;
    int input_score_left = -1, input_score_top = -1, x_cha = 6, y_cha = 6;
    int heng_input_score_left = -1, heng_input_score_top = -1, heng_x_cha = 6, heng_y_cha = 6;
    int input_1_2_score_left = -1, input_1_2_score_top = -1;
    int tmpScoreWidth = 0, tmpScoreHeight = 0, tmpScoreFontHeight = 0;

    TImageV *SjView = nullptr;
    QTimer *tmr_check = nullptr;
    QTimer *tmr_mouse_check = nullptr;

    // Frame handlers.
    void CiaBuffer1ReceivedYueJuan(TCiaBuffer *buffer);
    void CiaBuffer1Received1(TCiaBuffer *buffer);

    // Annotation button captions in bar order (line button first).
    QStringList annotationButtonTexts() const;
    // The keys and mouse actions the key help panel lists.
    static QStringList keyHelpKeys();
    // Builds the side-by-side image (exposed for tests).
    static QImage sideBySide(const QImage &image, const QList<int> &blockHeights, int maxHeight);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // tformyuejuan.cpp
    void buildWindow();
    void startStep();
    void bindPaperHandler();
    void bindReviewHandler();
    bool send(const QStringList &fields);
    // A score line, with the handler its reply needs bound first.
    bool sendScore(const QStringList &request);
    QList<int> objectsNamed(const QString &name) const;
    // The review filter's range while 过滤 is checked.
    std::optional<moheng::marking::ReviewRange> reviewFilter() const;
    void applyReviewButtons();
    void moveReview(moheng::marking::ReviewMove move);
    void handlePaper(const QByteArray &payload);
    void handleMessage(const QByteArray &payload);
    void handleShort(const QByteArray &payload);
    void showAdminMessage(const QString &text);
    void showIsOver(const QString &missed, bool review);
    void takeSubQuestions(const QList<moheng::marking::TMyRect> &records, bool fromMessage);
    // Creates the fields the state has new places for, and shows the panel.
    void showSubQuestions(bool fromMessage);
    void setReviewMode(bool on);
    void setFilter(bool on);
    void leaveReviewState();
    void clearView();
    void downloadGood();
    void reportException();
    void openGoodSjSet();
    void openProgress();

    // tformyuejuan_score.cpp
    void setUpScoreStep();
    void onViewKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void onViewKeyText(const QString &text);
    void pressEnter();
    void afterScoreKey();
    void setScoreText(const QString &text);
    // The score object shows the state's score.
    void showScore();
    QString collectAnnotations() const;
    void submitScore(const QString &score, const QString &annotations);
    // False when nothing was sent (a field empty, no paper, no connection).
    bool submitSubScores();
    void onTimerCheck();
    void onTimerMouseCheck();
    void setSmartSubmit(bool on);
    void setMouseScoring(bool on);
    void rebuildScoreButtons();
    void scoreButtonClicked(double value);
    void onViewMouseDown(Qt::MouseButton button, const QPoint &pos);
    void createSubQuestionField(int index, const moheng::marking::TMyRect &record, bool fromMessage);
    void createSubQuestionButtons(bool fromMessage);
    void subFieldChanged(int index);
    // The fields show the state's sub-scores; refused values are said.
    void showSubScores(const QList<moheng::marking::SubRefusal> &refused = {});
    void showSubScore(int index);
    void refuseSubScore(int index, const QString &text);
    void updateSubTotal();
    void fillSubFields(bool full);
    bool keysAllowed() const;

    // tformyuejuan_link.cpp
    void buildConnectionBar();
    void onConnectionState(int state);
    void connectionLost();
    void startCountdown(const QString &why);
    void showCountdown();
    void tickCountdown();
    void reconnect();
    void onReconnected(int error);
    void handleLoginReply(const QByteArray &payload);
    // A paper arrived: confirms the score sent before it, or reports the
    // score of a dropped connection.
    void notePaper(const QString &marked, const QByteArray &key);
    // Puts the score of a dropped connection back on the same paper.
    void restoreDroppedScore();
    void noteScoreSent(const QString &score, const QStringList &subScores);
    void showSaved(const QString &text);
    void setPanelTitle(const QString &title);
    bool unsentScore(QString *score) const;
    void leave();

    // tformyuejuan_help.cpp
    void buildKeyHelp();
    void toggleKeyHelp();
    void focusPaper();
    void describeControls();
    void nameControls();
    void updatePaperAccessible();

    // tformyuejuan_view.cpp
    void applyPaperContrast();
    void cycleContrast();
    void showContrastLevel();
    QString contrastKey() const;
    void loadPaperImage(const QByteArray &tiff);
    void createScoreObjects(bool review, bool arbitration);
    void placeScoreObject(bool correctEdges);
    QRect visibleImageRect() const;
    static bool followsView(const QString &objectName);
    QRect turned(const QRect &rect) const;
    void onViewChange();
    void onObjectMoved(int hobj);
    void addMarkObject(const QString &text, const QPoint &bitmapPos, bool cross);
    void addAnnotationObjects(const QString &text);
    void addAnnotationButton(const QString &text, bool preset);
    void addAnnotationFromField();
    void removeDownAnnotationButtons();
    void placeAnnotation(const QPoint &bitmapPos);
    void toggleHengpai();
    void zoomIn();
    void zoomOut();
    void fitView();
    void rotate180();
    void chooseBackground();
    void applyBackground();
    void toggleFullScreen();
    void leaveFullScreen();
    void screenshot();
    int scoreObject() const;

    AppContext &m_context;
    WindowConnection *m_link;
    bool m_readsReview = false; // which reader the next frame goes to
    bool m_started = false;
    bool m_imageShown = false;
    QColor m_backColour;

    QLabel *m_captionLabel = nullptr;
    QWidget *m_reviewBar = nullptr;
    QCheckBox *chk_filter = nullptr;
    QSpinBox *spin_min = nullptr;
    QSpinBox *spin_max = nullptr;
    QPushButton *btn_first = nullptr;
    QPushButton *btn_pre = nullptr;
    QPushButton *btn_next = nullptr;
    QPushButton *btn_last = nullptr;
    QCheckBox *chk_pizhu = nullptr;
    QCheckBox *chk_huiping = nullptr;
    QCheckBox *chk_mouse = nullptr;
    QCheckBox *chk_zntj = nullptr;
    QPushButton *btn_flag = nullptr;
    QMenu *m_flagMenu = nullptr;
    QPushButton *btn_progress = nullptr;
    QPushButton *btn_hengpai = nullptr;
    QPushButton *btn_screenshot = nullptr;
    QPushButton *btn_exit = nullptr;
    QWidget *m_toolGroup = nullptr;
    QDoubleSpinBox *spin_step = nullptr;
    QLabel *lbl_step = nullptr;
    QCheckBox *chk_showlist = nullptr;
    QWidget *m_scoreBar = nullptr;
    FlowLayout *m_scoreBarLayout = nullptr;
    QWidget *m_annotationBar = nullptr;
    FlowLayout *m_annotationLayout = nullptr;
    FlowLayout *m_topStrip = nullptr;
    QToolButton *m_lineButton = nullptr;
    QLineEdit *m_annotationField = nullptr;
    QList<QToolButton *> m_annotationButtons;
    QWidget *m_dockArea = nullptr;
    QGroupBox *m_imagePanel = nullptr;
    QGroupBox *m_subPanel = nullptr;
    QLabel *m_sumLabel = nullptr;
    QList<QLineEdit *> A;
    QList<QLabel *> B;
    QList<QPushButton *> m_subButtons;
    QRect m_dockBounds;
    int m_dockIndex = -1;
    bool m_rotated = false; // the shown image is turned by 180 degrees
    bool m_scoreButtonPause = false; // the 50 ms after sub-scores went in by score button
    bool m_showingSubScores = false; // fields being set from the state, not by the marker

    // The connection's state as the workstation follows it.
    QWidget *m_connectionBar = nullptr;
    QLabel *lbl_connection = nullptr;
    QPushButton *btn_reconnect = nullptr;
    QTimer *tmr_reconnect = nullptr;
    QLabel *lbl_saved = nullptr;
    QString m_countdownReason;
    int m_countdown = 0;
    bool m_reconnecting = false;
    bool m_readsLogin = false; // the next frame is the reply to the login of a reconnect
    bool m_resumePending = false; // the next paper is the first after a reconnect
    bool m_leaving = false;
    bool m_scoreInFlight = false; // a score was sent and its paper reply is not in yet
    QString m_sentScore;
    QStringList m_sentSubScores;
    QString m_markedShown; // 您已阅数 of the paper shown
    QByteArray m_paperKey; // of the paper shown
    moheng::marking::DroppedScore m_drop;
    bool m_restorePending = false;
    QString m_restoreScore;
    QStringList m_restoreSubScores;
    ServerConnection::Event m_savedOnConnected;
    QFrame *m_keyHelp = nullptr;
    QToolButton *btn_contrast = nullptr;
    int m_contrast = 0; // remembered per group in the client settings
    QByteArray m_paperTiff; // the image shown, as it came
};
