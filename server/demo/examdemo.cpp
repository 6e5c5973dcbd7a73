/*
 * Builds the demo exam: a fixed list of marking-group plans for a math and a Chinese subject, each
 * with drawn handwritten answer images. loadExamDemo renders a pool of images per group. Each
 * image comes from its own seeded random answer text laid on an answer sheet. It then stores the
 * groups and passes the images, keyed by page key, to loadExamSheets and loadSheetDemo, which
 * make, import and cut the examinees' sheets. The seeds depend only on the group and image index,
 * so every load draws the same images.
 */
#include "server/demo/examdemo.h"
#include "server/demo/sheetdemo.h"

#include "server/demo/demodata.h"
#include "server/demo/examsheets.h"
#include "server/demo/handwriting.h"
#include "server/serverlog.h"

#include <QElapsedTimer>
#include <QMap>

#include <random>

namespace moheng::server {

namespace {

// Distinct images per group: enough that neighbouring papers differ, few
// enough that the demo loads in seconds.
constexpr int ImagePool = 20;

// Holds one Mersenne Twister, so all the random choices for one image come from one seeded
// sequence. operator() returns an integer from low to high with both ends included, and pick
// returns the item at a random index.
class Numbers
{
public:
    explicit Numbers(quint32 seed) : m_engine(seed) { }
    int operator()(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_engine); }
    template <typename T> const T &pick(const QList<T> &items)
    {
        return items[(*this)(0, int(items.size()) - 1)];
    }

private:
    std::mt19937 m_engine;
};

QString n(int value)
{
    return QString::number(value);
}

// 第17题, a sequence: how far the answer gets varies from paper to paper.
QString sequenceAnswer(Numbers &random)
{
    // Worked numbers: a1=2 and d=3 give a3=8 and S5=40 in the second line, and "an=3n-1" in the
    // third, since the sign and the size of a1-d are written apart.
    const int a1 = random(1, 5), d = random(2, 4);
    const int a3 = a1 + 2 * d, s5 = 5 * a1 + 10 * d;
    QStringList lines{
        QStringLiteral("解：设等差数列{an}的公差为d，"),
        QStringLiteral("由a3=%1，S5=%2得 a1+2d=%1，5a1+10d=%2，").arg(n(a3), n(s5)),
        QStringLiteral("解得 a1=%1，d=%2，所以 an=%2n%3%4。")
            .arg(n(a1), n(d), a1 - d >= 0 ? QStringLiteral("+") : QStringLiteral("-"), n(std::abs(a1 - d))),
    };
    // About three papers in four go on to the second part; the rest stop after an.
    if (random(0, 3) > 0)
        lines << QStringLiteral("bn=1/(an·an+1)，用裂项相消法求和，")
              << QStringLiteral("Tn=1/%1·(1/%2-1/(%1n+%3))，").arg(n(d), n(a1), n(a1))
              << QStringLiteral("所以 Tn<1/%1。").arg(n(d * a1));
    return lines.join(QLatin1Char('\n'));
}

// 第18题, a triangle.
QString triangleAnswer(Numbers &random)
{
    // a is at least 3, so the range for b, 2 to a-1, is never empty and b stays below a.
    const int a = random(3, 9), b = random(2, a - 1);
    QStringList lines{
        QStringLiteral("解：由正弦定理 a/sinA=b/sinB，"),
        QStringLiteral("得 sinB=%1sinA/%2=%1/%3，因为b<a，B为锐角。").arg(n(b), n(a), n(2 * a)),
    };
    // About two papers in three add the area line.
    if (random(0, 2) > 0)
        lines << QStringLiteral("cosC=-cos(A+B)，S=1/2·ab·sinC=%1√3/4。").arg(n(a * b));
    return lines.join(QLatin1Char('\n'));
}

// 第19题, three sub-questions on one sheet.
QString probabilityAnswer(Numbers &random)
{
    // red runs from 3 to total-3, leaving at least three balls of the other kind. For example,
    // total=10 and red=4 give 12/90 and then 6/45.
    const int total = random(8, 12), red = random(3, total - 3);
    QStringList lines{
        QStringLiteral("(1) P(A)=C(%1,2)/C(%2,2)=%3/%4，")
            .arg(n(red), n(total), n(red * (red - 1)), n(total * (total - 1))),
        QStringLiteral("    所以取到两个红球的概率为 %1/%2。")
            .arg(n(red * (red - 1) / 2), n(total * (total - 1) / 2)),
        QStringLiteral("(2) X的可能取值为0，1，2，"),
        QStringLiteral("    P(X=0)=%1/%2，P(X=1)=%3/%2，列出分布列。")
            .arg(
                n((total - red) * (total - red - 1) / 2), n(total * (total - 1) / 2), n(red * (total - red))),
        QStringLiteral("(3) E(X)=0×P0+1×P1+2×P2=%1/%2。").arg(n(2 * red), n(total)),
    };
    // About one paper in four adds the closing answer line.
    if (random(0, 3) == 0)
        lines << QStringLiteral("    答：数学期望为%1/%2。").arg(n(2 * red), n(total));
    return lines.join(QLatin1Char('\n'));
}

// 第20题, a derivative problem written in three blocks.
QStringList derivativeAnswer(Numbers &random)
{
    // Returns three texts, one per block of its sheet, where the other makers return one text that
    // oneBlock wraps.
    const int a = random(1, 4), b = random(2, 6);
    return {
        QStringLiteral("解：f'(x)=3x²-%1x+%2，\n令f'(x)=0，得x1=%3，x2=%4，\n所以f(x)在(-∞，%3)上单调递增。")
            .arg(n(2 * a * 3), n(b), n(a), n(a + 1)),
        QStringLiteral("当x∈(%1，%2)时，f'(x)<0，f(x)单调递减，\n极大值f(%1)=%3，极小值f(%2)=%4。")
            .arg(n(a), n(a + 1), n(b + a), n(b - a)),
        QStringLiteral("g(x)=f(x)-kx有三个零点，\n等价于 %1<k<%2，\n综上，k的取值范围是(%1，%2)。")
            .arg(n(b - a), n(b + a)),
    };
}

// 第21题, an ellipse, double-marked.
QString ellipseAnswer(Numbers &random)
{
    // a is at least 2, so the range for b, 1 to a-1, is never empty.
    const int a = random(2, 4), b = random(1, a - 1);
    QStringList lines{
        QStringLiteral("解：(1) 由题意 e=c/a，a=%1，b=%2，").arg(n(a), n(b)),
        QStringLiteral("椭圆C的方程为 x²/%1+y²/%2=1。").arg(n(a * a), n(b * b)),
        QStringLiteral("(2) 设直线l：y=kx+m，A(x1，y1)，B(x2，y2)，"),
        QStringLiteral("联立得 (%1k²+%2)x²+%3kmx+%1m²-%4=0，")
            .arg(n(a * a), n(b * b), n(2 * a * a), n(a * a * b * b)),
        QStringLiteral("x1+x2=-%1km/(%2k²+%3)，x1x2=…").arg(n(2 * a * a), n(a * a), n(b * b)),
    };
    if (random(0, 2) > 0)
        lines << QStringLiteral("由OA⊥OB得 x1x2+y1y2=0，") << QStringLiteral("所以原点到直线l的距离为定值。");
    return lines.join(QLatin1Char('\n'));
}

// 语文 第16题, a short reading answer.
QString readingAnswer(Numbers &random)
{
    static const QStringList points{
        QStringLiteral("①运用比喻，把秋天的稻田比作金色的海洋，生动形象。"),
        QStringLiteral("②写出了村民丰收的喜悦，表达了作者对故乡的热爱。"),
        QStringLiteral("③与上文照应，为下文写父亲的离开作铺垫。"),
        QStringLiteral("④语言朴素，细节真实，使人物形象更加饱满。"),
    };
    QStringList lines;
    // Starts at point 0 or 1, and the bound draws a new 0 or 1 at each check, so two or three
    // points in a row are written. From first=1, points 1 and 2 always appear, and point 3 appears
    // only if the third check draws 1.
    const int first = random(0, 1);
    for (int i = first; i < first + 2 + random(0, 1) && i < points.size(); ++i)
        lines << points[i];
    return lines.join(QLatin1Char('\n'));
}

// 语文 作文, in the essay grid.
QString essay(Numbers &random)
{
    static const QStringList openings{
        QStringLiteral("人生的路很长，重要的往往只有几步。"),
        QStringLiteral("有人说，成长是一场漫长的告别。"),
        QStringLiteral("小时候，我总以为远方就在山的那一边。"),
    };
    static const QStringList sentences{
        QStringLiteral("那年夏天，外婆坐在门口的老槐树下，一边摇着蒲扇，一边给我讲她年轻时的故事。"),
        QStringLiteral("我这才明白，所谓坚持，并不是没有犹豫，而是在犹豫之后仍然选择向前。"),
        QStringLiteral("窗外的雨下个不停，教室里只剩下翻动书页的声音。"),
        QStringLiteral("老师在我的作文本上写了一句话：“慢一点，也没关系。”"),
        QStringLiteral("每一次跌倒，都让我更清楚地看见自己脚下的路。"),
        QStringLiteral("时代在变，可是那份对土地的深情从来没有改变。"),
        QStringLiteral("我们这一代人，应当把个人的理想融入国家的发展之中。"),
        QStringLiteral("回头望去，那些曾经以为过不去的坎，早已成了风景。"),
    };
    QStringList paragraphs{random.pick(openings)};
    // Each sentence once, in an order of this paper's own.
    QStringList order = sentences;
    // A Fisher–Yates shuffle: each position, from the end down, swaps with a random position at or
    // before it.
    for (qsizetype i = order.size() - 1; i > 0; --i)
        order.swapItemsAt(i, random(0, int(i)));
    qsizetype next = 0;
    // Fills up to three paragraphs of two or three sentences from the eight shuffled sentences.
    // When 3, 3 and 3 are drawn, the last paragraph gets only two, and no sentence repeats.
    for (int p = 0; p < 3 && next < order.size(); ++p) {
        QString paragraph;
        for (int s = random(2, 3); s > 0 && next < order.size(); --s)
            paragraph += order[next++];
        paragraphs << paragraph;
    }
    return paragraphs.join(QLatin1Char('\n'));
}

// How one group's answers look: the label printed on the sheet, the ruling, and the function that
// makes one text per block.
struct GroupArt
{
    QString label;
    SheetRuling ruling = SheetRuling::Lines;
    QStringList (*text)(Numbers &) = nullptr;
};

template <QString (*Make)(Numbers &)> QStringList oneBlock(Numbers &random)
{
    return {Make(random)};
}

// Reads block heights written as "(400)(400)(400)": splitting at ')' leaves "(400" three times,
// and dropping the first character gives 400, 400, 400. An empty string gives no blocks.
QList<int> parseBlocks(const QString &heights)
{
    QList<int> blocks;
    for (const QString &part : heights.split(QLatin1Char(')'), Qt::SkipEmptyParts))
        blocks << part.mid(1).toInt();
    return blocks;
}

// Every page key in examGroupPlans has an entry here, so loadExamDemo finds a text function for
// each group it renders.
GroupArt artFor(const QString &pageKey)
{
    static const QMap<QString, GroupArt> arts{
        {QStringLiteral("gk26sx17"), {QStringLiteral("17."), SheetRuling::Lines, oneBlock<sequenceAnswer>}},
        {QStringLiteral("gk26sx18"), {QStringLiteral("18."), SheetRuling::Lines, oneBlock<triangleAnswer>}},
        {QStringLiteral("gk26sx19"),
            {QStringLiteral("19."), SheetRuling::Lines, oneBlock<probabilityAnswer>}},
        {QStringLiteral("gk26sx20"), {QStringLiteral("20."), SheetRuling::Lines, derivativeAnswer}},
        {QStringLiteral("gk26sx21"), {QStringLiteral("21."), SheetRuling::Lines, oneBlock<ellipseAnswer>}},
        {QStringLiteral("gk26yw16"), {QStringLiteral("16."), SheetRuling::Lines, oneBlock<readingAnswer>}},
        {QStringLiteral("gk26yw23"), {QStringLiteral("23."), SheetRuling::EssayGrid, oneBlock<essay>}},
    };
    return arts.value(pageKey);
}

// Every plan starts in the exam project, with smart submit on and teacher1 and teacher2 as
// markers; callers then change what differs. width and height are the sheet size passed to the
// renderer.
ExamGroupPlan plan(const QString &subject, const QString &name, const QString &pageKey,
    const QString &maxScore, const QString &step, int width, int height)
{
    ExamGroupPlan p;
    p.group.project = QString::fromUtf8(ExamProject);
    p.group.subject = subject;
    p.group.name = name;
    p.group.pageKey = pageKey;
    p.group.maxScore = maxScore;
    p.group.step = step;
    p.group.smartSubmit = QStringLiteral("T");
    p.width = width;
    p.height = height;
    p.markers = QStringList{QString::fromLatin1(DemoMarkers[0]), QString::fromLatin1(DemoMarkers[1])};
    return p;
}

} // namespace

