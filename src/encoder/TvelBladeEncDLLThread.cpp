#include "encoder/TvelBladeEncDLLThread.h"

#include "encoder/BladeEncEntryPoints.h"
#include "encoder/EncoderInput.h"
#include "encoder/FileState.h"
#include "encoder/InputDeletion.h"
#include "encoder/InputRemoval.h"
#include "encoder/InputWriters.h"
#include "encoder/LoudnessMeter.h"
#include "encoder/Mp3Output.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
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

// The wall clock as file times count it: nanoseconds since 1970.
qint64 nowNs()
{
    return qint64(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Closes the library's stream on every way out of the encode, unless it was
// closed already.
class StreamCloser
{
public:
    StreamCloser() = default;
    ~StreamCloser() { close(); }
    StreamCloser(const StreamCloser &) = delete;
    StreamCloser &operator=(const StreamCloser &) = delete;

    void adopt(BeStream stream)
    {
        m_stream = stream;
        m_open = true;
    }
    BeStream handle() const { return m_stream; }

    void close()
    {
        if (m_open) {
            m_open = false;
            bladeEntryPoints().beCloseStream(m_stream);
        }
    }

private:
    BeStream m_stream = 0;
    bool m_open = false;
};

// A second descriptor of the input, kept open from the end of its reading
// until its tags are copied: through it the tags are read from the very file
// that was encoded, even when another run moved or deleted its name meanwhile.
class HeldInput
{
public:
    HeldInput() = default;
    ~HeldInput() { release(); }
    HeldInput(const HeldInput &) = delete;
    HeldInput &operator=(const HeldInput &) = delete;

    void hold(int fd)
    {
        release();
#ifndef Q_OS_WIN
        if (fd >= 0)
            m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
#else
        Q_UNUSED(fd);
#endif
    }
    // Where the held file reads, or empty where there is no such name.
    QString path() const
    {
#ifdef Q_OS_LINUX
        if (m_fd >= 0)
            return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
#endif
        return QString();
    }
    void release()
    {
#ifndef Q_OS_WIN
        if (m_fd >= 0)
            ::close(m_fd);
#endif
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// "Error opening encoding stream ( s)", followed by why where the status says.
// A constant bit rate is named as "at 128 kbit/s", the other modes as the
// quality's description ("at VBR -V 2").
QString openStreamFailure(BeStatus status, const BeStreamConfig &config, const QString &rate)
{
    QString message = QStringLiteral("Error opening encoding stream ( %1)").arg(status);
    switch (status) {
    case BE_STATUS_BAD_CONFIG:
        return message +
               QStringLiteral(": the BladeEnc DLL does not take %1 Hz %2 at %3")
                   .arg(config.sampleRate)
                   .arg(config.channelMode == BE_MODE_MONO ? QStringLiteral("mono") : QStringLiteral("stereo"))
                   .arg(rate.isEmpty() ? QStringLiteral("%1 kbit/s").arg(config.bitRate) : rate);
    case BE_STATUS_ENCODER:
        return message + QStringLiteral(": libmp3lame could not set the stream up");
    case BE_STATUS_NO_MEMORY:
        return message + QStringLiteral(": out of memory");
    case BE_STATUS_BAD_ARGUMENT:
        return message + QStringLiteral(": the BladeEnc DLL refused the call's arguments");
    default:
        return message;
    }
}

// The quality record for an encode that needs more than a constant bit rate
// (see EncodeQuality::needsQualityRecord), from the constant-bit-rate record
// already filled, whose channel mode it keeps. With the loudness measured, the
// library measures its own ReplayGain too: the LAME tag carries it, as the
// lame command's does.
BeQualityConfig qualityConfig(const BeStreamConfig &base, const EncodeQuality &quality)
{
    BeQualityConfig config = {};
    config.kind = BE_CONFIG_MP3_QUALITY;
    config.version = BE_QUALITY_CONFIG_VERSION;
    config.size = sizeof config;
    config.sampleRate = base.sampleRate;
    config.channelMode = base.channelMode;
    config.bitRate = base.bitRate;
    switch (quality.mode) {
    case EncodeQuality::Vbr:
        config.rateMode = BE_RATE_VBR;
        break;
    case EncodeQuality::Abr:
        config.rateMode = BE_RATE_ABR;
        break;
    default:
        config.rateMode = BE_RATE_CBR;
        break;
    }
    config.abrBitRate = quality.abrBitRate;
    config.minBitRate = quality.minBitRate;
    config.maxBitRate = quality.maxBitRate;
    config.vbrQuality = float(quality.vbrQuality);
    config.flags = (base.privateFlag ? BE_FLAG_PRIVATE : 0) | (base.crcFlag ? BE_FLAG_CRC : 0) |
                   (base.copyrightFlag ? BE_FLAG_COPYRIGHT : 0) | (base.originalFlag ? BE_FLAG_ORIGINAL : 0) |
                   (quality.measuresGain() ? BE_FLAG_REPLAY_GAIN : 0);
    return config;
}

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
    BladeEntryPoints &table = bladeEntryPoints();
    rebind(table.beInitStream, lookUp<BeInitStreamFn>(m_module, "beInitStream"));
    rebind(table.beEncodeChunk, lookUp<BeEncodeChunkFn>(m_module, "beEncodeChunk"));
    rebind(table.beDeinitStream, lookUp<BeDeinitStreamFn>(m_module, "beDeinitStream"));
    rebind(table.beCloseStream, lookUp<BeCloseStreamFn>(m_module, "beCloseStream"));
    rebind(table.beVersion, lookUp<BeVersionFn>(m_module, "beVersion"));
    rebind(table.beInfoFrame, lookUp<BeInfoFrameFn>(m_module, "beInfoFrame"));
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
    // Marked before the terminate request: a worker that sees the request
    // then knows it is stopped for good, and leaves no partial MP3. The
    // request comes before the hand-over is released, so the worker never
    // runs on unchecked in between.
    m_abandoned = true;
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
    if (m_settings.EncodeFailed) {
        try {
            if (raise([handler = m_settings.EncodeFailed, sender = this, in = m_settings.FileIn, message] {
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
        EncodeFile(m_settings.FileIn, m_settings.FileOut);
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

// What one encode carries from step to step. Its members close whatever is
// still open when a step fails: the temporary MP3 is removed, the stream
// closed, the input closed.
struct TvelBladeEncDLLThread::EncodeRun
{
    QString in;
    QString out;
    EncoderInput input;
    BeStreamConfig config = {};
    StreamCloser stream;
    uint32_t samplesPerChunk = 0;
    uint32_t outputBufferSize = 0;
    quint64 pieceBytes = 0;
    std::unique_ptr<uint8_t[]> outputBuffer;
    std::unique_ptr<qint16[]> inputBuffer;
    std::unique_ptr<Mp3Output> output;
    quint64 written = 0;
    bool cancelled = false;    // stopped part way: no MP3 took the name
    qint64 samplesEncoded = 0; // 16-bit values handed to the library
    // What decides whether the input may be deleted, gathered step by step.
    InputDeletionFacts deletion;
    HeldInput heldInput;
    // Where the decoder stopped before the frames it announced; empty when it did not.
    QString decodeStoppedShort;
    // The track's loudness, measured on the samples handed to the library
    // (with EncodeQuality::measuresGain).
    std::shared_ptr<LoudnessMeter> loudness;

    QString readFailure() const { return QStringLiteral("Error Reading Input File : ") + in + QLatin1Char('!'); }
};

void TvelBladeEncDLLThread::EncodeFile(const QString &FileNameIn, const QString &FileNameOut)
{
    EncodeRun run;
    run.in = FileNameIn;
    // No output name: ".mp3" in the current folder.
    run.out = FileNameOut.isEmpty() ? QStringLiteral(".mp3") : FileNameOut;

    if (!announceEncode(run))
        return;
    openStream(run);
    encodeChunks(run);
    flushAndClose(run);
    putMp3InPlace(run);

    // The end notice comes first, so an EncodeEnd handler can start the next
    // encode. The size is reported as a signed 32-bit count.
    giveEndNotice();
    if (m_settings.EncodeEnd) {
        // Below zero for an encode cancelled part way, which wrote no MP3.
        const qint32 fileSize =
            run.cancelled ? -1 : qint32(std::min<quint64>(run.written, quint64(std::numeric_limits<qint32>::max())));
        raise(
            [handler = m_settings.EncodeEnd, sender = this, in = run.in, fileSize] { handler(sender, in, fileSize); });
    }
}

// Refuses what can be refused before any file is touched, then raises
// EncodeStart. False when the window has abandoned this worker meanwhile: then
// nothing is created.
bool TvelBladeEncDLLThread::announceEncode(EncodeRun &run)
{
    // A track without an input name (a batch file's empty section makes them)
    // fails visibly rather than ending the run with nothing shown.
    if (run.in.isEmpty())
        fail(QStringLiteral("Unable to encode: the track has no input file name"));
    // The table is shared: a later failed bind elsewhere may have emptied it.
    if (!m_DLLLoaded || !bladeEntryPoints().complete())
        fail(QStringLiteral("BladeEncDLL was not able to load!"));
    // Writing the output over the input would destroy the input as it is read;
    // refused before anything is deleted or created.
    if (namesSameFile(run.in, run.out))
        fail(QStringLiteral("Unable to encode %1: the output file is the input file").arg(run.in));
    // An older MP3 of the output's name is replaced only once the new one is
    // complete (Mp3Output), with or without boAllowOverWrite: deleting it here
    // would lose it to an encode that then fails.
    if (m_settings.EncodeStart && !raise([handler = m_settings.EncodeStart, sender = this, in = run.in, out = run.out] {
            handler(sender, in, out);
        }))
        return false;
    return true;
}

// Opens the input (an input that cannot be encoded fails here, before any
// output exists), opens the library's stream at the input's rate and channels
// (mono when asked for), allocates both buffers once for the whole encode, and
// creates the MP3 under its temporary name.
void TvelBladeEncDLLThread::openStream(EncodeRun &run)
{
    const BladeOptionSet options = m_settings.BladeOptions;
    run.input.open(run.in, options.contains(boMono));
    // The file this encode reads, taken from its open handle, and when the
    // encode began: what the input must still be when it is to be deleted.
    run.deletion.atStart = fileStateOfHandle(run.input.handle());
    run.deletion.encodeBeganNs = nowNs();
    // A recorder keeps its take open for writing between bursts.
    if (options.contains(boDeleteAfter))
        run.deletion.writerAtStart = writerCheck(run.input.handle());

    BeStreamConfig &config = run.config;
    config.kind = 0;
    config.sampleRate = run.input.sampleRate();
    const EncodeQuality &quality = m_settings.Quality;
    config.channelMode = run.input.outputChannels() == 1                                ? BE_MODE_MONO
                         : quality.stereoMode == EncodeQuality::StereoMode::JointStereo ? BE_MODE_JOINT_STEREO
                                                                                        : BE_MODE_STEREO;
    config.bitRate = m_settings.BitRate;
    config.privateFlag = options.contains(boPrivate) ? 1 : 0;
    config.crcFlag = options.contains(boCRC) ? 1 : 0;
    config.copyrightFlag = options.contains(boCopyRight) ? 1 : 0;
    config.originalFlag = options.contains(boOriginal) ? 1 : 0;

    // A constant bit rate without ReplayGain goes as the record every library
    // version takes; the rest needs the quality record, which a library older
    // than it refuses.
    BeQualityConfig extended = qualityConfig(config, quality);
    BeStreamConfig *record = quality.needsQualityRecord() ? reinterpret_cast<BeStreamConfig *>(&extended) : &config;
    BeStream stream = 0;
    const BeStatus status =
        bladeEntryPoints().beInitStream(record, &run.samplesPerChunk, &run.outputBufferSize, &stream);
    if (status != 0)
        fail(openStreamFailure(status, config,
                               quality.mode == EncodeQuality::Cbr ? QString() : quality.describe(config.bitRate)));
    run.stream.adopt(stream);

    try {
        run.pieceBytes = run.input.prepare(run.samplesPerChunk);
    } catch (const std::bad_alloc &) {
        fail(QStringLiteral("Out of memory"));
    }
    run.outputBuffer = allocate<uint8_t>(run.outputBufferSize);
    run.inputBuffer = allocate<qint16>(run.samplesPerChunk);
    if (!run.outputBuffer || !run.inputBuffer)
        fail(QStringLiteral("Out of memory"));
    // The loudness is measured here, on the samples handed to the library,
    // rather than inside it: the library's records and entry points stay as
    // every caller knows them (any library version gives the same tags), and
    // an album's loudness needs the meters of all its tracks long after their
    // streams are closed.
    if (quality.measuresGain()) {
        run.loudness = std::make_shared<LoudnessMeter>(run.input.outputChannels(), int(config.sampleRate));
        if (!run.loudness->isValid())
            fail(QStringLiteral("Unable to measure the loudness of %1: libebur128 does not take %2 Hz with %3 "
                                "channels, or is out of memory")
                     .arg(run.in)
                     .arg(config.sampleRate)
                     .arg(run.input.outputChannels()));
    }
    // A chunk that holds no whole frame would never move the encode on.
    if (run.pieceBytes == 0)
        fail(QStringLiteral("Unable to encode %1: the BladeEnc DLL takes %2 samples per chunk")
                 .arg(run.in)
                 .arg(run.samplesPerChunk));

    run.output = std::make_unique<Mp3Output>(run.out, m_settings.ReplaceExisting, run.in);
    QString outputError;
    if (!run.output->open(&outputError))
        fail(QStringLiteral("Error Creating Outfile : ") + run.out +
             (outputError.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(outputError)));
}

// One read, one beEncodeChunk, one write and one progress event per chunk,
// until the input is done or the terminate request is seen after a chunk.
void TvelBladeEncDLLThread::encodeChunks(EncodeRun &run)
{
    const BladeEntryPoints &library = bladeEntryPoints();
    const quint64 total = run.input.totalBytes();
    quint64 done = 0;
    while (done < total) {
        const quint64 piece = std::min(run.pieceBytes, total - done);
        const qint64 sampleCount = run.input.read(piece, run.inputBuffer.get());
        if (sampleCount < 0)
            fail(run.readFailure());

        uint32_t bytesWritten = 0;
        const BeStatus status = library.beEncodeChunk(run.stream.handle(), uint32_t(sampleCount), run.inputBuffer.get(),
                                                      run.outputBuffer.get(), &bytesWritten);
        if (status != 0) {
            run.stream.close();
            fail(QStringLiteral("beEncodeChunk() failed (%1)").arg(status));
        }
        if (bytesWritten > run.outputBufferSize)
            fail(QStringLiteral("Unable to encode %1: the BladeEnc DLL wrote past its output buffer").arg(run.in));
        if (!run.output->write(reinterpret_cast<const char *>(run.outputBuffer.get()), bytesWritten))
            fail(QStringLiteral("Error Writing to Output File!"));
        // The same whole frames the library encoded (it drops an odd last value).
        if (run.loudness && !run.loudness->add(run.inputBuffer.get(), sampleCount / run.input.outputChannels()))
            fail(QStringLiteral("Unable to measure the loudness of %1: out of memory").arg(run.in));

        done += piece;
        run.written += bytesWritten;
        run.samplesEncoded += sampleCount;
        // The product is formed in 64 bits: no overflow for any input size.
        if (m_settings.EncodeProgress) {
            const int percent = int(done * 100 / total);
            raise([handler = m_settings.EncodeProgress, sender = this, in = run.in, percent] {
                handler(sender, in, percent);
            });
        }
        if (Terminated())
            break;
    }
    // An MP3 of nothing (a header-only WAV, an empty file) is no MP3 of the
    // input: it fails, so nothing is left under the MP3's name.
    if (run.samplesEncoded == 0) {
        // Bytes the reader could not take as audio are named.
        const QString unread = run.input.unreadAudio();
        fail(EncoderInput::noAudioMessage(run.in, unread));
    }
}

// Flushes the stream's last MP3 bytes, writes the finished info frame over its
// placeholder at the start of the MP3 (when the library has beInfoFrame), closes
// the stream, and closes the input (noting what it was and whether all of its
// audio was read) and the MP3.
void TvelBladeEncDLLThread::flushAndClose(EncodeRun &run)
{
    const BladeEntryPoints &library = bladeEntryPoints();
    uint32_t bytesWritten = 0;
    const BeStatus status = library.beDeinitStream(run.stream.handle(), run.outputBuffer.get(), &bytesWritten);
    if (status != 0) {
        run.stream.close();
        fail(QStringLiteral("beExitStream() failed (%1)").arg(status));
    }
    if (bytesWritten > run.outputBufferSize)
        fail(QStringLiteral("Unable to encode %1: the BladeEnc DLL wrote past its output buffer").arg(run.in));
    if (bytesWritten > 0) {
        if (!run.output->write(reinterpret_cast<const char *>(run.outputBuffer.get()), bytesWritten))
            fail(QStringLiteral("Error writing to output file!"));
        run.written += bytesWritten;
    }

    // Without it (an older library) the placeholder stays: one silent frame.
    if (library.beInfoFrame && run.output->canRewrite()) {
        uint32_t frameBytes = 0;
        const BeStatus infoStatus =
            library.beInfoFrame(run.stream.handle(), run.outputBuffer.get(), run.outputBufferSize, &frameBytes);
        if (infoStatus != 0) {
            run.stream.close();
            fail(QStringLiteral("beInfoFrame() failed (%1)").arg(infoStatus));
        }
        if (frameBytes > run.outputBufferSize)
            fail(QStringLiteral("Unable to encode %1: the BladeEnc DLL wrote past its output buffer").arg(run.in));
        if (frameBytes > 0 &&
            !run.output->overwriteStart(reinterpret_cast<const char *>(run.outputBuffer.get()), frameBytes))
            fail(QStringLiteral("Error writing to output file!"));
    }

    // The track's loudness, for the tags the Mp3Ready work writes, and its
    // meter for the album's.
    m_loudness = EncodeLoudness();
    if (run.loudness) {
        run.loudness->finish();
        const double lufs = run.loudness->integratedLufs();
        m_loudness.measured = std::isfinite(lufs);
        m_loudness.trackGainDb = m_loudness.measured ? LoudnessMeter::gainDb(lufs) : 0.0;
        m_loudness.trackPeak = run.loudness->peak();
        m_loudness.meter = std::move(run.loudness);
    }

    run.stream.close();
    InputDeletionFacts &facts = run.deletion;
    facts.decodedAsAudio = run.input.isAudio();
    facts.recordingUnfinished = run.input.recordingUnfinished();
    facts.unreadAudio = run.input.unreadAudio();
    facts.framesDeclared = run.input.framesDeclared();
    facts.framesRead = run.input.framesRead();
    facts.mp3AudioFrames = run.samplesEncoded / std::max(1, run.input.outputChannels());
    run.decodeStoppedShort = run.input.decodeStoppedShort();
    run.heldInput.hold(run.input.handle());
    run.input.close();
    run.output->close();
    run.outputBuffer.reset();
    run.inputBuffer.reset();
}

// Hands the complete MP3 to the Mp3Ready handler (tagging), moves it over its
// name, then moves the input to the Trash (or deletes it, as asked) when
// decideInputDeletion says so from the facts gathered here and on the way,
// and tells why when it keeps an input it was asked to delete. A cancelled
// encode, or a worker stopped for good (the window closing, the command line
// stopped by a signal), leaves no partial MP3 at all, so nothing later takes
// it for a finished one.
void TvelBladeEncDLLThread::putMp3InPlace(EncodeRun &run)
{
    Mp3Output &output = *run.output;
    InputDeletionFacts &facts = run.deletion;
    facts.deleteAsked = m_settings.BladeOptions.contains(boDeleteAfter);
    // A stopped encode or decode holds part of the input, and its MP3's record says so.
    m_encodedInput.state = facts.atStart;
    m_encodedInput.deleteAfter = facts.deleteAsked;
    m_encodedInput.partial = Terminated() || !run.decodeStoppedShort.isEmpty();
    m_encodedInput.readFrom = run.heldInput.path();
    if (Terminated()) {
        // A cancelled encode leaves no MP3: its partial one would take the
        // track's name, and a later run would take it for whole. The working
        // file goes with its output; an MP3 that was there stays as it was.
        m_encodedInput = EncodedInput();
        run.heldInput.release();
        run.cancelled = true;
        return;
    }
    if (m_settings.Mp3Ready)
        facts.tagFailure = m_settings.Mp3Ready(this, run.in, output.workingPath());
    m_encodedInput = EncodedInput();
    run.heldInput.release();

    // A decoder that stopped short (a damaged frame) is a failed encode: its
    // MP3 of the audio before that point takes the name only where nothing
    // is, and its record says it is partial, so a later update does it again.
    if (!run.decodeStoppedShort.isEmpty()) {
        const bool placed = facts.tagFailure.isEmpty() && output.placePartial();
        fail(QStringLiteral("Unable to encode %1 whole: %2").arg(run.in, run.decodeStoppedShort) +
             (placed ? QStringLiteral("; %1 holds the audio before that point").arg(run.out) : QString()));
    }
    // Tags that could not be read or written fail the track before its MP3
    // replaces anything: a tagged MP3 is never replaced by an untagged one.
    if (!facts.tagFailure.isEmpty())
        fail(facts.tagFailure);
    // Synced before the move when the input may go, so a crash cannot leave
    // a deleted input and an empty MP3.
    const bool syncFirst = facts.deleteAsked;
    QString error;
    if (!output.moveToTarget(syncFirst, &error))
        fail(QStringLiteral("Error Creating Outfile : %1 (%2)").arg(run.out, error));
    facts.mp3Path = run.out;
    // Only a regular file or a new name takes an MP3 (Mp3Output::open).
    facts.mp3OnDisk = true;
    facts.mp3Synced = syncFirst;
    if (syncFirst) {
        const PathWriterCheck end = writerCheckOfPath(run.in, facts.atStart);
        facts.atEnd = end.state;
        facts.writerAtEnd = end.writers;
        facts.mp3KeepReason = output.keepInputReason(run.in);
    }

    const InputDeletionDecision decision = decideInputDeletion(facts);
    if (decision.verdict == InputDeletionDecision::Keep)
        reportInputKept(run.in, decision.reason);
    if (!decision.deletes())
        return;
    // Once more, right before the deletion: the name must still be the file
    // that was encoded.
    if (!fileStateOfPath(run.in).sameFileAs(facts.atStart)) {
        reportInputKept(run.in, QStringLiteral("another file took its name just before it was to be deleted"));
        return;
    }
    const InputRemoval removal = removeInput(run.in, m_settings.DeletePermanently);
    if (removal.removed())
        reportInputRemoved(run.in, removal.outcome == InputRemoval::MovedToTrash);
    else
        reportInputKept(run.in, removal.reason);
}

void TvelBladeEncDLLThread::reportInputRemoved(const QString &in, bool movedToTrash)
{
    if (!m_settings.InputRemoved)
        return;
    try {
        raise([handler = m_settings.InputRemoved, sender = this, in, movedToTrash] {
            handler(sender, in, movedToTrash);
        });
    } catch (...) {
        // The input is gone either way; a handler that fails to show it changes nothing.
    }
}

void TvelBladeEncDLLThread::reportInputKept(const QString &in, const QString &reason)
{
    if (m_settings.InputKept) {
        try {
            if (raise([handler = m_settings.InputKept, sender = this, in, reason] { handler(sender, in, reason); }))
                return;
        } catch (...) {
            // The MP3 is in place; a handler that fails to show this costs it nothing.
        }
    }
    qWarning("%s is kept after its encode: %s", qUtf8Printable(in), qUtf8Printable(reason));
}
