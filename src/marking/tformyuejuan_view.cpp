// What the workstation draws on the image view and the view tools: layouts,
// the score objects that keep their screen size, marks and annotations, zoom,
// rotation, background colour, full screen and the screenshot.
#include "marking/tformyuejuan.h"

#include "core/gbk.h"
#include "image/tiffcodec.h"
#include "marking/papercontrast.h"
#include "session/clientsettings.h"
#include "ui/dialogs.h"
#include "ui/flowlayout.h"
#include "ui/imageview/imageview.h"
#include "ui/imageview/objectpainter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <QToolButton>
#include <cmath>

using namespace moheng::marking;
using moheng::ObjStyle;
using moheng::ObjStyleFlag;

namespace {

// Colour of every object this file creates: score objects, marks, annotations and the screenshot
// caption.
const QColor Red(255, 0, 0);

// A rectangle that reaches past the right or bottom edge of the visible part
// of the image goes back inside, 8 pixels from that edge; it stays 6 pixels
// or more from the image's top-left corner.
QPoint pulledInside(const QRect &r, const QRect &seen)
{
    int left = r.x();
    int top = r.y();
    // Example: a 240-pixel-wide rectangle at x 900 with a visible part from 0 to 1000 moves to x
    // 752.
    if (!seen.isEmpty() && left + r.width() > seen.x() + seen.width())
        left = seen.x() + seen.width() - r.width() - 8;
    if (!seen.isEmpty() && top + r.height() > seen.y() + seen.height())
        top = seen.y() + seen.height() - r.height() - 8;
    // With an empty visible part only the 6-pixel margin applies. A rectangle wider than the
    // visible part is still held at its left edge.
    return QPoint(qMax(qMax(6, seen.x()), left), qMax(qMax(6, seen.y()), top));
}

} // namespace

QImage TFormYueJuan::sideBySide(const QImage &source, const QList<int> &blockHeights, int maxHeight)
{
    // The result is grayscale whatever the source format.
    const QImage image = source.convertToFormat(QImage::Format_Grayscale8);
    const int w = image.width();
    QImage result;
    auto copy = [&](int fromY, int height, int toX) {
        QPainter painter(&result);
        painter.drawImage(QPoint(toX, 0), image, QRect(0, fromY, w, height));
    };
    // With several blocks, block k is copied to column k, each column starting at the top.
    // Example: width 800 and blocks of 300 and 500 rows give a canvas 1620 wide and maxHeight
    // tall, with rows 300–799 at x 800.
    if (blockHeights.size() > 1) {
        result = QImage(w * int(blockHeights.size()) + 20, qMax(1, maxHeight), QImage::Format_Grayscale8);
        result.fill(Qt::white);
        int y = 0;
        for (int k = 0; k < blockHeights.size(); ++k) {
            copy(y, blockHeights[k], w * k);
            y += blockHeights[k];
        }
    } else {
        // One block or none: the image is cut in half with 50 rows of overlap. A 1000-row page
        // gives rows 0–549 on the left and rows 500–1049 at x 820; rows past the image's bottom
        // stay white.
        const int h = image.height();
        result = QImage(2 * w + 20, h / 2 + 100, QImage::Format_Grayscale8);
        result.fill(Qt::white);
        copy(0, h / 2 + 50, 0);
        QPainter painter(&result);
        painter.drawImage(QPoint(w + 20, 0), image, QRect(0, h / 2, w, h / 2 + 50));
    }
    return result;
}

QString TFormYueJuan::contrastKey() const
{
    // Contrast levels are remembered per project, subject and page, not for all papers at once.
    return xm + QLatin1Char('/') + subject + QLatin1Char('/') + tizu_page;
}

void TFormYueJuan::showContrastLevel()
{
    static const char *const captions[] = {"加深", "加深:轻", "加深:重"};
    // qBound keeps an out-of-range level on the first or last caption; the button is checked for
    // any level above 0.
    btn_contrast->setText(QString::fromUtf8(captions[qBound(0, m_contrast, MaxContrastLevel)]));
    btn_contrast->setChecked(m_contrast > 0);
}

