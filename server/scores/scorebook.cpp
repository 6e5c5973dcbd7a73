/*
 * Builds the Excel workbooks of an exam's scores from a ScoreTable: the total book, one subject's
 * book, a subject's objective-question book and the pass-line book. SheetWriter fills one sheet
 * row by row, moving a column cursor that every cell call advances. Columns copies each subject's
 * scores into one vector per subject. Statistics sheets give each row a group number (-1 for none)
 * and call statisticsByGroup once per subject. build writes the book as .xls, a BIFF stream inside
 * a compound file, unless some sheet has more rows than BIFF allows, in which case it writes
 * .xlsx. A row mask that is empty includes every row.
 */
#include "server/scores/scorebook.h"

#include "core/trackcode.h"
#include "formats/workbook/biffrecords.h"
#include "formats/workbook/compoundfile.h"
#include "formats/workbook/ooxmlwriter.h"
#include "formats/workbook/workbookdata.h"
#include "formats/workbook/xlswriter.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace moheng::server {

namespace wb = moheng::workbook;

namespace {

const QString Absent = QStringLiteral("缺考");

// Writes one sheet row by row: a bold header with frozen panes and a filter,
// then values; a missing score is written "缺考".
class SheetWriter
{
public:
    // The sheet is added to the book at construction, so sheets appear in the order their writers
    // are made. m_sheet points into the book, which must outlive the writer.
    SheetWriter(wb::WorkbookData &book, const QString &name) : m_book(book), m_sheet(book.addSheet(name)) { }

