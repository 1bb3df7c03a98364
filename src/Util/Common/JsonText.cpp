#include "Util/Common/JsonText.h"

#include <QSet>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cctype>

namespace util {
namespace JsonText {

namespace {

// Reads the string whose opening quote is at *pos; *pos ends behind its closing quote. False
// when the text ends inside it or an escape is broken.
bool readJsonString(const QByteArray &text, int *pos, QString *out)
{
    out->clear();
    int i = *pos + 1;
    int run = i; // start of the bytes not yet taken over
    const int size = text.size();
    while (i < size) {
        const char c = text.at(i);
        if (c == '"') {
            out->append(QString::fromUtf8(text.constData() + run, i - run));
            *pos = i + 1;
            return true;
        }
        if (c != '\\') {
            ++i;
            continue;
        }
        out->append(QString::fromUtf8(text.constData() + run, i - run));
        if (i + 1 >= size)
            return false;
        const char e = text.at(i + 1);
        i += 2;
        switch (e) {
        case 'b': out->append(QChar(0x8)); break;
        case 'f': out->append(QChar(0xc)); break;
        case 'n': out->append(QChar(0xa)); break;
        case 'r': out->append(QChar(0xd)); break;
        case 't': out->append(QChar(0x9)); break;
        case 'u': {
            const QByteArray digits = text.mid(i, 4);
            if (digits.size() < 4
                || !std::all_of(digits.begin(), digits.end(), [](char d) { return std::isxdigit(uchar(d)); }))
                return false;
            out->append(QChar(digits.toUShort(nullptr, 16)));
            i += 4;
            break;
        }
        default:
            // Any other escaped byte stands for itself, as Qt's parser reads it.
            out->append(QChar(uchar(e)));
            break;
        }
        run = i;
    }
    return false;
}

} // namespace

bool repeatsAName(const QByteArray &utf8)
{
    // Follows the text's nesting only; whether it is valid JSON is left to the parser. In an
    // object a string right after the brace or a comma is a member's name.
    struct Level
    {
        bool object = false;
        bool expectName = false;
        QSet<QString> names;
    };
    QVector<Level> levels;
    QString string;
    int pos = 0;
    while (pos < utf8.size()) {
        const char c = utf8.at(pos);
        switch (c) {
        case '"': {
            if (!readJsonString(utf8, &pos, &string))
                return false;
            if (!levels.isEmpty() && levels.last().object && levels.last().expectName) {
                Level &level = levels.last();
                level.expectName = false;
                if (level.names.contains(string))
                    return true;
                level.names.insert(string);
            }
            continue;
        }
        case '{':
        case '[': {
            Level level;
            level.object = c == '{';
            level.expectName = level.object;
            levels.append(level);
            break;
        }
        case '}':
        case ']':
            if (levels.isEmpty())
                return false;
            levels.removeLast();
            break;
        case ',':
            if (!levels.isEmpty() && levels.last().object)
                levels.last().expectName = true;
            break;
        default:
            break;
        }
        ++pos;
    }
    return false;
}

QJsonDocument read(const QByteArray &utf8)
{
    if (repeatsAName(utf8))
        return QJsonDocument();
    return QJsonDocument::fromJson(utf8);
}

} // namespace JsonText
} // namespace util
