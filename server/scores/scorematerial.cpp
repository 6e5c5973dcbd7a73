/*
 * Gathers, per subject, everything the score computation reads from the store and passes it to
 * computeScores. findProject and projectSubjects resolve a project and its subject names.
 * subjectBlocks turns the objective blocks of each saved template page into named score blocks.
 * readMaterial collects groups, sheets, marks, settings, blocks and split for each subject and
 * stops at the first store failure. computeProject adds the examinees of the grade and runs the
 * computation, with every read going through the ScoreStores areas it is given.
 */
#include "server/scores/scorematerial.h"

#include "server/protocol/templatepage.h"
#include "server/storage/rosterstore.h"
#include "server/storage/scorestore.h"
#include "server/storage/sheetstore.h"

#include <QtEndian>

#include <limits>

namespace moheng::server {

namespace {

// The first question number of a block record (at 1556, little-endian).
int firstQuestion(const QByteArray &record)
{
    constexpr int At = 1556;
    // A record too short to hold the four bytes at that offset gives question number 0, with no
    // read past its end.
    if (record.size() < At + 4)
        return 0;
    return qFromLittleEndian<qint32>(record.constData() + At);
}

} // namespace

std::optional<std::optional<ProjectRecord>> findProject(ListStore &lists, const QString &bareName)
{
    const auto projects = lists.projects();
    // An empty outer optional means the store failed; an empty inner one means the list was read
    // but no project matched.
    if (!projects)
        return std::nullopt;
    // Projects with the same name: the first one in the list wins.
    for (const ProjectRecord &project : *projects) {
        if (project.name == bareName)
            return std::optional<ProjectRecord>(project);
    }
    return std::optional<ProjectRecord>();
}

QStringList projectSubjects(const ProjectRecord &project)
{
    // "Math;Physics;" gives ["Math", "Physics"]: SkipEmptyParts drops the empty piece after the
    // trailing ";" and any doubled separator.
    return project.subjects.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

std::optional<QList<ScoreBlock>> subjectBlocks(
    SheetStore &sheets, const QString &project, const QString &subject)
{
    QList<ScoreBlock> blocks;
    for (const PageSide side : {PageSide::Front, PageSide::Back}) {
        const auto page = sheets.templatePage(project, subject, side);
        // A store failure on either side fails the whole subject. A side with no saved page, or
        // one that does not parse, is skipped, so the list may be short or empty.
        if (!page)
            return std::nullopt;
        if (!*page)
            continue;
        const auto parsed = parseTemplatePage(**page);
        if (!parsed)
            continue;
        for (const ObjectiveBlock &block : parsed.value->blocks) {
            ScoreBlock score;
            const int first = firstQuestion(block.record);
            // A block of 5 questions whose first is 11 is named "11-15"; a single question is
            // named "11".
            score.name = block.questions > 1
                ? QStringLiteral("%1-%2").arg(first).arg(first + block.questions - 1)
                : QString::number(first);
            score.fullMarks = block.fullMarks;
            score.scoring = scoringBlock(block.multiple, block.record);
            blocks << score;
        }
    }
    return blocks;
}

std::optional<QList<SubjectMaterial>> readMaterial(
    ScoreStores &stores, const QString &project, const QStringList &subjects, bool withSplits, QString *error)
{
    // Writes "what: why" into *error only when a pointer was given, then returns an empty result.
    const auto fail = [&](const QString &what, const QString &why) {
        if (error)
            *error = what + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    QList<SubjectSplit> splits;
    if (withSplits) {
        const auto stored = stores.scores.subjectSplits(project);
        if (!stored)
            return fail(QStringLiteral("reading splits"), stores.scores.lastError());
        splits = *stored;
    }
    QList<SubjectMaterial> material;
    for (const QString &subject : subjects) {
        SubjectMaterial m;
        m.name = subject;
        const auto groups = stores.scores.scoreGroups(project, subject);
        const auto sheets = stores.scores.scoreSheets(project, subject);
        const auto marks = stores.scores.scoreMarks(project, subject);
        const auto settings = stores.scores.subjectSettings(project, subject);
        // Any one of the four reads failing ends the whole read, and the subjects already gathered
        // are dropped.
        if (!groups || !sheets || !marks || !settings)
            return fail(QStringLiteral("reading scores of ") + subject, stores.scores.lastError());
        const auto blocks = subjectBlocks(stores.sheets, project, subject);
        if (!blocks)
            return fail(QStringLiteral("reading the template of ") + subject, stores.sheets.lastError());
        m.groups = *groups;
        m.sheets = *sheets;
        m.marks = *marks;
        m.settings = *settings;
        m.blocks = *blocks;
        // When several splits name the subject, the last one wins. Without withSplits the list is
        // empty and m.split keeps its default.
        for (const SubjectSplit &split : std::as_const(splits)) {
            if (split.subject == subject)
                m.split = split.parts;
        }
        material << m;
    }
    return material;
}

std::optional<ScoreTable> computeProject(ScoreStores &stores, const ProjectRecord &project,
    const ScoreArrangement &arrangement, bool withSplits, bool roundTotals, QString *error)
{
    // Offset 0 with the largest int as limit reads every examinee of the grade in one call.
    const auto examinees = stores.rosters.examinees(project.grade, 0, std::numeric_limits<int>::max());
    if (!examinees) {
        if (error)
            *error = QStringLiteral("reading the examinees: ") + stores.rosters.lastError();
        return std::nullopt;
    }
    const auto material = readMaterial(stores, project.name, arrangement.subjects, withSplits, error);
    if (!material)
        return std::nullopt;
    return computeScores(*examinees, *material, arrangement, roundTotals);
}

} // namespace moheng::server
