#pragma once

#include <QString>

namespace peelmark {

// Requests a day at most; only the first three may show the popup
// (PopupAllowed).
inline constexpr int kRequestsPerDay = 5;

// Whether a start's update check asks the service, and which request of the
// day that is.
struct CheckPlan {
    bool send = false;
    // The day's count to store with the request (1 for the first of a day).
    int countToday = 0;

    friend bool operator==(const CheckPlan &, const CheckPlan &) = default;
};

// The decision from the stored state: `showUpdate` as stored (0: off),
// `lastDate` and `lastCount` of the last request, and `today` as the user's
// short date, so that a changed date format starts a new day.
CheckPlan PlanCheck(int showUpdate, const QString &lastDate, int lastCount, const QString &today);

} // namespace peelmark
