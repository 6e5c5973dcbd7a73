// Objective scores on a real server over TCP: a template with a single- and
// a multiple-choice block and sheets with recognised choices are imported;
// a manager sets keys in the block records of the page and saves it as the
// question-group window does; every sheet's objective score then equals an
// independent computation here from the recorded choices. Changing one key
// changes exactly the affected examinees' scores, and the audit row names
// who saved the keys and how many examinees changed.
#include "core/blockrecord.h"
#include "core/gbk.h"
#include "image/imagebitmap.h"
#include "image/streamall.h"
#include "server/exam/sheetimport.h"
#include "server/storage/sqlitestorage.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/templatepages.h"
#include "support/wireclient.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

using namespace moheng;

namespace {

const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("期末联考");
const QString Listed = QStringLiteral("期末联考(高二)");
const QString Math = QStringLiteral("数学");

// The choices of six examinees: questions 1-5 single choice, 6-8 multiple.
const QStringList Choices{
    "1:ABCDA;6:AC,B,ABD;",
    "1:ABCDB;6:A,B,AB;",
    "1:A_CDA;6:AC,BC,ABD;",
    "1:BBCDC;6:C,,D;",
    "1:ABCDA;6:ACD,B,AB;",
    "1:AB_D_;6:AC,B,ABD;",
};

// The keys set through the page, and the same rules computed here by hand
// for these choices, question by question.
double expected(const QString &choices, bool changedKey)
{
    const QStringList singleKey{"A", "B", "C", "D", changedKey ? "B" : "A"};
    const QString single = choices.section(';', 0, 0).section(':', 1);
    double total = 0;
    for (int q = 0; q < 5; ++q)
        total += single.mid(q, 1) == singleKey[q] ? 2 : 0;
    const QStringList multi = choices.section(';', 1, 1).section(':', 1).split(',');
    // 6: AC for 4, A or C alone 1; 7: B for 3; 8: ABD for 4, AB 2.
    total += multi[0] == "AC" ? 4 : (multi[0] == "A" || multi[0] == "C") ? 1 : 0;
    total += multi[1] == "B" ? 3 : 0;
    total += multi[2] == "ABD" ? 4 : multi[2] == "AB" ? 2 : 0;
    return total;
}

QByteArray withKeys(const QByteArray &stored, const QString &singleKey, const QString &multiKey)
{
    streamall::Content content;
    QString error;
    if (!streamall::decode(stored, content, error))
        return {};
    VectorObjectList objects;
    for (VectorObject object : content.objects) {
        if (object.name == QLatin1String("danxuan"))
            object.userData = blockrecord::withKeys(object.userData, singleKey, {}).value_or(QByteArray());
        else if (object.name == QLatin1String("duoxuan"))
            object.userData = blockrecord::withKeys(object.userData, multiKey, {}).value_or(QByteArray());
        objects.add(object);
    }
    QByteArray out;
    streamall::encode(content.bitmap, objects, out, error);
    return out;
}

} // namespace

class TestServerObjectiveKeys : public QObject
{
    Q_OBJECT

    ReferenceServer m_server;

    QString db() const { return m_server.databasePath(); }

private slots:
    void keysScoreEverySheet()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        {
            server::SqliteStorage storage;
            QVERIFY2(storage.open(db()), qPrintable(storage.lastError()));
            QList<server::Examinee> examinees;
            QList<server::SheetInput> sheets;
            const QByteArray page = blankTemplatePage();
            for (int e = 0; e < Choices.size(); ++e) {
                server::Examinee examinee;
                examinee.grade = QStringLiteral("高二");
                examinee.examNumber = QString::number(1001 + e);
                examinee.name = QStringLiteral("考生%1").arg(e);
                examinee.school = QStringLiteral("第一中学");
                examinee.className = QStringLiteral("1班");
                examinees << examinee;
                server::SheetInput sheet;
                sheet.examNumber = examinee.examNumber;
                sheet.front = sheet.back = page;
                sheet.choices = Choices[e];
                sheets << sheet;
            }
            QVERIFY(storage.addExaminees(examinees) == server::AddResult::Added);
            QString message;
            const QList<server::BlockInput> blocks{
                {false, QRect(20, 20, 260, 120), 1, 5, 4, {}}, {true, QRect(300, 20, 260, 120), 6, 3, 4, {}}};
            QVERIFY2(server::importTemplate(
                         storage, Project, Math, server::PageSide::Front, page, "blank", blocks, &message),
                qPrintable(message));
            QVERIFY2(server::importSheets(storage, Project, Math, sheets, &message), qPrintable(message));
        }
        auto manager = WireClient::loggedIn(m_server.tcpPort(), "manager1", Password);
        QVERIFY(manager);
        QVERIFY(manager->sendLine({"setting", "getTemplateImage_front", Listed, Math}));
        const QByteArray stored = manager->nextFrame().mid(120);

