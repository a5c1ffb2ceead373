#include "audio/TvelWAVEInfo.h"

#include "audio/WaveHeader.h"
#include "tracks/PathParts.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

TvelWAVEInfo::TvelWAVEInfo(QObject *owner) : QObject(owner) {}

QString TvelWAVEInfo::getFileName() const
{
    return m_folderPart + m_namePart;
}

void TvelWAVEInfo::setFileName(const QString &value)
{
    const qsizetype folderLength = folderPartLength(value);
    m_folderPart = value.left(folderLength);
    m_namePart = value.mid(folderLength);
    getWaveInfo();
}

void TvelWAVEInfo::Refresh()
{
    getWaveInfo();
}

qint32 TvelWAVEInfo::getMP3FileSize() const
{
    m_mp3FileSize = mp3SizeEstimate(m_mp3EncRate, m_wavSeconds);
    return m_mp3FileSize;
}

void TvelWAVEInfo::setNothing(qint32 value)
{
    Q_UNUSED(value);
}

bool TvelWAVEInfo::getWaveInfo()
{
    const QString fullName = getFileName();
    if (fullName.isEmpty())
        return false;
    // Only a regular file is opened: a folder is no file, and opening a FIFO or
    // a device would wait for a writer or read without end.
    if (!QFileInfo(fullName).isFile())
        return false;

    std::optional<WaveHeader> header;
    {
        // Unbuffered, so each header read asks the disk for those bytes alone
        // and never reads ahead into the audio data. The file closes at the
        // end of this block on every path.
        QFile file(fullName);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        header = readWaveHeader(file);
    }
    if (!header)
        return false;

    const WaveFacts facts = waveFactsOf(*header);
    m_wavFileSize = facts.wavFileSize;
    m_wavBitRate = facts.wavBitRate;
    m_wavSeconds = facts.wavSeconds;
    return true;
}
