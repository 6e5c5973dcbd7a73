/*
 * Builds a ZIP archive in memory with libzip. Each pair becomes an entry that points at the
 * caller's bytes, zip_close writes them into an empty buffer source, and the buffer is read back
 * into one QByteArray.
 */
#include "formats/zip/zipwriter.h"

#include <zip.h>

namespace moheng {

std::optional<QByteArray> makeZip(const QList<std::pair<QString, QByteArray>> &files)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        return std::nullopt;
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        return std::nullopt;
    }
    // The archive owns buffer from here; keep it alive past zip_close to read it.
    zip_source_keep(buffer);
    bool ok = true;
    for (const auto &[name, data] : files) {
        // libzip reads the bytes at zip_close, so they must live until then:
        // files outlives the archive.
        zip_source_t *entry = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        // When zip_file_add fails, the entry is still the caller's to free; on success the archive
        // owns it.
        if (!entry || zip_file_add(archive, name.toUtf8().constData(), entry, ZIP_FL_ENC_UTF_8) < 0) {
            if (entry)
                zip_source_free(entry);
            ok = false;
            break;
        }
    }
    if (!ok) {
        zip_discard(archive);
        zip_source_free(buffer);
        return std::nullopt;
    }
    // A failed close leaves the archive open, so it is discarded like the earlier failures.
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        zip_source_free(buffer);
        return std::nullopt;
    }
    QByteArray out;
    zip_stat_t stat;
    if (zip_source_open(buffer) == 0) {
        if (zip_source_stat(buffer, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
            out.resize(qsizetype(stat.size));
            const zip_int64_t read = zip_source_read(buffer, out.data(), stat.size);
            if (read != zip_int64_t(stat.size))
                out.clear();
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    // A ZIP with no entries still holds an end record, so empty output means the read back failed.
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace moheng