void TFormYueJuan::applyPaperContrast()
{
    // Level 0 leaves the image alone.
    if (m_contrast <= 0 || SjView->IsEmpty())
        return;
    // The view lets go of the image first, so that the contrast changes it
    // in place instead of in a copy.
    QImage image = SjView->bitmap().image();
    SjView->bitmap().setImage(QImage());
    applyContrast(image, m_contrast);
    SjView->bitmap().setImage(image);
    SjView->Update();
}

void TFormYueJuan::cycleContrast()
{
    // The levels run from 0 up to MaxContrastLevel and then back to 0.
    m_contrast = (m_contrast + 1) % (MaxContrastLevel + 1);
    m_context.settings.writePaperContrast(contrastKey(), m_contrast);
    showContrastLevel();
    if (!m_imageShown || m_paperTiff.isEmpty())
        return;
    // From the image as it came, so that levels do not pile up.
    const bool rotated = m_rotated;
    // In review the stored image is loaded without the side-by-side layout, matching how review
    // papers appear.
    if (back_flag) {
        SjView->LoadFromStreamTIFF(m_paperTiff);
        applyBackground();
        applyPaperContrast();
    } else {
        loadPaperImage(m_paperTiff);
    }
    if (rotated && SjView->Rotate(180))
        m_rotated = true;
}

void TFormYueJuan::loadPaperImage(const QByteArray &tiff)
{
    // The undecorated image is kept so that contrast changes and reloads start from it.
    m_paperTiff = tiff;
    m_rotated = false;
    SjView->setAutoFit(false);
    bool ok = SjView->LoadFromStreamTIFF(tiff);
    if (ok && is_hengpai) {
        QList<int> heights;
        // Block heights come as text; a text that is not a number counts as 0 rows.
        for (const QString &h : sj_qukuai)
            heights << h.toInt();
        const QImage laidOut = sideBySide(SjView->bitmap().image(), heights, max_qukuai_height);
        QByteArray encoded;
        QString error;
        ok = moheng::tiff::encode(laidOut, moheng::TiffCompression::Group4, encoded, error)
            && SjView->LoadFromStreamTIFF(encoded);
    }
    // A failed load or re-encode leaves m_imageShown false, so score keys and clicks are ignored
    // for this paper.
    m_imageShown = ok;
    if (ok) {
        applyBackground();
        applyPaperContrast();
    }
}

