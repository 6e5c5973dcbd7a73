// 试卷查询: the shared lists, page switching, the choice of decoder per
// request and the sheet search page. The other pages are in
// tfrmsjsearch_stats.cpp, tfrmsjsearch_except.cpp and tfrmsjsearch_remark.cpp.
#include "sheets/tfrmsjsearch.h"

#include "sheets/sheetcaptions.h"

#include "core/gbk.h"
#include "core/sheetframes.h"
#include "core/splitfields.h"
#include "formats/workbook/xlsreport.h"
#include "net/serverconnection.h"
#include "sheets/sheetfiles.h"
#include "sheets/sheetmarksview.h"
#include "sheets/sheetrules.h"
#include "ui/dialogs.h"
#include "ui/imageview/imageview.h"
#include "ui/windowconnection.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace moheng::sheets;

namespace { } // namespace

// pageChanged and subjectChosen compare tab indexes with SearchPage, RemarkPage and SummaryPage,
// so the addTab order has to agree with those constants. The list signals are connected only after
// the pages exist, because their handlers use page widgets such as TIZU_CMB and school_sta_view.
TFrmSjSearch::TFrmSjSearch(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_pages(new QTabWidget(this)), XM_CMB(new QComboBox(this)),
      SUBJECT_CMB(new QComboBox(this)), m_subjectLabel(new QLabel(QStringLiteral("科目："), this))
{
    setWindowTitle(QStringLiteral("试卷查询"));
    resize(1240, 690);
    XM_CMB->setMinimumWidth(240);
    SUBJECT_CMB->setMinimumWidth(120);
    auto *barBox = new QWidget(this);
    auto *bar = new QHBoxLayout(barBox);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(new QLabel(QStringLiteral("项目："), this));
    bar->addWidget(XM_CMB);
    bar->addWidget(m_subjectLabel);
    bar->addWidget(SUBJECT_CMB);
    bar->addStretch();
    m_pages->addTab(buildSearchPage(), QStringLiteral("试卷查询"));
    m_pages->addTab(buildUploadPage(), QStringLiteral("试卷_单科_上传统计"));
    m_pages->addTab(buildExceptPage(), QStringLiteral("异常试卷处理  "));
    m_pages->addTab(buildRemarkPage(), QStringLiteral("回评指定试卷"));
    m_pages->addTab(buildSummaryPage(), QStringLiteral("试卷_整体_上传汇总表"));
    m_pages->addTab(buildAbsentPage(), QStringLiteral("缺考试卷得分统计"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(barBox);
    layout->addWidget(m_pages, 1);
    m_besideHost << barBox;

    connect(XM_CMB, &QComboBox::currentIndexChanged, this, &TFrmSjSearch::projectChosen);
    connect(SUBJECT_CMB, &QComboBox::currentIndexChanged, this, &TFrmSjSearch::subjectChosen);
    connect(m_pages, &QTabWidget::currentChanged, this, &TFrmSjSearch::pageChanged);

    // Each frame goes to frameReceived, and the decoder of the last send picks its handler. The
    // second callback returns to the search page, clears both lists without firing their handlers,
    // and asks for the project list.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { frameReceived(buffer->ReceiveStr()); },
        [this] {
            m_pages->setCurrentIndex(SearchPage);
            const QSignalBlocker projects(XM_CMB);
            const QSignalBlocker subjects(SUBJECT_CMB);
            XM_CMB->clear();
            SUBJECT_CMB->clear();
            send(Decoder::ShiJuanCx,
                {QStringLiteral("getxmsubject"), QStringLiteral("main"), QStringLiteral("form")});
        });
}

TFrmSjSearch::~TFrmSjSearch() = default;

QString TFrmSjSearch::project() const
{
    return XM_CMB->currentText().trimmed();
}

QString TFrmSjSearch::subject() const
{
    return SUBJECT_CMB->currentText().trimmed();
}

// Only one decoder is held: a second send before the first reply arrives changes how that reply is
// read.
void TFrmSjSearch::send(Decoder decoder, const QStringList &fields)
{
    m_connection->bind();
    m_decoder = decoder;
    m_context.connection.sendRequest(fields);
}

void TFrmSjSearch::frameReceived(const QByteArray &frame)
{
    switch (m_decoder) {
    // Both list requests share ProcessCommand, which tells them apart by the reply's first field.
    case Decoder::ShiJuanCx:
    case Decoder::YueJuanXuanZe:
        ProcessCommand(moheng::fromGbk(frame));
        break;
    case Decoder::Img:
        sheetImageReceived(frame);
        break;
    case Decoder::UpLoadTj:
        uploadReceived(frame);
        break;
    case Decoder::SchoolUpLoadTj:
        schoolReceived(frame);
        break;
    case Decoder::UpLoadAllTj:
        summaryReceived(frame);
        break;
    case Decoder::QksjTj:
        missingReceived(frame);
        break;
    case Decoder::QuekaoScore:
        absentReceived(frame);
        break;
    case Decoder::QueKaoImg:
        // The two page-image replies share one reader and differ only in the view that receives
        // the image.
        pageImageReceived(frame, ImageV2);
        break;
    case Decoder::ExceptInfo:
        exceptInfoReceived(frame);
        break;
    case Decoder::ExceptImg:
        pageImageReceived(frame, ImageV1);
        break;
    case Decoder::ProcessExcept:
        processReceived(frame);
        break;
    case Decoder::YueJuan:
        remarkReceived(frame);
        break;
    }
}

void TFrmSjSearch::ProcessCommand(const QString &reply)
{
    const QStringList fields = SplitFields(reply, u'&');
    // Only replies with exactly two "&" fields are used; anything else leaves lists and tree
    // unchanged.
    if (fields.size() != 2)
        return;
    // Filling the lists is not the user choosing from them.
    const QSignalBlocker projects(XM_CMB);
    const QSignalBlocker subjects(SUBJECT_CMB);
    if (fields[0].compare(QStringLiteral("getxmsubjectsuccess"), Qt::CaseInsensitive) == 0) {
        ReturnStr = moheng::marking::MarkingTree::parse(fields[1]);
        XM_CMB->clear();
        SUBJECT_CMB->clear();
        XM_CMB->addItems(ReturnStr.projectNames());
        if (XM_CMB->count() > 0) {
            XM_CMB->setCurrentIndex(0);
            // Subjects are read for the first project because the blocked signals keep
            // projectChosen from running.
            SUBJECT_CMB->addItems(ReturnStr.subjectNames(XM_CMB->itemText(0)));
        }
        if (SUBJECT_CMB->count() > 0)
            SUBJECT_CMB->setCurrentIndex(0);
    } else if (fields[0].compare(QStringLiteral("getyuejuaninfosuccess"), Qt::CaseInsensitive) == 0) {
        // This is the reply to the getyuejuaninfo sent on entering the remark page. The project
        // box is not refilled.
        ReturnStr = moheng::marking::MarkingTree::parse(fields[1]);
        // The texts of both lists stay: the subject shown is kept when the
        // tree has it, so the page goes on with what was chosen.
        const QString shownSubject = SUBJECT_CMB->currentText();
        const QStringList projects = ReturnStr.projectNames();
        const QString chosenInTree = moheng::sheets::treeProjectOf(project(), projects);
        // A chosen "期中(高二)" finds the tree's "期中". If neither name is in the tree, the first tree
        // project is used, which is empty when the tree is empty.
        const QString treeProject = chosenInTree.isEmpty() ? projects.value(0) : chosenInTree;
        SUBJECT_CMB->clear();
        TIZU_CMB->clear();
        SUBJECT_CMB->addItems(ReturnStr.subjectNames(treeProject));
        // findText needs an exact match. Groups are filled for the kept subject, or else for the
        // first subject of the tree project.
        const int kept = SUBJECT_CMB->findText(shownSubject);
        if (kept >= 0)
            SUBJECT_CMB->setCurrentIndex(kept);
        else
            SUBJECT_CMB->setEditText(shownSubject);
        fillGroups(kept >= 0 ? shownSubject : ReturnStr.subjectNames(treeProject).value(0));
    }
}

void TFrmSjSearch::fillGroups(const QString &subjectName)
{
    TIZU_CMB->clear();
    // The project is mapped to its tree name again, so groups follow the same "name(grade)" rule
    // as subjects.
    TIZU_CMB->addItems(
        ReturnStr.groupNames(moheng::sheets::treeProjectOf(project(), ReturnStr.projectNames()), subjectName));
    if (TIZU_CMB->count() > 0)
        TIZU_CMB->setCurrentIndex(0);
}

void TFrmSjSearch::projectChosen()
{
    // A new project drops the upload workbook, its subject list and path, and both statistics
    // tables.
    book.reset();
    copyKemuList.clear();
    bookPath.clear();
    school_sta_view->setRowCount(0);
    class_sta_view->setRowCount(0);
    m_schoolFooter->clear();
    {
        // Blocking inside this scope keeps subjectChosen from running while the list is refilled;
        // groups and remark lists are then refreshed once below.
        const QSignalBlocker blocker(SUBJECT_CMB);
        SUBJECT_CMB->clear();
        SUBJECT_CMB->addItems(ReturnStr.subjectNames(project()));
        if (SUBJECT_CMB->count() > 0)
            SUBJECT_CMB->setCurrentIndex(0);
    }
    fillGroups(SUBJECT_CMB->currentText());
    clearRemarkLists();
}

void TFrmSjSearch::subjectChosen()
{
    school_sta_view->setRowCount(0);
    class_sta_view->setRowCount(0);
    m_schoolFooter->clear();
    clearRemarkLists();
    // Groups are refreshed only on the remark page; on other pages the group list keeps its old
    // items until a project change or the remark reply.
    if (m_pages->currentIndex() == RemarkPage)
        fillGroups(SUBJECT_CMB->currentText());
}

void TFrmSjSearch::pageChanged(int index)
{
    const bool summary = index == SummaryPage;
    // The summary page covers every subject, so the subject box is hidden there.
    m_subjectLabel->setVisible(!summary);
    SUBJECT_CMB->setVisible(!summary);
    // Each entry into the remark page requests the marking tree again.
    if (index == RemarkPage)
        send(Decoder::YueJuanXuanZe,
            {QStringLiteral("getyuejuaninfo"), QStringLiteral("main"), QStringLiteral("form")});
}

QWidget *TFrmSjSearch::zoomButtons(TImageV *view)
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto *zoomIn = new QPushButton(QStringLiteral("放大10%"), box);
    auto *zoomOut = new QPushButton(QStringLiteral("缩小10%"), box);
    auto *actual = new QPushButton(QStringLiteral("实际大小"), box);
    for (QPushButton *b : {zoomIn, zoomOut, actual})
        row->addWidget(b);
    row->addStretch();
    // The view is the connection context, so the buttons stop acting once the view is destroyed.
    // "实际大小" here sets the zoom to 100.
    connect(zoomIn, &QPushButton::clicked, view, [view] {
        view->setAutoFit(false);
        view->SetZoom(view->Zoom() * 50 / 49);
    });
    connect(zoomOut, &QPushButton::clicked, view, [view] {
        view->setAutoFit(false);
        view->SetZoom(view->Zoom() * 49 / 50);
    });
    connect(actual, &QPushButton::clicked, view, [view] {
        view->setAutoFit(false);
        view->SetZoom(100);
    });
    return box;
}

QWidget *TFrmSjSearch::buildSearchPage()
{
    auto *page = new QWidget(this);
    edt_kaohao = new QLineEdit(page);
    edt_kaohao->setMaxLength(20);
    edt_kaohao->setMaximumWidth(200);
    btn_front = new QPushButton(QStringLiteral("查看正面"), page);
    btn_back = new QPushButton(QStringLiteral("查看背面"), page);
    auto *save = new QPushButton(QStringLiteral("保存试卷图像"), page);
    b_SjView = new TImageV(page);
    b_SjView->setAutoFit(true);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("考号："), page));
    bar->addWidget(edt_kaohao);
    bar->addWidget(btn_front);
    bar->addWidget(btn_back);
    bar->addWidget(save);
    bar->addWidget(zoomButtons(b_SjView));
    bar->addStretch();
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(bar);
    layout->addWidget(b_SjView, 1);
    connect(btn_front, &QPushButton::clicked, this, [this] { searchSheet(false); });
    connect(btn_back, &QPushButton::clicked, this, [this] { searchSheet(true); });
    connect(save, &QPushButton::clicked, this, &TFrmSjSearch::saveSheetImage);
    return page;
}

