#include "EncoderTestSupport.h"

#include "TestAudio.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QThread>
#include <dlfcn.h>

QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

FakeScript encoderScript()
{
    FakeScript script = FakeLibrary::defaults();
    script.fillByte = 0xA5;
    script.mpegFrames = 0;
    return script;
}

quint64 sampleHash(const std::vector<qint16> &samples)
{
    quint64 hash = 14695981039346656037ull;
    for (qint16 sample : samples) {
        const quint16 value = quint16(sample);
        for (quint8 byte : {quint8(value & 0xff), quint8(value >> 8)}) {
            hash ^= byte;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

std::vector<qint16> littleEndianSamples(const QByteArray &bytes)
{
    std::vector<qint16> samples;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        samples.push_back(qint16(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8)));
    return samples;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return testaudio::settleFile(path);
}

std::vector<qint16> noise(qint64 frames, int channels, quint32 seed)
{
    std::vector<qint16> samples(size_t(frames * channels));
    quint32 state = seed;
    for (qint16 &sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = qint16(state >> 16);
    }
    return samples;
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

void EventRecorder::note(const QString &event)
{
    events << event;
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        allOnMainThread = false;
}

void EventRecorder::attach(TvelBladeEncDLL &component)
{
    TvelBladeEncDLL *owner = &component;
    component.setEncodeStart([this](QObject *, const QString &in, const QString &out) {
        note(QStringLiteral("start"));
        fileNameIn = in;
        fileNameOut = out;
    });
    component.setEncodeProgress([this, owner](QObject *, const QString &, int percent) {
        note(QStringLiteral("progress"));
        percents << percent;
        busyDuringProgress = busyDuringProgress && owner->isBusy();
    });
    component.setEncodeEnd([this, owner](QObject *, const QString &, qint32 size) {
        note(QStringLiteral("end"));
        fileSize = size;
        idleAtEnd = idleAtEnd && !owner->isBusy();
    });
    component.setEncodeFailed([this](QObject *, const QString &, const QString &message) {
        note(QStringLiteral("failed"));
        failure = message;
    });
    component.setInputKept([this](QObject *, const QString &, const QString &reason) {
        note(QStringLiteral("kept"));
        keptReason = reason;
    });
    component.setInputRemoved([this](QObject *, const QString &, bool movedToTrash) {
        removed << (movedToTrash ? QStringLiteral("to the Trash") : QStringLiteral("deleted"));
    });
}

void EventRecorder::attach(TvelBladeEncDLLThread &worker)
{
    worker.setEncodeStart([this](QObject *, const QString &in, const QString &out) {
        note(QStringLiteral("start"));
        fileNameIn = in;
        fileNameOut = out;
    });
    worker.setEncodeProgress([this](QObject *, const QString &, int percent) {
        note(QStringLiteral("progress"));
        percents << percent;
    });
    worker.setEncodeEnd([this](QObject *, const QString &, qint32 size) {
        note(QStringLiteral("end"));
        fileSize = size;
    });
    worker.setEncodeFailed([this](QObject *, const QString &, const QString &message) {
        note(QStringLiteral("failed"));
        failure = message;
    });
    worker.setOnTerminate([this](QObject *) { note(QStringLiteral("notice")); });
}
