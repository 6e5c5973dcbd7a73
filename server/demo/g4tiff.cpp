/*
 * Writes a GrayPage as an in-memory TIFF with CCITT group-4 compression. encodeG4Tiff opens
 * libtiff on a MemoryFile through client I/O callbacks, sets the tags for a 1-bit, single-strip,
 * min-is-white image, then thresholds each row into packed bits and writes it as a scanline. The
 * callbacks share the MemoryFile passed as the handle: writes grow it and seeks move its position.
 * Its bytes are returned only after TIFFClose.
 */
#include "server/demo/g4tiff.h"

#include <tiffio.h>

#include <cstring>

namespace moheng::server {

namespace {

// A growing byte array behind libtiff's client I/O, so no temporary file is
// needed.
struct MemoryFile
{
    QByteArray bytes;
    // The offset of the next write. A seek may leave it past the end; the next write resizes the
    // array to cover it.
    toff_t position = 0;
};

tsize_t readProc(thandle_t, tdata_t, tsize_t)
{
    return 0; // written only
}

// Grows the array to position + size when needed, copies the data at the current position, and
// reports the full size as written.
tsize_t writeProc(thandle_t handle, tdata_t data, tsize_t size)
{
    auto *file = static_cast<MemoryFile *>(handle);
    const toff_t end = file->position + toff_t(size);
    if (end > toff_t(file->bytes.size()))
        file->bytes.resize(qsizetype(end));
    std::memcpy(file->bytes.data() + file->position, data, size_t(size));
    file->position = end;
    return size;
}

// SEEK_SET uses base 0; other whence values are taken relative to the current position or the end.
toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<MemoryFile *>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = toff_t(file->bytes.size());
    file->position = base + offset;
    return file->position;
}

// Nothing to release: the bytes live in the MemoryFile, which outlives TIFFClose.
int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile *>(handle)->bytes.size());
}

// Reporting no mapping makes libtiff fall back to the read and write callbacks.
int mapProc(thandle_t, tdata_t *, toff_t *)
{
    return 0;
}

void unmapProc(thandle_t, tdata_t, toff_t)
{ }

} // namespace

QByteArray encodeG4Tiff(const GrayPage &page, std::uint8_t threshold, int dpi)
{
    // An empty page returns empty bytes without touching libtiff.
    if (page.width <= 0 || page.height <= 0)
        return {};
    MemoryFile file;
    TIFF *tif = TIFFClientOpen(
        "answer.tif", "w", &file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc);
    if (!tif)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // Bit 1 is black, as scanners write it.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The whole page is one strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));

    // Bytes per packed row, rounded up: a width of 2481 gives 311, with 310 whole bytes.
    const int rowBytes = (page.width + 7) / 8;
    std::vector<std::uint8_t> line(size_t(rowBytes), 0);
    bool ok = true;
    const int wholeBytes = page.width / 8;
    for (int y = 0; y < page.height && ok; ++y) {
        const std::uint8_t *source = page.pixels.data() + size_t(y) * size_t(page.width);
        // Eight pixels to a byte without branches: the pages are large.
        for (int b = 0; b < wholeBytes; ++b) {
            const std::uint8_t *eight = source + 8 * b;
            unsigned bits = 0;
            for (int k = 0; k < 8; ++k)
                bits = (bits << 1) | unsigned(eight[k] < threshold);
            line[size_t(b)] = std::uint8_t(bits);
        }
        // The last partial byte is padded with 0 (white) bits past the width; for width 2481, only
        // x = 2480 of 2480..2487 is real.
        if (wholeBytes < rowBytes) {
            unsigned bits = 0;
            for (int x = 8 * wholeBytes; x < 8 * rowBytes; ++x)
                bits = (bits << 1) | unsigned(x < page.width && source[x] < threshold);
            line[size_t(wholeBytes)] = std::uint8_t(bits);
        }
        // The first failed scanline ends the loop. The file is still closed, and an empty array is
        // returned.
        ok = TIFFWriteScanline(tif, line.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    // Read after TIFFClose because closing writes out the remaining data and directory.
    return ok ? file.bytes : QByteArray();
}

} // namespace moheng::server