// Seven groups, five in math and two in Chinese, in this order. A plan's index feeds the image
// seeds, so reordering the plans changes every image.
QList<ExamGroupPlan> examGroupPlans()
{
    const QString math = QStringLiteral("数学");
    const QString chinese = QStringLiteral("语文");
    QList<ExamGroupPlan> plans;
    // A step of 2 that divides the maximum.
    plans << plan(math, QStringLiteral("第17题"), QStringLiteral("gk26sx17"), QStringLiteral("12"),
        QStringLiteral("2"), 2200, 500);
    // A step of 3 that does not divide 10: the client then checks no step.
    plans << plan(math, QStringLiteral("第18题"), QStringLiteral("gk26sx18"), QStringLiteral("10"),
        QStringLiteral("3"), 2000, 300);
    // Three sub-questions, each marked on its own.
    ExamGroupPlan parts = plan(math, QStringLiteral("第19题"), QStringLiteral("gk26sx19"),
        QStringLiteral("12"), QStringLiteral("0"), 2480, 900);
    // Names as the window puts them: "第" NAME "题满分…", NAME "(4分):".
    parts.group.subQuestions = QStringLiteral("<19.1:4><19.2:4><19.3:4>");
    plans << parts;
    // Three blocks for the side-by-side layout; smart submit forbidden.
    ExamGroupPlan blocks = plan(math, QStringLiteral("第20题"), QStringLiteral("gk26sx20"),
        QStringLiteral("12"), QStringLiteral("1"), 2480, 1200);
    blocks.group.blockHeights = QStringLiteral("(400)(400)(400)");
    blocks.group.smartSubmit = QStringLiteral("F");
    plans << blocks;
    // Double marking; marks more than 3 apart go to teacher3.
    ExamGroupPlan twice = plan(math, QStringLiteral("第21题"), QStringLiteral("gk26sx21"),
        QStringLiteral("12"), QStringLiteral("1"), 2480, 700);
    twice.group.doubleMarking = true;
    twice.group.arbitrationGap = 3;
    twice.arbitrators = QStringList{QString::fromLatin1(DemoMarkers[2])};
    plans << twice;
    ExamGroupPlan reading = plan(chinese, QStringLiteral("第16题"), QStringLiteral("gk26yw16"),
        QStringLiteral("6"), QStringLiteral("1"), 2000, 300);
    // The reading question adds teacher3 as a third marker beside the two that plan gives.
    reading.markers << QString::fromLatin1(DemoMarkers[2]);
    plans << reading;
    // The essay: a full page, marked by all three, smart submit forbidden.
    ExamGroupPlan composition = plan(chinese, QStringLiteral("作文"), QStringLiteral("gk26yw23"),
        QStringLiteral("60"), QStringLiteral("1"), 2480, 1200);
    composition.group.smartSubmit = QStringLiteral("F");
    composition.markers << QString::fromLatin1(DemoMarkers[2]);
    plans << composition;
    return plans;
}

