#pragma once
// The score computation: from the stored marks and objective scores of a
// project's subjects to every examinee's scores, totals, stream totals,
// ranks and the statistics of each subject. Pure: the handlers read the
// store, this computes, the score book writes (scorebook.h). The rules are
// written down in server/docs/score-files.md:
//
//  - a question group's score is its final mark: the arbitration mark when
//    there is one, else the mean of the first and second marks when both are
//    given, else the one mark given; a group not marked counts 0;
//  - a subject's score is its stored objective score (a sheet never scored
//    is scored from the keys by the same rules) plus its groups' scores; an examinee without a sheet of the
//    subject, or with an absent sheet, is absent in that subject (no score, not ranked in it);
//  - the total is the sum of the subjects the examinee sat; the stream total
//    is the main subjects plus those of the examinee's stream (science:
//    track 1, liberal arts: track 2; the new-curriculum total: the three
//    elective subjects of the track's combination);
//  - ranks are competition ranks (equal scores share a rank, the next rank
//    skips): overall, in the school, in the stream, in the school's stream;
//  - with rounding on, subject scores and totals are rounded to whole marks
//    (halves away from zero) before ranking and statistics.

#include "server/exam/objectivescoring.h"
#include "server/storage/rosterstore.h"
#include "server/storage/scorestore.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>
#include <vector>

namespace moheng::server {

inline constexpr double NoScore = std::numeric_limits<double>::quiet_NaN();
inline bool hasScore(double value)
{
    return !std::isnan(value);
}

// An objective block of a subject's template: "选择" + name in the split
// dialog, its full marks and its keys.
struct ScoreBlock
{
    QString name; // "1-12"
    double fullMarks = 0;
    ScoringBlock scoring;
};

// What the store gives of one subject.
struct SubjectMaterial
{
    QString name;
    QList<ScoreGroup> groups;
    QList<ScoreBlock> blocks;
    QList<ScoreSheet> sheets;
    QList<ScoreMark> marks;
    SubjectSettings settings;
    QList<SplitPart> split; // the new subjects it is split into, if any
};

// How the subjects are summed (the score statistics window's trees).
enum class TotalKind {
    Streams, // 总成绩: main + science or liberal-arts subjects
    NewCurriculum, // 新高考总成绩: main + the track's three electives
    All, // 不分科总成绩: every subject, no streams
};

struct ScoreArrangement
{
    QStringList subjects; // every subject, in the tree's order
    QStringList science; // 理科
    QStringList arts; // 文科
    TotalKind kind = TotalKind::Streams;
};

// A subject as computed: a whole subject, or a new subject of a split
// (parent names the subject it comes from).
struct ComputedSubject
{
    QString name;
    QString parent;
    double fullMarks = 0;
    double excellent = 0;
    double pass = 0;
    double weight = 1;
    QStringList detailNames; // "客观题", blocks "选择1-12", then groups
    QList<double> detailFull;
};

struct ExamineeScore
{
    Examinee examinee;
    std::vector<double> subjects; // per ComputedSubject, NoScore when absent
    std::vector<std::vector<double>> details; // per ComputedSubject, as detailNames
    double total = NoScore; // NoScore: absent in every subject
    double weighted = NoScore;
    double streamTotal = NoScore; // NoScore: no stream
    QString stream; // "理科", "文科", the combination, or empty
    int rank = 0, schoolRank = 0, streamRank = 0, schoolStreamRank = 0; // 0: not ranked
    int school = 0; // index into ScoreTable::schools
};

struct SubjectStatistics
{
    QString name;
    double fullMarks = 0;
    int sat = 0; // examinees with a score
    double average = 0, highest = 0, lowest = 0;
    int excellent = 0, passed = 0;
    double excellentRate = 0, passRate = 0; // 0..1
};

struct ScoreTable
{
    QList<ComputedSubject> subjects;
    std::vector<ExamineeScore> rows; // in exam-number order
    QStringList schools; // the examinees' schools, in order of first appearance
    bool rounded = false;
};

// The final score of a question group from its marks (see above).
double finalGroupScore(const QList<QPair<int, double>> &passMarks);
double roundedScore(double value); // halves away from zero

// Computes every examinee of examinees over the subjects (each subject's
// material, in arrangement order; the split parts follow their subject).
ScoreTable computeScores(const QList<Examinee> &examinees, const QList<SubjectMaterial> &subjects,
    const ScoreArrangement &arrangement, bool roundTotals);

// Statistics of subject column (index into table.subjects, -1 the total)
// over the rows for which include returns true.
SubjectStatistics statisticsOf(const ScoreTable &table, int subject, const std::vector<bool> &include);
// The same for every group of rows in one pass over values, the subject's
// column as scoreColumn gives it: groupOf[i] is row i's group (0 .. groups
// - 1, -1: in none); the result has one entry per group.
std::vector<SubjectStatistics> statisticsByGroup(const ScoreTable &table, int subject,
    const std::vector<double> &values, const std::vector<int> &groupOf, int groups);
// A subject's scores (-1: the totals) in row order: statistics and ranks
// over several groupings read this instead of every row's vectors again.
std::vector<double> scoreColumn(const ScoreTable &table, int subject);

// Competition ranks of values (NoScore: rank 0), highest first.
std::vector<int> competitionRanks(const std::vector<double> &values);
// The same within each school: values[i] belongs to table.rows[i].
std::vector<int> schoolCompetitionRanks(const ScoreTable &table, const std::vector<double> &values);
// Both from one sort.
struct OverallAndSchoolRanks
{
    std::vector<int> overall, school;
};
OverallAndSchoolRanks overallAndSchoolRanks(const ScoreTable &table, const std::vector<double> &values);

// The score of the N-th best of values (NoScore ignored; ties share the
// N-th's score, so more than N may reach it); NoScore when fewer than N.
double scoreOfNth(std::vector<double> values, int n);

} // namespace moheng::server
