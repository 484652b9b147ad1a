#pragma once

#include <QString>

namespace peelmark {

// Process-wide identity values, set once during start-up and only read after.
extern QString AppCompany;  // version record's CompanyName
extern QString AppProduct;  // version record's ProductName
extern QString AppTitle;    // AppCompany + " - " + AppProduct
extern QString AppVersion;  // "major.minor"
extern QString DataFolder;  // folder of settings.ini, with a trailing '/'

// Sets AppCompany, AppProduct, AppTitle and AppVersion from the running
// executable's version record. An executable without one (a test program)
// runs under the shipped identity.
void SetAppIdentity();

} // namespace peelmark
