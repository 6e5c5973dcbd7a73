/*
 * Walks every record of a BIFF5 or BIFF8 workbook stream once. It stops with a message at the
 * first record that runs past the stream, exceeds its version's record limit, or declares a
 * length, count or column its own bytes cannot hold. The first record must be a BOF, whose version
 * word sets the version and the limit. SstWalk carries the shared-string table's state from the
 * SST record through the CONTINUE records after it, so a string cut at a record boundary is
 * finished in the next record.
 */
#include "formats/workbook/biffcheck.h"

#include "formats/workbook/leio.h"

namespace moheng::workbook {

namespace {

enum : quint16 {
    RecBof = 0x0809,
    RecEof = 0x000A,
    RecContinue = 0x003C,
    RecCodePage = 0x0042,
    RecDateMode = 0x0022,
    RecFilePass = 0x002F,
    RecBoundSheet = 0x0085,
    RecDimensions = 0x0200,
    RecFormat = 0x041E,
    RecXf = 0x00E0,
    RecSst = 0x00FC,
    RecNumber = 0x0203,
    RecBoolErr = 0x0205,
    RecRk = 0x027E,
    RecMulRk = 0x00BD,
    RecLabel = 0x0204,
    RecLabelSst = 0x00FD,
};

// The shared-string table as freexl reads it: strings one after another,
// each either inside its record or finished at the start of the next one.
class SstWalk {
public:
    // The count is read at offset 4, after the 32-bit reference total. With 30 000 bytes left, at
    // most 30000/3+1 = 10 001 strings may be declared, so a huge count is refused before any walk.
    QString start(const uchar *d, int len, qint64 bytesLeft) {
        if (len < 8)
            return QStringLiteral("共享字符串表过短");
        m_count = get32(reinterpret_cast<const char *>(d) + 4);
        // Every string takes at least three bytes.
        if (qint64(m_count) > bytesLeft / 3 + 1)
            return QStringLiteral("共享字符串表声明的字符串数（%1）超出文件内容").arg(m_count);
        return strings(d, len, 8);
    }

    // Called for each CONTINUE record while the SST is open. A pending string resumes with a fresh
    // option byte, which may change it between one and two bytes a character. Its remaining
    // characters must all fit in this record, so a string crossing two boundaries is refused.
    QString next(const uchar *d, int len) {
        int p = 0;
        if (m_pending) {
            if (len < 1)
                return QStringLiteral("共享字符串续接记录为空");
            const qint64 need = m_pendingChars * ((d[0] & 0x01) ? 2 : 1);
            if (1 + need > len)
                return QStringLiteral("单元格文字跨越两个以上记录，无法读取（文字过长）");
            const qint64 after = 1 + need + m_pendingSkip;
            m_pending = false;
            ++m_done;
            if (after >= len)
                return {};
            p = int(after);
        }
        return strings(d, len, p);
    }

private:
    // Steps over strings from p until the record ends or every declared string is counted. When a
    // string's characters run past the record, it becomes pending with the characters it still
    // owes and its run and phonetic bytes, for next to finish.
    QString strings(const uchar *d, int len, int p) {
        while (m_done < m_count) {
            if (p >= len)
                return {};
            // Length, option byte, and the run count and phonetic size the
            // option byte announces: all inside this record.
            if (p + 3 > len)
                return QStringLiteral("共享字符串的头部跨越记录");
            const quint16 chars = get16(reinterpret_cast<const char *>(d) + p);
            const quint8 options = d[p + 2];
            const bool wide = options & 0x01;
            int header = 3;
            qint64 skip = 0;
            // Bit 3 announces a 16-bit run count, each run taking four bytes after the characters;
            // bit 2 announces a 32-bit phonetic size.
            if (options & 0x08) {
                if (p + header + 2 > len)
                    return QStringLiteral("共享字符串的头部跨越记录");
                skip += 4 * qint64(get16(reinterpret_cast<const char *>(d) + p + header));
                header += 2;
            }
            if (options & 0x04) {
                if (p + header + 4 > len)
                    return QStringLiteral("共享字符串的头部跨越记录");
                skip += get32(reinterpret_cast<const char *>(d) + p + header);
                header += 4;
            }
            p += header;
            const qint64 required = qint64(chars) * (wide ? 2 : 1);
            const qint64 available = len - p;
            if (required > available) {
                m_pending = true;
                // For example, 100 wide characters with 60 bytes left put 30 characters here and
                // owe 70.
                m_pendingChars = chars - (wide ? available / 2 : available);
                m_pendingSkip = skip;
                return {};
            }
            const qint64 after = p + required + skip;
            ++m_done;
            if (after >= len)
                return {};
            p = int(after);
        }
        return {};
    }