        const QString multiKey = "<6;AC[A(1)C(1)];4><7;B;3><8;ABD[AB(2)];4>";
        QVERIFY(saveFrontPage(
            *manager, Project, Math, withKeys(stored, "<1;A;2><2;B;2><3;C;2><4;D;2><5;A;2>", multiKey))
                    .startsWith("saving_tizu_front_ok&8&"));
        QMap<QString, double> before = storedObjectiveScores(db(), Project);
        QCOMPARE(before.size(), Choices.size());
        for (int e = 0; e < Choices.size(); ++e)
            QCOMPARE(before.value(QString::number(1001 + e)), expected(Choices[e], false));

        // Question 5's key becomes B: exactly the examinees who marked A or B
        // there change.
        QVERIFY(saveFrontPage(
            *manager, Project, Math, withKeys(stored, "<1;A;2><2;B;2><3;C;2><4;D;2><5;B;2>", multiKey))
                    .startsWith("saving_tizu_front_ok&"));
        const QMap<QString, double> after = storedObjectiveScores(db(), Project);
        int changed = 0;
        for (int e = 0; e < Choices.size(); ++e) {
            const QString number = QString::number(1001 + e);
            QCOMPARE(after.value(number), expected(Choices[e], true));
            const QChar fifth = Choices[e].at(6);
            QCOMPARE(after.value(number) != before.value(number), fifth == 'A' || fifth == 'B');
            changed += after.value(number) != before.value(number);
        }
        QCOMPARE(changed, 4); // 1004 marked C, 1006 nothing
        QCOMPARE(sqliteQuery(db(),
                     "SELECT changed_by || '|' || examinees_changed FROM objective_key_changes ORDER BY id "
                     "DESC LIMIT 1"),
            QString("manager1|%1").arg(changed));

        // Saving the same keys again changes nothing and adds no audit row.
        const QString audits = sqliteQuery(db(), "SELECT count(*) FROM objective_key_changes");
        QVERIFY(saveFrontPage(
            *manager, Project, Math, withKeys(stored, "<1;A;2><2;B;2><3;C;2><4;D;2><5;B;2>", multiKey))
                    .startsWith("saving_tizu_front_ok&"));
        QCOMPARE(storedObjectiveScores(db(), Project), after);
        QCOMPARE(sqliteQuery(db(), "SELECT count(*) FROM objective_key_changes"), audits);
    }

    // A subject whose page has no objective block: saving its template
    // re-scores nothing, leaves nothing pending and records no key change.
    void aSubjectWithoutBlocksLeavesNothingPending()
    {
        const QString english = QStringLiteral("英语");
        {
            server::SqliteStorage storage;
            QVERIFY2(storage.open(db()), qPrintable(storage.lastError()));
            QString message;
            QVERIFY2(server::importTemplate(storage, Project, english, server::PageSide::Front,
                         blankTemplatePage(), "blank", {}, &message),
                qPrintable(message));
            server::SheetInput sheet;
            sheet.examNumber = QStringLiteral("1001");
            sheet.front = sheet.back = blankTemplatePage();
            QVERIFY2(server::importSheets(storage, Project, english, {sheet}, &message), qPrintable(message));
        }
        auto manager = WireClient::loggedIn(m_server.tcpPort(), "manager1", Password);
        QVERIFY(manager);
        QVERIFY(manager->sendLine({"setting", "getTemplateImage_front", Listed, english}));
        const QByteArray stored = manager->nextFrame().mid(120);
        QVERIFY(!stored.isEmpty());
        const QString saved = saveFrontPage(*manager, Project, english, stored);
        QVERIFY2(saved.startsWith("saving_tizu_front_ok&"), qPrintable(saved));
        const QString pending
            = QStringLiteral("SELECT count(*) FROM objective_rescores_pending WHERE subject = '%1'")
                  .arg(english);
        QTRY_COMPARE_WITH_TIMEOUT(sqliteQuery(db(), pending), QStringLiteral("0"), 10000);
        QCOMPARE(sqliteQuery(db(),
                     QStringLiteral(
                         "SELECT group_concat(changed_by || ':' || keys, '|') FROM objective_key_changes"
                         " WHERE subject = '%1'")
                         .arg(english)),
            QString());
    }

    // A key longer than its record slot is refused by the template import,
    // never cut; nothing of that page is stored.
    void importRefusesAKeyThatDoesNotFit()
    {
        server::SqliteStorage storage;
        QVERIFY2(storage.open(db()), qPrintable(storage.lastError()));
        QString key;
        for (int q = 1; q <= 40; ++q)
            key += QStringLiteral("<%1;AB;2.5>").arg(q); // 11-12 bytes a question: past 255
        QString message;
        const QList<server::BlockInput> blocks{
            {false, QRect(20, 20, 260, 120), 1, 5, 4, {}}, {true, QRect(300, 20, 260, 120), 1, 40, 4, key}};
        QVERIFY(!server::importTemplate(
            storage, Project, Math, server::PageSide::Back, blankTemplatePage(), "blank", blocks, &message));
        QVERIFY2(
            message.contains(QStringLiteral("block 2")) && message.contains(QStringLiteral("not imported")),
            qPrintable(message));
        QCOMPARE(
            sqliteQuery(db(),
                QStringLiteral("SELECT count(*) FROM exam_templates WHERE project = '%1' AND side = 'back'")
                    .arg(Project)),
            QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestServerObjectiveKeys)
#include "test_server_objectivekeys.moc"
