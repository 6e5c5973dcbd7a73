/*
 * Writes and reads the compound-file container of an .xls workbook. buildCompoundFile lays one
 * stream out as data sectors, then a single directory sector, then the FAT and DIFAT sectors, and
 * emits the header, stream, directory, FAT and DIFAT in that order. CompoundFileReader::parse must
 * run first: it checks the header, gathers the FAT sector numbers from the header and the DIFAT
 * chain, flattens the FAT and reads the directory. stream() then finds an entry by name and
 * follows its chain through readChain, loading the mini stream and mini FAT once, on the first
 * small stream requested.
 */
#include "formats/workbook/compoundfile.h"

#include "formats/workbook/leio.h"

#include <algorithm>

namespace moheng::workbook {

namespace {

constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 DifatSector = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr int SectorSize = 512;
constexpr int HeaderDifatSlots = 109;
constexpr int EntriesPerSector = SectorSize / 4;
constexpr quint32 MiniStreamCutoff = 4096;

enum EntryType : quint8 { EmptyEntry = 0, StorageEntry = 1, StreamEntry = 2, RootEntry = 5 };

void putDirectoryEntry(QByteArray &out, const QString &name, quint8 type, quint32 child, quint32 start,
                       quint32 size) {
    QByteArray entry(128, '\0');
    // Name in UTF-16 with its terminating zero; its length counts that zero.
    for (int i = 0; i < name.size() && i < 31; ++i)
        set16(entry, 2 * i, name.at(i).unicode());
    // The length counts bytes including the terminating zero: "Workbook" has 8 characters, so 2 *
    // (8 + 1) = 18; an empty name stores 0.
    set16(entry, 64, name.isEmpty() ? 0 : quint16(2 * (name.size() + 1)));
    entry[66] = char(type);
    entry[67] = char(1);        // black: a tree of one node per level is trivially balanced
    set32(entry, 68, NoStream); // left sibling
    set32(entry, 72, NoStream); // right sibling
    set32(entry, 76, child);
    set32(entry, 116, start);
    set32(entry, 120, size);
    out.append(entry);
}

} // namespace

QByteArray buildCompoundFile(QByteArray stream, const QString &streamName) {
    // A stream of exactly 4,096 bytes counts as a regular stream, since the reader sends sizes at
    // or above the cutoff through the FAT.
    if (stream.size() < qsizetype(MiniStreamCutoff))
        stream.append(QByteArray(MiniStreamCutoff - stream.size(), '\0'));
    // Sector layout: the stream, one directory sector, the FAT sectors, then
    // the DIFAT sectors that list FAT sectors beyond the 109 the header holds.
    const quint32 dataSectors = quint32((stream.size() + SectorSize - 1) / SectorSize);
    // The FAT must also cover its own sectors and the DIFAT sectors, so the counts are raised
    // until they stop changing. With 127 data sectors, a total of 129 needs 2 FAT sectors; the
    // next pass counts 130, still 2, and the loop ends. The counts only grow, so the loop settles.
    quint32 fatSectors = 1, difatSectors = 0;
    for (;;) {
        const quint32 total = dataSectors + 1 + fatSectors + difatSectors;
        const quint32 needFat = (total + EntriesPerSector - 1) / EntriesPerSector;
        // Each DIFAT sector holds 127 FAT numbers plus a link, so this is the ceiling of the FAT
        // sectors beyond the header's 109 divided by 127: 110 FAT sectors need one DIFAT sector.
        const quint32 needDifat =
            needFat > HeaderDifatSlots
                ? (needFat - HeaderDifatSlots + EntriesPerSector - 2) / (EntriesPerSector - 1)
                : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = std::max(fatSectors, needFat);
        difatSectors = std::max(difatSectors, needDifat);
    }
    const quint32 directorySector = dataSectors;
    const quint32 firstFat = directorySector + 1;
    const quint32 firstDifat = firstFat + fatSectors;

    QByteArray out;
    // One header sector plus every sector of the layout.
    out.reserve(qsizetype(SectorSize) * (1 + dataSectors + 1 + fatSectors + difatSectors));

    // Header.
    out.append(CompoundSignature, 8);
    out.append(QByteArray(16, '\0')); // class id
    put16(out, 0x003E);               // minor version
    put16(out, 0x0003);               // major version 3: 512-byte sectors
    put16(out, 0xFFFE);               // byte order mark
    put16(out, 9);                    // sector size 2^9
    put16(out, 6);                    // mini sector size 2^6
    out.append(QByteArray(6, '\0'));
    put32(out, 0); // directory sector count (always 0 in version 3)
    put32(out, fatSectors);
    put32(out, directorySector);
    put32(out, 0); // transaction signature
    put32(out, MiniStreamCutoff);
    // There is no mini FAT: its start is EndOfChain and its sector count is 0.
    put32(out, EndOfChain); // no mini FAT
    put32(out, 0);
    // The first DIFAT sector, or EndOfChain when there is none, followed by how many there are.
    put32(out, difatSectors ? firstDifat : EndOfChain);
    put32(out, difatSectors);
    // The header lists the first 109 FAT sectors, which follow the directory consecutively; unused
    // slots are free.
    for (int i = 0; i < HeaderDifatSlots; ++i)
        put32(out, quint32(i) < fatSectors ? firstFat + quint32(i) : FreeSector);

    // The stream, padded to whole sectors.
    out.append(stream);
    // The outer modulo leaves an exact multiple unpadded: 4,100 bytes get 508 zero bytes, and
    // 4,608 bytes get none.
    out.append(QByteArray((SectorSize - stream.size() % SectorSize) % SectorSize, '\0'));

    // Directory: the root storage holding the one stream.
    putDirectoryEntry(out, QStringLiteral("Root Entry"), RootEntry, 1, EndOfChain, 0);
    putDirectoryEntry(out, streamName, StreamEntry, NoStream, 0, quint32(stream.size()));
    putDirectoryEntry(out, QString(), EmptyEntry, NoStream, 0, 0);
    putDirectoryEntry(out, QString(), EmptyEntry, NoStream, 0, 0);

    // FAT: chain the stream's sectors, end the directory, mark our own sectors.
    const quint32 fatEntries = fatSectors * EntriesPerSector;
    // The branch order matters: a data sector links to the next one, the last data sector and the
    // directory end their chains, and FAT and DIFAT sectors get markers. With 8 data sectors,
    // entries 0-6 point to 1-7, entries 7 and 8 hold EndOfChain, entry 9 holds FatSector and the
    // rest are free.
    for (quint32 s = 0; s < fatEntries; ++s) {
        quint32 next = FreeSector;
        if (s + 1 < dataSectors)
            next = s + 1;
        else if (s + 1 == dataSectors || s == directorySector)
            next = EndOfChain;
        else if (s >= firstFat && s < firstDifat)
            next = FatSector;
        else if (s >= firstDifat && s < firstDifat + difatSectors)
            next = DifatSector;
        put32(out, next);
    }

    // DIFAT sectors: 127 FAT sector numbers each, then the next DIFAT sector.
    quint32 listed = HeaderDifatSlots;
    // Numbering continues after the header's 109 entries. Slots past the last FAT sector are free,
    // and the final link is EndOfChain.
    for (quint32 d = 0; d < difatSectors; ++d) {
        for (int i = 0; i < EntriesPerSector - 1; ++i, ++listed)
            put32(out, listed < fatSectors ? firstFat + listed : FreeSector);
        put32(out, d + 1 < difatSectors ? firstDifat + d + 1 : EndOfChain);
    }
    return out;
}

bool CompoundFileReader::fail(const QString &text) {
    m_error = text;
    return false;
}

bool CompoundFileReader::parse(const QByteArray &file) {
    // Every member is reset, so one reader can parse several files and the mini stream is loaded
    // again for each new file.
    m_file = file;
    m_error.clear();
    m_fat.clear();
    m_miniFat.clear();
    m_entries.clear();
    m_miniStream.clear();
    m_miniLoaded = false;
    if (file.size() < 512 || !file.startsWith(QByteArray(CompoundSignature, 8)))
        return fail(QStringLiteral("不是 Excel 97-2003 工作簿（复合文档标识不符）"));
    const char *h = file.constData();
    const quint16 major = get16(h + 26);
    const quint16 shift = get16(h + 30);
    // Only version 3 with 512-byte sectors or version 4 with 4,096-byte sectors is accepted, and
    // the byte order mark must be 0xFFFE.
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || get16(h + 28) != 0xFFFE)
        return fail(QStringLiteral("复合文档文件头已损坏"));
    m_sectorSize = 1 << shift;
    m_miniCutoff = get32(h + 56);
    // The count of whole sectors in the file; it bounds the FAT sector count and the DIFAT walk.
    const quint64 sectorCount = quint64(file.size()) / quint64(m_sectorSize) - (major == 4 ? 1 : 0);
    const quint32 fatCount = get32(h + 44);
    if (fatCount == 0 || fatCount > sectorCount)
        return fail(QStringLiteral("复合文档的分配表大小不合理（文件不完整或已损坏）"));

