#include "encoder/EncoderInput.h"

#include <QtEndian>
#include <sndfile.h>
#include <stdexcept>

namespace {

void mixDown(const qint16 *stereo, qint64 frames, qint16 *mono)
{
    for (qint64 i = 0; i < frames; ++i)
        mono[i] = qint16((int(stereo[2 * i]) + int(stereo[2 * i + 1])) / 2);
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

    SF_INFO info = {};
    m_sound = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (m_sound) {
        if (info.channels > 2) {
            const int channels = info.channels;
            close();
            throw std::runtime_error(QStringLiteral("Unable to encode %1: it has %2 channels; only mono and stereo "
                                                    "can be encoded")
                                         .arg(path)
                                         .arg(channels)
                                         .toStdString());
        }
        m_fileChannels = info.channels;
        m_sampleRate = quint32(info.samplerate);
        const quint64 frames = info.frames > 0 ? quint64(info.frames) : 0;
        m_mixDown = monoOutput && m_fileChannels == 2;
        m_outputChannels = monoOutput ? 1 : m_fileChannels;
        m_totalBytes = frames * quint64(m_outputChannels) * 2;
        return;
    }

    // Not audio libsndfile knows: the bytes themselves are the samples.
    m_fileChannels = 2;
    m_sampleRate = 44100;
    m_mixDown = monoOutput;
    m_outputChannels = monoOutput ? 1 : 2;
    m_raw.setFileName(path);
    if (m_raw.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        m_totalBytes = quint64(m_raw.size());
}

bool EncoderInput::isOpen() const
{
    return m_sound != nullptr || m_raw.isOpen();
}

quint64 EncoderInput::prepare(quint32 samplesPerChunk)
{
    if (isAudio()) {
        const quint64 frames = samplesPerChunk / quint64(m_outputChannels);
        if (m_mixDown)
            m_scratch.resize(frames * 2);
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
    if (m_raw.isOpen())
        return readRaw(pieceBytes, samples);
    return -1;
}

qint64 EncoderInput::readAudio(quint64 pieceBytes, qint16 *samples)
{
    const sf_count_t frames = sf_count_t(pieceBytes / (quint64(m_outputChannels) * 2));
    qint16 *target = m_mixDown ? m_scratch.data() : samples;
    if (sf_readf_short(m_sound, target, frames) != frames)
        return -1;
    if (m_mixDown)
        mixDown(target, frames, samples);
    return frames * m_outputChannels;
}

qint64 EncoderInput::readRaw(quint64 pieceBytes, qint16 *samples)
{
    char *target = m_mixDown ? reinterpret_cast<char *>(m_scratch.data()) : reinterpret_cast<char *>(samples);
    if (m_raw.read(target, qint64(pieceBytes)) != qint64(pieceBytes))
        return -1;
    // An odd last byte is read but not encoded.
    const qint64 count = qint64(pieceBytes / 2);
    qint16 *values = reinterpret_cast<qint16 *>(target);
    qFromLittleEndian<qint16>(values, count, values);
    if (!m_mixDown)
        return count;
    mixDown(values, count / 2, samples);
    return count / 2;
}

void EncoderInput::close()
{
    if (m_sound) {
        sf_close(m_sound);
        m_sound = nullptr;
    }
    m_raw.close();
    m_totalBytes = 0;
    m_scratch.clear();
    m_scratch.shrink_to_fit();
}
