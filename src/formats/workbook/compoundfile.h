#pragma once
// The container of an Excel 97-2003 file: a small file system inside one file
// (the "compound file"). It is cut into 512-byte sectors; a header names where
// the sector allocation table (FAT) and the directory live; the FAT chains the
// sectors of each stream; the directory lists the streams by name. Our .xls
// files hold one stream, "Workbook".
//
// The reader here does not serve the cells (freexl does that); it checks a
// file's container before anything else touches it, so that truncated,
// encrypted or absurd files get a clear answer, and it lets tests look at the
// streams we wrote.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace moheng::workbook {

inline constexpr char CompoundSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// Wraps one stream (named "Workbook" for a workbook) in a compound file (version 3, 512-byte
// sectors). Streams under 4,096 bytes would belong in the mini stream; the
// workbook is padded with zeros to that size instead, which readers ignore
// since they stop at the last sheet's EOF record.
QByteArray buildCompoundFile(QByteArray workbookStream,
                             const QString &streamName = QStringLiteral("Workbook"));

class CompoundFileReader {
public:
    // Parses header, FAT and directory of the bytes; false with an error text
    // when they do not make a sound compound file.
    bool parse(const QByteArray &file);
    QString errorString() const { return m_error; }

    QStringList streamNames() const;
    bool hasStream(const QString &name) const;
    // The stream's bytes, or nothing when absent or broken.
    std::optional<QByteArray> stream(const QString &name);

private:
    struct Entry {
        QString name;
        int type = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    std::optional<QByteArray> readChain(quint32 start, quint64 size, bool mini);
    bool fail(const QString &text);

    QByteArray m_file;
    QString m_error;
    int m_sectorSize = 512;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<Entry> m_entries;
    QByteArray m_miniStream;
    bool m_miniLoaded = false;
};

} // namespace moheng::workbook
