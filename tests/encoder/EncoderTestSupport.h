#pragma once

#include "FakeLibrary.h"
#include "TestFolders.h"
#include "encoder/TvelBladeEncDLL.h"
#include "encoder/TvelBladeEncDLLThread.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

inline constexpr int MpegFrame = 1152;
// How long a test waits for a worker's encode to end.
inline constexpr int WaitMs = 120000;
inline constexpr double ToneHz = 1000.0;

// The events as one comma-separated text, for comparing in one go.
QString quoted(const QStringList &events);

// Where the test program and the real BLADEENC.DLL are.
QString binDir();

// The fake library's defaults with 0xA5 for every MP3 byte, so a test tells
// the encoded bytes from the info frame's 0x5A and from zero.
FakeScript encoderScript();

// The fake's hash over sample values, worked out here for what it should have got.
quint64 sampleHash(const std::vector<qint16> &samples);
std::vector<qint16> littleEndianSamples(const QByteArray &bytes);

// Writes the file and settles it (TestAudio::settleFile), as the shared
// fixture writers do.
bool writeBytes(const QString &path, const QByteArray &bytes);
// A short deterministic noise signal, different on each channel.
std::vector<qint16> noise(qint64 frames, int channels, quint32 seed = 1);
QByteArray fileHash(const QString &path);

// Records what the encoder's events report, in order, and on which thread.
struct EventRecorder
{
    QStringList events; // "start", "progress", "notice", "kept", "end", "failed"
    QList<int> percents;
    QString fileNameIn;
    QString fileNameOut;
    qint32 fileSize = -1;
    QString failure;
    QString keptReason;  // why the input stayed although delete-after was on
    QStringList removed; // "to the Trash" or "deleted", for each input that went
    bool allOnMainThread = true;
    bool busyDuringProgress = true;
    bool idleAtEnd = true;

    int count(const QString &event) const { return int(events.count(event)); }
    bool finished() const { return events.contains(QLatin1String("end")) || events.contains(QLatin1String("failed")); }

    void attach(TvelBladeEncDLL &component);
    // For a worker made by a test: the end notice is recorded too.
    void attach(TvelBladeEncDLLThread &worker);

private:
    void note(const QString &event);
};

// What every test class of the encoder has: a temporary folder of its own for
// each test function, a Trash inside the test's own folders for the inputs
// deleted after their encode, and the encoder component made and run as the
// window does. A test class derives from it and calls initFixture() and
// cleanupFixture() from its init() and cleanup().
class EncoderFixture
{
protected:
    void initFixture();
    void cleanupFixture();

    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The names in the temporary folder, sorted: shows a left-over temporary MP3.
    QStringList entries() const;
    // A tone file in the temporary folder; empty when it could not be written.
    QString tone(const QString &name, int format, int rate, int channels, double seconds, double frequency = ToneHz);
    std::unique_ptr<TvelBladeEncDLL> component(const QString &location, bool threaded, const QString &in,
                                               const QString &out);
    // Runs one encode to its end and gives the failure message ("" for none).
    void run(TvelBladeEncDLL &encoder, EventRecorder &events, QString *failure);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Inputs deleted after their encode go to this Trash, not the user's.
    std::unique_ptr<TestFolders::TrashHome> m_home;
};
