#pragma once

#include <QString>

// One entry of the language list.
struct LanguageItem
{
    QString languageName;
    QString languageFileName;
    bool isSelected = false;
};
