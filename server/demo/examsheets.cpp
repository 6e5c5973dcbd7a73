/*
 * Builds the demo exam as scanned input and stores it through the import path. loadExamSheets
 * first adds the examinees, then works subject by subject. It renders the front and back template
 * pages (title, examinee box, objective blocks with bubbles), stamps each group's empty ruled
 * frame at the place examGroupPlace gives it, and imports each page with the group boxes from
 * groupObjects. It then builds a pool of filled sheets from those blanks, pasting answer images
 * and filling bubbles, and hands each examinee the pool sheet e % pool. The first failure stops
 * everything and writes a message into error.
 */
#include "server/demo/examsheets.h"

#include "core/tizurecord.h"
#include "image/imagebitmap.h"
#include "image/tiffcodec.h"
#include "server/demo/examdemo.h"
#include "server/demo/handwriting.h"
#include "server/exam/sheetimport.h"

#include <QMap>
#include <QRegularExpression>

namespace moheng::server {

namespace {

// Page size in pixels. Templates and sheets are made at this size, so the place rectangles below
// are in the same coordinates.
constexpr int PageWidth = 2480;
constexpr int PageHeight = 3508;
// Vertical pitch of one objective question. Block heights, bubble positions and question-number
// baselines all derive from it, so changing it moves all three together.
constexpr int RowHeight = 60;
// Indexed by option number 0..3; every block is built with options = 4, so the index never runs
// past D.
const QStringList Letters{"A", "B", "C", "D"};

// Front-only data: the objective blocks are passed to importTemplate only for the front side.
struct SubjectLayout
{
    QString subject;
    QList<BlockInput> blocks; // on the front
};

// Builds each subject's objective blocks with their answer keys, in the same coordinates the
// templates and sheets use.
QList<SubjectLayout> subjectLayouts()
{
    // Block height is questions * RowHeight + 40, e.g. 8 questions give 520 pixels. Each key entry
    // is "<question;answer;score>". A single-choice answer cycles by (first + q) % 4, so question
    // 1 keys B. A multiple-choice answer is always AC.
    const auto block = [](bool multiple, int x, int y, int first, int questions, double score) {
        BlockInput input;
        input.multiple = multiple;
        input.rect = QRect(x, y, 1100, questions * RowHeight + 40);
        input.firstQuestion = first;
        input.questions = questions;
        input.options = 4;
        for (int q = 0; q < questions; ++q)
            input.answerKey += QStringLiteral("<%1;%2;%3>")
                                   .arg(first + q)
                                   .arg(multiple ? QStringLiteral("AC") : Letters[(first + q) % 4])
                                   .arg(score);
        return input;
    };
    // 数学 has two blocks side by side (x 100 and 1280, both 1100 wide) holding questions 1–8 and
    // 9–12; 语文 has one block of 12.
    return {
        {QStringLiteral("数学"), {block(false, 100, 380, 1, 8, 5), block(true, 1280, 380, 9, 4, 5)}},
        {QStringLiteral("语文"), {block(false, 100, 380, 1, 12, 3)}},
    };
}

// Draws a hollow rectangle whose border grows inward by thickness pixels. QRect's right and bottom
// are inclusive, and pixels off the page are skipped.
void outline(GrayPage &page, const QRect &rect, int thickness)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        if (y < 0 || y >= page.height)
            continue;
        std::uint8_t *row = page.row(y);
        // Rows within thickness of the top or bottom edge are drawn across their full width; other
        // rows get only the side bands.
        const bool edge = y - rect.top() < thickness || rect.bottom() - y < thickness;
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (x >= 0 && x < page.width
                && (edge || x - rect.left() < thickness || rect.right() - x < thickness))
                row[x] = 0;
        }
    }
}

// Option k of question q. Example: a block at (100, 380) with q = 1 and k = 2 gives a row top of
// 460 and the rect (460, 468, 80, 40). fill and the template outline both use this, so marks land
// inside the printed bubbles.
QRect bubble(const BlockInput &block, int question, int option)
{
    const int top = block.rect.y() + 20 + question * RowHeight;
    return QRect(block.rect.x() + 140 + option * 110, top + 8, 80, 40);
}