    // Column width is max(8, characters × 2.2): "考号" gives 4.4 and so 8, while a ten-character
    // title gives 22. Bold and the filter need at least one title, since an empty list would give
    // the range an end column of -1.
    void header(const QStringList &titles, int frozenColumns)
    {
        for (int c = 0; c < titles.size(); ++c) {
            m_sheet->setText(m_row, c, titles[c]);
            m_sheet->columnWidths()[c] = std::max(8.0, titles[c].size() * 2.2);
        }
        wb::CellFormat bold;
        bold.bold = true;
        bold.hAlign = wb::HAlign::Center;
        if (!titles.isEmpty()) {
            m_sheet->format({m_row, 0, m_row, int(titles.size()) - 1}, bold, m_book.styles);
            m_sheet->autoFilter() = wb::CellRange{m_row, 0, m_row, int(titles.size()) - 1};
        }
        // Freezes the given number of columns and every row up to and including the header.
        m_sheet->setFrozen(frozenColumns, m_row + 1);
        ++m_row;
        m_column = 0;
    }
    SheetWriter &text(const QString &value)
    {
        m_sheet->setText(m_row, m_column++, value);
        return *this;
    }
    // A value without a score takes "缺考" in its cell but still uses its column, so later cells
    // stay aligned.
    SheetWriter &number(double value)
    {
        if (hasScore(value))
            m_sheet->setNumber(m_row, m_column, value);
        else
            m_sheet->setText(m_row, m_column, Absent);
        ++m_column;
        return *this;
    }
    // A rank of zero or less leaves the cell empty, yet the column still advances.
    SheetWriter &rank(int value)
    {
        if (value > 0)
            m_sheet->setNumber(m_row, m_column, value);
        ++m_column;
        return *this;
    }
    void next()
    {
        ++m_row;
        m_column = 0;
    }
    // Writes a bold label in the first column of the current row and moves to the next row.
    void title(const QString &text)
    {
        m_sheet->setText(m_row, 0, text);
        wb::CellFormat bold;
        bold.bold = true;
        m_sheet->format({m_row, 0, m_row, 0}, bold, m_book.styles);
        next();
    }

private:
    wb::WorkbookData &m_book;
    wb::SheetData *m_sheet;
    int m_row = 0;
    int m_column = 0;
};

// The .xlsx form, through a temporary file (the writer writes files).
BuiltFile buildXlsx(const wb::WorkbookData &book)
{
    // The temporary directory is removed when it goes out of scope, so the file is read back
    // before returning. The third field is set true here, unlike the .xls results of build.
    QTemporaryDir dir;
    if (!dir.isValid())
        return BuiltFile{{}, QStringLiteral("无法创建临时目录"), true};
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    const wb::IoResult result = wb::writeXlsxFile(book, path);
    if (!result.ok())
        return BuiltFile{{}, result.error, true};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return BuiltFile{{}, file.errorString(), true};
    return BuiltFile{file.readAll(), {}, true};
}

// One oversized sheet switches the whole book to .xlsx.
BuiltFile build(const wb::WorkbookData &book)
{
    for (const auto &sheet : book.sheets) {
        if (sheet->rowCount() > wb::biff::MaxRows)
            return buildXlsx(book);
    }
    QByteArray stream;
    const wb::IoResult result = wb::buildXlsStream(book, &stream);
    if (!result.ok())
        return BuiltFile{{}, result.error};
    return BuiltFile{wb::buildCompoundFile(std::move(stream)), {}};
}

// Rounds half away from zero: 85.456 × 100 = 8545.6, which rounds to 8546, giving 85.46.
double twoDecimals(double value)
{
    return std::round(value * 100) / 100;
}

// A rate of 0.8734 gives "87.34%".
QString percent(double rate)
{
    return QString::number(rate * 100, 'f', 2) + QLatin1Char('%');
}

QStringList personTitles()
{
    return {QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("学校"), QStringLiteral("班级")};
}

void person(SheetWriter &w, const ExamineeScore &row)
{
    w.text(row.examinee.examNumber)
        .text(row.examinee.name)
        .text(row.examinee.school)
        .text(row.examinee.className);
}

// An empty mask includes every row; a non-empty mask shorter than the table excludes the rows past
// its end.
bool included(const std::vector<bool> &rows, size_t i)
{
    return rows.empty() || (i < rows.size() && rows[i]);
}

QStringList statisticsTitles()
{
    return {QStringLiteral("科目"), QStringLiteral("满分"), QStringLiteral("参考人数"),
        QStringLiteral("平均分"), QStringLiteral("最高分"), QStringLiteral("最低分"),
        QStringLiteral("优秀人数"), QStringLiteral("优秀率"), QStringLiteral("及格人数"),
        QStringLiteral("及格率")};
}

void statisticsRow(SheetWriter &w, const SubjectStatistics &s)
{
    w.text(s.name).number(s.fullMarks).number(s.sat);
    // When nobody sat, average, highest and lowest are blank text rather than numbers, keeping the
    // later columns in place.
    if (s.sat > 0)
        w.number(twoDecimals(s.average)).number(s.highest).number(s.lowest);
    else
        w.text({}).text({}).text({});
    w.number(s.excellent).text(percent(s.excellentRate)).number(s.passed).text(percent(s.passRate));
    w.next();
}

// Rows of the table's row order filtered by rows and, when wanted, by school.
std::vector<bool> schoolRows(const ScoreTable &table, const std::vector<bool> &rows, const QString &school)
{
    std::vector<bool> mask(table.rows.size(), false);
    for (size_t i = 0; i < table.rows.size(); ++i)
        mask[i] = included(rows, i) && table.rows[i].examinee.school == school;
    return mask;
}

// Schools are listed in order of first appearance, unsorted, and an empty school name is listed
// like any other.
QStringList schoolsOf(const ScoreTable &table, const std::vector<bool> &rows)
{
    QStringList schools;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        if (included(rows, i) && !schools.contains(table.rows[i].examinee.school))
            schools << table.rows[i].examinee.school;
    }
    return schools;
}

