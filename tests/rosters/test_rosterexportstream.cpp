// The export of the examinee window against a scripted server that sends a
// cut, a corrupt or a good roster stream: a bad stream is reported and no
// file is written; only a written file is reported as a success.
#include "core/gbk.h"
#include "core/request.h"
#include "core/rosterstream.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "rosters/rostermodel.h"
#include "rosters/tformstudentman.h"
#include "session/appcontext.h"
#include "session/clientsettings.h"
#include "uisupport/scripteddialogs.h"
#include "uisupport/scriptedpeer.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// Checks TFormStudentMan's roster export against a ScriptedPeer. The test connects a
// ServerConnection to the peer and answers the grade list and the first student page by hand.
// Then, for a cut, a corrupt and a good roster stream, it clicks the export button with a queued
// file name, answers the export request and checks the message and whether the file exists. Each
// round also answers the reload of the first page and waits for the button to be enabled again
// before the next round starts.
class TestRosterExportStream : public QObject
{
    Q_OBJECT

private slots:
    void badStreamsWriteNothing()
    {
        QTemporaryDir dir;
        ScriptedPeer peer;
        ServerConnection connection;
        SessionValues session;
        ScriptedDialogs dialogs;
        ClientSettings settings(dir.filePath("client_setting.ini"));
        AppContext context{connection, session, dialogs, settings};
        connection.setAddr("127.0.0.1");
        connection.setPort(QString::number(peer.port()));
        connection.Connect();
        QVERIFY(peer.waitForClient());

        TFormStudentMan window(context);
        window.show();
        QVERIFY(peer.waitForReceived("setting&GetGradeList"));
        // One grade, 高一, so selectGrade has exactly one entry to pick.
        peer.writeFrame(moheng::headedPayload("GetGradeListSuccess", moheng::toGbk("<grade>高一</grade>")));
        QTRY_COMPARE(window.gradeList()->topLevelItemCount(), 1);
        window.selectGrade("高一");
        QVERIFY(peer.waitForReceived("GetStudentList&"));
        QByteArray page
            = moheng::headedPayload("GetStudentListSuccess", "<a_c>1</a_c><c_p>1</c_p><end>is_end</end>");
        // The page header is padded with spaces to 100 bytes, then the GBK record list follows;
        // track code 7 is checked as 物生政 below.
        page = page.leftJustified(100, ' ')
            + moheng::toGbk("<kh>1001</kh><st>张三</st><sc>一中</sc><cs>1班</cs><tp>7</tp>");
        peer.writeFrame(page);
        QTRY_COMPARE(window.model()->rowCount(), 1);
        QCOMPARE(window.model()->text(0, TFormStudentMan::TrackColumn), QString("物生政"));

        const QByteArray good
            = *moheng::encodeRosterStream({{"1001", "张三", "一中", "1班", 7, "1场", "1号"}});
        QByteArray corrupt = good;
        // Flipping one byte inside the encoded stream gives the corrupt case; dropping the last 3
        // bytes gives the cut one.
        corrupt[5] = char(corrupt[5] ^ 0x5a);
        const struct
        {
            const char *file;
            QByteArray stream;
            const char *message;
        } cases[] = {
            {"cut.xlsx", good.left(good.size() - 3), "下载全体考生名单失败: 名单数据不完整"},
            {"corrupt.xls", corrupt, "下载全体考生名单失败: 名单数据已损坏"},
            {"good.xlsx", good, "下载全体考生名单成功!"},
        };
        for (const auto &c : cases) {
            // Both logs are cleared per round, so the single message and the awaited request
            // belong to this round.
            dialogs.clear();
            peer.clearReceived();
            dialogs.fileNames.enqueue(dir.filePath(c.file));
            QTest::mouseClick(window.button("导出全体考生名单"), Qt::LeftButton);
            QVERIFY(
                peer.waitForReceived(moheng::toGbk(QStringLiteral("setting&getAllStudentXls&高一&\r\n"))));
            peer.writeFrame(moheng::headedPayload("getAllStudentXlsSuccess", c.stream));
            QTRY_COMPARE(dialogs.messages.size(), 1);
            QCOMPARE(dialogs.lastText(), QString::fromUtf8(c.message));
            // Each case writes to its own file name, so only good.xlsx, and no earlier round's
            // file, can make this true.
            QCOMPARE(QFileInfo::exists(dir.filePath(c.file)), QByteArray(c.file) == "good.xlsx");
            // The first page is asked for again either way.
            QVERIFY(peer.waitForReceived("GetStudentList&"));
            peer.writeFrame(page);
            // The next round can start only once the export button is enabled again.
            QTRY_VERIFY(window.button("导出全体考生名单")->isEnabled());
        }
        connection.Close();
    }
};

QTEST_MAIN(TestRosterExportStream)
#include "test_rosterexportstream.moc"
