// The template page's rules and the question-group dialogs' rules by tables,
// without widgets or a server: sub-region numbering and matching, the delete
// rules, the block kind change, the modified flag, the template and summary
// replies, the checks of 题组设定, the step and optional-question results,
// the teacher lists and their moves, the school menu.
#include "core/gbk.h"
#include "core/tizurecord.h"
#include "project/templatepage.h"
#include "project/tizusettings.h"

#include <QtTest>

using namespace moheng;
using Rows = QList<QPair<QString, QString>>;
// Registers the pair list as a metatype so that the steps and optional-question tables can hold
// Rows columns and QFETCH can read them back.
Q_DECLARE_METATYPE(Rows)

namespace {

// Builds a group object the way the page stores one. It is a text object named GroupName, its
// userData is an encoded TizuRecord carrying the given name and full marks of 10, and its text is
// groupText for that same pair.
VectorObject group(const QString &name)
{
    VectorObject o;
    o.kind = ObjKind::Text;
    o.name = TemplatePage::GroupName;
    TizuRecord record;
    record.tizu_name = name;
    record.tizu_max_score = QStringLiteral("10");
    o.userData = *tizurecord::encode(record);
    o.text = TemplatePage::groupText(name, QStringLiteral("10"));
    return o;
}

// Builds a bare text object with only kind, name and text set. The tables use it for objective
// blocks such as "danxuan" and for objects whose name and text disagree.
VectorObject named(const QString &name, const QString &text = QString())
{
    VectorObject o;
    o.kind = ObjKind::Text;
    o.name = name;
    o.text = text;
    return o;
}

// Builds a sub-region object, whose number is read from its label text, for example "7题子区域2" for
// sub-region 2 of group 7.
VectorObject sub(const QString &text)
{
    return named(TemplatePage::SubRegionName, text);
}

} // namespace

class TestTemplatePage : public QObject
{
    Q_OBJECT

private slots:
    // The rows show that the result is one above the highest number already used for the group,
    // not one above the count. Only "7题子区域3" gives 4, and 2 before 1 still gives 3. The group part
    // of the label must match whole, so 17's sub-regions never count for 7 and 7's never count for
    // 17.
    void nextSubRegion_data()
    {
        QTest::addColumn<QList<VectorObject>>("objects");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("next");
        QTest::newRow("none: 1") << QList<VectorObject>{group("7")} << "7" << 1;
        QTest::newRow("1 and 2: 3") << QList<VectorObject>{group("7"), sub("7题子区域1"), sub("7题子区域2")}
                                    << "7" << 3;
        QTest::newRow("2 before 1: still 3")
            << QList<VectorObject>{sub("7题子区域2"), sub("7题子区域1")} << "7" << 3;
        QTest::newRow("group 17's are not group 7's")
            << QList<VectorObject>{sub("17题子区域1"), sub("17题子区域5")} << "7" << 1;
        QTest::newRow("group 7's are not group 17's") << QList<VectorObject>{sub("7题子区域4")} << "17" << 1;
        QTest::newRow("a gap: above the highest") << QList<VectorObject>{sub("7题子区域3")} << "7" << 4;
        // A label whose tail is not a number is skipped, so the result falls back to 1.
        QTest::newRow("text without a number is no sub-region")
            << QList<VectorObject>{sub("7题子区域x")} << "7" << 1;
        // The text matches, but the object's name is GroupName rather than SubRegionName, so it is
        // ignored.
        QTest::newRow("only zi_tizu objects count")
            << QList<VectorObject>{named(TemplatePage::GroupName, "7题子区域8")} << "7" << 1;
        // A group name containing a colon is matched as it stands: "12:3" with sub-region 1 gives
        // 2.
        QTest::newRow("round brackets in a name") << QList<VectorObject>{sub("12:3题子区域1")} << "12:3" << 2;
    }
    void nextSubRegion()
    {
        QFETCH(QList<VectorObject>, objects);
        QFETCH(QString, group);
        QFETCH(int, next);
        // nextSubRegionNumber is static and needs only the object list and the group name, so no
        // page object is built.
        QCOMPARE(TemplatePage::nextSubRegionNumber(objects, group), next);
    }

