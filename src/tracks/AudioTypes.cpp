#include "tracks/AudioTypes.h"

namespace AudioTypes {

const std::vector<Format> &formats()
{
    static const std::vector<Format> table = {
        // WAV, WAVEX, RF64
        {Id::Wav, {QStringLiteral("audio/x-wav")}, QStringLiteral("WAV Files (*.wav)"), {QStringLiteral("*.WAV")}},
        // AIFF and AIFF-C
        {Id::Aiff,
         {QStringLiteral("audio/x-aiff"), QStringLiteral("audio/x-aifc")},
         QStringLiteral("AIF Files (*.aif *.aif?)"),
         {QStringLiteral("*.AIF")}},
        {Id::Flac, {QStringLiteral("audio/flac")}, QStringLiteral("FLAC Files (*.flac)"), {QStringLiteral("*.FLAC")}},
        // Ogg Vorbis and Opus
        {Id::Ogg,
         {QStringLiteral("audio/ogg")},
         QStringLiteral("Ogg Vorbis and Opus Files (*.ogg *.oga *.opus)"),
         {QStringLiteral("*.OGG"), QStringLiteral("*.OGA"), QStringLiteral("*.OPUS")}},
        // AU/SND
        {Id::Au, {QStringLiteral("audio/basic")}, QString(), {}},
        // Creative VOC
        {Id::Voc, {QStringLiteral("audio/x-voc")}, QString(), {}},
        // FastTracker 2 instrument
        {Id::Xi, {QStringLiteral("audio/x-xi")}, QString(), {}},
    };
    return table;
}

const Format &format(Id id)
{
    for (const Format &format : formats()) {
        if (format.id == id)
            return format;
    }
    Q_UNREACHABLE();
}

const QStringList &unreadSubtypes()
{
    static const QStringList types = {QStringLiteral("audio/x-speex+ogg"), QStringLiteral("audio/x-flac+ogg")};
    return types;
}

bool isUnreadSubtype(const QMimeType &type)
{
    for (const QString &name : unreadSubtypes()) {
        if (type.inherits(name))
            return true;
    }
    return false;
}

bool isEncoderAudio(const QMimeType &type)
{
    if (isUnreadSubtype(type))
        return false;
    for (const Format &format : formats()) {
        for (const QString &name : format.mimeTypes) {
            if (type.inherits(name))
                return true;
        }
    }
    return false;
}

const QStringList &extensionsWithoutType()
{
    static const QStringList extensions = {
        QStringLiteral("w64"),  QStringLiteral("rf64"),  QStringLiteral("caf"),   QStringLiteral("sd2"),
        QStringLiteral("paf"),  QStringLiteral("svx"),   QStringLiteral("8svx"),  QStringLiteral("sph"),
        QStringLiteral("nist"), QStringLiteral("ircam"), QStringLiteral("sf"),    QStringLiteral("mat4"),
        QStringLiteral("mat5"), QStringLiteral("pvf"),   QStringLiteral("htk"),   QStringLiteral("avr"),
        QStringLiteral("wve"),  QStringLiteral("sds"),   QStringLiteral("mpc2k"),
    };
    return extensions;
}

} // namespace AudioTypes
