#include "settings/WindowPlacement.h"

#include <QStringList>

#include <array>

namespace {

QString fourNumbers(int a, int b, int c, int d)
{
    return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

// The numbers of a position text, separated by commas or blanks; a number
// that is missing or not a number takes its default.
std::array<int, 4> storedNumbers(const QString &text, const std::array<int, 4> &defaults)
{
    static const QList<QChar> separators = {QLatin1Char(','), QLatin1Char(' ')};
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (separators.contains(c)) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    std::array<int, 4> numbers = defaults;
    for (int i = 0; i < 4 && i < words.size(); ++i)
        numbers[size_t(i)] = storedInteger(words.at(i), defaults[size_t(i)]);
    return numbers;
}

// A value under the current screen's name first, then under the plain name.
std::optional<QString> sizedValue(const SettingsValues &values, const QString &name, QSize screen)
{
    const auto sized = values.constFind(name + screenSizeSuffix(screen));
    if (sized != values.constEnd())
        return *sized;
    const auto plain = values.constFind(name);
    if (plain != values.constEnd())
        return *plain;
    return std::nullopt;
}

} // namespace

QString screenSizeSuffix(QSize screen)
{
    return QStringLiteral("(%1x%2)").arg(screen.width()).arg(screen.height());
}

int showCmdOf(ShowState state)
{
    switch (state) {
    case ShowState::Minimized:
        return 2;
    case ShowState::Maximized:
        return 3;
    case ShowState::Normal:
        break;
    }
    return 1;
}

ShowState showStateOfCmd(int showCmd)
{
    switch (showCmd) {
    case 2:
    case 6:
    case 7:
        return ShowState::Minimized;
    case 3:
        return ShowState::Maximized;
    default:
        return ShowState::Normal;
    }
}

int storedInteger(const QString &text, int defaultValue)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : defaultValue;
}

QList<std::pair<QString, QString>> placementValues(const WindowPlacement &placement, int pixelsPerInch, QSize screen,
                                                   bool visible)
{
    using namespace PlacementNames;
    const QString suffix = screenSizeSuffix(screen);
    const QString minMax = fourNumbers(placement.minPosition.x(), placement.minPosition.y(), placement.maxPosition.x(),
                                       placement.maxPosition.y());
    const PlacementRect &r = placement.normalRect;
    const QString norm = fourNumbers(r.left, r.top, r.right, r.bottom);
    return {
        {Flags, QString::number(placement.flags)},
        {ShowCmd, QString::number(showCmdOf(placement.showState))},
        {PixelsPerInch, QString::number(pixelsPerInch)},
        {MinMaxPos + suffix, minMax},
        {MinMaxPos, minMax},
        {NormPos + suffix, norm},
        {NormPos, norm},
        {Visible, visible ? QStringLiteral("1") : QStringLiteral("0")},
    };
}

ShowState storedShowState(const SettingsValues &values)
{
    return showStateOfCmd(storedInteger(values.value(PlacementNames::ShowCmd), 0));
}

std::optional<WindowPlacement> storedPosition(const SettingsValues &values, const WindowPlacement &current,
                                              int pixelsPerInch, QSize screen, bool resizable)
{
    using namespace PlacementNames;
    const std::optional<QString> minMax = sizedValue(values, MinMaxPos, screen);
    const std::optional<QString> norm = sizedValue(values, NormPos, screen);
    if (!minMax && !norm)
        return std::nullopt;
    // Positions kept at another screen resolution would land elsewhere.
    if (storedInteger(values.value(PixelsPerInch), pixelsPerInch) != pixelsPerInch)
        return std::nullopt;

    WindowPlacement placement = current;
    placement.flags = storedInteger(values.value(Flags), current.flags);
    if (minMax) {
        const auto n = storedNumbers(*minMax, {0, 0, 0, 0});
        placement.minPosition = QPoint(n[0], n[1]);
        placement.maxPosition = QPoint(n[2], n[3]);
    }
    if (norm) {
        const PlacementRect &c = current.normalRect;
        const auto n = storedNumbers(*norm, {c.left, c.top, c.right, c.bottom});
        placement.normalRect = {n[0], n[1], n[2], n[3]};
    }
    if (!resizable) {
        PlacementRect &r = placement.normalRect;
        r.right = r.left + current.normalRect.width();
        r.bottom = r.top + current.normalRect.height();
    }
    if (placement.normalRect.left >= placement.normalRect.right)
        return std::nullopt;
    return placement;
}