void TFormYueJuan::createScoreObjects(bool review, bool arbitration)
{
    SjView->SetViewXY(0, 0);
    // A width of 0 means no zoom has sized the score object yet, so it starts at 240×60 with font
    // height 90.
    if (tmpScoreWidth == 0) {
        tmpScoreWidth = 240;
        tmpScoreHeight = 60;
        tmpScoreFontHeight = 90;
    }
    // Score objects are created only on an empty view; otherwise only their places are corrected
    // below.
    if (SjView->ObjectsCount() == 0) {
        // Review always uses the upright places, even when side-by-side layout is on.
        const bool heng = is_hengpai && !review;
        const int left = heng ? heng_input_score_left : input_score_left;
        const int top = heng ? heng_input_score_top : input_score_top;
        const int h = SjView->AddNewObject(moheng::ObjKind::Text,
            QRect(left >= 0 ? left : 6, top >= 0 ? top : 6, tmpScoreWidth, tmpScoreHeight), Red);
        SjView->SetObjName(h, QStringLiteral("score"));
        SjView->SetObjFontHeight(h, tmpScoreFontHeight);
        SjView->SetObjPenStyle(h, Qt::SolidLine);
        SjView->SetObjPenWidth(h, 2);
        SjView->SetObjBrushStyle(h, Qt::NoBrush);
        SjView->SetObjTextAlign(h, moheng::TextAlign::Center);
        SjView->SetObjTextEditable(h, false);
        SjView->SetObjLabelBorder(h, moheng::LabelBorder::RoundRect);
        SjView->SetObjStyle(
            h, ObjStyle(ObjStyleFlag::Selectable) | ObjStyleFlag::Moveable | ObjStyleFlag::Visible);
        SjView->SetObjText(h, QString());
        if (review) {
            const QRect r = SjView->GetObjRect(h);
            // The stored score of review sits directly below the score object, without a border.
            const int o = SjView->AddNewObject(moheng::ObjKind::Text, r.translated(0, r.height()), Red);
            SjView->SetObjName(o, QStringLiteral("o_score"));
            SjView->SetObjFontHeight(o, tmpScoreFontHeight);
            SjView->SetObjPenStyle(o, Qt::NoPen);
            SjView->SetObjBrushStyle(o, Qt::NoBrush);
            SjView->SetObjTextAlign(o, moheng::TextAlign::Left);
            SjView->SetObjTextEditable(o, false);
            SjView->SetObjStyle(
                o, ObjStyle(ObjStyleFlag::Selectable) | ObjStyleFlag::Moveable | ObjStyleFlag::Visible);
        }
        if (arbitration) {
            const int a = SjView->AddNewObject(moheng::ObjKind::Text,
                QRect(input_1_2_score_left >= 0 ? input_1_2_score_left : 6,
                    input_1_2_score_top >= 0 ? input_1_2_score_top : 6, 400, 40),
                Red);
            SjView->SetObjName(a, QStringLiteral("2_score"));
            SjView->SetObjFontHeight(a, 30);
            SjView->SetObjPenStyle(a, Qt::NoPen);
            SjView->SetObjPenWidth(a, 2);
            SjView->SetObjBrushStyle(a, Qt::NoBrush);
            SjView->SetObjTextAlign(a, moheng::TextAlign::Center);
            SjView->SetObjLabelBorder(a, moheng::LabelBorder::RoundRect);
            SjView->SetObjStyle(a, moheng::AllObjStyles);
            SjView->SetObjText(a, m_state.arbitrationText());
            // Two names and marks outgrow 400 pixels at this font: the box
            // grows to hold them on one line, or the second mark would be
            // wrapped out of sight.
            const QSize needed = moheng::textBoxSize(SjView->Obj(a));
            SjView->SetObjRect(a,
                QRect(SjView->ObjLeft(a), SjView->ObjTop(a), std::max(400, needed.width()),
                    std::max(40, needed.height())));
        }
        SjView->SetObjFrontOf(h);
    }
    // The remembered places may not suit this paper (a narrower image,
    // another zoom): place the score object as the view asks, and pull both
    // back in where they would fall off.
    placeScoreObject(true);
    const int a = SjView->GetObjFromName(QStringLiteral("2_score"));
    if (a >= 0) {
        const QPoint inside = pulledInside(SjView->GetObjRect(a), visibleImageRect());
        SjView->SetObjLeft(a, inside.x());
        SjView->SetObjTop(a, inside.y());
        input_1_2_score_left = inside.x();
        input_1_2_score_top = inside.y();
    }
}

QRect TFormYueJuan::visibleImageRect() const
{
    const double zoom = SjView->Zoom();
    const QSize port = SjView->viewport()->size();
    // Zoom is a percentage: a 1000-pixel-wide viewport at zoom 200 covers 500 image pixels from
    // the view's origin.
    const QRect seen(
        SjView->ViewX(), SjView->ViewY(), int(port.width() * 100 / zoom), int(port.height() * 100 / zoom));
    // The part outside the image is cut off; a view scrolled past the image gives an empty
    // rectangle.
    return seen.intersected(QRect(0, 0, SjView->bitmap().Width(), SjView->bitmap().Height()));
}