    // Sector n starts at (n + 1) * sector size because the header takes the first sector slot.
    // Marker values from FatSector up, and sectors past the file's end, give null.
    auto sectorData = [&](quint32 sector) -> const char * {
        const quint64 offset = (quint64(sector) + 1) * quint64(m_sectorSize);
        if (sector >= FatSector || offset + quint64(m_sectorSize) > quint64(file.size()))
            return nullptr;
        return file.constData() + offset;
    };

    // Collect the FAT sector numbers from the header and the DIFAT chain.
    std::vector<quint32> fatSectors;
    // The header's DIFAT at offset 76 holds up to 109 FAT sector numbers; only as many as the
    // header's FAT count are taken.
    for (int i = 0; i < HeaderDifatSlots && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(get32(h + 76 + 4 * i));
    quint32 difat = get32(h + 68);
    const int perSector = m_sectorSize / 4;
    // Each DIFAT sector gives all but its last slot as FAT numbers, and its last slot links to the
    // next DIFAT sector. The guard stops a looping chain after sectorCount steps.
    for (quint64 guard = 0; fatSectors.size() < fatCount; ++guard) {
        const char *d = sectorData(difat);
        if (!d || guard > sectorCount)
            return fail(QStringLiteral("复合文档的扩展分配表已损坏（文件不完整）"));
        for (int i = 0; i < perSector - 1 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(get32(d + 4 * i));
        difat = get32(d + 4 * (perSector - 1));
    }
    m_fat.reserve(size_t(fatCount) * size_t(perSector));
    // The FAT is flattened so that entry i holds the sector that follows sector i.
    for (quint32 s : fatSectors) {
        const char *d = sectorData(s);
        if (!d)
            return fail(QStringLiteral("复合文档的分配表指向文件之外（文件不完整）"));
        for (int i = 0; i < perSector; ++i)
            m_fat.push_back(get32(d + 4 * i));
    }

    // The directory: 128-byte entries along its chain.
    std::optional<QByteArray> directory = readChain(get32(h + 48), 0, false);
    if (!directory)
        return fail(QStringLiteral("复合文档的目录已损坏（文件不完整）"));
    for (qsizetype at = 0; at + 128 <= directory->size(); at += 128) {
        const char *e = directory->constData() + at;
        Entry entry;
        // The name length counts bytes, with the terminating zero.
        const int nameChars = std::clamp(get16(e + 64) / 2 - 1, 0, 31);
        for (int i = 0; i < nameChars; ++i) {
            const QChar ch(get16(e + 2 * i));
            if (ch.isNull())
                break;
            entry.name.append(ch);
        }
        entry.type = quint8(e[66]);
        entry.start = get32(e + 116);
        // Version 3 files only use the low half of the size.
        entry.size = major == 3 ? get32(e + 120) : get64(e + 120);
        m_entries.push_back(entry);
    }
    // stream() takes the front entry as the root when it looks for the mini stream, so a file
    // without a root is rejected here.
    if (m_entries.empty() || m_entries.front().type != RootEntry)
        return fail(QStringLiteral("复合文档缺少根目录"));
    return true;
}

std::optional<QByteArray> CompoundFileReader::readChain(quint32 start, quint64 size, bool mini) {
    // Mini chains use the mini FAT, 64-byte units and offsets inside the mini stream with no
    // header sector. Other chains use the FAT and file sectors shifted by one for the header.
    const std::vector<quint32> &fat = mini ? m_miniFat : m_fat;
    const int unit = mini ? 64 : m_sectorSize;
    const QByteArray &source = mini ? m_miniStream : m_file;
    // A declared size is only believed when the file can hold it.
    if (size > quint64(source.size()))
        return std::nullopt;
    QByteArray out;
    if (size)
        out.reserve(qsizetype(size));
    // A chain that comes back to a sector it passed would never end.
    std::vector<bool> visited(fat.size());
    quint32 sector = start;
    while (sector != EndOfChain) {
        // A sector outside the FAT, or one already seen, makes the chain broken.
        if (sector >= fat.size() || visited[sector])
            return std::nullopt;
        visited[sector] = true;
        const quint64 offset = mini ? quint64(sector) * 64 : (quint64(sector) + 1) * quint64(m_sectorSize);
        if (offset + quint64(unit) > quint64(source.size()))
            return std::nullopt;
        out.append(source.constData() + offset, unit);
        // Reading stops once the declared size is reached, so any further sectors in the chain are
        // ignored.
        if (size && quint64(out.size()) >= size)
            break;
        sector = fat[sector];
    }
    // A size of 0 returns the whole chain untruncated. Otherwise a chain shorter than the size
    // fails, and a longer read is cut down to the size.
    if (size) {
        if (quint64(out.size()) < size)
            return std::nullopt;
        out.truncate(qsizetype(size));
    }
    return out;
}

QStringList CompoundFileReader::streamNames() const {
    QStringList names;
    // Only stream entries are listed; storages and the root are left out.
    for (const Entry &e : m_entries) {
        if (e.type == StreamEntry)
            names << e.name;
    }
    return names;
}

bool CompoundFileReader::hasStream(const QString &name) const {
    // Matched without regard to case, as stream() also does.
    return streamNames().contains(name, Qt::CaseInsensitive);
}

std::optional<QByteArray> CompoundFileReader::stream(const QString &name) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) {
        return e.type == StreamEntry && e.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it == m_entries.end())
        return std::nullopt;
    // An empty stream returns empty bytes without following its start sector.
    if (it->size == 0)
        return QByteArray();
    // Streams at or above the header's cutoff are read from regular sectors.
    if (it->size >= m_miniCutoff)
        return readChain(it->start, it->size, false);
    if (!m_miniLoaded) {
        // Small streams live in 64-byte pieces inside the root's stream.
        m_miniLoaded = true;
        const Entry &root = m_entries.front();
        std::optional<QByteArray> ministream = readChain(root.start, root.size, false);
        // The mini FAT's first sector is at header offset 60, and the mini FAT is read to the end
        // of its chain.
        std::optional<QByteArray> minifat = readChain(get32(m_file.constData() + 60), 0, false);
        if (!ministream || !minifat)
            return std::nullopt;
        m_miniStream = *ministream;
        for (qsizetype at = 0; at + 4 <= minifat->size(); at += 4)
            m_miniFat.push_back(get32(minifat->constData() + at));
    }
    return readChain(it->start, it->size, true);
}

} // namespace moheng::workbook
