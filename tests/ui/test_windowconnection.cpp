// A window's hold on the connection: taken when the window is first shown,
// with its opening request sent once; frames reach the window's handler; a
// window that opened another takes the connection back with bind(), or by
// itself when the child was run through execChild or runChild.
#include "core/request.h"
#include "net/serverconnection.h"
#include "ui/windowconnection.h"

#include <QDialog>
#include <QTimer>
#include <QtTest>

namespace {

struct Window
{
    QDialog dialog;
    QList<QByteArray> frames;
    int openings = 0;
    WindowConnection *connection;

    explicit Window(
        ServerConnection &server, WindowConnection::Take take = WindowConnection::Take::OnFirstShow)
        : connection(new WindowConnection(
            server, &dialog, [this](TCiaBuffer *buffer) { frames.append(buffer->ReceiveStr()); },
            [this] { ++openings; }, take))
    { }
};

} // namespace

class TestWindowConnection : public QObject
{
    Q_OBJECT

private slots:
    void takenOnFirstShowOnly()
    {
        ServerConnection server;
        Window list(server);
        QCOMPARE(list.openings, 0);
        QVERIFY(server.boundBuffer() != list.connection->buffer());

        list.dialog.show();
        QCOMPARE(list.openings, 1);
        QCOMPARE(server.boundBuffer(), list.connection->buffer());

        // A window opened from the list takes the connection over.
        Window child(server);
        child.dialog.show();
        QCOMPARE(server.boundBuffer(), child.connection->buffer());

        // Showing the list again asks nothing and takes nothing.
        list.dialog.hide();
        list.dialog.show();
        QCOMPARE(list.openings, 1);
        QCOMPARE(server.boundBuffer(), child.connection->buffer());

        // After the child closes the list takes the connection back.
        child.dialog.close();
        list.connection->bind();
        QCOMPARE(server.boundBuffer(), list.connection->buffer());
    }

    void framesReachTheBoundWindow()
    {
        ServerConnection server;
        Window list(server);
        list.dialog.show();
        const QByteArray bytes = moheng::encodeFrame("GetGradeListSuccess") + moheng::encodeFrame("x");
        // Split mid-frame: the first frame arrives whole, once.
        list.connection->buffer()->Add(bytes.constData(), 10);
        QVERIFY(list.frames.isEmpty());
        list.connection->buffer()->Add(bytes.constData() + 10, bytes.size() - 10);
        QCOMPARE(list.frames, (QList<QByteArray>{"GetGradeListSuccess", "x"}));
    }

    void takenAtOnceOrOnlyWhenAsked()
    {
        ServerConnection server;
        Window selection(server, WindowConnection::Take::Now);
        QCOMPARE(selection.openings, 1);
        QVERIFY(selection.connection->isBound());
        selection.dialog.show();
        QCOMPARE(selection.openings, 1);

        Window main(server, WindowConnection::Take::WhenAsked);
        main.dialog.show();
        QCOMPARE(main.openings, 0);
        QVERIFY(selection.connection->isBound());
        main.connection->bind();
        QVERIFY(main.connection->isBound());
        QCOMPARE(main.openings, 0);
    }

    void childReturnsTheConnection()
    {
        ServerConnection server;
        Window list(server);
        list.dialog.show();

        // A modal child run by exec: the list holds the connection again as soon as it returns.
        Window child(server);
        QTimer::singleShot(0, &child.dialog, [&] {
            QCOMPARE(server.boundBuffer(), child.connection->buffer());
            child.dialog.accept();
        });
        QCOMPARE(list.connection->execChild(child.dialog), int(QDialog::Accepted));
        QCOMPARE(server.boundBuffer(), list.connection->buffer());

        // A child run some other way (a test hook) likewise.
        Window hooked(server);
        list.connection->runChild([&] {
            hooked.dialog.show();
            QCOMPARE(server.boundBuffer(), hooked.connection->buffer());
        });
        QCOMPARE(server.boundBuffer(), list.connection->buffer());
    }
};

QTEST_MAIN(TestWindowConnection)
#include "test_windowconnection.moc"
