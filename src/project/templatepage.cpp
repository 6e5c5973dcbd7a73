/*
 * Holds the state of the loaded template page and the static rules that name, number, delete and
 * convert the objects on it, plus readers for the template, save and project-list replies.
 * requested clears the loaded names until loaded records a reply's project, subject and side. The
 * modified flag is tied to an edit counter: saveStarted records the count a save went out with,
 * and saveSucceeded clears the flag only if no edit came after that. A sub-region belongs to a
 * group only through the exact text made of the group name, the sub-region word and digits.
 */
#include "project/templatepage.h"

#include "core/gbk.h"
#include "core/splitfields.h"
#include "core/taggedtext.h"
#include "core/tizurecord.h"

#include <QRegularExpression>

#include <algorithm>

namespace moheng {

const QString TemplatePage::GroupName = QStringLiteral("tizu");
const QString TemplatePage::SubRegionName = QStringLiteral("zi_tizu");
const QString TemplatePage::SingleChoiceName = QStringLiteral("danxuan");
const QString TemplatePage::MultiChoiceName = QStringLiteral("duoxuan");
const QString TemplatePage::SubRegionWord = QStringLiteral("题子区域");
const QColor TemplatePage::BoxPen = QColor(255, 0, 0);
// 14729408 is 0xE0C0C0 in the blue-green-red order of a Windows colour value:
// red C0, green C0, blue E0.
const QColor TemplatePage::MultiChoiceBrush = QColor(0xC0, 0xC0, 0xE0);

namespace {
// Byte offsets in a template reply frame: the word ends at 40 and the project&subject slot ends at
// 120.
constexpr int WordBytes = 40;
constexpr int NameSlotEnd = 120;
} // namespace

QString TemplatePage::sideWord(PageSide side)
{
    return side == PageSide::Front ? QStringLiteral("front") : QStringLiteral("back");
}

void TemplatePage::requested()
{
    // With both names cleared, isLoaded is false while the reply is pending; the side is kept.
    m_project.clear();
    m_subject.clear();
    m_selectedGroup.clear();
}

void TemplatePage::loaded(const QString &project, const QString &subject, PageSide side)
{
    m_project = project;
    m_subject = subject;
    m_side = side;
    // A freshly loaded page starts unmodified; the edit counters are not reset.
    m_modified = false;
}

void TemplatePage::markModified()
{
    m_modified = true;
    // The counter lets saveSucceeded tell whether an edit came after saveStarted.
    ++m_edits;
}

void TemplatePage::saveSucceeded()
{
    // Example: the count is 3 when the save starts and one more edit makes it 4, so the
    // confirmation leaves the page modified.
    if (m_edits == m_savedEdits)
        m_modified = false;
}

QString TemplatePage::groupText(const QString &name, const QString &maxScore)
{
    return QStringLiteral("题号:") + name + QStringLiteral("  满分:") + maxScore;
}

QString TemplatePage::subRegionText(const QString &group, int number)
{
    return group + SubRegionWord + QString::number(number);
}

std::optional<int> TemplatePage::subRegionNumber(const QString &text, const QString &group)
{
    const QString head = group + SubRegionWord;
    // The whole prefix must match and an empty group matches nothing: "7题子区域12" gives 12 for group
    // 7.
    if (group.isEmpty() || !text.startsWith(head))
        return std::nullopt;
    const QStringView digits = QStringView(text).mid(head.size());
    // At most nine digits keeps toInt within int range, and each character must be an ASCII digit,
    // so signs and spaces are refused.
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return digits.toInt();
}

int TemplatePage::nextSubRegionNumber(const QList<VectorObject> &objects, const QString &group)
{
    // Starting at 0 gives 1 for a group without sub-regions; gaps are not filled, so numbers 1 and
    // 4 give 5.
    int highest = 0;
    for (const VectorObject &o : objects) {
        if (o.name != SubRegionName)
            continue;
        if (const auto n = subRegionNumber(o.text, group))
            highest = qMax(highest, *n);
    }
    return highest + 1;
}

bool TemplatePage::hasSubRegions(const QList<VectorObject> &objects, const QString &group)
{
    for (const VectorObject &o : objects)
        if (o.name == SubRegionName && subRegionNumber(o.text, group))
            return true;
    return false;
}

QRect TemplatePage::drawnGroupRect(const QRect &drawn)
{
    // Only a box that is small in both directions is enlarged, keeping its top-left corner: 30×20
    // becomes 100×50, while 30×80 stays as drawn.
    if (drawn.width() < MinGroupWidth && drawn.height() < MinGroupHeight)
        return QRect(drawn.topLeft(), QSize(MinGroupWidth, MinGroupHeight));
    return drawn;
}

QString TemplatePage::groupNameOf(const VectorObject &object)
{
    const auto record = tizurecord::decode(object.userData);
    return record ? record->tizu_name : QString();
}

bool TemplatePage::isObjectiveBlock(const VectorObject &object)
{
    return object.name == SingleChoiceName || object.name == MultiChoiceName;
}

int TemplatePage::objectiveBlockCount(const QList<VectorObject> &objects)
{
    return int(std::count_if(objects.begin(), objects.end(), &TemplatePage::isObjectiveBlock));
}

TemplatePage::Deletion TemplatePage::deletion(const QList<VectorObject> &objects, const QList<int> &selection)
{
    Deletion result;
    // A selected group decides, wherever it stands in the selection.
    for (const int h : selection) {
        // Handles outside the list and non-group objects are passed over. The first group found
        // decides, and its handle is returned even when the deletion is refused.
        if (h < 0 || h >= objects.size() || objects.at(h).name != GroupName)
            continue;
        const QString name = groupNameOf(objects.at(h));
        // Sub-regions are looked up by name, so a group whose record cannot be read checks against
        // an empty name, which matches no sub-region.
        if (hasSubRegions(objects, name)) {
            result.kind = Deletion::Kind::Refused;
            result.message = QStringLiteral("先删除") + name + SubRegionWord;
        } else {
            result.kind = Deletion::Kind::RemoveGroup;
        }
        result.handle = h;
        return result;
    }
    // Without a selected group, only the first selected handle counts, and only when it is a
    // sub-region; anything else leaves Nothing.
    if (!selection.isEmpty()) {
        const int h = selection.first();
        if (h >= 0 && h < objects.size() && objects.at(h).name == SubRegionName) {
            result.kind = Deletion::Kind::RemoveSubRegion;
            result.handle = h;
        }
    }
    return result;
}

bool TemplatePage::makeMultiChoice(VectorObject &object)
{
    if (object.name != SingleChoiceName)
        return false;
    object.name = MultiChoiceName;
    object.brushStyle = Qt::SolidPattern;
    object.brushColor = MultiChoiceBrush;
    return true;
}

TemplateReply TemplatePage::readTemplateReply(const QByteArray &frame)
{
    TemplateReply reply;
    // The word is read as Latin-1 and trimmed of surrounding whitespace before it is compared.
    const QString word = QString::fromLatin1(frame.left(WordBytes)).trimmed();
    if (word == QLatin1String("getTemplateImageIsNotExist")) {
        reply.kind = TemplateReply::Kind::NotExist;
        return reply;
    }
    const bool front = word == QLatin1String("getTemplateFrontImagesuccess");
    // Any other word, including one cut short by a frame under 40 bytes, leaves kind Other with
    // empty fields.
    if (!front && word != QLatin1String("getTemplateBackImagesuccess"))
        return reply;
    reply.kind = TemplateReply::Kind::Page;
    reply.side = front ? PageSide::Front : PageSide::Back;
    // The name slot is decoded as GBK and split on &. With fewer than two parts, project and
    // subject stay empty, but the stream is still taken.
    const QStringList parts
        = SplitFields(fromGbk(frame.mid(WordBytes, NameSlotEnd - WordBytes)), QLatin1Char('&'));
    if (parts.size() >= 2) {
        reply.project = parts.at(0).trimmed();
        reply.subject = parts.at(1).trimmed();
    }
    // A frame of 120 bytes or fewer yields an empty stream.
    reply.stream = frame.mid(NameSlotEnd);
    return reply;
}

std::optional<QString> TemplatePage::saveSummary(const QStringList &fields)
{
    if (fields.size() != 5 || fields.at(0) != QLatin1String("saving_tizu_front_ok"))
        return std::nullopt;
    const auto orZero
        = [](const QString &text) { return text.trimmed().isEmpty() ? QStringLiteral("0") : text; };
    const QString objectiveMarks = orZero(fields.at(2));
    const QString subjectiveMarks = orZero(fields.at(4));
    const double total = objectiveMarks.toDouble() + subjectiveMarks.toDouble();
    return QStringLiteral(" 保存成功!\r\r【选择题】:数量") + orZero(fields.at(1)) + QStringLiteral("   满分")
        + objectiveMarks + QStringLiteral("\r【主观题】:数量") + orZero(fields.at(3))
        + QStringLiteral("   满分") + subjectiveMarks + QStringLiteral("\r【全  卷】:满分")
        + QString::number(total, 'g', 12);
}

namespace {
const QRegularExpression &projectPattern()
{
    // Each xm element yields its name and body. The lazy groups stop at the first closing quote
    // and the first </xm>, and dot also matches newlines, so a body may span lines.
    static const QRegularExpression pattern(
        QStringLiteral("<xm name=\"(.*?)\">(.*?)</xm>"), QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}
} // namespace

QStringList TemplatePage::projectNames(const QString &listText)
{
    QStringList names;
    for (auto it = projectPattern().globalMatch(listText); it.hasNext();)
        names.append(it.next().captured(1));
    return names;
}

QStringList TemplatePage::subjectsOf(const QString &listText, const QString &project)
{
    // The first project whose name matches exactly supplies the subject values of its body; an
    // unknown project gives an empty list.
    for (auto it = projectPattern().globalMatch(listText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1) == project)
            return taggedValues(match.captured(2), QStringLiteral("subject"));
    }
    return {};
}

} // namespace moheng
