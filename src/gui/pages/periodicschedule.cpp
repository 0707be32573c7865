#include "gui/pages/periodicschedule.h"

#include "gui/pages/delegates.h"

#include "core/pages/common.h"
#include "core/pages/kirog.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimeEdit>

namespace kiro::gui {

PeriodicSchedule::PeriodicSchedule(PeriodicTimes times, bool rounded, std::array<int, 3> digits, QWidget *parent)
    : m_times(times)
    , m_rounded(rounded)
    , m_date(new QDateEdit(parent))
    , m_time(new QTimeEdit(parent))
{
    m_date->setCalendarPopup(true);
    m_time->setDisplayFormat(QStringLiteral("HH.mm"));
    const int max[3] = {MaxIntervalDays, MaxIntervalHours, MaxIntervalMinutes};
    for (int i = 0; i < 3; ++i) {
        auto *e = new QLineEdit(parent);
        const int zero = e->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        if (m_rounded) {
            e->setMaxLength(digits[size_t(i)]);
            e->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("\\s*\\d{0,%1}\\s*").arg(digits[size_t(i)])), e));
            e->setMaximumWidth(zero * (digits[size_t(i)] + 2) + 8);
            QObject::connect(e, &QLineEdit::editingFinished, e, [this] { normalise(); });
        } else {
            e->setMaximumWidth(zero * 6);
            AttachClamp(e, 0, max[i]);
        }
        m_boxes[size_t(i)] = e;
    }
}

PeriodicSchedule::~PeriodicSchedule()
{
    // The boxes end their editing when they lose the focus on the way out.
    for (QLineEdit *e : m_boxes)
        QObject::disconnect(e, &QLineEdit::editingFinished, nullptr, nullptr);
}

void PeriodicSchedule::load(TDateTime firstDate, TDateTime firstTime, qint32 firstSeconds, quint32 interval)
{
    if (m_times == PeriodicTimes::UnixSeconds) {
        m_date->setDate(FirstReportDate(firstSeconds));
        m_time->setTime(FirstReportTime(firstSeconds));
    } else {
        m_loadedDate = DateOfDateTime(firstDate);
        m_loadedTime = TimeOfDateTime(firstTime);
        m_date->setDate(m_loadedDate);
        m_time->setTime(m_loadedTime);
    }
    const Interval i = SplitInterval(interval);
    days()->setText(QString::number(i.days));
    hours()->setText(QString::number(i.hours));
    minutes()->setText(QString::number(i.minutes));
}

void PeriodicSchedule::store(TDateTime &firstDate, TDateTime &firstTime, qint32 &firstSeconds, quint32 &interval)
{
    normalise();
    if (m_times == PeriodicTimes::UnixSeconds) {
        firstSeconds = FirstReportSeconds(m_date->date(), m_time->time());
    } else {
        // The first date and time change only when the installer changed them.
        if (m_date->date() != m_loadedDate)
            firstDate = WithDate(firstDate, m_date->date());
        if (m_time->time() != m_loadedTime)
            firstTime = WithTime(firstTime, m_time->time());
    }
    interval = JoinInterval(days()->text(), hours()->text(), minutes()->text());
}

void PeriodicSchedule::normalise()
{
    // Setting the texts below ends the editing of the boxes again.
    if (!m_rounded || m_normalising)
        return;
    m_normalising = true;
    const Interval i = NormaliseInterval(days()->text(), hours()->text(), minutes()->text());
    days()->setText(QString::number(i.days));
    hours()->setText(QString::number(i.hours));
    minutes()->setText(QString::number(i.minutes));
    m_normalising = false;
}

} // namespace kiro::gui
