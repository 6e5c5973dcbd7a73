// A dropped connection in the middle of marking, end to end against the
// real reference server: the server is killed (kill -9) with a score typed
// on the paper, or after a score was sent and before its reply came back;
// it is restarted, the workstation reconnects in place, the group goes on,
// the marker is told whether the last score was stored (checked against
// the database) and the typed score is back on the same paper. A relay
// between client and server decides which bytes are lost at the drop. The
// same holds for a group with sub-questions: every field comes back.
#include "markerclient.h"
#include "marking/tformyjselect.h"
#include "marking/tformyuejuan.h"
#include "markingcheck.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "ui/imageview/imageview.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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

QList<QLineEdit *> subFields(TFormYueJuan *ws)
{
    QList<QLineEdit *> fields;
    for (int i = 0; auto *field = ws->findChild<QLineEdit *>(QStringLiteral("A%1").arg(i)); ++i)
        fields << field;
    return fields;
}

QStringList subTexts(TFormYueJuan *ws)
{
    QStringList texts;
    for (QLineEdit *field : subFields(ws))
        texts << field->text();
    return texts;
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

    // 第19题 of the demo exam: three sub-questions, each with its own field.
    // The drop comes on the first paper, with the fields filled (the last
    // one not yet confirmed by Enter) or just after they were sent.
    void subScoresAfterReconnect_data()
    {
        QTest::addColumn<QString>("drop");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QStringList>("restored"); // the fields after the reconnect
        const QStringList empty{QString(), QString(), QString()};
        const QStringList typed{"3", "2.5", "4"};
        QTest::newRow("typed, not sent") << "typed" << false << "分数 3,2.5,4分 已放回" << typed;
        QTest::newRow("sent, reply lost")
            << "reply lost" << true << "断线前提交的分数 3,2.5,4分 已保存" << empty;
        QTest::newRow("sent, request lost")
            << "request lost" << false << "断线前提交的分数 3,2.5,4分 未保存" << typed;
    }
    void subScoresAfterReconnect()
    {
        QFETCH(QString, drop);
        QFETCH(bool, stored);
        QFETCH(QString, said);
        QFETCH(QStringList, restored);
        const QString page = QStringLiteral("gk26sx19");
        ReferenceServer::Options options;
        options.demoExaminees = 2; // a second paper follows a stored score
        ReferenceServer server(options);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        Relay relay([&server] { return server.tcpPort(); });
        ClientFixture client(server.webBaseUrl(), relay.port());
        QVERIFY(client.login(QStringLiteral("teacher1"), Password));
        TFormYjSelect select(*client.context, client.window.get());
        auto *groups = select.findChild<QComboBox *>(QStringLiteral("TIZU_CMB"));
        QTRY_VERIFY(groups->count() > 0);
        QVERIFY(pick(
            select.findChild<QComboBox *>(QStringLiteral("xm_cmb")), QStringLiteral("2026年高二期末联考")));
        QTRY_VERIFY(
            pick(select.findChild<QComboBox *>(QStringLiteral("SUBJECT_CMB")), QStringLiteral("数学")));
        QTRY_VERIFY(pick(groups, QStringLiteral("第19题")));
        bool ran = false;
        select.runWorkstation = [&](TFormYueJuan *ws) {
            ws->show();
            QVERIFY(waitForPaper(ws, 0));
            QVERIFY(ws->is_fenbu);
            QList<QLineEdit *> fields = subFields(ws);
            QCOMPARE(fields.size(), 3);
            QTRY_VERIFY(fields[0]->hasFocus());
            QTest::keyClicks(fields[0], "3");
            QTest::keyClick(fields[0], Qt::Key_Return);
            QTest::keyClicks(fields[1], "2.5");
            QTest::keyClick(fields[1], Qt::Key_Return);
            QTest::keyClicks(fields[2], "4");
            QCOMPARE(ws->findChild<QLabel *>(QStringLiteral("lbl_sum"))->text(), QStringLiteral("合计:9.5"));
            if (drop != QStringLiteral("typed")) {
                if (drop == QStringLiteral("reply lost"))
                    relay.holdToClient = true;
                else
                    relay.holdToServer = true;
                QTest::keyClick(fields[2], Qt::Key_Return); // Enter on the last field submits
                if (stored)
                    QTRY_VERIFY(!marksOf(server, page).isEmpty());
                else
                    QTest::qWait(300);
            }
            server.kill();
            QTRY_VERIFY(barShown(ws));
            if (drop == QStringLiteral("typed"))
                QCOMPARE(subTexts(ws), restored); // still on screen while the server is down
            // What the database holds decides what the marker is told.
            QCOMPARE(!marksOf(server, page).isEmpty(), stored);
            relay.holdToClient = false;
            relay.holdToServer = false;
            QVERIFY2(server.restart(), qPrintable(server.errorText()));
            QTest::mouseClick(ws->findChild<QPushButton *>(QStringLiteral("btn_reconnect")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(savedLine(ws).startsWith(QStringLiteral("已重新连接")), 10000);
            QVERIFY(waitForPaper(ws, stored ? 1 : 0));
            QVERIFY(!barShown(ws));
            QVERIFY2(savedLine(ws).contains(said), qPrintable(savedLine(ws)));
            QCOMPARE(subTexts(ws), restored);
            // One Enter on the last field stores the restored sub-scores.
            if (!stored) {
                QCOMPARE(
                    ws->findChild<QLabel *>(QStringLiteral("lbl_sum"))->text(), QStringLiteral("合计:9.5"));
                QTest::keyClick(subFields(ws).last(), Qt::Key_Return);
                QVERIFY(waitForPaper(ws, 1));
                QCOMPARE(subTexts(ws), (QStringList{QString(), QString(), QString()}));
            }
            QCOMPARE(marksOf(server, page), QStringLiteral("1:1:teacher1:<3><2.5><4>"));
            ran = true;
        };
        QTest::mouseClick(select.findChild<QPushButton *>(QStringLiteral("btn_yuejuan")), Qt::LeftButton);
        QVERIFY(ran);
    }
};

QTEST_MAIN(TestMarkingReconnect)
#include "test_marking_reconnect.moc"
