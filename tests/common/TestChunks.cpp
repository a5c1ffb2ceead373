#include "TestChunks.h"

#include <QFile>
#include <QtEndian>

namespace testchunks {

namespace {

QByteArray size32(quint32 value, bool bigEndian)
{
    QByteArray bytes(4, '\0');
    if (bigEndian)
        qToBigEndian(value, bytes.data());
    else
        qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

bool appendChunk(const QString &path, const QByteArray &id, const QByteArray &payload)
{
    QFile file(path);
    if (id.size() != 4 || !file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray container = file.read(4);
    if (container != "RIFF" && container != "FORM")
        return false;
    const bool bigEndian = container == "FORM";
    QByteArray chunk = id + size32(quint32(payload.size()), bigEndian) + payload;
    if (payload.size() % 2)
        chunk += '\0';
    if (!file.seek(file.size()) || file.write(chunk) != chunk.size())
        return false;
    return file.seek(4) && file.write(size32(quint32(file.size() - 8), bigEndian)) == 4;
}

QByteArray infoList(const QList<std::pair<QByteArray, QByteArray>> &fields)
{
    QByteArray list("INFO");
    for (const auto &[id, text] : fields) {
        const QByteArray value = text + '\0';
        list += id + size32(quint32(value.size()), false) + value;
        if (value.size() % 2)
            list += '\0';
    }
    return list;
}

} // namespace testchunks
