/*
 * Turns the rows of an item model into a workbook and writes it as an .xls file. GridWriter fills
 * the header row and walks the model depth first from the root, starting a new sheet whenever the
 * row count reaches the sheet limit. It then fits the widths of the exported columns on every
 * sheet. exportGridToXls builds one writer, writes its workbook to the path and reports the
 * result.
 */
#include "formats/workbook/gridexport.h"

#include "formats/workbook/autofit.h"
#include "formats/workbook/biffrecords.h"
#include "formats/workbook/workbookdata.h"
#include "formats/workbook/xlswriter.h"

#include <QAbstractItemModel>

namespace moheng::workbook {

namespace {

// Only integer and floating-point variants become numeric cells; strings of digits, booleans and
// dates fall through to text.
bool isNumber(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

class GridWriter {
public:
    GridWriter(const QAbstractItemModel &model, const QList<int> &columns, const QString &sheetName)
        : m_model(model), m_columns(columns), m_sheetName(sheetName) {
        CellFormat bold;
        bold.bold = true;
        // This is style 0 with bold applied and no borders, interned once and reused for the
        // header row and the group rows.
        m_boldStyle = m_book.styles.applied(0, bold, {});
    }

    WorkbookData &write() {
        newSheet();
        writeRows(QModelIndex(), 0);
        for (const auto &sheet : m_book.sheets)
            fitColumns(*sheet, m_book.styles, 0, int(m_columns.size()) - 1);
        return m_book;
    }

private:
    void newSheet() {
        const int n = int(m_book.sheets.size());
        // The first sheet takes the given name; the second gets "<name>_2", since n is 1.
        m_sheet = m_book.addSheet(n == 0 ? m_sheetName : QStringLiteral("%1_%2").arg(m_sheetName).arg(n + 1));
        for (int i = 0; i < m_columns.size(); ++i) {
            m_sheet->setText(0, i,
                             m_model.headerData(m_columns[i], Qt::Horizontal, Qt::DisplayRole).toString());
            m_sheet->setStyle(0, i, m_boldStyle);
        }
        m_row = 1;
    }

    void writeRows(const QModelIndex &parent, int depth) {
        const int rows = m_model.rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            // The check runs before each row, so a sheet holds the header at row 0 plus 65,535
            // data rows.
            if (m_row >= biff::MaxRows)
                newSheet();
            // Only top-level rows with children are bold; deeper parents are written plainly.
            const bool group = depth == 0 && m_model.hasChildren(m_model.index(r, 0, parent));
            for (int i = 0; i < m_columns.size(); ++i) {
                const QVariant v = m_model.index(r, m_columns[i], parent).data(Qt::DisplayRole);
                if (isNumber(v))
                    m_sheet->setNumber(m_row, i, v.toDouble());
                else
                    m_sheet->setText(m_row, i, v.toString());
                if (group)
                    m_sheet->setStyle(m_row, i, m_boldStyle);
            }
            ++m_row;
            const QModelIndex child = m_model.index(r, 0, parent);
            // Children come right after their parent and can spill over onto the next sheet.
            if (m_model.hasChildren(child))
                writeRows(child, depth + 1);
        }
    }

    const QAbstractItemModel &m_model;
    const QList<int> &m_columns;
    QString m_sheetName;
    WorkbookData m_book;
    SheetData *m_sheet = nullptr;
    int m_boldStyle = 0;
    int m_row = 0;
};

} // namespace

bool exportGridToXls(const QAbstractItemModel &model, const QList<int> &columns, const QString &path,
                     QString *error, const QString &sheetName) {
    GridWriter writer(model, columns, sheetName);
    const IoResult result = writeXlsFile(writer.write(), path);
    if (error)
        *error = result.error;
    return result.ok();
}

} // namespace moheng::workbook
