/*
 * Reads an .xlsx shared string table and worksheet XML straight from the bytes, filling a string
 * list or a SheetData. Scanner is a forward-only tokenizer giving start, end and text tokens and
 * matching end tags against a stack of open names. Whenever it meets something it does not handle
 * (a non-UTF-8 declaration, a doctype, a mismatched or unterminated tag, text outside the root),
 * it returns Unsure. The helpers then return false and the public functions std::nullopt, meaning
 * not decided here. A returned non-empty QString is an error message and an empty one means
 * success; fastReadSheet resolves "s" cells against the list fastReadShared filled.
 */
#include "formats/workbook/xlsxfastscan.h"

#include <cctype>
#include <charconv>
#include <cstring>

namespace moheng::workbook {

namespace {

using View = QByteArrayView;

bool isSpace(char c)
{
    // Only the four XML whitespace characters, independent of locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Compares with a literal, length first: most names differ in length.
template <qsizetype N> bool is(View view, const char (&literal)[N])
{
    return view.size() == N - 1 && std::memcmp(view.data(), literal, N - 1) == 0;
}

View localOf(View name)
{
    // Takes the part after the last colon, so "x:row" gives "row" and "row" stays as it is.
    const qsizetype colon = name.lastIndexOf(':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

// Character and predefined entity references; false for anything else.
bool appendDecoded(View raw, QByteArray *out)
{
    qsizetype i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c != '&') {
            out->append(c);
            ++i;
            continue;
        }
        const qsizetype end = raw.indexOf(';', i);
        // A reference with no ';' or more than 12 bytes from '&' to ';' is refused; "&#x10FFFF;"
        // spans 9.
        if (end < 0 || end - i > 12)
            return false;
        const View entity = raw.sliced(i + 1, end - i - 1);
        if (entity == "amp")
            out->append('&');
        else if (entity == "lt")
            out->append('<');
        else if (entity == "gt")
            out->append('>');
        else if (entity == "quot")
            out->append('"');
        else if (entity == "apos")
            out->append('\'');
        else if (entity.startsWith('#')) {
            // Hex only with a lower-case 'x': "&#X41;" leaves digits "X41", which base-10
            // from_chars rejects.
            const bool hex = entity.size() > 1 && entity[1] == 'x';
            const View digits = entity.sliced(hex ? 2 : 1);
            uint code = 0;
            const auto [ptr, ec]
                = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.isEmpty())
                return false;
            // Only what XML allows; the general reader judges the rest.
            if (code < 0x20 && code != 0x9 && code != 0xA && code != 0xD)
                return false;
            if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || code == 0xFFFE || code == 0xFFFF)
                return false;
            const char32_t ch = char32_t(code);
            // Appended as UTF-8 so the whole buffer is decoded by one fromUtf8 call; "&#20013;"
            // adds three bytes.
            out->append(QString::fromUcs4(&ch, 1).toUtf8());
        } else {
            return false;
        }
        i = end + 1;
    }
    return true;
}

// The text of raw bytes (character data or an attribute value); false when
// the general reader should decide (line ends or controls to normalise,
// invalid UTF-8, unknown references).
bool decode(View raw, bool cdata, QString *out)
{
    bool amp = false;
    for (const char c : raw) {
        const uchar u = uchar(c);
        // Any CR goes to the general reader, since XML turns CR and CRLF into LF; tab and LF pass.
        if (u < 0x20 && c != '\t' && c != '\n')
            return false; // CR is normalised, other controls are not allowed
        if (c == '&')
            amp = true;
    }
    // CDATA content is taken verbatim, so an '&' inside it is not a reference.
    if (amp && !cdata) {
        QByteArray bytes;
        bytes.reserve(raw.size());
        if (!appendDecoded(raw, &bytes))
            return false;
        *out = QString::fromUtf8(bytes);
    } else {
        *out = QString::fromUtf8(raw);
    }
    // Invalid UTF-8 comes out of fromUtf8 as U+FFFD; this also refuses a literal U+FFFD in the
    // data.
    return !out->contains(QChar::ReplacementCharacter);
}

// Every View it hands out points into m_data, so the bytes must outlive the tokens. m_stack holds
// the open element names; an empty stack with m_seenRoot set marks a finished document.
class Scanner
{
public:
    enum class Token { Start, End, Text, Eof, Unsure };

