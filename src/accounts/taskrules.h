#pragma once
// The rules of 任务分配 and 导入阅卷任务 apart from the windows: the task
// rows as the server lists them and as they are saved, the task workbook
// (headers found by name, in any column), the checks of an import, the task
// check's figures and a group's accounts, and the sample workbook.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng {

namespace workbook {
class SheetData;
}

namespace tasks {

const QString ArbitrationText = QStringLiteral("仲裁");
const QString HeaderMessage
    = QStringLiteral("导入文件第一行包含下列字段:登录名,阅卷科目,阅卷题组,是否仲裁,任务量!");
const QStringList Headers = {QStringLiteral("登录名"), QStringLiteral("阅卷科目"), QStringLiteral("阅卷题组"),
    QStringLiteral("是否仲裁"), QStringLiteral("任务量")};

// One task row as the grid shows it: the arbitration cell reads "仲裁" or
// is empty; the quantity as typed.
struct TaskRow
{
    QString login;
    QString subject;
    QString group;
    QString arbitration;
    QString quantity;
    bool operator==(const TaskRow &) const = default;
};

// The <tz>login;subject;group;flag;quantity</tz> elements of a task list;
// flag "1" shows as "仲裁", anything else as empty.
QList<TaskRow> parseTaskList(const QString &text);

// "[<login><subject><group><flag><quantity>]", each value trimmed; flag "1"
// only for a cell reading "仲裁"; an empty quantity is "0".
QString taskItem(const TaskRow &row);
QString taskBody(const QList<TaskRow> &rows);

// A quantity is a whole number of 0 or more (empty: 0).
bool isQuantity(const QString &text);

// The columns of the five headers in row 1, by exact text; where a header
// stands in several columns the last one wins. Empty when one is missing.
struct HeaderColumns
{
    int login = -1, subject = -1, group = -1, arbitration = -1, quantity = -1;
};
std::optional<HeaderColumns> findHeaders(const workbook::SheetData &sheet);
// Rows 2 to the last used row, each cell read as text and trimmed.
QList<TaskRow> readTasks(const workbook::SheetData &sheet, const HeaderColumns &columns);

// The first row that stops an import and its message, or nothing: an empty
// login, an empty subject, or a quantity that is not a whole number of 0 or
// more. row counts from 0.
struct ImportProblem
{
    int row = -1;
    QString message;
};
std::optional<ImportProblem> importProblem(const QList<TaskRow> &rows);

// The task check: one row per group of <subject name=S>...<tizu name=G>
// ...<yifen>assigned;accounts;papers</yifen>...</tizu>...</subject>.
struct CheckRow
{
    QString subject;
    QString group;
    QString assigned;
    QString accounts;
    bool operator==(const CheckRow &) const = default;
};
QList<CheckRow> parseTaskCheck(const QString &text);
// A group short of markers: its account count reads "0".
inline bool isShortOfMarkers(const QString &accounts)
{
    return accounts == QLatin1String("0");
}

// A group's accounts: <yjer>login;school;subject;grade;quantity</yjer>.
struct DetailRow
{
    QString login;
    QString school;
    QString subject;
    QString grade;
    QString quantity;
    bool operator==(const DetailRow &) const = default;
};
QList<DetailRow> parseTeacherDetail(const QString &text);

// The sample workbook "任务分配样表.xls": sheet 任务分配 with the headers and
// four example rows.
bool writeSample(const QString &path, QString *error);

} // namespace tasks
} // namespace moheng
