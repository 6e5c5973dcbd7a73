/*
 * Reads a template page from the image view's save-all stream into its question groups, their
 * sub-regions and the objective blocks, and derives what the marking workstation is sent for each
 * group. parseTemplatePage passes over the stream's objects twice. The first pass collects blocks
 * and validated groups and indexes the groups by name. The second attaches each sub-region to the
 * group its text names, in order of its number. A final pass builds each group's settings and
 * refuses the page when they would not fit the workstation's slot.
 */
#include "server/protocol/templatepage.h"

#include "core/gbk.h"
#include "image/streamall.h"

#include <QRegularExpression>
#include <QtEndian>

#include <cmath>
#include <map>

namespace moheng::server {

namespace {

const QString GroupName = QStringLiteral("tizu");
const QString SubRegionName = QStringLiteral("zi_tizu");
const QString SingleBlockName = QStringLiteral("danxuan");
const QString MultipleBlockName = QStringLiteral("duoxuan");
const QString SubRegionWord = QStringLiteral("题子区域");

// The two texts the workstation reads from the paper frame's second slot.
constexpr int SubQuestionSlotBytes = 100;
// Counted per group and checked after a region is stored, so ten distinct numbers pass and an
// eleventh refuses the page.
constexpr int MaxSubRegions = 10;

// Characters that would break the tagged texts a group name travels in
// (the marking tree, the teacher lists) or a request line.
bool nameIsClean(const QString &name)
{
    // Double quotes and line breaks are refused as well as the tag and request separators.
    static const QRegularExpression bad(QStringLiteral("[&<>\"\\r\\n]"));
    return !name.contains(bad);
}

std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // A text that does not parse, or that parses to an infinity or NaN, gives no number, so later
    // comparisons only see finite values.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

qint32 int32At(const QByteArray &record, int offset)
{
    // Little-endian whatever the host order; the caller must make sure four bytes exist at the
    // offset.
    return qFromLittleEndian<qint32>(record.constData() + offset);
}

} // namespace

QString geometryText(const TemplateGroup &group)
{
    // Example: a group at 10,20 sized 300x40 with one sub-region at 10,60 of the same size gives
    // "10,20,300,40;10,60,300,40".
    QStringList parts{rectText(group.rect)};
    for (const QRect &rect : group.subRegions)
        parts << rectText(rect);
    return parts.join(QLatin1Char(';'));
}

QList<QRect> geometryRects(const QString &text)
{
    QList<QRect> rects;
    // Empty parts are skipped, so "" or ";" gives no rectangles. A single part without four
    // integers discards the whole list.
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList values = part.split(QLatin1Char(','));
        if (values.size() != 4)
            return {};
        int v[4];
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            v[i] = values[i].toInt(&ok);
            if (!ok)
                return {};
        }
        rects << QRect(v[0], v[1], v[2], v[3]);
    }
    return rects;
}

GroupSettings groupSettings(const TemplateGroup &group)
{
    GroupSettings settings;
    const TizuRecord &r = group.record;
    settings.maxScore = r.tizu_max_score.trimmed();
    // A blank step is sent as "0". Only an exact "F" turns smart submit off; anything else, blank
    // included, gives "T".
    settings.step = r.tizu_buchang.trimmed().isEmpty() ? QStringLiteral("0") : r.tizu_buchang.trimmed();
    settings.smartSubmit
        = r.tizu_zntj.trimmed() == QLatin1String("F") ? QStringLiteral("F") : QStringLiteral("T");
    // Each "{a:b}" pair of the details becomes "<a:b>", so "{1:2}{2:3}" gives "<1:2><2:3>". Pairs
    // with a brace or an extra colon inside are skipped.
    static const QRegularExpression step(QStringLiteral("\\{([^{}:]*):([^{}:]*)\\}"));
    for (auto it = step.globalMatch(r.tizu_details); it.hasNext();) {
        const auto match = it.next();
        settings.subQuestions
            += QStringLiteral("<%1:%2>").arg(match.captured(1).trimmed(), match.captured(2).trimmed());
    }
    if (!group.subRegions.isEmpty()) {
        // Example: a group 40 high with sub-regions 30 and 50 high gives "(40)(30)(50)".
        settings.blockHeights = QStringLiteral("(%1)").arg(group.rect.height());
        for (const QRect &rect : group.subRegions)
            settings.blockHeights += QStringLiteral("(%1)").arg(rect.height());
    }
    settings.doubleMarking = r.tizu_shuangping > 0;
    // The gap is 0 without double marking, and a negative gap is raised to 0.
    settings.arbitrationGap = settings.doubleMarking ? std::max(0, r.tizu_fencha) : 0;
    return settings;
}

