#pragma once

#include "tracks/TfileInfo.h"

#include <QObject>
#include <QString>

// Reads the header of a WAV (RIFF) file and reports its audio data size, sample
// rate and length, and the size the MP3 made from it is expected to have. The
// main window owns one, named waveInfo; the details panel hands it a track's
// name and bit rate and reads the facts back. A failed read keeps the facts of
// the last good one.
class TvelWAVEInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ getFileName WRITE setFileName)
    Q_PROPERTY(qint32 WavFileSize READ getWavFileSize WRITE setNothing)
    Q_PROPERTY(qint32 WavBitRate READ getWavBitRate WRITE setNothing)
    Q_PROPERTY(qint32 WavSeconds READ getWavSeconds WRITE setNothing)
    Q_PROPERTY(qint32 MP3EncRate READ getMP3EncRate WRITE setMP3EncRate)
    Q_PROPERTY(qint32 MP3FileSize READ getMP3FileSize WRITE setNothing)

public:
    explicit TvelWAVEInfo(QObject *owner = nullptr);

    // Folder part followed by name part: the text last assigned.
    QString getFileName() const;
    // Splits the name into folder and name part and reads the file's header.
    void setFileName(const QString &value);

    // Reads the header of the current file again.
    void Refresh();

    // Size in bytes that the "data" chunk declares (2147483647 for 2^31 or more).
    qint32 getWavFileSize() const { return m_wavFileSize; }
    // Sample rate in samples per second, whatever the name says.
    qint32 getWavBitRate() const { return m_wavBitRate; }
    // Length in whole seconds (0 when the file declares no byte rate).
    qint32 getWavSeconds() const { return m_wavSeconds; }

    // MP3 bit rate in kbit/s that the size estimate assumes; 128 at first.
    qint32 getMP3EncRate() const { return m_mp3EncRate; }
    void setMP3EncRate(qint32 value) { m_mp3EncRate = value; }

    // MP3EncRate x WavSeconds / 8, computed anew on every read and kept.
    qint32 getMP3FileSize() const;

    // Write accessor of the read-only facts: the value is ignored.
    void setNothing(qint32 value);

protected:
    // The header reader, run by setFileName and Refresh only. Returns whether
    // the facts were taken from the file; on failure they are left alone.
    bool getWaveInfo();

private:
    QString m_namePart;
    QString m_folderPart; // with its trailing separator
    qint32 m_wavFileSize = 0;
    qint32 m_wavBitRate = 0;
    qint32 m_wavSeconds = 0;
    // Refreshed by every read of MP3FileSize, which is a const accessor.
    mutable qint32 m_mp3FileSize = 0;
    qint32 m_mp3EncRate = TfileInfo::DefaultBitRate;
};