// briefPerson: 考号 and 姓名 only, for the subject sheets of the total book,
// whose total sheet carries school and class.
void subjectSheet(wb::WorkbookData &book, const ScoreTable &table, int subject,
    const std::vector<double> &values, const std::vector<bool> &rows, bool byElectiveClass,
    bool briefPerson = false)
{
    const ComputedSubject &s = table.subjects[subject];
    SheetWriter w(book, s.name);
    // Two frozen columns keep 考号 and 姓名 in view in both the brief and the full forms.
    QStringList titles = briefPerson ? personTitles().mid(0, 2) : personTitles();
    if (byElectiveClass)
        titles << QStringLiteral("选科班级");
    titles << s.detailNames << s.name + QStringLiteral("总分") << QStringLiteral("名次")
           << QStringLiteral("校名次");
    w.header(titles, 2);
    // Ranks overall and in the school over the same subject, from one sort.
    const auto [ranks, schoolRanks] = overallAndSchoolRanks(table, values);
    for (size_t i = 0; i < table.rows.size(); ++i) {
        if (!included(rows, i))
            continue;
        const ExamineeScore &row = table.rows[i];
        if (briefPerson)
            w.text(row.examinee.examNumber).text(row.examinee.name);
        else
            person(w, row);
        if (byElectiveClass)
            w.text(electiveClassOf(row.examinee, s.name));
        // A row may hold fewer details than the subject names; the missing ones are written as
        // absent.
        const std::vector<double> &details = row.details[size_t(subject)];
        for (int d = 0; d < s.detailNames.size(); ++d)
            w.number(size_t(d) < details.size() ? details[size_t(d)] : NoScore);
        w.number(values[i]).rank(ranks[i]).rank(schoolRanks[i]);
        w.next();
    }
}

// Each subject's column (scoreColumn) and those of the totals, taken from
// the rows once for every sheet of a book.
struct Columns
{
    // Turns the row-by-row scores into one vector per subject plus the total and weighted vectors,
    // all indexed by row.
    explicit Columns(const ScoreTable &table)
        : subjects(size_t(table.subjects.size())), total(table.rows.size()), weighted(table.rows.size())
    {
        for (auto &column : subjects)
            column.resize(table.rows.size());
        for (size_t i = 0; i < table.rows.size(); ++i) {
            const ExamineeScore &row = table.rows[i];
            for (size_t s = 0; s < subjects.size(); ++s)
                subjects[s][i] = row.subjects[s];
            total[i] = row.total;
            weighted[i] = row.weighted;
        }
    }
    const std::vector<double> &of(int subject) const
    {
        // A negative subject selects the total column; the weighted column is reached only through
        // its member.
        return subject >= 0 ? subjects[size_t(subject)] : total;
    }

    std::vector<std::vector<double>> subjects;
    std::vector<double> total, weighted;
};

// The rows' groups (-1: not included) as one group numbering, for
// statisticsByGroup.
std::vector<int> oneGroup(const ScoreTable &table, const std::vector<bool> &rows)
{
    // Every included row is in group 0, so statisticsByGroup with one group returns a single entry
    // covering the whole selection.
    std::vector<int> group(table.rows.size(), -1);
    for (size_t i = 0; i < table.rows.size(); ++i)
        group[i] = included(rows, i) ? 0 : -1;
    return group;
}

void statisticsSheet(wb::WorkbookData &book, const ScoreTable &table, const Columns &columns,
    const std::vector<bool> &rows, const QList<int> &subjects, bool withTotal)
{
    SheetWriter w(book, QStringLiteral("统计"));
    w.header(statisticsTitles() << QStringLiteral("加权系数"), 1);
    const std::vector<int> all = oneGroup(table, rows);
    for (int s : subjects)
        statisticsRow(w, statisticsByGroup(table, s, columns.of(s), all, 1).front());
    if (withTotal)
        statisticsRow(w, statisticsByGroup(table, -1, columns.total, all, 1).front());
    // Weighted totals: the mean of the weighted total of those who sat.
    if (withTotal) {
        double sum = 0;
        int count = 0;
        for (size_t i = 0; i < columns.weighted.size(); ++i) {
            if (included(rows, i) && hasScore(columns.weighted[i])) {
                sum += columns.weighted[i];
                ++count;
            }
        }
        w.text(QStringLiteral("加权总分"))
            .text({})
            .number(count)
            .number(count ? twoDecimals(sum / count) : 0);
        w.next();
    }
}

