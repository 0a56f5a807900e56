/*
 * The painting rules of the board and the waiting list: a panel's strip colour and name, its
 * remaining time before the promised delivery, its status picture, and a waiting-list row's
 * colours with the name of the rule that gave them. The picture and the row colours both compare
 * one-letter codes exactly through isCode and run every rule in a fixed order, so the last rule
 * that applies overrides the earlier ones. Times are cut to whole seconds before they are compared
 * or subtracted, and an overdue delivery is written as the shared "ESGOTADO" text.
 */
#include "workshop/board/BoardRules.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace workshop {

namespace {

// Shared by DifHora and remainingTime, so an overdue day and a passed time of day read the same.
const QString kEsgotado = QStringLiteral("ESGOTADO");

// A time of day in whole seconds; no time at all counts as midnight.
QTime wholeSeconds(const QTime& time)
{
    // An invalid time becomes 00:00:00, so a missing promised time counts as midnight; a valid
    // time loses its milliseconds, so 10:00:00.900 equals 10:00:00.
    if (!time.isValid())
        return QTime(0, 0);
    return QTime(time.hour(), time.minute(), time.second());
}

struct PictureRule
{
    enum class Field { Status, Kind, Warranty };
    Field field;
    char16_t code;
    const char* file;
};

// The order is the precedence: a later matching rule replaces an earlier one. With status 'I' and
// osgarantia 'S' the panel shows EmGarantia.png if that file exists, else EmInspecao.png; a Kind
// 'B' rule, being last, outranks all the others.
constexpr std::array<PictureRule, 7> kPictureRules{{
    {PictureRule::Field::Status, u'I', "EmInspecao.png"},
    {PictureRule::Field::Status, u'A', "Aprovado.png"},
    {PictureRule::Field::Status, u'P', "AguardandoPeca.png"},
    {PictureRule::Field::Status, u'O', "AguardandoAprovacao.png"},
    {PictureRule::Field::Kind, u'O', "EmOrcamento.png"},
    {PictureRule::Field::Warranty, u'S', "EmGarantia.png"},
    {PictureRule::Field::Kind, u'B', "EmBonificacao.png"},
}};

// Exact comparison with a one-letter code: "I" matches, "i" and "I " do not.
bool isCode(const QString& value, char16_t code)
{
    // Used by both the picture rules and the row colour rules, so neither accepts lower case or
    // padded codes.
    return value.size() == 1 && value.at(0).unicode() == code;
}

} // namespace

quint32 stripColour(Strip strip)
{
    switch (strip) {
    case Strip::Green:
        return kStripGreen;
    case Strip::Orange:
        return kStripOrange;
    case Strip::Red:
        return kStripRed;
    }
    // Reached only by a value outside the three enumerators, which is then painted red.
    return kStripRed;
}

QString stripName(Strip strip)
{
    switch (strip) {
    case Strip::Green:
        return QStringLiteral("green");
    case Strip::Orange:
        return QStringLiteral("orange");
    case Strip::Red:
        return QStringLiteral("red");
    }
    return QStringLiteral("red");
}

QString DifHora(const QTime& inicio, const QTime& fim, const QString& longTimeFormat)
{
    const QTime from = wholeSeconds(inicio);
    const QTime to = wholeSeconds(fim);
    // Compared as times, never as formatted texts: with "h:mm:ss AP" the
    // text "9:00:00 AM" sorts after "10:00:00 AM".
    if (from > to)
        return kEsgotado;
    // from is not after to here, so secsTo is zero or positive: 07:20:15 to 10:00:00 gives 9585
    // seconds, written "02:39:45" in "HH:mm:ss"; equal times give "00:00:00".
    return QTime(0, 0).addSecs(from.secsTo(to)).toString(longTimeFormat);
}

