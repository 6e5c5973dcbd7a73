/*
 * Builds the byte frames a scripted server sends to the marking workstation, and drives a real
 * TFormYueJuan against a ScriptedPeer. A frame is GBK text padded to fixed byte widths, followed
 * by a group-4 TIFF. Station::open connects, shows the window, waits for its first request and
 * answers with a paper. Station::next answers each later request the same way. Both wait until
 * shown() sees an image. The query helpers read that view's objects, so they work only after open
 * has created ws.
 */
#include "workstationfixture.h"

#include "core/gbk.h"
#include "image/tiffcodec.h"
#include "ui/imageview/imageview.h"

#include <QTest>

using namespace moheng;

QByteArray padded(const QString &text, int width)
{
    // Width counts GBK bytes, not characters, so each Chinese character uses two of it: 第1题 is 5
    // bytes and gets 95 spaces at width 100.
    QByteArray bytes = toGbk(text);
    // qMax keeps the pad count at zero, so text longer than width is returned whole rather than
    // cut.
    return bytes + QByteArray(qMax(0, width - int(bytes.size())), ' ');
}

QByteArray tiffOf(const QImage &image)
{
    // Returns the bytes that encode wrote into out; the error text is not looked at.
    QByteArray out;
    QString error;
    tiff::encode(image, TiffCompression::Group4, out, error);
    return out;
}

QByteArray tiffOf(int width, int height, bool stripes)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    if (stripes) {
        // Blacks rows 0, 100, 200 and so on, so the default height of 300 gives three black rows.
        for (int y = 0; y < height; y += 100)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb(0, 0, 0));
    }
    return tiffOf(image);
}

QString defaultCounters()
{
    // Default header of paper(), so tests that ignore the counters still send a filled header
    // slot.
    return QStringLiteral("<allsj>9</allsj><allsjown>9</allsjown><yiyue>0</yiyue><avgscore>0</avgscore>");
}

QByteArray paper(const QString &header, const QString &second, const QByteArray &image)
{
    // Two 100-byte text slots then the image, so the image starts at byte 200 only while each text
    // fits in 100 GBK bytes.
    return padded(header, 100) + padded(second, 100) + image;
}

QByteArray reviewPaper(const QString &score, const QString &annotations, const QByteArray &image,
    const QString &count, const QString &position)
{
    // The length is counted on the GBK bytes, because the reader uses it to skip to the image:
    // 100-byte header, 50-byte length slot, notes, image.
    const QByteArray notes = toGbk(annotations);
    // Example: two Chinese characters of notes give a slot holding 4 and 49 spaces, and the image
    // starts at byte 154.
    return padded(QStringLiteral("<score>%1</score><ypcount>%2</ypcount><back_pos>%3</back_pos>")
                      .arg(score, count, position),
               100)
        + padded(QString::number(notes.size()), 50) + notes + image;
}

bool Station::connect()
{
    connection.setAddr(QStringLiteral("127.0.0.1"));
    // The port goes over as decimal text, taken from the scripted peer's listening port.
    connection.setPort(QString::number(peer.port()));
    connection.Connect();
    // Succeeds only if the peer accepts a client and the connection reports connected within 5
    // seconds.
    return peer.waitForClient() && QTest::qWaitFor([this] { return connection.isConnected(); }, 5000);
}

bool Station::open(
    const QString &maxscore, const QString &step, const QByteArray &firstPaper, const QString &zntj)
{
    if (!connect())
        return false;
    // The window is created only after the connection is up; shown() and the query helpers
    // dereference ws, so they must not run before this.
    ws = std::make_unique<TFormYueJuan>(context);
    ws->xm = QStringLiteral("期末");
    ws->subject = QStringLiteral("数学");
    ws->tizu = QStringLiteral("第1题");
    ws->tizu_page = QStringLiteral("k1");
    ws->maxscore = maxscore;
    ws->tizu_buchang = step;
    ws->tizu_zntj = zntj;
    ws->show();
    // Showing the window sends the first request: project, subject, group and page key set above,
    // joined by & and ended by CRLF, in GBK.
    if (!peer.waitForReceived(toGbk(QStringLiteral("yuejuan&next&期末&数学&第1题&k1\r\n"))))
        return false;
    // Clearing lets later waits and sent() see only what the window sends after this point.
    peer.clearReceived();
    peer.writeFrame(firstPaper);
    return QTest::qWaitFor([this] { return shown(); }, 5000);
}

bool Station::next(const QByteArray &frame)
{
    // Waits for any line end, meaning any complete request, not a particular one.
    if (!peer.waitForReceived("\r\n"))
        return false;
    peer.clearReceived();
    peer.writeFrame(frame);
    return QTest::qWaitFor([this] { return shown(); }, 5000);
}

bool Station::shown() const
{
    // A paper counts as shown once the view holds an image and a score object exists, except with
    // is_fenbu set, where the score object is not waited for.
    return !ws->SjView->IsEmpty() && (ws->is_fenbu || scoreObject() >= 0);
}

int Station::scoreObject() const
{
    // Yields the view's handle for the object named score; shown() treats a negative handle as
    // none.
    return ws->SjView->GetObjFromName(QStringLiteral("score"));
}

QString Station::scoreShown() const
{
    return ws->SjView->ObjText(scoreObject());
}

QString Station::sent() const
{
    return fromGbk(peer.received());
}

QStringList Station::objectTexts(const QString &name) const
{
    QStringList texts;
    for (int i = 0; i < ws->SjView->ObjectsCount(); ++i) {
        // Objects are walked by index and turned into handles, because names and texts are read
        // through handles.
        const int h = ws->SjView->GetObjFromIndex(i);
        if (ws->SjView->ObjName(h) == name)
            texts << ws->SjView->ObjText(h);
    }
    return texts;
}

void Station::clickImage(const QPoint &bitmapPos, Qt::MouseButton button)
{
    // Maps bitmap pixels to viewport coordinates with the view's current mapping, so the click
    // lands on that image pixel at any zoom or scroll.
    const QPoint at(ws->SjView->XBmp2Scr(bitmapPos.x()), ws->SjView->YBmp2Scr(bitmapPos.y()));
    QTest::mouseClick(ws->SjView->viewport(), button, {}, at);
}
