/*
 * Runs the marking workstation: it builds every widget, sends the marker's requests and turns the
 * server's replies into the paper image, score objects and sub-question fields. Each reply goes
 * through one callback on m_link, which picks a reader by flags: m_readsLogin first, then
 * m_readsReview for review frames, otherwise the paper reader. Because frames carry no type,
 * bindPaperHandler or bindReviewHandler must run before each request so that its reply is read by
 * the right parser. The marking and review counters, captions and scores live in m_state, which
 * these handlers update. Nothing is sent until the window is first shown, when startStep asks for
 * the first paper.
 */
#include "marking/tformyuejuan.h"

#include "monitor/tformsubjectprogress.h"

#include "core/gbk.h"
#include "marking/paperaccessible.h"
#include "marking/papercontrast.h"
#include "marking/tfrmgoodsjset.h"
#include "net/serverconnection.h"
#include "session/clientsettings.h"
#include "ui/dialogs.h"
#include "ui/flowlayout.h"
#include "ui/imageview/imageview.h"
#include "ui/requestsender.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace moheng::marking;

TFormYueJuan::TFormYueJuan(AppContext &context, QWidget *parent) : TfmForm(parent), m_context(context)
{
    // The marking selection hands the connection over when it starts the
    // window (startStep); the opening request is sent from there.
    m_link = new WindowConnection(
        context.connection, this,
        [this](TCiaBuffer *buffer) {
            // Login replies come first. Otherwise m_readsReview, set by the bind helpers or
            // cleared before a child dialog, decides between the review parser and the paper
            // parser.
            if (m_readsLogin)
                handleLoginReply(buffer->ReceiveStr());
            else if (m_readsReview)
                CiaBuffer1Received1(buffer);
            else
                CiaBuffer1ReceivedYueJuan(buffer);
        },
        {}, WindowConnection::Take::WhenAsked);
    setObjectName(QStringLiteral("TFormYueJuan"));
    setWindowTitle(QStringLiteral("阅卷"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowState(Qt::WindowMaximized);
    // Every widget the handlers use, SjView above all, exists once the constructor returns. The
    // first request waits for showEvent.
    buildWindow();
}

TFormYueJuan::~TFormYueJuan() = default;

// Lays the window out from top to bottom: the wrapping top strip, the connection bar, the score
// bar, the annotation bar and then the dock area with the paper. It also wires every control to
// its slot, so it must run once, before any frame arrives.
void TFormYueJuan::buildWindow()
{
    // The top strip wraps onto more lines on a narrow screen instead of
    // widening the window past it.
    auto *top = new FlowLayout(nullptr, 4);
    m_topStrip = top;
    m_captionLabel = new QLabel(this);
    m_captionLabel->setObjectName(QStringLiteral("lbl_caption"));
    top->addWidget(m_captionLabel);

    m_reviewBar = new QWidget(this);
    m_reviewBar->setObjectName(QStringLiteral("review_bar"));
    auto *review = new QHBoxLayout(m_reviewBar);
    review->setContentsMargins(0, 0, 0, 0);
    chk_filter = new QCheckBox(QStringLiteral("过滤"), m_reviewBar);
    spin_min = new QSpinBox(m_reviewBar);
    spin_max = new QSpinBox(m_reviewBar);
    btn_first = new QPushButton(QStringLiteral("第一"), m_reviewBar);
    btn_pre = new QPushButton(QStringLiteral("上一"), m_reviewBar);
    btn_next = new QPushButton(QStringLiteral("下一"), m_reviewBar);
    btn_last = new QPushButton(QStringLiteral("最后"), m_reviewBar);
    chk_filter->setObjectName(QStringLiteral("chk_filter"));
    spin_min->setObjectName(QStringLiteral("spin_min"));
    spin_max->setObjectName(QStringLiteral("spin_max"));
    btn_first->setObjectName(QStringLiteral("btn_first"));
    btn_pre->setObjectName(QStringLiteral("btn_pre"));
    btn_next->setObjectName(QStringLiteral("btn_next"));
    btn_last->setObjectName(QStringLiteral("btn_last"));
    review->addWidget(chk_filter);
    review->addWidget(new QLabel(QStringLiteral("从"), m_reviewBar));
    review->addWidget(spin_min);
    review->addWidget(new QLabel(QStringLiteral("分至"), m_reviewBar));
    review->addWidget(spin_max);
    for (QPushButton *button : {btn_first, btn_pre, btn_next, btn_last})
        review->addWidget(button);
    // The range boxes stay disabled until 过滤 is checked; setFilter turns them on.
    spin_min->setEnabled(false);
    spin_max->setEnabled(false);
    // The review navigation bar only appears while 回评 is checked (setReviewMode).
    m_reviewBar->hide();
    top->addWidget(m_reviewBar);

    chk_pizhu = new QCheckBox(QStringLiteral("批注"), this);
    chk_huiping = new QCheckBox(QStringLiteral("回评"), this);
    chk_mouse = new QCheckBox(QStringLiteral("鼠标给分"), this);
    chk_zntj = new QCheckBox(QStringLiteral("智能提交"), this);
    chk_pizhu->setObjectName(QStringLiteral("chk_pizhu"));
    chk_huiping->setObjectName(QStringLiteral("chk_huiping"));
    chk_mouse->setObjectName(QStringLiteral("chk_mouse"));
    chk_zntj->setObjectName(QStringLiteral("chk_zntj"));
    chk_zntj->setToolTip(QStringLiteral(
        "勾选之后,输入分数自动回车\r\n如果输入分值为一位以上\r\n请迅速输入完毕,不然系统会\r\n误判."));
    for (QCheckBox *box : {chk_pizhu, chk_huiping, chk_mouse, chk_zntj})
        top->addWidget(box);

    spin_step = new QDoubleSpinBox(this);
    spin_step->setObjectName(QStringLiteral("spin_step"));
    spin_step->setDecimals(1);
    spin_step->setMinimum(0.5);
    spin_step->setSingleStep(0.5);
    spin_step->setValue(0.5);
    lbl_step = new QLabel(QStringLiteral("单击鼠标改变分值：  "), this);
    chk_showlist = new QCheckBox(QStringLiteral("显示给分列表"), this);
    chk_showlist->setObjectName(QStringLiteral("chk_showlist"));
    top->addWidget(lbl_step);
    top->addWidget(spin_step);
    top->addWidget(chk_showlist);
    // The mouse-step controls start hidden; startStep shows them only when m_state.mouse_score is
    // set.
    for (QWidget *w : std::initializer_list<QWidget *>{spin_step, lbl_step, chk_showlist})
        w->hide();

    btn_flag = new QPushButton(QStringLiteral("【标志】"), this);
    btn_flag->setObjectName(QStringLiteral("btn_flag"));
    m_flagMenu = new QMenu(btn_flag);
    m_flagMenu->addAction(QStringLiteral("【优秀试卷】"), this, &TFormYueJuan::openGoodSjSet);
    m_flagMenu->addAction(QStringLiteral("【下载优秀】"), this, &TFormYueJuan::downloadGood);
    m_flagMenu->addAction(QStringLiteral("【提交异常】"), this, &TFormYueJuan::reportException);
    m_flagMenu->addAction(QStringLiteral("【截屏保存】"), this, &TFormYueJuan::screenshot);
    btn_flag->setMenu(m_flagMenu);
    btn_progress = new QPushButton(QStringLiteral("进度"), this);
    btn_hengpai = new QPushButton(QStringLiteral("横排"), this);
    btn_screenshot = new QPushButton(QStringLiteral("截屏"), this);
    btn_exit = new QPushButton(QStringLiteral("  退出 "), this);
    btn_progress->setObjectName(QStringLiteral("btn_progress"));
    btn_hengpai->setObjectName(QStringLiteral("btn_hengpai"));
    btn_screenshot->setObjectName(QStringLiteral("btn_screenshot"));
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    // In a dialog an autoDefault push button becomes the default, and Enter would click it. Enter
    // is the key that submits a score, so none of these buttons may take it.
    for (QPushButton *button : {btn_flag, btn_progress, btn_hengpai, btn_screenshot, btn_exit}) {
        button->setAutoDefault(false);
        top->addWidget(button);
    }
    for (QPushButton *button : {btn_first, btn_pre, btn_next, btn_last})
        button->setAutoDefault(false);

    m_toolGroup = new QWidget(this);
    auto *tools = new QHBoxLayout(m_toolGroup);
    tools->setContentsMargins(0, 0, 0, 0);
    // Makes a tool button inside m_toolGroup, lays it out, connects its click to the given slot
    // and returns it, for the callers that set more on it (pan, contrast).
    auto tool = [&](const QString &text, const QString &name, auto slot) {
        auto *button = new QToolButton(m_toolGroup);
        button->setText(text);
        button->setObjectName(name);
        tools->addWidget(button);
        connect(button, &QToolButton::clicked, this, slot);
        return button;
    };
    tool(QStringLiteral("全屏"), QStringLiteral("btn_fullscreen"), &TFormYueJuan::toggleFullScreen);
    tool(QStringLiteral("背景色"), QStringLiteral("btn_backcolor"), &TFormYueJuan::chooseBackground);
    tool(QStringLiteral("180"), QStringLiteral("btn_rotate"), &TFormYueJuan::rotate180);
    tool(QStringLiteral("放大"), QStringLiteral("btn_zoomin"), &TFormYueJuan::zoomIn);
    tool(QStringLiteral("缩小"), QStringLiteral("btn_zoomout"), &TFormYueJuan::zoomOut);
    tool(QStringLiteral("适合窗口大小"), QStringLiteral("btn_fit"), &TFormYueJuan::fitView);
    // Pan has an empty click slot. It acts through the toggled connection further down, which
    // switches the view's mouse mode.
    QToolButton *pan = tool(QStringLiteral("拖动"), QStringLiteral("btn_pan"), [this] {});
    pan->setCheckable(true);
    btn_contrast = tool(QStringLiteral("加深"), QStringLiteral("btn_contrast"), &TFormYueJuan::cycleContrast);
    btn_contrast->setCheckable(true);
    tool(QStringLiteral("?"), QStringLiteral("btn_keyhelp"), &TFormYueJuan::toggleKeyHelp);
    const QList<std::pair<const char *, const char *>> toolTips{
        {"btn_fullscreen", "全屏显示试卷(F 键;Esc 退出)"},
        {"btn_backcolor", "设置试卷的背景颜色"},
        {"btn_rotate", "试卷旋转 180 度"},
        {"btn_zoomin", "放大试卷"},
        {"btn_zoomout", "缩小试卷"},
        {"btn_fit", "试卷缩放到适合窗口大小"},
        {"btn_pan", "按下后用鼠标拖动试卷;再按一次恢复"},
        {"btn_keyhelp", "按键和鼠标操作帮助(F1)"},
        {"btn_contrast", "淡的扫描件看不清时加深:细笔画加粗,灰色变深(关/轻/重,按题组记住)"},
    };
    // Looks each button up by object name, so each name here must match one given to tool() above.
    for (const auto &[name, tip] : toolTips)
        m_toolGroup->findChild<QToolButton *>(QString::fromLatin1(name))->setToolTip(QString::fromUtf8(tip));
    // This runs after each tool's own slot was connected. Qt calls slots in connection order, so
    // focusPaper runs after the tool's action and gives the keys back to the paper.
    for (QToolButton *button : m_toolGroup->findChildren<QToolButton *>()) {
        // The paper keeps the keys: a tool used with the mouse does not take them.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, &TFormYueJuan::focusPaper);
    }
    connect(pan, &QToolButton::toggled, this, [this](bool on) {
        SjView->setMouseMode(on ? TImageV::MouseMode::Pan : TImageV::MouseMode::SelectObject);
    });
    top->addWidget(m_toolGroup);
    // The quiet line that confirms each stored score.
    lbl_saved = new QLabel(this);
    lbl_saved->setObjectName(QStringLiteral("lbl_saved"));
    lbl_saved->setStyleSheet(QStringLiteral("color: #1a7f37"));
    top->addWidget(lbl_saved);

    // Score buttons (给分列表) and the annotation bar (批注对象列表).
    m_scoreBar = new QWidget(this);
    m_scoreBar->setObjectName(QStringLiteral("score_bar"));
    m_scoreBar->setWindowTitle(QStringLiteral("给分列表"));
    m_scoreBarLayout = new FlowLayout(m_scoreBar, 2);
    m_scoreBarLayout->setContentsMargins(0, 0, 0, 0);
    m_scoreBar->hide();
    m_annotationBar = new QWidget(this);
    m_annotationBar->setObjectName(QStringLiteral("annotation_bar"));
    m_annotationBar->setWindowTitle(QStringLiteral("批注对象列表"));
    m_annotationLayout = new FlowLayout(m_annotationBar, 4);
    m_annotationLayout->setContentsMargins(0, 0, 0, 0);
    m_lineButton = new QToolButton(m_annotationBar);
    m_lineButton->setText(QStringLiteral("--------------------"));
    m_lineButton->setToolTip(QStringLiteral("画线"));
    m_lineButton->setCheckable(true);
    m_annotationLayout->addWidget(m_lineButton);
    // m_annotationButtons holds every annotation button, with the line button first. The toggled
    // handler below walks this list.
    m_annotationButtons.append(m_lineButton);
    // Checking the line button unchecks every other annotation button. Unchecking it leaves the
    // others as they are.
    connect(m_lineButton, &QToolButton::toggled, this, [this](bool on) {
        if (on) {
            for (QToolButton *other : m_annotationButtons)
                if (other != m_lineButton)
                    other->setChecked(false);
        }
    });
    m_annotationField = new QLineEdit(m_annotationBar);
    m_annotationField->setObjectName(QStringLiteral("annotation_field"));
    m_annotationField->setToolTip(QStringLiteral("输入增加的批注文本"));
    // Annotation texts are limited to 20 characters.
    m_annotationField->setMaxLength(20);
    m_annotationLayout->addWidget(m_annotationField);
    auto *addText = new QPushButton(QStringLiteral("增加批注文本"), m_annotationBar);
    auto *removeText = new QPushButton(QStringLiteral("删除批注文本"), m_annotationBar);
    addText->setObjectName(QStringLiteral("btn_addannotation"));
    removeText->setObjectName(QStringLiteral("btn_removeannotation"));
    addText->setAutoDefault(false);
    removeText->setAutoDefault(false);
    addText->setToolTip(QStringLiteral("把左边输入的文本加为批注按钮(或在文本框中按回车)"));
    removeText->setToolTip(QStringLiteral("删除按下的批注按钮"));
    m_annotationLayout->addWidget(addText);
    m_annotationLayout->addWidget(removeText);
    connect(addText, &QPushButton::clicked, this, &TFormYueJuan::addAnnotationFromField);
    connect(removeText, &QPushButton::clicked, this, &TFormYueJuan::removeDownAnnotationButtons);
    // This is a second connection on the same button. It runs after the removal, so the paper gets
    // the keys back once the buttons are gone.
    connect(removeText, &QPushButton::clicked, this, &TFormYueJuan::focusPaper);
    m_lineButton->setFocusPolicy(Qt::NoFocus);
    m_annotationBar->hide();

    // Docking area: the image panel and, on the right, 得分详情.
    m_dockArea = new QWidget(this);
    auto *dock = new QHBoxLayout(m_dockArea);
    dock->setContentsMargins(0, 0, 0, 0);
    m_imagePanel = new QGroupBox(QStringLiteral("  试卷题组"), m_dockArea);
    m_imagePanel->setObjectName(QStringLiteral("image_panel"));
    auto *imageLayout = new QVBoxLayout(m_imagePanel);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    SjView = new TImageV(m_imagePanel);
    SjView->setObjectName(QStringLiteral("SjView"));
    imageLayout->addWidget(SjView);
    dock->addWidget(m_imagePanel, 1);
    m_subPanel = new QGroupBox(QStringLiteral("得分详情"), m_dockArea);
    m_subPanel->setObjectName(QStringLiteral("sub_panel"));
    // The fixed width keeps the details panel from taking room from the paper. The sum label is
    // placed by absolute geometry inside it.
    m_subPanel->setFixedWidth(220);
    m_sumLabel = new QLabel(m_subPanel);
    m_sumLabel->setObjectName(QStringLiteral("lbl_sum"));
    m_sumLabel->setGeometry(10, 25, 200, 30);
    m_subPanel->hide();
    dock->addWidget(m_subPanel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    // m_connectionBar only exists after buildConnectionBar, so this call must come before the bar
    // is added to the layout.
    buildConnectionBar();
    layout->addWidget(m_connectionBar);
    layout->addWidget(m_scoreBar);
    layout->addWidget(m_annotationBar);
    // Stretch 1 gives all the spare height to the paper area. The bars above keep their natural
    // heights.
    layout->addWidget(m_dockArea, 1);
    resize(1280, 800);

    // View set-up: cross-hair cursor, fast zoom filter, objects selectable.
    SjView->viewport()->setCursor(Qt::CrossCursor);
    SjView->setSmoothZoom(false);
    SjView->setMouseMode(TImageV::MouseMode::SelectObject);
    SjView->setFocusPolicy(Qt::StrongFocus);

    // Both timers are only set up here (400 ms and 500 ms); nothing in this constructor starts
    // them.
    tmr_check = new QTimer(this);
    tmr_check->setInterval(400);
    tmr_mouse_check = new QTimer(this);
    tmr_mouse_check->setInterval(500);
    connect(tmr_check, &QTimer::timeout, this, &TFormYueJuan::onTimerCheck);
    connect(tmr_mouse_check, &QTimer::timeout, this, &TFormYueJuan::onTimerMouseCheck);

    connect(SjView, &TImageV::keyDown, this, &TFormYueJuan::onViewKeyDown);
    connect(SjView, &TImageV::keyPress, this, &TFormYueJuan::onViewKeyText);
    connect(SjView, &TImageV::mouseDown, this,
        [this](Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &pos) {
            onViewMouseDown(button, pos);
        });
    connect(SjView, &TImageV::viewChange, this, [this](TImageV::ViewChangeKind) { onViewChange(); });
    connect(SjView, &TImageV::objectMoveResize, this, &TFormYueJuan::onObjectMoved);

    connect(chk_huiping, &QCheckBox::toggled, this, &TFormYueJuan::setReviewMode);
    connect(chk_filter, &QCheckBox::toggled, this, &TFormYueJuan::setFilter);
    connect(chk_zntj, &QCheckBox::toggled, this, &TFormYueJuan::setSmartSubmit);
    connect(chk_mouse, &QCheckBox::toggled, this, &TFormYueJuan::setMouseScoring);
    // 批注 shows and hides the annotation bar directly, with no state kept in the window.
    connect(chk_pizhu, &QCheckBox::toggled, m_annotationBar, &QWidget::setVisible);
    connect(chk_showlist, &QCheckBox::toggled, this,
        [this](bool on) { m_scoreBar->setVisible(on && m_state.mouse_score); });
    // A new step invalidates everything built from the old one. The buttons are rebuilt, each
    // score_ object leaves the view and the typed score is cleared. For example, changing from 0.5
    // to 1 drops a 2.5 already on the paper.
    connect(spin_step, &QDoubleSpinBox::valueChanged, this, [this](double step) {
        m_state.buchang_score = step;
        rebuildScoreButtons();
        for (int h : objectsNamed(QStringLiteral("score_")))
            SjView->RemoveObject(h);
        setScoreText(QString());
    });
    // When max falls below min it is raised to min. That setValue fires valueChanged again and
    // re-enters this lambda once, and then the values already agree.
    auto rangeChanged = [this] {
        m_state.reviewRangeChanged();
        applyReviewButtons();
        if (spin_max->value() < spin_min->value())
            spin_max->setValue(spin_min->value());
    };
    connect(spin_min, &QSpinBox::valueChanged, this, rangeChanged);
    connect(spin_max, &QSpinBox::valueChanged, this, rangeChanged);
    connect(btn_first, &QPushButton::clicked, this, [this] { moveReview(ReviewMove::First); });
    connect(btn_last, &QPushButton::clicked, this, [this] { moveReview(ReviewMove::Last); });
    connect(btn_pre, &QPushButton::clicked, this, [this] { moveReview(ReviewMove::Previous); });
    connect(btn_next, &QPushButton::clicked, this, [this] { moveReview(ReviewMove::Next); });
    connect(btn_progress, &QPushButton::clicked, this, &TFormYueJuan::openProgress);
    connect(btn_hengpai, &QPushButton::clicked, this, &TFormYueJuan::toggleHengpai);
    connect(btn_screenshot, &QPushButton::clicked, this, &TFormYueJuan::screenshot);
    connect(btn_exit, &QPushButton::clicked, this, &TFormYueJuan::leave);
    // The annotation field gives the keys back once its text is added.
    connect(m_annotationField, &QLineEdit::returnPressed, this, &TFormYueJuan::addAnnotationFromField);
    // Key help, the paper's accessibility exposure and the control descriptions come last, after
    // every control exists.
    buildKeyHelp();
    exposePaperAccessible(SjView);
    describeControls();
}

// Only the first show starts the group. A later show, after a minimise for example, sends no
// second request.
void TFormYueJuan::showEvent(QShowEvent *event)
{
    TfmForm::showEvent(event);
    if (!m_started) {
        m_started = true;
        startStep();
    }
}

void TFormYueJuan::keyPressEvent(QKeyEvent *event)
{
    // Esc leaves full screen; it never closes the workstation (only
    // "  退出 " does), wherever the focus is.
    if (event->key() == Qt::Key_F1) {
        toggleKeyHelp();
        event->accept();
        return;
    }
    // An open help panel closes first, so a single Esc both hides it and leaves full screen.
    if (event->key() == Qt::Key_Escape) {
        if (m_keyHelp->isVisible())
            toggleKeyHelp();
        leaveFullScreen();
        event->accept();
        return;
    }
    TfmForm::keyPressEvent(event);
}

// Paper and review frames have different layouts and carry no type: which
// reader is chosen when a request goes out decides how its reply is read.
void TFormYueJuan::bindPaperHandler()
{
    m_readsReview = false;
    m_link->bind();
}

void TFormYueJuan::bindReviewHandler()
{
    m_readsReview = true;
    m_link->bind();
}

// Sends through sendRequestOrWarn with the working caption and returns its result, so callers
// learn whether the request went out.
bool TFormYueJuan::send(const QStringList &fields)
{
    return sendRequestOrWarn(m_context.connection, m_context.dialogs, this, fields, workingCaption());
}

// The reader for a score's reply follows m_state.handler(): in review the reply arrives as a
// review frame, otherwise as a paper frame.
bool TFormYueJuan::sendScore(const QStringList &request)
{
    if (m_state.handler() == FrameHandler::Review)
        bindReviewHandler();
    else
        bindPaperHandler();
    return send(request);
}

void TFormYueJuan::startStep()
{
    // The contrast saved for this group's key is clamped, so a stored value outside
    // 0..MaxContrastLevel never reaches the view.
    m_contrast = qBound(0, m_context.settings.paperContrast(contrastKey()), MaxContrastLevel);
    showContrastLevel();
    setUpScoreStep();
    spin_step->setVisible(m_state.mouse_score);
    lbl_step->setVisible(m_state.mouse_score);
    chk_showlist->setVisible(m_state.mouse_score);
    m_scoreBar->setVisible(m_state.mouse_score && chk_showlist->isChecked());
    m_subPanel->hide();
    const QString caption = m_state.groupCaption();
    setWindowTitle(caption);
    m_captionLabel->setText(caption);
    // maxscore arrives as text. For the whole-number range boxes it is truncated, so "7.5" gives
    // 7. The step box's maximum is at least 0.5, its minimum, even when maxscore is "0" or not a
    // number.
    const int max = int(maxscore.toDouble());
    spin_min->setMaximum(max);
    spin_max->setMaximum(max);
    spin_step->setMaximum(qMax(0.5, maxscore.toDouble()));
    // The paper reader is bound before the first request, because its reply is a paper frame.
    bindPaperHandler();
    send(m_state.nextRequest());
    // In sub-question mode the keys go to the sub fields instead; handlePaper focuses the first
    // one.
    if (!is_fenbu)
        SjView->setFocus();
    // The six presets are added once: adding them again at every start step
    // would fill the bar with copies.
    static const char *const presets[]
        = {"错别字", "单词错误", "公式错误", "语法错误", "语句不通", "字数不够"};
    for (const char *preset : presets) {
        const QString text = QString::fromUtf8(preset);
        if (!annotationButtonTexts().contains(text))
            addAnnotationButton(text, true);
    }
}

// Walks every object on the view by index and returns the handles whose name matches exactly. The
// list is empty when none do.
QList<int> TFormYueJuan::objectsNamed(const QString &name) const
{
    QList<int> handles;
    for (int i = 0; i < SjView->ObjectsCount(); ++i) {
        const int h = SjView->GetObjFromIndex(i);
        if (SjView->ObjName(h) == name)
            handles << h;
    }
    return handles;
}

// Paper-side reader. Frame kind is judged from the payload size alone, and an Empty frame is
// dropped after beginFrame.
void TFormYueJuan::CiaBuffer1ReceivedYueJuan(TCiaBuffer *buffer)
{
    const QByteArray payload = buffer->ReceiveStr();
    m_state.beginFrame();
    switch (paperFrameKind(payload.size())) {
    case PaperFrameKind::Paper:
        handlePaper(payload);
        break;
    case PaperFrameKind::Message:
        handleMessage(payload);
        break;
    case PaperFrameKind::Short:
        handleShort(payload);
        break;
    case PaperFrameKind::Empty:
        break;
    }
}

// Sub-question widgets are only built when the state accepted the records.
void TFormYueJuan::takeSubQuestions(const QList<TMyRect> &records, bool fromMessage)
{
    if (m_state.takeSubQuestions(records))
        showSubQuestions(fromMessage);
}

// Only indices past the fields already made get new ones, so repeated calls never duplicate them.
// With 2 fields and 4 sub-scores, fields 2 and 3 are made and the buttons are built once more.
// With no new field the buttons stay as they are.
void TFormYueJuan::showSubQuestions(bool fromMessage)
{
    const int existing = int(A.size());
    for (int i = existing; i < m_state.subScores.size(); ++i)
        createSubQuestionField(i, tizu_list[i], fromMessage);
    if (A.size() > existing)
        createSubQuestionButtons(fromMessage);
    m_subPanel->show();
}

// The panel's title carries the counters and changes with every paper. A
// group box repaints itself whole on a new title, and with it the paper
// inside; only the title's strip above the paper is repainted here, so that
// the paper view repaints just what the new paper changes.
void TFormYueJuan::setPanelTitle(const QString &title)
{
    // An unchanged title costs no repaint at all.
    if (title == m_imagePanel->title())
        return;
    // A hidden panel, or one already frozen, paints nothing now, so the title is simply set.
    if (!m_imagePanel->updatesEnabled() || !m_imagePanel->isVisible()) {
        m_imagePanel->setTitle(title);
        return;
    }
    // The strip runs from the panel's top down to the paper view's top edge, the part where the
    // title is drawn.
    const QRect strip(0, 0, m_imagePanel->width(), SjView->geometry().top());
    m_imagePanel->setAttribute(Qt::WA_UpdatesDisabled, true);
    m_imagePanel->setTitle(title);
    m_imagePanel->setAttribute(Qt::WA_UpdatesDisabled, false);
    m_imagePanel->update(strip);
}

// Builds one marking paper from a paper frame. Old objects go first, then the frame's slots and
// image are read, the state takes the paper, and the image is loaded before focus, the title and
// the score objects. A dropped score is restored only after those objects exist.
void TFormYueJuan::handlePaper(const QByteArray &payload)
{
    SjView->RemoveAllObjects();
    const PaperSlots parsed = parsePaperSlots(payload);
    const QByteArray image = paperImage(payload);
    // A frame without counters notes an empty marked count.
    notePaper(parsed.counters ? parsed.counters->marked : QString(), paperKeyOf(image));
    // A score typed for the paper before is not this paper's.
    if (!back_flag && !is_fenbu)
        m_state.setScoreText(QString());
    // The state decides whether sub-questions or a new caption come with this paper. Empty
    // captions leave the window title as it was.
    const PaperTaken taken = m_state.takePaper(parsed);
    if (taken.subQuestionsTaken)
        showSubQuestions(false);
    if (is_fenbu)
        m_subPanel->show();
    if (!taken.caption.isEmpty()) {
        setWindowTitle(taken.caption);
        m_captionLabel->setText(taken.labelCaption);
    }
    loadPaperImage(image);
    if (is_fenbu && !A.isEmpty())
        A.first()->setFocus();
    setPanelTitle(QStringLiteral("  ") + m_state.tongjiStr + QStringLiteral("........正在阅卷"));
    if (!is_fenbu) {
        createScoreObjects(false, taken.arbitration);
        SjView->setFocus();
    }
    restoreDroppedScore();
    // The view is fitted only when the state reports the first paper. Later papers keep the
    // marker's zoom.
    if (m_state.takeFirstPaper())
        fitView();
    updatePaperAccessible();
}

// Resets the typed score, removes every object and blanks the view; m_imageShown then tells other
// code no paper is loaded.
void TFormYueJuan::clearView()
{
    m_state.setScoreText(QString());
    SjView->RemoveAllObjects();
    SjView->Blank();
    m_imageShown = false;
}

void TFormYueJuan::leaveReviewState()
{
    m_state.leaveReview();
    clearView();
}

// Any message frame first ends review and clears the view. For IsOver, the noted paper and the
// panel title are emptied, the end dialog shows, and any tail is read as GBK sub-question records.
// Other kinds are ignored.
void TFormYueJuan::handleMessage(const QByteArray &payload)
{
    leaveReviewState();
    const MessageFrame frame = parseMessageFrame(payload);
    if (frame.kind == MessageKind::IsOver) {
        notePaper(QString(), QByteArray());
        m_imagePanel->setTitle(QString());
        showIsOver(frame.missed, false);
        if (!frame.tail.isEmpty())
            takeSubQuestions(parseSubQuestions(moheng::fromGbk(frame.tail)), true);
    } else if (frame.kind == MessageKind::AdminMessage) {
        showAdminMessage(frame.text);
    }
}

// A short frame does not leave review, unlike a message frame. ExceptOk submits the current paper
// as 0: whole-paper mode types "0" and presses Enter, while sub-question mode zeroes each field.
void TFormYueJuan::handleShort(const QByteArray &payload)
{
    const MessageFrame frame = parseMessageFrame(payload);
    if (frame.kind == MessageKind::ExceptOk) {
        m_context.dialogs.message(this, QStringLiteral("异常试卷提交成功!"), workingCaption());
        if (!is_fenbu) {
            setScoreText(QStringLiteral("0"));
            pressEnter();
        } else {
            // Every sub-question gets 0 and the paper goes in, whatever the
            // number of sub-questions: an exceptional paper is never left open.
            fillSubFields(false);
            submitSubScores();
        }
    } else if (frame.kind == MessageKind::AdminMessage) {
        showAdminMessage(frame.text);
    }
}

void TFormYueJuan::showAdminMessage(const QString &text)
{
    m_context.dialogs.message(this, QStringLiteral("来自管理员的消息:") + text,
        QStringLiteral("网上阅卷客户端--来自管理员的消息   "));
}

// A missed count of "0" means the group is done. In review the marker is only told the count;
// while marking, the marker is also told to re-enter the group.
void TFormYueJuan::showIsOver(const QString &missed, bool review)
{
    if (missed == QStringLiteral("0"))
        m_context.dialogs.message(this, QStringLiteral("该题组评卷结束!"), workingCaption());
    else if (review)
        m_context.dialogs.message(
            this, QStringLiteral("遗漏") + missed + QStringLiteral("份试卷!"), workingCaption());
    else
        m_context.dialogs.message(this,
            QStringLiteral("遗漏") + missed + QStringLiteral("份试卷,请退出阅卷界面,重新进入该题组!"),
            workingCaption());
}

// Review-side reader, also used for good-paper downloads and file transfers. One frame shows one
// reviewed paper, or ends or leaves review.
void TFormYueJuan::CiaBuffer1Received1(TCiaBuffer *buffer)
{
    const QByteArray payload = buffer->ReceiveStr();
    m_state.beginFrame();
    const ReviewFrame frame = parseReviewFrame(payload);
    // The first review frame after a score was sent, other than a download, file or bad reply,
    // confirms that the score was stored. The flag clears, so the note shows once.
    if (m_scoreInFlight && frame.kind != ReviewKind::DownOk && frame.kind != ReviewKind::DownNo
        && frame.kind != ReviewKind::GetASj && frame.kind != ReviewKind::Bad) {
        // The changed score is stored before the server walks on.
        m_scoreInFlight = false;
        showSaved(QStringLiteral("已保存修改 第%1份: %2分").arg(m_state.reviewPosition, m_sentScore));
    }
    switch (frame.kind) {
    case ReviewKind::DownOk:
    case ReviewKind::DownNo: {
        // After a download the reader goes back to the mode the window is in. In review the view
        // is blanked and the review reader stays bound.
        if (back_flag) {
            SjView->Blank();
            m_imageShown = false;
            bindReviewHandler();
        } else {
            bindPaperHandler();
        }
        if (frame.kind == ReviewKind::DownOk) {
            QFile file(QDir(m_state.Dir).filePath(QStringLiteral("优秀试卷.zip")));
            // Success is reported only when the file opened and every byte of the data was
            // written.
            if (file.open(QIODevice::WriteOnly) && file.write(frame.data) == frame.data.size())
                m_context.dialogs.message(this, QStringLiteral("优秀试卷下载成功!"), workingCaption());
            else
                m_context.dialogs.message(this, QStringLiteral("优秀试卷保存失败:") + file.fileName(),
                    workingCaption(), Dialogs::Icon::Warning);
        } else {
            m_context.dialogs.message(this, QStringLiteral("优秀试卷不存在!"), workingCaption());
        }
        return;
    }
    case ReviewKind::GetASj: {
        // The name comes from outside: only a plain file name is used.
        const QString name = QFileInfo(frame.fileName).fileName();
        // A name with any directory part differs from its own file name and is dropped: "../x"
        // gives "x", which is not equal.
        if (!name.isEmpty() && name == frame.fileName) {
            QFile file(QDir(m_state.Dir).filePath(name + QStringLiteral(".tif")));
            if (file.open(QIODevice::WriteOnly))
                file.write(frame.data);
        }
        return;
    }
    // Unchecking 回评 fires setReviewMode(false) through its toggled connection, which calls
    // startStep and asks for a paper to mark again.
    case ReviewKind::IsHead:
    case ReviewKind::IsEnd:
        leaveReviewState();
        chk_huiping->setChecked(false);
        return;
    case ReviewKind::IsOver:
        leaveReviewState();
        m_imagePanel->setTitle(QString());
        showIsOver(frame.missed, true);
        return;
    case ReviewKind::Bad:
        return;
    case ReviewKind::Paper:
        break;
    }
    // Builds a reviewed paper. The raw TIFF is kept in m_paperTiff even if loading fails; a failed
    // load leaves no objects and m_imageShown false.
    m_sumLabel->clear();
    SjView->RemoveAllObjects();
    SjView->setAutoFit(false);
    m_rotated = false;
    m_paperTiff = frame.data;
    if (!SjView->LoadFromStreamTIFF(frame.data)) {
        m_imageShown = false;
        return;
    }
    m_imageShown = true;
    applyBackground();
    applyPaperContrast();
    if (!is_fenbu)
        createScoreObjects(true, false);
    if (!frame.annotations.isEmpty())
        addAnnotationObjects(frame.annotations);
    // The state takes the paper's scores and returns the sub-questions it refused, which the
    // sub-score display shows.
    const QList<SubRefusal> refused = m_state.takeReviewPaper(frame);
    if (is_fenbu) {
        showSubScores(refused);
    } else {
        // o_score only exists when createScoreObjects made it, so a negative handle skips writing
        // the earlier score.
        const int o = SjView->GetObjFromName(QStringLiteral("o_score"));
        if (o >= 0)
            SjView->SetObjText(o, m_state.back_input_score);
    }
    setPanelTitle(QStringLiteral("  ") + m_state.tongjiStr + QStringLiteral("........正在回评"));
    if (!is_fenbu)
        SjView->setFocus();
}

// With the filter off no range is sent. Otherwise the spin boxes' texts are passed as they are.
std::optional<ReviewRange> TFormYueJuan::reviewFilter() const
{
    if (!chk_filter->isChecked())
        return std::nullopt;
    return ReviewRange{spin_min->text(), spin_max->text()};
}

void TFormYueJuan::applyReviewButtons()
{
    const ReviewButtons &buttons = m_state.reviewButtons;
    btn_first->setEnabled(buttons.first);
    btn_pre->setEnabled(buttons.previous);
    btn_next->setEnabled(buttons.next);
    btn_last->setEnabled(buttons.last);
}

// The state builds the move request and updates the navigation flags. The review reader is bound
// before sending, since the reply is a review frame.
void TFormYueJuan::moveReview(ReviewMove move)
{
    const QStringList request = m_state.moveReview(move, reviewFilter());
    applyReviewButtons();
    bindReviewHandler();
    send(request);
    if (!is_fenbu)
        SjView->setFocus();
}

// Turning review on clears the paper and disables 横排 before going to the last paper. Turning it
// off clears the view and reruns startStep, which asks for a new paper and only re-adds presets
// that are missing.
void TFormYueJuan::setReviewMode(bool on)
{
    if (on) {
        m_state.enterReview();
        SjView->RemoveAllObjects();
        btn_hengpai->setEnabled(false);
        m_reviewBar->show();
        applyReviewButtons();
        SjView->Blank();
        m_imageShown = false;
        // As the marker would press it: a disabled 最后 does nothing.
        btn_last->click();
    } else {
        btn_hengpai->setEnabled(true);
        m_reviewBar->hide();
        m_state.leaveReview();
        clearView();
        startStep();
    }
}

// Changing the filter empties the view. The paper shown may fall outside the new range, and the
// next move loads one that fits.
void TFormYueJuan::setFilter(bool on)
{
    spin_min->setEnabled(on);
    spin_max->setEnabled(on);
    m_state.setReviewFilter(on);
    applyReviewButtons();
    SjView->RemoveAllObjects();
    SjView->Blank();
    m_imageShown = false;
}

// A cancelled folder choice sends nothing. The chosen folder becomes m_state.Dir, where the DownOk
// branch saves the zip, and the reply arrives as a review frame.
void TFormYueJuan::downloadGood()
{
    const QString folder
        = m_context.dialogs.existingDirectory(this, QStringLiteral("选择优秀试卷存放目录"), m_state.Dir);
    if (folder.isEmpty())
        return;
    m_state.Dir = folder;
    bindReviewHandler();
    send(m_state.downloadGoodRequest());
}

void TFormYueJuan::reportException()
{
    // The report ends the paper with 0 points: a slip of the menu must not
    // do that, so the marker confirms (Cancel preselected).
    if (!m_context.dialogs.ask(this, QStringLiteral("确定要将当前试卷提交为异常试卷么?提交后该试卷记0分。"),
            QStringLiteral("提示"), Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject))
        return;
    // The confirmation comes back as an ExceptOk frame, which handleShort turns into a 0 score.
    send(m_state.exceptionRequest());
}

// Without a connection the dialog never opens. The inner scope destroys the dialog before the
// paper takes the focus back.
void TFormYueJuan::openGoodSjSet()
{
    if (!m_context.connection.isConnected())
        return;
    {
        TFrmGoodSjset dialog(m_context, xm, subject, grade, maxscore, this);
        m_readsReview = false; // the connection comes back reading papers
        m_link->execChild(dialog);
    }
    SjView->setFocus();
}

// Opens the progress window for this project and subject over the same connection. Without a
// connection nothing happens, and the scope ends the child before the paper takes the focus again.
void TFormYueJuan::openProgress()
{
    if (!m_context.connection.isConnected())
        return;
    {
        TFormSubjectProgress progress(m_context, this);
        progress.setObjectName(QStringLiteral("TFormSubjectProgress"));
        progress.xm_name = xm;
        progress.xm_subject = subject;
        m_readsReview = false; // the connection comes back reading papers
        m_link->execChild(progress);
    }
    SjView->setFocus();
}