    // The page indexes are: 0 group 7, 1 its sub-region, 2 group 17, 3 a single-choice block, 4
    // group 8. handle is the index the result acts on and is -1 when there is nothing to do.
    // message is empty unless the deletion is refused.
    void deletion_data()
    {
        using Kind = TemplatePage::Deletion::Kind;
        QTest::addColumn<QList<VectorObject>>("objects");
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("handle");
        QTest::addColumn<QString>("message");
        const QList<VectorObject> page{
            group("7"), sub("7题子区域1"), group("17"), named("danxuan"), group("8")};
        // Group 7 is refused while its sub-region at index 1 exists. The handle still points at
        // the group.
        QTest::newRow("group with a sub-region refused")
            << page << QList<int>{0} << int(Kind::Refused) << 0 << "先删除7题子区域";
        QTest::newRow("group 17 is not held back by 7's sub-region")
            << page << QList<int>{2} << int(Kind::RemoveGroup) << 2 << "";
        QTest::newRow("group 8 without sub-regions")
            << page << QList<int>{4} << int(Kind::RemoveGroup) << 4 << "";
        QTest::newRow("sub-region") << page << QList<int>{1} << int(Kind::RemoveSubRegion) << 1 << "";
        // The group at index 0 decides the outcome even though it is listed after the sub-region.
        // The whole selection is refused, with the group's index as the handle.
        QTest::newRow("a group anywhere in the selection decides")
            << page << QList<int>{1, 0} << int(Kind::Refused) << 0 << "先删除7题子区域";
        // Single-choice blocks are never deleted through this rule. Neither they nor an empty
        // selection give a handle.
        QTest::newRow("objective block never") << page << QList<int>{3} << int(Kind::Nothing) << -1 << "";
        QTest::newRow("nothing selected") << page << QList<int>{} << int(Kind::Nothing) << -1 << "";
        // A sub-region whose group object is not on the page is removed like any other.
        QTest::newRow("sub-region of a group gone: still removable")
            << QList<VectorObject>{sub("9题子区域1")} << QList<int>{0} << int(Kind::RemoveSubRegion) << 0
            << "";
    }
    void deletion()
    {
        QFETCH(QList<VectorObject>, objects);
        QFETCH(QList<int>, selection);
        QFETCH(int, kind);
        QFETCH(int, handle);
        QFETCH(QString, message);
        // deletion is static. kind is compared as an int because the table stores it that way.
        const TemplatePage::Deletion d = TemplatePage::deletion(objects, selection);
        QCOMPARE(int(d.kind), kind);
        QCOMPARE(d.handle, handle);
        QCOMPARE(d.message, message);
    }

    // Each row keeps the top-left corner. Only 80 × 40, which is under 100 wide and under 50 high,
    // grows to 100 × 50. 80 × 200, 300 × 20 and 100 × 40 each fall short in just one direction and
    // keep their size.
    void drawnGroupRect_data()
    {
        QTest::addColumn<QRect>("drawn");
        QTest::addColumn<QSize>("size");
        QTest::newRow("80 x 200 kept") << QRect(10, 10, 80, 200) << QSize(80, 200);
        QTest::newRow("80 x 40 grows") << QRect(10, 10, 80, 40) << QSize(100, 50);
        QTest::newRow("300 x 20 kept") << QRect(0, 0, 300, 20) << QSize(300, 20);
        QTest::newRow("100 x 40 kept") << QRect(0, 0, 100, 40) << QSize(100, 40);
    }
    void drawnGroupRect()
    {
        QFETCH(QRect, drawn);
        QFETCH(QSize, size);
        // Position and size are compared apart, so a failure shows which one changed.
        const QRect r = TemplatePage::drawnGroupRect(drawn);
        QCOMPARE(r.topLeft(), drawn.topLeft());
        QCOMPARE(r.size(), size);
    }