// The printed page of one side, without answers.
GrayPage templatePage(HandwritingRenderer &renderer, const SubjectLayout &layout, PageSide side)
{
    GrayPage page(PageWidth, PageHeight);
    renderer.printText(page,
        QStringLiteral("%1  %2  答题卡（%3）")
            .arg(QString::fromUtf8(ExamProject), layout.subject,
                side == PageSide::Front ? QStringLiteral("正面") : QStringLiteral("背面")),
        200, 120, 60);
    // Only the front carries the examinee box and objective blocks; the back has just the title
    // line.
    if (side == PageSide::Front) {
        outline(page, QRect(100, 170, 2280, 160), 3);
        renderer.printText(page,
            QStringLiteral("姓名：____________  考号：______________  学校：____________"), 140, 270, 44);
        for (const BlockInput &block : layout.blocks) {
            outline(page, block.rect, 3);
            for (int q = 0; q < block.questions; ++q) {
                const int top = block.rect.y() + 20 + q * RowHeight;
                renderer.printText(page, QStringLiteral("%1.").arg(block.firstQuestion + q),
                    block.rect.x() + 30, top + 42, 34);
                for (int k = 0; k < block.options; ++k) {
                    const QRect b = bubble(block, q, k);
                    outline(page, b, 3);
                    renderer.printText(page, Letters[k], b.x() + 30, b.y() + 32, 28);
                }
            }
        }
    }
    return page;
}

// Copies a 1-bit image into another at a place.
void paste(QImage &target, const QImage &source, const QRect &from, const QPoint &to)
{
    // Wraps both images, copies the from rectangle to the to point, then replaces target with the
    // copied-into image.
    ImageBitmap destination(target);
    ImageBitmap(source).CopyRectTo(
        destination, from.x(), from.y(), to.x(), to.y(), from.width(), from.height());
    target = destination.image();
}

// The regions of a group on a page: its rectangle and its sub-regions in
// order; the answer image is cut into blocks of their heights.
void pasteAnswer(QImage &page, const ExamGroupPlace &place, const QImage &answer)
{
    // The answer image is read as a vertical stack. Region i takes the slice that starts at the
    // summed heights of the earlier regions. For gk26sx20, slices 0–399, 400–799 and 800–1199 go
    // to y 200, 620 and 1040.
    int top = 0;
    QList<QRect> rects{place.rect};
    rects << place.subRegions;
    for (const QRect &rect : rects) {
        paste(page, answer, QRect(0, top, rect.width(), rect.height()), rect.topLeft());
        top += rect.height();
    }
}

// Sets pixel index 1, which is black in the colour table bilevel gives the pages. Each row starts
// y % 3 pixels in and ends y % 2 short, so the mark has ragged edges.
void fill(QImage &page, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left() + (y % 3); x <= rect.right() - (y % 2); ++x)
            page.setPixel(x, y, 1);
}

// A red, unfilled text object with a 66-pixel font covering rect; name tells a group box ("tizu")
// from a sub-region box ("zi_tizu").
VectorObject textBox(const QString &name, const QRect &rect, const QString &text)
{
    VectorObject object;
    object.kind = ObjKind::Text;
    object.left = rect.x();
    object.top = rect.y();
    object.width = rect.width();
    object.height = rect.height();
    object.penColor = QColor(255, 0, 0);
    object.brushStyle = Qt::NoBrush;
    object.fontHeight = 66;
    object.name = name;
    object.text = text;
    return object;
}

// The group boxes as the question-group window draws them, with records.
QList<VectorObject> groupObjects(const QString &subject, PageSide side)
{
    // One box per group of this subject and side, carrying the group's encoded record as userData,
    // followed by one box per sub-region numbered from 1.
    QList<VectorObject> objects;
    for (const ExamGroupPlan &plan : examGroupPlans()) {
        if (plan.group.subject != subject)
            continue;
        const ExamGroupPlace place = examGroupPlace(plan.group.pageKey);
        if (place.side != side)
            continue;
        TizuRecord record;
        record.tizu_name = plan.group.name;
        record.tizu_max_score = plan.group.maxScore;
        record.tizu_buchang = plan.group.step;
        record.tizu_zntj = plan.group.smartSubmit;
        // Double marking is stored as 2, single as 0; the arbitration gap is truncated to an int.
        record.tizu_shuangping = plan.group.doubleMarking ? 2 : 0;
        record.tizu_fencha = int(plan.group.arbitrationGap);
        // The sub-questions come back from the step breakdown.
        static const QRegularExpression item(QStringLiteral("<([^:<>]*):([^<>]*)>"));
        // Rewrites each "<name:value>" item as "{name:value}", e.g. "<1:4><2:6>" becomes
        // "{1:4}{2:6}". Text outside the angle items is dropped.
        for (auto it = item.globalMatch(plan.group.subQuestions); it.hasNext();) {
            const auto match = it.next();
            record.tizu_details += QStringLiteral("{%1:%2}").arg(match.captured(1), match.captured(2));
        }
        VectorObject box = textBox(QStringLiteral("tizu"), place.rect,
            QStringLiteral("题号:%1  满分:%2").arg(plan.group.name, plan.group.maxScore));
        // If the record cannot be encoded, the box keeps empty userData instead of failing the
        // load.
        box.userData = tizurecord::encode(record).value_or(QByteArray());
        objects << box;
        for (int i = 0; i < place.subRegions.size(); ++i)
            objects << textBox(QStringLiteral("zi_tizu"), place.subRegions[i],
                QStringLiteral("%1题子区域%2").arg(plan.group.name).arg(i + 1));
    }
    return objects;
}