// The score object keeps its offset from the view's top-left corner in
// screen pixels (x_cha, y_cha), so that scrolling and zooming leave it at the
// same place on the screen. The view's origin is in image pixels.
void TFormYueJuan::placeScoreObject(bool correctEdges)
{
    const int h = scoreObject();
    if (h < 0)
        return;
    const double zoom = SjView->Zoom();
    const bool heng = is_hengpai && !back_flag;
    int &dx = heng ? heng_x_cha : x_cha;
    int &dy = heng ? heng_y_cha : y_cha;
    // Example: at zoom 200 an offset of 100 screen pixels is 50 image pixels from the view's
    // origin.
    int left = SjView->ViewX() + int(dx * 100 / zoom);
    int top = SjView->ViewY() + int(dy * 100 / zoom);
    // Correcting stores the pulled-in place both in image pixels and as a rounded screen offset,
    // so later zooms keep the corrected place.
    if (correctEdges) {
        const QPoint inside
            = pulledInside(QRect(left, top, SjView->ObjWidth(h), SjView->ObjHeight(h)), visibleImageRect());
        left = inside.x();
        top = inside.y();
        (heng ? heng_input_score_left : input_score_left) = left;
        (heng ? heng_input_score_top : input_score_top) = top;
        dx = int(std::lround((left - SjView->ViewX()) * zoom / 100));
        dy = int(std::lround((top - SjView->ViewY()) * zoom / 100));
    }
    // Without correction only the 6-pixel margin applies.
    SjView->SetObjLeft(h, qMax(6, left));
    SjView->SetObjTop(h, qMax(6, top));
    // The stored score of review stands one score-object height below it,
    // at the same size.
    const int o = SjView->GetObjFromName(QStringLiteral("o_score"));
    if (o >= 0) {
        // The score object's rectangle is read back after clamping, so the stored score follows
        // its final place.
        const QRect r = SjView->GetObjRect(h);
        SjView->SetObjRect(o, r.translated(0, r.height()));
        SjView->SetObjFontHeight(o, SjView->ObjFontHeight(h));
    }
}

void TFormYueJuan::onViewChange()
{
    if (!m_imageShown || SjView->ObjectsCount() == 0)
        return;
    const int h = scoreObject();
    if (h < 0)
        return;
    const double zoom = SjView->Zoom();
    // The sizes are inverse to zoom, so on screen the object stays 240×60 pixels: at zoom 200 it
    // is 120×30 image pixels.
    tmpScoreWidth = int(24000 / zoom);
    tmpScoreHeight = int(6000 / zoom);
    tmpScoreFontHeight = int(5000 / zoom);
    SjView->SetObjWidth(h, tmpScoreWidth);
    SjView->SetObjHeight(h, tmpScoreHeight);
    SjView->SetObjFontHeight(h, tmpScoreFontHeight);
    SjView->SetObjPenWidth(h, int(200 / zoom));
    // The view's origin may have moved as well, so the object is placed again from its screen
    // offset.
    placeScoreObject(false);
}

void TFormYueJuan::onObjectMoved(int hobj)
{
    const int h = scoreObject();
    if (hobj == h && h >= 0) {
        // A dragged score object is held 6 pixels inside the image, and its new place is stored
        // both in image pixels and as a screen offset.
        SjView->SetObjLeft(h, qMax(6, SjView->ObjLeft(h)));
        SjView->SetObjTop(h, qMax(6, SjView->ObjTop(h)));
        const double zoom = SjView->Zoom();
        const bool heng = is_hengpai && !back_flag;
        (heng ? heng_input_score_left : input_score_left) = SjView->ObjLeft(h);
        (heng ? heng_input_score_top : input_score_top) = SjView->ObjTop(h);
        (heng ? heng_x_cha : x_cha) = int(std::lround((SjView->ObjLeft(h) - SjView->ViewX()) * zoom / 100));
        (heng ? heng_y_cha : y_cha) = int(std::lround((SjView->ObjTop(h) - SjView->ViewY()) * zoom / 100));
    }
    // Only index 1 is checked, where createScoreObjects puts the arbitration object when no
    // stored-score object comes first.
    const int second = SjView->GetObjFromIndex(1);
    if (second >= 0 && SjView->ObjName(second) == QStringLiteral("2_score")) {
        input_1_2_score_left = SjView->ObjLeft(second);
        input_1_2_score_top = SjView->ObjTop(second);
    }
}

