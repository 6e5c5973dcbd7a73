// The template page as the client writes it (a group with two sub-regions,
// a group with steps and double marking, an optional-question group, a
// single- and a multiple-choice block) through the view's save-all stream,
// compared byte for byte with the golden file that the server's parser is
// tested against, and read back: image, objects, records.
//
// MOHENG_UPDATE_GOLDEN=1 rewrites the file (after a deliberate change of the
// stream or the records).
#include "core/tizurecord.h"
#include "image/streamall.h"
#include "project/templatefixture.h"
#include "project/templatepage.h"
#include "ui/imageview/imageview.h"

#include <QBuffer>
#include <QFile>
#include <QtTest>

using namespace moheng;

namespace {

// MOHENG_SOURCE_DIR is joined as a literal, so the test reads and rewrites the file in the source
// tree rather than a copy in the build tree.
QString goldenPath()
{
    return QStringLiteral(MOHENG_SOURCE_DIR "/tests/fixtures/template/page_front.mhiv");
}

// The four records belong to the groups in page order: 13, 14, 15:1 and [22][23].
// goldenFileReadsBack compares the decoded records with this same list, so a change here also
// needs a golden rewrite. The step record's 5.5 is its breakdown's sum, 2 + 3.5.
QList<TizuRecord> records()
{
    TizuRecord plain;
    plain.tizu_name = QStringLiteral("13");
    plain.tizu_max_score = QStringLiteral("12");
    plain.tizu_buchang = QStringLiteral("1");
    plain.tizu_zntj = QStringLiteral("T");
    TizuRecord steps;
    steps.tizu_name = QStringLiteral("14");
    steps.tizu_max_score = QStringLiteral("5.5");
    steps.tizu_details = QStringLiteral("{1:2}{2:3.5}");
    steps.tizu_buchang = QStringLiteral("0.5");
    steps.tizu_zntj = QStringLiteral("F");
    TizuRecord doubled;
    doubled.tizu_name = QStringLiteral("15:1");
    doubled.tizu_max_score = QStringLiteral("10");
    doubled.tizu_shuangping = 2;
    doubled.tizu_fencha = 3;
    doubled.tizu_buchang = QStringLiteral("1");
    doubled.tizu_zntj = QStringLiteral("T");
    TizuRecord optional;
    optional.tizu_name = QStringLiteral("[22][23]");
    optional.tizu_max_score = QStringLiteral("10");
    optional.tizu_xuanzuo_str = QStringLiteral("<22;A><23;B>");
    optional.tizu_buchang = QStringLiteral("1");
    optional.tizu_zntj = QStringLiteral("T");
    return {plain, steps, doubled, optional};
}

// The page built through the view as the window builds it.
void buildPage(TImageV &view)
{
    // Objects go into the stream in the order they are added: danxuan, duoxuan, group 13, its two
    // sub-regions, then the other three groups. The name list read back depends on this order.
    view.setBitmap(templateBitmap());
    // Each object is set as the view's pending object with SetObj(-1, …) and then added, the same
    // two calls the window makes.
    const auto add = [&view](const VectorObject &o) {
        view.SetObj(-1, o);
        return view.AddNewObject();
    };
    add(choiceBlock(QRect(100, 100, 500, 250)));
    VectorObject multi = choiceBlock(QRect(640, 100, 500, 250));
    TemplatePage::makeMultiChoice(multi);
    add(multi);
    const QList<QRect> rects{QRect(120, 420, 900, 220), QRect(120, 1220, 900, 240),
        QRect(120, 1480, 440, 200), QRect(600, 1480, 440, 200)};
    const QList<TizuRecord> groups = records();
    for (int i = 0; i < groups.size(); ++i) {
        // The name and marks given to groupBox are replaced, since userData and text are then
        // overwritten from the record.
        VectorObject box = groupBox(QStringLiteral("x"), QStringLiteral("1"), rects.at(i));
        box.userData = *tizurecord::encode(groups.at(i));
        box.text = TemplatePage::groupText(groups.at(i).tizu_name, groups.at(i).tizu_max_score);
        add(box);
        if (i == 0) {
            for (int n = 1; n <= 2; ++n) {
                // The number comes from the view's current objects, so the two passes give 1 and
                // then 2. The boxes sit at y = 420 + 260 × n, that is 680 and 940.
                const int next = TemplatePage::nextSubRegionNumber(view.Objects(), QStringLiteral("13"));
                add(subRegionBox(QStringLiteral("13"), next, QRect(120, 420 + 260 * n, 900, 220)));
            }
        }
    }
}

} // namespace

class TestTemplatePageGolden : public QObject
{
    Q_OBJECT

private slots:
    // With MOHENG_UPDATE_GOLDEN=1 the file is rewritten before the comparison, so the comparison
    // then passes. Otherwise any byte difference fails.
    void writtenAsTheGoldenFile()
    {
        TImageV view;
        buildPage(view);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QVERIFY2(view.SaveToStreamAll(&out), qPrintable(view.lastError()));
        const QByteArray bytes = out.data();
        if (qEnvironmentVariableIntValue("MOHENG_UPDATE_GOLDEN") == 1) {
            QFile file(goldenPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        QFile golden(goldenPath());
        QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(goldenPath()));
        QCOMPARE(bytes, golden.readAll());
    }

    // This decodes the checked-in bytes rather than the page just built, so it still checks the
    // file if the writer changes.
    void goldenFileReadsBack()
    {
        QFile golden(goldenPath());
        QVERIFY(golden.open(QIODevice::ReadOnly));
        const QByteArray bytes = golden.readAll();
        streamall::Content content;
        QString error;
        QVERIFY2(streamall::decode(bytes, content, error), qPrintable(error));
        QCOMPARE(content.bitmap.image(), templateBitmap().image());
        QStringList names;
        for (const VectorObject &o : content.objects)
            names << o.name;
        QCOMPARE(
            names, (QStringList{"danxuan", "duoxuan", "tizu", "zi_tizu", "zi_tizu", "tizu", "tizu", "tizu"}));
        QCOMPARE(content.objects.at(1).brushStyle, Qt::SolidPattern);
        QCOMPARE(content.objects.at(3).text, QStringLiteral("13题子区域1"));
        QCOMPARE(content.objects.at(4).text, QStringLiteral("13题子区域2"));
        QCOMPARE(content.objects.at(2).text, QStringLiteral("题号:13  满分:12"));
        QList<TizuRecord> read;
        for (const VectorObject &o : content.objects) {
            if (o.name != TemplatePage::GroupName)
                continue;
            const auto record = tizurecord::decode(o.userData);
            QVERIFY(record);
            // Each group's userData has the fixed record size, not just something decode accepts.
            QCOMPARE(o.userData.size(), tizurecord::Size);
            read << *record;
        }
        QCOMPARE(read, records());
        // A view loads it back to the same objects.
        TImageV view;
        // The view's own loader must yield the same objects as streamall::decode.
        QVERIFY(view.LoadFromStreamAll(bytes));
        QCOMPARE(view.Objects(), content.objects);
    }
};

// Uses the full QTEST_MAIN, unlike the other test, since a view is built.
QTEST_MAIN(TestTemplatePageGolden)
#include "test_templatepage_golden.moc"
