#include "audio/SoundFileFacts.h"

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <memory>

namespace {

int bitsOf(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 0;
    }
}

struct CloseSoundFile
{
    void operator()(SNDFILE *file) const { sf_close(file); }
};

} // namespace

qint64 SoundFileFacts::dataSize() const
{
    const int bytes = bitsPerSample > 0 ? (bitsPerSample + 7) / 8 : 2;
    return frames * channels * bytes;
}

std::optional<SoundFileFacts> readSoundFileFacts(const QString &path)
{
    // Opening a FIFO or a device would wait for a writer or read without end.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    SF_INFO info = {};
    const std::unique_ptr<SNDFILE, CloseSoundFile> file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file || info.channels <= 0 || info.samplerate <= 0)
        return std::nullopt;

    SoundFileFacts facts;
    facts.frames = qMax<qint64>(0, info.frames);
    facts.sampleRate = info.samplerate;
    facts.channels = info.channels;
    facts.bitsPerSample = bitsOf(info.format);
    const int major = info.format & SF_FORMAT_TYPEMASK;
    facts.riffWave = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
    SF_FORMAT_INFO name = {};
    name.format = major;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &name, sizeof name) == 0 && name.name)
        facts.formatName = QString::fromUtf8(name.name);
    return facts;
}

QStringList readableAudioPatterns()
{
    // libsndfile names one extension per format; these are the others the
    // same files are commonly saved under.
    const auto aliases = [](const QString &extension) -> QStringList {
        if (extension == QLatin1String("aiff"))
            return {QStringLiteral("aif"), QStringLiteral("aifc")};
        if (extension == QLatin1String("oga"))
            return {QStringLiteral("ogg"), QStringLiteral("opus")};
        if (extension == QLatin1String("au"))
            return {QStringLiteral("snd")};
        if (extension == QLatin1String("iff"))
            return {QStringLiteral("8svx"), QStringLiteral("svx")};
        if (extension == QLatin1String("sf"))
            return {QStringLiteral("ircam")};
        return {};
    };

    QStringList patterns;
    const auto add = [&patterns](const QString &extension) {
        const QString pattern = QStringLiteral("*.") + extension;
        if (!extension.isEmpty() && !patterns.contains(pattern))
            patterns << pattern;
    };
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int k = 0; k < count; ++k) {
        SF_FORMAT_INFO info = {};
        info.format = k;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension)
            continue;
        const int major = info.format & SF_FORMAT_TYPEMASK;
        if (major == SF_FORMAT_RAW || major == SF_FORMAT_MPEG)
            continue;
        const QString extension = QString::fromUtf8(info.extension).toLower();
        add(extension);
        for (const QString &alias : aliases(extension))
            add(alias);
    }
    return patterns;
}
