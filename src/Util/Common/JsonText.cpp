#include "Util/Common/JsonText.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cctype>

namespace util {
namespace JsonText {

namespace {

// Reads the string whose opening quote is at *pos; *pos ends behind its closing quote. False
// when the text ends inside it or an escape is broken (Qt's parser refuses both).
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

// A member that a later member of its object names again: [start, comma) is the member,
// (comma, end) what lies between its comma and the next member's name.
struct Drop
{
    int start;
    int comma;
    int end;
};

enum class Scan { Complete, BrokenString, TooDeep };

// Finds the members to drop. Follows the text's nesting only; whether it is valid JSON is left
// to Qt's parser. In an object a string right after the brace or a comma is a member's name.
// Stops where Qt's parser would stop at the latest: at a broken string or beyond its nesting.
Scan findDrops(const QByteArray &text, QVector<Drop> *drops, int *stop)
{
    struct Member
    {
        int start;
        int comma;
    };
    struct Level
    {
        bool object = false;
        bool expectName = false;
        QHash<QString, int> names; // the index of the last member of each name
        QVector<Member> members;
    };
    QVector<Level> levels;
    QString name;
    int pos = 0;
    while (pos < text.size()) {
        const char c = text.at(pos);
        switch (c) {
        case '"': {
            const int start = pos;
            if (!readJsonString(text, &pos, &name)) {
                *stop = start;
                return Scan::BrokenString;
            }
            if (levels.isEmpty() || !levels.last().object || !levels.last().expectName)
                continue;
            Level &level = levels.last();
            level.expectName = false;
            const int index = level.members.size();
            level.members.append(Member{start, -1});
            const auto earlier = level.names.find(name);
            if (earlier == level.names.end()) {
                level.names.insert(name, index);
                continue;
            }
            // A later name follows only behind a comma, so the earlier member has its comma.
            drops->append(Drop{level.members.at(*earlier).start, level.members.at(*earlier).comma,
                               level.members.at(*earlier + 1).start});
            *earlier = index;
            continue;
        }
        case '{':
        case '[': {
            if (levels.size() == kMaxDepth) {
                *stop = pos;
                return Scan::TooDeep;
            }
            Level level;
            level.object = c == '{';
            level.expectName = level.object;
            levels.append(level);
            break;
        }
        case '}':
        case ']':
            if (!levels.isEmpty())
                levels.removeLast();
            break;
        case ',':
            if (!levels.isEmpty() && levels.last().object) {
                Level &level = levels.last();
                level.expectName = true;
                if (!level.members.isEmpty() && level.members.last().comma < 0)
                    level.members.last().comma = pos;
            }
            break;
        default:
            break;
        }
        ++pos;
    }
    return Scan::Complete;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Copies text[from, to) into out without the drops from *next on that start there; each dropped
// member goes to members, itself without the drops inside it. False when the drops do not nest
// as members of one text do (the text is then no JSON).
bool cut(const QByteArray &text, const QVector<Drop> &drops, int *next, int from, int to, QByteArray *out,
         QVector<QPair<int, QByteArray>> *members)
{
    int pos = from;
    while (*next < drops.size() && drops.at(*next).start < to) {
        const Drop drop = drops.at((*next)++);
        if (drop.start < pos || drop.end > to)
            return false;
        out->append(text.constData() + pos, drop.start - pos);
        QByteArray member;
        if (!cut(text, drops, next, drop.start, drop.comma, &member, members))
            return false;
        members->append(qMakePair(drop.start, member));
        pos = drop.end;
    }
    out->append(text.constData() + pos, to - pos);
    return true;
}

QJsonDocument refuse(QJsonParseError *error, QJsonParseError::ParseError code, int offset)
{
    if (error) {
        error->error = code;
        error->offset = offset;
    }
    return QJsonDocument();
}

} // namespace

QJsonDocument read(const QByteArray &utf8, QJsonParseError *error)
{
    QVector<Drop> drops;
    int stop = 0;
    switch (findDrops(utf8, &drops, &stop)) {
    case Scan::TooDeep:
        // Where Qt's parser reports it: behind the bracket one level too deep.
        return refuse(error, QJsonParseError::DeepNesting, stop + 1);
    case Scan::BrokenString:
        // Qt's parser gets no further than this string either; its error says which.
        return drops.isEmpty() ? QJsonDocument::fromJson(utf8, error)
                               : refuse(error, QJsonParseError::UnterminatedString, stop);
    case Scan::Complete:
        break;
    }
    if (drops.isEmpty())
        return QJsonDocument::fromJson(utf8, error);

    // Qt reads the text without the dropped members as it reads the whole text, provided each
    // of them is a member on its own (the dropped text then held valid JSON where it lay).
    std::sort(drops.begin(), drops.end(), [](const Drop &a, const Drop &b) { return a.start < b.start; });
    for (const Drop &drop : qAsConst(drops)) {
        for (int i = drop.comma + 1; i < drop.end; ++i) {
            if (!isSpace(utf8.at(i)))
                return refuse(error, QJsonParseError::IllegalValue, i);
        }
    }
    QByteArray kept;
    kept.reserve(utf8.size());
    QVector<QPair<int, QByteArray>> members;
    int next = 0;
    if (!cut(utf8, drops, &next, 0, utf8.size(), &kept, &members))
        return refuse(error, QJsonParseError::IllegalValue, 0);
    for (const auto &member : qAsConst(members)) {
        QJsonParseError memberError;
        if (QJsonDocument::fromJson('{' + member.second + '}', &memberError).isNull())
            return refuse(error, memberError.error, member.first);
    }
    return QJsonDocument::fromJson(kept, error);
}

} // namespace JsonText
} // namespace util
