#include "encoder/TvelBladeEncDLLThread.h"

#include "encoder/BladeEncEntryPoints.h"
#include "encoder/EncoderInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#endif

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QString messageOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

// dlopen from our own code rather than QLibrary: QLibrary calls dlopen from
// inside libQt6Core, whose run path is not the program's, so a bare
// "BLADEENC.DLL" beside the program would not be found.
void *openLibrary(const QString &name)
{
#ifdef Q_OS_WIN
    return reinterpret_cast<void *>(LoadLibraryW(reinterpret_cast<const wchar_t *>(name.utf16())));
#else
    void *module = dlopen(QFile::encodeName(name).constData(), RTLD_NOW | RTLD_LOCAL);
    if (module || name.contains(QLatin1Char('/')))
        return module;
    // A bare name is also looked for beside the program. The program's $ORIGIN
    // run path covers that already, except where dlopen is entered through
    // another library (sanitizer builds wrap dlopen, and then the wrapper's run
    // path is the one searched).
    const QString programFolder =
        QCoreApplication::instance()
            ? QCoreApplication::applicationDirPath()
            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    if (programFolder.isEmpty())
        return nullptr;
    return dlopen(QFile::encodeName(programFolder + QLatin1Char('/') + name).constData(), RTLD_NOW | RTLD_LOCAL);
#endif
}

template <typename Fn>
Fn lookUp(void *module, const char *symbol)
{
#ifdef Q_OS_WIN
    return reinterpret_cast<Fn>(GetProcAddress(static_cast<HMODULE>(module), symbol));
#else
    return reinterpret_cast<Fn>(dlsym(module, symbol));
#endif
}

template <typename Fn>
void rebind(Fn &slot, Fn entryPoint)
{
    if (slot != entryPoint)
        slot = entryPoint;
}

void closeLibrary(void *module)
{
#ifdef Q_OS_WIN
    FreeLibrary(static_cast<HMODULE>(module));
#else
    dlclose(module);
#endif
}

// True when writing out would overwrite in: the same path, or (through links)
// the same file on disk.
bool namesSameFile(const QString &in, const QString &out)
{
    const QFileInfo inInfo(in);
    const QFileInfo outInfo(out);
    if (QDir::cleanPath(inInfo.absoluteFilePath()) == QDir::cleanPath(outInfo.absoluteFilePath()))
        return true;
    if (!inInfo.exists() || !outInfo.exists())
        return false;
#ifdef Q_OS_WIN
    return inInfo.canonicalFilePath().compare(outInfo.canonicalFilePath(), Qt::CaseInsensitive) == 0;
#else
    struct stat inStat = {};
    struct stat outStat = {};
    if (stat(QFile::encodeName(in).constData(), &inStat) != 0 ||
        stat(QFile::encodeName(out).constData(), &outStat) != 0)
        return false;
    return inStat.st_dev == outStat.st_dev && inStat.st_ino == outStat.st_ino;
#endif
}

// Closes the library's stream on every way out of the encode, unless it was
// closed already.
class StreamCloser
{
public:
    explicit StreamCloser(BeStream stream) : m_stream(stream) {}
    ~StreamCloser() { close(); }
    StreamCloser(const StreamCloser &) = delete;
    StreamCloser &operator=(const StreamCloser &) = delete;

    void close()
    {
        if (m_open) {
            m_open = false;
            bladeEntryPoints().beCloseStream(m_stream);
        }
    }

private:
    BeStream m_stream;
    bool m_open = true;
};

// A buffer of n elements, allocated without zeroing; null when it cannot be had.
template <typename T>
std::unique_ptr<T[]> allocate(quint64 n)
{
    if (n > std::numeric_limits<size_t>::max() / sizeof(T))
        return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[std::max<size_t>(size_t(n), 1)]);
}

} // namespace