// Statistics per group: groups sorted by name, groupIndex[i] row i's
// place in them (-1: none).
void groupStatisticsSheet(wb::WorkbookData &book, const ScoreTable &table, const Columns &columns,
    const QList<int> &subjects, const QString &groupTitle, const QStringList &groups,
    const std::vector<int> &groupIndex, const QString &sheetName)
{
    SheetWriter w(book, sheetName);
    // Rows are group by group: for each group, one row per subject with the group's name first.
    // Two schools and three subjects give six rows.
    w.header(QStringList{groupTitle} + statisticsTitles(), 2);
    // Each subject's statistics of every group from one pass.
    std::vector<std::vector<SubjectStatistics>> bySubject;
    for (int s : subjects)
        bySubject.push_back(statisticsByGroup(table, s, columns.of(s), groupIndex, int(groups.size())));
    for (int g = 0; g < groups.size(); ++g) {
        for (const std::vector<SubjectStatistics> &stats : bySubject) {
            w.text(groups[g]);
            statisticsRow(w, stats[size_t(g)]);
        }
    }
}

// Per school: the schools of the included rows (a school without a name
// is left out), sorted; each row's school is already numbered in the table.
void schoolStatisticsSheet(wb::WorkbookData &book, const ScoreTable &table, const Columns &columns,
    const std::vector<bool> &rows, const QList<int> &subjects)
{
    // table.rows[i].school is an index into table.schools. Only schools with included rows and a
    // non-empty name become groups, sorted in QString order.
    std::vector<bool> present(size_t(table.schools.size()), false);
    for (size_t i = 0; i < table.rows.size(); ++i) {
        if (included(rows, i))
            present[size_t(table.rows[i].school)] = true;
    }
    QStringList groups;
    for (int s = 0; s < table.schools.size(); ++s) {
        if (present[size_t(s)] && !table.schools[s].isEmpty())
            groups << table.schools[s];
    }
    std::sort(groups.begin(), groups.end());
    std::vector<int> placeOfSchool(size_t(table.schools.size()), -1);
    for (int s = 0; s < table.schools.size(); ++s)
        placeOfSchool[size_t(s)] = present[size_t(s)] ? int(groups.indexOf(table.schools[s])) : -1;
    std::vector<int> groupIndex(table.rows.size(), -1);
    for (size_t i = 0; i < table.rows.size(); ++i) {
        if (included(rows, i))
            groupIndex[i] = placeOfSchool[size_t(table.rows[i].school)];
    }
    groupStatisticsSheet(book, table, columns, subjects, QStringLiteral("学校"), groups, groupIndex,
        QStringLiteral("学校统计"));
}

// Per elective class of one subject.
void classStatisticsSheet(
    wb::WorkbookData &book, const ScoreTable &table, const Columns &columns, int subject)
{
    // Uses every row, with no mask; rows without an elective class for the subject get no group.
    const QString name = table.subjects[subject].name;
    std::vector<QString> classOfRow(table.rows.size());
    QStringList groups;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        classOfRow[i] = electiveClassOf(table.rows[i].examinee, name);
        if (!classOfRow[i].isEmpty() && !groups.contains(classOfRow[i]))
            groups << classOfRow[i];
    }
    std::sort(groups.begin(), groups.end());
    QHash<QString, int> indexOf;
    for (int g = 0; g < groups.size(); ++g)
        indexOf.insert(groups[g], g);
    std::vector<int> groupIndex(table.rows.size(), -1);
    for (size_t i = 0; i < table.rows.size(); ++i) {
        if (!classOfRow[i].isEmpty())
            groupIndex[i] = indexOf.value(classOfRow[i], -1);
    }
    groupStatisticsSheet(book, table, columns, {subject}, QStringLiteral("选科班级"), groups, groupIndex,
        QStringLiteral("选科班级统计"));
}

