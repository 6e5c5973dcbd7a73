/*
 * Turns each subject's stored sheets, marks and objective keys into a ScoreTable of subject,
 * detail, total and stream-total scores per examinee, then ranks the rows and gives statistics
 * over them. computeScores first prepares every subject once: a SheetFinder over its sheets, final
 * group marks in a flat sheet-by-group array filled through DenseIndex, blocks compiled one by
 * one, and the ComputedSubject columns of the subject followed by its split parts. It then walks
 * the examinees, whose exam-number order keeps each finder moving forward. The rows are sorted by
 * exam number before ranking, and ranksWithinEach derives several groupings of competition ranks
 * from one sort. The statistics functions share emptyStatistics, countValue and finishStatistics,
 * and read a column through valueOf, where -1 means the total.
 */
#include "server/scores/scorecomputation.h"

#include "core/trackcode.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace moheng::server {

namespace {

// Reads a setting typed as text. It falls back when the text is empty, not a number, infinite or
// NaN: " 150 " gives 150, and "" gives the fallback.
double number(const QString &text, double fallback)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

// A cheap hash of a text's characters for the look-ups done once per
// examinee (exam numbers, schools): a general-purpose string hash is the
// larger part of the work otherwise.
struct TextHash
{
    // Seeds the state with the length, mixes in each UTF-16 unit by xor and multiply, and folds
    // the high half into the low half so a 32-bit size_t still sees it.
    size_t operator()(QStringView text) const
    {
        quint64 h = 0x9E3779B97F4A7C15ULL ^ quint64(text.size());
        for (const QChar c : text)
            h = (h ^ c.unicode()) * 0xFF51AFD7ED558CCDULL;
        return size_t(h ^ (h >> 32));
    }
};
using TextIndex = std::unordered_map<QStringView, int, TextHash>;

// Competition ranks within groups, for several groupings of the same values
// from one sort: groupings[k][i] is row i's group in the k-th grouping (small
// non-negative numbers; an empty grouping puts every row in one group).
// NoScore ranks 0. Sorted by value alone, each group's rows come out in its
// own order too, so one walk per grouping numbers them all.
std::vector<std::vector<int>> ranksWithinEach(
    const std::vector<double> &values, std::initializer_list<const std::vector<int> *> groupings)
{
    // The order among equal values does not change a competition rank, so
    // a plain sort of compact keys serves.
    struct Key
    {
        double value;
        int row;
    };
    // Rows without a score are left out, so they keep rank 0 in every grouping and the comparator
    // never sees NaN.
    std::vector<Key> keys;
    keys.reserve(values.size());
    for (int i = 0; i < int(values.size()); ++i) {
        if (hasScore(values[size_t(i)]))
            keys.push_back(Key{values[size_t(i)], i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return a.value > b.value; });
    std::vector<std::vector<int>> result;
    for (const std::vector<int> *grouping : groupings) {
        const bool one = grouping->empty();
        // The group count is one past the largest group number, and a group need not be used.
        int groups = 1;
        for (const int g : *grouping)
            groups = std::max(groups, g + 1);
        // Per group, this tracks how many rows are numbered so far and the rank and value of the
        // last one. A tie takes the previous rank, and the next distinct value takes its position.
        std::vector<int> seen(size_t(groups), 0), lastRank(size_t(groups), 0);
        std::vector<double> lastValue(size_t(groups), 0);
        std::vector<int> ranks(values.size(), 0);
        for (const Key &key : keys) {
            const size_t g = one ? 0 : size_t((*grouping)[size_t(key.row)]);
            const int count = ++seen[g];
            // Values 90, 85, 85, 80 in one group: counts 1 to 4 give ranks 1, 2, 2 (same value as
            // the last) and 4.
            const int rank = count > 1 && key.value == lastValue[g] ? lastRank[g] : count;
            lastValue[g] = key.value;
            lastRank[g] = rank;
            ranks[size_t(key.row)] = rank;
        }
        result.push_back(std::move(ranks));
    }
    return result;
}

// A subject's sheets by exam number, without hashing: the sheets' positions
// sorted by exam number (stable, so among sheets of one exam number the first
// stored is found, as a map keeping the first would), looked up from where
// the last look-up ended, since examinees come in exam-number order.
class SheetFinder
{
public:
    // The finder keeps a reference to the sheets, so the list must outlive it. It sorts only when
    // needed, which leaves sheets stored in exam-number order in the identity order.
    explicit SheetFinder(const QList<ScoreSheet> &sheets) : m_sheets(sheets)
    {
        m_order.resize(size_t(sheets.size()));
        std::iota(m_order.begin(), m_order.end(), 0);
        const auto less = [&](int a, int b) { return key(a) < key(b); };
        if (!std::is_sorted(m_order.begin(), m_order.end(), less))
            std::stable_sort(m_order.begin(), m_order.end(), less);
    }
    // The sheet's index, or -1.
    int find(QStringView examNumber)
    {
        // The fast path is when the position where the last look-up stopped already holds this
        // exam number. Otherwise a binary search finds the first sheet with that number.
        if (m_next >= m_order.size() || key(m_order[m_next]) != examNumber) {
            m_next = size_t(std::lower_bound(m_order.begin(), m_order.end(), examNumber,
                                [&](int at, QStringView wanted) { return key(at) < wanted; })
                - m_order.begin());
            if (m_next >= m_order.size() || key(m_order[m_next]) != examNumber)
                return -1;
        }
        // Returns the first sheet of the number in stable order. The cursor then moves past all
        // its duplicates, so the next, larger exam number is found at m_next without searching.
        const int found = m_order[m_next];
        while (m_next < m_order.size() && key(m_order[m_next]) == examNumber)
            ++m_next;
        return found;
    }

private:
    QStringView key(int at) const { return m_sheets[at].examNumber; }

    const QList<ScoreSheet> &m_sheets;
    std::vector<int> m_order;
    size_t m_next = 0;
};

// The marks of one group on one sheet, by pass.
struct GroupMarks
{
    double value[3] = {0, 0, 0};
    bool given[3] = {false, false, false};

    // The third pass wins, else the mean of the first two, else whichever is given; no mark gives
    // 0. First 8 and second 6 give 7, and adding a third of 9 gives 9.
    double final() const
    {
        if (given[2])
            return value[2];
        if (given[0] && given[1])
            return (value[0] + value[1]) / 2;
        if (given[0])
            return value[0];
        if (given[1])
            return value[1];
        return 0;
    }
};

// Position by id: an array over the ids' range when they are dense enough,
// else a hash.
class DenseIndex
{
public:
    // With duplicate ids the later item wins, in the array and in the hash alike.
    template <typename T, typename Id> DenseIndex(const QList<T> &items, Id idOf)
    {
        if (items.isEmpty())
            return;
        qint64 low = idOf(items.first()), high = low;
        for (const T &item : items) {
            low = std::min(low, idOf(item));
            high = std::max(high, idOf(item));
        }
        // The index is dense when the id span is under four slots per item plus 64. For 1000 items
        // with ids 5000 to 8999, the span 3999 < 4064, so a 4000-slot array is used and unfilled
        // slots hold -1.
        m_dense = high - low < 4 * qint64(items.size()) + 64;
        m_low = low;
        if (m_dense)
            m_positions.assign(size_t(high - low + 1), -1);
        for (int i = 0; i < items.size(); ++i) {
            if (m_dense)
                m_positions[size_t(idOf(items[i]) - low)] = i;
            else
                m_hash.insert(idOf(items[i]), i);
        }
    }
    int find(qint64 id) const
    {
        if (!m_dense)
            return m_hash.value(id, -1);
        // Ids outside the array's range give -1.
        return id >= m_low && id - m_low < qint64(m_positions.size()) ? m_positions[size_t(id - m_low)] : -1;
    }

private:
    bool m_dense = false;
    qint64 m_low = 0;
    std::vector<int> m_positions;
    QHash<qint64, int> m_hash;
};

// One subject made ready: sheets by exam number, marks by sheet and group,
// and where each split part takes its questions from.
struct PreparedSubject
{
    const SubjectMaterial *material = nullptr;
    // This is optional because SheetFinder has no default constructor and is built only once the
    // subject sits in the vector.
    std::optional<SheetFinder> sheets;
    std::vector<GroupMarks> marks; // sheet index * groups + group index
    QList<QList<ScoringBlock>> singleBlocks; // each block alone, compiled
    // Per part: detail indices of the whole subject (1 + block, then
    // 1 + blocks + group).
    QList<QList<int>> partDetails;
    int firstComputed = 0; // index of the whole subject in the table
};

// The detail indices a split part takes: "选择" + block name, a group by
// its name, or a group whose name holds the bracketed number ([13][14]).
QList<int> partDetailIndices(const SubjectMaterial &material, const SplitPart &part)
{
    QList<int> indices;
    const int blocks = int(material.blocks.size());
    for (const QString &item : part.items) {
        int found = -1;
        // An item "选择1-12" looks for the block named "1-12" and takes detail 1 + its position. If
        // no block matches, the item is still tried against the groups.
        if (item.startsWith(QStringLiteral("选择"))) {
            const QString block = item.mid(2);
            for (int b = 0; b < blocks && found < 0; ++b) {
                if (material.blocks[b].name == block)
                    found = 1 + b;
            }
        }
        for (int g = 0; g < material.groups.size() && found < 0; ++g) {
            const QString &name = material.groups[g].name;
            // A group matches by its whole name or by holding the item in brackets, so item "13"
            // finds "[13][14]". The first matching group is taken.
            if (name == item || name.contains(QLatin1Char('[') + item + QLatin1Char(']')))
                found = 1 + blocks + g;
        }
        // Unmatched items are dropped, and a detail already taken is not added twice.
        if (found >= 0 && !indices.contains(found))
            indices << found;
    }
    return indices;
}

QStringList combinationSubjects(int track)
{
    // Maps each character of a track's combination to a subject name; a character not in the map
    // yields an empty name.
    static const QHash<QChar, QString> names{{QChar(0x7269), QStringLiteral("物理")},
        {QChar(0x5316), QStringLiteral("化学")}, {QChar(0x751F), QStringLiteral("生物")},
        {QChar(0x653F), QStringLiteral("政治")}, {QChar(0x53F2), QStringLiteral("历史")},
        {QChar(0x5730), QStringLiteral("地理")}};
    QStringList subjects;
    for (const QChar c : trackCombination(track))
        subjects << names.value(c);
    return subjects;
}

} // namespace

// Ignores passes outside 1 to 3, as computeScores does, and a later pair for the same pass
// replaces the earlier one.
double finalGroupScore(const QList<QPair<int, double>> &passMarks)
{
    GroupMarks marks;
    for (const auto &[pass, value] : passMarks) {
        if (pass >= 1 && pass <= 3) {
            marks.value[pass - 1] = value;
            marks.given[pass - 1] = true;
        }
    }
    return marks.final();
}

double roundedScore(double value)
{
    // NoScore passes through unchanged. std::round takes halves away from zero: 72.5 gives 73 and
    // -0.5 gives -1.
    return hasScore(value) ? std::round(value) : value;
}

// The overall ranks are computed as well and then discarded.
std::vector<int> schoolCompetitionRanks(const ScoreTable &table, const std::vector<double> &values)
{
    return overallAndSchoolRanks(table, values).school;
}

OverallAndSchoolRanks overallAndSchoolRanks(const ScoreTable &table, const std::vector<double> &values)
{
    std::vector<int> school(table.rows.size());
    for (size_t i = 0; i < table.rows.size(); ++i)
        school[i] = table.rows[i].school;
    // The empty grouping puts every row in one group, so the overall ranks come from the same sort
    // as the school ranks.
    const std::vector<int> everyone;
    auto ranks = ranksWithinEach(values, {&everyone, &school});
    return OverallAndSchoolRanks{std::move(ranks[0]), std::move(ranks[1])};
}

std::vector<int> competitionRanks(const std::vector<double> &values)
{
    const std::vector<int> everyone;
    return std::move(ranksWithinEach(values, {&everyone})[0]);
}

double scoreOfNth(std::vector<double> values, int n)
{
    // The filtering works on the copy taken by value. Values 90, 85, 85, 80 with n = 3 give 85,
    // and n = 5 gives NoScore.
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return !hasScore(v); }), values.end());
    if (n < 1 || size_t(n) > values.size())
        return NoScore;
    // With std::greater, the n-th largest lands at position n - 1 without sorting the rest.
    std::nth_element(values.begin(), values.begin() + (n - 1), values.end(), std::greater<double>());
    return values[size_t(n - 1)];
}

