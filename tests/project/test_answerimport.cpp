// 导入客观题答案: the rules by tables (the score check, handing answers to
// blocks by question number, the rows that do not fit named), and the real
// window opened by 题组管理's button through the program's window registry,
// reading workbooks that LibreOffice made from CSV fixtures and workbooks our
// own writers made, with the keys read back from the block records.
#include "core/blockrecord.h"
#include "formats/workbook/ooxmlwriter.h"
#include "formats/workbook/workbookreader.h"
#include "formats/workbook/xlswriter.h"
#include "project/answerimport.h"
#include "project/templatefixture.h"
#include "project/tformimportscore.h"
#include "ui/editgrid.h"
#include "ui/imageview/imageview.h"
#include "ui/windowregistry.h"
#include "uisupport/artifacts.h"
#include "uisupport/nextmodal.h"
#include "windows/workingwindows.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace moheng;
using answerkey::Kind;

namespace {

// The two blocks sit in separate bands of the page: the single-choice block from y 100 to 299 and
// the multiple-choice block from y 400 to 599.
const QRect SingleArea(100, 100, 400, 200);
const QRect MultiArea(100, 400, 400, 200);

// The leading argument of blockrecord::make is always 1 here. The rest are the question count, the
// options per question and the first question number, so record(5, 4, 6) covers questions 6 to 10
// with letters ABCD, as the <6;…> to <10;…> keys in the distribute table show.
QByteArray record(int questions, int options, int first)
{
    return blockrecord::make(1, questions, options, first);
}

// A record that does not decode yields the word "unreadable", so the comparison fails with a
// visible value instead of reading an empty result.
QString keyOf(const QByteArray &bytes)
{
    const auto read = blockrecord::decode(bytes);
    return read ? read->xzdescription : QStringLiteral("unreadable");
}

// The page of the window tests: the multiple-choice block first on the page,
// so matching by number is seen not to depend on the order of the objects.
QList<VectorObject> pageObjects()
{
    // This block gets no stored key, so its xzdescription stays empty; windowImports expects that
    // as unchangedMulti whenever an import is refused.
    VectorObject multi = choiceBlock(MultiArea);
    multi.name = QStringLiteral("duoxuan");
    multi.userData = record(5, 4, 6);
    VectorObject single = choiceBlock(SingleArea);
    // The single-choice block carries the stored key <1;A;9>. A refused import must leave that key
    // in place, and windowImports finds this block under the name danxuan.
    single.userData = *blockrecord::withKeys(record(5, 4, 1), "<1;A;9>", {});
    return {multi, single};
}

} // namespace

class TestAnswerImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // This is set only when both converted "swapped" workbooks exist after the LibreOffice runs.
    bool m_converted = false;

