#pragma once
// A small UTF-8 INI file: [section] headers and key=value lines. Values are
// kept exactly as written (no quoting or trimming), keys are created when
// first written, and the order of sections and keys is kept on save.

#include <QList>
#include <QPair>
#include <QString>

class IniFile
{
public:
    explicit IniFile(QString path);

    // A missing file reads as empty; false only when it exists but cannot be read.
    bool load();
    // Writes the whole file; false with errorText() when it cannot be written.
    bool save();

    QString readString(const QString &section, const QString &key, const QString &fallback) const;
    // Any non-zero integer reads as true.
    bool readBool(const QString &section, const QString &key, bool fallback) const;
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeBool(const QString &section, const QString &key, bool value);
    bool hasKey(const QString &section, const QString &key) const;

    QString path() const { return m_path; }
    QString errorText() const { return m_error; }

private:
    struct Section
    {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    const Section *find(const QString &section) const;

    QString m_path;
    QString m_error;
    QList<Section> m_sections;
};
