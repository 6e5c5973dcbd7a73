#pragma once
// The workstation on a scripted server: frames as the server lays them out,
// and a station that opens the real window, answers its first request with
// a paper and gives the tests short ways to look at what it shows.

#include "marking/tformyuejuan.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "session/appcontext.h"
#include "session/clientsettings.h"
#include "uisupport/scripteddialogs.h"
#include "uisupport/scriptedpeer.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The text in GBK, padded with spaces to width bytes.
QByteArray padded(const QString &text, int width);
// A white group-4 TIFF; with stripes, a black row every 100 rows.
QByteArray tiffOf(int width, int height, bool stripes = false);
QByteArray tiffOf(const QImage &image);
QString defaultCounters();
// A paper frame: header, sub-question slot, image.
QByteArray paper(const QString &header = defaultCounters(), const QString &second = QString(),
    const QByteArray &image = tiffOf(800, 300));
// A review paper frame with its annotation text.
QByteArray reviewPaper(const QString &score, const QString &annotations,
    const QByteArray &image = tiffOf(800, 300), const QString &count = QStringLiteral("12"),
    const QString &position = QStringLiteral("3"));

struct Station
{
    ScriptedPeer peer;
    ServerConnection connection;
    SessionValues session;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    ClientSettings settings{dir.filePath(QStringLiteral("client_setting.ini"))};
    AppContext context{connection, session, dialogs, settings};
    std::unique_ptr<TFormYueJuan> ws;

    bool connect();
    // Opens the workstation and answers its first request with a paper.
    bool open(const QString &maxscore, const QString &step, const QByteArray &firstPaper = paper(),
        const QString &zntj = QStringLiteral("T"));
    // Answers the request the last action sent with the next frame and waits
    // until a paper is shown.
    bool next(const QByteArray &frame = paper());

    bool shown() const;
    int scoreObject() const;
    QString scoreShown() const;
    QString sent() const;
    // Texts of the objects with this name, in object order.
    QStringList objectTexts(const QString &name) const;
    // Clicks the image at a point given in image pixels.
    void clickImage(const QPoint &bitmapPos, Qt::MouseButton button = Qt::LeftButton);
    template <typename T> T *child(const QString &name) const { return ws->findChild<T *>(name); }
};
