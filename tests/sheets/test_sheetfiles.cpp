// Downloads written by the answer-sheet windows: a new file is written, an
// existing one is replaced only when the user agrees, and a write that fails
// is said (so no "下载成功!" follows it) and leaves nothing behind.
#include "sheets/sheetfiles.h"
#include "uisupport/scripteddialogs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace moheng::sheets;

class TestSheetFiles : public QObject
{
    Q_OBJECT

private slots:
    // Columns: whether a file already exists, the replace mode, the scripted answer to the
    // overwrite question, whether "new" should end up in the file, and how many questions may be
    // asked. Replace::Agreed stands for consent already given in a save dialog, so no question is
    // asked even when the file exists.
    void writes_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("replace");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("questions");
        QTest::newRow("new file") << false << int(Replace::Ask) << false << true << 0;
        QTest::newRow("existing, user says no") << true << int(Replace::Ask) << false << false << 1;
        QTest::newRow("existing, user says yes") << true << int(Replace::Ask) << true << true << 1;
        QTest::newRow("existing, chosen in a save dialog")
            << true << int(Replace::Agreed) << false << true << 0;
    }
    void writes()
    {
        QFETCH(bool, existing);
        QFETCH(int, replace);
        QFETCH(bool, answer);
        QFETCH(bool, written);
        QFETCH(int, questions);
        QTemporaryDir dir;
        // A non-ASCII file name, so the path handling is tested with Chinese characters too.
        const QString path = dir.filePath("异常图像.zip");
        if (existing) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        ScriptedDialogs dialogs;
        // One answer is queued in every row, even where no question is expected. The question
        // count below is what shows whether the answer was used.
        dialogs.answers.enqueue(answer);
        QCOMPARE(writeDownload(dialogs, nullptr, path, "new", Replace(replace), "c"), written);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(written ? "new" : "old"));
        QCOMPARE(int(dialogs.questions.size()), questions);
        // Neither a write nor a declined overwrite produces a message. Only a failure does.
        QVERIFY(dialogs.messages.isEmpty());
    }

    void failedWriteIsSaid()
    {
        QTemporaryDir dir;
        // The folder does not exist, so the write must fail. Exactly one message must name the
        // full path, and no file may appear.
        const QString path = dir.filePath("missing-folder/x.xls");
        ScriptedDialogs dialogs;
        QVERIFY(!writeDownload(dialogs, nullptr, path, "data", Replace::Agreed, "网上阅卷系统客户端"));
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.lastText().contains(path));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(TestSheetFiles)
#include "test_sheetfiles.moc"
