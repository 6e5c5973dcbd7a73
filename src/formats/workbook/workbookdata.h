#pragma once
// A whole workbook in memory: its sheets in order and the styles they share.

#include "formats/workbook/cellformat.h"
#include "formats/workbook/sheetdata.h"

#include <memory>
#include <vector>

namespace moheng::workbook {

struct WorkbookData {
    std::vector<std::unique_ptr<SheetData>> sheets;
    StyleTable styles;

    SheetData *addSheet(const QString &name) {
        sheets.push_back(std::make_unique<SheetData>(name));
        return sheets.back().get();
    }
};

// Outcome of reading or writing a file: empty error text means success.
struct IoResult {
    QString error;
    bool ok() const { return error.isEmpty(); }
    static IoResult failure(const QString &text) { return IoResult{text}; }
};

} // namespace moheng::workbook
