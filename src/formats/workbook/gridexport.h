#pragma once
// The export of a grid's rows to an .xls file (progress, task and upload
// statistics grids): a header row with the captions of the given columns,
// then every row of the model. In a tree model the top-level rows are
// groups: each group row (in bold) is followed by its children, all
// expanded. Numbers stay numbers, everything else is written as its text.
//
// More rows than an .xls sheet holds continue on sheets "<name>_2", ...,
// each starting with the header row again.

#include <QList>
#include <QString>

class QAbstractItemModel;

namespace moheng::workbook {

bool exportGridToXls(const QAbstractItemModel &model, const QList<int> &columns, const QString &path,
                     QString *error = nullptr, const QString &sheetName = QStringLiteral("Sheet1"));

} // namespace moheng::workbook
