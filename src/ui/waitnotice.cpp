/*
 * Keeps the single wait-notice label behind WaitNotice: notice() creates it on first use, and
 * every function, hide and isShown included, goes through it, so any call may create the window.
 */
#include "ui/waitnotice.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

namespace {

QLabel *notice()
{
    // One per process, as the notice is shared by every save; a QPointer so
    // that a notice destroyed with the application is made again.
    static QPointer<QLabel> label;
    if (!label) {
        // No parent, so the label is a top-level window of its own.
        label = new QLabel;
        label->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setFocusPolicy(Qt::NoFocus);
        label->setAlignment(Qt::AlignCenter);
        label->setMargin(16);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setAutoFillBackground(true);
    }
    return label;
}

} // namespace

namespace WaitNotice {

void show(const QString &text)
{
    QLabel *label = notice();
    label->setText(text);
    label->adjustSize();
    // Width is at least 200 pixels; the height stays as adjustSize set it.
    label->resize(qMax(label->width(), 200), label->height());
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Above centre: on a screen 1080 high with a 60-pixel label, the top is (1080 - 120) / 2 =
        // 480. Without a screen, the label keeps its last position.
        label->move(area.x() + (area.width() - label->width()) / 2,
            area.y() + (area.height() - 2 * label->height()) / 2);
    }
    label->show();
    label->raise();
}

void hide()
{
    notice()->hide();
}

bool isShown()
{
    return notice()->isVisible();
}

QString text()
{
    return notice()->text();
}

QWidget *widget()
{
    return notice();
}

} // namespace WaitNotice