ScoreTable computeScores(const QList<Examinee> &examinees, const QList<SubjectMaterial> &subjects,
    const ScoreArrangement &arrangement, bool roundTotals)
{
    ScoreTable table;
    table.rounded = roundTotals;
    // There is one PreparedSubject per material, in the materials' order; wholeScores and streamOf
    // use the same index.
    std::vector<PreparedSubject> prepared(size_t(subjects.size()));
    for (int s = 0; s < subjects.size(); ++s) {
        const SubjectMaterial &m = subjects[s];
        PreparedSubject &p = prepared[size_t(s)];
        p.material = &m;
        p.sheets.emplace(m.sheets);
        // Ids are dense (the store numbers them in turn): index arrays over
        // their range instead of hashing 1.5 million marks twice each.
        const DenseIndex sheetIndex(m.sheets, [](const ScoreSheet &x) { return x.sheetId; });
        const DenseIndex groupIndex(m.groups, [](const ScoreGroup &x) { return x.id; });
        const size_t groups = size_t(m.groups.size());
        // The marks are flat: with 5 groups, sheet 3's group 2 is at 3 * 5 + 2 = 17.
        p.marks.assign(size_t(m.sheets.size()) * groups, GroupMarks{});
        for (const ScoreMark &mark : m.marks) {
            const int sheet = sheetIndex.find(mark.sheetId);
            const int group = groupIndex.find(mark.groupId);
            // Marks with an unknown sheet or group id, or a pass outside 1 to 3, are skipped. A
            // second mark for the same sheet, group and pass replaces the first.
            if (sheet < 0 || group < 0 || mark.pass < 1 || mark.pass > 3)
                continue;
            GroupMarks &gm = p.marks[size_t(sheet) * groups + size_t(group)];
            gm.value[mark.pass - 1] = mark.value;
            gm.given[mark.pass - 1] = true;
        }
        for (const ScoreBlock &block : m.blocks) {
            // Each block is compiled alone into a one-block list, so objectiveScore gives that
            // block's own score for its detail column.
            ScoringBlock compiled = block.scoring;
            compile(compiled);
            p.singleBlocks << QList<ScoringBlock>{compiled};
        }

        ComputedSubject whole;
        whole.name = m.name;
        // Detail 0 is the objective total, whose full marks are the blocks' summed; then come one
        // detail per block and one per group. The 1 + b and 1 + blocks + g numbering used
        // elsewhere rests on this order.
        whole.detailNames << QStringLiteral("客观题");
        double objectiveFull = 0;
        for (const ScoreBlock &block : m.blocks)
            objectiveFull += block.fullMarks;
        whole.detailFull << objectiveFull;
        for (const ScoreBlock &block : m.blocks) {
            whole.detailNames << QStringLiteral("选择") + block.name;
            whole.detailFull << block.fullMarks;
        }
        double groupFull = 0;
        for (const ScoreGroup &group : m.groups) {
            whole.detailNames << group.name;
            whole.detailFull << group.maxScore;
            groupFull += group.maxScore;
        }
        // Settings override the defaults when they parse. With none set and 100 objective plus 50
        // group marks, full is 150, excellent 127.5 and pass 90.
        whole.fullMarks = number(m.settings.fullMarks, objectiveFull + groupFull);
        whole.excellent = number(m.settings.excellent, whole.fullMarks * 0.85);
        whole.pass = number(m.settings.pass, whole.fullMarks * 0.6);
        whole.weight = number(m.settings.weight, 1);
        // The whole subject goes in before its parts, so part k sits at firstComputed + 1 + k.
        p.firstComputed = int(table.subjects.size());
        table.subjects << whole;
        for (const SplitPart &part : m.split) {
            ComputedSubject computed;
            computed.name = part.name;
            computed.parent = m.name;
            const QList<int> indices = partDetailIndices(m, part);
            p.partDetails << indices;
            for (int index : indices) {
                computed.detailNames << whole.detailNames[index];
                computed.detailFull << whole.detailFull[index];
                computed.fullMarks += whole.detailFull[index];
            }
            // A split part has no settings of its own: its full marks are its details' sum, its
            // thresholds are 85% and 60% of that, and its weight is 1.
            computed.excellent = computed.fullMarks * 0.85;
            computed.pass = computed.fullMarks * 0.6;
            computed.weight = 1;
            table.subjects << computed;
        }
    }

    const QSet<QString> science(arrangement.science.cbegin(), arrangement.science.cend());
    const QSet<QString> arts(arrangement.arts.cbegin(), arrangement.arts.cend());
    // When on, rounding applies to subject and part scores, the total and the stream total; the
    // weighted total is never rounded.
    const auto finish = [roundTotals](double value) { return roundTotals ? roundedScore(value) : value; };

    // The subjects of each track's stream total, as indices of prepared, worked
    // out once instead of per examinee.
    std::vector<std::vector<int>> streamOf(size_t(LastTrackCode + 1));
    static const QSet<QString> allElectives{QStringLiteral("物理"), QStringLiteral("化学"),
        QStringLiteral("生物"), QStringLiteral("政治"), QStringLiteral("历史"), QStringLiteral("地理")};
    // Under Streams, a track counts a subject that is in neither list, a science subject for track
    // 1, or an arts subject for track 2. Otherwise it counts the combination's electives and every
    // non-elective subject. Subjects outside arrangement.subjects never count.
    for (int track = 1; track <= LastTrackCode; ++track) {
        const QStringList electives = combinationSubjects(track);
        for (int s = 0; s < int(prepared.size()); ++s) {
            const QString &subject = prepared[size_t(s)].material->name;
            if (!arrangement.subjects.contains(subject))
                continue;
            const bool main = !science.contains(subject) && !arts.contains(subject);
            const bool in = arrangement.kind == TotalKind::Streams
                ? (main || (track == 1 && science.contains(subject))
                    || (track == 2 && arts.contains(subject)))
                : (electives.contains(subject) || !allElectives.contains(subject));
            if (in)
                streamOf[size_t(track)].push_back(s);
        }
    }
    table.rows.reserve(size_t(examinees.size()));
    for (const Examinee &examinee : examinees) {
        ExamineeScore row;
        row.examinee = examinee;
        row.subjects.assign(size_t(table.subjects.size()), NoScore);
        row.details.resize(size_t(table.subjects.size()));
        std::vector<double> wholeScores(prepared.size(), NoScore);
        for (PreparedSubject &p : prepared) {
            const SubjectMaterial &m = *p.material;
            // An examinee with no sheet of the subject gets -1.
            const int sheetAt = p.sheets->find(examinee.examNumber);
            const int columns = 1 + int(m.blocks.size() + m.groups.size());
            std::vector<double> details(size_t(columns), NoScore);
            double score = NoScore;
            // With no sheet or an absent one, the score and all details stay NoScore, and so do
            // the split parts.
            if (sheetAt >= 0 && !m.sheets[sheetAt].absent) {
                const ScoreSheet &sheet = m.sheets[sheetAt];
                double blocks = 0;
                // Block details are always scored from the keys, even when a stored objective
                // score replaces their sum in detail 0.
                for (int b = 0; b < m.blocks.size(); ++b) {
                    details[size_t(1 + b)]
                        = objectiveScore(p.singleBlocks[b], sheet.choices, sheet.optionalMark);
                    blocks += details[size_t(1 + b)];
                }
                // The stored score is the one the keys gave when they were
                // saved; a sheet never scored is scored now by the same rules.
                details[0] = sheet.objective.value_or(blocks);
                score = details[0];
                const size_t groups = size_t(m.groups.size());
                for (size_t g = 0; g < groups; ++g) {
                    // A group with no marks counts 0, so a present examinee has a number in every
                    // group column.
                    const double value = p.marks[size_t(sheetAt) * groups + g].final();
                    details[1 + size_t(m.blocks.size()) + g] = value;
                    score += value;
                }
                score = finish(score);
                // The pointer difference is this subject's position in prepared, the index that
                // streamOf lists.
                wholeScores[size_t(&p - prepared.data())] = score;
            }
            row.subjects[size_t(p.firstComputed)] = score;
            for (int k = 0; k < p.partDetails.size(); ++k) {
                std::vector<double> partDetails;
                // A part of an absent subject stays NoScore; otherwise it sums its details, for
                // example groups of 12 and 8 give 20.
                double partScore = hasScore(score) ? 0 : NoScore;
                for (int index : p.partDetails[k]) {
                    partDetails.push_back(details[size_t(index)]);
                    if (hasScore(score))
                        partScore += details[size_t(index)];
                }
                row.subjects[size_t(p.firstComputed + 1 + k)] = finish(partScore);
                row.details[size_t(p.firstComputed + 1 + k)] = std::move(partDetails);
            }
            // The details are moved only after the parts have copied from them.
            row.details[size_t(p.firstComputed)] = std::move(details);
        }
        // Totals over whole subjects only: a split part is counted in its subject.
        double total = NoScore, weighted = NoScore;
        // Only whole subjects with a score count; the total stays NoScore, and unranked, when the
        // examinee sat none.
        for (int s = 0; s < table.subjects.size(); ++s) {
            const double score = row.subjects[size_t(s)];
            if (!table.subjects[s].parent.isEmpty() || !hasScore(score))
                continue;
            total = (hasScore(total) ? total : 0) + score;
            weighted = (hasScore(weighted) ? weighted : 0) + score * table.subjects[s].weight;
        }
        row.total = finish(total);
        row.weighted = weighted;
        const int track = examinee.track;
        const std::vector<int> *streamSubjects = nullptr;
        // Only tracks 1 and 2 under Streams, or 3 to LastTrackCode under NewCurriculum, get a
        // stream. Any other case, and the All kind, leaves stream empty and streamTotal NoScore.
        if (arrangement.kind == TotalKind::Streams && (track == 1 || track == 2)) {
            row.stream = track == 1 ? QStringLiteral("理科") : QStringLiteral("文科");
            streamSubjects = &streamOf[track];
        } else if (arrangement.kind == TotalKind::NewCurriculum && track >= 3 && track <= LastTrackCode) {
            row.stream = trackCombination(track);
            streamSubjects = &streamOf[track];
        }
        if (streamSubjects) {
            double streamTotal = NoScore;
            for (int subject : *streamSubjects) {
                if (hasScore(wholeScores[size_t(subject)]))
                    streamTotal = (hasScore(streamTotal) ? streamTotal : 0) + wholeScores[size_t(subject)];
            }
            row.streamTotal = finish(streamTotal);
        }
        table.rows.push_back(std::move(row));
    }
    // The roster comes in exam-number order already; sort only when not.
    const auto byExamNumber = [](const ExamineeScore &a, const ExamineeScore &b) {
        return a.examinee.examNumber < b.examinee.examNumber;
    };
    // Ranks are computed after this sort, so they line up with the final row order.
    if (!std::is_sorted(table.rows.begin(), table.rows.end(), byExamNumber))
        std::sort(table.rows.begin(), table.rows.end(), byExamNumber);

    // Ranks: overall, and within each school, stream, school and stream;
    // schools and streams are numbered once, each ranking is one sort.
    TextIndex schoolNumbers;
    const size_t n = table.rows.size();
    std::vector<int> everyone, school(n), stream(n), schoolStream(n);
    std::vector<double> totals(n), streamTotals(n);
    for (size_t i = 0; i < n; ++i) {
        ExamineeScore &row = table.rows[i];
        // Schools are numbered by first appearance in the sorted rows. The views point at the
        // rows' own strings, which this loop does not move.
        const auto [at, added]
            = schoolNumbers.emplace(QStringView(row.examinee.school), int(table.schools.size()));
        if (added)
            table.schools << row.examinee.school;
        row.school = at->second;
        school[i] = row.school;
        // Streams: none, 理科, 文科 or a combination (by its track code).
        stream[i] = row.stream.isEmpty() ? 0 : row.examinee.track;
        // Each school gets its own block of LastTrackCode + 1 numbers, since stream is at most
        // LastTrackCode, so school and stream pairs never share a group.
        schoolStream[i] = school[i] * (LastTrackCode + 1) + stream[i];
        totals[i] = row.total;
        // A row without a stream ranks 0 in both stream rankings.
        streamTotals[i] = row.stream.isEmpty() ? NoScore : row.streamTotal;
    }
    // Two sorts give four rankings: totals overall and within the school, and stream totals within
    // the stream and within the school's stream.
    const auto totalRanks = ranksWithinEach(totals, {&everyone, &school});
    const auto streamRankings = ranksWithinEach(streamTotals, {&stream, &schoolStream});
    const std::vector<int> &ranks = totalRanks[0], &schoolRanks = totalRanks[1];
    const std::vector<int> &streamRanks = streamRankings[0], &schoolStreamRanks = streamRankings[1];
    for (size_t i = 0; i < n; ++i) {
        table.rows[i].rank = ranks[i];
        table.rows[i].schoolRank = schoolRanks[i];
        table.rows[i].streamRank = streamRanks[i];
        table.rows[i].schoolStreamRank = schoolStreamRanks[i];
    }
    return table;
}

