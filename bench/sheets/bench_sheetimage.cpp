// A sheet page on screen in 试卷查询, against the work no sheet display can
// avoid, measured in the same run.
//
// On screen: "查看正面" pressed in the real window, the request over loopback
// to the reference server, the server decoding the stored 2480 x 3508
// group-4 page and encoding it as JPEG, the transfer, the window reading
// the reply, decoding the JPEG, drawing the marks and painting the view;
// timed from the click to the first paint of the new page.
// Baseline: the same page, already decoded, encoded as JPEG and decoded
// again in this process (the two codec steps alone).
// Printed: milliseconds per page for both and their ratio (goal: at most
// 1.5).
#include "core/gbk.h"
#include "core/request.h"
#include "image/imagebitmap.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "server/exam/regioncut.h"
#include "server/storage/sqlitestorage.h"
#include "session/clientsettings.h"
#include "sheets/tfrmsjsearch.h"
#include "ui/dialogs.h"
#include "ui/imageview/imageview.h"

#include "serverprocess.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Pages = 15;
const QString Project = QStringLiteral("2026年高二期末联考");

class SilentDialogs : public Dialogs
{
public:
    void message(QWidget *, const QString &text, const QString &, Icon) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool question(QWidget *, const QString &, const QString &) override { return false; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
    QColor colour(QWidget *, const QColor &) override { return {}; }
    bool openUrl(const QUrl &) override { return false; }
};

// Runs the event loop until the view has painted with its image: driven by
// the paint event itself, no polling, so the time is what the screen gets.
class PaintWait : public QObject
{
public:
    PaintWait(TImageV *view) : m_view(view) { view->viewport()->installEventFilter(this); }
    bool wait(int timeoutMs)
    {
        QTimer::singleShot(timeoutMs, &m_loop, [this] { m_loop.exit(1); });
        return m_loop.exec() == 0;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_view->IsEmpty() && m_loop.isRunning()) {
            // Quit after the paint has run, not before it.
            QTimer::singleShot(0, &m_loop, [this] { m_loop.exit(0); });
        }
        return false;
    }

private:
    TImageV *m_view;
    QEventLoop m_loop;
};

// One reply frame's payload read from a blocking socket; empty on failure.
QByteArray readFrame(QTcpSocket &socket)
{
    QByteArray data;
    while (data.size() < 4 || data.size() < 4 + qFromLittleEndian<quint32>(data.constData())) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(20000))
            return {};
        data += socket.readAll();
    }
    return data.mid(4, qFromLittleEndian<quint32>(data.constData()));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("bench.db"));
    QProcess server;
    const quint16 port = startBenchServer(
        server, {"--db", db, "--demo", "--demo-examinees", "1", "--admin-password", "bench-admin-pw"});
    if (port == 0)
        return 1;

    ServerConnection connection;
    SessionValues session;
    SilentDialogs dialogs;
    ClientSettings settings(dir.filePath(QStringLiteral("client_setting.ini")));
    AppContext context{connection, session, dialogs, settings};
    TCiaBuffer loginBuffer;
    bool loggedIn = false;
    connection.bind(&loginBuffer, [&](TCiaBuffer *b) {
        b->ReceiveStr();
        loggedIn = true;
    });
    connection.setOnSessionConnected([](ServerConnection *c, int error) {
        if (error == 0)
            c->sendRequest(
                {QStringLiteral("teacherlogin"), QStringLiteral("admin"), QStringLiteral("bench-admin-pw")});
    });
    connection.setAddr(QStringLiteral("127.0.0.1"));
    connection.setPort(QString::number(port));
    connection.Connect();
    if (!QTest::qWaitFor([&] { return loggedIn; }, 10000)) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }

    TFrmSjSearch window(context);
    window.resize(1366, 768);
    window.show();
    if (!QTest::qWaitFor([&] { return window.projectCombo()->findText(Project) >= 0; }, 10000)) {
        std::fprintf(stderr, "no project list\n");
        return 1;
    }
    window.projectCombo()->setCurrentIndex(window.projectCombo()->findText(Project));
    window.subjectCombo()->setCurrentIndex(window.subjectCombo()->findText(QStringLiteral("数学")));
    window.examNumberEdit()->setText(QStringLiteral("20260001"));
    TImageV *view = window.sheetView();
    PaintWait paint(view);
    std::vector<double> onScreen;
    for (int i = 0; i <= Pages; ++i) {
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(window.frontButton(), Qt::LeftButton);
        if (!paint.wait(20000)) {
            std::fprintf(stderr, "the page did not show\n");
            return 1;
        }
        if (i > 0) // the first warms the caches
            onScreen.push_back(timer.nsecsElapsed() / 1e6);
    }

    // The same page for the baseline, read from the database as stored.
    moheng::server::SqliteStorage storage;
    if (!storage.open(db)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(storage.lastError()));
        return 1;
    }
    const auto sheet = storage.sheet(Project, QStringLiteral("数学"), QStringLiteral("20260001"));
    if (!sheet || !*sheet) {
        std::fprintf(stderr, "no sheet\n");
        return 1;
    }
    const QImage page = moheng::server::decodePage((*sheet)->front);
    const moheng::ImageBitmap bitmap(page);
    std::vector<double> codec;
    qint64 jpegBytes = 0;
    for (int i = 0; i <= Pages; ++i) {
        QElapsedTimer timer;
        timer.start();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        bitmap.SaveToStreamJpeg(&buffer, 75);
        moheng::ImageBitmap decoded;
        if (!decoded.LoadFromBytesJpeg(jpeg)) {
            std::fprintf(stderr, "the JPEG does not read\n");
            return 1;
        }
        jpegBytes = jpeg.size();
        if (i > 0)
            codec.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The parts: the request answered on a bare socket (server and
    // transfer), and the view taking the JPEG and painting it.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    socket.waitForConnected(5000);
    socket.write(moheng::buildRequestLine({"teacherlogin", "admin", "bench-admin-pw"}).bytes);
    readFrame(socket);
    std::vector<double> served, shown;
    QByteArray reply;
    for (int i = 0; i <= Pages; ++i) {
        QElapsedTimer timer;
        timer.start();
        socket.write(
            moheng::buildRequestLine({"getsudentSj", Project, QStringLiteral("数学"), "20260001", "front"})
                .bytes);
        reply = readFrame(socket);
        if (i > 0)
            served.push_back(timer.nsecsElapsed() / 1e6);
    }
    const QByteArray jpegReply = reply.mid(90 + QString::fromLatin1(reply.mid(40, 50)).trimmed().toInt());
    for (int i = 0; i <= Pages; ++i) {
        QElapsedTimer timer;
        timer.start();
        view->LoadFromStreamJpeg(jpegReply);
        view->repaint();
        if (i > 0)
            shown.push_back(timer.nsecsElapsed() / 1e6);
    }

    const double screen = median(onScreen);
    const double alone = median(codec);
    std::printf("sheet page %dx%d, JPEG %lld bytes, median of %d\n", page.width(), page.height(),
        static_cast<long long>(jpegBytes), Pages);
    std::printf("on screen (click to first paint): %.1f ms\n", screen);
    std::printf("JPEG encode + decode alone:       %.1f ms\n", alone);
    std::printf("ratio: %.2f (goal: at most 1.5)\n", screen / alone);
    std::printf("  of which: server and transfer %.1f ms, view decode and paint %.1f ms\n", median(served),
        median(shown));
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