// Returns an empty array on failure and copies the reason into error when given. Callers test
// isEmpty, not a flag.
QByteArray encodePage(const QImage &image, QString *error)
{
    QByteArray out;
    QString why;
    if (!tiff::encode(image, TiffCompression::Group4, out, why) && error)
        *error = why;
    return out;
}

// Generates count examinees deterministically from their index, so the same count always yields
// the same roster.
bool addExaminees(SeedableStorage &storage, int count, QString *error)
{
    static const QStringList schools{
        QStringLiteral("第一中学"), QStringLiteral("实验中学"), QStringLiteral("育才中学")};
    static const QStringList surnames{"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴", "徐", "孙"};
    static const QStringList given{"子涵", "欣怡", "浩然", "梓轩", "雨桐", "俊杰", "思远", "佳琪", "宇航",
        "诗涵", "一鸣", "若曦", "明哲", "晓彤"};
    QList<Examinee> examinees;
    for (int i = 0; i < count; ++i) {
        Examinee e;
        e.grade = QStringLiteral("高二");
        e.examNumber = QStringLiteral("2026%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        e.name = surnames[i % surnames.size()] + given[(i * 7) % given.size()];
        e.school = schools[i % schools.size()];
        // Three consecutive examinees share a class number (one per school), cycling 1..4: indices
        // 0–2 are class 1, 3–5 class 2, and 12 is class 1 again.
        e.className = QStringLiteral("%1班").arg(1 + (i / schools.size()) % 4);
        e.track = 1 + i % 2;
        // Thirty examinees per room, with the room zero-padded to two digits: index 30 is room
        // "02", seat 1.
        e.room = QStringLiteral("%1").arg(1 + i / 30, 2, 10, QLatin1Char('0'));
        e.seat = QString::number(1 + i % 30);
        e.electives = QStringLiteral("");
        examinees << e;
    }
    // Only Added counts as success; any other result is reported with the storage's last error.
    if (storage.addExaminees(examinees) == AddResult::Added)
        return true;
    if (error)
        *error = QStringLiteral("demo examinees not added: %1").arg(storage.lastError());
    return false;
}

} // namespace

// The fixed placement table keyed by page key. It is used for both the template frames and the
// answer pasting, so the two always agree.
ExamGroupPlace examGroupPlace(const QString &pageKey)
{
    static const QMap<QString, ExamGroupPlace> places{
        {QStringLiteral("gk26sx17"), {PageSide::Front, QRect(140, 950, 2200, 500), {}}},
        {QStringLiteral("gk26sx18"), {PageSide::Front, QRect(140, 1480, 2000, 300), {}}},
        {QStringLiteral("gk26sx19"), {PageSide::Front, QRect(0, 1810, 2480, 900), {}}},
        {QStringLiteral("gk26sx20"),
            {PageSide::Back, QRect(0, 200, 2480, 400),
                {QRect(0, 620, 2480, 400), QRect(0, 1040, 2480, 400)}}},
        {QStringLiteral("gk26sx21"), {PageSide::Back, QRect(0, 1500, 2480, 700), {}}},
        {QStringLiteral("gk26yw16"), {PageSide::Front, QRect(240, 1250, 2000, 300), {}}},
        {QStringLiteral("gk26yw23"), {PageSide::Back, QRect(0, 200, 2480, 1200), {}}},
    };
    // An unknown key returns a default place: front side, a null rect and no sub-regions.
    return places.value(pageKey);
}