    // makeMultiChoice renames "danxuan" to "duoxuan", sets a solid brush in that colour and
    // returns true. It returns false for an object that is already multi-choice and for a group.
    // objectiveBlockCount counts both block kinds but not the group, so the list {duoxuan,
    // danxuan, group} gives 2.
    void blockKind()
    {
        VectorObject single = named("danxuan");
        QVERIFY(TemplatePage::makeMultiChoice(single));
        QCOMPARE(single.name, QStringLiteral("duoxuan"));
        QCOMPARE(single.brushStyle, Qt::SolidPattern);
        // 14729408 = 0xE0C0C0, blue-green-red.
        QCOMPARE(single.brushColor, QColor(0xC0, 0xC0, 0xE0));
        QVERIFY(!TemplatePage::makeMultiChoice(single)); // no way back, no second change
        VectorObject g = group("1");
        QVERIFY(!TemplatePage::makeMultiChoice(g));
        QCOMPARE(TemplatePage::objectiveBlockCount({single, named("danxuan"), g}), 2);
    }

    // The modified flag: set by edits, cleared only by a save the server
    // confirmed, and not even then when the page changed during the save.
    void modifiedFlag_data()
    {
        // Each letter is one call on the page: L loaded, E markModified, S saveStarted, O
        // saveSucceeded, D discardChanges. The flag is read after the last letter. In "LESEO" the
        // edit made after S keeps the flag set although the confirmation follows.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("modified");
        QTest::newRow("loaded") << "L" << false;
        QTest::newRow("edited") << "LE" << true;
        QTest::newRow("save sent, no answer") << "LES" << true;
        QTest::newRow("save confirmed") << "LESO" << false;
        QTest::newRow("edited while saving") << "LESEO" << true;
        QTest::newRow("discarded") << "LED" << false;
        QTest::newRow("load clears") << "LEL" << false;
    }
    // A fresh page per row means no flag carries over between rows. Letters outside the switch
    // would be ignored.
    void modifiedFlag()
    {
        QFETCH(QString, steps);
        QFETCH(bool, modified);
        TemplatePage page;
        for (const QChar step : steps) {
            switch (step.toLatin1()) {
            case 'L':
                // The project, subject and side passed to loaded do not affect the flag.
                page.loaded("P", "S", PageSide::Front);
                break;
            case 'E':
                page.markModified();
                break;
            case 'S':
                page.saveStarted();
                break;
            case 'O':
                page.saveSucceeded();
                break;
            case 'D':
                page.discardChanges();
                break;
            }
        }
        QCOMPARE(page.isModified(), modified);
    }

