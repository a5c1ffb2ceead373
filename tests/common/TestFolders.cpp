#include "TestFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace TestFolders {

RawNamedFile::RawNamedFile(const QString &folder, const QByteArray &name, const QByteArray &contents)
    : m_path(QFile::encodeName(folder) + '/' + name)
{
    const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    const bool written = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    m_written = ::close(fd) == 0 && written;
}

RawNamedFile::~RawNamedFile()
{
    ::unlink(m_path.constData());
}

bool RawNamedFile::exists() const
{
    struct stat st;
    return ::stat(m_path.constData(), &st) == 0;
}

QByteArray fileBytes(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool makeTree(const QString &root, const QStringList &entries)
{
    QDir dir(root);
    for (const QString &entry : entries) {
        const qsizetype arrow = entry.indexOf(QLatin1String(" -> "));
        if (arrow >= 0) {
            const QString link = root + QLatin1Char('/') + entry.left(arrow);
            QString target = entry.mid(arrow + 4);
            target = target.startsWith(QLatin1Char('!')) ? root + QLatin1String("/nowhere/") + target.mid(1)
                                                         : root + QLatin1Char('/') + target;
            if (!dir.mkpath(QFileInfo(link).absolutePath()) || !QFile::link(target, link)) {
                qWarning() << "cannot make link" << link;
                return false;
            }
        } else if (entry.endsWith(QLatin1Char('/'))) {
            if (!dir.mkpath(entry)) {
                qWarning() << "cannot make folder" << entry;
                return false;
            }
        } else {
            const QString path = root + QLatin1Char('/') + entry;
            QFile file(path);
            if (!dir.mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly)) {
                qWarning() << "cannot make file" << path;
                return false;
            }
        }
    }
    return true;
}

QStringList relative(const QString &root, const QStringList &paths)
{
    const QString prefix = root + QLatin1Char('/');
    QStringList result;
    result.reserve(paths.size());
    for (const QString &path : paths)
        result << (path.startsWith(prefix) ? path.mid(prefix.size()) : path);
    return result;
}

namespace {

constexpr unsigned bypassBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_LEASE);

bool capabilities(__user_cap_data_struct (&data)[2], bool set)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

ObeyPermissions::ObeyPermissions()
{
    if (geteuid() != 0) {
        m_ok = true;
        return;
    }
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data, false))
        return;
    m_saved = data[0].effective & bypassBits;
    data[0].effective &= ~bypassBits;
    m_ok = capabilities(data, true);
    m_dropped = m_ok;
}

ObeyPermissions::~ObeyPermissions()
{
    if (!m_dropped)
        return;
    __user_cap_data_struct data[2] = {};
    if (capabilities(data, false)) {
        data[0].effective |= m_saved;
        capabilities(data, true);
    }
}

TrashHome::TrashHome()
    : m_oldHome(qgetenv("HOME")), m_oldDataHome(qgetenv("XDG_DATA_HOME")), m_hadHome(qEnvironmentVariableIsSet("HOME")),
      m_hadDataHome(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
{
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("home")) ||
        !QDir(m_dir.path()).mkpath(QStringLiteral("data"))) {
        qWarning("TrashHome: no temporary folder");
        return;
    }
    qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
}

TrashHome::~TrashHome()
{
    if (m_hadHome)
        qputenv("HOME", m_oldHome);
    else
        qunsetenv("HOME");
    if (m_hadDataHome)
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
}

QStringList TrashHome::trashedNames() const
{
    return QDir(trashFiles()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

bool TrashHome::breakTrash() const
{
    QFile file(trash());
    return file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0;
}

FileSizeLimit::FileSizeLimit(quint64 bytes)
{
    struct rlimit limit = {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_before = limit.rlim_cur;
    m_signal = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit = {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_before);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_signal);
}

} // namespace TestFolders
