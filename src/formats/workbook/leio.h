/*
 * Helpers that append, overwrite and read little-endian integers and doubles in byte arrays: the
 * put functions grow the array, the set functions patch a position already written, and the get
 * functions decode from a raw pointer.
 */
#pragma once
// Little-endian integers in byte arrays: every binary structure of the .xls
// format stores them this way.

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace moheng::workbook {

inline void put8(QByteArray &out, quint8 v) {
    out.append(char(v));
}
inline void put16(QByteArray &out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
inline void put32(QByteArray &out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
// The double's bit pattern is copied into a 64-bit integer so it can be put in byte order like any
// other 64-bit value.
inline void putDouble(QByteArray &out, double v) {
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char b[8];
    qToLittleEndian(bits, b);
    out.append(b, 8);
}
// There is no bounds check: at plus the width of the value must lie inside out.
inline void set16(QByteArray &out, qsizetype at, quint16 v) {
    qToLittleEndian(v, out.data() + at);
}
inline void set32(QByteArray &out, qsizetype at, quint32 v) {
    qToLittleEndian(v, out.data() + at);
}
inline quint16 get16(const char *p) {
    return qFromLittleEndian<quint16>(p);
}
inline quint32 get32(const char *p) {
    return qFromLittleEndian<quint32>(p);
}
inline quint64 get64(const char *p) {
    return qFromLittleEndian<quint64>(p);
}

} // namespace moheng::workbook
