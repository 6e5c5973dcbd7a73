// The score file window against a scripted server whose file list and
// download replies carry hostile names: every file lands inside the chosen
// folder under its plain name, an existing file is replaced only after
// asking, and a refusal is said instead of showing an empty list.
#include "core/gbk.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "scores/tfrmscorefile.h"
#include "session/appcontext.h"
#include "session/clientsettings.h"
#include "uisupport/scripteddialogs.h"
#include "uisupport/scriptedpeer.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Drives a TFrmScoreFile against a ScriptedPeer, with ScriptedDialogs answering its prompts.
class TestScoreFileNames : public QObject
{
    Q_OBJECT

private slots:
    void hostileNamesStayInTheFolder()
    {
        QTemporaryDir dir;
        // The folder is nested two levels deep so that names climbing upward would land in a or
        // a/b, which the test checks later.
        const QString folder = dir.filePath("a/b/chosen");
        QVERIFY(QDir().mkpath(folder));
        ScriptedPeer peer;
        ServerConnection connection;
        SessionValues session;
        ScriptedDialogs dialogs;
        ClientSettings settings(dir.filePath("client_setting.ini"));
        AppContext context{connection, session, dialogs, settings};
        connection.setAddr("127.0.0.1");
        connection.setPort(QString::number(peer.port()));
        // The connection is made before the window exists, so the window's first request reaches
        // the peer.
        connection.Connect();
        QVERIFY(peer.waitForClient());

        TFrmScoreFile window(context);
        window.show();
        QVERIFY(peer.waitForReceived("setting&getXmList"));
        peer.writeFrame(
            moheng::toGbk("getXmList&success&<xm name=\"期末(高二)\"><subject>数学</subject></xm>"));
        QVERIFY(peer.waitForReceived(moheng::toGbk("setting&getScoreFileList&期末(高二)")));
        // Three names in angle brackets: a backslash path that climbs upward, an absolute path,
        // and a plain name.
        peer.writeFrame(moheng::toGbk("getScoreFileListSuccess<..\\..\\x.xls></etc/x><ok.xls>"));
        QTRY_COMPARE_WITH_TIMEOUT(window.fileList()->count(), 3, 20000);
        // ok.xls exists already: the user keeps it.
        QFile existing(QDir(folder).filePath("ok.xls"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
        existing.close();
        QTest::mouseClick(window.allButton(), Qt::LeftButton);
        // Queues the folder choice and a "no" to the replace question. The single question counted
        // below is about ok.xls.
        dialogs.fileNames.enqueue(folder);
        dialogs.answers.enqueue(false);
        // Clearing the received data keeps the waits below matching only download requests.
        peer.clearReceived();
        QTest::mouseClick(window.downloadButton(), Qt::LeftButton);
        const QList<QByteArray> bodies{"first", "second", "third"};
        const QStringList names{"..\\..\\x.xls", "/etc/x", "ok.xls"};
        // Downloads are requested one at a time in list order. Each reply is the success prefix
        // followed by the body.
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(peer.waitForReceived(moheng::toGbk("setting&downScoreFile&期末(高二)&" + names[i])),
                qPrintable(names[i]));
            peer.writeFrame("downScoreFileSuccess" + bodies[i]);
        }
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.lastText(), QString("成绩文件下载结束!"), 20000);
        // The backslash path reduces to x.xls and /etc/x to x, with names sorted.
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"ok.xls", "x", "x.xls"}));
        // A missing file reads as empty, so the comparison fails instead of aborting.
        const auto read = [&](const QString &name) {
            QFile file(QDir(folder).filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QCOMPARE(read("x.xls"), QByteArray("first"));
        QCOMPARE(read("x"), QByteArray("second"));
        // The refusal kept the old content, so "third" was not written.
        QCOMPARE(read("ok.xls"), QByteArray("keep"));
        QCOMPARE(dialogs.questions.size(), 1);
        // Nothing outside the chosen folder.
        QCOMPARE(QDir(dir.filePath("a")).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(dir.filePath("a/b")).entryList(QDir::Files), QStringList());
        QVERIFY(!QFile::exists(dir.filePath("x.xls")));

        // A refusal is said.
        window.projectCombo()->setEditText("期末(高二)x");
        QVERIFY(peer.waitForReceived(moheng::toGbk("getScoreFileList&期末(高二)x")));
        // The reason text in the failure reply must become the last dialog text.
        peer.writeFrame(moheng::toGbk("getScoreFileList&failure&禁止普通教师下载成绩文件"));
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.lastText(), QString("禁止普通教师下载成绩文件"), 20000);
        connection.Close();
    }
};

QTEST_MAIN(TestScoreFileNames)
#include "test_scorefilenames.moc"