void TFrmSjSearch::searchSheet(bool back)
{
    const QString number = edt_kaohao->text().trimmed();
    if (!searchAllowed(number, project(), subject()))
        return;
    sel_subject = subject();
    kaohao = number;
    sj_page = back ? QStringLiteral("背面") : QStringLiteral("正面");
    // Removing the objects clears the marks of the previous sheet before new ones are drawn.
    b_SjView->RemoveAllObjects();
    b_SjView->Blank();
    send(Decoder::Img,
        {QStringLiteral("getsudentSj"), project(), subject(), number,
            back ? QStringLiteral("back") : QStringLiteral("front")});
}

void TFrmSjSearch::sheetImageReceived(const QByteArray &frame)
{
    const SheetReply reply = readSheetReply(frame);
    if (reply.kind == SheetReplyKind::NoSheet) {
        m_context.dialogs.message(this, QStringLiteral("指定考号试卷不存在."), sheetCaption());
        return;
    }
    if (reply.kind == SheetReplyKind::Refused) {
        m_context.dialogs.message(this, QStringLiteral("服务器禁止客户端查询试卷图像."), sheetCaption());
        return;
    }
    if (reply.kind != SheetReplyKind::Image)
        return; // another word, or a frame that does not hold what it says
    // Marks are drawn only on a loaded image, so a failed load leaves the view without marks.
    if (!b_SjView->LoadFromStreamJpeg(reply.jpeg)) {
        m_context.dialogs.message(this, QStringLiteral("试卷图像无法显示：%1").arg(b_SjView->lastError()),
            sheetCaption(), Dialogs::Icon::Warning);
        return;
    }
    // The marks are objects above the image and are not part of a saved JPEG.
    drawSheetMarks(*b_SjView, parseSheetAnnotations(reply.annotations));
}

void TFrmSjSearch::saveSheetImage()
{
    if (b_SjView->IsEmpty())
        return;
    const QString chosen = m_context.dialogs.saveFileName(this, QStringLiteral("保存试卷图像"),
        proposedImageName(kaohao, sel_subject, sj_page), QStringLiteral("*.jpg"));
    if (!chosen.isEmpty())
        saveViewJpeg(m_context.dialogs, this, *b_SjView, withJpgExtension(chosen), sheetCaption());
}

bool TFrmSjSearch::writeReceivedFile(const QByteArray &bytes, const QString &path, bool askReplace)
{
    // An empty path, as from a cancelled file dialog, returns false without a message.
    if (path.isEmpty())
        return false;
    return writeDownload(
        m_context.dialogs, this, path, bytes, askReplace ? Replace::Ask : Replace::Agreed, sheetCaption());
}