namespace {

void styleTextObject(TImageV *view, int h, const QString &name, const QString &text)
{
    view->SetObjName(h, name);
    view->SetObjText(h, text);
    view->SetObjFontHeight(h, 50);
    view->SetObjPenStyle(h, Qt::NoPen);
    view->SetObjPenWidth(h, 2);
    view->SetObjBrushStyle(h, Qt::NoBrush);
    view->SetObjTextEditable(h, false);
    view->SetObjTextAlign(h, moheng::TextAlign::Left);
    // Visible only, so marks and annotations can be neither selected nor dragged.
    view->SetObjStyle(h, ObjStyle(ObjStyleFlag::Visible));
}

} // namespace

void TFormYueJuan::addMarkObject(const QString &text, const QPoint &at, bool cross)
{
    // A cross gets a fixed 50×45 box with its top 50 pixels above the click; other marks are 40
    // pixels per unit of moheng::gbkLength wide and start 30 pixels above it.
    const QRect rect = cross ? QRect(at.x(), at.y() - 50, 50, 45)
                             : QRect(at.x(), at.y() - 30, 40 * moheng::gbkLength(text), 45);
    const int h = SjView->AddNewObject(moheng::ObjKind::Text, rect, Red);
    styleTextObject(SjView, h, QStringLiteral("score_"), text);
    if (cross)
        SjView->SetObjLabelBorder(h, moheng::LabelBorder::RoundRect);
}

void TFormYueJuan::addAnnotationObjects(const QString &text)
{
    for (const Annotation &record : parseAnnotations(text)) {
        // Any type other than "1" and "2" becomes the object's name as it stands.
        const QString name = record.type == QStringLiteral("1") ? QStringLiteral("txt")
            : record.type == QStringLiteral("2")                ? QStringLiteral("score_")
                                                                : record.type;
        const int h = SjView->AddNewObject(moheng::ObjKind::Text,
            QRect(record.left, record.top, 40 * moheng::gbkLength(record.text), 45), Red);
        styleTextObject(SjView, h, name, record.text);
    }
}

QStringList TFormYueJuan::annotationButtonTexts() const
{
    QStringList texts;
    // Captions are padded with spaces, so they are trimmed back to the annotation text.
    for (QToolButton *button : m_annotationButtons)
        texts << button->text().trimmed();
    return texts;
}

void TFormYueJuan::addAnnotationButton(const QString &text, bool)
{
    QString caption = text;
    // Captions shorter than 20 units are padded to 21: a text of length 6 gets 15 spaces.
    if (moheng::gbkLength(caption) < 20)
        caption += QString(21 - moheng::gbkLength(caption), QLatin1Char(' '));
    auto *button = new QToolButton(m_annotationBar);
    button->setText(caption);
    button->setCheckable(true);
    button->setObjectName(QStringLiteral("annotation_button"));
    button->setAccessibleName(text.simplified());
    button->setToolTip(QStringLiteral("批注“%1”:按下后单击试卷放置").arg(text.simplified()));
    button->setFocusPolicy(Qt::NoFocus);
    // New buttons go just before the entry field, so the field stays last in the bar.
    m_annotationLayout->insertWidget(m_annotationLayout->indexOf(m_annotationField), button);
    m_annotationButtons.append(button);
    // Checking one button unchecks the others, so at most one annotation is chosen at a time.
    connect(button, &QToolButton::toggled, this, [this, button](bool on) {
        if (!on)
            return;
        for (QToolButton *other : m_annotationButtons)
            if (other != button)
                other->setChecked(false);
    });
}

void TFormYueJuan::addAnnotationFromField()
{
    const QString text = m_annotationField->text().trimmed();
    // A text of one unit or less is not turned into a button.
    if (moheng::gbkLength(text) <= 1)
        return;
    addAnnotationButton(text, false);
    m_annotationField->clear();
    focusPaper();
}

void TFormYueJuan::removeDownAnnotationButtons()
{
    // Going backwards keeps removeAt from shifting buttons not yet visited; the line button is
    // never removed.
    for (int i = int(m_annotationButtons.size()) - 1; i >= 0; --i) {
        QToolButton *button = m_annotationButtons[i];
        if (button != m_lineButton && button->isChecked()) {
            m_annotationButtons.removeAt(i);
            delete button;
        }
    }
}