namespace {

// What a subject's statistics start from: its name, full, excellent and pass
// marks (the total: those of the whole subjects summed).
SubjectStatistics emptyStatistics(const ScoreTable &table, int subject, double *excellent, double *pass)
{
    SubjectStatistics stats;
    *excellent = 0;
    *pass = 0;
    // A subject index takes that subject's marks. -1 sums the full, excellent and pass marks of
    // whole subjects only, matching what the total adds.
    if (subject >= 0) {
        const ComputedSubject &s = table.subjects[subject];
        stats.name = s.name;
        stats.fullMarks = s.fullMarks;
        *excellent = s.excellent;
        *pass = s.pass;
    } else {
        stats.name = QStringLiteral("总分");
        for (const ComputedSubject &s : table.subjects) {
            if (s.parent.isEmpty()) {
                stats.fullMarks += s.fullMarks;
                *excellent += s.excellent;
                *pass += s.pass;
            }
        }
    }
    return stats;
}

void countValue(SubjectStatistics &stats, double &sum, double value, double excellent, double pass)
{
    if (!hasScore(value))
        return;
    // The first counted value sets both the highest and the lowest, so the zero defaults never
    // win.
    if (stats.sat == 0 || value > stats.highest)
        stats.highest = value;
    if (stats.sat == 0 || value < stats.lowest)
        stats.lowest = value;
    ++stats.sat;
    sum += value;
    // Thresholds are inclusive: with pass 90, a score of 90 passes.
    stats.excellent += value >= excellent ? 1 : 0;
    stats.passed += value >= pass ? 1 : 0;
}

void finishStatistics(SubjectStatistics &stats, double sum)
{
    // With nobody sat, the average and the rates stay 0.
    if (stats.sat > 0) {
        stats.average = sum / stats.sat;
        stats.excellentRate = double(stats.excellent) / stats.sat;
        stats.passRate = double(stats.passed) / stats.sat;
    }
}

double valueOf(const ExamineeScore &row, int subject)
{
    return subject >= 0 ? row.subjects[size_t(subject)] : row.total;
}

} // namespace

