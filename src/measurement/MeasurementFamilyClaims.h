#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Which of the program's writers has a measurement's name in a folder, so that none of them
// splits or mixes a family another one writes: a save, an upload of the PC, the move to the
// stick. Names are compared without letter case, as a FAT stick holds them. Any thread.
//
// - A save always gets its name: the user's recording is never refused for the PC's sake. It
//   waits only while an upload puts its files in place (a few renames).
// - An upload gets the name only while no save writes it and the move does not take it, and
//   puts its files in place only when no save has written the name since the upload began.
// - The move takes a family only while no save writes it and no upload of it goes on.
namespace MeasurementFamilyClaims {

enum class Writer { Save, Upload, Move };

// Holds a name until released or destroyed; an empty claim holds nothing.
class Claim
{
public:
    Claim() = default;
    ~Claim() { release(); }
    Claim(Claim &&other) noexcept { *this = std::move(other); }
    Claim &operator=(Claim &&other) noexcept;
    Claim(const Claim &) = delete;
    Claim &operator=(const Claim &) = delete;

    bool held() const { return !m_key.isEmpty(); }
    explicit operator bool() const { return held(); }
    void release();

    // Upload claims: runs place while no save can begin on the name, unless a save has taken
    // the name since this claim was made (or takes it now); false then, and place does not run.
    bool placeUnlessSaved(const std::function<void()> &place) const;

private:
    friend Claim claim(Writer, const QString &, const QString &);
    QString m_key;
    Writer m_writer = Writer::Save;
    uint64_t m_saves = 0; // the saves of the name counted when an upload claimed it
};

// folder is a host path; name the family's name without extension. An empty claim when the
// writer may not have it now (never for a save).
Claim claim(Writer writer, const QString &folder, const QString &name);

} // namespace MeasurementFamilyClaims
