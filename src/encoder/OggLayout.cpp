// The walk of an Ogg file's pages, for Vorbis and Opus. libogg finds the pages
// and checks their capture pattern and CRC; the walk checks that they are the
// whole file, one logical stream from its first page to its last, and takes
// the frames that stream declares from its last granule position.

#include "encoder/ContainerWalks.h"

#include <QIODevice>
#include <QtEndian>

#include <ogg/ogg.h>

#include <cstring>

namespace {

constexpr long kReadSize = 64 * 1024;

// The codec of the stream's first packet.
struct Codec
{
    enum Kind
    {
        Other,
        Vorbis,
        Opus,
    };
    Kind kind = Other;
    QString name;        // for a codec the walk does not take
    quint16 preSkip = 0; // Opus: samples at 48 kHz before the audio starts
    quint32 inputRate = 0;
};

Codec readCodec(const ogg_page &page)
{
    const auto starts = [&page](const char *text, long size) {
        return page.body_len >= size && std::memcmp(page.body, text, size_t(size)) == 0;
    };
    Codec codec;
    if (starts("\x01vorbis", 7)) {
        codec.kind = Codec::Vorbis;
    } else if (starts("OpusHead", 8) && page.body_len >= 19) {
        codec.kind = Codec::Opus;
        codec.preSkip = qFromLittleEndian<quint16>(page.body + 10);
        codec.inputRate = qFromLittleEndian<quint32>(page.body + 12);
    } else if (starts("\x7f"
                      "FLAC",
                      5)) {
        codec.name = QStringLiteral("FLAC");
    } else if (starts("Speex   ", 8)) {
        codec.name = QStringLiteral("Speex");
    } else {
        codec.name = QStringLiteral("a codec other than Vorbis or Opus");
    }
    return codec;
}

// libsndfile decodes Opus at the lowest of its rates at or above the rate the
// stream was made from (48 kHz when that is above 24 kHz); the granule
// positions count at 48 kHz. The factor between the two.
int opusRateFactor(quint32 inputRate)
{
    if (inputRate > 24000)
        return 1;
    if (inputRate > 16000)
        return 2;
    if (inputRate > 12000)
        return 3;
    if (inputRate > 8000)
        return 4;
    return 6;
}

class SyncState
{
public:
    SyncState() { ogg_sync_init(&state); }
    ~SyncState() { ogg_sync_clear(&state); }
    SyncState(const SyncState &) = delete;
    SyncState &operator=(const SyncState &) = delete;
    ogg_sync_state state;
};

} // namespace

void walkOggLayout(QIODevice &device, ContainerLayout &layout)
{
    const qint64 fileSize = layout.fileSize;
    SyncState sync;
    qint64 readPos = layout.headerAt;
    qint64 pagePos = layout.headerAt; // where the next page starts
    qint64 pages = 0;
    long serial = 0;
    long sequence = 0;
    bool ended = false; // a page flagged end-of-stream was walked
    ogg_int64_t granule = -1;
    Codec codec;
    if (!device.seek(readPos)) {
        layout.problem = QStringLiteral("its first page could not be read");
        return;
    }

    while (true) {
        ogg_page page;
        const long got = ogg_sync_pageseek(&sync.state, &page);
        if (got < 0) {
            layout.problem = QStringLiteral("the bytes at byte %1 are not an Ogg page (a wrong capture pattern or CRC)")
                                 .arg(pagePos);
            return;
        }
        if (got == 0) {
            if (readPos >= fileSize)
                break;
            char *buffer = ogg_sync_buffer(&sync.state, kReadSize);
            const qint64 read = buffer ? device.read(buffer, kReadSize) : -1;
            if (read <= 0 || ogg_sync_wrote(&sync.state, long(read)) != 0) {
                layout.problem = QStringLiteral("it could not be read past byte %1").arg(readPos);
                return;
            }
            readPos += read;
            continue;
        }

        if (ogg_page_version(&page) != 0) {
            layout.problem =
                QStringLiteral("its page at byte %1 is of Ogg version %2").arg(pagePos).arg(ogg_page_version(&page));
            return;
        }
        if (pages == 0) {
            if (!ogg_page_bos(&page)) {
                layout.problem = QStringLiteral("its first page does not begin a stream");
                return;
            }
            serial = ogg_page_serialno(&page);
            sequence = ogg_page_pageno(&page);
            codec = readCodec(page);
            if (codec.kind == Codec::Other) {
                layout.problem = QStringLiteral("its Ogg stream holds %1, not Vorbis or Opus").arg(codec.name);
                return;
            }
        } else {
            // libsndfile reads one logical stream, and only part of a file of
            // several.
            if (ogg_page_serialno(&page) != serial || ogg_page_bos(&page)) {
                layout.problem =
                    QStringLiteral("it is chained (or multiplexed): a second Ogg stream begins at byte %1, "
                                   "and only the first would be read")
                        .arg(pagePos);
                return;
            }
            if (ended) {
                layout.problem = QStringLiteral("its stream goes on at byte %1 after its last page").arg(pagePos);
                return;
            }
            if (ogg_page_pageno(&page) != sequence + 1) {
                layout.problem = QStringLiteral("its page at byte %1 is numbered %2, and the page before is %3: pages "
                                                "are missing")
                                     .arg(pagePos)
                                     .arg(ogg_page_pageno(&page))
                                     .arg(sequence);
                return;
            }
            sequence = ogg_page_pageno(&page);
        }
        ended = ogg_page_eos(&page);
        granule = ogg_page_granulepos(&page);
        ++pages;
        pagePos += got;
    }

    if (pagePos < fileSize) {
        layout.problem =
            pages == 0
                ? QStringLiteral("it holds no whole Ogg page")
                : QStringLiteral("the %1 bytes after its last whole page are not a page").arg(fileSize - pagePos);
        return;
    }
    layout.dataFound = true;
    layout.dataStart = layout.headerAt;
    layout.dataEnd = fileSize;
    if (!ended) {
        layout.problem = QStringLiteral("its last page does not end its stream: it may be cut short or still being "
                                        "written");
        return;
    }
    if (granule < 0) {
        layout.problem = QStringLiteral("its last page gives no granule position");
        return;
    }
    if (codec.kind == Codec::Vorbis) {
        layout.declaredFrames = granule;
    } else {
        const ogg_int64_t samples = granule - codec.preSkip;
        layout.declaredFrames = samples < 0 ? 0 : samples / opusRateFactor(codec.inputRate);
    }
}