void TFormYueJuan::placeAnnotation(const QPoint &at)
{
    for (QToolButton *button : m_annotationButtons) {
        if (!button->isChecked())
            continue;
        const QString text
            = button == m_lineButton ? QStringLiteral("--------------------") : button->text().trimmed();
        const int h = SjView->AddNewObject(
            moheng::ObjKind::Text, QRect(at.x(), at.y() - 30, 40 * moheng::gbkLength(text), 45), Red);
        styleTextObject(SjView, h, QStringLiteral("txt"), text);
        // The keys go back to the paper: the next digit is a score again.
        focusPaper();
        return;
    }
}

void TFormYueJuan::toggleHengpai()
{
    is_hengpai = !is_hengpai;
    // The caption names the layout the next click switches to.
    btn_hengpai->setText(is_hengpai ? QStringLiteral("竖排") : QStringLiteral("横排"));
    if (m_imageShown) {
        // The paper is rebuilt so that the new layout applies to it at once.
        clearView();
        startStep();
    }
}

void TFormYueJuan::zoomIn()
{
    SjView->setAutoFit(false);
    // Zooming in and out by 50/40 are exact inverses: 100 becomes 125 and back to 100.
    SjView->SetZoom(SjView->Zoom() * 50 / 40);
    SjView->setFocus();
}

void TFormYueJuan::zoomOut()
{
    SjView->setAutoFit(false);
    SjView->SetZoom(SjView->Zoom() / 50 * 40);
    SjView->setFocus();
}

void TFormYueJuan::fitView()
{
    SjView->Fit();
}

bool TFormYueJuan::followsView(const QString &name)
{
    // These three objects keep their place on screen instead of on the paper, so a rotation leaves
    // them where they are.
    return name == QStringLiteral("score") || name == QStringLiteral("o_score")
        || name == QStringLiteral("2_score");
}

QRect TFormYueJuan::turned(const QRect &rect) const
{
    // The rectangle mirrored through the image's centre: on a 1000×800 image, (100,50) with size
    // 40×45 becomes (860,705). Applying it twice gives the original back.
    return QRect(SjView->bitmap().Width() - rect.x() - rect.width(),
        SjView->bitmap().Height() - rect.y() - rect.height(), rect.width(), rect.height());
}

// Marks and annotations turn with the image so that they stay on the answer
// they mark; the score objects belong to the view and stay where they are.
void TFormYueJuan::rotate180()
{
    if (!m_imageShown || !SjView->Rotate(180))
        return;
    // The flag toggles, so two turns restore the upright state that collectAnnotations reports
    // places in.
    m_rotated = !m_rotated;
    for (int i = 0; i < SjView->ObjectsCount(); ++i) {
        const int h = SjView->GetObjFromIndex(i);
        if (!followsView(SjView->ObjName(h)))
            SjView->SetObjRect(h, turned(SjView->GetObjRect(h)));
    }
}

void TFormYueJuan::chooseBackground()
{
    const QColor colour = m_context.dialogs.colour(this, SjView->background());
    // An invalid colour means the choice was cancelled, and the current background is kept.
    if (!colour.isValid())
        return;
    m_backColour = colour;
    is_set_backcolor = true;
    applyBackground();
}

void TFormYueJuan::applyBackground()
{
    // Called after every image load, and does nothing until a colour has been chosen.
    if (!is_set_backcolor)
        return;
    SjView->setBackground(m_backColour);
    SjView->SetTransparentColors(QColor(255, 255, 255), QColor(255, 255, 255));
}