RemainingTime remainingTime(const QDate& promisedDate, const QTime& promisedTime,
                            const QDateTime& now, const QString& longTimeFormat)
{
    const QDate today = now.date();
    // No promised date counts as today, so the time of day decides.
    const QDate promisedDay = promisedDate.isValid() ? promisedDate : today;

    if (promisedDay > today)
        return RemainingTime{Strip::Green, false, QString()};
    if (promisedDay < today)
        return RemainingTime{Strip::Red, true, kEsgotado};

    const QTime current = wholeSeconds(now.time());
    const QTime promised = wholeSeconds(promisedTime);
    // From the promised second on the strip is red: at exactly that second DifHora still gives a
    // zero time, and after it "ESGOTADO".
    const Strip strip = current < promised ? Strip::Orange : Strip::Red;
    return RemainingTime{strip, true, DifHora(current, promised, longTimeFormat)};
}

QString statusPictureFile(const QString& status, const QString& tipopedido,
                          const QString& osgarantia, const QString& folder,
                          const std::function<bool(const QString&)>& fileExists)
{
    const QDir dir(folder);
    QString chosen;
    for (const PictureRule& rule : kPictureRules) {
        // The switch covers every Field, so value is always set before it is read.
        const QString* value = nullptr;
        switch (rule.field) {
        case PictureRule::Field::Status:
            value = &status;
            break;
        case PictureRule::Field::Kind:
            value = &tipopedido;
            break;
        case PictureRule::Field::Warranty:
            value = &osgarantia;
            break;
        }
        if (!isCode(*value, rule.code))
            continue;
        const QString path = dir.filePath(QLatin1String(rule.file));
        // Without a callback the disk is checked for each matching rule, at every call.
        const bool exists = fileExists ? fileExists(path) : QFileInfo::exists(path);
        // No break: the loop goes on through all seven rules so that a later match with an
        // existing file can replace this one.
        if (exists)
            chosen = path;
    }
    return chosen;
}

RowColours waitingListColours(const QString& status, const QString& dtfatura,
                              const QString& tipopedido, const QString& osgarantia)
{
    constexpr quint32 black = 0x000000;
    constexpr quint32 white = 0xFFFFFF;
    constexpr quint32 yellow = 0xFFFF00;

    RowColours colours;
    // Each call overwrites the whole result, so the last rule that applies decides both colours
    // and the rule number; with none, rule stays 0.
    auto apply = [&colours](int rule, quint32 background, quint32 text) {
        colours = RowColours{rule, background, text};
    };

    if (isCode(status, u'I'))
        apply(1, 0x800080, yellow);
    if (isCode(status, u'A'))
        apply(2, 0xC0DCC0, black);
    // Any non-empty invoice date applies here, not a code; a status 'E' row that is also invoiced
    // still ends on rule 4, which comes after.
    if (!dtfatura.isEmpty())
        apply(3, 0x008000, white);
    if (isCode(status, u'E'))
        apply(4, 0x00D7D7, black);
    if (isCode(status, u'P'))
        apply(5, 0x808080, white);
    if (isCode(status, u'O'))
        apply(6, 0x0000FF, white);
    if (isCode(tipopedido, u'O'))
        apply(7, 0x800000, white);
    if (isCode(osgarantia, u'S'))
        apply(8, yellow, black);
    if (isCode(tipopedido, u'B'))
        apply(9, black, white);
    if (isCode(status, u'R'))
        apply(10, 0xFF7D7D, black);
    return colours;
}

// The numbers match the order of the rules in waitingListColours.
QString waitingListRuleName(int rule)
{
    switch (rule) {
    case 1:
        return QStringLiteral("inspection");
    case 2:
        return QStringLiteral("approved");
    case 3:
        return QStringLiteral("invoiced");
    case 4:
        return QStringLiteral("delivered");
    case 5:
        return QStringLiteral("awaiting-parts");
    case 6:
        return QStringLiteral("on-hold");
    case 7:
        return QStringLiteral("estimate-kind");
    case 8:
        return QStringLiteral("warranty");
    case 9:
        return QStringLiteral("bonus");
    case 10:
        return QStringLiteral("awaiting-pickup");
    default:
        return QStringLiteral("none");
    }
}

} // namespace workshop
