#pragma once
// The rules of the examinee roster import, without widgets: reading a roster
// sheet into grid rows, checking the rows before an upload, the upload body
// and the sample workbook. Tested by tables in tests/rosters.
//
// Names are taken as they are written: a name outside 4 to 10 GBK bytes is
// reported by the row check for the user to correct, never padded or cut (a
// cut could split a character and silently change a child's name). A 文理
// text that is no track is reported too, not stored as "none".

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace moheng::workbook {
class XlsWorksheet;
}

namespace rosters {

enum ExamineeColumn {
    NumberColumn = 0,
    NameColumn,
    SchoolColumn,
    ClassColumn,
    TrackColumn,
    RoomColumn,
    SeatColumn,
    FirstElectiveColumn, // 物理班级 to 地理班级: columns 7 to 12
    ExamineeColumnCount = 13
};
const QStringList &examineeCaptions();

struct SheetRead
{
    QList<QStringList> rows;
    bool headerMissing = false;
};

// Column (from 1) of the last header cell of row 1 that equals header, or 0.
int headerColumn(const moheng::workbook::XlsWorksheet &sheet, const QString &header);

// The first sheet: 考号 姓名 学校 班级 文理 required, 考场 座号 optional; rows
// without a name are left out; values trimmed; the elective classes from
// sheet columns 8 to 13.
SheetRead readRosterFirstSheet(const moheng::workbook::XlsWorksheet &sheet);
// Another sheet: all seven headers required; every data row kept, values as
// they stand except the name, which is trimmed; no elective classes.
SheetRead readRosterOtherSheet(const moheng::workbook::XlsWorksheet &sheet);

// The first failing row, or none (row -1).
struct RowProblem
{
    int row = -1; // from 0
    int column = -1; // the cell to focus, -1 for none
    QString message;
    bool ok() const { return row < 0; }
};
RowProblem checkRosterRows(const QList<QStringList> &rows);

// The exam-number test: digits and at most one ".", which neither begins
// nor ends the text, and fewer than two "0" before the first ".".
bool passesNumberTest(const QString &text);
// Characters that no roster value may hold: they separate the values of the
// upload, of the server's lists and of the export.
bool hasSeparator(QStringView text);

// The upload body, GBK: "[<number><name>...<地理班级>]" per row, the track as
// its code, every value trimmed.
QByteArray rosterBody(const QList<QStringList> &rows);

// The sample workbook, in the format the extension of path says (.xls
// Excel 97-2003, anything else .xlsx). False with error when not written.
bool writeRosterSample(const QString &path, QString *error);

} // namespace rosters