    explicit Scanner(View data) : m_data(data)
    {
        // Skips a UTF-8 byte order mark.
        if (m_data.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
    }

    Token next()
    {
        // A self-closing tag is reported as Start and, on the following call, as End, so callers
        // see <a/> the same as <a></a>.
        if (m_pendingEnd) {
            m_pendingEnd = false;
            m_name = m_stack.back();
            m_local = localOf(m_name);
            m_stack.pop_back();
            return Token::End;
        }
        for (;;) {
            // Running out of bytes inside an element, or before any root, is Unsure rather than
            // Eof.
            if (m_pos >= m_data.size())
                return m_stack.empty() && m_seenRoot ? Token::Eof : Token::Unsure;
            if (m_data[m_pos] != '<') {
                const qsizetype lt = m_data.indexOf('<', m_pos);
                const qsizetype end = lt < 0 ? m_data.size() : lt;
                m_text = m_data.sliced(m_pos, end - m_pos);
                m_pos = end;
                m_cdata = false;
                // Outside the root only whitespace may appear, and it is skipped.
                if (m_stack.empty()) {
                    for (const char c : m_text) {
                        if (!isSpace(c))
                            return Token::Unsure;
                    }
                    continue;
                }
                // The text is returned undecoded; callers run it through decode.
                return Token::Text;
            }
            const char second = m_pos + 1 < m_data.size() ? m_data[m_pos + 1] : '\0';
            if (second == '/')
                return endTag();
            if (second != '?' && second != '!')
                return startTag();
            const View rest = m_data.sliced(m_pos);
            if (rest.startsWith("<?")) {
                const qsizetype end = m_data.indexOf("?>", m_pos);
                if (end < 0)
                    return Token::Unsure;
                const View pi = m_data.sliced(m_pos, end - m_pos);
                // Only UTF-8 is read here.
                const qsizetype enc = pi.indexOf("encoding");
                // A declaration whose text from "encoding" onward lacks "utf-8" in any case is
                // Unsure; with no encoding named, UTF-8 is assumed.
                if (enc >= 0) {
                    const QByteArray declared = pi.sliced(enc).toByteArray().toLower();
                    if (!declared.contains("utf-8"))
                        return Token::Unsure;
                }
                m_pos = end + 2;
                continue;
            }
            if (rest.startsWith("<!--")) {
                const qsizetype end = m_data.indexOf("-->", m_pos + 4);
                if (end < 0)
                    return Token::Unsure;
                m_pos = end + 3;
                continue;
            }
            if (rest.startsWith("<![CDATA[")) {
                const qsizetype end = m_data.indexOf("]]>", m_pos + 9);
                // CDATA before the root element is Unsure.
                if (end < 0 || m_stack.empty())
                    return Token::Unsure;
                m_text = m_data.sliced(m_pos + 9, end - m_pos - 9);
                m_cdata = true;
                m_pos = end + 3;
                return Token::Text;
            }
            return Token::Unsure; // document types and declarations
        }
    }

    View localName() const { return m_local; }
    bool cdata() const { return m_cdata; }
    View text() const { return m_text; }

    // The raw bytes of the attribute with this local name when they need no
    // decoding (no reference, no character to normalise); false otherwise.
    bool rawAttribute(View name, View *value, bool *present) const
    {
        *present = false;
        *value = View();
        qsizetype i = 0;
        const View a = m_attributes;
        while (i < a.size()) {
            while (i < a.size() && isSpace(a[i]))
                ++i;
            if (i >= a.size())
                break;
            // Each attribute must read key = quoted value; a missing '=' or an unquoted value
            // makes the whole call false.
            const qsizetype eq = a.indexOf('=', i);
            if (eq < 0)
                return false;
            View key = a.sliced(i, eq - i);
            while (!key.isEmpty() && isSpace(key.back()))
                key.chop(1);
            qsizetype q = eq + 1;
            while (q < a.size() && isSpace(a[q]))
                ++q;
            if (q >= a.size() || (a[q] != '"' && a[q] != '\''))
                return false;
            // The value closes at the same quote character it opened with, so 'a"b' keeps its
            // double quote.
            const qsizetype close = a.indexOf(a[q], q + 1);
            if (close < 0)
                return false;
            // Matched by local name, so "x:r" matches "r", but xmlns declarations never do; if the
            // name occurs twice, the later one wins.
            if (localOf(key) == name && !key.startsWith("xmlns")) {
                const View raw = a.sliced(q + 1, close - q - 1);
                for (const char c : raw) {
                    // '&' would need decoding and controls normalising, so such a value gives
                    // false; a missing attribute gives true, present false and an empty value.
                    if (uchar(c) < 0x20 || c == '&' || c == '<')
                        return false;
                }
                *value = raw;
                *present = true;
            }
            i = close + 1;
        }
        return true;
    }

private:
    Token startTag()
    {
        qsizetype i = m_pos + 1;
        const qsizetype nameStart = i;
        // The name runs up to whitespace, '>' or '/'; "<>" or a name running to the end of the
        // data is Unsure.
        while (i < m_data.size() && !isSpace(m_data[i]) && m_data[i] != '>' && m_data[i] != '/')
            ++i;
        if (i == nameStart || i >= m_data.size())
            return Token::Unsure;
        m_name = m_data.sliced(nameStart, i - nameStart);
        m_local = localOf(m_name);
        const qsizetype attrStart = i;
        // Find the tag's end, stepping over quoted values.
        char quote = 0;
        // A '>' inside quotes does not end the tag, as in <c v="a>b">; a '<' anywhere before the
        // closing '>' is Unsure.
        for (; i < m_data.size(); ++i) {
            const char c = m_data[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
                else if (c == '<')
                    return Token::Unsure;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>' || c == '<') {
                break;
            }
        }
        if (i >= m_data.size() || m_data[i] != '>')
            return Token::Unsure;
        // For "<a/>" the '/' is cut from the attribute span, leaving it empty.
        const bool selfClosing = m_data[i - 1] == '/';
        m_attributes = m_data.sliced(attrStart, i - attrStart - (selfClosing ? 1 : 0));
        m_pos = i + 1;
        // A second top-level element after the root has closed is Unsure.
        if (m_stack.empty() && m_seenRoot)
            return Token::Unsure; // a second root
        m_seenRoot = true;
        m_stack.push_back(m_name);
        m_pendingEnd = selfClosing;
        return Token::Start;
    }

    Token endTag()
    {
        // Compared byte for byte with the open name, prefix included, after trimming trailing
        // whitespace, so "</x:row>" does not close "<row>".
        const qsizetype end = m_data.indexOf('>', m_pos);
        if (end < 0 || m_stack.empty())
            return Token::Unsure;
        View name = m_data.sliced(m_pos + 2, end - m_pos - 2);
        while (!name.isEmpty() && isSpace(name.back()))
            name.chop(1);
        if (name != m_stack.back())
            return Token::Unsure;
        m_name = name;
        m_local = localOf(m_name);
        m_stack.pop_back();
        m_pos = end + 1;
        return Token::End;
    }

    View m_data;
    qsizetype m_pos = 0;
    std::vector<View> m_stack;
    View m_name;
    View m_local;
    View m_attributes;
    View m_text;
    bool m_cdata = false;
    bool m_pendingEnd = false;
    bool m_seenRoot = false;
};

using Token = Scanner::Token;

// The text of every <t> inside the current element, leaving out phonetic
// runs, as the general reader takes it. False: not decided here.
bool richText(Scanner &s, QString *out)
{
    QString text;
    // depth starts at 1 for the element whose Start the caller just took; phonetic counts the open
    // <rPh> runs whose <t> text is dropped.
    int depth = 1, phonetic = 0;
    while (depth > 0) {
        const Token t = s.next();
        if (t == Token::Unsure || t == Token::Eof)
            return false;
        if (t == Token::Start) {
            ++depth;
            if (is(s.localName(), "rPh")) {
                ++phonetic;
            } else if (is(s.localName(), "t") && phonetic == 0) {
                // Joins every text piece of the <t>, such as plain text followed by CDATA; its End
                // is taken here, so depth is lowered by hand.
                for (;;) {
                    const Token inner = s.next();
                    if (inner == Token::End)
                        break;
                    if (inner != Token::Text)
                        return false; // elements inside a text run
                    QString piece;
                    if (!decode(s.text(), s.cdata(), &piece))
                        return false;
                    text += piece;
                }
                --depth;
            }
        } else if (t == Token::End) {
            --depth;
            if (is(s.localName(), "rPh"))
                --phonetic;
        }
    }
    *out = unescapeText(text);
    return true;
}

// Skips the rest of the element just started. False: not decided here.
bool skipElement(Scanner &s)
{
    int depth = 1;
    while (depth > 0) {
        const Token t = s.next();
        if (t == Token::Unsure || t == Token::Eof)
            return false;
        // Text tokens leave depth unchanged; reaching 0 means the element's own end tag has been
        // taken.
        depth += t == Token::Start ? 1 : t == Token::End ? -1 : 0;
    }
    return true;
}

void trimmedRaw(View raw, View *out)
{
    while (!raw.isEmpty() && isSpace(raw.front()))
        raw = raw.sliced(1);
    while (!raw.isEmpty() && isSpace(raw.back()))
        raw.chop(1);
    *out = raw;
}

// "AB12" as parseCellName reads it, from bytes.
bool cellNameOf(View ref, int *row, int *column)
{
    qsizetype i = 0;
    qint64 col = 0, r = 0;
    // Clearing bit 0x20 folds letters to upper case, so "ab12" reads as "AB12"; "AB" gives col
    // 1*26+2 = 28, column index 27.
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        col = col * 26 + ((ref[i] & ~0x20) - 'A' + 1);
        // Checked on each letter, so a long run of letters cannot overflow col.
        if (col > MaxColumns)
            return false;
        ++i;
    }
    // Refuses a name with no letters ("12") or no digits ("AB").
    if (i == 0 || i == ref.size())
        return false;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9')
            return false;
        r = r * 10 + (ref[i] - '0');
        if (r > MaxRows)
            return false;
    }
    // "A0" is refused; "A1" gives row 0, column 0.
    if (r < 1)
        return false;
    *row = int(r - 1);
    *column = int(col - 1);
    return true;
}

