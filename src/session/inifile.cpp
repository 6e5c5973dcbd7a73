/*
 * Parses and writes a simple INI file held in memory as an ordered list of sections, each an
 * ordered list of key/value pairs. load() replaces the in-memory content from disk, the read and
 * write methods work on that copy, and save() writes all of it back through QSaveFile. Section and
 * key names match without regard to case.
 */
#include "session/inifile.h"

#include <QFile>
#include <QSaveFile>

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::load()
{
    m_sections.clear();
    QFile file(m_path);
    // A missing file counts as loaded and empty, so the first save creates it.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return false;
    }
    QString text = QString::fromUtf8(file.readAll());
    // Without this a leading byte-order mark would become part of the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Section *current = nullptr;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        // Only lines that are bracketed after trimming start a section; the name keeps any spaces
        // inside the brackets.
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            m_sections.append({trimmed.mid(1, trimmed.size() - 2), {}});
            current = &m_sections.last();
            continue;
        }
        // The key is trimmed but the value is everything after the first "=", leading spaces
        // included; a key line before any section header is dropped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || !current)
            continue;
        current->entries.append({line.left(eq).trimmed(), line.mid(eq + 1)});
    }
    return true;
}

bool IniFile::save()
{
    QString text;
    for (const Section &section : m_sections) {
        text += QLatin1Char('[') + section.name + QLatin1String("]\r\n");
        for (const auto &[key, value] : section.entries)
            text += key + QLatin1Char('=') + value + QLatin1String("\r\n");
        text += QLatin1String("\r\n");
    }
    QSaveFile file(m_path);
    // QSaveFile writes aside and replaces the target only on commit(), so a failed write leaves
    // the old file as it was. Lines are written with CRLF endings whatever the file held before.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        m_error = file.errorString();
        return false;
    }
    return true;
}

const IniFile::Section *IniFile::find(const QString &section) const
{
    for (const Section &s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    if (const Section *s = find(section)) {
        for (const auto &entry : s->entries) {
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &fallback) const
{
    if (const Section *s = find(section)) {
        for (const auto &entry : s->entries) {
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
                return entry.second;
        }
    }
    return fallback;
}

bool IniFile::readBool(const QString &section, const QString &key, bool fallback) const
{
    bool ok = false;
    // For example "1" or " 2 " reads true, "0" reads false, and "yes" or an empty value returns
    // the fallback.
    const int value = readString(section, key, QString()).trimmed().toInt(&ok);
    return ok ? value != 0 : fallback;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Section *target = nullptr;
    for (Section &s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            target = &s;
    }
    if (!target) {
        m_sections.append({section, {}});
        target = &m_sections.last();
    }
    for (auto &entry : target->entries) {
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    target->entries.append({key, value});
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
