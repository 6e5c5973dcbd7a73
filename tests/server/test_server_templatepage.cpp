// The server's reading of a template page: pages written by the shared
// save-all writer (as the question-group window writes them) read back into
// groups with their records, sub-regions, objective blocks and the settings
// the workstation is given; pages the server must refuse, each with its
// reason; the project names on the wire; cutting a region with stacked
// sub-regions.
#include "image/streamall.h"
#include "server/exam/regioncut.h"
#include "server/exam/sheetimport.h"
#include "server/protocol/templatefields.h"
#include "server/protocol/templatepage.h"
#include "support/templatepages.h"

#include <QPainter>
#include <QtTest>

using namespace moheng;
using namespace moheng::server;

namespace {

// Builds a box object whose user data is the record blockRecord produces from the question count
// and answer key; the name is picked by the flag, and if blockRecord yields nothing the user data
// is left empty.
VectorObject block(bool multiple, const QRect &rect, int questions, const QString &key)
{
    VectorObject object;
    object.kind = ObjKind::Box;
    object.left = rect.x();
    object.top = rect.y();
    object.width = rect.width();
    object.height = rect.height();
    object.name = multiple ? QStringLiteral("duoxuan") : QStringLiteral("danxuan");
    BlockInput input;
    input.questions = questions;
    input.answerKey = key;
    object.userData = blockRecord(input, 1).value_or(QByteArray());
    return object;
}

// Encodes the objects onto a blank 1-bit bitmap of the given size, 800 by 1000 by default. On an
// encode failure it only warns, so the returned bytes may be partial or empty and the reader then
// refuses them.
QByteArray page(const QList<VectorObject> &objects, QSize size = QSize(800, 1000))
{
    ImageBitmap bitmap(size.width(), size.height(), PixelFormat::Bit1);
    VectorObjectList list;
    for (const VectorObject &object : objects)
        list.add(object);
    QByteArray out;
    QString error;
    if (!streamall::encode(bitmap, list, out, error))
        qWarning() << error;
    return out;
}

} // namespace

// Exercises the template page reader, the project name helpers and the region cutter through
// QtTest slots; the refusal and name tests are table driven, each case pairing input with what the
// helper must report.
class TestServerTemplatePage : public QObject
{
    Q_OBJECT

private slots:
    void readsGroupsSubRegionsAndBlocks()
    {
        // The page mixes the order of writing: sub-region 2 of group 7 comes before the group and
        // before sub-region 1, so the reader must collect sub-regions after all groups and sort
        // them by their number.
        const QByteArray written = page({
            groupObject(QStringLiteral("17"), QRect(10, 100, 400, 120), QStringLiteral("12")),
            // Written before group 7: a sub-region finds its group anywhere.
            subRegionObject(QStringLiteral("7题子区域2"), QRect(10, 600, 300, 50)),
            groupObject(QStringLiteral("7"), QRect(10, 400, 500, 100), QStringLiteral("5.5"),
                QStringLiteral("{1:2}{2:3.5}")),
            subRegionObject(QStringLiteral("7题子区域1"), QRect(10, 520, 200, 60)),
            block(false, QRect(10, 10, 300, 80), 5, QStringLiteral("<1;A;2><2;;><3;B;2><4;C;2.5><5;D;2>")),
            block(true, QRect(400, 10, 300, 80), 3, QStringLiteral("<6;AC[A(1)C(1)];3><7;;;><8;B;3>")),
            // A box reaching past the page is cut to the page.
            groupObject(QStringLiteral("作文"), QRect(700, 900, 300, 300), QStringLiteral("60")),
        });
        // The golden page: what the shared writer wrote when this test was
        // made. The writer must still write it byte for byte, and the reader
        // read it; it also seeds the fuzz corpus of the reader.
        const QString golden = QStringLiteral(MOHENG_SOURCE_DIR "/tests/server/golden/template_page.mhiv");
        // Setting the variable rewrites the golden file from what the writer produced just now,
        // before the comparison below reads it back.
        if (qEnvironmentVariableIsSet("MOHENG_UPDATE_GOLDEN")) {
            QFile out(golden);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(written);
        }
        QFile file(golden);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(golden));
        const QByteArray bytes = file.readAll();
        // The bytes on disk must equal what the writer produces today, so any change in the
        // writer's output fails here before the reader runs.
        QCOMPARE(bytes, written);
        const auto parsed = parseTemplatePage(bytes);
        QVERIFY2(parsed, qPrintable(parsed.error));
        const TemplatePage &p = *parsed.value;
        QCOMPARE(p.size, QSize(800, 1000));
        // Groups keep the order they were written in: 17, 7, then the essay group; the two
        // sub-region objects are not counted as groups.
        QCOMPARE(p.groups.size(), 3);
        QCOMPARE(p.groups[0].name, QStringLiteral("17"));
        QVERIFY(p.groups[0].subRegions.isEmpty());
        QCOMPARE(p.groups[1].name, QStringLiteral("7"));
        // Sub-regions come out sorted by their number, 1 then 2, even though 2 was written first.
        QCOMPARE(p.groups[1].subRegions, (QList<QRect>{QRect(10, 520, 200, 60), QRect(10, 600, 300, 50)}));
        QCOMPARE(p.groups[1].record.tizu_details, QStringLiteral("{1:2}{2:3.5}"));
        // The box (700, 900, 300, 300) on an 800 by 1000 page is clipped to the page, leaving 100
        // by 100.
        QCOMPARE(p.groups[2].rect, QRect(700, 900, 100, 100));
        // The geometry text lists the group box, then each sub-region in order, as x,y,w,h
        // separated by semicolons; geometryRects parses it back to the same three rectangles.
        QCOMPARE(geometryText(p.groups[1]), QStringLiteral("10,400,500,100;10,520,200,60;10,600,300,50"));
        QCOMPARE(geometryRects(geometryText(p.groups[1])),
            (QList<QRect>{QRect(10, 400, 500, 100), QRect(10, 520, 200, 60), QRect(10, 600, 300, 50)}));