// Subject indices 0 to n-1; totalScoreBook appends -1, which Columns::of maps to the total.
QList<int> allSubjects(const ScoreTable &table)
{
    QList<int> subjects;
    for (int s = 0; s < table.subjects.size(); ++s)
        subjects << s;
    return subjects;
}

} // namespace

// electives holds the classes separated by ';' in the fixed order of the list above. For electives
// "1班;;3班" and 生物 (index 2), the result is "3班". A subject outside the list, or a missing entry,
// gives an empty string.
QString electiveClassOf(const Examinee &examinee, const QString &subject)
{
    static const QStringList order{QStringLiteral("物理"), QStringLiteral("化学"), QStringLiteral("生物"),
        QStringLiteral("政治"), QStringLiteral("历史"), QStringLiteral("地理")};
    const qsizetype index = order.indexOf(subject);
    if (index < 0)
        return {};
    return examinee.electives.split(QLatin1Char(';')).value(index).trimmed();
}

QString plainFileName(const QString &name)
{
    // Replaces backslash, slash, colon, *, ?, quote, <, >, | and the control characters 0x00 to
    // 0x1f with '_'.
    static const QRegularExpression bad(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    QString plain = name;
    plain.replace(bad, QStringLiteral("_"));
    plain = plain.trimmed();
    // Leading dots are stripped after trimming: "../a" becomes ".._a" and then "_a". A name left
    // empty becomes "成绩".
    while (plain.startsWith(QLatin1Char('.')))
        plain.remove(0, 1);
    if (plain.isEmpty())
        plain = QStringLiteral("成绩");
    return plain;
}

// Sheet order is 总成绩, one brief sheet per subject, 统计, then 学校统计, which also covers the total
// through -1.
BuiltFile totalScoreBook(const ScoreTable &table, const std::vector<bool> &rows)
{
    wb::WorkbookData book;
    {
        SheetWriter w(book, QStringLiteral("总成绩"));
        QStringList titles = personTitles();
        titles << QStringLiteral("文理");
        for (const ComputedSubject &s : table.subjects)
            titles << s.name;
        titles << QStringLiteral("总分") << QStringLiteral("加权总分") << QStringLiteral("总名次")
               << QStringLiteral("校名次") << QStringLiteral("文理总分") << QStringLiteral("文理名次")
               << QStringLiteral("校文理名次");
        w.header(titles, 2);
        for (size_t i = 0; i < table.rows.size(); ++i) {
            if (!included(rows, i))
                continue;
            const ExamineeScore &row = table.rows[i];
            person(w, row);
            w.text(row.stream);
            for (double score : row.subjects)
                w.number(score);
            w.number(row.total).number(hasScore(row.weighted) ? twoDecimals(row.weighted) : NoScore);
            w.rank(row.rank).rank(row.schoolRank);
            // Examinees without a stream get three empty cells where the stream total and ranks
            // would go.
            if (row.stream.isEmpty())
                w.text({}).text({}).text({});
            else
                w.number(row.streamTotal).rank(row.streamRank).rank(row.schoolStreamRank);
            w.next();
        }
    }
    const Columns columns(table);
    for (int s = 0; s < table.subjects.size(); ++s)
        subjectSheet(book, table, s, columns.of(s), rows, false, true);
    statisticsSheet(book, table, columns, rows, allSubjects(table), true);
    schoolStatisticsSheet(book, table, columns, rows, allSubjects(table) << -1);
    return build(book);
}

// The subject book covers every row. byElectiveClass adds the class column and swaps school
// statistics for class statistics.
BuiltFile subjectScoreBook(const ScoreTable &table, int subject, bool byElectiveClass)
{
    wb::WorkbookData book;
    const Columns columns(table);
    subjectSheet(book, table, subject, columns.of(subject), {}, byElectiveClass);
    statisticsSheet(book, table, columns, {}, {subject}, false);
    if (byElectiveClass)
        classStatisticsSheet(book, table, columns, subject);
    else
        schoolStatisticsSheet(book, table, columns, {}, {subject});
    return build(book);
}

BuiltFile objectiveScoreBook(const ScoreTable &table, int subject)
{
    wb::WorkbookData book;
    const ComputedSubject &s = table.subjects[subject];
    SheetWriter w(book, s.name + QStringLiteral("客观题"));
    QStringList titles = personTitles();
    int blocks = 0;
    // Titles take the details starting with "选择" or named "客观题". The values below are the first
    // that many details by position, so the matching details must come first.
    for (const QString &detail : s.detailNames) {
        if (detail.startsWith(QStringLiteral("选择")) || detail == QStringLiteral("客观题")) {
            titles << detail;
            ++blocks;
        }
    }
    titles << QStringLiteral("名次");
    w.header(titles, 2);
    std::vector<double> objective;
    for (const ExamineeScore &row : table.rows)
        objective.push_back(row.details[size_t(subject)].empty() ? NoScore : row.details[size_t(subject)][0]);
    const std::vector<int> ranks = competitionRanks(objective);
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const ExamineeScore &row = table.rows[i];
        person(w, row);
        const std::vector<double> &details = row.details[size_t(subject)];
        for (int d = 0; d < blocks; ++d)
            w.number(size_t(d) < details.size() ? details[size_t(d)] : NoScore);
        w.rank(ranks[i]);
        w.next();
    }
    return build(book);
}

