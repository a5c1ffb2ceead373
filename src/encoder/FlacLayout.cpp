// A native FLAC stream's STREAMINFO block: how many frames the stream says it
// holds (0 when the encoder did not know). libsndfile decodes the frames; this
// is what they are checked against.

#include "encoder/ContainerWalks.h"

#include <QIODevice>
#include <QtEndian>

void walkFlacLayout(QIODevice &device, ContainerLayout &layout)
{
    // "fLaC", then the first metadata block: a header byte (type 0 is
    // STREAMINFO), a 24-bit length of 34, and the block itself.
    unsigned char bytes[4 + 4 + 34];
    if (!device.seek(layout.headerAt) ||
        device.read(reinterpret_cast<char *>(bytes), sizeof bytes) != qint64(sizeof bytes) || (bytes[4] & 0x7f) != 0 ||
        qFromBigEndian<quint32>(bytes + 4) % 0x1000000u < 34) {
        layout.problem = QStringLiteral("its FLAC stream does not begin with a STREAMINFO block");
        return;
    }
    layout.dataFound = true;
    layout.dataStart = layout.headerAt + 8 + 34;
    layout.dataEnd = layout.fileSize;
    // The total sample count (frames) is the 36 bits after the sample rate,
    // channels and sample size.
    const unsigned char *info = bytes + 8;
    const quint64 total = (quint64(info[13] & 0x0f) << 32) | qFromBigEndian<quint32>(info + 14);
    if (total == 0) {
        layout.problem = QStringLiteral("its STREAMINFO block does not say how many frames it holds");
        return;
    }
    layout.declaredFrames = qint64(total);
}
