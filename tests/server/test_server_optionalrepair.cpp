// The optional-mark repair (选做填涂缺失处理) on the server:
//  - by table: the decisions the repair requests may carry, and the marks a
//    sheet is scored with once a decision applies (多选一 and 多选多 with a
//    priority order);
//  - over TCP against the real server: the optional groups drawn on a
//    template are listed for the key and repair windows, a decision is
//    stored, and exactly the examinees whose sheets lack the mark get the
//    linked key of the decided question, computed here by hand; a decision
//    that names no group or question on the template is refused and changes
//    nothing.
#include "core/blockrecord.h"
#include "core/tizurecord.h"
#include "image/imagebitmap.h"
#include "image/streamall.h"
#include "server/exam/optionalrepair.h"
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
using namespace moheng::server;

Q_DECLARE_METATYPE(moheng::server::RepairKind)

namespace {

const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("期末联考");
const QString Listed = QStringLiteral("期末联考(高二)");
const QString Math = QStringLiteral("数学");

QList<OptionalGroup> twoGroups()
{
    return {optionalGroup("[22][23]", "<22;A><23;B>"), optionalGroup("[24][25]", "<24;C><25;D>")};
}

QList<OptionalGroup> singleGroups()
{
    return {
        optionalGroup("[22]", "<22;A>"), optionalGroup("[23]", "<23;B>"), optionalGroup("[24]", "<24;C>")};
}

// A page with the given groups; the multiple-choice block (questions 6-8)
// keeps its own key and gets one linked key per mark.
QByteArray pageWith(const QByteArray &stored, const QList<VectorObject> &groups, const QString &linked)
{
    streamall::Content content;
    QString error;
    if (!streamall::decode(stored, content, error))
        return {};
    VectorObjectList objects;
    for (VectorObject object : content.objects) {
        if (object.name == QLatin1String("duoxuan"))
            object.userData = blockrecord::withKeys(object.userData, "<6;AC;4><7;B;3><8;ABD;4>", linked)
                                  .value_or(QByteArray());
        if (object.name != QLatin1String("tizu"))
            objects.add(object);
    }
    for (const VectorObject &group : groups)
        objects.add(group);
    QByteArray out;
    streamall::encode(content.bitmap, objects, out, error);
    return out;
}

// Every examinee answered 6: AC, 7: B, 8: D. The block's own key gives 7
// points; the key linked to mark A 4 (only 6 right), to B 3 (only 7), to C
// 4 (only 8: D).
const QString SameChoices = QStringLiteral("6:AC,B,D;");
const QString Linked = QStringLiteral("{<6;AC;4><7;C;3><8;A;4><A>}{<6;B;4><7;B;3><8;A;4><B>}"
                                      "{<6;B;4><7;C;3><8;D;4><C>}");
double scoreFor(const QString &mark)
{
    return mark.isEmpty() ? 7 : 4 - (mark == "B" ? 1 : 0);
}
// The linked key that applies: the first of the block's (A, B, C) on the sheet.
QString firstLinked(const QString &marks)
{
    for (const QString &mark : {"A", "B", "C"}) {
        if (marks.contains(mark))
            return mark;
    }
    return {};
}

} // namespace

class TestServerOptionalRepair : public QObject
{
    Q_OBJECT

    ReferenceServer m_server;

    QString db() const { return m_server.databasePath(); }

private slots:
    void decisions_data()
    {
        QTest::addColumn<bool>("manyOfMany");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("error"); // empty: accepted, encoded back the same
        QTest::newRow("one group") << false << "<[22][23];23>"
                                   << "";
        QTest::newRow("both groups") << false << "<[22][23];22><[24][25];25>"
                                     << "";
        QTest::newRow("no such group") << false << "<[22][26];22>"
                                       << "没有选做题[22][26]";
        QTest::newRow("question not in the group") << false << "<[22][23];24>"
                                                   << "选做题[22][23]没有第24题";
        QTest::newRow("a group twice") << false << "<[22][23];22><[22][23];23>"
                                       << "选做题[22][23]出现了两次";
        QTest::newRow("no items") << false << ""
                                  << "没有需要处理的选做题";
        QTest::newRow("not items") << false << "[22][23];23"
                                   << "处理内容不对";
        QTest::newRow("an item without its question") << false << "<[22][23]>"
                                                      << "处理内容不对: <[22][23]>";
        QTest::newRow("many: priority") << true << "<23><22>"
                                        << "";
        QTest::newRow("many: unknown question") << true << "<27>"
                                                << "没有选做题27";
        QTest::newRow("many: a question twice") << true << "<23><23>"
                                                << "第23题出现了两次";
        QTest::newRow("many: as many as the groups") << true << "<22><23><24>"
                                                     << "多选多的题数应少于选做题数3";
    }
    void decisions()
    {
        QFETCH(bool, manyOfMany);
        QFETCH(QString, items);
        QFETCH(QString, error);
        const auto kind = manyOfMany ? RepairKind::ManyOfMany : RepairKind::OneOfMany;
        const auto decoded = decodeRepairItems(kind, items, manyOfMany ? singleGroups() : twoGroups());
        QCOMPARE(decoded.error, error);
        QCOMPARE(bool(decoded), error.isEmpty());
        if (decoded)
            QCOMPARE(encodeRepairItems(*decoded.value), items);
    }

