/*
 * A dialog that looks up one examinee's sheet image. Until the first search, m_imageHandler is
 * false and each frame goes to ProcessCommand, which fills the project and subject lists from a
 * getxmsubject reply. search validates the inputs, blanks the view, sets the flag and sends
 * getsudentSj, so each later frame goes to imageReceived. The values search remembers are what
 * saveImage uses to propose a file name.
 */
#include "sheets/tfrmsjimagesearch.h"

#include "sheets/sheetcaptions.h"

#include "core/gbk.h"
#include "core/sheetframes.h"
#include "core/splitfields.h"
#include "net/serverconnection.h"
#include "sheets/sheetfiles.h"
#include "sheets/sheetrules.h"
#include "ui/dialogs.h"
#include "ui/imageview/imageview.h"
#include "ui/windowconnection.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace moheng::sheets;

namespace { } // namespace

TfrmSjImageSearch::TfrmSjImageSearch(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), XM_CMB(new QComboBox(this)), SUBJECT_CMB(new QComboBox(this)),
      edt_kaohao(new QLineEdit(this)), btn_detail(new QPushButton(QStringLiteral("查看详情"), this)),
      btn_front(new QPushButton(QStringLiteral("查看正面"), this)),
      btn_back(new QPushButton(QStringLiteral("查看背面"), this)),
      btn_save(new QPushButton(QStringLiteral("保存试卷图像"), this)), SjView(new TImageV(this)),
      mmo1(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral(" 试卷图像查询"));
    resize(1180, 680);
    XM_CMB->setEditable(true);
    SUBJECT_CMB->setEditable(true);
    XM_CMB->setMinimumWidth(220);
    XM_CMB->lineEdit()->setPlaceholderText(QStringLiteral("选择项目"));
    SUBJECT_CMB->lineEdit()->setPlaceholderText(QStringLiteral("选择科目"));
    edt_kaohao->setMaxLength(20);
    mmo1->setReadOnly(true);
    QFont bold = mmo1->font();
    bold.setBold(true);
    mmo1->setFont(bold);
    mmo1->setFixedWidth(220);
    // The score memo stays hidden until a detail search shows it.
    mmo1->hide();
    SjView->setAutoFit(true);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral(" 项目：   "), this));
    bar->addWidget(XM_CMB);
    bar->addWidget(new QLabel(QStringLiteral(" 科目：   "), this));
    bar->addWidget(SUBJECT_CMB);
    bar->addWidget(new QLabel(QStringLiteral("   考号： "), this));
    bar->addWidget(edt_kaohao);
    for (QPushButton *b : {btn_detail, btn_front, btn_back, btn_save})
        bar->addWidget(b);
    bar->addStretch();
    auto *tools = new QHBoxLayout;
    auto *actual = new QPushButton(QStringLiteral("实际大小"), this);
    auto *zoomIn = new QPushButton(QStringLiteral("放大10%"), this);
    auto *zoomOut = new QPushButton(QStringLiteral("缩小10%"), this);
    auto *drag = new QPushButton(QStringLiteral("拖动"), this);
    for (QPushButton *b : {actual, zoomIn, zoomOut, drag})
        tools->addWidget(b);
    tools->addStretch();
    auto *group = new QGroupBox(QStringLiteral("试卷图像：     "), this);
    auto *groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(SjView, 1);
    groupLayout->addWidget(mmo1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(tools);
    layout->addWidget(group, 1);

    connect(btn_front, &QPushButton::clicked, this, [this] { search(Search::Front); });
    connect(btn_back, &QPushButton::clicked, this, [this] { search(Search::Back); });
    connect(btn_detail, &QPushButton::clicked, this, [this] { search(Search::Detail); });
    connect(btn_save, &QPushButton::clicked, this, &TfrmSjImageSearch::saveImage);
    connect(XM_CMB, &QComboBox::currentTextChanged, this, &TfrmSjImageSearch::projectChosen);
    // Each view button turns auto-fit off first, then fits, zooms or switches to panning.
    connect(actual, &QPushButton::clicked, this, [this] {
        SjView->setAutoFit(false);
        SjView->Fit();
    });
    connect(zoomIn, &QPushButton::clicked, this, [this] {
        SjView->setAutoFit(false);
        // One click multiplies the zoom by 50/49, so 100 becomes about 102; zoom out uses 49/50,
        // so 100 becomes 98.
        SjView->SetZoom(SjView->Zoom() * 50 / 49);
    });
    connect(zoomOut, &QPushButton::clicked, this, [this] {
        SjView->setAutoFit(false);
        SjView->SetZoom(SjView->Zoom() * 49 / 50);
    });
    connect(drag, &QPushButton::clicked, this, [this] { SjView->setMouseMode(TImageV::MouseMode::Pan); });

    // Each received frame goes to the first callback. The second clears the typed project and
    // subject and asks for the project list.
    m_connection = new WindowConnection(
        context.connection, this,
        [this](TCiaBuffer *buffer) {
            const QByteArray frame = buffer->ReceiveStr();
            // m_imageHandler is set only in search, so once a search has been sent this routes
            // every frame to imageReceived.
            if (m_imageHandler)
                imageReceived(frame);
            else
                ProcessCommand(moheng::fromGbk(frame));
        },
        [this] {
            XM_CMB->clearEditText();
            SUBJECT_CMB->clearEditText();
            m_context.connection.sendRequest(
                {QStringLiteral("getxmsubject"), QStringLiteral("main"), QStringLiteral("form")});
        });
}