// A value element's text: its raw bytes when they are one plain run of
// ASCII-free-of-references text, otherwise decoded into text. False when it
// holds elements or the general reader should decide.
bool valueOf(Scanner &s, View *raw, QString *text, bool *plain)
{
    *plain = true;
    *raw = View();
    text->clear();
    int pieces = 0;
    for (;;) {
        const Token t = s.next();
        if (t == Token::End)
            break;
        if (t != Token::Text)
            return false;
        ++pieces;
        // A first non-CDATA piece is kept as raw bytes; when a second piece arrives, that raw is
        // decoded into text, the new piece is appended and plain is cleared.
        if (pieces == 1 && !s.cdata()) {
            *raw = s.text();
            continue;
        }
        *plain = false;
        if (pieces == 2) {
            if (!decode(*raw, false, text))
                return false;
        }
        QString piece;
        if (!decode(s.text(), s.cdata(), &piece))
            return false;
        *text += piece;
    }
    // A single piece stays plain only if it is ASCII with no control or '&': "12.5" stays raw,
    // while "a&amp;b" or UTF-8 bytes are decoded into text.
    if (pieces == 1 && !raw->isEmpty()) {
        for (const char c : *raw) {
            if (uchar(c) < 0x20 || c == '&' || uchar(c) >= 0x80) {
                *plain = false;
                break;
            }
        }
        if (!*plain && !decode(*raw, false, text))
            return false;
    } else if (pieces == 0) {
        *plain = true;
    }
    return true;
}

} // namespace

