#include "EncoderTestSupport.h"

#include "TestAudio.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QtTest>
#include <dlfcn.h>
#include <exception>

#if defined(__SANITIZE_THREAD__)
// Qt is not built with the thread checker: its internal locking is invisible
// to it, so accesses made inside Qt itself are not judged.
extern "C" const char *__tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
#endif

QString quoted(const QStringList &events)
{
    return events.join(QLatin1Char(','));
}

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
    return TestAudio::settleFile(path);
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

void EncoderFixture::initFixture()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_home = std::make_unique<TestFolders::TrashHome>();
    QVERIFY(m_home->isValid());
    QVERIFY2(QFile::exists(binDir() + QStringLiteral("/BLADEENC.DLL")), "the real encoder library is not built");
}

void EncoderFixture::cleanupFixture()
{
    m_dir.reset();
    m_home.reset();
}

QStringList EncoderFixture::entries() const
{
    return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QString EncoderFixture::tone(const QString &name, int format, int rate, int channels, double seconds, double frequency)
{
    const QString file = path(name);
    if (!TestAudio::writeTone(file, format, rate, channels, seconds, frequency))
        return QString();
    return file;
}

std::unique_ptr<TvelBladeEncDLL> EncoderFixture::component(const QString &location, bool threaded, const QString &in,
                                                           const QString &out)
{
    auto encoder = std::make_unique<TvelBladeEncDLL>(nullptr, location);
    encoder->SetMultiThreaded(threaded);
    encoder->setBitRate(128);
    encoder->setFileIn(in);
    encoder->setFileOut(out);
    return encoder;
}

void EncoderFixture::run(TvelBladeEncDLL &encoder, EventRecorder &events, QString *failure)
{
    failure->clear();
    if (!encoder.GetMultiThreaded()) {
        try {
            encoder.Execute();
        } catch (const std::exception &e) {
            *failure = QString::fromUtf8(e.what());
        }
        return;
    }
    encoder.Execute();
    QVERIFY(encoder.currentWorker());
    // The worker waits for every hand-over, so a finished thread has had all
    // its events delivered.
    QPointer<TvelBladeEncDLLThread> worker = encoder.currentWorker();
    QTRY_VERIFY_WITH_TIMEOUT(!worker || worker->isFinished(), WaitMs);
    *failure = events.failure;
}