    void manyOfManyNeedsSingleQuestionGroups()
    {
        QCOMPARE(decodeRepairItems(RepairKind::ManyOfMany, "<22>", twoGroups()).error,
            QString("选做题[22][23]不是多选多的选做题"));
        QVERIFY(optionalGroup("[22]", "").name.isEmpty());
        QVERIFY(optionalGroup("22", "<22;a>").marks == (QList<QPair<QString, QString>>{{"22", "A"}}));
    }

    void effective_data()
    {
        QTest::addColumn<bool>("manyOfMany");
        QTest::addColumn<QString>("items"); // empty: no decision
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("marks");
        QTest::newRow("no decision keeps the sheet's") << false << ""
                                                       << ""
                                                       << "";
        QTest::newRow("a missing mark is credited") << false << "<[22][23];23>"
                                                    << ""
                                                    << "B";
        QTest::newRow("a mark present stays") << false << "<[22][23];23>"
                                              << "A"
                                              << "A";
        QTest::newRow("the other group's mark is not this group's") << false << "<[22][23];23>"
                                                                    << "C"
                                                                    << "CB";
        QTest::newRow("both groups missing") << false << "<[22][23];22><[24][25];25>"
                                             << ""
                                             << "AD";
        QTest::newRow("lower case on the sheet") << false << "<[22][23];23>"
                                                 << "a"
                                                 << "A";
        QTest::newRow("many: none marked takes the priority order") << true << "<23><22>"
                                                                    << ""
                                                                    << "BA";
        QTest::newRow("many: one marked takes the first it lacks") << true << "<23><22>"
                                                                   << "C"
                                                                   << "CB";
        QTest::newRow("many: the first already marked, the next") << true << "<23><22>"
                                                                  << "B"
                                                                  << "BA";
        QTest::newRow("many: enough marks stay") << true << "<23><22>"
                                                 << "AC"
                                                 << "AC";
    }
    void effective()
    {
        QFETCH(bool, manyOfMany);
        QFETCH(QString, items);
        QFETCH(QString, sheet);
        QFETCH(QString, marks);
        const auto groups = manyOfMany ? singleGroups() : twoGroups();
        std::optional<RepairDecision> decision;
        if (!items.isEmpty())
            decision = *decodeRepairItems(
                manyOfMany ? RepairKind::ManyOfMany : RepairKind::OneOfMany, items, groups)
                            .value;
        QCOMPARE(effectiveMarks(sheet, groups, decision), marks);
    }

    void repairOverTcp()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        const QStringList marks{"A", "B", "", "", "C", "AB"};
        {
            SqliteStorage storage;
            QVERIFY2(storage.open(db()), qPrintable(storage.lastError()));
            QList<Examinee> examinees;
            QList<SheetInput> sheets;
            const QByteArray page = blankTemplatePage();
            for (int e = 0; e < marks.size(); ++e) {
                Examinee examinee;
                examinee.grade = QStringLiteral("高二");
                examinee.examNumber = QString::number(2001 + e);
                examinee.name = QStringLiteral("考生%1").arg(e);
                examinee.school = QStringLiteral("第一中学");
                examinee.className = QStringLiteral("1班");
                examinees << examinee;
                SheetInput sheet;
                sheet.examNumber = examinee.examNumber;
                sheet.front = sheet.back = page;
                sheet.choices = SameChoices;
                sheet.optionalMark = marks[e];
                sheets << sheet;
            }
            QVERIFY(storage.addExaminees(examinees) == AddResult::Added);
            QString message;
            QVERIFY2(importTemplate(storage, Project, Math, PageSide::Front, page, "blank",
                         {{true, QRect(20, 600, 260, 120), 6, 3, 4, {}}}, &message),
                qPrintable(message));
            QVERIFY2(importSheets(storage, Project, Math, sheets, &message), qPrintable(message));
        }
        auto manager = WireClient::loggedIn(m_server.tcpPort(), "manager1", Password);
        QVERIFY(manager);
        QCOMPARE(manager->ask({"setting", "getXuanzuoDetailList", Listed, Math}), QString(" "));
        QVERIFY(manager->sendLine({"setting", "getTemplateImage_front", Listed, Math}));
        const QByteArray stored = manager->nextFrame().mid(120);

