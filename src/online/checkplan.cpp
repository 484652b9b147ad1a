/*
 * Turns the stored date and count into a plan: a stored 4 from today gives request 5, a stored 5
 * gives none.
 */
#include "online/checkplan.h"

namespace peelmark {

CheckPlan PlanCheck(int showUpdate, const QString &lastDate, int lastCount, const QString &today)
{
    if (showUpdate == 0)
        return {};
    const bool sameDay = lastDate == today;
    if (sameDay && lastCount >= kRequestsPerDay)
        return {};
    return {true, sameDay ? lastCount + 1 : 1};
}

} // namespace peelmark
