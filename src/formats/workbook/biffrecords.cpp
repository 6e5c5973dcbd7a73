#include "formats/workbook/biffrecords.h"

#include "formats/workbook/leio.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace moheng::workbook::biff {

namespace {

bool fitsOneByte(const QString &text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// Appends the characters in one go: an SST holds hundreds of thousands of
// strings, and growing the stream a character at a time shows.
void putChars(QByteArray &out, const QString &text, qsizetype from, qsizetype count, bool wide) {
    const qsizetype at = out.size();
    out.resize(at + count * (wide ? 2 : 1));
    char *to = out.data() + at;
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.utf16()) + from;
    if (wide) {
        qToLittleEndian<quint16>(chars, count, to);
        return;
    }
    for (qsizetype i = 0; i < count; ++i)
        to[i] = char(chars[i]);
}

// A fast hash of a text's characters, four at a time (texts in cells are
// mostly short: exam numbers, names, schools).
quint64 textHash(const QString &text) {
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    qsizetype n = text.size();
    quint64 h = 0x9E3779B97F4A7C15ULL ^ quint64(n);
    while (n >= 4) {
        quint64 word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
        p += 4;
        n -= 4;
    }
    while (n-- > 0)
        h = (h ^ *p++) * 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 29;
    return h;
}

// Excel's built-in colours for palette indices 8 to 63.
constexpr std::array<QRgb, 56> DefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

} // namespace

void appendRecord(QByteArray &out, quint16 type, const QByteArray &data) {
    qsizetype at = 0;
    do {
        const qsizetype n = std::min<qsizetype>(MaxRecordData, data.size() - at);
        put16(out, at == 0 ? type : quint16(Continue));
        put16(out, quint16(n));
        out.append(data.constData() + at, n);
        at += n;
    } while (at < data.size());
}

void putShortString(QByteArray &out, const QString &text) {
    const QString t = text.left(255);
    const bool wide = !fitsOneByte(t);
    put8(out, quint8(t.size()));
    put8(out, wide ? 1 : 0);
    putChars(out, t, 0, t.size(), wide);
}

void putLongString(QByteArray &out, const QString &text) {
    const QString t = text.left(MaxTextLength);
    const bool wide = !fitsOneByte(t);
    put16(out, quint16(t.size()));
    put8(out, wide ? 1 : 0);
    putChars(out, t, 0, t.size(), wide);
}

SharedStrings::SharedStrings(qint64 expected) {
    // Room for the expected strings at most half full (a power of two).
    // expected counts every cell, and most cells are numbers: room for half
    // of them, growing when more turn out to be texts.
    size_t size = 1024;
    while (size < size_t(std::min<qint64>(expected, 1 << 22)))
        size *= 2;
    m_slots.assign(size, 0);
}

void SharedStrings::grow() {
    std::vector<quint32> table(m_slots.size() * 2, 0);
    const size_t mask = table.size() - 1;
    for (size_t i = 0; i < m_strings.size(); ++i) {
        size_t at = size_t(m_hashes[i]) & mask;
        while (table[at] != 0)
            at = (at + 1) & mask;
        table[at] = quint32(i + 1);
    }
    m_slots.swap(table);
}

quint32 SharedStrings::indexOf(const QString &text) {
    ++m_references;
    const quint64 hash = textHash(text);
    const size_t mask = m_slots.size() - 1;
    size_t at = size_t(hash) & mask;
    while (const quint32 slot = m_slots[at]) {
        const size_t i = slot - 1;
        if (m_hashes[i] == hash && m_strings[i] == text)
            return quint32(i);
        at = (at + 1) & mask;
    }
    const quint32 index = quint32(m_strings.size());
    m_slots[at] = index + 1;
    m_hashes.push_back(hash);
    m_strings.push_back(text);
    if (m_strings.size() * 2 > m_slots.size())
        grow();
    return index;
}

void SharedStrings::write(QByteArray &stream) const {
    // Strings per EXTSST bucket: at least 8, and no more than 128 buckets.
    const int unique = int(m_strings.size());
    const int perBucket = std::max(8, (unique + 127) / 128);
    QByteArray extsst;
    put16(extsst, quint16(perBucket));

    qsizetype recordStart = stream.size();
    auto begin = [&](quint16 type) {
        recordStart = stream.size();
        put16(stream, type);
        put16(stream, 0);
    };
    auto used = [&] { return stream.size() - recordStart - 4; };
    auto end = [&] { set16(stream, recordStart + 2, quint16(used())); };

    begin(Sst);
    put32(stream, m_references);
    put32(stream, quint32(unique));
    qsizetype freshRecord = used(); // what a record holds before its first string
    for (int i = 0; i < unique; ++i) {
        const QString &text = m_strings[size_t(i)];
        const bool wide = !fitsOneByte(text);
        const int charSize = wide ? 2 : 1;
        // A string that does not fit the rest of the record starts the next
        // one, so that only strings longer than a whole record are split:
        // some readers (freexl among them) follow a string over one record
        // boundary but not over two.
        if (used() > freshRecord && used() + 3 + text.size() * charSize > MaxRecordData) {
            end();
            begin(Continue);
            freshRecord = 0;
        }
        if (i % perBucket == 0) {
            put32(extsst, quint32(stream.size()));
            put16(extsst, quint16(stream.size() - recordStart));
            put16(extsst, 0);
        }
        put16(stream, quint16(text.size()));
        put8(stream, wide ? 1 : 0);
        qsizetype done = 0;
        while (done < text.size()) {
            const qsizetype room = (MaxRecordData - used()) / charSize;
            if (room == 0) {
                end();
                begin(Continue);
                put8(stream, wide ? 1 : 0); // the option byte again
                freshRecord = 0;
                continue;
            }
            const qsizetype n = std::min(room, text.size() - done);
            putChars(stream, text, done, n, wide);
            done += n;
        }
    }
    end();
    appendRecord(stream, ExtSst, extsst);
}

ColorPalette::ColorPalette() {
    std::copy(DefaultPalette.begin(), DefaultPalette.end(), m_colors.begin());
}

quint16 ColorPalette::indexOf(const QColor &color) {
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    for (size_t i = 0; i < m_colors.size(); ++i) {
        if (m_colors[i] == rgb) {
            m_used[i] = true;
            return quint16(i + 8);
        }
    }
    while (m_nextReplace >= 8 && m_used[size_t(m_nextReplace - 8)])
        --m_nextReplace;
    if (m_nextReplace >= 8) {
        const size_t slot = size_t(m_nextReplace - 8);
        m_colors[slot] = rgb;
        m_used[slot] = true;
        return quint16(m_nextReplace--);
    }
    // Every entry is taken: the nearest colour will do.
    size_t best = 0;
    int bestDistance = INT_MAX;
    for (size_t i = 0; i < m_colors.size(); ++i) {
        const int dr = qRed(m_colors[i]) - qRed(rgb), dg = qGreen(m_colors[i]) - qGreen(rgb),
                  db = qBlue(m_colors[i]) - qBlue(rgb);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return quint16(best + 8);
}

QByteArray ColorPalette::record() const {
    QByteArray data;
    put16(data, quint16(m_colors.size()));
    for (QRgb c : m_colors) {
        put8(data, quint8(qRed(c)));
        put8(data, quint8(qGreen(c)));
        put8(data, quint8(qBlue(c)));
        put8(data, 0);
    }
    return data;
}

} // namespace moheng::workbook::biff