QPushButton *TfrmSjImageSearch::button(Search search) const
{
    // Any value other than Front or Back gives the detail button.
    return search == Search::Front ? btn_front : search == Search::Back ? btn_back : btn_detail;
}

void TfrmSjImageSearch::projectChosen()
{
    // This is connected to currentTextChanged on an editable box, so typing re-reads the subjects
    // on each change; an unknown project gives an empty list.
    SUBJECT_CMB->clear();
    SUBJECT_CMB->clearEditText();
    SUBJECT_CMB->addItems(ReturnStr.subjectNames(XM_CMB->currentText()));
    if (SUBJECT_CMB->count() > 0)
        SUBJECT_CMB->setCurrentIndex(0);
}

void TfrmSjImageSearch::ProcessCommand(const QString &reply)
{
    // Only a reply with exactly two "&" fields, the first being getxmsubjectsuccess in any case,
    // is used.
    const QStringList fields = SplitFields(reply, u'&');
    if (fields.size() != 2
        || fields[0].compare(QStringLiteral("getxmsubjectsuccess"), Qt::CaseInsensitive) != 0)
        return;
    ReturnStr = moheng::marking::MarkingTree::parse(fields[1]);
    // The blocker keeps projectChosen from running while the list is filled, so the first
    // project's subjects are added here directly.
    const QSignalBlocker blocker(XM_CMB);
    XM_CMB->clear();
    SUBJECT_CMB->clear();
    const QStringList projects = ReturnStr.projectNames();
    XM_CMB->addItems(projects);
    if (!projects.isEmpty()) {
        XM_CMB->setCurrentIndex(0);
        SUBJECT_CMB->addItems(ReturnStr.subjectNames(projects.first()));
        if (SUBJECT_CMB->count() > 0)
            SUBJECT_CMB->setCurrentIndex(0);
    }
}

void TfrmSjImageSearch::search(Search search)
{
    const QString number = edt_kaohao->text().trimmed();
    const QString project = XM_CMB->currentText().trimmed();
    const QString subject = SUBJECT_CMB->currentText().trimmed();
    if (!searchAllowed(number, project, subject))
        return;
    mmo1->clear();
    mmo1->setVisible(search == Search::Detail);
    // These are stored before any reply comes, so a failed search still changes the name saveImage
    // proposes.
    sel_subject = subject;
    kaohao = number;
    // A detail search also records "正面", since it shows the front.
    sj_page = search == Search::Back ? QStringLiteral("背面") : QStringLiteral("正面");
    SjView->RemoveAllObjects();
    SjView->Blank();
    // Detail asks the server for "head".
    const QString side = search == Search::Front ? QStringLiteral("front")
        : search == Search::Back                 ? QStringLiteral("back")
                                                 : QStringLiteral("head");
    m_connection->bind();
    m_imageHandler = true;
    m_context.connection.sendRequest({QStringLiteral("getsudentSj"), project, subject, number, side});
}

void TfrmSjImageSearch::imageReceived(const QByteArray &frame)
{
    // NoSheet and Refused only show a message and leave the view blank, as search left it. A
    // detail reply fills the memo and then loads its image like a plain image reply. Other frames
    // are ignored.
    const SheetReply reply = readSheetReply(frame);
    switch (reply.kind) {
    case SheetReplyKind::NoSheet:
        m_context.dialogs.message(this, QStringLiteral("指定考号试卷不存在."), sheetCaption());
        return;
    case SheetReplyKind::Refused:
        m_context.dialogs.message(this, QStringLiteral("服务器禁止客户端查询试卷图像."), sheetCaption());
        return;
    case SheetReplyKind::Image:
        break;
    case SheetReplyKind::Detail: {
        mmo1->clear();
        const SheetDetail detail = parseSheetDetail(reply.detail);
        // Total and part scores with empty values get no line; every question line is added.
        const auto line = [this](const QString &label, const QString &value) {
            if (!value.isEmpty())
                mmo1->appendPlainText(label + value);
        };
        line(QStringLiteral("考号:"), detail.examNumber);
        line(QStringLiteral("总分:"), detail.total);
        line(QStringLiteral("客观分:"), detail.objective);
        line(QStringLiteral("主观分:"), detail.subjective);
        for (const auto &[question, score] : detail.questions)
            mmo1->appendPlainText(question + QStringLiteral(" 得分:") + score);
        break;
    }
    case SheetReplyKind::Other:
        return;
    }
    // A JPEG that does not load shows the view's lastError.
    if (!SjView->LoadFromStreamJpeg(reply.jpeg))
        m_context.dialogs.message(this, QStringLiteral("试卷图像无法显示：%1").arg(SjView->lastError()),
            sheetCaption(), Dialogs::Icon::Warning);
}

void TfrmSjImageSearch::saveImage()
{
    if (SjView->IsEmpty())
        return; // nothing to save: no empty file is written
    // The name comes from the last search, e.g. "1001_语文_背面.jpg".
    const QString chosen = m_context.dialogs.saveFileName(this, QStringLiteral("保存试卷图像"),
        proposedImageName(kaohao, sel_subject, sj_page), QStringLiteral("*.jpg"));
    if (chosen.isEmpty())
        return;
    // saveViewJpeg reports its own failures, so its result is not used here.
    saveViewJpeg(m_context.dialogs, this, *SjView, withJpgExtension(chosen), sheetCaption());
}