        const GroupSettings settings = groupSettings(p.groups[1]);
        QCOMPARE(settings.maxScore, QStringLiteral("5.5"));
        // The group's step scores written as {n:score} come out to the workstation as <n:score>.
        QCOMPARE(settings.subQuestions, QStringLiteral("<1:2><2:3.5>"));
        // One height per box in stacking order: the group box 100, then sub-regions 60 and 50.
        QCOMPARE(settings.blockHeights, QStringLiteral("(100)(60)(50)"));
        QCOMPARE(settings.smartSubmit, QStringLiteral("T"));

        QCOMPARE(p.blocks.size(), 2);
        QVERIFY(!p.blocks[0].multiple);
        QVERIFY(p.blocks[1].multiple);
        QCOMPARE(p.blocks[0].questions, 5);
        // Full marks sum the scores in the key: 2 + 2 + 2.5 + 2 = 8.5, and question 2 with an
        // empty answer adds nothing. The second block gives 3 + 3 = 6.
        QCOMPARE(p.blocks[0].fullMarks, 8.5);
        QCOMPARE(p.blocks[1].fullMarks, 6.0);
        // The block records come through as they were written.
        QCOMPARE(p.blocks[0].record,
            blockRecord(
                BlockInput{false, {}, 1, 5, 4, QStringLiteral("<1;A;2><2;;><3;B;2><4;C;2.5><5;D;2>")}, 1)
                .value_or(QByteArray()));
    }

    // Each row is bytes the reader must refuse and a fragment that its error text must contain.
    void refusesPagesItCannotTake_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QRect r(10, 10, 100, 50);
        QTest::newRow("not a page") << QByteArray("hello") << QStringLiteral("模板页无法读取");
        // A valid page followed by one extra byte: the reader must not ignore what follows the
        // page.
        QByteArray trailing = page({groupObject("1", r)});
        QTest::newRow("bytes after the page") << trailing + "x" << QStringLiteral("多余的数据");
        QTest::newRow("two groups of one name")
            << page({groupObject("1", r), groupObject("1", r.translated(0, 100))})
            << QStringLiteral("出现了两次");
        // "7题子区域1" must not be taken for group 17's.
        QTest::newRow("sub-region of a missing group") << page(
            {groupObject("17", r), subRegionObject(QStringLiteral("7题子区域1"), r.translated(0, 100))})
                                                       << QStringLiteral("没有对应的题组");
        // The sub-region name ends without its number, so it cannot be ordered or matched.
        QTest::newRow("sub-region without a number")
            << page({groupObject("7", r), subRegionObject(QStringLiteral("7题子区域"), r)})
            << QStringLiteral("名称不对");
        QTest::newRow("sub-region twice")
            << page({groupObject("7", r), subRegionObject(QStringLiteral("7题子区域1"), r),
                   subRegionObject(QStringLiteral("7题子区域1"), r)})
            << QStringLiteral("出现了两次");
        // The box starts at x 900, past the 800-wide page, so nothing of it is left after
        // clipping.
        QTest::newRow("group outside the page")
            << page({groupObject("1", QRect(900, 10, 100, 50))}) << QStringLiteral("不在模板页上");
        QTest::newRow("full marks not a number")
            << page({groupObject("1", r, QStringLiteral("ten"))}) << QStringLiteral("满分");
        QTest::newRow("full marks zero")
            << page({groupObject("1", r, QStringLiteral("0"))}) << QStringLiteral("满分");
        QTest::newRow("name with an ampersand")
            << page({groupObject("1&2", r)}) << QStringLiteral("不能使用的字符");
        // A name of blanks only counts as having no question number.
        QTest::newRow("blank name") << page({groupObject("  ", r)}) << QStringLiteral("没有题号");
        VectorObject broken = groupObject("1", r);
        // Dropping the last byte of the group record leaves a record the reader cannot decode.
        broken.userData.chop(1);
        QTest::newRow("record cut short") << page({broken}) << QStringLiteral("无法读取");
        // Six steps, the first being {1.11:12.25}, together with eight sub-regions 555 high below
        // the group box, give the workstation more than it can show.
        QString manySteps;
        for (int i = 1; i <= 6; ++i)
            manySteps += QStringLiteral("{%1.%1%1:12.25}").arg(i);
        QList<VectorObject> crowded{groupObject("1", r, "73.5", manySteps)};
        for (int i = 1; i <= 8; ++i)
            crowded << subRegionObject(
                QStringLiteral("1题子区域%1").arg(i), QRect(10, 100 + i * 60, 100, 555));
        QTest::newRow("too much for the paper frame") << page(crowded) << QStringLiteral("阅卷端无法显示");
    }

    void refusesPagesItCannotTake()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // The parse result converts to false on refusal and then carries the reason in its error.
        const auto parsed = parseTemplatePage(bytes);
        QVERIFY(!parsed);
        QVERIFY2(parsed.error.contains(reason), qPrintable(parsed.error));
    }

    // Each row pairs a project name as it may arrive with the name once a trailing bracketed grade
    // and surrounding blanks are removed.
    void projectNamesOnTheWire_data()
    {
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("bare");
        QTest::newRow("bare") << "期末联考"
                              << "期末联考";
        QTest::newRow("with grade") << "期末联考(高二)"
                                    << "期末联考";
        QTest::newRow("full-width brackets") << "期末联考（高二）"
                                             << "期末联考";
        QTest::newRow("blanks") << " 期末联考 (高二) "
                                << "期末联考";
        // A bracket that is not at the end of the name is part of the name.
        QTest::newRow("only a bracket at the end counts") << "A(1)B"
                                                          << "A(1)B";
    }

    void projectNamesOnTheWire()
    {
        QFETCH(QString, wire);
        QFETCH(QString, bare);
        QCOMPARE(bareProjectName(wire), bare);
        // Listing a bare name with a grade and stripping it again must give back the bare name.
        QCOMPARE(bareProjectName(listedProjectName(bare, QStringLiteral("高二"))), bare);
    }

    void cutsTheGroupWithSubRegionsStackedBelow()
    {
        // Colour index 0 is white and 1 black; the page starts all white, and the sparse diagonal
        // ink pattern makes a mismatch in any offset show up.
        QImage pageImage(400, 300, QImage::Format_Mono);
        pageImage.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        pageImage.fill(0);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                if ((x * 7 + y * 3) % 11 == 0)
                    pageImage.setPixel(x, y, 1);
        // Widths 200, 100, 100 and heights 50, 30, 20: the cut is as wide as the widest box, 200,
        // and as tall as their sum, 100, with each box placed at x 0 below the one before.
        const QList<QRect> rects{QRect(10, 20, 200, 50), QRect(50, 200, 100, 30), QRect(350, 250, 100, 20)};
        const QImage region = cutRegion(pageImage, rects);
        QCOMPARE(region.size(), QSize(200, 100));
        const auto ink = [](const QImage &image, int x, int y) { return image.pixelIndex(x, y) == 1; };
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 200; ++x)
                QCOMPARE(ink(region, x, y), ink(pageImage, 10 + x, 20 + y));
        // The second box lies at rows 50 to 79 of the cut; columns from 100 on are past its width
        // and must stay white.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x)
                QCOMPARE(ink(region, x, 50 + y), x < 100 && ink(pageImage, 50 + x, 200 + y));
        // The third reaches past the page: the part outside stays white.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 200; ++x)
                QCOMPARE(ink(region, x, 80 + y), x < 50 && ink(pageImage, 350 + x, 250 + y));
    }
};

QTEST_GUILESS_MAIN(TestServerTemplatePage)
#include "test_server_templatepage.moc"
