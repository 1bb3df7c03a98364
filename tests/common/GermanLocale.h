#pragma once

#include <QByteArray>

// Switches the process to a German locale (decimal comma) for the lifetime of the object and
// back to "C" afterwards. When the machine has no German locale one is compiled once per
// process into a temporary folder with localedef; when that is impossible too, isActive() is
// false and the caller skips its check.
class GermanLocale
{
public:
    GermanLocale();
    ~GermanLocale();

    bool isActive() const { return m_active; }

private:
    bool m_active = false;
    bool m_setLocPath = false;
    bool m_hadLocPath = false;
    QByteArray m_oldLocPath;
};
