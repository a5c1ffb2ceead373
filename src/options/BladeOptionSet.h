#pragma once

#include <QMetaType>
#include <QtGlobal>
#include <initializer_list>

// The nine encoder options; each value is also its bit number in the set.
enum TBladeOption : quint8
{
    boAllowOverWrite = 0,
    boCRC = 1,
    boDeleteAfter = 2,
    boMono = 3,
    boPrivate = 4,
    boCopyRight = 5,
    boOriginal = 6,
    boCopy = 7,
    boQuitAfter = 8,
};

// A set of TBladeOption kept in two bytes, bit n standing for option n. QFlags
// would want the enum values to be masks and keeps an int, so the set is its own
// small class; bits 9 to 15 are always 0.
class BladeOptionSet
{
public:
    static constexpr quint16 AllBits = 0x01ff;

    constexpr BladeOptionSet() = default;
    constexpr BladeOptionSet(std::initializer_list<TBladeOption> options)
    {
        for (TBladeOption option : options)
            m_bits |= bit(option);
    }

    static constexpr BladeOptionSet fromBits(quint16 bits)
    {
        BladeOptionSet options;
        options.m_bits = bits & AllBits;
        return options;
    }
    constexpr quint16 bits() const { return m_bits; }

    constexpr bool contains(TBladeOption option) const { return (m_bits & bit(option)) != 0; }
    constexpr bool isEmpty() const { return m_bits == 0; }

    BladeOptionSet &include(TBladeOption option)
    {
        m_bits |= bit(option);
        return *this;
    }
    BladeOptionSet &operator<<(TBladeOption option) { return include(option); }

    friend constexpr bool operator==(BladeOptionSet a, BladeOptionSet b) { return a.m_bits == b.m_bits; }
    friend constexpr bool operator!=(BladeOptionSet a, BladeOptionSet b) { return a.m_bits != b.m_bits; }

private:
    static constexpr quint16 bit(TBladeOption option) { return quint16(1u << option) & AllBits; }

    quint16 m_bits = 0;
};

static_assert(sizeof(BladeOptionSet) == 2, "the option set is stored in two bytes");

Q_DECLARE_METATYPE(BladeOptionSet)
