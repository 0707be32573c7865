#pragma once
// The schedule of a periodic message or test report, shared by the SMS and
// communicator pages: the first date and time, and the interval in days,
// hours and minutes. The model decides how the boxes behave:
//  - how it keeps the first time (PeriodicTimes): two day counts, of which
//    only an edited part is stored back, or the Unix seconds of the
//    wall-clock reading (seconds dropped);
//  - its interval rule: rounded to whole multiples of 5 minutes from 30
//    when a box is left and when stored (the boxes take digits only), or
//    each box held to its range while typing.
//
//     PeriodicSchedule s(model.periodicTimes, rounded, {3, 2, 2}, group);
//     s.load(o.SMSDataPrimo, o.SMSOraPrimo, o.SMSDataOraPrimo, o.SMSIntervallo);
//     s.store(o.SMSDataPrimo, o.SMSOraPrimo, o.SMSDataOraPrimo, o.SMSIntervallo);

#include "core/model/image.h"

#include <QDate>
#include <QTime>

#include <array>

class QDateEdit;
class QLineEdit;
class QTimeEdit;
class QWidget;

namespace kiro::gui {

class PeriodicSchedule
{
public:
    // digits: what the days, hours and minutes boxes take when rounded.
    PeriodicSchedule(PeriodicTimes times, bool rounded, std::array<int, 3> digits, QWidget *parent);
    ~PeriodicSchedule();
    PeriodicSchedule(const PeriodicSchedule &) = delete;
    PeriodicSchedule &operator=(const PeriodicSchedule &) = delete;

    QDateEdit *date() const { return m_date; }
    QTimeEdit *time() const { return m_time; }
    QLineEdit *days() const { return m_boxes[0]; }
    QLineEdit *hours() const { return m_boxes[1]; }
    QLineEdit *minutes() const { return m_boxes[2]; }

    void load(TDateTime firstDate, TDateTime firstTime, qint32 firstSeconds, quint32 interval);
    // The interval rounded first when the model rounds it.
    void store(TDateTime &firstDate, TDateTime &firstTime, qint32 &firstSeconds, quint32 &interval);
    // Rounds the interval in the boxes (nothing unless rounded).
    void normalise();

private:
    PeriodicTimes m_times;
    bool m_rounded;
    QDateEdit *m_date;
    QTimeEdit *m_time;
    std::array<QLineEdit *, 3> m_boxes;
    QDate m_loadedDate;
    QTime m_loadedTime;
    bool m_normalising = false;
};

} // namespace kiro::gui