bool loadExamSheets(
    SeedableStorage &storage, int examinees, const QMap<QString, QList<QImage>> &regionImages, QString *error)
{
    // Examinees are stored before any template or sheet, and a failure here returns before
    // anything else is written.
    if (!addExaminees(storage, examinees, error))
        return false;
    HandwritingRenderer renderer;
    const QString project = QString::fromUtf8(ExamProject);
    const int pool = examImagePoolSize(examinees);
    for (const SubjectLayout &layout : subjectLayouts()) {
        // Each side's blank, frames included, is kept as the starting image for every pooled sheet
        // of this subject.
        QMap<PageSide, QImage> blanks;
        for (PageSide side : {PageSide::Front, PageSide::Back}) {
            // The blank page: the printed frames of the answer boxes too.
            GrayPage gray = templatePage(renderer, layout, side);
            QImage blank = gray.bilevel(128, 300);
            for (const ExamGroupPlan &plan : examGroupPlans()) {
                const ExamGroupPlace place = examGroupPlace(plan.group.pageKey);
                if (plan.group.subject != layout.subject || place.side != side)
                    continue;
                // An empty answer sheet of the group's size, so the renderer draws only the
                // frames, the label and speckle.
                AnswerSheet empty;
                empty.width = plan.width;
                empty.height = plan.height;
                // Label from the key's last two characters, e.g. "gk26sx17" gives "17.".
                empty.label = plan.group.pageKey.right(2) + QLatin1Char('.');
                for (const QRect &rect : QList<QRect>{place.rect} + place.subRegions)
                    empty.blocks << rect.height();
                // A single block is cleared, which makes renderPage use the whole sheet height as
                // one block.
                if (empty.blocks.size() == 1)
                    empty.blocks.clear();
                empty.ruling = plan.group.pageKey == QLatin1String("gk26yw23") ? SheetRuling::EssayGrid
                                                                               : SheetRuling::Lines;
                pasteAnswer(blank, place, renderer.renderPage(empty).bilevel());
            }
            blanks[side] = blank;
            QString why;
            const QByteArray tiff = encodePage(blank, &why);
            QString message;
            // A page that failed to encode, or a rejected template, aborts the load. The message
            // joins the import's reason with the encoder's.
            if (tiff.isEmpty()
                || !importTemplate(storage, project, layout.subject, side, tiff,
                    QStringLiteral("demo template"),
                    side == PageSide::Front ? layout.blocks : QList<BlockInput>(), &message,
                    groupObjects(layout.subject, side))) {
                if (error)
                    *error = QStringLiteral("demo template %1: %2").arg(layout.subject, message + why);
                return false;
            }
        }
        // A pool of filled-in sheets, shared by the examinees in turn.
        QList<SheetInput> sheets;
        QList<QByteArray> fronts, backs;
        QStringList choices;
        // Each pool entry starts from copies of both blanks, so answers pasted for one entry do
        // not reach the next.
        for (int p = 0; p < pool; ++p) {
            QImage front = blanks[PageSide::Front].copy();
            QImage back = blanks[PageSide::Back].copy();
            for (const ExamGroupPlan &plan : examGroupPlans()) {
                if (plan.group.subject != layout.subject)
                    continue;
                const ExamGroupPlace place = examGroupPlace(plan.group.pageKey);
                // Answer images cycle by p % count; a group without images keeps its empty frame.
                const QList<QImage> images = regionImages.value(plan.group.pageKey);
                if (!images.isEmpty())
                    pasteAnswer(
                        place.side == PageSide::Front ? front : back, place, images[p % images.size()]);
            }
            QString chosen;
            for (const BlockInput &block : layout.blocks) {
                QString answers;
                for (int q = 0; q < block.questions; ++q) {
                    // Deterministic choice: p = 0, q = 0, first question 1 gives option 1 (B); p =
                    // 1 gives (7 + 1) % 4 = 0 (A).
                    const int option = (p * 7 + q * 3 + block.firstQuestion) % 4;
                    // Shrunk 6 pixels on every side so the fill stays inside the printed outline.
                    fill(front, bubble(block, q, option).adjusted(6, 6, -6, -6));
                    answers += Letters[option];
                }
                // Builds strings like "1:BADC…;9:ACBD;", one "first:letters;" entry per block.
                chosen += QStringLiteral("%1:%2;").arg(block.firstQuestion).arg(answers);
            }
            QString why;
            fronts << encodePage(front, &why);
            backs << encodePage(back, &why);
            choices << chosen;
            // Both encodes share why, and it is checked only after both, so the message holds the
            // reason of whichever failed last.
            if (fronts.constLast().isEmpty() || backs.constLast().isEmpty()) {
                if (error)
                    *error = QStringLiteral("a demo sheet was not encoded: %1").arg(why);
                return false;
            }
        }
        // Examinee e gets pool entry e % pool; the exam number matches the one addExaminees gave
        // index e.
        for (int e = 0; e < examinees; ++e) {
            SheetInput input;
            input.examNumber = QStringLiteral("2026%1").arg(e + 1, 4, 10, QLatin1Char('0'));
            input.front = fronts[e % pool];
            input.back = backs[e % pool];
            input.choices = choices[e % pool];
            // The optional mark alternates by parity: even examinees get A, odd ones B.
            input.optionalMark = e % 2 ? QStringLiteral("B") : QStringLiteral("A");
            sheets << input;
        }
        QString message;
        // A subject's sheets are imported only after both of its templates were imported above.
        if (!importSheets(storage, project, layout.subject, sheets, &message)) {
            if (error)
                *error = QStringLiteral("demo sheets %1: %2").arg(layout.subject, message);
            return false;
        }
    }
    return true;
}

} // namespace moheng::server