TvelBladeEncDLLThread::TvelBladeEncDLLThread(bool CreateSuspended, const QString &DLLLocation, QObject *parent)
    : QThread(parent), m_DLLLocation(DLLLocation)
{
    LoadBladeDLL(m_DLLLocation);
    if (!CreateSuspended)
        start();
}

TvelBladeEncDLLThread::~TvelBladeEncDLLThread()
{
    Abandon();
    join();
}

void TvelBladeEncDLLThread::join()
{
    wait();
    std::lock_guard<std::mutex> lock(m_exitMutex);
}

void TvelBladeEncDLLThread::LoadBladeDLL(const QString &Location)
{
    if (m_DLLLoaded)
        fail(QStringLiteral("DLL Already Lodaed!"));
    // A handle kept from a load whose bind failed is given back first.
    FreeBladeDLL();

    QString name = Location.isEmpty() ? QStringLiteral("BLADEENC.DLL") : Location;
    if (!name.contains(QLatin1String(".DLL"), Qt::CaseSensitive)) {
#ifdef Q_OS_WIN
        name += QLatin1String("\\BLADEENC.DLL");
#else
        name += QLatin1String("/BLADEENC.DLL");
#endif
    }

    m_module = openLibrary(name);
    if (!m_module) {
        m_DLLVersion = QStringLiteral("0.");
        fail(QStringLiteral("Unable to load BLade DLL :") + name);
    }

    // Other workers may be encoding through the table meanwhile (the queue
    // driver runs several at once): a slot that holds its entry point already
    // is only read, never written again.
    TBladeEntryPoints &table = bladeEntryPoints();
    rebind(table.beInitStream, lookUp<BeInitStreamFn>(m_module, "beInitStream"));
    rebind(table.beEncodeChunk, lookUp<BeEncodeChunkFn>(m_module, "beEncodeChunk"));
    rebind(table.beDeinitStream, lookUp<BeDeinitStreamFn>(m_module, "beDeinitStream"));
    rebind(table.beCloseStream, lookUp<BeCloseStreamFn>(m_module, "beCloseStream"));
    rebind(table.beVersion, lookUp<BeVersionFn>(m_module, "beVersion"));
    if (!table.complete()) {
        m_DLLVersion = QStringLiteral("0.0");
        fail(QStringLiteral("Unable to get BladeEnc interface"));
    }

    BeVersionRecord version = {};
    table.beVersion(&version);
    m_DLLVersion = QStringLiteral("%1.%2").arg(version.dllMajor).arg(version.dllMinor);
    m_EngineVersion = QStringLiteral("%1.%2").arg(version.engineMajor).arg(version.engineMinor);
    m_DLLLoaded = true;
}

void TvelBladeEncDLLThread::FreeBladeDLL()
{
    if (!m_module)
        return;
    // Unloading under a running encode would pull its code away.
    if (isRunning() || m_inExecute)
        fail(QStringLiteral("Unable to free the BladeEnc DLL while it is encoding"));
    closeLibrary(m_module);
    m_module = nullptr;
    m_DLLLoaded = false;
}

void TvelBladeEncDLLThread::SetDLLLoaded(bool value)
{
    if (value)
        LoadBladeDLL(m_DLLLocation);
    else
        FreeBladeDLL();
}

void TvelBladeEncDLLThread::Terminate()
{
    m_terminated = true;
    requestInterruption();
}

bool TvelBladeEncDLLThread::Terminated() const
{
    return m_terminated.load() || isInterruptionRequested();
}

void TvelBladeEncDLLThread::Abandon()
{
    Terminate();
    m_handOver.abandon();
}

void TvelBladeEncDLLThread::run()
{
    Execute();
    std::lock_guard<std::mutex> lock(m_exitMutex);
}

bool TvelBladeEncDLLThread::raise(std::function<void()> call)
{
    return m_handOver.run(std::move(call)) == HandOver::Ran;
}

