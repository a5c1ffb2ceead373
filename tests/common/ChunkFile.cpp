#include "ChunkFile.h"

#include "TestAudio.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

namespace TestAudio {

namespace {

template <typename T>
QByteArray littleEndian(T value)
{
    QByteArray bytes(int(sizeof(T)), '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

template <typename T>
QByteArray bigEndian(T value)
{
    QByteArray bytes(int(sizeof(T)), '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

QByteArray le16(quint16 value)
{
    return littleEndian(value);
}

QByteArray le32(quint32 value)
{
    return littleEndian(value);
}

QByteArray le64(quint64 value)
{
    return littleEndian(value);
}

QByteArray be16(quint16 value)
{
    return bigEndian(value);
}

QByteArray be32(quint32 value)
{
    return bigEndian(value);
}

ChunkFile ChunkFile::riff(const char *form)
{
    return ChunkFile().begin("RIFF", form, false);
}

ChunkFile ChunkFile::form(const char *form)
{
    return ChunkFile().begin("FORM", form, true);
}

ChunkFile ChunkFile::rf64()
{
    ChunkFile file = ChunkFile().begin("RF64", "WAVE", false);
    file.m_declared = 0xffffffffu;
    return file;
}

namespace {

// Wave64's GUIDs: "riff" and "wave", and the tail the WAVE chunks' GUIDs share
// after their four characters.
const char kRiffGuid[16] = {'r',    'i',    'f',    'f',    '\x2e', '\x91', '\xcf', '\x11',
                            '\xa5', '\xd6', '\x28', '\xdb', '\x04', '\xc1', '\x00', '\x00'};
const char kWaveGuidTail[12] = {'\xf3', '\xac', '\xd3', '\x11', '\x8c', '\xd1',
                                '\x00', '\xc0', '\x4f', '\x8e', '\xdb', '\x8a'};

} // namespace

ChunkFile ChunkFile::wave64()
{
    ChunkFile file;
    file.m_wave64 = true;
    file.m_containerAt = 0;
    file.readable(40);
    file.m_bytes.append(kRiffGuid, 16).append(le64(0)).append("wave", 4).append(kWaveGuidTail, 12);
    return file;
}

ChunkFile &ChunkFile::ds64(quint64 dataSize, quint64 sampleCount, std::optional<quint64> riffSize)
{
    header("ds64", 28);
    readable(24);
    if (!riffSize)
        m_ds64At = m_bytes.size();
    m_bytes.append(le64(riffSize.value_or(0))).append(le64(dataSize)).append(le64(sampleCount)).append(le32(0));
    return *this;
}

ChunkFile &ChunkFile::beginRiff(const char *form)
{
    return begin("RIFF", form, false);
}

ChunkFile &ChunkFile::begin(const char *container, const char *form, bool bigEndian)
{
    m_bigEndian = bigEndian;
    m_containerAt = m_bytes.size();
    header(container, 0); // its size is filled in by bytes()
    readable(4);
    m_bytes.append(form, 4);
    return *this;
}

QByteArray ChunkFile::u32(quint32 value) const
{
    return m_bigEndian ? be32(value) : le32(value);
}

ChunkFile &ChunkFile::chunk(const char *id, const QByteArray &body)
{
    header(id, quint64(body.size()));
    m_bytes.append(body);
    pad(body.size());
    return *this;
}

ChunkFile &ChunkFile::rawChunk(const char *id, quint32 declared, const QByteArray &present)
{
    header(id, declared);
    m_bytes.append(present);
    return *this;
}

ChunkFile &ChunkFile::fmt(quint32 samplesPerSec, quint32 avgBytesPerSec, int size, char fill)
{
    QByteArray body = le16(1) + le16(2) + le32(samplesPerSec) + le32(avgBytesPerSec) + le16(4) + le16(16);
    body = body.left(size) + QByteArray(qMax(0, size - 16), fill);
    header("fmt ", quint32(size));
    readable(qMin(size, 18));
    m_bytes.append(body);
    pad(size);
    return *this;
}

ChunkFile &ChunkFile::data(quint32 declared, qint64 present)
{
    header("data", declared);
    const qint64 count = present < 0 ? qint64(declared) : present;
    m_bytes.append(QByteArray(count, '\x5a'));
    if (present < 0)
        pad(declared);
    return *this;
}

ChunkFile &ChunkFile::append(const QByteArray &bytes)
{
    m_bytes.append(bytes);
    return *this;
}

ChunkFile &ChunkFile::declareSize(quint32 declared)
{
    m_declared = declared;
    return *this;
}

ChunkFile &ChunkFile::truncate(int size)
{
    m_truncate = size;
    return *this;
}

QByteArray ChunkFile::bytes() const
{
    QByteArray file = m_bytes;
    if (m_ds64At >= 0)
        file.replace(m_ds64At, 8, le64(quint64(file.size() - m_containerAt - 8)));
    if (m_wave64) {
        file.replace(m_containerAt + 16, 8, le64(quint64(file.size() - m_containerAt)));
    } else if (m_containerAt >= 0) {
        const QByteArray size = u32(m_declared.value_or(quint32(file.size() - m_containerAt - 8)));
        file.replace(m_containerAt + 4, 4, size);
    }
    return m_truncate >= 0 ? file.left(m_truncate) : file;
}

bool ChunkFile::write(const QString &path) const
{
    const QByteArray data = bytes();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return false;
    file.close();
    return settleFile(path);
}

bool ChunkFile::mayRead(qint64 from, qint64 to) const
{
    for (const auto &range : m_readable) {
        if (from >= range.first && to <= range.second)
            return true;
    }
    return false;
}

void ChunkFile::header(const char *id, quint64 size)
{
    if (m_wave64) {
        readable(24);
        m_bytes.append(id, 4).append(kWaveGuidTail, 12).append(le64(size + 24));
        return;
    }
    readable(8);
    m_bytes.append(id, 4).append(u32(quint32(size)));
}

void ChunkFile::pad(qint64 bodySize)
{
    if (m_wave64)
        m_bytes.append(QByteArray((8 - bodySize % 8) % 8, '\0'));
    else if (bodySize % 2)
        m_bytes.append('\0');
}

void ChunkFile::readable(qint64 count)
{
    m_readable.append({m_bytes.size(), m_bytes.size() + count});
}

QByteArray waveFormat(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 blockAlign = quint16(channels * ((bits + 7) / 8));
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) + le16(bits);
}

QByteArray aiffCommon(qint16 channels, quint32 frames, qint16 bits, double rate)
{
    // IEEE 754 80-bit extended: sign and 15-bit exponent, then a 64-bit
    // mantissa with an explicit leading one.
    quint16 exponent = 0;
    quint64 mantissa = 0;
    if (rate > 0) {
        int e = 0;
        const double fraction = std::frexp(rate, &e); // rate = fraction * 2^e, fraction in [0.5, 1)
        exponent = quint16(16383 + e - 1);
        mantissa = quint64(std::ldexp(fraction, 64));
    }
    return be16(quint16(channels)) + be32(frames) + be16(quint16(bits)) + bigEndian(exponent) + bigEndian(mantissa);
}

QByteArray aiffSoundHeader(quint32 offset)
{
    return be32(offset) + be32(0);
}

QByteArray aifcCommon(qint16 channels, quint32 frames, qint16 bits, double rate, const char *compression)
{
    return aiffCommon(channels, frames, bits, rate) + QByteArray(compression, 4) + QByteArray(2, '\0');
}

QByteArray floatSamples(const std::vector<double> &values, int bits)
{
    QByteArray bytes;
    for (double value : values)
        bytes += bits == 64 ? littleEndian(value) : littleEndian(float(value));
    return bytes;
}

QByteArray flacStreamInfo(quint64 totalFrames)
{
    // Block sizes 4096, frame sizes unknown, then 20 bits of rate, 3 of
    // channels - 1, 5 of bits - 1 and 36 of total frames, and an MD5 of zeros.
    const quint64 packed =
        (quint64(44100) << 44) | (quint64(1) << 41) | (quint64(15) << 36) | (totalFrames & 0xfffffffffull);
    QByteArray info = be16(4096) + be16(4096) + QByteArray(6, '\0') + bigEndian(packed) + QByteArray(16, '\0');
    return QByteArray("fLaC\x80\x00\x00\x22", 8) + info;
}

QByteArray id3v2Tag(int bodySize)
{
    // The size is "synchsafe": seven bits in each of four bytes.
    QByteArray tag("ID3\x04\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.append(char((bodySize >> shift) & 0x7f));
    return tag + QByteArray(bodySize, '\0');
}

QList<std::pair<QByteArray, QByteArray>> riffChunks(const QByteArray &file)
{
    QList<std::pair<QByteArray, QByteArray>> chunks;
    for (qsizetype pos = 12; pos + 8 <= file.size();) {
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + pos + 4);
        chunks.append({file.mid(pos, 4), file.mid(pos + 8, size)});
        pos += 8 + qsizetype(size) + qsizetype(size & 1u);
    }
    return chunks;
}

QByteArray toneBytes(int rate, int channels, double seconds, double frequency, bool bigEndian, double amplitude)
{
    const qint64 frames = qint64(std::llround(seconds * rate));
    QByteArray bytes;
    bytes.reserve(int(frames * channels * 2));
    for (qint64 i = 0; i < frames; ++i) {
        const qint16 value = qint16(std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
        const QByteArray sample = bigEndian ? be16(quint16(value)) : le16(quint16(value));
        for (int c = 0; c < channels; ++c)
            bytes.append(sample);
    }
    return bytes;
}

bool appendChunk(const QString &path, const QByteArray &id, const QByteArray &payload)
{
    QFile file(path);
    if (id.size() != 4 || !file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray container = file.read(4);
    if (container != "RIFF" && container != "FORM")
        return false;
    const auto size32 = [big = container == "FORM"](quint32 value) { return big ? be32(value) : le32(value); };
    QByteArray chunk = id + size32(quint32(payload.size())) + payload;
    if (payload.size() % 2)
        chunk += '\0';
    if (!file.seek(file.size()) || file.write(chunk) != chunk.size())
        return false;
    if (!file.seek(4) || file.write(size32(quint32(file.size() - 8))) != 4)
        return false;
    file.close();
    return settleFile(path);
}

QByteArray infoList(const QList<std::pair<QByteArray, QByteArray>> &fields)
{
    QByteArray list("INFO");
    for (const auto &[id, text] : fields) {
        const QByteArray value = text + '\0';
        list += id + le32(quint32(value.size())) + value;
        if (value.size() % 2)
            list += '\0';
    }
    return list;
}

} // namespace TestAudio
