#include "encoder/LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

struct LoudnessMeter::State
{
    ebur128_state *ebur128 = nullptr;
    ~State()
    {
        if (ebur128)
            ebur128_destroy(&ebur128);
    }
};

namespace {

constexpr double NoLoudness = -std::numeric_limits<double>::infinity();

// The largest sample peak of the state's channels.
double samplePeak(ebur128_state *state)
{
    double peak = 0.0;
    for (unsigned channel = 0; channel < state->channels; ++channel) {
        double value = 0.0;
        if (ebur128_sample_peak(state, channel, &value) == EBUR128_SUCCESS)
            peak = std::max(peak, value);
    }
    return peak;
}

} // namespace

LoudnessMeter::LoudnessMeter(int channels, int sampleRate)
{
    if (channels < 1 || channels > 2 || sampleRate <= 0)
        return;
    ebur128_state *state = ebur128_init(unsigned(channels), static_cast<unsigned long>(sampleRate),
                                        EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    if (!state)
        return;
    m_state = std::make_unique<State>();
    m_state->ebur128 = state;
}

LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::add(const qint16 *samples, qint64 frames)
{
    if (!m_state || m_finished || frames <= 0)
        return m_state != nullptr;
    if (ebur128_add_frames_short(m_state->ebur128, samples, size_t(frames)) == EBUR128_SUCCESS)
        return true;
    m_state.reset();
    return false;
}

void LoudnessMeter::finish()
{
    if (!m_state || m_finished)
        return;
    m_finished = true;
    m_peak = samplePeak(m_state->ebur128);
    // Changing the parameters reallocates the audio window for one channel
    // at the lowest rate libebur128 takes, and keeps the measured blocks;
    // the peaks it resets were read above. Refused, the meter keeps its
    // window, which costs memory only.
    ebur128_change_parameters(m_state->ebur128, 1, 16);
}

double LoudnessMeter::integratedLufs() const
{
    double lufs = NoLoudness;
    if (!m_state || ebur128_loudness_global(m_state->ebur128, &lufs) != EBUR128_SUCCESS)
        return NoLoudness;
    return lufs;
}

double LoudnessMeter::peak() const
{
    if (m_finished || !m_state)
        return m_peak;
    return samplePeak(m_state->ebur128);
}

double LoudnessMeter::integratedLufs(const std::vector<std::shared_ptr<const LoudnessMeter>> &meters)
{
    std::vector<ebur128_state *> states;
    states.reserve(meters.size());
    for (const auto &meter : meters) {
        if (meter && meter->m_state)
            states.push_back(meter->m_state->ebur128);
    }
    double lufs = NoLoudness;
    if (states.empty() || ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS)
        return NoLoudness;
    return lufs;
}
