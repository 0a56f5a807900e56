/*
 * Reads the garage's opening hours from text into per-weekday lists of open slots, and measures
 * how much of a job's time falls inside them. parse checks each comma-separated entry, spreads it
 * over its days, refuses overlaps and keeps a tidied text; openBetween turns the slots into
 * stamped intervals between two moments; secondsWithin and unionWithin clip work intervals against
 * those, counting overlapping work twice or once. openingHoursSetting picks the text from the
 * environment, then the settings file, then the standard hours.
 */
#include "workshop/board/OpeningHours.h"

#include "data/connection/ConnectionSettings.h"

#include <QRegularExpression>
#include <QTime>

#include <algorithm>

namespace workshop {

namespace {

// Monday first, as QDate::dayOfWeek counts.
const char* const kDayNames[] = {"", "seg", "ter", "qua", "qui", "sex", "sáb", "dom"};

// Case is ignored; "sab" without the accent is taken as Saturday as well. 0 means an unknown day.
int dayNumber(QString name)
{
    name = name.trimmed().toLower();
    if (name == QLatin1String("sab"))
        return 6;
    for (int d = 1; d <= 7; ++d)
        if (name == QString::fromUtf8(kDayNames[d]))
            return d;
    return 0;
}

QString clockText(int seconds)
{
    // Seconds since midnight as HH:MM: 30600 gives "08:30", 86400 gives "24:00".
    return QStringLiteral("%1:%2").arg(seconds / 3600, 2, 10, QLatin1Char('0')).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

OpeningHours OpeningHours::standard()
{
    // This literal always parses, so the optional is dereferenced directly.
    return *parse(QStringLiteral("seg-sab 08:00-18:00"));
}

std::optional<OpeningHours> OpeningHours::parse(const QString& text, QString* error)
{
    // A day, or two days joined by a hyphen, then the opening and closing times; \p{L} lets
    // accented names such as "sáb" match.
    static const QRegularExpression entry(QStringLiteral(
        R"(^\s*(\p{L}+)(?:\s*-\s*(\p{L}+))?\s+(\d{1,2}):(\d{2})\s*-\s*(\d{1,2}):(\d{2})\s*$)"));
    auto fail = [error](const QString& why) -> std::optional<OpeningHours> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    OpeningHours h;
    QStringList tidy;
    // An empty text, or one ending in a comma, yields an empty part that fails the match.
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString& part : parts) {
        const auto m = entry.match(part);
        if (!m.hasMatch())
            return fail(QStringLiteral("\"%1\" não é da forma \"seg-sab 08:00-18:00\"").arg(part.trimmed()));
        const int first = dayNumber(m.captured(1));
        const int last = m.captured(2).isEmpty() ? first : dayNumber(m.captured(2));
        if (first == 0 || last == 0)
            return fail(QStringLiteral("dia desconhecido em \"%1\" (dom, seg, ter, qua, qui, sex, sab)").arg(part.trimmed()));
        if (last < first)
            return fail(QStringLiteral("\"%1\": os dias vão de segunda a domingo").arg(part.trimmed()));
        const int oh = m.captured(3).toInt(), om = m.captured(4).toInt();
        const int ch = m.captured(5).toInt(), cm = m.captured(6).toInt();
        // 24:00 is accepted only as a closing time, which makes the slot end at 86400.
        const bool closesAtMidnight = ch == 24 && cm == 0;
        if (oh > 23 || om > 59 || (ch > 23 && !closesAtMidnight) || cm > 59)
            return fail(QStringLiteral("hora inválida em \"%1\"").arg(part.trimmed()));
        const Slot slot{oh * 3600 + om * 60, ch * 3600 + cm * 60};
        // A slot that would cross midnight, such as 22:00-02:00, is refused rather than split.
        if (slot.to <= slot.from)
            return fail(QStringLiteral("\"%1\": fecha antes de abrir").arg(part.trimmed()));
        // Overlap is strict, so 08:00-12:00 and 12:00-13:00 on the same day are both accepted.
        for (int d = first; d <= last; ++d) {
            for (const Slot& other : h.days[d])
                if (slot.from < other.to && other.from < slot.to)
                    return fail(QStringLiteral("\"%1\": horários que se sobrepõem").arg(part.trimmed()));
            h.days[d] << slot;
        }
        // The tidy text uses the canonical day names, so "SAB" comes back as "sáb".
        QString days = QString::fromUtf8(kDayNames[first]);
        if (last != first)
            days += QLatin1Char('-') + QString::fromUtf8(kDayNames[last]);
        tidy << days + QLatin1Char(' ') + clockText(slot.from) + QLatin1Char('-') + clockText(slot.to);
    }
    // Entries may be written in any order; sorting each day makes openBetween give its intervals
    // in order.
    for (QList<Slot>& day : h.days)
        std::sort(day.begin(), day.end(), [](const Slot& a, const Slot& b) { return a.from < b.from; });
    h.text = tidy.join(QStringLiteral(", "));
    return h;
}

std::vector<WorkInterval> OpeningHours::openBetween(qint64 from, qint64 to) const
{
    std::vector<WorkInterval> out;
    if (to <= from)
        return out;
    // Walks the calendar days from wallDate(from) until a day's midnight reaches to.
    for (QDate d = wallDate(from); d.isValid() && wallSeconds(d, QTime(0, 0)) < to; d = d.addDays(1)) {
        const qint64 midnight = wallSeconds(d, QTime(0, 0));
        for (const Slot& s : days[d.dayOfWeek()]) {
            // Each slot is clipped to the asked span: from Monday 10:00 against 08:00-18:00 gives
            // an interval starting at 10:00.
            const qint64 a = std::max(from, midnight + s.from);
            const qint64 b = std::min(to, midnight + s.to);
            if (a < b)
                out.push_back({a, b});
        }
    }
    return out;
}

qint64 secondsWithin(const std::vector<WorkInterval>& work, const std::vector<WorkInterval>& open)
{
    qint64 total = 0;
    for (const WorkInterval& w : work) {
        // The first open interval that ends after this one starts.
        auto it = std::upper_bound(open.begin(), open.end(), w.from,
                                   [](qint64 at, const WorkInterval& o) { return at < o.to; });
        // Open intervals are summed until one starts at or after the work ends: work 09:00-13:00
        // against 08:00-12:00 and 13:00-18:00 counts 3 hours.
        for (; it != open.end() && it->from < w.to; ++it)
            total += std::max<qint64>(0, std::min(w.to, it->to) - std::max(w.from, it->from));
    }
    return total;
}

qint64 unionWithin(std::vector<WorkInterval> work, const std::vector<WorkInterval>& open)
{
    // Sorted by start so that overlapping or touching intervals can be merged in one pass: 09-11
    // and 10-12 become 09-12, 3 hours rather than 4. Empty and backward intervals are dropped.
    std::sort(work.begin(), work.end(), [](const WorkInterval& a, const WorkInterval& b) { return a.from < b.from; });
    std::vector<WorkInterval> merged;
    for (const WorkInterval& w : work) {
        if (w.to <= w.from)
            continue;
        if (!merged.empty() && w.from <= merged.back().to)
            merged.back().to = std::max(merged.back().to, w.to);
        else
            merged.push_back(w);
    }
    return secondsWithin(merged, open);
}

std::optional<OpeningHours> openingHoursSetting(QString* error, QString* origin)
{
    QString text;
    QString from;
    // A variable that is set but blank still wins, and then gives the standard hours.
    if (qEnvironmentVariableIsSet("VANTOREL_OPENING_HOURS")) {
        text = qEnvironmentVariable("VANTOREL_OPENING_HOURS");
        from = QStringLiteral("ambiente VANTOREL_OPENING_HOURS");
    } else {
        const QString file = data::settingsFilePath();
        text = data::settingsFileValue(file, QStringLiteral("workshop/opening_hours"));
        from = QStringLiteral("arquivo ") + file;
    }
    if (text.trimmed().isEmpty()) {
        if (origin)
            *origin = QStringLiteral("padrão");
        return OpeningHours::standard();
    }
    if (origin)
        *origin = from;
    QString why;
    auto h = OpeningHours::parse(text, &why);
    // An invalid text returns nothing, with error naming where the text came from and why.
    if (!h && error)
        *error = QStringLiteral("horário de funcionamento inválido (%1): %2").arg(from, why);
    return h;
}

} // namespace workshop
