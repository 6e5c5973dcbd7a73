// A dropped connection in the middle of marking, end to end against the
// real reference server: the server is killed (kill -9) with a score typed
// on the paper, or after a score was sent and before its reply came back;
// it is restarted, the workstation reconnects in place, the group goes on,
// the marker is told whether the last score was stored (checked against
// the database) and the typed score is back on the same paper. A relay
// between client and server decides which bytes are lost at the drop.
#include "marking/tformyjselect.h"
#include "marking/tformyuejuan.h"
#include "markingcheck.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "ui/imageview/imageview.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>

namespace {

const QString Password = QStringLiteral("907718");

// Passes bytes between the client and the server; either direction can be
// held back (dropped), as bytes on a dying connection are.
class Relay : public QObject
{
public:
    explicit Relay(std::function<quint16()> target) : m_target(std::move(target))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool holdToServer = false;
    bool holdToClient = false;

private:
    void accept()
    {
        QTcpSocket *client = m_server.nextPendingConnection();
        auto *upstream = new QTcpSocket(this);
        QPointer<QTcpSocket> c(client), u(upstream);
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, c, u] {
            const QByteArray bytes = c->readAll();
            if (!holdToServer && u)
                u->write(bytes);
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, this, [this, c, u] {
            const QByteArray bytes = u->readAll();
            if (!holdToClient && c)
                c->write(bytes);
        });
        QObject::connect(upstream, &QTcpSocket::disconnected, this, [c] {
            if (c)
                c->abort();
        });
        QObject::connect(upstream, &QTcpSocket::errorOccurred, this, [c] {
            if (c)
                c->abort();
        });
        QObject::connect(client, &QTcpSocket::disconnected, this, [u] {
            if (u)
                u->abort();
        });
        upstream->connectToHost(QHostAddress::LocalHost, m_target());
    }

    std::function<quint16()> m_target;
    QTcpServer m_server;
};

QString savedLine(TFormYueJuan *ws)
{
    return ws->findChild<QLabel *>(QStringLiteral("lbl_saved"))->text();
}

bool barShown(TFormYueJuan *ws)
{
    return ws->findChild<QWidget *>(QStringLiteral("connection_bar"))->isVisible();
}

} // namespace

class TestMarkingReconnect : public QObject
{
    Q_OBJECT

private slots:
    void dropAndReconnect_data()
    {
        QTest::addColumn<QString>("drop"); // what is on its way when the server dies
        QTest::addColumn<bool>("stored"); // the database holds the score afterwards
        QTest::addColumn<QString>("said"); // in the line shown after the reconnect
        QTest::addColumn<QString>("restored"); // the score back on the paper
        QTest::newRow("typed, not sent") << "typed" << false << "分数 5分 已放回"
                                         << "5";
        QTest::newRow("sent, reply lost") << "reply lost" << true << "断线前提交的分数 5分 已保存"
                                          << "";
        QTest::newRow("sent, request lost") << "request lost" << false << "断线前提交的分数 5分 未保存"
                                            << "5";
    }
    void dropAndReconnect()
    {
        QFETCH(QString, drop);
        QFETCH(bool, stored);
        QFETCH(QString, said);
        QFETCH(QString, restored);
        ReferenceServer server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        Relay relay([&server] { return server.tcpPort(); });
        ClientFixture client(server.webBaseUrl(), relay.port());
        QVERIFY(client.login(QStringLiteral("teacher1"), Password));
        TFormYjSelect select(*client.context, client.window.get());
        auto *groups = select.findChild<QComboBox *>(QStringLiteral("TIZU_CMB"));
        QTRY_VERIFY(groups->count() > 0);
        groups->setCurrentIndex(groups->findText(QStringLiteral("第13题")));
        bool ran = false;
        select.runWorkstation = [&](TFormYueJuan *ws) {
            ws->show();
            QVERIFY(waitForPaper(ws, 0));
            typeScore(ws, QStringLiteral("7"));
            QVERIFY(waitForPaper(ws, 1));
            QCOMPARE(savedLine(ws), QStringLiteral("已保存 第1份: 7分"));
            const QString marksBefore = marksOf(server, QStringLiteral("sx13"));

            if (drop == QStringLiteral("typed")) {
                QTest::keyClicks(ws->SjView, "5");
            } else {
                if (drop == QStringLiteral("reply lost"))
                    relay.holdToClient = true;
                else
                    relay.holdToServer = true;
                typeScore(ws, QStringLiteral("5"));
                if (stored)
                    QTRY_VERIFY(marksOf(server, QStringLiteral("sx13")) != marksBefore);
                else
                    QTest::qWait(300);
            }
            server.kill();
            QTRY_VERIFY(barShown(ws));
            QCOMPARE(client.connection.isConnected(), false);
            if (drop == QStringLiteral("typed")) {
                // The paper and the typed score stay on screen.
                QVERIFY(!ws->SjView->IsEmpty());
                QCOMPARE(ws->SjView->ObjText(ws->SjView->GetObjFromName(QStringLiteral("score"))),
                    QStringLiteral("5"));
            }
            // What the database holds decides what the marker is told.
            QCOMPARE(marksOf(server, QStringLiteral("sx13")) != marksBefore, stored);
            relay.holdToClient = false;
            relay.holdToServer = false;
            QVERIFY2(server.restart(), qPrintable(server.errorText()));
            QTest::mouseClick(ws->findChild<QPushButton *>(QStringLiteral("btn_reconnect")), Qt::LeftButton);
            // The old paper may still be on screen: the line says the new one came.
            QTRY_VERIFY_WITH_TIMEOUT(savedLine(ws).startsWith(QStringLiteral("已重新连接")), 10000);
            QVERIFY(waitForPaper(ws, stored ? 2 : 1));
            QVERIFY(!barShown(ws));
            QVERIFY2(savedLine(ws).contains(said), qPrintable(savedLine(ws)));
            QCOMPARE(ws->input_score, restored);
            QCOMPARE(ws->SjView->ObjText(ws->SjView->GetObjFromName(QStringLiteral("score"))), restored);
            // One Enter stores the restored score on the same paper.
            if (!restored.isEmpty()) {
                QTest::keyClick(ws->SjView, Qt::Key_Return);
                QVERIFY(waitForPaper(ws, 2));
                QCOMPARE(savedLine(ws), QStringLiteral("已保存 第2份: 5分"));
            }
            QCOMPARE(
                marksOf(server, QStringLiteral("sx13")), QStringLiteral("1:1:teacher1:7 2:1:teacher1:5"));
            ran = true;
        };
        QTest::mouseClick(select.findChild<QPushButton *>(QStringLiteral("btn_yuejuan")), Qt::LeftButton);
        QVERIFY(ran);
    }
};

QTEST_MAIN(TestMarkingReconnect)
#include "test_marking_reconnect.moc"
