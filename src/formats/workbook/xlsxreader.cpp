// Reading Office Open XML workbooks: a zip package of XML parts. The package
// relationships (_rels/.rels) name the workbook part; the workbook lists the
// sheets in order with their names and relationship ids; the workbook's own
// relationships map those ids to sheet parts and name the shared-string part.
// Cells refer to shared strings by index, hold inline strings, or numbers.
#include "formats/workbook/workbookreader.h"

#include "formats/workbook/xlsxfastscan.h"

#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>
#include <optional>

namespace moheng::workbook {

// Characters XML cannot carry are written as _xHHHH_.
QString unescapeText(const QString &text) {
    // Text with no "_x" anywhere cannot hold an escape, so it is returned as it is, without
    // building a copy.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The test i + 6 < size makes sure the closing underscore's index exists. Example: in
        // "a_x0041_b" the four characters "0041" parse as hex 0x41, and one QChar with that code
        // replaces all seven characters "_x0041_".
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x') &&
            text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            // When the four characters are not hex, as in "_xZZZZ_", the underscore is copied as
            // an ordinary character and the scan goes on from the next one.
            if (ok) {
                out.append(QChar(code));
                // Adding 6 here and 1 from the loop steps past all seven characters of the escape.
                i += 6;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

// "AB12" gives column 27 and row 11 (from 0); false when it is not a cell name.
bool parseCellName(QStringView ref, int *row, int *column) {
    qsizetype i = 0;
    qint64 col = 0, r = 0;
    // Only ASCII letters count, and lower case is folded to upper. Each letter is a base-26 digit
    // with A = 1, so "AB" gives 1*26 + 2 = 28.
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        // The bound is checked after every letter, so a long run of letters fails early, before
        // the number can grow without limit.
        if (col > MaxColumns)
            return false;
        ++i;
    }
    // At least one letter and at least one following character are required, so "12" and "AB" are
    // both rejected.
    if (i == 0 || i == ref.size())
        return false;
    // Every remaining character must be an ASCII digit, so "A1B" fails. Leading zeros pass: "A01"
    // is row 0.
    for (; i < ref.size(); ++i) {
        if (!ref[i].isDigit() || ref[i].unicode() >= 128)
            return false;
        r = r * 10 + (ref[i].unicode() - '0');
        if (r > MaxRows)
            return false;
    }
    // "A0" parses but names no row, so it is rejected here.
    if (r < 1)
        return false;
    *row = int(r - 1);
    *column = int(col - 1);
    return true;
}

namespace {

struct ZipCloser {
    // zip_discard closes the archive without writing anything back to it.
    void operator()(zip_t *z) const { zip_discard(z); }
};

// Holds references to the caller's bytes and limits, not copies, so both must outlive the package.
// The zip source reads the buffer in place (freep 0), so libzip never frees it.
class XlsxPackage {
public:
    XlsxPackage(const QByteArray &bytes, const ReadLimits &limits) : m_bytes(bytes), m_limits(limits) {}

    // open() must succeed before has() or read() is called, because until then m_zip is null.
    bool open() {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source =
            zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
        if (!source) {
            zip_error_fini(&error);
            return false;
        }
        zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        zip_error_fini(&error);
        // A source whose archive failed to open still belongs to the caller and is freed here. On
        // success the archive owns it.
        if (!archive) {
            zip_source_free(source);
            return false;
        }
        m_zip.reset(archive);
        return true;
    }

    bool has(const QString &name) const { return locate(name) >= 0; }

    // The part's bytes; an error text when it is missing, encrypted,
    // corrupt or larger than the limit (whatever size the zip declares).
    std::optional<QByteArray> read(const QString &name, QString *error) const {
        const zip_int64_t index = locate(name);
        if (index < 0) {
            *error = QStringLiteral("缺少部件 %1").arg(name);
            return std::nullopt;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        // The encryption check runs only when the stat succeeds and reports an encryption method.
        // Otherwise the part goes straight to zip_fopen_index.
        if (zip_stat_index(m_zip.get(), zip_uint64_t(index), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            *error = QStringLiteral("文件已加密，请先在 Excel 中取消密码后再打开");
            return std::nullopt;
        }
        zip_file_t *file = zip_fopen_index(m_zip.get(), zip_uint64_t(index), 0);
        if (!file) {
            *error = QStringLiteral("部件 %1 无法解压（文件已损坏）").arg(name);
            return std::nullopt;
        }
        QByteArray out;
        char chunk[65536];
        // The part is read in 64 KiB chunks. The limit is tested before each append against the
        // bytes actually inflated, so a part is refused as soon as it would pass maxPartBytes.
        for (;;) {
            const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
            if (n < 0) {
                zip_fclose(file);
                *error = QStringLiteral("部件 %1 解压出错（文件已损坏或不完整）").arg(name);
                return std::nullopt;
            }
            if (n == 0)
                break;
            if (out.size() + n > m_limits.maxPartBytes) {
                zip_fclose(file);
                *error = QStringLiteral("部件 %1 解压后超过 %2 MB，文件过大")
                             .arg(name)
                             .arg(m_limits.maxPartBytes >> 20);
                return std::nullopt;
            }
            out.append(chunk, qsizetype(n));
        }
        zip_fclose(file);
        return out;
    }

private:
    // Returns -1 when no entry matches, which is how has() and read() detect a missing part.
    zip_int64_t locate(const QString &name) const {
        // Part names are not case-sensitive.
        return zip_name_locate(m_zip.get(), name.toUtf8().constData(), ZIP_FL_NOCASE);
    }

    const QByteArray &m_bytes;
    const ReadLimits &m_limits;
    std::unique_ptr<zip_t, ZipCloser> m_zip;
};

// Part names are relative to the folder of the part that names them, or
// absolute from the package root.
QString resolvePart(const QString &base, const QString &target) {
    // Example: base "xl/worksheets/" with target "../media/a.png" gives "xl/media/a.png". A ".."
    // at the root is dropped, and empty or "." pieces vanish, so "a//b" becomes "a/b".
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : base + target;
    QStringList out;
    for (const QString &piece : path.split(QLatin1Char('/'))) {
        if (piece == QLatin1String(".."))
            out.isEmpty() ? void() : out.removeLast();
        else if (!piece.isEmpty() && piece != QLatin1String("."))
            out << piece;
    }
    return out.join(QLatin1Char('/'));
}

QString folderOf(const QString &part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    // "xl/workbook.xml" gives "xl/". A name with no slash gives an empty folder, which is the
    // package root.
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A reader that refuses document type declarations: workbooks never need
// them, and they are how entity expansion attacks start.
class Xml : public QXmlStreamReader {
public:
    explicit Xml(const QByteArray &data) : QXmlStreamReader(data) {}

    // Returns false both at the end of the document and after refusing a DTD, so callers must
    // check hasError() afterwards.
    bool nextStart() {
        while (!atEnd()) {
            const TokenType t = readNext();
            if (t == DTD) {
                raiseError(QStringLiteral("DTD not allowed"));
                return false;
            }
            if (t == StartElement)
                return true;
        }
        return false;
    }
    // A missing attribute yields an empty string.
    QString attr(const char *name) const {
        // A const copy: iterating the returned list directly would detach it.
        const QXmlStreamAttributes all = attributes();
        return all.value(QLatin1String(name)).toString();
    }
    // Text of every <t> inside the current element, leaving out phonetic runs.
    QString richText() {
        // depth starts at 1 for the element that is current on entry (an si or is). Reading ends
        // when that element's end tag brings depth to 0.
        QString text;
        int depth = 1, phonetic = 0;
        while (depth > 0 && !atEnd()) {
            const TokenType t = readNext();
            if (t == StartElement) {
                ++depth;
                if (name() == QLatin1String("rPh"))
                    ++phonetic;
                else if (name() == QLatin1String("t") && phonetic == 0) {
                    // readElementText consumes the </t> end tag, so no EndElement token will
                    // arrive for it, and depth is lowered here instead.
                    text += readElementText(IncludeChildElements);
                    --depth;
                }
            } else if (t == EndElement) {
                --depth;
                if (name() == QLatin1String("rPh"))
                    --phonetic;
            } else if (t == DTD) {
                // After raiseError the reader reports atEnd(), so the loop stops.
                raiseError(QStringLiteral("DTD not allowed"));
            }
        }
        return unescapeText(text);
    }
};

struct Relationship {
    QString target;
    QString type;
};

QHash<QString, Relationship> readRelationships(const QByteArray &data, const QString &base) {
    QHash<QString, Relationship> rels;
    Xml xml(data);
    while (xml.nextStart()) {
        // External targets are skipped because they name no part of the package. On a duplicate
        // Id, the later relationship replaces the earlier one.
        if (xml.name() == QLatin1String("Relationship") &&
            xml.attr("TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) != 0)
            rels.insert(xml.attr("Id"), {resolvePart(base, xml.attr("Target")), xml.attr("Type")});
    }
    return rels;
}

class SheetParser {
public:
    SheetParser(SheetData *sheet, const std::vector<QString> &strings, qint64 *cells,
                const ReadLimits &limits)
        : m_sheet(sheet), m_strings(strings), m_cells(cells), m_limits(limits) {}

    QString parse(const QByteArray &data) {
        Xml xml(data);
        int row = -1, column = -1;
        while (xml.nextStart()) {
            if (xml.name() == QLatin1String("row")) {
                // A row with no r attribute follows the previous row. Example: after r="3" (row
                // 2), a bare row gets row 3. The column is reset so that unnamed cells start at
                // column 0.
                const QString r = xml.attr("r");
                bool ok = false;
                const int n = r.toInt(&ok);
                if (!r.isEmpty() && (!ok || n < 1 || n > MaxRows))
                    return QStringLiteral("行号“%1”无效").arg(r);
                row = r.isEmpty() ? row + 1 : n - 1;
                column = -1;
            } else if (xml.name() == QLatin1String("c")) {
                const QString ref = xml.attr("r");
                if (ref.isEmpty()) {
                    // An unnamed cell before any row element goes on row 0. Otherwise it takes the
                    // next column.
                    row = qMax(row, 0);
                    ++column;
                } else if (!parseCellName(ref, &row, &column)) {
                    return QStringLiteral("单元格名“%1”无效").arg(ref);
                }
                // parseCellName already bounds named cells. This test catches positions reached by
                // counting, through bare rows and unnamed cells.
                if (row >= MaxRows || column >= MaxColumns)
                    return QStringLiteral("单元格位置超出范围");
                if (QString error = readCell(xml, row, column); !error.isEmpty())
                    return error;
            }
        }
        if (xml.hasError())
            return QStringLiteral("工作表内容格式错误：%1").arg(xml.errorString());
        return {};
    }

private:
    // Reads up to the cell's own end tag. If a cell holds several v or is elements, the last one
    // wins. Every other child is skipped whole, so nested tags cannot end the loop early.
    QString readCell(Xml &xml, int row, int column) {
        const QString type = xml.attr("t");
        QString value;
        bool hasValue = false, inlineText = false;
        while (!xml.atEnd()) {
            const auto t = xml.readNext();
            if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c"))
                break;
            if (t != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                hasValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                value = xml.richText();
                hasValue = inlineText = true;
            } else {
                xml.skipCurrentElement(); // formula text and extensions
            }
        }
        // Empty cells are neither stored nor counted against maxCells.
        if (!hasValue || value.isEmpty())
            return {};
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qint64 index = value.trimmed().toLongLong(&ok);
            // The index is checked against the strings actually read. With no shared-string part
            // the list is empty, so every s cell fails here.
            if (!ok || index < 0 || index >= qint64(m_strings.size()))
                return QStringLiteral("共享字符串序号 %1 超出范围").arg(value);
            // An empty shared string is treated like an empty cell: it is not stored and not
            // counted.
            if (m_strings[size_t(index)].isEmpty())
                return {};
            m_sheet->setText(row, column, m_strings[size_t(index)]);
        } else if (type == QLatin1String("inlineStr") || type == QLatin1String("str") ||
                   type == QLatin1String("e") || type == QLatin1String("d")) {
            // Inline rich text was already unescaped by richText(), so only a plain v value is
            // unescaped here.
            m_sheet->setText(row, column, inlineText ? value : unescapeText(value));
        } else if (type == QLatin1String("b")) {
            // Only "1", after trimming, is TRUE; every other value is FALSE.
            m_sheet->setText(row, column,
                             value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE")
                                                                   : QStringLiteral("FALSE"));
        } else {
            // Cells of type n, with no type, or with an unknown type are stored as numbers when
            // they parse. Otherwise the raw text is kept, without unescaping.
            bool ok = false;
            const double number = value.trimmed().toDouble(&ok);
            if (ok)
                m_sheet->setNumber(row, column, number);
            else
                m_sheet->setText(row, column, value);
        }
        // The counter is shared by every sheet through the pointer, so maxCells limits the whole
        // workbook, not one sheet.
        if (++*m_cells > m_limits.maxCells)
            return QStringLiteral("单元格超过 %1 个，文件过大").arg(m_limits.maxCells);
        return {};
    }

    SheetData *m_sheet;
    const std::vector<QString> &m_strings;
    qint64 *m_cells;
    const ReadLimits &m_limits;
};

QString readShared(const QByteArray &data, std::vector<QString> *strings, const ReadLimits &limits) {
    // An engaged result, error or success, is final. Only an empty optional falls through to the
    // general reader.
    if (const std::optional<QString> fast = fastReadShared(data, strings, limits))
        return *fast;
    strings->clear(); // the general reader starts again from the beginning
    Xml xml(data);
    while (xml.nextStart()) {
        if (xml.name() == QLatin1String("si")) {
            strings->push_back(xml.richText());
            // The number of shared strings is bounded by maxCells as well.
            if (qint64(strings->size()) > limits.maxCells)
                return QStringLiteral("共享字符串超过 %1 个，文件过大").arg(limits.maxCells);
        }
    }
    if (xml.hasError())
        return QStringLiteral("共享字符串格式错误：%1").arg(xml.errorString());
    return {};
}

} // namespace

IoResult readXlsxBytes(const QByteArray &bytes, WorkbookData *book, const ReadLimits &limits) {
    *book = WorkbookData();
    // Every failure clears the workbook again, so the caller never receives a partly read book.
    auto fail = [&](const QString &why) {
        *book = WorkbookData();
        return IoResult::failure(why);
    };
    XlsxPackage package(bytes, limits);
    if (!package.open())
        return fail(QStringLiteral("不是 Excel 工作簿（zip 包无法打开，文件可能不完整）"));

    QString error;
    // Used when there is no package relationships part, or when it names no officeDocument
    // relationship.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (package.has(QStringLiteral("_rels/.rels"))) {
        const std::optional<QByteArray> rels = package.read(QStringLiteral("_rels/.rels"), &error);
        if (!rels)
            return fail(error);
        for (const Relationship &r : readRelationships(*rels, QString())) {
            if (r.type.endsWith(QLatin1String("/officeDocument")))
                workbookPart = r.target;
        }
    }
    if (!package.has(workbookPart))
        return fail(QStringLiteral("不是 Excel 工作簿（包中没有工作簿部件）"));
    const QString base = folderOf(workbookPart);
    // Example: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
    const QString relsPart =
        base + QStringLiteral("_rels/") + workbookPart.mid(base.size()) + QStringLiteral(".rels");
    QHash<QString, Relationship> rels;
    if (package.has(relsPart)) {
        const std::optional<QByteArray> data = package.read(relsPart, &error);
        if (!data)
            return fail(error);
        rels = readRelationships(*data, base);
    }

    std::vector<QString> strings;
    // Shared strings are read before any sheet, since sheets refer to them by index. A missing
    // part leaves the list empty.
    QString sharedPart = base + QStringLiteral("sharedStrings.xml");
    for (const Relationship &r : rels) {
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            sharedPart = r.target;
    }
    if (package.has(sharedPart)) {
        const std::optional<QByteArray> data = package.read(sharedPart, &error);
        if (!data)
            return fail(error);
        if (QString e = readShared(*data, &strings, limits); !e.isEmpty())
            return fail(e);
    }

    const std::optional<QByteArray> workbook = package.read(workbookPart, &error);
    if (!workbook)
        return fail(error);
    struct SheetEntry {
        QString name;
        QString rid;
    };
    std::vector<SheetEntry> entries;
    {
        Xml xml(*workbook);
        while (xml.nextStart()) {
            if (xml.name() != QLatin1String("sheet"))
                continue;
            QString rid;
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const QXmlStreamAttribute &a : attributes) {
                // The relationship id is taken from any attribute named id that carries a
                // namespace, whatever that namespace is.
                if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                    rid = a.value().toString();
            }
            entries.push_back({xml.attr("name"), rid});
        }
        if (xml.hasError())
            return fail(QStringLiteral("工作簿部件格式错误：%1").arg(xml.errorString()));
    }

    qint64 cells = 0;
    for (const SheetEntry &entry : entries) {
        // The sheet is added before its relationship is checked, so chart sheets still appear in
        // order, but with no cells.
        SheetData *sheet = book->addSheet(entry.name);
        const auto rel = rels.constFind(entry.rid);
        if (rel == rels.constEnd())
            return fail(QStringLiteral("工作表“%1”的内容缺失").arg(entry.name));
        if (!rel->type.endsWith(QLatin1String("/worksheet")))
            continue; // a chart sheet: listed, without cells
        const std::optional<QByteArray> data = package.read(rel->target, &error);
        if (!data)
            return fail(error);
        // A failed fast attempt may have stored cells and counted them. The sheet and the counter
        // are both rolled back, so the general reader does not count them twice.
        const qint64 cellsBefore = cells;
        std::optional<QString> fast = fastReadSheet(*data, sheet, strings, &cells, limits);
        if (!fast) {
            // The general reader starts again on an empty sheet.
            *sheet = SheetData(entry.name);
            cells = cellsBefore;
            SheetParser parser(sheet, strings, &cells, limits);
            fast = parser.parse(*data);
        }
        // By this point the optional always holds a value, from either the fast reader or the
        // parser.
        if (const QString &e = *fast; !e.isEmpty())
            return fail(QStringLiteral("工作表“%1”：%2").arg(entry.name, e));
    }
    return {};
}

} // namespace moheng::workbook
