/*
 * Shows one sampled answer paper with its score drawn in red as a text object named "score", four
 * zoom and pan tools above it, and a list of the paper's score history below it in a vertical
 * splitter. The same TImageV is used for display and for the JPEG export. showPaper empties the
 * view and the history before it loads a new image. A caller must therefore call showHistory after
 * showPaper, or the history it fills is wiped. input_score holds the shown score and is emptied
 * with the paper.
 */
#include "monitor/samplingpaper.h"

#include "ui/imageview/imageview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace moheng::monitor;

SamplingPaper::SamplingPaper(bool panTool, QWidget *parent)
    : QWidget(parent), SjView(new TImageV(this)), m_history(new QListWidget(this))
{
    auto *tools = new QHBoxLayout;
    // Makes one tool button with a tooltip and a caption and adds it to the bar, so each tool
    // below is only its action.
    const auto tool = [&](const QString &hint, const QString &text, auto action) {
        auto *button = new QToolButton(this);
        button->setText(text);
        button->setToolTip(hint);
        tools->addWidget(button);
        connect(button, &QToolButton::clicked, this, action);
    };
    // Each zoom tool first turns auto-fit off, so the view does not refit the image and undo the
    // new zoom. The zoom steps by about one fiftieth each way.
    tool(QStringLiteral("放大"), QStringLiteral("＋"), [this] {
        SjView->setAutoFit(false);
        SjView->SetZoom(SjView->Zoom() * 50 / 49);
    });
    tool(QStringLiteral("缩小"), QStringLiteral("－"), [this] {
        SjView->setAutoFit(false);
        SjView->SetZoom(SjView->Zoom() * 49 / 50);
    });
    // Sets the zoom to 100, the image's actual size.
    tool(QStringLiteral("实际大小"), QStringLiteral("1:1"), [this] {
        SjView->setAutoFit(false);
        SjView->SetZoom(100);
    });
    // The group-wide window's 拖动 also pans: a button that only repaints
    // would look broken.
    Q_UNUSED(panTool);
    // Sets the view's mouse mode to Pan, so dragging moves the image.
    tool(QStringLiteral("拖动"), QStringLiteral("拖动"),
        [this] { SjView->setMouseMode(TImageV::MouseMode::Pan); });
    tools->addStretch();

    auto *historyBox = new QWidget(this);
    auto *historyLayout = new QVBoxLayout(historyBox);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    historyLayout->addWidget(new QLabel(QStringLiteral("分数记录(评分、改分、重评):"), historyBox));
    historyLayout->addWidget(m_history);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(SjView);
    splitter->addWidget(historyBox);
    // Stretch factors 4 and 1 give the image about four fifths of the height and the history the
    // rest.
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tools);
    layout->addWidget(splitter);
    // Starts fitted to the widget; any zoom tool ends this.
    SjView->setAutoFit(true);
}

bool SamplingPaper::showPaper(const SampleFrame &frame)
{
    // Removes the old objects, the score and the history first. A failed load still leaves nothing
    // from the previous paper.
    clearPaper();
    if (!SjView->LoadFromStreamTIFF(frame.image)) {
        SjView->Blank();
        return false;
    }
    // The image is converted to 24-bit colour before the red score object is added.
    SjView->ConvertTo24Bit();
    SjView->SetViewXY(0, 0);
    // The view holds only the score object after this, which is what hasPaper relies on.
    SjView->RemoveAllObjects();
    // The score text sits in a 240×60 box at 6,6 in red, with 40-pixel bold text.
    const int score = SjView->AddNewObject(moheng::ObjKind::Text, QRect(6, 6, 240, 60), QColor(255, 0, 0));
    SjView->SetObjName(score, QStringLiteral("score"));
    SjView->SetObjFontHeight(score, 40);
    SjView->SetObjFontBold(score, true);
    input_score = frame.score;
    // The object shows input_score, the frame's score text unchanged.
    SjView->SetObjText(score, input_score);
    SjView->Update();
    return true;
}

void SamplingPaper::clearPaper()
{
    input_score.clear();
    SjView->RemoveAllObjects();
    SjView->Blank();
    m_history->clear();
}

bool SamplingPaper::hasPaper() const
{
    // A loaded image without objects does not count as a paper. Only showPaper adds the score
    // object.
    return !SjView->IsEmpty() && SjView->ObjectsCount() > 0;
}

void SamplingPaper::showHistory(const QList<HistoryEntry> &entries)
{
    // Replaces the list with the given entries; an empty list leaves it empty.
    m_history->clear();
    for (const HistoryEntry &entry : entries)
        m_history->addItem(historyLine(entry));
}

QStringList SamplingPaper::historyLines() const
{
    QStringList lines;
    for (int i = 0; i < m_history->count(); ++i)
        lines << m_history->item(i)->text();
    return lines;
}

bool SamplingPaper::saveJpeg(const QString &path)
{
    // Draws the objects into the image itself before saving, so the saved JPEG carries the score.
    // It is saved at quality 90.
    SjView->CopyObjectsToBack();
    return SjView->SaveToFileJpeg(path, 90);
}
