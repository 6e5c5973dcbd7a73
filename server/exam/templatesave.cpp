/*
 * Validates and stores one side's template page, and cuts sheets for the groups it places.
 * `saveTemplatePage` parses the page, optionally checks that no kept group loses breakdown steps,
 * and hands the page with `deriveGroups` output to the store in one call. The store's `toCut` list
 * is what `cutSheetsNow` later takes. Every refusal is a Chinese sentence meant for the window,
 * and a store failure is logged as well.
 */
#include "server/exam/templatesave.h"

#include "server/exam/regionrecutter.h"
#include "server/serverlog.h"

#include <QRegularExpression>

#include <algorithm>

namespace moheng::server {

namespace {

// Adds to the running totals instead of resetting them, so calling it once per side sums both
// sides. A maximum score that does not read as a number adds 0.
void addToSummary(TemplateSummary &summary, const TemplatePage &page)
{
    for (const ObjectiveBlock &block : page.blocks) {
        summary.objectiveCount += block.questions;
        summary.objectiveMarks += block.fullMarks;
    }
    for (const TemplateGroup &group : page.groups) {
        summary.subjectiveCount += 1;
        summary.subjectiveMarks += group.record.tizu_max_score.trimmed().toDouble();
    }
}

// The step numbers of a breakdown "{1:2}{2:3.5}".
QStringList stepNumbers(const QString &details)
{
    // Captures the text before the colon of each brace pair. For example, "{1:2}{2:3.5}" gives "1"
    // and "2". Numbers are compared as trimmed text, so "01" and "1" count as different steps.
    static const QRegularExpression step(QStringLiteral("\\{([^{}:]*):[^{}]*\\}"));
    QStringList numbers;
    for (auto it = step.globalMatch(details); it.hasNext();)
        numbers << it.next().captured(1).trimmed();
    return numbers;
}

} // namespace

// A group missing from the new page is skipped, since dropping a whole group is allowed. A group
// whose breakdown is now empty loses every step it had.
QStringList groupsLosingSubQuestions(const TemplatePage &stored, const TemplatePage &page)
{
    QStringList losing;
    for (const TemplateGroup &before : stored.groups) {
        const auto after = std::find_if(page.groups.begin(), page.groups.end(),
            [&before](const TemplateGroup &group) { return group.name == before.name; });
        if (after == page.groups.end())
            continue;
        const QStringList kept = stepNumbers(after->record.tizu_details);
        const QStringList steps = stepNumbers(before.record.tizu_details);
        if (std::any_of(steps.begin(), steps.end(), [&kept](const QString &n) { return !kept.contains(n); }))
            losing << before.name;
    }
    return losing;
}

QList<DerivedGroup> deriveGroups(
    const TemplatePage &page, const QString &project, const QString &subject, PageSide side)
{
    QList<DerivedGroup> groups;
    for (const TemplateGroup &group : page.groups) {
        const GroupSettings settings = groupSettings(group);
        DerivedGroup derived;
        derived.group.project = project;
        derived.group.subject = subject;
        derived.group.name = group.name;
        derived.group.maxScore = settings.maxScore;
        derived.group.step = settings.step;
        derived.group.smartSubmit = settings.smartSubmit;
        derived.group.subQuestions = settings.subQuestions;
        derived.group.blockHeights = settings.blockHeights;
        derived.group.doubleMarking = settings.doubleMarking;
        derived.group.arbitrationGap = settings.arbitrationGap;
        derived.side = side;
        derived.geometry = geometryText(group);
        // If the record cannot be encoded, the group is stored with an empty record rather than
        // refusing the save.
        derived.record = tizurecord::encode(group.record).value_or(QByteArray());
        groups << derived;
    }
    return groups;
}

TemplateSaveOutcome saveTemplatePage(SheetStore &store, const QString &project, const QString &subject,
    PageSide side, const QByteArray &page, const TemplateSaveRules &rules)
{
    TemplateSaveOutcome outcome;
    const auto parsed = parseTemplatePage(page);
    if (!parsed) {
        outcome.refusal = parsed.error + QStringLiteral("，模板没有保存。");
        return outcome;
    }
    if (rules.keepSubQuestions) {
        // The outer optional fails on a read error. The inner one is empty when that side has no
        // template yet, in which case there is nothing to protect.
        const auto stored = store.templatePage(project, subject, side);
        if (!stored) {
            qCWarning(lcServer) << "reading a template failed:" << store.lastError();
            outcome.refusal = QStringLiteral("服务器保存失败，模板没有保存。");
            return outcome;
        }
        // A stored page that no longer parses is not checked, so the new page replaces it.
        const auto storedPage = *stored ? parseTemplatePage(**stored) : BodyResult<TemplatePage>{};
        if (storedPage) {
            const QStringList losing = groupsLosingSubQuestions(*storedPage.value, *parsed.value);
            if (!losing.isEmpty()) {
                outcome.refusal = QStringLiteral("服务器设定禁止删除小题：题组 %1 的小题不能删除。模板没有保存。")
                                      .arg(losing.join(QStringLiteral("、")));
                return outcome;
            }
        }
    }
    const PageSide other = side == PageSide::Front ? PageSide::Back : PageSide::Front;
    // The other side is read before saving because the summary needs it. A failed read skips the
    // save and gives the same refusal as a failed save.
    const auto otherPage = store.templatePage(project, subject, other);
    const auto saved = otherPage ? store.saveTemplate(
                           project, subject, side, page, deriveGroups(*parsed.value, project, subject, side))
                                 : std::nullopt;
    if (!saved) {
        qCWarning(lcServer) << "saving a template failed:" << store.lastError();
        outcome.refusal = QStringLiteral("服务器保存失败，模板没有保存。");
        return outcome;
    }
    // The store can refuse with its own reason, and that reason is passed to the window unchanged.
    if (saved->refused) {
        outcome.refusal = saved->reason;
        return outcome;
    }
    outcome.saved = true;
    outcome.toCut = saved->toCut;
    addToSummary(outcome.summary, *parsed.value);
    // A missing or unreadable other side adds nothing to the summary.
    if (*otherPage) {
        if (const auto otherParsed = parseTemplatePage(**otherPage))
            addToSummary(outcome.summary, *otherParsed.value);
    }
    return outcome;
}

bool cutSheetsNow(SheetStore &store, const QString &project, const QString &subject,
    const QList<GroupPlacement> &groups, QString *error)
{
    // Works one side at a time, and a side with no group to cut is not read at all.
    for (PageSide side : {PageSide::Front, PageSide::Back}) {
        QList<GroupPlacement> ofSide;
        for (const GroupPlacement &group : groups) {
            if (group.side == side)
                ofSide << group;
        }
        if (ofSide.isEmpty())
            continue;
        qint64 after = 0;
        for (;;) {
            // Reads at most 32 pages per round, each round continuing after the last sheet id of
            // the previous one, until an empty slice comes back.
            const auto pages = store.sheetPages(project, subject, side, after, 32);
            if (!pages) {
                if (error)
                    *error = store.lastError();
                return false;
            }
            if (pages->isEmpty())
                break;
            QList<CutRegion> regions;
            for (const SheetPage &page : *pages) {
                QString why;
                // A sheet that fails to cut is logged and skipped. The regions of the other sheets
                // in the slice are still stored.
                if (!cutSheet(page.page, page.sheetId, ofSide, regions, &why))
                    qCWarning(lcServer) << "cutting sheet" << page.sheetId << "failed:" << why;
            }
            after = pages->constLast().sheetId;
            if (!store.storeRegions(regions)) {
                if (error)
                    *error = store.lastError();
                return false;
            }
        }
    }
    // Groups are marked finished only after both sides have been cut. A store failure before this
    // point returns without finishing any group.
    for (const GroupPlacement &group : groups) {
        if (!store.finishCut(group)) {
            if (error)
                *error = store.lastError();
            return false;
        }
    }
    return true;
}

} // namespace moheng::server