    // A page frame is a 40-byte GBK header padded with spaces, then an 80-byte GBK
    // "project&subject" field padded with spaces, then the image stream. The rows show the names
    // are trimmed, " P & S " giving P and S. A field without '&' gives empty names, and nothing
    // after byte 120 gives an empty stream.
    void templateReply_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QByteArray>("stream");
        // Pads by bytes after GBK encoding, so each Chinese character uses two of the w bytes.
        const auto pad = [](const QString &t, int w) {
            QByteArray b = toGbk(t);
            return b + QByteArray(w - b.size(), ' ');
        };
        QTest::newRow("front") << pad("getTemplateFrontImagesuccess", 40) + pad("期末(高二)&数学", 80)
                + "MHIV.." << int(TemplateReply::Kind::Page)
                               << int(PageSide::Front) << "期末(高二)"
                               << "数学" << QByteArray("MHIV..");
        QTest::newRow("back") << pad("getTemplateBackImagesuccess", 40) + pad(" P & S ", 80) + "x"
                              << int(TemplateReply::Kind::Page) << int(PageSide::Back) << "P"
                              << "S" << QByteArray("x");
        QTest::newRow("no names") << pad("getTemplateBackImagesuccess", 40) + pad("PS", 80)
                                  << int(TemplateReply::Kind::Page) << int(PageSide::Back) << ""
                                  << "" << QByteArray();
        // The exact not-exist reply gives NotExist. A text reply such as the project list gives
        // Other.
        QTest::newRow("not there") << QByteArray("getTemplateImageIsNotExist")
                                   << int(TemplateReply::Kind::NotExist) << 0 << ""
                                   << "" << QByteArray();
        QTest::newRow("text") << QByteArray("getXmList&success&") << int(TemplateReply::Kind::Other) << 0
                              << ""
                              << "" << QByteArray();
    }
    void templateReply()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, kind);
        QFETCH(int, side);
        QFETCH(QString, project);
        QFETCH(QString, subject);
        QFETCH(QByteArray, stream);
        const TemplateReply r = TemplatePage::readTemplateReply(frame);
        QCOMPARE(int(r.kind), kind);
        // For replies that are not pages only the kind is checked, since side, names and stream
        // carry nothing there.
        if (r.kind != TemplateReply::Kind::Page)
            return;
        QCOMPARE(int(r.side), side);
        QCOMPARE(r.project, project);
        QCOMPARE(r.subject, subject);
        QCOMPARE(r.stream, stream);
    }

    // The fields are the reply tag, choice count, choice marks, subjective count and subjective
    // marks. The whole-paper total is the sum of the two marks: 40 + 110 = 150. Empty fields count
    // as 0, so 0 + 7.5 = 7.5. Lines are separated by "\r".
    void summary_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message");
        QTest::newRow("40 and 110")
            << QStringList{"saving_tizu_front_ok", "20", "40", "8", "110"}
            << " 保存成功!\r\r【选择题】:数量20   满分40\r【主观题】:数量8   满分110\r【全  卷】:满分150";
        QTest::newRow("empty counts and marks are 0")
            << QStringList{"saving_tizu_front_ok", "", "", "3", "7.5"}
            << " 保存成功!\r\r【选择题】:数量0   满分0\r【主观题】:数量3   满分7.5\r【全  卷】:满分7.5";
        // Four fields are one short of a summary, so no message is given.
        QTest::newRow("four fields: none") << QStringList{"saving_tizu_front_ok", "1", "2", "3"} << "";
    }
    void summary()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        // saveSummary returns an optional. value_or maps "none" to an empty string so that row
        // compares with "".
        QCOMPARE(TemplatePage::saveSummary(fields).value_or(QString()), message);
    }

    // projectNames gives each xm name in order, including one without subjects. subjectsOf needs
    // the whole name, so "期", a prefix of both projects, gives nothing. A project without subject
    // tags also gives nothing. Brackets inside a name are kept.
    void projectList()
    {
        const QString list
            = QStringLiteral("<xm name=\"期中(高一)\"><subject>语文</subject><subject>数学</subject></xm>"
                             "<xm name=\"期末\"><subject>英语</subject></xm><xm name=\"空\"></xm>");
        QCOMPARE(TemplatePage::projectNames(list), (QStringList{"期中(高一)", "期末", "空"}));
        QCOMPARE(TemplatePage::subjectsOf(list, "期中(高一)"), (QStringList{"语文", "数学"}));
        QCOMPARE(TemplatePage::subjectsOf(list, "期末"), QStringList{"英语"});
        QCOMPARE(TemplatePage::subjectsOf(list, "期"), QStringList{});
        QCOMPARE(TemplatePage::subjectsOf(list, "空"), QStringList{});
    }

    // The inputs are the question number, full marks, step, optional and double-marking flags, and
    // the score gap. The outputs are the message, empty when accepted, and the step as the checks
    // leave it.
    void entryChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("maxScore");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("optional");
        QTest::addColumn<bool>("doubleMarking");
        QTest::addColumn<QString>("gap");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stepAfter");
        const QString bad = QStringLiteral("试题题号发现违法字符!");
        QTest::newRow("empty name") << " "
                                    << "10"
                                    << "1" << false << false << ""
                                    << "请输入试题题号!"
                                    << "1";
        // Round brackets and underscores are refused. Square brackets pass only for an
        // optional-question group, and a colon always passes.
        QTest::newRow("12(1) refused") << "12(1)"
                                       << "10"
                                       << "1" << false << false << "" << bad << "1";
        QTest::newRow("[22][23] refused when not optional") << "[22][23]"
                                                            << "10"
                                                            << "1" << false << false << "" << bad << "1";
        QTest::newRow("[22][23] accepted when optional") << "[22][23]"
                                                         << "10"
                                                         << "1" << true << false << ""
                                                         << ""
                                                         << "1";
        QTest::newRow("12:3 accepted") << "12:3"
                                       << "10"
                                       << "1" << false << false << ""
                                       << ""
                                       << "1";
        QTest::newRow("underscore refused") << "1_2"
                                            << "10"
                                            << "1" << false << false << "" << bad << "1";
        // 33 copies of the same character pass and 34 fail, which fixes the length limit at that
        // boundary.
        QTest::newRow("34 Chinese characters too long") << QString(34, QChar(0x9898)) << "10"
                                                        << "1" << false << false << ""
                                                        << "试题题号过长!"
                                                        << "1";
        QTest::newRow("33 Chinese characters fit") << QString(33, QChar(0x9898)) << "10"
                                                   << "1" << false << false << ""
                                                   << ""
                                                   << "1";
        QTest::newRow("no full marks") << "1"
                                       << ""
                                       << "1" << false << false << ""
                                       << "请输入最大分值!"
                                       << "1";
        QTest::newRow("zero full marks") << "1"
                                         << "0"
                                         << "1" << false << false << ""
                                         << "分值不能小于等于零!"
                                         << "1";
        // A step of 3 on 10 marks is replaced by 0 with no message. 2.5, which goes into 10
        // exactly four times, is kept, and 0 stays 0.
        QTest::newRow("10 step 3: step 0") << "1"
                                           << "10"
                                           << "3" << false << false << ""
                                           << ""
                                           << "0";
        QTest::newRow("10 step 2.5 kept") << "1"
                                          << "10"
                                          << "2.5" << false << false << ""
                                          << ""
                                          << "2.5";
        QTest::newRow("step 0 kept") << "1"
                                     << "10"
                                     << "0" << false << false << ""
                                     << ""
                                     << "0";
        // With double marking a gap equal to the full marks, 10, passes. 11 and an empty gap are
        // refused.
        QTest::newRow("double 10 gap 10") << "1"
                                          << "10"
                                          << "1" << false << true << "10"
                                          << ""
                                          << "1";
        QTest::newRow("double 10 gap 11") << "1"
                                          << "10"
                                          << "1" << false << true << "11"
                                          << "请输入正确的分差"
                                          << "1";
        QTest::newRow("double gap empty") << "1"
                                          << "10"
                                          << "1" << false << true << ""
                                          << "请输入正确的分差"
                                          << "1";
        // Refused although the gap of 1 is below 7.5. The step 0.5 is still returned unchanged
        // alongside the message.
        QTest::newRow("double with 7.5 full marks") << "1"
                                                    << "7.5"
                                                    << "0.5" << false << true << "1"
                                                    << "请输入正确的分差"
                                                    << "0.5";
    }
    void entryChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, maxScore);
        QFETCH(QString, step);
        QFETCH(bool, optional);
        QFETCH(bool, doubleMarking);
        QFETCH(QString, gap);
        QFETCH(QString, message);
        QFETCH(QString, stepAfter);
        // The brace list fills the check's input struct in field order, so it must follow name,
        // marks, step, optional, double marking, gap.
        const TizuCheck check = tizurules::checkEntry({name, maxScore, step, optional, doubleMarking, gap});
        QCOMPARE(check.message, message);
        QCOMPARE(check.step, stepAfter);
    }

    // The rows drop a trailing letter and a second decimal point, and keep an empty entry empty.
    void numberBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("number") << "12.5"
                                << "12.5";
        QTest::newRow("letter dropped") << "12a"
                                        << "12";
        QTest::newRow("second point dropped") << "1.2."
                                              << "1.2";
        QTest::newRow("empty") << ""
                               << "";
    }
    void numberBox()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(tizurules::numberBoxText(typed), kept);
    }

    // Each row is a step number and its score. With two or more valid rows, details joins
    // "{number:score}" per row, total is the sum (2 + 3.5 = 5.5) and count is the number of rows.
    // A single row gives no breakdown at all. The error rows leave every result empty.
    void steps_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("count");
        QTest::newRow("1:2 and 2:3.5") << Rows{{"1", "2"}, {"2", "3.5"}} << ""
                                       << "{1:2}{2:3.5}"
                                       << "5.5" << 2;
        QTest::newRow("one row: no breakdown") << Rows{{"1", "4"}} << ""
                                               << ""
                                               << "" << 0;
        QTest::newRow("a score never filled") << Rows{{"1", "2"}, {"2", QString()}} << "请完善相关信息!"
                                              << ""
                                              << "" << 0;
        QTest::newRow("a score 1.2.3 is no number") << Rows{{"1", "2"}, {"2", "1.2.3"}} << "分值必须是数字!"
                                                    << ""
                                                    << "" << 0;
        // A lone point is rejected as a number, like "1.2.3", even though the number box would
        // accept both while typing.
        QTest::newRow("a score . is no number") << Rows{{"1", "."}, {"2", "1"}} << "分值必须是数字!"
                                                << ""
                                                << "" << 0;
        // A colon in a step number is refused, since ':' separates number and score inside
        // details.
        QTest::newRow("a colon in a step number") << Rows{{"1:", "2"}, {"2", "1"}} << "题号发现违法字符!"
                                                  << ""
                                                  << "" << 0;
    }
    void steps()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, message);
        QFETCH(QString, details);
        QFETCH(QString, total);
        QFETCH(int, count);
        const auto r = tizurules::steps(rows);
        QCOMPARE(r.message, message);
        QCOMPARE(r.details, details);
        QCOMPARE(r.total, total);
        QCOMPARE(r.count, count);
        // When a breakdown is produced, stepPairs must parse details back into exactly the rows it
        // came from.
        if (message.isEmpty() && !details.isEmpty())
            QCOMPARE(tizurules::stepPairs(details), rows);
    }

    // Each row is a question number and its scan mark. name is "[question]" per row and mapping is
    // "<question;mark>" per row, both in row order. A repeated mark, a repeated question (compared
    // without case, so "a" equals "A") and an unfilled mark are each refused with empty results.
    void optionalQuestions_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mapping");
        QTest::newRow("22/A") << Rows{{"22", "A"}} << ""
                              << "[22]"
                              << "<22;A>";
        QTest::newRow("22/A 23/B") << Rows{{"22", "A"}, {"23", "B"}} << ""
                                   << "[22][23]"
                                   << "<22;A><23;B>";
        QTest::newRow("same mark") << Rows{{"22", "A"}, {"23", "A"}} << "对应扫描选做题号重复"
                                   << ""
                                   << "";
        QTest::newRow("same question") << Rows{{"22", "A"}, {"22", "B"}} << "题号重复"
                                       << ""
                                       << "";
        QTest::newRow("same question other case") << Rows{{"a", "A"}, {"A", "B"}} << "题号重复"
                                                  << ""
                                                  << "";
        QTest::newRow("unfilled") << Rows{{"22", QString()}} << "请完善相关信息!"
                                  << ""
                                  << "";
        // Three 21-character numbers give a name of 3 × (21 + 2) = 69 characters, which is refused
        // as too long.
        QTest::newRow("too long for the name slot")
            << Rows{{QString(21, '1'), "A"}, {QString(21, '2'), "B"}, {QString(21, '3'), "C"}}
            << "选做题题号过长!"
            << ""
            << "";
    }
    void optionalQuestions()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, message);
        QFETCH(QString, name);
        QFETCH(QString, mapping);
        const auto r = tizurules::optionalQuestions(rows);
        QCOMPARE(r.message, message);
        QCOMPARE(r.name, name);
        QCOMPARE(r.mapping, mapping);
    }

    // teacherNames splits on '&', drops empty and blank entries and trims the rest. A trailing '&'
    // leaves no empty name, and "b \r\n" becomes "b".
    void teacherLists_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("trailing &") << "a&b&" << QStringList{"a", "b"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks dropped, last trimmed") << "a& &b \r\n" << QStringList{"a", "b"};
    }
    void teacherLists()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, names);
        QCOMPARE(tizurules::teacherNames(body), names);
    }

    void groupTeachers()
    {
        // The fields are all, then markers. With markers empty, the group's teachers become the
        // markers and those names leave all.
        tizurules::TeacherLists empty{{"a", "b", "c"}, {}};
        tizurules::applyGroupTeachers(empty, {"b"});
        QCOMPARE(empty.markers, QStringList{"b"});
        QCOMPARE(empty.all, (QStringList{"a", "c"}));
        // Entries already on the right are kept, and still leave the left.
        tizurules::TeacherLists held{{"a", "b", "c"}, {"c"}};
        tizurules::applyGroupTeachers(held, {"b"});
        QCOMPARE(held.markers, QStringList{"c"});
        QCOMPARE(held.all, (QStringList{"a", "b"}));
    }

    // moveEntries takes the source list, the selected rows, the target list, the row dropped onto
    // (-1 for empty space) and whether source and target are one list. selectRow is where the
    // first moved entry lands, or -1.
    void moves_data()
    {
        QTest::addColumn<QStringList>("source");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QStringList>("target");
        QTest::addColumn<int>("dropRow");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QStringList>("sourceAfter");
        QTest::addColumn<QStringList>("targetAfter");
        QTest::addColumn<int>("selected");
        const QStringList left{"a", "b", "c", "d"};
        const QStringList right{"x", "y", "z"};
        // Rows {3, 1} are moved in list order, b then d. They go in before "z", the entry at drop
        // row 2, and b at index 2 is selected.
        QTest::newRow("two onto the third entry")
            << left << QList<int>{3, 1} << right << 2 << false << QStringList{"a", "c"}
            << QStringList{"x", "y", "b", "d", "z"} << 2;
        // Dropping on empty space appends to the target and selects nothing.
        QTest::newRow("onto empty space")
            << left << QList<int>{0} << right << -1 << false << QStringList{"b", "c", "d"}
            << QStringList{"x", "y", "z", "a"} << -1;
        // Within one list, source and target both come back as the reordered list. d, moved onto
        // row 1, goes before b.
        QTest::newRow("reorder within a list")
            << left << QList<int>{3} << left << 1 << true << QStringList{"a", "d", "b", "c"}
            << QStringList{"a", "d", "b", "c"} << 1;
        // Moving a down onto row 2 (c) puts it before c. After a leaves index 0, that position is
        // index 1, which is selected.
        QTest::newRow("down within a list")
            << left << QList<int>{0} << left << 2 << true << QStringList{"b", "a", "c", "d"}
            << QStringList{"b", "a", "c", "d"} << 1;
        // Dropping a row onto itself, or moving no rows, leaves both lists unchanged with no
        // selection.
        QTest::newRow("onto itself: nothing")
            << left << QList<int>{1} << left << 1 << true << left << left << -1;
        QTest::newRow("nothing selected")
            << left << QList<int>{} << right << 0 << false << left << right << -1;
    }
    void moves()
    {
        QFETCH(QStringList, source);
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, target);
        QFETCH(int, dropRow);
        QFETCH(bool, same);
        QFETCH(QStringList, sourceAfter);
        QFETCH(QStringList, targetAfter);
        QFETCH(int, selected);
        const auto m = tizurules::moveEntries(source, rows, target, dropRow, same);
        QCOMPARE(m.source, sourceAfter);
        QCOMPARE(m.target, targetAfter);
        QCOMPARE(m.selectRow, selected);
    }

    // Attributes are unquoted. The rows show that a school with an empty name and one without
    // grades (二中) are left out, leaving 2 schools. A grade without subjects is kept, as 三中's 高一
    // shows.
    void schoolMenu()
    {
        const QString body = QStringLiteral(
            "<school name=一中><grade name=高二><subject>数学</subject><subject>语文</subject>"
            "</grade><grade name=高三><subject>英语</subject></grade></school>"
            "<school name=></school><school name=二中></school>"
            "<school name=三中><grade name=高一></grade></school>");
        const auto menu = tizurules::schoolMenu(body);
        QCOMPARE(menu.size(), 2);
        QCOMPARE(menu.at(0).name, QStringLiteral("一中"));
        QCOMPARE(menu.at(0).grades.size(), 2);
        QCOMPARE(menu.at(0).grades.at(0).subjects, (QStringList{"数学", "语文"}));
        QCOMPARE(menu.at(0).grades.at(1).name, QStringLiteral("高三"));
        QCOMPARE(menu.at(1).name, QStringLiteral("三中"));
        QVERIFY(menu.at(1).grades.at(0).subjects.isEmpty());
    }
};

// Runs without a GUI application, as no widgets are made. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestTemplatePage)
#include "test_templatepage.moc"