SubjectStatistics statisticsOf(const ScoreTable &table, int subject, const std::vector<bool> &include)
{
    double excellent = 0, pass = 0, sum = 0;
    SubjectStatistics stats = emptyStatistics(table, subject, &excellent, &pass);
    for (size_t i = 0; i < table.rows.size(); ++i) {
        // Rows past the end of include are counted, so an empty include covers every row.
        if (i < include.size() && !include[i])
            continue;
        countValue(stats, sum, valueOf(table.rows[i], subject), excellent, pass);
    }
    finishStatistics(stats, sum);
    return stats;
}

std::vector<SubjectStatistics> statisticsByGroup(const ScoreTable &table, int subject,
    const std::vector<double> &values, const std::vector<int> &groupOf, int groups)
{
    double excellent = 0, pass = 0;
    const SubjectStatistics empty = emptyStatistics(table, subject, &excellent, &pass);
    std::vector<SubjectStatistics> stats(size_t(groups), empty);
    std::vector<double> sums(size_t(groups), 0);
    // Rows are read only as far as both vectors reach, and rows with a group outside 0 to groups -
    // 1 are left out.
    for (size_t i = 0; i < values.size() && i < groupOf.size(); ++i) {
        const int g = groupOf[i];
        if (g >= 0 && g < groups)
            countValue(stats[size_t(g)], sums[size_t(g)], values[i], excellent, pass);
    }
    for (int g = 0; g < groups; ++g)
        finishStatistics(stats[size_t(g)], sums[size_t(g)]);
    return stats;
}

std::vector<double> scoreColumn(const ScoreTable &table, int subject)
{
    std::vector<double> values;
    values.reserve(table.rows.size());
    for (const ExamineeScore &row : table.rows)
        values.push_back(valueOf(row, subject));
    return values;
}

} // namespace moheng::server