        // 多选一: one group [22][23], mark A for 22 and B for 23.
        QVERIFY(saveFrontPage(*manager, Project, Math,
            pageWith(stored, {groupObject("[22][23]", QRect(20, 100, 500, 100), "10", {}, "<22;A><23;B>")},
                Linked))
                    .startsWith("saving_tizu_front_ok&"));
        QCOMPARE(
            manager->ask({"setting", "getXuanzuoNameList", Listed, Math}), QString("<[22][23]>{22;A}{23;B}"));
        QCOMPARE(manager->ask({"setting", "getXuanzuoDetailList", Listed, Math}),
            QString("<([22][23])(22:A,23:B)>"));
        QCOMPARE(manager->ask({"setting", "getXuanzuoList", Listed, Math}), QString("<A><B><C>"));
        const QMap<QString, double> before = storedObjectiveScores(db(), Project);
        for (int e = 0; e < marks.size(); ++e)
            QCOMPARE(before.value(QString::number(2001 + e)), scoreFor(firstLinked(marks[e])));

        // A decision naming what is not on the template changes nothing.
        QCOMPARE(manager->ask({"setting", "processXuanzuoEmpty", Listed, Math, "<[22][23];24>"}),
            QString("processXuanzuoEmpty&failure&选做题[22][23]没有第24题"));
        QCOMPARE(sqliteQuery(db(), "SELECT count(*) FROM optional_repairs"), QString("0"));

        QCOMPARE(manager->ask({"setting", "processXuanzuoEmpty", Listed, Math, "<[22][23];23>"}),
            QString("processXuanzuoEmptysuccess"));
        const QMap<QString, double> after = storedObjectiveScores(db(), Project);
        for (int e = 0; e < marks.size(); ++e) {
            const QString number = QString::number(2001 + e);
            const bool lacking = !marks[e].contains('A') && !marks[e].contains('B');
            QCOMPARE(after.value(number), lacking ? scoreFor("B") : before.value(number));
        }
        QCOMPARE(sqliteQuery(db(), "SELECT kind || '|' || items || '|' || decided_by FROM optional_repairs"),
            QString("one|<[22][23];23>|manager1"));
        QCOMPARE(sqliteQuery(db(),
                     "SELECT changed_by || '|' || examinees_changed FROM objective_key_changes ORDER BY id "
                     "DESC LIMIT 1"),
            QString("manager1|3")); // the two without a mark and the one with C
        QCOMPARE(sqliteQuery(db(), "SELECT count(*) FROM objective_rescores_pending"), QString("0"));

        // 多选多: three groups of one question each; answer two of three, 23
        // first. A sheet with one mark gets the first it lacks.
        QVERIFY(saveFrontPage(*manager, Project, Math,
            pageWith(stored,
                {groupObject("[22]", QRect(20, 100, 500, 100), "10", {}, "<22;A>"),
                    groupObject("[23]", QRect(20, 220, 500, 100), "10", {}, "<23;B>"),
                    groupObject("[24]", QRect(20, 340, 500, 100), "10", {}, "<24;C>")},
                Linked))
                    .startsWith("saving_tizu_front_ok&"));
        QCOMPARE(manager->ask({"setting", "getXuanzuoDetailList", Listed, Math}),
            QString("<([22])(22:A)><([23])(23:B)><([24])(24:C)>"));
        // The earlier decision names a group that is gone: it no longer applies.
        QCOMPARE(storedObjectiveScores(db(), Project), before);
        QCOMPARE(manager->ask({"setting", "processDuoXuanzuo", Listed, Math, "<23><22>"}),
            QString("processDuoXuanzuosuccess"));
        // Marks then: A→AB, B→BA, ""→BA, ""→BA, C→CB, AB stays; the first
        // linked key on the sheet in the block's order (A, B, C) applies.
        const QStringList effective{"A", "A", "A", "A", "B", "A"};
        const QMap<QString, double> many = storedObjectiveScores(db(), Project);
        for (int e = 0; e < marks.size(); ++e)
            QCOMPARE(many.value(QString::number(2001 + e)), scoreFor(effective[e]));

        // Rights: a marker may not decide.
        auto marker = WireClient::loggedIn(m_server.tcpPort(), "teacher1", Password);
        QVERIFY(marker);
        QCOMPARE(marker->ask({"setting", "processDuoXuanzuo", Listed, Math, "<22>"}),
            QString("processDuoXuanzuo&failure&没有权限"));
    }
};

QTEST_GUILESS_MAIN(TestServerOptionalRepair)
#include "test_server_optionalrepair.moc"
