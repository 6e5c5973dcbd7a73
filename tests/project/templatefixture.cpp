/*
 * Builds the data and drives the window for template-editing tests. The helpers produce GBK
 * headers padded to fixed widths, a blank ruled page, vector objects for choice blocks, question
 * groups and sub-regions, and encoded page streams. TemplateStation connects a TFormManage window
 * to a scripted peer: open must run first, load then serves one side of the template, and draw,
 * click and objectsNamed work in image coordinates through the view. Each step waits for the exact
 * request line the window sends and then clears what the peer has received.
 */
#include "project/templatefixture.h"

#include "core/gbk.h"
#include "core/request.h"
#include "core/tizurecord.h"
#include "image/streamall.h"
#include "project/templatepage.h"
#include "ui/imageview/imageview.h"

#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace moheng;

QByteArray paddedGbk(const QString &text, int width)
{
    QByteArray bytes = toGbk(text);
    // Width counts GBK bytes, not characters, so a two-character Chinese text takes 4 bytes.
    // Longer text is not cut: qMax keeps the padding at zero.
    return bytes + QByteArray(qMax(0, width - int(bytes.size())), ' ');
}

QByteArray headed(const QString &word, const QString &body)
{
    return headedPayload(word, toGbk(body));
}

ImageBitmap templateBitmap()
{
    QImage image(1240, 1754, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 4));
    painter.drawRect(60, 60, 1120, 1634);
    // Horizontal rules are drawn at y = 400, 660, 920, 1180 and 1440; the next value, 1700, stops
    // the loop.
    for (int y = 400; y < 1700; y += 260)
        painter.drawLine(60, y, 1180, y);
    painter.end();
    return ImageBitmap(image.convertToFormat(QImage::Format_Mono));
}

VectorObject choiceBlock(const QRect &rect)
{
    VectorObject o;
    o.kind = ObjKind::Box;
    o.name = TemplatePage::SingleChoiceName;
    o.left = rect.left();
    o.top = rect.top();
    o.width = rect.width();
    o.height = rect.height();
    o.penColor = Qt::blue;
    o.userData = QByteArray("A;B;C;D", 7);
    return o;
}

VectorObject groupBox(const QString &name, const QString &maxScore, const QRect &rect)
{
    VectorObject o;
    o.kind = ObjKind::Text;
    o.name = TemplatePage::GroupName;
    o.left = rect.left();
    o.top = rect.top();
    o.width = rect.width();
    o.height = rect.height();
    o.penColor = TemplatePage::BoxPen;
    o.fontHeight = TemplatePage::BoxFontHeight;
    TizuRecord record;
    record.tizu_name = name;
    record.tizu_max_score = maxScore;
    record.tizu_buchang = QStringLiteral("1");
    record.tizu_zntj = QStringLiteral("T");
    o.userData = *tizurecord::encode(record);
    o.text = TemplatePage::groupText(name, maxScore);
    return o;
}

VectorObject subRegionBox(const QString &group, int number, const QRect &rect)
{
    // Reuses a group box for position, pen and font, with max score 1, then replaces its name and
    // text and drops the group record.
    VectorObject o = groupBox(group, QStringLiteral("1"), rect);
    o.name = TemplatePage::SubRegionName;
    o.userData.clear();
    o.text = TemplatePage::subRegionText(group, number);
    return o;
}

QByteArray pageStream(const QList<VectorObject> &objects)
{
    VectorObjectList list;
    for (const VectorObject &o : objects)
        list.add(o);
    QByteArray out;
    QString error;
    // If encoding fails, the error is only logged and whatever out holds is returned.
    if (!streamall::encode(templateBitmap(), list, out, error))
        qWarning("%s", qPrintable(error));
    return out;
}

QByteArray templateReply(const QByteArray &stream, bool front, const QString &names)
{
    // The reply is a 40-byte status word, an 80-byte names field and then the stream.
    return paddedGbk(front ? QStringLiteral("getTemplateFrontImagesuccess")
                           : QStringLiteral("getTemplateBackImagesuccess"),
               40)
        + paddedGbk(names, 80) + stream;
}

QByteArray projectListReply()
{
    return toGbk(QStringLiteral(
        "getXmList&success&<xm name=\"期末(高二)\"><subject>数学</subject><subject>语文</subject>"
        "</xm><xm name=\"期中\"><subject>英语</subject></xm>"));
}

bool TemplateStation::open()
{
    connection.setAddr(QStringLiteral("127.0.0.1"));
    connection.setPort(QString::number(peer.port()));
    connection.Connect();
    // The window is created only after the socket is connected, so its first request goes out on a
    // live connection.
    if (!peer.waitForClient() || !QTest::qWaitFor([this] { return connection.isConnected(); }, 5000))
        return false;
    window = std::make_unique<TFormManage>(context, children);
    window->resize(1280, 720);
    window->show();
    if (!sent(QStringLiteral("setting&getXmList\r\n")))
        return false;
    peer.writeFrame(projectListReply());
    // Done when the subject chooser holds the two subjects of the first project in the list reply.
    return QTest::qWaitFor([this] { return window->subjectChooser()->count() == 2; }, 5000);
}

bool TemplateStation::sent(const QString &text, int timeoutMs)
{
    const QByteArray needle = toGbk(text);
    if (!peer.waitForReceived(needle, timeoutMs))
        return false;
    // Clearing after a match keeps later waits from matching bytes that were already seen.
    peer.clearReceived();
    return true;
}

bool TemplateStation::load(const QList<VectorObject> &objects, bool front)
{
    window->button(front ? QStringLiteral("正面") : QStringLiteral("背面"))->click();
    const QString side = front ? QStringLiteral("front") : QStringLiteral("back");
    // The request names the side and the chooser's current project and subject.
    if (!sent(
            QStringLiteral("setting&getTemplateImage_%1&%2&%3\r\n")
                .arg(side, window->projectChooser()->currentText(), window->subjectChooser()->currentText())))
        return false;
    peer.writeFrame(templateReply(pageStream(objects), front));
    return QTest::qWaitFor([this] { return window->page().isLoaded(); }, 5000);
}

QPoint TemplateStation::screenPoint(const QPoint &p) const
{
    return {window->view()->XBmp2Scr(p.x()), window->view()->YBmp2Scr(p.y())};
}

void TemplateStation::draw(const QPoint &from, const QPoint &to)
{
    QWidget *viewport = window->view()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, screenPoint(from));
    // A move through the midpoint gives the view a drag between press and release.
    QTest::mouseMove(viewport, (screenPoint(from) + screenPoint(to)) / 2);
    QTest::mouseMove(viewport, screenPoint(to));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, screenPoint(to));
}

void TemplateStation::click(const QPoint &imagePoint, bool doubleClick)
{
    QWidget *viewport = window->view()->viewport();
    if (doubleClick)
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, screenPoint(imagePoint));
    else
        QTest::mouseClick(viewport, Qt::LeftButton, {}, screenPoint(imagePoint));
}

QList<int> TemplateStation::objectsNamed(const QString &name) const
{
    QList<int> handles;
    const auto &objects = window->view()->Objects();
    for (int h = 0; h < objects.size(); ++h)
        if (objects.at(h).name == name)
            handles.append(h);
    return handles;
}