    // m_done counts the strings fully read and the walk stops when it reaches m_count; m_pending
    // with the two fields after it holds what a string cut at the record's end still owes.
    quint32 m_count = 0;
    quint32 m_done = 0;
    bool m_pending = false;
    qint64 m_pendingChars = 0;
    qint64 m_pendingSkip = 0;
};

// Bytes a BIFF8 string takes from its option byte on (option byte, run count
// and phonetic size as announced, characters); -1 when its header is cut.
qint64 unicodeStringSize(const uchar *d, int len, int at, quint16 chars) {
    // Gives only the size the header declares, and callers compare it with len: option byte 0x09
    // with 5 characters gives 1+2+10 = 13.
    if (at + 1 > len)
        return -1;
    const quint8 options = d[at];
    qint64 size = 1 + ((options & 0x08) ? 2 : 0) + ((options & 0x04) ? 4 : 0);
    size += qint64(chars) * ((options & 0x01) ? 2 : 1);
    return size;
}

} // namespace

QString checkBiffStream(const QByteArray &stream) {
    const uchar *base = reinterpret_cast<const uchar *>(stream.constData());
    const qsizetype size = stream.size();
    qsizetype at = 0;
    int version = 0;
    // 8224 is the BIFF8 record-data limit; a BIFF5 BOF lowers it to 2080.
    int maxRecord = 8224;
    bool sstSeen = false, inSst = false;
    SstWalk sst;

    while (at + 4 <= size) {
        const quint16 type = get16(stream.constData() + at);
        const int len = get16(stream.constData() + at + 2);
        const uchar *d = base + at + 4;
        // This check comes before anything reads d, so later reads within len bytes stay inside
        // the stream.
        if (at + 4 + len > size)
            return QStringLiteral("记录超出工作簿数据（文件不完整）");
        if (len > maxRecord)
            return QStringLiteral("记录长度 %1 超出上限").arg(len);
        // Taken before at moves on, so the bytes from this record's header to the end bound the
        // SST's string count.
        const qint64 bytesLeft = size - at;
        at += 4 + len;

        // Only the first record sets version, and it must be a BOF of version 0x0600 or 0x0500.
        if (version == 0) {
            if (type != RecBof || len < 8)
                return QStringLiteral("工作簿数据不以 BOF 记录开始");
            const quint16 v = get16(reinterpret_cast<const char *>(d));
            if (v == 0x0600)
                version = 8;
            else if (v == 0x0500) {
                version = 5;
                maxRecord = 2080;
            } else
                return QStringLiteral("不支持的 Excel 版本（BIFF %1）").arg(v, 4, 16, QLatin1Char('0'));
            continue;
        }
        // A CONTINUE feeds the SST only while inSst holds, that is, directly after the SST or
        // another CONTINUE; any other record type clears inSst below.
        if (type == RecContinue) {
            if (inSst) {
                if (QString e = sst.next(d, len); !e.isEmpty())
                    return e;
            }
            continue;
        }
        inSst = false;

        auto tooShort = [&](int minimum) { return len < minimum; };
        const char *c = reinterpret_cast<const char *>(d);
        switch (type) {
        case RecBof:
            if (tooShort(4))
                return QStringLiteral("BOF 记录过短");
            break;
        case RecFilePass:
            return QStringLiteral("文件已加密，请先在 Excel 中取消密码后再打开");
        case RecCodePage:
        case RecDateMode:
            if (tooShort(2))
                return QStringLiteral("记录 %1 过短").arg(type, 4, 16, QLatin1Char('0'));
            break;
        case RecXf:
            if (tooShort(4))
                return QStringLiteral("格式记录过短");
            break;
        case RecBoundSheet: {
            if (tooShort(8))
                return QStringLiteral("工作表记录过短");
            const int chars = d[6];
            // A BIFF8 sheet name has its character count at 6 and an option byte at 7 that chooses
            // one or two bytes a character; for example, 3 wide characters need 8+6 = 14 bytes.
            const int need = version == 8 ? 8 + chars * (d[7] == 0 ? 1 : 2) : 7 + chars;
            if (need > len)
                return QStringLiteral("工作表名称超出其记录");
            break;
        }
        case RecDimensions: {
            if (tooShort(version == 8 ? 14 : 10))
                return QStringLiteral("工作表大小记录过短");
            const quint32 rows = version == 8 ? get32(c + 4) : get16(c + 2);
            const quint16 columns = version == 8 ? get16(c + 10) : get16(c + 6);
            if (rows > 65536 || columns > 256)
                return QStringLiteral("工作表声明的大小（%1 行 %2 列）超出格式上限").arg(rows).arg(columns);
            break;
        }
        case RecFormat: {
            if (version == 8) {
                if (tooShort(5))
                    return QStringLiteral("数字格式记录过短");
                const qint64 s = unicodeStringSize(d, len, 4, get16(c + 2));
                if (s < 0 || 4 + s > len)
                    return QStringLiteral("数字格式文字超出其记录");
            } else if (tooShort(4) || 3 + d[3] > len) {
                return QStringLiteral("数字格式文字超出其记录");
            }
            break;
        }
        case RecSst:
            // Only one SST is walked, because SstWalk keeps a single count and pending state.
            if (sstSeen)
                return QStringLiteral("工作簿含有两个共享字符串表");
            sstSeen = inSst = true;
            if (QString e = sst.start(d, len, bytesLeft); !e.isEmpty())
                return e;
            break;
        case RecNumber:
        case RecBoolErr:
        case RecRk:
        case RecMulRk:
        case RecLabelSst:
        case RecLabel: {
            const int minimum = type == RecNumber    ? 14
                                : type == RecBoolErr ? 7
                                : type == RecMulRk   ? 6
                                : type == RecLabel   ? 8
                                                     : 10;
            if (tooShort(minimum))
                return QStringLiteral("单元格记录过短");
            // A cell beyond column 256 would make freexl size the sheet by it.
            if (get16(c + 2) >= 256)
                return QStringLiteral("单元格列号超出格式上限");
            // A LABEL holds a 16-bit character count at 6 and its text from 8: in BIFF8 a string
            // with its option byte, in BIFF5 one byte a character.
            if (type == RecLabel) {
                const quint16 chars = get16(c + 6);
                const qint64 s = version == 8 ? unicodeStringSize(d, len, 8, chars) : chars;
                if (s < 0 || 8 + s > len)
                    return QStringLiteral("单元格文字超出其记录");
            }
            break;
        }
        default:
            break;
        }
    }
    // A stream without one complete four-byte record header never sets version.
    if (version == 0)
        return QStringLiteral("工作簿数据为空");
    return {};
}

} // namespace moheng::workbook
