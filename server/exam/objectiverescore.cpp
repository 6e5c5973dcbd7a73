#include "server/exam/objectiverescore.h"

#include "core/blockrecord.h"
#include "server/exam/objectivescoring.h"
#include "server/protocol/templatepage.h"
#include "server/serverlog.h"

namespace moheng::server {

RescoreOutcome rescoreSubject(
    SheetStore &store, const QString &project, const QString &subject, const QString &changedBy)
{
    RescoreOutcome outcome;
    QList<ScoringBlock> blocks;
    QString keys; // what the audit records: every block's keys, in page order
    for (const PageSide side : {PageSide::Front, PageSide::Back}) {
        const auto page = store.templatePage(project, subject, side);
        if (!page) {
            qCWarning(lcServer) << "re-scoring: reading a template failed:" << store.lastError();
            return outcome;
        }
        if (!*page)
            continue;
        const auto parsed = parseTemplatePage(**page);
        if (!parsed)
            continue; // a stored page was read when it was saved; never here
        for (const ObjectiveBlock &block : parsed.value->blocks) {
            blocks << scoringBlock(block.multiple, block.record);
            if (const auto record = blockrecord::decode(block.record))
                keys += record->xzdescription + record->xuanzuo_description + QLatin1Char('|');
        }
    }
    const auto sheets = store.objectiveSheets(project, subject);
    if (!sheets) {
        qCWarning(lcServer) << "re-scoring: reading sheets failed:" << store.lastError();
        return outcome;
    }
    QList<ObjectiveScore> scores;
    scores.reserve(sheets->size());
    for (const ObjectiveSheet &sheet : *sheets)
        scores << ObjectiveScore{sheet.sheetId, objectiveScore(blocks, sheet.choices, sheet.optionalMark)};
    const auto changed = store.storeObjectiveScores(project, subject, scores, changedBy, keys);
    if (!changed) {
        qCWarning(lcServer) << "re-scoring: storing scores failed:" << store.lastError();
        return outcome;
    }
    outcome.ok = true;
    outcome.sheets = int(scores.size());
    outcome.changed = *changed;
    return outcome;
}

} // namespace moheng::server