private slots:
    // QSKIP in initTestCase skips every case of the class, so without soffice the whole suite is
    // reported as skipped rather than failed.
    void initTestCase()
    {
        // Every fixture converted by LibreOffice in one run per format: it
        // takes seconds to start.
        const QString fixtures = QStringLiteral(MOHENG_SOURCE_DIR "/tests/fixtures/answerkeys");
        // Every CSV fixture is collected and passed to a single soffice run per target format, so
        // the converted files land in m_dir under the same base names.
        QStringList csvs;
        for (const QString &name : QDir(fixtures).entryList({"*.csv"}))
            csvs << QDir(fixtures).filePath(name);
        for (const char *format : {"xls", "xlsx"}) {
            QProcess soffice;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // LibreOffice keeps its user profile under HOME, so pointing HOME into the temporary
            // directory keeps the runs away from the user's own profile.
            env.insert("HOME", m_dir.filePath("home"));
            soffice.setProcessEnvironment(env);
            soffice.start("soffice",
                QStringList{"--headless", "--infilter=CSV:44,34,76,1", "--convert-to", format, "--outdir",
                    m_dir.path()}
                    + csvs);
            // waitForFinished also returns false when soffice cannot be started, so both a missing
            // program and a 120 s timeout lead to the skip.
            if (!soffice.waitForFinished(120000))
                QSKIP("LibreOffice (soffice) does not run here");
        }
        // Only the swapped fixtures are checked, as a sample showing that both conversions
        // produced output.
        m_converted
            = QFile::exists(m_dir.filePath("swapped.xls")) && QFile::exists(m_dir.filePath("swapped.xlsx"));
        QVERIFY(m_converted);
    }

    void scoreCheck_data()
    {
        QTest::addColumn<QStringList>("scores");
        QTest::addColumn<int>("firstBad");
        // firstInvalidScore returns the index of the first bad score, or -1 when there is none. In
        // the second row, index 2 ("2.5.1") is reported even though "2a" at index 3 is also bad.
        QTest::newRow("all good") << QStringList{"2", "2.5", "10.5", "100"} << -1;
        QTest::newRow("2.5.1 third") << QStringList{"2", "2.5", "2.5.1", "2a"} << 2;
        QTest::newRow("empty first") << QStringList{"", "2"} << 0;
    }
    void scoreCheck()
    {
        QFETCH(QStringList, scores);
        QFETCH(int, firstBad);
        // Every row has question 1 and answer A, so only the score column decides the outcome.
        QList<KeyRow> rows;
        for (const QString &score : scores)
            rows << KeyRow{"1", "A", score};
        QCOMPARE(answerimport::firstInvalidScore(rows), firstBad);
    }

    void distribute_data()
    {
        QTest::addColumn<QList<KeyRow>>("rows");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("used");
        QTest::addColumn<QString>("message");
        // Questions 1 to 5 go to the single-choice block and 6 to 7 to the multiple-choice block.
        // Questions 8 to 10, which have no row, are written as empty entries <n;;>; used counts
        // the 7 rows that were placed.
        const QList<KeyRow> seven{{"1", "A", "2"}, {"2", "B", "2"}, {"3", "C", "2"}, {"4", "D", "2"},
            {"5", "A", "2"}, {"6", "BD", "3"}, {"7", "AC", "3"}};
        QTest::newRow("7 rows over two blocks of 5")
            << seven << QStringList{"<1;A;2><2;B;2><3;C;2><4;D;2><5;A;2>", "<6;BD;3><7;AC;3><8;;><9;;><10;;>"}
            << 7 << QString();
        // The rows arrive in reverse order and still land by question number. Every question
        // without a row is written empty, in both blocks.
        QTest::newRow("by number, in any order")
            << QList<KeyRow>{{"7", "AC", "3"}, {"2", "B", "1"}}
            << QStringList{"<1;;><2;B;1><3;;><4;;><5;;>", "<6;;><7;AC;3><8;;><9;;><10;;>"} << 2 << QString();
        QTest::newRow("two letters for single choice, row named") << QList<KeyRow>{{"1", "A", "2"},
            {"2", "AB", "2"}} << QStringList{} << 0 << "第3行:题号2的单选题答案AB只能有一个字母,未导入!";
        QTest::newRow("letter outside the block") << QList<KeyRow>{{"6", "AE", "2"}} << QStringList{} << 0
                                                  << "第2行:题号6的答案AE不是本题的选项(ABCD),未导入!";
        QTest::newRow("no such question") << QList<KeyRow>{{"11", "A", "2"}} << QStringList{} << 0
                                          << "第2行:题号11不是模板上任何客观题的题号,未导入!";
        QTest::newRow("question twice") << QList<KeyRow>{{"1", "A", "2"}, {"1", "B", "2"}} << QStringList{}
                                        << 0 << "第3行:题号1重复,未导入!";
        QTest::newRow("no answer") << QList<KeyRow>{{"1", "", "2"}} << QStringList{} << 0
                                   << "第2行:题号1没有答案,未导入!";
    }
    void distribute()
    {
        QFETCH(QList<KeyRow>, rows);
        QFETCH(QStringList, keys);
        QFETCH(int, used);
        QFETCH(QString, message);
        // There are two blocks with four options each: single choice for questions 1–5 and
        // multiple choice for questions 6–10.
        const QList<KeyBlock> blocks{
            {0, Kind::Single, record(5, 4, 1)}, {1, Kind::Multiple, record(5, 4, 6)}};
        const answerimport::Outcome outcome = answerimport::distribute(rows, blocks);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.used, used);
        QStringList written;
        // The writes are compared in block order as decoded key texts.
        for (const KeyWrite &write : outcome.writes)
            written << keyOf(write.record);
        QCOMPARE(written, keys);
    }

    // Each entry, such as <12;ABCD;10.5>, is 13 or 14 characters long, about 410 for the thirty
    // questions. The import refuses this key as too long and writes nothing rather than a
    // shortened key.
    void keyThatDoesNotFitIsRefused()
    {
        QList<KeyRow> rows;
        for (int q = 1; q <= 30; ++q)
            rows << KeyRow{QString::number(q), "ABCD", "10.5"};
        const QByteArray bytes = record(30, 4, 1);
        const auto outcome = answerimport::distribute(rows, {{0, Kind::Multiple, bytes}});
        QCOMPARE(outcome.message, QStringLiteral("第1个客观题区域(题号1起)的答案过长,未导入!"));
        QVERIFY(outcome.writes.isEmpty());
    }

    void sampleSheetReadsBack()
    {
        // The sample sheet written by writeSample must read back through the same reader as
        // imported files, with sheet name 答案分值 and the single row 1/A/2.
        const QString path = m_dir.filePath("客观题答案样表.xls");
        QString error;
        QVERIFY2(answerimport::writeSample(path, &error), qPrintable(error));
        workbook::WorkbookData book;
        QVERIFY(workbook::readWorkbookFile(path, &book).ok());
        QCOMPARE(book.sheets.front()->name(), QStringLiteral("答案分值"));
        QCOMPARE(answerimport::readSheet(*book.sheets.front()), (QList<KeyRow>{{"1", "A", "2"}}));
    }

    void windowImports_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("singleKey");
        QTest::addColumn<QString>("multiKey");
        // These are the keys pageObjects stores, expected to survive any refused import.
        const QString unchangedSingle = "<1;A;9>";
        const QString unchangedMulti = "";
        // The header cells come in a different column order, and the seven rows still import, for
        // both file formats LibreOffice wrote.
        QTest::newRow("LibreOffice xls, swapped headers") << "swapped.xls"
                                                          << "成功导入7条答案!"
                                                          << "<1;B;2><2;D;2><3;A;2.5><4;C;2><5;D;2>"
                                                          << "<6;AC;4><7;BCD;4><8;;><9;;><10;;>";
        QTest::newRow("LibreOffice xlsx") << "swapped.xlsx"
                                          << "成功导入7条答案!"
                                          << "<1;B;2><2;D;2><3;A;2.5><4;C;2><5;D;2>"
                                          << "<6;AC;4><7;BCD;4><8;;><9;;><10;;>";
        QTest::newRow("bad score 2.5.1")
            << "badscore.xls" << answerimport::ScoreMessage << unchangedSingle << unchangedMulti;
        QTest::newRow("letter outside the block")
            << "outside.xls"
            << "第3行:题号2的答案E不是本题的选项(ABCD),未导入!" << unchangedSingle << unchangedMulti;
        QTest::newRow("no such question")
            << "nosuchquestion.xls"
            << "第3行:题号11不是模板上任何客观题的题号,未导入!" << unchangedSingle << unchangedMulti;
        QTest::newRow("header") << "noheader.xls" << answerimport::HeaderMessage << unchangedSingle
                                << unchangedMulti;
    }
    void windowImports()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFETCH(QString, singleKey);
        QFETCH(QString, multiKey);
        // Registering the working windows lets the 导入客观题答案 button open the real TFormImportScore
        // instead of an empty captioned window.
        WindowRegistry windows;
        registerWorkingWindows(windows);
        TemplateStation s;
        s.children = &windows;
        QVERIFY(s.open());
        QVERIFY(s.load(pageObjects()));
        // The scripted file dialog answers the next open-file request with this fixture path.
        s.dialogs.fileNames.enqueue(m_dir.filePath(file));
        int badRow = -1;
        // The callback runs when TFormImportScore is shown modally. It opens the file, imports it,
        // records the grid's current row while the dialog is still up, and then closes it, which
        // returns control to the button click below.
        onNextModal<TFormImportScore>([&](TFormImportScore *d) {
            d->findChild<QPushButton *>("打开答案")->click();
            d->findChild<QPushButton *>("导入")->click();
            badRow = d->grid()->currentRow();
            if (file == "swapped.xls")
                saveScreenshot(d, "tformimportscore");
            d->findChild<QPushButton *>("关闭")->click();
        });
        s.window->button("导入客观题答案")->click();
        // The first message (after a refused header, 导入 asks for a file).
        QCOMPARE(s.dialogs.texts().value(0), message);
        QCOMPARE(keyOf(s.window->view()->ObjUserData(s.objectsNamed("danxuan").value(0))), singleKey);
        QCOMPARE(keyOf(s.window->view()->ObjUserData(s.objectsNamed("duoxuan").value(0))), multiKey);
        // The page counts as modified exactly when the import succeeded; a refused file must leave
        // it clean.
        QCOMPARE(s.window->page().isModified(), message.startsWith("成功导入"));
        if (file == "badscore.xls")
            QCOMPARE(badRow, 2); // the offending score has the focus
    }

    // The columns are again in swapped order, 分值, 题号, 答案, and the cells mix numbers and text. The
    // read-back shows the number 6 as "6", 2.5 as "2.5", and the answer "db" upper-cased and
    // sorted to "BD".
    void ourOwnWritersReadBack()
    {
        workbook::WorkbookData book;
        workbook::SheetData *sheet = book.addSheet("答案分值");
        sheet->setText(0, 0, "分值");
        sheet->setText(0, 1, "题号");
        sheet->setText(0, 2, "答案");
        sheet->setNumber(1, 0, 2.5);
        sheet->setNumber(1, 1, 6);
        sheet->setText(1, 2, "db");
        // The same book goes through both writers and the shared reader, so each format is checked
        // against one expected row.
        for (const QString &name : {QStringLiteral("ours.xls"), QStringLiteral("ours.xlsx")}) {
            const QString path = m_dir.filePath(name);
            QVERIFY(name.endsWith("xlsx") ? workbook::writeXlsxFile(book, path).ok()
                                          : workbook::writeXlsFile(book, path).ok());
            workbook::WorkbookData read;
            QVERIFY(workbook::readWorkbookFile(path, &read).ok());
            QCOMPARE(answerimport::readSheet(*read.sheets.front()), (QList<KeyRow>{{"6", "BD", "2.5"}}));
        }
    }
};

QTEST_MAIN(TestAnswerImport)
#include "test_answerimport.moc"
