#include "encoder/EncoderInput.h"

#include "bladeenc.h"

#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sndfile.h>
#include <stdexcept>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// libsndfile reads through this: our own file handle, with the layout's
// patched size fields laid over what is read, and the furthest byte read
// after the header kept, so the end of the encode can tell whether the whole
// data chunk was read.
struct EncoderInput::VirtualFile
{
    QFile *file = nullptr;
    const std::vector<ContainerLayout::Patch> *patches = nullptr;
    qint64 readEnd = 0;
    bool trackReads = false;
    bool failed = false; // a read of the file failed (not its end)
};

namespace {

using VirtualFile = EncoderInput::VirtualFile;

sf_count_t virtualLength(void *user)
{
    return static_cast<VirtualFile *>(user)->file->size();
}

sf_count_t virtualSeek(sf_count_t offset, int whence, void *user)
{
    QFile *file = static_cast<VirtualFile *>(user)->file;
    qint64 target = offset;
    if (whence == SEEK_CUR)
        target += file->pos();
    else if (whence == SEEK_END)
        target += file->size();
    if (target < 0 || !file->seek(target))
        return -1;
    return file->pos();
}

sf_count_t virtualRead(void *data, sf_count_t count, void *user)
{
    VirtualFile *v = static_cast<VirtualFile *>(user);
    const qint64 pos = v->file->pos();
    const qint64 got = v->file->read(static_cast<char *>(data), count);
    if (got < 0)
        v->failed = true;
    if (got <= 0)
        return 0;
    for (const ContainerLayout::Patch &patch : *v->patches) {
        const qint64 from = std::max(pos, patch.offset);
        const qint64 to = std::min(pos + got, patch.offset + qint64(patch.bytes.size()));
        if (from < to)
            std::memcpy(static_cast<char *>(data) + (from - pos), patch.bytes.constData() + (from - patch.offset),
                        size_t(to - from));
    }
    if (v->trackReads)
        v->readEnd = std::max(v->readEnd, pos + got);
    return got;
}

sf_count_t virtualWrite(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t virtualTell(void *user)
{
    return static_cast<VirtualFile *>(user)->file->pos();
}

// Bytes of one frame in the file for the formats that have a fixed frame
// size; 0 for the rest (compressed formats).
int bytesPerSample(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// Float samples in -1..1 to 16 bits. libsndfile's own float-to-short read does
// not scale at all, and its scaled read (SFC_SET_SCALE_FLOAT_INT_READ)
// normalises to the file's peak, which changes the level and reads the whole
// file first; this is the inverse of libsndfile's 16-bit-to-float scaling, so a
// 16-bit signal comes back exactly. A sample beyond full scale is clipped and
// counted in clipped, since the MP3 then no longer holds it.
qint16 floatToShort(float value, qint64 &clipped)
{
    const float scaled = value * 32768.0f;
    if (std::isnan(scaled))
        return 0;
    if (value > 1.0f || value < -1.0f)
        ++clipped;
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return qint16(std::lrintf(scaled));
}

// Mixes two channels to one, adding up the energy of both channels (halved, so
// a mono signal on both keeps all of it) and of the mix: channels that cancel
// out leave less in the mix than they held.
void mixDown(const qint16 *stereo, qint64 frames, qint16 *mono, double &inputEnergy, double &monoEnergy)
{
    for (qint64 i = 0; i < frames; ++i) {
        const double left = stereo[2 * i], right = stereo[2 * i + 1];
        mono[i] = qint16((int(stereo[2 * i]) + int(stereo[2 * i + 1])) / 2);
        inputEnergy += (left * left + right * right) / 2;
        monoEnergy += double(mono[i]) * mono[i];
    }
}

// Whether libsndfile read the file as the container the layout walked.
bool walkedAs(ContainerLayout::Kind kind, int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        return kind == ContainerLayout::Riff;
    case SF_FORMAT_RF64:
        return kind == ContainerLayout::Rf64;
    case SF_FORMAT_W64:
        return kind == ContainerLayout::Wave64;
    case SF_FORMAT_AIFF:
        return kind == ContainerLayout::Aiff;
    case SF_FORMAT_FLAC:
        return kind == ContainerLayout::Flac;
    case SF_FORMAT_OGG: {
        // The walk took the stream's codec from its first packet.
        const int codec = format & SF_FORMAT_SUBMASK;
        return kind == ContainerLayout::Ogg && (codec == 0 || codec == SF_FORMAT_VORBIS || codec == SF_FORMAT_OPUS);
    }
    default:
        return false;
    }
}

QString formatName(int format)
{
    SF_FORMAT_INFO info = {};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name)
        return QString::fromUtf8(info.name);
    return QStringLiteral("0x%1").arg(info.format, 0, 16);
}

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Opens path read-only when it is a regular file. The type is checked before
// the file is opened (opening a FIFO for reading waits for a writer), and
// again on the open handle in case the name was replaced in between.
bool openRegularFile(QFile &file, const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
#ifdef Q_OS_WIN
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status = {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#endif
}

} // namespace

EncoderInput::EncoderInput() = default;

EncoderInput::~EncoderInput()
{
    close();
}

void EncoderInput::open(const QString &path, bool monoOutput)
{
    close();
    if (!openRegularFile(m_file, path))
        fail(QStringLiteral("Error Reading Input File : ") + path + QLatin1Char('!'));

    m_layout = scanContainerLayout(m_file);
    m_virtual = std::make_unique<VirtualFile>();
    m_virtual->file = &m_file;
    m_virtual->patches = &m_layout.patches;
    SF_VIRTUAL_IO io = {virtualLength, virtualSeek, virtualRead, virtualWrite, virtualTell};
    SF_INFO info = {};
    m_file.seek(0);
    m_sound = sf_open_virtual(&io, SFM_READ, &info, m_virtual.get());
    if (m_sound) {
        try {
            openAudio(path, monoOutput, info.channels, info.samplerate, info.format);
        } catch (...) {
            close();
            throw;
        }
        // libsndfile has left the file at the start of the samples.
        m_virtual->readEnd = m_file.pos();
        m_virtual->trackReads = true;
        qint64 frames = info.frames > 0 && info.frames != SF_COUNT_MAX ? qint64(info.frames) : 0;
        if (walkedAs(m_layout.kind, info.format)) {
            // The container's own count; libsndfile counts a block-coded
            // file's padded last block as audio, and reading stops where the
            // fact chunk says the audio ends (unless the container is in doubt
            // about its count).
            m_framesDeclared = m_layout.declaredFrames;
            if (m_framesDeclared >= 0 && !m_layout.countInDoubt)
                frames = std::min(frames, m_framesDeclared);
        } else {
            m_framesDeclared = info.frames >= 0 && info.frames != SF_COUNT_MAX ? qint64(info.frames) : -1;
            m_unprovable = QStringLiteral("its format, %1, gives no way to show that all of its audio was read")
                               .arg(formatName(info.format));
        }
        m_announcedFrames = frames;
        m_totalBytes = quint64(frames) * quint64(m_outputChannels) * 2;
        return;
    }

    // A file that announces itself as WAV or AIFF and cannot be decoded is
    // not encoded as raw bytes: that would be noise, reported as a success.
    if (m_layout.hasHeader()) {
        const QString reason = QString::fromUtf8(sf_strerror(nullptr));
        close();
        fail(QStringLiteral("Unable to encode %1: %2").arg(path, reason));
    }

    // No header libsndfile knows: the bytes themselves are the samples.
    m_fileChannels = 2;
    m_sampleRate = 44100;
    m_mixDown = monoOutput;
    m_outputChannels = monoOutput ? 1 : 2;
    m_totalBytes = quint64(m_file.size());
    m_file.seek(0);
}

QString EncoderInput::encodeProblemOf(const QString &path)
{
    EncoderInput input;
    try {
        input.open(path, false);
    } catch (const std::runtime_error &failure) {
        return QString::fromUtf8(failure.what());
    }
    if (input.totalBytes() == 0)
        return noAudioMessage(path, input.unreadAudio());
    return QString();
}

QString EncoderInput::noAudioMessage(const QString &path, const QString &unread)
{
    return QStringLiteral("Unable to encode %1: it holds no audio").arg(path) +
           (unread.isEmpty() ? QString() : QStringLiteral(" that could be read (%1)").arg(unread));
}

void EncoderInput::openAudio(const QString &path, bool monoOutput, int channels, int sampleRate, int format)
{
    if (channels > 2)
        fail(QStringLiteral("Unable to encode %1: it has %2 channels; only mono and stereo can be encoded")
                 .arg(path)
                 .arg(channels));
    if (sampleRate < BE_MIN_SAMPLE_RATE || sampleRate > BE_MAX_SAMPLE_RATE)
        fail(
            QStringLiteral("Unable to encode %1: its sample rate of %2 Hz is outside what can be encoded (%3 to %4 Hz)")
                .arg(path)
                .arg(sampleRate)
                .arg(BE_MIN_SAMPLE_RATE)
                .arg(BE_MAX_SAMPLE_RATE));
    m_fileChannels = channels;
    m_sampleRate = quint32(sampleRate);
    m_mixDown = monoOutput && m_fileChannels == 2;
    m_outputChannels = monoOutput ? 1 : m_fileChannels;
    const int subFormat = format & SF_FORMAT_SUBMASK;
    m_readFloat = subFormat == SF_FORMAT_FLOAT || subFormat == SF_FORMAT_DOUBLE;
    m_bytesPerFrame = bytesPerSample(format) * m_fileChannels;
}

quint64 EncoderInput::prepare(quint32 samplesPerChunk)
{
    if (isAudio()) {
        const quint64 frames = samplesPerChunk / quint64(m_outputChannels);
        if (m_mixDown)
            m_scratch.resize(frames * 2);
        if (m_readFloat)
            m_floatScratch.resize(frames * quint64(m_fileChannels));
        return frames * quint64(m_outputChannels) * 2;
    }
    if (m_mixDown) {
        // Each mono sample takes two input samples (four input bytes).
        m_scratch.resize(quint64(samplesPerChunk) * 2);
        return quint64(samplesPerChunk) * 4;
    }
    return quint64(samplesPerChunk) * 2;
}

qint64 EncoderInput::read(quint64 pieceBytes, qint16 *samples)
{
    if (isAudio())
        return readAudio(pieceBytes, samples);
    if (m_file.isOpen())
        return readRaw(pieceBytes, samples);
    return -1;
}

qint64 EncoderInput::readAudio(quint64 pieceBytes, qint16 *samples)
{
    const sf_count_t frames = sf_count_t(pieceBytes / (quint64(m_outputChannels) * 2));
    qint16 *target = m_mixDown ? m_scratch.data() : samples;
    const sf_count_t got =
        m_readFloat ? sf_readf_float(m_sound, m_floatScratch.data(), frames) : sf_readf_short(m_sound, target, frames);
    if (got < 0 || m_virtual->failed)
        return -1;
    // The decoder ran out before the frames it announced (a file cut short,
    // a damaged frame): what it gave is encoded, and unreadAudio() and
    // decodeStoppedShort() tell.
    if (got < frames && !m_endedEarly) {
        m_endedEarly = true;
        m_stoppedAtFrame = m_framesRead + got;
        m_stoppedAtByte = m_virtual->readEnd;
    }
    if (m_readFloat) {
        const qint64 count = got * m_fileChannels;
        for (qint64 i = 0; i < count; ++i)
            target[i] = floatToShort(m_floatScratch[size_t(i)], m_clipped);
    }
    if (m_mixDown)
        mixDown(target, got, samples, m_inputEnergy, m_monoEnergy);
    m_framesRead += got;
    return got * m_outputChannels;
}

qint64 EncoderInput::readRaw(quint64 pieceBytes, qint16 *samples)
{
    char *target = m_mixDown ? reinterpret_cast<char *>(m_scratch.data()) : reinterpret_cast<char *>(samples);
    if (m_file.read(target, qint64(pieceBytes)) != qint64(pieceBytes))
        return -1;
    // An odd last byte is read but not encoded.
    const qint64 count = qint64(pieceBytes / 2);
    qint16 *values = reinterpret_cast<qint16 *>(target);
    qFromLittleEndian<qint16>(values, count, values);
    if (!m_mixDown)
        return count;
    mixDown(values, count / 2, samples, m_inputEnergy, m_monoEnergy);
    return count / 2;
}

QString EncoderInput::unreadAudio() const
{
    if (!m_file.isOpen())
        return QString();
    if (!isAudio()) {
        if (m_layout.headerAt == 0)
            return QString();
        return QStringLiteral("its %1 header comes after %2 bytes (%3), so it was not read as audio and the whole "
                              "file was encoded as raw samples")
            .arg(m_layout.containerName)
            .arg(m_layout.headerAt)
            .arg(m_layout.leadingBytes);
    }
    if (!m_unprovable.isEmpty())
        return m_unprovable;
    if (m_layout.headerAt > 0)
        return QStringLiteral("the %1 bytes before its %2 header (%3) are not audio, and the MP3 does not hold them")
            .arg(m_layout.headerAt)
            .arg(m_layout.containerName)
            .arg(m_layout.leadingBytes);
    if (!m_layout.problem.isEmpty())
        return m_layout.problem;
    if (m_framesDeclared < 0)
        return QStringLiteral("its header does not say how many frames it holds, so the %1 frames read cannot be "
                              "shown to be all of them")
            .arg(m_framesRead);
    if (m_endedEarly || m_framesRead != m_framesDeclared)
        return QStringLiteral("its header declares %1 frames, and %2 were decoded")
            .arg(m_framesDeclared)
            .arg(m_framesRead);
    if (m_clipped > 0)
        return QStringLiteral("%1 samples above full scale were clipped in its MP3").arg(m_clipped);
    // The mix keeping less than a tenth of the channels' energy: they cancel
    // out, and the MP3 holds little of what the input does.
    if (m_inputEnergy > 0 && m_monoEnergy < m_inputEnergy / 10) {
        if (m_monoEnergy == 0)
            return QStringLiteral("mixing it down to mono lost all of its signal: its channels cancel out");
        return QStringLiteral("mixing it down to mono lost most of its signal (%1 dB)")
            .arg(qRound(10 * std::log10(m_monoEnergy / m_inputEnergy)));
    }
    // Less than one frame left over is a cut-off frame, not audio. libsndfile
    // reads Ogg pages ahead of the audio it gives; the page walk accounts for
    // every byte there.
    const qint64 slack = std::max(m_bytesPerFrame - 1, 0);
    if (m_layout.kind != ContainerLayout::Ogg && m_virtual->readEnd + slack < m_layout.dataEnd) {
        if (m_layout.kind == ContainerLayout::Flac)
            return QStringLiteral("its decoder stopped at byte %1 of its %2")
                .arg(m_virtual->readEnd)
                .arg(m_layout.dataEnd);
        return QStringLiteral("its audio was read to byte %1 of the %2 its %3 chunk holds")
            .arg(m_virtual->readEnd)
            .arg(m_layout.dataEnd)
            .arg(m_layout.kind == ContainerLayout::Aiff ? QStringLiteral("SSND") : QStringLiteral("data"));
    }
    return QString();
}

QString EncoderInput::decodeStoppedShort() const
{
    if (!m_endedEarly)
        return QString();
    return QStringLiteral("decoding stopped at frame %1 of %2 (byte %3 of %4)")
        .arg(m_stoppedAtFrame)
        .arg(m_announcedFrames)
        .arg(m_stoppedAtByte)
        .arg(m_file.size());
}

void EncoderInput::close()
{
    if (m_sound) {
        sf_close(m_sound);
        m_sound = nullptr;
    }
    m_file.close();
    m_virtual.reset();
    m_layout = ContainerLayout();
    m_totalBytes = 0;
    m_framesRead = 0;
    m_framesDeclared = -1;
    m_endedEarly = false;
    m_announcedFrames = 0;
    m_stoppedAtFrame = 0;
    m_stoppedAtByte = 0;
    m_clipped = 0;
    m_inputEnergy = 0;
    m_monoEnergy = 0;
    m_unprovable.clear();
    m_readFloat = false;
    m_bytesPerFrame = 0;
    m_scratch.clear();
    m_scratch.shrink_to_fit();
    m_floatScratch.clear();
    m_floatScratch.shrink_to_fit();
}
