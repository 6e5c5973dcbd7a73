/*
 * Re-scores a subject's objective answers from its saved template pages. Helpers read both sides'
 * pages and the optional groups on them, and decode the stored repair decision against those
 * groups. RescoreJob reads all of this once in start(); step() then walks the sheets in id slices,
 * writing only scores that differ. On the last slice it finishes the re-score in the store with
 * the audit keys and the changed count. rescoreSubject marks the subject pending and runs every
 * slice in a row.
 */
#include "server/exam/objectiverescore.h"

#include "core/blockrecord.h"
#include "server/exam/optionalrepair.h"
#include "server/protocol/templatepage.h"
#include "server/serverlog.h"

namespace moheng::server {

namespace {

// The parsed saved pages of a subject; empty optional on a read failure.
std::optional<QList<TemplatePage>> savedPages(
    SheetStore &store, const QString &project, const QString &subject)
{
    QList<TemplatePage> pages;
    for (const PageSide side : {PageSide::Front, PageSide::Back}) {
        const auto page = store.templatePage(project, subject, side);
        // A read error empties the whole result, while a side with no saved page is simply
        // skipped.
        if (!page) {
            qCWarning(lcServer) << "re-scoring: reading a template failed:" << store.lastError();
            return std::nullopt;
        }
        if (!*page)
            continue;
        // A page that does not parse is left out without a warning.
        auto parsed = parseTemplatePage(**page);
        if (parsed)
            pages << *parsed.value; // a stored page was read when it was saved
    }
    return pages;
}

QList<OptionalGroup> optionalGroupsOf(const QList<TemplatePage> &pages)
{
    QList<OptionalGroup> groups;
    for (const TemplatePage &page : pages) {
        for (const TemplateGroup &group : page.groups) {
            const OptionalGroup optional = optionalGroup(group.name, group.record.tizu_xuanzuo_str);
            if (!optional.name.isEmpty())
                groups << optional;
        }
    }
    return groups;
}

} // namespace

QString repairKindWord(RepairKind kind)
{
    // Every kind other than OneOfMany reads as "many". subjectRepair maps any stored word other
    // than "many" back to OneOfMany.
    return kind == RepairKind::OneOfMany ? QStringLiteral("one") : QStringLiteral("many");
}

std::optional<QList<OptionalGroup>> subjectOptionalGroups(
    SheetStore &store, const QString &project, const QString &subject)
{
    const auto pages = savedPages(store, project, subject);
    if (!pages)
        return std::nullopt;
    return optionalGroupsOf(*pages);
}

std::optional<RepairDecision> subjectRepair(
    SheetStore &store, const QString &project, const QString &subject, const QList<OptionalGroup> &groups)
{
    const auto stored = store.optionalRepair(project, subject);
    if (!stored) {
        qCWarning(lcServer) << "re-scoring: reading the repair decision failed:" << store.lastError();
        return std::nullopt;
    }
    // No stored decision and an unreadable one both give no decision; only the read error is
    // logged.
    if (!*stored)
        return std::nullopt;
    const RepairKind kind
        = (*stored)->kind == QLatin1String("many") ? RepairKind::ManyOfMany : RepairKind::OneOfMany;
    const auto decoded = decodeRepairItems(kind, (*stored)->items, groups);
    // A decision that no longer decodes against the current groups is dropped, so sheets score as
    // if there were no decision.
    if (!decoded) {
        qCWarning(lcServer) << "re-scoring: the repair decision of" << project << subject
                            << "no longer fits the optional groups:" << decoded.error;
        return std::nullopt;
    }
    return *decoded.value;
}

RescoreJob::RescoreJob(SheetStore &store, QString project, QString subject, QString changedBy)
    : m_store(store), m_project(std::move(project)), m_subject(std::move(subject)),
      m_changedBy(std::move(changedBy))
{ }

bool RescoreJob::start()
{
    const auto generation = m_store.objectiveRescoreGeneration(m_project, m_subject);
    const auto pages = savedPages(m_store, m_project, m_subject);
    if (!generation || !pages)
        return false;
    m_generation = *generation;
    for (const TemplatePage &page : *pages) {
        for (const ObjectiveBlock &block : page.blocks) {
            m_blocks << scoringBlock(block.multiple, block.record);
            // Each decodable block adds its two description fields and a '|' to the audit string,
            // in page and block order.
            if (const auto record = blockrecord::decode(block.record))
                m_keys += record->xzdescription + record->xuanzuo_description + QLatin1Char('|');
        }
    }
    m_groups = optionalGroupsOf(*pages);
    m_decision = subjectRepair(m_store, m_project, m_subject, m_groups);
    // A decision is audited like a key: what changes scores is recorded.
    if (m_decision)
        m_keys += QStringLiteral("repair:%1:%2")
                      .arg(repairKindWord(m_decision->kind), encodeRepairItems(*m_decision));
    m_outcome = {};
    m_lastId = 0;
    return true;
}

RescoreJob::Step RescoreJob::step(int sliceSheets)
{
    const auto sheets = m_store.objectiveSheetSlice(m_project, m_subject, m_lastId, sliceSheets);
    if (!sheets) {
        qCWarning(lcServer) << "re-scoring: reading sheets failed:" << m_store.lastError();
        return Step::Failed;
    }
    QList<ObjectiveScore> changed;
    for (const ObjectiveSheet &sheet : *sheets) {
        // Without optional groups the sheet's own marks are used as they are. With them,
        // effectiveMarks applies the repair decision, if any.
        const QString marks = m_groups.isEmpty() ? sheet.optionalMark
                                                 : effectiveMarks(sheet.optionalMark, m_groups, m_decision);
        const double score = objectiveScore(m_blocks, sheet.choices, marks);
        // A sheet with no stored score always counts as changed; equal scores are not rewritten.
        if (!sheet.stored || *sheet.stored != score)
            changed << ObjectiveScore{sheet.sheetId, score};
        // The next slice is read after the last sheet id seen here.
        m_lastId = sheet.sheetId;
    }
    if (!m_store.writeObjectiveScores(changed)) {
        qCWarning(lcServer) << "re-scoring: storing scores failed:" << m_store.lastError();
        return Step::Failed;
    }
    m_outcome.sheets += int(sheets->size());
    m_outcome.changed += int(changed.size());
    // A full slice counts as maybe more: with 1000 sheets and slices of 500, the third step reads
    // no sheets and only then finishes.
    if (sheets->size() >= sliceSheets)
        return Step::More;
    // The audit row and the end of the pending mark, along with the generation read at start, are
    // written only here. A re-score stopped earlier therefore stays pending.
    if (!m_store.finishObjectiveRescore(
            m_project, m_subject, m_generation, m_changedBy, m_keys, m_outcome.changed)) {
        qCWarning(lcServer) << "re-scoring: finishing failed:" << m_store.lastError();
        return Step::Failed;
    }
    m_outcome.ok = true;
    return Step::Done;
}

RescoreOutcome rescoreSubject(
    SheetStore &store, const QString &project, const QString &subject, const QString &changedBy)
{
    // The subject is marked pending before any work, and any failure returns an outcome with ok
    // false.
    if (!store.markObjectiveRescore(project, subject))
        return {};
    RescoreJob job(store, project, subject, changedBy);
    if (!job.start())
        return {};
    for (;;) {
        switch (job.step(RescoreSliceSheets)) {
        case RescoreJob::Step::More:
            continue;
        case RescoreJob::Step::Done:
            return job.outcome();
        case RescoreJob::Step::Failed:
            return {};
        }
    }
}

} // namespace moheng::server