int blockQuestionCount(const QByteArray &record)
{
    // The size check covers the four bytes read at 1552. A record that is too short, or a count
    // outside 0 to 1000, reads as 0 questions.
    if (record.size() < 1560)
        return 0;
    const qint32 layout = int32At(record, 1552);
    const qint32 count = layout == 1 ? int32At(record, 1544) : int32At(record, 1548);
    return count >= 0 && count <= 1000 ? int(count) : 0;
}

double blockFullMarks(const QByteArray &record)
{
    constexpr int KeyAt = 260;
    // Needs the length byte at 260 plus up to 255 text bytes after it, 516 bytes in all.
    if (record.size() < KeyAt + 256)
        return 0;
    const int length = quint8(record[KeyAt]);
    const QString key = fromGbk(QByteArrayView(record).sliced(KeyAt + 1, std::min(length, 255)));
    // "<n;answer;score>" items; items without an answer carry no score.
    static const QRegularExpression item(QStringLiteral("<([^<>;]*);([^<>;]*);([^<>;]*)>"));
    double total = 0;
    // Example: the key "<1;A;2><2;;3><3;B;x>" sums to 2, because the second item has no answer and
    // the third score is no number. Scores of 0 or less, or of 1e6 or more, are ignored too.
    for (auto it = item.globalMatch(key); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(2).isEmpty())
            continue;
        if (const auto score = number(match.captured(3)); score && *score > 0 && *score < 1e6)
            total += *score;
    }
    return total;
}