void TvelBladeEncDLLThread::giveEndNotice()
{
    m_endNoticeGiven = true;
    if (m_OnTerminate)
        raise([handler = m_OnTerminate, sender = this] { handler(sender); });
}

void TvelBladeEncDLLThread::reportFailure(const QString &message)
{
    if (m_EncodeFailed) {
        try {
            if (raise([handler = m_EncodeFailed, sender = this, in = m_FileIn, message] {
                    handler(sender, in, message);
                }))
                return;
        } catch (...) {
            // The handler that shows the failure failed itself: fall back to the log.
        }
    }
    qWarning("%s", qUtf8Printable(message));
}

void TvelBladeEncDLLThread::Execute()
{
    const bool onOwnThread = QThread::currentThread() == this;
    m_inExecute = true;
    m_endNoticeGiven = false;

    std::exception_ptr failure;
    try {
        EncodeFile(m_FileIn, m_FileOut);
    } catch (...) {
        failure = std::current_exception();
    }
    // The encode ended at its first step or by a failure: the end notice is
    // the last thing it does.
    if (!m_endNoticeGiven) {
        try {
            giveEndNotice();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    m_inExecute = false;

    if (!failure)
        return;
    if (!onOwnThread)
        std::rethrow_exception(failure);
    reportFailure(messageOf(failure));
}

void TvelBladeEncDLLThread::EncodeFile(const QString &FileNameIn, const QString &FileNameOut)
{
    const QString in = FileNameIn;
    QString out = FileNameOut;

    // 1. No input name: nothing to do, no event, no file touched.
    if (in.isEmpty())
        return;
    // 2. No output name: ".mp3" in the current folder.
    if (out.isEmpty())
        out += QLatin1String(".mp3");
    // 3.
    // The table is shared: a later failed bind elsewhere may have emptied it.
    if (!m_DLLLoaded || !bladeEntryPoints().complete())
        fail(QStringLiteral("BladeEncDLL was not able to load!"));
    // Writing the output over the input would destroy the input as it is read;
    // refused before anything is deleted or created.
    if (namesSameFile(in, out))
        fail(QStringLiteral("Unable to encode %1: the output file is the input file").arg(in));
    // 4. Whether the deletion worked is not looked at: step 7 replaces the file anyway.
    if (m_BladeOptions.contains(boAllowOverWrite) && QFile::exists(out))
        QFile::remove(out);
    // 5. A window that is closing has abandoned this worker: nothing is created.
    if (m_EncodeStart && !raise([handler = m_EncodeStart, sender = this, in, out] { handler(sender, in, out); }))
        return;

    // 6. An input that cannot be opened fails at its first read below.
    EncoderInput input;
    input.open(in, m_BladeOptions.contains(boMono));

    // 7.
    QFile output(out);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        fail(QStringLiteral("Error Creating Outfile : ") + out);

    // 8. The input's own rate and channels; mono output when asked for.
    BeStreamConfig config = {};
    config.kind = 0;
    config.sampleRate = input.sampleRate();
    config.channelMode = input.outputChannels() == 1 ? BE_MODE_MONO : BE_MODE_STEREO;
    config.bitRate = m_BitRate;
    config.privateFlag = m_BladeOptions.contains(boPrivate) ? 1 : 0;
    config.crcFlag = m_BladeOptions.contains(boCRC) ? 1 : 0;
    config.copyrightFlag = m_BladeOptions.contains(boCopyRight) ? 1 : 0;
    config.originalFlag = m_BladeOptions.contains(boOriginal) ? 1 : 0;

    // 9.
    const TBladeEntryPoints &library = bladeEntryPoints();
    uint32_t samplesPerChunk = 0;
    uint32_t outputBufferSize = 0;
    BeStream stream = 0;
    const BeStatus initStatus = library.beInitStream(&config, &samplesPerChunk, &outputBufferSize, &stream);
    if (initStatus != 0)
        fail(QStringLiteral("Error opening encoding stream ( %1)").arg(initStatus));
    StreamCloser closer(stream);

    // 10. Both buffers once per encode.
    quint64 pieceBytes = 0;
    try {
        pieceBytes = input.prepare(samplesPerChunk);
    } catch (const std::bad_alloc &) {
        fail(QStringLiteral("Out of memory"));
    }
    std::unique_ptr<uint8_t[]> outputBuffer = allocate<uint8_t>(outputBufferSize);
    std::unique_ptr<qint16[]> inputBuffer = allocate<qint16>(samplesPerChunk);
    if (!outputBuffer || !inputBuffer)
        fail(QStringLiteral("Out of memory"));
    // A chunk that holds no whole frame would never move the encode on.
    if (pieceBytes == 0)
        fail(QStringLiteral("Unable to encode %1: the BladeEnc DLL takes %2 samples per chunk")
                 .arg(in)
                 .arg(samplesPerChunk));

    // 11.
    const quint64 total = input.totalBytes();
    quint64 done = 0;
    quint64 written = 0;
    const QString readFailure = QStringLiteral("Error Reading Input File : ") + in + QLatin1Char('!');
    if (!input.isOpen())
        fail(readFailure);

    // 12. One read, one encode, one write and one progress event per chunk.
    while (done < total) {
        const quint64 piece = std::min(pieceBytes, total - done);
        const qint64 sampleCount = input.read(piece, inputBuffer.get());
        if (sampleCount < 0)
            fail(readFailure);

        uint32_t bytesWritten = 0;
        const BeStatus status =
            library.beEncodeChunk(stream, uint32_t(sampleCount), inputBuffer.get(), outputBuffer.get(), &bytesWritten);
        if (status != 0) {
            closer.close();
            fail(QStringLiteral("beEncodeChunk() failed (%1)").arg(status));
        }
        if (bytesWritten > outputBufferSize)
            fail(QStringLiteral("Unable to encode %1: the BladeEnc DLL wrote past its output buffer").arg(in));
        if (output.write(reinterpret_cast<const char *>(outputBuffer.get()), bytesWritten) != qint64(bytesWritten))
            fail(QStringLiteral("Error Writing to Output File!"));

        done += piece;
        written += bytesWritten;
        if (m_EncodeProgress) {
            const int percent = int(done * 100 / total);
            raise([handler = m_EncodeProgress, sender = this, in, percent] { handler(sender, in, percent); });
        }
        if (Terminated())
            break;
    }

    // 13.
    uint32_t bytesWritten = 0;
    const BeStatus deinitStatus = library.beDeinitStream(stream, outputBuffer.get(), &bytesWritten);
    if (deinitStatus != 0) {
        closer.close();
        fail(QStringLiteral("beExitStream() failed (%1)").arg(deinitStatus));
    }
    // 14.
    if (bytesWritten > outputBufferSize)
        fail(QStringLiteral("Unable to encode %1: the BladeEnc DLL wrote past its output buffer").arg(in));
    if (bytesWritten > 0) {
        if (output.write(reinterpret_cast<const char *>(outputBuffer.get()), bytesWritten) != qint64(bytesWritten))
            fail(QStringLiteral("Error writing to output file!"));
        written += bytesWritten;
    }

    // 15.
    closer.close();
    output.close();
    input.close();
    outputBuffer.reset();
    inputBuffer.reset();

    // 16. Never for a cancelled or abandoned encode.
    if (m_BladeOptions.contains(boDeleteAfter) && !Terminated())
        QFile::remove(in);

    // 17.
    giveEndNotice();

    // 18. The size is reported as a signed 32-bit count.
    if (m_EncodeEnd) {
        const qint32 fileSize = qint32(std::min<quint64>(written, quint64(std::numeric_limits<qint32>::max())));
        raise([handler = m_EncodeEnd, sender = this, in, fileSize] { handler(sender, in, fileSize); });
    }
}
