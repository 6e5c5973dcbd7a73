/*
 * Writes a roster to an Excel file. The path's extension chooses between the older xls format and
 * xlsx. Row 1 holds the headers, and each record takes one of the following rows.
 */
#include "rosters/rosterexport.h"

#include "core/trackcode.h"
#include "formats/workbook/xlsworkbook.h"

#include <QDir>
#include <QFileInfo>

namespace rosters {

bool isXlsPath(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0;
}

QString exportPath(const QString &chosen)
{
    const QFileInfo info(chosen);
    const QString suffix = info.suffix();
    // "list.csv" becomes "list.xlsx", "list.XLS" becomes "list.xls", and "list" becomes
    // "list.xlsx".
    const QString base = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
    return info.dir().filePath(base + (isXlsPath(chosen) ? QStringLiteral(".xls") : QStringLiteral(".xlsx")));
}

bool writeRosterExport(const QList<moheng::RosterRecord> &records, const QString &path, QString *error)
{
    moheng::workbook::XlsWorkbook book;
    moheng::workbook::XlsWorksheet *sheet = book.addSheet(QStringLiteral("学生名单"));
    const QStringList headers = {QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("学校"),
        QStringLiteral("班级"), QStringLiteral("文理"), QStringLiteral("考场"), QStringLiteral("座号")};
    // Cells are 1-based: the headers fill row 1, columns 1 to 7, in the same order as the values
    // below.
    for (int c = 0; c < headers.size(); ++c)
        sheet->setCellText(1, c + 1, headers.at(c));
    int row = 2;
    for (const moheng::RosterRecord &r : records) {
        const QStringList values
            = {r.examNumber, r.name, r.school, r.className, moheng::trackExportText(r.track), r.room, r.seat};
        for (int c = 0; c < values.size(); ++c)
            sheet->setCellText(row, c + 1, values.at(c));
        ++row;
    }
    sheet->AutoFit();
    const bool written = isXlsPath(path) ? book.SaveAs(path) : book.saveAsXlsx(path);
    // The error text is written only when saving fails and a pointer was given.
    if (!written && error)
        *error = book.errorString();
    return written;
}

} // namespace rosters