// Each stream's lines are read as three tiers in the order 一本, 二本, 三本; a tier without a score is
// shown as "无" on the first sheet.
BuiltFile passLineBook(const ScoreTable &table, const QList<StreamLines> &lines)
{
    static const QStringList tiers{QStringLiteral("一本"), QStringLiteral("二本"), QStringLiteral("三本")};
    wb::WorkbookData book;
    {
        SheetWriter w(book, QStringLiteral("分数线"));
        w.header({QStringLiteral("文理"), tiers[0] + QStringLiteral("分数线"),
                     tiers[1] + QStringLiteral("分数线"), tiers[2] + QStringLiteral("分数线")},
            1);
        for (const StreamLines &stream : lines) {
            w.text(stream.stream);
            for (double line : stream.lines) {
                if (hasScore(line))
                    w.number(line);
                else
                    w.text(QStringLiteral("无"));
            }
            w.next();
        }
    }
    SheetWriter w(book, QStringLiteral("上线率"));
    QStringList titles{QStringLiteral("学校"), QStringLiteral("文理"), QStringLiteral("参考人数")};
    for (const QString &tier : tiers)
        titles << tier + QStringLiteral("上线人数") << tier + QStringLiteral("上线率");
    w.header(titles, 2);
    QStringList schools = schoolsOf(table, {});
    std::sort(schools.begin(), schools.end());
    // Schools are sorted and followed by "全部", whose rows count every school.
    schools << QStringLiteral("全部");
    for (const QString &school : schools) {
        for (const StreamLines &stream : lines) {
            int sat = 0;
            int reached[3] = {0, 0, 0};
            for (const ExamineeScore &row : table.rows) {
                // Only rows of this stream that have a stream total are counted as sitting.
                if (row.stream != stream.stream || !hasScore(row.streamTotal)
                    || (school != QStringLiteral("全部") && row.examinee.school != school))
                    continue;
                ++sat;
                for (int t = 0; t < 3; ++t)
                    reached[t] += hasScore(stream.lines[t]) && row.streamTotal >= stream.lines[t] ? 1 : 0;
            }
            w.text(school).text(stream.stream).number(sat);
            for (int t = 0; t < 3; ++t)
                w.number(reached[t]).text(percent(sat ? double(reached[t]) / sat : 0));
            w.next();
        }
    }
    return build(book);
}

} // namespace moheng::server
