#include "measurement/MeasurementFamilyClaims.h"

#include <QDir>
#include <QHash>

#include <condition_variable>
#include <mutex>

namespace MeasurementFamilyClaims {

namespace {

struct State
{
    int saving = 0;       // saves writing the name now
    uint64_t saves = 0;   // saves of the name ever begun
    bool upload = false;  // an upload of it goes on
    bool placing = false; // that upload puts its files in place
    bool move = false;
};

std::mutex mutex;
std::condition_variable placed;
// Entries stay while a writer has the name; saves counted for an upload outlive none: an
// upload's claim keeps its entry.
QHash<QString, State> states;

QString keyOf(const QString &folder, const QString &name)
{
    return QDir::cleanPath(folder) + QLatin1Char('/') + name.toCaseFolded();
}

void forgetIfIdle(const QString &key)
{
    auto it = states.find(key);
    if (it != states.end() && it->saving == 0 && !it->upload && !it->move)
        states.erase(it);
}

} // namespace

Claim &Claim::operator=(Claim &&other) noexcept
{
    if (this != &other) {
        release();
        m_key = std::move(other.m_key);
        m_writer = other.m_writer;
        m_saves = other.m_saves;
        other.m_key.clear();
    }
    return *this;
}

void Claim::release()
{
    if (m_key.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        State &state = states[m_key];
        switch (m_writer) {
        case Writer::Save: --state.saving; break;
        case Writer::Upload: state.upload = false; break;
        case Writer::Move: state.move = false; break;
        }
        forgetIfIdle(m_key);
    }
    m_key.clear();
}

bool Claim::placeUnlessSaved(const std::function<void()> &place) const
{
    if (m_key.isEmpty() || m_writer != Writer::Upload)
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        State &state = states[m_key];
        if (state.saving > 0 || state.saves != m_saves)
            return false;
        state.placing = true;
    }
    place();
    {
        std::lock_guard<std::mutex> lock(mutex);
        states[m_key].placing = false;
    }
    placed.notify_all();
    return true;
}

Claim claim(Writer writer, const QString &folder, const QString &name)
{
    Claim out;
    const QString key = keyOf(folder, name);
    std::unique_lock<std::mutex> lock(mutex);
    State &state = states[key];
    switch (writer) {
    case Writer::Save:
        // The user's save waits only for the few renames of an upload's placing.
        placed.wait(lock, [&key] { return !states[key].placing; });
        ++states[key].saving;
        ++states[key].saves;
        break;
    case Writer::Upload:
    case Writer::Move:
        // One of them at a time, and neither while a save writes the name.
        if (state.saving > 0 || state.upload || state.move) {
            forgetIfIdle(key);
            return out;
        }
        (writer == Writer::Upload ? state.upload : state.move) = true;
        out.m_saves = state.saves;
        break;
    }
    out.m_key = key;
    out.m_writer = writer;
    return out;
}

} // namespace MeasurementFamilyClaims