int examImagePoolSize(int examinees)
{
    // One image per examinee, up to the pool: 300 examinees share 20 images per group, and 5
    // examinees get 5.
    return std::clamp(examinees, 1, ImagePool);
}

bool loadExamDemo(SeedableStorage &storage, int examinees, QString *error)
{
    // Zero or a negative count is refused before anything is drawn or stored.
    if (examinees < 1) {
        if (error)
            *error = QStringLiteral("the demo exam needs at least one examinee");
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    // Without a font with Chinese glyphs the renderer still draws, so this only warns.
    HandwritingRenderer renderer;
    if (renderer.fontFile().isEmpty())
        qCWarning(lcServer) << "no font with Chinese glyphs found; the demo answers are drawn as strokes";
    const int pool = examImagePoolSize(examinees);
    QList<MarkingGroupSeed> seeds;
    QMap<QString, QList<QImage>> regionImages;
    const QList<ExamGroupPlan> plans = examGroupPlans();
    for (int g = 0; g < plans.size(); ++g) {
        const ExamGroupPlan &p = plans[g];
        const GroupArt art = artFor(p.group.pageKey);
        // operator[] creates the list for this page key, and the images are appended in pool
        // order.
        QList<QImage> &images = regionImages[p.group.pageKey];
        for (int i = 0; i < pool; ++i) {
            // Both the text seed and the sheet seed depend only on g and i; for example, group 2,
            // image 0 seeds the text with 2001.
            Numbers numbers(quint32(1000 * g + i + 1));
            AnswerSheet sheet;
            sheet.width = p.width;
            sheet.height = p.height;
            sheet.label = art.label;
            sheet.blocks = parseBlocks(p.group.blockHeights);
            sheet.ruling = art.ruling;
            sheet.text = art.text(numbers);
            sheet.seed = quint32(7919 * g + 104729 * i + 17);
            const QImage image = renderer.renderPage(sheet).bilevel();
            // A null image stops the whole load before any group is stored.
            if (image.isNull()) {
                if (error)
                    *error = QStringLiteral("could not draw a demo image of %1").arg(p.group.name);
                return false;
            }
            images << image;
        }
        // The groups with their markers; their papers are cut from the
        // sheets, which come through the import path.
        MarkingGroupSeed seed;
        seed.group = p.group;
        seed.markers = p.markers;
        seed.arbitrators = p.arbitrators;
        seeds << seed;
    }
    const qint64 rendered = timer.elapsed();
    // Stores the groups first, then the sheets made from the images, then the sheet demo; the
    // chain stops at the first failure.
    if (!storage.addMarkingGroups(seeds) || !loadExamSheets(storage, examinees, regionImages, error)
        || !loadSheetDemo(storage, examinees, error)) {
        // A message already written by a callee is kept; storage.lastError() fills it only when it
        // is empty.
        if (error && error->isEmpty())
            *error = storage.lastError();
        return false;
    }
    // The second time leaves out rendering: the total elapsed time minus the rendering time.
    qCInfo(lcServer).noquote() << QStringLiteral(
        "demo exam: %1 examinees, %2 groups, answers drawn %3 ms, sheets made, imported and cut %4 ms")
                                      .arg(examinees)
                                      .arg(plans.size())
                                      .arg(rendered)
                                      .arg(timer.elapsed() - rendered);
    return true;
}

} // namespace moheng::server