void TFormYueJuan::toggleFullScreen()
{
    if (is_fullscreen) {
        leaveFullScreen();
        return;
    }
    is_fullscreen = true;
    // The docking area's bounds are saved so that leaving full screen can restore them.
    m_dockBounds = m_dockArea->geometry();
    // The docking area leaves the window's layout while it covers the
    // screen, so that a bar shown or hidden meanwhile does not pull it back;
    // a stretch holds its place.
    auto *box = static_cast<QBoxLayout *>(layout());
    m_dockIndex = box->indexOf(m_dockArea);
    box->removeWidget(m_dockArea);
    box->insertStretch(m_dockIndex, 1);
    const QScreen *screen = this->screen();
    const QSize size = screen ? screen->size() : this->size();
    m_dockArea->raise();
    // The top 30 pixels are pushed off screen, and the area covers the whole screen below that.
    m_dockArea->setGeometry(0, -30, size.width(), size.height() + 30);
    // Every control of the top strip stays in front of it, so that none
    // is out of reach while the paper covers the window.
    for (int i = 0; i < m_topStrip->count(); ++i)
        if (QWidget *w = m_topStrip->itemAt(i)->widget())
            w->raise();
    // The score buttons and the annotation bar float over the image, as
    // floating bars do, so that they stay usable in full screen.
    m_scoreBar->raise();
    m_annotationBar->raise();
}

void TFormYueJuan::leaveFullScreen()
{
    if (!is_fullscreen)
        return;
    is_fullscreen = false;
    auto *box = static_cast<QBoxLayout *>(layout());
    // The stretch holding the place is removed, and the docking area goes back at the same index
    // with stretch 1.
    delete box->takeAt(m_dockIndex);
    box->insertWidget(m_dockIndex, m_dockArea, 1);
    m_dockArea->setGeometry(m_dockBounds);
    box->activate();
}

void TFormYueJuan::screenshot()
{
    if (!m_imageShown)
        return;
    QString name = m_context.dialogs.saveFileName(
        this, QStringLiteral("截屏"), QStringLiteral(".jpg"), QStringLiteral("*.jpg"));
    if (name.isEmpty())
        return;
    const QFileInfo info(name);
    // Any other suffix is replaced: "a.png" is saved as "a.jpg" in the same folder.
    if (info.suffix().compare(QStringLiteral("jpg"), Qt::CaseInsensitive) != 0)
        name = info.path() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral(".jpg");
    if (QFileInfo::exists(name)
        && !m_context.dialogs.ask(this, QStringLiteral("文件已存在,覆盖点确定,放弃点取消!"),
            QStringLiteral("提示"), Dialogs::Answers::OkCancel, Dialogs::Preselect::Accept))
        return;
    QString score;
    if (is_fenbu) {
        // Each non-empty sub-score is listed with its field number starting at 1, as in " 1:3
        // 2:4".
        for (int i = 0; i < m_state.subScores.size(); ++i)
            if (!m_state.subScores[i].isEmpty())
                score += QStringLiteral(" %1:%2").arg(i + 1).arg(m_state.subScores[i]);
    } else {
        // In review the stored score is shown rather than the score object.
        const int h = SjView->GetObjFromName(back_flag ? QStringLiteral("o_score") : QStringLiteral("score"));
        score = h >= 0 ? SjView->ObjText(h) : QString();
    }
    // The caption is drawn on a copy, so the paper view and its objects stay as they are.
    TImageV copy;
    copy.setBitmap(SjView->bitmap());
    const int h = copy.AddNewObject(moheng::ObjKind::Text, QRect(0, 0, 600, 60), Red);
    copy.SetObjText(h, QStringLiteral("样卷 得分:") + score);
    copy.SetObjPenStyle(h, Qt::NoPen);
    copy.SetObjPenWidth(h, 2);
    copy.SetObjFontHeight(h, 60);
    copy.SetObjFontBold(h, true);
    copy.SetObjBrushStyle(h, Qt::NoBrush);
    // Many sub-scores make a caption wider than 600 pixels: the box grows
    // with it rather than cutting scores off.
    copy.SetObjWidth(h, qMax(600, moheng::textBoxSize(copy.Obj(h)).width()));
    copy.ConvertTo24Bit();
    copy.CopyObjectsToBack();
    // Saved as JPEG with quality 50; a failed save is reported with the file name.
    if (!copy.SaveToFileJpeg(name, 50))
        m_context.dialogs.message(
            this, QStringLiteral("截屏保存失败:") + name, workingCaption(), Dialogs::Icon::Warning);
}
