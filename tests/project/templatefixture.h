#pragma once
// The question-group window on a scripted server: the template pages and
// replies as the server lays them out, and a station that opens the real
// window over loopback TCP.

#include "image/imagebitmap.h"
#include "image/vectorobject.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "project/tformmanage.h"
#include "session/appcontext.h"
#include "session/clientsettings.h"
#include "uisupport/scripteddialogs.h"
#include "uisupport/scriptedpeer.h"

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

#include <memory>

// The text in GBK padded with spaces to width bytes.
QByteArray paddedGbk(const QString &text, int width);
// A headed reply's payload: the word padded to 40 bytes, then the body.
QByteArray headed(const QString &word, const QString &body = QString());
// A blank answer sheet page (1-bit, 1240 x 1754) with a few printed lines.
moheng::ImageBitmap templateBitmap();
// An objective block as the template design leaves it.
moheng::VectorObject choiceBlock(const QRect &rect);
// A group box as the window makes it, with its record.
moheng::VectorObject groupBox(const QString &name, const QString &maxScore, const QRect &rect);
moheng::VectorObject subRegionBox(const QString &group, int number, const QRect &rect);
QByteArray pageStream(const QList<moheng::VectorObject> &objects);
// The template reply for a side, project and subject.
QByteArray templateReply(
    const QByteArray &stream, bool front = true, const QString &names = QStringLiteral("期末(高二)&数学"));
// The project list reply with 期末(高二) (数学, 语文) and 期中 (英语).
QByteArray projectListReply();

struct TemplateStation
{
    ScriptedPeer peer;
    ServerConnection connection;
    SessionValues session;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    ClientSettings settings{dir.filePath(QStringLiteral("client_setting.ini"))};
    AppContext context{connection, session, dialogs, settings};
    std::unique_ptr<TFormManage> window;
    // The windows behind its buttons (none: empty windows with the caption).
    const WindowRegistry *children = nullptr;

    // Connects, opens the window at 1280 x 720 and answers the project list.
    bool open();
    // Presses 正面 (or 背面) and answers with the page.
    bool load(const QList<moheng::VectorObject> &objects, bool front = true);
    // Waits until the client has sent text (GBK) and forgets what came before.
    bool sent(const QString &text, int timeoutMs = 5000);
    // Drags a box on the view between two image points.
    void draw(const QPoint &from, const QPoint &to);
    void click(const QPoint &imagePoint, bool doubleClick = false);
    QPoint screenPoint(const QPoint &imagePoint) const;
    // Handles of the objects with this Name.
    QList<int> objectsNamed(const QString &name) const;
};