std::optional<QString> fastReadShared(
    const QByteArray &data, std::vector<QString> *strings, const ReadLimits &limits)
{
    Scanner s(data);
    for (;;) {
        const Token t = s.next();
        if (t == Token::Unsure)
            return std::nullopt;
        if (t == Token::Eof)
            return QString();
        // Each <si> becomes one entry in document order, so entry k answers index k in the sheets;
        // empty strings are kept so the numbering holds.
        if (t != Token::Start || !is(s.localName(), "si"))
            continue;
        QString text;
        if (!richText(s, &text))
            return std::nullopt;
        strings->push_back(std::move(text));
        // Checked after the push, so on failure strings holds maxCells + 1 entries.
        if (qint64(strings->size()) > limits.maxCells)
            return QStringLiteral("共享字符串超过 %1 个，文件过大").arg(limits.maxCells);
    }
}

std::optional<QString> fastReadSheet(const QByteArray &data, SheetData *sheet,
    const std::vector<QString> &strings, qint64 *cells, const ReadLimits &limits)
{
    Scanner s(data);
    // row and column carry the last position, so rows and cells without an r attribute continue
    // from it.
    int row = -1, column = -1;
    View attr;
    bool present = false;
    for (;;) {
        const Token t = s.next();
        if (t == Token::Unsure)
            return std::nullopt;
        if (t == Token::Eof)
            return QString();
        if (t != Token::Start)
            continue;
        if (is(s.localName(), "row")) {
            if (!s.rawAttribute("r", &attr, &present))
                return std::nullopt;
            int n = 0;
            const auto [ptr, ec] = std::from_chars(attr.data(), attr.data() + attr.size(), n);
            const bool ok = !attr.isEmpty() && ec == std::errc() && ptr == attr.data() + attr.size();
            if (!attr.isEmpty() && (!ok || n < 1 || n > MaxRows))
                return QStringLiteral("行号“%1”无效").arg(QString::fromUtf8(attr));
            // r="7" gives row 6; a missing r takes the next row, and the starting -1 makes the
            // first such row 0.
            row = attr.isEmpty() ? row + 1 : n - 1;
            // Reset so the first cell of a row without an r lands in column 0.
            column = -1;
            continue;
        }
        if (!is(s.localName(), "c"))
            continue;
        if (!s.rawAttribute("r", &attr, &present))
            return std::nullopt;
        if (attr.isEmpty()) {
            // A cell without r before any <row> still lands in row 0.
            row = qMax(row, 0);
            ++column;
        } else if (!cellNameOf(attr, &row, &column)) {
            return QStringLiteral("单元格名“%1”无效").arg(QString::fromUtf8(attr));
        }
        // Needed for cells without r, whose column keeps counting up; named cells are already
        // bounded by cellNameOf.
        if (row >= MaxRows || column >= MaxColumns)
            return QStringLiteral("单元格位置超出范围");
        View type;
        if (!s.rawAttribute("t", &type, &present))
            return std::nullopt;

        // The cell's children: its value, an inline string, or what is skipped.
        View raw;
        QString text;
        bool plain = true, hasValue = false, inlineText = false;
        for (;;) {
            const Token inner = s.next();
            if (inner == Token::Unsure || inner == Token::Eof)
                return std::nullopt;
            if (inner == Token::End)
                break;
            if (inner != Token::Start)
                continue;
            // A later <v> or <is> replaces an earlier one; any other child, such as a formula, is
            // skipped whole.
            if (is(s.localName(), "v")) {
                if (!valueOf(s, &raw, &text, &plain))
                    return std::nullopt;
                hasValue = true;
                inlineText = false;
            } else if (is(s.localName(), "is")) {
                if (!richText(s, &text))
                    return std::nullopt;
                plain = false;
                hasValue = inlineText = true;
            } else if (!skipElement(s)) {
                return std::nullopt;
            }
        }
        // A cell with no value or an empty one stores nothing and does not count toward maxCells.
        if (!hasValue || (plain ? raw.isEmpty() : text.isEmpty()))
            continue;
        // Built only when needed; a plain raw value is pure ASCII, so the Latin-1 conversion is
        // exact.
        const auto value = [&] { return plain ? QString::fromLatin1(raw) : text; };
        View digits;
        if (plain)
            trimmedRaw(raw, &digits);
        if (is(type, "s")) {
            qint64 index = -1;
            bool ok = false;
            // " 3 " is trimmed and read as 3 from the bytes; a leading '+' goes to the QString
            // path instead.
            if (plain && !digits.isEmpty() && digits.front() != '+') {
                const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
                ok = ec == std::errc() && ptr == digits.data() + digits.size();
            }
            if (!ok)
                index = value().trimmed().toLongLong(&ok);
            if (!ok || index < 0 || index >= qint64(strings.size()))
                return QStringLiteral("共享字符串序号 %1 超出范围").arg(value());
            // An empty shared string is treated as an empty cell: nothing is stored and nothing
            // counted.
            if (strings[size_t(index)].isEmpty())
                continue;
            sheet->setText(row, column, strings[size_t(index)]);
        } else if (is(type, "inlineStr") || is(type, "str") || is(type, "e") || is(type, "d")) {
            // An inline string keeps the text richText produced; formula strings, errors and dates
            // are stored as text.
            sheet->setText(row, column, inlineText ? text : unescapeText(value()));
        } else if (is(type, "b")) {
            // Only "1" is true, so "true" reads as "FALSE".
            sheet->setText(row, column,
                value().trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        } else {
            double number = 0;
            bool ok = false;
            // The plain decimal forms are read from the bytes; anything else
            // ("+1", "inf") as the general reader reads it.
            if (plain && !digits.isEmpty()
                && (std::isdigit(uchar(digits.front())) || digits.front() == '-' || digits.front() == '.')) {
                const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
                ok = ec == std::errc() && ptr == digits.data() + digits.size();
            }
            if (!ok)
                number = value().trimmed().toDouble(&ok);
            // A value neither parser accepts is kept as text rather than refused.
            if (ok)
                sheet->setNumber(row, column, number);
            else
                sheet->setText(row, column, value());
        }
        // Counted after storing, so the cell past the limit is already in the sheet when the error
        // returns.
        if (++*cells > limits.maxCells)
            return QStringLiteral("单元格超过 %1 个，文件过大").arg(limits.maxCells);
    }
}

} // namespace moheng::workbook