BodyResult<TemplatePage> parseTemplatePage(const QByteArray &stream)
{
    using Result = BodyResult<TemplatePage>;
    streamall::Content content;
    QString error;
    qint64 consumed = 0;
    if (!streamall::decode(stream, content, error, &consumed))
        return Result::refused(QStringLiteral("模板页无法读取: ") + error);
    // The stream must decode and be consumed exactly; trailing bytes refuse the page.
    if (consumed != stream.size())
        return Result::refused(QStringLiteral("模板页之后还有多余的数据"));
    if (content.bitmap.IsEmpty())
        return Result::refused(QStringLiteral("模板页没有图像"));
    TemplatePage page;
    page.size = QSize(content.bitmap.Width(), content.bitmap.Height());
    const QRect bounds(QPoint(0, 0), page.size);

    // Rectangles are clipped to the page, so a box partly outside shrinks and one wholly outside
    // becomes empty. Groups and sub-regions refuse an empty rectangle, while blocks are kept as
    // clipped.
    auto placed = [&bounds](const VectorObject &object) { return object.rect().intersected(bounds); };

    // Groups first, so sub-regions find their group wherever they stand.
    std::map<QString, int> groupIndex;
    // Objects that are neither blocks nor groups are passed over here, and the second loop takes
    // only sub-regions.
    for (const VectorObject &object : content.objects) {
        if (object.name == SingleBlockName || object.name == MultipleBlockName) {
            ObjectiveBlock block;
            block.multiple = object.name == MultipleBlockName;
            block.rect = placed(object);
            block.record = object.userData;
            block.questions = blockQuestionCount(object.userData);
            block.fullMarks = blockFullMarks(object.userData);
            page.blocks << block;
            continue;
        }
        if (object.name != GroupName)
            continue;
        QString why;
        const auto record = tizurecord::decode(object.userData, &why);
        if (!record)
            return Result::refused(QStringLiteral("题组“%1”的设定无法读取").arg(object.text.left(40)));
        TemplateGroup group;
        group.record = *record;
        group.name = record->tizu_name.trimmed();
        if (group.name.isEmpty())
            return Result::refused(QStringLiteral("有题组没有题号"));
        if (!nameIsClean(group.name))
            return Result::refused(QStringLiteral("题组“%1”的题号含有不能使用的字符").arg(group.name));
        // Names compare after trimming, so "7" and " 7 " count as the same group.
        if (groupIndex.count(group.name))
            return Result::refused(QStringLiteral("题组“%1”在模板上出现了两次").arg(group.name));
        group.rect = placed(object);
        if (group.rect.width() < 1 || group.rect.height() < 1)
            return Result::refused(QStringLiteral("题组“%1”不在模板页上").arg(group.name));
        const auto max = number(record->tizu_max_score);
        if (!max || *max <= 0)
            return Result::refused(QStringLiteral("题组“%1”的满分不是大于零的数").arg(group.name));
        const QString step = record->tizu_buchang.trimmed();
        // A blank step is allowed; otherwise it must be a number of 0 or more.
        if (!step.isEmpty() && (!number(step) || *number(step) < 0))
            return Result::refused(QStringLiteral("题组“%1”的步长不是数").arg(group.name));
        // Records the group's position in page.groups so that the second pass can reach it by
        // name.
        groupIndex[group.name] = int(page.groups.size());
        page.groups << group;
    }

    // The digits must end the text, and everything before SubRegionWord is the group name. So
    // "7题子区域1" is region 1 of group 7, and "17题子区域1" belongs to group 17, found by exact lookup
    // after trimming.
    static const QRegularExpression subRegionText(
        QStringLiteral("^(.*)") + SubRegionWord + QStringLiteral("(\\d{1,6})$"));
    std::map<int, std::map<int, QRect>> subRegions; // group index -> number -> rect
    for (const VectorObject &object : content.objects) {
        if (object.name != SubRegionName)
            continue;
        const auto match = subRegionText.match(object.text.trimmed());
        if (!match.hasMatch())
            return Result::refused(QStringLiteral("子区域“%1”的名称不对").arg(object.text.left(40)));
        const auto found = groupIndex.find(match.captured(1).trimmed());
        if (found == groupIndex.end())
            return Result::refused(QStringLiteral("子区域“%1”没有对应的题组").arg(object.text.left(40)));
        // At most six digits, so toInt cannot fail. Numbers need not start at 1 or be contiguous.
        const int numberOf = match.captured(2).toInt();
        auto &regions = subRegions[found->second];
        if (regions.count(numberOf))
            return Result::refused(QStringLiteral("子区域“%1”出现了两次").arg(object.text.left(40)));
        const QRect rect = placed(object);
        if (rect.width() < 1 || rect.height() < 1)
            return Result::refused(QStringLiteral("子区域“%1”不在模板页上").arg(object.text.left(40)));
        regions[numberOf] = rect;
        if (int(regions.size()) > MaxSubRegions)
            return Result::refused(QStringLiteral("题组“%1”的子区域超过%2个")
                                       .arg(page.groups[found->second].name)
                                       .arg(MaxSubRegions));
    }
    // std::map iterates numbers in ascending order, so regions numbered 3 and 1 are appended as 1
    // then 3, whatever their order in the stream.
    for (const auto &[index, regions] : subRegions) {
        for (const auto &[numberOf, rect] : regions)
            page.groups[index].subRegions << rect;
    }
    for (const TemplateGroup &group : page.groups) {
        const GroupSettings settings = groupSettings(group);
        // Both texts share one 100-byte slot measured in GBK bytes: "<1:2><2:3>" (10 bytes) plus
        // "(40)(30)(50)" (12 bytes) takes 22.
        if (gbkLength(settings.subQuestions + settings.blockHeights) > SubQuestionSlotBytes)
            return Result::refused(
                QStringLiteral("题组“%1”的分步和子区域太多，阅卷端无法显示").arg(group.name));
    }
    return {page, {}};
}

} // namespace moheng::server
